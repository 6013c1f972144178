/*
 * Keeps the list of playing audio nodes, steps them from a worker thread and works out the volumes
 * of sixteen categories. On the main thread, Update stops nodes the scene no longer updates and
 * advances the play queue, and LateUpdate sends the listener to the device. On the worker, RunPass
 * reads the clock, steps a held snapshot of the list and recomputes the category volumes. The two
 * sides share atomics, spin locks over the list and the listener frame, and a mutex over fades.
 * Teardown has to stop the worker first, then the nodes, then the device.
 */
#include "audio/VnAudioManager.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "audio/VnAudioStreamReader.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnEditorMenu.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "platform/threads/VnThreadManager.h"

namespace
{
// The position in this table is the category number that indexes the per-category arrays, so
// reordering the names changes which volume each one means.
const char* const s_apcCategoryNames[16] = {"DEFAULT",    "MUSIC", "SFX",   "SPEECH", "AMBIENCE", "UI",
                                            "MUSICQUEUE", "USER0", "USER1", "USER2",  "USER3",    "USER4",
                                            "USER5",      "USER6", "USER7", "USER8"};
// User volume group each category starts in: MUSIC in 1, SPEECH in 3, the rest in 2. No category
// starts in group 0, because GetCategoryVolume applies that group to all of them.
const uint8_t s_auiStartGroups[16] = {2, 1, 2, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};

// The game's clock through the clock manager.
class ClockManagerClock : public VnAudioClock
{
public:
    // The instance is looked up on each call, so this clock can be made before a clock manager
    // exists. Until then it reads 0 and counts as running.
    double Now() override
    {
        VnClockManager* p = VnClockManager::GetInstance();
        return p ? p->GetClockTime() : 0.0;
    }
    bool IsPaused() override
    {
        VnClockManager* p = VnClockManager::GetInstance();
        return p && p->IsPaused();
    }
    // This clock is never suspended; the worker still asks, because m_pClock may point to another
    // clock.
    bool IsSuspended() override { return false; }
    uint32_t GetFrame() override
    {
        VnClockManager* p = VnClockManager::GetInstance();
        return p ? p->GetFrameCounter() : 0;
    }
    float GetFrameTime() override
    {
        VnClockManager* p = VnClockManager::GetInstance();
        return p ? p->GetFrameDelta() : 0.0f;
    }
};
} // namespace

// ---------------------------------------------------------------------------
// Listeners

void AudioListener::Update(VnAudioManagerBase&) {}

VnAudioDeviceListener::VnAudioDeviceListener(VnHostSoundDevice* pDevice) : m_pDevice(pDevice)
{
    // Starting from the device's own parameters keeps valid values in the fields that Update
    // doesn't fill.
    if (m_pDevice) m_pDevice->GetListener(&m_parameters);
}

void VnAudioDeviceListener::Update(VnAudioManagerBase& manager)
{
    if (!m_node) return;
    const int32_t iFrame = static_cast<int32_t>(manager.GetClock()->GetFrame());
    // The listener is sent once per frame; a second call with the same frame number ends here.
    if (iFrame == m_iLastFrame) return;
    m_iLastFrame = iFrame;
    if (!m_pDevice) return;
    // The node has two world matrices. The one at the update index is current, and uiBuffer ^ 1
    // picks the other, whose translation is subtracted from the current one to give the velocity.
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    const VnMatrix44& world = m_node->GetWorldMatrix(uiBuffer);
    const VnVector4& p = m_node->GetWorldMatrix(uiBuffer ^ 1).vTran;
    const VnVector4& t = world.vTran;
    // The device's axes are left-handed: x turns.
    m_parameters.vPosition = {-t.x, t.y, t.z};
    m_parameters.vVelocity = {-(t.x - p.x), t.y - p.y, t.z - p.z};
    m_parameters.vOrientFront = {-world.vRowZ.x, world.vRowZ.y, world.vRowZ.z};
    m_parameters.vOrientTop = {-world.vRowY.x, world.vRowY.y, world.vRowY.z};
    m_parameters.flDistanceFactor = m_parameters.flRolloffFactor = m_parameters.flDopplerFactor = 1.0f;
    // Deferred settings wait for the commit, so position, velocity and orientation take effect
    // together and no mix hears a half-moved listener.
    m_pDevice->SetListener(m_parameters, VN_DS3D_DEFERRED);
    m_pDevice->CommitDeferredSettings();
    // The manager gets the frame in the engine's own axes, without the turned x that the device
    // needs.
    const float afPosition[3] = {t.x, t.y, t.z};
    manager.SetListenerFrame(world, afPosition);
}

// ---------------------------------------------------------------------------
// The play queue

void VnAudioPlayQueueEntry::ApplyWeight()
{
    VnSgAudioNode* pNode = VnNodeAs<VnSgAudioNode>(m_node.Get());
    if (!pNode) return;
    // The weight goes in as a volume multiplier. A linked node needs nothing more here; an
    // unlinked one is updated by hand below, together with its children.
    pNode->m_fVolumeMul.store(m_fWeight);
    if (pNode->GetSgFlags() & VN_SGF_LINKED) return;
    // Holds the node through its own Update and the walk over its children, in case either drops
    // the last other reference.
    VnTNodeRef<VnSgAudioNode> hold(pNode);
    pNode->Update();
    if (VnSgNode* pChild = pNode->GetFirstChild()) pChild->UpdateTreeFiltered(VN_UPDATE_MASK, nullptr, 0);
}

void VnAudioPlayQueue::Push(VnSgNode* pNode, uint32_t uiBehaviour, float fFadeIn, float fFadeOut, float fDuration)
{
    VnPlayQueue::Push(pNode, uiBehaviour, fFadeIn, fFadeOut, fDuration);
    // A flush brings no sound of its own, so there is no multiplier to set. Any other pushed sound
    // starts at 0 and stays silent until ApplyWeight stores its entry's weight.
    if (uiBehaviour == FLUSH) return;
    if (VnSgAudioNode* pAudio = VnNodeAs<VnSgAudioNode>(pNode)) pAudio->m_fVolumeMul.store(0.0f);
}

// ---------------------------------------------------------------------------
// The manager base

VnAudioManagerBase::VnAudioManagerBase() : m_pDefaultClock(std::make_unique<ClockManagerClock>())
{
    SetName("VnAudioManager");
    SetPriority(VN_AUDIO_MANAGER_PRIORITY);
    for (int g = 0; g < 4; ++g) m_afUserVolume[g].store(0.7f);
    for (int k = 0; k < 16; ++k) {
        m_afCurrentVolume[k].store(1.0f);
        m_afOutputVolume[k].store(1.0f);
        m_afSetVolume[k].store(1.0f);
        m_auiUserGroup[k].store(s_auiStartGroups[k]);
        m_auiMuted[k].store(0);
    }
}

VnAudioManagerBase::~VnAudioManagerBase()
{
    VnSeams::RemoveAudioListener(this);
    // The worker has to be gone before the code below, which takes the playing list apart without
    // its lock while a pass could still be walking it.
    m_thread.Stop();
    m_playQueue.FreeLists();
    m_voiceList.RemoveAll();
    // Whatever is still linked loses its reference with the list.
    VnSgAudioNode* pNode = m_pPlayingHead;
    m_pPlayingHead = m_pPlayingTail = nullptr;
    while (pNode) {
        // The next pointer is read before ReleaseRef, which may destroy the node.
        VnSgAudioNode* pNext = pNode->m_pPlayNext;
        pNode->m_pPlayNext = pNode->m_pPlayPrev = nullptr;
        pNode->m_uiInPlayingList.store(0);
        pNode->ReleaseRef();
        pNode = pNext;
    }
}

VnAudioManagerBase* VnAudioManagerBase::GetInstance() { return VnNodeAs<VnAudioManagerBase>(ms_pInstance); }

VnAudioClock* VnAudioManagerBase::GetClock()
{
    // Made with the manager, before its thread can start: both threads only read it.
    return m_pClock ? m_pClock : m_pDefaultClock.get();
}

int VnAudioManagerBase::Open()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) {
        pApp->AddUpdateManager(this);
        pApp->AddLateUpdateManager(this);
    }
    if (AudioListener* pListener = CreateListener()) m_pListener = pListener;
    VnSeams::SetAudioListener(this);
    // Opening again puts volumes, mutes, groups and the fade back to their start values, so
    // anything set earlier has to be set again afterwards.
    m_fMasterVolume.store(1.0f);
    for (int g = 0; g < 4; ++g) m_afUserVolume[g].store(0.7f);
    for (int k = 0; k < 16; ++k) {
        m_afCurrentVolume[k].store(1.0f);
        m_afOutputVolume[k].store(1.0f);
        m_afSetVolume[k].store(1.0f);
        m_auiMuted[k].store(0);
        m_auiUserGroup[k].store(s_auiStartGroups[k]);
    }
    m_fFadeDuration.store(0.0f);
    m_fFadeElapsed.store(0.0f);
    m_uiFadeActive.store(0);
    m_uiFadeHold.store(0);
    m_uiFadeDirection.store(1);
    // A worker that still has its thread is left alone, so a repeated Open doesn't start a second
    // one. The target must be set before the thread can run, and the volumes above are already in
    // place for its first pass.
    if (m_bThreadEnabled && !m_thread.HasThread()) {
        m_thread.Rearm();
        m_thread.SetTarget(this);
        VnApplication* pApp = VnGetPlatformApplication();
        VnThreadManager* pThreads = pApp ? pApp->GetThreadManager() : nullptr;
        if (pThreads) {
            pThreads->AddNamedWorker(&m_thread, "Audio");
        } else {
            m_thread.SetName("Audio");
            m_thread.Start();
        }
    }
    return 1;
}

void VnAudioManagerBase::Cleanup()
{
    m_thread.Stop();
    // Every instance leaves the list at its second Stop at the latest; one
    // that refuses is unlinked here, so the loop always ends.
    for (;;) {
        // The reference keeps the node alive when leaving the list drops the list's own one. Stop
        // is called outside the lock, because unlinking goes through RemovePlayingNode, which
        // takes the same lock.
        VnNodeRef head;
        {
            VnSpinLockGuard lock(m_uiPlayingLock);
            head = m_pPlayingHead;
        }
        if (!head) break;
        VnSgAudioNode* pNode = static_cast<VnSgAudioNode*>(head.Get());
        pNode->Stop();
        if (pNode->m_uiInPlayingList.load()) pNode->Stop();
        if (pNode->m_uiInPlayingList.load()) RemovePlayingNode(pNode);
    }
    VnSeams::RemoveAudioListener(this);
    // m_pListener points at an object owned by this vector, so the two are cleared together;
    // otherwise LateUpdate would call a destroyed listener.
    m_aListeners.clear();
    m_pListener = nullptr;
    VnManagerBase::Cleanup();
}

int VnAudioManagerBase::Reset()
{
    m_uiFrameCounter.store(0);
    // The queue is emptied first, so it holds no waiting sounds while the playing ones are
    // stopped. StopAllPlaying then gives each node one Stop, and StopAllSounds cuts off the play
    // calls' instances that are still linked after it.
    m_playQueue.FreeLists();
    StopAllPlaying();
    StopAllSounds();
    return VnManagerBase::Reset();
}

void VnAudioManagerBase::Update()
{
    // This must run before the counter moves on. With the counter at 7, a node updated since the
    // last call carries stamp 7 and one that was missed carries an older number; counting first
    // would make them all look stale.
    StopStaleNodes();
    m_uiFrameCounter.fetch_add(1);
    m_playQueue.Update(GetClock()->GetFrameTime());
}

void VnAudioManagerBase::LateUpdate()
{
    if (m_pListener) m_pListener->Update(*this);
}

void VnAudioManagerBase::SetListenerFrame(const VnMatrix44& world, const float* pfPosition)
{
    // The matrix and position are several words each; the lock keeps a reader on the other thread
    // from getting half of an old frame and half of a new one.
    VnSpinLockGuard lock(m_uiListenerLock);
    m_listenerMatrix = world;
    m_afListenerPosition[0] = pfPosition[0];
    m_afListenerPosition[1] = pfPosition[1];
    m_afListenerPosition[2] = pfPosition[2];
    m_afListenerPosition[3] = 0.0f;
}

VnMatrix44 VnAudioManagerBase::GetListenerMatrix() const
{
    VnSpinLockGuard lock(m_uiListenerLock);
    return m_listenerMatrix;
}

VnVector4 VnAudioManagerBase::GetListenerPosition() const
{
    VnSpinLockGuard lock(m_uiListenerLock);
    return VnVector4(m_afListenerPosition[0], m_afListenerPosition[1], m_afListenerPosition[2], 0.0f);
}

void VnAudioManagerBase::StopStaleNodes()
{
    // Stale nodes are gathered under the list lock and stopped after it is released, so Stop never
    // runs inside the lock. The references keep them alive in between.
    std::vector<VnNodeRef> stale;
    {
        VnSpinLockGuard lock(GetListLock());
        for (VnNodeBase* p = GetFirstSgNode(); p; p = NextSg(p)) {
            VnSgAudioNode* pNode = VnNodeAs<VnSgAudioNode>(p);
            // Only nodes that hang under a parent are judged by their stamp; a parentless one may
            // go on playing with an old stamp.
            if (!pNode || !pNode->GetParent()) continue;
            const uint32_t uiState = pNode->m_uiState.load();
            // Nodes in other states are passed over, even when their stamp is old.
            if ((uiState == Vn_SgAn_LeadIn || uiState == Vn_SgAn_Playing) &&
                pNode->m_uiUpdateStamp.load() != m_uiFrameCounter.load())
                stale.emplace_back(pNode);
        }
    }
    for (VnNodeRef& node : stale) static_cast<VnSgAudioNode*>(node.Get())->Stop();
}

void VnAudioManagerBase::RunJob(void*)
{
    // A stop request is noticed only here, so one more sleep and one more pass may follow it.
    while (m_thread.KeepRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        std::this_thread::yield();
        RunPass();
    }
}

void VnAudioManagerBase::RunPass()
{
    // The clock comes first because a fade in UpdateCategories advances by the time step measured
    // here. Categories come last, so a node that asks for its category volume during this pass
    // gets the result of the pass before.
    UpdateClock();
    UpdatePlayingNodes();
    UpdateCategories();
}

void VnAudioManagerBase::UpdateClock()
{
    VnAudioClock* pClock = GetClock();
    if (pClock->IsPaused()) return;
    const double dNow = pClock->Now();
    // A stored time of 0 means there is no earlier reading, so the first pass only records the
    // time. After that, readings of 10.0 and 10.016 give a step of 0.016.
    if (m_dAudioTime != 0.0) m_fAudioTimeStep.store(static_cast<float>(dNow - m_dAudioTime));
    m_dAudioTime = dNow;
}

void VnAudioManagerBase::SnapshotPlaying(std::vector<VnNodeRef>& out, bool bPassHolds)
{
    out.clear();
    VnSpinLockGuard lock(m_uiPlayingLock);
    // The references are taken under the lock, so a node that is removed a moment later still
    // exists while the caller walks the copy.
    for (VnSgAudioNode* p = m_pPlayingHead; p; p = p->m_pPlayNext) out.emplace_back(p);
    // Holds are counted before the lock is released, so no node can leave the list between being
    // copied and being held. A caller that passes true must give back one hold per entry, as
    // UpdatePlayingNodes does.
    if (bPassHolds)
        for (VnNodeRef& ref : out) static_cast<VnSgAudioNode*>(ref.Get())->m_uiPassHolds.fetch_add(1);
}

void VnAudioManagerBase::UpdatePlayingNodes()
{
    VnAudioClock* pClock = GetClock();
    const bool bHeld = pClock->IsPaused() || pClock->IsSuspended();
    // The vector is a member so that its storage is reused from pass to pass; clearing it at the
    // end drops the node references.
    SnapshotPlaying(m_walk, true);
    if (!bHeld) AudioPassHook();
    for (VnNodeRef& ref : m_walk) {
        VnSgAudioNode* pNode = static_cast<VnSgAudioNode*>(ref.Get());
        // The node stays held until its step is over, even when the step takes it out of the
        // list: the main thread reuses a node only once no pass holds it.
        struct Release
        {
            VnSgAudioNode* p;
            ~Release() { p->m_uiPassHolds.fetch_sub(1); }
        } release{pNode};
        // The release object exists by now, so this continue gives the hold back too.
        if (!pNode->m_uiInPlayingList.load()) continue; // left the list since the snapshot
        if (bHeld) {
            // While the game is held, a node that ignores pauses is stepped as usual unless it was
            // paused itself. All others are paused, again on each pass for as long as the hold
            // lasts.
            if (pNode->IgnoresPause() && !pNode->IsPaused())
                pNode->UpdatePlaying();
            else
                pNode->Pause();
        } else {
            // Resume need not end the pause, so the state is asked again before the node is
            // stepped.
            if (pNode->IsPaused()) pNode->Resume();
            if (!pNode->IsPaused()) pNode->UpdatePlaying();
        }
    }
    m_walk.clear();
}

void VnAudioManagerBase::UpdateCategories()
{
    // The fade is spread over several atomics; the mutex keeps this pass from seeing
    // FadeCategories halfway through changing them.
    std::lock_guard<std::mutex> lock(m_fadeLock);
    if (m_uiFadeActive.load()) {
        float fElapsed = m_fFadeElapsed.load();
        const float fDuration = m_fFadeDuration.load();
        if (fElapsed < fDuration) {
            fElapsed += m_fAudioTimeStep.load();
            // Clamping makes the last step land exactly on the end of the fade, where the factor
            // is 1 or 0.
            if (fElapsed > fDuration) fElapsed = fDuration;
            m_fFadeElapsed.store(fElapsed);
            const float t = fDuration > 1e-7f ? fElapsed / fDuration : 1.0f;
            const float g = m_uiFadeDirection.load() ? t : 1.0f - t;
            const uint32_t uiMask = m_uiFadeMask.load();
            // Categories outside the mask keep their current volume for as long as the fade is
            // active; even a new set volume reaches them only afterwards.
            for (int k = 0; k < 16; ++k)
                if (uiMask & (1u << k)) {
                    // With 0.5 of 2 seconds gone, t is 0.25: a category set to 0.8 stands at 0.2
                    // when fading in and at 0.6 when fading out.
                    float v = m_afSetVolume[k].load() * g;
                    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
                    m_afCurrentVolume[k].store(v);
                }
        } else if (!m_uiFadeHold.load()) {
            // Without a hold, a finished fade hands the volumes back to the smoothing below, which
            // pulls them toward their set values. A fade-out that has to stay silent therefore
            // needs uiHold, which keeps the fade active and the volumes where they are.
            m_uiFadeActive.store(0);
        }
    } else {
        // Each pass closes 30% of the gap to the set volume: from 0 toward 1 it goes 0.3, 0.51,
        // 0.657. The rate depends on the number of passes, not on the measured time step.
        for (int k = 0; k < 16; ++k) {
            const float c = m_afCurrentVolume[k].load();
            m_afCurrentVolume[k].store(c + (m_afSetVolume[k].load() - c) * 0.3f);
        }
    }
    // Speech skips this scale, so lowering it quiets everything else beneath the voices.
    const float fScale = m_fNonSpeechScale.load();
    for (int k = 0; k < 16; ++k)
        m_afOutputVolume[k].store(k == VN_AUDIO_CAT_SPEECH ? m_afCurrentVolume[k].load()
                                                           : m_afCurrentVolume[k].load() * fScale);
}

void VnAudioManagerBase::FadeCategories(uint32_t uiFadeIn, float fSeconds, uint32_t uiHold, uint32_t uiMask)
{
    std::lock_guard<std::mutex> lock(m_fadeLock);
    // The hold and the mask are replaced on every call, even when the running fade is otherwise
    // left as it is. That is how a hold can be lifted from a finished fade.
    m_uiFadeHold.store(uiHold);
    m_uiFadeMask.store(uiMask);
    auto start = [&] {
        m_uiFadeDirection.store(uiFadeIn);
        m_uiFadeActive.store(1);
        m_fFadeDuration.store(fSeconds);
        m_fFadeElapsed.store(0.0f);
    };
    if (!m_uiFadeActive.load()) {
        start();
        return;
    }
    // A fade already going the requested way continues with its own length and position; fSeconds
    // is ignored.
    if ((m_uiFadeDirection.load() != 0) == (uiFadeIn != 0)) return;
    const float fDuration = m_fFadeDuration.load();
    // A fade of no length is complete.
    const float f = fDuration > 0.0f ? m_fFadeElapsed.load() / fDuration : 1.0f;
    m_uiFadeDirection.store(uiFadeIn);
    if (f > 1.0f) {
        start();
        return;
    }
    // Turning a fade around keeps the volume where it is. A 2 second fade-in at 1.5 has f = 0.75;
    // reversed over 4 seconds it starts at 0.25 * 4 = 1 second, where the fade-out factor is also
    // 0.75.
    m_fFadeDuration.store(fSeconds);
    m_fFadeElapsed.store((1.0f - f) * fSeconds);
}

int VnAudioManagerBase::SilenceCategories()
{
    // Only the current volumes drop to 0. The set volumes stay, so with no fade active the
    // following passes bring the sound back up.
    for (int k = 0; k < 16; ++k) m_afCurrentVolume[k].store(0.0f);
    return 0;
}

void VnAudioManagerBase::SetCategoryUserVolume(uint32_t k, uint8_t g)
{
    // An index out of range is ignored here and in the other setters, so nothing is written past
    // the arrays.
    if (k < 16 && g < 4) m_auiUserGroup[k].store(g);
}

void VnAudioManagerBase::SetUserVolume(uint32_t g, float fVolume)
{
    if (g < 4) m_afUserVolume[g].store(fVolume);
}

void VnAudioManagerBase::SetCategoryVolume(uint32_t k, float fVolume)
{
    if (k < 16) m_afSetVolume[k].store(fVolume);
}

void VnAudioManagerBase::SetCategoryMuted(uint32_t k, uint32_t uiFlag)
{
    if (k < 16) m_auiMuted[k].store(uiFlag);
}

void VnAudioManagerBase::SetAllCategoriesMuted(uint32_t uiFlag)
{
    for (int k = 0; k < 16; ++k) m_auiMuted[k].store(uiFlag);
}

float VnAudioManagerBase::GetCategoryUserVolume(uint32_t k) const
{
    // The masks keep both indices inside their arrays, so category 17 reads category 1 instead of
    // failing.
    return m_afUserVolume[m_auiUserGroup[k & 15].load() & 3].load();
}

float VnAudioManagerBase::GetCategoryOutput(uint32_t k) const
{
    // The flag silences a category only when it is exactly 1.
    return m_auiMuted[k & 15].load() == 1 ? 0.0f : m_afOutputVolume[k & 15].load();
}

float VnAudioManagerBase::GetCategoryVolume(uint32_t k) const
{
    // User group 0 and the master volume scale all categories, on top of each category's own
    // output and group. With the start values that is 0.7 * 1.0 * (1.0 * 0.7) = 0.49.
    const float a = m_afUserVolume[0].load() * m_fMasterVolume.load();
    const float b = GetCategoryOutput(k) * GetCategoryUserVolume(k);
    return a * b;
}

const char* VnAudioManagerBase::GetCategoryName(uint32_t k) const { return s_apcCategoryNames[k < 16 ? k : 0]; }

int32_t VnAudioManagerBase::GetCategoryIndex(const char* pcName) const
{
    // A null or unknown name gives -1, and the comparison is case sensitive.
    if (!pcName) return -1;
    for (int32_t k = 0; k < 16; ++k)
        if (std::strcmp(pcName, s_apcCategoryNames[k]) == 0) return k;
    return -1;
}

void VnAudioManagerBase::SetCategoryVolumes(const float* pfVolumes)
{
    if (!pfVolumes) return;
    // The array must hold sixteen floats in category order. They become targets, and the audible
    // volumes approach them over the next passes.
    for (int k = 0; k < 16; ++k) m_afSetVolume[k].store(pfVolumes[k]);
}

void VnAudioManagerBase::GetCategoryVolumes(float* pfOut) const
{
    if (!pfOut) return;
    // These are the set volumes, not the faded or smoothed ones, so saving them in the middle of a
    // fade and passing them to SetCategoryVolumes later loses nothing.
    for (int k = 0; k < 16; ++k) pfOut[k] = m_afSetVolume[k].load();
}

void VnAudioManagerBase::SetListenerCamera(VnNodeBase* pCamera)
{
    // A camera that isn't a transform node turns into null here, which leaves the listener without
    // a node; the device then keeps the last frame it was sent.
    SetListenerNode(VnNodeAs<VnSgTransformNode>(pCamera));
}

void VnAudioManagerBase::SetListenerNode(VnSgTransformNode* pNode)
{
    if (m_pListener) m_pListener->m_node = pNode;
}

int VnAudioManagerBase::HasListenerNode() const { return m_pListener && m_pListener->m_node ? 1 : 0; }

AudioListener* VnAudioManagerBase::CreateListener()
{
    // The vector owns the listener. Its address stays the same when the vector grows, so the
    // returned pointer is good until Cleanup clears the list.
    m_aListeners.push_back(std::make_unique<AudioListener>());
    return m_aListeners.back().get();
}

void VnAudioManagerBase::AddPlayingNode(VnSgAudioNode* pNode)
{
    if (!pNode) return;
    VnSpinLockGuard lock(m_uiPlayingLock);
    if (pNode->m_uiInPlayingList.load()) return; // linked once only
    // The list owns one reference per linked node, given back by RemovePlayingNode or, for what is
    // left at the end, by the destructor.
    pNode->AddRef();
    pNode->m_uiInPlayingList.store(1);
    pNode->m_pPlayPrev = nullptr;
    // New nodes go in at the head, and a running pass works on its snapshot, so a node added now
    // gets its first step in the next pass.
    pNode->m_pPlayNext = m_pPlayingHead;
    if (m_pPlayingHead) m_pPlayingHead->m_pPlayPrev = pNode;
    m_pPlayingHead = pNode;
    if (!m_pPlayingTail) m_pPlayingTail = pNode;
    m_uiPlayingCount.fetch_add(1);
}

void VnAudioManagerBase::RemovePlayingNode(VnSgAudioNode* pNode)
{
    if (!pNode) return;
    bool bRelease = false;
    {
        VnSpinLockGuard lock(m_uiPlayingLock);
        // Tells whether the node is linked at all. A node alone in the list has no neighbours, so
        // only the comparison with the head finds it. An unlinked node falls through, which makes
        // a second removal harmless.
        if (pNode->m_pPlayNext || pNode->m_pPlayPrev || m_pPlayingHead == pNode) {
            if (pNode->m_pPlayPrev) pNode->m_pPlayPrev->m_pPlayNext = pNode->m_pPlayNext;
            if (pNode->m_pPlayNext) pNode->m_pPlayNext->m_pPlayPrev = pNode->m_pPlayPrev;
            if (m_pPlayingHead == pNode) m_pPlayingHead = pNode->m_pPlayNext;
            if (m_pPlayingTail == pNode) m_pPlayingTail = pNode->m_pPlayPrev;
            pNode->m_pPlayNext = pNode->m_pPlayPrev = nullptr;
            m_uiPlayingCount.fetch_sub(1);
            bRelease = true;
        }
        pNode->m_uiInPlayingList.store(0);
    }
    // Done after the lock is released, because this may be the last reference and the node's
    // destruction shouldn't run inside a spin lock.
    if (bRelease) pNode->ReleaseRef();
}

void VnAudioManagerBase::PauseAllPlaying()
{
    std::vector<VnNodeRef> walk;
    // Pause, Resume and Stop run on a snapshot outside the lock, so a node may leave the list
    // during its own call.
    SnapshotPlaying(walk);
    for (VnNodeRef& r : walk) static_cast<VnSgAudioNode*>(r.Get())->Pause();
}

void VnAudioManagerBase::ResumeAllPlaying()
{
    std::vector<VnNodeRef> walk;
    SnapshotPlaying(walk);
    for (VnNodeRef& r : walk) static_cast<VnSgAudioNode*>(r.Get())->Resume();
}

void VnAudioManagerBase::StopAllPlaying()
{
    std::vector<VnNodeRef> walk;
    SnapshotPlaying(walk);
    // Each node gets a single Stop here. As some leave the list only at their second, nodes can
    // still be linked when this returns.
    for (VnNodeRef& r : walk) static_cast<VnSgAudioNode*>(r.Get())->Stop();
}

// ---------------------------------------------------------------------------
// The device's manager

VnAudioManager::VnAudioManager() = default;

VnAudioManager::~VnAudioManager()
{
    // The voices' buffers go before the device that mixes them.
    m_thread.Stop();
}

VnAudioManager* VnAudioManager::GetDeviceManager() { return VnNodeAs<VnAudioManager>(ms_pInstance); }

int VnAudioManager::Open()
{
    VnAudioManagerBase::Open();
    SetBaseFlagBits(VN_BF_ENABLED);
    if (!m_pDevice) {
        int32_t iResult = VN_DS_OK;
        // VN_SOUND_DEVICE chooses the output: "virtual" takes the virtual one, "none" makes no
        // device, and any other value or an unset variable takes SDL.
        const char* pcDevice = std::getenv("VN_SOUND_DEVICE");
        const VnHostSoundOutput eOutput =
            pcDevice && std::strcmp(pcDevice, "virtual") == 0 ? VnHostSoundOutput::VIRTUAL : VnHostSoundOutput::SDL;
        if (!(pcDevice && std::strcmp(pcDevice, "none") == 0)) m_pDevice = VnHostSoundDevice::Create(eOutput, &iResult);
    }
    if (m_pDevice) {
        m_pDevice->SetCooperativeLevel(nullptr, VN_DSSCL_PRIORITY);
    } else {
        // Open still returns 1 in this case. The missing device shows only in the cleared enabled
        // bit and in a null m_pDevice, which the methods below test.
        ClearBaseFlagBits(VN_BF_ENABLED);
        VnLog("Audio: no sound device; the game runs without sound");
    }
    // On a first open the base Open ran before there was a device, so its CreateListener call gave
    // null. This second call makes the listener that drives the device.
    if (AudioListener* pListener = CreateListener()) m_pListener = pListener;
    return 1;
}

int VnAudioManager::Close()
{
    // Nothing may drive a voice on the device once it is gone.
    m_thread.Stop();
    StopAllPlaying();
    m_pDevice.reset();
    return VnAudioManagerBase::Close();
}

AudioListener* VnAudioManager::CreateListener()
{
    if (!m_pDevice) return nullptr;
    // The listener keeps a bare pointer to the device, so the device must outlive every Update
    // made through it.
    m_aListeners.push_back(std::make_unique<VnAudioDeviceListener>(m_pDevice.get()));
    return m_aListeners.back().get();
}

int VnAudioManager::EnableReverb()
{
    if (!m_pDevice) return 0;
    // The default preset, the best quality, then the large hall.
    m_pDevice->SetReverb(0, 3);
    m_pDevice->SetReverb(28, 3);
    m_uiReverb = 28;
    return 1;
}

VnSoundBufferSettings VnAudioManager::GetBufferSettings() const
{
    VnSoundBufferSettings settings;
    // The flag is read on each call, so a change made in the editor reaches only settings that are
    // asked for afterwards.
    settings.m_uiForceSoftware = m_bDSoundLocForceSoftwareOn;
    return settings;
}

int VnAudioManager::LoadSoundData(VnSoundVoiceDefinition& def)
{
    // A sound that cannot get its memory is refused by name, and the definition keeps the sound it had:
    // everything is read into new storage before anything of the definition changes.
    try {
        return ReadSoundData(def);
    } catch (const std::bad_alloc&) {
        VnLog("Audio: sound \"%s\": not enough memory to load it; refused.", def.m_fileName.GetCStr());
        return 0;
    }
}

int VnAudioManager::ReadSoundData(VnSoundVoiceDefinition& def)
{
    std::unique_ptr<AudioStreamReader> reader(VnOpenSoundReader(def.m_fileName.GetCStr()));
    if (!reader) {
        VnLog("Audio: sound \"%s\" not found; it plays silence", def.m_fileName.GetCStr());
        return 0;
    }
    const uint32_t uiSize = reader->GetSize();
    const VnHostWaveFormat format = *reader->GetFormat();
    // The low three bits of the flags hold the channel count and the rest is kept: 0x19 reloaded
    // from a stereo file becomes 0x1A.
    uint32_t uiFlags = (def.m_uiFlags & ~7u) | (format.nChannels & 7u);
    // A module renders without end: it is always streamed.
    if (reader->IsEndless()) uiFlags |= VN_AUDIO_DEF_STREAMING;
    std::unique_ptr<uint8_t[]> block;
    if (!(uiFlags & VN_AUDIO_DEF_STREAMING)) {
        reader->Rewind();
        // Voices copy the sound when they are made, so the old block may go once the new one is whole.
        block.reset(new uint8_t[uiSize ? uiSize : 1]);
        const uint32_t uiRead = uiSize ? reader->Read(block.get(), uiSize) : 0;
        // A read that comes up short leaves zeros at the end instead of uninitialised memory. An
        // empty sound still gets a block of one byte, so its data pointer isn't null.
        if (uiRead < uiSize) std::memset(block.get() + uiRead, 0, uiSize - uiRead);
    }
    def.m_fPitch = static_cast<float>(format.nSamplesPerSec);
    def.m_uiFlags = uiFlags;
    // -1 stands for an unknown length and stays when the format gives no byte rate. Otherwise
    // 176400 bytes at 88200 bytes per second give 2 seconds.
    def.m_fDuration = -1.0f;
    if (format.nAvgBytesPerSec)
        def.m_fDuration = static_cast<float>(uiSize) / static_cast<float>(format.nAvgBytesPerSec);
    def.m_uiSize = uiSize;
    if (block) {
        def.m_pOwned = std::move(block);
        def.m_uiOwnedBytes = uiSize;
        def.m_pData = def.m_pOwned.get();
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Editor menu, test volumes and the debug overlay

// The test volumes are the live atomic words: the editor writes them as floats.
static_assert(sizeof(std::atomic<float>) == sizeof(float) && std::atomic<float>::is_always_lock_free);

void VnAudioManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    // When the table isn't this type's own, only the base manager's rows are added and the
    // record's icons and category are left alone.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) {
        VnAudioManagerBase::DeclareAttributes(pTable, pMenu);
        return;
    }
    ms_pTypeRecord->SetIcon("Icons/VnAudioNode.bmp");
    ms_pTypeRecord->SetIcon2("Icons/VnAudioNode.bmp");
    ms_pTypeRecord->SetCategory("Audio");
    if (pMenu) {
        VnMenuItem* pAudio = pMenu->AddSubMenu("Audio Menu");
        pAudio->AddItem("Add Director Node", 1, 1, 1, VN_CLASSID("VDID"));
        pAudio->AddItem("Add Audio Node", 1, 1, 1, VN_CLASSID("VAUD"));
    }
    pTable->AddChild(VnAttributeDesc("Test Volumes ( Not Saved )", VnAttributeType(VN_ATTR_PRESENT_GROUP), nullptr));
    pTable->AddChild(VnAttributeDesc("MasterVolume",
                                     VnAttributeType(VN_ATTR_FLOAT | VN_ATTR_PRESENT_EDITOR_10 | VN_ATTR_TRANSIENT),
                                     &m_fMasterVolume));
    pTable->AddChild(VnAttributeDesc("m_bDSoundLocDeferOn", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_TRANSIENT),
                                     &m_bDSoundLocDeferOn));
    pTable->AddChild(VnAttributeDesc("m_bDSoundLocForceSoftwareOn", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_TRANSIENT),
                                     &m_bDSoundLocForceSoftwareOn));
    // These rows are bound to the current volumes, not the set ones, so with no fade active an
    // edited value moves back toward the set volume over the next passes.
    for (int k = 0; k < 16; ++k)
        pTable->AddChild(VnAttributeDesc(s_apcCategoryNames[k],
                                         VnAttributeType(VN_ATTR_FLOAT | VN_ATTR_PRESENT_EDITOR_10 | VN_ATTR_TRANSIENT),
                                         &m_afCurrentVolume[k]));
}

void VnAudioManagerBase::DebugRender()
{
    VnOverlayServices& overlay = VnSeams::Overlay();
    auto text = [&overlay](uint32_t uiColour, float x, float y, const char* pc) {
        overlay.DrawScreenText(uiColour, VnVector4(x, y, 0.0f, 0.0f), 0, pc, -1);
    };
    constexpr uint32_t GREEN = 0xFF00FF00u, RED = 0xFFFF0000u, WHITE = 0xFFFFFFFFu, GREY = 0x80FFFFFFu;
    // The lock is held for the whole drawing because the list is walked directly. Nothing called
    // from here may add or remove a playing node, and the worker waits for its next snapshot
    // meanwhile.
    VnSpinLockGuard lock(m_uiPlayingLock);
    VnApplication* pApp = VnGetPlatformApplication();
    if (pApp && pApp->GetDisplaySettings()->m_uiHosted == 1)
        for (VnSgAudioNode* p = m_pPlayingHead; p; p = p->m_pPlayNext) p->DebugRender();
    // The three columns are the current, set and output volume of each category.
    text(GREEN, 220.0f, 80.0f, "Volum Targt Final");
    char ac[256];
    for (uint32_t k = 0; k < 16; ++k) {
        const float y = 100.0f + 20.0f * static_cast<float>(k);
        const uint32_t uiMuted = m_auiMuted[k].load();
        const uint32_t uiColour = uiMuted ? RED : GREEN;
        text(uiColour, 100.0f, y, s_apcCategoryNames[k]);
        std::snprintf(ac, sizeof(ac), "%i", static_cast<int>(uiMuted));
        text(uiColour, 160.0f, y, ac);
        const float fCurrent = m_afCurrentVolume[k].load();
        std::snprintf(ac, sizeof(ac), "%0.3f %0.3f %0.3f", fCurrent, m_afSetVolume[k].load(),
                      m_afOutputVolume[k].load());
        text(uiColour, 220.0f, y, ac);
        // The marker slides with the current volume, from x 500 at 0 through 600 at 0.5 to 700 at
        // 1.
        text(uiColour, 500.0f + 200.0f * fCurrent, y, "<>");
    }
    std::snprintf(ac, sizeof(ac), "Cat:%s", "MASTER");
    text(WHITE, 10.0f, 500.0f, ac);
    std::snprintf(ac, sizeof(ac), "Vol:%2.2f", m_fMasterVolume.load());
    text(WHITE, 150.0f, 500.0f, ac);
    float y = 530.0f;
    for (uint32_t k = 0; k < 16; ++k) {
        // Walking the list once per category groups the sounds by category; those of a muted one
        // are left out.
        if (m_auiMuted[k].load()) continue;
        for (VnSgAudioNode* p = m_pPlayingHead; p; p = p->m_pPlayNext) {
            p->DebugRender();
            if (p->m_uiCategory != k) continue;
            float fPercent = 0.0f;
            const uint32_t uiSize = p->m_definition.m_uiSize;
            // A sound of no known size (a module, an empty file) shows 0 rather than a division by zero.
            if (p->m_pVoice && uiSize) fPercent = static_cast<float>(p->m_pVoice->GetPlayedBytes()) * 100.0f / uiSize;
            const char* pcName = (p->GetName() && *p->GetName()) ? p->GetName() : "NoName";
            std::snprintf(ac, sizeof(ac),
                          " Cat[%d]:%2.2f CurrPitch:%2.2f (Mul:%2.2f) Vol:%2.2f, Percent:%2.2f Name:%s  ",
                          static_cast<int>(k), GetCategoryOutput(k), p->m_source.m_fCurrentPitch.load(),
                          p->m_fPitchMul.load(), p->m_source.m_fCurrentVolume.load(), fPercent, pcName);
            text(GREY, 100.0f, y, ac);
            p->DebugRender();
            y += 15.0f;
        }
    }
}

// ---------------------------------------------------------------------------
// Playing sounds without placing a node

VnTNodeRef<VnDefAudioNode> VnAudioManagerBase::CreateAudioDef()
{
    VnTNodeRef<VnDefAudioNode> definition(new VnDefAudioNode());
    RegisterAudioDef(*definition);
    return definition;
}

void VnAudioManagerBase::RegisterAudioDef(VnDefAudioNode& definition)
{
    char ac[32];
    // The counter gives each definition its own name, such as AudioDef5, under which
    // PlaySoundByName can look it up.
    std::snprintf(ac, sizeof(ac), "AudioDef%u", m_uiAudioDefCounter++);
    definition.SetName(ac);
    AddDefNodeLast(&definition);
}

namespace
{
// Returns the first instance that can be used again, or null when all are busy. PlaceInstance then
// makes a new one, so the same sound triggered twice in quick succession overlaps itself instead
// of being cut off.
VnSgAudioNode* FindIdleInstance(VnDefAudioNode* pDefinition)
{
    const Vn_TArray<VnSgNode*>& instances = pDefinition->GetInstances();
    for (uint32_t i = 0; i < instances.GetCount(); ++i) {
        VnSgAudioNode* pNode = VnNodeAs<VnSgAudioNode>(instances[i]);
        // Only the play calls' own instances carry the definition's key; one
        // placed in a scene or made by other code is never taken over.
        if (!pNode || pNode->GetInstanceKey() == VN_CLASSID_UNKNOWN) continue;
        if (pNode->GetInstanceKey() != pDefinition->GetInstanceKey()) continue;
        if (pNode->GetExtFlags() & VN_EF_PENDING_DELETE) continue;
        // Neither playing nor still held by an audio pass, which would compute it while it moves.
        if (!pNode->FreeForReuse()) continue;
        return pNode;
    }
    return nullptr;
}
} // namespace

VnSgAudioNode* VnAudioManagerBase::PlaceInstance(VnDefAudioNode* pDefinition, const float* pfPosition)
{
    if (!pDefinition) return nullptr;
    // A definition gets its key at its first play. This must come before the search, which
    // recognises the play calls' instances by that same key.
    if (pDefinition->GetInstanceKey() == VN_CLASSID_UNKNOWN) pDefinition->SetInstanceKey(m_uiInstanceKey++);
    VnSgAudioNode* pNode = FindIdleInstance(pDefinition);
    if (!pNode) {
        VnTNodeRef<VnSgNode> created;
        if (!pDefinition->CreateInstance(created, 0, nullptr, nullptr, 1) || !created) return nullptr;
        pNode = VnNodeAs<VnSgAudioNode>(created.Get());
        if (!pNode) return nullptr;
        pNode->SetInstanceKey(pDefinition->GetInstanceKey());
        // StopAllSounds walks this list, so an instance that isn't added here would be missed by
        // it.
        m_voiceList.Add(pNode);
    }
    // Without a position the sound is placed at the origin.
    const float x = pfPosition ? pfPosition[0] : 0.0f;
    const float y = pfPosition ? pfPosition[1] : 0.0f;
    const float z = pfPosition ? pfPosition[2] : 0.0f;
    // The local and world matrices are both written by hand, because PlaySound triggers the node
    // at once, before a scene update could derive one from the other. The sync that follows keeps
    // a reused instance's old place from lingering in the second world buffer.
    if (VnMatrix44* pLocal = pNode->GetLocalMatrixForEdit()) pLocal->vTran.Set(x, y, z, 1.0f);
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    pNode->GetWorldMatrixForWrite(uiBuffer).vTran.Set(x, y, z, 1.0f);
    pNode->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    pNode->SyncWorldMatrixBuffers();
    pNode->OnTransformUpdated();
    return pNode;
}

VnSgAudioNode* VnAudioManagerBase::PlaySound(VnDefAudioNode* pDefinition, const float* pfPosition)
{
    VnSgAudioNode* pNode = PlaceInstance(pDefinition, pfPosition);
    if (pNode) pNode->Trigger();
    return pNode;
}

VnSgAudioNode* VnAudioManagerBase::PlaySoundQueued(VnDefAudioNode* pDefinition, const float* pfPosition,
                                                   uint32_t uiQueue, uint32_t uiBehaviour, float fFadeIn,
                                                   float fFadeOut, float fDuration)
{
    // The manager has one queue.
    if (uiQueue != 0) return nullptr;
    // A flush takes no sound, so the definition isn't looked at and the null returned here doesn't
    // mean failure.
    if (uiBehaviour == FLUSH) {
        m_playQueue.Push(nullptr, uiBehaviour, fFadeIn, fFadeOut, fDuration);
        return nullptr;
    }
    VnSgAudioNode* pNode = PlaceInstance(pDefinition, pfPosition);
    // Unlike PlaySound, this doesn't trigger the node; starting it is left to the queue.
    if (pNode) m_playQueue.Push(pNode, uiBehaviour, fFadeIn, fFadeOut, fDuration);
    return pNode;
}

VnSgAudioNode* VnAudioManagerBase::PlaySoundByName(VnString name, const float* pfPosition)
{
    VnNodeRef found;
    // The reference in found keeps the definition alive until the sound has been placed and
    // triggered.
    if (!FindDefNodeByName(found, name.GetCStr()) || !found) return nullptr;
    VnDefAudioNode* pDefinition = VnNodeAs<VnDefAudioNode>(found.Get());
    return pDefinition ? PlaySound(pDefinition, pfPosition) : nullptr;
}

int VnAudioManagerBase::StopQueue(uint32_t uiQueue, int iFade, float fFadeTime)
{
    if (uiQueue != 0) return 0;
    m_playQueue.StopAll(iFade, fFadeTime);
    return 1;
}

VnSgAudioNode* VnAudioManagerBase::GetLastQueuedSound(uint32_t)
{
    VnPlayQueueEntry* pLast = nullptr;
    // The list is followed to its end to find the last entry. An empty queue, or a last entry that
    // isn't an audio node, gives null.
    for (VnPlayQueueEntry* p = m_playQueue.GetFirst(); p; p = p->m_pNext) pLast = p;
    return pLast ? VnNodeAs<VnSgAudioNode>(pLast->m_node.Get()) : nullptr;
}

void VnAudioManagerBase::StopAllSounds()
{
    // Only instances made by the play calls are in this list. Sounds placed in a scene aren't
    // touched here; StopAllPlaying reaches those.
    for (int i = 0; i < m_voiceList.GetCount(); ++i)
        if (VnSgAudioNode* pNode = VnNodeAs<VnSgAudioNode>(m_voiceList.GetAt(i)))
            if (pNode->m_uiInPlayingList.load()) pNode->StopPlayback();
    m_voiceList.RemoveAll();
}
