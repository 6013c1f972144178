/*
 * Builds the global list of type records and carries a record through registration, instantiation,
 * queries and release. Constructing a record links it at the head of the list; Instantiate then
 * makes its object and fills the menu and attribute table, from which WriteAttributes and
 * ReadAttributes turn a node's members into named elements and back. Parents are reached through
 * the address of a class slot, so a parent need only be registered by the time it is asked for.
 * Managers must be instantiated before RegisterWithManager runs on the types they own. The list
 * and the library names are shared state without a lock.
 */
#include "core/object/VnTypeRecord.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnEditorMenu.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeBase.h"
#include "core/xml/VnStream.h"

namespace
{
// Head of the list. The constructor pushes here, so a walk meets the latest registration first.
VnTypeRecord* g_pFirstRecord = nullptr;
std::vector<std::string>& RegisteredLibraries()
{
    static std::vector<std::string> s_libraries;
    return s_libraries;
}

// A second registration of a class stands for the record it shares with.
const VnTypeRecord* Canonical(const VnTypeRecord* pRecord)
{
    // One step is enough: Instantiate stores the source's own source when it has one, so sources
    // do not form chains.
    return pRecord->GetSource() ? pRecord->GetSource() : pRecord;
}

// Parent chains are walked at most this deep: a mistaken registration that
// makes a cycle must not hang the walks.
constexpr int VN_MAX_TYPE_DEPTH = 64;
} // namespace

// ---------------------------------------------------------------------------
// Registration

VnTypeRecord::VnTypeRecord(uint32_t uiKind, const char* pcName, VnTypeRecord* const* ppParent,
                           VnClassSignature signature, VnManagerBase** ppManagerVar, uint32_t uiObjectSize,
                           uint32_t uiWord, CreateFunction pfnCreate)
{
    m_pNext = g_pFirstRecord;
    g_pFirstRecord = this;

    m_pcName = pcName;
    m_ppParent = ppParent;
    m_Signature = signature;
    // The size argument replaces whatever size the caller's signature carried.
    m_Signature.m_uiObjectSize = uiObjectSize;
    m_ppManagerVar = ppManagerVar;
    m_pfnCreate = pfnCreate;
    m_uiKind = uiKind;
    m_uiWord21 = uiWord;
}

VnTypeRecord::VnTypeRecord(const char* pcName, VnTypeRecord* const* ppParent, VnClassSignature signature,
                           VnManagerBase** ppManagerVar, uint32_t uiObjectSize, uint32_t, uint32_t uiWord, uint32_t,
                           CreateFunction pfnCreate)
    : VnTypeRecord(VN_TYPE_KIND_NODE, pcName, ppParent, signature, ppManagerVar, uiObjectSize, uiWord, pfnCreate)
{}

VnTypeRecord* VnTypeRecord::InitHeaderType(const char* pcName, VnTypeRecord* const* ppParent,
                                           VnClassSignature signature, VnManagerBase** ppManagerVar,
                                           uint32_t uiObjectSize, uint32_t, uint32_t uiWord, uint32_t,
                                           CreateFunction pfnCreate)
{
    return new VnTypeRecord(VN_TYPE_KIND_HEADER, pcName, ppParent, signature, ppManagerVar, uiObjectSize, uiWord,
                            pfnCreate);
}

VnTypeRecord* VnTypeRecord::InitManagerType(const char* pcName, VnTypeRecord* const* ppParent,
                                            VnClassSignature signature, VnManagerBase** ppManagerVar,
                                            uint32_t uiObjectSize, uint32_t, uint32_t uiWord, uint32_t,
                                            CreateFunction pfnCreate)
{
    return new VnTypeRecord(VN_TYPE_KIND_MANAGER, pcName, ppParent, signature, ppManagerVar, uiObjectSize, uiWord,
                            pfnCreate);
}

VnTypeRecord* VnTypeRecord::AddType(uint32_t uiKind, VnTypeRecord** ppClassSlot, const char* pcName,
                                    VnTypeRecord* const* ppParent, VnClassId cClassId, VnManagerBase** ppManagerVar,
                                    uint32_t uiObjectSize, CreateFunction pfnCreate)
{
    VnClassSignature signature;
    signature.m_cClassId = cClassId;
    VnTypeRecord* pRecord = nullptr;
    switch (uiKind) {
    case VN_TYPE_KIND_MANAGER:
        pRecord =
            VnTypeRecord::InitManagerType(pcName, ppParent, signature, ppManagerVar, uiObjectSize, 0, 0, 0, pfnCreate);
        break;
    case VN_TYPE_KIND_HEADER:
        pRecord =
            VnTypeRecord::InitHeaderType(pcName, ppParent, signature, ppManagerVar, uiObjectSize, 0, 0, 0, pfnCreate);
        break;
    default:
        pRecord = new VnTypeRecord(pcName, ppParent, signature, ppManagerVar, uiObjectSize, 0, 0, 0, pfnCreate);
        break;
    }
    pRecord->m_ppClassSlot = ppClassSlot;
    // Filling the slot is what makes this record visible as a parent: children keep the slot's
    // address and read it on each GetParent call, so those registered earlier find it from now on.
    if (ppClassSlot) *ppClassSlot = pRecord;
    return pRecord;
}

VnTypeRecord* VnTypeRecord::AddNodeType(VnTypeRecord** ppClassSlot, const char* pcName, VnTypeRecord* const* ppParent,
                                        VnClassId cClassId, VnManagerBase** ppManagerVar, uint32_t uiObjectSize,
                                        CreateFunction pfnCreate)
{
    return AddType(VN_TYPE_KIND_NODE, ppClassSlot, pcName, ppParent, cClassId, ppManagerVar, uiObjectSize, pfnCreate);
}

VnTypeRecord* VnTypeRecord::AddManagerType(VnTypeRecord** ppClassSlot, const char* pcName,
                                           VnTypeRecord* const* ppParent, VnClassId cClassId,
                                           VnManagerBase** ppManagerVar, uint32_t uiObjectSize,
                                           CreateFunction pfnCreate)
{
    return AddType(VN_TYPE_KIND_MANAGER, ppClassSlot, pcName, ppParent, cClassId, ppManagerVar, uiObjectSize,
                   pfnCreate);
}

VnTypeRecord* VnTypeRecord::AddHeaderType(VnTypeRecord** ppClassSlot, const char* pcName, VnTypeRecord* const* ppParent,
                                          VnClassId cClassId, VnManagerBase** ppManagerVar, uint32_t uiObjectSize,
                                          CreateFunction pfnCreate)
{
    return AddType(VN_TYPE_KIND_HEADER, ppClassSlot, pcName, ppParent, cClassId, ppManagerVar, uiObjectSize, pfnCreate);
}

VnTypeRecord::~VnTypeRecord()
{
    // A record that shares its tables must not delete them, or the source would delete them a
    // second time. The prototype and singleton are not deleted here; Release does that, which is
    // why DestroyAll runs it first.
    if (!m_iNotOwner) {
        delete m_pMenu;
        delete m_pAttributes;
    }
    m_pMenu = nullptr;
    m_pAttributes = nullptr;
    // The slot is cleared only while it still names this record. A later registration of the same
    // class may have overwritten it, and that record's entry must survive.
    if (m_ppClassSlot && *m_ppClassSlot == this) *m_ppClassSlot = nullptr;
}

// ---------------------------------------------------------------------------
// Global list

VnTypeRecord* VnTypeRecord::GetFirst() { return g_pFirstRecord; }

VnTypeRecord* VnTypeRecord::AppendList(VnTypeRecord* pFirst)
{
    // A null chain changes nothing and still answers the current head.
    if (!pFirst) return g_pFirstRecord;
    if (!g_pFirstRecord) {
        g_pFirstRecord = pFirst;
        return g_pFirstRecord;
    }
    VnTypeRecord* pLast = g_pFirstRecord;
    while (pLast->m_pNext) {
        if (pLast == pFirst) return g_pFirstRecord; // already in the list
        pLast = pLast->m_pNext;
    }
    // The loop stops before it compares the last record, so that case is tested here. Appending B
    // to A, B would otherwise link B to itself and make the list endless.
    if (pLast != pFirst) pLast->m_pNext = pFirst;
    return g_pFirstRecord;
}

void VnTypeRecord::OrderManagerRegistration(const char* const* apcNames, int iCount)
{
    std::vector<VnTypeRecord*> all;
    std::vector<size_t> managerSlots;
    std::vector<VnTypeRecord*> managers; // in registration order: the global list holds the latest first
    for (VnTypeRecord* p = g_pFirstRecord; p; p = p->m_pNext) {
        if (p->GetKind() == VN_TYPE_KIND_MANAGER) {
            // Remembers where the managers stand in the full list, so that only those places are
            // refilled and the other records do not move.
            managerSlots.push_back(all.size());
            managers.insert(managers.begin(), p);
        }
        all.push_back(p);
    }
    const auto rank = [&](const VnTypeRecord* p) {
        // The rank is the position of the first matching name. Unnamed managers all get iCount,
        // one more than the last valid position, and so sort after the named ones.
        for (int i = 0; i < iCount; ++i)
            if (apcNames[i] && p->GetName() && std::strcmp(apcNames[i], p->GetName()) == 0) return i;
        return iCount;
    };
    // The sort must be stable, since unnamed managers share one rank and have to keep their
    // registration order. For a list M3, N, M2, M1 (latest first) and the names M3, M1, the sorted
    // order is M3, M1, M2; written back in reverse, the list becomes M2, N, M1, M3.
    std::stable_sort(managers.begin(), managers.end(),
                     [&](const VnTypeRecord* a, const VnTypeRecord* b) { return rank(a) < rank(b); });
    // Back into the managers' slots, the latest registered first.
    for (size_t i = 0; i < managerSlots.size(); ++i) all[managerSlots[i]] = managers[managers.size() - 1 - i];
    g_pFirstRecord = all.empty() ? nullptr : all.front();
    // Relinks the whole list from the array, ending it with null, since a moved manager changes
    // its neighbours' links as well as its own.
    for (size_t i = 0; i < all.size(); ++i) all[i]->m_pNext = i + 1 < all.size() ? all[i + 1] : nullptr;
}

void VnTypeRecord::ReleaseAll()
{
    for (VnTypeRecord* p = g_pFirstRecord; p; p = p->m_pNext) p->Release();
}

void VnTypeRecord::DestroyAll()
{
    // Releasing is a full pass of its own, so the prototypes and singletons are destroyed while
    // all the records still exist.
    ReleaseAll();
    // Second registrations first: they only share the objects of their sources.
    VnTypeRecord* p = g_pFirstRecord;
    // The head is cleared before the deletes, so GetFirst does not hand out a record that is being
    // destroyed.
    g_pFirstRecord = nullptr;
    while (p) {
        VnTypeRecord* pNext = p->m_pNext;
        delete p;
        p = pNext;
    }
    // Forgetting the names lets the libraries register again; otherwise BeginLibraryRegistration
    // would answer false and the new registry would stay without their types.
    RegisteredLibraries().clear();
}

bool VnTypeRecord::BeginLibraryRegistration(const char* pcLibrary)
{
    for (const std::string& s : RegisteredLibraries()) {
        if (s == pcLibrary) return false;
    }
    // The name is copied, so the caller's string need not outlive the call.
    RegisteredLibraries().emplace_back(pcLibrary);
    return true;
}

int VnTypeRecord::CountAll()
{
    int iCount = 0;
    for (VnTypeRecord* p = g_pFirstRecord; p; p = p->m_pNext) ++iCount;
    return iCount;
}

// ---------------------------------------------------------------------------
// Queries

int VnTypeRecord::IsKindOf(const VnTypeRecord* pOther) const
{
    if (!pOther) return 0;
    const VnApplicationBase* pApp = VnGetApplication();
    // The matrix is consulted only when both indexes are inside it. A record that has not been
    // indexed, or has been released, holds -1 and is answered from the chain instead.
    if (pApp && pApp->GetDerivationMatrix() && m_iTypeIndex >= 0 && pOther->m_iTypeIndex >= 0 &&
        m_iTypeIndex < pApp->GetTypeCount() && pOther->m_iTypeIndex < pApp->GetTypeCount()) {
        return pApp->IsKindOfIndex(m_iTypeIndex, pOther->m_iTypeIndex) ? 1 : 0;
    }
    // Before the matrix exists: the same answer from the chain.
    return DerivesFrom(pOther);
}

int VnTypeRecord::DerivesFrom(const VnTypeRecord* pOther) const
{
    if (!pOther) return 0;
    // Both sides are reduced to their source, so a second registration counts as the same type as
    // the first. The walk starts at this record itself, so a type derives from itself.
    const VnTypeRecord* pTarget = Canonical(pOther);
    const VnTypeRecord* p = this;
    for (int iDepth = 0; p && iDepth < VN_MAX_TYPE_DEPTH; ++iDepth, p = p->GetParent()) {
        if (Canonical(p) == pTarget) return 1;
    }
    return 0;
}

int VnTypeRecord::IsKindOfName(const char* pcName) const
{
    if (!pcName) return 0;
    const VnTypeRecord* p = this;
    // Looks at no more than 64 records, this one included. A record without a name is passed over,
    // but its parents are still tried.
    for (int iDepth = 0; p && iDepth < VN_MAX_TYPE_DEPTH; ++iDepth, p = p->GetParent()) {
        if (p->m_pcName && std::strcmp(p->m_pcName, pcName) == 0) return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Instantiation and release

VnObjectBase* VnTypeRecord::Instantiate(VnTypeRecord* pSource)
{
    // A record given itself as source is treated like one given none, and makes its own object
    // below.
    if (pSource && pSource != this) {
        // A second registration of a class shares the first one's create
        // function, prototype, singleton, attribute table and menu.
        m_pSource = pSource->m_pSource ? pSource->m_pSource : pSource;
        // These pointers are copied as they stand now, so the source must have been instantiated
        // earlier; before that, its prototype and tables are still null and this record would
        // share nothing.
        m_pfnCreate = m_pSource->m_pfnCreate;
        m_pPrototype = m_pSource->m_pPrototype;
        m_pSingleton = m_pSource->m_pSingleton;
        m_pAttributes = m_pSource->m_pAttributes;
        m_pMenu = m_pSource->m_pMenu;
        m_Signature.m_pDispatch = m_pSource->m_Signature.m_pDispatch;
        // A second registration may name a different manager variable. It is pointed at the
        // source's manager, so both variables reach the same object.
        if (m_uiKind == VN_TYPE_KIND_MANAGER && m_ppManagerVar) *m_ppManagerVar = m_pSource->GetOwningManager();
        // Marks the tables and objects as borrowed, which Release and the destructor test before
        // deleting.
        m_iNotOwner = 1;
        m_iInstantiated = 1;
        return m_pPrototype;
    }

    VnObjectBase* pObject = nullptr;
    switch (m_uiKind) {
    case VN_TYPE_KIND_NODE:
        // An abstract class has no create function. It ends up with no prototype, menu or
        // attribute table, yet still counts as instantiated.
        if (m_pfnCreate) {
            pObject = m_pfnCreate();
            VnNodeBase* pNode = pObject ? pObject->GetNodeBase() : nullptr;
            if (pNode) pNode->SetExtFlagBits(VN_EF_PERSISTENT);
        }
        break;
    case VN_TYPE_KIND_MANAGER:
        if (m_pfnCreate) {
            pObject = m_pfnCreate();
            // This checks the registration itself, so the record cannot answer.
            VnManagerBase* pManager = dynamic_cast<VnManagerBase*>(pObject);
            if (pObject && !pManager) {
                VnLog("Type \"%s\" is registered as a manager but does not make one.", m_pcName);
                delete pObject;
                pObject = nullptr;
            }
            if (pManager) {
                m_pSingleton = pManager;
                pManager->SetName(m_pcName);
                pManager->SetExtFlagBits(VN_EF_PERSISTENT | VN_EF_SINGLETON);
                // This is the record's own reference to the singleton; Release gives it back.
                pManager->AddRef();
                // Published before DeclareAttributes runs below, so the manager can already be
                // reached through its variable by then. RegisterWithManager depends on it too.
                if (m_ppManagerVar) *m_ppManagerVar = pManager;
            }
        }
        break;
    case VN_TYPE_KIND_HEADER:
        if (m_pfnCreate) pObject = m_pfnCreate();
        break;
    default:
        break;
    }

    if (pObject) {
        m_pMenu = new VnEditorMenu();
        m_Signature.m_pDispatch = pObject;
        m_pAttributes = new VnAttribute();
        m_pAttributes->SetName(m_pcName);
        m_pAttributes->SetType(VnAttributeType(VN_ATTR_NONE, 0u, 0x7FFFFFFFu));
        // The table's root points at the prototype, the object whose members are about to be
        // declared.
        m_pAttributes->SetMember(static_cast<void*>(pObject));
        m_pPrototype = pObject;
        // Must come after m_pAttributes is set: IsOwnTable compares the table passed here with
        // that field, and an inherited DeclareAttributes relies on the answer to add nothing to a
        // subclass's table.
        pObject->DeclareAttributes(m_pAttributes, m_pMenu);
    }
    m_iInstantiated = 1;
    return pObject;
}

void VnTypeRecord::RegisterWithManager()
{
    if (m_Signature.m_cClassId == VN_CLASSID_UNKNOWN) return;
    // The manager is looked up now and not at registration, so a type whose manager has not been
    // made yet is left out without a message.
    VnManagerBase* pManager = GetOwningManager();
    if (pManager) pManager->AddType(this);
}

void VnTypeRecord::Release()
{
    // Borrowed objects are only forgotten; the source record deletes them in its own Release.
    if (m_iNotOwner) {
        m_pMenu = nullptr;
        m_pAttributes = nullptr;
        m_pSingleton = nullptr;
        m_pPrototype = nullptr;
    } else {
        delete m_pMenu;
        m_pMenu = nullptr;
        delete m_pAttributes;
        m_pAttributes = nullptr;
        // The pointers are moved to locals and the fields cleared first, so code run by the
        // destructors finds null in the record and not an object half destroyed.
        VnManagerBase* pSingleton = m_pSingleton;
        VnObjectBase* pPrototype = m_pPrototype;
        m_pSingleton = nullptr;
        m_pPrototype = nullptr;
        if (pSingleton) {
            pSingleton->ReleaseRef();
            delete pSingleton;
        }
        // For a manager the prototype and the singleton are the same object, already deleted
        // above; the comparison prevents a second delete.
        if (pPrototype && pPrototype != pSingleton) {
            pPrototype->Cleanup();
            delete pPrototype;
        }
    }
    m_Signature.m_pDispatch = nullptr;
    // Types of one manager share its variable, so the first of them to be released clears it and
    // the others find it null. The address is then dropped as well, and GetOwningManager answers
    // null from here on.
    if (m_ppManagerVar && *m_ppManagerVar) *m_ppManagerVar = nullptr;
    m_ppManagerVar = nullptr;
    m_iInstantiated = 0;
    // Back to unindexed, which sends IsKindOf to the chain walk.
    m_iTypeIndex = -1;
}

// ---------------------------------------------------------------------------
// Attributes

namespace
{
// A copy of a declared attribute pointing at the node's member.
void BindCopy(VnAttribute& bound, const VnAttribute& declared, VnNodeBase* pNode)
{
    bound.SetType(declared.GetType());
    bound.SetMemberOffset(declared.GetMemberOffset());
    if (declared.GetType().HasFlag(VN_ATTR_STATIC)) {
        // For a static attribute the stored offset is the member's full address, so the node's
        // address is not added.
        bound.SetMember(reinterpret_cast<void*>(declared.GetMemberOffset()));
    } else {
        // Offsets count from the VnObjectBase part of the object, so the node is converted to that
        // base before the bytes are added. An offset of 24 gives the byte 24 past that base.
        bound.SetMember(reinterpret_cast<uint8_t*>(static_cast<VnObjectBase*>(pNode)) + declared.GetMemberOffset());
    }
    bound.SetElementCount(declared.GetElementCount());
    bound.SetBitIndex(declared.GetBitIndex());
    bound.SetMask(declared.GetMask());
    bound.SetCustomHandler(declared.GetCustomHandler());
}
} // namespace

int VnTypeRecord::WriteAttributes(VnNodeBase* pNode, VnAttribute* pParentElement, int iMode)
{
    if (!pNode) return 0;
    VnTypeRecord* pParent = GetParent();
    // Parents write first, so the elements run from the root class down to the node's own. The
    // comparison stops a record registered as its own parent from recursing for ever.
    if (pParent && pParent != this) pParent->WriteAttributes(pNode, pParentElement, iMode);

    // A class without a prototype or without declared attributes gets no element, so readers must
    // expect gaps in the chain of class names.
    if (m_pPrototype && m_pAttributes && m_pAttributes->GetChildCount() > 0 && pParentElement) {
        VnAttribute* pTypeElement = pParentElement->AddElement(m_pcName);
        for (uint32_t i = 0; pTypeElement && i < m_pAttributes->GetChildCount(); ++i) {
            const VnAttribute* pDeclared = m_pAttributes->GetChild(i);
            const VnAttributeType& type = pDeclared->GetType();
            // A group holds no value of its own, so nothing is written for it.
            if (type.GetPresentation() == VN_ATTR_PRESENT_GROUP) continue;
            // Mode 0 writes everything except transient attributes; any other mode writes only
            // those flagged as state. An attribute with both flags is skipped in mode 0 and
            // written in mode 1.
            if (iMode == 0 && type.HasFlag(VN_ATTR_TRANSIENT)) continue;
            if (iMode != 0 && !type.HasFlag(VN_ATTR_STATE)) continue;
            VnAttribute* pElement = pTypeElement->AddElement(pDeclared->GetName().GetCStr());
            if (!pElement) continue;
            VnAttribute bound;
            // The declared attribute describes the class, so a temporary copy is aimed at this
            // node and the shared table stays unchanged.
            BindCopy(bound, *pDeclared, pNode);
            VnStringStream text;
            VnAttributeTypeRegistry::WriteValue(text, bound);
            pElement->SetValueText(text.GetText());
        }
    }
    VnApplicationBase* pApp = VnGetApplication();
    // Runs at each level of the recursion: a class with two registered ancestors notifies the
    // application three times, the root's call first. The result is 1 even when nothing was
    // written.
    if (pApp) pApp->OnAttributesWritten(pNode, pParentElement);
    return 1;
}

int VnTypeRecord::ReadAttributes(VnNodeBase* pNode, VnAttribute* pElement)
{
    if (!pNode) return 0;
    VnTypeRecord* pParent = GetParent();
    // Parents read first, in the same order as writing. Each level receives the whole element and
    // picks out the children that bear its own class name.
    if (pParent && pParent != this) pParent->ReadAttributes(pNode, pElement);

    if (m_pAttributes && pElement && m_pcName) {
        for (uint32_t i = 0; i < pElement->GetChildCount(); ++i) {
            const VnAttribute* pTypeElement = pElement->GetChild(i);
            // The search goes on after a match, so several elements of the same class name are
            // applied in their order.
            if (std::strcmp(pTypeElement->GetName().GetCStr(), m_pcName) != 0) continue;
            for (uint32_t j = 0; j < pTypeElement->GetChildCount(); ++j) {
                const VnAttribute* pValue = pTypeElement->GetChild(j);
                for (uint32_t k = 0; k < m_pAttributes->GetChildCount(); ++k) {
                    const VnAttribute* pDeclared = m_pAttributes->GetChild(k);
                    if (pDeclared->GetType().GetPresentation() == VN_ATTR_PRESENT_GROUP) continue;
                    // Values are matched by name and not by position, so reordered attributes
                    // still load. A value with no declared counterpart is ignored, and a declared
                    // attribute with no value is left untouched. The transient and state flags are
                    // not consulted here: what the element holds is read.
                    if (std::strcmp(pDeclared->GetName().GetCStr(), pValue->GetName().GetCStr()) != 0) continue;
                    VnAttributeTypeRegistry::ReadValue(pNode, *pDeclared, *pValue);
                }
            }
        }
    }
    VnApplicationBase* pApp = VnGetApplication();
    // Like the writing side, this notifies the application once per record in the chain, even when
    // no element matched.
    if (pApp) pApp->OnAttributesRead(pNode, pElement);
    return 1;
}
