#pragma once
// Writers of criticality (".dorvi") files and a job whose toolpath lives in
// memory, shared by the reader's tests in both checking modes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Mfg_AM_Shared_DorviReader.h"
#include "TestSupport.h"
#include "ToolpathFixtures.h"
#include "quorv/Syslog.h"

namespace DorviFixtures {

using namespace TVX::Mfg::AM::Shared;
using namespace ToolpathFixtures;

/// The values of one scan vector; K is their number unless given.
struct VectorValues {
    std::vector<float> values;
    std::optional<std::int32_t> count;
};

/// One sequence record: V and its value records.
struct SequenceRecord {
    std::uint32_t nVectors;
    std::vector<VectorValues> vectors;
};

/// A sequence record of n vectors without values.
inline SequenceRecord NoValues(std::uint32_t nVectors) { return {nVectors, std::vector<VectorValues>(nVectors)}; }

/// A sequence record with the given values, V = their number.
inline SequenceRecord WithValues(const std::vector<std::vector<float>>& values)
{
    SequenceRecord record{static_cast<std::uint32_t>(values.size()), {}};
    for (const auto& vector : values) record.vectors.push_back({vector, std::nullopt});
    return record;
}

inline std::string Block(const std::vector<SequenceRecord>& records)
{
    TestSupport::Bytes bytes;
    for (const auto& record : records) {
        bytes.u32(record.nVectors);
        for (const auto& vector : record.vectors) {
            bytes.i32(vector.count.value_or(static_cast<std::int32_t>(vector.values.size())));
            for (float value : vector.values) bytes.f32(value);
        }
    }
    return bytes.str();
}

/// A whole file: the header and the blocks; the sizes are the blocks' own
/// unless given.
struct DorviFile {
    explicit DorviFile(std::vector<std::string> layerBlocks = {}) : blocks(std::move(layerBlocks)) {}

    std::vector<std::string> blocks;
    std::uint32_t magic = 0x1234;
    std::uint32_t dataType = 4;
    std::optional<std::uint32_t> layerCount;
    std::optional<std::vector<std::uint64_t>> sizes;
    std::string trailing;

    std::string str() const
    {
        TestSupport::Bytes bytes;
        bytes.u32(magic).u32(dataType).u32(layerCount.value_or(static_cast<std::uint32_t>(blocks.size())));
        if (sizes) {
            for (std::uint64_t size : *sizes) bytes.u64(size);
        } else {
            for (const auto& block : blocks) bytes.u64(block.size());
        }
        for (const auto& block : blocks) bytes.append(block);
        bytes.append(trailing);
        return bytes.str();
    }
};

/// Layers of sequences in vector mode; each number is a sequence's vector
/// count.
inline Content LayersOfVectors(const std::vector<std::vector<std::uint32_t>>& layers)
{
    Content content;
    content.profiles = {{1.0, 100.0, 0.1}};
    content.metaData = {{"hatching"}};
    for (std::size_t n = 0; n < layers.size(); ++n) {
        LayerShape layer{0.03 * static_cast<double>(n + 1), 0.03, {}};
        for (std::uint32_t nVectors : layers[n]) {
            SequenceShape sequence;
            for (std::uint32_t k = 0; k < nVectors; ++k) sequence.xy.insert(sequence.xy.end(), {0, 0, 1, 1});
            layer.sequences.push_back(sequence);
        }
        content.layers.push_back(layer);
    }
    return content;
}

/// A job read from "<scratch>/<name>" by the fake family, and a criticality
/// reader for it.
struct Job {
    TestSupport::ScratchDirectory scratch;
    ReaderLog log;
    ReaderBehaviour behaviour;
    std::unique_ptr<FakeFile> file;
    std::unique_ptr<IPathReader> reader{CreateDorviReader()};
    std::string jobPath;

    explicit Job(const Content& content, const std::string& name = "job.wza", bool bLazySequences = false)
        : jobPath(scratch.File(name))
    {
        behaviour.bLazySequences = bLazySequences;
        file.reset(new FakeFile(content, behaviour, log));
        file->ReadFile(jobPath, false);
        TVX::Testing::ClearSyslog();
    }
    /// Writes the criticality file beside the job.
    void WriteDorvi(const std::string& bytes) const
    {
        const std::string stem = jobPath.substr(0, jobPath.rfind('.'));
        TestSupport::WriteFile(stem + "_PT.dorvi", bytes);
    }
    void Open() { reader->OpenFile(file.get()); }
    IToolPathLayer* Layer(std::size_t n) { return file->GetPath()->GetLayers()[n]; }
    IToolPathSequence* Sequence(std::size_t nLayer, std::size_t n) { return Layer(nLayer)->GetSequences()[n]; }
    /// The sequence's values; empty without a record.
    std::vector<std::vector<float>> Values(std::size_t nLayer, std::size_t n)
    {
        std::vector<std::vector<float>> values;
        IToolPathCriticality* pCriticality = Sequence(nLayer, n)->GetCriticality();
        if (!pCriticality) return values;
        for (const auto& vector : pCriticality->GetValues()) values.emplace_back(vector.begin(), vector.end());
        return values;
    }
    bool AnyRecord(std::size_t nLayer)
    {
        for (auto* pSequence : Layer(nLayer)->GetSequences()) {
            if (pSequence->GetCriticality()) return true;
        }
        return false;
    }
};

inline bool LogHas(const std::string& text) { return TVX::Testing::SyslogText().find(text) != std::string::npos; }

} // namespace DorviFixtures
