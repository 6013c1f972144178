// The walk course of Data/Prototype/Actors (floor, ramp, raised floor and a
// wall block, one navigation mesh from our writer) with the act's hero figure
// (root motion from its streams) driven by scripted key presses over frames,
// its body and rays in a physics manager stepped as the program steps it: the
// figure walks, stops in front of the wall without passing through it, rests
// on the floor and on the ramp at the heights worked out by hand, climbs onto
// the step and drops down from it one metre, a companion follows a path
// round the wall, a timed move switches the walls off and back on, and a
// moving deck carries the hero standing on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorBody.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorPath.h"
#include "game/actors/VnActorStates.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnPhysicsTypes.h"
#include "tests/support/engine/VnTestActorRoom.h"
#include "tests/support/engine/VnTestNavMesh.h"
#include "tests/support/host/VnTestWholeFile.h"
#include "tools/VnVpcWriter.h"

namespace walk_course
{
constexpr uint32_t kKeyW = 26, kKeyA = 4, kKeyD = 7;
constexpr float kDt = 1.0f / 30.0f;

// A node file as the build writes it from its description.
std::string NodeFile(const std::string& folder, const char* pcDescription)
{
    const std::string description = VnTestReadWholeFile(folder + "/" + pcDescription);
    VnVpcWriter writer;
    std::string error;
    std::vector<uint8_t> bytes;
    if (!writer.ReadDescription(description.data(), description.size(), folder.c_str(), error) ||
        !writer.Build(bytes, error)) {
        ADD_FAILURE() << pcDescription << ": " << error;
        return std::string();
    }
    return std::string(bytes.begin(), bytes.end());
}

// The course's ground: its node file, and the navigation mesh instanced into the room.
const char* const kCourseProject = R"(<VornicVistaProject>
    <D-VFIM-VMDF><VnNodeName>WalkCourse</VnNodeName></D-VFIM-VMDF>
    <I-VNMM-VNDN>
        <VnNodeName>WalkCourse_Nav:0</VnNodeName>
        <VnParent>VSCM-VSCN:ActorRoom</VnParent>
        <VnDefNodeName>WalkCourse_Nav</VnDefNodeName>
    </I-VNMM-VNDN>
</VornicVistaProject>)";

// A companion: another actor of the hero's definition on a body of its own.
const std::string kCompanionProject =
    "<VornicVistaProject>" + VnTestActorOnItsOwnBody("Companion", "Hero") + "</VornicVistaProject>";

// The room's types and the physics types (the course's surface records are physics records).
void RegisterCourseTypes()
{
    VnRegisterActorRoomTypes();
    VnRegisterPhysicsTypes();
}

class WalkCourse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string root = VN_TEST_SOURCE_ROOT;
        m_pRoom = std::make_unique<VnTestActorRoom>(root, NodeFile(root + "/Data/Episode_1/Actors", "Hero.vpc.xml"),
                                                    &RegisterCourseTypes);
        m_pPhysics = VnPhysicsManager::GetInstance();
        ASSERT_NE(nullptr, m_pPhysics);
        m_pRoom->World().Write("WalkCourse.vpc", NodeFile(root + "/Data/Prototype/Actors", "WalkCourse.vpc.xml"));
        m_course = m_pRoom->LoadProject("WalkCourse.vvp", kCourseProject);
        m_pHero = m_pRoom->Hero();
        ASSERT_TRUE(m_course && m_pHero);
        ASSERT_EQ(1u, m_pPhysics->GetStaticBodies().size());
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    }
    void TearDown() override { m_pRoom.reset(); }
    static void Place(VnSgActorNode* p, float x, float y, float z) { VnTestActorRoom::Place(p, x, y, z); }
    // One frame of the program: the scene's update, then the physics frame that carries the bodies.
    void Frame(float fDt = kDt)
    {
        m_pRoom->m_frames.m_fDelta = fDt;
        m_pRoom->Frame();
        for (VnSgActorNode* p : {m_pHero, m_pCompanion})
            if (p) p->m_Physics.OnFrameBegin();
        m_pPhysics->Advance(fDt, 1.0f);
        for (VnSgActorNode* p : {m_pHero, m_pCompanion})
            if (p) p->m_Physics.OnFrameEnd();
    }
    VnVector4 Where(const VnSgActorNode* p) const { return p->GetEntityWorldMatrix().vTran; }
    // A walkable floor 2 m square centred on its platform's origin, the platform put at (2.5, 0.5, 4), 0.5 m above
    // the course's level floor, and in the physics as a static body: what a lift, a raft or a turntable carries.
    void AddDeck(VnTestNavMesh& deck, VnSgRigidBodyNode& platform)
    {
        deck.surfaces.resize(1);
        deck.surfaces[0].m_uiLogicFlags = 0x80;
        deck.vertices = {VnVector4(-1, 0, -1), VnVector4(1, 0, -1), VnVector4(1, 0, 1), VnVector4(-1, 0, 1)};
        deck.triangles = {{{0, 3, 1}, 0}, {{1, 3, 2}, 0}};
        ASSERT_NE(nullptr, deck.Build("Deck"));
        platform.SetShape(new VnCollMeshShape(deck.mesh));
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vTran = VnVector4(2.5f, 0.5f, 4.0f, 1.0f);
        platform.SetWorldTransform(m);
        platform.SetTransform(platform.worldTransform, true);
        platform.SetStatic(true);
        m_pPhysics->AddStaticBody(&platform);
    }
    // A second actor of the hero's definition on its own body, "Companion:0".
    VnSgActorNode* AddCompanion()
    {
        m_companion = m_pRoom->LoadProject("Companion.vvp", kCompanionProject);
        m_pCompanion = VnNodeAs<VnSgActorNode>(m_pRoom->Find("Companion:0"));
        if (m_pCompanion) m_pRoom->Scene()->PostLoadTree();
        return m_pCompanion;
    }

    VnPhysicsManager* m_pPhysics = nullptr;
    std::unique_ptr<VnTestActorRoom> m_pRoom;
    VnNodeRef m_course;
    VnNodeRef m_companion;
    VnSgActorNode* m_pHero = nullptr;
    VnSgActorNode* m_pCompanion = nullptr;
};
} // namespace walk_course

using namespace walk_course;

TEST_F(WalkCourse, TheHeroWalksToTheWallAndStopsInFrontOfItOnTheFloor)
{
    // From (2.5, 0, 4), W (forward, +Z) held for 3 s: the wall's face is at z 8, 4 m ahead.
    Place(m_pHero, 2.5f, 0.0f, 4.0f);
    for (int i = 0; i < 3; ++i) Frame();
    m_pRoom->m_input.SetKey(kKeyW, true);
    float fMaxZ = -1.0f, fMaxDropY = 0.0f, fMaxRiseY = 0.0f;
    for (int i = 0; i < 90; ++i) {
        Frame();
        const VnVector4 p = Where(m_pHero);
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
        fMaxZ = std::max(fMaxZ, p.z);
        fMaxDropY = std::min(fMaxDropY, p.y);
        fMaxRiseY = std::max(fMaxRiseY, p.y);
    }
    m_pRoom->m_input.ReleaseAllKeys();
    for (int i = 0; i < 30; ++i) Frame();
    const VnVector4 p = Where(m_pHero);
    // It got there (3 s at walking speed or more covers 4 m) and rests against
    // the wall, its standing capsule (radius 0.75 x 0.5 m) touching the face:
    // z = 8 - 0.375, within the resting contact's few centimetres.
    EXPECT_NEAR(8.0f - 0.375f, p.z, 0.03f);
    // Running into it, it reached no further in than part of one frame's step (0.2 m at 6 m/s).
    EXPECT_LT(fMaxZ, 8.0f - 0.375f + 0.1f);
    // Straight on, standing on the level floor all the way (never below it, never lifted).
    EXPECT_NEAR(2.5f, p.x, 0.05f);
    EXPECT_GT(fMaxDropY, -0.01f);
    EXPECT_LT(fMaxRiseY, 0.01f);
}

TEST_F(WalkCourse, OnTheRampTheHeroRestsAtTheRampsHeight)
{
    // Sideways from (4, 0, 5) across the level floor onto the ramp (0.25 m up a
    // metre from x 6), one key or the other as the camera's right lies.
    Place(m_pHero, 4.0f, 0.0f, 5.0f);
    for (int i = 0; i < 3; ++i) Frame();
    m_pRoom->m_input.SetKey(kKeyD, true);
    for (int i = 0; i < 10; ++i) Frame();
    const bool bRight = Where(m_pHero).x > 4.0f;
    if (!bRight) {
        m_pRoom->m_input.ReleaseAllKeys();
        m_pRoom->m_input.SetKey(kKeyA, true);
    }
    for (int i = 0; i < 40 && Where(m_pHero).x < 6.5f; ++i) Frame();
    m_pRoom->m_input.ReleaseAllKeys();
    // It slows on its speed spring and its feet follow the ground with a lag (0.25 s); 5 s to settle.
    for (int i = 0; i < 150; ++i) Frame();
    const VnVector4 p = Where(m_pHero);
    ASSERT_GT(p.x, 6.5f);
    ASSERT_LT(p.x, 10.0f);
    // On the ramp y = (x - 6) x 0.25 (at 8 m, 0.5 m), to the centimetre.
    EXPECT_NEAR((p.x - 6.0f) * 0.25f, p.y, 0.01f) << p.x;
    EXPECT_LT(m_pHero->Movement().GetCurrentSpeed(), 0.01f);
}

// The companion's entity has no animator: each play form is refused with the form's name and the actor's, and
// nothing is played or switched (the companion waits on as it did).
TEST_F(WalkCourse, APlayOnAnActorWithoutAnAnimatorIsRefusedWithItsName)
{
    ASSERT_NE(nullptr, AddCompanion());
    ASSERT_EQ(nullptr, m_pCompanion->GetAnimator());
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
    Frame();
    auto& errors = m_pRoom->m_services.m_errors;
    using Play = void (VnSgActorNode::*)(VnNodeBase*, float, float, float);
    const std::pair<Play, const char*> forms[] = {
        {&VnSgActorNode::PlayAnim, "VnSgActorNode PlayAnim cannot find animator (Companion:0)\n"},
        {&VnSgActorNode::PlayAnimBase, "VnSgActorNode PlayAnimBase cannot find animator (Companion:0)\n"},
        {&VnSgActorNode::PlayAnimFacial, "VnSgActorNode PlayAnimFacial cannot find animator (Companion:0)\n"}};
    for (const auto& [play, pcSaid] : forms) {
        errors.clear();
        (m_pCompanion->*play)(m_pHero, 1.0f, 0.1f, 0.1f);
        ASSERT_EQ(1u, errors.size()) << pcSaid;
        EXPECT_EQ(pcSaid, errors[0]);
        EXPECT_EQ(BEHAVIOUR_FOLLOW, m_pCompanion->m_BehaviourMachine.TopId()) << pcSaid;
    }
}

TEST_F(WalkCourse, ACompanionFollowsAPathRoundTheWall)
{
    // The companion, 1 m before the wall's -Z face, follows the hero standing
    // 2 m behind its +Z face: the straight line crosses the wall.
    ASSERT_NE(nullptr, AddCompanion());
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    Place(m_pHero, 2.5f, 0.0f, 11.0f);
    Place(m_pCompanion, 2.5f, 0.0f, 7.0f);
    for (int i = 0; i < 3; ++i) Frame();
    m_pCompanion->SetTarget(m_pHero);
    m_pCompanion->AI().SetFollowDistance(1.5f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
    bool bInWall = false;
    int iBlocked = 0, iOther = 0; // frames at the blocked line's 1 m/s, and at 1.5 m/s
    for (int i = 0; i < 300; ++i) {
        Frame();
        const VnVector4 p = Where(m_pCompanion);
        // The block's footprint (x 1..4, z 8..9) grown by the capsule's radius is never entered.
        if (p.x > 1.0f - 0.3f && p.x < 4.0f + 0.3f && p.z > 8.0f - 0.3f && p.z < 9.0f + 0.3f) bInWall = true;
        iBlocked += m_pCompanion->Movement().GetTargetSpeed() == 1.0f ? 1 : 0;
        iOther += m_pCompanion->Movement().GetTargetSpeed() == 1.5f ? 1 : 0;
    }
    const VnVector4 p = Where(m_pCompanion);
    EXPECT_FALSE(bInWall);
    // Where the wall's corner stands between it and its look-ahead point it walks at 1 m/s.
    EXPECT_GT(iBlocked, 0);
    EXPECT_EQ(0, iOther);
    // Round the wall and within its follow distance (plus the stop's slack) of the hero.
    EXPECT_GT(p.z, 9.0f);
    const float dx = p.x - 2.5f, dz = p.z - 11.0f;
    EXPECT_LT(std::sqrt(dx * dx + dz * dz), 2.5f);
}

// Within the follow distance as the crow flies is not within it along the path: the companion, already on its way
// to a hero 7 m off behind the wall, goes on round the wall when the hero comes to stand 2.7 m off just behind it
// (3 m the follow distance; the way round is over 5 m), and stops once what is left of the path is within 3 m.
TEST_F(WalkCourse, AFollowerBehindAWallWalksRoundItThoughTheLeaderIsNearAsTheCrowFlies)
{
    ASSERT_NE(nullptr, AddCompanion());
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    Place(m_pHero, 2.5f, 0.0f, 14.0f);
    Place(m_pCompanion, 2.5f, 0.0f, 7.0f);
    for (int i = 0; i < 3; ++i) Frame();
    const VnVector4 start = Where(m_pCompanion);
    m_pCompanion->SetTarget(m_pHero);
    m_pCompanion->AI().SetFollowDistance(3.0f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
    for (int i = 0; i < 3; ++i) Frame();
    Place(m_pHero, 2.5f, 0.0f, 9.7f);
    for (int i = 0; i < 150; ++i) Frame();
    VnVector4 walked = Where(m_pCompanion) - start;
    walked.y = walked.w = 0.0f;
    EXPECT_GT(walked.Length3(), 1.5f);
}

// A path planned round the wall, from (2.5, 0, 7) before its -Z face to (2.5, 0, 11) behind it, runs from the hero's
// place to the goal, and each leg of the navigation mesh's path longer than the limit is cut into equal pieces no
// longer than it (a leg of length d into floor(d / L) + 1).
TEST_F(WalkCourse, APathRoundTheWallIsCutIntoPiecesNoLongerThanItsLimit)
{
    Place(m_pHero, 2.5f, 0.0f, 7.0f);
    for (int i = 0; i < 3; ++i) Frame();
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    const VnVector4 start = Where(m_pHero), goal(2.5f, 0.0f, 11.0f, 0.0f);
    size_t uiLast = 0;
    for (float fLimit : {2.0f, 1.5f, 1.0f}) {
        VnActorPath path;
        path.m_fMaxSegmentLength = fLimit;
        ASSERT_EQ(1, m_pHero->PlanPathTo(path, goal)) << fLimit;
        EXPECT_EQ(0u, path.m_uiStraight) << fLimit;
        ASSERT_GE(path.m_aPoints.size(), 4u) << fLimit;
        EXPECT_NEAR(start.x, path.m_aPoints.front().x, 1e-5f);
        EXPECT_NEAR(start.z, path.m_aPoints.front().z, 1e-5f);
        EXPECT_NEAR(2.5f, path.m_aPoints.back().x, 1e-5f);
        EXPECT_NEAR(11.0f, path.m_aPoints.back().z, 1e-5f);
        for (size_t i = 1; i < path.m_aPoints.size(); ++i) {
            VnVector4 d = path.m_aPoints[i] - path.m_aPoints[i - 1];
            d.w = 0.0f;
            EXPECT_LE(d.Length3(), fLimit + 1e-4f) << fLimit << " " << i;
        }
        // A shorter limit makes no fewer pieces.
        EXPECT_GE(path.m_aPoints.size(), uiLast) << fLimit;
        uiLast = path.m_aPoints.size();
    }
}

TEST_F(WalkCourse, TheHeroClimbsOntoTheStepAndDropsDownFromIt)
{
    // Facing +Z at (5, 0, 0.5), half a metre before the step's -Z face (z 1,
    // x 4..6, 1 m high). The wall frame of the face's triangle: Z (0, 0, -1),
    // X = up x Z = (-1, 0, 0), Y (0, 1, 0), centre (5, 0.5, 1), extent (2, 1, 0).
    Place(m_pHero, 5.0f, 0.0f, 0.5f);
    for (int i = 0; i < 3; ++i) Frame();
    const VnActorContactFrame& wall = m_pHero->m_Physics.m_current.m_WallFrame;
    ASSERT_NE(nullptr, wall.m_pPart);
    const float afWall[][4] = {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {5, 0.5f, 1, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(afWall[r][c], wall.m_Frame.At(r, c), 1e-5f) << r << " " << c;
    EXPECT_NEAR(2.0f, wall.m_vExtent.x, 1e-5f);
    EXPECT_NEAR(1.0f, wall.m_vExtent.y, 1e-5f);
    // In the ledge's coordinates the hero stands at (0, -0.5, 0.5): with the
    // body's radius 0.5 the start point (lateral 0, depth min(0.5, 0.5)) is
    // where it stands, so there is no slide; without a climbing animation the
    // hero is put 1 m forward and 1 m up, on the step's top: (5, 1, 1.5).
    m_pHero->m_ActionMachine.Switch(ACTION_CLIMB_1M, ACTOR_SWITCH_PUSH);
    for (int i = 0; i < 3; ++i) Frame();
    VnVector4 p = Where(m_pHero);
    EXPECT_NEAR(5.0f, p.x, 1e-3f);
    EXPECT_NEAR(1.0f, p.y, 1e-3f);
    EXPECT_NEAR(1.5f, p.z, 1e-3f);
    EXPECT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId());
    EXPECT_EQ(1u, m_pHero->GetGravity());
    EXPECT_EQ(1u, m_pHero->GetStickToFloor());
    EXPECT_EQ(1u, m_pHero->GetAnimMotion());
    // It stays up there, gravity on.
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_NEAR(1.0f, Where(m_pHero).y, 1e-3f);

    // At (5, 1, 2.5), half a metre from the top's +Z edge: the ledge ray meets
    // the +Z face (z 3) from beyond; its frame Z (0, 0, 1), X (1, 0, 0),
    // centre (5, 0.5, 3). The hero at (0, 0.5, -0.5) in it: the start point
    // T - 0.5 Z + 0.5 Y = (5, 1, 2.5) is where it stands; the drop puts it
    // 1 m forward and 1 m down: (5, 0, 3.5), on the floor.
    Place(m_pHero, 5.0f, 1.0f, 2.5f);
    for (int i = 0; i < 3; ++i) Frame();
    const VnActorContactFrame& ledge = m_pHero->m_Physics.m_current.m_LedgeFrame;
    ASSERT_NE(nullptr, ledge.m_pPart);
    EXPECT_NEAR(0.5f, m_pHero->m_Physics.m_current.m_fLedgeDistance, 1e-4f);
    const float afLedge[][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 0.5f, 3, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(afLedge[r][c], ledge.m_Frame.At(r, c), 1e-5f) << r << " " << c;
    m_pHero->m_ActionMachine.Switch(ACTION_DROP_1M, ACTOR_SWITCH_PUSH);
    for (int i = 0; i < 3; ++i) Frame();
    p = Where(m_pHero);
    EXPECT_NEAR(5.0f, p.x, 1e-3f);
    EXPECT_NEAR(0.0f, p.y, 1e-3f);
    EXPECT_NEAR(3.5f, p.z, 1e-3f);
    EXPECT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId());
    EXPECT_EQ(1u, m_pHero->GetGravity());
    EXPECT_EQ(1u, m_pHero->m_Physics.PhysicsResponse);

    // Without a ledge ahead (open floor) both pop at once and leave the hero where it is.
    Place(m_pHero, 2.5f, 0.0f, 4.0f);
    for (int i = 0; i < 3; ++i) Frame();
    m_pHero->m_ActionMachine.Switch(ACTION_DROP_1M, ACTOR_SWITCH_PUSH);
    Frame();
    EXPECT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId());
    EXPECT_NEAR(4.0f, Where(m_pHero).z, 1e-3f);
}

// A metre from the step's +Z edge, at (5, 1, 2), the drop first slides the hero to its start point (5, 1, 2.5), half
// a metre on, over 0.64 s a metre: 0.32 s, ten frames of 1/30 s (the tenth is cut to 0.32 s exactly). The eleventh
// frame puts it on the start point and starts the drop; without an animation the twelfth puts it 1 m forward and
// 1 m down, (5, 0, 3.5), and the walk is back on top.
TEST_F(WalkCourse, ADropFromFurtherBackSlidesToTheEdgeFirst)
{
    Place(m_pHero, 5.0f, 1.0f, 2.0f);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_NE(nullptr, m_pHero->m_Physics.m_current.m_LedgeFrame.m_pPart);
    m_pHero->m_ActionMachine.Switch(ACTION_DROP_1M, ACTOR_SWITCH_PUSH);
    ASSERT_EQ(ACTION_DROP_1M, m_pHero->m_ActionMachine.TopId());
    int iFrames = 0;
    float fLastZ = 2.0f;
    while (m_pHero->m_ActionMachine.TopId() == ACTION_DROP_1M && iFrames < 30) {
        Frame();
        ++iFrames;
        const VnVector4 p = Where(m_pHero);
        if (iFrames <= 11) {
            // Sliding along the top toward the start point, never back, never down.
            EXPECT_NEAR(1.0f, p.y, 1e-3f) << iFrames;
            EXPECT_GE(p.z, fLastZ - 1e-5f) << iFrames;
            EXPECT_LE(p.z, 2.5f + 1e-4f) << iFrames;
            fLastZ = p.z;
        }
        if (iFrames == 10) {
            EXPECT_LT(p.z, 2.5f - 1e-3f); // still short of it: the slide's last frame lerps
        }
        if (iFrames == 11) {
            EXPECT_NEAR(2.5f, p.z, 1e-4f);
        }
    }
    EXPECT_EQ(12, iFrames);
    const VnVector4 p = Where(m_pHero);
    EXPECT_NEAR(5.0f, p.x, 1e-3f);
    EXPECT_NEAR(0.0f, p.y, 1e-3f);
    EXPECT_NEAR(3.5f, p.z, 1e-3f);
}

// Told to wait in the middle of a drop, the hero finishes the drop: waiting keeps a drop (or the walk) on the action
// stack and starts the walk over anything else.
TEST_F(WalkCourse, WaitingLetsADropFinish)
{
    Place(m_pHero, 5.0f, 1.0f, 2.5f); // half a metre from the step's +Z edge, as in the climb and drop
    for (int i = 0; i < 3; ++i) Frame();
    m_pHero->m_ActionMachine.Switch(ACTION_DROP_1M, ACTOR_SWITCH_PUSH);
    ASSERT_EQ(ACTION_DROP_1M, m_pHero->m_ActionMachine.TopId());
    m_pHero->SetBehaviour("wait");
    ASSERT_EQ(BEHAVIOUR_WAIT, m_pHero->m_BehaviourMachine.TopId());
    EXPECT_EQ(ACTION_DROP_1M, m_pHero->m_ActionMachine.TopId());
    for (int i = 0; i < 3; ++i) Frame();
    const VnVector4 p = Where(m_pHero);
    EXPECT_NEAR(0.0f, p.y, 1e-3f);
    EXPECT_NEAR(3.5f, p.z, 1e-3f);
    EXPECT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId());
}

// Falling over open floor, each frame of 1/30 s adds 9.98 m/s^2 x 1/30 s to the speed of the fall: the drops of
// two frames in a row differ by 9.98 / 900 = 0.0110889 m.
TEST_F(WalkCourse, AFallGathersSpeedAtNineNinetyEightMetresASecondSquared)
{
    Place(m_pHero, 2.5f, 3.0f, 4.0f);
    std::vector<float> heights;
    for (int i = 0; i < 12; ++i) {
        Frame();
        heights.push_back(Where(m_pHero).y);
    }
    ASSERT_GT(heights.back(), 1.0f); // still in the air
    ASSERT_LT(heights.back(), 2.8f);
    for (size_t k = 4; k < heights.size(); ++k) {
        const float fDrop = heights[k - 1] - heights[k], fDropBefore = heights[k - 2] - heights[k - 1];
        EXPECT_NEAR(0.0110889f, fDrop - fDropBefore, 2e-5f) << k;
    }
    // The landing: the last frame's fall is cut short at the floor, never carried below it.
    for (int i = 0; i < 30; ++i) {
        Frame();
        EXPECT_GE(Where(m_pHero).y, -1e-4f) << i;
    }
    EXPECT_NEAR(0.0f, Where(m_pHero).y, 1e-4f);
}

TEST_F(WalkCourse, ATimedMoveTakesTheWallsOffUnlessAScriptKeepsThemAndGivesThemBackAtTheGoal)
{
    // 4 m across the level floor in 1 s, from (2.5, 0, 2) to (2.5, 0, 6).
    VnTNodeRef<VnSgTransformNode> goal(new VnSgTransformNode());
    for (uint32_t b = 0; b < 2; ++b) {
        VnMatrix44& m = goal->GetWorldMatrixForWrite(b);
        m = VnMatrix44::MakeIdentity();
        m.vTran = VnVector4(2.5f, 0.0f, 6.0f, 1.0f);
    }
    VnActorPhysics& physics = m_pHero->m_Physics;
    for (uint32_t uiKeepWalls : {0u, 1u}) {
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
        Place(m_pHero, 2.5f, 0.0f, 2.0f);
        for (int i = 0; i < 3; ++i) Frame();
        ASSERT_EQ(1u, physics.PhysicsCollision);
        ASSERT_NE(nullptr, physics.m_pBody);
        m_pHero->AI().SetMoveWalls(uiKeepWalls);
        m_pHero->SetTarget(goal.Get());
        m_pHero->SetMoveTime(1.0f);
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_MOVE, ACTOR_SWITCH_REPLACE);
        Frame(); // planned
        for (int i = 0; i < 10; ++i) {
            Frame();
            EXPECT_EQ(uiKeepWalls, physics.PhysicsCollision) << i;
            EXPECT_EQ(uiKeepWalls == 1, physics.m_pBody->IsInBroadphase()) << i;
        }
        for (int i = 0; i < 40 && m_pHero->m_BehaviourMachine.TopId() != BEHAVIOUR_WAIT; ++i) Frame();
        ASSERT_EQ(BEHAVIOUR_WAIT, m_pHero->m_BehaviourMachine.TopId()) << uiKeepWalls;
        // Back on at the goal, the body with it (its standing centre 1 m up), and the script's switch spent.
        EXPECT_EQ(1u, physics.PhysicsCollision);
        EXPECT_TRUE(physics.m_pBody->IsInBroadphase());
        EXPECT_EQ(0u, m_pHero->AI().MoveWalls());
        const VnVector4 p = Where(m_pHero);
        EXPECT_NEAR(2.5f, p.x, 1e-3f);
        EXPECT_NEAR(6.0f, p.z, 1e-3f);
        EXPECT_NEAR(2.5f, physics.m_pBody->position.x, 0.02f);
        EXPECT_NEAR(6.0f, physics.m_pBody->position.z, 0.02f);
        EXPECT_NEAR(1.0f, physics.m_pBody->position.y, 0.02f);
    }
}

TEST_F(WalkCourse, AMovingPlatformCarriesTheHeroStandingOnIt)
{
    // The deck gliding along +X at 1 m/s, as a lift or a raft moves.
    VnTestNavMesh deck;
    VnSgRigidBodyNode platform;
    AddDeck(deck, platform);
    if (HasFatalFailure()) return;
    float fX = 2.5f;
    auto placeDeck = [&](float fSpeed) {
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vTran = VnVector4(fX, 0.5f, 4.0f, 1.0f);
        platform.SetWorldTransform(m);
        platform.SetTransform(platform.worldTransform, true);
        platform.linearVelocity = VnVector4(fSpeed, 0.0f, 0.0f, 0.0f);
    };
    // Carried the same with its body in the physics step and with the body out, the actor moving itself.
    for (const bool bBody : {true, false}) {
        fX = 2.5f;
        placeDeck(0.0f);
        m_pHero->m_Physics.SetCollision(bBody);
        ASSERT_EQ(bBody, m_pHero->m_Physics.TakesPart());
        Place(m_pHero, 2.5f, 0.5f, 4.0f);
        for (int i = 0; i < 10; ++i) Frame();
        const VnVector4 start = Where(m_pHero);
        ASSERT_NEAR(0.5f, start.y, 0.01f) << bBody;
        ASSERT_NEAR(2.5f, start.x, 0.01f) << bBody;
        // One second of frames: the deck moves 1 m, and the hero, who stands still, with it.
        for (int i = 0; i < 30; ++i) {
            fX += kDt;
            placeDeck(1.0f);
            Frame();
            EXPECT_EQ(&platform, m_pHero->m_Physics.m_current.m_pFloorObject) << i << " " << bBody;
        }
        placeDeck(0.0f);
        for (int i = 0; i < 5; ++i) Frame();
        const VnVector4 end = Where(m_pHero);
        EXPECT_NEAR(3.5f, end.x, 0.05f) << bBody;
        EXPECT_NEAR(4.0f, end.z, 0.02f) << bBody;
        EXPECT_NEAR(0.5f, end.y, 0.01f) << bBody;
    }
    // While the game returns to the menus no platform carries anyone: half a second of the deck's glide leaves the
    // hero where it stood, with its body in the step or out.
    for (const bool bBody : {true, false}) {
        fX = 2.5f;
        placeDeck(0.0f);
        m_pHero->m_Physics.SetCollision(bBody);
        Place(m_pHero, 2.5f, 0.5f, 4.0f);
        for (int i = 0; i < 10; ++i) Frame();
        const VnVector4 start = Where(m_pHero);
        m_pRoom->m_services.m_bReturningToMenus = true;
        for (int i = 0; i < 15; ++i) {
            fX += kDt;
            placeDeck(1.0f);
            Frame();
        }
        m_pRoom->m_services.m_bReturningToMenus = false;
        EXPECT_NEAR(start.x, Where(m_pHero).x, 1e-4f) << bBody;
    }
    // A deck that carries the hero's entity already, as its parent or as a node beside it under that parent, adds no
    // carry of its own to the hero's step: the entity's own place stays (the deck moves its parent where it lies).
    VnSgTransformNode* pEntity = m_pHero->GetEntityTransform();
    VnSgNode* pParent = pEntity->GetParent();
    ASSERT_NE(nullptr, pParent);
    VnSgTransformNode* pParentTransform = pParent->AsTransformNode();
    ASSERT_NE(nullptr, pParentTransform);
    const VnMatrix44 parentPlace = *pParentTransform->GetLocalMatrix();
    VnTNodeRef<VnSgNode> beside(new VnSgNode());
    pParent->AddChild(beside.Get());
    for (VnSgNode* pCarrier : {pParent, beside.Get()}) {
        fX = 2.5f;
        placeDeck(0.0f);
        Place(m_pHero, 2.5f, 0.5f, 4.0f);
        for (int i = 0; i < 10; ++i) Frame();
        const VnVector4 start = pEntity->GetLocalMatrix()->vTran;
        platform.SetAttachedNode(pCarrier);
        for (int i = 0; i < 15; ++i) {
            fX += kDt;
            placeDeck(1.0f);
            Frame();
        }
        platform.SetAttachedNode(nullptr);
        EXPECT_NEAR(start.x, pEntity->GetLocalMatrix()->vTran.x, 1e-4f) << (pCarrier == pParent ? "parent" : "beside");
        *pParentTransform->GetLocalMatrixForEdit() = parentPlace;
        pParentTransform->MarkTransformTreeChanged(pParentTransform, nullptr);
        pParentTransform->SyncWorldMatrixBuffers();
    }
    beside->Unlink(1, 1);
    m_pHero->m_Physics.SetCollision(true);
    m_pPhysics->RemoveBody(&platform);
}

// A deck turning at 1 rad/s about +Y (about its centre, (2.5, 0.5, 4)) carries the hero standing 0.5 m from its
// centre toward +Z round with it: its velocity there is w x r = (0, 1, 0) x (0, 0, 0.5) = (0.5, 0, 0), so a fifth of
// a second takes her about 0.1 m toward +X (0.5 sin 0.2 = 0.0993 on the circle) and 0.01 m in toward the centre.
TEST_F(WalkCourse, ATurningPlatformCarriesTheHeroRoundItsAxis)
{
    VnTestNavMesh deck;
    VnSgRigidBodyNode platform;
    AddDeck(deck, platform);
    if (HasFatalFailure()) return;
    Place(m_pHero, 2.5f, 0.5f, 4.5f);
    for (int i = 0; i < 10; ++i) Frame();
    const VnVector4 start = Where(m_pHero);
    ASSERT_NEAR(2.5f, start.x, 0.01f);
    ASSERT_NEAR(4.5f, start.z, 0.01f);
    platform.angularVelocity = VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
    for (int i = 0; i < 6; ++i) {
        Frame();
        EXPECT_EQ(&platform, m_pHero->m_Physics.m_current.m_pFloorObject) << i;
    }
    platform.angularVelocity = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 5; ++i) Frame();
    const VnVector4 end = Where(m_pHero);
    EXPECT_NEAR(2.5f + 0.0993f, end.x, 0.01f);
    EXPECT_NEAR(4.49f, end.z, 0.01f);
    EXPECT_NEAR(0.5f, end.y, 0.01f);
    m_pPhysics->RemoveBody(&platform);
}

// A fall that ends more than 9.144 m (30 feet) from the last ground the actor stood on puts it back on the surest
// ground it knows, the oldest of its remembered standing places, once it has stood more than 50 frames; after fewer
// it falls on.
TEST_F(WalkCourse, AFallFarFromTheLastGroundPutsTheHeroBackWhereItStoodOnceItHasStoodFiftyFrames)
{
    Place(m_pHero, 2.5f, 0.0f, 4.0f);
    for (int i = 0; i < 40; ++i) Frame();
    ASSERT_FALSE(m_pHero->Movement().IsFalling());
    Place(m_pHero, 2.5f, -20.0f, 4.0f);  // over nothing, 20 m below where it stood
    for (int i = 0; i < 4; ++i) Frame(); // the fall shows from the third frame
    EXPECT_TRUE(m_pHero->Movement().IsFalling());
    EXPECT_LT(Where(m_pHero).y, -20.0f); // 40 frames stood: not enough, it falls on
    Place(m_pHero, 2.5f, 0.0f, 4.0f);
    for (int i = 0; i < 11; ++i) Frame(); // 51 frames stood in all
    ASSERT_FALSE(m_pHero->Movement().IsFalling());
    Place(m_pHero, 2.5f, -20.0f, 4.0f);
    Frame();
    const VnVector4 p = Where(m_pHero);
    EXPECT_NEAR(2.5f, p.x, 1e-3f);
    EXPECT_NEAR(0.0f, p.y, 1e-3f);
    EXPECT_NEAR(4.0f, p.z, 1e-3f);
    // A fall of under 9.144 m is no rescue: 9 m below, it falls on.
    for (int i = 0; i < 60; ++i) Frame();
    Place(m_pHero, 2.5f, -9.0f, 4.0f);
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_LT(Where(m_pHero).y, -9.0f);
}

// The rescue's limit exactly: 50 frames stood are not enough, the hero falls on (the fall's first frame moves it
// nothing: still 20 m down); one frame more stood, 51 in all, and the same fall puts it back where it stood.
TEST_F(WalkCourse, FiftyFramesStoodAreNoRescueFromALongFallAndTheFiftyFirstIs)
{
    const struct
    {
        int iFrames;
        float fY; // after the fall's first frame
    } steps[] = {{50, -20.0f}, {1, 0.0f}};
    for (const auto& s : steps) {
        Place(m_pHero, 2.5f, 0.0f, 4.0f);
        for (int i = 0; i < s.iFrames; ++i) Frame();
        ASSERT_FALSE(m_pHero->Movement().IsFalling()) << s.iFrames;
        Place(m_pHero, 2.5f, -20.0f, 4.0f);
        Frame();
        const VnVector4 p = Where(m_pHero);
        EXPECT_NEAR(2.5f, p.x, 1e-3f) << s.iFrames;
        EXPECT_NEAR(s.fY, p.y, 1e-3f) << s.iFrames;
        EXPECT_NEAR(4.0f, p.z, 1e-3f) << s.iFrames;
    }
}

// A fall that grows past 9.144 m puts the hero back exactly where it stood: the rescue frame's own fall is dropped,
// not added to the place it is put back at. Stood at (2.5, 0, 4), dropped to 9 m below it (inside the limit), it falls
// on: the fall's frame k (from 0) moves it 9.98 x k / 900 m, so when frame k starts it is 9.98 k (k - 1) / 1800 m
// lower; 9 m and that pass 9.144 m (0.144 m: k (k - 1) > 25.97) at k = 6, 0.16633 m lower, so the seventh frame (its
// own fall 0.0665 m) puts the hero back; the sixth shows it 0.110889 m lower (k = 5), as the world matrix is a
// frame behind.
TEST_F(WalkCourse, AFallGrowingPastTheLimitPutsTheHeroBackExactlyWhereItStood)
{
    Place(m_pHero, 2.5f, 0.0f, 4.0f);
    for (int i = 0; i < 60; ++i) Frame();
    ASSERT_FALSE(m_pHero->Movement().IsFalling());
    Place(m_pHero, 2.5f, -9.0f, 4.0f);
    for (int i = 0; i < 6; ++i) Frame();
    EXPECT_NEAR(-9.110889f, Where(m_pHero).y, 1e-4f);
    // Put back on the seventh frame, and still there, standing, the frame after.
    for (int i = 0; i < 2; ++i) {
        Frame();
        const VnVector4 p = Where(m_pHero);
        EXPECT_NEAR(2.5f, p.x, 1e-4f) << i;
        EXPECT_NEAR(0.0f, p.y, 1e-4f) << i;
        EXPECT_NEAR(4.0f, p.z, 1e-4f) << i;
    }
    EXPECT_FALSE(m_pHero->Movement().IsFalling());
}

// The rescue's place is the oldest but one of the last 100 standing places. Stood 30 frames each at A, B and C (90
// places), a fall from C puts the hero back at A, the second place remembered; then 60 frames each at B and C fill
// the ring (over 200 places), and the next such fall puts it back at B, where the oldest of the last 100 lie.
TEST_F(WalkCourse, TheRescueFromALongFallTakesTheOldestOfTheLastHundredPlacesStoodOn)
{
    const float afX[] = {1.5f, 3.0f, 4.5f}; // A, B, C on the level floor at z 5
    auto stand = [&](int iPlace, int iFrames) {
        Place(m_pHero, afX[iPlace], 0.0f, 5.0f);
        for (int i = 0; i < iFrames; ++i) Frame();
        ASSERT_FALSE(m_pHero->Movement().IsFalling()) << iPlace;
    };
    auto fall = [&](float fExpectedX) {
        Place(m_pHero, afX[2], -20.0f, 5.0f);
        Frame();
        const VnVector4 p = Where(m_pHero);
        EXPECT_NEAR(fExpectedX, p.x, 1e-3f);
        EXPECT_NEAR(0.0f, p.y, 1e-3f);
        EXPECT_NEAR(5.0f, p.z, 1e-3f);
    };
    for (int iPlace : {0, 1, 2}) stand(iPlace, 30);
    fall(afX[0]);
    stand(1, 60);
    stand(2, 60);
    fall(afX[1]);
}

// Feet sunk below the ground (5 cm) are drawn up to it only while the actor sticks to the floor: each frame by the
// frame time over the ground lerp (1/30 over 0.25 s: 2/15 of the gap) once the probe has seen the ground (a frame
// later), so after three frames -0.05 x (13/15)^2 = -0.037556; switched off, the feet stay where they were put.
TEST_F(WalkCourse, FeetBelowTheGroundAreDrawnUpToItOnlyWhileTheActorSticksToTheFloor)
{
    for (const auto& [uiStick, fY] : {std::pair{1u, -0.037556f}, {0u, -0.05f}}) {
        Place(m_pHero, 2.5f, 0.0f, 5.0f);
        for (int i = 0; i < 5; ++i) Frame();
        m_pHero->SetStickToFloor(uiStick);
        Place(m_pHero, 2.5f, -0.05f, 5.0f);
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_NEAR(fY, Where(m_pHero).y, 1e-5f) << uiStick;
        EXPECT_FALSE(m_pHero->Movement().IsFalling()) << uiStick;
        m_pHero->SetStickToFloor(1);
    }
}

// Feet above the ground by less than the stick height (0.1 m) are drawn down to it as feet below are (after three
// frames 0.05 x (13/15)^2 = 0.037556 above), without a fall; from 0.12 m the actor falls: the probe sees the ground a
// frame later, the fall's first frame moves nothing and its second 9.98 / 900 m (0.12 - 0.011089 = 0.108911).
TEST_F(WalkCourse, FeetJustAboveTheGroundAreDrawnDownWithinTheStickHeightAndFallFromHigher)
{
    for (const auto& [fAbove, fY, bFalling] : {std::tuple{0.05f, 0.037556f, false}, {0.12f, 0.108911f, true}}) {
        Place(m_pHero, 2.5f, 0.0f, 5.0f);
        for (int i = 0; i < 5; ++i) Frame();
        Place(m_pHero, 2.5f, fAbove, 5.0f);
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_NEAR(fY, Where(m_pHero).y, 1e-5f) << fAbove;
        EXPECT_EQ(bFalling, m_pHero->Movement().IsFalling()) << fAbove;
    }
}

// A figure whose definition rests it above the ground by its offset lands from a fall at that offset and stays there:
// dropped from 0.5 m over the level floor, it falls until it is within the stick height (0.1 m) of floor + offset and
// is drawn down to it (2/15 of the gap a frame), or lands on it, and rests there (within the 1 mm the ground counts as
// reached). With offsets of 5 cm and 20 cm it rests at 0.05 and 0.2, not twice as high; without one, on the floor.
TEST_F(WalkCourse, AFigureRestsAboveTheGroundByItsOffsetAfterAFall)
{
    auto* pDefinition = const_cast<VnDefActorNode*>(m_pHero->GetActorDefinition());
    ASSERT_NE(nullptr, pDefinition);
    const float fOffset = pDefinition->StickToGroundOffset;
    for (const float fRest : {0.0f, 0.05f, 0.2f}) {
        pDefinition->StickToGroundOffset = fRest;
        Place(m_pHero, 2.5f, 0.5f, 5.0f);
        for (int i = 0; i < 90; ++i) Frame();
        EXPECT_NEAR(fRest, Where(m_pHero).y, 0.0011f) << fRest;
        EXPECT_FALSE(m_pHero->Movement().IsFalling()) << fRest;
        // Still there a second later.
        for (int i = 0; i < 30; ++i) Frame();
        EXPECT_NEAR(fRest, Where(m_pHero).y, 0.0011f) << fRest;
    }
    pDefinition->StickToGroundOffset = fOffset;
}

// Each frame the hero's feet are probed: the rig's "Foot_L" and "Foot_R" stand 0.1 m to each side and 0.08 m up, so
// standing at (2.5, 0, 4) facing +z both probes (0.16 m down) meet the floor, at (2.6, 0, 4) and (2.4, 0, 4).
TEST_F(WalkCourse, EachFrameProbesTheHerosFeetAndFindsThemDownOnTheFloor)
{
    Place(m_pHero, 2.5f, 0.0f, 4.0f);
    for (int i = 0; i < 5; ++i) Frame();
    const VnActorPhysics& physics = m_pHero->m_Physics;
    EXPECT_TRUE(physics.m_bHasFootProbes);
    const float afX[2] = {2.6f, 2.4f};
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(physics.m_current.m_abFootDown[i]) << i;
        const VnVector4& p = physics.m_current.m_avFootPoint[i];
        EXPECT_NEAR(afX[i], p.x, 1e-4f) << i;
        EXPECT_NEAR(0.0f, p.y, 1e-4f) << i;
        EXPECT_NEAR(4.0f, p.z, 1e-4f) << i;
    }
}

// Sneaking: the player's stealth takes the walk into the creep (the figure has "_CreepMove") with its own pick-up
// and slow-down (15 and 25 m/s squared); losing the stealth brings the walk back and the actor's own rates.
TEST_F(WalkCourse, StealthTakesTheHeroIntoTheCreepWithItsOwnRatesAndBack)
{
    Place(m_pHero, 2.5f, 0.0f, 4.0f);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId());
    ASSERT_EQ(1u, m_pHero->m_ActionMachine.GetDepth());
    m_pHero->AI().SetStealth(1);
    int iFrames = 0;
    while (m_pHero->m_ActionMachine.TopId() != ACTION_STEALTH && iFrames < 10) {
        Frame();
        ++iFrames;
    }
    ASSERT_EQ(ACTION_STEALTH, m_pHero->m_ActionMachine.TopId());
    EXPECT_EQ(15.0f, m_pHero->Movement().GetAccelerationOverride());
    EXPECT_EQ(25.0f, m_pHero->Movement().GetDecelerationOverride());
    for (int i = 0; i < 30; ++i) Frame(); // the creep settles
    EXPECT_EQ(ACTION_STEALTH, m_pHero->m_ActionMachine.TopId());
    m_pHero->AI().SetStealth(0);
    iFrames = 0;
    while (m_pHero->m_ActionMachine.TopId() != ACTION_MOVING && iFrames < 90) {
        Frame();
        ++iFrames;
    }
    EXPECT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId());
    EXPECT_EQ(1u, m_pHero->m_ActionMachine.GetDepth()); // back to the walk below, not a second walk on top of it
    EXPECT_LE(iFrames, 62);                             // never longer than the two seconds' wait
    EXPECT_EQ(-1.0f, m_pHero->Movement().GetAccelerationOverride());
    EXPECT_EQ(-1.0f, m_pHero->Movement().GetDecelerationOverride());
}

// A waiting hero goes into the creep too once she is in stealth: the sneak is pushed over her walk.
TEST_F(WalkCourse, AWaitingHeroGoesIntoTheCreepToo)
{
    Place(m_pHero, 2.5f, 0.0f, 4.0f);
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_EQ(BEHAVIOUR_WAIT, m_pHero->m_BehaviourMachine.TopId());
    ASSERT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId());
    m_pHero->AI().SetStealth(1);
    for (int i = 0; i < 10 && m_pHero->m_ActionMachine.TopId() != ACTION_STEALTH; ++i) Frame();
    EXPECT_EQ(ACTION_STEALTH, m_pHero->m_ActionMachine.TopId());
    EXPECT_EQ(2u, m_pHero->m_ActionMachine.GetDepth());
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pHero->m_BehaviourMachine.TopId());
    // Given back to the player in stealth she keeps sneaking: no walk is pushed over the sneak.
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    EXPECT_EQ(ACTION_STEALTH, m_pHero->m_ActionMachine.TopId());
    EXPECT_EQ(2u, m_pHero->m_ActionMachine.GetDepth());
}

// The wall ray looks along the last step rather than the facing when the step lies within 45 degrees of it. Facing
// +Z 1.5 m before the wall block's face (z 8): along the facing the ray meets it at 1.5 m; along a step 30 degrees off
// at 1.5 / cos 30 = 1.7321 m; a step 50 degrees off, sideways, backwards or none leaves the ray on the facing.
TEST_F(WalkCourse, TheWallRayFollowsTheLastStepWithin45DegreesOfTheFacing)
{
    Place(m_pHero, 2.5f, 0.0f, 6.5f);
    for (int i = 0; i < 3; ++i) Frame();
    struct Case
    {
        const char* pcName;
        VnVector4 step;
        float fWall;
    };
    const Case cases[] = {{"along", VnVector4(0.0f, 0.0f, 0.05f, 0.0f), 1.5f},
                          {"30 degrees", VnVector4(0.025f, 0.0f, 0.0433013f, 0.0f), 1.7320508f},
                          {"50 degrees", VnVector4(0.0383022f, 0.0f, 0.0321394f, 0.0f), 1.5f},
                          {"sideways", VnVector4(0.05f, 0.0f, 0.0f, 0.0f), 1.5f},
                          {"backwards", VnVector4(0.0f, 0.0f, -0.05f, 0.0f), 1.5f},
                          {"none", VnVector4(0.0f, 0.0f, 0.0f, 0.0f), 1.5f}};
    for (const Case& c : cases) {
        const VnActorMovement& move = m_pHero->Movement();
        m_pHero->Movement().SetDeltas(move.GetMotionDelta(), c.step, move.GetBodyDisplacement());
        m_pHero->ProbeSurroundings();
        EXPECT_TRUE(m_pHero->m_Physics.m_current.m_bWallHit) << c.pcName;
        EXPECT_NEAR(c.fWall, m_pHero->m_Physics.m_current.m_fWallDistance, 1e-4f) << c.pcName;
    }
}

// A climb broken off (the machine unwound, as a cut-scene does) gives the walk back its switches: gravity, sticking
// to the floor and root motion on as they were before it.
TEST_F(WalkCourse, AClimbBrokenOffGivesTheWalkItsSwitchesBack)
{
    Place(m_pHero, 5.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_NE(nullptr, m_pHero->m_Physics.m_current.m_WallFrame.m_pPart);
    const uint32_t uiGravity = m_pHero->GetGravity(), uiStick = m_pHero->GetStickToFloor(),
                   uiMotion = m_pHero->GetAnimMotion();
    ASSERT_EQ(1u, uiGravity);
    ASSERT_EQ(1u, uiStick);
    m_pHero->m_ActionMachine.Switch(ACTION_CLIMB_1M, ACTOR_SWITCH_PUSH);
    ASSERT_EQ(ACTION_CLIMB_1M, m_pHero->m_ActionMachine.TopId());
    Frame();
    ASSERT_EQ(0u, m_pHero->GetGravity()); // sliding to the start point
    m_pHero->m_ActionMachine.UnwindAll();
    EXPECT_EQ(uiGravity, m_pHero->GetGravity());
    EXPECT_EQ(uiStick, m_pHero->GetStickToFloor());
    EXPECT_EQ(uiMotion, m_pHero->GetAnimMotion());
}

// A line 1 m wide is free only when both its edges pass the wall block (x 1..4, z 8..9): lines along +Z from z 7 to
// z 10, 0.4 m above the floor, with their middle 0.6 or 0.1 m west of the block or as far east of it; an edge half a
// metre out from the middle meets the block from 0.6 m.
TEST_F(WalkCourse, ALineIsFreeOnlyWhenBothEdgesOfItsWidthPassTheWall)
{
    struct Case
    {
        float x;
        bool bFree;
    };
    for (const Case& c :
         {Case{0.6f, false}, Case{0.4f, true}, Case{4.4f, false}, Case{4.6f, true}, Case{2.5f, false}}) {
        EXPECT_EQ(c.bFree,
                  VnActorPath::IsLineFree(VnVector4(c.x, 0.0f, 7.0f, 0.0f), VnVector4(c.x, 0.0f, 10.0f, 0.0f), 1.0f))
            << c.x;
        // Across the other way the same.
        EXPECT_EQ(c.bFree,
                  VnActorPath::IsLineFree(VnVector4(c.x, 0.0f, 10.0f, 0.0f), VnVector4(c.x, 0.0f, 7.0f, 0.0f), 1.0f))
            << c.x;
    }
}

// A drop broken off while it slides to the edge (every switch off then, the body's response too) gives them back.
TEST_F(WalkCourse, ADropBrokenOffGivesTheWalkItsSwitchesBack)
{
    Place(m_pHero, 5.0f, 1.0f, 2.0f);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_NE(nullptr, m_pHero->m_Physics.m_current.m_LedgeFrame.m_pPart);
    ASSERT_EQ(1u, m_pHero->GetGravity());
    ASSERT_EQ(1u, m_pHero->GetStickToFloor());
    ASSERT_EQ(1u, m_pHero->GetAnimMotion());
    ASSERT_EQ(1u, m_pHero->m_Physics.PhysicsResponse);
    m_pHero->m_ActionMachine.Switch(ACTION_DROP_1M, ACTOR_SWITCH_PUSH);
    ASSERT_EQ(ACTION_DROP_1M, m_pHero->m_ActionMachine.TopId());
    Frame();
    ASSERT_EQ(0u, m_pHero->GetGravity()); // sliding to the edge
    ASSERT_EQ(0u, m_pHero->m_Physics.PhysicsResponse);
    m_pHero->m_ActionMachine.UnwindAll();
    EXPECT_EQ(1u, m_pHero->GetGravity());
    EXPECT_EQ(1u, m_pHero->GetStickToFloor());
    EXPECT_EQ(1u, m_pHero->GetAnimMotion());
    EXPECT_EQ(1u, m_pHero->m_Physics.PhysicsResponse);
}

// A climb started half a metre further back than the step's start point (the body's radius in front of its face)
// slides there first, along the floor: 0.64 s a metre, 0.32 s, 9.6 frames of 1/30 s, so the i-th frame is at
// z = i / 19.2 (0.46875 after the 9th), the 10th at the point (z 0.5); the 11th climb puts the hero on the step's top.
TEST_F(WalkCourse, AClimbFromFurtherBackSlidesToItsStartPointFirst)
{
    Place(m_pHero, 5.0f, 0.0f, 0.0f); // the face at z 1: the start point is at z 0.5
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_NE(nullptr, m_pHero->m_Physics.m_current.m_WallFrame.m_pPart);
    // The walk's depth as the climb starts: the slide's own depth comes on top of it.
    m_pHero->Movement().SetAnimDepth(0.25f);
    m_pHero->m_ActionMachine.Switch(ACTION_CLIMB_1M, ACTOR_SWITCH_PUSH);
    ASSERT_EQ(ACTION_CLIMB_1M, m_pHero->m_ActionMachine.TopId());
    int iFrames = 0;
    float fLastDepth = 1.0f;
    while (m_pHero->m_ActionMachine.TopId() == ACTION_CLIMB_1M && iFrames < 30) {
        Frame();
        ++iFrames;
        const VnVector4 p = Where(m_pHero);
        if (iFrames <= 9) {
            EXPECT_GE(m_pHero->Movement().GetAnimDepth(), 0.25f) << iFrames;
            // The slide's own depth eases off as it nears the point (its speed from 1.5 m/s down to 0).
            EXPECT_LE(m_pHero->Movement().GetAnimDepth(), fLastDepth + 1e-6f) << iFrames;
            fLastDepth = m_pHero->Movement().GetAnimDepth();
            EXPECT_EQ(10.0f, m_pHero->Movement().GetTurnSpeedOverride())
                << iFrames; // the slide turns it to the face at 10
        }
        if (iFrames <= 10) {
            EXPECT_NEAR(std::min(static_cast<float>(iFrames) / 19.2f, 0.5f), p.z, 1e-4f) << iFrames;
            EXPECT_NEAR(0.0f, p.y, 1e-3f) << iFrames;
            EXPECT_NEAR(5.0f, p.x, 1e-3f) << iFrames;
        }
    }
    EXPECT_EQ(11, iFrames);
    const VnVector4 p = Where(m_pHero);
    EXPECT_NEAR(5.0f, p.x, 1e-3f);
    EXPECT_NEAR(1.0f, p.y, 1e-3f);
    EXPECT_NEAR(1.5f, p.z, 1e-3f);
}

// A climb begun within 5 cm of its start point and within 5 degrees of facing the face starts at once; further off or
// turned further it first slides there, in 0.64 s a metre. The face at z 1, the start point at z 0.5; frames of
// 1/120 s. From z 0.47 the slide is 0.03 m (0.0192 s): after one frame 0.0083 / 0.0192 of it, z 0.483021. From
// z 0.44 (6 cm off) 0.06 m (0.0384 s): z 0.453021.
TEST_F(WalkCourse, AClimbStartsAtOnceOnlyFacingTheFaceWithinFiveDegreesFromWithinFiveCentimetres)
{
    struct Case
    {
        float fZ, fDegrees, fAfterOneFrame;
    };
    const Case cases[] = {{0.47f, 0.0f, 0.5f}, {0.47f, 4.0f, 0.5f}, {0.47f, 6.0f, 0.483021f}, {0.44f, 0.0f, 0.453021f}};
    for (const Case& c : cases) {
        Place(m_pHero, 5.0f, 0.0f, c.fZ);
        m_pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH);
        for (int i = 0; i < 3; ++i) Frame();
        ASSERT_NE(nullptr, m_pHero->m_Physics.m_current.m_WallFrame.m_pPart) << c.fDegrees;
        const float a = c.fDegrees * 0.017453292f;
        const VnVector4 forward(std::sin(a), 0.0f, std::cos(a), 0.0f);
        VnSgTransformNode* pBody = m_pHero->GetEntityTransform();
        VnMatrix44* pLocal = pBody->GetLocalMatrixForEdit();
        pLocal->vRowZ = forward;
        pLocal->vRowY = VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
        pLocal->vRowX = VnVector4(forward.z, 0.0f, -forward.x, 0.0f);
        pLocal->vTran = VnVector4(5.0f, 0.0f, c.fZ, 1.0f);
        pBody->MarkTransformTreeChanged(pBody, nullptr);
        pBody->SyncWorldMatrixBuffers();
        m_pHero->m_ActionMachine.Switch(ACTION_CLIMB_1M, ACTOR_SWITCH_PUSH);
        ASSERT_EQ(ACTION_CLIMB_1M, m_pHero->m_ActionMachine.TopId());
        Frame(1.0f / 120.0f);
        const VnVector4 p = Where(m_pHero);
        EXPECT_NEAR(c.fAfterOneFrame, p.z, 1e-4f) << c.fZ << " " << c.fDegrees;
        EXPECT_NEAR(5.0f, p.x, 1e-3f) << c.fZ << " " << c.fDegrees;
        EXPECT_NEAR(0.0f, p.y, 1e-3f) << c.fZ << " " << c.fDegrees;
    }
}

// A drop keeps the body's radius (0.5 m) inside the ledge's ends: the step's +Z ledge runs 2 m, x 4 to 6, so a drop
// begun from x 4.2 or 5.7 goes down at x 4.5 or 5.5, one from the middle straight on; each lands a metre down and a
// metre on from the edge, at z 3.5.
TEST_F(WalkCourse, ADropNearALedgesEndGoesDownABodysRadiusInFromIt)
{
    for (const auto& [fFrom, fX] : {std::pair{4.2f, 4.5f}, {5.0f, 5.0f}, {5.7f, 5.5f}}) {
        Place(m_pHero, fFrom, 1.0f, 2.0f);
        for (int i = 0; i < 3; ++i) Frame();
        ASSERT_NE(nullptr, m_pHero->m_Physics.m_current.m_LedgeFrame.m_pPart) << fFrom;
        m_pHero->m_ActionMachine.Switch(ACTION_DROP_1M, ACTOR_SWITCH_PUSH);
        for (int i = 0; i < 30 && m_pHero->m_ActionMachine.TopId() == ACTION_DROP_1M; ++i) Frame();
        const VnVector4 p = Where(m_pHero);
        EXPECT_NEAR(fX, p.x, 1e-3f) << fFrom;
        EXPECT_NEAR(0.0f, p.y, 1e-3f) << fFrom;
        EXPECT_NEAR(3.5f, p.z, 1e-3f) << fFrom;
    }
}

// The rays ahead are cast only for an actor that sticks to the floor or answers pushes: 1.5 m from the wall ahead
// the wall ray finds it; with both switched off (either one on is enough) the frame's results are left empty.
TEST_F(WalkCourse, TheRaysAheadAreCastOnlyForAnActorThatSticksToTheFloorOrAnswersPushes)
{
    Place(m_pHero, 2.5f, 0.0f, 6.5f);
    for (int i = 0; i < 3; ++i) Frame();
    for (const auto& [uiStick, uiRespond] : {std::pair{1u, 1u}, {0u, 1u}, {1u, 0u}, {0u, 0u}}) {
        m_pHero->SetStickToFloor(uiStick);
        m_pHero->m_Physics.PhysicsResponse = uiRespond;
        m_pHero->ProbeSurroundings();
        const bool bCast = uiStick || uiRespond;
        EXPECT_EQ(bCast, m_pHero->m_Physics.m_current.m_bWallHit) << uiStick << uiRespond;
        EXPECT_NEAR(bCast ? 1.5f : -1.0f, m_pHero->m_Physics.m_current.m_fWallDistance, 1e-4f) << uiStick << uiRespond;
    }
    m_pHero->SetStickToFloor(1);
    m_pHero->m_Physics.PhysicsResponse = 1;
}
