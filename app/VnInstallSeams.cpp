// Every seam and its provider in this program. A provider that lives as long
// as the program is installed here; one that exists only while its manager is
// open installs itself when it opens and takes itself out when it closes
// (managers are created from their type records as the application starts,
// after this runs). Until a provider is installed, the seam's own do-nothing
// operations stand in.
//
//   seam                      provider                              installed
//   Time                      VnClockManager (platform)             while it is open
//   Frame                     VnApplication (platform)              while its managers are open
//   XmlDocuments              VnApplication's VnPlatformXmlServices while its managers are open
//   AttributePaths            VnProjectManager (platform)           while it is open
//   AttributeTracks           VnThreadManager (platform)            while it is open
//   FileNodes                 the file manager's file images        (not built yet)
//   Resources                 VnTextureManager (render/materials)   while it is open; other kinds go on to
//                             the provider installed before it
//   DebugLines                the debug manager                     (not built yet)
//   Lights                    VnLightManager (render/scene)         while it is open
//   Projectors                the projector manager                 (not built yet)
//   Cameras                   VnCameraManager (render/core)         while it is open
//   CameraWindows             VnWindowManagerBase (render/core)     while it is open; otherwise the
//                             cameras' fallback answers (render/core: the display settings' sizes)
//   Windows                   VnWindowManagerBase (render/core)     while it is open
//   Overlay                   VnROSManager (debugui)                while it is open
//   Textures                  VnTextureManager (render/materials)   while it is open
//   Materials                 VnMaterialManager (render/materials)  while it is open
//   MaterialLinks             the entity links (render/scene)       while the entity manager is open;
//                             otherwise the default links of render/materials answer (tests
//                             install their own)
//   MeshMaterials             none: the plain binder of render/scene
//                             answers while none is installed (tests
//                             install their own)
//   SceneRender               VnEntityManager (render/scene)        while it is open
//   Effects                   the effects manager                   (not built yet)
//   Prims                     the primitive manager                 (not built yet)
//   AudioListener             the audio manager                     (not built yet)
//   ParticleFrames            the buffered-particle manager         (not built yet)
//   Shaders                   VnShaderCache (render/materials)      while the material manager is open
//   Loading                   the window manager, through            for the whole run
//                             VnProgramLoadServices (here)
//   EntityFrame               the shadow, projector and visibility-set managers (not built yet)
//   (VnAnimatorAccess is implemented by each animator node and reached through it.)
//
// The library seams of animation and level logic, installed for the whole run
// (without a provider they do nothing):
//   VnLogicGameServices       the game manager's episode; the player's view goes
//                             back to the default camera (no player camera yet)
//   VnLogicPrimServices       VnPrimManager's screen quad (render/debugdraw)
//   VnCutSceneHost            the file manager, scene graph, window, camera and
//                             clock managers and the audio definitions; no areas,
//                             actors or return-to-menu request exist yet
//   VnLogicActorServices      the actors                            (not built yet)
//
// Installed inside the renderer's own libraries, not yet through the registry:
//   VnSetImageCaptureRenderer VnDebugCaptureRenderer                for the whole run
//                             (render/debugdraw)
//   VnPortalManager's sink    VnPortalWindowSink (here)             for the whole run
//   VnROSSetPhysicsQuery      the physics world's ray cast (here)   for the whole run
#include "app/VnInstallSeams.h"

#include "app/VnPortalWindowSink.h"

#include "anim/VnCutSceneManager.h"
#include "audio/VnDefAudioNode.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/seams/VnLoadServices.h"
#include "core/seams/VnSeams.h"
#include "debugui/VnROSPhysicsQuery.h"
#include "game/rules/VnAdventureGameManager.h"
#include "logic/VnLogicSeams.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "platform/files/VnDefFileNode.h"
#include "platform/files/VnFileManagerBase.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnDebugCaptureRenderer.h"
#include "render/debugdraw/VnPrimManager.h"

namespace
{
// Node files and windows named by workspace and project records go to the
// window manager that is open at the time (none: they stay unattached).
class VnProgramLoadServices : public VnLoadServices
{
public:
    VnNodeBase* GetDefaultWindow() override
    {
        VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
        return pWindows ? pWindows->GetDefaultWindow() : nullptr;
    }
    void AddLoadedWindow(VnNodeBase* pNode) override
    {
        VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
        auto* pWindow = dynamic_cast<VnSgWindowNode*>(pNode);
        if (!pWindows || !pWindow) return;
        VnNodeRef camera;
        if (VnCameraManager* pCameras = VnCameraManager::GetInstance())
            pCameras->FindSgNodeByName(camera, "VnDefaultCamera");
        pWindow->SetActiveCamera(dynamic_cast<VnSgCameraNode*>(camera.Get()));
        pWindows->AddWindow(pWindow);
    }
};
VnProgramLoadServices g_programLoadServices;

VnSgCameraNode* DefaultCamera()
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    return pCameras ? pCameras->GetDefaultCamera() : nullptr;
}

VnSgCameraNode* AsCamera(VnNodeBase* pNode) { return dynamic_cast<VnSgCameraNode*>(pNode); }

VnFileManagerBase* FileManager()
{
    VnApplication* pApp = VnGetPlatformApplication();
    return pApp ? dynamic_cast<VnFileManagerBase*>(pApp->GetFileManager()) : nullptr;
}

// What the timeline events and the cut-scenes ask of the program.
class VnProgramLogicServices : public VnLogicGameServices, public VnLogicPrimServices, public VnCutSceneHost
{
public:
    // --- game ---
    void ResetPlayerCamera(int) override
    {
        VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
        if (pWindows && DefaultCamera()) pWindows->SetPlayerViewCamera(DefaultCamera());
    }
    int GetEpisode() override
    {
        VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
        return pGame ? pGame->GetEpisode() : -1;
    }

    // --- drawing ---
    void DrawFullScreenQuad(uint32_t uiColour, VnNodeBase* pMaterial, uint32_t uiList) override
    {
        if (VnPrimManager* pPrims = VnPrimManager::GetInstance()) pPrims->DrawScreenQuad(&uiColour, pMaterial, uiList);
    }

    // --- cut-scenes ---
    int FileExists(const char* pcName) override
    {
        VnFileManagerBase* pFiles = FileManager();
        return pFiles && pcName ? pFiles->FileExists(pcName) : 0;
    }
    int LoadWorkspace(const char* pcName, VnNodeRef& workspace, std::vector<VnNodeRef>& nodes) override
    {
        VnFileManagerBase* pFiles = FileManager();
        if (!pFiles || !pFiles->LoadFile(workspace, pcName, 0, nullptr, nullptr, nullptr) || !workspace) return 0;
        if (auto* pFile = dynamic_cast<VnDefFileNode*>(workspace.Get())) nodes = pFile->GetDefinitions();
        return 1;
    }
    VnSgNode* GetDefaultSceneRoot() override
    {
        VnSceneGraphManager* pScenes = VnSceneGraphManager::GetInstance();
        return pScenes ? pScenes->GetDefaultScene() : nullptr;
    }
    VnNodeBase* GetDefaultCamera() override { return DefaultCamera(); }
    void ReplaceCamera(VnNodeBase* pNew, VnNodeBase* pOld) override
    {
        VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
        if (pWindows && AsCamera(pNew) && AsCamera(pOld)) pWindows->ReplaceCamera(AsCamera(pNew), AsCamera(pOld));
    }
    void RestartFrameClock() override
    {
        if (VnClockManager* pClock = VnClockManager::GetInstance()) {
            pClock->SampleTime();
            pClock->ClearFrameDelta();
        }
    }
    VnString GetAudioFilename(VnNodeBase* pAudio) override
    {
        auto* pDefinition = dynamic_cast<VnDefAudioNode*>(pAudio);
        return pDefinition ? pDefinition->GetAudioFilename() : VnString();
    }
    void SetAudioCategory(VnNodeBase* pAudio, uint32_t uiCategory) override
    {
        if (auto* pDefinition = dynamic_cast<VnDefAudioNode*>(pAudio)) pDefinition->m_data.m_uiCategory = uiCategory;
    }
};
VnProgramLogicServices g_programLogicServices;

// The overlay's edit window reaches the physics world through this (the
// overlay does not link physics). Both casts are the world's nearest hit,
// one-sided, over every surface.
class VnProgramOverlayPhysics : public VnROSPhysicsQuery
{
public:
    bool CastWorldRay(const VnVector4& from, const VnVector4& delta, uint32_t uiCategoryMask,
                      VnROSRayResult& out) override
    {
        VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
        CollisionQuery* pWorld = pPhysics ? pPhysics->GetCollisionWorld() : nullptr;
        return pWorld && VnOverlayCastWorldRay(*pWorld, from, delta, uiCategoryMask, out);
    }
    bool CastProbe(const VnVector4& from, const VnVector4& delta, uint32_t uiCategoryMask, VnVector4& point) override
    {
        VnRayHit hit;
        if (!Cast(from, delta, uiCategoryMask, hit)) return false;
        point = VnVector4(hit.m_vPoint.x, hit.m_vPoint.y, hit.m_vPoint.z, 0.0f);
        return true;
    }

private:
    static bool Cast(const VnVector4& from, const VnVector4& delta, uint32_t uiCategoryMask, VnRayHit& hit)
    {
        VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
        CollisionQuery* pWorld = pPhysics ? pPhysics->GetCollisionWorld() : nullptr;
        if (!pWorld) return false;
        pWorld->RayCast(&hit, &from, &delta, uiCategoryMask, 0xFFFFFFFFu, 0);
        return hit.HasHit();
    }
};
VnProgramOverlayPhysics g_programOverlayPhysics;
} // namespace

bool VnOverlayCastWorldRay(CollisionQuery& world, const VnVector4& from, const VnVector4& delta,
                           uint32_t uiCategoryMask, VnROSRayResult& out)
{
    VnRayHit hit;
    world.RayCast(&hit, &from, &delta, uiCategoryMask, 0xFFFFFFFFu, 0);
    if (!hit.HasHit()) return false;
    out.m_Point = VnVector4(hit.m_vPoint.x, hit.m_vPoint.y, hit.m_vPoint.z, 0.0f);
    out.m_bTriangle = false;
    if (const VnCollisionTriangle* t = hit.m_pTriangle)
        if (const VnCollObject_Mesh* pMesh = t->owner) {
            bool bInside = true;
            for (uint32_t i = 0; i < 3; ++i) bInside = bInside && t->vertices[i] < pMesh->vertices.size();
            if (bInside) {
                const VnMatrix44 m = hit.m_pObject ? hit.m_pObject->worldTransform : VnMatrix44::MakeIdentity();
                for (uint32_t i = 0; i < 3; ++i) {
                    const VnVector4& v = pMesh->GetVertex(t->vertices[i]);
                    VnTransformPoint(out.m_Corners[i], VnVector4(v.x, v.y, v.z, 1.0f), m);
                    out.m_Corners[i].w = 0.0f;
                }
                out.m_bTriangle = true;
            }
        }
    VnSgBodyNode* pBody = hit.m_pObject ? hit.m_pObject->AsBodyNode() : nullptr;
    out.m_pNode = pBody ? pBody->attachedNode : nullptr;
    return true;
}

void VnInstallSeams(VnApplication&)
{
    // The program starts from the stand-ins; providers for the whole run are
    // added here as the subsystems that give them are built.
    VnSeams::ResetAll();
    VnSeams::SetLoading(&g_programLoadServices);
    VnLogicGameServices::Set(&g_programLogicServices);
    VnLogicPrimServices::Set(&g_programLogicServices);
    VnCutSceneHost::Set(&g_programLogicServices);
    VnSetImageCaptureRenderer(&VnGetDebugCaptureRenderer());
    VnPortalManager::SetProgramViewSink(&VnGetPortalWindowSink());
    VnROSSetPhysicsQuery(&g_programOverlayPhysics);
}
