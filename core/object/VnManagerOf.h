// The one-instance slot of a manager kind: the game reaches the manager by `T::GetInstance()`, and the type
// record names the slot (`&T::ms_pInstance` in the registration line) as the owner of the kind's nodes.
// Derive as `class X : public VnManagerOf<X>`: the first X made fills the slot until it is destroyed; a second
// one made while it lives is not reachable this way.
//
// The slot empties in this base's destructor, after the manager's own members are gone. A manager whose members
// can reach back through GetInstance as they go (games, nodes it holds) calls ForgetInstance first.
#pragma once

#include <cstdint>

#include "core/object/VnManagerBase.h"

template <class T, class Base = VnManagerBase>
class VnManagerOf : public Base
{
public:
    inline static VnManagerBase* ms_pInstance = nullptr;
    static T* GetInstance() { return static_cast<T*>(ms_pInstance); }

protected:
    explicit VnManagerOf(int32_t iPriority = VN_MANAGER_DEFAULT_PRIORITY)
    {
        if (!ms_pInstance) ms_pInstance = this;
        this->SetPriority(iPriority);
    }
    ~VnManagerOf() override { ForgetInstance(); }

    void ForgetInstance()
    {
        if (ms_pInstance == this) ms_pInstance = nullptr;
    }
};
