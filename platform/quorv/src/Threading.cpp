#include "quorv/Threading.h"
#include <mutex>

namespace TVX::System::Threading {

struct Mutex::Impl {
    std::recursive_mutex mutex;
};

Mutex::Mutex() : m_impl(new Impl) {}
Mutex::~Mutex() = default;
void Mutex::Lock() { m_impl->mutex.lock(); }
void Mutex::Unlock() { m_impl->mutex.unlock(); }

} // namespace TVX::System::Threading
