// The prop yard as a player opens it ("-Episode 0 -Act 4"): the yard stands on the foes' ground, seen through its
// own camera, and its script takes the crate round its steps while the shark cruises its route.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/object/VnNodeCast.h"
#include "game/enemies/props/VnPropNodes.h"
#include "game/enemies/props/VnPropSharkNodes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "script/VnLuaScriptNodes.h"
#include "tests/support/engine/VnTestFindNode.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneProgram.h"

namespace
{
// The crate's pixels: the only brown of the yard (red over green over blue; the floor is grey-green, the water
// blue, the shark grey and the vis-eye's cone yellow).
std::vector<bool> CratePixels(const VnTestImage& image)
{
    std::vector<bool> mask(static_cast<size_t>(image.m_uiWidth) * image.m_uiHeight);
    for (uint32_t y = 0; y < image.m_uiHeight; ++y)
        for (uint32_t x = 0; x < image.m_uiWidth; ++x) {
            const uint8_t* p = image.At(x, y);
            mask[static_cast<size_t>(y) * image.m_uiWidth + x] = p[0] > p[1] + 15 && p[1] > p[2] + 15;
        }
    return mask;
}

// Whether the node hangs, through its parents, below the scene root.
bool HangsBelow(const VnSgNode* pNode, const VnNodeBase* pRoot)
{
    for (; pNode; pNode = pNode->GetParent())
        if (pNode == pRoot) return true;
    return false;
}
} // namespace

TEST(PropYardProgram, TheYardOpensByItsSwitchesAndItsCrateGoesRoundItsSteps)
{
    VnTestSceneProgram program(320, 180, "4", 0);
    ASSERT_TRUE(program.Start());
    program.Frames(2);
    Halvix_Application& app = program.App();

    // A prototype act 4 is played, not taken for the end of an episode.
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    ASSERT_NE(pGame, nullptr);
    EXPECT_EQ(pGame->GetEpisode(), 0);
    EXPECT_EQ(pGame->GetAct(), 4);

    // The yard's own camera, and the crate and the shark below the drawn ground.
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    ASSERT_NE(pWindows, nullptr);
    VnSgWindowNode* pWindow = pWindows->GetDefaultWindow();
    ASSERT_NE(pWindow, nullptr);
    ASSERT_NE(pWindow->GetActiveCamera(), nullptr);
    EXPECT_STREQ(pWindow->GetActiveCamera()->GetName(), "PropYardCamera:0");
    VnNodeBase* pGround = VnTestFindNode(app, "EnemyYard:0");
    ASSERT_NE(pGround, nullptr);
    auto* pCrate = VnNodeAs<VnSgPropNode>(VnTestFindNode(app, "Crate:0"));
    auto* pShark = VnNodeAs<VnSgPropSharkNode>(VnTestFindNode(app, "Shark:0"));
    ASSERT_NE(pCrate, nullptr);
    ASSERT_NE(pShark, nullptr);
    ASSERT_NE(pCrate->m_pEntity, nullptr);
    EXPECT_TRUE(HangsBelow(pCrate->m_pEntity, pGround));
    // Drawn as its figure, which moves with it.
    auto* pFigure = VnNodeAs<VnSgNode>(VnTestFindNode(app, "CrateFigure:0"));
    ASSERT_NE(pFigure, nullptr);
    EXPECT_EQ(pFigure->GetParent(), pCrate->m_pEntity);
    auto* pScript = VnNodeAs<VnSgLuaScriptNode>(VnTestFindNode(app, "PropYard:0"));
    ASSERT_NE(pScript, nullptr);
    EXPECT_NE(pScript->GetRunState(), VnSgLuaScriptNode::STATE_FAILED);

    // The crate spins about itself where it stands (20, 0, 20), bobbing, and the shark swims on.
    const VnMatrix44 crateBefore = *pCrate->m_pEntity->GetLocalMatrix();
    const VnVector4 sharkBefore = pShark->m_Current.vTran;
    float fTurned = 0.0f, fBob = 0.0f, fAway = 0.0f;
    // On screen: the crate is drawn, and what it covers changes as it turns.
    const std::vector<bool> firstPixels = CratePixels(program.ReadBack());
    size_t uiLeast = std::count(firstPixels.begin(), firstPixels.end(), true), uiMostChanged = 0;
    for (int i = 0; i < 120; ++i) {
        program.Frames(1);
        if (i % 20 == 19) {
            const std::vector<bool> pixels = CratePixels(program.ReadBack());
            uiLeast = std::min<size_t>(uiLeast, std::count(pixels.begin(), pixels.end(), true));
            size_t uiChanged = 0;
            for (size_t k = 0; k < pixels.size(); ++k) uiChanged += pixels[k] != firstPixels[k];
            uiMostChanged = std::max(uiMostChanged, uiChanged);
        }
        const VnMatrix44& now = *pCrate->m_pEntity->GetLocalMatrix();
        fTurned = std::max(fTurned, (now.vRowX - crateBefore.vRowX).Length3());
        fBob = std::max(fBob, std::fabs(now.vTran.y - crateBefore.vTran.y));
        fAway = std::max(fAway, std::hypot(now.vTran.x - 20.0f, now.vTran.z - 20.0f));
    }
    EXPECT_GT(uiLeast, 30u);
    EXPECT_GT(uiMostChanged, 15u);
    EXPECT_GT(fTurned, 0.5f);
    EXPECT_GT(fBob, 0.001f);
    EXPECT_LT(fAway, 0.5f);
    EXPECT_GT((pShark->m_Current.vTran - sharkBefore).Length3(), 1.0f);
}
