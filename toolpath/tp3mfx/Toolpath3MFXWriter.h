#pragma once
// The writer of toolpath-extension packages: any toolpath, as one planar
// toolpath resource in the current namespace with one layer part per layer.
// Coordinates become integer device units of the unit factor; vector
// sequences become hatches, closed continuous ones loops and open ones
// polylines.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Mfg_AM_Shared_IToolpathFile.h"
#include "quorv/Memory.h"
#include "quorv/UString.h"

namespace TVX::System::CFI {
class DeflatedEntry;
class ZipWriter;
}

namespace TVX::Mfg::AM::Shared {

class Toolpath3MFXWriter : public IPathWriter {
public:
    TVX_PLATFORM_NEW_DELETE
    /// unitFactor: model units per device unit, above 0.
    explicit Toolpath3MFXWriter(double unitFactor);
    ~Toolpath3MFXWriter() override;

    /// Writes the file's toolpath to the file's name: whole or not at all,
    /// flushed to disk before it takes the name. Layers without sequences
    /// or points are loaded for the write and unloaded after it. Raises
    /// 4300113 "Cannot write NAME: ..." for a toolpath whose heights or
    /// coordinates do not fit the device units, and when the file cannot be
    /// written; a file of that name is then as it was.
    void Write(IToolpathFile* pToolpathFile) override;
    /// Writes to target instead of the file's name.
    void WriteTo(IToolpathFile& source, const TVX::UString& target);
    /// The package's parts into the open archive.
    void WriteContent() override;
    /// The threads that format and deflate layer parts; 0 (the default)
    /// takes OrderedWork::ConfiguredThreads(). The package is the same for
    /// any count, UUIDs aside.
    void SetThreads(unsigned nThreads) { m_nThreads = nThreads; }
    unsigned Threads() const;
    /// Called with the count of layers written so far after each layer.
    void SetLayerWritten(std::function<void(std::uint64_t nWritten)> layerWritten)
    {
        m_layerWritten = std::move(layerWritten);
    }

private:
    struct Job;
    /// The model part, with the heights checked against the device units.
    void WriteModel(IToolPath& path);
    /// The layers' parts, each loaded from the source while its part is
    /// made: a few layers per thread in memory, whatever the job's size.
    void WriteLayers(const LayerList& layers);
    /// The part of a loaded layer, deflated into out. Runs on several
    /// threads at once, for different layers: it changes nothing shared.
    void WriteLayer(IToolPathLayer& layer, std::size_t nLayer, TVX::System::CFI::DeflatedEntry& out) const;
    std::unique_ptr<Job> m_job;
    double m_unitFactor;
    unsigned m_nThreads = 0;
    std::function<void(std::uint64_t nWritten)> m_layerWritten;
};

} // namespace TVX::Mfg::AM::Shared
