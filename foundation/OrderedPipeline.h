#pragma once
// Items taken one after the other on the calling thread, worked on side by
// side by other threads, and finished in order on the calling thread again:
// the taking and finishing (reading a file, appending to one) see the items
// in order as one thread would, and at most a window of items is held
// between them, whatever the count.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

#include "foundation/OrderedWork.h"

namespace TVX::Mfg::AM::Shared::OrderedWork {

/// For every n below count: take(n, slot) on this thread, work(n, slot) on
/// one of nWorkers threads (on this one when take returned false: an item
/// too small to be worth waking a thread), finish(n, slot) on this thread,
/// in ascending order of n. A slot (a default-constructed Slot, one of window, reused
/// for item n + window once item n is finished) carries the item from one
/// step to the next. What work raises is raised on this thread in its
/// item's turn to finish; what take or finish raises ends the run once the
/// items under way are done. With no worker (nWorkers 0, or none could
/// start), this thread does the work in turn.
template <class Slot, class Take, class Work, class Finish>
void RunPipeline(std::size_t count, unsigned nWorkers, std::size_t window, Take&& take, Work&& work,
                 Finish&& finish)
{
    struct Place {
        Slot slot;
        bool bDone = false;
        std::exception_ptr error;
    };
    if (window == 0) window = 1;
    // Declared before the threads: the places outlive every worker.
    std::vector<Place> places(window);
    std::mutex mutex;
    std::condition_variable workReady;
    std::condition_variable workDone;
    std::deque<std::size_t> pending;
    bool bStop = false;
    // Who waits, so that a small item wakes no thread that does not.
    unsigned nIdle = 0;
    std::size_t awaited = count;
    const auto doWork = [&](std::size_t n) {
        Place& place = places[n % window];
        try {
            work(n, place.slot);
        } catch (...) {
            place.error = std::current_exception();
        }
    };
    const auto serve = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            ++nIdle;
            workReady.wait(lock, [&] { return bStop || !pending.empty(); });
            --nIdle;
            if (bStop) return;
            const std::size_t n = pending.front();
            pending.pop_front();
            lock.unlock();
            doWork(n);
            lock.lock();
            places[n % window].bDone = true;
            if (n == awaited) workDone.notify_one();
        }
    };
    const auto finishItem = [&](std::size_t n) {
        Place& place = places[n % window];
        {
            std::unique_lock<std::mutex> lock(mutex);
            awaited = n;
            workDone.wait(lock, [&] { return place.bDone; });
            awaited = count;
        }
        if (place.error) std::rethrow_exception(place.error);
        finish(n, place.slot);
    };
    JoinedThreads threads;
    unsigned nStarted = 0;
    try {
        for (; nStarted < nWorkers && nStarted < count; ++nStarted) threads.Start(serve);
    } catch (const std::system_error&) {
        // Fewer workers than asked for: those that started share the work.
    } catch (const std::bad_alloc&) {
        // No room for another thread: as above.
    }
    // Stops the workers however the run ends, before they are joined.
    struct Stop {
        std::mutex& mutex;
        std::condition_variable& ready;
        bool& bStop;
        ~Stop()
        {
            const std::lock_guard<std::mutex> lock(mutex);
            bStop = true;
            ready.notify_all();
        }
    } stop{mutex, workReady, bStop};
    for (std::size_t n = 0; n < count; ++n) {
        if (n >= window) finishItem(n - window);
        Place& place = places[n % window];
        place.bDone = false;
        place.error = nullptr;
        if (!take(n, place.slot) || nStarted == 0) {
            doWork(n);
            place.bDone = true;
            continue;
        }
        const std::lock_guard<std::mutex> lock(mutex);
        pending.push_back(n);
        if (nIdle > pending.size() - 1) workReady.notify_one();
    }
    for (std::size_t n = count > window ? count - window : 0; n < count; ++n) finishItem(n);
}

} // namespace TVX::Mfg::AM::Shared::OrderedWork
