#pragma once
// A builder of WZA job files for the tests: every field can be set, and the
// sizes, which it otherwise derives, can be forced to hostile values.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace WzaFixtures {

using TestSupport::Bytes;

constexpr std::uint32_t kTruprint3000 = 0x5450B80Bu;
constexpr std::uint32_t kTruprint5000 = 0x54508813u;

using XY = std::pair<float, float>;

/// One instruction: a code with a single ('S', 'P', 'F').
inline std::string Set(char code, float value)
{
    return Bytes().u8(static_cast<std::uint8_t>(code)).f32(value).str();
}

/// The profile instructions as the writer writes them.
inline std::string Profile(float speed, float power, float diameter)
{
    return Set('S', speed) + Set('P', power) + Set('F', diameter);
}

/// An 'H' or 'M' instruction; nDeclared overrides the point count written.
inline std::string Points(char code, const std::vector<XY>& points, std::optional<std::uint32_t> nDeclared = {})
{
    Bytes bytes;
    bytes.u8(static_cast<std::uint8_t>(code)).u32(nDeclared.value_or(static_cast<std::uint32_t>(points.size())));
    for (const auto& point : points) bytes.f32(point.first).f32(point.second);
    return bytes.str();
}

/// An instruction block; length overrides the instruction length written.
inline std::string Block(const std::string& instructions, std::optional<std::uint32_t> length = {})
{
    return Bytes().text("WRZ").i32(123).u32(length.value_or(static_cast<std::uint32_t>(instructions.size())))
        .append(instructions).str();
}

/// A layer block of instruction blocks; size overrides the block size.
inline std::string Layer(const std::string& blocks, std::optional<std::uint32_t> size = {})
{
    return Bytes().text("SLC").u32(size.value_or(static_cast<std::uint32_t>(blocks.size()))).append(blocks).str();
}

struct Structure {
    Structure(std::string t, std::uint32_t word, std::string bytes, std::optional<std::uint32_t> size = {})
        : tag(std::move(t)), leadingWord(word), data(std::move(bytes)), declaredSize(size)
    {
    }
    std::string tag;
    std::uint32_t leadingWord;
    std::string data;
    std::optional<std::uint32_t> declaredSize;
};

struct Job {
    std::string name = "J";
    double headerValue = 1.0;
    std::uint32_t machine = kTruprint3000;
    std::uint8_t flags = 0;
    /// Written in this order; the flags decide what a reader expects.
    std::vector<Structure> structures;
    float sliceHeight = 0.01f;
    std::optional<std::uint32_t> sliceCount;
    std::optional<std::int32_t> partCount;
    std::vector<std::pair<std::uint32_t, std::string>> parts = {{1, "all"}};
    std::string notes = "No notes";
    /// Layer blocks, each made with Layer().
    std::vector<std::string> layers;
    /// Replaces the header section that the fields above would give.
    std::optional<std::string> rawHeader;
    std::optional<std::uint32_t> headerSize;
    std::optional<std::uint64_t> dataSize;
    /// Bytes added to (or, negative, cut from) the end of the file.
    int sizeDelta = 0;
    std::string magic = "VyNDRAKE";
    std::int32_t version = 2000;

    std::string Header() const
    {
        Bytes bytes;
        bytes.cstr(name).f64(headerValue).u32(machine).u8(flags);
        for (const auto& structure : structures) {
            bytes.text(structure.tag).u32(structure.leadingWord)
                .u32(structure.declaredSize.value_or(static_cast<std::uint32_t>(structure.data.size())))
                .append(structure.data);
        }
        bytes.f32(sliceHeight).u32(sliceCount.value_or(static_cast<std::uint32_t>(layers.size())));
        bytes.i32(partCount.value_or(static_cast<std::int32_t>(parts.size())));
        for (const auto& part : parts) bytes.u32(part.first).cstr(part.second);
        return bytes.cstr(notes).str();
    }

    std::string Data() const
    {
        std::string data;
        for (const auto& layer : layers) data += layer;
        return data;
    }

    std::string Build() const
    {
        const std::string header = rawHeader.value_or(Header());
        const std::string data = Data();
        std::string file = Bytes().text(magic).i32(version)
            .u32(headerSize.value_or(static_cast<std::uint32_t>(header.size())))
            .append(header).u64(dataSize.value_or(data.size())).append(data)
            .text("HASHHASHHASHHASHHASHHASHHASHHASH").str();
        if (sizeDelta > 0) file.append(static_cast<std::size_t>(sizeDelta), '\0');
        if (sizeDelta < 0) file.resize(file.size() - static_cast<std::size_t>(-sizeDelta));
        return file;
    }
};

/// The smallest job: one layer with one polyline of two points.
inline Job SmallestJob()
{
    Job job;
    job.layers = {Layer(Block(Profile(700.0f, 150.0f, 0.1f) + Points('M', {{1.0f, 2.0f}, {3.0f, 4.0f}})))};
    return job;
}

} // namespace WzaFixtures
