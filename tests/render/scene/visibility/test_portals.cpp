// Portals and the portal walk: the portal record's frame and plane, links by
// place and by name, clipping a portal against a view, what the walk draws
// from three camera positions in four rooms, the camera carried through a
// portal (and rolled level after a tilted one), the manager switched off, bad
// polygons, and a portal loop that still ends.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/render/scene/visibility/test_rooms_fixture.h"

namespace
{
using namespace vnroomstest;

// Four rooms along the axes: A around the origin, B and C behind it along +z,
// D beside it along +x; doors of half size 1 in the shared walls.
class PortalWalk : public RoomsTest
{
protected:
    void BuildRooms()
    {
        const VnVector4 zUp(0, 0, 1, 0), zDown(0, 0, -1, 0), xUp(1, 0, 0, 0), xDown(-1, 0, 0, 0);
        m_pA = Room("A", VnVector4(-5, -5, -5, 0), VnVector4(5, 5, 5, 0),
                    {MakeDoor(VnVector4(0, 0, 5, 0), zDown), MakeDoor(VnVector4(5, 0, 0, 0), xDown)});
        m_pB = Room("B", VnVector4(-5, -5, 5, 0), VnVector4(5, 5, 15, 0),
                    {MakeDoor(VnVector4(0, 0, 5, 0), zUp), MakeDoor(VnVector4(0, 0, 15, 0), zDown)});
        m_pC = Room("C", VnVector4(-5, -5, 15, 0), VnVector4(5, 5, 25, 0), {MakeDoor(VnVector4(0, 0, 15, 0), zUp)});
        m_pD = Room("D", VnVector4(5, -5, -5, 0), VnVector4(15, 5, 5, 0), {MakeDoor(VnVector4(5, 0, 0, 0), xUp)});
        Thing("a1", m_pA, 0, 0, 3);
        Thing("b1", m_pB, 0, 0, 10);
        Thing("b2", m_pB, 4, 0, 10);
        Thing("c1", m_pC, 0, 0, 20);
        Thing("d1", m_pD, 10, 0, 0);
    }
    VnSgAreaNode *m_pA = nullptr, *m_pB = nullptr, *m_pC = nullptr, *m_pD = nullptr;
};
} // namespace

TEST(Portal, SetUpGivesTheCentreThePlaneIntoTheRoomAndTheFrame)
{
    const Door door = MakeDoor(VnVector4(0, 0, 5, 0), VnVector4(0, 0, -1, 0));
    VnPortal portal;
    for (int i = 0; i < 4; ++i) portal.m_Corners[i] = door.m_a[i];
    portal.Setup();
    EXPECT_EQ(portal.m_uiCornerCount, 4u);
    EXPECT_EQ(portal.m_vCentre.z, 5.0f);
    // Corners (-1, 1), (1, 1), (1, -1), (-1, -1) at z 5: (2, 0, 0) x (0, -2, 0) = (0, 0, -4).
    EXPECT_EQ(portal.m_Plane.z, -1.0f);
    EXPECT_EQ(portal.m_Plane.w, 5.0f);
    EXPECT_EQ(portal.m_Frame.vRowX.x, 1.0f);
    EXPECT_EQ(portal.m_Frame.vRowY.y, 1.0f);
    EXPECT_EQ(portal.m_Frame.vTran.z, 5.0f);
    // Three quarters of the corner distance sqrt(2), as it was always computed.
    EXPECT_NEAR(portal.m_fRadius, 0.75f * 1.4142135f, 1e-6f);
    EXPECT_EQ(portal.m_Name, "NoName");
}

TEST_F(PortalWalk, DoorsAtOnePlaceLinkAndAThirdThereStaysAlone)
{
    BuildRooms();
    const VnDefAreaNode* pA = m_pA->GetAreaDefinition();
    const VnDefAreaNode* pB = m_pB->GetAreaDefinition();
    ASSERT_EQ(pA->GetPortalCount(), 2u);
    EXPECT_EQ(pA->GetPortal(0)->m_pLinkedArea.Get(), m_pB);
    EXPECT_EQ(pA->GetPortal(0)->m_iPartner, 0);
    EXPECT_EQ(pB->GetPortal(0)->m_pLinkedArea.Get(), m_pA);
    EXPECT_EQ(pB->GetPortal(1)->m_pLinkedArea.Get(), m_pC);
    EXPECT_EQ(pA->GetPortal(1)->m_pLinkedArea.Get(), m_pD);
    EXPECT_EQ(pA->GetPortal(1)->m_pOwnerArea.Get(), m_pA);
    EXPECT_TRUE(m_pA->HasBaseFlags(VN_AREA_LINKED_PORTALS));

    // A fifth room with a door where A and B already meet.
    VnSgAreaNode* pE = Room("E", VnVector4(-5, -5, 5, 0), VnVector4(5, 5, 6, 0),
                            {MakeDoor(VnVector4(0, 0, 5, 0), VnVector4(0, 0, 1, 0))});
    EXPECT_EQ(pE->GetAreaDefinition()->GetPortal(0)->m_bLinked, 0u);
    EXPECT_EQ(pA->GetPortal(0)->m_pLinkedArea.Get(), m_pB);
    EXPECT_EQ(pB->GetPortal(0)->m_pLinkedArea.Get(), m_pA);
}

TEST_F(PortalWalk, NamedDoorsFarApartLinkAndShowEachOtherHalfATurnAround)
{
    // Two rooms far apart whose doors share a name; both doors face -z
    // into their rooms, so a view through one comes out of the other turned
    // half a turn about y.
    VnSgAreaNode* pNear = Room("Near", VnVector4(-5, -5, -5, 0), VnVector4(5, 5, 5, 0),
                               {MakeDoor(VnVector4(0, 0, 5, 0), VnVector4(0, 0, -1, 0))}, {"Gate"});
    VnSgAreaNode* pFar = Room("Far", VnVector4(95, -5, -5, 0), VnVector4(105, 5, 5, 0),
                              {MakeDoor(VnVector4(100, 0, 5, 0), VnVector4(0, 0, -1, 0))}, {"Gate"});
    const VnPortal* pGate = pNear->GetAreaDefinition()->GetPortal(0);
    ASSERT_EQ(pGate->m_pLinkedArea.Get(), pFar);
    const VnPortal* pPartner = m_pPortals->GetPartner(*pGate);
    ASSERT_NE(pPartner, nullptr);
    // A camera at (0, 0, 1) looking +z comes out at (100, 0, 9) looking -z.
    VnMatrix44 camera = VnMatrix44::MakeIdentity();
    camera.vTran = VnVector4(0, 0, 1, 1);
    VnMatrix44 moved;
    VnPortalManager::TransformThroughPortal(moved, camera, *pGate, *pPartner, 0);
    EXPECT_NEAR(moved.vTran.x, 100.0f, 1e-4f);
    EXPECT_NEAR(moved.vTran.z, 9.0f, 1e-4f);
    EXPECT_NEAR(moved.vRowZ.z, -1.0f, 1e-6f);
    EXPECT_NEAR(moved.vRowX.x, -1.0f, 1e-6f);
    EXPECT_NEAR(moved.vRowY.y, 1.0f, 1e-6f);
}

TEST_F(PortalWalk, ClippingNarrowsTheViewToTheDoorOrGivesNothing)
{
    BuildRooms();
    Look(0, 0, 0);
    const VnFrustum& view = m_Camera->GetFrustum();
    // B's door into A, seen from A: the polygon faces the eye.
    VnPortal behind;
    const VnPortal& q = *m_pB->GetAreaDefinition()->GetPortal(0);
    behind.m_Plane = -q.m_Plane;
    for (int i = 0; i < 4; ++i) behind.m_Corners[i] = q.m_Corners[3 - i];
    behind.m_vCentre = q.m_vCentre;
    VnFrustum narrowed;
    m_pPortals->ClipPortal(behind, view, narrowed);
    ASSERT_EQ(narrowed.m_uiPlaneCount, 4u);
    EXPECT_EQ(narrowed.m_iClosed, 0);
    // Through a door of half size 1 at distance 5: |x| and |y| below z / 5.
    EXPECT_EQ(narrowed.ContainsPoint(VnVector4(1.9f, 0, 10, 0)), 1);
    EXPECT_EQ(narrowed.ContainsPoint(VnVector4(2.1f, 0, 10, 0)), 0);
    EXPECT_EQ(narrowed.ContainsPoint(VnVector4(0, -2.1f, 10, 0)), 0);

    // The same polygon seen from its back: nothing.
    VnPortal turned;
    turned.m_Plane = q.m_Plane;
    for (int i = 0; i < 4; ++i) turned.m_Corners[i] = q.m_Corners[i];
    turned.m_vCentre = q.m_vCentre;
    m_pPortals->ClipPortal(turned, view, narrowed);
    EXPECT_EQ(narrowed.m_uiPlaneCount, 0u);

    // Seen edge-on from beside the door's plane (e = 0.0099 < 0.01): the view is kept whole.
    VnFrustum edge = view;
    edge.m_vEye = VnVector4(1000.0f, 0, 5.0f - 9.9f, 0);
    m_pPortals->ClipPortal(behind, edge, narrowed);
    EXPECT_EQ(narrowed.m_uiPlaneCount, view.m_uiPlaneCount);
    EXPECT_EQ(narrowed.m_iClosed, 1);

    // D's door lies wholly right of the view: clipped away.
    const VnPortal& side = *m_pD->GetAreaDefinition()->GetPortal(0);
    behind.m_Plane = -side.m_Plane;
    for (int i = 0; i < 4; ++i) behind.m_Corners[i] = side.m_Corners[3 - i];
    behind.m_vCentre = side.m_vCentre;
    m_pPortals->ClipPortal(behind, view, narrowed);
    EXPECT_EQ(narrowed.m_uiPlaneCount, 0u);
}

TEST_F(PortalWalk, TheWalkDrawsWhatIsSeenThroughTheDoorsFromThreePlaces)
{
    BuildRooms();
    struct Place
    {
        float x, z;
        bool bAlongX;
        const char* pcRoom;
        std::set<std::string> drawn;
    };
    // Worked out by hand (90-degree view, boxes of half size 0.5):
    // 1. In A at the origin looking +z: a1; B through the door (|x| < z / 5:
    //    b1 at x 0 yes, b2 from x 3.5 no); C through both doors (|x| < z / 15 at
    //    z 19.5: 1.3); D's door lies outside the view.
    // 2. In B at z 8 looking +z: b1 (|x| < z - 8), not b2 (3.5 > 2.5); C
    //    through its door; A's door lies behind the eye.
    // 3. In A at the origin looking +x: D through its door (|z| < x / 5 at x
    //    9.5: 1.9 takes d1); a1 at z 2.5..3.5 lies outside |z| < x.
    const Place aPlaces[] = {
        {0, 0, false, "A", {"A", "B", "C", "a1", "b1", "c1"}},
        {0, 8, false, "B", {"B", "C", "b1", "c1"}},
        {0, 0, true, "A", {"A", "D", "d1"}},
    };
    for (const Place& place : aPlaces) {
        Look(place.x, 0, place.z, place.bAlongX);
        const std::set<std::string> drawn = DrawFrame();
        EXPECT_EQ(drawn, place.drawn) << place.pcRoom << " " << place.z;
        auto* pCurrent = dynamic_cast<VnSgAreaNode*>(m_Camera->GetCurrentArea());
        ASSERT_NE(pCurrent, nullptr);
        EXPECT_STREQ(pCurrent->GetName(), place.pcRoom);
    }
    // The camera is back where it stood, with its own view.
    EXPECT_EQ(m_Camera->GetWorldMatrix(Buffer()).vRowZ.x, 1.0f);
    EXPECT_EQ(m_Camera->GetFrustum().m_iClosed, 1);
}

namespace
{
// Records what the walk asks of the window.
class RecordingSink : public VnPortalViewSink
{
public:
    void QueueViewCommand(VnSgWindowNode*, VnSgCameraNode*, uint32_t uiClear, uint32_t uiColour, float fDepth,
                          uint32_t uiStencil, uint32_t uiPortal) override
    {
        m_Log.push_back("view " + std::to_string(uiClear) + " " + std::to_string(static_cast<int>(fDepth)) + " " +
                        std::to_string(uiStencil) + " " + std::to_string(uiPortal));
        m_uiColour = uiColour;
    }
    void DrawPortalPunch(const VnPortal& portal) override
    {
        m_Log.push_back("punch z " + std::to_string(static_cast<int>(portal.m_vCentre.z)));
    }
    std::vector<std::string> m_Log;
    uint32_t m_uiColour = 0;
};
} // namespace

TEST_F(PortalWalk, EachAreaSeenThroughADoorIsFramedByViewCommandsAndThePunchOnceAFrame)
{
    BuildRooms();
    RecordingSink sink;
    m_pPortals->SetViewSink(&sink);
    Look(0, 0, 0);
    DrawFrame();
    m_pPortals->SetViewSink(nullptr);
    const std::vector<std::string> expected = {
        "view 0 1 0 0",                               // the camera's own room
        "view 4 1 0 1", "punch z 5",  "view 0 0 0 0", // B through its door
        "view 4 1 0 1", "punch z 15", "view 0 0 0 0", // C through B's far door
        "view 0 0 0 0",                               // the camera restored
    };
    EXPECT_EQ(sink.m_Log, expected);
    EXPECT_EQ(sink.m_uiColour, 0xFFFF0000u);
    EXPECT_EQ(m_pA->GetAreaDefinition()->GetPortal(0)->m_bSeen, 1u);
    EXPECT_EQ(m_pA->GetAreaDefinition()->GetPortal(1)->m_bSeen, 0u);
    EXPECT_TRUE(m_pC->HasBaseFlags(VN_AREA_RENDERED));
}

TEST_F(PortalWalk, SwitchedOffEveryLinkedRoomIsDrawnAndEveryDoorSeen)
{
    BuildRooms();
    m_pPortals->ClearBaseFlagBits(VN_BF_ENABLED);
    Look(0, 0, -1);
    const std::set<std::string> drawn = DrawFrame();
    // The traversal draws each room under the ordinary view test (|x| < z + 1):
    // D's box reaches x 5 at z 5, d1 starts at x 9.5 with z below 0.5.
    EXPECT_EQ(drawn, (std::set<std::string>{"A", "B", "C", "D", "a1", "b1", "b2", "c1"}));
    for (VnSgAreaNode* pRoom : {m_pA, m_pB, m_pC, m_pD})
        for (uint32_t i = 0; i < pRoom->GetAreaDefinition()->GetPortalCount(); ++i)
            EXPECT_EQ(pRoom->GetAreaDefinition()->GetPortal(i)->m_bSeen, 1u) << pRoom->GetName();
}

TEST_F(PortalWalk, StartingTheManagerMakesItsOwnCameraAndCleanupLetsItGo)
{
    auto cameras = [this] {
        uint32_t uiCount = 0;
        for (VnNodeBase* p = m_pCameras->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p)) ++uiCount;
        return uiCount;
    };
    const uint32_t uiBefore = cameras();
    ASSERT_EQ(m_pPortals->GetPortalCamera(), nullptr);
    ASSERT_EQ(m_pPortals->OnInit(), 1);
    VnSgCameraNode* pCamera = m_pPortals->GetPortalCamera();
    ASSERT_NE(pCamera, nullptr);
    EXPECT_EQ(cameras(), uiBefore + 1);
    EXPECT_NE(pCamera, m_Camera.Get());
    m_pPortals->Cleanup();
    EXPECT_EQ(m_pPortals->GetPortalCamera(), nullptr);
}

TEST_F(PortalWalk, ACameraWalkingThroughADoorChangesRoomWithoutRolling)
{
    BuildRooms();
    Look(0, 0, 4);
    m_pPortals->TrackCamera(m_Camera.Get());
    ASSERT_EQ(m_Camera->GetCurrentArea(), m_pA);
    // Last frame at z 4, this frame at z 6: the point 0.2 ahead crosses z 5 inside the door.
    m_Camera->GetWorldMatrixForWrite(Buffer()).vTran.Set(0, 0, 6, 1);
    m_Camera->GetLocalMatrixForEdit()->vTran.Set(0, 0, 6, 1);
    m_pPortals->TrackCamera(m_Camera.Get());
    EXPECT_EQ(m_Camera->GetCurrentArea(), m_pB);
    EXPECT_EQ(m_pPortals->GetTransitionDuration(), 0.0f);
}

TEST_F(PortalWalk, ACameraThroughATiltedDoorIsRolledLevelOverAThirdOfASecond)
{
    // Near's door faces -z upright; Far's door of the same name is turned 90
    // degrees about z, so a camera coming out of it has its X axis vertical.
    VnSgAreaNode* pNear = Room("Near", VnVector4(-5, -5, -5, 0), VnVector4(5, 5, 5, 0),
                               {MakeDoor(VnVector4(0, 0, 5, 0), VnVector4(0, 0, -1, 0))}, {"Gate"});
    Door tilted = MakeDoor(VnVector4(100, 0, 5, 0), VnVector4(0, 0, -1, 0));
    for (VnVector4& c : tilted.m_a) c = VnVector4(100.0f - c.y, c.x - 100.0f, c.z, 0.0f);
    Room("Far", VnVector4(95, -5, -5, 0), VnVector4(105, 5, 5, 0), {tilted}, {"Gate"});
    ASSERT_EQ(pNear->GetAreaDefinition()->GetPortal(0)->m_bLinked, 1u);

    Look(0, 0, 4);
    m_pPortals->TrackCamera(m_Camera.Get());
    ASSERT_EQ(m_Camera->GetCurrentArea(), pNear);
    m_Camera->GetWorldMatrixForWrite(Buffer()).vTran.Set(0, 0, 6, 1);
    m_pPortals->TrackCamera(m_Camera.Get());
    EXPECT_STREQ(m_Camera->GetCurrentArea() ? m_Camera->GetCurrentArea()->GetName() : "", "Far");
    EXPECT_NEAR(std::fabs(m_Camera->GetLocalMatrixForEdit()->vRowX.y), 1.0f, 1e-5f);
    ASSERT_EQ(m_pPortals->GetTransitionDuration(), 0.3f);

    // 0.15 s: sin(45 degrees) of the way; 0.3 s: level, and the roll is over.
    m_frame.m_fDelta = 0.15f;
    m_Camera->GetWorldMatrixForWrite(Buffer()) = *m_Camera->GetLocalMatrixForEdit();
    m_Camera->SyncWorldMatrixBuffers();
    m_pPortals->TrackCamera(m_Camera.Get());
    const float fHalfway = std::fabs(m_Camera->GetLocalMatrixForEdit()->vRowX.y);
    EXPECT_GT(fHalfway, 0.05f);
    EXPECT_LT(fHalfway, 0.95f);
    // By hand: the roll of 90 degrees is q0 = (sin 45, cos 45) about the view axis, level q1 = (0, 1);
    // 0.7071 of the way along the chord, normalised: (0.2209, 0.9753), a roll of 25.53 degrees left,
    // whose sine is 0.4310. (The long way round, through -q1, would leave 45 degrees: 0.7071.)
    EXPECT_NEAR(fHalfway, 0.4310f, 1e-3f);
    m_pPortals->TrackCamera(m_Camera.Get());
    EXPECT_NEAR(m_Camera->GetLocalMatrixForEdit()->vRowX.y, 0.0f, 1e-5f);
    EXPECT_NEAR(m_Camera->GetLocalMatrixForEdit()->vRowY.y, 1.0f, 1e-5f);
    EXPECT_EQ(m_pPortals->GetTransitionDuration(), 0.0f);
    EXPECT_EQ(m_pPortals->GetTransitionTime(), 0.0f);
}

TEST_F(PortalWalk, DegenerateOrBentDoorsAreSkippedWithAMessage)
{
    VnTNodeRef<VnDefAreaNode> definition(new VnDefAreaNode());
    definition->SetName("Bad");
    m_Nodes.push_back(definition.Get());
    struct Case
    {
        Door door;
        const char* pcWhy;
    };
    Door line;
    for (int i = 0; i < 4; ++i) line.m_a[i] = VnVector4(static_cast<float>(i), 0, 0, 0);
    Door bent = MakeDoor(VnVector4(0, 0, 5, 0), VnVector4(0, 0, -1, 0));
    bent.m_a[3].z += 0.5f;
    Door nan = MakeDoor(VnVector4(0, 0, 5, 0), VnVector4(0, 0, -1, 0));
    nan.m_a[2].y = std::nanf("");
    const Case aCases[] = {{line, "degenerate"}, {bent, "not flat"}, {nan, "not a finite number"}};
    for (const Case& c : aCases) {
        VnTestLogCapture log;
        EXPECT_EQ(definition->AddPortal(c.door.m_a, nullptr), nullptr) << c.pcWhy;
        EXPECT_TRUE(log.Contains(c.pcWhy)) << log.GetText();
    }
    EXPECT_EQ(definition->GetPortalCount(), 0u);
    // Bent by less than a thousandth of its size: kept.
    Door flat = MakeDoor(VnVector4(0, 0, 5, 0), VnVector4(0, 0, -1, 0));
    flat.m_a[3].z += 0.0015f;
    EXPECT_NE(definition->AddPortal(flat.m_a, nullptr), nullptr);
}

TEST_F(PortalWalk, ADoorLeadingBackIntoItsOwnRoomEndsAfterAHundredLooks)
{
    // The front door is linked by name to the back door of the same room: an
    // endless corridor of rooms, each seen through the last.
    VnSgAreaNode* pHall = Room("Hall", VnVector4(-5, -5, -5, 0), VnVector4(5, 5, 5, 0),
                               {MakeDoor(VnVector4(0, 0, 5, 0), VnVector4(0, 0, -1, 0)),
                                MakeDoor(VnVector4(0, 0, -5, 0), VnVector4(0, 0, 1, 0))},
                               {"Loop", "Loop"});
    ASSERT_EQ(pHall->GetAreaDefinition()->GetPortal(0)->m_iPartner, 1);
    Look(0, 0, 0);
    DrawFrame();
    EXPECT_EQ(m_pPortals->GetLastTraversals(), VN_PORTAL_MAX_TRAVERSALS);
    EXPECT_EQ(m_Camera->GetWorldMatrix(Buffer()).vTran.z, 0.0f);
}

TEST_F(PortalWalk, ARoomThatLeavesTakesItsLinksWithIt)
{
    BuildRooms();
    VnTNodeRef<VnSgAreaNode> keep(m_pB);
    m_pB->Unlink(1, 1);
    EXPECT_EQ(m_pA->GetAreaDefinition()->GetPortal(0)->m_bLinked, 0u);
    EXPECT_EQ(m_pA->GetAreaDefinition()->GetPortal(0)->m_pLinkedArea.Get(), nullptr);
    EXPECT_EQ(m_pC->GetAreaDefinition()->GetPortal(0)->m_pLinkedArea.Get(), nullptr);
    Look(0, 0, 0);
    EXPECT_EQ(DrawFrame(), (std::set<std::string>{"A", "a1"}));
}
