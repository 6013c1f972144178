// What every screen filter shares: the gates of its Render (the window's
// no-post-effects flag, textures off), the queueing of its one command, the
// pooled targets, the material fields that passes set before each quad, the
// colour-write mask and the full-screen quads. The renderer calls a queued
// filter back through PrepareRender (its command execution).
//
// Units: the blit programs map the virtual screen (1000 x 1000) onto the back
// buffer, and a render texture's own pixels onto the texture while it is the
// target; QuadInto and DrawInto below draw in those pixels, so that every
// pooled level is covered one texel to one pixel (the half-pixel offset of the
// original rasteriser kept: the device's half-pixel fix-up expects it).
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgNode.h"

class VnSgWindowNode;
class VnDefMaterialNode;
class VnDefTextureNode;
class VnDefRenderTextureNode;
class VnEditorMenu;
class VnAttribute;
class VnSfxManager;

// Effect programs of the custom set (ShaderCodeState with Sb_Custom).
enum VnSfxProgram : uint32_t
{
    VN_SFX_COLOUR_CHANGE = 3,
    VN_SFX_BLOOM_FILTER = 4,
    VN_SFX_GAMMA_LUMINANCE = 5,
    VN_SFX_DEPTH_OF_FIELD = 12,
    VN_SFX_HSV = 13,
    VN_SFX_BLUR_H = 15,
    VN_SFX_BLUR_V = 16,
    VN_SFX_LUMINANCE_2X2 = 17,
    VN_SFX_BRIGHT_PASS = 18,
    VN_SFX_GLARE_COMPOSITE = 19,
    VN_SFX_TINTED_COMPOSITE = 20,
    VN_SFX_COPY = 21,
    VN_SFX_TONE_MAP = 22,
    VN_SFX_LIGHT_SCATTER = 23,
};

// Blend functions of the material word.
enum VnSfxBlend : uint32_t
{
    VN_SFX_BLEND_OVER_NO_ALPHA = 1,
    VN_SFX_BLEND_OVER = 2,
    VN_SFX_BLEND_ADD = 3,
    VN_SFX_BLEND_ADD_NO_ALPHA = 4,
    VN_SFX_BLEND_SUB = 6,
    VN_SFX_BLEND_MUL = 7,
};

inline constexpr uint32_t VN_SFX_WHITE = 0xFFFFFFFFu;

namespace VnPostFx
{
// The effects manager (null before it exists).
VnSfxManager* Sfx();

// --- windows and gates ---
// The window whose lists are being filled (update side) and the one being drawn (render side).
VnSgWindowNode* CurrentWindow();
VnSgWindowNode* RenderWindow();
bool AllowsPost(const VnSgWindowNode* pWindow);
// A window that draws into a texture of its own instead of the back buffer.
bool IsTargetWindow(const VnSgWindowNode* pWindow);
// The renderer's debug switch that turns textures off.
bool TexturesOff();
// Queues the node's command on the list of the current window; false when it was dropped.
bool Submit(VnNodeBase* pNode, int32_t iList);

// --- sizes ---
void VirtualSize(float& fWidth, float& fHeight);
// The size in pixels of the target being drawn into (the back buffer's when no texture is).
void TargetSize(uint32_t& uiWidth, uint32_t& uiHeight);
void BackBufferSize(uint32_t& uiWidth, uint32_t& uiHeight);
bool TextureSize(const VnDefTextureNode* pTexture, uint32_t& uiWidth, uint32_t& uiHeight);

// --- pooled targets ---
VnDefRenderTextureNode* Pool(uint32_t uiKind, uint32_t uiWidth, uint32_t uiHeight, uint32_t uiFormat = 0);
// Minification, magnification (and with bMip the mip) filter: 1 point, 2 linear.
void SetFilter(VnDefTextureNode* pTexture, uint32_t uiFilter, bool bMip);

// --- materials ---
VnTNodeRef<VnDefMaterialNode> NewMaterial();
void SetStateBits(VnDefMaterialNode* pMaterial, uint32_t uiSet, uint32_t uiClear);
void SetBlend(VnDefMaterialNode* pMaterial, uint32_t uiBlend);
void SetAlphaFunc(VnDefMaterialNode* pMaterial, uint32_t uiFunc);
void SetDepthFunc(VnDefMaterialNode* pMaterial, uint32_t uiFunc);
// bCustom with the code selects the effect program; without it the generated shader of that kind.
void SetProgram(VnDefMaterialNode* pMaterial, bool bCustom, uint32_t uiCode);
// Puts the texture on the layer, adding layers up to it.
void SetLayer(VnDefMaterialNode* pMaterial, uint32_t uiLayer, VnDefTextureNode* pTexture);
// A pass laid over what is drawn: the program, blended as uiBlend, with no alpha test, depth test or depth writes.
void SetOverlayPass(VnDefMaterialNode* pMaterial, bool bCustom, uint32_t uiProgram, uint32_t uiBlend);
// Pixel constant i (registers in the order added): the render buffer's copy, or the update buffer's.
void SetRenderConstant(VnDefMaterialNode* pMaterial, uint32_t i, const VnVector4& v);
void SetUpdateConstant(VnDefMaterialNode* pMaterial, uint32_t i, const VnVector4& v);
// Adds constants for registers 0 and 1 with the value in both buffers.
void AddTwoConstants(VnDefMaterialNode* pMaterial, const VnVector4& c0, const VnVector4& c1);
bool Apply(VnDefMaterialNode* pMaterial);

// --- drawing ---
// The cached colour-write mask (only set when it differs).
void ColourWrite(uint32_t uiMask);
// Copies the current render target into the texture.
void CopyTarget(VnDefTextureNode* pTexture);
// A quad of the applied material over the current target at a virtual position and size.
void Quad(uint32_t uiColour, float fX, float fY, float fWidth, float fHeight);
// A quad of the applied material over the whole current (entry) target.
void FullQuad(uint32_t uiColour);
// Renders into the texture (without depth) a quad of the applied material over all of it.
void QuadInto(VnDefRenderTextureNode* pTarget, uint32_t uiColour);
// The blit manager's textured draw of the source over all of the target, one texel to a pixel.
void DrawInto(VnDefTextureNode* pSource, VnDefRenderTextureNode* pTarget, uint32_t uiBlend, uint32_t uiColour,
              uint32_t uiMask = 0xF);
// One pass of the separable blur: the source blurred across into pAcross, then that blurred down into pInto, by
// the material with its constants as they are (0: one source texel's size, 1: the weights).
void BlurAcrossThenDown(VnDefMaterialNode* pMaterial, VnDefTextureNode* pSource, VnDefRenderTextureNode* pAcross,
                        VnDefRenderTextureNode* pInto);
// Fills the channels of the mask of the texture with the colour.
void FillTarget(VnDefTextureNode* pTarget, uint32_t uiMask, uint32_t uiColour);

// Logs one message per node and reason for input that a filter clamps or skips.
void LogOnce(const VnNodeBase* pNode, uint32_t uiReason, const char* pcText);
} // namespace VnPostFx

// The shared definition behaviour: a definition that creates its instance,
// optionally with m_ActiveRender cleared (filters that wait for a Trigger).
template <typename Instance>
int VnCreateFilterInstance(VnDefNode* pDefinition, VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                           VnSgNode* pParent, int iCreateChildren, bool bWaitForTrigger)
{
    VnTNodeRef<Instance> instance(new Instance());
    pDefinition->InitInstance(instance, uiKey, pcName, pParent, iCreateChildren, 1);
    if (bWaitForTrigger) instance->ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
    out = instance.Get();
    return 1;
}

// Declares a filter definition: DeclareAttributes as the filter's family
// declares it (kind 0: the "Add FilterColour" item; 1: the icon; 2: nothing).
#define VN_SFX_DEFINITION(DefClass, InstClass, iKind, bWait)                                                           \
    class DefClass : public VnDefNode                                                                                  \
    {                                                                                                                  \
        VN_DECLARE_TYPE(DefClass)                                                                                      \
                                                                                                                       \
    public:                                                                                                            \
        void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override                                      \
        {                                                                                                              \
            VnSfxDeclareDefinition(ms_pTypeRecord, pMenu, iKind);                                                      \
            (void)pTable;                                                                                              \
        }                                                                                                              \
        int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,           \
                           int iCreateChildren) override                                                               \
        {                                                                                                              \
            return VnCreateFilterInstance<InstClass>(this, out, uiKey, pcName, pParent, iCreateChildren, bWait);       \
        }                                                                                                              \
    };

void VnSfxDeclareDefinition(VnTypeRecord* pRecord, VnEditorMenu* pMenu, int iKind);
