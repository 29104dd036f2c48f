#include "slices3mf/model3mf/XmlEntryReader.h"
#include "foundation/Errors.h"
#include "slices3mf/model3mf/MeshContentFilter.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <expat.h>

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Model3MFData"

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using Parser = std::unique_ptr<std::remove_pointer<XML_Parser>::type, ParserDeleter>;

/// The parser's state between expat's callbacks. Exceptions never cross
/// expat's frames: the first one is kept, the parser stopped, and it is
/// raised again once expat has returned.
struct Reading {
    XML_Parser parser = nullptr;
    XmlElementHandler* handler = nullptr;
    int depth = 0;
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
    reading->Guard([&] { reading->handler->StartElement(depth, name, attributes); });
}

void XMLCALL OnEnd(void* data, const XML_Char* name)
{
    auto* reading = static_cast<Reading*>(data);
    const int depth = reading->depth--;
    reading->Guard([&] { reading->handler->EndElement(depth, name); });
}

void XMLCALL OnText(void* data, const XML_Char* text, int length)
{
    auto* reading = static_cast<Reading*>(data);
    reading->Guard([&] { reading->handler->Text(reading->depth, text, length); });
}

[[noreturn]] void RaiseUnreadable(const TVX::UString& entryName, const std::string& cause)
{
    MFG_RAISE(ErrorCode::Structure3MF, "Cannot read %s: %s", entryName.utf8_str(), cause.c_str());
}

} // namespace

const char* FindAttribute(const char** attributes, const char* name)
{
    for (const char** a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
        if (std::strcmp(a[0], name) == 0) return a[1];
    }
    return nullptr;
}

void ReadXmlEntry(const TVX::System::CFI::ZipFile& package, const TVX::UString& entryName, XmlElementHandler& handler,
                  std::uint64_t maxBytes, bool bSkipMeshContent)
{
    Parser parser(XML_ParserCreate(nullptr));
    if (!parser) throw std::bad_alloc();
    Reading reading;
    reading.parser = parser.get();
    reading.handler = &handler;
    XML_SetUserData(parser.get(), &reading);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser.get(), OnText);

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
    MeshContentFilter filter(parse);
    const int result = package.ReadEntry(entryName, [&](const char* bytes, std::size_t size) {
        total += size;
        if (total > maxBytes) {
            bTooLarge = true;
            return false;
        }
        return bSkipMeshContent ? filter.Feed(bytes, size) : parse(bytes, size);
    });
    if (bSkipMeshContent && result == 0 && !bTooLarge && !bMalformed && !reading.failure) filter.Finish();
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
