#pragma once
// One XML part of a package, streamed from its zip entry through expat:
// nothing of the part is held but what the handler keeps and the one piece
// of markup being read.
//
// Every part is read under one policy against hostile input:
// - a document type declaration or an entity declaration is refused, so no
//   entity is ever expanded and nothing outside the part is fetched;
// - elements nest at most kMaxDepth deep, a name (element or attribute, as
//   written) and a namespace name have at most kMaxNameBytes bytes each, an
//   element at most kMaxAttributes attributes, and one piece of markup (a
//   tag with all its attributes and their values, a comment, a processing
//   instruction) at most kMaxMarkupBytes bytes;
// - a part yields at most the bytes its budget allows: what its package's
//   size justifies (PartIndex::ReadLimit) and never more than its entry
//   declares;
// - inside the elements a caller seals, CDATA sections and XInclude
//   elements are refused (the toolpath extension's open metadata).
// A refusal is raised as the caller's error (PartErrors), naming the part.
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorv/UString.h"
#include "quorv/ZipFile.h"

namespace TVX::Mfg::AM::Shared::Package {

/// What a handler throws to refuse the part; the reader raises it as the
/// caller's error with the part's name (and its line, when asked).
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The name of an element.
struct XmlName {
    std::string_view uri;   ///< its namespace; empty for none, or when namespaces are not resolved
    std::string_view local; ///< without its prefix; as written when namespaces are not resolved
    /// As written, prefix included; the local name where no prefix is kept
    /// (XmlNames::Expanded).
    const char* qualified = "";

    bool Is(std::string_view namespaceUri, std::string_view localName) const
    {
        return local == localName && uri == namespaceUri;
    }
};

/// Receives the elements of a part in document order. depth is 1 for the
/// root; attributes are name, value pairs ending in null, their names in
/// the reader's XmlNames form. An exception a handler raises ends the
/// reading and passes on, a Refusal as the caller's error.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void StartElement(int depth, const XmlName& name, const char** attributes) = 0;
    virtual void EndElement(int depth, const XmlName& name) = 0;
    /// Text directly inside the element at depth, in pieces (XmlOptions::bText).
    virtual void Text(int /*depth*/, const char* /*text*/, int /*length*/) {}
    /// A namespace declared for the element that starts next; prefix is
    /// null for the default namespace.
    virtual void DeclareNamespace(const char* /*prefix*/, const char* /*uri*/) {}
};

enum class XmlNames {
    /// No namespaces: names as written, xmlns attributes among the others.
    AsWritten,
    /// Namespaces resolved; attributes named "namespace local", or "local"
    /// for one without namespace.
    Expanded,
    /// Namespaces resolved; attributes named as written ("p:UUID").
    Qualified,
};

struct XmlOptions {
    XmlNames names = XmlNames::Expanded;
    /// Whether the handler is given the text.
    bool bText = false;
    /// Elements, as namespace and local name, whose content may hold no
    /// CDATA section and no XInclude element (resolved names only).
    std::vector<std::pair<std::string, std::string>> sealedElements;
};

/// How a reading raises: the platform error code, the component named as
/// raising it (the caller's), and whether a refusal names its line
/// ("Cannot read <part>, line N: <refusal>") or not ("Cannot read <part>:
/// <refusal>"). Every other failure reads "Cannot read <part>: <cause>".
struct PartErrors {
    int code = 0;
    const char* component = "";
    bool bRefusalLines = false;
};

/// The most bytes a part may yield, and the size its entry declares when
/// known: a declaration over maxBytes is refused before a byte is read, and
/// more bytes than declared are refused.
struct PartBudget {
    std::uint64_t maxBytes = 0;
    std::optional<std::uint64_t> declaredSize;
};

/// Stands between a part's bytes and the parser, as the build model's filter
/// of bulk elements does: passes them on, changed, to the parser's Feed.
class XmlPrefilter {
public:
    virtual ~XmlPrefilter() = default;
    /// false once the bytes are no longer wanted.
    virtual bool Feed(const char* bytes, std::size_t size) = 0;
    /// Passes on what was held back.
    virtual bool Finish() = 0;
};

class XmlReader {
public:
    // The bounds lie far above what real parts hold and far below what
    // would cost: 3MF models and toolpath layers nest fewer than ten
    // elements (vendor metadata has room to spare), their names are below
    // a hundred bytes, their widest elements carry a few dozen attributes
    // and their longest tags a few hundred bytes. expat keeps a tag stack
    // entry per open element (2 million nested elements held 288 MB),
    // and it holds an unfinished piece of markup whole and scans it again
    // with every piece fed, so its time grows with the square of that
    // piece: at 1 MiB in 64 KiB pieces about 8 MiB are scanned, where a
    // 60 MB attribute took 16 s; the attributes of a 1 MiB tag hold about
    // 11 MB while they are counted.
    static constexpr int kMaxDepth = 256;
    static constexpr std::size_t kMaxNameBytes = 4096;
    static constexpr std::size_t kMaxAttributes = 4096;
    static constexpr std::size_t kMaxMarkupBytes = 1u << 20;

    /// partName is the part as messages name it.
    XmlReader(std::string partName, XmlHandler& handler, const XmlOptions& options, const PartErrors& errors);
    ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    /// Reads the entry through the parser, within budget, through pFilter
    /// when given. Raises the caller's error when the entry cannot be read,
    /// exceeds its budget, is not well-formed, or is refused; a handler's
    /// exception other than a Refusal passes as it is.
    void Read(const TVX::System::CFI::ZipFile& package, const TVX::UString& entryName, const PartBudget& budget,
              XmlPrefilter* pFilter = nullptr);

    /// The next bytes of the part; false once the reading stopped.
    bool Feed(const char* bytes, std::size_t size);

    /// The parser's state between its callbacks.
    struct State;

private:
    /// The end of the part: raises what stopped the reading, if anything.
    void Finish();
    [[noreturn]] void Raise(const std::string& cause) const;
    [[noreturn]] void RaiseFailure() const;

    std::unique_ptr<State> m_state;
};

/// Reads the entry through handler within the budget its package's size
/// gives it (PartIndex::ReadLimit, and its declared size).
void ReadXmlPart(const TVX::System::CFI::ZipFile& package, const TVX::System::CFI::ZipFile::Entry& entry,
                 const std::string& partName, XmlHandler& handler, const XmlOptions& options, const PartErrors& errors);

/// The value of attribute name (in the reader's XmlNames form), or null.
const char* FindAttribute(const char** attributes, const char* name);

/// Whether failure is the refusal of a hostile part by the policy above
/// (a declaration, a depth, a name, a count or a piece of markup beyond its
/// bound), which no reader after this one may be given.
bool IsHostileRefusal(const std::exception_ptr& failure);

} // namespace TVX::Mfg::AM::Shared::Package
