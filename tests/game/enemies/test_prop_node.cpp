// The prop node on an entity: its interpolations, a timed move reaching its
// target on the frame its time is up and calling back once, the bounce's
// hops, a spin's turns about its node, the water bob's phases, and the
// misuses it reports (with the prop's name last) while changing nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSeams.h"
#include "game/actors/VnActorGameServices.h"
#include "game/enemies/props/VnPropNodes.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestFrameServices.h"

namespace
{
class Recorder : public VnActorGameServices
{
public:
    void ReportScriptError(const char* pcText) override { m_errors.emplace_back(pcText); }
    int CallScriptFunction(VnNodeBase*, const char* pcFunction, float) override
    {
        m_calls.emplace_back(pcFunction);
        return 1;
    }
    std::vector<std::string> m_errors;
    std::vector<std::string> m_calls;
};

class PropNode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VnSeams::SetFrame(&m_frame);
        m_pPrevious = VnActorGameServices::Set(&m_recorder);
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
        VnActorGameServices::Set(m_pPrevious);
        VnSeams::ResetAll();
    }
    // A point in the world (both frame buffers).
    static VnTNodeRef<VnSgTransformNode> Point(float x, float y, float z)
    {
        VnTNodeRef<VnSgTransformNode> p(new VnSgTransformNode());
        for (uint32_t b = 0; b < 2; ++b) {
            p->GetWorldMatrixForWrite(b) = VnMatrix44::MakeIdentity();
            p->GetWorldMatrixForWrite(b).SetTranslation(x, y, z);
        }
        return p;
    }
    void Frames(int n, float fDt)
    {
        m_frame.m_fDelta = fDt;
        for (int i = 0; i < n; ++i) m_prop->Update();
    }
    const VnMatrix44& Local() { return *m_entity->GetLocalMatrix(); }

    VnTestFrameServices m_frame;
    Recorder m_recorder;
    VnActorGameServices* m_pPrevious = nullptr;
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
