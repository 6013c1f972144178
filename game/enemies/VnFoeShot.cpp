/*
 * Flies a laser bolt through charge, flight and end by driving a laser node's local matrix, which
 * also serves as the bolt's stored position. Init binds the nodes and leaves the bolt hidden; Fire
 * copies the muzzle's place and direction and starts the clock; Update then holds the bolt at its
 * start or moves it, homing when m_target is set and straight when it is not. Place must run
 * before GrowIn in a frame, since it rewrites the axis that GrowIn shortens. End hides the bolt
 * but keeps the actor hit readable, while Stop forgets it too.
 */
#include "game/enemies/VnFoeShot.h"

#include <cmath>

#include "audio/VnAudioManager.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgNodeSearch.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "game/enemies/VnFoeController.h"
#include "game/rules/VnAdventureGameManager.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/scene/entities/VnRenderNode.h"

namespace foe_shot
{
// The square of 1.1920929e-7, so it is compared with squared lengths and no square root is needed.
constexpr float kSmallSq = 1.4210855e-14f;

bool IsFinite3(const VnVector4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void Hide(VnNodeBase* p)
{
    if (p) p->SetExtFlags(p->GetExtFlags() | VN_EF_DISABLE_RENDER | VN_EF_DISABLE_UPDATE);
}

void Show(VnNodeBase* p)
{
    if (p) p->SetExtFlags(p->GetExtFlags() & ~(VN_EF_DISABLE_RENDER | VN_EF_DISABLE_UPDATE));
}

void TriggerIfPresent(const VnNodeRef& sound)
{
    if (sound) sound->Trigger();
}
} // namespace foe_shot

VnFoeShot::~VnFoeShot() { ReleaseNodes(); }

void VnFoeShot::ReleaseNodes()
{
    m_explosion.Release();
    m_flyBySound.Release();
    m_hitSound.Release();
    m_ricochetSound.Release();
    m_muzzle.Release();
    m_laser.Release();
}

// A null pointer counts as gone, so callers can pass the result of a failed cast.
bool VnFoeIsActorGone(const VnSgActorNode* pActor)
{
    return !pActor || !pActor->GetParent() || (pActor->GetExtFlags() & (VN_EF_PENDING_DELETE | VN_EF_DELETING)) != 0;
}

bool VnPlayFoeSoundCopy(VnNodeBase* pSound, const VnVector4& at)
{
    auto* pNode = VnNodeAs<VnSgAudioNode>(pSound);
    auto* pAudio = VnAudioManagerBase::GetInstance();
    auto* pDef = pNode ? VnNodeAs<VnDefAudioNode>(pNode->GetDefinition()) : nullptr;
    if (!pNode || !pNode->HasBaseFlags(VN_BF_ENABLED) || !pAudio || !pDef) return false;
    const float af[4] = {at.x, at.y, at.z, 1.0f};
    pAudio->PlaySound(pDef, af);
    return true;
}

VnSgActorNode* VnFoeShot::GetTarget() const { return VnNodeAs<VnSgActorNode>(m_target.Get()); }

VnSgTransformNode* VnFoeShot::Laser() const { return vn_actor::TransformOf(m_laser.Get()); }

VnVector4 VnFoeShot::GetPosition() const
{
    VnSgTransformNode* p = Laser();
    return p ? p->GetLocalMatrix()->vTran : VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
}

void VnFoeShot::Init(VnNodeBase* pLaser, VnNodeBase* pMuzzle, float fSpeed, uint32_t uiFollowMuzzle)
{
    m_laser = pLaser;
    m_muzzle = pMuzzle;
    m_fSpeed = fSpeed;
    m_uiFollowMuzzle = uiFollowMuzzle;
    // A bolt is light: it neither casts nor takes shadows.
    if (auto* pRender = VnNodeAs<VnSgRenderNode>(pLaser)) {
        pRender->m_uiRenderFlags &= ~VN_RF_SHADOW_MAP;
        if (auto* pDef = VnNodeAs<VnDefRenderNode>(pRender->GetDefinition()))
            pDef->m_uiRenderDefFlags &= ~(VN_RDF_SHADOW_MAP_CAST | VN_RDF_SHADOW_MAP_RECEIVE);
    }
    m_fRange = kRange;
    const auto* pSg = VnNodeAs<VnSgNode>(pLaser);
    m_ricochetSound = VnFindNodeByNameFragment("_Audio_Ricochet", pSg);
    m_hitSound = VnFindNodeByNameFragment("_Audio_Hit", pSg);
    m_flyBySound = VnFindNodeByNameFragment("_Audio_Miss", pSg);
    m_explosion = VnFindDescendantByTag(pSg, "LaserExplosionEntity");
    m_bActive = 0;
    m_bInFlight = 0;
    foe_shot::Hide(pLaser);
}

void VnFoeShot::Fire(VnSgActorNode* pTarget, float fFrameTime)
{
    VnSgTransformNode* pLaser = Laser();
    if (!pLaser || m_bActive) return;
    VnSgTransformNode* pMuzzle = vn_actor::TransformOf(m_muzzle.Get());
    if (!pMuzzle) return;
    const VnMatrix44& m = pMuzzle->GetWorldMatrix(VnApplicationBase::GetRenderIndex());
    // Checked before any member changes, so a muzzle with a broken matrix leaves the bolt idle and
    // free to be fired later.
    if (!foe_shot::IsFinite3(m.vTran) || !foe_shot::IsFinite3(m.vRowZ)) return;
    m_vStart = VnVector4(m.vTran.x, m.vTran.y, m.vTran.z, 0.0f);
    m_vDirection = VnVector4(m.vRowZ.x, m.vRowZ.y, m.vRowZ.z, 0.0f);
    VnActorNormalise(m_vDirection);
    foe_shot::Show(pLaser);
    m_fAge = 0.0f;
    m_bActive = 1;
    m_bInFlight = 1;
    m_target = pTarget;
    m_pHitActor = nullptr;
    m_uiFlyByPlayed = 0;
    m_bHitCategory2 = 0;
    Place(m_vStart);
    GrowIn(fFrameTime);
}

int VnFoeShot::Update(float fDt)
{
    if (!m_bActive) return 0;
    if (!Laser()) {
        End();
        return 0;
    }
    // The age moves on in GrowIn alone and stops once it reaches kGrowTime. With frames of 0.05 s,
    // Fire leaves it at 0.05, two updates hold the bolt at the muzzle and raise it to 0.15, and
    // the third update is the first to move it.
    if (m_fAge > kChargeTime) {
        if (m_target)
            UpdateHoming(fDt);
        else
            UpdateStraight(fDt);
    } else {
        if (m_uiFollowMuzzle) {
            if (VnSgTransformNode* pMuzzle = vn_actor::TransformOf(m_muzzle.Get())) {
                const VnMatrix44& m = pMuzzle->GetWorldMatrix(VnApplicationBase::GetRenderIndex());
                if (foe_shot::IsFinite3(m.vTran) && foe_shot::IsFinite3(m.vRowZ)) {
                    m_vStart = VnVector4(m.vTran.x, m.vTran.y, m.vTran.z, 0.0f);
                    m_vDirection = VnVector4(m.vRowZ.x, m.vRowZ.y, m.vRowZ.z, 0.0f);
                }
            }
        }
        Place(m_vStart);
    }
    // Comes after the movement because Place has just restored the full-length Z row; a bolt that
    // ended this frame is left alone.
    if (m_bActive && m_fAge < kGrowTime) GrowIn(fDt);
    return m_bActive;
}

// Builds the axes from the direction by cross products: a direction of (0, 0, 1) gives X (-1, 0,
// 0) and Y (0, -1, 0). GetPosition reads back the translation written here.
void VnFoeShot::Place(const VnVector4& position)
{
    VnSgTransformNode* pLaser = Laser();
    if (!pLaser) return;
    VnMatrix44& m = *pLaser->GetLocalMatrixForEdit();
    const VnVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
    m.vRowZ = VnVector4(m_vDirection.x, m_vDirection.y, m_vDirection.z, 0.0f);
    m.vRowX = m.vRowZ.Cross3(up);
    m.vRowX.w = 0.0f;
    m.vRowY = m.vRowZ.Cross3(m.vRowX);
    m.vRowY.w = 0.0f;
    m.vTran = VnVector4(position.x, position.y, position.z, 1.0f);
}

void VnFoeShot::GrowIn(float fDt)
{
    m_fAge += fDt;
    // At an age of 0.1 the Z row is scaled by 0.4; from 0.25 on it keeps the full length Place
    // gave it.
    if (!(m_fAge < kGrowTime)) return;
    if (VnSgTransformNode* pLaser = Laser()) {
        VnMatrix44& m = *pLaser->GetLocalMatrixForEdit();
        const float s = 4.0f * m_fAge;
        m.vRowZ = VnVector4(m.vRowZ.x * s, m.vRowZ.y * s, m.vRowZ.z * s, m.vRowZ.w * s);
    }
}

// The range is measured from m_vStart before the step is taken, so a bolt can overshoot it by up
// to one step. The ray spans exactly the coming step, so one frame's test begins where the last
// one ended.
int VnFoeShot::TestSegment(const VnVector4& position, const VnVector4& step)
{
    VnVector4 d = position - m_vStart;
    d.w = 0.0f;
    const float fDistSq = d.LengthSq3();
    // A broken position is as far as the range: the flight ends rather than spread it.
    if (!(fDistSq <= m_fRange * m_fRange)) {
        m_bHitCategory2 = 0;
        return 2;
    }
    if (fDistSq <= 1.0f) return 0;
    if (!m_probe.CastRay(position, step, 3u, nullptr, 0, 0x10000u)) return 0;
    const VnRayHit& hit = *m_probe.GetHit();
    // The bolt is moved to the impact first, so GetPosition gives the place for the ricochet and
    // the explosion.
    Place(hit.m_vPoint);
    const VnCollisionShape* pShape = hit.m_pObject ? hit.m_pObject->GetActiveShape() : nullptr;
    m_bHitCategory2 = pShape && pShape->collisionGroup == 2u;
    return 1;
}

void VnFoeShot::UpdateStraight(float fDt)
{
    const VnVector4 position = GetPosition();
    VnVector4 step = m_vDirection * (m_fSpeed * fDt);
    step.w = 0.0f;
    const int iEnd = TestSegment(position, step);
    if (iEnd == 0) {
        Place(position + step);
        CheckFlyBy();
        return;
    }
    // Out of range the bolt fades in the air: no ricochet, no explosion, only the fly-by.
    if (iEnd == 2) {
        PlayFlyByOnce();
        End();
        return;
    }
    // Update comes here only with an empty m_target, so this clears the hit actor; a friend of the
    // player found by its body is what can set it, and a hit on anything else counts as a
    // ricochet.
    m_pHitActor = GetTarget();
    if (m_bHitCategory2 && !m_target) {
        VnSgActorNode* pActor = VnAdventureGameManager::FindActorByBody(m_probe.GetHit()->m_pObject);
        if (pActor && pActor->m_uiRelationshipToHumanPlayer == ACTOR_FRIEND) m_pHitActor = pActor;
    }
    if (m_pHitActor) {
        foe_shot::TriggerIfPresent(m_hitSound);
    } else {
        ++m_uiRicochets;
        const VnVector4 at = GetPosition();
        if (!VnPlayFoeSoundCopy(m_ricochetSound.Get(), at)) {
            // The node itself sounds, moved to the point first.
            if (auto* pSound = VnNodeAs<VnSgAudioNode>(m_ricochetSound.Get()))
                if (VnMatrix44* pLocal = pSound->GetLocalMatrixForEdit())
                    pLocal->vTran = VnVector4(at.x, at.y, at.z, 1.0f);
            foe_shot::TriggerIfPresent(m_ricochetSound);
        }
        if (auto* pExplosion = VnNodeAs<VnSgNode>(m_explosion.Get())) {
            pExplosion->ResetTree();
            pExplosion->PostLoadTree();
            if (VnMatrix44* pLocal = pExplosion->GetLocalMatrixForEdit())
                pLocal->vTran = Laser()->GetLocalMatrix()->vTran;
            pExplosion->Trigger();
        }
    }
    PlayFlyByOnce();
    End();
}

// No ray is cast and the range is not tested, so walls and distance do not stop a homing bolt. It
// aims 1 unit above the target's origin.
void VnFoeShot::UpdateHoming(float fDt)
{
    const VnVector4 position = GetPosition();
    const float fStep = m_fSpeed * fDt;
    // A target that left the scene or lost its transform ends the flight without a hit.
    VnSgActorNode* pTarget = GetTarget();
    VnSgTransformNode* pTransform = pTarget && !VnFoeIsActorGone(pTarget) ? pTarget->GetTransform() : nullptr;
    const VnVector4 target =
        pTransform ? pTransform->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran : VnVector4();
    if (!pTransform || !foe_shot::IsFinite3(target)) {
        m_target.Release();
        PlayFlyByOnce();
        End();
        return;
    }
    VnVector4 d(target.x - position.x, target.y + 1.0f - position.y, target.z - position.z, 0.0f);
    // Closer than one step counts as reached, which keeps the bolt from flying past: at speed 20
    // and 0.05 s that is under 1 unit. With a frame time of 0 nothing is closer, so a paused bolt
    // cannot hit.
    if (d.LengthSq3() < fStep * fStep) {
        m_pHitActor = pTarget;
        foe_shot::TriggerIfPresent(m_hitSound);
        PlayFlyByOnce();
        End();
        return;
    }
    if (d.LengthSq3() >= foe_shot::kSmallSq) {
        const float fLength = d.Length3();
        m_vDirection = fLength > 1.1920929e-7f ? d * (1.0f / fLength) : VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
        m_vDirection.w = 0.0f;
    }
    VnVector4 next = position + m_vDirection * fStep;
    Place(next);
    CheckFlyBy();
}

void VnFoeShot::CheckFlyBy()
{
    if (!m_flyBySound || m_uiFlyByPlayed) return;
    VnSgTransformNode* pLaser = Laser();
    // The camera the player sees through: the camera manager holds none between frames.
    VnSgTransformNode* pCamera = VnPlayerViewCamera();
    if (!pLaser || !pCamera) return;
    VnVector4 f = pLaser->GetLocalMatrix()->vRowZ;
    f.w = 0.0f;
    if (f.LengthSq3() < foe_shot::kSmallSq) return;
    VnVector4 v = pCamera->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran - pLaser->GetLocalMatrix()->vTran;
    v.w = 0.0f;
    VnActorNormalise(v);
    VnActorNormalise(f);
    // 0.259 is about the cosine of 75 degrees. With the camera 3 units ahead and 1 to the side the
    // value is 0.95 and nothing plays; at 0.2 ahead and 1 to the side it is 0.20 and the sound
    // goes.
    if (v.Dot3(f) < 0.259f) PlayFlyByOnce();
}

// Flight ends call this too, so a bolt that stops before it reaches the camera is still heard;
// Fire clears the flag for the next flight.
void VnFoeShot::PlayFlyByOnce()
{
    if (!m_flyBySound || m_uiFlyByPlayed) return;
    m_flyBySound->Trigger();
    m_uiFlyByPlayed = 1;
}

// m_pHitActor and m_target stay set, so the hit actor can still be read after Update has returned
// 0.
void VnFoeShot::End()
{
    m_bActive = 0;
    m_bInFlight = 0;
    foe_shot::Hide(m_laser.Get());
}

void VnFoeShot::Stop()
{
    m_bActive = 0;
    m_bInFlight = 0;
    m_target.Release();
    m_pHitActor = nullptr;
    foe_shot::Hide(m_laser.Get());
}

void VnFoeShot::Unbind()
{
    // Stop goes first because it hides the laser through the reference that ReleaseNodes drops.
    Stop();
    ReleaseNodes();
}
