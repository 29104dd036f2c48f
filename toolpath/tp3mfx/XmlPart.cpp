#include "toolpath/tp3mfx/XmlPart.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <type_traits>

#include <expat.h>

#include "foundation/Errors.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath3MFX"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

namespace {

/// Separates a namespace from the local name in expat's resolved names.
constexpr char kSeparator = ' ';

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using Parser = std::unique_ptr<std::remove_pointer<XML_Parser>::type, ParserDeleter>;

/// The state between expat's callbacks. Exceptions never cross expat's
/// frames: the first one is kept, the parser stopped, and it is raised
/// again once expat has returned.
struct Reading {
    XML_Parser parser = nullptr;
    PartHandler* handler = nullptr;
    int depth = 0;
    std::exception_ptr failure;
    unsigned long failureLine = 0;

    template <class Call>
    void Guard(Call call)
    {
        if (failure) return;
        try {
            call();
        } catch (...) {
            failure = std::current_exception();
            failureLine = XML_GetCurrentLineNumber(parser);
            XML_StopParser(parser, XML_FALSE);
        }
    }
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* reading = static_cast<Reading*>(data);
    const int depth = ++reading->depth;
    reading->Guard([&] { reading->handler->StartElement(depth, SplitName(name), attributes); });
}

void XMLCALL OnEnd(void* data, const XML_Char* name)
{
    auto* reading = static_cast<Reading*>(data);
    const int depth = reading->depth--;
    reading->Guard([&] { reading->handler->EndElement(depth, SplitName(name)); });
}

void XMLCALL OnNamespace(void* data, const XML_Char* prefix, const XML_Char* uri)
{
    auto* reading = static_cast<Reading*>(data);
    reading->Guard([&] { reading->handler->DeclareNamespace(prefix, uri ? uri : ""); });
}

void XMLCALL OnDocumentType(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    auto* reading = static_cast<Reading*>(data);
    reading->Guard([] { throw Refusal("a document type declaration is not allowed"); });
}

void XMLCALL OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                      const XML_Char*, const XML_Char*)
{
    auto* reading = static_cast<Reading*>(data);
    reading->Guard([] { throw Refusal("an entity declaration is not allowed"); });
}

[[noreturn]] void RaiseUnreadable(const std::string& partName, const std::string& cause)
{
    MFG_RAISE(ErrorCode::Failed, "Cannot read %s: %s", partName.c_str(), cause.c_str());
}

/// Raises the handler's failure, a refusal as the platform error with its place.
[[noreturn]] void RaiseFailure(const Reading& reading, const std::string& partName)
{
    try {
        std::rethrow_exception(reading.failure);
    } catch (const Refusal& refusal) {
        MFG_RAISE(ErrorCode::Failed, "Cannot read %s, line %lu: %s", partName.c_str(), reading.failureLine,
                  refusal.what());
    }
}

Parser NewParser(Reading& reading)
{
    Parser parser(XML_ParserCreateNS(nullptr, kSeparator));
    if (!parser) throw std::bad_alloc();
    reading.parser = parser.get();
    XML_SetUserData(parser.get(), &reading);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    XML_SetStartNamespaceDeclHandler(parser.get(), OnNamespace);
    XML_SetStartDoctypeDeclHandler(parser.get(), OnDocumentType);
    XML_SetEntityDeclHandler(parser.get(), OnEntity);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    return parser;
}

} // namespace

QualifiedName SplitName(const char* name)
{
    const std::string_view text(name);
    const std::size_t separator = text.find(kSeparator);
    if (separator == std::string_view::npos) return {std::string_view(), text};
    return {text.substr(0, separator), text.substr(separator + 1)};
}

const char* FindAttribute(const char** attributes, const char* name)
{
    for (const char** a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
        if (std::strcmp(a[0], name) == 0) return a[1];
    }
    return nullptr;
}

void ReadPart(const TVX::System::CFI::ZipFile& package, const TVX::System::CFI::ZipFile::Entry& entry,
              const std::string& partName, PartHandler& handler, std::uint64_t maxBytes)
{
    if (entry.size > maxBytes) {
        RaiseUnreadable(partName, "it declares " + std::to_string(entry.size) + " bytes, more than the " +
                                      std::to_string(maxBytes) + " its package can hold");
    }
    Reading reading;
    reading.handler = &handler;
    Parser parser = NewParser(reading);
    std::uint64_t total = 0;
    bool bTooLarge = false;
    bool bMalformed = false;
    const int result = package.ReadEntry(entry.name, [&](const char* bytes, std::size_t size) {
        total += size;
        if (total > entry.size) {
            bTooLarge = true;
            return false;
        }
        if (XML_Parse(parser.get(), bytes, static_cast<int>(size), XML_FALSE) != XML_STATUS_OK) {
            bMalformed = !reading.failure;
            return false;
        }
        return true;
    });
    if (reading.failure) RaiseFailure(reading, partName);
    if (result != 0) RaiseUnreadable(partName, "the entry cannot be read from the package");
    if (bTooLarge) RaiseUnreadable(partName, "it holds more than the " + std::to_string(entry.size) + " bytes it declares");
    if (!bMalformed && XML_Parse(parser.get(), nullptr, 0, XML_TRUE) != XML_STATUS_OK) bMalformed = !reading.failure;
    if (reading.failure) RaiseFailure(reading, partName);
    if (bMalformed) {
        RaiseUnreadable(partName, std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
                                      std::to_string(XML_GetCurrentLineNumber(parser.get())));
    }
}

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
