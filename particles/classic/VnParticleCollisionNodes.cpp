/*
 * Tests particles against shapes placed in the world and applies the authored response to those
 * that reach one. Update gives a node's shape its matrix and sizes, and must have run before
 * PrepareCollision, which refuses a shape without a matrix. PrepareCollision flattens node and
 * definition into one record, which the apply functions then run against one particle, a list of
 * them or four SIMD lanes. ApplyCollision holds the response for the built-in shapes; the
 * four-lane version only sorts out which particles need it.
 */
#include "particles/classic/VnParticleCollisionNodes.h"

#include <cmath>
#include <emmintrin.h>
#include <typeinfo>
#include <xmmintrin.h>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "particles/classic/VnParticleAttributes.h"
#include "particles/classic/VnParticleManager.h"
#include "particles/classic/VnParticleSystemNode.h"
#include "platform/application/VnClockManager.h"

namespace VnCollisionNodeLocal
{
const char* const kCollisionIcon = "Icons/VnCollisionNode.bmp";
// The order must follow ParticleCollisionResponse, whose values index these names: "Bounce" stands
// at 1, as VN_PARTICLE_COLLISION_BOUNCE does.
const char* const s_apcResponses[] = {"Kill", "Bounce", "Start Dying", "Stop Motion", "Stop Drawing", "Start Drawing"};
constexpr char kCollisionGlyph[2] = {static_cast<char>(238), 0};

// Forces w to 0, whatever the arithmetic before it left there.
inline VnVector4 Flat(const VnVector4& v) { return VnVector4{v.x, v.y, v.z, 0.0f}; }
} // namespace VnCollisionNodeLocal
using namespace VnCollisionNodeLocal;

// --- base definition --------------------------------------------------------------

void VnDefParticleCollBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kCollisionIcon)) return;
    using VnParticleAttr::Add;
    // The count must equal the length of s_apcResponses, because AddChoices reads exactly that
    // many entries.
    VnParticleAttr::AddChoices(Add(pTable, "Type", VnParticleAttr::kChoice, &m_uiType), s_apcResponses, 6);
    Add(pTable, "BounceMult", VN_ATTR_FLOAT, &m_fBounceMult);
    Add(pTable, "BounceMultRandom", VN_ATTR_FLOAT, &m_fBounceMultRandom);
    Add(pTable, "BounceReflectionRandomSpread", VN_ATTR_FLOAT, &m_fBounceReflectionRandomSpread);
    Add(pTable, "ReflectionVelocityThreshold", VN_ATTR_FLOAT, &m_fReflectionVelocityThreshold);
    Add(pTable, "ReflectionDistanceThreshold", VN_ATTR_FLOAT, &m_fReflectionDistanceThreshold);
}

// Takes ownership of pShape, which is null for the kind without a shape. The local reference holds
// the new instance during set-up, and the node joins its affector list only after InitInstance has
// been given the parent.
int VnDefParticleCollBase::CreateCollision(VnSgParticleCollBase* pInstance, ParticleCollisionShape* pShape,
                                           VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                           VnSgNode* pParent, int iCreateChildren)
{
    VnTNodeRef<VnSgParticleCollBase> instance(pInstance);
    instance->m_pShape.reset(pShape);
    InitInstance(instance.Get(), uiKey, pcName, pParent, iCreateChildren, 1);
    InitInstanceTransform(instance.Get(), m_iAnimatorControlChannelIndex);
    instance->JoinAffectorList();
    out = instance.Get();
    return 1;
}

// --- base instance -------------------------------------------------------------------

VnSgParticleCollBase::~VnSgParticleCollBase() = default;

void VnSgParticleCollBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kCollisionIcon)) return;
    VnParticleAttr::Add(pTable, "TypeOverride", VN_ATTR_INT32, &m_iTypeOverride);
    VnParticleAttr::Add(pTable, "m_fRefVelThresholdOverride", VN_ATTR_FLOAT, &m_fRefVelThresholdOverride);
    VnParticleAttr::Add(pTable, "m_fRefDistThresholdOverride", VN_ATTR_FLOAT, &m_fRefDistThresholdOverride);
}

void VnSgParticleCollBase::Cleanup()
{
    VnSgParticleAffectorNode::Cleanup();
    // With the shape gone, the null checks in Update, DebugRender and PrepareOwnCollision turn the
    // node into one that does nothing.
    m_pShape.reset();
}

// Negative, infinite and NaN sizes become 0 with a log entry, while an exact 0 passes silently. A
// radius of 2 with a multiplier of -1.5 gives -3, so the shape gets 0.
float VnSgParticleCollBase::CheckedSize(float f, const char* pcWhat)
{
    if (std::isfinite(f) && f >= 0.0f) return f;
    m_BadData.Log(1, "%s: the %s is not a size (%f); the shape holds nothing", GetNameOrNoName(), pcWhat,
                  static_cast<double>(f));
    return 0.0f;
}

void VnSgParticleCollBase::Update()
{
    // The shape keeps a pointer to the matrix, not a copy, and the update index chooses which
    // matrix. While the particle clock is paused the earlier pointer stays, but the sizes below
    // are still refreshed.
    if (m_pShape && !VnParticlesClockPaused())
        m_pShape->m_pMatrix = &GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    UpdateShapeSizes();
}

void VnSgParticleCollBase::DebugRender()
{
    if ((GetBaseFlags() & VN_BF_ENABLED) && m_pShape) m_pShape->DebugDraw();
}

bool VnSgParticleCollBase::PrepareCollision(VnParticlePreparedCollision& c)
{
    // A kind made elsewhere may answer for itself (and the physics-objects kind
    // answers nothing): the pass calls it.
    const std::type_info& type = typeid(*this);
    // The exact type is compared, so a class derived from a built-in kind also takes the base path
    // and its own ApplyToParticle is not bypassed.
    if (type != typeid(VnSgParticleCollSphereNode) && type != typeid(VnSgParticleCollPlaneNode) &&
        type != typeid(VnSgParticleCollPlaneQuadNode) && type != typeid(VnSgParticleCollCylinderNode) &&
        type != typeid(VnSgParticleCollDiskNode))
        return VnSgParticleAffectorNode::PrepareCollision(c);
    return PrepareOwnCollision(c);
}

bool VnSgParticleCollBase::PrepareOwnCollision(VnParticlePreparedCollision& c)
{
    const VnDefParticleCollBase* d = GetCollisionDefinition();
    if (!(GetBaseFlags() & VN_BF_ENABLED) || !m_pShape || !m_pShape->m_pMatrix || !d) return false;
    c.pNode = this;
    c.pShape = m_pShape.get();
    // The sign decides, because 0 is a valid response: an override of 0 kills, while -1 with a
    // definition type of 1 bounces.
    c.uiResponse = m_iTypeOverride >= 0 ? static_cast<uint32_t>(m_iTypeOverride) : d->m_uiType;
    // Without an owner system or a clock the step stays 0, and then no particle travels far enough
    // to hit.
    c.fStep = 0.0f;
    if (m_pOwnerSystem)
        c.fStep = m_pOwnerSystem->GetSimulationDeltaTime();
    else if (const VnClockManager* pClock = VnClockManager::GetInstance())
        c.fStep = pClock->GetFrameDelta();
    c.fThreshold =
        m_fRefDistThresholdOverride >= 0.0f ? m_fRefDistThresholdOverride : d->m_fReflectionDistanceThreshold;
    c.fBounceMult = d->m_fBounceMult;
    c.fBounceMultRandom = d->m_fBounceMultRandom;
    c.fSpread = d->m_fBounceReflectionRandomSpread;
    // The infinite plane (not its bounded kinds) is answered inline.
    c.uiShape = VnParticlePreparedCollision::kShape;
    const auto& rShape = *m_pShape;
    if (typeid(rShape) == typeid(ParticleCollisionPlane)) {
        const VnMatrix44& m = *m_pShape->m_pMatrix;
        c.uiShape = VnParticlePreparedCollision::kPlane;
        c.vPlaneZ = m.vRowZ;
        c.vPlaneP = m.vTran;
        // Storing the offset leaves one dot product per distance test. A plane facing +z at height
        // 5 has offset 5, so a particle at z = 7 is 2 away. This is a true distance only while
        // vRowZ has unit length.
        c.fPlaneOffset = m.vRowZ.Dot3(m.vTran);
    }
    return true;
}

// Prepares a record for this one call. PrepareOwnCollision sets kShape or kPlane, never kGeneric,
// so the call below cannot come back here. The motion test uses the step stored in the record, not
// fStep.
int VnSgParticleCollBase::ApplyToParticle(VnBasicParticle& p, float fStep)
{
    VnParticlePreparedCollision c;
    return PrepareOwnCollision(c) && VnParticleApplyCollisions(&c, 1, p, fStep) ? 1 : 0;
}

namespace VnCollisionNodeLocal
{
// The plane's answers as ParticleCollisionPlane gives them.
[[gnu::always_inline]] inline float SignedDistance(const VnParticlePreparedCollision& c, const VnVector4& q)
{
    if (c.uiShape == VnParticlePreparedCollision::kPlane) return c.vPlaneZ.Dot3(q) - c.fPlaneOffset;
    return c.pShape->SignedDistance(q);
}

[[gnu::always_inline]] inline int RayDistance(const VnParticlePreparedCollision& c, float& outT, const VnVector4& s,
                                              const VnVector4& v)
{
    if (c.uiShape != VnParticlePreparedCollision::kPlane) return c.pShape->RayDistance(outT, s, v);
    // For a unit direction this is the share of the motion heading into the plane; moving parallel
    // or away gives no hit. From 2 above the plane, straight down, it is 1 and outT becomes 2. A
    // start behind the plane gives a negative outT, which ApplyCollision rejects.
    const float fTowards = -c.vPlaneZ.Dot3(v);
    if (fTowards < VN_PARTICLE_EPSILON) return 0;
    outT = c.vPlaneZ.Dot3(Flat(s - c.vPlaneP)) / fTowards;
    return 1;
}

inline void Normal(const VnParticlePreparedCollision& c, const VnVector4& at, VnVector4& out)
{
    c.pShape->GetNormal(out, at);
}

// One collision's test and response; 1 on a hit.
[[gnu::always_inline]] inline int ApplyCollision(const VnParticlePreparedCollision& c, VnBasicParticle& p)
{
    const float dt = c.fStep;
    const float fDistance = SignedDistance(c, p.m_vPosition);
    // Below the threshold the particle is stopped once and marked resting; later calls leave its
    // velocity alone. This answers 0, so the remaining collisions still get their turn.
    if (c.fThreshold > fDistance) {
        if (p.m_bResting) return 0;
        p.m_vVelocity = VnVector4{0.0f, 0.0f, 0.0f, 0.0f};
        p.m_bResting = 1;
        return 0;
    }
    p.m_bResting = 0;
    const VnVector4 step = p.m_vVelocity * dt;
    const float fSpeedSq = p.m_vVelocity.LengthSq3();
    if (fSpeedSq == 0.0f) return 0;
    const float fSpeed = std::sqrt(fSpeedSq);
    // Very slow particles keep their raw velocity as direction, which avoids dividing by a tiny
    // speed.
    const VnVector4 u = fSpeed > VN_PARTICLE_EPSILON ? Flat(p.m_vVelocity * (1.0f / fSpeed)) : Flat(p.m_vVelocity);
    float t = 0.0f;
    // A hit must lie ahead and within this step, compared in squares to save a root. At speed 10
    // and a step of 0.1 the particle covers 1: a surface 0.5 away is hit (1 >= 0.25), one 2 away
    // is not (1 < 4).
    if (!RayDistance(c, t, p.m_vPosition, u) || t <= 0.0f || step.LengthSq3() < t * t) return 0;
    const VnVector4 hit = Flat(p.m_vPosition + u * t);
    switch (c.uiResponse) {
    case VN_PARTICLE_COLLISION_KILL:
        p.m_vVelocity = VnVector4{0.0f, 0.0f, 0.0f, 0.0f};
        p.m_vPosition = hit;
        p.SetState(VN_PARTICLE_DEAD);
        break;
    case VN_PARTICLE_COLLISION_BOUNCE: {
        // Multipliers that sum to zero stop the particle at the surface, without drawing random
        // numbers or touching its spin.
        if (c.fBounceMultRandom + c.fBounceMult == 0.0f) {
            p.m_vVelocity = VnVector4{0.0f, 0.0f, 0.0f, 0.0f};
            p.m_vPosition = hit;
            break;
        }
        // With BounceMult 0.5, BounceMultRandom 0.2 and a draw of 0.5 the factor is 0.6; it scales
        // both spin and speed.
        const float factor = VnParticleRandom() * c.fBounceMultRandom + c.fBounceMult;
        p.m_fSpinRate *= factor;
        VnVector4 N;
        Normal(c, hit, N);
        // Mirrors the direction about the normal: u = (0.6, 0, -0.8) with N = (0, 0, 1) gives R =
        // (0.6, 0, 0.8).
        VnVector4 R = Flat(u - N * (2.0f * N.Dot3(u)));
        const float s = c.fSpread;
        // The three draws are made even when the spread is 0, so every bounce that gets here uses
        // the same count of random numbers.
        const float a = VnParticleRandom(), b = VnParticleRandom(), e = VnParticleRandom();
        R += VnVector4{(a - 0.5f) * s, (b - 0.5f) * s, (e - 0.5f) * s, 0.0f};
        const float fLength = R.Length3();
        if (fLength > VN_PARTICLE_EPSILON) R = R * (1.0f / fLength);
        // The new speed comes from m_fSpeed, not from the length of the current velocity. This
        // function leaves m_fSpeed as it is, so factors do not build up here from bounce to
        // bounce.
        p.m_vVelocity = Flat(R * (p.m_fSpeed * factor));
        // The small push along the normal lifts the particle off the surface, so with a threshold
        // of 0 it does not count as resting where it bounced.
        p.m_vPosition = Flat(hit + N * 0.001f);
        break;
    }
    case VN_PARTICLE_COLLISION_START_DYING:
        p.SetState(VN_PARTICLE_DYING);
        p.m_fAge = p.m_fLife;
        break;
    case VN_PARTICLE_COLLISION_STOP_MOTION:
        p.m_vPosition = hit;
        p.m_vVelocity = VnVector4{0.0f, 0.0f, 0.0f, 0.0f};
        p.m_fSpinRate = p.m_fForceScale = p.m_fVelocityRate = 0.0f;
        break;
    case VN_PARTICLE_COLLISION_STOP_DRAWING:
        p.m_uiFlags &= ~VN_PARTICLE_DRAW;
        break;
    case VN_PARTICLE_COLLISION_START_DRAWING:
        p.m_uiFlags |= VN_PARTICLE_DRAW;
        break;
    default:
        // An unknown response changes nothing more, yet still counts as a hit and ends the pass
        // for this particle.
        break;
    }
    return 1;
}
} // namespace VnCollisionNodeLocal

bool VnParticleApplyCollisions(const VnParticlePreparedCollision* pCollisions, uint32_t uiCount, VnBasicParticle& p,
                               float dt)
{
    // Runs from the last collision to the first and stops at the first hit, so later entries take
    // precedence. A count of 0 skips the loop. Only generic entries receive dt; the others use
    // their stored step.
    for (uint32_t i = uiCount; i-- > 0;) {
        const VnParticlePreparedCollision& c = pCollisions[i];
        const int iHit =
            c.uiShape == VnParticlePreparedCollision::kGeneric ? c.pNode->ApplyToParticle(p, dt) : ApplyCollision(c, p);
        if (iHit) return true;
    }
    return false;
}

// The record must be a kPlane one, since the plane fields are read directly, and l must hold the
// current positions and velocities of the four particles in pp.
void VnParticleApplyPlaneToFour(const VnParticlePreparedCollision& c, VnBasicParticle* const* pp, VnParticleLanes& l)
{
    // ApplyCollision's tests for the plane in each lane, the same steps in
    // the same order: which lanes are below the threshold or hit.
    const __m128 zx = _mm_set1_ps(c.vPlaneZ.x), zy = _mm_set1_ps(c.vPlaneZ.y), zz = _mm_set1_ps(c.vPlaneZ.z);
    const auto dot = [&](__m128 x, __m128 y, __m128 z) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(zx, x), _mm_mul_ps(zy, y)), _mm_mul_ps(zz, z));
    };
    const __m128 vDistance = _mm_sub_ps(dot(l.px, l.py, l.pz), _mm_set1_ps(c.fPlaneOffset));
    const __m128 vBelow = _mm_cmpgt_ps(_mm_set1_ps(c.fThreshold), vDistance);
    const __m128 vSpeedSq =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(l.vx, l.vx), _mm_mul_ps(l.vy, l.vy)), _mm_mul_ps(l.vz, l.vz));
    const __m128 vSpeed = _mm_sqrt_ps(vSpeedSq);
    // A lane at zero speed divides by zero here; vFast masks that result out below.
    const __m128 vInverse = _mm_div_ps(_mm_set1_ps(1.0f), vSpeed);
    const __m128 vFast = _mm_cmpgt_ps(vSpeed, _mm_set1_ps(VN_PARTICLE_EPSILON));
    const auto unit = [&](__m128 v) {
        return _mm_or_ps(_mm_and_ps(vFast, _mm_mul_ps(v, vInverse)), _mm_andnot_ps(vFast, v));
    };
    // Flipping the sign bit negates the dot product, as the minus in RayDistance does.
    const __m128 vTowards = _mm_xor_ps(dot(unit(l.vx), unit(l.vy), unit(l.vz)), _mm_set1_ps(-0.0f));
    // Written as "not less than" to match the scalar early return, so a NaN goes the same way in
    // both.
    const __m128 vMoving = _mm_andnot_ps(_mm_cmplt_ps(vTowards, _mm_set1_ps(VN_PARTICLE_EPSILON)),
                                         _mm_cmpneq_ps(vSpeedSq, _mm_setzero_ps()));
    // Lanes that do not approach the plane may divide by zero here; vMoving discards them when
    // vHit is formed.
    const __m128 t =
        _mm_div_ps(dot(_mm_sub_ps(l.px, _mm_set1_ps(c.vPlaneP.x)), _mm_sub_ps(l.py, _mm_set1_ps(c.vPlaneP.y)),
                       _mm_sub_ps(l.pz, _mm_set1_ps(c.vPlaneP.z))),
                   vTowards);
    const __m128 vDt = _mm_set1_ps(c.fStep);
    const __m128 sx = _mm_mul_ps(l.vx, vDt), sy = _mm_mul_ps(l.vy, vDt), sz = _mm_mul_ps(l.vz, vDt);
    const __m128 vStepSq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(sx, sx), _mm_mul_ps(sy, sy)), _mm_mul_ps(sz, sz));
    const __m128 vMiss = _mm_or_ps(_mm_cmple_ps(t, _mm_setzero_ps()), _mm_cmplt_ps(vStepSq, _mm_mul_ps(t, t)));
    const __m128 vHit = _mm_andnot_ps(vMiss, vMoving);
    // Bit k stands for lane k. If lanes 0 and 2 need work the mask is 5: lanes 1 and 3 only lose
    // their resting mark, and 0 and 2 go through ApplyCollision.
    const int iSlow = _mm_movemask_ps(_mm_or_ps(vBelow, vHit));
    // A lane that misses ends resting and changes nothing else.
    for (int k = 0; k < 4; ++k)
        if (!(iSlow & (1 << k))) pp[k]->m_bResting = 0;
    if (!iSlow) return;
    // ApplyCollision works on the records, so the lanes are written out first and read back
    // afterwards; otherwise it would test old positions, or its changes would be missing from the
    // lanes.
    l.Store(pp);
    for (int k = 0; k < 4; ++k)
        if (iSlow & (1 << k)) ApplyCollision(c, *pp[k]);
    l.Load(pp);
}

// Applies one collision to each record and drops the answers, so a caller cannot learn from it
// which particles were hit.
void VnParticleApplyCollisionToMany(const VnParticlePreparedCollision& c, VnBasicParticle* const* ppRecords, uint32_t n,
                                    float dt)
{
    if (c.uiShape == VnParticlePreparedCollision::kGeneric) {
        for (uint32_t k = 0; k < n; ++k) c.pNode->ApplyToParticle(*ppRecords[k], dt);
        return;
    }
    for (uint32_t k = 0; k < n; ++k) ApplyCollision(c, *ppRecords[k]);
}

// --- kinds ------------------------------------------------------------------------------

void VnDeclareCollisionSizes(VnTypeRecord* pKind, VnAttribute* pTable, VnCollisionSizes sizes, const char* pcRadius,
                             float* pfRadius, const char* pcHeight, float* pfHeight)
{
    // DeclareOwn stands first in the test so that a kind without sizes still gets its icon.
    if (!VnParticleAttr::DeclareOwn(pKind, pTable, kCollisionIcon) || sizes == VnCollisionSizes::kNone) return;
    VnParticleAttr::Add(pTable, pcRadius, VN_ATTR_FLOAT, pfRadius);
    if (sizes == VnCollisionSizes::kRadiusHeight) VnParticleAttr::Add(pTable, pcHeight, VN_ATTR_FLOAT, pfHeight);
}

void VnSgParticleCollPlaneQuadNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kCollisionIcon)) return;
    VnParticleAttr::Add(pTable, "WidthX", VN_ATTR_FLOAT, &m_fWidthX);
    VnParticleAttr::Add(pTable, "HeightY", VN_ATTR_FLOAT, &m_fHeightY);
}
// The quad takes its sizes straight from the node's own attributes, where the round kinds multiply
// the definition's sizes.
void VnSgParticleCollPlaneQuadNode::UpdateShapeSizes()
{
    if (!m_pShape) return;
    m_pShape->m_fSize1 = CheckedSize(m_fWidthX, "width");
    m_pShape->m_fSize2 = CheckedSize(m_fHeightY, "height");
}

void VnSgParticleCollWorldPhysicsObjectsNode::DebugRender()
{
    if (!(GetBaseFlags() & VN_BF_ENABLED)) return;
    // This kind is created without a shape, so the base version would draw nothing; a glyph at the
    // node's world position marks it instead.
    VnSeams::Overlay().DrawText3D(0xFFFFFFFFu, GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran, 4,
                                  kCollisionGlyph, -1, 1);
}
