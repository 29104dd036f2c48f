#pragma once
// The platform allocator. Library classes route their new and delete here;
// SMAlloc puts standard containers on it. Counts are kept so tests can see
// that everything allocated is returned.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>
#include <cstdarg>

namespace TVX {
namespace Memory {

class CppMemory {
public:
    static void* allocate(std::size_t size);
    static void free(void* pointer);
    /// Blocks handed out and not yet freed.
    static std::int64_t LiveCount();
    /// Blocks handed out since the process started.
    static std::int64_t TotalCount();
};

template <class T>
class SMAlloc {
public:
    using value_type = T;
    SMAlloc() noexcept = default;
    template <class U> SMAlloc(const SMAlloc<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(CppMemory::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t) noexcept { CppMemory::free(p); }
    template <class U> bool operator==(const SMAlloc<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const SMAlloc<U>&) const noexcept { return false; }
};

} // namespace Memory

template <class T>
using vector = std::vector<T, Memory::SMAlloc<T>>;

} // namespace TVX

/// Puts a class's own new and delete on the platform allocator.
#define TVX_PLATFORM_NEW_DELETE                                                        \
    static void* operator new(std::size_t size) { return ::TVX::Memory::CppMemory::allocate(size); } \
    static void operator delete(void* pointer) noexcept { ::TVX::Memory::CppMemory::free(pointer); } \
    static void* operator new(std::size_t, void* place) noexcept { return place; }    \
    static void operator delete(void*, void*) noexcept {}

/// Releases text that the platform handed out.
void SM_free(void* text);
/// printf-style formatting into platform text, released with SM_free.
char* SM_sprintf(const char* format, ...);
char* SM_vsprintf(const char* format, va_list args);
/// A copy of text on the platform allocator, released with SM_free.
char* SM_strdup(const char* text);
