// Collision meshes: checks at load, surface records and their flags, and the
// triangle collection of the mesh shape.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "tests/physics/test_physics_util.h"
#include "tests/support/engine/VnTestMaths.h"

namespace
{
// A node that carries the two surface words, as surface records do.
class SurfaceNode : public VnNodeBase
{
public:
    VnSurfaceWords words;
};

VnCollMeshData::Triangle Tri(uint32_t a, uint32_t b, uint32_t c, int32_t surface, int32_t index)
{
    VnCollMeshData::Triangle t;
    t.faceNormal.Set(0, 1, 0);
    t.vertices[0] = a;
    t.vertices[1] = b;
    t.vertices[2] = c;
    t.surfaceIndex = surface;
    t.meshIndex = index;
    return t;
}

VnCollTreeNode Node(float cx, float cy, float cz, float hx, float hy, float hz, int32_t c1, int32_t c2, int32_t tri)
{
    VnCollTreeNode n;
    n.centre.Set(cx, cy, cz);
    n.halfExtents.Set(hx, hy, hz);
    n.firstChild = c1;
    n.secondChild = c2;
    n.triangle = tri;
    return n;
}

// Two floor triangles side by side: x 0..1 and x 2..3 at y 0, z 0..1.
VnCollMeshData TwoTriangles()
{
    VnCollMeshData d;
    d.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {2, 0, 0}, {3, 0, 0}, {2, 0, 1}};
    d.triangles = {Tri(0, 2, 1, 0, 0), Tri(3, 5, 4, 1, 1)};
    d.treeNodes = {Node(1.5f, 0, 0.5f, 1.5f, 0, 0.5f, 1, 2, -1), Node(0.5f, 0, 0.5f, 0.5f, 0, 0.5f, -1, -1, 0),
                   Node(2.5f, 0, 0.5f, 0.5f, 0, 0.5f, -1, -1, 1)};
    return d;
}

struct Collector : VnTriangleCallback
{
    void ProcessTriangle(const VnCollisionTriangle& t) override { found.push_back(t.meshIndex); }
    std::vector<int32_t> found;
};

struct MeshFixture : ::testing::Test
{
    VnNodeRef meshRef;
    VnCollObject_Mesh* mesh = nullptr;
    VnNodeRef surfaceRefs[2];
    SurfaceNode* surfaces[2] = {nullptr, nullptr};

    void SetUp() override
    {
        mesh = new VnCollObject_Mesh();
        meshRef = mesh;
        for (int i = 0; i < 2; ++i) {
            surfaces[i] = new SurfaceNode();
            surfaceRefs[i] = surfaces[i];
        }
        surfaces[0]->words = {16u << 4, 0x80};   // road, walkable floor
        surfaces[1]->words = {40u << 4, 0x1000}; // number 40, camera
        ASSERT_EQ(mesh->SetData(TwoTriangles()), 1);
        mesh->InitSurfaces(Resolver());
    }
    VnCollObject_Mesh::SurfaceResolver Resolver()
    {
        return [this](int32_t i, VnNodeRef& node, const VnSurfaceWords*& words) {
            if (i < 0 || i >= 2) return false;
            node = surfaces[i];
            words = &surfaces[i]->words;
            return true;
        };
    }
};
} // namespace

TEST(SurfaceFlags, NumbersAndFlags)
{
    EXPECT_EQ(VnSurfaceNumber(16u << 4), 16u);
    EXPECT_EQ(VnSurfaceFlagOf(16u << 4), static_cast<uint32_t>(e_SURFACE_ROAD));
    EXPECT_EQ(VnSurfaceFlagOf(40u << 4), 0x100u); // 40 mod 32 = 8
    EXPECT_EQ(VnSurfaceNumber(0xFFF5u), 0xFFu);   // bits 4-11 only
    EXPECT_EQ(VnSurfaceFlagOf(0xFFF5u), 0x80000000u);
}

TEST_F(MeshFixture, SurfacesAreResolvedAndCounted)
{
    EXPECT_EQ(mesh->GetTriangle(0).owner, mesh);
    EXPECT_EQ(mesh->GetTriangle(0).GetLogicFlags(), 0x80u);
    EXPECT_EQ(mesh->GetTriangle(1).GetMaterialWord(), 40u << 4);
    EXPECT_EQ(surfaces[0]->GetRefCount(), 2u);
    mesh->Cleanup();
    EXPECT_EQ(surfaces[0]->GetRefCount(), 1u);
}

TEST_F(MeshFixture, TriangleEdgesCentroidAndBounds)
{
    // The second triangle: vertices (2,0,0), (2,0,1), (3,0,0) in that order.
    const VnCollisionTriangle& t = mesh->GetTriangle(1);
    const VnVector4 e1 = t.GetFirstEdge(), e2 = t.GetSecondEdge(), c = t.GetCentroid();
    EXPECT_EQ(e1.x, 0.0f);
    EXPECT_EQ(e1.z, 1.0f);
    EXPECT_EQ(e2.x, 1.0f);
    EXPECT_EQ(e2.z, 0.0f);
    EXPECT_EQ(t.GetVertex(0).x, 2.0f);
    // 7 x 0.33333334f rounds up to 2.3333335f; 7 / 3 would give 2.3333333f.
    EXPECT_EQ(c.x, 2.3333335f);
    EXPECT_EQ(c.y, 0.0f);
    EXPECT_EQ(c.z, 0.33333334f);
    EXPECT_EQ(c.w, 0.0f);
    const VnAabb b = t.GetBounds();
    for (const VnVector4* v : {&b.m_vMin, &b.m_vMin2}) {
        EXPECT_EQ(v->x, 2.0f);
        EXPECT_EQ(v->y, 0.0f);
        EXPECT_EQ(v->z, 0.0f);
    }
    for (const VnVector4* v : {&b.m_vMax, &b.m_vMax2}) {
        EXPECT_EQ(v->x, 3.0f);
        EXPECT_EQ(v->y, 0.0f);
        EXPECT_EQ(v->z, 1.0f);
    }
}

TEST_F(MeshFixture, CollectTrianglesByBoxAndMask)
{
    VnCollMeshShape shape(mesh);
    struct Case
    {
        const char* what;
        VnAabb box;
        uint32_t uiMask;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"everything", VnTestBox(-10, -10, -10, 10, 10, 10), 0xFFFFFFFF, {0, 1}},
        {"touching the first leaf's face exactly", VnTestBox(1, -1, 0, 1.5f, 1, 1), 0xFFFFFFFF, {0}},
        {"between the leaves", VnTestBox(1.01f, -1, 0, 1.99f, 1, 1), 0xFFFFFFFF, {}},
        // The mesh's lowest corner and its floor touched from outside: touching is meeting here too.
        {"touching the mesh's lowest corner", VnTestBox(-1, -1, -1, 0, 0, 0), 0xFFFFFFFF, {0}},
        {"touching the floor from below", VnTestBox(2.2f, -1, 0.2f, 2.4f, 0, 0.4f), 0xFFFFFFFF, {1}},
        {"touching the far corner", VnTestBox(3, 0, 1, 4, 1, 2), 0xFFFFFFFF, {1}},
        {"just short of the lowest corner", VnTestBox(-1, -1, -1, -0.01f, 0, 0), 0xFFFFFFFF, {}},
        {"mask 0", VnTestBox(-10, -10, -10, 10, 10, 10), 0, {}},
        {"camera mask", VnTestBox(-10, -10, -10, 10, 10, 10), 0x1000, {1}},
        {"walkable mask", VnTestBox(-10, -10, -10, 10, 10, 10), VN_LOGIC_WALKABLE_GROUND, {0}},
    };
    for (const Case& c : cases) {
        Collector col;
        shape.CollectTriangles(c.box, col, c.uiMask);
        EXPECT_EQ(col.found, c.expected) << c.what;
    }

    // A mesh owned by an object moved by (10, 0, 0): world boxes are taken into its frame.
    VnSgRigidBodyNode body;
    body.SetShape(new VnCollMeshShape(mesh));
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    m.vTran.Set(10, 0, 0, 1);
    body.SetStatic(true);
    body.SetTransform(m, true);
    Collector col;
    static_cast<VnCollMeshShape*>(body.shape)
        ->CollectTriangles(VnTestBox(12.2f, -1, 0.2f, 12.4f, 1, 0.4f), col, 0xFFFFFFFF);
    EXPECT_EQ(col.found, std::vector<int32_t>{1});
    // Its world box is the root's box moved along.
    EXPECT_FLOAT_EQ(body.shape->GetWorldBox().m_vMin.x, 10.0f);
    EXPECT_FLOAT_EQ(body.shape->GetWorldBox().m_vMax.x, 13.0f);
    VnVector4 inertia;
    body.shape->ComputeInertia(5.0f, inertia);
    EXPECT_EQ(inertia, VnVector4(0, 0, 0));
}

TEST_F(MeshFixture, TrianglesWithoutASurfaceRecordAreNeverCollected)
{
    VnCollMeshData d = TwoTriangles();
    d.triangles[0].surfaceIndex = -1; // none
    d.triangles[1].surfaceIndex = 7;  // out of range: refused by the resolver
    ASSERT_EQ(mesh->SetData(std::move(d)), 1);
    mesh->InitSurfaces(Resolver());
    EXPECT_EQ(mesh->GetTriangle(1).surfaceWords, nullptr);
    VnCollMeshShape shape(mesh);
    Collector col;
    shape.CollectTriangles(VnTestBox(-10, -10, -10, 10, 10, 10), col, 0xFFFFFFFF);
    EXPECT_TRUE(col.found.empty());
}

TEST_F(MeshFixture, DamagedDataIsRefusedAndTheMeshKeepsWhatItHad)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        void (*damage)(VnCollMeshData&);
    };
    const Case cases[] = {
        {"vertex index past the end", [](VnCollMeshData& d) { d.triangles[1].vertices[2] = 6; }},
        {"NaN vertex", [](VnCollMeshData& d) { d.vertices[3].y = std::numeric_limits<float>::quiet_NaN(); }},
        {"infinite normal", [](VnCollMeshData& d) { d.triangles[0].faceNormal.x = INFINITY; }},
        {"child past the end", [](VnCollMeshData& d) { d.treeNodes[0].secondChild = 3; }},
        {"leaf triangle past the end", [](VnCollMeshData& d) { d.treeNodes[2].triangle = 2; }},
        {"cycle", [](VnCollMeshData& d) { d.treeNodes[1].firstChild = 0; }},
        {"shared child", [](VnCollMeshData& d) { d.treeNodes[0].secondChild = 1; }},
        {"triangles without a tree", [](VnCollMeshData& d) { d.treeNodes.clear(); }},
        {"marks for another count",
         [](VnCollMeshData& d) {
             d.triangleMarks = {1, 2, 3};
         }},
    };
    (void)nan;
    for (const Case& c : cases) {
        VnCollMeshData d = TwoTriangles();
        c.damage(d);
        EXPECT_EQ(mesh->SetData(std::move(d)), 0) << c.what;
        EXPECT_EQ(mesh->GetTriangleCount(), 2u) << c.what;
        EXPECT_EQ(mesh->GetTriangle(0).GetLogicFlags(), 0x80u) << c.what;
    }
}

TEST_F(MeshFixture, AnEmptyMeshHasNoTreeAndCollectsNothing)
{
    ASSERT_EQ(mesh->SetData(VnCollMeshData{}), 1);
    VnCollMeshShape shape(mesh);
    EXPECT_EQ(shape.rootHalfExtents.x, 1e6f);
    Collector col;
    shape.CollectTriangles(VnTestBox(-10, -10, -10, 10, 10, 10), col, 0xFFFFFFFF);
    EXPECT_TRUE(col.found.empty());
}

TEST(MeshWalk, ReportsWhatTheStoredTreeReachesInItsOrder)
{
    // A rolling 16 x 16 terrain of 512 triangles, 64 m a side: the walk over
    // its packed boxes against a walk over the stored tree with exact boxes,
    // for 300 query boxes from points (50 on leaves' corners) to half the terrain. Every triangle the
    // exact walk reaches is reported, in the same order; any other is one
    // whose stored box lies within four steps of 64 / 65535 m of the query.
    const VnSurfaceWords words{0, 0x80};
    VnNodeRef ref;
    VnCollObject_Mesh* pMesh =
        VnTestMeshOf(VnTestGridTerrain(16, 4.0f, -32.0f, -32.0f,
                                       [](float x, float z) { return std::sin(0.2f * x) * std::cos(0.3f * z); }),
                     words, ref);
    ASSERT_NE(pMesh, nullptr);
    ASSERT_EQ(pMesh->walkNodes.size(), 511u); // a binary tree over 512 leaves
    VnCollMeshShape shape(pMesh);
    const float fStep = 4.0f * 64.0f / 65535.0f;
    uint32_t uiSeed = 7u;
    auto next = [&uiSeed]() {
        uiSeed = uiSeed * 1664525u + 1013904223u;
        return static_cast<float>(uiSeed >> 8) / 16777216.0f;
    };
    size_t uiReached = 0;
    for (int i = 0; i < 300; ++i) {
        const float fSize = i < 100 ? 0.0f : 32.0f * next() * next();
        VnVector4 lo(-36.0f + 72.0f * next(), -1.5f + 3.0f * next(), -36.0f + 72.0f * next());
        if (i < 50) {
            // A point on a leaf's highest corner: it touches the leaf exactly.
            const VnCollTreeNode& leaf = pMesh->treeNodes[pMesh->treeNodes.size() - 1 - static_cast<size_t>(i) * 7];
            lo = leaf.centre + leaf.halfExtents;
        }
        const VnAabb box = VnTestBox(lo.x, lo.y, lo.z, lo.x + fSize, lo.y + 0.2f * fSize, lo.z + fSize);
        auto near = [&](const VnCollTreeNode& n, float fSlack) {
            for (int k = 0; k < 3; ++k)
                if (n.centre.v[k] - n.halfExtents.v[k] > box.m_vMax.v[k] + fSlack ||
                    n.centre.v[k] + n.halfExtents.v[k] < box.m_vMin.v[k] - fSlack)
                    return false;
            return true;
        };
        std::vector<int32_t> exact;
        std::vector<int32_t> stack{0};
        while (!stack.empty()) {
            const VnCollTreeNode& n = pMesh->treeNodes[static_cast<size_t>(stack.back())];
            stack.pop_back();
            if (!near(n, 0.0f)) continue;
            if (n.triangle >= 0) {
                exact.push_back(pMesh->triangles[static_cast<size_t>(n.triangle)].meshIndex);
                continue;
            }
            stack.push_back(n.secondChild);
            stack.push_back(n.firstChild);
        }
        Collector col;
        shape.CollectTrianglesLocal(box, col, 0xFFFFFFFF);
        size_t j = 0;
        for (int32_t t : col.found) {
            if (j < exact.size() && exact[j] == t) {
                ++j;
                continue;
            }
            // Not reached exactly: its leaf lies just outside the query.
            for (const VnCollTreeNode& n : pMesh->treeNodes) {
                if (n.triangle >= 0 && pMesh->triangles[static_cast<size_t>(n.triangle)].meshIndex == t) {
                    EXPECT_TRUE(near(n, fStep)) << "query " << i << " triangle " << t;
                }
            }
        }
        EXPECT_EQ(j, exact.size()) << "query " << i;
        uiReached += exact.size();
    }
    EXPECT_GT(uiReached, 300u); // the queries do reach triangles
}

TEST(MeshWalk, BoxesBeyondTheFloatsSpanTheirAxis)
{
    // A root box reaching +-3e38 along x: its extent overflows, so x sorts
    // nothing and both leaves meet any query that meets them along y and z.
    VnCollMeshData d = TwoTriangles();
    d.treeNodes[0].halfExtents.x = 3e38f;
    d.treeNodes[0].centre.x = 0.0f;
    const VnSurfaceWords words{0, 0x80};
    VnNodeRef ref;
    VnCollObject_Mesh* pMesh = VnTestMeshOf(std::move(d), words, ref);
    ASSERT_NE(pMesh, nullptr);
    VnCollMeshShape shape(pMesh);
    Collector col;
    shape.CollectTrianglesLocal(VnTestBox(2.2f, -1, 0.2f, 2.4f, 1, 0.4f), col, 0xFFFFFFFF);
    EXPECT_EQ(col.found, (std::vector<int32_t>{0, 1}));
    col.found.clear();
    shape.CollectTrianglesLocal(VnTestBox(2.2f, -1, 1.5f, 2.4f, 1, 1.6f), col, 0xFFFFFFFF);
    EXPECT_TRUE(col.found.empty()); // beyond both along z
    EXPECT_EQ(VnCollWalkStep(std::nanf(""), true), 65535);
    EXPECT_EQ(VnCollWalkStep(std::nanf(""), false), 0);
    EXPECT_EQ(VnCollWalkStep(65536.0f, true), 65535);
    EXPECT_EQ(VnCollWalkStep(-1.0f, false), 0);
}
