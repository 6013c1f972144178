// Scenes that rest, beside Bullet's own dynamics world in the same run: boxes
// dropped in columns of one to four at small random yaws onto a static box
// ground (1,000 and 5,000 boxes) and onto a 100,000-triangle terrain (1,000),
// 1,000 balls, each with the shapes' own materials ("parts": restitution 0.5
// per shape, friction 0.5, turning damped by 0.5) and with Bullet's defaults
// ("matched": no bounce, friction 0.5, no damping) on both sides. A scene is
// stepped at 1/60 s until every body sleeps or for 2,000 steps; the figures
// are the time per step, the steps until all sleep (2,000: never), the bodies
// still awake, the deepest sink of a bottom box into the box ground and the
// share of columns whose every box rests within 1 cm of its height; the
// largest distance of a box from touching the one under it (or the ground),
// the share of boxes resting more than 1 mm from touching and the share of
// four-box columns whose top rests within 5 mm. A box's distance from
// touching is its bottom face's lowest corner over the top face of the box
// under it; on the terrain, the bottom box's least height over the
// triangles under it, and a column's heights are taken along its bottom
// box's axis (on a slope it leans with it; see Contacts). The
// time per step is the thread's processor time (the machine may be shared).
// Then 100 four-box columns kept awake for a minute, each side's drift of
// the tops beside its cost, and Bullet at our five solver passes
// beside its default ten. Last, 10,000 downward rays against the terrain
// with 4,000 boxes in the world.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "bench/support/VnBenchRays.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnPhysicsManager.h"
#include "tests/physics/test_physics_util.h"

namespace
{
constexpr int kMaxSteps = 2000;
constexpr float kDt = 1.0f / 60.0f;

enum Ground
{
    GROUND_BOX,
    GROUND_TERRAIN,
};

struct Drop
{
    float x, y, z, yaw;
    int level; // 0 for a bottom box
};

struct Scene
{
    int bodies;
    bool balls;
    Ground ground;
    bool matched;             // Bullet's default materials on both sides
    int bulletIterations = 0; // Bullet's solver passes (0: its default of 10)
};

// 100,352 triangles: 224 x 224 cells of 1 m (as the ray benchmark's), gently
// rolling (at most 0.3 m up or down), centred on the origin.
constexpr int kTerrainSide = 224;
constexpr float kTerrainCell = 1.0f;
constexpr float kTerrainOrigin = -0.5f * kTerrainSide * kTerrainCell;
float TerrainHeight(float x, float z) { return 0.3f * std::sin(0.15f * x) * std::cos(0.1f * z); }

// Columns of 1 to 4 boxes (bottom 5 cm above the ground, 5 cm between boxes)
// on a square grid 1.6 m apart; balls on the same grid, one per place, 1 to
// 2.8 m up.
std::vector<Drop> Drops(const Scene& s)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> height(1, 4);
    std::uniform_real_distribution<float> yaw(-0.15f, 0.15f);
    std::vector<Drop> out;
    const int side = static_cast<int>(std::ceil(std::sqrt(s.balls ? s.bodies : s.bodies / 2.5)));
    for (int c = 0; static_cast<int>(out.size()) < s.bodies; ++c) {
        const float x = 1.6f * static_cast<float>(c % side - side / 2),
                    z = 1.6f * static_cast<float>(c / side - side / 2);
        const float base = s.ground == GROUND_TERRAIN ? TerrainHeight(x, z) + 0.3f : 0.0f;
        if (s.balls) {
            out.push_back({x, base + 1.0f + 0.3f * static_cast<float>(c % 7), z, 0.0f, 0});
            continue;
        }
        const int n = height(rng);
        for (int k = 0; k < n && static_cast<int>(out.size()) < s.bodies; ++k)
            out.push_back({x, base + 0.55f + 1.05f * static_cast<float>(k), z, yaw(rng), k});
    }
    return out;
}

struct TerrainMesh
{
    VnNodeRef ref;
    VnCollObject_Mesh* mesh = nullptr;
    VnSurfaceWords words{0, 0x80};
    VnCollMeshData data; // a copy for Bullet's side
    TerrainMesh()
    {
        data = VnTestGridTerrain(kTerrainSide, kTerrainCell, kTerrainOrigin, kTerrainOrigin, TerrainHeight);
        mesh = new VnCollObject_Mesh();
        ref = mesh;
        VnCollMeshData copy = data;
        mesh->SetData(std::move(copy));
        mesh->InitSurfaces([this](int32_t, VnNodeRef&, const VnSurfaceWords*& w) {
            w = &words;
            return true;
        });
    }
};

TerrainMesh& Terrain()
{
    static TerrainMesh terrain;
    return terrain;
}

VnMatrix44 Placed(const Drop& d)
{
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    const float c = std::cos(d.yaw), s = std::sin(d.yaw);
    m.vRowX.Set(c, 0, -s, 0);
    m.vRowZ.Set(s, 0, c, 0);
    m.vTran.Set(d.x, d.y, d.z, 1.0f);
    return m;
}

// The thread's own processor time (others share the machine), in microseconds;
// and of it the kernel's (pages first touched, for one), which the library
// cannot help.
double CpuMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}
double KernelMicroseconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_stime.tv_sec) * 1e6 + static_cast<double>(u.ru_stime.tv_usec);
}

struct Result
{
    double usPerStep = 0;
    double kernelUsPerStep = 0;
    int steps = 0;
    int awake = 0;
    double sinkCm = 0;
    double standingPercent = 0; // columns whose every box rests within 1 cm of its stacked height
    double worstGapMm = 0;      // the largest distance of a resting contact from touching
    double over1mmPercent = 0;  // boxes resting more than 1 mm from touching
    double topsPercent = 0;     // four-box columns whose top rests within 5 mm of its height
};

// A box's centre and its three axes (unit vectors in world space).
struct BoxPose
{
    VnVector4 centre;
    VnVector4 axes[3];
    // The axis nearest straight up, turned up.
    VnVector4 Up() const
    {
        int k = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(axes[i].y) > std::fabs(axes[k].y)) k = i;
        return axes[k].y < 0.0f ? VnVector4(-axes[k].x, -axes[k].y, -axes[k].z) : axes[k];
    }
    // The corners of the face towards the given side of the box (up or down).
    void Face(bool bTop, VnVector4 (&out)[4]) const
    {
        int k = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(axes[i].y) > std::fabs(axes[k].y)) k = i;
        const VnVector4 up = Up();
        const VnVector4 u = axes[(k + 1) % 3] * 0.5f, v = axes[(k + 2) % 3] * 0.5f;
        const VnVector4 mid = centre + up * (bTop ? 0.5f : -0.5f);
        out[0] = mid + u + v;
        out[1] = mid - u + v;
        out[2] = mid - u - v;
        out[3] = mid + u - v;
    }
};

// The terrain's own surface (its triangles, not the curve they sample) under (x, z).
double TerrainSurfaceAt(double x, double z)
{
    const VnCollMeshData& d = Terrain().data;
    const int n = kTerrainSide;
    const double gx = (x - kTerrainOrigin) / kTerrainCell, gz = (z - kTerrainOrigin) / kTerrainCell;
    const int ix = std::clamp(static_cast<int>(std::floor(gx)), 0, n - 1),
              iz = std::clamp(static_cast<int>(std::floor(gz)), 0, n - 1);
    const double fx = gx - ix, fz = gz - iz;
    auto h = [&](int i, int k) { return static_cast<double>(d.vertices[static_cast<size_t>(k * (n + 1) + i)].y); };
    // Each cell is cut from (x + 1, z) to (x, z + 1).
    if (fx + fz <= 1.0) return h(ix, iz) + fx * (h(ix + 1, iz) - h(ix, iz)) + fz * (h(ix, iz + 1) - h(ix, iz));
    return h(ix + 1, iz + 1) + (1.0 - fx) * (h(ix, iz + 1) - h(ix + 1, iz + 1)) +
           (1.0 - fz) * (h(ix + 1, iz) - h(ix + 1, iz + 1));
}

// How far a box's bottom face rests above the ground (below 0: into it),
// straight up. On the terrain the least height of the face over the
// triangles lies at a corner of the face, at a terrain vertex under it, or
// where the face's edges cross the triangles' edges: all are tried.
double GroundGap(const Scene& s, const BoxPose& box)
{
    VnVector4 c[4];
    box.Face(false, c);
    if (s.ground == GROUND_BOX) return std::min(std::min(c[0].y, c[1].y), std::min(c[2].y, c[3].y));
    const VnVector4 up = box.Up();
    auto faceAt = [&](double x, double z) { // the face's plane's height at (x, z)
        return c[0].y - (up.x * (x - c[0].x) + up.z * (z - c[0].z)) / up.y;
    };
    double gap = 1e9;
    auto tryPoint = [&](double x, double z) { gap = std::min(gap, faceAt(x, z) - TerrainSurfaceAt(x, z)); };
    double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
    for (int i = 0; i < 4; ++i) {
        tryPoint(c[i].x, c[i].z);
        lo[0] = std::min(lo[0], static_cast<double>(c[i].x)), hi[0] = std::max(hi[0], static_cast<double>(c[i].x));
        lo[1] = std::min(lo[1], static_cast<double>(c[i].z)), hi[1] = std::max(hi[1], static_cast<double>(c[i].z));
        // Crossings of the edge with the lines x, z and x + z on whole cells.
        const VnVector4 a = c[i], b = c[(i + 1) % 4];
        auto crossings = [&](double fa, double fb) {
            const double first = std::ceil(std::min(fa, fb)), last = std::floor(std::max(fa, fb));
            for (double g = first; g <= last; g += 1.0) {
                if (fa == fb) break;
                const double t = (g - fa) / (fb - fa);
                tryPoint(a.x + t * (b.x - a.x), a.z + t * (b.z - a.z));
            }
        };
        const double ax = (a.x - kTerrainOrigin) / kTerrainCell, bx = (b.x - kTerrainOrigin) / kTerrainCell;
        const double az = (a.z - kTerrainOrigin) / kTerrainCell, bz = (b.z - kTerrainOrigin) / kTerrainCell;
        crossings(ax, bx);
        crossings(az, bz);
        crossings(ax + az, bx + bz);
    }
    // Terrain vertices under the face.
    auto inside = [&](double x, double z) {
        for (int i = 0; i < 4; ++i) {
            const VnVector4 a = c[i], b = c[(i + 1) % 4], m = c[(i + 2) % 4];
            const double e = (b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x);
            const double ref = (b.x - a.x) * (m.z - a.z) - (b.z - a.z) * (m.x - a.x);
            if (e * ref < 0.0) return false;
        }
        return true;
    };
    for (double x = std::ceil(lo[0] - kTerrainOrigin) + kTerrainOrigin; x <= hi[0]; x += kTerrainCell)
        for (double z = std::ceil(lo[1] - kTerrainOrigin) + kTerrainOrigin; z <= hi[1]; z += kTerrainCell)
            if (inside(x, z)) tryPoint(x, z);
    return gap;
}

// How far a box's bottom face rests above the top face of the box under it.
double BoxGap(const BoxPose& box, const BoxPose& under)
{
    VnVector4 c[4], top[4];
    box.Face(false, c);
    under.Face(true, top);
    const VnVector4 up = under.Up();
    double gap = 1e9;
    for (const VnVector4& p : c) gap = std::min(gap, static_cast<double>(up.Dot3(p - top[0])));
    return gap;
}

// Each box's contact below it (the box under it, or the ground): how far it
// rests from touching; the columns whose every box rests within 1 cm of its
// stacked height and the four-box columns whose top is within 5 mm. A
// column's stacked height is measured from its bottom box's resting place on
// the ground under it (where its face would touch) along the bottom box's
// own up axis, a metre a box: on a slope the column leans with it.
template <typename PoseOf>
void Contacts(const Scene& s, const std::vector<Drop>& drops, PoseOf&& at, Result& r)
{
    if (s.balls) return;
    int fours = 0, tops = 0, over = 0, columns = 0, standing = 0;
    for (size_t i = 0; i < drops.size();) {
        size_t j = i + 1;
        while (j < drops.size() && drops[j].level > 0) ++j;
        const BoxPose bottom = at(i);
        const double groundGap = GroundGap(s, bottom);
        const double restingY = bottom.centre.y - groundGap; // the bottom's centre where it touches
        const VnVector4 up = bottom.Up();
        bool bStanding = std::fabs(groundGap) < 0.01;
        for (size_t k = i; k < j; ++k) {
            const BoxPose box = at(k);
            const double gap = 1000.0 * std::fabs(k == i ? groundGap : BoxGap(box, at(k - 1)));
            r.worstGapMm = std::max(r.worstGapMm, gap);
            over += gap > 1.0;
            const double stacked = restingY + static_cast<double>(k - i) * up.y;
            bStanding = bStanding && std::fabs(box.centre.y - stacked) < 0.01;
        }
        ++columns;
        standing += bStanding;
        if (j - i == 4) {
            ++fours;
            tops += std::fabs(at(j - 1).centre.y - (restingY + 3.0 * up.y)) <= 0.005;
        }
        i = j;
    }
    r.topsPercent = fours ? 100.0 * tops / fours : 0.0;
    r.over1mmPercent = drops.empty() ? 0.0 : 100.0 * over / static_cast<double>(drops.size());
    r.standingPercent = columns ? 100.0 * standing / columns : 0.0;
}

void Report(benchmark::State& state, const std::vector<Result>& runs)
{
    std::vector<double> us;
    for (const Result& r : runs) us.push_back(r.usPerStep);
    std::sort(us.begin(), us.end());
    state.counters["us_per_step"] = us[us.size() / 2];
    state.counters["kernel_us_per_step"] = runs.back().kernelUsPerStep;
    state.counters["steps_to_sleep"] = runs.back().steps;
    state.counters["awake_at_end"] = runs.back().awake;
    state.counters["sink_cm"] = runs.back().sinkCm;
    state.counters["standing_1cm_percent"] = runs.back().standingPercent;
    if (runs.back().topsPercent > 0 || runs.back().worstGapMm > 0) {
        state.counters["worst_gap_mm"] = runs.back().worstGapMm;
        state.counters["tops_5mm_percent"] = runs.back().topsPercent;
        state.counters["over_1mm_percent"] = runs.back().over1mmPercent;
    }
}

Result RunVornic(const Scene& s)
{
    const std::vector<Drop> drops = Drops(s);
    auto manager = std::make_unique<VnPhysicsManager>();
    VnSgRigidBodyNode ground;
    if (s.ground == GROUND_TERRAIN) {
        ground.SetShape(new VnCollMeshShape(Terrain().mesh));
        ground.SetWorldTransform(VnMatrix44::MakeIdentity());
    } else {
        ground.SetShape(new VnBoxShape(VnVector4(150, 0.5f, 150)));
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vTran.Set(0, -0.5f, 0, 1);
        ground.SetWorldTransform(m);
    }
    if (s.matched) ground.shape->SetMaterial(0.0f, 0.5f, 0.5f);
    ground.SetStatic(true);
    manager->AddStaticBody(&ground);
    std::vector<std::unique_ptr<VnSgRigidBodyNode>> bodies;
    for (const Drop& d : drops) {
        auto body = std::make_unique<VnSgRigidBodyNode>();
        body->SetShape(s.balls ? static_cast<VnCollisionShape*>(new VnSphereShape(0.5f))
                               : new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
        if (s.matched) {
            body->shape->SetMaterial(0.0f, 0.5f, 0.5f);
            body->linearDamping = body->angularDamping = 0.0f;
        }
        body->SetWorldTransform(Placed(d));
        manager->AddBody(body.get());
        bodies.push_back(std::move(body));
    }
    Result r;
    const double t0 = CpuMicroseconds(), k0 = KernelMicroseconds();
    for (; r.steps < kMaxSteps; ++r.steps) {
        if (manager->GetActiveBodies().size() == 0 && r.steps > 0) {
            bool bAll = true;
            for (auto& b : bodies) bAll = bAll && b->GetActivationState() == VN_ACTIVATION_SLEEPING;
            if (bAll) break;
        }
        manager->Step(kDt);
    }
    r.usPerStep = (CpuMicroseconds() - t0) / std::max(r.steps, 1);
    r.kernelUsPerStep = (KernelMicroseconds() - k0) / std::max(r.steps, 1);
    for (size_t i = 0; i < bodies.size(); ++i) {
        r.awake += bodies[i]->GetActivationState() != VN_ACTIVATION_SLEEPING;
        if (s.ground == GROUND_BOX && drops[i].level == 0 && !s.balls)
            r.sinkCm = std::max(r.sinkCm, 100.0 * (0.5 - bodies[i]->worldTransform.vTran.y));
    }
    Contacts(
        s, drops,
        [&](size_t i) {
            const VnMatrix44& m = bodies[i]->worldTransform;
            BoxPose p;
            p.centre = VnVector4(m.vTran.x, m.vTran.y, m.vTran.z);
            p.axes[0] = VnVector4(m.vRowX.x, m.vRowX.y, m.vRowX.z);
            p.axes[1] = VnVector4(m.vRowY.x, m.vRowY.y, m.vRowY.z);
            p.axes[2] = VnVector4(m.vRowZ.x, m.vRowZ.y, m.vRowZ.z);
            return p;
        },
        r);
    manager->RemoveAllBodies();
    return r;
}

struct BulletWorld
{
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btAxisSweep3 broadphase{btVector3(-1000, -1000, -1000), btVector3(1000, 1000, 1000), 16384};
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::unique_ptr<btTriangleIndexVertexArray> triangles;
    std::vector<int> indices;
    std::vector<btScalar> vertices;
    std::unique_ptr<btCollisionShape> groundShape;
    std::unique_ptr<btRigidBody> ground;
    btDefaultMotionState groundMotion;

    explicit BulletWorld(Ground g, bool bMatched)
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        btTransform t;
        t.setIdentity();
        if (g == GROUND_TERRAIN) {
            const VnCollMeshData& d = Terrain().data;
            for (const VnVector4& v : d.vertices) vertices.insert(vertices.end(), {v.x, v.y, v.z});
            for (const auto& tri : d.triangles)
                for (int k = 0; k < 3; ++k) indices.push_back(static_cast<int>(tri.vertices[k]));
            triangles = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(d.triangles.size()), indices.data(), 3 * static_cast<int>(sizeof(int)),
                static_cast<int>(d.vertices.size()), vertices.data(), 3 * static_cast<int>(sizeof(btScalar)));
            groundShape = std::make_unique<btBvhTriangleMeshShape>(triangles.get(), true);
        } else {
            groundShape = std::make_unique<btBoxShape>(btVector3(150, 0.5f, 150));
            t.setOrigin(btVector3(0, -0.5f, 0));
        }
        groundMotion.setWorldTransform(t);
        ground = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(0, &groundMotion, groundShape.get()));
        ground->setRestitution(bMatched ? 0.0f : 0.5f);
        ground->setFriction(0.5f);
        world.addRigidBody(ground.get());
    }
    ~BulletWorld()
    {
        for (int i = world.getNumCollisionObjects() - 1; i >= 0; --i)
            world.removeCollisionObject(world.getCollisionObjectArray()[i]);
    }
};

Result RunBullet(const Scene& s)
{
    const std::vector<Drop> drops = Drops(s);
    BulletWorld w(s.ground, s.matched);
    btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
    btSphereShape ballShape(0.5f);
    btCollisionShape* pShape = s.balls ? static_cast<btCollisionShape*>(&ballShape) : &boxShape;
    btVector3 inertia;
    pShape->calculateLocalInertia(1.0f, inertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (const Drop& d : drops) {
        btTransform t(btQuaternion(btVector3(0, 1, 0), d.yaw), btVector3(d.x, d.y, d.z));
        motions.push_back(std::make_unique<btDefaultMotionState>(t));
        bodies.push_back(std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(1.0f, motions.back().get(), pShape, inertia)));
        // Ours: restitution and friction per shape, multiplied per contact, as Bullet's.
        bodies.back()->setRestitution(s.matched ? 0.0f : 0.5f);
        bodies.back()->setFriction(0.5f);
        bodies.back()->setDamping(0.0f, s.matched ? 0.0f : 0.5f);
        w.world.addRigidBody(bodies.back().get());
    }
    if (s.bulletIterations > 0) w.world.getSolverInfo().m_numIterations = s.bulletIterations;
    Result r;
    const double t0 = CpuMicroseconds(), k0 = KernelMicroseconds();
    for (; r.steps < kMaxSteps; ++r.steps) {
        if (r.steps > 0) {
            bool bAll = true;
            for (auto& b : bodies) bAll = bAll && !b->isActive();
            if (bAll) break;
        }
        w.world.stepSimulation(kDt, 0);
    }
    r.usPerStep = (CpuMicroseconds() - t0) / std::max(r.steps, 1);
    r.kernelUsPerStep = (KernelMicroseconds() - k0) / std::max(r.steps, 1);
    for (size_t i = 0; i < bodies.size(); ++i) {
        r.awake += bodies[i]->isActive();
        if (s.ground == GROUND_BOX && drops[i].level == 0 && !s.balls)
            r.sinkCm = std::max(r.sinkCm, 100.0 * (0.5 - bodies[i]->getWorldTransform().getOrigin().y()));
    }
    Contacts(
        s, drops,
        [&](size_t i) {
            const btTransform& t = bodies[i]->getWorldTransform();
            BoxPose p;
            p.centre = VnVector4(t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z());
            for (int k = 0; k < 3; ++k) {
                const btVector3 a = t.getBasis().getColumn(k);
                p.axes[k] = VnVector4(a.x(), a.y(), a.z());
            }
            return p;
        },
        r);
    return r;
}

void BM_Resting_Vornic(benchmark::State& state, Scene s)
{
    std::vector<Result> runs;
    for (auto _ : state) runs.push_back(RunVornic(s));
    Report(state, runs);
}
void BM_Resting_Bullet(benchmark::State& state, Scene s)
{
    std::vector<Result> runs;
    for (auto _ : state) runs.push_back(RunBullet(s));
    Report(state, runs);
}

#define VN_RESTING_PAIR(name, ...)                                                                                     \
    BENCHMARK_CAPTURE(BM_Resting_Vornic, name, Scene{__VA_ARGS__})->Iterations(1)->Unit(benchmark::kMillisecond);      \
    BENCHMARK_CAPTURE(BM_Resting_Bullet, name, Scene{__VA_ARGS__})->Iterations(1)->Unit(benchmark::kMillisecond)

VN_RESTING_PAIR(Stacks1000Parts, 1000, false, GROUND_BOX, false);
VN_RESTING_PAIR(Stacks1000Matched, 1000, false, GROUND_BOX, true);
VN_RESTING_PAIR(Stacks5000Parts, 5000, false, GROUND_BOX, false);
VN_RESTING_PAIR(Stacks5000Matched, 5000, false, GROUND_BOX, true);
VN_RESTING_PAIR(Balls1000Parts, 1000, true, GROUND_BOX, false);
VN_RESTING_PAIR(Balls1000Matched, 1000, true, GROUND_BOX, true);
VN_RESTING_PAIR(TerrainStacks1000Parts, 1000, false, GROUND_TERRAIN, false);
VN_RESTING_PAIR(TerrainStacks1000Matched, 1000, false, GROUND_TERRAIN, true);
// Bullet at our default five solver passes beside ours.
BENCHMARK_CAPTURE(BM_Resting_Bullet, Stacks100Parts_5passes, Scene{100, false, GROUND_BOX, false, 5})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resting_Vornic, Stacks100Parts, Scene{100, false, GROUND_BOX, false})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resting_Bullet, Stacks100Parts, Scene{100, false, GROUND_BOX, false})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resting_Bullet, Stacks1000Parts_5passes, Scene{1000, false, GROUND_BOX, false, 5})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resting_Bullet, Stacks5000Parts_5passes, Scene{5000, false, GROUND_BOX, false, 5})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Stacks kept awake: 100 columns of four boxes 1.6 m apart on the box
// ground, sleeping switched off on both sides, stepped for 61 s. Beside the
// time per step, how far the top boxes move from where they were after the
// first second ("top_drift_cm": the furthest; "top_drift_mean_cm") and how
// many columns fell ("fallen": a top more than 10 cm below its height), so
// that a cheaper step that walks is seen.
struct AwakeResult
{
    double usPerStep = 0;
    double worstCm = 0;
    double meanCm = 0;
    int fallen = 0;
};

constexpr int kAwakeColumns = 100;
constexpr int kAwakeSteps = 61 * 60;

template <typename Step, typename TopAt>
AwakeResult MeasureAwake(Step&& step, TopAt&& topAt)
{
    AwakeResult r;
    for (int i = 0; i < 60; ++i) step();
    std::vector<VnVector4> start;
    for (int c = 0; c < kAwakeColumns; ++c) start.push_back(topAt(c));
    const double t0 = CpuMicroseconds();
    for (int i = 60; i < kAwakeSteps; ++i) step();
    r.usPerStep = (CpuMicroseconds() - t0) / (kAwakeSteps - 60);
    for (int c = 0; c < kAwakeColumns; ++c) {
        const VnVector4 at = topAt(c);
        const VnVector4 d = at - start[static_cast<size_t>(c)];
        const double cm = 100.0 * std::sqrt(static_cast<double>(d.LengthSq3()));
        r.worstCm = std::max(r.worstCm, cm);
        r.meanCm += cm / kAwakeColumns;
        r.fallen += at.y < 3.4f;
    }
    return r;
}

void ReportAwake(benchmark::State& state, const AwakeResult& r)
{
    state.counters["us_per_step"] = r.usPerStep;
    state.counters["top_drift_cm"] = r.worstCm;
    state.counters["top_drift_mean_cm"] = r.meanCm;
    state.counters["fallen"] = r.fallen;
}

Drop AwakeDrop(int c, int k)
{
    const float yaws[] = {0.03f, -0.05f, 0.08f, -0.02f, 0.06f, -0.07f, 0.04f};
    return {1.6f * static_cast<float>(c % 10 - 5), 0.55f + 1.05f * static_cast<float>(k),
            1.6f * static_cast<float>(c / 10 - 5), yaws[(c + k) % 7], k};
}

void BM_AwakeColumns_Vornic(benchmark::State& state, bool bMatched)
{
    for (auto _ : state) {
        auto manager = std::make_unique<VnPhysicsManager>();
        manager->SetSleepDelay(0.0f);
        VnSgRigidBodyNode ground;
        ground.SetShape(new VnBoxShape(VnVector4(150, 0.5f, 150)));
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vTran.Set(0, -0.5f, 0, 1);
        ground.SetWorldTransform(m);
        if (bMatched) ground.shape->SetMaterial(0.0f, 0.5f, 0.5f);
        ground.SetStatic(true);
        manager->AddStaticBody(&ground);
        std::vector<std::unique_ptr<VnSgRigidBodyNode>> bodies;
        for (int c = 0; c < kAwakeColumns; ++c) {
            for (int k = 0; k < 4; ++k) {
                auto body = std::make_unique<VnSgRigidBodyNode>();
                body->SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
                if (bMatched) {
                    body->shape->SetMaterial(0.0f, 0.5f, 0.5f);
                    body->linearDamping = body->angularDamping = 0.0f;
                }
                body->SetWorldTransform(Placed(AwakeDrop(c, k)));
                manager->AddBody(body.get());
                bodies.push_back(std::move(body));
            }
        }
        const AwakeResult r =
            MeasureAwake([&] { manager->Step(kDt); },
                         [&](int c) { return bodies[static_cast<size_t>(4 * c + 3)]->worldTransform.vTran; });
        manager->RemoveAllBodies();
        ReportAwake(state, r);
    }
}

void BM_AwakeColumns_Bullet(benchmark::State& state, bool bMatched, int iIterations)
{
    for (auto _ : state) {
        BulletWorld w(GROUND_BOX, bMatched);
        if (iIterations > 0) w.world.getSolverInfo().m_numIterations = iIterations;
        btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
        btVector3 inertia;
        boxShape.calculateLocalInertia(1.0f, inertia);
        std::vector<std::unique_ptr<btDefaultMotionState>> motions;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        for (int c = 0; c < kAwakeColumns; ++c) {
            for (int k = 0; k < 4; ++k) {
                const Drop d = AwakeDrop(c, k);
                btTransform t(btQuaternion(btVector3(0, 1, 0), d.yaw), btVector3(d.x, d.y, d.z));
                motions.push_back(std::make_unique<btDefaultMotionState>(t));
                bodies.push_back(std::make_unique<btRigidBody>(
                    btRigidBody::btRigidBodyConstructionInfo(1.0f, motions.back().get(), &boxShape, inertia)));
                bodies.back()->setRestitution(bMatched ? 0.0f : 0.5f);
                bodies.back()->setFriction(0.5f);
                bodies.back()->setDamping(0.0f, bMatched ? 0.0f : 0.5f);
                bodies.back()->setActivationState(DISABLE_DEACTIVATION);
                w.world.addRigidBody(bodies.back().get());
            }
        }
        const AwakeResult r =
            MeasureAwake([&] { w.world.stepSimulation(kDt, 0); },
                         [&](int c) {
                             const btVector3& o =
                                 bodies[static_cast<size_t>(4 * c + 3)]->getWorldTransform().getOrigin();
                             return VnVector4(o.x(), o.y(), o.z());
                         });
        ReportAwake(state, r);
    }
}

BENCHMARK_CAPTURE(BM_AwakeColumns_Vornic, Matched, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AwakeColumns_Bullet, Matched, true, 0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AwakeColumns_Bullet, Matched_5passes, true, 5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AwakeColumns_Vornic, Parts, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AwakeColumns_Bullet, Parts, false, 0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AwakeColumns_Bullet, Parts_5passes, false, 5)->Iterations(1)->Unit(benchmark::kMillisecond);

// A ball or a box let go with its centre 5 m above a box floor whose top is
// at y 0 and whose restitution is 1: the rebound's height above the resting
// height against e^2 x 4.5 m (the first rebound's top, "rebound_ratio" 1 is
// exact), and the steps until it sleeps (2,000: never; restitution 1 bounces
// for ever).
struct Drop1
{
    bool ball;
    float restitution;
};

struct BounceResult
{
    double rise = 0;
    int steps = 0;
};

template <typename Step, typename Height, typename Asleep>
BounceResult MeasureBounce(Step&& step, Height&& height, Asleep&& asleep)
{
    BounceResult r;
    double fLow = 10.0;
    bool bLanded = false;
    for (; r.steps < kMaxSteps && !asleep(); ++r.steps) {
        const double before = height();
        step();
        const double y = height();
        if (!bLanded) {
            fLow = std::min(fLow, y);
            // The fall turned: the first rebound has begun.
            bLanded = r.steps > 10 && y > before;
        } else if (r.rise == 0 && y < before) {
            r.rise = before - 0.5;
        }
    }
    return r;
}

void ReportBounce(benchmark::State& state, const Drop1& d, const BounceResult& r)
{
    const double want = d.restitution * d.restitution * 4.5;
    state.counters["rise_m"] = r.rise;
    state.counters["rebound_ratio"] = want > 0 ? r.rise / want : 0.0;
    state.counters["steps_to_sleep"] = r.steps;
}

void BM_Bounce_Vornic(benchmark::State& state, Drop1 d)
{
    for (auto _ : state) {
        VnPhysicsManager manager;
        VnSgRigidBodyNode ground, body;
        ground.SetShape(new VnBoxShape(VnVector4(10, 0.5f, 10)));
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vTran.Set(0, -0.5f, 0, 1);
        ground.SetWorldTransform(m);
        ground.shape->SetMaterial(1.0f, 0.5f, 0.5f);
        ground.SetStatic(true);
        manager.AddStaticBody(&ground);
        body.SetShape(d.ball ? static_cast<VnCollisionShape*>(new VnSphereShape(0.5f))
                             : new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
        body.shape->SetMaterial(d.restitution, 0.5f, 0.5f);
        m.vTran.Set(0, 5.0f, 0, 1);
        body.SetWorldTransform(m);
        manager.AddBody(&body);
        const BounceResult r = MeasureBounce([&] { manager.Step(kDt); }, [&] { return body.position.y; },
                                             [&] { return body.GetActivationState() == VN_ACTIVATION_SLEEPING; });
        ReportBounce(state, d, r);
        manager.RemoveAllBodies();
    }
}

void BM_Bounce_Bullet(benchmark::State& state, Drop1 d)
{
    for (auto _ : state) {
        BulletWorld w(GROUND_BOX, false);
        w.ground->setRestitution(1.0f);
        btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
        btSphereShape ballShape(0.5f);
        btCollisionShape* pShape = d.ball ? static_cast<btCollisionShape*>(&ballShape) : &boxShape;
        btVector3 inertia;
        pShape->calculateLocalInertia(1.0f, inertia);
        btDefaultMotionState motion(btTransform(btQuaternion::getIdentity(), btVector3(0, 5.0f, 0)));
        btRigidBody body(btRigidBody::btRigidBodyConstructionInfo(1.0f, &motion, pShape, inertia));
        body.setRestitution(d.restitution);
        body.setFriction(0.5f);
        w.world.addRigidBody(&body);
        const BounceResult r =
            MeasureBounce([&] { w.world.stepSimulation(kDt, 0); },
                          [&] { return static_cast<double>(body.getWorldTransform().getOrigin().y()); },
                          [&] { return !body.isActive(); });
        ReportBounce(state, d, r);
    }
}

#define VN_BOUNCE_PAIR(name, ...)                                                                                      \
    BENCHMARK_CAPTURE(BM_Bounce_Vornic, name, Drop1{__VA_ARGS__})->Iterations(1)->Unit(benchmark::kMillisecond);       \
    BENCHMARK_CAPTURE(BM_Bounce_Bullet, name, Drop1{__VA_ARGS__})->Iterations(1)->Unit(benchmark::kMillisecond)

VN_BOUNCE_PAIR(Ball05, true, 0.5f);
VN_BOUNCE_PAIR(Ball10, true, 1.0f);
VN_BOUNCE_PAIR(Box05, false, 0.5f);
VN_BOUNCE_PAIR(Box10, false, 1.0f);

// 10,000 rays straight down from 6 m above the terrain to 4 m below it, over
// 4,000 boxes scattered 2 to 4 m above the terrain over its whole extent.
std::vector<VnVector4> RayStarts()
{
    std::mt19937 rng(3);
    const float lim = -kTerrainOrigin - 1.0f;
    std::uniform_real_distribution<float> pos(-lim, lim);
    std::vector<VnVector4> out(10000);
    for (VnVector4& f : out) f = VnVector4(pos(rng), 6.0f, pos(rng));
    return out;
}
std::vector<VnVector4> BodyPlaces()
{
    std::mt19937 rng(5);
    const float lim = -kTerrainOrigin - 1.0f;
    std::uniform_real_distribution<float> pos(-lim, lim), up(2.0f, 4.0f);
    std::vector<VnVector4> out(static_cast<size_t>(4000));
    for (VnVector4& p : out) p = VnVector4(pos(rng), up(rng), pos(rng));
    return out;
}

void BM_RaysTerrainWithBodies_Vornic(benchmark::State& state)
{
    const int kBodies = static_cast<int>(state.range(0));
    CollisionQuery world;
    VnSgRigidBodyNode ground;
    ground.SetShape(new VnCollMeshShape(Terrain().mesh));
    ground.SetWorldTransform(VnMatrix44::MakeIdentity());
    ground.SetStatic(true);
    world.AddObject(&ground);
    std::vector<std::unique_ptr<VnSgRigidBodyNode>> bodies;
    const std::vector<VnVector4> places = BodyPlaces();
    for (int i = 0; i < kBodies; ++i) {
        auto body = std::make_unique<VnSgRigidBodyNode>();
        body->SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vTran.Set(places[i].x, places[i].y, places[i].z, 1);
        body->SetWorldTransform(m);
        world.AddObject(body.get());
        bodies.push_back(std::move(body));
    }
    const std::vector<VnVector4> froms = RayStarts();
    VnBenchCastDown(state, world, froms);
    for (auto& b : bodies) world.RemoveObject(b.get());
    world.RemoveObject(&ground);
}
BENCHMARK(BM_RaysTerrainWithBodies_Vornic)->Arg(0)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_RaysTerrainWithBodies_Bullet(benchmark::State& state)
{
    const int kBodies = static_cast<int>(state.range(0));
    BulletWorld w(GROUND_TERRAIN, true);
    btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    const std::vector<VnVector4> places = BodyPlaces();
    for (int i = 0; i < kBodies; ++i) {
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(places[i].x, places[i].y, places[i].z));
        bodies.push_back(
            std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &boxShape)));
        bodies.back()->setWorldTransform(t);
        w.world.addRigidBody(bodies.back().get());
    }
    w.world.updateAabbs();
    const std::vector<VnVector4> froms = RayStarts();
    int64_t hits = 0;
    for (auto _ : state) {
        for (const VnVector4& f : froms) {
            const btVector3 a(f.x, f.y, f.z), b(f.x, f.y - 10.0f, f.z);
            btCollisionWorld::ClosestRayResultCallback cb(a, b);
            w.world.rayTest(a, b, cb);
            hits += cb.hasHit();
        }
    }
    if (hits != static_cast<int64_t>(froms.size()) * state.iterations()) state.SkipWithError("a ray missed");
    state.counters["ns_per_ray"] = benchmark::Counter(static_cast<double>(froms.size()) * state.iterations() * 1e-9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RaysTerrainWithBodies_Bullet)->Arg(0)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
} // namespace
