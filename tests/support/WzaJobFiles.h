#pragma once
// Generated WZA job files for the benchmarks and the memory tests: nLayers
// layers of nSequences sequences of nPoints points each, alternately
// hatches and polylines.
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace WzaJobFiles {

inline constexpr float kSliceHeight = 0.03f;
template <class T>
inline void Put(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

/// One generated job: nLayers layers of nSequences sequences of nPoints
/// points each, alternately hatches and polylines, with four profiles.
struct JobShape {
    std::uint32_t nLayers;
    std::uint32_t nSequences;
    std::uint32_t nPoints;
    /// Coordinates spread at random over 200 mm, as a sliced build's hatches
    /// lie, instead of a few regular steps apart.
    bool bRandomCoordinates = false;

    // "WRZ", word, length, 'S' 'P' 'F' with singles, code and count, points.
    std::size_t BlockBytes() const { return 11 + 15 + 5 + 8 * std::size_t{nPoints}; }
    std::size_t LayerBytes() const { return 7 + nSequences * BlockBytes(); }
    std::size_t TotalPoints() const { return std::size_t{nLayers} * nSequences * nPoints; }
};

struct JobFile {
    JobShape shape;
    std::string path;
    std::size_t dataStart = 0;
    std::size_t fileSize = 0;
};

inline std::string Header(std::uint32_t nLayers)
{
    std::string header;
    header.append("bench job", 10);
    Put(header, 1.0);
    Put(header, std::uint32_t{0x5450B80Bu});
    Put(header, std::uint8_t{0});
    Put(header, kSliceHeight);
    Put(header, nLayers);
    Put(header, std::int32_t{1});
    Put(header, std::uint32_t{1});
    header.append("all", 4);
    header.append("generated", 10);
    return header;
}

/// A coordinate in [-100, 100) mm from a linear congruential state: the
/// same job on every run.
inline float RandomCoordinate(std::uint64_t& state)
{
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<float>(static_cast<double>(state >> 40) / static_cast<double>(1ull << 24) * 200.0 - 100.0);
}

/// Writes the job of shape at path.
inline JobFile Generate(const std::string& path, const JobShape& shape)
{
    std::uint64_t random = 1;
    JobFile job{shape, path};
    const std::string header = Header(shape.nLayers);
    std::string start = "VyNDRAKE";
    Put(start, std::int32_t{2000});
    Put(start, static_cast<std::uint32_t>(header.size()));
    start += header;
    Put(start, static_cast<std::uint64_t>(shape.nLayers) * shape.LayerBytes());
    job.dataStart = start.size();
    std::FILE* pFile = std::fopen(path.c_str(), "wb");
    std::fwrite(start.data(), 1, start.size(), pFile);
    std::string layer;
    for (std::uint32_t nLayer = 0; nLayer < shape.nLayers; ++nLayer) {
        layer.clear();
        layer += "SLC";
        Put(layer, static_cast<std::uint32_t>(shape.LayerBytes() - 7));
        for (std::uint32_t n = 0; n < shape.nSequences; ++n) {
            layer += "WRZ";
            Put(layer, std::int32_t{123});
            Put(layer, static_cast<std::uint32_t>(shape.BlockBytes() - 11));
            layer += 'S';
            Put(layer, 700.0f + static_cast<float>(n % 4));
            layer += 'P';
            Put(layer, 150.0f);
            layer += 'F';
            Put(layer, 0.1f);
            layer += (n % 2) ? 'M' : 'H';
            Put(layer, shape.nPoints);
            for (std::uint32_t k = 0; k < shape.nPoints; ++k) {
                if (shape.bRandomCoordinates) {
                    Put(layer, RandomCoordinate(random));
                    Put(layer, RandomCoordinate(random));
                    continue;
                }
                Put(layer, static_cast<float>(n) + 0.5f * static_cast<float>(k));
                Put(layer, static_cast<float>(nLayer) - 0.25f * static_cast<float>(k));
            }
        }
        std::fwrite(layer.data(), 1, layer.size(), pFile);
    }
    std::fwrite("HASHHASHHASHHASHHASHHASHHASHHASH", 1, 32, pFile);
    std::fclose(pFile);
    job.fileSize = job.dataStart + shape.nLayers * shape.LayerBytes() + 32;
    return job;
}


/// The point x, y of every sequence of a job's bytes, converted to
/// doubles with the layer's z and handed to add, in file order.
template <class Add>
void ForEachPoint(const char* pData, const JobShape& shape, Add&& add)
{
    for (std::size_t nLayer = 0; nLayer < shape.nLayers; ++nLayer) {
        const double z = static_cast<double>(kSliceHeight * static_cast<float>(nLayer + 1));
        const char* pLayer = pData + nLayer * shape.LayerBytes() + 7;
        for (std::size_t n = 0; n < shape.nSequences; ++n) {
            const char* pPoint = pLayer + n * shape.BlockBytes() + 11 + 20;
            for (std::size_t k = 0; k < shape.nPoints; ++k, pPoint += 8) {
                float xy[2];
                std::memcpy(xy, pPoint, sizeof xy);
                add(xy[0], xy[1], z);
            }
        }
    }
}

/// The unavoidable work of a load: the job's bytes read into a new buffer
/// and every point converted into points, emptied and sized once (a vector
/// the caller keeps from run to run). Returns the buffer, for the caller to
/// release after its timing; null after a short read.
template <class Points>
std::unique_ptr<char[]> ReadIntoPoints(const JobFile& job, Points& points)
{
    points.clear();
    std::unique_ptr<char[]> bytes(new char[job.fileSize]);
    std::FILE* pFile = std::fopen(job.path.c_str(), "rb");
    const std::size_t nRead = pFile ? std::fread(bytes.get(), 1, job.fileSize, pFile) : 0;
    if (pFile) std::fclose(pFile);
    if (nRead != job.fileSize) return nullptr;
    points.reserve(job.shape.TotalPoints());
    ForEachPoint(bytes.get() + job.dataStart, job.shape, [&](float x, float y, double z) { points.emplace_back(x, y, z); });
    return bytes;
}

} // namespace WzaJobFiles
