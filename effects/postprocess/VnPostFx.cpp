/*
 * Supplies the building blocks a screen filter assembles its draw from: look-ups of windows and
 * sizes, edits of material and sampler words, and quads over the current target or into a texture.
 * The setters for layers, programs, blends and constants only change fields of the material, so
 * they come first, then Apply, then the quad that draws with it. Managers are looked up at call
 * time, and where one is absent the helpers give null, zero or a default size, or do nothing.
 * Apart from the record of messages kept by LogOnce, no state is held between calls.
 */
#include "effects/postprocess/VnPostFx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnEditorMenu.h"
#include "core/object/VnTypeRecord.h"
#include "effects/VnSfxIcon.h"
#include "effects/VnSfxManager.h"
#include "host/gpu/VnGpuTypes.h"
#include "render/core/VnBlitManager.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/core/VnPostProcessManager.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnResTexture.h"

namespace VnPostFx
{
namespace
{
VnWindowManagerBase* Windows() { return VnWindowManagerBase::GetInstance(); }
} // namespace

VnSfxManager* Sfx() { return VnSfxManager::GetInstance(); }

VnSgWindowNode* CurrentWindow()
{
    VnWindowManagerBase* p = Windows();
    return p ? p->GetCurrentWindow() : nullptr;
}

VnSgWindowNode* RenderWindow()
{
    VnWindowManagerBase* p = Windows();
    if (!p) return nullptr;
    // While no window is being rendered this is null, and the current window stands in for it.
    VnSgWindowNode* pWindow = p->GetRenderingWindow();
    return pWindow ? pWindow : p->GetCurrentWindow();
}

bool AllowsPost(const VnSgWindowNode* pWindow) { return pWindow && !(pWindow->GetBaseFlags() & VN_BF_NO_POST_EFFECTS); }

bool IsTargetWindow(const VnSgWindowNode* pWindow) { return pWindow && pWindow->GetRenderTarget() != nullptr; }

bool TexturesOff()
{
    VnWindowManagerBase* p = Windows();
    // Without a window manager the answer is false, so textures count as on.
    return p && (p->m_uiRenderDebugWord & 2u) != 0;
}

bool Submit(VnNodeBase* pNode, int32_t iList)
{
    VnSgWindowNode* pWindow = CurrentWindow();
    // False covers both a missing current window and a command the window did not take.
    return pWindow && pWindow->AppendNodeCommand(iList, pNode) != 0;
}

void VirtualSize(float& fWidth, float& fHeight)
{
    VnWindowManagerBase* p = Windows();
    // The fallback matches the 1000 x 1000 virtual screen, so FullQuad still gets a real size.
    fWidth = p ? p->GetVirtualWidth() : 1000.0f;
    fHeight = p ? p->GetVirtualHeight() : 1000.0f;
}

void TargetSize(uint32_t& uiWidth, uint32_t& uiHeight)
{
    uiWidth = uiHeight = 0;
    if (VnWindowManagerBase* p = Windows()) {
        uiWidth = p->GetTargetWidth();
        uiHeight = p->GetTargetHeight();
        // One zero dimension replaces both, so the result never mixes a target's width with the
        // back buffer's height.
        if (!uiWidth || !uiHeight) p->GetBackBufferSize(uiWidth, uiHeight);
    }
}

void BackBufferSize(uint32_t& uiWidth, uint32_t& uiHeight)
{
    uiWidth = uiHeight = 0;
    if (VnWindowManagerBase* p = Windows()) p->GetBackBufferSize(uiWidth, uiHeight);
}

// Both outputs are written even on failure, as zeros, so callers may pass uninitialised variables.
// True means that neither dimension is zero.
bool TextureSize(const VnDefTextureNode* pTexture, uint32_t& uiWidth, uint32_t& uiHeight)
{
    const VnResTexture* pResource = pTexture ? pTexture->GetTextureResource() : nullptr;
    uiWidth = pResource ? pResource->m_uiWidth : 0;
    uiHeight = pResource ? pResource->m_uiHeight : 0;
    return uiWidth && uiHeight;
}

VnDefRenderTextureNode* Pool(uint32_t uiKind, uint32_t uiWidth, uint32_t uiHeight, uint32_t uiFormat)
{
    VnPostProcessManager* pPool = VnPostProcessManager::GetInstance();
    // TargetSize yields a zero width when there is no window manager; such a request never reaches
    // the pool.
    if (!pPool || !uiWidth) return nullptr;
    VnNodeBase* pNode = pPool->GetScreenMultipleRenderTarget(uiKind, uiWidth, uiHeight, uiFormat);
    // The pool returns a plain node, so its type is checked before the cast and any other type
    // becomes null.
    return pNode && pNode->IsKindOf(VnDefRenderTextureNode::ms_pTypeRecord)
               ? static_cast<VnDefRenderTextureNode*>(pNode)
               : nullptr;
}

void SetFilter(VnDefTextureNode* pTexture, uint32_t uiFilter, bool bMip)
{
    if (!pTexture) return;
    uint32_t uiState = pTexture->m_uiSamplingState;
    // Bits 0-1 and 2-3 take the same filter, and bits 4-5 change only with bMip. For example,
    // state 0x15 with filter 2 becomes 0x1A, or 0x2A with bMip.
    uiState = (uiState & ~0xFu) | (uiFilter & 3u) | ((uiFilter & 3u) << 2);
    if (bMip) uiState = (uiState & ~0x30u) | ((uiFilter & 3u) << 4);
    pTexture->m_uiSamplingState = uiState;
}

VnTNodeRef<VnDefMaterialNode> NewMaterial()
{
    VnTNodeRef<VnDefMaterialNode> material;
    if (VnMaterialManager* pManager = VnMaterialManager::GetInstance()) pManager->CreateMaterial(material);
    return material;
}

void SetStateBits(VnDefMaterialNode* pMaterial, uint32_t uiSet, uint32_t uiClear)
{
    // Clearing comes before setting, so a bit named in both masks ends up set.
    if (pMaterial) pMaterial->m_uiState0 = (pMaterial->m_uiState0 & ~uiClear) | uiSet;
}

void SetBlend(VnDefMaterialNode* pMaterial, uint32_t uiBlend)
{
    if (pMaterial) pMaterial->m_uiState0 = VnSetBits(pMaterial->m_uiState0, VN_MS0_BLEND_FUNC_SHIFT, 5, uiBlend);
}

void SetAlphaFunc(VnDefMaterialNode* pMaterial, uint32_t uiFunc)
{
    if (pMaterial) pMaterial->m_uiState0 = VnSetBits(pMaterial->m_uiState0, VN_MS0_ALPHA_FUNC_SHIFT, 3, uiFunc);
}

void SetDepthFunc(VnDefMaterialNode* pMaterial, uint32_t uiFunc)
{
    if (pMaterial) pMaterial->m_uiState0 = VnSetBits(pMaterial->m_uiState0, VN_MS0_DEPTH_FUNC_SHIFT, 3, uiFunc);
}

void SetProgram(VnDefMaterialNode* pMaterial, bool bCustom, uint32_t uiCode)
{
    if (!pMaterial) return;
    // The code sits in the eleven bits above bit 0, and bit 0 selects the custom set.
    // VN_SFX_BLUR_H (15) gives 0x1F in the low bits when custom and 0x1E when not.
    uint32_t uiWord = VnSetBits(pMaterial->m_auiShaderWords[0], 1, 11, uiCode);
    pMaterial->m_auiShaderWords[0] = bCustom ? (uiWord | 1u) : (uiWord & ~1u);
}

void SetLayer(VnDefMaterialNode* pMaterial, uint32_t uiLayer, VnDefTextureNode* pTexture)
{
    if (!pMaterial || uiLayer >= VN_MATERIAL_MAX_LAYERS) return;
    // Layer 2 on a material without layers adds three. A failed add returns at once, leaving the
    // texture unset, as the loop could not otherwise end.
    while (pMaterial->GetLayerCount() <= uiLayer)
        if (pMaterial->AddTextureLayer() < 0) return;
    pMaterial->SetLayerTexture(uiLayer, pTexture);
}

void SetOverlayPass(VnDefMaterialNode* pMaterial, bool bCustom, uint32_t uiProgram, uint32_t uiBlend)
{
    SetProgram(pMaterial, bCustom, uiProgram);
    SetStateBits(pMaterial, VN_MS0_ALPHA_BLEND, VN_MS0_ALPHA_TEST | VN_MS0_DEPTH_WRITE | VN_MS0_DEPTH);
    SetBlend(pMaterial, uiBlend);
}

void SetRenderConstant(VnDefMaterialNode* pMaterial, uint32_t i, const VnVector4& v)
{
    // The index is a position in the material's constant array, so the constant must have been
    // added before; an index past the end is ignored.
    if (!pMaterial || i >= pMaterial->GetPixelConstants().GetCount()) return;
    // The render side runs on the main thread, and the binder reads the copy of the buffer it is given:
    // both copies take the value, so that the pass draws with it whichever copy is bound.
    pMaterial->GetPixelConstants()[i].m_avValue[0] = v;
    pMaterial->GetPixelConstants()[i].m_avValue[1] = v;
}

void SetUpdateConstant(VnDefMaterialNode* pMaterial, uint32_t i, const VnVector4& v)
{
    // Makes the same two writes as SetRenderConstant, so whichever of the two is called last
    // before a draw decides the value.
    if (!pMaterial || i >= pMaterial->GetPixelConstants().GetCount()) return;
    // Frames are drawn on the main thread after their update: the value serves the next draw whichever
    // buffer the binder reads.
    pMaterial->GetPixelConstants()[i].m_avValue[0] = v;
    pMaterial->GetPixelConstants()[i].m_avValue[1] = v;
}

void AddTwoConstants(VnDefMaterialNode* pMaterial, const VnVector4& c0, const VnVector4& c1)
{
    if (!pMaterial) return;
    pMaterial->AddPixelConstant(0, c0, 0);
    pMaterial->AddPixelConstant(1, c1, 0);
    // Both buffers start with the value, so that the first rendered frame reads it.
    Vn_TArray<VnMaterialShaderConstant>& constants = pMaterial->GetPixelConstants();
    // The loop covers all constants of the material, including any added earlier, whose second
    // copy is replaced by the first.
    for (uint32_t i = 0; i < constants.GetCount(); ++i) constants[i].m_avValue[1] = constants[i].m_avValue[0];
}

bool Apply(VnDefMaterialNode* pMaterial) { return pMaterial && pMaterial->Apply() != 0; }

void ColourWrite(uint32_t uiMask)
{
    // Only the low four bits, one per colour channel, reach the device state.
    VnDeviceStateCache::GetInstance().SetRenderState(VnGpuRS_ColorWriteEnable, uiMask & 0xFu);
}

void CopyTarget(VnDefTextureNode* pTexture)
{
    if (VnBlitManager* pBlits = VnBlitManager::GetInstance()) pBlits->CopyRenderTarget(pTexture);
}

void Quad(uint32_t uiColour, float fX, float fY, float fWidth, float fHeight)
{
    VnBlitManager* pBlits = VnBlitManager::GetInstance();
    if (!pBlits) return;
    const float afPosition[3] = {fX, fY, 0.0f};
    pBlits->DrawQuad(uiColour, afPosition, fWidth, fHeight);
}

void FullQuad(uint32_t uiColour)
{
    float fWidth, fHeight;
    VirtualSize(fWidth, fHeight);
    Quad(uiColour, 0.0f, 0.0f, fWidth, fHeight);
}

void QuadInto(VnDefRenderTextureNode* pTarget, uint32_t uiColour)
{
    uint32_t uiWidth, uiHeight;
    if (!pTarget || !TextureSize(pTarget, uiWidth, uiHeight)) return;
    // A failed BeginRender returns before EndRender, so the two stay paired.
    if (!pTarget->BeginRender(0)) return;
    // An earlier pass may have left a narrower mask, which would keep some channels of the target
    // from being written.
    ColourWrite(0xF);
    // On a 256 x 128 texture the quad runs from -0.5 to 255.5 across and from -0.5 to 127.5 down.
    Quad(uiColour, -0.5f, -0.5f, static_cast<float>(uiWidth), static_cast<float>(uiHeight));
    ColourWrite(0xF);
    pTarget->EndRender();
}

void DrawInto(VnDefTextureNode* pSource, VnDefRenderTextureNode* pTarget, uint32_t uiBlend, uint32_t uiColour,
              uint32_t uiMask)
{
    VnBlitManager* pBlits = VnBlitManager::GetInstance();
    uint32_t uiWidth, uiHeight;
    if (!pBlits || !pSource || !pTarget || !TextureSize(pTarget, uiWidth, uiHeight)) return;
    const float afPosition[3] = {-0.5f, -0.5f, 0.0f};
    // The target is passed to the blit manager, so there is no BeginRender here, and the source
    // needs no material layer, unlike in QuadInto.
    pBlits->DrawTextureMasked(pSource, pTarget, uiMask, uiBlend, uiColour, afPosition, static_cast<float>(uiWidth),
                              static_cast<float>(uiHeight), 0);
}

// pAcross is written by the first pass and read by the second, so it must differ from both pSource
// and pInto. The source is not read after the first pass. On return the material still has pAcross
// on layer 0 and the VN_SFX_BLUR_V program, so a caller reusing it must set both again.
void BlurAcrossThenDown(VnDefMaterialNode* pMaterial, VnDefTextureNode* pSource, VnDefRenderTextureNode* pAcross,
                        VnDefRenderTextureNode* pInto)
{
    SetLayer(pMaterial, 0, pSource);
    SetProgram(pMaterial, true, VN_SFX_BLUR_H);
    Apply(pMaterial);
    QuadInto(pAcross, VN_SFX_WHITE);
    SetLayer(pMaterial, 0, pAcross);
    SetProgram(pMaterial, true, VN_SFX_BLUR_V);
    Apply(pMaterial);
    QuadInto(pInto, VN_SFX_WHITE);
}

void FillTarget(VnDefTextureNode* pTarget, uint32_t uiMask, uint32_t uiColour)
{
    auto* pRender = pTarget && pTarget->IsKindOf(VnDefRenderTextureNode::ms_pTypeRecord)
                        ? static_cast<VnDefRenderTextureNode*>(pTarget)
                        : nullptr;
    VnBlitManager* pBlits = VnBlitManager::GetInstance();
    uint32_t uiWidth, uiHeight;
    // BeginRender is tested last, so when an earlier check fails there is no open target to end.
    if (!pBlits || !pRender || !TextureSize(pRender, uiWidth, uiHeight) || !pRender->BeginRender(0)) return;
    // The blit manager's own fill covers the virtual screen; in the texture's pixels that is
    // at least the whole texture for every pooled size up to 1000 pixels, so fill it here.
    pBlits->FillBlend(uiMask, uiColour, VN_SFX_BLEND_OVER);
    // A 1280 x 720 target comes here because of its width, while 512 x 512 is already covered.
    // DrawQuad takes no mask, so the mask is set around it and then returned to all channels for
    // later draws.
    if (uiWidth > 1000 || uiHeight > 1000) {
        const float afOrigin[3] = {0.0f, 0.0f, 0.0f};
        ColourWrite(uiMask);
        pBlits->DrawQuad(uiColour, afOrigin, static_cast<float>(uiWidth), static_cast<float>(uiHeight));
        ColourWrite(0xF);
    }
    pRender->EndRender();
}

void LogOnce(const VnNodeBase* pNode, uint32_t uiReason, const char* pcText)
{
    static std::mutex s_lock;
    // Shared by all callers and guarded by the lock; the node's address serves only as a key and
    // is never followed from here.
    static std::set<std::pair<const VnNodeBase*, uint32_t>> s_said;
    {
        std::lock_guard<std::mutex> guard(s_lock);
        // The insert reports false for a pair already present, which is what silences the repeat.
        if (!s_said.insert({pNode, uiReason}).second) return;
        // Bounds the memory: the insert that brings the set to 4097 pairs empties it, after which
        // earlier messages can appear once more. The lock is released before the message is
        // logged.
        if (s_said.size() > 4096) s_said.clear();
    }
    VnLog("%s: %s", pNode ? pNode->GetNameOrNoName() : "NoName", pcText);
}
} // namespace VnPostFx

void VnSfxDeclareDefinition(VnTypeRecord* pRecord, VnEditorMenu* pMenu, int iKind)
{
    // Reached through DeclareAttributes of the classes made by VN_SFX_DEFINITION. Kind 0 needs
    // only the menu and kind 1 only the record; if the one needed is null, nothing is declared.
    // The menu item carries a fixed class id, whichever definition asks for it.
    if (iKind == 0) {
        if (pMenu) pMenu->AddItem("Add FilterColour", 1, 1, 1, VN_CLASSID("VXFC"));
    } else if (iKind == 1 && pRecord) {
        pRecord->SetIcon(VN_SFX_ICON);
        pRecord->SetIcon2(VN_SFX_ICON);
    }
}
