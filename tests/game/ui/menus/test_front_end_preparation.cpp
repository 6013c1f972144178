// The splash's last preparation step in its pause: with the front end's scene in as the game node, the scene's
// mirror output is switched off at the lowest graphics level, and only there.
#include <gtest/gtest.h>

#include <memory>

#include "core/VnCoreTypes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameRulesTypes.h"
#include "game/ui/menus/VnFrontEndPreparation.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/core/VnWindowManagerBase.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestSavedThing.h"

TEST(FrontEndPreparation, TheLastStepSwitchesTheMirrorOffAtTheLowestGraphicsLevel)
{
    std::unique_ptr<VnApplication> app;
    // Fills app, which the loop dereferences, so a failed start has to end the test here.
    ASSERT_GT(VnTestStartTypes(app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterRenderCoreTypes,
                                     VnRegisterGameRulesTypes, VnTestRegisterSavedThing}),
              0);
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    ASSERT_NE(pWindows, nullptr);
    ASSERT_NE(pGame, nullptr);
    VnNodeRef mirror(pGame->CreateNodeOfClass(VN_CLASSID("TSTS"), 1));
    ASSERT_TRUE(mirror);
    // Finish() takes no arguments and the test hands it no node, so the mirror is given the name
    // it goes by.
    mirror->SetName("VN_ENTITY_mirror_output:0");
    VnNodeRef scene(pGame->CreateNodeOfClass(VN_CLASSID("TSTS"), 1));
    ASSERT_TRUE(scene);
    // The first two rows each miss one condition: level 0 without a game node, then a game node at
    // level 1. Only the third meets both, and only there is the enabled bit expected to be
    // cleared.
    const struct
    {
        bool bGameNode;
        uint32_t uiQuality;
        bool bEnabledAfter;
    } cases[] = {{false, 0, true}, {true, 1, true}, {true, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "game node " << c.bGameNode << ", level " << c.uiQuality);
        // Set again for each row, so that a bit cleared by one row cannot decide the result of the
        // next.
        mirror->SetBaseFlagBits(VN_BF_ENABLED);
        app->SetGameNode(c.bGameNode ? scene : VnNodeRef());
        pWindows->GetGraphicsSettings().m_uiAppliedQuality = c.uiQuality;
        VnFrontEndPreparation preparation;
        preparation.Finish();
        EXPECT_EQ((mirror->GetBaseFlags() & VN_BF_ENABLED) != 0, c.bEnabledAfter);
    }
    // The application lets go of the scene first, then both nodes are unlinked and released while
    // the registry is still up.
    app->SetGameNode(VnNodeRef());
    mirror->Unlink(1, 1);
    mirror.Release();
    scene->Unlink(1, 1);
    scene.Release();
    VnTestRegistryEnd(app.get());
}
