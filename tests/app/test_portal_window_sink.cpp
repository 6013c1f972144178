// The program's portal sink: the walk's view commands become the window's
// passes (the room behind a door is drawn only in a pass that clears and
// tests the stencil), and a door's outline is marked in the stencil by a
// red quad of the primitive batches with the portal-punch material, queued
// before the sky.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/VnPortalWindowSink.h"
#include "tests/render/debugdraw/test_debugdraw_fixture.h"
#include "tests/render/scene/visibility/test_rooms_fixture.h"

namespace vnportalsinktest
{
using namespace vnroomstest;

class PortalSinkRooms : public RoomsTest
{
protected:
    // A (z -5..5) and B (z 5..15) joined by a 2 x 2 door at z 5; a box in each.
    void BuildRooms()
    {
        m_pA = Room("A", VnVector4(-5, -5, -5, 0), VnVector4(5, 5, 5, 0),
                    {MakeDoor(VnVector4(0, 0, 5, 0), VnVector4(0, 0, -1, 0))});
        m_pB = Room("B", VnVector4(-5, -5, 5, 0), VnVector4(5, 5, 15, 0),
                    {MakeDoor(VnVector4(0, 0, 5, 0), VnVector4(0, 0, 1, 0))});
        Thing("a1", m_pA, 0, 0, 3);
        Thing("b1", m_pB, 0, 0, 10);
    }
    struct PassSeen
    {
        uint32_t m_uiWord;
        float m_fDepth;
        std::set<std::string> m_Drawn;
    };
    // Every pass of this frame after the fixture's own, with the named meshes of its opaque list.
    std::vector<PassSeen> Passes()
    {
        std::vector<PassSeen> out;
        const VnWindowPass* p = m_Window->GetLastPass(Buffer());
        while (p && p->m_pPrev) p = p->m_pPrev;
        for (p = p ? p->m_pNext : nullptr; p; p = p->m_pNext) {
            PassSeen seen{p->m_uiPassWord & 0xFu, p->m_fClearDepth, {}};
            for (VnRenderCommand* c = p->m_lists.m_apHead[VN_RL_DEFAULT_OPAQUE]; c; c = c->m_pNext)
                for (const auto& [pSections, name] : m_Named)
                    if (c->m_pBatch == pSections) seen.m_Drawn.insert(name);
            out.push_back(seen);
        }
        return out;
    }
    VnSgAreaNode *m_pA = nullptr, *m_pB = nullptr;
};
} // namespace vnportalsinktest

using namespace vnportalsinktest;

TEST_F(PortalSinkRooms, TheRoomBehindADoorIsDrawnOnlyInAPassThatClearsAndTestsTheStencil)
{
    BuildRooms();
    // As the program installs it: for every manager without a sink of its own.
    VnPortalManager::SetProgramViewSink(&VnGetPortalWindowSink());
    Look(0, 0, 0);
    DrawFrame();
    const std::vector<PassSeen> passes = Passes();
    VnPortalManager::SetProgramViewSink(nullptr);
    ASSERT_EQ(passes.size(), 4u);
    // The camera's room: no clears, no stencil test.
    EXPECT_EQ(passes[0].m_uiWord, 0u);
    EXPECT_EQ(passes[0].m_fDepth, 1.0f);
    EXPECT_EQ(passes[0].m_Drawn, (std::set<std::string>{"A", "a1"}));
    // Through the door: the stencil cleared (4) and tested (8); only B and its box.
    EXPECT_EQ(passes[1].m_uiWord, 4u | 8u);
    EXPECT_EQ(passes[1].m_Drawn, (std::set<std::string>{"B", "b1"}));
    // Back on this side, then the camera restored: nothing cleared, nothing tested, nothing more drawn.
    for (size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(passes[i].m_uiWord, 0u) << i;
        EXPECT_EQ(passes[i].m_fDepth, 0.0f) << i;
        EXPECT_TRUE(passes[i].m_Drawn.empty()) << i;
    }
}

TEST_F(PortalSinkRooms, AWindowSeenWithoutTheSinkKeepsOnePass)
{
    // The program's start-up in other tests of this program installs it.
    VnPortalManager::SetProgramViewSink(nullptr);
    BuildRooms();
    Look(0, 0, 0);
    DrawFrame();
    EXPECT_TRUE(Passes().empty());
}

TEST_F(DebugDrawTest, ThePortalPunchIsARedQuadOfTwoTrianglesBeforeTheSkyWithThePunchMaterial)
{
    const Door door = MakeDoor(VnVector4(0, 0, 5, 0), VnVector4(0, 0, -1, 0));
    VnPortal portal;
    for (int i = 0; i < 4; ++i) portal.m_Corners[i] = door.m_a[i];
    portal.Setup();
    // A transform left by an earlier drawer must not move the door.
    VnMatrix44 moved = VnMatrix44::MakeIdentity();
    moved.vTran.Set(3.0f, 0.0f, 0.0f, 1.0f);
    m_pPrims->SetTransform(moved);
    VnGetPortalWindowSink().DrawPortalPunch(portal);
    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    const VnTestPrimBatch& b = batches[0];
    EXPECT_EQ(b.m_uiList, static_cast<uint32_t>(VN_RL_PRE_SKY));
    EXPECT_EQ(b.m_uiKind, static_cast<uint32_t>(VN_PRIM_TRIANGLELIST));
    EXPECT_EQ(b.m_uiPrimitives, 2u);
    EXPECT_EQ(b.m_pMaterial, m_pMaterials->GetBuiltIn(VN_MAT_PORTAL_PUNCH));
    EXPECT_EQ(b.m_pCommand->m_World.vTran.x, 0.0f);
    // Corners (-1, 1), (1, 1), (1, -1), (-1, -1) at z 5 in the order 0 2 1, 2 0 3.
    const float afXY[6][2] = {{-1, 1}, {1, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    ASSERT_EQ(b.m_Vertices.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        ExpectPoint(b.m_Vertices[i].m_vPosition, afXY[i][0], afXY[i][1], 5.0f, std::to_string(i).c_str());
        EXPECT_EQ(b.m_Vertices[i].m_uiColour, 0xFFFF0000u) << i;
    }
}
