#pragma once
// The reader of toolpath-extension packages. Opening reads the root model
// part's toolpath resource into the toolpath: its profiles (with their names
// as metadata) and its layers without sequences. A layer part is read only
// when its layer's sequences or points are asked for.
//
// The package stays open, indexed once, for the life of the reader (until
// Close). Layers are matched to their parts by the layer objects the reader
// made, never by height, so a layer a host moves keeps its part. A part is
// inflated once per load of a layer: what a layer load read serves the
// load of its points that follows, a part several layers name serves them
// all, and a part found empty is never read again. Layers read one after
// the other have the parts after them read ahead, side by side on the
// family's threads, a few layers at a time. The threads' own archives are
// let go once a whole-job load ends or a walk reaches the last layer.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Mfg_AM_Shared_IToolpathFile.h"
#include "quorv/Memory.h"
#include "quorv/UString.h"
#include "quorv/ZipFile.h"
#include "toolpath/tp3mfx/LayerSegments.h"
#include "toolpath/tp3mfx/NotCarried.h"

namespace TVX::Mfg::AM::Shared {

namespace Tp3mfx {
struct ResourceRecord;
struct ModelContents;
class PackageIndex;
class PackageObjects;
class LaserUse;
} // namespace Tp3mfx

class Toolpath3MFXReader : public IPathReader {
public:
    TVX_PLATFORM_NEW_DELETE
    Toolpath3MFXReader();
    ~Toolpath3MFXReader() override;
    Toolpath3MFXReader(const Toolpath3MFXReader&) = delete;
    Toolpath3MFXReader& operator=(const Toolpath3MFXReader&) = delete;

    /// Reads the package's toolpath resource into the file's toolpath,
    /// replacing what it held; the toolpath and this reader are left as
    /// they were when it raises 4300113 (or the zip's code). The package
    /// stays open.
    void OpenFile(IToolpathFile* pToolpathFile) override;
    /// Opens the package again after Close; an open package stays as it is.
    void Open() override;
    /// Lets the package go; a later load opens it again.
    void Close() override;
    bool IsFileOpen() const override;
    /// Gives a layer without sequences the sequences of its part, without
    /// points; a layer this reader did not make is left as it is.
    void LoadLayer(IToolPathLayer* pLayer) override;
    /// Points come per layer (LoadPoints): reports and returns none.
    TVX::vector<float> ReadPath(IToolPathSequence* pSequence) override;
    bool CloseAfterOpenFile() const override { return false; }
    bool Uses3DPoints() const override { return false; }
    /// Points come per layer (LoadPoints): reports and returns none.
    PointVector ReadPath3D(IToolPathSequence* pSequence) override;
    /// Same as LoadPoints.
    void Load3DPoints(IToolPathLayer* pLayer) override;

    // Internal.
    /// The threads a whole-job load of a package and the read-ahead of
    /// layers read one after the other use: TESSSHARED_THREADS when it is a
    /// positive number, else the machine's hardware threads; at most 8.
    /// Read once per process.
    static unsigned ConfiguredThreads();
    /// The threads this reader uses; 0 (the default) takes ConfiguredThreads(),
    /// or fewer for a package whose parts are too small to be worth the
    /// archive each thread opens for itself.
    void SetThreads(unsigned nThreads) { m_nThreads = nThreads; }
    /// A layer without sequences gets them with their points, one with
    /// sequences gets the points its sequences lack; the part is read at
    /// most once for both. The layer is loaded whole or, when it raises, as
    /// it was. A layer this reader did not make is left as it is, or, when
    /// its sequences lack points, raises 4300113.
    void LoadPoints(IToolPathLayer& layer);
    /// LoadPoints of every layer, each part read once on up to nThreads
    /// threads (0: the reader's own count; this one among them), each with
    /// an archive of its own. The
    /// new sequences and points are made aside and handed to the layers
    /// only when every layer succeeded; otherwise every layer is left as it
    /// was and the error of the first failing layer in layer order raised.
    void LoadEveryLayer(const LayerList& layers, unsigned nThreads);
    /// Takes the parts of the package as it now is, after it was written
    /// anew from layers (the toolpath this reader filled, in order): the
    /// layers are left as they are and read from the new parts from then on.
    void Rebind(const LayerList& layers);
    void SetIgnoreModifiers(bool bIgnore) { m_bIgnoreModifiers = bIgnore; }
    const TVX::vector<std::string>& GetDroppedModifiers() const { return m_droppedModifiers; }
    void SetIgnoreLasers(bool bIgnore) { m_bIgnoreLasers = bIgnore; }
    /// The profiles' dropped laser assignments from the opening, then the
    /// segments' of each layer part read so far.
    TVX::vector<std::string> GetDroppedLasers() const;
    /// What the toolpath cannot hold, one line per kind: what the opening
    /// saw in the model part, then what the layer parts read so far hold.
    TVX::vector<std::string> GetNotCarried() const;
    /// The objects and build items of the package's root model, for a
    /// package written from this one; null when it has none the writer can
    /// carry.
    const Tp3mfx::PackageObjects* GetGeometry() const { return m_pGeometry.get(); }
    /// Why the package's objects and build items are not kept (empty when
    /// they are, or there are none), so that a package written from this
    /// one holds the box of its toolpath in their place.
    const std::string& GetDroppedGeometry() const { return m_droppedGeometry; }
    /// With geometry kept, the part UUID (plain, empty for none) each
    /// sequence of the layer had as its segment, once its part is read;
    /// false when that cannot be told (a layer this reader did not make,
    /// its part not read yet, or sequences that are no longer its segments).
    bool GetSegmentParts(IToolPathLayer& layer, std::vector<const std::string*>& uuids) const;

private:
    /// A layer part, which one or more layers name.
    struct Part {
        TVX::System::CFI::ZipFile::Entry entry;
        std::string name;
        std::size_t nLayers = 0;
        bool bKnown = false;  // read once: bEmpty and, for a shared part, shapes hold
        bool bEmpty = false;
        /// What it holds that the toolpath cannot is counted.
        bool bLossesCounted = false;
        std::vector<Tp3mfx::SegmentShape> shapes;
        /// Once read, with geometry kept: the runs of segments of one
        /// build item (a position in Binding::partUuids).
        bool bPartsKnown = false;
        std::vector<std::pair<std::uint64_t, std::uint32_t>> partRuns;
    };
    /// What the package binds: its parts and the layers that name them.
    struct Binding {
        TVX::UString packagePath;
        std::unique_ptr<TVX::System::CFI::ZipFile> pPackage;
        std::vector<Part> parts;
        /// The part of each layer, by the layer's position in the resource.
        std::vector<std::size_t> partOfLayer;
        std::unordered_map<const IToolPathLayer*, std::size_t> positionOf;
        std::unordered_map<std::string, std::size_t> profileByUuid;
        /// The kinds the resource declares in the library's namespace.
        bool bKinds = false;
        std::size_t nKinds = 0;
        /// Toolpath units per device unit.
        double scale = 1.0;
        /// The most sequences the layers naming one part may make of it.
        std::uint64_t sharedSequenceLimit = 0;
        /// The threads worth an archive of their own for this package.
        unsigned nUsefulThreads = 1;
        /// The part UUIDs the layer parts read so far declare, plain.
        std::deque<std::string> partUuids;
        std::unordered_map<std::string, std::uint32_t> partUuidIndex;
    };
    /// A part read lately, for the loads that follow.
    struct RecentPart {
        std::size_t nPart = 0;
        bool bRead = false;
        Tp3mfx::LayerSegments segments;
    };
    struct Contents;

    void ReadPackage(const TVX::UString& packagePath, Contents& contents);
    /// Keeps the model's objects and items when they can be written again.
    void TakeGeometry(Tp3mfx::ModelContents& model);
    /// The resource's profiles; the kinds it declares as the metadata
    /// records, else each profile's name as one.
    void TakeProfiles(const Tp3mfx::ResourceRecord& resource, Contents& contents);
    /// The resource's layers without sequences, each with its related part.
    void TakeLayers(const Tp3mfx::ResourceRecord& resource, const TVX::System::CFI::ZipFile& package,
                    const Tp3mfx::PackageIndex& index, const std::string& modelPart, Contents& contents);
    /// Takes next's binding, the caches of the one before dropped.
    void TakeBinding(Toolpath3MFXReader& next);
    Tp3mfx::LayerContext Context() const;
    unsigned Threads() const;
    /// The layer's position; kNoPosition for a layer this reader did not make.
    std::size_t PositionOf(const IToolPathLayer& layer) const;
    /// Raises 4300113: the points of a layer this reader did not make.
    [[noreturn]] void RaiseNotOurs(const IToolPathLayer& layer) const;
    /// The package, open, with room beside it for the helper archives of
    /// nThreads - 1 other threads (opened on those threads, once).
    const TVX::System::CFI::ZipFile& Package(unsigned nThreads);
    /// The segments of the layer's part, read unless read lately; a layer
    /// after the one read last has the parts of the next layers read with it.
    const Tp3mfx::LayerSegments& SegmentsOf(std::size_t nPosition);
    /// The segments of the part, once a layer is given them: what they
    /// dropped is listed.
    const Tp3mfx::LayerSegments& Served(std::size_t nPart, const Tp3mfx::LayerSegments& segments);
    /// The parts to read for the layer: its own, then those that follow.
    std::vector<std::size_t> PartsToRead(std::size_t nPosition, bool bAhead) const;
    /// Reads the parts side by side into m_recent; raises the first part's
    /// error, the others' are forgotten.
    void ReadParts(const std::vector<std::size_t>& parts);
    /// Raises 4300113 when the layers naming the part would make more
    /// sequences of its nSequences together than the package justifies.
    void CheckShared(const Part& part, std::size_t nSequences) const;
    /// Counts, once per part, what its segments hold that the toolpath cannot.
    void CountLosses(Part& part, const Tp3mfx::NotCarried& notCarried);
    /// What a read told of its part: empty or not, and a shared part's
    /// shapes; raises what CheckShared raises.
    void Learn(Part& part, const Tp3mfx::LayerSegments& segments);
    /// Keeps the part's runs of segments by build item, with geometry kept.
    void KeepParts(Part& part, const std::vector<Tp3mfx::PartRun>& runs);

    Binding m_binding;
    std::vector<std::unique_ptr<TVX::System::CFI::ZipFile>> m_helperArchives;
    std::vector<RecentPart> m_recent;
    std::size_t m_nLastPosition = 0;
    unsigned m_nThreads = 0;
    bool m_bIgnoreModifiers = false;
    TVX::vector<std::string> m_droppedModifiers;
    Tp3mfx::NotCarried m_notCarried;
    bool m_bIgnoreLasers = false;
    /// The resource's lasers and what was dropped of them; shared by the
    /// threads of a whole-job load.
    std::unique_ptr<Tp3mfx::LaserUse> m_pLasers;
    std::unique_ptr<Tp3mfx::PackageObjects> m_pGeometry;
    std::string m_droppedGeometry;
    /// One load at a time: the archives and the parts read lately are shared.
    mutable std::mutex m_mutex;
};

} // namespace TVX::Mfg::AM::Shared
