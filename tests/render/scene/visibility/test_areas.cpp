// Areas: the point queries, the subtree update as a job with the area as the
// current area, portal-culled and loading areas, the sky box that follows the
// eye, rooms without doors drawn by the ordinary traversal, and the stored
// area header with its doors named by tracks.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "core/object/VnAttributeTrack.h"
#include "core/object/VnStoredImage.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgSceneNode.h"
#include "tests/render/scene/visibility/test_rooms_fixture.h"
#include "tests/support/engine/VnTestBytes.h"

namespace
{
using namespace vnroomstest;

// Remembers the current area each time it updates.
class Watcher : public VnSgNode
{
public:
    void Update() override { m_Seen.push_back(VnSceneGraphManager::GetInstance()->GetCurrentArea()); }
    std::vector<VnSgNode*> m_Seen;
};

// Remembers the scene, area and local scope current each time it updates.
class ScopeWatcher : public VnSgNode
{
public:
    void Update() override
    {
        VnSceneGraphManager* pGraph = VnSceneGraphManager::GetInstance();
        m_Seen.push_back({pGraph->GetCurrentScene(), pGraph->GetCurrentArea(), VnGetUpdateContextNode()});
    }
    struct Scopes
    {
        VnSgNode* pScene;
        VnSgNode* pArea;
        VnSgNode* pLocal;
    };
    std::vector<Scopes> m_Seen;
};

using Areas = RoomsTest;
} // namespace

TEST_F(Areas, PointQueriesTakeTheFacesAndSkipDisabledOrParentlessAreas)
{
    VnSgAreaNode* pHall = Room("Hall", VnVector4(0, 0, 0, 0), VnVector4(4, 4, 4, 0), {});
    VnNodeRef found;
    m_pAreas->FindAreaAt(found, VnVector4(4, 2, 0, 0)); // on two faces
    EXPECT_EQ(found.Get(), pHall);
    m_pAreas->FindAreaAt(found, VnVector4(4.01f, 2, 2, 0));
    EXPECT_EQ(found.Get(), nullptr);
    m_pAreas->FindActiveAreaAt(found, VnVector4(2, 2, 2, 0));
    EXPECT_EQ(found.Get(), pHall);
    pHall->ClearBaseFlagBits(VN_BF_ENABLED);
    m_pAreas->FindActiveAreaAt(found, VnVector4(2, 2, 2, 0));
    EXPECT_EQ(found.Get(), nullptr);
    m_pAreas->FindAreaAt(found, VnVector4(2, 2, 2, 0));
    EXPECT_EQ(found.Get(), pHall);
    pHall->SetBaseFlagBits(VN_BF_ENABLED);
    VnTNodeRef<VnSgAreaNode> keep(pHall);
    pHall->Unlink(1, 1);
    m_pAreas->FindActiveAreaAt(found, VnVector4(2, 2, 2, 0));
    EXPECT_EQ(found.Get(), nullptr);
}

TEST_F(Areas, TheSubtreeUpdatesWithTheAreaCurrentUnlessCulledOrLoading)
{
    VnSgAreaNode* pOpen = Room("Open", VnVector4(0, 0, 0, 0), VnVector4(4, 4, 4, 0), {});
    VnSgAreaNode* pShut = Room("Shut", VnVector4(10, 0, 0, 0), VnVector4(14, 4, 4, 0),
                               {MakeDoor(VnVector4(12, 2, 4, 0), VnVector4(0, 0, -1, 0))});
    VnTNodeRef<Watcher> inOpen(new Watcher()), inShut(new Watcher());
    for (Watcher* p : {inOpen.Get(), inShut.Get()}) p->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE);
    pOpen->AddChild(inOpen.Get());
    pShut->AddChild(inShut.Get());
    VnSceneGraphManager::GetInstance()->SetCurrentArea(nullptr);

    // The walk has not drawn "Shut" (rendered flag clear, doors linked or not):
    // it is portal-culled and not updated; its sibling still is.
    pShut->SetBaseFlagBits(VN_AREA_LINKED_PORTALS);
    pShut->ClearBaseFlagBits(VN_AREA_RENDERED);
    m_Root->GetFirstChild()->UpdateTree(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE);
    ASSERT_EQ(inOpen->m_Seen.size(), 1u);
    EXPECT_EQ(inOpen->m_Seen[0], pOpen);
    EXPECT_TRUE(inShut->m_Seen.empty());
    EXPECT_EQ(VnSceneGraphManager::GetInstance()->GetCurrentArea(), nullptr);

    // Drawn through a door: updated.
    pShut->SetBaseFlagBits(VN_AREA_RENDERED);
    m_Root->GetFirstChild()->UpdateTree(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE);
    ASSERT_EQ(inShut->m_Seen.size(), 1u);
    EXPECT_EQ(inShut->m_Seen[0], pShut);

    // Still loading: neither it nor (as the first sibling) the others.
    ASSERT_EQ(inOpen->m_Seen.size(), 2u);
    VnSgNode* pFirst = m_Root->GetFirstChild();
    pFirst->SetExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
    m_Root->GetFirstChild()->UpdateTree(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE);
    EXPECT_EQ(inOpen->m_Seen.size(), 2u);
    EXPECT_EQ(inShut->m_Seen.size(), 1u);
    pFirst->ClearExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
    inOpen->Unlink(0, 1);
    inShut->Unlink(0, 1);
}

TEST_F(Areas, AJobRunOnAWorkerHasTheScopesOfTheWalkThatQueuedItAndLeavesOtherThreadsAlone)
{
    VnSgAreaNode* pRoom = Room("Room", VnVector4(0, 0, 0, 0), VnVector4(4, 4, 4, 0), {});
    VnTNodeRef<ScopeWatcher> inRoom(new ScopeWatcher());
    inRoom->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE);
    pRoom->AddChild(inRoom.Get());
    VnSceneGraphManager* pGraph = VnSceneGraphManager::GetInstance();
    VnTNodeRef<VnSgSceneNode> scene;
    pGraph->CreateSceneNode(scene);
    VnTNodeRef<VnSgNode> outer(new VnSgNode());

    // The walk queues the job (run at once here, without workers) with its scene and scope current.
    pGraph->SetCurrentScene(scene.Get());
    pGraph->SetCurrentArea(nullptr);
    VnSetUpdateContextNode(outer.Get());
    pRoom->ClearExtFlagBits(VN_EF_CONTEXT_NODE); // not a local scope itself: the walk's stays
    pRoom->UpdateTree(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE);
    pGraph->SetCurrentScene(nullptr);
    VnSetUpdateContextNode(nullptr);

    // A compute worker runs the job again: it has no scopes of its own.
    VnSgNode* pWorkerSawArea = pRoom;
    pGraph->SetCurrentArea(inRoom.Get());
    std::thread worker([&] {
        pWorkerSawArea = pGraph->GetCurrentArea();
        pRoom->RunJob(nullptr);
    });
    worker.join();
    EXPECT_EQ(pWorkerSawArea, nullptr);
    EXPECT_EQ(pGraph->GetCurrentArea(), inRoom.Get());
    pGraph->SetCurrentArea(nullptr);
    ASSERT_EQ(inRoom->m_Seen.size(), 2u);
    for (const ScopeWatcher::Scopes& seen : inRoom->m_Seen) {
        EXPECT_EQ(seen.pScene, scene.Get());
        EXPECT_EQ(seen.pArea, pRoom);
        EXPECT_EQ(seen.pLocal, outer.Get());
    }

    // An area that is a local scope is its children's scope.
    pRoom->SetExtFlagBits(VN_EF_CONTEXT_NODE);
    pRoom->UpdateTree(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE);
    ASSERT_EQ(inRoom->m_Seen.size(), 3u);
    EXPECT_EQ(inRoom->m_Seen[2].pLocal, pRoom);
    EXPECT_EQ(VnGetUpdateContextNode(), nullptr);
    inRoom->Unlink(0, 1);
}

TEST_F(Areas, ASkyBoxFollowsTheEyeAndARoomWithoutDoorsIsDrawnByTheTraversal)
{
    VnSgAreaNode* pSky = Room("Sky", VnVector4(-50, -50, -50, 0), VnVector4(50, 50, 50, 0), {});
    pSky->m_uiSkyBox = 1;
    Thing("cloud", pSky, 0, 0, 30);
    Look(3, 4, 5);
    const std::set<std::string> drawn = DrawFrame();
    EXPECT_EQ(drawn, (std::set<std::string>{"Sky", "cloud"}));
    const VnVector4& t = pSky->GetLocalMatrixForEdit()->vTran;
    EXPECT_EQ(t.x, 3.0f);
    EXPECT_EQ(t.y, 4.0f);
    EXPECT_EQ(t.z, 5.0f);
    EXPECT_TRUE(pSky->HasBaseFlags(VN_AREA_VISIBLE));
    EXPECT_FALSE(pSky->HasBaseFlags(VN_AREA_LINKED_PORTALS));
}

TEST_F(Areas, TheStoredHeaderGivesFogFlagsAndDoorsNamedByTracks)
{
    // 352 bytes of header, then two doors of 64 bytes at 352: the first a
    // door of half size 1 at z 5 facing -z, the second a line (skipped).
    std::vector<uint8_t> image(480, 0);
    VnTestPutF(image, 140, 2.0f);  // FogNear
    VnTestPutF(image, 144, 30.0f); // FogFar
    VnTestPutF(image, 160, 0.5f);  // FogColour green
    VnTestPutF(image, 172, 7.0f);  // RaylieghHeight
    VnTestPut32(image, 308, VN_RDF_NORMAL_WINDOWS | VN_RDF_RESET_LIGHT_STACK);
    VnTestPut32(image, 336, 2);
    VnTestPut32(image, 344, 352);
    const float afDoor[4][3] = {{-1, 1, 5}, {1, 1, 5}, {1, -1, 5}, {-1, -1, 5}};
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t k = 0; k < 3; ++k) VnTestPutF(image, 352 + 16 * c + 4 * k, afDoor[c][k]);
    for (uint32_t c = 0; c < 4; ++c) VnTestPutF(image, 416 + 16 * c, static_cast<float>(c));

    VnDefAreaHeader header;
    header.m_name = "Cellar";
    VnImageDecodeFunction pfnDecode = VnFindImageDecoder(VN_CLASSID("VMAH"));
    ASSERT_NE(pfnDecode, nullptr);
    ASSERT_EQ(pfnDecode(&header, VnStoredImage(image.data(), 480)), 1);
    EXPECT_EQ(header.m_Fog.FogFar, 30.0f);
    EXPECT_EQ(header.m_Fog.FogColour.y, 0.5f);
    EXPECT_EQ(header.m_Scatter.RaylieghHeight, 7.0f);
    ASSERT_EQ(header.m_PortalCorners.size(), 2u);
    EXPECT_EQ(header.m_PortalCorners[0].m_a[2].x, 1.0f);

    header.m_pTracks = VnAttributeTrack::CreateText("Portal 0", 3, "Cellar door");
    VnTestLogCapture log;
    ASSERT_EQ(header.CreateDefNode(), 1);
    auto* pDefinition = dynamic_cast<VnDefAreaNode*>(header.GetDefinition());
    ASSERT_NE(pDefinition, nullptr);
    m_Nodes.push_back(pDefinition);
    ASSERT_EQ(pDefinition->GetPortalCount(), 1u);
    EXPECT_EQ(pDefinition->GetPortal(0)->m_Name, "Cellar door");
    EXPECT_EQ(pDefinition->GetPortal(0)->m_Plane.z, -1.0f);
    EXPECT_TRUE(log.Contains("portal 1 is degenerate")) << log.GetText();
    EXPECT_EQ(pDefinition->m_Fog.FogNear, 2.0f);
    EXPECT_EQ(pDefinition->m_uiRenderDefFlags & VN_RDF_RESET_LIGHT_STACK, VN_RDF_RESET_LIGHT_STACK);

    // The doors' array one byte past the image, or more doors than an area may have: refused.
    EXPECT_EQ(pfnDecode(&header, VnStoredImage(image.data(), 479)), 0);
    VnTestPut32(image, 336, 256);
    EXPECT_EQ(pfnDecode(&header, VnStoredImage(image.data(), 480)), 0);
}
