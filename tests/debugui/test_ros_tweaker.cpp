// The tweaker: its panel and close knob, the profile rows BuildTree lists,
// wheel editing of float and unsigned rows within their limits, saving a
// profile whole and reloading it, and damaged or strange profiles.
#include <cstring>
#include <fstream>
#include <string>

#include "core/object/VnAttribute.h"
#include "debugui/tweaker/VnROSTweeker.h"
#include "host/os/VnHostFile.h"
#include "platform/files/VnFileManager.h"
#include "tests/debugui/test_ros_fixture.h"
#include "tests/support/host/VnTestScopedEnv.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace
{
class RosTweakerTest : public RosTest
{
protected:
    void SetUp() override
    {
        RosTest::SetUp();
        m_pRoot = m_pRos->GetTweekerRoot();
        ASSERT_NE(m_pRoot, nullptr);
        m_pFiles = VnFileManager::GetInstance();
        if (m_pFiles) {
            VnHostClearFolderCache();
            m_pFiles->SetDataRoot(m_folder.Path().c_str());
        }
    }
    // One frame with the pointer at p (in the overlay scene) and the left button as given.
    void Frame(float x, float y, bool bPressed, bool bHeld, float fWheel = 0.0f)
    {
        VnTweekerPointer() = VnVector4(x, y, -0.006f, 0);
        m_mouse.Set(0, 0, bHeld ? 0x20u : 0u, bPressed ? 0x20u : 0u, fWheel);
        m_pRoot->Update();
    }
    // The profiles' folder in the user's data folder (the data tree is left alone).
    std::string ProfileFile(const char* pcName) const
    {
        return m_folder.P(std::string("user/Corvane/Tweaker/") + pcName);
    }
    std::string ReadFile(const char* pcName) const { return VnTestReadWholeFile(ProfileFile(pcName)); }
    VnTweekerRootPanel* m_pRoot = nullptr;
    VnFileManager* m_pFiles = nullptr;
    VnTestTempFolder m_folder{"vn_tweaker"};
    VnTestScopedEnv m_userData{"XDG_DATA_HOME", m_folder.P("user")};
};
} // namespace

TEST_F(RosTweakerTest, PanelStartsInPlaceAndTheCloseKnobHidesTheOverlayWindow)
{
    EXPECT_FLOAT_EQ(m_pRoot->GetPosition().x, -500.0f);
    EXPECT_FLOAT_EQ(m_pRoot->GetPosition().y, 20.0f);
    EXPECT_FLOAT_EQ(m_pRoot->m_afRect[0], -100.0f);
    EXPECT_FLOAT_EQ(m_pRoot->m_afRect[3], 1200.0f);
    ASSERT_EQ(m_pRoot->m_children.size(), 1u); // the knob
    auto* pKnob = dynamic_cast<VnTweekerKnob*>(m_pRoot->m_children[0].get());
    ASSERT_NE(pKnob, nullptr);
    EXPECT_FLOAT_EQ(pKnob->GetPosition().x, -190.0f);
    EXPECT_EQ(pKnob->m_auiCentre[1], 0xFFFF0000u);
    EXPECT_EQ(pKnob->m_auiCentre[2], 0x7F7F0000u); // half-intensity red

    // Drawn once, the knob sits at (rect.x + width - 190, rect.y - 10) = (-90, 590) from the
    // panel, its rectangle 10 wide around it; a press there hides the overlay window.
    m_pRoot->Render();
    EXPECT_FLOAT_EQ(pKnob->m_afRect[0], -95.0f);
    EXPECT_FLOAT_EQ(pKnob->m_afRect[1], 595.0f);
    VnSgWindowNode* pWindow = m_pRos->GetOverlayWindow();
    ASSERT_NE(pWindow, nullptr);
    pWindow->SetBaseFlagBits(VN_BF_ENABLED);
    Frame(-500.0f - 90.0f, 20.0f + 590.0f, true, true);
    EXPECT_EQ(pWindow->GetBaseFlags() & VN_BF_ENABLED, 0u);
    EXPECT_TRUE(pKnob->HasFlag(VN_TWEEK_ACTIVE));
    Frame(0.0f, 0.0f, true, true); // a press elsewhere: the knob is let go
    EXPECT_FALSE(pKnob->HasFlag(VN_TWEEK_ACTIVE));
}

TEST_F(RosTweakerTest, DraggingKeepsThePointersOffsetAndTakesItsDepth)
{
    Frame(-490.0f, 0.0f, true, true); // inside the panel, 10 right of and 20 below its position
    EXPECT_TRUE(m_pRoot->HasFlag(VN_TWEEK_DRAGGING));
    Frame(-400.0f, 50.0f, false, true);
    EXPECT_FLOAT_EQ(m_pRoot->GetPosition().x, -410.0f);
    EXPECT_FLOAT_EQ(m_pRoot->GetPosition().y, 70.0f);
    EXPECT_FLOAT_EQ(m_pRoot->GetPosition().z, -0.006f);
    Frame(-300.0f, 50.0f, false, false); // let go: it stays
    EXPECT_FLOAT_EQ(m_pRoot->GetPosition().x, -410.0f);
}

TEST_F(RosTweakerTest, BuildTreeListsTheProfileCommandsAndRowsEditWithinLimits)
{
    // A float row limited to 0..2 and an unsigned row limited to 0..3, of the caller's own.
    float fValue = 1.0f;
    uint32_t uiValue = 1;
    VnAttribute* pRoot = m_pRoot->GetRootAttribute();
    VnAttributeType gain(7u, 0.0f, 2.0f), count(5u, 0u, 3u);
    const float fMin = 0.0f, fMax = 2.0f;
    std::memcpy(&gain.m_uiMin, &fMin, 4);
    std::memcpy(&gain.m_uiMax, &fMax, 4);
    count.m_uiMin = 0;
    count.m_uiMax = 3;
    pRoot->AddChild(VnAttributeDesc("Gain", gain, &fValue));
    pRoot->AddChild(VnAttributeDesc("Count", count, &uiValue));
    pRoot->AddChild(VnAttributeDesc("Secret", VnAttributeType(0x10007u, 0.0f, 2.0f), &fValue));
    m_pRoot->BuildTree();
    // The knob, the root row, the two rows, then 14 of BuildTree's children; the hidden one is not listed.
    ASSERT_EQ(m_pRoot->m_children.size(), 1u + 1u + 2u + 14u);
    auto row = [&](size_t i) { return dynamic_cast<VnTweekerValueItem*>(m_pRoot->m_children[i].get()); };
    EXPECT_STREQ(row(1)->m_pAttribute->GetName().GetCStr(), "VnTweekerRoot");
    EXPECT_FLOAT_EQ(row(1)->GetPosition().y, -30.0f);
    EXPECT_STREQ(row(2)->Text().c_str(), "Gain: 1.000000");
    EXPECT_STREQ(row(3)->Text().c_str(), "Count: 1 (1)");
    EXPECT_STREQ(row(5)->m_pAttribute->GetName().GetCStr(), "Save_Profile_0");
    EXPECT_FLOAT_EQ(row(17)->GetPosition().y, -30.0f - 16 * 15.0f);
    EXPECT_STREQ(row(17)->m_pAttribute->GetName().GetCStr(), "Reload_Profile_5");

    // One wheel step: 0.1 on the float; 1.0 with the left button held.
    row(2)->Edit(1.0f, false);
    EXPECT_NEAR(fValue, 1.1f, 1e-6f);
    row(2)->Edit(1.0f, true);
    EXPECT_NEAR(fValue, 2.0f, 1e-6f); // 2.1 held at the maximum
    // The unsigned row stays within 0..3 both ways.
    for (int i = 0; i < 5; ++i) row(3)->Edit(-10.0f, true);
    EXPECT_EQ(uiValue, 0u);
    row(3)->Edit(40.0f, true);
    EXPECT_EQ(uiValue, 3u);
    EXPECT_STREQ(row(3)->Text().c_str(), "Count: 3 (3)");
}

TEST_F(RosTweakerTest, ProfilesSaveWholeReloadAndRefuseDamage)
{
    if (!m_pFiles) GTEST_SKIP() << "no file manager";
    float fValue = 1.5f;
    VnAttribute* pRoot = m_pRoot->GetRootAttribute();
    pRoot->AddChild(VnAttributeDesc("Gain", VnAttributeType(7u, 0.0f, 2.0f), &fValue));
    m_pRoot->BuildTree();
    m_pRoot->SetProfileFileName(2, "tweak2.xml");

    // The row of "Save_Profile_2" active: one frame fires it once.
    auto* pSave = dynamic_cast<VnTweekerValueItem*>(m_pRoot->m_children[3 + 1 + 2].get());
    ASSERT_STREQ(pSave->m_pAttribute->GetName().GetCStr(), "Save_Profile_2");
    pSave->SetActive(true);
    pSave->RenderInParent(m_pRoot);
    EXPECT_FALSE(pSave->HasFlag(VN_TWEEK_ACTIVE));
    const std::string saved = ReadFile("tweak2.xml");
    EXPECT_NE(saved.find("<VornicTweekerAttributes>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<Gain>1.5"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("--------------------"), std::string::npos) << "separators are not written";
    // The data tree is left alone: the profile is the user's.
    EXPECT_EQ(VnHostGetPathKind(m_folder.P("tweak2.xml").c_str()), VN_HOST_PATH_NONE);

    // Reloading brings the saved value back.
    fValue = 0.25f;
    EXPECT_TRUE(m_pRoot->ReloadProfile(2));
    EXPECT_FLOAT_EQ(fValue, 1.5f);

    // Names that match nothing: success, values kept, a message.
    std::ofstream(ProfileFile("strange.xml"))
        << "<?xml version=\"1.0\"?>\n<VornicTweekerAttributes><Nothing>3</Nothing></VornicTweekerAttributes>\n";
    m_pRoot->SetProfileFileName(3, "strange.xml");
    VnHostClearFolderCache();
    EXPECT_TRUE(m_pRoot->ReloadProfile(3));
    EXPECT_FLOAT_EQ(fValue, 1.5f);
    EXPECT_STREQ(m_pRos->GetMessageLine(0).m_text.GetCStr(), "Tweaker profile 3: 1 names match no attribute");

    // A damaged profile: refused, nothing changed, a message; a missing one likewise.
    std::ofstream(ProfileFile("damaged.xml")) << "<VornicTweekerAttributes><Gain>0.5</Gai";
    m_pRoot->SetProfileFileName(4, "damaged.xml");
    VnHostClearFolderCache();
    EXPECT_FALSE(m_pRoot->ReloadProfile(4));
    EXPECT_FLOAT_EQ(fValue, 1.5f);
    EXPECT_STREQ(m_pRos->GetMessageLine(0).m_text.GetCStr(), "Tweaker profile 4 is damaged; nothing changed");
    m_pRoot->SetProfileFileName(5, "missing.xml");
    EXPECT_FALSE(m_pRoot->ReloadProfile(5));
    EXPECT_STREQ(m_pRos->GetMessageLine(0).m_text.GetCStr(), "Tweaker profile 5 could not be opened");

    // A value changed after a reload is saved as it is now, not as the profile read it.
    fValue = 0.75f;
    EXPECT_TRUE(m_pRoot->SaveProfile(2));
    const std::string resaved = ReadFile("tweak2.xml");
    EXPECT_NE(resaved.find("<Gain>0.75"), std::string::npos) << resaved;
    fValue = 0.25f;
    VnHostClearFolderCache();
    EXPECT_TRUE(m_pRoot->ReloadProfile(2));
    EXPECT_FLOAT_EQ(fValue, 0.75f);
}

// An item holds the points on its edges: the panel's rectangle runs from
// x -100 to 100 and from y 600 down to -600.
TEST_F(RosTweakerTest, AnItemHoldsThePointsOnItsEdges)
{
    const struct
    {
        float x, y;
        bool bIn;
    } points[] = {{100.0f, 0.0f, true},  {100.5f, 0.0f, false},  {-100.0f, 600.0f, true}, {-100.5f, 0.0f, false},
                  {0.0f, -600.0f, true}, {0.0f, -600.5f, false}, {0.0f, 600.5f, false}};
    for (const auto& pt : points) EXPECT_EQ(m_pRoot->Contains(pt.x, pt.y), pt.bIn) << pt.x << ", " << pt.y;
}

// Commands 1 to 6 save profiles 0 to 5 and 7 to 12 reload them, each letting
// its sender go; 0 and 13 are no command.
TEST_F(RosTweakerTest, CommandsOneToTwelveSaveAndReloadTheSixProfiles)
{
    if (!m_pFiles) GTEST_SKIP() << "no file manager";
    float fValue = 1.5f;
    m_pRoot->GetRootAttribute()->AddChild(VnAttributeDesc("Gain", VnAttributeType(7u, 0.0f, 2.0f), &fValue));
    m_pRoot->BuildTree();
    m_pRoot->SetProfileFileName(0, "first.xml");
    m_pRoot->SetProfileFileName(5, "last.xml");
    VnTweekerItem* pSender = m_pRoot->m_children[0].get();
    auto command = [&](uint32_t uiId) {
        pSender->SetActive(true);
        m_pRoot->OnEvent(pSender, 0, uiId);
        VnHostClearFolderCache();
        return !pSender->HasFlag(VN_TWEEK_ACTIVE);
    };
    EXPECT_TRUE(command(6));
    EXPECT_NE(ReadFile("last.xml").find("<Gain>1.5"), std::string::npos);
    fValue = 0.5f;
    EXPECT_TRUE(command(1));
    EXPECT_NE(ReadFile("first.xml").find("<Gain>0.5"), std::string::npos);
    fValue = 0.25f;
    EXPECT_TRUE(command(12));
    EXPECT_FLOAT_EQ(fValue, 1.5f);
    EXPECT_TRUE(command(7));
    EXPECT_FLOAT_EQ(fValue, 0.5f);
    EXPECT_FALSE(command(13));
    EXPECT_FALSE(command(0));
    EXPECT_FLOAT_EQ(fValue, 0.5f);
}
