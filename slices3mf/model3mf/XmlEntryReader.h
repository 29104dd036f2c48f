#pragma once
// One XML part of a package, read as a stream of elements straight from its
// zip entry: nothing of the part is held but what the handler keeps.
#include <cstdint>
#include <cstring>
#include <exception>

#include "quorv/UString.h"
#include "quorv/ZipFile.h"

namespace TVX::Mfg::AM::Shared::_3MF {

/// The name of an element.
struct XmlName {
    const char* qualified = ""; ///< as written, prefix included ("c:object")
    const char* uri = "";       ///< its namespace; empty when it has none or namespaces are not resolved
    const char* local = "";     ///< without its prefix

    /// Whether the element is localName of the namespace namespaceUri.
    bool Is(const char* namespaceUri, const char* localName) const
    {
        return std::strcmp(local, localName) == 0 && std::strcmp(uri, namespaceUri) == 0;
    }
};

/// Receives the elements of a part in document order. Attribute names are
/// the qualified names as written ("p:UUID") in either mode. An exception a
/// handler raises ends the reading and passes on.
class XmlElementHandler {
public:
    virtual ~XmlElementHandler() = default;
    /// depth is 1 for the root; attributes are name, value pairs ending in null.
    virtual void StartElement(int depth, const XmlName& name, const char** attributes) = 0;
    virtual void EndElement(int depth, const XmlName& name) = 0;
    /// Text directly inside the element at depth, in pieces.
    virtual void Text(int depth, const char* text, int length) = 0;
};

/// Whether failure is the refusal of a part with a document type
/// declaration (raised by ReadXmlEntry), which no other reader may see.
bool RefusesDocumentType(const std::exception_ptr& failure);

/// The value of attribute name, or null when the element has none.
const char* FindAttribute(const char** attributes, const char* name);

/// Reads the entry through handler. A model part (bModelPart) is read with
/// its namespaces resolved, and the handler sees every bulk element empty
/// (ModelPartFilter); otherwise uri is empty and local the name as written. Raises 4300221 "Cannot read
/// %s: ..." when the entry cannot be read, is not well-formed XML, holds a
/// document type declaration (which the packaging conventions forbid, and
/// through whose entities a few bytes could expand without bound) or holds
/// more than maxBytes bytes.
void ReadXmlEntry(const TVX::System::CFI::ZipFile& package, const TVX::UString& entryName, XmlElementHandler& handler,
                  std::uint64_t maxBytes, bool bModelPart = false);

} // namespace TVX::Mfg::AM::Shared::_3MF
