// The library service interfaces: where a lower library calls a higher one
// outside the seam registry (VnSeams.h), the lower library declares the
// interface and a slot for its one provider (VnLibraryServiceSlot), and names
// it here from its registration function (VN_LIBRARY_SERVICE_ADD, beside its
// types) so that the program can check after start-up that every interface
// whose provider is built has it installed (app/VnInstallSeams.cpp).
#pragma once

#include <atomic>
#include <vector>

struct VnLibraryServiceEntry
{
    const char* pcName;
    bool (*pfnHasProvider)();
};

// Every library service interface named so far, in the order the libraries registered (complete once the
// program's registration list has run). A name given again is kept once.
const std::vector<VnLibraryServiceEntry>& VnGetLibraryServices();
void VnAddLibraryService(const char* pcName, bool (*pfnHasProvider)());

// One interface's installed provider; callers always get an object (the
// interface's own do-nothing operations while none is installed, or those of
// the stand-in class an interface with operations every provider must give names).
template <typename Interface, typename StandIn = Interface>
class VnLibraryServiceSlot
{
public:
    static Interface& GetInstance()
    {
        static StandIn s_standIn;
        Interface* p = ms_pProvider.load(std::memory_order_acquire);
        return p ? *p : s_standIn;
    }
    static Interface* Set(Interface* p) { return ms_pProvider.exchange(p, std::memory_order_acq_rel); }
    static void Remove(Interface* p) { ms_pProvider.compare_exchange_strong(p, nullptr, std::memory_order_acq_rel); }
    static bool Has() { return ms_pProvider.load(std::memory_order_acquire) != nullptr; }

private:
    static inline std::atomic<Interface*> ms_pProvider{nullptr};
};

// In the interface's class: its provider's accessors. GetInstance answers the installed
// provider or the stand-in; Set installs (null: the stand-in again) and answers
// the previous one; Remove takes a provider out if it is still installed.
#define VN_LIBRARY_SERVICE_DECLARE(Interface)                                                                          \
    static Interface& GetInstance();                                                                                   \
    static Interface* Set(Interface* pProvider);                                                                       \
    static void Remove(Interface* pProvider);                                                                          \
    static bool Has();

// The same for an interface whose providers must give some operations themselves (pure in the interface): while
// none is installed, callers get the stand-in class's object.
#define VN_LIBRARY_SERVICE_DEFINE_WITH_STAND_IN(Interface, StandIn)                                                    \
    Interface& Interface::GetInstance() { return VnLibraryServiceSlot<Interface, StandIn>::GetInstance(); }            \
    Interface* Interface::Set(Interface* pProvider)                                                                    \
    {                                                                                                                  \
        return VnLibraryServiceSlot<Interface, StandIn>::Set(pProvider);                                               \
    }                                                                                                                  \
    void Interface::Remove(Interface* pProvider) { VnLibraryServiceSlot<Interface, StandIn>::Remove(pProvider); }      \
    bool Interface::Has() { return VnLibraryServiceSlot<Interface, StandIn>::Has(); }

// In the interface's source file: the accessors.
#define VN_LIBRARY_SERVICE_DEFINE(Interface)                                                                           \
    Interface& Interface::GetInstance() { return VnLibraryServiceSlot<Interface>::GetInstance(); }                     \
    Interface* Interface::Set(Interface* pProvider) { return VnLibraryServiceSlot<Interface>::Set(pProvider); }        \
    void Interface::Remove(Interface* pProvider) { VnLibraryServiceSlot<Interface>::Remove(pProvider); }               \
    bool Interface::Has() { return VnLibraryServiceSlot<Interface>::Has(); }

// In the library's registration function: the interface (any class with a static Has, its own slot or the
// macros above) named for the start-up check.
#define VN_LIBRARY_SERVICE_ADD(Interface) VnAddLibraryService(#Interface, &Interface::Has)
