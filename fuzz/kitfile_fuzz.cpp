// A toolpath kit bin file read through the kit with every layer's points,
// and walked. The input is the file without its trailing checksum, which is
// appended here so that it never stops the fuzzer (tests damage it). The
// kit itself is the platform's libtessmw, loaded on first use. Platform
// errors are the reader's documented refusals.
#include <cstddef>
#include <cstdint>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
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
