#include "core/object/VnManagerBase.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnMessageHandlerBase.h"
#include "core/object/VnTypeRecord.h"

namespace
{
using LinkOf = VnNodeBase::ManagerLink* (*)(VnNodeBase*);

VnNodeBase::ManagerLink* DefLink(VnNodeBase* pNode) { return pNode->GetDefListLink(); }
VnNodeBase::ManagerLink* SgLink(VnNodeBase* pNode) { return pNode->GetSgListLink(); }

bool EqualNoCase(const char* a, const char* b) { return VnStricmp(a, b) == 0; }

bool IsInList(const VnManagerBase* pOwner, VnNodeBase* pNode, LinkOf pfnLink)
{
    return pfnLink(pNode)->m_pOwner == pOwner;
}

// A node linked already (in this or another manager's list) is not linked
// again: a second link would make a cycle that the walks never leave.
bool RefuseLinked(VnNodeBase* pNode, const char* pcOperation)
{
    if (!(pNode->GetExtFlags() & VN_EF_IN_MANAGER_LIST)) return false;
    VnLog("%s: node \"%s\" is already in a manager list; not added again.", pcOperation, pNode->GetNameOrNoName());
    return true;
}
} // namespace

VnManagerBase::VnManagerBase()
{
    ClearBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("Core");
}

VnManagerBase::~VnManagerBase()
{
    m_aTypes.RemoveAll();
    RemoveAllHandlers();
}

void VnManagerBase::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("Core");
}

void VnManagerBase::Cleanup()
{
    m_aTypes.RemoveAll();
    UnlinkAllNodes();
}

int VnManagerBase::OnInit() { return 1; }

int VnManagerBase::Reset()
{
    // A node's Reset may add nodes to this manager, so it runs outside the lock
    // on a list collected under it. The plain pointers stay valid: nodes are
    // destroyed only by the delete queue's flush on this (the main) thread.
    Vn_TArray<VnNodeBase*> nodes;
    {
        VnSpinLockGuard lock(m_uiListLock);
        for (VnNodeBase* p = m_pDefHead; p; p = NextDef(p)) {
            if (!(p->GetExtFlags() & VN_EF_NO_RESET)) nodes.Add(p);
        }
        for (VnNodeBase* p = m_pSgHead; p; p = NextSg(p)) {
            if (!(p->GetExtFlags() & VN_EF_NO_RESET)) nodes.Add(p);
        }
    }
    for (uint32_t i = 0; i < nodes.GetCount(); ++i) nodes[i]->Reset();
    return 1;
}

int VnManagerBase::BoolQuery71(void*) { return 0; }

int VnManagerBase::CreateNode(VnNodeRef& out, const char* pcName, const VnClassSignature* pSignature)
{
    VnNodeBase* pNode = VnCreateNodeOfSameType(pSignature, 1);
    if (!pNode) {
        out = nullptr;
        return 0;
    }
    VnNodeRef created(pNode);
    pNode->SetName(pcName ? pcName : "");
    out = std::move(created);
    return 1;
}

int VnManagerBase::Close()
{
    SetName(nullptr);
    return 1;
}

void VnManagerBase::LinkNode(VnNodeBase* pNode, bool bDefinition, bool bBack)
{
    // Room for the name first: a node that cannot be indexed is not linked at all.
    ReserveName(bDefinition);
    const LinkOf pfnLink = bDefinition ? DefLink : SgLink;
    VnNodeBase*& pHead = bDefinition ? m_pDefHead : m_pSgHead;
    ListState& list = StateOf(bDefinition);
    VnNodeBase::ManagerLink* pLink = pfnLink(pNode);
    pNode->SetExtFlagBits(VN_EF_IN_MANAGER_LIST);
    pLink->m_pOwner = this;
    if (!pHead) {
        pLink->m_pPrev = nullptr;
        pLink->m_pNext = nullptr;
        pHead = pNode;
        list.pTail = pNode;
        list.iFront = list.iBack = 0;
        pLink->m_iOrder = 0;
    } else if (bBack) {
        pLink->m_pNext = nullptr;
        pLink->m_pPrev = list.pTail;
        pfnLink(list.pTail)->m_pNext = pNode;
        list.pTail = pNode;
        pLink->m_iOrder = ++list.iBack;
    } else {
        pLink->m_pPrev = nullptr;
        pLink->m_pNext = pHead;
        pfnLink(pHead)->m_pPrev = pNode;
        pHead = pNode;
        pLink->m_iOrder = --list.iFront;
    }
    IndexAddName(pNode);
}

void VnManagerBase::UnlinkNode(VnNodeBase* pNode, bool bDefinition)
{
    const LinkOf pfnLink = bDefinition ? DefLink : SgLink;
    VnNodeBase*& pHead = bDefinition ? m_pDefHead : m_pSgHead;
    ListState& list = StateOf(bDefinition);
    IndexForgetName(pNode);
    VnNodeBase::ManagerLink* pLink = pfnLink(pNode);
    if (pLink->m_pPrev) {
        pfnLink(pLink->m_pPrev)->m_pNext = pLink->m_pNext;
    } else if (pHead == pNode) {
        pHead = pLink->m_pNext;
    }
    if (pLink->m_pNext) {
        pfnLink(pLink->m_pNext)->m_pPrev = pLink->m_pPrev;
    } else if (list.pTail == pNode) {
        list.pTail = pLink->m_pPrev;
    }
    pLink->m_pNext = nullptr;
    pLink->m_pPrev = nullptr;
    pLink->m_pOwner = nullptr;
    pNode->ClearExtFlagBits(VN_EF_IN_MANAGER_LIST);
}

namespace
{
// The link of the list whose name index holds the node.
VnNodeBase::ManagerLink* ManagerIndexLink(VnNodeBase* pNode, bool bDefinition)
{
    return bDefinition ? pNode->GetDefListLink() : pNode->GetSgListLink();
}
} // namespace

void VnManagerBase::ReserveName(bool bDefinition)
{
    VnSpinLockGuard lock(m_uiIndexLock);
    StateOf(bDefinition).index.Reserve(1);
}

void VnManagerBase::IndexPrefetchDefinitionName(const char* pcName)
{
    const uint64_t uiHash = VnNameIndex::Hash(pcName);
    VnSpinLockGuard lock(m_uiIndexLock);
    m_defList.index.Prefetch(uiHash);
}

void VnManagerBase::IndexMakeRoom(VnNodeBase* pNode)
{
    const bool bDefinition = pNode->GetDefListLink() && pNode->GetDefListLink()->m_pOwner == this;
    if (ManagerIndexLink(pNode, bDefinition)) ReserveName(bDefinition);
}

void VnManagerBase::IndexAddName(VnNodeBase* pNode)
{
    const bool bDefinition = pNode->GetDefListLink() && pNode->GetDefListLink()->m_pOwner == this;
    VnNodeBase::ManagerLink* pLink = ManagerIndexLink(pNode, bDefinition);
    if (!pLink) return;
    const char* pcName = pNode->GetName();
    const uint64_t uiHash = VnNameIndex::Hash(pcName);
    VnSpinLockGuard lock(m_uiIndexLock);
    ListState& list = StateOf(bDefinition);
    pLink->m_pPrevSameName = nullptr;
    if (VnNodeBase** ppFirst = list.index.Find(pcName, uiHash)) {
        pLink->m_pNextSameName = *ppFirst;
        ManagerIndexLink(*ppFirst, bDefinition)->m_pPrevSameName = pNode;
        *ppFirst = pNode;
    } else {
        // The caller made room (IndexMakeRoom); a caller that did not gets it made here.
        list.index.Reserve(1);
        pLink->m_pNextSameName = nullptr;
        list.index.Insert(uiHash, pNode);
    }
    list.uiNames.store(list.index.GetCount(), std::memory_order_relaxed);
}

void VnManagerBase::IndexForgetName(VnNodeBase* pNode)
{
    const bool bDefinition = pNode->GetDefListLink() && pNode->GetDefListLink()->m_pOwner == this;
    ListState& list = StateOf(bDefinition);
    if (list.uiNames.load(std::memory_order_relaxed) == 0) return;
    VnNodeBase::ManagerLink* pLink = ManagerIndexLink(pNode, bDefinition);
    if (!pLink) return;
    const char* pcName = pNode->GetName();
    const uint64_t uiHash = VnNameIndex::Hash(pcName);
    VnSpinLockGuard lock(m_uiIndexLock);
    VnNodeBase** ppFirst = list.index.Find(pcName, uiHash);
    if (!ppFirst) return;
    // Many nodes may share a name (unnamed ones, copies of one file): the
    // node leaves the chain through its own links.
    if (pLink->m_pPrevSameName) {
        ManagerIndexLink(pLink->m_pPrevSameName, bDefinition)->m_pNextSameName = pLink->m_pNextSameName;
    } else if (*ppFirst == pNode) {
        *ppFirst = pLink->m_pNextSameName;
    } else {
        return; // not indexed under this name
    }
    if (pLink->m_pNextSameName)
        ManagerIndexLink(pLink->m_pNextSameName, bDefinition)->m_pPrevSameName = pLink->m_pPrevSameName;
    pLink->m_pNextSameName = nullptr;
    pLink->m_pPrevSameName = nullptr;
    if (!*ppFirst) list.index.Erase(ppFirst);
    list.uiNames.store(list.index.GetCount(), std::memory_order_relaxed);
}

void VnManagerBase::RenumberDefinitions()
{
    int64_t iOrder = 0;
    for (VnNodeBase* p = m_pDefHead; p; p = NextDef(p)) {
        p->GetDefListLink()->m_iOrder = iOrder++;
        m_defList.pTail = p;
    }
    m_defList.iFront = 0;
    m_defList.iBack = iOrder - 1;
}

int VnManagerBase::FindByName(VnNodeRef& out, bool bDefinitions, const char* pcName)
{
    VnNodeRef found;
    if (pcName && StateOf(bDefinitions).uiNames.load(std::memory_order_relaxed) != 0) {
        const uint64_t uiHash = VnNameIndex::Hash(pcName);
        VnSpinLockGuard lock(m_uiListLock);
        VnSpinLockGuard indexLock(m_uiIndexLock);
        if (VnNodeBase* const* ppFirst = StateOf(bDefinitions).index.Find(pcName, uiHash)) {
            // The live candidates in list order, without collecting or
            // sorting them: the first that can be counted wins, and one whose
            // count cannot be taken is passed over for the next in order.
            auto Order = [bDefinitions](VnNodeBase* p) { return ManagerIndexLink(p, bDefinitions)->m_iOrder; };
            bool bAfter = false;
            int64_t iAfter = 0;
            for (;;) {
                VnNodeBase* pBest = nullptr;
                for (VnNodeBase* p = *ppFirst; p; p = ManagerIndexLink(p, bDefinitions)->m_pNextSameName) {
                    if (p->GetExtFlags() & VN_EF_PENDING_DELETE) continue;
                    if (bAfter && Order(p) <= iAfter) continue;
                    if (!pBest || Order(p) < Order(pBest)) pBest = p;
                }
                if (!pBest) break;
                if (pBest->TryAddRef()) {
                    found = VnNodeRef::Adopt(pBest);
                    break;
                }
                bAfter = true;
                iAfter = Order(pBest);
            }
        }
    }
    out = std::move(found);
    return out ? 1 : 0;
}

// The four adding operations: under the list lock, refuse a node linked
// already, else link it at the front or the end of the chosen list.
int VnManagerBase::AddToList(VnNodeBase* pNode, bool bDefinition, bool bLast, const char* pcOperation)
{
    const LinkOf pfnLink = bDefinition ? DefLink : SgLink;
    if (!pNode || !pfnLink(pNode)) return 0;
    VnSpinLockGuard lock(m_uiListLock);
    if (RefuseLinked(pNode, pcOperation)) return 0;
    LinkNode(pNode, bDefinition, bLast);
    return 1;
}

int VnManagerBase::AddDefNode(VnNodeBase* pNode) { return AddToList(pNode, true, false, "AddDefNode"); }
int VnManagerBase::AddSgNode(VnNodeBase* pNode) { return AddToList(pNode, false, false, "AddSgNode"); }
int VnManagerBase::AddDefNodeLast(VnNodeBase* pNode) { return AddToList(pNode, true, true, "AddDefNodeLast"); }
int VnManagerBase::AddSgNodeLast(VnNodeBase* pNode) { return AddToList(pNode, false, true, "AddSgNodeLast"); }

int VnManagerBase::AddNode(VnNodeBase* pNode)
{
    if (!pNode) return 0;
    if (pNode->GetDefListLink()) return AddDefNode(pNode);
    if (pNode->GetSgListLink()) return AddSgNode(pNode);
    return 0;
}

int VnManagerBase::AddNodeLast(VnNodeBase* pNode)
{
    if (!pNode) return 0;
    if (pNode->GetDefListLink()) return AddDefNodeLast(pNode);
    if (pNode->GetSgListLink()) return AddSgNodeLast(pNode);
    return 0;
}

void VnManagerBase::SaveState(VnAttribute*) {}
void VnManagerBase::LoadState(VnAttribute*) {}

void VnManagerBase::SetLoading(int iOn)
{
    if (iOn)
        m_uiManagerFlags |= VN_MF_LOADING;
    else
        m_uiManagerFlags &= ~VN_MF_LOADING;
}

int VnManagerBase::RemoveNode(VnNodeBase* pNode)
{
    if (!pNode) return 0;
    if (pNode->GetDefListLink()) return RemoveDefNode(pNode);
    if (pNode->GetSgListLink()) return RemoveSgNode(pNode);
    VnApplicationBase* pApp = VnGetApplication();
    VnSpinLockGuard lock(m_uiListLock);
    if (pApp) pApp->QueueNodeForDelete(pNode);
    return 0;
}

int VnManagerBase::RemoveSgNode(VnNodeBase* pNode) { return RemoveListedNode(pNode, false); }

int VnManagerBase::RemoveDefNode(VnNodeBase* pNode) { return RemoveListedNode(pNode, true); }

int VnManagerBase::RemoveListedNode(VnNodeBase* pNode, bool bDefinition)
{
    const LinkOf pfnLink = bDefinition ? DefLink : SgLink;
    if (!pNode || !pfnLink(pNode)) return 0;
    VnSpinLockGuard lock(m_uiListLock);
    const uint32_t uiCount = pNode->GetRefCount();
    // A definition outside this manager's list answers its count, an instance 0.
    const bool bListed =
        (!bDefinition || (pNode->GetExtFlags() & VN_EF_IN_MANAGER_LIST)) && IsInList(this, pNode, pfnLink);
    if (!bListed) return bDefinition ? static_cast<int>(uiCount) : 0;
    if (uiCount != 0) return static_cast<int>(uiCount);
    UnlinkNode(pNode, bDefinition);
    if (VnApplicationBase* pApp = VnGetApplication()) {
        pApp->QueueNodeForDelete(pNode);
        return 0;
    }
    lock.Release();
    // Without an application there is no frame to wait for (as for unlinked nodes).
    pNode->SetExtFlagBits(VN_EF_PENDING_DELETE | VN_EF_DELETING);
    pNode->Destroy();
    return 0;
}

void VnManagerBase::MoveDefNode(VnNodeBase* pAnchor, VnNodeBase* pNode)
{
    if (!pNode || !pNode->GetDefListLink()) return;
    VnSpinLockGuard lock(m_uiListLock);
    ReserveName(true); // before the node leaves its place
    if (pNode->GetExtFlags() & VN_EF_IN_MANAGER_LIST) {
        // Another manager's list is not ours to change.
        if (!IsInList(this, pNode, DefLink)) {
            VnLog("MoveDefNode: node \"%s\" is in another manager's list; not moved.", pNode->GetNameOrNoName());
            return;
        }
        UnlinkNode(pNode, true);
    }
    if (!pAnchor) {
        LinkNode(pNode, true, false);
    } else if (pAnchor->IsKindOfName("VnManagerBase")) {
        LinkNode(pNode, true, true);
    } else if (pAnchor->IsKindOfName("VnDefNode") && pAnchor->GetDefListLink()) {
        VnNodeBase::ManagerLink* pAnchorLink = pAnchor->GetDefListLink();
        VnNodeBase::ManagerLink* pLink = pNode->GetDefListLink();
        pLink->m_pNext = pAnchorLink->m_pNext;
        if (pAnchorLink->m_pNext) DefLink(pAnchorLink->m_pNext)->m_pPrev = pNode;
        pAnchorLink->m_pNext = pNode;
        pLink->m_pPrev = pAnchor;
        pLink->m_pOwner = this;
        pNode->SetExtFlagBits(VN_EF_IN_MANAGER_LIST);
        IndexAddName(pNode);
        RenumberDefinitions();
    }
}

// The single-node finds pick their result under the lock, taking its count
// with "increment only if non-zero" (the key finds excepted), and hand it over
// after the lock is released: dropping the caller's old reference, possibly
// the last one of a node of this manager, needs the same lock.

int VnManagerBase::FindFirstLive(VnNodeRef& out, bool bDefinitions, const char* pcText, MatchFn pfnMatch)
{
    VnNodeRef found;
    if (pcText) {
        VnSpinLockGuard lock(m_uiListLock);
        VnNodeBase* (*pfnNext)(VnNodeBase*) = bDefinitions ? &NextDef : &NextSg;
        for (VnNodeBase* p = bDefinitions ? m_pDefHead : m_pSgHead; p; p = pfnNext(p)) {
            if (!(p->GetExtFlags() & VN_EF_PENDING_DELETE) && pfnMatch(p, pcText) && p->TryAddRef()) {
                found = VnNodeRef::Adopt(p);
                break;
            }
        }
    }
    out = std::move(found);
    return out ? 1 : 0;
}

int VnManagerBase::FindDefNodeByLeafName(VnNodeRef& out, const char* pcName)
{
    return FindFirstLive(out, true, pcName,
                         [](VnNodeBase* p, const char* pcText) { return EqualNoCase(p->GetLeafName(), pcText); });
}

int VnManagerBase::FindSgNodeByLeafName(VnNodeRef& out, const char* pcName)
{
    return FindFirstLive(out, false, pcName,
                         [](VnNodeBase* p, const char* pcText) { return std::strcmp(p->GetLeafName(), pcText) == 0; });
}

int VnManagerBase::FindSgNodesOfType(const VnTypeRecord* pType, Vn_TArray<VnNodeBase*>& out)
{
    out.SetSize(0);
    if (!pType) return 0;
    VnSpinLockGuard lock(m_uiListLock);
    for (VnNodeBase* p = m_pSgHead; p; p = NextSg(p)) {
        if (p->IsLive() && p->IsKindOf(pType)) out.Add(p);
    }
    return static_cast<int>(out.GetCount());
}

int VnManagerBase::FindDefNodeByName(VnNodeRef& out, const char* pcName) { return FindByName(out, true, pcName); }

namespace
{
// A counted reference to the first node of a list with the key (the caller
// holds the list lock). Only the first such node is looked at: when it may not
// be taken, the find fails.
VnNodeRef FirstWithKey(VnNodeBase* pHead, VnNodeBase* (*pfnNext)(VnNodeBase*), uint32_t uiKey, bool bEvenIfNotLive)
{
    for (VnNodeBase* p = pHead; p; p = pfnNext(p)) {
        if (p->GetInstanceKey() != uiKey) continue;
        if (bEvenIfNotLive) {
            p->AddRef();
            return VnNodeRef::Adopt(p);
        }
        if (!(p->GetExtFlags() & VN_EF_PENDING_DELETE) && p->TryAddRef()) return VnNodeRef::Adopt(p);
        break;
    }
    return VnNodeRef();
}

// FirstWithKey under the list lock; out is assigned once the lock is let go, so
// that the reference it drops is released outside the lock.
int FindFirstWithKey(VnNodeRef& out, VnSpinLockWord& ruiLock, VnNodeBase* const& rpHead,
                     VnNodeBase* (*pfnNext)(VnNodeBase*), uint32_t uiKey, bool bEvenIfNotLive)
{
    VnNodeRef found;
    {
        VnSpinLockGuard lock(ruiLock);
        found = FirstWithKey(rpHead, pfnNext, uiKey, bEvenIfNotLive);
    }
    out = std::move(found);
    return out ? 1 : 0;
}
} // namespace

int VnManagerBase::FindDefNodeByKey(VnNodeRef& out, uint32_t uiKey)
{
    // Live or not: a linked node's count may be taken from 0 here, since
    // its removal decides under this same lock.
    return FindFirstWithKey(out, m_uiListLock, m_pDefHead, &VnManagerBase::NextDef, uiKey, true);
}

namespace
{
template <typename NameOf>
int CollectMatching(VnNodeBase* pHead, VnNodeBase* (*pfnNext)(VnNodeBase*), const char* pcText,
                    Vn_TArray<VnNodeBase*>& out, NameOf nameOf, bool bContains)
{
    out.RemoveAll();
    for (VnNodeBase* p = pHead; p; p = pfnNext(p)) {
        if (!p->IsLive()) continue;
        const char* pcName = nameOf(p);
        if (bContains ? VnStrContainsNoCase(pcName, pcText) : EqualNoCase(pcName, pcText)) out.Add(p);
    }
    return static_cast<int>(out.GetCount());
}
} // namespace

int VnManagerBase::FindDefNodesByTag(const char* pcTag, Vn_TArray<VnNodeBase*>& out)
{
    if (!pcTag) return 0;
    VnSpinLockGuard lock(m_uiListLock);
    return CollectMatching(
        m_pDefHead, &VnManagerBase::NextDef, pcTag, out, [](VnNodeBase* p) { return p->GetTagOrNoTag(); }, false);
}

int VnManagerBase::FindDefNodesByName(const char* pcPattern, Vn_TArray<VnNodeBase*>& out)
{
    if (!pcPattern) return 0;
    VnSpinLockGuard lock(m_uiListLock);
    return CollectMatching(
        m_pDefHead, &VnManagerBase::NextDef, pcPattern, out, [](VnNodeBase* p) { return p->GetNameOrNoName(); }, true);
}

int VnManagerBase::FindDefNodesByLeafName(const char* pcPattern, Vn_TArray<VnNodeBase*>& out)
{
    if (!pcPattern) return 0;
    VnSpinLockGuard lock(m_uiListLock);
    return CollectMatching(
        m_pDefHead, &VnManagerBase::NextDef, pcPattern, out, [](VnNodeBase* p) { return p->GetLeafName(); }, true);
}

int VnManagerBase::FindSgNodeByName(VnNodeRef& out, const char* pcName)
{
    // The first live match: an instance of that name on its way out does not
    // hide a live one further down the list.
    return FindByName(out, false, pcName);
}

int VnManagerBase::FindSgNodeByKey(VnNodeRef& out, uint32_t uiKey)
{
    return FindFirstWithKey(out, m_uiListLock, m_pSgHead, &VnManagerBase::NextSg, uiKey, false);
}

int VnManagerBase::FindSgNodesByTag(const char* pcTag, Vn_TArray<VnNodeBase*>& out)
{
    if (!pcTag) return 0;
    VnSpinLockGuard lock(m_uiListLock);
    return CollectMatching(
        m_pSgHead, &VnManagerBase::NextSg, pcTag, out, [](VnNodeBase* p) { return p->GetTagOrNoTag(); }, false);
}

int VnManagerBase::FindSgNodeByTag(VnNodeRef& out, const char* pcTag)
{
    return FindFirstLive(out, false, pcTag,
                         [](VnNodeBase* p, const char* pcText) { return EqualNoCase(p->GetTagOrNoTag(), pcText); });
}

int VnManagerBase::CheckNodeLists()
{
    VnSpinLockGuard lock(m_uiListLock);
    for (VnNodeBase* p = m_pDefHead; p; p = NextDef(p)) {}
    for (VnNodeBase* p = m_pSgHead; p; p = NextSg(p)) {}
    return 1;
}

void VnManagerBase::AddType(VnTypeRecord* pType)
{
    if (pType) m_aTypes.Add(pType);
}

void VnManagerBase::UnlinkAllNodes()
{
    // The nodes are not released, but their links and list bit are cleared:
    // a node still held elsewhere must not later unlink itself through
    // neighbours that may be gone by then.
    VnSpinLockGuard lock(m_uiListLock);
    for (VnNodeBase* p = m_pSgHead; p;) {
        VnNodeBase* pNext = NextSg(p);
        *p->GetSgListLink() = VnNodeBase::ManagerLink();
        p->ClearExtFlagBits(VN_EF_IN_MANAGER_LIST);
        p = pNext;
    }
    for (VnNodeBase* p = m_pDefHead; p;) {
        VnNodeBase* pNext = NextDef(p);
        *p->GetDefListLink() = VnNodeBase::ManagerLink();
        p->ClearExtFlagBits(VN_EF_IN_MANAGER_LIST);
        p = pNext;
    }
    m_pSgHead = nullptr;
    m_pDefHead = nullptr;
    VnSpinLockGuard indexLock(m_uiIndexLock);
    for (ListState* pList : {&m_defList, &m_sgList}) {
        pList->pTail = nullptr;
        pList->iFront = pList->iBack = 0;
        pList->index.Clear();
        pList->uiNames.store(0, std::memory_order_relaxed);
    }
}

int VnManagerBase::FindDefNodeByNamePart(VnNodeRef& out, const char* pcPattern)
{
    return FindFirstLive(out, true, pcPattern, [](VnNodeBase* p, const char* pcText) {
        return VnStrContainsNoCase(p->GetNameOrNoName(), pcText) != 0;
    });
}

int VnManagerBase::FindSgNodeByNamePart(VnNodeRef& out, const char* pcPattern)
{
    return FindFirstLive(out, false, pcPattern, [](VnNodeBase* p, const char* pcText) {
        return VnStrContainsNoCase(p->GetNameOrNoName(), pcText) != 0;
    });
}

VnTypeRecord* VnManagerBase::FindManagedType(VnClassId cClassId) const
{
    for (uint32_t i = 0; i < m_aTypes.GetCount(); ++i) {
        if (m_aTypes[i]->GetClassId() == cClassId) return m_aTypes[i];
    }
    return nullptr;
}

VnNodeBase* VnManagerBase::CreateNodeOfClass(VnClassId cClassId, int iInitialise, bool bNamedLater, const char* pcName)
{
    VnTypeRecord* pType = FindManagedType(cClassId);
    if (!pType) return nullptr;
    return VnCreateNodeOfSameType(&pType->GetSignature(), iInitialise, bNamedLater, pcName);
}

void VnManagerBase::SetOwnsHandlers(bool bOwns)
{
    if (bOwns)
        m_aHandlers.SetFlags(VN_TARRAY_OWNS_ELEMENTS);
    else
        m_aHandlers.ClearFlags(VN_TARRAY_OWNS_ELEMENTS);
}

void VnManagerBase::RemoveAllHandlers() { m_aHandlers.RemoveAll(); }

int VnRestoreObjectVtable(VnClassSignature* pSignature)
{
    VnApplicationBase* pApp = VnGetApplication();
    if (!pSignature || !pApp) return 0;
    for (VnManagerBase* pManager = pApp->GetFirstManager(); pManager; pManager = pManager->GetNextManager()) {
        for (uint32_t i = 0; i < pManager->GetManagedTypeCount(); ++i) {
            const VnTypeRecord* pType = pManager->GetManagedType(i);
            if (pType->GetClassId() != pSignature->m_cClassId) continue;
            if (pType->GetObjectSize() != pSignature->m_uiObjectSize) return 0;
            pSignature->m_pDispatch = pType->GetSignature().m_pDispatch;
            return 1;
        }
    }
    return 0;
}
