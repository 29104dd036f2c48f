#include "foundation/OrderedWork.h"

#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace OrderedWork = TVX::Mfg::AM::Shared::OrderedWork;

namespace {

/// Which items ran, and on how many distinct contexts.
struct Outcome {
    std::vector<int> runs;
    std::set<int> contexts;
};

/// Runs count items on nThreads; item failing (if any) fails; makeContext
/// gives each call a new number and refuses the calls refusing says.
Outcome RunItems(std::size_t count, unsigned nThreads, std::size_t failing, bool (*refusing)(int))
{
    Outcome outcome;
    outcome.runs.assign(count, 0);
    std::atomic<int> nContexts{0};
    std::mutex mutex;
    OrderedWork::Run(
        count, nThreads,
        [&] {
            const int n = nContexts++;
            if (refusing(n)) throw std::bad_alloc();
            return n;
        },
        [&](std::size_t n, int& context) {
            ++outcome.runs[n];
            const std::lock_guard<std::mutex> lock(mutex);
            outcome.contexts.insert(context);
            return n != failing;
        });
    return outcome;
}

bool None(int)
{
    return false;
}

TEST(OrderedWork, RunsEveryItemOnceOnUpToItsThreads)
{
    for (const unsigned nThreads : {1u, 3u, 8u}) {
        const Outcome outcome = RunItems(200, nThreads, 1000, None);
        EXPECT_EQ(outcome.runs, std::vector<int>(200, 1)) << nThreads;
        EXPECT_LE(outcome.contexts.size(), nThreads);
    }
}

TEST(OrderedWork, RunsEveryItemBeforeAFailingOneAndNoneLongAfter)
{
    for (const unsigned nThreads : {1u, 3u}) {
        const Outcome outcome = RunItems(200, nThreads, 40, None);
        for (std::size_t n = 0; n <= 40; ++n) EXPECT_EQ(outcome.runs[n], 1) << n;
        // Items already under way when 40 failed may finish; at most one a thread.
        int nAfter = 0;
        for (std::size_t n = 41; n < 200; ++n) nAfter += outcome.runs[n];
        EXPECT_LT(nAfter, static_cast<int>(nThreads)) << nThreads;
    }
}

TEST(OrderedWork, ThreadsWithoutAContextLeaveTheirItemsToTheOthers)
{
    // Only the first context is made: every other thread gives up.
    const Outcome some = RunItems(50, 4, 1000, [](int n) { return n > 0; });
    EXPECT_EQ(some.runs, std::vector<int>(50, 1));
    EXPECT_EQ(some.contexts, std::set<int>{0});
    // No thread gets one: the items are run on this thread at the end.
    const Outcome late = RunItems(50, 4, 1000, [](int n) { return n < 4; });
    EXPECT_EQ(late.runs, std::vector<int>(50, 1));
    EXPECT_EQ(late.contexts, std::set<int>{4});
}

} // namespace
