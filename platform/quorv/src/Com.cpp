/*
 * Counts initialisations per thread: the first CoInitialize gives 0, a nested one 1, and
 * CoUninitialize takes one off but never goes below zero.
 */
#include "quorv/Com.h"
#include "quorv/Testing.h"

#include <atomic>

namespace {

constexpr long kOk = 0;
constexpr long kAlreadyInitialised = 1;
// E_UNEXPECTED as the signed 32-bit result it is.
constexpr long kFailed = -2147418113L;

thread_local int t_initialisations = 0;
std::atomic<int> g_failNext{0};

} // namespace

long CoInitialize(void*)
{
    // A failure made on request leaves the count alone, so no CoUninitialize belongs to it.
    if (g_failNext > 0) {
        --g_failNext;
        return kFailed;
    }
    return t_initialisations++ == 0 ? kOk : kAlreadyInitialised;
}

void CoUninitialize()
{
    if (t_initialisations > 0) --t_initialisations;
}

namespace TVX::Testing {
int ComInitialisations() { return t_initialisations; }
void FailNextCoInitialize(int n) { g_failNext = n; }
} // namespace TVX::Testing
