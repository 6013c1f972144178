// A node as one of its derived classes, decided by the node's type record (as
// the renderer's DrawMesh does) rather than by a run-time type walk: with the
// types registered, the derivation matrix answers in one look-up. Before the
// types are registered (a library's tests that register none) a record is
// missing and the language's own check answers instead.
#pragma once

#include <type_traits>

#include "core/object/VnNodeBase.h"
#include "core/object/VnTypeRecord.h"

// The node as T when its type is T's or derives from it; null otherwise (and for null).
template <typename T>
T* VnNodeAs(VnNodeBase* pNode)
{
    // T must declare its own type (VN_DECLARE_TYPE): an inherited record would admit its base's nodes.
    static_assert(std::is_same_v<decltype(&T::GetClassRecord), VnTypeRecord* (T::*)() const>,
                  "VnNodeAs needs a class with its own type record");
    if (!pNode) return nullptr;
    const VnTypeRecord* pRecord = pNode->GetTypeRecord();
    if (pRecord && T::ms_pTypeRecord) return pRecord->IsKindOf(T::ms_pTypeRecord) ? static_cast<T*>(pNode) : nullptr;
    return dynamic_cast<T*>(pNode);
}

template <typename T>
const T* VnNodeAs(const VnNodeBase* pNode)
{
    return VnNodeAs<T>(const_cast<VnNodeBase*>(pNode));
}
