/*
 * Runs one sound source in the scene graph: decides when it may start, draws its random pitch,
 * pan, volume and delay, and fades it in and out. Control is a state machine held in m_uiState.
 * Update moves a waiting node towards Play; once Play or PlayVoice has put it on the manager's
 * playing list, UpdatePlaying carries it through lead-in, playing and lead-out until Stop takes it
 * off. The voice gets its values through m_source. The voice lock guards the voice and lead
 * values, and must be released before the playing list is touched.
 */
#include "audio/VnSgAudioNode.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "anim/VnAnimatorNodes.h"
#include "audio/VnAudioAttributeRows.h"
#include "audio/VnAudioManager.h"
#include "audio/VnDefAudioNode.h"
#include "core/log/VnLog.h"
#include "core/maths/VnAabb.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnMessage.h"
#include "core/object/VnMessageManager.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "platform/application/VnClockManager.h"

namespace
{
// One sequence for every draw of the program, as the authored ranges expect;
// both the main and the audio thread draw, so each step is one atomic exchange.
std::atomic<uint32_t> g_uiRandomState{1};

// With no application the state counts as 0, so commands work. This accepts more states than
// GameUpdating: a Trigger given in state 3 or 7 arms the node, but its Update call returns early
// and the start waits for a later Update in state 0.
bool CommandsAllowed()
{
    VnApplicationBase* pApp = VnGetApplication();
    const uint32_t uiState = pApp ? pApp->GetState() : 0;
    return uiState == 0 || uiState == 3 || uiState == 7;
}

bool GameUpdating()
{
    VnApplicationBase* pApp = VnGetApplication();
    return !pApp || pApp->GetState() == 0;
}

float Clamp(float f, float lo, float hi) { return f < lo ? lo : (f > hi ? hi : f); }

// A draw may move from the previous value by the tolerance of the new one.
float Tolerate(float x, float fOld, float t)
{
    const float hi = fOld + t * x;
    const float lo = fOld - t * x;
    if (x > hi) x = hi;
    if (x < lo) x = lo;
    return x;
}

const VnMatrix44& CurrentWorld(const VnSgTransformNode& node)
{
    return node.GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
}
} // namespace

// Turns a file name into a subtitle command. "speech/SID_0123_hello.wav" with duration 2.5 loses
// its folder, extension and tag, leaving "0123_hello", which gives "VnSidCommand::123||2.500000".
// A null name, or one without the tag, returns false and leaves out untouched.
bool VnAudioSpeechIdText(const char* pcFileName, float fDuration, VnString& out)
{
    if (!pcFileName || !VnStrContainsNoCase(pcFileName, "SID_")) return false;
    std::string name(pcFileName);
    const size_t uiSlash = name.find_last_of("/\\");
    if (uiSlash != std::string::npos) name.erase(0, uiSlash + 1);
    // The folder has to be gone before this search, or a dot in a folder name could cut the text
    // in the wrong place.
    const size_t uiDot = name.find_last_of('.');
    if (uiDot != std::string::npos) name.erase(uiDot);
    std::string rest;
    for (size_t i = 0; i < name.size();) {
        // The length test comes first so that the three characters after i exist. The casts to
        // unsigned char are needed because toupper is undefined for negative char values.
        if (i + 4 <= name.size() && std::toupper(static_cast<unsigned char>(name[i])) == 'S' &&
            std::toupper(static_cast<unsigned char>(name[i + 1])) == 'I' &&
            std::toupper(static_cast<unsigned char>(name[i + 2])) == 'D' && name[i + 3] == '_') {
            i += 4;
            continue;
        }
        rest += name[i++];
    }
    // Leading decimal digits, with a sign; 0 when there are none.
    const int iId = static_cast<int>(std::strtol(rest.c_str(), nullptr, 10));
    // The longest result is 14 characters of prefix, 11 for the smallest int, 2 bars and 47 for
    // the largest negative float, 74 in all, so the text is never cut.
    char ac[96];
    std::snprintf(ac, sizeof(ac), "VnSidCommand::%d||%f", iId, static_cast<double>(fDuration));
    out = VnString(ac);
    return true;
}

// Does nothing unless the definition, the subtitle manager and the message manager are all
// present, so a program without subtitles still plays the sound. AnimatorChannelStep calls it
// after a successful Play.
void VnSgAudioNode::SendSpeechId()
{
    VnApplicationBase* pApp = VnGetApplication();
    VnDefAudioNode* pDef = GetAudioDefinition();
    VnManagerBase* pSubtitles = pApp ? pApp->FindManagerByClassId(VN_CLASSID("VNAM")) : nullptr;
    VnMessageManager* pMessages = VnMessageManager::GetInstance();
    if (!pDef || !pSubtitles || !pMessages) return;
    VnString text;
    if (!VnAudioSpeechIdText(pDef->GetAudioFilename().GetCStr(), pDef->m_data.m_fDuration, text)) return;
    VnMessage message;
    message.SetTarget(pSubtitles);
    message.SetText(text);
    pMessages->Deliver(message);
}

// Advances a linear congruential generator modulo 2^32 and returns a multiple of 0.001 from 0 to
// 0.999, never 1. From state 1 the new state is 2745024, its upper half is 41, and the draw is
// 0.041.
float VnAudioRandomDraw()
{
    uint32_t uiOld = g_uiRandomState.load(std::memory_order_relaxed);
    uint32_t uiNew = 0;
    // When another thread has moved the state in between, the failed exchange reloads uiOld and
    // the step is computed again, so two threads never consume the same step. Relaxed order is
    // enough because no other data is published through this word.
    do {
        uiNew = uiOld * 214013u + 2531011u;
    } while (!g_uiRandomState.compare_exchange_weak(uiOld, uiNew, std::memory_order_relaxed));
    const uint32_t uiValue = (uiNew >> 16) & 0x7FFFu;
    return static_cast<float>(uiValue % 1000u) / 1000.0f;
}

// The same seed repeats the same numbers, but which node receives which number still depends on
// the order in which the two threads draw.
void VnAudioSeedRandom(uint32_t uiSeed) { g_uiRandomState.store(uiSeed, std::memory_order_relaxed); }

// The source starts out on the node's own definition; CreateVoice later points it at the sound
// shared by the definition node.
VnSgAudioNode::VnSgAudioNode() { m_source.m_pDefinition = &m_definition; }

// The voice holds a pointer to m_source, so it is destroyed here, before the members go, and under
// the lock that UpdatePlaying holds while using it.
VnSgAudioNode::~VnSgAudioNode()
{
    VnSpinLockGuard lock(m_uiVoiceLock);
    m_pVoice.reset();
}

VnDefAudioNode* VnSgAudioNode::GetAudioDefinition() const { return VnNodeAs<VnDefAudioNode>(GetDefinition()); }

bool VnSgAudioNode::InPlayingList() const
{
    // The links belong to the list lock; the word is set and cleared with them and
    // may be read from either thread.
    return m_uiInPlayingList.load() != 0;
}

// The definition's setting wins whenever there is one; the node's own member counts only for an
// instance without a definition.
int VnSgAudioNode::IgnoresPause() const
{
    if (const VnDefAudioNode* d = GetAudioDefinition()) return d->GetData().m_uiIgnorePause == 1 ? 1 : 0;
    return m_uiIgnorePause;
}

// ---------------------------------------------------------------------------
// Attributes

void VnSgAudioNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    ms_pTypeRecord->SetIcon("Icons/VnAudioNode.bmp");
    // The names are added in this order as the value names of CurrentState, which is bound to
    // m_uiState, so a state that is added or moved in the enumeration needs the same change here.
    static const char* const s_apcStates[] = {"Vn_SgAn_Suspended",
                                              "Vn_SgAn_WaitingToPlay",
                                              "Vn_SgAn_SetDelay",
                                              "Vn_SgAn_Initialise",
                                              "Vn_SgAn_TriggerCoinditionsNotMet",
                                              "Vn_SgAn_WaitingForDelay",
                                              "Vn_SgAn_LeadIn",
                                              "Vn_SgAn_LeadOut",
                                              "Vn_SgAn_Playing",
                                              "Vn_SgAn_Recalculate",
                                              "Vn_SgAn_Kill",
                                              "Vn_SgAn_Inactive",
                                              "Vn_SgAn_WaitingForAnimTrigger"};
    VnAudioNodeRuntime& r = m_runtime;
    const auto [group, add, bit, adds, bits] = VnAudioAttributeRows(pTable, &r.m_uiFlags);
    group("Information");
    bits(VN_ATTR_UINT32 | VN_ATTR_TRANSIENT | VN_ATTR_READONLY,
         {{"IsInitialised", 0}, {"IsOnFirstPlay", 1}, {"IsPaused", 2}, {"IsPlaying", 3}, {"IsLoaded", 6}});
    add("InactiveCounter", VN_ATTR_UINT32 | VN_ATTR_TRANSIENT | VN_ATTR_READONLY, &r.m_uiInactiveCounter);
    group("Current Status");
    adds(VN_ATTR_FLOAT | VN_ATTR_TRANSIENT | VN_ATTR_READONLY, {{"CurrentPitch", &m_source.m_fCurrentPitch},
                                                                {"CurrentVolume", &m_source.m_fCurrentVolume},
                                                                {"CurrentPan", &m_source.m_fCurrentPan}});
    add("CurrentTriggerCount", VN_ATTR_UINT32 | VN_ATTR_READONLY, &r.m_uiCurrentTriggerCount);
    adds(VN_ATTR_FLOAT | VN_ATTR_TRANSIENT | VN_ATTR_READONLY, {{"CurrentTriggerDelay", &r.m_fCurrentTriggerDelay},
                                                                {"CurrentLeadTime", &r.m_fCurrentLeadTime},
                                                                {"CurrentMinDist", &m_source.m_fMinDistance},
                                                                {"CurrentMaxDist", &m_source.m_fMaxDistance},
                                                                {"CurrentLeadInTime", &r.m_fCurrentLeadInTime},
                                                                {"CurrentLeadOutTime", &r.m_fCurrentLeadOutTime}});
    if (VnAttribute* pState =
            add("CurrentState", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT, &m_uiState))
        for (const char* pc : s_apcStates) pState->GetValueNames().Add(VnString(pc));
    group("Trigger Characteristics");
    bit("AutoRetrigger", 0x10405, 15);
    add("TriggerLimit", VN_ATTR_UINT32, &r.m_uiTriggerLimit);
    bit("ResetTiggerLimitWhenInactive", 0x10405, 16);
    group("Basic Override Multipliers");
    add("PitchMul", VN_ATTR_FLOAT, &m_fPitchMul);
    add("VolumeMul", VN_ATTR_FLOAT | VN_ATTR_PRESENT_EDITOR_10, &m_fVolumeMul);
    add("PanBias", VN_ATTR_FLOAT, &r.m_fPanBias);
    group("Range Override Multipliers");
    adds(VN_ATTR_FLOAT | VN_ATTR_PRESENT_EDITOR_10,
         {{"MinDistMul", &r.m_fMinDistMul}, {"MaxDistMul", &r.m_fMaxDistMul}});
    group("Lead Override Multipliers");
    adds(VN_ATTR_FLOAT | VN_ATTR_PRESENT_EDITOR_10, {{"LeadInMul", &r.m_fLeadInMul}, {"LeadOutMul", &r.m_fLeadOutMul}});
    group("Calculate Overrides");
    bits(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, {{"InitDelayFromDefFlag", 7},
                                                                    {"VolumeFromDefRange", 11},
                                                                    {"PanFromDefRange", 12},
                                                                    {"PitchFromDefPitchRange", 13},
                                                                    {"DelayFromDefDelayRange", 14}});
    group("Inheritance");
    bits(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT,
         {{"InheritPitch", 9}, {"InheritVolume", 8}, {"InheritPan", 10}});
    // The whole flag word is declared as well, hidden and not transient, so a read can bring in
    // stale status bits; ReadAttributes clears them after the base class has read the row.
    add("m_uiFlags", VN_ATTR_UINT32 | VN_ATTR_HIDDEN, &r.m_uiFlags);
}

// ---------------------------------------------------------------------------
// Parameters

void VnSgAudioNode::ResetFromDefinition(const VnAudioDefData& d)
{
    m_runtime.m_uiTriggerLimit = 0;
    m_runtime.m_uiCurrentTriggerCount = 0;
    m_runtime.m_uiFlags &= ~(VN_ANF_IS_PAUSED | VN_ANF_IS_PLAYING);
    m_runtime.m_uiFlags |= VN_ANF_START;
    m_uiState.store(Vn_SgAn_WaitingToPlay);
    m_runtime.m_fPitchBase = d.m_fPitch;
    m_runtime.m_fPanBase = d.m_fPan;
    m_runtime.m_fVolumeBase = d.m_fVolume;
}

// One draw serves pan, volume, pitch and delay, so they move together: a draw near 0 puts each of
// them near the low end of its range. A value whose range flag is clear falls back to the authored
// one.
void VnSgAudioNode::ChooseRandomValues(const VnAudioDefData& d)
{
    VnAudioNodeRuntime& r = m_runtime;
    const float w = VnAudioRandomDraw();
    // The old values have to be saved before the authored ones overwrite them, since Tolerate
    // measures from the previous draw.
    const float fOldPitch = r.m_fPitchBase, fOldPan = r.m_fPanBase, fOldVolume = r.m_fVolumeBase;
    r.m_fPitchBase = d.m_fPitch;
    r.m_fPanBase = d.m_fPan;
    r.m_fVolumeBase = d.m_fVolume;
    const float t = d.m_fRangeTolerance;
    if (r.Has(VN_ANF_PAN_FROM_DEF_RANGE)) {
        float fSpan = d.m_fLeftPan + d.m_fRightPan;
        if (fSpan < 2.0f) fSpan = 2.0f;
        const float x = fSpan * w - d.m_fLeftPan + d.m_fPan;
        r.m_fPanBase = Clamp(Tolerate(x, fOldPan, t), -1.0f, 1.0f);
    }
    if (r.Has(VN_ANF_VOLUME_FROM_DEF_RANGE)) {
        float fRange = d.m_fMaxVolume - d.m_fMinVolume;
        if (fRange < 0.0f) fRange = 0.0f;
        // With volumes 0.5 to 1.0, an authored volume of 0.8 and a draw of 0.5, x is 0.75 * 0.8 =
        // 0.6. If the old volume was 0.8 and the tolerance 0.1, the lower bound is 0.74, and 0.74
        // is kept.
        const float x = (fRange * w + d.m_fMinVolume) * d.m_fVolume;
        r.m_fVolumeBase = Clamp(Tolerate(x, fOldVolume, t), 0.0f, 1.0f);
    }
    if (r.Has(VN_ANF_PITCH_FROM_DEF_RANGE)) {
        float fRange = d.m_fMaxPitch - d.m_fMinPitch;
        // A maximum below the minimum counts as an empty range, so the draw gives the minimum
        // instead of running backwards.
        if (fRange < 0.0f) fRange = 0.0f;
        const float x = (fRange * w + d.m_fMinPitch) * d.m_fPitch;
        r.m_fPitchBase = Tolerate(x, fOldPitch, t);
    }
    // The initial delay applies only to the first play, and only when both node and definition ask
    // for it; Play clears the first-play flag once a start gets through. Later draws use the
    // repeat delay.
    const bool bInitial = r.Has(VN_ANF_INIT_DELAY_FROM_DEF) && d.Has(VN_ADF_USE_INITIAL_DELAY);
    const bool bFirst = r.Has(VN_ANF_IS_ON_FIRST_PLAY) && bInitial;
    const float fMin = bFirst ? d.m_fMinInitialDelay : d.m_fMinRepeatDelay;
    const float fMax = bFirst ? d.m_fMaxInitialDelay : d.m_fMaxRepeatDelay;
    // A first play draws its delay even when the delay range flag is clear. Otherwise the delay is
    // left as it was. With a range of 2 to 6 and a draw of 0.25 the wait is 3.
    if (r.Has(VN_ANF_DELAY_FROM_DEF_RANGE) || bFirst) {
        float fRange = fMax - fMin;
        if (fRange < 0.0f) fRange = 0.0f;
        r.m_fCurrentTriggerDelay = fRange * w + fMin;
    }
}

// Derives the values the voice uses from base values, multipliers, distance, category and parent.
// It also stores the maximum distance that the condition tests read, so Play calls it before
// StartConditionsHold.
void VnSgAudioNode::ComputeCurrentValues(const VnMatrix44& world, const VnAudioDefData& d, VnSgNode* pParent)
{
    VnAudioNodeRuntime& r = m_runtime;
    const float fMinDist = r.m_fMinDistMul * d.m_fMinRadius;
    const float fMaxDist = r.m_fMaxDistMul * d.m_fMaxRadius;
    m_source.m_fMinDistance.store(fMinDist);
    m_source.m_fMaxDistance.store(fMaxDist);
    r.m_fCurrentLeadInTime = d.m_fLeadInTime * r.m_fLeadInMul;
    r.m_fCurrentLeadOutTime = d.m_fLeadOutTime * r.m_fLeadOutMul;
    VnAudioManagerBase* pManager = VnAudioManagerBase::GetInstance();
    float fGain = 1.0f;
    // Without the 3D flag, or without a manager to tell where the listener is, distance has no
    // effect and the gain stays 1.
    if (d.Has(VN_ADF_ATTENUATE_3D) && pManager) {
        const VnVector4 listener = pManager->GetListenerPosition();
        const double dx = static_cast<double>(listener.x) - world.vTran.x;
        const double dy = static_cast<double>(listener.y) - world.vTran.y;
        const double dz = static_cast<double>(listener.z) - world.vTran.z;
        const double s = dx * dx + dy * dy + dz * dz;
        const float fDist = s < VN_AUDIO_TINY_DISTANCE_SQ ? 0.0f : static_cast<float>(std::sqrt(s));
        // The gain falls in a straight line between the two radii: with 10 and 50, a listener at
        // 20 gets (40 - 10) / 40 = 0.75. Equal radii never reach the division, because no distance
        // lies strictly between them.
        if (fDist < fMinDist) fGain = 1.0f;
        // At the maximum distance itself the sound is silent too.
        if (fDist >= fMaxDist)
            fGain = 0.0f;
        else if (fDist > fMinDist && fDist < fMaxDist)
            fGain = ((fMaxDist - fMinDist) - (fDist - fMinDist)) / (fMaxDist - fMinDist);
        fGain = Clamp(fGain, 0.0f, 1.0f);
    }
    r.m_fDistanceGain = fGain;
    const float c = pManager ? pManager->GetCategoryVolume(d.m_uiCategory) : 1.0f;
    // The lead level is one of the factors, so a fade reaches the voice only when this runs again;
    // UpdatePlaying does so after moving the level. The clamp comes last, after the parent's
    // share.
    float fVolume = r.m_fLeadLevel * fGain;
    fVolume *= m_fVolumeMul.load();
    fVolume *= r.m_fVolumeBase;
    fVolume *= c;
    float fPan = r.m_fPanBase + r.m_fPanBias;
    VnClockManager* pClock = VnClockManager::GetInstance();
    float fPitch = r.m_fPitchBase * m_fPitchMul.load();
    fPitch *= GetLocalTimeScale();
    fPitch *= pClock ? pClock->GetTimeScale() : 1.0f;
    // A time scale of 0 would otherwise bring the pitch to 0. The floor is applied before the
    // parent's pitch is multiplied in.
    if (fPitch < 50.0f) fPitch = 50.0f;
    // Only a parent that is itself an audio node contributes, with the values it last stored. If
    // it has not been recomputed yet in this step, the child uses those of its previous
    // computation.
    if (pParent && r.Has(VN_ANF_INHERIT_VOLUME | VN_ANF_INHERIT_PITCH | VN_ANF_INHERIT_PAN))
        if (VnSgAudioNode* pAudio = VnNodeAs<VnSgAudioNode>(pParent)) {
            if (r.Has(VN_ANF_INHERIT_PITCH)) fPitch *= pAudio->m_source.m_fCurrentPitch.load();
            if (r.Has(VN_ANF_INHERIT_VOLUME)) fVolume *= pAudio->m_source.m_fCurrentVolume.load();
            if (r.Has(VN_ANF_INHERIT_PAN)) fPan += pAudio->m_source.m_fCurrentPan.load();
        }
    m_source.m_fCurrentPitch.store(fPitch);
    m_source.m_fCurrentPan.store(Clamp(fPan, -1.0f, 1.0f));
    m_source.m_fCurrentVolume.store(Clamp(fVolume, 0.0f, 1.0f));
    m_uiCategory = d.m_uiCategory;
}

namespace
{
// Left squared to save the root; callers compare it with the squared maximum distance. Without a
// manager it is 0, which counts as in range for any non-zero maximum.
float ListenerDistanceSq(const VnSgTransformNode& node)
{
    VnAudioManagerBase* pManager = VnAudioManagerBase::GetInstance();
    if (!pManager) return 0.0f;
    const VnVector4 listener = pManager->GetListenerPosition();
    const VnVector4& t = CurrentWorld(node).vTran;
    const float dx = listener.x - t.x, dy = listener.y - t.y, dz = listener.z - t.z;
    return dx * dx + dy * dy + dz * dz;
}

VnVector4 ListenerPoint()
{
    VnAudioManagerBase* pManager = VnAudioManagerBase::GetInstance();
    if (!pManager) return VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    VnVector4 point = pManager->GetListenerPosition();
    // With w at 1 the vector is a position, so a transform applied to it includes the translation.
    point.w = 1.0f;
    return point;
}
} // namespace

// Decides during lead-in and lead-out whether the sound should be heard. When both flags are set
// and there is a parent, the parent's volume alone decides: a listener beyond the maximum distance
// but inside the volume gives 1 here and 0 in StartConditionsHold.
int VnSgAudioNode::TriggerConditionsHold()
{
    const VnDefAudioNode* pDef = GetAudioDefinition();
    if (!pDef) return 0;
    const VnAudioDefData d = pDef->GetData();
    const float fMax = m_source.m_fMaxDistance.load();
    int iInRange = 1;
    if (d.Has(VN_ADF_TRIGGER_IN_RANGE)) iInRange = ListenerDistanceSq(*this) < fMax * fMax ? 1 : 0;
    if (d.Has(VN_ADF_TRIGGER_IN_PARENT_VOLUME) && GetParent()) {
        VnVector4 point = ListenerPoint();
        return GetParent()->ContainsPoint(point) ? 1 : 0;
    }
    return iInRange;
}

// Decides whether Play may start. The range test must pass before the parent's volume is asked, so
// both conditions have to hold. The comparison is strict, matching the gain, which is already 0 at
// the maximum distance. With neither flag set the answer is 1.
int VnSgAudioNode::StartConditionsHold()
{
    const VnDefAudioNode* pDef = GetAudioDefinition();
    if (!pDef) return 0;
    const VnAudioDefData d = pDef->GetData();
    const float fMax = m_source.m_fMaxDistance.load();
    int iInRange = 1;
    if (d.Has(VN_ADF_TRIGGER_IN_RANGE)) iInRange = ListenerDistanceSq(*this) < fMax * fMax ? 1 : 0;
    if (d.Has(VN_ADF_TRIGGER_IN_PARENT_VOLUME) && iInRange && GetParent()) {
        VnVector4 point = ListenerPoint();
        return GetParent()->ContainsPoint(point) ? 1 : 0;
    }
    return iInRange;
}

// Mind the sense of the result: 1 means keep playing, 0 means the sound has to end. With neither
// stop flag set it is 1, so the sound ends only with its buffer or by a command.
int VnSgAudioNode::StopConditionsHold()
{
    const VnDefAudioNode* pDef = GetAudioDefinition();
    if (!pDef) return 0;
    const VnAudioDefData d = pDef->GetData();
    const float fMax = m_source.m_fMaxDistance.load();
    int iInRange = 1;
    if (d.Has(VN_ADF_STOP_OUT_OF_RANGE)) iInRange = fMax * fMax > ListenerDistanceSq(*this) ? 1 : 0;
    if (d.Has(VN_ADF_STOP_NOT_IN_PARENT_VOLUME) && iInRange && GetParent()) {
        VnVector4 point = ListenerPoint();
        return GetParent()->ContainsPoint(point) ? 1 : 0;
    }
    return iInRange;
}

// ---------------------------------------------------------------------------
// Voice

int VnSgAudioNode::CreateVoice()
{
    VnAudioManager* pManager = VnAudioManager::GetDeviceManager();
    VnDefAudioNode* pDef = GetAudioDefinition();
    if (!pManager || !pManager->IsEnabled() || !pManager->GetDevice() || !pDef) return 0;
    // The sound as the definition holds it now (this may run on the audio thread).
    pDef->SyncVoiceDefinition();
    std::shared_ptr<VnSoundVoiceDefinition> sound = pDef->GetVoiceDefinition();
    if (sound->m_fileName.IsEmpty()) return 0;
    // The source keeps a share of the sound, so the definition node can move to another one while
    // this voice still uses the old. The pointer is read from m_held because sound is empty after
    // the move, and both are set before the voice is built on m_source.
    m_source.m_held = std::move(sound);
    m_source.m_pDefinition = m_source.m_held.get();
    std::unique_ptr<SoundVoice> voice;
    try {
        if (pDef->GetData().Has(VN_ADF_PLAY_3D))
            voice = std::make_unique<SoundVoice3D>(&m_source, pManager->GetDevice(), pManager->GetBufferSettings());
        else
            voice = std::make_unique<SoundVoice2D>(&m_source, pManager->GetDevice(), pManager->GetBufferSettings());
    } catch (const std::bad_alloc&) {
        // The node stays silent; it may try again when it is next played.
        VnLog("Sound \"%s\": not enough memory to play it; refused.", pDef->GetAudioFilename().GetCStr());
        return 0;
    }
    // The voice is still local here, so a failed load destroys it on return and the node never
    // owns a voice that is not loaded.
    if (!voice->Load()) return 0;
    m_pVoice = std::move(voice);
    m_runtime.m_uiFlags |= VN_ANF_IS_INITIALISED;
    return 1;
}

// Starts the voice directly, with no conditions, delay, trigger limit or lead-in, and needs no
// definition node. The choice between 3D and 2D matters only when a voice has to be built; an
// existing one is played as it is.
int VnSgAudioNode::PlayVoice(int i3D)
{
    VnAudioManager* pManager = VnAudioManager::GetDeviceManager();
    if (!pManager || !pManager->IsEnabled() || !pManager->GetDevice()) return 0;
    {
        VnSpinLockGuard lock(m_uiVoiceLock);
        if (!m_pVoice) {
            if (i3D)
                m_pVoice =
                    std::make_unique<SoundVoice3D>(&m_source, pManager->GetDevice(), pManager->GetBufferSettings());
            else
                m_pVoice =
                    std::make_unique<SoundVoice2D>(&m_source, pManager->GetDevice(), pManager->GetBufferSettings());
            if (!m_pVoice->Load()) {
                m_pVoice.reset();
                return 0;
            }
        }
        if (!m_pVoice->Play()) return 0;
        m_uiState.store(Vn_SgAn_Playing);
        m_runtime.m_uiFlags |= VN_ANF_IS_PLAYING;
        m_uiPaused.store(0);
    }
    // Added after the guard has gone out of scope. The audio thread takes the list lock first and
    // the voice lock inside it, so taking them the other way round here could deadlock.
    pManager->AddPlayingNode(this);
    return 1;
}

// ---------------------------------------------------------------------------
// Triggering and playing

int VnSgAudioNode::Trigger()
{
    if (!CommandsAllowed() || !GetAudioDefinition()) return 0;
    if (InPlayingList()) return 1;
    VnAudioNodeRuntime& r = m_runtime;
    if (m_uiState.load() == Vn_SgAn_LeadOut && r.m_fCurrentLeadInTime != 0.0f) {
        r.m_uiFlags |= VN_ANF_LEAD_OUT_REQUESTED;
        m_uiState.store(Vn_SgAn_LeadIn);
        r.m_fCurrentLeadTime = r.m_fCurrentLeadInTime - r.m_fCurrentLeadInTime * r.m_fLeadLevel;
        return 1;
    }
    if (r.Has(VN_ANF_IS_PLAYING)) return 0;
    ClearBaseFlagBits(VN_BF_PAUSED | VN_BF_AUDIO_LIMIT_REACHED);
    SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    // Update acts on this state, so it is set before the call, as are the base flags Update tests.
    m_uiState.store(Vn_SgAn_WaitingToPlay);
    Update();
    return 1;
}

// With the base flags cleared Update no longer restarts the node. A lead-out begun by Stop still
// finishes, because UpdatePlaying does not look at these flags.
int VnSgAudioNode::StopTrigger()
{
    Stop();
    ClearBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    return 1;
}

int VnSgAudioNode::StopPlaybackResult()
{
    const int iResult = Stop();
    // The rest of a pending delay is dropped, so the next Play waits only if its draw sets a new
    // delay.
    m_runtime.m_fCurrentTriggerDelay = 0.0f;
    return iResult;
}

// Handles the states in which nothing sounds yet; lead-in, playing and lead-out fall to the
// default branch and belong to UpdatePlaying.
void VnSgAudioNode::Update()
{
    const uint32_t uiNeed = VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE;
    if ((GetBaseFlags() & uiNeed) != uiNeed || !GameUpdating()) return;
    VnAudioManager* pManager = VnAudioManager::GetDeviceManager();
    if (!pManager || !pManager->IsEnabled()) return;
    VnDefAudioNode* pDef = GetAudioDefinition();
    if (!pDef) return;
    m_uiUpdateStamp.store(pManager->GetFrameCounter());
    switch (m_uiState.load()) {
    case Vn_SgAn_WaitingToPlay:
        // An index of -1 means no animator channel. With a channel the node is only parked here,
        // and AnimatorChannelStep starts it from its key.
        if (m_iAnimatorControlChannelIndex != -1)
            m_uiState.store(Vn_SgAn_WaitingForAnimTrigger);
        else
            Play(0);
        break;
    // Play is tried again on each update until the listener comes into range.
    case Vn_SgAn_TriggerCoinditionsNotMet:
        if (m_runtime.Has(VN_ANF_RESET_LIMIT_WHEN_INACTIVE)) m_runtime.m_uiCurrentTriggerCount = 0;
        Play(0);
        break;
    case Vn_SgAn_WaitingForDelay:
        // A delay of 0.05 with frames of 0.02 leaves 0.03, then 0.01, then less than 0, so the
        // third update plays. It is set to exactly 0 so that the delay test in Play lets it
        // through.
        m_runtime.m_fCurrentTriggerDelay -= VnGetFrameDeltaTime();
        if (m_runtime.m_fCurrentTriggerDelay > 0.0f) break;
        m_runtime.m_fCurrentTriggerDelay = 0.0f;
        Play(0);
        break;
    case Vn_SgAn_WaitingForAnimTrigger:
        AnimatorChannelStep();
        break;
    default:
        break;
    }
}

void VnSgAudioNode::AnimatorChannelStep()
{
    // The cached animator is counted by the transform node and forgotten when the node is detached.
    auto* pAnimator = VnNodeAs<VnSgAnimatorNode>(FindAnimator());
    const VnDefAnimatorNode* pRig = pAnimator ? pAnimator->GetAnimatorDefinition() : nullptr;
    if (!pRig || m_iAnimatorControlChannelIndex < 0) return;
    const uint32_t uiChannel = static_cast<uint32_t>(m_iAnimatorControlChannelIndex);
    if (uiChannel >= pRig->GetChannelTotal()) return;
    // The copy the update walk is writing: the streams below the animator have
    // sampled into it when the animator is this node's child, or a subtree before it.
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    uint32_t uiMask = 0;
    uint32_t uiVisibility = 0;
    if (!pAnimator->GetChannelRecordWords(uiBuffer, uiChannel, uiMask, uiVisibility)) return;
    // The mask tells whether the channel carries this component. Without it there is no key to
    // read, so the sound is neither started nor stopped.
    if (!(uiMask & (1u << VN_AUDIO_TRIGGER_COMPONENT))) return;
    if (pAnimator->GetRecords(uiBuffer)[uiChannel].f[VN_AUDIO_TRIGGER_COMPONENT] == 0.0f) {
        m_runtime.m_uiCurrentTriggerCount = 0;
        Stop();
        return;
    }
    // A key that stays non-zero starts the sound once; a zero key re-arms it.
    if (m_runtime.m_uiCurrentTriggerCount == 0 && Play(0) == 1) SendSpeechId();
}

// Takes the node from waiting to sounding. The gates come in a fixed order: range and volume, then
// delay, then trigger limit, and only then is a voice built and the trigger counted. A refusal
// returns 0 and usually leaves a state that tells Update how to go on.
int VnSgAudioNode::Play(int iRestart)
{
    VnAudioManager* pManager = VnAudioManager::GetDeviceManager();
    if (!pManager || !pManager->IsEnabled()) return 0;
    VnAudioNodeRuntime& r = m_runtime;
    if (iRestart && r.Has(VN_ANF_IS_PLAYING)) Stop();
    if (m_source.m_uiBufferPlaying.load() || m_uiInPlayingList.load() || InPlayingList()) return 1;
    // Resume takes the voice lock itself, so this has to come before the guard below.
    if (r.Has(VN_ANF_IS_PAUSED)) return Resume();
    bool bStarted = false;
    {
        VnSpinLockGuard lock(m_uiVoiceLock);
        VnDefAudioNode* pDef = GetAudioDefinition();
        if (r.Has(VN_ANF_IS_PLAYING) || !pDef) return 0;
        const VnAudioDefData d = pDef->GetData();
        // Only a fresh start draws. A retry after a delay or a failed range test arrives in
        // another state and keeps its values; drawing again would set a new delay each time and
        // the node might never play.
        if (m_uiState.load() == Vn_SgAn_WaitingToPlay) ChooseRandomValues(d);
        ComputeCurrentValues(CurrentWorld(*this), d, GetParent());
        if (!StartConditionsHold()) {
            m_uiState.store(Vn_SgAn_TriggerCoinditionsNotMet);
            return 0;
        }
        if (r.m_fCurrentTriggerDelay > 0.0f) {
            m_uiState.store(Vn_SgAn_WaitingForDelay);
            return 0;
        }
        // A limit of 0 is no limit. With a limit of 3 the count is 3 after the third start, and
        // the fourth is refused.
        if (r.m_uiTriggerLimit != 0 && r.m_uiCurrentTriggerCount >= r.m_uiTriggerLimit) {
            if (!r.Has(VN_ANF_RESET_LIMIT_WHEN_INACTIVE)) {
                // The limit is final here: without the enabled bit Update returns at once, so the
                // node stops asking until something enables it again.
                ClearBaseFlagBits(VN_BF_ENABLED);
                SyncWorldMatrixBuffers();
                return 0;
            }
            // For a definition that starts by range or parent volume, the limit holds until the
            // listener leaves, when UpdatePlaying or Update sets the count back to 0. For others
            // the count simply begins again.
            if (d.Has(VN_ADF_TRIGGER_IN_RANGE | VN_ADF_TRIGGER_IN_PARENT_VOLUME)) {
                SetBaseFlagBits(VN_BF_AUDIO_LIMIT_REACHED);
                return 0;
            }
            r.m_uiCurrentTriggerCount = 0;
        }
        if (!m_pVoice && !r.Has(VN_ANF_IS_INITIALISED) && !CreateVoice()) return 0;
        r.m_uiCurrentTriggerCount++;
        r.m_uiFlags &= ~VN_ANF_IS_ON_FIRST_PLAY;
        r.m_fLeadLevel = 1.0f;
        r.m_uiInactiveCounter = 0;
        if (r.m_fCurrentLeadInTime != 0.0f) {
            m_uiState.store(Vn_SgAn_LeadIn);
            r.m_fCurrentLeadTime = r.m_fCurrentLeadInTime;
        } else {
            m_uiState.store(Vn_SgAn_Playing);
        }
        // The voice was given m_source, and OnTransformUpdated fills its position from the world
        // matrix, so the matrix is refreshed first and the voice is played last.
        UpdateWorldMatrix();
        SyncWorldMatrixBuffers();
        OnTransformUpdated();
        if (!m_pVoice || !m_pVoice->Play()) return 0;
        r.m_uiFlags |= VN_ANF_IS_PLAYING;
        bStarted = true;
    }
    if (bStarted) pManager->AddPlayingNode(this);
    return bStarted ? 1 : 0;
}

// One step of a playing node: moves the lead or playing state on, then recomputes the values and
// hands them to the voice. Time advances by the manager's audio step, not by the frame time that
// Update uses.
void VnSgAudioNode::UpdatePlaying()
{
    VnDefAudioNode* pDef = GetAudioDefinition();
    if (!pDef) {
        // An instance with no definition plays its sound once.
        bool bEnded = false;
        {
            VnSpinLockGuard lock(m_uiVoiceLock);
            if (m_pVoice) m_pVoice->Update();
            // Noted under the lock and acted on outside it, because Stop takes the same lock.
            bEnded = !m_source.m_uiBufferPlaying.load();
        }
        if (bEnded) Stop();
        return;
    }
    VnAudioManager* pManager = VnAudioManager::GetDeviceManager();
    VnAudioNodeRuntime& r = m_runtime;
    if (!r.Has(VN_ANF_IS_PLAYING) || !pManager || !pManager->IsEnabled()) return;
    const VnAudioDefData d = pDef->GetData();
    const float dt = pManager->GetAudioTimeStep();
    // The step runs under the voice lock, which Stop, Pause and Resume hold on the
    // main thread: the lead values and flags they write are never changed under it.
    // Play and Stop take the lock themselves, so they run after it is released.
    enum class After
    {
        NOTHING,
        PLAY,
        STOP,
        KILL,
    };
    After eAfter = After::NOTHING;
    {
        VnSpinLockGuard lock(m_uiVoiceLock);
        if (!r.Has(VN_ANF_IS_PLAYING)) return; // stopped since the walk began
        switch (m_uiState.load()) {
        case Vn_SgAn_WaitingToPlay:
            eAfter = After::PLAY;
            break;
        case Vn_SgAn_TriggerCoinditionsNotMet:
            eAfter = After::STOP;
            break;
        case Vn_SgAn_LeadIn:
            if (TriggerConditionsHold()) {
                m_fLocalTime += dt;
                r.m_fCurrentLeadTime -= dt;
                // With a lead-in of 2.0 and 1.5 left, the level is 0.25. The last step usually
                // runs past the end, so the level is then set to exactly 1.
                r.m_fLeadLevel = (r.m_fCurrentLeadInTime - r.m_fCurrentLeadTime) / r.m_fCurrentLeadInTime;
                if (r.m_fCurrentLeadTime <= 0.0f) {
                    m_uiState.store(Vn_SgAn_Playing);
                    r.m_fLeadLevel = 1.0f;
                    r.m_fCurrentLeadTime = 0.0f;
                }
            } else {
                m_uiState.store(Vn_SgAn_LeadOut);
                // Starts the fade-out at the level the fade-in had reached, without a jump: at
                // level 0.25 with a lead-out of 4.0, 1.0 is left, and 1.0 / 4.0 is 0.25 again.
                r.m_fCurrentLeadTime = r.m_fLeadLevel * r.m_fCurrentLeadOutTime;
            }
            break;
        case Vn_SgAn_LeadOut:
            // A lead-out asked for by Stop runs to its end even while the listener is in range.
            // One caused by leaving the range turns back into a lead-in when the listener returns.
            if (!TriggerConditionsHold() || r.Has(VN_ANF_LEAD_OUT_REQUESTED)) {
                m_fLocalTime += dt;
                r.m_fCurrentLeadTime -= dt;
                r.m_fLeadLevel = r.m_fCurrentLeadOutTime > 0.0f ? r.m_fCurrentLeadTime / r.m_fCurrentLeadOutTime : 0.0f;
                if (r.m_fCurrentLeadTime <= 0.0f) {
                    r.m_fLeadLevel = 0.0f;
                    r.m_fCurrentLeadTime = 0.0f;
                    r.m_uiFlags &= ~VN_ANF_LEAD_OUT_REQUESTED;
                    // The state is still LeadOut when Stop runs, so Stop skips its fade branch and
                    // really ends the sound.
                    eAfter = After::STOP;
                }
            } else {
                m_uiState.store(Vn_SgAn_LeadIn);
                // Resumes the fade-in at the present level: with a lead-in of 2.0 and a level of
                // 0.25, 1.5 is left, which the lead-in formula turns back into 0.25.
                r.m_fCurrentLeadTime = r.m_fCurrentLeadInTime - r.m_fCurrentLeadInTime * r.m_fLeadLevel;
            }
            break;
        case Vn_SgAn_Playing:
            m_fLocalTime += dt;
            if (StopConditionsHold()) {
                // The buffer has run out. An auto-retriggering voice is played again directly,
                // which does not pass through Play and so adds nothing to the trigger count.
                if (!m_source.m_uiBufferPlaying.load()) {
                    if (r.Has(VN_ANF_AUTO_RETRIGGER) && m_pVoice)
                        m_pVoice->Play();
                    else
                        eAfter = After::STOP;
                }
                // A completed loop pass draws new values, so repeats of a looping sound can
                // differ. Both marks are cleared first, or the next step would draw again.
                if (r.Has(VN_ANF_IS_LOADED) || (m_source.m_uiStatus.load() & VN_AUDIO_STATUS_LOOP_PASSED)) {
                    m_fLocalTime = 0.0f;
                    m_source.m_uiStatus.fetch_and(~VN_AUDIO_STATUS_LOOP_PASSED);
                    r.m_uiFlags.fetch_and(~VN_ANF_IS_LOADED);
                    ChooseRandomValues(d);
                }
            } else {
                if (r.Has(VN_ANF_RESET_LIMIT_WHEN_INACTIVE)) r.m_uiCurrentTriggerCount = 0;
                m_uiState.store(Vn_SgAn_LeadOut);
                r.m_fCurrentLeadTime = r.m_fCurrentLeadOutTime;
                // Without a lead-out there is nothing to fade, so the sound is stopped in this
                // same step.
                if (r.m_fCurrentLeadOutTime == 0.0f) eAfter = After::STOP;
            }
            break;
        case Vn_SgAn_Kill:
            eAfter = After::KILL;
            break;
        default:
            break;
        }
    }
    if (eAfter == After::PLAY && !Play(0)) eAfter = After::STOP;
    if (eAfter == After::STOP || eAfter == After::KILL) {
        m_fLocalTime = 0.0f;
        Stop();
        if (eAfter == After::KILL) return;
    }
    // The lock was free while Play or Stop ran, so the main thread may have stopped the node
    // meanwhile; that is why the playing flag and the voice are tested again. After a stop the
    // values are still recomputed, but the voice is not updated.
    VnSpinLockGuard lock(m_uiVoiceLock);
    ComputeCurrentValues(CurrentWorld(*this), d, GetParent());
    if (r.Has(VN_ANF_IS_PLAYING) && m_pVoice) m_pVoice->Update();
    // The voice marks a completed loop pass in its own word; "IsLoaded" shows it until the next step draws.
    if (m_source.m_uiStatus.load() & VN_AUDIO_STATUS_LOOP_PASSED) r.m_uiFlags.fetch_or(VN_ANF_IS_LOADED);
}

// Either begins a lead-out or ends the sound. In the first case it returns 1 while the node is
// still playing and on the list; UpdatePlaying runs the fade and calls Stop again at its end. It
// returns 0 when a node with a definition is not playing.
int VnSgAudioNode::Stop()
{
    if (!GetAudioDefinition()) {
        // An instance with no definition stops at once.
        int iWasPlaying = 0;
        {
            VnSpinLockGuard lock(m_uiVoiceLock);
            const uint32_t uiState = m_uiState.exchange(Vn_SgAn_WaitingToPlay);
            iWasPlaying = (uiState == Vn_SgAn_LeadIn || uiState == Vn_SgAn_Playing) ? 1 : 0;
            if (m_pVoice) m_pVoice->Stop();
            m_runtime.m_uiFlags &= ~(VN_ANF_IS_PLAYING | VN_ANF_IS_PAUSED);
            m_uiPaused.store(0);
        }
        if (VnAudioManagerBase* pManager = VnAudioManagerBase::GetInstance())
            if (m_uiInPlayingList.load()) pManager->RemovePlayingNode(this);
        return iWasPlaying;
    }
    bool bRemove = false;
    {
        VnSpinLockGuard lock(m_uiVoiceLock);
        VnAudioManager* pManager = VnAudioManager::GetDeviceManager();
        VnAudioNodeRuntime& r = m_runtime;
        if (!r.Has(VN_ANF_IS_PLAYING) || !pManager || !pManager->IsEnabled()) return 0;
        const uint32_t uiState = m_uiState.load();
        if ((uiState == Vn_SgAn_LeadIn || uiState == Vn_SgAn_Playing) && r.m_fCurrentLeadOutTime != 0.0f) {
            // A sound still fading in is only partly up, so its lead-out is shortened by the level
            // reached; a fully playing one gets the whole time.
            r.m_fCurrentLeadTime =
                uiState == Vn_SgAn_LeadIn ? r.m_fLeadLevel * r.m_fCurrentLeadOutTime : r.m_fCurrentLeadOutTime;
            r.m_uiFlags |= VN_ANF_LEAD_OUT_REQUESTED;
            m_uiState.store(Vn_SgAn_LeadOut);
            return 1;
        }
        // The state goes back to WaitingToPlay below, which Update would turn into a new start.
        // Clearing the enabled bit prevents that, except for auto-retriggering nodes, which are
        // meant to start again, and animator-driven ones, which must keep watching their key.
        if (!r.Has(VN_ANF_AUTO_RETRIGGER) && m_iAnimatorControlChannelIndex == -1) ClearBaseFlagBits(VN_BF_ENABLED);
        if (m_pVoice) {
            m_pVoice->Stop();
            m_pVoice->ClearSpare();
        }
        r.m_uiFlags &= ~(VN_ANF_IS_PLAYING | VN_ANF_IS_PAUSED);
        m_uiPaused.store(0);
        m_uiState.store(Vn_SgAn_WaitingToPlay);
        bRemove = true;
    }
    // The list lock is taken outside the voice lock, as the audio thread does.
    if (bRemove)
        if (VnAudioManagerBase* pBase = VnAudioManagerBase::GetInstance()) pBase->RemovePlayingNode(this);
    return 1;
}

// Pausing twice returns 1 without touching the voice again. With a definition only a playing node
// can be paused; the state word is left alone, so the node goes on from the same state. Play sends
// a paused node to Resume.
int VnSgAudioNode::Pause()
{
    VnSpinLockGuard lock(m_uiVoiceLock);
    if (!GetAudioDefinition()) {
        if (m_uiPaused.exchange(1)) return 1;
        m_runtime.m_uiFlags |= VN_ANF_IS_PAUSED;
        return m_pVoice ? m_pVoice->Pause(1) : 1;
    }
    VnAudioManager* pManager = VnAudioManager::GetDeviceManager();
    if (!pManager || !pManager->IsEnabled() || !m_runtime.Has(VN_ANF_IS_PLAYING) || !m_pVoice) return 0;
    if (m_uiPaused.load()) return 1;
    m_uiPaused.store(1);
    m_runtime.m_uiFlags |= VN_ANF_IS_PAUSED;
    return m_pVoice->Pause(1);
}

// The mirror of Pause: a node that is playing but not paused returns 1, and one with a definition
// that is not playing returns 0.
int VnSgAudioNode::Resume()
{
    VnSpinLockGuard lock(m_uiVoiceLock);
    if (!GetAudioDefinition()) {
        if (!m_uiPaused.exchange(0)) return 1;
        m_runtime.m_uiFlags &= ~VN_ANF_IS_PAUSED;
        return m_pVoice ? m_pVoice->Pause(0) : 1;
    }
    VnAudioManager* pManager = VnAudioManager::GetDeviceManager();
    if (!pManager || !pManager->IsEnabled() || !m_runtime.Has(VN_ANF_IS_PLAYING) || !m_pVoice) return 0;
    if (!m_uiPaused.load()) return 1;
    m_uiPaused.store(0);
    m_runtime.m_uiFlags &= ~VN_ANF_IS_PAUSED;
    return m_pVoice->Pause(0);
}

int VnSgAudioNode::Reset()
{
    VnAudioManager* pManager = VnAudioManager::GetDeviceManager();
    VnDefAudioNode* pDef = GetAudioDefinition();
    if (!pManager || !pManager->IsEnabled() || !pDef) return 1;
    {
        // The audio thread reads the lead-out time while the node plays.
        VnSpinLockGuard lock(m_uiVoiceLock);
        // With no lead-out time the Stop below ends the sound at once instead of starting a fade.
        // The time is derived again by the next ComputeCurrentValues.
        m_runtime.m_fCurrentLeadOutTime = 0.0f;
    }
    if (m_runtime.Has(VN_ANF_IS_PLAYING)) Stop();
    VnSgTransformNode::Reset();
    // Comes after Stop, which returns early once the playing flag is clear; resetting first would
    // leave the voice sounding and the node on the list.
    ResetFromDefinition(pDef->m_data);
    m_fLocalTime = 0.0f;
    m_uiUpdateStamp.store(0);
    return 1;
}

// The base class reads first, since the rows it fills include the whole flag word; clearing the
// bits earlier would let the read set them again.
int VnSgAudioNode::ReadAttributes(VnAttribute* pElement)
{
    VnSgTransformNode::ReadAttributes(pElement);
    // None of the status bits can hold for a node just read.
    m_runtime.m_uiFlags &= ~(VN_ANF_IS_INITIALISED | VN_ANF_IS_ON_FIRST_PLAY | VN_ANF_IS_PAUSED | VN_ANF_IS_PLAYING);
    m_source.m_uiBufferPlaying.store(0);
    m_uiInPlayingList.store(0);
    return 0;
}

void VnSgAudioNode::Cleanup()
{
    {
        VnSpinLockGuard lock(m_uiVoiceLock);
        m_pVoice.reset();
    }
    VnSgTransformNode::Cleanup();
}

int VnSgAudioNode::Unlink(int iRecursive, int iFlag)
{
    Stop();
    return VnSgTransformNode::Unlink(iRecursive, iFlag);
}

// Passes the new position on to the voice. The world matrix is kept in two copies, and index ^ 1
// picks the other one. The motion is the difference between them, a distance per update and not a
// speed: x going from 4 to 5 gives a motion of 1 and a previous x of 4.
void VnSgAudioNode::OnTransformUpdated()
{
    VnSgTransformNode::OnTransformUpdated();
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    const VnVector4& t = GetWorldMatrix(uiBuffer).vTran;
    const VnVector4& p = GetWorldMatrix(uiBuffer ^ 1).vTran;
    m_afMotion[0] = t.x - p.x;
    m_afMotion[1] = t.y - p.y;
    m_afMotion[2] = t.z - p.z;
    m_afWorldPosition[0] = t.x;
    m_afWorldPosition[1] = t.y;
    m_afWorldPosition[2] = t.z;
    // Written without the voice lock, which Play holds around the transform update.
    for (int i = 0; i < 3; ++i) {
        m_source.m_afPreviousPosition[i] = m_afWorldPosition[i] - m_afMotion[i];
        m_source.m_afPosition[i] = m_afWorldPosition[i];
    }
}

// Reports the sound's reach as a box. The maximum distance is recomputed first, because it may
// never have been set on a node that has not played. Without a definition it returns 0 and leaves
// the box untouched.
int VnSgAudioNode::GetBounds(VnAabb& box)
{
    VnDefAudioNode* pDef = GetAudioDefinition();
    if (!pDef) return 0;
    const VnMatrix44& m = CurrentWorld(*this);
    ComputeCurrentValues(m, pDef->m_data, GetParent());
    const float R = m_source.m_fMaxDistance.load();
    const VnVector4* apRows[3] = {&m.vRowX, &m.vRowY, &m.vRowZ};
    float afMin[3] = {m.vTran.x, m.vTran.y, m.vTran.z};
    float afMax[3] = {m.vTran.x, m.vTran.y, m.vTran.z};
    for (int j = 0; j < 3; ++j)
        for (const VnVector4* pRow : apRows) {
            // Each matrix row moves a world axis by up to R times its component, either way, and
            // the smaller product goes to the minimum so that negative components work. With
            // unrotated unit rows, R = 10 and x = 3, the box runs from -7 to 13; turned by 45
            // degrees about one axis, it reaches about 14.14 to each side on the other two.
            const float e = (&pRow->x)[j];
            const float a = -R * e, b = R * e;
            afMin[j] += a < b ? a : b;
            afMax[j] += a < b ? b : a;
        }
    // The record's first pair is the sound's reach in its own space, the second the world box around it.
    box.Set(VnVector4(-R, -R, -R, 0.0f), VnVector4(R, R, R, 0.0f));
    box.m_vMin2 = VnVector4(afMin[0], afMin[1], afMin[2], 0.0f);
    box.m_vMax2 = VnVector4(afMax[0], afMax[1], afMax[2], 0.0f);
    return 1;
}

// Draws nothing itself; it refreshes the current values of a visible node, so that they follow the
// listener even while the sound is not playing.
void VnSgAudioNode::DebugRender()
{
    VnDefAudioNode* pDef = GetAudioDefinition();
    if (pDef && IsVisibleInCurrentCamera()) ComputeCurrentValues(CurrentWorld(*this), pDef->m_data, GetParent());
}
