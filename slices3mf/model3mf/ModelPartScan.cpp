/*
 * Collects the object count, UUIDs and slice-file references of one model part while its XML
 * streams past. ReadModelPart ties the run together: it announces the part to the guard, lets
 * ReadXmlEntry drive the handler and then checks that the required elements were seen. Depth, with
 * the root at 1, and the current section decide what a start tag means. An object's attributes are
 * gathered in m_object and judged only at its end tag, when it is known whether it had a
 * slice-file child.
 */
#include "slices3mf/model3mf/ModelPartScan.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "slices3mf/model3mf/ComponentPathGuard.h"
#include "slices3mf/model3mf/XmlEntryReader.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Model3MFData"

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

/// The model part is streamed whatever its size.
constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

/// The slice-file reference and the UUID are matched as written, prefix
/// included: the host's extension has no published namespace.
const char* const kCliElement = "kqam:cli";
const char* const kUuidAttribute = "p:UUID";

[[noreturn]] void RaiseMissingAttribute(const char* attribute, const char* element, const TVX::UString& part)
{
    MFG_RAISE(ErrorCode::Structure3MF, "Missing attribute %s of element %s in %s", attribute, element, part.utf8_str());
}

[[noreturn]] void RaiseMissingElement(const char* element, const TVX::UString& part)
{
    MFG_RAISE(ErrorCode::Structure3MF, "Missing element %s in %s", element, part.utf8_str());
}

/// An object of the model part while it is open.
struct OpenObject {
    int depth = 0;
    std::size_t index = 0;
    // Here, as for name and cliPath, an absent attribute stays apart from an empty one: EndObject
    // raises the first as missing and leaves the second to an assertion.
    std::optional<std::string> uuid;
    std::optional<std::string> id;
    std::optional<std::string> name;
    bool bHasCli = false;
    std::optional<std::string> cliPath;
};

/// The objects and items of the model part; mesh contents pass unseen.
class ModelPart : public XmlElementHandler {
public:
    ModelPart(ModelPartContents& contents, ComponentPathGuard& guard) : m_contents(contents), m_guard(guard) {}

    void StartElement(int depth, const XmlName& name, const char** attributes) override
    {
        // m_section is set further down, so the guard hears of the elements inside resources but
        // not of the resources start tag.
        if (m_section == Section::Resources) m_guard.StartElement(depth, name, attributes);
        if (depth == 1) {
            m_bRootIsModel = name.Is(kCoreNamespace, "model");
        } else if (depth == 2 && m_bRootIsModel) {
            // A section can open only at depth 2 and only under a model root. With another root
            // the rest of the part is ignored until CheckComplete raises.
            StartSection(name);
        } else if (m_section == Section::Resources && !m_object && name.Is(kCoreNamespace, "object")) {
            // lib3MF looks inside elements it does not know: so does the count.
            StartObject(depth, attributes);
        } else if (m_object && depth == m_object->depth + 1 && !m_object->bHasCli &&
                   std::strcmp(name.qualified, kCliElement) == 0) {
            // Only the first such direct child counts; a later one does not supply a path that the
            // first lacked.
            m_object->bHasCli = true;
            m_object->cliPath = Optional(FindAttribute(attributes, "path"));
        } else if (m_section == Section::Build && name.Is(kCoreNamespace, "item")) {
            const char* uuid = FindAttribute(attributes, kUuidAttribute);
            // An item without the attribute still takes a slot, so that positions in itemUuids
            // stay those of the items.
            m_contents.itemUuids.emplace_back(uuid != nullptr ? uuid : "");
        }
    }

    void EndElement(int depth, const XmlName&) override
    {
        if (m_section == Section::Resources) m_guard.EndElement(depth);
        // An object nested in this one is neither opened nor counted, so the first end tag at the
        // stored depth is this object's own.
        if (m_object && depth == m_object->depth) {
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
        // The root comes first: under a wrong one no section was opened, and the error would
        // otherwise name resources. The section flags are set at the end tags, not at the start.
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

    void StartSection(const XmlName& name)
    {
        // Only the first resources and the first build are read.
        if (name.Is(kCoreNamespace, "resources") && !m_bResourcesRead) m_section = Section::Resources;
        if (name.Is(kCoreNamespace, "build") && !m_bBuildRead) m_section = Section::Build;
    }

    void StartObject(int depth, const char** attributes)
    {
        m_object.emplace();
        m_object->depth = depth;
        // Every object opened takes a number, with or without a UUID or slice file: the first gets
        // 0, and objectCount ends as the total.
        m_object->index = m_contents.objectCount++;
        m_object->uuid = Optional(FindAttribute(attributes, kUuidAttribute));
        m_object->id = Optional(FindAttribute(attributes, "id"));
        m_object->name = Optional(FindAttribute(attributes, "name"));
    }

    void EndObject()
    {
        OpenObject object = std::move(*m_object);
        // Cleared before the checks, so m_object is empty whichever way this method ends.
        // StartElement opens the next object only then.
        m_object.reset();
        // This precedes the return below because UUIDs are also recorded for objects without a
        // slice file.
        if (object.uuid && !object.uuid->empty()) m_contents.objectUuids.push_back({object.index, *object.uuid});
        if (!object.bHasCli) return;
        const TVX::UString& part = m_contents.partName;
        if (!object.uuid) RaiseMissingAttribute("p:UUID", "object", part);
        if (!object.id) RaiseMissingAttribute("id", "object", part);
        if (!object.name) RaiseMissingAttribute("name", "object", part);
        if (!object.cliPath) RaiseMissingAttribute("path", "kqam:cli", part);
        DBC_ASSERT_AS(!object.uuid->empty(), "!uuId.empty()", "");
        // The number is checked but not stored: "12" meets the condition below, "0" and "-3" do
        // not.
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
            // stoi throws invalid_argument for "abc" and out_of_range for "99999999999". Both
            // derive from logic_error and so give the same error, while "7b" yields 7.
            return std::stoi(text);
        } catch (const std::logic_error&) {
            MFG_RAISE(ErrorCode::Structure3MF, "Attribute id of element object in %s is not a number: %s",
                      m_contents.partName.utf8_str(), text.c_str());
        }
    }

    ModelPartContents& m_contents;
    ComponentPathGuard& m_guard;
    bool m_bRootIsModel = false;
    Section m_section = Section::None;
    bool m_bResourcesRead = false;
    bool m_bBuildRead = false;
    // Engaged exactly from an object's start tag to its end tag.
    std::optional<OpenObject> m_object;
};

} // namespace

ModelPartContents ReadModelPart(const TVX::System::CFI::ZipFile& package, const TVX::UString& partName,
                                ComponentPathGuard& guard)
{
    ModelPartContents contents;
    // Set before the pass, since the handler's error messages quote it.
    contents.partName = partName;
    guard.StartPart(partName.str());
    // The handler keeps references to contents and guard and fills contents in place, so both must
    // outlive it.
    ModelPart handler(contents, guard);
    ReadXmlEntry(package, partName, handler, kUnbounded, true);
    handler.CheckComplete();
    return contents;
}

TVX::UString LeafName(const TVX::UString& path)
{
    const std::string& text = path.str();
    // The last delimiter of either kind counts: "jobs\part/a.cli" gives "a.cli". A path that ends
    // in a delimiter gives an empty name.
    const auto at = text.find_last_of("/\\");
    return at == std::string::npos ? path : TVX::UString(text.substr(at + 1));
}

} // namespace TVX::Mfg::AM::Shared::_3MF
