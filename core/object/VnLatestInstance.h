// The manager a class's GetInstance answers when no registered instance is
// set (programs and tests that make managers without the type registry): the
// one last opened, or made, forgotten again when that one closes or goes. A
// later one is never forgotten by an earlier one going. Read from any thread.
//
//   VnLatestInstance<VnFooManager>::Remember(this);        // Open
//   VnLatestInstance<VnFooManager>::Forget(this);          // Close, destructor
//   return VnLatestInstance<VnFooManager>::Get(ms_pInstance); // GetInstance
#pragma once

#include <atomic>

class VnManagerBase;

template <class TManager>
class VnLatestInstance
{
public:
    static void Remember(TManager* pManager) { ms_pLatest.store(pManager, std::memory_order_release); }
    // True when pManager was the one remembered.
    static bool Forget(TManager* pManager) { return ms_pLatest.compare_exchange_strong(pManager, nullptr); }
    // The registered instance when there is one, else the one remembered.
    static TManager* Get(VnManagerBase* pRegistered)
    {
        if (pRegistered) return static_cast<TManager*>(pRegistered);
        return ms_pLatest.load(std::memory_order_acquire);
    }

private:
    static inline std::atomic<TManager*> ms_pLatest{nullptr};
};
