#include "toolpath/tp3mfx/Toolpath3MFXWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "foundation/OrderedPipeline.h"
#include "quorv/DeflatedEntry.h"
#include "quorv/ReplacementFile.h"
#include "quorv/Uuid.h"
#include "quorv/ZipWriter.h"
#include "Mfg_AM_Shared_Toolpath3MFX.h"
#include "toolpath/file/LayerPoints.h"
#include "toolpath/file/ReaderOpenInScope.h"
#include "toolpath/tp3mfx/PackageNames.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath3MFX"

namespace TVX::Mfg::AM::Shared {

namespace {

using namespace Tp3mfx;
using TVX::System::CFI::DeflatedEntry;
using TVX::System::CFI::ZipWriter;

/// Text is handed to the archive in pieces of about this size.
constexpr std::size_t kPieceBytes = 64 * 1024;
constexpr const char* kModelPart = "3D/3dmodel.model";
constexpr const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>\n";
constexpr const char* kRootRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rel0\" Target=\"/3D/3dmodel.model\" "
    "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>\n";

/// A new UUID as the 3MF schemas write it: bare lower-case hex.
std::string NewUuid()
{
    std::string text = UUID_create().str();
    std::string bare;
    for (char c : text) {
        if (c == '{' || c == '}') continue;
        bare.push_back(static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c));
    }
    return bare;
}

std::string LayerPartName(std::size_t nLayer)
{
    std::string digits = std::to_string(nLayer);
    if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
    return "Toolpath/Layers/layer" + digits + ".xml";
}

/// The text of one part, streamed into its archive entry, or deflated into
/// memory for the archive to take later.
class PartText {
public:
    PartText(ZipWriter& zip, const std::string& name, const std::string& target) : m_pZip(&zip), m_target(target)
    {
        m_text.reserve(kPieceBytes + 4096);
        if (!m_pZip->BeginEntry(name)) Fail();
    }
    PartText(DeflatedEntry& deflated, const std::string& target) : m_pDeflated(&deflated), m_target(target)
    {
        m_text.reserve(kPieceBytes + 4096);
        m_pDeflated->Reset();
    }
    PartText& operator<<(std::string_view text)
    {
        m_text.append(text.data(), text.size());
        if (m_text.size() >= kPieceBytes) Flush();
        return *this;
    }
    PartText& operator<<(std::int64_t value)
    {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        return *this << std::string_view(digits, static_cast<std::size_t>(result.ptr - digits));
    }
    /// Finite numbers only, in the shortest text that reads back the same.
    PartText& Number(double value)
    {
        char digits[32];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        return *this << std::string_view(digits, static_cast<std::size_t>(result.ptr - digits));
    }
    PartText& Escaped(const std::string& text)
    {
        for (char c : text) {
            switch (c) {
            case '&': *this << "&amp;"; break;
            case '<': *this << "&lt;"; break;
            case '>': *this << "&gt;"; break;
            case '"': *this << "&quot;"; break;
            default: m_text.push_back(c);
            }
        }
        return *this;
    }
    void Close()
    {
        Flush();
        if (m_pDeflated && !m_pDeflated->Finish()) Fail();
    }

private:
    void Flush()
    {
        const bool bTaken = m_pZip ? m_pZip->Write(m_text.data(), m_text.size())
                                   : m_pDeflated->Write(m_text.data(), m_text.size());
        if (!bTaken) Fail();
        m_text.clear();
    }
    [[noreturn]] void Fail()
    {
        const std::string why = m_pZip ? m_pZip->Error() : "no memory for a compressed part";
        MFG_RAISE(ErrorCode::Failed, "Cannot write %s: %s", m_target.c_str(), why.c_str());
    }
    ZipWriter* m_pZip = nullptr;
    DeflatedEntry* m_pDeflated = nullptr;
    const std::string& m_target;
    std::string m_text;
};

} // namespace

struct Toolpath3MFXWriter::Job {
    IToolpathFile* pSource = nullptr;
    std::string target;
    std::unique_ptr<ZipWriter> pZip;
    std::vector<std::string> profileUuids;
    std::unordered_map<const IToolPathProfile*, std::size_t> profileIndex;
    std::string partUuid;

    [[noreturn]] void Refuse(const std::string& why) const
    {
        MFG_RAISE(ErrorCode::Failed, "Cannot write %s: %s", target.c_str(), why.c_str());
    }
};

namespace {

/// The value in device units; refuses what the 32-bit integers cannot hold.
std::int64_t DeviceUnits(double value, double unitFactor, const char* what, std::uint64_t nLayer,
                         const std::string& target)
{
    const double units = value / unitFactor;
    constexpr double kMaximum = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    if (!std::isfinite(units) || std::fabs(units) > kMaximum) {
        MFG_RAISE(ErrorCode::Failed, "Cannot write %s: the %s %g of layer %llu does not fit the device units of %g",
                  target.c_str(), what, value, static_cast<unsigned long long>(nLayer), unitFactor);
    }
    return static_cast<std::int64_t>(std::llround(units));
}

/// Names for the profiles: the metadata when the toolpath pairs each profile
/// with a record of one name (as read from such a package), else numbered.
std::vector<std::string> ProfileNames(IToolPath& path)
{
    const ProfileList& profiles = path.GetProfiles();
    const MetaDataList& metaData = path.GetMetaData();
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    bool bPaired = metaData.size() == profiles.size();
    for (std::size_t n = 0; bPaired && n < metaData.size(); ++n) {
        bPaired = metaData[n] && metaData[n]->GetTypeStrings().size() == 1 &&
                  !metaData[n]->GetTypeStrings()[0].empty() && seen.insert(metaData[n]->GetTypeStrings()[0]).second;
        if (bPaired) names.push_back(metaData[n]->GetTypeStrings()[0]);
    }
    if (bPaired) return names;
    names.clear();
    for (std::size_t n = 0; n < profiles.size(); ++n) names.push_back("profile " + std::to_string(n + 1));
    return names;
}

} // namespace

Toolpath3MFXWriter::Toolpath3MFXWriter(double unitFactor) : m_unitFactor(unitFactor) {}

Toolpath3MFXWriter::~Toolpath3MFXWriter() = default;

void Toolpath3MFXWriter::Write(IToolpathFile* pToolpathFile)
{
    DBC_PRECONDITION(pToolpathFile != nullptr && pToolpathFile->GetPath() != nullptr);
    if (!pToolpathFile || !pToolpathFile->GetPath()) MFG_RAISE(ErrorCode::Failed, "Cannot write: no toolpath");
    WriteTo(*pToolpathFile, pToolpathFile->GetFileName());
}

void Toolpath3MFXWriter::WriteTo(IToolpathFile& source, const TVX::UString& target)
{
    m_job = std::make_unique<Job>();
    m_job->pSource = &source;
    m_job->target = target.str();
    if (!(m_unitFactor > 0.0) || !std::isfinite(m_unitFactor)) m_job->Refuse("the unit factor must be above 0");
    TVX::System::CFI::ReplacementFile file(target, TVX::System::CFI::LinkAtTarget::Follow);
    if (!file.IsOpen()) m_job->Refuse("the file cannot be created (" + std::string(std::strerror(file.Error())) + ")");
    m_job->pZip = std::make_unique<ZipWriter>(file);
    WriteContent();
    if (!m_job->pZip->Finish()) m_job->Refuse(m_job->pZip->Error());
    if (!file.Commit()) m_job->Refuse("the file cannot be put in place (" + std::string(std::strerror(file.Error())) + ")");
    m_job.reset();
}

void Toolpath3MFXWriter::WriteContent()
{
    DBC_PRECONDITION(m_job != nullptr && m_job->pZip != nullptr);
    Job& job = *m_job;
    ZipWriter& zip = *job.pZip;
    IToolPath& path = *job.pSource->GetPath();
    const LayerList& layers = path.GetLayers();
    for (std::size_t n = 0; n < path.GetProfiles().size(); ++n) {
        job.profileUuids.push_back(NewUuid());
        job.profileIndex.emplace(path.GetProfiles()[n], n);
    }
    job.partUuid = NewUuid();
    {
        PartText part(zip, "[Content_Types].xml", job.target);
        part << kContentTypes;
        part.Close();
    }
    {
        PartText part(zip, "_rels/.rels", job.target);
        part << kRootRelationships;
        part.Close();
    }
    WriteModel(path);
    {
        PartText part(zip, "3D/_rels/3dmodel.model.rels", job.target);
        part << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n";
        for (std::size_t n = 1; n <= layers.size(); ++n) {
            part << "<Relationship Id=\"layer" << static_cast<std::int64_t>(n) << "\" Target=\"/" << LayerPartName(n)
                 << "\" Type=\"" << kLayerRelationship << "\"/>\n";
        }
        part << "</Relationships>\n";
        part.Close();
    }
    WriteLayers(layers);
}

namespace {

/// zlib's fastest level for the layer parts, which hold nearly all of a
/// package's bytes: level 6 deflates their digits at a quarter of its speed
/// (about 28 against 110 MB/s a thread) for parts a fifth smaller.
constexpr int kLayerPartLevel = 1;

/// A layer between its load and its part's place in the archive.
struct LayerInFlight {
    std::unique_ptr<LayerLoadedInScope> pLoaded;
    DeflatedEntry part{kLayerPartLevel};
};

/// A layer of fewer points is formatted on the calling thread: its part
/// takes less time than handing it to another thread.
constexpr std::uint64_t kPointsWorthAThread = 512;

std::uint64_t PointCount(IToolPathLayer& layer)
{
    std::uint64_t nPoints = 0;
    for (auto* pSequence : layer.GetSequences()) {
        if (pSequence) nPoints += pSequence->GetNumber3DPoints();
    }
    return nPoints;
}

} // namespace

unsigned Toolpath3MFXWriter::Threads() const
{
    return m_nThreads > 0 ? m_nThreads : OrderedWork::ConfiguredThreads();
}

void Toolpath3MFXWriter::WriteLayers(const LayerList& layers)
{
    Job& job = *m_job;
    // The source's reader loads on this thread, in layer order; the parts
    // are formatted and deflated on the workers and appended in layer order.
    const unsigned nThreads = Threads();
    const unsigned nWorkers = nThreads > 1 ? nThreads : 0;
    // One layer in flight per worker: the calling thread loads the next
    // while the workers format theirs.
    const std::size_t window = std::max(1u, nWorkers);
    ReaderOpenInScope open(*job.pSource);
    OrderedWork::RunPipeline<LayerInFlight>(
        layers.size(), nWorkers, window,
        [&](std::size_t n, LayerInFlight& layer) {
            if (!layers[n]) job.Refuse("layer " + std::to_string(n + 1) + " is missing");
            open.Before(*layers[n]);
            layer.pLoaded = std::make_unique<LayerLoadedInScope>(*job.pSource, *layers[n]);
            return PointCount(*layers[n]) >= kPointsWorthAThread;
        },
        [&](std::size_t n, LayerInFlight& layer) { WriteLayer(*layers[n], n + 1, layer.part); },
        [&](std::size_t n, LayerInFlight& layer) {
            layer.pLoaded.reset();
            if (!job.pZip->AppendDeflated(LayerPartName(n + 1), layer.part)) job.Refuse(job.pZip->Error());
            // A slot waiting for its next layer holds nothing of this one.
            layer.part.ReleaseStorage();
            if (m_layerWritten) m_layerWritten(n + 1);
        });
}

void Toolpath3MFXWriter::WriteModel(IToolPath& path)
{
    Job& job = *m_job;
    const LayerList& layers = path.GetLayers();
    // Heights first: a toolpath that does not fit is refused before it is written.
    std::vector<std::int64_t> zTops;
    std::int64_t zBottom = 0;
    std::int64_t below = 0;
    for (std::size_t n = 0; n < layers.size(); ++n) {
        const std::int64_t zTop = DeviceUnits(layers[n]->GetZ(), m_unitFactor, "height", n + 1, job.target);
        if (zTop < 0) job.Refuse("layer " + std::to_string(n + 1) + " lies below 0");
        if (n == 0) {
            // The first layer keeps its thickness where the bottom can show it.
            const double bottom = std::max(0.0, layers[0]->GetZ() - std::max(0.0, layers[0]->GetThickness()));
            zBottom = std::clamp<std::int64_t>(DeviceUnits(bottom, m_unitFactor, "bottom", 1, job.target), 0, zTop);
            below = zBottom;
        }
        if (zTop < below) job.Refuse("layer " + std::to_string(n + 1) + " lies below the layer before it");
        zTops.push_back(zTop);
        below = zTop;
    }
    const std::vector<std::string> names = ProfileNames(path);

    PartText part(*job.pZip, kModelPart, job.target);
    part << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\""
         << (path.UseMetricUnitSystem() ? "millimeter" : "inch") << "\" xml:lang=\"en-US\" xmlns=\"" << kCoreNamespace
         << "\" xmlns:p=\"" << kProductionNamespace << "\" xmlns:tp=\"" << kToolpathNamespace
         << "\" requiredextensions=\"p tp\">\n<resources>\n<tp:toolpathresource id=\"1\" uuid=\"" << NewUuid()
         << "\" unitfactor=\"";
    part.Number(m_unitFactor) << "\" toolpathtype=\"planar\">\n<tp:toolpathprofiles>\n";
    for (std::size_t n = 0; n < path.GetProfiles().size(); ++n) {
        const IToolPathProfile* pProfile = path.GetProfiles()[n];
        if (!pProfile) job.Refuse("profile " + std::to_string(n + 1) + " is missing");
        const double power = pProfile->GetLaserPower();
        const double speed = pProfile->GetSpeed();
        const double radius = pProfile->GetDiameter() / 2.0;
        if (!std::isfinite(power) || power < 0.0 || !std::isfinite(speed) || !std::isfinite(radius)) {
            job.Refuse("profile " + std::to_string(n + 1) + " has a laser power below 0 or a value that is no number");
        }
        part << "<tp:toolpathprofile uuid=\"" << job.profileUuids[n] << "\" name=\"";
        part.Escaped(names[n]) << "\" laserpower=\"";
        part.Number(power) << "\"";
        // Speed and spot radius are positive where given; none is 0.
        if (speed > 0.0) {
            part << " laserspeed=\"";
            part.Number(speed) << "\"";
        }
        if (radius > 0.0) {
            part << " spotradius=\"";
            part.Number(radius) << "\"";
        }
        part << "/>\n";
    }
    part << "</tp:toolpathprofiles>\n<tp:toolpathlayers zbottom=\"" << zBottom << "\">\n";
    for (std::size_t n = 0; n < zTops.size(); ++n) {
        part << "<tp:toolpathlayer ztop=\"" << zTops[n] << "\" path=\"/" << LayerPartName(n + 1) << "\"/>\n";
    }
    part << "</tp:toolpathlayers>\n</tp:toolpathresource>\n</resources>\n<build p:UUID=\"" << NewUuid()
         << "\" tp:toolpathid=\"1\"/>\n</model>\n";
    part.Close();
}

namespace {

/// One sequence as a segment: vector pairs as a hatch, a continuous line
/// that ends where it starts as a loop, any other as a polyline.
void WriteSegment(PartText& part, IToolPathSequence& sequence, std::size_t nProfile, double unitFactor,
                  std::uint64_t nLayer, const std::string& target)
{
    const std::uint64_t nPoints = sequence.GetNumber3DPoints();
    std::vector<std::int64_t> xy;
    xy.reserve(2 * nPoints);
    for (std::uint64_t n = 0; n < nPoints; ++n) {
        const TVX::Math::Point3* pPoint = sequence.GetPoint(n);
        xy.push_back(DeviceUnits(pPoint->x, unitFactor, "coordinate", nLayer, target));
        xy.push_back(DeviceUnits(pPoint->y, unitFactor, "coordinate", nLayer, target));
    }
    const std::int64_t profileId = static_cast<std::int64_t>(nProfile) + 1;
    if (sequence.IsVectorMode()) {
        if (nPoints < 2) return;
        part << "<segment type=\"hatch\" profileid=\"" << profileId << "\" partid=\"1\">\n";
        for (std::size_t n = 0; n + 3 < xy.size(); n += 4) {
            part << "<hatch x1=\"" << xy[n] << "\" y1=\"" << xy[n + 1] << "\" x2=\"" << xy[n + 2] << "\" y2=\""
                 << xy[n + 3] << "\"/>\n";
        }
        part << "</segment>\n";
        return;
    }
    if (nPoints < 2) return;
    const bool bClosed = nPoints >= 4 && xy[0] == xy[xy.size() - 2] && xy[1] == xy[xy.size() - 1];
    const std::size_t nWritten = bClosed ? nPoints - 1 : nPoints;
    part << "<segment type=\"" << (bClosed ? "loop" : "polyline") << "\" profileid=\"" << profileId
         << "\" partid=\"1\">\n";
    for (std::size_t n = 0; n < nWritten; ++n) part << "<point x=\"" << xy[2 * n] << "\" y=\"" << xy[2 * n + 1] << "\"/>\n";
    part << "</segment>\n";
}

} // namespace

void Toolpath3MFXWriter::WriteLayer(IToolPathLayer& layer, std::size_t nLayer, DeflatedEntry& out) const
{
    const Job& job = *m_job;
    // Sequences without their points would be written as nothing.
    if (HasPointsOnDisk(layer)) job.Refuse("layer " + std::to_string(nLayer) + " holds only some of its points");
    std::vector<std::size_t> profiles;
    std::vector<bool> declared(job.profileUuids.size(), false);
    for (auto* pSequence : layer.GetSequences()) {
        const auto found = pSequence ? job.profileIndex.find(pSequence->GetProfile()) : job.profileIndex.end();
        if (found == job.profileIndex.end()) {
            job.Refuse("a sequence of layer " + std::to_string(nLayer) + " has no profile of the toolpath");
        }
        profiles.push_back(found->second);
        declared[found->second] = true;
    }
    PartText part(out, job.target);
    part << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layer xmlns=\"" << kToolpathNamespace
         << "\">\n<parts><part id=\"1\" uuid=\"" << job.partUuid << "\"/></parts>\n<profiles>";
    for (std::size_t n = 0; n < declared.size(); ++n) {
        if (declared[n]) part << "<profile id=\"" << static_cast<std::int64_t>(n + 1) << "\" uuid=\"" << job.profileUuids[n] << "\"/>";
    }
    part << "</profiles>\n<segments>\n";
    const SequenceList& sequences = layer.GetSequences();
    for (std::size_t n = 0; n < sequences.size(); ++n) {
        WriteSegment(part, *sequences[n], profiles[n], m_unitFactor, nLayer, job.target);
    }
    part << "</segments>\n</layer>\n";
    part.Close();
}

void WriteToolpath3MFX(IToolpathFile& source, const TVX::UString& target, double unitFactor,
                       const std::function<void(std::uint64_t nWritten)>& layerWritten)
{
    Toolpath3MFXWriter writer(unitFactor);
    writer.SetLayerWritten(layerWritten);
    writer.WriteTo(source, target);
}

} // namespace TVX::Mfg::AM::Shared
