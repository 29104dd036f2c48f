#include "FuzzSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <stdlib.h>

namespace Fuzz {

Scratch::Scratch()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessshared-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("cannot create " + pattern);
    m_directory = buffer.data();
}

Scratch::~Scratch()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_directory, ignored);
}

std::string Scratch::Write(const std::string& name, const std::uint8_t* data, std::size_t size) const
{
    const std::string path = File(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string Scratch::Write(const std::string& name, const std::string& bytes) const
{
    return Write(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

const Scratch& ScratchOfProcess()
{
    static const Scratch scratch;
    return scratch;
}

} // namespace Fuzz
