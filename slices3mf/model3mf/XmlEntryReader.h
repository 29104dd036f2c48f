#pragma once
// One XML part of a package, read as a stream of elements straight from its
// zip entry: nothing of the part is held but what the handler keeps.
#include <cstdint>

#include "quorv/UString.h"
#include "quorv/ZipFile.h"

namespace TVX::Mfg::AM::Shared::_3MF {

/// Receives the elements of a part in document order. Names are the
/// qualified names as written ("p:UUID"): no namespace is resolved. An
/// exception a handler raises ends the reading and passes on.
class XmlElementHandler {
public:
    virtual ~XmlElementHandler() = default;
    /// depth is 1 for the root; attributes are name, value pairs ending in null.
    virtual void StartElement(int depth, const char* name, const char** attributes) = 0;
    virtual void EndElement(int depth, const char* name) = 0;
    /// Text directly inside the element at depth, in pieces.
    virtual void Text(int depth, const char* text, int length) = 0;
};

/// The value of attribute name, or null when the element has none.
const char* FindAttribute(const char** attributes, const char* name);

/// Reads the entry through handler; with bSkipMeshContent the handler sees
/// every mesh element empty (MeshContentFilter). Raises 4300221 "Cannot read
/// %s: ..." when the entry cannot be read, is not well-formed XML or holds
/// more than maxBytes bytes.
void ReadXmlEntry(const TVX::System::CFI::ZipFile& package, const TVX::UString& entryName, XmlElementHandler& handler,
                  std::uint64_t maxBytes, bool bSkipMeshContent = false);

} // namespace TVX::Mfg::AM::Shared::_3MF
