/*
 * Draws flat quads in virtual screen units, textured, with a caller's material or as plain fills,
 * into the current render target or one the caller names. A draw puts its texture and state on the
 * shared quad material, or applies the caller's, then goes through BuildQuad to DrawVertices,
 * which binds the blit vertex layout and issues the draw. OnInit must have created the quad
 * material before textured draws and fills can apply their own state. That material is reused, so
 * state set by one call stays until another changes it.
 */
#include "render/core/VnBlitManager.h"

#include "core/object/VnLatestInstance.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnMaterialServices.h"
#include "core/seams/VnSceneRenderServices.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnTextureServices.h"
#include "host/gpu/VnGpuDevice.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/core/VnRenderList.h"
#include "render/core/VnShaderProgram.h"
#include "render/core/VnWindowManagerBase.h"

namespace
{
// One declaration for every blit manager of the process, and the device it belongs to.
VnGpuVertexDeclaration* g_pDeclaration = nullptr;
VnGpuDevice* g_pDeclarationDevice = nullptr;

// Offsets must follow VnBlitVertex: the four position floats take bytes 0 to 15, the colour 16 to
// 19, and the UV pair starts at 20. m_uiUnused has no entry here; the draw steps over it through
// sizeof(VnBlitVertex).
const VnGpuVertexElement s_aBlitElements[] = {
    {0, 0, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Position, 0},
    {0, 16, VnGpuDecl_D3DColor, 0, VnGpuDeclUsage_Color, 0},
    {0, 20, VnGpuDecl_Float2, 0, VnGpuDeclUsage_TexCoord, 0},
    VnGpuDeclEnd,
};

constexpr uint32_t VN_COLOUR_WRITE_ALL = 0xF;
// Shader-code state bits the blit materials clear and set.
constexpr uint32_t VN_BLIT_CODE_CLEAR = 0x76;
// The fill mask is the blit mask plus bit 0. A state of 0x77 becomes 0x09 under the blit masks and
// 0x08 under the fill masks, once VN_BLIT_CODE_SET is added.
constexpr uint32_t VN_FILL_CODE_CLEAR = 0x77;
constexpr uint32_t VN_BLIT_CODE_SET = 0x08;

uint32_t BlitSetBlend(uint32_t uiWord, uint32_t uiBlend)
{
    return VnSetStateField(uiWord, VN_MATERIAL_BLEND_FUNC_SHIFT, VN_MATERIAL_BLEND_FIELD_MASK, uiBlend);
}

void BlitVirtualSize(float& fWidth, float& fHeight)
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    fWidth = pWindows ? pWindows->GetVirtualWidth() : 1000.0f;
    fHeight = pWindows ? pWindows->GetVirtualHeight() : 1000.0f;
}
} // namespace

// ---------------------------------------------------------------------------
// VnBlitManagerBase

void VnBlitManagerBase::PingPong(VnNodeBase* pA, VnNodeBase* pB, int32_t iPasses)
{
    if (!pA || !pB || iPasses < 1) return;
    float fWidth, fHeight;
    BlitVirtualSize(fWidth, fHeight);
    const uint32_t uiColour = VnGetRenderSettings().m_uiBlurColour;
    VnTextureServices& textures = VnSeams::Textures();
    // A pass draws A into B and then B back into A, so the result ends in A: 3 passes make 6
    // draws. The align offset is asked of the texture being drawn into.
    for (int32_t i = 0; i < iPasses; ++i) {
        float afOffset[3];
        textures.GetScreenAlignOffset(pB, afOffset);
        DrawTexture(pA, pB, VN_BLEND_OVER_NO_ALPHA, uiColour, afOffset, fWidth, fHeight, 0);
        textures.GetScreenAlignOffset(pA, afOffset);
        DrawTexture(pB, pA, VN_BLEND_OVER_NO_ALPHA, uiColour, afOffset, fWidth, fHeight, 0);
    }
}

// ---------------------------------------------------------------------------
// VnBlitManager

VnManagerBase* VnBlitManager::ms_pInstance = nullptr;

VnBlitManager::VnBlitManager() = default;

VnBlitManager::~VnBlitManager()
{
    VnLatestInstance<VnBlitManager>::Forget(this);
    m_quadMaterial.Release();
    m_secondMaterial.Release();
}

VnBlitManager* VnBlitManager::GetInstance() { return VnLatestInstance<VnBlitManager>::Get(ms_pInstance); }

void VnBlitManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("Sfx");
}

void VnBlitManager::Cleanup()
{
    VnMaterialServices& materials = VnSeams::Materials();
    if (m_quadMaterial) materials.ClearTextureLayers(m_quadMaterial.Get());
    if (m_secondMaterial) materials.ClearTextureLayers(m_secondMaterial.Get());
    m_quadMaterial.Release();
    m_secondMaterial.Release();
    VnManagerBase::Cleanup();
}

void VnBlitManager::PrepareMaterial(VnNodeBase* pMaterial)
{
    if (!pMaterial) return;
    VnMaterialServices& materials = VnSeams::Materials();
    materials.AddTextureLayer(pMaterial);
    materials.SetLayerTexture(pMaterial, nullptr);
    materials.SetShaderCodeState(pMaterial,
                                 (materials.GetShaderCodeState(pMaterial) & ~VN_BLIT_CODE_CLEAR) | VN_BLIT_CODE_SET);
    uint32_t uiBasic = materials.GetBasicState(pMaterial) | VN_MATERIAL_ALPHA_BLEND | VN_MATERIAL_ALPHA_TEST;
    // The depth function ALWAYS lets a quad pass whatever depth is already in the buffer.
    uiBasic =
        VnSetStateField(uiBasic, VN_MATERIAL_DEPTH_FUNC_SHIFT, VN_MATERIAL_FUNC_FIELD_MASK, VN_MATERIAL_FUNC_ALWAYS);
    materials.SetBasicState(pMaterial, BlitSetBlend(uiBasic, VN_BLEND_OVER));
}

int VnBlitManager::OnInit()
{
    VnManagerBase::OnInit();
    VnMaterialServices& materials = VnSeams::Materials();
    materials.CreateMaterial(m_quadMaterial);
    materials.CreateMaterial(m_secondMaterial);
    PrepareMaterial(m_quadMaterial.Get());
    PrepareMaterial(m_secondMaterial.Get());
    return 1;
}

int VnBlitManager::Open()
{
    VnManagerBase::Open();
    // Called for its effect: the declaration is made and handed to VnShaderProgram before the
    // first draw. A null result is not fatal, as DrawVertices asks again.
    GetDeclaration();
    VnLatestInstance<VnBlitManager>::Remember(this);
    return 1;
}

int VnBlitManager::Close()
{
    // VnShaderProgram drops its pointer first, so that it does not keep a released declaration; a
    // different one set there is left in place.
    if (VnShaderProgram::GetBlitDeclaration() == g_pDeclaration) VnShaderProgram::SetBlitDeclaration(nullptr);
    // The declaration is released just when it belongs to the current device. After this the next
    // GetDeclaration, from whichever blit manager, makes a new one.
    if (g_pDeclaration && g_pDeclarationDevice == VnGetRenderDevice()) g_pDeclaration->Release();
    g_pDeclaration = nullptr;
    g_pDeclarationDevice = nullptr;
    m_quadMaterial.Release();
    m_secondMaterial.Release();
    VnLatestInstance<VnBlitManager>::Forget(this);
    return VnManagerBase::Close();
}

VnGpuVertexDeclaration* VnBlitManager::GetDeclaration()
{
    VnGpuDevice* pDevice = VnGetRenderDevice();
    if (!pDevice) return nullptr;
    // A declaration made on another device went with that device.
    if (g_pDeclarationDevice != pDevice) g_pDeclaration = nullptr;
    if (!g_pDeclaration && pDevice->CreateVertexDeclaration(s_aBlitElements, &g_pDeclaration) != VnGpu_OK)
        g_pDeclaration = nullptr;
    g_pDeclarationDevice = pDevice;
    // Programs whose layout is empty draw blit vertices: they take this declaration.
    VnShaderProgram::SetBlitDeclaration(g_pDeclaration);
    return g_pDeclaration;
}

void VnBlitManager::SetVertexDeclaration()
{
    if (VnGpuVertexDeclaration* pDecl = GetDeclaration()) VnDeviceStateCache::GetInstance().SetVertexDeclaration(pDecl);
}

void VnBlitManager::SetColourWrite(uint32_t uiMask)
{
    VnDeviceStateCache::GetInstance().SetRenderState(VnGpuRS_ColorWriteEnable, uiMask & 0xF);
}

void VnBlitManager::BeginTarget(VnNodeBase* pTarget)
{
    // A null target means drawing into whatever is current, so EndTarget must get the same pointer
    // as BeginTarget to keep the two in step.
    if (pTarget) VnSeams::Textures().BeginRenderInto(pTarget, 0);
}

void VnBlitManager::EndTarget(VnNodeBase* pTarget)
{
    if (pTarget) VnSeams::Textures().EndRenderInto(pTarget);
}

void VnBlitManager::BuildQuad(VnBlitVertex aOut[6], float fX0, float fY0, float fX1, float fY1, float fZ,
                              uint32_t uiColour, float fU0, float fV0, float fU1, float fV1)
{
    // Two triangles without an index buffer share the diagonal from (X0, Y0) to (X1, Y1), so those
    // corners appear twice. Both run round the quad in the same direction, so culling treats them
    // alike.
    const float aafCorners[6][4] = {
        {fX0, fY0, fU0, fV0}, {fX1, fY0, fU1, fV0}, {fX1, fY1, fU1, fV1},
        {fX1, fY1, fU1, fV1}, {fX0, fY1, fU0, fV1}, {fX0, fY0, fU0, fV0},
    };
    for (int i = 0; i < 6; ++i) {
        aOut[i].m_afPosition[0] = aafCorners[i][0];
        aOut[i].m_afPosition[1] = aafCorners[i][1];
        aOut[i].m_afPosition[2] = fZ;
        aOut[i].m_afPosition[3] = 0.0f;
        aOut[i].m_uiColour = uiColour;
        aOut[i].m_afUv[0] = aafCorners[i][2];
        aOut[i].m_afUv[1] = aafCorners[i][3];
        aOut[i].m_uiUnused = 0;
    }
}

void VnBlitManager::DrawVertices(const VnBlitVertex* pVertices)
{
    // Callers pass arrays from their own stack, so the draw must be done with the vertices when it
    // returns.
    SetVertexDeclaration();
    if (VnGpuDevice* pDevice = VnGetRenderDevice())
        pDevice->DrawPrimitiveUP(VnGpuPrim_TriangleList, 2, pVertices, sizeof(VnBlitVertex));
    // The user-pointer draw left stream 0 unbound: the cache and the mesh drawer forget
    // it, so that the next mesh binds its streams again.
    VnDeviceStateCache::GetInstance().NoteUserPointerDraw(false);
    VnSeams::SceneRender().ClearLastDrawnMesh();
}

void VnBlitManager::DrawQuad(uint32_t uiColour, const float* pfPosition, float fWidth, float fHeight)
{
    DrawQuadUV(uiColour, pfPosition, fWidth, fHeight, nullptr, 0);
}

void VnBlitManager::DrawQuadEx(uint32_t uiColour, const float* pfPosition, float fWidth, float fHeight, uint32_t)
{
    DrawQuad(uiColour, pfPosition, fWidth, fHeight);
}

void VnBlitManager::DrawQuadUV(uint32_t uiColour, const float* pfPosition, float fWidth, float fHeight,
                               const float* pfUv, uint32_t)
{
    const float fX0 = pfPosition ? pfPosition[0] : 0.0f;
    const float fY0 = pfPosition ? pfPosition[1] : 0.0f;
    const float fZ = pfPosition ? pfPosition[2] : 0.0f;
    float fU0 = 0.0f, fV0 = 0.0f, fU1 = 1.0f, fV1 = 1.0f;
    // pfUv holds a corner and a size, not two corners: {0.25, 0.5, 0.5, 0.25} gives U from 0.25 to
    // 0.75 and V from 0.5 to 0.75. Without it the whole texture is used.
    if (pfUv) {
        fU0 = pfUv[0];
        fV0 = pfUv[1];
        fU1 = pfUv[0] + pfUv[2];
        fV1 = pfUv[1] + pfUv[3];
    }
    VnBlitVertex aVertices[6];
    BuildQuad(aVertices, fX0, fY0, fX0 + fWidth, fY0 + fHeight, fZ, uiColour, fU0, fV0, fU1, fV1);
    DrawVertices(aVertices);
}

void VnBlitManager::DrawTextureCommon(VnNodeBase* pTexture, VnNodeBase* pTarget, uint32_t uiBlend, uint32_t uiColour,
                                      const float* pfPosition, float fWidth, float fHeight, const float* pfUv,
                                      int iClear, bool bMask, uint32_t uiMask, bool bKeepTexture)
{
    VnMaterialServices& materials = VnSeams::Materials();
    VnNodeBase* pMaterial = m_quadMaterial.Get();
    if (pTarget) {
        BeginTarget(pTarget);
        // iClear has an effect just when a target is given; the current target is not cleared
        // here.
        if (iClear) VnSeams::Textures().ClearTarget(pTarget, 1, VnGetRenderSettings().m_uiTargetClearColour);
    }
    if (pMaterial) {
        materials.SetLayerTexture(pMaterial, pTexture);
        // The new bits go on top of the state the material already has, so the depth function from
        // PrepareMaterial stays. Depth writing goes off so that the quad leaves the depth buffer
        // as it was.
        uint32_t uiBasic = materials.GetBasicState(pMaterial) | VN_MATERIAL_ALPHA_BLEND | VN_MATERIAL_ALPHA_TEST;
        uiBasic = BlitSetBlend(uiBasic, uiBlend) & ~VN_MATERIAL_DEPTH_WRITE;
        materials.SetBasicState(pMaterial, uiBasic);
        materials.ApplyMaterial(pMaterial);
    }
    // The mask goes on right before the draw and is replaced afterwards by all channels, not by
    // the mask that was set before.
    if (bMask) SetColourWrite(uiMask & 0xF);
    DrawQuadUV(uiColour, pfPosition, fWidth, fHeight, pfUv, 0);
    if (bMask) SetColourWrite(VN_COLOUR_WRITE_ALL);
    // Takes the caller's texture off the shared material so that it does not go on pointing there
    // after the call. DrawTextureUV is the form that asks to keep it.
    if (pMaterial && !bKeepTexture) materials.SetLayerTexture(pMaterial, nullptr);
    EndTarget(pTarget);
}

void VnBlitManager::DrawTexture(VnNodeBase* pTexture, VnNodeBase* pTarget, uint32_t uiBlend, uint32_t uiColour,
                                const float* pfPosition, float fWidth, float fHeight, int iClear)
{
    DrawTextureCommon(pTexture, pTarget, uiBlend, uiColour, pfPosition, fWidth, fHeight, nullptr, iClear, false, 0,
                      false);
}

void VnBlitManager::DrawTextureUV(VnNodeBase* pTexture, VnNodeBase* pTarget, uint32_t uiBlend, uint32_t uiColour,
                                  const float* pfPosition, float fWidth, float fHeight, const float* pfUv, int iClear,
                                  uint32_t uiMask)
{
    DrawTextureCommon(pTexture, pTarget, uiBlend, uiColour, pfPosition, fWidth, fHeight, pfUv, iClear, true, uiMask,
                      true);
}

// uiMask comes before uiBlend here but last in DrawTextureUV. Both are uint32_t, so swapped
// arguments still compile.
void VnBlitManager::DrawTextureMasked(VnNodeBase* pTexture, VnNodeBase* pTarget, uint32_t uiMask, uint32_t uiBlend,
                                      uint32_t uiColour, const float* pfPosition, float fWidth, float fHeight,
                                      int iClear)
{
    DrawTextureCommon(pTexture, pTarget, uiBlend, uiColour, pfPosition, fWidth, fHeight, nullptr, iClear, true, uiMask,
                      false);
}

void VnBlitManager::DrawMaterial(VnNodeBase* pMaterial, VnNodeBase* pTarget, uint32_t uiColour, const float* pfPosition,
                                 float fWidth, float fHeight, int iClear)
{
    BeginTarget(pTarget);
    if (pTarget && iClear) VnSeams::Textures().ClearTarget(pTarget, 1, VnGetRenderSettings().m_uiTargetClearColour);
    // The caller's material is applied as it is, with no change to its blend or depth bits. With
    // none, the quad is drawn under the state applied last.
    if (pMaterial) VnSeams::Materials().ApplyMaterial(pMaterial);
    DrawQuad(uiColour, pfPosition, fWidth, fHeight);
    EndTarget(pTarget);
}

void VnBlitManager::FillTarget(VnNodeBase* pTarget, uint32_t uiMask, uint32_t uiColour)
{
    FillTargetBlend(pTarget, uiMask, uiColour, VN_BLEND_OVER);
}

void VnBlitManager::Fill(uint32_t uiMask, uint32_t uiColour) { FillBlend(uiMask, uiColour, VN_BLEND_OVER); }

void VnBlitManager::FillTargetBlend(VnNodeBase* pTarget, uint32_t uiMask, uint32_t uiColour, uint32_t uiBlend)
{
    BeginTarget(pTarget);
    FillBlend(uiMask, uiColour, uiBlend);
    EndTarget(pTarget);
}

void VnBlitManager::FillBlend(uint32_t uiMask, uint32_t uiColour, uint32_t uiBlend)
{
    VnMaterialServices& materials = VnSeams::Materials();
    if (VnNodeBase* pMaterial = m_quadMaterial.Get()) {
        materials.SetLayerTexture(pMaterial, VnSeams::Textures().GetWhiteTexture());
        // Keeps the low five bits of the blend value: 0x21 becomes 0x01.
        uint32_t uiBasic = BlitSetBlend(materials.GetBasicState(pMaterial), uiBlend & 0x1F);
        // A fill turns depth off altogether, where DrawTextureCommon stops just the writes.
        uiBasic &= ~(VN_MATERIAL_DEPTH_WRITE | VN_MATERIAL_DEPTH);
        uiBasic |= VN_MATERIAL_ALPHA_BLEND | VN_MATERIAL_ALPHA_TEST;
        // The alpha test stays on but lets everything pass, so a fill colour with alpha 0 is not
        // thrown away before blending.
        uiBasic = VnSetStateField(uiBasic, VN_MATERIAL_ALPHA_FUNC_SHIFT, VN_MATERIAL_FUNC_FIELD_MASK,
                                  VN_MATERIAL_FUNC_ALWAYS);
        uiBasic = VnSetStateField(uiBasic, VN_MATERIAL_DEPTH_FUNC_SHIFT, VN_MATERIAL_FUNC_FIELD_MASK,
                                  VN_MATERIAL_FUNC_ALWAYS);
        materials.SetBasicState(pMaterial, uiBasic);
        materials.SetShaderCodeState(pMaterial, (materials.GetShaderCodeState(pMaterial) & ~VN_FILL_CODE_CLEAR) |
                                                    VN_BLIT_CODE_SET);
        materials.ApplyMaterial(pMaterial);
    }
    SetColourWrite(uiMask & 0xF);
    float fWidth, fHeight;
    BlitVirtualSize(fWidth, fHeight);
    const float afOrigin[3] = {0.0f, 0.0f, 0.0f};
    DrawQuad(uiColour, afOrigin, fWidth, fHeight);
    SetColourWrite(VN_COLOUR_WRITE_ALL);
}

void VnBlitManager::ClearDepthStencil()
{
    SetColourWrite(0);
    // No rectangles are given, so the clear is not limited to parts of the target. The flags name
    // depth and stencil alone: depth goes to 1.0, stencil to 0, and the colour argument is not
    // used.
    if (VnGpuDevice* pDevice = VnGetRenderDevice())
        pDevice->Clear(0, nullptr, VnGpuClear_ZBuffer | VnGpuClear_Stencil, 0, 1.0f, 0);
    SetColourWrite(VN_COLOUR_WRITE_ALL);
}

void VnBlitManager::ClearTargetDepthStencil(VnNodeBase* pTarget)
{
    BeginTarget(pTarget);
    ClearDepthStencil();
    EndTarget(pTarget);
}

void VnBlitManager::CopyRenderTarget(VnNodeBase* pTexture)
{
    if (!pTexture) return;
    VnGpuDevice* pDevice = VnGetRenderDevice();
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    if (!pDevice) return;
    VnTextureServices& textures = VnSeams::Textures();
    VnGpuSurface* pSource = nullptr;
    bool bRelease = false;
    VnNodeBase* pCurrent = pWindows ? pWindows->GetCurrentRenderTarget() : nullptr;
    if (pCurrent) {
        pSource = textures.GetSurface(pCurrent, pWindows->GetCurrentRenderTargetFace(), 0);
    } else if (pDevice->GetBackBuffer(&pSource) == VnGpu_OK) {
        // GetBackBuffer hands over a reference that must be released at the end. Surfaces from
        // GetSurface are not released here.
        bRelease = true;
    }
    VnGpuSurface* pDest = textures.GetSurface(pTexture, 0, 0);
    if (pSource && pDest) {
        // The copy runs outside a scene, so the caller must have one open: it is ended here and a
        // new one begun after. SetSceneActive keeps the window manager's flag in step with the
        // device. If a surface is missing, the scene is not touched.
        pDevice->EndScene();
        if (pWindows) pWindows->SetSceneActive(0);
        pDevice->StretchRect(pSource, nullptr, pDest, nullptr, VnGpuFilter_None);
        if (pWindows) pWindows->SetSceneActive(1);
        pDevice->BeginScene();
    }
    if (bRelease && pSource) pSource->Release();
}

void VnBlitManager::CopyCommon(VnNodeBase* pMaterial, VnNodeBase* pTarget, const float* pfSource, const float* pfDest,
                               uint32_t uiColour)
{
    float fVirtualWidth, fVirtualHeight;
    BlitVirtualSize(fVirtualWidth, fVirtualHeight);
    uint32_t uiTargetWidth = 0, uiTargetHeight = 0;
    if (VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance())
        pWindows->GetRenderTargetSize(uiTargetWidth, uiTargetHeight);
    // Half a target pixel in virtual units (none for an unknown target size).
    const float fHx = uiTargetWidth ? fVirtualWidth / static_cast<float>(uiTargetWidth) * 0.5f : 0.0f;
    // With a virtual height of 1000 and a target 500 pixels high, a pixel is 2 units and the half
    // pixel 1 unit. It is taken off both edges of the quad below, which shifts it without changing
    // its size.
    const float fHy = uiTargetHeight ? fVirtualHeight / static_cast<float>(uiTargetHeight) * 0.5f : 0.0f;
    float fX0 = -fHx, fY0 = -fHy, fX1 = 1000.0f - fHx, fY1 = 1000.0f - fHy;
    if (pfDest) {
        // pfDest is a corner and a size: {100, 200, 300, 400} with half pixels of 1 gives X from
        // 99 to 399 and Y from 199 to 599.
        fX0 = pfDest[0] - fHx;
        fY0 = pfDest[1] - fHy;
        fX1 = pfDest[0] + pfDest[2] - fHx;
        fY1 = pfDest[1] + pfDest[3] - fHy;
    }
    float fU0 = 0.0f, fV0 = 0.0f, fU1 = 1.0f, fV1 = 1.0f;
    if (pfSource) {
        // pfSource is a corner and a size in virtual units, divided by the virtual size to give
        // UV: {250, 0, 500, 1000} on 1000 by 1000 gives U from 0.25 to 0.75 and V from 0 to 1.
        fU0 = pfSource[0] / fVirtualWidth;
        fV0 = pfSource[1] / fVirtualHeight;
        fU1 = (pfSource[0] + pfSource[2]) / fVirtualWidth;
        fV1 = (pfSource[1] + pfSource[3]) / fVirtualHeight;
    }
    BeginTarget(pTarget);
    if (pMaterial) VnSeams::Materials().ApplyMaterial(pMaterial);
    VnBlitVertex aVertices[6];
    BuildQuad(aVertices, fX0, fY0, fX1, fY1, 0.0f, uiColour, fU0, fV0, fU1, fV1);
    DrawVertices(aVertices);
    EndTarget(pTarget);
}

void VnBlitManager::CopyTexture(VnNodeBase* pTexture, VnNodeBase* pTarget, const float* pfSource, const float* pfDest,
                                uint32_t uiColour)
{
    VnMaterialServices& materials = VnSeams::Materials();
    VnNodeBase* pMaterial = m_quadMaterial.Get();
    uint32_t uiOldBlend = VN_BLEND_OVER;
    if (pMaterial) {
        materials.SetLayerTexture(pMaterial, pTexture);
        const uint32_t uiBasic = materials.GetBasicState(pMaterial);
        // The blend function is remembered because the quad material is shared. The end of the
        // method puts back that field alone; the texture and the alpha bits stay as set here.
        uiOldBlend = VnGetStateField(uiBasic, VN_MATERIAL_BLEND_FUNC_SHIFT, VN_MATERIAL_BLEND_FIELD_MASK);
        materials.SetBasicState(
            pMaterial, BlitSetBlend(uiBasic | VN_MATERIAL_ALPHA_BLEND | VN_MATERIAL_ALPHA_TEST, VN_BLEND_OVER));
    }
    CopyCommon(pMaterial, pTarget, pfSource, pfDest, uiColour);
    if (pMaterial) materials.SetBasicState(pMaterial, BlitSetBlend(materials.GetBasicState(pMaterial), uiOldBlend));
}

void VnBlitManager::DrawMaterialRect(VnNodeBase* pMaterial, VnNodeBase* pTarget, const float* pfSource,
                                     const float* pfDest, uint32_t uiColour)
{
    // Rectangles work as in CopyTexture, but the caller's material keeps its own blend function.
    CopyCommon(pMaterial, pTarget, pfSource, pfDest, uiColour);
}
