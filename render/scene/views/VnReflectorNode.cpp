#include "render/scene/views/VnReflectorNode.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/mesh/VnMeshBuffer.h"
#include "render/scene/mesh/VnResEntity.h"
#include "render/scene/views/VnRenderTargetNode.h"

namespace
{
constexpr const char* kReflectorIcon = "Icons/VnReflectorNode.bmp";
constexpr float kReflectorRadiansToDegrees = 57.29578f;
constexpr float kReflectorNearSquared = 0.00001f;
// Keys of the reflector's said-once messages (1 is the render texture's).
constexpr uint32_t kReflectorNoExtent = 2;
constexpr uint32_t kReflectorViewerInPlane = 4;

VnVector4 ReflectorPoint(const VnVector4& v) { return VnVector4(v.x, v.y, v.z, 1.0f); }
VnVector4 ReflectorDirection(float x, float y, float z) { return VnVector4(x, y, z, 0.0f); }
} // namespace

// --- definition ---

int VnDefReflectorNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                       int iCreateChildren)
{
    VnTNodeRef<VnSgReflectorNode> instance(new VnSgReflectorNode());
    StartInstance(*instance, uiKey, pcName, pParent, iCreateChildren, true);
    VnTNodeRef<VnSgCameraNode> nodeCamera(new VnSgCameraNode());
    nodeCamera->SetName(instance->GetNameOrNoName());
    instance->m_pNodeCamera = nodeCamera.Get();
    instance->m_uiMode = (m_uiRenderFlags >> VN_RFF_MODE_SHIFT) & VN_RTF_MODE_MASK;
    AddInstanceBounds(*instance);
    // Its mesh is drawn in the windows its definition allows, like any entity's.
    ApplyInstanceRenderFlags(*instance);
    out = instance.Get();
    return 1;
}

void VnDefReflectorNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefEntityNode::DeclareAttributes(pTable, pMenu);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) ms_pTypeRecord->SetIcon(kReflectorIcon);
}

void VnSgReflectorNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgEntityNode::DeclareAttributes(pTable, pMenu);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) ms_pTypeRecord->SetIcon(kReflectorIcon);
}

int VnDefReflectorHeader::CreateDefNode()
{
    VnTNodeRef<VnDefReflectorNode> definition(new VnDefReflectorNode());
    FillDefNode(*definition);
    definition->CopyViewFields(*this);
    definition->SetExtFlagBits(1u << 14);
    return definition->OnLoaded();
}

// --- instance ---

VnSgReflectorNode::~VnSgReflectorNode()
{
    m_pTexture.Release();
    m_pNodeCamera.Release();
    m_pWindow.Release();
    m_pCamera.Release();
    m_pSecondCamera.Release();
}

VnSgCameraNode* VnSgReflectorNode::GetCamera() const { return VnNodeAs<VnSgCameraNode>(m_pCamera.Get()); }

VnSgWindowNode* VnSgReflectorNode::GetWindow() const { return VnNodeAs<VnSgWindowNode>(m_pWindow.Get()); }

VnDefReflectorNode* VnSgReflectorNode::GetReflectorDefinition() const
{
    return VnNodeAs<VnDefReflectorNode>(GetDefinition());
}

void VnSgReflectorNode::Cleanup()
{
    m_pNodeCamera.Release();
    m_pWindow.Release();
    m_pCamera.Release();
    m_pSecondCamera.Release();
    VnSgEntityNode::Cleanup();
}

int VnSgReflectorNode::Unlink(int iRecursive, int iFlag)
{
    if (auto* pNodeCamera = VnNodeAs<VnSgCameraNode>(m_pNodeCamera.Get())) {
        if (pNodeCamera->GetParent()) {
            pNodeCamera->Unlink(0, 0);
            pNodeCamera->ReleaseCurrentArea();
        }
    }
    return VnSgEntityNode::Unlink(iRecursive, iFlag);
}

namespace
{
VnTNodeRef<VnSgCameraNode> ReflectorNewCamera(float fFactor, float fY, float fZ)
{
    VnTNodeRef<VnSgCameraNode> camera = VnNewOffscreenCamera();
    camera->SetName("VnReflectorCamera");
    camera->SetAspect(fFactor);
    camera->SetNearZ(0.1f);
    camera->GetLocalMatrixForEdit()->vTran.Set(0.0f, fY, fZ, 1.0f);
    camera->CommitFullState();
    return camera;
}
} // namespace

int VnSgReflectorNode::OnInit()
{
    const int iResult = VnSgEntityNode::OnInit();
    VnResEntity* pMesh = GetMesh();
    if (!GetReflectorDefinition() || !pMesh) return iResult;

    float afMin[2] = {3.4028235e37f, 3.4028235e37f};
    float afMax[2] = {-3.4028235e37f, -3.4028235e37f};
    const uint32_t uiCount = pMesh->GetVertexCount();
    if (const auto* pPositions = reinterpret_cast<const float*>(pMesh->GetStreamData(VN_STREAM_POSITION, 0))) {
        for (uint32_t i = 0; i < uiCount; ++i) {
            for (int a = 0; a < 2; ++a) {
                afMin[a] = std::fmin(afMin[a], pPositions[4 * i + a]);
                afMax[a] = std::fmax(afMax[a], pPositions[4 * i + a]);
            }
        }
    }
    for (uint32_t s = 0; s < pMesh->GetColourStreamCount(); ++s)
        if (uint8_t* pColours = pMesh->GetStreamData(VN_STREAM_COLOUR, s)) std::memset(pColours, 0xFF, 4u * uiCount);
    m_fWidth = uiCount ? afMax[0] - afMin[0] : 0.0f;
    m_fHeight = uiCount ? afMax[1] - afMin[1] : 0.0f;
    if (const auto* pNormals = reinterpret_cast<const float*>(pMesh->GetStreamData(VN_STREAM_NORMAL, 0)))
        m_vNormal.Set(pNormals[0], pNormals[1], pNormals[2], 0.0f);
    if (uiCount) pMesh->UpdateBuffers(0, uiCount, 0, 0);
    if (!pMesh->m_Sections.empty() && !pMesh->m_Sections[0].m_Batches.empty()) {
        auto* pMaterial = VnNodeAs<VnDefMaterialNode>(pMesh->m_Sections[0].m_Batches[0].m_Material.Get());
        if (pMaterial && pMaterial->GetLayerCount() > 0) m_pTexture = pMaterial->GetLayerTexture(0).Get();
    }

    if (!m_pCamera) m_pCamera = ReflectorNewCamera(1.0f, 0.0f, 0.0f).Get();
    if (!m_pSecondCamera) m_pSecondCamera = ReflectorNewCamera(0.75f, 2.0f, -5.0f).Get();
    if (!m_pWindow) {
        VnNodeRef window;
        if (VnSgWindowNode* pWindow = VnNewOffscreenWindow(window)) {
            pWindow->OnInit();
            pWindow->SetName("VnSgReflectorNode");
            const uint32_t uiSet =
                VN_WF_NORMAL_RENDER | VN_WF_CUBE_ENV_RENDER | VN_WF_RENDER_TARGET_RENDER | VN_WF_REFLECTOR_RENDER;
            pWindow->SetFlags(uiSet, uiSet | (1u << 4) | VN_WF_CLEAR_COLOUR | VN_WF_ALLOW_ROS_DEBUG_CAMERA);
            // Committed, so that a reset of the nodes keeps the mark (projectors
            // and nested reflections tell an offscreen window by it).
            pWindow->SetBaseFlagBits(VN_OFFSCREEN_BASE_FLAG);
            pWindow->CommitBaseFlags();
            pWindow->SetActiveCamera(GetCamera());
            // The mirror's fog, taken once; the window's scattering stays its own.
            pWindow->SetFogAndScatter(m_Fog, pWindow->GetScatter());
            pWindow->SetAspectMode(0);
            char acName[256];
            std::snprintf(acName, sizeof(acName), "VnRelectorWindow_%s", GetNameOrNoName());
            pWindow->SetName(acName);
            pWindow->SetRenderTarget(m_pTexture.Get(), 0);
            m_pWindow = pWindow;
        }
    }
    m_fHalfWidth = m_fWidth * 0.5f;
    m_fHalfHeight = m_fHeight * 0.5f;
    if (VnSgWindowNode* pWindow = GetWindow()) pWindow->SetFlags(VN_WF_CLEAR_COLOUR, VN_WF_CLEAR_COLOUR);
    return iResult;
}

int VnSgReflectorNode::Reset()
{
    m_fTimer = 0.0f;
    m_bRender = 1;
    if (VnDefReflectorNode* pDefinition = GetReflectorDefinition())
        m_uiMode = (pDefinition->m_uiRenderFlags >> VN_RFF_MODE_SHIFT) & VN_RTF_MODE_MASK;
    return VnSgTransformNode::Reset();
}

void VnSgReflectorNode::Update()
{
    VnDefReflectorNode* pDefinition = GetReflectorDefinition();
    const uint32_t uiRate = pDefinition ? (pDefinition->m_uiRenderFlags >> VN_RFF_RATE_SHIFT) & 0xFFu : 0;
    VnStepRenderUpdateMode(m_uiMode, m_bRender, m_fTimer, uiRate, VnSeams::Frame().GetFrameDeltaTime());
}

void VnSgReflectorNode::Render()
{
    VnSgEntityNode::Render();
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pCurrent = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    VnEntityManager* pEntities = VnEntityManager::GetInstance();
    VnResEntity* pMesh = GetMesh();
    if (!pCurrent || pCurrent->HasBaseFlags(VN_OFFSCREEN_BASE_FLAG) || !pMesh ||
        (pEntities && !pEntities->m_uiEnableReflectors))
        return;
    if (GetExtFlags() & ((1u << 27) | (1u << 28))) UpdateBounds();
    auto* pTexture = VnNodeAs<VnDefTextureNode>(m_pTexture.Get());
    VnSgWindowNode* pWindow = GetWindow();
    if (!VnRenderTextureReady(pTexture, m_Warned, GetNameOrNoName()) || !pTexture->WasBoundRecently() || !m_bRender ||
        !pWindow)
        return;
    // A mirror without width or height has no view to take (its field of view would be 0).
    if (!(m_fHalfWidth > 0.0f) || !(m_fHalfHeight > 0.0f)) {
        m_Warned.Log(kReflectorNoExtent, "Reflector \"%s\": its mesh spans %g x %g; nothing is reflected",
                     GetNameOrNoName(), m_fWidth, m_fHeight);
        return;
    }
    // What the mirror sees beyond the scene is the viewer's background (a
    // fixed red showed through as a red patch wherever no geometry stood).
    const float* pfClear = pCurrent->GetClearColour();
    pWindow->SetClearColour(pfClear[0], pfClear[1], pfClear[2], pfClear[3]);
    m_bRender = 0;
    pWindow->SetSceneListOverride(&pCurrent->GetScenes());
    pCurrent->AddDependentWindow(pWindow);
    UpdateReflectionCamera();
}

void VnSgReflectorNode::UpdateReflectionCamera()
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pCurrent = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    VnSgCameraNode* pViewer = pCurrent ? pCurrent->GetActiveCamera() : nullptr;
    if (!pViewer) return;
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    UpdateReflectionCameraFrom(pViewer->GetWorldMatrix(uiBuffer).vTran, pViewer->GetFarZ());
}

void VnSgReflectorNode::UpdateReflectionCameraFrom(const VnVector4& vEye, float fFar)
{
    VnSgCameraNode* pCamera = GetCamera();
    if (!pCamera) return;
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    const VnMatrix44& rB = GetWorldMatrix(uiBuffer);
    const bool bRefract = GetReflectorDefinition() && (GetReflectorDefinition()->m_uiRenderFlags & VN_RFF_REFRACTION);

    const VnVector4 P = ReflectorPoint(rB.vTran);
    VnVector4 vNormalPoint;
    VnTransformPoint(vNormalPoint, ReflectorPoint(m_vNormal), rB);
    VnVector4 N = vNormalPoint - P;
    N.w = 0.0f;

    VnVector4 V = P - ReflectorPoint(vEye);
    V.w = 0.0f;
    VnVector4 D = ReflectorDirection(0.0f, 0.0f, 0.0f);
    float fDist = 1.0f;
    if (V.LengthSq3() > kReflectorNearSquared) {
        fDist = V.Length3();
        D = V * (1.0f / fDist);
    }
    VnVector4 R = N * (2.0f * N.Dot3(D)) - D;
    if (bRefract) {
        const float fEta = m_fRefractionIndex;
        const float c = N.Dot3(-D);
        const float k = 1.0f - (1.0f - c * c) * fEta * fEta;
        const VnVector4 T = k > 0.0f ? D * fEta + N * (fEta * c - std::sqrt(k)) : ReflectorDirection(0.0f, 0.0f, 0.0f);
        R = N * (2.0f * N.Dot3(T)) - T;
    }
    const VnVector4 C = P + R * fDist;
    const float fAlong = N.Dot3(C - P);
    VnVector4 L;
    if (!bRefract) {
        L = P + N * fAlong;
        if ((L - P).LengthSq3() < kReflectorNearSquared) {
            // The viewer sees the mirror edge on: any view will do, as long as it is finite.
            m_Warned.Log(kReflectorViewerInPlane,
                         "Reflector \"%s\": the viewer lies in the mirror's plane; the view is taken from off it",
                         GetNameOrNoName());
            L = P + ReflectorDirection(1.0f, 1.0f, 1.0f);
        }
    } else {
        L = P - ReflectorDirection(N.x * m_afRefractionScale[0], N.y * m_afRefractionScale[1],
                                   N.z * m_afRefractionScale[2]) *
                    fAlong;
        // A look-from point on the mirror would give a zero near plane: stand off along the normal.
        if ((L - P).LengthSq3() < kReflectorNearSquared) {
            m_Warned.Log(kReflectorViewerInPlane,
                         "Reflector \"%s\": the viewer lies in the refracting plane; the view is taken from its normal",
                         GetNameOrNoName());
            L = P + (N.LengthSq3() > kReflectorNearSquared ? N : ReflectorDirection(0.0f, 0.0f, -1.0f));
        }
    }
    L.w = 1.0f;
    const float fSquared = (L - P).LengthSq3();
    const float d2 = fSquared < VN_RT_MIN_SQUARED_LENGTH ? 0.0f : std::sqrt(fSquared);
    const float fHoriz = 2.0f * std::atan(m_fHalfWidth / d2);
    const float fVert = 2.0f * std::atan(m_fHalfHeight / d2);
    pCamera->SetHorizFov(fHoriz * kReflectorRadiansToDegrees);
    pCamera->SetVertFov(fVert * kReflectorRadiansToDegrees);
    pCamera->SetNearZ(d2);
    pCamera->SetFarZ(fFar);
    VnMatrix44 projection = VnMatrix44::MakeIdentity();
    projection.SetPerspectiveFov(fHoriz, fVert, 1.0f, d2, fFar);

    VnMatrix44 view = VnMatrix44::MakeIdentity();
    VnVector4 up = rB.vRowY;
    up.w = 0.0f;
    view.SetLookAt(L, P, up);

    // Off-axis picture: the camera stands at L, on the mirror's normal line,
    // but the picture must be the one seen from C. A point h beyond the plane
    // (measured from L towards P) is moved along the plane by h times the
    // in-plane offset of C over d2; points on the plane stay where they are,
    // so the near plane remains the mirror's plane and clips everything
    // behind it. Built in world space, this holds whatever way the quad's
    // local axes and the look-at's axes point.
    VnMatrix44 shear = VnMatrix44::MakeIdentity();
    if (d2 > 0.0f) {
        VnVector4 vLook = P - L;
        vLook.w = 0.0f;
        vLook = vLook * (1.0f / d2);
        VnVector4 vOffset = C - P;
        vOffset = vOffset - N * N.Dot3(vOffset);
        vOffset.w = 0.0f;
        vOffset = vOffset * (1.0f / d2);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) shear.At(r, c) += vLook.v[r] * vOffset.v[c];
        const float fAt = vLook.Dot3(P);
        for (int c = 0; c < 3; ++c) shear.At(3, c) = -fAt * vOffset.v[c];
    }
    const VnMatrix44 sheared = shear * view;

    VnMatrix44 cameraWorld;
    view.InverseAffine(cameraWorld);
    *pCamera->GetLocalMatrixForEdit() = cameraWorld;
    pCamera->GetWorldMatrixForWrite(uiBuffer) = cameraWorld;
    pCamera->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    // The reflector sets the camera's sheared view itself: a camera update
    // (its own, or the window's before it draws) would rebuild a plain view
    // from the camera's matrix and lose the shear. A reset gives the flag back.
    pCamera->ClearBaseFlagBits(VN_BF_ACTIVE_UPDATE);
    pCamera->UpdateWorldMatrix();
    pCamera->SetViewAndProjection(sheared, projection);
    // The view volume the scene is culled with is the sheared one, its apex
    // at the mirrored eye.
    VnMatrix44 shearedWorld;
    sheared.InverseAffine(shearedWorld);
    pCamera->BuildFrustumFromMatrix(shearedWorld);
}
