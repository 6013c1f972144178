// The sequential-impulse contact solver: accumulated, clamped normal
// impulses with Baumgarte position correction and restitution, and two
// friction directions per contact inside a Coulomb cone. The step's solve
// (SolveManifolds) starts kept points from their last impulse and moves the
// correction of touching points into the positions (see there).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <emmintrin.h>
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
    // A manifold whose two objects each take no impulses (static, asleep, or
    // not a body) would be prepared and solved to no effect every step while
    // its bodies sleep. Such a manifold's points are aged and their friction
    // impulses cleared, as preparing and solving leave them, and the manifold
    // is left out of SolveManifolds; when its objects' callbacks leave points
    // to the bodies, it is measured and prepared in full. Answers false, with
    // nothing done, for any other manifold (measured and prepared as usual).
    virtual bool PrepareAtRest(VnContactManifold& manifold, float fDt);
    virtual void SolveNormal(VnContactManifold& manifold, float fDt);
    virtual void SolveFriction(VnContactManifold& manifold, float fDt);
    // The step's passes over every prepared manifold of the cache: each
    // iteration solves the normal of every point, then its friction, as
    // SolveNormal and SolveFriction do one manifold at a time, in the order
    // the manifolds' objects were made (not the cache's, which follows
    // reused ids and handles; manifolds that share no body taking impulses
    // may change places, to be solved four at a time), each point from the warm
    // share of its last impulse alone (not the sum of every step it lasted).
    // The points are copied into rows beside compact copies of the bodies'
    // velocities first (the same sums, read from a few contiguous arrays
    // instead of each body and point); impulses and velocities go back after.
    // Manifolds with a point that bounces in this step, and those that hold
    // up a body that lands, then go through uiImpactIterations more
    // iterations of their own (twice as many where a body lands on another
    // that takes impulses): a face landing flat
    // on four points bounces straight only once the four impulses have
    // evened out, which five passes leave a few percent off (the box then
    // turns in the air and lands on an edge).
    //
    // A box resting on three others settles only as far as five passes
    // carry the load down the stack each step; the rest was made up by the
    // bias, so each contact rested a few millimetres deep and the stack
    // bobbed on the bias's speed. So, first, a kept point that touched in
    // the last solve starts from 0.95 of the impulse that solve gave it
    // (`lastImpulse`), given to the bodies before the passes (not a point
    // apart by more than a millimetre, one made for a single step, or in a
    // manifold that bounces). And the velocities' passes no longer ask for the bias of a
    // touching point: the same rows then run PUSH_PASSES passes over
    // pseudo velocities that start at 0, asking each such point to move
    // apart by 0.8 of its depth past a 0.25 mm slop, and the bodies take
    // them as `pseudoLinearVelocity` and `pseudoAngularVelocity` (they move
    // it in this step's integration and are then cleared): pushed out, a
    // body keeps no speed from it. A speculative point keeps its bias (the
    // gap it may close) in the velocities. Friction starts from none each
    // step; a point that sticks holds its bodies to where it began to stick
    // (its anchors), its friction asking back a share of the slip each step,
    // so that a stack kept awake, or on a slope, does not walk.
    // And a body landing in this step, with what it lands on, has its
    // faces' normal rows solved together (SolveBlock): one by one, the four
    // corners took uneven loads and friction turned them into a sideways
    // kick.
    // Last, the faces resting on a moving platform, and on what it carries,
    // are passed over once more from the lowest up, each moving only the
    // body on top (CarryUp), so that a tower on a platform speeding up keeps
    // up with it.
    virtual void SolveManifolds(ContactManifoldCache& cache, float fDt, uint32_t uiIterations,
                                uint32_t uiImpactIterations = 0);

private:
    void PreparePoints(VnContactManifold& manifold, float fDt);
    void GatherGroups(ContactManifoldCache& cache, float fDt);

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
        float pushVelocity;
        float friction;
        float frictionBias[2]; // the friction rows' asked velocities: back towards the anchors
        bool bFriction;        // friction or second friction not 0
    };
    // A solvable point and the sides it gives impulses to (ApplyImpulse's rules).
    struct GroupPoint
    {
        VnContactPoint* point;
        bool bApplyA;
        bool bApplyB;
    };
    // The solvable points of one manifold, its bodies and their slots; first
    // indexes the group's points, then (once rows are built) its contacts.
    struct SolverGroup
    {
        uint32_t a;
        uint32_t b;
        uint32_t first;
        uint32_t count;
        VnSgBodyNode* pA;
        VnSgBodyNode* pB;
        bool bWritesA; // some point gives A impulses (else its velocities stay as they are)
        bool bWritesB;
        bool bBounces = false; // some point bounces now or at the next step
        bool bPushes = false;  // some point's positions are pushed apart
        // The solve's order: the objects' creation serials and the pair's key.
        uint64_t serialA = 0;
        uint64_t serialB = 0;
        int32_t key = 0;
        float depth = 0.0f;    // of its deepest point
        bool bOneStep = false; // some point is made for this step alone
        bool bBlock = false;   // solved together (SolveBlock) in this step's velocity passes
        uint32_t block = 0;    // its BlockCache, once built alone
        uint32_t points = 0;   // its first GroupPoint (first moves to its contacts)
    };
    // Up to four groups that share no body taking impulses, solved side by
    // side: lane l holds the k-th point of the l-th group (zeros past its
    // end), every vector split into x, y and z across the lanes. The second
    // bodies' side of the rows is kept apart (QuadRowB): a quad whose second
    // bodies are all motionless and take no impulses (boxes on the ground)
    // never reads it.
    struct QuadRow
    {
        __m128 lin[3];
        __m128 angA[3];
        __m128 impAngA[3];
        __m128 rowMass;
        __m128 impulse;
    };
    struct QuadRowB
    {
        __m128 angB[3];
        __m128 impAngB[3];
    };
    struct QuadPoint
    {
        QuadPoint() {} // filled field by field: nothing cleared first
        QuadRow rows[3];
        __m128 mA;
        __m128 mB;
        __m128 rv;
        __m128 bias;
        __m128 push;
        __m128 friction;
        __m128 frictionBias[2];
        __m128 frictionMask; // all bits set in lanes with friction rows
        VnContactPoint* sources[4];
    };
    struct QuadPointB
    {
        QuadPointB() {}
        QuadRowB rows[3];
    };
    struct SolverQuad
    {
        uint32_t a[4]; // slots per lane (0 for an empty lane)
        uint32_t b[4];
        uint32_t first;   // first QuadPoint
        uint32_t firstB;  // first QuadPointB, unless the second bodies are motionless
        uint32_t steps;   // points of the longest group
        uint32_t writesA; // lane bits of the sides that take impulses
        uint32_t writesB;
        uint32_t group;    // its first group
        uint32_t groups;   // and how many
        bool bMotionlessB; // every lane's second body static, asleep or none, and still
    };
    struct SolverUnit
    {
        bool bQuad;
        uint32_t index; // a quad or a group
        // A quad solved side by side with the next unit of its list (PairQuads).
        bool bWithNext = false;
    };
    // How a quad's rows meet their second bodies.
    enum SideB
    {
        SIDE_B_NONE,  // motionless and taking no impulses: left out of every sum
        SIDE_B_READ,  // moving but taking no impulses: read, never written
        SIDE_B_WRITE, // read and written
    };
    struct QuadVelocities
    {
        __m128 vA[3], wA[3], vB[3], wB[3];
        template <int eSideB>
        __m128 Along(const QuadRow& row, const QuadRowB* pRowB) const
        {
            __m128 t[3];
            for (int c = 0; c < 3; ++c) {
                if constexpr (eSideB == SIDE_B_NONE) {
                    // vB and wB are 0: (vA - 0) is vA and the last term adds nothing.
                    t[c] = _mm_add_ps(_mm_mul_ps(row.lin[c], vA[c]), _mm_mul_ps(row.angA[c], wA[c]));
                } else {
                    t[c] = _mm_sub_ps(
                        _mm_add_ps(_mm_mul_ps(row.lin[c], _mm_sub_ps(vA[c], vB[c])), _mm_mul_ps(row.angA[c], wA[c])),
                        _mm_mul_ps(pRowB->angB[c], wB[c]));
                }
            }
            // (x + z) + y, the order of the single point's sum.
            return _mm_add_ps(_mm_add_ps(t[0], t[2]), t[1]);
        }
        // Only SIDE_B_WRITE changes the second bodies' velocities.
        template <int eSideB>
        void Apply(const QuadRow& row, const QuadRowB* pRowB, __m128 mA, __m128 mB, __m128 fDelta)
        {
            // Lanes whose impulse is not a finite number take none.
            fDelta = _mm_and_ps(fDelta, _mm_cmpeq_ps(_mm_sub_ps(fDelta, fDelta), _mm_setzero_ps()));
            const __m128 fA = _mm_mul_ps(fDelta, mA);
            for (int c = 0; c < 3; ++c) {
                vA[c] = _mm_add_ps(vA[c], _mm_mul_ps(row.lin[c], fA));
                wA[c] = _mm_add_ps(wA[c], _mm_mul_ps(row.impAngA[c], fDelta));
            }
            if constexpr (eSideB == SIDE_B_WRITE) {
                const __m128 fB = _mm_mul_ps(fDelta, mB);
                for (int c = 0; c < 3; ++c) {
                    vB[c] = _mm_sub_ps(vB[c], _mm_mul_ps(row.lin[c], fB));
                    wB[c] = _mm_sub_ps(wB[c], _mm_mul_ps(pRowB->impAngB[c], fDelta));
                }
            }
        }
    };
    // The single group's bodies while its points are solved.
    struct Velocities
    {
        __m128 vA, wA, vB, wB;
        float Along(const SolverRow& row) const
        {
            const __m128 t = _mm_add_ps(_mm_mul_ps(row.lin, _mm_sub_ps(vA, vB)), _mm_mul_ps(row.angA, wA));
            const __m128 u = _mm_sub_ps(t, _mm_mul_ps(row.angB, wB));
            const __m128 s = _mm_add_ps(u, _mm_movehl_ps(u, u));
            return _mm_cvtss_f32(_mm_add_ss(s, _mm_shuffle_ps(s, s, 1)));
        }
        void Apply(const SolverRow& row, float fDelta)
        {
            // An impulse that is not a finite number is refused, as by
            // ApplyImpulse (x - x is 0 only for finite x); a zero one adds
            // nothing, without a branch that resting points mispredict.
            if (!(fDelta - fDelta == 0.0f)) fDelta = 0.0f;
            const __m128 d = _mm_set1_ps(fDelta);
            vA = _mm_add_ps(vA, _mm_mul_ps(row.lin, _mm_set1_ps(fDelta * row.mA)));
            wA = _mm_add_ps(wA, _mm_mul_ps(row.impAngA, d));
            vB = _mm_sub_ps(vB, _mm_mul_ps(row.lin, _mm_set1_ps(fDelta * row.mB)));
            wB = _mm_sub_ps(wB, _mm_mul_ps(row.impAngB, d));
        }
    };

    // Each direction's row of a point, handed to emit(r, lin, angA, angB,
    // impAngA, impAngB, mA, mB, rowMass, impulse).
    template <typename Emit>
    static void BuildRows(const GroupPoint& gp, const SolverGroup& g, Emit&& emit);
    void BuildContacts(SolverGroup& g);
    void BuildQuad(size_t uiGroup, size_t uiCount);
    void OrderForQuads();
    void BuildUnits();
    void WarmStart();
    static void SolveFriction(SolverContact& c, Velocities& v);
    template <class SideTag>
    static void SolveFrictionQuad(QuadPoint& c, const QuadPointB* pB, QuadVelocities& v, SideTag eSideB);
    void SortUnits(uint32_t uiImpactIterations);
    // Marks each quad of the list that the next unit, a quad that meets its
    // second bodies the same way, commutes with: the two are solved side by
    // side, their rows interleaved. Each quad's rows wait on the one before
    // (the velocities they change), so one quad alone leaves the processor
    // idle most of the time; two that share no body taking impulses give the
    // same velocities to the bit in either order.
    void PairQuads(std::vector<SolverUnit>& units) const;
    // PairQuads over each of the step's lists of units.
    void PairAllQuads();
    template <class SolveQuadPoint, class SideTag>
    void SolvePair(SolveQuadPoint& solveQuadPoint, const SolverQuad& q0, const SolverQuad& q1, SideTag eSideB);
    // The slots a unit reads, of them (bit i) those it writes, and, for a
    // quad, how it meets its second bodies (-1 for a single group).
    struct Footprint
    {
        uint32_t slots[8];
        uint32_t count;
        uint32_t writes;
        int32_t sideB;
        // Bit (slot mod 256) of each slot read, and of each written: units
        // whose masks do not meet commute without the slots being compared.
        uint64_t reads[4];
        uint64_t written[4];
    };
    Footprint FootprintOf(const SolverUnit& unit) const;
    std::vector<Footprint> m_QuadFootprints; // by quad, for PairQuads
    void StoreImpulses();
    void CarryUp(float fDt);
    void StartPushes();
    void StorePushes();
    // The normal rows of one group's points (two to four) solved together:
    // the impulses that give every point that presses its asked velocity at
    // once, and the others none. False, with nothing changed, when no such
    // impulses are found (the points are then solved one by one).
    // What SolveBlock works out from a group's rows alone, kept through the
    // step's passes (the rows stay as built): K, and for each set of points
    // tried (by its bits) the elimination of its K (Factor), the same
    // operations on any right-hand side.
    struct BlockFactor
    {
        double f[4][4]; // the multipliers below the diagonal
        double u[4][4]; // the upper triangle left
        bool bSolvable;
    };
    struct BlockCache
    {
        BlockCache() {} // filled as needed: nothing cleared first
        double k[4][4];
        bool bK = false;
        uint16_t uiFactored = 0; // bit s: sets[s] is worked out
        BlockFactor sets[16];
    };
    static bool SolveBlock(SolverContact* pContacts, uint32_t uiCount, Velocities& v, BlockCache& cache);
    QuadVelocities LoadQuad(const SolverQuad& q) const;
    void StoreQuad(const SolverQuad& q, const QuadVelocities& v);

    uint32_t SlotOf(VnSgBodyNode* pBody);

    std::vector<SolverBody> m_Bodies;
    std::vector<VnSgBodyNode*> m_BodyOwners;
    std::vector<SolverContact> m_Contacts;
    std::vector<GroupPoint> m_GroupPoints;
    std::vector<SolverGroup> m_Groups;
    std::vector<SolverGroup> m_Ordered; // OrderForQuads' scratch
    std::vector<uint8_t> m_Taken;
    std::vector<SolverUnit> m_Units;
    std::vector<SolverUnit> m_ImpactUnits; // the units with a group that bounces, or holds up a body that does
    std::vector<SolverUnit> m_PileUnits;   // those of a body landing on a body that takes impulses
    std::vector<SolverUnit> m_PushUnits;   // the units with a group whose positions are pushed apart
    std::vector<SolverUnit> m_FinalUnits;  // the units the last normal pass solves
    std::vector<std::pair<float, uint32_t>> m_Carried; // height of what a group's upper body rests on, group
    std::vector<uint8_t> m_Riding;                     // by slot: carried up from a moving platform (CarryUp)
    std::vector<uint8_t> m_Landing;                    // by slot: the body lands, or is landed on, in this step
    float m_fDt = 0.0f;
    std::vector<BlockCache> m_BlockCaches;
    std::vector<SolverQuad> m_Quads;
    std::vector<QuadPoint> m_QuadPoints;
    std::vector<QuadPointB> m_QuadPointsB;
};
