#pragma once
// One XML part of a toolpath package, streamed from its zip entry through
// the package layer's reader (package/XmlReader.h, whose policy against
// hostile input applies) with namespaces resolved. Content of
// <tp:toolpathdata> and of a layer's <data> may hold no CDATA section and no
// XInclude element.
#include <cstdint>
#include <string>
#include <string_view>

#include "package/XmlReader.h"
#include "quorv/UString.h"
#include "quorv/ZipFile.h"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

/// What a handler throws to refuse the part; the reading raises it as the
/// platform error 4300113 with the part's name and the line added.
using Package::Refusal;

/// An element name: the namespace (empty for none) and the local name.
struct QualifiedName {
    std::string_view space;
    std::string_view local;
};

/// The value of the attribute of that resolved name ("local" for one
/// without namespace, "namespace local" otherwise); null when absent.
using Package::FindAttribute;

/// Receives the elements of a part in document order.
class PartHandler {
public:
    virtual ~PartHandler() = default;
    /// depth is 1 for the root; attributes are name, value pairs ending in
    /// null, names resolved as for FindAttribute.
    virtual void StartElement(int depth, const QualifiedName& name, const char** attributes) = 0;
    virtual void EndElement(int depth, const QualifiedName& name) = 0;
    /// A namespace declared for the element that starts next; prefix is
    /// null for the default namespace.
    virtual void DeclareNamespace(const char* /*prefix*/, const char* /*uri*/) {}
};

/// Reads the entry through handler. Raises 4300113 "Cannot read <part>:
/// <cause>" when the entry cannot be read, is not well-formed, yields more
/// than its declared size or more than maxBytes, and "Cannot read <part>,
/// line N: <refusal>" for a handler's Refusal and for what the reader's
/// policy refuses (a document type or entity declaration, bounds exceeded,
/// CDATA or XInclude in toolpath metadata).
void ReadPart(const TVX::System::CFI::ZipFile& package, const TVX::System::CFI::ZipFile::Entry& entry,
              const std::string& partName, PartHandler& handler, std::uint64_t maxBytes);

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
