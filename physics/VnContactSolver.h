// The sequential-impulse contact solver: accumulated, clamped normal
// impulses with Baumgarte position correction and restitution, and two
// friction directions per contact inside a Coulomb cone.
#pragma once

#include <cstdint>
#include <vector>

#include <xmmintrin.h>

class ContactManifoldCache;
class VnContactManifold;
struct VnContactPoint;
class VnSgBodyNode;

class VnContactSolver
{
public:
    virtual ~VnContactSolver() = default;
    // The narrow phase measures depths at the transforms the step predicts;
    // the bias has to push out what overlaps now. Each point's depth becomes
    // its depth at the step's start (less the approach over the step); a
    // point still apart then is speculative. Without this a body at rest
    // hovers about g x dt x dt above the ground and a falling one turns back
    // before it lands.
    void MeasureAtStepStart(VnContactManifold& manifold, float fDt);
    virtual void PrepareManifold(VnContactManifold& manifold, float fDt);
    virtual void SolveNormal(VnContactManifold& manifold, float fDt);
    virtual void SolveFriction(VnContactManifold& manifold, float fDt);
    // The step's passes over every prepared manifold of the cache: each
    // iteration solves the normal of every point in cache order, then its
    // friction, as SolveNormal and SolveFriction do one manifold at a time.
    // The points are copied into rows beside compact copies of the bodies'
    // velocities first (the same sums, read from a few contiguous arrays
    // instead of each body and point); impulses and velocities go back after.
    virtual void SolveManifolds(ContactManifoldCache& cache, float fDt, uint32_t uiIterations);

private:
    // One body's velocities while the rows are solved (x, y, z and a zero);
    // slot 0 is the motionless stand-in for objects that are not bodies.
    struct SolverBody
    {
        __m128 v;
        __m128 w;
    };
    // One direction of a contact point. The relative velocity along it is
    // lin . (vA - vB) + angA . wA - angB . wB; an impulse of x changes vA by
    // x mA lin, wA by x impAngA, and B's the other way. A side that takes no
    // impulse (static, asleep, filtered, or outside the point's impulse mode)
    // has zero there.
    struct SolverRow
    {
        __m128 lin;
        __m128 angA;
        __m128 angB;
        __m128 impAngA;
        __m128 impAngB;
        float mA;
        float mB;
        float rowMass;
        float impulse;
    };
    struct SolverContact
    {
        SolverContact() {} // filled field by field: nothing cleared first
        SolverRow rows[3]; // normal, friction1, friction2
        VnContactPoint* point;
        float restitutionVelocity;
        float biasVelocity;
        float friction;
        bool bFriction; // friction or second friction not 0
    };
    // The solvable points of one manifold, one after another, and its bodies' slots.
    struct SolverGroup
    {
        uint32_t a;
        uint32_t b;
        uint32_t first;
        uint32_t count;
        bool bWritesA; // some point gives A impulses (else its velocities stay as they are)
        bool bWritesB;
        bool bBesideNext; // shares no body taking impulses with the next group
    };

    uint32_t SlotOf(VnSgBodyNode* pBody);

    std::vector<SolverBody> m_Bodies;
    std::vector<VnSgBodyNode*> m_BodyOwners;
    std::vector<SolverContact> m_Contacts;
    std::vector<SolverGroup> m_Groups;
};
