/*
 * Draws a node so that its fog, scattering, lights and projectors hold for its own subtree and for
 * nothing after it. RenderSubtree runs the node through RenderScoped and, on a first sibling, goes
 * on to the others. RenderScoped notes the tops of the shared light and projector lists, adds the
 * node's entries, draws and then puts the tops back; the light manager's two bases are saved in
 * the node itself. The rest copies a definition's level of detail into an instance and declares
 * the attributes of both halves, which share one helper for the colours.
 */
#include "render/scene/entities/VnRenderNode.h"

#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "render/core/VnRenderList.h"
#include "render/scene/lights/VnLightManager.h"

// The two masks overlap in 0x200; together they set bits 5, 9 and 24.
VnSgRenderNode::VnSgRenderNode() { SetExtFlagBits(0x1000200u | 0x220u); }

void VnSgRenderNode::ApplyDefinitionLod(uint32_t uiDefTransformFlags, const VnEntityDefRecord& rRecord)
{
    // All three bits are cleared first, so applying a definition without level of detail removes
    // what an earlier one set.
    uint32_t uiFlags = GetTransformFlags() & ~(VN_TF_HAS_LOD | VN_TF_IS_A_LOD | VN_TF_LOD_CHILD);
    if (uiDefTransformFlags & VN_DTF_HAS_LOD) uiFlags |= VN_TF_HAS_LOD;
    // "IsALod" is both shown and acted on.
    if (uiDefTransformFlags & VN_DTF_IS_A_LOD) uiFlags |= VN_TF_IS_A_LOD | VN_TF_LOD_CHILD;
    SetTransformFlags(uiFlags);
    // Assign leaves the instance's own m_uiWord2 alone. The limits below are the first two values,
    // so a record starting 10, 50 gives a lower limit of 10 and an upper limit of 50.
    m_Lod.Assign(rRecord);
    SetLodLimits(rRecord.m_afValues[0], rRecord.m_afValues[1]);
}

// ---------------------------------------------------------------------------
// The scope of a render node's subtree

namespace
{
// Lights dimmer than this are never pushed.
constexpr float kRnMinBrightness = 0.0009765625f;
// Render-flag bits 17-24: the saved global light-list base while ResetLightStack is in force.
constexpr uint32_t kRnSavedGlobalShift = 17;
// The mask is 0x01FE0000. It lies between VN_RF_SHADOW_MAP (bit 14) and VN_RF_DISABLE_PLS (bit
// 25), so a saved base overwrites no named flag; a new flag must stay out of these bits.
constexpr uint32_t kRnSavedGlobalMask = 0xFFu << kRnSavedGlobalShift;
} // namespace

void VnSgRenderNode::RenderSubtree(uint32_t uiMask)
{
    // The node's scope is closed again before the siblings are walked, so its lights and fog do
    // not reach them.
    RenderScoped(uiMask, true);
    // Every following sibling is walked by the first one.
    if (GetPrevSibling()) return;
    // Siblings that come back into RenderSubtree have a previous sibling and return at the test
    // above: with A, B and C, A walks B and C once each. The reference holds the current sibling
    // until its successor has been read.
    for (VnTNodeRef<VnSgNode> next(GetNextSibling()); next; next = next->GetNextSibling()) next->RenderTree(uiMask);
}

void VnSgRenderNode::RenderScoped(uint32_t uiMask, bool bUpdateRenderBit)
{
    // A node still loading hides its own subtree only; its siblings are walked.
    const bool bLoading = (GetExtFlags() & VN_EF_ASYNC_OUT_OF_SERVICE) != 0;

    // Every bit of the mask must be set in the base flags: a mask of 3 rejects a node that has
    // just bit 0.
    if (!bLoading && (GetBaseFlags() & uiMask) == uiMask) {
        VnLightServices& rLights = VnSeams::Lights();
        VnProjectorServices& rProjectors = VnSeams::Projectors();
        VnLightManager* pLightManager = VnLightManager::GetInstance();

        // Both answers are kept in locals, so each push gets its matching pop even if drawing
        // changes the settings meanwhile.
        const bool bFog = m_Fog.FogFar > 0.0f;
        const bool bScatter = m_Scatter.RaylieghHeight > 0.0f;
        if (bFog) rLights.PushFog(&m_Fog);
        if (bScatter) rLights.PushScatter(&m_Scatter);

        const bool bReset = (m_uiRenderFlags & VN_RF_RESET_LIGHT_STACK) != 0;
        // The bases move up to the current list ends, so lights pushed by ancestors lie below them
        // while this subtree is drawn: with five lights in list 0, the base becomes 5.
        if (bReset && pLightManager) {
            // The old bases are stored in the node, so the same node must not enter this scope
            // again before leaving it; the inner save would overwrite the outer one.
            m_uiSavedLightBase = pLightManager->m_uiRuntimeStart;
            pLightManager->m_uiRuntimeStart = rLights.GetActiveLightEnd(0);
            // Eight bits are kept, so the base must be below 256 to come back whole. A base of 3
            // is stored as 0x60000.
            m_uiRenderFlags = (m_uiRenderFlags & ~kRnSavedGlobalMask) |
                              ((pLightManager->m_uiMoodStart & 0xFFu) << kRnSavedGlobalShift);
            pLightManager->m_uiMoodStart = rLights.GetActiveLightEnd(1);
        }
        // Taken before the node's own lights are appended, so restoring to these marks drops
        // exactly the additions of this subtree. One list is remembered by its count, the other by
        // its end.
        const uint32_t uiSavedGlobalCount = rLights.GetSecondActiveLightCount() & 0xFFu;
        const uint32_t uiSavedLocalTop = rLights.GetActiveLightEnd(0);

        for (uint32_t i = 0; i < m_aListA.GetCount(); ++i) {
            VnNodeBase* pNode = static_cast<VnNodeBase*>(m_aListA[i]);
            // An empty, disabled or unsuitable entry is passed over and the loop goes on.
            if (!pNode || !(pNode->GetBaseFlags() & VN_BF_ENABLED)) continue;
            auto* pInstance = VnNodeAs<VnSgNode>(pNode);
            if (!pInstance || !pInstance->GetDefinition()) continue;
            uint32_t uiDefFlags = 0;
            float fBrightness = 0.0f;
            // Written as a negated >= so that a brightness that is not a number is rejected too;
            // one exactly at the limit of 1/1024 is accepted.
            if (!rLights.GetLightData(pNode, uiDefFlags, fBrightness) || !(fBrightness >= kRnMinBrightness)) continue;
            // A full list takes no more; the push is skipped silently.
            rLights.AppendActiveLight((uiDefFlags & VN_LIGHT_DEF_SECOND_LIST_MASK) ? 1 : 0, pNode, fBrightness);
        }

        const uint32_t uiSavedProjectorTop = rProjectors.GetProjectorTop();
        for (uint32_t i = 0; i < m_aListB.GetCount(); ++i) {
            VnNodeBase* pNode = static_cast<VnNodeBase*>(m_aListB[i]);
            if (!pNode || !(pNode->GetBaseFlags() & VN_BF_ENABLED)) continue;
            // The first refused push ends the loop, so earlier entries in the list take precedence
            // over later ones.
            if (!rProjectors.PushProjector(pNode)) break;
        }

        // Listeners, Render, the children, then the bit 9 update.
        if (bUpdateRenderBit) {
            RenderStep(uiMask, false);
        } else {
            if (VnNodeRef listener = GetPreRenderListener()) listener->OnPreRender(this);
            // These flags suppress just the node's own Render; the listeners and the children
            // still run.
            if (!(GetExtFlags() & VN_EF_DISABLE_RENDER) && !(GetBaseFlags() & VN_BF_RESET_PENDING)) Render();
            if (VnNodeRef listener = GetPostRenderListener()) listener->OnPostRender(this);
            // Calling the first child is enough, because a first sibling walks the rest.
            if (VnTNodeRef<VnSgNode> child = GetFirstChild()) child->RenderTree(uiMask);
        }

        // Going back to the saved top removes however many projectors were accepted, so a loop
        // that stopped early needs no count.
        rProjectors.SetProjectorTop(uiSavedProjectorTop);
        if (bFog) rLights.PopFog();
        if (bScatter) rLights.PopScatter();
        // The lights come off before the bases go back, the reverse of the order in which they
        // were set up.
        rLights.RestoreActiveLights(uiSavedLocalTop, uiSavedGlobalCount);
        if (bReset && pLightManager) {
            pLightManager->m_uiRuntimeStart = m_uiSavedLightBase;
            pLightManager->m_uiMoodStart = (m_uiRenderFlags & kRnSavedGlobalMask) >> kRnSavedGlobalShift;
            // The saved bits are cleared so that the flag word carries no old base between walks.
            m_uiRenderFlags &= ~kRnSavedGlobalMask;
        }
    }
}

// ---------------------------------------------------------------------------
// Attributes

namespace
{
const VnAttributeType kEntAttrGroup(VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP | VN_ATTR_TRANSIENT);
constexpr uint32_t kEntAttrColour = VN_ATTR_VECTOR4 | VN_ATTR_PRESENT_COLOUR;

// The colour pairs, effect switches and alpha tolerance, as both halves of
// the render-node pair declare them.
void DeclareColourModifiers(VnAttribute* pTable, VnColourModifiers& rColours)
{
    pTable->AddChild(VnAttributeDesc("ColourAdd", VnAttributeType(kEntAttrColour), &rColours.ColourAdd));
    pTable->AddChild(VnAttributeDesc("ColourMul", VnAttributeType(kEntAttrColour), &rColours.ColourMul));
    pTable->AddChild(VnAttributeDesc("GlowColourMul", VnAttributeType(kEntAttrColour), &rColours.GlowColourMul));
    pTable->AddChild(VnAttributeDesc("GlowColourAdd", VnAttributeType(kEntAttrColour), &rColours.GlowColourAdd));
    pTable->AddChild(VnAttributeDesc("BloomColourMul", VnAttributeType(kEntAttrColour), &rColours.BloomColourMul));
    pTable->AddChild(VnAttributeDesc("BloomColourAdd", VnAttributeType(kEntAttrColour), &rColours.BloomColourAdd));
    pTable->AddChild(
        VnAttributeDesc("AccumulateColourMul", VnAttributeType(kEntAttrColour), &rColours.AccumulateColourMul));
    pTable->AddChild(
        VnAttributeDesc("AccumulateColourAdd", VnAttributeType(kEntAttrColour), &rColours.AccumulateColourAdd));
    // These switches are whole 32-bit words of their own, unlike the single-bit attributes of the
    // two nodes.
    const VnAttributeType flag(VN_ATTR_UINT32);
    pTable->AddChild(VnAttributeDesc("EnableGlow", flag, &rColours.EnableGlow));
    pTable->AddChild(VnAttributeDesc("EnableBloom", flag, &rColours.EnableBloom));
    pTable->AddChild(VnAttributeDesc("EnableAccumulate", flag, &rColours.EnableAccumulate));
    pTable->AddChild(
        VnAttributeDesc("ForcedAlphaEpsilon", VnAttributeType(VN_ATTR_FLOAT), &rColours.ForcedAlphaEpsilon));
}
} // namespace

void VnDefRenderNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    // The last argument is the bit position and must agree with VnRenderDefFlag: 14 is
    // VN_RDF_SHADOW_MAP_CAST, and 15 and 4 below follow the same rule.
    pTable->AddChild(
        VnAttributeDesc("m_bAllowShadowMapCast", VnAttributeType(VN_RENDER_ATTR_BIT), &m_uiRenderDefFlags, 1, 14));
    pTable->AddChild(
        VnAttributeDesc("m_bAllowShadowMapReceive", VnAttributeType(VN_RENDER_ATTR_BIT), &m_uiRenderDefFlags, 1, 15));
    pTable->AddChild(
        VnAttributeDesc("m_bAllowRenderTargetRender", VnAttributeType(VN_RENDER_ATTR_BIT), &m_uiRenderDefFlags, 1, 4));
    pTable->AddChild(VnAttributeDesc("Colour Modifiers", kEntAttrGroup, nullptr));
    DeclareColourModifiers(pTable, m_Colours);
}

void VnSgRenderNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("ResetLightStack", VnAttributeType(VN_RENDER_ATTR_BIT), &m_uiRenderFlags, 1, 2));
    pTable->AddChild(VnAttributeDesc("Colour Modifiers", kEntAttrGroup, nullptr));
    // Older files name the first colour pair after the members; read, never written.
    const VnAttributeType second(VN_ATTR_VECTOR4_DIRECT | VN_ATTR_TRANSIENT);
    pTable->AddChild(VnAttributeDesc("m_ColourAdd", second, &m_Colours.ColourAdd));
    pTable->AddChild(VnAttributeDesc("m_ColourMul", second, &m_Colours.ColourMul));
    DeclareColourModifiers(pTable, m_Colours);
    pTable->AddChild(VnAttributeDesc("Effect Modifiers", kEntAttrGroup, nullptr));
    VnDeclareSceneSettingsAttributes(pTable, &m_Fog, &m_Scatter);
    pTable->AddChild(VnAttributeDesc("Render List", kEntAttrGroup, nullptr));
    VnAttribute* pOverride = pTable->AddChild(VnAttributeDesc(
        "RenderListOverride", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM), &m_uiRenderListOverride));
    if (pOverride) {
        // 0 keeps each section's list; n names list n - 1.
        pOverride->GetValueNames().Add(VnString("NoOverride"));
        // The prefix is 11 characters long. Each list name has to start with it, since the loop
        // skips that many without looking.
        static const size_t kPrefix = sizeof("RenderList_") - 1;
        for (int32_t i = 0; i < VN_RENDER_LIST_COUNT; ++i) {
            const char* pcName = VnGetRenderListName(i);
            // A name's position is its value, so list 0 lands at 1, after "NoOverride". The loop
            // must therefore add one name per list, in list order.
            pOverride->GetValueNames().Add(VnString(pcName + kPrefix));
        }
    }
    // The definition has an attribute of the same name at bit 4; in the instance's flags it is bit
    // 8, VN_RF_RENDER_TARGET.
    pTable->AddChild(
        VnAttributeDesc("m_bAllowRenderTargetRender", VnAttributeType(VN_RENDER_ATTR_BIT), &m_uiRenderFlags, 1, 8));
}
