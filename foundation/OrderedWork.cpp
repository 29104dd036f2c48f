#include "foundation/OrderedWork.h"

#include <charconv>
#include <string>

#include "quorv/EnvironmentVariable.h"

namespace TVX::Mfg::AM::Shared::OrderedWork {

namespace {

constexpr unsigned kMaximumThreads = 8;

unsigned ThreadsFromEnvironment()
{
    const TVX::System::EnvironmentVariable variable("TESSSHARED_THREADS");
    if (!variable.IsSet()) return 0;
    const std::string& text = variable.GetValue().str();
    unsigned value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return 0;
    return value;
}

} // namespace

unsigned ConfiguredThreads()
{
    static const unsigned nThreads = [] {
        unsigned n = ThreadsFromEnvironment();
        if (n == 0) n = std::max(1u, std::thread::hardware_concurrency());
        return std::min(n, kMaximumThreads);
    }();
    return nThreads;
}

} // namespace TVX::Mfg::AM::Shared::OrderedWork
