// Timeline events that speak and sound: an actor says a line when the event
// starts (its length learnt from the line's recording while it is authored);
// a sound plays at the start, at once or through the music queue, fades in
// and out over the event's window, may follow a node, and stops at the end.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "logic/VnTimelineEvents.h"

class VnDefAudioNode;
class VnSgTimeLineEvent_ActorDialog;
class VnSgTimeLineEvent_Audio;

class VnDefTimeLineEvent_ActorDialog : public VnDefTimeLineEventOf<VnSgTimeLineEvent_ActorDialog>
{
    VN_DECLARE_TYPE(VnDefTimeLineEvent_ActorDialog)
};

class VnDefTimeLineEvent_Audio : public VnDefTimeLineEventOf<VnSgTimeLineEvent_Audio>
{
    VN_DECLARE_TYPE(VnDefTimeLineEvent_Audio)
};

// The spoken-line id and text of "WhatToSay" ("SID_0042 Hello" gives
// "SID_0042" and "Hello"; a line without "SID_" has no id and stays whole).
void VnSplitDialogueLine(const char* pcLine, VnString& id, VnString& text);
// The path of a line's recording for the episode (0 or -1: the prototype's folder).
VnString VnDialogueAudioPath(const char* pcId, int iEpisode);

class VnSgTimeLineEvent_ActorDialog : public VnSgTimeLineEventNodeBase
{
    VN_DECLARE_TYPE(VnSgTimeLineEvent_ActorDialog)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int Reset() override { return ResetEndingEvent(); }
    void OnAttributeChanged(void* pArgument) override;
    void OnStart() override;
    // Sets "AudioLength" and the duration from the line's recording (or its text).
    void BuildDialogueAudioPath();

    VnNodeRef m_actor;                  // "ActorToSpeak"
    VnString m_contextComment;          // "ContextComment"
    VnString m_postScriptComment;       // "PostScriptComment"
    VnString m_line;                    // "WhatToSay"
    float m_fAudioLength = 0.0f;        // "AudioLength"
    float m_fAdditionalTextTime = 0.0f; // "AdditionalTextTime"
    float m_fLeadInTime = 0.1f;         // "LeadInTime"
    float m_fLeadOutTime = 0.1f;        // "LeadOutTime"
};

// "Queue" of the audio event.
enum VnAudioEventQueue : uint32_t
{
    VN_AUDIO_EVENT_QUEUE_NONE = 0,
    VN_AUDIO_EVENT_QUEUE_MUSIC = 1,
};

class VnSgTimeLineEvent_Audio : public VnSgTimeLineEventNodeBase
{
    VN_DECLARE_TYPE(VnSgTimeLineEvent_Audio)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int Reset() override { return ResetEndingEvent(); }
    void OnAttributeChanged(void* pArgument) override;
    void OnPostLoad() override;
    void Update() override;
    void OnStart() override;
    void OnEnd() override;
    VnSgNode* GetTargetNode() override;
    VnSgNode* GetLocationNode() override;

    // The definition of "AudioToPlay" (itself, or an instance's), or null.
    VnDefAudioNode* GetSoundDefinition() const;
    // Loop count and duration made consistent with the sound's length.
    void KeepLoopCountConsistent();

    VnVector4 m_vOffset{0.0f, 0.0f, 0.0f, 0.0f};    // "OffsetToPlatAt"
    VnNodeRef m_sound;                              // "AudioToPlay"
    VnNodeRef m_location;                           // "LocationToPlayAt"
    VnNodeRef m_playing;                            // the instance this event started
    float m_fLeadInTime = 0.5f;                     // "LeadInTime"
    float m_fLeadOutTime = 0.5f;                    // "LeadOutTime"
    float m_fMaxAudioMul = 1.0f;                    // "MaxAudioMul"
    float m_fLoopCount = 1.0f;                      // "LoopCount"
    uint32_t m_uiQueue = VN_AUDIO_EVENT_QUEUE_NONE; // "Queue"
    uint32_t m_uiQueueBehaviour = 3;                // "QueueBehaviour": CROSS
};
