// Navigation nodes: instance names without their suffix, the mesh's static
// body shared per instance name, holes closing and reopening the cells under
// them as they move, stop and stop being updated, the manager's reset, and
// the footstep handler's names, keys and instance cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/object/VnStoredImage.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSeams.h"
#include "logic/navigation/VnNavMeshManager.h"
#include "logic/navigation/VnNavMeshNodes.h"
#include "logic/navigation/VnNavigationTypes.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnPhysicsTypes.h"
#include "physics/VnSgBodyInstanceNode.h"
#include "tests/logic/test_logic_fixture.h"
#include "tests/support/engine/VnTestDefs.h"
#include "tests/support/engine/VnTestNavMesh.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
// Stands in for the scene entities that place footsteps.
class FakeEntity : public VnSgTransformNode
{
    VN_DECLARE_TYPE(FakeEntity)
};

class NavNodes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VnTestRegistryBegin();
        m_pApp = new logictest::App();
        VnRegisterCoreTypes();
        VnRegisterPhysicsTypes();
        VnRegisterNavigationTypes();
        VnTypeRecord::AddNodeType(&FakeEntity::ms_pTypeRecord, "VnSgEntityNode", &VnSgTransformNode::ms_pTypeRecord,
                                  VN_CLASSID("TENT"), nullptr, VN_SG_TRANSFORM_NODE_OBJECT_SIZE,
                                  &FakeEntity::CreateObject);
        m_pApp->InstantiateTypes();
        VnSeams::SetFrame(&m_frames);
        m_root = new VnSgTransformNode();
        m_root->SetName("Level");
    }

    void TearDown() override
    {
        m_root->Unlink(1, 1);
        m_root = nullptr;
        m_defs.clear();
        VnSeams::ResetAll();
        VnTestRegistryEnd(m_pApp);
        delete m_pApp;
    }

    static VnNavMeshManager* Manager() { return VnNavMeshManager::GetInstance(); }

    template <class T>
    T* Def(const char* pcName)
    {
        return VnTestNamedDef<T>(m_defs, pcName);
    }

    VnDefNavMeshNode* MeshDef(const char* pcName, VnResNavMesh* pMesh)
    {
        VnDefNavMeshNode* pDef = Def<VnDefNavMeshNode>(pcName);
        pDef->SetResource(pMesh);
        Manager()->AddDefNodeLast(pDef);
        return pDef;
    }

    VnSgNavMeshHoleNode* Hole(VnDefNavMeshHoleNode* pDef, float x, float z)
    {
        VnTNodeRef<VnSgNode> out;
        EXPECT_EQ(pDef->CreateInstance(out, 0, "Hole", m_root.Get(), 0), 1);
        auto* pHole = dynamic_cast<VnSgNavMeshHoleNode*>(out.Get());
        MoveTo(pHole, x, z);
        return pHole;
    }

    static void MoveTo(VnSgNavMeshHoleNode* pHole, float x, float z)
    {
        pHole->GetLocalMatrixForEdit()->SetTranslation(x, 0, z);
        pHole->UpdateWorldMatrix();
        pHole->SyncWorldMatrixBuffers();
    }

    logictest::App* m_pApp = nullptr;
    VnTestFrameServices m_frames;
    VnTNodeRef<VnSgTransformNode> m_root;
    std::vector<VnNodeRef> m_defs;
};

std::vector<int32_t> Closed(const VnResNavMesh& mesh)
{
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < mesh.GetCellCount(); ++i)
        if (mesh.IsCellClosed(static_cast<int32_t>(i))) out.push_back(static_cast<int32_t>(i));
    return out;
}
} // namespace

TEST(NavInstanceNames, TheSuffixOfThreeDigitGroupsGoes)
{
    struct Case
    {
        const char* name;
        const char* stripped;
    } cases[] = {
        {"Floor_2:10:3", "Floor"},  {"Floor_::", "Floor"},        {"A_B_1:2:3", "A_B"},           {"_1:2:3", ""},
        {"Floor_1:2", "Floor_1:2"}, {"Floor2:3:4", "Floor2:3:4"}, {"Floor_1:x:3", "Floor_1:x:3"}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(VnStripInstanceSuffix(c.name), c.stripped) << c.name;
    EXPECT_EQ(VnStripInstanceSuffix(nullptr), "");
    // Only the first 511 characters are read: the suffix past them is not seen.
    std::string longName(508, 'a');
    EXPECT_EQ(VnStripInstanceSuffix((longName + "_::").c_str()), longName);
    EXPECT_EQ(VnStripInstanceSuffix((longName + "_1::").c_str()), longName + "_1:");
}

TEST_F(NavNodes, DefinitionsDifferingInTheSuffixShareOneBodyInstance)
{
    VnTestNavMesh grid = VnTestNavMesh::Grid(2, 1, 1.0f);
    ASSERT_NE(grid.Build(), nullptr);
    VnDefNavMeshNode* first = MeshDef("Floor_1:2:3", grid.mesh);
    VnDefNavMeshNode* second = MeshDef("Floor_4:5:6", grid.mesh);
    EXPECT_EQ(first->words.m_uiMaterial, 0xF0000u);

    VnTNodeRef<VnSgNode> a, b;
    ASSERT_EQ(first->CreateInstance(a, 0, "ignored", m_root.Get(), 0), 1);
    ASSERT_EQ(second->CreateInstance(b, 0, "ignored", m_root.Get(), 0), 1);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_STREQ(a->GetName(), "Floor");
    VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
    ASSERT_EQ(pPhysics->GetStaticBodies().size(), 2u);
    for (VnSgBodyNode* pBody : pPhysics->GetStaticBodies()) {
        EXPECT_TRUE(pBody->IsStatic());
        EXPECT_EQ(pBody->GetActivationState(), VN_ACTIVATION_DISABLED);
        EXPECT_EQ(pBody->GetStateWord() & VN_COLL_STATE_BIT0, 0u);
        EXPECT_EQ(pBody->GetActiveShape()->GetShapeKind(), VN_SHAPE_MESH);
    }
    EXPECT_STREQ(pPhysics->GetStaticBodies()[1]->name.GetCStr(), "Floor_4:5:6");

    // Display-only meshes and meshes without triangles make no instance.
    VnTNodeRef<VnSgNode> none;
    EXPECT_EQ(MeshDef("Room_vn_PVS_2", grid.mesh)->CreateInstance(none, 0, "x", m_root.Get(), 0), 0);
    EXPECT_FALSE(none);
    VnTestNavMesh empty;
    ASSERT_NE(empty.Build(), nullptr);
    EXPECT_EQ(MeshDef("Empty", empty.mesh)->CreateInstance(none, 0, "x", m_root.Get(), 0), 0);
    EXPECT_EQ(MeshDef("NoMesh", nullptr)->CreateInstance(none, 0, "x", m_root.Get(), 0), 0);
    EXPECT_EQ(pPhysics->GetStaticBodies().size(), 2u);
}

TEST_F(NavNodes, HolesCloseTheCellsUnderThemWhileActiveAndUpdated)
{
    VnTestNavMesh grid = VnTestNavMesh::Grid(4, 4, 1.0f);
    ASSERT_NE(grid.Build(), nullptr);
    VnResNavMesh* mesh = grid.mesh;
    MeshDef("Floor", mesh);
    auto* def = Def<VnDefNavMeshHoleNode>("Door");
    def->m_fRadius = 0.25f;
    VnSgNavMeshHoleNode* hole = Hole(def, 1.5f, 1.5f);
    hole->m_fRadiusMul = 2.0f;
    EXPECT_FLOAT_EQ(hole->GetRadius(), 0.5f);

    // Square (1, 1) holds cells 10 and 11; their centroids are 0.24 away.
    hole->Update();
    EXPECT_EQ(Closed(*mesh), (std::vector<int32_t>{10, 11}));
    EXPECT_EQ(hole->m_pMesh, mesh);
    Manager()->Update(); // updated in frame 0: stays active
    EXPECT_EQ(Closed(*mesh).size(), 2u);
    Manager()->Update(); // not updated in frame 1: reopens
    EXPECT_TRUE(Closed(*mesh).empty());
    hole->Update();
    Manager()->Update(); // updated again: the same cells close without collecting
    EXPECT_EQ(Closed(*mesh), (std::vector<int32_t>{10, 11}));

    hole->StopTrigger();
    EXPECT_TRUE(Closed(*mesh).empty());
    EXPECT_EQ(hole->m_cells, (std::vector<int32_t>{10, 11}));
    hole->Trigger();
    EXPECT_EQ(Closed(*mesh), (std::vector<int32_t>{10, 11}));

    // Moving reopens the old cells and closes the new ones at once.
    MoveTo(hole, 2.5f, 2.5f);
    hole->Update();
    EXPECT_EQ(Closed(*mesh), (std::vector<int32_t>{20, 21}));

    // A second hole over one of them: the cell reopens when both have gone.
    VnSgNavMeshHoleNode* other = Hole(def, 2.4f, 2.4f); // radius 0.25: cell 20 only
    other->Update();
    EXPECT_EQ(other->m_cells, std::vector<int32_t>{20});
    hole->StopTrigger();
    EXPECT_EQ(Closed(*mesh), std::vector<int32_t>{20});
    other->StopTrigger();
    EXPECT_TRUE(Closed(*mesh).empty());

    // Over no cell: nothing closes, but the hole counts as applied.
    VnSgNavMeshHoleNode* away = Hole(def, 50.0f, 50.0f);
    away->Update();
    EXPECT_EQ(away->m_uiApplied, 1u);
    EXPECT_EQ(away->m_pMesh, nullptr);
    EXPECT_TRUE(away->m_cells.empty());
}

// A hole closes a cell whose centroid lies exactly its radius away: the
// triangle's vertices sum to nothing, so its centroid is the origin, and a
// hole of radius 0.5 at (0, 0.5) reaches it; at (0.5, 0.5) it does not.
TEST_F(NavNodes, AHoleReachesACentroidExactlyItsRadiusAway)
{
    VnTestNavMesh m;
    m.vertices = {{-1, 0, -1}, {-1, 0, 2}, {2, 0, -1}};
    m.surfaces = {{0, 0x80}};
    m.triangles = {{{0, 1, 2}, 0}};
    ASSERT_NE(m.Build(), nullptr);
    ASSERT_EQ(m.mesh->GetCells()[0].centroid, VnVector4(0, 0, 0, 0));
    MeshDef("Floor", m.mesh);
    auto* def = Def<VnDefNavMeshHoleNode>("Door");
    def->m_fRadius = 0.5f;
    const struct
    {
        float x, z;
        std::vector<int32_t> closed;
    } cases[] = {{0.0f, 0.5f, {0}}, {0.5f, 0.5f, {}}};
    for (const auto& c : cases) {
        VnSgNavMeshHoleNode* hole = Hole(def, c.x, c.z);
        hole->Update();
        EXPECT_EQ(Closed(*m.mesh), c.closed) << c.x << " " << c.z;
        hole->StopTrigger();
        EXPECT_TRUE(Closed(*m.mesh).empty());
    }
}

TEST_F(NavNodes, TheManagersResetReopensEveryCellBeforeTheHolesForgetThem)
{
    VnTestNavMesh a = VnTestNavMesh::Grid(2, 2, 1.0f), b = VnTestNavMesh::Grid(2, 2, 1.0f);
    ASSERT_NE(a.Build(), nullptr);
    ASSERT_NE(b.Build(), nullptr);
    MeshDef("First", a.mesh);
    MeshDef("Second", b.mesh);
    auto* def = Def<VnDefNavMeshHoleNode>("Door");
    VnSgNavMeshHoleNode* hole = Hole(def, 0.5f, 0.5f);
    hole->Update();
    // Both meshes lie under the hole: only the first in the list loses cells.
    EXPECT_EQ(hole->m_pMesh, a.mesh);
    EXPECT_FALSE(Closed(*a.mesh).empty());
    EXPECT_TRUE(Closed(*b.mesh).empty());
    b.mesh->CloseCell(3);
    Manager()->Update();
    EXPECT_EQ(Manager()->GetFrameCounter(), 1u);

    Manager()->Reset();
    EXPECT_EQ(Manager()->GetFrameCounter(), 0u);
    EXPECT_TRUE(Closed(*a.mesh).empty());
    EXPECT_TRUE(Closed(*b.mesh).empty());
    EXPECT_EQ(hole->m_uiApplied, 0u);
    EXPECT_TRUE(hole->m_cells.empty());
}

// A hole reset on its own (a "RESET" message, not the manager's Reset) gives
// its cells back: otherwise their closures would stay counted, and after the
// hole closed and reopened them again they would stay shut for good.
TEST_F(NavNodes, AHoleResetOnItsOwnReopensItsCells)
{
    VnTestNavMesh grid = VnTestNavMesh::Grid(4, 4, 1.0f);
    ASSERT_NE(grid.Build(), nullptr);
    VnResNavMesh* mesh = grid.mesh;
    MeshDef("Floor", mesh);
    auto* def = Def<VnDefNavMeshHoleNode>("Door");
    def->m_fRadius = 0.5f;
    auto links = [&] {
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < mesh->GetCellCount(); ++i)
            out.insert(out.end(), std::begin(mesh->GetCells()[i].links), std::end(mesh->GetCells()[i].links));
        return out;
    };
    const std::vector<int32_t> open = links();
    VnSgNavMeshHoleNode* hole = Hole(def, 1.5f, 1.5f);
    hole->Update();
    ASSERT_EQ(Closed(*mesh), (std::vector<int32_t>{10, 11}));
    ASSERT_NE(links(), open);

    hole->Reset();
    EXPECT_TRUE(Closed(*mesh).empty());
    EXPECT_EQ(links(), open);
    EXPECT_EQ(hole->m_uiApplied, 0u);
    EXPECT_TRUE(hole->m_cells.empty());

    // Closed again and stopped: the cells open, as no closure was left over.
    hole->Update();
    EXPECT_EQ(Closed(*mesh), (std::vector<int32_t>{10, 11}));
    hole->StopTrigger();
    EXPECT_TRUE(Closed(*mesh).empty());
}

namespace
{
class FakeAudio : public VnFootstepAudio
{
public:
    bool IsEnabled() override { return enabled; }
    VnNodeBase* FindDefinition(const char* pcFullName) override
    {
        looked.emplace_back(pcFullName);
        return defs.count(pcFullName) ? &definition : nullptr;
    }
    int Reuse(VnNodeBase* pInstance, VnSgNode* pPlacement, float) override
    {
        if (busy.count(pInstance)) return 0;
        played.push_back(pInstance);
        placements.push_back(pPlacement);
        return 1;
    }
    VnNodeRef CreateAndPlay(VnNodeBase*, VnSgNode* pPlacement, float fVolume) override
    {
        VnNodeRef made(new VnSgTransformNode());
        played.push_back(made.Get());
        placements.push_back(pPlacement);
        volumes.push_back(fVolume);
        return made;
    }

    bool enabled = true;
    std::set<std::string> defs;
    std::set<VnNodeBase*> busy;
    std::vector<std::string> looked;
    std::vector<VnNodeBase*> played;
    std::vector<VnSgNode*> placements;
    std::vector<float> volumes;
    VnSgTransformNode definition;
};
} // namespace

TEST_F(NavNodes, FootstepsTryTheCharactersNamesThenCommonOnesAndReuseFinishedInstances)
{
    FakeAudio audio;
    Manager()->SetFootstepAudio(&audio);
    VnTNodeRef<FakeEntity> hero(new FakeEntity());
    hero->SetName("Hero_Orlen_Entity");
    VnTNodeRef<VnSgTransformNode> foot(new VnSgTransformNode());
    foot->SetName("Orlen_LeftFoot");
    hero->AddChild(foot);

    auto send = [&](VnNodeBase* pSender, uint32_t uiMaterial, uint32_t uiEvent, float fVolume) {
        VnMessage message(0, uiMaterial, uiEvent, std::bit_cast<uint32_t>(fVolume));
        message.SetSender(pSender);
        Manager()->GetHandler().HandleMessage(message);
    };

    send(hero.Get(), 2, 2, 1.0f); // STONE, FOOTDOWN_RUN
    EXPECT_EQ(audio.looked, (std::vector<std::string>{"ORL_STONE_FOOTDOWN_RUN", "ORL_STONE_FOOTDOWN_MOVE",
                                                      "COMMON_STONE_FOOTDOWN_RUN", "COMMON_STONE_FOOTDOWN_MOVE"}));
    EXPECT_TRUE(audio.played.empty());
    ASSERT_EQ(Manager()->GetFootstepSetCount(), 1u);
    EXPECT_EQ(Manager()->GetFootstepSoundSet("_Entity")->key, "_Entity");

    // Found under the common name: one instance, played at the entity.
    audio.defs = {"COMMON_STONE_FOOTDOWN_MOVE"};
    audio.looked.clear();
    send(hero.Get(), 2, 2, 0.2f);
    ASSERT_EQ(audio.played.size(), 1u);
    EXPECT_EQ(audio.looked.size(), 4u);
    EXPECT_EQ(audio.placements.back(), hero.Get());
    EXPECT_FLOAT_EQ(audio.volumes.back(), 0.2f);
    VnNodeBase* pFirst = audio.played[0];

    // While it still plays a second instance is made; once both end the first is reused.
    audio.busy = {pFirst};
    send(hero.Get(), 2, 2, 1.0f);
    ASSERT_EQ(audio.played.size(), 2u);
    EXPECT_NE(audio.played[1], pFirst);
    audio.busy.clear();
    audio.looked.clear();
    send(hero.Get(), 2, 2, 1.0f);
    ASSERT_EQ(audio.played.size(), 3u);
    EXPECT_EQ(audio.played[2], pFirst);
    EXPECT_TRUE(audio.looked.empty());

    // A child of the entity plays at the entity; its key is its own suffix.
    audio.defs = {"ORL_GRASS_LAND"};
    send(foot.Get(), 7, 3, 1.0f); // GRASS, LAND
    EXPECT_EQ(audio.placements.back(), hero.Get());
    EXPECT_NE(Manager()->GetFootstepSetCount(), 1u);

    // Ignored: events from 12 up, materials from 26 up, audio switched off, no entity.
    const size_t uiPlayed = audio.played.size();
    audio.looked.clear();
    send(hero.Get(), 2, 12, 1.0f);
    send(hero.Get(), 26, 1, 1.0f);
    VnTNodeRef<VnSgTransformNode> loose(new VnSgTransformNode());
    loose->SetName("Loose");
    audio.defs = {"COMMON_STONE_FOOTDOWN_WALK"};
    send(loose.Get(), 2, 1, 1.0f);
    audio.enabled = false;
    send(hero.Get(), 2, 1, 1.0f);
    EXPECT_EQ(audio.played.size(), uiPlayed);
    EXPECT_TRUE(audio.looked.empty());

    Manager()->SetFootstepAudio(nullptr);
    hero->Unlink(1, 1);
}

// A hole outside the scene (no parent) is left as it is by the manager's frames: it stays closed.
TEST_F(NavNodes, TheManagerLeavesAHoleWithoutAParentAlone)
{
    VnTestNavMesh grid = VnTestNavMesh::Grid(4, 4, 1.0f);
    ASSERT_NE(grid.Build(), nullptr);
    MeshDef("Floor", grid.mesh);
    auto* def = Def<VnDefNavMeshHoleNode>("Door");
    def->m_fRadius = 0.5f;
    VnTNodeRef<VnSgNode> out;
    ASSERT_EQ(def->CreateInstance(out, 0, "Loose", nullptr, 0), 1);
    auto* hole = dynamic_cast<VnSgNavMeshHoleNode*>(out.Get());
    ASSERT_NE(hole, nullptr);
    MoveTo(hole, 1.5f, 1.5f);
    hole->Update();
    EXPECT_EQ(Closed(*grid.mesh), (std::vector<int32_t>{10, 11}));
    Manager()->Update();
    Manager()->Update(); // not updated in frame 1, but not in the scene either
    EXPECT_EQ(Closed(*grid.mesh), (std::vector<int32_t>{10, 11}));
    hole->StopTrigger();
    EXPECT_TRUE(Closed(*grid.mesh).empty());
}

// Sets are keyed by the name's last underscore on ("Kiri_Left_Entity" and "Metraslave_Right_Entity" share
// "_Entity"), and a Metraslave looks for its own sounds first.
TEST_F(NavNodes, FootstepSetsGoByTheLastUnderscoreAndMetraslavesHaveTheirOwnSounds)
{
    FakeAudio audio;
    Manager()->SetFootstepAudio(&audio);
    VnTNodeRef<FakeEntity> kiri(new FakeEntity());
    kiri->SetName("Kiri_Left_Entity");
    VnTNodeRef<FakeEntity> slave(new FakeEntity());
    slave->SetName("Metraslave_Right_Entity");
    for (VnNodeBase* pSender : {static_cast<VnNodeBase*>(kiri.Get()), static_cast<VnNodeBase*>(slave.Get())}) {
        VnMessage message(0, 2, 2, std::bit_cast<uint32_t>(1.0f)); // STONE, FOOTDOWN_RUN
        message.SetSender(pSender);
        Manager()->GetHandler().HandleMessage(message);
    }
    EXPECT_EQ(Manager()->GetFootstepSetCount(), 1u);
    ASSERT_EQ(audio.looked.size(), 8u);
    EXPECT_EQ(audio.looked[0], "KIRI_STONE_FOOTDOWN_RUN");
    EXPECT_EQ(audio.looked[4], "METRASLAVE_STONE_FOOTDOWN_RUN");
    Manager()->SetFootstepAudio(nullptr);
}

// The header's collision flags are the word at offset 104 of its 112 bytes; a shorter header is refused.
TEST(NavMeshHeader, TheCollisionFlagsAreTheWordAt104)
{
    uint8_t aucImage[VN_DEF_NAV_MESH_HEADER_SIZE] = {};
    const uint8_t aucAt100[4] = {0xEF, 0xBE, 0xAD, 0xDE};
    const uint8_t aucAt104[4] = {0x78, 0x56, 0x34, 0x12};
    std::copy(std::begin(aucAt100), std::end(aucAt100), aucImage + 100);
    std::copy(std::begin(aucAt104), std::end(aucAt104), aucImage + 104);
    VnDefNavMeshHeader header;
    EXPECT_EQ(header.DecodeImage(VnStoredImage(aucImage, sizeof(aucImage))), 1);
    EXPECT_EQ(header.m_uiCollisionFlags, 0x12345678u);
    VnDefNavMeshHeader shorter;
    VnTestLogCapture log;
    EXPECT_EQ(shorter.DecodeImage(VnStoredImage(aucImage, sizeof(aucImage) - 1)), 0);
    EXPECT_EQ(shorter.m_uiCollisionFlags, 0x000F0000u);
}

TEST(NavDebugColours, TrianglesTakeTheModesColours)
{
    VnTestNavMesh m = VnTestNavMesh::Grid(3, 3, 1.0f);
    m.surfaces = {{2u << 4, 0x80}, {21u << 4, 0x400}, {0, 0x1000}};
    m.triangles[8].surface = 1; // centre square, lower
    m.triangles[9].surface = 2;
    m.triangles[0].surface = -1;
    ASSERT_NE(m.Build(), nullptr);
    const VnResNavMesh& mesh = *m.mesh;
    struct Case
    {
        uint32_t triangle, mode;
        bool shaded;
        uint32_t colour;
    } cases[] = {
        {0, 6, true, 0x12345678u},  // no surface record: the drawing's colour
        {1, 0, true, 0x12345678u},  // mode NONE
        {1, 1, true, 0xFFFFFF00u},  // STONE
        {8, 1, true, 0xFFFF0000u},  // LAVA
        {9, 1, true, 0xFF808080u},  // GENERIC
        {1, 2, true, 0xFF00FF00u},  // floor
        {8, 3, true, 0xFFFF00FFu},  // climb
        {9, 4, true, 0xFF800000u},  // camera
        {2, 5, true, 0xFFFF0000u},  // boundary cell
        {1, 5, true, 0xFF00FF00u},  // all three links
        {8, 5, true, 0xFF00FF00u},  // inner cell
        {1, 6, true, 0xFFFF0000u},  // floor near the boundary
        {9, 6, true, 0xFF0000FFu},  // not walkable ground
        {1, 7, true, 0xFF000000u},  // clearance 0
        {1, 1, false, 0xFF333300u}, // dimmed: 255 * 0.2 = 51
    };
    for (const Case& c : cases)
        EXPECT_EQ(VnNavDebugTriangleColour(mesh, c.triangle, c.mode, 0x12345678u, c.shaded), c.colour)
            << c.triangle << " mode " << c.mode;
}

namespace
{
struct LineRecorder : VnDebugLineDrawer
{
    void DrawLineListColour(uint32_t uiColour, const VnVector4*, uint32_t uiCount) override
    {
        calls.emplace_back(uiColour, uiCount);
    }
    std::vector<std::pair<uint32_t, uint32_t>> calls;
};
} // namespace

TEST_F(NavNodes, MeshesAndHolesDrawTheirLines)
{
    LineRecorder lines;
    VnSeams::SetDebugLines(&lines);
    VnTestNavMesh m = VnTestNavMesh::Grid(1, 1, 1.0f);
    ASSERT_NE(m.Build("Floor"), nullptr);
    VnNavDebugSettings::ms_uiDebugInfo = VN_NAV_DEBUG_EDGES;
    // Both cells lie on the boundary: red, three edges of two points each.
    m.mesh->DrawTriangles(VnMatrix44::MakeIdentity(), 0xFF123456u, true);
    EXPECT_EQ(lines.calls, (std::vector<std::pair<uint32_t, uint32_t>>{{0xFFFF0000u, 12}}));
    lines.calls.clear();
    VnNavDebugSettings::ms_uiShowPvs = 1; // only the visibility display's meshes
    m.mesh->DrawTriangles(VnMatrix44::MakeIdentity(), 0xFF123456u, true);
    EXPECT_TRUE(lines.calls.empty());
    VnNavDebugSettings::ms_uiShowPvs = 0;
    VnNavDebugSettings::ms_uiDebugInfo = VN_NAV_DEBUG_NONE;

    // A hole: three circles of 32 segments in white.
    VnSgNavMeshHoleNode* hole = Hole(Def<VnDefNavMeshHoleNode>("Door"), 0, 0);
    hole->DebugRender();
    EXPECT_EQ(lines.calls, (std::vector<std::pair<uint32_t, uint32_t>>{{0xFFFFFFFFu, 192}}));
    VnSeams::RemoveDebugLines(&lines);
}

TEST_F(NavNodes, PlainCollisionMeshesFollowTheDebugModeAndShowPvs)
{
    LineRecorder lines;
    VnSeams::SetDebugLines(&lines);
    VnSurfaceWords floorWords{0, 0x80};
    // One floor triangle, with or without a surface record.
    auto makeMesh = [&](const char* pcName, bool bSurface) {
        VnTNodeRef<VnCollObject_Mesh> mesh(new VnCollObject_Mesh());
        VnCollMeshData d;
        d.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
        VnCollMeshData::Triangle t;
        t.faceNormal.Set(0, 1, 0);
        t.vertices[1] = 2, t.vertices[2] = 1;
        t.surfaceIndex = bSurface ? 0 : -1;
        d.triangles = {t};
        VnCollTreeNode root;
        root.centre.Set(0.5f, 0, 0.5f);
        root.halfExtents.Set(0.5f, 0, 0.5f);
        root.triangle = 0;
        d.treeNodes = {root};
        EXPECT_EQ(mesh->SetData(std::move(d)), 1);
        mesh->InitSurfaces([&](int32_t, VnNodeRef&, const VnSurfaceWords*& w) {
            w = &floorWords;
            return true;
        });
        mesh->SetName(pcName); // the data's set-up clears the name
        return mesh;
    };
    auto floor = makeMesh("Floor", true);
    auto bare = makeMesh("Bare", false);
    auto pvs = makeMesh("Room_vn_Pvs_2", true);
    using Calls = std::vector<std::pair<uint32_t, uint32_t>>;
    auto draw = [&](VnCollObject_Mesh& mesh) {
        lines.calls.clear();
        mesh.DrawTriangles(VnMatrix44::MakeIdentity(), 0xFF123456u, true);
        return lines.calls;
    };
    // "LGC_FLOORWALLSSTAIRS" shows the walkable floor green; a triangle
    // without a surface record keeps the colour it is drawn with.
    VnNavDebugSettings::ms_uiDebugInfo = VN_NAV_DEBUG_LGC_FLOORWALLSSTAIRS;
    EXPECT_EQ(draw(*floor), (Calls{{0xFF00FF00u, 6}}));
    EXPECT_EQ(draw(*bare), (Calls{{0xFF123456u, 6}}));
    VnNavDebugSettings::ms_uiDebugInfo = VN_NAV_DEBUG_NONE;
    EXPECT_EQ(draw(*floor), (Calls{{0xFF123456u, 6}}));
    // The visibility display's meshes (named so in any letter case) and the others take turns.
    EXPECT_TRUE(draw(*pvs).empty());
    VnNavDebugSettings::ms_uiShowPvs = 1;
    EXPECT_EQ(draw(*pvs), (Calls{{0xFF123456u, 6}}));
    EXPECT_TRUE(draw(*floor).empty());
    VnNavDebugSettings::ms_uiShowPvs = 0;
    VnSeams::RemoveDebugLines(&lines);
}
