// Act 3's walls: every wall to walkers of the crossing lies on a block that is drawn, the card's stone holds her,
// and the lowered bridge takes the bar over its gap away.
#include "tests/app/act3_play_fixture.h"

namespace
{
// An upright side of a drawn block: the plane it lies in (axis 0 for x, 2 for z, at fAt) and its rectangle.
struct Side
{
    int iAxis;
    float fAt;
    VnAabb box;
    double dCovered = 0.0; // the area of collision walls found lying on it, square metres
};

double TriangleArea(const VnVector4& a, const VnVector4& b, const VnVector4& c)
{
    VnVector4 ab = b - a, ac = c - a;
    ab.w = ac.w = 0.0f;
    return 0.5 * static_cast<double>(ab.Cross3(ac).Length3());
}

// The triangle lies on the side: in its plane and within its rectangle, to 1 cm.
bool LiesOn(const Side& side, const VnVector4 (&v)[3])
{
    constexpr float e = 0.01f;
    for (const VnVector4& p : v) {
        const float c = side.iAxis == 0 ? p.x : p.z;
        if (std::fabs(c - side.fAt) > e) return false;
        if (p.x < side.box.m_vMin.x - e || p.x > side.box.m_vMax.x + e || p.y < side.box.m_vMin.y - e ||
            p.y > side.box.m_vMax.y + e || p.z < side.box.m_vMin.z - e || p.z > side.box.m_vMax.z + e)
            return false;
    }
    return true;
}
} // namespace

// The level's drawn blocks (its pieces "Act3_..." standing higher than 0.3 m: not the floor, the river or the deck),
// by name; each one's four upright sides in sides.
static std::vector<std::string> DrawnBlocks(VnSgNode& level, std::vector<Side>& sides)
{
    std::vector<std::string> names;
    for (VnSgNode* p = level.GetFirstChild(); p; p = p->GetNextSibling()) {
        auto* pEntity = VnNodeAs<VnSgEntityNode>(p);
        VnAabb box;
        box.SetEmpty();
        if (!pEntity || std::strncmp(pEntity->GetNameOrNoName(), "Act3_", 5) != 0 ||
            !pEntity->HasBaseFlags(VN_BF_ACTIVE_RENDER) || !pEntity->GetBounds(box) ||
            box.m_vMax.y - box.m_vMin.y < 0.3f)
            continue;
        names.push_back(pEntity->GetNameOrNoName());
        for (int iAxis : {0, 2})
            for (float fAt : iAxis == 0 ? std::initializer_list<float>{box.m_vMin.x, box.m_vMax.x}
                                        : std::initializer_list<float>{box.m_vMin.z, box.m_vMax.z})
                sides.push_back(Side{iAxis, fAt, box});
    }
    return names;
}

// The walls to walkers of the act's navigation meshes (upright triangles flagged 0x100), each added to the drawn
// sides it lies on; one on none is a failure, counted in uiUnseen.
static void WallsOnTheBlocks(std::vector<Side>& sides, uint32_t& uiWalls, uint32_t& uiUnseen)
{
    VnNavMeshManager* pNav = VnNavMeshManager::GetInstance();
    ASSERT_NE(pNav, nullptr);
    for (VnNodeBase* pNode = pNav->GetFirstDefNode(); pNode; pNode = VnManagerBase::NextDef(pNode)) {
        auto* pDefinition = VnNodeAs<VnDefNavMeshNode>(pNode);
        const VnResNavMesh* pMesh = pDefinition ? pDefinition->GetNavMesh() : nullptr;
        if (!pMesh) continue;
        for (uint32_t i = 0; i < pMesh->GetTriangleCount(); ++i) {
            const VnCollisionTriangle& t = pMesh->GetTriangle(i);
            // Upright faces only: the river's squares of the floor are walls to walkers too, lying flat.
            if (!(t.GetLogicFlags() & 0x100u) || std::fabs(t.faceNormal.y) > 0.5f) continue;
            ++uiWalls;
            const VnVector4 v[3] = {pMesh->GetVertex(t.vertices[0]), pMesh->GetVertex(t.vertices[1]),
                                    pMesh->GetVertex(t.vertices[2])};
            // Where two blocks meet face to face (the banks' ends and the bar's) a triangle lies on both.
            bool bOn = false;
            for (Side& side : sides)
                if (LiesOn(side, v)) {
                    side.dCovered += TriangleArea(v[0], v[1], v[2]);
                    bOn = true;
                }
            if (!bOn) {
                ++uiUnseen;
                ADD_FAILURE() << pDefinition->GetNameOrNoName() << ": a wall triangle at (" << v[0].x << ", " << v[0].y
                              << ", " << v[0].z << ") lies on no drawn block";
            }
        }
    }
}

// What walkers meet at the crossing is drawn as they meet it: every upright face of the act's navigation meshes
// that stops walkers (the walls, the banks, the bridge's rails, the winch's post, the crates, the card's stone and,
// while the bridge is up, the gap across the landing) lies on a side of a block drawn in the level, and every side of
// every upright drawn block is covered by such faces, whole: the two agree to the centimetre. (The rails were not drawn
// and the banks were drawn 0.4 m high over 1.2 m walls: she met walls she could not see.) Once the bridge is down, its
// bar is no longer drawn.
TEST_F(ActThreePlay, EveryWallThatStopsHerIsDrawnAsItStands)
{
    VnTestLogCapture capture;
    VnTestSceneProgram program(kActThreeWidth, kActThreeHeight, "3", 1);
    ASSERT_TRUE(program.Start()) << capture.GetText();
    Halvix_Application& app = program.App();
    program.Frames(2);
    VnNodeBase* pCrates = Find(app, "Act3_Crates:0");
    auto* pLevel = pCrates ? VnNodeAs<VnSgNode>(pCrates)->GetParent() : nullptr;
    ASSERT_NE(pLevel, nullptr);
    // The drawn blocks: the level's pieces ("Act3_...") standing higher than 0.3 m (not the floor, the river or the
    // deck); the figures stand beside them.
    std::vector<Side> sides;
    const std::vector<std::string> names = DrawnBlocks(*pLevel, sides);
    // The thirteen blocks of the navigation mesh and the bar over the raised bridge's gap.
    EXPECT_EQ(names.size(), 14u) << ::testing::PrintToString(names);
    EXPECT_NE(std::find(names.begin(), names.end(), "Act3_RailWest:0"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Act3_LandingBar:0"), names.end());
    // The stone where the Kroval's card lies is drawn under the card's interactable (-4, 0, 8): 0.6 m square,
    // 0.5 m high, on the floor (only its prompt found it).
    VnNodeBase* pStone = Find(app, "Act3_CardStone:0");
    ASSERT_NE(pStone, nullptr);
    EXPECT_TRUE(pStone->HasBaseFlags(VN_BF_ACTIVE_RENDER));
    VnAabb stone;
    stone.SetEmpty();
    ASSERT_TRUE(VnNodeAs<VnSgEntityNode>(pStone)->GetBounds(stone));
    const VnVector4 card = Place(app, "CardStone:0");
    EXPECT_NEAR(card.x, -4.0f, 0.001f);
    EXPECT_NEAR(card.z, 8.0f, 0.001f);
    EXPECT_NEAR(stone.m_vMin.x, -4.3f, 0.01f);
    EXPECT_NEAR(stone.m_vMax.x, -3.7f, 0.01f);
    EXPECT_NEAR(stone.m_vMin.z, 7.7f, 0.01f);
    EXPECT_NEAR(stone.m_vMax.z, 8.3f, 0.01f);
    EXPECT_NEAR(stone.m_vMin.y, 0.0f, 0.01f);
    EXPECT_NEAR(stone.m_vMax.y, 0.5f, 0.01f);
    // The walls to walkers of the act's navigation meshes (the crossing's and the raised bridge's gap).
    uint32_t uiWalls = 0, uiUnseen = 0;
    ASSERT_NO_FATAL_FAILURE(WallsOnTheBlocks(sides, uiWalls, uiUnseen));
    // 14 blocks of four sides, two triangles a side.
    EXPECT_EQ(uiWalls, 112u);
    EXPECT_EQ(uiUnseen, 0u);
    for (const Side& side : sides) {
        const float fAcross =
            side.iAxis == 0 ? side.box.m_vMax.z - side.box.m_vMin.z : side.box.m_vMax.x - side.box.m_vMin.x;
        const double dArea = static_cast<double>(fAcross) * (side.box.m_vMax.y - side.box.m_vMin.y);
        EXPECT_GE(side.dCovered, dArea * 0.99)
            << "a side at " << (side.iAxis == 0 ? "x " : "z ") << side.fAt << " of the block over x "
            << side.box.m_vMin.x << ".." << side.box.m_vMax.x << ", z " << side.box.m_vMin.z << ".."
            << side.box.m_vMax.z;
    }
    // The stone holds her: W held from 2.3 m east of it, walking west at its middle towards a point 6 m past its
    // face, she stops before its east face (x -3.7; she walked through it).
    {
        VnTestWalkUp walk;
        walk.Begin(app, Facing(-1.4f, 8.0f, -1.0f, 0.0f), VnVector4(-9.7f, 0.0f, 8.0f, 1.0f), 0.2f, 1500);
        walk.EndWhenHeldFor(15);
        float fWestmost = 1e9f;
        walk.Run(
            app, [&] { program.Frames(1); }, VnTestWalkUp::LOOK_THEN_STEP,
            [&] { fWestmost = std::min(fWestmost, Place(app, "HeroBody:0").x); });
        program.Frames(2);
        EXPECT_LT(fWestmost, -2.0f) << "she did not walk";
        EXPECT_GT(fWestmost, -3.7f) << "she walked into the stone";
    }
    // The bridge comes down: the bar across the landing goes with its gap, the bridge is drawn.
    auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act3Script:0"));
    ASSERT_NE(pScript, nullptr);
    pScript->CallScriptFunction("BridgeLowered", 1);
    program.Frames(2);
    VnNodeBase* pBar = Find(app, "Act3_LandingBar:0");
    VnNodeBase* pBridge = Find(app, "Act3_Bridge:0");
    ASSERT_TRUE(pBar && pBridge);
    EXPECT_FALSE(pBar->HasBaseFlags(VN_BF_ACTIVE_RENDER));
    EXPECT_TRUE(pBridge->HasBaseFlags(VN_BF_ACTIVE_RENDER));
}
