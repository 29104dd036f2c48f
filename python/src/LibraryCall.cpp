#include "LibraryCall.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "FilePath.h"
#include "Mfg_AM_Shared_FileKind.h"
#include "quorv/Error.h"

namespace TVX::Mfg::AM::Shared::Python {

namespace {

/// Bounded: a flood of reports keeps its newest ones.
constexpr std::size_t kMaxReports = 1000;

/// The scope of the package's call under way on this thread, if any.
thread_local ContractReports* t_pScope = nullptr;
/// The package's calls under way on all threads: while there are some, the
/// reports made outside any scope (on the library's own threads) are kept
/// here for the first of them that issues its reports.
std::atomic<int> g_nScopes{0};
std::mutex g_sharedMutex;
std::deque<std::string> g_shared;

/// The listener the process had when check_contracts set the package's.
std::atomic<TVX::Error::AssertionListener> g_previousListener{nullptr};
/// Set once g_previousListener holds it; a report that comes meanwhile waits.
std::atomic<bool> g_bPreviousKnown{false};
/// Whether the package's listener was set; read and set under the GIL.
bool g_bListening = false;

PyObject* g_error = nullptr;
PyObject* g_contractWarning = nullptr;

void Append(std::deque<std::string>& reports, std::string report)
{
    if (reports.size() >= kMaxReports) reports.pop_front();
    reports.push_back(std::move(report));
}

std::deque<std::string> TakeShared()
{
    std::deque<std::string> reports;
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    reports.swap(g_shared);
    return reports;
}

void RaiseError(int code, const std::string& message)
{
    py::object error = py::reinterpret_borrow<py::object>(g_error)(message);
    error.attr("code") = code;
    error.attr("message") = message;
    PyErr_SetObject(g_error, error.ptr());
}

void TranslateException(std::exception_ptr exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const TVX::Error::Exception& e) {
        RaiseError(e.GetCode(), e.GetMessage());
    } catch (const py::builtin_exception&) {
        throw; // pybind11's own: TypeError, IndexError, ...
    } catch (const std::bad_alloc&) {
        RaiseError(0, "out of memory");
    } catch (const std::exception& e) {
        RaiseError(0, e.what());
    }
}

constexpr const char* kCheckContractsDoc =
    "Sets the process's contract checking level and returns the level it replaces. At 0 or below (the level "
    "of a host in release, and what importing tessshared leaves) contracts are not evaluated; above 0 they "
    "are evaluated and a failed one is reported (the library makes no finer distinction). The first call "
    "with a level above 0 also sets the package's assertion listener: it hands every report to the "
    "listener the process had, then issues those of the package's calls as ContractWarning. The level and "
    "the listener are the process's: they apply to a host's own calls too. Set the level while no library "
    "call runs on another thread. previous = check_contracts(); ...; check_contracts(previous) restores "
    "the level; the listener stays.";

int CheckContracts(int level)
{
    // The listener comes first, so that no report at the new level misses it.
    if (level > 0 && !g_bListening) {
        g_previousListener = TVX::Error::SetAssertionListener(&ContractReports::Listen);
        g_bPreviousKnown.store(true, std::memory_order_release);
        g_bListening = true;
    }
    const int previous = MACH__checking_level;
    MACH__checking_level = level;
    return previous;
}

/// Why the content detection tells no kind of the file at path ("No such
/// file or directory", "the file is empty", ...); empty for a file of a kind.
std::string ContentReason(const py::object& pathObject)
{
    const std::string path = FilePathOf(pathObject);
    std::string reason;
    const FileKind kind = CallLibrary([&] { return DetectFileKind(path, &reason); });
    return kind == FileKind::Unknown ? reason : std::string();
}

} // namespace

void RegisterErrors(py::module_& module)
{
    g_error = PyErr_NewExceptionWithDoc("tessshared.Error",
                                        "An error of the library: .code is its platform code (for example "
                                        "4300113), .message its text. Raised by a call that reads or writes a "
                                        "file, it names that file: str() is \"PATH: MESSAGE (REASON)\", .path "
                                        "the file and .reason why (the system's words, or what the file holds "
                                        "instead; None when the message says it).",
                                        PyExc_Exception, nullptr);
    py::object error = py::reinterpret_borrow<py::object>(g_error);
    error.attr("code") = 0;
    error.attr("message") = "";
    error.attr("path") = py::none();
    error.attr("reason") = py::none();
    module.attr("Error") = error;
    g_contractWarning = PyErr_NewExceptionWithDoc("tessshared.ContractWarning",
                                                  "A failed contract check the library reported and went on.",
                                                  PyExc_UserWarning, nullptr);
    module.attr("ContractWarning") = py::reinterpret_borrow<py::object>(g_contractWarning);
    py::register_exception_translator(&TranslateException);

    module.def("check_contracts", &CheckContracts, py::arg("level") = 1, kCheckContractsDoc);
    module.def("_content_reason", &ContentReason, py::arg("path"),
               "Why the content detection tells no kind of the file at path; \"\" for a file of a kind.");
}

ContractReports::ContractReports() : m_pPrevious(t_pScope)
{
    t_pScope = this;
    ++g_nScopes;
}

ContractReports::~ContractReports()
{
    --g_nScopes;
    t_pScope = m_pPrevious;
}

void ContractReports::Listen(const char* file, int line, const char* text)
{
    while (!g_bPreviousKnown.load(std::memory_order_acquire)) std::this_thread::yield();
    // The process's own listener sees every report, as if this one were not there.
    if (const TVX::Error::AssertionListener previous = g_previousListener.load()) previous(file, line, text);
    try {
        std::string report = std::string(text) + " (" + file + ":" + std::to_string(line) + ")";
        if (t_pScope) {
            Append(t_pScope->m_reports, std::move(report));
            return;
        }
        // Outside the package's calls: the host's own report, not Python's.
        if (g_nScopes.load() == 0) return;
        std::lock_guard<std::mutex> lock(g_sharedMutex);
        Append(g_shared, std::move(report));
    } catch (const std::bad_alloc&) {
        // A listener must not raise: this report does not reach Python.
    }
}

void ContractReports::Issue()
{
    std::deque<std::string> reports;
    reports.swap(m_reports);
    for (std::string& report : TakeShared()) Append(reports, std::move(report));
    for (const std::string& report : reports) {
        if (PyErr_WarnEx(g_contractWarning, report.c_str(), 1) != 0) throw py::error_already_set();
    }
}

void ContractReports::IssueQuietly()
{
    // The error on its way out is a C++ exception, not set in Python.
    try {
        Issue();
    } catch (const py::error_already_set&) {
    }
}

} // namespace TVX::Mfg::AM::Shared::Python
