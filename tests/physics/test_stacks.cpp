// Stacks of boxes: columns of two, three and four and a small pyramid,
// dropped at small yaws onto a static box ground and onto a mesh terrain,
// with the shapes' own materials and with Bullet's (no bounce, friction 0.5,
// no damping): each settles at its stacked height, falls asleep, and then
// stays where it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnPhysicsManager.h"
#include "tests/physics/test_physics_util.h"
#include "tests/support/engine/VnTestBoxStacks.h"

namespace
{
// Gives the ground the shape of the terrain's mesh, every triangle with the surface words given; meshRef holds the
// mesh and the words are read as the bodies step, so both live as long as the ground. 1 when the mesh took the
// terrain, else 0.
int SetMeshGround(VnSgRigidBodyNode& ground, VnNodeRef& meshRef, const VnSurfaceWords& words, VnCollMeshData&& terrain)
{
    VnCollObject_Mesh* pMesh = VnTestMeshOf(std::move(terrain), words, meshRef);
    if (!pMesh) return 0;
    ground.SetShape(new VnCollMeshShape(pMesh));
    ground.SetWorldTransform(VnMatrix44::MakeIdentity());
    return 1;
}

// Steps of 1/60 s until every body sleeps, 2000 at most: how many it took.
template <class Asleep>
int StepsUntilAsleep(VnPhysicsManager& manager, Asleep&& asleep)
{
    int iSteps = 0;
    while (!asleep() && iSteps < 2000) {
        manager.Step(1.0f / 60.0f);
        ++iSteps;
    }
    return iSteps;
}

struct Placed
{
    float x, z;
    int level; // 0 on the ground
};

// Columns of 2, 3 and 4 unit boxes 3 m apart, and a pyramid of 3, 2 and 1
// boxes (each level's boxes over the gaps between the level below's, 1.05 m
// apart) further along.
std::vector<Placed> Scene()
{
    std::vector<Placed> out;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < c + 2; ++k) out.push_back({3.0f * static_cast<float>(c) - 3.0f, -3.0f, k});
    for (int level = 0; level < 3; ++level)
        for (int k = 0; k < 3 - level; ++k)
            out.push_back({1.05f * static_cast<float>(k) + 0.525f * static_cast<float>(level) - 1.05f, 3.0f, level});
    return out;
}

struct StackCase
{
    const char* what;
    bool bTerrain;
    bool bBulletMaterials;
};

class Stacks : public ::testing::TestWithParam<StackCase>
{
protected:
    void SetUp() override
    {
        const StackCase& c = GetParam();
        ground = std::make_unique<VnSgRigidBodyNode>();
        if (c.bTerrain) {
            // 1 m cells, so that every box rests on several triangles.
            ASSERT_EQ(SetMeshGround(*ground, meshRef, words,
                                    VnTestGridTerrain(16, 1.0f, -8.0f, -8.0f, [](float, float) { return 0.0f; })),
                      1);
        } else {
            ground->SetShape(new VnBoxShape(VnVector4(10, 0.5f, 10)));
            ground->SetWorldTransform(VnTestYawedAt(0, -0.5f, 0, 0));
        }
        ground->SetStatic(true);
        if (c.bBulletMaterials) ground->shape->SetMaterial(0.0f, 0.5f, 0.5f);
        manager.AddStaticBody(ground.get());
        const float yaws[] = {0.03f, -0.05f, 0.08f, -0.02f, 0.06f, -0.07f, 0.04f};
        int i = 0;
        for (const Placed& p : Scene()) {
            // Each box starts 5 cm above its resting place.
            auto box =
                VnTestUnitBox(VnTestYawedAt(p.x, 0.55f + 1.05f * static_cast<float>(p.level), p.z, yaws[i++ % 7]),
                              c.bBulletMaterials);
            manager.AddBody(box.get());
            boxes.push_back(std::move(box));
        }
    }
    void TearDown() override { manager.RemoveAllBodies(); }

    VnPhysicsManager manager;
    std::unique_ptr<VnSgRigidBodyNode> ground;
    VnNodeRef meshRef;
    VnSurfaceWords words{0, 0x80};
    std::vector<std::unique_ptr<VnSgRigidBodyNode>> boxes;
};
} // namespace

TEST_P(Stacks, SettleAtTheirHeightsSleepAndStayPut)
{
    const float kDt = 1.0f / 60.0f;
    const int iSteps = StepsUntilAsleep(manager, [this] { return VnTestAllAsleep(boxes); });
    // Bullet's world puts such stacks to sleep after 160 to 205 steps.
    EXPECT_LE(iSteps, 300) << "steps until every box sleeps";
    const std::vector<Placed> scene = Scene();
    std::vector<VnVector4> rest;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const VnVector4& p = boxes[i]->worldTransform.vTran;
        EXPECT_NEAR(p.y, 0.5f + static_cast<float>(scene[i].level), 0.01f) << "box " << i;
        rest.push_back(p);
    }
    for (int s = 0; s < 2000; ++s) manager.Step(kDt);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const VnVector4 d = boxes[i]->worldTransform.vTran - rest[i];
        EXPECT_LT(std::sqrt(d.LengthSq3()), 0.001f) << "box " << i << " moved after sleeping";
    }
}

INSTANTIATE_TEST_SUITE_P(Grounds, Stacks,
                         ::testing::Values(StackCase{"BoxGround", false, false},
                                           StackCase{"BoxGroundBullet", false, true}, StackCase{"Terrain", true, false},
                                           StackCase{"TerrainBullet", true, true}),
                         [](const ::testing::TestParamInfo<StackCase>& info) { return info.param.what; });

TEST(CapsuleRest, LyingCapsulesSettleOnTheirSidesAndSleep)
{
    // Capsules of radius 0.3 and core 1.4 dropped lying down, 5 cm up, at
    // small yaws: each rests on both ends of its core (it neither rolls nor
    // rocks), its centre 0.3 up, and sleeps as the boxes do.
    for (bool bTerrain : {false, true}) {
        VnPhysicsManager manager;
        VnSgRigidBodyNode ground;
        VnNodeRef meshRef;
        VnSurfaceWords words{0, 0x80};
        if (bTerrain) {
            ASSERT_EQ(SetMeshGround(ground, meshRef, words,
                                    VnTestGridTerrain(16, 1.0f, -8.0f, -8.0f, [](float, float) { return 0.0f; })),
                      1);
        } else {
            ground.SetShape(new VnBoxShape(VnVector4(10, 0.5f, 10)));
            ground.SetWorldTransform(VnTestYawedAt(0, -0.5f, 0, 0));
        }
        ground.SetStatic(true);
        manager.AddStaticBody(&ground);
        std::vector<std::unique_ptr<VnSgRigidBodyNode>> capsules;
        const float yaws[] = {0.04f, 1.6f, -0.07f};
        for (int i = 0; i < 3; ++i) {
            auto body = std::make_unique<VnSgRigidBodyNode>();
            body->SetShape(new VnCapsuleShape(0.3f, 0.7f));
            // The core along the yawed x axis: local y turned onto x.
            VnMatrix44 m =
                VnTestYawedAt(3.0f * static_cast<float>(i) - 3.0f, 0.35f, 0.2f * static_cast<float>(i), yaws[i]);
            const VnVector4 x = m.vRowX;
            m.vRowX.Set(0, -1, 0, 0);
            m.vRowY = x;
            body->SetWorldTransform(m);
            manager.AddBody(body.get());
            capsules.push_back(std::move(body));
        }
        const int iSteps = StepsUntilAsleep(manager, [&capsules] { return VnTestAllAsleep(capsules); });
        EXPECT_LE(iSteps, 300) << (bTerrain ? "terrain" : "box ground");
        std::vector<VnVector4> rest;
        for (const auto& c : capsules) {
            EXPECT_NEAR(c->worldTransform.vTran.y, 0.3f, 0.01f) << (bTerrain ? "terrain" : "box ground");
            EXPECT_NEAR(c->worldTransform.vRowY.y, 0.0f, 0.01f) << "still lying";
            rest.push_back(c->worldTransform.vTran);
        }
        for (int s = 0; s < 1000; ++s) manager.Step(1.0f / 60.0f);
        for (size_t i = 0; i < capsules.size(); ++i) {
            const VnVector4 d = capsules[i]->worldTransform.vTran - rest[i];
            EXPECT_LT(std::sqrt(d.LengthSq3()), 0.001f) << "capsule " << i << " moved after sleeping";
        }
        manager.RemoveAllBodies();
    }
}

namespace
{
struct ColumnCase
{
    const char* what;
    bool bMesh;
    bool bBulletMaterials;
    bool bSlope = false; // the ground rises 5 cm a metre along x and 3 cm along z
};

// The slope y = 0.05 x + 0.03 z: its unit normal, and a frame whose up axis
// is that normal, turned by a yaw about it.
VnVector4 SlopeNormal()
{
    const float fLen = std::sqrt(0.05f * 0.05f + 1.0f + 0.03f * 0.03f);
    return VnVector4(-0.05f / fLen, 1.0f / fLen, -0.03f / fLen);
}

VnMatrix44 OnSlope(const VnVector4& at, float fYaw, const VnVector4& up = SlopeNormal())
{
    const float c = std::cos(fYaw), s = std::sin(fYaw);
    VnVector4 x(c, 0, -s);
    x = x - up * up.Dot3(x);
    x *= 1.0f / std::sqrt(x.LengthSq3());
    const VnVector4 z = x.Cross3(up);
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    m.vRowX.Set(x.x, x.y, x.z, 0);
    m.vRowY.Set(up.x, up.y, up.z, 0);
    m.vRowZ.Set(z.x, z.y, z.z, 0);
    m.vTran.Set(at.x, at.y, at.z, 1.0f);
    return m;
}

class FourBoxColumns : public ::testing::TestWithParam<ColumnCase>
{};
} // namespace

// Four columns of four unit boxes, each box let go 2 cm above the one under
// it (the bottom one 2 cm above the ground) at a small yaw of its own, on a
// box ground and on a mesh of 1 m cells (some columns stand across the
// cells' edges), each flat and sloped (rising 5 cm a metre along x and 3 cm
// along z, the columns standing along its normal: friction must hold them,
// or they creep down and sink). Once all sleep, every box rests within 1 mm
// of touching the one under it (the bottom one the ground: its centre 0.5
// along the normal, each next one 1 m further), so each top is within 5 mm
// of 3.5 m.
TEST_P(FourBoxColumns, RestWithEveryContactWithinAMillimetreOfTouching)
{
    const ColumnCase& c = GetParam();
    VnPhysicsManager manager;
    VnSgRigidBodyNode ground;
    VnNodeRef meshRef;
    VnSurfaceWords words{0, 0x80};
    const VnVector4 up = c.bSlope ? SlopeNormal() : VnVector4(0, 1, 0);
    if (c.bMesh) {
        const bool bSlope = c.bSlope;
        ASSERT_EQ(SetMeshGround(
                      ground, meshRef, words,
                      VnTestGridTerrain(16, 1.0f, -8.0f, -8.0f,
                                        [bSlope](float x, float z) { return bSlope ? 0.05f * x + 0.03f * z : 0.0f; })),
                  1);
    } else {
        ground.SetShape(new VnBoxShape(VnVector4(10, 0.5f, 10)));
        // Its top face through the origin, along the slope where there is one.
        ground.SetWorldTransform(c.bSlope ? OnSlope(up * -0.5f, 0.0f) : VnTestYawedAt(0, -0.5f, 0, 0));
    }
    ground.SetStatic(true);
    if (c.bBulletMaterials) ground.shape->SetMaterial(0.0f, 0.5f, 0.5f);
    manager.AddStaticBody(&ground);
    std::vector<std::unique_ptr<VnSgRigidBodyNode>> boxes;
    const float yaws[] = {0.03f, -0.05f, 0.08f, -0.02f, 0.06f, -0.07f, 0.04f};
    for (int col = 0; col < 4; ++col) {
        for (int k = 0; k < 4; ++k) {
            // On the slope: over the same point of the ground, along its normal.
            const float x = 2.0f * static_cast<float>(col) - 3.0f, z = 0.5f * static_cast<float>(col % 2);
            const float fFloor = c.bSlope ? 0.05f * x + 0.03f * z : 0.0f;
            const VnVector4 at = VnVector4(x, fFloor, z) + up * (0.52f + 1.02f * static_cast<float>(k));
            auto box = VnTestUnitBox(OnSlope(at, yaws[(col * 4 + k) % 7], up), c.bBulletMaterials);
            manager.AddBody(box.get());
            boxes.push_back(std::move(box));
        }
    }
    const int iSteps = StepsUntilAsleep(manager, [&boxes] { return VnTestAllAsleep(boxes); });
    EXPECT_LE(iSteps, 300) << "steps until every box sleeps";
    // Heights along the ground's normal, from the ground's plane through the
    // origin (flat: straight up).
    for (int col = 0; col < 4; ++col) {
        float fBelow = 0.0f; // the top of what the box rests on
        for (int k = 0; k < 4; ++k) {
            const VnSgRigidBodyNode& box = *boxes[static_cast<size_t>(col * 4 + k)];
            const float fHeight = up.Dot3(box.worldTransform.vTran);
            EXPECT_NEAR(fHeight - 0.5f, fBelow, 0.001f) << "column " << col << " box " << k;
            EXPECT_NEAR(up.Dot3(box.worldTransform.vRowY), 1.0f, 1e-4f)
                << "column " << col << " box " << k << " tilted";
            fBelow = fHeight + 0.5f;
        }
        EXPECT_NEAR(up.Dot3(boxes[static_cast<size_t>(col * 4 + 3)]->worldTransform.vTran), 3.5f, 0.005f)
            << "column " << col;
    }
    manager.RemoveAllBodies();
}

INSTANTIATE_TEST_SUITE_P(
    Grounds, FourBoxColumns,
    ::testing::Values(ColumnCase{"BoxGround", false, false}, ColumnCase{"BoxGroundBullet", false, true},
                      ColumnCase{"Mesh", true, false}, ColumnCase{"MeshBullet", true, true},
                      ColumnCase{"SlopedBox", false, false, true}, ColumnCase{"SlopedBoxBullet", false, true, true},
                      ColumnCase{"SlopedMesh", true, false, true}, ColumnCase{"SlopedMeshBullet", true, true, true}),
    [](const ::testing::TestParamInfo<ColumnCase>& info) { return info.param.what; });

namespace
{
// Two four-box columns on the sloped mesh and a box dropped across them,
// stepped 90 times: every body's transform, as its floats.
std::vector<float> RunColumnsAndADrop()
{
    VnPhysicsManager manager;
    VnSgRigidBodyNode ground;
    VnNodeRef meshRef;
    VnSurfaceWords words{0, 0x80};
    EXPECT_EQ(
        SetMeshGround(ground, meshRef, words,
                      VnTestGridTerrain(8, 1.0f, -4.0f, -4.0f, [](float x, float z) { return 0.05f * x + 0.03f * z; })),
        1);
    ground.SetStatic(true);
    manager.AddStaticBody(&ground);
    std::vector<std::unique_ptr<VnSgRigidBodyNode>> boxes;
    const VnVector4 up = SlopeNormal();
    for (int i = 0; i < 9; ++i) {
        const float x = i < 8 ? 1.5f * static_cast<float>(i / 4) - 0.75f : 0.1f;
        const float z = i < 8 ? 0.2f * static_cast<float>(i / 4) : 0.0f;
        const float fUp = i < 8 ? 0.52f + 1.02f * static_cast<float>(i % 4) : 6.0f;
        auto box = VnTestUnitBox(
            OnSlope(VnVector4(x, 0.05f * x + 0.03f * z, z) + up * fUp, 0.03f * static_cast<float>(i % 5), up), false);
        manager.AddBody(box.get());
        boxes.push_back(std::move(box));
    }
    for (int s = 0; s < 90; ++s) manager.Step(1.0f / 60.0f);
    std::vector<float> out;
    for (const auto& box : boxes)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) out.push_back(box->worldTransform.At(r, c));
    manager.RemoveAllBodies();
    return out;
}
} // namespace

// Object ids (and broad-phase handles) are reused as objects are made and
// freed; the same scene run again after others, its objects given other ids
// in another order, ends where it ended the first time, to the bit.
TEST(SolveOrder, TheSameSceneEndsTheSameToTheBitAfterOtherScenes)
{
    const std::vector<float> first = RunColumnsAndADrop();
    {
        // Another scene's bodies, freed in a scrambled order: the next objects
        // take their ids back last freed first.
        VnPhysicsManager manager;
        std::vector<std::unique_ptr<VnSgRigidBodyNode>> bodies;
        for (int i = 0; i < 24; ++i) {
            auto body = std::make_unique<VnSgRigidBodyNode>();
            body->SetShape(new VnSphereShape(0.3f));
            body->SetWorldTransform(
                VnTestYawedAt(static_cast<float>(i % 5), 1.0f + static_cast<float>(i / 5), 0.0f, 0.0f));
            manager.AddBody(body.get());
            bodies.push_back(std::move(body));
        }
        for (int s = 0; s < 5; ++s) manager.Step(1.0f / 60.0f);
        manager.RemoveAllBodies();
        for (int i : {7, 2, 19, 0, 11, 23, 5, 14, 3, 17, 9, 21, 1, 12, 6, 20, 15, 4, 22, 10, 8, 18, 13, 16})
            bodies[static_cast<size_t>(i)].reset();
    }
    const std::vector<float> second = RunColumnsAndADrop();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
    // And the scene did something: the dropped box came down onto the columns.
    EXPECT_LT(first[first.size() - 3], 5.0f);
}

namespace
{
// The rolling ground of the stacks benchmark, 0.3 sin(0.15 x) cos(0.1 z), on
// 1 m cells with whole-metre corners, each cut from (x + 1, z) to (x, z + 1).
float Rolling(float x, float z) { return 0.3f * std::sin(0.15f * x) * std::cos(0.1f * z); }

// The triangles' own height under (x, z) (not the curve they sample).
double RollingSurfaceAt(double x, double z)
{
    const double ix = std::floor(x), iz = std::floor(z), fx = x - ix, fz = z - iz;
    auto h = [](double vx, double vz) {
        return static_cast<double>(Rolling(static_cast<float>(vx), static_cast<float>(vz)));
    };
    if (fx + fz <= 1.0) return h(ix, iz) + fx * (h(ix + 1, iz) - h(ix, iz)) + fz * (h(ix, iz + 1) - h(ix, iz));
    return h(ix + 1, iz + 1) + (1.0 - fx) * (h(ix, iz + 1) - h(ix + 1, iz + 1)) +
           (1.0 - fz) * (h(ix + 1, iz) - h(ix + 1, iz + 1));
}

// How far a unit box's bottom face lies above the triangles under it, at its
// lowest (below 0: into them): the face's plane less the triangles is least
// at a corner of the face, at a terrain vertex under it, or where the face's
// edges cross the cells' edges and cuts; each is tried.
double RollingGap(const VnMatrix44& m)
{
    const VnVector4 up(m.vRowY.x, m.vRowY.y, m.vRowY.z);
    const VnVector4 u = VnVector4(m.vRowX.x, m.vRowX.y, m.vRowX.z) * 0.5f,
                    v = VnVector4(m.vRowZ.x, m.vRowZ.y, m.vRowZ.z) * 0.5f;
    const VnVector4 mid = VnVector4(m.vTran.x, m.vTran.y, m.vTran.z) - up * 0.5f;
    const VnVector4 c[4] = {mid + u + v, mid - u + v, mid - u - v, mid + u - v};
    auto faceAt = [&](double x, double z) { return c[0].y - (up.x * (x - c[0].x) + up.z * (z - c[0].z)) / up.y; };
    double gap = 1e9;
    auto at = [&](double x, double z) { gap = std::min(gap, faceAt(x, z) - RollingSurfaceAt(x, z)); };
    for (int i = 0; i < 4; ++i) {
        const VnVector4 a = c[i], b = c[(i + 1) % 4];
        at(a.x, a.z);
        auto crossings = [&](double fa, double fb) {
            for (double g = std::ceil(std::min(fa, fb)); g <= std::floor(std::max(fa, fb)) && fa != fb; g += 1.0) {
                const double t = (g - fa) / (fb - fa);
                at(a.x + t * (b.x - a.x), a.z + t * (b.z - a.z));
            }
        };
        crossings(a.x, b.x);
        crossings(a.z, b.z);
        crossings(a.x + a.z, b.x + b.z);
    }
    for (double x = std::ceil(m.vTran.x - 1.0); x <= m.vTran.x + 1.0; x += 1.0)
        for (double z = std::ceil(m.vTran.z - 1.0); z <= m.vTran.z + 1.0; z += 1.0) {
            const VnVector4 d = VnVector4(static_cast<float>(x), 0, static_cast<float>(z)) - mid;
            // Inside the face, as seen from above.
            const float s = (d.x * u.x + d.z * u.z) / (u.x * u.x + u.z * u.z),
                        t = (d.x * v.x + d.z * v.z) / (v.x * v.x + v.z * v.z);
            if (std::fabs(s) <= 1.0f && std::fabs(t) <= 1.0f) at(x, z);
        }
    return gap;
}
} // namespace

// Columns of the stacks benchmark's terrain (where, how high and at
// which yaws they were let go) whose bottom boxes came to rest across a
// terrain vertex: with the shapes' own materials and with Bullet's, each
// box, once all sleep, rests within 1 mm of touching what is under it. The
// points a box's face chose on the mesh changed from step to step as it
// moved by a hair over the vertex, each new one without the impulse the last
// carried: the box rocked on the vertex and fell asleep mid-rock 1.5-1.7 mm
// into the ground. Three more columns (two of four boxes, one of three)
// whose bottom boxes sank by a quarter of a millimetre a step under the
// load of the boxes above, the positions' pass lifting the column back:
// they fell asleep 1.1-1.3 mm deep in the benchmark (here two of them, 1.16
// and 1.25 mm).
TEST(TerrainColumns, BoxesOnTheTerrainsVerticesRestWithinAMillimetreOfTouching)
{
    struct Drop
    {
        float x, y, z, yaw;
    };
    const std::vector<std::vector<Drop>> columns = {
        {{8.0f, 1.11541748f, -3.20000005f, 0.0604646504f}, {8.0f, 2.16541743f, -3.20000005f, 0.0958969146f}},
        {{8.0f, 1.12604034f, -1.60000002f, -0.0250985399f},
         {8.0f, 2.17604017f, -1.60000002f, 0.076367408f},
         {8.0f, 3.22604036f, -1.60000002f, 0.040616259f}},
        {{8.0f, 1.12604034f, 1.60000002f, 0.0932728946f},
         {8.0f, 2.17604017f, 1.60000002f, -0.0855549127f},
         {8.0f, 3.22604036f, 1.60000002f, 0.0958389491f}},
        {{-1.60000002f, 0.779600024f, -1.60000002f, -0.053583391f},
         {-1.60000002f, 1.82959998f, -1.60000002f, -0.132071525f},
         {-1.60000002f, 2.87960005f, -1.60000002f, -0.0994565636f},
         {-1.60000002f, 3.92959976f, -1.60000002f, 0.0341499448f}},
        {{1.60000002f, 0.920400023f, -1.60000002f, -0.120461114f},
         {1.60000002f, 1.97039998f, -1.60000002f, -0.0955974013f},
         {1.60000002f, 3.02040005f, -1.60000002f, 0.0385006666f},
         {1.60000002f, 4.07039976f, -1.60000002f, 0.0285711884f}},
        {{3.20000005f, 0.91035676f, 11.1999998f, 0.0662606359f},
         {3.20000005f, 1.96035671f, 11.1999998f, -0.13337332f},
         {3.20000005f, 3.01035666f, 11.1999998f, 0.0550286472f}},
    };
    for (const bool bBulletMaterials : {false, true}) {
        SCOPED_TRACE(bBulletMaterials ? "Bullet's materials" : "the shapes' own");
        VnPhysicsManager manager;
        VnSgRigidBodyNode ground;
        VnNodeRef meshRef;
        VnSurfaceWords words{0, 0x80};
        ASSERT_EQ(SetMeshGround(ground, meshRef, words, VnTestGridTerrain(18, 1.0f, -4.0f, -6.0f, Rolling)), 1);
        ground.SetStatic(true);
        if (bBulletMaterials) ground.shape->SetMaterial(0.0f, 0.5f, 0.5f);
        manager.AddStaticBody(&ground);
        std::vector<std::vector<std::unique_ptr<VnSgRigidBodyNode>>> boxes(columns.size());
        for (size_t col = 0; col < columns.size(); ++col) {
            for (const Drop& d : columns[col]) {
                auto box = VnTestUnitBox(VnTestYawedAt(d.x, d.y, d.z, d.yaw), bBulletMaterials);
                manager.AddBody(box.get());
                boxes[col].push_back(std::move(box));
            }
        }
        const int iSteps =
            StepsUntilAsleep(manager, [&boxes] { return std::all_of(boxes.begin(), boxes.end(), VnTestAllAsleep); });
        EXPECT_LE(iSteps, 300) << "steps until every box sleeps";
        for (size_t col = 0; col < boxes.size(); ++col) {
            EXPECT_NEAR(RollingGap(boxes[col][0]->worldTransform), 0.0, 0.001) << "column " << col;
            for (size_t k = 1; k < boxes[col].size(); ++k) {
                // The lowest corner of the box's bottom face over the top face of the one under it.
                const VnMatrix44& m = boxes[col][k]->worldTransform;
                const VnMatrix44& under = boxes[col][k - 1]->worldTransform;
                const VnVector4 up(under.vRowY.x, under.vRowY.y, under.vRowY.z);
                const VnVector4 top = VnVector4(under.vTran.x, under.vTran.y, under.vTran.z) + up * 0.5f;
                double gap = 1e9;
                for (const float su : {-0.5f, 0.5f})
                    for (const float sv : {-0.5f, 0.5f}) {
                        const VnVector4 corner = VnVector4(m.vTran.x, m.vTran.y, m.vTran.z) +
                                                 VnVector4(m.vRowX.x, m.vRowX.y, m.vRowX.z) * su -
                                                 VnVector4(m.vRowY.x, m.vRowY.y, m.vRowY.z) * 0.5f +
                                                 VnVector4(m.vRowZ.x, m.vRowZ.y, m.vRowZ.z) * sv;
                        gap = std::min(gap, static_cast<double>(up.Dot3(corner - top)));
                    }
                EXPECT_NEAR(gap, 0.0, 0.001) << "column " << col << " box " << k;
            }
        }
        manager.RemoveAllBodies();
    }
}
