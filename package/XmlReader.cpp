/*
 * Streams one XML part through expat to an XmlHandler and refuses documents that break the limits
 * on structure and size. ReadXmlPart builds an XmlReader and calls Read, which passes the entry's
 * bytes, through a filter if one is given, to Feed; expat's callbacks then reach the shared State,
 * which checks each event before the handler sees it. An exception in a callback is kept in State
 * and raised only after expat has returned, by Read or Finish. A caller that feeds bytes itself
 * must call Finish to learn of errors, and a reader serves one document.
 */
#include "package/XmlReader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include <expat.h>

#include "package/PartIndex.h"
#include "quorv/Error.h"

namespace TVX::Mfg::AM::Shared::Package {

namespace {

// XML_Parser is itself a pointer type, so the unique_ptr alias below strips the pointer to name
// what it owns.
struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using Parser = std::unique_ptr<std::remove_pointer<XML_Parser>::type, ParserDeleter>;

/// Between namespace and local name in the Expanded form, as attribute
/// names are given to handlers.
constexpr XML_Char kExpandedSeparator = ' ';
/// Between namespace, local name and prefix in the Qualified form; a
/// character XML never holds, not even by reference.
constexpr XML_Char kTripletSeparator = '\x01';
/// The pieces in which bytes are handed to expat, so that an unfinished
/// piece of markup is measured often enough to stay near its bound.
constexpr std::size_t kFeedPiece = 1u << 16;
constexpr const char* kXIncludeNamespace = "http://www.w3.org/2001/XInclude";

/// The refusals of the policy, the bounds' figures written out.
enum class Hostile { DocumentType, Entity, Depth, Name, Namespace, Attributes, Markup };
// IsHostileRefusal goes through this list, so a new enumerator must be added here as well as to
// RefusalOf.
constexpr Hostile kHostile[] = {Hostile::DocumentType, Hostile::Entity,     Hostile::Depth, Hostile::Name,
                                Hostile::Namespace,    Hostile::Attributes, Hostile::Markup};

// IsHostileRefusal recognises a refusal by this exact text at the end of a message, so nothing may
// be appended to it when it is raised.
std::string RefusalOf(Hostile refusal)
{
    switch (refusal) {
    case Hostile::DocumentType: return "a document type declaration is not allowed";
    case Hostile::Entity: return "an entity declaration is not allowed";
    case Hostile::Depth: return "elements nest deeper than " + std::to_string(XmlReader::kMaxDepth) + " levels";
    case Hostile::Name: return "a name is longer than " + std::to_string(XmlReader::kMaxNameBytes) + " bytes";
    case Hostile::Namespace:
        return "a namespace name is longer than " + std::to_string(XmlReader::kMaxNameBytes) + " bytes";
    case Hostile::Attributes:
        return "an element has more than " + std::to_string(XmlReader::kMaxAttributes) + " attributes";
    case Hostile::Markup:
        return "a tag, comment or processing instruction runs over " + std::to_string(XmlReader::kMaxMarkupBytes) +
               " bytes";
    }
    return std::string();
}

// Throws, so it may be called only from code that runs under State::Guard.
[[noreturn]] void Refuse(Hostile refusal)
{
    throw Refusal(RefusalOf(refusal));
}

/// A name as expat gives it in the Qualified form ("uri", "local",
/// "prefix" joined by kTripletSeparator, the parts that apply), split.
struct TripletName {
    std::string uri;
    std::string local;
    std::string qualified;

    // Takes one to three parts. With "|" for the separator, "urn:a|part|p" gives uri "urn:a",
    // local "part" and qualified "p:part"; "urn:a|part" has no prefix and "part" no namespace, and
    // both are qualified as "part".
    void Assign(const char* expanded)
    {
        const char* first = std::strchr(expanded, kTripletSeparator);
        const char* second = first != nullptr ? std::strchr(first + 1, kTripletSeparator) : nullptr;
        const char* localStart = first != nullptr ? first + 1 : expanded;
        uri.assign(expanded, first != nullptr ? first : expanded);
        local.assign(localStart, second != nullptr ? second : localStart + std::strlen(localStart));
        qualified.clear();
        if (second != nullptr) qualified.append(second + 1).append(1, ':');
        qualified.append(local);
    }
    XmlName Name() const { return {uri, local, qualified.c_str()}; }
};

/// The names of the element just started in the Qualified form, their
/// storage reused from one element to the next.
struct TripletElement {
    TripletName name;
    std::vector<TripletName> attributeNames;
    std::vector<const char*> attributes;

    void Assign(const char* expanded, const char** rawAttributes)
    {
        name.Assign(expanded);
        std::size_t count = 0;
        while (rawAttributes[2 * count] != nullptr) ++count;
        // All growth happens before the loop takes c_str() pointers: resizing later could move the
        // strings and leave earlier pointers in attributes dangling. The vector never shrinks, so
        // names beyond count may be left from an earlier element.
        if (attributeNames.size() < count) attributeNames.resize(count);
        attributes.clear();
        for (std::size_t k = 0; k < count; ++k) {
            attributeNames[k].Assign(rawAttributes[2 * k]);
            attributes.push_back(attributeNames[k].qualified.c_str());
            // Values are not copied; they belong to expat and last only for the callback.
            attributes.push_back(rawAttributes[2 * k + 1]);
        }
        // Ends the list as expat's own does, which FindAttribute relies on to stop.
        attributes.push_back(nullptr);
    }
};

XmlName ExpandedName(const char* name)
{
    const char* separator = std::strchr(name, kExpandedSeparator);
    // A name in no namespace comes without a separator and gets an empty uri.
    if (!separator) return {std::string_view(), name, name};
    return {std::string_view(name, static_cast<std::size_t>(separator - name)), separator + 1, separator + 1};
}

/// The length of a name as written, without the namespace that expat puts
/// before the first separator of a resolved name (the Qualified form's
/// second separator stands for the colon).
std::size_t WrittenLength(const char* name, XmlNames names)
{
    if (names == XmlNames::AsWritten) return std::strlen(name);
    // For "p:part" in the Qualified form this measures local name, separator and prefix, 6 bytes
    // as in the document; the Expanded form carries no prefix, so there it measures 4.
    const char* separator = std::strchr(name, names == XmlNames::Expanded ? kExpandedSeparator : kTripletSeparator);
    return std::strlen(separator ? separator + 1 : name);
}

/// Refuses an element whose name, attribute names or attribute count
/// exceed their bounds. A start tag of tagBytes no longer than a name's
/// bound holds neither a longer name nor more attributes, so only longer
/// ones are looked into.
void CheckBounds(const char* name, const char** attributes, XmlNames names, int tagBytes)
{
    // A count of 0 tells nothing of the tag's length, so such a tag is looked into as well.
    if (tagBytes > 0 && static_cast<std::size_t>(tagBytes) <= std::min(XmlReader::kMaxNameBytes, XmlReader::kMaxAttributes)) {
        return;
    }
    if (WrittenLength(name, names) > XmlReader::kMaxNameBytes) Refuse(Hostile::Name);
    std::size_t count = 0;
    for (const char** a = attributes; a[0] != nullptr; a += 2) {
        // Counted before the comparison: exactly kMaxAttributes attributes pass, and the next one
        // is refused.
        if (++count > XmlReader::kMaxAttributes) Refuse(Hostile::Attributes);
        if (WrittenLength(a[0], names) > XmlReader::kMaxNameBytes) Refuse(Hostile::Name);
    }
}

} // namespace

/// The parser's state between expat's callbacks. Exceptions never cross
/// expat's frames: the first one is kept with its line, the parser
/// stopped, and it is raised again once expat has returned.
struct XmlReader::State {
    State(std::string name, XmlHandler& partHandler, const XmlOptions& readOptions, const PartErrors& partErrors)
        : partName(std::move(name)), handler(partHandler), options(readOptions), errors(partErrors)
    {
    }

    std::string partName;
    // Held by reference, so the handler must outlive the reader.
    XmlHandler& handler;
    XmlOptions options;
    PartErrors errors;
    Parser parser;
    // The root element has depth 1; 0 means outside it.
    int depth = 0;
    /// The depth of the open sealed element, 0 outside any, and its name.
    int sealedDepth = 0;
    std::string sealedName;
    TripletElement triplets;
    /// Bytes handed to expat so far.
    std::uint64_t fed = 0;
    std::exception_ptr failure;
    unsigned long failureLine = 0;
    // Set for an error expat itself found, whereas failure holds an exception from a check or a
    // handler. Either one ends the parse.
    bool bMalformed = false;

    bool Stopped() const { return failure || bMalformed; }

    template <class Call>
    void Guard(Call call)
    {
        // Expat may still deliver a few events after it is told to stop. They are dropped here, so
        // the handler sees nothing more and the first failure is not overwritten.
        if (failure) return;
        try {
            call();
        } catch (...) {
            Fail(std::current_exception());
        }
    }

    void Fail(std::exception_ptr caught)
    {
        failure = std::move(caught);
        // Taken at once, while expat still stands at the event that failed. The stop below is
        // final: XML_FALSE makes it impossible to resume.
        failureLine = XML_GetCurrentLineNumber(parser.get());
        XML_StopParser(parser.get(), XML_FALSE);
    }

    XmlName NameOf(const char* name)
    {
        switch (options.names) {
        case XmlNames::AsWritten: return {std::string_view(), name, name};
        case XmlNames::Expanded: return ExpandedName(name);
        // Reuses the storage of the element name, so the result holds only until the next name is
        // split.
        case XmlNames::Qualified: triplets.name.Assign(name); return triplets.name.Name();
        }
        return {};
    }

    bool IsSealed(const XmlName& name) const
    {
        for (const auto& sealed : options.sealedElements) {
            if (name.Is(sealed.first, sealed.second)) return true;
        }
        return false;
    }

    void CheckSealed(int elementDepth, const XmlName& name)
    {
        if (options.sealedElements.empty()) return;
        // Inside a sealed element another one is not recorded: the outer depth must stay, or the
        // seal would end with the inner element.
        if (sealedDepth != 0) {
            if (name.uri == kXIncludeNamespace) {
                throw Refusal("the " + sealedName + " element holds an XInclude element, which is not allowed");
            }
            return;
        }
        if (IsSealed(name)) {
            sealedDepth = elementDepth;
            // Copied, because later refusals quote it long after expat's own name is gone.
            sealedName.assign(name.local);
        }
    }

    // Depth and bounds are checked before any names are split and copied, and the seal before the
    // handler is called, so the handler never receives a refused element. In the Qualified form
    // attribute names arrive as "p:name", otherwise as expat gives them.
    void Start(int elementDepth, const char* name, const char** attributes)
    {
        if (elementDepth > kMaxDepth) Refuse(Hostile::Depth);
        CheckBounds(name, attributes, options.names, XML_GetCurrentByteCount(parser.get()));
        if (options.names == XmlNames::Qualified) {
            triplets.Assign(name, attributes);
            const XmlName resolved = triplets.name.Name();
            CheckSealed(elementDepth, resolved);
            handler.StartElement(elementDepth, resolved, triplets.attributes.data());
            return;
        }
        const XmlName resolved = NameOf(name);
        CheckSealed(elementDepth, resolved);
        handler.StartElement(elementDepth, resolved, attributes);
    }

    void End(int elementDepth, const char* name)
    {
        // A seal opened at depth 3 survives the ends of its children at depth 4 and deeper and is
        // lifted by the end at depth 3.
        if (elementDepth == sealedDepth) sealedDepth = 0;
        handler.EndElement(elementDepth, NameOf(name));
    }

    /// Refuses the piece of markup expat holds unfinished once it passes
    /// its bound: expat keeps it whole, and scans it again with every feed.
    void CheckUnfinishedMarkup()
    {
        const XML_Index position = XML_GetCurrentByteIndex(parser.get());
        // Expat's position is where the unfinished markup starts. With three full pieces fed
        // (196608 bytes) and a tag open since byte 1000, 195608 bytes are pending. A negative
        // position means there is none to measure from.
        if (position < 0 || fed - static_cast<std::uint64_t>(position) <= kMaxMarkupBytes) return;
        Fail(std::make_exception_ptr(Refusal(RefusalOf(Hostile::Markup))));
    }
};

namespace {

XmlReader::State& StateOf(void* data)
{
    return *static_cast<XmlReader::State*>(data);
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto& state = StateOf(data);
    // Counted outside Guard, so that starts and ends stay paired even when their events are
    // dropped.
    const int depth = ++state.depth;
    state.Guard([&] { state.Start(depth, name, attributes); });
}

void XMLCALL OnEnd(void* data, const XML_Char* name)
{
    auto& state = StateOf(data);
    // Lowered after it is read: an element's end reports the same depth as its start.
    const int depth = state.depth--;
    state.Guard([&] { state.End(depth, name); });
}

void XMLCALL OnText(void* data, const XML_Char* text, int length)
{
    auto& state = StateOf(data);
    // The depth is that of the enclosing element. Expat may split one run of text over several
    // calls, and the text is not null-terminated.
    state.Guard([&] { state.handler.Text(state.depth, text, length); });
}

void XMLCALL OnNamespace(void* data, const XML_Char* prefix, const XML_Char* uri)
{
    auto& state = StateOf(data);
    state.Guard([&] {
        // Checked here because WrittenLength leaves the namespace out. Expat reports declarations
        // before the start of the element that carries them, so depth is still the parent's; a
        // null uri, from an empty xmlns, is passed on as "".
        if (uri && std::strlen(uri) > XmlReader::kMaxNameBytes) Refuse(Hostile::Namespace);
        state.handler.DeclareNamespace(prefix, uri ? uri : "");
    });
}

/// Stops the parser before it reads a single declaration of the subset.
void XMLCALL OnDocumentType(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    StateOf(data).Guard([] { Refuse(Hostile::DocumentType); });
}

void XMLCALL OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                      const XML_Char*, const XML_Char*)
{
    // Entity declarations stand inside a document type declaration, so OnDocumentType has normally
    // stopped the parser before this is reached.
    StateOf(data).Guard([] { Refuse(Hostile::Entity); });
}

void XMLCALL OnCData(void* data)
{
    auto& state = StateOf(data);
    state.Guard([&] {
        // Outside sealed elements a CDATA section is accepted, and its content arrives as ordinary
        // text.
        if (state.sealedDepth != 0) {
            throw Refusal("the " + state.sealedName + " element holds a CDATA section, which is not allowed");
        }
    });
}

Parser NewParser(XmlNames names)
{
    switch (names) {
    case XmlNames::AsWritten: return Parser(XML_ParserCreate(nullptr));
    case XmlNames::Expanded: return Parser(XML_ParserCreateNS(nullptr, kExpandedSeparator));
    case XmlNames::Qualified: break;
    }
    Parser parser(XML_ParserCreateNS(nullptr, kTripletSeparator));
    // Without this expat leaves the prefix out, and the qualified name could not be rebuilt. It
    // has to be set before parsing starts.
    if (parser) XML_SetReturnNSTriplet(parser.get(), XML_TRUE);
    return parser;
}

} // namespace

XmlReader::XmlReader(std::string partName, XmlHandler& handler, const XmlOptions& options, const PartErrors& errors)
    : m_state(std::make_unique<State>(std::move(partName), handler, options, errors))
{
    State& state = *m_state;
    state.parser = NewParser(options.names);
    // Expat returns null when it cannot get memory.
    if (!state.parser) throw std::bad_alloc();
    XML_Parser parser = state.parser.get();
    // The callbacks get this address back. State lives on the heap, so it does not depend on where
    // the reader itself lies.
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    // Optional handlers are set only when the options need them; the refusals of document types
    // and entities below are set for every reader.
    if (options.bText) XML_SetCharacterDataHandler(parser, OnText);
    if (options.names != XmlNames::AsWritten) XML_SetStartNamespaceDeclHandler(parser, OnNamespace);
    if (!options.sealedElements.empty()) XML_SetStartCdataSectionHandler(parser, OnCData);
    XML_SetStartDoctypeDeclHandler(parser, OnDocumentType);
    XML_SetEntityDeclHandler(parser, OnEntity);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

// Defined here, where State is a complete type and can be destroyed.
XmlReader::~XmlReader() = default;

// Returns false once parsing has stopped, which tells the caller to send no more; the cause is
// raised later by Finish. A call with 150000 bytes is parsed as 65536, 65536 and 18928.
bool XmlReader::Feed(const char* bytes, std::size_t size)
{
    State& state = *m_state;
    while (size > 0 && !state.Stopped()) {
        const std::size_t piece = std::min(size, kFeedPiece);
        if (XML_Parse(state.parser.get(), bytes, static_cast<int>(piece), XML_FALSE) != XML_STATUS_OK) {
            // A stop requested by Fail also makes XML_Parse report an error, so the document is
            // malformed only if no exception was kept.
            state.bMalformed = !state.failure;
            break;
        }
        state.fed += piece;
        bytes += piece;
        size -= piece;
        state.CheckUnfinishedMarkup();
    }
    return !state.Stopped();
}

void XmlReader::Finish()
{
    State& state = *m_state;
    // The final call with no bytes is what reveals a document that is empty or breaks off early,
    // since up to then expat merely waits for more.
    if (!state.Stopped() && XML_Parse(state.parser.get(), nullptr, 0, XML_TRUE) != XML_STATUS_OK) {
        state.bMalformed = !state.failure;
    }
    if (state.failure) RaiseFailure();
    if (state.bMalformed) {
        XML_Parser parser = state.parser.get();
        Raise(std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
              std::to_string(XML_GetCurrentLineNumber(parser)));
    }
}

void XmlReader::Read(const TVX::System::CFI::ZipFile& package, const TVX::UString& entryName, const PartBudget& budget,
                     XmlPrefilter* pFilter)
{
    const std::optional<std::uint64_t>& declared = budget.declaredSize;
    // Refused on the declared size alone, before anything is unpacked.
    if (declared && *declared > budget.maxBytes) {
        Raise("it declares " + std::to_string(*declared) + " bytes, more than the " + std::to_string(budget.maxBytes) +
              " its package can hold");
    }
    std::uint64_t total = 0;
    bool bBeyondDeclared = false;
    bool bBeyondBudget = false;
    const int result = package.ReadEntry(entryName, [&](const char* bytes, std::size_t size) {
        total += size;
        // Both limits are tested before the chunk goes on, so the parser gets no byte of a chunk
        // that crosses one. Returning false asks ReadEntry to stop.
        bBeyondDeclared = declared && total > *declared;
        bBeyondBudget = total > budget.maxBytes;
        if (bBeyondDeclared || bBeyondBudget) return false;
        return pFilter ? pFilter->Feed(bytes, size) : Feed(bytes, size);
    });
    // Comes first, so that an exception kept from a callback is reported rather than the outcome
    // of the interrupted read.
    if (m_state->failure) RaiseFailure();
    if (result != 0) Raise("the entry cannot be read from the package");
    if (bBeyondDeclared) Raise("it holds more than the " + std::to_string(*declared) + " bytes it declares");
    if (bBeyondBudget) Raise("larger than " + std::to_string(budget.maxBytes) + " bytes");
    // The filter must be finished before Finish tells expat that the document is complete.
    if (pFilter && !m_state->Stopped()) pFilter->Finish();
    Finish();
}

void XmlReader::Raise(const std::string& cause) const
{
    const PartErrors& errors = m_state->errors;
    ERROR_raise(errors.component, __LINE__, errors.code, "Cannot read %s: %s", m_state->partName.c_str(), cause.c_str());
}

void XmlReader::RaiseFailure() const
{
    const State& state = *m_state;
    try {
        // Only a Refusal is caught and reworded with the part's name; an exception of another
        // type, such as one from the handler, reaches the caller unchanged.
        std::rethrow_exception(state.failure);
    } catch (const Refusal& refusal) {
        if (!state.errors.bRefusalLines) Raise(refusal.what());
        ERROR_raise(state.errors.component, __LINE__, state.errors.code, "Cannot read %s, line %lu: %s",
                    state.partName.c_str(), state.failureLine, refusal.what());
    }
}

void ReadXmlPart(const TVX::System::CFI::ZipFile& package, const TVX::System::CFI::ZipFile::Entry& entry,
                 const std::string& partName, XmlHandler& handler, const XmlOptions& options, const PartErrors& errors)
{
    XmlReader reader(partName, handler, options, errors);
    // An entry of 5000 compressed bytes may yield 1280000, so one that declares 2000000 is refused
    // by Read at once.
    reader.Read(package, entry.name, {PartIndex::ReadLimit(entry), entry.size});
}

// Compares the name in the form the handler receives it, and returns null if it is absent or the
// array is null. The value found is not copied.
const char* FindAttribute(const char** attributes, const char* name)
{
    for (const char** a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
        if (std::strcmp(a[0], name) == 0) return a[1];
    }
    return nullptr;
}

// Tells the refusals listed in kHostile from other failures by their text, since RaiseFailure has
// by then turned the Refusal into a general error. Null, other exception types and refusals not in
// the list, such as a missing Type or Target, give false.
bool IsHostileRefusal(const std::exception_ptr& failure)
{
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const TVX::Error::Exception& error) {
        const std::string& message = error.GetMessage();
        for (const Hostile hostile : kHostile) {
            const std::string refusal = RefusalOf(hostile);
            const std::size_t length = refusal.size();
            // Compared at the end because the part's name, and perhaps a line number, come before
            // the cause.
            if (message.size() >= length && message.compare(message.size() - length, length, refusal) == 0) return true;
        }
    } catch (...) {
    }
    return false;
}

} // namespace TVX::Mfg::AM::Shared::Package
