// VnApplicationBase: what the core needs of the one application object. The
// platform's application class derives from it; what the core needs of the
// higher subsystems it reaches through VnSeams (core/seams/VnSeams.h).
//
// It holds the node delete queue, the application state, the selected nodes,
// the type table with the derivation matrix, the manager list and the finds
// across managers. Its constructor publishes the object in the global
// application pointer (VnGetApplication).
#pragma once

#include <atomic>
#include <cstdint>

#include "core/containers/Vn_TArray.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeDeleteQueue.h"
#include "core/object/VnNodeRef.h"

class VnManagerBase;
class VnMessageManager;
class VnSgNode;
class VnTypeRecord;

class VnApplicationBase : public VnNodeBase
{
public:
    // The one application object (null before it is constructed and after it is destroyed).
    static VnApplicationBase* GetInstance();
    VnApplicationBase();
    ~VnApplicationBase() override;

    // --- hooks for the higher subsystems ---
    virtual VnMessageManager* GetMessageManager() { return nullptr; }
    virtual VnNodeDeleteQueue* GetDeleteQueue() { return &m_deleteQueue; }
    // The checkpoint hook of timelines that save on their end: the engine's
    // application saves nothing (0); the game's saves a checkpoint.
    virtual int RequestCheckpoint() { return 0; }
    virtual void SetSelectedNode(VnNodeBase* pNode, int iFlag);
    virtual VnNodeBase* GetSelectedNode() { return m_pSelected.load(std::memory_order_acquire); }
    virtual void SetSelectedNode2(VnNodeBase* pNode);
    virtual VnNodeBase* GetSelectedNode2() { return m_pSelected2.load(std::memory_order_acquire); }
    // The delete queue's Add
    virtual void QueueNodeForDelete(VnNodeBase* pNode);
    // A definition's "Preview": the scene-graph manager shows the instance in
    // its preview scene; 0 when there is none to show it in.
    virtual int PreviewNode(VnSgNode* pNode);
    // First result of FindDefNodeByLeafName over the managers
    virtual int FindDefNodeByShortName(VnNodeRef& out, const char* pcName);
    virtual int FindSgNodeByShortName(VnNodeRef& out, const char* pcName);
    // Per manager FindDefNodeByName, then FindSgNodeByName; first hit
    virtual int FindNodeByName(VnNodeRef& out, const char* pcName);
    // Per manager the leaf-name finds; first hit
    virtual int FindNodeByShortName(VnNodeRef& out, const char* pcName);
    // Per manager the name-part finds; first hit
    virtual int FindNodeByNamePart(VnNodeRef& out, const char* pcPattern, const char* pcSecond);
    // Per manager its definitions, then its instances; tag ignoring case
    virtual int FindNodeByTag(VnNodeRef& out, const char* pcTag);
    // The first manager whose managed types hold the class id
    virtual VnManagerBase* FindManagerByClassId(VnClassId cClassId);
    // Manager name, case-sensitive ("NoName" for an unnamed manager)
    virtual VnManagerBase* FindManagerByName(const char* pcName);
    // Appends every manager whose lists hold the node (once per list)
    virtual void CollectManagersOfNode(VnNodeBase* pNode, Vn_TArray<VnManagerBase*>& out);
    // The first manager whose own record has the manager class id;
    // null when it lacks the type (no further manager is tried)
    virtual VnManagerBase* FindManagerAndType(VnClassId cManagerId, VnClassId cTypeId, VnClassId** ppOut);
    virtual VnManagerBase* FindManagerByClassIdEx(VnClassId cClassId, VnClassId** ppOut);
    // The class id of the first managed type of that name when its manager exists
    virtual VnClassId* GetClassIdByTypeName(const char* pcTypeName);
    // That type record under the same rule
    virtual VnTypeRecord* FindTypeByName(const char* pcTypeName);
    // After each class's part of WriteAttributes
    virtual void OnAttributesWritten(VnNodeBase* pNode, VnAttribute* pParentElement);
    // After each class's part of ReadAttributes
    virtual void OnAttributesRead(VnNodeBase* pNode, VnAttribute* pElement);

    // --- state ---
    uint32_t GetState() const { return m_uiState.load(std::memory_order_acquire); }
    uint32_t GetPreviousState() const { return m_uiPreviousState; }
    // Keeps the current state as the previous one, then stores the new one.
    void SetState(uint32_t uiState);

    // --- buffer indices (process-wide): flipped together once per frame ---
    static uint32_t GetUpdateIndex() { return ms_uiUpdateIndex.load(std::memory_order_acquire); }
    static uint32_t GetRenderIndex() { return ms_uiRenderIndex.load(std::memory_order_acquire); }
    static void FlipBufferIndices();
    // Back to update 0, render 1 (start-up and tests).
    static void ResetBufferIndices();

    // --- type registry start-up and shutdown ---
    // Instantiates every registered record (manager types first, linking each
    // new singleton at the front of the manager list; then the rest), indexes
    // the records in global-list order, registers them with their managers and
    // builds the derivation matrix. Returns the number of records.
    int InstantiateTypes();
    // Releases every record's objects (singletons and prototypes), empties the
    // manager list and the type table and frees the matrix. Flushes the queue first.
    void ReleaseTypes();

    int GetTypeCount() const { return static_cast<int>(m_aTypes.GetCount()); }
    VnTypeRecord* GetTypeRecord(int iIndex) const { return m_aTypes[static_cast<uint32_t>(iIndex)]; }
    using VnNodeBase::GetTypeRecord;
    // n x n bits in (n x n + 7) / 8 bytes; bit n x base + derived is set when derived is kind of base.
    const uint8_t* GetDerivationMatrix() const { return m_pMatrix; }
    uint32_t GetDerivationMatrixSize() const { return m_uiMatrixSize; }
    bool IsKindOfIndex(int iType, int iBase) const;

    // --- managers ---
    VnManagerBase* GetFirstManager() const { return m_pFirstManager; }
    void SetFirstManager(VnManagerBase* p) { m_pFirstManager = p; }
    // Links a manager at the front of the manager list.
    void LinkManagerFront(VnManagerBase* pManager);

    // Clears the selections that point at the node (the node is going away).
    void ForgetSelection(VnNodeBase* pNode);

private:
    VnNodeDeleteQueue m_deleteQueue;
    Vn_TArray<VnTypeRecord*> m_aTypes;
    std::atomic<uint32_t> m_uiState{1};
    uint32_t m_uiPreviousState = 1;
    std::atomic<VnNodeBase*> m_pSelected{nullptr};
    std::atomic<VnNodeBase*> m_pSelected2{nullptr};
    VnManagerBase* m_pFirstManager = nullptr;
    uint8_t* m_pMatrix = nullptr;
    uint32_t m_uiMatrixSize = 0;

    static std::atomic<uint32_t> ms_uiUpdateIndex;
    static std::atomic<uint32_t> ms_uiRenderIndex;
};

// The one application object (null before it is constructed and after it is destroyed).
VnApplicationBase* VnGetApplication();
