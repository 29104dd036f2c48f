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
#include "quorv/ReplacementFile.h"
#include "quorv/Uuid.h"
#include "quorv/ZipWriter.h"
#include "Mfg_AM_Shared_Toolpath3MFX.h"
#include "toolpath/file/LayerPoints.h"
#include "toolpath/file/ToolpathFile.h"
#include "toolpath/tp3mfx/PackageNames.h"
#include "toolpath/tp3mfx/PackageObjects.h"
#include "toolpath/tp3mfx/SegmentItems.h"
#include "toolpath/tp3mfx/Toolpath3MFXReader.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath3MFX"

namespace TVX::Mfg::AM::Shared {

namespace {

using namespace Tp3mfx;
using TVX::System::CFI::ZipWriter;

/// Text is handed to the archive in pieces of about this size.
constexpr std::size_t kPieceBytes = 256 * 1024;
constexpr const char* kModelPart = "3D/3dmodel.model";
/// The toolpath resource is object 1; the objects follow it.
constexpr std::int64_t kFirstObjectId = 2;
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

std::string LayerPartName(std::size_t nLayer)
{
    std::string digits = std::to_string(nLayer);
    if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
    return "Toolpath/Layers/layer" + digits + ".xml";
}

/// The text of one part, streamed into its archive entry.
class PartText {
public:
    PartText(ZipWriter& zip, const std::string& name, const std::string& target) : m_zip(zip), m_target(target)
    {
        m_text.reserve(kPieceBytes + 4096);
        if (!m_zip.BeginEntry(name)) Fail();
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
    void Close() { Flush(); }

private:
    void Flush()
    {
        if (!m_zip.Write(m_text.data(), m_text.size())) Fail();
        m_text.clear();
    }
    [[noreturn]] void Fail()
    {
        MFG_RAISE(ErrorCode::Failed, "Cannot write %s: %s", m_target.c_str(), m_zip.Error().c_str());
    }
    ZipWriter& m_zip;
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
    /// Device units, checked before anything is written.
    std::int64_t zBottom = 0;
    std::vector<std::int64_t> zTops;
    /// The package's objects and items beside the box (none by default);
    /// itemUuids holds the box's item last.
    PackageObjects none;
    const PackageObjects* pGeometry = &none;
    std::vector<std::string> itemUuids;
    std::unique_ptr<SegmentItems> pSegmentItems;
    /// The reader whose package's items the segments named, with its geometry.
    const Toolpath3MFXReader* pNamingReader = nullptr;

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
    // A package read keeps its objects and items when written again.
    const auto* pFile = dynamic_cast<const ToolpathFile*>(&source);
    const auto* pReader = dynamic_cast<const Toolpath3MFXReader*>(pFile ? pFile->GetReaderIfAny() : nullptr);
    const PackageObjects* pGeometry = m_pGeometry ? m_pGeometry : pReader ? pReader->GetGeometry() : nullptr;
    if (pGeometry) {
        pGeometry->Check(m_job->target);
        m_job->pGeometry = pGeometry;
        // Segments keep the items their package named.
        if (pGeometry != m_pGeometry) m_job->pNamingReader = pReader;
    }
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
    CheckHeights(path);
    job.itemUuids = ItemUuids(*job.pGeometry);
    // A vector may lie half a device unit beyond the footprint it is in,
    // once rounded.
    job.pSegmentItems = std::make_unique<SegmentItems>(job.pGeometry->Footprints(), m_unitFactor);
    if (job.pNamingReader) job.pSegmentItems->NameItems(job.itemUuids);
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
    for (std::size_t n = 0; n < layers.size(); ++n) {
        WriteLayer(*layers[n], n + 1);
        if (m_layerWritten) m_layerWritten(n + 1);
    }
    // Last: the box spans the vectors of every layer written.
    WriteModel(path);
}

void Toolpath3MFXWriter::CheckHeights(IToolPath& path)
{
    Job& job = *m_job;
    const LayerList& layers = path.GetLayers();
    // A toolpath that does not fit is refused before it is written.
    std::vector<std::int64_t>& zTops = job.zTops;
    std::int64_t& zBottom = job.zBottom;
    std::int64_t below = 0;
    for (std::size_t n = 0; n < layers.size(); ++n) {
        if (!layers[n]) job.Refuse("layer " + std::to_string(n + 1) + " is missing");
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
}

void Toolpath3MFXWriter::WriteModel(IToolPath& path)
{
    Job& job = *m_job;
    const std::vector<std::int64_t>& zTops = job.zTops;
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
    part << "</tp:toolpathprofiles>\n<tp:toolpathlayers zbottom=\"" << job.zBottom << "\">\n";
    for (std::size_t n = 0; n < zTops.size(); ++n) {
        part << "<tp:toolpathlayer ztop=\"" << zTops[n] << "\" path=\"/" << LayerPartName(n + 1) << "\"/>\n";
    }
    part << "</tp:toolpathlayers>\n</tp:toolpathresource>\n";
    const auto out = [&part](std::string_view text) { part << text; };
    // The box from the bottom of the first layer to the top of the last.
    const double zTop = zTops.empty() ? 0.0 : static_cast<double>(zTops.back()) * m_unitFactor;
    const PackageObject box = job.pSegmentItems->Box(static_cast<double>(job.zBottom) * m_unitFactor, zTop, m_unitFactor);
    WriteObjects(*job.pGeometry, box, kFirstObjectId, out);
    part << "</resources>\n<build p:UUID=\"" << NewUuid() << "\" tp:toolpathid=\"1\">\n";
    WriteItems(*job.pGeometry, kFirstObjectId, job.itemUuids, out);
    part << "</build>\n</model>\n";
    part.Close();
}

namespace {

/// One sequence as a segment: vector pairs as a hatch, a continuous line
/// that ends where it starts as a loop, any other as a polyline.
void WriteSegment(PartText& part, IToolPathSequence& sequence, std::size_t nProfile, std::int64_t partId,
                  double unitFactor, std::uint64_t nLayer, const std::string& target)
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
        part << "<segment type=\"hatch\" profileid=\"" << profileId << "\" partid=\"" << partId << "\">\n";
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
         << "\" partid=\"" << partId << "\">\n";
    for (std::size_t n = 0; n < nWritten; ++n) part << "<point x=\"" << xy[2 * n] << "\" y=\"" << xy[2 * n + 1] << "\"/>\n";
    part << "</segment>\n";
}

} // namespace

void Toolpath3MFXWriter::WriteLayer(IToolPathLayer& layer, std::size_t nLayer)
{
    Job& job = *m_job;
    const LayerLoadedInScope loaded(*job.pSource, layer);
    // Sequences without their points would be written as nothing.
    if (!loaded.IsComplete()) job.Refuse("layer " + std::to_string(nLayer) + " holds only some of its points");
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
    // Each item a segment names is declared once, numbered in order of use.
    std::vector<const std::string*> named;
    const bool bNamed = job.pNamingReader && job.pNamingReader->GetSegmentParts(layer, named);
    const std::vector<std::size_t> items = job.pSegmentItems->Assign(layer.GetSequences(), bNamed ? &named : nullptr);
    std::vector<std::int64_t> partIds;
    std::unordered_map<std::size_t, std::int64_t> partOfItem;
    for (const std::size_t nItem : items) {
        partIds.push_back(partOfItem.emplace(nItem, static_cast<std::int64_t>(partOfItem.size()) + 1).first->second);
    }
    PartText part(*job.pZip, LayerPartName(nLayer), job.target);
    part << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layer xmlns=\"" << kToolpathNamespace << "\">\n";
    if (!partOfItem.empty()) {
        std::vector<std::size_t> declared(partOfItem.size());
        for (const auto& [nItem, id] : partOfItem) declared[static_cast<std::size_t>(id - 1)] = nItem;
        part << "<parts>";
        for (std::size_t n = 0; n < declared.size(); ++n) {
            part << "<part id=\"" << static_cast<std::int64_t>(n + 1) << "\" uuid=\"" << job.itemUuids[declared[n]] << "\"/>";
        }
        part << "</parts>\n";
    }
    part << "<profiles>";
    for (std::size_t n = 0; n < declared.size(); ++n) {
        if (declared[n]) part << "<profile id=\"" << static_cast<std::int64_t>(n + 1) << "\" uuid=\"" << job.profileUuids[n] << "\"/>";
    }
    part << "</profiles>\n<segments>\n";
    const SequenceList& sequences = layer.GetSequences();
    for (std::size_t n = 0; n < sequences.size(); ++n) {
        WriteSegment(part, *sequences[n], profiles[n], partIds[n], m_unitFactor, nLayer, job.target);
    }
    part << "</segments>\n</layer>\n";
    part.Close();
}

void WriteToolpath3MFX(IToolpathFile& source, const TVX::UString& target, double unitFactor,
                       const std::function<void(std::uint64_t nWritten)>& layerWritten)
{
    WriteToolpath3MFX(source, target, unitFactor, nullptr, layerWritten);
}

void WriteToolpath3MFX(IToolpathFile& source, const TVX::UString& target, double unitFactor,
                       const IToolpath3MFXGeometry* pGeometry,
                       const std::function<void(std::uint64_t nWritten)>& layerWritten)
{
    Toolpath3MFXWriter writer(unitFactor);
    writer.SetLayerWritten(layerWritten);
    const auto* pObjects = dynamic_cast<const PackageObjects*>(pGeometry);
    if (pGeometry && !pObjects) MFG_RAISE(ErrorCode::Failed, "Cannot write %s: the geometry is not the library's", target.str().c_str());
    writer.SetGeometry(pObjects);
    writer.WriteTo(source, target);
}

} // namespace TVX::Mfg::AM::Shared
