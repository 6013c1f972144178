// VnKindListSet: a counted container of stream bindings sorted by kind: one
// list per binding kind (0-6) and one list of the bindings' keys (their
// mesh words), in the order added. The set owns what it holds.
#pragma once

#include <cstdint>

#include "core/containers/Vn_TArray.h"
#include "core/object/VnNodeBase.h"
#include "render/scene/mesh/VnMeshStreamBinding.h"

class VnKindListSet : public VnNodeBase
{
public:
    VnKindListSet();
    ~VnKindListSet() override;

    // Appends the binding to the list of its kind and its key to the key
    // list; the set then owns it. 0 (the caller keeps it) for null or a kind
    // outside 0-6.
    int Add(VnMeshStreamBinding* pBinding);
    // The binding at uiIndex of the kind's list, or null.
    VnMeshStreamBinding* Get(uint32_t uiKind, uint32_t uiIndex) const;
    uint32_t GetCount(uint32_t uiKind) const;
    uint32_t GetKeyCount() const { return m_aKeys.GetCount(); }
    uint32_t GetKey(uint32_t uiIndex) const { return uiIndex < m_aKeys.GetCount() ? m_aKeys[uiIndex] : 0; }

    // Deletes every held binding and empties the lists, then the node cleanup.
    void Cleanup() override;

private:
    void DeleteAll();

    Vn_TArray<VnMeshStreamBinding*> m_aLists[VN_BINDING_KIND_COUNT];
    Vn_TArray<uint32_t> m_aKeys{1};
};
