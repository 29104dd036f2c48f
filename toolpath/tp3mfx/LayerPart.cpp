/*
 * Reads one layer part as a stream of start and end tags and passes each finished segment to a
 * SegmentSink. ReadLayerPart drives a LayerHandler, which tracks the current section and collects
 * the layer's part and profile ids before the segments that refer to them. StartSegment resolves
 * those references, AddChild gathers coordinates, and EndSegment checks the count and hands the
 * segment over. Dropped lasers and other content the toolpath does not hold are tallied on the way
 * and returned at the end. A broken rule raises Refusal, by which time earlier segments may
 * already have reached the sink.
 */
#include "toolpath/tp3mfx/LayerPart.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <unordered_set>

#include "toolpath/tp3mfx/LaserUse.h"
#include "toolpath/tp3mfx/PackageIndex.h"
#include "toolpath/tp3mfx/PackageNames.h"
#include "toolpath/tp3mfx/XmlPart.h"
#include "toolpath/tp3mfx/XsdNumbers.h"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

namespace {

using TVX::System::CFI::ZipFile;

enum class SegmentType { Hatch, Polyline, Loop };

struct SegmentKind {
    const char* name;
    SegmentType type;
    /// The child element that carries its coordinates.
    const char* child;
    // Counted in child elements, not points: one hatch element carries two points, so 1 is enough
    // there.
    std::uint64_t minimumChildren;
};

// KindOf returns references into this table and m_pKind keeps one as a pointer, which relies on
// the table lasting as long as the program.
constexpr SegmentKind kSegmentKinds[] = {
    {"hatch", SegmentType::Hatch, "hatch", 1},
    {"polyline", SegmentType::Polyline, "point", 2},
    {"loop", SegmentType::Loop, "point", 3},
};

/// The segment attribute that names its kind, as the part reader resolves it.
const std::string kKindAttribute = std::string(kKindsNamespace) + " kind";

// Null stands for a missing attribute and gives '', so a segment without a type is reported as
// type ''.
std::string Quoted(const char* text)
{
    return std::string("'") + (text ? text : "") + "'";
}

std::int64_t RequireInteger(const char** attributes, const char* name, const char* element)
{
    const char* text = FindAttribute(attributes, name);
    std::int64_t value = 0;
    if (!text) throw Refusal(std::string("a ") + element + " lacks its attribute " + name);
    if (!ParseInteger(text, value)) {
        throw Refusal(std::string("the ") + element + "'s " + name + " " + Quoted(text) + " is not an integer");
    }
    return value;
}

const SegmentKind& KindOf(const char* type)
{
    const std::string text = type ? type : "";
    for (const auto& kind : kSegmentKinds) {
        if (text == kind.name) return kind;
    }
    if (text == "polyline3d" || text == "polyline6d") {
        throw Refusal("the segment type " + Quoted(type) + " is not planar; only planar toolpaths are read");
    }
    throw Refusal("the segment type " + Quoted(type) + " is not one the library reads (hatch, polyline, loop)");
}

class LayerHandler : public PartHandler {
public:
    // Keeps references to the context and the sink, so both must outlive the handler. The scale is
    // tested against 2^63, the largest magnitude of a 64-bit coordinate: up to a scale of about
    // 3.69e19 the product stays within FLT_MAX and AddPoint can skip its check.
    LayerHandler(const LayerContext& context, double z, SegmentSink& sink)
        : m_context(context),
          m_z(z),
          m_sink(sink),
          m_bPoints(sink.WantsPoints()),
          m_bScaleBounded(context.scale * 0x1p63 <= FLT_MAX)
    {
    }

    /// By laser, the segments whose laser assignment the read dropped.
    const std::map<std::int64_t, std::uint64_t>& DroppedLasers() const { return m_droppedLasers; }
    const NotCarried& GetNotCarried() const { return m_notCarried; }

    void StartElement(int depth, const QualifiedName& name, const char** attributes) override
    {
        const bool bOwn = IsToolpathNamespace(name.space);
        if (depth == 1) {
            if (!bOwn || name.local != "layer") throw Refusal("the part is not a toolpath layer");
            CountAttributeLosses(attributes);
            return;
        }
        // Foreign elements are passed over at any depth below the root, so one inside a segment is
        // not taken for a coordinate child. Those under data are not tallied, as that section was
        // already tallied as a whole.
        if (!bOwn) {
            if (m_section != "data") m_notCarried.Add(Loss::VendorAttributes);
            return;
        }
        if (depth == 2) {
            // A foreign section never gets here and leaves m_section empty, so library elements
            // nested in it match no branch of StartDeclaration.
            m_section = name.local;
            if (m_section == "data") m_notCarried.Add(Loss::LayerData);
        }
        if (depth == 3) StartDeclaration(name, attributes);
        if (depth == 4 && m_pKind) AddChild(name, attributes);
    }

    void EndElement(int depth, const QualifiedName&) override
    {
        if (depth == 2) m_section.clear();
        // m_pKind is set only while a segment is open, so the end of a part or profile declaration
        // does nothing here.
        if (depth == 3 && m_pKind) EndSegment();
    }

private:
    void StartDeclaration(const QualifiedName& name, const char** attributes)
    {
        if (m_section == "parts" && name.local == "part") {
            const char* uuid = FindAttribute(attributes, "uuid");
            // A missing uuid is kept as an empty string, and an id declared again overwrites the
            // earlier entry.
            m_parts[RequireInteger(attributes, "id", "part")] = uuid ? uuid : "";
        } else if (m_section == "profiles" && name.local == "profile") {
            DeclareProfile(attributes);
        } else if (m_section == "segments" && name.local == "segment") {
            StartSegment(attributes);
        }
    }

    void DeclareProfile(const char** attributes)
    {
        const std::int64_t id = RequireInteger(attributes, "id", "profile");
        const char* uuid = FindAttribute(attributes, "uuid");
        if (!uuid) throw Refusal("layer profile " + std::to_string(id) + " lacks its attribute uuid");
        // The search uses the folded UUID, so the keys of the map must be folded the same way.
        const auto found = m_context.pProfileByUuid->find(FoldCase(uuid));
        if (found == m_context.pProfileByUuid->end()) {
            throw Refusal("layer profile " + std::to_string(id) + " names the profile " + uuid +
                          ", which the toolpath does not declare");
        }
        // Segments name a profile by the layer's own id; this ties that id to the profile's
        // position in the toolpath.
        m_profiles[id] = found->second;
    }

    void StartSegment(const char** attributes)
    {
        const SegmentKind& kind = KindOf(FindAttribute(attributes, "type"));
        const std::int64_t profileId = RequireInteger(attributes, "profileid", "segment");
        // The profile and part lookups need the declarations to come earlier in the part; a
        // segment ahead of them is refused as undeclared.
        const auto profile = m_profiles.find(profileId);
        if (profile == m_profiles.end()) {
            throw Refusal("the segment's profileid " + std::to_string(profileId) + " is not declared by the layer");
        }
        const std::int64_t partId = RequireInteger(attributes, "partid", "segment");
        const auto part = m_parts.find(partId);
        if (part == m_parts.end()) {
            throw Refusal("the segment's partid " + std::to_string(partId) + " is not declared by the layer");
        }
        // The pointer stays valid while the segment is open, as unordered_map keeps its elements
        // in place even when it grows.
        m_pPartUuid = &part->second;
        m_pKind = &kind;
        m_nProfile = profile->second;
        // Without kinds the metadata position is simply the profile's.
        m_nMetaData = m_context.bKinds ? MetaDataOf(attributes) : m_nProfile;
        CountAttributeLosses(attributes);
        // TakeLaser resolves through m_nProfile and so must follow its assignment. Without pLasers
        // the laser attributes are not looked at.
        if (m_context.pLasers) TakeLaser(attributes);
        m_nChildren = 0;
        m_points.clear();
    }

    /// The metadata position of the kind the segment names; nKinds for none.
    std::size_t MetaDataOf(const char** attributes) const
    {
        const char* text = FindAttribute(attributes, kKindAttribute.c_str());
        if (!text) return m_context.nKinds;
        std::int64_t kind = 0;
        // Kinds count from 1 and positions from 0: of 5 kinds, kind 3 gives position 2 and kind 5
        // gives 4, which leaves 5 free to mean none. Testing for below 1 first keeps negative
        // numbers out of the unsigned cast.
        if (!ParseInteger(text, kind) || kind < 1 || static_cast<std::uint64_t>(kind) > m_context.nKinds) {
            throw Refusal("the segment's kind " + Quoted(text) + " is not one of the " + std::to_string(m_context.nKinds) +
                          " kinds the toolpath declares");
        }
        return static_cast<std::size_t>(kind - 1);
    }

    /// Tags, time predictions and attributes of other namespaces than the
    /// library's own, which the toolpath does not hold.
    void CountAttributeLosses(const char** attributes)
    {
        // Names and values alternate in the array, which ends at a null name.
        for (const char** pName = attributes; *pName; pName += 2) {
            const char* name = *pName;
            if (std::strcmp(name, "tag") == 0) {
                m_notCarried.Add(Loss::Tags);
            } else if (std::strcmp(name, "timeprediction") == 0 || std::strcmp(name, "jumpprediction") == 0) {
                m_notCarried.Add(Loss::TimePredictions);
            } else if (std::strchr(name, ' ') && name != kKindAttribute) {
                // A space marks a name qualified by its namespace, as in kKindAttribute. That one
                // is the library's own and is not tallied, even when bKinds is off.
                m_notCarried.Add(Loss::VendorAttributes);
            }
        }
    }

    /// Checks the segment's laser attributes; a segment on another laser
    /// than the default is refused, or counted when the lasers are ignored.
    void TakeLaser(const char** attributes)
    {
        const LaserUse& lasers = *m_context.pLasers;
        const LaserIndex own = ReadLaserIndex(attributes, "segment");
        // Ignoring lasers drops assignments but does not excuse wrong ones: an undeclared laser or
        // sync group is refused either way.
        if (own) lasers.Sources().CheckLaser(*own, "the segment");
        if (const auto sync = ReadLaserSync(attributes)) lasers.Sources().CheckSync(*sync);
        const LaserIndex laser = lasers.Resolve(m_nProfile, own);
        if (lasers.IsDefault(laser)) return;
        // laser holds a value here, since Resolve gives none only when there is no default, and
        // IsDefault has then returned already.
        if (!lasers.Ignores()) throw Refusal(lasers.RefusalOfSegment(*laser));
        ++m_droppedLasers[*laser];
    }

    void AddChild(const QualifiedName& name, const char** attributes)
    {
        if (name.local != m_pKind->child) {
            throw Refusal("a " + std::string(m_pKind->name) + " segment holds a " + std::string(name.local) + " element");
        }
        // Counted before the points are added, because Remember knows the first point by a count
        // of 1.
        ++m_nChildren;
        CountAttributeLosses(attributes);
        if (m_pKind->type == SegmentType::Hatch) {
            AddPoint(attributes, "x1", "y1");
            AddPoint(attributes, "x2", "y2");
        } else {
            AddPoint(attributes, "x", "y");
        }
    }

    void AddPoint(const char** attributes, const char* xName, const char* yName)
    {
        const std::int64_t x = RequireInteger(attributes, xName, m_pKind->child);
        const std::int64_t y = RequireInteger(attributes, yName, m_pKind->child);
        // Runs even when the sink wants no points, so a read without them refuses the same
        // coordinates as one with them.
        if (!m_bScaleBounded) {
            CheckScaled(x, xName);
            CheckScaled(y, yName);
        }
        if (m_bPoints) {
            m_points.push_back(TVX::Math::Point3(static_cast<double>(x) * m_context.scale,
                                                 static_cast<double>(y) * m_context.scale, m_z));
        }
        if (m_pKind->type == SegmentType::Loop) Remember(x, y);
    }

    /// Only a scale that lets some integer coordinate overflow a float
    /// (m_bScaleBounded false) has each coordinate checked.
    void CheckScaled(std::int64_t value, const char* name) const
    {
        // At a scale of 1e20 the coordinate 4000000000000000000 comes to 4e38, above FLT_MAX at
        // about 3.4e38, and is refused.
        const double scaled = static_cast<double>(value) * m_context.scale;
        if (std::fabs(scaled) <= FLT_MAX) return;
        std::ostringstream text;
        text << "the " << m_pKind->child << "'s " << name << " " << value << " comes to " << scaled
             << " at the toolpath's unitfactor, beyond the finite coordinates a toolpath holds";
        throw Refusal(text.str());
    }

    /// A loop's first and last point in device units, to close it.
    void Remember(std::int64_t x, std::int64_t y)
    {
        // Keeping the unscaled integers lets CloseLoop compare the ends exactly, without rounding.
        if (m_nChildren == 1) m_first = {x, y};
        m_last = {x, y};
    }

    void EndSegment()
    {
        // The kind is taken before m_pKind is cleared, since the checks below still need it.
        const SegmentKind& kind = *m_pKind;
        m_pKind = nullptr;
        if (m_nChildren < kind.minimumChildren) {
            throw Refusal("a " + std::string(kind.name) + " segment needs at least " + std::to_string(kind.minimumChildren) +
                          " " + kind.child + " elements, this one has " + std::to_string(m_nChildren));
        }
        // Vectors are lines: 4 hatch elements give 4 from 8 points, 5 polyline points give 4, and
        // a loop of 4 distinct points gives 4 with its closing line.
        std::uint64_t nVectors = m_nChildren;
        if (kind.type == SegmentType::Polyline) nVectors = m_nChildren - 1;
        if (kind.type == SegmentType::Loop) CloseLoop(nVectors);
        m_sink.SegmentPart(*m_pPartUuid);
        // nVectors holds even when the sink wants no points; m_points is then empty, so the count
        // cannot be taken from it.
        m_sink.Segment(m_nProfile, m_nMetaData, kind.type != SegmentType::Hatch, nVectors, m_points);
        m_points.clear();
    }

    /// The closing line back to the first point; a repeated first point at
    /// the end already closes the loop.
    void CloseLoop(std::uint64_t& nVectors)
    {
        // For A B C A there are 4 children but 3 vectors, and the points are already complete. A B
        // A meets the minimum of 3 children, yet leaves 2 vectors and is refused.
        if (m_first == m_last) {
            nVectors = m_nChildren - 1;
            if (nVectors < 3) throw Refusal("a loop segment needs at least 3 distinct points");
            return;
        }
        // front() exists because EndSegment has already required 3 children. nVectors stays at the
        // child count, as the added line makes n points into n vectors.
        if (m_bPoints) m_points.push_back(m_points.front());
    }

    const LayerContext& m_context;
    const double m_z;
    SegmentSink& m_sink;
    const bool m_bPoints;
    /// Every 64-bit coordinate at the scale is a finite float.
    const bool m_bScaleBounded;
    std::string m_section;
    /// The declared parts' UUIDs by id.
    std::unordered_map<std::int64_t, std::string> m_parts;
    const std::string* m_pPartUuid = nullptr;
    std::unordered_map<std::int64_t, std::size_t> m_profiles;
    const SegmentKind* m_pKind = nullptr;
    std::size_t m_nProfile = 0;
    std::size_t m_nMetaData = 0;
    std::uint64_t m_nChildren = 0;
    // Set by Remember, for loops only; other kinds leave the values of an earlier loop in place.
    std::pair<std::int64_t, std::int64_t> m_first;
    std::pair<std::int64_t, std::int64_t> m_last;
    PointVector m_points;
    std::map<std::int64_t, std::uint64_t> m_droppedLasers;
    NotCarried m_notCarried;
};

} // namespace

void ReadLayerPart(const ZipFile& package, const ZipFile::Entry& entry, const std::string& partName,
                   const LayerContext& context, double z, SegmentSink& sink,
                   std::map<std::int64_t, std::uint64_t>& droppedLasers, NotCarried& notCarried)
{
    LayerHandler handler(context, z, sink);
    ReadPart(package, entry, partName, handler, PackageIndex::ReadLimit(entry));
    // Both results are assigned only after the whole part was read, so a refusal leaves the
    // caller's values as they were.
    droppedLasers = handler.DroppedLasers();
    notCarried = handler.GetNotCarried();
}

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
