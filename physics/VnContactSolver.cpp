#include "physics/VnContactSolver.h"

#include <cmath>

#include "physics/VnCollisionObject.h"
#include "physics/VnContactManifold.h"

namespace
{
constexpr float BAUMGARTE = 0.4f;

uint32_t Mode(const VnContactPoint& p)
{
    return (p.flags & VN_CONTACT_IMPULSE_MODE_MASK) >> VN_CONTACT_IMPULSE_MODE_SHIFT;
}

// v + w x r of one body (only w x r in angular mode); zero without a body.
VnVector4 PointVelocity(const VnSgBodyNode* pBody, const VnVector4& r, uint32_t uiMode)
{
    if (!pBody) return VnVector4(0, 0, 0);
    VnVector4 v = pBody->angularVelocity.Cross3(r);
    if (uiMode != 2) v += pBody->linearVelocity;
    v.w = 0.0f;
    return v;
}

VnVector4 RelativeVelocity(const VnSgBodyNode* pA, const VnSgBodyNode* pB, const VnContactPoint& p)
{
    const uint32_t uiMode = Mode(p);
    return PointVelocity(pA, p.rA, uiMode) - PointVelocity(pB, p.rB, uiMode);
}

// inverse mass + ((r x d) I^-1) x r . d of one body.
float Denominator(const VnSgBodyNode* pBody, const VnVector4& r, const VnVector4& d)
{
    if (!pBody) return 0.0f;
    VnVector4 rd = r.Cross3(d);
    VnVector4 t;
    VnVector3(rd).TransformNormal(t, pBody->worldInverseInertia);
    return pBody->inverseMass + t.Cross3(r).Dot3(d);
}

float RowMass(const VnSgBodyNode* pA, const VnSgBodyNode* pB, const VnContactPoint& p, const VnVector4& d)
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
    for (uint32_t i = 0; i < m.m_uiNumPoints; ++i) {
        VnContactPoint& p = m.m_Points[i];
        p.age += fDt;
        const bool bSpeculative = p.depth < 0.0f && (p.flags & VN_CONTACT_SPECULATIVE);
        if (p.depth < 0.0f && !bSpeculative) continue;
        // A sleeping body holds like a static one: it is not integrated, so
        // impulses would only pile up in its velocity until it wakes.
        if (m.m_pObjectA->IsStatic() || m.m_pObjectA->IsSimulationSuspended()) p.flags &= ~VN_CONTACT_APPLY_A;
        if (m.m_pObjectB->IsStatic() || m.m_pObjectB->IsSimulationSuspended()) p.flags &= ~VN_CONTACT_APPLY_B;
        const VnVector4 vrel = RelativeVelocity(pA, pB, p);
        const float vn = vrel.Dot3(p.normal);
        p.normalMass = RowMass(pA, pB, p, p.normal);
        p.restitutionVelocity = std::fmax(0.0f, -vn * p.restitution);
        p.biasVelocity = BAUMGARTE / fDt * p.depth;
        if ((p.flags & VN_CONTACT_NO_CORRECTION) || p.depth / fDt < p.restitutionVelocity) p.biasVelocity = 0.0f;
        if (bSpeculative) {
            // Not touching yet: the approach may close the gap, nothing bounces.
            p.restitutionVelocity = 0.0f;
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
        d1.w = d2.w = 0.0f;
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
                                               p.biasVelocity * p.normalMass);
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
