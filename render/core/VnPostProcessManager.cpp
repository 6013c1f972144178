/*
 * Keeps one shared render texture for each pair of kind and width class, in a flat array of 13
 * times 20 references. GetScreenMultipleRenderTarget checks the request, finds the slot and calls
 * MakeTarget only while that slot is empty; PeekTarget reads the same slot without filling it.
 * ReleaseTargets empties the array and runs from both Cleanup and Close, after which the next
 * request builds its texture anew. The derived manager adds only the lookup of the current
 * instance.
 */
#include "render/core/VnPostProcessManager.h"

#include <cmath>
#include <cstdio>

#include "core/log/VnLog.h"
#include "core/object/VnLatestInstance.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnTextureServices.h"
#include "host/gpu/VnGpuDevice.h"
#include "render/core/VnWindowManagerBase.h"

namespace
{
// Texture-flag fields a pooled target never keeps.
constexpr uint32_t VN_POST_TARGET_CLEARED_FIELDS = 0xC0u | 0x300u;
constexpr uint32_t VN_OPAQUE_BLACK = 0xFF000000u;
} // namespace

// Widths from one power of two up to the next share a class: 1024, 1280 and 2047 all give 10, and
// 2048 gives 11. Zero is answered first because its logarithm is minus infinity, which has no
// integer value.
int32_t VnPostTargetClass(uint32_t uiWidth)
{
    if (uiWidth == 0) return -1;
    return static_cast<int32_t>(std::floor(std::log2(static_cast<double>(uiWidth))));
}

VnPostProcessManagerBase::VnPostProcessManagerBase() = default;
VnPostProcessManagerBase::~VnPostProcessManagerBase() = default;

void VnPostProcessManagerBase::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (VnTypeRecord* pRecord = GetClassRecord()) pRecord->SetCategory("Sfx");
}

void VnPostProcessManagerBase::Cleanup()
{
    // The pool goes before the base class cleans up, so the textures are let go while the manager
    // is still whole.
    ReleaseTargets();
    VnManagerBase::Cleanup();
}

int VnPostProcessManagerBase::Close()
{
    ReleaseTargets();
    return VnManagerBase::Close();
}

int VnPostProcessManagerBase::ReleaseTargets()
{
    for (auto& target : m_aPool) target.Release();
    return 1;
}

VnNodeBase* VnPostProcessManagerBase::PeekTarget(uint32_t uiKind, uint32_t uiWidth) const
{
    const int32_t iClass = VnPostTargetClass(uiWidth);
    // Both parts of the index are checked, because a class of 20 or more would land in the next
    // kind's slots or past the array. Width 1048576 is the first one refused.
    if (uiKind >= VN_POST_TARGET_KINDS || iClass < 0 || iClass >= static_cast<int32_t>(VN_POST_TARGET_CLASSES))
        return nullptr;
    return m_aPool[uiKind * VN_POST_TARGET_CLASSES + static_cast<uint32_t>(iClass)].Get();
}

VnNodeBase* VnPostProcessManagerBase::GetScreenMultipleRenderTarget(uint32_t uiKind, uint32_t uiWidth,
                                                                    uint32_t uiHeight, uint32_t uiFlags)
{
    if (uiWidth == 0) {
        VnLog("VnPostProcessManager: a target of width 0 was asked for (kind %u)", uiKind);
        return nullptr;
    }
    const int32_t iClass = VnPostTargetClass(uiWidth);
    if (uiKind >= VN_POST_TARGET_KINDS || iClass >= static_cast<int32_t>(VN_POST_TARGET_CLASSES)) {
        VnLog("VnPostProcessManager: no pooled target of kind %u and width %u (kinds 0 to 12, widths below 1048576)",
              uiKind, uiWidth);
        return nullptr;
    }
    // Slots are grouped by kind: kind 7 at width 1280 is 7 * 20 + 10, slot 150.
    VnNodeRef& entry = m_aPool[uiKind * VN_POST_TARGET_CLASSES + static_cast<uint32_t>(iClass)];
    // A filled slot ignores the height and flags of this request; the first caller of the class
    // settled them.
    if (entry) return entry.Get();
    MakeTarget(entry, uiKind, uiWidth, uiHeight, uiFlags);
    // After a failed creation the slot is still null, so the next request tries again.
    return entry.Get();
}

void VnPostProcessManagerBase::MakeTarget(VnNodeRef& texture, uint32_t uiKind, uint32_t uiWidth, uint32_t uiHeight,
                                          uint32_t uiFlags)
{
    // The device cannot make textures beyond its limits: refuse before asking it.
    if (VnGpuDevice* pDevice = VnGetRenderDevice()) {
        VnGpuCaps caps;
        // The check is skipped when the caps cannot be read or report a width limit of 0. Height 0
        // means a square, so the width is then held against the height limit too.
        if (pDevice->GetDeviceCaps(&caps) == VnGpu_OK && caps.m_uiMaxTextureWidth &&
            (uiWidth > caps.m_uiMaxTextureWidth || uiHeight > caps.m_uiMaxTextureHeight ||
             (uiHeight == 0 && uiWidth > caps.m_uiMaxTextureHeight))) {
            VnLog("VnPostProcessManager: a %ux%u target is beyond the device's %ux%u", uiWidth, uiHeight,
                  caps.m_uiMaxTextureWidth, caps.m_uiMaxTextureHeight);
            return;
        }
    }
    VnTextureServices& textures = VnSeams::Textures();
    if (uiHeight != 0) {
        textures.CreateRenderTexture(texture, "GetScreenMultipleRenderTarget", uiWidth, uiHeight,
                                     (uiFlags ? uiFlags : VnTF_TILED_XRGB8888) | VN_POST_TARGET_FLAGS, 1, nullptr,
                                     nullptr);
    }
    // Reached with a null texture when the height is 0 or the first attempt failed; either way the
    // target becomes a square of the requested width. With flags 0 the default format here has
    // alpha, unlike the one above.
    if (!texture) {
        textures.CreateRenderTexture(texture, "GetScreenMultipleRenderTarget", uiWidth, uiWidth,
                                     (uiFlags ? uiFlags : VnTF_ARGB8888) | VN_POST_TARGET_FLAGS, 1, nullptr, nullptr);
    }
    if (!texture) return;
    textures.ClearTextureFlagBits(texture.Get(), VN_POST_TARGET_CLEARED_FIELDS);
    char acName[64];
    // The name carries the requested height, so a square made for height 0 reads like
    // "VnScreenSizeTarget[3](1024x0)".
    std::snprintf(acName, sizeof(acName), "VnScreenSizeTarget[%u](%ux%u)", uiKind, uiWidth, uiHeight);
    texture->SetName(acName);
    // The new texture is filled once, so an effect that reads it before anything has drawn into it
    // gets black and not undefined contents.
    textures.BeginRenderInto(texture.Get(), 0);
    textures.ClearTarget(texture.Get(), 1, VN_OPAQUE_BLACK);
    textures.EndRenderInto(texture.Get());
    if (uiKind == VN_POST_TARGET_KIND_SCENE_COPY)
        textures.SetResourceFlagBits(texture.Get(), VN_TEXTURE_RES_POOLED_KIND7);
}

// ---------------------------------------------------------------------------

VnManagerBase* VnPostProcessManager::ms_pInstance = nullptr;

VnPostProcessManager::VnPostProcessManager() { VnLatestInstance<VnPostProcessManager>::Remember(this); }

// Must mirror the constructor, or GetInstance could fall back to a destroyed manager.
VnPostProcessManager::~VnPostProcessManager() { VnLatestInstance<VnPostProcessManager>::Forget(this); }

VnPostProcessManager* VnPostProcessManager::GetInstance()
{
    return VnLatestInstance<VnPostProcessManager>::Get(ms_pInstance);
}
