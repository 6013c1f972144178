// VnSeams: the one place where a lower library reaches the libraries built on
// top of it. Each seam is an interface of core/seams/ whose own operations do
// nothing (or answer what the program does without the higher subsystem); a
// higher subsystem's class implements it and is installed here. Callers always
// get an object: the installed provider, or the interface itself standing in.
//
// `VnSeams::` is the lower libraries' spelling. In game/, app/ and script/ every
// manager and service is reached as `X::GetInstance()` (scripts/check-spelling
// refuses the others there), a seam too: `VnOverlayServices::GetInstance()`,
// defined for the seams they reach by a VN_SEAM_INSTANCE line in VnSeams.cpp.
// Only app/VnInstallSeams.cpp, which installs the seams, names VnSeams there.
//
//   VnSeams::Frame().GetFrameCounter();      // reach a seam
//   VnSeams::SetFrame(&provider);            // install (answers the previous one)
//   VnSeams::RemoveFrame(&provider);         // take it out again, if still installed
//   VnSeams::HasFrame();                     // whether a provider is installed
//   VnSeams::ResetAll();                     // every seam back to its stand-in (test fixtures)
//
// Three seams whose callers need real work without a provider (MeshMaterials,
// CameraWindows, MaterialLinks) are reached through an accessor in the calling
// library, which answers with that library's own default object while none is
// installed (VnGetMeshMaterialBinder, VnGetCameraWindowServices,
// VnGetMaterialLinks).
//
// Who installs: a provider that lives as long as the program is installed by
// VnInstallSeams (app/VnInstallSeams.cpp) before the application runs; a
// manager (or the application) that provides a seam only while it is open
// installs itself when it opens and removes itself when it closes. The table
// in app/VnInstallSeams.cpp lists every seam's provider.
//
// Adding a seam (a renderer, materials, scripts, audio, animation...):
//   1. declare the interface in core/seams/VnXxx.h, one virtual operation per
//      call the lower library makes, each with a do-nothing body;
//   2. add one line X(VnXxx, Name) to VN_SEAM_LIST below and include the header
//      in VnSeams.cpp (this header only names the interfaces, so that a file
//      that reaches one seam does not read every seam's header);
//   3. call it from the lower library as VnSeams::Name().Operation(...), in a
//      file that includes core/seams/VnXxx.h;
//   4. make the higher subsystem's class derive from it and install it (see
//      above), and add it to the table in app/VnInstallSeams.cpp;
//   5. tests of the lower library install a fake with SetName and rely on
//      ResetAll in their fixture (or RemoveName) to take it out.
//
// Not in the registry: VnAnimatorAccess (core/seams/VnSceneServices.h), which
// each animator node implements itself and which is reached through the node
// (VnAnimatorAccess::FromNode).
#pragma once

// Every seam: its interface and its accessor's name.
#define VN_SEAM_LIST(X)                                                                                                \
    X(VnTimeSource, Time)                                                                                              \
    X(VnFrameServices, Frame)                                                                                          \
    X(VnXmlDocumentServices, XmlDocuments)                                                                             \
    X(VnAttributePathServices, AttributePaths)                                                                         \
    X(VnAttributeTrackServices, AttributeTracks)                                                                       \
    X(VnFileNodeServices, FileNodes)                                                                                   \
    X(VnResourceServices, Resources)                                                                                   \
    X(VnDebugLineDrawer, DebugLines)                                                                                   \
    X(VnLightServices, Lights)                                                                                         \
    X(VnProjectorServices, Projectors)                                                                                 \
    X(VnCameraServices, Cameras)                                                                                       \
    X(VnCameraWindowServices, CameraWindows)                                                                           \
    X(VnWindowServices, Windows)                                                                                       \
    X(VnOverlayServices, Overlay)                                                                                      \
    X(VnTextureServices, Textures)                                                                                     \
    X(VnMaterialServices, Materials)                                                                                   \
    X(VnMaterialLinkServices, MaterialLinks)                                                                           \
    X(VnMeshMaterialServices, MeshMaterials)                                                                           \
    X(VnSceneRenderServices, SceneRender)                                                                              \
    X(VnEffectsServices, Effects)                                                                                      \
    X(VnPrimServices, Prims)                                                                                           \
    X(VnAudioListenerServices, AudioListener)                                                                          \
    X(VnParticleFrameServices, ParticleFrames)                                                                         \
    X(VnShaderServices, Shaders)                                                                                       \
    X(VnLoadServices, Loading)                                                                                         \
    X(VnEntityFrameServices, EntityFrame)

#define VN_SEAM_NAME_INTERFACE(Interface, Name) class Interface;
VN_SEAM_LIST(VN_SEAM_NAME_INTERFACE)
#undef VN_SEAM_NAME_INTERFACE

class VnSeams
{
public:
#define VN_SEAM_DECLARE(Interface, Name)                                                                               \
    static Interface& Name();                                                                                          \
    static Interface* Set##Name(Interface* pProvider);                                                                 \
    static void Remove##Name(Interface* pProvider);                                                                    \
    static bool Has##Name();
    VN_SEAM_LIST(VN_SEAM_DECLARE)
#undef VN_SEAM_DECLARE

    // Every seam back to its stand-in.
    static void ResetAll();
};
