/*
 * Switches, places, moves and shakes cameras while a timeline event runs. The cuts change the
 * window manager's player view when they start and may change it back when they end; the static
 * cut also has Update rewrite the camera's pose through PlaceCamera. The path event turns elapsed
 * time into progress in Update, and ApplyPath eases that progress, samples the spline and writes
 * the object's matrix. Shake amplitudes are kept in the camera manager rather than in the event,
 * so they have to be cleared again however the event finishes.
 */
#include "logic/VnCameraEvents.h"

#include <bit>
#include <cmath>

#include "anim/VnSplineNodes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnLibraryServices.h"
#include "logic/VnLogicCommon.h"
#include "logic/VnLogicSeams.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"

namespace
{
// A name's position is the stored value, so the order has to follow VnFollowPathBlend from 0 to 7,
// and the count of 8 given to AddChoices has to match.
const char* const kBlendNames[] = {"LERP",         "SINE",         "SINE TOP",         "SINE BOTTOM",
                                   "REVERSE LERP", "REVERSE SINE", "REVERSE SINE TOP", "REVERSE SINE BOTTOM"};
const char* const kLookNames[] = {"NODES_WITHOUT_UP", "SPLINE_WITHOUT_UP", "NODES", "SPLINE"};
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;

// A length at or below VN_EPSILON gives the zero vector instead of a division by almost nothing,
// and ApplyPath tests for that zero before it uses an aim. (0, 3, 4) has length 5 and gives (0,
// 0.6, 0.8).
VnVector4 UnitOrZero(const VnVector4& v)
{
    const float fLength = std::sqrt(v.LengthSq3());
    if (fLength <= VN_EPSILON) return VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    return VnVector4(v.x / fLength, v.y / fLength, v.z / fLength, 0.0f);
}

// Fields of view are held to 1..170 degrees whatever a file or a way point
// holds: a camera at 0 or 180 degrees has no usable projection.
constexpr float kMinFov = 1.0f;
constexpr float kMaxFov = 170.0f;
float HeldFov(float fDegrees)
{
    if (!(fDegrees >= kMinFov)) return kMinFov; // NaN too
    return fDegrees > kMaxFov ? kMaxFov : fDegrees;
}

// Null and nodes of another kind both come back as null, so a caller needs one test before it uses
// the camera.
VnSgCameraNode* CameraOf(VnNodeBase* pNode)
{
    return pNode && pNode->IsKindOf(VnSgCameraNode::ms_pTypeRecord) ? static_cast<VnSgCameraNode*>(pNode) : nullptr;
}

VnVector4 UpdateTranslation(const VnSgTransformNode* pNode)
{
    return pNode->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran;
}

void SetDefaultCameraView()
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    if (pWindows && pCameras) pWindows->SetPlayerViewCamera(pCameras->GetDefaultCamera());
}

// The destructor calls this as well as OnEnd and Reset: amplitudes left in the camera manager
// would outlive an event deleted in mid-shake.
void ResetShake()
{
    if (VnCameraManager* pCameras = VnCameraManager::GetInstance()) pCameras->GetShake().Reset();
}
} // namespace

VN_LIBRARY_SERVICE_DEFINE(VnLogicGameServices)

float VnFollowPathBlendValue(uint32_t uiBlend, float x)
{
    // Reversed curves mirror the progress and then share a forward formula with top and bottom
    // swapped, which makes a reversed value one minus the forward curve of the same name. At x =
    // 0.5 SINE TOP gives sin(pi/4) = 0.707, while REVERSE SINE TOP takes the SINE BOTTOM formula
    // at 1 - 0.5 and gives 1 - 0.707 = 0.293.
    if (uiBlend >= VN_BLEND_REVERSE_LERP && uiBlend <= VN_BLEND_REVERSE_SINE_BOTTOM) x = 1.0f - x;
    switch (uiBlend) {
    case VN_BLEND_SINE:
    case VN_BLEND_REVERSE_SINE:
        return 0.5f + 0.5f * std::sin(kPi * x - kHalfPi);
    case VN_BLEND_SINE_TOP:
    case VN_BLEND_REVERSE_SINE_BOTTOM:
        return std::sin(kHalfPi * x);
    case VN_BLEND_SINE_BOTTOM:
    case VN_BLEND_REVERSE_SINE_TOP:
        return 1.0f + std::sin(-kHalfPi * (1.0f - x));
    // Both linear blends land here, the reversed one with x already mirrored, and so does a value
    // outside the enum.
    default:
        return x;
    }
}

// --- definitions ----------------------------------------------------------

// --- camera cut -----------------------------------------------------------

void VnSgTimeLineEvent_CameraCut::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddMember(pTable, "CameraToCutTo", VN_ATTR_NODEREF, &m_camera);
    VnLogic::AddMember(pTable, "RestoreCameraOnEnd", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT, &m_uiRestoreCamera);
    VnLogic::AddMember(pTable, "RestoreGameOnEnd", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT, &m_uiRestoreGame);
}

void VnSgTimeLineEvent_CameraCut::Cleanup()
{
    m_camera.Release();
    m_previousCamera.Release();
    VnSgTimeLineEventNodeBase::Cleanup();
}

void VnSgTimeLineEvent_CameraCut::LoadTimesFromDef()
{
    VnSgTimeLineEventNodeBase::LoadTimesFromDef();
    if (VnApplicationBase* pApp = VnGetApplication()) {
        VnNodeRef found;
        // A match replaces whatever camera the attribute had set; with no match, or no
        // application, m_camera stays as it was.
        if (pApp->FindNodeByName(found, "CutSceneCamera_0")) m_camera = found.Get();
    }
}

void VnSgTimeLineEvent_CameraCut::OnStart()
{
    VnSgCameraNode* pCamera = CameraOf(m_camera.Get());
    if (!pCamera) return;
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    if (!pWindows) return;
    // Has to be read before the switch below, which would otherwise risk recording the new camera
    // as the one to go back to.
    if (VnSgWindowNode* pWindow = pWindows->GetDefaultWindow()) m_previousCamera = pWindow->GetActiveCameraRef()->Get();
    pWindows->SetPlayerViewCamera(pCamera);
}

void VnSgTimeLineEvent_CameraCut::OnEnd()
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    if (VnSgCameraNode* pPrevious = CameraOf(m_previousCamera.Get()); pPrevious && m_uiRestoreCamera && pWindows) {
        if (VnSgWindowNode* pWindow = pWindows->GetDefaultWindow()) pWindow->SetActiveCamera(pPrevious);
        pWindows->SetPlayerViewCamera(pPrevious);
    }
    // Runs after the camera restore, so with both flags set the default camera is the one that
    // ends up in view.
    if (m_uiRestoreGame) {
        SetDefaultCameraView();
        VnLogicGameServices::GetInstance().ResetPlayerCamera(1);
    }
}

int VnSgTimeLineEvent_CameraCut::Reset()
{
    ResetEndingEvent();
    // Set last and without looking at the restore flags, so the default view holds whatever ending
    // the event did to it.
    SetDefaultCameraView();
    return 1;
}

// --- static cut -----------------------------------------------------------

void VnSgTimeLineEvent_CameraCutStatic::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddMember(pTable, "CameraTransform", VN_ATTR_NODEREF, &m_cameraTransform);
    VnLogic::AddMember(pTable, "CameraLookAt", VN_ATTR_NODEREF, &m_lookAt);
    VnLogic::AddMember(pTable, "LookAtOffset", VN_ATTR_VECTOR3, &m_vLookAtOffset);
    // The float kind's constructor keeps its own wide limits; the field of view's are set after it.
    VnAttributeType fov(VN_ATTR_FLOAT);
    // The limits are stored as 32-bit words, so the float's bit pattern goes in; a plain
    // conversion would store the integers 1 and 170.
    fov.m_uiMin = std::bit_cast<uint32_t>(kMinFov);
    fov.m_uiMax = std::bit_cast<uint32_t>(kMaxFov);
    pTable->AddChild(VnAttributeDesc("fFovX", fov, &m_fFovX));
    pTable->AddChild(VnAttributeDesc("fFovY", fov, &m_fFovY));
}

void VnSgTimeLineEvent_CameraCutStatic::Cleanup()
{
    m_cameraTransform.Release();
    m_lookAt.Release();
    VnSgTimeLineEvent_CameraCut::Cleanup();
}

void VnSgTimeLineEvent_CameraCutStatic::OnStart()
{
    VnSgTimeLineEvent_CameraCut::OnStart();
    // Set even when the cut found no camera to show; PlaceCamera checks its nodes for itself on
    // every call.
    m_uiPlacing = 1;
}

void VnSgTimeLineEvent_CameraCutStatic::OnEnd()
{
    VnSgTimeLineEvent_CameraCut::OnEnd();
    m_uiPlacing = 0;
}

int VnSgTimeLineEvent_CameraCutStatic::Reset()
{
    VnSgTimeLineEvent_CameraCut::Reset();
    m_uiPlacing = 0;
    return 1;
}

void VnSgTimeLineEvent_CameraCutStatic::Update()
{
    VnSgTimeLineEvent_CameraCut::Update();
    // Repeated on every update while the cut is on, so the camera keeps up when the transform or
    // look-at node moves.
    if (m_uiPlacing) PlaceCamera();
}

void VnSgTimeLineEvent_CameraCutStatic::PlaceCamera()
{
    VnSgCameraNode* pCamera = CameraOf(m_camera.Get());
    VnSgTransformNode* pTransform = VnLogic::TransformOf(m_cameraTransform.Get());
    if (!pCamera || !pTransform) return;
    const VnMatrix44 l = *pTransform->GetLocalMatrix();
    VnVector4 f;
    VnVector4 u;
    if (VnSgTransformNode* pLookAt = VnLogic::TransformOf(m_lookAt.Get())) {
        f = UnitOrZero(UpdateTranslation(pLookAt) + m_vLookAtOffset - l.vTran);
        u = VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
    } else {
        // Without a look-at node the transform's own Y and Z rows give up and forward; making them
        // unit length keeps a scale on that node out of the camera.
        u = UnitOrZero(l.vRowY);
        f = UnitOrZero(l.vRowZ);
    }
    const VnVector4 x = u.Cross3(f);
    VnMatrix44* pMatrix = pCamera->GetLocalMatrixForEdit();
    pMatrix->vRowX = x;
    pMatrix->vRowY = f.Cross3(x);
    pMatrix->vRowZ = VnVector4(f.x, f.y, f.z, 0.0f);
    pMatrix->vTran = l.vTran;
    pCamera->SetHorizFov(HeldFov(m_fFovX));
    pCamera->SetVertFov(HeldFov(m_fFovY));
}

// --- follow path ----------------------------------------------------------

void VnSgTimeLineEvent_FollowPath::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddMember(pTable, "PathToFollow", VN_ATTR_NODEREF, &m_path);
    VnLogic::AddMember(pTable, "ObjectToFollowPath", VN_ATTR_NODEREF, &m_object);
    VnLogic::AddMember(pTable, "ObjectToLookAt", VN_ATTR_NODEREF, &m_lookAt);
    VnLogic::AddMember(pTable, "LookAtOffset", VN_ATTR_VECTOR3, &m_vLookAtOffset);
    VnLogic::AddMember(pTable, "TriggerDelay", VN_ATTR_FLOAT, &m_fTriggerDelay);
    VnLogic::AddChoices(VnLogic::AddMember(pTable, "Blend", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM, &m_uiBlend),
                        kBlendNames, 8);
    VnLogic::AddChoices(VnLogic::AddMember(pTable, "Look", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM, &m_uiLook),
                        kLookNames, 4);
}

void VnSgTimeLineEvent_FollowPath::Cleanup()
{
    m_path.Release();
    m_object.Release();
    m_lookAt.Release();
    VnSgTimeLineEventNodeBase::Cleanup();
}

void VnSgTimeLineEvent_FollowPath::OnDetach()
{
    // References that point back at this event are dropped before the base detaches; those to
    // other nodes stay until Cleanup.
    for (VnNodeRef* pRef : {&m_path, &m_object, &m_lookAt})
        if (pRef->Get() == this) pRef->Release();
    VnSgTimeLineEventNodeBase::OnDetach();
}

void VnSgTimeLineEvent_FollowPath::DebugRender()
{
    // The event may be named in its own references, and drawing itself from here would recurse
    // without end.
    for (VnNodeRef* pRef : {&m_lookAt, &m_object, &m_path})
        if (VnNodeBase* pNode = pRef->Get(); pNode && pNode != this) pNode->DebugRender();
}

void VnSgTimeLineEvent_FollowPath::OnStart()
{
    m_fProgress = 0.0f;
    m_uiRunning = 1;
    // Applied at once with progress 0, so the object is on the path's starting pose before the
    // first Update.
    ApplyPath();
}

void VnSgTimeLineEvent_FollowPath::OnEnd()
{
    m_fElapsed = 0.0f;
    m_uiRunning = 0;
    // The last pose, brought into this frame's buffer first: a frame without a
    // step leaves the buffer two frames old, and copying that would move the
    // camera back.
    if (VnSgCameraNode* pCamera = CameraOf(m_object.Get())) {
        pCamera->UpdateWorldMatrix();
        pCamera->SyncWorldMatrixBuffers();
    }
}

int VnSgTimeLineEvent_FollowPath::Reset()
{
    VnSgTimeLineEventNodeBase::Reset();
    // OnEnd is called directly so that the running flag is cleared and a camera's matrix buffers
    // are brought level on a reset too.
    OnEnd();
    m_fProgress = 0.0f;
    m_uiActive = 0;
    m_fElapsed = 0.0f;
    return 1;
}

void VnSgTimeLineEvent_FollowPath::Update()
{
    VnSgTimeLineEventNodeBase::Update();
    if (!m_uiRunning || !(m_fDuration > 0.0f)) return;
    const float fDelta = GetDeltaTime();
    m_fElapsed += fDelta;
    const float fSpan = m_fDuration - m_fTriggerDelay;
    // Progress covers what is left of the event after the delay. With a duration of 4 and a delay
    // of 1 the span is 3, so a 0.1 second step adds 0.033. A delay as long as the event leaves no
    // span, and the object stays at the start.
    if (m_fTriggerDelay <= m_fElapsed && fSpan > 0.0f) m_fProgress += fDelta / fSpan;
    if (m_fProgress > 1.0f) m_fProgress = 1.0f;
    ApplyPath();
}

void VnSgTimeLineEvent_FollowPath::ApplyPath()
{
    VnNodeBase* pPathNode = m_path.Get();
    if (!pPathNode || !pPathNode->IsKindOf(VnSgSplineNode::ms_pTypeRecord)) return;
    auto* pPath = static_cast<VnSgSplineNode*>(pPathNode);
    const float a = VnFollowPathBlendValue(m_uiBlend, m_fProgress);
    VnSplineSample s;
    pPath->Sample(s, a, 2);
    // An invalid sample leaves the object untouched, at the pose it had.
    if (!s.m_uiValid) return;
    VnSgTransformNode* pObject = VnLogic::TransformOf(m_object.Get());
    if (!pObject) return;
    VnVector4 f;
    // The two NODES looks aim from the path point to the position given by SampleForward; the two
    // SPLINE looks take the direction stored in the sample.
    if (m_uiLook == VN_LOOK_NODES_WITHOUT_UP || m_uiLook == VN_LOOK_NODES) {
        VnSplineSample target;
        pPath->SampleForward(target, a, 2);
        f = UnitOrZero(target.m_vPosition - s.m_vPosition);
    } else {
        f = s.m_vDirection;
    }
    VnVector4 u(0.0f, 1.0f, 0.0f, 0.0f);
    // The looks without up keep world up; the others point up towards the position given by
    // SampleUp.
    if (m_uiLook == VN_LOOK_NODES || m_uiLook == VN_LOOK_SPLINE) {
        VnSplineSample up;
        pPath->SampleUp(up, a, 2);
        u = UnitOrZero(up.m_vPosition - s.m_vPosition);
    }
    // Up cross forward gives the side: (0, 1, 0) with (0, 0, 1) gives (1, 0, 0). Crossing forward
    // with that side then gives an up at right angles to both, even where the first up was tilted.
    const VnVector4 x = UnitOrZero(u.Cross3(f));
    const VnVector4 y = UnitOrZero(f.Cross3(x));
    VnMatrix44* pMatrix = pObject->GetLocalMatrixForEdit();
    pMatrix->vRowX = x;
    pMatrix->vRowY = y;
    pMatrix->vRowZ = VnVector4(f.x, f.y, f.z, 0.0f);
    pMatrix->vTran = VnVector4(s.m_vPosition.x, s.m_vPosition.y, s.m_vPosition.z, 1.0f);
    if (VnSgTransformNode* pLookAt = VnLogic::TransformOf(m_lookAt.Get())) {
        pLookAt->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
        // Re-aimed at the target, keeping the position; up is world up.
        const VnVector4 aim = UnitOrZero(UpdateTranslation(pLookAt) + m_vLookAtOffset - pMatrix->vTran);
        // With the target at the object's own position there is no aim, and with it straight above
        // or below there is no side; in both cases the orientation from the path stays.
        if (aim.LengthSq3() > 0.0f) {
            const VnVector4 side = UnitOrZero(VnVector4(0.0f, 1.0f, 0.0f, 0.0f).Cross3(aim));
            if (side.LengthSq3() > 0.0f) {
                pMatrix->vRowX = side;
                pMatrix->vRowY = aim.Cross3(side);
                pMatrix->vRowZ = aim;
            }
        }
    }
    if (VnSgCameraNode* pCamera = CameraOf(pObject)) {
        pCamera->SetHorizFov(HeldFov(s.m_fFovX));
        pCamera->SetVertFov(HeldFov(s.m_fFovY));
    }
    // Comes last so that the world matrix is built from the final rows, look-at included.
    pObject->UpdateWorldMatrix();
}

// --- camera shake ---------------------------------------------------------

VnSgTimeLineEvent_CameraShake::~VnSgTimeLineEvent_CameraShake() { ResetShake(); }

void VnSgTimeLineEvent_CameraShake::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddMember(pTable, "MaxRotationAmplitude", VN_ATTR_VECTOR3, &m_vRotationAmplitude);
    VnLogic::AddMember(pTable, "MaxTranslationAmplitude", VN_ATTR_VECTOR3, &m_vTranslationAmplitude);
    VnLogic::AddMember(pTable, "LeadInTime", VN_ATTR_FLOAT, &m_fLeadInTime);
    VnLogic::AddMember(pTable, "LeadOutTime", VN_ATTR_FLOAT, &m_fLeadOutTime);
}

void VnSgTimeLineEvent_CameraShake::Update()
{
    VnSgTimeLineEventNodeBase::Update();
    if (!IsActive() || !(m_fDuration > 0.0f)) return;
    const float t = GetLocalTimeValue() + GetDeltaTime();
    SetLocalTimeValue(t);
    float fIn = 1.0f;
    // The weight climbs from 0 to 1 over the lead-in and is cut back over the lead-out. With a
    // duration of 4 and both leads at 1, t = 0.5 gives 0.5, t = 2 gives 1, and t = 3.5 gives 1 -
    // 0.5 = 0.5. A lead of 0 skips its ramp.
    if (m_fLeadInTime > 0.0f) fIn = t / m_fLeadInTime < 1.0f ? t / m_fLeadInTime : 1.0f;
    float fOut = 0.0f;
    if (m_fLeadOutTime > 0.0f) {
        const float f = (t - (m_fDuration - m_fLeadOutTime)) / m_fLeadOutTime;
        fOut = f > 0.0f ? f : 0.0f;
    }
    const float w = fIn - fOut;
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    if (!pCameras) return;
    VnCameraShake& shake = pCameras->GetShake();
    // Overwritten, not added to: when two shakes run together, the one updated last in the frame
    // sets the amplitudes.
    shake.m_vRotationAmplitudes =
        VnVector4(m_vRotationAmplitude.x * w, m_vRotationAmplitude.y * w, m_vRotationAmplitude.z * w, 0.0f);
    shake.m_vTranslationAmplitudes =
        VnVector4(m_vTranslationAmplitude.x * w, m_vTranslationAmplitude.y * w, m_vTranslationAmplitude.z * w, 0.0f);
}

void VnSgTimeLineEvent_CameraShake::OnEnd() { ResetShake(); }

int VnSgTimeLineEvent_CameraShake::Reset()
{
    ResetEndingEvent();
    ResetShake();
    return 1;
}
