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
//   Windows                   VnWindowManagerBase (render/core)     while it is open
//   Overlay                   VnROSManager (debugui)                while it is open
//   Textures                  VnTextureManager (render/materials)   while it is open
//   Materials                 VnMaterialManager (render/materials)  while it is open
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
// Installed inside the renderer's own libraries, not yet through the registry:
//   VnSetCameraWindowServices VnWindowManagerBase (render/core)     while it is open; the
//                             display settings' sizes otherwise
//   VnSetMaterialLinks        the entity links (render/scene)       while the entity manager is
//                             open; the materials' own links otherwise
//   VnSetImageCaptureRenderer VnDebugCaptureRenderer                for the whole run
//                             (render/debugdraw)
#include "app/VnInstallSeams.h"

#include "core/seams/VnSeams.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnDebugCaptureRenderer.h"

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
} // namespace

void VnInstallSeams(VnApplication&)
{
    // The program starts from the stand-ins; providers for the whole run are
    // added here as the subsystems that give them are built.
    VnSeams::ResetAll();
    VnSeams::SetLoading(&g_programLoadServices);
    VnSetImageCaptureRenderer(&VnGetDebugCaptureRenderer());
}
