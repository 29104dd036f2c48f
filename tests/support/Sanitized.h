#pragma once
// Whether this build runs under a sanitizer: AddressSanitizer keeps freed
// memory in quarantine, and it and ThreadSanitizer slow every allocation and
// memory access several times.
#include <chrono>

// GCC names the sanitizers by macros, clang by features.
#if defined(__has_feature)
#define TESSSHARED_TEST_HAS_FEATURE(feature) __has_feature(feature)
#else
#define TESSSHARED_TEST_HAS_FEATURE(feature) 0
#endif

namespace Sanitized {

#if defined(__SANITIZE_ADDRESS__) || TESSSHARED_TEST_HAS_FEATURE(address_sanitizer)
constexpr bool kAddress = true;
#else
constexpr bool kAddress = false;
#endif

#if defined(__SANITIZE_THREAD__) || TESSSHARED_TEST_HAS_FEATURE(thread_sanitizer)
constexpr bool kThread = true;
#else
constexpr bool kThread = false;
#endif

/// A time bound of the plain build, as a sanitized build may take it.
constexpr std::chrono::milliseconds Bound(std::chrono::milliseconds plain)
{
    return kAddress || kThread ? plain * 8 : plain;
}

} // namespace Sanitized
