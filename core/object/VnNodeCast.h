// A node (or chunk header) as one of its derived classes, decided by its type record (as
// the renderer's DrawMesh does) rather than by a run-time type walk: with the
// types registered, the derivation matrix answers in one look-up. Before the
// types are registered (a library's tests that register none) a record is
// missing and the language's own check answers instead.
#pragma once

#include <type_traits>

#include "core/object/VnNodeBase.h"
#include "core/object/VnTypeRecord.h"

// The object (a node or a chunk header) as T when its type is T's or derives
// from it; null otherwise (and for null).
template <typename T>
T* VnObjectAs(VnObjectBase* pObject)
{
    // T must declare its own type (VN_DECLARE_TYPE): an inherited record would admit its base's objects.
    static_assert(std::is_same_v<decltype(&T::GetClassRecord), VnTypeRecord* (T::*)() const>,
                  "VnObjectAs needs a class with its own type record");
    if (!pObject) return nullptr;
    const VnTypeRecord* pRecord = pObject->GetTypeRecord();
    if (pRecord && T::ms_pTypeRecord) return pRecord->IsKindOf(T::ms_pTypeRecord) ? static_cast<T*>(pObject) : nullptr;
    return dynamic_cast<T*>(pObject);
}

template <typename T>
const T* VnObjectAs(const VnObjectBase* pObject)
{
    return VnObjectAs<T>(const_cast<VnObjectBase*>(pObject));
}

// The node as T when its type is T's or derives from it; null otherwise (and for null).
template <typename T>
T* VnNodeAs(VnNodeBase* pNode)
{
    return VnObjectAs<T>(pNode);
}

template <typename T>
const T* VnNodeAs(const VnNodeBase* pNode)
{
    return VnObjectAs<T>(pNode);
}
