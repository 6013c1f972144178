// The follow-spline node: flights timed by node time along a curve worked by
// hand (P0 (0,0,0), P1 (0,3,0), P2 (3,3,0), P3 (3,0,0); B(0.5) = (1.5, 2.25, 0)),
// the control points gathered from children, the end actions and the ribbon.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/maths/VnCrtRandom.h"
#include "core/maths/VnMatrix44.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnNodeRef.h"
#include "effects/world/VnSgFollowSplineNode.h"
#include "platform/application/VnApplication.h"
#include "tests/support/engine/VnTestFrameServices.h"

namespace
{
struct FollowSpline : ::testing::Test
{
    VnTestFrameServices m_frame;
    VnTNodeRef<VnDefFollowSplineNode> def{new VnDefFollowSplineNode()};
    VnTNodeRef<VnSgFollowSplineNode> node{new VnSgFollowSplineNode()};
    VnTNodeRef<VnSgTransformNode> carried{new VnSgTransformNode()};
    void SetUp() override
    {
        VnSeams::SetFrame(&m_frame);
        node->SetDefinition(def.Get());
        node->m_aCP[0] = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
        node->m_aCP[1] = VnVector4(0.0f, 3.0f, 0.0f, 0.0f);
        node->m_aCP[2] = VnVector4(3.0f, 3.0f, 0.0f, 0.0f);
        node->m_aCP[3] = VnVector4(3.0f, 0.0f, 0.0f, 0.0f);
        def->FlightTime = 2.0f;
        m_frame.m_fDelta = 0.5f;
    }
    void TearDown() override { VnSeams::ResetAll(); }
    const VnVector4& CarriedAt() const { return carried->GetLocalMatrix()->vTran; }
};

VnTNodeRef<VnSgTransformNode> ChildAt(VnSgNode* pParent, float x)
{
    VnTNodeRef<VnSgTransformNode> child(new VnSgTransformNode());
    child->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).vTran = VnVector4(x, 0.0f, 0.0f, 1.0f);
    pParent->AddChild(child.Get());
    return child;
}
} // namespace

TEST_F(FollowSpline, FlightEndsWhenNodeTimePassesFlightTimeWithTheCarriedInstanceAtTheEnd)
{
    def->m_uiFlags = VN_FOLLOW_SPAWN;
    node->m_carried = VnNodeRef(carried.Get());
    node->Trigger();
    ASSERT_TRUE(node->IsRunning());
    node->Update();
    node->Update();
    EXPECT_FLOAT_EQ(0.5f, node->m_fT);
    EXPECT_FLOAT_EQ(1.5f, CarriedAt().x);
    EXPECT_FLOAT_EQ(2.25f, CarriedAt().y);
    // Triggering during a flight only sets the flags.
    node->Trigger();
    EXPECT_FLOAT_EQ(0.5f, node->m_fT);
    node->Update();
    node->Update(); // t exactly 1: still flying
    EXPECT_TRUE(node->IsRunning());
    node->Update(); // 2.5 s > 2 s
    EXPECT_FALSE(node->IsRunning());
    EXPECT_EQ(1.0f, node->m_fT);
    EXPECT_FLOAT_EQ(3.0f, CarriedAt().x);
    EXPECT_FLOAT_EQ(0.0f, CarriedAt().y);
    // A paused node and a half time scale.
    node->Trigger();
    node->SetBaseFlagBits(VN_BF_PAUSED);
    node->Update();
    EXPECT_EQ(0.0f, node->m_fT);
    node->ClearBaseFlagBits(VN_BF_PAUSED);
    node->SetLocalTimeScale(0.5f);
    node->Update();
    EXPECT_FLOAT_EQ(0.125f, node->m_fT);
    // Reset stops the flight without the end actions.
    node->Reset();
    EXPECT_FALSE(node->IsRunning());
    EXPECT_EQ(0.0f, node->m_fT);
}

TEST_F(FollowSpline, SpeedCompensationAndFlightTimesThatCannotFly)
{
    // At t = 0 the step weighs the last segment's length (3): 0.5 x 3 x 0.5 = 0.75.
    def->m_uiFlags = VN_FOLLOW_SPEED_COMPENSATION;
    node->Trigger();
    node->Update();
    EXPECT_FLOAT_EQ(0.75f, node->m_fT);
    // No time to fly in (0, below 0): the flight ends at the first update.
    for (float f : {0.0f, -1.0f}) {
        def->FlightTime = f;
        node->Reset();
        node->Trigger();
        node->Update();
        EXPECT_FALSE(node->IsRunning()) << f;
        EXPECT_EQ(1.0f, node->m_fT) << f;
    }
    // No control points apart (all four at (1, 2, 3)): the flight runs its time where it stands, compensated or
    // not (the compensated step, weighing segments of no length, is the plain one: 0.5 x 0.5 = 0.25 a frame), and
    // the carried instance, oriented on the curve, keeps the way it faces.
    def->FlightTime = 2.0f;
    VnTNodeRef<VnSgTransformNode> controls[4];
    for (uint32_t i = 0; i < 4; ++i) {
        controls[i] = VnTNodeRef<VnSgTransformNode>(new VnSgTransformNode());
        controls[i]->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) = VnMatrix44::MakeIdentity();
        def->m_aControlNode[i] = VnNodeRef(controls[i].Get());
    }
    node->m_carried = VnNodeRef(carried.Get());
    for (uint32_t uiFlags : {0u, uint32_t(VN_FOLLOW_SPEED_COMPENSATION)}) {
        def->m_uiFlags = uiFlags | VN_FOLLOW_SPAWN | VN_FOLLOW_ORIENT_SPAWN;
        *carried->GetLocalMatrixForEdit() = VnMatrix44::MakeIdentity();
        node->Reset();
        for (VnVector4& p : node->m_aCP) p = VnVector4(1.0f, 2.0f, 3.0f, 0.0f);
        node->Trigger();
        EXPECT_TRUE(node->IsRunning()) << uiFlags;
        for (int i = 0; i < 4; ++i) node->Update();
        EXPECT_TRUE(node->IsRunning()) << uiFlags; // t exactly 1
        EXPECT_FLOAT_EQ(1.0f, node->m_fT) << uiFlags;
        node->Update();
        EXPECT_FALSE(node->IsRunning()) << uiFlags;
        const VnMatrix44& m = *carried->GetLocalMatrix();
        EXPECT_EQ(1.0f, m.vTran.x) << uiFlags;
        EXPECT_EQ(2.0f, m.vTran.y) << uiFlags;
        EXPECT_EQ(3.0f, m.vTran.z) << uiFlags;
        EXPECT_EQ(1.0f, m.vRowX.x) << uiFlags;
        EXPECT_EQ(1.0f, m.vRowY.y) << uiFlags;
        EXPECT_EQ(1.0f, m.vRowZ.z) << uiFlags;
    }
    node->m_carried = VnNodeRef();
    for (VnNodeRef& r : def->m_aControlNode) r = VnNodeRef();
    def->m_uiFlags = VN_FOLLOW_SPEED_COMPENSATION;
    // Segments of 3, 3 and 6 (the end moved to (3, -3, 0)), a tenth of a second a frame: t = 0.5 x 6 x 0.1 = 0.3,
    // then 0.3 + 0.5 x (0.7^2 x 6 + 2 x 0.3 x 0.7 x 3 + 0.3^2 x 3) x 0.1 = 0.5235: the last segment weighs at the
    // start, the first at the end.
    node->Reset();
    node->m_aCP[0] = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    node->m_aCP[1] = VnVector4(0.0f, 3.0f, 0.0f, 0.0f);
    node->m_aCP[2] = VnVector4(3.0f, 3.0f, 0.0f, 0.0f);
    node->m_aCP[3] = VnVector4(3.0f, -3.0f, 0.0f, 0.0f);
    m_frame.m_fDelta = 0.1f;
    node->Trigger();
    node->Update();
    EXPECT_NEAR(0.3f, node->m_fT, 1e-6f);
    node->Update();
    EXPECT_NEAR(0.5235f, node->m_fT, 1e-5f);
}

TEST_F(FollowSpline, ControlPointsFromTheFirstFourChildrenThatAreTransformNodes)
{
    def->m_uiFlags = VN_FOLLOW_TRACER;
    auto a = ChildAt(node.Get(), 10.0f);
    VnTNodeRef<VnSgNode> plain(new VnSgNode());
    node->AddChild(plain.Get());
    auto c = ChildAt(node.Get(), 30.0f);
    node->Trigger();
    EXPECT_EQ(10.0f, node->m_aCP[0].x);
    EXPECT_EQ(0.0f, node->m_aCP[1].x); // a plain node gives nothing
    EXPECT_EQ(3.0f, node->m_aCP[1].y);
    EXPECT_EQ(30.0f, node->m_aCP[2].x);
    EXPECT_EQ(3.0f, node->m_aCP[3].x); // no fourth child: CPD as it stood
    for (int i = 0; i < 5; ++i) EXPECT_EQ(10.0f, node->m_aQ[i].x) << i;
    // The ribbon trails behind the moving point.
    node->Update();
    EXPECT_FLOAT_EQ(0.25f, node->m_fT);
    EXPECT_EQ(node->Curve(0.25f).x, node->m_aQ[0].x);
    EXPECT_EQ(node->Curve(0.0f).x, node->m_aQ[1].x);
    a->Unlink(0, 0);
    plain->Unlink(0, 0);
    c->Unlink(0, 0);
}

// A child's point is moved by the definition's random radius R for its place: each component by
// (rand() % 2000 - 100) / 1000 x R, from -0.1 R to 1.899 R, each from its own draw (x, y, z in turn).
TEST_F(FollowSpline, EachControlPointIsMovedByItsOwnRandomRadius)
{
    def->m_uiFlags = VN_FOLLOW_TRACER;
    def->m_afRandRadius[0] = 2.0f;
    auto a = ChildAt(node.Get(), 10.0f);
    VnCrtSrand(3);
    node->Trigger();
    VnCrtSrand(3);
    float af[3];
    for (float& f : af) f = static_cast<float>(VnCrtRand() % 2000 - 100) * 0.002f;
    ASSERT_NE(af[1], af[2]) << "a seed whose draws differ";
    EXPECT_FLOAT_EQ(10.0f + af[0], node->m_aCP[0].x);
    EXPECT_FLOAT_EQ(af[1], node->m_aCP[0].y);
    EXPECT_FLOAT_EQ(af[2], node->m_aCP[0].z);
    // Over many flights every component stays within its range.
    for (int i = 0; i < 50; ++i) {
        node->Reset();
        node->Trigger();
        for (const float f : {node->m_aCP[0].x - 10.0f, node->m_aCP[0].y, node->m_aCP[0].z}) {
            EXPECT_GE(f, -0.2f - 1e-5f);
            EXPECT_LE(f, 3.798f + 1e-5f);
        }
    }
    a->Unlink(0, 0);
}

TEST_F(FollowSpline, EndInstanceRemovedAfterItsWait)
{
    def->m_uiFlags = VN_FOLLOW_END_SPAWN_CLEANUP;
    def->EndSpawnCleanupWait = 1.0f;
    VnTNodeRef<VnSgTransformNode> end(new VnSgTransformNode());
    node->m_endInstance = VnNodeRef(end.Get());
    node->Trigger();
    for (int i = 0; i < 5; ++i) node->Update();
    ASSERT_FALSE(node->IsRunning());
    EXPECT_EQ(1.0f, node->m_fEndCountdown);
    node->Update();
    EXPECT_TRUE(node->m_endInstance);
    node->Update();
    EXPECT_FALSE(node->m_endInstance);
    // A wait of 0: the countdown never runs and the end instance stays.
    def->EndSpawnCleanupWait = 0.0f;
    node->m_endInstance = VnNodeRef(end.Get());
    node->Trigger();
    for (int i = 0; i < 8; ++i) node->Update();
    EXPECT_TRUE(node->m_endInstance);
}

TEST_F(FollowSpline, RibbonFacesTheEyeWithACapAhead)
{
    def->TracerThickness = 1.0f;
    for (int i = 0; i < 5; ++i) node->m_aQ[i] = VnVector4(-static_cast<float>(i), 0.0f, 0.0f, 0.0f);
    node->BuildRibbon(VnVector4(0.0f, 10.0f, 0.0f, 0.0f));
    const float af[12][3] = {{0.5f, 0, -1}, {0.5f, 0, 1}, {0, 0, -1},  {0, 0, 1},  {-1, 0, -1}, {-1, 0, 1},
                             {-2, 0, -1},   {-2, 0, 1},   {-3, 0, -1}, {-3, 0, 1}, {-4, 0, -1}, {-4, 0, 1}};
    for (int k = 0; k < 12; ++k) {
        EXPECT_NEAR(af[k][0], node->m_aRibbon[k].x, 1e-5f) << k;
        EXPECT_NEAR(af[k][1], node->m_aRibbon[k].y, 1e-5f) << k;
        EXPECT_NEAR(af[k][2], node->m_aRibbon[k].z, 1e-5f) << k;
    }
}

// A definition whose instances are plain transform nodes.
struct SpawnDef : VnDefTransformNode
{
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t, const char*, VnSgNode*, int) override
    {
        out = new VnSgTransformNode();
        return 1;
    }
};

// The spawned instance is made once: a second flight carries the same one.
TEST_F(FollowSpline, ASecondFlightCarriesTheInstanceSpawnedForTheFirst)
{
    VnTNodeRef<VnSgTransformNode> parent(new VnSgTransformNode());
    parent->AddChild(node.Get());
    VnTNodeRef<SpawnDef> spawnDef(new SpawnDef());
    def->m_spawnDef = VnNodeRef(spawnDef.Get());
    def->m_uiFlags = VN_FOLLOW_SPAWN;
    const auto children = [&parent] {
        int n = 0;
        for (VnSgNode* p = parent->GetFirstChild(); p; p = p->GetNextSibling()) ++n;
        return n;
    };
    node->Trigger();
    ASSERT_TRUE(node->IsRunning());
    ASSERT_EQ(children(), 2);
    VnNodeBase* pFirst = node->m_carried.Get();
    ASSERT_NE(pFirst, nullptr);
    for (int i = 0; i < 6 && node->IsRunning(); ++i) node->Update();
    ASSERT_FALSE(node->IsRunning());
    node->Trigger();
    EXPECT_TRUE(node->IsRunning());
    EXPECT_EQ(children(), 2);
    EXPECT_EQ(node->m_carried.Get(), pFirst);
    while (VnSgNode* p = parent->GetFirstChild()) p->Unlink(0, 0);
}

// DisableSpawnedAtEnd switches the carried instance off when the flight ends.
TEST_F(FollowSpline, TheCarriedInstanceIsSwitchedOffAtTheEndWhenAsked)
{
    def->m_uiFlags = VN_FOLLOW_SPAWN | VN_FOLLOW_DISABLE_SPAWNED_AT_END;
    node->m_carried = VnNodeRef(carried.Get());
    node->Trigger();
    EXPECT_TRUE(carried->HasBaseFlags(VN_BF_ENABLED));
    for (int i = 0; i < 6 && node->IsRunning(); ++i) node->Update();
    ASSERT_FALSE(node->IsRunning());
    EXPECT_FALSE(carried->HasBaseFlags(VN_BF_ENABLED));
}

// The end instance is placed at the end point, each axis its own: P3 moved to
// (3, 1, 4) puts it there, locally and in the world.
TEST_F(FollowSpline, TheEndInstanceIsPlacedAtTheEndPoint)
{
    VnTNodeRef<VnSgTransformNode> parent(new VnSgTransformNode());
    parent->AddChild(node.Get());
    VnTNodeRef<SpawnDef> spawnDef(new SpawnDef());
    def->m_endSpawnDef = VnNodeRef(spawnDef.Get());
    def->m_uiFlags = VN_FOLLOW_END_SPAWN;
    node->m_aCP[3] = VnVector4(3.0f, 1.0f, 4.0f, 0.0f);
    node->Trigger();
    for (int i = 0; i < 6 && node->IsRunning(); ++i) node->Update();
    ASSERT_FALSE(node->IsRunning());
    auto* pEnd = VnNodeAs<VnSgTransformNode>(node->m_endInstance.Get());
    ASSERT_NE(pEnd, nullptr);
    const VnVector4 local = pEnd->GetLocalMatrix()->vTran;
    const VnVector4 world = pEnd->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran;
    for (const VnVector4& at : {local, world}) {
        EXPECT_EQ(3.0f, at.x);
        EXPECT_EQ(1.0f, at.y);
        EXPECT_EQ(4.0f, at.z);
    }
    while (VnSgNode* p = parent->GetFirstChild()) p->Unlink(0, 0);
}

// Oriented on the curve, the carried instance looks along its way: halfway, from B(0.49) = (1.455006, 2.2491, 0)
// to B(0.5) = (1.5, 2.25, 0), z = (0.99980, 0.02000, 0); with the four control nodes upright, x = up x z =
// (0, 0, -0.99980) and y = z x x = (-0.02000, 0.99960, 0).
TEST_F(FollowSpline, AnInstanceOrientedOnTheCurveLooksAlongItsWay)
{
    VnTNodeRef<VnSgTransformNode> controls[4];
    for (uint32_t i = 0; i < 4; ++i) {
        controls[i] = VnTNodeRef<VnSgTransformNode>(new VnSgTransformNode());
        controls[i]->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) = VnMatrix44::MakeIdentity();
        def->m_aControlNode[i] = VnNodeRef(controls[i].Get());
    }
    def->m_uiFlags = VN_FOLLOW_SPAWN | VN_FOLLOW_ORIENT_SPAWN;
    node->m_carried = VnNodeRef(carried.Get());
    node->Trigger();
    node->Update();
    node->Update();
    ASSERT_FLOAT_EQ(0.5f, node->m_fT);
    const VnMatrix44& m = *carried->GetLocalMatrix();
    const struct
    {
        const char* pcRow;
        const VnVector4& row;
        float x, y, z;
    } rows[] = {{"x", m.vRowX, 0.0f, 0.0f, -0.99980f},
                {"y", m.vRowY, -0.02000f, 0.99960f, 0.0f},
                {"z", m.vRowZ, 0.99980f, 0.02000f, 0.0f}};
    for (const auto& r : rows) {
        EXPECT_NEAR(r.row.x, r.x, 1e-4f) << r.pcRow;
        EXPECT_NEAR(r.row.y, r.y, 1e-4f) << r.pcRow;
        EXPECT_NEAR(r.row.z, r.z, 1e-4f) << r.pcRow;
    }
    EXPECT_FLOAT_EQ(CarriedAt().x, 1.5f);
    EXPECT_FLOAT_EQ(CarriedAt().y, 2.25f);
}

namespace
{
// The application as the definition meets it at a flight's start: definitions and scene nodes found by name.
struct NamedNodes : VnApplication
{
    std::map<std::string, VnNodeBase*> defs, scene;
    static VnManagerBase* Find(const std::map<std::string, VnNodeBase*>& in, const char* pcName, VnNodeBase** pp)
    {
        const auto it = in.find(pcName ? pcName : "");
        if (it != in.end() && pp) *pp = it->second;
        return nullptr;
    }
    VnManagerBase* FindManagerOfDefNode(const char* pcName, VnNodeBase** pp) override { return Find(defs, pcName, pp); }
    VnManagerBase* FindManagerOfSgNode(const char* pcName, VnNodeBase** pp) override { return Find(scene, pcName, pp); }
};
} // namespace

// At its start the flight finds what its definition names: the four control nodes (a tracer flies through
// their places, (1, 0, 0), (2, 0, 0), (3, 0, 0), (4, 0, 0)), the carried definition and the end's. Each is
// looked for until found and then kept: renamed later, the first finds stay.
TEST_F(FollowSpline, TheDefinitionFindsWhatItNamesAtTheStartAndKeepsIt)
{
    NamedNodes app;
    VnTNodeRef<VnSgTransformNode> parent(new VnSgTransformNode());
    parent->AddChild(node.Get());
    VnTNodeRef<SpawnDef> spark(new SpawnDef()), puff(new SpawnDef()), other(new SpawnDef());
    VnTNodeRef<VnSgTransformNode> controls[4], stranger(new VnSgTransformNode());
    const char* const apcNames[] = {"PostA", "PostB", "PostC", "PostD"};
    for (uint32_t i = 0; i < 4; ++i) {
        controls[i] = VnTNodeRef<VnSgTransformNode>(new VnSgTransformNode());
        VnMatrix44& at = controls[i]->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
        at = VnMatrix44::MakeIdentity();
        at.vTran = VnVector4(static_cast<float>(i + 1), 0.0f, 0.0f, 1.0f);
        def->m_asControlUid[i] = apcNames[i];
        app.scene[apcNames[i]] = controls[i].Get();
    }
    def->SpawnDefUid = "Spark";
    def->EndSpawnDefUid = "Puff";
    app.defs["Spark"] = spark.Get();
    app.defs["Puff"] = puff.Get();
    def->m_uiFlags = VN_FOLLOW_TRACER | VN_FOLLOW_SPAWN | VN_FOLLOW_END_SPAWN;
    node->Trigger();
    ASSERT_TRUE(node->IsRunning());
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(def->GetControlNode(i), controls[i].Get()) << i;
        EXPECT_EQ(node->m_aCP[i].x, static_cast<float>(i + 1)) << i;
    }
    EXPECT_EQ(def->m_spawnDef.Get(), spark.Get());
    EXPECT_EQ(def->m_endSpawnDef.Get(), puff.Get());
    EXPECT_NE(node->m_carried.Get(), nullptr);
    for (int i = 0; i < 6 && node->IsRunning(); ++i) node->Update();
    ASSERT_FALSE(node->IsRunning());
    EXPECT_NE(node->m_endInstance.Get(), nullptr);
    // The names now find other nodes: the first finds stay.
    for (const char* pcName : apcNames) app.scene[pcName] = stranger.Get();
    app.defs["Spark"] = other.Get();
    app.defs["Puff"] = other.Get();
    node->Trigger();
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(def->GetControlNode(i), controls[i].Get()) << i;
    EXPECT_EQ(def->m_spawnDef.Get(), spark.Get());
    EXPECT_EQ(def->m_endSpawnDef.Get(), puff.Get());
    while (VnSgNode* p = parent->GetFirstChild()) p->Unlink(0, 0);
}

// A name that finds nothing, or finds a node of another kind, leaves the reference empty.
TEST_F(FollowSpline, ANameThatFindsNothingOrAnotherKindIsNotTaken)
{
    NamedNodes app;
    VnTNodeRef<SpawnDef> spark(new SpawnDef());
    VnTNodeRef<VnSgTransformNode> post(new VnSgTransformNode());
    def->m_asControlUid[0] = "Nowhere";
    def->m_asControlUid[1] = "Spark";
    def->SpawnDefUid = "Post";
    def->EndSpawnDefUid = "Nowhere";
    app.scene["Spark"] = spark.Get();
    app.defs["Post"] = post.Get();
    def->ResolveReferences();
    EXPECT_EQ(def->GetControlNode(0), nullptr);
    EXPECT_EQ(def->GetControlNode(1), nullptr);
    EXPECT_EQ(def->m_spawnDef.Get(), nullptr);
    EXPECT_EQ(def->m_endSpawnDef.Get(), nullptr);
}
