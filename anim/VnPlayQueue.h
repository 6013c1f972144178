// Play queues: nodes played one after another or overlapping, each entry with
// fade-in and fade-out weights under a behaviour chosen when it is pushed. The
// animator has five, whose entries set their streams' weights.
#pragma once

#include <cstdint>

#include "core/object/VnNodeRef.h"

class VnSgNode;

// VnQueueBehaviour
enum VnQueueBehaviour : uint32_t
{
    WAIT = 0,
    OUT = 1,
    OVER = 2,
    CROSS = 3,
    FLUSH = 4,
};

// VnPlayQueueEntryState
enum VnPlayQueueEntryState : uint32_t
{
    VN_PQ_FINISHED = 0,
    VN_PQ_WAITING = 1,
    VN_PQ_START = 2,
    VN_PQ_FADING_IN = 3,
    VN_PQ_FADING_OUT = 4,
    VN_PQ_PLAYING = 5,
    VN_PQ_STOP = 6,
};

class VnPlayQueueEntry
{
public:
    VnPlayQueueEntry() = default;
    virtual ~VnPlayQueueEntry();
    VnPlayQueueEntry(const VnPlayQueueEntry&) = delete;
    VnPlayQueueEntry& operator=(const VnPlayQueueEntry&) = delete;

    // The stream's weight := the entry's; a stream not linked into the scene
    // graph is updated here (its queue is its only driver).
    virtual void ApplyWeight();
    // One step of the entry's state machine.
    virtual void Update(float fDt);

    void Setup(VnSgNode* pNode, uint32_t uiBehaviour, float fFadeIn, float fFadeOut, float fDuration);
    // Back to an unused entry: the node (losing its parent when it is not
    // linked into a tree) released, state waiting, times and weight 0.
    void Reset();
    // The waiting step, by behaviour.
    void UpdateWaiting();

    VnPlayQueueEntry* m_pNext = nullptr;
    VnPlayQueueEntry* m_pPrev = nullptr;
    VnTNodeRef<VnSgNode> m_node;
    uint32_t m_uiState = VN_PQ_WAITING;
    float m_fFadeIn = 0.0f;
    float m_fFadeOut = 0.0f;
    float m_fFadeTimer = 0.0f;
    float m_fElapsed = 0.0f;
    float m_fDuration = 0.0f;
    float m_fWeight = 0.0f;
    uint32_t m_uiBehaviour = WAIT;
    uint32_t m_uiCross = 0;
};

class VnPlayQueue
{
public:
    VnPlayQueue() = default;
    virtual ~VnPlayQueue();
    VnPlayQueue(const VnPlayQueue&) = delete;
    VnPlayQueue& operator=(const VnPlayQueue&) = delete;

    virtual void Update(float fDt);
    virtual void Push(VnSgNode* pNode, uint32_t uiBehaviour, float fFadeIn, float fFadeOut, float fDuration);
    virtual void StopAll(int iFade, float fFadeTime);
    // Resets every active entry and moves it to the free list.
    virtual void Clear();
    // Deletes every entry of both lists.
    virtual void FreeLists();
    virtual void NoOp() {}

    VnPlayQueueEntry* GetFirst() const { return m_active.m_pFirst; }
    uint32_t GetActiveCount() const { return m_active.m_uiCount; }
    uint32_t GetFreeCount() const { return m_free.m_uiCount; }
    float GetTimeStep() const { return m_fTimeStep; }

protected:
    // A new entry when the free list has none (a queue whose entries weigh other nodes makes its own).
    virtual VnPlayQueueEntry* NewEntry() { return new VnPlayQueueEntry(); }

private:
    struct List
    {
        VnPlayQueueEntry* m_pFirst = nullptr;
        VnPlayQueueEntry* m_pLast = nullptr;
        uint32_t m_uiCount = 0;
        uint32_t m_uiOwnsElements = 1;

        void Append(VnPlayQueueEntry* pEntry);
        void PushFront(VnPlayQueueEntry* pEntry);
        void Remove(VnPlayQueueEntry* pEntry);
        void DeleteAll();
    };
    VnPlayQueueEntry* PopFreeEntry();

    List m_active;
    List m_free;
    float m_fTimeStep = 0.0f;
};
