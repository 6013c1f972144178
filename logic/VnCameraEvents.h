// Camera events of a timeline: a cut to another camera (and back at the end),
// a static cut that also places that camera at a node every frame, a node
// moved along a spline with an easing curve, and a camera shake that swells
// and fades over the event's window.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "logic/VnTimelineEvents.h"

class VnSgTimeLineEvent_CameraCut;
class VnSgTimeLineEvent_CameraCutStatic;
class VnSgTimeLineEvent_CameraShake;
class VnSgTimeLineEvent_FollowPath;

// "Blend" of the follow-path event.
enum VnFollowPathBlend : uint32_t
{
    VN_BLEND_LERP = 0,
    VN_BLEND_SINE = 1,
    VN_BLEND_SINE_TOP = 2,
    VN_BLEND_SINE_BOTTOM = 3,
    VN_BLEND_REVERSE_LERP = 4,
    VN_BLEND_REVERSE_SINE = 5,
    VN_BLEND_REVERSE_SINE_TOP = 6,
    VN_BLEND_REVERSE_SINE_BOTTOM = 7,
};

// "Look" of the follow-path event.
enum VnFollowPathLook : uint32_t
{
    VN_LOOK_NODES_WITHOUT_UP = 0,
    VN_LOOK_SPLINE_WITHOUT_UP = 1,
    VN_LOOK_NODES = 2,
    VN_LOOK_SPLINE = 3,
};

// The easing curve of the follow-path event at progress x (0 to 1).
float VnFollowPathBlendValue(uint32_t uiBlend, float x);

class VnDefTimeLineEvent_CameraCut : public VnDefTimeLineEventOf<VnSgTimeLineEvent_CameraCut>
{
    VN_DECLARE_TYPE(VnDefTimeLineEvent_CameraCut)
};

class VnDefTimeLineEvent_CameraCutStatic
    : public VnDefTimeLineEventOf<VnSgTimeLineEvent_CameraCutStatic, VnDefTimeLineEvent_CameraCut>
{
    VN_DECLARE_TYPE(VnDefTimeLineEvent_CameraCutStatic)
};

class VnDefTimeLineEvent_FollowPath : public VnDefTimeLineEventOf<VnSgTimeLineEvent_FollowPath>
{
    VN_DECLARE_TYPE(VnDefTimeLineEvent_FollowPath)
};

class VnDefTimeLineEvent_CameraShake : public VnDefTimeLineEventOf<VnSgTimeLineEvent_CameraShake>
{
    VN_DECLARE_TYPE(VnDefTimeLineEvent_CameraShake)
};

class VnSgTimeLineEvent_CameraCut : public VnSgTimeLineEventNodeBase
{
    VN_DECLARE_TYPE(VnSgTimeLineEvent_CameraCut)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    // The view goes back to the default camera.
    int Reset() override;
    // The times, then the camera named "CutSceneCamera_0".
    void LoadTimesFromDef() override;
    void OnStart() override;
    void OnEnd() override;

    VnNodeRef m_camera;             // "CameraToCutTo"
    VnNodeRef m_previousCamera;     // the camera showing when the cut started
    uint32_t m_uiRestoreCamera = 1; // "RestoreCameraOnEnd"
    uint32_t m_uiRestoreGame = 0;   // "RestoreGameOnEnd"
};

class VnSgTimeLineEvent_CameraCutStatic : public VnSgTimeLineEvent_CameraCut
{
    VN_DECLARE_TYPE(VnSgTimeLineEvent_CameraCutStatic)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int Reset() override;
    void Update() override;
    void OnStart() override;
    void OnEnd() override;
    // Places the camera at the transform node, aimed along it or at the look-at node.
    void PlaceCamera();

    VnNodeRef m_cameraTransform;                       // "CameraTransform"
    VnNodeRef m_lookAt;                                // "CameraLookAt"
    VnVector4 m_vLookAtOffset{0.0f, 0.0f, 0.0f, 0.0f}; // "LookAtOffset"
    float m_fFovX = 60.0f;                             // "fFovX"
    float m_fFovY = 60.0f;                             // "fFovY"
    uint32_t m_uiPlacing = 0;
};

class VnSgTimeLineEvent_FollowPath : public VnSgTimeLineEventNodeBase
{
    VN_DECLARE_TYPE(VnSgTimeLineEvent_FollowPath)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    void OnDetach() override;
    int Reset() override;
    void Update() override;
    void DebugRender() override;
    void OnStart() override;
    void OnEnd() override;
    // Puts the object at the path's point for the current progress.
    void ApplyPath();

    VnNodeRef m_path;                                  // "PathToFollow"
    VnNodeRef m_object;                                // "ObjectToFollowPath"
    VnNodeRef m_lookAt;                                // "ObjectToLookAt"
    VnVector4 m_vLookAtOffset{0.0f, 0.0f, 0.0f, 0.0f}; // "LookAtOffset"
    float m_fTriggerDelay = 0.0f;                      // "TriggerDelay"
    float m_fElapsed = 0.0f;
    uint32_t m_uiRunning = 0;
    float m_fProgress = 0.0f;
    uint32_t m_uiBlend = VN_BLEND_LERP;           // "Blend"
    uint32_t m_uiLook = VN_LOOK_NODES_WITHOUT_UP; // "Look"
};

class VnSgTimeLineEvent_CameraShake : public VnSgTimeLineEventNodeBase
{
    VN_DECLARE_TYPE(VnSgTimeLineEvent_CameraShake)

public:
    ~VnSgTimeLineEvent_CameraShake() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Reset() override;
    void Update() override;
    void OnEnd() override;

    VnVector4 m_vTranslationAmplitude{0.0f, 0.0f, 0.0f, 0.0f}; // "MaxTranslationAmplitude"
    VnVector4 m_vRotationAmplitude{0.0f, 0.0f, 0.0f, 0.0f};    // "MaxRotationAmplitude"
    float m_fLeadInTime = 0.0f;                                // "LeadInTime"
    float m_fLeadOutTime = 0.0f;                               // "LeadOutTime"
};
