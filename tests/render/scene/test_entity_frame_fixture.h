// Entities processed in a window: a fresh registry with the core, platform,
// renderer-core and scene types, the camera manager with one camera looking
// down +z from the origin, a test window manager with a window of one pass,
// the light and entity managers open, the frame counter of the test, and a
// recording device for the mesh buffers. Entities are made with box-shaped
// section trees whose boxes the test chooses.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/seams/VnEffectsServices.h"
#include "core/seams/VnEntityFrameServices.h"
#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnEntityFrame.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/lights/VnLightManager.h"
#include "render/scene/lights/VnLightNode.h"
#include "render/scene/mesh/VnResEntity.h"
#include "tests/render/scene/mesh/test_mesh_device.h"
#include "tests/render/scene/mesh/test_mesh_parts.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestSceneTypes.h"
#include "tests/support/engine/VnTestWindowManager.h"
#include "tests/support/engine/VnTestWindowStage.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestRecordingDevice.h"

void VnRegisterCoreTypes();

namespace vnentityframetest
{
using FrameApplication = VnTestStageApplication;

// A chain of constant blocks as (first register, count) pairs, in order; 64 at the most, so that a chain that
// loops back on itself ends the test instead of hanging it.
using BlockList = std::vector<std::pair<uint32_t, uint32_t>>;
inline BlockList ConstantBlocks(const VnShaderConstantBlock* p)
{
    BlockList out;
    for (; p && out.size() < 64; p = p->m_pNext) out.emplace_back(p->m_uiFirst, p->m_uiCount);
    return out;
}

// What the shadow, projector and visibility-set managers answer, and what the
// entities asked of them.
class FakeEntityFrame : public VnEntityFrameServices
{
public:
    float GetShadowClipPlaneHeight() override { return m_fClipHeight; }
    bool GetShadowFocusHeight(float& f) override
    {
        f = m_fFocusHeight;
        return m_bFocus;
    }
    bool GetCascadeMatrices(VnMatrix44 (&a)[3]) override
    {
        for (int i = 0; i < 3; ++i) a[i] = m_aCascades[i];
        return m_bShadowMapping;
    }
    void AddReceiver(VnRenderCommand&) override { ++m_iReceivers; }
    void SetShadowFocusMatrix(const VnMatrix44& m) override { m_FocusMatrices.push_back(m); }
    bool IsProjectedShadowOn() override { return m_bProjectedShadows; }
    void AddProjectedShadowCaster(VnNodeBase* p) override { m_Casters.push_back(p); }
    bool IsShadowFocus(const VnNodeBase* p) override { return p && p == m_pFocus; }
    bool UsePlsForShadowMapDirection() override { return m_bUsePls; }
    void SetLightDirection(const VnVector4& v) override { m_Directions.push_back(v); }
    int32_t GetDebugSectionIndex() override { return m_iDebugSection; }
    void DrawBox(const VnVector4& vMin, const VnVector4& vMax, uint32_t uiColour) override
    {
        char acLine[160];
        std::snprintf(acLine, sizeof(acLine), "%g,%g,%g..%g,%g,%g:%08X", vMin.x, vMin.y, vMin.z, vMax.x, vMax.y, vMax.z,
                      uiColour);
        m_Boxes.push_back(acLine);
    }
    bool IsPvsEnabled() override { return m_bPvs; }
    bool IsPvsDebugRender() override { return m_bPvsDebug; }
    uint32_t TestVolumes(VnNodeBase* const*, uint32_t, const VnNodeBase*) override { return m_uiCameraInCell; }
    bool IsSectionVisible(VnNodeBase* const*, uint32_t, uint32_t uiId) override
    {
        return uiId < 32 && (m_uiVisibleIds & (1u << uiId));
    }
    uint32_t FindCameraCells(VnNodeBase* const*, uint32_t, const VnNodeBase*, CameraCell* pOut, uint32_t) override
    {
        if (!m_uiCameraInCell) return 0;
        pOut[0].m_iVolume = 0;
        pOut[0].m_iCell = 4;
        pOut[0].m_uiVisibleSections = 2;
        return 1;
    }
    int32_t GetDistanceClassFilter() override { return m_iClassFilter; }
    void DrawText2D(float fX, float fY, uint32_t uiColour, const char* pcText) override
    {
        char acLine[160];
        std::snprintf(acLine, sizeof(acLine), "%g,%g,%08X,%s", fX, fY, uiColour, pcText);
        m_Texts.push_back(acLine);
    }

    float m_fClipHeight = 0.0f;
    float m_fFocusHeight = 0.0f;
    bool m_bFocus = false;
    bool m_bShadowMapping = false;
    VnMatrix44 m_aCascades[3] = {VnMatrix44::MakeIdentity(), VnMatrix44::MakeIdentity(), VnMatrix44::MakeIdentity()};
    int m_iReceivers = 0;
    bool m_bPvs = false;
    bool m_bPvsDebug = false;
    uint32_t m_uiCameraInCell = 0;
    uint32_t m_uiVisibleIds = 0;
    int32_t m_iClassFilter = -1;
    std::vector<std::string> m_Texts;
    const VnNodeBase* m_pFocus = nullptr;
    bool m_bUsePls = false;
    std::vector<VnVector4> m_Directions;
    int32_t m_iDebugSection = -2;
    std::vector<VnMatrix44> m_FocusMatrices;
    bool m_bProjectedShadows = false;
    std::vector<VnNodeBase*> m_Casters;
    std::vector<std::string> m_Boxes;
};

// An animator child whose morph weights the test sets.
class MorphAnimator : public VnSgNode, public VnAnimatorAccess
{
    VN_DECLARE_TYPE(MorphAnimator)

public:
    bool GetChannelCounts(uint32_t& uiCount, uint32_t& uiSecond) const override
    {
        uiCount = uiSecond = 0;
        return true;
    }
    const float* GetMorphWeights(uint32_t, uint32_t& uiCount) const override
    {
        uiCount = static_cast<uint32_t>(m_Weights.size());
        return m_Weights.data();
    }
    void ApplyNodeChannel(VnSgTransformNode* pNode) override { m_Applied.push_back(pNode); }
    void GetOwnBox(VnVector4& vMin, VnVector4& vMax) const override
    {
        vMin = m_vBoxMin;
        vMax = m_vBoxMax;
    }
    std::vector<float> m_Weights;
    VnVector4 m_vBoxMin{1e6f, 1e6f, 1e6f, 0.0f};
    VnVector4 m_vBoxMax{-1e6f, -1e6f, -1e6f, 0.0f};
    std::vector<VnSgTransformNode*> m_Applied;
};

// Bloom switched by the test.
class FakeEffects : public VnEffectsServices
{
public:
    uint32_t IsBloomEnabled() override { return m_uiBloom; }
    uint32_t m_uiBloom = 0;
};

// A section box of the test's mesh and its tree links.
struct SectionSpec
{
    float afMin[3];
    float afMax[3];
    int32_t iFirstChild = -1;
    int32_t iNextSibling = -1;
    uint32_t uiListWord = 0;
    uint32_t uiBatches = 1;
};

class EntityFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(VnTestStartSceneTypes(m_app, {[] {
                                            VnTypeRecord::AddNodeType(&MorphAnimator::ms_pTypeRecord, "MorphAnimator",
                                                                      &VnSgNode::ms_pTypeRecord, VN_CLASSID("VAMS"),
                                                                      nullptr, 240, &MorphAnimator::CreateObject);
                                        }}),
                  0);
        m_app->FillCached();
        VnSeams::SetFrame(&m_frame);
        VnSeams::SetEntityFrame(&m_fake);
        VnSeams::SetProjectors(&m_projectors);
        VnSeams::SetEffects(&m_effects);
        m_frame.m_uiFrame = 1;

        ASSERT_TRUE(m_stage.Open(nullptr));
        m_pCameras = m_stage.m_pCameras;
        m_pManager = m_stage.m_pManager;

        m_pLights = VnLightManager::GetInstance();
        ASSERT_NE(m_pLights, nullptr);
        ASSERT_EQ(m_pLights->OnInit(), 1);
        ASSERT_EQ(m_pLights->Open(), 1);
        m_pEntities = VnEntityManager::GetInstance();
        ASSERT_NE(m_pEntities, nullptr);
        ASSERT_EQ(m_pEntities->Open(), 1);

        m_pDevice = VnTestMakeRecordingDevice(8, 8);
        VnTestUseMeshDevice(m_pDevice.get());

        // A camera at the origin looking down +z, 90 degrees each way, near 1, far 100.
        m_pCameras->CreateCamera(m_Camera);
        m_Camera->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        m_Camera->SetBaseFlagBits(VN_BF_ACTIVE_UPDATE);
        m_Camera->SetHorizFov(90.0f);
        m_Camera->SetVertFov(90.0f);
        m_Camera->SetNearZ(1.0f);
        m_Camera->SetFarZ(100.0f);
        PlaceCamera(0.0f, 0.0f, 0.0f);

        VnNodeRef node;
        m_pManager->NewWindow(node);
        m_Window = VnTNodeRef<VnSgWindowNode>(static_cast<VnSgWindowNode*>(node.Get()));
        m_Window->SetName("EntityWindow");
        m_Window->OnInit();
        m_Window->SetActiveCamera(m_Camera.Get());
        m_pManager->SetCurrentWindow(m_Window.Get());
        m_pCameras->SetActiveCamera(m_Camera.Get());
        NewPass();
        SetUpFrame();
    }
    // A derived fixture's own set-up, reached only once the frame stands.
    virtual void SetUpFrame() {}
    void TearDown() override
    {
        m_Nodes.clear();
        m_Window = nullptr;
        m_Camera = nullptr;
        VnTestUseMeshDevice(nullptr);
        m_pEntities->Close();
        m_pLights->GetStacks().ResetAll();
        m_pLights->Close();
        m_stage.Close(*m_app);
        m_pDevice.reset();
        m_app->ForgetCached();
        VnTestRegistryEnd(m_app.get());
        m_app.reset();
    }

    uint32_t Buffer() const { return VnApplicationBase::GetUpdateIndex() & 1; }
    // A fresh pass of the update buffer for the window (the old ones forgotten).
    void NewPass()
    {
        m_Window->EmptyPassList(Buffer());
        m_Window->AddPass(0, 0, 1.0f, 0, 0);
    }
    // Next frame: the arena and constant blocks of the update buffer are
    // emptied (as the flip after its render job does), the counter moves on.
    void NextFrame()
    {
        VnApplicationBase::FlipBufferIndices();
        m_pManager->OnFrameFlip();
        VnApplicationBase::FlipBufferIndices();
        ++m_frame.m_uiFrame;
        NewPass();
    }
    void PlaceCamera(float x, float y, float z)
    {
        m_Camera->GetLocalMatrixForEdit()->vTran.Set(x, y, z, 1.0f);
        m_Camera->UpdateWorldMatrix();
        m_Camera->SyncWorldMatrixBuffers();
        m_Camera->Update();
    }
    VnRenderListSet& Lists() { return m_Window->GetLastPass(Buffer())->m_lists; }
    uint32_t ListLength(int32_t iList)
    {
        uint32_t n = 0;
        for (VnRenderCommand* p = Lists().m_apHead[iList]; p && n < 100000; p = p->m_pNext) ++n;
        return n;
    }
    std::vector<VnRenderCommand*> ListCommands(int32_t iList)
    {
        std::vector<VnRenderCommand*> out;
        for (VnRenderCommand* p = Lists().m_apHead[iList]; p && out.size() < 100000; p = p->m_pNext) out.push_back(p);
        return out;
    }

    // A mesh whose sections have the boxes given (in the entity's local
    // space), each with uiBatches one-triangle batches; the mesh box is the
    // union of the top-level boxes.
    VnTNodeRef<VnResEntity> Mesh(const std::vector<SectionSpec>& rSections)
    {
        VnTNodeRef<VnResEntity> mesh(new VnResEntity());
        mesh->SetVertexCount(3);
        mesh->SetIndexCount(3);
        EXPECT_EQ(mesh->AllocateStreams(VN_STREAM_POSITION, 1), 1);
        EXPECT_EQ(mesh->AllocateStreams(VN_STREAM_INDEX, 1), 1);
        std::memset(mesh->GetStreamData(VN_STREAM_POSITION, 0), 0, 48);
        VnTestOneTriangle(*mesh);
        VnVector4 vMin(1e6f, 1e6f, 1e6f, 0.0f), vMax(-1e6f, -1e6f, -1e6f, 0.0f);
        for (const SectionSpec& rSpec : rSections) {
            VnMeshSection section;
            section.m_vMin = VnVector4(rSpec.afMin[0], rSpec.afMin[1], rSpec.afMin[2], 0.0f);
            section.m_vMax = VnVector4(rSpec.afMax[0], rSpec.afMax[1], rSpec.afMax[2], 0.0f);
            section.m_iFirstChild = rSpec.iFirstChild;
            section.m_iNextSibling = rSpec.iNextSibling;
            section.m_uiListWord = rSpec.uiListWord;
            for (uint32_t b = 0; b < rSpec.uiBatches; ++b)
                section.m_Batches.push_back(VnTestBatch(1, 2, m_Material.Get()));
            for (int k = 0; k < 3; ++k) {
                vMin.v[k] = std::min(vMin.v[k], rSpec.afMin[k]);
                vMax.v[k] = std::max(vMax.v[k], rSpec.afMax[k]);
            }
            mesh->m_Sections.push_back(std::move(section));
        }
        mesh->m_vLocalMin = vMin;
        mesh->m_vLocalMax = vMax;
        return mesh;
    }
    // An entity of the mesh, at the position, in a scene of its own.
    VnSgEntityNode* Entity(VnTNodeRef<VnResEntity> mesh, float x, float y, float z, uint32_t uiDefFlags = 0)
    {
        VnTNodeRef<VnDefEntityNode> definition = m_pEntities->CreateDefEntity(1, 0);
        definition->SetResource(mesh.Get());
        definition->m_uiRenderDefFlags |= uiDefFlags;
        VnTNodeRef<VnSgNode> instance;
        EXPECT_EQ(definition->CreateInstance(instance, 0, "Entity", nullptr, 0), 1);
        auto* pEntity = dynamic_cast<VnSgEntityNode*>(instance.Get());
        EXPECT_NE(pEntity, nullptr);
        pEntity->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        pEntity->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_RENDER_PASS);
        pEntity->GetLocalMatrixForEdit()->vTran.Set(x, y, z, 1.0f);
        pEntity->UpdateWorldMatrix();
        pEntity->SyncWorldMatrixBuffers();
        m_Nodes.push_back(definition.Get());
        m_Nodes.push_back(instance.Get());
        m_Nodes.push_back(mesh.Get());
        return pEntity;
    }
    // One whole-entity box of +-1 around the origin of the entity.
    VnSgEntityNode* Cube(float x, float y, float z, uint32_t uiListWord = 0)
    {
        SectionSpec spec{{-1, -1, -1}, {1, 1, 1}};
        spec.uiListWord = uiListWord;
        return Entity(Mesh({spec}), x, y, z);
    }
    // The render walk of the entity as the window's scene walk does it.
    void Walk(VnSgEntityNode* pEntity) { pEntity->RenderTree(0x281u); }

    std::unique_ptr<FrameApplication> m_app;
    VnTestFrameServices m_frame;
    FakeEntityFrame m_fake;
    VnProjectorStack m_projectors;
    FakeEffects m_effects;
    VnCameraManager* m_pCameras = nullptr;
    VnTestWindowManager* m_pManager = nullptr;
    VnTestWindowStage m_stage;
    VnLightManager* m_pLights = nullptr;
    VnEntityManager* m_pEntities = nullptr;
    std::unique_ptr<VnGpuRecordingDevice> m_pDevice;
    VnTNodeRef<VnSgCameraNode> m_Camera;
    VnTNodeRef<VnSgWindowNode> m_Window;
    VnNodeRef m_Material{new VnNodeBase()};
    std::vector<VnNodeRef> m_Nodes;
};
} // namespace vnentityframetest
