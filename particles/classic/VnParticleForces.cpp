/*
 * Turns authored force nodes (point, directional, twist, cone, bidirectional, funnel) into
 * velocity changes on particle records. PrepareOwnForce gathers what does not vary between records
 * (strength, falloff, step, world matrix, axis) into a VnParticlePreparedForce, and the kind's
 * PrepareDirection adds the direction data. The apply functions then run prepared forces over one,
 * four or many records, multiplying base strength, the record's scale, falloff and step, and
 * pushing along the direction. Update moves the random offsets that preparation reads, so a
 * prepared force holds the offsets and matrix of the moment it was made. The scalar and four-lane
 * paths must keep the same arithmetic, or a particle's motion would depend on which path it took.
 */
#include "particles/classic/VnParticleForces.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <typeinfo>
#include <xmmintrin.h>

#include "core/maths/VnRandom.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "particles/classic/VnParticleAttributes.h"
#include "particles/classic/VnParticleSystemNode.h"
#include "platform/application/VnClockManager.h"
#include "render/debugdraw/VnDebugManager.h"

namespace VnForceLocal
{
const char* const kForceIcon = "Icons/VnParticleForceNode.bmp";
const char* const s_apcFalloffs[] = {"Infinite", "Point", "Gravity 1/D*D"};
constexpr float kDegrees = 0.017453292f;
// A one-character string. The cast is needed where char is signed: 242 does not fit there, and
// braces refuse the narrowing.
constexpr char kForceGlyph[2] = {static_cast<char>(242), 0};

// Drops w, then normalises. A vector no longer than the epsilon comes back unscaled, so a zero
// vector stays zero instead of dividing by zero.
[[gnu::always_inline]] inline VnVector4 Unit(const VnVector4& v)
{
    const VnVector4 f{v.x, v.y, v.z, 0.0f};
    const float l = std::sqrt(f.LengthSq3());
    return l > VN_PARTICLE_EPSILON ? f * (1.0f / l) : f;
}

// A uniform value in [0, 1): the top 23 bits of the engine generator's next value as a fraction.
float Uniform01()
{
    // The 23 bits fill the mantissa under the exponent of 1.0, which gives a float in [1, 2);
    // subtracting 1 moves it to [0, 1).
    const uint32_t ui = (VnRandom::GetInstance().NextUInt32() >> 9) | 0x3F800000u;
    float f;
    static_assert(sizeof(f) == sizeof(ui));
    __builtin_memcpy(&f, &ui, sizeof(f));
    return f - 1.0f;
}

// x to a signed integer power by repeated squaring; a negative power gives the reciprocal.
float IntegerPower(float x, int32_t iPower)
{
    const bool bInverse = iPower < 0;
    // Negated as unsigned, because the most negative int32 has no positive counterpart and
    // negating it signed would overflow.
    uint32_t n = bInverse ? 0u - static_cast<uint32_t>(iPower) : static_cast<uint32_t>(iPower);
    float result = 1.0f, base = x;
    // One bit of the power per turn. For power 5 (binary 101) the result takes x, skips x^2 and
    // takes x^4, giving x^5. Power 0 never enters the loop and gives 1.
    while (n) {
        if (n & 1u) result *= base;
        base *= base;
        n >>= 1;
    }
    return bInverse ? 1.0f / result : result;
}

// The strength of the force at the record, before the time step.
[[gnu::always_inline]] inline float ForceMagnitude(const VnParticlePreparedForce& f, const VnBasicParticle& p);
} // namespace VnForceLocal
using namespace VnForceLocal;

// --- base ---------------------------------------------------------------------------

void VnDefParticleForceBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kForceIcon)) return;
    using VnParticleAttr::Add;
    using VnParticleAttr::kSwitch;
    Add(pTable, "GlobalAffectorGroupId", VN_ATTR_UINT32, &m_uiGlobalAffectorGroupId);
    Add(pTable, "Force", VN_ATTR_FLOAT, &m_fForce);
    VnParticleAttr::AddChoices(Add(pTable, "FalloffType", VnParticleAttr::kChoice, &m_uiFalloffType), s_apcFalloffs, 3);
    Add(pTable, "FalloffPower", VN_ATTR_UINT32, &m_uiFalloffPower);
    Add(pTable, "FalloffDistance", VN_ATTR_FLOAT, &m_fFalloffDistance);
    Add(pTable, "InverseFalloff", kSwitch, &m_uiInverseFalloff);
    Add(pTable, "Randomise", kSwitch, &m_uiRandomise);
    Add(pTable, "RandomiseForceMin", VN_ATTR_FLOAT, &m_fRandomiseForceMin);
    Add(pTable, "RandomiseForceMax", VN_ATTR_FLOAT, &m_fRandomiseForceMax);
    Add(pTable, "RandomiseForceMultipler", VN_ATTR_FLOAT, &m_fRandomiseForceMultipler);
    Add(pTable, "RandomiseFalloffMin", VN_ATTR_FLOAT, &m_fRandomiseFalloffMin);
    Add(pTable, "RandomiseFalloffMax", VN_ATTR_FLOAT, &m_fRandomiseFalloffMax);
    Add(pTable, "RandomiseFalloffMultipler", VN_ATTR_FLOAT, &m_fRandomiseFalloffMultipler);
    Add(pTable, "WorldSpaceForceMultipler", VN_ATTR_VECTOR3, &m_vWorldSpaceForceMultipler);
    Add(pTable, "IgnoreResting", kSwitch, &m_uiIgnoreResting);
}

void VnSgParticleForceBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kForceIcon)) return;
    VnParticleAttr::Add(pTable, "GlobalAffectorGroupIdOverride", VN_ATTR_UINT32, &m_uiGlobalAffectorGroupIdOverride);
    VnParticleAttr::Add(pTable, "ForceMultiplier", VN_ATTR_FLOAT, &m_fForceMultiplier);
    VnParticleAttr::Add(pTable, "FalloffDistanceMultiplier", VN_ATTR_FLOAT, &m_fFalloffDistanceMultiplier);
}

// The instance's override wins when it is not negative as a signed number, so 0 is a real override
// while 0xFFFFFFFF falls back to the definition's group. Without a definition the group is 0.
uint32_t VnSgParticleForceBase::GetGroupId() const
{
    if (static_cast<int32_t>(m_uiGlobalAffectorGroupIdOverride) >= 0) return m_uiGlobalAffectorGroupIdOverride;
    const VnDefParticleForceBase* d = GetForceDefinition();
    return d ? d->m_uiGlobalAffectorGroupId : 0;
}

// A bounded random walk: each call moves both offsets from where the last call left them, so the
// force wanders instead of jumping. With randomising off the offsets return to 0, and a later
// switch-on starts from there.
void VnSgParticleForceBase::Update()
{
    const VnDefParticleForceBase* d = GetForceDefinition();
    if (!d || !d->m_uiRandomise) {
        m_fRandomForceOffset = m_fRandomFalloffOffset = 0.0f;
        return;
    }
    const float u = Uniform01();
    // 2u - 1 spreads the draw over [-1, 1). With an offset of 0.5, a multiplier of 0.2 and u =
    // 0.75 the step is 0.1 and the offset becomes 0.6, then is held within min and max. If min is
    // above max, min wins, as it is applied last.
    m_fRandomForceOffset = std::max(
        d->m_fRandomiseForceMin,
        std::min(m_fRandomForceOffset + (2.0f * u - 1.0f) * d->m_fRandomiseForceMultipler, d->m_fRandomiseForceMax));
    const float u2 = Uniform01();
    m_fRandomFalloffOffset =
        std::max(d->m_fRandomiseFalloffMin,
                 std::min(m_fRandomFalloffOffset + (2.0f * u2 - 1.0f) * d->m_fRandomiseFalloffMultipler,
                          d->m_fRandomiseFalloffMax));
}

void VnSgParticleForceBase::DebugRender()
{
    const VnDefParticleForceBase* d = GetForceDefinition();
    if (!(GetBaseFlags() & VN_BF_ENABLED) || !d) return;
    const VnMatrix44& world = GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    if (VnDebugManager* p = VnDebugManager::GetInstance()) {
        // The sphere and line below are given in the node's own frame, so the transform is set
        // first and reset afterwards to keep it off later drawing.
        p->SetTransform(world);
        const VnVector4 o{0.0f, 0.0f, 0.0f, 0.0f};
        // The radius is the same product as fScaleDistance in PrepareMagnitude, random offset
        // included, so the drawn sphere moves with the randomised falloff.
        p->DrawSphereRgb(o, (m_fRandomFalloffOffset + d->m_fFalloffDistance) * m_fFalloffDistanceMultiplier, 16);
        const float e = (m_fRandomForceOffset + d->m_fForce) * m_fForceMultiplier;
        p->DrawLine(0xFFFFFF00u, o, VnVector4{e, e, e, 0.0f}, nullptr);
        p->ResetTransform();
    }
    VnSeams::Overlay().DrawText3D(0xFFFFFFFFu, world.vTran, 4, kForceGlyph, -1, 1);
}

// The strength alone, without the time step, the direction, or the enabled and resting tests. The
// caller's matrix stands in for the node's own, and only its translation matters, as the point
// that distance is measured from.
float VnSgParticleForceBase::ComputeForceMagnitude(const VnBasicParticle& p, const VnMatrix44& m) const
{
    const VnDefParticleForceBase* d = GetForceDefinition();
    if (!d) return 0.0f;
    VnParticlePreparedForce f;
    PrepareMagnitude(f, *d);
    f.m = m;
    return ForceMagnitude(f, p);
}

void VnSgParticleForceBase::PrepareMagnitude(VnParticlePreparedForce& f, const VnDefParticleForceBase& d) const
{
    f.uiFalloff = d.m_uiFalloffType;
    // Authored as unsigned but used as signed: 4294967295 acts as power -1.
    f.iPower = static_cast<int32_t>(d.m_uiFalloffPower);
    f.bInverseFalloff = d.m_uiInverseFalloff != 0;
    f.bIgnoreResting = d.m_uiIgnoreResting != 0;
    f.fBase = (d.m_fForce + m_fRandomForceOffset) * m_fForceMultiplier;
    // The reach decides which records are touched and leaves the random offset out; the scale
    // distance shapes the fade and includes it. With a distance of 10, an offset of 2 and a
    // multiplier of 1, the reach is 10 and the scale 12, so a record at 10 still gets 1 - 10/12,
    // about 0.17.
    f.fReach = m_fFalloffDistanceMultiplier * d.m_fFalloffDistance;
    f.fScaleDistance = m_fFalloffDistanceMultiplier * (d.m_fFalloffDistance + m_fRandomFalloffOffset);
    // A random offset that cancels the falloff distance leaves a falloff of no length: the point falloff would
    // divide by 0 and put a velocity that is not a number on every record in reach. It reaches nothing instead.
    if (f.fScaleDistance == 0.0f) f.fReach = 0.0f;
    f.vWorldMultiplier = d.m_vWorldSpaceForceMultipler;
}

bool VnSgParticleForceBase::PrepareForce(VnParticlePreparedForce& f)
{
    // A kind made elsewhere may answer for itself: the pass calls it.
    const std::type_info& type = typeid(*this);
    if (type != typeid(VnSgParticleForcePointNode) && type != typeid(VnSgParticleForceDirectionalNode) &&
        type != typeid(VnSgParticleForceTwistNode) && type != typeid(VnSgParticleForceConeNode) &&
        type != typeid(VnSgParticleForceBidirectionalNode) && type != typeid(VnSgParticleForceFunnelNode))
        return VnSgParticleAffectorNode::PrepareForce(f);
    return PrepareOwnForce(f);
}

// False means there is nothing to apply: the node is disabled, has no definition, or its
// multiplier is 0. A kind without a usable direction still returns true, but with kNone, which
// Direction answers with no push.
bool VnSgParticleForceBase::PrepareOwnForce(VnParticlePreparedForce& f)
{
    const VnDefParticleForceBase* d = GetForceDefinition();
    if (!(GetBaseFlags() & VN_BF_ENABLED) || !d || m_fForceMultiplier == 0.0f) return false;
    PrepareMagnitude(f, *d);
    f.uiGroup = GetGroupId();
    f.pNode = this;
    // The owning system's simulation step comes first, then the frame clock. With neither, the
    // step stays 0 and the force adds nothing to a velocity.
    f.fStep = 0.0f;
    if (m_pOwnerSystem)
        f.fStep = m_pOwnerSystem->GetSimulationDeltaTime();
    else if (const VnClockManager* pClock = VnClockManager::GetInstance())
        f.fStep = pClock->GetFrameDelta();
    // The matrix and axis must be in place before PrepareDirection, since the funnel inverts f.m
    // there. The form is chosen after it, because it depends on the direction.
    f.m = GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    f.vAxis = Unit(f.m.vRowZ);
    f.uiDirection = VnParticlePreparedForce::kNone;
    if (!PrepareDirection(f)) f.uiDirection = VnParticlePreparedForce::kNone;
    // Two common pairings of direction and falloff get a form of their own, which lets ApplyForce
    // skip both switches. For a directional force without falloff the world multiplier times the
    // axis is the same for all records, so it is worked out once here.
    f.uiForm = VnParticlePreparedForce::kOther;
    if (f.uiDirection == VnParticlePreparedForce::kDirectional && f.uiFalloff == VN_PARTICLE_FALLOFF_INFINITE) {
        f.uiForm = VnParticlePreparedForce::kDirectionalEverywhere;
        const VnVector4& W = f.vWorldMultiplier;
        f.vPush = VnVector4{W.x * f.vAxis.x, W.y * f.vAxis.y, W.z * f.vAxis.z, 0.0f};
    } else if (f.uiDirection == VnParticlePreparedForce::kPoint && f.uiFalloff == VN_PARTICLE_FALLOFF_POINT) {
        f.uiForm = VnParticlePreparedForce::kPointInRange;
    }
    return true;
}

// Prepares the force afresh for a single record, which is costly in a loop over many. The push is
// scaled by the step that PrepareOwnForce stores, not by fStep.
int VnSgParticleForceBase::ApplyToParticle(VnBasicParticle& p, float fStep)
{
    VnParticlePreparedForce f;
    if (PrepareOwnForce(f)) VnParticleApplyForces(&f, 1, p, fStep, nullptr);
    return 0;
}

namespace VnForceLocal
{
// |d| as the falloffs take it: 0 when its square is below the tiny square.
[[gnu::always_inline]] inline float DistanceOf(float fSq)
{
    return fSq < VN_PARTICLE_TINY_SQUARE ? 0.0f : std::sqrt(fSq);
}

// The falloff factor at distance D (bNone: the magnitude is 0 outright).
[[gnu::always_inline]] inline float Falloff(const VnParticlePreparedForce& f, float D, bool& bNone)
{
    switch (f.uiFalloff) {
    case VN_PARTICLE_FALLOFF_INFINITE:
        return 1.0f;
    case VN_PARTICLE_FALLOFF_POINT: {
        // A record exactly at the reach still counts. With reach and scale both 10 and D = 2.5, h
        // is 0.25 and x is 0.75: power 2 gives 0.5625, or 0.0625 when inverted. Power 0 gives full
        // strength anywhere in range.
        if (f.fReach < D || f.fReach == 0.0f) break;
        const float h = D / f.fScaleDistance;
        const float x = f.bInverseFalloff ? h : 1.0f - h;
        // A negative power at the edge of the range (x = 0) would divide by zero: no force there.
        if (f.iPower < 0 && x == 0.0f) break;
        return f.iPower == 1 ? x : IntegerPower(x, f.iPower);
    }
    case VN_PARTICLE_FALLOFF_GRAVITY: {
        // The inverse square of the distance, at most 1 (inside a metre the
        // force keeps its full strength instead of growing without bound).
        if (D == 0.0f) break;
        // At D = 2 the factor is 0.25, at D = 0.5 the raw 4 is cut to 1. Inverted, these become
        // 0.75 and 0. A record at the centre has left above with no force in either mode.
        const float g = std::min(1.0f, 1.0f / (D * D));
        return f.bInverseFalloff ? 1.0f - g : g;
    }
    default:
        break;
    }
    bNone = true;
    return 0.0f;
}
} // namespace VnForceLocal

inline float VnForceLocal::ForceMagnitude(const VnParticlePreparedForce& f, const VnBasicParticle& p)
{
    // The distance only for the falloffs that use it.
    float D = 0.0f;
    if (f.uiFalloff != VN_PARTICLE_FALLOFF_INFINITE) D = DistanceOf(VnVector4(p.m_vPosition - f.m.vTran).LengthSq3());
    bool bNone = false;
    const float k = Falloff(f, D, bNone);
    if (bNone) return 0.0f;
    // The grouping matches the other paths; regrouping the product here alone could change the
    // last bits of the result.
    return f.fBase * (p.m_fForceScale * k);
}

namespace VnForceLocal
{
// The kind's direction for the record; false: no effect. fLength: |position -
// P| when the caller has it (the point falloff took it), else negative.
[[gnu::always_inline]] inline bool Direction(const VnParticlePreparedForce& f, const VnBasicParticle& p, VnVector4& out,
                                             float fLength = -1.0f)
{
    const VnMatrix44& m = f.m;
    // position - P normalised; the length known already is the one Unit would take.
    const auto away = [&] {
        if (fLength < 0.0f) return Unit(p.m_vPosition - m.vTran);
        const VnVector4 d = p.m_vPosition - m.vTran;
        const VnVector4 v{d.x, d.y, d.z, 0.0f};
        return fLength > VN_PARTICLE_EPSILON ? v * (1.0f / fLength) : v;
    };
    switch (f.uiDirection) {
    case VnParticlePreparedForce::kPoint:
        out = away();
        return true;
    case VnParticlePreparedForce::kDirectional:
        out = f.vAxis;
        return true;
    case VnParticlePreparedForce::kTwist:
        // The cross product lies at right angles to both the axis and the offset from the node, so
        // the record is driven around the axis. On the axis itself the product is zero and nothing
        // is pushed.
        out = Unit(VnVector4(p.m_vPosition - m.vTran).Cross3(m.vRowZ));
        return true;
    case VnParticlePreparedForce::kBidirectional: {
        const VnVector4& a = f.vAxis;
        // Only the side matters, not how far off the axis the record is: in front it is pushed
        // along the axis, behind against it. Exactly on the dividing plane, or at the node, the
        // direction is zero.
        const float c = a.Dot3(away());
        out = c > 0.0f ? a : c < 0.0f ? -a : VnVector4{0.0f, 0.0f, 0.0f, 0.0f};
        return true;
    }
    case VnParticlePreparedForce::kCone: {
        const VnVector4 dir = away();
        const float c = f.vAxis.Dot3(dir);
        float k = 1.0f;
        // Cosines shrink as angles grow, so c >= fCos1 is inside the inner cone at full strength.
        // The fade is linear in the cosine, not in the angle: for 30 degrees plus 30 of falloff
        // the limits are 0.866 and 0.5, and c = 0.683 gives 0.5. Equal limits cannot divide by
        // zero, since c below fCos1 is then below fCos2 too.
        if (c < f.fCos1) k = c < f.fCos2 ? 0.0f : (c - f.fCos2) / (f.fCos1 - f.fCos2);
        out = dir * k;
        return true;
    }
    case VnParticlePreparedForce::kFunnel: {
        VnVector4 q;
        // The record goes into the force's own frame, where the funnel's axis is Z and the
        // distance from it is the length of x and y. Both radii are therefore in the node's units
        // and scale with it.
        VnVector3(p.m_vPosition).TransformPoint(q, f.inverse);
        VnVector4 radial{q.x, q.y, 0.0f, 0.0f};
        float r = radial.Length3();
        if (r <= VN_PARTICLE_EPSILON)
            r = 0.0f;
        else
            radial = radial * (1.0f / r);
        // t runs from 0 at the inner radius to 1 at the outer. With radii 1 and 3, r = 2 gives
        // 0.5. When the outer radius is not above the inner one there is no ramp: t jumps to 1
        // beyond the outer radius, and the division is not reached.
        float t = 0.0f;
        if (r > f.fOuter)
            t = 1.0f;
        else if (r >= f.fInner && f.fOuter > f.fInner)
            t = (r - f.fInner) / (f.fOuter - f.fInner);
        VnVector4 R;
        VnVector3(radial).TransformNormal(R, m);
        // Near the axis the direction runs along Z; further out it turns inward, towards the axis.
        // The sum is normalised, so the push and drag multipliers only set the balance between the
        // two and never the strength.
        out = Unit(m.vRowZ * ((1.0f - t) * f.fPush) - R * (f.fDrag * t));
        return true;
    }
    default:
        return false;
    }
}

// One force on one record. The distance from the force is taken once: the
// falloff and the directions that start from it (point, bidirectional, cone)
// share it; the values are those of taking it twice.
[[gnu::always_inline]] inline void ApplyForce(const VnParticlePreparedForce& f, VnBasicParticle& p, float dt)
{
    // The node answers for itself here, including any test for resting records. This is the one
    // branch that uses dt; the others use the step stored in the force.
    if (f.uiDirection == VnParticlePreparedForce::kGeneric) {
        f.pNode->ApplyToParticle(p, dt);
        return;
    }
    if (p.m_bResting && f.bIgnoreResting) return;
    // Load and store move all four floats, so the mask puts the old w back.
    const __m128 vXyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    // velocity x, y and z += push x magnitude, lane by lane (w kept).
    const auto push = [&](__m128 vPush, float fMagnitude) {
        const __m128 v = _mm_loadu_ps(p.m_vVelocity.v);
        const __m128 vSum = _mm_add_ps(v, _mm_mul_ps(vPush, _mm_set1_ps(fMagnitude)));
        _mm_storeu_ps(p.m_vVelocity.v, _mm_or_ps(_mm_and_ps(vXyz, vSum), _mm_andnot_ps(vXyz, v)));
    };
    const auto notFinite = [&] {
        // The cast relies on pNode being a force node, as PrepareOwnForce sets it. A new source of
        // prepared forces outside kGeneric must keep to that.
        auto* pForce = static_cast<VnSgParticleForceBase*>(f.pNode);
        pForce->m_BadData.Log(1, "%s: a force that is not a finite number; it pushes nothing",
                              pForce->GetNameOrNoName());
    };
    if (f.uiForm == VnParticlePreparedForce::kDirectionalEverywhere) {
        // The falloff factor is 1 and the direction the axis: W x n is the same for every record.
        const float fMagnitude = f.fBase * p.m_fForceScale * f.fStep;
        // Tested before the velocity is touched: an infinity or a NaN added once would stay in the
        // velocity through later sums.
        if (!std::isfinite(fMagnitude)) return notFinite();
        push(_mm_loadu_ps(f.vPush.v), fMagnitude);
        return;
    }
    if (f.uiForm == VnParticlePreparedForce::kPointInRange) {
        const __m128 vD = _mm_sub_ps(_mm_loadu_ps(p.m_vPosition.v), _mm_loadu_ps(f.m.vTran.v));
        alignas(16) float d[4];
        _mm_store_ps(d, vD);
        const float D = DistanceOf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        float fMagnitude = 0.0f;
        if (!(f.fReach < D || f.fReach == 0.0f)) {
            const float h = D / f.fScaleDistance;
            const float x = f.bInverseFalloff ? h : 1.0f - h;
            if (!(f.iPower < 0 && x == 0.0f)) {
                const float k = f.iPower == 1 ? x : IntegerPower(x, f.iPower);
                fMagnitude = f.fBase * (p.m_fForceScale * k);
            }
        }
        fMagnitude *= f.fStep;
        if (!std::isfinite(fMagnitude)) return notFinite();
        // Away from the point: d / D (d itself when D is at most the epsilon).
        const __m128 vN = D > VN_PARTICLE_EPSILON ? _mm_mul_ps(vD, _mm_set1_ps(1.0f / D)) : vD;
        push(_mm_mul_ps(_mm_loadu_ps(f.vWorldMultiplier.v), vN), fMagnitude);
        return;
    }
    // A negative length tells Direction that no distance was taken, so it measures for itself.
    float D = -1.0f;
    float k = 1.0f;
    bool bNone = false;
    if (f.uiFalloff != VN_PARTICLE_FALLOFF_INFINITE) {
        D = DistanceOf(VnVector4(p.m_vPosition - f.m.vTran).LengthSq3());
        k = Falloff(f, D, bNone);
    }
    const float fMagnitude = (bNone ? 0.0f : f.fBase * (p.m_fForceScale * k)) * f.fStep;
    if (!std::isfinite(fMagnitude)) {
        auto* pForce = static_cast<VnSgParticleForceBase*>(f.pNode);
        pForce->m_BadData.Log(1, "%s: a force that is not a finite number; it pushes nothing",
                              pForce->GetNameOrNoName());
        return;
    }
    VnVector4 n;
    if (!Direction(f, p, n, D)) return;
    const VnVector4& W = f.vWorldMultiplier;
    p.m_vVelocity.x += W.x * n.x * fMagnitude;
    p.m_vVelocity.y += W.y * n.y * fMagnitude;
    p.m_vVelocity.z += W.z * n.z * fMagnitude;
}
} // namespace VnForceLocal

// Runs from the last force to the first, and a null puiGroup lets all groups through. The order is
// part of the result, as float sums depend on it and a generic force may read the velocity left by
// those before it.
void VnParticleApplyForces(const VnParticlePreparedForce* pForces, uint32_t uiCount, VnBasicParticle& p, float dt,
                           const uint32_t* puiGroup)
{
    for (uint32_t i = uiCount; i-- > 0;) {
        const VnParticlePreparedForce& f = pForces[i];
        if (puiGroup && f.uiGroup != *puiGroup) continue;
        ApplyForce(f, p, dt);
    }
}

// Runs first to last, the opposite of VnParticleApplyForces. To give the same result, the list
// must already hold the forces in the order they are to be applied.
void VnParticleApplyForceList(const VnParticlePreparedForce* const* ppForces, uint32_t uiCount, VnBasicParticle& p,
                              float dt)
{
    for (uint32_t i = 0; i < uiCount; ++i) ApplyForce(*ppForces[i], p, dt);
}

// Accepts only kDirectionalEverywhere forces and kPointInRange forces of power 1; the form is
// tested but the power is not, so the caller must sort out the rest. Positions and velocities are
// read from the lanes and the new velocities stay there. The records supply just the force scale
// and the resting flag, so the caller has to load the lanes before and store them after.
void VnParticleApplyForcesToFour(const VnParticlePreparedForce* const* ppForces, uint32_t uiCount,
                                 VnBasicParticle* const* pp, VnParticleLanes& l)
{
    // Each lane takes ApplyForce's steps in the same order (a - b, a * b, a /
    // b and the square root give the same number in a lane as alone).
    const __m128 vScale =
        _mm_setr_ps(pp[0]->m_fForceScale, pp[1]->m_fForceScale, pp[2]->m_fForceScale, pp[3]->m_fForceScale);
    const __m128 vAll = _mm_castsi128_ps(_mm_set1_epi32(-1));
    const __m128 vNotResting = _mm_castsi128_ps(
        _mm_cmpeq_epi32(_mm_setr_epi32(pp[0]->m_bResting, pp[1]->m_bResting, pp[2]->m_bResting, pp[3]->m_bResting),
                        _mm_setzero_si128()));
    const __m128 vAbs = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 vInfinity = _mm_set1_ps(__builtin_inff());
    const auto select = [](__m128 vMask, __m128 a, __m128 b) {
        return _mm_or_ps(_mm_and_ps(vMask, a), _mm_andnot_ps(vMask, b));
    };
    for (uint32_t i = 0; i < uiCount; ++i) {
        const VnParticlePreparedForce& f = *ppForces[i];
        __m128 vMagnitude, vPushX, vPushY, vPushZ;
        if (f.uiForm == VnParticlePreparedForce::kDirectionalEverywhere) {
            vMagnitude = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(f.fBase), vScale), _mm_set1_ps(f.fStep));
            vPushX = _mm_set1_ps(f.vPush.x);
            vPushY = _mm_set1_ps(f.vPush.y);
            vPushZ = _mm_set1_ps(f.vPush.z);
        } else {
            // The point force with the point falloff, power 1.
            const __m128 dx = _mm_sub_ps(l.px, _mm_set1_ps(f.m.vTran.x));
            const __m128 dy = _mm_sub_ps(l.py, _mm_set1_ps(f.m.vTran.y));
            const __m128 dz = _mm_sub_ps(l.pz, _mm_set1_ps(f.m.vTran.z));
            const __m128 vSq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
            const __m128 D = _mm_andnot_ps(_mm_cmplt_ps(vSq, _mm_set1_ps(VN_PARTICLE_TINY_SQUARE)), _mm_sqrt_ps(vSq));
            // "Not less than" rather than "greater or equal": it is also true for a distance that
            // is not a number, as the scalar test is, so such a lane reaches the finite check and
            // is reported.
            __m128 vInRange = _mm_cmpnlt_ps(_mm_set1_ps(f.fReach), D);
            if (f.fReach == 0.0f) vInRange = _mm_setzero_ps();
            const __m128 h = _mm_div_ps(D, _mm_set1_ps(f.fScaleDistance));
            const __m128 x = f.bInverseFalloff ? h : _mm_sub_ps(_mm_set1_ps(1.0f), h);
            vMagnitude = _mm_and_ps(vInRange, _mm_mul_ps(_mm_set1_ps(f.fBase), _mm_mul_ps(vScale, x)));
            vMagnitude = _mm_mul_ps(vMagnitude, _mm_set1_ps(f.fStep));
            // Away from the point: d / D (d itself when D is at most the epsilon).
            const __m128 vInverse = _mm_div_ps(_mm_set1_ps(1.0f), D);
            const __m128 vLong = _mm_cmpgt_ps(D, _mm_set1_ps(VN_PARTICLE_EPSILON));
            vPushX = _mm_mul_ps(_mm_set1_ps(f.vWorldMultiplier.x), select(vLong, _mm_mul_ps(dx, vInverse), dx));
            vPushY = _mm_mul_ps(_mm_set1_ps(f.vWorldMultiplier.y), select(vLong, _mm_mul_ps(dy, vInverse), dy));
            vPushZ = _mm_mul_ps(_mm_set1_ps(f.vWorldMultiplier.z), select(vLong, _mm_mul_ps(dz, vInverse), dz));
        }
        const __m128 vActive = f.bIgnoreResting ? vNotResting : vAll;
        // With the sign bit cleared one comparison covers both infinities, and a NaN fails it
        // because it compares false with anything.
        const __m128 vFinite = _mm_cmplt_ps(_mm_and_ps(vMagnitude, vAbs), vInfinity);
        const __m128 vApply = _mm_and_ps(vActive, vFinite);
        // Only lanes that would have been pushed are reported, so a resting record that the force
        // ignores stays silent, as in ApplyForce.
        if (const int iBad = _mm_movemask_ps(_mm_andnot_ps(vFinite, vActive))) {
            auto* pForce = static_cast<VnSgParticleForceBase*>(f.pNode);
            for (int k = 0; k < 4; ++k)
                if (iBad & (1 << k))
                    pForce->m_BadData.Log(1, "%s: a force that is not a finite number; it pushes nothing",
                                          pForce->GetNameOrNoName());
        }
        // Lanes not applied keep their old velocity by selection. Adding a masked product would
        // not do, since a bad magnitude would spoil the sum first.
        l.vx = select(vApply, _mm_add_ps(l.vx, _mm_mul_ps(vPushX, vMagnitude)), l.vx);
        l.vy = select(vApply, _mm_add_ps(l.vy, _mm_mul_ps(vPushY, vMagnitude)), l.vy);
        l.vz = select(vApply, _mm_add_ps(l.vz, _mm_mul_ps(vPushZ, vMagnitude)), l.vz);
    }
}

void VnParticleAffectorPlan::ApplySelectedToMany(VnBasicParticle* const* ppRecords, uint32_t n, float dt) const
{
    // Force by force over all records, yet each record still meets the forces in the order of
    // m_Selected. Collisions come after the whole loop, so they see velocities with the forces
    // already added.
    for (const VnParticlePreparedForce* f : m_Selected)
        for (uint32_t k = 0; k < n; ++k) ApplyForce(*f, *ppRecords[k], dt);
    if (!m_bGlobalColls && !m_bLocalColls) return;
    // One scope with one collision and no anti-collision (a floor, a wall):
    // a pass of that collision over the records, whose random draws come in
    // record order as before.
    if (m_bGlobalColls != m_bLocalColls) {
        const auto& anti = m_bGlobalColls ? m_GlobalAntiCollisions : m_LocalAntiCollisions;
        const auto& collisions = m_bGlobalColls ? m_GlobalCollisions : m_LocalCollisions;
        if (anti.IsEmpty() && collisions.GetCount() == 1) {
            VnParticleApplyCollisionToMany(collisions[0], ppRecords, n, dt);
            return;
        }
    }
    // The general case goes record by record, global scope before local, so one record's
    // collisions are finished before the next record's begin.
    for (uint32_t k = 0; k < n; ++k) {
        if (m_bGlobalColls) ApplyScope(m_GlobalAntiCollisions, m_GlobalCollisions, *ppRecords[k], dt);
        if (m_bLocalColls) ApplyScope(m_LocalAntiCollisions, m_LocalCollisions, *ppRecords[k], dt);
    }
}

// --- kinds ------------------------------------------------------------------------------

bool VnSgParticleForcePointNode::PrepareDirection(VnParticlePreparedForce& f) const
{
    // The direction is away from the node, so a positive strength repels and a negative one
    // attracts.
    f.uiDirection = VnParticlePreparedForce::kPoint;
    return true;
}

bool VnSgParticleForceDirectionalNode::PrepareDirection(VnParticlePreparedForce& f) const
{
    f.uiDirection = VnParticlePreparedForce::kDirectional;
    return true;
}

bool VnSgParticleForceTwistNode::PrepareDirection(VnParticlePreparedForce& f) const
{
    f.uiDirection = VnParticlePreparedForce::kTwist;
    return true;
}

bool VnSgParticleForceBidirectionalNode::PrepareDirection(VnParticlePreparedForce& f) const
{
    const auto* d = VnNodeAs<VnDefParticleForceBidirectionalNode>(GetDefinition());
    // With "DirectionalFalloff" on, the false return leaves the direction at kNone, and the force
    // pushes nothing.
    if (!d || d->m_uiDirectionalFalloff) return false;
    f.uiDirection = VnParticlePreparedForce::kBidirectional;
    return true;
}

bool VnSgParticleForceConeNode::PrepareDirection(VnParticlePreparedForce& f) const
{
    const auto* d = VnNodeAs<VnDefParticleForceConeNode>(GetDefinition());
    if (!d) return false;
    // Worked out once per preparation, so that Direction can compare a dot product with these
    // limits instead of taking an arc cosine for each record. The falloff angle is added to the
    // cone angle, not measured from the axis.
    f.fCos1 = std::cos(d->m_fConeAngle * kDegrees);
    f.fCos2 = std::cos((d->m_fConeAngle + d->m_fFalloffAngle) * kDegrees);
    f.uiDirection = VnParticlePreparedForce::kCone;
    return true;
}

bool VnSgParticleForceFunnelNode::PrepareDirection(VnParticlePreparedForce& f) const
{
    const auto* d = VnNodeAs<VnDefParticleForceFunnelNode>(GetDefinition());
    if (!d) return false;
    // Needs f.m from PrepareOwnForce. A matrix that cannot be inverted, such as one scaled to
    // zero, leaves the force without a direction instead of placing records with a meaningless
    // frame.
    if (!f.m.InverseAffine(f.inverse)) return false;
    f.fInner = d->m_fInnerRadius;
    f.fOuter = d->m_fOuterRadius;
    f.fDrag = d->m_fDragMultiplier;
    f.fPush = d->m_fPushMultiplier;
    f.uiDirection = VnParticlePreparedForce::kFunnel;
    return true;
}

// --- definitions -----------------------------------------------------------------------

void VnDefParticleForceConeNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kForceIcon)) return;
    VnParticleAttr::Add(pTable, "ConeAngle", VN_ATTR_FLOAT, &m_fConeAngle);
    VnParticleAttr::Add(pTable, "FalloffAngle", VN_ATTR_FLOAT, &m_fFalloffAngle);
}

void VnDefParticleForceBidirectionalNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kForceIcon))
        VnParticleAttr::Add(pTable, "DirectionalFalloff", VnParticleAttr::kSwitch, &m_uiDirectionalFalloff);
}

void VnDefParticleForceFunnelNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kForceIcon)) return;
    VnParticleAttr::Add(pTable, "InnerRadius", VN_ATTR_FLOAT, &m_fInnerRadius);
    VnParticleAttr::Add(pTable, "OuterRadius", VN_ATTR_FLOAT, &m_fOuterRadius);
    VnParticleAttr::Add(pTable, "DragMultiplier", VN_ATTR_FLOAT, &m_fDragMultiplier);
    VnParticleAttr::Add(pTable, "PushMultiplier", VN_ATTR_FLOAT, &m_fPushMultiplier);
}
