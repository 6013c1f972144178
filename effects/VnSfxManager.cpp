/*
 * Owns what the effects share: the default lightning and dot materials, the accumulate materials,
 * the glow node and the screen-sized accumulate, bloom and glow targets. OnInit makes the
 * materials and the node, Open publishes the manager through VnSeams, Close withdraws it, and
 * Cleanup drops the resources. The targets are made only when a pass first needs them, in
 * PrepareScreenTexture. Each pass is a Begin and End pair: Begin leaves its target open for
 * drawing and End closes it, so the calls must be paired within one window's drawing. The
 * accumulate target keeps its picture between frames and is faded, while bloom and glow are
 * cleared at each Begin.
 */
#include "effects/VnSfxManager.h"

#include <cmath>
#include <cstring>

#include "core/object/VnAttribute.h"
#include "core/object/VnClassId.h"
#include "core/object/VnEditorMenu.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/seams/VnSeams.h"
#include "effects/VnSfxIcon.h"
#include "effects/postprocess/VnPostFx.h"
#include "effects/postprocess/VnSgBloom.h"
#include "render/core/VnBlitManager.h"
#include "render/core/VnPostProcessManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnTextureManager.h"

VnManagerBase* VnSfxManager::ms_pInstance = nullptr;

namespace
{
// The lightning strip's alpha by column: a bright core falling off to clear edges.
const uint8_t kLightningAlpha[16] = {0, 17, 34, 68, 102, 136, 221, 255, 255, 221, 136, 102, 68, 34, 17, 0};

// The soft dot's alpha, rows top down.
const uint8_t kDotAlpha[16][16] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 5, 11, 15, 16, 16, 15, 11, 5, 0, 0, 0, 0},
    {0, 0, 0, 10, 19, 30, 39, 42, 42, 39, 30, 20, 10, 0, 0, 0},
    {0, 0, 10, 24, 42, 61, 77, 83, 83, 77, 61, 42, 24, 10, 0, 0},
    {0, 7, 19, 42, 72, 102, 127, 136, 137, 127, 102, 73, 42, 20, 6, 0},
    {0, 12, 30, 61, 104, 148, 181, 193, 194, 182, 147, 103, 61, 30, 11, 0},
    {0, 15, 39, 77, 128, 181, 222, 240, 239, 222, 182, 128, 77, 39, 15, 0},
    {0, 17, 42, 83, 136, 193, 239, 255, 255, 240, 193, 136, 83, 42, 16, 0},
    {0, 16, 42, 82, 136, 193, 239, 255, 255, 239, 193, 136, 82, 42, 17, 0},
    {0, 15, 39, 77, 127, 181, 221, 239, 239, 222, 181, 127, 77, 39, 16, 0},
    {0, 11, 30, 61, 104, 147, 181, 193, 194, 181, 147, 104, 62, 30, 12, 0},
    {0, 7, 19, 42, 73, 102, 127, 136, 136, 127, 103, 72, 42, 20, 7, 0},
    {0, 0, 10, 24, 42, 60, 77, 82, 83, 77, 61, 42, 24, 10, 0, 0},
    {0, 0, 0, 10, 20, 30, 39, 42, 42, 39, 30, 19, 10, 0, 0, 0},
    {0, 0, 0, 0, 5, 11, 15, 16, 16, 16, 11, 4, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// The accumulate, bloom and glow targets are all created with these flags.
constexpr uint32_t kScreenTextureFlags = VnTF_ARGB8888 | 0x2000u | 0x40000000u;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// The type record is tested before the cast, so an empty reference or a node of another kind gives
// null instead of a wrongly typed pointer.
VnDefRenderTextureNode* AsRenderTexture(VnNodeBase* p)
{
    return p && p->IsKindOf(VnDefRenderTextureNode::ms_pTypeRecord) ? static_cast<VnDefRenderTextureNode*>(p) : nullptr;
}

VnDefMaterialNode* AsMaterial(VnNodeBase* p) { return VnDefMaterialNode::FromNode(p); }

// The material defaults with the changes every default effect material shares.
void DefaultWords(VnDefMaterialNode* pMaterial)
{
    pMaterial->m_uiState0 = VN_MATERIAL_STATE0_DEFAULT;
    pMaterial->m_uiState1 = VN_MATERIAL_STATE1_DEFAULT;
}

// The size is fixed at 16 by 16, so pucPixels must hold 1024 bytes. The reference comes back empty
// when there is no texture manager.
VnTNodeRef<VnDefTextureNode> MakeImageTexture(const char* pcName, const uint8_t* pucPixels)
{
    VnTNodeRef<VnDefTextureNode> texture;
    if (VnTextureManager* pTextures = VnTextureManager::GetInstance())
        pTextures->CreateRenderTexture(texture, pcName, 16, 16, VnTF_ARGB8888, 0, pucPixels, nullptr);
    return texture;
}
} // namespace

VnSfxManager::VnSfxManager() { SetPriority(VN_SFX_MANAGER_PRIORITY); }

VnSfxManager::~VnSfxManager()
{
    // HasEffects is asked first so that Effects is not called with nothing registered. The
    // comparison keeps a dying manager from withdrawing another one that has since taken the seam.
    if (VnSeams::HasEffects() && &VnSeams::Effects() == this) VnSeams::RemoveEffects(this);
    ReleaseSharedResources();
    if (ms_pInstance == this) ms_pInstance = nullptr;
}

// Both Cleanup and the destructor come here; after Cleanup the second call finds the references
// already empty.
void VnSfxManager::ReleaseSharedResources()
{
    m_bloomTexture.Release();
    m_accumulateTexture.Release();
    m_accumulateFadeMaterial.Release();
    m_accumulateCompositeMaterial.Release();
    m_lightningMaterial.Release();
    m_dotMaterial.Release();
    m_glowNode.Release();
    m_glowTexture.Release();
}

VnSfxManager* VnSfxManager::GetInstance() { return static_cast<VnSfxManager*>(ms_pInstance); }

// Serves three independent targets, the type record, the editor menu and the attribute table, and
// skips each one whose pointer is null. A call with only a menu therefore still fills that menu.
void VnSfxManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    if (ms_pTypeRecord) {
        ms_pTypeRecord->SetIcon(VN_SFX_ICON);
        ms_pTypeRecord->SetIcon2(VN_SFX_ICON);
        ms_pTypeRecord->SetCategory("Sfx");
    }
    if (pMenu) {
        struct Item
        {
            const char* pcLabel;
            const char* pcClass;
        };
        // The second string is a class id from VnRegisterEffectsTypes. Exactly four characters are
        // read from it, and their case counts.
        static const Item s_aWorld[] = {{"Add Lightning Node", "VXLS"},
                                        {"Add Branched Lightning Node", "VXLB"},
                                        {"Add Spline Lightning Node", "VXLP"},
                                        {"Add Placer Node", "VXPP"},
                                        {"Add Lens Flare Node", "VXLF"},
                                        {"Add Spline Strip", "VXAS"},
                                        {"Add Tracer", "VXTR"},
                                        {"Add Spline Tracer", "VXST"},
                                        {"Add Fountain", "VXFT"}};
        static const Item s_aPost[] = {{"Add Bloom Node", "VXBB"},       {"Add Bloom Luminance Filter Node", "VXBF"},
                                       {"Add Motion-Blur Node", "VXMB"}, {"Add Depth-of-Field Node", "VDOD"},
                                       {"Add Filter Node", "VXFD"},      {"Add Screen Flash Node", "VXSF"},
                                       {"Add HeatHaze Node", "VXHH"},    {"Add TV Fx Node", "VXTV"},
                                       {"Add QRV Car Fx Node", "QRVD"},  {"Add GammaRampNode", "VXGI"},
                                       {"Add FilterOverlay", "VFOD"}};
        static const Item s_aUtilities[] = {{"Add ProjectionPaintNode", "VPPN"}};
        // Adds a heading and beneath it one item per entry, whose last argument is the packed
        // class id: "VXLS" is passed as 'V', 'X', 'L', 'S'. If the heading cannot be added, its
        // items are left out.
        auto group = [pMenu](const char* pcCaption, const Item* pItems, size_t uiCount) {
            VnMenuItem* pGroup = pMenu->AddItem(pcCaption, 0, 0, 0, 0);
            if (!pGroup) return;
            for (size_t i = 0; i < uiCount; ++i)
                pGroup->AddItem(pItems[i].pcLabel, 1, 1, 1,
                                VnMakeClassId(pItems[i].pcClass[0], pItems[i].pcClass[1], pItems[i].pcClass[2],
                                              pItems[i].pcClass[3]));
        };
        group("World Fx", s_aWorld, std::size(s_aWorld));
        group("Post Processing Fx", s_aPost, std::size(s_aPost));
        group("Fx Utilities", s_aUtilities, std::size(s_aUtilities));
    }
    if (!pTable) return;
    // The switches are bound by address, so an edit in the table reaches the members directly.
    // m_uiEnableAccumulate has no row here; SetBloomSwitches sets it.
    const uint32_t uiSwitch = VN_ATTR_UINT32 | VN_ATTR_TRANSIENT;
    pTable->AddChild(
        VnAttributeDesc("m_uiEnableAdaptiveGamma", VnAttributeType(uiSwitch, 0, 0x7FFFFFFF), &m_uiEnableAdaptiveGamma));
    pTable->AddChild(VnAttributeDesc("m_uiEnableBloom", VnAttributeType(uiSwitch, 0, 0x7FFFFFFF), &m_uiEnableBloom));
    pTable->AddChild(
        VnAttributeDesc("m_uiEnableEmotionFilter", VnAttributeType(uiSwitch, 0, 0x7FFFFFFF), &m_uiEnableEmotionFilter));
    pTable->AddChild(VnAttributeDesc("m_uiEnableBlur", VnAttributeType(uiSwitch, 0, 0x7FFFFFFF), &m_uiEnableBlur));
    pTable->AddChild(
        VnAttributeDesc("m_uiEnableAdaptiveBloom", VnAttributeType(uiSwitch, 0, 0x7FFFFFFF), &m_uiEnableAdaptiveBloom));
    // A group row carries a caption but no value, hence the null address in the rows that use this
    // type.
    const uint32_t uiGroup = VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP | VN_ATTR_TRANSIENT;
    pTable->AddChild(VnAttributeDesc("Accumulate Attributes", VnAttributeType(uiGroup), nullptr));
    // Real limits: a minimum and maximum of 0 would hold every clamped edit at 0.
    pTable->AddChild(VnAttributeDesc("AccumulateSmoothPasses",
                                     VnAttributeType(VN_ATTR_UINT32, 0u, VN_SFX_MAX_SMOOTH_PASSES),
                                     &m_uiAccumulateSmoothPasses));
    pTable->AddChild(VnAttributeDesc("Accumulate Attributes", VnAttributeType(uiGroup), nullptr));
    pTable->AddChild(VnAttributeDesc("AccumulateDecay", VnAttributeType(VN_ATTR_VECTOR4_DIRECT), &m_vAccumulateDecay));
}

// The glow node is created by the class id in its type record, so the effect types have to be
// registered first. Without a record the reference stays empty and RenderGlowNode and
// CompositeGlow do nothing; the method returns 1 all the same.
int VnSfxManager::OnInit()
{
    VnManagerBase::OnInit();
    CreateDefaultSfxMaterials();
    VnNodeBase* pGlow = nullptr;
    if (VnSgGlow::ms_pTypeRecord) pGlow = CreateNodeOfClass(VnSgGlow::ms_pTypeRecord->GetClassId(), 1);
    m_glowNode = VnNodeRef(pGlow);
    return 1;
}

void VnSfxManager::CreateDefaultSfxMaterials()
{
    // The reference is stored before the null test, here and for the other materials, so a failed
    // creation leaves an empty member and its getter returns null.
    VnTNodeRef<VnDefMaterialNode> lightning = VnPostFx::NewMaterial();
    m_lightningMaterial = VnNodeRef(lightning.Get());
    if (lightning) {
        lightning->SetName("Vn_SfxDefaultMaterial_Lightning");
        DefaultWords(lightning);
        VnPostFx::SetStateBits(lightning, VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST, VN_MS0_DEPTH_WRITE);
        VnPostFx::SetProgram(lightning, false, 3);
        VnPostFx::SetBlend(lightning, VN_SFX_BLEND_ADD);
    }
    // One 1024-byte buffer serves both images. BuildDotImage writes all four bytes of every texel,
    // so nothing of the lightning image remains in it.
    uint8_t aucImage[16 * 16 * 4];
    BuildLightningImage(aucImage);
    VnTNodeRef<VnDefTextureNode> lightningTexture = MakeImageTexture("Vn_SfxDefualtTexture_Lightning", aucImage);
    // The bloom bit is set only together with the texture. If the texture is missing, the
    // lightning material still exists, without a layer.
    if (lightningTexture && lightning) {
        lightning->m_uiState1 |= VN_MS1_BLOOM;
        VnPostFx::SetLayer(lightning, 0, lightningTexture);
    }
    BuildDotImage(aucImage);
    VnTNodeRef<VnDefTextureNode> dotTexture = MakeImageTexture("Vn_SfxDefaultTexture_Dot", aucImage);
    // Unlike lightning, the dot gets no material at all when its texture could not be made, so
    // GetDotMaterial returns null in that case.
    if (dotTexture) {
        VnTNodeRef<VnDefMaterialNode> dot = VnPostFx::NewMaterial();
        m_dotMaterial = VnNodeRef(dot.Get());
        if (dot) {
            DefaultWords(dot);
            VnPostFx::SetStateBits(dot, VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST, 0);
            VnPostFx::SetProgram(dot, false, 3);
            VnPostFx::SetBlend(dot, VN_SFX_BLEND_ADD);
            dot->SetName("Vn_SfxDefaultMaterial_Dot");
            VnPostFx::SetLayer(dot, 0, dotTexture);
        }
    }
    VnTNodeRef<VnDefMaterialNode> fade = VnPostFx::NewMaterial();
    m_accumulateFadeMaterial = VnNodeRef(fade.Get());
    if (fade) {
        // The layer and the blend mode set here are only a starting state: BeginAccumulatePass
        // puts in the white texture and switches to subtraction before each fade.
        VnPostFx::SetLayer(fade, 0, nullptr);
        VnPostFx::SetProgram(fade, false, 4);
        // The alpha test is switched on below, so the function must pass every value; otherwise a
        // decay with a low alpha could keep the fade quad from being drawn.
        VnPostFx::SetAlphaFunc(fade, VN_MCMP_ALWAYS);
        VnPostFx::SetStateBits(fade, VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST, VN_MS0_DEPTH_WRITE);
        VnPostFx::SetBlend(fade, VN_SFX_BLEND_OVER);
        // The fade covers the whole target and must not be rejected by depth values left from
        // other drawing.
        VnPostFx::SetDepthFunc(fade, VN_MCMP_ALWAYS);
    }
    VnTNodeRef<VnDefMaterialNode> composite = VnPostFx::NewMaterial();
    m_accumulateCompositeMaterial = VnNodeRef(composite.Get());
    if (composite) {
        // The layer stays empty here; the material is handed out through
        // GetAccumulateCompositeMaterial.
        VnPostFx::SetLayer(composite, 0, nullptr);
        VnPostFx::SetProgram(composite, false, 4);
        VnPostFx::SetStateBits(composite, VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST, VN_MS0_DEPTH_WRITE);
        VnPostFx::SetBlend(composite, VN_SFX_BLEND_ADD_NO_ALPHA);
        VnPostFx::SetDepthFunc(composite, VN_MCMP_ALWAYS);
    }
}

// Every row is the same: white in the three colour bytes, with the alpha taken from the table by
// column. The texel at row 2, column 5 starts at byte (2 * 16 + 5) * 4 = 148, and its alpha is at
// byte 151.
void VnSfxManager::BuildLightningImage(uint8_t aucOut[16 * 16 * 4])
{
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = aucOut + (y * 16 + x) * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = kLightningAlpha[x];
        }
}

void VnSfxManager::BuildDotImage(uint8_t aucOut[16 * 16 * 4])
{
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = aucOut + (y * 16 + x) * 4;
            const uint8_t a = kDotAlpha[y][x];
            // The colour bytes carry the same value as alpha, so the dot fades out in colour as
            // well as in alpha, while the lightning image stays white throughout.
            p[0] = p[1] = p[2] = p[3] = a;
            // The image as authored: six texels of column 1 carry a blue 2 below their alpha.
            if (x == 1 && y >= 5 && y <= 10) p[0] = static_cast<uint8_t>(a - 2);
        }
}

// The manager's own references go before the base class cleans up.
void VnSfxManager::Cleanup()
{
    ReleaseSharedResources();
    VnManagerBase::Cleanup();
}

// The seam is set only after the base class has opened, and Close undoes the two steps in reverse
// order, so the manager is published only while it is open.
int VnSfxManager::Open()
{
    VnManagerBase::Open();
    VnSeams::SetEffects(this);
    return 1;
}

int VnSfxManager::Close()
{
    VnSeams::RemoveEffects(this);
    return VnManagerBase::Close();
}

// These getters return plain pointers that the manager's references keep alive, so a caller should
// fetch them again after Cleanup or a target change. Null means that the resource has not been
// made or could not be.
VnDefMaterialNode* VnSfxManager::GetLightningMaterial() const { return AsMaterial(m_lightningMaterial.Get()); }
VnDefMaterialNode* VnSfxManager::GetDotMaterial() const { return AsMaterial(m_dotMaterial.Get()); }
VnDefMaterialNode* VnSfxManager::GetAccumulateCompositeMaterial() const
{
    return AsMaterial(m_accumulateCompositeMaterial.Get());
}
VnDefRenderTextureNode* VnSfxManager::GetAccumulateTexture() const
{
    return AsRenderTexture(m_accumulateTexture.Get());
}
VnDefRenderTextureNode* VnSfxManager::GetBloomTexture() const { return AsRenderTexture(m_bloomTexture.Get()); }
VnDefRenderTextureNode* VnSfxManager::GetGlowTexture() const { return AsRenderTexture(m_glowTexture.Get()); }
VnSgGlow* VnSfxManager::GetGlowNode() const { return VnNodeAs<VnSgGlow>(m_glowNode.Get()); }

// Only marks the targets. Each one is released at its next PrepareScreenTexture call, and until
// then the getters still return the old texture.
void VnSfxManager::InvalidateTargets() { m_uiAccumulateInvalid = m_uiBloomInvalid = m_uiGlowInvalid = 1; }

// The accumulation switch gates the accumulate methods below. The bloom value is only stored here;
// BeginBloomPass and EndBloomPass do not test it.
void VnSfxManager::SetBloomSwitches(uint32_t uiBloom, uint32_t uiAccumulation)
{
    m_uiEnableBloom = uiBloom;
    m_uiEnableAccumulate = uiAccumulation;
}

// The window being drawn: the passes run inside its render lists.
bool VnSfxManager::WindowAllowsPasses() const { return VnPostFx::AllowsPost(VnPostFx::RenderWindow()); }

// Returns a target of the back buffer's size, reusing the held one while the size matches. After a
// change from 1280x720 to 1920x1080 the comparison fails, a new texture replaces the old one in
// the reference, and it is cleared before its first use.
VnDefRenderTextureNode* VnSfxManager::PrepareScreenTexture(VnNodeRef& texture, uint32_t& uiInvalid, const char* pcName,
                                                           const char* pcRename, bool bFollowBackBuffer)
{
    // The flag can be cleared before a new texture exists: the reference is empty by then, so a
    // failed creation is simply tried again on the next call.
    if (uiInvalid) {
        texture.Release();
        uiInvalid = 0;
    }
    uint32_t uiWidth, uiHeight;
    VnPostFx::BackBufferSize(uiWidth, uiHeight);
    VnDefRenderTextureNode* pTexture = AsRenderTexture(texture.Get());
    uint32_t uiHave = 0, uiHaveHeight = 0;
    // The Accumulate texture follows a resized back buffer too, so that it is never drawn at a stale size.
    (void)bFollowBackBuffer;
    if (pTexture && VnPostFx::TextureSize(pTexture, uiHave, uiHaveHeight) && uiHave == uiWidth &&
        uiHaveHeight == uiHeight)
        return pTexture;
    // With a back buffer of zero width or height nothing can be created, so the held texture, or
    // null, is returned as it is.
    if (!uiWidth || !uiHeight) return pTexture;
    VnTNodeRef<VnDefTextureNode> made;
    if (VnTextureManager* pTextures = VnTextureManager::GetInstance())
        pTextures->CreateRenderTexture(made, pcName, uiWidth, uiHeight, kScreenTextureFlags, 0, nullptr, nullptr);
    VnDefRenderTextureNode* pMade = AsRenderTexture(made.Get());
    // A failed creation leaves the old texture in the reference but returns null, so the pass is
    // skipped instead of drawing at the wrong size. The size still differs next time, which leads
    // to another attempt.
    if (!pMade) return nullptr;
    texture = VnNodeRef(pMade);
    // Clamp addressing on both axes (codes 0 in bits 6-9).
    pMade->m_uiSamplingState &= ~0x3C0u;
    pMade->SetName(pcRename);
    // This clear matters most for the accumulate target, which later passes only fade and would
    // otherwise start from undefined contents.
    if (pMade->BeginRender(1)) {
        pMade->Clear(1, kOpaqueBlack);
        pMade->EndRender();
    }
    return pMade;
}

void VnSfxManager::BeginGlowPass()
{
    if (!WindowAllowsPasses()) return;
    VnDefRenderTextureNode* pGlow = PrepareScreenTexture(m_glowTexture, m_uiGlowInvalid, "Glow", "VnGlowTexture", true);
    if (!pGlow || !pGlow->BeginRender(1)) return;
    // Turns on all four channel bits, so that a narrower mask left by earlier drawing does not
    // limit what goes into the glow target.
    VnPostFx::ColourWrite(0xF);
    pGlow->Clear(1, kOpaqueBlack);
}

void VnSfxManager::EndGlowPass()
{
    if (!WindowAllowsPasses()) return;
    // The test covers a Begin that returned early or could not open the target, where there is
    // nothing to end.
    if (VnDefRenderTextureNode* pGlow = GetGlowTexture(); pGlow && pGlow->IsRendering()) pGlow->EndRender();
}

void VnSfxManager::RenderGlowNode()
{
    if (VnSgGlow* pGlow = GetGlowNode()) pGlow->PrepareRender();
}

void VnSfxManager::CompositeGlow()
{
    if (VnSgGlow* pGlow = GetGlowNode()) pGlow->Composite();
}

// On success the bloom target stays open, and what is drawn until EndBloomPass goes into it. It
// starts from opaque black each time, so nothing carries over from the previous frame.
void VnSfxManager::BeginBloomPass()
{
    if (!WindowAllowsPasses()) return;
    VnDefRenderTextureNode* pBloom =
        PrepareScreenTexture(m_bloomTexture, m_uiBloomInvalid, "Bloom", "VnBloomTexture", true);
    if (!pBloom || !pBloom->BeginRender(1)) return;
    pBloom->Clear(1, kOpaqueBlack);
}

void VnSfxManager::EndBloomPass()
{
    if (!WindowAllowsPasses()) return;
    if (VnDefRenderTextureNode* pBloom = GetBloomTexture(); pBloom && pBloom->IsRendering()) pBloom->EndRender();
}

// Packs the decay as ARGB, with x, y and z scaled by the frame time against 0.0166 s and w left
// unscaled. For a decay of (2, 3, 4, 10) and a frame of 0.0332 s the scale is 2, which gives 4, 6,
// 8 and alpha 10: 0x0A040608.
uint32_t VnSfxManager::AccumulateFadeColour(const VnVector4& decay, float fDeltaTime)
{
    float fScale = 1.0f;
    // A zero or negative frame time keeps the scale at 1, so the fade goes on at its nominal step.
    if (fDeltaTime > 0.0f) fScale = fDeltaTime / 0.0166f;
    // The cap is reached at a frame time of 0.415 s; longer frames fade no further than that.
    if (fScale > 25.0f) fScale = 25.0f;
    // Held to 0..255: keeping only the low 8 bits would wrap a long frame's fade to a small value.
    auto channel = [](float f) -> uint32_t {
        // Written as a negated test so that NaN also gives 0; converting NaN to an integer is
        // undefined. Fractions are cut off below, so a scaled decay under 1 subtracts nothing.
        if (!(f > 0.0f)) return 0;
        return f >= 255.0f ? 255u : static_cast<uint32_t>(f);
    };
    return (channel(decay.w) << 24) | (channel(decay.x * fScale) << 16) | (channel(decay.y * fScale) << 8) |
           channel(decay.z * fScale);
}

void VnSfxManager::BeginAccumulatePass()
{
    if (!m_uiEnableAccumulate || !WindowAllowsPasses()) return;
    // Has to be worked out before PrepareScreenTexture, which resets the flag and fills the
    // reference.
    const bool bNew = !m_accumulateTexture || m_uiAccumulateInvalid;
    VnDefRenderTextureNode* pTexture =
        PrepareScreenTexture(m_accumulateTexture, m_uiAccumulateInvalid, "Accumulate", "VnAccumulateTexture", true);
    if (!pTexture) return;
    // ClearAccumulateTarget opens and closes the target itself, so it has to run before the
    // BeginRender below.
    if (bNew) ClearAccumulateTarget();
    if (!pTexture->BeginRender(1)) return;
    VnDefMaterialNode* pFade = AsMaterial(m_accumulateFadeMaterial.Get());
    VnTextureManager* pTextures = VnTextureManager::GetInstance();
    if (!pFade) return;
    // With a white texture in the layer, the colour of the quad alone decides how much is taken
    // away.
    VnPostFx::SetLayer(pFade, 0, pTextures ? pTextures->GetNullWhite() : nullptr);
    // Subtraction darkens the old picture step by step towards black, which makes earlier drawing
    // trail off instead of vanishing at once.
    VnPostFx::SetBlend(pFade, VN_SFX_BLEND_SUB);
    VnPostFx::Apply(pFade);
    const uint32_t uiColour = AccumulateFadeColour(m_vAccumulateDecay, VnGetFrameDeltaTime());
    // Only the three low channel bits are on for the fade quad. The full mask is put back
    // afterwards because the target stays open for the drawing that follows.
    VnPostFx::ColourWrite(7);
    VnPostFx::FullQuad(uiColour);
    VnPostFx::ColourWrite(0xF);
}

void VnSfxManager::EndAccumulatePass()
{
    if (!m_uiEnableAccumulate || !WindowAllowsPasses()) return;
    VnDefRenderTextureNode* pTexture = GetAccumulateTexture();
    if (!pTexture) return;
    // The target must be closed before the smoothing below uses it as a source.
    if (pTexture->IsRendering()) pTexture->EndRender();
    uint32_t uiWidth, uiHeight;
    VnPostFx::TextureSize(pTexture, uiWidth, uiHeight);
    // The scratch target is a quarter of the width, 320 for a width of 1280, so drawing down into
    // it and back up softens the picture.
    VnDefRenderTextureNode* pScratch = VnPostFx::Pool(6, uiWidth / 4, 0, VnTF_ARGB8888);
    VnBlitManager* pBlits = VnBlitManager::GetInstance();
    // No smoothing is done with zero passes or without a scratch target. The loop applies the
    // maximum again, since the member could hold a larger value than the attribute's range allows.
    if (pScratch && pBlits && m_uiAccumulateSmoothPasses)
        for (uint32_t i = 0; i < m_uiAccumulateSmoothPasses && i < VN_SFX_MAX_SMOOTH_PASSES; ++i) {
            VnPostFx::DrawInto(pTexture, pScratch, VN_SFX_BLEND_OVER_NO_ALPHA, VN_SFX_WHITE);
            // Each pass draws back again, so the result always ends in the accumulate texture,
            // where the next frame's fade picks it up.
            VnPostFx::DrawInto(pScratch, pTexture, VN_SFX_BLEND_OVER_NO_ALPHA, VN_SFX_WHITE);
        }
}

// Clears only a target that already exists and never creates one. It opens and closes the target
// itself, so it must not be called between BeginAccumulatePass and EndAccumulatePass.
void VnSfxManager::ClearAccumulateTarget()
{
    if (!m_uiEnableAccumulate || !WindowAllowsPasses()) return;
    VnDefRenderTextureNode* pTexture = GetAccumulateTexture();
    if (!pTexture || !pTexture->BeginRender(1)) return;
    pTexture->Clear(1, kOpaqueBlack);
    pTexture->EndRender();
}
