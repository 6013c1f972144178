/*
 * Stands in for the renderer's texture, material and scene services, so tests can run render code
 * and then read what it asked for. The texture and material services keep the nodes they make
 * alive and hold their state in plain members. Calls such as beginning a target or applying a
 * material are written to a log as short text, and optional callbacks let a test act at those
 * points. A node that is not of the expected test class is answered with zero or null, or ignored.
 * Install puts the whole set into the seams.
 */
#include "tests/support/engine/VnTestRenderSeams.h"

#include <cstdio>

#include "host/gpu/VnGpuResource.h"
#include "render/core/VnRenderList.h"

namespace
{
std::string SeamHex(uint32_t ui)
{
    // Upper case with no prefix or padding, so 255 is logged as FF and 0 as 0; expected texts in
    // tests need the same form.
    char ac[16];
    std::snprintf(ac, sizeof(ac), "%X", ui);
    return ac;
}
// A null or unnamed node is logged as a question mark.
std::string SeamNameOf(VnNodeBase* pNode) { return pNode && pNode->GetName() ? pNode->GetName() : "?"; }
} // namespace

// An empty prefix keeps every call. With tex.begin:A:0, mat.apply:- and tex.end:A in the log, the
// prefix tex. gives tex.begin:A:0,tex.end:A. No match gives an empty string.
std::string VnTestRenderLog::Joined(const std::string& sPrefix) const
{
    std::string s;
    for (const std::string& sCall : m_calls) {
        if (!sPrefix.empty() && sCall.compare(0, sPrefix.size(), sPrefix) != 0) continue;
        if (!s.empty()) s += ',';
        s += sCall;
    }
    return s;
}

size_t VnTestRenderLog::Count(const std::string& sCall) const
{
    size_t n = 0;
    // The whole text has to match, unlike the prefix in Joined: tex.end does not count tex.end:A.
    for (const std::string& s : m_calls) n += s == sCall ? 1 : 0;
    return n;
}

// ---------------------------------------------------------------------------

VnTestTextureServices::~VnTestTextureServices()
{
    // The white texture is held twice, by m_white and by m_made, so both have to let go of it.
    m_white.Release();
    m_made.clear();
}

VnTNodeRef<VnTestTexture> VnTestTextureServices::MakeTexture(const char* pcName, uint32_t uiWidth, uint32_t uiHeight,
                                                             uint32_t uiFlags)
{
    VnTNodeRef<VnTestTexture> texture(new VnTestTexture());
    texture->SetName(pcName);
    texture->m_uiWidth = uiWidth;
    texture->m_uiHeight = uiHeight;
    texture->m_uiFlags = uiFlags;
    // This reference keeps the texture alive after the caller has dropped its own, so a test can
    // still inspect it.
    m_made.push_back(VnNodeRef(texture.Get()));
    // The callback sees the name, size and flags already set, and runs before the caller receives
    // the texture.
    if (m_onCreate) m_onCreate(texture.Get());
    return texture;
}

int VnTestTextureServices::CreateRenderTexture(VnNodeRef& out, const char* pcName, uint32_t uiWidth, uint32_t uiHeight,
                                               uint32_t uiFlags, uint32_t, const uint32_t*, VnNodeBase*)
{
    // Logged before the failure check, so refused creations show up too. A 256 by 128 texture with
    // flags 16 gives tex.create:256x128:10, the flags being in hex.
    m_log.Add("tex.create:" + std::to_string(uiWidth) + "x" + std::to_string(uiHeight) + ":" + SeamHex(uiFlags));
    // Released first, so a failed creation leaves out null and not holding an earlier texture.
    out.Release();
    // A positive count fails that many creations: with 2, two calls return 0 and the third
    // succeeds. A negative value is not counted down, so creations fail until the test changes it.
    if (m_iFailCreates != 0) {
        if (m_iFailCreates > 0) --m_iFailCreates;
        return 0;
    }
    VnTNodeRef<VnTestTexture> texture = MakeTexture(pcName, uiWidth, uiHeight, uiFlags);
    out = texture.Get();
    return 1;
}

VnNodeBase* VnTestTextureServices::GetWhiteTexture()
{
    // Made on the first request and shared afterwards. It goes through MakeTexture directly, so
    // m_onCreate runs but no tex.create line is logged, and m_iFailCreates has no effect on it.
    if (!m_white) m_white = MakeTexture("White", 1, 1).Get();
    return m_white.Get();
}

// Null and nodes of another class both come out as null, which the methods below turn into a zero
// answer or no action.
static VnTestTexture* SeamTexture(VnNodeBase* p) { return dynamic_cast<VnTestTexture*>(p); }

int VnTestTextureServices::GetTextureSize(VnNodeBase* pTexture, uint32_t& uiWidth, uint32_t& uiHeight)
{
    VnTestTexture* p = SeamTexture(pTexture);
    uiWidth = p ? p->m_uiWidth : 0;
    uiHeight = p ? p->m_uiHeight : 0;
    return p ? 1 : 0;
}

uint32_t VnTestTextureServices::GetTextureFlags(VnNodeBase* pTexture)
{
    VnTestTexture* p = SeamTexture(pTexture);
    return p ? p->m_uiFlags : 0;
}

void VnTestTextureServices::ClearTextureFlagBits(VnNodeBase* pTexture, uint32_t uiBits)
{
    if (VnTestTexture* p = SeamTexture(pTexture)) p->m_uiFlags &= ~uiBits;
}

uint32_t VnTestTextureServices::GetResourceFlags(VnNodeBase* pTexture)
{
    VnTestTexture* p = SeamTexture(pTexture);
    return p ? p->m_uiResourceFlags : 0;
}

void VnTestTextureServices::SetResourceFlagBits(VnNodeBase* pTexture, uint32_t uiBits)
{
    if (VnTestTexture* p = SeamTexture(pTexture)) p->m_uiResourceFlags |= uiBits;
}

uint32_t VnTestTextureServices::GetFrameStamp(VnNodeBase* pTexture)
{
    VnTestTexture* p = SeamTexture(pTexture);
    return p ? p->m_uiFrameStamp : 0;
}

void VnTestTextureServices::GetScreenAlignOffset(VnNodeBase* pTexture, float afOffset[3])
{
    VnTestTexture* p = SeamTexture(pTexture);
    for (int i = 0; i < 3; ++i) afOffset[i] = p ? p->m_afAlignOffset[i] : 0.0f;
}

VnGpuSurface* VnTestTextureServices::GetSurface(VnNodeBase* pTexture, uint32_t uiFace, uint32_t uiLevel)
{
    // The request is logged even when no surface comes back, which is the case without an
    // m_onSurface callback or for a node that is no test texture.
    m_log.Add("tex.surface:" + SeamNameOf(pTexture) + ":" + std::to_string(uiFace) + ":" + std::to_string(uiLevel));
    VnTestTexture* p = SeamTexture(pTexture);
    return p && m_onSurface ? m_onSurface(p, uiFace, uiLevel) : nullptr;
}

uint32_t VnTestTextureServices::GetRenderLevel(VnNodeBase* pTexture)
{
    VnTestTexture* p = SeamTexture(pTexture);
    return p ? p->m_uiRenderLevel : 0;
}

void VnTestTextureServices::BeginRenderInto(VnNodeBase* pTexture, uint32_t uiFace)
{
    m_log.Add("tex.begin:" + SeamNameOf(pTexture) + ":" + std::to_string(uiFace));
    if (VnTestTexture* p = SeamTexture(pTexture); p && m_onBegin) m_onBegin(p, uiFace);
}

void VnTestTextureServices::EndRenderInto(VnNodeBase* pTexture)
{
    m_log.Add("tex.end:" + SeamNameOf(pTexture));
    if (VnTestTexture* p = SeamTexture(pTexture); p && m_onEnd) m_onEnd(p);
}

void VnTestTextureServices::ClearTarget(VnNodeBase* pTexture, uint32_t uiFlags, uint32_t uiColour)
{
    // The flags are written in decimal and the colour in hex: flags 3 and colour 0xFF000000 on a
    // texture named A give tex.clear:A:3:FF000000.
    m_log.Add("tex.clear:" + SeamNameOf(pTexture) + ":" + std::to_string(uiFlags) + ":" + SeamHex(uiColour));
    if (VnTestTexture* p = SeamTexture(pTexture); p && m_onClear) m_onClear(p, uiFlags, uiColour);
}

// ---------------------------------------------------------------------------

static VnTestMaterial* SeamMaterial(VnNodeBase* p) { return dynamic_cast<VnTestMaterial*>(p); }

int VnTestMaterialServices::CreateMaterial(VnNodeRef& out)
{
    m_log.Add("mat.create");
    VnTNodeRef<VnTestMaterial> material(new VnTestMaterial());
    // Kept in the list FindMaterial searches, so the material can be found there once it has been
    // given a name.
    m_made.push_back(VnNodeRef(material.Get()));
    out = material.Get();
    return 1;
}

int VnTestMaterialServices::FindMaterial(VnNodeRef& out, const char* pcName)
{
    // The first material with the name is returned, so repeated requests share one. A null name
    // matches nothing, and each such request makes another material.
    for (VnNodeRef& material : m_made) {
        if (material->GetName() && pcName && std::string(material->GetName()) == pcName) {
            out = material.Get();
            return 1;
        }
    }
    // Made on first request, so that tests see the names asked for.
    VnTNodeRef<VnTestMaterial> material(new VnTestMaterial());
    material->SetName(pcName);
    m_made.push_back(VnNodeRef(material.Get()));
    out = material.Get();
    return 1;
}

void VnTestMaterialServices::SetMapSwitches(uint32_t uiNormal, uint32_t uiGloss)
{
    m_uiNormalMaps = uiNormal;
    m_uiGlossMaps = uiGloss;
}

void VnTestMaterialServices::AddTextureLayer(VnNodeBase* pMaterial)
{
    if (VnTestMaterial* p = SeamMaterial(pMaterial)) ++p->m_uiLayers;
}

void VnTestMaterialServices::ClearTextureLayers(VnNodeBase* pMaterial)
{
    if (VnTestMaterial* p = SeamMaterial(pMaterial)) {
        p->m_uiLayers = 0;
        p->m_layer0.Release();
    }
}

void VnTestMaterialServices::SetLayerTexture(VnNodeBase* pMaterial, VnNodeBase* pTexture)
{
    // There is one texture slot however many layers were added, so a later texture replaces the
    // earlier one. The layer count is left as it is.
    if (VnTestMaterial* p = SeamMaterial(pMaterial)) p->m_layer0 = pTexture;
}

VnNodeBase* VnTestMaterialServices::GetLayerTexture(VnNodeBase* pMaterial)
{
    VnTestMaterial* p = SeamMaterial(pMaterial);
    return p ? p->m_layer0.Get() : nullptr;
}

uint32_t VnTestMaterialServices::GetBasicState(VnNodeBase* pMaterial)
{
    VnTestMaterial* p = SeamMaterial(pMaterial);
    return p ? p->m_uiBasic : 0;
}

void VnTestMaterialServices::SetBasicState(VnNodeBase* pMaterial, uint32_t uiWord)
{
    // The whole word is replaced, unlike SetResourceFlagBits, which adds bits to those already
    // set.
    if (VnTestMaterial* p = SeamMaterial(pMaterial)) p->m_uiBasic = uiWord;
}

uint32_t VnTestMaterialServices::GetShaderCodeState(VnNodeBase* pMaterial)
{
    VnTestMaterial* p = SeamMaterial(pMaterial);
    return p ? p->m_uiCode : 0;
}

void VnTestMaterialServices::SetShaderCodeState(VnNodeBase* pMaterial, uint32_t uiWord)
{
    if (VnTestMaterial* p = SeamMaterial(pMaterial)) p->m_uiCode = uiWord;
}

void VnTestMaterialServices::ApplyMaterial(VnNodeBase* pMaterial)
{
    VnTestMaterial* p = SeamMaterial(pMaterial);
    // A material with no texture and a node that is no test material both log mat.apply:-, but
    // m_onApply runs for the first and not for the second.
    m_log.Add("mat.apply:" + (p && p->m_layer0 ? SeamNameOf(p->m_layer0.Get()) : std::string("-")));
    if (p && m_onApply) m_onApply(p);
}

// ---------------------------------------------------------------------------

void VnTestSceneRenderServices::DrawMesh(VnNodeBase* pMesh, VnRenderCommand& command)
{
    // A null or unnamed mesh is logged by the command's key, so the order of draws can still be
    // followed. std::to_string writes a floating-point key with six decimals, 1.5 as 1.500000.
    m_log.Add("mesh:" + (pMesh && pMesh->GetName() ? std::string(pMesh->GetName()) : std::to_string(command.m_fKey)));
    if (m_onDraw) m_onDraw(pMesh, command);
}

void VnTestRenderSeams::Install()
{
    // The seams are given the addresses of this object's members, so it has to stay in place for
    // as long as they are used.
    VnSeams::SetTextures(&m_textures);
    VnSeams::SetMaterials(&m_materials);
    VnSeams::SetSceneRender(&m_scene);
    VnSeams::SetEffects(&m_effects);
    VnSeams::SetPrims(&m_prims);
    VnSeams::SetOverlay(&m_overlay);
    VnSeams::SetAudioListener(&m_listener);
    VnSeams::SetParticleFrames(&m_particles);
}

void VnTestTextureServices::SurfacesFromDeviceTextures()
{
    // Replaces any m_onSurface set before. Each texture asked for a surface must already have
    // m_pUser pointing to a VnGpuBaseTexture, because the cast checks neither the type nor null.
    m_onSurface = [](VnTestTexture* p, uint32_t uiFace, uint32_t uiLevel) -> VnGpuSurface* {
        auto* pTexture = static_cast<VnGpuBaseTexture*>(p->m_pUser);
        // Levels and faces count from 0: with three levels and one face, level 2 of face 0 gives a
        // surface, while level 3 or face 1 gives null.
        return uiLevel < pTexture->GetLevelCount() && uiFace < pTexture->GetFaceCount()
                   ? pTexture->PeekSurface(uiFace, uiLevel)
                   : nullptr;
    };
}
