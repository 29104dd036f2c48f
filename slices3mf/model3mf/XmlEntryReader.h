#pragma once
// One XML part of a package, read as a stream of elements straight from its
// zip entry through the package layer's reader (package/XmlReader.h, whose
// policy against hostile input applies), failing as the build model does.
#include <cstdint>
#include <exception>

#include "package/XmlReader.h"
#include "quorv/UString.h"
#include "quorv/ZipFile.h"

namespace TVX::Mfg::AM::Shared::_3MF {

/// The name of an element: qualified as written ("c:object"), and its
/// namespace and local name when namespaces are resolved.
using Package::XmlName;

/// Receives the elements of a part in document order. Attribute names are
/// the qualified names as written ("p:UUID") in either mode. An exception a
/// handler raises ends the reading and passes on.
using XmlElementHandler = Package::XmlHandler;

/// The value of attribute name, or null when the element has none.
using Package::FindAttribute;

/// Whether failure is the refusal of a hostile part (raised by
/// ReadXmlEntry: a document type declaration, which the packaging
/// conventions forbid and through whose entities a few bytes could expand
/// without bound, or a bound of the reader's policy exceeded), which no
/// other reader may see.
using Package::IsHostileRefusal;

/// Reads the entry through handler, with its text. A model part
/// (bModelPart) is read with its namespaces resolved, and the handler sees
/// every bulk element empty (ModelPartFilter); otherwise uri is empty and
/// local the name as written. Raises 4300221 "Cannot read %s: ..." when the
/// entry cannot be read, is not well-formed XML, is refused by the reader's
/// policy or holds more than maxBytes bytes.
void ReadXmlEntry(const TVX::System::CFI::ZipFile& package, const TVX::UString& entryName, XmlElementHandler& handler,
                  std::uint64_t maxBytes, bool bModelPart = false);

} // namespace TVX::Mfg::AM::Shared::_3MF
