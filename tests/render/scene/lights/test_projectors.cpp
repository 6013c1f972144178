// Projector nodes: the projective texture matrix a world point goes through
// (worked by hand for a 90-degree projector), the viewport shift, the strict
// range test, the enable switch and a field of view that makes no projection.
#include <gtest/gtest.h>

#include <cmath>

#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgSceneNode.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/lights/VnProjectorNode.h"
#include "render/scene/lights/VnShadowManager.h"
#include "tests/render/scene/test_scene_types_fixture.h"
#include "tests/support/engine/VnTestInstanceAs.h"
#include "tests/support/engine/VnTestMaths.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
// The fixture keeps one projector at a time: a second call to Projector replaces both references.
class ProjectorTest : public SceneTypesTest
{
protected:
    // The shared managers let go of the scene and the camera first, then the instance goes before
    // the definition it was made from. Either manager may be absent, hence the null checks.
    void TearDown() override
    {
        if (VnSceneGraphManager* pScenes = VnSceneGraphManager::GetInstance()) pScenes->SetCurrentScene(nullptr);
        if (VnCameraManager* pCameras = VnCameraManager::GetInstance()) pCameras->SetActiveCamera(nullptr);
        m_instance = nullptr;
        m_definition = nullptr;
        SceneTypesTest::TearDown();
    }
    // A projector at the world position, looking along +z, 90 x 90 degrees, near 1, far 11.
    VnSgProjectorNode* Projector(float fX, float fY, float fZ)
    {
        // The switch belongs to the entity manager and one test turns it off, so it is turned on
        // for each new projector. With it off, LateUpdate would leave the matrix alone.
        if (VnEntityManager* pEntities = VnEntityManager::GetInstance()) pEntities->m_uiEnableProjector = 1;
        m_definition = new VnDefProjectorNode();
        m_definition->m_fNearZ = 1.0f;
        m_definition->m_fFarZ = 11.0f;
        VnTNodeRef<VnSgNode> instance;
        auto* pNode = VnTestInstanceAs<VnSgProjectorNode>(*m_definition, instance, "Slide");
        // The member reference keeps the instance after the local one ends, which is what lets the
        // raw pointer be returned.
        m_instance = instance.Get();
        if (!pNode) return nullptr;
        EXPECT_EQ(pNode->OnInit(), 1);
        // World matrices are kept per buffer, so the position is written to the one for the
        // current update index.
        pNode->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).SetTranslation(fX, fY, fZ);
        return pNode;
    }
    VnTNodeRef<VnDefProjectorNode> m_definition;
    VnNodeRef m_instance;
};

TEST_F(ProjectorTest, TextureMatrixMapsWorldPointsThroughTheProjectorsFrustum)
{
    VnSgProjectorNode* pProjector = Projector(0.0f, 0.0f, 0.0f);
    ASSERT_NE(pProjector, nullptr);
    ASSERT_NE(pProjector->GetCamera(), nullptr);
    EXPECT_STREQ(pProjector->GetCamera()->GetName(), "VnSgCamera_Slide");
    // The texture matrix is worked out here from the world matrix and the definition, so this has
    // to run before the matrix is read.
    pProjector->LateUpdate();
    // The projector's up is world -y (the view keeps world x): (1, 2, 5) is
    // (1, -2, 5) in its view, clip (1, -2, 5 x 1.1 - 1.1, 5), texture
    // (0.5 x 1 + 2.5, -0.5 x -2 + 2.5, 4.4, 5) = (3, 3.5, 4.4, 5).
    const VnVector4 t = VnTestApplyMatrix(pProjector->GetTextureMatrix(), VnVector4(1.0f, 2.0f, 5.0f, 1.0f));
    // These are the values before the divide by w. After it the point is at (0.6, 0.7), inside the
    // 0 to 1 range of the slide.
    EXPECT_NEAR(t.x, 3.0f, 1e-5f);
    EXPECT_NEAR(t.y, 3.5f, 1e-5f);
    EXPECT_NEAR(t.z, 4.4f, 1e-5f);
    EXPECT_NEAR(t.w, 5.0f, 1e-5f);
    // The axis lands in the middle of the texture.
    const VnVector4 c = VnTestApplyMatrix(pProjector->GetTextureMatrix(), VnVector4(0.0f, 0.0f, 7.0f, 1.0f));
    // On the axis x and y come from w alone: 0.5 x 7 = 3.5, and 3.5 / 7 = 0.5.
    EXPECT_NEAR(c.x / c.w, 0.5f, 1e-6f);
    EXPECT_NEAR(c.y / c.w, 0.5f, 1e-6f);
    // LateUpdate leaves no projection change pending on the camera.
    EXPECT_EQ(pProjector->GetCamera()->GetProjectionChanged(), 0u);

    // Row k of the local matrix gives coordinate k from the local position:
    // an entity at z = -5 holds the same point at local (1, 2, 10).
    VnMatrix44 entity;
    entity.SetTranslation(0.0f, 0.0f, -5.0f);
    VnMatrix44 local;
    pProjector->GetLocalProjectorMatrix(local, entity);
    const VnVector4 p(1.0f, 2.0f, 10.0f, 1.0f);
    EXPECT_NEAR(local.vRowX.Dot4(p), 3.0f, 1e-5f);
    EXPECT_NEAR(local.vRowY.Dot4(p), 3.5f, 1e-5f);
    // The fourth row carries the name vTran, but in this matrix it yields w, not a translation.
    EXPECT_NEAR(local.vTran.Dot4(p), 5.0f, 1e-5f);
}

TEST_F(ProjectorTest, ViewportShiftsAndScalesTheProjectionUnlessItIsTheWholeView)
{
    VnSgProjectorNode* pProjector = Projector(0.0f, 0.0f, 0.0f);
    ASSERT_NE(pProjector, nullptr);
    VnSgCameraNode* pCamera = pProjector->GetCamera();
    const VnVector4 point(1.0f, 2.0f, 5.0f, 1.0f);
    // Clip of the point without a viewport: (1, -2, 4.4, 5).
    pCamera->SetViewPort(1, 0.0f, 0.0f, 1.0f, 1.0f);
    // A new viewport shows in the view projection after the next LateUpdate, so each change is
    // followed by one.
    pProjector->LateUpdate();
    VnVector4 clip = VnTestApplyMatrix(pCamera->GetViewProjection(), point);
    EXPECT_NEAR(clip.x, 1.0f, 1e-5f);
    EXPECT_NEAR(clip.y, -2.0f, 1e-5f);
    // The right half (x 0.5, width 0.5): x' = (x + (1 - 0.5 - 1) w) / 0.5 = (1 - 2.5) x 2 = -3.
    pCamera->SetViewPort(1, 0.5f, 0.0f, 0.5f, 1.0f);
    pProjector->LateUpdate();
    clip = VnTestApplyMatrix(pCamera->GetViewProjection(), point);
    // The same result after the divide: x was 1 / 5 = 0.2, the right half is centred on 0.5 and is
    // scaled by 2, so (0.2 - 0.5) x 2 = -0.6, which is -3 / 5. The height is whole, so y does not
    // move.
    EXPECT_NEAR(clip.x, -3.0f, 1e-5f);
    EXPECT_NEAR(clip.y, -2.0f, 1e-5f);
    EXPECT_NEAR(clip.w, 5.0f, 1e-5f);
}

TEST_F(ProjectorTest, BadFrustumOrSwitchedOffKeepsTheLastMatrixWithoutNaN)
{
    VnSgProjectorNode* pProjector = Projector(0.0f, 0.0f, 0.0f);
    ASSERT_NE(pProjector, nullptr);
    // Each row spoils one thing: a field of view of 0, one of 180 whose half angle has no finite
    // tangent, a depth range of no length, a near plane at 0, and a NaN, which compares false with
    // every number.
    const struct
    {
        float fHoriz, fVert, fNear, fFar;
    } aBad[] = {{0.0f, 90.0f, 1.0f, 11.0f},
                {90.0f, 180.0f, 1.0f, 11.0f},
                {90.0f, 90.0f, 5.0f, 5.0f},
                {90.0f, 90.0f, 0.0f, 11.0f},
                {NAN, 90.0f, 1.0f, 11.0f}};
    // The capture spans all five bad frames, so the count below shows that the later ones add no
    // message.
    VnTestLogCapture log;
    for (const auto& bad : aBad) {
        m_definition->m_fHorizFov = bad.fHoriz;
        m_definition->m_fVertFov = bad.fVert;
        m_definition->m_fNearZ = bad.fNear;
        m_definition->m_fFarZ = bad.fFar;
        pProjector->LateUpdate();
        // No good frame has run yet, so the last matrix kept is still the identity.
        EXPECT_EQ(pProjector->GetTextureMatrix(), VnMatrix44::MakeIdentity()) << bad.fHoriz << " " << bad.fVert;
    }
    // Said once, by name.
    EXPECT_EQ(log.GetCount(), 1u) << log.GetText();
    // The text gives the values of the first bad row, 0 x 90, and not those of the last.
    EXPECT_TRUE(log.Contains("projector \"Slide\": fields of view 0 x 90 degrees")) << log.GetText();
    // Never having had a projection, it is not drawn onto receivers.
    VnProjectorManager* pManager = VnProjectorManager::GetInstance();
    ASSERT_NE(pManager, nullptr);
    VnTNodeRef<VnDefMaterialNode> slideMaterial(new VnDefMaterialNode());
    VnTNodeRef<VnDefTextureNode> slide(new VnDefTextureNode());
    // The slide, the active flag and the place on the stack are all supplied, so the missing
    // projection is the one thing left to keep the projector from being collected.
    pProjector->SetSlide(slideMaterial.Get(), slide.Get());
    pProjector->SetBaseFlagBits(VN_BF_ACTIVE_RENDER);
    ASSERT_EQ(pManager->PushProjector(pProjector), 1);
    VnNodeBase* apOut[2] = {};
    EXPECT_FALSE(pProjector->HasProjection());
    EXPECT_EQ(pManager->CollectProjectors(apOut, 2), 0u);
    // Switched off: the matrix is not recomputed from good values either.
    m_definition->m_fHorizFov = m_definition->m_fVertFov = 90.0f;
    m_definition->m_fNearZ = 1.0f;
    m_definition->m_fFarZ = 11.0f;
    VnEntityManager* pEntities = VnEntityManager::GetInstance();
    ASSERT_NE(pEntities, nullptr);
    // The values are good again while the switch is off, so a matrix that stays the identity shows
    // that the switch alone stopped the work. Turning it on below changes the matrix from the same
    // values.
    pEntities->m_uiEnableProjector = 0;
    pProjector->LateUpdate();
    EXPECT_EQ(pProjector->GetTextureMatrix(), VnMatrix44::MakeIdentity());
    pEntities->m_uiEnableProjector = 1;
    pProjector->LateUpdate();
    EXPECT_NE(pProjector->GetTextureMatrix(), VnMatrix44::MakeIdentity());
    EXPECT_EQ(pManager->CollectProjectors(apOut, 2), 1u);
    EXPECT_EQ(apOut[0], pProjector);
    // Bad values later keep the last projection, which is still applied.
    m_definition->m_fHorizFov = 0.0f;
    pProjector->LateUpdate();
    EXPECT_EQ(pManager->CollectProjectors(apOut, 2), 1u);
    // Each element is checked because a comparison for inequality would also pass on a NaN.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(pProjector->GetTextureMatrix().At(r, c)));
    // Without a texture there is nothing to throw.
    pProjector->SetSlide(slideMaterial.Get(), nullptr);
    EXPECT_EQ(pManager->CollectProjectors(apOut, 2), 0u);
    // The slide nodes are locals of this test, so the projector drops them and the shared stack is
    // emptied before they end.
    pProjector->SetSlide(nullptr, nullptr);
    pManager->SetProjectorTop(0);
}

TEST_F(ProjectorTest, RegistersOnceAndIsHandedToItsSceneOnlyStrictlyInsideTheRange)
{
    VnSceneGraphManager* pScenes = VnSceneGraphManager::GetInstance();
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnProjectorManager* pManager = VnProjectorManager::GetInstance();
    ASSERT_NE(pScenes, nullptr);
    ASSERT_NE(pCameras, nullptr);
    ASSERT_NE(pManager, nullptr);
    VnTNodeRef<VnSgSceneNode> scene;
    pScenes->CreateSceneNode(scene);
    pScenes->SetCurrentScene(scene.Get());
    VnSgProjectorNode* pProjector = Projector(0.0f, 0.0f, 0.0f);
    ASSERT_NE(pProjector, nullptr);
    pProjector->SetBaseFlagBits(VN_BF_ACTIVE_RENDER);
    pProjector->Update();
    // The second Update must not register the projector again; both counts below stay at 1.
    pProjector->Update();
    EXPECT_EQ(pProjector->GetArea(), scene.Get());
    EXPECT_EQ(scene->GetRegisteredProjectors().GetCount(), 1);
    // Registration already brings this count to 1, so a hand-over in ScenePreRender shows as a
    // rise to 2.
    EXPECT_EQ(scene->GetProjectorCount(), 1u);

    VnTNodeRef<VnSgCameraNode> viewer(new VnSgCameraNode());
    pCameras->SetActiveCamera(viewer.Get());
    pManager->SetRange(10.0f);
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    // The square root of 36 + 64 is exactly the range of 10, and a distance equal to the range is
    // refused.
    viewer->GetWorldMatrixForWrite(uiBuffer).SetTranslation(6.0f, 8.0f, 0.0f); // exactly 10 away
    // No LateUpdate runs in this test, so the matrix of the projector's camera is written by hand
    // to put it at the origin.
    pProjector->GetCamera()->GetWorldMatrixForWrite(uiBuffer).SetIdentity();
    pProjector->ScenePreRender();
    EXPECT_EQ(scene->GetProjectorCount(), 1u);
    // The square root of 36 + 63.8401 is about 9.992, just under the range.
    viewer->GetWorldMatrixForWrite(uiBuffer).SetTranslation(6.0f, 7.99f, 0.0f);
    pProjector->ScenePreRender();
    EXPECT_EQ(scene->GetProjectorCount(), 2u);

    // Detaching undoes the registration: the area is cleared, the scene's list is emptied and the
    // active flag is dropped.
    pProjector->OnDetach();
    EXPECT_EQ(pProjector->GetArea(), nullptr);
    EXPECT_EQ(scene->GetRegisteredProjectors().GetCount(), 0);
    EXPECT_FALSE(pProjector->HasBaseFlags(VN_BF_ACTIVE_RENDER));
    // The viewer and the scene are locals, so the managers let go of them before they end, and the
    // scene is cleaned up once it is no longer current.
    pCameras->SetActiveCamera(nullptr);
    pScenes->SetCurrentScene(nullptr);
    scene->Cleanup();
}

// Walks the manager's chain of definitions and compares addresses. A null manager has an empty
// chain and gives false.
bool DefinitionListedBy(const VnManagerBase* pManager, const VnNodeBase* pNode)
{
    for (VnNodeBase* p = pManager ? pManager->GetFirstDefNode() : nullptr; p; p = VnManagerBase::NextDef(p))
        if (p == pNode) return true;
    return false;
}

TEST_F(ProjectorTest, HeadersListTheirDefinitionsWithTheirOwnManagerOnly)
{
    VnProjectorManager* pProjectors = VnProjectorManager::GetInstance();
    VnShadowManager* pShadows = VnShadowManager::GetInstance();
    VnEntityManager* pEntities = VnEntityManager::GetInstance();
    ASSERT_NE(pProjectors, nullptr);
    ASSERT_NE(pShadows, nullptr);
    ASSERT_NE(pEntities, nullptr);
    // The capture starts before the definitions are made, so a complaint about double listing
    // during their creation is seen at the end.
    VnTestLogCapture log;
    VnDefProjectorHeader slide;
    slide.m_name = "Slide";
    slide.m_fHorizFov = 30.0f;
    ASSERT_EQ(slide.CreateDefNode(), 1);
    VnDefShadowHeader blob;
    blob.m_name = "Blob";
    ASSERT_EQ(blob.CreateDefNode(), 1);
    // These references hold the two definitions while the manager lists are walked.
    VnNodeRef slideDefinition(slide.GetDefinition());
    VnNodeRef blobDefinition(blob.GetDefinition());
    ASSERT_NE(dynamic_cast<VnDefProjectorNode*>(slideDefinition.Get()), nullptr);
    ASSERT_NE(dynamic_cast<VnDefShadowProjectorNode*>(blobDefinition.Get()), nullptr);
    // The cast needs no check here because the assertion above has proved the type. The value
    // shows that the header's field reached the definition.
    EXPECT_EQ(static_cast<VnDefProjectorNode*>(slideDefinition.Get())->m_fHorizFov, 30.0f);
    EXPECT_TRUE(DefinitionListedBy(pProjectors, slideDefinition.Get()));
    EXPECT_FALSE(DefinitionListedBy(pEntities, slideDefinition.Get()));
    EXPECT_TRUE(DefinitionListedBy(pShadows, blobDefinition.Get()));
    EXPECT_FALSE(DefinitionListedBy(pEntities, blobDefinition.Get()));
    EXPECT_FALSE(log.Contains("already in a manager list")) << log.GetText();
}

TEST_F(ProjectorTest, TheProjectionMaterialBlendsTheSlideAloneThroughTheProjectorProgram)
{
    // The projector's material: added (BlendFunc 3), pre-lit, the uber
    // program (kind 3), two layers; its slide samples linearly and wraps.
    VnTNodeRef<VnDefMaterialNode> projector(new VnDefMaterialNode());
    projector->m_uiState0 = 0x00869C65u;
    VnTNodeRef<VnDefTextureNode> slide(new VnDefTextureNode());
    VnTNodeRef<VnDefTextureNode> other(new VnDefTextureNode());
    // The two addressing modes are two-bit fields at bits 6 and 8, each set to 1 here. Border
    // addressing puts 3 in both, which gives the 0x3C0 expected below.
    slide->m_uiSamplingState = 0x2Au | (1u << 6) | (1u << 8);
    ASSERT_EQ(projector->SetLayerTexture(0, slide.Get()), 1);
    // The second layer is there to be dropped: the projection material must end with the slide
    // alone.
    ASSERT_EQ(projector->AddTextureLayer(), 1);
    ASSERT_EQ(projector->SetLayerTexture(1, other.Get()), 1);
    // The kind is held from bit 1 of the shader word up, so 3 reads as 0x6 and 6 as 0xC. The 0x100
    // beside it is kept.
    ASSERT_EQ(projector->GetShaderKind(), 3u);

    VnTNodeRef<VnDefMaterialNode> frame(new VnDefMaterialNode());
    // The result is written into frame. The slide is the same node that the source material uses,
    // and its sampling state is changed in place, while the source material itself is only read.
    VnProjectorManager::MakeProjectionMaterial(*frame, *projector, slide.Get());
    // 0x00869C65 with AlphaBlend (0x8) and AlphaTest (0x10).
    EXPECT_EQ(frame->m_uiState0, 0x00869C7Du);
    EXPECT_EQ(frame->GetBlendFunc(), 3u);
    // ShaderCodeState 0x106: kind 3 becomes 6 (0x10C).
    EXPECT_EQ(frame->m_auiShaderWords[0], 0x10Cu);
    // The assertion guards the reads of layer 0 that follow.
    ASSERT_EQ(frame->GetLayerCount(), 1u);
    EXPECT_EQ(frame->GetLayerTexture(0).Get(), slide.Get());
    EXPECT_EQ(frame->GetLayer(0).GetKind(), static_cast<uint32_t>(VN_LAYER_KIND_PLAIN));
    // Border addressing both ways (0x3C0); the filters (0x2A) kept.
    EXPECT_EQ(slide->m_uiSamplingState, 0x3EAu);
    // The projector's own material is left as it was.
    EXPECT_EQ(projector->m_uiState0, 0x00869C65u);
    EXPECT_EQ(projector->GetLayerCount(), 2u);
}
} // namespace
