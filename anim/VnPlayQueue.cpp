/*
 * Plays queued nodes in push order, letting neighbours follow one another, overlap or cross-fade.
 * Push fills an entry, taken from the free list when it has one, and appends it to the active
 * list; Update then gives each active entry one step of its state machine and returns finished
 * ones to the free list. An entry decides when to start, and when to end its neighbour, from the
 * state of the entry linked before it, so list order matters and a change made early in a pass is
 * seen by later entries in that pass.
 */
#include "anim/VnPlayQueue.h"

#include "anim/VnAnimStreamNodes.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgNode.h"

// ---------------------------------------------------------------------------
// Entries

VnPlayQueueEntry::~VnPlayQueueEntry() { Reset(); }

void VnPlayQueueEntry::Setup(VnSgNode* pNode, uint32_t uiBehaviour, float fFadeIn, float fFadeOut, float fDuration)
{
    m_node = pNode;
    m_uiState = VN_PQ_WAITING;
    m_fFadeIn = fFadeIn;
    m_fFadeOut = fFadeOut;
    m_uiBehaviour = uiBehaviour;
    m_fDuration = fDuration;
    m_fElapsed = 0.0f;
    m_fFadeTimer = 0.0f;
    m_fWeight = 0.0f;
    m_uiCross = 0;
    // A waiting entry applies no weight, so without this the stream would keep the weight left
    // from earlier use.
    if (VnSgAnimStreamNode* pStream = VnNodeAs<VnSgAnimStreamNode>(pNode)) pStream->m_fStreamWeight = 0.0f;
}

void VnPlayQueueEntry::Reset()
{
    if (m_node && !(m_node->GetSgFlags() & VN_SGF_LINKED)) m_node->SetParent(nullptr);
    m_node.Release();
    m_uiState = VN_PQ_WAITING;
    m_fFadeIn = m_fFadeOut = m_fFadeTimer = m_fElapsed = m_fDuration = m_fWeight = 0.0f;
    m_uiCross = 0;
}

void VnPlayQueueEntry::ApplyWeight()
{
    VnSgAnimStreamNode* pStream = VnNodeAs<VnSgAnimStreamNode>(m_node.Get());
    if (!pStream) return;
    pStream->m_fStreamWeight = m_fWeight;
    if (pStream->GetSgFlags() & VN_SGF_LINKED) return; // the scene walk updates it
    VnTNodeRef<VnSgAnimStreamNode> hold(pStream);
    pStream->Update();
    if (VnSgNode* pChild = pStream->GetFirstChild()) pChild->UpdateTreeFiltered(VN_UPDATE_MASK, nullptr, 0);
}

void VnPlayQueueEntry::UpdateWaiting()
{
    VnPlayQueueEntry* pPrevious = m_pPrev;
    switch (m_uiBehaviour) {
    case WAIT:
        if (!pPrevious || pPrevious->m_uiState == VN_PQ_FINISHED) m_uiState = VN_PQ_START;
        break;
    // Starts the predecessor's fade-out once it is fully playing, then turns into WAIT so that the
    // fade is requested once and this entry starts only after the predecessor has finished.
    case OUT:
        if (!pPrevious) {
            m_uiState = VN_PQ_START;
        } else if (pPrevious->m_uiState == VN_PQ_PLAYING) {
            pPrevious->m_uiState = VN_PQ_FADING_OUT;
            m_uiBehaviour = WAIT;
        }
        break;
    // Starts without waiting; m_uiCross makes this entry stop its predecessor later, on reaching
    // the playing state.
    case OVER:
        m_uiState = VN_PQ_START;
        m_uiCross = pPrevious ? 1u : 0u;
        break;
    case CROSS:
        if (!pPrevious) {
            m_uiState = VN_PQ_START;
        } else if (pPrevious->m_uiState == VN_PQ_PLAYING) {
            pPrevious->m_uiState = VN_PQ_FADING_OUT;
            // Both fades then take equally long: with a fade-in of 0.5, the predecessor's own
            // fade-out time is replaced by 0.5.
            if (m_fFadeIn > 0.0f) pPrevious->m_fFadeOut = m_fFadeIn;
            m_uiState = VN_PQ_START;
        }
        break;
    default:
        break;
    }
}

void VnPlayQueueEntry::Update(float fDt)
{
    // Must happen while the finished predecessor is still linked. Its removal relinks m_pPrev to
    // the entry before it, which a flag left set would stop too.
    if (m_uiCross && m_pPrev && m_pPrev->m_uiState == VN_PQ_FINISHED) m_uiCross = 0;
    switch (m_uiState) {
    case VN_PQ_WAITING:
        UpdateWaiting();
        break;
    case VN_PQ_START:
        if (m_node) m_node->Trigger();
        m_uiState = m_fFadeIn > 0.0f ? VN_PQ_FADING_IN : VN_PQ_PLAYING;
        break;
    case VN_PQ_FADING_IN:
        m_fElapsed += fDt;
        m_fFadeTimer += fDt;
        // The clamp keeps the weight at 1 or below: a fade-in of 0.5 with steps of 0.2 gives
        // weights 0.4, 0.8 and 1.
        if (m_fFadeTimer >= m_fFadeIn) {
            m_uiState = VN_PQ_PLAYING;
            m_fFadeTimer = m_fFadeIn;
        }
        m_fWeight = m_fFadeIn > 0.0f ? m_fFadeTimer / m_fFadeIn : 1.0f;
        ApplyWeight();
        break;
    case VN_PQ_FADING_OUT:
        m_fElapsed += fDt;
        m_fFadeTimer += fDt;
        if (m_fFadeTimer >= m_fFadeOut) {
            m_uiState = VN_PQ_STOP;
            m_fFadeTimer = m_fFadeOut;
        }
        // A zero fade-out ends at once; its weight is left where it was.
        if (m_fFadeOut > 0.0f) m_fWeight = 1.0f - m_fFadeTimer / m_fFadeOut;
        ApplyWeight();
        break;
    case VN_PQ_PLAYING:
        m_fWeight = 1.0f;
        // A fade-out following a playing step counts from zero, not from the end of the fade-in.
        m_fFadeTimer = 0.0f;
        if (m_uiCross && m_pPrev && m_pPrev->m_uiState != VN_PQ_FINISHED) m_pPrev->m_uiState = VN_PQ_STOP;
        if (m_fDuration > 0.0f) {
            m_fElapsed += fDt;
            // Elapsed time includes the fade-in, and the fade-out lies inside the duration: 2.0
            // with a fade-out of 0.5 starts fading at 1.5. A duration of zero plays until
            // something else ends the entry.
            if (m_fElapsed + m_fFadeOut >= m_fDuration) m_uiState = m_fFadeOut > 0.0f ? VN_PQ_FADING_OUT : VN_PQ_STOP;
        }
        ApplyWeight();
        break;
    case VN_PQ_STOP:
        m_fWeight = 0.0f;
        if (m_node) m_node->StopPlayback();
        m_uiState = VN_PQ_FINISHED;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Lists

void VnPlayQueue::List::Append(VnPlayQueueEntry* pEntry)
{
    pEntry->m_pPrev = m_pLast;
    pEntry->m_pNext = nullptr;
    if (m_pLast) {
        m_pLast->m_pNext = pEntry;
    } else {
        m_pFirst = pEntry;
    }
    m_pLast = pEntry;
    ++m_uiCount;
}

void VnPlayQueue::List::PushFront(VnPlayQueueEntry* pEntry)
{
    pEntry->m_pPrev = nullptr;
    pEntry->m_pNext = m_pFirst;
    if (m_pFirst) {
        m_pFirst->m_pPrev = pEntry;
    } else {
        m_pLast = pEntry;
    }
    m_pFirst = pEntry;
    ++m_uiCount;
}

// The entry must be in this list, since the links live in the entry and the list's ends and count
// are adjusted unchecked.
void VnPlayQueue::List::Remove(VnPlayQueueEntry* pEntry)
{
    if (pEntry->m_pPrev) {
        pEntry->m_pPrev->m_pNext = pEntry->m_pNext;
    } else {
        m_pFirst = pEntry->m_pNext;
    }
    if (pEntry->m_pNext) {
        pEntry->m_pNext->m_pPrev = pEntry->m_pPrev;
    } else {
        m_pLast = pEntry->m_pPrev;
    }
    pEntry->m_pNext = pEntry->m_pPrev = nullptr;
    --m_uiCount;
}

void VnPlayQueue::List::DeleteAll()
{
    while (VnPlayQueueEntry* pEntry = m_pFirst) {
        Remove(pEntry);
        if (m_uiOwnsElements) delete pEntry;
    }
}

// ---------------------------------------------------------------------------
// Queue

VnPlayQueue::~VnPlayQueue() { FreeLists(); }

VnPlayQueueEntry* VnPlayQueue::PopFreeEntry()
{
    VnPlayQueueEntry* pEntry = m_free.m_pFirst;
    if (pEntry) m_free.Remove(pEntry);
    return pEntry;
}

void VnPlayQueue::Push(VnSgNode* pNode, uint32_t uiBehaviour, float fFadeIn, float fFadeOut, float fDuration)
{
    // Tested before the null check because a flush needs no node; it adds no entry.
    if (uiBehaviour == FLUSH) {
        StopAll(fFadeOut > 0.0f ? 1 : 0, fFadeOut);
        return;
    }
    if (!pNode) return;
    VnPlayQueueEntry* pEntry = PopFreeEntry();
    if (!pEntry) pEntry = NewEntry();
    pEntry->Setup(pNode, uiBehaviour, fFadeIn, fFadeOut, fDuration);
    m_active.Append(pEntry);
}

void VnPlayQueue::StopAll(int iFade, float fFadeTime)
{
    for (VnPlayQueueEntry* pEntry = m_active.m_pFirst; pEntry; pEntry = pEntry->m_pNext) {
        if (pEntry->m_uiState == VN_PQ_FINISHED) continue;
        // Never triggered, so there is nothing to fade.
        if (pEntry->m_uiState == VN_PQ_WAITING) {
            pEntry->m_uiState = VN_PQ_STOP;
        } else {
            pEntry->m_uiState = iFade ? VN_PQ_FADING_OUT : VN_PQ_STOP;
        }
        // With a zero time, entries told to fade use their own fade-out times.
        if (fFadeTime > 0.0f) {
            pEntry->m_fFadeTimer = 0.0f;
            pEntry->m_fFadeOut = fFadeTime;
        }
    }
}

void VnPlayQueue::Update(float fDt)
{
    m_fTimeStep = fDt;
    for (VnPlayQueueEntry* pEntry = m_active.m_pFirst; pEntry; pEntry = pEntry->m_pNext) pEntry->Update(fDt);
    VnPlayQueueEntry* pEntry = m_active.m_pFirst;
    while (pEntry) {
        // Read first, because Remove clears the entry's links.
        VnPlayQueueEntry* pNext = pEntry->m_pNext;
        if (pEntry->m_uiState == VN_PQ_FINISHED) {
            m_active.Remove(pEntry);
            pEntry->Reset();
            m_free.PushFront(pEntry);
        }
        pEntry = pNext;
    }
    m_fTimeStep = 0.0f;
}

// Unlike StopAll, this takes effect at once and does not call StopPlayback on the nodes.
void VnPlayQueue::Clear()
{
    while (VnPlayQueueEntry* pEntry = m_active.m_pFirst) {
        m_active.Remove(pEntry);
        pEntry->Reset();
        m_free.PushFront(pEntry);
    }
}

void VnPlayQueue::FreeLists()
{
    m_active.DeleteAll();
    m_free.DeleteAll();
    m_fTimeStep = 0.0f;
}
