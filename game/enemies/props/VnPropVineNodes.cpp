/*
 * Update steps a state machine that watches for actors around the vine, prepares, strikes and
 * rests. Enter sets the state, its timer and the animation stream together, and Strike and the
 * end-of-attack state later read that stream to see how far the attack has played. OnPostLoad must
 * run first, since it finds the animations, sounds and effects and stores the inverse matrix that
 * the strike's box test uses.
 */
#include "game/enemies/props/VnPropVineNodes.h"

#include <cmath>

#include "anim/VnAnimStreamNodes.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNodeSearch.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnFoeController.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/scene/entities/VnSgEntityNode.h"

#include "platform/application/VnApplication.h"
namespace prop_vine
{
// These index kapcAnimations and m_aAnimations, so their order must match the name table. They are
// not VnVineState values: idle is 0 here but 2 there.
enum : int
{
    kIdle = 0,
    kLow = 1,
    kMid = 2,
    kHigh = 3,
    kAttack = 4,
};

const char* const kapcAnimations[5] = {"VN_ANIMATOR_Vine_Anim_VIN_Idle", "VN_ANIMATOR_Vine_Anim_VIN_Agitated_Low",
                                       "VN_ANIMATOR_Vine_Anim_VIN_Agitated_Mid",
                                       "VN_ANIMATOR_Vine_Anim_VIN_Agitated_High",
                                       "VN_ANIMATOR_Vine_Anim_VIN_Attack_01"};
} // namespace prop_vine

VnSgPropVineNode::~VnSgPropVineNode()
{
    m_attackEffects.Release();
    m_attackSound.Release();
    m_disturbedSound.Release();
    m_stream.Release();
    for (VnNodeRef& animation : m_aAnimations) animation.Release();
}

void VnSgPropVineNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgPropNode::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("Foe_Warning_Distance", VnAttributeType(VN_ATTR_FLOAT), &Foe_Warning_Distance));
    pTable->AddChild(
        VnAttributeDesc("Friend_Warning_Distance", VnAttributeType(VN_ATTR_FLOAT), &Friend_Warning_Distance));
    pTable->AddChild(VnAttributeDesc("Danger_Length", VnAttributeType(VN_ATTR_FLOAT), &Danger_Length));
    pTable->AddChild(VnAttributeDesc("Danger_Width", VnAttributeType(VN_ATTR_FLOAT), &Danger_Width));
    pTable->AddChild(VnAttributeDesc("Idle_Time", VnAttributeType(VN_ATTR_FLOAT), &Idle_Time));
    pTable->AddChild(VnAttributeDesc("Prepare_Time", VnAttributeType(VN_ATTR_FLOAT), &Prepare_Time));
}

// The state timer needs no reset, because the start state enters low agitation, which sets it to
// 0.
int VnSgPropVineNode::Reset()
{
    m_iState = VN_VINE_START;
    m_fEffectStopTime = 0.0f;
    return VnSgPropNode::Reset();
}

void VnSgPropVineNode::OnPostLoad()
{
    VnSgPropNode::OnPostLoad();
    VnSgEntityNode* pEntity = GetEntity();
    // Taken once at load, so the box that kills stays where the vine stood then, even if the prop
    // moves later.
    if (pEntity) pEntity->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).InverseAffine(m_InverseWorld);
    VnApplication* pApplication = VnApplication::GetInstance();
    for (int i = 0; i < 5; ++i) {
        // Emptied first, so a slot does not keep an earlier node when there is no application to
        // search.
        m_aAnimations[i].Release();
        if (pApplication) pApplication->FindNodeByShortName(m_aAnimations[i], prop_vine::kapcAnimations[i]);
    }
    m_disturbedSound = pEntity ? VnFindNodeByNameFragment("Vine_Audio_Disturbed", pEntity) : nullptr;
    m_attackSound = pEntity ? VnFindNodeByNameFragment("Vine_Audio_Attack", pEntity) : nullptr;
    m_attackEffects = pEntity ? VnFindDescendantByTag(pEntity, "attack_effects") : nullptr;
}

void VnSgPropVineNode::DebugRender()
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    const VnSgEntityNode* pEntity = GetEntity();
    if (!pDebug || !pEntity) return;
    const VnMatrix44& world = pEntity->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    const float w = 0.5f * Danger_Width, l = Danger_Length;
    VnVector4 corners[4];
    // The quad is a flat outline just above the vine's origin; the box tested in InDangerZone also
    // reaches 0.5 up and down.
    const VnVector4 local[4] = {VnVector4(-w, 0.1f, 0.0f, 1.0f), VnVector4(w, 0.1f, 0.0f, 1.0f),
                                VnVector4(w, 0.1f, l, 1.0f), VnVector4(-w, 0.1f, l, 1.0f)};
    for (int i = 0; i < 4; ++i) VnTransformPoint(corners[i], local[i], world);
    pDebug->DrawQuad(corners[0], corners[1], corners[2], corners[3]);
    const VnVector4 raised = world.vTran + VnVector4(0.0f, 0.1f, 0.0f, 0.0f);
    pDebug->DrawCircle(0xFFFF8080u, raised, Friend_Warning_Distance, 32, 0, 2);
    VnVector4 forward = world.vRowZ;
    const float fLength = std::sqrt(forward.Dot4(forward));
    if (fLength > 0.0f) forward = forward * (1.0f / fLength);
    // The same centre and radius as FoeNear uses, so the circle shows the real test area; the
    // circle before it does so for FriendNear.
    pDebug->DrawCircle(0xFF80FF80u, world.vTran + forward * (0.5f * l), Foe_Warning_Distance, 32, 0, 2);
}

// Walks the manager's scene nodes and stops at the first match. An actor with any invisibility is
// passed over, and one 0.5 or more above or below the centre does not count. Distances are
// compared squared and strictly: with radius 5, an actor offset by 3 and 4 on the level gives 25 <
// 25 and is not near.
bool VnSgPropVineNode::Near(uint32_t uiRelationship, const VnVector4& centre, float fRadius) const
{
    VnManagerBase* pManager = GetManager();
    for (VnNodeBase* p = pManager ? pManager->GetFirstSgNode() : nullptr; p; p = VnManagerBase::NextSg(p)) {
        const auto* pActor = VnNodeAs<VnSgActorNode>(p);
        if (!pActor || pActor->m_uiRelationshipToHumanPlayer != uiRelationship ||
            pActor->Visibility().GetInvisibility() != 0.0f)
            continue;
        const VnVector4 at = ActorPosition(*pActor);
        const float dx = at.x - centre.x, dy = at.y - centre.y, dz = at.z - centre.z;
        if ((dy < 0.0f ? -dy : dy) < 0.5f && dx * dx + dy * dy + dz * dz < fRadius * fRadius) return true;
    }
    return false;
}

bool VnSgPropVineNode::FriendNear() const
{
    const VnSgEntityNode* pEntity = GetEntity();
    return pEntity && Near(ACTOR_FRIEND, pEntity->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran,
                           Friend_Warning_Distance);
}

bool VnSgPropVineNode::FoeNear() const
{
    const VnSgEntityNode* pEntity = GetEntity();
    if (!pEntity) return false;
    const VnMatrix44& world = pEntity->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    VnVector4 forward = world.vRowZ;
    const float fLength = std::sqrt(forward.Dot4(forward));
    if (fLength > 0.0f) forward = forward * (1.0f / fLength);
    // With the default length of 3 the centre lies 1.5 ahead of the vine, so a radius of 5 reaches
    // 6.5 in front but only 3.5 behind.
    const VnVector4 centre = world.vTran + forward * (0.5f * Danger_Length);
    return Near(ACTOR_FOE, centre, Foe_Warning_Distance);
}

// Works in the vine's own space, with the box starting at its origin and running along +z. By
// default z is 0 to 3 and x and y are -0.5 to 0.5, borders included.
bool VnSgPropVineNode::InDangerZone(const VnVector4& position) const
{
    VnVector4 local;
    VnTransformPoint(local, VnVector4(position.x, position.y, position.z, 1.0f), m_InverseWorld);
    const float fHalfWidth = 0.5f * Danger_Width;
    return local.z >= 0.0f && local.z <= Danger_Length && local.x >= -fHalfWidth && local.x <= fHalfWidth &&
           local.y >= -0.5f && local.y <= 0.5f;
}

// fTime is the time the state is taken to have run already, so a caller can enter it with its wait
// partly or wholly spent.
void VnSgPropVineNode::Enter(int32_t iState, float fTime, int iAnimation, float fBlend)
{
    m_iState = iState;
    m_fStateTime = fTime;
    m_stream = PlayAnimStream(m_aAnimations[iAnimation].Get(), 1.0f, fBlend);
}

// Callers may get here with the sound not enabled, and the flag test then skips the stop.
void VnSgPropVineNode::StopDisturbed()
{
    if (m_disturbedSound && (m_disturbedSound->GetBaseFlags() & VN_BF_ENABLED)) m_disturbedSound->StopTrigger();
}

void VnSgPropVineNode::EnterLow()
{
    Enter(VN_VINE_AGITATED_LOW, 0.0f, prop_vine::kLow, 0.25f);
    StopDisturbed();
}

// After a strike the timer starts at 0, so the vine rests for the full Idle_Time, with the
// disturbed sound triggered, before it looks for a friend again.
void VnSgPropVineNode::EnterIdle(bool bAfterStrike)
{
    // Without a strike the idle decision is due at once.
    Enter(VN_VINE_IDLE, bAfterStrike ? 0.0f : Idle_Time, prop_vine::kIdle, 0.25f);
    if (bAfterStrike && m_disturbedSound) m_disturbedSound->Trigger();
}

void VnSgPropVineNode::StartAttack()
{
    Enter(VN_VINE_ATTACK, 0.0f, prop_vine::kAttack, 0.25f);
    StopDisturbed();
    if (m_attackSound) m_attackSound->Trigger();
    if (auto* pEffects = VnNodeAs<VnSgNode>(m_attackEffects.Get())) {
        // The effects are reset and post-loaded before the trigger, so a repeated attack starts
        // them afresh.
        pEffects->ResetTree();
        pEffects->PostLoadTree();
        pEffects->Trigger();
    }
    // Cancels a stop still pending from the previous strike, which would otherwise cut these
    // effects short.
    m_fEffectStopTime = 0.0f;
}

void VnSgPropVineNode::Strike()
{
    // The strike's progress through its animation; a strike with no animation is over at once.
    const auto* pStream = VnNodeAs<VnSgAnimStreamNode>(m_stream.Get());
    const VnDefAnimStreamNode* pDef = pStream ? pStream->GetStreamDefinition() : nullptr;
    float fProgress = 1.0f;
    if (pDef && pDef->m_fDuration > 0.0f)
        fProgress = (pStream->GetLocalTimeValue() - pDef->m_fStartTime) / pDef->m_fDuration;
    // With a start time of 2 and a duration of 4, local time 5 gives 0.75 and still strikes, while
    // 5.5 gives 0.875 and ends it. This check comes before the search, so the tail of the
    // animation kills nobody.
    if (fProgress > 0.84999996f) {
        m_iState = VN_VINE_ATTACK_END;
        m_fStateTime = 0.0f;
        return;
    }
    VnManagerBase* pManager = GetManager();
    for (VnNodeBase* p = pManager ? pManager->GetFirstSgNode() : nullptr; p; p = VnManagerBase::NextSg(p)) {
        auto* pActor = VnNodeAs<VnSgActorNode>(p);
        if (!pActor || pActor->m_uiRelationshipToHumanPlayer != ACTOR_FRIEND) continue;
        if (!InDangerZone(ActorPosition(*pActor))) continue;
        pActor->Die("venom");
        // Update has no case for this state, so the vine stays in it until Reset. Returning here
        // limits a strike to one victim.
        m_iState = VN_VINE_KILLED;
        return;
    }
}

void VnSgPropVineNode::Update()
{
    VnSgPropNode::Update();
    const float fDt = FrameTime();
    if (fDt == 0.0f || !GetEntity()) return;
    // Advanced before the switch, so a state entered this frame gets its first time step on the
    // next one.
    m_fStateTime += fDt;
    switch (m_iState) {
    case VN_VINE_START:
        EnterLow();
        break;
    case VN_VINE_AGITATED_LOW:
        // Low agitation lasts more than a second before a friend is noticed, even if one is
        // already near.
        if (m_fStateTime > 1.0f && FriendNear()) EnterIdle(false);
        break;
    case VN_VINE_IDLE:
        if (m_fStateTime < Idle_Time) break;
        // The friend is checked first: with none near, a foe makes no difference and the vine
        // falls back to low agitation.
        if (!FriendNear())
            EnterLow();
        else if (FoeNear())
            Enter(VN_VINE_AGITATED_HIGH, 0.0f, prop_vine::kHigh, 0.1f);
        else
            Enter(VN_VINE_AGITATED_MID, 0.0f, prop_vine::kMid, 0.1f);
        break;
    case VN_VINE_AGITATED_MID:
        // Nothing is checked again here, so the attack comes even if the friend has left or a foe
        // has arrived.
        if (m_fStateTime >= Prepare_Time) StartAttack();
        break;
    case VN_VINE_AGITATED_HIGH:
        if (m_fStateTime < Prepare_Time) break;
        // Once prepared, this is decided anew every frame: the vine holds while friend and foe are
        // both near, calms down when the friend leaves and strikes when only the foe does.
        if (!FriendNear())
            EnterLow();
        else if (!FoeNear())
            StartAttack();
        break;
    case VN_VINE_ATTACK:
        Strike();
        break;
    case VN_VINE_ATTACK_END: {
        const auto* pStream = VnNodeAs<VnSgAnimStreamNode>(m_stream.Get());
        if (!pStream || !pStream->IsPlaying()) {
            EnterIdle(true);
            // The effects run on briefly after the animation ends.
            m_fEffectStopTime = 0.25f;
        }
        break;
    }
    default:
        break;
    }
    // Zero means no stop is pending. The countdown begins in the frame that sets it: with steps of
    // 0.1, 0.25 becomes 0.15, then 0.05, and the third frame stops the effects.
    if (m_fEffectStopTime != 0.0f) {
        m_fEffectStopTime -= fDt;
        if (m_fEffectStopTime <= 0.0f) {
            if (m_attackEffects) m_attackEffects->StopTrigger();
            m_fEffectStopTime = 0.0f;
        }
    }
}
