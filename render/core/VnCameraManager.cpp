/*
 * Makes and holds the fixed set of cameras, tracks the active one and steps the shared shake.
 * OnInit runs CreateDefaultCameras, which fills the reference fields through CreateCamera. Open
 * puts the manager on the application's update list and offers it to the core; each Update then
 * steps the shake, whose matrix the camera nodes multiply into their views. SetActiveCamera
 * depends on the mode bits and on the debug camera made during initialisation.
 */
#include "render/core/VnCameraManager.h"

#include "core/object/VnLatestInstance.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnCameraChannelAccess.h"

VnManagerBase* VnCameraManager::ms_pInstance = nullptr;

// ---------------------------------------------------------------------------
// VnCameraShake

int VnCameraShake::Step(bool bPaused, uint32_t uiFrameCounter)
{
    // A second call in the same frame, or a call during a pause, keeps the last matrix, so the
    // cameras share one offset. The resting stamp -1 compares as 0xFFFFFFFF, so a frame counter of
    // 0 still counts as new.
    if (bPaused || static_cast<uint32_t>(m_iFrameStamp) == uiFrameCounter) return 0;
    m_iFrameStamp = static_cast<int32_t>(uiFrameCounter);
    // The factor turns degrees into radians. A draw reaches at most 0.999, so an amplitude of 2
    // turns by at most 1.998 degrees. Separate statements fix the order in which the generator is
    // used; an axis of amplitude 0 still takes its draw.
    const float fZ = Draw() * m_vRotationAmplitudes.z * 0.017453292f;
    const float fY = Draw() * m_vRotationAmplitudes.y * 0.017453292f;
    const float fX = Draw() * m_vRotationAmplitudes.x * 0.017453292f;
    m_Matrix.SetRotationEulerRadians(fX, fY, fZ);
    const float fTx = Draw() * m_vTranslationAmplitudes.x;
    const float fTy = Draw() * m_vTranslationAmplitudes.y;
    const float fTz = Draw() * m_vTranslationAmplitudes.z;
    m_Matrix.vTran.Set(fTx, fTy, fTz, 1.0f);
    return 1;
}

void VnCameraShake::Reset()
{
    // Clearing the amplitudes alone would not be enough: cameras go on using the matrix while Step
    // makes no new one, as in a pause.
    m_iFrameStamp = -1;
    m_Matrix.SetIdentity();
    m_vRotationAmplitudes.SetZero();
    m_vTranslationAmplitudes.SetZero();
}

// ---------------------------------------------------------------------------
// VnCameraManager

VnCameraManager::VnCameraManager()
{
    SetName("VnCameraManager");
    SetPriority(-971);
}

VnCameraManager::~VnCameraManager()
{
    if (VnLatestInstance<VnCameraManager>::Forget(this)) VnSeams::RemoveCameras(this);
    // The index is signed so that the countdown can end at -1; an unsigned one would wrap past 0.
    for (int i = static_cast<int>(VN_CUT_SCENE_CAMERAS) - 1; i >= 0; --i) m_aCutScene[i].Release();
    m_userTest.Release();
    m_default.Release();
    m_debug.Release();
    m_active.Release();
}

VnCameraManager* VnCameraManager::GetInstance() { return VnLatestInstance<VnCameraManager>::Get(ms_pInstance); }

void VnCameraManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (!ms_pTypeRecord) return;
    ms_pTypeRecord->SetIcon(VN_CAMERA_ICON);
    ms_pTypeRecord->SetIcon2(VN_CAMERA_ICON);
    ms_pTypeRecord->SetCategory("Cinema");
}

void VnCameraManager::Cleanup()
{
    m_active.Release();
    // The debug and default cameras are unlinked while their references still lead to them. The
    // test and cut-scene cameras just lose this manager's reference.
    if (m_debug) m_debug->Unlink(1, 1);
    m_debug.Release();
    if (m_default) m_default->Unlink(1, 1);
    m_default.Release();
    m_userTest.Release();
    for (auto& camera : m_aCutScene) camera.Release();
    VnManagerBase::Cleanup();
}

void VnCameraManager::Update()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    // Without a clock manager the clock counts as running, so the shake still steps.
    m_shake.Step(pClock && pClock->IsPaused(), VnSeams::Frame().GetFrameCounter());
}

int VnCameraManager::Open()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) pApp->AddUpdateManager(this);
    VnLatestInstance<VnCameraManager>::Remember(this);
    VnSeams::SetCameras(this);
    // Null arguments will do here, because this override sets icons and the category and reads
    // neither parameter.
    DeclareAttributes(nullptr, nullptr);
    return 1;
}

int VnCameraManager::Close()
{
    VnLatestInstance<VnCameraManager>::Forget(this);
    VnSeams::RemoveCameras(this);
    return VnManagerBase::Close();
}

void VnCameraManager::CreateCamera(VnTNodeRef<VnSgCameraNode>& out)
{
    // The camera is already in the instance list when the caller receives it. A reference held in
    // out before the call is replaced.
    VnTNodeRef<VnSgCameraNode> camera(new VnSgCameraNode());
    AddSgNodeLast(camera);
    out = std::move(camera);
}

void VnCameraManager::SetActiveCamera(VnSgCameraNode* pCamera)
{
    if (!pCamera) {
        m_active.Release();
        return;
    }
    VnSgCameraNode* pStore = pCamera;
    // The debug camera stands in when the mode is on, the requested camera does not refuse it and
    // the current window allows it. The fallback window services answer 0, so under them the
    // requested camera itself is stored.
    if ((m_uiMode & VN_CAMERA_MODE_DEBUG) && !pCamera->HasBaseFlags(VN_BF_NO_DEBUG_CAMERA) &&
        VnGetCameraWindowServices()->CurrentWindowAllowsDebugCamera())
        pStore = m_debug.Get();
    if (pStore == m_active.Get()) return;
    m_active = pStore;
}

void VnCameraManager::SetDebugCameraMode(int iOn)
{
    // Bit 0 of the argument decides: 1 and 3 switch the mode on, 2 switches it off. The active
    // camera stays as it is until the next SetActiveCamera.
    m_uiMode = (m_uiMode & ~VN_CAMERA_MODE_DEBUG) | (static_cast<uint32_t>(iOn) & 1u);
}

int VnCameraManager::CreateDefaultCameras()
{
    CreateCamera(m_debug);
    m_debug->SetName("VnDebugCamera");
    m_debug->SetAspect(0.75f);
    m_debug->SetNearZ(0.1f);
    m_debug->GetLocalMatrixForEdit()->vTran.Set(0.0f, 2.0f, -5.0f, 1.0f);
    m_debug->CommitFullState();
    m_debug->UpdateWorldMatrix();

    struct Default
    {
        VnTNodeRef<VnSgCameraNode>* pField;
        const char* pcName;
    };
    // The table holds the addresses of the fields because CreateCamera writes the references
    // themselves. A larger VN_CUT_SCENE_CAMERAS needs more entries here, or the added fields stay
    // empty.
    const Default aDefaults[] = {{&m_default, "VnDefaultCamera"},       {&m_userTest, "VnUserTestCamera"},
                                 {&m_aCutScene[0], "CutSceneCamera_0"}, {&m_aCutScene[1], "CutSceneCamera_1"},
                                 {&m_aCutScene[2], "CutSceneCamera_2"}, {&m_aCutScene[3], "CutSceneCamera_3"},
                                 {&m_aCutScene[4], "CutSceneCamera_4"}};
    for (const Default& entry : aDefaults) {
        CreateCamera(*entry.pField);
        VnSgCameraNode* pCamera = entry.pField->Get();
        pCamera->SetNearZ(0.1f);
        pCamera->GetLocalMatrixForEdit()->vTran.Set(0.0f, 0.0f, 0.0f, 1.0f);
        pCamera->CommitFullState();
        pCamera->SetName(entry.pcName);
        pCamera->UpdateWorldMatrix();
    }
    return 1;
}

void VnCameraManager::ReleaseCameras(VnNodeBase* pNode)
{
    for (VnNodeBase* p = GetFirstSgNode(); p;) {
        // The successor is read first, since unlinking may change the node on which the walk
        // stands.
        VnNodeBase* pNext = NextSg(p);
        auto* pCamera = VnNodeAs<VnSgCameraNode>(p);
        // A given node matches its direct children; cameras deeper below it keep their parents.
        if (pCamera && pCamera->GetParent() && (!pNode || pCamera->GetParent() == pNode)) pCamera->Unlink(0, 1);
        p = pNext;
    }
    for (VnNodeBase* p = GetFirstSgNode(); p; p = NextSg(p))
        if (auto* pCamera = VnNodeAs<VnSgCameraNode>(p)) pCamera->ReleaseCurrentArea();
}

float VnCameraManager::GetHorizFov(const VnSgTransformNode* pCamera)
{
    auto* p = VnNodeAs<VnSgCameraNode>(pCamera);
    return p ? p->GetHorizFov() : 60.0f;
}

float VnCameraManager::GetVertFov(const VnSgTransformNode* pCamera)
{
    auto* p = VnNodeAs<VnSgCameraNode>(pCamera);
    return p ? p->GetVertFov() : 60.0f;
}

const VnVector4* VnCameraManager::GetFrustumPlanes(const VnSgTransformNode* pCamera, uint32_t& uiCount)
{
    auto* p = VnNodeAs<VnSgCameraNode>(pCamera);
    // Without planes the caller gets null and a count of 0. Otherwise the pointer leads into the
    // camera's own frustum, so the planes change when that frustum is rebuilt.
    if (!p || p->GetFrustum().m_uiPlaneCount == 0) {
        uiCount = 0;
        return nullptr;
    }
    uiCount = p->GetFrustum().m_uiPlaneCount;
    return p->GetFrustum().m_aPlanes;
}
