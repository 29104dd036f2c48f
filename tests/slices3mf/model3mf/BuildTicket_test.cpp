// The build options of a package's build ticket.
#include "PackageReadFixture.h"

#include <chrono>

namespace {

using namespace PackageReadFixture;

// Elements apply in document order, so the defaults put speed 1 on all three items before the
// overrides replace it on two. The Part with kUuidB changes the second item to 2, and the Part
// without a uuid attribute lands on the third item as 3.
TEST_F(PackageReadTest, DefaultsThenOverridesByUuid)
{
    const auto model = ReadWithTicket(R"(<Defaults><Property Name="speed">1</Property><Property Name="power"> 7 </Property></Defaults>)"
                                      R"(<PartOverrides><Part uuid=")" + std::string(kUuidB) +
                                      R"("><Property Name="speed">2</Property></Part><Part><Property Name="speed">3</Property></Part></PartOverrides>)");
    EXPECT_EQ(Option(*model, "speed"), (std::vector<std::string>{"1", "2", "3"}));
    // The value is written as " 7 ", so the expected "7" also shows that spaces at both ends are
    // dropped.
    EXPECT_EQ(Option(*model, "power"), (std::vector<std::string>{"7", "7", "7"}));
    // The model's map is keyed by option name. Overriding speed twice adds no entry, so it holds
    // just speed and power.
    EXPECT_EQ(model->GetBuildStrategyMap().size(), 2u);
}

// Position in the ticket decides, not the kind of element: the override first sets 2 on the second
// item, then the later defaults write 1 on all three items and the 2 is gone.
TEST_F(PackageReadTest, DefaultsAfterOverridesOverwriteThem)
{
    const auto model = ReadWithTicket(R"(<PartOverrides><Part uuid=")" + std::string(kUuidB) +
                                      R"("><Property Name="speed">2</Property></Part></PartOverrides>)"
                                      R"(<Defaults><Property Name="speed">1</Property></Defaults>)");
    EXPECT_EQ(Option(*model, "speed"), (std::vector<std::string>{"1", "1", "1"}));
}

TEST_F(PackageReadTest, PropertiesWithoutNameOrTwiceAndWhitespaceInValues)
{
    const auto model = ReadWithTicket("<Defaults><Property>anonymous</Property><Property Name=\"layer\">1</Property>"
                                      "<Property Name=\"layer\">\n  2 \t mm\n</Property><Other Name=\"x\">9</Other></Defaults>"
                                      "<Comment>ignored</Comment>");
    const M::BuildStrategyMap options = model->GetBuildStrategyMap();
    // Two entries remain of what was written: the property without a Name is kept under the empty
    // key, the repeated layer counts once, and neither Other nor Comment adds an option.
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options.at("").str(), "anonymous");
    // The later layer replaces the earlier 1. Its text "\n  2 \t mm\n" is trimmed, and the inner
    // run of space, tab and space shrinks to one space.
    EXPECT_EQ(options.at("layer").str(), "2 mm");
}

TEST_F(PackageReadTest, WithoutATicketThereAreNoOptions)
{
    const auto model = Read(Package3MF::MeshObject(1, ""), Item(1));
    EXPECT_TRUE(model->GetBuildStrategyMap().empty());
    // Asking for an option that the item does not have gives an empty string, not an error.
    EXPECT_EQ(model->GetBuildItems()[0]->GetOption("speed").str(), "");
}

TEST_F(PackageReadTest, AnUnreadableTicketIsRefused)
{
    // The first ticket breaks off inside Defaults and fails as XML. The second is well-formed but
    // has the wrong root element, which needs a check of its own after parsing.
    Package3MF::Write(m_path, Package3MF::Model(Package3MF::MeshObject(1, ""), Item(1)),
                      {{"BuildTicket.mbt", "<MtlsBuildTicket><Defaults>"}});
    TestSupport::ExpectPlatformError([&] { M::Read3MF(m_path); }, 4300221,
                                     "Cannot read BuildTicket.mbt: no element found at line 1");
    Package3MF::Write(m_path, Package3MF::Model(Package3MF::MeshObject(1, ""), Item(1)),
                      {{"BuildTicket.mbt", "<Ticket/>"}});
    TestSupport::ExpectPlatformError([&] { M::Read3MF(m_path); }, 4300221,
                                     "Missing element MtlsBuildTicket in BuildTicket.mbt");
}

TEST_F(PackageReadTest, ATicketWithADocumentTypeDeclarationIsRefusedAtOnce)
{
    // A one-megabyte ticket that names a 280-byte entity over and over, on
    // 40 build items: gigabytes once expanded.
    std::string references;
    while (references.size() < (1u << 20)) references += "&a0;";
    std::string ticket = Package3MF::Ticket("<Defaults><Property Name=\"p\">" + references + "</Property></Defaults>");
    // A document type declaration has to stand before the root element, hence the insertion at the
    // opening tag.
    ticket.insert(ticket.find("<MtlsBuildTicket"), HostileDeclarations("MtlsBuildTicket"));
    std::string items;
    for (int k = 0; k < 40; ++k) items += Item(1);
    Package3MF::Write(m_path, Package3MF::Model(Package3MF::MeshObject(1, ""), items), {{"Metadata/BuildTicket.mbt", ticket}});
    // The clock starts after the package is written, so the one-second limit covers the read
    // alone. An error raised only after expanding the entities would carry the same code but miss
    // the limit.
    const auto start = std::chrono::steady_clock::now();
    TestSupport::ExpectPlatformError([&] { M::Read3MF(m_path); }, 4300221,
                                     "Cannot read Metadata/BuildTicket.mbt: a document type declaration is not allowed");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(PackageReadTest, OptionsBeyondTheirBoundsAreRefused)
{
    const std::string mebibyte(1u << 20, 'v');
    std::string sixteen;
    // The loop runs 17 times with 1,048,568 bytes each. Every option stays under its own limit,
    // and 16 of them come to 16,777,088 bytes, still within the total; the seventeenth goes over
    // it.
    for (int k = 0; k <= 16; ++k) sixteen += "<Property Name=\"o" + std::to_string(k) + "\">" + mebibyte.substr(0, mebibyte.size() - 8) + "</Property>";
    struct Case {
        const char* what;
        std::string defaults;
        int items;
        std::string message;
    };
    // Each case breaks one bound and keeps the others. The pieces have 600,000 bytes each, so the
    // length must be summed across the XML comment to reach 1,200,000. The last ticket is
    // acceptable by itself, but 300 copies of 1,048,576 bytes make 314,572,800, while 256 copies
    // would just fill the limit.
    const std::vector<Case> cases = {
        {"one option over a mebibyte", "<Property Name=\"big\">" + mebibyte + "v</Property>", 1,
         "Cannot read Metadata/BuildTicket.mbt: the text of option big exceeds 1048576 bytes"},
        {"a long option in pieces", "<Property Name=\"big\">" + mebibyte.substr(0, 600000) + "<!-- -->" + mebibyte.substr(0, 600000) + "</Property>", 1,
         "Cannot read Metadata/BuildTicket.mbt: the text of option big exceeds 1048576 bytes"},
        {"all options over 16 mebibytes", sixteen, 1, "Cannot read Metadata/BuildTicket.mbt: its options exceed 16777216 bytes of text"},
        {"copies on many items over 256 mebibytes", "<Property Name=\"big\">" + mebibyte + "</Property>", 300,
         "The options of BuildTicket.mbt, copied to the 300 build items they apply to, exceed 268435456 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string items;
        for (int k = 0; k < c.items; ++k) items += Item(1);
        Package3MF::Write(m_path, Package3MF::Model(Package3MF::MeshObject(1, ""), items),
                          {{"Metadata/BuildTicket.mbt", Package3MF::Ticket("<Defaults>" + c.defaults + "</Defaults>")}});
        TestSupport::ExpectPlatformError([&] { M::Read3MF(m_path); }, 4300221, c.message);
    }
}

// The limit on one option is inclusive: exactly 1,048,576 bytes pass, where one byte more is
// refused, and the text reaches all three items uncut.
TEST_F(PackageReadTest, OptionsUpToTheirBoundsAreKept)
{
    const std::string mebibyte(1u << 20, 'v');
    const auto model = ReadWithTicket("<Defaults><Property Name=\"big\">" + mebibyte + "</Property></Defaults>");
    EXPECT_EQ(Option(*model, "big"), (std::vector<std::string>(3, mebibyte)));
}

} // namespace
