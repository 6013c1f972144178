// The interactables' debug drawing: the line's colour by the first failing test, lines from the player's
// actor only, and the view, reach and height shapes.
#include "tests/game/rules/interactables_fixture.h"
#include "tests/support/engine/VnTestSeam.h"

TEST_F(Interactables, TheDebugLineTakesTheColourOfTheFirstFailingTest)
{
    VnSgEntityNode* pEntity = Entity(0.0f, 0.0f, 1.0f);
    VnSgInteractableNode* p = Interactable(pEntity);
    VnInteractViewpoint view;
    view.cameraPosition = VnVector4(0.0f, 2.0f, -3.0f, 1.0f);
    EXPECT_EQ(VnAdventureGame_InteractablesManager::DebugColourFor(view, *p), 0xFFFFFFFFu);
    p->DebugRender(); // the shapes, with nobody drawing them
    m_pManager->DebugRender();
    view.cameraPosition = VnVector4(0.0f, 2.0f, 5.0f, 1.0f);
    EXPECT_EQ(VnAdventureGame_InteractablesManager::DebugColourFor(view, *p), 0xFFFFFF00u);
    view.actor = VnTestTranslation(0.0f, 0.0f, 4.0f);
    EXPECT_EQ(VnAdventureGame_InteractablesManager::DebugColourFor(view, *p), 0xFFFF0000u);
    p->m_fFOV = 90.0f; // the cone looks along +Z: an actor behind the object is outside it
    view.actor = VnTestTranslation(0.0f, 0.0f, -1.0f);
    EXPECT_EQ(VnAdventureGame_InteractablesManager::DebugColourFor(view, *p), 0xFF00FF00u);
    p->ClearBaseFlagBits(VN_BF_ACTIVE_UPDATE);
    EXPECT_EQ(VnAdventureGame_InteractablesManager::DebugColourFor(view, *p), 0xFF0000FFu);
    pEntity->ClearBaseFlagBits(VN_BF_ENABLED);
    EXPECT_EQ(VnAdventureGame_InteractablesManager::DebugColourFor(view, *p), 0xFF000000u);
}

// The debug drawing shows the lines from the actor under the player's control to each interactable, and from no
// other actor.
TEST_F(Interactables, TheDebugLinesStartOnlyAtThePlayersActor)
{
    struct Lines final : VnDebugLineDrawer
    {
        int iLines = 0;
        uint32_t uiOdd = 0; // lists with a point left over
        void DrawLineListColour(uint32_t, const VnVector4*, uint32_t uiCount) override
        {
            iLines += uiCount / 2;
            uiOdd += uiCount % 2;
        }
    } lines;
    const VnTestSeam<VnDebugLineDrawer> lineSeam(&VnSeams::SetDebugLines, &lines);
    Interactable(Entity(0.0f, 0.0f, 1.0f));
    Interactable(Entity(2.0f, 0.0f, 1.0f));
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    ASSERT_NE(pGame, nullptr);
    VnTNodeRef<VnSgActorNode> actor(new VnSgActorNode());
    actor->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE | VN_BF_ACTIVE_RENDER);
    ASSERT_EQ(pGame->AddSgNode(actor.Get()), 1);
    const std::pair<uint32_t, int> cases[] = {{BEHAVIOUR_HUMANCONTROL, 2}, {BEHAVIOUR_DEFAULT, 0}};
    for (const auto& [uiBehaviour, iLines] : cases) {
        actor->Current_Behaviour = uiBehaviour;
        lines.iLines = 0;
        m_pManager->DebugRender();
        EXPECT_EQ(lines.iLines, iLines) << uiBehaviour;
        EXPECT_EQ(lines.uiOdd, 0u) << uiBehaviour;
    }
    pGame->RemoveSgNode(actor.Get());
}

// The node's debug shapes: the field of view as a fan about its forward axis, a segment per 10 degrees (white), the
// reach circle in 32 segments (half-transparent white), the height band (yellow) and the entity's box (cyan). At
// (0, 0, 1) looking along +Z with a view of 90 degrees, a reach of 2 m and a height of 1.5 m: the fan's edges end at
// 45 degrees either side, (-1.414214, 0, 2.414214) and (1.414214, 0, 2.414214); its first arc step at -35 degrees,
// (-1.147153, 0, 2.638304); the circle starts straight ahead at (0, 0, 3), then 11.25 degrees on (0.390181,
// 0, 2.961571).
TEST_F(Interactables, TheDebugShapesShowTheViewTheReachTheHeightAndTheBox)
{
    struct Lines final : VnDebugLineDrawer
    {
        std::vector<uint32_t> colours;
        std::vector<std::vector<VnVector4>> lists;
        void DrawLineListColour(uint32_t uiColour, const VnVector4* pPoints, uint32_t uiCount) override
        {
            colours.push_back(uiColour);
            lists.emplace_back(pPoints, pPoints + uiCount);
        }
    } lines;
    VnSgInteractableNode* p = Interactable(Entity(0.0f, 0.0f, 1.0f));
    p->m_fFOV = 90.0f;
    p->m_fDistance = 2.0f;
    p->m_fHeight = 1.5f;
    const VnTestSeam<VnDebugLineDrawer> lineSeam(&VnSeams::SetDebugLines, &lines);
    p->DebugRender();
    ASSERT_EQ(lines.colours, (std::vector<uint32_t>{0xFFFFFFFFu, 0x80FFFFFFu, 0xFFFFFF00u, 0xFF00FFFFu}));
    const auto expect = [&lines](size_t uiList, size_t uiPoint, float x, float y, float z) {
        ASSERT_LT(uiPoint, lines.lists[uiList].size());
        const VnVector4& v = lines.lists[uiList][uiPoint];
        EXPECT_NEAR(v.x, x, 1e-5f) << uiList << " " << uiPoint;
        EXPECT_NEAR(v.y, y, 1e-5f) << uiList << " " << uiPoint;
        EXPECT_NEAR(v.z, z, 1e-5f) << uiList << " " << uiPoint;
    };
    // The fan: two edges from the centre, then nine arc steps.
    ASSERT_EQ(lines.lists[0].size(), 22u);
    expect(0, 0, 0.0f, 0.0f, 1.0f);
    expect(0, 1, -1.414214f, 0.0f, 2.414214f);
    expect(0, 2, 0.0f, 0.0f, 1.0f);
    expect(0, 3, 1.414214f, 0.0f, 2.414214f);
    expect(0, 4, -1.414214f, 0.0f, 2.414214f);
    expect(0, 5, -1.147153f, 0.0f, 2.638304f);
    expect(0, 21, 1.414214f, 0.0f, 2.414214f);
    ASSERT_EQ(lines.lists[1].size(), 64u);
    expect(1, 0, 0.0f, 0.0f, 3.0f);
    expect(1, 1, 0.390181f, 0.0f, 2.961571f);
    expect(1, 63, 0.0f, 0.0f, 3.0f);
    ASSERT_EQ(lines.lists[2].size(), 2u);
    expect(2, 0, 0.0f, -1.5f, 1.0f);
    expect(2, 1, 0.0f, 1.5f, 1.0f);
    EXPECT_EQ(lines.lists[3].size(), 24u); // twelve edges
}
