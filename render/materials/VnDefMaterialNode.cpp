#include "render/materials/VnDefMaterialNode.h"

#include <atomic>
#include <string>

#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"
#include "render/materials/VnMaterialLinks.h"
#include "render/materials/VnMaterialManager.h"

namespace
{
std::atomic<int32_t> s_iMatNodeLiveMaterials{0};

// Texture-flags bits 1-4 of one texture.
uint32_t MatNodeTextureFlagBits(const VnMaterialTextureFacts& facts)
{
    if (!facts.m_bHasResource) return 0;
    uint32_t uiBits = 0;
    if (facts.m_uiResourceFlags & VN_MTF_LINEAR) uiBits |= VN_MTXF_LINEAR;
    if (facts.m_uiResourceFlags & VN_MTF_80000) uiBits |= VN_MTXF_80000;
    if (facts.m_uiResourceFlags & VN_MTF_1000000) uiBits |= VN_MTXF_1000000;
    if (facts.m_uiResourceFlags & VN_MTF_CUBE) uiBits |= VN_MTXF_CUBE;
    return uiBits;
}
} // namespace

VnDefMaterialNode::VnDefMaterialNode() { s_iMatNodeLiveMaterials.fetch_add(1, std::memory_order_relaxed); }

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

int32_t VnDefMaterialNode::GetLiveCount() { return s_iMatNodeLiveMaterials.load(std::memory_order_relaxed); }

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
    SetBaseFlagBits(VN_BF_RESET_PENDING);
    return 1;
}

VnTNodeRef<VnDefNode> VnDefMaterialNode::GetLayerTexture(uint32_t uiIndex)
{
    if (uiIndex >= m_aLayers.GetCount()) return {};
    return m_aLayers[uiIndex].m_texture;
}

int VnDefMaterialNode::AddTextureLayer()
{
    if (m_aLayers.GetCount() >= VN_MATERIAL_MAX_LAYERS) {
        VnLog("Material \"%s\": a ninth texture layer was refused (at most %u)", GetNameOrNoName(),
              VN_MATERIAL_MAX_LAYERS);
        return -1;
    }
    return static_cast<int>(m_aLayers.Add(VnMaterialTextureLayer()));
}

void VnDefMaterialNode::RecomputeTextureFlags()
{
    VnMaterialLinks& links = VnGetMaterialLinks();
    uint32_t uiBits = 0;
    for (uint32_t i = 0; i < m_aLayers.GetCount(); ++i) {
        if (VnDefNode* pTexture = m_aLayers[i].m_texture.Get())
            uiBits |= MatNodeTextureFlagBits(links.DescribeTexture(pTexture));
    }
    m_uiTextureFlags = (m_uiTextureFlags & ~VN_MTXF_LAYER_BITS) | uiBits;
}

int VnDefMaterialNode::SetLayerTexture(uint32_t uiIndex, VnDefNode* pTexture)
{
    m_uiTextureFlags |= VN_MTXF_ASSIGNED;
    if (uiIndex == 0 && m_aLayers.GetCount() == 0) AddTextureLayer();
    // Only existing layers take a texture: a slot past the count holds no constructed layer.
    if (uiIndex >= m_aLayers.GetCount()) return 0;

    VnMaterialLinks& links = VnGetMaterialLinks();
    const VnMaterialTextureFacts facts = pTexture ? links.DescribeTexture(pTexture) : VnMaterialTextureFacts();

    VnMaterialTextureLayer& layer = m_aLayers[uiIndex];
    if (!pTexture) {
        if (layer.GetKind() != VN_LAYER_KIND_NONE) layer.SetKind(VN_LAYER_KIND_NONE);
    } else if (layer.GetKind() == VN_LAYER_KIND_NONE) {
        uint32_t uiKind = VN_LAYER_KIND_PLAIN;
        if (facts.m_bHasResource && (facts.m_uiResourceFlags & VN_MTF_1000000)) uiKind = VN_LAYER_KIND_1000000;
        if (facts.m_bHasResource && (facts.m_uiResourceFlags & VN_MTF_40000000)) uiKind = VN_LAYER_KIND_40000000;
        layer.SetKind(uiKind);
    }
    layer.m_texture = pTexture;

    // The summary bits come from every layer, so that a second layer with the
    // same property keeps its bit when this one changes.
    RecomputeTextureFlags();
    if (facts.m_bHasResource && !(m_uiTextureFlags & VN_MTXF_80000)) {
        if (facts.m_bAlpha || facts.m_bOneBitAlpha) m_uiState0 |= VN_MS0_ALPHA_BLEND;
        if (m_uiState0 & VN_MS0_ALPHA_BLEND) m_uiState0 |= VN_MS0_ALPHA_TEST;
    }
    return 1;
}

void VnDefMaterialNode::CopyTextureLayer(uint32_t uiDestination, uint32_t uiSource,
                                         VnTNodeRef<VnDefMaterialNode> source)
{
    if (source && uiDestination < m_aLayers.GetCount() && uiSource < source->m_aLayers.GetCount()) {
        const VnMaterialTextureLayer& from = source->m_aLayers[uiSource];
        m_aLayers[uiDestination].m_uiState = from.m_uiState;
        m_aLayers[uiDestination].m_texture = from.m_texture;
    }
    source.Release();
}

void VnDefMaterialNode::RemoveAllLayers()
{
    m_aLayers.SetSize(0);
    RecomputeTextureFlags();
}

void VnDefMaterialNode::CopyInto(VnDefMaterialNode* pTarget)
{
    if (!pTarget || pTarget == this) return;
    std::string name = GetNameOrNoName();
    name += "_duplicate";
    pTarget->SetName(name.c_str());
    pTarget->SetTag(GetTagOrNoTag());
    // The flags follow the source, except the bits that record the target's own
    // bookkeeping: its list membership, its life, its pool and where its texts live.
    constexpr uint32_t uiKeptBase = VN_BF_FROM_FILE | VN_BF_TEMP_WINDOW;
    constexpr uint32_t uiKeptExt =
        VN_EF_IN_MANAGER_LIST | VN_EF_PENDING_DELETE | VN_EF_DELETING | VN_EF_PERSISTENT | VN_EF_SINGLETON;
    pTarget->SetBaseFlags((GetBaseFlags() & ~uiKeptBase) | (pTarget->GetBaseFlags() & uiKeptBase));
    pTarget->SetExtFlags((GetExtFlags() & ~uiKeptExt) | (pTarget->GetExtFlags() & uiKeptExt));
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

void VnDefMaterialNode::AddPixelConstant(int32_t iRegister, const VnVector4& value, uint32_t uiFrameBuffer)
{
    VnMaterialShaderConstant c;
    c.m_iRegister = iRegister;
    c.m_avValue[uiFrameBuffer & 1u] = value;
    m_aPixelConstants.Add(c);
}

void VnDefMaterialNode::AddVertexConstant(int32_t iRegister, const VnVector4& value, uint32_t uiFrameBuffer)
{
    VnMaterialShaderConstant c;
    c.m_iRegister = iRegister;
    c.m_avValue[uiFrameBuffer & 1u] = value;
    m_aVertexConstants.Add(c);
}

void VnDefMaterialNode::ResetToDefaults()
{
    m_uiTextureFlags |= VN_MTXF_RESET | VN_MTXF_ASSIGNED;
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
    VnMaterialLinks& links = VnGetMaterialLinks();
    const int32_t iFrame = static_cast<int32_t>(links.GetClockFrame());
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
        const uint32_t uiMask = ((iWidth >= 32) ? 0xFFFFFFFFu : ((1u << iWidth) - 1u)) << iShift;
        VnAttribute* p = add(pcName, uiCode, puiWord, 1, iShift, uiMask);
        for (const char* pcValue : names) p->GetValueNames().Add(VnString(pcValue));
        return p;
    };
    static const char* const s_apcCompare[] = {"Never",   "Less",     "Equal",        "LessEqual",
                                               "Greater", "NotEqual", "GreaterEqual", "Always"};
    auto compareField = [&](const char* pcName, int iShift) {
        VnAttribute* p = field(pcName, 0x10705, &m_uiState0, iShift, 3);
        for (const char* pcValue : s_apcCompare) p->GetValueNames().Add(VnString(pcValue));
    };

    add("m_BasicState_m_uiState", 0x20005, &m_uiState0);
    field("Cull", 0x10705, &m_uiState0, 0, 2, {"Off (Backfaces on)", "Anticlockwise", "Clockwise"});
    field("PreLit", 0x10405, &m_uiState0, 2, 1);
    field("AlphaBlend", 0x10405, &m_uiState0, 3, 1);
    field("AlphaTest", 0x10405, &m_uiState0, 4, 1);
    field("DepthWrite", 0x10405, &m_uiState0, 5, 1);
    field("Depth", 0x10405, &m_uiState0, 6, 1);
    field("Stencil", 0x10405, &m_uiState0, 7, 1);
    compareField("AlphaFunc", VN_MS0_ALPHA_FUNC_SHIFT);
    compareField("DepthFunc", VN_MS0_DEPTH_FUNC_SHIFT);
    field("StencilFunc", 0x10005, &m_uiState0, VN_MS0_STENCIL_FUNC_SHIFT, 3);
    field("BlendFunc", 0x10705, &m_uiState0, VN_MS0_BLEND_FUNC_SHIFT, 5,
          {"Invalid\t(Do Not Use)", "Over NoAlpha (Src)", "Over (SrcModDst)", "Add (SrcModPlusDst)",
           "Add NoAlpha(SrcPlusDst)", "Sub NoAlpha(DstSubSrc)", "Sub (DstSubSrcMod)", "Mul (Multiply)",
           "Over AddAlpha (SrcModDstAlphaAdd)"});
    field("FillMode", 0x10705, &m_uiState0, VN_MS0_FILL_SHIFT, 2, {"Points", "Wireframe", "Poly"});
    field("FresnelMode", 0x10705, &m_uiState0, VN_MS0_FRESNEL_SHIFT, 2, {"Off", "Edge", "Centre"});
    add("ShaderCodeState", 0x20005, &m_auiShaderWords[0]);
    field("ShaderSb_UserBit0", 0x10405, &m_auiShaderWords[0], 25, 1);
    add("ColourAdd_tag", 0x20011, &m_vColourAdd);
    add("ColourMul_tag", 0x20011, &m_vColourMul);
    add("ColourMul", 0x10210, &m_vColourMul);
    add("ColourAdd", 0x10210, &m_vColourAdd);
    add("transparencyR", 0x70007, &m_fTransparency, -1);
    add("m_BasicState_m_uiState1", 0x20005, &m_uiState1);
    add("State1", 0x900, nullptr);
    field("WriteMaskRed", 0x10405, &m_uiState1, 2, 1);
    field("WriteMaskGreen", 0x10405, &m_uiState1, 3, 1);
    field("WriteMaskBlue", 0x10405, &m_uiState1, 4, 1);
    field("WriteMaskAlpha", 0x10405, &m_uiState1, 5, 1);
    field("AlphaRef", 0x10005, &m_uiState1, VN_MS1_ALPHA_REF_SHIFT, 8);
    field("StencilOp", 0x10005, &m_uiState1, VN_MS1_STENCIL_OP_SHIFT, 3);
    add("PostProcessing", 0x900, nullptr);
    field("Glow", 0x10405, &m_uiState1, 17, 1);
    field("Bloom", 0x10405, &m_uiState1, 0, 1);
    field("Accumulate", 0x10405, &m_uiState1, 1, 1);
    add("GlowColourMul", 0x210, &m_vGlowColourMul);
    add("GlowColourAdd", 0x210, &m_vGlowColourAdd);
    add("BloomColourMul", 0x210, &m_vBloomColourMul);
    add("BloomColourAdd", 0x210, &m_vBloomColourAdd);
    add("AccumulateColourMul", 0x210, &m_vAccumulateColourMul);
    add("AccumulateColourAdd", 0x210, &m_vAccumulateColourAdd);
    add("Shader Modifiers", 0x10900, nullptr);
    field("Sb_Custom", 0x10405, &m_auiShaderWords[0], 0, 1);
    field("Sb_EffectCode", 0x10005, &m_auiShaderWords[0], 1, 11);
    add("m_VsEffectAttribute", 0x10, &m_tail.m_vVsEffectAttribute);
    add("m_PsEffectAttribute", 0x10, &m_tail.m_vPsEffectAttribute);
    add("Specular", 0x900, nullptr);
    add("m_fSpecularPower", 0x7, &m_tail.m_fSpecularPower);
    add("m_fSpecularMul", 0x7, &m_tail.m_fSpecularMul);
    field("BRDFCode", 0x10005, &m_auiShaderWords[6], 16, 4);
    add("Particle", 0x900, nullptr);
    VnAttribute* pParticle =
        pTable->AddChild(VnAttributeDesc("ParticleType", VnAttributeType(0x10705, 0, 5), &m_uiParticle, 1, 0, 0xFu));
    pParticle->GetType().m_fStep = 1.0f;
    for (const char* pcValue : {"Off", "FaceCam", "Vertical", "Horizontal", "Leaves", "Grass"})
        pParticle->GetValueNames().Add(VnString(pcValue));
    add("LayeredTexture", 0x10900, nullptr);
    for (uint32_t i = 0; i < VN_MATERIAL_MAX_LAYERS; ++i) {
        const std::string name = "LayeredTextureAlpha_" + std::to_string(i);
        add(name.c_str(), 0x307, &m_afLayerAlpha[i]);
    }
}

void VnDefMaterialNode::OnFileLinked(const std::vector<VnNodeRef>& rChunkDefinitions, const char* pcFileName)
{
    VnDefMaterialHeader* pHeader = dynamic_cast<VnDefMaterialHeader*>(GetHeader());
    if (pHeader && pHeader->GetMaterial() == this) pHeader->ResolveFileTextures(rChunkDefinitions, pcFileName);
}
