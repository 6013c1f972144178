#include "core/seams/VnSeams.h"

#include <atomic>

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
    static Interface* Set(Interface* p) { return ms_pProvider.exchange(p, std::memory_order_acq_rel); }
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

void VnSeams::ResetAll()
{
#define VN_SEAM_RESET(Interface, Name) VnSeamSlot<Interface>::Set(nullptr);
    VN_SEAM_LIST(VN_SEAM_RESET)
#undef VN_SEAM_RESET
}
