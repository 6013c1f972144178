// The prop node on an entity: its interpolations, a timed move reaching its
// target on the frame its time is up and calling back once, the bounce's
// hops, a spin's turns about its node, the water bob's phases, and the
// misuses it reports (with the prop's name last) while changing nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "anim/VnSplineNodes.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSeams.h"
#include "game/actors/VnActorGameServices.h"
#include "game/enemies/props/VnPropNodes.h"
#include "game/enemies/props/VnPropSharkNodes.h"
#include "game/enemies/props/VnPropVineNodes.h"
#include "game/enemies/props/VnPropVisEyeNodes.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestGuardRoom.h"

namespace
{
// A point in the world (both frame buffers).
VnTNodeRef<VnSgTransformNode> Point(float x, float y, float z)
{
    VnTNodeRef<VnSgTransformNode> p(new VnSgTransformNode());
    for (uint32_t b = 0; b < 2; ++b) {
        p->GetWorldMatrixForWrite(b) = VnMatrix44::MakeIdentity();
        p->GetWorldMatrixForWrite(b).SetTranslation(x, y, z);
    }
    return p;
}

class Recorder : public VnActorGameStandIns
{
public:
    void ReportScriptError(const char* pcText) override { m_errors.emplace_back(pcText); }
    void SetHudAlertValue(int) override {}
    int CallScriptFunction(VnNodeBase*, const char* pcFunction, int iReport) override
    {
        m_calls.emplace_back(pcFunction);
        m_reports.push_back(iReport);
        return 1;
    }
    std::vector<std::string> m_errors;
    std::vector<std::string> m_calls;
    // The report flag of each call: a prop's callback naming a missing function is reported (1).
    std::vector<int> m_reports;
};

class PropNode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VnSeams::SetFrame(&m_frame);
        m_previous = VnInstallActorServices(m_recorder);
        m_entity->GetLocalMatrixForEdit()->SetTranslation(1.0f, 0.0f, 2.0f);
        m_entity->UpdateWorldMatrix();
        m_entity->SyncWorldMatrixBuffers();
        m_prop->SetName("Crate");
        m_entity->AddChild(m_prop.Get());
        m_prop->OnPostLoad();
        ASSERT_EQ(m_entity.Get(), m_prop->m_pEntity);
    }
    void TearDown() override
    {
        VnInstallActorServices(m_previous);
        VnSeams::ResetAll();
    }
    void Frames(int n, float fDt)
    {
        m_frame.m_fDelta = fDt;
        for (int i = 0; i < n; ++i) m_prop->Update();
    }
    const VnMatrix44& Local() { return *m_entity->GetLocalMatrix(); }

    VnTestFrameServices m_frame;
    Recorder m_recorder;
    VnActorServiceProviders m_previous;
    VnTNodeRef<VnSgEntityNode> m_entity{new VnSgEntityNode()};
    VnTNodeRef<VnSgPropNode> m_prop{new VnSgPropNode()};
    VnTNodeRef<VnSgNode> m_script{new VnSgNode()};
};
} // namespace

TEST(PropInterpolation, KindsByNameAndTheirProgress)
{
    struct Case
    {
        const char* pcName;
        bool bKnown;
        float fQuarter; // the progress a quarter of the way in time
    };
    const Case cases[] = {
        {"lerp", true, 0.25f},
        {"sine", true, 0.14644661f},        // 0.5 - 0.5 cos 45
        {"SINE_TOP", true, 0.38268343f},    // sin 22.5
        {"sine_bottom", true, 0.07612047f}, // 1 - cos 22.5
        {"acc", true, 0.0625f},
        {"wobble", false, 0.25f},
    };
    for (const Case& c : cases) {
        VnPropInterpolation i;
        EXPECT_EQ(c.bKnown, i.Set(c.pcName, 2.0f)) << c.pcName;
        EXPECT_NEAR(c.fQuarter, i.Evaluate(0.5f), 1e-6f) << c.pcName;
        EXPECT_EQ(1.0f, i.Evaluate(1.5f)) << c.pcName;
    }
}

TEST_F(PropNode, AMoveReachesItsTargetOnTimeAndCallsBackOnce)
{
    // 0.5 s of "lerp" in frames of 0.125 s (exact): halfway after two, there after four.
    VnTNodeRef<VnSgTransformNode> target = Point(5.0f, 0.0f, 2.0f);
    m_prop->SetCallback(m_script.Get(), "OnCrateMoved");
    m_prop->Move(target.Get(), 0.5f, "lerp");
    Frames(2, 0.125f);
    EXPECT_FLOAT_EQ(3.0f, Local().vTran.x);
    EXPECT_TRUE(m_recorder.m_calls.empty());
    Frames(2, 0.125f);
    EXPECT_FLOAT_EQ(5.0f, Local().vTran.x);
    EXPECT_EQ(0, m_prop->m_iMotionActive);
    EXPECT_EQ(std::vector<std::string>{"OnCrateMoved"}, m_recorder.m_calls);
    EXPECT_EQ(std::vector<int>{1}, m_recorder.m_reports);
    // A second completion without a new callback calls nothing.
    m_prop->Move(Point(1.0f, 0.0f, 2.0f).Get(), 0.25f, "sine");
    Frames(3, 0.125f);
    EXPECT_FLOAT_EQ(1.0f, Local().vTran.x);
    EXPECT_EQ(1u, m_recorder.m_calls.size());
    // A teleport stops a move without calling back.
    m_prop->SetCallback(m_script.Get(), "OnCrateMoved");
    m_prop->Move(target.Get(), 1.0f, "lerp");
    Frames(1, 0.125f);
    m_prop->Teleport(Point(0.0f, 3.0f, 0.0f).Get());
    Frames(10, 0.125f);
    EXPECT_FLOAT_EQ(3.0f, Local().vTran.y);
    EXPECT_EQ(1u, m_recorder.m_calls.size());
    // Facing a node where the prop's entity stands does nothing.
    m_prop->Face(Point(1.0f, 0.0f, 2.0f).Get(), 1.0f, "lerp");
    EXPECT_EQ(0, m_prop->m_iMotionActive);
    EXPECT_TRUE(m_recorder.m_errors.empty());
}

// Facing a node turns the prop on the spot until its z row points from the entity at the node, a higher node
// included, over the time given.
TEST_F(PropNode, FacingANodeTurnsThePropOnTheSpotTowardIt)
{
    struct Case
    {
        float x, y, z;                // the node, the prop's entity standing at (1, 0, 2)
        float fRowZx, fRowZy, fRowZz; // the entity's z row at the end
        float fHalfX, fHalfZ;         // and half way (a lerp of the two quaternions, made unit)
    };
    const Case cases[] = {
        {4.0f, 0.0f, 2.0f, 1.0f, 0.0f, 0.0f, 0.7071068f, 0.7071068f},
        {-2.0f, 0.0f, 5.0f, -0.7071068f, 0.0f, 0.7071068f, -0.3826834f, 0.9238795f},
        {1.0f, 3.0f, 5.0f, 0.0f, 0.7071068f, 0.7071068f, 0.0f, 0.9238795f},
    };
    for (const Case& c : cases) {
        m_prop->Teleport(Point(1.0f, 0.0f, 2.0f).Get());
        m_prop->Face(Point(c.x, c.y, c.z).Get(), 1.0f, "lerp");
        ASSERT_EQ(1, m_prop->m_iMotionActive) << c.x << " " << c.z;
        Frames(1, 0.5f);
        EXPECT_NEAR(c.fHalfX, Local().vRowZ.x, 1e-4f) << c.x << " " << c.z;
        EXPECT_NEAR(c.fHalfZ, Local().vRowZ.z, 1e-4f) << c.x << " " << c.z;
        Frames(1, 0.5f);
        EXPECT_NEAR(c.fRowZx, Local().vRowZ.x, 1e-4f) << c.x << " " << c.z;
        EXPECT_NEAR(c.fRowZy, Local().vRowZ.y, 1e-4f) << c.x << " " << c.z;
        EXPECT_NEAR(c.fRowZz, Local().vRowZ.z, 1e-4f) << c.x << " " << c.z;
        EXPECT_NEAR(1.0f, Local().vTran.x, 1e-5f);
        EXPECT_NEAR(0.0f, Local().vTran.y, 1e-5f);
        EXPECT_NEAR(2.0f, Local().vTran.z, 1e-5f);
    }
    EXPECT_TRUE(m_recorder.m_errors.empty());
}

// A motion needs a time above 0: none is refused with the time and the prop's name and starts nothing. An unknown
// interpolation is reported and the motion still runs, evenly. A teleport without a place or without an entity, and
// a teleport home without an entity, are reported and change nothing.
TEST_F(PropNode, MisusedMotionsAndTeleportsAreReported)
{
    VnMatrix44 target = VnMatrix44::MakeIdentity();
    target.vTran = VnVector4(5.0f, 0.0f, 2.0f, 1.0f);
    m_prop->StartMotion(target, 0.0f, "lerp");
    m_prop->StartMotion(target, -1.0f, "sine");
    EXPECT_EQ(0, m_prop->m_iMotionActive);
    m_prop->StartMotion(target, 1.0f, "twirl");
    EXPECT_EQ(1, m_prop->m_iMotionActive);
    Frames(1, 0.25f);
    EXPECT_FLOAT_EQ(2.0f, Local().vTran.x); // a quarter of the way from 1 to 5
    m_prop->Teleport(nullptr);
    EXPECT_EQ(1, m_prop->m_iMotionActive);
    VnTNodeRef<VnSgPropNode> loose(new VnSgPropNode());
    loose->SetName("Loose");
    VnTNodeRef<VnSgTransformNode> spot = Point(0.0f, 3.0f, 0.0f);
    loose->Teleport(spot.Get());
    loose->TeleportToOrigin();
    const std::vector<std::string> expected = {"VnSgPropNode fTime is negative or zero: 0.000000 (Crate)\n",
                                               "VnSgPropNode fTime is negative or zero: -1.000000 (Crate)\n",
                                               "VnSgPropNode Unknown interpolation: \"twirl\" (Crate)\n",
                                               "Prop teleport to NoName failed, no target (Crate)\n",
                                               "Prop teleport to NoName failed, no entity (Loose)\n",
                                               "Prop TeleportToOrigin no entity (Loose)\n"};
    EXPECT_EQ(expected, m_recorder.m_errors);
    Frames(3, 0.25f);
    EXPECT_FLOAT_EQ(5.0f, Local().vTran.x);
}

// A turn takes the short way round: from 100 degrees about Y to -100 it passes through 180 (facing -Z half way, on a
// lerp over 1 s), not back through 0.
TEST_F(PropNode, ATurnTakesTheShortWayRound)
{
    VnMatrix44 target = VnMatrix44::MakeIdentity();
    target.SetRotationEuler(0.0f, 100.0f, 0.0f);
    target.vTran = VnVector4(1.0f, 0.0f, 2.0f, 1.0f);
    m_prop->StartMotion(target, 0.5f, "lerp");
    Frames(2, 0.5f);
    ASSERT_NEAR(-0.1736482f, Local().vRowZ.z, 1e-4f); // cos 100
    target.SetRotationEuler(0.0f, -100.0f, 0.0f);
    target.vTran = VnVector4(1.0f, 0.0f, 2.0f, 1.0f);
    m_prop->StartMotion(target, 1.0f, "lerp");
    Frames(1, 0.5f);
    EXPECT_NEAR(-1.0f, Local().vRowZ.z, 1e-4f);
    EXPECT_NEAR(0.0f, Local().vRowZ.x, 1e-4f);
    Frames(2, 0.5f);
    EXPECT_NEAR(-0.1736482f, Local().vRowZ.z, 1e-4f);
}

// A motion's turn and scale on the way: half way (a lerp of 1 s, after 0.5 s) from unrotated to 90 degrees about Y
// the prop is turned 45 degrees (the halved quaternion made unit again); from scale 1 to (1, 2, 3) it is scaled
// (1, 1.5, 2) along its own axes.
TEST_F(PropNode, AMotionTurnsAndScalesAlongItsOwnAxesOnTheWay)
{
    VnMatrix44 target = VnMatrix44::MakeIdentity();
    target.SetRotationEuler(0.0f, 90.0f, 0.0f);
    m_prop->StartMotion(target, 1.0f, "lerp");
    Frames(1, 0.5f);
    const float h = 0.70710678f; // cos 45 = sin 45
    const VnMatrix44& m = Local();
    EXPECT_NEAR(h, m.vRowX.x, 1e-4f);
    EXPECT_NEAR(h, std::fabs(m.vRowX.z), 1e-4f);
    EXPECT_NEAR(1.0f, m.vRowY.y, 1e-4f);
    EXPECT_NEAR(h, std::fabs(m.vRowZ.x), 1e-4f);
    EXPECT_NEAR(h, m.vRowZ.z, 1e-4f);
    Frames(1, 0.5f);
    EXPECT_NEAR(0.0f, m.vRowZ.z, 1e-4f);

    m_prop->Teleport(Point(0.0f, 0.0f, 0.0f).Get()); // unrotated again
    target = VnMatrix44::MakeIdentity();
    target.vRowY.y = 2.0f;
    target.vRowZ.z = 3.0f;
    m_prop->StartMotion(target, 1.0f, "lerp");
    Frames(1, 0.5f);
    EXPECT_NEAR(1.0f, m.vRowX.x, 1e-4f);
    EXPECT_NEAR(1.5f, m.vRowY.y, 1e-4f);
    EXPECT_NEAR(2.0f, m.vRowZ.z, 1e-4f);
    Frames(1, 0.5f);
    EXPECT_NEAR(2.0f, m.vRowY.y, 1e-4f);
    EXPECT_NEAR(3.0f, m.vRowZ.z, 1e-4f);
}

TEST_F(PropNode, BouncesHopLowerEachTime)
{
    // Speed 2, damping 0.5, frames of 0.01 s: h = 2t - 9.81 t^2 is positive until
    // t = 0.2039 s, so the 21st frame lands; the top, 2^2 / 39.24 = 0.1019 m, near t = 0.10.
    m_prop->Bounce(2.0f, 0.5f);
    float fTop = 0.0f;
    for (int i = 1; i <= 20; ++i) {
        Frames(1, 0.01f);
        EXPECT_GT(Local().vTran.y, 0.0f) << i;
        fTop = std::max(fTop, Local().vTran.y);
    }
    EXPECT_NEAR(0.10193679f, fTop, 1e-4f);
    Frames(1, 0.01f);
    EXPECT_EQ(0.0f, Local().vTran.y);
    EXPECT_FLOAT_EQ(1.0f, m_prop->m_fBounceSpeed);
    // Misuse changes nothing.
    m_prop->Bounce(0.0f, 0.5f);
    m_prop->Bounce(1.0f, 1.5f);
    EXPECT_FLOAT_EQ(1.0f, m_prop->m_fBounceSpeed);
    const std::vector<std::string> expected = {
        "VnSgPropNode, bounce requires a positive speed: 0.000000 (Crate)\n",
        "VnSgPropNode, damping requires to be between 0 and 1: 1.500000 (Crate)\n"};
    EXPECT_EQ(expected, m_recorder.m_errors);
    // Damping 0: one hop (0.1 s at 1 m/s: 11 frames), then still.
    m_prop->Bounce(1.0f, 0.0f);
    Frames(11, 0.01f);
    EXPECT_EQ(0.0f, m_prop->m_fBounceSpeed);
    // Each landing halves the speed (damping 0.5) until one lands below 0.01 m/s: 2 m/s hops eight more times, the
    // last at 0.0078125 m/s, and then stops.
    m_prop->Bounce(2.0f, 0.5f);
    std::vector<float> speeds;
    for (int i = 0; i < 400 && m_prop->m_fBounceSpeed != 0.0f; ++i) {
        const float fBefore = m_prop->m_fBounceSpeed;
        Frames(1, 0.01f);
        if (m_prop->m_fBounceSpeed != fBefore) speeds.push_back(m_prop->m_fBounceSpeed);
    }
    const std::vector<float> expectedSpeeds = {1.0f,     0.5f,      0.25f,      0.125f, 0.0625f,
                                               0.03125f, 0.015625f, 0.0078125f, 0.0f};
    EXPECT_EQ(expectedSpeeds, speeds);
}

TEST_F(PropNode, SpinsTurnAboutTheirNodeAndEndUnrotated)
{
    // 2 turns in 1 s of "lerp", frames of 0.125 s: a quarter turn a frame about
    // the node's Y axis through the node at (2, 0, 2), 1 m along +X from the entity.
    VnTNodeRef<VnSgTransformNode> pivot = Point(2.0f, 0.0f, 2.0f);
    m_prop->SetCallback(m_script.Get(), "OnSpun");
    m_prop->Spin(0, pivot.Get(), 2, 1.0f, "lerp");
    Frames(1, 0.125f);
    // Turned 90 degrees about +Y around the pivot: the entity at (1, 0, 2) goes to (2, 0, 3).
    EXPECT_NEAR(2.0f, Local().vTran.x, 1e-5f);
    EXPECT_NEAR(3.0f, Local().vTran.z, 1e-5f);
    EXPECT_NEAR(1.0f, std::fabs(Local().vRowX.z), 1e-5f);
    Frames(7, 0.125f);
    EXPECT_FLOAT_EQ(1.0f, Local().vTran.x);
    EXPECT_FLOAT_EQ(2.0f, Local().vTran.z);
    EXPECT_FLOAT_EQ(1.0f, Local().vRowX.x);
    EXPECT_EQ(std::vector<std::string>{"OnSpun"}, m_recorder.m_calls);
    m_prop->Spin(1, pivot.Get(), 0, 1.0f, "lerp");
    m_prop->Spin(1, pivot.Get(), 1, 0.0f, "lerp");
    m_prop->Spin(1, pivot.Get(), 1, 1.0f, "twirl");
    const std::vector<std::string> expected = {"VnSgPropNode, Spin requires non zero revolutions (Crate)\n",
                                               "VnSgPropNode, Spin requires positive time (Crate)\n",
                                               "VnSgPropNode Unknown interpolation: \"twirl\" (Crate)\n"};
    EXPECT_EQ(expected, m_recorder.m_errors);
}

TEST_F(PropNode, TheWaterBobStartsAtHalfATurnAndKeepsItsPhases)
{
    // Amplitude 1, one frame of 0.5 s: phases pi + 0.7853982 and pi + 0.8639381, both
    // wrapped to below -pi + 1, so y = -0.5 (sin 0.7853982 + sin 0.8639381) = -0.7337564.
    m_prop->WaterBob(1.0f);
    Frames(1, 0.5f);
    EXPECT_NEAR(-0.7337564f, Local().vTran.y, 1e-5f);
    m_prop->WaterBob(2.0f); // running: the phases go on
    EXPECT_NEAR(-3.1415927f + 0.7853982f, m_prop->m_fPhaseA, 1e-5f);
    m_prop->WaterBob(0.0f);
    Frames(1, 0.5f);
    EXPECT_EQ(0.0f, Local().vTran.y);
    m_prop->WaterBob(1.0f); // from rest: back to pi
    EXPECT_FLOAT_EQ(3.1415927f, m_prop->m_fPhaseA);
}

namespace
{
// The shark on its own entity at the origin, looking along +X; splines along
// +Z. The guard room gives it the registered types its splines need.
class SharkProp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pRoom = std::make_unique<VnTestGuardRoom>(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
        m_entity = new VnSgEntityNode();
        m_shark = new VnSgPropSharkNode();
        m_entity->AddChild(m_shark.Get());
        m_shark->OnPostLoad();
        m_shark->m_Current = VnMatrix44::MakeIdentity();
        m_shark->m_Current.vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
        m_shark->m_Current.vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
    }
    void TearDown() override
    {
        m_shark.Release();
        m_entity.Release();
        m_splines.clear();
        m_pRoom.reset();
    }
    VnSgNode* MakeSpline(int iPoints)
    {
        VnTNodeRef<VnDefSplineNode> def(new VnDefSplineNode());
        VnTNodeRef<VnDefSplineElementNode> pointDef(new VnDefSplineElementNode());
        VnTNodeRef<VnSgNode> spline;
        def->CreateInstance(spline, 0, "Route:0", m_pRoom->Room().Scene(), 0);
        for (int i = 0; i < iPoints; ++i) {
            VnTNodeRef<VnSgNode> point;
            pointDef->CreateInstance(point, 0, nullptr, spline.Get(), 0);
            point->GetLocalMatrixForEdit()->SetTranslation(0.0f, 0.0f, 10.0f * static_cast<float>(i));
        }
        static_cast<VnSgSplineNode*>(spline.Get())->Rebuild();
        m_splines.push_back(spline);
        m_splines.push_back(VnNodeRef(def.Get()));
        m_splines.push_back(VnNodeRef(pointDef.Get()));
        return spline.Get();
    }
    // The shark on its four-point path, cruising after three frames of 0.1 s, with the charge distance given.
    void Cruise(float fChargeDistance)
    {
        m_shark->SetSpline(MakeSpline(4));
        m_shark->Charge_Distance = fChargeDistance;
        SharkFrames(3, 0.1f);
        ASSERT_EQ(VN_SHARK_CRUISE, m_shark->m_iState);
    }
    void SharkFrames(int n, float fDt)
    {
        m_pRoom->Room().m_frames.m_fDelta = fDt;
        for (int i = 0; i < n; ++i) m_shark->Update();
    }
    std::unique_ptr<VnTestGuardRoom> m_pRoom;
    VnTNodeRef<VnSgEntityNode> m_entity;
    VnTNodeRef<VnSgPropSharkNode> m_shark;
    std::vector<VnNodeRef> m_splines;
};
} // namespace

TEST_F(SharkProp, TurnsAtItsLimitedRateAndDropsShortSplines)
{
    // Loaded, the shark bobs on the water a tenth of a metre up and down and to the side, from half a turn.
    EXPECT_EQ(0.1f, m_shark->m_fBobAmplitude);
    EXPECT_EQ(0.1f, m_shark->m_fSideAmplitude);
    EXPECT_FLOAT_EQ(3.14159265f, m_shark->m_fPhaseA);
    // Three points are too few: dropped at once; a stopped clock changes nothing.
    m_shark->SetSpline(MakeSpline(3));
    SharkFrames(3, 0.0f);
    EXPECT_EQ(VN_SHARK_START, m_shark->m_iState);
    SharkFrames(2, 0.1f);
    EXPECT_EQ(VN_SHARK_WAIT_SPLINE, m_shark->m_iState);
    EXPECT_EQ(nullptr, m_shark->m_spline.Get());
    // Four points along +Z, the shark looking along +X: the aim is 90 degrees off,
    // Turn_Speed 45 allows 4.5 degrees in 0.1 s, a blend of 0.05 of the quaternions,
    // which turns it by about 4.11 degrees; it swims 1 m on along its new axis.
    m_shark->SetSpline(MakeSpline(4));
    SharkFrames(1, 0.1f);
    EXPECT_EQ(VN_SHARK_CRUISE, m_shark->m_iState);
    const VnVector4 z = m_shark->m_Current.vRowZ;
    EXPECT_NEAR(4.11f, std::atan2(z.z, z.x) * 57.29578f, 0.01f);
    EXPECT_NEAR(1.0f, m_shark->m_Current.vTran.Length3(), 1e-4f);
}

TEST_F(SharkProp, AChargeEndsOnTheTargetsTransform)
{
    ASSERT_NO_FATAL_FAILURE(Cruise(10.0f));
    VnTNodeRef<VnSgTransformNode> target = Point(20.0f, 0.0f, 20.0f);
    m_shark->Charge(target.Get());
    EXPECT_EQ(nullptr, m_shark->m_spline.Get());
    SharkFrames(1, 0.1f);
    EXPECT_EQ(VN_SHARK_CHARGE, m_shark->m_iState);
    int iFrames = 0;
    while (m_shark->m_iState != VN_SHARK_STRIKE && iFrames < 600) {
        SharkFrames(1, 0.1f);
        ++iFrames;
    }
    ASSERT_EQ(VN_SHARK_STRIKE, m_shark->m_iState);
    // The strike: 0.5 s ("Charge_Time") of "acc" onto the target, then it stays there.
    SharkFrames(5, 0.1f);
    EXPECT_EQ(0, m_shark->m_iMotionActive);
    EXPECT_FLOAT_EQ(20.0f, m_shark->m_Current.vTran.x);
    EXPECT_FLOAT_EQ(20.0f, m_shark->m_Current.vTran.z);
    SharkFrames(20, 0.1f);
    EXPECT_EQ(VN_SHARK_STRIKE, m_shark->m_iState);
    EXPECT_FLOAT_EQ(20.0f, m_shark->m_Current.vTran.x);
    // A charge asked for during the strike is stored, but a new spline ends the strike and forgets it: no second
    // charge follows.
    VnTNodeRef<VnSgTransformNode> second = Point(-20.0f, 0.0f, 20.0f);
    m_shark->Charge(second.Get());
    EXPECT_EQ(second.Get(), m_shark->m_chargeTarget.Get());
    m_shark->SetSpline(MakeSpline(4));
    SharkFrames(1, 0.1f);
    EXPECT_NE(VN_SHARK_STRIKE, m_shark->m_iState);
    EXPECT_EQ(nullptr, m_shark->m_chargeTarget.Get());
    for (int i = 0; i < 10; ++i) {
        SharkFrames(1, 0.1f);
        EXPECT_NE(VN_SHARK_CHARGE, m_shark->m_iState) << i;
    }
}

// The charge path: from where the shark is, half "Charge_Distance" on along its heading, then twice and once the
// distance short of the target, back along the target's own heading. The target at (20, 0, 20) faces +Z: with a
// distance of 10 the last two points are (20, 0, 0) and (20, 0, 10); with 4, (20, 0, 12) and (20, 0, 16).
TEST_F(SharkProp, TheChargePathIsLaidOutByTheChargeDistance)
{
    struct Case
    {
        float fDistance;
        float fSecondZ, fThirdZ;
    };
    for (const Case& c : {Case{10.0f, 0.0f, 10.0f}, Case{4.0f, 12.0f, 16.0f}}) {
        if (c.fDistance != 10.0f) {
            TearDown();
            SetUp();
        }
        ASSERT_NO_FATAL_FAILURE(Cruise(c.fDistance));
        const VnVector4 p = m_shark->m_Current.vTran, f = m_shark->m_Current.vRowZ;
        VnTNodeRef<VnSgTransformNode> target = Point(20.0f, 0.0f, 20.0f);
        m_shark->Charge(target.Get());
        SharkFrames(1, 0.1f);
        ASSERT_EQ(VN_SHARK_CHARGE, m_shark->m_iState);
        const std::vector<VnVector4>& points = m_shark->m_Path.m_aPoints;
        ASSERT_EQ(4u, points.size()) << c.fDistance;
        EXPECT_NEAR(p.x, points[0].x, 1e-5f) << c.fDistance;
        EXPECT_NEAR(p.z, points[0].z, 1e-5f) << c.fDistance;
        EXPECT_NEAR(p.x + 0.5f * c.fDistance * f.x, points[1].x, 1e-4f) << c.fDistance;
        EXPECT_NEAR(p.z + 0.5f * c.fDistance * f.z, points[1].z, 1e-4f) << c.fDistance;
        EXPECT_FLOAT_EQ(20.0f, points[2].x) << c.fDistance;
        EXPECT_FLOAT_EQ(c.fSecondZ, points[2].z) << c.fDistance;
        EXPECT_FLOAT_EQ(20.0f, points[3].x) << c.fDistance;
        EXPECT_FLOAT_EQ(c.fThirdZ, points[3].z) << c.fDistance;
    }
}

// While it charges the shark slows near the path's end: a frame swims 1 - f^8 of its speed, f the share of the
// charge path done as the frame starts (at f = 0.5 still 0.996 of it, at 0.9 only 0.570).
TEST_F(SharkProp, TheChargeSlowsOnlyNearThePathsEnd)
{
    ASSERT_NO_FATAL_FAILURE(Cruise(10.0f));
    VnTNodeRef<VnSgTransformNode> target = Point(20.0f, 0.0f, 20.0f);
    m_shark->Charge(target.Get());
    SharkFrames(1, 0.1f);
    ASSERT_EQ(VN_SHARK_CHARGE, m_shark->m_iState);
    // Short of 0.95 of the path it still charges; from 0.95 on it strikes.
    m_shark->m_Path.SetFraction(0.92f);
    SharkFrames(1, 0.1f);
    EXPECT_EQ(VN_SHARK_CHARGE, m_shark->m_iState);
    m_shark->m_Path.SetFraction(0.2f);
    float fLast = 0.0f;
    for (int i = 0; i < 600; ++i) {
        const float f = m_shark->m_Path.m_fFraction;
        const VnVector4 before = m_shark->m_Current.vTran;
        SharkFrames(1, 0.1f);
        if (m_shark->m_iState != VN_SHARK_CHARGE) break;
        VnVector4 step = m_shark->m_Current.vTran - before;
        step.w = 0.0f;
        const float f2 = f * f, f4 = f2 * f2;
        EXPECT_NEAR((1.0f - f4 * f4) * m_shark->Speed * 0.1f, step.Length3(), 1e-4f) << f;
        fLast = f;
    }
    // The last frame checked starts past half the path, where 1 - f^8 is above 0.99 (the look-ahead then jumps the
    // fraction past 0.95 and the strike begins).
    EXPECT_GT(fLast, 0.5f);
}

// A reset (the level's, after a death) starts the shark over on its authored route: the route set since, the charge
// and the path it swam are forgotten; without an authored route it waits for one.
TEST_F(SharkProp, AResetGoesBackToTheAuthoredRouteAndForgetsTheCharge)
{
    VnSgNode* pAuthored = MakeSpline(4);
    VnSgNode* pLater = MakeSpline(5);
    for (const bool bAuthored : {true, false}) {
        SCOPED_TRACE(bAuthored);
        m_shark->Spline = bAuthored ? pAuthored : nullptr;
        m_shark->SetSpline(pLater);
        SharkFrames(3, 0.1f);
        ASSERT_EQ(VN_SHARK_CRUISE, m_shark->m_iState);
        VnTNodeRef<VnSgTransformNode> target = Point(20.0f, 0.0f, 20.0f);
        m_shark->Charge(target.Get());
        SharkFrames(1, 0.1f);
        ASSERT_EQ(VN_SHARK_CHARGE, m_shark->m_iState);
        m_shark->Reset();
        EXPECT_EQ(VN_SHARK_START, m_shark->m_iState);
        EXPECT_EQ(bAuthored ? pAuthored : nullptr, m_shark->m_spline.Get());
        EXPECT_EQ(nullptr, m_shark->m_chargeTarget.Get());
        EXPECT_TRUE(m_shark->m_Path.m_aPoints.empty());
        EXPECT_EQ(0.0f, m_shark->m_Path.m_fFraction);
        // Two frames: started, then on the authored route (or still waiting without one).
        SharkFrames(2, 0.1f);
        EXPECT_EQ(bAuthored ? VN_SHARK_CRUISE : VN_SHARK_WAIT_SPLINE, m_shark->m_iState);
        EXPECT_EQ(bAuthored ? pAuthored : nullptr, m_shark->m_Path.m_pSpline);
    }
}

TEST(PropYard, TheSharkCruisesItsRouteAndTheCrateBobs)
{
    // Frames of 1/30 s. The shark: the first frame leaves START, the second
    // starts the route and swims; looking along the first segment already, it
    // swims 10/30 m a frame: after 10 frames 9 x 1/3 m = 3 m on, at x = 7.
    VnTestGuardRoom room(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
    // The yard hangs below the foes' ground; here it stands in the test's room.
    VnNodeRef yard = room.Room().LoadProject("PropYard.vvp", VnTestPropYardProject(VN_TEST_SOURCE_ROOT));
    room.Room().Scene()->PostLoadTree();
    auto* pShark = VnNodeAs<VnSgPropSharkNode>(room.Find("Shark:0"));
    auto* pCrate = VnNodeAs<VnSgPropNode>(room.Find("Crate:0"));
    ASSERT_TRUE(pShark && pCrate);
    EXPECT_EQ(room.Find("SharkBody:0"), pShark->m_pEntity);
    // The vine and the eye with their authored settings, on their bodies.
    auto* pVine = VnNodeAs<VnSgPropVineNode>(room.Find("Vine:0"));
    auto* pEye = VnNodeAs<VnSgPropVisEyeNode>(room.Find("VisEye:0"));
    ASSERT_TRUE(pVine && pEye);
    EXPECT_EQ(0.5f, pVine->Prepare_Time);
    EXPECT_EQ(room.Find("VineBody:0"), pVine->m_pEntity);
    EXPECT_EQ(20.0f, pEye->m_aLevels[0].MoveRange);
    EXPECT_EQ(room.Find("EyeBody:0"), pEye->m_pEntity);
    EXPECT_EQ(3.0f, pEye->m_Rest.vTran.y);
    // The authored route survives the reset that follows the load.
    EXPECT_EQ(room.Find("SharkRoute:0"), pShark->Spline.Get());
    EXPECT_EQ(room.Find("SharkRoute:0"), pShark->m_spline.Get());
    pShark->m_iState = VN_SHARK_START;
    pShark->m_Current = *pShark->m_pEntity->GetLocalMatrix();
    pCrate->WaterBob(0.4f);
    room.Frame();
    // The crate after one frame: phases pi + 0.0523599 and pi + 0.0575959,
    // y = -0.2 (sin 0.0523599 + sin 0.0575959) = -0.0219800.
    EXPECT_NEAR(-0.0219800f, pCrate->m_pEntity->GetLocalMatrix()->vTran.y, 1e-6f);
    EXPECT_FLOAT_EQ(20.0f, pCrate->m_Current.vTran.x);
    room.Frames(9);
    EXPECT_EQ(VN_SHARK_CRUISE, pShark->m_iState);
    EXPECT_NEAR(7.0f, pShark->m_Current.vTran.x, 1e-3f);
    EXPECT_NEAR(4.0f, pShark->m_Current.vTran.z, 1e-3f);
    // Placed by its record's matrix alone, the bobbing crate teleports back to (20, 0, 20), not to the origin.
    pCrate->TeleportToOrigin();
    const VnMatrix44* pLocal = pCrate->m_pEntity->GetLocalMatrix();
    EXPECT_EQ(20.0f, pLocal->vTran.x);
    EXPECT_EQ(0.0f, pLocal->vTran.y);
    EXPECT_EQ(20.0f, pLocal->vTran.z);
    EXPECT_EQ(1.0f, pLocal->vRowX.x);
    EXPECT_EQ(1.0f, pLocal->vRowZ.z);
}

// A move to the origin takes the prop back to its entity's authored place (its "Translate" and "Rotation"), wherever
// it was moved since.
TEST_F(PropNode, AMoveToTheOriginReturnsToTheEntitysAuthoredPlace)
{
    m_entity->m_vTranslate = VnVector4(1.0f, 0.0f, 2.0f, 0.0f);
    m_entity->m_vRotation = VnVector4(0.0f, 90.0f, 0.0f, 0.0f);
    m_prop->Move(Point(5.0f, 0.0f, 2.0f).Get(), 0.5f, "lerp");
    Frames(4, 0.125f);
    ASSERT_FLOAT_EQ(5.0f, Local().vTran.x);
    m_prop->MoveToOrigin(0.5f, "lerp");
    Frames(2, 0.125f);
    EXPECT_FLOAT_EQ(3.0f, Local().vTran.x);
    Frames(2, 0.125f);
    EXPECT_FLOAT_EQ(1.0f, Local().vTran.x);
    EXPECT_FLOAT_EQ(2.0f, Local().vTran.z);
    // Turned a quarter about the vertical: its x row along +Z.
    EXPECT_NEAR(0.0f, Local().vRowX.x, 1e-5f);
    EXPECT_NEAR(1.0f, Local().vRowX.z, 1e-5f);
}
