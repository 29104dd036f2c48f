#include "slices3mf/model3mf/XmlEntryReader.h"
#include "foundation/Errors.h"
#include "slices3mf/model3mf/ModelPartFilter.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <expat.h>

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Model3MFData"

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using Parser = std::unique_ptr<std::remove_pointer<XML_Parser>::type, ParserDeleter>;

/// Between the namespace URI, the local name and the prefix of a name in
/// namespace mode; a character XML never holds, not even by reference.
constexpr XML_Char kSeparator = '\x01';

const char* const kDocumentTypeRefused = "a document type declaration is not allowed";

[[noreturn]] void RaiseUnreadable(const TVX::UString& entryName, const std::string& cause)
{
    MFG_RAISE(ErrorCode::Structure3MF, "Cannot read %s: %s", entryName.utf8_str(), cause.c_str());
}

/// A name as expat gives it in namespace mode ("uri", "local", "prefix"
/// joined by kSeparator, the parts that apply), split into its parts.
struct ResolvedName {
    std::string uri;
    std::string local;
    std::string qualified;

    void Assign(const char* expanded)
    {
        const char* first = std::strchr(expanded, kSeparator);
        const char* second = first != nullptr ? std::strchr(first + 1, kSeparator) : nullptr;
        const char* localStart = first != nullptr ? first + 1 : expanded;
        uri.assign(expanded, first != nullptr ? first : expanded);
        local.assign(localStart, second != nullptr ? second : localStart + std::strlen(localStart));
        qualified.clear();
        if (second != nullptr) qualified.append(second + 1).append(1, ':');
        qualified.append(local);
    }
    XmlName Name() const { return {qualified.c_str(), uri.c_str(), local.c_str()}; }
};

/// The names of the element just started, their storage reused from one
/// element to the next.
struct ResolvedElement {
    ResolvedName name;
    std::vector<ResolvedName> attributeNames;
    std::vector<const char*> attributes;

    void Assign(const char* expanded, const char** rawAttributes)
    {
        name.Assign(expanded);
        std::size_t count = 0;
        while (rawAttributes[2 * count] != nullptr) ++count;
        if (attributeNames.size() < count) attributeNames.resize(count);
        attributes.clear();
        for (std::size_t k = 0; k < count; ++k) {
            attributeNames[k].Assign(rawAttributes[2 * k]);
            attributes.push_back(attributeNames[k].qualified.c_str());
            attributes.push_back(rawAttributes[2 * k + 1]);
        }
        attributes.push_back(nullptr);
    }
};

/// The parser's state between expat's callbacks. Exceptions never cross
/// expat's frames: the first one is kept, the parser stopped, and it is
/// raised again once expat has returned.
struct Reading {
    XML_Parser parser = nullptr;
    XmlElementHandler* handler = nullptr;
    const TVX::UString* entryName = nullptr;
    bool bResolved = false;
    int depth = 0;
    ResolvedElement element;
    std::exception_ptr failure;

    template <class Call>
    void Guard(Call call)
    {
        if (failure) return;
        try {
            call();
        } catch (...) {
            failure = std::current_exception();
            XML_StopParser(parser, XML_FALSE);
        }
    }
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* reading = static_cast<Reading*>(data);
    const int depth = ++reading->depth;
    reading->Guard([&] {
        if (!reading->bResolved) {
            reading->handler->StartElement(depth, XmlName{name, "", name}, attributes);
            return;
        }
        reading->element.Assign(name, attributes);
        reading->handler->StartElement(depth, reading->element.name.Name(), reading->element.attributes.data());
    });
}

void XMLCALL OnEnd(void* data, const XML_Char* name)
{
    auto* reading = static_cast<Reading*>(data);
    const int depth = reading->depth--;
    reading->Guard([&] {
        if (!reading->bResolved) {
            reading->handler->EndElement(depth, XmlName{name, "", name});
            return;
        }
        reading->element.name.Assign(name);
        reading->handler->EndElement(depth, reading->element.name.Name());
    });
}

void XMLCALL OnText(void* data, const XML_Char* text, int length)
{
    auto* reading = static_cast<Reading*>(data);
    reading->Guard([&] { reading->handler->Text(reading->depth, text, length); });
}

/// Stops the parser before it reads a single declaration of the subset.
void XMLCALL OnDocumentType(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    auto* reading = static_cast<Reading*>(data);
    reading->Guard([&] { RaiseUnreadable(*reading->entryName, kDocumentTypeRefused); });
}

} // namespace

bool RefusesDocumentType(const std::exception_ptr& failure)
{
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const TVX::Error::Exception& error) {
        const std::string& message = error.GetMessage();
        const std::size_t length = std::strlen(kDocumentTypeRefused);
        return error.GetCode() == ErrorCode::Structure3MF && message.size() >= length &&
               message.compare(message.size() - length, length, kDocumentTypeRefused) == 0;
    } catch (...) {
    }
    return false;
}

const char* FindAttribute(const char** attributes, const char* name)
{
    for (const char** a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
        if (std::strcmp(a[0], name) == 0) return a[1];
    }
    return nullptr;
}

void ReadXmlEntry(const TVX::System::CFI::ZipFile& package, const TVX::UString& entryName, XmlElementHandler& handler,
                  std::uint64_t maxBytes, bool bModelPart)
{
    Parser parser(bModelPart ? XML_ParserCreateNS(nullptr, kSeparator) : XML_ParserCreate(nullptr));
    if (!parser) throw std::bad_alloc();
    if (bModelPart) XML_SetReturnNSTriplet(parser.get(), XML_TRUE);
    Reading reading;
    reading.parser = parser.get();
    reading.handler = &handler;
    reading.entryName = &entryName;
    reading.bResolved = bModelPart;
    XML_SetUserData(parser.get(), &reading);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser.get(), OnText);
    XML_SetStartDoctypeDeclHandler(parser.get(), OnDocumentType);

    std::uint64_t total = 0;
    bool bTooLarge = false;
    bool bMalformed = false;
    auto parse = [&](const char* bytes, std::size_t size) {
        if (XML_Parse(parser.get(), bytes, static_cast<int>(size), XML_FALSE) != XML_STATUS_OK) {
            bMalformed = !reading.failure;
            return false;
        }
        return true;
    };
    ModelPartFilter filter(parse);
    const int result = package.ReadEntry(entryName, [&](const char* bytes, std::size_t size) {
        total += size;
        if (total > maxBytes) {
            bTooLarge = true;
            return false;
        }
        return bModelPart ? filter.Feed(bytes, size) : parse(bytes, size);
    });
    if (bModelPart && result == 0 && !bTooLarge && !bMalformed && !reading.failure) filter.Finish();
    if (reading.failure) std::rethrow_exception(reading.failure);
    if (result != 0) RaiseUnreadable(entryName, "the entry cannot be read from the package");
    if (bTooLarge) RaiseUnreadable(entryName, "larger than " + std::to_string(maxBytes) + " bytes");
    if (!bMalformed && XML_Parse(parser.get(), nullptr, 0, XML_TRUE) != XML_STATUS_OK) bMalformed = !reading.failure;
    if (reading.failure) std::rethrow_exception(reading.failure);
    if (bMalformed) {
        RaiseUnreadable(entryName, std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
                                       std::to_string(XML_GetCurrentLineNumber(parser.get())));
    }
}

} // namespace TVX::Mfg::AM::Shared::_3MF
