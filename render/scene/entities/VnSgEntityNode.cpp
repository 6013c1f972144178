// An entity instance: its material sets and bounds, the light, projector,
// fog and scattering scope of its subtree, and its per-window render step:
// the entity-wide half (level of detail, view test, the constants of the
// frame record built once per frame, lighting, bounds), then section culling
// and submission (potentially-visible sets, the walk over the resources and
// their section trees, one draw command per drawn section).
#include "render/scene/entities/VnSgEntityNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/seams/VnEffectsServices.h"
#include "core/seams/VnEntityFrameServices.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnPostProcessManager.h"
#include "render/core/VnRenderList.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialLinks.h"
#include "render/materials/VnMaterialManager.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnEntityFrame.h"
#include "render/scene/entities/VnRenderNode.h"
#include "render/scene/lights/VnLightManager.h"
#include "render/scene/lights/VnLightNode.h"
#include "render/scene/mesh/VnMaterialInstance.h"
#include "render/scene/mesh/VnResEntity.h"
#include "render/scene/mesh/VnResEntityBase.h"

namespace
{
// Batches without a material have no instance.
constexpr uint16_t kNoSlot = 0xFFFF;

// --- the scope of the subtree and the entity-wide steps ---
// Render-flag bits 0-1: the view state of the last test; bit 3 drawn in this window.
constexpr uint32_t kEfViewMask = 0x3u;
// The window kinds an entity must allow: its render flags keep the same bits.
constexpr uint32_t kEfWindowKinds =
    VN_WF_REFLECTOR_RENDER | VN_WF_RENDER_TARGET_RENDER | VN_WF_CUBE_ENV_RENDER | VN_WF_SHADOW_MAP;
// Extension flag 13: no sampling of the pre-lit volumes.
constexpr uint32_t kEfExtNoSampling = 1u << 13;

VnWindowManagerBase* EfWindowManager() { return VnWindowManagerBase::GetInstance(); }

// The world box of a local box under a matrix (row vectors: p' = p M).
void EfTransformBox(const VnVector4& vMin, const VnVector4& vMax, const VnMatrix44& m, VnVector4& outMin,
                    VnVector4& outMax)
{
    // Starts both corners at the translation and adds, for each local axis, the lower product to
    // the minimum and the higher to the maximum, which gives the box around the turned box without
    // visiting eight corners. With vRowX = (-2, 0, 0) and local x from 1 to 3 the products are -2
    // and -6, so the minimum takes -6 and the maximum -2: a mirrored axis needs no special case.
    const VnVector4* apRows[3] = {&m.vRowX, &m.vRowY, &m.vRowZ};
    float afMin[3] = {m.vTran.x, m.vTran.y, m.vTran.z};
    float afMax[3] = {m.vTran.x, m.vTran.y, m.vTran.z};
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 3; ++j) {
            const float fA = apRows[k]->v[j] * vMin.v[k];
            const float fB = apRows[k]->v[j] * vMax.v[k];
            afMin[j] += std::min(fA, fB);
            afMax[j] += std::max(fA, fB);
        }
    }
    outMin = VnVector4(afMin[0], afMin[1], afMin[2], 0.0f);
    outMax = VnVector4(afMax[0], afMax[1], afMax[2], 0.0f);
}
// The section boxes the overlay shows: by tree depth (the table stops at
// depth 11), or by distance class when the overlay filters by class.
constexpr uint32_t kEfDepthColours[12] = {0xFF808080u, 0xFF000080u, 0xFF001070u, 0xFF002060u, 0xFF003050u, 0xFF004040u,
                                          0xFF005030u, 0xFF006020u, 0xFF007010u, 0xFF008000u, 0xFF107000u, 0xFF206000u};
// Indexed by the distance class. The class field is four bits wide and could hold up to 15, so
// EfDebugSections checks that it is below 5 before it looks here.
constexpr uint32_t kEfClassColours[5] = {0xFF800000u, 0xFF008000u, 0xFF000080u, 0xFF800080u, 0xFF808000u};

// Walks the section tree of each chained mesh and draws the world boxes that UpdateBounds left in
// the entity's bounds. With iClassFilter at -1 it draws the one section numbered iSection in each
// mesh, coloured by depth; otherwise it draws the visited sections whose distance class equals the
// filter.
void EfDebugSections(VnSgEntityNode* pEntity, int32_t iSection, int32_t iClassFilter)
{
    VnEntityFrameServices& rFrame = VnSeams::EntityFrame();
    std::vector<VnEntityBounds>& bounds = pEntity->GetBoundsArray();
    uint32_t uiGuard = 0;
    for (VnResEntityBase* pMesh = pEntity->GetMesh(); pMesh && uiGuard < VN_MESH_CHAIN_LIMIT;
         pMesh = pMesh->GetNext(), ++uiGuard) {
        const uint32_t uiCount = static_cast<uint32_t>(pMesh->m_Sections.size());
        if (uiCount == 0) continue;
        std::vector<bool> visited(uiCount, false);
        struct Item
        {
            int32_t iSection;
            uint32_t uiDepth;
        };
        // Depth-first stack with room for a pending sibling and a child per level. The pushes
        // below also test the space left, so a damaged tree loses branches instead of writing past
        // the array.
        Item aStack[2 * VN_MESH_MAX_SECTION_DEPTH + 2];
        uint32_t uiTop = 0;
        aStack[uiTop++] = {0, 0};
        while (uiTop > 0) {
            const Item item = aStack[--uiTop];
            // The visited mark ends cycles made by bad sibling or child links, and the range test
            // comes first because it guards the index into that vector.
            if (item.iSection < 0 || static_cast<uint32_t>(item.iSection) >= uiCount || visited[item.iSection])
                continue;
            visited[item.iSection] = true;
            // Sections numbered above the one shown are not visited.
            if (item.iSection > iSection) continue;
            const VnMeshSection& s = pMesh->m_Sections[item.iSection];
            // The sibling goes on before the child, so the child is popped first and a subtree is
            // finished before the next sibling starts. A sibling keeps the depth of its parent's
            // level; a child adds one.
            if (s.m_iNextSibling >= 0 && uiTop < std::size(aStack)) aStack[uiTop++] = {s.m_iNextSibling, item.uiDepth};
            if (s.m_iFirstChild >= 0 && item.uiDepth + 1 < VN_MESH_MAX_SECTION_DEPTH && uiTop < std::size(aStack))
                aStack[uiTop++] = {s.m_iFirstChild, item.uiDepth + 1};
            // Tested after the pushes, so a section whose box index is out of range is left
            // undrawn while its children and siblings are still reached.
            if (s.m_uiBoundsIndex >= bounds.size()) continue;
            const VnEntityBounds& rBox = bounds[s.m_uiBoundsIndex];
            if (iClassFilter == -1) {
                if (item.iSection == iSection)
                    rFrame.DrawBox(rBox.m_vWorldMin, rBox.m_vWorldMax, kEfDepthColours[std::min(item.uiDepth, 11u)]);
            } else {
                // Bits 24 to 27 of the visibility word: 0x03000500 gives class 3. It is the same
                // field EcDistanceClass reads, so both must change together.
                const uint32_t uiClass = (s.m_uiVisibilityWord >> 24) & 0xFu;
                if (static_cast<int32_t>(uiClass) == iClassFilter && uiClass < 5)
                    rFrame.DrawBox(rBox.m_vWorldMin, rBox.m_vWorldMax, kEfClassColours[uiClass]);
            }
        }
    }
}

// --- section culling and submission ---
// The window kinds an entity may be drawn in: its render flags keep the same bits.
constexpr uint32_t kEcDrawnKinds = VN_WF_REFLECTOR_RENDER | VN_WF_RENDER_TARGET_RENDER | VN_WF_CUBE_ENV_RENDER |
                                   VN_WF_NORMAL_RENDER | VN_WF_SHADOW_MAP;
constexpr uint32_t kEcRenderDrawn = 1u << 3;
// Section list word.
constexpr uint32_t kEcListBloom = 1u << 1;
// Adds one to the layer part of the sort key in EcSubmit, on top of the three-bit layer held in
// bits 13 to 15 of the same word.
constexpr uint32_t kEcListExtraLayer = 1u << 2;
constexpr uint32_t kEcListAccumulate = 1u << 3;
constexpr uint32_t kEcListGlow = 1u << 4;
// Cull word: the parent lay wholly inside.
constexpr uint32_t kEcCullParentInside = 1u << 16;
// Bit 10 of the default option word becomes command flag bit 20.
constexpr uint32_t kEcOptionBit10 = 1u << 10;
constexpr uint32_t kEcMaxPvsLines = 16;
// Morph targets a command binds, and the smallest weight that counts.
constexpr uint32_t kEcMaxMorphs = 8;
// Compared with the magnitude, so a weight of -0.5 counts as much as 0.5.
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
    // Keeps a sorted list of at most eight entries while scanning the weights once. A missing
    // animator or weight array gives a count of 0, which EcSubmit takes as no morphing; the output
    // arrays are then left untouched.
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
        // Summed in 64 bits so that a large first target cannot wrap round to a small index and
        // pass the range test below. The scan ends at the first target that has no weight.
        const uint64_t uiAt = static_cast<uint64_t>(pMesh->m_uiFirstMorphTarget) + i;
        if (uiAt >= uiWeights) break;
        const float fWeight = pfWeights[uiAt];
        const float fMagnitude = fWeight < 0.0f ? -fWeight : fWeight;
        // Written as a negated comparison so that a NaN weight is dropped as well; were it let
        // through, its comparisons would all fail and upset the order.
        if (!(fMagnitude > kEcMorphThreshold)) continue;
        // Insertion after every entry of at least the same magnitude; the ninth falls off.
        uint32_t uiAt2 = uiCount;
        while (uiAt2 > 0 && aActive[uiAt2 - 1].fMagnitude < fMagnitude) --uiAt2;
        // Eight entries of at least this magnitude are already held, so the new one has no place.
        if (uiAt2 >= kEcMaxMorphs) continue;
        // Opens a gap at uiAt2 by moving the smaller entries down one place. With 0.9 and 0.5
        // held, a new 0.7 gets place 1: entry 1 moves to 2, then 0.7 is written to 1. When the
        // list is full the shift starts at place 7, which overwrites the smallest entry.
        for (uint32_t k = std::min(uiCount, kEcMaxMorphs - 1); k > uiAt2; --k) aActive[k] = aActive[k - 1];
        aActive[uiAt2] = {fMagnitude, fWeight, i};
        uiCount = std::min(uiCount + 1, kEcMaxMorphs);
    }
    for (uint32_t i = 0; i < uiCount; ++i) {
        auiIndex[i] = static_cast<uint8_t>(aActive[i].uiTarget);
        // The signed weight is handed out, not the magnitude used for sorting, so negative morphs
        // keep their direction.
        afWeight[i] = aActive[i].fWeight;
    }
    return uiCount;
}

// The list word packs flags in its low bits, the render list in bits 5 to 12 and the layer in bits
// 13 to 15. For example 0x20A0 gives list 5 and layer 1. The list can read as high as 255, which
// is why EcSubmit checks it against the list count.
uint32_t EcSectionList(const VnMeshSection& s) { return (s.m_uiListWord >> 5) & 0xFFu; }
uint32_t EcSectionLayer(const VnMeshSection& s) { return (s.m_uiListWord >> 13) & 0x7u; }
uint32_t EcDistanceClass(const VnMeshSection& s) { return (s.m_uiVisibilityWord >> 24) & 0xFu; }
// Bits 8 to 23 of the visibility word, numbered from one. Zero means the section takes no part in
// the visibility sets, and SubmitSections then skips that test.
uint32_t EcPvsId(const VnMeshSection& s) { return (s.m_uiVisibilityWord >> 8) & 0xFFFFu; }

// Squared distance from a point to the centre of a box, not to its nearest face. A point at the
// origin and a box from 2 to 4 on x, centred on zero in y and z, give 9. Callers compare or sort
// on the square, so no root is taken.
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
    // Filled once by SubmitSections for one window and camera and passed by constant reference. It
    // owns nothing: pPlanes points into the camera's frustum and pBounds at the entity's own
    // array, so the bounds must not be rebuilt with AddBounds while sections are being submitted.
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
    // Bounds indices are stored in the mesh but index this entity's array, so one may lie past its
    // end. Null then means the box is unknown, and the culling tests answer in favour of drawing.
    return uiIndex < ctx.pBounds->size() ? &(*ctx.pBounds)[uiIndex] : nullptr;
}

// C.1: false when the section's distance class puts it beyond the cull distance.
bool EcDistanceAllows(const EcContext& ctx, const VnMeshSection& s)
{
    // Classes 1 to 4 have a limit; for class 0, a class above 4, a detail setting outside 0 to 4
    // or an unknown box the section is kept, since there is nothing valid to compare.
    const uint32_t k = EcDistanceClass(s);
    if (k < 1 || k > 4 || ctx.iLodSetting < 0 || ctx.iLodSetting >= 5) return true;
    const VnEntityBounds* pBox = EcBox(ctx, s.m_uiBoundsIndex);
    if (!pBox) return true;
    // The table entry is compared directly with this squared distance, so its values act as
    // squared distances: a limit of 2500 cuts sections off beyond 50 units. Class 4 reads entry 0
    // and class 1 entry 3.
    const float fD2 = EcDistanceSq(ctx.vEye, pBox->m_vWorldMin, pBox->m_vWorldMax);
    // Four floats per setting, class 4 first and class 1 last.
    const float fLimit = ctx.pManager->GetGraphicsSettings().m_aafLodDistances[ctx.iLodSetting][4 - k];
    // A section exactly at the limit is kept, and so is one whose distance came out as NaN.
    return !(fLimit < fD2);
}

// The section's box against the view planes (2 when culling is off or the box is unknown).
int EcTest(const EcContext& ctx, const VnMeshSection& s)
{
    // Callers read 0 as outside, 2 as wholly inside and 3 as straddling. Answering 2 here also
    // spares the subtree further tests in EcWalkTree, which takes it as inside.
    if (ctx.bNoCull) return 2;
    const VnEntityBounds* pBox = EcBox(ctx, s.m_uiBoundsIndex);
    if (!pBox) return 2;
    return VnEntityViewTest(pBox->m_vWorldMin, pBox->m_vWorldMax, ctx.pPlanes, ctx.uiPlaneCount);
}

void EcAppend(const EcContext& ctx, int32_t iList, const VnRenderCommand& command)
{
    // The single gate for appending to the window's lists: a number outside the table drops the
    // command silently, so callers need not check again.
    if (iList < 0 || iList >= VN_RENDER_LIST_COUNT) return;
    ctx.pWindow->AppendRenderCommand(iList, command);
}

// Section C from step 2: one command for the section.
void EcSubmit(const EcContext& ctx, VnResEntity* pMesh, VnMeshSection& s)
{
    // Fills one command, appends copies for the extra passes, then settles material, final list
    // and sort key before the main append. The order matters, because each copy carries just what
    // has been filled in by the time it is made.
    VnSgEntityNode* pEntity = ctx.pEntity;
    if (s.m_Batches.empty()) return;
    // Shadow-map windows take a section when bit 0 of its shadow word is set; other windows ignore
    // that bit.
    if ((ctx.uiWindowFlags & VN_WF_SHADOW_MAP) && !(s.m_uiShadowWord & 1u)) return;
    if (ctx.iClassFilter != -1 && static_cast<int32_t>(EcDistanceClass(s)) != ctx.iClassFilter) return;
    const uint32_t uiSectionList = EcSectionList(s);
    // A list the renderer does not have: the section is not drawn.
    if (uiSectionList >= VN_RENDER_LIST_COUNT) return;

    VnRenderCommand command = {};
    const VnEntityCommandView view{command};
    // The command holds addresses: the frame link made by Render for this window, the section and
    // the mesh. Render must therefore have set the link before sections are submitted, and the
    // mesh's section array must not be resized while the command is still in use.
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
        // Zeroed because whole registers are sent: with five active morphs two registers go out,
        // holding five weights and three zeros.
        uint8_t auiIndex[kEcMaxMorphs] = {};
        float afWeights[kEcMaxMorphs] = {};
        const uint32_t uiMorphs = EcActiveMorphs(pEntity, pMesh, ctx.uiBuffer, auiIndex, afWeights);
        if (uiMorphs > 0) {
            for (uint32_t i = 0; i < uiMorphs; ++i) view.SetMorphIndex(i, auiIndex[i]);
            // Merged with OR so that the option bit set above survives; the count is masked to
            // stay within its own field.
            view.Flags() |= (uiMorphs << VN_DRAW_MORPH_SHIFT) & VN_DRAW_MORPH_MASK;
            vertex.Append(VnEntityRegisters::MorphWeights, uiMorphs > 4 ? 2u : 1u, afWeights);
        }
    }
    // Set after the last append and before the first copy of the command, so that the bloom, glow,
    // refraction and alpha copies all refer to the same constants.
    view.SetVertexHead(vertex.m_pHead);

    // Render list.
    const uint32_t uiL0 = uiSectionList;
    uint32_t uiList = uiL0;
    const uint32_t uiOverride = pEntity->m_uiRenderListOverride;
    // 1 to 35 name a list. A larger value (a damaged or hand-edited file) is
    // ignored, the section keeping its own list; it is kept as read, so that
    // saving writes back what was loaded, and said once per entity and value.
    if (uiOverride > VN_RENDER_LIST_COUNT && uiOverride != pEntity->m_uiReportedListOverride) {
        // Remembered before logging, so the message does not come back for each section and frame;
        // a different bad value is reported anew.
        pEntity->m_uiReportedListOverride = uiOverride;
        VnLog("Entity \"%s\": RenderListOverride %u names no render list (1 to %d); the sections keep their own "
              "lists\n",
              pEntity->GetNameOrNoName(), uiOverride, static_cast<int>(VN_RENDER_LIST_COUNT));
    }
    // The override counts from one, since 0 means none: a value of 5 selects list 4. Sections
    // stored in the bloom or accumulate list do not follow it here.
    if (uiOverride != 0 && uiOverride <= VN_RENDER_LIST_COUNT && uiL0 != VN_RL_BLOOM && uiL0 != VN_RL_ACCUMULATE)
        uiList = uiOverride - 1;

    // Extra copies for the bloom, accumulate and glow passes.
    const VnColourModifiers& colours = pEntity->m_Colours;
    if (uiOverride == VN_RL_GLOW + 1) {
        EcAppend(ctx, VN_RL_GLOW, command);
        uiList = VN_RL_GLOW;
    }
    // This copy is appended before the sort key is worked out below, so it carries the command's
    // initial key. The same holds for the accumulate and glow copies.
    if (VnSeams::Effects().IsBloomEnabled() &&
        ((s.m_uiListWord & kEcListBloom) || uiL0 == VN_RL_BLOOM || colours.EnableBloom)) {
        EcAppend(ctx, VN_RL_BLOOM, command);
        // A section stored in the bloom list also needs its normal draw, so the main command moves
        // to the opaque list. With bloom disabled this block is skipped and the list stays as it
        // was.
        if (uiList == VN_RL_BLOOM) uiList = VN_RL_DEFAULT_OPAQUE;
    }
    if ((s.m_uiListWord & kEcListAccumulate) || colours.EnableAccumulate) EcAppend(ctx, VN_RL_ACCUMULATE, command);
    if ((s.m_uiListWord & kEcListGlow) || colours.EnableGlow) EcAppend(ctx, VN_RL_GLOW, command);

    // The section's material: the first batch's, or the entity's instance of it.
    VnNodeBase* pMaterial = s.m_Batches[0].m_Material.Get();
    // With instance sets present, the slot that AddMaterialInstanceSet wrote into the batch
    // selects the entity's own version. A null answer, such as for a slot past the selector's end,
    // leaves the mesh's material in place.
    if (pEntity->GetMaterialInstanceSetCount() > 0) {
        if (VnMaterialInstance* pInstance = pEntity->GetMaterialInstance(s.m_Batches[0].m_uiMaterialSlot))
            pMaterial = pInstance->m_Material.Get();
    }
    // Null when there is no material or it is of another type; the steps below that read it test
    // for that.
    auto* pDefMaterial = VnNodeAs<VnDefMaterialNode>(pMaterial);

    // Refraction draws before the post process with the screen copy in layer
    // 1. The layer is set on a copy for this frame: the shared material and
    // its other users stay as they are.
    if (pDefMaterial && (pDefMaterial->m_auiShaderWords[0] & kEcShaderCustom) &&
        ((pDefMaterial->m_auiShaderWords[0] >> 1) & 0x3Fu) == kEcRefractionKind) {
        // A refracting section gets this one command in the pre-post-process list and returns
        // before the sort key, the alpha copy, the main append and the receiver step. If no frame
        // material is available it is not queued there, and the function still returns.
        VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
        VnPostProcessManager* pPost = VnPostProcessManager::GetInstance();
        VnDefMaterialNode* pCopy = pMaterials ? pMaterials->AcquireFrameMaterial() : nullptr;
        VnNodeBase* pTarget =
            pPost ? pPost->GetScreenMultipleRenderTarget(kEcRefractionTargetKind, kEcRefractionTargetWidth, 0, 0)
                  : nullptr;
        if (pCopy) {
            // Must come before the layer and texture changes, which would otherwise act on the
            // frame material's previous content.
            pDefMaterial->CopyInto(pCopy);
            // Layer 1 must exist; a failed add leaves the loop.
            for (uint32_t uiTries = 0; pCopy->GetLayerCount() < 2 && uiTries < 2; ++uiTries) pCopy->AddTextureLayer();
            pCopy->SetLayerTexture(1, VnNodeAs<VnDefNode>(pTarget));
            VnRenderCommand refraction = command;
            VnEntityCommandView{refraction}.SetMaterialOverride(pCopy);
            EcAppend(ctx, VN_RL_PRE_POST_PROC, refraction);
        }
        return;
    }

    // Alpha and the sort key.
    const uint32_t uiUnforced = uiList;
    // An entity faded through the alpha of its colour multiplier has to blend, so its sections
    // move to the alpha list whatever list they had. uiUnforced keeps the earlier choice, which
    // the layer and the alpha copy below still need.
    const bool bForced = colours.ColourMul.w < 1.0f;
    if (bForced) uiList = VN_RL_DEFAULT_ALPHA;
    const uint32_t uiDefLayer = (ctx.pDefinition->m_uiRenderDefFlags >> 9) & 0xFu;
    // Adds 0 to 8: one for the extra-layer flag and up to 7 from the layer field. The definition's
    // own layer, bits 9 to 12 of its flags, is added separately.
    const uint32_t uiSectionLayerBits = ((s.m_uiListWord & kEcListExtraLayer) ? 1u : 0u) + EcSectionLayer(s);
    const float fLayer =
        static_cast<float>(uiDefLayer + (uiUnforced == VN_RL_DEFAULT_LAYER ? 1u : 0u) + uiSectionLayerBits);
    // Stays 0 when the chosen list is not sorted, so the bias and the layers have no effect there.
    float fKey = 0.0f;
    if (VnGetRenderSettings().m_auiSortMode[uiList] != VN_SORT_NONE) {
        if (bForced || (uiDefLayer == 0 && uiSectionLayerBits == 0)) {
            // Sections of an area entity are measured by their own boxes. Those of other entities
            // share box 0, the whole entity, so they get the same distance and are kept apart by
            // layer alone.
            const VnEntityBounds* pBox =
                EcBox(ctx, (pEntity->GetBaseFlags() & VN_BF_ENTITY_AREA) ? s.m_uiBoundsIndex : 0u);
            const float fD2 = pBox ? EcDistanceSq(ctx.vEye, pBox->m_vWorldMin, pBox->m_vWorldMax) : 0.0f;
            // The distance is scaled by 8 so that layers act as small steps between nearby
            // distances. With no bias, a squared distance of 100 and layer 1 the key is 800 - 1 =
            // 799; layer 2 gives 798.
            fKey = (pEntity->m_fSortBias + fD2) * 8.0f - fLayer;
        } else {
            // Explicitly layered sections ignore distance: layer 3 with a bias of 0.5 gives 3.5.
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
            // The state words are changed on the frame copy and after CopyInto, so the shared
            // material keeps its own state and the copy does not overwrite the change.
            pCopy->m_uiState0 = (pCopy->m_uiState0 | (1u << 5)) & ~0x3u;
            pCopy->m_uiState1 &= ~0x3Cu;
            VnRenderCommand alpha = command;
            VnEntityCommandView{alpha}.SetMaterialOverride(pCopy);
            // Takes the layer off and adds 7: a key of 799 at layer 1 becomes 805, above the 799
            // that the main command carries in the same list.
            alpha.m_fKey = fKey + 7.0f - fLayer;
            EcAppend(ctx, VN_RL_DEFAULT_ALPHA, alpha);
        }
    }

    // The drawn bit is refreshed by SubmitSections for each window. It holds back the main command
    // only; the extra copies above do not look at it.
    if (pEntity->m_uiRenderFlags & kEcRenderDrawn) EcAppend(ctx, static_cast<int32_t>(uiList), command);
    // Passed on with the final key and with the section's ordinary material, not the alpha copy.
    if (ctx.pDefinition->m_uiRenderDefFlags & VN_RDF_PROJECTOR_RECEIVER) VnSeams::EntityFrame().AddReceiver(command);
}

// The section tree of one resource, depth first, for a straddling entity.
void EcWalkTree(const EcContext& ctx, VnResEntity* pMesh)
{
    // Starts at section 0 and tests boxes from the top down. A section wholly inside the view
    // spares its descendants both tests, and one wholly outside drops them, so just the straddling
    // branches cost a test per section.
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
        // The sibling is pushed before any test on this section, so culling it with an early
        // continue does not lose the sections beside it.
        VnMeshSection& s = sections[item.iSection];
        // The next sibling shares the parent's state.
        if (s.m_iNextSibling >= 0 && uiTop < std::size(aStack))
            aStack[uiTop++] = {s.m_iNextSibling, item.bParentInside, item.uiDepth};
        bool bInside = item.bParentInside;
        if (item.bParentInside) {
            // This bit and its counterpart below are written into the section itself, which
            // belongs to the mesh, so it reflects the latest walk over that mesh.
            s.m_uiCullWord |= kEcCullParentInside;
        } else {
            s.m_uiCullWord &= ~kEcCullParentInside;
            // Distance is tested on leaves alone here: dropping a parent by its own class would
            // also drop children that may carry a different one.
            if (s.m_iFirstChild < 0 && EcDistanceClass(s) != 0 && !EcDistanceAllows(ctx, s)) continue;
            const int iState = EcTest(ctx, s);
            // Leaving before the child is pushed is what culls the whole subtree, so a parent's
            // box is relied on to enclose those of its children.
            if (iState == 0) continue;
            bInside = iState == 2;
        }
        if (!s.m_Batches.empty()) EcSubmit(ctx, pMesh, s);
        // Pushed last and so popped next, which keeps the walk depth first. Past the depth limit
        // the children are left out.
        if (s.m_iFirstChild >= 0 && item.uiDepth + 1 < VN_MESH_MAX_SECTION_DEPTH && uiTop < std::size(aStack))
            aStack[uiTop++] = {s.m_iFirstChild, bInside, item.uiDepth + 1};
    }
}

// Calls fn with the sections in the order of the mesh's table, or in stored order when the table
// is empty. Entries past the section count are skipped, and a section missing from a filled table
// is not visited.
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
    // The count returned is limited to the array size again, since the loop below reads that many
    // cells. Zero lines means the camera is in no cell, which is shown as an error text.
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
        // One line per cell, 15 units apart: the third starts at 530.
        rFrame.DrawText2D(700.0f, 500.0f + 15.0f * static_cast<float>(i), 0xFFFFFFFFu, acText);
    }
}
} // namespace

VnSgEntityNode::VnSgEntityNode() = default;

VnSgEntityNode::~VnSgEntityNode()
{
    m_SHLightingProxy = nullptr;
    FreeMaterialSets();
}

void VnSgEntityNode::FreeMaterialSets()
{
    // The entity owns its sets through plain pointers, so they must be deleted before the vector
    // is emptied. The selector keeps its entries, and GetMaterialInstance copes with that by
    // checking the set index.
    for (VnMaterialInstanceSet* pSet : m_MaterialSets) delete pSet;
    m_MaterialSets.clear();
}

void VnSgEntityNode::Cleanup()
{
    m_SHLightingProxy = nullptr;
    FreeMaterialSets();
    // An empty array is the sign for GetBoundsArray to build the bounds afresh, so the entity can
    // be used again with another mesh.
    m_Bounds.clear();
    VnSgRenderNode::Cleanup();
}

VnDefEntityNode* VnSgEntityNode::GetEntityDefinition() const { return VnNodeAs<VnDefEntityNode>(GetDefinition()); }

VnResEntity* VnSgEntityNode::GetMesh() const
{
    VnDefNode* pDefinition = GetDefinition();
    // The first mesh of the chain, or null without a definition or when the resource is of another
    // type. The loops over GetNext start from here and count their steps against
    // VN_MESH_CHAIN_LIMIT, so a chain that closes on itself ends.
    return pDefinition ? VnNodeAs<VnResEntity>(pDefinition->GetResource()) : nullptr;
}

// Builds a set from the materials of the chained meshes and stores each batch's slot in the batch.
// The slots live in the mesh, not in the entity, so entities sharing a mesh must arrive at the
// same numbering; walking the same chain in the same order gives that. The return value is the
// number of instances, not the index of the set.
uint32_t VnSgEntityNode::AddMaterialInstanceSet()
{
    auto* pSet = new VnMaterialInstanceSet();
    uint32_t uiGuard = 0;
    for (VnResEntityBase* pMesh = GetMesh(); pMesh && uiGuard < VN_MESH_CHAIN_LIMIT;
         pMesh = pMesh->GetNext(), ++uiGuard) {
        for (VnMeshSection& rSection : pMesh->m_Sections) {
            for (VnMeshBatch& rBatch : rSection.m_Batches) {
                rBatch.m_uiMaterialSlot =
                    rBatch.m_Material ? static_cast<uint16_t>(pSet->FindOrAdd(rBatch.m_Material.Get())) : kNoSlot;
            }
        }
    }
    m_MaterialSets.push_back(pSet);
    // Points each slot at set 0 again, so choices made earlier are lost when another set is added
    // this way.
    m_MaterialSelector.assign(pSet->GetCount(), 0);
    return pSet->GetCount();
}

uint32_t VnSgEntityNode::AddEmptyMaterialInstanceList()
{
    // Set 0 is always the entity's own.
    if (m_MaterialSets.empty()) AddMaterialInstanceSet();
    auto* pSet = new VnMaterialInstanceSet();
    // Given the length of set 0, so a slot number is valid in either set and the selector can
    // switch a single slot between them.
    pSet->FillEmpty(m_MaterialSets[0]->GetCount());
    m_MaterialSets.push_back(pSet);
    // The index of the new set, for use with SetListMaterial, whereas AddMaterialInstanceSet
    // returns a number of instances.
    return static_cast<uint32_t>(m_MaterialSets.size() - 1);
}

void VnSgEntityNode::SetListMaterial(uint32_t uiSet, uint32_t uiInstance, VnNodeBase* pMaterial)
{
    VnMaterialInstanceSet* pSet = GetMaterialInstanceSet(uiSet);
    VnMaterialInstance* pInstance = pSet ? pSet->Get(uiInstance) : nullptr;
    // An unknown set or slot is ignored, and setting the same material again does no work.
    if (!pInstance || pInstance->m_Material.Get() == pMaterial) return;
    pInstance->m_Material = pMaterial;
    // Called after the assignment, so that the instance works from the new material.
    pInstance->FollowMaterialState();
}

void VnSgEntityNode::AddBounds(const VnVector4& vMin, const VnVector4& vMax)
{
    // Lays the array out as the whole entity, then the meshes, then their sections mesh by mesh.
    // Two meshes with 3 and 2 sections give entry 0, entries 1 and 2, then 3 to 5 and 6 to 7. The
    // indices are written back into the meshes and sections, which is how EcBox finds their boxes.
    m_Bounds.clear();
    m_Bounds.push_back({vMin, vMax, vMin, vMax});
    // The meshes' boxes first, then their sections': the chain walked twice (no list kept, as this runs for
    // every batch of a frame).
    size_t uiMeshes = 0;
    for (VnResEntityBase* pMesh = GetMesh(); pMesh && uiMeshes < VN_MESH_CHAIN_LIMIT; pMesh = pMesh->GetNext()) {
        pMesh->m_uiBoundsIndex = static_cast<uint32_t>(m_Bounds.size());
        m_Bounds.push_back({pMesh->m_vLocalMin, pMesh->m_vLocalMax, pMesh->m_vWorldMin, pMesh->m_vWorldMax});
        ++uiMeshes;
    }
    // Repeats the first walk for exactly the meshes counted there, so the pointer cannot be null
    // inside the loop.
    VnResEntityBase* pMesh = GetMesh();
    for (size_t i = 0; i < uiMeshes; ++i, pMesh = pMesh->GetNext()) {
        for (VnMeshSection& rSection : pMesh->m_Sections) {
            rSection.m_uiBoundsIndex = static_cast<uint32_t>(m_Bounds.size());
            // The local box stands in for the world box until UpdateBounds transforms it.
            m_Bounds.push_back({rSection.m_vMin, rSection.m_vMax, rSection.m_vMin, rSection.m_vMax});
        }
    }
}

// Builds the array on first use with an empty box for the whole entity, so entry 0 exists for
// callers that index it directly, as Render and UpdateBounds do.
std::vector<VnEntityBounds>& VnSgEntityNode::GetBoundsArray()
{
    if (m_Bounds.empty()) {
        const VnVector4 vMin(VN_AABB_EMPTY_MIN, VN_AABB_EMPTY_MIN, VN_AABB_EMPTY_MIN, 0.0f);
        const VnVector4 vMax(VN_AABB_EMPTY_MAX, VN_AABB_EMPTY_MAX, VN_AABB_EMPTY_MAX, 0.0f);
        AddBounds(vMin, vMax);
    }
    return m_Bounds;
}

void VnSgEntityNode::GetGlowColours(float afMul[4], float afAdd[4]) const
{
    for (int i = 0; i < 4; ++i) {
        afMul[i] = m_Colours.GlowColourMul[i];
        afAdd[i] = m_Colours.GlowColourAdd[i];
    }
}

VnMaterialInstance* VnSgEntityNode::GetMaterialInstance(uint32_t uiSlot)
{
    // Both steps are checked: the slot against the selector, then the set it names against the
    // sets now held. Null tells the caller to keep the mesh's own material.
    if (uiSlot >= m_MaterialSelector.size()) return nullptr;
    const uint32_t uiSet = m_MaterialSelector[uiSlot];
    return uiSet < m_MaterialSets.size() ? m_MaterialSets[uiSet]->Get(uiSlot) : nullptr;
}

bool VnSgEntityNode::DescribeForMaterial(VnMaterialInstanceFacts& rFacts)
{
    // The colour pairs are handed over in a fixed order: base, glow, bloom, accumulate. The
    // receiver must index them the same way.
    rFacts.m_pNode = this;
    rFacts.m_avMul[0] = m_Colours.ColourMul;
    rFacts.m_avAdd[0] = m_Colours.ColourAdd;
    rFacts.m_avMul[1] = m_Colours.GlowColourMul;
    rFacts.m_avAdd[1] = m_Colours.GlowColourAdd;
    rFacts.m_avMul[2] = m_Colours.BloomColourMul;
    rFacts.m_avAdd[2] = m_Colours.BloomColourAdd;
    rFacts.m_avMul[3] = m_Colours.AccumulateColourMul;
    rFacts.m_avAdd[3] = m_Colours.AccumulateColourAdd;
    // BuildFrameConstants refreshes the shadow, fog and scattering bits of this word once per
    // frame, so a call made before it sees those of the last frame drawn.
    rFacts.m_uiLightWord = m_uiLightWord;
    return true;
}

bool VnSgEntityNode::GetBoneMatrix(uint32_t uiBone, VnMatrix44& out)
{
    VnAnimatorAccess* pAnimator = VnAnimatorAccess::FromNode(FindAnimator());
    if (!pAnimator) {
        // Without an animator the skeleton stands in its bind pose: every skin
        // matrix is the identity, so the mesh draws at rest rather than with the
        // bones the previous skinned draw left in the registers.
        out = VnMatrix44::MakeIdentity();
        return true;
    }
    // Reads the render index's buffer, whereas Render builds its constants for the update index.
    pAnimator->GetSkinMatrix(uiBone, VnApplicationBase::GetRenderIndex(), out);
    return true;
}

void VnSgEntityNode::GetDisplayText(VnString& out)
{
    out = "VnSgEntityNode:\n";
    // With a level of detail selected, the definition and its flags are those of that level; the
    // lighting flags below still come from this entity.
    VnSgNode* pLod = GetSelectedLod();
    VnDefNode* pDefinition = pLod ? pLod->GetDefinition() : GetDefinition();
    if (!pDefinition) {
        out += "Missing Def!:";
        return;
    }
    if (!VnNodeAs<VnResEntity>(pDefinition->GetResource())) {
        out += "Missing Res!:";
        return;
    }
    if (pLod) {
        out += "CurrentLOD: ";
        out += pLod->GetNameOrNoName();
    }
    const auto* pRender = VnNodeAs<VnDefRenderNode>(pDefinition);
    const uint32_t uiDefFlags = pRender ? pRender->m_uiRenderDefFlags : 0;
    if (!(uiDefFlags & VN_RDF_NOT_RAY_CAST_LIT)) out += "RayCastLight";
    if (GetBaseFlags() & VN_BF_RUNTIME_LIT) out += ",RunTimeLight";
    if (GetBaseFlags() & VN_BF_PRE_LIT) out += ",PreLit";
    const struct
    {
        uint32_t m_uiBit;
        const char* m_pcText;
    } aFlags[] = {{VN_RDF_SHADOW_CASTER, ",ProjectedShadowCast"},
                  {VN_RDF_SHADOW_RECEIVER, ",ProjectedShadowReceive"},
                  {VN_RDF_PROJECTOR_RECEIVER, ",ProjectorReceive"},
                  {VN_RDF_REFLECTOR, ",ReflectionRender"},
                  {VN_RDF_RENDER_TARGET, ",RenderTargetRender"}};
    for (const auto& rFlag : aFlags)
        if (uiDefFlags & rFlag.m_uiBit) out += rFlag.m_pcText;
    if (GetBaseFlags() & VN_BF_RUNTIME_LIT) {
        out += "\nInfluencing Lights Total:";
        // The light count sits in bits 20 to 24 of the light word, so 0x00300000 reads as 3 and
        // the field ends at 31.
        out += static_cast<int>((m_uiLightWord >> 20) & 0x1F);
    }
}

// ---------------------------------------------------------------------------
// Attributes

void VnSgEntityNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgRenderNode::DeclareAttributes(pTable, pMenu);
    // The base class has added its entries by now. A table that is not this type's own gets
    // nothing more from here.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    ms_pTypeRecord->SetIcon("Icons/VnInstance.bmp");
    pTable->AddChild(
        VnAttributeDesc("RuntimeLit", VnAttributeType(VN_RENDER_ATTR_BIT_VIEW), GetBaseFlagsAddress(), 1, 25));
    // Bit 25 of the render flags, a different word from the base flags whose bit 25 RuntimeLit
    // edits above.
    pTable->AddChild(
        VnAttributeDesc("DisablePLSLighting", VnAttributeType(VN_RENDER_ATTR_BIT), &m_uiRenderFlags, 1, 25));
    pTable->AddChild(
        VnAttributeDesc("AllowRenderToShadowMap", VnAttributeType(VN_RENDER_ATTR_BIT), &m_uiRenderFlags, 1, 14));
    // Only an entity instance can lend its lighting.
    VnAttribute* pProxy =
        pTable->AddChild(VnAttributeDesc("SHLightingProxy", VnAttributeType(VN_ATTR_NODEREF), &m_SHLightingProxy));
    if (pProxy) pProxy->GetValueNames().Add(VnString("VnSgEntityNode"));
}

// ---------------------------------------------------------------------------
// The scope of an entity's subtree

void VnSgEntityNode::RenderSubtree(uint32_t uiMask)
{
    // Renders this node's own scope first. The siblings are then started from the first of them
    // only; if each node went on to its next, later siblings would be drawn several times.
    RenderScoped(uiMask, true);
    // Every following sibling is walked by the first one.
    if (GetPrevSibling()) return;
    // The reference holds the current sibling while its tree renders and its link to the next one
    // is read.
    for (VnTNodeRef<VnSgNode> next(GetNextSibling()); next; next = next->GetNextSibling()) next->RenderTree(uiMask);
}

void VnSgEntityNode::RenderScoped(uint32_t uiMask, bool bUpdateRenderBit)
{
    // Excluded, with its subtree, from cube-environment windows.
    VnDefEntityNode* pDefinition = GetEntityDefinition();
    VnWindowManagerBase* pManager = EfWindowManager();
    VnSgWindowNode* pWindow = pManager ? pManager->GetCurrentWindow() : nullptr;
    if (pDefinition && (pDefinition->m_uiRenderDefFlags & VN_RDF_NO_CUBE_ENV) && pWindow &&
        (pWindow->GetFlags() & VN_WF_CUBE_ENV_RENDER))
        return;
    VnSgRenderNode::RenderScoped(uiMask, bUpdateRenderBit);
}

// ---------------------------------------------------------------------------
// Update

void VnSgEntityNode::Update()
{
    VnDefEntityNode* pDefinition = GetEntityDefinition();
    if (!pDefinition) return;
    const uint32_t uiDefFlags = pDefinition->m_uiRenderDefFlags;
    VnEntityFrameServices& rFrame = VnSeams::EntityFrame();
    // Read from the update index, the buffer that Render also works on.
    if (uiDefFlags & VN_RDF_SHADOW_FOCUS)
        rFrame.SetShadowFocusMatrix(GetWorldMatrix(VnApplicationBase::GetUpdateIndex()));
    if ((uiDefFlags & VN_RDF_SHADOW_CASTER) && rFrame.IsProjectedShadowOn()) rFrame.AddProjectedShadowCaster(this);
    // With no attribute tracks, no shadow duty and no animator channel there is nothing to do each
    // frame, so the entity sets its own disable-update bit. A new per-frame task in this method
    // must be added to this condition too.
    if (!pDefinition->GetAttributeTracks() && !(uiDefFlags & (VN_RDF_SHADOW_FOCUS | VN_RDF_SHADOW_CASTER)) &&
        GetAnimatorChannel() == -1)
        SetExtFlagBits(VN_EF_DISABLE_UPDATE);
    // An entity driven by an active animator takes its channel's attribute bindings.
    if (GetAnimatorChannel() == -1) return;
    VnNodeBase* pAnimator = FindAnimator();
    if (!pAnimator || !pAnimator->HasBaseFlags(VN_BF_ACTIVE_UPDATE)) return;
    if (VnAnimatorAccess* pAccess = VnAnimatorAccess::FromNode(pAnimator)) pAccess->ApplyNodeChannel(this);
}

// ---------------------------------------------------------------------------
// Bounds

void VnSgEntityNode::UpdateBounds()
{
    // Fetching the array builds it if needed, so entry 0 is there for the skinned case below.
    std::vector<VnEntityBounds>& bounds = GetBoundsArray();
    const VnMatrix44& world = GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    for (VnEntityBounds& rEntry : bounds)
        EfTransformBox(rEntry.m_vLocalMin, rEntry.m_vLocalMax, world, rEntry.m_vWorldMin, rEntry.m_vWorldMax);
    // A skinned mesh moves with its bones: the whole entity takes the box its
    // animator keeps, when it keeps one.
    const VnResEntity* pMesh = GetMesh();
    if (!pMesh || !pMesh->IsSkinned()) return;
    const VnAnimatorAccess* pAnimator = VnAnimatorAccess::FromNode(FindAnimator());
    if (!pAnimator) return;
    VnVector4 vMin, vMax;
    pAnimator->GetOwnBox(vMin, vMax);
    bool bEmpty = true;
    // Exact comparison works because an untouched box holds these very constants. One axis that
    // differs is enough for the box to count as filled.
    for (int k = 0; k < 3; ++k) bEmpty = bEmpty && vMin.v[k] == VN_AABB_EMPTY_MIN && vMax.v[k] == VN_AABB_EMPTY_MAX;
    if (bEmpty) return;
    // Replaces entry 0 in local and world space after the loop above, which would otherwise leave
    // it with the old pose. The boxes of meshes and sections stay those of the unskinned mesh.
    VnEntityBounds& rWhole = bounds[0];
    rWhole.m_vLocalMin = vMin;
    rWhole.m_vLocalMax = vMax;
    EfTransformBox(vMin, vMax, world, rWhole.m_vWorldMin, rWhole.m_vWorldMax);
}

int VnSgEntityNode::GetBounds(VnAabb& box)
{
    if (m_Bounds.empty()) {
        // No bounds yet: a box of +-0.5 about the world position merged with the incoming box.
        const VnVector4& c = GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran;
        // The incoming box matters in this branch, so callers that want the entity alone must
        // empty it first. An empty box and a position of (10, 0, 0) give x from 9.5 to 10.5 and y
        // and z from -0.5 to 0.5.
        VnVector4 vMin = box.m_vMin, vMax = box.m_vMax;
        for (float fSign : {0.5f, -0.5f}) {
            for (int k = 0; k < 3; ++k) {
                vMin.v[k] = std::min(vMin.v[k], c.v[k] + fSign);
                vMax.v[k] = std::max(vMax.v[k], c.v[k] + fSign);
            }
        }
        vMin.w = vMax.w = 0.0f;
        box.Set(vMin, vMax);
        return 1;
    }
    // Replaces the incoming box, unlike the branch above, which merges with it.
    box.Set(m_Bounds[0].m_vWorldMin, m_Bounds[0].m_vWorldMax);
    return 1;
}

bool VnSgEntityNode::GetModelBox(VnAabb& box) const
{
    bool bAny = false;
    size_t uiMeshes = 0;
    for (VnResEntityBase* pMesh = GetMesh(); pMesh && uiMeshes < VN_MESH_CHAIN_LIMIT;
         pMesh = pMesh->GetNext(), ++uiMeshes) {
        // A mesh without vertices keeps its empty box (min above max).
        if (!(pMesh->m_vLocalMin.x <= pMesh->m_vLocalMax.x)) continue;
        // Emptied when the first usable mesh is found, so a false return leaves the caller's box
        // as it was.
        if (!bAny) box.SetEmpty();
        box.AddPoint(pMesh->m_vLocalMin);
        box.AddPoint(pMesh->m_vLocalMax);
        bAny = true;
    }
    return bAny;
}

int VnSgEntityNode::ContainsPoint(const VnVector4& p)
{
    VnAabb box;
    // Needed because GetBounds merges with the incoming box while the entity has no bounds yet.
    // Points on a face count as inside; a NaN coordinate does not.
    box.SetEmpty();
    GetBounds(box);
    for (int k = 0; k < 3; ++k)
        if (!(box.m_vMin.v[k] <= p.v[k] && p.v[k] <= box.m_vMax.v[k])) return 0;
    return 1;
}

int VnSgEntityNode::IsSkinned()
{
    VnResEntity* pMesh = GetMesh();
    if (pMesh && pMesh->IsSkinned()) return 1;
    // Entities below, depth first (a bounded walk).
    uint32_t uiGuard = 0;
    // Siblings are pushed before children, as in the section walks. Nodes that do not fit in the
    // 64 places are passed over, and the step count ends a walk over links that form a loop.
    VnSgNode* apStack[64];
    uint32_t uiTop = 0;
    if (VnSgNode* pChild = GetFirstChild()) apStack[uiTop++] = pChild;
    while (uiTop > 0 && uiGuard++ < 100000) {
        VnSgNode* pNode = apStack[--uiTop];
        if (auto* pEntity = VnNodeAs<VnSgEntityNode>(pNode)) {
            VnResEntity* pChildMesh = pEntity->GetMesh();
            if (pChildMesh && pChildMesh->IsSkinned()) return 1;
        }
        if (VnSgNode* pNext = pNode->GetNextSibling(); pNext && uiTop < 64) apStack[uiTop++] = pNext;
        if (VnSgNode* pChild = pNode->GetFirstChild(); pChild && uiTop < 64) apStack[uiTop++] = pChild;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Render: the entity-wide steps

void VnSgEntityNode::Render()
{
    // Runs once per window. The window and camera pick what is drawn, while the constants that
    // depend on neither are built at the first draw of a frame and shared by later windows. The
    // low bit selects one of the two record sets.
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex() & 1;
    VnWindowManagerBase* pManager = EfWindowManager();
    VnSgWindowNode* pWindow = pManager ? pManager->GetCurrentWindow() : nullptr;
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pCamera = pCameras ? pCameras->GetActiveCamera() : nullptr;
    if (!pWindow || !pCamera) return;
    const uint32_t uiWindowFlags = pWindow->GetFlags();
    VnEntityFrameServices& rShadows = VnSeams::EntityFrame();

    // The boxes follow this frame's world matrix before anything reads them.
    UpdateBounds();

    // Out of shadow maps above the clip height over the focus.
    if (uiWindowFlags & VN_WF_SHADOW_MAP) {
        // Height is taken at the centre of the box: with a clip height of 10 and the focus at 2,
        // an entity centred at 13 is 11 above and is left out, one at 12 stays. A clip height of 0
        // or less switches the test off.
        const float fClip = rShadows.GetShadowClipPlaneHeight();
        float fFocusHeight = 0.0f;
        if (fClip > 0.0f && rShadows.GetShadowFocusHeight(fFocusHeight)) {
            const VnEntityBounds& rWhole = GetBoundsArray()[0];
            const float fCy = (rWhole.m_vWorldMin.y + rWhole.m_vWorldMax.y) * 0.5f;
            if (fCy - fFocusHeight > fClip) return;
        }
    }

    if (GetFaceCameraOverride() != 0) VnSgTransformNode::Render();
    if (!(GetTransformFlags() & VN_TF_LOD_CHILD)) SelectLod();

    VnDefEntityNode* pDefinition = GetEntityDefinition();
    VnResEntity* pMesh = GetMesh();
    if (!pDefinition || !pMesh) return;

    // The window kind must be allowed for this entity.
    if ((uiWindowFlags & kEfWindowKinds) & ~m_uiRenderFlags) return;

    const VnEntityBounds& rWhole = GetBoundsArray()[0];
    // Starts as wholly inside, so with box culling turned off in the camera manager the sections
    // are submitted without box tests.
    int iState = 2;
    if (!(pCameras->GetMode() & VN_CAMERA_MODE_NO_BOX_CULLING)) {
        const VnFrustum& rFrustum = pCamera->GetFrustum();
        iState = VnEntityViewTest(rWhole.m_vWorldMin, rWhole.m_vWorldMax, rFrustum.m_aPlanes,
                                  std::min(rFrustum.m_uiPlaneCount, VnFrustum::MAX_PLANES));
    }
    // The overlay's display of the entity or one of its sections.
    const int32_t iDebugSection = rShadows.GetDebugSectionIndex();
    if (iDebugSection == -1)
        rShadows.DrawBox(rWhole.m_vWorldMin, rWhole.m_vWorldMax, 0xFF00FF00u);
    else if (iDebugSection >= 0)
        EfDebugSections(this, iDebugSection, rShadows.GetDistanceClassFilter());
    // A skinned entity is never cut up by sections.
    if (iState == 3 && IsSkinned()) iState = 2;
    // Kept in bits 0 and 1 for SubmitSections, which chooses its path by it. It is stored before
    // the early return, so an entity out of view also shows its latest state.
    m_uiRenderFlags = (m_uiRenderFlags & ~kEfViewMask) | static_cast<uint32_t>(iState);
    if (iState == 0) return;

    // The frame link: the camera-dependent constants and the way to the records.
    void* pLinkMemory = pManager->GetArena(uiBuffer).Alloc(sizeof(VnEntityFrameLink));
    // Arena memory belongs to this frame buffer and is not freed here. Without it the entity is
    // not drawn in this window.
    if (!pLinkMemory) return;
    auto* pLink = new (pLinkMemory) VnEntityFrameLink();
    pLink->m_pRecords = m_aFrameRecords;
    pLink->m_State.m_pEntries = m_aDrawEntries;
    // Set before SubmitSections, because EcSubmit puts this link into its commands. Each window
    // gets a link of its own, as the local-to-clip matrix depends on the camera.
    m_pFrameLink = pLink;

    VnEntityFrameRecord& rRecord = m_aFrameRecords[uiBuffer];
    const int32_t iFrame = static_cast<int32_t>(VnSeams::Frame().GetFrameCounter());
    // True for the first window of a frame that gets this far. Later windows in the same frame
    // reuse the record; clearing it again would take away constants that queued commands refer to.
    const bool bNewFrame = iFrame != m_iLastFrame;
    if (bNewFrame) {
        rRecord.m_Pixel.Clear();
        rRecord.m_Vertex.Clear();
    }
    VnMatrix44 localToClip;
    localToClip.Multiply(GetWorldMatrix(uiBuffer), pCamera->GetViewProjection());
    pLink->m_Vertex.Append(VnEntityRegisters::LocalToClip, 4, &localToClip.vRowX.x);
    pLink->m_State.m_pVertex = pLink->m_Vertex.m_pHead;
    if (bNewFrame) {
        // Cleared before BuildFrameConstants, which adds bits: without a fog scope, nothing there
        // would remove last frame's fog bit.
        rRecord.m_uiStateFlags = 0;
        m_iLastFrame = iFrame;
        BuildFrameConstants(rRecord, uiBuffer);
    }
    // Taken after the constants are built, so that the heads cover the finished chains.
    m_aDrawEntries[uiBuffer].m_pPixel = rRecord.m_Pixel.m_pHead;
    m_aDrawEntries[uiBuffer].m_pVertex = rRecord.m_Vertex.m_pHead;
    m_aDrawEntries[uiBuffer].m_pEntity = this;

    SubmitSections(pWindow, pCamera, uiBuffer);

    // The shadow direction from the sample found for the focus entity.
    if ((m_Lighting.m_uiFlags & VnSHLighting::VALID) && rShadows.IsShadowFocus(this) &&
        rShadows.UsePlsForShadowMapDirection()) {
        VnVector4 v = m_Lighting.m_vDominantDirection;
        v.w = 0.0f;
        const float fLengthSq = v.LengthSq3();
        // The first limit is the square of the second: 1.1920929e-07 squared is about
        // 1.4210855e-14. A direction too short to be normalised is skipped, and the light
        // direction set before stays in force.
        if (fLengthSq >= 1.4210855e-14f) {
            const float fLength = std::sqrt(fLengthSq);
            if (fLength > 1.1920929e-07f) v = v * (1.0f / fLength);
            v.w = 0.0f;
            rShadows.SetLightDirection(v);
        }
    }
}

void VnSgEntityNode::BuildFrameConstants(VnEntityFrameRecord& rRecord, uint32_t uiBuffer)
{
    // Collects what does not depend on the camera: world matrix, lighting, shadow cascades, fog
    // and scattering. It expects a cleared record, since it appends to the chains, and Render
    // calls it once per frame.
    VnDefEntityNode* pDefinition = GetEntityDefinition();
    const uint32_t uiDefFlags = pDefinition ? pDefinition->m_uiRenderDefFlags : 0;
    const VnMatrix44& world = GetWorldMatrix(uiBuffer);
    rRecord.m_pOwner = this;
    rRecord.m_Vertex.Append(VnEntityRegisters::World, 4, &world.vRowX.x);

    VnEntityFrameServices& rShadows = VnSeams::EntityFrame();
    VnLightManager* pLights = VnLightManager::GetInstance();
    if (GetBaseFlags() & VN_BF_RUNTIME_LIT) {
        // An area entity takes no sample from the pre-lit volumes but still gathers its lights
        // below.
        if (!(GetBaseFlags() & VN_BF_ENTITY_AREA)) {
            VnAabb box;
            box.SetEmpty();
            GetBounds(box);
            const bool bNoSampling = (m_uiRenderFlags & VN_RF_DISABLE_PLS) || (uiDefFlags & VN_RDF_DISABLE_PLS) ||
                                     (GetExtFlags() & kEfExtNoSampling);
            if (!bNoSampling) {
                if (VnSgEntityNode* pProxy = m_SHLightingProxy.Get()) {
                    // Copies the proxy's lighting as it stands at this moment, so it is as recent
                    // as the last time the proxy computed its own.
                    m_Lighting = pProxy->m_Lighting;
                } else if (pLights) {
                    const VnVector4 c((box.m_vMin.x + box.m_vMax.x) * 0.5f, (box.m_vMin.y + box.m_vMax.y) * 0.5f,
                                      (box.m_vMin.z + box.m_vMax.z) * 0.5f, 0.0f);
                    // Tries the centre of the box, then half a unit and a unit above, then the
                    // same below, and stops at the first point that gets an answer. This helps an
                    // entity whose centre lies just outside a volume.
                    const float afOffsets[5] = {0.0f, 0.5f, 1.0f, -0.5f, -1.0f};
                    for (float fOffset : afOffsets) {
                        if (pLights->SamplePLSVolumes(c + VnVector4(0.0f, fOffset, 0.0f, 0.0f), m_Lighting)) break;
                    }
                }
            }
        }
        if (pLights) pLights->GatherEntityLights(this, rRecord, uiBuffer);
    }

    // Shadow receiving.
    VnMatrix44 aCascades[3];
    // The light word carries the receiving bit to the material's shader choice.
    m_uiLightWord &= ~VN_EFR_SHADOW_RECEIVE;
    if ((uiDefFlags & VN_RDF_SHADOW_MAP_RECEIVE) && rShadows.GetCascadeMatrices(aCascades)) {
        rRecord.m_uiStateFlags |= VN_EFR_SHADOW_RECEIVE;
        m_uiLightWord |= VN_EFR_SHADOW_RECEIVE;
        // Each matrix takes four registers, so cascade 2 starts 8 after the first. The world
        // matrix is multiplied in so that vertices go from local space to the light's clip space
        // in one step.
        for (uint32_t i = 0; i < 3; ++i) {
            VnMatrix44 m;
            m.Multiply(world, aCascades[i]);
            rRecord.m_Vertex.Append(VnEntityRegisters::LightToClip0 + 4 * i, 4, &m.vRowX.x);
        }
        float afShadowData[4];
        if (rShadows.GetShadowData(afShadowData))
            rRecord.m_Pixel.Append(VnEntityRegisters::PsShadowData, 1, afShadowData);
    }

    // Combined with OR, so a default option cannot be switched off by an entity.
    rRecord.m_uiOptionWord = m_uiOptionWord | VnGetDefaultRenderOptionWord();

    // Fog of the innermost scope.
    VnLightServices& rStacks = VnSeams::Lights();
    const VnFogSettings* pFog = rStacks.GetTopFog();
    if (pFog && !(uiDefFlags & VN_RDF_NO_FOG) && std::fabs(pFog->FogFar - pFog->FogNear) > 0.0f) {
        // Stores the reciprocal of the range so the shader need not divide; the test above keeps
        // far and near apart. Near 10, far 110, minimum 0.1 and maximum 0.9 give (10, 0.1, 0.01,
        // 0.8).
        const float afFog[4] = {pFog->FogNear, pFog->FogMin, 1.0f / (pFog->FogFar - pFog->FogNear),
                                pFog->FogMax - pFog->FogMin};
        rRecord.m_Vertex.Append(VnEntityRegisters::Fog, 1, afFog);
        rRecord.m_Pixel.Append(VnEntityRegisters::PsFogColour, 1, &pFog->FogColour.x);
        if (pFog->FogMax - pFog->FogMin > 0.0f)
            rRecord.m_uiStateFlags |= VN_EFR_FOG;
        else
            rRecord.m_uiStateFlags &= ~VN_EFR_FOG;
    }

    // Atmospheric scattering of the innermost scope.
    rRecord.m_uiStateFlags &= ~VN_EFR_SCATTER;
    const VnAtmosScatterSettings* pScatter = rStacks.GetTopScatter();
    VnSgLightNode* pSun = pLights ? pLights->GetSunLight() : nullptr;
    // Both heights must be above zero because their reciprocals are sent, and a sun is needed for
    // the direction. When a condition fails, the bit cleared above stays off.
    if (pScatter && pScatter->RaylieghHeight > 0.0f && pScatter->MieHeight > 0.0f && pSun &&
        !(uiDefFlags & VN_RDF_NO_SCATTER)) {
        const VnVector4& r = pScatter->RaylieghScatter;
        const VnVector4& m = pScatter->MieScatter;
        const VnVector4 s(r.x + m.x, r.y + m.y, r.z + m.z, 0.0f);
        if (s.LengthSq3() > 0.0f) {
            // A negative intensity on the entity means it has none of its own and takes that of
            // the scope; 0 is a real value and puts the sun's share out.
            const float fSun = m_Scatter.SunIntensity >= 0.0f ? m_Scatter.SunIntensity : pScatter->SunIntensity;
            const VnVector4& dir = pSun->GetWorldMatrix(uiBuffer).vRowZ;
            // A zero component of the sum stays finite.
            auto inv = [](float f) { return f != 0.0f ? 1.0f / f : 0.0f; };
            // Five registers in the order the shader reads them: sun direction and intensity,
            // inverse of the summed scattering with the depth multiplier, then each scattering
            // colour with the reciprocal of its height, and last the four Mie parameters. A change
            // of order must be made on both sides.
            const float afScatter[20] = {dir.x,
                                         dir.y,
                                         dir.z,
                                         fSun,
                                         inv(s.x),
                                         inv(s.y),
                                         inv(s.z),
                                         pScatter->DepthMultiplier,
                                         r.x,
                                         r.y,
                                         r.z,
                                         1.0f / pScatter->RaylieghHeight,
                                         m.x,
                                         m.y,
                                         m.z,
                                         1.0f / pScatter->MieHeight,
                                         pScatter->MieScatterParams.x,
                                         pScatter->MieScatterParams.y,
                                         pScatter->MieScatterParams.z,
                                         pScatter->MieScatterParams.w};
            rRecord.m_Vertex.Append(VnEntityRegisters::Scatter, 5, afScatter);
            rRecord.m_uiStateFlags |= VN_EFR_SCATTER;
        }
    }

    // The light word carries the fog and scattering bits to the material's
    // shader choice too, so that the program applies what the constants hold.
    constexpr uint32_t kFogAndScatter = VN_EFR_FOG | VN_EFR_SCATTER;
    // Both bits are replaced rather than added, so that leaving a fog or scattering scope turns
    // them off; the shadow bit set earlier is kept.
    m_uiLightWord = (m_uiLightWord & ~kFogAndScatter) | (rRecord.m_uiStateFlags & kFogAndScatter);
}

// ---------------------------------------------------------------------------
// Section culling and submission

void VnSgEntityNode::SubmitSections(VnSgWindowNode* pWindow, VnSgCameraNode* pCamera, uint32_t uiBuffer)
{
    // Takes one of three paths per mesh: visibility sets when a volume applies, a flat pass when
    // the entity is wholly in view, and the tree walk when it straddles the view.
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
    // Fetched after Render has updated the world boxes, so the section tests use this frame's
    // positions.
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
    // The volumes are asked about the camera only when sets are enabled and the definition has
    // some. A result of false falls back to the ordinary view tests instead of hiding anything.
    const bool bPvs = uiVolumes > 0 && rFrame.IsPvsEnabled() && rFrame.TestVolumes(ppVolumes, uiVolumes, pCamera) != 0;
    if (uiVolumes > 0 && rFrame.IsPvsEnabled() && rFrame.IsPvsDebugRender()) EcPvsDebug(ctx, ppVolumes, uiVolumes);

    const uint32_t uiState = m_uiRenderFlags & 0x3u;
    uint32_t uiGuard = 0;
    for (VnResEntityBase* pBase = GetMesh(); pBase && uiGuard < VN_MESH_CHAIN_LIMIT;
         pBase = pBase->GetNext(), ++uiGuard) {
        auto* pMesh = VnNodeAs<VnResEntity>(pBase);
        if (!pMesh) continue;
        if (bPvs) {
            // One volume's set is tested here; several are asked section by section.
            uint32_t uiWords = 0;
            // A null pointer here sends the sections through IsSectionVisible one at a time
            // instead of reading bits directly.
            const uint32_t* puiWords = rFrame.GetVisibleSectionWords(ppVolumes, uiVolumes, uiWords);
            EcForEachInDrawOrder(pMesh, [&](VnMeshSection& s) {
                const uint32_t uiId = EcPvsId(s);
                if (uiId != 0) {
                    // Ids count from one, bits from zero: id 35 is bit 34, which is bit 2 of word
                    // 1. A bit past the end of the words counts as visible.
                    const uint32_t uiBit = uiId - 1;
                    if (puiWords) {
                        if (uiBit / 32 < uiWords && !(puiWords[uiBit / 32] & (1u << (uiBit % 32)))) return;
                    } else if (!rFrame.IsSectionVisible(ppVolumes, uiVolumes, uiBit)) {
                        return;
                    }
                }
                if (s.m_iFirstChild < 0 && EcDistanceClass(s) != 0 && !EcDistanceAllows(ctx, s)) return;
                // The visible set depends on the camera's cell, not on where it looks, so the view
                // planes are still tested for each section.
                if (EcTest(ctx, s) == 0) return;
                EcSubmit(ctx, pMesh, s);
            });
        } else if (uiState == 2) {
            EcForEachInDrawOrder(pMesh, [&](VnMeshSection& s) {
                // The entity is wholly in view, so no box is tested. Unlike the tree walk,
                // distance applies here to sections with children too, and dropping one does not
                // drop its children, as the pass is flat.
                if (EcDistanceClass(s) != 0 && !EcDistanceAllows(ctx, s)) return;
                EcSubmit(ctx, pMesh, s);
            });
        } else if (uiState == 3) {
            // The entity may straddle the view while one of its meshes lies wholly outside;
            // testing the mesh's box first spares the walk. A mesh whose box is unknown is walked.
            const VnEntityBounds* pBox = EcBox(ctx, pMesh->m_uiBoundsIndex);
            if (!ctx.bNoCull && pBox &&
                VnEntityViewTest(pBox->m_vWorldMin, pBox->m_vWorldMax, ctx.pPlanes, ctx.uiPlaneCount) == 0)
                continue;
            EcWalkTree(ctx, pMesh);
        }
    }
}
