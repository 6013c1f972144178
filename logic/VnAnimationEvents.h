// Timeline events that move things: an animation stream played on a node's
// animator (after an optional teleport), an actor sent walking to a target in
// the event's time, and a whole cut-scene played from its workspace file for
// the event's window (with the message event's start and end messages).
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/object/VnNodeRef.h"
#include "logic/VnTimelineEvents.h"

class VnSgAnimatorNode;
class VnSgTimeLineEvent_Animation;
class VnSgTimeLineEvent_AnimationCutScene;
class VnSgTimeLineEvent_Move;

class VnDefTimeLineEvent_Animation : public VnDefTimeLineEventOf<VnSgTimeLineEvent_Animation>
{
    VN_DECLARE_TYPE(VnDefTimeLineEvent_Animation)

public:
    VnDefTimeLineEvent_Animation() { m_fDuration = 2.0f; }
};

class VnDefTimeLineEvent_Move : public VnDefTimeLineEventOf<VnSgTimeLineEvent_Move>
{
    VN_DECLARE_TYPE(VnDefTimeLineEvent_Move)
};

class VnDefTimeLineEvent_AnimationCutScene
    : public VnDefTimeLineEventOf<VnSgTimeLineEvent_AnimationCutScene, VnDefTimeLineEventNode>
{
    VN_DECLARE_TYPE(VnDefTimeLineEvent_AnimationCutScene)

public:
    VnDefTimeLineEvent_AnimationCutScene() { m_fDuration = 2.0f; }
};

class VnSgTimeLineEvent_Animation : public VnSgTimeLineEventNodeBase
{
    VN_DECLARE_TYPE(VnSgTimeLineEvent_Animation)

public:
    VnSgTimeLineEvent_Animation() { m_fDuration = 2.0f; }
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int Reset() override { return ResetEndingEvent(); }
    void OnAttributeChanged(void* pArgument) override;
    void OnStart() override;
    // Finds the animator that plays on "ObjectToPlayOn"; clears the object when there is none.
    VnSgAnimatorNode* ResolveAnimator();

    uint32_t m_uiQueueBehaviour = 2; // "QueueBehaviour": OVER
    uint32_t m_uiQueue = 1;          // "Queue": CUTSCENE
    VnNodeRef m_animation;           // "AnimationToPlay"
    VnNodeRef m_object;              // "ObjectToPlayOn"
    VnNodeRef m_teleportTo;          // "TeleportTo"
    float m_fPlayBackSpeed = 1.0f;   // "PlayBackSpeed"
    float m_fLeadInTime = 0.0f;      // "LeadInTime"
    float m_fLeadOutTime = 0.0f;     // "LeadOutTime"
    float m_fLoopCount = 1.0f;       // "LoopCount"
    VnNodeRef m_animator;
    float m_fAnimDuration = 0.0f; // "AnimDuration"
};

class VnSgTimeLineEvent_Move : public VnSgTimeLineEventNodeBase
{
    VN_DECLARE_TYPE(VnSgTimeLineEvent_Move)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    void OnStart() override;

    VnNodeRef m_actor;  // "Actor"
    VnNodeRef m_target; // "Target"
};

class VnSgTimeLineEvent_AnimationCutScene : public VnSgTimeLineEventNode
{
    VN_DECLARE_TYPE(VnSgTimeLineEvent_AnimationCutScene)

public:
    VnSgTimeLineEvent_AnimationCutScene() { m_fDuration = 2.0f; }
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int Reset() override;
    void OnAttributeChanged(void* pArgument) override;
    void OnStart() override;
    void OnEnd() override;

    VnString m_fileName;          // "CutSceneFilename"
    float m_fLoopFactor = 1.0f;   // the event's duration over the cut-scene's length
    VnNodeRef m_cutScene;         // held only while an edit is processed
    float m_fAnimDuration = 0.0f; // "AnimDuration"
    uint32_t m_uiFreezeProps = 1; // "FreezePropsOnEnd"
};
