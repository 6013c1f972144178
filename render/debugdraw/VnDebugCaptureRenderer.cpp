/*
 * Checks its inputs and hands image capture's two requests on to the managers that do the work. A
 * request that finds its manager absent, or gets a null pixel pointer or a node that is not a
 * definition texture, ends quietly.
 */
#include "render/debugdraw/VnDebugCaptureRenderer.h"

#include "core/maths/VnVector4.h"
#include "core/object/VnNodeCast.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnTextureManager.h"

VnNodeRef VnDebugCaptureRenderer::CreateTexture(const char* pcName, uint32_t uWidth, uint32_t uHeight, uint32_t uFlags,
                                                const uint8_t* pPixels)
{
    VnTextureManager* pTextures = VnTextureManager::GetInstance();
    // The empty reference is the caller's only sign that no texture was made.
    if (!pTextures || !pPixels) return VnNodeRef();
    VnTNodeRef<VnDefTextureNode> texture;
    pTextures->CreateRenderTexture(texture, pcName, uWidth, uHeight, uFlags, 1, pPixels, nullptr);
    return VnNodeRef(texture.Get());
}

void VnDebugCaptureRenderer::DrawTexture(VnNodeBase* pTexture, float fX, float fY, float fWidth, float fHeight,
                                         uint32_t uColour)
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    // The cast comes before the test, so a wrong node type ends here too.
    auto* pNode = VnNodeAs<VnDefTextureNode>(pTexture);
    if (!pDebug || !pNode) return;
    pDebug->DrawTextureQuad(pNode, VnVector4(fX, fY, 0.0f, 1.0f), fWidth, fHeight, uColour);
}

VnDebugCaptureRenderer& VnGetDebugCaptureRenderer()
{
    // Built on the first call, then the same object until the program exits.
    static VnDebugCaptureRenderer s_renderer;
    return s_renderer;
}
