/*
 * Turns per-particle distances into velocity changes for buffered particle systems. A force joins
 * its system through SetParent and leaves it in Cleanup or on deletion; in between, Update moves
 * two random offsets that GetEffectiveForce and GetEffectiveFalloff add to the definition's
 * values. Each kind's ApplyForce first has Offsets fill the scratch array with the offset and
 * falloff factor per particle, then reads that array to build its own push, scaled by strength and
 * time step. The definitions hold the shared settings and the instances hold the multipliers and
 * the current random offsets.
 */
#include "particles/buffered/VnVParticleForces.h"

#include <algorithm>
#include <cmath>

#include "core/maths/VnRandom.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "particles/buffered/VnVParticleAttributes.h"
#include "particles/buffered/VnVParticleManager.h"
#include "particles/buffered/VnVParticleOwner.h"
#include "particles/buffered/VnVParticleSystemNode.h"
#include "render/debugdraw/VnDebugManager.h"

namespace VnVParticleForceArea
{
const char* const kIcon = "Icons/VnParticleForceNode.bmp";
// The directional force divides by its falloff distance only when that distance is above this; the
// other kinds use 0 as the limit.
constexpr float kEpsilon = 1.1920929e-7f;

// One step of a bounded walk: clamped to the maximum first, then the minimum,
// so that the minimum wins when the two cross.
float Walk(float fValue, float fStep, float fMin, float fMax)
{
    // A random value from 0 to 1 becomes a step from -fStep to +fStep. With value 0.9, random
    // 0.75, step 0.4 and maximum 1, the sum is 1.1 and the result 1.
    fValue += (2.0f * VnVParticleRandomFloat01() - 1.0f) * fStep;
    fValue = std::min(fValue, fMax);
    return std::max(fValue, fMin);
}
} // namespace VnVParticleForceArea

// ---------------------------------------------------------------------------
// Definitions

void VnDefVParticleForceBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    using namespace VnVParticleAttr;
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    Icons(ms_pTypeRecord, VnVParticleForceArea::kIcon);
    Icons(GetClassRecord(), VnVParticleForceArea::kIcon);
    // The kinds pass their own tables through here, so the members are added only for this class's
    // table. The icons are set before the return so that a kind still gets them.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    Member(pTable, "Force", VN_ATTR_FLOAT, &Force);
    Member(pTable, "FalloffPower", VN_ATTR_UINT32, &FalloffPower);
    Member(pTable, "FalloffDistance", VN_ATTR_FLOAT, &FalloffDistance);
    Member(pTable, "InverseFalloff", kSwitch, &InverseFalloff);
    Member(pTable, "Randomise", kSwitch, &Randomise);
    Member(pTable, "RandomiseForceMin", VN_ATTR_FLOAT, &RandomiseForceMin);
    Member(pTable, "RandomiseForceMax", VN_ATTR_FLOAT, &RandomiseForceMax);
    Member(pTable, "RandomiseForceMultipler", VN_ATTR_FLOAT, &RandomiseForceMultipler);
    Member(pTable, "RandomiseFalloffMin", VN_ATTR_FLOAT, &RandomiseFalloffMin);
    Member(pTable, "RandomiseFalloffMax", VN_ATTR_FLOAT, &RandomiseFalloffMax);
    Member(pTable, "RandomiseFalloffMultipler", VN_ATTR_FLOAT, &RandomiseFalloffMultipler);
    Member(pTable, "WorldSpaceForceMultipler", VN_ATTR_VECTOR3, &WorldSpaceForceMultipler);
    Member(pTable, "IgnoreResting", kSwitch, &IgnoreResting);
}

void VnDefVParticleForceFunnelNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    using namespace VnVParticleAttr;
    VnDefVParticleForceBase::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    Member(pTable, "RadA", VN_ATTR_FLOAT, &RadA);
    Member(pTable, "RadB", VN_ATTR_FLOAT, &RadB);
    Member(pTable, "VertMul", VN_ATTR_FLOAT, &VertMul);
    // The field itself lives in the base definition, but it is registered as an attribute only
    // here.
    Member(pTable, "TwistMul", VN_ATTR_FLOAT, &TwistMul);
    Member(pTable, "Inv", kSwitch, &Inv);
}

// ---------------------------------------------------------------------------
// Instances

VnSgVParticleForceBase::~VnSgVParticleForceBase()
{
    // Cleanup takes the same step; here it covers a force deleted without one, which its system
    // would otherwise still list.
    VnVParticleLeaveOwner(this, m_pSystem, &VnSgVParticleSystemNode::RemoveForce);
}

void VnSgVParticleForceBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    using namespace VnVParticleAttr;
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    if (!DeclareOwn(ms_pTypeRecord, pTable, VnVParticleForceArea::kIcon)) return;
    Member(pTable, "GlobalAffectorGroupIdOverride", VN_ATTR_UINT32, &GlobalAffectorGroupIdOverride);
    Member(pTable, "ForceMultiplier", VN_ATTR_FLOAT, &ForceMultiplier);
    Member(pTable, "FalloffDistanceMultiplier", VN_ATTR_FLOAT, &FalloffDistanceMultiplier);
}

VnDefVParticleForceBase* VnSgVParticleForceBase::GetForceDefinition() const
{
    return VnNodeAs<VnDefVParticleForceBase>(GetDefinition());
}

bool VnSgVParticleForceBase::IsActive() const { return HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE); }

float VnSgVParticleForceBase::GetEffectiveForce() const
{
    const VnDefVParticleForceBase* pDef = GetForceDefinition();
    // The random offset is added before the multiplier, so the multiplier scales the wander too:
    // Force 2, offset 0.5 and multiplier 3 give 7.5. Without a definition the base strength is 1.
    return ((pDef ? pDef->Force : 1.0f) + m_fForceRandom) * ForceMultiplier;
}

float VnSgVParticleForceBase::GetEffectiveFalloff() const
{
    const VnDefVParticleForceBase* pDef = GetForceDefinition();
    return ((pDef ? pDef->FalloffDistance : 1.0f) + m_fFalloffRandom) * FalloffDistanceMultiplier;
}

void VnSgVParticleForceBase::Cleanup()
{
    VnVParticleLeaveOwner(this, m_pSystem, &VnSgVParticleSystemNode::RemoveForce);
    VnSgTransformNode::Cleanup();
}

void VnSgVParticleForceBase::SetParent(VnSgNode* pParent)
{
    VnSgTransformNode::SetParent(pParent);
    VnVParticleFollowOwner(this, m_pSystem, pParent, &VnSgVParticleSystemNode::RemoveForce,
                           &VnSgVParticleSystemNode::AddForce);
}

void VnSgVParticleForceBase::Update()
{
    const VnDefVParticleForceBase* pDef = GetForceDefinition();
    if (!pDef) return;
    if (!pDef->Randomise) {
        // Clearing the offsets brings strength and falloff back to their set values at once when
        // randomising is switched off, instead of freezing them at the last step.
        m_fForceRandom = m_fFalloffRandom = 0.0f;
        return;
    }
    // Each walk continues from the previous call's offset, and the step is per call, not scaled by
    // time. With the default limits, both 0, the offset stays 0.
    m_fForceRandom = VnVParticleForceArea::Walk(m_fForceRandom, pDef->RandomiseForceMultipler, pDef->RandomiseForceMin,
                                                pDef->RandomiseForceMax);
    m_fFalloffRandom = VnVParticleForceArea::Walk(m_fFalloffRandom, pDef->RandomiseFalloffMultipler,
                                                  pDef->RandomiseFalloffMin, pDef->RandomiseFalloffMax);
}

void VnSgVParticleForceBase::DebugRender()
{
    if (!HasBaseFlags(VN_BF_ENABLED)) return;
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (!pDebug) return;
    // The reach of the falloff as a sphere, and the strength as a line along (1, 1, 1).
    const VnVector4 at(GetUpdateWorldMatrix().vTran.x, GetUpdateWorldMatrix().vTran.y, GetUpdateWorldMatrix().vTran.z,
                       0.0f);
    const float f = GetEffectiveForce();
    pDebug->DrawSphereRgb(at, GetEffectiveFalloff(), 16);
    // The line adds the strength to each axis, so its length is about 1.73 times the strength, and
    // a negative strength points it the other way.
    pDebug->DrawLine(0xFFFFFF00u, at, VnVector4(at.x + f, at.y + f, at.z + f, 0.0f), nullptr);
}

// The base kind writes nothing to pNew. The other kinds also leave pNew untouched when they return
// early, so its contents count as new velocities only after a full pass.
void VnSgVParticleForceBase::ApplyForce(const VnVector4*, const VnVector4*, VnVector4*, VnVector4*, uint32_t, float) {}

void VnSgVParticleForceBase::Offsets(const VnVector4* pPositions, const VnVector4& c, VnVector4* pScratch,
                                     uint32_t uiCount, float fThreshold) const
{
    const VnDefVParticleForceBase* pDef = GetForceDefinition();
    const uint32_t uiPower = pDef ? pDef->FalloffPower : 1u;
    const float D = GetEffectiveFalloff();
    // A falloff distance at or below the threshold gives an inverse of 0, which makes the factor 1
    // at every distance and avoids the division.
    const float fInvD = D > fThreshold ? 1.0f / D : 0.0f;
    for (uint32_t i = 0; i < uiCount; ++i) {
        const float dx = pPositions[i].x - c.x;
        const float dy = pPositions[i].y - c.y;
        const float dz = pPositions[i].z - c.z;
        float f = 1.0f;
        // Power 0 switches the falloff off: the factor stays 1 even beyond the falloff distance.
        if (uiPower != 0) {
            const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
            // The clamp must come before the power. At twice the falloff distance the raw value is
            // -1, and squaring it would bring back the full push. Inside, distance 1 of 4 with
            // power 2 gives 0.75, then 0.5625.
            f = std::max(1.0f - dist * fInvD, 0.0f);
            if (uiPower > 1) f = std::pow(f, static_cast<float>(uiPower));
        }
        pScratch[i] = VnVector4(dx, dy, dz, f);
    }
}

void VnSgVParticleForcePointNode::ApplyForce(const VnVector4* pPositions, const VnVector4* pVelocities, VnVector4* pNew,
                                             VnVector4* pScratch, uint32_t uiCount, float fDt)
{
    // Written as a negated comparison so that a NaN time step is rejected as well.
    if (!IsActive() || uiCount == 0 || !(fDt > 0.0f)) return;
    const bool bLocal = m_pSystem && m_pSystem->IsSystemSpace();
    // The centre must be in the same space as the particle positions, so a system-space system
    // takes the local translation.
    const VnVector4 c = bLocal ? GetLocalMatrix()->vTran : GetUpdateWorldMatrix().vTran;
    Offsets(pPositions, c, pScratch, uiCount, 0.0f);
    const float k = GetEffectiveForce() * fDt;
    for (uint32_t i = 0; i < uiCount; ++i) {
        const VnVector4& d = pScratch[i];
        const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Dividing by the distance makes the direction unit length, so only falloff and strength
        // set the size of the push. For offset (3, 0, 4), factor 0.5 and k 0.5, s is 0.05 and the
        // change (0.15, 0, 0.2), of length 0.25. A particle exactly at the centre has no direction
        // and gets no push.
        const float s = dist > 0.0f ? d.w * k / dist : 0.0f;
        pNew[i] = VnVector4(pVelocities[i].x + d.x * s, pVelocities[i].y + d.y * s, pVelocities[i].z + d.z * s,
                            pVelocities[i].w);
    }
}

void VnSgVParticleForceDirNode::ApplyForce(const VnVector4* pPositions, const VnVector4* pVelocities, VnVector4* pNew,
                                           VnVector4* pScratch, uint32_t uiCount, float fDt)
{
    if (!IsActive() || uiCount == 0 || !(fDt > 0.0f)) return;
    const VnMatrix44& world = GetUpdateWorldMatrix();
    Offsets(pPositions, world.vTran, pScratch, uiCount, VnVParticleForceArea::kEpsilon);
    const float k = GetEffectiveForce() * fDt;
    // The row is used as it stands, so its length also scales the push.
    const VnVector4 g(world.vRowZ.x, world.vRowZ.y, world.vRowZ.z, 0.0f);
    for (uint32_t i = 0; i < uiCount; ++i) {
        const float s = pScratch[i].w * k;
        pNew[i] = VnVector4(pVelocities[i].x + g.x * s, pVelocities[i].y + g.y * s, pVelocities[i].z + g.z * s,
                            pVelocities[i].w);
    }
}

void VnSgVParticleForceFunnelNode::ApplyForce(const VnVector4* pPositions, const VnVector4* pVelocities,
                                              VnVector4* pNew, VnVector4* pScratch, uint32_t uiCount, float fDt)
{
    if (!IsActive() || uiCount == 0 || !(fDt > 0.0f)) return;
    const auto* pDef = VnNodeAs<VnDefVParticleForceFunnelNode>(GetForceDefinition());
    // The fallbacks match the defaults of the funnel definition.
    const float fRadA = pDef ? pDef->RadA : 1.0f;
    const float fRadB = pDef ? pDef->RadB : 2.0f;
    const float fVert = pDef ? pDef->VertMul : 1.0f;
    const float fTwist = pDef ? pDef->TwistMul : 0.0f;
    const bool bInv = pDef && pDef->Inv;
    Offsets(pPositions, GetUpdateWorldMatrix().vTran, pScratch, uiCount, 0.0f);
    const float k = GetEffectiveForce() * fDt;
    for (uint32_t i = 0; i < uiCount; ++i) {
        const VnVector4& d = pScratch[i];
        const float f = d.w;
        const float r = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const float h = std::sqrt(d.x * d.x + d.z * d.z);
        // The horizontal part is divided by the full distance, so the pull weakens as a particle
        // gets higher or lower: offset (3, 4, 0) gives (0.6, 0, 0).
        const VnVector4 q = r != 0.0f ? VnVector4(d.x / r, 0.0f, d.z / r, 0.0f) : VnVector4(d.x, d.y, d.z, 0.0f);
        VnVector4 g;
        // Equal radii leave no range to blend over and would divide by zero below.
        if (fRadA == fRadB) {
            g = q;
        } else {
            // The blend runs from 0 at RadA to 1 at RadB by distance from the vertical axis. With
            // radii 1 and 3 and h 1.5, s is 0.25, so the result is a quarter of the inward pull
            // plus three quarters of the lift; bInv swaps the two weights.
            const float s = std::clamp((h - fRadA) / (fRadB - fRadA), 0.0f, 1.0f);
            const VnVector4 lift(0.0f, fVert, 0.0f, 0.0f);
            g = bInv ? q * -(1.0f - s) + lift * s : q * -s + lift * (1.0f - s);
        }
        // The added vector is the horizontal part of g turned by a right angle, which swirls
        // particles around the axis. It carries the falloff factor here and again in s below, so
        // at factor 0.5 the twist is down to 0.25.
        if (fTwist != 0.0f) g = g + VnVector4(g.z, 0.0f, -g.x, 0.0f) * (fTwist * f);
        const float s = f * k;
        pNew[i] = VnVector4(pVelocities[i].x + g.x * s, pVelocities[i].y + g.y * s, pVelocities[i].z + g.z * s,
                            pVelocities[i].w + g.w * s);
    }
}
