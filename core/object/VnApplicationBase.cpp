/*
 * Publishes the process-wide application object, keeps the list of managers and the table of type
 * records, and answers searches over them. InstantiateTypes has to run first: it instantiates the
 * records, links the manager singletons, numbers the types and builds the bit matrix that
 * IsKindOfIndex reads; ReleaseTypes takes all of that down again. The finds walk the manager list
 * from its head, and the node finds hand back a counted reference with 1, or null with 0. No lock
 * here guards the manager list itself, so linking and releasing must not overlap with a find.
 */
#include "core/object/VnApplicationBase.h"

#include <cstring>

#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSceneGraphManager.h"

namespace
{
std::atomic<VnApplicationBase*> g_pApplication{nullptr};
} // namespace

// The two indices start out different, and the flip toggles both, so they name opposite buffers
// between flips.
std::atomic<uint32_t> VnApplicationBase::ms_uiUpdateIndex{0};
std::atomic<uint32_t> VnApplicationBase::ms_uiRenderIndex{1};

VnApplicationBase* VnGetApplication() { return g_pApplication.load(std::memory_order_acquire); }
VnApplicationBase* VnApplicationBase::GetInstance() { return VnGetApplication(); }

VnApplicationBase::VnApplicationBase() : m_deleteQueue(this)
{
    // The application is never deleted by the release rule.
    SetExtFlagBits(VN_EF_PERSISTENT);
    // Runs in the base constructor, so the pointer is visible before the constructor of a derived
    // class has run.
    g_pApplication.store(this, std::memory_order_release);
}

VnApplicationBase::~VnApplicationBase()
{
    m_deleteQueue.Clear();
    delete[] m_pMatrix;
    m_pMatrix = nullptr;
    // The exchange needs a modifiable expected value. It clears the global only if it still names
    // this object, so destroying an older application leaves a newer one published.
    VnApplicationBase* pThis = this;
    g_pApplication.compare_exchange_strong(pThis, nullptr, std::memory_order_acq_rel);
}

void VnApplicationBase::SetSelectedNode(VnNodeBase* pNode, int) { m_pSelected.store(pNode, std::memory_order_release); }

void VnApplicationBase::SetSelectedNode2(VnNodeBase* pNode) { m_pSelected2.store(pNode, std::memory_order_release); }

void VnApplicationBase::ForgetSelection(VnNodeBase* pNode)
{
    // A copy, because a failed exchange overwrites its expected value. Failure means that another
    // node is the second selection, which then stays.
    VnNodeBase* pExpected = pNode;
    if (m_pSelected.load(std::memory_order_acquire) == pNode) SetSelectedNode(nullptr, 0);
    // The second selection is a plain pointer too; it must not outlive the node.
    m_pSelected2.compare_exchange_strong(pExpected, nullptr, std::memory_order_acq_rel);
}

void VnApplicationBase::QueueNodeForDelete(VnNodeBase* pNode) { m_deleteQueue.Add(pNode); }

int VnApplicationBase::PreviewNode(VnSgNode* pNode)
{
    VnSceneGraphManager* pManager = VnSceneGraphManager::GetInstance();
    return pManager ? pManager->PreviewNode(pNode) : 0;
}

void VnApplicationBase::SetState(uint32_t uiState)
{
    // The previous state is written before the release store, so a thread that acquires the new
    // state also sees this write. Setting the same state twice makes previous and current equal.
    m_uiPreviousState = m_uiState.load(std::memory_order_relaxed);
    m_uiState.store(uiState, std::memory_order_release);
}

void VnApplicationBase::FlipBufferIndices()
{
    // From update 0 and render 1 this gives 0 and 0 for a moment, then 1 and 0. Each line is a
    // separate load and store, so flips must come from one thread at a time.
    ms_uiRenderIndex.store(ms_uiRenderIndex.load() ^ 1u);
    ms_uiUpdateIndex.store(ms_uiUpdateIndex.load() ^ 1u);
}

void VnApplicationBase::ResetBufferIndices()
{
    ms_uiUpdateIndex.store(0);
    ms_uiRenderIndex.store(1);
}

// ---------------------------------------------------------------------------
// Finds across managers

namespace
{
using ManagerFind = int (VnManagerBase::*)(VnNodeRef&, const char*);

// The first hit over the managers: per manager pfnFirst, then pfnSecond when given.
int FirstHitOverManagers(VnManagerBase* pFirstManager, VnNodeRef& out, const char* pcText, ManagerFind pfnFirst,
                         ManagerFind pfnSecond = nullptr)
{
    // Both finds run on one manager before the next is tried: with managers A then B, a hit of
    // pfnSecond in A wins over a hit of pfnFirst in B.
    for (VnManagerBase* p = pFirstManager; p; p = p->GetNextManager()) {
        if ((p->*pfnFirst)(out, pcText)) return 1;
        if (pfnSecond && (p->*pfnSecond)(out, pcText)) return 1;
    }
    // A miss also drops whatever reference the caller passed in.
    out = nullptr;
    return 0;
}

// The first live node of one list whose tag matches ignoring case (the caller
// holds the list lock).
VnNodeRef FirstTagged(VnNodeBase* pHead, VnNodeBase* (*pfnNext)(VnNodeBase*), const char* pcTag)
{
    for (VnNodeBase* n = pHead; n; n = pfnNext(n)) {
        // TryAddRef stands last so that no reference is taken on a node that another test rejects.
        // If it fails, the walk goes on to the next node; if it succeeds, Adopt takes over that
        // reference.
        if (VnStricmp(n->GetTagOrNoTag(), pcTag) == 0 && n->IsLive() && n->TryAddRef()) return VnNodeRef::Adopt(n);
    }
    return VnNodeRef();
}
} // namespace

int VnApplicationBase::FindDefNodeByShortName(VnNodeRef& out, const char* pcName)
{
    return FirstHitOverManagers(m_pFirstManager, out, pcName, &VnManagerBase::FindDefNodeByLeafName);
}

int VnApplicationBase::FindSgNodeByShortName(VnNodeRef& out, const char* pcName)
{
    return FirstHitOverManagers(m_pFirstManager, out, pcName, &VnManagerBase::FindSgNodeByLeafName);
}

int VnApplicationBase::FindNodeByName(VnNodeRef& out, const char* pcName)
{
    return FirstHitOverManagers(m_pFirstManager, out, pcName, &VnManagerBase::FindDefNodeByName,
                                &VnManagerBase::FindSgNodeByName);
}

int VnApplicationBase::FindNodeByShortName(VnNodeRef& out, const char* pcName)
{
    return FirstHitOverManagers(m_pFirstManager, out, pcName, &VnManagerBase::FindDefNodeByLeafName,
                                &VnManagerBase::FindSgNodeByLeafName);
}

// The unnamed third argument has no effect on the search.
int VnApplicationBase::FindNodeByNamePart(VnNodeRef& out, const char* pcPattern, const char*)
{
    return FirstHitOverManagers(m_pFirstManager, out, pcPattern, &VnManagerBase::FindDefNodeByNamePart,
                                &VnManagerBase::FindSgNodeByNamePart);
}

int VnApplicationBase::FindNodeByTag(VnNodeRef& out, const char* pcTag)
{
    if (pcTag) {
        for (VnManagerBase* p = m_pFirstManager; p; p = p->GetNextManager()) {
            // Declared outside the lock's scope so that out is assigned after the unlock;
            // replacing the old reference in out may release a node, which should not happen under
            // a spin lock.
            VnNodeRef node;
            {
                VnSpinLockGuard lock(p->GetListLock());
                node = FirstTagged(p->GetFirstDefNode(), &VnManagerBase::NextDef, pcTag);
                if (!node) node = FirstTagged(p->GetFirstSgNode(), &VnManagerBase::NextSg, pcTag);
            }
            if (node) {
                out = std::move(node);
                return 1;
            }
        }
    }
    out = nullptr;
    return 0;
}

// The id is that of a managed type, not of the manager itself.
VnManagerBase* VnApplicationBase::FindManagerByClassId(VnClassId cClassId)
{
    return FindManagerByClassIdEx(cClassId, nullptr);
}

VnManagerBase* VnApplicationBase::FindManagerByName(const char* pcName)
{
    if (!pcName) return nullptr;
    for (VnManagerBase* p = m_pFirstManager; p; p = p->GetNextManager()) {
        if (std::strcmp(p->GetNameOrNoName(), pcName) == 0) return p;
    }
    return nullptr;
}

// Appends to out without emptying it. A manager that has the node in both of its lists is added
// twice.
void VnApplicationBase::CollectManagersOfNode(VnNodeBase* pNode, Vn_TArray<VnManagerBase*>& out)
{
    if (!pNode) return;
    for (VnManagerBase* p = m_pFirstManager; p; p = p->GetNextManager()) {
        VnSpinLockGuard lock(p->GetListLock());
        // A null link spares the walk over this list.
        if (pNode->GetDefListLink()) {
            for (VnNodeBase* n = p->GetFirstDefNode(); n; n = VnManagerBase::NextDef(n)) {
                if (n == pNode) {
                    out.Add(p);
                    break;
                }
            }
        }
        if (pNode->GetSgListLink()) {
            for (VnNodeBase* n = p->GetFirstSgNode(); n; n = VnManagerBase::NextSg(n)) {
                if (n == pNode) {
                    out.Add(p);
                    break;
                }
            }
        }
    }
}

// Here the manager is chosen by its own type record's id, and managers without a record are passed
// over. ppOut is written only on success.
VnManagerBase* VnApplicationBase::FindManagerAndType(VnClassId cManagerId, VnClassId cTypeId, VnClassId** ppOut)
{
    for (VnManagerBase* p = m_pFirstManager; p; p = p->GetNextManager()) {
        const VnTypeRecord* pOwn = p->GetTypeRecord();
        if (!pOwn || pOwn->GetClassId() != cManagerId) continue;
        // The first manager with the manager id decides; no further manager is tried.
        VnTypeRecord* pType = p->FindManagedType(cTypeId);
        if (!pType) return nullptr;
        if (ppOut) *ppOut = pType->GetClassIdPtr();
        return p;
    }
    return nullptr;
}

// On a miss ppOut keeps its old value, so callers must test the returned manager.
VnManagerBase* VnApplicationBase::FindManagerByClassIdEx(VnClassId cClassId, VnClassId** ppOut)
{
    for (VnManagerBase* p = m_pFirstManager; p; p = p->GetNextManager()) {
        VnTypeRecord* pType = p->FindManagedType(cClassId);
        if (pType) {
            if (ppOut) *ppOut = pType->GetClassIdPtr();
            return p;
        }
    }
    return nullptr;
}

VnTypeRecord* VnApplicationBase::FindTypeByName(const char* pcTypeName)
{
    if (!pcTypeName) return nullptr;
    for (VnManagerBase* p = m_pFirstManager; p; p = p->GetNextManager()) {
        for (uint32_t i = 0; i < p->GetManagedTypeCount(); ++i) {
            VnTypeRecord* pType = p->GetManagedType(i);
            if (pType->GetName() && std::strcmp(pType->GetName(), pcTypeName) == 0) {
                // The search stops at the first name match.
                return pType->GetOwningManager() ? pType : nullptr;
            }
        }
    }
    return nullptr;
}

VnClassId* VnApplicationBase::GetClassIdByTypeName(const char* pcTypeName)
{
    VnTypeRecord* pType = FindTypeByName(pcTypeName);
    return pType ? pType->GetClassIdPtr() : nullptr;
}

void VnApplicationBase::OnAttributesWritten(VnNodeBase*, VnAttribute*) {}
void VnApplicationBase::OnAttributesRead(VnNodeBase*, VnAttribute*) {}

// ---------------------------------------------------------------------------
// Type registry start-up

void VnApplicationBase::LinkManagerFront(VnManagerBase* pManager)
{
    if (!pManager) return;
    // The newest manager is searched first: linking A, B, C gives the order C, B, A. A manager may
    // be linked only once; linking the head again would make it its own successor and the walks
    // would not end.
    pManager->SetNextManager(m_pFirstManager);
    m_pFirstManager = pManager;
}

namespace
{
// Instantiates a record and shares its objects with every later record of the same name.
void InstantiateWithDuplicates(VnTypeRecord* pRecord, VnApplicationBase* pApp)
{
    pRecord->Instantiate(nullptr);
    // Only this record's singleton is linked. The duplicates below share its objects, and linking
    // the same manager again would corrupt the list.
    if (pRecord->GetKind() == VN_TYPE_KIND_MANAGER && pRecord->GetSingleton()) {
        pApp->LinkManagerFront(pRecord->GetSingleton());
    }
    if (!pRecord->GetName()) return;
    for (VnTypeRecord* p = pRecord->GetNext(); p; p = p->GetNext()) {
        if (!p->IsInstantiated() && p->GetName() && std::strcmp(p->GetName(), pRecord->GetName()) == 0) {
            p->Instantiate(pRecord);
        }
    }
}
} // namespace

int VnApplicationBase::InstantiateTypes()
{
    // Managers go first, so their singletons are linked before records of other kinds are
    // instantiated.
    for (VnTypeRecord* p = VnTypeRecord::GetFirst(); p; p = p->GetNext()) {
        if (p->GetKind() == VN_TYPE_KIND_MANAGER && !p->IsInstantiated()) InstantiateWithDuplicates(p, this);
    }
    for (VnTypeRecord* p = VnTypeRecord::GetFirst(); p; p = p->GetNext()) {
        if (!p->IsInstantiated()) InstantiateWithDuplicates(p, this);
    }

    const int iCount = VnTypeRecord::CountAll();
    m_aTypes.RemoveAll();
    m_aTypes.SetCapacity(static_cast<uint32_t>(iCount));
    int iIndex = 0;
    for (VnTypeRecord* p = VnTypeRecord::GetFirst(); p; p = p->GetNext(), ++iIndex) {
        // The index equals the record's position in m_aTypes; the matrix rows and columns depend
        // on this.
        p->SetTypeIndex(iIndex);
        if (!p->IsNotOwner()) p->RegisterWithManager();
        m_aTypes.Add(p);
    }

    // Derivation by the chain of records: a record of another class that
    // happens to carry the same (placeholder) class id is not kin.
    const uint64_t uiBits = static_cast<uint64_t>(iCount) * static_cast<uint64_t>(iCount);
    delete[] m_pMatrix;
    // Rounds up to whole bytes: 10 types need 100 bits, so 13 bytes. The product is taken in 64
    // bits because the square of a large count overflows int.
    m_uiMatrixSize = static_cast<uint32_t>((uiBits + 7) / 8);
    // The trailing parentheses zero the array, which matters because the loop below only sets
    // bits. With no types one byte is still allocated.
    m_pMatrix = new uint8_t[m_uiMatrixSize == 0 ? 1 : m_uiMatrixSize]();
    for (int iBase = 0; iBase < iCount; ++iBase) {
        const VnTypeRecord* pBase = m_aTypes[static_cast<uint32_t>(iBase)];
        for (int iDerived = 0; iDerived < iCount; ++iDerived) {
            if (m_aTypes[static_cast<uint32_t>(iDerived)]->DerivesFrom(pBase)) {
                // One row per base, one column per derived type. With 10 types, base 2 and derived
                // 5 give bit 25, which is byte 3, mask 2.
                const uint64_t uiBit = static_cast<uint64_t>(iCount) * iBase + iDerived;
                m_pMatrix[uiBit / 8] |= static_cast<uint8_t>(1u << (uiBit % 8));
            }
        }
    }
    return iCount;
}

// A constant-time lookup in place of a walk up the record chain. GetTypeCount must equal the count
// the matrix was built with, as it is the row length. After ReleaseTypes the matrix is null and
// the answer is false.
bool VnApplicationBase::IsKindOfIndex(int iType, int iBase) const
{
    const int iCount = GetTypeCount();
    if (!m_pMatrix || iType < 0 || iBase < 0 || iType >= iCount || iBase >= iCount) return false;
    const uint64_t uiBit = static_cast<uint64_t>(iCount) * iBase + iType;
    return (m_pMatrix[uiBit / 8] >> (uiBit % 8)) & 1u;
}

void VnApplicationBase::ReleaseTypes()
{
    // The queue is flushed while the managers and type records are still in place.
    m_deleteQueue.Flush(-1);
    for (VnManagerBase* p = m_pFirstManager; p; p = p->GetNextManager()) p->UnlinkAllNodes();
    // Emptied before the records are released, so that no find can reach a manager through the
    // list from then on.
    m_pFirstManager = nullptr;
    VnTypeRecord::ReleaseAll();
    // Drops what the unlinking and the release may have queued since the flush.
    m_deleteQueue.Clear();
    m_aTypes.RemoveAll();
    delete[] m_pMatrix;
    m_pMatrix = nullptr;
    m_uiMatrixSize = 0;
}
