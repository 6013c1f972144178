// The player's focus among interactables: the box's prompt within reach, the candidate most
// nearly along the view, letting go when control leaves, and the glow in highlight mode.
#include "tests/game/actors/actor_room_fixture.h"
#include "tests/support/engine/VnTestSeam.h"

TEST_F(ActorRoom, TheBoxsPromptShowsWithinReachAndGoesBeyondIt)
{
    // The level's interactables offer the box while the hero stands within 1.5 m
    // of it; its focus point is its centre, its glow blue at strength 0.8.
    VnTestActorServices::Interactable box;
    box.focusPoint = VnVector4(0.0f, 0.5f, 1.2f, 0.0f);
    box.colour = VnVector4(0.0f, 0.0f, 1.0f, 0.8f);
    box.iType = 1; // EXAMINE
    Offered(m_pBox)->facts = box;
    auto offer = [&]() {
        m_pHero->Perception().ClearInteractCandidates();
        const VnVector4 hero = m_pHero->GetEntityWorldMatrix().vTran;
        const float dx = hero.x - 0.0f, dz = hero.z - 1.2f;
        if (dx * dx + dz * dz <= 1.5f * 1.5f) m_pHero->Perception().AddInteractCandidate(Offered(m_pBox), m_pBox);
        m_pHero->Perception().PickInteractFocus();
    };
    offer(); // the hero at the origin: 1.2 m away
    EXPECT_EQ(Offered(m_pBox), m_pHero->Perception().GetFocusInteractable());
    EXPECT_EQ(m_pBox, m_pHero->Perception().GetFocusEntity());
    ExpectRow(m_pHero->Perception().GetFocusPoint(), 0.0f, 0.5f, 1.2f, "focus point");
    EXPECT_TRUE(m_pRoom->m_services.m_bPromptShown);
    EXPECT_EQ(1, m_pRoom->m_services.m_iInteractType);
    EXPECT_EQ(0x1u, m_pRoom->m_services.m_uiHudFlags);
    EXPECT_EQ(1u, m_pBox->m_Colours.EnableGlow);
    EXPECT_FLOAT_EQ(0.8f, m_pBox->m_Colours.GlowColourAdd.w);

    // Placed 2 m behind the origin, the hero is 3.2 m from the box: beyond reach.
    VnMatrix44 away = VnMatrix44::MakeIdentity();
    away.SetTranslation(0.0f, 0.0f, -2.0f);
    ASSERT_NE(nullptr, m_pHero->PlaceAt(away));
    offer();
    EXPECT_EQ(nullptr, m_pHero->Perception().GetFocusInteractable());
    EXPECT_FALSE(m_pRoom->m_services.m_bPromptShown);
    EXPECT_EQ(0u, m_pRoom->m_services.m_uiHudFlags);
    EXPECT_EQ(0u, m_pBox->m_Colours.EnableGlow);
    ExpectRow(m_pHero->Perception().GetFocusPoint(), 0.0f, 0.0f, 0.0f, "cleared");

    // Back at the edge of reach (1.5 m exactly): offered again.
    away.SetTranslation(0.0f, 0.0f, -0.3f);
    m_pHero->PlaceAt(away);
    offer();
    EXPECT_EQ(Offered(m_pBox), m_pHero->Perception().GetFocusInteractable());
    EXPECT_TRUE(m_pRoom->m_services.m_bPromptShown);
}

// Of the candidates the focus is the one whose focus point lies most nearly along the view, seen from where the view
// camera stands. The box's point (0, 0.5, 1.2) and the crate's (-3, 0.5, 4): from (0, 1, -4) looking along +Z the box
// is 5.73 degrees off the view (cosine 0.9954) and the crate 20.9 (0.934); from (-3, 1, 0) the box is 68.5 degrees off
// (0.367) and the crate 7.1 (0.992).
TEST_F(ActorRoom, TheFocusIsTheCandidateMostNearlyAlongTheViewFromWhereItStands)
{
    VnTestCameraEye view;
    const VnTestSeam<VnCameraServices> cameraSeam(&VnSeams::SetCameras, &view);
    VnTNodeRef<VnSgEntityNode> crate(new VnSgEntityNode());
    VnTestActorServices::Interactable box, item;
    box.focusPoint = VnVector4(0.0f, 0.5f, 1.2f, 0.0f);
    box.colour = VnVector4(0.0f, 0.0f, 1.0f, 0.8f);
    item.focusPoint = VnVector4(-3.0f, 0.5f, 4.0f, 0.0f);
    item.colour = VnVector4(1.0f, 0.0f, 0.0f, 0.8f);
    Offered(m_pBox)->facts = box;
    Offered(crate.Get())->facts = item;
    for (const auto& [fX, fZ, pExpected] : {std::tuple{0.0f, -4.0f, static_cast<VnNodeBase*>(m_pBox)},
                                            {-3.0f, 0.0f, static_cast<VnNodeBase*>(crate.Get())}}) {
        for (uint32_t b = 0; b < 2; ++b) view.m_camera->GetWorldMatrixForWrite(b).SetTranslation(fX, 1.0f, fZ);
        m_pHero->Perception().ClearInteractCandidates();
        m_pHero->Perception().AddInteractCandidate(Offered(m_pBox), m_pBox);
        m_pHero->Perception().AddInteractCandidate(Offered(crate.Get()), crate.Get());
        m_pHero->Perception().PickInteractFocus();
        EXPECT_EQ(Offered(pExpected), m_pHero->Perception().GetFocusInteractable()) << fX;
        m_pHero->Perception().ClearInteractableFocus();
    }
}

// The player's focus belongs to the player's control: when the hero is handed to another behaviour (a wait, a cut
// scene) the box loses its glow and the prompt goes.
TEST_F(ActorRoom, LeavingThePlayersControlLetsTheFocusGo)
{
    VnTestActorServices::Interactable box;
    box.focusPoint = VnVector4(0.0f, 0.5f, 1.2f, 0.0f);
    box.colour = VnVector4(0.0f, 0.0f, 1.0f, 0.8f);
    Offered(m_pBox)->facts = box;
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    ASSERT_EQ(BEHAVIOUR_HUMANCONTROL, m_pHero->m_BehaviourMachine.TopId());
    m_pHero->Perception().ClearInteractCandidates();
    m_pHero->Perception().AddInteractCandidate(Offered(m_pBox), m_pBox); // 1.2 m away: in reach
    m_pHero->Perception().PickInteractFocus();
    ASSERT_EQ(Offered(m_pBox), m_pHero->Perception().GetFocusInteractable());
    ASSERT_TRUE(m_pRoom->m_services.m_bPromptShown);
    ASSERT_EQ(1u, m_pBox->m_Colours.EnableGlow);
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    ASSERT_EQ(BEHAVIOUR_WAIT, m_pHero->m_BehaviourMachine.TopId());
    EXPECT_EQ(nullptr, m_pHero->Perception().GetFocusInteractable());
    EXPECT_EQ(nullptr, m_pHero->Perception().GetFocusEntity());
    EXPECT_FALSE(m_pRoom->m_services.m_bPromptShown);
    EXPECT_EQ(0u, m_pRoom->m_services.m_uiHudFlags);
    EXPECT_EQ(0u, m_pBox->m_Colours.EnableGlow);
    EXPECT_EQ(0.0f, m_pBox->m_Colours.GlowColourAdd.w);
}

// Of the interactables in reach, the one nearest the centre of the view is the focus; on a tie, the first offered.
TEST_F(ActorRoom, TheFocusIsTheMostCentredInteractableAndTheFirstOnATie)
{
    // Points 3 m ahead at the hero's feet: one on the centre line and two 1 m to either side, which the view from
    // the line (x = 0) sees at the same angle.
    VnTNodeRef<VnSgTransformNode> left = VnTestPointNode(1.0f, 0.5f, 3.0f), right = VnTestPointNode(-1.0f, 0.5f, 3.0f),
                                  centre = VnTestPointNode(0.0f, 0.5f, 3.0f);
    const std::pair<VnSgTransformNode*, float> points[] = {
        {left.Get(), 1.0f}, {right.Get(), -1.0f}, {centre.Get(), 0.0f}};
    for (const auto& [pNode, fX] : points) {
        VnTestActorServices::Interactable item;
        item.focusPoint = VnVector4(fX, 0.5f, 3.0f, 0.0f);
        item.colour = VnVector4(0.0f, 0.0f, 1.0f, 0.8f);
        Offered(pNode)->facts = item;
    }
    struct Case
    {
        const char* pcName;
        std::vector<VnNodeBase*> offered;
        VnNodeBase* pExpected;
    };
    const Case cases[] = {{"left then right", {left.Get(), right.Get()}, left.Get()},
                          {"right then left", {right.Get(), left.Get()}, right.Get()},
                          {"the centre last", {left.Get(), right.Get(), centre.Get()}, centre.Get()},
                          {"the centre first", {centre.Get(), left.Get()}, centre.Get()}};
    for (const Case& c : cases) {
        m_pHero->Perception().ClearInteractableFocus();
        m_pHero->Perception().ClearInteractCandidates();
        for (VnNodeBase* p : c.offered) m_pHero->Perception().AddInteractCandidate(Offered(p), p);
        m_pHero->Perception().PickInteractFocus();
        EXPECT_EQ(Offered(c.pExpected), m_pHero->Perception().GetFocusInteractable()) << c.pcName;
        // Its entity is the one offered with it, not one left from an earlier frame's candidates.
        EXPECT_EQ(c.pExpected, m_pHero->Perception().GetFocusEntity()) << c.pcName;
    }
}

// The focus glows in its colour (w the strength): with every entity below it, or only the top one when the
// interactable says so; at strength 0 it is still the focus with its prompt but does not glow. A cleared focus puts
// out the whole tree. With the highlight switch on, every candidate glows and no prompt is shown.
TEST_F(ActorRoom, TheFocusGlowsWithItsTreeOrAloneNotAtStrengthZeroAndAllCandidatesInHighlightMode)
{
    VnTNodeRef<VnSgEntityNode> lid(new VnSgEntityNode());
    m_pBox->AddChild(lid.Get());
    // A knob on a hinge below the box (the hinge draws nothing) glows with the lid.
    VnTNodeRef<VnSgTransformNode> hinge(new VnSgTransformNode());
    VnTNodeRef<VnSgEntityNode> knob(new VnSgEntityNode());
    m_pBox->AddChild(hinge.Get());
    hinge->AddChild(knob.Get());
    VnTestActorServices& services = m_pRoom->m_services;
    struct Case
    {
        float fStrength;
        bool bOnlyTop;
        uint32_t uiBox, uiLid; // the glow switches after the pick
    };
    // A faint glow (0.05) is lit and put out as a strong one is.
    for (const Case& c :
         {Case{0.8f, false, 1u, 1u}, Case{0.8f, true, 1u, 0u}, Case{0.0f, false, 0u, 0u}, Case{0.05f, false, 1u, 1u}}) {
        VnTestActorServices::Interactable box;
        box.focusPoint = VnVector4(0.0f, 0.5f, 1.2f, 0.0f);
        box.colour = VnVector4(0.0f, 1.0f, 0.0f, c.fStrength);
        box.bOnlyTop = c.bOnlyTop;
        Offered(m_pBox)->facts = box;
        m_pHero->Perception().ClearInteractCandidates();
        m_pHero->Perception().AddInteractCandidate(Offered(m_pBox), m_pBox);
        m_pHero->Perception().PickInteractFocus();
        EXPECT_EQ(Offered(m_pBox), m_pHero->Perception().GetFocusInteractable()) << c.fStrength;
        EXPECT_TRUE(services.m_bPromptShown) << c.fStrength;
        EXPECT_EQ(c.uiBox, m_pBox->m_Colours.EnableGlow) << c.fStrength << c.bOnlyTop;
        EXPECT_EQ(c.uiLid, lid->m_Colours.EnableGlow) << c.fStrength << c.bOnlyTop;
        EXPECT_EQ(c.uiLid, knob->m_Colours.EnableGlow) << c.fStrength << c.bOnlyTop;
        if (c.uiLid) {
            EXPECT_EQ(c.fStrength, lid->m_Colours.GlowColourAdd.w);
            EXPECT_EQ(c.fStrength, knob->m_Colours.GlowColourAdd.w);
        }
        if (c.uiBox) {
            EXPECT_EQ(1.0f, m_pBox->m_Colours.GlowColourAdd.y);
        }
        m_pHero->Perception().ClearInteractableFocus();
        EXPECT_EQ(0u, m_pBox->m_Colours.EnableGlow);
        EXPECT_EQ(0.0f, m_pBox->m_Colours.GlowColourAdd.w) << c.fStrength;
        EXPECT_EQ(0u, lid->m_Colours.EnableGlow);
        EXPECT_EQ(0u, knob->m_Colours.EnableGlow);
        EXPECT_FALSE(services.m_bPromptShown);
    }
    // An interactable that names another entity to glow lights that one in the candidate's place.
    {
        VnTNodeRef<VnSgEntityNode> shape(new VnSgEntityNode());
        Offered(m_pBox)->facts.pGlowOverride = shape.Get();
        Offered(m_pBox)->facts.colour.w = 0.8f;
        m_pHero->Perception().ClearInteractCandidates();
        m_pHero->Perception().AddInteractCandidate(Offered(m_pBox), m_pBox);
        m_pHero->Perception().PickInteractFocus();
        EXPECT_EQ(shape.Get(), m_pHero->Perception().GetFocusEntity());
        EXPECT_EQ(1u, shape->m_Colours.EnableGlow);
        EXPECT_EQ(0u, m_pBox->m_Colours.EnableGlow);
        m_pHero->Perception().ClearInteractableFocus();
        EXPECT_EQ(0u, shape->m_Colours.EnableGlow);
        Offered(m_pBox)->facts.pGlowOverride = nullptr;
    }
    // While the HUD holds its prompts (flag 0x4) the focus is taken but no prompt shown.
    services.m_uiHudFlags = 0x4u;
    m_pHero->Perception().ClearInteractCandidates();
    m_pHero->Perception().AddInteractCandidate(Offered(m_pBox), m_pBox);
    m_pHero->Perception().PickInteractFocus();
    EXPECT_EQ(Offered(m_pBox), m_pHero->Perception().GetFocusInteractable());
    EXPECT_FALSE(services.m_bPromptShown);
    EXPECT_EQ(0x4u, services.m_uiHudFlags);
    m_pHero->Perception().ClearInteractableFocus();
    services.m_uiHudFlags = 0;
    // Highlight mode: the box and a point beside it both glow; a prompt shown before is taken down.
    VnTNodeRef<VnSgEntityNode> crate(new VnSgEntityNode());
    VnTestActorServices::Interactable item;
    item.focusPoint = VnVector4(1.0f, 0.5f, 1.2f, 0.0f);
    item.colour = VnVector4(1.0f, 0.0f, 0.0f, 0.5f);
    Offered(crate.Get())->facts = item;
    Offered(m_pBox)->facts.colour.w = 0.8f;
    m_pHero->Perception().ClearInteractCandidates();
    m_pHero->Perception().AddInteractCandidate(Offered(m_pBox), m_pBox);
    m_pHero->Perception().PickInteractFocus();
    ASSERT_TRUE(services.m_bPromptShown);
    services.m_bHighlightMode = true;
    m_pHero->Perception().AddInteractCandidate(Offered(crate.Get()), crate.Get());
    m_pHero->Perception().PickInteractFocus();
    EXPECT_FALSE(services.m_bPromptShown);
    EXPECT_EQ(1u, m_pBox->m_Colours.EnableGlow);
    EXPECT_EQ(1u, crate->m_Colours.EnableGlow);
    EXPECT_EQ(0.5f, crate->m_Colours.GlowColourAdd.w);
    // Leaving highlight mode puts out every candidate's glow and forgets the candidates and the focus.
    services.m_bHighlightMode = false;
    m_pHero->Perception().ClearEveryCandidateGlow();
    EXPECT_EQ(0u, m_pBox->m_Colours.EnableGlow);
    EXPECT_EQ(0u, crate->m_Colours.EnableGlow);
    EXPECT_EQ(nullptr, m_pHero->Perception().GetFocusInteractable());
    EXPECT_EQ(nullptr, m_pHero->Perception().GetFocusEntity());
    m_pHero->Perception().PickInteractFocus(); // nothing left to pick
    EXPECT_EQ(nullptr, m_pHero->Perception().GetFocusInteractable());
    EXPECT_EQ(0u, m_pBox->m_Colours.EnableGlow);
}
