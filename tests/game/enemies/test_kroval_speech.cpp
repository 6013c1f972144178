// The kroval's speech: its rigs found by name, the lights following a line said, rigs missing a light or
// a root, and the foe's turns reaching its rig's channel.
#include "tests/game/enemies/kroval_fixture.h"

TEST_F(KrovalSpeech, TheRigsAreFoundByNameInAnyCaseUpToThirtyTwo)
{
    // The animation manager lists the newest first: the lower-case rig, then
    // _31 down to _1; _0 is the 33rd. The mute rig has no talk channel.
    for (int i = 0; i < 32; ++i) AddRig("VN_ANIMATOR_kroval_" + std::to_string(i));
    AddRig("VN_ANIMATOR_kroval_mute", "VN_ENTITY_Silent");
    AddRig("VN_ANIMATOR_guard");
    AddRig("vn_animator_kroval7");
    m_lights.Update(0.0f);
    ASSERT_EQ(32, m_lights.GetCount());
    EXPECT_STREQ("vn_animator_kroval7", m_lights.GetEntry(0).m_pAnimator->GetNameOrNoName());
    EXPECT_STREQ("VN_ANIMATOR_kroval_31", m_lights.GetEntry(1).m_pAnimator->GetNameOrNoName());
    EXPECT_STREQ("VN_ANIMATOR_kroval_1", m_lights.GetEntry(31).m_pAnimator->GetNameOrNoName());
    const auto& entry = m_lights.GetEntry(0);
    EXPECT_EQ(1u, entry.m_uiRoot);
    EXPECT_EQ(0, entry.m_iTalkChannel);
    ASSERT_TRUE(entry.m_pLitLeft && entry.m_pLitRight && entry.m_pUnlitLeft && entry.m_pUnlitRight);
    EXPECT_STREQ("vn_entity_lightl_on01", entry.m_pLitLeft->GetNameOrNoName());
    EXPECT_STREQ("VN_ENTITY_LightR_Off", entry.m_pUnlitRight->GetNameOrNoName());
    // Cleared, the next update looks again.
    m_lights.Clear();
    EXPECT_EQ(0, m_lights.GetCount());
    m_lights.Update(0.0f);
    EXPECT_EQ(32, m_lights.GetCount());
}

TEST_F(KrovalSpeech, TheLightsFollowASaidLineInAnEighthOfASecond)
{
    // Frames of 1/32 s: the level moves 8 x 1/32 = 1/4 a frame, full after 4.
    VnSgAnimatorNode* pRig = AddRig("VN_ANIMATOR_kroval");
    ASSERT_NE(nullptr, pRig);
    Frame();
    m_lights.Update(1.0f / 32.0f);
    ASSERT_EQ(1, m_lights.GetCount());
    const auto& entry = m_lights.GetEntry(0);
    EXPECT_EQ(0.0f, entry.m_fLevel);
    // The line's lip-sync holds the talk channel 0.1 m up (above 0.0025 with
    // the rig at the floor); from the first frame it does, the lights rise.
    Talk(pRig, 0.1f);
    const auto step = [&] {
        Frame();
        m_lights.Update(1.0f / 32.0f);
    };
    for (int i = 0; i < 4 && entry.m_fLevel == 0.0f; ++i) step();
    for (float fLevel : {0.25f, 0.5f, 0.75f, 1.0f, 1.0f}) {
        EXPECT_EQ(fLevel, entry.m_pLitLeft->m_Colours.ColourMul.w);
        EXPECT_EQ(fLevel, entry.m_pLitRight->m_Colours.ColourMul.w);
        step();
    }
    // The unlit lights are never changed.
    EXPECT_EQ(1.0f, entry.m_pUnlitLeft->m_Colours.ColourMul.w);
    // The line ends (its last pose puts the channel back at the rig's height):
    // dark again an eighth of a second after the channel drops.
    Talk(pRig, 0.0f);
    for (int i = 0; i < 4 && entry.m_fLevel == 1.0f; ++i) step();
    for (float fLevel : {0.75f, 0.5f, 0.25f, 0.0f, 0.0f}) {
        EXPECT_EQ(fLevel, entry.m_pLitLeft->m_Colours.ColourMul.w);
        step();
    }
    // A rig that carries "SeraliseExt" keeps its lights as they are.
    Talk(pRig, 0.1f);
    pRig->SetExtFlagBits(VN_EF_SERIALISE_EXT);
    for (int i = 0; i < 4; ++i) step();
    EXPECT_EQ(0.0f, entry.m_pLitLeft->m_Colours.ColourMul.w);
}

// A rig missing one of its two lit lights is left as it is (its level at 0, its other light untouched), while a whole
// rig beside it follows its line.
TEST_F(KrovalSpeech, ARigMissingALitLightIsLeftAsItIs)
{
    VnSgAnimatorNode* pWhole = AddRig("VN_ANIMATOR_kroval_whole");
    VnSgAnimatorNode* pHalf = AddRig("VN_ANIMATOR_kroval_half");
    ASSERT_TRUE(pWhole && pHalf);
    VnSgNode* pHead = pHalf->GetFirstChild() ? pHalf->GetFirstChild()->GetFirstChild() : nullptr; // root, then head
    ASSERT_NE(nullptr, pHead);
    VnSgNode* pRight = pHead->GetFirstChild();
    while (pRight && std::string(pRight->GetNameOrNoName()) != "VN_ENTITY_LightR_On") pRight = pRight->GetNextSibling();
    ASSERT_NE(nullptr, pRight);
    pRight->Unlink(1, 1);
    Frame();
    m_lights.Update(1.0f / 32.0f);
    ASSERT_EQ(2, m_lights.GetCount());
    const int iHalf = m_lights.GetEntry(0).m_pAnimator == pHalf ? 0 : 1;
    const auto& half = m_lights.GetEntry(iHalf);
    const auto& whole = m_lights.GetEntry(1 - iHalf);
    ASSERT_EQ(nullptr, half.m_pLitRight);
    ASSERT_NE(nullptr, half.m_pLitLeft);
    Talk(pWhole, 0.1f);
    Talk(pHalf, 0.1f);
    for (int i = 0; i < 8; ++i) {
        Frame();
        m_lights.Update(1.0f / 32.0f);
    }
    EXPECT_EQ(1.0f, whole.m_fLevel);
    EXPECT_EQ(1.0f, whole.m_pLitRight->m_Colours.ColourMul.w);
    EXPECT_EQ(0.0f, half.m_fLevel);
    EXPECT_EQ(1.0f, half.m_pLitLeft->m_Colours.ColourMul.w);
}

TEST_F(KrovalSpeech, ARigWithoutARootTalksWhileItsChannelIsAboveMinusOnePointOne)
{
    struct Case
    {
        const char* pcName;
        bool bRoot;
        float fHeight;
        bool bTalking;
    };
    const Case cases[] = {
        {"no root, -1.0", false, -1.0f, true},          {"no root, -1.2", false, -1.2f, false},
        {"no root, -1.1 exactly", false, -1.1f, false}, {"root, 0.003", true, 0.003f, true},
        {"root, 0.002", true, 0.002f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcName);
        VnSgAnimatorNode* pRig = AddRig("VN_ANIMATOR_kroval", "VN_ENTITY_Talk", c.bRoot);
        ASSERT_NE(nullptr, pRig);
        // The lip-sync's pose is in the channel from the third frame.
        Talk(pRig, c.fHeight);
        for (int i = 0; i < 3; ++i) Frame();
        m_lights.Clear();
        m_lights.Update(0.0f);
        ASSERT_EQ(1, m_lights.GetCount());
        EXPECT_EQ(c.bRoot ? 1u : 0u, m_lights.GetEntry(0).m_uiRoot);
        EXPECT_EQ(c.bTalking, Corvane_KrovalSpeechController::IsTalking(m_lights.GetEntry(0)));
        m_rigs.back()->Unlink(1, 1);
        m_rigs.pop_back();
    }
}

// A foe's head and torso turns reach its figure as turns about the vertical of their channels: on a rig of one channel
// below the Kroval's entity, 30 degrees make the channel's first row (cos 30, 0, sin 30); a channel the rig does not
// have (1), or none (-1), leaves it as it was.
TEST_F(KrovalSpeech, TheFoesTurnsReachItsRigsChannelAsTurnsAboutTheVertical)
{
    VnSgAnimatorNode* pRig = AddRig("VN_ANIMATOR_kroval");
    ASSERT_NE(nullptr, pRig);
    VnSgTransformNode* pEntity = m_pKroval->GetEntityTransform();
    ASSERT_NE(nullptr, pEntity);
    pEntity->AddChild(pRig);
    VnFoeRotator turn(90.0f);
    turn.m_fCurrent = 30.0f;
    ApplyRotatorToChannel(*m_pKroval, turn, 0);
    const VnMatrix44& m = pRig->GetAdjustMatrix(0);
    EXPECT_NEAR(0.8660254f, m.vRowX.x, 1e-6f);
    EXPECT_NEAR(0.0f, m.vRowX.y, 1e-6f);
    EXPECT_NEAR(0.5f, m.vRowX.z, 1e-6f);
    EXPECT_NEAR(-0.5f, m.vRowZ.x, 1e-6f);
    EXPECT_NEAR(0.8660254f, m.vRowZ.z, 1e-6f);
    turn.m_fCurrent = -60.0f;
    for (const int32_t iChannel : {1, -1}) {
        ApplyRotatorToChannel(*m_pKroval, turn, iChannel);
        EXPECT_NEAR(0.5f, m.vRowX.z, 1e-6f) << iChannel;
    }
}
