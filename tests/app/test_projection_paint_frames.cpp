// Projection paint in the running program: a stage made for the first scene's
// textured crate and its material's first layer is cleared and painted with the effects' soft dot
// from a projector standing back from it. The renderer draws both passes as windows of
// the frame into the stage's texture, which is read back texel by texel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/maths/VnAabb.h"
#include "core/maths/VnMatrix44.h"
#include "core/object/VnNodeCast.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnTextureServices.h"
#include "effects/VnSfxManager.h"
#include "effects/world/VnSgProjectionPaintNode.h"
#include "host/gpu/VnGpuGLDevice.h"
#include "host/gpu/VnGpuResource.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestSceneProgram.h"

namespace
{
// The alpha bytes of the stage's 64 x 64 target as the device holds them.
std::vector<uint8_t> TargetAlphas(VnDefTextureNode* pTarget)
{
    std::vector<uint8_t> alphas;
    VnGpuSurface* pSurface = VnSeams::Textures().GetSurface(pTarget, 0, 0);
    EXPECT_NE(pSurface, nullptr);
    if (!pSurface) return alphas;
    VnGpuLockedRect locked;
    if (pSurface->LockRect(&locked, nullptr, VnGpuLock_ReadOnly) != VnGpu_OK) {
        ADD_FAILURE() << "the target cannot be read";
        return alphas;
    }
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            alphas.push_back(static_cast<const uint8_t*>(locked.m_pBits)[y * locked.m_iPitch + x * 4 + 3]);
    pSurface->UnlockRect();
    return alphas;
}

uint32_t Painted(const std::vector<uint8_t>& alphas)
{
    uint32_t ui = 0;
    for (uint8_t a : alphas) ui += a != 0 ? 1u : 0u;
    return ui;
}
} // namespace

TEST(ProjectionPaintFrames, ClearsAndStrokesAreDrawnIntoTheStageTexture)
{
    VnTestSceneProgram program(320, 180);
    ASSERT_TRUE(program.Start());
    auto* pDevice = dynamic_cast<VnGpuGLDevice*>(VnGetRenderDevice());
    ASSERT_NE(pDevice, nullptr);
    pDevice->TakeGLErrorCount();

    // An entity definition of the first scene, and the scene to hang the painter in.
    VnEntityManager* pEntities = VnEntityManager::GetInstance();
    ASSERT_NE(pEntities, nullptr);
    VnDefEntityNode* pDefinition = nullptr;
    VnSgNode* pScene = nullptr;
    for (VnNodeBase* p = pEntities->GetFirstSgNode(); p && !pDefinition; p = p->GetSgListLink()->m_pNext)
        if (auto* pEntity = VnNodeAs<VnSgEntityNode>(p)) {
            auto* pCandidate = VnNodeAs<VnDefEntityNode>(pEntity->GetDefinition());
            if (!pCandidate || std::strcmp(pCandidate->GetNameOrNoName(), "FirstScene_Crate") != 0) continue;
            pDefinition = pCandidate;
            pScene = pEntity->GetParent();
        }
    ASSERT_NE(pDefinition, nullptr);
    ASSERT_NE(pScene, nullptr);
    while (pScene->GetParent()) pScene = pScene->GetParent();

    auto* pPainter =
        VnNodeAs<VnSgProjectionPaintNode>(program.App().CreateNodeByTypeName("VnSgProjectionPaintNode", 1));
    ASSERT_NE(pPainter, nullptr);
    pScene->AddChild(pPainter);
    // The crate's copy drawn with its own material; the stage paints a 64 x 64 texture for its layer 0.
    VnNodeRef material;
    ASSERT_NE(VnMaterialManager::GetInstance(), nullptr);
    VnMaterialManager::GetInstance()->FindDefNodeByName(material, "FirstScene_CrateMat");
    auto* pMaterial = VnNodeAs<VnDefMaterialNode>(material.Get());
    ASSERT_NE(pMaterial, nullptr);
    ASSERT_TRUE(pPainter->SetupEntityPaint(pDefinition, pMaterial, 1u, 64, 64, 0));
    ASSERT_EQ(pPainter->GetStageCount(), 1u);
    VnProjectionPaintStage* pStage = pPainter->GetStage(0);
    ASSERT_NE(pStage, nullptr);
    ASSERT_TRUE(pStage->m_target);
    VnDefMaterialNode* pDot = VnSfxManager::GetInstance()->GetDotMaterial();
    ASSERT_NE(pDot, nullptr);
    ASSERT_GT(pDot->GetLayerCount(), 0u);
    pStage->m_brush = VnNodeAs<VnDefTextureNode>(pDot->GetLayer(0).m_texture.Get());
    ASSERT_TRUE(pStage->m_brush);
    // The projector stands back from the copy's middle and looks at it along +Z.
    ASSERT_TRUE(pStage->m_camera);
    program.Frames(1);
    auto* pInstance = VnNodeAs<VnSgEntityNode>(pStage->m_instance.Get());
    ASSERT_NE(pInstance, nullptr);
    VnAabb box;
    ASSERT_TRUE(pInstance->GetBounds(box));
    const VnVector4 middle = (box.m_vMin + box.m_vMax) * 0.5f;
    const VnVector4 size = box.m_vMax - box.m_vMin;
    const float fBack = 2.0f * std::max({size.x, size.y, size.z}) + 1.0f;
    VnMatrix44* pPlace = pStage->m_camera->GetLocalMatrixForEdit();
    ASSERT_NE(pPlace, nullptr);
    *pPlace = VnMatrix44::MakeIdentity();
    pPlace->vTran.Set(middle.x, middle.y, middle.z - fBack, 1.0f);
    pStage->m_camera->SetFarZ(4.0f * fBack);
    pStage->m_camera->UpdateWorldMatrix();

    // A clear to opaque white, drawn by a frame window with no scene.
    pStage->m_uiClearColour = 0xFFFFFFFFu;
    pPainter->RequestClear(0);
    program.Frames(2);
    const std::vector<uint8_t> white = TargetAlphas(pStage->m_target.Get());
    ASSERT_EQ(white.size(), 64u * 64u);
    EXPECT_EQ(Painted(white), 64u * 64u);

    // Cleared to transparent black, then one stroke: the dot lands on some texels, not all.
    pStage->m_uiClearColour = 0;
    pPainter->RequestClear(0);
    program.Frames(2);
    EXPECT_EQ(Painted(TargetAlphas(pStage->m_target.Get())), 0u);
    // Scaled four times, the dot's faint rim falls on the crate too.
    pStage->m_vScaleOffset = VnVector4(4.0f, 4.0f, 0.0f, 0.0f);
    ASSERT_NE(pPainter->Paint(0, VnTNodeRef<VnSgCameraNode>()), nullptr);
    program.Frames(2);
    // The soft dot: bright in its middle, faint towards its edge, so the texels are painted unevenly.
    const std::vector<uint8_t> stroke = TargetAlphas(pStage->m_target.Get());
    ASSERT_EQ(stroke.size(), 64u * 64u);
    EXPECT_GT(Painted(stroke), 0u);
    EXPECT_GE(*std::max_element(stroke.begin(), stroke.end()), 200);
    EXPECT_LT(*std::min_element(stroke.begin(), stroke.end()), 50);
    // The stroke was drawn once and let go.
    EXPECT_EQ(pPainter->GetRequestCount(), 0u);
    EXPECT_EQ(pDevice->TakeGLErrorCount(), 0u);
    pPainter->Unlink(1, 1);
}
