#include "core/seams/VnSeams.h"

#include <atomic>

#include "core/seams/VnAttributePathServices.h"
#include "core/seams/VnAttributeTrackServices.h"
#include "core/seams/VnAudioListenerServices.h"
#include "core/seams/VnCameraWindowServices.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnEffectsServices.h"
#include "core/seams/VnEntityFrameServices.h"
#include "core/seams/VnFileNodeServices.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnLoadServices.h"
#include "core/seams/VnMaterialLinkServices.h"
#include "core/seams/VnMaterialServices.h"
#include "core/seams/VnMeshMaterialServices.h"
#include "core/seams/VnParticleFrameServices.h"
#include "core/seams/VnPrimServices.h"
#include "core/seams/VnResourceServices.h"
#include "core/seams/VnSceneRenderServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnShaderServices.h"
#include "core/seams/VnTextureServices.h"
#include "core/seams/VnTimeSource.h"
#include "core/seams/VnXmlDocumentServices.h"

namespace
{
// One seam's installed provider; null means the interface's own operations.
// Providers are installed and read from any thread.
template <typename Interface>
struct VnSeamSlot
{
    static inline std::atomic<Interface*> ms_pProvider{nullptr};

    static Interface& Get()
    {
        static Interface s_standIn;
        Interface* p = ms_pProvider.load(std::memory_order_acquire);
        return p ? *p : s_standIn;
    }
    // Hands back the provider that was replaced, in one atomic step; VnSeamTenure keeps it as the
    // next one to pass calls to.
    static Interface* Set(Interface* p) { return ms_pProvider.exchange(p, std::memory_order_acq_rel); }
    // Clears the slot only if p still holds it. If A was installed and B then replaced it,
    // removing A leaves B in place. A failed exchange writes only to the local copy of p.
    static void Remove(Interface* p) { ms_pProvider.compare_exchange_strong(p, nullptr, std::memory_order_acq_rel); }
    static bool Has() { return ms_pProvider.load(std::memory_order_acquire) != nullptr; }
};
} // namespace

#define VN_SEAM_DEFINE(Interface, Name)                                                                                \
    Interface& VnSeams::Name() { return VnSeamSlot<Interface>::Get(); }                                                \
    Interface* VnSeams::Set##Name(Interface* pProvider) { return VnSeamSlot<Interface>::Set(pProvider); }              \
    void VnSeams::Remove##Name(Interface* pProvider) { VnSeamSlot<Interface>::Remove(pProvider); }                     \
    bool VnSeams::Has##Name() { return VnSeamSlot<Interface>::Has(); }
VN_SEAM_LIST(VN_SEAM_DEFINE)
#undef VN_SEAM_DEFINE

// The seams that code above every library reaches (game/, app/, script/ spell every manager and service
// `X::GetInstance()`); a seam they come to need gets its line here and its declaration in the interface.
#define VN_SEAM_INSTANCE(Interface, Name)                                                                              \
    Interface& Interface::GetInstance() { return VnSeams::Name(); }
VN_SEAM_INSTANCE(VnCameraServices, Cameras)
VN_SEAM_INSTANCE(VnWindowServices, Windows)
VN_SEAM_INSTANCE(VnOverlayServices, Overlay)
VN_SEAM_INSTANCE(VnDebugLineDrawer, DebugLines)
#undef VN_SEAM_INSTANCE

void VnSeams::ResetAll()
{
#define VN_SEAM_RESET(Interface, Name) VnSeamSlot<Interface>::Set(nullptr);
    // Returned providers are dropped, not deleted. Each slot is cleared separately, so another
    // thread may see some seams reset and others not yet.
    VN_SEAM_LIST(VN_SEAM_RESET)
#undef VN_SEAM_RESET
}
