/*
 * Draws a texture browser and turns mouse and key input into its main state, m_iTexture: -1 stands
 * for the thumbnail grid, 0 and up for a position in the texture manager's list. The mouse
 * handlers only change that number; DrawContents walks the list from its start on each draw to
 * find the node, so no node pointer is kept between frames. A handler may leave the number past
 * the end of the list, and DrawContents then sets it back to -1.
 */
#include "debugui/windows/VnROSTextureWindow.h"

#include <cstdio>

#include "core/object/VnNodeCast.h"
#include "debugui/VnROSManager.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnKeyCodes.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnResTexture.h"
#include "render/materials/VnTextureFormats.h"
#include "render/materials/VnTextureManager.h"

namespace
{
VnNodeBase* FirstTexture()
{
    VnTextureManager* pTextures = VnTextureManager::GetInstance();
    return pTextures ? pTextures->GetFirstDefNode() : nullptr;
}

// A material for one draw of the texture: the overlay's 2D states with the alpha-blend bit chosen.
VnDefMaterialNode* DrawMaterial(VnNodeBase* pTexture, uint32_t bAlphaBlend)
{
    VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
    VnDefMaterialNode* pMaterial = pMaterials ? pMaterials->AcquireFrameMaterial() : nullptr;
    if (!pMaterial) return nullptr;
    VnROSManager* pRos = VnROSManager::GetInstance();
    // Copying the 2D material's words gives this draw the overlay's states and leaves the shared
    // material unchanged: the blend bit and the texture set below go into the frame material only.
    if (auto* p2D = VnNodeAs<VnDefMaterialNode>(pRos ? pRos->GetMaterial2D() : nullptr)) {
        pMaterial->m_uiState0 = p2D->m_uiState0;
        pMaterial->m_auiShaderWords[0] = p2D->m_auiShaderWords[0];
    } else {
        pMaterial->m_auiShaderWords[0] = (pMaterial->m_auiShaderWords[0] & ~0x76u) | 0x8u;
    }
    pMaterial->m_uiState0 =
        bAlphaBlend ? (pMaterial->m_uiState0 | VN_MS0_ALPHA_BLEND) : (pMaterial->m_uiState0 & ~VN_MS0_ALPHA_BLEND);
    pMaterial->SetLayerTexture(0, VnNodeAs<VnDefNode>(pTexture));
    return pMaterial;
}

VnResTexture* Resource(VnNodeBase* pNode)
{
    auto* pTexture = VnNodeAs<VnDefTextureNode>(pNode);
    return pTexture ? pTexture->GetTextureResource() : nullptr;
}
} // namespace

uint32_t VnROSTextureWindow::CountTextures()
{
    // Cube maps and nodes without a resource count too, so that the count less one is the last
    // position DrawContents can reach, even though the grid shows fewer.
    uint32_t n = 0;
    for (VnNodeBase* p = FirstTexture(); p; p = VnManagerBase::NextDef(p)) ++n;
    return n;
}

void VnROSTextureWindow::ShowTexture(VnNodeBase* pTexture)
{
    int32_t i = 0;
    for (VnNodeBase* p = FirstTexture(); p; p = VnManagerBase::NextDef(p), ++i)
        if (p == pTexture) {
            m_iTexture = i;
            return;
        }
    m_iTexture = -1;
}

void VnROSTextureWindow::OnMouseDown(float fPx, float fPy)
{
    VnROSOverlayWindow::OnMouseDown(fPx, fPy);
    // From the grid this goes to 0, the first texture. A step past the last texture is caught in
    // DrawContents, which falls back to the grid.
    if (!m_uiDragMode) ++m_iTexture;
}

void VnROSTextureWindow::OnRightMouseDown(float, float)
{
    // Position 0 steps back to -1, the grid; from the grid, -2 wraps to the last texture. With no
    // textures the count less one is -1 again.
    if (--m_iTexture < -1) m_iTexture = static_cast<int32_t>(CountTextures()) - 1;
}

void VnROSTextureWindow::OnMiddleMouseDown(float, float)
{
    if (!m_uiDragMode) m_iTexture = -1;
}

void VnROSTextureWindow::Scroll(float fDelta)
{
    VnROSOverlayWindow::Scroll(fDelta);
    if (m_uiDragMode) return;
    // The cast drops the fraction, so a delta between -1 and 1 moves nothing. A delta of 3 at
    // position 1 gives -2, which wraps to the last texture.
    m_iTexture -= static_cast<int32_t>(fDelta);
    if (m_iTexture < -1) m_iTexture = static_cast<int32_t>(CountTextures()) - 1;
}

void VnROSTextureWindow::Update()
{
    VnROSManager* pRos = VnROSManager::GetInstance();
    // The test is for a captured window, not for this one in particular; with none captured, both
    // the key test and the node update are skipped.
    if (!pRos || !pRos->GetCapturedWindow()) return;
    if (auto* pKeys = VnInputKeyboard::FromDevice(pRos->GetKeyboard()))
        if (pKeys->WasKeyReleased(VN_KEY_A)) m_bAlphaBlend = m_bAlphaBlend ? 0 : 1;
    VnSgWindowNode::Update();
}

void VnROSTextureWindow::DrawContents()
{
    BeginDraw(false);
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance(); pWindows && pDebug) {
        const uint32_t uiFill = (GetBaseFlags() & VN_BF_ROS_FOCUS) ? 0x80404040u : 0x40404040u;
        const float at[2] = {0.0f, 0.0f};
        pDebug->FillRect2D(at, pWindows->GetVirtualWidth(), pWindows->GetVirtualHeight(), uiFill, uiFill);
    }
    m_Title = "";
    m_uiThumbnails = 0;
    if (m_iTexture >= 0) {
        VnNodeBase* p = FirstTexture();
        for (int32_t i = 0; p && i < m_iTexture; ++i) p = VnManagerBase::NextDef(p);
        if (!p) {
            // The position lies past the end of the list. Setting -1 here lets the grid test below
            // succeed in the same call, so no empty frame is drawn.
            m_iTexture = -1;
        } else if (VnResTexture* pRes = Resource(p)) {
            if (!pRes->IsCube() && pDebug) {
                // With flag bit 0x800 set, the far corner of the texture coordinates is the width
                // and height in texels instead of 1.
                const bool bTexels = (pRes->m_uiFlags & 0x800u) != 0;
                pDebug->DrawTexturedRectUv(DrawMaterial(p, m_bAlphaBlend), VnDebugRect{15.0f, 30.0f, 970.0f, 940.0f},
                                           0.0f, 0.0f, bTexels ? pRes->m_uiWidth : 1.0f,
                                           bTexels ? pRes->m_uiHeight : 1.0f, 0xFFFFFFFFu);
            }
            char ac[512];
            std::snprintf(ac, sizeof(ac), "%s(%ix%i)%s", p->GetName() ? p->GetName() : "NoName",
                          static_cast<int>(pRes->m_uiWidth), static_cast<int>(pRes->m_uiHeight),
                          VnGetTextureFormatDisplayName(pRes->m_uiFlags).c_str());
            m_Title = ac;
        }
    }
    if (m_iTexture == -1) {
        uint32_t uiBw = 0, uiBh = 0;
        if (VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance()) pWindows->GetBackBufferSize(uiBw, uiBh);
        float x = 15.0f, y = 33.0f;
        for (VnNodeBase* p = FirstTexture(); p; p = VnManagerBase::NextDef(p)) {
            VnResTexture* pRes = Resource(p);
            if (!pRes || pRes->IsCube()) continue;
            if (pDebug)
                pDebug->DrawTexturedRectUv(DrawMaterial(p, m_bAlphaBlend), VnDebugRect{x, y, 88.0f, 88.0f}, 0.0f, 0.0f,
                                           1.0f, 1.0f, 0xFFFFFFFFu);
            m_afLastThumbnail[0] = x;
            m_afLastThumbnail[1] = y;
            ++m_uiThumbnails;
            x += 98.0f;
            // Starts a new row when the next thumbnail plus a margin of 5 would not fit. At a
            // width of 640, six fit, at x = 15 to 505; the next x, 603, would need 696. If the
            // width stayed 0, the grid becomes a single column.
            if (static_cast<float>(uiBw) < x + 88.0f + 5.0f) {
                x = 15.0f;
                y += 93.0f;
            }
        }
        m_Title = "All Textures";
    }
    DrawStatusLine(m_Title.GetCStr());
    EndDraw(true);
}
