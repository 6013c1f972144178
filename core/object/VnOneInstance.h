// The one live instance of a class that the game reaches by `T::GetInstance()` but that no type record
// creates (the screens' managers, which the application owns as members). Derive as
// `class X : public VnOneInstance<X>`: the first X constructed becomes the instance until it is destroyed;
// a second one constructed while it lives is not reachable this way.
#pragma once

template <class T>
class VnOneInstance
{
public:
    static T* GetInstance() { return static_cast<T*>(ms_pFirst); }

    VnOneInstance(const VnOneInstance&) = delete;
    VnOneInstance& operator=(const VnOneInstance&) = delete;

protected:
    VnOneInstance()
    {
        if (!ms_pFirst) ms_pFirst = this;
    }
    ~VnOneInstance()
    {
        if (ms_pFirst == this) ms_pFirst = nullptr;
    }

private:
    // Kept as the base: the derived class is converted to only once it is whole.
    static inline VnOneInstance* ms_pFirst = nullptr;
};
