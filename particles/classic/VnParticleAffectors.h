// The four families of particle affectors (collisions, forces, attribute
// volumes, anti-collision spheres) share one shape: an instance placed below
// a particle system acts on that system's particles only and sits in the
// system's list; one placed elsewhere (and every attribute volume) acts on
// every particle that asks for global affectors and sits in the particle
// manager's list. Each instance joins its list when it is created and leaves
// it in its Cleanup, so no list ever holds a node that is gone.
#pragma once

#include <cstdint>
#include <xmmintrin.h>

#include "core/containers/Vn_TArray.h"
#include "core/maths/VnMatrix44.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "particles/classic/VnParticleRecord.h"

class ParticleCollisionShape;
class VnSgParticleAffectorNode;
class VnSgParticleSystemNode;

// Which list an affector belongs to.
enum VnParticleAffectorList : uint32_t
{
    VN_PARTICLE_AFFECTOR_COLLISION = 0,
    VN_PARTICLE_AFFECTOR_FORCE = 1,
    VN_PARTICLE_AFFECTOR_VOLUME = 2,
    VN_PARTICLE_AFFECTOR_ANTI_COLLISION = 3,
};

// A force as one pass over a system's records sees it: what stays the same
// through the pass (definition, multipliers, step, matrix) is read once, so a
// record costs neither look-ups nor virtual calls. Affectors of other kinds
// are "generic": the pass calls their ApplyToParticle.
struct VnParticlePreparedForce
{
    enum Direction : uint32_t
    {
        kGeneric,
        kNone, // pushes nothing (GetDirection's "no effect")
        kPoint,
        kDirectional,
        kTwist,
        kBidirectional,
        kCone,
        kFunnel,
    };
    uint32_t uiDirection = kGeneric;
    uint32_t uiFalloff = 0;
    uint32_t uiGroup = 0;
    int32_t iPower = 1;
    bool bInverseFalloff = false;
    bool bIgnoreResting = false;
    float fBase = 0.0f;          // (force + random offset) x force multiplier
    float fStep = 0.0f;          // the step the force reads
    float fReach = 0.0f;         // falloff multiplier x falloff distance
    float fScaleDistance = 0.0f; // falloff multiplier x (falloff distance + random offset)
    float fCos1 = 0.0f, fCos2 = 0.0f;
    float fInner = 0.0f, fOuter = 0.0f, fDrag = 0.0f, fPush = 0.0f;
    VnVector4 vAxis{0.0f, 0.0f, 0.0f, 0.0f}; // the unit Z row
    VnVector4 vWorldMultiplier{1.0f, 1.0f, 1.0f, 0.0f};
    // The two common forms, answered on a short path: a directional force
    // with no falloff (its push W x axis worked out once), and a point force
    // with the point falloff.
    enum Form : uint32_t
    {
        kOther,
        kDirectionalEverywhere,
        kPointInRange,
    };
    uint32_t uiForm = kOther;
    VnVector4 vPush{0.0f, 0.0f, 0.0f, 0.0f}; // W x axis, each component (kDirectionalEverywhere)
    VnMatrix44 m;
    VnMatrix44 inverse;
    VnSgParticleAffectorNode* pNode = nullptr;
};

// A collision (or anti-collision) for one pass; planes are answered inline,
// other shapes through their shape, other affectors through ApplyToParticle.
struct VnParticlePreparedCollision
{
    enum Shape : uint32_t
    {
        kGeneric,
        kPlane,
        kShape,
    };
    uint32_t uiShape = kGeneric;
    uint32_t uiResponse = 0;
    float fThreshold = 0.0f;
    float fStep = 0.0f;
    float fBounceMult = 0.0f;
    float fBounceMultRandom = 0.0f;
    float fSpread = 0.0f;
    float fPlaneOffset = 0.0f; // Z . P of a plane
    VnVector4 vPlaneZ{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 vPlaneP{0.0f, 0.0f, 0.0f, 0.0f};
    ParticleCollisionShape* pShape = nullptr;
    VnSgParticleAffectorNode* pNode = nullptr;
};

// Four records side by side, one vector a component (lane k: record k), so
// that one instruction does a step for all four: the common forces, the plane
// and the Basic motion run on these where a record at a time would repeat
// each step four times.
struct VnParticleLanes
{
    __m128 px, py, pz, pw; // positions
    __m128 vx, vy, vz, vw; // velocities

    void Load(VnBasicParticle* const* pp)
    {
        px = _mm_loadu_ps(pp[0]->m_vPosition.v);
        py = _mm_loadu_ps(pp[1]->m_vPosition.v);
        pz = _mm_loadu_ps(pp[2]->m_vPosition.v);
        pw = _mm_loadu_ps(pp[3]->m_vPosition.v);
        _MM_TRANSPOSE4_PS(px, py, pz, pw);
        vx = _mm_loadu_ps(pp[0]->m_vVelocity.v);
        vy = _mm_loadu_ps(pp[1]->m_vVelocity.v);
        vz = _mm_loadu_ps(pp[2]->m_vVelocity.v);
        vw = _mm_loadu_ps(pp[3]->m_vVelocity.v);
        _MM_TRANSPOSE4_PS(vx, vy, vz, vw);
    }
    void Store(VnBasicParticle* const* pp) const
    {
        __m128 a = px, b = py, c = pz, d = pw;
        _MM_TRANSPOSE4_PS(a, b, c, d);
        _mm_storeu_ps(pp[0]->m_vPosition.v, a);
        _mm_storeu_ps(pp[1]->m_vPosition.v, b);
        _mm_storeu_ps(pp[2]->m_vPosition.v, c);
        _mm_storeu_ps(pp[3]->m_vPosition.v, d);
        a = vx, b = vy, c = vz, d = vw;
        _MM_TRANSPOSE4_PS(a, b, c, d);
        _mm_storeu_ps(pp[0]->m_vVelocity.v, a);
        _mm_storeu_ps(pp[1]->m_vVelocity.v, b);
        _mm_storeu_ps(pp[2]->m_vVelocity.v, c);
        _mm_storeu_ps(pp[3]->m_vVelocity.v, d);
    }
};

// The common forces (a directional force everywhere, a point force with the
// point falloff and power 1) on four records' lanes, in the order given, each
// lane's values those of one record at a time bit for bit.
void VnParticleApplyForcesToFour(const VnParticlePreparedForce* const* ppForces, uint32_t uiCount,
                                 VnBasicParticle* const* ppRecords, VnParticleLanes& l);
// An infinite plane on four records: the lanes that certainly miss it (the
// common case) are answered in the lanes; the others (below the threshold, or
// a hit) are stored, answered one at a time in record order (so the random
// draws of the responses come as before) and loaded again.
void VnParticleApplyPlaneToFour(const VnParticlePreparedCollision& c, VnBasicParticle* const* ppRecords,
                                VnParticleLanes& l);

// Forces applied in list order from the last to the first (with puiGroup,
// only those of that group).
void VnParticleApplyForces(const VnParticlePreparedForce* pForces, uint32_t uiCount, VnBasicParticle& p, float dt,
                           const uint32_t* puiGroup);
// Forces applied in the order given (a node's selection, already filtered).
void VnParticleApplyForceList(const VnParticlePreparedForce* const* ppForces, uint32_t uiCount, VnBasicParticle& p,
                              float dt);
// Collisions from the last to the first until one answers 1; true then.
bool VnParticleApplyCollisions(const VnParticlePreparedCollision* pCollisions, uint32_t uiCount, VnBasicParticle& p,
                               float dt);
// One collision (the only one its records meet) for n records in turn.
void VnParticleApplyCollisionToMany(const VnParticlePreparedCollision& c, VnBasicParticle* const* ppRecords, uint32_t n,
                                    float dt);

// The six lists a system's records meet, prepared at the start of a pass.
class VnParticleAffectorPlan
{
public:
    // The lists of the particle manager and of the system (null: global only).
    void Prepare(const VnSgParticleSystemNode* pSystem);
    bool IsEmpty() const { return m_bEmpty; }

    // What the records of one node meet, chosen once for a run of its
    // records: the definition's four switches and the node's group for the
    // global forces. False when that is nothing at all.
    bool Select(bool bGlobalForces, uint32_t uiGroup, bool bLocalForces, bool bGlobalColls, bool bLocalColls);
    // Steps 3 to 6 of the Basic update for one record of the selected node:
    // forces, then collisions (an anti-collision that holds the record spares
    // it the collisions of the same scope).
    void ApplySelected(VnBasicParticle& p, float dt) const
    {
        if (!m_Selected.IsEmpty()) VnParticleApplyForceList(m_Selected.GetData(), m_Selected.GetCount(), p, dt);
        if (m_bGlobalColls) ApplyScope(m_GlobalAntiCollisions, m_GlobalCollisions, p, dt);
        if (m_bLocalColls) ApplyScope(m_LocalAntiCollisions, m_LocalCollisions, p, dt);
    }
    // True when the selection may take several records at once: every
    // affector selected is one of ours answered in the pass (no call out to
    // another kind's ApplyToParticle, which could draw random numbers or
    // spawn), so a record meets the same steps in the same order whichever
    // way the records are taken.
    bool IsSelectionBatchable() const { return m_bBatchable; }
    // ApplySelected for n records: each force over all of them, then each
    // record's collisions in record order. The long square-root and division
    // chains of consecutive records overlap where one record at a time waits
    // on each. Only for a batchable selection.
    void ApplySelectedToMany(VnBasicParticle* const* ppRecords, uint32_t n, float dt) const;
    // True when the selection may take four records in lanes: every force
    // selected is one VnParticleApplyForcesToFour answers, and the
    // collisions are none or one infinite plane.
    bool IsSelectionFourLane() const { return m_bFourLane; }
    // ApplySelected for four records in lanes (only for such a selection).
    void ApplySelectedToFour(VnBasicParticle* const* ppRecords, VnParticleLanes& l) const
    {
        if (!m_Selected.IsEmpty())
            VnParticleApplyForcesToFour(m_Selected.GetData(), m_Selected.GetCount(), ppRecords, l);
        if (m_pOnlyPlane) VnParticleApplyPlaneToFour(*m_pOnlyPlane, ppRecords, l);
    }

    Vn_TArray<VnParticlePreparedForce> m_GlobalForces{1};
    Vn_TArray<VnParticlePreparedForce> m_LocalForces{1};
    Vn_TArray<VnParticlePreparedCollision> m_GlobalAntiCollisions{1};
    Vn_TArray<VnParticlePreparedCollision> m_GlobalCollisions{1};
    Vn_TArray<VnParticlePreparedCollision> m_LocalAntiCollisions{1};
    Vn_TArray<VnParticlePreparedCollision> m_LocalCollisions{1};

private:
    static void ApplyScope(const Vn_TArray<VnParticlePreparedCollision>& anti,
                           const Vn_TArray<VnParticlePreparedCollision>& collisions, VnBasicParticle& p, float dt)
    {
        if (!anti.IsEmpty() && VnParticleApplyCollisions(anti.GetData(), anti.GetCount(), p, dt)) return;
        if (!collisions.IsEmpty()) VnParticleApplyCollisions(collisions.GetData(), collisions.GetCount(), p, dt);
    }

    bool m_bEmpty = true;
    // The selection: forces in the order they act, and which collision scopes have anything.
    Vn_TArray<const VnParticlePreparedForce*> m_Selected{1};
    bool m_bGlobalColls = false;
    bool m_bLocalColls = false;
    bool m_bBatchable = false;
    bool m_bFourLane = false;
    // The one collision of the selection when it is an infinite plane with no anti-collision.
    const VnParticlePreparedCollision* m_pOnlyPlane = nullptr;
};

// A node's definition as T, asked once per particle: the type is looked at
// only when the definition changed (one of another class answers null).
template <class T>
class VnParticleCheckedDefinition
{
public:
    const T* Get(const VnDefNode* p) const { return p == m_pChecked ? m_pAs : Check(p); }

private:
    // Kept out of the per-particle loops that call Get.
    [[gnu::noinline]] const T* Check(const VnDefNode* p) const
    {
        m_pChecked = p;
        m_pAs = p && p->IsKindOf(T::ms_pTypeRecord) ? static_cast<const T*>(p) : nullptr;
        return m_pAs;
    }
    mutable const VnDefNode* m_pChecked = nullptr;
    mutable const T* m_pAs = nullptr;
};

// The common layer of the affector instances (not a registered type).
class VnSgParticleAffectorNode : public VnSgTransformNode
{
public:
    // One particle in: 1 when it was hit and the response applied (or, for
    // anti-collisions and volumes, when it is inside), else 0.
    virtual int ApplyToParticle(VnBasicParticle& /*particle*/, float /*fStep*/) { return 0; }
    virtual VnParticleAffectorList GetAffectorList() const = 0;
    // The group of a force for global forces (Basic particles of other groups ignore it).
    virtual uint32_t GetGroupId() const { return 0; }
    // The affector's form for one pass over many records; false: it acts on
    // nothing this pass. By default the pass calls ApplyToParticle.
    virtual bool PrepareForce(VnParticlePreparedForce& out)
    {
        out.uiDirection = VnParticlePreparedForce::kGeneric;
        out.uiGroup = GetGroupId();
        out.pNode = this;
        return true;
    }
    virtual bool PrepareCollision(VnParticlePreparedCollision& out)
    {
        out.uiShape = VnParticlePreparedCollision::kGeneric;
        out.pNode = this;
        return true;
    }

    // Finds the owning system (none for volumes) and joins the list.
    void JoinAffectorList();
    // Leaves whichever list holds it.
    void LeaveAffectorList();
    void Cleanup() override;
    // Loaders make an instance first and link it later: moved below a
    // system (or away from one) the affector changes lists.
    void SetParent(VnSgNode* pParent) override;

    // The system above the affector when it was created (not counted: the
    // system clears it in its own Cleanup).
    VnSgParticleSystemNode* m_pOwnerSystem = nullptr;
};

// A definition of an affector whose instances are TInstance: made as every
// instance is, then joined to their affector list once, by identity (a
// namesake is another affector).
template <class TInstance, class TBase>
class VnDefParticleAffectorOf : public TBase
{
public:
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override
    {
        VnMakeInstance<TInstance>(*this, out, uiKey, pcName, pParent, iCreateChildren)->JoinAffectorList();
        return 1;
    }
};

// The collision bases are in VnParticleCollisionNodes.h.

// The force bases are in VnParticleForces.h.

class VnDefParticleAttributeVolumeBase : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefParticleAttributeVolumeBase)
};
class VnSgParticleAttributeVolumeBase : public VnSgParticleAffectorNode
{
    VN_DECLARE_TYPE(VnSgParticleAttributeVolumeBase)

public:
    VnParticleAffectorList GetAffectorList() const override { return VN_PARTICLE_AFFECTOR_VOLUME; }
};

class VnDefParticleAntiCollisionBase : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefParticleAntiCollisionBase)
};
class VnSgParticleAntiCollisionBase : public VnSgParticleAffectorNode
{
    VN_DECLARE_TYPE(VnSgParticleAntiCollisionBase)

public:
    VnParticleAffectorList GetAffectorList() const override { return VN_PARTICLE_AFFECTOR_ANTI_COLLISION; }
};
