/*
 * Holds a material's state words, colours, shader words, texture layers and constants, and turns
 * them into GPU state before a draw. Both entry points go through ApplyFor, which checks the state
 * words, builds a program key, looks the program up again when the key has changed, and then sends
 * states, constants and layers in that order. A draw for a node works on copies of the words and
 * key, so its overrides do not leak into the material, though the program found is kept in it. A
 * material that cannot be bound hands over to the manager's debug material, and a result of 0 can
 * mean that nothing was set up. The rest edits, copies, resets and describes the same fields.
 */
#include "render/materials/VnDefMaterialNode.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "host/gpu/VnGpuTypes.h"
#include "render/materials/VnMaterialBinding.h"
#include "render/materials/VnMaterialLinks.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnRenderFilterColours.h"

namespace
{
// Counts materials constructed and not yet cleaned up or destroyed. m_bCleaned makes sure that one
// material is subtracted once, whichever of the two comes first.
std::atomic<int32_t> s_iMatNodeLiveMaterials{0};

// Texture-flags bits 1-4 of one texture.
uint32_t MatNodeTextureFlagBits(const VnMaterialTextureFacts& facts)
{
    // A texture with no resource yet adds no bits, whatever its flags say.
    if (!facts.m_bHasResource) return 0;
    uint32_t uiBits = 0;
    if (facts.m_uiResourceFlags & VN_MTF_LINEAR) uiBits |= VN_MTXF_LINEAR;
    if (facts.m_uiResourceFlags & VN_MTF_80000) uiBits |= VN_MTXF_80000;
    if (facts.m_uiResourceFlags & VN_MTF_1000000) uiBits |= VN_MTXF_1000000;
    if (facts.m_uiResourceFlags & VN_MTF_CUBE) uiBits |= VN_MTXF_CUBE;
    return uiBits;
}
} // namespace

namespace
{
// Indexed by the low two bits of word 0. The fourth entry repeats None so that the value 3 stays
// inside the table.
constexpr uint32_t kMatBindCullModes[4] = {VnGpuCull_None, VnGpuCull_CCW, VnGpuCull_CW, VnGpuCull_None};
// Three entries for a two-bit field, so BindProgram checks for the value 3 before it looks here.
constexpr uint32_t kMatBindFillModes[3] = {VnGpuFill_Point, VnGpuFill_Wireframe, VnGpuFill_Solid};
// 4 pi as a float.
constexpr float kMatBindFourPi = 12.566370964050293f;

// Slot -> register maps (0: none).
constexpr uint32_t kMatBindVertexSlotRegister[5] = {VN_VREG_EFFECT_ATTR, VN_VREG_EFFECT_ATTR, VN_VREG_LIGHT_ATTR,
                                                    VN_VREG_CONSTANTS, 0};
// Slot 4 has a register on the pixel side but none on the vertex side, so a slot number has to be
// looked up in the table of its own stage.
constexpr uint32_t kMatBindPixelSlotRegister[5] = {VN_PREG_EFFECT_ATTR, VN_PREG_EFFECT_ATTR, VN_PREG_LIGHT_ATTR,
                                                   VN_PREG_CONSTANTS, VN_PREG_PARALLAX};

// Extends the last entry when both the slot and the register follow on from it, so that neighbours
// go out in one call. Slot 2 at register 10 followed by slot 3 at register 11 gives one entry of
// two, while slot 3 at register 20 would start a second. The array must have room for one more
// entry; RebuildUploadLists adds at most three for vertices and four for pixels.
void MatBindAddUpload(VnDefMaterialNode::UploadEntry* pEntries, uint32_t& uiCount, uint32_t uiSlot, uint32_t uiRegister)
{
    if (uiCount > 0) {
        VnDefMaterialNode::UploadEntry& last = pEntries[uiCount - 1];
        if (uiSlot == last.m_uiFirstSlot + last.m_uiCount && uiRegister == last.m_uiRegister + last.m_uiCount) {
            ++last.m_uiCount;
            return;
        }
    }
    pEntries[uiCount++] = {uiSlot, 1, uiRegister};
}

// Clears as well as sets, so a bit left in a copied key or word does not survive when the
// condition is false.
uint32_t MatBindSetBit(uint32_t uiWord, uint32_t uiBit, bool bOn) { return bOn ? (uiWord | uiBit) : (uiWord & ~uiBit); }

// May give null, which the callers here test for.
VnMaterialManagerBase* MatBindManager() { return VnMaterialManagerBase::GetInstance(); }

// Reports a material that cannot be bound, once per material.
void MatBindReportRefusal(VnDefMaterialNode& material, const char* pcReason)
{
    material.m_RefusalLog.Log(1, "Material \"%s\": %s; drawn with \"Vn_Material_Debug_3D\" instead",
                              material.GetNameOrNoName(), pcReason);
}

// Where the refused material goes: the manager's debug material, unless that
// is the one refused.
VnDefMaterialNode* MatBindStandIn(const VnDefMaterialNode& material)
{
    VnMaterialManagerBase* pManager = MatBindManager();
    VnDefMaterialNode* pDebug = pManager ? pManager->GetDefaultMaterial() : nullptr;
    // Null for the debug material itself ends the chain in ApplyFor; otherwise a faulty debug
    // material would call itself without end.
    return pDebug != &material ? pDebug : nullptr;
}

// The per-node binding works on copies of the material's words and key.
struct MatBindBindWork
{
    uint32_t m_auiWords[2];
    // All eight words take part in the comparison with the bound program's key, so a single stray
    // bit causes a new lookup.
    uint32_t m_auiKey[8];
    VnVector4 m_vMul;
    VnVector4 m_vAdd;
};

// Fills w with the colours, state words and program key for one node, and returns 0 when the node
// should not be drawn. The colours come first because their alpha decides whether blending is
// switched on.
int MatBindPrepareForNode(VnDefMaterialNode& m, const VnMaterialInstanceFacts& node, MatBindBindWork& w)
{
    VnMaterialLinkServices& links = VnGetMaterialLinks();
    // Must run before the colours are read, since it may rewrite the alpha of m_vColourMul.
    m.RefreshFrameParameters();

    // Colours.
    // The glow pass takes the material's glow pair; the node's first pair scales either.
    const uint32_t uiMode = links.GetRenderModeFlags();
    const int iPair = (uiMode & VN_WINDOW_MODE_GLOW) ? 1 : 0;
    const VnVector4* apMul[4] = {&m.m_vColourMul, &m.m_vGlowColourMul, &m.m_vBloomColourMul, &m.m_vAccumulateColourMul};
    const VnVector4* apAdd[4] = {&m.m_vColourAdd, &m.m_vGlowColourAdd, &m.m_vBloomColourAdd, &m.m_vAccumulateColourAdd};
    const VnVector4& nodeMul = node.m_avMul[0];
    w.m_vMul.Set(apMul[iPair]->x * nodeMul.x, apMul[iPair]->y * nodeMul.y, apMul[iPair]->z * nodeMul.z,
                 apMul[iPair]->w * nodeMul.w);
    w.m_vAdd = *apAdd[iPair] + node.m_avAdd[0];
    // Multiplier and addend alpha that sum to exactly zero leave nothing to see, so the draw is
    // dropped before a program is looked up. A material alpha of 1 times a node alpha of 0, with
    // nothing added, ends here.
    if (w.m_vMul.w + w.m_vAdd.w == 0.0f) return 0;

    // Word 0 with the window's overrides.
    const uint32_t uiState0 = node.m_puiStateWords ? node.m_puiStateWords[0] : m.m_uiState0;
    // The colour filter tints lit objects of the main pass; its alpha is left out, so that it never makes an
    // opaque object blend.
    if (iPair == 0 && !(uiState0 & VN_MS0_PRELIT)) {
        const VnRenderFilterColours& filter = VnGetRenderFilterColours();
        w.m_vMul.Set(w.m_vMul.x * filter.m_vColour.x, w.m_vMul.y * filter.m_vColour.y, w.m_vMul.z * filter.m_vColour.z,
                     w.m_vMul.w);
        w.m_vAdd.Set(w.m_vAdd.x + filter.m_vIntensity.x, w.m_vAdd.y + filter.m_vIntensity.y,
                     w.m_vAdd.z + filter.m_vIntensity.z, w.m_vAdd.w);
    }
    const uint32_t uiState1 = node.m_puiStateWords ? node.m_puiStateWords[1] : m.m_uiState1;
    // w0 takes the overrides, while uiState0 stays as it was read. The lighting test and the
    // shading bits of the key below use uiState0, so the overrides do not change them.
    uint32_t w0 = uiState0;
    const uint32_t uiOverride = links.GetOverrideFlags();
    // Later tests win where two flags touch the same field: 0x04 with 0x20 ends at cull value 2,
    // and 0x40 with 0x100 ends at the Less comparison.
    if (uiOverride & 0x04u) w0 = VnSetBits(w0, 0, 2, 0);
    if (uiOverride & 0x20u) w0 = VnSetBits(w0, 0, 2, 2);
    if (uiOverride & 0x40u) w0 = VnSetBits(w0, VN_MS0_DEPTH_FUNC_SHIFT, 3, VN_MCMP_ALWAYS);
    if (uiOverride & 0x100u) w0 = VnSetBits(w0, VN_MS0_DEPTH_FUNC_SHIFT, 3, VN_MCMP_LESS);
    if (uiOverride & 0x01u) w0 = VnSetBits(w0, VN_MS0_FILL_SHIFT, 2, 1);
    if (uiOverride & 0x80u) w0 &= ~VN_MS0_DEPTH_WRITE;
    // Swaps cull values 1 and 2 for nodes with this flag. It follows the overrides so that a
    // forced cull side is swapped too, and 0 is left alone because no side is culled.
    if ((node.m_uiNodeFlags & 0x100000u) && (w0 & VN_MS0_CULL_MASK) != 0)
        w0 = VnSetBits(w0, 0, 2, (w0 & VN_MS0_CULL_MASK) == 2 ? 1 : 2);
    // The comparison is exact: a final alpha multiplier of 0.99 already counts as not opaque.
    // Blending is only added here, so a material that asks for it keeps it even with opaque
    // colours.
    const bool bOpaque = w.m_vMul.w == 1.0f && w.m_vAdd.w == 0.0f && !node.m_bColourAsksBlend;
    if (!(w0 & VN_MS0_ALPHA_BLEND) && !bOpaque) w0 |= VN_MS0_ALPHA_BLEND;
    // The alpha test follows blending in both directions, so a test bit set in the incoming word
    // is cleared when the draw does not blend.
    w0 = MatBindSetBit(w0, VN_MS0_ALPHA_TEST, (w0 & VN_MS0_ALPHA_BLEND) != 0);
    w.m_auiWords[0] = w0;
    w.m_auiWords[1] = uiState1;

    // The program key.
    uint32_t* k = w.m_auiKey;
    // The key starts as a copy of the material's shader words. The bits set or cleared below
    // depend on the draw and replace what the material stored in those places.
    std::memcpy(k, m.m_auiShaderWords, sizeof(w.m_auiKey));
    const uint32_t F = links.GetFeatureWord(node);
    const uint32_t uiQuality = links.GetGraphicsQuality();
    k[0] = MatBindSetBit(k[0], 1u << 10, node.m_bManyMatrices);
    k[0] = MatBindSetBit(k[0], 1u << 24, (uiMode & 0x200u) == 0);
    const uint32_t uiOwner = node.m_uiLightOwnerFlags;
    const bool bOwnerLit = (uiOwner & (1u << 25)) && !(uiOwner & (1u << 26));
    // Prelit materials take no lights, and neither does a node with a light record unless its
    // owner has bit 25 set and bit 26 clear. A node without a light record counts as lit.
    const bool bNoLights = (uiState0 & VN_MS0_PRELIT) || (node.m_bHasLightRecord && !bOwnerLit);
    k[0] = MatBindSetBit(k[0], 1u << 26, bNoLights);
    uint32_t uiLights = 0;
    if (!bNoLights) {
        // Packs four 4-bit fields, found five bits apart in F, into 16 bits, with the last two
        // changing places. Fields 1, 2, 3 and 4 (F = 0x20C41) become 0x3421.
        uiLights |= VnGetBits(F, 0, 4);
        uiLights |= VnGetBits(F, 5, 4) << 4;
        uiLights |= VnGetBits(F, 10, 4) << 12;
        uiLights |= VnGetBits(F, 15, 4) << 8;
    }
    // The low 16 bits are cleared first, so an unlit draw ends with zeros there and not with the
    // material's stored bits.
    k[5] = (k[5] & ~0xFFFFu) | uiLights;
    // Quads that open around their centres in the vertex program (particle type 6).
    const uint32_t uiParticle = node.m_bFacingQuads ? 6u : (m.m_uiParticle & 0xFu);
    // Particles, including the facing quads counted as type 6, do not take the shadow variant even
    // when the feature bit is set.
    const bool bShadow = links.GetShadowMap() && uiParticle == 0 && (F & (1u << 27));
    k[5] = MatBindSetBit(k[5], 1u << 18, bShadow);
    // Bits 19 and 20 are fixed for node draws, whatever the material's own shader words hold.
    k[5] &= ~(1u << 19);
    k[5] |= 1u << 20;
    k[0] = MatBindSetBit(k[0], 1u << 8, uiQuality < 2);
    k[5] = MatBindSetBit(k[5], 1u << 16, (F & (1u << 28)) && !bNoLights);
    k[5] = MatBindSetBit(k[5], 1u << 22, uiQuality < 2);
    k[0] = MatBindSetBit(k[0], 1u << 12, (F & (1u << 26)) != 0);
    k[0] = MatBindSetBit(k[0], 1u << 11, (F & (1u << 25)) != 0);
    k[0] = VnSetBits(k[0], 13, 4, uiParticle);
    // Bits 25 to 28 and the top two bits of word 0 land in word 6 of the key and replace the
    // values stored there, so for a node draw the state word decides them.
    k[6] = VnSetBits(k[6], 16, 4, VnGetBits(uiState0, 25, 4));
    k[6] = VnSetBits(k[6], 20, 2, VnGetBits(uiState0, 30, 2));
    // A skinned mesh blends over all four influences (a vertex with fewer carries weight 0 in the rest): the
    // generator's skinning fragments go up to four bones, so a 7 here named none and the mesh drew with the stand-in.
    k[0] = VnSetBits(k[0], 17, 3, node.m_bSkinned ? 4u : 0u);
    // Bits 1 to 6 choose the shader kind. Zero becomes 1 because ApplyFor does not look up a
    // program for kind 0; ResolveProgram does the same.
    if (VnGetBits(k[0], 1, 6) == 0) k[0] = VnSetBits(k[0], 1, 6, 1);
    // Moves texture flag bits 1 to 4 to key bits 20 to 23: flags of 0x6 give 3 here, and so
    // 0x300000 in the key.
    k[0] = VnSetBits(k[0], 20, 4, VnGetBits(m.m_uiTextureFlags, 1, 4));
    // Called once the fields above are in place, so whatever it writes into the key stands.
    links.FillKeyFromLayers(k, node.m_pKeyMesh, &m);

    // Below quality 2, one layer with the value 6 in bits 8 to 11 of its state is enough to leave
    // the whole object out.
    if (uiQuality < 2) {
        for (uint32_t i = 0; i < m.GetLayerCount(); ++i)
            if (VnGetBits(m.GetLayer(i).m_uiState, 8, 4) == 6) return 0;
    }
    return 1;
}

// A program that reports no key counts as different, which leads to a new lookup and avoids
// comparing through a null pointer.
bool MatBindKeyDiffers(VnMaterialLinkServices& links, void* pProgram, const uint32_t* puiKey)
{
    const VnMaterialProgramFacts facts = links.DescribeProgram(pProgram);
    return !facts.m_puiKey || std::memcmp(facts.m_puiKey, puiKey, 8 * sizeof(uint32_t)) != 0;
}

// Steps shared after the program is known: upload lists, states, constants, layers.
int MatBindBindAll(VnDefMaterialNode& m, void* pProgram, const MatBindBindWork& w)
{
    VnMaterialLinkServices& links = VnGetMaterialLinks();
    // The lists have to match this program before BindProgram runs, because that is where they are
    // sent.
    m.RebuildUploadLists(links.DescribeProgram(pProgram).m_uiConstantMask);
    m.BindProgram(pProgram, VnMaterialApplyGainBits(m, w.m_auiWords[0]), w.m_auiWords[1]);
    // Constants hold two values, and the low bit of the frame buffer index picks the one for this
    // frame: index 5 reads value 1.
    const uint32_t uiFrame = links.GetFrameBufferIndex() & 1u;
    // A negative register marks a constant that has no place to go, and it is skipped.
    for (const VnMaterialShaderConstant& c : m.GetVertexConstants())
        if (c.m_iRegister >= 0)
            links.SetVertexConstants(static_cast<uint32_t>(c.m_iRegister), c.m_avValue[uiFrame].v, 1);
    for (const VnMaterialShaderConstant& c : m.GetPixelConstants())
        if (c.m_iRegister >= 0)
            links.SetPixelConstants(static_cast<uint32_t>(c.m_iRegister), c.m_avValue[uiFrame].v, 1);
    // The colours used for this draw are written after the material's own constants, so they win
    // if a constant names the same register.
    links.SetPixelConstants(VN_PREG_COLOUR_MUL, w.m_vMul.v, 1);
    links.SetPixelConstants(VN_PREG_COLOUR_ADD, w.m_vAdd.v, 1);
    // The result of the layer step becomes the result of the whole bind. The flush comes after it
    // so that it covers all the constants set above.
    const int iLayers = VnMaterialBindTextureLayers(m);
    links.FlushConstants();
    return iLayers;
}
} // namespace

VnDefMaterialNode::VnDefMaterialNode() { s_iMatNodeLiveMaterials.fetch_add(1, std::memory_order_relaxed); }

// Handles just the case where Cleanup has not run; after Cleanup the arrays are already empty and
// the count already lowered.
VnDefMaterialNode::~VnDefMaterialNode()
{
    if (!m_bCleaned) {
        // Destroyed without Cleanup (a pooled material deleted by its pool).
        m_aLayers.RemoveAll();
        m_aVertexConstants.RemoveAll();
        m_aPixelConstants.RemoveAll();
        s_iMatNodeLiveMaterials.fetch_sub(1, std::memory_order_relaxed);
    }
}

// Relaxed order is enough because the number is a plain tally and does not tell other threads that
// a material's data is ready.
int32_t VnDefMaterialNode::GetLiveCount() { return s_iMatNodeLiveMaterials.load(std::memory_order_relaxed); }

// Can be called more than once: the arrays are emptied again without harm, and the live count
// drops just the first time. The base class comes last, after this class has let go of its own
// contents.
void VnDefMaterialNode::Cleanup()
{
    m_aLayers.RemoveAll();
    m_aVertexConstants.RemoveAll();
    m_aPixelConstants.RemoveAll();
    if (!m_bCleaned) {
        m_bCleaned = true;
        s_iMatNodeLiveMaterials.fetch_sub(1, std::memory_order_relaxed);
    }
    VnDefNode::Cleanup();
}

int VnDefMaterialNode::Reset()
{
    // Marks the material as waiting for a reset and leaves its values alone. ResetToDefaults is
    // what puts the defaults back.
    SetBaseFlagBits(VN_BF_RESET_PENDING);
    return 1;
}

VnTNodeRef<VnDefNode> VnDefMaterialNode::GetLayerTexture(uint32_t uiIndex)
{
    // An index past the last layer gives an empty reference, so callers need not check the count
    // first.
    if (uiIndex >= m_aLayers.GetCount()) return {};
    return m_aLayers[uiIndex].m_texture;
}

int VnDefMaterialNode::AddTextureLayer()
{
    // Returns the index of the new layer, or -1 with the layers unchanged once the limit is
    // reached.
    if (m_aLayers.GetCount() >= VN_MATERIAL_MAX_LAYERS) {
        VnLog("Material \"%s\": a ninth texture layer was refused (at most %u)", GetNameOrNoName(),
              VN_MATERIAL_MAX_LAYERS);
        return -1;
    }
    return static_cast<int>(m_aLayers.Add(VnMaterialTextureLayer()));
}

// Builds the layer bits from nothing on each call, because bits that were only ever added could
// not disappear when a texture is removed. The bits outside VN_MTXF_LAYER_BITS are kept.
void VnDefMaterialNode::RecomputeTextureFlags()
{
    VnMaterialLinkServices& links = VnGetMaterialLinks();
    uint32_t uiBits = 0;
    for (uint32_t i = 0; i < m_aLayers.GetCount(); ++i) {
        if (VnDefNode* pTexture = m_aLayers[i].m_texture.Get())
            uiBits |= MatNodeTextureFlagBits(links.DescribeTexture(pTexture));
    }
    m_uiTextureFlags = (m_uiTextureFlags & ~VN_MTXF_LAYER_BITS) | uiBits;
}

int VnDefMaterialNode::SetLayerTexture(uint32_t uiIndex, VnDefNode* pTexture)
{
    // Set before the index is checked, so the material is marked as assigned even when the call
    // returns 0.
    m_uiTextureFlags |= VN_MTXF_ASSIGNED;
    // A material without layers gets its first one on demand. Higher indices need earlier calls to
    // AddTextureLayer.
    if (uiIndex == 0 && m_aLayers.GetCount() == 0) AddTextureLayer();
    // Only existing layers take a texture: a slot past the count holds no constructed layer.
    if (uiIndex >= m_aLayers.GetCount()) return 0;

    VnMaterialLinkServices& links = VnGetMaterialLinks();
    const VnMaterialTextureFacts facts = pTexture ? links.DescribeTexture(pTexture) : VnMaterialTextureFacts();

    VnMaterialTextureLayer& layer = m_aLayers[uiIndex];
    if (!pTexture) {
        // Taking the texture away also clears the kind, so the next texture picks a new one.
        // Replacing one texture with another keeps the kind that was already set.
        if (layer.GetKind() != VN_LAYER_KIND_NONE) layer.SetKind(VN_LAYER_KIND_NONE);
    } else if (layer.GetKind() == VN_LAYER_KIND_NONE) {
        uint32_t uiKind = VN_LAYER_KIND_PLAIN;
        // The second test overrides the first, so a texture with both flags gets the 40000000
        // kind.
        if (facts.m_bHasResource && (facts.m_uiResourceFlags & VN_MTF_1000000)) uiKind = VN_LAYER_KIND_1000000;
        if (facts.m_bHasResource && (facts.m_uiResourceFlags & VN_MTF_40000000)) uiKind = VN_LAYER_KIND_40000000;
        layer.SetKind(uiKind);
    }
    layer.m_texture = pTexture;

    // The summary bits come from every layer, so that a second layer with the
    // same property keeps its bit when this one changes.
    RecomputeTextureFlags();
    // Alpha in the texture switches on blending, and blending brings the alpha test with it. The
    // exception looks at the summary of all layers, so one layer with the 80000 bit holds this
    // back for the whole material. Nothing here switches blending off again when the texture is
    // replaced.
    if (facts.m_bHasResource && !(m_uiTextureFlags & VN_MTXF_80000)) {
        if (facts.m_bAlpha || facts.m_bOneBitAlpha) m_uiState0 |= VN_MS0_ALPHA_BLEND;
        if (m_uiState0 & VN_MS0_ALPHA_BLEND) m_uiState0 |= VN_MS0_ALPHA_TEST;
    }
    return 1;
}

void VnDefMaterialNode::CopyTextureLayer(uint32_t uiDestination, uint32_t uiSource,
                                         VnTNodeRef<VnDefMaterialNode> source)
{
    // Does nothing unless both layers exist, so the target must be given its layers first. The
    // summary bits are not recomputed here; CopyInto copies them together with the other fields.
    if (source && uiDestination < m_aLayers.GetCount() && uiSource < source->m_aLayers.GetCount()) {
        const VnMaterialTextureLayer& from = source->m_aLayers[uiSource];
        m_aLayers[uiDestination].m_uiState = from.m_uiState;
        m_aLayers[uiDestination].m_texture = from.m_texture;
    }
    source.Release();
}

void VnDefMaterialNode::RemoveAllLayers()
{
    // With no layers left, the recount finds nothing and clears the layer bits.
    m_aLayers.SetSize(0);
    RecomputeTextureFlags();
}

void VnDefMaterialNode::CopyInto(VnDefMaterialNode* pTarget)
{
    // Copying onto itself has to stop here, because the layers and constants of the target are
    // emptied before those of the source are read.
    if (!pTarget || pTarget == this) return;
    // The name is built in a separate string before it is given to the target. A material named
    // "rock" yields "rock_duplicate", and a copy of that copy gets the ending twice.
    std::string name = GetNameOrNoName();
    name += "_duplicate";
    pTarget->SetName(name.c_str());
    pTarget->SetTag(GetTagOrNoTag());
    // The flags follow the source, except the bits that record the target's own
    // bookkeeping: its list membership, its life, its pool and where its texts live.
    constexpr uint32_t uiKeptBase = VN_BF_FROM_FILE | VN_BF_TEMP_WINDOW;
    pTarget->SetBaseFlags((GetBaseFlags() & ~uiKeptBase) | (pTarget->GetBaseFlags() & uiKeptBase));
    pTarget->SetExtFlags((GetExtFlags() & ~VN_EF_ENGINE_OWNED) | (pTarget->GetExtFlags() & VN_EF_ENGINE_OWNED));
    // The program pointer is not copied. At its next bind the target compares its current program
    // with a key built from these new words and looks up another if they differ.
    for (int i = 0; i < 8; ++i) pTarget->m_auiShaderWords[i] = m_auiShaderWords[i];
    pTarget->m_uiState0 = m_uiState0;
    pTarget->m_uiState1 = m_uiState1;
    pTarget->m_vColourMul = m_vColourMul;
    pTarget->m_vColourAdd = m_vColourAdd;
    for (int i = 0; i < 4; ++i) pTarget->m_auiShaderParams[i] = m_auiShaderParams[i];
    pTarget->m_uiParticle = m_uiParticle;
    pTarget->m_uiParticle2 = m_uiParticle2;
    pTarget->m_uiTextureFlags = m_uiTextureFlags;
    for (int i = 0; i < 3; ++i) pTarget->m_afShaderFactor[i] = m_afShaderFactor[i];
    pTarget->m_tail = m_tail;

    // Emptied first so that new layers get the same indices as in the source. CopyTextureLayer
    // needs the destination layer to exist, hence the Add before it.
    pTarget->m_aLayers.SetSize(0);
    for (uint32_t i = 0; i < m_aLayers.GetCount(); ++i) {
        pTarget->m_aLayers.Add(VnMaterialTextureLayer());
        pTarget->CopyTextureLayer(i, i, VnTNodeRef<VnDefMaterialNode>(this));
    }

    const uint32_t uiFrame = VnGetMaterialLinks().GetFrameBufferIndex() & 1u;
    pTarget->m_aVertexConstants.SetSize(0);
    for (const VnMaterialShaderConstant& c : m_aVertexConstants)
        pTarget->AddVertexConstant(c.m_iRegister, c.m_avValue[uiFrame], uiFrame);
    pTarget->m_aPixelConstants.SetSize(0);
    for (const VnMaterialShaderConstant& c : m_aPixelConstants)
        pTarget->AddPixelConstant(c.m_iRegister, c.m_avValue[uiFrame], uiFrame);
}

// Appends without looking for the same register. If a register is added twice, both values are
// sent in list order and the later one stands. Only the low bit of uiFrameBuffer counts, so 3
// writes value 1.
void VnDefMaterialNode::AddPixelConstant(int32_t iRegister, const VnVector4& value, uint32_t uiFrameBuffer)
{
    VnMaterialShaderConstant c;
    c.m_iRegister = iRegister;
    c.m_avValue[uiFrameBuffer & 1u] = value;
    m_aPixelConstants.Add(c);
}

// Works like AddPixelConstant, on the list sent to the vertex program.
void VnDefMaterialNode::AddVertexConstant(int32_t iRegister, const VnVector4& value, uint32_t uiFrameBuffer)
{
    VnMaterialShaderConstant c;
    c.m_iRegister = iRegister;
    c.m_avValue[uiFrameBuffer & 1u] = value;
    m_aVertexConstants.Add(c);
}

void VnDefMaterialNode::ResetToDefaults()
{
    // These two bits survive the RemoveAllLayers call at the end, which rewrites the layer bits
    // alone.
    m_uiTextureFlags |= VN_MTXF_RESET | VN_MTXF_ASSIGNED;
    // A multiplier of one and an addend of zero leave the shaded colour as it is.
    m_vColourMul.Set(1, 1, 1, 1);
    m_vColourAdd.Set(0, 0, 0, 0);
    for (int i = 0; i < 7; ++i) m_auiShaderWords[i] = 0;
    m_uiState1 = VN_MATERIAL_STATE1_DEFAULT;
    m_uiState0 = VN_MATERIAL_STATE0_DEFAULT;
    // Dropping the layers also drops their summary bits, so a recycled
    // material does not carry the last user's cube or filter bits into its key.
    RemoveAllLayers();
}

int VnDefMaterialNode::RefreshFrameParameters()
{
    VnMaterialLinkServices& links = VnGetMaterialLinks();
    const int32_t iFrame = static_cast<int32_t>(links.GetClockFrame());
    // The transparency is turned into alpha once per clock frame, however many draws use the
    // material, and only with a track attached: 0.25 transparency gives alpha 0.75. The aspect
    // below is refreshed on every call, since the render target can change within a frame.
    if (iFrame != m_iFrameStamp) {
        m_iFrameStamp = iFrame;
        if (m_pTransparencyTrack) m_vColourMul.w = 1.0f - m_fTransparency;
    }
    uint32_t uiWidth = 0, uiHeight = 0;
    links.GetRenderTargetSize(uiWidth, uiHeight);
    // A float ratio (integer division would make 16:9 read as 1); no target size keeps the last aspect.
    if (uiWidth > 0 && uiHeight > 0) m_tail.m_fAspect = static_cast<float>(uiWidth) / static_cast<float>(uiHeight);
    return 1;
}

void VnDefMaterialNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    // A table that belongs to another type is passed to the base class, and none of this class's
    // attributes are added to it.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) {
        VnDefNode::DeclareAttributes(pTable, pMenu);
        return;
    }
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon("Icons/VnMaterialNode.bmp");

    auto add = [pTable](const char* pcName, uint32_t uiCode, const void* pMember, int iCount = 1, int iBit = -1,
                        uint32_t uiMask = 0xFFFFFFFFu) {
        return pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(uiCode), pMember, iCount, iBit, uiMask));
    };
    auto field = [&](const char* pcName, uint32_t uiCode, uint32_t* puiWord, int iShift, int iWidth,
                     std::initializer_list<const char*> names = {}) {
        // Full width is handled apart because shifting a 32-bit value by 32 is undefined. A field
        // of width 3 at shift 2 gets the mask 0x1C.
        const uint32_t uiMask = ((iWidth >= 32) ? 0xFFFFFFFFu : ((1u << iWidth) - 1u)) << iShift;
        VnAttribute* p = add(pcName, uiCode, puiWord, 1, iShift, uiMask);
        for (const char* pcValue : names) p->GetValueNames().Add(VnString(pcValue));
        return p;
    };
    // The position in this list is the stored value. BindProgram adds 1 to reach the GPU's
    // numbering, so LessEqual is stored as 3 and sent as 4.
    static const char* const s_apcCompare[] = {"Never",   "Less",     "Equal",        "LessEqual",
                                               "Greater", "NotEqual", "GreaterEqual", "Always"};
    auto compareField = [&](const char* pcName, int iShift) {
        VnAttribute* p =
            field(pcName, VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT, &m_uiState0, iShift, 3);
        for (const char* pcValue : s_apcCompare) p->GetValueNames().Add(VnString(pcValue));
    };

    // The named fields that follow point at bits of this same word and hold no values of their
    // own, so a change to one shows up in the whole word.
    add("m_BasicState_m_uiState", VN_ATTR_UINT32 | VN_ATTR_HIDDEN, &m_uiState0);
    field("Cull", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT, &m_uiState0, 0, 2,
          {"Off (Backfaces on)", "Anticlockwise", "Clockwise"});
    field("PreLit", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, &m_uiState0, 2, 1);
    field("AlphaBlend", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, &m_uiState0, 3, 1);
    field("AlphaTest", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, &m_uiState0, 4, 1);
    field("DepthWrite", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, &m_uiState0, 5, 1);
    field("Depth", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, &m_uiState0, 6, 1);
    field("Stencil", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, &m_uiState0, 7, 1);
    compareField("AlphaFunc", VN_MS0_ALPHA_FUNC_SHIFT);
    compareField("DepthFunc", VN_MS0_DEPTH_FUNC_SHIFT);
    field("StencilFunc", VN_ATTR_UINT32 | VN_ATTR_TRANSIENT, &m_uiState0, VN_MS0_STENCIL_FUNC_SHIFT, 3);
    // The position of a name is also the index into the blend table that BindProgram reads, so the
    // two have to stay in the same order.
    field("BlendFunc", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT, &m_uiState0, VN_MS0_BLEND_FUNC_SHIFT,
          5,
          {"Invalid\t(Do Not Use)", "Over NoAlpha (Src)", "Over (SrcModDst)", "Add (SrcModPlusDst)",
           "Add NoAlpha(SrcPlusDst)", "Sub NoAlpha(DstSubSrc)", "Sub (DstSubSrcMod)", "Mul (Multiply)",
           "Over AddAlpha (SrcModDstAlphaAdd)"});
    field("FillMode", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT, &m_uiState0, VN_MS0_FILL_SHIFT, 2,
          {"Points", "Wireframe", "Poly"});
    field("FresnelMode", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT, &m_uiState0, VN_MS0_FRESNEL_SHIFT,
          2, {"Off", "Edge", "Centre"});
    add("ShaderCodeState", VN_ATTR_UINT32 | VN_ATTR_HIDDEN, &m_auiShaderWords[0]);
    field("ShaderSb_UserBit0", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, &m_auiShaderWords[0], 25, 1);
    add("ColourAdd_tag", VN_ATTR_VECTOR4_DIRECT | VN_ATTR_HIDDEN, &m_vColourAdd);
    add("ColourMul_tag", VN_ATTR_VECTOR4_DIRECT | VN_ATTR_HIDDEN, &m_vColourMul);
    add("ColourMul", VN_ATTR_VECTOR4 | VN_ATTR_PRESENT_COLOUR | VN_ATTR_TRANSIENT, &m_vColourMul);
    add("ColourAdd", VN_ATTR_VECTOR4 | VN_ATTR_PRESENT_COLOUR | VN_ATTR_TRANSIENT, &m_vColourAdd);
    add("transparencyR", VN_ATTR_FLOAT | VN_ATTR_TRANSIENT | VN_ATTR_HIDDEN | VN_ATTR_READONLY, &m_fTransparency, -1);
    add("m_BasicState_m_uiState1", VN_ATTR_UINT32 | VN_ATTR_HIDDEN, &m_uiState1);
    add("State1", VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP, nullptr);
    field("WriteMaskRed", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, &m_uiState1, 2, 1);
    field("WriteMaskGreen", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, &m_uiState1, 3, 1);
    field("WriteMaskBlue", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, &m_uiState1, 4, 1);
    field("WriteMaskAlpha", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, &m_uiState1, 5, 1);
    field("AlphaRef", VN_ATTR_UINT32 | VN_ATTR_TRANSIENT, &m_uiState1, VN_MS1_ALPHA_REF_SHIFT, 8);
    field("StencilOp", VN_ATTR_UINT32 | VN_ATTR_TRANSIENT, &m_uiState1, VN_MS1_STENCIL_OP_SHIFT, 3);
    add("PostProcessing", VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP, nullptr);
    field("Glow", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, &m_uiState1, 17, 1);
    field("Bloom", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, &m_uiState1, 0, 1);
    field("Accumulate", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, &m_uiState1, 1, 1);
    add("GlowColourMul", VN_ATTR_VECTOR4 | VN_ATTR_PRESENT_COLOUR, &m_vGlowColourMul);
    add("GlowColourAdd", VN_ATTR_VECTOR4 | VN_ATTR_PRESENT_COLOUR, &m_vGlowColourAdd);
    add("BloomColourMul", VN_ATTR_VECTOR4 | VN_ATTR_PRESENT_COLOUR, &m_vBloomColourMul);
    add("BloomColourAdd", VN_ATTR_VECTOR4 | VN_ATTR_PRESENT_COLOUR, &m_vBloomColourAdd);
    add("AccumulateColourMul", VN_ATTR_VECTOR4 | VN_ATTR_PRESENT_COLOUR, &m_vAccumulateColourMul);
    add("AccumulateColourAdd", VN_ATTR_VECTOR4 | VN_ATTR_PRESENT_COLOUR, &m_vAccumulateColourAdd);
    add("Shader Modifiers", VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP | VN_ATTR_TRANSIENT, nullptr);
    field("Sb_Custom", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, &m_auiShaderWords[0], 0, 1);
    // Spans bits 1 to 11 of shader word 0. For a node draw the key gets its own values in bits 8,
    // 10 and 11, so what is entered there does not reach the program.
    field("Sb_EffectCode", VN_ATTR_UINT32 | VN_ATTR_TRANSIENT, &m_auiShaderWords[0], 1, 11);
    add("m_VsEffectAttribute", VN_ATTR_VECTOR4, &m_tail.m_vVsEffectAttribute);
    add("m_PsEffectAttribute", VN_ATTR_VECTOR4, &m_tail.m_vPsEffectAttribute);
    add("Specular", VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP, nullptr);
    add("m_fSpecularPower", VN_ATTR_FLOAT, &m_tail.m_fSpecularPower);
    add("m_fSpecularMul", VN_ATTR_FLOAT, &m_tail.m_fSpecularMul);
    field("BRDFCode", VN_ATTR_UINT32 | VN_ATTR_TRANSIENT, &m_auiShaderWords[6], 16, 4);
    add("Particle", VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP, nullptr);
    // The editor offers 0 to 5 although the mask leaves room for 15. Type 6 is chosen during
    // binding for nodes with facing quads and has no name here.
    VnAttribute* pParticle = pTable->AddChild(VnAttributeDesc(
        "ParticleType", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT, 0, 5), &m_uiParticle,
        1, 0, 0xFu));
    pParticle->GetType().m_fStep = 1.0f;
    for (const char* pcValue : {"Off", "FaceCam", "Vertical", "Horizontal", "Leaves", "Grass"})
        pParticle->GetValueNames().Add(VnString(pcValue));
    add("LayeredTexture", VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP | VN_ATTR_TRANSIENT, nullptr);
    // Declares an alpha for every possible layer, whether or not the material has that many at the
    // moment.
    for (uint32_t i = 0; i < VN_MATERIAL_MAX_LAYERS; ++i) {
        const std::string name = "LayeredTextureAlpha_" + std::to_string(i);
        add(name.c_str(), VN_ATTR_FLOAT | VN_ATTR_PRESENT_EDITOR_3, &m_afLayerAlpha[i]);
    }
}

void VnDefMaterialNode::OnFileLinked(const std::vector<VnNodeRef>& rChunkDefinitions, const char* pcFileName)
{
    VnDefMaterialHeader* pHeader = VnObjectAs<VnDefMaterialHeader>(GetHeader());
    // The header resolves its textures only if this is the material it points to; a missing
    // header, or one for another material, is passed over.
    if (pHeader && pHeader->GetMaterial() == this) pHeader->ResolveFileTextures(rChunkDefinitions, pcFileName);
}

// ---------------------------------------------------------------------------
// Binding before a draw: the render states of the two words, the program,
// the constants and the layers, through the material links.

void VnDefMaterialNode::FillSlots()
{
    // Slot 2 is left out because BindProgram works it out from the view matrix, and only for the
    // shading mode that needs it. The order inside slot 3 is fixed by what the programs read:
    // multiplier, power, factor, aspect.
    m_avSlot[0] = m_tail.m_vVsEffectAttribute;
    m_avSlot[1] = m_tail.m_vPsEffectAttribute;
    m_avSlot[3].Set(m_tail.m_fSpecularMul, m_tail.m_fSpecularPower, m_tail.m_fFactor, m_tail.m_fAspect);
    m_avSlot[4] = m_tail.m_vTexelStep;
}

void VnDefMaterialNode::RebuildUploadLists(uint32_t uiMask)
{
    // Starts both lists afresh, since they depend on the constants this one program uses and may
    // have been built for another.
    m_uiVertexUploads = 0;
    m_uiPixelUploads = 0;
    static constexpr struct
    {
        uint32_t uiBit, uiSlot;
    } s_aVertex[] = {{0x100u, 0}, {0x4000u, 2}, {0x2000u, 3}},
      s_aPixel[] = {{0x10u, 2}, {0x20u, 4}, {0x02u, 1}, {0x08u, 3}};
    // The table order decides which slots can share an upload, because MatBindAddUpload compares
    // with the last entry alone. A mask of 0x6000 visits vertex slots 2 and 3 in turn, and they
    // merge if their registers are neighbours too.
    for (const auto& e : s_aVertex)
        if (uiMask & e.uiBit)
            MatBindAddUpload(m_aVertexUploads, m_uiVertexUploads, e.uiSlot, kMatBindVertexSlotRegister[e.uiSlot]);
    for (const auto& e : s_aPixel)
        if (uiMask & e.uiBit)
            MatBindAddUpload(m_aPixelUploads, m_uiPixelUploads, e.uiSlot, kMatBindPixelSlotRegister[e.uiSlot]);
}

int VnDefMaterialNode::BindProgram(void* pProgram, uint32_t uiWord0, uint32_t uiWord1)
{
    VnMaterialLinkServices& links = VnGetMaterialLinks();
    // With no program given, the one already set stays, and the states and slots are still sent.
    if (pProgram) links.SetProgramObjects(pProgram);

    uint32_t* puiLast = links.GetLastWords();
    const uint32_t uiForce = links.TakeForceMask();
    // A set bit means the state must be sent, because it differs from the last bind or is forced.
    // Going from 0x08 to 0x28 leaves 0x20, so just the depth write state goes out. A state changed
    // elsewhere without its force bit would be taken as still in place.
    const uint32_t c0 = (uiWord0 ^ puiLast[0]) | uiForce;
    const uint32_t c1 = (uiWord1 ^ puiLast[1]) | uiForce;

    if (c0 & VN_MS0_CULL_MASK) links.SetRenderState(VnGpuRS_CullMode, kMatBindCullModes[uiWord0 & 3u]);
    if (c0 & VN_MS0_ALPHA_BLEND) links.SetRenderState(VnGpuRS_AlphaBlendEnable, (uiWord0 >> 3) & 1u);
    if (c0 & VN_MS0_ALPHA_TEST) links.SetRenderState(VnGpuRS_AlphaTestEnable, (uiWord0 >> 4) & 1u);
    if (c0 & VN_MS0_DEPTH_WRITE) links.SetRenderState(VnGpuRS_ZWriteEnable, (uiWord0 >> 5) & 1u);
    if (c0 & VN_MS0_DEPTH) links.SetRenderState(VnGpuRS_ZEnable, (uiWord0 >> 6) & 1u);
    // The word stores comparisons from 0 while the GPU counts from 1, so Always is stored as 7 and
    // sent as 8.
    if (c0 & (7u << VN_MS0_ALPHA_FUNC_SHIFT))
        links.SetRenderState(VnGpuRS_AlphaFunc, VnGetBits(uiWord0, VN_MS0_ALPHA_FUNC_SHIFT, 3) + 1);
    if (c0 & (7u << VN_MS0_DEPTH_FUNC_SHIFT))
        links.SetRenderState(VnGpuRS_ZFunc, VnGetBits(uiWord0, VN_MS0_DEPTH_FUNC_SHIFT, 3) + 1);
    if (c0 & (7u << VN_MS0_STENCIL_FUNC_SHIFT))
        links.SetRenderState(VnGpuRS_StencilFunc, VnGetBits(uiWord0, VN_MS0_STENCIL_FUNC_SHIFT, 3) + 1);
    const uint32_t uiBlend = VnGetBits(uiWord0, VN_MS0_BLEND_FUNC_SHIFT, 5);
    // An index past the table leaves the blend states as they are.
    if ((c0 & VN_MS0_BLEND_FUNC_MASK) && uiBlend <= VN_MATERIAL_MAX_BLEND_MODE) {
        const VnMaterialBlendMode& mode = g_aMaterialBlendModes[uiBlend];
        links.SetRenderState(VnGpuRS_SrcBlend, mode.m_uiSource);
        links.SetRenderState(VnGpuRS_DestBlend, mode.m_uiDestination);
        links.SetRenderState(VnGpuRS_BlendOp, mode.m_uiOperation);
        // The separate alpha states are touched only where the device has them. The three factors
        // are sent just for modes that use them, as they have no effect while the switch is off.
        if (links.HasSeparateAlphaBlend()) {
            links.SetRenderState(VnGpuRS_SeparateAlphaBlendEnable, mode.m_bSeparateAlpha ? 1u : 0u);
            if (mode.m_bSeparateAlpha) {
                links.SetRenderState(VnGpuRS_SrcBlendAlpha, VnGpuBlend_One);
                links.SetRenderState(VnGpuRS_DestBlendAlpha, VnGpuBlend_One);
                links.SetRenderState(VnGpuRS_BlendOpAlpha, VnGpuBlendOp_Add);
            }
        }
    }
    const uint32_t uiFill = VnGetBits(uiWord0, VN_MS0_FILL_SHIFT, 2);
    // The value 3 has no entry in the table and leaves the fill mode as it is.
    if ((c0 & (3u << VN_MS0_FILL_SHIFT)) && uiFill <= 2)
        links.SetRenderState(VnGpuRS_FillMode, kMatBindFillModes[uiFill]);

    // The four write bits sit at 2 to 5 in the word and move down to 0 to 3 for the GPU: 0x3C
    // becomes 0xF, all channels on.
    if (c1 & VN_MS1_WRITE_MASK) links.SetRenderState(VnGpuRS_ColorWriteEnable, VnGetBits(uiWord1, 2, 4));
    if (c1 & (0xFFu << VN_MS1_ALPHA_REF_SHIFT))
        links.SetRenderState(VnGpuRS_AlphaRef, VnGetBits(uiWord1, VN_MS1_ALPHA_REF_SHIFT, 8));
    // One stored operation serves both the pass and the stencil fail case, while a depth failure
    // keeps the stencil value. The stored number is again one below the GPU's.
    if (c1 & VN_MS1_STENCIL_OP_MASK) {
        const uint32_t uiOp = VnGetBits(uiWord1, VN_MS1_STENCIL_OP_SHIFT, 3) + 1;
        links.SetRenderState(VnGpuRS_StencilPass, uiOp);
        links.SetRenderState(VnGpuRS_StencilFail, uiOp);
        links.SetRenderState(VnGpuRS_StencilZFail, VnGpuStencilOp_Keep);
    }
    // Recorded only after the states above are sent, as the next bind, of whichever material,
    // compares against these words.
    puiLast[0] = uiWord0;
    puiLast[1] = uiWord1;

    // The slots go out on every bind; the register cache drops what did not
    // change. (Skipping them for the material bound last would miss a pooled
    // material refilled since, or one whose values were edited in between.)
    {
        FillSlots();
        // For shading value 4, slot 2 carries the light direction turned by the view matrix, with
        // 1 / (4 pi a b) in w. Factors of 2 and 0.5 give about 0.0796. A zero product keeps the
        // earlier w and avoids dividing by zero. The test reads the material's own word, not the
        // one passed in.
        if (VnGetBits(m_uiState0, VN_MS0_SHADING_SHIFT, 5) == 4) {
            VnVector4 vDirection;
            VnVector3(m_tail.m_vLightDirection).TransformNormal(vDirection, links.GetViewMatrix());
            const float fProduct = m_tail.m_afLightFactor[0] * m_tail.m_afLightFactor[1];
            const float fW = fProduct != 0.0f ? 1.0f / (kMatBindFourPi * fProduct) : m_avSlot[2].w;
            m_avSlot[2].Set(vDirection.x, vDirection.y, vDirection.z, fW);
        }
        // An entry can cover several slots, read in a row from its first one, so this relies on
        // m_avSlot being one unbroken array. FillSlots has to come before it.
        for (uint32_t i = 0; i < m_uiVertexUploads; ++i)
            links.SetVertexConstants(m_aVertexUploads[i].m_uiRegister, m_avSlot[m_aVertexUploads[i].m_uiFirstSlot].v,
                                     m_aVertexUploads[i].m_uiCount);
        for (uint32_t i = 0; i < m_uiPixelUploads; ++i)
            links.SetPixelConstants(m_aPixelUploads[i].m_uiRegister, m_avSlot[m_aPixelUploads[i].m_uiFirstSlot].v,
                                    m_aPixelUploads[i].m_uiCount);
    }
    if (VnMaterialManagerBase* pManager = MatBindManager()) ++pManager->m_uiBindCount;
    return 1;
}

int VnDefMaterialNode::ApplyForInstance(const VnMaterialInstanceFacts& node) { return ApplyFor(&node); }

// Without a node the material's own words and colours are used as they are, with no window
// overrides, colour filter or light fields.
int VnDefMaterialNode::Apply() { return ApplyFor(nullptr); }

int VnDefMaterialNode::ApplyFor(const VnMaterialInstanceFacts* pNode)
{
    VnMaterialLinkServices& links = VnGetMaterialLinks();
    const uint32_t* puiWords = pNode ? pNode->m_puiStateWords : nullptr;
    // Checks the words that will really be used, which are the node's own if it brings any. A null
    // result means they can be drawn.
    if (const char* pcFault =
            VnMaterialWordsFault(puiWords ? puiWords[0] : m_uiState0, puiWords ? puiWords[1] : m_uiState1)) {
        MatBindReportRefusal(*this, pcFault);
        VnDefMaterialNode* pStandIn = MatBindStandIn(*this);
        if (!pStandIn) return 0;
        if (!pNode) return pStandIn->ApplyFor(nullptr);
        // The stand-in draws with its own state, not the refused words.
        VnMaterialInstanceFacts plain = *pNode;
        // The change is made on a local copy, so the caller's facts stay untouched. The copy lives
        // until the nested call returns.
        plain.m_puiStateWords = nullptr;
        return pStandIn->ApplyFor(&plain);
    }
    MatBindBindWork w;
    if (pNode) {
        // The tests that can drop the draw come before the program lookup, so a skipped object
        // costs no lookup.
        if (!MatBindPrepareForNode(*this, *pNode, w)) return 0;
        if (VnMaterialSamplesRenderTarget(links, *this)) return 0;
        const bool bRefresh = (GetExtFlags() & 0x80000000u) != 0;
        // The program is kept in the material, so nodes that need different keys replace each
        // other's program as they take turns. The top extension flag forces a new lookup even when
        // the key matches, and is cleared once that is done.
        if (VnGetBits(w.m_auiKey[0], 1, 6) != 0 &&
            (!m_pProgram || bRefresh || MatBindKeyDiffers(links, m_pProgram, w.m_auiKey))) {
            m_pProgram = links.GetProgram(w.m_auiKey, pNode->m_pNode, this);
            ClearExtFlagBits(0x80000000u);
        }
    } else {
        // Comes before the colours are copied below, so that this frame's transparency is in the
        // alpha.
        RefreshFrameParameters();
        if (VnMaterialSamplesRenderTarget(links, *this)) return 0;
        w.m_auiWords[0] = m_uiState0;
        w.m_auiWords[1] = m_uiState1;
        w.m_vMul = m_vColourMul;
        w.m_vAdd = m_vColourAdd;
        ResolveProgram(w.m_auiKey);
    }
    if (!m_pProgram) {
        MatBindReportRefusal(*this, "its shader kind has no program");
        VnDefMaterialNode* pStandIn = MatBindStandIn(*this);
        return pStandIn ? pStandIn->ApplyFor(pNode) : 0;
    }
    return MatBindBindAll(*this, m_pProgram, w);
}

// Builds the key for a draw without a node and writes it to puiKey, which must have room for eight
// words. Light, skin and quality bits stay as the material's shader words have them.
void* VnDefMaterialNode::ResolveProgram(uint32_t* puiKey)
{
    VnMaterialLinkServices& links = VnGetMaterialLinks();
    std::memcpy(puiKey, m_auiShaderWords, 8 * sizeof(uint32_t));
    if (VnGetBits(puiKey[0], 1, 6) == 0) puiKey[0] = VnSetBits(puiKey[0], 1, 6, 1);
    puiKey[0] = VnSetBits(puiKey[0], 20, 4, VnGetBits(m_uiTextureFlags, 1, 4));
    links.FillKeyFromLayers(puiKey, nullptr, this);
    const bool bRefresh = (GetExtFlags() & 0x80000000u) != 0;
    // A failed lookup stores null, so the next bind tries again.
    if (!m_pProgram || bRefresh || MatBindKeyDiffers(links, m_pProgram, puiKey)) {
        m_pProgram = links.GetProgram(puiKey, nullptr, this);
        ClearExtFlagBits(0x80000000u);
    }
    return m_pProgram;
}

VnTNodeRef<VnDefMaterialNode> VnDefMaterialNode::Clone()
{
    VnTNodeRef<VnDefMaterialNode> copy;
    // Without a manager, or if it creates nothing, the result is an empty reference that the
    // caller has to check. The new material takes its contents, and its name with the added
    // ending, from CopyInto.
    if (VnMaterialManagerBase* pManager = MatBindManager()) pManager->CreateMaterial(copy);
    if (copy) CopyInto(copy);
    return copy;
}
