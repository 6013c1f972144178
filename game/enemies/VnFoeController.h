// The machinery every enemy kind embeds (VnFoeController): the patrol path
// and the guard and patrol tunables, the target locator that follows whatever
// the foe's sensors last detected, the head and torso rotators that the kinds
// apply to their rig, the sight sweep (two swoosh beams that swing across the
// sight-warning cone, are cut short by a ray and show the alert level by
// colour), the shot sound and up to 20 laser shots.
//
// The foe's counts its time with its own scaled frame delta, so a paused
// clock stops shots, rotators and the sweep together. Missing effect or
// sound nodes make a foe quieter or blind-looking, never broken: without
// "Laser"/"LaserLoc" it fires nothing, without "SwooshLook"/"SwooshBase" it
// shows no beams.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "game/actors/VnActorPath.h"
#include "game/enemies/VnFoeShot.h"
#include "physics/VnRayProbe.h"

class VnCollisionObject;
class VnAttribute;
class VnSgActorNode;
class VnSgNode;
class VnSgSfxSwoosh;
class VnSgSplineNode;
class VnSgTransformNode;
struct VnActorSensorDef;

// The sensors in the order a foe looks for its target: extra danger, sight
// danger, hearing danger, sight warning, extra warning, hearing warning.
inline constexpr int kFoeSensorOrder[6] = {5, 1, 3, 0, 4, 2};
// Sight warning, extra warning, hearing warning.
inline constexpr int kFoeWarningSensors[3] = {0, 4, 2};
// Sight danger, hearing danger.
inline constexpr int kFoeDangerSensors[2] = {1, 3};

// An angle about the vertical axis (degrees, -180..180) that eases from a
// start to a target over a duration, or follows a bearing at a limited rate.
class VnFoeRotator
{
public:
    explicit VnFoeRotator(float fSpeed = 0.0f) : m_fSpeed(fSpeed) {}

    void Update(float fDt);
    // Toward the bearing by at most speed x frame time (the next Update applies it).
    void TurnTowards(float fBearing, float fDt);
    // An eased turn the short way round; a duration that is not a positive number turns at once.
    void SetTarget(float fAngle, float fDuration);
    // All but the speed 0.
    void Clear();
    bool IsFinished() const { return m_fElapsed == m_fDuration; }

    float m_fSpeed;
    float m_fElapsed = 0.0f;
    float m_fDuration = 0.0f;
    float m_fStart = 0.0f;
    float m_fTarget = 0.0f;
    float m_fCurrent = 0.0f;
    float m_fPrevious = 0.0f;
};

// The two sight beams.
class VnFoeSightSweep
{
public:
    VnFoeSightSweep();
    ~VnFoeSightSweep();
    VnFoeSightSweep(const VnFoeSightSweep&) = delete;
    VnFoeSightSweep& operator=(const VnFoeSightSweep&) = delete;

    // Without the look or base node both beams are dropped (no sweep).
    void SetNodes(VnNodeBase* pBeam1, VnNodeBase* pBeam2, VnNodeBase* pLook, VnNodeBase* pBase, float fFovX,
                  float fRange);
    // Phase, colours, beams' frames, colours and lengths (ignoring the foe's own body).
    void Update(VnCollisionObject* pIgnore, float fDt);
    // Random phase, rising, green and transparent; the four nodes released.
    void Reset();
    bool HasBeams() const { return m_beam1 || m_beam2; }
    VnSgSfxSwoosh* GetBeam(int i) const;

    float m_fPhase = 0.0f;
    uint32_t m_uiRising = 1;
    VnNodeRef m_beam1;
    VnNodeRef m_beam2;
    VnNodeRef m_look;
    VnNodeRef m_base;
    float m_fFov = 0.0f;
    float m_fRange = 0.0f;
    VnVector4 m_vColour{0.0f, 1.0f, 0.0f, 0.0f};
    VnVector4 m_vTargetColour{0.0f, 1.0f, 0.0f, 0.0f};
    VnRayProbe m_probe;

private:
    void UpdateBeam(VnSgSfxSwoosh* pBeam, float fSide, VnCollisionObject* pIgnore);
    void ApplyColour(VnSgSfxSwoosh* pBeam);
};

class VnFoeController
{
public:
    static constexpr uint32_t kMaxShots = 20;
    static constexpr float kShotSpeed = 20.0f;

    VnFoeController(float fHeadSpeed, float fTorsoSpeed);
    ~VnFoeController();
    VnFoeController(const VnFoeController&) = delete;
    VnFoeController& operator=(const VnFoeController&) = delete;

    // The kind's constructor: the owner, and the owner's pointer back to this controller.
    void SetOwner(VnSgActorNode* pOwner);
    // Binds the beams, the first laser shot and the shot sound below the owner's parent.
    void OnPostLoad(uint32_t uiFollowMuzzle);
    void Reset();
    // Shots, perception, target locator and the beams' target colour.
    void Update();
    // Rotators toward focus and aim, then the sweep.
    void LateUpdate();
    // The patrol spline and the path toward it.
    void FindPatrolSpline();
    void PlaceTargetLocator(VnSgTransformNode* pNode);
    // One laser shot, homing on the target (null: straight).
    void Fire(VnSgActorNode* pTarget);
    void UpdateShots();
    void TurnHeadTo(float fAngle, float fDuration) { m_Head.SetTarget(fAngle, fDuration); }
    void RebindSightSweep(const VnActorSensorDef* pSensor);

    VnSgActorNode* GetOwner() const { return m_pOwner; }
    VnSgTransformNode* GetTargetLocator() const { return m_TargetLocator.Get(); }
    // The target locator's world position (current frame).
    VnVector4 GetTargetLocatorPosition() const;
    // The owner's scaled frame time (0 while paused or not finite).
    float FrameTime() const;
    uint32_t GetShotCount() const { return m_uiShotCount; }
    VnFoeShot& GetShot(uint32_t i) { return m_aShots[i]; }
    // Shots fired so far (for tests and the debug display).
    uint32_t m_uiShotsFired = 0;

    VnSgSplineNode* m_pPatrolSpline = nullptr;
    VnActorPath m_Path;
    float Guard_Angle = 30.0f;
    float Guard_Time = 5.0f;
    uint32_t Guard_Pause = 1;
    float Patrol_Pause_Time = 4.0f;
    float Patrol_Pause_Angle = 70.0f;
    uint32_t OnPatrolSpline = 0;
    float PatrolSplineTime = 0.0f;
    VnFoeRotator m_Head;
    VnFoeRotator m_Torso;
    VnFoeSightSweep m_Sweep;
    VnNodeRef m_ShotSound;
    uint32_t m_uiFollowMuzzle = 0;

private:
    void BindSweep(VnSgNode* pRoot, const VnActorSensorDef* pSensor);

    VnSgActorNode* m_pOwner = nullptr;
    VnTNodeRef<VnSgTransformNode> m_TargetLocator;
    VnFoeShot m_aShots[kMaxShots];
    uint8_t m_uiShotCount = 0;
};

// The first node below pNode whose name contains the text; null when none.
VnSgNode* VnFindNodeByNameFragment(const char* pcName, const VnSgNode* pNode);

// The late update the Metraman, Metraslave and Kroval share: the controller's,
// then the head and torso rotators onto the actor's head and torso channels.
void FoeActorLateUpdate(VnSgActorNode& actor, VnFoeController& controller);
void ApplyRotatorToChannel(VnSgActorNode& actor, const VnFoeRotator& rotator, int32_t iChannel);
// The guard sweep's properties the Metraman and the Kroval declare first, kept in the controller:
// "Guard_Angle" and "Guard_Time" (floats) and "Guard_Pause" (0 or 1).
void VnDeclareFoeGuardAttributes(VnAttribute* pTable, VnFoeController& controller);

// A node that only makes a workspace hold an animation stream for the foes
// that use it ("Animation"); it creates no instance.
class VnDefActorLookHeresAnAnimStreamForYou : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefActorLookHeresAnAnimStreamForYou)

public:
    ~VnDefActorLookHeresAnAnimStreamForYou() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    VnNodeRef Animation;
};
