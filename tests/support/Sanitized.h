#pragma once
// Whether this build runs under AddressSanitizer, which slows every
// allocation and memory access and keeps freed memory in quarantine.
#include <chrono>

namespace Sanitized {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddress = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddress = true;
#else
constexpr bool kAddress = false;
#endif
#else
constexpr bool kAddress = false;
#endif

/// A time bound of the plain build, as the sanitized build may take it.
constexpr std::chrono::milliseconds Bound(std::chrono::milliseconds plain)
{
    return kAddress ? plain * 6 : plain;
}

} // namespace Sanitized
