/*
 * Pairs up doorways between areas, moves the camera through them and works out which areas it can
 * see. When an area registers, each door gets an owner and is matched with a door at the same
 * place or of the same name; the two then refer to each other by area and index. Once per window
 * and frame, the walk first tracks the camera's current area, then follows linked doors from
 * there, depth first. Each step moves the camera and its frustum by the door pair's transform,
 * cuts the frustum to the doorway and draws the next area if anything is left. The walk borrows
 * the active camera's matrices and puts them back at the end.
 */
#include "render/scene/visibility/VnPortal.h"

#include <cmath>
#include <cstring>

#include "core/maths/VnQuaternion.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/visibility/VnArea.h"

VnManagerBase* VnPortalManager::ms_pInstance = nullptr;

namespace
{
constexpr float kPortalEpsilon = 1.1920929e-7f;
// The square of kPortalEpsilon, so a squared length can be tested before its root is taken.
constexpr float kPortalTinySq = 1.4210855e-14f;
constexpr uint32_t kPortalColour = 0xFFFF0000u;
constexpr uint32_t kPortalClipMax = 16; // 4 corners grow by at most one per plane (10 planes)

// The w of the result is forced to zero, so adding a multiple of it to a point leaves that point's
// w alone.
VnVector4 PortalNormalised(const VnVector4& v)
{
    VnVector4 out = v;
    VnVector3::Normalise(out);
    out.w = 0.0f;
    return out;
}

// An edge shorter than the float epsilon stays as it is.
VnVector4 PortalEdge(const VnVector4& v)
{
    const float fLength = std::sqrt(v.LengthSq3());
    if (fLength < kPortalEpsilon) return VnVector4(v.x, v.y, v.z, 0.0f);
    return VnVector4(v.x / fLength, v.y / fLength, v.z / fLength, 0.0f);
}

// Zero is a sign of its own: a point exactly on a plane differs from points on both sides, so
// TrackCamera takes arriving on the plane as a crossing.
float PortalSign(float f) { return f > 0.0f ? 1.0f : (f < 0.0f ? -1.0f : 0.0f); }

// World matrices are kept in two buffers, picked by the parity of the update index. TrackCamera
// reads the other one, index ^ 1, as the camera's place before this update.
uint32_t PortalBuffer() { return VnApplicationBase::GetUpdateIndex() & 1; }

VnSgAreaNode* AsArea(VnNodeBase* pNode) { return VnNodeAs<VnSgAreaNode>(pNode); }

// Within rounding of the identity (a millionth on every element).
bool PortalIsIdentity(const VnMatrix44& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(m.At(r, c) - (r == c ? 1.0f : 0.0f)) > 1e-6f) return false;
    return true;
}

// X on the inner side of the triangle's three edges (a value that is not
// positive counts as inside).
bool PortalInTriangle(const VnVector4& x, const VnVector4& a, const VnVector4& b, const VnVector4& c,
                      const VnVector4& n)
{
    // The normal must follow the winding a, b, c, as the one from Setup does. With a (0,0,0), b
    // (1,0,0), c (1,1,0) and n (0,0,1), the first edge's outward direction is (0,-1,0), so the
    // point (0.5,-1,0) gives 1 and is outside.
    const VnVector4* apCorners[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        const VnVector4& s = *apCorners[i];
        const VnVector4& e = *apCorners[(i + 1) % 3];
        if ((e - s).Cross3(n).Dot3(x - s) > 0.0f) return false;
    }
    return true;
}

// The partner portal as seen from the other side: plane negated, corners in
// reverse order, centre kept.
VnPortal* PortalFromBehind(const VnPortal& q, VnPortal& out)
{
    // Only what ClipPortal reads is filled in, plus the corner count; name, links and frame of the
    // output are not set. Reversing the corners keeps their winding in step with the negated
    // normal.
    out.m_Plane = -q.m_Plane;
    for (int i = 0; i < 4; ++i) out.m_Corners[i] = q.m_Corners[3 - i];
    out.m_vCentre = q.m_vCentre;
    out.m_uiCornerCount = 4;
    return &out;
}

// What crossing a portal takes: the inverse of the portal's frame, and the
// partner's frame turned to face back out (its x axis too unless iKeepX).
void PortalFrames(const VnPortal& portal, const VnPortal& partner, int iKeepX, VnMatrix44& inverse, VnMatrix44& other)
{
    // Turning both z and x is a half turn about the partner's y axis, which keeps handedness; with
    // iKeepX only z turns, which mirrors. Example: a point at (2, 1, -0.5) in the portal's frame
    // comes out at the partner's centre -2 X +1 Y +0.5 Z, on the other side of the plane and with
    // left and right swapped to match.
    portal.m_Frame.InverseAffine(inverse);
    other = partner.m_Frame;
    other.vRowZ = -other.vRowZ;
    if (!iKeepX) other.vRowX = -other.vRowX;
}
} // namespace

// ---------------------------------------------------------------------------
// Portal records

VnPortal::VnPortal() = default;

// The partner is cleared only if it still links back to this portal's owner, so a partner that has
// since been paired elsewhere keeps its link.
VnPortal::~VnPortal()
{
    // The partner forgets this portal's owner, which it links to.
    if (VnSgAreaNode* pLinked = AsArea(m_pLinkedArea.Get())) {
        VnDefAreaNode* pDefinition = pLinked->GetAreaDefinition();
        VnPortal* pPartner = (pDefinition && m_iPartner >= 0) ? pDefinition->GetPortal(m_iPartner) : nullptr;
        if (pPartner && pPartner != this && pPartner->m_pLinkedArea.Get() == m_pOwnerArea.Get()) {
            pPartner->m_pLinkedArea.Release();
            pPartner->m_iPartner = -1;
            pPartner->m_bLinked = 0;
        }
    }
    m_pLinkedArea.Release();
    m_pOwnerArea.Release();
}

// Derives centre, plane and frame from m_Corners, so it has to run again after a corner changes.
// Corner w is left out of the centre.
void VnPortal::Setup()
{
    m_uiCornerCount = 4;
    VnVector4 vSum(0.0f, 0.0f, 0.0f, 0.0f);
    for (const VnVector4& c : m_Corners) vSum += VnVector4(c.x, c.y, c.z, 0.0f);
    m_vCentre = vSum * 0.25f;

    // As the engine always computed it: three quarters of the largest corner
    // distance met so far (nothing reads it).
    m_fRadius = 0.0f;
    for (const VnVector4& c : m_Corners) {
        const float fSq = (VnVector4(c.x, c.y, c.z, 0.0f) - m_vCentre).LengthSq3();
        const float fDistance = fSq < kPortalTinySq ? 0.0f : std::sqrt(fSq);
        if (m_fRadius < fDistance) m_fRadius = 0.75f * fDistance;
    }

    // The winding decides which side is the front. Corners (0,0,0), (2,0,0), (2,2,0), (0,2,0) give
    // the normal (0,0,1), d = 0 and the centre (1,1,0). The view walk can see through a door only
    // from its front, so the normal has to point into the door's own area.
    const VnVector4 n = PortalNormalised((m_Corners[1] - m_Corners[0]).Cross3(m_Corners[2] - m_Corners[1]));
    const float d = -n.Dot3(m_Corners[0]);
    const VnVector4 nn = PortalNormalised(n);
    m_Plane.Set(nn.x, nn.y, nn.z, d);

    // For the square above, X is (1,0,0) and Y is (0,-1,0). Both doors of a pair build their frame
    // by this same rule, so the corner order fixes how one maps onto the other: starting from a
    // different corner turns the view about the door's normal.
    m_Frame.vRowX = PortalEdge(m_Corners[1] - m_Corners[0]);
    m_Frame.vRowY = PortalEdge(m_Corners[1] - m_Corners[2]);
    m_Frame.vRowZ = VnVector4(nn.x, nn.y, nn.z, 0.0f);
    m_Frame.vTran = VnVector4(m_vCentre.x, m_vCentre.y, m_vCentre.z, 1.0f);
}

// Drops the two area references and nothing else. m_iPartner and m_bLinked keep their values, and
// Connect skips a portal whose m_bLinked is set, so a caller that wants the portal paired again
// must clear them, as DropAreaPortals does.
void VnPortal::Unlink()
{
    m_pLinkedArea.Release();
    m_pOwnerArea.Release();
}

// ---------------------------------------------------------------------------
// Manager

VnPortalManager::VnPortalManager()
{
    SetBaseFlagBits(1u << 3);
    // The walk does not push beyond this size, so the stack is not reallocated while it runs.
    m_Stack.reserve(VN_PORTAL_MAX_VIEWS);
}

VnPortalManager::~VnPortalManager()
{
    // The manager owns the portals in its own list. Those of an area definition belong to that
    // definition's unique_ptrs and must not be put here, or they would be deleted twice.
    for (VnPortal* p : m_Portals) delete p;
    m_Portals.clear();
}

VnPortalManager* VnPortalManager::GetInstance() { return VnNodeAs<VnPortalManager>(ms_pInstance); }

void VnPortalManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnManagerBase::DeclareAttributes(pTable, pMenu);
    if (ms_pTypeRecord) {
        ms_pTypeRecord->SetIcon("Icons/VnPortalNode.bmp");
        ms_pTypeRecord->SetIcon2("Icons/VnPortalNode.bmp");
        ms_pTypeRecord->SetCategory("Gfx");
    }
}

int VnPortalManager::OnInit()
{
    const int iResult = VnManagerBase::OnInit();
    // The camera is created once; running the set-up again keeps the one already there.
    if (VnCameraManager* pCameras = VnCameraManager::GetInstance(); pCameras && !m_pPortalCamera)
        pCameras->CreateCamera(m_pPortalCamera);
    return iResult;
}

void VnPortalManager::Cleanup()
{
    m_pPortalCamera.Release();
    VnManagerBase::Cleanup();
}

// Works in two stages: a portal without an owner is just claimed for pArea, and a later call looks
// for its partner among pArea's portals. uiIndex is the portal's place in its own definition,
// stored in the partner so that GetPartner can find the way back.
void VnPortalManager::Connect(VnPortal& portal, uint32_t uiIndex, VnSgAreaNode* pArea)
{
    if (!portal.m_pOwnerArea) {
        portal.m_pOwnerArea = pArea;
        return;
    }
    if (portal.m_bLinked) return;
    VnDefAreaNode* pDefinition = pArea->GetAreaDefinition();
    if (!pDefinition) return;
    VnVector4 vSumP(0.0f, 0.0f, 0.0f, 0.0f);
    for (const VnVector4& c : portal.m_Corners) vSumP += c;
    const bool bNamed = portal.m_Name != "NoName";
    for (uint32_t j = 0; j < pDefinition->GetPortalCount(); ++j) {
        VnPortal* pOther = pDefinition->GetPortal(j);
        // A portal already linked keeps its partner: the first link found wins.
        if (!pOther || pOther == &portal || pOther->m_bLinked) continue;
        VnVector4 vSumQ(0.0f, 0.0f, 0.0f, 0.0f);
        for (const VnVector4& c : pOther->m_Corners) vSumQ += c;
        const VnVector4 vDiff = vSumQ - vSumP;
        const float fDiff = vDiff.x * vDiff.x + vDiff.y * vDiff.y + vDiff.z * vDiff.z;
        // The sum of four corners is four times the centre and does not depend on their order, so
        // doors wound opposite ways still match. Centres 0.005 apart give sums 0.02 apart, squared
        // 0.0004, and link; at 0.01 apart the square is 0.0016 and they do not. Equal names link
        // doors at any distance, except the name "NoName", which counts as no name.
        if (!(fDiff < 0.001f) && !(bNamed && portal.m_Name == pOther->m_Name)) continue;
        // Both ends are written together. The destructor and DropAreaPortals rely on this symmetry
        // to clear the far end, and the flag on both areas is what MarkAllAreasVisible selects by.
        portal.m_pLinkedArea = pArea;
        portal.m_iPartner = static_cast<int32_t>(j);
        portal.m_bLinked = 1;
        portal.m_pOwnerArea->SetBaseFlagBits(VN_AREA_LINKED_PORTALS);
        pArea->SetBaseFlagBits(VN_AREA_LINKED_PORTALS);
        pOther->m_pLinkedArea = portal.m_pOwnerArea;
        pOther->m_iPartner = static_cast<int32_t>(uiIndex);
        pOther->m_bLinked = 1;
        return;
    }
}

void VnPortalManager::RegisterArea(VnSgAreaNode* pArea)
{
    VnDefAreaNode* pDefinition = pArea ? pArea->GetAreaDefinition() : nullptr;
    if (!pDefinition) return;
    // The area's own portals come first so that they have an owner before the pass below tries to
    // pair them: Connect dereferences the owner when it links.
    for (uint32_t i = 0; i < pDefinition->GetPortalCount(); ++i) Connect(*pDefinition->GetPortal(i), i, pArea);
    VnAreaManager* pAreas = VnAreaManager::GetInstance();
    if (!pAreas) return;
    for (VnSgAreaNode* pOther : pAreas->GetAreas()) {
        VnDefAreaNode* pOtherDefinition = pOther->GetAreaDefinition();
        if (!pOtherDefinition) continue;
        for (uint32_t j = 0; j < pOtherDefinition->GetPortalCount(); ++j)
            Connect(*pOtherDefinition->GetPortal(j), j, pArea);
    }
}

// Undoes the links at both ends, so that the surviving doors can be paired again when an area
// registers. The partner has to be looked up before Unlink, because the lookup goes through the
// area reference that Unlink releases.
void VnPortalManager::DropAreaPortals(VnSgAreaNode* pArea)
{
    VnDefAreaNode* pDefinition = pArea ? pArea->GetAreaDefinition() : nullptr;
    if (!pDefinition) return;
    for (uint32_t i = 0; i < pDefinition->GetPortalCount(); ++i) {
        VnPortal* pPortal = pDefinition->GetPortal(i);
        // The partner would otherwise keep showing (and holding) the area that left.
        if (const VnPortal* pPartner = GetPartner(*pPortal)) {
            auto* pMutable = const_cast<VnPortal*>(pPartner);
            if (pMutable->m_pLinkedArea.Get() == pArea) {
                pMutable->m_pLinkedArea.Release();
                pMutable->m_iPartner = -1;
                pMutable->m_bLinked = 0;
            }
        }
        pPortal->Unlink();
        // Linked again when the area comes back.
        pPortal->m_iPartner = -1;
        pPortal->m_bLinked = 0;
    }
}

// The partner is stored as an area and an index, not as a pointer, so portals must keep their
// places in a definition while linked. Null comes back for an unlinked portal, an area without a
// definition, or an index that is negative or past the end.
const VnPortal* VnPortalManager::GetPartner(const VnPortal& portal) const
{
    VnSgAreaNode* pLinked = AsArea(portal.m_pLinkedArea.Get());
    VnDefAreaNode* pDefinition = pLinked ? pLinked->GetAreaDefinition() : nullptr;
    return (pDefinition && portal.m_iPartner >= 0) ? pDefinition->GetPortal(static_cast<uint32_t>(portal.m_iPartner))
                                                   : nullptr;
}

// Computes m × inverse × other for row vectors. The product goes through a temporary, so out may
// be the same matrix as m.
void VnPortalManager::TransformThroughPortal(VnMatrix44& out, const VnMatrix44& m, const VnPortal& portal,
                                             const VnPortal& partner, int iKeepX)
{
    VnMatrix44 inverse, other;
    PortalFrames(portal, partner, iKeepX, inverse, other);
    VnMatrix44 step;
    step.Multiply(m, inverse);
    out.Multiply(step, other);
}

// The part of the transform that does not depend on the camera. The walk builds it once per door
// and applies it to the camera matrix, the eye and the frustum corners alike.
void VnPortalManager::PortalStep(VnMatrix44& out, const VnPortal& portal, const VnPortal& partner, int iKeepX)
{
    VnMatrix44 inverse, other;
    PortalFrames(portal, partner, iKeepX, inverse, other);
    out.Multiply(inverse, other);
}

void VnPortalManager::TransformPointThroughPortal(VnVector4& out, const VnVector4& point, const VnPortal& portal,
                                                  const VnPortal& partner, int iKeepX)
{
    VnMatrix44 inverse, other;
    PortalFrames(portal, partner, iKeepX, inverse, other);
    VnVector4 local;
    VnTransformPoint(local, point, inverse);
    VnTransformPoint(out, local, other);
}

// Cuts the doorway polygon by the planes of the current frustum and builds a new one from the eye
// through what remains. An empty result (no planes) means nothing is visible. Where narrowing is
// not possible the current frustum is returned: it is wider than needed, but hides nothing.
void VnPortalManager::ClipPortal(const VnPortal& polygon, const VnFrustum& current, VnFrustum& out) const
{
    const VnVector4 vEye(current.m_vEye.x, current.m_vEye.y, current.m_vEye.z, 0.0f);
    const VnVector4 vDir = PortalNormalised(vEye - polygon.m_vCentre);
    const float e = polygon.m_Plane.Dot3(vDir);
    // The value is the cosine between the polygon's normal and the direction to the eye. Zero or
    // less means the eye is beside or behind the door; the negated test also catches a NaN.
    if (!(e > 0.0f)) {
        out.Reset();
        return;
    }
    // Within about 0.6 degrees of edge-on the polygon is too thin to give usable side planes.
    if (e < 0.01f) {
        out = current;
        return;
    }

    VnVector4 aIn[kPortalClipMax + 1], aOut[kPortalClipMax + 1];
    uint32_t uiCount = 4;
    for (uint32_t i = 0; i < 4; ++i) aIn[i] = polygon.m_Corners[i];
    uint32_t uiDiscarded = 0;
    const uint32_t uiPlanes = std::min(current.m_uiPlaneCount, VnFrustum::MAX_PLANES);
    for (uint32_t p = 0; p < uiPlanes && uiCount > 0; ++p) {
        // A camera volume's near and far planes never cut a portal.
        if (current.m_iClosed && (p == VnFrustum::PLANE_NEAR || p == VnFrustum::PLANE_FAR)) continue;
        const VnVector4& plane = current.m_aPlanes[p];
        uint32_t uiKept = 0;
        // Each edge gives its end point if both ends are inside, the crossing if it leaves, and
        // the crossing plus the end point if it enters. A quad with one corner outside thus
        // becomes five corners. Distance zero counts as inside.
        for (uint32_t k = 0; k < uiCount; ++k) {
            const VnVector4& s = aIn[k];
            const VnVector4& t = aIn[(k + 1) % uiCount];
            const float d0 = VnPlane::Distance(plane, s);
            const float d1 = VnPlane::Distance(plane, t);
            const bool b0 = d0 >= 0.0f, b1 = d1 >= 0.0f;
            if (!b0 && !b1) {
                ++uiDiscarded;
                continue;
            }
            if (b0 && b1) {
                aOut[uiKept++] = t;
                continue;
            }
            const float fSum = std::fabs(d0) + std::fabs(d1);
            // The crossing divides the edge by the two distances: 3 inside and 1 outside gives f =
            // 0.75.
            const float f = fSum > 0.0f ? std::fabs(d0) / fSum : 0.0f;
            aOut[uiKept++] = s + (t - s) * f;
            // The arrays have one slot more than kPortalClipMax, so the first write is within
            // bounds even at a full count; this test and the clamp below keep the second one
            // inside too.
            if (!b0 && uiKept <= kPortalClipMax) aOut[uiKept++] = t;
            if (uiKept > kPortalClipMax) uiKept = kPortalClipMax;
        }
        uiCount = uiKept;
        for (uint32_t k = 0; k < uiCount; ++k) aIn[k] = aOut[k];
    }

    if (uiCount < 3) {
        // The count of dropped edges runs on over all planes. A quad wholly outside the first
        // plane drops four, leaves no corners and ends as an empty frustum.
        if (uiDiscarded == 8)
            out = current;
        else
            out.Reset();
        return;
    }
    if (uiCount > VnFrustum::MAX_CORNERS) {
        out = current;
        return;
    }

    out.Reset();
    out.m_vEye = vEye;
    out.m_Bounds.Set(vEye, vEye);
    uint32_t uiOut = 0;
    for (uint32_t k = 0; k < uiCount; ++k) {
        const VnVector4& a = aIn[k];
        const VnVector4& b = aIn[(k + 1) % uiCount];
        // Edges shorter than 0.01 are left out, since their plane would be poorly defined. Plane
        // and start corner are written under one index, so the two counts stay equal.
        if ((b - a).LengthSq3() < 0.0001f) continue;
        // The plane holds the eye and the edge, with the inside positive as the clipping above
        // expects. For the eye (0,0,1) and the edge from (-1,-1,0) to (1,-1,0) the normal is (0,
        // 0.707, -0.707), and the door's centre at the origin lies at +0.707.
        const VnVector4 n = PortalNormalised((b - vEye).Cross3(a - b));
        out.m_aPlanes[uiOut].Set(n.x, n.y, n.z, -n.Dot3(vEye));
        // A cone from the eye has no far end, so its corners are set 1000 units out. The walk
        // carries them through the next door together with the eye.
        const VnVector4 vFar = vEye + PortalNormalised(a - vEye) * 1000.0f;
        out.m_aCorners[uiOut] = VnVector4(vFar.x, vFar.y, vFar.z, 0.0f);
        out.m_Bounds.AddPoint(vFar);
        ++uiOut;
    }
    if (uiOut < 3) {
        out.Reset();
        return;
    }
    out.m_uiPlaneCount = uiOut;
    out.m_uiCornerCount = uiOut;
    out.m_iClosed = 0;
}

void VnPortalManager::BeginRollTransition(const VnMatrix44& m)
{
    // This is the y part of the camera's x axis: near zero means the horizon is already level and
    // no roll is needed.
    if (std::fabs(m.At(0, 1)) <= 0.001f) return;
    m_StartRotation[0] = m.vRowX;
    m_StartRotation[1] = m.vRowY;
    m_StartRotation[2] = m.vRowZ;
    const VnVector4 z = m.vRowZ;
    // The target keeps the view direction and makes x horizontal: z (0,0,1) gives x (1,0,0) and y
    // (0,1,0). Looking straight up or down the cross product vanishes, and the world's x axis is
    // taken instead.
    VnVector4 x = PortalNormalised(VnVector4(0.0f, 1.0f, 0.0f, 0.0f).Cross3(z));
    if (x.LengthSq3() == 0.0f) x = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
    const VnVector4 y = z.Cross3(x);
    VnMatrix44 target(x, y, VnVector4(z.x, z.y, z.z, 0.0f), VnVector4(0.0f, 0.0f, 0.0f, 1.0f));
    target.Orthonormalise3x3();
    m_TargetRotation[0] = target.vRowX;
    m_TargetRotation[1] = target.vRowY;
    m_TargetRotation[2] = target.vRowZ;
    m_fTransitionTime = 0.0f;
    m_fTransitionDuration = 0.3f;
}

void VnPortalManager::StepRoll(VnSgCameraNode* pCamera)
{
    // Equal times mean that no roll is running; the end of this method and MarkAllAreasVisible set
    // both to zero for that.
    if (m_fTransitionDuration == m_fTransitionTime) return;
    m_fTransitionTime += VnSeams::Frame().GetFrameDeltaTime();
    if (m_fTransitionTime > m_fTransitionDuration) m_fTransitionTime = m_fTransitionDuration;
    // A quarter sine wave starts fast and ends gently: halfway through the time, w is already
    // about 0.71.
    const float w =
        m_fTransitionDuration > 0.0f ? std::sin(m_fTransitionTime / m_fTransitionDuration * 1.5707964f) : 1.0f;
    VnMatrix44 start(m_StartRotation[0], m_StartRotation[1], m_StartRotation[2], VnVector4(0, 0, 0, 1));
    VnMatrix44 target(m_TargetRotation[0], m_TargetRotation[1], m_TargetRotation[2], VnVector4(0, 0, 0, 1));
    VnQuaternion q0, q1;
    q0.FromMatrix(start);
    q1.FromMatrix(target);
    // A quaternion and its negative are the same rotation; flipping the sign makes the blend take
    // the shorter way round.
    if (q0.Dot(q1) < 0.0f) q1 = VnQuaternion(-q1.x, -q1.y, -q1.z, -q1.w);
    VnQuaternion q(q0.x + w * (q1.x - q0.x), q0.y + w * (q1.y - q0.y), q0.z + w * (q1.z - q0.z),
                   q0.w + w * (q1.w - q0.w));
    const float fLengthSq = q.Dot(q);
    if (fLengthSq >= 1.4210855e-14f) {
        const float f = 1.0f / std::sqrt(fLengthSq);
        q = VnQuaternion(q.x * f, q.y * f, q.z * f, q.w * f);
        VnMatrix44 rotation = VnMatrix44::MakeIdentity();
        rotation.SetRotation(q);
        VnMatrix44* pLocal = pCamera->GetLocalMatrixForEdit();
        VnMatrix44& rWorld = pCamera->GetWorldMatrixForWrite(PortalBuffer());
        // Only the three axes are replaced, so the camera keeps its position. The world matrix is
        // written as well because TrackCamera reads it straight after this step.
        for (int r = 0; r < 3; ++r) {
            if (pLocal) pLocal->Row(r) = rotation.Row(r);
            rWorld.Row(r) = rotation.Row(r);
        }
        pCamera->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
        pCamera->Update();
        pCamera->SyncWorldMatrixBuffers();
    }
    if (m_fTransitionTime >= m_fTransitionDuration) m_fTransitionTime = m_fTransitionDuration = 0.0f;
}

// Keeps the camera's current area up to date: first a door crossed since the last update, then a
// check that the area still holds the camera, and finally a new choice among all areas if there is
// none. The roll step comes first, as it changes the axes used below.
void VnPortalManager::TrackCamera(VnSgCameraNode* pCamera)
{
    if (!pCamera || pCamera->HasBaseFlags(VN_BF_NO_AREA_TRACKING)) return;
    StepRoll(pCamera);

    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    const bool bDebugCamera = pCameras && pCameras->GetDebugCamera() == pCamera;
    VnSgAreaNode* pCurrent = AsArea(pCamera->GetCurrentArea());
    VnDefAreaNode* pDefinition = pCurrent ? pCurrent->GetAreaDefinition() : nullptr;
    const uint32_t uiBuffer = PortalBuffer();
    const VnMatrix44& rWorld = pCamera->GetWorldMatrix(uiBuffer);
    VnVector4 vPosition = rWorld.vTran;

    if (pDefinition || bDebugCamera) {
        // The test point lies 0.2 ahead of the eye, so moving forward goes through the door before
        // the eye reaches its plane. Both points use the current direction, so turning on the spot
        // does not count as movement.
        const VnVector4 vAhead = rWorld.vRowZ * 0.2f;
        const VnVector4 p0 = pCamera->GetWorldMatrix(uiBuffer ^ 1).vTran + vAhead;
        const VnVector4 p1 = rWorld.vTran + vAhead;
        const VnVector4 vDir = PortalNormalised(p1 - p0);
        const bool bStill = p1.x == p0.x && p1.y == p0.y && p1.z == p0.z;
        for (uint32_t i = 0; pDefinition && !(bStill && !bDebugCamera) && i < pDefinition->GetPortalCount(); ++i) {
            VnPortal& portal = *pDefinition->GetPortal(i);
            if (!portal.m_bLinked) continue;
            const float s0 = PortalSign(VnPlane::Distance(portal.m_Plane, p0));
            const float s1 = PortalSign(VnPlane::Distance(portal.m_Plane, p1));
            if (s0 == s1) continue;
            const float fDenominator = portal.m_Plane.Dot3(-vDir);
            // The path length to the plane: 0.1 away and heading straight at it gives 0.1, at 60
            // degrees off the normal 0.2. When moving towards the front side the denominator is
            // not positive, and p0 itself is tested against the door.
            const float t = fDenominator < kPortalEpsilon ? 0.0f : VnPlane::Distance(portal.m_Plane, p0) / fDenominator;
            const VnVector4 x = p0 + vDir * t;
            const VnVector4& n = portal.m_Plane;
            const VnVector4* c = portal.m_Corners;
            // The quad is tested as two triangles that share the diagonal from corner 0 to corner
            // 2.
            if (!PortalInTriangle(x, c[0], c[1], c[2], n) && !PortalInTriangle(x, c[0], c[2], c[3], n)) continue;
            const VnPortal* pPartner = GetPartner(portal);
            if (!pPartner) continue;
            pCamera->SetCurrentArea(portal.m_pLinkedArea.Get());
            VnMatrix44 moved;
            TransformThroughPortal(moved, rWorld, portal, *pPartner, 0);
            BeginRollTransition(moved);
            if (VnMatrix44* pLocal = pCamera->GetLocalMatrixForEdit()) *pLocal = moved;
            pCamera->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
            // The camera now stands on the other side.
            vPosition = moved.vTran;
            // One door per call: pDefinition still belongs to the area just left, so its other
            // doors no longer apply.
            break;
        }
    }

    pCurrent = AsArea(pCamera->GetCurrentArea());
    if (pCurrent && !pCurrent->ContainsPoint(vPosition)) pCamera->ReleaseCurrentArea();

    if (!pCamera->GetCurrentArea()) {
        VnAreaManager* pAreas = VnAreaManager::GetInstance();
        if (!pAreas) return;
        VnSgAreaNode* pCandidate = nullptr;
        float fBest = 3.4028235e37f;
        bool bContained = false;
        // An area that holds the camera beats the nearest box centre, and the last such area wins.
        // The loop has no early exit because it also sets each area's flags; areas without a
        // definition or portals are marked visible here, as the walk cannot reach them through a
        // door.
        for (VnSgAreaNode* pArea : pAreas->GetAreas()) {
            pArea->ClearBaseFlagBits(VN_AREA_VISIBLE);
            VnDefAreaNode* pAreaDefinition = pArea->GetAreaDefinition();
            if (!pAreaDefinition) {
                pArea->SetBaseFlagBits(VN_AREA_VISIBLE | VN_AREA_RENDERED);
                continue;
            }
            VnAabb box;
            pArea->GetBounds(box);
            if (!bContained) {
                const VnVector4 vCentre = (box.m_vMin + box.m_vMax) * 0.5f;
                const float fDistance = (vCentre - vPosition).LengthSq3();
                if (fDistance < fBest) {
                    fBest = fDistance;
                    pCandidate = pArea;
                }
            }
            if (pArea->ContainsPoint(vPosition)) {
                pCandidate = pArea;
                bContained = true;
            }
            if (pAreaDefinition->GetPortalCount() == 0) pArea->SetBaseFlagBits(VN_AREA_VISIBLE | VN_AREA_RENDERED);
        }
        if (pCandidate) pCamera->SetCurrentArea(pCandidate);
    }
}

// Used when the manager is disabled: every area with linked portals is marked as seen without any
// test, and a running roll is stopped.
void VnPortalManager::MarkAllAreasVisible()
{
    m_fTransitionTime = m_fTransitionDuration = 0.0f;
    VnAreaManager* pAreas = VnAreaManager::GetInstance();
    if (!pAreas) return;
    for (VnSgAreaNode* pArea : pAreas->GetAreas()) {
        if (!pArea->HasBaseFlags(VN_AREA_LINKED_PORTALS)) continue;
        pArea->SetBaseFlagBits(VN_AREA_VISIBLE | VN_AREA_RENDERED);
        if (VnDefAreaNode* pDefinition = pArea->GetAreaDefinition())
            for (uint32_t i = 0; i < pDefinition->GetPortalCount(); ++i) pDefinition->GetPortal(i)->m_bSeen = 1;
    }
}

void VnPortalManager::QueueView(VnSgWindowNode* pWindow, VnSgCameraNode* pCamera, uint32_t uiClear, float fDepth,
                                uint32_t uiPortal)
{
    // Without a sink nothing is queued, but the walk still runs and sets the areas' flags.
    if (VnPortalViewSink* pSink = GetViewSink())
        pSink->QueueViewCommand(pWindow, pCamera, uiClear, kPortalColour, fDepth, 0, uiPortal);
}

void VnPortalManager::DrawPortalPunch(const VnPortal& portal)
{
    if (VnPortalViewSink* pSink = GetViewSink()) pSink->DrawPortalPunch(portal);
}

void VnPortalManager::RenderVisibleAreas(uint32_t uiMask)
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    const uint32_t uiFrame = VnSeams::Frame().GetFrameCounter();
    // One walk serves the whole window, so further calls in the same frame return here. The pair
    // is stored before the walk begins, which also stops a call made from within it.
    if (pWindow == m_pLastWindow && uiFrame == m_uiLastFrame) return;
    m_pLastWindow = pWindow;
    m_uiLastFrame = uiFrame;
    m_uiLastTraversals = 0;

    if (!HasBaseFlags(VN_BF_ENABLED)) {
        MarkAllAreasVisible();
        return;
    }
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnTNodeRef<VnSgCameraNode> camera(pCameras ? pCameras->GetActiveCamera() : nullptr);
    if (!camera) return;
    TrackCamera(camera.Get());
    const uint32_t uiBuffer = PortalBuffer();
    VnMatrix44* pLocal = camera->GetLocalMatrixForEdit();
    if (!pLocal) return;
    // Taken after TrackCamera, so a door the camera really went through stays in effect when these
    // are restored.
    const VnMatrix44 savedLocal = *pLocal;
    const VnMatrix44 savedWorld = camera->GetWorldMatrix(uiBuffer);
    VnTNodeRef<VnSgAreaNode> start(AsArea(camera->GetCurrentArea()));
    if (!start) return;

    m_Stack.clear();
    m_Stack.push_back({start.Get(), camera->GetFrustum(), nullptr, savedWorld});
    QueueView(pWindow, camera.Get(), 0, 1.0f, 0);
    start->SetBaseFlagBits(VN_AREA_VISIBLE);
    start->RenderThroughPortal(uiMask);
    start->SetBaseFlagBits(VN_AREA_RENDERED);

    uint32_t uiTraversals = 0;
    VnPortal behind;
    VnFrustum carried;
    while (!m_Stack.empty()) {
        // A copy, not a reference: the entry is popped at once and a push below reuses its slot.
        const VnPortalView view = m_Stack.back();
        m_Stack.pop_back();
        VnDefAreaNode* pDefinition = view.m_pArea->GetAreaDefinition();
        const uint32_t uiPortals = pDefinition ? pDefinition->GetPortalCount() : 0;
        for (uint32_t i = 0; i < uiPortals; ++i) {
            VnPortal& portal = *pDefinition->GetPortal(i);
            VnSgAreaNode* pNext = AsArea(portal.m_pLinkedArea.Get());
            if (!portal.m_bLinked || !pNext) continue;
            const VnPortal* pPartner = GetPartner(portal);
            if (!pPartner) continue;

            // The step through the door, once: M' = M step, points p step.
            VnMatrix44 step;
            PortalStep(step, portal, *pPartner, 0);
            VnMatrix44 moved;
            moved.Multiply(view.m_Camera, step);
            // Doors at one place give no step (within rounding): the view goes through as it is.
            const VnFrustum* pCarried = &view.m_Frustum;
            // Doors at one place give the identity only if their corners correspond, for instance
            // c0, c1, c2, c3 against c1, c0, c3, c2.
            if (!PortalIsIdentity(step)) {
                carried = view.m_Frustum;
                VnTransformPoint(carried.m_vEye, view.m_Frustum.m_vEye, step);
                for (uint32_t c = 0; c < std::min(carried.m_uiCornerCount, VnFrustum::MAX_CORNERS); ++c)
                    VnTransformPoint(carried.m_aCorners[c], view.m_Frustum.m_aCorners[c], step);
                // Comes after the eye and corners have moved, since the planes still describe the
                // frustum on the near side.
                carried.UpdatePlanes();
                pCarried = &carried;
            }
            VnFrustum narrowed;
            // The partner is seen from behind because the moved eye looks out through it into the
            // next area. The same facing test rejects the door the view just came through, so the
            // walk does not turn straight back.
            ClipPortal(*PortalFromBehind(*pPartner, behind), *pCarried, narrowed);
            // Only what can be seen is drawn, and only that leads further.
            if (narrowed.m_uiPlaneCount == 0) continue;

            portal.m_bSeen = 1;
            *pLocal = moved;
            // Doors at one place leave the camera where it is: its view needs no rebuilding.
            VnMatrix44& rWorld = camera->GetWorldMatrixForWrite(uiBuffer);
            if (std::memcmp(&rWorld, &moved, sizeof(VnMatrix44)) != 0) {
                rWorld = moved;
                camera->Update();
            }
            camera->SetFrustum(narrowed);
            pNext->SetBaseFlagBits(VN_AREA_VISIBLE);
            // The order counts: view, doorway punch, the area's contents, then the view that
            // follows them. An area seen through two doors is drawn once for each, with its own
            // narrowed frustum.
            QueueView(pWindow, camera.Get(), 4, 1.0f, 1);
            DrawPortalPunch(*pPartner);
            pNext->RenderThroughPortal(uiMask);
            QueueView(pWindow, camera.Get(), 0, 0.0f, 0);
            pNext->SetBaseFlagBits(VN_AREA_RENDERED);
            *pLocal = view.m_Camera;

            // Doors can form loops, so the walk needs a limit. Once it is reached nothing more is
            // pushed; views already on the stack are still taken, but each draws at most one more
            // door. With a full stack the area is drawn but not followed further.
            if (uiTraversals >= VN_PORTAL_MAX_TRAVERSALS) break;
            if (m_Stack.size() < VN_PORTAL_MAX_VIEWS) {
                m_Stack.push_back({pNext, narrowed, pPartner, moved});
                ++uiTraversals;
            }
        }
    }
    m_uiLastTraversals = uiTraversals;

    *pLocal = savedLocal;
    // The local matrix is restored before Update runs, so that the camera is rebuilt from its real
    // place and not from the last door's.
    camera->GetWorldMatrixForWrite(uiBuffer) = savedWorld;
    camera->Update();
    camera->SyncWorldMatrixBuffers();
    QueueView(pWindow, camera.Get(), 0, 0.0f, 0);
}
