#include "physics/VnPhysicsManager.h"

#include <algorithm>
#include <cmath>

#include "core/log/VnLog.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgNode.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnRayProbe.h"
#include "physics/VnSgBodyInstanceNode.h"
#include "physics/VnShapeRegistry.h"
#include "physics/vehicles/TyreModel.h"
#include "physics/vehicles/VehicleActorBody.h"
#include "physics/vehicles/VehicleBody.h"
#include "physics/vehicles/VehicleParams.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"

VnManagerBase* VnPhysicsManager::ms_pInstance = nullptr;

namespace
{
constexpr uint32_t SOLVER_ITERATIONS = 5;
// More for the manifolds that bounce in a step (see SolveManifolds).
constexpr uint32_t SOLVER_IMPACT_ITERATIONS = 15;
// A contact that ends a step deeper than SLEEP_HOLD_DEPTH while its bodies
// still close on it faster than SLEEP_HOLD_SPEED keeps them awake in that
// step and the next SLEEP_HOLD_STEPS, whatever their sleep timers say: the
// top box of a column, two of its corners apart by a hair at the step's
// start, fell a step of gravity on that side and was put to sleep in that
// step, 3 mm into the box under it. (The timer is set half a step further
// back, so that its sum of steps cannot round to either side.)
constexpr float SLEEP_HOLD_DEPTH = 0.001f;
constexpr float SLEEP_HOLD_SPEED = 0.1f;
constexpr float SLEEP_HOLD_STEPS = 3.0f;

// Whether a point ends the step deeper than SLEEP_HOLD_DEPTH, closing
// faster than SLEEP_HOLD_SPEED (its depth is the step's start's, its bodies'
// velocities the step's own; a body without a slot counts as still).
bool ClosesDeep(const VnContactPoint& p, const VnSgBodyNode* pA, const VnSgBodyNode* pB, float fDt)
{
    VnVector4 v(0, 0, 0);
    if (pA) v += pA->linearVelocity + pA->angularVelocity.Cross3(p.rA);
    if (pB) v -= pB->linearVelocity + pB->angularVelocity.Cross3(p.rB);
    const float fClosing = -v.Dot3(p.normal);
    return fClosing > SLEEP_HOLD_SPEED && p.depth + fDt * fClosing > SLEEP_HOLD_DEPTH;
}

void EraseUnordered(std::vector<VnSgBodyNode*>& list, VnSgBodyNode* p)
{
    auto it = std::find(list.begin(), list.end(), p);
    if (it == list.end()) return;
    *it = list.back();
    list.pop_back();
}
} // namespace

VnPhysicsManager::VnPhysicsManager()
{
    SetName("VnPhysicsManager");
    ResetSimulation();
    SetGravityScale(1.0f);
    m_Active.reserve(256);
    m_Wake.reserve(128);
}

VnPhysicsManager::~VnPhysicsManager()
{
    // Bodies are their owners'; they only lose their world.
    for (VnSgBodyNode* p : m_Bodies) m_World.RemoveObject(p);
    for (VnSgBodyNode* p : m_StaticBodies) m_World.RemoveObject(p);
}

int VnPhysicsManager::Open()
{
    if (VnApplication* pApp = static_cast<VnApplication*>(VnGetApplication())) {
        pApp->AddUpdateManager(this);
        pApp->AddLateUpdateManager(this);
        pApp->AddFrameFlipManager(this);
    }
    VnShapeRegistry::GetInstance();
    return 1;
}

VnShapeRegistry* VnPhysicsManager::GetShapeRegistry() { return &VnShapeRegistry::GetInstance(); }

void VnPhysicsManager::SetGravityScale(float f)
{
    m_fGravityScale = f;
    VnSgBodyNode::ms_fGravityScale = f;
}

void VnPhysicsManager::LateUpdate()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    if ((pClock && pClock->IsPaused()) || !m_uiSimulationEnabled) return;
    for (VnPhysicsListener* p : m_Listeners) p->OnFrameBegin();
    Advance(pClock ? pClock->GetFrameDelta() : 0.0f, pClock ? pClock->GetTimeScale() : 1.0f);
    for (VnPhysicsListener* p : m_Listeners) p->OnFrameEnd();
}

void VnPhysicsManager::ResetSimulation()
{
    for (VnSgBodyNode* p : m_Bodies) p->ResetMotion();
    for (VnSgBodyNode* p : m_StaticBodies) p->ResetMotion();
    m_fStepAccumulator = 0.0f;
    m_uiSimulationEnabled = 1;
    m_fFixedStep = 1.0f / 60.0f;
}

void VnPhysicsManager::RemoveAllBodies()
{
    while (!m_Bodies.empty()) RemoveBody(m_Bodies.front());
    while (!m_StaticBodies.empty()) RemoveBody(m_StaticBodies.front());
}

void VnPhysicsManager::AddBody(VnSgBodyNode* pBody)
{
    if (!pBody) return;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_World.AddObject(pBody);
    m_Bodies.push_back(pBody);
    for (VnPhysicsListener* p : m_Listeners) p->OnBodyAdded(pBody);
}

void VnPhysicsManager::AddStaticBody(VnSgBodyNode* pBody)
{
    if (!pBody) return;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_World.AddObject(pBody);
    m_StaticBodies.push_back(pBody);
    for (VnPhysicsListener* p : m_Listeners) p->OnBodyAdded(pBody);
}

void VnPhysicsManager::ForgetDuringStep(VnSgBodyNode* pBody)
{
    std::replace(m_Active.begin(), m_Active.end(), pBody, static_cast<VnSgBodyNode*>(nullptr));
    std::replace(m_Wake.begin(), m_Wake.end(), pBody, static_cast<VnSgBodyNode*>(nullptr));
    ++m_uiBodyChanges;
    VnLog("Physics: body %s was removed during a sub-step; its contacts of this sub-step are dropped.",
          pBody->name.GetCStr() && *pBody->name.GetCStr() ? pBody->name.GetCStr() : "NoName");
}

void VnPhysicsManager::RemoveBody(VnSgBodyNode* pBody)
{
    if (!pBody) return;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_World.RemoveObject(pBody);
    EraseUnordered(m_StaticBodies, pBody);
    EraseUnordered(m_Bodies, pBody);
    if (m_bStepping) ForgetDuringStep(pBody);
    for (VnPhysicsListener* p : m_Listeners) p->OnBodyRemoved(pBody);
}

void VnPhysicsManager::RemoveListener(VnPhysicsListener* p)
{
    auto it = std::find(m_Listeners.begin(), m_Listeners.end(), p);
    if (it != m_Listeners.end()) m_Listeners.erase(it);
}

VnSgBodyNode* VnPhysicsManager::CreateBoxBody(const VnVector4& size)
{
    auto* pBody = new VnSgRigidBodyNode();
    pBody->SetShape(new VnBoxShape(size * 0.5f));
    AddBody(pBody);
    return pBody;
}

VnSgBodyNode* VnPhysicsManager::CreateSphereBody(float fRadius)
{
    auto* pBody = new VnSgRigidBodyNode();
    pBody->SetShape(new VnSphereShape(fRadius));
    AddBody(pBody);
    return pBody;
}

VnSgBodyNode* VnPhysicsManager::CreateCylinderBody(float fRadius, float fHalfHeight)
{
    auto* pBody = new VnSgRigidBodyNode();
    pBody->SetShape(new VnCylinderShape(fRadius, fHalfHeight));
    AddBody(pBody);
    return pBody;
}

VnSgContactFilterBodyNode* VnPhysicsManager::CreateContactFilterBody() { return new VnSgContactFilterBodyNode(); }

VnRayProbe* VnPhysicsManager::CreateRayProbe() { return new VnRayProbe(); }

VnSgBodyInstanceNode* VnPhysicsManager::FindBodyInstanceNode(VnString name, bool bByLeafName)
{
    VnNodeRef found;
    const int iFound =
        bByLeafName ? FindSgNodeByLeafName(found, name.GetCStr()) : FindSgNodeByName(found, name.GetCStr());
    if (!iFound) return nullptr;
    return VnNodeAs<VnSgBodyInstanceNode>(found.Get());
}

void VnPhysicsManager::Advance(float fDt, float fTimeScale)
{
    // A frame time that is not a finite number runs nothing rather than
    // turning the step count into garbage.
    if (!std::isfinite(fDt)) fDt = 0.0f;
    float fStep = fTimeScale * m_fFixedStep;
    if (!(fStep > 0.0f)) return;
    const float fRatio = (fDt + m_fStepAccumulator) / fStep;
    // A huge frame time is capped below too: the count never overflows.
    uint32_t n = fRatio >= 4294967040.0f ? 0xFFFFFF00u : static_cast<uint32_t>(std::floor(fRatio));
    m_fStepAccumulator = (fRatio - static_cast<float>(n)) * fStep;
    m_uiDroppedThisFrame = 0;
    if (m_uiMaxSubSteps != 0 && n > m_uiMaxSubSteps) {
        m_uiDroppedThisFrame = n - m_uiMaxSubSteps;
        m_uiDroppedTotal += m_uiDroppedThisFrame;
        n = m_uiMaxSubSteps;
        m_fStepAccumulator = 0.0f;
    }
    if (n == 0) {
        m_fStepAccumulator = 0.0f;
        if (fDt <= 0.0f) return;
        fStep = fDt;
        n = 1;
    }
    for (uint32_t i = 0; i < n; ++i) {
        for (VnPhysicsListener* p : m_Listeners) p->OnPreSubStep(fStep);
        if (!m_pStepController || m_pStepController->m_uiMode == 0) {
            Step(fStep);
        } else if (m_pStepController->m_uiMode == 1) {
            Step(fStep);
            m_pStepController->OnFrameBegin();
        } else if (m_pStepController->m_uiMode == 2) {
            m_pStepController->OnScaledStep(0);
            Step(fStep * m_pStepController->m_fStepFactor);
            m_pStepController->OnScaledStep(1);
        }
        for (VnPhysicsListener* p : m_Listeners) p->OnPostSubStep(fStep);
    }
}

void VnPhysicsManager::Step(float fDt)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_bStepping = true;
    m_Active.clear();
    for (size_t i = 0; i < m_Bodies.size(); ++i) {
        VnSgBodyNode* pBody = m_Bodies[i];
        if (pBody->attachedNode) pBody->SetInBroadphase((pBody->attachedNode->GetBaseFlags() & VN_BF_ENABLED) != 0);
        if (pBody->IsInBroadphase() && !pBody->IsStatic() && !pBody->IsSimulationSuspended()) m_Active.push_back(pBody);
    }
    // The bodies' boxes are written as they move and sorted into the broad
    // phase once after each pass (boxes resting side by side move together).
    SweepAndPrune& broadphase = m_World.GetBroadphase();
    broadphase.BeginDeferredMoves();
    for (size_t i = 0; i < m_Active.size(); ++i) {
        VnSgBodyNode* pBody = m_Active[i];
        if (!pBody) continue;
        pBody->PreStep(fDt);
        pBody->SaveStepStart();
        pBody->ApplyGravity(fDt);
        pBody->UpdateVelocities(fDt);
        pBody->PredictState(fDt);
        pBody->SyncTransformFromState();
    }
    broadphase.EndDeferredMoves();
    m_World.ProcessOverlaps();
    for (VnSgBodyNode* pBody : m_Active)
        if (pBody) pBody->RestoreStepStart();
    ProcessNewContacts();
    SolveContacts(fDt, SOLVER_ITERATIONS);
    broadphase.BeginDeferredMoves();
    for (size_t i = 0; i < m_Active.size(); ++i) {
        VnSgBodyNode* pBody = m_Active[i];
        if (!pBody) continue;
        pBody->UpdateState(fDt);
        pBody->SyncTransformFromState();
        pBody->ClearForces();
        pBody->PostStep(fDt);
    }
    broadphase.EndDeferredMoves();
    UpdateSleeping(fDt);
    m_bStepping = false;
}

bool VnPhysicsManager::SolverPassBroken(uint32_t uiChangesBefore) { return m_uiBodyChanges != uiChangesBefore; }

void VnPhysicsManager::ProcessNewContacts()
{
    ContactManifoldCache& cache = m_World.GetManifolds();
    const uint32_t uiChanges = m_uiBodyChanges;
    for (uint32_t i = 0; i < cache.GetCount(); ++i) {
        const int32_t iManifold = cache.GetPair(i).m_iManifold;
        if (iManifold < 0) continue;
        VnContactManifold& m = cache.GetManifoldAt(static_cast<uint32_t>(iManifold));
        for (uint32_t k = 0; k < m.m_uiNumPoints; ++k) {
            // A point refilled where it was is the same touch: only a new one
            // wakes (otherwise a stack never sleeps, each body waking the
            // next as it falls asleep).
            if (m.m_Points[k].age == 0.0f && !(m.m_Points[k].flags & VN_CONTACT_REFILLED)) {
                for (VnCollisionObject* pObject : {m.m_pObjectA, m.m_pObjectB}) {
                    VnSgBodyNode* pBody = pObject->AsRigidBody();
                    if (pBody && pBody->GetActivationState() == VN_ACTIVATION_SLEEPING) m_Wake.push_back(pBody);
                }
            }
            if (k == 0) {
                if (VnSgBodyNode* pA = m.m_pObjectA->AsRigidBody()) pA->OnContactManifold(m);
                if (SolverPassBroken(uiChanges)) return;
                if (VnSgBodyNode* pB = m.m_pObjectB->AsRigidBody()) pB->OnContactManifold(m);
                if (SolverPassBroken(uiChanges)) return;
            }
        }
    }
}

void VnPhysicsManager::SolveContacts(float fDt, uint32_t uiIterations)
{
    ContactManifoldCache& cache = m_World.GetManifolds();
    const uint32_t uiChanges = m_uiBodyChanges;
    auto forEach = [&](auto&& fn) {
        for (uint32_t i = 0; i < cache.GetCount(); ++i) {
            const int32_t iManifold = cache.GetPair(i).m_iManifold;
            if (iManifold < 0) continue;
            VnContactManifold& m = cache.GetManifoldAt(static_cast<uint32_t>(iManifold));
            if (m.m_uiNumPoints == 0) continue;
            fn(m);
            if (SolverPassBroken(uiChanges)) return false;
        }
        return true;
    };
    auto ownerHandled = [&](bool bPre) {
        return forEach([&](VnContactManifold& m) {
            for (uint32_t k = 0; k < m.m_uiNumPoints; ++k) {
                VnContactPoint& p = m.m_Points[k];
                if (!(p.flags & VN_CONTACT_OWNER_HANDLED)) continue;
                VnSgBodyNode* pA = m.m_pObjectA->AsRigidBody();
                VnSgBodyNode* pB = m.m_pObjectB->AsRigidBody();
                if (pA) bPre ? pA->OnContactPreSolve(p, pA, pB, fDt) : pA->OnContactPostSolve(p, pA, pB, fDt);
                if (SolverPassBroken(uiChanges)) return;
                if (pB) bPre ? pB->OnContactPreSolve(p, pA, pB, fDt) : pB->OnContactPostSolve(p, pA, pB, fDt);
                if (SolverPassBroken(uiChanges)) return;
            }
        });
    };
    // Points left to their bodies' callbacks are marked by the time their
    // manifold is prepared; with none, the passes that call them are skipped.
    bool bOwnerHandled = false;
    if (!forEach([&](VnContactManifold& m) {
            if (!m_pSolver->PrepareAtRest(m, fDt)) {
                m_pSolver->MeasureAtStepStart(m, fDt);
                m_pSolver->PrepareManifold(m, fDt);
            }
            for (uint32_t k = 0; k < m.m_uiNumPoints; ++k)
                bOwnerHandled |= (m.m_Points[k].flags & VN_CONTACT_OWNER_HANDLED) != 0;
        }))
        return;
    if (bOwnerHandled && !ownerHandled(true)) return;
    m_pSolver->SolveManifolds(cache, fDt, uiIterations, SOLVER_IMPACT_ITERATIONS);
    if (bOwnerHandled) ownerHandled(false);
}

bool VnPhysicsManager::WantsSleep(const VnSgBodyNode& body) const
{
    const uint32_t s = body.GetActivationState();
    if (s == VN_ACTIVATION_NEVER_SLEEPS) return false;
    if (m_fSleepDelay == 0.0f) return false;
    if (s == VN_ACTIVATION_SLEEPING || s == VN_ACTIVATION_DISABLED) return true;
    return m_fSleepDelay < body.sleepTimer;
}

void VnPhysicsManager::UpdateSleeping(float fDt)
{
    // Bodies that touch sleep together: a body asleep under or on one still
    // moving would hang in the air or be pushed into (the solver holds a
    // sleeping body like a static one). Touching bodies form an island,
    // which falls asleep once every body of it wishes to; a sleeping body
    // touched by a body that stays awake wakes.
    const size_t uiCount = m_Active.size();
    m_IslandParent.resize(uiCount);
    m_IslandCalm.assign(uiCount, 1);
    m_IslandWish.assign(uiCount, 0);
    for (size_t i = 0; i < uiCount; ++i) {
        m_IslandParent[i] = static_cast<uint32_t>(i);
        VnSgBodyNode* pBody = m_Active[i];
        if (!pBody) continue;
        pBody->solverSlot = static_cast<uint32_t>(i + 1);
        const uint32_t s = pBody->GetActivationState();
        if (s != VN_ACTIVATION_SLEEPING && s != VN_ACTIVATION_NEVER_SLEEPS && s != VN_ACTIVATION_DISABLED)
            pBody->sleepTimer = pBody->IsBelowRestThreshold() ? pBody->sleepTimer + fDt : 0.0f;
        m_IslandWish[i] = WantsSleep(*pBody) ? 1 : 0;
    }
    auto find = [this](uint32_t i) {
        while (m_IslandParent[i] != i) {
            m_IslandParent[i] = m_IslandParent[m_IslandParent[i]];
            i = m_IslandParent[i];
        }
        return i;
    };
    m_IslandSleepers.clear();
    ContactManifoldCache& cache = m_World.GetManifolds();
    for (uint32_t i = 0; i < cache.GetCount(); ++i) {
        const int32_t iManifold = cache.GetPair(i).m_iManifold;
        if (iManifold < 0) continue;
        const VnContactManifold& m = cache.GetManifoldAt(static_cast<uint32_t>(iManifold));
        if (m.m_uiNumPoints == 0) continue;
        VnSgBodyNode* pA = m.m_pObjectA->AsRigidBody();
        VnSgBodyNode* pB = m.m_pObjectB->AsRigidBody();
        const uint32_t a = pA ? pA->solverSlot : 0, b = pB ? pB->solverSlot : 0;
        if ((a && m_IslandWish[a - 1]) || (b && m_IslandWish[b - 1])) {
            for (uint32_t k = 0; k < m.m_uiNumPoints; ++k) {
                if (!ClosesDeep(m.m_Points[k], a ? pA : nullptr, b ? pB : nullptr, fDt)) continue;
                for (auto [uiSlot, pBody] : {std::pair{a, pA}, std::pair{b, pB}}) {
                    if (!uiSlot) continue;
                    m_IslandWish[uiSlot - 1] = 0;
                    pBody->sleepTimer = std::min(pBody->sleepTimer, m_fSleepDelay - (SLEEP_HOLD_STEPS + 0.5f) * fDt);
                }
                break;
            }
        }
        if (!pA || !pB || pA->IsStatic() || pB->IsStatic()) continue;
        if (a && b) {
            m_IslandParent[find(a - 1)] = find(b - 1);
        } else if (a && pB->GetActivationState() == VN_ACTIVATION_SLEEPING) {
            m_IslandSleepers.push_back({a - 1, pB});
        } else if (b && pA->GetActivationState() == VN_ACTIVATION_SLEEPING) {
            m_IslandSleepers.push_back({b - 1, pA});
        }
    }
    for (size_t i = 0; i < uiCount; ++i)
        if (m_Active[i] && !m_IslandWish[i]) m_IslandCalm[find(static_cast<uint32_t>(i))] = 0;
    for (size_t i = 0; i < uiCount; ++i) {
        VnSgBodyNode* pBody = m_Active[i];
        if (!pBody) continue;
        pBody->solverSlot = 0;
        if (m_IslandWish[i] && m_IslandCalm[find(static_cast<uint32_t>(i))]) {
            if (pBody->GetActivationState() != VN_ACTIVATION_DISABLED)
                pBody->SetActivationState(VN_ACTIVATION_SLEEPING);
        } else if (pBody->GetActivationState() != VN_ACTIVATION_NEVER_SLEEPS &&
                   !(pBody->GetActivationState() == VN_ACTIVATION_DISABLED && WantsSleep(*pBody))) {
            // A switched-off body that wishes to sleep stays off, even beside
            // an awake island: only its owner turns it on again.
            pBody->SetActivationState(VN_ACTIVATION_ACTIVE);
        }
    }
    for (const auto& [uiAwake, pSleeper] : m_IslandSleepers)
        if (!m_Active[uiAwake]->IsSimulationSuspended()) m_Wake.push_back(pSleeper);
    for (VnSgBodyNode* pBody : m_Wake)
        if (pBody) pBody->SetActivationState(VN_ACTIVATION_ACTIVE);
    m_Wake.clear();
}

VehicleBody* VnPhysicsManager::CreateVehicleBody()
{
    auto* pVehicle = new VehicleBody();
    pVehicle->Setup();
    return pVehicle;
}

VehicleParams* VnPhysicsManager::CreateVehicleParams() { return new VehicleParams(); }

const char* VnPhysicsManager::GetTyreParameterName(uint32_t uiIndex) { return TyreModel::GetParameterName(uiIndex); }

VehicleActorBody* VnPhysicsManager::CreateVehicleActorBody()
{
    auto* pVehicle = new VehicleActorBody();
    pVehicle->Setup();
    return pVehicle;
}

const char* VnPhysicsManager::GetReactionAnimationName(uint32_t uiIndex)
{
    return VehicleActorBody::GetReactionName(uiIndex);
}
