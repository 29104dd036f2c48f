#include "toolpath/tp3mfx/Toolpath3MFXReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "toolpath/file/OwnedRecords.h"
#include "toolpath/model/ToolPathLayer.h"
#include "toolpath/model/ToolPathSequence.h"
#include "toolpath/tp3mfx/LayerPart.h"
#include "toolpath/tp3mfx/ModelPart.h"
#include "toolpath/tp3mfx/PackageIndex.h"
#include "toolpath/tp3mfx/PackageNames.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath3MFX"

namespace TVX::Mfg::AM::Shared {

namespace {

using namespace Tp3mfx;
using TVX::System::CFI::ZipFile;

constexpr double kHeightTolerance = 1e-06;

template <class Record>
std::unique_ptr<Record> Owned(Record* pRecord)
{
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

/// The part names the model part relates as toolpath layers, case folded.
std::unordered_set<std::string> LayerTargets(const ZipFile& package, const PackageIndex& index, const std::string& modelPart)
{
    std::unordered_set<std::string> targets;
    for (const auto& relationship : ReadRelationships(package, index, modelPart)) {
        if (IsLayerRelationship(relationship.type)) targets.insert(FoldCase(relationship.target));
    }
    return targets;
}

/// New sequences for a layer, with or without their points.
class NewSequences : public SegmentSink {
public:
    NewSequences(IToolPathLayer& layer, bool bPoints) : m_layer(layer), m_bPoints(bPoints) {}
    bool WantsPoints() const override { return m_bPoints; }
    void Segment(std::size_t nProfile, bool bContinuous, std::uint64_t nVectors, PointVector& points) override
    {
        auto pSequence = std::make_unique<ToolPathSequence>();
        pSequence->SetData(nProfile, nProfile, m_sequences.size(), nVectors);
        pSequence->SetVectorMode(!bContinuous);
        if (m_bPoints) {
            pSequence->SetLayer(&m_layer);
            pSequence->LoadPoints(points.size(), bContinuous, [&points](PointVector& storage, double) { storage.swap(points); });
        }
        m_sequences.push_back(std::move(pSequence));
    }
    void HandOver() { m_layer.SetSequences(Release(m_sequences)); }

private:
    IToolPathLayer& m_layer;
    const bool m_bPoints;
    OwnedList<IToolPathSequence> m_sequences;
};

/// The points of a layer's sequences that have none, segment by segment.
class MissingPoints : public SegmentSink {
public:
    explicit MissingPoints(IToolPathLayer& layer) : m_sequences(layer.GetSequences()) {}
    /// Sequences this load gave points lose them again unless it completes.
    ~MissingPoints() override
    {
        if (m_bComplete) return;
        for (auto* pSequence : m_loaded) pSequence->Unload3DPoints();
    }
    bool WantsPoints() const override { return true; }
    void Segment(std::size_t, bool bContinuous, std::uint64_t nVectors, PointVector& points) override
    {
        auto* pSequence = m_nNext < m_sequences.size() ? dynamic_cast<ToolPathSequence*>(m_sequences[m_nNext]) : nullptr;
        ++m_nNext;
        if (!pSequence || pSequence->GetNumberVectors() != nVectors || pSequence->IsVectorMode() == bContinuous) {
            MFG_RAISE(ErrorCode::Failed, "Cannot read layer %llu: its part no longer holds the layer's sequences",
                      static_cast<unsigned long long>(pSequence ? pSequence->GetLayer()->GetIndex() : 0));
        }
        if (pSequence->GetNumber3DPoints() != 0 || pSequence->KeepsPoints()) return;
        pSequence->LoadPoints(points.size(), bContinuous, [&points](PointVector& storage, double) { storage.swap(points); });
        m_loaded.push_back(pSequence);
    }
    void Complete()
    {
        if (m_nNext != m_sequences.size()) {
            MFG_RAISE(ErrorCode::Failed, "Cannot read the layer: its part no longer holds the layer's sequences");
        }
        m_bComplete = true;
    }

private:
    SequenceList& m_sequences;
    std::size_t m_nNext = 0;
    std::vector<ToolPathSequence*> m_loaded;
    bool m_bComplete = false;
};

} // namespace

struct Toolpath3MFXReader::Contents {
    OwnedList<IToolPathProfile> profiles;
    OwnedList<IToolPathMetaData> metaData;
    OwnedList<IToolPathLayer> layers;
    bool bMetric = true;
};

Toolpath3MFXReader::Toolpath3MFXReader() = default;

Toolpath3MFXReader::~Toolpath3MFXReader() = default;

void Toolpath3MFXReader::OpenFile(IToolpathFile* pToolpathFile)
{
    DBC_PRECONDITION(pToolpathFile != nullptr && pToolpathFile->GetPath() != nullptr);
    if (!pToolpathFile || !pToolpathFile->GetPath()) return;
    // Read by a reader of its own, so a failure leaves this one and the
    // toolpath as they were.
    Toolpath3MFXReader next;
    next.m_bIgnoreModifiers = m_bIgnoreModifiers;
    Contents contents;
    next.ReadPackage(pToolpathFile->GetFileName(), contents);
    IToolPath& path = *pToolpathFile->GetPath();
    path.SetUseMetricUnitSystem(contents.bMetric);
    HandOverRecords(path, contents.profiles, contents.metaData, contents.layers);
    std::swap(m_packagePath, next.m_packagePath);
    std::swap(m_layerParts, next.m_layerParts);
    std::swap(m_profileByUuid, next.m_profileByUuid);
    std::swap(m_scale, next.m_scale);
    std::swap(m_droppedModifiers, next.m_droppedModifiers);
    m_pPackage.reset();
}

void Toolpath3MFXReader::Rebind()
{
    Toolpath3MFXReader next;
    next.m_bIgnoreModifiers = m_bIgnoreModifiers;
    Contents contents;
    next.ReadPackage(m_packagePath, contents);
    std::swap(m_layerParts, next.m_layerParts);
    std::swap(m_profileByUuid, next.m_profileByUuid);
    std::swap(m_scale, next.m_scale);
    m_pPackage.reset();
}

void Toolpath3MFXReader::ReadPackage(const TVX::UString& packagePath, Contents& contents)
{
    m_packagePath = packagePath;
    const ZipFile package(packagePath);
    const PackageIndex index(package);
    const std::string modelPart = RootModelPart(package, index);
    const ModelContents model = ReadModelPart(package, index, modelPart);
    const ResourceRecord& resource = SelectToolpath(model, modelPart);
    if (resource.toolpathType != "planar") {
        MFG_RAISE(ErrorCode::Failed, "Cannot read %s: the toolpath resource %lld is of type '%s'; only planar toolpaths are read",
                  modelPart.c_str(), static_cast<long long>(resource.id), resource.toolpathType.c_str());
    }
    TakeModifiers(resource, modelPart, m_bIgnoreModifiers, m_droppedModifiers);
    contents.bMetric = model.unit != "inch";
    m_scale = resource.unitFactor * (contents.bMetric ? MillimetresPerUnit(model.unit) : 1.0);
    TakeProfiles(resource, contents);
    TakeLayers(resource, package, index, modelPart, contents);
}

void Toolpath3MFXReader::TakeProfiles(const Tp3mfx::ResourceRecord& resource, Contents& contents)
{
    for (const auto& profile : resource.profiles) {
        auto pProfile = Owned(CreateToolPathProfile());
        pProfile->SetSpeed(profile.laserSpeed);
        pProfile->SetLaserPower(profile.laserPower);
        pProfile->SetDiameter(2.0 * profile.spotRadius);
        auto pMetaData = Owned(CreateToolPathMetaData());
        pMetaData->AddTypeString(profile.name);
        m_profileByUuid.emplace(FoldCase(profile.uuid), contents.profiles.size());
        contents.profiles.push_back(std::move(pProfile));
        contents.metaData.push_back(std::move(pMetaData));
    }
}

void Toolpath3MFXReader::TakeLayers(const Tp3mfx::ResourceRecord& resource, const ZipFile& package,
                                    const Tp3mfx::PackageIndex& index, const std::string& modelPart, Contents& contents)
{
    const std::unordered_set<std::string> targets = LayerTargets(package, index, modelPart);
    double below = static_cast<double>(resource.zBottom) * m_scale;
    for (const auto& record : resource.layers) {
        const std::size_t nLayer = contents.layers.size() + 1;
        if (targets.count(FoldCase(record.partName)) == 0) {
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
        const double z = static_cast<double>(record.zTop) * m_scale;
        auto pLayer = Owned(CreateToolPathLayer());
        pLayer->SetZ(z);
        pLayer->SetThickness(z - below);
        pLayer->SetIndex(nLayer);
        below = z;
        contents.layers.push_back(std::move(pLayer));
        m_layerParts.push_back({*pEntry, record.partName, z});
    }
}

void Toolpath3MFXReader::Open()
{
    m_pPackage.reset();
    m_pPackage = std::make_unique<ZipFile>(m_packagePath);
}

void Toolpath3MFXReader::Close()
{
    m_pPackage.reset();
}

bool Toolpath3MFXReader::IsFileOpen() const
{
    return m_pPackage != nullptr;
}

const Toolpath3MFXReader::LayerPart* Toolpath3MFXReader::FindPart(const IToolPathLayer& layer) const
{
    const std::uint64_t nIndex = layer.GetIndex();
    if (nIndex < 1 || nIndex > m_layerParts.size()) return nullptr;
    const LayerPart& part = m_layerParts[nIndex - 1];
    return std::fabs(part.z - layer.GetZ()) <= kHeightTolerance ? &part : nullptr;
}

template <class Sink>
void Toolpath3MFXReader::ReadLayer(const LayerPart& part, Sink& sink, const ZipFile* pPackage)
{
    std::unique_ptr<ZipFile> opened;
    if (!pPackage) opened = std::make_unique<ZipFile>(m_packagePath);
    const ZipFile& package = pPackage ? *pPackage : *opened;
    LayerContext context;
    context.pProfileByUuid = &m_profileByUuid;
    context.scale = m_scale;
    ReadLayerPart(package, part.entry, part.partName, context, part.z, sink);
}

void Toolpath3MFXReader::LoadLayer(IToolPathLayer* pLayer)
{
    DBC_PRECONDITION(pLayer != nullptr);
    if (!pLayer || !pLayer->GetSequences().empty()) return;
    const LayerPart* pPart = FindPart(*pLayer);
    if (!pPart) return;
    NewSequences sink(*pLayer, false);
    ReadLayer(*pPart, sink, m_pPackage.get());
    sink.HandOver();
}

void Toolpath3MFXReader::LoadPoints(IToolPathLayer& layer)
{
    LoadPointsFrom(layer, m_pPackage.get());
}

void Toolpath3MFXReader::LoadPointsFrom(IToolPathLayer& layer, const ZipFile* pPackage)
{
    const LayerPart* pPart = FindPart(layer);
    if (!pPart) return;
    if (layer.GetSequences().empty()) {
        NewSequences sink(layer, true);
        ReadLayer(*pPart, sink, pPackage);
        sink.HandOver();
        return;
    }
    MissingPoints sink(layer);
    ReadLayer(*pPart, sink, pPackage);
    sink.Complete();
}

void Toolpath3MFXReader::LoadEveryLayer(const LayerList& layers, unsigned nThreads)
{
    std::vector<std::exception_ptr> failures(layers.size());
    std::atomic<std::size_t> next{0};
    // Layers below the first failure are still loaded, so its error is the
    // one a load in layer order meets first.
    std::atomic<std::size_t> firstFailure{layers.size()};
    const unsigned nWorkers = std::max(1u, std::min<unsigned>(nThreads, static_cast<unsigned>(layers.size())));
    // Each worker reads with an archive of its own, opened here: opening one
    // is not safe on several threads at once.
    std::vector<std::unique_ptr<ZipFile>> packages;
    for (unsigned n = 0; n < nWorkers; ++n) packages.push_back(std::make_unique<ZipFile>(m_packagePath));
    auto work = [&](const ZipFile* pPackage) {
        for (std::size_t n = next++; n < firstFailure; n = next++) {
            try {
                if (layers[n]) LoadPointsFrom(*layers[n], pPackage);
            } catch (...) {
                failures[n] = std::current_exception();
                std::size_t known = firstFailure;
                while (n < known && !firstFailure.compare_exchange_weak(known, n)) {
                }
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned n = 1; n < nWorkers; ++n) {
        try {
            threads.emplace_back(work, packages[n].get());
        } catch (const std::system_error&) {
            break;  // the threads there are share the layers
        }
    }
    work(packages[0].get());
    for (auto& thread : threads) thread.join();
    if (firstFailure == layers.size()) return;
    for (auto* pLayer : layers) {
        if (pLayer) pLayer->Unload3DPoints();
    }
    std::rethrow_exception(failures[firstFailure]);
}

TVX::vector<float> Toolpath3MFXReader::ReadPath(IToolPathSequence*)
{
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
    if (pLayer) LoadPoints(*pLayer);
}

} // namespace TVX::Mfg::AM::Shared
