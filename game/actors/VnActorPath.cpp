/*
 * Plans an actor's route and follows it as a smoothed spline. PlanPathTo fills the way points from
 * a navigation mesh search or a straight line, and BuildSpline turns them into the embedded curve
 * and restarts at fraction 0. From then on the fraction is the position: Advance, SetFraction and
 * GetLookAheadPoint change it, and RefreshSample recomputes the cached sample from it. A caller
 * can instead hand in a spline of its own through Start, which replaces the embedded one until the
 * next BuildSpline.
 */
#include "game/actors/VnActorPath.h"

#include <algorithm>
#include <cmath>

#include "core/object/VnApplicationBase.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "logic/navigation/VnNavMesh.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnPhysicsManager.h"
#include "render/debugdraw/VnDebugManager.h"

namespace actor_path
{
using namespace vn_actor;

// The look-ahead's step in distance along the spline: smaller finds a closer stopping point but
// costs more samples.
constexpr float kStep = 0.01f;
constexpr uint32_t kBlockingCells = 0xEE80u;

VnSplineCurve* SmoothedCurve(VnSgSplineNode* p) { return p ? &p->GetCurve(0, VN_SPLINE_SMOOTHED) : nullptr; }

// Counts the curve of the node's own type, while BuildSpline fills the smoothed one. The
// constructor sets the embedded node's type to smoothed so that both mean the same curve.
uint32_t ControlPointCount(VnSgSplineNode* p)
{
    if (!p) return 0;
    VnSplineCurve& curve = p->GetCurve(0, p->m_uiSplineType);
    return curve.GetCount();
}

// The sample with every vector's w 0.
void Assign(VnSplineSample& out, const VnSplineSample& in)
{
    out = in;
    out.m_vPosition.w = out.m_vDirection.w = out.m_vThird.w = 0.0f;
}
} // namespace actor_path

using namespace actor_path;

VnActorPath::VnActorPath() : m_embedded(new VnSgSplineNode()) { m_embedded->m_uiSplineType = VN_SPLINE_SMOOTHED; }

VnActorPath::~VnActorPath() = default;

// Four control points are the least that counts as a path, which is why PlanPathTo replaces
// shorter results by five points.
bool VnActorPath::HasPath() const { return m_pSpline && ControlPointCount(m_pSpline) > 3; }

const VnSplineSample& VnActorPath::RefreshSample()
{
    // Without a path the last sample stays as it was, so callers still get a valid reference but
    // an old position.
    if (HasPath()) {
        VnSplineSample s;
        m_pSpline->Sample(s, m_fFraction, 0);
        Assign(m_sample, s);
    }
    return m_sample;
}

void VnActorPath::Start(VnSgSplineNode* pSpline, float fFraction)
{
    m_aPoints.clear();
    m_iSecondIndex = 0;
    m_uiStraight = 0;
    // The counted reference keeps the caller's node alive while the raw m_pSpline points at it.
    m_outside = pSpline;
    m_pSpline = pSpline;
    // The finite test comes first because clamping a NaN gives a NaN, which would stay in the
    // fraction through every later Advance.
    m_fFraction = std::isfinite(fFraction) ? std::clamp(fFraction, 0.0f, 1.0f) : 0.0f;
    RefreshSample();
}

void VnActorPath::SetFromPoints(const VnVector4 (&aPoints)[4])
{
    m_aPoints.clear();
    for (const VnVector4& p : aPoints) m_aPoints.push_back(VnVector4(p.x, p.y, p.z, 0.0f));
    m_iSecondIndex = 0;
    m_uiStraight = 0;
    BuildSpline();
}

void VnActorPath::SetFraction(float fFraction)
{
    // A bad value leaves the position alone here, whereas Start falls back to 0.
    if (!std::isfinite(fFraction)) return;
    m_fFraction = std::clamp(fFraction, 0.0f, 1.0f);
    RefreshSample();
}

void VnActorPath::Advance(float fDistance)
{
    if (!HasPath() || !std::isfinite(fDistance)) return;
    const float fLength = m_pSpline->GetLength();
    if (!(fLength > 0.0f)) return;
    // Distance becomes a share of the length: 5 along a spline of length 20 adds 0.25.
    m_fFraction += fDistance / fLength;
    // A closed spline drops the overshoot: 0.95 plus 0.1 gives 0, not 0.05.
    if (m_fFraction >= 1.0f) m_fFraction = m_pSpline->IsClosed() ? 0.0f : 1.0f;
    RefreshSample();
}

float VnActorPath::GetRemainingDistance() const
{
    if (!HasPath()) return 0.0f;
    return m_pSpline->GetLength() - m_pSpline->FractionToDistance(m_fFraction);
}

bool VnActorPath::IsAtSample(const VnVector4& p) const
{
    // The comparison is exact and ignores height; it is meant to match a position taken from the
    // sample itself, not one merely close to it.
    return p.x == m_sample.m_vPosition.x && p.z == m_sample.m_vPosition.z;
}

const VnSplineSample& VnActorPath::GetLookAheadPoint(const VnVector4& position, float fAlign, float fMin, float fMax)
{
    // A copy: the caller may pass the path's own sample position, which moves with every step.
    const VnVector4 p = position;
    if (!HasPath()) return m_sample;
    if (IsAtSample(p)) {
        if (m_fFraction >= 1.0f) return m_sample;
        // Steps off the given point first, since from the point itself there is no direction to
        // compare with the spline's.
        Advance(kStep);
    }
    // The walk tests only the position and direction of each step's sample
    // (the same numbers as Advance's), and takes the whole sample where it stops.
    const float fLength = m_pSpline->GetLength();
    if (!(fLength > 0.0f)) return m_sample;
    const bool bClosed = m_pSpline->IsClosed();
    VnVector4 at = m_sample.m_vPosition, along = m_sample.m_vDirection;
    auto step = [&] {
        m_fFraction += kStep / fLength;
        if (m_fFraction >= 1.0f) m_fFraction = bClosed ? 0.0f : 1.0f;
        m_pSpline->SamplePoint(m_fFraction, at, along);
    };
    // Bounded: a spline is walked at most once from end to end.
    const int iMaxSteps = static_cast<int>(fLength / kStep) + 2;
    bool bMoved = false;
    for (int i = 0; i < iMaxSteps; ++i) {
        VnVector4 d = at - p;
        d.w = 0.0f;
        const float fDistSq = d.LengthSq3();
        const VnVector4 h = VnActorLevelUnit(d), f = VnActorLevelUnit(along);
        const float fDot = f.Dot3(h);
        // Three ways to stop: the end of the spline, a sample beyond fMax that is not behind, or
        // one at least fMin away whose dot product reaches fAlign. With fAlign 0.5, fMin 1 and
        // fMax 3, a sample 2 away with a dot of 0.6 stops the walk.
        if (m_fFraction >= 1.0f || (fDistSq > fMax * fMax && fDot >= 0.0f) ||
            (fDot >= fAlign && fDistSq >= fMin * fMin))
            break;
        step();
        if (at.x == p.x && at.z == p.z && m_fFraction < 1.0f) step();
        bMoved = true;
    }
    // The walk moved the fraction but not m_sample, so the full sample has to be taken again here.
    return bMoved ? RefreshSample() : m_sample;
}

bool VnActorPath::IsLineFree(const VnVector4& start, const VnVector4& end, float fWidth)
{
    const VnVector4 a = start + VnVector4(0.0f, 0.4f, 0.0f, 0.0f), b = end + VnVector4(0.0f, 0.4f, 0.0f, 0.0f);
    VnVector4 d = b - a;
    d.w = 0.0f;
    VnVector4 s = d.Cross3(VnVector4(0.0f, 1.0f, 0.0f, 0.0f));
    // A vertical or zero-length line has no sideways direction, and normalising its cross product
    // would divide by zero.
    if (s.LengthSq3() < kSmallSq) return true;
    VnActorNormalise(s);
    VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
    CollisionQuery* pWorld = pPhysics ? pPhysics->GetCollisionWorld() : nullptr;
    // Without a collision world nothing can block, so the planner goes straight.
    if (!pWorld) return true;
    for (float fSide : {-0.5f, 0.5f}) {
        VnVector4 from = a + s * (fSide * fWidth);
        from.w = 0.0f;
        VnRayHit hit;
        hit.m_bTwoSided = 1;
        pWorld->RayCast(&hit, &from, &d, 1u, 0x100u, 1);
        if (hit.HasHit()) return false;
    }
    return true;
}

// Handed to the mesh search as its cost callback. Clearance 0.2 gives q = 2 and a factor of 5,
// clearance 0 gives 17, and at 0.4 the factor meets 1 without a jump. The caller must keep iCell
// below the cell count; just negative cells are caught here.
float VnActorPath::ClearanceCost(const VnResNavMesh* pMesh, int32_t iCell, int iSlot, uint32_t)
{
    if (!pMesh || !pMesh->GetCells() || iCell < 0 || iSlot < 0 || iSlot > 2) return 1.0f;
    const VnNavCell& cell = pMesh->GetCells()[iCell];
    const float r = pMesh->GetCellClearance(iCell);
    float fFactor = 1.0f;
    if (r <= 0.4f) {
        const float q = 4.0f * (0.4f - r) / 0.4f;
        fFactor = 1.0f + q * q;
    }
    const VnCollisionTriangle& t = pMesh->GetTriangle(static_cast<uint32_t>(iCell));
    if (t.surfaceWords && (t.surfaceWords->m_uiLogicFlags & 0xE00u)) fFactor += 2.0f;
    return cell.linkDistances[iSlot] * fFactor;
}

void VnActorPath::BuildSpline()
{
    VnSgSplineNode* pSpline = m_embedded.Get();
    VnSplineCurve* pCurve = SmoothedCurve(pSpline);
    if (!pCurve) return;
    pCurve->Reset(static_cast<uint32_t>(m_aPoints.size()));
    for (const VnVector4& p : m_aPoints) pCurve->AddPoint(VnVector4(p.x, p.y, p.z, 0.0f), nullptr, 0.0f);
    // Three points are enough to build a curve, but HasPath still wants a fourth before it is
    // followed.
    if (pCurve->GetCount() >= 3) {
        pCurve->Rebuild(false);
        for (int i = 0; i < 3; ++i) pCurve->ComputeTangents();
    }
    // m_pSpline may still point at the outside node here, so it has to be redirected before
    // anything reads it.
    m_outside.Release();
    m_pSpline = pSpline;
    m_fFraction = 0.0f;
    RefreshSample();
}

void VnActorPath::DebugRenderSample() const
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (!pDebug || !HasPath() || m_pSpline->FractionToDistance(m_fFraction) == 0.0f) return;
    // The sample's frame: forward along its direction, upright to the world's up; none on a vertical direction.
    const VnVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
    VnVector4 forward = m_sample.m_vDirection;
    forward.w = 0.0f;
    VnVector4 right = up.Cross3(forward);
    const float fForward = forward.Length3(), fRight = right.Length3();
    // The second test is relative to the direction's length, so it judges the angle to the
    // vertical and not the size.
    if (fForward > 1e-6f && fRight > 1e-6f * fForward) {
        forward *= 1.0f / fForward;
        right *= 1.0f / right.Length3();
        VnMatrix44 frame = VnMatrix44::MakeIdentity();
        frame.vRowX = right;
        frame.vRowY = forward.Cross3(right);
        frame.vRowZ = forward;
        frame.vTran = VnVector4(m_sample.m_vPosition.x, m_sample.m_vPosition.y, m_sample.m_vPosition.z, 1.0f);
        pDebug->DrawAxes(frame, 2.0f, 0, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu);
    }
    m_pSpline->DebugRender();
}

void VnActorPath::DebugRender() const
{
    DebugRenderSample();
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (!pDebug) return;
    for (size_t i = 1; i < m_aPoints.size(); ++i) pDebug->DrawLine(0xFFFF00FFu, m_aPoints[i - 1], m_aPoints[i]);
}

// Returns 1 when a spline can be followed afterwards. With no navigation mesh under the actor it
// returns 0 before Clear, so the earlier way points and spline remain.
int VnSgActorNode::PlanPathTo(VnActorPath& path, const VnVector4& target)
{
    path.m_uiStraight = 0;
    const VnCollisionTriangle* pFloor = m_Physics.m_current.m_pFloorTriangle;
    auto* pMesh = pFloor ? VnNodeAs<VnResNavMesh>(pFloor->owner) : nullptr;
    if (!pMesh || !pMesh->GetCells()) return 0;
    path.Clear();
    path.m_iSecondIndex = 0;
    VnVector4 start = GetEntityWorldMatrix().vTran, goal = target;
    start.w = goal.w = 0.0f;
    if (VnActorPath::IsLineFree(start, goal, 1.0f)) {
        path.m_uiStraight = 1;
    } else {
        // Holds a reference to the mesh for as long as the search runs.
        VnNodeRef hold = pMesh;
        VnNavPath found;
        pMesh->FindPathBetweenPoints(start, goal, found, 3, nullptr, 1u, kBlockingCells, &VnActorPath::ClearanceCost);
        path.m_aPoints = found.points;
        if (!path.m_aPoints.empty()) {
            // The ends are set to the exact start and goal. A single point is doubled first so
            // that the two do not overwrite each other.
            path.m_aPoints.front() = start;
            if (path.m_aPoints.size() == 1) path.m_aPoints.resize(2);
            path.m_aPoints.back() = goal;
        }
        // Long segments are thinned into pieces no longer than the limit.
        const float L = path.m_fMaxSegmentLength;
        if (path.m_aPoints.size() > 2 && L > 0.0f)
            for (size_t j = 0; j + 1 < path.m_aPoints.size(); ++j) {
                // Copies, because the insertions below can move the vector's storage.
                const VnVector4 a = path.m_aPoints[j], b = path.m_aPoints[j + 1];
                VnVector4 u = b - a;
                u.w = 0.0f;
                if (u.LengthSq3() < kSmallSq) continue;
                const float d = std::sqrt(u.LengthSq3());
                u *= 1.0f / d;
                // A segment of 5 with a limit of 2 gets n = 2 new points and so three pieces of
                // about 1.67.
                const int n = d > L ? static_cast<int>(d / L) : 0;
                // Each point goes in at the same index, so running from the farthest to the
                // nearest leaves them in order.
                for (int k = n; k >= 1; --k)
                    path.m_aPoints.insert(path.m_aPoints.begin() + static_cast<long>(j) + 1,
                                          a + u * (d * static_cast<float>(k) / static_cast<float>(n + 1)));
                // Jumps over the new points, so that the next round starts at the old end b.
                j += static_cast<size_t>(n);
            }
    }
    // A free line arrives here with no way points; five points at quarter steps give the spline
    // enough to pass HasPath.
    if (path.m_aPoints.size() < 4) {
        path.m_aPoints.clear();
        path.m_aPoints.resize(5);
        for (size_t i = 0; i < 5; ++i) path.m_aPoints[i] = start + (goal - start) * (0.25f * static_cast<float>(i));
    }
    path.BuildSpline();
    return path.HasPath() ? 1 : 0;
}
