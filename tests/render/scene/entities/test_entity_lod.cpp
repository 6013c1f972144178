// Level of detail and camera facing in the entity frame step: the
// definition's "HasLod" and "IsALod" become the transform bits the views
// show, a level-of-detail child joins its parent's list when it is made, the
// parent's render step selects the child whose switch distances hold the
// camera's squared distance, and a camera-facing entity takes the camera's
// axes with its own scale.
#include <gtest/gtest.h>

#include "core/object/VnAttribute.h"
#include "tests/render/scene/test_entity_frame_fixture.h"

namespace
{
using namespace vnentityframetest;

class EntityLod : public EntityFrameTest
{
protected:
    // An entity definition with the transform flags, the switch distances and,
    // when given, a mesh.
    VnTNodeRef<VnDefEntityNode> Definition(uint32_t uiTransformFlags, float fNear, float fFar,
                                           VnTNodeRef<VnResEntity> mesh)
    {
        VnTNodeRef<VnDefEntityNode> definition = m_pEntities->CreateDefEntity(1, 0);
        definition->m_uiVnDefTransformFlags = uiTransformFlags;
        definition->m_Lod.m_afValues[0] = fNear;
        definition->m_Lod.m_afValues[1] = fFar;
        if (mesh) definition->SetResource(mesh.Get());
        m_Nodes.push_back(definition.Get());
        if (mesh) m_Nodes.push_back(mesh.Get());
        return definition;
    }
    // The instance as the scene walk sees it: enabled, in the render pass,
    // drawn only when bActive.
    static void Ready(VnSgNode* pNode, bool bActive)
    {
        pNode->ClearBaseFlagBits(VN_BF_RESET_PENDING | VN_BF_ACTIVE_RENDER);
        pNode->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_RENDER_PASS | (bActive ? VN_BF_ACTIVE_RENDER : 0u));
    }
    VnSgEntityNode* Make(VnDefEntityNode* pDefinition)
    {
        VnTNodeRef<VnSgNode> instance;
        EXPECT_EQ(pDefinition->CreateInstance(instance, 0, "LodGroup", nullptr, 1), 1);
        m_Nodes.push_back(instance.Get());
        return dynamic_cast<VnSgEntityNode*>(instance.Get());
    }
    VnTNodeRef<VnResEntity> CubeMesh() { return Mesh({SectionSpec{{-1, -1, -1}, {1, 1, 1}}}); }
};

// The sixteen floats of the matrix, row by row.
void ExpectMatrix(const VnMatrix44& m, const float (&af)[16])
{
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ((&m.vRowX.x)[i], af[i]) << "element " << i;
}
} // namespace

TEST_F(EntityLod, TheDefinitionsLodBitsAreTheOnesTheTransformViewsShow)
{
    const VnAttribute* pTable = VnSgTransformNode::ms_pTypeRecord->GetAttributes();
    ASSERT_NE(pTable, nullptr);
    const VnAttribute* pHas = pTable->FindChild("HasLod");
    const VnAttribute* pIs = pTable->FindChild("IsALod");
    ASSERT_NE(pHas, nullptr);
    ASSERT_NE(pIs, nullptr);
    EXPECT_EQ(pHas->GetBitIndex(), 14);
    EXPECT_EQ(pIs->GetBitIndex(), 15);

    struct Case
    {
        uint32_t uiDefFlags;
        uint32_t uiBits; // of bits 14 to 16
    };
    // "IsALod" shows on bit 15 and marks the level-of-detail child on bit 16.
    const Case aCases[] = {{0, 0}, {VN_DTF_HAS_LOD, 1u << 14}, {VN_DTF_IS_A_LOD, (1u << 15) | (1u << 16)}};
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.uiDefFlags);
        VnTNodeRef<VnDefEntityNode> definition = Definition(VN_DTF_INHERIT | rCase.uiDefFlags, 5.0f, 50.0f, nullptr);
        VnSgEntityNode* pEntity = Make(definition.Get());
        ASSERT_NE(pEntity, nullptr);
        EXPECT_EQ(pEntity->GetTransformFlags() & (7u << 14), rCase.uiBits);
        EXPECT_EQ(pEntity->GetTransformFlags() & VN_TF_INHERIT, VN_TF_INHERIT);
        // The near and far switch distances are the limits the selection compares.
        EXPECT_EQ(pEntity->GetLodLower(), 5.0f);
        EXPECT_EQ(pEntity->GetLodUpper(), 50.0f);
        // A reset keeps them.
        pEntity->Reset();
        EXPECT_EQ(pEntity->GetTransformFlags() & (7u << 14), rCase.uiBits);
    }
}

TEST_F(EntityLod, TheParentSelectsTheChildWhoseSwitchDistancesHoldTheScaledSquaredDistance)
{
    // A group at the origin without a mesh of its own; the near child for
    // squared distances 0..100 (camera distance 10), the far one for 100..400
    // (distance 20). Both limits are strict: at exactly 10 and 20 nothing is drawn.
    VnTNodeRef<VnDefEntityNode> group = Definition(VN_DTF_INHERIT | VN_DTF_HAS_LOD, -1.0f, -1.0f, nullptr);
    VnTNodeRef<VnResEntity> nearMesh = CubeMesh(), farMesh = CubeMesh();
    VnTNodeRef<VnDefEntityNode> nearChild = Definition(VN_DTF_INHERIT | VN_DTF_IS_A_LOD, 0.0f, 100.0f, nearMesh);
    VnTNodeRef<VnDefEntityNode> farChild = Definition(VN_DTF_INHERIT | VN_DTF_IS_A_LOD, 100.0f, 400.0f, farMesh);
    group->AddChild(nearChild.Get());
    group->AddChild(farChild.Get());

    VnSgEntityNode* pGroup = Make(group.Get());
    ASSERT_NE(pGroup, nullptr);
    auto* pNear = dynamic_cast<VnSgEntityNode*>(pGroup->GetFirstChild());
    ASSERT_NE(pNear, nullptr);
    auto* pFar = dynamic_cast<VnSgEntityNode*>(pNear->GetNextSibling());
    ASSERT_NE(pFar, nullptr);
    ASSERT_EQ(pNear->GetMesh(), nearMesh.Get());
    // Making the children put them in the group's list, by descending upper limit.
    EXPECT_EQ(pGroup->GetLodNext(), pFar);
    EXPECT_EQ(pFar->GetLodNext(), pNear);
    EXPECT_EQ(pNear->GetLodNext(), nullptr);
    Ready(pGroup, true);
    Ready(pNear, false);
    Ready(pFar, false);
    pNear->SetName("NearLod");
    pFar->SetName("FarLod");

    struct Case
    {
        float fCameraZ;
        float fVertFov;
        VnSgEntityNode* pExpect;
    };
    const Case aCases[] = {
        {-9.9f, 90.0f, pNear},    // 98.01
        {-10.0f, 90.0f, nullptr}, // 100: the far end of one, the near end of the other
        {-10.1f, 90.0f, pFar},    // 102.01
        {-19.9f, 90.0f, pFar},    // 396.01
        {-20.0f, 90.0f, nullptr}, // 400
        {-20.1f, 90.0f, nullptr}, // 404.01
        {-9.9f, 90.0f, pNear},    // back near: the far child is no longer drawn
        // A vertical field of 30 degrees scales by tan 30 / tan 60 = 1/3: 144 / 3 = 48.
        {-12.0f, 30.0f, pNear},
    };
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(testing::Message() << rCase.fCameraZ << " at " << rCase.fVertFov);
        NextFrame();
        m_Camera->SetVertFov(rCase.fVertFov);
        PlaceCamera(0.0f, 0.0f, rCase.fCameraZ);
        Walk(pGroup);
        EXPECT_EQ(pGroup->GetSelectedLod(), rCase.pExpect);
        EXPECT_EQ(pNear->HasBaseFlags(VN_BF_ACTIVE_RENDER), rCase.pExpect == pNear);
        EXPECT_EQ(pFar->HasBaseFlags(VN_BF_ACTIVE_RENDER), rCase.pExpect == pFar);
        // Only the selected child's section is drawn.
        std::vector<const VnNodeBase*> drawn;
        for (const VnRenderCommand* p : ListCommands(VN_RL_DEFAULT_OPAQUE)) drawn.push_back(p->m_pMesh);
        const std::vector<const VnNodeBase*> expected =
            rCase.pExpect ? std::vector<const VnNodeBase*>{rCase.pExpect->GetMesh()} : std::vector<const VnNodeBase*>{};
        EXPECT_EQ(drawn, expected);
        // The debug text names the current level-of-detail node.
        VnString text;
        pGroup->GetDisplayText(text);
        const std::string sText = text.GetCStr();
        EXPECT_EQ(sText.find("CurrentLOD: NearLod") != std::string::npos, rCase.pExpect == pNear) << sText;
        EXPECT_EQ(sText.find("CurrentLOD: FarLod") != std::string::npos, rCase.pExpect == pFar) << sText;
        EXPECT_EQ(sText.find("CurrentLOD") != std::string::npos, rCase.pExpect != nullptr) << sText;
    }
}

TEST_F(EntityLod, ACameraFacingEntityTakesTheCameraAxesAndKeepsItsScale)
{
    // The camera turned a quarter about y: its x axis is -z, its z axis +x.
    VnMatrix44& camera = *m_Camera->GetLocalMatrixForEdit();
    camera.vRowX.Set(0.0f, 0.0f, -1.0f, 0.0f);
    camera.vRowY.Set(0.0f, 1.0f, 0.0f, 0.0f);
    camera.vRowZ.Set(1.0f, 0.0f, 0.0f, 0.0f);
    camera.vTran.Set(-10.0f, 4.0f, 5.0f, 1.0f);
    m_Camera->UpdateWorldMatrix();
    m_Camera->SyncWorldMatrixBuffers();
    m_Camera->Update();

    // Scaled 2, 3 and 4 along its own axes, 10 ahead of the camera.
    struct Case
    {
        int32_t iFace;
        float afWorld[16];
    };
    const Case aCases[] = {
        // Row x = -(camera x) * 2, row y = camera y * 3, row z = -(camera z) * 4; the position stays.
        {1, {0, 0, 2, 0, 0, 3, 0, 0, -4, 0, 0, 0, 0, 4, 5, 1}},
        // Not facing: the world matrix is the entity's own.
        {0, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 4, 5, 1}},
    };
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.iFace);
        NextFrame();
        VnSgEntityNode* pEntity = Cube(0.0f, 4.0f, 5.0f);
        VnMatrix44& local = *pEntity->GetLocalMatrixForEdit();
        local.vRowX.Set(2.0f, 0.0f, 0.0f, 0.0f);
        local.vRowY.Set(0.0f, 3.0f, 0.0f, 0.0f);
        local.vRowZ.Set(0.0f, 0.0f, 4.0f, 0.0f);
        pEntity->UpdateWorldMatrix();
        pEntity->SyncWorldMatrixBuffers();
        pEntity->SetFaceCameraOverride(rCase.iFace);
        // Twice: facing an already facing matrix changes nothing.
        Walk(pEntity);
        ExpectMatrix(pEntity->GetWorldMatrix(Buffer()), rCase.afWorld);
        Walk(pEntity);
        ExpectMatrix(pEntity->GetWorldMatrix(Buffer()), rCase.afWorld);
        // The entity is drawn with the matrix it faces with.
        EXPECT_GE(ListLength(VN_RL_DEFAULT_OPAQUE), 1u);
    }
}
