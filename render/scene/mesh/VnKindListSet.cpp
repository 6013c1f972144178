/*
 * Files a binding under the kind it reports, while one key list records mesh words across all
 * kinds in the order added, so an index into a kind's list does not select the matching key.
 */
#include "render/scene/mesh/VnKindListSet.h"

VnKindListSet::VnKindListSet() = default;

VnKindListSet::~VnKindListSet() { DeleteAll(); }

int VnKindListSet::Add(VnMeshStreamBinding* pBinding)
{
    if (!pBinding) return 0;
    const uint32_t uiKind = pBinding->GetKind();
    if (uiKind >= VN_BINDING_KIND_COUNT) return 0;
    m_aLists[uiKind].Add(pBinding);
    m_aKeys.Add(pBinding->GetMeshWord());
    return 1;
}

VnMeshStreamBinding* VnKindListSet::Get(uint32_t uiKind, uint32_t uiIndex) const
{
    if (uiKind >= VN_BINDING_KIND_COUNT || uiIndex >= m_aLists[uiKind].GetCount()) return nullptr;
    return m_aLists[uiKind][uiIndex];
}

uint32_t VnKindListSet::GetCount(uint32_t uiKind) const
{
    return uiKind < VN_BINDING_KIND_COUNT ? m_aLists[uiKind].GetCount() : 0;
}

// Emptying the lists after the deletes lets Cleanup and the destructor both run without deleting a
// binding twice.
void VnKindListSet::DeleteAll()
{
    for (Vn_TArray<VnMeshStreamBinding*>& rList : m_aLists) {
        for (uint32_t i = 0; i < rList.GetCount(); ++i) delete rList[i];
        rList.RemoveAll();
    }
    m_aKeys.RemoveAll();
}

void VnKindListSet::Cleanup()
{
    DeleteAll();
    VnNodeBase::Cleanup();
}
