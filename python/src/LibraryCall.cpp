#include "LibraryCall.h"

#include <deque>
#include <mutex>
#include <new>
#include <string>

#include "quorv/Error.h"

namespace TVX::Mfg::AM::Shared::Python {

namespace {

/// Reports come from any thread, the loader's workers too; they wait here
/// until the calling thread holds the GIL again.
std::mutex g_reportsMutex;
std::deque<std::string> g_reports;
/// Bounded: a flood of reports keeps its newest ones.
constexpr std::size_t kMaxReports = 1000;

PyObject* g_error = nullptr;
PyObject* g_contractWarning = nullptr;

void CollectReport(const char* file, int line, const char* text)
{
    std::string report = std::string(text) + " (" + file + ":" + std::to_string(line) + ")";
    std::lock_guard<std::mutex> lock(g_reportsMutex);
    if (g_reports.size() >= kMaxReports) g_reports.pop_front();
    g_reports.push_back(std::move(report));
}

std::deque<std::string> TakeReports()
{
    std::lock_guard<std::mutex> lock(g_reportsMutex);
    std::deque<std::string> reports;
    reports.swap(g_reports);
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

} // namespace

void RegisterErrors(py::module_& module)
{
    g_error = PyErr_NewExceptionWithDoc("tessshared.Error",
                                        "An error of the library: .code is its platform code (for example "
                                        "4300113), .message its text.",
                                        PyExc_Exception, nullptr);
    py::object error = py::reinterpret_borrow<py::object>(g_error);
    error.attr("code") = 0;
    error.attr("message") = "";
    module.attr("Error") = error;
    g_contractWarning = PyErr_NewExceptionWithDoc("tessshared.ContractWarning",
                                                  "A failed contract check the library reported and went on.",
                                                  PyExc_UserWarning, nullptr);
    module.attr("ContractWarning") = py::reinterpret_borrow<py::object>(g_contractWarning);
    py::register_exception_translator(&TranslateException);

    // Contracts are checked for a Python host, so their reports reach it.
    if (MACH__checking_level < 1) MACH__checking_level = 1;
    TVX::Error::SetAssertionListener(&CollectReport);
}

void IssueContractReports()
{
    for (const std::string& report : TakeReports()) {
        if (PyErr_WarnEx(g_contractWarning, report.c_str(), 1) != 0) throw py::error_already_set();
    }
}

void IssueContractReportsQuietly()
{
    // The error on its way out is a C++ exception, not yet set in Python.
    try {
        IssueContractReports();
    } catch (const py::error_already_set&) {
    }
}

} // namespace TVX::Mfg::AM::Shared::Python
