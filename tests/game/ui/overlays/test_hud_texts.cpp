// The HUD's prompts with the HUD's elements in a small package: the verb each interaction type writes, the prompt
// colour it shows, and the swap while a prompt is up.
#include <gtest/gtest.h>

#include <string>

#include "TolvarTool/Siff/ObjectEntry.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/ui/overlays/VnAdventureGame_Hud.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "tests/support/engine/VnTestUiTextScene.h"

namespace
{
class PromptHud : public VnAdventureGame_Hud
{
public:
    void MarkShown() { m_iShown = 1; }
};

constexpr const char* kBlueText = "HUD\\STRING_BLU";
constexpr const char* kGreenText = "HUD\\STRING_GREEN";
constexpr const char* kBlue = "HUD\\INT_ANIM_BLU";
constexpr const char* kGreen = "HUD\\INT_ANIM__GREEN";

class HudTexts : public ::testing::Test
{
protected:
    void SetUp() override { static_cast<PromptHud&>(m_manager.GetHud()).MarkShown(); }
    VnAdventureGame_Hud& Hud() { return m_manager.GetHud(); }
    static bool Shown(const char* pcElement)
    {
        const CObjectEntry* p = ToolFindObjectByHash(TolvarHash(pcElement));
        return p && p->m_bShown;
    }
    // The prompt's colour groups shown: "blue", "green", "both" or "none".
    static std::string ShownGroups()
    {
        const bool bBlue = Shown(kBlue), bGreen = Shown(kGreen);
        return bBlue && bGreen ? "both" : bBlue ? "blue" : bGreen ? "green" : "none";
    }
    // Both verb texts back to the package's "-".
    static void ClearTexts()
    {
        for (const char* pc : {kBlueText, kGreenText}) ToolSetTextByHash(TolvarHash(pc), TolvarHash("VN_TEST_UNSET"));
    }

    VnTestUiTextScene m_scene{"HUD",
                              {kBlueText, kGreenText, kBlue, kGreen},
                              {{"NULL", "null"},
                               {"EXAMINE", "examine"},
                               {"CLIMB", "climb"},
                               {"PUSH", "push"},
                               {"PICK_UP", "pick up"},
                               {"JUMP", "jump"},
                               {"TALK", "talk"},
                               {"USE", "use"},
                               {"FACT", "fact"},
                               {"COLLECT", "collect"}}};
    VnAdventureGame_HudManager m_manager;
};
} // namespace

// Types 0 to 9 write their verb into the blue prompt's text, facts (8) and collectables (9) into the green one; a type
// outside the ten writes nothing.
TEST_F(HudTexts, EachTypeWritesItsVerbIntoThePromptOfItsColour)
{
    const char* const apcVerbs[10] = {"null", "examine", "climb", "push", "pick up",
                                      "jump", "talk",    "use",   "fact", "collect"};
    for (int iType = 0; iType < 10; ++iType) {
        ClearTexts();
        Hud().SetInteractType(iType);
        const bool bGreen = iType == 8 || iType == 9;
        EXPECT_EQ(VnTestUiTextScene::Text(bGreen ? kGreenText : kBlueText), apcVerbs[iType]) << iType;
        EXPECT_EQ(VnTestUiTextScene::Text(bGreen ? kBlueText : kGreenText), "-") << iType;
    }
    for (const int iType : {-1, 10}) {
        ClearTexts();
        Hud().SetInteractType(iType);
        EXPECT_EQ(VnTestUiTextScene::Text(kBlueText), "-") << iType;
        EXPECT_EQ(VnTestUiTextScene::Text(kGreenText), "-") << iType;
    }
}

// A prompt shows its colour's group and hides the other; moving the focus from an examine object (blue) to a fact
// (green) while the prompt is up swaps the groups at once; the climb prompt is blue and says "climb".
TEST_F(HudTexts, APromptShowsItsColourAndSwapsWhileUp)
{
    Hud().SetInteractType(9);
    Hud().ShowInteractPrompt(0, 1);
    EXPECT_EQ(ShownGroups(), "green");
    EXPECT_EQ(VnTestUiTextScene::Text(kGreenText), "collect");
    Hud().ShowInteractPrompt(1, 0);
    EXPECT_EQ(ShownGroups(), "none");

    Hud().SetInteractType(1);
    Hud().ShowInteractPrompt(0, 1);
    EXPECT_EQ(ShownGroups(), "blue");
    Hud().SetInteractType(8);
    EXPECT_EQ(ShownGroups(), "green");
    EXPECT_EQ(VnTestUiTextScene::Text(kGreenText), "fact");
    // Green to green: no swap.
    Hud().SetInteractType(9);
    EXPECT_EQ(ShownGroups(), "green");
    // Back to blue (use).
    Hud().SetInteractType(7);
    EXPECT_EQ(ShownGroups(), "blue");
    EXPECT_EQ(VnTestUiTextScene::Text(kBlueText), "use");

    Hud().ShowInteractPrompt(1, 0);
    ClearTexts();
    m_manager.ShowClimbPrompt(1);
    EXPECT_EQ(ShownGroups(), "blue");
    EXPECT_EQ(VnTestUiTextScene::Text(kBlueText), "climb");
}
