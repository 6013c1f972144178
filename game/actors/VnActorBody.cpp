// The actor's collision body. The locomotion decides how far the actor moves
// in a frame; the body is driven along that movement during the physics step,
// its contacts with steep walls and other actors become a push (walkable
// ground never pushes), and where the body ended up against where the
// locomotion wanted it is handed back to the locomotion as a correction.
#include "game/actors/VnActorBody.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnContactManifold.h"

namespace actor_body
{
using namespace vn_actor;

// cos 50 degrees: ground sloping less than this never pushes the actor.
constexpr float kCosSlopeLimit = 0.64278761f;
constexpr float kEmptyBox = 1000000.0f;
constexpr uint32_t kSolverResponseBits = VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B;
// Surface flag of triangles that push even when they could be walked on.
constexpr uint32_t kSurfacePushes = 0x100;

VnVector4 BodyTranslation(const VnMatrix44& m) { return VnVector4(m.vTran.x, m.vTran.y, m.vTran.z, 0.0f); }
bool IsFiniteBodyVector(const VnVector4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
VnVector4 ZeroVector() { return VnVector4(0.0f, 0.0f, 0.0f, 0.0f); }

void ClearSolverResponse(VnContactManifold& manifold)
{
    for (uint32_t i = 0; i < manifold.m_uiNumPoints; ++i) manifold.m_Points[i].flags &= ~kSolverResponseBits;
}

VnActorCapsuleShape* ActorCapsuleOf(const VnCollisionObject* pObject)
{
    // Collision shapes carry no type record.
    return pObject ? dynamic_cast<VnActorCapsuleShape*>(pObject->shape) : nullptr;
}

const VnActorPhysicsSettings* ActorPhysicsSettingsOf(const VnSgActorNode* pActor)
{
    const VnDefActorNode* pDefinition = pActor ? pActor->GetActorDefinition() : nullptr;
    return pDefinition ? &pDefinition->m_Physics : nullptr;
}
} // namespace actor_body

using namespace actor_body;

// ---------------------------------------------------------------------------
// Response types

float VnActorResponseScale(uint32_t uiThis, uint32_t uiOther)
{
    if (uiThis == 0 || uiOther == 0) return 0.0f;
    const bool bHardThis = uiThis == 1, bHardOther = uiOther == 1;
    if (bHardThis && bHardOther) return 1.0f;
    if (bHardThis || bHardOther) return 0.5f;
    return 0.125f;
}

// ---------------------------------------------------------------------------
// Body and listener hooks

void VnSgActorRigidBodyNode::PreStep(float)
{
    if (m_pActor) m_pActor->m_Physics.PreStep();
}

void VnSgActorRigidBodyNode::OnContactManifold(VnContactManifold& manifold)
{
    if (m_pActor)
        m_pActor->m_Physics.OnContactManifold(manifold);
    else
        ClearSolverResponse(manifold);
}

void VnSgActorRigidBodyNode::PostStep(float)
{
    if (m_pActor) m_pActor->m_Physics.PostStep();
}

void VnActorPhysicsListener::OnFrameBegin()
{
    if (m_pActor) m_pActor->m_Physics.OnFrameBegin();
}

void VnActorPhysicsListener::OnFrameEnd()
{
    if (m_pActor) m_pActor->m_Physics.OnFrameEnd();
}

// ---------------------------------------------------------------------------
// The record

VnActorPhysics::~VnActorPhysics()
{
    ReleaseBody();
    ReleaseRays();
}

bool VnActorPhysics::TakesPart() const
{
    if (!PhysicsCollision || !m_pActor || m_pActor->GetCutscene() != ACTOR_CUTSCENE_NONE) return false;
    const VnActorPhysicsSettings* pSettings = ActorPhysicsSettingsOf(m_pActor);
    return !pSettings || pSettings->MasterPhysicsCollisionEnabled;
}

bool VnActorPhysics::IsResponding() const { return PhysicsResponse && TakesPart(); }

void VnActorPhysics::CreateBody()
{
    VnPhysicsManager* pManager = VnPhysicsManager::GetInstance();
    VnSgTransformNode* pEntity = m_pActor ? m_pActor->GetEntityTransform() : nullptr;
    if (m_pBody || !pManager || !pEntity) return;
    m_vBodyOffset = VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
    const VnVector4 start = m_vBodyOffset + BodyTranslation(m_pActor->GetEntityWorldMatrix());
    m_pBody = new VnSgActorRigidBodyNode(m_pActor);
    auto* pShape = new VnActorCapsuleShape(m_fCapsuleRadius, 1.0f);
    m_pBody->SetShape(pShape);
    // The entity's leaf name.
    const char* pcName = pEntity->GetNameOrNoName();
    for (const char* p = pcName; *p; ++p)
        if (*p == '|' || *p == '\\' || *p == '/') pcName = p + 1;
    char acName[256];
    std::snprintf(acName, sizeof(acName), "%s_ActorCollision", pcName);
    m_pBody->name = VnString(acName);
    pManager->AddBody(m_pBody);
    pShape->SetMaterial(0.0f, 0.0f, 0.0f);
    m_pBody->SetMass(1.0f);
    m_pBody->position = start + pShape->localCentre;
    m_pBody->position.w = 0.0f;
    m_pBody->rotation = VnMatrix44::MakeIdentity();
    m_pBody->linearVelocity = ZeroVector();
    m_pBody->angularVelocity = ZeroVector();
    if (!m_pBody->IsStatic()) m_pBody->UpdateWorldInverseInertia();
    m_pBody->SyncTransformFromState();
    // Moved only by its actor: never turned by the solver, never pulled by gravity, never asleep.
    m_pBody->motionFlags = VN_MOTION_LOCK_ANGULAR_X | VN_MOTION_LOCK_ANGULAR_Y | VN_MOTION_LOCK_ANGULAR_Z;
    m_pBody->SetActivationState(VN_ACTIVATION_NEVER_SLEEPS);
    pShape->userKind = VN_ACTOR_CAPSULE_USER_KIND;
    // Out of the world's ray category: the actor's own probes start inside it.
    pShape->collisionGroup = VN_ACTOR_CAPSULE_GROUP;
    pShape->restitution = 0.5f;
    if (!TakesPart()) m_pBody->SetInBroadphase(false);
    if (!m_pListener) {
        m_pListener = new VnActorPhysicsListener(m_pActor);
        pManager->AddListener(m_pListener);
    }
}

void VnActorPhysics::ReleaseBody()
{
    VnPhysicsManager* pManager = VnPhysicsManager::GetInstance();
    if (m_pBody) {
        if (pManager) {
            SyncBodyToActor();
            pManager->RemoveBody(m_pBody);
        }
        delete m_pBody;
        m_pBody = nullptr;
    }
    if (m_pListener) {
        if (pManager) pManager->RemoveListener(m_pListener);
        delete m_pListener;
        m_pListener = nullptr;
    }
    m_Contacts.clear();
    PhysicsCollision = 1;
    PhysicsResponse = 1;
}

void VnActorPhysics::SetCapsuleSize(bool bStealth)
{
    VnActorCapsuleShape* pShape = m_pBody ? ActorCapsuleOf(m_pBody) : nullptr;
    if (!pShape) return;
    // Crouched the capsule is low and full width; standing, tall and narrower.
    m_fCapsuleHeight = bStealth ? 0.8f : 1.8f;
    m_fCapsuleOffsetHeight = bStealth ? 0.5f : 1.0f;
    pShape->radius = bStealth ? m_fCapsuleRadius : 0.75f * m_fCapsuleRadius;
    pShape->halfHeight = m_fCapsuleHeight * 0.5f;
    m_vBodyOffset = VnVector4(0.0f, m_fCapsuleOffsetHeight, 0.0f, 0.0f);
}

void VnActorPhysics::SyncBodyToActor()
{
    if (!m_pBody || !m_pActor) return;
    m_pBody->ResetMotion();
    VnVector4 p = m_vBodyOffset + BodyTranslation(m_pActor->GetEntityWorldMatrix());
    if (const VnCollisionShape* pShape = m_pBody->shape) p += pShape->localCentre;
    p.w = 0.0f;
    if (IsFiniteBodyVector(p)) m_pBody->position = p;
    m_pBody->SyncTransformFromState();
}

void VnActorPhysics::SetCollision(bool bOn)
{
    if ((PhysicsCollision != 0) == bOn) return;
    PhysicsCollision = bOn ? 1u : 0u;
    if (!m_pBody) return;
    m_pBody->SetInBroadphase(bOn && TakesPart());
    SyncBodyToActor();
}

void VnActorPhysics::OnFrameBegin()
{
    m_vCorrection = ZeroVector();
    m_vBodyPosition = ZeroVector();
    m_vPushMin = m_vSavedPushMin = VnVector4(kEmptyBox, kEmptyBox, kEmptyBox, 0.0f);
    m_vPushMax = m_vSavedPushMax = VnVector4(-kEmptyBox, -kEmptyBox, -kEmptyBox, 0.0f);
    m_vMovement = ZeroVector();
    m_vBodyTarget = ZeroVector();
    m_uiSubSteps = 0;
    if (!TakesPart()) return;
    m_Contacts.clear();
    m_vMovement = m_pActor->Movement().GetMotionDelta();
    m_vMovement.w = 0.0f;
    if (!IsFiniteBodyVector(m_vMovement)) m_vMovement = ZeroVector();
    m_vPushMin = m_vPushMax = m_vSavedPushMin = m_vSavedPushMax = ZeroVector();
    m_vFrameStart = BodyTranslation(m_pActor->GetEntityWorldMatrix());
    m_vBodyTarget = m_vBodyOffset + m_vFrameStart;
}

void VnActorPhysics::PreStep()
{
    if (!m_pBody || !m_pActor) return;
    if (TakesPart()) {
        const float fDt = vn_actor::FrameSeconds();
        VnVector4 v = fDt > 0.0f ? m_vMovement * (1.0f / fDt) : ZeroVector();
        v.w = 0.0f;
        // The capsule stays upright whatever the entity's matrix holds.
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vTran = VnVector4(m_vBodyTarget.x, m_vBodyTarget.y, m_vBodyTarget.z, 1.0f);
        m_pBody->SetWorldTransform(m);
        m_pBody->SetTransform(m_pBody->worldTransform, true);
        m_pBody->ClearForces();
        m_pBody->SetLinearVelocity(v);
        m_pBody->SetAngularVelocity(ZeroVector());
        m_vPushMin = m_vPushMax = m_vSavedPushMin = m_vSavedPushMax = ZeroVector();
    }
    const VnSgTransformNode* pEntity = m_pActor->GetEntityTransform();
    const bool bShown =
        m_pActor->HasBaseFlags(VN_BF_ENABLED) &&
        (!pEntity || (pEntity->HasBaseFlags(VN_BF_ENABLED) && pEntity->HasBaseFlags(VN_BF_ACTIVE_RENDER)));
    if (!bShown && m_pBody->IsInBroadphase()) m_pBody->SetInBroadphase(false);
}

void VnActorPhysics::OnContactManifold(VnContactManifold& manifold)
{
    if (!m_pBody || !TakesPart() || manifold.m_uiNumPoints == 0) return;
    if (!IsResponding()) {
        ClearSolverResponse(manifold);
        return;
    }
    const bool bFirst = manifold.m_pObjectA == m_pBody;
    VnCollisionObject* pOther = bFirst ? manifold.m_pObjectB : manifold.m_pObjectA;
    m_Contacts.clear();
    auto pointOnOther = [bFirst](const VnContactPoint& p) { return bFirst ? p.worldB : p.worldA; };
    const VnActorCapsuleShape* pOtherCapsule = ActorCapsuleOf(pOther);
    // From the physics object, which carries no type record (the body is not registered either).
    auto* pOtherBody = dynamic_cast<VnSgActorRigidBodyNode*>(pOther);
    if (pOther && (pOther->m_uiObjectFlags & VN_SAP_NAV_BODY)) {
        // The static world: walls and slopes too steep to walk push; walkable ground never does.
        for (uint32_t i = 0; i < manifold.m_uiNumPoints; ++i) {
            const VnContactPoint& p = manifold.m_Points[i];
            if (!p.triangle) continue;
            const VnVector4 n = p.triangle->faceNormal;
            if ((p.triangle->GetLogicFlags() & kSurfacePushes) || n.y < kCosSlopeLimit)
                m_Contacts.push_back({pointOnOther(p), VnVector4(n.x, n.y, n.z, 0.0f), p.depth});
        }
    } else if (pOtherCapsule && pOtherCapsule->userKind == VN_ACTOR_CAPSULE_USER_KIND && pOtherBody &&
               pOtherBody->m_pActor) {
        const VnActorPhysicsSettings* pMine = ActorPhysicsSettingsOf(m_pActor);
        const VnActorPhysicsSettings* pTheirs = ActorPhysicsSettingsOf(pOtherBody->m_pActor);
        const float s =
            pMine && pTheirs && pMine->RecieveActorCollision && pTheirs->GiveActorCollision
                ? VnActorResponseScale(pMine->ActorCollisionResponseType, pTheirs->ActorCollisionResponseType)
                : 0.0f;
        if (s > 0.0f) {
            // Only along the ground: actors never stand on each other this way.
            for (uint32_t i = 0; i < manifold.m_uiNumPoints; ++i) {
                const VnContactPoint& p = manifold.m_Points[i];
                VnVector4 n = bFirst ? p.normal : -p.normal;
                n.y = 0.0f;
                n.w = 0.0f;
                m_Contacts.push_back({pointOnOther(p), n, p.depth * s});
            }
        }
    }
    m_vBodyPosition = m_pBody->position;
    m_vBodyPosition.w = 0.0f;
    for (const VnActorContact& c : m_Contacts) {
        if (!(c.m_fDepth >= 0.0f)) continue;
        const VnVector4 push = c.m_vNormal * c.m_fDepth;
        VnVector4 d = m_vBodyPosition - c.m_vPoint;
        d.w = 0.0f;
        VnActorNormalise(d);
        if (!(c.m_vNormal.Dot3(d) > 0.0f) || !IsFiniteBodyVector(push)) continue;
        m_vPushMin = VnVector4(std::min(m_vPushMin.x, push.x), std::min(m_vPushMin.y, push.y),
                               std::min(m_vPushMin.z, push.z), 0.0f);
        m_vPushMax = VnVector4(std::max(m_vPushMax.x, push.x), std::max(m_vPushMax.y, push.y),
                               std::max(m_vPushMax.z, push.z), 0.0f);
        m_vSavedPushMin = m_vPushMin;
        m_vSavedPushMax = m_vPushMax;
    }
    ClearSolverResponse(manifold);
}

void VnActorPhysics::PostStep()
{
    if (m_pBody && TakesPart()) {
        VnVector4 push = m_vPushMax + m_vPushMin;
        push.w = 0.0f;
        if (push.x != 0.0f || push.y != 0.0f || push.z != 0.0f) {
            // Where the step has moved the body, not where the contact pass saw it: the manager puts the bodies
            // back at the step's start for that pass, and a push from there threw away the whole step, the
            // sideways part along the wall too, so that she stopped dead at any wall she met slantwise.
            m_vBodyPosition = m_pBody->position;
            m_vBodyPosition.w = 0.0f;
            m_vMovement -= m_vBodyPosition - m_vBodyTarget;
            m_vMovement.w = 0.0f;
            m_vBodyTarget = m_vBodyPosition + push;
            m_vCorrection += push;
        }
    }
    ++m_uiSubSteps;
}

void VnActorPhysics::OnFrameEnd()
{
    if (!m_pActor || !TakesPart()) return;
    VnVector4 v = ZeroVector();
    if (m_vCorrection.LengthSq3() >= kSmallSq) {
        VnVector4 wanted = m_vBodyOffset + m_vFrameStart + m_pActor->Movement().GetMotionDelta();
        v = m_vBodyTarget - wanted;
        v.w = 0.0f;
    }
    if (!IsFiniteBodyVector(v)) {
        // A broken step leaves the actor where its own movement takes it.
        m_pActor->ReportError("The actor's physics body reported no usable position; it is put back at the actor");
        v = ZeroVector();
        SyncBodyToActor();
    }
    m_pActor->Movement().ApplyBodyStep(v);
}
