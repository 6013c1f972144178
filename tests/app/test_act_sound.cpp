// What the episode's acts sound like to a player, measured on the mixer's own
// output: the program runs headless with the sound device on its virtual
// clock (VN_SOUND_DEVICE=virtual), which the test moves on by 1/30 s of output
// with each 1/30 s frame of the game's clock, and the captured samples are
// measured in windows of 100 ms. Each act, its first 30 s with the hero
// standing still: its music and ambience sound (not the near silence of
// spoken lines alone), and nothing reaches full scale. Act 2's stealth music
// loops for as long as she hides, and the sentry's alarm brings the chase
// music; the guard's shot sounds. The pause menu's close leaves no tone behind (its sweeps, held with
// the game's clock, once sounded all together as the game ran again).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/VnAdventureGame_AudioManager.h"
#include "audio/VnAudioManager.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/memory/VnSpinLock.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnMetramanNodes.h"
#include "game/minigames/VnAdventureGame_MiniGameBase.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "host/sound/VnHostSound.h"
#include "script/VnLuaScriptNodes.h"
#include "tests/support/engine/VnTestActPlay.h"
#include "tests/support/engine/VnTestDataFolder.h"

using namespace vn_test_act;

namespace
{
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
constexpr int kFramesPerSecond = 30;
constexpr int kStillFrames = 30 * kFramesPerSecond;
// A window carries sound when a sample reaches -60 dBFS (33 of 32768): the acts were digital zero but for their
// spoken lines.
constexpr int kSoundingPeak = 33;

VnHostSoundDevice* Device()
{
    VnAudioManager* pAudio = VnAudioManager::GetDeviceManager();
    return pAudio ? pAudio->GetDevice() : nullptr;
}

// The output of one frame of the game's clock (1/30 s) mixed and captured.
void AdvanceOneFrame()
{
    if (VnHostSoundDevice* pDevice = Device()) pDevice->Advance(pDevice->GetOutputRate() / kFramesPerSecond);
}

struct Measure
{
    int iWindows = 0;
    int iSounding = 0;
    int iPeak = 0;
    int iFullScale = 0;
    double dLoudestWindowRms = 0.0;
};

// Adds the captured stereo samples' whole windows of 100 ms from frame uiFrom on to m; answers the frame after
// the last window taken, where the next call goes on (so a play measured every frame reads each sample once).
size_t MeasureOnto(Measure& m, size_t uiFrom)
{
    const VnHostSoundDevice* pDevice = Device();
    if (!pDevice) return uiFrom;
    const std::vector<int16_t>& c = pDevice->GetCaptured();
    const size_t uiWindow = pDevice->GetOutputRate() / 10 * 2;
    size_t w = uiFrom * 2;
    for (; w + uiWindow <= c.size(); w += uiWindow) {
        int iPeak = 0;
        double dSquares = 0.0;
        for (size_t i = w; i < w + uiWindow; ++i) {
            const int v = std::abs(static_cast<int>(c[i]));
            iPeak = std::max(iPeak, v);
            dSquares += static_cast<double>(v) * v;
            if (v >= 32767) ++m.iFullScale;
        }
        ++m.iWindows;
        if (iPeak >= kSoundingPeak) ++m.iSounding;
        m.iPeak = std::max(m.iPeak, iPeak);
        m.dLoudestWindowRms = std::max(m.dLoudestWindowRms, std::sqrt(dSquares / static_cast<double>(uiWindow)));
    }
    return w / 2;
}

// The captured stereo samples from frame uiFrom on, in windows of 100 ms.
Measure MeasureFrom(size_t uiFrom)
{
    Measure m;
    MeasureOnto(m, uiFrom);
    return m;
}

size_t CapturedFrames()
{
    const VnHostSoundDevice* pDevice = Device();
    return pDevice ? pDevice->GetCaptured().size() / 2 : 0;
}

// The name of the definition of the sound the music queue plays last ("" when it holds none).
std::string QueuedMusic()
{
    VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance();
    VnSgAudioNode* pNode = pAudio ? pAudio->GetLastQueuedSound(0) : nullptr;
    VnDefAudioNode* pDefinition = pNode ? pNode->GetAudioDefinition() : nullptr;
    return pDefinition ? pDefinition->GetNameOrNoName() : "";
}

// Whether an instance of the audio definition of that name plays.
bool SoundPlays(const char* pcDefinition)
{
    VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance();
    VnNodeRef found;
    if (!pAudio || !pAudio->FindDefNodeByName(found, pcDefinition)) return false;
    auto* pDefinition = VnNodeAs<VnDefAudioNode>(found.Get());
    if (!pDefinition) return false;
    const Vn_TArray<VnSgNode*>& instances = pDefinition->GetInstances();
    for (uint32_t i = 0; i < instances.GetCount(); ++i)
        if (auto* p = VnNodeAs<VnSgAudioNode>(instances[i]); p && (p->GetFlags() & VN_ANF_IS_PLAYING)) return true;
    return false;
}

bool QueuedMusicPlays()
{
    VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance();
    VnSgAudioNode* pNode = pAudio ? pAudio->GetLastQueuedSound(0) : nullptr;
    return pNode && (pNode->GetFlags() & VN_ANF_IS_PLAYING) != 0;
}

// The program with its sound device on the virtual clock, played to an act by the front end's walk, the output
// captured from the act's first frame on.
class ActSound : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("VN_SOUND_DEVICE", "virtual", 1);
        ASSERT_TRUE(m_data.IsReady());
        ASSERT_TRUE(m_play.m_bHomeReady);
        m_play.m_bSteadyFrames = true;
        m_play.m_dSteadyPlaySeconds = 150.0;
        // The menus' sounds are mixed as they play too, so that nothing started there waits for the act.
        m_play.m_onWalkFrame = [](Halvix_Application&) { AdvanceOneFrame(); };
    }
    void TearDown() override { ::unsetenv("VN_SOUND_DEVICE"); }

    // Plays the act: each frame's output is mixed, the first m_iStillFrames with the hero standing still
    // (measured into m_still), then step (called each frame after, with its frame count) until it answers true.
    void Play(int iAct, int iEpisodeItem, const std::function<bool(Halvix_Application&, int)>& step)
    {
        m_play.m_log.iActReached = iAct > 1 ? iAct : 0; // act 1: a new profile
        m_play.m_log.iEpisodeItem = iEpisodeItem;
        int iFrame = 0;
        m_play.Run(
            m_data.Path(), iAct,
            [&](Halvix_Application&) {
                // The front end's walk to the act: its menus' music and clicks.
                m_walk = MeasureFrom(0);
                if (VnHostSoundDevice* pDevice = Device()) pDevice->ClearCaptured();
                return Device() != nullptr;
            },
            [&](Halvix_Application& app) {
                AdvanceOneFrame();
                if (++iFrame == m_iStillFrames) {
                    m_still = MeasureFrom(0);
                    m_stillMusic = QueuedMusic();
                    m_bStillMusicPlays = QueuedMusicPlays();
                }
                if (iFrame < m_iStillFrames) return false;
                m_uiWholeMeasuredTo = MeasureOnto(m_whole, m_uiWholeMeasuredTo);
                return step(app, iFrame - m_iStillFrames);
            });
        EXPECT_TRUE(m_play.m_bReachedAct) << "act " << iAct;
        EXPECT_TRUE(m_play.m_bDone) << "act " << iAct;
    }

    // The first 30 s: at least a quarter of the windows sound.
    void ExpectSounding(int iAct) const
    {
        EXPECT_EQ(m_still.iWindows, 300) << "act " << iAct;
        EXPECT_GE(m_still.iSounding * 4, m_still.iWindows)
            << "act " << iAct << ": " << m_still.iSounding << " of " << m_still.iWindows << " windows sound";
    }
    // The whole play, the front end's walk to the act and the act: no sample at full scale.
    void ExpectHeadroom(int iAct) const
    {
        EXPECT_GT(m_walk.iWindows, 0) << "act " << iAct;
        EXPECT_EQ(m_walk.iFullScale, 0) << "act " << iAct;
        EXPECT_LT(m_walk.iPeak, 32767) << "act " << iAct;
        EXPECT_EQ(m_whole.iFullScale, 0) << "act " << iAct;
        EXPECT_LT(m_whole.iPeak, 32767) << "act " << iAct;
    }

    // The prototype's folder too: an episode takes the mini-games it does not change (their screens) from there.
    VnTestDataFolder m_data{VN_TEST_RUN_TREE, {"Common", "Episode_1", "Prototype"}};
    VnTestActPlay m_play{kWidth, kHeight};
    int m_iStillFrames = kStillFrames;
    Measure m_walk;
    Measure m_still;
    Measure m_whole;
    size_t m_uiWholeMeasuredTo = 0;
    std::string m_stillMusic;
    bool m_bStillMusicPlays = false;
};
} // namespace

TEST_F(ActSound, ActOneSoundsStandingStillAndThePauseMenusCloseLeavesNoToneBehind)
{
    // Then the pause menu: Escape opens it once its package is in (it loads on the file thread, however many frames
    // that takes; the clock bounds the wait), Escape 3 s later closes it; once the game runs again, 2 s are measured.
    int iOpenedAt = -1, iResumedAt = -1;
    size_t uiResumedFrame = 0;
    Measure afterClose;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    Play(1, Halvix_EpisodeMenu::ITEM_ACT1, [&](Halvix_Application& app, int i) {
        if (iOpenedAt < 0) {
            VnAdventureGame_PauseManager* pPause = VnAdventureGame_PauseManager::GetInstance();
            if (!pPause || !pPause->GetMenu().IsLoaded()) return std::chrono::steady_clock::now() > giveUp;
            iOpenedAt = i;
        }
        const int k = i - iOpenedAt;
        if (k == 0 || k == 90) PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
        if (k == 1 || k == 91) PressKey(app, SDL_KEYUP, SDL_SCANCODE_ESCAPE);
        if (k < 92) return false;
        if (iResumedAt < 0) {
            if (VnClockManager::GetInstance()->IsPaused()) return k > 400;
            iResumedAt = i;
            uiResumedFrame = CapturedFrames();
            return false;
        }
        if (i - iResumedAt < 2 * kFramesPerSecond) return false;
        afterClose = MeasureFrom(uiResumedFrame);
        return true;
    });
    ExpectSounding(1);
    ExpectHeadroom(1);
    ASSERT_GE(iOpenedAt, 0) << "the pause menu's package did not load";
    ASSERT_GE(iResumedAt, iOpenedAt + 92) << "the pause menu did not close";
    // The yard's music, wind and birds go on after the pause as before it; the held sweeps of the pause menu
    // came all at once as a tone of about 13000 RMS (the act's own sounds stay under 4000).
    EXPECT_EQ(afterClose.iWindows, 20);
    EXPECT_LT(afterClose.dLoudestWindowRms, 6000.0);
    EXPECT_EQ(afterClose.iSounding, afterClose.iWindows);
}

TEST_F(ActSound, ActTwoSoundsItsStealthMusicStandingStillTheSentrysAlarmBringsTheChaseAndTheGuardsShotSounds)
{
    // Then she stands 4 m in front of the sentry (as in the camp's play-through) until it raises the alarm, and
    // then 4 m in front of the patrolling guard until it shoots.
    std::string alarms = "0", music;
    bool bMusicPlays = false, bShotSoundBefore = false, bShotSound = false;
    int iChasedAt = -1, iShotAt = -1;
    uint32_t uiShots = 0;
    Play(2, Halvix_EpisodeMenu::ITEM_ACT2, [&](Halvix_Application& app, int i) {
        auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
        auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act2Script:0"));
        auto* pGuard = VnNodeAs<Corvane_SgMetramanActorNode>(Find(app, "Guard:0"));
        if (!pHero || !pScript || !pGuard) return true;
        auto putHero = [&](float x, float z) {
            VnSgTransformNode* pBody = pHero->GetEntityTransform();
            pBody->GetLocalMatrixForEdit()->SetTranslation(x, 0.0f, z);
            pBody->MarkTransformTreeChanged(pBody, nullptr);
            pBody->SyncWorldMatrixBuffers();
        };
        if (i == 0) {
            // Nothing shot yet: the shot's sound is a sound and waits for its trigger (an enabled one plays as it
            // is loaded).
            auto* pShot = VnNodeAs<VnSgAudioNode>(Find(app, "Guard_Audio_Shoot:0"));
            bShotSoundBefore = !pShot || (pShot->GetBaseFlags() & VN_BF_ENABLED) || SoundPlays("GuardShootSound");
            putHero(-2.0f, 14.0f);
            return false;
        }
        if (iChasedAt < 0) {
            alarms = ScriptGlobal(*pScript, "Alarms");
            music = QueuedMusic();
            bMusicPlays = QueuedMusicPlays();
            if (alarms != "0" && music == "ChaseMusic" && bMusicPlays) iChasedAt = i;
            return i > 20 * kFramesPerSecond;
        }
        if (pGuard->m_Foe.m_uiShotsFired == 0) {
            const VnMatrix44& m = pGuard->GetEntityWorldMatrix();
            putHero(m.vTran.x + 4.0f * m.vRowZ.x, m.vTran.z + 4.0f * m.vRowZ.z);
            return i - iChasedAt > 20 * kFramesPerSecond;
        }
        if (uiShots == 0) iShotAt = i;
        uiShots = pGuard->m_Foe.m_uiShotsFired;
        bShotSound = bShotSound || SoundPlays("GuardShootSound");
        return bShotSound || i - iShotAt > kFramesPerSecond;
    });
    ExpectSounding(2);
    ExpectHeadroom(2);
    // 30 s in, the stealth music (a phrase of 3 s) still loops.
    EXPECT_EQ(m_stillMusic, "StealthMusic");
    EXPECT_TRUE(m_bStillMusicPlays);
    EXPECT_EQ(alarms, "1");
    EXPECT_EQ(music, "ChaseMusic");
    EXPECT_TRUE(bMusicPlays);
    // The guard's shot sounds as it is fired, and not before.
    EXPECT_FALSE(bShotSoundBefore);
    EXPECT_GE(uiShots, 1u);
    EXPECT_TRUE(bShotSound);
}

TEST_F(ActSound, ActThreeSoundsStandingStill)
{
    Play(3, Halvix_EpisodeMenu::ITEM_ACT3, [](Halvix_Application&, int) { return true; });
    ExpectSounding(3);
    ExpectHeadroom(3);
}

namespace
{
// A mini-game as its post starts it in its act: the act's script, the global that readies the post (none for act 3's
// winch), the post's function, and the bank sound that hums while the game runs ("" none).
struct MiniGamePost
{
    int iAct;
    int iEpisodeItem;
    const char* pcScript;
    const char* pcReady;
    const char* pcUse;
    const char* pcHum;
};

constexpr MiniGamePost kPanelPost{1, Halvix_EpisodeMenu::ITEM_ACT1, "Act1Script:0", "HandleTaken", "UseHandle", ""};
constexpr MiniGamePost kHackPost{
    2, Halvix_EpisodeMenu::ITEM_ACT2, "Act2Script:0", "KeyTaken", "UseLock", "HACK_STREAM"};
constexpr MiniGamePost kCircuitPost{3, Halvix_EpisodeMenu::ITEM_ACT3, "Act3Script:0", nullptr, "UseWinch", ""};

class MiniGameSound : public ActSound
{
protected:
    // A second into the act the post starts its game; its rule pop-up is answered as soon as it is up; then the game
    // runs 10 s untouched (the player reading the board), measured from the pop-up's answer.
    void PlayGame(const MiniGamePost& post)
    {
        m_iStillFrames = kFramesPerSecond;
        size_t uiFrom = 0;
        int iAnsweredAt = -1;
        Play(post.iAct, post.iEpisodeItem, [&](Halvix_Application& app, int i) {
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, post.pcScript));
            if (!pScript) return true;
            if (i == 0) {
                if (post.pcReady) SetScriptGlobal(*pScript, post.pcReady, 1);
                m_bStarted = pScript->CallScriptFunction(post.pcUse, 1);
                return false;
            }
            VnAdventureGame_MiniGameManager* pGames = VnAdventureGame_MiniGameManager::GetInstance();
            VnAdventureGame_Overlays& popups = VnAdventureGame_OverlayManager::GetInstance()->GetOverlays();
            if (iAnsweredAt < 0) {
                if (popups.IsGenericOpen()) {
                    popups.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_2);
                    iAnsweredAt = i;
                    uiFrom = CapturedFrames();
                }
                return i > 10 * kFramesPerSecond;
            }
            const int iIn = i - iAnsweredAt;
            if (iIn == 5 * kFramesPerSecond)
                m_bRunningAtFive =
                    pGames && pGames->GetActiveGame() && pGames->GetActiveGame()->GetPhase() == MINIGAME_PHASE_RUNNING;
            // A hum of one second ends about once every 30 frames and the game plays it again in its next frame;
            // the audio thread stops it at its end at any moment, so in a frame it ends in it may already be
            // stopped. Looked at over the three frames from 5 s, a hum that runs on plays in one of them; one that
            // hummed its first second only plays in none.
            if (iIn >= 5 * kFramesPerSecond && iIn < 5 * kFramesPerSecond + 3)
                m_bHumAtFive = m_bHumAtFive || (post.pcHum[0] != 0 && SoundPlays(post.pcHum));
            if (iIn < 10 * kFramesPerSecond) return false;
            m_game = MeasureFrom(uiFrom);
            return true;
        });
        ASSERT_TRUE(m_bStarted) << "act " << post.iAct;
        ASSERT_GE(iAnsweredAt, 0) << "act " << post.iAct << ": the game's rule pop-up never came up";
    }

    // The 10 s of the game: all but a few of the hundred windows sound (the act's music plays on under the
    // game: the game's own sounds come only with a press or a glyph's end, and the acts were silent between
    // them, with 2 to 19 windows of 100 sounding); no sample reaches full scale.
    void ExpectGameSounds(int iAct) const
    {
        EXPECT_TRUE(m_bRunningAtFive) << "act " << iAct;
        EXPECT_EQ(m_game.iWindows, 100) << "act " << iAct;
        EXPECT_GE(m_game.iSounding, 90) << "act " << iAct << ": " << m_game.iSounding << " windows of 100 sound";
        EXPECT_EQ(m_game.iFullScale, 0) << "act " << iAct;
        EXPECT_LT(m_game.iPeak, 32767) << "act " << iAct;
    }

    bool m_bStarted = false;
    bool m_bRunningAtFive = false;
    bool m_bHumAtFive = false;
    Measure m_game;
};
} // namespace

TEST_F(MiniGameSound, ThePanelGameSoundsUnderTheYardsMusic)
{
    PlayGame(kPanelPost);
    ExpectGameSounds(1);
    ExpectHeadroom(1);
}

// The stream's hum runs on as long as glyphs stream (it hummed for its first second only).
TEST_F(MiniGameSound, TheHackGameSoundsWithItsStreamsHumUnderTheCampsMusic)
{
    PlayGame(kHackPost);
    ExpectGameSounds(2);
    ExpectHeadroom(2);
    EXPECT_TRUE(m_bHumAtFive);
}

TEST_F(MiniGameSound, TheCircuitGameSoundsUnderTheCrossingsMusic)
{
    PlayGame(kCircuitPost);
    ExpectGameSounds(3);
    ExpectHeadroom(3);
}

namespace
{
// A footstep heard in the captured output: where it starts (in captured frames) and how often its first 30 ms
// cross zero (crossings per sample: a noisy scuff on stone near 0.5, a low squelch in mud under 0.01).
struct Step
{
    size_t uiAt = 0;
    double dCrossings = 0.0;
};

// The loudness of a sample that starts a step (a quiet block stays under it).
constexpr int kStepPeak = 400;

// The bursts of the left channel from frame uiFrom on: a 5 ms block whose peak reaches 400 after at least
// 60 ms of quieter blocks starts one (a step in stealth, as in the camp, sounds at a fifth: some 2500).
std::vector<Step> HeardSteps(size_t uiFrom)
{
    std::vector<Step> steps;
    const VnHostSoundDevice* pDevice = Device();
    if (!pDevice) return steps;
    const std::vector<int16_t>& c = pDevice->GetCaptured();
    const size_t uiFrames = c.size() / 2, uiBlock = pDevice->GetOutputRate() / 200;
    const size_t uiQuietNeeded = 12;
    // A sound already under way as the window opens is no step: the muted music sounds on until the audio thread,
    // which runs on its own clock, has turned it down, on a busy machine after the window has opened.
    size_t uiQuiet = 0;
    for (size_t b = uiFrom; b + uiBlock <= uiFrames; b += uiBlock) {
        int iPeak = 0;
        for (size_t i = b; i < b + uiBlock; ++i) iPeak = std::max(iPeak, std::abs(static_cast<int>(c[2 * i])));
        if (iPeak < kStepPeak) {
            ++uiQuiet;
            continue;
        }
        if (uiQuiet >= uiQuietNeeded) {
            Step step;
            step.uiAt = b;
            const size_t uiEnd = std::min(uiFrames, b + pDevice->GetOutputRate() * 3 / 100);
            size_t uiCrossings = 0;
            for (size_t i = b + 1; i < uiEnd; ++i)
                if ((c[2 * i] < 0) != (c[2 * i - 2] < 0)) ++uiCrossings;
            step.dCrossings = static_cast<double>(uiCrossings) / static_cast<double>(uiEnd - b);
            steps.push_back(step);
        }
        uiQuiet = 0;
    }
    return steps;
}

// How long the hero stands at the most before she walks, for the muted sounds to fall silent: 20 s.
constexpr int kMostStandingFrames = 20 * kFramesPerSecond;

// Whether every sound playing outside the effects has been turned down to nothing, and the last frame's output
// has none of them left in it.
bool MutedSoundsSilent()
{
    VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance();
    if (!pAudio) return true;
    {
        VnSpinLockGuard lock(pAudio->GetListLock());
        for (VnNodeBase* p = pAudio->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p)) {
            const auto* pNode = VnNodeAs<VnSgAudioNode>(p);
            const VnDefAudioNode* pDef = pNode ? pNode->GetAudioDefinition() : nullptr;
            if (pDef && pNode->InPlayingList() && pDef->m_data.m_uiCategory != VN_AUDIO_CAT_SFX &&
                pNode->m_source.m_fCurrentVolume.load() > 0.0f)
                return false;
        }
    }
    const VnHostSoundDevice* pDevice = Device();
    if (!pDevice) return true;
    const std::vector<int16_t>& c = pDevice->GetCaptured();
    const size_t uiSamples = std::min(c.size(), size_t{pDevice->GetOutputRate() / kFramesPerSecond} * 2);
    for (size_t i = c.size() - uiSamples; i < c.size(); ++i)
        if (std::abs(static_cast<int>(c[i])) >= kStepPeak) return false;
    return true;
}

// What a walk in an act gave: the feet's touchdowns (where the captured output stood as each was seen) and the
// footsteps heard.
struct Walk
{
    std::vector<size_t> touchdowns;
    std::vector<Step> heard;
    float fMetres = 0.0f;
};
} // namespace

class ActFootsteps : public ActSound
{
protected:
    // In the act, every sound but the effects muted and every other actor held (the guards' and the companion's
    // steps would fall among hers): the hero stands at (x, 0, z) facing +Z with the view behind her, then walks (W
    // held) for the frames asked; her feet's touchdowns and the steps heard are returned.
    Walk WalkIn(int iAct, int iEpisodeItem, float x, float z, int iWalkFrames)
    {
        Walk walk;
        m_iStillFrames = 10;
        int iStart = -1;
        size_t uiFrom = 0;
        VnVector4 start;
        Play(iAct, iEpisodeItem, [&](Halvix_Application& app, int i) {
            auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
            if (!pHero) return true;
            if (i == 0) {
                VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance();
                for (uint32_t k = 0; k < VN_AUDIO_CAT_COUNT; ++k)
                    if (pAudio && k != VN_AUDIO_CAT_SFX) pAudio->SetCategoryMuted(k, 1);
                VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
                for (VnNodeBase* p = pGame ? pGame->GetFirstSgNode() : nullptr; p; p = VnManagerBase::NextSg(p))
                    if (VnNodeAs<VnSgActorNode>(p) && p != pHero) p->ClearBaseFlagBits(VN_BF_ACTIVE_UPDATE);
                pHero->PlaceAt(Facing(x, z, 0.0f, 1.0f));
                app.GetGameManager().Camera().Reset(1);
                return false;
            }
            // Half a second to stand, and on until the muted sounds have fallen silent: the audio thread that turns
            // them down runs on the machine's clock, so on a busy machine it takes more of the act's frames.
            if (iStart < 0) {
                if (i < 15 || (!MutedSoundsSilent() && i < kMostStandingFrames)) {
                    app.GetGameManager().Camera().Reset(1);
                    return false;
                }
                iStart = i;
                uiFrom = CapturedFrames();
                start = Place(app, "HeroBody:0");
            }
            if (i < iStart + iWalkFrames) {
                PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_W);
                for (int iFoot = 0; iFoot < 2; ++iFoot)
                    if (pHero->m_Physics.IsFootJustDown(iFoot)) walk.touchdowns.push_back(CapturedFrames());
                return false;
            }
            PressKey(app, SDL_KEYUP, SDL_SCANCODE_W);
            walk.fMetres = LevelDistance(Place(app, "HeroBody:0"), start);
            walk.heard = HeardSteps(uiFrom);
            return true;
        });
        for (size_t& t : walk.touchdowns) t -= std::min(t, uiFrom);
        for (Step& s : walk.heard) s.uiAt -= std::min(s.uiAt, uiFrom);
        return walk;
    }
};

// Her steps as heard: each touchdown of her feet while she walks has its footstep starting in the output of the
// frame it came down in (the step is mixed in that frame, before the touchdown is read after it), so the steps
// sound at the feet's rate; the steps' sound is the floor's (zero crossings per sample over their first 30 ms
// within the bounds given).
void ExpectStepsAtEachTouchdown(const Walk& walk, double dMinCrossings, double dMaxCrossings)
{
    const size_t uiFrame = Device() ? Device()->GetOutputRate() / kFramesPerSecond : 1600;
    // 3 s of walking: her slowest stride (the 1 s walk cycle, a step for each foot) gives 6 touchdowns; the
    // first comes as she sets off, within the first second.
    EXPECT_GE(walk.touchdowns.size(), 6u);
    EXPECT_GT(walk.fMetres, 3.0f);
    size_t uiMatched = 0;
    for (size_t t : walk.touchdowns) {
        const Step* pHeard = nullptr;
        for (const Step& s : walk.heard)
            if (s.uiAt <= t && t - s.uiAt <= uiFrame + uiFrame / 4) pHeard = &s;
        EXPECT_TRUE(pHeard) << "no step heard for the touchdown at " << t << " of " << walk.touchdowns.size();
        if (!pHeard) continue;
        ++uiMatched;
        EXPECT_GE(pHeard->dCrossings, dMinCrossings) << "the step at " << pHeard->uiAt;
        EXPECT_LE(pHeard->dCrossings, dMaxCrossings) << "the step at " << pHeard->uiAt;
    }
    EXPECT_EQ(uiMatched, walk.touchdowns.size());
    // And no step that is not one of hers (one more may come down in the frame after W is let go).
    EXPECT_LE(walk.heard.size(), walk.touchdowns.size() + 1);
    // One touchdown per foot's stride, not one each frame the foot stays down: at least 5 frames apart.
    for (size_t i = 1; i < walk.touchdowns.size(); ++i)
        EXPECT_GE(walk.touchdowns[i] - walk.touchdowns[i - 1], 5 * uiFrame) << "touchdown " << i;
}

TEST_F(ActFootsteps, HerStepsSoundAtEachTouchdownOnTheCobblesOfTheMillYard)
{
    // From her start up the yard (the gate is 16 m on): stone, a scuff of noise (about 0.23 crossings a sample).
    const Walk walk = WalkIn(1, Halvix_EpisodeMenu::ITEM_ACT1, 0.0f, 0.0f, 3 * kFramesPerSecond);
    ExpectStepsAtEachTouchdown(walk, 0.1, 0.5);
}

TEST_F(ActFootsteps, HerStepsSoundAtEachTouchdownInTheMudOfTheCamp)
{
    // Up the west side of the camp, clear of the crates: mud, a squelch of 140 to 70 Hz (under 0.006 a sample).
    const Walk walk = WalkIn(2, Halvix_EpisodeMenu::ITEM_ACT2, -6.0f, 14.0f, 3 * kFramesPerSecond);
    ExpectStepsAtEachTouchdown(walk, 0.0, 0.02);
}
