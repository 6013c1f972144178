// The prop node pair: VnDefPropNode (VPRD) and VnSgPropNode (VPRS), a node
// placed below an entity of the level (or below a folder below it) that
// moves, turns, bobs, bounces, spins and animates that entity under the
// control of scripts. Each timed operation can report its end once to a
// script function. The prop keeps its own copy of the entity's matrix and
// writes the entity's from it every frame, so bob, bounce and spin never
// accumulate. Script misuse is reported with the prop's name and changes
// nothing.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnQuaternion.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnSgNode.h"
#include "game/actors/VnScriptCallback.h"

class VnSgActorNode;
class VnSgAnimatorNode;
class VnSgEntityNode;

// VnPropInterpolationKind
enum VnPropInterpolationKind : int32_t
{
    VN_PROP_LERP = 0,
    VN_PROP_SINE = 1,
    VN_PROP_SINE_TOP = 2,
    VN_PROP_SINE_BOTTOM = 3,
    VN_PROP_ACC = 4,
};

struct VnPropInterpolation
{
    int32_t iKind = VN_PROP_LERP;
    float fAcceleration = 0.0f;
    float fDuration = 0.0f; // 0: idle
    float fElapsed = 0.0f;

    // The kind by name (ignoring case); false (and "lerp") for a name outside the table.
    bool Set(const char* pcName, float fTime);
    // Advances by the frame time; the progress, exactly 1 once the duration is reached.
    float Evaluate(float fDt);
};

struct VnPropSpin
{
    VnPropInterpolation interpolation;
    VnVector4 axis{0.0f, 1.0f, 0.0f, 0.0f};
    VnVector4 pivot{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t iRevolutions = 0;
};

class VnSgPropNode;

class VnDefPropNode : public VnDefInstanceOf<VnSgPropNode, VnDefNode>
{
    VN_DECLARE_TYPE(VnDefPropNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
};

class VnSgPropNode : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgPropNode)

public:
    VnSgPropNode() = default;
    ~VnSgPropNode() override;

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Reset() override;
    void OnPostLoad() override;
    void Update() override;

    // --- the script methods ---
    VnSgEntityNode* GetEntity() const;
    void Teleport(VnNodeBase* pNode);
    void TeleportToOrigin();
    void SetCallback(VnNodeBase* pScriptNode, const char* pcFunction);
    void Face(VnNodeBase* pNode, float fTime, const char* pcInterpolation);
    void Move(VnNodeBase* pNode, float fTime, const char* pcInterpolation);
    void MoveToOrigin(float fTime, const char* pcInterpolation);
    void PlayAnim(VnNodeBase* pAnimation, float fSpeed, float fBlendTime);
    void WaterBob(float fAmplitude);
    void WaterBobSide(float fAmplitude);
    void Bounce(float fSpeed, float fDamping);
    // iChannel 0 is "Spin1", 1 "Spin2".
    void Spin(int iChannel, VnNodeBase* pNode, int32_t iRevolutions, float fTime, const char* pcInterpolation);

    // --- for the derived props ---
    VnSgAnimatorNode* GetAnimator() const;
    void StartMotion(const VnMatrix44& target, float fTime, const char* pcInterpolation);
    VnNodeRef PlayAnimStream(VnNodeBase* pAnimation, float fSpeed, float fBlendTime);
    void FireCallback();
    // The prop's frame time: the clock's frame delta (0 when it is not a positive number).
    static float FrameTime();
    // Where the actor stands in this frame's update buffer; the origin (w 1) for an actor without a place.
    static VnVector4 ActorPosition(const VnSgActorNode& actor);
    // The vector with w 0, normalised; one too short to normalise is kept as it is.
    static VnVector4 UnitOrAsIs(VnVector4 v);
    // The rows of a frame looking along the direction, level with the world's up; its translation is kept.
    static void AimAlong(VnMatrix44& frame, const VnVector4& direction);
    // The quaternion normalised, unless it is too short to be.
    static void NormaliseIfLong(VnQuaternion& q);
    // Reports a misuse as the script host does, with the prop's name last.
    void Report(const char* pcFormat, ...) const VN_PRINTF_FORMAT(2, 3);

    VnSgEntityNode* m_pEntity = nullptr;
    int32_t m_iMotionActive = 0;
    VnPropInterpolation m_motion;
    VnQuaternion m_qStart = VnQuaternion::MakeIdentity();
    VnVector4 m_vStartScale{1.0f, 1.0f, 1.0f, 0.0f};
    VnVector4 m_vStartTranslation{0.0f, 0.0f, 0.0f, 0.0f};
    VnQuaternion m_qTarget = VnQuaternion::MakeIdentity();
    VnVector4 m_vScaleChange{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vTranslationChange{0.0f, 0.0f, 0.0f, 0.0f};
    VnNodeRef m_animation;
    VnMatrix44 m_Current = VnMatrix44::MakeIdentity();
    float m_fBobAmplitude = 0.0f;
    float m_fPhaseA = 0.0f, m_fPhaseB = 0.0f;
    float m_fSideAmplitude = 0.0f;
    float m_fPhaseC = 0.0f, m_fPhaseD = 0.0f;
    float m_fBounceSpeed = 0.0f;
    float m_fBounceTime = 0.0f;
    float m_fBounceDamping = 0.0f;
    VnPropSpin m_aSpins[2];
    VnScriptCallback m_callback;

private:
    void StepMotion(float fDt);
    void CheckAnimFinished();
};
