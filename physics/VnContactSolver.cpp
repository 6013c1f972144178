#include "physics/VnContactSolver.h"

#include <cmath>

#include "physics/VnContactManifold.h"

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

// --- rows ---

namespace
{
bool IsFinite3(const VnVector4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void Store(float* out, const VnVector4& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
inline void AddScaled(float* io, const float* d, float f)
{
    io[0] += d[0] * f;
    io[1] += d[1] * f;
    io[2] += d[2] * f;
}
} // namespace

uint32_t VnContactSolver::SlotOf(VnSgBodyNode* pBody)
{
    if (!pBody) return 0;
    if (pBody->solverSlot) return pBody->solverSlot;
    const uint32_t uiSlot = static_cast<uint32_t>(m_Bodies.size());
    const VnVector4& v = pBody->linearVelocity;
    const VnVector4& w = pBody->angularVelocity;
    m_Bodies.push_back(SolverBody{{v.x, v.y, v.z}, {w.x, w.y, w.z}});
    m_BodyOwners.push_back(pBody);
    pBody->solverSlot = uiSlot;
    return uiSlot;
}

void VnContactSolver::SolveManifolds(ContactManifoldCache& cache, float, uint32_t uiIterations)
{
    m_Bodies.clear();
    m_BodyOwners.clear();
    m_Contacts.clear();
    m_Bodies.push_back(SolverBody{{0, 0, 0}, {0, 0, 0}});
    m_BodyOwners.push_back(nullptr);
    for (uint32_t i = 0; i < cache.GetCount(); ++i) {
        const int32_t iManifold = cache.GetPair(i).m_iManifold;
        if (iManifold < 0) continue;
        VnContactManifold& m = cache.GetManifoldAt(static_cast<uint32_t>(iManifold));
        if (m.m_uiNumPoints == 0) continue;
        VnSgBodyNode* pA = m.m_pObjectA->AsRigidBody();
        VnSgBodyNode* pB = m.m_pObjectB->AsRigidBody();
        uint32_t uiA = 0, uiB = 0;
        bool bSlots = false;
        for (uint32_t k = 0; k < m.m_uiNumPoints; ++k) {
            VnContactPoint& p = m.m_Points[k];
            if (!Solvable(p)) continue;
            if (!bSlots) {
                uiA = SlotOf(pA);
                uiB = SlotOf(pB);
                bSlots = true;
            }
            const uint32_t uiMode = Mode(p);
            // ApplyImpulse's rules per side: a body, not static, the point's
            // apply bit, and an offset that is a finite vector.
            const bool bApplyA = pA && !pA->IsStatic() && (p.flags & VN_CONTACT_APPLY_A) && IsFinite3(p.rA);
            const bool bApplyB = pB && !pB->IsStatic() && (p.flags & VN_CONTACT_APPLY_B) && IsFinite3(p.rB);
            SolverContact& c = m_Contacts.emplace_back();
            c.a = uiA;
            c.b = uiB;
            c.point = &p;
            c.restitutionVelocity = p.restitutionVelocity;
            c.biasVelocity = p.biasVelocity;
            c.friction = p.friction;
            c.bFriction = p.friction != 0.0f || p.secondFriction != 0.0f;
            const VnVector4* dirs[3] = {&p.normal, &p.friction1.direction, &p.friction2.direction};
            const float masses[3] = {p.normalMass, p.friction1.rowMass, p.friction2.rowMass};
            const float impulses[3] = {p.normalImpulse, 0.0f, 0.0f};
            for (int r = 0; r < 3; ++r) {
                SolverRow& row = c.rows[r];
                const VnVector4& d = *dirs[r];
                const VnVector4 lin = uiMode != 2 ? VnVector4(d.x, d.y, d.z) : VnVector4(0, 0, 0);
                Store(row.lin, lin);
                const VnVector4 angA = p.rA.Cross3(d);
                const VnVector4 angB = p.rB.Cross3(d);
                Store(row.angA, angA);
                Store(row.angB, angB);
                VnVector4 impA(0, 0, 0), impB(0, 0, 0);
                if (bApplyA && uiMode != 1) VnVector3(angA).TransformNormal(impA, pA->worldInverseInertia);
                if (bApplyB && uiMode != 1) VnVector3(angB).TransformNormal(impB, pB->worldInverseInertia);
                Store(row.impAngA, impA);
                Store(row.impAngB, impB);
                row.mA = bApplyA && uiMode != 2 ? pA->inverseMass : 0.0f;
                row.mB = bApplyB && uiMode != 2 ? pB->inverseMass : 0.0f;
                row.rowMass = masses[r];
                row.impulse = impulses[r];
            }
        }
    }

    SolverBody* pBodies = m_Bodies.data();
    auto velocityAlong = [pBodies](const SolverContact& c, const SolverRow& row) {
        const SolverBody& a = pBodies[c.a];
        const SolverBody& b = pBodies[c.b];
        const float dv[3] = {a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2]};
        return Dot(row.lin, dv) + Dot(row.angA, a.w) - Dot(row.angB, b.w);
    };
    auto apply = [pBodies](const SolverContact& c, const SolverRow& row, float fDelta) {
        // An impulse that is not a finite number is refused, as by ApplyImpulse.
        if (fDelta == 0.0f || !std::isfinite(fDelta)) return;
        SolverBody& a = pBodies[c.a];
        SolverBody& b = pBodies[c.b];
        AddScaled(a.v, row.lin, fDelta * row.mA);
        AddScaled(a.w, row.impAngA, fDelta);
        AddScaled(b.v, row.lin, -fDelta * row.mB);
        AddScaled(b.w, row.impAngB, -fDelta);
    };
    for (uint32_t it = 0; it < uiIterations; ++it) {
        for (SolverContact& c : m_Contacts) {
            SolverRow& row = c.rows[0];
            const float vn = velocityAlong(c, row);
            const float fSum = row.impulse + (c.restitutionVelocity - vn) * row.rowMass + c.biasVelocity * row.rowMass;
            const float fNew = fSum > 0.0f ? fSum : 0.0f; // as fmax: NaN gives 0
            const float fDelta = fNew - row.impulse;
            row.impulse = fNew;
            apply(c, row, fDelta);
        }
        for (SolverContact& c : m_Contacts) {
            if (!c.bFriction || !(c.rows[0].impulse > 0.0f)) continue;
            const float fLimit = c.friction * c.rows[0].impulse;
            for (int r = 1; r < 3; ++r) {
                SolverRow& row = c.rows[r];
                const float vt = velocityAlong(c, row);
                float fNew = row.impulse - vt * row.rowMass;
                fNew = fNew < -fLimit ? -fLimit : (fNew > fLimit ? fLimit : fNew);
                const float fDelta = fNew - row.impulse;
                row.impulse = fNew;
                apply(c, row, fDelta);
            }
        }
    }

    for (const SolverContact& c : m_Contacts) {
        c.point->normalImpulse = c.rows[0].impulse;
        c.point->friction1.rowImpulse = c.rows[1].impulse;
        c.point->friction2.rowImpulse = c.rows[2].impulse;
    }
    for (size_t i = 1; i < m_Bodies.size(); ++i) {
        VnSgBodyNode* pBody = m_BodyOwners[i];
        pBody->solverSlot = 0;
        if (pBody->IsStatic()) continue;
        const SolverBody& b = m_Bodies[i];
        pBody->linearVelocity.Set(b.v[0], b.v[1], b.v[2]);
        pBody->angularVelocity.Set(b.w[0], b.w[1], b.w[2]);
    }
}
