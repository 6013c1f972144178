// What the instance node of every enemy kind holds beside the actor: its foe
// controller (head turns at 120 and torso at 100 degrees a second), its sound
// nodes found by name after loading, and the steps that only hand on to them:
// a reset stops the sounds before the actor and the controller reset, the
// late update puts the controller's rotators on the rig, and firing fires the
// controller's laser. A kind declares its own sound table and names its count.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/object/VnNodeRef.h"
#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnFoeBehaviours.h"
#include "game/enemies/VnFoeController.h"

// A kind's definition: its instances are of the kind's instance type, found by
// the name TSg::kTypeName.
template <typename TSg>
class VnDefFoeActorNode : public VnDefActorNode
{
public:
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override
    {
        VnSgActorNode* (*pfnNew)() = []() -> VnSgActorNode* { return new TSg(); };
        return CreateActorInstance(TSg::kTypeName, pfnNew, out, uiKey, pcName, pParent, iCreateChildren);
    }
};

// The sound nodes stop (they are kept).
void VnStopFoeSounds(VnNodeRef* pSounds, int iCount);

template <int SoundCount>
class VnSgFoeActorNode : public VnSgActorNode
{
public:
    VnSgFoeActorNode() : m_Foe(120.0f, 100.0f) { m_Foe.SetOwner(this); }
    ~VnSgFoeActorNode() override
    {
        for (VnNodeRef& sound : m_aSounds) sound.Release();
        SetFoeController(nullptr);
    }

    int Reset() override
    {
        VnStopFoeSounds(m_aSounds, SoundCount);
        VnSgActorNode::Reset();
        m_Foe.Reset();
        return 1;
    }
    void LateUpdate() override { FoeActorLateUpdate(*this, m_Foe); }
    void Fire() override { m_Foe.Fire(nullptr); }
    void StorePatrolPauseTime(float fSeconds) override { m_Foe.Patrol_Pause_Time = fSeconds; }

    VnFoeController m_Foe;
    VnNodeRef m_aSounds[SoundCount];

protected:
    // How every kind's OnPostLoad opens: the actor's own, then the controller's (uiFollowMuzzle 1: a charging
    // bolt moves with the muzzle), then turning on the spot switched off.
    void PostLoadFoe(uint32_t uiFollowMuzzle)
    {
        VnSgActorNode::OnPostLoad();
        m_Foe.OnPostLoad(uiFollowMuzzle);
        SetTurnOnSpot(0);
    }
    // Each sound node is the first below the parent whose name holds that fragment.
    void FindSounds(const char* const (&apcNames)[SoundCount])
    {
        for (int i = 0; i < SoundCount; ++i) m_aSounds[i] = VnFindNodeByNameFragment(apcNames[i], GetParent());
    }

    // A kind's OnInit: its action and behaviour machines given its prototypes (every kind's behaviours start with
    // the default one), then the actor's own OnInit.
    void InitFoeStates(std::initializer_list<VnActorStateBase*> actions,
                       std::initializer_list<VnActorStateBase*> behaviours)
    {
        m_ActionMachine.Init(this, ACTION_COUNT);
        m_BehaviourMachine.Init(this, BEHAVIOUR_COUNT);
        for (VnActorStateBase* pAction : actions) m_ActionMachine.RegisterPrototype(pAction);
        m_BehaviourMachine.RegisterPrototype(new FoeActorBehaviour_DEFAULT());
        for (VnActorStateBase* pBehaviour : behaviours) m_BehaviourMachine.RegisterPrototype(pBehaviour);
        VnSgActorNode::OnInit();
    }
};
