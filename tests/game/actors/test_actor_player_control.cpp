// The player's control of the hero in the actor room, through real key
// presses: Escape, Space and Enter open and close the pause menu, the
// inventory ring and the collections screen by their rules; an open screen
// holds the hero still; Q sends the
// interactable's message unless the climb prompt or the overlay is up, and
// starts a climb where one is possible; E skips the hero's own line. Then the
// climb and drop tests on probe results, and the glow of a death.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/object/VnNodeCast.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "physics/VnCollisionMesh.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestActorRoomFixture.h"

namespace
{
// The default keys of the hero's input node: walk, buttons 0 to 4.
struct PlayerKeys
{
    static constexpr uint32_t W = 26, Q = 20, E = 8, Space = 44, Enter = 40, Escape = 41;
};

// The game's screens as plain switches, and what reached them.
class Screens : public VnTestActorServices
{
public:
    bool IsInventoryOpen() override { return m_bInventory; }
    bool IsCollectionsOpen() override { return m_bCollections; }
    bool IsPauseMenuOpen() override { return m_bPause; }
    bool IsDecisionActive() override { return m_bDecision; }
    bool IsMiniGameActive() override { return m_bMiniGame; }
    void OpenInventory(VnNodeBase*, VnNodeBase* pFocus, bool bOpen) override
    {
        m_bInventory = bOpen;
        m_pHandedFocus = pFocus;
        m_calls.push_back(bOpen ? "inventory open" : "inventory close");
    }
    void CloseInventoryNow() override
    {
        m_bInventory = false;
        m_calls.push_back("inventory close now");
    }
    void OpenCollections(int iSource, bool bOpen) override
    {
        m_bCollections = bOpen;
        m_calls.push_back(std::string(bOpen ? "collections open " : "collections close ") + std::to_string(iSource));
    }
    void OpenPauseMenu(VnNodeBase*, bool bOpen) override
    {
        m_bPause = bOpen;
        m_calls.push_back(bOpen ? "pause open" : "pause close");
    }
    void ShowClimbPrompt(bool bShow) override
    {
        m_uiHudFlags = bShow ? (m_uiHudFlags | 0x4u) : (m_uiHudFlags & ~0x4u);
        m_calls.push_back(bShow ? "climb prompt" : "climb prompt hidden");
    }
    bool IsInteractOverlayOn() override { return m_bOverlay; }
    bool IsSubtitleActive(int iSlot) override { return iSlot == m_iActiveLine; }
    void SkipSubtitle(int iSlot) override
    {
        m_calls.push_back("skip " + std::to_string(iSlot));
        if (iSlot == m_iActiveLine) m_iActiveLine = -1;
    }

    bool m_bInventory = false, m_bCollections = false, m_bPause = false, m_bDecision = false, m_bOverlay = false;
    bool m_bMiniGame = false;
    VnNodeBase* m_pHandedFocus = nullptr;
    std::vector<std::string> m_calls;
    int m_iActiveLine = -1;
};

class PlayerControl : public VnTestActorRoomFixture
{
protected:
    void SetUp() override
    {
        VnTestActorRoomFixture::SetUp();
        if (HasFatalFailure()) return;
        m_pBox = VnNodeAs<VnSgEntityNode>(m_pRoom->Find("Box:0"));
        ASSERT_NE(nullptr, m_pBox);
        m_previous = VnInstallActorServices(m_screens);
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_CLEAR_AND_PUSH);
        for (int i = 0; i < 2; ++i) m_pRoom->Frame();
        ASSERT_EQ(BEHAVIOUR_HUMANCONTROL, m_pHero->m_BehaviourMachine.TopId());
    }
    void TearDown() override
    {
        VnInstallActorServices(m_previous);
        m_pRoom.reset();
    }
    // A key pressed for one frame, then released for one.
    void Tap(uint32_t uiKey)
    {
        m_pRoom->m_input.SetKey(uiKey, true);
        m_pRoom->Frame();
        m_pRoom->m_input.SetKey(uiKey, false);
        m_pRoom->Frame();
    }
    // The box in reach of the hero, with an interact message.
    void OfferBox()
    {
        VnTestActorServices::Interactable box;
        box.focusPoint = VnVector4(0.0f, 0.5f, 1.2f, 0.0f);
        box.colour = VnVector4(0.0f, 0.0f, 1.0f, 0.8f);
        box.bMessage = true;
        m_pOffered = m_screens.InteractableOf(m_pBox);
        m_pOffered->facts = box;
        m_pHero->Perception().AddInteractCandidate(m_pOffered, m_pBox);
    }
    Screens m_screens;
    VnActorServiceProviders m_previous;
    VnSgEntityNode* m_pBox = nullptr;
    VnTestInteractable* m_pOffered = nullptr; // the box's interactable, once offered
};
} // namespace

TEST_F(PlayerControl, TheKeysOpenAndCloseTheScreensAndAnOpenScreenHoldsTheHero)
{
    OfferBox();
    Tap(PlayerKeys::Space); // the ring opens with the box in focus handed to it
    Tap(PlayerKeys::Space); // and closes again
    Tap(PlayerKeys::Escape);
    Tap(PlayerKeys::Space); // refused while the pause menu is open
    Tap(PlayerKeys::Enter); // refused as well
    Tap(PlayerKeys::Escape);
    Tap(PlayerKeys::Enter);  // the collections screen opens, from the player's key (0)
    Tap(PlayerKeys::Space);  // refused while the collections screen is open
    Tap(PlayerKeys::Escape); // the pause menu opens over it and closes it
    Tap(PlayerKeys::Escape);
    Tap(PlayerKeys::Space);
    Tap(PlayerKeys::Escape); // the pause menu closes the open ring at once
    const std::vector<std::string> expected = {
        "inventory open",     "inventory close",     "pause open",          "collections close 0", "pause close",
        "collections open 0", "pause open",          "collections close 0", "pause close",         "inventory open",
        "pause open",         "collections close 0", "inventory close now"};
    EXPECT_EQ(expected, m_screens.m_calls);
    EXPECT_EQ(m_pOffered, m_screens.m_pHandedFocus);
    EXPECT_TRUE(m_screens.m_bPause);
    EXPECT_FALSE(m_screens.m_bInventory);

    // The open pause menu holds the hero still while W is held.
    m_pRoom->m_input.SetKey(PlayerKeys::W, true);
    for (int i = 0; i < 30; ++i) m_pRoom->Frame();
    EXPECT_EQ(0.0f, m_pHero->Movement().GetTargetSpeed());
    EXPECT_EQ(0.0f, m_pHero->Movement().GetCurrentSpeed());
    EXPECT_EQ(0u, m_screens.m_uiHudFlags & 0x1u);
    EXPECT_FALSE(m_screens.m_bPromptShown);
    // Closed again, W walks the hero at once.
    m_pRoom->m_input.SetKey(PlayerKeys::W, false);
    Tap(PlayerKeys::Escape);
    m_pRoom->m_input.SetKey(PlayerKeys::W, true);
    for (int i = 0; i < 5; ++i) m_pRoom->Frame();
    EXPECT_GT(m_pHero->Movement().GetTargetSpeed(), 0.0f);
    EXPECT_EQ(0.0f, m_pHero->m_fIdleTime);
    // Opened while the hero walks (W still held), the pause menu stops it on the frame it opens.
    m_pRoom->m_input.SetKey(PlayerKeys::Escape, true);
    m_pRoom->Frame();
    EXPECT_TRUE(m_screens.m_bPause);
    EXPECT_EQ(0.0f, m_pHero->Movement().GetTargetSpeed());
    m_pRoom->m_input.SetKey(PlayerKeys::Escape, false);
    m_pRoom->m_input.SetKey(PlayerKeys::W, false);
}

// The stick's deflection scales the walk: the target speed is the maximum times the move's length, along the
// move's level direction, however small; no deflection stands the hero still.
TEST_F(PlayerControl, TheTargetSpeedIsTheMaximumTimesTheSticksDeflection)
{
    m_pHero->Movement().SetMaxSpeed(6.0f);
    struct Case
    {
        float x, z;
        float fSpeed;
        float fFacingX, fFacingZ;
    };
    const Case cases[] = {{0.0f, 0.5f, 3.0f, 0.0f, 1.0f},
                          {0.6f, 0.8f, 6.0f, 0.6f, 0.8f},
                          {-0.15f, 0.0f, 0.9f, -1.0f, 0.0f},
                          {0.0f, 0.0005f, 0.003f, 0.0f, 1.0f},
                          {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        VnActorControlInput input;
        input.MoveDirection = VnVector4(c.x, 0.0f, c.z, 0.0f);
        m_pHero->SetControlInput(input);
        ASSERT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId());
        m_pHero->m_BehaviourMachine.GetTop()->Update();
        EXPECT_NEAR(c.fSpeed, m_pHero->Movement().GetTargetSpeed(), 1e-5f) << c.x << " " << c.z;
        EXPECT_NEAR(c.fFacingX, m_pHero->Movement().GetMoveDirection().x, 1e-5f) << c.x << " " << c.z;
        EXPECT_NEAR(c.fFacingZ, m_pHero->Movement().GetMoveDirection().z, 1e-5f) << c.x << " " << c.z;
    }
    // Standing still the idle time grows by the frame time (1/30 s) and the move time is 0; moving, the other way
    // round.
    const float dt = m_pHero->GetDeltaTime();
    ASSERT_GT(dt, 0.0f);
    m_pHero->m_fIdleTime = m_pHero->m_fMoveTime = 0.0f;
    for (int i = 1; i <= 2; ++i) {
        m_pHero->SetControlInput(VnActorControlInput());
        m_pHero->m_BehaviourMachine.GetTop()->Update();
        EXPECT_FLOAT_EQ(dt * static_cast<float>(i), m_pHero->m_fIdleTime) << i;
        EXPECT_EQ(0.0f, m_pHero->m_fMoveTime);
    }
    VnActorControlInput walk;
    walk.MoveDirection = VnVector4(0.0f, 0.0f, 1.0f, 0.0f);
    m_pHero->SetControlInput(walk);
    m_pHero->m_BehaviourMachine.GetTop()->Update();
    EXPECT_EQ(0.0f, m_pHero->m_fIdleTime);
    EXPECT_FLOAT_EQ(dt, m_pHero->m_fMoveTime);
    // Stopping again starts the move time over.
    m_pHero->SetControlInput(VnActorControlInput());
    m_pHero->m_BehaviourMachine.GetTop()->Update();
    EXPECT_EQ(0.0f, m_pHero->m_fMoveTime);
    EXPECT_FLOAT_EQ(dt, m_pHero->m_fIdleTime);
    m_pHero->SetControlInput(walk);
    m_pHero->m_BehaviourMachine.GetTop()->Update();
    // A frame of no time (or a tenth of a microsecond) moves nobody: the target speed is 0, the way is still taken.
    for (const float fDelta : {0.0f, 1.0e-7f}) {
        m_pRoom->m_frames.m_fDelta = fDelta;
        walk.MoveDirection = VnVector4(-1.0f, 0.0f, 0.0f, 0.0f);
        m_pHero->SetControlInput(walk);
        m_pHero->m_BehaviourMachine.GetTop()->Update();
        EXPECT_EQ(0.0f, m_pHero->Movement().GetTargetSpeed()) << fDelta;
        EXPECT_EQ(-1.0f, m_pHero->Movement().GetMoveDirection().x) << fDelta;
    }
    m_pRoom->m_frames.m_fDelta = 1.0f / 30.0f;
    m_pHero->SetControlInput(walk);
    m_pHero->m_BehaviourMachine.GetTop()->Update();
    EXPECT_NEAR(6.0f, m_pHero->Movement().GetTargetSpeed(), 1e-5f);
}

// A decision screen takes the ring's and the cards' keys; a mini-game takes the ring's only, the cards' screen still
// opens over it. Either holds the hero still, and the pause key is never refused.
TEST_F(PlayerControl, ADecisionOrAMiniGameRefusesTheRingAndADecisionTheCardsToo)
{
    struct Case
    {
        bool bDecision, bMiniGame;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {true, false, {"pause open", "collections close 0", "pause close"}},
        {false, true, {"collections open 0", "pause open", "collections close 0", "pause close"}},
    };
    for (const Case& c : cases) {
        m_screens.m_calls.clear();
        m_screens.m_bCollections = false;
        m_screens.m_bDecision = c.bDecision;
        m_screens.m_bMiniGame = c.bMiniGame;
        Tap(PlayerKeys::Space);
        Tap(PlayerKeys::Enter);
        Tap(PlayerKeys::Escape);
        Tap(PlayerKeys::Escape);
        EXPECT_EQ(c.calls, m_screens.m_calls) << c.bDecision;
        EXPECT_FALSE(m_screens.m_bInventory);
    }
}

// A waiting hero stands still and picks its focus only while the interactables' overlay or their highlight mode is
// on; it sends the interact message on Q with the overlay on, never in highlight mode.
TEST_F(PlayerControl, AWaitingHeroUsesWhatItFacesOnlyWhileTheOverlayIsOn)
{
    OfferBox();
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_CLEAR_AND_PUSH);
    struct Case
    {
        bool bOverlay, bHighlight;
        bool bFocus;
        int iMessages;
    };
    const Case cases[] = {
        {false, false, false, 0}, {true, false, true, 1}, {false, true, true, 0}, {true, true, true, 0}};
    for (const Case& c : cases) {
        m_pHero->Perception().ClearInteractableFocus();
        m_pOffered->iMessagesSent = 0;
        m_screens.m_bOverlay = c.bOverlay;
        m_screens.m_bHighlightMode = c.bHighlight;
        m_pHero->MoveInDirection(VnVector4(1.0f, 0.0f, 0.0f, 0.0f), 3.0f);
        Tap(PlayerKeys::Q);
        EXPECT_EQ(BEHAVIOUR_WAIT, m_pHero->m_BehaviourMachine.TopId());
        EXPECT_EQ(c.bFocus ? m_pOffered : nullptr, m_pHero->Perception().GetFocusInteractable())
            << c.bOverlay << c.bHighlight;
        EXPECT_EQ(c.iMessages, m_pOffered->iMessagesSent) << c.bOverlay << c.bHighlight;
        EXPECT_EQ(0.0f, m_pHero->Movement().GetTargetSpeed());
        EXPECT_NEAR(1.0f, m_pHero->Movement().GetFacing().z, 1e-5f); // its own forward again
    }
}

TEST_F(PlayerControl, TheInteractKeyAndTheSkipKey)
{
    OfferBox();
    Tap(PlayerKeys::Q);
    EXPECT_EQ(1, m_pOffered->iMessagesSent);
    m_screens.m_uiHudFlags |= 0x4u; // the climb prompt is up
    Tap(PlayerKeys::Q);
    m_screens.m_uiHudFlags &= ~0x4u;
    m_screens.m_bOverlay = true;
    Tap(PlayerKeys::Q);
    EXPECT_EQ(1, m_pOffered->iMessagesSent);
    m_screens.m_bOverlay = false;
    m_pRoom->Frame(); // held frames are not presses
    m_pRoom->m_input.SetKey(PlayerKeys::Q, true);
    for (int i = 0; i < 3; ++i) m_pRoom->Frame();
    EXPECT_EQ(2, m_pOffered->iMessagesSent);

    // E skips the hero's own line; the slot is forgotten once the line is gone.
    m_screens.m_calls.clear();
    m_pHero->Dialogue().SetSkippableSubtitle(7);
    m_screens.m_iActiveLine = 7;
    m_pRoom->Frame();
    EXPECT_EQ(7, m_pHero->Dialogue().GetSkippableSubtitle());
    Tap(PlayerKeys::E);
    EXPECT_EQ(std::vector<std::string>{"skip 7"}, m_screens.m_calls);
    EXPECT_EQ(-1, m_pHero->Dialogue().GetSkippableSubtitle());
}

namespace
{
// A wall or ledge triangle 2 m wide and 1 m high, facing -Z (toward a hero looking along +Z).
struct Facing
{
    VnTNodeRef<VnCollObject_Mesh> mesh{new VnCollObject_Mesh()};
    VnSurfaceWords words;
    VnCollisionTriangle triangle;
    Facing(uint32_t uiFlags, float fHeight)
    {
        mesh->vertices.push_back(VnVector4(-1.0f, 0.0f, 1.0f, 1.0f));
        mesh->vertices.push_back(VnVector4(1.0f, 0.0f, 1.0f, 1.0f));
        mesh->vertices.push_back(VnVector4(0.0f, fHeight, 1.0f, 1.0f));
        words.m_uiLogicFlags = uiFlags;
        triangle.owner = mesh.Get();
        triangle.surfaceWords = &words;
        triangle.vertices[0] = 0;
        triangle.vertices[1] = 1;
        triangle.vertices[2] = 2;
    }
};
} // namespace

// The drop test against a ledge 1 m tall facing the hero's way (+Z) and the others below: how far ahead its edge
// is, the wall beyond, how far down, the ledge face's height and its turn from the hero's way.
static void ExpectTheDropCases(VnSgActorNode& hero, const Facing& ledge)
{
    VnActorProbeResults& r = hero.m_Physics.m_current;
    Facing shortLedge(0x100u, 0.79f), lowestLedge(0x100u, 0.8f), ledge39(0x100u, 1.0f), ledge41(0x100u, 1.0f);
    shortLedge.triangle.faceNormal = lowestLedge.triangle.faceNormal = VnVector4(0.0f, 0.0f, 1.0f, 0.0f);
    // Faces turned 39 and 41 degrees from the hero's way: cos 39 = 0.777146 is within the 40 degrees (0.76604).
    ledge39.triangle.faceNormal = VnVector4(0.629320f, 0.0f, 0.777146f, 0.0f);
    ledge41.triangle.faceNormal = VnVector4(0.656059f, 0.0f, 0.754710f, 0.0f);
    const float r0 = hero.m_Physics.m_fCapsuleRadius; // 0.5
    ASSERT_FLOAT_EQ(0.5f, r0);
    struct DropCase
    {
        const char* pcName;
        const VnCollisionTriangle* pLedge;
        float fLedge, fWall, fDrop, fDropAhead;
        bool bDrop;
    };
    const float kNone = VnActorProbeResults::kNone;
    const DropCase dropCases[] = {
        {"a metre down at the edge", &ledge.triangle, 0.5f, -1.0f, -1.0f, kNone, true},
        {"the edge 0.6 m ahead (radius + 0.1)", &ledge.triangle, 0.6f, -1.0f, -1.0f, kNone, true},
        {"the edge 0.61 m ahead", &ledge.triangle, 0.61f, -1.0f, -1.0f, kNone, false},
        {"no edge", &ledge.triangle, kNone, -1.0f, -1.0f, kNone, false},
        {"no ledge triangle", nullptr, 0.5f, -1.0f, -1.0f, kNone, false},
        {"a wall 1.39 m ahead", &ledge.triangle, 0.5f, 1.39f, -1.0f, kNone, false},
        {"a wall 1.4 m ahead", &ledge.triangle, 0.5f, 1.4f, -1.0f, kNone, true},
        {"a wall touching (0 m)", &ledge.triangle, 0.5f, 0.0f, -1.0f, kNone, false},
        {"0.8 m down", &ledge.triangle, 0.5f, -1.0f, -0.8f, kNone, false},
        {"1.2 m down", &ledge.triangle, 0.5f, -1.0f, -1.2f, kNone, false},
        {"level here, a metre down further on", &ledge.triangle, 0.5f, -1.0f, 0.0f, -1.0f, true},
        {"a ledge face under 0.8 m", &shortLedge.triangle, 0.5f, -1.0f, -1.0f, kNone, false},
        {"a ledge face of 0.8 m", &lowestLedge.triangle, 0.5f, -1.0f, -1.0f, kNone, true},
        {"a ledge turned 39 degrees", &ledge39.triangle, 0.5f, -1.0f, -1.0f, kNone, true},
        {"a ledge turned 41 degrees", &ledge41.triangle, 0.5f, -1.0f, -1.0f, kNone, false},
    };
    for (const DropCase& c : dropCases) {
        r = VnActorProbeResults();
        r.m_pLedgeTriangle = c.pLedge;
        r.m_fLedgeDistance = c.fLedge;
        r.m_fWallDistance = c.fWall;
        r.m_fDrop = c.fDrop;
        r.m_fDropAhead = c.fDropAhead;
        EXPECT_EQ(c.bDrop, hero.CanDrop()) << c.pcName;
    }
}

TEST_F(PlayerControl, TheClimbAndDropTestsStartTheirActions)
{
    Facing wall(0x400u, 1.0f);
    wall.triangle.faceNormal = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
    struct Case
    {
        const char* pcName;
        float fDistance;
        uint32_t uiFlags;
        float fNormalZ; // the wall's normal (0, y, z) at this z, y making it unit
        bool bBlocked;
        bool bClimb;
    };
    const Case cases[] = {
        {"facing it 1 m away", 1.0f, 0x400u, -1.0f, false, true},
        {"at 1.5 m, too far", 1.5f, 0x400u, -1.0f, false, false},
        {"just under 1.5 m", 1.49f, 0x400u, -1.0f, false, true},
        {"touching", 0.0f, 0x400u, -1.0f, false, true},
        {"no wall", -1.0f, 0x400u, -1.0f, false, false},
        {"not climbable", 1.0f, 0x200u, -1.0f, false, false},
        {"blocked", 1.0f, 0x400u, -1.0f, true, false},
        {"60 degrees off the face (cos 0.5)", 1.0f, 0x400u, -0.5f, false, false},
        {"59 degrees off", 1.0f, 0x400u, -0.5151f, false, true},
    };
    for (const Case& c : cases) {
        VnActorProbeResults& r = m_pHero->m_Physics.m_current;
        r = VnActorProbeResults();
        wall.words.m_uiLogicFlags = c.uiFlags;
        r.m_fWallDistance = c.fDistance;
        r.m_bBlocked = c.bBlocked;
        r.m_bHasWallPart = true;
        r.m_pWallTriangle = &wall.triangle;
        r.m_vWallNormal = VnVector4(std::sqrt(1.0f - c.fNormalZ * c.fNormalZ), 0.0f, c.fNormalZ, 0.0f);
        EXPECT_EQ(c.bClimb, m_pHero->CanClimb()) << c.pcName;
    }
    // Facing a climbable face 1 m away, but with no part of the wall found or without its triangle: no climb.
    for (const bool bPart : {false, true}) {
        VnActorProbeResults& r = m_pHero->m_Physics.m_current;
        r = VnActorProbeResults();
        wall.words.m_uiLogicFlags = 0x400u;
        r.m_fWallDistance = 1.0f;
        r.m_bHasWallPart = bPart;
        r.m_pWallTriangle = bPart ? nullptr : &wall.triangle;
        r.m_vWallNormal = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
        EXPECT_FALSE(m_pHero->CanClimb()) << bPart;
    }
    // A climb possible shows the prompt once; Q then climbs (the action has a state, so it is pushed).
    VnActorProbeResults& r = m_pHero->m_Physics.m_current;
    r = VnActorProbeResults();
    r.m_fWallDistance = 1.0f;
    r.m_bHasWallPart = true;
    wall.words.m_uiLogicFlags = 0x400u;
    r.m_pWallTriangle = &wall.triangle;
    r.m_vWallNormal = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
    VnActorStateBase* pControl = m_pHero->m_BehaviourMachine.GetTop();
    m_screens.m_calls.clear();
    // A busy MOVING keeps a push as the machine's request, where it can be
    // seen (the climb itself pops at once without a ledge from the physics).
    m_pHero->m_ActionMachine.GetTop()->SetStatus(ACTOR_STATE_BUSY);
    pControl->Update();
    pControl->Update();
    EXPECT_EQ(std::vector<std::string>{"climb prompt"}, m_screens.m_calls);
    EXPECT_EQ(-1, m_pHero->m_ActionMachine.GetPendingId());
    m_pHero->m_ControlInput.ButtonPressed[0] = 1.0f;
    pControl->Update();
    m_pHero->m_ControlInput.ButtonPressed[0] = 0.0f;
    EXPECT_EQ(ACTOR_REQUEST_PUSH, m_pHero->m_ActionMachine.GetPendingKind());
    EXPECT_EQ(ACTION_CLIMB_1M, m_pHero->m_ActionMachine.GetPendingId());
    m_pHero->m_ActionMachine.ClearPending();
    // Once nothing can be climbed the prompt goes.
    r.m_fWallDistance = -1.0f;
    m_pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH);
    pControl->Update();
    ASSERT_FALSE(m_screens.m_calls.empty());
    EXPECT_EQ("climb prompt hidden", m_screens.m_calls.back());
    EXPECT_EQ(0u, m_screens.m_uiHudFlags & 0x4u);

    // A ledge 1 m tall facing the hero's way (+Z), 0.5 m ahead; the ground 1 m down.
    Facing ledge(0x100u, 1.0f);
    ledge.triangle.faceNormal = VnVector4(0.0f, 0.0f, 1.0f, 0.0f);
    ASSERT_NO_FATAL_FAILURE(ExpectTheDropCases(*m_pHero, ledge));
    // Walking at the edge drops; standing there does not.
    r = VnActorProbeResults();
    r.m_pLedgeTriangle = &ledge.triangle;
    r.m_fLedgeDistance = 0.5f;
    r.m_fDrop = -1.0f;
    m_pHero->m_ActionMachine.GetTop()->SetStatus(ACTOR_STATE_BUSY); // the push waits where it can be seen
    m_pHero->Movement().SetSpeed(0.001f);
    pControl->Update();
    EXPECT_EQ(-1, m_pHero->m_ActionMachine.GetPendingId());
    m_pHero->Movement().SetSpeed(1.0f);
    pControl->Update();
    EXPECT_EQ(ACTION_DROP_1M, m_pHero->m_ActionMachine.GetPendingId());
    m_pHero->m_ActionMachine.ClearPending();
}

TEST_F(PlayerControl, ADeathByBeamOrStingGlowsAnExplosionDoesNot)
{
    struct Case
    {
        uint32_t uiCause;
        float r, g, b, a;
        uint32_t uiGlow;
        const char* pcEvent; // the death's dialogue event, said whatever the draw
    };
    const Case cases[] = {
        {ACTOR_DEATH_BEAM, 0.0f, 0.0f, 1.0f, 1.0f, 1u, "Hero:0 DeathByBeam"},
        {ACTOR_DEATH_ELECTRIC, 0.0f, 0.0f, 1.0f, 1.0f, 1u, "Hero:0 DeathByElectricity"},
        {ACTOR_DEATH_VENOM, 0.0f, 1.0f, 0.0f, 1.0f, 1u, "Hero:0 DeathBySting"},
        {ACTOR_DEATH_EXPLOSION, 0.0f, 0.0f, 0.0f, 0.0f, 0u, "Hero:0 DeathByExplosion"},
        {ACTOR_DEATH_OTHER, 0.0f, 0.0f, 0.0f, 0.0f, 0u, nullptr},
    };
    VnSgEntityNode* pBody = m_pHero->GetEntity();
    ASSERT_NE(nullptr, pBody);
    VnTNodeRef<VnSgNode> dialogue(new VnSgNode());
    dialogue->SetTag("lua_dialogue");
    m_pHero->AddChild(dialogue.Get());
    for (const Case& c : cases) {
        m_screens.m_scriptCalls.clear();
        pBody->m_Colours.GlowColourAdd = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
        pBody->m_Colours.EnableGlow = 0;
        m_pHero->m_uiDeathCause = c.uiCause;
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_DEAD, ACTOR_SWITCH_CLEAR_AND_PUSH);
        m_pRoom->Frame();
        const VnVector4& glow = pBody->m_Colours.GlowColourAdd;
        EXPECT_EQ(c.uiGlow, pBody->m_Colours.EnableGlow) << c.uiCause;
        EXPECT_EQ(c.r, glow.x);
        EXPECT_EQ(c.g, glow.y);
        EXPECT_EQ(c.b, glow.z);
        EXPECT_EQ(c.a, glow.w);
        EXPECT_EQ(ACTION_DEATH, m_pHero->m_ActionMachine.TopId());
        EXPECT_EQ(c.pcEvent ? std::vector<std::string>{c.pcEvent} : std::vector<std::string>{}, m_screens.m_scriptCalls)
            << c.uiCause;
    }
}
