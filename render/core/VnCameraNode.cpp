/*
 * Derives a camera's matrices and frustum from its lens values and world matrix, and moves it by
 * blends, animator channels and links. UpdateWorldMatrix drives the frame: it steps a running
 * blend, lets the base class work out the world matrix, straightens its axes and calls Update.
 * Update takes the animator's values, then rebuilds projection, view, their product and the
 * frustum in that order. Screen conversion and picking read the cached matrices, so their answers
 * are as current as the last Update. A definition holds the starting values that ApplyDefinition
 * copies into an instance.
 */
#include "render/core/VnCameraNode.h"

#include <cmath>
#include <utility>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnTransformLink.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "render/core/VnCameraChannelAccess.h"
#include "render/core/VnCameraManager.h"

namespace
{
// World matrices and animator records are asked for by buffer; using this one index keeps the
// reads of an update on the same buffer.
uint32_t UpdateIndex() { return VnApplicationBase::GetUpdateIndex(); }

// Drops w, since a translation row carries w = 1, which would otherwise enter sums, differences
// and directions.
VnVector4 Point3(const VnVector4& v) { return VnVector4(v.x, v.y, v.z, 0.0f); }

void AddFloat(VnAttribute* pTable, const char* pcName, const float* pMember, bool bAngle)
{
    // Angles are declared with the range 1 to 179 degrees: the tangent of half the angle is 0 at 0
    // degrees and has no finite value at 180.
    if (bAngle)
        pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_FLOAT, 1.0, 179.0), pMember));
    else
        pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_FLOAT), pMember));
}

// The icons and the lens attributes that the definition and the instance share;
// false when the table is not the record's own (nothing more is declared then).
bool DeclareLens(VnTypeRecord* pRecord, VnAttribute* pTable, float& fNearZ, float& fFarZ, float& fHorizFov,
                 float& fVertFov)
{
    if (pRecord) {
        pRecord->SetIcon(VN_CAMERA_ICON);
        pRecord->SetIcon2(VN_CAMERA_ICON);
    }
    if (!VnTypeRecord::IsOwnTable(pRecord, pTable)) return false;
    AddFloat(pTable, "NearZ", &fNearZ, false);
    AddFloat(pTable, "FarZ", &fFarZ, false);
    AddFloat(pTable, "HorizFov", &fHorizFov, true);
    AddFloat(pTable, "VertFov", &fVertFov, true);
    return true;
}
} // namespace

// ---------------------------------------------------------------------------
// VnDefCameraNode

void VnDefCameraNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    DeclareLens(ms_pTypeRecord, pTable, m_fNearZ, m_fFarZ, m_fHorizFov, m_fVertFov);
}

int VnDefCameraNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                    int iCreateChildren)
{
    VnSgCameraNode* pInstance = VnMakeInstance<VnSgCameraNode>(*this, out, uiKey, pcName, pParent, iCreateChildren);
    pInstance->ApplyDefinition(VnTNodeRef<VnDefCameraNode>(this));
    pInstance->SetExtFlagBits(VN_EF_TRANSFORM_NOTIFY);
    // ApplyDefinition copies lens, viewport and transform but not the binding channel, so that is
    // passed on here.
    pInstance->SetBindingChannel(m_iBindingChannel);
    return 1;
}

float VnDefCameraNode::GetTanHalfHorizFov() const
{
    // The multiplier is height over width, so dividing by it widens the result: 90 degrees gives a
    // tangent of 1, and a multiplier of 0.75 makes it 1.333.
    return std::tan(m_fHorizFov * 0.5f * VN_DEGREES_TO_RADIANS) / m_fAspectMultiplier;
}

float VnDefCameraNode::GetTanHalfVertFov() const { return std::tan(m_fVertFov * 0.5f * VN_DEGREES_TO_RADIANS); }

// ---------------------------------------------------------------------------
// VnSgCameraNode: set-up and values

VnSgCameraNode::VnSgCameraNode() = default;

VnSgCameraNode::~VnSgCameraNode()
{
    ReleaseLinks();
    m_currentArea.Release();
}

void VnSgCameraNode::ReleaseLinks()
{
    for (VnTransformLink*& pSlot : m_apLinks) {
        VnTransformLink* pLink = pSlot;
        if (!pLink) continue;
        // The slot is emptied before the delete, so if destroying the link leads back to
        // ForgetLink, there is nothing left to clear.
        pSlot = nullptr;
        if (m_uiLinkCount > 0) --m_uiLinkCount;
        // A link owned by this camera is deleted; one that belongs to another owner just loses its
        // slot.
        if (pLink->GetOwner() == this) delete pLink;
    }
}

void VnSgCameraNode::ForgetLink(VnTransformLink* pLink)
{
    // The slot stays used, as one whose link was never made: the count keeps
    // naming the next free slot.
    for (VnTransformLink*& pSlot : m_apLinks)
        if (pSlot == pLink) pSlot = nullptr;
}

void VnSgCameraNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!DeclareLens(ms_pTypeRecord, pTable, m_fNearZ, m_fFarZ, m_fHorizFov, m_fVertFov)) return;
    pTable->AddChild(VnAttributeDesc("bEnableViewPort",
                                     VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT),
                                     &m_bEnableViewPort));
    pTable->AddChild(VnAttributeDesc("ViewPort", VnAttributeType(VN_ATTR_VECTOR4 | VN_ATTR_TRANSIENT), &m_vViewPort));
    AddFloat(pTable, "DofNearplane", &m_fDofNearplane, false);
    AddFloat(pTable, "DofFocalDistance", &m_fDofFocalDistance, false);
    AddFloat(pTable, "DofFarPlane", &m_fDofFarPlane, false);
    pTable->AddChild(VnAttributeDesc("DofBlurPasses", VnAttributeType(VN_ATTR_UINT32), &m_uiDofBlurPasses));
    pTable->AddChild(
        VnAttributeDesc("Perspective", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT), &m_uiPerspective));
    AddFloat(pTable, "OrthoScaleX", &m_fOrthoScaleX, false);
    AddFloat(pTable, "OrthoScaleY", &m_fOrthoScaleY, false);
}

void VnSgCameraNode::SetAspect(float fMultiplier)
{
    // The reciprocal is renewed when the store reports a change, which keeps the pair in step:
    // 0.75 goes with 1.333. Frustum code multiplies by the reciprocal, so writing m_fAspect
    // directly would leave it stale.
    if (VnStoreProjectionValue(m_fAspect, fMultiplier, m_uiProjectionChanged)) m_fReciprocalAspect = 1.0f / fMultiplier;
}

void VnSgCameraNode::SetOrthoScaleX(float f)
{
    if (VnStoreProjectionValue(m_fOrthoScaleX, f, m_uiProjectionChanged)) m_fReciprocalOrthoScaleX = 1.0f / f;
}

void VnSgCameraNode::SetOrthoScaleY(float f)
{
    if (VnStoreProjectionValue(m_fOrthoScaleY, f, m_uiProjectionChanged)) m_fReciprocalOrthoScaleY = 1.0f / f;
}

void VnSgCameraNode::SetAspectFromBackBuffer()
{
    uint32_t uiWidth = 0, uiHeight = 0;
    VnGetCameraWindowServices()->GetBackBufferSize(uiWidth, uiHeight);
    // A back buffer without width has no aspect; the multiplier stays finite.
    if (uiWidth == 0) return;
    // Height over width: 768 / 1024 gives 0.75.
    SetAspect(static_cast<float>(uiHeight) / static_cast<float>(uiWidth));
}

void VnSgCameraNode::ApplyDefinition(VnTNodeRef<VnDefCameraNode> definition)
{
    // An empty reference leaves the camera as it was.
    if (!definition) return;
    SetAspect(definition->m_fAspectMultiplier);
    SetHorizFov(definition->m_fHorizFov);
    SetVertFov(definition->m_fVertFov);
    SetNearZ(definition->m_fNearZ);
    SetFarZ(definition->m_fFarZ);
    SetPerspective(definition->m_uiPerspective);
    SetOrthoScaleX(definition->m_fOrthoScaleX);
    SetOrthoScaleY(definition->m_fOrthoScaleY);
    // The instance starts with the viewport off and covering the whole target, whatever it held
    // before.
    m_bEnableViewPort = 0;
    m_vViewPort.Set(0.0f, 0.0f, 1.0f, 1.0f);
    // Raised by hand because the viewport was written directly and the setters may have found
    // their values unchanged.
    m_uiProjectionChanged = 1;
    *GetLocalMatrixForEdit() = definition->m_LocalToWorld;
    // The local matrix was written through the edit pointer, so the commit has to follow that
    // write.
    CommitFullState();
    definition.Release();
}

int VnSgCameraNode::Reset()
{
    VnCameraManager* pManager = VnCameraManager::GetInstance();
    // The debug camera is exempt from resets: it reports success and keeps its area and its
    // base-class state.
    if (pManager && pManager->GetDebugCamera() == this) return 1;
    m_currentArea.Release();
    return VnSgTransformNode::Reset();
}

// ---------------------------------------------------------------------------
// Per-frame update

VnCameraChannelAccess* VnSgCameraNode::GetCameraChannel(uint32_t& uiChannel)
{
    // A negative channel is refused first, because the unsigned cast below would turn -1 into a
    // huge index.
    if (GetAnimatorChannel() < 0) return nullptr;
    VnNodeBase* pAnimator = FindAnimator();
    VnCameraChannelAccess* pAccess = pAnimator ? VnCameraChannelAccess::FromNode(pAnimator) : nullptr;
    if (!pAccess) return nullptr;
    // The channel is written before the range check, so a caller has to go by the returned pointer
    // and not by this value.
    uiChannel = static_cast<uint32_t>(GetAnimatorChannel());
    return uiChannel < pAccess->GetCameraChannelCount() ? pAccess : nullptr;
}

void VnSgCameraNode::UpdateWorldMatrix()
{
    if (HasBaseFlags(VN_BF_ACTIVE_UPDATE)) {
        // The blend writes the local matrix, so it has to run before the base class turns local
        // into world.
        StepBlend();
        VnCameraManager* pManager = VnCameraManager::GetInstance();
        // Links are stepped here for the default camera alone, and just while it is blending.
        if (IsBlending() && pManager && pManager->GetDefaultCamera() == this) StepLinks();
    }
    SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    VnSgTransformNode::UpdateWorldMatrix();
    // UpdateView and BuildFrustumSlice use the rows as directions, and the slice also takes them
    // as unit lengths; scale inherited from a parent would distort its corners.
    GetWorldMatrixForWrite(UpdateIndex()).Orthonormalise3x3();
    Update();
}

void VnSgCameraNode::DebugRender()
{
    VnSgTransformNode::DebugRender();
    if (!m_Frustum.m_iClosed || m_Frustum.m_uiCornerCount != 8) return;
    // Corners 0-3 go round the far face, 4-7 round the near face in the same order.
    const VnVector4* c = m_Frustum.m_aCorners;
    VnVector4 aPoints[24];
    // Each turn adds three lines: a far edge, the matching near edge and the edge joining the two
    // faces. Four turns of six points fill the 24, and the mask closes the ring by taking corner 3
    // back to corner 0.
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t j = (i + 1) & 3;
        aPoints[6 * i + 0] = c[i];
        aPoints[6 * i + 1] = c[j];
        aPoints[6 * i + 2] = c[4 + i];
        aPoints[6 * i + 3] = c[4 + j];
        aPoints[6 * i + 4] = c[i];
        aPoints[6 * i + 5] = c[4 + i];
    }
    VnSeams::DebugLines().DrawLineListColour(VN_CAMERA_DEBUG_COLOUR, aPoints, 24);
}

void VnSgCameraNode::OnTransformUpdated()
{
    // Hands the current change mark on to the previous-frame mark and then clears it. A second
    // call with no change in between clears both, so a change stays visible for one step more.
    if (HasExtFlags(VN_EF_TRANSFORM_CHANGED))
        SetExtFlagBits(VN_EF_TRANSFORM_CHANGED_PREV);
    else
        ClearExtFlagBits(VN_EF_TRANSFORM_CHANGED_PREV);
    ClearExtFlagBits(VN_EF_TRANSFORM_CHANGED);
}

void VnSgCameraNode::Update()
{
    if (!HasBaseFlags(VN_BF_ACTIVE_UPDATE)) return;
    // A camera whose animator is already known takes its binding channel's attributes.
    if (GetCachedAnimator() && GetBindingChannel() != -1) {
        if (VnAnimatorAccess* pAccess = VnAnimatorAccess::FromNode(GetCachedAnimator()))
            pAccess->ApplyNodeChannel(this);
    }
    SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);

    uint32_t uiChannel = 0;
    if (VnCameraChannelAccess* pAccess = GetCameraChannel(uiChannel)) {
        VnCameraChannelRecord record;
        // Each flag guards its own value, so a channel can drive the near distance and leave the
        // angles alone. Any one of the four flags also refreshes the aspect from the back buffer.
        if (pAccess->GetCameraChannelRecord(UpdateIndex(), uiChannel, record) &&
            (record.m_uiFlags & (VN_CCF_NEAR | VN_CCF_FAR | VN_CCF_ANGLE | VN_CCF_CUT))) {
            if (record.m_uiFlags & VN_CCF_NEAR) SetNearZ(record.m_fNearZ);
            if (record.m_uiFlags & VN_CCF_FAR) SetFarZ(record.m_fFarZ);
            if (record.m_uiFlags & VN_CCF_ANGLE) {
                // The record holds radians and the lens fields degrees: 1.0472 becomes about 60.
                SetVertFov(record.m_fAngle * VN_RADIANS_TO_DEGREES);
                SetHorizFov(record.m_fAngle * VN_RADIANS_TO_DEGREES);
            }
            if ((record.m_uiFlags & VN_CCF_CUT) && record.m_uiTakeOver) SetHorizFov(m_fVertFov);
            SetAspectFromBackBuffer();
        }
    }

    m_uiProjectionChanged = 1;
    // The limits are applied after the blend and the animator have set their distances and before
    // the matrices and the frustum use them.
    if (m_fNearZ < VN_CAMERA_MIN_NEAR) m_fNearZ = VN_CAMERA_MIN_NEAR;
    if (m_fFarZ > VN_CAMERA_MAX_FAR) m_fFarZ = VN_CAMERA_MAX_FAR;
    UpdateProjection();
    UpdateView();
    UpdateViewProjection();
    BuildFrustum();
}

void VnSgCameraNode::UpdateProjection()
{
    if (m_uiPerspective) {
        const float fVert = m_fVertFov * VN_DEGREES_TO_RADIANS;
        // An animated camera takes its one angle from the animator for both axes.
        const bool bAnimated = GetAnimatorChannel() != -1 && FindAnimator() != nullptr;
        if (!bAnimated)
            m_Projection.SetPerspectiveFov(m_fHorizFov * VN_DEGREES_TO_RADIANS, fVert, m_fAspect, m_fNearZ, m_fFarZ);
        else
            m_Projection.SetPerspectiveVertFov(fVert, m_fAspect, m_fNearZ, m_fFarZ);
    } else {
        m_Projection.SetOrthographic(m_fAspect / m_fOrthoScaleX, 1.0f / m_fOrthoScaleY, m_fNearZ, m_fFarZ);
    }
    const VnVector4& vp = m_vViewPort;
    // The whole-target rectangle would shift by 0 and scale by 1, so the two multiplications are
    // skipped.
    if (m_bEnableViewPort && !(vp.x == 0.0f && vp.y == 0.0f && vp.z == 1.0f && vp.w == 1.0f)) {
        // The part of the view given by the viewport fills the whole target.
        VnMatrix44 t;
        // The viewport is x, y, width, height, with y running down. For the right half (0.5, 0,
        // 0.5, 1) the shift in x is 1 - 0.5 - 1 = -0.5, which moves the range 0..1 to -0.5..0.5;
        // the scale of 2 then stretches it to -1..1.
        t.SetTranslation(1.0f - vp.z - 2.0f * vp.x, -(1.0f - vp.w - 2.0f * vp.y), 0.0f);
        VnMatrix44 s = VnMatrix44::MakeIdentity();
        // A viewport without width or height keeps a scale of 1 instead of dividing by 0.
        s.vRowX.x = vp.z != 0.0f ? 1.0f / vp.z : 1.0f;
        s.vRowY.y = vp.w != 0.0f ? 1.0f / vp.w : 1.0f;
        // The shift has to come before the scale, since it is measured in unscaled units. Both
        // calls write into their own left operand, so Multiply has to allow that.
        m_Projection.Multiply(m_Projection, t);
        m_Projection.Multiply(m_Projection, s);
    }
}

void VnSgCameraNode::UpdateView()
{
    const VnMatrix44& w = GetWorldMatrix(UpdateIndex());
    const VnVector4 eye = Point3(w.vTran);
    VnMatrix44 lookAt = VnMatrix44::MakeIdentity();
    // Looks from the eye to a point one step along the z row, with the y row as up.
    lookAt.SetLookAt(eye, eye + Point3(w.vRowZ), Point3(w.vRowY));
    VnCameraManager* pManager = VnCameraManager::GetInstance();
    // Multiplied after the look-at, the shake acts in view space: its offsets follow the camera's
    // own axes whichever way it faces. The frustum is built from the world matrix and so does not
    // move with the shake.
    if (pManager)
        m_View.Multiply(lookAt, pManager->GetShake().m_Matrix);
    else
        m_View = lookAt;
}

void VnSgCameraNode::UpdateViewProjection() { m_ViewProjection.Multiply(m_View, m_Projection); }

// ---------------------------------------------------------------------------
// View volumes

void VnSgCameraNode::BuildClosedFrustum(const VnVector4& vNear, const VnVector4& vFar, bool bViewPort,
                                        const VnMatrix44& matrix)
{
    // The corners are made in camera space, with the viewport applied on request, and the loop
    // below carries them into the space of the given matrix.
    VnBuildFrustumCorners(m_Frustum.m_aCorners, vNear, vFar, bViewPort ? static_cast<int>(m_bEnableViewPort) : 0,
                          bViewPort ? &m_vViewPort : nullptr);
    for (VnVector4& corner : m_Frustum.m_aCorners) {
        VnTransformPoint(corner, corner, matrix);
        corner.w = 0.0f;
    }
    m_Frustum.m_iClosed = 1;
    m_Frustum.m_vEye = Point3(matrix.vTran);
    m_Frustum.m_uiCornerCount = 8;
    // The planes are refreshed last, once the corners, the eye and the corner count are all in
    // place.
    m_Frustum.UpdatePlanes();
}

void VnSgCameraNode::GetVolumeCorners(VnVector4& vNear, VnVector4& vFar) const
{
    const float tx = std::tan(m_fHorizFov * 0.5f * VN_DEGREES_TO_RADIANS) * m_fReciprocalAspect;
    const float ty = std::tan(m_fVertFov * 0.5f * VN_DEGREES_TO_RADIANS);
    // In perspective the half extents grow with distance: at a vertical angle of 90 degrees they
    // are 100 high at distance 100. Otherwise both faces have the same size, so a scale of 10
    // gives 5 at either end.
    if (m_uiPerspective) {
        vFar.Set(m_fFarZ * tx, m_fFarZ * ty, m_fFarZ);
        vNear.Set(m_fNearZ * tx, m_fNearZ * ty, m_fNearZ);
    } else {
        vFar.Set(m_fOrthoScaleX * 0.5f, m_fOrthoScaleY * 0.5f, m_fFarZ);
        vNear.Set(m_fOrthoScaleX * 0.5f, m_fOrthoScaleY * 0.5f, m_fNearZ);
    }
}

void VnSgCameraNode::BuildFrustum()
{
    VnVector4 vNear, vFar;
    GetVolumeCorners(vNear, vFar);
    // The viewport is taken into account, to match the cropping that UpdateProjection gives the
    // picture.
    BuildClosedFrustum(vNear, vFar, true, GetWorldMatrix(UpdateIndex()));
}

void VnSgCameraNode::BuildFrustumFromMatrix(const VnMatrix44& matrix)
{
    VnVector4 vNear, vFar;
    GetVolumeCorners(vNear, vFar);
    // The viewport is ignored here. The result replaces the camera's own frustum and stands until
    // the next build, which Update makes for an active camera.
    BuildClosedFrustum(vNear, vFar, false, matrix);
}

void VnSgCameraNode::BuildFrustumNearExtents(float fNearHalfWidth, float fNearHalfHeight, float, float fFarDistance)
{
    const float tx = std::tan(m_fHorizFov * 0.5f * VN_DEGREES_TO_RADIANS) * m_fReciprocalAspect;
    const float ty = std::tan(m_fVertFov * 0.5f * VN_DEGREES_TO_RADIANS);
    // The near face takes the caller's half extents at m_fNearZ, while the far face follows the
    // lens angles at the given distance, so the sides need not meet at the eye.
    BuildClosedFrustum(VnVector4(fNearHalfWidth, fNearHalfHeight, m_fNearZ),
                       VnVector4(fFarDistance * tx, fFarDistance * ty, fFarDistance), true,
                       GetWorldMatrix(UpdateIndex()));
}

VnFrustum& VnSgCameraNode::BuildFrustumSlice(VnFrustum& out, float fNearDistance, float fFarDistance)
{
    // The slice goes into the caller's frustum; the camera's own stays untouched.
    out.Reset();
    const VnMatrix44& w = GetWorldMatrix(UpdateIndex());
    const VnVector4 x = Point3(w.vRowX), y = Point3(w.vRowY), z = Point3(w.vRowZ), p = Point3(w.vTran);
    const float fTan = std::tan(m_fVertFov * 0.5f * VN_DEGREES_TO_RADIANS);
    auto fill = [&](VnVector4* pCorners, float s) {
        const float h = fTan * s;
        // The width comes from the vertical angle and the aspect, not from the horizontal angle:
        // at 90 degrees, distance 10 and a multiplier of 0.75, h is 10 and wd is 13.33. The
        // viewport plays no part either.
        const float wd = h / m_fAspect;
        const VnVector4 c = p + z * s;
        pCorners[0] = c - x * wd - y * h;
        pCorners[1] = c - x * wd + y * h;
        pCorners[2] = c + x * wd + y * h;
        pCorners[3] = c + x * wd - y * h;
    };
    // The far face fills corners 0-3 and the near face 4-7, the same layout that DebugRender draws
    // from.
    fill(&out.m_aCorners[0], fFarDistance);
    fill(&out.m_aCorners[4], fNearDistance);
    for (VnVector4& c : out.m_aCorners) c.w = 0.0f;
    out.m_vEye = p;
    out.m_iClosed = 1;
    out.m_uiCornerCount = 8;
    out.UpdatePlanes();
    return out;
}

// ---------------------------------------------------------------------------
// Screen positions and picking

VnVector4& VnSgCameraNode::WorldToScreen(VnVector4& out, const VnVector4& point) const
{
    uint32_t uiWidth = 0, uiHeight = 0;
    VnGetCameraWindowServices()->GetRenderTargetSize(uiWidth, uiHeight);
    const float fHalfW = static_cast<float>(uiWidth) * 0.5f, fHalfH = static_cast<float>(uiHeight) * 0.5f;
    VnVector4 c;
    VnVector4::MulMatrix(c, VnVector4(point.x, point.y, point.z, 1.0f), m_ViewProjection);
    const float z = c.z + m_fNearZ;
    // A point in the plane where the depth is 0 has no screen position: the centre stands in.
    const float fRx = z != 0.0f ? c.x / z : 0.0f;
    const float fRy = z != 0.0f ? c.y / z : 0.0f;
    const float fDepthRange = m_fFarZ - m_fNearZ;
    // Ratios of -1 to 1 span the target: at a width of 1024 a ratio of 0.5 lands on 512 + 256 =
    // 768. Screen y runs down, hence the minus. The third value is the depth as a share of the
    // near-to-far range, which ScreenToWorld expects back.
    out.Set(fHalfW + fHalfW * fRx, fHalfH - fHalfH * fRy, fDepthRange != 0.0f ? z / fDepthRange : 0.0f, 0.0f);
    return out;
}

VnVector4& VnSgCameraNode::ScreenToWorld(VnVector4& out, const VnVector4& screen) const
{
    uint32_t uiWidth = 0, uiHeight = 0;
    VnGetCameraWindowServices()->GetRenderTargetSize(uiWidth, uiHeight);
    const float fHalfW = static_cast<float>(uiWidth) * 0.5f, fHalfH = static_cast<float>(uiHeight) * 0.5f;
    // Undoes the depth scaling of WorldToScreen: with a range of 100, a screen depth of 0.25
    // becomes 25.
    const float z = (m_fFarZ - m_fNearZ) * screen.z;
    // A target without width or height yields 0, the same as its centre.
    const float fNx = fHalfW != 0.0f ? (screen.x - fHalfW) / fHalfW : 0.0f;
    const float fNy = fHalfH != 0.0f ? (screen.y - fHalfH) / fHalfH : 0.0f;
    // Multiplying by the depth reverses the earlier division, and taking the near distance off
    // reverses its addition.
    const VnVector4 c(z * fNx, z * -fNy, z - m_fNearZ, 0.0f);
    VnMatrix44 inverse;
    m_ViewProjection.InverseAffine(inverse);
    VnTransformPoint(out, c, inverse);
    out.w = 0.0f;
    return out;
}

void VnSgCameraNode::GetPickRay(float fX, float fY, VnVector4 aOut[2])
{
    VnMatrix44 inverse;
    m_ViewProjection.InverseAffine(inverse);
    // The inputs are offsets from the screen centre in half-screen units, with y running down.
    // Depth 0 puts the start of the ray on the near plane.
    VnTransformPoint(aOut[0], VnVector4(m_fNearZ * fX, -m_fNearZ * fY, 0.0f), inverse);
    aOut[0].w = 0.0f;
    VnMatrix44 inverseView;
    m_View.InverseAffine(inverseView);
    // The eye is taken from the inverse view, which includes the shake, so the ray agrees with the
    // view as drawn. The second output is a unit direction and not an end point.
    VnVector4 d = aOut[0] - Point3(inverseView.vTran);
    d.w = 0.0f;
    VnVector3::Normalise(d);
    aOut[1] = d;
}

void VnSgCameraNode::GetAxesInNodeFrame(VnVector4 aOut[3], VnTNodeRef<VnSgTransformNode> node)
{
    // With an empty reference the output array is left unwritten.
    if (!node) return;
    const VnMatrix44& w = node->GetWorldMatrix(UpdateIndex());
    const VnMatrix44& local = *GetLocalMatrix();
    for (int i = 0; i < 3; ++i) {
        VnVector4 row(0.0f, 0.0f, 0.0f, 0.0f);
        for (int k = 0; k < 3; ++k) row += Point3(w.Row(k)) * local.Row(i).Dot4(w.Row(k));
        VnVector3::Normalise(row);
        row.w = 0.0f;
        aOut[i] = row;
    }
    node.Release();
}

void VnSgCameraNode::RequestAnimatedCut()
{
    uint32_t uiChannel = 0;
    VnCameraChannelAccess* pAccess = GetCameraChannel(uiChannel);
    if (!pAccess) return;
    VnCameraChannelRecord record;
    // A missing record or one without the cut flag queues nothing.
    if (!pAccess->GetCameraChannelRecord(UpdateIndex(), uiChannel, record) || !(record.m_uiFlags & VN_CCF_CUT)) return;
    if (record.m_uiTakeOver) {
        SetHorizFov(m_fVertFov);
        // The switch is just queued here; when it takes effect is up to the window services.
        VnGetCameraWindowServices()->QueueCameraTakeover(this);
    } else {
        VnGetCameraWindowServices()->QueueCameraRelease(this);
    }
}

// ---------------------------------------------------------------------------
// Blends

void VnSgCameraNode::StartBlend(VnSgCameraNode* pTarget, float fDuration, uint32_t uiType, const VnVector4* pPoints,
                                int iDeactivateLinks)
{
    if (!pTarget) return;
    // Both ends are snapshots, so a target that moves or changes its lens after this call does not
    // alter the running blend.
    m_BlendStart = GetWorldMatrix(UpdateIndex());
    m_afStartValues[0] = m_fVertFov;
    m_afStartValues[1] = m_fHorizFov;
    m_afStartValues[2] = m_fNearZ;
    m_afStartValues[3] = m_fFarZ;
    m_BlendEnd = pTarget->GetWorldMatrix(UpdateIndex());
    m_afEndValues[0] = pTarget->m_fVertFov;
    m_afEndValues[1] = pTarget->m_fHorizFov;
    m_afEndValues[2] = pTarget->m_fNearZ;
    m_afEndValues[3] = pTarget->m_fFarZ;
    m_fBlendDuration = fDuration;
    m_fBlendElapsed = 0.0f;
    // Points given through SetBlendLookAt are kept. The flag is not cleared here, so they can
    // serve later blends too.
    if (!m_bLookAtGiven) {
        // Never told where to look: along each frame's own forward axis.
        m_vStartLookAt = Point3(m_BlendStart.vTran) + Point3(m_BlendStart.vRowZ);
        m_vEndLookAt = Point3(m_BlendEnd.vTran) + Point3(m_BlendEnd.vRowZ);
    }
    if (iDeactivateLinks) {
        for (VnTransformLink* pLink : m_apLinks)
            if (pLink) pLink->Deactivate();
    }
    m_uiBlendType = uiType;
    // The curved types need control points; without them the blend runs straight.
    if (uiType > VN_CAMERA_BLEND_LINEAR) {
        if (!pPoints) {
            m_uiBlendType = VN_CAMERA_BLEND_LINEAR;
        } else {
            // The caller's array must hold three points for the quadratic type and four for the
            // cubic. They are copied, so it need not outlive the call. A type beyond these copies
            // none and moves in a straight line.
            const uint32_t uiCount = uiType == VN_CAMERA_BLEND_QUADRATIC ? 3 : uiType == VN_CAMERA_BLEND_CUBIC ? 4 : 0;
            for (uint32_t i = 0; i < uiCount; ++i) m_avControl[i] = Point3(pPoints[i]);
        }
    }
}

void VnSgCameraNode::SetBlendLookAt(int iFlag, const VnVector4* pFrom, const VnVector4* pTo)
{
    // A call with the flag at 0 or with either point missing changes nothing, so points given
    // earlier stay in force.
    if (!iFlag || !pFrom || !pTo) return;
    m_vStartLookAt = Point3(*pFrom);
    m_vEndLookAt = Point3(*pTo);
    m_bLookAtGiven = true;
}

void VnSgCameraNode::StepBlend()
{
    if (m_uiBlendType == VN_CAMERA_BLEND_NONE) return;
    m_fBlendElapsed += VnSeams::Frame().GetFrameDeltaTime();
    // The last step clears the type, so the position below comes from the straight branch with t =
    // 1. The camera therefore ends at the stored end position even if the last control point lies
    // elsewhere.
    if (m_fBlendElapsed >= m_fBlendDuration) {
        m_fBlendElapsed = m_fBlendDuration;
        m_uiBlendType = VN_CAMERA_BLEND_NONE;
    }
    // A blend of no duration is a cut: its only step is the last.
    const float t = m_fBlendDuration > 0.0f ? m_fBlendElapsed / m_fBlendDuration : 1.0f;
    const float s = 1.0f - t;

    VnVector4 position;
    if (m_uiBlendType == VN_CAMERA_BLEND_QUADRATIC) {
        // Quadratic Bezier weights: at t = 0.5 they are 0.25, 0.5 and 0.25, which add up to 1.
        position = m_avControl[0] * (s * s) + m_avControl[1] * (2.0f * s * t) + m_avControl[2] * (t * t);
    } else if (m_uiBlendType == VN_CAMERA_BLEND_CUBIC) {
        // Cubic Bezier weights: at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
        position = m_avControl[0] * (s * s * s) + m_avControl[1] * (3.0f * s * s * t) +
                   m_avControl[2] * (3.0f * s * t * t) + m_avControl[3] * (t * t * t);
    } else {
        const VnVector4 a = Point3(m_BlendStart.vTran), b = Point3(m_BlendEnd.vTran);
        position = a + (b - a) * t;
    }
    position.w = 0.0f;

    // The directions to both look-at points are measured anew from the current position, so the
    // view keeps turning as the camera moves.
    VnVector4 d0 = m_vStartLookAt - position, d1 = m_vEndLookAt - position;
    d0.w = d1.w = 0.0f;
    VnVector3::Normalise(d0);
    VnVector3::Normalise(d1);
    VnVector4 d = d0 + (d1 - d0) * t;
    d.w = 0.0f;
    // A mix of two unit vectors is usually shorter than 1, so the length is restored before the
    // axes are built.
    VnVector3::Normalise(d);

    SetVertFov(s * m_afStartValues[0] + t * m_afEndValues[0]);
    SetHorizFov(s * m_afStartValues[1] + t * m_afEndValues[1]);
    SetNearZ(s * m_afStartValues[2] + t * m_afEndValues[2]);
    SetFarZ(s * m_afStartValues[3] + t * m_afEndValues[3]);

    VnMatrix44& local = *GetLocalMatrixForEdit();
    local.vTran.Set(position.x, position.y, position.z, 1.0f);
    // Up is fixed to the y axis, so a roll of the start or end camera is not carried into the
    // blend.
    local.SetFromForwardUp(d, VnVector4(0.0f, 1.0f, 0.0f, 0.0f));
}

// ---------------------------------------------------------------------------
// Links

int VnSgCameraNode::AddLink(VnTNodeRef<VnSgTransformNode> leader, uint32_t uiSettings)
{
    // There is room for two links. When both slots are taken the leader's reference is given up
    // and 0 tells the caller that nothing was added.
    if (m_uiLinkCount >= 2) {
        leader.Release();
        return 0;
    }
    // An empty leader still uses up a slot and returns 1; the loops over the slots pass over the
    // null entry.
    if (leader) m_apLinks[m_uiLinkCount] = VnCreateTransformLink(std::move(leader), this, uiSettings, this);
    ++m_uiLinkCount;
    return 1;
}

int VnSgCameraNode::AttachLink(VnTransformLink* pLink)
{
    if (m_uiLinkCount >= 2 || !pLink) return 0;
    // The link keeps whatever owner it came with, and ReleaseLinks later decides by that owner
    // whether to delete it.
    m_apLinks[m_uiLinkCount] = pLink;
    pLink->SetFollower(this);
    ++m_uiLinkCount;
    return 1;
}

void VnSgCameraNode::StepLinks()
{
    // Slot 0 is applied before slot 1, so the second link works on what the first has left.
    for (VnTransformLink* pLink : m_apLinks)
        if (pLink && pLink->GetActive() != 0) pLink->Apply();
}
