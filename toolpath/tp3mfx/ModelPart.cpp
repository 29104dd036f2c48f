/*
 * Reads a 3MF model part in one streaming pass into ModelContents: the toolpath resources with
 * their profiles, lasers, kinds and layers, and the model's own objects and build items.
 * ModelHandler gets the element events and recognises an element by its depth, its namespace and
 * the flags or pointers set by the elements still open around it, which EndElement clears again.
 * Toolpath content that breaks a rule throws a Refusal, whereas geometry that cannot be carried is
 * only dropped, with the reason noted, and the reading goes on. SelectToolpath and CheckHeights
 * then work on the finished contents.
 */
#include "toolpath/tp3mfx/ModelPart.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>

#include "foundation/Errors.h"
#include "toolpath/tp3mfx/PackageNames.h"
#include "toolpath/tp3mfx/XmlPart.h"
#include "toolpath/tp3mfx/XsdNumbers.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath3MFX"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

namespace {

using TVX::System::CFI::ZipFile;

// Bounds for the kept geometry, in bytes: 64 for each compressed byte of the part, but at least 16
// MiB. The floor applies up to a compressed size of 256 KiB (262144 * 64 = 16777216); a part of 1
// MiB may keep 64 MiB.
constexpr std::uint64_t kLeastGeometryBytes = 16 << 20;
constexpr std::uint64_t kGeometryBytesPerByte = 64;

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

const char* RequireAttribute(const char** attributes, const char* name, const char* element)
{
    const char* value = FindAttribute(attributes, name);
    if (!value) throw Refusal(std::string("the ") + element + " lacks its attribute " + name);
    return value;
}

// The minimum itself is accepted: with a minimum of 1, "1" passes, while "0", "-3" and text that
// is no integer are refused.
std::int64_t RequireInteger(const char** attributes, const char* name, const char* element, std::int64_t minimum)
{
    const char* text = RequireAttribute(attributes, name, element);
    std::int64_t value = 0;
    if (!ParseInteger(text, value) || value < minimum) {
        throw Refusal(std::string("the ") + element + "'s " + name + " " + Quoted(text) + " is not an integer of at least " +
                      std::to_string(minimum));
    }
    return value;
}

// A missing attribute yields 0.0, so the caller cannot tell it from one written as 0; a value that
// is present but negative or unreadable is refused rather than replaced by 0.
double OptionalNumber(const char** attributes, const char* name, const char* element)
{
    const char* text = FindAttribute(attributes, name);
    double value = 0.0;
    if (!text) return value;
    if (!ParseNumber(text, value) || value < 0.0) {
        throw Refusal(std::string("the ") + element + "'s " + name + " " + Quoted(text) + " is not a number of at least 0");
    }
    return value;
}

/// Knows the model's required extensions from the namespaces its root declares.
class RequiredExtensions {
public:
    void Declare(const char* prefix, const char* uri) { m_prefixes[prefix ? prefix : ""] = uri; }
    // The argument is a list of prefixes parted by white space, or null when the model requires
    // nothing. Each prefix is translated through the declarations before it is judged, because a
    // document chooses its prefixes freely and only the URI identifies an extension. With "p x", a
    // p bound to the production namespace passes, and an undeclared x is refused.
    void Check(const char* required) const
    {
        if (!required) return;
        std::istringstream prefixes(required);
        std::string prefix;
        while (prefixes >> prefix) {
            const auto found = m_prefixes.find(prefix);
            if (found == m_prefixes.end()) {
                throw Refusal("the model requires the extension of prefix " + Quoted(prefix) + ", which it does not declare");
            }
            if (!IsKnown(found->second)) {
                throw Refusal("the model requires the extension " + found->second + " (prefix " + Quoted(prefix) +
                              "), which the library does not read");
            }
        }
    }

private:
    static bool IsKnown(const std::string& uri)
    {
        return uri == kProductionNamespace || IsToolpathNamespace(uri) || uri == kCoreNamespace;
    }
    std::map<std::string, std::string> m_prefixes;
};

/// Keeps the root model's mesh and components objects and its build items
/// as PackageObjects; gives up on the geometry (keeping none) at the first
/// one it cannot carry.
class GeometryRecorder {
public:
    GeometryRecorder(ModelContents& contents, std::uint64_t maxBytes) : m_contents(contents), m_maxBytes(maxBytes) {}

    // The tests are on fixed depths: an object or item sits at 3, a component at 5 (object,
    // components, component) and a vertex at 6 (object, mesh, vertices, vertex). Once a reason is
    // in droppedGeometry, the first line returns at once, so nothing is collected after giving up.
    void Start(int depth, std::string_view local, const char** attributes, bool bInResources, bool bInBuild)
    {
        if (!m_contents.droppedGeometry.empty()) return;
        try {
            if (bInResources && depth == 3 && local == "object") StartObject(attributes);
            if (bInResources && depth == 6 && local == "vertex" && m_pObject) AddVertex(attributes);
            if (bInResources && depth == 6 && local == "triangle" && m_pObject) AddTriangle(attributes);
            if (bInResources && depth == 5 && local == "component" && m_pObject) AddComponent(attributes);
            if (bInBuild && depth == 3 && local == "item") AddItem(attributes);
        } catch (const Dropped& dropped) {
            // The reason must not be empty, since Start takes an empty droppedGeometry as still
            // recording. m_pObject pointed into the objects discarded here, so it is cleared with
            // them.
            m_contents.droppedGeometry = dropped.why;
            m_contents.geometry = PackageObjects();
            m_pObject = nullptr;
        }
    }

private:
    struct Dropped {
        std::string why;
    };

    static std::string Text(const char** attributes, const char* name)
    {
        const char* value = FindAttribute(attributes, name);
        return value ? value : "";
    }

    // The first letter of element decides which attribute is read: "object" declares its id, while
    // "component" and "build item" refer to one through objectid. A new caller's element name
    // therefore affects the lookup as well as the message.
    std::int64_t Id(const char** attributes, const char* element) const
    {
        std::int64_t id = 0;
        const char* text = FindAttribute(attributes, element[0] == 'o' ? "id" : "objectid");
        if (!text || !ParseInteger(text, id)) throw Dropped{std::string("a ") + element + " without its object id"};
        return id;
    }

    // Turns an objectid into an index into geometry.objects. The path attribute is tested first
    // because it places the object in another part, where the same id may belong to something
    // else. Ids are entered as objects start, so a reference to an object further down the part
    // finds nothing and gives the geometry up.
    std::size_t Earlier(const char** attributes, const char* element) const
    {
        const std::string path = std::string(kProductionNamespace) + " path";
        if (FindAttribute(attributes, path.c_str())) throw Dropped{std::string("a ") + element + " of another model part"};
        const auto found = m_objectOfId.find(Id(attributes, element));
        if (found == m_objectOfId.end()) throw Dropped{std::string("a ") + element + " naming no object before it"};
        return found->second;
    }

    static Transform TransformOf(const char** attributes, const char* element)
    {
        Transform transform = kIdentity;
        const char* text = FindAttribute(attributes, "transform");
        if (text && !ParseTransform(text, transform)) throw Dropped{std::string("a ") + element + " transform of no 12 numbers"};
        return transform;
    }

    void StartObject(const char** attributes)
    {
        PackageObjects& geometry = m_contents.geometry;
        PackageObject object;
        object.uuid = Text(attributes, (std::string(kProductionNamespace) + " UUID").c_str());
        object.name = Text(attributes, "name");
        // Assigned only when present, so that an absent type leaves PackageObject's own default in
        // place.
        if (FindAttribute(attributes, "type")) object.type = Text(attributes, "type");
        object.partNumber = Text(attributes, "partnumber");
        // The size before the push_back is the index the object is about to take. An id that
        // occurs twice points to the later object from then on.
        m_objectOfId[Id(attributes, "object")] = geometry.objects.size();
        geometry.objects.push_back(std::move(object));
        m_pObject = &geometry.objects.back();
    }

    /// Kept vertices and triangles beyond maxBytes give the geometry up.
    void Count(std::uint64_t bytes)
    {
        // A vertex counts 24 bytes and a triangle 12, so a limit of 16 MiB admits 699050 vertices
        // if there are no triangles. Callers count before they store, so the kept values do not
        // pass the limit. Names, components and items are not counted.
        m_bytes += bytes;
        if (m_bytes > m_maxBytes) throw Dropped{"objects beyond the " + std::to_string(m_maxBytes) + " bytes the model part's size justifies"};
    }

    void AddVertex(const char** attributes)
    {
        Count(3 * sizeof(double));
        for (const char* axis : {"x", "y", "z"}) {
            double value = 0.0;
            const char* text = FindAttribute(attributes, axis);
            if (!text || !ParseNumber(text, value)) throw Dropped{"a vertex without its coordinates"};
            m_pObject->vertices.push_back(value);
        }
    }

    void AddTriangle(const char** attributes)
    {
        Count(3 * sizeof(std::uint32_t));
        for (const char* corner : {"v1", "v2", "v3"}) {
            std::int64_t value = 0;
            const char* text = FindAttribute(attributes, corner);
            // The range is checked on 64 bits first, so that the cast to 32 bits below loses
            // nothing.
            if (!text || !ParseInteger(text, value) || value < 0 || value > UINT32_MAX) throw Dropped{"a triangle without its vertices"};
            m_pObject->triangles.push_back(static_cast<std::uint32_t>(value));
        }
    }

    void AddComponent(const char** attributes)
    {
        const std::size_t nObject = Earlier(attributes, "component");
        m_pObject->components.push_back(
            {nObject, TransformOf(attributes, "component"), Text(attributes, (std::string(kProductionNamespace) + " UUID").c_str())});
    }

    void AddItem(const char** attributes)
    {
        PackageItem item;
        item.nObject = Earlier(attributes, "build item");
        item.transform = TransformOf(attributes, "build item");
        item.uuid = Text(attributes, (std::string(kProductionNamespace) + " UUID").c_str());
        item.partNumber = Text(attributes, "partnumber");
        m_contents.geometry.items.push_back(std::move(item));
    }

    ModelContents& m_contents;
    const std::uint64_t m_maxBytes;
    std::uint64_t m_bytes = 0;
    std::map<std::int64_t, std::size_t> m_objectOfId;
    PackageObject* m_pObject = nullptr;
};

// The flags say which container is open; m_pResource, m_pProfile and m_pKind point at the last
// element of their vectors while that element is open. Each is cleared at the end tag, before a
// sibling can be appended, because a growing vector may move its elements and leave the pointer
// dangling.
class ModelHandler : public PartHandler {
public:
    ModelHandler(const std::string& modelPartName, ModelContents& contents, std::uint64_t maxGeometryBytes)
        : m_modelPartName(modelPartName), m_contents(contents), m_geometry(contents, maxGeometryBytes)
    {
    }

    void DeclareNamespace(const char* prefix, const char* uri) override
    {
        // Only declarations that precede the root's start event are kept, as they are the root's
        // own; the check of the required extensions runs in that event and needs them complete.
        if (!m_bRootSeen) m_required.Declare(prefix, uri);
    }

    void StartElement(int depth, const QualifiedName& name, const char** attributes) override
    {
        if (depth == 1) return StartModel(name, attributes);
        if (depth == 2) {
            m_bInResources = name.space == kCoreNamespace && name.local == "resources";
            m_bInBuild = name.space == kCoreNamespace && name.local == "build";
            if (m_bInBuild) StartBuild(attributes);
            return;
        }
        // Tested before the namespaces: toolpath data may hold elements of any namespace, and one
        // from the core namespace, such as a vertex at depth 6, could otherwise reach the geometry
        // recorder and be added to the last object read.
        if (m_pResource && m_bInData && depth >= 5) return AddData(depth, name, attributes);
        if (name.space == kCoreNamespace) return m_geometry.Start(depth, name.local, attributes, m_bInResources, m_bInBuild);
        if (!IsToolpathNamespace(name.space)) return;
        if (depth == 3 && name.local == "toolpathresource" && m_bInResources) return StartResource(attributes);
        if (!m_pResource) return;
        if (depth == 4 && name.local == "toolpathdata") StartData(attributes);
        if (depth == 4 && name.local == "lasersources") StartLaserSources(attributes);
        if (depth == 5 && m_bInLaserSources) AddLaserElement(name, attributes);
        if (depth == 4 && name.local == "toolpathprofiles") m_bInProfiles = true;
        if (depth == 4 && name.local == "toolpathlayers") StartLayers(attributes);
        if (depth == 5 && m_bInProfiles && name.local == "toolpathprofile") StartProfile(attributes);
        if (depth == 5 && m_bInLayers && name.local == "toolpathlayer") StartLayer(attributes);
        if (depth == 6 && m_pProfile && name.local == "modifier") StartModifier(attributes);
    }

    void EndElement(int depth, const QualifiedName&) override
    {
        if (depth == 2) m_bInResources = m_bInBuild = false;
        if (depth == 3 && m_pResource) EndResource();
        // The lasers are closed before the flag that marks them open is cleared, and while
        // m_pResource still points at their resource, which ends only at depth 3.
        if (depth == 4 && m_bInLaserSources) m_pResource->lasers.End();
        if (depth == 4) m_bInProfiles = m_bInLayers = m_bInLaserSources = m_bInData = false;
        if (depth == 5) {
            m_pProfile = nullptr;
            m_bInKinds = false;
        }
        if (depth == 6) m_pKind = nullptr;
    }

private:
    void StartModel(const QualifiedName& name, const char** attributes)
    {
        m_bRootSeen = true;
        if (name.space != kCoreNamespace || name.local != "model") throw Refusal("the part is not a 3MF model");
        m_required.Check(FindAttribute(attributes, "requiredextensions"));
        if (const char* unit = FindAttribute(attributes, "unit")) m_contents.unit = unit;
    }

    void StartBuild(const char** attributes)
    {
        // Attribute names in a namespace are looked up as the URI, a space and the local name.
        // Both toolpath namespaces are tried, and should both attributes be there, the deprecated
        // one, read last, stands. Without either, buildToolpathId stays unset and SelectToolpath
        // goes by the number of resources.
        for (const char* space : {kToolpathNamespace, kDeprecatedToolpathNamespace}) {
            const std::string name = std::string(space) + " toolpathid";
            if (FindAttribute(attributes, name.c_str())) {
                m_contents.buildToolpathId = RequireInteger(attributes, name.c_str(), "build", 1);
            }
        }
    }

    void StartResource(const char** attributes)
    {
        ResourceRecord resource;
        resource.id = RequireInteger(attributes, "id", "toolpath resource", 1);
        const char* factor = RequireAttribute(attributes, "unitfactor", "toolpath resource");
        if (!ParseNumber(factor, resource.unitFactor) || resource.unitFactor <= 0.0) {
            throw Refusal("the toolpath resource's unitfactor " + Quoted(factor) + " is not a positive number");
        }
        if (const char* type = FindAttribute(attributes, "toolpathtype")) resource.toolpathType = type;
        m_contents.resources.push_back(std::move(resource));
        m_pResource = &m_contents.resources.back();
    }

    void StartLaserSources(const char** attributes)
    {
        m_pResource->lasers.Begin(attributes);
        m_bInLaserSources = true;
    }

    void AddLaserElement(const QualifiedName& name, const char** attributes)
    {
        if (name.local == "lasersource") {
            m_pResource->lasers.AddSource(attributes);
            m_pResource->notCarried.Add(Loss::LaserSources);
        }
        if (name.local == "syncgroup") m_pResource->lasers.AddSyncGroup(attributes);
    }

    /// Every attribute of <toolpathdata> belongs to another namespace.
    void StartData(const char** attributes)
    {
        m_bInData = true;
        // The attribute array alternates names and values and ends with a null, hence the step of
        // 2: two attributes count as two losses.
        for (const char** pName = attributes; *pName; pName += 2) m_pResource->notCarried.Add(Loss::ToolpathData);
    }

    /// The kinds of the library's own namespace, <kinds> of <kind> of
    /// <type name>; any other content of the toolpath data is counted as not
    /// carried, once per element of it.
    void AddData(int depth, const QualifiedName& name, const char** attributes)
    {
        const bool bOwn = name.space == kKindsNamespace;
        if (depth == 5 && bOwn && name.local == "kinds") {
            // Set even when no kind follows, so an empty list of kinds can be told from none
            // declared.
            m_pResource->bKindsDeclared = true;
            m_bInKinds = true;
        } else if (depth == 6 && m_bInKinds && bOwn && name.local == "kind") {
            m_pResource->kinds.emplace_back();
            m_pKind = &m_pResource->kinds.back();
        } else if (depth == 7 && m_pKind && bOwn && name.local == "type") {
            m_pKind->push_back(RequireAttribute(attributes, "name", "kind's type"));
        } else if (depth == 5) {
            // Only the outermost foreign element is counted: one at depth 5 with ten children adds
            // 1, as its children match no branch here.
            m_pResource->notCarried.Add(Loss::ToolpathData);
        }
    }

    /// Lasers come first in a resource; a profile read before them has its
    /// laser checked here.
    void EndResource()
    {
        for (const auto& profile : m_pResource->profiles) CheckProfileLaser(profile);
        m_pResource = nullptr;
    }

    void CheckProfileLaser(const ProfileRecord& profile) const
    {
        if (!profile.laserIndex) return;
        m_pResource->lasers.CheckLaser(*profile.laserIndex, "the toolpath profile '" + profile.name + "'");
    }

    void StartLayers(const char** attributes)
    {
        m_bInLayers = true;
        if (FindAttribute(attributes, "zbottom")) {
            m_pResource->zBottom = RequireInteger(attributes, "zbottom", "toolpath layers", 0);
        }
    }

    void StartProfile(const char** attributes)
    {
        ProfileRecord profile;
        profile.uuid = RequireAttribute(attributes, "uuid", "toolpath profile");
        profile.name = RequireAttribute(attributes, "name", "toolpath profile");
        profile.laserPower = OptionalNumber(attributes, "laserpower", "toolpath profile");
        profile.laserSpeed = OptionalNumber(attributes, "laserspeed", "toolpath profile");
        profile.spotRadius = OptionalNumber(attributes, "spotradius", "toolpath profile");
        profile.laserIndex = ReadLaserIndex(attributes, "toolpath profile");
        CountProfileLosses(attributes, m_pResource->notCarried);
        // With the lasers already known, a wrong index is refused here, while the reader is still
        // at the profile; otherwise EndResource finds it.
        if (m_pResource->lasers.IsDeclared()) CheckProfileLaser(profile);
        m_pResource->profiles.push_back(std::move(profile));
        m_pProfile = &m_pResource->profiles.back();
    }

    void StartModifier(const char** attributes)
    {
        ModifierRecord modifier;
        modifier.attribute = RequireAttribute(attributes, "attribute", "modifier");
        if (modifier.attribute == "laserindex") {
            throw Refusal("the toolpath profile '" + m_pProfile->name + "' has a modifier of its laserindex, which selects a "
                          "laser and cannot be modulated");
        }
        if (const char* type = FindAttribute(attributes, "type")) modifier.type = type;
        if (const char* factor = FindAttribute(attributes, "factor")) modifier.factor = factor;
        m_pProfile->modifiers.push_back(std::move(modifier));
    }

    // In a planar toolpath heights may repeat but not fall, and the first layer is held against
    // zbottom. With a zbottom of 100 and ztops of 150, 150 and 140, the third layer is refused as
    // lying below 150. CheckHeights relies on this order when it looks at the last layer only. For
    // any other type ztop is not read, and zTop keeps its initial value.
    void StartLayer(const char** attributes)
    {
        const bool bPlanar = m_pResource->toolpathType == "planar";
        LayerRecord layer;
        layer.partName = ResolvePartName(m_modelPartName, RequireAttribute(attributes, "path", "toolpath layer"));
        if (bPlanar) {
            layer.zTop = RequireInteger(attributes, "ztop", "toolpath layer", 0);
            const std::int64_t below =
                m_pResource->layers.empty() ? m_pResource->zBottom : m_pResource->layers.back().zTop;
            if (layer.zTop < below) {
                throw Refusal("the ztop " + std::to_string(layer.zTop) + " of toolpath layer " +
                              std::to_string(m_pResource->layers.size() + 1) + " lies below " + std::to_string(below));
            }
        }
        m_pResource->layers.push_back(std::move(layer));
    }

    const std::string& m_modelPartName;
    ModelContents& m_contents;
    RequiredExtensions m_required;
    bool m_bRootSeen = false;
    bool m_bInResources = false;
    bool m_bInBuild = false;
    GeometryRecorder m_geometry;
    bool m_bInProfiles = false;
    bool m_bInLayers = false;
    bool m_bInLaserSources = false;
    bool m_bInData = false;
    bool m_bInKinds = false;
    ResourceRecord* m_pResource = nullptr;
    ProfileRecord* m_pProfile = nullptr;
    std::vector<std::string>* m_pKind = nullptr;
};

} // namespace

ModelContents ReadModelPart(const ZipFile& package, const PackageIndex& index, const std::string& modelPartName)
{
    const ZipFile::Entry* pEntry = index.Find(modelPartName);
    if (!pEntry) MFG_RAISE(ErrorCode::Failed, "Cannot read the package: it holds no model part %s", modelPartName.c_str());
    ModelContents contents;
    // The objects kept are bounded by what the part occupies: meshes
    // deflate to a fifth or so, never to a sixty-fourth.
    const std::uint64_t maxGeometryBytes = std::max<std::uint64_t>(kLeastGeometryBytes, kGeometryBytesPerByte * pEntry->compressedSize);
    ModelHandler handler(modelPartName, contents, maxGeometryBytes);
    ReadPart(package, *pEntry, modelPartName, handler, PackageIndex::ReadLimit(*pEntry));
    return contents;
}

// Returns a reference into contents, which must therefore outlive its use. An id named by the
// build is decisive even when there is only one resource, and of two resources with the same id
// the first is taken. Without a named id there must be exactly one resource: none is refused just
// like two or more.
const ResourceRecord& SelectToolpath(const ModelContents& contents, const std::string& modelPartName)
{
    if (contents.buildToolpathId) {
        for (const auto& resource : contents.resources) {
            if (resource.id == *contents.buildToolpathId) return resource;
        }
        MFG_RAISE(ErrorCode::Failed, "Cannot read %s: its build names the toolpath resource %lld, which the model does not hold",
                  modelPartName.c_str(), static_cast<long long>(*contents.buildToolpathId));
    }
    if (contents.resources.size() != 1) {
        MFG_RAISE(ErrorCode::Failed, "Cannot read %s: it holds %zu toolpath resources and its build names none",
                  modelPartName.c_str(), contents.resources.size());
    }
    return contents.resources.front();
}

// Heights are read as at least 0, so only the upper end needs a test, and the limit is that of a
// float, about 3.4e38. A highest ztop of 4000 at a scale of 0.001 comes to 4 and passes; 1e18 at a
// scale of 1e21 comes to 1e39, finite as a double, and is refused. A z that is infinite or not a
// number is refused too.
void CheckHeights(const ResourceRecord& resource, double scale, const std::string& modelPartName)
{
    // Heights never fall, so the last is the highest.
    const bool bLayers = !resource.layers.empty();
    const std::int64_t highest = bLayers ? resource.layers.back().zTop : resource.zBottom;
    const double z = static_cast<double>(highest) * scale;
    if (std::isfinite(z) && z <= FLT_MAX) return;
    const std::string what =
        bLayers ? "the ztop " + std::to_string(highest) + " of toolpath layer " + std::to_string(resource.layers.size())
                : "the zbottom " + std::to_string(highest);
    MFG_RAISE(ErrorCode::Failed, "Cannot read %s: %s comes to %g at the unitfactor %g, beyond the finite heights a toolpath holds",
              modelPartName.c_str(), what.c_str(), z, resource.unitFactor);
}

// The names are matched exactly and in lower case, so "Inch" is refused. The result multiplies a
// length: 2 units of "inch" are 50.8 mm.
double MillimetresPerUnit(const std::string& unit)
{
    static const std::map<std::string, double> kUnits = {{"micron", 0.001}, {"millimeter", 1.0}, {"centimeter", 10.0},
                                                        {"inch", 25.4},     {"foot", 304.8},     {"meter", 1000.0}};
    const auto found = kUnits.find(unit);
    if (found == kUnits.end()) MFG_RAISE(ErrorCode::Failed, "Cannot read the model: its unit '%s' is not a 3MF unit", unit.c_str());
    return found->second;
}

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
