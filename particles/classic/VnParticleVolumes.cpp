/*
 * Tests particle positions against spheres and an oriented box, answering 1 for inside and 0 for
 * outside. Both sphere nodes go through a shared sphere: Place points it at the owner's world
 * matrix, Size sets its radius and Holds gives the answer, so an Update with the clock running has
 * to come before a query can succeed. The box keeps no placement and reads its node's world matrix
 * on each query.
 */
#include "particles/classic/VnParticleVolumes.h"

#include <cmath>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "particles/classic/VnParticleAttributes.h"
#include "particles/classic/VnParticleManager.h"
#include "render/debugdraw/VnDebugManager.h"

namespace VnVolumeLocal
{
const char* const kVolumeIcon = "Icons/VnParticleForceNode.bmp";
const char* const kAntiCollisionIcon = "Icons/VnCollisionNode.bmp";
// The cast is needed because 238 does not fit a signed char and braces reject a narrowing
// conversion; the 0 ends the string.
constexpr char kAntiGlyph[2] = {static_cast<char>(238), 0};
} // namespace VnVolumeLocal
using namespace VnVolumeLocal;

// --- the sphere both spheres hold ---------------------------------------------------

void VnParticleVolumeSphere::Place(const VnSgTransformNode& owner)
{
    // Keeps a pointer to the matrix, not a copy, so it has to be set again when the update index
    // selects another buffer.
    m_Sphere.m_pMatrix = &owner.GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
}

void VnParticleVolumeSphere::Size(float fRadius, const VnNodeBase& owner)
{
    // Rejects NaN, infinities and negative radii; 0 passes, and is also what a rejected radius
    // becomes below.
    if (std::isfinite(fRadius) && fRadius >= 0.0f) {
        m_Sphere.m_fSize1 = fRadius;
        return;
    }
    m_BadData.Log(1, "%s: the radius is not a size (%f); the sphere holds nothing", owner.GetNameOrNoName(),
                  static_cast<double>(fRadius));
    m_Sphere.m_fSize1 = 0.0f;
}

// --- volume sphere -------------------------------------------------------------------

void VnSgParticleAttributeVolumeSphere::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kVolumeIcon))
        VnParticleAttr::Add(pTable, "SphereRadius", VN_ATTR_FLOAT | VN_ATTR_TRANSIENT, &m_fSphereRadius);
}

void VnSgParticleAttributeVolumeSphere::Update()
{
    if (!VnParticlesClockPaused()) Place(*this);
}

void VnSgParticleAttributeVolumeSphere::DebugRender()
{
    if (!(GetBaseFlags() & VN_BF_ENABLED)) return;
    if (VnDebugManager* p = VnDebugManager::GetInstance())
        p->DrawSphereRgb(GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran, 1.0f, 16);
}

int VnSgParticleAttributeVolumeSphere::ApplyToParticle(VnBasicParticle& p, float)
{
    if (!(GetBaseFlags() & VN_BF_ENABLED)) return 0;
    // Sized on each query, so a changed radius counts from the next particle on, while the
    // placement dates from the last unpaused Update.
    Size(m_fSphereRadius, *this);
    return Holds(p.m_vPosition);
}

// --- volume box ------------------------------------------------------------------------

int VnSgParticleAttributeVolumeBox::ApplyToParticle(VnBasicParticle& p, float)
{
    if (!(GetBaseFlags() & VN_BF_ENABLED)) return 0;
    const VnMatrix44& m = GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    const VnVector4 r{p.m_vPosition.x - m.vTran.x, p.m_vPosition.y - m.vTran.y, p.m_vPosition.z - m.vTran.z, 0.0f};
    const VnVector4* axes[3] = {&m.vRowX, &m.vRowY, &m.vRowZ};
    for (const VnVector4* pAxis : axes) {
        const VnVector4 a{pAxis->x, pAxis->y, pAxis->z, 0.0f};
        const float s = std::sqrt(a.LengthSq3());
        // Written as a negation so that a NaN length is refused too, before the division by s.
        if (!(s > VN_PARTICLE_EPSILON)) {
            m_BadData.Log(1, "%s: the box has no extent along an axis; it holds nothing", GetNameOrNoName());
            return 0;
        }
        const VnVector4 n = a * (1.0f / s);
        const float d = n.Dot3(r);
        // Inside means |d| < s on each axis. With s = 2, a point at d = 1.5 gives -0.5 and -3.5
        // and passes; at d = 2 the first difference is 0, so the face itself is outside. A NaN
        // position also fails.
        if (!(d - s < 0.0f) || !(-d - s < 0.0f)) return 0;
    }
    return 1;
}

// --- anti-collision sphere -------------------------------------------------------------------

void VnDefParticleAntiCollisionSphere::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kAntiCollisionIcon))
        VnParticleAttr::Add(pTable, "Radius", VN_ATTR_FLOAT, &m_fRadius);
}

void VnSgParticleAntiCollisionSphere::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kAntiCollisionIcon))
        VnParticleAttr::Add(pTable, "RadiusMultiplier", VN_ATTR_FLOAT, &m_fRadiusMultiplier);
}

void VnSgParticleAntiCollisionSphere::Update()
{
    if (VnParticlesClockPaused()) return;
    Place(*this);
    const VnDefNode* p = GetDefinition();
    // The cast below relies on this check; without a matching definition the sphere keeps its
    // previous radius. A multiplier of 2 on a radius of 1.5 gives 3.
    if (p && p->IsKindOf(VnDefParticleAntiCollisionSphere::ms_pTypeRecord))
        Size(m_fRadiusMultiplier * static_cast<const VnDefParticleAntiCollisionSphere*>(p)->m_fRadius, *this);
}

void VnSgParticleAntiCollisionSphere::DebugRender()
{
    if (!(GetBaseFlags() & VN_BF_ENABLED)) return;
    const VnVector4& at = GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran;
    if (VnDebugManager* p = VnDebugManager::GetInstance()) p->DrawSphereRgb(at, m_Sphere.m_fSize1, 16);
    VnSeams::Overlay().DrawText3D(0xFFFFFFFFu, at, 4, kAntiGlyph, -1, 1);
}

int VnSgParticleAntiCollisionSphere::ApplyToParticle(VnBasicParticle& p, float) { return Holds(p.m_vPosition); }
