// The blit manager draws screen-aligned quads: coloured fills, textured quads,
// copies of one render texture into another, and repeated two-texture passes
// used for blurring. Positions and sizes are in the window manager's virtual
// screen (1000 x 1000 units for the whole target); texture-coordinate
// rectangles are (u, v, du, dv). "Target" is a render texture node, or null
// for the current render target.
//
// VnBlitManagerBase (VBMB) declares the operations; VnBlitManager (VBLM)
// draws them on the device through the quad material.
#pragma once

#include <cstdint>

#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"

class VnGpuVertexDeclaration;

// The size kept in the type records.
constexpr uint32_t VN_BLIT_MANAGER_OBJECT_SIZE = 208;

// One blit vertex: 32 bytes.
struct VnBlitVertex
{
    float m_afPosition[4]; // x, y, z, 0
    uint32_t m_uiColour;   // D3DCOLOR
    float m_afUv[2];
    uint32_t m_uiUnused;
};
static_assert(sizeof(VnBlitVertex) == 32, "the blit vertex stride is 32 bytes");

class VnBlitManagerBase : public VnManagerBase
{
    VN_DECLARE_ABSTRACT_TYPE(VnBlitManagerBase)

public:
    // --- fills and clears ---
    virtual void FillTarget(VnNodeBase* pTarget, uint32_t uiMask, uint32_t uiColour) = 0;
    virtual void Fill(uint32_t uiMask, uint32_t uiColour) = 0;

    // --- quads ---
    virtual void DrawQuad(uint32_t uiColour, const float* pfPosition, float fWidth, float fHeight) = 0;
    virtual void DrawQuadEx(uint32_t uiColour, const float* pfPosition, float fWidth, float fHeight,
                            uint32_t uiIgnored) = 0;
    virtual void DrawQuadUV(uint32_t uiColour, const float* pfPosition, float fWidth, float fHeight, const float* pfUv,
                            uint32_t uiIgnored) = 0;

    // --- textures, targets and materials ---
    virtual void DrawTexture(VnNodeBase* pTexture, VnNodeBase* pTarget, uint32_t uiBlend, uint32_t uiColour,
                             const float* pfPosition, float fWidth, float fHeight, int iClear) = 0;
    virtual void DrawTextureUV(VnNodeBase* pTexture, VnNodeBase* pTarget, uint32_t uiBlend, uint32_t uiColour,
                               const float* pfPosition, float fWidth, float fHeight, const float* pfUv, int iClear,
                               uint32_t uiMask) = 0;
    virtual void CopyRenderTarget(VnNodeBase* pTexture) = 0;
    virtual void CopyTexture(VnNodeBase* pTexture, VnNodeBase* pTarget, const float* pfSource, const float* pfDest,
                             uint32_t uiColour) = 0;
    // For each pass A into B, then B into A; nothing for a null texture or a count below 1.
    virtual void PingPong(VnNodeBase* pA, VnNodeBase* pB, int32_t iPasses);
    virtual void DrawMaterial(VnNodeBase* pMaterial, VnNodeBase* pTarget, uint32_t uiColour, const float* pfPosition,
                              float fWidth, float fHeight, int iClear) = 0;
};

class VnBlitManager : public VnBlitManagerBase
{
    VN_DECLARE_TYPE(VnBlitManager)

public:
    VnBlitManager();
    ~VnBlitManager() override;
    static VnManagerBase* ms_pInstance;
    // The registered singleton, else the one most recently opened.
    static VnBlitManager* GetInstance();

    // --- node and manager operations overridden ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    // The two materials.
    int OnInit() override;
    // The vertex declaration.
    int Open() override;
    int Close() override;

    // --- blit operations ---
    void FillTarget(VnNodeBase* pTarget, uint32_t uiMask, uint32_t uiColour) override;
    void Fill(uint32_t uiMask, uint32_t uiColour) override;
    void DrawQuadEx(uint32_t uiColour, const float* pfPosition, float fWidth, float fHeight,
                    uint32_t uiIgnored) override;
    void DrawTexture(VnNodeBase* pTexture, VnNodeBase* pTarget, uint32_t uiBlend, uint32_t uiColour,
                     const float* pfPosition, float fWidth, float fHeight, int iClear) override;
    void DrawQuad(uint32_t uiColour, const float* pfPosition, float fWidth, float fHeight) override;
    void CopyRenderTarget(VnNodeBase* pTexture) override;
    void CopyTexture(VnNodeBase* pTexture, VnNodeBase* pTarget, const float* pfSource, const float* pfDest,
                     uint32_t uiColour) override;
    void DrawQuadUV(uint32_t uiColour, const float* pfPosition, float fWidth, float fHeight, const float* pfUv,
                    uint32_t uiIgnored) override;
    void DrawTextureUV(VnNodeBase* pTexture, VnNodeBase* pTarget, uint32_t uiBlend, uint32_t uiColour,
                       const float* pfPosition, float fWidth, float fHeight, const float* pfUv, int iClear,
                       uint32_t uiMask) override;
    void DrawMaterial(VnNodeBase* pMaterial, VnNodeBase* pTarget, uint32_t uiColour, const float* pfPosition,
                      float fWidth, float fHeight, int iClear) override;

    // --- the manager's own fills, draws and clears ---
    virtual void FillTargetBlend(VnNodeBase* pTarget, uint32_t uiMask, uint32_t uiColour, uint32_t uiBlend);
    virtual void FillBlend(uint32_t uiMask, uint32_t uiColour, uint32_t uiBlend);
    virtual void ClearDepthStencil();
    virtual void ClearTargetDepthStencil(VnNodeBase* pTarget);
    virtual void DrawTextureMasked(VnNodeBase* pTexture, VnNodeBase* pTarget, uint32_t uiMask, uint32_t uiBlend,
                                   uint32_t uiColour, const float* pfPosition, float fWidth, float fHeight, int iClear);
    virtual void DrawMaterialRect(VnNodeBase* pMaterial, VnNodeBase* pTarget, const float* pfSource,
                                  const float* pfDest, uint32_t uiColour);
    virtual void SetVertexDeclaration();
    virtual void Hook119() {}

    VnNodeBase* GetQuadMaterial() const { return m_quadMaterial.Get(); }
    VnNodeBase* GetSecondMaterial() const { return m_secondMaterial.Get(); }
    // The six vertices of a quad (x0, y0)-(x0 + w, y0 + h) with z, the colour and (u0, v0)-(u1, v1).
    static void BuildQuad(VnBlitVertex aOut[6], float fX0, float fY0, float fX1, float fY1, float fZ, uint32_t uiColour,
                          float fU0, float fV0, float fU1, float fV1);

    // The blit declaration on the current device, made on first use; also handed
    // to the shader programs whose layout is empty.
    static VnGpuVertexDeclaration* GetDeclaration();

protected:
    // Draws six vertices as two triangles from client memory.
    virtual void DrawVertices(const VnBlitVertex* pVertices);

private:
    void PrepareMaterial(VnNodeBase* pMaterial);
    // The textured quad shared by DrawTexture, DrawTextureUV and DrawTextureMasked.
    void DrawTextureCommon(VnNodeBase* pTexture, VnNodeBase* pTarget, uint32_t uiBlend, uint32_t uiColour,
                           const float* pfPosition, float fWidth, float fHeight, const float* pfUv, int iClear,
                           bool bMask, uint32_t uiMask, bool bKeepTexture);
    void CopyCommon(VnNodeBase* pMaterial, VnNodeBase* pTarget, const float* pfSource, const float* pfDest,
                    uint32_t uiColour);
    void SetColourWrite(uint32_t uiMask);
    void BeginTarget(VnNodeBase* pTarget);
    void EndTarget(VnNodeBase* pTarget);

    VnNodeRef m_quadMaterial;
    VnNodeRef m_secondMaterial;
};
