// Rooms joined by portals, drawn in the entity fixture's window: areas whose
// meshes are their room boxes, doors whose corners follow the engine's
// convention (top-left first, clockwise as seen from inside the owning room,
// so the normal points into the room), boxes placed in the rooms, and the
// names of the meshes that reached the opaque list.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "render/scene/visibility/VnArea.h"
#include "render/scene/visibility/VnPortal.h"
#include "tests/render/scene/test_entity_frame_fixture.h"

namespace vnroomstest
{
using namespace vnentityframetest;

struct Door
{
    VnVector4 m_a[4];
};

// A square door of half size h centred at c, whose room lies on the side the
// inward normal n points to (n an axis direction, the door upright).
inline Door MakeDoor(const VnVector4& c, const VnVector4& n, float h = 1.0f)
{
    const VnVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
    const VnVector4 right = up.Cross3(-n); // looking out of the room through the door
    Door d;
    d.m_a[0] = c - right * h + up * h;
    d.m_a[1] = c + right * h + up * h;
    d.m_a[2] = c + right * h - up * h;
    d.m_a[3] = c - right * h - up * h;
    return d;
}

class RoomsTest : public EntityFrameTest
{
protected:
    void SetUpFrame() override
    {
        m_pPortals = VnPortalManager::GetInstance();
        m_pAreas = VnAreaManager::GetInstance();
        ASSERT_NE(m_pPortals, nullptr);
        ASSERT_NE(m_pAreas, nullptr);
        m_pPortals->SetBaseFlagBits(VN_BF_ENABLED);
        m_Root = VnTNodeRef<VnSgNode>(new VnSgNode());
        m_Root->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_RENDER_PASS | VN_BF_ACTIVE_UPDATE);
    }
    void TearDown() override
    {
        if (m_pAreas) m_pAreas->Close();
        m_Named.clear();
        while (VnSgNode* pChild = m_Root ? m_Root->GetFirstChild() : nullptr) pChild->Unlink(1, 1);
        m_Root = nullptr;
        EntityFrameTest::TearDown();
    }

    // A registered area definition over the box with the doors (named when
    // names are given), and its instance under the root.
    VnSgAreaNode* Room(const char* pcName, const VnVector4& vMin, const VnVector4& vMax,
                       const std::vector<Door>& rDoors, const std::vector<const char*>& rNames = {})
    {
        VnTNodeRef<VnDefAreaNode> definition(new VnDefAreaNode());
        definition->SetName(pcName);
        EXPECT_EQ(m_pAreas->AddDefNode(definition.Get()), 1);
        for (size_t i = 0; i < rDoors.size(); ++i)
            definition->AddPortal(rDoors[i].m_a, i < rNames.size() ? rNames[i] : nullptr);
        SectionSpec box{{vMin.x, vMin.y, vMin.z}, {vMax.x, vMax.y, vMax.z}};
        VnTNodeRef<VnResEntity> mesh = Mesh({box});
        definition->SetResource(mesh.Get());
        VnTNodeRef<VnSgNode> instance;
        EXPECT_EQ(definition->CreateInstance(instance, 0, pcName, m_Root.Get(), 0), 1);
        auto* pArea = dynamic_cast<VnSgAreaNode*>(instance.Get());
        EXPECT_NE(pArea, nullptr);
        pArea->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        pArea->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
        pArea->UpdateWorldMatrix();
        pArea->SyncWorldMatrixBuffers();
        pArea->UpdateBounds();
        Name(mesh.Get(), pcName);
        m_Nodes.push_back(definition.Get());
        m_Nodes.push_back(mesh.Get());
        return pArea;
    }
    // A box of half size 0.5 at the point, a child of the room.
    VnSgEntityNode* Thing(const char* pcName, VnSgNode* pRoom, float x, float y, float z)
    {
        VnTNodeRef<VnResEntity> mesh = Mesh({SectionSpec{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}});
        VnTNodeRef<VnDefEntityNode> definition = m_pEntities->CreateDefEntity(1, 0);
        definition->SetResource(mesh.Get());
        VnTNodeRef<VnSgNode> instance;
        EXPECT_EQ(definition->CreateInstance(instance, 0, pcName, pRoom, 0), 1);
        auto* pThing = dynamic_cast<VnSgEntityNode*>(instance.Get());
        pThing->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        pThing->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_RENDER_PASS);
        pThing->GetLocalMatrixForEdit()->vTran.Set(x, y, z, 1.0f);
        pThing->UpdateWorldMatrix();
        pThing->SyncWorldMatrixBuffers();
        Name(mesh.Get(), pcName);
        m_Nodes.push_back(definition.Get());
        m_Nodes.push_back(mesh.Get());
        return pThing;
    }
    void Name(VnResEntity* pMesh, const char* pcName) { m_Named[pMesh->m_Sections.data()] = pcName; }
    // The camera at the point looking along +z (bAlongX: along +x), both buffers.
    void Look(float x, float y, float z, bool bAlongX = false)
    {
        VnMatrix44* pLocal = m_Camera->GetLocalMatrixForEdit();
        *pLocal = VnMatrix44::MakeIdentity();
        if (bAlongX) {
            pLocal->vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
            pLocal->vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
        }
        PlaceCamera(x, y, z);
    }
    // One frame of the scene as the window walks it: the rooms from the first.
    std::set<std::string> DrawFrame()
    {
        NextFrame();
        if (VnSgNode* pFirst = m_Root->GetFirstChild()) pFirst->RenderTree(0x281u);
        std::set<std::string> drawn;
        for (VnRenderCommand* p : ListCommands(VN_RL_DEFAULT_OPAQUE)) {
            for (const auto& [pSections, name] : m_Named)
                if (p->m_pBatch == pSections) drawn.insert(name);
        }
        return drawn;
    }

    VnPortalManager* m_pPortals = nullptr;
    VnAreaManager* m_pAreas = nullptr;
    VnTNodeRef<VnSgNode> m_Root;
    std::map<const void*, std::string> m_Named;
};
} // namespace vnroomstest
