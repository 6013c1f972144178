// Entity frame processing: the light, projector, fog and scattering scope of
// an entity's subtree, and the entity-wide half of its per-window render step
// (level of detail, view test, the constants of the frame record built once
// per frame, lighting, bounds). The per-section half is VnEntityCull.cpp.
#include "render/scene/VnEntityFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/object/VnApplicationBase.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/VnDefEntityNode.h"
#include "render/scene/VnLightManager.h"
#include "render/scene/VnLightNode.h"
#include "render/scene/VnResEntity.h"
#include "render/scene/VnSgEntityNode.h"

namespace
{
// Lights dimmer than this are never pushed.
constexpr float kEfMinBrightness = 0.0009765625f;
// Render-flag bits 17-24: the saved global light-list base while ResetLightStack is in force.
constexpr uint32_t kEfSavedGlobalShift = 17;
// The field is eight bits wide, so it holds a base from 0 to 255. Bits 0-1 below it carry the view
// state and bit 25 just above it turns sampling off, so the field can't be widened or moved
// without colliding with other uses of the same word.
constexpr uint32_t kEfSavedGlobalMask = 0xFFu << kEfSavedGlobalShift;
// Render-flag bits 0-1: the view state of the last test; bit 3 drawn in this window.
constexpr uint32_t kEfViewMask = 0x3u;
// The window kinds an entity must allow (reflector, render target, cube environment, shadow map).
constexpr uint32_t kEfWindowKinds = (1u << 7) | (1u << 8) | (1u << 9) | (1u << 14);
// Extension flag 13: no sampling of the pre-lit volumes.
constexpr uint32_t kEfExtNoSampling = 1u << 13;
// The kEfDef bits are tested against the definition's m_uiRenderDefFlags, while
// kEfRenderDisablePls is tested against the entity's own m_uiRenderFlags. The two words number
// their bits independently, so a mask must not be carried from one to the other.
constexpr uint32_t kEfDefNoFog = 1u << 1;
constexpr uint32_t kEfDefNoScatter = 1u << 2;
constexpr uint32_t kEfDefShadowReceive = 1u << 15;
constexpr uint32_t kEfDefDisablePls = 1u << 24;
constexpr uint32_t kEfDefNoCubeEnv = 1u << 22;
constexpr uint32_t kEfRenderDisablePls = 1u << 25;

VnWindowManagerBase* EfWindowManager() { return VnWindowManagerBase::GetInstance(); }

// The world box of a local box under a matrix (row vectors: p' = p M).
void EfTransformBox(const VnVector4& vMin, const VnVector4& vMax, const VnMatrix44& m, VnVector4& outMin,
                    VnVector4& outMax)
{
    // Starts from the translation and adds, for each local axis, the smaller product to the
    // minimum and the larger to the maximum, which gives the tight box without transforming eight
    // corners. With a row entry of -2, a local range of 1 to 3 and a translation of 10, the
    // products are -2 and -6, so the world range is 4 to 8. The matrix must be affine, as its
    // fourth column is ignored.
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
constexpr uint32_t kEfClassColours[5] = {0xFF800000u, 0xFF008000u, 0xFF000080u, 0xFF800080u, 0xFF808000u};

// With a class filter of -1 only the section numbered iSection is drawn, coloured by its depth.
// Otherwise every section reached with a number up to iSection is drawn if its class matches the
// filter. Each mesh in the chain is searched separately with the same section number.
void EfDebugSections(VnSgEntityNode* pEntity, int32_t iSection, int32_t iClassFilter)
{
    VnEntityFrameServices& rFrame = VnSeams::EntityFrame();
    std::vector<VnEntityBounds>& bounds = pEntity->GetBoundsArray();
    uint32_t uiGuard = 0;
    for (VnResEntityBase* pMesh = pEntity->GetMesh(); pMesh && uiGuard < VN_MESH_CHAIN_LIMIT;
         pMesh = pMesh->GetNext(), ++uiGuard) {
        const uint32_t uiCount = static_cast<uint32_t>(pMesh->m_Sections.size());
        if (uiCount == 0) continue;
        // Marks sections already taken from the stack, so a child or sibling link that leads back
        // to an earlier section can't make the walk run forever.
        std::vector<bool> visited(uiCount, false);
        struct Item
        {
            int32_t iSection;
            uint32_t uiDepth;
        };
        Item aStack[2 * VN_MESH_MAX_SECTION_DEPTH + 2];
        uint32_t uiTop = 0;
        aStack[uiTop++] = {0, 0};
        while (uiTop > 0) {
            const Item item = aStack[--uiTop];
            if (item.iSection < 0 || static_cast<uint32_t>(item.iSection) >= uiCount || visited[item.iSection])
                continue;
            visited[item.iSection] = true;
            // Sections numbered above the one shown are not visited.
            if (item.iSection > iSection) continue;
            // The links are read only after the number check above, so a section skipped there
            // also drops the children and later siblings that are reachable only through it.
            const VnMeshSection& s = pMesh->m_Sections[item.iSection];
            // The sibling is pushed before the child so that the child comes off first and the
            // walk goes depth first. That leaves at most one sibling waiting per level, which
            // keeps the stack small.
            if (s.m_iNextSibling >= 0 && uiTop < std::size(aStack)) aStack[uiTop++] = {s.m_iNextSibling, item.uiDepth};
            if (s.m_iFirstChild >= 0 && item.uiDepth + 1 < VN_MESH_MAX_SECTION_DEPTH && uiTop < std::size(aStack))
                aStack[uiTop++] = {s.m_iFirstChild, item.uiDepth + 1};
            if (s.m_uiBoundsIndex >= bounds.size()) continue;
            const VnEntityBounds& rBox = bounds[s.m_uiBoundsIndex];
            if (iClassFilter == -1) {
                if (item.iSection == iSection)
                    rFrame.DrawBox(rBox.m_vWorldMin, rBox.m_vWorldMax, kEfDepthColours[std::min(item.uiDepth, 11u)]);
            } else {
                // The class sits in bits 24-27 of the visibility word: 0x03000000 gives class 3.
                // The nibble can reach 15 but the colour table has five entries, hence the extra
                // range check before it is indexed.
                const uint32_t uiClass = (s.m_uiVisibilityWord >> 24) & 0xFu;
                if (static_cast<int32_t>(uiClass) == iClassFilter && uiClass < 5)
                    rFrame.DrawBox(rBox.m_vWorldMin, rBox.m_vWorldMax, kEfClassColours[uiClass]);
            }
        }
    }
}
} // namespace

namespace
{
// Merged with each entity's own option word when BuildFrameConstants fills a record, so a change
// shows up in records built afterwards and not in those already built this frame.
uint32_t g_uiEfDefaultOptionWord = 0;
}

uint32_t VnGetDefaultRenderOptionWord() { return g_uiEfDefaultOptionWord; }
void VnSetDefaultRenderOptionWord(uint32_t uiWord) { g_uiEfDefaultOptionWord = uiWord; }

// ---------------------------------------------------------------------------
// Constant chains

float* VnAllocFrameConstants(uint32_t uiRegisters)
{
    VnWindowManagerBase* pManager = EfWindowManager();
    if (!pManager || uiRegisters == 0) return nullptr;
    // A register is four floats, so 3 registers take 48 bytes. The block belongs to the arena of
    // the current update index; callers must not free it or keep it beyond that arena's reuse.
    return static_cast<float*>(
        pManager->GetArena(VnApplicationBase::GetUpdateIndex()).Alloc(uiRegisters * 4u * sizeof(float)));
}

// Adds a range without copying it, so the data has to stay valid as long as the chain is read.
// Returns false, with the chain unchanged, for null data, a zero count or when no block can be
// had.
bool VnShaderConstantChain::Link(uint32_t uiRegister, uint32_t uiCount, const float* pfArenaData)
{
    if (!pfArenaData || uiCount == 0) return false;
    // The tail is extended only if both the registers and the memory continue it. A tail with
    // first register 8 and count 4 grows to 8 when register 12 is linked with data starting 16
    // floats after the tail's. If only one of the two matched, a single range could not describe
    // both pieces.
    if (m_pTail && m_pTail->m_uiFirst + m_pTail->m_uiCount == uiRegister &&
        m_pTail->m_pfData + 4u * m_pTail->m_uiCount == pfArenaData) {
        m_pTail->m_uiCount += uiCount;
        return true;
    }
    VnWindowManagerBase* pManager = EfWindowManager();
    VnShaderConstantBlock* pBlock = pManager ? pManager->TakeConstantBlock() : nullptr;
    if (!pBlock) return false;
    pBlock->m_uiFirst = uiRegister;
    pBlock->m_uiCount = uiCount;
    pBlock->m_pfData = pfArenaData;
    pBlock->m_pNext = nullptr;
    if (m_pTail)
        m_pTail->m_pNext = pBlock;
    else
        m_pHead = pBlock;
    m_pTail = pBlock;
    return true;
}

// Copies the data first, so callers may pass local arrays that go out of scope at once, as the fog
// and scatter code does. pfData must hold four floats per register. On failure the chain simply
// lacks this range.
bool VnShaderConstantChain::Append(uint32_t uiRegister, uint32_t uiCount, const float* pfData)
{
    float* pfCopy = VnAllocFrameConstants(uiCount);
    if (!pfCopy) return false;
    std::memcpy(pfCopy, pfData, uiCount * 4u * sizeof(float));
    return Link(uiRegister, uiCount, pfCopy);
}

// ---------------------------------------------------------------------------
// Commands

float VnEntityCommandView::ColourAdd(int i) const
{
    // The float is kept as raw bits in an integer word; memcpy reads it back without breaking the
    // aliasing rules. Words 1-4 hold the additive colour and words 5-8 the multiplying one, so i
    // must be 0 to 3.
    float f;
    std::memcpy(&f, &c.m_auiEntityB[1 + i], sizeof(f));
    return f;
}

float VnEntityCommandView::ColourMul(int i) const
{
    float f;
    std::memcpy(&f, &c.m_auiEntityB[5 + i], sizeof(f));
    return f;
}

void VnEntityCommandView::SetColours(const float afAdd[4], const float afMul[4]) const
{
    std::memcpy(&c.m_auiEntityB[1], afAdd, 4 * sizeof(float));
    std::memcpy(&c.m_auiEntityB[5], afMul, 4 * sizeof(float));
}

uint8_t VnEntityCommandView::MorphIndex(uint32_t i) const
{
    if (i >= 8) return 0;
    // Eight byte-sized indices are packed four to a word in words 9 and 10. Index 6 is in word 10
    // (9 + 6 / 4), shifted by 16 bits (8 * (6 % 4)).
    return static_cast<uint8_t>(c.m_auiEntityB[9 + i / 4] >> (8 * (i % 4)));
}

void VnEntityCommandView::SetMorphIndex(uint32_t i, uint8_t uiIndex) const
{
    if (i >= 8) return;
    uint32_t& rWord = c.m_auiEntityB[9 + i / 4];
    const uint32_t uiShift = 8 * (i % 4);
    // Clears the one byte before setting it, so the three neighbouring indices in the word survive
    // and an old value can't mix into the new one.
    rWord = (rWord & ~(0xFFu << uiShift)) | (static_cast<uint32_t>(uiIndex) << uiShift);
}

void VnEntityCommandToDraw(VnRenderCommand& rCommand, VnMeshDrawCommand& out)
{
    const VnEntityCommandView view{rCommand};
    // Both pointers are cast back without a check, so the command must have been filled with
    // exactly these types.
    out.m_pMaterialState = static_cast<VnMeshMaterialState*>(rCommand.m_pBinding);
    out.m_pSection = static_cast<const VnMeshSection*>(rCommand.m_pBatch);
    out.m_pPixelConstants = view.PixelHead();
    out.m_pVertexConstants = view.VertexHead();
    out.m_pOverrideMaterial = view.MaterialOverride();
    out.m_uiFlags = view.Flags();
    for (uint32_t i = 0; i < 8; ++i) out.m_auiMorphNumbers[i] = view.MorphIndex(i);
}

// ---------------------------------------------------------------------------
// The view test: 0 outside, 2 inside, 3 straddling.

int VnEntityViewTest(const VnVector4& vMin, const VnVector4& vMax, const VnVector4* pPlanes, uint32_t uiCount)
{
    // Plane normals point into the view. For each plane the corner farthest along the normal
    // decides rejection and the nearest one decides straddling. For the plane x - 5 >= 0, a box
    // from 1 to 4 has its far corner at -1 and is outside; a box from 3 to 8 gives 3 and -2 and
    // straddles. Straddling doesn't end the loop, because a later plane may still reject the box.
    // With no planes the result is 2.
    int iState = 2;
    for (uint32_t i = 0; i < uiCount; ++i) {
        const VnVector4& n = pPlanes[i];
        VnVector4 vFar, vNear;
        for (int k = 0; k < 3; ++k) {
            vFar.v[k] = n.v[k] >= 0.0f ? vMax.v[k] : vMin.v[k];
            vNear.v[k] = n.v[k] >= 0.0f ? vMin.v[k] : vMax.v[k];
        }
        if (n.x * vFar.x + n.y * vFar.y + n.z * vFar.z + n.w < 0.0f) return 0;
        if (n.x * vNear.x + n.y * vNear.y + n.z * vNear.z + n.w < 0.0f) iState = 3;
    }
    return iState;
}

// ---------------------------------------------------------------------------
// The scope of an entity's subtree

void VnSgEntityNode::RenderSubtree(uint32_t uiMask)
{
    // A node still loading hides its own subtree only; its siblings are walked.
    const bool bLoading = (GetExtFlags() & VN_EF_ASYNC_OUT_OF_SERVICE) != 0;

    // Excluded, with its subtree, from cube-environment windows.
    VnDefEntityNode* pDefinition = GetEntityDefinition();
    VnWindowManagerBase* pManager = EfWindowManager();
    VnSgWindowNode* pWindow = pManager ? pManager->GetCurrentWindow() : nullptr;
    const bool bSkip = pDefinition && (pDefinition->m_uiRenderDefFlags & kEfDefNoCubeEnv) && pWindow &&
                       (pWindow->GetFlags() & VN_WF_CUBE_ENV_RENDER);

    // Every bit of the mask must be set on the entity. Failing any of these tests skips only the
    // scope and its subtree; control still reaches the sibling walk at the end.
    if (!bLoading && !bSkip && (GetBaseFlags() & uiMask) == uiMask) {
        VnLightServices& rLights = VnSeams::Lights();
        VnProjectorServices& rProjectors = VnSeams::Projectors();
        VnLightManager* pLightManager = VnLightManager::GetInstance();

        const bool bFog = m_Fog.FogFar > 0.0f;
        const bool bScatter = m_Scatter.RaylieghHeight > 0.0f;
        // The stacks are given the addresses of this entity's own settings, so the entity has to
        // outlive the matching pops below.
        if (bFog) rLights.PushFog(&m_Fog);
        if (bScatter) rLights.PushScatter(&m_Scatter);

        const bool bReset = (m_uiRenderFlags & VN_RF_RESET_LIGHT_STACK) != 0;
        if (bReset && pLightManager) {
            // Moves the start of both light lists up to their current ends, so lights pushed by
            // outer scopes fall below the start for this subtree. The old local base goes into a
            // member and the old global base into the render flags, both to be put back after the
            // subtree.
            m_uiSavedLocalLightBase = pLightManager->m_uiRuntimeStart;
            pLightManager->m_uiRuntimeStart = rLights.GetActiveLightEnd(0);
            m_uiRenderFlags = (m_uiRenderFlags & ~kEfSavedGlobalMask) |
                              ((pLightManager->m_uiMoodStart & 0xFFu) << kEfSavedGlobalShift);
            pLightManager->m_uiMoodStart = rLights.GetActiveLightEnd(1);
        }
        // Both marks must be taken before the loop below pushes this entity's lights, since they
        // are what the lists are cut back to afterwards. The local list is marked by its end, the
        // global one by its count.
        const uint32_t uiSavedGlobalCount = rLights.GetSecondActiveLightCount() & 0xFFu;
        const uint32_t uiSavedLocalTop = rLights.GetActiveLightEnd(0);

        for (uint32_t i = 0; i < m_aListA.GetCount(); ++i) {
            VnNodeBase* pNode = static_cast<VnNodeBase*>(m_aListA[i]);
            if (!pNode || !(pNode->GetBaseFlags() & VN_BF_ENABLED)) continue;
            auto* pInstance = dynamic_cast<VnSgNode*>(pNode);
            if (!pInstance || !pInstance->GetDefinition()) continue;
            uint32_t uiDefFlags = 0;
            float fBrightness = 0.0f;
            // The comparison is written as a negated >= so that a NaN brightness is rejected as
            // well as a dim one.
            if (!rLights.GetLightData(pNode, uiDefFlags, fBrightness) || !(fBrightness >= kEfMinBrightness)) continue;
            // A full list takes no more; the push is skipped silently.
            rLights.AppendActiveLight((uiDefFlags & VN_LIGHT_DEF_SECOND_LIST_MASK) ? 1 : 0, pNode, fBrightness);
        }

        const uint32_t uiSavedProjectorTop = rProjectors.GetProjectorTop();
        for (uint32_t i = 0; i < m_aListB.GetCount(); ++i) {
            VnNodeBase* pNode = static_cast<VnNodeBase*>(m_aListB[i]);
            if (!pNode || !(pNode->GetBaseFlags() & VN_BF_ENABLED)) continue;
            // Unlike the light loop, the first projector that is refused ends the loop. Those
            // pushed before it stay in force for the subtree.
            if (!rProjectors.PushProjector(pNode)) break;
        }

        // Listeners, Render, the children, then the bit 9 update.
        RenderStep(uiMask, false);

        // Everything pushed above is undone here. bFog, bScatter and bReset are the values read
        // before the subtree ran, so pushes and pops stay paired even if the settings or flags
        // change while it renders.
        rProjectors.SetProjectorTop(uiSavedProjectorTop);
        if (bFog) rLights.PopFog();
        if (bScatter) rLights.PopScatter();
        rLights.RestoreActiveLights(uiSavedLocalTop, uiSavedGlobalCount);
        if (bReset && pLightManager) {
            pLightManager->m_uiRuntimeStart = m_uiSavedLocalLightBase;
            pLightManager->m_uiMoodStart = (m_uiRenderFlags & kEfSavedGlobalMask) >> kEfSavedGlobalShift;
            m_uiRenderFlags &= ~kEfSavedGlobalMask;
        }
    }

    // Every following sibling is walked by the first one.
    if (GetPrevSibling()) return;
    // This lies outside the block above, so siblings are walked even when this entity was loading,
    // excluded or masked out. Siblings that reach the check above return there, which keeps the
    // list from being walked again by each of them.
    for (VnTNodeRef<VnSgNode> next(GetNextSibling()); next; next = next->GetNextSibling()) next->RenderTree(uiMask);
}

// ---------------------------------------------------------------------------
// Update

void VnSgEntityNode::Update()
{
    VnDefEntityNode* pDefinition = GetEntityDefinition();
    if (!pDefinition) return;
    const uint32_t uiDefFlags = pDefinition->m_uiRenderDefFlags;
    VnEntityFrameServices& rFrame = VnSeams::EntityFrame();
    if (uiDefFlags & VN_RDF_SHADOW_FOCUS)
        rFrame.SetShadowFocusMatrix(GetWorldMatrix(VnApplicationBase::GetUpdateIndex()));
    if ((uiDefFlags & VN_RDF_SHADOW_CASTER) && rFrame.IsProjectedShadowOn()) rFrame.AddProjectedShadowCaster(this);
    // With no attribute tracks, no shadow role and no animator channel, the rest of this method
    // has nothing to do for the entity. Update itself doesn't clear the flag, so code that later
    // gives the entity such work has to see to it.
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
    std::vector<VnEntityBounds>& bounds = GetBoundsArray();
    // World boxes are recomputed from the local ones, which stay untouched, so repeated calls in
    // one frame give the same result and no error builds up.
    const VnMatrix44& world = GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    for (VnEntityBounds& rEntry : bounds)
        EfTransformBox(rEntry.m_vLocalMin, rEntry.m_vLocalMax, world, rEntry.m_vWorldMin, rEntry.m_vWorldMax);
}

int VnSgEntityNode::GetBounds(VnAabb& box)
{
    if (m_Bounds.empty()) {
        // No bounds yet: a box of +-0.5 about the world position merged with the incoming box.
        const VnVector4& c = GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran;
        // The incoming box only grows here. An empty box with a world position of y = 10 becomes
        // 9.5 to 10.5, while a box already reaching from 0 to 20 keeps that range.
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
    // With bounds present the incoming box is replaced, not merged. Entry 0 stands for the whole
    // entity, and its world box is as fresh as the last UpdateBounds.
    box.Set(m_Bounds[0].m_vWorldMin, m_Bounds[0].m_vWorldMax);
    return 1;
}

int VnSgEntityNode::ContainsPoint(const VnVector4& p)
{
    VnAabb box;
    // The box has to start empty because GetBounds merges into it when there are no bounds yet.
    // Points on a face count as inside, and a NaN coordinate fails the negated test and gives 0.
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
    // Each step removes one node and adds at most two, with the child on top so that it is visited
    // first. A link found while all 64 slots are taken is not followed.
    VnSgNode* apStack[64];
    uint32_t uiTop = 0;
    if (VnSgNode* pChild = GetFirstChild()) apStack[uiTop++] = pChild;
    while (uiTop > 0 && uiGuard++ < 100000) {
        VnSgNode* pNode = apStack[--uiTop];
        if (auto* pEntity = dynamic_cast<VnSgEntityNode*>(pNode)) {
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
    // Picks one of the two record and draw-entry slots by the parity of the update index. The same
    // value must be used for the matrices, arena and records throughout this method.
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
        // A clip height of zero or less turns this test off. With a clip of 10 and the focus at 2,
        // a box from 10 to 16 has its centre at 13, which is 11 above the focus, so the entity is
        // left out.
        const float fClip = rShadows.GetShadowClipPlaneHeight();
        float fFocusHeight = 0.0f;
        if (fClip > 0.0f && rShadows.GetShadowFocusHeight(fFocusHeight)) {
            const VnEntityBounds& rWhole = GetBoundsArray()[0];
            const float fCy = (rWhole.m_vWorldMin.y + rWhole.m_vWorldMax.y) * 0.5f;
            if (fCy - fFocusHeight > fClip) return;
        }
    }

    if (GetFaceCameraOverride() != 0) VnSgTransformNode::Render();
    if (!(GetTransformFlags() & VN_TF_IS_A_LOD)) SelectLod();

    VnDefEntityNode* pDefinition = GetEntityDefinition();
    // The mesh is fetched after SelectLod so that the level chosen for this window is the one
    // tested and drawn.
    VnResEntity* pMesh = GetMesh();
    if (!pDefinition || !pMesh) return;

    // The window kind must be allowed for this entity.
    if ((uiWindowFlags & kEfWindowKinds) & ~m_uiRenderFlags) return;

    const VnEntityBounds& rWhole = GetBoundsArray()[0];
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
    // Stored before the early return, so an entity outside the view is marked 0 rather than
    // keeping the state of an earlier window.
    m_uiRenderFlags = (m_uiRenderFlags & ~kEfViewMask) | static_cast<uint32_t>(iState);
    if (iState == 0) return;

    // The frame link: the camera-dependent constants and the way to the records.
    void* pLinkMemory = pManager->GetArena(uiBuffer).Alloc(sizeof(VnEntityFrameLink));
    if (!pLinkMemory) return;
    // Constructed in arena memory, so no destructor runs and nothing frees it. Every window gets a
    // new link, and links made for earlier windows keep their own clip matrix.
    auto* pLink = new (pLinkMemory) VnEntityFrameLink();
    pLink->m_pRecords = m_aFrameRecords;
    pLink->m_State.m_pEntries = m_aDrawEntries;
    m_pFrameLink = pLink;

    VnEntityFrameRecord& rRecord = m_aFrameRecords[uiBuffer];
    const int32_t iFrame = static_cast<int32_t>(VnSeams::Frame().GetFrameCounter());
    // Several windows can render the entity in one frame. The first to get this far builds the
    // record; the later ones reuse it and add only their own link.
    const bool bNewFrame = iFrame != m_iLastFrame;
    if (bNewFrame) {
        // The chains must be emptied before anything is appended, or the new ranges would hang
        // behind blocks of an earlier frame.
        rRecord.m_Pixel.Clear();
        rRecord.m_Vertex.Clear();
    }
    VnMatrix44 localToClip;
    localToClip.Multiply(GetWorldMatrix(uiBuffer), pCamera->GetViewProjection());
    pLink->m_Vertex.Append(VnEntityRegisters::LocalToClip, 4, &localToClip.vRowX.x);
    pLink->m_State.m_pVertex = pLink->m_Vertex.m_pHead;
    if (bNewFrame) {
        rRecord.m_uiStateFlags = 0;
        m_iLastFrame = iFrame;
        BuildFrameConstants(rRecord, uiBuffer);
    }
    // The heads are copied after the build, since a cleared chain has a null head until its first
    // range is linked.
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
        // The limit is about the square of the length limit below, so a direction close to zero
        // leaves the current light direction alone instead of being divided by a tiny length. (0,
        // 3, 4) has a squared length of 25 and becomes (0, 0.6, 0.8).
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
    VnDefEntityNode* pDefinition = GetEntityDefinition();
    const uint32_t uiDefFlags = pDefinition ? pDefinition->m_uiRenderDefFlags : 0;
    const VnMatrix44& world = GetWorldMatrix(uiBuffer);
    rRecord.m_pOwner = this;
    rRecord.m_Vertex.Append(VnEntityRegisters::World, 4, &world.vRowX.x);

    VnEntityFrameServices& rShadows = VnSeams::EntityFrame();
    VnLightManager* pLights = VnLightManager::GetInstance();
    if (GetBaseFlags() & VN_BF_RUNTIME_LIT) {
        if (!(GetBaseFlags() & VN_BF_ENTITY_AREA)) {
            VnAabb box;
            box.SetEmpty();
            GetBounds(box);
            // Any one of the three switches is enough. m_Lighting is then not touched here and
            // keeps what it held before.
            const bool bNoSampling = (m_uiRenderFlags & kEfRenderDisablePls) || (uiDefFlags & kEfDefDisablePls) ||
                                     (GetExtFlags() & kEfExtNoSampling);
            if (!bNoSampling) {
                if (VnSgEntityNode* pProxy = m_SHLightingProxy.Get()) {
                    m_Lighting = pProxy->m_Lighting;
                } else if (pLights) {
                    const VnVector4 c((box.m_vMin.x + box.m_vMax.x) * 0.5f, (box.m_vMin.y + box.m_vMax.y) * 0.5f,
                                      (box.m_vMin.z + box.m_vMax.z) * 0.5f, 0.0f);
                    // Heights are tried in this order until a sample succeeds: for a centre at y =
                    // 2 they are 2, 2.5, 3, 1.5 and 1. Points above the centre are preferred to
                    // those below.
                    const float afOffsets[5] = {0.0f, 0.5f, 1.0f, -0.5f, -1.0f};
                    for (float fOffset : afOffsets) {
                        if (pLights->SamplePLSVolumes(c + VnVector4(0.0f, fOffset, 0.0f, 0.0f), m_Lighting)) break;
                    }
                }
            }
        }
        // Runs after the sampling, so m_Lighting is already up to date when the lights are
        // gathered, and also for area entities, which skip the sampling.
        if (pLights) pLights->GatherEntityLights(this, rRecord, uiBuffer);
    }

    // Shadow receiving.
    VnMatrix44 aCascades[3];
    if ((uiDefFlags & kEfDefShadowReceive) && rShadows.GetCascadeMatrices(aCascades)) {
        rRecord.m_uiStateFlags |= VN_EFR_SHADOW_RECEIVE;
        for (uint32_t i = 0; i < 3; ++i) {
            VnMatrix44 m;
            // World times cascade takes local positions straight to each cascade's clip space.
            // Each matrix fills four registers, so the three start at offsets 0, 4 and 8.
            m.Multiply(world, aCascades[i]);
            rRecord.m_Vertex.Append(VnEntityRegisters::LightToClip0 + 4 * i, 4, &m.vRowX.x);
        }
    }

    rRecord.m_uiOptionWord = m_uiOptionWord | VnGetDefaultRenderOptionWord();

    // Fog of the innermost scope.
    VnLightServices& rStacks = VnSeams::Lights();
    const VnFogSettings* pFog = rStacks.GetTopFog();
    // Equal near and far distances would divide by zero below, so such settings add no fog
    // constants.
    if (pFog && !(uiDefFlags & kEfDefNoFog) && std::fabs(pFog->FogFar - pFog->FogNear) > 0.0f) {
        // Storing the inverse distance and the difference spares the shader a division. Near 10,
        // far 60, minimum 0.1 and maximum 0.9 give 10, 0.1, 0.02 and 0.8.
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
    // Both heights must be positive because their reciprocals are taken below, and without a sun
    // there is no direction to scatter from.
    if (pScatter && pScatter->RaylieghHeight > 0.0f && pScatter->MieHeight > 0.0f && pSun &&
        !(uiDefFlags & kEfDefNoScatter)) {
        const VnVector4& r = pScatter->RaylieghScatter;
        const VnVector4& m = pScatter->MieScatter;
        const VnVector4 s(r.x + m.x, r.y + m.y, r.z + m.z, 0.0f);
        if (s.LengthSq3() > 0.0f) {
            // A negative intensity on the entity means the scope's value is used; zero is a valid
            // override and gives a sun of no intensity.
            const float fSun = m_Scatter.SunIntensity >= 0.0f ? m_Scatter.SunIntensity : pScatter->SunIntensity;
            const VnVector4& dir = pSun->GetWorldMatrix(uiBuffer).vRowZ;
            // A zero component of the sum stays finite.
            auto inv = [](float f) { return f != 0.0f ? 1.0f / f : 0.0f; };
            // Five registers: sun direction and intensity, inverse summed scatter and depth
            // multiplier, the first scatter colour and its inverse height, the second likewise,
            // then the four parameters. A summed component of 0.02 is stored as 50.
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
}
