// The build options of a package's build ticket.
#include "PackageReadFixture.h"

namespace {

using namespace PackageReadFixture;

TEST_F(PackageReadTest, DefaultsThenOverridesByUuid)
{
    const auto model = ReadWithTicket(R"(<Defaults><Property Name="speed">1</Property><Property Name="power"> 7 </Property></Defaults>)"
                                      R"(<PartOverrides><Part uuid=")" + std::string(kUuidB) +
                                      R"("><Property Name="speed">2</Property></Part><Part><Property Name="speed">3</Property></Part></PartOverrides>)");
    EXPECT_EQ(Option(*model, "speed"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Option(*model, "power"), (std::vector<std::string>{"7", "7", "7"}));
    EXPECT_EQ(model->GetBuildStrategyMap().size(), 2u);
}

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
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options.at("").str(), "anonymous");
    EXPECT_EQ(options.at("layer").str(), "2 mm");
}

TEST_F(PackageReadTest, WithoutATicketThereAreNoOptions)
{
    const auto model = Read(Package3MF::MeshObject(1, ""), Item(1));
    EXPECT_TRUE(model->GetBuildStrategyMap().empty());
    EXPECT_EQ(model->GetBuildItems()[0]->GetOption("speed").str(), "");
}

TEST_F(PackageReadTest, AnUnreadableTicketIsRefused)
{
    Package3MF::Write(m_path, Package3MF::Model(Package3MF::MeshObject(1, ""), Item(1)),
                      {{"BuildTicket.mbt", "<MtlsBuildTicket><Defaults>"}});
    TestSupport::ExpectPlatformError([&] { M::Read3MF(m_path); }, 4300221,
                                     "Cannot read BuildTicket.mbt: no element found at line 1");
    Package3MF::Write(m_path, Package3MF::Model(Package3MF::MeshObject(1, ""), Item(1)),
                      {{"BuildTicket.mbt", "<Ticket/>"}});
    TestSupport::ExpectPlatformError([&] { M::Read3MF(m_path); }, 4300221,
                                     "Missing element MtlsBuildTicket in BuildTicket.mbt");
}

} // namespace
