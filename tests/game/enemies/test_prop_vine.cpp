// The vine in the guard room, with the hero as its friend and the Metraman
// and Metramat as its foes: agitation by a friend near it and level with
// it, the strike after the preparation time, the foe holding it back, and
// the kill of the first friend inside the box in front of it.
#include <gtest/gtest.h>

#include <memory>

#include "anim/VnAnimStreamNodes.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnMetramanNodes.h"
#include "game/enemies/VnMetramatNodes.h"
#include "game/enemies/props/VnPropVineNodes.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestActorRoom.h"
#include "tests/support/engine/VnTestCountingTriggers.h"
#include "tests/support/engine/VnTestGuardRoom.h"

namespace
{
// A sound that counts its triggers.
class VineSound : public VnTestCountingTriggers<VnSgNode>
{
public:
    int StopTrigger() override
    {
        ++m_iStops;
        return 1;
    }
    int m_iStops = 0;
};

class VineProp : public ::testing::Test
{
protected:
    // One room for the suite: loading it is most of the suite's time.
    static void SetUpTestSuite()
    {
        m_pRoom = std::make_unique<VnTestGuardRoom>(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
    }
    static void TearDownTestSuite() { m_pRoom.reset(); }
    void SetUp() override
    {
        m_pRoom->Hero()->Visibility().SetInvisibility(0.0f);
        m_pRoom->Hero()->m_uiDeathCause = ACTOR_DEATH_OTHER;
        // The foes stay far away unless a test brings one near.
        Put(m_pRoom->Guard(), 40.0f, 0.0f, 40.0f);
        Put(m_pRoom->Sentry(), -40.0f, 0.0f, 40.0f);
        m_entity = new VnSgEntityNode();
        for (uint32_t b = 0; b < 2; ++b) m_entity->GetWorldMatrixForWrite(b) = VnMatrix44::MakeIdentity();
        m_vine = new VnSgPropVineNode();
        m_entity->AddChild(m_vine.Get());
        m_vine->OnPostLoad();
        m_pRoom->Room().m_frames.m_fDelta = 0.25f;
    }
    void TearDown() override
    {
        m_vine.Release();
        m_entity.Release();
    }
    static void Put(VnSgActorNode* p, float x, float y, float z) { VnTestActorRoom::PutEntity(p, x, y, z); }
    // A sound below the vine's entity, which the vine finds by its name or its tag once it loads again.
    VnTNodeRef<VineSound> AddSound(const char* pcName, const char* pcTag = nullptr)
    {
        VnTNodeRef<VineSound> p(new VineSound());
        if (pcName) p->SetName(pcName);
        if (pcTag) p->SetTag(pcTag);
        m_entity->AddChild(p.Get());
        return p;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) m_vine->Update();
    }
    // The strike's animation as far through its 2 s as the time says.
    void StrikeAt(float fTime)
    {
        if (!m_def) {
            m_def = new VnDefAnimStreamNode();
            m_def->m_fDuration = 2.0f;
        }
        VnTNodeRef<VnSgAnimStreamNode> stream(new VnSgAnimStreamNode(m_def.Get()));
        stream->SetDefinition(m_def.Get());
        stream->SetLocalTimeValue(fTime);
        m_vine->m_stream = stream.Get();
    }

    inline static std::unique_ptr<VnTestGuardRoom> m_pRoom;
    VnTNodeRef<VnSgEntityNode> m_entity;
    VnTNodeRef<VnSgPropVineNode> m_vine;
    VnTNodeRef<VnDefAnimStreamNode> m_def;
};
} // namespace

TEST_F(VineProp, AFriendNearAndLevelAgitatesItAfterItsFirstSecond)
{
    struct Case
    {
        float x, y, z;
        bool bNear;
    };
    // 9 m away within 10; 0.4 m above its base within the 0.5 band, 0.6 m beyond it; 10 m exactly is not within.
    const Case cases[] = {
        {0.0f, 0.4f, 9.0f, true}, {0.0f, 0.6f, 9.0f, false}, {6.0f, 0.0f, 8.0f, false}, {0.0f, 0.0f, -9.9f, true}};
    for (const Case& c : cases) {
        Put(m_pRoom->Hero(), c.x, c.y, c.z);
        EXPECT_EQ(c.bNear, m_vine->FriendNear()) << c.x << " " << c.y << " " << c.z;
    }
    // An unseen friend (any invisibility) is not near, however close.
    Put(m_pRoom->Hero(), 0.0f, 0.0f, 2.0f);
    m_pRoom->Hero()->Visibility().SetInvisibility(0.5f);
    EXPECT_FALSE(m_vine->FriendNear());
    m_pRoom->Hero()->Visibility().SetInvisibility(0.0f);

    // Its sounds: the strike's, and the disturbed rustle once a strike is over.
    VnTNodeRef<VineSound> attack = AddSound("Vine_Audio_Attack");
    VnTNodeRef<VineSound> disturbed = AddSound("Vine_Audio_Disturbed");
    m_vine->OnPostLoad();

    Put(m_pRoom->Hero(), 0.0f, 0.4f, 9.0f);
    Frames(1); // START -> LOW, its timer from 0
    EXPECT_EQ(VN_VINE_AGITATED_LOW, m_vine->m_iState);
    Frames(4); // 1.0 s: not yet past one second
    EXPECT_EQ(VN_VINE_AGITATED_LOW, m_vine->m_iState);
    Frames(1); // 1.25 s: IDLE with its decision due at once
    EXPECT_EQ(VN_VINE_IDLE, m_vine->m_iState);
    EXPECT_EQ(5.0f, m_vine->m_fStateTime);
    Frames(1); // no foe near: MID
    EXPECT_EQ(VN_VINE_AGITATED_MID, m_vine->m_iState);
    Frames(3); // 0.75 s of the 1 s preparation
    EXPECT_EQ(VN_VINE_AGITATED_MID, m_vine->m_iState);
    Frames(1);
    EXPECT_EQ(VN_VINE_ATTACK, m_vine->m_iState);
    EXPECT_EQ(1, attack->m_iTriggers);
    EXPECT_EQ(0, disturbed->m_iTriggers);

    // 9 m away is beyond the box: the strike runs to 85 % of its animation without a kill.
    StrikeAt(1.6f); // 80 %
    Frames(1);
    EXPECT_EQ(VN_VINE_ATTACK, m_vine->m_iState);
    StrikeAt(1.7f); // 85 %, as a float just above 0.84999996
    Frames(1);
    EXPECT_EQ(VN_VINE_ATTACK_END, m_vine->m_iState);
    Frames(1); // the stream does not play: IDLE, waiting its 5 s from 0
    EXPECT_EQ(VN_VINE_IDLE, m_vine->m_iState);
    EXPECT_EQ(0.0f, m_vine->m_fStateTime);
    EXPECT_EQ(0.0f, m_vine->m_fEffectStopTime);
    EXPECT_EQ(1, disturbed->m_iTriggers);
    EXPECT_EQ(1, attack->m_iTriggers);
    EXPECT_EQ(ACTOR_DEATH_OTHER, m_pRoom->Hero()->m_uiDeathCause);

    // The hero leaves: after the idle time the vine calms to LOW.
    Put(m_pRoom->Hero(), 0.0f, 0.6f, 9.0f);
    Frames(19); // 4.75 s
    EXPECT_EQ(VN_VINE_IDLE, m_vine->m_iState);
    Frames(1);
    EXPECT_EQ(VN_VINE_AGITATED_LOW, m_vine->m_iState);
}

TEST_F(VineProp, AFoeNearTheBoxHoldsTheStrikeBackUntilItLeaves)
{
    Put(m_pRoom->Hero(), 3.0f, 0.0f, 5.0f);
    Put(m_pRoom->Guard(), 0.0f, 0.0f, 6.4f); // 4.9 m from the box's middle at z 1.5
    Frames(7);                               // START, LOW for 1.25 s, IDLE, then HIGH
    EXPECT_EQ(VN_VINE_AGITATED_HIGH, m_vine->m_iState);
    Frames(8); // well past the preparation time: held back
    EXPECT_EQ(VN_VINE_AGITATED_HIGH, m_vine->m_iState);
    Put(m_pRoom->Guard(), 0.0f, 0.0f, 6.5f); // 5 m exactly: no longer near
    Frames(1);
    EXPECT_EQ(VN_VINE_ATTACK, m_vine->m_iState);
}

TEST_F(VineProp, TheFirstFriendInTheBoxDiesOfVenomEvenUnseenAndTheVineStops)
{
    struct Case
    {
        float x, y, z;
        bool bInside;
    };
    // The box: 0 <= z <= 3, |x| <= 0.5, |y| <= 0.5 (defaults), at the vine's place at load.
    const Case cases[] = {{0.0f, 0.0f, 3.0f, true},   {0.0f, 0.0f, 3.2f, false},  {0.5f, 0.5f, 0.0f, true},
                          {-0.6f, 0.0f, 1.0f, false}, {0.0f, 0.0f, -0.1f, false}, {0.0f, -0.6f, 1.0f, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.bInside, m_vine->InDangerZone(VnVector4(c.x, c.y, c.z, 1.0f))) << c.x << " " << c.y << " " << c.z;

    Put(m_pRoom->Hero(), 0.0f, 0.0f, 2.0f);
    Frames(11); // START, LOW 1.25 s, IDLE, MID 1 s: the strike
    ASSERT_EQ(VN_VINE_ATTACK, m_vine->m_iState);
    m_pRoom->Hero()->Visibility().SetInvisibility(1.0f); // unseen, but the strike still reaches it
    StrikeAt(0.2f);
    Frames(1);
    EXPECT_EQ(VN_VINE_KILLED, m_vine->m_iState);
    EXPECT_EQ(ACTOR_DEATH_VENOM, m_pRoom->Hero()->m_uiDeathCause);
    Frames(40);
    EXPECT_EQ(VN_VINE_KILLED, m_vine->m_iState);
    m_vine->Reset();
    EXPECT_EQ(VN_VINE_START, m_vine->m_iState);
}

// Held back by a foe, the vine calms to LOW once its preparation time is over if its friend has gone meanwhile.
TEST_F(VineProp, AHeldBackVineCalmsWhenItsFriendLeaves)
{
    Put(m_pRoom->Hero(), 3.0f, 0.0f, 5.0f);
    Put(m_pRoom->Guard(), 0.0f, 0.0f, 6.4f);
    Frames(7);
    ASSERT_EQ(VN_VINE_AGITATED_HIGH, m_vine->m_iState);
    Put(m_pRoom->Hero(), 0.0f, 0.0f, 20.0f);
    Frames(3); // 0.75 s of the 1 s preparation
    EXPECT_EQ(VN_VINE_AGITATED_HIGH, m_vine->m_iState);
    Frames(1);
    EXPECT_EQ(VN_VINE_AGITATED_LOW, m_vine->m_iState);
}

// After a strike the vine rustles (its disturbed sound) until it calms to LOW, which stops the rustle; the strike's
// effects are stopped once, a quarter second after the strike's end.
TEST_F(VineProp, TheRustleStopsWhenItCalmsAndTheStrikesEffectsAQuarterSecondAfterTheStrike)
{
    VnTNodeRef<VineSound> disturbed = AddSound("Vine_Audio_Disturbed");
    VnTNodeRef<VineSound> effects = AddSound(nullptr, "attack_effects");
    m_vine->OnPostLoad();
    Put(m_pRoom->Hero(), 0.0f, 0.4f, 9.0f);
    Frames(11); // START, LOW for 1.25 s, IDLE, MID for 1 s: the strike
    ASSERT_EQ(VN_VINE_ATTACK, m_vine->m_iState);
    EXPECT_EQ(1, effects->m_iTriggers);
    StrikeAt(1.7f);
    Frames(1);
    ASSERT_EQ(VN_VINE_ATTACK_END, m_vine->m_iState);
    const int iEffectStops = effects->m_iStops;
    m_pRoom->Room().m_frames.m_fDelta = 0.125f;
    Frames(1); // IDLE: the rustle starts, the effects wait 0.25 s
    ASSERT_EQ(VN_VINE_IDLE, m_vine->m_iState);
    EXPECT_EQ(1, disturbed->m_iTriggers);
    EXPECT_EQ(iEffectStops, effects->m_iStops);
    Frames(1);
    EXPECT_EQ(iEffectStops + 1, effects->m_iStops);
    Frames(4);
    EXPECT_EQ(iEffectStops + 1, effects->m_iStops);
    // The hero leaves: at the end of the idle time the vine calms, and the rustle (still on) is stopped.
    disturbed->SetBaseFlagBits(VN_BF_ENABLED);
    const int iRustleStops = disturbed->m_iStops;
    Put(m_pRoom->Hero(), 0.0f, 0.0f, 20.0f);
    Frames(34); // 0.75 s into the 5 s idle time so far: 4.25 s more
    EXPECT_EQ(VN_VINE_IDLE, m_vine->m_iState);
    EXPECT_EQ(iRustleStops, disturbed->m_iStops);
    Frames(1);
    EXPECT_EQ(VN_VINE_AGITATED_LOW, m_vine->m_iState);
    EXPECT_EQ(iRustleStops + 1, disturbed->m_iStops);
}
