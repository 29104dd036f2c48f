// A toolpath kit bin file read through the kit with every layer's points,
// and walked. The input is the file without its trailing checksum, which is
// appended here so that it never stops the fuzzer (tests damage it). The
// kit itself is the platform's libtessmw, loaded on first use. Platform
// errors are the reader's documented refusals. Builds taller than
// kTallestBuild are passed over: the kit slices them into a layer every
// 0.03 mm, sound work that grows with the height alone (a 746-byte file can
// describe 1.6 m, 55,000 layers), which the sanitizers would take past the
// time limit of a run.
#include <cstddef>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "Mfg_AM_Shared_MwPathFile.h"
#include "ToolpathWalk.h"
#include "quorv/Error.h"

using namespace TVX::Mfg::AM::Shared;

namespace {

/// FNV-1a 64 of the bytes: the kit file's closing checksum.
std::uint64_t Checksum(const std::string& bytes)
{
    std::uint64_t value = 14695981039346656037ull;
    for (unsigned char byte : bytes) value = (value ^ byte) * 1099511628211ull;
    return value;
}

constexpr double kTallestBuild = 150.0; // mm

template <class T>
bool Take(const std::string& bytes, std::size_t& at, T& value)
{
    if (bytes.size() - at < sizeof value) return false;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    at += sizeof value;
    return true;
}

/// The height of the build a well-formed file describes; 0 when the file
/// is not well formed (the reader then refuses it quickly).
double BuildHeight(const std::string& bytes)
{
    std::size_t at = 12;
    std::uint32_t meshes = 0;
    if (bytes.size() < 16 || !Take(bytes, at, meshes)) return 0.0;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (std::uint32_t m = 0; m < meshes; ++m) {
        std::uint32_t flags = 0, nameBytes = 0;
        std::uint64_t indices = 0, coordinates = 0;
        if (!Take(bytes, at, flags) || !Take(bytes, at, nameBytes) || !Take(bytes, at, indices) ||
            !Take(bytes, at, coordinates)) {
            return 0.0;
        }
        const std::uint64_t skip = std::uint64_t(nameBytes) + 4 * indices;
        if (indices > bytes.size() || skip > bytes.size() - at) return 0.0;
        at += static_cast<std::size_t>(skip);
        if (coordinates > (bytes.size() - at) / 8) return 0.0;
        for (std::uint64_t c = 2; c < coordinates; c += 3) {
            double z = 0.0;
            std::memcpy(&z, bytes.data() + at + 8 * c, sizeof z);
            if (!std::isfinite(z)) return 0.0;
            low = std::min(low, z);
            high = std::max(high, z);
        }
        at += static_cast<std::size_t>(8 * coordinates);
    }
    return high > low ? high - low : 0.0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (BuildHeight(bytes) > kTallestBuild) return 0;
    const std::uint64_t checksum = Checksum(bytes);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((checksum >> (8 * i)) & 0xFF));
    const std::string path = Fuzz::ScratchOfProcess().Write("OutputFile.bin", bytes);
    std::unique_ptr<IToolpathFile> file(CreateMwPathFile());
    try {
        file->ReadFile(path, true);
        Fuzz::WalkToolpath(*file->GetPath());
    } catch (const TVX::Error::Exception&) {
    }
    return 0;
}
