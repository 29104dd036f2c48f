#include "FixedUuids.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "quorv/Uuid.h"

namespace {

std::atomic<std::uint64_t> g_nNext{1};

} // namespace

namespace TVX::Testing {

void RestartUuids()
{
    g_nNext = 1;
}

} // namespace TVX::Testing

/// A valid version 4 UUID whose last 12 digits count the UUIDs made.
TVX::UString UUID_create()
{
    char text[40];
    std::snprintf(text, sizeof text, "{00000000-0000-4000-8000-%012llX}", static_cast<unsigned long long>(g_nNext++));
    return TVX::UString(text);
}
