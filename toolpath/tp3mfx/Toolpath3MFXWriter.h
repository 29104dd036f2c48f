#pragma once
// The writer of toolpath-extension packages: any toolpath, as one planar
// toolpath resource in the current namespace with one layer part per layer.
// Coordinates become integer device units of the unit factor; vector
// sequences become hatches, closed continuous ones loops and open ones
// polylines. The model part, written after the layers, holds the box the
// vectors span (x-y of every point, z from the bottom of the first layer to
// the top of the last) as a mesh object with a build item, beside the
// objects and items of any geometry given; every segment names an item.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Mfg_AM_Shared_IToolpathFile.h"
#include "quorv/Memory.h"
#include "quorv/UString.h"

namespace TVX::System::CFI {
class DeflatedEntry;
class ZipWriter;
}

namespace TVX::Mfg::AM::Shared {

namespace Tp3mfx {
class PackageObjects;
}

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

    /// The objects and items to write beside the toolpath's box (not
    /// owned; null: none), in place of those of the package it was read
    /// from.
    void SetGeometry(const Tp3mfx::PackageObjects* pGeometry) { m_pGeometry = pGeometry; }

private:
    struct Job;
    /// Raises for heights the device units cannot hold or that fall.
    void CheckHeights(IToolPath& path);
    /// The model part: the toolpath resource, the objects with the box of
    /// the layers written, and the build.
    void WriteModel(IToolPath& path);
    /// The layers' parts, each loaded from the source while its part is
    /// made: a few layers per thread in memory, whatever the job's size.
    void WriteLayers(const LayerList& layers);
    /// The part of a loaded layer, its segments naming the items given
    /// (one per sequence), deflated into out. Runs on several threads at
    /// once, for different layers: it changes nothing shared.
    void WriteLayer(IToolPathLayer& layer, std::size_t nLayer, const std::vector<std::size_t>& items,
                    TVX::System::CFI::DeflatedEntry& out) const;
    std::unique_ptr<Job> m_job;
    double m_unitFactor;
    unsigned m_nThreads = 0;
    std::function<void(std::uint64_t nWritten)> m_layerWritten;
    const Tp3mfx::PackageObjects* m_pGeometry = nullptr;
};

} // namespace TVX::Mfg::AM::Shared
