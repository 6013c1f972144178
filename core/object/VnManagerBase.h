// VnManagerBase: the base of every manager. A manager is a node of which
// exactly one instance exists (created from its type record at start-up). It
// owns the lists of the definition and instance nodes of its types, the list
// of the types it manages, a counter for generated names and the descriptive
// data printed when it opens.
//
// The node lists hold plain pointers (no counts) and are guarded by the list
// spin lock. Finds that return one node hand it out with one count; finds that
// return several fill a caller's array of plain pointers.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/containers/VnString.h"
#include "core/containers/Vn_TArray.h"
#include "core/memory/VnSpinLock.h"
#include "core/object/VnNameIndex.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeRef.h"

class VnMessageHandlerBase;

// Manager flags.
enum VnManagerFlag : uint32_t
{
    VN_MF_OPENED = 1u << 6,  // set by the application once it has opened the manager
    VN_MF_LOADING = 1u << 7, // a saved game is being applied
};

constexpr int32_t VN_MANAGER_DEFAULT_PRIORITY = -600;

class VnManagerBase : public VnNodeBase
{
    VN_DECLARE_TYPE(VnManagerBase)

public:
    VnManagerBase();
    ~VnManagerBase() override;

    // --- node operations overridden ---
    // Sets the category of the manager base record to "Core"
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Empties the managed-type list, then unlinks every node
    void Cleanup() override;
    int OnInit() override;
    // Reset on every listed node except those with extended bit 22
    int Reset() override;
    // Nothing
    void Update() override {}

    // --- manager operations ---
    virtual int BoolQuery71(void* pArgument);
    // A new node of the signature's class, named, with one count in out
    virtual int CreateNode(VnNodeRef& out, const char* pcName, const VnClassSignature* pSignature);
    // 1 (a manager returns 0 when it cannot open)
    virtual int Open() { return 1; }
    // Called once after every manager was opened and initialised
    virtual void OnPostInit() {}
    virtual int Close();
    // Links a definition at the front of the definition list
    virtual int AddDefNode(VnNodeBase* pNode);
    // Links an instance at the front of the instance list
    virtual int AddSgNode(VnNodeBase* pNode);
    // AddDefNode or AddSgNode by the node's kind; 0 for other nodes
    virtual int AddNode(VnNodeBase* pNode);
    virtual int AddDefNodeLast(VnNodeBase* pNode);
    virtual int AddSgNodeLast(VnNodeBase* pNode);
    virtual int AddNodeLast(VnNodeBase* pNode);
    // Managers write their part of a saved game
    virtual void SaveState(VnAttribute* pElement);
    virtual void LoadState(VnAttribute* pElement);
    virtual int IsLoadComplete() { return 1; }
    virtual int IsLoading() { return (m_uiManagerFlags & VN_MF_LOADING) ? 1 : 0; }
    virtual void SetLoading(int iOn);
    // The end of a node's life once its last count went
    virtual int RemoveNode(VnNodeBase* pNode);
    virtual int RemoveSgNode(VnNodeBase* pNode);
    virtual int RemoveDefNode(VnNodeBase* pNode);
    virtual void MoveDefNode(VnNodeBase* pAnchor, VnNodeBase* pNode);
    // Leaf name ignoring case
    virtual int FindDefNodeByLeafName(VnNodeRef& out, const char* pcName);
    // Leaf name, case matters
    virtual int FindSgNodeByLeafName(VnNodeRef& out, const char* pcName);
    virtual int FindSgNodesOfType(const VnTypeRecord* pType, Vn_TArray<VnNodeBase*>& out);
    virtual int FindDefNodeByName(VnNodeRef& out, const char* pcName);
    // Live or not
    virtual int FindDefNodeByKey(VnNodeRef& out, uint32_t uiKey);
    virtual int FindDefNodesByTag(const char* pcTag, Vn_TArray<VnNodeBase*>& out);
    virtual int FindDefNodesByName(const char* pcPattern, Vn_TArray<VnNodeBase*>& out);
    virtual int FindDefNodesByLeafName(const char* pcPattern, Vn_TArray<VnNodeBase*>& out);
    virtual int FindSgNodeByName(VnNodeRef& out, const char* pcName);
    virtual int FindSgNodeByKey(VnNodeRef& out, uint32_t uiKey);
    virtual int FindSgNodesByTag(const char* pcTag, Vn_TArray<VnNodeBase*>& out);
    virtual int FindSgNodeByTag(VnNodeRef& out, const char* pcTag);
    virtual void NoOp103() {}
    // Once per frame from the application's frame-flip list
    virtual void OnFrameFlip() {}
    // The managers' late update is the node operation LateUpdate (managers
    // are never walked as tree nodes, so the two are one operation).
    // Walks both lists; called after loads
    virtual int CheckNodeLists();

    // --- non-virtual operations ---
    // Appends a type record to the managed-type list.
    void AddType(VnTypeRecord* pType);
    // Under the list lock, empties both lists (the nodes are not changed or released).
    void UnlinkAllNodes();
    // First live definition (instance) whose name, or "NoName", contains the pattern ignoring case.
    int FindDefNodeByNamePart(VnNodeRef& out, const char* pcPattern);
    int FindSgNodeByNamePart(VnNodeRef& out, const char* pcPattern);
    // The managed type with that class id, or null.
    VnTypeRecord* FindManagedType(VnClassId cClassId) const;
    // A new node of the managed type with that class id (VnCreateNodeOfSameType,
    // bNamedLater and pcName as there); null when the manager has no such type.
    VnNodeBase* CreateNodeOfClass(VnClassId cClassId, int iInitialise, bool bNamedLater = false,
                                  const char* pcName = nullptr);

    // --- the name index ---
    // The finds by name look names up in an index of each list (names folded
    // to lower case) instead of walking the list, so that loading n records
    // costs O(n). A node's SetName keeps the index of its list up to date:
    // IndexMakeRoom first (it may throw std::bad_alloc, with nothing
    // changed), then IndexForgetName, the new name, IndexAddName (which then
    // cannot fail).
    void IndexForgetName(VnNodeBase* pNode);
    void IndexAddName(VnNodeBase* pNode);
    void IndexMakeRoom(VnNodeBase* pNode);
    // For a loader about to add many definitions: starts reading the part of
    // the definition index where that name will go (a large index misses the
    // caches on every name, and the loader hides the wait behind earlier work).
    void IndexPrefetchDefinitionName(const char* pcName);

    // --- fields ---
    uint32_t GetManagedTypeCount() const { return m_aTypes.GetCount(); }
    VnTypeRecord* GetManagedType(uint32_t i) const { return m_aTypes[i]; }
    VnManagerBase* GetNextManager() const { return m_pNextManager; }
    void SetNextManager(VnManagerBase* p) { m_pNextManager = p; }
    // The list heads; walk with NextDef / NextSg under GetListLock() when other
    // threads may change the lists.
    VnNodeBase* GetFirstDefNode() const { return m_pDefHead; }
    VnNodeBase* GetFirstSgNode() const { return m_pSgHead; }
    static VnNodeBase* NextDef(VnNodeBase* pNode) { return pNode->GetDefListLink()->m_pNext; }
    static VnNodeBase* NextSg(VnNodeBase* pNode) { return pNode->GetSgListLink()->m_pNext; }
    VnSpinLockWord& GetListLock() { return m_uiListLock; }
    // Reads the name counter and increments it.
    uint32_t TakeNameCounter() { return m_uiNameCounter.fetch_add(1, std::memory_order_relaxed); }
    uint32_t GetNameCounter() const { return m_uiNameCounter.load(std::memory_order_relaxed); }
    float GetVersion() const { return m_fVersion; }
    void SetVersion(float f) { m_fVersion = f; }
    const VnString& GetMaintainer() const { return m_maintainer; }
    void SetMaintainer(const char* pc) { m_maintainer = pc; }
    int32_t GetPriority() const { return m_iPriority; }
    void SetPriority(int32_t i) { m_iPriority = i; }
    uint32_t GetManagerFlags() const { return m_uiManagerFlags; }
    void SetManagerFlagBits(uint32_t ui) { m_uiManagerFlags |= ui; }
    void ClearManagerFlagBits(uint32_t ui) { m_uiManagerFlags &= ~ui; }
    bool IsOpened() const { return (m_uiManagerFlags & VN_MF_OPENED) != 0; }

    // The manager's message handlers (its owned objects), in order. Added
    // handlers are not deleted by the manager unless it was told it owns them.
    void AddHandler(VnMessageHandlerBase* pHandler) { m_aHandlers.Add(pHandler); }
    uint32_t GetHandlerCount() const { return m_aHandlers.GetCount(); }
    VnMessageHandlerBase* GetHandler(uint32_t i) const { return m_aHandlers[i]; }
    void SetOwnsHandlers(bool bOwns);
    void RemoveAllHandlers();

protected:
    // The common body of the single-node finds by text: the first node of the
    // chosen list that is not pending deletion, matches and can be counted.
    using MatchFn = bool (*)(VnNodeBase* pNode, const char* pcText);
    int FindFirstLive(VnNodeRef& out, bool bDefinitions, const char* pcText, MatchFn pfnMatch);
    // The common body of the four adding operations.
    int AddToList(VnNodeBase* pNode, bool bDefinition, bool bLast, const char* pcOperation);

    // Links a node into a list at its front or back, and unlinks it; the
    // caller holds the list lock.
    void LinkNode(VnNodeBase* pNode, bool bDefinition, bool bBack);
    void UnlinkNode(VnNodeBase* pNode, bool bDefinition);
    // Room for one more name in a list's index (may throw std::bad_alloc).
    void ReserveName(bool bDefinition);
    // RemoveSgNode and RemoveDefNode: the removal both lists share.
    int RemoveListedNode(VnNodeBase* pNode, bool bDefinition);
    // The first live node of that name in list order, counted.
    int FindByName(VnNodeRef& out, bool bDefinitions, const char* pcName);
    // Numbers the definition list again from head to tail (after a move).
    void RenumberDefinitions();

    struct ListState
    {
        VnNodeBase* pTail = nullptr;
        int64_t iFront = 0; // order of the current head
        int64_t iBack = 0;  // order of the current tail
        // Folded name -> the first of the nodes of that name, chained through
        // their list links.
        VnNameIndex index;
        // Names in the index, readable without the lock: a find in a list
        // without names (most managers' lists) returns before folding,
        // locking and hashing.
        std::atomic<uint32_t> uiNames{0};
    };
    ListState& StateOf(bool bDefinition) { return bDefinition ? m_defList : m_sgList; }

    ListState m_defList;
    ListState m_sgList;
    VnSpinLockWord m_uiIndexLock{0}; // taken after the list lock when both are held
    VnSpinLockWord m_uiListLock{0};
    Vn_TArray<VnMessageHandlerBase*> m_aHandlers;
    uint32_t m_uiUnused3 = 0;
    VnManagerBase* m_pNextManager = nullptr;
    VnNodeBase* m_pDefHead = nullptr;
    VnNodeBase* m_pSgHead = nullptr;
    std::atomic<uint32_t> m_uiNameCounter{0};
    float m_fVersion = 0.0f;
    VnString m_maintainer;
    int32_t m_iPriority = VN_MANAGER_DEFAULT_PRIORITY;
    Vn_TArray<VnTypeRecord*> m_aTypes;
    uint32_t m_uiUnused12 = 0;
    uint32_t m_uiManagerFlags = 0;
    uint32_t m_auiUnused[3] = {0, 0, 0};
};

// Restores an object's class from a stored signature: the first managed type
// (managers in list order) with the signature's class id decides; 1 when its
// object size matches (the signature's dispatch word then names the type's
// prototype), else 0.
int VnRestoreObjectVtable(VnClassSignature* pSignature);
