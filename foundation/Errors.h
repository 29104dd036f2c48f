#pragma once
// Raising platform errors, and the common handling of standard exceptions
// caught by the library's handlers.
#include <exception>
#include <string>

#include "quorv/Error.h"
#include "foundation/DBC.h"

namespace TVX::Mfg::AM::Shared {

/// Error codes the library raises.
namespace ErrorCode {
constexpr int Failed = 4300113;           // toolpath, WZA, CLI, file and data operations
constexpr int DirectoryCreation = 4300104;
constexpr int MissingAnalysisFile = 4300108;
constexpr int Structure3MF = 4300221;
constexpr int LibraryLoad = 4045005;
constexpr int PathNotFound3MF = 4300207;
constexpr int ContourRepair = 4304706;
} // namespace ErrorCode

/// The caught exception as a platform error (converted when it is not one),
/// with the handler's place recorded on it.
TVX::Error::Exception CaptureError(const std::exception& caught, const char* file, int line, int number = 0);

/// Records on raised the place that the handler recorded on captured, so
/// an error raised in place of a caught one still shows where that was
/// handled.
void CarryHandlerRecord(const TVX::Error::Exception& captured, TVX::Error::Exception& raised);

} // namespace TVX::Mfg::AM::Shared

/// Raises the platform error from the calling component; never returns.
#define MFG_RAISE(code, ...) ERROR_raise(TESSSHARED_COMPONENT, __LINE__, code, __VA_ARGS__)
/// The handler convention at the calling place.
#define MFG_CAPTURE(caught) ::TVX::Mfg::AM::Shared::CaptureError(caught, TESSSHARED_COMPONENT, __LINE__)
/// Raises the handler's own error in place of captured (the result of
/// MFG_CAPTURE); never returns.
#define MFG_RAISE_IN_PLACE_OF(captured, code, ...)                                      \
    do {                                                                                \
        try {                                                                           \
            MFG_RAISE(code, __VA_ARGS__);                                               \
        } catch (::TVX::Error::Exception & raised) {                                    \
            ::TVX::Mfg::AM::Shared::CarryHandlerRecord(captured, raised);               \
            throw;                                                                      \
        }                                                                               \
    } while (false)
