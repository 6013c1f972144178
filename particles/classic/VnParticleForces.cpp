#include "particles/classic/VnParticleForces.h"

#include <algorithm>
#include <cmath>

#include "core/maths/VnRandom.h"
#include "core/object/VnApplicationBase.h"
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
constexpr char kForceGlyph[2] = {static_cast<char>(242), 0};

inline VnVector4 Unit(const VnVector4& v)
{
    const VnVector4 f{v.x, v.y, v.z, 0.0f};
    const float l = std::sqrt(f.LengthSq3());
    return l > VN_PARTICLE_EPSILON ? f * (1.0f / l) : f;
}

// A uniform value in [0, 1): the top 23 bits of the engine generator's next value as a fraction.
float Uniform01()
{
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
    uint32_t n = bInverse ? 0u - static_cast<uint32_t>(iPower) : static_cast<uint32_t>(iPower);
    float result = 1.0f, base = x;
    while (n) {
        if (n & 1u) result *= base;
        base *= base;
        n >>= 1;
    }
    return bInverse ? 1.0f / result : result;
}
} // namespace VnForceLocal
using namespace VnForceLocal;

// --- base ---------------------------------------------------------------------------

void VnDefParticleForceBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnParticleAttr::SetIcons(ms_pTypeRecord, kForceIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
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

int VnDefParticleForceBase::CreateForce(VnSgParticleForceBase* pInstance, VnTNodeRef<VnSgNode>& out, uint32_t uiKey,
                                        const char* pcName, VnSgNode* pParent, int iCreateChildren)
{
    VnTNodeRef<VnSgParticleForceBase> instance(pInstance);
    InitInstance(instance.Get(), uiKey, pcName, pParent, iCreateChildren, 1);
    InitInstanceTransform(instance.Get(), m_iAnimatorControlChannelIndex);
    // Joins its list once, by identity (a namesake is another force).
    instance->JoinAffectorList();
    out = instance.Get();
    return 1;
}

void VnSgParticleForceBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnParticleAttr::SetIcons(ms_pTypeRecord, kForceIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnParticleAttr::Add(pTable, "GlobalAffectorGroupIdOverride", VN_ATTR_UINT32, &m_uiGlobalAffectorGroupIdOverride);
    VnParticleAttr::Add(pTable, "ForceMultiplier", VN_ATTR_FLOAT, &m_fForceMultiplier);
    VnParticleAttr::Add(pTable, "FalloffDistanceMultiplier", VN_ATTR_FLOAT, &m_fFalloffDistanceMultiplier);
}

const VnDefParticleForceBase* VnSgParticleForceBase::CheckForceDefinition(const VnDefNode* p) const
{
    m_pCheckedDefinition = p;
    m_pForceDefinition = p && p->IsKindOf(VnDefParticleForceBase::ms_pTypeRecord)
                             ? static_cast<const VnDefParticleForceBase*>(p)
                             : nullptr;
    return m_pForceDefinition;
}

uint32_t VnSgParticleForceBase::GetGroupId() const
{
    if (static_cast<int32_t>(m_uiGlobalAffectorGroupIdOverride) >= 0) return m_uiGlobalAffectorGroupIdOverride;
    const VnDefParticleForceBase* d = GetForceDefinition();
    return d ? d->m_uiGlobalAffectorGroupId : 0;
}

void VnSgParticleForceBase::Update()
{
    const VnDefParticleForceBase* d = GetForceDefinition();
    if (!d || !d->m_uiRandomise) {
        m_fRandomForceOffset = m_fRandomFalloffOffset = 0.0f;
        return;
    }
    const float u = Uniform01();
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
        p->SetTransform(world);
        const VnVector4 o{0.0f, 0.0f, 0.0f, 0.0f};
        p->DrawSphereRgb(o, (m_fRandomFalloffOffset + d->m_fFalloffDistance) * m_fFalloffDistanceMultiplier, 16);
        const float e = (m_fRandomForceOffset + d->m_fForce) * m_fForceMultiplier;
        p->DrawLine(0xFFFFFF00u, o, VnVector4{e, e, e, 0.0f}, nullptr);
        p->ResetTransform();
    }
    VnSeams::Overlay().DrawText3D(0xFFFFFFFFu, world.vTran, 4, kForceGlyph, -1, 1);
}

float VnSgParticleForceBase::ComputeForceMagnitude(const VnBasicParticle& p, const VnMatrix44& m) const
{
    const VnDefParticleForceBase* d = GetForceDefinition();
    return d ? ComputeForceMagnitude(p, m, *d) : 0.0f;
}

float VnSgParticleForceBase::ComputeForceMagnitude(const VnBasicParticle& p, const VnMatrix44& m,
                                                   const VnDefParticleForceBase& def) const
{
    const VnDefParticleForceBase* d = &def;
    // The distance, for the falloffs that use it.
    const auto distance = [&] {
        const float fSq = VnVector4(p.m_vPosition - m.vTran).LengthSq3();
        return fSq < VN_PARTICLE_TINY_SQUARE ? 0.0f : std::sqrt(fSq);
    };
    float f = 0.0f;
    switch (d->m_uiFalloffType) {
    case VN_PARTICLE_FALLOFF_INFINITE:
        f = 1.0f;
        break;
    case VN_PARTICLE_FALLOFF_POINT: {
        const float D = distance();
        const float g = m_fFalloffDistanceMultiplier * d->m_fFalloffDistance;
        if (g < D || g == 0.0f) return 0.0f;
        const float h = D / (m_fFalloffDistanceMultiplier * (d->m_fFalloffDistance + m_fRandomFalloffOffset));
        const float x = d->m_uiInverseFalloff ? h : 1.0f - h;
        const int32_t iPower = static_cast<int32_t>(d->m_uiFalloffPower);
        // A negative power at the edge of the range (x = 0) would divide by zero: no force there.
        if (iPower < 0 && x == 0.0f) return 0.0f;
        f = IntegerPower(x, iPower);
        break;
    }
    case VN_PARTICLE_FALLOFF_GRAVITY: {
        const float D = distance();
        // The inverse square of the distance, at most 1 (inside a metre the
        // force keeps its full strength instead of growing without bound).
        if (D == 0.0f) return 0.0f;
        const float g = std::min(1.0f, 1.0f / (D * D));
        f = d->m_uiInverseFalloff ? 1.0f - g : g;
        break;
    }
    default:
        return 0.0f;
    }
    return (d->m_fForce + m_fRandomForceOffset) * m_fForceMultiplier * (p.m_fForceScale * f);
}

int VnSgParticleForceBase::ApplyToParticle(VnBasicParticle& p, float)
{
    const VnDefParticleForceBase* d = GetForceDefinition();
    if (!(GetBaseFlags() & VN_BF_ENABLED) || !d || m_fForceMultiplier == 0.0f) return 0;
    if (p.m_bResting && d->m_uiIgnoreResting) return 0;
    float dt = 0.0f;
    if (m_pOwnerSystem)
        dt = m_pOwnerSystem->GetSimulationDeltaTime();
    else if (const VnClockManager* pClock = VnClockManager::GetInstance())
        dt = pClock->GetFrameDelta();
    const VnMatrix44& m = GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    const float fMagnitude = ComputeForceMagnitude(p, m, *d) * dt;
    if (!std::isfinite(fMagnitude)) {
        m_BadData.Log(1, "%s: a force that is not a finite number; it pushes nothing", GetNameOrNoName());
        return 0;
    }
    VnVector4 n;
    if (!GetDirection(p, m, n)) return 0;
    const VnVector4& W = d->m_vWorldSpaceForceMultipler;
    p.m_vVelocity.x += W.x * n.x * fMagnitude;
    p.m_vVelocity.y += W.y * n.y * fMagnitude;
    p.m_vVelocity.z += W.z * n.z * fMagnitude;
    return 0;
}

// --- kinds ------------------------------------------------------------------------------

bool VnSgParticleForcePointNode::GetDirection(const VnBasicParticle& p, const VnMatrix44& m, VnVector4& out)
{
    out = Unit(p.m_vPosition - m.vTran);
    return true;
}

bool VnSgParticleForceDirectionalNode::GetDirection(const VnBasicParticle&, const VnMatrix44& m, VnVector4& out)
{
    out = Unit(m.vRowZ);
    return true;
}

bool VnSgParticleForceTwistNode::GetDirection(const VnBasicParticle& p, const VnMatrix44& m, VnVector4& out)
{
    out = Unit(VnVector4(p.m_vPosition - m.vTran).Cross3(m.vRowZ));
    return true;
}

bool VnSgParticleForceBidirectionalNode::GetDirection(const VnBasicParticle& p, const VnMatrix44& m, VnVector4& out)
{
    const VnDefNode* pDef = GetDefinition();
    if (!pDef || !pDef->IsKindOf(VnDefParticleForceBidirectionalNode::ms_pTypeRecord) ||
        static_cast<const VnDefParticleForceBidirectionalNode*>(pDef)->m_uiDirectionalFalloff)
        return false;
    const VnVector4 a = Unit(m.vRowZ);
    const float c = a.Dot3(Unit(p.m_vPosition - m.vTran));
    out = c > 0.0f ? a : c < 0.0f ? -a : VnVector4{0.0f, 0.0f, 0.0f, 0.0f};
    return true;
}

bool VnSgParticleForceConeNode::GetDirection(const VnBasicParticle& p, const VnMatrix44& m, VnVector4& out)
{
    const VnDefNode* pDef = GetDefinition();
    if (!pDef || !pDef->IsKindOf(VnDefParticleForceConeNode::ms_pTypeRecord)) return false;
    const auto* d = static_cast<const VnDefParticleForceConeNode*>(pDef);
    const VnVector4 dir = Unit(p.m_vPosition - m.vTran);
    const float c = Unit(m.vRowZ).Dot3(dir);
    const float cos1 = std::cos(d->m_fConeAngle * kDegrees);
    float k = 1.0f;
    if (c < cos1) {
        const float cos2 = std::cos((d->m_fConeAngle + d->m_fFalloffAngle) * kDegrees);
        k = c < cos2 ? 0.0f : (c - cos2) / (cos1 - cos2);
    }
    out = dir * k;
    return true;
}

bool VnSgParticleForceFunnelNode::GetDirection(const VnBasicParticle& p, const VnMatrix44& m, VnVector4& out)
{
    const VnDefNode* pDef = GetDefinition();
    if (!pDef || !pDef->IsKindOf(VnDefParticleForceFunnelNode::ms_pTypeRecord)) return false;
    const auto* d = static_cast<const VnDefParticleForceFunnelNode*>(pDef);
    VnMatrix44 inverse;
    if (!m.InverseAffine(inverse)) return false;
    VnVector4 q;
    VnVector3(p.m_vPosition).TransformPoint(q, inverse);
    VnVector4 radial{q.x, q.y, 0.0f, 0.0f};
    float r = radial.Length3();
    if (r <= VN_PARTICLE_EPSILON)
        r = 0.0f;
    else
        radial = radial * (1.0f / r);
    float t = 0.0f;
    if (r > d->m_fOuterRadius)
        t = 1.0f;
    else if (r >= d->m_fInnerRadius && d->m_fOuterRadius > d->m_fInnerRadius)
        t = (r - d->m_fInnerRadius) / (d->m_fOuterRadius - d->m_fInnerRadius);
    VnVector4 R;
    VnVector3(radial).TransformNormal(R, m);
    out = Unit(m.vRowZ * ((1.0f - t) * d->m_fPushMultiplier) - R * (d->m_fDragMultiplier * t));
    return true;
}

// --- definitions -----------------------------------------------------------------------

#define VN_PARTICLE_FORCE_CREATE(Name)                                                                                 \
    int VnDef##Name::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,  \
                                    int iCreateChildren)                                                               \
    {                                                                                                                  \
        return CreateForce(new VnSg##Name(), out, uiKey, pcName, pParent, iCreateChildren);                            \
    }
VN_PARTICLE_FORCE_CREATE(ParticleForcePointNode)
VN_PARTICLE_FORCE_CREATE(ParticleForceDirectionalNode)
VN_PARTICLE_FORCE_CREATE(ParticleForceTwistNode)
VN_PARTICLE_FORCE_CREATE(ParticleForceConeNode)
VN_PARTICLE_FORCE_CREATE(ParticleForceBidirectionalNode)
VN_PARTICLE_FORCE_CREATE(ParticleForceFunnelNode)
#undef VN_PARTICLE_FORCE_CREATE

void VnDefParticleForceConeNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnParticleAttr::SetIcons(ms_pTypeRecord, kForceIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnParticleAttr::Add(pTable, "ConeAngle", VN_ATTR_FLOAT, &m_fConeAngle);
    VnParticleAttr::Add(pTable, "FalloffAngle", VN_ATTR_FLOAT, &m_fFalloffAngle);
}

void VnDefParticleForceBidirectionalNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnParticleAttr::SetIcons(ms_pTypeRecord, kForceIcon);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable))
        VnParticleAttr::Add(pTable, "DirectionalFalloff", VnParticleAttr::kSwitch, &m_uiDirectionalFalloff);
}

void VnDefParticleForceFunnelNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnParticleAttr::SetIcons(ms_pTypeRecord, kForceIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnParticleAttr::Add(pTable, "InnerRadius", VN_ATTR_FLOAT, &m_fInnerRadius);
    VnParticleAttr::Add(pTable, "OuterRadius", VN_ATTR_FLOAT, &m_fOuterRadius);
    VnParticleAttr::Add(pTable, "DragMultiplier", VN_ATTR_FLOAT, &m_fDragMultiplier);
    VnParticleAttr::Add(pTable, "PushMultiplier", VN_ATTR_FLOAT, &m_fPushMultiplier);
}
