// The actor's head and where it looks: the neck's cone, what the look falls on (a point, the
// focused interactable, an entity, another actor) and the look-at weight over the react time.
#include "tests/game/actors/actor_room_fixture.h"

TEST_F(ActorRoom, TheHeadTurnsTowardAPointWithinTheNecksCone)
{
    // The head stands at (0, 1.7, 0) looking along +Z. The point (1, 1.7, 1) is
    // 45 degrees to the left of the head, level with it: more than the neck's
    // 35-degree cone, so the look turns 35 degrees about +Y. Its direction is
    // f = (sin 35, 0, cos 35) = (0.573576, 0, 0.819152); the head's rows are
    // Z = f, X = (0, 1, 0.00001) x f = (0.819152, 0.0000057, -0.573576) and
    // Y = f x X = (-0.0000047, 1, 0.0000033). The weight reaches 1 after one
    // second (HeadIKReactTime); five seconds let the spring settle on the point.
    VnTNodeRef<VnSgTransformNode> point = VnTestPointNode(1.0f, 1.7f, 1.0f);
    m_pHero->AI().SetFocus(point.Get());
    point->SetBaseFlagBits(VN_BF_ENABLED);
    for (int i = 0; i < 150; ++i) m_pRoom->Frame();
    EXPECT_FLOAT_EQ(1.0f, m_pHero->Perception().GetLookAtWeight());
    ExpectRow(m_pHero->Perception().GetLookAtPoint(), 1.0f, 1.7f, 1.0f, "spring");
    auto* pAnimator = VnNodeAs<VnSgAnimatorNode>(m_pRoom->Find("HeroRig:0"));
    ASSERT_NE(nullptr, pAnimator);
    EXPECT_FLOAT_EQ(1.0f, pAnimator->GetOverride(2).m_fRotationWeight);
    EXPECT_FLOAT_EQ(0.0f, pAnimator->GetOverride(2).m_fTranslationWeight);
    // The head channel as the animator drew it this frame.
    const VnMatrix44 head = m_pHero->GetChannelWorldMatrix(2);
    ExpectRow(head.vRowZ, 0.573576f, 0.0f, 0.819152f, "Z");
    ExpectRow(head.vRowX, 0.819152f, 0.0f, -0.573576f, "X");
    ExpectRow(head.vRowY, 0.0f, 1.0f, 0.0f, "Y");
    ExpectRow(head.vTran, 0.0f, 1.7f, 0.0f, "position");
}

// In stealth the head keeps still: the look-at lets go of the head channel whatever the focus, and takes it again
// once the stealth is over.
TEST_F(ActorRoom, InStealthTheHeadLetsGoOfWhatItLooksAt)
{
    VnTNodeRef<VnSgTransformNode> point = VnTestPointNode(1.0f, 1.7f, 1.0f);
    m_pHero->AI().SetFocus(point.Get());
    point->SetBaseFlagBits(VN_BF_ENABLED);
    auto* pAnimator = VnNodeAs<VnSgAnimatorNode>(m_pRoom->Find("HeroRig:0"));
    ASSERT_NE(nullptr, pAnimator);
    for (int i = 0; i < 40; ++i) m_pRoom->Frame();
    ASSERT_EQ(1.0f, pAnimator->GetOverride(2).m_fRotationWeight);
    m_pHero->AI().SetStealth(1);
    m_pRoom->Frame();
    EXPECT_EQ(0.0f, pAnimator->GetOverride(2).m_fRotationWeight);
    ExpectRow(m_pHero->GetChannelWorldMatrix(2).vRowZ, 0.0f, 0.0f, 1.0f, "in stealth");
    m_pHero->AI().SetStealth(0);
    m_pRoom->Frame();
    EXPECT_EQ(1.0f, pAnimator->GetOverride(2).m_fRotationWeight);
}

TEST_F(ActorRoom, TheNecksConeNarrowsAsTheLookGoesDown)
{
    // The head at the origin, the neck along +Z, a 35-degree cone; the look point 1 m ahead and y up. 45 degrees up
    // the cone holds: the look turns 35 degrees up. 45 degrees down (the look's y -0.7071) the cone is
    // 35 (1 - 0.7071) = 10.2513 degrees. 5.71 degrees down is within the narrowed cone (31.5 degrees): unchanged.
    // A third of a metre to either side (18.43 degrees, level) is within the cone: (+-1, 0, 3) / sqrt 10.
    // Straight behind (level) the look turns about +Y as far as the cone lets it: (sin 35, 0, cos 35).
    struct Case
    {
        const char* pcWhat;
        float fPointX, fPointY;
        float fX, fY, fZ; // the look direction
        float fPointZ = 1.0f;
    };
    const Case cases[] = {{"45 up", 0.0f, 1.0f, 0.0f, 0.573576f, 0.819152f},
                          {"45 down", 0.0f, -1.0f, 0.0f, -0.177965f, 0.984037f},
                          {"5.71 down", 0.0f, -0.1f, 0.0f, -0.099504f, 0.995037f},
                          {"18.43 to +x", 1.0f / 3.0f, 0.0f, 0.316228f, 0.0f, 0.948683f},
                          {"18.43 to -x", -1.0f / 3.0f, 0.0f, -0.316228f, 0.0f, 0.948683f},
                          {"straight behind", 0.0f, 0.0f, 0.573576f, 0.0f, 0.819152f, -1.0f}};
    const VnMatrix44 neck = VnMatrix44::MakeIdentity();
    for (const Case& c : cases) {
        m_pHero->Perception().SetLookAtPoint(VnVector4(c.fPointX, c.fPointY, c.fPointZ, 0.0f));
        const VnVector4 look =
            m_pHero->Perception().ComputeLookDirection(VnVector4(0.0f, 0.0f, 0.0f, 0.0f), neck, 35.0f * 0.017453292f);
        ExpectRow(look, c.fX, c.fY, c.fZ, c.pcWhat);
    }
}

// With nothing to look at, the look goes a metre straight ahead of the head, along the head's own facing, not the
// body's. One look-at step of 1 s (longer than the spring's critically damped step, 1 / (2 sqrt 66) s) moves the
// look point a quarter of the way to its goal, whatever the spring's speed: from (0, 1.7, 0) at the head toward
// (0, 1.7, 1) ahead it reaches (0, 1.7, 0.25). The head turned 35 degrees to +x by a look at (1, 1.7, 1) (the body
// still facing +Z) has its goal at (sin 35, 1.7, cos 35) = (0.573576, 1.7, 0.819152): a quarter of the way is
// (0.143394, 1.7, 0.204788).
TEST_F(ActorRoom, WithNothingToLookAtTheLookGoesStraightAheadOfTheHeadAsItIsTurned)
{
    struct Case
    {
        const char* pcWhat;
        float fFocusX; // the head is first turned toward (fFocusX, 1.7, 1)
        float fX, fY, fZ;
    };
    const Case cases[] = {{"facing as the body", 0.0f, 0.0f, 1.7f, 0.25f},
                          {"turned 35 degrees", 1.0f, 0.143394f, 1.7f, 0.204788f}};
    for (const Case& c : cases) {
        VnTNodeRef<VnSgTransformNode> point = VnTestPointNode(c.fFocusX, 1.7f, 1.0f);
        point->SetBaseFlagBits(VN_BF_ENABLED);
        m_pHero->AI().SetFocus(point.Get());
        for (int i = 0; i < 150; ++i) m_pRoom->Frame();
        ExpectRow(m_pHero->Perception().GetLookAtPoint(), c.fFocusX, 1.7f, 1.0f, c.pcWhat);
        m_pHero->AI().ClearFocus();
        m_pHero->Perception().SetFocus(nullptr, nullptr);
        ExpectRow(m_pHero->GetChannelWorldMatrix(2).vTran, 0.0f, 1.7f, 0.0f, c.pcWhat);
        m_pHero->Perception().SetLookAtPoint(VnVector4(0.0f, 1.7f, 0.0f, 0.0f));
        m_pHero->Perception().UpdateLookAt(1.0f);
        ExpectRow(m_pHero->Perception().GetLookAtPoint(), c.fX, c.fY, c.fZ, c.pcWhat);
    }
    // The spring takes the strength the actor is given: at 250 its step is cut at 1 / (2 sqrt 250) = 0.0316 s, so a
    // frame of 1/30 s moves the quarter too (at the class's 66, whose cut is 0.0615 s, the frame would move less).
    VnXmlDocument document;
    VnAttribute& element = *document.GetRoot().AddElement("A");
    element.AddElement(m_pHero->GetTypeRecord()->GetName())->AddElement("HeadIKLookAtStrength")->SetValueText("250");
    m_pHero->ReadAttributes(&element);
    ASSERT_EQ(250.0f, m_pHero->Perception().GetLookAtStrength());
    m_pHero->Perception().SetLookAtPoint(VnVector4(0.0f, 1.7f, 0.0f, 0.0f));
    m_pHero->Perception().UpdateLookAt(1.0f / 30.0f);
    ExpectRow(m_pHero->Perception().GetLookAtPoint(), 0.143394f, 1.7f, 0.204788f, "strength 250");
}

TEST_F(ActorRoom, TheLookAtWeightFollowsTheAngleOfTheTarget)
{
    // Frames of 1/30 s, react time 1 s: each frame moves the weight by 1/30.
    struct Case
    {
        const char* pcName;
        float x, z; // the target, level with the head
        int iFrames;
        float fWeight;
    };
    const Case cases[] = {
        {"80 degrees to the side: fades in", std::sin(80.0f * 0.017453292f), std::cos(80.0f * 0.017453292f), 15, 0.5f},
        {"90 degrees to the side: stays out", 1.0f, 0.0f, 15, 0.0f},
        // 3 m away and 1.7 m up from the feet: the way to it, (2.99269, 1.7, 0.20927) / 3.4482, is 86.5 degrees off
        // the facing, past the 85 that turn the head away (its length taken as 1 it would be 77.9).
        {"86 degrees to the side 3 m away: stays out", 3.0f * std::sin(86.0f * 0.017453292f),
         3.0f * std::cos(86.0f * 0.017453292f), 15, 0.0f},
        {"straight ahead: full after 30 frames", 0.0f, 2.0f, 45, 1.0f},
    };
    for (const Case& c : cases) {
        m_pHero->Perception().SetLookAtWeight(0.0f);
        VnTNodeRef<VnSgTransformNode> point = VnTestPointNode(c.x, 1.7f, c.z);
        point->SetBaseFlagBits(VN_BF_ENABLED);
        m_pHero->AI().SetFocus(point.Get());
        for (int i = 0; i < c.iFrames; ++i) m_pRoom->Frame();
        EXPECT_NEAR(c.fWeight, m_pHero->Perception().GetLookAtWeight(), 1e-5f) << c.pcName;
        m_pHero->AI().ClearFocus();
    }
    // A react time of 0 turns the head fully in one frame.
    m_pHero->Perception().SetLookAtReactTime(0.0f);
    m_pHero->Perception().SetLookAtWeight(0.0f);
    VnTNodeRef<VnSgTransformNode> ahead = VnTestPointNode(0.0f, 1.7f, 2.0f);
    ahead->SetBaseFlagBits(VN_BF_ENABLED);
    m_pHero->AI().SetFocus(ahead.Get());
    m_pRoom->Frame();
    EXPECT_EQ(1.0f, m_pHero->Perception().GetLookAtWeight());
    // The head's override carries the weight times the blend multiplier: at 0.5 never more than half.
    ASSERT_NE(nullptr, m_pHero->GetAnimator());
    const auto uiHead = static_cast<uint32_t>(m_pHero->m_iHeadChannel);
    for (float fMultiplier : {1.0f, 0.5f}) {
        m_pHero->Perception().SetLookAtBlend(fMultiplier);
        m_pRoom->Frame();
        EXPECT_EQ(fMultiplier, m_pHero->GetAnimator()->GetOverride(uiHead).m_fRotationWeight) << fMultiplier;
    }
    m_pHero->AI().ClearFocus();
}

// Looking at an entity, the head's look point springs toward the entity's centre; an entity behind the head is not
// looked at: the look goes to the point a metre straight ahead of the head, at its height. The box stands at (0, 1.2)
// on the floor plan, below the head (1.7 m up). From (1, 0.2) it is ahead to the left and below: the point moves
// left and down toward it. From (1, 3) it is behind: the point settles at (1, 1.7, 4).
TEST_F(ActorRoom, AnEntityBehindTheHeadIsNotLookedAt)
{
    ASSERT_NE(-1, m_pHero->m_iHeadChannel);
    for (float fHeroZ : {0.2f, 3.0f}) {
        VnMatrix44 place = VnMatrix44::MakeIdentity();
        place.SetTranslation(1.0f, 0.0f, fHeroZ);
        ASSERT_NE(nullptr, m_pHero->PlaceAt(place)) << fHeroZ;
        m_pHero->AI().SetFocus(m_pBox);
        for (int i = 0; i < 90; ++i) m_pRoom->Frame();
        const VnVector4 p = m_pHero->Perception().GetLookAtPoint();
        if (fHeroZ < 1.2f) {
            EXPECT_LT(p.x, 0.8f);
            EXPECT_LT(p.y, 1.4f);
        } else {
            EXPECT_NEAR(1.0f, p.x, 0.01f);
            EXPECT_NEAR(1.7f, p.y, 0.01f);
            EXPECT_NEAR(4.0f, p.z, 0.01f);
        }
        m_pHero->AI().ClearFocus();
    }
}

// With no focus target the head looks at the interactable in focus, moved by the interactable's look-at offset:
// an offset 3 m to either side (and 4 m ahead) turns the look point to that side of the head.
TEST_F(ActorRoom, TheHeadLooksAtTheFocusedInteractableMovedByItsLookAtOffset)
{
    for (const float fSide : {3.0f, -3.0f}) {
        Offered(m_pBox)->facts.lookAtOffset = VnVector4(fSide, 0.0f, 4.0f, 0.0f);
        m_pHero->Perception().SetFocus(Offered(m_pBox), m_pBox);
        for (int i = 0; i < 150; ++i) m_pRoom->Frame();
        const VnVector4 head = m_pHero->GetChannelWorldMatrix(2).vTran;
        const float fAcross = m_pHero->Perception().GetLookAtPoint().x - head.x;
        EXPECT_GT(fSide > 0.0f ? fAcross : -fAcross, 0.3f) << fSide;
    }
}

// A focused interactable whose entity is a plain place (no bounds to aim at) is looked at on that place moved by the
// look-at offset: the place (0, 1.7, 2) straight ahead of the head, the offset added as it stands.
TEST_F(ActorRoom, APlaceInFocusIsLookedAtMovedByTheLookAtOffset)
{
    VnTNodeRef<VnSgTransformNode> place = VnTestPointNode(0.0f, 1.7f, 2.0f);
    place->SetBaseFlagBits(VN_BF_ENABLED);
    struct Case
    {
        float fOffsetX, fOffsetY;
        float fX, fY; // the look point settled, at z 2
    };
    const Case cases[] = {{0.5f, 0.0f, 0.5f, 1.7f}, {-0.5f, 0.0f, -0.5f, 1.7f}, {0.0f, -0.4f, 0.0f, 1.3f}};
    for (const Case& c : cases) {
        Offered(m_pBox)->facts.lookAtOffset = VnVector4(c.fOffsetX, c.fOffsetY, 0.0f, 0.0f);
        m_pHero->Perception().SetFocus(Offered(m_pBox), place.Get());
        for (int i = 0; i < 150; ++i) m_pRoom->Frame();
        ExpectRow(m_pHero->Perception().GetLookAtPoint(), c.fX, c.fY, 2.0f, "offset");
    }
}

// The head is turned only on a figure with both a head and a neck channel: without a neck the look-at weight still
// grows to 1 as the head faces a point ahead, but no channel is overridden.
TEST_F(ActorRoom, WithoutANeckChannelTheHeadIsNotTurned)
{
    VnSgAnimatorNode* pAnimator = m_pHero->GetAnimator();
    ASSERT_NE(nullptr, pAnimator);
    VnTNodeRef<VnSgTransformNode> ahead = VnTestPointNode(0.5f, 1.7f, 2.0f);
    ahead->SetBaseFlagBits(VN_BF_ENABLED);
    m_pHero->m_iNeckChannel = -1;
    m_pHero->AI().SetFocus(ahead.Get());
    for (int i = 0; i < 40; ++i) m_pRoom->Frame();
    EXPECT_EQ(1.0f, m_pHero->Perception().GetLookAtWeight());
    for (uint32_t u = 0; u < 3; ++u) EXPECT_EQ(0.0f, pAnimator->GetOverride(u).m_fRotationWeight) << u;
    // The neck given back: the head turns.
    m_pHero->m_iNeckChannel = 1;
    m_pRoom->Frame();
    EXPECT_EQ(1.0f, pAnimator->GetOverride(2).m_fRotationWeight);
    m_pHero->AI().ClearFocus();
}

// A figure without a head channel looks at the centre of the entity in focus moved by the look-at offset, whatever
// height it stands at: the box's centre (0, 0.5, 1.2), and 0.5 m to +x with the offset, and no channel is turned.
TEST_F(ActorRoom, WithoutAHeadTheLookGoesToTheEntitysCentreMovedByTheOffset)
{
    m_pBox->AddBounds(VnVector4(-0.5f, -0.5f, -0.5f, 0.0f), VnVector4(0.5f, 0.5f, 0.5f, 0.0f));
    m_pBox->UpdateBounds();
    VnSgAnimatorNode* pAnimator = m_pHero->GetAnimator();
    ASSERT_NE(nullptr, pAnimator);
    m_pHero->m_iHeadChannel = -1;
    for (const auto& [fOffset, fX] : {std::pair{0.0f, 0.0f}, {0.5f, 0.5f}}) {
        Offered(m_pBox)->facts.lookAtOffset = VnVector4(fOffset, 0.0f, 0.0f, 0.0f);
        m_pHero->Perception().SetFocus(Offered(m_pBox), m_pBox);
        for (int i = 0; i < 90; ++i) m_pRoom->Frame();
        ExpectRow(m_pHero->Perception().GetLookAtPoint(), fX, 0.5f, 1.2f, "centre");
    }
    for (uint32_t u = 0; u < 3; ++u) EXPECT_EQ(0.0f, pAnimator->GetOverride(u).m_fRotationWeight) << u;
    m_pHero->m_iHeadChannel = 2;
}

// An actor given as the look target is looked at through its entity, as that entity would be. The box is given a
// metre cube of bounds about its place (0, 0.5, 1.2), below the head at (0, 1.7, 0): the look goes a metre from the
// head toward the box's centre, along (0, -1.2, 1.2) / 1.697, to (0, 0.99289, 0.70711).
TEST_F(ActorRoom, AnActorAsTheLookTargetIsLookedAtThroughItsEntity)
{
    m_pBox->AddBounds(VnVector4(-0.5f, -0.5f, -0.5f, 0.0f), VnVector4(0.5f, 0.5f, 0.5f, 0.0f));
    m_pBox->UpdateBounds();
    VnTNodeRef<VnSgActorNode> other(new VnSgActorNode());
    other->m_Entity = m_pBox;
    for (VnNodeBase* pTarget : {static_cast<VnNodeBase*>(other.Get()), static_cast<VnNodeBase*>(m_pBox)}) {
        m_pHero->Perception().SetLookAtPoint(VnVector4(0.0f, 1.7f, 1.0f, 0.0f));
        m_pHero->AI().SetFocus(pTarget);
        for (int i = 0; i < 90; ++i) m_pRoom->Frame();
        ExpectRow(m_pHero->Perception().GetLookAtPoint(), 0.0f, 0.99289f, 0.70711f,
                  pTarget == m_pBox ? "box" : "actor");
        EXPECT_FLOAT_EQ(1.0f, m_pHero->Perception().GetLookAtWeight());
    }
    m_pHero->AI().ClearFocus();
    // With no focus target, the box as the interactable in focus (no look-at offset) is looked at the same way.
    Offered(m_pBox)->facts.lookAtOffset = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    m_pHero->Perception().SetLookAtPoint(VnVector4(0.0f, 1.7f, 1.0f, 0.0f));
    m_pHero->Perception().SetFocus(Offered(m_pBox), m_pBox);
    for (int i = 0; i < 90; ++i) m_pRoom->Frame();
    ExpectRow(m_pHero->Perception().GetLookAtPoint(), 0.0f, 0.99289f, 0.70711f, "interactable");
}

// An entity reaching from below the head to above it is looked at level with the head: the box's bounds, 2.5 m tall
// over y 0..2.5 about (0, 0.5, 1.2), hold the head's height 1.7, so the look goes a metre straight ahead, to
// (0, 1.7, 1); looking at the box's centre (0, 1.25, 1.2) would take it down to (0, 1.3489, 0.93633).
TEST_F(ActorRoom, AnEntityReachingAboveTheHeadIsLookedAtLevelWithIt)
{
    m_pBox->AddBounds(VnVector4(-0.5f, -0.5f, -0.5f, 0.0f), VnVector4(0.5f, 2.0f, 0.5f, 0.0f));
    m_pBox->UpdateBounds();
    m_pHero->Perception().SetLookAtPoint(VnVector4(0.0f, 1.7f, 1.0f, 0.0f));
    m_pHero->AI().SetFocus(m_pBox);
    for (int i = 0; i < 90; ++i) m_pRoom->Frame();
    ExpectRow(m_pHero->Perception().GetLookAtPoint(), 0.0f, 1.7f, 1.0f, "level");
    m_pHero->AI().ClearFocus();
}

// With nothing to look at the weight fades over the react time (1 s; frames of 1/30 s): from 1 to a half in 15
// frames, to nothing in 30.
TEST_F(ActorRoom, WithNothingToLookAtTheLookAtWeightFadesOverTheReactTime)
{
    VnTNodeRef<VnSgTransformNode> ahead = VnTestPointNode(0.0f, 1.7f, 2.0f);
    ahead->SetBaseFlagBits(VN_BF_ENABLED);
    m_pHero->AI().SetFocus(ahead.Get());
    for (int i = 0; i < 40; ++i) m_pRoom->Frame();
    ASSERT_FLOAT_EQ(1.0f, m_pHero->Perception().GetLookAtWeight());
    m_pHero->AI().ClearFocus();
    for (int i = 0; i < 15; ++i) m_pRoom->Frame();
    EXPECT_NEAR(0.5f, m_pHero->Perception().GetLookAtWeight(), 1e-5f);
    for (int i = 0; i < 15; ++i) m_pRoom->Frame();
    EXPECT_NEAR(0.0f, m_pHero->Perception().GetLookAtWeight(), 1e-5f);
}

// A rig that names its channels the entity way ("VN_ENTITY_Neck", "VN_ENTITY_Head") is bound by those names when the
// short ones are missing: the neck is channel 1 and the head 2, as in the room's own figure.
TEST(ActorRig, ChannelsNamedTheEntityWayAreFoundByThoseNames)
{
    std::string description = VnTestHeroDescription(VN_TEST_SOURCE_ROOT);
    for (const auto& [pcFrom, pcTo] :
         {std::pair{"Hero|Neck", "Hero|VN_ENTITY_Neck"}, {"Hero|Head", "Hero|VN_ENTITY_Head"}}) {
        const size_t at = description.find(pcFrom);
        ASSERT_NE(std::string::npos, at) << pcFrom;
        description.replace(at, std::strlen(pcFrom), pcTo);
    }
    const std::string figure = VnTestFigureNodeFile(VN_TEST_SOURCE_ROOT, description);
    ASSERT_FALSE(figure.empty());
    VnTestActorRoom room(VN_TEST_SOURCE_ROOT, figure);
    VnSgActorNode* pHero = room.Hero();
    ASSERT_NE(nullptr, pHero);
    EXPECT_EQ(1, pHero->m_iNeckChannel);
    EXPECT_EQ(2, pHero->m_iHeadChannel);
    EXPECT_EQ(-1, pHero->m_iTorsoChannel);
}
