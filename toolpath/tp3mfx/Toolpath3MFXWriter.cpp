#include "toolpath/tp3mfx/Toolpath3MFXWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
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
#include "toolpath/file/ToolpathFile.h"
#include "toolpath/file/ReaderOpenInScope.h"
#include "toolpath/tp3mfx/PackageNames.h"
#include "toolpath/tp3mfx/PackageObjects.h"
#include "toolpath/tp3mfx/SegmentItems.h"
#include "toolpath/tp3mfx/Toolpath3MFXReader.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath3MFX"

namespace TVX::Mfg::AM::Shared {

namespace {

using namespace Tp3mfx;
using TVX::System::CFI::DeflatedEntry;
using TVX::System::CFI::ZipWriter;

/// Text is handed to the archive in pieces of about this size.
constexpr std::size_t kPieceBytes = 64 * 1024;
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
    /// An attribute value that reads back as it stands: what attribute
    /// normalisation would turn into a space goes as a character reference.
    PartText& Escaped(const std::string& text)
    {
        for (char c : text) {
            switch (c) {
            case '&': *this << "&amp;"; break;
            case '<': *this << "&lt;"; break;
            case '>': *this << "&gt;"; break;
            case '"': *this << "&quot;"; break;
            case '\t': *this << "&#9;"; break;
            case '\n': *this << "&#10;"; break;
            case '\r': *this << "&#13;"; break;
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
    /// The toolpath's metadata records, written as kinds.
    std::size_t nKinds = 0;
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

/// The length of the UTF-8 sequence at text[at] of a character XML 1.0
/// can hold; 0 for bytes that are no UTF-8 or for such a character.
std::size_t XmlCharacterAt(const std::string& text, std::size_t at)
{
    const auto byte = [&text](std::size_t n) { return static_cast<unsigned char>(text[n]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t n = 1; n < length; ++n) {
        if ((byte(at + n) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + n) & 0x3F);
    }
    constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool bSurrogate = code >= 0xD800 && code <= 0xDFFF;
    if (code < kLeast[length] || code > 0x10FFFF || bSurrogate || code == 0xFFFE || code == 0xFFFF) return 0;
    return length;
}

/// The text with every byte outside printable ASCII as \xNN, for a
/// message: its first kShownBytes bytes.
constexpr std::size_t kShownBytes = 80;
std::string Shown(const std::string& text)
{
    std::string shown;
    for (const char c : text.substr(0, kShownBytes)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown.push_back(c);
            continue;
        }
        constexpr const char* kHex = "0123456789ABCDEF";
        shown += "\\x";
        shown.push_back(kHex[byte >> 4]);
        shown.push_back(kHex[byte & 0xF]);
    }
    return text.size() > kShownBytes ? shown + "..." : shown;
}

/// Refuses a type string of a kind that a package cannot hold: bytes that
/// are no UTF-8, or characters XML 1.0 has no place for.
void CheckKinds(const MetaDataList& kinds, const std::string& target)
{
    for (std::size_t n = 0; n < kinds.size(); ++n) {
        if (!kinds[n]) continue;
        for (const std::string& typeString : kinds[n]->GetTypeStrings()) {
            for (std::size_t at = 0; at < typeString.size();) {
                const std::size_t length = XmlCharacterAt(typeString, at);
                if (length == 0) {
                    MFG_RAISE(ErrorCode::Failed,
                              "Cannot write %s: the type string \"%s\" of kind %zu holds at byte %zu what is no UTF-8 "
                              "or no character XML can hold",
                              target.c_str(), Shown(typeString).c_str(), n + 1, at + 1);
                }
                at += length;
            }
        }
    }
}

/// The toolpath's metadata records as kinds in the library's namespace,
/// in the toolpath data, where its segments name them by position.
void WriteKinds(PartText& part, const MetaDataList& kinds)
{
    part << "<tp:toolpathdata>\n<ts:kinds>";
    for (IToolPathMetaData* pKind : kinds) {
        part << "<ts:kind>";
        if (pKind) {
            for (const std::string& typeString : pKind->GetTypeStrings()) {
                part << "<ts:type name=\"";
                part.Escaped(typeString) << "\"/>";
            }
        }
        part << "</ts:kind>";
    }
    part << "</ts:kinds>\n</tp:toolpathdata>\n";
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
    WriteLayers(layers);
    // Last: the box spans the vectors of every layer written.
    WriteModel(path);
}

namespace {

/// zlib's fastest level for the layer parts, which hold nearly all of a
/// package's bytes: level 6 deflates their digits at a quarter of its speed
/// (about 28 against 110 MB/s a thread) for parts a fifth smaller.
constexpr int kLayerPartLevel = 1;

/// A layer between its load and its part's place in the archive.
struct LayerInFlight {
    std::unique_ptr<LayerLoadedInScope> pLoaded;
    /// The item each sequence's segment names, by the item's position.
    std::vector<std::size_t> items;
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
            // In layer order on this thread: the box grows with every layer.
            std::vector<const std::string*> named;
            const bool bNamed = job.pNamingReader && job.pNamingReader->GetSegmentParts(*layers[n], named);
            layer.items = job.pSegmentItems->Assign(layers[n]->GetSequences(), bNamed ? &named : nullptr);
            return PointCount(*layers[n]) >= kPointsWorthAThread;
        },
        [&](std::size_t n, LayerInFlight& layer) { WriteLayer(*layers[n], n + 1, layer.items, layer.part); },
        [&](std::size_t n, LayerInFlight& layer) {
            layer.pLoaded.reset();
            if (!job.pZip->AppendDeflated(LayerPartName(n + 1), layer.part)) job.Refuse(job.pZip->Error());
            // A slot waiting for its next layer holds nothing of this one.
            layer.part.ReleaseStorage();
            if (m_layerWritten) m_layerWritten(n + 1);
        });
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
    const MetaDataList& kinds = path.GetMetaData();
    CheckKinds(kinds, job.target);
    job.nKinds = kinds.size();
}

void Toolpath3MFXWriter::WriteModel(IToolPath& path)
{
    Job& job = *m_job;
    const std::vector<std::int64_t>& zTops = job.zTops;
    const MetaDataList& kinds = path.GetMetaData();

    PartText part(*job.pZip, kModelPart, job.target);
    part << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\""
         << (path.UseMetricUnitSystem() ? "millimeter" : "inch") << "\" xml:lang=\"en-US\" xmlns=\"" << kCoreNamespace
         << "\" xmlns:p=\"" << kProductionNamespace << "\" xmlns:tp=\"" << kToolpathNamespace
         << "\" xmlns:ts=\"" << kKindsNamespace << "\" requiredextensions=\"p tp\">\n<resources>\n<tp:toolpathresource id=\"1\" uuid=\"" << NewUuid()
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
        // Named after nothing but itself: kinds and profiles pair in no fixed way.
        part << "<tp:toolpathprofile uuid=\"" << job.profileUuids[n] << "\" name=\"profile "
             << static_cast<std::int64_t>(n + 1) << "\" laserpower=\"";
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
    part << "</tp:toolpathlayers>\n";
    WriteKinds(part, kinds);
    part << "</tp:toolpathresource>\n";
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

/// Whether a sequence of that many points makes a segment: a vector at least.
bool IsWritten(IToolPathSequence& sequence)
{
    return sequence.GetNumber3DPoints() >= 2;
}

/// A continuous line, in device units, that its reader gives back with
/// every vector as a loop: it ends where it starts, and without its last
/// point it keeps 3 points at least, the new last one off the first (a
/// loop whose last point repeats its first would read back a vector short).
bool IsLoop(const std::vector<std::int64_t>& xy)
{
    const std::size_t nPoints = xy.size() / 2;
    if (nPoints < 4) return false;
    const auto same = [&xy](std::size_t a, std::size_t b) { return xy[2 * a] == xy[2 * b] && xy[2 * a + 1] == xy[2 * b + 1]; };
    return same(0, nPoints - 1) && !same(0, nPoints - 2);
}

/// One sequence as a segment of its profile and kind: vector pairs as a
/// hatch, a closed continuous line that reads back whole as a loop, any
/// other as a polyline (which keeps every point, repeated ones included).
void WriteSegment(PartText& part, IToolPathSequence& sequence, std::size_t nProfile, std::int64_t partId,
                  std::size_t nKinds, double unitFactor, std::uint64_t nLayer, const std::string& target)
{
    if (!IsWritten(sequence)) return;
    const std::uint64_t nPoints = sequence.GetNumber3DPoints();
    std::vector<std::int64_t> xy;
    xy.reserve(2 * nPoints);
    for (std::uint64_t n = 0; n < nPoints; ++n) {
        const TVX::Math::Point3* pPoint = sequence.GetPoint(n);
        xy.push_back(DeviceUnits(pPoint->x, unitFactor, "coordinate", nLayer, target));
        xy.push_back(DeviceUnits(pPoint->y, unitFactor, "coordinate", nLayer, target));
    }
    const bool bVectors = sequence.IsVectorMode();
    const bool bLoop = !bVectors && IsLoop(xy);
    part << "<segment type=\"" << (bVectors ? "hatch" : bLoop ? "loop" : "polyline") << "\" profileid=\""
         << static_cast<std::int64_t>(nProfile + 1) << "\" partid=\"" << partId << "\"";
    // A sequence whose metadata position names no record is of no kind.
    const std::uint64_t nKind = GetMetaDataIndex(&sequence);
    if (nKind < nKinds) part << " ts:kind=\"" << static_cast<std::int64_t>(nKind + 1) << "\"";
    part << ">\n";
    if (bVectors) {
        for (std::size_t n = 0; n + 3 < xy.size(); n += 4) {
            part << "<hatch x1=\"" << xy[n] << "\" y1=\"" << xy[n + 1] << "\" x2=\"" << xy[n + 2] << "\" y2=\""
                 << xy[n + 3] << "\"/>\n";
        }
    } else {
        const std::size_t nWritten = bLoop ? nPoints - 1 : nPoints;
        for (std::size_t n = 0; n < nWritten; ++n) {
            part << "<point x=\"" << xy[2 * n] << "\" y=\"" << xy[2 * n + 1] << "\"/>\n";
        }
    }
    part << "</segment>\n";
}

} // namespace

void Toolpath3MFXWriter::WriteLayer(IToolPathLayer& layer, std::size_t nLayer, const std::vector<std::size_t>& items,
                                    DeflatedEntry& out) const
{
    const Job& job = *m_job;
    // Sequences without their points would be written as nothing.
    if (HasPointsOnDisk(layer)) job.Refuse("layer " + std::to_string(nLayer) + " holds only some of its points");
    std::vector<std::size_t> profiles;
    std::vector<bool> declared(job.profileUuids.size(), false);
    bool bSegments = false;
    for (auto* pSequence : layer.GetSequences()) {
        const auto found = pSequence ? job.profileIndex.find(pSequence->GetProfile()) : job.profileIndex.end();
        if (found == job.profileIndex.end()) {
            job.Refuse("a sequence of layer " + std::to_string(nLayer) + " has no profile of the toolpath");
        }
        profiles.push_back(found->second);
        declared[found->second] = true;
        bSegments = bSegments || IsWritten(*pSequence);
    }
    // Each item a segment names is declared once, numbered in order of use.
    std::vector<std::int64_t> partIds;
    std::unordered_map<std::size_t, std::int64_t> partOfItem;
    for (const std::size_t nItem : items) {
        partIds.push_back(partOfItem.emplace(nItem, static_cast<std::int64_t>(partOfItem.size()) + 1).first->second);
    }
    PartText part(out, job.target);
    part << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layer xmlns=\"" << kToolpathNamespace << "\" xmlns:ts=\""
         << kKindsNamespace << "\">\n";
    if (!partOfItem.empty()) {
        std::vector<std::size_t> parts(partOfItem.size());
        for (const auto& [nItem, id] : partOfItem) parts[static_cast<std::size_t>(id - 1)] = nItem;
        part << "<parts>";
        for (std::size_t n = 0; n < parts.size(); ++n) {
            part << "<part id=\"" << static_cast<std::int64_t>(n + 1) << "\" uuid=\"" << job.itemUuids[parts[n]] << "\"/>";
        }
        part << "</parts>\n";
    }
    part << "<profiles>";
    for (std::size_t n = 0; n < declared.size(); ++n) {
        if (declared[n]) part << "<profile id=\"" << static_cast<std::int64_t>(n + 1) << "\" uuid=\"" << job.profileUuids[n] << "\"/>";
    }
    part << "</profiles>\n";
    // A layer without segments has no <segments>, which holds one at least.
    if (bSegments) {
        part << "<segments>\n";
        const SequenceList& sequences = layer.GetSequences();
        for (std::size_t n = 0; n < sequences.size(); ++n) {
            WriteSegment(part, *sequences[n], profiles[n], partIds[n], job.nKinds, m_unitFactor, nLayer, job.target);
        }
        part << "</segments>\n";
    }
    part << "</layer>\n";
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
