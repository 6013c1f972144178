/*
 * Delivers messages to nodes and handlers, either inside the sending call or later. The Send
 * functions build a message on the stack and pass it to Deliver. Post takes over a record from
 * CreateMessage and either delivers and destroys it or puts it in a heap ordered by due time,
 * which Update works off. One spin lock guards the heap and the record pool; it is let go before a
 * message is delivered or destroyed, because both can run node code that calls back in. Open sets
 * up the pool and the handlers, and Close takes them down.
 */
#include "core/object/VnMessageManager.h"

#include <algorithm>
#include <new>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnLatestInstance.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnTimeSource.h"

VN_IMPLEMENT_TYPE(VnMessageManager)

VnManagerBase* VnMessageManager::ms_pSingleton = nullptr;

namespace
{

// Pool blocks hold one record, rounded to the allocator alignment.
constexpr size_t BLOCK_BYTES =
    (sizeof(VnMessage) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

} // namespace

VnMessageManager::VnMessageManager()
    : m_baseIn(VnBaseMessageHandler::TABLE_BASEIN), m_baseOut(VnBaseMessageHandler::TABLE_BASEOUT),
      m_callback(VnBaseMessageHandler::TABLE_CALLBACK), m_pending(1)
{}

VnMessageManager::~VnMessageManager()
{
    // Pending records go first, while the arena still stands: once m_pArena is null, IsPoolRecord
    // answers no for every record, and a pool record would be given to the heap's delete.
    DropPending();
    FreePool();
    // The three base handlers are members and die before the manager base does, so its list is
    // emptied while they still exist.
    RemoveAllHandlers();
    VnLatestInstance<VnMessageManager>::Forget(this);
}

VnMessageManager* VnMessageManager::GetInstance()
{
    if (VnApplicationBase* pApplication = VnGetApplication()) {
        if (VnMessageManager* pManager = pApplication->GetMessageManager()) return pManager;
    }
    return VnLatestInstance<VnMessageManager>::Get(ms_pSingleton);
}

void VnMessageManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("Core");
}

int VnMessageManager::Reset()
{
    DropPending();
    return 1;
}

int VnMessageManager::Open()
{
    CreatePool();
    // Emptying the list first keeps a second Open from entering the three handlers twice.
    RemoveAllHandlers();
    AddHandler(&m_baseIn);
    AddHandler(&m_baseOut);
    AddHandler(&m_callback);
    VnLatestInstance<VnMessageManager>::Remember(this);
    return 1;
}

int VnMessageManager::Close()
{
    DropPending();
    FreePool();
    RemoveAllHandlers();
    VnLatestInstance<VnMessageManager>::Forget(this);
    return VnManagerBase::Close();
}

// --- pool ---

void VnMessageManager::CreatePool()
{
    VnSpinLockGuard guard(m_uiLock);
    // A repeated Open keeps the arena, since pending records may lie in it.
    if (m_pArena) return;
    m_pArena = static_cast<uint8_t*>(::operator new[](POOL_ARENA_BYTES, std::align_val_t(alignof(std::max_align_t))));
    m_pool.Initialise(m_pArena, POOL_ARENA_BYTES);
    // Records of one size fill the arena one after the other, each behind its header.
    m_uiPoolBlocks = static_cast<uint32_t>(POOL_ARENA_BYTES / (VnStdAllocator::HEADER_BYTES + BLOCK_BYTES));
}

void VnMessageManager::FreePool()
{
    VnSpinLockGuard guard(m_uiLock);
    if (!m_pArena) return;
    m_pool.Reset();
    ::operator delete[](m_pArena, std::align_val_t(alignof(std::max_align_t)));
    m_pArena = nullptr;
    m_uiPoolBlocks = 0;
}

bool VnMessageManager::IsPoolRecord(const void* p) const
{
    const uint8_t* pb = static_cast<const uint8_t*>(p);
    return m_pArena && pb >= m_pArena && pb < m_pArena + POOL_ARENA_BYTES;
}

VnMessage* VnMessageManager::CreateMessage()
{
    void* pBlock = nullptr;
    {
        VnSpinLockGuard guard(m_uiLock);
        if (m_pArena) {
            pBlock = m_pool.Allocate(VN_ALLOC_GENERAL, sizeof(VnMessage), 4);
            // Counted only when the pool exists and cannot serve the request. Before Open and
            // after Close there is no arena, and the record comes from the heap uncounted.
            if (!pBlock) ++m_uiPoolOverflows;
        }
    }
    if (!pBlock) pBlock = ::operator new(BLOCK_BYTES);
    return new (pBlock) VnMessage();
}

void VnMessageManager::FreeRecordLocked(VnMessage* pRecord)
{
    // The address alone tells where a record came from, so a heap record made before the pool
    // existed still goes back to the heap.
    if (IsPoolRecord(pRecord)) {
        m_pool.Free(VN_ALLOC_GENERAL, pRecord);
    } else {
        ::operator delete(static_cast<void*>(pRecord));
    }
}

void VnMessageManager::DestroyMessage(VnMessage* pRecord)
{
    if (!pRecord) return;
    // Dropping the references may end a node's life: done without the lock.
    pRecord->~VnMessage();
    VnSpinLockGuard guard(m_uiLock);
    FreeRecordLocked(pRecord);
}

void VnMessageManager::DropPending()
{
    Vn_TArray<Pending> taken(1);
    {
        VnSpinLockGuard guard(m_uiLock);
        // The records are moved out under the lock but destroyed after it is released, since
        // DestroyMessage takes the same lock and dropping a reference may run node code that
        // posts.
        taken = std::move(m_pending);
        m_pending = Vn_TArray<Pending>(1);
    }
    for (const Pending& pending : taken) DestroyMessage(pending.pRecord);
}

uint32_t VnMessageManager::GetPendingCount() const
{
    VnSpinLockGuard guard(m_uiLock);
    return m_pending.GetCount();
}

// --- sending ---

void VnMessageManager::Deliver(VnMessage& message)
{
    if (VnNodeBase* pTarget = message.GetTarget()) {
        pTarget->OnMessage(message);
    } else if (VnMessageHandlerBase* pHandler = message.GetHandler()) {
        pHandler->HandleMessage(message);
    }
}

int VnMessageManager::SendToManager(VnClassId cClassId, const VnString& text, uint32_t uiValue)
{
    VnApplicationBase* pApplication = VnGetApplication();
    VnManagerBase* pManager = pApplication ? pApplication->FindManagerByClassId(cClassId) : nullptr;
    if (!pManager) return 0;
    // Only target, text and parameter are filled in; the word and the time stamp stay 0, so the
    // receiver sees kind VN_MSG_NONE.
    VnMessage message;
    message.SetTarget(pManager);
    message.SetText(text);
    message.SetParameter(uiValue);
    Deliver(message);
    return 1;
}

namespace
{
// Both senders: a message made from the words, given its recipient, the
// sender and the clock's current seconds and fraction, delivered at once.
template <class SetRecipient>
void SendNow(VnMessageManager& manager, uint32_t uiFlag, uint32_t uiKind, uint32_t uiId, const uint32_t* puiParameter,
             VnNodeBase* pSender, SetRecipient&& setRecipient)
{
    // This local message holds its counts on the target and the sender until the receiver has
    // returned.
    VnMessage message(uiFlag, uiKind, uiId, puiParameter ? *puiParameter : 0);
    setRecipient(message);
    message.SetSender(pSender);
    uint32_t uiSeconds = 0;
    float fFraction = 0.0f;
    VnSeams::Time().GetTime(uiSeconds, fFraction);
    message.SetTime(uiSeconds, fFraction);
    manager.Deliver(message);
}
} // namespace

int VnMessageManager::SendToNode(uint32_t uiFlag, uint32_t uiKind, uint32_t uiId, const uint32_t* puiParameter,
                                 VnNodeBase* pTarget, VnNodeBase* pSender)
{
    if (!pTarget) return 0;
    SendNow(*this, uiFlag, uiKind, uiId, puiParameter, pSender, [&](VnMessage& m) { m.SetTarget(pTarget); });
    return 1;
}

int VnMessageManager::SendToHandler(uint32_t uiFlag, uint32_t uiKind, uint32_t uiId, const uint32_t* puiParameter,
                                    VnMessageHandlerBase* pHandler, VnNodeBase* pSender)
{
    if (!pHandler) return 0;
    SendNow(*this, uiFlag, uiKind, uiId, puiParameter, pSender, [&](VnMessage& m) { m.SetHandler(pHandler); });
    return 1;
}

// --- delayed delivery ---

void VnMessageManager::Post(VnMessage* pRecord)
{
    if (!pRecord) return;
    const float fFraction = pRecord->GetFraction();
    const bool bAtOnce = fFraction < 0.0f;
    // Seconds 100 with fraction 2.5 fall due at 102.5: the record is kept when the clock reads 101
    // and delivered in this call when it reads 102.5 or more.
    const double dDue = static_cast<double>(pRecord->GetSeconds()) + static_cast<double>(fFraction);
    const double dNow = bAtOnce ? 0.0 : VnSeams::Time().GetSeconds();
    {
        VnSpinLockGuard guard(m_uiLock);
        if (!bAtOnce && dDue > dNow) {
            m_pending.Add(Pending{dDue, m_uiNextSerial++, pRecord});
            // push_heap expects the new element at the back and moves it to its place, keeping the
            // next message due at index 0.
            std::push_heap(m_pending.begin(), m_pending.end(), &VnMessageManager::Later);
            return;
        }
    }
    // Delivery here runs on the thread that called Post, and the sender's ApproveMessage is not
    // asked as it is in Update.
    Deliver(*pRecord);
    DestroyMessage(pRecord);
}

void VnMessageManager::PostCopy(const VnMessage& message)
{
    VnMessage* pRecord = CreateMessage();
    pRecord->CopyFrom(message);
    Post(pRecord);
}

void VnMessageManager::Update()
{
    // The clock is read once, so a message that a receiver posts for a later time waits for a
    // later Update instead of prolonging this loop.
    const double dNow = VnSeams::Time().GetSeconds();
    for (;;) {
        VnMessage* pRecord = nullptr;
        {
            VnSpinLockGuard guard(m_uiLock);
            if (m_pending.IsEmpty() || m_pending[0].dDue > dNow) break;
            // pop_heap moves the earliest entry to the back, where it can be removed without
            // disturbing the rest. Receivers may post between rounds, so each round looks at the
            // front anew.
            std::pop_heap(m_pending.begin(), m_pending.end(), &VnMessageManager::Later);
            pRecord = m_pending[m_pending.GetCount() - 1].pRecord;
            m_pending.RemoveAt(m_pending.GetCount() - 1);
        }
        VnNodeBase* pSender = pRecord->GetSender();
        // A message without a sender needs no approval. An answer other than 1 drops the message
        // for good, as the record is destroyed either way.
        if (!pSender || pSender->ApproveMessage(*pRecord) == 1) Deliver(*pRecord);
        DestroyMessage(pRecord);
    }
}

// --- handlers ---

// Calls fn on every manager whose handlers count: the application's managers in
// list order, or this manager alone when there is no manager list.
template <typename Fn>
static void ForEachManager(VnMessageManager* pSelf, Fn fn)
{
    VnApplicationBase* pApplication = VnGetApplication();
    VnManagerBase* pFirst = pApplication ? pApplication->GetFirstManager() : nullptr;
    if (!pFirst) {
        fn(pSelf);
        return;
    }
    for (VnManagerBase* pManager = pFirst; pManager; pManager = pManager->GetNextManager()) {
        if (!fn(pManager)) return;
    }
}

VnMessageHandlerBase* VnMessageManager::FindHandlerByName(const VnString& name, int* piIndex)
{
    int iIndex = 0;
    VnMessageHandlerBase* pFound = nullptr;
    ForEachManager(this, [&](VnManagerBase* pManager) {
        // The index runs on across managers and counts null handlers too: with three handlers in
        // the first manager, a match at position 1 of the second gives 4. The return on a match
        // skips the increment, so iIndex stays on the handler found.
        for (uint32_t i = 0; i < pManager->GetHandlerCount(); ++i, ++iIndex) {
            VnMessageHandlerBase* pHandler = pManager->GetHandler(i);
            if (pHandler && pHandler->GetName().IsEqual(name)) {
                pFound = pHandler;
                return false;
            }
        }
        return true;
    });
    // Without a match the caller's index is left unwritten.
    if (pFound && piIndex) *piIndex = iIndex;
    return pFound;
}

void VnMessageManager::GetHandlerNames(VnArray<VnString>& out)
{
    ForEachManager(this, [&](VnManagerBase* pManager) {
        for (uint32_t i = 0; i < pManager->GetHandlerCount(); ++i) {
            if (VnMessageHandlerBase* pHandler = pManager->GetHandler(i)) out.Add(pHandler->GetName());
        }
        return true;
    });
}
