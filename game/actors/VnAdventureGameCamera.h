// The game's third-person camera: VnDefAdventureGame_CameraController (VACC)
// and its one instance VnSgAdventureGame_CameraController (VACc). The
// controller's position, look-at point and look-at offset chase their targets
// through damped springs; it orbits the followed actor by bearing and
// elevation steps, slides around the actor rather than through it, keeps its
// elevation within limits, pulls itself in front of walls (the near plane's
// corners too), blends to and from scripted points of interest, and writes
// its view matrix into the scene camera's local matrix each frame.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/object/VnDefNode.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnSgNode.h"
#include "game/actors/VnSpring.h"

class VnRayProbe;
class VnSgTransformNode;

// The camera the player's view is drawn through: the camera the windows are drawing now, else (between frames)
// the default window's own camera (a level brings one). The player camera drives it and the movement keys are read
// relative to it, so the view and the walk agree.
VnSgTransformNode* VnPlayerViewCamera();

class VnSgAdventureGame_CameraController;

class VnDefAdventureGame_CameraController : public VnDefInstanceOf<VnSgAdventureGame_CameraController, VnDefNode>
{
    VN_DECLARE_TYPE(VnDefAdventureGame_CameraController)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
};

// One corner ray of the near-plane test, kept for the debug drawing.
struct VnCameraProbeRecord
{
    VnVector4 m_vFrom{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vTo{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vHit{0.0f, 0.0f, 0.0f, 0.0f};
};

class VnSgAdventureGame_CameraController : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgAdventureGame_CameraController)

public:
    // The bits of the Flags word.
    enum : uint32_t
    {
        DISABLE_SLIDE_AROUND_TARGET = 1u << 0,
        DISABLE_APPLY_SET_DISTANCE = 1u << 1,
        DISABLE_PHYSICS_COLLISION = 1u << 2,
        SPRING_LERP = 1u << 3,
        FORCE_CURRENT_LOOK_AT_TO_TARGET = 1u << 4,
        FORCE_CURRENT_POSITION_TO_TARGET = 1u << 5,
        DISABLE_FOLLOW_ROTATE = 1u << 6,
        DISABLE_TARGET_PHYSICS = 1u << 7,
        DISABLE_CURRENT_PHYSICS = 1u << 8,
    };
    // POI states.
    enum : uint32_t
    {
        POI_NONE = 0,
        POI_BLEND_IN = 1,
        POI_HOLD = 2,
        POI_BLEND_OUT = 3,
    };

    VnSgAdventureGame_CameraController();
    ~VnSgAdventureGame_CameraController() override;

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int Reset() override;
    void DebugRender() override;
    void Update() override;

    // --- what the game manager and the scripts call ---
    void SetCameraNode(VnNodeBase* pCamera) { m_camera = pCamera; }
    void SetTargetNode(VnNodeBase* pNode) { m_target = pNode; }
    void SetLookAtTarget(const VnVector4& point, bool bSnap);
    void SetPositionTarget(const VnVector4& point, bool bSnap);
    void ResetLookAtOffset(bool bSnap);
    void SetTargetDistance(float fDistance, bool bSnap);
    void AddUserInput(float x, float y);
    void SnapToTargets();
    // The bearing and the elevation: targets, values and rates to zero.
    void ZeroOrbit();
    void ReleasePOI();
    void BeginPOI(float fBlendIn, float fHold, float fBlendOut, bool bKeepLookAtNode, bool bKeepPositionNode);
    void SetPOILookAtNode(VnNodeBase* p) { m_poiLookAtNode = p; }
    void SetPOIPositionNode(VnNodeBase* p) { m_poiPositionNode = p; }
    void SetPOILookAt(const VnVector4& v) { m_vPoiLookAt = v; }
    void SetPOIPosition(const VnVector4& v) { m_vPoiPosition = v; }
    void SetFlags(uint32_t uiBits, bool bOn) { m_uiFlags = bOn ? (m_uiFlags | uiBits) : (m_uiFlags & ~uiBits); }

    // --- the frame's steps (each also for tests) ---
    void Step(float fDt);
    void UpdateSprings(float fDt);
    void UpdateFollow(float fDt);
    void Orbit(float fDt);
    void SlideAroundTarget(float fDt);
    void ClampElevation(bool bCurrent);
    void AvoidCollisions();
    VnVector4 CollideSegment(const VnVector4& from, const VnVector4& to, bool bNearPlane);
    void UpdatePOI(float fDt);
    void BuildViewMatrix();
    VnVector4 GetLookAtPoint() const { return m_lookAt.m_vValue + m_offset.m_vValue; }
    VnVector4 GetTargetLookAtPoint() const { return m_vLookAtTarget + m_vOffsetTarget; }

    VnVector4 m_vPositionTarget{0.0f, 0.0f, 0.0f, 0.0f};
    VnSpringVector m_position;
    VnVector4 m_vLookAtTarget{0.0f, 0.0f, 0.0f, 0.0f};
    VnSpringVector m_lookAt;
    VnVector4 m_vOffsetTarget{0.0f, 0.0f, 0.0f, 0.0f};
    VnSpringVector m_offset;
    uint32_t m_uiFollowing = 0;
    VnNodeRef m_target;
    VnNodeRef m_camera;
    float TargetDistance = 3.0f;
    VnSpring m_distance;
    VnSpring m_actualDistance;
    float m_fElevationTarget = 0.0f;
    VnSpring m_elevation;
    float m_fBearingTarget = 0.0f;
    VnSpring m_bearing;
    float BearingMin = 0.0f, BearingMax = 360.0f;
    float ElevationMin = -25.0f, ElevationMax = 60.0f;
    VnSpring m_minElevation;
    VnSpring m_maxElevation;
    float DistanceMin = 0.0f, DistanceMax = 10000000.0f;
    float UserInputMulX = 0.05f, UserInputMulY = 0.05f;
    uint32_t m_uiFlags = 0;
    VnRayProbe* m_pProbe = nullptr;
    float WallOffsetRadius = 0.2f;
    float SwingRadiusOutter = 2.0f;
    float ElevationSpeedLimit = 90.0f;
    float BearingSpeedLimit = 360.0f;
    VnMatrix44 m_view = VnMatrix44::MakeIdentity();
    VnCameraProbeRecord m_aProbes[4];
    uint32_t m_uiPoiState = POI_NONE;
    float m_fPoiBlendIn = 0.0f, m_fPoiHold = 0.0f, m_fPoiBlendOut = 0.0f;
    float m_fPoiElapsed = 0.0f;
    VnVector4 m_vPoiLookAt{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vPoiPosition{0.0f, 0.0f, 0.0f, 0.0f};
    // Counted, so that a node a script deletes during a transition cannot be read after it goes.
    VnNodeRef m_poiLookAtNode;
    VnNodeRef m_poiPositionNode;

private:
    void DropProbe();
};
