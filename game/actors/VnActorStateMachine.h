// The actor's two stack machines (behaviours and actions) and the base of
// their states. A machine keeps one prototype per id, recycles finished states
// on a free list per id (the most recently freed first, so switching states in
// the frame loop allocates nothing after each id's first use), runs the state
// on top of its stack, and keeps at most one request waiting while the top is
// busy. Ids outside the machine's range are refused, whatever their source
// (saved games and workspaces give them as numbers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ActorStateMachine;
class VnSgActorNode;

// ActorSwitchMode
enum ActorSwitchMode : int32_t
{
    ACTOR_SWITCH_CLEAR_AND_PUSH = 0,
    ACTOR_SWITCH_REPLACE = 1,
    ACTOR_SWITCH_PUSH = 2,
};

// ActorStateStatus
enum ActorStateStatus : int32_t
{
    ACTOR_STATE_READY = 1,
    ACTOR_STATE_BUSY = 2,
    ACTOR_STATE_FINISHED = 3,
};

// ActorStateRequestKind (0 and 1 count as a push)
enum ActorStateRequestKind : int32_t
{
    ACTOR_REQUEST_NONE = -1,
    ACTOR_REQUEST_PUSH = 2,
    ACTOR_REQUEST_POP = 3,
    ACTOR_REQUEST_REPLACE = 4,
};

// One item of an intrusive doubly linked list: next toward the bottom of the
// stack (or along a free list), previous toward the top.
template <typename T>
class Vn_TLinkedList_Item
{
public:
    T* m_pNext = nullptr;
    T* m_pPrev = nullptr;
};

// Which machine a state class is made for: its name follows from that and its id.
enum class ActorStateFamily : uint8_t
{
    None,
    Behaviour,
    Action,
};

// The name the debug display shows for a state of the family and id;
// "VnActorStateBase" for the family None and for an id without a state class.
const char* VnActorStateName(ActorStateFamily family, int32_t iId);

class VnActorStateBase : public Vn_TLinkedList_Item<VnActorStateBase>
{
public:
    explicit VnActorStateBase(int32_t iId = -1, ActorStateFamily family = ActorStateFamily::None)
        : m_iId(iId), m_family(family)
    {}
    virtual ~VnActorStateBase() { m_pMachine = nullptr; }
    VnActorStateBase(const VnActorStateBase&) = delete;
    VnActorStateBase& operator=(const VnActorStateBase&) = delete;

    // A new state of the concrete class, with its id, status 1, no links and no machine.
    virtual VnActorStateBase* CreateInstance() const = 0;
    // Drops per-instance handles (animation records).
    virtual void Clear() {}
    virtual void Reset() { m_iStatus = ACTOR_STATE_READY; }
    virtual void OnEnter(VnActorStateBase* /*pPrevious*/) { m_iStatus = ACTOR_STATE_READY; }
    // A state that must not be cut short sets itself busy here instead.
    virtual void Finish() { m_iStatus = ACTOR_STATE_FINISHED; }
    virtual void OnExit(VnActorStateBase* /*pNext*/) { m_iStatus = ACTOR_STATE_FINISHED; }
    // The state above this one was popped.
    virtual void OnResume(int32_t /*iPoppedId*/) {}
    // A switch to the id was asked for (also when it is deferred).
    virtual void OnSwitchRequest(int32_t /*iNewId*/) {}
    // Once per frame on the top only.
    virtual void Update() {}
    virtual void DebugRender() {}
    virtual const char* GetName() const { return VnActorStateName(m_family, m_iId); }

    int32_t GetId() const { return m_iId; }
    int32_t GetStatus() const { return m_iStatus; }
    void SetStatus(int32_t i) { m_iStatus = i; }
    ActorStateMachine* GetMachine() const { return m_pMachine; }
    // The actor whose machine holds the state (null before registration).
    VnSgActorNode* GetActor() const;

protected:
    friend class ActorStateMachine;
    int32_t m_iId = -1;
    ActorStateFamily m_family = ActorStateFamily::None;
    ActorStateMachine* m_pMachine = nullptr;
    int32_t m_iStatus = ACTOR_STATE_READY;
};

// A concrete state: its id and family, and CreateInstance making another of it.
template <typename Derived, int32_t Id, ActorStateFamily Family = ActorStateFamily::None>
class VnActorStateOf : public VnActorStateBase
{
public:
    VnActorStateOf() : VnActorStateBase(Id, Family) {}
    VnActorStateBase* CreateInstance() const override { return new Derived(); }
    static constexpr int32_t kId = Id;
};

template <typename Derived, int32_t Id>
using VnBehaviourStateOf = VnActorStateOf<Derived, Id, ActorStateFamily::Behaviour>;
template <typename Derived, int32_t Id>
using VnActionStateOf = VnActorStateOf<Derived, Id, ActorStateFamily::Action>;

class ActorStateMachine
{
public:
    ActorStateMachine() = default;
    // Unwinds, then deletes every state on the stack and on the free lists.
    ~ActorStateMachine();
    ActorStateMachine(const ActorStateMachine&) = delete;
    ActorStateMachine& operator=(const ActorStateMachine&) = delete;

    // Owner and id range; again with the same range keeps what is registered.
    void Init(VnSgActorNode* pOwner, int32_t iRange);
    // The first registration of an id wins; a later one is deleted. Null, or an
    // id outside the range, is refused (the state deleted).
    void RegisterPrototype(VnActorStateBase* pState);
    // The most recently freed state of the id, else a new one from its prototype; null without one.
    VnActorStateBase* TakeInstance(int32_t iId);
    void Push(int32_t iId);
    void PopTop();
    void Replace(int32_t iId);
    // 1 when the switch happened now, 0 when refused or deferred.
    int Switch(int32_t iId, int32_t iMode);
    // The same, but nothing (0) while that id is on top already: the state on top is not restarted.
    int SwitchUnlessTop(int32_t iId, int32_t iMode) { return TopId() == iId ? 0 : Switch(iId, iMode); }
    // Kept only when no request waits (the first wins).
    void Request(int32_t iKind, int32_t iId);
    bool IsTopBusy() const { return m_pTop && m_pTop->m_iStatus == ACTOR_STATE_BUSY; }
    void ApplyPendingRequest();
    // -1 when it popped at once, else the id whose pop was deferred.
    int32_t PopUnlessBusy(int iForce);
    void UnwindAll();
    int32_t TopId() const { return m_pTop ? m_pTop->m_iId : -1; }

    VnActorStateBase* GetTop() const { return m_pTop; }
    VnActorStateBase* GetBottom() const { return m_pBottom; }
    uint32_t GetDepth() const { return m_uiCount; }
    int32_t GetRange() const { return static_cast<int32_t>(m_apPrototypes.size()); }
    bool HasPrototype(int32_t iId) const { return IsInRange(iId) && m_apPrototypes[static_cast<size_t>(iId)]; }
    bool HasAnyPrototype() const;
    int32_t GetPendingKind() const { return m_iPendingKind; }
    int32_t GetPendingId() const { return m_iPendingId; }
    void ClearPending()
    {
        m_iPendingKind = ACTOR_REQUEST_NONE;
        m_iPendingId = -1;
    }
    uint32_t GetFreeCount(int32_t iId) const { return IsInRange(iId) ? m_aFree[static_cast<size_t>(iId)].uiCount : 0; }
    VnSgActorNode* GetOwner() const { return m_pOwner; }

private:
    struct StateList
    {
        VnActorStateBase* pHead = nullptr;
        VnActorStateBase* pTail = nullptr;
        uint32_t uiCount = 0;
    };
    bool IsInRange(int32_t iId) const { return iId >= 0 && static_cast<size_t>(iId) < m_apPrototypes.size(); }
    void LinkOnTop(VnActorStateBase* pState);
    VnActorStateBase* UnlinkTop();
    void PutOnFreeList(VnActorStateBase* pState);

    VnSgActorNode* m_pOwner = nullptr;
    std::vector<StateList> m_aFree;
    std::vector<VnActorStateBase*> m_apPrototypes; // not owning
    VnActorStateBase* m_pTop = nullptr;
    VnActorStateBase* m_pBottom = nullptr;
    uint32_t m_uiCount = 0;
    int32_t m_iPendingKind = ACTOR_REQUEST_NONE;
    int32_t m_iPendingId = -1;
};
