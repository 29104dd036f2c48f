/*
 * Streams one zip entry through the package layer's XML reader and passes its events to a
 * PartHandler. ReadPart builds an adapter around the handler, then a reader with the part's
 * options and error settings, and starts the read. Exceptions from the reader or the handler are
 * not caught here, and nothing is kept after the call.
 */
#include "toolpath/tp3mfx/XmlPart.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/Errors.h"
#include "toolpath/tp3mfx/PackageNames.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath3MFX"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

namespace {

const Package::PartErrors kPartErrors{ErrorCode::Failed, TESSSHARED_COMPONENT, true};

/// The toolpath metadata elements, of either namespace, whose content may
/// not hold CDATA or XInclude.
Package::XmlOptions PartOptions()
{
    Package::XmlOptions options;
    options.names = Package::XmlNames::Expanded;
    // Both element names are sealed in both namespaces, four entries in all, so a part written
    // with the deprecated namespace meets the same restrictions.
    for (const char* space : {kToolpathNamespace, kDeprecatedToolpathNamespace}) {
        options.sealedElements.emplace_back(space, "toolpathdata");
        options.sealedElements.emplace_back(space, "data");
    }
    return options;
}

/// Hands the reader's elements on as the extension's handlers take them.
class PartAdapter : public Package::XmlHandler {
public:
    explicit PartAdapter(PartHandler& handler) : m_handler(handler) {}
    void StartElement(int depth, const Package::XmlName& name, const char** attributes) override
    {
        m_handler.StartElement(depth, {name.uri, name.local}, attributes);
    }
    void EndElement(int depth, const Package::XmlName& name) override { m_handler.EndElement(depth, {name.uri, name.local}); }
    void DeclareNamespace(const char* prefix, const char* uri) override { m_handler.DeclareNamespace(prefix, uri); }

private:
    PartHandler& m_handler;
};

} // namespace

void ReadPart(const TVX::System::CFI::ZipFile& package, const TVX::System::CFI::ZipFile::Entry& entry,
              const std::string& partName, PartHandler& handler, std::uint64_t maxBytes)
{
    // The reader is handed the adapter, so the adapter is built first and destroyed last.
    PartAdapter adapter(handler);
    Package::XmlReader reader(partName, adapter, PartOptions(), kPartErrors);
    reader.Read(package, entry.name, {maxBytes, entry.size});
}

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
