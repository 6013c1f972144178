#include "physics/VnContactSolver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <type_traits>

#include <xmmintrin.h>

#include "physics/VnCollisionObject.h"
#include "physics/VnContactManifold.h"
#include "physics/VnPhysicsMaths.h"

namespace
{
constexpr float BAUMGARTE = 0.4f;
// Depth a resting contact keeps without being pushed out (Bullet's slop is
// of this order): pushing out the last fraction of a millimetre would only
// lift the body off the point for the next step.
constexpr float CONTACT_SLOP = 0.00025f;
// The share of the depth past the slop pushed out in a step.
constexpr float PUSH_SHARE = 0.8f;
// Passes of the normal rows alone after the last friction pass. With one, a
// box of a column on the terrain, its points on triangles of a few normals,
// was left sinking into the ground at a few centimetres a second at its
// deepest corners (the positions' pass lifting it back each step): the
// column crept on its slope and fell asleep a millimetre or more deep. With
// two, the bottoms of a few three- and four-box columns still sank by a
// quarter of a millimetre a step, and the positions' pass, lifting the whole
// column, held them 1.0-1.3 mm deep.
constexpr int FINAL_NORMAL_PASSES = 4;
// Passes of the positions' rows (the pushes apart). With as many as the
// velocities' passes, the push asked at the bottom of a four-box column on
// the terrain lifted the column by a third of it: the bottom box, sinking a
// little each step as the velocities' passes left it, rested 1.0-1.3 mm deep
// where the two met.
constexpr uint32_t PUSH_PASSES = 10;
// A point apart by less than this keeps its last impulse.
constexpr float LIFTED_DEPTH = 0.001f;
// The share of a point's last normal impulse its next solve starts from.
constexpr float WARM_START = 0.95f;
// The share of a sticking point's slip from its anchors that its friction
// asks back in a step, and the slip past which the point is taken to have
// slid (its anchors start again where it is).
constexpr float ANCHOR_SHARE = 0.2f;
constexpr float ANCHOR_BREAK = 0.01f;
// CarryUp: a face whose normal is this close to the vertical holds the body
// on top up; its passes over each face (its four points take about ten to
// agree: with four, a ten-box tower's top still fell 30 cm behind); and the
// speed of a platform past which what rests on it is carried.
constexpr float CARRY_UP = 0.7f;
constexpr uint32_t CARRY_PASSES = 10;
constexpr float CARRY_SPEED = 0.01f;
// How far ahead a group is looked for to fill a quad's lanes, and a quad
// for another to be solved beside.
constexpr size_t QUAD_LOOKAHEAD = 16;
constexpr size_t PAIR_LOOKAHEAD = 8;

// The helpers below run for every point of every step: inlined, so that
// preparing a point loads each body's masses and inertia once.

uint32_t Mode(const VnContactPoint& p)
{
    return (p.flags & VN_CONTACT_IMPULSE_MODE_MASK) >> VN_CONTACT_IMPULSE_MODE_SHIFT;
}

// v + w x r of one body (only w x r in angular mode); zero without a body.
[[gnu::always_inline]] inline VnVector4 PointVelocity(const VnSgBodyNode* pBody, const VnVector4& r, uint32_t uiMode)
{
    if (!pBody) return VnVector4(0, 0, 0);
    VnVector4 v = pBody->angularVelocity.Cross3(r);
    if (uiMode != 2) v += pBody->linearVelocity;
    v.w = 0.0f;
    return v;
}

[[gnu::always_inline]] inline VnVector4 RelativeVelocity(const VnSgBodyNode* pA, const VnSgBodyNode* pB,
                                                         const VnContactPoint& p)
{
    const uint32_t uiMode = Mode(p);
    return PointVelocity(pA, p.rA, uiMode) - PointVelocity(pB, p.rB, uiMode);
}

// inverse mass + ((r x d) I^-1) x r . d of one body.
[[gnu::always_inline]] inline float Denominator(const VnSgBodyNode* pBody, const VnVector4& r, const VnVector4& d)
{
    if (!pBody) return 0.0f;
    const VnVector4 t = VnPhysMulRows(r.Cross3(d), pBody->worldInverseInertia);
    return pBody->inverseMass + t.Cross3(r).Dot3(d);
}

[[gnu::always_inline]] inline float RowMass(const VnSgBodyNode* pA, const VnSgBodyNode* pB, const VnContactPoint& p,
                                            const VnVector4& d)
{
    float f = 0.0f;
    if (p.flags & VN_CONTACT_APPLY_A) f += Denominator(pA, p.rA, d);
    if (p.flags & VN_CONTACT_APPLY_B) f += Denominator(pB, p.rB, d);
    return f != 0.0f ? 1.0f / f : 0.0f;
}

void Apply(VnSgBodyNode* pA, VnSgBodyNode* pB, const VnContactPoint& p, const VnVector4& impulse)
{
    const uint32_t uiMode = Mode(p);
    if (pA && (p.flags & VN_CONTACT_APPLY_A)) pA->ApplyImpulse(impulse, p.rA, uiMode);
    if (pB && (p.flags & VN_CONTACT_APPLY_B)) pB->ApplyImpulse(-impulse, p.rB, uiMode);
}

// How much the step's forces (gravity) sped up the approach along the
// normal: the bodies' force times inverse mass times dt, for those that move.
float ForcesApproach(const VnSgBodyNode* pA, const VnSgBodyNode* pB, const VnContactPoint& p, float fDt)
{
    auto moved = [fDt](const VnSgBodyNode* pBody) {
        if (!pBody || pBody->IsStatic() || pBody->IsSimulationSuspended()) return VnVector4(0, 0, 0);
        return pBody->force * (pBody->inverseMass * fDt);
    };
    const float f = -(moved(pA) - moved(pB)).Dot3(p.normal);
    return std::isfinite(f) && f > 0.0f ? f : 0.0f;
}

// A speculative point's bias lets the approach close its gap and no more: it
// stays in the velocities. A touching point's correction is pushed out of
// the positions instead (PushVelocity), so that it adds no speed to keep
// (SolveNormal, the one-manifold pass, asks the same of the velocities).
float VelocityBias(const VnContactPoint& p) { return p.depth < 0.0f ? p.biasVelocity : 0.0f; }

// How fast the positions move apart along the normal this step: the
// correction of the depth past the slop.
float PushVelocity(const VnContactPoint& p, float fDt)
{
    if (!(p.depth >= 0.0f) || !(p.biasVelocity > 0.0f)) return 0.0f;
    const float f = PUSH_SHARE / fDt * (p.depth - CONTACT_SLOP);
    return f > 0.0f ? f : 0.0f;
}

// The velocity along a friction direction that takes a share of the slip back.
float AnchorVelocity(const VnContactPoint& p, const VnVector4& d, float fDt)
{
    const float f = -ANCHOR_SHARE / fDt * p.slip.Dot3(d);
    return std::isfinite(f) ? f : 0.0f;
}

bool Solvable(const VnContactPoint& p)
{
    return (p.flags & VN_CONTACT_IN_USE) && (p.depth >= 0.0f || (p.flags & VN_CONTACT_SPECULATIVE)) &&
           !(p.flags & VN_CONTACT_OWNER_HANDLED);
}
} // namespace

void VnContactSolver::MeasureAtStepStart(VnContactManifold& m, float fDt)
{
    VnSgBodyNode* pA = m.m_pObjectA->AsRigidBody();
    VnSgBodyNode* pB = m.m_pObjectB->AsRigidBody();
    m.m_bRefreshedAtRest = false; // the depths are the step start's until the next refresh
    m.m_bAtRest = false;
    for (uint32_t i = 0; i < m.m_uiNumPoints; ++i) {
        VnContactPoint& p = m.m_Points[i];
        p.flags &= ~VN_CONTACT_SPECULATIVE;
        if (p.depth < 0.0f) continue;
        // The prediction moved the points by their velocities over dt.
        const float fStart = p.depth + fDt * RelativeVelocity(pA, pB, p).Dot3(p.normal);
        if (!std::isfinite(fStart)) continue;
        p.depth = fStart;
        if (fStart < 0.0f) p.flags |= VN_CONTACT_SPECULATIVE;
    }
}

void VnContactSolver::PrepareManifold(VnContactManifold& m, float fDt)
{
    VnSgBodyNode* pA = m.m_pObjectA->AsRigidBody();
    VnSgBodyNode* pB = m.m_pObjectB->AsRigidBody();
    if (pA) pA->OnPrepareManifold(m);
    if (pB) pB->OnPrepareManifold(m);
    PreparePoints(m, fDt);
}

bool VnContactSolver::PrepareAtRest(VnContactManifold& m, float fDt)
{
    // Still set from the last step: prepared at rest then, and neither
    // refreshed, measured nor given points since.
    const bool bWasAtRest = m.m_bAtRest;
    m.m_bAtRest = false;
    VnSgBodyNode* pA = m.m_pObjectA->AsRigidBody();
    VnSgBodyNode* pB = m.m_pObjectB->AsRigidBody();
    // The solver gives impulses only to bodies that are neither static nor asleep.
    auto still = [](const VnCollisionObject& o, const VnSgBodyNode* pBody) {
        return !pBody || o.IsStatic() || o.IsSimulationSuspended();
    };
    if (!still(*m.m_pObjectA, pA) || !still(*m.m_pObjectB, pB)) return false;
    auto ownerHandled = [&m]() {
        for (uint32_t i = 0; i < m.m_uiNumPoints; ++i)
            if (m.m_Points[i].flags & VN_CONTACT_OWNER_HANDLED) return true;
        return false;
    };
    if (ownerHandled()) return false;
    if (pA) pA->OnPrepareManifold(m);
    if (pB) pB->OnPrepareManifold(m);
    if (ownerHandled()) {
        MeasureAtStepStart(m, fDt);
        PreparePoints(m, fDt);
        return true;
    }
    m.m_bAtRest = true;
    if (bWasAtRest) {
        // What follows left the points as they are now; only their age moves.
        for (uint32_t i = 0; i < m.m_uiNumPoints; ++i) m.m_Points[i].age += fDt;
        return true;
    }
    for (uint32_t i = 0; i < m.m_uiNumPoints; ++i) {
        VnContactPoint& p = m.m_Points[i];
        p.age += fDt;
        if (p.depth < 0.0f && !(p.flags & VN_CONTACT_SPECULATIVE)) continue;
        // What preparing sets and solving keeps: no side takes impulses, so
        // every row's mass is 0, the normal impulse stays (at least 0) and
        // the friction impulses start from 0 and stay there.
        if (m.m_pObjectA->IsStatic() || m.m_pObjectA->IsSimulationSuspended()) p.flags &= ~VN_CONTACT_APPLY_A;
        if (m.m_pObjectB->IsStatic() || m.m_pObjectB->IsSimulationSuspended()) p.flags &= ~VN_CONTACT_APPLY_B;
        p.normalMass = p.friction1.rowMass = p.friction2.rowMass = 0.0f;
        if (!(p.normalImpulse > 0.0f)) p.normalImpulse = 0.0f;
        p.friction1.rowImpulse = p.friction2.rowImpulse = 0.0f;
        p.bounceVelocity = 0.0f;
    }
    return true;
}

namespace
{
// A point whose friction reached its limit in the solve slid: it sticks
// again from where it is now.
void KeepAnchors(VnContactPoint& p)
{
    const float fLimit = 0.999f * p.friction * p.normalImpulse;
    if (!(std::fabs(p.friction1.rowImpulse) < fLimit) || !(std::fabs(p.friction2.rowImpulse) < fLimit)) {
        p.anchorA = p.localA;
        p.anchorB = p.localB;
    }
}
} // namespace

void VnContactSolver::PreparePoints(VnContactManifold& m, float fDt)
{
    m.m_bAtRest = false;
    VnSgBodyNode* pA = m.m_pObjectA->AsRigidBody();
    VnSgBodyNode* pB = m.m_pObjectB->AsRigidBody();
    // A sleeping body holds like a static one: it is not integrated, so
    // impulses would only pile up in its velocity until it wakes.
    const bool bHoldA = m.m_pObjectA->IsStatic() || m.m_pObjectA->IsSimulationSuspended();
    const bool bHoldB = m.m_pObjectB->IsStatic() || m.m_pObjectB->IsSimulationSuspended();
    for (uint32_t i = 0; i < m.m_uiNumPoints; ++i) {
        VnContactPoint& p = m.m_Points[i];
        // Only a touch that is new bounces: a lasting one (refilled where it
        // was, or kept from an earlier step) that bounced would lift a
        // resting body off every step (gravity's approach of g dt times the
        // restitution) and rock a stack.
        const bool bNewTouch = p.age == 0.0f && !(p.flags & VN_CONTACT_REFILLED);
        p.age += fDt;
        const bool bSpeculative = p.depth < 0.0f && (p.flags & VN_CONTACT_SPECULATIVE);
        if (p.depth < 0.0f && !bSpeculative) {
            p.bounceVelocity = 0.0f;
            // A corner of a resting face lifted by a fraction of a
            // millimetre for a step keeps its share of the load for when it
            // touches again.
            if (p.depth < -LIFTED_DEPTH) {
                p.lastImpulse = 0.0f;
                p.anchorA = p.localA;
                p.anchorB = p.localB;
            }
            continue;
        }
        if (bHoldA) p.flags &= ~VN_CONTACT_APPLY_A;
        if (bHoldB) p.flags &= ~VN_CONTACT_APPLY_B;
        const VnVector4 vrel = RelativeVelocity(pA, pB, p);
        const float vn = vrel.Dot3(p.normal);
        p.normalMass = RowMass(pA, pB, p, p.normal);
        // An approach slower than this does not bounce: gravity's approach
        // of g dt a step on a resting contact stays below it.
        const bool bFast = -vn > VN_CONTACT_BOUNCE_SPEED;
        // The step's forces (gravity) already sped the approach up by this
        // much: a bounce asked of the velocities after them gave it back
        // once more, and a ball of restitution 1 rose higher on every bounce
        // (by its speed times dt, 16 cm from 5 m). The bounce is worked from
        // the approach as the step began, and asked less the forces' share,
        // as if it had been given before them.
        const float fPush = ForcesApproach(pA, pB, p, fDt);
        const float fBounce = bFast ? std::fmax(0.0f, -vn - fPush) * p.restitution : 0.0f;
        // Last step this point closed its gap (its impulse held the approach
        // to the gap): the touch is now, and it bounces with the approach it
        // stopped then, from where the bodies met.
        const float fPending = p.normalImpulse > 0.0f ? p.bounceVelocity : 0.0f;
        p.bounceVelocity = 0.0f;
        p.restitutionVelocity = std::fmax(bNewTouch ? fBounce : 0.0f, fPending);
        if (p.restitutionVelocity > 0.0f) p.restitutionVelocity = std::fmax(0.0f, p.restitutionVelocity - fPush);
        p.biasVelocity = BAUMGARTE / fDt * p.depth;
        if ((p.flags & VN_CONTACT_NO_CORRECTION) || p.depth / fDt < p.restitutionVelocity) p.biasVelocity = 0.0f;
        if (bSpeculative) {
            // Not touching yet: the approach may close the gap and no more.
            // Bouncing now would turn the bodies back before they meet (up
            // to a step's travel early); the bounce is asked at the next step.
            if (fPending == 0.0f) {
                p.restitutionVelocity = 0.0f;
                // The bounce gives back e^2 of the approach's energy as the
                // steps count it. Under a steady force a (gravity) a step
                // moves by the speed after the force's share, and the steps
                // keep u^2/2 + a h + a dt u/2 for the approach speed u at a
                // height h (h the gap over the touch): that of the step's
                // start here. Bouncing with the u' that gives e^2 of it from
                // the touch, the body rises to e^2 of its fall as the steps
                // go, and, at e 1, to its fall and no higher (less the most
                // the steps' apex can pass it by, a dt^2 / 8). Worked from
                // the speed where the bodies met instead, a ball of
                // restitution 1 came back 3 % low.
                const float fStart = std::fmax(0.0f, -vn - fPush);
                const float fAccel = fPush / fDt;
                const float fHalfStep = 0.5f * fAccel * fDt;
                const float fEnergy =
                    0.5f * fStart * fStart - fAccel * p.depth + fHalfStep * fStart - 0.5f * fHalfStep * fHalfStep;
                const float fBack = p.restitution * p.restitution * std::fmax(0.0f, fEnergy);
                const float fUp = std::sqrt(fHalfStep * fHalfStep + 2.0f * fBack) - fHalfStep;
                // Asked at the next step less that step's forces (as fBounce).
                p.bounceVelocity = bFast && p.restitution > 0.0f && fUp > 0.0f && std::isfinite(fUp)
                                       ? std::fmin(fUp, -vn) + fPush
                                       : 0.0f;
            }
            p.biasVelocity = p.depth / fDt;
        }

        const VnVector4& n = p.normal;
        VnVector4 t = vrel - n * vrel.Dot3(n);
        t.w = 0.0f;
        const float fTSq = t.LengthSq3();
        VnVector4 d1, d2;
        if (fTSq >= VN_EPSILON_SQ && std::sqrt(fTSq) > VN_EPSILON) {
            d1 = t * (1.0f / std::sqrt(fTSq));
            d2 = d1.Cross3(n);
            const float fLen = std::sqrt(d2.LengthSq3());
            if (fLen > VN_EPSILON) d2 *= 1.0f / fLen;
        } else if (std::fabs(n.z) > 0.70710677f) {
            const float a = n.y * n.y + n.z * n.z, k = 1.0f / std::sqrt(a);
            d1 = VnVector4(0.0f, -n.z * k, n.y * k);
            d2 = VnVector4(a * k, -n.x * d1.z, n.x * d1.y);
        } else {
            const float a = n.x * n.x + n.y * n.y, k = 1.0f / std::sqrt(a);
            d1 = VnVector4(-n.y * k, n.x * k, 0.0f);
            d2 = VnVector4(-n.z * d1.y, n.z * d1.x, a * k);
        }
        // Every branch leaves w at 0 (t's is 0 and crosses give 0), so the
        // directions are stored whole.
        p.friction1.direction = d1;
        p.friction2.direction = d2;
        p.friction1.rowMass = RowMass(pA, pB, p, d1);
        p.friction2.rowMass = RowMass(pA, pB, p, d2);
        p.friction1.rowImpulse = p.friction2.rowImpulse = 0.0f;
    }
}

void VnContactSolver::SolveNormal(VnContactManifold& m, float)
{
    VnSgBodyNode* pA = m.m_pObjectA->AsRigidBody();
    VnSgBodyNode* pB = m.m_pObjectB->AsRigidBody();
    for (uint32_t i = 0; i < m.m_uiNumPoints; ++i) {
        VnContactPoint& p = m.m_Points[i];
        if (!Solvable(p)) continue;
        const float vn = RelativeVelocity(pA, pB, p).Dot3(p.normal);
        const float fNew = std::fmax(0.0f, p.normalImpulse + (p.restitutionVelocity - vn) * p.normalMass +
                                               VelocityBias(p) * p.normalMass);
        const float fDelta = fNew - p.normalImpulse;
        p.normalImpulse = fNew;
        if (fDelta != 0.0f) Apply(pA, pB, p, p.normal * fDelta);
    }
}

void VnContactSolver::SolveFriction(VnContactManifold& m, float)
{
    VnSgBodyNode* pA = m.m_pObjectA->AsRigidBody();
    VnSgBodyNode* pB = m.m_pObjectB->AsRigidBody();
    for (uint32_t i = 0; i < m.m_uiNumPoints; ++i) {
        VnContactPoint& p = m.m_Points[i];
        if (!Solvable(p) || (p.friction == 0.0f && p.secondFriction == 0.0f)) continue;
        for (VnContactRow* pRow : {&p.friction1, &p.friction2}) {
            if (!(p.normalImpulse > 0.0f)) break;
            const float fLimit = p.friction * p.normalImpulse;
            const float vt = RelativeVelocity(pA, pB, p).Dot3(pRow->direction);
            float fNew = pRow->rowImpulse - vt * pRow->rowMass;
            fNew = fNew < -fLimit ? -fLimit : (fNew > fLimit ? fLimit : fNew);
            const float fDelta = fNew - pRow->rowImpulse;
            pRow->rowImpulse = fNew;
            if (fDelta != 0.0f) Apply(pA, pB, p, pRow->direction * fDelta);
        }
    }
}

// --- rows ---

namespace
{
bool IsFinite3(const VnVector4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// x, y, z and a zero w: the rows' vectors keep w at 0 so that four-wide sums are three-wide.
inline __m128 Load3(const VnVector4& v) { return _mm_set_ps(0.0f, v.z, v.y, v.x); }
inline void Unload3(__m128 v, VnVector4& out)
{
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    out.Set(f[0], f[1], f[2]);
}
} // namespace

uint32_t VnContactSolver::SlotOf(VnSgBodyNode* pBody)
{
    if (!pBody) return 0;
    if (pBody->solverSlot) return pBody->solverSlot;
    const uint32_t uiSlot = static_cast<uint32_t>(m_Bodies.size());
    m_Bodies.push_back(SolverBody{Load3(pBody->linearVelocity), Load3(pBody->angularVelocity)});
    m_BodyOwners.push_back(pBody);
    pBody->solverSlot = uiSlot;
    return uiSlot;
}

template <typename Emit>
void VnContactSolver::BuildRows(const GroupPoint& gp, const SolverGroup& g, Emit&& emit)
{
    const VnContactPoint& p = *gp.point;
    const uint32_t uiMode = Mode(p);
    const bool bApplyA = gp.bApplyA, bApplyB = gp.bApplyB;
    const VnVector4* dirs[3] = {&p.normal, &p.friction1.direction, &p.friction2.direction};
    const float masses[3] = {p.normalMass, p.friction1.rowMass, p.friction2.rowMass};
    const float impulses[3] = {p.normalImpulse, p.friction1.rowImpulse, p.friction2.rowImpulse};
    const VnVector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
    const float mA = bApplyA && uiMode != 2 ? g.pA->inverseMass : 0.0f;
    const float mB = bApplyB && uiMode != 2 ? g.pB->inverseMass : 0.0f;
    for (int r = 0; r < 3; ++r) {
        const VnVector4& d = *dirs[r];
        const VnVector4 angA = p.rA.Cross3(d);
        const VnVector4 angB = p.rB.Cross3(d);
        emit(r, uiMode != 2 ? d : zero, angA, angB,
             bApplyA && uiMode != 1 ? VnPhysMulRows(angA, g.pA->worldInverseInertia) : zero,
             bApplyB && uiMode != 1 ? VnPhysMulRows(angB, g.pB->worldInverseInertia) : zero, mA, mB, masses[r],
             impulses[r]);
    }
}

void VnContactSolver::BuildContacts(SolverGroup& g)
{
    const uint32_t uiFirst = static_cast<uint32_t>(m_Contacts.size());
    for (uint32_t k = 0; k < g.count; ++k) {
        const GroupPoint& gp = m_GroupPoints[g.first + k];
        const VnContactPoint& p = *gp.point;
        SolverContact& c = m_Contacts.emplace_back();
        c.point = gp.point;
        c.restitutionVelocity = p.restitutionVelocity;
        c.biasVelocity = VelocityBias(p);
        c.pushVelocity = PushVelocity(p, m_fDt);
        c.friction = p.friction;
        c.frictionBias[0] = AnchorVelocity(p, p.friction1.direction, m_fDt);
        c.frictionBias[1] = AnchorVelocity(p, p.friction2.direction, m_fDt);
        c.bFriction = p.friction != 0.0f || p.secondFriction != 0.0f;
        BuildRows(gp, g,
                  [&c](int r, const VnVector4& lin, const VnVector4& angA, const VnVector4& angB,
                       const VnVector4& impAngA, const VnVector4& impAngB, float mA, float mB, float rowMass,
                       float impulse) {
                      SolverRow& row = c.rows[r];
                      row.lin = Load3(lin);
                      row.angA = Load3(angA);
                      row.angB = Load3(angB);
                      row.impAngA = Load3(impAngA);
                      row.impAngB = Load3(impAngB);
                      row.mA = mA;
                      row.mB = mB;
                      row.rowMass = rowMass;
                      row.impulse = impulse;
                  });
    }
    g.first = uiFirst;
}

namespace
{
// The offset of the point's two anchors across its normal, at the step's
// start; a point past ANCHOR_BREAK slid, and starts its anchors again.
void Slip(const VnContactManifold& m, VnContactPoint& p, float fDt)
{
    p.slip.Set(0, 0, 0);
    if (p.flags & VN_CONTACT_DROP) return;
    // The transforms are the step's prediction, the bodies moved by their
    // velocities over dt: that move is taken off, as from the depths.
    const VnVector4 a = VnPhysTransformPoint(p.anchorA, m.m_pObjectA->centreTransform);
    const VnVector4 b = VnPhysTransformPoint(p.anchorB, m.m_pObjectB->centreTransform);
    VnVector4 e = a - b - RelativeVelocity(m.m_pObjectA->AsRigidBody(), m.m_pObjectB->AsRigidBody(), p) * fDt;
    e = e - p.normal * p.normal.Dot3(e);
    e.w = 0.0f;
    if (!IsFinite3(e) || e.LengthSq3() > ANCHOR_BREAK * ANCHOR_BREAK) {
        p.anchorA = p.localA;
        p.anchorB = p.localB;
        return;
    }
    p.slip = e;
}
} // namespace

void VnContactSolver::GatherGroups(ContactManifoldCache& cache, float fDt)
{
    m_Bodies.clear();
    m_BodyOwners.clear();
    m_Contacts.clear();
    m_GroupPoints.clear();
    m_Groups.clear();
    m_Bodies.push_back(SolverBody{_mm_setzero_ps(), _mm_setzero_ps()});
    m_BodyOwners.push_back(nullptr);
    for (uint32_t i = 0; i < cache.GetCount(); ++i) {
        const VnOverlapPair& pair = cache.GetPair(i);
        if (pair.m_iManifold < 0) continue;
        VnContactManifold& m = cache.GetManifoldAt(static_cast<uint32_t>(pair.m_iManifold));
        if (m.m_uiNumPoints == 0 || m.m_bAtRest) continue;
        VnSgBodyNode* pA = m.m_pObjectA->AsRigidBody();
        VnSgBodyNode* pB = m.m_pObjectB->AsRigidBody();
        bool bGroup = false;
        for (uint32_t k = 0; k < m.m_uiNumPoints; ++k) {
            VnContactPoint& p = m.m_Points[k];
            if (!Solvable(p)) continue;
            if (!bGroup) {
                SolverGroup g{0, 0, static_cast<uint32_t>(m_GroupPoints.size()), 0, pA, pB, false, false};
                g.serialA = m.m_pObjectA->creationSerial;
                g.serialB = m.m_pObjectB->creationSerial;
                g.key = pair.m_iKey;
                g.depth = p.depth;
                g.points = g.first;
                m_Groups.push_back(g);
                bGroup = true;
            }
            ++m_Groups.back().count;
            m_Groups.back().depth = std::fmax(m_Groups.back().depth, p.depth);
            m_Groups.back().bOneStep |= (p.flags & VN_CONTACT_DROP) != 0;
            // ApplyImpulse's rules per side: a body, not static, the point's
            // apply bit, and an offset that is a finite vector.
            const bool bApplyA = pA && !pA->IsStatic() && (p.flags & VN_CONTACT_APPLY_A) && IsFinite3(p.rA);
            const bool bApplyB = pB && !pB->IsStatic() && (p.flags & VN_CONTACT_APPLY_B) && IsFinite3(p.rB);
            m_Groups.back().bWritesA |= bApplyA;
            m_Groups.back().bWritesB |= bApplyB;
            m_Groups.back().bBounces |= p.restitutionVelocity > 0.0f || p.bounceVelocity > 0.0f;
            m_Groups.back().bPushes |= (bApplyA || bApplyB) && PushVelocity(p, fDt) > 0.0f;
            Slip(m, p, fDt);
            m_GroupPoints.push_back(GroupPoint{&p, bApplyA, bApplyB});
        }
    }
    // The cache's order is the order pairs were met in, and which pair the
    // broad phase meets first follows its handles, which are reused: the
    // same scene solved in another order after other scenes in the process
    // ends elsewhere (sequential passes depend on their order). Solved in the
    // order the objects were made, it ends at the same place to the bit. The
    // second object (the one made earlier) leads, so that the manifolds on
    // one ground come together, one body's each, and run four at a time.
    // Of two objects' manifolds (a ball over two triangles of a mesh) the
    // deeper goes first: the face the body lands on stops it before a
    // neighbour's edge, still apart, can push it aside. Contacts made for
    // one step (a vehicle's axles) keep the order of their keys.
    auto before = [](const SolverGroup& x, const SolverGroup& y) {
        if (x.serialB != y.serialB) return x.serialB < y.serialB;
        if (x.serialA != y.serialA) return x.serialA < y.serialA;
        if (x.depth != y.depth && !x.bOneStep && !y.bOneStep) return x.depth > y.depth;
        return x.key > y.key;
    };
    if (!std::is_sorted(m_Groups.begin(), m_Groups.end(), before)) std::sort(m_Groups.begin(), m_Groups.end(), before);
    for (SolverGroup& g : m_Groups) {
        g.a = SlotOf(g.pA);
        g.b = SlotOf(g.pB);
    }
    // A body that lands this step, and what it lands on, have their faces'
    // points solved together (SolveBlock).
    m_Landing.assign(m_Bodies.size(), 0);
    for (const SolverGroup& g : m_Groups) {
        if (!g.bBounces) continue;
        // 2: a body landing on another that takes impulses, or that one.
        const uint8_t uiOn = g.bWritesA && g.bWritesB ? 2 : 1;
        if (g.bWritesA) m_Landing[g.a] = std::max(m_Landing[g.a], uiOn);
        if (g.bWritesB) m_Landing[g.b] = std::max(m_Landing[g.b], uiOn);
    }
    for (SolverGroup& g : m_Groups)
        g.bBlock = g.count >= 2 && ((g.bWritesA && m_Landing[g.a]) || (g.bWritesB && m_Landing[g.b]));
}

// One friction pass over a point: its two tangent rows within the normal impulse times the friction.
void VnContactSolver::SolveFriction(SolverContact& c, Velocities& v)
{
    if (!c.bFriction || !(c.rows[0].impulse > 0.0f)) return;
    const float fLimit = c.friction * c.rows[0].impulse;
    for (int r = 1; r < 3; ++r) {
        SolverRow& row = c.rows[r];
        const float vt = v.Along(row) - c.frictionBias[r - 1];
        float fNew = row.impulse - vt * row.rowMass;
        fNew = fNew < -fLimit ? -fLimit : (fNew > fLimit ? fLimit : fNew);
        const float fDelta = fNew - row.impulse;
        row.impulse = fNew;
        v.Apply(row, fDelta);
    }
}

// The same over four points at once.
template <class SideTag>
void VnContactSolver::SolveFrictionQuad(QuadPoint& c, const QuadPointB* pB, QuadVelocities& v, SideTag eSideB)
{
    constexpr int kSideB = decltype(eSideB)::value;
    // A lane without friction or without a normal impulse keeps
    // its friction impulses and takes none.
    const __m128 active = _mm_and_ps(c.frictionMask, _mm_cmpgt_ps(c.rows[0].impulse, _mm_setzero_ps()));
    const __m128 fLimit = _mm_mul_ps(c.friction, c.rows[0].impulse);
    const __m128 fNegLimit = _mm_xor_ps(fLimit, _mm_set1_ps(-0.0f));
    for (int r = 1; r < 3; ++r) {
        QuadRow& row = c.rows[r];
        const QuadRowB* pRowB = kSideB == SIDE_B_NONE ? nullptr : &pB->rows[r];
        const __m128 vt = _mm_sub_ps(v.template Along<kSideB>(row, pRowB), c.frictionBias[r - 1]);
        __m128 fNew = _mm_sub_ps(row.impulse, _mm_mul_ps(vt, row.rowMass));
        const __m128 above = _mm_cmpgt_ps(fNew, fLimit);
        const __m128 below = _mm_cmplt_ps(fNew, fNegLimit);
        fNew = _mm_or_ps(_mm_and_ps(above, fLimit), _mm_andnot_ps(above, fNew));
        fNew = _mm_or_ps(_mm_and_ps(below, fNegLimit), _mm_andnot_ps(below, fNew));
        fNew = _mm_or_ps(_mm_and_ps(active, fNew), _mm_andnot_ps(active, row.impulse));
        const __m128 fDelta = _mm_sub_ps(fNew, row.impulse);
        row.impulse = fNew;
        v.template Apply<kSideB>(row, pRowB, c.mA, c.mB, fDelta);
    }
}

void VnContactSolver::SolveManifolds(ContactManifoldCache& cache, float fDt, uint32_t uiIterations,
                                     uint32_t uiImpactIterations)
{
    m_fDt = fDt;
    GatherGroups(cache, fDt);
    WarmStart();
    SolverBody* pBodies = m_Bodies.data();
    OrderForQuads();
    BuildUnits();
    SolverContact* pContacts = m_Contacts.data();
    const SolverGroup* pGroups = m_Groups.data();
    auto load = [pBodies](const SolverGroup& g) {
        return Velocities{pBodies[g.a].v, pBodies[g.a].w, pBodies[g.b].v, pBodies[g.b].w};
    };
    auto store = [pBodies](const SolverGroup& g, const Velocities& v) {
        // Only a side that took impulses is written: the ground's slot, read
        // by every manifold on it, then chains none to the next.
        if (g.bWritesA) {
            pBodies[g.a].v = v.vA;
            pBodies[g.a].w = v.wA;
        }
        if (g.bWritesB) {
            pBodies[g.b].v = v.vB;
            pBodies[g.b].w = v.wB;
        }
    };
    SortUnits(uiImpactIterations);
    PairAllQuads();
    const std::vector<SolverUnit>* pUnits = &m_Units;
    auto pass = [&](auto&& solvePoint, auto&& solveQuadPoint, bool bBlocks) {
        const SolverUnit* pList = pUnits->data();
        const size_t uiUnits = pUnits->size();
        for (size_t i = 0; i < uiUnits; ++i) {
            const SolverUnit& unit = pList[i];
            if (unit.bWithNext) {
                const SolverQuad& q0 = m_Quads[unit.index];
                const SolverQuad& q1 = m_Quads[pList[++i].index];
                if (q0.bMotionlessB) {
                    SolvePair(solveQuadPoint, q0, q1, std::integral_constant<int, SIDE_B_NONE>());
                } else if (q0.writesB) {
                    SolvePair(solveQuadPoint, q0, q1, std::integral_constant<int, SIDE_B_WRITE>());
                } else {
                    SolvePair(solveQuadPoint, q0, q1, std::integral_constant<int, SIDE_B_READ>());
                }
                continue;
            }
            if (unit.bQuad) {
                const SolverQuad& q = m_Quads[unit.index];
                QuadVelocities v = LoadQuad(q);
                QuadPoint* pPoints = m_QuadPoints.data() + q.first;
                if (q.bMotionlessB) {
                    for (uint32_t k = 0; k < q.steps; ++k)
                        solveQuadPoint(pPoints[k], nullptr, v, std::integral_constant<int, SIDE_B_NONE>());
                } else if (q.writesB) {
                    const QuadPointB* pPointsB = m_QuadPointsB.data() + q.firstB;
                    for (uint32_t k = 0; k < q.steps; ++k)
                        solveQuadPoint(pPoints[k], pPointsB + k, v, std::integral_constant<int, SIDE_B_WRITE>());
                } else {
                    const QuadPointB* pPointsB = m_QuadPointsB.data() + q.firstB;
                    for (uint32_t k = 0; k < q.steps; ++k)
                        solveQuadPoint(pPoints[k], pPointsB + k, v, std::integral_constant<int, SIDE_B_READ>());
                }
                StoreQuad(q, v);
            } else {
                const SolverGroup& g = pGroups[unit.index];
                Velocities v = load(g);
                if (!(bBlocks && g.bBlock && SolveBlock(pContacts + g.first, g.count, v, m_BlockCaches[g.block])))
                    for (uint32_t k = 0; k < g.count; ++k) solvePoint(pContacts[g.first + k], v);
                store(g, v);
            }
        }
    };
    auto solveNormal = [](SolverContact& c, Velocities& v) {
        SolverRow& row = c.rows[0];
        const float vn = v.Along(row);
        const float fSum = row.impulse + (c.restitutionVelocity - vn) * row.rowMass + c.biasVelocity * row.rowMass;
        const float fNew = fSum > 0.0f ? fSum : 0.0f; // as fmax: NaN gives 0
        const float fDelta = fNew - row.impulse;
        row.impulse = fNew;
        v.Apply(row, fDelta);
    };
    auto solveNormalQuad = [](QuadPoint& c, const QuadPointB* pB, QuadVelocities& v, auto eSideB) {
        constexpr int kSideB = decltype(eSideB)::value;
        QuadRow& row = c.rows[0];
        const QuadRowB* pRowB = kSideB == SIDE_B_NONE ? nullptr : &pB->rows[0];
        const __m128 vn = v.template Along<kSideB>(row, pRowB);
        const __m128 fSum = _mm_add_ps(_mm_add_ps(row.impulse, _mm_mul_ps(_mm_sub_ps(c.rv, vn), row.rowMass)),
                                       _mm_mul_ps(c.bias, row.rowMass));
        // maxps answers its second operand unless the first is greater: NaN
        // gives 0, as the single point's fmax.
        const __m128 fNew = _mm_max_ps(fSum, _mm_setzero_ps());
        const __m128 fDelta = _mm_sub_ps(fNew, row.impulse);
        row.impulse = fNew;
        v.template Apply<kSideB>(row, pRowB, c.mA, c.mB, fDelta);
    };
    // A box landing on a box that other boxes hold up goes on for as many
    // iterations again, with what holds it up: with fewer, the box landed on
    // turned a little under the landing box's load while the passes carried
    // it down the pile, and the landing box's friction took the turn as a
    // slide, throwing it off the pile (a box dropped from 2 m onto a column,
    // its centre 30 cm off the column's axis, left at 0.35 m/s).
    const uint32_t uiImpact = m_ImpactUnits.empty() ? 0u : uiImpactIterations;
    const uint32_t uiAll = uiIterations + uiImpact + (m_PileUnits.empty() ? 0u : uiImpact);
    for (uint32_t it = 0; it < uiAll; ++it) {
        if (it == uiIterations) pUnits = &m_ImpactUnits;
        if (it == uiIterations + uiImpact) pUnits = &m_PileUnits;
        pass(solveNormal, solveNormalQuad, true);
        pass([](SolverContact& c, Velocities& v) { SolveFriction(c, v); },
             [](QuadPoint& c, const QuadPointB* pB, QuadVelocities& v, auto eSideB) {
                 SolveFrictionQuad(c, pB, v, eSideB);
             },
             false);
    }
    // More passes of the normal rows (FINAL_NORMAL_PASSES): the last
    // friction pass left the points' approach as friction made it, and a box
    // bearing a stack sank by it each step (the positions' pass lifted it
    // back, a step behind), so that stacks rocked on their corners and fell
    // asleep with one corner a millimetre or two deep. Contacts made for one
    // step (a vehicle's wheels) are left as the passes leave them: their
    // friction is the grip that holds the car's line.
    pUnits = &m_FinalUnits;
    for (int k = 0; k < FINAL_NORMAL_PASSES; ++k) pass(solveNormal, solveNormalQuad, true);
    StoreImpulses();
    CarryUp(fDt);
    for (const GroupPoint& gp : m_GroupPoints) KeepAnchors(*gp.point);
    if (!m_PushUnits.empty()) {
        // The positions' pass: the same normal rows over pseudo velocities
        // that start at 0, asking each touching point to move apart by its
        // push over the step. They move the bodies in this step's
        // integration and are gone after it, so a body pushed out of another
        // keeps no speed from it (a stack comes to rest on its faces instead
        // of bobbing on its bias).
        StartPushes();
        pUnits = &m_PushUnits;
        for (uint32_t it = 0; it < PUSH_PASSES; ++it) pass(solveNormal, solveNormalQuad, false);
        StorePushes();
    }
    for (size_t i = 1; i < m_Bodies.size(); ++i) m_BodyOwners[i]->solverSlot = 0;
}

// Which units go on through the impact iterations and which are pushed apart.
void VnContactSolver::SortUnits(uint32_t uiImpactIterations)
{
    m_ImpactUnits.clear();
    m_PileUnits.clear();
    m_PushUnits.clear();
    m_FinalUnits.clear();
    for (const SolverUnit& unit : m_Units) {
        bool bBounces = false, bPushes = false, bOneStep = false;
        if (unit.bQuad) {
            const SolverQuad& q = m_Quads[unit.index];
            for (uint32_t l = 0; l < q.groups; ++l) {
                bBounces |= m_Groups[q.group + l].bBounces;
                bPushes |= m_Groups[q.group + l].bPushes;
                bOneStep |= m_Groups[q.group + l].bOneStep;
            }
        } else {
            bBounces = m_Groups[unit.index].bBounces;
            bPushes = m_Groups[unit.index].bPushes;
            bOneStep = m_Groups[unit.index].bOneStep;
        }
        // A unit that holds up a body that lands goes on with it: left out, the body a box lands on
        // was free during the impact iterations, pressed down and turned under the landing box.
        uint8_t uiHolds = 0;
        auto holds = [this](const SolverGroup& g) {
            return std::max(g.bWritesA ? m_Landing[g.a] : uint8_t{0}, g.bWritesB ? m_Landing[g.b] : uint8_t{0});
        };
        if (unit.bQuad) {
            const SolverQuad& q = m_Quads[unit.index];
            for (uint32_t l = 0; l < q.groups; ++l) uiHolds = std::max(uiHolds, holds(m_Groups[q.group + l]));
        } else {
            uiHolds = holds(m_Groups[unit.index]);
        }
        if ((bBounces || uiHolds) && uiImpactIterations) m_ImpactUnits.push_back(unit);
        if (uiHolds == 2 && uiImpactIterations) m_PileUnits.push_back(unit);
        if (bPushes) m_PushUnits.push_back(unit);
        if (!bOneStep) m_FinalUnits.push_back(unit);
    }
}

// Two quads' points side by side (PairQuads), then the rest of the longer.
template <class SolveQuadPoint, class SideTag>
void VnContactSolver::SolvePair(SolveQuadPoint& solveQuadPoint, const SolverQuad& q0, const SolverQuad& q1,
                                SideTag eSideB)
{
    constexpr bool bReadsB = decltype(eSideB)::value != SIDE_B_NONE;
    QuadVelocities v0 = LoadQuad(q0), v1 = LoadQuad(q1);
    QuadPoint* p0 = m_QuadPoints.data() + q0.first;
    QuadPoint* p1 = m_QuadPoints.data() + q1.first;
    const QuadPointB* b0 = bReadsB ? m_QuadPointsB.data() + q0.firstB : nullptr;
    const QuadPointB* b1 = bReadsB ? m_QuadPointsB.data() + q1.firstB : nullptr;
    const uint32_t uiBoth = std::min(q0.steps, q1.steps);
    for (uint32_t k = 0; k < uiBoth; ++k) {
        solveQuadPoint(p0[k], bReadsB ? b0 + k : nullptr, v0, eSideB);
        solveQuadPoint(p1[k], bReadsB ? b1 + k : nullptr, v1, eSideB);
    }
    for (uint32_t k = uiBoth; k < q0.steps; ++k) solveQuadPoint(p0[k], bReadsB ? b0 + k : nullptr, v0, eSideB);
    for (uint32_t k = uiBoth; k < q1.steps; ++k) solveQuadPoint(p1[k], bReadsB ? b1 + k : nullptr, v1, eSideB);
    StoreQuad(q0, v0);
    StoreQuad(q1, v1);
}

void VnContactSolver::PairAllQuads()
{
    m_QuadFootprints.resize(m_Quads.size());
    for (const SolverUnit& unit : m_Units)
        if (unit.bQuad) m_QuadFootprints[unit.index] = FootprintOf(unit);
    for (std::vector<SolverUnit>* pList : {&m_Units, &m_ImpactUnits, &m_PileUnits, &m_PushUnits, &m_FinalUnits})
        PairQuads(*pList);
}

VnContactSolver::Footprint VnContactSolver::FootprintOf(const SolverUnit& unit) const
{
    Footprint f{{}, 0, 0, -1, {0, 0, 0, 0}, {0, 0, 0, 0}};
    auto add = [&f](uint32_t uiSlot, bool bWrites) {
        f.writes |= bWrites ? 1u << f.count : 0u;
        f.slots[f.count++] = uiSlot;
        const uint64_t uiBit = uint64_t{1} << (uiSlot & 63u);
        f.reads[(uiSlot >> 6) & 3u] |= uiBit;
        if (bWrites) f.written[(uiSlot >> 6) & 3u] |= uiBit;
    };
    if (!unit.bQuad) {
        const SolverGroup& g = m_Groups[unit.index];
        add(g.a, g.bWritesA);
        add(g.b, g.bWritesB);
        return f;
    }
    const SolverQuad& q = m_Quads[unit.index];
    for (uint32_t l = 0; l < q.groups; ++l) {
        add(q.a[l], (q.writesA >> l & 1u) != 0);
        add(q.b[l], (q.writesB >> l & 1u) != 0);
    }
    f.sideB = q.bMotionlessB ? SIDE_B_NONE : (q.writesB ? SIDE_B_WRITE : SIDE_B_READ);
    return f;
}

void VnContactSolver::PairQuads(std::vector<SolverUnit>& units) const
{
    auto footprint = [this](const SolverUnit& unit) {
        return unit.bQuad ? m_QuadFootprints[unit.index] : FootprintOf(unit);
    };
    // Whether the two units can be solved in either order: neither writes a slot the other reads.
    auto commute = [](const Footprint& x, const Footprint& y) {
        uint64_t uiMeet = 0;
        for (int w = 0; w < 4; ++w) uiMeet |= (x.written[w] & y.reads[w]) | (y.written[w] & x.reads[w]);
        if (!uiMeet) return true;
        for (uint32_t i = 0; i < x.count; ++i)
            for (uint32_t j = 0; j < y.count; ++j)
                if (x.slots[i] == y.slots[j] && ((x.writes >> i | y.writes >> j) & 1u)) return false;
        return true;
    };
    for (SolverUnit& unit : units) unit.bWithNext = false;
    for (size_t i = 0; i + 1 < units.size(); ++i) {
        if (!units[i].bQuad) continue;
        const Footprint& fx = m_QuadFootprints[units[i].index];
        // The first quad of the next few that meets its second bodies as x
        // does and commutes with x and with every unit it passes on the way
        // is brought to x's side.
        const size_t uiEnd = std::min(units.size(), i + 1 + PAIR_LOOKAHEAD);
        for (size_t j = i + 1; j < uiEnd; ++j) {
            if (!units[j].bQuad) continue;
            const Footprint& fj = m_QuadFootprints[units[j].index];
            bool bFree = fj.sideB == fx.sideB && commute(fx, fj);
            for (size_t k = i + 1; k < j && bFree; ++k) bFree = commute(footprint(units[k]), fj);
            if (!bFree) continue;
            std::rotate(units.begin() + static_cast<std::ptrdiff_t>(i + 1),
                        units.begin() + static_cast<std::ptrdiff_t>(j),
                        units.begin() + static_cast<std::ptrdiff_t>(j + 1));
            units[i].bWithNext = true;
            ++i; // the one brought up is taken: it pairs with none after it
            break;
        }
    }
}

// The solve's impulses back into their points, and its velocities into the bodies.
void VnContactSolver::StoreImpulses()
{
    // The quads' impulses back into their points.
    for (const SolverQuad& q : m_Quads) {
        for (uint32_t k = 0; k < q.steps; ++k) {
            const QuadPoint& c = m_QuadPoints[q.first + k];
            alignas(16) float f[3][4];
            for (int r = 0; r < 3; ++r) _mm_store_ps(f[r], c.rows[r].impulse);
            for (int l = 0; l < 4; ++l) {
                VnContactPoint* pPoint = c.sources[l];
                if (!pPoint) continue;
                pPoint->normalImpulse = f[0][l];
                pPoint->lastImpulse = f[0][l];
                pPoint->friction1.rowImpulse = f[1][l];
                pPoint->friction2.rowImpulse = f[2][l];
            }
        }
    }

    for (const SolverContact& c : m_Contacts) {
        c.point->normalImpulse = c.rows[0].impulse;
        c.point->lastImpulse = c.rows[0].impulse;
        c.point->friction1.rowImpulse = c.rows[1].impulse;
        c.point->friction2.rowImpulse = c.rows[2].impulse;
    }
    for (size_t i = 1; i < m_Bodies.size(); ++i) {
        VnSgBodyNode* pBody = m_BodyOwners[i];
        if (pBody->IsStatic()) continue;
        Unload3(m_Bodies[i].v, pBody->linearVelocity);
        Unload3(m_Bodies[i].w, pBody->angularVelocity);
    }
}

// A last pass over the faces that rest on a body whose motion is imposed
// (a platform or lift: a body that moves but that impulses do not move), and
// on the bodies those carry, from the lowest up, each face's points moving
// only the body on top: what the body under it does is taken as given, so
// the platform's motion reaches the top in this one pass. The passes before
// carry a change of speed up a tower by about half a box each: a ten-box
// tower on a platform speeding up at 0.55 m/s2 was left behind by its
// platform a few millimetres a step at the top, the boxes slid on one
// another and the tower fell. The normal rows go with the friction rows: the
// friction under a box turns it, which alone tipped the boxes. A face that
// has just touched (a landing) is left to the passes before. Stacks on the
// ground, or on a platform standing still, are left as the passes before
// leave them: run on them the pass made settling stacks take longer to
// sleep, and the noise of a bottom box carried to the top made a stack
// kept awake walk.
void VnContactSolver::CarryUp(float fDt)
{
    m_Carried.clear();
    for (uint32_t i = 0; i < m_Groups.size(); ++i) {
        const SolverGroup& g = m_Groups[i];
        if (g.bBounces || g.bOneStep || !g.pA || !g.pB) continue;
        const float fUp = m_GroupPoints[g.points].point->normal.y;
        // The normal points from B to A: A rests on B when it points up.
        const bool bOnB = fUp > CARRY_UP;
        if (!bOnB && !(fUp < -CARRY_UP)) continue;
        VnSgBodyNode* pUpper = bOnB ? g.pA : g.pB;
        VnSgBodyNode* pLower = bOnB ? g.pB : g.pA;
        if (!(bOnB ? g.bWritesA : g.bWritesB) || pUpper->IsStatic() || pUpper->IsSimulationSuspended()) continue;
        if (pLower->IsStatic() || pLower->IsSimulationSuspended()) continue;
        bool bNew = false;
        for (uint32_t k = 0; k < g.count && !bNew; ++k) {
            const VnContactPoint& p = *m_GroupPoints[g.points + k].point;
            bNew = !(p.flags & VN_CONTACT_REFILLED) && p.age < 1.5f * fDt;
        }
        if (!bNew) m_Carried.emplace_back(pLower->centreTransform.vTran.y, i);
    }
    // Only a face on a moving platform starts the pass (what rides it
    // follows); without one, nothing is carried and the sort is spared.
    auto driven = [this](const std::pair<float, uint32_t>& carried) {
        const SolverGroup& g = m_Groups[carried.second];
        const VnSgBodyNode* pLower = m_GroupPoints[g.points].point->normal.y > 0.0f ? g.pB : g.pA;
        return pLower->inverseMass == 0.0f && pLower->linearVelocity.LengthSq3() >= CARRY_SPEED * CARRY_SPEED;
    };
    if (std::none_of(m_Carried.begin(), m_Carried.end(), driven)) return;
    std::sort(m_Carried.begin(), m_Carried.end());
    // By slot: the body rides on a moving platform (directly or on others).
    m_Riding.assign(m_Bodies.size(), 0);
    for (const auto& carried : m_Carried) {
        const SolverGroup& g = m_Groups[carried.second];
        const bool bOnB = m_GroupPoints[g.points].point->normal.y > 0.0f;
        VnSgBodyNode* pUpper = bOnB ? g.pA : g.pB;
        if (!driven(carried) && !m_Riding[bOnB ? g.b : g.a]) continue;
        m_Riding[bOnB ? g.a : g.b] = 1;
        const float fSign = bOnB ? 1.0f : -1.0f;
        for (uint32_t it = 0; it < CARRY_PASSES; ++it) {
            for (uint32_t k = 0; k < g.count; ++k) {
                const GroupPoint& gp = m_GroupPoints[g.points + k];
                VnContactPoint& p = *gp.point;
                if (Mode(p) != 0 || !(bOnB ? gp.bApplyA : gp.bApplyB)) continue;
                const VnVector4& r = bOnB ? p.rA : p.rB;
                // The upper body's share of the normal row alone.
                const float fNormalDen = Denominator(pUpper, r, p.normal);
                if (fNormalDen > 0.0f) {
                    const float vn = RelativeVelocity(g.pA, g.pB, p).Dot3(p.normal);
                    const float fSum = p.normalImpulse + (p.restitutionVelocity + VelocityBias(p) - vn) / fNormalDen;
                    const float fNew = fSum > 0.0f ? fSum : 0.0f;
                    const float fDelta = fNew - p.normalImpulse;
                    if (std::isfinite(fDelta) && fDelta != 0.0f) {
                        p.normalImpulse = fNew;
                        pUpper->ApplyImpulse(p.normal * (fSign * fDelta), r, 0);
                    }
                }
                if ((p.friction == 0.0f && p.secondFriction == 0.0f) || !(p.normalImpulse > 0.0f)) continue;
                const float fLimit = p.friction * p.normalImpulse;
                for (VnContactRow* pRow : {&p.friction1, &p.friction2}) {
                    const VnVector4& d = pRow->direction;
                    const float fDen = Denominator(pUpper, r, d);
                    if (!(fDen > 0.0f)) continue;
                    const float vt = RelativeVelocity(g.pA, g.pB, p).Dot3(d) - AnchorVelocity(p, d, fDt);
                    float fNew = pRow->rowImpulse - vt / fDen;
                    fNew = fNew < -fLimit ? -fLimit : (fNew > fLimit ? fLimit : fNew);
                    const float fDelta = fNew - pRow->rowImpulse;
                    if (!std::isfinite(fDelta) || fDelta == 0.0f) continue;
                    pRow->rowImpulse = fNew;
                    pUpper->ApplyImpulse(d * (fSign * fDelta), r, 0);
                }
            }
        }
    }
}

// The rows over pseudo velocities that start at 0, each touching point asking for its push.
void VnContactSolver::StartPushes()
{
    for (SolverBody& b : m_Bodies) b.v = b.w = _mm_setzero_ps();
    for (SolverContact& c : m_Contacts) {
        c.rows[0].impulse = 0.0f;
        c.restitutionVelocity = 0.0f;
        c.biasVelocity = c.pushVelocity;
    }
    for (QuadPoint& c : m_QuadPoints) {
        c.rows[0].impulse = _mm_setzero_ps();
        c.rv = _mm_setzero_ps();
        c.bias = c.push;
    }
}

void VnContactSolver::StorePushes()
{
    for (size_t i = 1; i < m_Bodies.size(); ++i) {
        VnSgBodyNode* pBody = m_BodyOwners[i];
        if (pBody->IsStatic()) continue;
        VnVector4 v, w;
        Unload3(m_Bodies[i].v, v);
        Unload3(m_Bodies[i].w, w);
        pBody->pseudoLinearVelocity += v;
        pBody->pseudoAngularVelocity += w;
    }
}

void VnContactSolver::WarmStart()
{
    for (const SolverGroup& g : m_Groups) {
        // Neither side takes impulses: the solve changes nothing, and the
        // points keep what they gave when their bodies last moved.
        if (!g.bWritesA && !g.bWritesB) continue;
        for (uint32_t k = 0; k < g.count; ++k) {
            const GroupPoint& gp = m_GroupPoints[g.first + k];
            VnContactPoint& p = *gp.point;
            float fWarm = 0.0f;
            // Not a point still apart by more than a lifted corner's
            // millimetre (a face resting on the ground has corners a
            // hair's breadth apart at the step's start; left cold, they
            // took the load from the others in a jolt every few seconds and
            // a stack kept awake walked), nor one made for this step alone
            // (the vehicles' wheels add theirs afresh each step), nor a
            // manifold that bounces: the impulse of a landing given again at
            // the next step would throw the body off (a crate landing on a
            // crate turned and slid off it by a centimetre).
            const bool bApart = (p.flags & VN_CONTACT_SPECULATIVE) && !(p.depth > -LIFTED_DEPTH);
            if (!(p.flags & VN_CONTACT_DROP) && !bApart && p.lastImpulse > 0.0f && !g.bBounces)
                fWarm = WARM_START * p.lastImpulse;
            // The step's impulse starts from the warm share alone, not from
            // the sum of every step before: clamped at 0 above such a sum, a
            // resting point could pull its bodies together by as much as it
            // ever pushed, and its friction limit grew with every step it
            // lasted (a crate on a crate held like glue).
            p.normalImpulse = 0.0f;
            p.friction1.rowImpulse = p.friction2.rowImpulse = 0.0f;
            if (!(fWarm > 0.0f) || !std::isfinite(fWarm)) continue;
            p.normalImpulse = fWarm;
            // Friction starts from none: the anchors hold a sticking point
            // (AnchorVelocity). Started from the last steps' friction (kept
            // as a world vector on directions chosen afresh each step), a
            // stack kept awake rocked on it and walked off its base.
            VnVector4 total = p.normal * fWarm;
            total.w = 0.0f;
            const uint32_t uiMode = Mode(p);
            if (gp.bApplyA) {
                SolverBody& b = m_Bodies[g.a];
                if (uiMode != 2) b.v = _mm_add_ps(b.v, Load3(total * g.pA->inverseMass));
                if (uiMode != 1)
                    b.w = _mm_add_ps(b.w, Load3(VnPhysMulRows(p.rA.Cross3(total), g.pA->worldInverseInertia)));
            }
            if (gp.bApplyB) {
                SolverBody& b = m_Bodies[g.b];
                if (uiMode != 2) b.v = _mm_sub_ps(b.v, Load3(total * g.pB->inverseMass));
                if (uiMode != 1)
                    b.w = _mm_sub_ps(b.w, Load3(VnPhysMulRows(p.rB.Cross3(total), g.pB->worldInverseInertia)));
            }
        }
    }
}

namespace
{
// Solving (K + e I) x = b for a symmetric n x n K, n at most 4, by Gaussian
// elimination in doubles; the small e makes the system of a face's four
// points (three freedoms for four rows) solvable, picking the even share.
// Factor eliminates K once (unsolvable when a pivot is not above 0) and
// Solve then takes any b through the same operations.
template <typename Factor>
void FactorSmall(double (&k)[4][4], uint32_t n, Factor& out)
{
    double fTrace = 0.0;
    for (uint32_t i = 0; i < n; ++i) fTrace += k[i][i];
    const double e = 1e-3 * fTrace / n;
    for (uint32_t i = 0; i < n; ++i) k[i][i] += e;
    out.bSolvable = false;
    for (uint32_t c = 0; c < n; ++c) {
        if (!(k[c][c] > 0.0)) return;
        for (uint32_t r = c + 1; r < n; ++r) {
            const double f = k[r][c] / k[c][c];
            for (uint32_t j = c; j < n; ++j) k[r][j] -= f * k[c][j];
            out.f[r][c] = f;
        }
    }
    for (uint32_t r = 0; r < n; ++r)
        for (uint32_t j = r; j < n; ++j) out.u[r][j] = k[r][j];
    out.bSolvable = true;
}

template <typename Factor>
void SolveSmall(const Factor& factor, double (&b)[4], uint32_t n)
{
    for (uint32_t c = 0; c < n; ++c)
        for (uint32_t r = c + 1; r < n; ++r) b[r] -= factor.f[r][c] * b[c];
    for (uint32_t c = n; c-- > 0;) {
        for (uint32_t j = c + 1; j < n; ++j) b[c] -= factor.u[c][j] * b[j];
        b[c] /= factor.u[c][c];
    }
}
} // namespace

bool VnContactSolver::SolveBlock(SolverContact* pContacts, uint32_t uiCount, Velocities& v, BlockCache& cache)
{
    // The change of row i's velocity for a unit impulse on row j (Apply, then Along).
    double(&k)[4][4] = cache.k;
    if (!cache.bK) {
        for (uint32_t i = 0; i < uiCount; ++i) {
            const SolverRow& ri = pContacts[i].rows[0];
            for (uint32_t j = 0; j < uiCount; ++j) {
                const SolverRow& rj = pContacts[j].rows[0];
                auto dot = [](__m128 p, __m128 q) {
                    const __m128 m = _mm_mul_ps(p, q);
                    const __m128 t = _mm_add_ps(m, _mm_movehl_ps(m, m));
                    return static_cast<double>(_mm_cvtss_f32(_mm_add_ss(t, _mm_shuffle_ps(t, t, 1))));
                };
                k[i][j] = dot(ri.lin, rj.lin) * (static_cast<double>(rj.mA) + rj.mB) + dot(ri.angA, rj.impAngA) +
                          dot(ri.angB, rj.impAngB);
            }
        }
        cache.bK = true;
    }
    double c[4];
    for (uint32_t i = 0; i < uiCount; ++i) {
        const SolverContact& ci = pContacts[i];
        c[i] = static_cast<double>(ci.restitutionVelocity) + ci.biasVelocity - v.Along(ci.rows[0]);
    }
    // The points' totals x: those that press (x > 0) reach their asked
    // velocity, the others take none and are left no faster towards each
    // other than asked. With c the asked change plus K times the totals so
    // far, the pressing set S solves K_SS x_S = c_S, and each point left out
    // needs K_iS x_S >= c_i. Every set is tried, the largest first (at most
    // fifteen for four points). Solving the even answer and stopping where
    // the first impulse reached 0 left a face whose one point let go solved
    // one by one, and the result hung on the last hundredth of a millimetre:
    // a crate resting on two triangles of a floor took a landing crate's load
    // on one triangle's points or on the other's, as the steps before had
    // left them, and with two more normal passes both were kicked sideways
    // by up to a centimetre.
    for (uint32_t i = 0; i < uiCount; ++i)
        for (uint32_t j = 0; j < uiCount; ++j) c[i] += k[i][j] * pContacts[j].rows[0].impulse;
    const uint32_t uiAll = (1u << uiCount) - 1u;
    for (int iSize = static_cast<int>(uiCount); iSize > 0; --iSize) {
        for (uint32_t uiSet = uiAll; uiSet > 0; --uiSet) {
            if (std::popcount(uiSet) != iSize) continue;
            uint32_t index[4], n = 0;
            for (uint32_t i = 0; i < uiCount; ++i)
                if (uiSet & (1u << i)) index[n++] = i;
            BlockFactor& factor = cache.sets[uiSet];
            if (!(cache.uiFactored & (1u << uiSet))) {
                double ks[4][4];
                for (uint32_t a = 0; a < n; ++a)
                    for (uint32_t b = 0; b < n; ++b) ks[a][b] = k[index[a]][index[b]];
                FactorSmall(ks, n, factor);
                cache.uiFactored = static_cast<uint16_t>(cache.uiFactored | (1u << uiSet));
            }
            if (!factor.bSolvable) continue;
            double xs[4];
            for (uint32_t a = 0; a < n; ++a) xs[a] = c[index[a]];
            SolveSmall(factor, xs, n);
            double x[4] = {0.0, 0.0, 0.0, 0.0};
            bool bFits = true;
            for (uint32_t a = 0; a < n && bFits; ++a) {
                bFits = std::isfinite(xs[a]) && xs[a] >= 0.0;
                x[index[a]] = xs[a];
            }
            for (uint32_t i = 0; i < uiCount && bFits; ++i) {
                if (uiSet & (1u << i)) continue;
                double f = 0.0;
                for (uint32_t a = 0; a < n; ++a) f += k[i][index[a]] * xs[a];
                bFits = f >= c[i] - 1e-9 * (1.0 + std::fabs(c[i]));
            }
            if (!bFits) continue;
            for (uint32_t i = 0; i < uiCount; ++i) {
                SolverRow& row = pContacts[i].rows[0];
                const float fNew = static_cast<float>(x[i]);
                const float fDelta = fNew - row.impulse;
                row.impulse = fNew;
                v.Apply(row, fDelta);
            }
            return true;
        }
    }
    return false;
}

// --- quads ---

// Groups in order; a run of up to four that share no body taking impulses
// is one quad, its rows built straight into the lanes, and any other group
// is solved alone from its contacts.
// Groups that share no body taking impulses commute: solved in either
// order they give the same velocities to the bit. A group is brought
// forward, past groups it commutes with, to fill the four lanes of a quad:
// in the order the objects were made, a column's faces each share a box
// with the next and were solved one by one.
void VnContactSolver::OrderForQuads()
{
    auto touches = [](const SolverGroup& w, const SolverGroup& r) {
        return (w.bWritesA && (w.a == r.a || w.a == r.b)) || (w.bWritesB && (w.b == r.a || w.b == r.b));
    };
    auto commute = [&touches](const SolverGroup& x, const SolverGroup& y) { return !touches(x, y) && !touches(y, x); };
    const size_t uiGroups = m_Groups.size();
    m_Ordered.clear();
    m_Taken.assign(uiGroups, 0);
    size_t i = 0;
    while (i < uiGroups) {
        if (m_Taken[i]) {
            ++i;
            continue;
        }
        const size_t uiFirst = m_Ordered.size();
        m_Ordered.push_back(m_Groups[i]);
        m_Taken[i] = 1;
        if (m_Groups[i].bBlock) continue;
        const size_t uiEnd = std::min(uiGroups, i + 1 + QUAD_LOOKAHEAD);
        for (size_t j = i + 1; j < uiEnd && m_Ordered.size() - uiFirst < 4; ++j) {
            const SolverGroup& h = m_Groups[j];
            if (m_Taken[j] || h.bBlock) continue;
            bool bFree = true;
            for (size_t k = uiFirst; k < m_Ordered.size() && bFree; ++k) bFree = commute(m_Ordered[k], h);
            // It passes the groups left between: it has to commute with them too.
            for (size_t k = i + 1; k < j && bFree; ++k)
                if (!m_Taken[k]) bFree = commute(m_Groups[k], h);
            if (!bFree) continue;
            m_Ordered.push_back(h);
            m_Taken[j] = 1;
        }
    }
    m_Groups.swap(m_Ordered);
}

void VnContactSolver::BuildUnits()
{
    m_Units.clear();
    m_BlockCaches.clear();
    m_Quads.clear();
    m_QuadPoints.clear();
    m_QuadPointsB.clear();
    // A group reads its two slots and writes the ones it gives impulses to.
    auto touches = [](const SolverGroup& w, const SolverGroup& r) {
        return (w.bWritesA && (w.a == r.a || w.a == r.b)) || (w.bWritesB && (w.b == r.a || w.b == r.b));
    };
    const size_t uiGroups = m_Groups.size();
    size_t i = 0;
    while (i < uiGroups) {
        size_t n = 1;
        while (n < 4 && i + n < uiGroups) {
            const SolverGroup& h = m_Groups[i + n];
            bool bFree = true;
            for (size_t k = 0; k < n && bFree; ++k)
                bFree = !touches(m_Groups[i + k], h) && !touches(h, m_Groups[i + k]);
            if (!bFree || h.bBlock) break;
            ++n;
        }
        if (n == 1 || m_Groups[i].bBlock) {
            n = 1;
            if (m_Groups[i].bBlock) {
                m_Groups[i].block = static_cast<uint32_t>(m_BlockCaches.size());
                m_BlockCaches.emplace_back();
            }
            BuildContacts(m_Groups[i]);
            m_Units.push_back(SolverUnit{false, static_cast<uint32_t>(i)});
            ++i;
            continue;
        }
        m_Units.push_back(SolverUnit{true, static_cast<uint32_t>(m_Quads.size())});
        BuildQuad(i, n);
        i += n;
    }
}

void VnContactSolver::BuildQuad(size_t uiGroup, size_t uiCount)
{
    SolverQuad q{};
    q.first = static_cast<uint32_t>(m_QuadPoints.size());
    q.group = static_cast<uint32_t>(uiGroup);
    q.groups = static_cast<uint32_t>(uiCount);
    for (size_t l = 0; l < uiCount; ++l) {
        const SolverGroup& g = m_Groups[uiGroup + l];
        q.a[l] = g.a;
        q.b[l] = g.b;
        q.writesA |= g.bWritesA ? 1u << l : 0u;
        q.writesB |= g.bWritesB ? 1u << l : 0u;
        q.steps = g.count > q.steps ? g.count : q.steps;
    }
    // Motionless second bodies: none takes impulses in any group (static,
    // asleep or no body), so nothing changes their velocities during the
    // solve, and those are 0.
    q.bMotionlessB = true;
    for (size_t l = 0; l < uiCount && q.bMotionlessB; ++l) {
        const VnSgBodyNode* pB = m_Groups[uiGroup + l].pB;
        if (pB && !pB->IsStatic() && !pB->IsSimulationSuspended()) q.bMotionlessB = false;
        const SolverBody& body = m_Bodies[q.b[l]];
        const __m128 still = _mm_and_ps(_mm_cmpeq_ps(body.v, _mm_setzero_ps()), _mm_cmpeq_ps(body.w, _mm_setzero_ps()));
        if (_mm_movemask_ps(still) != 0xF) q.bMotionlessB = false;
    }
    m_QuadPoints.resize(q.first + q.steps);
    q.firstB = static_cast<uint32_t>(m_QuadPointsB.size());
    if (!q.bMotionlessB) m_QuadPointsB.resize(q.firstB + q.steps);
    // The rows are worked out four lanes at a time with the single point's
    // operations in its order (the same values), from the lanes' vectors
    // turned into x, y and z across the lanes.
    const __m128 zero = _mm_setzero_ps();
    auto split = [](__m128 r0, __m128 r1, __m128 r2, __m128 r3, __m128(&out)[3]) {
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        out[0] = r0;
        out[1] = r1;
        out[2] = r2;
    };
    // Each lane's inverse inertia per side, row by row (zero without a body).
    __m128 inertia[2][3][3];
    for (int side = 0; side < (q.bMotionlessB ? 1 : 2); ++side) {
        const VnMatrix44* pM[4] = {nullptr, nullptr, nullptr, nullptr};
        for (size_t l = 0; l < uiCount; ++l) {
            const SolverGroup& g = m_Groups[uiGroup + l];
            const VnSgBodyNode* pBody = side == 0 ? g.pA : g.pB;
            if (pBody) pM[l] = &pBody->worldInverseInertia;
        }
        for (int r = 0; r < 3; ++r) {
            auto row = [&](int l) {
                return pM[l] ? _mm_loadu_ps(&(r == 0 ? pM[l]->vRowX : (r == 1 ? pM[l]->vRowY : pM[l]->vRowZ)).x) : zero;
            };
            split(row(0), row(1), row(2), row(3), inertia[side][r]);
        }
    }
    for (uint32_t k = 0; k < q.steps; ++k) {
        QuadPoint& c = m_QuadPoints[q.first + k];
        const GroupPoint* pPoints[4] = {nullptr, nullptr, nullptr, nullptr};
        alignas(16) float rv[4] = {}, bias[4] = {}, push[4] = {}, friction[4] = {}, mA[4] = {}, mB[4] = {};
        alignas(16) float fbias[2][4] = {};
        alignas(16) float masses[3][4] = {}, impulse[4] = {}, impulse1[4] = {}, impulse2[4] = {};
        alignas(16) uint32_t frictionMask[4] = {}, linMask[4] = {}, impAMask[4] = {}, impBMask[4] = {};
        for (size_t l = 0; l < 4; ++l) {
            c.sources[l] = nullptr;
            if (l >= uiCount) continue;
            const SolverGroup& g = m_Groups[uiGroup + l];
            if (k >= g.count) continue;
            const GroupPoint& gp = m_GroupPoints[g.first + k];
            const VnContactPoint& p = *gp.point;
            pPoints[l] = &gp;
            c.sources[l] = gp.point;
            const uint32_t uiMode = Mode(p);
            rv[l] = p.restitutionVelocity;
            bias[l] = VelocityBias(p);
            push[l] = PushVelocity(p, m_fDt);
            friction[l] = p.friction;
            fbias[0][l] = AnchorVelocity(p, p.friction1.direction, m_fDt);
            fbias[1][l] = AnchorVelocity(p, p.friction2.direction, m_fDt);
            frictionMask[l] = p.friction != 0.0f || p.secondFriction != 0.0f ? ~0u : 0u;
            mA[l] = gp.bApplyA && uiMode != 2 ? g.pA->inverseMass : 0.0f;
            mB[l] = gp.bApplyB && uiMode != 2 ? g.pB->inverseMass : 0.0f;
            masses[0][l] = p.normalMass;
            masses[1][l] = p.friction1.rowMass;
            masses[2][l] = p.friction2.rowMass;
            impulse[l] = p.normalImpulse;
            impulse1[l] = p.friction1.rowImpulse;
            impulse2[l] = p.friction2.rowImpulse;
            linMask[l] = uiMode != 2 ? ~0u : 0u;
            impAMask[l] = gp.bApplyA && uiMode != 1 ? ~0u : 0u;
            impBMask[l] = gp.bApplyB && uiMode != 1 ? ~0u : 0u;
        }
        auto mask = [](const uint32_t(&m)[4]) {
            return _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(m)));
        };
        c.rv = _mm_load_ps(rv);
        c.bias = _mm_load_ps(bias);
        c.push = _mm_load_ps(push);
        c.friction = _mm_load_ps(friction);
        c.frictionBias[0] = _mm_load_ps(fbias[0]);
        c.frictionBias[1] = _mm_load_ps(fbias[1]);
        c.frictionMask = mask(frictionMask);
        const __m128 lin = mask(linMask), impA = mask(impAMask), impB = mask(impBMask);
        auto gather = [&](const VnVector4& (*pField)(const VnContactPoint&), __m128(&out)[3]) {
            auto at = [&](int l) { return pPoints[l] ? _mm_loadu_ps(&pField(*pPoints[l]->point).x) : zero; };
            split(at(0), at(1), at(2), at(3), out);
        };
        __m128 rA[3], rB[3] = {zero, zero, zero}, dirs[3][3];
        gather([](const VnContactPoint& p) -> const VnVector4& { return p.rA; }, rA);
        if (!q.bMotionlessB) gather([](const VnContactPoint& p) -> const VnVector4& { return p.rB; }, rB);
        gather([](const VnContactPoint& p) -> const VnVector4& { return p.normal; }, dirs[0]);
        gather([](const VnContactPoint& p) -> const VnVector4& { return p.friction1.direction; }, dirs[1]);
        gather([](const VnContactPoint& p) -> const VnVector4& { return p.friction2.direction; }, dirs[2]);
        // r x d, as Cross3.
        auto cross = [](const __m128(&r)[3], const __m128(&d)[3], __m128(&out)[3]) {
            out[0] = _mm_sub_ps(_mm_mul_ps(r[1], d[2]), _mm_mul_ps(r[2], d[1]));
            out[1] = _mm_sub_ps(_mm_mul_ps(r[2], d[0]), _mm_mul_ps(r[0], d[2]));
            out[2] = _mm_sub_ps(_mm_mul_ps(r[0], d[1]), _mm_mul_ps(r[1], d[0]));
        };
        // v through the inverse inertia's rows, as VnPhysMulRows, masked.
        auto mulRows = [](const __m128(&v)[3], const __m128(&m)[3][3], __m128 keep, __m128(&out)[3]) {
            for (int x = 0; x < 3; ++x)
                out[x] = _mm_and_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(v[0], m[0][x]), _mm_mul_ps(v[1], m[1][x])),
                                               _mm_mul_ps(v[2], m[2][x])),
                                    keep);
        };
        c.mA = _mm_load_ps(mA);
        c.mB = _mm_load_ps(mB);
        for (int r = 0; r < 3; ++r) {
            QuadRow& row = c.rows[r];
            for (int x = 0; x < 3; ++x) row.lin[x] = _mm_and_ps(dirs[r][x], lin);
            cross(rA, dirs[r], row.angA);
            mulRows(row.angA, inertia[0], impA, row.impAngA);
            row.rowMass = _mm_load_ps(masses[r]);
            row.impulse = _mm_load_ps(r == 0 ? impulse : (r == 1 ? impulse1 : impulse2));
            if (!q.bMotionlessB) {
                QuadRowB& rowB = m_QuadPointsB[q.firstB + k].rows[r];
                cross(rB, dirs[r], rowB.angB);
                mulRows(rowB.angB, inertia[1], impB, rowB.impAngB);
            }
        }
    }
    m_Quads.push_back(q);
}

VnContactSolver::QuadVelocities VnContactSolver::LoadQuad(const SolverQuad& q) const
{
    const SolverBody* pBodies = m_Bodies.data();
    QuadVelocities v;
    auto gather = [&](const uint32_t(&slots)[4], bool bAngular, __m128(&out)[3]) {
        __m128 r0 = bAngular ? pBodies[slots[0]].w : pBodies[slots[0]].v;
        __m128 r1 = bAngular ? pBodies[slots[1]].w : pBodies[slots[1]].v;
        __m128 r2 = bAngular ? pBodies[slots[2]].w : pBodies[slots[2]].v;
        __m128 r3 = bAngular ? pBodies[slots[3]].w : pBodies[slots[3]].v;
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        out[0] = r0;
        out[1] = r1;
        out[2] = r2;
    };
    gather(q.a, false, v.vA);
    gather(q.a, true, v.wA);
    if (!q.bMotionlessB) {
        gather(q.b, false, v.vB);
        gather(q.b, true, v.wB);
    }
    return v;
}

void VnContactSolver::StoreQuad(const SolverQuad& q, const QuadVelocities& v)
{
    SolverBody* pBodies = m_Bodies.data();
    auto scatter = [&](const uint32_t(&slots)[4], uint32_t uiMask, bool bAngular, const __m128(&in)[3]) {
        if (!uiMask) return;
        __m128 r0 = in[0], r1 = in[1], r2 = in[2], r3 = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        const __m128 rows[4] = {r0, r1, r2, r3};
        for (int l = 0; l < 4; ++l) {
            if (!(uiMask & (1u << l))) continue;
            (bAngular ? pBodies[slots[l]].w : pBodies[slots[l]].v) = rows[l];
        }
    };
    scatter(q.a, q.writesA, false, v.vA);
    scatter(q.a, q.writesA, true, v.wA);
    scatter(q.b, q.writesB, false, v.vB);
    scatter(q.b, q.writesB, true, v.wB);
}
