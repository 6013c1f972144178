// VnMessageManager (class id VMMM): delivers messages at once, or at a due
// time from a time-ordered pending list worked off by Update every frame. It
// owns the three base handlers "BASEIN", "BASEOUT" and "CALLBACK" and finds
// the handlers of every manager by name.
//
// Records for delayed messages come from the manager's own 10240-byte pool;
// when the pool is full they come from the heap, so no message is lost.
// Post may be called from any thread; delivery always runs with the lock free,
// so a receiver may post again.
#pragma once

#include <cstdint>

#include "core/containers/VnArray.h"
#include "core/containers/VnString.h"
#include "core/containers/Vn_TArray.h"
#include "core/memory/VnSpinLock.h"
#include "core/memory/VnStdAllocator.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnMessage.h"
#include "core/object/VnMessageHandlerBase.h"

class VnMessageManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnMessageManager)

public:
    static constexpr uint32_t POOL_ARENA_BYTES = 10240;

    VnMessageManager();
    ~VnMessageManager() override;

    // The manager in use: the application's, else the registered singleton,
    // else the one most recently opened. Null when there is none.
    static VnMessageManager* GetInstance();
    // The variable that holds the registered singleton (the type record's manager variable).
    static VnManagerBase* ms_pSingleton;

    // --- node and manager operations overridden ---
    // Declares nothing; sets the category of its type record to "Core".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Drops every pending message; 1.
    int Reset() override;
    // Delivers the pending messages that are due.
    void Update() override;
    // Creates the pool and hands the three handlers to the handler list; 1.
    int Open() override;
    // Drops the pending messages, frees the pool and empties the handler list.
    int Close() override;

    // --- operations added after the manager base's, in order ---
    // Delivers at once to the manager that owns the class id; 0 when none does.
    virtual int SendToManager(VnClassId cClassId, const VnString& text, uint32_t uiValue);
    // Builds a message stamped with the current time and delivers it at once;
    // 0 without a target.
    virtual int SendToNode(uint32_t uiFlag, uint32_t uiKind, uint32_t uiId, const uint32_t* puiParameter,
                           VnNodeBase* pTarget, VnNodeBase* pSender);
    // The same to a handler; 0 without a handler.
    virtual int SendToHandler(uint32_t uiFlag, uint32_t uiKind, uint32_t uiId, const uint32_t* puiParameter,
                              VnMessageHandlerBase* pHandler, VnNodeBase* pSender);
    // To the target's OnMessage, else to the handler's HandleMessage, else nowhere.
    virtual void Deliver(VnMessage& message);
    // Takes a record made by CreateMessage: delivered now when it is due (a
    // negative fraction means at once), else kept until Update finds it due.
    // Equal due times are delivered in posting order.
    virtual void Post(VnMessage* pRecord);
    // The first handler of that name over every manager in list order, and its
    // running index (piIndex may be null); null when none has that name.
    virtual VnMessageHandlerBase* FindHandlerByName(const VnString& name, int* piIndex);
    // Appends every handler's name in the same order.
    virtual void GetHandlerNames(VnArray<VnString>& out);

    // --- records for Post ---
    // A cleared record from the pool, or from the heap when the pool is full.
    VnMessage* CreateMessage();
    // Releases the record's references and returns it to where it came from.
    void DestroyMessage(VnMessage* pRecord);
    // Posts a copy of the message.
    void PostCopy(const VnMessage& message);

    // --- state ---
    uint32_t GetPendingCount() const;
    // Records that had to come from the heap because the pool was full.
    uint32_t GetPoolOverflowCount() const { return m_uiPoolOverflows; }
    uint32_t GetPoolCapacity() const { return m_uiPoolBlocks; }
    VnBaseMessageHandler& GetBaseIn() { return m_baseIn; }
    VnBaseMessageHandler& GetBaseOut() { return m_baseOut; }
    VnBaseMessageHandler& GetCallback() { return m_callback; }

private:
    struct Pending
    {
        double dDue;       // seconds; double keeps its precision over long sessions
        uint64_t uiSerial; // posting order among equal due times
        VnMessage* pRecord;
    };
    // Orders the heap so that its front is the earliest, oldest message.
    static bool Later(const Pending& a, const Pending& b)
    {
        if (a.dDue != b.dDue) return a.dDue > b.dDue;
        return a.uiSerial > b.uiSerial;
    }

    void CreatePool();
    void FreePool();
    // Takes every pending record out under the lock and destroys them.
    void DropPending();
    // Returns the record's storage (the lock must be held).
    void FreeRecordLocked(VnMessage* pRecord);
    bool IsPoolRecord(const void* p) const;

    VnBaseMessageHandler m_baseIn;
    VnBaseMessageHandler m_baseOut;
    VnBaseMessageHandler m_callback;
    Vn_TArray<Pending> m_pending; // a binary heap ordered by Later
    uint64_t m_uiNextSerial = 0;
    uint8_t* m_pArena = nullptr;
    VnStdAllocator m_pool; // the records' allocator over the arena
    uint32_t m_uiPoolBlocks = 0;
    uint32_t m_uiPoolOverflows = 0;
    mutable VnSpinLockWord m_uiLock{0};
};
