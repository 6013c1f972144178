// Entity section culling and submission: the second half of an entity's
// render step. Potentially-visible sets, the walk over the resources and their
// section trees with view-volume and distance-class culling, and one draw
// command per drawn section with its constants, render list, extra copies and
// sort key.
#include <algorithm>
#include <cstdio>

#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/seams/VnSeams.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnPostProcessManager.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"
#include "render/scene/VnDefEntityNode.h"
#include "render/scene/VnEntityFrame.h"
#include "render/scene/VnMaterialInstance.h"
#include "render/scene/VnResEntity.h"
#include "render/scene/VnSgEntityNode.h"

namespace
{
// Window and render flags of the window kinds (bits 7-10 and 14).
constexpr uint32_t kEcDrawnKinds = 0x4780u;
constexpr uint32_t kEcRenderDrawn = 1u << 3;
// Section list word.
constexpr uint32_t kEcListBloom = 1u << 1;
constexpr uint32_t kEcListExtraLayer = 1u << 2;
constexpr uint32_t kEcListAccumulate = 1u << 3;
constexpr uint32_t kEcListGlow = 1u << 4;
// Cull word: the parent lay wholly inside.
constexpr uint32_t kEcCullParentInside = 1u << 16;
constexpr uint32_t kEcDefProjectorReceiver = 1u << 7;
// Bit 10 of the default option word becomes command flag bit 20.
constexpr uint32_t kEcOptionBit10 = 1u << 10;
constexpr uint32_t kEcMaxPvsLines = 16;
// Morph targets a command binds, and the smallest weight that counts.
constexpr uint32_t kEcMaxMorphs = 8;
constexpr float kEcMorphThreshold = 0.0001f;
// Material words: ShaderCodeState bit 0 custom, bits 1-6 the program kind (11 refraction).
constexpr uint32_t kEcShaderCustom = 1u;
constexpr uint32_t kEcRefractionKind = 11;
// The post-process target refraction reads: kind 7, width 512.
constexpr uint32_t kEcRefractionTargetKind = 7;
constexpr uint32_t kEcRefractionTargetWidth = 512;

// The morph targets of the resource active in the animator, by descending
// magnitude (equal magnitudes keep target order): their count, and the
// indices relative to the resource's first target with their weights.
uint32_t EcActiveMorphs(VnSgEntityNode* pEntity, const VnResEntity* pMesh, uint32_t uiBuffer, uint8_t auiIndex[8],
                        float afWeight[8])
{
    VnAnimatorAccess* pAnimator = VnAnimatorAccess::FromNode(pEntity->FindAnimator());
    if (!pAnimator) return 0;
    uint32_t uiWeights = 0;
    const float* pfWeights = pAnimator->GetMorphWeights(uiBuffer, uiWeights);
    if (!pfWeights) return 0;
    struct Active
    {
        float fMagnitude;
        float fWeight;
        uint32_t uiTarget;
    };
    Active aActive[kEcMaxMorphs + 1];
    uint32_t uiCount = 0;
    for (uint32_t i = 0; i < pMesh->m_uiMorphTargetCount; ++i) {
        const uint64_t uiAt = static_cast<uint64_t>(pMesh->m_uiFirstMorphTarget) + i;
        if (uiAt >= uiWeights) break;
        const float fWeight = pfWeights[uiAt];
        const float fMagnitude = fWeight < 0.0f ? -fWeight : fWeight;
        if (!(fMagnitude > kEcMorphThreshold)) continue;
        // Insertion after every entry of at least the same magnitude; the ninth falls off.
        uint32_t uiAt2 = uiCount;
        while (uiAt2 > 0 && aActive[uiAt2 - 1].fMagnitude < fMagnitude) --uiAt2;
        if (uiAt2 >= kEcMaxMorphs) continue;
        for (uint32_t k = std::min(uiCount, kEcMaxMorphs - 1); k > uiAt2; --k) aActive[k] = aActive[k - 1];
        aActive[uiAt2] = {fMagnitude, fWeight, i};
        uiCount = std::min(uiCount + 1, kEcMaxMorphs);
    }
    for (uint32_t i = 0; i < uiCount; ++i) {
        auiIndex[i] = static_cast<uint8_t>(aActive[i].uiTarget);
        afWeight[i] = aActive[i].fWeight;
    }
    return uiCount;
}

uint32_t EcSectionList(const VnMeshSection& s) { return (s.m_uiListWord >> 5) & 0xFFu; }
uint32_t EcSectionLayer(const VnMeshSection& s) { return (s.m_uiListWord >> 13) & 0x7u; }
uint32_t EcDistanceClass(const VnMeshSection& s) { return (s.m_uiVisibilityWord >> 24) & 0xFu; }
uint32_t EcPvsId(const VnMeshSection& s) { return (s.m_uiVisibilityWord >> 8) & 0xFFFFu; }

float EcDistanceSq(const VnVector4& a, const VnVector4& vMin, const VnVector4& vMax)
{
    const float fX = (vMin.x + vMax.x) * 0.5f - a.x;
    const float fY = (vMin.y + vMax.y) * 0.5f - a.y;
    const float fZ = (vMin.z + vMax.z) * 0.5f - a.z;
    return fX * fX + fY * fY + fZ * fZ;
}

// What every section of one render step shares.
struct EcContext
{
    VnSgEntityNode* pEntity;
    VnDefEntityNode* pDefinition;
    VnSgWindowNode* pWindow;
    VnSgCameraNode* pCamera;
    VnWindowManagerBase* pManager;
    uint32_t uiBuffer;
    uint32_t uiWindowFlags;
    bool bNoCull;
    const VnVector4* pPlanes;
    uint32_t uiPlaneCount;
    VnVector4 vEye;
    int32_t iLodSetting;
    int32_t iClassFilter;
    std::vector<VnEntityBounds>* pBounds;
};

const VnEntityBounds* EcBox(const EcContext& ctx, uint32_t uiIndex)
{
    return uiIndex < ctx.pBounds->size() ? &(*ctx.pBounds)[uiIndex] : nullptr;
}

// C.1: false when the section's distance class puts it beyond the cull distance.
bool EcDistanceAllows(const EcContext& ctx, const VnMeshSection& s)
{
    const uint32_t k = EcDistanceClass(s);
    if (k < 1 || k > 4 || ctx.iLodSetting < 0 || ctx.iLodSetting >= 5) return true;
    const VnEntityBounds* pBox = EcBox(ctx, s.m_uiBoundsIndex);
    if (!pBox) return true;
    const float fD2 = EcDistanceSq(ctx.vEye, pBox->m_vWorldMin, pBox->m_vWorldMax);
    // Four floats per setting, class 4 first and class 1 last.
    const float fLimit = ctx.pManager->GetGraphicsSettings().m_aafLodDistances[ctx.iLodSetting][4 - k];
    return !(fLimit < fD2);
}

// The section's box against the view planes (2 when culling is off or the box is unknown).
int EcTest(const EcContext& ctx, const VnMeshSection& s)
{
    if (ctx.bNoCull) return 2;
    const VnEntityBounds* pBox = EcBox(ctx, s.m_uiBoundsIndex);
    if (!pBox) return 2;
    return VnEntityViewTest(pBox->m_vWorldMin, pBox->m_vWorldMax, ctx.pPlanes, ctx.uiPlaneCount);
}

void EcAppend(const EcContext& ctx, int32_t iList, const VnRenderCommand& command)
{
    if (iList < 0 || iList >= VN_RENDER_LIST_COUNT) return;
    ctx.pWindow->AppendRenderCommand(iList, command);
}

// Section C from step 2: one command for the section.
void EcSubmit(const EcContext& ctx, VnResEntity* pMesh, VnMeshSection& s)
{
    VnSgEntityNode* pEntity = ctx.pEntity;
    if (s.m_Batches.empty()) return;
    if ((ctx.uiWindowFlags & VN_WF_SHADOW_MAP) && !(s.m_uiShadowWord & 1u)) return;
    if (ctx.iClassFilter != -1 && static_cast<int32_t>(EcDistanceClass(s)) != ctx.iClassFilter) return;
    const uint32_t uiSectionList = EcSectionList(s);
    // A list the renderer does not have: the section is not drawn.
    if (uiSectionList >= VN_RENDER_LIST_COUNT) return;

    VnRenderCommand command = {};
    const VnEntityCommandView view{command};
    command.m_pBinding = pEntity->GetFrameLink();
    command.m_pBatch = &s;
    command.m_pMesh = pMesh;
    uint32_t uiFlags = 0;
    if (VnGetDefaultRenderOptionWord() & kEcOptionBit10) uiFlags |= VN_ECF_OPTION_BIT20;
    view.Flags() = uiFlags;
    view.SetMaterialOverride(pEntity->m_MaterialOverride.Get());
    view.SetColours(&pEntity->m_Colours.ColourAdd.x, &pEntity->m_Colours.ColourMul.x);

    // The command's own constants: world to clip and the camera's axes.
    VnShaderConstantChain vertex;
    const VnMatrix44& camWorld = ctx.pCamera->GetWorldMatrix(ctx.uiBuffer);
    vertex.Append(VnEntityRegisters::WorldToClip, 4, &ctx.pCamera->GetViewProjection().vRowX.x);
    const VnVector4 aAxes[3] = {camWorld.vRowX, camWorld.vRowY, camWorld.vRowZ};
    vertex.Append(VnEntityRegisters::ViewRowX, 3, &aAxes[0].x);
    // Morph weights at 50: one register for up to four targets, two for more.
    if (pMesh->m_uiMorphTargetCount > 0) {
        uint8_t auiIndex[kEcMaxMorphs] = {};
        float afWeights[kEcMaxMorphs] = {};
        const uint32_t uiMorphs = EcActiveMorphs(pEntity, pMesh, ctx.uiBuffer, auiIndex, afWeights);
        if (uiMorphs > 0) {
            for (uint32_t i = 0; i < uiMorphs; ++i) view.SetMorphIndex(i, auiIndex[i]);
            view.Flags() |= (uiMorphs << VN_DRAW_MORPH_SHIFT) & VN_DRAW_MORPH_MASK;
            vertex.Append(VnEntityRegisters::MorphWeights, uiMorphs > 4 ? 2u : 1u, afWeights);
        }
    }
    view.SetVertexHead(vertex.m_pHead);

    // Render list.
    const uint32_t uiL0 = uiSectionList;
    uint32_t uiList = uiL0;
    const uint32_t uiOverride = pEntity->m_uiRenderListOverride;
    // 1 to 35 name a list. A larger value (a damaged or hand-edited file) is
    // ignored, the section keeping its own list; it is kept as read, so that
    // saving writes back what was loaded, and said once per entity and value.
    if (uiOverride > VN_RENDER_LIST_COUNT && uiOverride != pEntity->m_uiReportedListOverride) {
        pEntity->m_uiReportedListOverride = uiOverride;
        VnLog("Entity \"%s\": RenderListOverride %u names no render list (1 to %d); the sections keep their own "
              "lists\n",
              pEntity->GetNameOrNoName(), uiOverride, static_cast<int>(VN_RENDER_LIST_COUNT));
    }
    if (uiOverride != 0 && uiOverride <= VN_RENDER_LIST_COUNT && uiL0 != VN_RL_BLOOM && uiL0 != VN_RL_ACCUMULATE)
        uiList = uiOverride - 1;

    // Extra copies for the bloom, accumulate and glow passes.
    const VnColourModifiers& colours = pEntity->m_Colours;
    if (uiOverride == VN_RL_GLOW + 1) {
        EcAppend(ctx, VN_RL_GLOW, command);
        uiList = VN_RL_GLOW;
    }
    if (VnSeams::Effects().IsBloomEnabled() &&
        ((s.m_uiListWord & kEcListBloom) || uiL0 == VN_RL_BLOOM || colours.EnableBloom)) {
        EcAppend(ctx, VN_RL_BLOOM, command);
        if (uiList == VN_RL_BLOOM) uiList = VN_RL_DEFAULT_OPAQUE;
    }
    if ((s.m_uiListWord & kEcListAccumulate) || colours.EnableAccumulate) EcAppend(ctx, VN_RL_ACCUMULATE, command);
    if ((s.m_uiListWord & kEcListGlow) || colours.EnableGlow) EcAppend(ctx, VN_RL_GLOW, command);

    // The section's material: the first batch's, or the entity's instance of it.
    VnNodeBase* pMaterial = s.m_Batches[0].m_Material.Get();
    if (pEntity->GetMaterialInstanceSetCount() > 0) {
        if (VnMaterialInstance* pInstance = pEntity->GetMaterialInstance(s.m_Batches[0].m_uiMaterialSlot))
            pMaterial = pInstance->m_Material.Get();
    }
    auto* pDefMaterial = dynamic_cast<VnDefMaterialNode*>(pMaterial);

    // Refraction draws before the post process with the screen copy in layer
    // 1. The layer is set on a copy for this frame: the shared material and
    // its other users stay as they are.
    if (pDefMaterial && (pDefMaterial->m_auiShaderWords[0] & kEcShaderCustom) &&
        ((pDefMaterial->m_auiShaderWords[0] >> 1) & 0x3Fu) == kEcRefractionKind) {
        VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
        VnPostProcessManager* pPost = VnPostProcessManager::GetInstance();
        VnDefMaterialNode* pCopy = pMaterials ? pMaterials->AcquireFrameMaterial() : nullptr;
        VnNodeBase* pTarget =
            pPost ? pPost->GetScreenMultipleRenderTarget(kEcRefractionTargetKind, kEcRefractionTargetWidth, 0, 0)
                  : nullptr;
        if (pCopy) {
            pDefMaterial->CopyInto(pCopy);
            // Layer 1 must exist; a failed add leaves the loop.
            for (uint32_t uiTries = 0; pCopy->GetLayerCount() < 2 && uiTries < 2; ++uiTries) pCopy->AddTextureLayer();
            pCopy->SetLayerTexture(1, dynamic_cast<VnDefNode*>(pTarget));
            VnRenderCommand refraction = command;
            VnEntityCommandView{refraction}.SetMaterialOverride(pCopy);
            EcAppend(ctx, VN_RL_PRE_POST_PROC, refraction);
        }
        return;
    }

    // Alpha and the sort key.
    const uint32_t uiUnforced = uiList;
    const bool bForced = colours.ColourMul.w < 1.0f;
    if (bForced) uiList = VN_RL_DEFAULT_ALPHA;
    const uint32_t uiDefLayer = (ctx.pDefinition->m_uiRenderDefFlags >> 9) & 0xFu;
    const uint32_t uiSectionLayerBits = ((s.m_uiListWord & kEcListExtraLayer) ? 1u : 0u) + EcSectionLayer(s);
    const float fLayer =
        static_cast<float>(uiDefLayer + (uiUnforced == VN_RL_DEFAULT_LAYER ? 1u : 0u) + uiSectionLayerBits);
    float fKey = 0.0f;
    if (VnGetRenderSettings().m_auiSortMode[uiList] != VN_SORT_NONE) {
        if (bForced || (uiDefLayer == 0 && uiSectionLayerBits == 0)) {
            const VnEntityBounds* pBox =
                EcBox(ctx, (pEntity->GetBaseFlags() & VN_BF_ENTITY_AREA) ? s.m_uiBoundsIndex : 0u);
            const float fD2 = pBox ? EcDistanceSq(ctx.vEye, pBox->m_vWorldMin, pBox->m_vWorldMax) : 0.0f;
            fKey = (pEntity->m_fSortBias + fD2) * 8.0f - fLayer;
        } else {
            fKey = fLayer + pEntity->m_fSortBias;
        }
    }
    command.m_fKey = fKey;

    // Forced alpha on an opaque or layered list: a copy with the material's
    // alpha state, drawn behind in the alpha list.
    if (bForced && (uiUnforced == VN_RL_DEFAULT_LAYER || uiUnforced == VN_RL_DEFAULT_OPAQUE ||
                    uiUnforced == VN_RL_DEFAULT_ALPHA)) {
        VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
        VnDefMaterialNode* pCopy = pMaterials && pDefMaterial ? pMaterials->AcquireFrameMaterial() : nullptr;
        if (pCopy) {
            pDefMaterial->CopyInto(pCopy);
            pCopy->m_uiState0 = (pCopy->m_uiState0 | (1u << 5)) & ~0x3u;
            pCopy->m_uiState1 &= ~0x3Cu;
            VnRenderCommand alpha = command;
            VnEntityCommandView{alpha}.SetMaterialOverride(pCopy);
            alpha.m_fKey = fKey + 7.0f - fLayer;
            EcAppend(ctx, VN_RL_DEFAULT_ALPHA, alpha);
        }
    }

    if (pEntity->m_uiRenderFlags & kEcRenderDrawn) EcAppend(ctx, static_cast<int32_t>(uiList), command);
    if (ctx.pDefinition->m_uiRenderDefFlags & kEcDefProjectorReceiver) VnSeams::EntityFrame().AddReceiver(command);
}

// The section tree of one resource, depth first, for a straddling entity.
void EcWalkTree(const EcContext& ctx, VnResEntity* pMesh)
{
    std::vector<VnMeshSection>& sections = pMesh->m_Sections;
    const uint32_t uiCount = static_cast<uint32_t>(sections.size());
    if (uiCount == 0) return;
    struct Item
    {
        int32_t iSection;
        bool bParentInside;
        uint32_t uiDepth;
    };
    // Indices come from files: each is checked, the depth bounded and every
    // section visited once, so a damaged tree can neither loop nor overrun.
    Item aStack[2 * VN_MESH_MAX_SECTION_DEPTH + 2];
    uint32_t uiTop = 0;
    std::vector<bool> visited(uiCount, false);
    aStack[uiTop++] = {0, false, 0};
    while (uiTop > 0) {
        const Item item = aStack[--uiTop];
        if (item.iSection < 0 || static_cast<uint32_t>(item.iSection) >= uiCount) continue;
        if (visited[item.iSection]) continue;
        visited[item.iSection] = true;
        VnMeshSection& s = sections[item.iSection];
        // The next sibling shares the parent's state.
        if (s.m_iNextSibling >= 0 && uiTop < std::size(aStack))
            aStack[uiTop++] = {s.m_iNextSibling, item.bParentInside, item.uiDepth};
        bool bInside = item.bParentInside;
        if (item.bParentInside) {
            s.m_uiCullWord |= kEcCullParentInside;
        } else {
            s.m_uiCullWord &= ~kEcCullParentInside;
            if (s.m_iFirstChild < 0 && EcDistanceClass(s) != 0 && !EcDistanceAllows(ctx, s)) continue;
            const int iState = EcTest(ctx, s);
            if (iState == 0) continue;
            bInside = iState == 2;
        }
        if (!s.m_Batches.empty()) EcSubmit(ctx, pMesh, s);
        if (s.m_iFirstChild >= 0 && item.uiDepth + 1 < VN_MESH_MAX_SECTION_DEPTH && uiTop < std::size(aStack))
            aStack[uiTop++] = {s.m_iFirstChild, bInside, item.uiDepth + 1};
    }
}

template <class Fn>
void EcForEachInDrawOrder(VnResEntity* pMesh, Fn fn)
{
    const uint32_t uiCount = static_cast<uint32_t>(pMesh->m_Sections.size());
    if (pMesh->m_DrawOrder.empty()) {
        for (uint32_t i = 0; i < uiCount; ++i) fn(pMesh->m_Sections[i]);
        return;
    }
    for (uint16_t uiIndex : pMesh->m_DrawOrder)
        if (uiIndex < uiCount) fn(pMesh->m_Sections[uiIndex]);
}

void EcPvsDebug(const EcContext& ctx, VnNodeBase* const* ppVolumes, uint32_t uiVolumes)
{
    VnEntityFrameServices& rFrame = VnSeams::EntityFrame();
    VnEntityFrameServices::CameraCell aCells[kEcMaxPvsLines];
    const uint32_t uiLines =
        std::min(rFrame.FindCameraCells(ppVolumes, uiVolumes, ctx.pCamera, aCells, kEcMaxPvsLines), kEcMaxPvsLines);
    if (uiLines == 0) {
        rFrame.DrawText2D(700.0f, 10.0f, 0xFFFF0000u, "Pvs Error:Not In A Cell");
        return;
    }
    for (uint32_t i = 0; i < uiLines; ++i) {
        rFrame.DrawBox(aCells[i].m_vMin, aCells[i].m_vMax, 0xFFFF0000u);
        char acText[96];
        std::snprintf(acText, sizeof(acText), "Volume[%d] Cell[%d], Visible Sections[%u]", aCells[i].m_iVolume,
                      aCells[i].m_iCell, aCells[i].m_uiVisibleSections);
        rFrame.DrawText2D(700.0f, 500.0f + 15.0f * static_cast<float>(i), 0xFFFFFFFFu, acText);
    }
}
} // namespace

void VnSgEntityNode::SubmitSections(VnSgWindowNode* pWindow, VnSgCameraNode* pCamera, uint32_t uiBuffer)
{
    VnDefEntityNode* pDefinition = GetEntityDefinition();
    VnWindowManagerBase* pManager = VnWindowManagerBase::GetInstance();
    if (!pDefinition || !pManager) return;
    VnCameraManager* pCameras = VnCameraManager::GetInstance();

    EcContext ctx{};
    ctx.pEntity = this;
    ctx.pDefinition = pDefinition;
    ctx.pWindow = pWindow;
    ctx.pCamera = pCamera;
    ctx.pManager = pManager;
    ctx.uiBuffer = uiBuffer;
    ctx.uiWindowFlags = pWindow->GetFlags();
    ctx.bNoCull = pCameras && (pCameras->GetMode() & VN_CAMERA_MODE_NO_BOX_CULLING);
    ctx.pPlanes = pCamera->GetFrustum().m_aPlanes;
    ctx.uiPlaneCount = std::min(pCamera->GetFrustum().m_uiPlaneCount, VnFrustum::MAX_PLANES);
    ctx.vEye = pCamera->GetWorldMatrix(uiBuffer).vTran;
    ctx.iLodSetting = pManager->GetGraphicsSettings().m_iLevelOfDetail;
    ctx.iClassFilter = VnSeams::EntityFrame().GetDistanceClassFilter();
    ctx.pBounds = &GetBoundsArray();

    // Drawn in this window kind.
    if (m_uiRenderFlags & ctx.uiWindowFlags & kEcDrawnKinds)
        m_uiRenderFlags |= kEcRenderDrawn;
    else
        m_uiRenderFlags &= ~kEcRenderDrawn;

    // Potentially-visible sets.
    VnEntityFrameServices& rFrame = VnSeams::EntityFrame();
    VnNodeBase* const* ppVolumes = pDefinition->m_aPvsVolumes.GetData();
    const uint32_t uiVolumes = pDefinition->m_aPvsVolumes.GetCount();
    const bool bPvs = uiVolumes > 0 && rFrame.IsPvsEnabled() && rFrame.TestVolumes(ppVolumes, uiVolumes, pCamera) != 0;
    if (uiVolumes > 0 && rFrame.IsPvsEnabled() && rFrame.IsPvsDebugRender()) EcPvsDebug(ctx, ppVolumes, uiVolumes);

    const uint32_t uiState = m_uiRenderFlags & 0x3u;
    uint32_t uiGuard = 0;
    for (VnResEntityBase* pBase = GetMesh(); pBase && uiGuard < VN_MESH_CHAIN_LIMIT;
         pBase = pBase->GetNext(), ++uiGuard) {
        auto* pMesh = dynamic_cast<VnResEntity*>(pBase);
        if (!pMesh) continue;
        if (bPvs) {
            EcForEachInDrawOrder(pMesh, [&](VnMeshSection& s) {
                const uint32_t uiId = EcPvsId(s);
                if (uiId != 0 && !rFrame.IsSectionVisible(ppVolumes, uiVolumes, uiId - 1)) return;
                if (s.m_iFirstChild < 0 && EcDistanceClass(s) != 0 && !EcDistanceAllows(ctx, s)) return;
                if (EcTest(ctx, s) == 0) return;
                EcSubmit(ctx, pMesh, s);
            });
        } else if (uiState == 2) {
            EcForEachInDrawOrder(pMesh, [&](VnMeshSection& s) {
                if (EcDistanceClass(s) != 0 && !EcDistanceAllows(ctx, s)) return;
                EcSubmit(ctx, pMesh, s);
            });
        } else if (uiState == 3) {
            const VnEntityBounds* pBox = EcBox(ctx, pMesh->m_uiBoundsIndex);
            if (!ctx.bNoCull && pBox &&
                VnEntityViewTest(pBox->m_vWorldMin, pBox->m_vWorldMax, ctx.pPlanes, ctx.uiPlaneCount) == 0)
                continue;
            EcWalkTree(ctx, pMesh);
        }
    }
}
