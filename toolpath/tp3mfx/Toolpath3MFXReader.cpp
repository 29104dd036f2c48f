/*
 * Reads a toolpath-extension package: the model part at once, the layer parts when their layers
 * ask for them. OpenFile gathers profiles, metadata and layers aside, then hands them to the
 * toolpath and keeps a binding from each layer to its part. LoadLayer makes sequences and
 * LoadPoints adds points; both go through SegmentsOf, which serves parts just read or reads
 * further ones, ahead on several threads during a walk in layer order. LoadEveryLayer reads the
 * parts of all layers in one go and changes the layers only when none failed. Helpers such as
 * SegmentsOf expect m_mutex to be held by their caller.
 */
#include "toolpath/tp3mfx/Toolpath3MFXReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>
#include <unordered_set>

#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "foundation/OrderedWork.h"
#include "toolpath/file/OwnedRecords.h"
#include "toolpath/model/ToolPathLayer.h"
#include "toolpath/model/ToolPathSequence.h"
#include "toolpath/tp3mfx/LaserUse.h"
#include "toolpath/tp3mfx/LayerPart.h"
#include "toolpath/tp3mfx/ModelPart.h"
#include "toolpath/tp3mfx/PackageIndex.h"
#include "toolpath/tp3mfx/PackageNames.h"
#include "toolpath/tp3mfx/PackageObjects.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath3MFX"

namespace TVX::Mfg::AM::Shared {

namespace {

using namespace Tp3mfx;
using TVX::System::CFI::ZipFile;

constexpr std::size_t kNoPosition = std::numeric_limits<std::size_t>::max();
/// A read ahead takes up to this many parts for each thread, as long as
/// they expand to at most kReadAheadBytes of XML together, looking at most
/// kLookAheadLayers past the layer asked for.
constexpr std::size_t kPartsPerThread = 8;
constexpr std::uint64_t kReadAheadBytes = 8 << 20;
constexpr std::size_t kLookAheadLayers = 256;
/// The sequences that the layers naming one part may make from it together:
/// a part many layers name makes its sequences once for each, so a small
/// package could otherwise make millions of them.
constexpr std::uint64_t kLeastSharedSequences = 1 << 20;
// The two limits meet at 65536 bytes: a smaller package may make 1048576 sequences from one part,
// a package of 1000000 bytes 16000000.
constexpr std::uint64_t kSharedSequencesPerByte = 16;
/// Opening an archive reads its whole directory, costing about as much for
/// each entry as parsing this many bytes of parts: the threads that share a
/// package's parts are worth their archives up to sqrt(bytes / (this *
/// entries)).
constexpr double kParsedBytesPerEntryOpened = 80.0;

template <class Record>
std::unique_ptr<Record> Owned(Record* pRecord)
{
    // A null record is raised as lack of memory; any other is owned from here, so that a later
    // raise frees it.
    if (!pRecord) throw std::bad_alloc();
    return std::unique_ptr<Record>(pRecord);
}

/// The model part the package's root relationships name.
std::string RootModelPart(const ZipFile& package, const PackageIndex& index)
{
    const std::string modelPart = Package::FirstTarget(ReadRelationships(package, index, "/"), kModelRelationship);
    if (modelPart.empty()) {
        MFG_RAISE(ErrorCode::Failed, "Cannot read the package: its root relationships name no 3MF model part");
    }
    return modelPart;
}

std::string Describe(const ProfileRecord& profile, const ModifierRecord& modifier)
{
    return "profile '" + profile.name + "': " + modifier.attribute + " (" + modifier.type + ", factor " +
           modifier.factor + ")";
}

/// Refuses modifiers, or lists them as dropped when they are ignored.
void TakeModifiers(const ResourceRecord& resource, const std::string& modelPart, bool bIgnore,
                   TVX::vector<std::string>& dropped)
{
    for (const auto& profile : resource.profiles) {
        for (const auto& modifier : profile.modifiers) {
            // The first modifier raises unless modifiers are ignored, so dropped is filled only
            // for a read that goes on.
            if (!bIgnore) {
                MFG_RAISE(ErrorCode::Failed,
                          "Cannot read %s: the toolpath profile '%s' modulates its attribute '%s' (%s, factor %s), which "
                          "the toolpath cannot hold; read with modifiers ignored to take the profile's base values",
                          modelPart.c_str(), profile.name.c_str(), modifier.attribute.c_str(), modifier.type.c_str(),
                          modifier.factor.c_str());
            }
            dropped.push_back(Describe(profile, modifier));
        }
    }
}

/// A box this library wrote, last of the objects, placed as it is by items
/// of its own: the writer writes the box of the vectors anew.
bool IsWrittenBox(const PackageObjects& geometry)
{
    if (geometry.objects.empty()) return false;
    const PackageObject& last = geometry.objects.back();
    // The unit cube supplies the name, the triangles and the count of coordinates to compare. The
    // coordinates themselves are not compared, as the size of a written box differs with the
    // toolpath.
    const PackageObject box = BoxObject({0, 0, 0}, {1, 1, 1});
    if (last.name != box.name || last.triangles != box.triangles || last.vertices.size() != box.vertices.size()) return false;
    const std::size_t nBox = geometry.objects.size() - 1;
    // Also true when no item places the object. A box that an item moves or turns is kept as
    // geometry.
    return std::all_of(geometry.items.begin(), geometry.items.end(),
                       [nBox](const PackageItem& item) { return item.nObject != nBox || item.transform == kIdentity; });
}

void DropWrittenBox(PackageObjects& geometry)
{
    if (!IsWrittenBox(geometry)) return;
    const std::size_t nBox = geometry.objects.size() - 1;
    // The items go first, while nBox still is the index of an object; afterwards no item is left
    // that names the one removed.
    geometry.items.erase(std::remove_if(geometry.items.begin(), geometry.items.end(),
                                        [nBox](const PackageItem& item) { return item.nObject == nBox; }),
                         geometry.items.end());
    geometry.objects.pop_back();
}

/// The part names the model part relates as toolpath layers, case folded.
std::unordered_set<std::string> LayerTargets(const ZipFile& package, const PackageIndex& index, const std::string& modelPart)
{
    std::unordered_set<std::string> targets;
    for (const auto& relationship : ReadRelationships(package, index, modelPart)) {
        // Folded as TakeLayers folds the names it looks up, so that a difference in case alone
        // does not make a layer's part unrelated.
        if (IsLayerRelationship(relationship.type)) targets.insert(FoldCase(relationship.target));
    }
    return targets;
}

/// The package's size in bytes, 0 when it cannot be told.
std::uint64_t PackageBytes(const TVX::UString& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path.str(), error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

/// The threads worth an archive of their own for a package of that size.
unsigned UsefulThreads(std::uint64_t packageBytes, std::size_t nEntries)
{
    // 800000 bytes in 1000 entries give sqrt(800000 / 80000), about 3.2, so 3 threads; a size of
    // 0, one that could not be told, gives 1 thread.
    const double threads = std::sqrt(static_cast<double>(packageBytes) /
                                     (kParsedBytesPerEntryOpened * static_cast<double>(std::max<std::size_t>(1, nEntries))));
    // The cap is tested before rounding, so a very large quotient is never cast to unsigned.
    return threads >= 8.0 ? 8u : std::max(1u, static_cast<unsigned>(std::lround(threads)));
}

/// A sequence of the layer still to get its points from the part.
bool LacksPoints(IToolPathLayer& layer)
{
    for (auto* pSequence : layer.GetSequences()) {
        auto* pOwn = dynamic_cast<ToolPathSequence*>(pSequence);
        // A sequence without points for which KeepsPoints() holds is not counted, nor is one of
        // another class.
        if (pOwn && pOwn->GetNumber3DPoints() == 0 && !pOwn->KeepsPoints()) return true;
    }
    return false;
}

void HandSequencesOver(IToolPathLayer& layer, OwnedList<IToolPathSequence>& sequences)
{
    layer.SetSequences(Release(sequences));
}

/// What the whole-job load makes for one layer, held aside until every
/// layer succeeded.
struct LayerOutcome {
    bool bWanted = false;
    // Index into the list of PartWork; it means something only when bWanted is set.
    std::size_t nWork = 0;
    /// For a layer without sequences: its new ones, with their points.
    OwnedList<IToolPathSequence> sequences;
    /// For a layer with sequences: those lacking points, and their points.
    std::vector<IToolPathSequence*> lacking;
    std::vector<PointVector> points;
    std::exception_ptr error;
};

/// One part of the whole-job load and the layers that name it.
struct PartWork {
    std::size_t nPart = 0;
    std::vector<std::size_t> layers;
    // Set on the thread that read the part and raised later on the calling thread, when its first
    // layer's turn comes.
    std::exception_ptr error;
    bool bEmpty = false;
    // This and the members below wait here until all layers have succeeded, as the reader's own
    // records must not change when some other layer fails.
    std::map<std::int64_t, std::uint64_t> droppedLasers;
    NotCarried notCarried;
    std::vector<PartRun> partRuns;
};

/// The outcome of a layer from its part's segments; never raises.
void Prepare(LayerOutcome& outcome, IToolPathLayer& layer, const LayerSegments& segments)
{
    try {
        // A layer that already has sequences keeps them and gets points alone; replacing them
        // would leave pointers to the old ones dangling.
        if (layer.GetSequences().empty()) {
            outcome.sequences = MakeSequences(segments.shapes, &segments.points, layer);
        } else {
            outcome.lacking = SequencesLackingPoints(segments.shapes, layer);
            outcome.points = PointsAside(segments, outcome.lacking);
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
}

/// Hands every outcome to its layer: the points first, taken back from all
/// when one cannot take them; then the sequences, which cannot fail once
/// their lists are made.
void HandOver(const LayerList& layers, std::vector<LayerOutcome>& outcomes)
{
    // The lists get their sizes before anything is handed over, so that moving the sequences into
    // them at the end allocates nothing.
    std::vector<SequenceList> lists(outcomes.size());
    std::size_t nLacking = 0;
    for (std::size_t n = 0; n < outcomes.size(); ++n) {
        lists[n].resize(outcomes[n].sequences.size());
        nLacking += outcomes[n].lacking.size();
    }
    std::vector<IToolPathSequence*> given;
    given.reserve(nLacking);
    try {
        for (auto& outcome : outcomes) HandPointsOver(outcome.lacking, outcome.points, given);
    } catch (...) {
        // given lists the sequences that took points before the raise; releasing those leaves the
        // layers as they were.
        for (auto* pSequence : given) static_cast<ToolPathSequence*>(pSequence)->ReleasePoints();
        throw;
    }
    for (std::size_t n = 0; n < outcomes.size(); ++n) {
        // A layer that received points only has no new sequences, and setting an empty list would
        // take its present ones away.
        if (outcomes[n].sequences.empty()) continue;
        for (std::size_t k = 0; k < lists[n].size(); ++k) lists[n][k] = outcomes[n].sequences[k].release();
        layers[n]->SetSequences(std::move(lists[n]));
    }
}

/// A thread's archive and the segments it reads into.
struct ThreadContext {
    const ZipFile* pPackage = nullptr;
    // Filled anew for each part the thread reads, so what has to outlive the next read must be
    // copied out.
    LayerSegments segments;
};

/// Hands each thread of OrderedWork::Run an archive of its own: the
/// package to the first, to each other one a helper archive, opened on that
/// thread when it has none yet; the package again to the run on this thread
/// that follows the threads. A thread whose archive cannot be opened leaves
/// its parts to the others, as one without memory for its context does.
class ArchiveDealer {
public:
    ArchiveDealer(const ZipFile& package, std::vector<std::unique_ptr<ZipFile>>& helpers, const TVX::UString& path)
        : m_package(package), m_helpers(helpers), m_path(path)
    {
    }
    const ZipFile* Next()
    {
        // Called on several threads at once: the atomic count gives each call a helper slot of its
        // own, so opening an archive needs no lock. The list of helpers must have its full size
        // before the threads start.
        const std::size_t n = m_next++;
        if (n == 0 || n > m_helpers.size()) return &m_package;
        std::unique_ptr<ZipFile>& pHelper = m_helpers[n - 1];
        if (!pHelper) {
            try {
                pHelper = std::make_unique<ZipFile>(m_path);
            } catch (const std::exception&) {
                throw std::bad_alloc();
            }
        }
        return pHelper.get();
    }

private:
    const ZipFile& m_package;
    std::vector<std::unique_ptr<ZipFile>>& m_helpers;
    const TVX::UString& m_path;
    std::atomic<std::size_t> m_next{0};
};

} // namespace

// What ReadPackage made for the toolpath, still owned here, so that a raise frees it before the
// toolpath has seen any of it.
struct Toolpath3MFXReader::Contents {
    OwnedList<IToolPathProfile> profiles;
    OwnedList<IToolPathMetaData> metaData;
    OwnedList<IToolPathLayer> layers;
    bool bMetric = true;
};

Toolpath3MFXReader::Toolpath3MFXReader() : m_nLastPosition(kNoPosition) {}

Toolpath3MFXReader::~Toolpath3MFXReader() = default;

unsigned Toolpath3MFXReader::ConfiguredThreads()
{
    return OrderedWork::ConfiguredThreads();
}

void Toolpath3MFXReader::OpenFile(IToolpathFile* pToolpathFile)
{
    DBC_PRECONDITION(pToolpathFile != nullptr && pToolpathFile->GetPath() != nullptr);
    if (!pToolpathFile || !pToolpathFile->GetPath()) return;
    // Read by a reader of its own, so a failure leaves this one and the
    // toolpath as they were.
    Toolpath3MFXReader next;
    next.m_bIgnoreModifiers = m_bIgnoreModifiers;
    next.m_bIgnoreLasers = m_bIgnoreLasers;
    Contents contents;
    next.ReadPackage(pToolpathFile->GetFileName(), contents);
    IToolPath& path = *pToolpathFile->GetPath();
    // The toolpath is untouched up to this line; whatever ReadPackage refuses has been raised by
    // now.
    path.SetUseMetricUnitSystem(contents.bMetric);
    HandOverRecords(path, contents.profiles, contents.metaData, contents.layers);
    // Taken only for the exchange, since the slow reading worked on next alone. What the swaps put
    // into next is destroyed after the lock is released.
    const std::lock_guard<std::mutex> lock(m_mutex);
    TakeBinding(next);
    std::swap(m_droppedModifiers, next.m_droppedModifiers);
    std::swap(m_notCarried, next.m_notCarried);
    std::swap(m_pLasers, next.m_pLasers);
    std::swap(m_pGeometry, next.m_pGeometry);
    std::swap(m_droppedGeometry, next.m_droppedGeometry);
}

// Reads the package anew after it was written over and ties the toolpath's present layers to its
// parts. The dropped modifiers and the losses already counted are not exchanged, so they go on
// telling of the package as it was opened.
void Toolpath3MFXReader::Rebind(const LayerList& layers)
{
    Toolpath3MFXReader next;
    next.m_bIgnoreModifiers = m_bIgnoreModifiers;
    next.m_bIgnoreLasers = m_bIgnoreLasers;
    Contents contents;
    next.ReadPackage(m_binding.packagePath, contents);
    // Carries the record of dropped lasers over, which the exchange below would otherwise lose.
    if (m_pLasers) next.m_pLasers->KeepDroppedOf(*m_pLasers);
    // The package was written from these layers, one part each in order.
    Binding& binding = next.m_binding;
    // ReadPackage mapped the layers it made itself, and those die with contents. The map has to
    // hold the addresses of the toolpath's own layers instead.
    binding.positionOf.clear();
    for (std::size_t n = 0; n < layers.size() && n < binding.partOfLayer.size(); ++n) {
        if (layers[n]) binding.positionOf[layers[n]] = n;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    TakeBinding(next);
    std::swap(m_pLasers, next.m_pLasers);
    std::swap(m_pGeometry, next.m_pGeometry);
    std::swap(m_droppedGeometry, next.m_droppedGeometry);
}

void Toolpath3MFXReader::TakeBinding(Toolpath3MFXReader& next)
{
    // Helper archives and recent segments belong to the package being left. If they stayed,
    // SegmentsOf could serve an old part under the index of a new one.
    m_helperArchives.clear();
    m_recent.clear();
    m_nLastPosition = kNoPosition;
    m_binding = std::move(next.m_binding);
}

void Toolpath3MFXReader::ReadPackage(const TVX::UString& packagePath, Contents& contents)
{
    m_binding.packagePath = packagePath;
    m_binding.pPackage = std::make_unique<ZipFile>(packagePath);
    const ZipFile& package = *m_binding.pPackage;
    const PackageIndex index(package);
    const std::string modelPart = RootModelPart(package, index);
    ModelContents model = ReadModelPart(package, index, modelPart);
    const ResourceRecord& resource = SelectToolpath(model, modelPart);
    if (resource.toolpathType != "planar") {
        MFG_RAISE(ErrorCode::Failed, "Cannot read %s: the toolpath resource %lld is of type '%s'; only planar toolpaths are read",
                  modelPart.c_str(), static_cast<long long>(resource.id), resource.toolpathType.c_str());
    }
    TakeModifiers(resource, modelPart, m_bIgnoreModifiers, m_droppedModifiers);
    m_notCarried = resource.notCarried;
    m_pLasers = std::make_unique<LaserUse>(resource, modelPart, m_bIgnoreLasers);
    contents.bMetric = model.unit != "inch";
    // Turns toolpath units into lengths: millimetres for any model unit but inch, inches for that
    // one. With a factor of 0.001 in a millimetre model, 50 units are 0.05 mm.
    m_binding.scale = resource.unitFactor * (contents.bMetric ? MillimetresPerUnit(model.unit) : 1.0);
    CheckHeights(resource, m_binding.scale, modelPart);
    const std::uint64_t packageBytes = PackageBytes(packagePath);
    // A package whose size cannot be told counts as 0 bytes, which leaves the fixed least limit.
    m_binding.sharedSequenceLimit = std::max(kLeastSharedSequences, kSharedSequencesPerByte * packageBytes);
    TakeProfiles(resource, contents);
    TakeLayers(resource, package, index, modelPart, contents);
    TakeGeometry(model);
    // The model part and the relationships are entries beside the parts.
    m_binding.nUsefulThreads = UsefulThreads(packageBytes, m_binding.parts.size() + 4);
}

void Toolpath3MFXReader::TakeGeometry(Tp3mfx::ModelContents& model)
{
    m_droppedGeometry = model.droppedGeometry;
    // Without items nothing is placed and m_pGeometry stays null, which also makes KeepParts
    // record nothing.
    if (!m_droppedGeometry.empty() || model.geometry.items.empty()) return;
    // Objects a package cannot hold are not written again; the box is.
    m_droppedGeometry = model.geometry.Fault();
    if (!m_droppedGeometry.empty()) return;
    // Comes after Fault, which has made sure that components name earlier objects only: the last
    // object can then be removed without leaving a component that refers to it.
    DropWrittenBox(model.geometry);
    // Lengths as the toolpath's: millimetres for every metric unit.
    if (model.unit != "inch") model.geometry.Scale(MillimetresPerUnit(model.unit));
    m_pGeometry = std::make_unique<PackageObjects>(std::move(model.geometry));
}

void Toolpath3MFXReader::TakeProfiles(const Tp3mfx::ResourceRecord& resource, Contents& contents)
{
    for (const auto& profile : resource.profiles) {
        auto pProfile = Owned(CreateToolPathProfile());
        pProfile->SetSpeed(profile.laserSpeed);
        pProfile->SetLaserPower(profile.laserPower);
        pProfile->SetDiameter(2.0 * profile.spotRadius);
        // The index is taken before push_back, so it is this profile's own. A repeated UUID keeps
        // leading to its first profile, though the later one is still listed.
        m_binding.profileByUuid.emplace(FoldCase(profile.uuid), contents.profiles.size());
        contents.profiles.push_back(std::move(pProfile));
        // Without declared kinds each profile's name makes one metadata entry, so that profiles
        // and metadata share their indices. Declared kinds are listed by the loop further down
        // instead.
        if (resource.bKindsDeclared) continue;
        auto pMetaData = Owned(CreateToolPathMetaData());
        pMetaData->AddTypeString(profile.name);
        contents.metaData.push_back(std::move(pMetaData));
    }
    m_binding.bKinds = resource.bKindsDeclared;
    m_binding.nKinds = resource.kinds.size();
    for (const auto& kind : resource.kinds) {
        auto pMetaData = Owned(CreateToolPathMetaData());
        for (const auto& typeString : kind) pMetaData->AddTypeString(typeString);
        contents.metaData.push_back(std::move(pMetaData));
    }
}

void Toolpath3MFXReader::TakeLayers(const Tp3mfx::ResourceRecord& resource, const ZipFile& package,
                                    const Tp3mfx::PackageIndex& index, const std::string& modelPart, Contents& contents)
{
    const std::unordered_set<std::string> targets = LayerTargets(package, index, modelPart);
    std::unordered_map<std::string, std::size_t> partByName;
    // Each thickness is the rise from the top before it: with a scale of 0.001, a bottom of 0 and
    // tops of 50 and 90 give 0.05 and 0.04.
    double below = static_cast<double>(resource.zBottom) * m_binding.scale;
    for (const auto& record : resource.layers) {
        const std::size_t nLayer = contents.layers.size() + 1;
        const std::string folded = FoldCase(record.partName);
        if (targets.count(folded) == 0) {
            MFG_RAISE(ErrorCode::Failed,
                      "Cannot read %s: toolpath layer %zu names the part %s, which the model part does not relate as a "
                      "toolpath layer",
                      modelPart.c_str(), nLayer, record.partName.c_str());
        }
        const ZipFile::Entry* pEntry = index.Find(record.partName);
        if (!pEntry) {
            MFG_RAISE(ErrorCode::Failed, "Cannot read %s: the package holds no part %s for toolpath layer %zu",
                      modelPart.c_str(), record.partName.c_str(), nLayer);
        }
        const double z = static_cast<double>(record.zTop) * m_binding.scale;
        auto pLayer = Owned(CreateToolPathLayer());
        pLayer->SetZ(z);
        pLayer->SetThickness(z - below);
        pLayer->SetIndex(nLayer);
        below = z;
        // Layers that name one part, in whatever case, share one Part; the first of them creates
        // it.
        const auto part = partByName.emplace(folded, m_binding.parts.size());
        if (part.second) {
            m_binding.parts.emplace_back();
            m_binding.parts.back().entry = *pEntry;
            m_binding.parts.back().name = record.partName;
        }
        // A count above 1 makes Learn keep the part's shapes and CheckShared apply its limit.
        ++m_binding.parts[part.first->second].nLayers;
        m_binding.partOfLayer.push_back(part.first->second);
        // Later calls recognise a layer by its address alone. The position counts from 0, while
        // the index set above counts from 1.
        m_binding.positionOf.emplace(pLayer.get(), nLayer - 1);
        contents.layers.push_back(std::move(pLayer));
    }
}

TVX::vector<std::string> Toolpath3MFXReader::GetNotCarried() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_notCarried.Lines();
}

void Toolpath3MFXReader::CountLosses(Part& part, const NotCarried& notCarried)
{
    // A part is read again for points after its sequences, and for every
    // layer that names it; what it holds is counted once.
    if (part.bLossesCounted) return;
    part.bLossesCounted = true;
    m_notCarried.Add(notCarried);
}

TVX::vector<std::string> Toolpath3MFXReader::GetDroppedLasers() const
{
    return m_pLasers ? m_pLasers->Dropped() : TVX::vector<std::string>();
}

void Toolpath3MFXReader::Open()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_binding.pPackage) m_binding.pPackage = std::make_unique<ZipFile>(m_binding.packagePath);
}

void Toolpath3MFXReader::Close()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_helperArchives.clear();
    // The binding and the recent segments stay, so layers can still be loaded afterwards: Package
    // opens the archive again when a part has to be read.
    m_binding.pPackage.reset();
}

bool Toolpath3MFXReader::IsFileOpen() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_binding.pPackage != nullptr;
}

// The context points into the binding and at m_pLasers, so it may be used only while the lock
// under which it was made is held.
LayerContext Toolpath3MFXReader::Context() const
{
    LayerContext context;
    context.pProfileByUuid = &m_binding.profileByUuid;
    context.scale = m_binding.scale;
    context.pLasers = m_pLasers.get();
    context.bKinds = m_binding.bKinds;
    context.nKinds = m_binding.nKinds;
    return context;
}

unsigned Toolpath3MFXReader::Threads() const
{
    // A count that was set wins over both the configured one and the one the package is worth.
    if (m_nThreads > 0) return m_nThreads;
    return std::max(1u, std::min(ConfiguredThreads(), m_binding.nUsefulThreads));
}

std::size_t Toolpath3MFXReader::PositionOf(const IToolPathLayer& layer) const
{
    const auto found = m_binding.positionOf.find(&layer);
    return found == m_binding.positionOf.end() ? kNoPosition : found->second;
}

void Toolpath3MFXReader::RaiseNotOurs(const IToolPathLayer& layer) const
{
    MFG_RAISE(ErrorCode::Failed,
              "Cannot read layer %llu at height %g: its sequences lack points, and it is not a layer of the package %s",
              static_cast<unsigned long long>(layer.GetIndex()), layer.GetZ(), m_binding.packagePath.str().c_str());
}

const ZipFile& Toolpath3MFXReader::Package(unsigned nThreads)
{
    if (!m_binding.pPackage) m_binding.pPackage = std::make_unique<ZipFile>(m_binding.packagePath);
    // Makes empty slots only; ArchiveDealer opens each archive on the thread that uses it. The
    // list is not cut for a smaller count, so archives opened for an earlier read serve again.
    if (m_helperArchives.size() + 1 < nThreads) m_helperArchives.resize(nThreads - 1);
    return *m_binding.pPackage;
}

void Toolpath3MFXReader::CheckShared(const Part& part, std::size_t nSequences) const
{
    // Widened to 64 bits before multiplying. 2000 layers that name a part of 1000 segments make
    // 2000000 sequences, for which a package below 125000 bytes is refused.
    const std::uint64_t nMade = static_cast<std::uint64_t>(nSequences) * part.nLayers;
    if (part.nLayers < 2 || nMade <= m_binding.sharedSequenceLimit) return;
    MFG_RAISE(ErrorCode::Failed,
              "Cannot read %s: the %zu layers that name it would make %llu sequences of it, more than the package "
              "justifies (%llu)",
              part.name.c_str(), part.nLayers, static_cast<unsigned long long>(nMade),
              static_cast<unsigned long long>(m_binding.sharedSequenceLimit));
}

void Toolpath3MFXReader::KeepParts(Part& part, const std::vector<PartRun>& runs)
{
    // Without geometry there are no items for segments to belong to. The flag keeps a second read
    // of the part from appending the same runs again.
    if (!m_pGeometry || part.bPartsKnown) return;
    part.bPartsKnown = true;
    part.partRuns.reserve(runs.size());
    for (const PartRun& run : runs) {
        // Each distinct UUID is stored once and the runs refer to it by index; for one already
        // there, emplace changes nothing and returns the entry with its index.
        const auto found = m_binding.partUuidIndex.emplace(PlainUuid(run.uuid), m_binding.partUuids.size());
        if (found.second) m_binding.partUuids.push_back(found.first->first);
        part.partRuns.emplace_back(run.nSegments, found.first->second);
    }
}

// Expands the part's runs to one UUID per sequence: runs of 3 and 2 segments fill five entries.
// When the layer's count of sequences does not fit the runs, they cannot be matched and the result
// is false, with uuids possibly part filled. The pointers refer to strings the binding owns, so
// they must not be used after OpenFile or Rebind.
bool Toolpath3MFXReader::GetSegmentParts(IToolPathLayer& layer, std::vector<const std::string*>& uuids) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    uuids.clear();
    const std::size_t nPosition = PositionOf(layer);
    if (nPosition == kNoPosition) return false;
    const Part& part = m_binding.parts[m_binding.partOfLayer[nPosition]];
    if (!part.bPartsKnown) return false;
    for (const auto& [nSegments, nUuid] : part.partRuns) {
        if (uuids.size() + nSegments > layer.GetSequences().size()) return false;
        uuids.insert(uuids.end(), nSegments, &m_binding.partUuids[nUuid]);
    }
    return uuids.size() == layer.GetSequences().size();
}

// Runs after a part was read, but notes its shapes once. CheckShared comes before bKnown is set,
// so a part over the limit stays unknown and is refused again at the next request.
void Toolpath3MFXReader::Learn(Part& part, const LayerSegments& segments)
{
    KeepParts(part, segments.partRuns);
    if (part.bKnown) return;
    CheckShared(part, segments.shapes.size());
    part.bKnown = true;
    part.bEmpty = segments.shapes.empty();
    // The shapes of a part with a single layer are not held; should they be needed again, the part
    // is read again.
    if (part.nLayers > 1) part.shapes = segments.shapes;
}

// Puts the part asked for first, where ReadParts and SegmentsOf expect it, and does not hold it to
// the byte limit. With 4 threads up to 31 others follow, in the order of their layers.
std::vector<std::size_t> Toolpath3MFXReader::PartsToRead(std::size_t nPosition, bool bAhead) const
{
    const std::vector<std::size_t>& partOfLayer = m_binding.partOfLayer;
    std::vector<std::size_t> parts{partOfLayer[nPosition]};
    const unsigned nThreads = Threads();
    if (!bAhead || nThreads < 2) return parts;
    // Bounds the search where many layers name parts already picked or known to be empty, which
    // add neither to the count nor to the bytes.
    const std::size_t end = std::min(partOfLayer.size(), nPosition + 1 + kLookAheadLayers);
    std::uint64_t bytes = m_binding.parts[parts[0]].entry.size;
    for (std::size_t n = nPosition + 1; n < end && parts.size() < kPartsPerThread * nThreads; ++n) {
        const std::size_t nPart = partOfLayer[n];
        const Part& part = m_binding.parts[nPart];
        // A known part that has segments is still worth reading, as its points are not kept.
        if ((part.bKnown && part.bEmpty) || std::find(parts.begin(), parts.end(), nPart) != parts.end()) continue;
        bytes += part.entry.size;
        // Ends the search instead of passing over the large part, so that what is read ahead stays
        // next in layer order.
        if (bytes > kReadAheadBytes) break;
        parts.push_back(nPart);
    }
    return parts;
}

void Toolpath3MFXReader::ReadParts(const std::vector<std::size_t>& parts)
{
    m_recent.resize(parts.size());
    for (std::size_t n = 0; n < parts.size(); ++n) {
        m_recent[n].nPart = parts[n];
        // An entry left from the last read still holds old segments; it must not be served until
        // the new ones are complete.
        m_recent[n].bRead = false;
    }
    const unsigned nThreads = static_cast<unsigned>(std::min<std::size_t>(Threads(), parts.size()));
    // Package runs before the threads do: it opens the archive and sizes the list of helpers that
    // the dealer hands out.
    ArchiveDealer dealer(Package(nThreads), m_helperArchives, m_binding.packagePath);
    const LayerContext context = Context();
    std::vector<std::exception_ptr> errors(parts.size());
    OrderedWork::Run(
        parts.size(), nThreads, [&dealer] { return dealer.Next(); },
        [&](std::size_t n, const ZipFile* pPackage) {
            const Part& part = m_binding.parts[parts[n]];
            try {
                ReadSegments(*pPackage, part.entry, part.name, context, m_recent[n].segments);
            } catch (...) {
                // Each part has a slot of its own, so the threads need no lock here.
                errors[n] = std::current_exception();
                return false;
            }
            m_recent[n].bRead = true;
            return true;
        });
    // Slot 0 is the part asked for. Errors of parts read ahead are dropped with their slots; such
    // a part is read again once its layer asks for it.
    if (errors[0]) std::rethrow_exception(errors[0]);
    // A part that cannot be taken is not kept, so that it raises again
    // when asked again; one read ahead raises only when its layer asks.
    for (auto& recent : m_recent) {
        try {
            if (recent.bRead) Learn(m_binding.parts[recent.nPart], recent.segments);
        } catch (const std::exception&) {
            recent.bRead = false;
            if (&recent == &m_recent.front()) throw;
        }
    }
}

// The reference points into m_recent and lasts until the next ReadParts or TakeBinding, so callers
// use it up before they release the lock.
const LayerSegments& Toolpath3MFXReader::SegmentsOf(std::size_t nPosition)
{
    const std::size_t nPart = m_binding.partOfLayer[nPosition];
    // Only a walk in layer order reads ahead; a jump reads its one part. After a reset
    // m_nLastPosition is the largest value, and adding 1 wraps to 0, so that layer 0 starts a
    // walk.
    const bool bAhead = nPosition == m_nLastPosition + 1;
    m_nLastPosition = nPosition;
    for (const auto& recent : m_recent) {
        if (recent.bRead && recent.nPart == nPart) return Served(nPart, recent.segments);
    }
    ReadParts(PartsToRead(nPosition, bAhead));
    // A walk that reached the last layer lets the threads' archives go.
    if (nPosition + 1 == m_binding.partOfLayer.size()) m_helperArchives.clear();
    // The front entry is the part asked for, and it is complete, since ReadParts raises when that
    // one fails.
    return Served(nPart, m_recent.front().segments);
}

const LayerSegments& Toolpath3MFXReader::Served(std::size_t nPart, const LayerSegments& segments)
{
    // Parts read ahead list what they dropped only once a layer takes them.
    if (m_pLasers) m_pLasers->DropSegments(m_binding.parts[nPart].name, segments.droppedLasers);
    CountLosses(m_binding.parts[nPart], segments.notCarried);
    return segments;
}

void Toolpath3MFXReader::LoadLayer(IToolPathLayer* pLayer)
{
    DBC_PRECONDITION(pLayer != nullptr);
    // Sequences already there are kept, so a second call for the layer does nothing.
    if (!pLayer || !pLayer->GetSequences().empty()) return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    // A layer of the host's own has no part to give it sequences.
    const std::size_t nPosition = PositionOf(*pLayer);
    if (nPosition == kNoPosition) return;
    const Part& part = m_binding.parts[m_binding.partOfLayer[nPosition]];
    if (part.bKnown && part.bEmpty) return;
    OwnedList<IToolPathSequence> sequences;
    // A part that several layers name is not parsed again for their sequences: once known, its
    // kept shapes are enough. The null in both calls leaves the points out, which LoadPoints gives
    // later.
    if (part.bKnown && part.nLayers > 1) {
        sequences = MakeSequences(part.shapes, nullptr, *pLayer);
    } else {
        sequences = MakeSequences(SegmentsOf(nPosition).shapes, nullptr, *pLayer);
    }
    HandSequencesOver(*pLayer, sequences);
}

void Toolpath3MFXReader::LoadPoints(IToolPathLayer& layer)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t nPosition = PositionOf(layer);
    if (nPosition == kNoPosition) {
        // A layer this reader does not know is an error only if it needs points; a complete one is
        // left as it is.
        if (LacksPoints(layer)) RaiseNotOurs(layer);
        return;
    }
    const Part& part = m_binding.parts[m_binding.partOfLayer[nPosition]];
    if (layer.GetSequences().empty()) {
        if (part.bKnown && part.bEmpty) return;
        // One read gives both the sequences and their points, so LoadLayer need not have run
        // before.
        const LayerSegments& segments = SegmentsOf(nPosition);
        OwnedList<IToolPathSequence> sequences = MakeSequences(segments.shapes, &segments.points, layer);
        HandSequencesOver(layer, sequences);
        return;
    }
    if (!LacksPoints(layer)) return;
    const LayerSegments& segments = SegmentsOf(nPosition);
    GivePoints(segments, SequencesLackingPoints(segments.shapes, layer));
}

// Collects the parts to read, reads them on threads into outcomes, raises the first error in layer
// order and only then updates the parts and the layers. Until that last step no layer and no
// part's record has changed, so an error in reading leaves the job as it was.
void Toolpath3MFXReader::LoadEveryLayer(const LayerList& layers, unsigned nThreads)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<LayerOutcome> outcomes(layers.size());
    std::vector<PartWork> work;
    std::unordered_map<std::size_t, std::size_t> workOfPart;
    for (std::size_t n = 0; n < layers.size(); ++n) {
        IToolPathLayer* pLayer = layers[n];
        if (!pLayer || (!pLayer->GetSequences().empty() && !LacksPoints(*pLayer))) continue;
        const std::size_t nPosition = PositionOf(*pLayer);
        // An unknown layer without sequences is passed over, as in LoadLayer; one whose sequences
        // lack points is an error.
        if (nPosition == kNoPosition && pLayer->GetSequences().empty()) continue;
        if (nPosition == kNoPosition) {
            // No layer after it matters: its error comes first.
            try {
                RaiseNotOurs(*pLayer);
            } catch (...) {
                outcomes[n].error = std::current_exception();
            }
            break;
        }
        const std::size_t nPart = m_binding.partOfLayer[nPosition];
        const Part& part = m_binding.parts[nPart];
        if (part.bKnown && part.bEmpty && pLayer->GetSequences().empty()) continue;
        // Layers that share a part share one entry of work, so the part is parsed once here
        // however many layers name it.
        const auto item = workOfPart.emplace(nPart, work.size());
        if (item.second) work.emplace_back().nPart = nPart;
        work[item.first->second].layers.push_back(n);
        outcomes[n].bWanted = true;
        outcomes[n].nWork = item.first->second;
    }
    if (!work.empty()) {
        const unsigned nLimit = nThreads > 0 ? nThreads : Threads();
        const unsigned nWanted = static_cast<unsigned>(std::min<std::size_t>(nLimit, work.size()));
        ArchiveDealer dealer(Package(nWanted), m_helperArchives, m_binding.packagePath);
        const LayerContext context = Context();
        // Parts are read in the order of the first layer naming each, so
        // every layer before the first failing one is read.
        OrderedWork::Run(
            work.size(), nWanted, [&dealer] { return ThreadContext{dealer.Next(), {}}; },
            [&](std::size_t n, ThreadContext& thread) {
                PartWork& item = work[n];
                const Part& part = m_binding.parts[item.nPart];
                try {
                    ReadSegments(*thread.pPackage, part.entry, part.name, context, thread.segments);
                    CheckShared(part, thread.segments.shapes.size());
                } catch (...) {
                    item.error = std::current_exception();
                    return false;
                }
                item.bEmpty = thread.segments.shapes.empty();
                item.droppedLasers = thread.segments.droppedLasers;
                item.notCarried = thread.segments.notCarried;
                item.partRuns = thread.segments.partRuns;
                // A layer's number stands in the list of one entry of work only, so no two threads
                // write the same outcome.
                for (const std::size_t nLayer : item.layers) Prepare(outcomes[nLayer], *layers[nLayer], thread.segments);
                return true;
            });
    }
    // The threads' archives are let go: a file object holds one archive.
    m_helperArchives.clear();
    // Walks the layers and not the work, so that the error raised is that of the first failing
    // layer, whatever order the threads finished in.
    for (const auto& outcome : outcomes) {
        if (outcome.error) std::rethrow_exception(outcome.error);
        if (outcome.bWanted && work[outcome.nWork].error) std::rethrow_exception(work[outcome.nWork].error);
    }
    for (const auto& item : work) {
        Part& part = m_binding.parts[item.nPart];
        // Only an empty part becomes known here. With bKnown set on a shared part that has
        // segments, LoadLayer would build sequences from part.shapes, which this load does not
        // fill.
        if (!part.bKnown && item.bEmpty) part.bKnown = part.bEmpty = true;
        KeepParts(part, item.partRuns);
        if (m_pLasers) m_pLasers->DropSegments(part.name, item.droppedLasers);
        CountLosses(part, item.notCarried);
    }
    HandOver(layers, outcomes);
}

TVX::vector<float> Toolpath3MFXReader::ReadPath(IToolPathSequence*)
{
    // Points reach their sequences through LoadPoints, which fills a whole layer; asking for a
    // single sequence is reported and gives an empty list.
    DBC_ASSERT_C(false, "Points are loaded per layer");
    return TVX::vector<float>();
}

PointVector Toolpath3MFXReader::ReadPath3D(IToolPathSequence*)
{
    DBC_ASSERT_C(false, "Points are loaded per layer");
    return PointVector();
}

void Toolpath3MFXReader::Load3DPoints(IToolPathLayer* pLayer)
{
    DBC_PRECONDITION(pLayer != nullptr);
    // No lock is taken here, because LoadPoints takes m_mutex itself and a std::mutex must not be
    // locked twice by one thread.
    if (pLayer) LoadPoints(*pLayer);
}

} // namespace TVX::Mfg::AM::Shared
