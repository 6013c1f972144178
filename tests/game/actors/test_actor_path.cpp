// Path planning and following: planning needs the navigation mesh under the
// actor (none: no plan); with a free line the plan is the straight path of
// five points through the smoothed spline, followed by fraction and distance,
// an open spline holding at its end; the look-ahead point in front of a position.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "anim/VnSplineNodes.h"
#include "core/object/VnNodeRef.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorPath.h"
#include "tests/support/engine/VnTestActorRoomFixture.h"
#include "tests/support/engine/VnTestNavMesh.h"
#include "tests/support/engine/VnTestRecordingDebug.h"

namespace
{
class ActorPath : public VnTestActorRoomFixture
{
protected:
    void SetUp() override
    {
        VnTestActorRoomFixture::SetUp();
        if (HasFatalFailure()) return;
        m_pRoom->Frame();
        m_pRoom->Frame();
        m_grid = VnTestNavMesh::Grid(4, 4, 2.0f);
        ASSERT_NE(nullptr, m_grid.Build());
    }
    VnTestNavMesh m_grid;
};
} // namespace

TEST_F(ActorPath, NoNavigationMeshUnderTheActorGivesNoPlan)
{
    VnActorPath path;
    path.m_uiStraight = 1; // as a straight line planned before leaves it
    m_pHero->m_Physics.m_current.m_pFloorTriangle = nullptr;
    EXPECT_EQ(0, m_pHero->PlanPathTo(path, VnVector4(0.0f, 0.0f, 4.0f, 0.0f)));
    EXPECT_EQ(0u, path.m_uiStraight);
    EXPECT_FALSE(path.HasPath());
    EXPECT_EQ(0.0f, path.GetRemainingDistance());
    path.Advance(1.0f); // nothing to follow: nothing happens
    EXPECT_EQ(0.0f, path.m_fFraction);
}

TEST_F(ActorPath, AFreeLineGivesTheStraightFivePointPath)
{
    VnActorPath path;
    m_pHero->m_Physics.m_current.m_pFloorTriangle = &m_grid.mesh->GetTriangle(0);
    ASSERT_EQ(1, m_pHero->PlanPathTo(path, VnVector4(0.0f, 0.0f, 4.0f, 0.0f)));
    EXPECT_EQ(1u, path.m_uiStraight);
    ASSERT_EQ(5u, path.m_aPoints.size());
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(static_cast<float>(i), path.m_aPoints[i].z) << i;
        EXPECT_FLOAT_EQ(0.0f, path.m_aPoints[i].x) << i;
    }
    ASSERT_TRUE(path.HasPath());
    EXPECT_NEAR(4.0f, path.m_pSpline->GetLength(), 1e-3f);
    EXPECT_NEAR(0.0f, path.m_sample.m_vPosition.z, 1e-5f);
    // A metre on: a quarter of the way; the remaining distance three metres.
    path.Advance(1.0f);
    EXPECT_NEAR(0.25f, path.m_fFraction, 1e-5f);
    EXPECT_NEAR(1.0f, path.m_sample.m_vPosition.z, 1e-2f);
    EXPECT_NEAR(3.0f, path.GetRemainingDistance(), 1e-3f);
    // Past the end of an open spline: it holds at 1.
    path.Advance(10.0f);
    EXPECT_FLOAT_EQ(1.0f, path.m_fFraction);
    EXPECT_NEAR(4.0f, path.m_sample.m_vPosition.z, 1e-2f);
    // Past the end of a closed one: it starts over at 0.
    path.m_pSpline->m_uiClosedSpline = 1;
    path.SetFraction(0.75f);
    path.Advance(2.0f);
    EXPECT_EQ(0.0f, path.m_fFraction);
    EXPECT_NEAR(0.0f, path.m_sample.m_vPosition.z, 1e-2f);
    path.m_pSpline->m_uiClosedSpline = 0;
    // Ahead of the start, at least 2 m away and lined up: from fraction 0 the
    // first sample 2 m on (0.01 m steps), z about 2.
    path.SetFraction(0.0f);
    const VnSplineSample& ahead = path.GetLookAheadPoint(VnVector4(0.0f, 0.0f, 0.0f, 0.0f), 0.9f, 2.0f, 4.0f);
    EXPECT_NEAR(2.0f, ahead.m_vPosition.z, 0.02f);
    EXPECT_NEAR(0.5f, path.m_fFraction, 0.01f);
    // A fraction that is not a number is refused; started with one, the path starts at its beginning.
    path.SetFraction(std::nanf(""));
    EXPECT_NEAR(0.5f, path.m_fFraction, 0.01f);
    path.Start(path.m_pSpline, std::nanf(""));
    EXPECT_EQ(0.0f, path.m_fFraction);
    path.Start(path.m_pSpline, 2.0f);
    EXPECT_EQ(1.0f, path.m_fFraction);
}

// The look-ahead from the path's own sample position: the position is where
// the path stood when asked, not where its sample moves to during the walk.
TEST_F(ActorPath, TheLookAheadFromThePathsOwnSampleStopsTwoMetresOn)
{
    VnActorPath path;
    m_pHero->m_Physics.m_current.m_pFloorTriangle = &m_grid.mesh->GetTriangle(0);
    ASSERT_EQ(1, m_pHero->PlanPathTo(path, VnVector4(0.0f, 0.0f, 8.0f, 0.0f)));
    ASSERT_NEAR(8.0f, path.m_pSpline->GetLength(), 1e-3f);
    path.Advance(1.0f);
    const float z0 = path.m_sample.m_vPosition.z; // about 1 (the curve's parameter is not exactly its length)
    ASSERT_NEAR(1.0f, z0, 0.02f);
    const VnSplineSample& ahead = path.GetLookAheadPoint(path.m_sample.m_vPosition, 0.9f, 2.0f, 4.0f);
    // The first sample 2 m on, to the step of 0.01 m (walking with the
    // sample, the old walk never got 2 m away and stopped at the end: z 8, fraction 1).
    EXPECT_GE(ahead.m_vPosition.z - z0, 2.0f);
    EXPECT_LT(ahead.m_vPosition.z - z0, 2.02f);
    EXPECT_NEAR(0.375f, path.m_fFraction, 0.005f);
    // Asked again from the same place (level with the sample across the path, 2 m behind it): the sample is already
    // far enough on and lined up, so it stays where it is.
    const float fFraction = path.m_fFraction;
    const VnVector4 sample = path.m_sample.m_vPosition;
    path.GetLookAheadPoint(VnVector4(sample.x, 0.0f, z0, 0.0f), 0.9f, 2.0f, 4.0f);
    EXPECT_EQ(fFraction, path.m_fFraction);
    EXPECT_EQ(sample.z, path.m_sample.m_vPosition.z);
}

// The path search's cost of leaving a cell across an edge: the centroid distance of that edge's link, three times
// that on ground flagged as hard going (the surface's logic flags 0x200, 0x400 or 0x800) where the cell is clear of
// walls by 0.4 m or more; a slot or cell outside the mesh, or no mesh, costs 1.
TEST_F(ActorPath, LeavingACellCostsItsLinkDistanceAndThreeTimesThatOnFlaggedGround)
{
    const VnResNavMesh* pMesh = m_grid.mesh;
    ASSERT_NE(nullptr, pMesh);
    int32_t iCell = -1;
    int iSlot = -1;
    for (uint32_t c = 0; c < pMesh->GetCellCount() && iCell < 0; ++c)
        if (pMesh->GetCellClearance(static_cast<int32_t>(c)) >= 0.4f)
            for (int s = 0; s < 3 && iSlot < 0; ++s)
                if (pMesh->GetCells()[c].linkDistances[s] > 0.0f) {
                    iCell = static_cast<int32_t>(c);
                    iSlot = s;
                }
    ASSERT_GE(iCell, 0);
    const float d = pMesh->GetCells()[iCell].linkDistances[iSlot];
    EXPECT_EQ(d, VnActorPath::ClearanceCost(pMesh, iCell, iSlot, 0));
    for (uint32_t uiFlag : {0x200u, 0x400u, 0x800u}) {
        VnTestNavMesh flagged = VnTestNavMesh::Grid(4, 4, 2.0f);
        flagged.surfaces.push_back(VnSurfaceWords{0, uiFlag});
        flagged.triangles[static_cast<size_t>(iCell)].surface = static_cast<int32_t>(flagged.surfaces.size()) - 1;
        ASSERT_NE(nullptr, flagged.Build());
        EXPECT_FLOAT_EQ(3.0f * d, VnActorPath::ClearanceCost(flagged.mesh, iCell, iSlot, 0)) << uiFlag;
    }
    // Tight ground costs more: within 0.4 m of clearance the factor is 1 + q^2 with q = 4 (0.4 - r) / 0.4.
    auto* pCells = const_cast<VnNavCell*>(pMesh->GetCells());
    const float fKept = pCells[iCell].clearance;
    for (const auto& [r, fFactor] : {std::pair{0.4f, 1.0f}, {0.3f, 2.0f}, {0.2f, 5.0f}, {0.0f, 17.0f}}) {
        pCells[iCell].clearance = r;
        EXPECT_NEAR(fFactor * d, VnActorPath::ClearanceCost(pMesh, iCell, iSlot, 0), 1e-4f * d) << r;
    }
    pCells[iCell].clearance = fKept;
    EXPECT_EQ(1.0f, VnActorPath::ClearanceCost(pMesh, iCell, 3, 0));
    EXPECT_EQ(1.0f, VnActorPath::ClearanceCost(pMesh, -1, 0, 0));
    EXPECT_EQ(1.0f, VnActorPath::ClearanceCost(nullptr, iCell, iSlot, 0));
}

// A spline of four control points or more is a path. A path that follows an outside route (a patrol's spline) holds
// the route while it follows it, and none of its own way points. Rebuilt from way points, it lets the route go and
// follows its own spline from the beginning; so does a plan made after a route.
TEST_F(ActorPath, ARebuiltPathLetsTheOutsideRouteGoAndStartsAtItsBeginning)
{
    VnTNodeRef<VnSgSplineNode> route(new VnSgSplineNode());
    const uint32_t uiOwn = route->GetRefCount();
    VnActorPath path;
    // A spline is a path to follow from its fourth control point on.
    path.m_pSpline = route.Get();
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(path.HasPath()) << i;
        route->GetCurve(0, route->m_uiSplineType)
            .AddPoint(VnVector4(0.0f, 0.0f, static_cast<float>(i), 0.0f), nullptr, 0.0f);
    }
    EXPECT_TRUE(path.HasPath());
    path.m_pSpline = nullptr;
    m_pHero->m_Physics.m_current.m_pFloorTriangle = &m_grid.mesh->GetTriangle(0);
    for (const bool bPlanned : {false, true}) {
        path.Start(route.Get(), 0.5f);
        EXPECT_EQ(uiOwn + 1, route->GetRefCount()) << bPlanned;
        EXPECT_EQ(route.Get(), path.m_pSpline) << bPlanned;
        EXPECT_EQ(0.5f, path.m_fFraction) << bPlanned;
        EXPECT_TRUE(path.m_aPoints.empty()) << bPlanned; // the second round's start drops the first's five points
        if (bPlanned) {
            ASSERT_EQ(1, m_pHero->PlanPathTo(path, VnVector4(0.0f, 0.0f, 4.0f, 0.0f)));
        } else {
            path.m_aPoints.clear();
            for (int i = 0; i < 5; ++i) path.m_aPoints.push_back(VnVector4(3.0f, 0.0f, static_cast<float>(i), 0.0f));
            path.BuildSpline();
        }
        EXPECT_EQ(uiOwn, route->GetRefCount()) << bPlanned;
        EXPECT_EQ(path.m_embedded.Get(), path.m_pSpline) << bPlanned;
        EXPECT_EQ(0.0f, path.m_fFraction) << bPlanned;
        EXPECT_NEAR(bPlanned ? 0.0f : 3.0f, path.m_sample.m_vPosition.x, 1e-5f) << bPlanned;
        EXPECT_NEAR(0.0f, path.m_sample.m_vPosition.z, 1e-5f) << bPlanned;
    }
}

// A closed path with no sample far enough for the look-ahead is walked once round at most: the walk ends (steps of
// 0.01 m, the path's length in steps and two more, on a path 4 m long: a little past its start). A path of 4 cm is
// followed like a long one: 1 cm is a quarter of it. Started on a route, a path is no straight line any more.
TEST_F(ActorPath, TheLookAheadGoesOnceRoundAClosedPathAndAShortPathIsFollowed)
{
    VnActorPath path;
    m_pHero->m_Physics.m_current.m_pFloorTriangle = &m_grid.mesh->GetTriangle(0);
    ASSERT_EQ(1, m_pHero->PlanPathTo(path, VnVector4(0.0f, 0.0f, 4.0f, 0.0f)));
    ASSERT_NEAR(4.0f, path.m_pSpline->GetLength(), 1e-3f);
    path.m_pSpline->m_uiClosedSpline = 1;
    path.SetFraction(0.0f);
    path.GetLookAheadPoint(VnVector4(0.0f, 0.0f, 0.0f, 0.0f), 0.9f, 100.0f, 100.0f);
    EXPECT_LT(path.m_fFraction, 0.03f);
    path.m_pSpline->m_uiClosedSpline = 0;

    path.m_aPoints.clear();
    for (int i = 0; i < 5; ++i) path.m_aPoints.push_back(VnVector4(0.0f, 0.0f, 0.01f * static_cast<float>(i), 0.0f));
    path.BuildSpline();
    ASSERT_NEAR(0.04f, path.m_pSpline->GetLength(), 1e-4f);
    path.Advance(0.01f);
    EXPECT_NEAR(0.25f, path.m_fFraction, 1e-3f);

    path.m_uiStraight = 1;
    VnTNodeRef<VnSgSplineNode> route(new VnSgSplineNode());
    path.Start(route.Get(), 0.0f);
    EXPECT_EQ(0u, path.m_uiStraight);
}

// Four given points become the way points: the path follows the spline through them from its start (a path again,
// its second index, fraction and straight flag back to 0), and lets an outside route go.
TEST_F(ActorPath, FourGivenPointsBecomeTheWayPointsFollowedFromTheirStart)
{
    VnTNodeRef<VnSgSplineNode> route(new VnSgSplineNode());
    const uint32_t uiOwn = route->GetRefCount();
    VnActorPath path;
    path.Start(route.Get(), 0.5f);
    path.m_iSecondIndex = 7;
    path.m_uiStraight = 1;
    const VnVector4 aPoints[4] = {VnVector4(1.0f, 0.0f, 0.0f, 1.0f), VnVector4(1.0f, 0.0f, 1.0f, 1.0f),
                                  VnVector4(1.0f, 0.0f, 2.0f, 1.0f), VnVector4(1.0f, 0.0f, 3.0f, 1.0f)};
    path.SetFromPoints(aPoints);
    ASSERT_EQ(4u, path.m_aPoints.size());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(static_cast<float>(i), path.m_aPoints[i].z) << i;
        EXPECT_EQ(0.0f, path.m_aPoints[i].w) << i;
    }
    EXPECT_TRUE(path.HasPath());
    EXPECT_EQ(path.m_embedded.Get(), path.m_pSpline);
    EXPECT_EQ(uiOwn, route->GetRefCount());
    EXPECT_EQ(0, path.m_iSecondIndex);
    EXPECT_EQ(0u, path.m_uiStraight);
    EXPECT_EQ(0.0f, path.m_fFraction);
    EXPECT_NEAR(1.0f, path.m_sample.m_vPosition.x, 1e-5f);
    EXPECT_NEAR(0.0f, path.m_sample.m_vPosition.z, 1e-5f);
    // Three metres of straight line to walk.
    EXPECT_NEAR(3.0f, path.GetRemainingDistance(), 1e-3f);
}

namespace
{
// The frames drawn, as their origin, axes and size.
struct FrameRecorder final : VnTestRecordingDebug
{
    struct Frame
    {
        VnMatrix44 m;
        float fSize;
    };
    void DrawAxes(const VnMatrix44& matrix, float fSize, int, uint32_t, uint32_t, uint32_t) override
    {
        frames.push_back({matrix, fSize});
    }
    std::vector<Frame> frames;
};
} // namespace

// The path along +z from (1, 0, 0) to (1, 0, 3): at its start (distance 0) only the three way-point lines are drawn;
// half way (1.5 m on) the sample's frame comes at (1, 0, 1.5), twice its size, facing +z, upright, right-hand x,
// and the spline draws itself: its points' lines, its curve and its riding marker, three line lists.
TEST_F(ActorPath, TheFollowedSamplesFrameAndTheSplineAreDrawnOncePastTheStart)
{
    VnActorPath path;
    const VnVector4 aPoints[4] = {VnVector4(1.0f, 0.0f, 0.0f, 1.0f), VnVector4(1.0f, 0.0f, 1.0f, 1.0f),
                                  VnVector4(1.0f, 0.0f, 2.0f, 1.0f), VnVector4(1.0f, 0.0f, 3.0f, 1.0f)};
    path.SetFromPoints(aPoints);
    FrameRecorder debug;
    VnTestRecordingDebugScope scope(debug);
    path.DebugRender();
    EXPECT_TRUE(debug.frames.empty());
    const auto lists = [&] {
        int n = 0;
        for (const std::string& call : debug.m_calls) n += call.rfind("lines ", 0) == 0;
        return n;
    };
    EXPECT_EQ(lists(), 0);
    ASSERT_EQ(debug.m_lines.size(), 3u);
    for (const auto& l : debug.m_lines) EXPECT_EQ(l.uiFrom, 0xFFFF00FFu);
    debug.m_lines.clear();

    path.Advance(1.5f);
    path.DebugRender();
    ASSERT_EQ(debug.frames.size(), 1u);
    const VnMatrix44& m = debug.frames[0].m;
    EXPECT_EQ(debug.frames[0].fSize, 2.0f);
    const float afExpected[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1.5f}};
    const VnVector4* apRows[4] = {&m.vRowX, &m.vRowY, &m.vRowZ, &m.vTran};
    for (int r = 0; r < 4; ++r) {
        EXPECT_NEAR(apRows[r]->x, afExpected[r][0], 1e-4f) << r;
        EXPECT_NEAR(apRows[r]->y, afExpected[r][1], 1e-4f) << r;
        EXPECT_NEAR(apRows[r]->z, afExpected[r][2], 1e-4f) << r;
    }
    EXPECT_EQ(lists(), 3);
    EXPECT_EQ(debug.m_lines.size(), 3u);
}
