#include "slices3mf/model3mf/PackageRelationships.h"
#include "foundation/Errors.h"
#include "slices3mf/model3mf/PackageEntries.h"
#include "slices3mf/model3mf/XmlEntryReader.h"

#include <cstdint>
#include <cstring>

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Model3MFData"

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

const char* const kRootRelationships = "_rels/.rels";
const char* const kModelRelationshipType = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel";
constexpr std::uint64_t kMaxRelationshipsBytes = 1u << 20;

[[noreturn]] void RaiseMissing(const char* element)
{
    MFG_RAISE(ErrorCode::Structure3MF, "Missing element %s in %s", element, kRootRelationships);
}

/// The target of the first model relationship, as a zip entry name.
class RootRelationships : public XmlElementHandler {
public:
    void StartElement(int depth, const XmlName& name, const char** attributes) override
    {
        if (depth != 2 || !m_target.empty() || std::strcmp(name.qualified, "Relationship") != 0) return;
        const char* type = FindAttribute(attributes, "Type");
        const char* target = FindAttribute(attributes, "Target");
        if (type == nullptr || target == nullptr || std::strcmp(type, kModelRelationshipType) != 0) return;
        // Targets name parts from the package root.
        while (*target == '/') ++target;
        m_target = target;
    }
    void EndElement(int, const XmlName&) override {}
    void Text(int, const char*, int) override {}
    const TVX::UString& Target() const { return m_target; }

private:
    TVX::UString m_target;
};

} // namespace

TVX::UString RootModelPartName(const TVX::System::CFI::ZipFile& package)
{
    const TVX::UString relationships = FindEntry(package, kRootRelationships);
    if (relationships.empty()) RaiseMissing("Relationships");
    RootRelationships handler;
    ReadXmlEntry(package, relationships, handler, kMaxRelationshipsBytes);
    if (handler.Target().empty()) RaiseMissing("model Relationship");
    const TVX::UString partName = FindEntry(package, handler.Target());
    if (partName.empty()) {
        MFG_RAISE(ErrorCode::Structure3MF, "Model part %s named by %s is not in the package",
                  handler.Target().utf8_str(), kRootRelationships);
    }
    return partName;
}

} // namespace TVX::Mfg::AM::Shared::_3MF
