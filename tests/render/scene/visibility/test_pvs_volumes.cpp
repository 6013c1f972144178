// Visibility-set volumes: grid indices and cell boxes, the strict inside test,
// the faces gathered for a view direction, the owner link from the name, and
// the manager's answers to the entity code.
#include <gtest/gtest.h>

#include <vector>

#include "render/core/VnCameraNode.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/visibility/VnPvsVolume.h"
#include "tests/render/scene/test_scene_types_fixture.h"

namespace
{
class PvsTest : public SceneTypesTest
{
protected:
    void SetUpScene() override
    {
        m_pManager = VnPVSManager::GetInstance();
        ASSERT_NE(m_pManager, nullptr);
        m_pManager->SetBaseFlagBits(VN_BF_ENABLED);
    }
    // A volume over the box with unit cells, made from its header.
    VnDefPvsVolumeNode* Volume(const char* pcName, const VnVector4& vMin, const VnVector4& vMax)
    {
        VnDefPvsVolumeHeader header;
        header.m_name = pcName;
        header.m_Bounds.Set(vMin, vMax);
        EXPECT_EQ(header.CreateDefNode(), 1);
        auto* pVolume = dynamic_cast<VnDefPvsVolumeNode*>(header.GetDefinition());
        EXPECT_NE(pVolume, nullptr);
        m_Nodes.push_back(pVolume);
        return pVolume;
    }
    // Cell data: one cell at grid index uiAt whose face f holds bit f; the
    // rest of the lookup table is empty.
    void GiveCells(VnDefPvsVolumeNode* pVolume, uint32_t uiLookupSize, uint32_t uiAt)
    {
        VnTNodeRef<VnResPvsVolume> cells(new VnResPvsVolume());
        cells->m_Cells.resize(1);
        for (uint32_t f = 0; f < 6; ++f) {
            cells->m_Cells[0].m_aFaces[f].Resize(32);
            cells->m_Cells[0].m_aFaces[f].m_auiWords[0] = 1u << f;
        }
        cells->m_CellLookup.assign(uiLookupSize, int16_t{-1});
        cells->m_CellLookup[uiAt] = 0;
        pVolume->SetResource(cells.Get());
        EXPECT_EQ(cells->OnLoaded(), 1);
        m_Nodes.push_back(cells.Get());
    }
    // A camera at the point looking along +y (its forward axis is world +y).
    VnSgCameraNode* Camera(const VnVector4& vAt)
    {
        VnTNodeRef<VnSgCameraNode> camera(new VnSgCameraNode());
        VnMatrix44 matrix = VnMatrix44::MakeIdentity();
        matrix.vRowY = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
        matrix.vRowZ = VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
        matrix.vTran = VnVector4(vAt.x, vAt.y, vAt.z, 1.0f);
        for (uint32_t i = 0; i < 2; ++i) camera->GetWorldMatrixForWrite(i) = matrix;
        camera->BuildFrustumFromMatrix(matrix);
        m_Nodes.push_back(camera.Get());
        return camera.Get();
    }

    VnPVSManager* m_pManager = nullptr;
};

TEST_F(PvsTest, GridIndicesRunXThenZThenYAndCellsInvertThem)
{
    // 4 x 2 x 3 cells of size 1: nx 4, nz 3.
    VnDefPvsVolumeNode* pVolume = Volume("V", VnVector4(0, 0, 0, 0), VnVector4(4, 2, 3, 0));
    EXPECT_EQ(pVolume->GetCellIndex(VnVector4(2.5f, 1.5f, 1.5f, 0)), 18u); // 2 + 4*1 + 12*1
    EXPECT_EQ(pVolume->GetCellIndex(VnVector4(0.5f, 0.5f, 0.5f, 0)), 0u);
    EXPECT_EQ(pVolume->GetCellIndex(VnVector4(3.9f, 1.9f, 2.9f, 0)), 23u);
    const VnVector4 vOrigin = pVolume->GetCellOrigin(18);
    EXPECT_EQ(vOrigin.x, 2.0f);
    EXPECT_EQ(vOrigin.y, 1.0f);
    EXPECT_EQ(vOrigin.z, 1.0f);
    const VnAabb box = pVolume->GetCellBounds(18);
    EXPECT_EQ(box.m_vMin.x, 2.0f);
    EXPECT_EQ(box.m_vMax.x, 3.0f);
    EXPECT_EQ(box.m_vMax.y, 2.0f);
    EXPECT_EQ(box.m_vMax.z, 2.0f);

    // Extents that are not whole cells keep fractional counts: nx = nz = 2.5.
    VnDefPvsVolumeNode* pOdd = Volume("W", VnVector4(0, 0, 0, 0), VnVector4(2.5f, 1, 2.5f, 0));
    EXPECT_EQ(pOdd->GetCellIndex(VnVector4(2.2f, 0.5f, 1.5f, 0)), 4u); // 2 + 2.5 = 4.5, truncated
}

TEST_F(PvsTest, CellLookupIsStrictlyInsideAndSkipsEmptyOrMissingEntries)
{
    VnDefPvsVolumeNode* pVolume = Volume("V", VnVector4(0, 0, 0, 0), VnVector4(4, 2, 3, 0));
    GiveCells(pVolume, 20, 18);
    uint32_t uiIndex = 0;
    EXPECT_NE(pVolume->FindCell(VnVector4(2.5f, 1.5f, 1.5f, 0), uiIndex), nullptr);
    EXPECT_EQ(uiIndex, 18u);
    EXPECT_EQ(pVolume->FindCell(VnVector4(0.0f, 1.5f, 1.5f, 0), uiIndex), nullptr); // on the minimum face
    EXPECT_EQ(pVolume->FindCell(VnVector4(4.0f, 1.5f, 1.5f, 0), uiIndex), nullptr); // on the maximum face
    EXPECT_EQ(pVolume->FindCell(VnVector4(0.5f, 0.5f, 0.5f, 0), uiIndex), nullptr); // entry -1
    EXPECT_EQ(pVolume->FindCell(VnVector4(3.5f, 1.5f, 2.5f, 0), uiIndex), nullptr); // index 23, past the table
}

TEST_F(PvsTest, CameraInACellGathersTheFacesTowardsTheViewAndLinksToItsEntity)
{
    VnTNodeRef<VnDefEntityNode> hall(new VnDefEntityNode());
    hall->SetName("Hall");
    ASSERT_EQ(VnEntityManager::ms_pInstance->AddDefNode(hall.Get()), 1);
    m_Nodes.push_back(hall.Get());

    VnDefPvsVolumeNode* pVolume = Volume("Set1Owner:Hall", VnVector4(0, 0, 0, 0), VnVector4(4, 2, 3, 0));
    GiveCells(pVolume, 24, 18);
    EXPECT_EQ(pVolume->m_VisibleSections.m_uiWordCount, 1u);
    ASSERT_EQ(hall->m_aPvsVolumes.GetCount(), 1u);
    EXPECT_EQ(hall->m_aPvsVolumes[0], pVolume);
    EXPECT_EQ(pVolume->m_pOwnerEntity.Get(), hall.Get());
    EXPECT_EQ(m_pManager->GetVolumeCount(), 1u);

    VnSgCameraNode* pCamera = Camera(VnVector4(2.5f, 1.5f, 1.5f, 0));
    const VnVector4& vView = pCamera->GetFrustum().m_aPlanes[VnFrustum::PLANE_NEAR];
    ASSERT_EQ(vView.x, 0.0f);
    ASSERT_GT(vView.y, 0.0f);
    ASSERT_EQ(vView.z, 0.0f);

    VnNodeBase* const* ppVolumes = hall->m_aPvsVolumes.GetData();
    EXPECT_EQ(m_pManager->TestVolumes(ppVolumes, 1, pCamera), 1u);
    // Looking along +y: x-ve, x+ve, z+ve, z-ve (dot 0) and y+ve; not y-ve.
    EXPECT_EQ(pVolume->m_VisibleSections.m_auiWords[0], 0x37u);
    EXPECT_TRUE(m_pManager->IsSectionVisible(ppVolumes, 1, 2));
    EXPECT_FALSE(m_pManager->IsSectionVisible(ppVolumes, 1, 3));
    EXPECT_FALSE(m_pManager->IsSectionVisible(ppVolumes, 1, 31));
    EXPECT_TRUE(m_pManager->IsSectionVisible(ppVolumes, 1, 32)); // not described by the set

    VnEntityFrameServices::CameraCell aCells[2];
    ASSERT_EQ(m_pManager->FindCameraCells(ppVolumes, 1, pCamera, aCells, 2), 1u);
    EXPECT_EQ(aCells[0].m_iVolume, 0);
    EXPECT_EQ(aCells[0].m_iCell, 18);
    EXPECT_EQ(aCells[0].m_uiVisibleSections, 5u);
    EXPECT_EQ(aCells[0].m_vMin.x, 2.0f);

    // Outside every cell, while loading, or with the manager off: no cell.
    VnSgCameraNode* pOutside = Camera(VnVector4(9.0f, 1.0f, 1.0f, 0));
    EXPECT_EQ(m_pManager->TestVolumes(ppVolumes, 1, pOutside), 0u);
    EXPECT_EQ(pVolume->m_VisibleSections.m_auiWords[0], 0u);
    pVolume->SetExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
    EXPECT_EQ(m_pManager->TestVolumes(ppVolumes, 1, pCamera), 0u);
    pVolume->ClearExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
    m_pManager->ClearBaseFlagBits(VN_BF_ENABLED);
    EXPECT_EQ(m_pManager->TestVolumes(ppVolumes, 1, pCamera), 0u);
    EXPECT_FALSE(m_pManager->IsPvsEnabled());
}

TEST_F(PvsTest, VolumeNamingNoEntityStaysUnlinked)
{
    VnDefPvsVolumeNode* pVolume = Volume("Owner:Nowhere", VnVector4(0, 0, 0, 0), VnVector4(1, 1, 1, 0));
    GiveCells(pVolume, 1, 0);
    EXPECT_FALSE(pVolume->m_pOwnerEntity);
}
} // namespace
