/*
 * Plays a spoken line or a sound for the window of a timeline event, and fits that window to the
 * length of the recording. While a line or sound is being authored, an attribute change finds the
 * recording's length and writes it to the event's duration. At run time the base class calls
 * OnStart and OnEnd as the timeline's clock enters and leaves the window. The audio event keeps
 * the instance it started in m_playing, which its Update fades and moves and its OnEnd lets go.
 * When a queue is chosen, the fades are handed to the queue at the start instead.
 */
#include "logic/VnSoundEvents.h"

#include <cstdio>

#include "audio/VnAudioManager.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnLibraryServices.h"
#include "logic/VnLogicCommon.h"
#include "logic/VnLogicSeams.h"

namespace
{
// Positions must match the VnAudioEventQueue values, and the count given to AddChoices must match
// the number of names.
const char* const kAudioQueueNames[] = {"NONE", "MUSIC"};

// The cast keeps bytes from 128 up out of the test: as a signed char they would be negative and
// count as blanks.
const char* SkipBlanks(const char* pc)
{
    while (*pc && static_cast<unsigned char>(*pc) <= 32) ++pc;
    return pc;
}

// Callers test the result for null and carry on without sound.
VnAudioManager* AudioManager() { return VnNodeAs<VnAudioManager>(VnAudioManagerBase::ms_pInstance); }
} // namespace

VN_LIBRARY_SERVICE_DEFINE(VnLogicActorServices)

bool VnLogicIsActor(const VnNodeBase* pNode) { return pNode && pNode->IsKindOfName("VnSgActorNode"); }

// The id is cut by length, so it must lead the line and be exactly 8 characters long. "  SID_0042
// Hello" loses its leading blanks, gives the id "SID_0042", moves on 9 characters, and the last
// SkipBlanks drops the second blank to leave "Hello".
void VnSplitDialogueLine(const char* pcLine, VnString& id, VnString& text)
{
    // A null line is read as an empty one, so both results come out empty.
    const char* pc = pcLine ? pcLine : "";
    id = "";
    if (!VnStrContainsNoCase(pc, "SID_")) {
        text = pc;
        return;
    }
    pc = SkipBlanks(pc);
    // Measured after the blanks are skipped, so that the 9 below counts from the start of the id.
    const size_t uiLength = std::strlen(pc);
    id = VnString(pc, 8);
    // Past the id and the one separator after it; a shorter line is kept whole.
    if (uiLength >= 9) pc += 9;
    text = SkipBlanks(pc);
}

// "SID_0042" in episode 2 gives "Data\Episode_2\Scripts\Audio\SID_0042.wav", and without an
// episode "Data\Prototype\Scripts\Audio\SID_0042.wav". A path over 511 characters is cut off by
// snprintf.
VnString VnDialogueAudioPath(const char* pcId, int iEpisode)
{
    char acPath[512];
    if (iEpisode != -1 && iEpisode != 0)
        std::snprintf(acPath, sizeof(acPath), "%s\\%s%d\\%s\\%s\\%s.wav", "Data", "Episode_", iEpisode, "Scripts",
                      "Audio", pcId);
    else
        std::snprintf(acPath, sizeof(acPath), "%s\\%s\\%s\\%s\\%s.wav", "Data", "Prototype", "Scripts", "Audio", pcId);
    return VnString(acPath);
}

// --- definitions ----------------------------------------------------------

// --- actor dialogue -------------------------------------------------------

void VnSgTimeLineEvent_ActorDialog::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddMember(pTable, "ContextComment", VN_ATTR_STRING, &m_contextComment);
    VnLogic::AddMember(pTable, "WhatToSay", VN_ATTR_STRING, &m_line);
    VnLogic::AddMember(pTable, "PostScriptComment", VN_ATTR_STRING, &m_postScriptComment);
    VnLogic::AddMember(pTable, "ActorToSpeak", VN_ATTR_NODEREF, &m_actor);
    // Read-only because BuildDialogueAudioPath derives it from the line.
    VnLogic::AddMember(pTable, "AudioLength", VnLogic::kReadOnlyFloat, &m_fAudioLength);
    VnLogic::AddMember(pTable, "AdditionalTextTime", VN_ATTR_FLOAT, &m_fAdditionalTextTime);
    VnLogic::AddMember(pTable, "LeadInTime", VN_ATTR_FLOAT, &m_fLeadInTime);
    VnLogic::AddMember(pTable, "LeadOutTime", VN_ATTR_FLOAT, &m_fLeadOutTime);
}

void VnSgTimeLineEvent_ActorDialog::Cleanup()
{
    m_actor.Release();
    VnSgTimeLineEventNodeBase::Cleanup();
}

// Emptying the line leaves the earlier length and duration as they were.
void VnSgTimeLineEvent_ActorDialog::OnAttributeChanged(void* pArgument)
{
    if (VnStricmp(VnLogic::ChangedAttributeName(pArgument), "WhatToSay") == 0 && !m_line.IsEmpty())
        BuildDialogueAudioPath();
}

// The additional text time lengthens what the actor is given, not the event's window: a recording
// of 2 seconds with 0.5 added is passed as 2.5, while the duration stays at 2 unless edited.
void VnSgTimeLineEvent_ActorDialog::OnStart()
{
    if (m_line.IsEmpty()) return;
    if (!VnLogicIsActor(m_actor.Get())) {
        VnLogic::LogSkipped(this, m_actor ? "\"ActorToSpeak\" is not an actor" : "\"ActorToSpeak\" names no node");
        return;
    }
    VnLogicActorServices::GetInstance().SayLine(m_actor.Get(), m_line.GetCStr(), m_fAudioLength + m_fAdditionalTextTime,
                                                m_fLeadInTime, m_fLeadOutTime);
}

// The path uses the episode that is current at the time of the call, so the measured length
// belongs to that episode's recording.
void VnSgTimeLineEvent_ActorDialog::BuildDialogueAudioPath()
{
    VnString id;
    VnString text;
    VnSplitDialogueLine(m_line.GetCStr(), id, text);
    const VnString path = VnDialogueAudioPath(id.GetCStr(), VnLogicGameServices::GetInstance().GetEpisode());
    // Stays 0 when there is no audio manager, no definition or no known length, which selects the
    // estimate below. That counts the text without its id: 32 characters give 32 * 0.0625 + 1 = 3
    // seconds.
    float fLength = 0.0f;
    if (VnAudioManager* pAudio = AudioManager()) {
        VnTNodeRef<VnDefAudioNode> definition = pAudio->CreateAudioDef();
        if (definition) {
            // The file name has to be set before the duration is read, since the length comes from
            // that file.
            definition->SetAudioFilename(path.GetCStr());
            fLength = definition->m_data.m_fDuration;
        }
    }
    // Without a recording: one second, and one more for every 16 characters said.
    if (fLength == 0.0f) fLength = static_cast<float>(text.GetLength()) * 0.0625f + 1.0f;
    m_fAudioLength = fLength;
    SetDuration(fLength);
}

// --- audio ----------------------------------------------------------------

void VnSgTimeLineEvent_Audio::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, "Icons/VnTimeLineEventNode.bmp");
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddMember(pTable, "AudioToPlay", VN_ATTR_NODEREF, &m_sound);
    VnLogic::AddMember(pTable, "LocationToPlayAt", VN_ATTR_NODEREF, &m_location);
    VnLogic::AddMember(pTable, "OffsetToPlatAt", VN_ATTR_VECTOR4, &m_vOffset);
    VnLogic::AddMember(pTable, "LeadInTime", VN_ATTR_FLOAT, &m_fLeadInTime);
    VnLogic::AddMember(pTable, "LeadOutTime", VN_ATTR_FLOAT, &m_fLeadOutTime);
    VnLogic::AddMember(pTable, "MaxAudioMul", VN_ATTR_FLOAT, &m_fMaxAudioMul);
    // A float, because a stretched window can hold part of a loop, such as 2.5 plays.
    VnLogic::AddMember(pTable, "LoopCount", VN_ATTR_FLOAT, &m_fLoopCount);
    VnLogic::AddChoices(VnLogic::AddMember(pTable, "Queue", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM, &m_uiQueue),
                        kAudioQueueNames, 2);
    VnLogic::AddChoices(
        VnLogic::AddMember(pTable, "QueueBehaviour", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM, &m_uiQueueBehaviour),
        VnLogic::kQueueBehaviourNames, 5);
}

// Lets go of the nodes without asking the sound to stop, which is OnEnd's task.
void VnSgTimeLineEvent_Audio::Cleanup()
{
    m_sound.Release();
    m_location.Release();
    m_playing.Release();
    VnSgTimeLineEventNodeBase::Cleanup();
}

VnSgNode* VnSgTimeLineEvent_Audio::GetTargetNode() { return VnNodeAs<VnSgNode>(m_sound.Get()); }

VnSgNode* VnSgTimeLineEvent_Audio::GetLocationNode() { return VnNodeAs<VnSgNode>(m_location.Get()); }

// "AudioToPlay" may name a sound placed in the scene or a definition. Both lead to a definition
// here, so the length and the loop flag are read in one way; a node of another type gives null.
VnDefAudioNode* VnSgTimeLineEvent_Audio::GetSoundDefinition() const
{
    VnNodeBase* pSound = m_sound.Get();
    if (!pSound) return nullptr;
    if (pSound->IsKindOf(VnSgAudioNode::ms_pTypeRecord))
        return static_cast<VnSgAudioNode*>(pSound)->GetAudioDefinition();
    if (pSound->IsKindOf(VnDefAudioNode::ms_pTypeRecord)) return static_cast<VnDefAudioNode*>(pSound);
    return nullptr;
}

void VnSgTimeLineEvent_Audio::KeepLoopCountConsistent()
{
    const VnDefAudioNode* pDefinition = GetSoundDefinition();
    if (!pDefinition) return;
    if (!pDefinition->m_data.Has(VN_ADF_PLAY_LOOPED) && m_fLoopCount > 1.0f) m_fLoopCount = 1.0f;
    // A sound of unknown length (its file missing) keeps the authored window:
    // a duration of 0 would never play it.
    if (pDefinition->m_data.m_fDuration > 0.0f) SetDuration(pDefinition->m_data.m_fDuration * m_fLoopCount);
}

// The attribute that was edited decides which value follows. A new sound sets one full play, a new
// duration sets the loop count, and a new loop count sets the duration. With a looped sound of 4
// seconds, a duration of 10 gives a count of 2.5; if it is not looped, the count becomes 1 and the
// duration goes back to 4.
void VnSgTimeLineEvent_Audio::OnAttributeChanged(void* pArgument)
{
    const char* pcName = VnLogic::ChangedAttributeName(pArgument);
    const VnDefAudioNode* pDefinition = GetSoundDefinition();
    const float fLength = pDefinition ? pDefinition->m_data.m_fDuration : 0.0f;
    if (VnStricmp(pcName, "AudioToPlay") == 0) {
        if (pDefinition && fLength != 0.0f) {
            SetDuration(fLength);
            m_fLoopCount = 1.0f;
        }
    } else if (VnStricmp(pcName, "Duration") == 0) {
        // A length of 0 must not reach the division below.
        if (pDefinition && fLength != 0.0f) {
            m_fLoopCount = m_fDuration / fLength;
            if (!pDefinition->m_data.Has(VN_ADF_PLAY_LOOPED) && m_fLoopCount > 1.0f) {
                m_fLoopCount = 1.0f;
                SetDuration(fLength);
            }
        }
    } else if (VnStricmp(pcName, "LoopCount") == 0) {
        // A count of zero or less would make the duration zero or negative, and the event would
        // not start.
        if (m_fLoopCount <= 0.0f) m_fLoopCount = 1.0f;
        KeepLoopCountConsistent();
    }
}

// The saved duration is replaced whenever the sound's length is known, so a recording that changed
// since the save gets a fitting window.
void VnSgTimeLineEvent_Audio::OnPostLoad() { KeepLoopCountConsistent(); }

// A sound placed in the scene is triggered itself, while a definition has the audio manager play
// an instance of it. Either is kept in m_playing for Update and OnEnd.
void VnSgTimeLineEvent_Audio::OnStart()
{
    VnNodeBase* pSound = m_sound.Get();
    if (pSound && pSound->IsKindOf(VnSgAudioNode::ms_pTypeRecord)) {
        m_playing = pSound;
        static_cast<VnSgAudioNode*>(pSound)->Trigger();
        return;
    }
    if (!pSound || !pSound->IsKindOf(VnDefAudioNode::ms_pTypeRecord)) {
        VnLogic::LogSkipped(this, pSound ? "\"AudioToPlay\" is not a sound" : "\"AudioToPlay\" names no sound");
        return;
    }
    VnAudioManager* pAudio = AudioManager();
    if (!pAudio) return;
    auto* pDefinition = static_cast<VnDefAudioNode*>(pSound);
    // The start is at the origin; Update moves an unqueued sound to "LocationToPlayAt" if that
    // names a transform node.
    const float afOrigin[3] = {0.0f, 0.0f, 0.0f};
    // The event's value 0 means no queue, so the queues themselves count from 0 and "MUSIC" (1)
    // becomes 0. The lead times go along because Update does not fade queued sounds.
    VnSgAudioNode* pInstance = m_uiQueue != VN_AUDIO_EVENT_QUEUE_NONE
                                   ? pAudio->PlaySoundQueued(pDefinition, afOrigin, m_uiQueue - 1, m_uiQueueBehaviour,
                                                             m_fLeadInTime, m_fLeadOutTime, m_fDuration)
                                   : pAudio->PlaySound(pDefinition, afOrigin);
    m_playing = pInstance;
}

void VnSgTimeLineEvent_Audio::Update()
{
    // Runs first, as it may call OnStart or OnEnd and so change both the active state and
    // m_playing.
    VnSgTimeLineEventNodeBase::Update();
    if (!IsActive() || !(m_fDuration > 0.0f) || m_uiQueue != VN_AUDIO_EVENT_QUEUE_NONE) return;
    // The event's own local time counts from its start; the base Update puts it back to 0 after
    // OnEnd.
    const float t = GetLocalTimeValue() + GetDeltaTime();
    SetLocalTimeValue(t);
    float fIn = 1.0f;
    if (m_fLeadInTime > 0.0f) fIn = t / m_fLeadInTime < 1.0f ? t / m_fLeadInTime : 1.0f;
    float fOut = 0.0f;
    if (m_fLeadOutTime > 0.0f) {
        // Negative until the lead-out begins, hence the floor at 0. In a window of 4 seconds with
        // a lead-out of 0.5, time 3.75 gives (3.75 - 3.5) / 0.5 = 0.5.
        const float f = (t - (m_fDuration - m_fLeadOutTime)) / m_fLeadOutTime;
        fOut = f > 0.0f ? f : 0.0f;
    }
    VnNodeBase* pPlaying = m_playing.Get();
    if (!pPlaying || !pPlaying->IsKindOf(VnSgAudioNode::ms_pTypeRecord)) return;
    auto* pInstance = static_cast<VnSgAudioNode*>(pPlaying);
    VnNodeBase* pLocation = m_location.Get();
    if (pLocation && pLocation->IsKindOf(VnSgTransformNode::ms_pTypeRecord)) {
        const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
        VnMatrix44 world = static_cast<VnSgTransformNode*>(pLocation)->GetWorldMatrix(uiBuffer);
        // The offset is added along the world axes and does not turn with the node.
        world.vTran = world.vTran + m_vOffset;
        *pInstance->GetLocalMatrixForEdit() = world;
        // Local and world matrix get the same value, as the place is given in world space and no
        // parent's transform is taken out.
        pInstance->GetWorldMatrixForWrite(uiBuffer) = world;
        pInstance->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
        pInstance->SyncWorldMatrixBuffers();
    }
    // The fades are subtracted, so they may overlap in a short window: a rise of 0.6 and a fall of
    // 0.4 leave 0.2 of the maximum.
    pInstance->m_fVolumeMul.store(m_fMaxAudioMul * (fIn - fOut));
}

// Also reached through ResetEndingEvent when nothing was started. The null test covers that, and
// releasing m_playing makes a second call do nothing.
void VnSgTimeLineEvent_Audio::OnEnd()
{
    VnNodeBase* pPlaying = m_playing.Get();
    if (!pPlaying) return;
    // A queued sound is left to its queue.
    if (m_uiQueue == VN_AUDIO_EVENT_QUEUE_NONE) pPlaying->StopPlayback();
    m_playing.Release();
}
