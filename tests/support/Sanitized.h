#pragma once
// Whether this build runs under a sanitizer: AddressSanitizer keeps freed
// memory in quarantine, and it and ThreadSanitizer slow every allocation and
// memory access several times.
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

#if defined(__SANITIZE_THREAD__)
constexpr bool kThread = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThread = true;
#else
constexpr bool kThread = false;
#endif
#else
constexpr bool kThread = false;
#endif

/// A time bound of the plain build, as a sanitized build may take it.
constexpr std::chrono::milliseconds Bound(std::chrono::milliseconds plain)
{
    return kAddress || kThread ? plain * 8 : plain;
}

} // namespace Sanitized
