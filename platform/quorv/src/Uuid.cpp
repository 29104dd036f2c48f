/*
 * Builds a random UUID as braced upper-case text from two 64-bit draws of a generator that each
 * thread seeds once for itself, so calls need no lock.
 */
#include "quorv/Uuid.h"

#include <cstdint>
#include <cstdio>
#include <random>

TVX::UString UUID_create()
{
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    std::uint64_t high = generator();
    std::uint64_t low = generator();
    // The third group therefore starts with 4: low bits ABCD print as 4BCD.
    high = (high & ~0xF000ull) | 0x4000ull;                    // version 4
    low = (low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull; // RFC 4122 variant
    // The text takes 38 characters and its terminator, 39 bytes.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                  static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return TVX::UString(text);
}
