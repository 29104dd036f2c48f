#pragma once
// How the binding calls into the library: without the GIL, with the
// library's errors raised as tessshared.Error and, once check_contracts
// turned them on, its contract reports issued as Python warnings when the
// GIL is held again.
#include <pybind11/pybind11.h>

#include <deque>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

namespace TVX::Mfg::AM::Shared::Python {

namespace py = pybind11;

/// Creates tessshared.Error (with .code and .message) and
/// tessshared.ContractWarning in module, registers the translation of C++
/// exceptions into Error, and defines check_contracts. Changes nothing of
/// the process: the checking level and the assertion listener stay as they
/// are until check_contracts is called.
void RegisterErrors(py::module_& module);

/// The contract reports of one of the package's library calls. While it
/// lives, the reports made on this thread are kept for it; those made
/// meanwhile outside any such scope (on the library's worker threads, which
/// cannot be told from a host's own threads) are kept for whichever call
/// issues first. At its end the scope it replaced is this thread's again.
class ContractReports {
public:
    ContractReports();
    ~ContractReports();
    ContractReports(const ContractReports&) = delete;
    ContractReports& operator=(const ContractReports&) = delete;

    /// Issues the reports kept so far as ContractWarning; raises when a
    /// warning filter turns one into an error (the rest are dropped).
    void Issue();
    /// Like Issue, but a warning raised as an error is dropped: for use
    /// while another error is on its way out.
    void IssueQuietly();

    /// The assertion listener check_contracts sets: gives each report to
    /// the listener it replaced, then keeps it for Python.
    static void Listen(const char* file, int line, const char* text);

private:
    std::deque<std::string> m_reports;
    ContractReports* m_pPrevious;
};

/// Runs call with the GIL held as it is, keeping its contract reports and
/// issuing them after it, also when it raises.
template <class Call>
auto IssuingReports(Call&& call) -> decltype(call())
{
    using Result = decltype(call());
    ContractReports reports;
    try {
        if constexpr (std::is_void_v<Result>) {
            call();
            reports.Issue();
        } else {
            Result result = call();
            reports.Issue();
            return result;
        }
    } catch (...) {
        reports.IssueQuietly();
        throw;
    }
}

/// Runs call without the GIL and then issues its contract reports.
template <class Call>
auto CallLibrary(Call&& call) -> decltype(call())
{
    return IssuingReports([&call]() -> decltype(call()) {
        py::gil_scoped_release release;
        return call();
    });
}

/// Runs call under mutex with the GIL held and then issues its contract
/// reports; the GIL is let go only while another thread holds the mutex
/// (as CallLibrary's calls do), so that waiting blocks no other Python
/// thread.
template <class Call>
auto Locked(std::mutex& mutex, Call&& call) -> decltype(call())
{
    return IssuingReports([&mutex, &call]() -> decltype(call()) {
        std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
        if (!lock.owns_lock()) {
            py::gil_scoped_release release;
            lock.lock();
        }
        return call();
    });
}

} // namespace TVX::Mfg::AM::Shared::Python
