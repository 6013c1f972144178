/*
 * Gives libraries that know a texture just as a VnNodeBase access to its size, flags, surfaces and
 * rendering. The per-texture calls cast the node first and fall back to zero, null or no action
 * when the cast or the resource fails. Creation, unbinding, the white texture and the device reset
 * pass straight to the manager, which is held by reference and must outlive this object. Install
 * has to run before the seams lead here, and Remove undoes it.
 */
#include "render/materials/VnTextureManagerServices.h"

#include <cmath>

#include "core/object/VnNodeCast.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuResource.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnResTexture.h"
#include "render/materials/VnTextureManager.h"

namespace
{
VnDefTextureNode* AsTexture(VnNodeBase* pNode) { return VnNodeAs<VnDefTextureNode>(pNode); }

// Null covers two cases alike, a node that is no texture and a texture without a resource, so
// callers need a single test.
VnResTexture* ResourceOf(VnNodeBase* pNode)
{
    VnDefTextureNode* pTexture = AsTexture(pNode);
    return pTexture ? pTexture->GetTextureResource() : nullptr;
}

// The device texture of the node's current frame (animated texture arrays), else its first.
VnGpuBaseTexture* CurrentDeviceTexture(VnNodeBase* pNode)
{
    VnDefTextureNode* pTexture = AsTexture(pNode);
    VnResTexture* pResource = pTexture ? pTexture->GetTextureResource() : nullptr;
    if (!pResource) return nullptr;
    if (pTexture->GetAnimation() && (pResource->m_uiFormat & (1u << 16))) {
        // Frame 2.7 is floored to 2 and asks for device texture 2. The range is tested while the
        // value is still a float, because converting a negative or too large float to uint32_t is
        // undefined; NaN fails the comparison too and gives null.
        const float fFrame = std::floor(pTexture->GetAnimState().m_fCurrentFrame);
        return (fFrame >= 0.0f && fFrame < 65536.0f) ? pResource->GetDeviceTexture(static_cast<uint32_t>(fFrame))
                                                     : nullptr;
    }
    return pResource->GetDeviceTexture(0);
}
} // namespace

void VnTextureManagerServices::Install()
{
    VnSeams::SetTextures(this);
    m_resourceSeam.Take(this);
}

void VnTextureManagerServices::Remove()
{
    VnSeams::RemoveTextures(this);
    m_resourceSeam.HandBack(this);
}

int VnTextureManagerServices::CreateRenderTexture(VnNodeRef& out, const char* pcName, uint32_t uiWidth,
                                                  uint32_t uiHeight, uint32_t uiFlags, uint32_t uiMips,
                                                  const uint32_t* puiPixels, VnNodeBase* pResource)
{
    VnTNodeRef<VnDefTextureNode> node;
    m_rManager.CreateRenderTexture(node, pcName, uiWidth, uiHeight, uiFlags, uiMips, puiPixels,
                                   VnNodeAs<VnResTexture>(pResource));
    // A failed creation leaves node empty, so whatever out held before is replaced by null and the
    // answer is 0.
    out = node.Get();
    return out ? 1 : 0;
}

void VnTextureManagerServices::UnbindAllTextures() { m_rManager.UnbindAllTextures(); }

VnNodeBase* VnTextureManagerServices::GetWhiteTexture() { return m_rManager.GetNullWhite(); }

void VnTextureManagerServices::ReleaseDeviceTextures() { m_rManager.ReleaseDeviceTextures(); }

void VnTextureManagerServices::RecreateDeviceTextures() { m_rManager.RecreateDeviceTextures(); }

// Both sizes are written even on failure, so a caller that ignores the returned 0 reads 0 by 0
// rather than stale values.
int VnTextureManagerServices::GetTextureSize(VnNodeBase* pTexture, uint32_t& uiWidth, uint32_t& uiHeight)
{
    const VnResTexture* pResource = ResourceOf(pTexture);
    uiWidth = pResource ? pResource->m_uiWidth : 0;
    uiHeight = pResource ? pResource->m_uiHeight : 0;
    return pResource ? 1 : 0;
}

void VnTextureManagerServices::SetTextureSize(VnNodeBase* pTexture, uint32_t uiWidth, uint32_t uiHeight)
{
    if (VnResTexture* pResource = ResourceOf(pTexture)) {
        pResource->m_uiWidth = uiWidth;
        pResource->m_uiHeight = uiHeight;
    }
}

uint32_t VnTextureManagerServices::GetTextureFlags(VnNodeBase* pTexture)
{
    const VnResTexture* pResource = ResourceOf(pTexture);
    return pResource ? pResource->m_uiFlags : 0;
}

void VnTextureManagerServices::ClearTextureFlagBits(VnNodeBase* pTexture, uint32_t uiBits)
{
    if (VnResTexture* pResource = ResourceOf(pTexture)) pResource->m_uiFlags &= ~uiBits;
}

uint32_t VnTextureManagerServices::GetResourceFlags(VnNodeBase* pTexture) { return GetTextureFlags(pTexture); }

void VnTextureManagerServices::SetResourceFlagBits(VnNodeBase* pTexture, uint32_t uiBits)
{
    if (VnResTexture* pResource = ResourceOf(pTexture)) pResource->m_uiFlags |= uiBits;
}

uint32_t VnTextureManagerServices::GetFrameStamp(VnNodeBase* pTexture)
{
    const VnResTexture* pResource = ResourceOf(pTexture);
    return pResource ? pResource->m_uiFrameStamp : 0;
}

void VnTextureManagerServices::GetScreenAlignOffset(VnNodeBase* pTexture, float afOffset[3])
{
    // Starts at zero, as a node that is no texture leaves v untouched and the caller still gets a
    // defined offset.
    VnVector4 v{0.0f, 0.0f, 0.0f, 0.0f};
    if (VnDefTextureNode* pNode = AsTexture(pTexture)) pNode->GetScreenAlignOffset(v);
    afOffset[0] = v.x;
    afOffset[1] = v.y;
    afOffset[2] = v.z;
}

VnGpuBaseTexture* VnTextureManagerServices::GetDeviceTexture(VnNodeBase* pTexture)
{
    return CurrentDeviceTexture(pTexture);
}

VnGpuSurface* VnTextureManagerServices::GetSurface(VnNodeBase* pTexture, uint32_t uiFace, uint32_t uiLevel)
{
    VnGpuBaseTexture* pDevice = CurrentDeviceTexture(pTexture);
    if (!pDevice || uiLevel >= pDevice->GetLevelCount()) return nullptr;
    // A texture that is no cube has no faces to choose from, so face 3 asked of it becomes 0
    // instead of failing the count test below.
    if (pDevice->GetType() != VnGpuRType_CubeTexture) uiFace = 0;
    if (uiFace >= pDevice->GetFaceCount()) return nullptr;
    return pDevice->PeekSurface(uiFace, uiLevel);
}

void VnTextureManagerServices::BeginRenderInto(VnNodeBase* pTexture, uint32_t uiFace)
{
    if (auto* pTarget = VnNodeAs<VnDefRenderTextureNode>(pTexture)) pTarget->BeginRenderFace(uiFace, 1);
}

void VnTextureManagerServices::EndRenderInto(VnNodeBase* pTexture)
{
    if (auto* pTarget = VnNodeAs<VnDefRenderTextureNode>(pTexture)) pTarget->EndRender();
}

void VnTextureManagerServices::ClearTarget(VnNodeBase* pTexture, uint32_t uiFlags, uint32_t uiColour)
{
    auto* pTarget = VnNodeAs<VnDefRenderTextureNode>(pTexture);
    // A target that is being rendered into is cleared through its node; an idle target or a plain
    // texture is cleared through its resource.
    if (pTarget && pTarget->IsRendering()) {
        pTarget->Clear(uiFlags, uiColour);
    } else if (VnResTexture* pResource = ResourceOf(pTexture)) {
        pResource->ClearRenderTarget(uiFlags, uiColour);
    }
}

VnNodeBase* VnTextureManagerServices::TakeLoadedResource(VnDefNode* pDefinition, VnNodeBase* pResource)
{
    auto* pTexture = VnNodeAs<VnResTexture>(pResource);
    if (!pTexture) return m_resourceSeam.Next().TakeLoadedResource(pDefinition, pResource);
    // An equal texture already loaded is shared.
    VnNodeRef same;
    // Sharing is tried before relocation, so a duplicate gets no object of its own; the caller
    // must go on with the returned node, not with pResource.
    if (m_rManager.FindSameTexture(same, pTexture) && same) return same.Get();
    return pTexture->RelocateFromChunk();
}
