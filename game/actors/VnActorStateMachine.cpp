/*
 * Keeps a stack of state objects for one actor and moves them between that stack and the free
 * lists. Switch and PopUnlessBusy act at once or leave a request behind, which ApplyPendingRequest
 * carries out later. Ids are refused until Init has sized the tables. The stack and the free lists
 * use the same two links in each state, so a state must be unlinked from one before it goes on the
 * other.
 */
#include "game/actors/VnActorStateMachine.h"

VnSgActorNode* VnActorStateBase::GetActor() const { return m_pMachine ? m_pMachine->GetOwner() : nullptr; }

ActorStateMachine::~ActorStateMachine()
{
    UnwindAll();
    while (VnActorStateBase* p = UnlinkTop()) delete p;
    // The prototypes were put on these lists when registered, so this frees them too; deleting
    // through m_apPrototypes as well would free them twice.
    for (StateList& list : m_aFree) {
        VnActorStateBase* p = list.pHead;
        while (p) {
            VnActorStateBase* pNext = p->m_pNext;
            delete p;
            p = pNext;
        }
        list = StateList();
    }
}

void ActorStateMachine::Init(VnSgActorNode* pOwner, int32_t iRange)
{
    m_pOwner = pOwner;
    if (iRange < 0) iRange = 0;
    if (static_cast<size_t>(iRange) > m_apPrototypes.size()) {
        // Both tables grow together, since IsInRange looks only at m_apPrototypes but also guards
        // the indexing of m_aFree. A smaller range never shrinks them.
        m_apPrototypes.resize(static_cast<size_t>(iRange), nullptr);
        m_aFree.resize(static_cast<size_t>(iRange));
    }
    ClearPending();
}

bool ActorStateMachine::HasAnyPrototype() const
{
    for (const VnActorStateBase* p : m_apPrototypes)
        if (p) return true;
    return false;
}

void ActorStateMachine::RegisterPrototype(VnActorStateBase* pState)
{
    if (!pState) return;
    if (!IsInRange(pState->m_iId) || m_apPrototypes[static_cast<size_t>(pState->m_iId)]) {
        delete pState;
        return;
    }
    pState->m_pMachine = this;
    m_apPrototypes[static_cast<size_t>(pState->m_iId)] = pState;
    // The prototype is itself the first instance handed out. CreateInstance is needed only when
    // the id is taken again while its free list is empty.
    PutOnFreeList(pState);
}

VnActorStateBase* ActorStateMachine::TakeInstance(int32_t iId)
{
    if (!IsInRange(iId)) return nullptr;
    StateList& list = m_aFree[static_cast<size_t>(iId)];
    if (VnActorStateBase* p = list.pHead) {
        list.pHead = p->m_pNext;
        if (list.pHead)
            list.pHead->m_pPrev = nullptr;
        else
            list.pTail = nullptr;
        --list.uiCount;
        p->m_pNext = p->m_pPrev = nullptr;
        return p;
    }
    const VnActorStateBase* pPrototype = m_apPrototypes[static_cast<size_t>(iId)];
    if (!pPrototype) return nullptr;
    VnActorStateBase* p = pPrototype->CreateInstance();
    // A new instance has no machine yet, and GetActor would return null without this.
    if (p) p->m_pMachine = this;
    return p;
}

void ActorStateMachine::LinkOnTop(VnActorStateBase* pState)
{
    pState->m_pPrev = nullptr;
    pState->m_pNext = m_pTop;
    if (m_pTop)
        m_pTop->m_pPrev = pState;
    else
        m_pBottom = pState;
    m_pTop = pState;
    ++m_uiCount;
}

VnActorStateBase* ActorStateMachine::UnlinkTop()
{
    VnActorStateBase* p = m_pTop;
    if (!p) return nullptr;
    m_pTop = p->m_pNext;
    if (m_pTop)
        m_pTop->m_pPrev = nullptr;
    else
        m_pBottom = nullptr;
    p->m_pNext = p->m_pPrev = nullptr;
    --m_uiCount;
    return p;
}

// Expects an unlinked state, since both links are overwritten, and an id already checked against
// the range, since none is checked here.
void ActorStateMachine::PutOnFreeList(VnActorStateBase* pState)
{
    StateList& list = m_aFree[static_cast<size_t>(pState->m_iId)];
    pState->m_pPrev = nullptr;
    pState->m_pNext = list.pHead;
    if (list.pHead)
        list.pHead->m_pPrev = pState;
    else
        list.pTail = pState;
    list.pHead = pState;
    ++list.uiCount;
}

// The covered state gets no OnExit, only its pointer passed to the new state's OnEnter (null on an
// empty stack). The new state is already on top when OnEnter runs.
void ActorStateMachine::Push(int32_t iId)
{
    VnActorStateBase* pState = TakeInstance(iId);
    if (!pState) return;
    VnActorStateBase* pOld = m_pTop;
    LinkOnTop(pState);
    pState->OnEnter(pOld);
}

void ActorStateMachine::PopTop()
{
    if (!m_pTop) return;
    m_pTop->OnExit(m_pTop->m_pNext);
    PutOnFreeList(UnlinkTop());
}

// The new instance is taken first, so a failure leaves the stack as it was. The old state reaches
// its free list only after OnEnter, so replacing a state by its own id uses two separate objects.
void ActorStateMachine::Replace(int32_t iId)
{
    VnActorStateBase* pState = TakeInstance(iId);
    if (!pState) return;
    VnActorStateBase* pOld = m_pTop;
    if (pOld) {
        pOld->OnExit(pState);
        UnlinkTop();
    }
    // Cleared before OnEnter, so a request made by the new state while entering is not wiped here.
    ClearPending();
    LinkOnTop(pState);
    pState->OnEnter(pOld);
    if (pOld) PutOnFreeList(pOld);
}

int ActorStateMachine::Switch(int32_t iId, int32_t iMode)
{
    if (!HasPrototype(iId)) return 0;
    if (iMode == ACTOR_SWITCH_CLEAR_AND_PUSH) {
        UnwindAll();
        Push(iId);
        ClearPending();
        return 1;
    }
    if (iMode != ACTOR_SWITCH_REPLACE && iMode != ACTOR_SWITCH_PUSH) return 0;
    if (m_pTop) m_pTop->OnSwitchRequest(iId);
    if (iMode == ACTOR_SWITCH_REPLACE) {
        if (!m_pTop) {
            Push(iId);
            ClearPending();
            return 1;
        }
        // Finish gives the top its chance to stay busy. The base version marks it finished, so
        // only a state whose override leaves it busy defers the replace.
        m_pTop->Finish();
        if (IsTopBusy()) {
            // A replace always overrides an earlier waiting request.
            m_iPendingKind = ACTOR_REQUEST_REPLACE;
            m_iPendingId = iId;
            return 0;
        }
        Replace(iId);
        return 1;
    }
    // A push does not call Finish, so a busy top defers it directly. If another request already
    // waits, this one is dropped and the result is still 0.
    if (IsTopBusy()) {
        Request(ACTOR_REQUEST_PUSH, iId);
        return 0;
    }
    Push(iId);
    ClearPending();
    return 1;
}

void ActorStateMachine::Request(int32_t iKind, int32_t iId)
{
    if (m_iPendingKind != ACTOR_REQUEST_NONE) return;
    // A push or replace of an id the machine cannot make is no request.
    if (iKind != ACTOR_REQUEST_POP && !IsInRange(iId)) return;
    m_iPendingKind = iKind;
    m_iPendingId = iId;
}

void ActorStateMachine::ApplyPendingRequest()
{
    const int32_t iKind = m_iPendingKind;
    const int32_t iId = m_iPendingId;
    if (iKind == ACTOR_REQUEST_NONE) return;
    // The request is copied and cleared before the hooks run. The busy status is not checked here,
    // so the caller chooses when the top may be changed.
    ClearPending();
    if (iKind >= 0 && iKind <= ACTOR_REQUEST_PUSH) {
        Push(iId);
    } else if (iKind == ACTOR_REQUEST_POP) {
        if (!m_pTop) return;
        const int32_t iPopped = m_pTop->m_iId;
        PopTop();
        if (m_pTop) m_pTop->OnResume(iPopped);
    } else if (iKind == ACTOR_REQUEST_REPLACE) {
        if (m_pTop)
            Replace(iId);
        else
            Push(iId);
    }
    ClearPending();
}

int32_t ActorStateMachine::PopUnlessBusy(int iForce)
{
    if (!m_pTop) return -1;
    m_pTop->Finish();
    // A nonzero iForce pops even a busy top. The result is -1 for an empty stack too.
    if (IsTopBusy() && !iForce) {
        Request(ACTOR_REQUEST_POP, m_pTop->m_iId);
        return m_pTop->m_iId;
    }
    const int32_t iPopped = m_pTop->m_iId;
    PopTop();
    if (m_pTop) m_pTop->OnResume(iPopped);
    ClearPending();
    return -1;
}

void ActorStateMachine::UnwindAll()
{
    while (m_pTop) {
        VnActorStateBase* pTop = m_pTop;
        pTop->Clear();
        if (m_pTop == pTop) pTop->Finish();
        const int32_t iId = m_pTop->m_iId;
        PopTop();
        // Each lower state is resumed before it is unwound in turn: with B above A, A gets
        // OnResume with B's id and is then popped itself, busy or not.
        if (m_pTop) m_pTop->OnResume(iId);
        ClearPending();
    }
    ClearPending();
    for (StateList& list : m_aFree)
        for (VnActorStateBase* p = list.pHead; p; p = p->m_pNext) p->Clear();
}
