/*
 * Mutual exclusion with its state behind a pointer, and a guard that unlocks on every scope exit,
 * exceptions included.
 */
#pragma once
#include <memory>

namespace TVX::System::Threading {

class Mutex {
public:
    Mutex();
    // Must be defined where Impl is complete, since unique_ptr deletes it there.
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void Lock();
    void Unlock();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// Holds a mutex for its scope.
class MutexLock {
public:
    explicit MutexLock(Mutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~MutexLock() { m_mutex.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    // Not owned: the mutex must outlive the guard.
    Mutex& m_mutex;
};

} // namespace TVX::System::Threading
