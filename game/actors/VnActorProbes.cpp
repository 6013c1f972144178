// The actor's environment probes: eight persistent rays of the physics
// manager (the ground under the step, the feet, the ground one and two metres
// ahead, the ledge, a wall at knee height and a ring of proximity rays at head
// height), the rays ahead turned into the frame's probe results (distances,
// drops, bodies and triangles hit, the nearest obstacle around the head), and
// the ledge stop of the player. (The ground ray is cast by the locomotion,
// ProbeGround.)
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "anim/VnAnimatorNodes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnMessage.h"
#include "core/object/VnNodeCast.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "logic/navigation/VnNavMesh.h"
#include "logic/navigation/VnNavMeshManager.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnRayProbe.h"
#include "platform/application/VnClockManager.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/scene/entities/VnSgEntityNode.h"

namespace actor_probes
{
using namespace vn_actor;

// Sine and cosine of 45 degrees: it makes the ring's diagonals unit length and serves below as the
// 45-degree limit for facings and normals.
constexpr float kHalfRoot2 = 0.7071067f;
// The proximity ring's eight horizontal directions, one per frame.
const VnVector4 kRing[8] = {{0.0f, 0.0f, 1.0f, 0.0f},  {kHalfRoot2, 0.0f, kHalfRoot2, 0.0f},
                            {1.0f, 0.0f, 0.0f, 0.0f},  {kHalfRoot2, 0.0f, -kHalfRoot2, 0.0f},
                            {0.0f, 0.0f, -1.0f, 0.0f}, {-kHalfRoot2, 0.0f, -kHalfRoot2, 0.0f},
                            {-1.0f, 0.0f, 0.0f, 0.0f}, {-kHalfRoot2, 0.0f, kHalfRoot2, 0.0f}};
// Surface flag of obstacles the proximity ring counts.
constexpr uint32_t kProximityObstacle = 0x1000;
// Surface flags of the walls and ledges that get a frame.
constexpr uint32_t kFramedSurfaces = 0xF00;
// Surface flags of the floors whose edges are searched.
constexpr uint32_t kEdgedFloors = 0x80 | 0x4000 | 0x8000;
// A drop beside the floor counts for the floor-edge distance above this height.
constexpr float kFloorEdgeDropHeight = 1.1f;

// Heights are read in the mesh's own space, without the body's transform.
float VerticalSize(const VnCollObject_Mesh& mesh, const VnCollisionTriangle& t)
{
    const float a = mesh.GetVertex(t.vertices[0]).y, b = mesh.GetVertex(t.vertices[1]).y,
                c = mesh.GetVertex(t.vertices[2]).y;
    return std::max({a, b, c}) - std::min({a, b, c});
}

VnVector4 Centroid(const VnCollObject_Mesh& mesh, const VnCollisionTriangle& t)
{
    VnVector4 c =
        (mesh.GetVertex(t.vertices[0]) + mesh.GetVertex(t.vertices[1]) + mesh.GetVertex(t.vertices[2])) * (1.0f / 3.0f);
    // The vertices' w values were summed along with the rest, so w is cleared to keep the result
    // usable in differences.
    c.w = 0.0f;
    return c;
}

// The floor frame of the ground under the actor: kept while the same triangle
// is under it, else built with its edge vertices for the floors that have them;
// the distance to a high drop beside it is measured every frame, as the actor moves.
void EvaluateFloor(VnActorProbeResults& r, const VnActorProbeResults& previous, const VnVector4& position)
{
    VnActorContactFrame& frame = r.m_FloorFrame;
    frame = VnActorContactFrame();
    const VnCollisionTriangle* pPart = r.m_bGroundHit ? r.m_pFloorTriangle : nullptr;
    // Recorded before the early return, because the next frame compares against it to decide
    // whether the frame can be reused.
    frame.m_pPart = pPart;
    if (!pPart || !pPart->owner) return;
    // Reuse saves the neighbour search while the actor stays on one triangle. Edge vertices belong
    // to the triangle and not to the actor, so they remain valid as it moves.
    if (pPart == previous.m_FloorFrame.m_pPart) {
        frame = previous.m_FloorFrame;
    } else if (pPart->GetLogicFlags() & kEdgedFloors) {
        VnBuildContactFrame(frame, r.m_pFloorObject);
        // The search starts from the triangle's centroid in mesh space, so the vertices it stores
        // are in mesh space too.
        VnFindEdgeVertices(frame, Centroid(*pPart->owner, *pPart));
    }
    const VnCollisionTriangle* pLower = frame.m_pLowerTriangle;
    // Without a lower triangle taller than the limit, the floor-edge distance keeps its default
    // and the ledge stop ignores it.
    if (!pLower || VerticalSize(*pPart->owner, *pLower) <= kFloorEdgeDropHeight) return;
    // The drop's plane lies in its body's space.
    VnVector4 p = position;
    if (r.m_pFloorObject) {
        VnMatrix44 inverse;
        r.m_pFloorObject->worldTransform.InverseAffine(inverse);
        VnTransformPoint(p, position, inverse);
    }
    const VnVector4 n(pLower->faceNormal.x, pLower->faceNormal.y, pLower->faceNormal.z, 0.0f);
    const float nn = n.Dot3(n);
    // A degenerate triangle has a normal near zero, and the division below would blow up.
    if (nn < 1.1920929e-7f) return;
    // Plane equation n.x + d = 0 through one vertex. With normal (1, 0, 0) through x = 2, d is -2,
    // and an actor at x = 0.5 is 1.5 away.
    const float d = -n.Dot3(pPart->owner->GetVertex(pLower->vertices[0]));
    r.m_fFloorEdgeDistance = std::fabs(n.Dot3(p) + d) / nn;
}

// Without a clock this stays 0 and the proximity ring keeps looking along its first direction.
uint32_t FrameCount()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    return pClock ? pClock->GetFrameCounter() : 0u;
}
} // namespace actor_probes

using namespace actor_probes;

// Creates the probes once and is cheap to call again. Without a physics manager it returns false
// and leaves the flag clear, so the next call tries again.
bool VnActorPhysics::MakeRays()
{
    if (m_bRaysMade) return true;
    VnPhysicsManager* pManager = VnPhysicsManager::GetInstance();
    if (!pManager) return false;
    for (VnActorRay& ray : m_aRays) {
        ray = VnActorRay();
        // A probe that could not be created is tolerated: CastRay and RayHit both test for null.
        ray.m_pProbe = pManager->CreateRayProbe();
        if (ray.m_pProbe) ray.m_pProbe->SetWorld(pManager->GetCollisionWorld(), 1);
    }
    m_bRaysMade = true;
    return true;
}

// The rays own their probes. Clearing the flag lets MakeRays build a new set afterwards.
void VnActorPhysics::ReleaseRays()
{
    for (VnActorRay& ray : m_aRays) {
        // The probe's destructor takes its proxy out of its world.
        delete ray.m_pProbe;
        ray = VnActorRay();
    }
    m_bRaysMade = false;
}

// Clears the end points but keeps the hit flags, since CastRay still needs the last result to fill
// m_bPreviousHit.
void VnActorPhysics::ResetRay(VnActorRay& ray)
{
    ray.m_vFrom = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    ray.m_vTo = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    ray.m_bFromSet = 0;
    ray.m_bToSet = 0;
}

// An unset ray returns before the flags are touched, so both keep the values of its last real
// cast.
void VnActorPhysics::CastRay(VnActorRay& ray)
{
    if (!ray.IsSet() || !ray.m_pProbe) return;
    // Has to precede the cast: the pair of flags is how SendFootsteps recognises the frame of a
    // touchdown.
    ray.m_bPreviousHit = ray.m_bHit;
    const VnVector4 delta(ray.m_vTo.x - ray.m_vFrom.x, ray.m_vTo.y - ray.m_vFrom.y, ray.m_vTo.z - ray.m_vFrom.z, 0.0f);
    ray.m_bHit = ray.m_pProbe->CastRay(ray.m_vFrom, delta, ray.m_uiCategoryMask, nullptr, 0, 0xFFFFFFFFu) ? 1u : 0u;
}

bool VnActorPhysics::RayHit(const VnActorRay& ray) const
{
    // The probe can still hold a hit from an earlier cast, so a ray that was reset must not be
    // asked for it.
    return ray.IsSet() && ray.m_pProbe && ray.m_pProbe->HasHit();
}

namespace actor_probes
{
void SetSegment(VnActorRay& ray, const VnVector4& from, const VnVector4& to)
{
    ray.m_vFrom = VnVector4(from.x, from.y, from.z, 0.0f);
    ray.m_vTo = VnVector4(to.x, to.y, to.z, 0.0f);
    ray.m_bFromSet = 1;
    ray.m_bToSet = 1;
}
} // namespace actor_probes

// Casts the rays ahead, moves the current results to m_previous and fills a fresh set from the
// hits. The ground ray must have been cast before, since its values are carried over. ProbeFeet
// has to run afterwards, because its foot results go into m_current and this call replaces that.
void VnSgActorNode::ProbeSurroundings()
{
    VnActorPhysics& physics = m_Physics;
    VnActorProbeResults& r = physics.m_current;
    // The rays ahead: set and cast.
    physics.MakeRays();
    // Rays are cast for an actor that has a transform and either sticks to the floor or responds
    // to physics; for others the results below stay at their defaults.
    const bool bProbing = physics.m_bRaysMade && GetEntityTransform() && (StickToFloor || physics.IsResponding());
    if (bProbing) {
        const VnMatrix44 world = GetEntityWorldMatrix();
        const VnVector4 t(world.vTran.x, world.vTran.y, world.vTran.z, 0.0f);
        const VnVector4 u(world.vRowY.x, world.vRowY.y, world.vRowY.z, 0.0f);
        VnVector4 d(world.vRowZ.x, world.vRowZ.y, world.vRowZ.z, 0.0f);
        // The direction of the last step, when it lies within 45 degrees of the facing.
        VnVector4 step = Movement().GetPrevMotionDelta();
        step.w = 0.0f;
        // A standing actor has a step too short to normalise, so its facing is used.
        if (step.LengthSq3() >= kSmallSq) {
            VnActorNormalise(step);
            // Lets the rays follow slight sideways movement, while a backward or strongly sideways
            // step keeps them in front of the actor.
            if (step.Dot3(d) > kHalfRoot2) d = step;
        }
        VnActorRay* rays = physics.m_aRays;
        auto cast = [&physics](VnActorRay& ray, const VnVector4& from, const VnVector4& to) {
            physics.ResetRay(ray);
            SetSegment(ray, from, to);
            physics.CastRay(ray);
        };
        // Starts 0.225 above the actor's origin and is 2 long, so the hit fraction times 2 is the
        // wall's distance.
        cast(rays[VN_ACTOR_RAY_WALL], t + u * 0.225f, t + u * 0.225f + d * 2.0f);
        // A vertical ray from 4 above to 4 below, so a fraction of 0.5 means ground level with the
        // actor.
        cast(rays[VN_ACTOR_RAY_AHEAD_1], t + d + u * 4.0f, t + d - u * 4.0f);
        cast(rays[VN_ACTOR_RAY_AHEAD_2], t + d * 2.0f + u * 4.0f, t + d * 2.0f - u * 4.0f);
        VnActorRay& ahead2 = rays[VN_ACTOR_RAY_AHEAD_2];
        // Reset every time, so that a ledge seen in an earlier frame does not linger when no ledge
        // ray is cast now.
        physics.ResetRay(rays[VN_ACTOR_RAY_LEDGE]);
        // The expression is how far the ground two metres ahead lies below the actor: a fraction
        // of 0.6 gives 0.8, enough to look for a ledge. The ledge ray then runs backwards,
        // slightly below the feet, from 2 ahead toward the actor, to meet the face of the drop.
        if (physics.RayHit(ahead2) && 8.0f * ahead2.m_pProbe->GetHit()->m_fFraction - 4.0f > 0.55f)
            cast(rays[VN_ACTOR_RAY_LEDGE], t - u * 0.05f + d * 2.0f, t - u * 0.05f);
        const VnVector4 head = t + u * 1.75f;
        // One direction a frame keeps the cost to a single ray; the full circle takes eight
        // frames.
        cast(rays[VN_ACTOR_RAY_PROXIMITY], head, head + kRing[FrameCount() % 8u] * 2.0f);
    }
    // The ground under the actor stays (the locomotion cast it); the rest is this frame's.
    VnActorProbeResults fresh;
    // These values come from the ground ray, which this method does not cast, so a plain reset
    // would lose the floor.
    fresh.m_bGroundCast = r.m_bGroundCast;
    fresh.m_bGroundHit = r.m_bGroundHit;
    fresh.m_fGroundHeight = r.m_fGroundHeight;
    fresh.m_vGroundPoint = r.m_vGroundPoint;
    fresh.m_pFloorObject = r.m_pFloorObject;
    fresh.m_pFloorTriangle = r.m_pFloorTriangle;
    // Saved before the overwrite, because the contact frames below are reused from it when the
    // triangle has not changed.
    physics.m_previous = r;
    r = fresh;
    // Both sets are emptied so that neither keeps pointers to bodies or triangles while the game
    // goes back to its menus.
    if (VnActorActRules::GetInstance().IsReturningToMenus()) {
        r = VnActorProbeResults();
        physics.m_previous = VnActorProbeResults();
        return;
    }
    // The floor needs just the ground ray, so it is evaluated even for an actor whose rays ahead
    // were not cast.
    if (GetEntityTransform()) {
        const VnMatrix44 world = GetEntityWorldMatrix();
        EvaluateFloor(r, physics.m_previous, VnVector4(world.vTran.x, world.vTran.y, world.vTran.z, 0.0f));
    }
    if (!bProbing) return;
    const VnActorRay* rays = physics.m_aRays;
    // Null stands for both a ray that was not set and one that missed, so the code below has one
    // case to test.
    auto hitOf = [&physics](const VnActorRay& ray) -> const VnRayHit* {
        return physics.RayHit(ray) ? ray.m_pProbe->GetHit() : nullptr;
    };
    const VnRayHit* pAhead1 = hitOf(rays[VN_ACTOR_RAY_AHEAD_1]);
    const VnRayHit* pAhead2 = hitOf(rays[VN_ACTOR_RAY_AHEAD_2]);
    const VnRayHit* pWall = hitOf(rays[VN_ACTOR_RAY_WALL]);
    const VnRayHit* pLedge = hitOf(rays[VN_ACTOR_RAY_LEDGE]);
    const VnRayHit* pNear = hitOf(rays[VN_ACTOR_RAY_PROXIMITY]);
    // Drops and slope.
    r.m_fDrop = pAhead1 ? 4.0f - 8.0f * pAhead1->m_fFraction : VnActorProbeResults::kNone;
    r.m_fDropAhead = !rays[VN_ACTOR_RAY_AHEAD_2].IsSet() ? r.m_fDrop
                     : pAhead2                           ? 4.0f - 8.0f * pAhead2->m_fFraction
                                                         : VnActorProbeResults::kNone;
    if (const VnCollisionTriangle* pFloor = r.m_pFloorTriangle)
        r.m_fSlope = 1.0f - std::max(0.0f, pFloor->faceNormal.Dot3(VnVector4(0.0f, 1.0f, 0.0f, 0.0f)));
    else
        r.m_fSlope = r.m_fGroundHeight - r.m_fDrop;
    // The wall.
    if (pWall) {
        r.m_bWallHit = true;
        r.m_fWallDistance = 2.0f * pWall->m_fFraction;
        r.m_pWallObject = pWall->m_pObject;
        const VnCollisionTriangle* pPart = pWall->m_pTriangle;
        // On a ramp the wall ray can hit the very triangle the actor stands on. The distance still
        // counts, but no wall part or normal is recorded for it.
        if (pPart && pPart != r.m_pFloorTriangle) {
            r.m_pWallTriangle = pPart;
            r.m_bHasWallPart = true;
            r.m_vWallNormal = VnVector4(pWall->m_vNormal.x, pWall->m_vNormal.y, pWall->m_vNormal.z, 0.0f);
        }
    }
    // With no ground found one metre ahead, a wall hit decides. Otherwise the way is blocked when
    // the ground there rises more than 1.1. The exact comparison holds because kNone was assigned
    // above.
    r.m_bBlocked = r.m_fDrop == VnActorProbeResults::kNone ? r.m_bWallHit : r.m_fDrop > 1.1f;
    // The ring of proximity samples at head height.
    float fSample = VnActorProbeResults::kNone;
    if (pNear && pNear->m_pTriangle && (pNear->m_pTriangle->GetLogicFlags() & kProximityObstacle))
        fSample = 2.0f * pNear->m_fFraction;
    // A miss is written as kNone as well, so an obstacle that has gone drops out once its slot is
    // overwritten.
    physics.m_afProximity[physics.m_uiProximityWrite] = fSample;
    physics.m_uiProximityWrite = (physics.m_uiProximityWrite + 1u) % 8u;
    r.m_fProximity = VnActorProbeResults::kNone;
    // The nearest of the last eight samples, each taken in its own frame, so a value may be up to
    // seven casts old.
    for (float f : physics.m_afProximity)
        if (f < r.m_fProximity) r.m_fProximity = f;
    // The ledge.
    if (pLedge) {
        // The ray runs toward the actor, so the fraction is turned round: a hit at 0.75 lies 0.5
        // ahead.
        r.m_fLedgeDistance = 2.0f * (1.0f - pLedge->m_fFraction);
        r.m_pLedgeObject = pLedge->m_pObject;
        // The floor's own triangle is not a ledge, though its distance and body are still
        // recorded.
        if (pLedge->m_pTriangle != r.m_pFloorTriangle) r.m_pLedgeTriangle = pLedge->m_pTriangle;
    }
    // The wall's and the ledge's frames: kept while the same triangle is hit.
    auto frameOf = [](VnActorContactFrame& frame, const VnActorContactFrame& previous, const VnCollisionTriangle* pPart,
                      const VnCollisionObject* pObject) {
        // The part is set before the build, because VnBuildContactFrame takes its triangle from
        // the frame. A triangle without the framed flags keeps its part and otherwise default
        // values.
        frame = VnActorContactFrame();
        frame.m_pPart = pPart;
        if (!pPart) return;
        if (pPart == previous.m_pPart) {
            frame = previous;
        } else if (pPart->GetLogicFlags() & kFramedSurfaces) {
            VnBuildContactFrame(frame, pObject);
        }
    };
    frameOf(r.m_WallFrame, physics.m_previous.m_WallFrame, r.m_pWallTriangle, r.m_pWallObject);
    frameOf(r.m_LedgeFrame, physics.m_previous.m_LedgeFrame, r.m_pLedgeTriangle, r.m_pLedgeObject);
}

// Builds axes on the triangle in mesh space, measures its box there, moves the origin to the box's
// centre and then takes the result into the body's space. The frame's m_pPart must be set; with no
// part or no owner the frame is left as it was. A null pObject leaves the result in mesh space.
void VnBuildContactFrame(VnActorContactFrame& frame, const VnCollisionObject* pObject)
{
    const VnCollisionTriangle* pPart = frame.m_pPart;
    const VnCollObject_Mesh* pMesh = pPart ? pPart->owner : nullptr;
    if (!pMesh) return;
    const VnVector4 n(pPart->faceNormal.x, pPart->faceNormal.y, pPart->faceNormal.z, 0.0f);
    const VnVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    m.vRowZ = n;
    // For a flat floor up x n would shrink to zero, so surfaces within 45 degrees of level use the
    // world's Z instead. A wall with normal (0, 0, 1) gets X = (1, 0, 0) and Y = (0, 1, 0), which
    // is across and upright.
    m.vRowX = std::fabs(n.Dot3(up)) >= kHalfRoot2 ? n.Cross3(VnVector4(0.0f, 0.0f, 1.0f, 0.0f)) : up.Cross3(n);
    m.vRowY = n.Cross3(m.vRowX);
    m.vRowX.w = m.vRowY.w = m.vRowZ.w = 0.0f;
    // A provisional origin for measuring the box; the box's centre replaces it below.
    const VnVector4 first = pMesh->GetVertex(pPart->vertices[0]);
    m.vTran = VnVector4(first.x, first.y, first.z, 1.0f);
    VnMatrix44 inverse;
    m.InverseAffine(inverse);
    // The triangle's box in that frame gives the extent and the centre.
    VnVector4 lo(1000000.0f, 1000000.0f, 1000000.0f, 0.0f), hi(-1000000.0f, -1000000.0f, -1000000.0f, 0.0f);
    for (uint32_t v : pPart->vertices) {
        VnVector4 p;
        VnTransformPoint(p, pMesh->GetVertex(v), inverse);
        for (int k = 0; k < 3; ++k) {
            const float f = std::clamp(p.v[k], -1000000.0f, 1000000.0f);
            lo.v[k] = std::min(lo.v[k], f);
            hi.v[k] = std::max(hi.v[k], f);
        }
    }
    // Z runs along the normal, so a flat triangle's extent in it is close to 0.
    frame.m_vExtent = VnVector4(std::fabs(hi.x - lo.x), std::fabs(hi.y - lo.y), std::fabs(hi.z - lo.z), 0.0f);
    VnVector4 centre;
    // The middle of the box, which for most triangles is not the centroid, taken back through the
    // frame it was measured in.
    VnTransformPoint(centre, (lo + hi) * 0.5f, m);
    m.vTran = VnVector4(centre.x, centre.y, centre.z, 1.0f);
    // The triangle lies in its body's space.
    if (pObject) m = m * pObject->worldTransform;
    frame.m_Frame = m;
    // Taken last so that it matches the final frame and not the one used for measuring.
    m.InverseAffine(frame.m_Inverse);
}

// Looks through the floor triangle's neighbours and their neighbours for steep faces, and keeps
// the nearest vertex and its triangle, once for faces below the point and once for those above.
// The point and the results are in mesh space.
void VnFindEdgeVertices(VnActorContactFrame& frame, const VnVector4& point)
{
    // Cleared first, so that each early return below leaves a frame that plainly has no edges.
    frame.m_fLowerDistance = frame.m_fUpperDistance = VnActorContactFrame::kNoVertex;
    frame.m_vLower = frame.m_vUpper = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    frame.m_pLowerTriangle = frame.m_pUpperTriangle = nullptr;
    const VnCollisionTriangle* pPart = frame.m_pPart;
    const auto* pMesh = pPart ? VnNodeAs<VnResNavMesh>(pPart->owner) : nullptr;
    const VnNavCell* pCells = pMesh ? pMesh->GetCells() : nullptr;
    // The index below comes from pointer arithmetic, which is valid just for a triangle inside
    // this mesh's own array.
    if (!pCells || pPart < &pMesh->GetTriangle(0) || pPart >= &pMesh->GetTriangle(0) + pMesh->GetTriangleCount())
        return;
    // Triangles and cells share one numbering, so this index also selects the cell whose links are
    // followed.
    const int32_t iPart = static_cast<int32_t>(pPart - &pMesh->GetTriangle(0));
    const uint32_t uiCount = pMesh->GetTriangleCount();
    auto examine = [&](int32_t iCell) {
        // A link may be negative or out of range, and then there is no triangle to look at.
        if (iCell < 0 || static_cast<uint32_t>(iCell) >= uiCount) return;
        const VnCollisionTriangle& t = pMesh->GetTriangle(static_cast<uint32_t>(iCell));
        // Drops small steps up to 0.25 tall and faces tilted less than 45 degrees from level,
        // which can be walked rather than fallen from.
        if (VerticalSize(*pMesh, t) <= 0.25f || t.faceNormal.y > kHalfRoot2) return;
        const float dy = Centroid(*pMesh, t).y - point.y;
        const bool bLower = dy < -0.001f;
        // A centroid within a millimetre of the point's height is neither above nor below.
        if (!bLower && dy <= 0.001f) return;
        // A reference, so the update further down writes straight into the frame's lower or upper
        // distance.
        float& fBest = bLower ? frame.m_fLowerDistance : frame.m_fUpperDistance;
        for (uint32_t v : t.vertices) {
            VnVector4 p = pMesh->GetVertex(v);
            p.w = 0.0f;
            const float f = (p - point).Length3();
            // An equal distance does not replace the best, so a triangle reached twice through
            // different links changes nothing.
            if (f >= fBest) continue;
            fBest = f;
            (bLower ? frame.m_vLower : frame.m_vUpper) = p;
            (bLower ? frame.m_pLowerTriangle : frame.m_pUpperTriangle) = &t;
        }
    };
    for (int32_t iNeighbour : pCells[iPart].links) {
        examine(iNeighbour);
        // Repeats the range test from examine, because the cell array is indexed directly next.
        if (iNeighbour < 0 || static_cast<uint32_t>(iNeighbour) >= uiCount) continue;
        for (int32_t iNext : pCells[iNeighbour].links)
            if (iNext != iPart) examine(iNext);
    }
}

// Casts a short ray down from each foot bone and records whether and where it meets the ground. It
// does not create the rays, so it does nothing useful until MakeRays has succeeded in
// ProbeSurroundings.
void VnSgActorNode::ProbeFeet()
{
    VnActorPhysics& physics = m_Physics;
    static const char* const s_apcFeet[2] = {"Foot_L", "Foot_R"};
    VnSgAnimatorNode* pAnimator = GetAnimator();
    const VnDefAnimatorNode* pRig = pAnimator ? pAnimator->GetAnimatorDefinition() : nullptr;
    // A negative channel means not found yet, so the search repeats until the animator has a rig
    // that contains the bone; after that the index is kept.
    for (int i = 0; i < 2; ++i)
        if (physics.m_aiFootChannel[i] < 0 && pRig) physics.m_aiFootChannel[i] = pRig->FindChannel(s_apcFeet[i]);
    if (!physics.m_bRaysMade) return;
    const VnDefActorNode* pDefinition = GetActorDefinition();
    // The ray's length is how close to the ground a foot must be to count as down. Without a
    // definition the length is 0.
    const float h = pDefinition ? pDefinition->FootDownDistance : 0.0f;
    physics.m_bHasFootProbes = physics.m_aiFootChannel[0] >= 0 || physics.m_aiFootChannel[1] >= 0;
    for (int i = 0; i < 2; ++i) {
        VnActorRay& ray = physics.m_aRays[VN_ACTOR_RAY_LEFT_FOOT + i];
        // Done before the channel test, so a foot without a bone ends with an unset ray and
        // SendFootsteps skips it.
        physics.ResetRay(ray);
        if (physics.m_aiFootChannel[i] < 0) continue;
        const VnMatrix44 foot = GetChannelWorldMatrix(physics.m_aiFootChannel[i]);
        const VnVector4 from(foot.vTran.x, foot.vTran.y, foot.vTran.z, 0.0f);
        SetSegment(ray, from, from - VnVector4(0.0f, h, 0.0f, 0.0f));
        physics.CastRay(ray);
        const bool bDown = physics.RayHit(ray);
        physics.m_current.m_abFootDown[i] = bDown;
        if (bDown) {
            // Read just after a confirmed hit; a lifted foot does not update its point.
            const VnVector4 p = ray.m_pProbe->GetHit()->m_vPoint;
            physics.m_current.m_avFootPoint[i] = VnVector4(p.x, p.y, p.z, 0.0f);
        }
    }
}

// Tells the navigation mesh manager about each foot that has just landed, with the ground's
// material, walk or run, and a strength. It relies on the flags ProbeFeet left, so it belongs
// after it in the same frame.
void VnSgActorNode::SendFootsteps()
{
    VnActorPhysics& physics = m_Physics;
    VnNavMeshManager* pNav = VnNavMeshManager::GetInstance();
    VnSgNode* pEntity = GetEntity();
    if (!physics.m_bRaysMade || !pEntity || !pNav) return;
    const VnDefActorNode* pDefinition = GetActorDefinition();
    for (int i = 0; i < 2; ++i) {
        const VnActorRay& ray = physics.m_aRays[VN_ACTOR_RAY_LEFT_FOOT + i];
        // Only the frame the foot touches down, on ground that has a surface.
        if (!physics.RayHit(ray) || !ray.m_bHit || ray.m_bPreviousHit) continue;
        const VnCollisionTriangle* pPart = ray.m_pProbe->GetHit()->m_pTriangle;
        if (!pPart || !pPart->surfaceWords) continue;
        // Takes bits 4 to 11 of the word: 0x1A35 becomes 0x1A3 after the shift and 0xA3 after the
        // mask.
        const uint32_t uiMaterial = (pPart->GetMaterialWord() >> 4) & 0xFFu;
        // A depth equal to the threshold already counts as running; without a definition each step
        // is a walk.
        const bool bRun = pDefinition && !(Movement().GetAnimDepth() < pDefinition->m_fRunThresholdForAudioFootDowns);
        VnMessage message;
        message.SetWord(0, uiMaterial, bRun ? 2u : 1u); // FOOTDOWN_RUN, FOOTDOWN_WALK
        message.SetHandler(&pNav->GetHandler());
        message.SetSender(pEntity);
        // The parameter is a 32-bit word, so the float travels as its bit pattern and the receiver
        // has to turn it back the same way. Stealth lowers it from 1 to 0.2.
        message.SetParameter(std::bit_cast<uint32_t>(AI().Stealth() ? 0.2f : 1.0f));
        pNav->GetHandler().HandleMessage(message);
    }
}

// Slows the player before a drop in two stages: the target speed is limited on the approach, and
// the current speed is cut close to the edge. It works on results already in m_current, and its
// return value is 0 on all paths.
int VnSgActorNode::ApplyStopAtLedge()
{
    if (!StopAtLedge || !(Movement().GetCurrentSpeed() > 0.0f)) return 0;
    const VnActorProbeResults& r = m_Physics.m_current;
    // The ledge ray sees what lies ahead and the floor's edge what lies beside, so the nearer one
    // counts.
    float d = std::min(r.m_fLedgeDistance, r.m_fFloorEdgeDistance);
    if (d >= VnActorProbeResults::kNone) return 0;
    // Measures from the capsule's surface instead of its centre.
    d -= m_Physics.m_fCapsuleRadius;
    if (Movement().GetTargetSpeed() > 0.0f && d < 0.25f) {
        // Close to the edge the speed is cut just when the ground one metre ahead is more than 1.1
        // lower, so walking along an edge is not slowed here. A remaining distance of 0.1 caps the
        // speed at 0.1.
        if (r.m_fDrop < -1.1f) {
            Movement().SetSpeed(std::min(Movement().GetCurrentSpeed(), d));
        }
    } else if (d < 1.75f) {
        // The limit shrinks with the distance but not below 1, so the actor can still reach the
        // edge. With a maximum speed of 5, a distance of 0.8 allows 4; with a maximum of 2, a
        // distance of 0.3 would give 0.6 and is raised to 1.
        Movement().LimitTargetSpeed(std::max(d * Movement().GetMaxSpeed(), 1.0f));
    }
    return 0;
}

void VnSgActorNode::DrawProbes()
{
    const VnActorProbeResults& r = m_Physics.m_current;
    // Each cast ray: yellow up to its hit and red beyond; a miss red fading to orange, or orange up to where the
    // cast before hit.
    if (VnDebugManager* pDebug = VnDebugManager::GetInstance())
        for (const VnActorRay& ray : m_Physics.m_aRays) {
            if (!ray.IsSet()) continue;
            // Fetched even for a miss, because the orange line uses the point when just the
            // previous cast hit.
            const VnVector4* pHit = ray.m_pProbe ? &ray.m_pProbe->GetHit()->m_vPoint : nullptr;
            if (ray.m_bHit && pHit) {
                pDebug->DrawLine(0xFFFFFF00u, ray.m_vFrom, *pHit);
                pDebug->DrawLine(0xFFFF0000u, *pHit, ray.m_vTo);
            } else if (ray.m_bPreviousHit && pHit) {
                pDebug->DrawLine(0xFFFF8000u, ray.m_vFrom, *pHit);
            } else {
                pDebug->DrawLineColours(0xFFFF0000u, 0xFFFF8000u, ray.m_vFrom, ray.m_vTo);
            }
        }
    // The rays are drawn for any actor, but the text has fixed screen positions, so several actors
    // would write over each other.
    if (Current_ActorType != ACTOR_HUMAN_CONTROLLED) return;
    char ac[256];
    VnOverlayServices& overlay = VnOverlayServices::GetInstance();
    // The labels are H for the ground height, HA for the signed height one metre ahead and G for
    // the slope.
    std::snprintf(ac, sizeof(ac), "H: %2.2f HA: %2.2f G:%2.2f", static_cast<double>(r.m_fGroundHeight),
                  static_cast<double>(r.m_fDrop), static_cast<double>(r.m_fSlope));
    overlay.DrawScreenText(0xFFFFFFFFu, VnVector4(100.0f, 200.0f, 0.0f, 0.0f), 0, ac, -1);
    std::snprintf(ac, sizeof(ac), "Dist Wall:%2.2f Drp:%2.2f DrpAhd %2.2f Dist Ledge:%2.2f",
                  static_cast<double>(r.m_fWallDistance), static_cast<double>(r.m_fDrop),
                  static_cast<double>(r.m_fDropAhead), static_cast<double>(r.m_fLedgeDistance));
    overlay.DrawScreenText(0xFFFFFFFFu, VnVector4(100.0f, 216.0f, 0.0f, 0.0f), 0, ac, -1);
    // The bodies under and ahead of the actor, by the low word of their address and their node's name.
    const struct
    {
        const char* pcFormat;
        const VnCollisionObject* pObject;
    } aBodies[] = {{"CollObj Floor 0x%8x %s", r.m_pFloorObject}, {"CollObj Fwd 0x%8x %s", r.m_pWallObject}};
    // Continues the column of text at 16 a row: the two bodies at 232 and 248, the proximity at
    // 264.
    float fY = 232.0f;
    for (const auto& body : aBodies) {
        // AsBodyNode is reached through a non-const pointer, hence the cast; the body is just read
        // here.
        const VnSgBodyNode* pBody = body.pObject ? const_cast<VnCollisionObject*>(body.pObject)->AsBodyNode() : nullptr;
        const VnSgNode* pNode = pBody ? pBody->attachedNode : nullptr;
        std::snprintf(ac, sizeof(ac), body.pcFormat,
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(body.pObject) & 0xFFFFFFFFu),
                      pNode ? pNode->GetNameOrNoName() : "-");
        overlay.DrawScreenText(0xFFFFFFFFu, VnVector4(100.0f, fY, 0.0f, 0.0f), 0, ac, -1);
        fY += 16.0f;
    }
    std::snprintf(ac, sizeof(ac), "Proximity %f", static_cast<double>(r.m_fProximity));
    overlay.DrawScreenText(0xFFFFFFFFu, VnVector4(100.0f, fY, 0.0f, 0.0f), 0, ac, -1);
}
