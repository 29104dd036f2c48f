#include "foundation/Errors.h"

namespace TVX::Mfg::AM::Shared {

TVX::Error::Exception CaptureError(const std::exception& caught, const char* file, int line, int number)
{
    TVX::Error::Severe severity;
    const auto* platformError = dynamic_cast<const TVX::Error::Exception*>(&caught);
    TVX::Error::Exception error = platformError ? *platformError : severity.Convert(caught);
    error.AddTrace(file, line, number);
    return error;
}

void CarryHandlerRecord(const TVX::Error::Exception& captured, TVX::Error::Exception& raised)
{
    // Only the last record is copied; back() on an empty trace would be undefined.
    if (captured.GetTrace().empty()) return;
    const TVX::Error::TraceRecord& handler = captured.GetTrace().back();
    raised.AddTrace(handler.file.c_str(), handler.line, handler.number);
}

} // namespace TVX::Mfg::AM::Shared
