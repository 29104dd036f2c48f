#pragma once
// Reading one file on several threads: the items of a file (layers, runs of
// layers) are handed out in file order to up to a configured number of
// threads, each with a context of its own (a read buffer, a window on the
// file). The caller keeps every item's outcome and combines them in file
// order on its own thread, so the result is that of one thread.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace TVX::Mfg::AM::Shared::OrderedWork {

/// The threads a whole-file read uses: TESSSHARED_THREADS when it is a
/// positive number, else the machine's hardware threads; at most 8. Read
/// once per process.
unsigned ConfiguredThreads();

/// Threads that are joined however their scope is left, so that no thread is
/// left running (and the process ended) when starting another one fails.
class JoinedThreads {
public:
    JoinedThreads() = default;
    JoinedThreads(const JoinedThreads&) = delete;
    JoinedThreads& operator=(const JoinedThreads&) = delete;
    ~JoinedThreads()
    {
        for (auto& thread : m_threads) thread.join();
    }
    template <class Work>
    void Start(Work& work)
    {
        m_threads.reserve(m_threads.size() + 1);
        m_threads.emplace_back(work);
    }

private:
    std::vector<std::thread> m_threads;
};

/// Runs work(n, context) for every item n below count on up to nThreads
/// threads, this one among them, each thread with its own context made by
/// makeContext(). Items are started in ascending order; once work(n, ...)
/// returned false (item n failed), no item after n is started, though items
/// after it already under way finish. A thread that cannot start, or
/// cannot make its context for want of memory, leaves its items to the
/// others; what is left is run on this thread at the end. work must not
/// throw.
template <class MakeContext, class Work>
void Run(std::size_t count, unsigned nThreads, MakeContext&& makeContext, Work&& work)
{
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> firstFailed{kNone};
    std::vector<std::atomic<bool>> done(count);
    const auto process = [&](std::size_t n, auto& context) {
        const bool bSucceeded = work(n, context);
        done[n] = true;
        if (bSucceeded) return;
        // Lowers firstFailed to n unless it is lower already.
        std::size_t seen = firstFailed.load();
        while (n < seen && !firstFailed.compare_exchange_weak(seen, n)) {
        }
    };
    const auto run = [&] {
        try {
            auto context = makeContext();
            for (;;) {
                const std::size_t n = next.fetch_add(1);
                if (n >= count || n > firstFailed.load()) return;
                process(n, context);
            }
        } catch (const std::bad_alloc&) {
            // No room for this thread's context: the others go on.
        }
    };
    {
        JoinedThreads threads;
        try {
            for (unsigned n = 1; n < nThreads && n < count; ++n) threads.Start(run);
        } catch (const std::system_error&) {
            // Fewer threads than asked for: those that started share the work.
        } catch (const std::bad_alloc&) {
            // No room for another thread: as above.
        }
        run();
    }
    bool bAllDone = true;
    for (std::size_t n = 0; n < count && n <= firstFailed.load(); ++n) bAllDone = bAllDone && done[n];
    if (bAllDone) return;
    auto context = makeContext();
    for (std::size_t n = 0; n < count && n <= firstFailed.load(); ++n) {
        if (!done[n]) process(n, context);
    }
}

} // namespace TVX::Mfg::AM::Shared::OrderedWork
