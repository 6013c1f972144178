/*
 * Runs the Kroval enemy: a definition that holds materials by colour and part, an instance that
 * recolours its entities and plays its movement sounds, and the four behaviours that guard,
 * patrol, pursue and attack. In its update the instance runs the embedded controller, then its
 * sounds, then the base actor update. The behaviours steer dome and torso indirectly: they give
 * targets to the controller's head and torso rotators, use IsFinished to pace their next step, and
 * fire through the controller or the actor. GUARD also reacts to what other enemies sense, by way
 * of the game manager's node list.
 */
#include "game/enemies/VnKrovalNodes.h"

#include <cmath>
#include <cstdio>

#include "anim/VnAnimatorNodes.h"
#include "audio/VnAdventureGame_AudioManager.h"
#include "core/containers/VnString.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorMaths.h"
#include "game/enemies/VnMetramanNodes.h"
#include "logic/VnLogicCommon.h"
#include "render/materials/VnMaterialManager.h"
#include "render/scene/entities/VnSgEntityNode.h"

#include "platform/application/VnApplication.h"
namespace kroval
{
// The index is the KrovalColour value, and the names serve both as the attribute's choices and as
// parts of material names, so reordering them changes what stored numbers mean.
const char* const kColourNames[Corvane_DefKrovalActorNode::kColourCount] = {"Red", "Orange", "Blue", "White"};
const char* const kPartNames[Corvane_DefKrovalActorNode::kPartCount] = {"Body", "Part"};
// The order has to match the SOUND_ indices used on m_aSounds: start, loop and stop for movement,
// then the dome, then the torso.
const char* const kSoundNames[Corvane_SgKrovalActorNode::SOUND_COUNT] = {
    "Audio_Move_Start",       "Audio_Move_Loop",       "Audio_Move_Stop",
    "Audio_Dome_Move_Start",  "Audio_Dome_Move_Loop",  "Audio_Dome_Move_Stop",
    "Audio_Torso_Move_Start", "Audio_Torso_Move_Loop", "Audio_Torso_Move_Stop"};
constexpr float kEpsilon = 1.1920929e-7f;

Corvane_SgKrovalActorNode* Owner(const VnActorStateBase& state)
{
    return VnNodeAs<Corvane_SgKrovalActorNode>(state.GetActor());
}

// Normalised, or zero at or below the float epsilon.
VnVector4 Unit(const VnVector4& v)
{
    const float fLength = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The negated test also sends a NaN length to the zero vector.
    if (!(fLength > kEpsilon)) return VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    return VnVector4(v.x / fLength, v.y / fLength, v.z / fLength, 0.0f);
}

VnVector4 WorldTranslation(VnNodeBase* pNode)
{
    VnSgTransformNode* pTransform = vn_actor::TransformOf(pNode);
    return pTransform ? pTransform->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran
                      : VnVector4(0.0f, 0.0f, 0.0f, 1.0f);
}

bool HasWarningTarget(const VnSgActorNode& actor) { return actor.FindSensorTarget(kFoeWarningSensors, 3) != nullptr; }

// The enemies' warning sensors as the game manager sees them, over the node
// list of the manager that owns the game's actors (a stand-in's in tools and tests).
enum class Sensing
{
    Full,
    Raised,
};
// Walks the nodes in list order and stops at the first match, which need not be the nearest. With
// bTarget it returns the actor that is sensed and does not look at the first argument; otherwise
// it returns the foe that senses, Full asking IsAnySensorTriggered and Raised asking
// IsAnySensorActive. Without an application or game manager the loop has nothing to walk and the
// result is null.
VnSgActorNode* FindEnemySensing(Sensing what, bool bTarget)
{
    VnApplication* pApp = VnApplication::GetInstance();
    VnManagerBase* pGame = pApp ? pApp->FindManagerByName("VnAdventureGameManager") : nullptr;
    for (VnNodeBase* p = pGame ? pGame->GetFirstSgNode() : nullptr; p; p = VnManagerBase::NextSg(p)) {
        auto* pActor = VnNodeAs<VnSgActorNode>(p);
        if (!pActor) continue;
        if (bTarget) {
            if (VnSgActorNode* pSensed = pActor->FindSensorTarget(kFoeWarningSensors, 3)) return pSensed;
            continue;
        }
        if (pActor->m_uiRelationshipToHumanPlayer != ACTOR_FOE) continue;
        const bool bHit = what == Sensing::Full ? pActor->IsAnySensorTriggered(kFoeWarningSensors, 3)
                                                : pActor->IsAnySensorActive(kFoeWarningSensors, 3);
        if (bHit) return pActor;
    }
    return nullptr;
}
bool IsAnySensorFull() { return FindEnemySensing(Sensing::Full, false) != nullptr; }
bool IsAnySensorRaised() { return FindEnemySensing(Sensing::Raised, false) != nullptr; }
VnSgActorNode* FindSensedTarget() { return FindEnemySensing(Sensing::Full, true); }

// The target locator on the one some enemy senses, when this actor sees no one itself.
void LocateSensedTarget(VnSgActorNode& actor, VnFoeController& foe)
{
    // An actor with a target of its own keeps its locator, which the controller already moves.
    if (HasWarningTarget(actor)) return;
    if (VnSgActorNode* pSensed = FindSensedTarget()) foe.PlaceTargetLocator(pSensed->GetTransform());
}

// The sweep target from the rotator's angle: a new side when the last one
// came within a third of the half-angle of its end, a random stop with the pause.
float SweepTarget(uint8_t& ruiFlags, uint8_t uiBit, float fAngle, float fCurrent, uint32_t uiPause)
{
    // h is the half-angle and m the smallest random swing; a set bit means sweeping to the
    // negative side. With an angle of 30, h is 15 and m is 5: from 0 with the bit clear and no
    // pause the target is 15, and from 15 the room left is 0, so the bit is set and the target
    // becomes -15. With the pause, that second swing is a random 5 to 30 degrees and ends between
    // 10 and -15.
    const float h = fAngle * 0.5f, m = h / 3.0f, c = fCurrent;
    if ((ruiFlags & uiBit) && m > h + c)
        ruiFlags = static_cast<uint8_t>(ruiFlags & ~uiBit);
    else if (!(ruiFlags & uiBit) && m > h - c)
        ruiFlags = static_cast<uint8_t>(ruiFlags | uiBit);
    const bool bNegative = (ruiFlags & uiBit) != 0;
    float g = bNegative ? h + c : h - c;
    if (uiPause != 0) g = VnRandomFloatRange(m, g);
    return bNegative ? c - g : c + g;
}
} // namespace kroval

// ---------------------------------------------------------------------------
// The definition

Corvane_DefKrovalActorNode::Corvane_DefKrovalActorNode()
{
    CameraFadeOutRadiusInner = 0.6f;
    CameraFadeOutRadiusOutter = 0.85f;
}

Corvane_DefKrovalActorNode::~Corvane_DefKrovalActorNode() { ReleaseColourMaterials(); }

void Corvane_DefKrovalActorNode::Cleanup()
{
    VnDefNode::Cleanup();
    ReleaseColourMaterials();
}

int Corvane_DefKrovalActorNode::Reset()
{
    // Released first because LoadColourMaterials returns at once while m_uiLoaded is set.
    ReleaseColourMaterials();
    LoadColourMaterials();
    SetBaseFlagBits(VN_BF_RESET_PENDING);
    return 1;
}

// One material found is enough for a result of 1, so the table can have gaps; ApplyColour skips
// those. While none is found, m_uiLoaded stays 0 and the next call searches again.
uint32_t Corvane_DefKrovalActorNode::LoadColourMaterials()
{
    if (m_uiLoaded) return 1;
    VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
    if (!pMaterials) return 0;
    for (uint32_t c = 0; c < kColourCount; ++c) {
        for (uint32_t p = 0; p < kPartCount; ++p) {
            char acName[64];
            // Colour 2 and part 0 look up VnMaterial_Uid_Kroval_Body_Blue, which goes to index 2 x
            // 2 + 0 = 4.
            std::snprintf(acName, sizeof(acName), "VnMaterial_Uid_Kroval_%s_%s", kroval::kPartNames[p],
                          kroval::kColourNames[c]);
            VnNodeRef found;
            if (pMaterials->FindDefNodeByName(found, acName) && found) {
                m_aColourMaterials[c * kPartCount + p] = found.Get();
                m_uiLoaded = 1;
            }
        }
    }
    return m_uiLoaded;
}

void Corvane_DefKrovalActorNode::ReleaseColourMaterials()
{
    for (VnNodeRef& material : m_aColourMaterials) material.Release();
    m_uiLoaded = 0;
}

VnNodeBase* Corvane_DefKrovalActorNode::GetColourMaterial(uint32_t uiColour, uint32_t uiPart) const
{
    return uiColour < kColourCount && uiPart < kPartCount ? m_aColourMaterials[uiColour * kPartCount + uiPart].Get()
                                                          : nullptr;
}

// ---------------------------------------------------------------------------
// The instance

Corvane_SgKrovalActorNode::Corvane_SgKrovalActorNode() { SetTurnOnSpot(0); }

void Corvane_SgKrovalActorNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgActorNode::DeclareAttributes(pTable, pMenu);
    // Stops when the table belongs to another type, so the entries below go into this type's own
    // table. Several point at members of m_Foe, so the behaviours see a changed value without a
    // copy step.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnDeclareFoeGuardAttributes(pTable, m_Foe);
    pTable->AddChild(
        VnAttributeDesc("Patrol_Pause_Time", VnAttributeType(VN_ATTR_FLOAT, 0.0f, 3.0e38f), &m_Foe.Patrol_Pause_Time));
    pTable->AddChild(
        VnAttributeDesc("Patrol_Pause_Angle", VnAttributeType(VN_ATTR_FLOAT, 0.0f, 360.0f), &m_Foe.Patrol_Pause_Angle));
    // Run-time state that only saved games keep.
    const uint32_t uiSavedBit = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT | VN_ATTR_STATE;
    pTable->AddChild(VnAttributeDesc("Random_Fire", VnAttributeType(uiSavedBit, 0, 1), &Random_Fire, 1, 0));
    pTable->AddChild(VnAttributeDesc("OnPatrolSpline", VnAttributeType(uiSavedBit, 0, 1), &m_Foe.OnPatrolSpline, 1, 0));
    pTable->AddChild(VnAttributeDesc("PatrolSplineTime",
                                     VnAttributeType(VN_ATTR_FLOAT | VN_ATTR_TRANSIENT | VN_ATTR_STATE),
                                     &m_Foe.PatrolSplineTime));
    VnLogic::AddChoices(
        VnLogic::AddMember(pTable, "KrovalColour", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM, &KrovalColour),
        kroval::kColourNames, Corvane_DefKrovalActorNode::kColourCount);
}

int Corvane_SgKrovalActorNode::OnInit()
{
    InitFoeStates({}, {new KrovalActorBehaviour_GUARD(), new KrovalActorBehaviour_PATROL(),
                       new KrovalActorBehaviour_PURSUE(), new KrovalActorBehaviour_ATTACK()});
    SetTurnOnSpot(0);
    return 1;
}

int Corvane_SgKrovalActorNode::Reset()
{
    VnSgFoeActorNode::Reset();
    m_uiMoveSounding = m_uiDomeSounding = m_uiTorsoSounding = 0;
    Random_Fire = 0;
    ApplyColour();
    if (VnSgTransformNode* pPlace = GetTransform())
        if (auto* pAnimator = VnNodeAs<VnSgAnimatorNode>(pPlace->FindAnimator())) pAnimator->ClearAllChannelOverrides();
    return 1;
}

void Corvane_SgKrovalActorNode::OnPostLoad()
{
    PostLoadFoe(1);
    FindSounds(kroval::kSoundNames);
    // -1 stands for no gun channel, and ATTACK then leaves the gun bone alone.
    m_iExterminatorChannel = -1;
    VnSgNode* pParent = GetParent();
    if (VnSgTransformNode* pTransform = pParent ? pParent->AsTransformNode() : nullptr) {
        auto* pAnimator = VnNodeAs<VnSgAnimatorNode>(pTransform->FindAnimator());
        if (VnDefAnimatorNode* pDef = pAnimator ? pAnimator->GetAnimatorDefinition() : nullptr)
            m_iExterminatorChannel = pDef->FindChannel("VN_ENTITY_exterminator");
    }
}

Corvane_DefKrovalActorNode* Corvane_SgKrovalActorNode::GetKrovalDefinition() const
{
    return VnNodeAs<Corvane_DefKrovalActorNode>(GetDefinition());
}

// Red is the authored look; another colour goes into an extra material list, and per-slot
// selectors choose between that list and the authored list 0. Without a definition or a loaded
// material the entities are left as they are.
void Corvane_SgKrovalActorNode::ApplyColour()
{
    Corvane_DefKrovalActorNode* pDef = GetKrovalDefinition();
    if (!pDef || !pDef->LoadColourMaterials()) return;
    // The colour comes from level and saved-game files: one out of the list is drawn as authored.
    if (KrovalColour >= Corvane_DefKrovalActorNode::kColourCount) {
        m_colourRefusal.Log(1, "Kroval \"%s\": \"KrovalColour\" %u is not one of the four colours; it is drawn Red",
                            GetNameOrNoName(), KrovalColour);
        KrovalColour = 0;
    }
    // Remembers an extra list for each entity, with 0 for none yet, so applying a colour again
    // reuses the list instead of adding another.
    const uint32_t uiEntities = Visibility().GetEntityCount();
    while (m_EntityListIndices.GetCount() < uiEntities) m_EntityListIndices.Add(0u);
    for (uint32_t e = 0; e < uiEntities; ++e) {
        VnSgEntityNode* pEntity = Visibility().GetEntity(e);
        if (!pEntity) continue;
        uint32_t& ruiList = m_EntityListIndices[e];
        if (ruiList == 0) ruiList = pEntity->AddEmptyMaterialInstanceList();
        if (KrovalColour != 0) {
            for (uint32_t p = 0; p < Corvane_DefKrovalActorNode::kPartCount; ++p) {
                VnNodeBase* pColour = pDef->GetColourMaterial(KrovalColour, p);
                if (!pColour) continue;
                char acPanel[16];
                std::snprintf(acPanel, sizeof(acPanel), "Kroval_%s", kroval::kPartNames[p]);
                // Slots are matched against the authored list 0, which this method does not write,
                // so the same slot is found when one colour follows another.
                VnMaterialInstanceSet* pOwn = pEntity->GetMaterialInstanceSet(0);
                const uint32_t uiCount = pOwn ? pOwn->GetCount() : 0;
                for (uint32_t k = 0; k < uiCount; ++k) {
                    VnNodeBase* pMaterial = pOwn->Get(k)->m_Material.Get();
                    // A slot without a material is compared as "NoName" and is passed over. The
                    // first slot that matches takes the colour and ends the search.
                    if (!VnStrContainsNoCase(pMaterial ? pMaterial->GetNameOrNoName() : "NoName", acPanel)) continue;
                    pEntity->SetListMaterial(ruiList, k, pColour);
                    // The replacement shows once the slot's selector points at the extra list;
                    // slots not matched keep their selector. The cast is to 8 bits, so the list
                    // index must stay below 256.
                    pEntity->m_MaterialSelector[k] = static_cast<uint8_t>(ruiList);
                    break;
                }
            }
        } else {
            // Back to red: the extra list is emptied but kept for later use, and the selectors
            // return to list 0.
            if (ruiList != 0 && ruiList < pEntity->GetMaterialInstanceSetCount()) {
                VnMaterialInstanceSet* pSet = pEntity->GetMaterialInstanceSet(ruiList);
                for (uint32_t k = 0; k < pSet->GetCount(); ++k) pEntity->SetListMaterial(ruiList, k, nullptr);
            }
            for (uint8_t& ruiSelector : pEntity->m_MaterialSelector) ruiSelector = 0;
        }
    }
}

void Corvane_SgKrovalActorNode::Update()
{
    // 1. The late update puts the rotators on the rig after the world transforms are final.
    VnWindowServices::GetInstance().AppendLateUpdate(this);
    // Runs ahead of the base update so that perception and the target locator are already this
    // frame's when that starts.
    m_Foe.Update();
    const float fDt = m_Foe.FrameTime();
    // FrameTime gives 0 when paused, so this also keeps the division in turning from dividing by
    // 0.
    if (fDt != 0.0f) {
        const bool bMoving = IsMoving();
        UpdateMoveSounds(m_aSounds[SOUND_MOVE_START].Get(), m_aSounds[SOUND_MOVE_LOOP].Get(),
                         m_aSounds[SOUND_MOVE_STOP].Get(), bMoving, m_uiMoveSounding);
        // A rotator turning faster than 1 degree a second; a full turn recorded as one step is none.
        const auto turning = [fDt](const VnFoeRotator& rotator) {
            // Half a degree in a 0.02 s frame is 25 degrees a second and counts as turning; 0.01
            // of a degree is 0.5 a second and does not.
            float fChange = std::fabs(rotator.m_fPrevious - rotator.m_fCurrent);
            if (fChange >= 360.0f) fChange = 0.0f;
            return fChange / fDt > 1.0f;
        };
        UpdateMoveSounds(m_aSounds[SOUND_DOME_START].Get(), m_aSounds[SOUND_DOME_LOOP].Get(),
                         m_aSounds[SOUND_DOME_STOP].Get(), turning(m_Foe.m_Head), m_uiDomeSounding);
        UpdateMoveSounds(m_aSounds[SOUND_TORSO_START].Get(), m_aSounds[SOUND_TORSO_LOOP].Get(),
                         m_aSounds[SOUND_TORSO_STOP].Get(), turning(m_Foe.m_Torso), m_uiTorsoSounding);
        if (!bMoving) FaceAimNode();
    }
    VnSgActorNode::Update();
    // An alerted Kroval attacks a climbing player at once.
    if (AI().AlertLevel() != ACTOR_ALERT_GREEN && m_BehaviourMachine.TopId() != BEHAVIOUR_ATTACK) {
        // The test for ATTACK above matters: entering it again would restart its fire timer.
        auto* pPlayer = VnNodeAs<VnSgActorNode>(VnActorPlayer::GetInstance().GetPlayerActor());
        if (pPlayer && pPlayer->m_ActionMachine.TopId() == ACTION_CLIMB_1M) SwitchBehaviour(BEHAVIOUR_ATTACK);
    }
    Movement().SetSpeedSpringStiffness(kSpeedSpringStiffness);
}

// Compares the entity's world position in the two transform buffers, b and b ^ 1, and divides by
// the frame time. The limit 0.0001 is a squared speed, so 0.01 units a second: 0.001 units in a
// 0.02 s frame is 0.05 and counts as moving.
bool Corvane_SgKrovalActorNode::IsMoving() const
{
    VnSgTransformNode* pEntity = GetEntityTransform();
    const float fDt = m_Foe.FrameTime();
    if (!pEntity || !(fDt > 0.0f)) return false;
    const uint32_t b = VnApplicationBase::GetUpdateIndex();
    const VnVector4 d = pEntity->GetWorldMatrix(b).vTran - pEntity->GetWorldMatrix(b ^ 1u).vTran;
    const VnVector4 v(d.x / fDt, d.y / fDt, d.z / fDt, 0.0f);
    return v.LengthSq3() > 0.0001f;
}

void Corvane_SgKrovalActorNode::FaceAimNode()
{
    VnSgTransformNode* pAimTransform = vn_actor::TransformOf(AI().Aim());
    VnSgTransformNode* pEntity = GetEntityTransform();
    if (!pAimTransform || !pEntity) return;
    const uint32_t b = VnApplicationBase::GetUpdateIndex();
    VnVector4 d = pAimTransform->GetWorldMatrix(b).vTran - pEntity->GetWorldMatrix(b).vTran;
    // Height is dropped so the body turns level; with the aim node straight above, Unit gives the
    // zero vector.
    d.y = 0.0f;
    d.w = 0.0f;
    d = kroval::Unit(d);
    Movement().FaceAndMoveAlong(d);
}

// ruiSounding remembers between calls whether the group is sounding, so a change triggers the
// start or stop sound once, while the frames between just keep the loop alive. A group with a
// missing node stays silent, and its flag does not change.
void Corvane_SgKrovalActorNode::UpdateMoveSounds(VnNodeBase* pStart, VnNodeBase* pLoop, VnNodeBase* pStop, bool bMoving,
                                                 uint32_t& ruiSounding)
{
    if (!GetEntity() || !pStart || !pLoop || !pStop) return;
    const auto playing = [](VnNodeBase* p) { return VnAdventureGame_AudioManager::IsPlaying(p); };
    if (bMoving && ruiSounding) {
        if (!playing(pLoop)) pLoop->Trigger();
    } else if (bMoving) {
        if (!playing(pStart)) pStart->Trigger();
        if (!playing(pLoop)) pLoop->Trigger();
        if (pStop->HasBaseFlags(VN_BF_ENABLED)) pStop->StopTrigger();
        ruiSounding = 1;
    } else if (ruiSounding) {
        if (pStart->HasBaseFlags(VN_BF_ENABLED)) pStart->StopTrigger();
        pLoop->StopTrigger();
        if (!playing(pStop)) pStop->Trigger();
        ruiSounding = 0;
    }
}

// ---------------------------------------------------------------------------
// GUARD

void KrovalActorBehaviour_GUARD::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    m_uiPhase = 0;
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    const VnVector4& facing = pActor->Movement().GetFacing();
    // Alerted turns back to this facing when the enemies' sensors settle.
    m_vSavedFacing = VnVector4(facing.x, facing.y, facing.z, 0.0f);
    if (VnFoeController* pFoe = VnGetFoeController(*this)) pFoe->FindPatrolSpline();
}

void KrovalActorBehaviour_GUARD::Update()
{
    Corvane_SgKrovalActorNode* pActor = kroval::Owner(*this);
    VnFoeController* pFoe = VnGetFoeController(*this);
    if (!pActor || !pFoe) return;
    // 1. Along the patrol spline to its end, where it stands guard.
    VnActorPath& path = pFoe->m_Path;
    if (path.HasPath()) {
        VnSgTransformNode* pEntity = pActor->GetEntityTransform();
        VnVector4 position = pEntity ? pEntity->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran : VnVector4();
        position.w = 0.0f;
        const VnSplineSample& sample = path.GetLookAheadPoint(position, 0.9f, 1.0f, 2.0f);
        // A finished path is either the patrol spline itself, where the Kroval halts, or the way
        // leading to it, after which the spline starts from 0.
        if (path.m_fFraction >= 1.0f) {
            if (path.m_pSpline == pFoe->m_pPatrolSpline)
                pActor->Movement().SetTargetSpeed(0.0f);
            else
                path.Start(pFoe->m_pPatrolSpline, 0.0f);
        } else {
            VnVector4 direction = sample.m_vPosition - position;
            direction.w = 0.0f;
            pActor->MoveInDirection(direction, 1.5f);
        }
    }
    // 2.
    if (m_uiPhase == 0)
        Search(*pActor, *pFoe);
    else
        Alerted(*pActor, *pFoe);
}

// Own sight is not required: a triggered warning sensor on some foe in the list ends the search.
// The dome then turns in one delay and the torso in two, so a delay of 0.5 s gives 0.5 and 1 s,
// and these targets replace a sweep set earlier in the same call.
void KrovalActorBehaviour_GUARD::Search(Corvane_SgKrovalActorNode& actor, VnFoeController& foe)
{
    VnFoeUpdateWatchAlert(actor);
    SweepHead(actor, foe);
    if (actor.Random_Fire == 1) RandomFireSweep(actor, foe);
    if (!kroval::IsAnySensorFull()) return;
    kroval::LocateSensedTarget(actor, foe);
    const float b = actor.GetBearingTo(foe.GetTargetLocatorPosition());
    const float fDelay = VnFoeGuardDelay();
    m_fTurnTime = 2.0f * fDelay;
    foe.m_Torso.SetTarget(b, 2.0f * fDelay);
    foe.m_Head.SetTarget(b, fDelay);
    m_uiPhase = 1;
}

// Waits for the rotator to finish before choosing the next swing. Bit 1 holds the dome's side and
// bit 2, used in RandomFireSweep, the torso's. A dome target of 15 gives the torso 7.5.
void KrovalActorBehaviour_GUARD::SweepHead(Corvane_SgKrovalActorNode& actor, VnFoeController& foe)
{
    if (!foe.m_Head.IsFinished()) return;
    const float fTarget =
        kroval::SweepTarget(m_uiSweepFlags, 1u, foe.Guard_Angle, foe.m_Head.m_fCurrent, foe.Guard_Pause);
    foe.m_Head.SetTarget(fTarget, foe.Guard_Time);
    // The torso follows the dome at half its angle unless it sweeps on its own.
    if (actor.Random_Fire == 0) foe.m_Torso.SetTarget(fTarget * 0.5f, foe.Guard_Time);
}

void KrovalActorBehaviour_GUARD::RandomFireSweep(Corvane_SgKrovalActorNode& actor, VnFoeController& foe)
{
    if (!foe.m_Torso.IsFinished()) return;
    const float T = foe.Guard_Time;
    // For a Guard_Time of 5 the swing takes 2.5 to 7.5 s.
    const float d = VnRandomFloatRange(T * 0.5f, T * 1.5f);
    VnSgActorNode::TriggerDialogue(&actor, "Blind", false);
    const float fTarget =
        kroval::SweepTarget(m_uiSweepFlags, 2u, foe.Guard_Angle, foe.m_Torso.m_fCurrent, foe.Guard_Pause);
    foe.m_Torso.SetTarget(fTarget, d);
    // Fired when one swing has finished and before the next has moved the torso; null makes it fly
    // straight.
    foe.Fire(nullptr);
}

// With no foe's sensor raised it goes back to Search, with a danger sensor of its own triggered it
// switches to ATTACK, and otherwise it keeps turning to the locator.
void KrovalActorBehaviour_GUARD::Alerted(Corvane_SgKrovalActorNode& actor, VnFoeController& foe)
{
    if (!kroval::HasWarningTarget(actor)) actor.AI().SetAlertLevel(ACTOR_ALERT_AMBER);
    if (!kroval::IsAnySensorRaised()) {
        actor.Movement().FaceAndMoveAlong(m_vSavedFacing);
        m_uiPhase = 0;
        return;
    }
    if (actor.IsAnySensorTriggered(kFoeDangerSensors, 2)) {
        actor.AI().SetAlertLevel(ACTOR_ALERT_RED);
        actor.SwitchBehaviour(BEHAVIOUR_ATTACK);
        return;
    }
    kroval::LocateSensedTarget(actor, foe);
    // A shot waits until the torso has finished its turn, so it follows the bearing taken when
    // that turn began. A target that keeps moving can therefore be missed.
    if (foe.m_Torso.IsFinished()) {
        const float b = actor.GetBearingTo(foe.GetTargetLocatorPosition());
        m_fTurnTime = VnRandomFloatRange(1.0f, 2.0f);
        foe.m_Torso.SetTarget(b, m_fTurnTime);
        foe.m_Head.SetTarget(b, m_fTurnTime * 0.5f);
        if (actor.IsAnySensorTriggered(kFoeWarningSensors, 3)) {
            foe.Fire(nullptr);
            actor.AI().SetAlertLevel(ACTOR_ALERT_RED);
        }
    }
    // The dome needs half the torso's time, so it finishes first and takes a fresh bearing while
    // the torso is still turning.
    if (foe.m_Head.IsFinished())
        foe.m_Head.SetTarget(actor.GetBearingTo(foe.GetTargetLocatorPosition()), m_fTurnTime * 0.5f);
}

// ---------------------------------------------------------------------------
// PATROL

void KrovalActorBehaviour_PATROL::PatrolMove(const VnVector4& direction) { GlideToward(direction, 2.0f); }

void KrovalActorBehaviour_PATROL::PatrolPause()
{
    VnFoeController* pFoe = StopToLookAround();
    if (!pFoe) return;
    const float P = pFoe->Patrol_Pause_Time, A = pFoe->Patrol_Pause_Angle;
    if (m_uiLookStep == 0 && A >= 360.0f) {
        // One full turn: eased from where the dome is round to 360, then the last step ends it.
        VnFoeRotator& head = pFoe->m_Head;
        // Set by hand because SetTarget turns the short way round, and 360 is the same bearing as
        // 0. With a pause of 4 s and the dome at 10 it turns through 350 degrees in 4 s.
        head.m_fElapsed = 0.0f;
        head.m_fDuration = P;
        head.m_fStart = head.m_fCurrent;
        head.m_fTarget = 360.0f;
        m_uiLookStep = 3;
        return;
    }
    LookAroundStep(m_uiLookStep, P, A);
}

// The requested speed is 0, so the move call gives a direction without asking for travel; the dome
// follows at its limited rate instead of easing over a set time.
void KrovalActorBehaviour_PATROL::PatrolAlert(float, int)
{
    VnSgActorNode* pActor = GetActor();
    VnFoeController* pFoe = VnGetFoeController(*this);
    if (!pActor || !pFoe) return;
    VnSgTransformNode* pPlace = pActor->GetTransform();
    const VnVector4 from = pPlace ? pPlace->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran : VnVector4();
    const VnVector4 locator = pFoe->GetTargetLocatorPosition();
    pActor->MoveInDirection(locator - from, 0.0f);
    pFoe->m_Head.TurnTowards(pActor->GetBearingTo(locator), pFoe->FrameTime());
}

// ---------------------------------------------------------------------------
// PURSUE

void KrovalActorBehaviour_PURSUE::OnEnter(VnActorStateBase* pPrevious)
{
    FoeActorBehaviour_PURSUE::OnEnter(pPrevious);
    m_uiSearchStep = 0;
    // Makes the first sighting begin with a plain turn and no shot.
    m_uiTracking = 0;
}

void KrovalActorBehaviour_PURSUE::PursueMove(const VnVector4& direction)
{
    VnSgActorNode* pActor = GetActor();
    VnFoeController* pFoe = VnGetFoeController(*this);
    if (!pActor || !pFoe) return;
    pActor->MoveInDirection(direction, 2.0f);
    m_uiSearchStep = 0;
    if (kroval::HasWarningTarget(*pActor)) {
        TrackAndFire();
        return;
    }
    // Dome and torso face forward while it moves.
    m_uiTracking = 0;
    pFoe->m_Head.SetTarget(0.0f, 1.0f);
    pFoe->m_Torso.SetTarget(0.0f, 1.0f);
}

// Searches over several frames, with m_uiSearchStep holding the place and the dome's IsFinished
// opening the next step. For a bearing of 30 the dome goes to 90 and the torso to 30, then the
// dome to -90, then both to 0, and after that it returns to patrol. Seeing a target during the
// search goes over to TrackAndFire instead.
void KrovalActorBehaviour_PURSUE::PursueStop()
{
    VnSgActorNode* pActor = GetActor();
    VnFoeController* pFoe = VnGetFoeController(*this);
    if (!pActor || !pFoe) return;
    pActor->Movement().SetTargetSpeed(0.0f);
    if (kroval::HasWarningTarget(*pActor)) {
        TrackAndFire();
        return;
    }
    m_uiTracking = 0;
    switch (m_uiSearchStep) {
    case 0: {
        // Where the target was heading: one unit ahead of the locator along its Z axis.
        VnSgTransformNode* pLocator = pFoe->GetTargetLocator();
        VnVector4 ahead = pFoe->GetTargetLocatorPosition();
        if (pLocator) ahead = ahead + pLocator->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vRowZ;
        m_fSearchBearing = pActor->GetBearingTo(ahead);
        pFoe->m_Head.SetTarget(m_fSearchBearing >= 0.0f ? 90.0f : -90.0f, 1.0f);
        pFoe->m_Torso.SetTarget(m_fSearchBearing, 1.0f);
        m_uiSearchStep = 1;
        break;
    }
    case 1:
        if (pFoe->m_Head.IsFinished()) {
            pFoe->TurnHeadTo(m_fSearchBearing >= 0.0f ? -90.0f : 90.0f, 1.0f);
            m_uiSearchStep = 2;
        }
        break;
    case 2:
        if (pFoe->m_Head.IsFinished()) {
            pFoe->m_Head.SetTarget(0.0f, 1.0f);
            pFoe->m_Torso.SetTarget(0.0f, 1.0f);
            m_uiSearchStep = 3;
        }
        break;
    default:
        if (pFoe->m_Head.IsFinished()) {
            m_uiSearchStep = 0;
            ReturnToPatrol();
        }
        break;
    }
}

// The first call after tracking was off just turns, the torso over 2 to 4 s. Later, when the torso
// has finished, it fires along the turn just made and starts the next one, off by up to 5 degrees
// either way, so that offset affects the following shot.
void KrovalActorBehaviour_PURSUE::TrackAndFire()
{
    VnSgActorNode* pActor = GetActor();
    VnFoeController* pFoe = VnGetFoeController(*this);
    if (!pActor || !pFoe) return;
    if (!m_uiTracking) {
        const float b = pActor->GetBearingTo(pFoe->GetTargetLocatorPosition());
        m_uiTracking = 1;
        m_fTurnTime = VnRandomFloatRange(2.0f, 4.0f);
        pFoe->m_Torso.SetTarget(b, m_fTurnTime);
        pFoe->m_Head.SetTarget(b, m_fTurnTime * 0.5f);
        return;
    }
    if (pFoe->m_Torso.IsFinished()) {
        const float b = pActor->GetBearingTo(pFoe->GetTargetLocatorPosition());
        const float fOffset = VnRandomFloatRange(-5.0f, 5.0f);
        m_fTurnTime = VnRandomFloatRange(1.0f, 2.0f);
        pFoe->m_Torso.SetTarget(b + fOffset, m_fTurnTime);
        pFoe->m_Head.SetTarget(b + fOffset, m_fTurnTime * 0.5f);
        pActor->Fire();
    }
    if (pFoe->m_Head.IsFinished())
        pFoe->m_Head.SetTarget(pActor->GetBearingTo(pFoe->GetTargetLocatorPosition()), m_fTurnTime * 0.5f);
}

// ---------------------------------------------------------------------------
// ATTACK

void KrovalActorBehaviour_ATTACK::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    // Released before the early returns, so a failed entry leaves no target from an earlier
    // attack.
    m_target.Release();
    m_fFireTimer = 0.25f;
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    pActor->AI().SetAlertLevel(ACTOR_ALERT_RED);
    VnSgActorNode* pTarget = pActor->FindSensorTarget(kFoeDangerSensors, 2);
    // The player is the fallback even when no danger sensor has it, which can be so when the
    // instance's Update switches here for a climb.
    if (!pTarget) pTarget = VnNodeAs<VnSgActorNode>(VnActorPlayer::GetInstance().GetPlayerActor());
    if (!pTarget) return;
    m_target = pTarget;
    VnSgTransformNode* pPlace = pTarget->GetTransform();
    pActor->AI().SetFocus(pPlace);
    pActor->AI().SetAim(pPlace);
}

void KrovalActorBehaviour_ATTACK::OnExit(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_FINISHED;
    m_target.Release();
}

void KrovalActorBehaviour_ATTACK::Update()
{
    Corvane_SgKrovalActorNode* pActor = kroval::Owner(*this);
    VnFoeController* pFoe = VnGetFoeController(*this);
    if (!pActor || !pFoe) return;
    auto* pTarget = VnNodeAs<VnSgActorNode>(m_target.Get());
    // A target that has left the scene gets no aim and a straight shot.
    if (VnFoeIsActorGone(pTarget)) pTarget = nullptr;
    VnSgTransformNode* pTargetPlace = pTarget ? pTarget->GetTransform() : nullptr;
    // 1. The gun bone turned to the target.
    VnSgTransformNode* pPlace = pActor->GetTransform();
    auto* pAnimator = pPlace ? VnNodeAs<VnSgAnimatorNode>(pPlace->FindAnimator()) : nullptr;
    if (pActor->m_iExterminatorChannel != -1 && pAnimator && pTargetPlace) {
        const VnMatrix44 gun = pActor->GetChannelWorldMatrix(pActor->m_iExterminatorChannel);
        const VnVector4 d = pTargetPlace->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran - gun.vTran;
        const VnVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
        // The three axes are at right angles, with Z toward the target: d of (0, 0, 5) gives side
        // (5, 0, 0), so X is (1, 0, 0) and Y (0, 1, 0).
        const VnVector4 side = up.Cross3(d);
        VnMatrix44 aim;
        aim.vRowZ = kroval::Unit(d);
        aim.vRowX = kroval::Unit(side);
        aim.vRowY = kroval::Unit(d.Cross3(side));
        aim.vTran = VnVector4(gun.vTran.x, gun.vTran.y, gun.vTran.z, 1.0f);
        pAnimator->SetChannelOverride(static_cast<uint32_t>(pActor->m_iExterminatorChannel), 1.0f, 0.0f, 0.0f, aim, 1);
    }
    // 2. One shot, a quarter of a second in.
    if (m_fFireTimer > 0.0f) {
        // Once at or below 0 the timer is not counted again, so one entry gives one shot. Frames
        // of 0.1 s take it from 0.25 to 0.15, 0.05 and -0.05, and the third fires; paused frames
        // leave it unchanged.
        m_fFireTimer -= pFoe->FrameTime();
        if (m_fFireTimer <= 0.0f) pFoe->Fire(pTarget);
    }
}
