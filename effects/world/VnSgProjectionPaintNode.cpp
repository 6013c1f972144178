/*
 * Paints brush strokes into render targets by drawing a stage's instance, from a camera, with a
 * brush material. A stage ties together a target texture, a private scene holding one instance, a
 * camera and a material. Paint copies the stage material into a slot of a program-wide pool and
 * queues a request, RequestClear only sets a mark, and Render turns marks and requests into passes
 * queued as windows of this frame. Update has to follow Render: it drops the rendered requests and
 * frees their slots for later strokes.
 */
#include "effects/world/VnSgProjectionPaintNode.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/maths/VnMatrix44.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnMessage.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSceneGraphManager.h"
#include "effects/postprocess/VnPostFx.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnResTexture.h"
#include "render/materials/VnTextureManager.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnRenderNode.h"

namespace
{
// The program-wide paint material pool. A slot is held while a queued stroke uses it.
struct PaintPool
{
    struct Slot
    {
        VnTNodeRef<VnDefMaterialNode> m_material;
        bool m_bHeld = false;
    };
    std::vector<Slot> m_aSlots;
    // Where the next search for a free slot starts, one past the slot last taken; Paint wraps it
    // to 0 at the slot count.
    uint32_t m_uiCursor = 0;
};

// Lives until the program ends (update thread only).
PaintPool& Pool()
{
    static PaintPool* s_pPool = new PaintPool();
    return *s_pPool;
}

void ReleaseSlot(const VnDefMaterialNode* pMaterial)
{
    // Only the hold is taken back; the material stays in the pool and is overwritten by a later
    // stroke. A pointer that belongs to no slot changes nothing.
    for (PaintPool::Slot& slot : Pool().m_aSlots)
        if (slot.m_material.Get() == pMaterial) slot.m_bHeld = false;
}

VnTNodeRef<VnDefMaterialNode> MakeMaterial()
{
    VnTNodeRef<VnDefMaterialNode> material = VnPostFx::NewMaterial();
    // Without a material manager (tools, tests) the material is made unregistered.
    if (!material) material = new VnDefMaterialNode();
    return material;
}

// Hands the pass to the renderer: a window of this frame drawn into the stage's
// target before the default window's own lists. Without a window manager
// (tools, tests without a device) the pass stays recorded only.
void QueueFrameWindow(const VnProjectionPaintPass& pass)
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pDefault = pWindows ? pWindows->GetDefaultWindow() : nullptr;
    if (!pDefault || !pass.m_pTarget) return;
    // Other windows walk the same scene (mirrors, shadow cascades, the paint windows themselves): the passes
    // are queued once, by the default window's walk.
    if (pWindows->GetCurrentWindow() != pDefault) return;
    VnSgWindowNode* pWindow = pWindows->AllocateFrameWindow();
    if (!pWindow) return;
    pWindow->SetBaseFlagBits(VN_BF_NO_POST_EFFECTS | VN_BF_ACTIVE_UPDATE);
    // The packed colour is split into bytes and scaled to the range 0 to 1, bits 16 to 23 first
    // and the top byte last: 0x80FF0000 gives 1, 0, 0 and about 0.502.
    const float k = 1.0f / 255.0f;
    const uint32_t c = pass.m_uiClearColour;
    pWindow->SetClearColour(static_cast<float>((c >> 16) & 0xFF) * k, static_cast<float>((c >> 8) & 0xFF) * k,
                            static_cast<float>(c & 0xFF) * k, static_cast<float>(c >> 24) * k);
    pWindow->SetRenderTarget(pass.m_pTarget);
    pWindow->SetAspectMode(0);
    // A clear pass carries no camera, material or scenes, so those are set only in the other
    // branch. Paint passes leave the colour clear off so that strokes add to what the target
    // already holds.
    if (pass.m_bClear) {
        pWindow->SetFlags(VN_WF_CLEAR_COLOUR | (1u << 5) | (1u << 16), 0);
        pWindow->SetFlags(0, 1u << 4);
    } else {
        pWindow->SetFlags((1u << 5) | (1u << 16), VN_WF_CLEAR_COLOUR);
        pWindow->SetFlags(VN_WF_RENDER_TARGET_RENDER | VN_WF_NORMAL_RENDER,
                          (1u << 4) | VN_WF_REFLECTOR_RENDER | VN_WF_CUBE_ENV_RENDER | VN_WF_RENDER_TARGET_RENDER |
                              VN_WF_NORMAL_RENDER);
        pWindow->SetActiveCamera(pass.m_pCamera);
        pWindow->SetOverrideMaterial(pass.m_pMaterial);
        pWindow->SetSceneListOverride(pass.m_pScenes);
    }
    pDefault->AddFrameWindow(pWindow);
}

constexpr uint32_t LOG_POOL_FULL = 1;
// A texture resource's alpha flag.
constexpr uint32_t kPaintAlphaFlag = 0x20000u;
// The paint source is not lit at run time (base flags 25, "RuntimeLit", and 26).
constexpr uint32_t kPaintSourceLitFlags = (1u << 25) | (1u << 26);

// Linear minification and magnification, point mips.
void SetPaintFilters(VnDefTextureNode* pTexture)
{
    if (!pTexture) return;
    VnPostFx::SetFilter(pTexture, 2, false);
    pTexture->m_uiSamplingState = (pTexture->m_uiSamplingState & ~0x30u) | (1u << 4);
}
} // namespace

void VnDefProjectionPaintNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefNode::DeclareAttributes(pTable, pMenu);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable) && ms_pTypeRecord)
        ms_pTypeRecord->SetIcon("Icons/VnRenderNode.bmp");
}

VnSgProjectionPaintNode::~VnSgProjectionPaintNode() { ReleaseAll(); }

void VnSgProjectionPaintNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgNode::DeclareAttributes(pTable, pMenu);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable) && ms_pTypeRecord)
        ms_pTypeRecord->SetIcon("Icons/VnRenderNode.bmp");
}

void VnSgProjectionPaintNode::Cleanup()
{
    ReleaseAll();
    VnSgNode::Cleanup();
}

void VnSgProjectionPaintNode::ReleaseAll()
{
    // The pool outlives this node, so slots of strokes still waiting must be freed here or they
    // would stay held. The recorded passes go too, because they point at targets, cameras and
    // scene lists of the stages deleted below. Both the destructor and Cleanup come here; a second
    // run finds the lists empty.
    for (VnProjectionPaintRequest& request : m_aRequests) ReleaseSlot(request.m_material.Get());
    m_aRequests.clear();
    m_aPasses.clear();
    m_uiRendered = 0;
    for (VnProjectionPaintStage* pStage : m_aStages) {
        if (pStage->m_camera) pStage->m_camera->Unlink(1, 1);
        if (pStage->m_instance) pStage->m_instance->Unlink(1, 1);
        pStage->m_aSceneList.RemoveAll();
        delete pStage;
    }
    m_aStages.clear();
    m_paintSource.Release();
}

VnProjectionPaintStage* VnSgProjectionPaintNode::GetStage(uint32_t uiIndex)
{
    return uiIndex < m_aStages.size() ? m_aStages[uiIndex] : nullptr;
}

// Works out the size, flags and brush kind of a target without touching a stage. A requested width
// or height wins over the source's on its own axis: source 1024x512 with a request of 0x128 plans
// 1024x128.
VnPaintTargetPlan VnSgProjectionPaintNode::PlanTarget(uint32_t uiSourceWidth, uint32_t uiSourceHeight, uint32_t uiKind,
                                                      uint32_t uiWidth, uint32_t uiHeight, uint32_t uiFlags,
                                                      int32_t iCurrentBrushKind)
{
    VnPaintTargetPlan plan;
    uint32_t uiSw = uiSourceWidth & 0xFFFFu, uiSh = uiSourceHeight & 0xFFFFu;
    // No source size at all counts as 256x256, so a request of 512x0 without a source plans
    // 512x256.
    if (uiSw == 0 && uiSh == 0) uiSw = uiSh = 256;
    plan.m_uiWidth = uiWidth >= 1 ? uiWidth : uiSw;
    plan.m_uiHeight = uiHeight >= 1 ? uiHeight : uiSh;
    // One axis still at 0 replaces both: a 512x0 source with nothing requested plans 256x256.
    if (plan.m_uiWidth == 0 || plan.m_uiHeight == 0) plan.m_uiWidth = plan.m_uiHeight = 256;
    plan.m_uiFlags = uiFlags ? uiFlags : 1u;
    plan.m_iBrushKind = iCurrentBrushKind;
    // Kind 12 keeps the stage's current brush kind, 13 and 15 change it to 15, and other kinds
    // give 2. The extra bits join the requested flags, or 1 when none were given, so a kind 2 plan
    // without flags ends with 0x2001.
    if (uiKind == 12) {
        plan.m_uiFlags |= 0x82000u;
    } else if (uiKind == 13 || uiKind == 15) {
        plan.m_iBrushKind = 15;
        plan.m_uiFlags |= 0x6000u;
    } else {
        plan.m_iBrushKind = 2;
        plan.m_uiFlags |= 0x2000u;
    }
    return plan;
}

// The stage must already be in m_aStages, since the number in the name is the list size. Paint
// later copies this material for a queued stroke.
void VnSgProjectionPaintNode::SetupStageMaterial(VnProjectionPaintStage& stage)
{
    stage.m_material = MakeMaterial();
    VnDefMaterialNode* pMaterial = stage.m_material.Get();
    // The stages counted with this one: the first stage's material is number 1.
    std::string name = std::string(GetNameOrNoName()) + "_PrjMat_" + std::to_string(m_aStages.size());
    pMaterial->SetName(name.c_str());
    pMaterial->m_uiState1 = VN_MATERIAL_STATE1_DEFAULT;
    pMaterial->m_uiState0 = VN_MATERIAL_STATE0_DEFAULT;
    // White fills layer 0 until SetupMaterialConstants puts the brush there; RenderStage skips a
    // material whose layer 0 has no texture.
    VnDefTextureNode* pWhite = nullptr;
    if (VnTextureManager* pTextures = VnTextureManager::GetInstance()) pWhite = pTextures->GetNullWhite();
    VnPostFx::SetLayer(pMaterial, 0, pWhite);
    VnPostFx::SetProgram(pMaterial, true, VN_SFX_PROJECTION_PAINT);
    VnPostFx::SetBlend(pMaterial, 8); // Over AddAlpha (SrcModDstAlphaAdd)
    VnPostFx::SetAlphaFunc(pMaterial, 7);
    VnPostFx::SetDepthFunc(pMaterial, 7);
    VnPostFx::SetStateBits(pMaterial, VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST, VN_MS0_CULL_MASK);
    // The order of these adds matters: SetupMaterialConstants addresses the pixel constants by
    // position, 0 for the brush colour, 1 for scale and offset and 2 for the camera values, and
    // the vertex constant as entry 0.
    pMaterial->AddPixelConstant(6, VnVector4(1, 1, 1, 1), 0);
    pMaterial->AddPixelConstant(7, VnVector4(1, 1, 0, 0), 0);
    pMaterial->AddPixelConstant(5, VnVector4(0, 0, 0, 0), 0);
    pMaterial->AddVertexConstant(50, VnVector4(0, 0, 0, 0), 0);
    for (VnMaterialShaderConstant& constant : pMaterial->GetPixelConstants())
        constant.m_avValue[1] = constant.m_avValue[0];
}

void VnSgProjectionPaintNode::MakeStageScene(VnProjectionPaintStage& stage)
{
    // A scene per stage keeps a paint pass from drawing another stage's instance. QueueFrameWindow
    // hands the one-entry list to the window as its scene override.
    VnTNodeRef<VnSgSceneNode> scene;
    if (VnSceneGraphManager* pScenes = VnSceneGraphManager::GetInstance()) pScenes->CreateSceneNode(scene);
    if (!scene) scene = new VnSgSceneNode();
    std::string name = std::string(GetNameOrNoName()) + "_Scene";
    scene->SetName(name.c_str());
    stage.m_scene = scene;
    stage.m_aSceneList.RemoveAll();
    stage.m_aSceneList.Add(scene.Get());
}

void VnSgProjectionPaintNode::PlaceInstance(VnSgNode* pInstance, VnDefMaterialNode* pMaterial)
{
    if (!pInstance) return;
    if (VnMatrix44* pLocal = pInstance->GetLocalMatrixForEdit()) pLocal->SetIdentity();
    pInstance->UpdateWorldMatrix();
    // Both frame buffers: the paint pass of this frame reads the other one.
    pInstance->SyncWorldMatrixBuffers();
    // The stage's instance draws with the stage material, its pending reset done now.
    if (auto* pRender = VnNodeAs<VnSgRenderNode>(pInstance)) {
        pRender->m_MaterialOverride = pMaterial;
        if (pRender->HasBaseFlags(VN_BF_RESET_PENDING)) {
            pRender->PostReset();
            pRender->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        }
    }
}

// Builds a stage around an instance and a target supplied by the caller, and returns its index, or
// -1 if either is missing. The stage joins m_aStages first because SetupStageMaterial numbers it
// by the list size.
int32_t VnSgProjectionPaintNode::AddInstanceStage(VnTNodeRef<VnSgNode> instance, VnTNodeRef<VnDefTextureNode> target)
{
    if (!instance || !target) return -1;
    auto* pStage = new VnProjectionPaintStage();
    m_aStages.push_back(pStage);
    pStage->m_camera = new VnSgCameraNode();
    pStage->m_iBrushKind = 2;
    pStage->m_target = target;
    SetPaintFilters(target.Get());
    if (VnResTexture* pTargetImage = target->GetTextureResource()) pTargetImage->m_uiFlags |= kPaintAlphaFlag;
    SetupStageMaterial(*pStage);
    std::string name = std::string(GetNameOrNoName()) + "_PrjInst";
    MakeStageScene(*pStage);
    pStage->m_scene->AddChildFirst(instance.Get());
    instance->SetName(name.c_str());
    pStage->m_instance = instance;
    PlaceInstance(instance.Get(), pStage->m_material.Get());
    return static_cast<int32_t>(m_aStages.size() - 1);
}

// Replaces the stage's target and brush kind as PlanTarget decides. The old target is released
// first, so without a texture manager or after a failed creation the stage has none, and
// QueueFrameWindow then drops its passes.
void VnSgProjectionPaintNode::InitStageRenderTexture(VnProjectionPaintStage& stage, VnDefTextureNode* pSource,
                                                     uint32_t uiKind, uint32_t uiWidth, uint32_t uiHeight,
                                                     uint32_t uiFlags)
{
    const VnResTexture* pSourceImage = pSource ? pSource->GetTextureResource() : nullptr;
    const uint32_t uiSourceWidth = pSourceImage ? pSourceImage->m_uiWidth : 0u;
    const uint32_t uiSourceHeight = pSourceImage ? pSourceImage->m_uiHeight : 0u;
    VnPaintTargetPlan plan =
        PlanTarget(uiSourceWidth, uiSourceHeight, uiKind, uiWidth, uiHeight, uiFlags, stage.m_iBrushKind);
    stage.m_iBrushKind = plan.m_iBrushKind;
    stage.m_target.Release();
    VnTextureManager* pTextures = VnTextureManager::GetInstance();
    if (!pTextures) return;
    VnTNodeRef<VnDefTextureNode> target;
    pTextures->CreateRenderTexture(target, "InitStageRenderTexture", plan.m_uiWidth, plan.m_uiHeight, plan.m_uiFlags, 1,
                                   nullptr, nullptr);
    if (!target) return;
    std::string name;
    if (pSource) {
        // The painted layer keeps the look of the texture it replaces.
        target->m_uiSamplingState = pSource->m_uiSamplingState;
        // The alpha flag follows the source both ways: set if the source has it, removed if the
        // source lacks it.
        if (VnResTexture* pTargetImage = target->GetTextureResource(); pTargetImage && pSourceImage)
            pTargetImage->m_uiFlags =
                (pTargetImage->m_uiFlags & ~kPaintAlphaFlag) | (pSourceImage->m_uiFlags & kPaintAlphaFlag);
        name = std::string(GetNameOrNoName()) + "_" + pSource->GetNameOrNoName() + "_VnPP_Rt";
    } else {
        SetPaintFilters(target.Get());
        if (VnResTexture* pTargetImage = target->GetTextureResource()) pTargetImage->m_uiFlags |= kPaintAlphaFlag;
        name = std::string(GetNameOrNoName()) + "_VnPP_Rt(" + std::to_string(plan.m_uiWidth) + "x" +
               std::to_string(plan.m_uiHeight) + ")";
    }
    target->SetName(name.c_str());
    stage.m_target = target;
}

// Gives the chosen layers of one material paintable targets and returns a display material that
// uses them. Null means the definition is no entity, the material or mask is missing, or the
// duplicate failed. Materials are replaced on a duplicate, not on pDefinition itself.
VnTNodeRef<VnDefMaterialNode> VnSgProjectionPaintNode::SetupEntityPaint(VnDefNode* pDefinition,
                                                                        VnDefMaterialNode* pMaterial,
                                                                        uint32_t uiLayerMask, uint32_t uiWidth,
                                                                        uint32_t uiHeight, uint32_t uiFlags)
{
    auto* pEntity = VnNodeAs<VnDefEntityNode>(pDefinition);
    if (!pEntity || !pMaterial || uiLayerMask == 0) return nullptr;
    // 2. The display material: the material's settings, its painted layers to come.
    VnTNodeRef<VnDefMaterialNode> display = MakeMaterial();
    pMaterial->CopyInto(display.Get());
    display->SetName("ProjectionPaintDisplayMaterial");
    // 3. The paint source: the definition's mesh drawn with the material alone.
    VnTNodeRef<VnDefEntityNode> source = pEntity->Duplicate();
    if (!source) return nullptr;
    Vn_TArray<VnNodeBase*> materials{1};
    source->CollectMaterials(materials, 0);
    for (uint32_t i = 0; i < materials.GetCount(); ++i)
        if (materials[i] != pMaterial) source->ReplaceMaterial(materials[i], pMaterial);
    // 4. Drawn into render targets, in every kind of window but shadows and projections; not lit at run time.
    source->m_uiRenderDefFlags = (source->m_uiRenderDefFlags | 0x1Fu | VN_RDF_NORMAL_WINDOWS) & ~0x1E0u;
    source->ClearBaseFlagBits(kPaintSourceLitFlags);
    m_paintSource = source.Get();
    // 5. A stage per painted layer.
    const uint32_t uiLayers = pMaterial->GetLayerCount();
    // The mask has 32 bits, and shifting 1u by 32 would be undefined, so layers from 32 on cannot
    // be chosen. A mask of 0x5 on a material of four layers makes two stages, for layers 0 and 2;
    // m_iLayer links a stage back to its layer.
    for (uint32_t i = 0; i < 32 && i < uiLayers; ++i) {
        if (!(uiLayerMask & (1u << i))) continue;
        VnTNodeRef<VnDefNode> layerTexture = pMaterial->GetLayerTexture(i);
        auto* pTexture = VnNodeAs<VnDefTextureNode>(layerTexture.Get());
        const uint32_t uiKind = pMaterial->GetLayer(i).GetKind();
        auto* pStage = new VnProjectionPaintStage();
        m_aStages.push_back(pStage);
        pStage->m_iLayer = static_cast<int32_t>(i);
        VnTNodeRef<VnSgCameraNode> camera;
        if (VnCameraManager* pCameras = VnCameraManager::GetInstance()) pCameras->CreateCamera(camera);
        pStage->m_camera = camera ? camera : VnTNodeRef<VnSgCameraNode>(new VnSgCameraNode());
        InitStageRenderTexture(*pStage, pTexture, uiKind, uiWidth, uiHeight, uiFlags);
        // Must follow InitStageRenderTexture, which creates the target; the display material then
        // shows what is painted into it.
        display->SetLayerTexture(i, pStage->m_target.Get());
        SetupStageMaterial(*pStage);
        MakeStageScene(*pStage);
        const std::string scene = "VnPP_Scene" + std::to_string(i);
        pStage->m_scene->SetName(scene.c_str());
        const std::string name = "VnPP_ProjectionInst_stg" + std::to_string(i);
        VnTNodeRef<VnSgNode> instance;
        source->CreateInstance(instance, 0, name.c_str(), pStage->m_scene.Get(), 1);
        pStage->m_instance = instance;
        PlaceInstance(instance.Get(), pStage->m_material.Get());
    }
    return display;
}

// Unlike AddInstanceStage, the stage creates its own instance and target. Kind 2 with no source
// texture gives brush kind 2, and a width or height of 0 becomes 256.
int32_t VnSgProjectionPaintNode::AddDefinitionStage(VnTNodeRef<VnDefNode> definition, uint16_t usWidth,
                                                    uint16_t usHeight)
{
    if (!definition) return -1;
    auto* pStage = new VnProjectionPaintStage();
    m_aStages.push_back(pStage);
    pStage->m_camera = new VnSgCameraNode();
    InitStageRenderTexture(*pStage, nullptr, 2, usWidth, usHeight, 0);
    SetupStageMaterial(*pStage);
    std::string name = std::string(GetNameOrNoName()) + "_PrjInst";
    VnTNodeRef<VnSgNode> instance;
    MakeStageScene(*pStage);
    definition->CreateInstance(instance, 0, name.c_str(), pStage->m_scene.Get(), 1);
    pStage->m_instance = instance;
    PlaceInstance(instance.Get(), pStage->m_material.Get());
    return static_cast<int32_t>(m_aStages.size() - 1);
}

// Only marks the stage. Render clears it before that stage's own painting and before the queued
// strokes, so a clear and strokes asked for together leave the strokes visible. An index out of
// range is ignored.
void VnSgProjectionPaintNode::RequestClear(uint32_t uiIndex)
{
    if (uiIndex < m_aStages.size()) m_aStages[uiIndex]->m_iClearRequest = 1;
}

// Writes the stage's brush settings and the camera's values into the given material, which is
// either the stage's own or a pooled copy. Without a camera neutral values stay: falloff 0 and
// scale 1.
void VnSgProjectionPaintNode::SetupMaterialConstants(uint32_t uiIndex, VnDefMaterialNode* pMaterial,
                                                     const VnSgCameraNode* pCamera)
{
    VnProjectionPaintStage* pStage = GetStage(uiIndex);
    if (!pStage || !pMaterial) return;
    VnPostFx::SetLayer(pMaterial, 0, pStage->m_brush.Get());
    if (pMaterial->GetLayerCount() > 0) pMaterial->GetLayer(0).SetKind(static_cast<uint32_t>(pStage->m_iBrushKind));
    VnPostFx::SetUpdateConstant(pMaterial, 0, pStage->m_vBrushColour);
    VnPostFx::SetUpdateConstant(pMaterial, 1, pStage->m_vScaleOffset);
    float fOrtho = 0.0f, fFalloff = 0.0f, fNear = 0.0f, fRange = 0.0f;
    VnVector4 vertex(1.0f, 1.0f, std::sin(pStage->m_fRotation), std::cos(pStage->m_fRotation));
    if (pCamera) {
        fOrtho = pCamera->GetPerspective() == 0 ? 1.0f : 0.0f;
        // Equal near and far planes would divide by zero, so falloff, near and range stay 0. Near
        // 1 and far 101 give a range factor of 1 / 100 = 0.01.
        if (pCamera->GetNearZ() != pCamera->GetFarZ()) {
            fFalloff = static_cast<float>(pStage->m_uiAngleFalloff);
            fNear = pCamera->GetNearZ();
            fRange = 1.0f / (pCamera->GetFarZ() - pCamera->GetNearZ());
        }
        vertex.x = pCamera->GetOrthoScaleX();
        vertex.y = pCamera->GetOrthoScaleY();
    }
    VnPostFx::SetUpdateConstant(pMaterial, 2, VnVector4(fOrtho, fFalloff, fNear, fRange));
    Vn_TArray<VnMaterialShaderConstant>& vertexConstants = pMaterial->GetVertexConstants();
    if (vertexConstants.GetCount() > 0) vertexConstants[0].m_avValue[0] = vertexConstants[0].m_avValue[1] = vertex;
    // No culling, no depth write, no depth test; the material's option flag 0x20 (texture-flags bit 5) set.
    VnPostFx::SetStateBits(pMaterial, 0, VN_MS0_CULL_MASK | VN_MS0_DEPTH_WRITE | VN_MS0_DEPTH);
    pMaterial->m_uiTextureFlags |= VN_MTXF_RESET;
}

// Queues one stroke with the stage's settings as they are now; later changes to the stage material
// do not reach it, because the slot holds a copy. Returns null for an unknown stage, a stage
// without a brush, or a pool with no free slot.
VnDefMaterialNode* VnSgProjectionPaintNode::Paint(uint32_t uiIndex, VnTNodeRef<VnSgCameraNode> camera)
{
    VnProjectionPaintStage* pStage = GetStage(uiIndex);
    if (!pStage || !pStage->m_brush) return nullptr;
    PaintPool& pool = Pool();
    // The pool grows by one slot per call until it reaches VN_PAINT_POOL_SIZE, even while older
    // slots are free.
    if (pool.m_aSlots.size() < VN_PAINT_POOL_SIZE) pool.m_aSlots.push_back({MakeMaterial(), false});
    // The next free slot from the cursor: a slot held by a waiting stroke keeps that stroke's settings.
    const uint32_t uiCount = static_cast<uint32_t>(pool.m_aSlots.size());
    if (pool.m_uiCursor >= uiCount) pool.m_uiCursor = 0;
    uint32_t uiSlot = uiCount;
    // The search goes once round the pool and wraps: with 40 slots and the cursor at 38 it tries
    // 38, 39, 0 and so on.
    for (uint32_t i = 0; i < uiCount; ++i) {
        uint32_t uiTry = (pool.m_uiCursor + i) % uiCount;
        if (!pool.m_aSlots[uiTry].m_bHeld) {
            uiSlot = uiTry;
            break;
        }
    }
    if (uiSlot == uiCount) {
        VnPostFx::LogOnce(this, LOG_POOL_FULL, "more than 40 paint strokes waiting to be drawn: stroke refused");
        return nullptr;
    }
    pool.m_uiCursor = uiSlot + 1;
    PaintPool::Slot& slot = pool.m_aSlots[uiSlot];
    slot.m_bHeld = true;
    VnDefMaterialNode* pMaterial = slot.m_material.Get();
    pStage->m_material->CopyInto(pMaterial);
    std::string name = std::string(pStage->m_material->GetNameOrNoName()) + "_duplicate";
    pMaterial->SetName(name.c_str());
    // The request below stores the camera as given. When it is null, RenderStage falls back to the
    // stage camera, the same one used for the constants here.
    SetupMaterialConstants(uiIndex, pMaterial, camera ? camera.Get() : pStage->m_camera.Get());
    m_aRequests.push_back({uiIndex, camera, slot.m_material});
    return pMaterial;
}

void VnSgProjectionPaintNode::ClearStage(uint32_t uiIndex)
{
    VnProjectionPaintStage* pStage = m_aStages[uiIndex];
    VnProjectionPaintPass pass;
    pass.m_bClear = true;
    pass.m_uiStage = uiIndex;
    pass.m_uiClearColour = pStage->m_uiClearColour;
    pass.m_pTarget = pStage->m_target.Get();
    m_aPasses.push_back(pass);
    QueueFrameWindow(pass);
}

// Null arguments select the stage's own camera and material. The index is not checked here or in
// ClearStage, so Render has to pass valid ones.
void VnSgProjectionPaintNode::RenderStage(uint32_t uiIndex, VnSgCameraNode* pCamera, VnDefMaterialNode* pMaterial)
{
    VnProjectionPaintStage* pStage = m_aStages[uiIndex];
    if (!pCamera) pCamera = pStage->m_camera.Get();
    if (pCamera) pCamera->SetBaseFlagBits(VN_BF_NO_POST_EFFECTS | VN_BF_ACTIVE_UPDATE);
    if (!pMaterial) pMaterial = pStage->m_material.Get();
    if (!pMaterial || pMaterial->GetLayerCount() == 0 || !pMaterial->GetLayer(0).m_texture) return;
    pMaterial->m_uiState1 |= VN_MS1_WRITE_MASK;
    VnProjectionPaintPass pass;
    pass.m_uiStage = uiIndex;
    pass.m_uiClearColour = pStage->m_uiClearColour;
    pass.m_pTarget = pStage->m_target.Get();
    pass.m_pCamera = pCamera;
    pass.m_pMaterial = pMaterial;
    // A pointer into the stage, not a copy: the stage must not be deleted while the window queued
    // for this pass still needs the list.
    pass.m_pScenes = &pStage->m_aSceneList;
    m_aPasses.push_back(pass);
    QueueFrameWindow(pass);
}

// Within a stage the clear comes before its direct paint; queued strokes follow after the stages,
// in the order Paint received them. Requests stay in the list, since the queued windows still need
// their pooled materials, and Update removes them.
void VnSgProjectionPaintNode::Render()
{
    m_aPasses.clear();
    for (uint32_t i = 0; i < m_aStages.size(); ++i) {
        VnProjectionPaintStage* pStage = m_aStages[i];
        if (pStage->m_iClearRequest == 1) {
            ClearStage(i);
            pStage->m_iClearRequest = 0;
        }
        // A request on a stage without a brush is left pending and served once a brush is set.
        if (pStage->m_iPaintRequest != 0 && pStage->m_brush) {
            SetupMaterialConstants(i, pStage->m_material.Get(), pStage->m_camera.Get());
            RenderStage(i, nullptr, nullptr);
            pStage->m_iPaintRequest = 0;
        }
    }
    for (VnProjectionPaintRequest& request : m_aRequests)
        if (request.m_uiStage < m_aStages.size())
            RenderStage(request.m_uiStage, request.m_camera.Get(), request.m_material.Get());
    // Requests skipped for a stage index out of range are counted too, so that Update frees their
    // slots as well.
    m_uiRendered = static_cast<uint32_t>(m_aRequests.size());
}

void VnSgProjectionPaintNode::Update()
{
    if (m_uiRendered == 0) return;
    // Strokes queued since the last Render sit behind the rendered ones and stay: with 3 rendered
    // and 2 added, the first 3 are released and erased. Taking the smaller count keeps the erase
    // inside the list.
    uint32_t uiDone = std::min<uint32_t>(m_uiRendered, static_cast<uint32_t>(m_aRequests.size()));
    for (uint32_t i = 0; i < uiDone; ++i) ReleaseSlot(m_aRequests[i].m_material.Get());
    m_aRequests.erase(m_aRequests.begin(), m_aRequests.begin() + uiDone);
    m_uiRendered = 0;
}

void VnSgProjectionPaintNode::DebugRender()
{
    for (VnProjectionPaintStage* pStage : m_aStages)
        if (pStage->m_camera) pStage->m_camera->DebugRender();
}

void VnSgProjectionPaintNode::OnMessage(VnMessage& message)
{
    // The clear command marks each stage for the next Render; the message goes on to the base
    // class in either case.
    if (message.GetKind() == VN_MSG_NODE_COMMAND && !message.GetHandler() && message.GetFlag() == 0 &&
        message.GetId() == VN_PAINT_CLEAR_COMMAND)
        for (uint32_t i = 0; i < m_aStages.size(); ++i) RequestClear(i);
    VnSgNode::OnMessage(message);
}

// Counts over the whole program: strokes of other paint nodes are included, as the pool is shared.
uint32_t VnSgProjectionPaintNode::PoolInUse()
{
    uint32_t uiHeld = 0;
    for (const PaintPool::Slot& slot : Pool().m_aSlots) uiHeld += slot.m_bHeld ? 1u : 0u;
    return uiHeld;
}

uint32_t VnSgProjectionPaintNode::PoolCount() { return static_cast<uint32_t>(Pool().m_aSlots.size()); }
