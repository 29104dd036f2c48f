/*
 * Checks that the XML reader streams a zipped part to a handler and refuses input that is
 * oversized, too deep or not allowed. Part stores one XML text as a package and reads it back
 * through ReadXmlPart, while Recorder notes what arrives and Thrower raises from inside a
 * callback. The parameterized HostileShape suite runs a table of extreme documents against limits
 * of time and memory. The remaining tests cover error codes and wording, the byte budget, sealed
 * elements and the forms of names.
 */
#include "package/XmlReader.h"

#include <chrono>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Sanitized.h"

#include "PeakMemory.h"
#include "StoredZip.h"
#include "TestSupport.h"
#include "quorv/Error.h"

using namespace TVX::Mfg::AM::Shared::Package;
using TVX::System::CFI::ZipFile;

namespace {

// The two sets differ in code, component and the flag for naming the line, so a test can tell
// whose settings an error followed.
const PartErrors kLineErrors{4300113, "Mfg_AM_Shared_Toolpath3MFX", true};
const PartErrors kPlainErrors{4300221, "Mfg_AM_Shared_Model3MFData", false};

/// What the reader hands on, one line per element.
class Recorder : public XmlHandler {
public:
    void StartElement(int depth, const XmlName& name, const char** attributes) override
    {
        std::string line = std::to_string(depth) + " " + std::string(name.uri) + "|" + std::string(name.local) + "|" +
                           name.qualified;
        // Attributes arrive as alternating names and values, ended by a null name.
        for (const char** a = attributes; a[0] != nullptr; a += 2) line += " [" + std::string(a[0]) + "]=" + a[1];
        events.push_back(line);
    }
    void EndElement(int depth, const XmlName& name) override
    {
        events.push_back(std::to_string(depth) + " end " + std::string(name.local));
    }
    // A piece is taken by its length, not up to a null. Pieces are joined, so it does not matter
    // how the reader splits the text.
    void Text(int, const char* piece, int length) override { text.append(piece, static_cast<std::size_t>(length)); }

    std::vector<std::string> events;
    std::string text;
};

/// A package of one stored part, "part.xml".
struct Part {
    TestSupport::ScratchDirectory directory;
    std::string path = directory.File("part.zip");

    explicit Part(const std::string& xml) { StoredZip::Write(path, {{"part.xml", xml}}); }
    void Read(XmlHandler& handler, const XmlOptions& options = {}, const PartErrors& errors = kLineErrors) const
    {
        const ZipFile package(path);
        // The archive has a single entry, so front() is the part just written.
        ReadXmlPart(package, package.GetEntries().front(), "part.xml", handler, options, errors);
    }
};

std::string Repeated(const std::string& text, std::size_t count)
{
    std::string repeated;
    repeated.reserve(text.size() * count);
    for (std::size_t n = 0; n < count; ++n) repeated += text;
    return repeated;
}

// The names are numbered because XML forbids repeating an attribute within an element, which would
// fail as malformed before any bound is tested.
std::string Attributes(std::size_t count)
{
    std::string attributes;
    for (std::size_t n = 0; n < count; ++n) attributes += " a" + std::to_string(n) + "=\"\"";
    return attributes;
}

/// A document type whose entities, each ten times the one before, expand
/// to gigabytes.
std::string EntityBomb()
{
    std::string declarations = "<!DOCTYPE r [<!ENTITY a0 \"lol\">";
    for (int level = 1; level <= 9; ++level) {
        // Each level refers ten times to the one below, so a9 stands for 10^9 copies of the three
        // bytes of a0, about 3 GB from a document of under a kilobyte.
        declarations += "<!ENTITY a" + std::to_string(level) + " \"" + Repeated("&a" + std::to_string(level - 1) + ";", 10) + "\">";
    }
    return declarations + "]>\n<r>&a9;</r>";
}

// 16 MiB, sixteen times the 1048576 bytes allowed to a single tag, comment or instruction.
constexpr std::size_t kLong = 16u << 20;

struct Shape {
    const char* name;
    // A function rather than a string, so that a document of many megabytes exists only while its
    // own test needs it.
    std::function<std::string()> xml;
    /// The refusal; null for a shape that is read.
    const char* refusal;
};

// Most refused shapes break one bound, the smaller ones by a single byte: a name of 4097 bytes, or
// "urn:" plus 4093 for a namespace. The shapes with a null refusal sit at or below a bound and
// must be read, which shows that the bounds are inclusive.
const Shape kShapes[] = {
    {"TwoMillionNestedElements", [] { return "<r>\n" + Repeated("<a>", 2000000) + Repeated("</a>", 2000000) + "</r>"; },
     "elements nest deeper than 256 levels"},
    {"LongAttribute", [] { return "<r>\n<x a=\"" + std::string(kLong, 'x') + "\"/></r>"; },
     "a tag, comment or processing instruction runs over 1048576 bytes"},
    {"LongElementName", [] { return "<r>\n<" + std::string(kLong, 'x') + "/></r>"; },
     "a tag, comment or processing instruction runs over 1048576 bytes"},
    {"LongComment", [] { return "<r>\n<!--" + std::string(kLong, 'x') + "--></r>"; },
     "a tag, comment or processing instruction runs over 1048576 bytes"},
    {"LongInstruction", [] { return "<r>\n<?pi " + std::string(kLong, 'x') + "?></r>"; },
     "a tag, comment or processing instruction runs over 1048576 bytes"},
    {"NameOverItsBound", [] { return "<r>\n<" + std::string(4097, 'x') + "/></r>"; }, "a name is longer than 4096 bytes"},
    {"AttributeNameOverItsBound", [] { return "<r>\n<x " + std::string(4097, 'a') + "=\"\"/></r>"; },
     "a name is longer than 4096 bytes"},
    {"NamespaceNameOverItsBound", [] { return "<r>\n<x xmlns:v=\"urn:" + std::string(4093, 'x') + "\"/></r>"; },
     "a namespace name is longer than 4096 bytes"},
    {"AttributesOverTheirBound", [] { return "<r>\n<x" + Attributes(20000) + "/></r>"; },
     "an element has more than 4096 attributes"},
    {"EntityExpansion", EntityBomb, "a document type declaration is not allowed"},
    {"NestingAtItsBound", [] { return Repeated("<a>", 256) + Repeated("</a>", 256); }, nullptr},
    {"NamesAndAttributesAtTheirBounds",
     [] {
         // Everything here is exactly 4096: the element name is "v:" plus 4094, the namespace
         // "urn:" plus 4092, and the attributes are xmlns:v, 4094 numbered ones and the last,
         // whose own name has 4096 bytes.
         return "<v:" + std::string(4094, 'x') + " xmlns:v=\"urn:" + std::string(4092, 'x') + "\"" + Attributes(4094) + " " +
                std::string(4096, 'a') + "=\"\"/>";
     },
     nullptr},
    {"AttributeNearTheMarkupBound", [] { return "<r a=\"" + std::string(1000000, 'x') + "\"/>"; }, nullptr},
    {"LongText", [] { return "<r>" + std::string(kLong, 'x') + "</r>"; }, nullptr},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the shape's name for a
// failing parameter.
void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

class HostileShape : public ::testing::TestWithParam<Shape> {};

TEST_P(HostileShape, IsRefusedOrReadInUnderASecondAndLittleMemory)
{
    const Shape& shape = GetParam();
    // Composing and storing the document happens before the clock starts, and the XML string is
    // gone after this line, so only reading is measured.
    const Part part(shape.xml());
    auto read = [&] {
        Recorder recorder;
        part.Read(recorder);
    };
    const auto start = std::chrono::steady_clock::now();
    if (shape.refusal) {
        // If nothing is thrown, the code stays 0 and the checks below fail with "no error" as
        // their message.
        int code = 0;
        std::string message = "no error";
        try {
            read();
        } catch (const TVX::Error::Exception& error) {
            code = error.GetCode();
            message = error.GetMessage();
        }
        EXPECT_EQ(code, 4300113) << message;
        // rfind from position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(message.rfind("Cannot read part.xml, line ", 0), 0u) << message;
        EXPECT_NE(message.find(shape.refusal), std::string::npos) << message;
    } else {
        EXPECT_NO_THROW(read());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, Sanitized::Bound(std::chrono::seconds(1)));
    // The part is read a second time for its memory alone. An expected refusal is caught inside,
    // so that it does not leave the measured function. LongText stays small as well, because text
    // is not handed on unless bText is set.
    const double growth = PeakMemory::PeakGrowthMegabytes([&] {
        try {
            read();
        } catch (const TVX::Error::Exception&) {
        }
    });
    EXPECT_GE(growth, 0.0);
    EXPECT_LT(growth, 64.0);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Parts, HostileShape, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

TEST(XmlReader, RaisesAsItsCallerAsksWithOrWithoutTheLine)
{
    const Part part("<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>");
    Recorder recorder;
    TestSupport::ExpectPlatformError([&] { part.Read(recorder, {}, kLineErrors); }, 4300113,
                                     "Cannot read part.xml, line 2: a document type declaration is not allowed");
    TestSupport::ExpectPlatformError([&] { part.Read(recorder, {}, kPlainErrors); }, 4300221,
                                     "Cannot read part.xml: a document type declaration is not allowed");
    EXPECT_EQ(TestSupport::RaisingComponent([&] { part.Read(recorder, {}, kLineErrors); }), "Mfg_AM_Shared_Toolpath3MFX");
    EXPECT_EQ(TestSupport::RaisingComponent([&] { part.Read(recorder, {}, kPlainErrors); }), "Mfg_AM_Shared_Model3MFData");
    // The refusal comes at the document type, before any element has been handed on.
    EXPECT_TRUE(recorder.events.empty());

    const Part malformed("<r>\n<a></b></r>");
    for (const PartErrors& errors : {kLineErrors, kPlainErrors}) {
        TestSupport::ExpectPlatformError([&] { malformed.Read(recorder, {}, errors); }, errors.code,
                                         "Cannot read part.xml: mismatched tag at line 2");
    }
}

/// Throws what it is given at the first element below the root.
class Thrower : public XmlHandler {
public:
    explicit Thrower(std::function<void()> raise) : m_raise(std::move(raise)) {}
    void StartElement(int depth, const XmlName&, const char**) override
    {
        // The root has depth 1, so this fires at the first child.
        if (depth == 2) m_raise();
    }
    void EndElement(int, const XmlName&) override {}

private:
    std::function<void()> m_raise;
};

TEST(XmlReader, GivesAHandlersRefusalItsPlaceAndPassesOtherExceptionsAsTheyAre)
{
    const Part part("<r>\n\n<a/></r>");
    // A Refusal thrown by a handler says only what is wrong; the reader adds the part, the line of
    // the element and the caller's code.
    Thrower refusing([] { throw Refusal("the a is not welcome"); });
    TestSupport::ExpectPlatformError([&] { part.Read(refusing); }, 4300113,
                                     "Cannot read part.xml, line 3: the a is not welcome");
    // An exception of another type has to leave Read unchanged, neither wrapped nor swallowed.
    Thrower failing([] { throw std::out_of_range("no such a"); });
    EXPECT_THROW(part.Read(failing), std::out_of_range);
}

TEST(XmlReader, TellsHostileRefusalsFromOtherFailures)
{
    // Gives back the exception itself, or an empty pointer if the part was read.
    auto failureOf = [](const std::string& xml, XmlHandler& handler) {
        const Part part(xml);
        try {
            part.Read(handler, {}, kPlainErrors);
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    };
    Recorder recorder;
    // Three ways of going past what the reader allows: a document type, 300 levels where 256 are
    // allowed, and 5000 attributes where 4096 are.
    EXPECT_TRUE(IsHostileRefusal(failureOf(EntityBomb(), recorder)));
    EXPECT_TRUE(IsHostileRefusal(failureOf(Repeated("<a>", 300) + Repeated("</a>", 300), recorder)));
    EXPECT_TRUE(IsHostileRefusal(failureOf("<x" + Attributes(5000) + "/>", recorder)));
    // A malformed document and a handler's own refusal are ordinary failures, not hostile ones.
    EXPECT_FALSE(IsHostileRefusal(failureOf("<r><a></r>", recorder)));
    Thrower refusing([] { throw Refusal("the a is not welcome"); });
    EXPECT_FALSE(IsHostileRefusal(failureOf("<r><a/></r>", refusing)));
    // The same words in an unrelated exception do not count, so the decision cannot rest on the
    // message text alone.
    EXPECT_FALSE(IsHostileRefusal(std::make_exception_ptr(std::runtime_error(
        "a document type declaration is not allowed"))));
    EXPECT_FALSE(IsHostileRefusal(std::exception_ptr()));
}

TEST(XmlReader, KeepsAPartWithinItsBudget)
{
    TestSupport::ScratchDirectory directory;
    const std::string path = directory.File("part.zip");
    // Two mebibytes of blanks deflate to a few kilobytes, which justify one.
    TestSupport::WriteZip(path, {{"part.xml", "<r>" + std::string(2u << 20, ' ') + "</r>"}});
    const ZipFile package(path);
    const ZipFile::Entry entry = package.GetEntries().front();
    Recorder recorder;
    // The size is 2097152 blanks plus 7 bytes of tags, 2097159 in all. The few compressed bytes
    // allow only the minimum of 1048576, so the declared size is enough to refuse the part.
    TestSupport::ExpectPlatformError(
        [&] { ReadXmlPart(package, entry, "part.xml", recorder, {}, kLineErrors); }, 4300113,
        "Cannot read part.xml: it declares 2097159 bytes, more than the 1048576 its package can hold");
    XmlReader lying("part.xml", recorder, {}, kPlainErrors);
    // The pair holds the limit and the declared size. The limit would admit the part, but it is
    // declared one byte short, and that byte is what gets refused.
    TestSupport::ExpectPlatformError([&] { lying.Read(package, entry.name, {entry.size, entry.size - 1}); }, 4300221,
                                     "Cannot read part.xml: it holds more than the 2097158 bytes it declares");
    XmlReader capped("part.xml", recorder, {}, kPlainErrors);
    // Without a declared size only the limit applies, and the message names the limit instead.
    TestSupport::ExpectPlatformError([&] { capped.Read(package, entry.name, {1000, std::nullopt}); }, 4300221,
                                     "Cannot read part.xml: larger than 1000 bytes");
    // A recorder of its own, so that nothing handed on by the refused reads can appear in the
    // comparison. Limit and declared size equal the true size here, which is still accepted.
    Recorder wholeRecorder;
    XmlReader whole("part.xml", wholeRecorder, {}, kPlainErrors);
    EXPECT_NO_THROW(whole.Read(package, entry.name, {entry.size, entry.size}));
    EXPECT_EQ(wholeRecorder.events, (std::vector<std::string>{"1 |r|r", "1 end r"}));
}

TEST(XmlReader, RefusesCDataAndXIncludeOnlyInsideSealedElements)
{
    XmlOptions options;
    // A sealed element is identified by namespace and local name together; the prefix in the
    // document plays no part.
    options.sealedElements = {{"urn:t", "meta"}};
    const std::string root = "<r xmlns:t=\"urn:t\" xmlns:v=\"urn:v\" xmlns:xi=\"http://www.w3.org/2001/XInclude\">\n";
    const std::string include = "<xi:include href=\"other.xml\"/>";
    struct Case {
        const char* content;
        std::string xml;
        const char* refusal;
    };
    // The seal covers the element and its descendants at any depth shown here, and ends with its
    // end tag: the CDATA and include after an empty t:meta are accepted. A meta of another
    // namespace is not sealed.
    const Case cases[] = {
        {"cdata in the sealed element", "<t:meta><![CDATA[x]]></t:meta>", "the meta element holds a CDATA section"},
        {"cdata below it", "<t:meta><v:a><v:b><![CDATA[x]]></v:b></v:a></t:meta>", "the meta element holds a CDATA section"},
        {"xinclude in it", "<t:meta>" + include + "</t:meta>", "the meta element holds an XInclude element"},
        {"xinclude below it", "<t:meta><v:a>" + include + "</v:a></t:meta>", "the meta element holds an XInclude element"},
        {"both outside it", "<![CDATA[x]]>" + include + "<t:meta/><![CDATA[y]]>" + include, nullptr},
        {"another namespace's meta", "<v:meta><![CDATA[x]]>" + include + "</v:meta>", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const Part part(root + c.xml + "</r>");
        Recorder recorder;
        if (!c.refusal) {
            EXPECT_NO_THROW(part.Read(recorder, options));
            continue;
        }
        TestSupport::ExpectPlatformError([&] { part.Read(recorder, options); }, 4300113,
                                         std::string("Cannot read part.xml, line 2: ") + c.refusal + ", which is not allowed");
    }
}

TEST(XmlReader, NamesElementsAndAttributesInTheFormAskedFor)
{
    // The default namespace applies to elements but not to attributes, so y has no namespace in
    // any form, while p:x has one.
    const Part part("<r xmlns=\"urn:a\" xmlns:p=\"urn:p\" p:x=\"1\" y=\"2\">t<p:c/>u</r>");
    struct Case {
        XmlNames names;
        std::vector<std::string> events;
    };
    // AsWritten resolves nothing: the uri stays empty and the xmlns declarations show up as
    // attributes. The other two resolve namespaces and drop the declarations. Expanded gives
    // "urn:p x" for the attribute p:x, and Qualified keeps the prefix in attributes and in the
    // qualified name.
    const Case cases[] = {
        {XmlNames::AsWritten, {"1 |r|r [xmlns]=urn:a [xmlns:p]=urn:p [p:x]=1 [y]=2", "2 |p:c|p:c", "2 end p:c", "1 end r"}},
        {XmlNames::Expanded, {"1 urn:a|r|r [urn:p x]=1 [y]=2", "2 urn:p|c|c", "2 end c", "1 end r"}},
        {XmlNames::Qualified, {"1 urn:a|r|r [p:x]=1 [y]=2", "2 urn:p|c|p:c", "2 end c", "1 end r"}},
    };
    for (const Case& c : cases) {
        XmlOptions options;
        options.names = c.names;
        Recorder recorder;
        part.Read(recorder, options);
        EXPECT_EQ(recorder.events, c.events);
        // The part does hold text, but it is delivered only on request.
        EXPECT_EQ(recorder.text, "");
    }
    XmlOptions withText;
    withText.bText = true;
    Recorder recorder;
    part.Read(recorder, withText);
    // Text on both sides of the child arrives in document order.
    EXPECT_EQ(recorder.text, "tu");
}

} // namespace
