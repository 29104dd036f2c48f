// Build items: options, mesh-object lookup and the state of a new item.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "slices3mf/model3mf/BuildItem3MF.h"

namespace {

namespace M = TVX::Mfg::AM::Shared::_3MF;

// Checks a build item on its own, without reading a package: the tests make one with the factory
// or the constructor, fill it through its setters and compare what the getters return. They fix
// the defaults, how repeated names and ids resolve, and which input is dropped.
TEST(BuildItem, ANewItemIsEmpty)
{
    const auto item = M::CreateBuildItem(3);
    EXPECT_EQ(item->GetResourceId(), 3);
    EXPECT_EQ(item->GetUuid().str(), "");
    EXPECT_EQ(item->GetObjectName().str(), "");
    EXPECT_TRUE(item->GetOptions().empty());
    EXPECT_TRUE(item->GetMeshObjects().empty());
    EXPECT_EQ(item->GetOption("speed").str(), "");
}

TEST(BuildItem, ANonPositiveIdIsReportedAndKept)
{
    TestSupport::CheckingLevel checking(1);
    const auto item = M::CreateBuildItem(0);
    // The id 0 is reported twice, once as the argument and once as the stored member, yet the item
    // is still made and keeps the 0.
    EXPECT_EQ(item->GetResourceId(), 0);
    EXPECT_EQ(TestSupport::ReportTexts(), (std::vector<std::string>{"Precondition violation(resourceId > 0): ",
                                                                     "Precondition violation(m_resourceId > 0): "}));
}

TEST(BuildItem, ALaterOptionOfTheSameNameWinsAndCaseMatters)
{
    M::BuildItem item(1);
    item.SetOption("speed", "1");
    item.SetOption("speed", "2");
    item.SetOption("Speed", "3");
    EXPECT_EQ(item.GetOption("speed").str(), "2");
    EXPECT_EQ(item.GetOption("Speed").str(), "3");
    EXPECT_EQ(item.GetOptions().size(), 2u);
}

TEST(BuildItem, GetMeshObjectFindsTheFirstWithTheIdOrNone)
{
    M::BuildItem item(9);
    item.AddMeshObject(M::CreateMeshObject(4));
    item.AddMeshObject(M::CreateMeshObject(4));
    // A null mesh object is dropped, so the count below stays at 2.
    item.AddMeshObject(nullptr);
    ASSERT_EQ(item.GetMeshObjects().size(), 2u);
    EXPECT_EQ(item.GetMeshObject(4), item.GetMeshObjects()[0].get());
    // 9 is the item's own id, which must not match in a search for meshes.
    EXPECT_EQ(item.GetMeshObject(9), nullptr);
}

} // namespace
