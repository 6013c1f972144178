#include "particles/classic/VnParticleCollisionNodes.h"

#include <cmath>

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
const char* const s_apcResponses[] = {"Kill", "Bounce", "Start Dying", "Stop Motion", "Stop Drawing", "Start Drawing"};
constexpr char kCollisionGlyph[2] = {static_cast<char>(238), 0};

VnVector4 Flat(const VnVector4& v) { return VnVector4{v.x, v.y, v.z, 0.0f}; }
} // namespace VnCollisionNodeLocal
using namespace VnCollisionNodeLocal;

// --- base definition --------------------------------------------------------------

void VnDefParticleCollBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnParticleAttr::SetIcons(ms_pTypeRecord, kCollisionIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    using VnParticleAttr::Add;
    VnParticleAttr::AddChoices(Add(pTable, "Type", VnParticleAttr::kChoice, &m_uiType), s_apcResponses, 6);
    Add(pTable, "BounceMult", VN_ATTR_FLOAT, &m_fBounceMult);
    Add(pTable, "BounceMultRandom", VN_ATTR_FLOAT, &m_fBounceMultRandom);
    Add(pTable, "BounceReflectionRandomSpread", VN_ATTR_FLOAT, &m_fBounceReflectionRandomSpread);
    Add(pTable, "ReflectionVelocityThreshold", VN_ATTR_FLOAT, &m_fReflectionVelocityThreshold);
    Add(pTable, "ReflectionDistanceThreshold", VN_ATTR_FLOAT, &m_fReflectionDistanceThreshold);
}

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
    VnParticleAttr::SetIcons(ms_pTypeRecord, kCollisionIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnParticleAttr::Add(pTable, "TypeOverride", VN_ATTR_INT32, &m_iTypeOverride);
    VnParticleAttr::Add(pTable, "m_fRefVelThresholdOverride", VN_ATTR_FLOAT, &m_fRefVelThresholdOverride);
    VnParticleAttr::Add(pTable, "m_fRefDistThresholdOverride", VN_ATTR_FLOAT, &m_fRefDistThresholdOverride);
}

void VnSgParticleCollBase::Cleanup()
{
    VnSgParticleAffectorNode::Cleanup();
    m_pShape.reset();
}

const VnDefParticleCollBase* VnSgParticleCollBase::CheckCollisionDefinition(const VnDefNode* p) const
{
    m_pCheckedDefinition = p;
    m_pCollisionDefinition = p && p->IsKindOf(VnDefParticleCollBase::ms_pTypeRecord)
                                 ? static_cast<const VnDefParticleCollBase*>(p)
                                 : nullptr;
    return m_pCollisionDefinition;
}

float VnSgParticleCollBase::CheckedSize(float f, const char* pcWhat)
{
    if (std::isfinite(f) && f >= 0.0f) return f;
    m_BadData.Log(1, "%s: the %s is not a size (%f); the shape holds nothing", GetNameOrNoName(), pcWhat,
                  static_cast<double>(f));
    return 0.0f;
}

void VnSgParticleCollBase::Update()
{
    if (m_pShape && !VnParticlesClockPaused())
        m_pShape->m_pMatrix = &GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    UpdateShapeSizes();
}

void VnSgParticleCollBase::DebugRender()
{
    if ((GetBaseFlags() & VN_BF_ENABLED) && m_pShape) m_pShape->DebugDraw();
}

int VnSgParticleCollBase::ApplyToParticle(VnBasicParticle& p, float)
{
    const VnDefParticleCollBase* d = GetCollisionDefinition();
    if (!(GetBaseFlags() & VN_BF_ENABLED) || !m_pShape || !m_pShape->m_pMatrix || !d) return 0;
    const uint32_t uiResponse = m_iTypeOverride >= 0 ? static_cast<uint32_t>(m_iTypeOverride) : d->m_uiType;
    float dt = 0.0f;
    if (m_pOwnerSystem)
        dt = m_pOwnerSystem->GetSimulationDeltaTime();
    else if (const VnClockManager* pClock = VnClockManager::GetInstance())
        dt = pClock->GetFrameDelta();
    ParticleCollisionShape& shape = *m_pShape;
    const float fDistance = shape.SignedDistance(p.m_vPosition);
    const float fThreshold =
        m_fRefDistThresholdOverride >= 0.0f ? m_fRefDistThresholdOverride : d->m_fReflectionDistanceThreshold;
    if (fThreshold > fDistance) {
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
    const VnVector4 u = fSpeed > VN_PARTICLE_EPSILON ? Flat(p.m_vVelocity * (1.0f / fSpeed)) : Flat(p.m_vVelocity);
    float t = 0.0f;
    if (!shape.RayDistance(t, p.m_vPosition, u) || t <= 0.0f || step.LengthSq3() < t * t) return 0;
    const VnVector4 hit = Flat(p.m_vPosition + u * t);
    switch (uiResponse) {
    case VN_PARTICLE_COLLISION_KILL:
        p.m_vVelocity = VnVector4{0.0f, 0.0f, 0.0f, 0.0f};
        p.m_vPosition = hit;
        p.SetState(VN_PARTICLE_DEAD);
        break;
    case VN_PARTICLE_COLLISION_BOUNCE: {
        if (d->m_fBounceMultRandom + d->m_fBounceMult == 0.0f) {
            p.m_vVelocity = VnVector4{0.0f, 0.0f, 0.0f, 0.0f};
            p.m_vPosition = hit;
            break;
        }
        const float factor = VnParticleRandom() * d->m_fBounceMultRandom + d->m_fBounceMult;
        p.m_fSpinRate *= factor;
        VnVector4 N;
        shape.GetNormal(N, hit);
        VnVector4 R = Flat(u - N * (2.0f * N.Dot3(u)));
        const float s = d->m_fBounceReflectionRandomSpread;
        const float a = VnParticleRandom(), b = VnParticleRandom(), c = VnParticleRandom();
        R += VnVector4{(a - 0.5f) * s, (b - 0.5f) * s, (c - 0.5f) * s, 0.0f};
        const float fLength = R.Length3();
        if (fLength > VN_PARTICLE_EPSILON) R = R * (1.0f / fLength);
        p.m_vVelocity = Flat(R * (p.m_fSpeed * factor));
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
        break;
    }
    return 1;
}

// --- kinds ------------------------------------------------------------------------------

void VnDefParticleCollSphereNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnParticleAttr::SetIcons(ms_pTypeRecord, kCollisionIcon);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable))
        VnParticleAttr::Add(pTable, "Radius", VN_ATTR_FLOAT, &m_fRadius);
}
int VnDefParticleCollSphereNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                                VnSgNode* pParent, int iCreateChildren)
{
    return CreateCollision(new VnSgParticleCollSphereNode(), new ParticleCollisionSphere(), out, uiKey, pcName, pParent,
                           iCreateChildren);
}
void VnSgParticleCollSphereNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnParticleAttr::SetIcons(ms_pTypeRecord, kCollisionIcon);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable))
        VnParticleAttr::Add(pTable, "RadiusMultiplier", VN_ATTR_FLOAT, &m_fRadiusMultiplier);
}
void VnSgParticleCollSphereNode::UpdateShapeSizes()
{
    const VnDefNode* p = GetDefinition();
    if (!m_pShape || !p || !p->IsKindOf(VnDefParticleCollSphereNode::ms_pTypeRecord)) return;
    m_pShape->m_fSize1 =
        CheckedSize(m_fRadiusMultiplier * static_cast<const VnDefParticleCollSphereNode*>(p)->m_fRadius, "radius");
}

void VnDefParticleCollPlaneNode::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    VnParticleAttr::SetIcons(ms_pTypeRecord, kCollisionIcon);
}
int VnDefParticleCollPlaneNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                               VnSgNode* pParent, int iCreateChildren)
{
    return CreateCollision(new VnSgParticleCollPlaneNode(), new ParticleCollisionPlane(), out, uiKey, pcName, pParent,
                           iCreateChildren);
}

void VnDefParticleCollPlaneQuadNode::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    VnParticleAttr::SetIcons(ms_pTypeRecord, kCollisionIcon);
}
int VnDefParticleCollPlaneQuadNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                                   VnSgNode* pParent, int iCreateChildren)
{
    return CreateCollision(new VnSgParticleCollPlaneQuadNode(), new ParticleCollisionQuad(), out, uiKey, pcName,
                           pParent, iCreateChildren);
}
void VnSgParticleCollPlaneQuadNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnParticleAttr::SetIcons(ms_pTypeRecord, kCollisionIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnParticleAttr::Add(pTable, "WidthX", VN_ATTR_FLOAT, &m_fWidthX);
    VnParticleAttr::Add(pTable, "HeightY", VN_ATTR_FLOAT, &m_fHeightY);
}
void VnSgParticleCollPlaneQuadNode::UpdateShapeSizes()
{
    if (!m_pShape) return;
    m_pShape->m_fSize1 = CheckedSize(m_fWidthX, "width");
    m_pShape->m_fSize2 = CheckedSize(m_fHeightY, "height");
}

void VnDefParticleCollCylinderNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnParticleAttr::SetIcons(ms_pTypeRecord, kCollisionIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnParticleAttr::Add(pTable, "Radius", VN_ATTR_FLOAT, &m_fRadius);
    VnParticleAttr::Add(pTable, "Height", VN_ATTR_FLOAT, &m_fHeight);
}
int VnDefParticleCollCylinderNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                                  VnSgNode* pParent, int iCreateChildren)
{
    return CreateCollision(new VnSgParticleCollCylinderNode(), new ParticleCollisionCylinder(), out, uiKey, pcName,
                           pParent, iCreateChildren);
}
void VnSgParticleCollCylinderNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnParticleAttr::SetIcons(ms_pTypeRecord, kCollisionIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnParticleAttr::Add(pTable, "RadiusMultiplier", VN_ATTR_FLOAT, &m_fRadiusMultiplier);
    VnParticleAttr::Add(pTable, "HeightMultiplier", VN_ATTR_FLOAT, &m_fHeightMultiplier);
}
void VnSgParticleCollCylinderNode::UpdateShapeSizes()
{
    const VnDefNode* p = GetDefinition();
    if (!m_pShape || !p || !p->IsKindOf(VnDefParticleCollCylinderNode::ms_pTypeRecord)) return;
    const auto* d = static_cast<const VnDefParticleCollCylinderNode*>(p);
    m_pShape->m_fSize1 = CheckedSize(m_fRadiusMultiplier * d->m_fRadius, "radius");
    m_pShape->m_fSize2 = CheckedSize(m_fHeightMultiplier * d->m_fHeight, "height");
}

void VnDefParticleCollDiskNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnParticleAttr::SetIcons(ms_pTypeRecord, kCollisionIcon);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable))
        VnParticleAttr::Add(pTable, "Radius", VN_ATTR_FLOAT, &m_fRadius);
}
int VnDefParticleCollDiskNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                              VnSgNode* pParent, int iCreateChildren)
{
    return CreateCollision(new VnSgParticleCollDiskNode(), new ParticleCollisionDisk(), out, uiKey, pcName, pParent,
                           iCreateChildren);
}
void VnSgParticleCollDiskNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnParticleAttr::SetIcons(ms_pTypeRecord, kCollisionIcon);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable))
        VnParticleAttr::Add(pTable, "RadiusMultiplier", VN_ATTR_FLOAT, &m_fRadiusMultiplier);
}
void VnSgParticleCollDiskNode::UpdateShapeSizes()
{
    const VnDefNode* p = GetDefinition();
    if (!m_pShape || !p || !p->IsKindOf(VnDefParticleCollDiskNode::ms_pTypeRecord)) return;
    m_pShape->m_fSize1 =
        CheckedSize(m_fRadiusMultiplier * static_cast<const VnDefParticleCollDiskNode*>(p)->m_fRadius, "radius");
}

void VnDefParticleCollWorldPhysicsObjectsNode::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    VnParticleAttr::SetIcons(ms_pTypeRecord, kCollisionIcon);
}
int VnDefParticleCollWorldPhysicsObjectsNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey,
                                                             const char* pcName, VnSgNode* pParent, int iCreateChildren)
{
    return CreateCollision(new VnSgParticleCollWorldPhysicsObjectsNode(), nullptr, out, uiKey, pcName, pParent,
                           iCreateChildren);
}
void VnSgParticleCollWorldPhysicsObjectsNode::DebugRender()
{
    if (!(GetBaseFlags() & VN_BF_ENABLED)) return;
    VnSeams::Overlay().DrawText3D(0xFFFFFFFFu, GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran, 4,
                                  kCollisionGlyph, -1, 1);
}
