// The traversal tests on the probe results: whether a climbable wall stands
// right ahead (one metre up) or a ledge lies right ahead with a one-metre drop
// beyond it. The player's behaviour and the path follower start the climb and
// the drop on them.
#include <algorithm>
#include <cmath>

#include "game/actors/VnActorNodes.h"
#include "physics/VnCollisionMesh.h"

namespace actor_traversal
{
constexpr uint32_t kClimbableSurface = 0x400u;

VnVector4 Cross(const VnVector4& a, const VnVector4& b)
{
    return VnVector4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

// The triangle's size along the second axis of its contact frame (Z the
// normal; X across it, level for a wall, along world Z for a floor; Y = Z x X).
float ExtentAlongSecondAxis(const VnCollisionTriangle& triangle, const VnVector4& normal)
{
    const VnCollObject_Mesh* pMesh = triangle.owner;
    if (!pMesh) return 0.0f;
    const VnVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
    const VnVector4 x =
        std::fabs(normal.Dot3(up)) >= 0.7071067f ? Cross(normal, VnVector4(0.0f, 0.0f, 1.0f, 0.0f)) : Cross(up, normal);
    const VnVector4 y = Cross(normal, x);
    const float fSq = y.LengthSq3();
    if (!(fSq > 0.0f)) return 0.0f;
    float fMin = 1000000.0f, fMax = -1000000.0f;
    for (uint32_t v : triangle.vertices) {
        const float f = std::clamp(pMesh->GetVertex(v).Dot3(y) / fSq, -1000000.0f, 1000000.0f);
        fMin = std::min(fMin, f);
        fMax = std::max(fMax, f);
    }
    return std::fabs(fMax - fMin);
}
} // namespace actor_traversal

using namespace actor_traversal;

bool VnSgActorNode::CanClimb() const
{
    const VnActorProbeResults& r = m_Physics.m_current;
    if (!(r.m_fWallDistance >= 0.0f && r.m_fWallDistance < 1.5f) || r.m_bBlocked) return false;
    if (!r.m_bHasWallPart || !r.m_pWallTriangle || !(r.m_pWallTriangle->GetLogicFlags() & kClimbableSurface))
        return false;
    return -GetForward().Dot3(r.m_vWallNormal) > 0.5f;
}

bool VnSgActorNode::CanDrop() const
{
    const VnActorProbeResults& r = m_Physics.m_current;
    const VnCollisionTriangle* pLedge = r.m_pLedgeTriangle;
    if (!pLedge || pLedge == r.m_pFloorTriangle) return false;
    const float fRadius = m_Physics.m_fCapsuleRadius;
    if (!(r.m_fWallDistance < 0.0f || r.m_fWallDistance >= fRadius + 1.0f - 0.1f)) return false;
    if (r.m_fLedgeDistance >= VnActorProbeResults::kNone || r.m_fLedgeDistance > fRadius + 0.1f) return false;
    float d = r.m_fDrop;
    if (d > -0.8f && r.m_fDropAhead < VnActorProbeResults::kNone) d = r.m_fDropAhead;
    if (d >= VnActorProbeResults::kNone || !(d > -1.2f && d < -0.8f)) return false;
    VnVector4 normal = pLedge->faceNormal;
    normal.w = 0.0f;
    if (ExtentAlongSecondAxis(*pLedge, normal) < 0.8f) return false;
    return GetForward().Dot3(normal) > 0.76604f;
}
