/*
 * Creates texture nodes and their resources, finds existing textures with the same content, and
 * tracks what each stage has bound. The base class does the creating, sharing and stage
 * bookkeeping; the derived manager adds the global instance, the filter capability check and the
 * list of default-pool resources. That list carries textures over a device reset:
 * ReleaseDeviceTextures goes before it and RecreateDeviceTextures after it. Stage records here, in
 * the binding and in the state cache have to be dropped together, which is why the release starts
 * by unbinding everything.
 */
#include "render/materials/VnTextureManager.h"

#include <cstring>
#include <vector>

#include "core/log/VnLog.h"
#include "core/memory/VnSpinLock.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "host/gpu/VnGpuDevice.h"
#include "platform/application/VnApplication.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnResTexture.h"
#include "render/materials/VnTextureFormats.h"

namespace
{

// Same texture: same memory size and content id, and, where both still hold
// their pixels, the same bytes (so that two different textures never share).
bool SameTexture(const VnResTexture& a, const VnResTexture& b)
{
    // A resource does not match itself, so a search for a duplicate of a listed resource passes
    // over that resource.
    if (&a == &b || a.m_uiMemorySize != b.m_uiMemorySize || a.m_uiContentId != b.m_uiContentId) return false;
    if (!a.m_pData || !b.m_pData) return false;
    if (a.m_uiDataSize == 0 || a.m_uiDataSize != b.m_uiDataSize) return false;
    return std::memcmp(a.m_pData, b.m_pData, a.m_uiDataSize) == 0;
}
} // namespace

VnManagerBase* VnTextureManager::ms_pInstance = nullptr;
VnTextureManager* VnTextureManager::ms_pOpen = nullptr;

VnTextureManagerBase::VnTextureManagerBase()
{
    for (uint32_t& ui : m_auiWhitePixels) ui = 0xFFFFFFFFu;
    // Opaque black: the alpha byte stays 255, only the colour is zero.
    for (uint32_t& ui : m_auiBlackPixels) ui = 0xFF000000u;
}

VnTextureManagerBase::~VnTextureManagerBase() = default;

int VnTextureManagerBase::OnInit()
{
    VnManagerBase::OnInit();
    MakeNullTextures();
    return 1;
}

void VnTextureManagerBase::MakeNullTextures()
{
    // Without a device nothing is made. Each texture is created only while its reference is empty,
    // so a later call fills in what is still missing.
    if (!VnTextureDeviceBinding::GetDevice()) return;
    if (!m_nullWhite) {
        CreateRenderTexture(m_nullWhite, "Null White", VN_NULL_TEXTURE_SIZE, VN_NULL_TEXTURE_SIZE, VnTF_ARGB8888, 1,
                            m_auiWhitePixels, nullptr);
        if (m_nullWhite) {
            m_nullWhite->SetName("VnT_NULL_WHITE");
            // Point filters: min, mag and mip indices 0, U and V wrap.
            m_nullWhite->m_uiSamplingState = 0x140u;
        }
    }
    if (!m_nullBlack) {
        CreateRenderTexture(m_nullBlack, "NullBlack", VN_NULL_TEXTURE_SIZE, VN_NULL_TEXTURE_SIZE, VnTF_ARGB8888, 1,
                            m_auiBlackPixels, nullptr);
        if (m_nullBlack) m_nullBlack->SetName("VnT_NULL_BLACK");
    }
}

void VnTextureManagerBase::Cleanup()
{
    m_nullWhite = nullptr;
    m_nullBlack = nullptr;
    VnManagerBase::Cleanup();
}

// Only kind 1 gets an empty resource; a node of any other kind is listed without one, so users of
// the list must expect a null resource.
int VnTextureManagerBase::CreateTextureNode(VnTNodeRef<VnDefTextureNode>& out, uint32_t uiKind)
{
    VnTNodeRef<VnDefTextureNode> node(new VnDefTextureNode());
    if (uiKind == 1) node->SetResource(new VnResTexture());
    AddDefNode(node.Get());
    out = std::move(node);
    return 1;
}

// Fills in the resource, makes its device texture and only then builds and lists the node, so a
// failure leaves out null and no half-made node in the list.
int VnTextureManagerBase::CreateRenderTexture(VnTNodeRef<VnDefTextureNode>& out, const char* pcName, uint32_t uiWidth,
                                              uint32_t uiHeight, uint32_t uiFlags, uint32_t uiMips, const void* pPixels,
                                              VnResTexture* pResource)
{
    out = nullptr;
    // Holds a reference throughout, so a resource made here is freed on the early returns, while
    // one the caller also references survives them.
    VnNodeRef hold(pResource ? static_cast<VnNodeBase*>(pResource) : new VnResTexture());
    VnResTexture* pTexture = static_cast<VnResTexture*>(hold.Get());
    // Width and height are stored in 16 bits; a larger value would be cut silently, 65537 becoming
    // 1.
    if (uiWidth > 0xFFFFu || uiHeight > 0xFFFFu) {
        VnLog("Texture \"%s\": size %u x %u; refused.", pcName ? pcName : "NoName", uiWidth, uiHeight);
        return 0;
    }
    pTexture->m_uiWidth = static_cast<uint16_t>(uiWidth);
    pTexture->m_uiHeight = static_cast<uint16_t>(uiHeight);
    // The mip field has four bits, so counts up to 15 fit and 16 would be stored as 0.
    pTexture->m_uiFormat = VnTextureFormatWord::SetMips(pTexture->m_uiFormat, uiMips);
    pTexture->m_uiFlags = uiFlags;
    // A given resource without data of its own (marked by the caller before the texture is made) takes the pixels.
    const bool bCallerPixels = pPixels && !pTexture->m_pData;
    if (bCallerPixels) {
        pTexture->m_pData = static_cast<const uint8_t*>(pPixels);
        pTexture->m_uiDataSize = 0; // the caller's memory, sized by the caller
    }
    if (pcName) pTexture->SetName(pcName);
    if (!pTexture->CreateDeviceTexture()) {
        // The resource goes with the last count (hold) unless the caller keeps its own.
        return 0;
    }
    // The caller's pixels are not kept: they may go once this returns.
    if (bCallerPixels) {
        pTexture->m_pData = nullptr;
        pTexture->m_uiDataSize = 0;
    }
    VnTNodeRef<VnDefTextureNode> node((uiFlags & VnTexFlag_RenderTarget)
                                          ? static_cast<VnDefTextureNode*>(new VnDefRenderTextureNode())
                                          : new VnDefTextureNode());
    node->SetResource(pTexture);
    node->SetName(pcName);
    AddDefNode(node.Get());
    out = std::move(node);
    return 1;
}

int VnTextureManagerBase::UnbindAllTextures()
{
    // The renderer's current material is forgotten with the bindings.
    VnTextureDeviceBinding::SetMaterialMatrixStages(0);
    for (uint32_t i = 0; i < VN_TEXTURE_STAGES; ++i) {
        m_apStageNode[i] = nullptr;
        m_apStageResource[i] = nullptr;
        if (VnTextureDeviceBinding::IsStageBound(i)) VnTextureDeviceBinding::SetTexture(i, nullptr);
    }
    return 1;
}

// Clears only the manager's own records of the resource; the binding in the state cache is left as
// it is.
void VnTextureManagerBase::ForgetResource(const VnResTextureBase* pResource)
{
    for (uint32_t i = 0; i < VN_TEXTURE_STAGES; ++i) {
        if (m_apStageResource[i] == pResource) {
            m_apStageResource[i] = nullptr;
            m_apStageNode[i] = nullptr;
        }
    }
}

int VnTextureManagerBase::FindSharedTexture(VnTNodeRef<VnDefTextureNode>& out, const VnResTexture* pResource)
{
    out = nullptr;
    if (!pResource) return 0;
    // Held for the whole walk, so that the list cannot change between one node and the next.
    VnSpinLockGuard lock(GetListLock());
    for (VnNodeBase* pNode = GetFirstDefNode(); pNode; pNode = NextDef(pNode)) {
        auto* pDef = VnNodeAs<VnDefTextureNode>(pNode);
        const VnResTexture* pOther = pDef ? pDef->GetTextureResource() : nullptr;
        if (!pOther || pOther->HasExtFlags(VN_EF_PENDING_DELETE) || pDef->HasExtFlags(VN_EF_PENDING_DELETE)) continue;
        if (!SameTexture(*pOther, *pResource)) continue;
        // A node that refuses a new reference is passed over. The reference gained here only
        // bridges the time until out holds its own, and is then given back.
        if (!pDef->TryAddRef()) continue;
        out = pDef;
        pDef->ReleaseRef();
        return 1;
    }
    return 0;
}

// Same search, but hands out the resource; the local node keeps it alive until out has taken its
// reference.
int VnTextureManagerBase::FindSameTexture(VnNodeRef& out, const VnResTexture* pResource)
{
    VnTNodeRef<VnDefTextureNode> node;
    out = nullptr;
    if (!FindSharedTexture(node, pResource)) return 0;
    out = node->GetResource();
    return out ? 1 : 0;
}

// ---------------------------------------------------------------------------

VnTextureManager::VnTextureManager()
{
    SetPriority(VN_TEXTURE_MANAGER_PRIORITY);
    // The first manager built becomes the fallback for GetInstance; Open later replaces it
    // unconditionally.
    if (!ms_pOpen) ms_pOpen = this;
}

VnTextureManager::~VnTextureManager()
{
    m_services.Remove();
    m_defaultPool.clear();
    if (ms_pOpen == this) ms_pOpen = nullptr;
}

// Prefers the registered instance when it is of this type, otherwise falls back to the manager
// constructed first or opened last.
VnTextureManager* VnTextureManager::GetInstance()
{
    if (auto* p = VnNodeAs<VnTextureManager>(ms_pInstance)) return p;
    return ms_pOpen;
}

int VnTextureManager::OnInit()
{
    VnTextureManagerBase::OnInit();
    VnTextureSettings& rSettings = VnTextureDeviceBinding::Settings();
    VnGpuCaps caps;
    VnGpuDevice* pDevice = VnTextureDeviceBinding::GetDevice();
    // A missing device and a failed caps query both count as no support, so index 3 then magnifies
    // linearly.
    m_bAnisotropicMagnification = pDevice && !VnGpuFailed(pDevice->GetDeviceCaps(&caps)) &&
                                  (caps.m_uiTextureFilterCaps & VnGpuFilterCaps_MagAnisotropic);
    if (!m_bAnisotropicMagnification) rSettings.m_auiMagFilter[3] = VnGpuFilter_Linear;
    return 1;
}

void VnTextureManager::Cleanup()
{
    VnTextureManagerBase::Cleanup();
    m_defaultPool.clear();
}

int VnTextureManager::Open()
{
    ms_pOpen = this;
    if (VnApplication* pApp = VnGetPlatformApplication()) pApp->AddFrameFlipManager(this);
    m_services.Install();
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(VN_TEXTURE_ICON);
    return 1;
}

int VnTextureManager::Close()
{
    UnbindAllTextures();
    m_services.Remove();
    // Cleared only if it still points here, so closing an older manager leaves a newer one
    // reachable.
    if (ms_pOpen == this) ms_pOpen = nullptr;
    return VnTextureManagerBase::Close();
}

// The list holds plain pointers without references, so a resource has to be removed before it is
// destroyed. Adding one twice has no effect and is not counted in the statistics.
void VnTextureManager::AddToDefaultPool(VnResTexture* pResource)
{
    for (VnResTexture* p : m_defaultPool) {
        if (p == pResource) return;
    }
    m_defaultPool.push_front(pResource);
    ++VnGetTextureStatistics().m_uiDefaultPoolListAdds;
}

void VnTextureManager::RemoveFromDefaultPool(VnResTexture* pResource) { m_defaultPool.remove(pResource); }

// The new resource takes over the old one's position, so the order of the list is unchanged.
void VnTextureManager::ReplaceInDefaultPool(VnResTexture* pOld, VnResTexture* pNew)
{
    for (VnResTexture*& p : m_defaultPool) {
        if (p == pOld) p = pNew;
    }
}

// To be called before the device is reset. Unbinding comes first so that no stage still refers to
// a texture being released; the resources stay listed for RecreateDeviceTextures.
void VnTextureManager::ReleaseDeviceTextures()
{
    // The stages forget what they held: the first binds after the reset write everything.
    UnbindAllTextures();
    VnTextureDeviceBinding::ForceAllStages();
    for (VnResTexture* pResource : m_defaultPool) pResource->ReleaseDeviceTextures(true);
}

void VnTextureManager::RecreateDeviceTextures()
{
    // Works from a copy because the resources re-enter the list while being recreated, which would
    // disturb a walk over it. Emptying the list first matters too: AddToDefaultPool ignores a
    // resource that is still listed.
    const std::vector<VnResTexture*> aResources(m_defaultPool.begin(), m_defaultPool.end());
    m_defaultPool.clear();
    // Each joins the list at its front again, so the list ends up reversed.
    for (VnResTexture* pResource : aResources) pResource->CreateDeviceTexture();
}

// Does nothing when no manager exists, so callers need not check for one.
void VnUnbindAllTextures()
{
    if (VnTextureManager* pManager = VnTextureManager::GetInstance()) pManager->UnbindAllTextures();
}
