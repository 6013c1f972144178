// The vine prop: VnDefPropVineNode (VP1D) and VnSgPropVineNode (VP1S), a
// stinging plant. A friend (the hero or the companion) near it agitates it;
// after its preparation time it strikes along a box in front of it, and the
// first friend inside that box during the strike dies of venom. A foe near
// the box holds the strike back while it stays.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/scene/VnDefInstanceOf.h"
#include "game/enemies/props/VnPropNodes.h"

class VnSgActorNode;

// VnVineState
enum VnVineState : int32_t
{
    VN_VINE_START = 0,
    VN_VINE_AGITATED_LOW = 1,
    VN_VINE_IDLE = 2,
    VN_VINE_AGITATED_MID = 3,
    VN_VINE_AGITATED_HIGH = 4,
    VN_VINE_ATTACK = 5,
    VN_VINE_ATTACK_END = 6,
    VN_VINE_KILLED = 7,
};

class VnSgPropVineNode;

class VnDefPropVineNode : public VnDefInstanceOf<VnSgPropVineNode, VnDefPropNode>
{
    VN_DECLARE_TYPE(VnDefPropVineNode)
};

class VnSgPropVineNode : public VnSgPropNode
{
    VN_DECLARE_TYPE(VnSgPropVineNode)

public:
    ~VnSgPropVineNode() override;

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Reset() override;
    void OnPostLoad() override;
    void DebugRender() override;
    void Update() override;

    // A friend (relationship 0) within Friend_Warning_Distance of the vine.
    bool FriendNear() const;
    // A foe (relationship 1) within Foe_Warning_Distance of the danger zone's middle.
    bool FoeNear() const;
    // The point in the danger zone kept at load (invisibility not considered).
    bool InDangerZone(const VnVector4& position) const;

    float Foe_Warning_Distance = 5.0f;
    float Friend_Warning_Distance = 10.0f;
    float Danger_Length = 3.0f;
    float Danger_Width = 1.0f;
    float Idle_Time = 5.0f;
    float Prepare_Time = 1.0f;

    // Idle, Agitated_Low, Agitated_Mid, Agitated_High, Attack_01.
    VnNodeRef m_aAnimations[5];
    VnNodeRef m_stream;
    VnNodeRef m_disturbedSound;
    VnNodeRef m_attackSound;
    VnNodeRef m_attackEffects;
    VnMatrix44 m_InverseWorld = VnMatrix44::MakeIdentity();
    int32_t m_iState = VN_VINE_START;
    float m_fStateTime = 0.0f;
    float m_fEffectStopTime = 0.0f;

private:
    bool Near(uint32_t uiRelationship, const VnVector4& centre, float fRadius) const;
    void Enter(int32_t iState, float fTime, int iAnimation, float fBlend);
    void EnterLow();
    void EnterIdle(bool bAfterStrike);
    void StartAttack();
    void StopDisturbed();
    void Strike();
};
