#include "quorv/Memory.h"
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_total{0};
} // namespace

namespace TVX::Memory {

void* CppMemory::allocate(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    ++g_live;
    ++g_total;
    return p;
}

void CppMemory::free(void* pointer)
{
    if (!pointer) return;
    --g_live;
    std::free(pointer);
}

std::int64_t CppMemory::LiveCount() { return g_live.load(); }
std::int64_t CppMemory::TotalCount() { return g_total.load(); }

} // namespace TVX::Memory

void SM_free(void* text)
{
    TVX::Memory::CppMemory::free(text);
}

char* SM_vsprintf(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) return nullptr;
    char* text = static_cast<char*>(TVX::Memory::CppMemory::allocate(static_cast<std::size_t>(length) + 1));
    std::vsnprintf(text, static_cast<std::size_t>(length) + 1, format, args);
    return text;
}

char* SM_sprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* text = SM_vsprintf(format, args);
    va_end(args);
    return text;
}

char* SM_strdup(const char* text)
{
    const std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(TVX::Memory::CppMemory::allocate(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}
