#pragma once
// How the binding calls into the library: without the GIL, with the
// library's errors raised as tessshared.Error and its contract reports
// issued as Python warnings once the GIL is held again.
#include <pybind11/pybind11.h>

#include <mutex>
#include <type_traits>
#include <utility>

namespace TVX::Mfg::AM::Shared::Python {

namespace py = pybind11;

/// Creates tessshared.Error (with .code and .message) and tessshared.ContractWarning
/// in module, registers the translation of C++ exceptions into Error and
/// starts collecting the library's contract reports.
void RegisterErrors(py::module_& module);

/// Issues the contract reports collected since the last call as
/// ContractWarning; raises when a warning filter turns one into an error.
void IssueContractReports();

/// Like IssueContractReports, but a warning raised as an error is dropped:
/// for use while another error is on its way out.
void IssueContractReportsQuietly();

/// Runs call without the GIL and then issues its contract reports.
template <class Call>
auto CallLibrary(Call&& call) -> decltype(call())
{
    using Result = decltype(call());
    try {
        if constexpr (std::is_void_v<Result>) {
            {
                py::gil_scoped_release release;
                call();
            }
            IssueContractReports();
        } else {
            Result result = [&call]() -> Result {
                py::gil_scoped_release release;
                return call();
            }();
            IssueContractReports();
            return result;
        }
    } catch (const py::error_already_set&) {
        throw;
    } catch (...) {
        IssueContractReportsQuietly();
        throw;
    }
}

/// Runs call under mutex with the GIL held; the GIL is let go only while
/// another thread holds the mutex (as CallLibrary's calls do), so that
/// waiting blocks no other Python thread.
template <class Call>
auto Locked(std::mutex& mutex, Call&& call) -> decltype(call())
{
    std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        py::gil_scoped_release release;
        lock.lock();
    }
    return call();
}

} // namespace TVX::Mfg::AM::Shared::Python
