// The package's root relationships, its root model part and its build
// ticket, each read in one streaming pass.
#include "slices3mf/model3mf/ModelPartScan.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "slices3mf/model3mf/XmlEntryReader.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Model3MFData"

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

const char* const kRootRelationships = "_rels/.rels";
const char* const kModelRelationshipType = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel";
const char* const kBuildTicketSuffix = "BuildTicket.mbt";
/// The model part is streamed whatever its size; the small parts are bounded.
constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMaxRelationshipsBytes = 1u << 20;
constexpr std::uint64_t kMaxBuildTicketBytes = 64u << 20;

[[noreturn]] void RaiseMissingAttribute(const char* attribute, const char* element, const TVX::UString& part)
{
    MFG_RAISE(ErrorCode::Structure3MF, "Missing attribute %s of element %s in %s", attribute, element, part.utf8_str());
}

[[noreturn]] void RaiseMissingElement(const char* element, const TVX::UString& part)
{
    MFG_RAISE(ErrorCode::Structure3MF, "Missing element %s in %s", element, part.utf8_str());
}

/// The target of the first model relationship, as a zip entry name.
class RootRelationships : public XmlElementHandler {
public:
    void StartElement(int depth, const char* name, const char** attributes) override
    {
        if (depth != 2 || !m_target.empty() || std::strcmp(name, "Relationship") != 0) return;
        const char* type = FindAttribute(attributes, "Type");
        const char* target = FindAttribute(attributes, "Target");
        if (type == nullptr || target == nullptr || std::strcmp(type, kModelRelationshipType) != 0) return;
        // Targets name parts from the package root.
        while (*target == '/') ++target;
        m_target = target;
    }
    void EndElement(int, const char*) override {}
    void Text(int, const char*, int) override {}
    const TVX::UString& Target() const { return m_target; }

private:
    TVX::UString m_target;
};

TVX::UString RootModelPartName(const TVX::System::CFI::ZipFile& package)
{
    const TVX::UString relationships = FindEntry(package, kRootRelationships);
    if (relationships.empty()) RaiseMissingElement("Relationships", kRootRelationships);
    RootRelationships handler;
    ReadXmlEntry(package, relationships, handler, kMaxRelationshipsBytes);
    if (handler.Target().empty()) RaiseMissingElement("model Relationship", kRootRelationships);
    const TVX::UString partName = FindEntry(package, handler.Target());
    if (partName.empty()) {
        MFG_RAISE(ErrorCode::Structure3MF, "Model part %s named by %s is not in the package",
                  handler.Target().utf8_str(), kRootRelationships);
    }
    return partName;
}

/// The components of the package's model parts: for each components
/// object the objects it refers to, in whichever part they are.
class ComponentGraph {
public:
    void StartPart(const std::string& partName) { m_part = PartIndex(partName); }
    void StartObject(const char* idText) { m_object = KeyOf(m_part, idText); }
    void EndObject() { m_object.reset(); }
    /// A component of the open object; path names another part.
    void AddComponent(const char* path, const char* objectIdText)
    {
        if (!m_object) return;
        std::size_t part = m_part;
        if (path != nullptr) {
            while (*path == '/') ++path;
            part = PartIndex(path);
        }
        if (const auto child = KeyOf(part, objectIdText)) m_children[*m_object].push_back(*child);
    }
    /// Raises 4300221 when the paths of all components objects together
    /// exceed kMaxComponentPaths.
    void Check() const
    {
        std::unordered_map<Key, std::uint64_t> paths;
        std::uint64_t total = 0;
        for (const auto& node : m_children) {
            total = Add(total, PathsOf(node.first, paths));
            if (total > kMaxComponentPaths) {
                MFG_RAISE(ErrorCode::Structure3MF, "Components place meshes more than %llu times over",
                          static_cast<unsigned long long>(kMaxComponentPaths));
            }
        }
    }

private:
    using Key = std::uint64_t;

    static std::uint64_t Add(std::uint64_t a, std::uint64_t b)
    {
        // Saturates just above the limit: the count only has to pass it.
        return a + b > kMaxComponentPaths ? kMaxComponentPaths + 1 : a + b;
    }

    std::size_t PartIndex(const std::string& name)
    {
        return m_parts.emplace(name, m_parts.size()).first->second;
    }

    static std::optional<Key> KeyOf(std::size_t part, const char* idText)
    {
        if (idText == nullptr) return std::nullopt;
        char* end = nullptr;
        const unsigned long long id = std::strtoull(idText, &end, 10);
        if (end == idText || id > 0xFFFFFFFFull) return std::nullopt;
        return (static_cast<Key>(part) << 32) | id;
    }

    /// Paths from key down to objects without components, counted without
    /// recursion; a cycle (which lib3MF refuses) counts as one path.
    std::uint64_t PathsOf(Key root, std::unordered_map<Key, std::uint64_t>& paths) const
    {
        struct Frame {
            Key key;
            std::size_t next;
            std::uint64_t sum;
        };
        std::vector<Frame> stack{{root, 0, 0}};
        std::unordered_set<Key> open{root};
        std::uint64_t value = 0;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const auto children = m_children.find(frame.key);
            if (children == m_children.end() || frame.next == children->second.size()) {
                value = children == m_children.end() ? 1 : frame.sum;
                paths[frame.key] = value;
                open.erase(frame.key);
                stack.pop_back();
                if (!stack.empty()) stack.back().sum = Add(stack.back().sum, value);
                continue;
            }
            const Key child = children->second[frame.next++];
            const auto known = paths.find(child);
            if (known != paths.end() || open.count(child) != 0) {
                frame.sum = Add(frame.sum, known != paths.end() ? known->second : 1);
                continue;
            }
            open.insert(child);
            stack.push_back({child, 0, 0});
        }
        return value;
    }

    std::unordered_map<std::string, std::size_t> m_parts;
    std::size_t m_part = 0;
    std::optional<Key> m_object;
    std::unordered_map<Key, std::vector<Key>> m_children;
};

/// Feeds the objects and components of a model part to the graph.
void FeedComponents(ComponentGraph& graph, int depth, const char* name, const char** attributes)
{
    if (depth == 3 && std::strcmp(name, "object") == 0) graph.StartObject(FindAttribute(attributes, "id"));
    if (depth == 5 && std::strcmp(name, "component") == 0) {
        graph.AddComponent(FindAttribute(attributes, "p:path"), FindAttribute(attributes, "objectid"));
    }
}

/// The components of a model part other than the root part.
class PartComponents : public XmlElementHandler {
public:
    explicit PartComponents(ComponentGraph& graph) : m_graph(graph) {}
    void StartElement(int depth, const char* name, const char** attributes) override
    {
        FeedComponents(m_graph, depth, name, attributes);
    }
    void EndElement(int depth, const char*) override
    {
        if (depth == 3) m_graph.EndObject();
    }
    void Text(int, const char*, int) override {}

private:
    ComponentGraph& m_graph;
};

/// An object of the model part while it is open.
struct OpenObject {
    std::size_t index = 0;
    std::optional<std::string> uuid;
    std::optional<std::string> id;
    std::optional<std::string> name;
    bool bHasCli = false;
    std::optional<std::string> cliPath;
};

/// The objects and items of the model part; mesh contents pass unseen.
class ModelPart : public XmlElementHandler {
public:
    ModelPart(ModelPartContents& contents, ComponentGraph& graph) : m_contents(contents), m_graph(graph) {}

    void StartElement(int depth, const char* name, const char** attributes) override
    {
        if (m_section == Section::Resources) FeedComponents(m_graph, depth, name, attributes);
        if (depth == 1) {
            m_bRootIsModel = std::strcmp(name, "model") == 0;
        } else if (depth == 2 && m_bRootIsModel) {
            StartSection(name);
        } else if (depth == 3 && m_section == Section::Resources && std::strcmp(name, "object") == 0) {
            StartObject(attributes);
        } else if (depth == 4 && m_object && !m_object->bHasCli && std::strcmp(name, "kqam:cli") == 0) {
            m_object->bHasCli = true;
            m_object->cliPath = Optional(FindAttribute(attributes, "path"));
        } else if (depth == 3 && m_section == Section::Build && std::strcmp(name, "item") == 0) {
            const char* uuid = FindAttribute(attributes, "p:UUID");
            m_contents.itemUuids.emplace_back(uuid != nullptr ? uuid : "");
        }
    }

    void EndElement(int depth, const char*) override
    {
        if (depth == 3 && m_object) {
            m_graph.EndObject();
            EndObject();
        } else if (depth == 2 && m_section != Section::None) {
            (m_section == Section::Resources ? m_bResourcesRead : m_bBuildRead) = true;
            m_section = Section::None;
        }
    }

    void Text(int, const char*, int) override {}

    /// The elements the part must have, once it is read.
    void CheckComplete() const
    {
        if (!m_bRootIsModel) RaiseMissingElement("model", m_contents.partName);
        if (!m_bResourcesRead) RaiseMissingElement("resources", m_contents.partName);
        if (!m_bBuildRead) RaiseMissingElement("build", m_contents.partName);
    }

private:
    enum class Section { None, Resources, Build };

    static std::optional<std::string> Optional(const char* value)
    {
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }

    void StartSection(const char* name)
    {
        // Only the first resources and the first build are read.
        if (std::strcmp(name, "resources") == 0 && !m_bResourcesRead) m_section = Section::Resources;
        if (std::strcmp(name, "build") == 0 && !m_bBuildRead) m_section = Section::Build;
    }

    void StartObject(const char** attributes)
    {
        m_object.emplace();
        m_object->index = m_contents.objectCount++;
        m_object->uuid = Optional(FindAttribute(attributes, "p:UUID"));
        m_object->id = Optional(FindAttribute(attributes, "id"));
        m_object->name = Optional(FindAttribute(attributes, "name"));
    }

    void EndObject()
    {
        OpenObject object = std::move(*m_object);
        m_object.reset();
        if (!object.bHasCli) return;
        const TVX::UString& part = m_contents.partName;
        if (!object.uuid) RaiseMissingAttribute("p:UUID", "object", part);
        if (!object.id) RaiseMissingAttribute("id", "object", part);
        if (!object.name) RaiseMissingAttribute("name", "object", part);
        if (!object.cliPath) RaiseMissingAttribute("path", "kqam:cli", part);
        DBC_ASSERT_AS(!object.uuid->empty(), "!uuId.empty()", "");
        const int objectId = ParseObjectId(*object.id);
        DBC_ASSERT(objectId > 0);
        DBC_ASSERT_AS(!object.name->empty(), "!modelName.empty()", "");
        DBC_ASSERT_AS(!object.cliPath->empty(), "!cliFilePath.empty()", "");
        m_contents.cliReferences.push_back({object.index, *object.uuid, *object.name, *object.cliPath});
    }

    /// A decimal integer leads the text; what follows it is ignored.
    int ParseObjectId(const std::string& text) const
    {
        try {
            return std::stoi(text);
        } catch (const std::logic_error&) {
            MFG_RAISE(ErrorCode::Structure3MF, "Attribute id of element object in %s is not a number: %s",
                      m_contents.partName.utf8_str(), text.c_str());
        }
    }

    ModelPartContents& m_contents;
    ComponentGraph& m_graph;
    bool m_bRootIsModel = false;
    Section m_section = Section::None;
    bool m_bResourcesRead = false;
    bool m_bBuildRead = false;
    std::optional<OpenObject> m_object;
};

/// Text as the build ticket's values take it: trimmed, and each run of
/// whitespace inside one blank.
TVX::UString NormalisedText(const std::string& text)
{
    std::string out;
    bool bPendingBlank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            bPendingBlank = !out.empty();
            continue;
        }
        if (bPendingBlank) out.push_back(' ');
        bPendingBlank = false;
        out.push_back(c);
    }
    return TVX::UString(std::move(out));
}

/// The Defaults and PartOverrides of a build ticket.
class BuildTicket : public XmlElementHandler {
public:
    explicit BuildTicket(std::vector<BuildTicketStep>& steps) : m_steps(steps) {}

    void StartElement(int depth, const char* name, const char** attributes) override
    {
        if (depth == 1) {
            if (std::strcmp(name, "MtlsBuildTicket") != 0) RaiseMissingElement("MtlsBuildTicket", kBuildTicketSuffix);
            m_bRootRead = true;
        } else if (depth == 2) {
            m_bInOverrides = std::strcmp(name, "PartOverrides") == 0;
            if (std::strcmp(name, "Defaults") == 0) OpenStep(depth, attributes, true);
        } else if (depth == 3 && m_bInOverrides) {
            const char* uuid = FindAttribute(attributes, "uuid");
            OpenStep(depth, attributes, false);
            m_step->uuid = uuid != nullptr ? uuid : "";
        } else if (m_step && depth == m_stepDepth + 1) {
            m_bStepHasChildren = true;
            if (std::strcmp(name, "Property") == 0) {
                const char* propertyName = FindAttribute(attributes, "Name");
                m_propertyName = propertyName != nullptr ? propertyName : "";
                m_propertyText.clear();
                m_bInProperty = true;
            }
        }
    }

    void EndElement(int depth, const char*) override
    {
        if (m_bInProperty && m_step && depth == m_stepDepth + 1) {
            // A later Property of the same name replaces an earlier one.
            m_step->options[TVX::UString(m_propertyName)] = NormalisedText(m_propertyText);
            m_bInProperty = false;
        } else if (m_step && depth == m_stepDepth) {
            DBC_PRECONDITION_AS(m_bStepHasChildren, "!subTree.empty()", "");
            m_steps.push_back(std::move(*m_step));
            m_step.reset();
        } else if (depth == 2) {
            m_bInOverrides = false;
        }
    }

    void Text(int depth, const char* text, int length) override
    {
        if (m_bInProperty && m_step && depth == m_stepDepth + 1) m_propertyText.append(text, static_cast<std::size_t>(length));
    }

    bool RootRead() const { return m_bRootRead; }

private:
    void OpenStep(int depth, const char** attributes, bool bDefaults)
    {
        m_step.emplace();
        m_step->bDefaults = bDefaults;
        m_stepDepth = depth;
        // Attributes count as children of the node.
        m_bStepHasChildren = attributes != nullptr && attributes[0] != nullptr;
    }

    std::vector<BuildTicketStep>& m_steps;
    bool m_bRootRead = false;
    bool m_bInOverrides = false;
    std::optional<BuildTicketStep> m_step;
    int m_stepDepth = 0;
    bool m_bStepHasChildren = false;
    bool m_bInProperty = false;
    std::string m_propertyName;
    std::string m_propertyText;
};

} // namespace

TVX::UString LeafName(const TVX::UString& path)
{
    const std::string& text = path.str();
    const auto at = text.find_last_of("/\\");
    return at == std::string::npos ? path : TVX::UString(text.substr(at + 1));
}

namespace {

/// The model part that the package's root relationship names, in one
/// streaming pass that skips the mesh contents.
ModelPartContents ReadRootModelPart(const TVX::System::CFI::ZipFile& package, ComponentGraph& graph)
{
    ModelPartContents contents;
    contents.partName = RootModelPartName(package);
    graph.StartPart(contents.partName.str());
    ModelPart handler(contents, graph);
    ReadXmlEntry(package, contents.partName, handler, kUnbounded, true);
    handler.CheckComplete();
    return contents;
}

bool IsModelPart(const TVX::UString& entryName)
{
    const std::string& name = entryName.str();
    return name.size() >= 6 && TVX::UString(name.substr(name.size() - 6)).equal_i(".model");
}

} // namespace

PackageScan ScanPackage(const TVX::UString& file3mf)
{
    PackageScan scan;
    std::unique_ptr<TVX::System::CFI::ZipFile> package;
    try {
        package.reset(new TVX::System::CFI::ZipFile(file3mf));
    } catch (const std::exception&) {
        scan.failure = std::current_exception();
        return scan;
    }
    ComponentGraph graph;
    try {
        scan.contents = ReadRootModelPart(*package, graph);
    } catch (const std::exception&) {
        scan.failure = std::current_exception();
    }
    for (const auto& entry : package->GetEntries()) {
        if (entry.name == scan.contents.partName || !IsModelPart(entry.name)) continue;
        graph.StartPart(entry.name.str());
        PartComponents handler(graph);
        try {
            ReadXmlEntry(*package, entry.name, handler, kUnbounded, true);
        } catch (const std::exception&) {
            // lib3MF judges a part that cannot be read; what was seen counts.
        }
    }
    graph.Check();
    return scan;
}

std::optional<std::vector<BuildTicketStep>> ReadBuildTicketSteps(const TVX::System::CFI::ZipFile& package)
{
    TVX::UString ticketName;
    for (const auto& entry : package.GetEntries()) {
        if (entry.name.ends_with(kBuildTicketSuffix)) {
            ticketName = entry.name;
            break;
        }
    }
    if (ticketName.empty()) return std::nullopt;
    std::vector<BuildTicketStep> steps;
    BuildTicket handler(steps);
    ReadXmlEntry(package, ticketName, handler, kMaxBuildTicketBytes);
    if (!handler.RootRead()) RaiseMissingElement("MtlsBuildTicket", kBuildTicketSuffix);
    return steps;
}

} // namespace TVX::Mfg::AM::Shared::_3MF
