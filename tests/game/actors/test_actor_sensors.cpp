// The sensor test: the hero (its head at 1.7 m looking along +Z) senses a
// second actor placed around it; range, field of view, attenuation at the
// edge, a held target replaced only by a nearer one, and the level's growth
// to the full warm-up worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "tests/support/engine/VnTestActorRoomFixture.h"

namespace
{
// Two more actors of the hero's definition, the guard and a spare.
const std::string kGuardLevel = "<VornicVistaProject>" + VnTestActorOnItsOwnBody("Guard", "Hero") +
                                VnTestActorOnItsOwnBody("Spare", "Hero") + "</VornicVistaProject>";

class ActorSensors : public VnTestActorRoomFixture
{
protected:
    void SetUp() override
    {
        VnTestActorRoomFixture::SetUp();
        if (HasFatalFailure()) return;
        m_level = m_pRoom->LoadProject("Guard.vvp", kGuardLevel);
        m_pGuard = VnNodeAs<VnSgActorNode>(m_pRoom->Find("Guard:0"));
        m_pSpare = VnNodeAs<VnSgActorNode>(m_pRoom->Find("Spare:0"));
        ASSERT_TRUE(m_pGuard && m_pSpare);
        m_pRoom->Scene()->PostLoadTree();
        for (int i = 0; i < 2; ++i) m_pRoom->Frame();
    }
    // Places an actor's entity at (x, 0, z), both frame buffers.
    static void Place(VnSgActorNode* p, float x, float z) { VnTestActorRoom::PutEntity(p, x, 0.0f, z); }
    VnNodeRef m_level;
    VnSgActorNode* m_pGuard = nullptr;
    VnSgActorNode* m_pSpare = nullptr;
};
} // namespace

TEST_F(ActorSensors, RangeFieldOfViewAndAttenuation)
{
    // Sight danger: 10 m, 40 by 20 degrees, warm-up 2 s.
    VnActorSensorDef def{10.0f, 40.0f, 20.0f, 2.0f, 4.0f, 0, 0};
    struct Case
    {
        const char* pcName;
        float x, z;
        uint32_t uiAttenuate;
        float fFovX;
        int iSensed;
        float fLevel; // after one frame of 0.1 s
    };
    // 20 degrees half field: at 15 degrees the closeness is 0.25, band 1 of 6: factor 0.2.
    const float s15 = std::sin(15.0f * 0.017453292f) * 8.0f, c15 = std::cos(15.0f * 0.017453292f) * 8.0f;
    const Case cases[] = {
        {"ahead, 8 m: 0.1 s of 2 x 64/100 = 1.28", 0.0f, 8.0f, 0, 40.0f, 1, 0.1f},
        {"ahead at the range's limit", 0.0f, 10.0f, 0, 40.0f, 1, 0.1f},
        {"just beyond the range", 0.0f, 10.01f, 0, 40.0f, 0, 0.0f},
        {"30 degrees to the side", std::sin(0.5235988f) * 5.0f, std::cos(0.5235988f) * 5.0f, 0, 40.0f, 0, 0.0f},
        {"15 degrees, attenuated", s15, c15, 1, 40.0f, 1, 0.02f},
        {"15 degrees, not attenuated", s15, c15, 0, 40.0f, 1, 0.1f},
        {"behind, field of view 360", 0.0f, -5.0f, 0, 360.0f, 1, 0.1f},
        {"behind, field of view 40", 0.0f, -5.0f, 0, 40.0f, 0, 0.0f},
        // The edge of the field is in it: 90 degrees of a 180-degree field, 0 of a field of no width.
        {"straight to the side, field of view 180", 5.0f, 0.0f, 0, 180.0f, 1, 0.1f},
        {"just behind the side, field of view 180", 5.0f, -0.01f, 0, 180.0f, 0, 0.0f},
        {"straight ahead, field of view 0", 0.0f, 5.0f, 0, 0.0f, 1, 0.1f},
        {"a little aside, field of view 0", 0.01f, 5.0f, 0, 0.0f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        def.m_uiAttenuateDetection = c.uiAttenuate;
        def.m_fFovX = c.fFovX;
        VnActorSensor sensor;
        sensor.m_pDef = &def;
        Place(m_pGuard, c.x, c.z);
        EXPECT_EQ(c.iSensed, sensor.TestTarget(*m_pHero, *m_pGuard, 0.1f)) << c.pcName;
        EXPECT_NEAR(c.fLevel, sensor.m_fLevel, 1e-5f) << c.pcName;
        EXPECT_EQ(c.iSensed ? m_pGuard : nullptr, sensor.m_detected.Get()) << c.pcName;
    }
}

TEST_F(ActorSensors, HalfTheDistanceTriggersAfterAQuarterOfTheWarmUp)
{
    // 5 m of 10: the threshold is 2 x 25/100 = 0.5 s; frames of 0.1 s reach it at the fifth.
    VnActorSensorDef def{10.0f, 40.0f, 20.0f, 2.0f, 4.0f, 0, 0};
    VnActorSensor sensor;
    sensor.m_pDef = &def;
    Place(m_pGuard, 0.0f, 5.0f);
    for (int i = 1; i <= 4; ++i) {
        ASSERT_EQ(1, sensor.TestTarget(*m_pHero, *m_pGuard, 0.1f));
        EXPECT_NEAR(0.1f * static_cast<float>(i), sensor.m_fLevel, 1e-5f) << i;
        EXPECT_LT(sensor.GetDetectionPercentage(), 100.0f) << i;
    }
    sensor.TestTarget(*m_pHero, *m_pGuard, 0.1f);
    EXPECT_FLOAT_EQ(2.0f, sensor.m_fLevel);
    EXPECT_FLOAT_EQ(100.0f, sensor.GetDetectionPercentage());
    // Held: a farther candidate is not taken, a nearer one is.
    Place(m_pSpare, 0.0f, 6.0f);
    EXPECT_EQ(0, sensor.TestTarget(*m_pHero, *m_pSpare, 0.1f));
    EXPECT_EQ(m_pGuard, sensor.m_detected.Get());
    Place(m_pSpare, 0.0f, 4.0f);
    EXPECT_EQ(1, sensor.TestTarget(*m_pHero, *m_pSpare, 0.1f));
    EXPECT_EQ(m_pSpare, sensor.m_detected.Get());
    // A sensor of distance 0 (the default hearing danger) senses nothing away from the observer.
    VnActorSensorDef none{0.0f, 360.0f, 0.0f, 2.0f, 4.0f, 0, 0};
    VnActorSensor deaf;
    deaf.m_pDef = &none;
    EXPECT_EQ(0, deaf.TestTarget(*m_pHero, *m_pGuard, 0.1f));
}

// The held target's distance is measured from the observer wherever it stands: with the hero at (20, 0, -10) and the
// guard held 5 m ahead of it, a candidate 6 m ahead is refused and one 4 m ahead (or 5 m, as near) is taken.
TEST_F(ActorSensors, AHeldTargetGivesWayOnlyToOneNoFartherFromTheObserverWhereverItStands)
{
    VnActorSensorDef def{10.0f, 40.0f, 20.0f, 2.0f, 4.0f, 0, 0};
    Place(m_pHero, 20.0f, -10.0f);
    for (const auto& [fAhead, iTaken] : {std::pair{6.0f, 0}, {4.0f, 1}, {5.0f, 1}}) {
        VnActorSensor sensor;
        sensor.m_pDef = &def;
        Place(m_pGuard, 20.0f, -5.0f);
        ASSERT_EQ(1, sensor.TestTarget(*m_pHero, *m_pGuard, 0.1f));
        Place(m_pSpare, 20.0f, -10.0f + fAhead);
        EXPECT_EQ(iTaken, sensor.TestTarget(*m_pHero, *m_pSpare, 0.1f)) << fAhead;
        EXPECT_EQ(iTaken ? m_pSpare : m_pGuard, sensor.m_detected.Get()) << fAhead;
    }
}

// The vertical field: sight danger's 20 degrees reach 10 above and below the level of the head's look (+Z, level).
// 5 m ahead, 0.8 m up is 9.09 degrees (sensed), 1 m up or down 11.31 (not).
TEST_F(ActorSensors, AboveOrBelowTheVerticalFieldNothingIsSensed)
{
    VnActorSensorDef def{10.0f, 40.0f, 20.0f, 2.0f, 4.0f, 0, 0};
    for (const auto& [fY, iSensed] : {std::pair{0.8f, 1}, {-0.8f, 1}, {1.0f, 0}, {-1.0f, 0}}) {
        VnActorSensor sensor;
        sensor.m_pDef = &def;
        VnSgTransformNode* pBody = m_pGuard->GetEntityTransform();
        pBody->GetLocalMatrixForEdit()->SetTranslation(0.0f, fY, 5.0f);
        pBody->MarkTransformTreeChanged(pBody, nullptr);
        pBody->SyncWorldMatrixBuffers();
        EXPECT_EQ(iSensed, sensor.TestTarget(*m_pHero, *m_pGuard, 0.1f)) << fY;
    }
}

TEST(ActorSensorBands, TheClosenessToTheCentreFallsIntoSixEvenBands)
{
    // Angle and half field of view (degrees), closeness 1 - angle / half, band = closeness x 6 (5 at most).
    struct Case
    {
        float fAngle, fHalf;
        int iBand;
    };
    const Case cases[] = {{0.0f, 20.0f, 5},  {10.0f, 20.0f, 3}, {12.0f, 20.0f, 2},
                          {19.0f, 20.0f, 0}, {25.0f, 20.0f, 0}, {5.0f, 0.0f, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(VnActorSensor::AttenuationIndex(c.fAngle, c.fHalf), c.iBand) << c.fAngle << " of " << c.fHalf;
}

// The angles a sensor's field of view is measured by, in degrees: across, between the facing and the offset laid
// flat; up or down, between the offset and the offset brought level (both made unit first).
TEST(ActorSensorAngles, AcrossAndUpOrDownFromTheFacing)
{
    struct Case
    {
        const char* pcName;
        VnVector4 offset;
        float fAcross, fUpDown;
    };
    const VnVector4 facing(0.0f, 0.0f, 1.0f, 0.0f);
    const Case cases[] = {
        {"straight ahead", VnVector4(0.0f, 0.0f, 5.0f, 0.0f), 0.0f, 0.0f},
        {"45 up", VnVector4(0.0f, 1.0f, 1.0f, 0.0f), 0.0f, 45.0f},
        {"45 down", VnVector4(0.0f, -2.0f, 2.0f, 0.0f), 0.0f, 45.0f},
        {"3-4-5 up", VnVector4(0.0f, 3.0f, 4.0f, 0.0f), 0.0f, 36.869898f},
        {"45 right, level", VnVector4(-3.0f, 0.0f, 3.0f, 0.0f), 45.0f, 0.0f},
        {"behind and up", VnVector4(0.0f, 1.0f, -1.0f, 0.0f), 180.0f, 45.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.fAcross, VnActorSensor::HorizontalAngle(facing, c.offset), 1e-3f) << c.pcName;
        EXPECT_NEAR(c.fUpDown, VnActorSensor::VerticalAngle(c.offset, facing), 1e-3f) << c.pcName;
    }
    // A facing tilted 30 degrees up measures from its own rise over the offset's level run: (0, 0.5, 1) against the
    // level offset (0, 0, 1) is atan(0.5) = 26.565051 degrees; an offset rising as much is on it.
    const VnVector4 up30(0.0f, 0.5f, 0.8660254f, 0.0f);
    EXPECT_NEAR(26.565051f, VnActorSensor::VerticalAngle(VnVector4(0.0f, 0.0f, 1.0f, 0.0f), up30), 1e-3f);
    // (0.02 degrees is the float arc cosine's step next to 1.)
    EXPECT_NEAR(0.0f, VnActorSensor::VerticalAngle(VnVector4(0.0f, 0.5f, 1.0f, 0.0f), up30), 0.05f);
}
