// The game's camera behind the player (VnPlayerCamera.h): the controller and
// its two nodes, the binding to the player, each frame's targets, the locked
// view and the fade of actors near the camera.
#include "game/rules/VnPlayerCamera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "game/actors/VnActorBody.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameLevel.h"
#include "game/rules/VnGameScreenServices.h"
#include "render/core/VnCameraManager.h"
#include "render/scene/entities/VnSgEntityNode.h"

namespace player_camera
{
// The camera's distances behind the player (metres) and its rise: ten degrees in radians per metre of distance.
constexpr float kNormalCameraDistance = 3.0f;
constexpr float kSpecialCameraDistance = 6.0f;
constexpr float kCloseQuartersCameraDistance = 1.25f;
constexpr float kCameraElevation = 0.17453293f;
} // namespace player_camera

using namespace player_camera;

void VnPlayerCamera::MakeNodes()
{
    if (m_cameraController) return;
    VnTNodeRef<VnDefAdventureGame_CameraController> definition(new VnDefAdventureGame_CameraController());
    VnTNodeRef<VnSgNode> controller;
    definition->CreateInstance(controller, 0, "VnAdventureGame_CameraControllerInstance", nullptr, 0);
    m_cameraDefinition = definition.Get();
    m_cameraController = controller.Get();
    const char* const apcNames[] = {"ActorCameraPositionNode", "ActorCameraLookAtNode"};
    VnNodeRef* apNodes[] = {&m_cameraPositionNode, &m_cameraLookAtNode};
    for (int i = 0; i < 2; ++i) {
        VnTNodeRef<VnSgTransformNode> node(new VnSgTransformNode());
        node->SetName(apcNames[i]);
        *apNodes[i] = node.Get();
    }
}

VnSgAdventureGame_CameraController* VnPlayerCamera::GetController() const
{
    return VnNodeAs<VnSgAdventureGame_CameraController>(m_cameraController.Get());
}

void VnPlayerCamera::BindToPlayer(VnSgActorNode* pActor)
{
    VnSgAdventureGame_CameraController* pCamera = GetController();
    if (!pCamera) return;
    auto* pPosition = VnNodeAs<VnSgNode>(m_cameraPositionNode.Get());
    auto* pLookAt = VnNodeAs<VnSgNode>(m_cameraLookAtNode.Get());
    if (!pActor) {
        pCamera->SetCameraNode(nullptr);
        pCamera->SetFlags(VnSgAdventureGame_CameraController::FORCE_CURRENT_LOOK_AT_TO_TARGET, false);
        pCamera->m_uiFollowing = 0;
        pCamera->SetTargetNode(nullptr);
        pCamera->SnapToTargets();
        if (pPosition) pPosition->Unlink(0, 0);
        if (pLookAt) pLookAt->Unlink(0, 0);
        return;
    }
    pCamera->SetCameraNode(VnPlayerViewCamera());
    pCamera->SetFlags(VnSgAdventureGame_CameraController::FORCE_CURRENT_LOOK_AT_TO_TARGET, true);
    pCamera->m_uiFollowing = 1;
    VnSgTransformNode* pTransform = pActor->GetTransform();
    pCamera->SetTargetNode(pTransform);
    Reset(1);
    pCamera->SnapToTargets();
    if (pTransform)
        for (VnSgNode* pNode : {pPosition, pLookAt})
            if (pNode) {
                pNode->Unlink(0, 0);
                pTransform->AddChild(pNode);
            }
}

void VnPlayerCamera::Reset(int iSnap)
{
    VnSgAdventureGame_CameraController* pCamera = GetController();
    VnSgActorNode* pPlayer = m_game.GetPlayerActor();
    if (!pCamera || !pPlayer) return;
    VnSgTransformNode* pTransform = pPlayer->GetTransform();
    if (pCamera->m_target.Get() != pTransform) pCamera->SetTargetNode(pTransform);
    const VnMatrix44 m = pPlayer->GetEntityWorldMatrix();
    VnVector4 look = m.vTran + pPlayer->CamLookat;
    look.w = 0.0f;
    // Behind the player at the normal distance, raised ten degrees' worth.
    const float d = kNormalCameraDistance;
    VnVector4 v(-m.vRowZ.x * d, std::sin(kCameraElevation * d), -m.vRowZ.z * d, 0.0f);
    const float fLength = v.Length3();
    if (fLength > 1.1920929e-7f) v = v * (1.0f / fLength);
    v = v * d;
    const bool bSnap = iSnap != 0;
    pCamera->SetLookAtTarget(look, bSnap);
    pCamera->SetPositionTarget(look + v, bSnap);
    pCamera->ResetLookAtOffset(bSnap);
    pCamera->SetTargetDistance(d, bSnap);
    if (bSnap) {
        pCamera->ZeroOrbit();
        pCamera->SnapToTargets();
    }
}

void VnPlayerCamera::Update()
{
    VnSgAdventureGame_CameraController* pCamera = GetController();
    if (!pCamera) return;
    VnSgActorNode* pPlayer = m_game.GetPlayerActor();
    if (m_game.IsInCutScene() || !pPlayer || !pPlayer->GetEntity()) {
        pCamera->ZeroOrbit();
        return;
    }
    const VnMatrix44 m = pPlayer->GetEntityWorldMatrix();
    VnVector4 look = m.vTran + pPlayer->CamLookat;
    look.w = 0.0f;
    pCamera->SetLookAtTarget(look, false);
    pCamera->SetCameraNode(VnPlayerViewCamera());
    pCamera->SetTargetNode(pPlayer->GetTransform());
    if (pCamera->m_uiPoiState == VnSgAdventureGame_CameraController::POI_NONE) {
        // While a front-end screen covers the act (the load screen as Continue brings it in), the mouse moves over
        // that screen: the camera behind it took the motion, and the act came up turned and still turning. Two
        // updates after it are dropped too: the mouse is read a frame late, and the input here is the last frame's.
        if (VnGameScreenServices::GetInstance().HasActiveMenu())
            m_iCameraCoveredFrames = 3;
        else if (m_iCameraCoveredFrames > 0)
            --m_iCameraCoveredFrames;
        const VnVector4 input =
            m_iCameraCoveredFrames > 0 ? VnVector4(0.0f, 0.0f, 0.0f, 0.0f) : pPlayer->m_ControlInput.CameraInput;
        pCamera->m_fBearingTarget = input.x * pCamera->UserInputMulX;
        pCamera->m_fElevationTarget = input.y * pCamera->UserInputMulY;
    }
    // Close in when an obstacle is within 1.5 m of the player's head; farther out while sneaking
    // through the second episode's first act.
    VnSgActorNode* pControlled = m_game.GetControlledActor();
    float d = kNormalCameraDistance;
    if (pPlayer->m_Physics.m_current.m_fProximity < 1.5f)
        d = kCloseQuartersCameraDistance;
    else if (pControlled && pControlled->AI().StealthArea() && m_game.GetEpisode() == 2 && m_game.GetAct() == 1)
        d = kSpecialCameraDistance;
    pCamera->SetTargetDistance(d, false);
    if (m_iCameraHeightCorrection && pControlled && pControlled->m_fMoveTime > 2.0f && !pControlled->AI().Stealth()) {
        const float b = m.vTran.y + pPlayer->CamLookat.y + std::sin(pCamera->m_distance.m_fValue * kCameraElevation);
        const float a = pCamera->m_position.m_vValue.y;
        if (a < b - 0.25f || a > b + 0.25f)
            pCamera->AddUserInput(0.0f, -(b - a) * VnGameLevel::GetFrameSeconds() * 3.0f);
    }
}

void VnPlayerCamera::Lock()
{
    VnSgAdventureGame_CameraController* pCamera = GetController();
    VnSgActorNode* pPlayer = m_game.GetPlayerActor();
    auto* pLookAt = VnNodeAs<VnSgTransformNode>(m_cameraLookAtNode.Get());
    auto* pPosition = VnNodeAs<VnSgTransformNode>(m_cameraPositionNode.Get());
    if (!pCamera || !pPlayer || !pLookAt || !pPosition) return;
    pCamera->m_uiFollowing = 0;
    // In the player's space: the camera nodes are children of its transform.
    const VnVector4 look = pPlayer->CamLookat;
    pLookAt->GetLocalMatrixForEdit()->vTran = VnVector4(look.x, look.y, look.z, 1.0f);
    pPosition->GetLocalMatrixForEdit()->vTran = VnVector4(look.x, look.y, look.z - kNormalCameraDistance, 1.0f);
    pLookAt->MarkTransformTreeChanged(pLookAt, nullptr);
    pPosition->MarkTransformTreeChanged(pPosition, nullptr);
    pCamera->SetPOILookAtNode(pLookAt);
    pCamera->SetPOIPositionNode(pPosition);
    pCamera->m_fPoiBlendIn = 1.5f;
    pCamera->m_fPoiHold = -1.0f;
    pCamera->m_fPoiBlendOut = 1.5f;
    pCamera->m_fPoiElapsed = 0.0f;
    pCamera->m_uiPoiState = VnSgAdventureGame_CameraController::POI_BLEND_IN;
    pCamera->ZeroOrbit();
}

void VnPlayerCamera::Free()
{
    VnSgAdventureGame_CameraController* pCamera = GetController();
    if (!pCamera || !m_game.GetPlayerActor()) return;
    pCamera->ReleasePOI();
    // A lock stopped the orbit; released, the camera swings behind the player again.
    pCamera->m_uiFollowing = 1;
}

void VnPlayerCamera::FadeActors()
{
    // Actors fade by where the player's camera is heading this frame: the controller's own position, and only
    // while it is bound to a player and drives a camera; the debug camera shows every actor as it is.
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgAdventureGame_CameraController* pCamera = GetController();
    if (!pCamera || !pCamera->HasBaseFlags(VN_BF_ENABLED) || !pCamera->m_target || !pCamera->m_camera ||
        (pCameras && pCameras->IsDebugCameraMode())) {
        FadeActorsFrom(nullptr);
        return;
    }
    const VnVector4 c = pCamera->m_position.m_vValue;
    FadeActorsFrom(&c);
}

void VnPlayerCamera::FadeActorsFrom(const VnVector4* pCamera)
{
    for (const VnNodeRef& node : VnAdventureGameManager::ListActors(m_game)) {
        auto* pActor = static_cast<VnSgActorNode*>(node.Get());
        if (!pCamera) {
            pActor->SetEntityAlpha(pActor->Visibility().GetVisibility());
            continue;
        }
        const VnSgEntityNode* pEntity = pActor->GetEntity();
        const VnDefActorNode* pDef = pActor->GetActorDefinition();
        if (!pActor->HasBaseFlags(VN_BF_ENABLED) || !pEntity ||
            !pEntity->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER) || !pDef)
            continue;
        const float fStealth = pActor->AI().Stealth() ? 0.5f : 0.0f;
        const float fInner = pDef->CameraFadeOutRadiusInner + fStealth;
        const float fOuter = pDef->CameraFadeOutRadiusOutter + fStealth;
        if (!(fInner < fOuter)) continue;
        VnMatrix44 inverse;
        pActor->GetEntityWorldMatrix().InverseAffine(inverse);
        VnVector4 p;
        VnTransformPoint(p, VnVector4(pCamera->x, pCamera->y, pCamera->z, 1.0f), inverse);
        const float fTop = pActor->m_Physics.m_fCapsuleHeight * 0.5f + pActor->m_Physics.m_fCapsuleRadius;
        float fVertical = 0.0f;
        if (p.y >= fTop)
            fVertical = (p.y - fTop) * (p.y - fTop);
        else if (!(p.y > 0.0f))
            fVertical = p.y * p.y;
        const float fSq = p.x * p.x + fVertical + p.z * p.z;
        float r = std::sqrt(fSq);
        if (r <= 1.1920929e-7f) r = 0.0f;
        // A camera exactly on the axis counts as far away.
        if (fSq < 1.4210855e-14f) r = 3.4028235e37f;
        const float fFade = r >= fOuter ? 1.0f : std::clamp((r - fInner) / (fOuter - fInner), 0.0f, 1.0f);
        pActor->SetEntityAlpha(fFade * std::min(1.0f, pActor->Visibility().GetVisibility()));
    }
}
