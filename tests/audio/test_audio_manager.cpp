// The audio manager: levels and their units, categories and fades, the pause
// rule of the audio passes, the playing list, the device and the listener,
// reading sounds into definitions, and the play queue's weights.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio/VnAudioLevels.h"
#include "audio/VnAudioManager.h"
#include "audio/VnAudioStreamReader.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/object/VnApplicationBase.h"
#include "tests/audio/test_audio_fixture.h"
#include "tools/VnSoundWriter.h"

using namespace vnaudiotest;

namespace
{
// Counts the audio thread's steps on it.
class CountingNode : public VnSgAudioNode
{
public:
    void UpdatePlaying() override { m_uiUpdates.fetch_add(1); }
    int IgnoresPause() const override { return m_iIgnore; }
    int Stop() override
    {
        if (m_bRefuseStop) return 0;
        return VnSgAudioNode::Stop();
    }
    std::atomic<uint32_t> m_uiUpdates{0};
    int m_iIgnore = 0;
    bool m_bRefuseStop = false;
};

// A manager opened on the virtual device with the test clock; passes are run by hand.
class Manager : public OpenedAudio
{
protected:
    // Passes of dt seconds each.
    void Passes(int n, double dt = 0.1)
    {
        for (int i = 0; i < n; ++i) {
            m_clock.m_dNow = m_clock.m_dNow.load() + dt;
            m_manager.RunPass();
        }
    }
    VnTNodeRef<CountingNode> Node()
    {
        VnTNodeRef<CountingNode> node(new CountingNode());
        return node;
    }
};
} // namespace

TEST(AudioLevels, DecibelsAndPanInTheDevicesUnits)
{
    const std::pair<float, int32_t> volumes[] = {{0.0f, -10000}, {1.0f, 0},       {0.5f, -602}, {-0.5f, -602},
                                                 {0.1f, -2000},  {1e-6f, -10000}, {2.0f, 602}};
    for (auto [f, i] : volumes) EXPECT_EQ(LinearToDecibels(f), i) << f;
    const std::pair<float, int32_t> pans[] = {{0.0f, 0},   {1.0f, 10000}, {-1.0f, -10000},
                                              {0.5f, 602}, {-0.5f, -602}, {1.5f, 10000}};
    for (auto [f, i] : pans) EXPECT_EQ(PanToDecibels(f), i) << f;
}

TEST_F(Manager, CategoriesNamesAndStartVolumes)
{
    EXPECT_EQ(m_manager.GetCategoryIndex("SPEECH"), 3);
    EXPECT_EQ(m_manager.GetCategoryIndex("speech"), -1);
    EXPECT_EQ(m_manager.GetCategoryIndex("USER8"), 15);
    EXPECT_STREQ(m_manager.GetCategoryName(15), "USER8");
    EXPECT_STREQ(m_manager.GetCategoryName(6), "MUSICQUEUE");
    EXPECT_STREQ(m_manager.GetCategoryName(99), "DEFAULT"); // a number from a level file, out of range
    for (uint32_t k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(m_manager.GetCategoryVolume(k), 0.49f) << k;
    m_manager.SetUserVolume(VN_AUDIO_USER_VOL_MUSIC, 0.5f);
    EXPECT_FLOAT_EQ(m_manager.GetCategoryVolume(VN_AUDIO_CAT_MUSIC), 0.35f);
    EXPECT_FLOAT_EQ(m_manager.GetCategoryVolume(VN_AUDIO_CAT_SFX), 0.49f);
    // Four user volumes: a category joins the last, and a fifth does not exist.
    m_manager.SetUserVolume(3, 0.25f);
    m_manager.SetCategoryUserVolume(VN_AUDIO_CAT_UI, 3);
    m_manager.SetCategoryUserVolume(VN_AUDIO_CAT_UI, 4);
    EXPECT_EQ(m_manager.GetCategoryUserVolume(VN_AUDIO_CAT_UI), 0.25f);

    m_manager.SetNonSpeechScale(0.25f);
    Passes(1);
    EXPECT_FLOAT_EQ(m_manager.GetCategoryOutput(VN_AUDIO_CAT_SFX), 0.25f);
    EXPECT_FLOAT_EQ(m_manager.GetCategoryOutput(VN_AUDIO_CAT_SPEECH), 1.0f);

    m_manager.SetCategoryMuted(VN_AUDIO_CAT_UI, 1);
    m_manager.SetCategoryVolume(VN_AUDIO_CAT_UI, 0.0f);
    Passes(1);
    EXPECT_EQ(m_manager.GetCategoryOutput(VN_AUDIO_CAT_UI), 0.0f);
    EXPECT_FLOAT_EQ(m_manager.GetCurrentVolume(VN_AUDIO_CAT_UI), 0.7f); // still following: 1 - 0.3
}

TEST_F(Manager, FadesHoldOrGlideBack)
{
    Passes(1); // the first pass has no step yet
    m_manager.FadeCategories(0, 2.0f, 1, 1u << VN_AUDIO_CAT_MUSIC);
    Passes(10); // 0.1 s each: half way
    EXPECT_NEAR(m_manager.GetCurrentVolume(VN_AUDIO_CAT_MUSIC), 0.5f, 1e-4f);
    EXPECT_EQ(m_manager.GetCurrentVolume(VN_AUDIO_CAT_SFX), 1.0f); // not in the mask
    Passes(15);
    EXPECT_EQ(m_manager.GetCurrentVolume(VN_AUDIO_CAT_MUSIC), 0.0f); // held
    EXPECT_TRUE(m_manager.IsFadeActive());

    // Held fades end with another fade; with hold 0 the level glides back 30 % a pass.
    m_manager.FadeCategories(1, 0.5f, 0, 1u << VN_AUDIO_CAT_MUSIC);
    Passes(5);
    EXPECT_NEAR(m_manager.GetCurrentVolume(VN_AUDIO_CAT_MUSIC), 1.0f, 1e-4f);
    m_manager.FadeCategories(0, 0.2f, 0, 1u << VN_AUDIO_CAT_MUSIC);
    Passes(3); // 0.1, 0.2 (the end), then the fade stops being active
    EXPECT_FALSE(m_manager.IsFadeActive());
    EXPECT_NEAR(m_manager.GetCurrentVolume(VN_AUDIO_CAT_MUSIC), 0.0f, 1e-4f);
    Passes(2);
    EXPECT_NEAR(m_manager.GetCurrentVolume(VN_AUDIO_CAT_MUSIC), 0.51f, 1e-4f); // 0.3, then 0.3 + 0.7 x 0.3
}

TEST_F(Manager, FadeTurnedRoundStartsFromTheLevelReached)
{
    Passes(1);
    m_manager.FadeCategories(0, 1.0f, 1, 0xFFFF);
    Passes(3); // 30 % out: level 0.7
    m_manager.FadeCategories(1, 2.0f, 1, 0xFFFF);
    EXPECT_NEAR(m_manager.GetFadeElapsed(), 1.4f, 1e-5f); // 0.7 x 2.0
    EXPECT_EQ(m_manager.GetFadeDuration(), 2.0f);
    // The same direction again: hold and mask change, the duration does not.
    m_manager.FadeCategories(1, 9.0f, 0, 0x00FF);
    EXPECT_EQ(m_manager.GetFadeDuration(), 2.0f);
    EXPECT_EQ(m_manager.GetFadeHold(), 0u);
    EXPECT_EQ(m_manager.GetFadeMask(), 0x00FFu);
    Passes(1);
    EXPECT_NEAR(m_manager.GetCurrentVolume(VN_AUDIO_CAT_DEFAULT), 0.75f, 1e-4f); // (1.4 + 0.1) / 2
}

TEST_F(Manager, AFadeStopsAtItsLengthAndNeverLiftsAVolumeAboveFull)
{
    Passes(1); // the first pass has no step yet
    m_manager.SetCategoryVolume(VN_AUDIO_CAT_MUSIC, 0.5f);
    m_manager.SetCategoryVolume(VN_AUDIO_CAT_SFX, 2.0f);
    m_manager.FadeCategories(1, 0.25f, 1, (1u << VN_AUDIO_CAT_MUSIC) | (1u << VN_AUDIO_CAT_SFX));
    Passes(2); // 0.2 of 0.25 s: 80 %
    EXPECT_NEAR(m_manager.GetCurrentVolume(VN_AUDIO_CAT_MUSIC), 0.4f, 1e-5f);
    EXPECT_EQ(m_manager.GetCurrentVolume(VN_AUDIO_CAT_SFX), 1.0f); // 1.6 is full volume
    Passes(1);                                                     // 0.3 s is held at the fade's end
    EXPECT_EQ(m_manager.GetFadeElapsed(), 0.25f);
    EXPECT_EQ(m_manager.GetCurrentVolume(VN_AUDIO_CAT_MUSIC), 0.5f);
    EXPECT_EQ(m_manager.GetCurrentVolume(VN_AUDIO_CAT_SFX), 1.0f);
}

TEST_F(Manager, PausedClockAdvancesOnlyNodesThatIgnoreIt)
{
    auto a = Node();
    auto b = Node();
    b->m_iIgnore = 1;
    m_manager.AddPlayingNode(a);
    m_manager.AddPlayingNode(b);
    m_manager.AddPlayingNode(b); // linked once only
    EXPECT_EQ(m_manager.GetPlayingCount(), 2u);
    Passes(1);
    EXPECT_EQ(a->m_uiUpdates.load(), 1u);
    m_clock.m_bPaused = true;
    Passes(2);
    EXPECT_EQ(a->m_uiUpdates.load(), 1u);
    EXPECT_TRUE(a->IsPaused());
    EXPECT_EQ(b->m_uiUpdates.load(), 3u);
    m_clock.m_bPaused = false;
    m_clock.m_bSuspended = true; // an inactive window holds them the same way
    Passes(1);
    EXPECT_EQ(a->m_uiUpdates.load(), 1u);
    m_clock.m_bSuspended = false;
    Passes(1);
    EXPECT_FALSE(a->IsPaused());
    EXPECT_EQ(a->m_uiUpdates.load(), 2u);

    m_manager.RemovePlayingNode(a);
    EXPECT_EQ(m_manager.GetPlayingCount(), 1u);
    EXPECT_EQ(a->m_uiInPlayingList.load(), 0u);
    // A node that refuses to stop still leaves the list at clean-up.
    b->m_bRefuseStop = true;
    m_manager.Cleanup();
    EXPECT_EQ(m_manager.GetPlayingCount(), 0u);
}

TEST_F(Manager, StaleInstancesUnderAParentAreStopped)
{
    VnTNodeRef<VnSgTransformNode> parent(new VnSgTransformNode());
    auto child = Node();
    child->SetParent(parent);
    m_manager.AddSgNode(child);
    child->m_uiState = Vn_SgAn_Playing;
    m_manager.Update(); // stamped 0 and the counter 0: fresh
    EXPECT_EQ(child->m_uiState.load(), static_cast<uint32_t>(Vn_SgAn_Playing));
    child->m_uiUpdateStamp = m_manager.GetFrameCounter();
    m_manager.Update();
    EXPECT_EQ(child->m_uiState.load(), static_cast<uint32_t>(Vn_SgAn_Playing));
    m_manager.Update(); // not refreshed for a frame
    EXPECT_EQ(child->m_uiState.load(), static_cast<uint32_t>(Vn_SgAn_WaitingToPlay));
    m_manager.RemoveSgNode(child);
    child->SetParent(nullptr);
}

TEST_F(Manager, LoadsSoundsIntoDefinitions)
{
    VnSoundPcm pcm;
    pcm.m_uiRate = 22050;
    pcm.m_uiChannels = 2;
    VnSoundWriter::AddTone(pcm, {0.5f, 440.0f, -1.0f, 0.5f, 0, 0.0f, 0.0f, 0.0f});
    Write("hum.wav", VnSoundWriter::WriteWav(pcm));
    VnSoundVoiceDefinition def;
    def.m_fileName = "hum.ogg"; // the extension does not matter
    ASSERT_EQ(m_manager.LoadSoundData(def), 1);
    EXPECT_EQ(def.m_uiSize, 44100u);
    EXPECT_EQ(def.m_fPitch, 22050.0f);
    EXPECT_EQ(def.m_uiFlags & 7u, 2u);
    EXPECT_FLOAT_EQ(def.m_fDuration, 0.5f);
    ASSERT_NE(def.m_pData, nullptr);
    EXPECT_EQ(std::memcmp(def.m_pData, pcm.m_aSamples.data(), 44100), 0);

    // The file grows: the definition's block grows with it.
    VnSoundWriter::AddTone(pcm, {0.5f, 220.0f, -1.0f, 0.5f, 0, 0.0f, 0.0f, 0.0f});
    Write("hum.wav", VnSoundWriter::WriteWav(pcm));
    ASSERT_EQ(m_manager.LoadSoundData(def), 1);
    EXPECT_EQ(def.m_uiSize, 88200u);
    EXPECT_GE(def.m_uiOwnedBytes, 88200u);
    EXPECT_EQ(std::memcmp(def.m_pData, pcm.m_aSamples.data(), 88200), 0);

    VnSoundVoiceDefinition missing;
    missing.m_fileName = "nothing.wav";
    EXPECT_EQ(m_manager.LoadSoundData(missing), 0);
    EXPECT_EQ(missing.m_uiSize, 0u);
    EXPECT_TRUE(m_log.Contains("nothing.wav"));
}

TEST_F(Manager, PlayingInstanceIsHeardAndLeavesTheListAtItsEnd)
{
    VnSoundPcm pcm;
    pcm.m_uiRate = 48000;
    pcm.m_aSamples.assign(1600, 12000);
    Write("beep.wav", VnSoundWriter::WriteWav(pcm));
    VnTNodeRef<VnSgAudioNode> node(new VnSgAudioNode());
    node->m_definition.m_fileName = "beep.wav";
    ASSERT_EQ(m_manager.LoadSoundData(node->m_definition), 1);
    node->m_source.m_fCurrentVolume = 0.5f;
    ASSERT_EQ(node->PlayVoice(0), 1);
    EXPECT_EQ(m_manager.GetPlayingCount(), 1u);
    m_manager.GetDevice()->Advance(800);
    Passes(1);
    EXPECT_EQ(m_manager.GetDevice()->GetCaptured()[0], 6000); // half of 12000 at -602
    m_manager.GetDevice()->Advance(800);
    Passes(1);
    EXPECT_EQ(m_manager.GetPlayingCount(), 0u);
    EXPECT_EQ(node->m_uiState.load(), static_cast<uint32_t>(Vn_SgAn_WaitingToPlay));
}

TEST_F(Manager, ListenerSendsItsNodeOnceAFrame)
{
    VnTNodeRef<VnSgTransformNode> camera(new VnSgTransformNode());
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    VnMatrix44& world = camera->GetWorldMatrixForWrite(uiBuffer);
    world.vTran = VnVector4(1.0f, 2.0f, 3.0f, 1.0f);
    camera->GetWorldMatrixForWrite(uiBuffer ^ 1).vTran = VnVector4(1.0f, 2.0f, 3.0f, 1.0f);
    m_manager.LateUpdate(); // no node yet: nothing
    EXPECT_EQ(m_manager.HasListenerNode(), 0);
    m_manager.SetListenerNode(camera);
    EXPECT_EQ(m_manager.HasListenerNode(), 1);
    m_manager.LateUpdate();
    VnHost3DListener sent;
    m_manager.GetDevice()->GetListener(&sent);
    EXPECT_EQ(sent.vPosition, (VnHostVector3{-1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(sent.vVelocity, (VnHostVector3{0.0f, 0.0f, 0.0f})); // it did not move
    EXPECT_EQ(m_manager.GetListenerPosition().x, 1.0f);
    // Moved in the same clock frame: not sent again.
    world.vTran = VnVector4(5.0f, 2.0f, 3.0f, 1.0f);
    m_manager.LateUpdate();
    m_manager.GetDevice()->GetListener(&sent);
    EXPECT_EQ(sent.vPosition.x, -1.0f);
    m_clock.m_uiFrame = 2;
    m_manager.LateUpdate();
    m_manager.GetDevice()->GetListener(&sent);
    EXPECT_EQ(sent.vPosition.x, -5.0f);
    EXPECT_EQ(sent.vVelocity.x, -4.0f);
    m_manager.SetListenerNode(nullptr);
}

TEST_F(Manager, QueueWeighsInstancesByTheirVolume)
{
    VnTNodeRef<VnSgAudioNode> a(new VnSgAudioNode());
    VnTNodeRef<VnSgAudioNode> b(new VnSgAudioNode());
    VnAudioPlayQueue& queue = m_manager.GetPlayQueue();
    queue.Push(a, WAIT, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(a->m_fVolumeMul.load(), 0.0f);
    m_manager.Update(); // its turn
    m_manager.Update(); // triggered
    m_manager.Update(); // playing: weight 1
    EXPECT_EQ(a->m_fVolumeMul.load(), 1.0f);
    queue.Push(b, CROSS, 0.4f, 0.0f, 0.0f);
    m_manager.Update(); // a fades out over b's fade-in; b's turn
    m_manager.Update(); // a 0.1 s out; b triggered
    m_manager.Update(); // a 0.2 s out; b 0.1 s in
    EXPECT_NEAR(a->m_fVolumeMul.load(), 0.5f, 1e-5f);
    EXPECT_NEAR(b->m_fVolumeMul.load(), 0.25f, 1e-5f);
    m_manager.Reset();
    EXPECT_EQ(queue.GetActiveCount(), 0u);
}

TEST(AudioManagerDevice, NoDeviceLeavesTheManagerDisabled)
{
    setenv("VN_SOUND_DEVICE", "none", 1);
    TestClock clock;
    VnAudioManager manager;
    manager.SetClock(&clock);
    manager.SetThreadEnabled(false);
    VnTestLogCapture log;
    EXPECT_EQ(manager.Open(), 1);
    unsetenv("VN_SOUND_DEVICE");
    EXPECT_FALSE(manager.IsEnabled());
    EXPECT_EQ(manager.GetListener(), nullptr);
    EXPECT_EQ(manager.GetDevice(), nullptr);
    EXPECT_TRUE(log.Contains("no sound device"));
    manager.Cleanup();
}

TEST(AudioManagerThread, PassesRunWhileTheMainThreadChangesTheList)
{
    TestClock clock;
    VnAudioManager manager;
    manager.SetClock(&clock);
    manager.UseDevice(VnHostSoundDevice::Create(VnHostSoundOutput::VIRTUAL));
    VnAudioManagerBase::ms_pInstance = &manager;
    ASSERT_EQ(manager.Open(), 1);
    ASSERT_TRUE(manager.IsThreadRunning());
    std::vector<VnTNodeRef<CountingNode>> nodes;
    for (int i = 0; i < 8; ++i) nodes.emplace_back(new CountingNode());
    // Adds and removes while the thread walks, until it has walked a node a few times.
    uint32_t uiRounds = 0;
    while (nodes[0]->m_uiUpdates.load() < 3 && uiRounds < 200000) {
        for (auto& n : nodes) manager.AddPlayingNode(n);
        for (size_t i = 1; i < nodes.size(); ++i) manager.RemovePlayingNode(nodes[i]);
        manager.SetCategoryVolume(VN_AUDIO_CAT_MUSIC, (uiRounds % 2) ? 0.5f : 1.0f);
        manager.FadeCategories(uiRounds % 2, 0.5f, 0, 0xFFFF);
        clock.m_dNow = clock.m_dNow.load() + 0.001;
        ++uiRounds;
        std::this_thread::yield();
    }
    EXPECT_GE(nodes[0]->m_uiUpdates.load(), 3u);
    manager.Cleanup();
    EXPECT_FALSE(manager.IsThreadRunning());
    EXPECT_EQ(manager.GetPlayingCount(), 0u);
    VnAudioManagerBase::ms_pInstance = nullptr;
}

// The manager made without a clock of the test's own: the default clock exists
// before the Audio thread starts, and both threads only read it (a race here is
// reported by scripts/tsan).
TEST(AudioManagerThread, TheDefaultClockIsThereBeforeTheThreadStartsAcrossThreads)
{
    VnAudioManager manager;
    manager.UseDevice(VnHostSoundDevice::Create(VnHostSoundOutput::VIRTUAL));
    VnAudioManagerBase::ms_pInstance = &manager;
    ASSERT_EQ(manager.Open(), 1);
    ASSERT_TRUE(manager.IsThreadRunning());
    VnTNodeRef<CountingNode> node(new CountingNode());
    manager.AddPlayingNode(node);
    VnAudioClock* pFirst = manager.GetClock();
    ASSERT_NE(pFirst, nullptr);
    while (node->m_uiUpdates.load() < 3) {
        EXPECT_EQ(manager.GetClock(), pFirst);
        EXPECT_FALSE(manager.GetClock()->IsPaused()); // no clock manager: never paused
        std::this_thread::yield();
    }
    manager.Cleanup();
    VnAudioManagerBase::ms_pInstance = nullptr;
}

// Looped sounds triggered, paused, resumed and stopped on the main thread while
// the Audio thread plays them: every command lands (no flag bit is lost) and
// scripts/tsan reports no race.
TEST_F(Manager, NodesCommandedWhileTheAudioThreadPlaysThemAcrossThreads)
{
    VnSoundPcm pcm;
    pcm.m_uiRate = 44100;
    pcm.m_aSamples.assign(4410, 4000);
    Write("loop.wav", VnSoundWriter::WriteWav(pcm));
    VnTNodeRef<VnDefAudioNode> d = m_manager.CreateAudioDef();
    d->m_data.m_uiFlags = VN_ADF_PLAY_LOOPED;
    d->m_data.m_fMinVolume = 0.5f; // a draw at every pass of the loop, on the Audio thread
    d->m_data.m_fMaxVolume = 1.0f;
    d->m_data.m_fLeadInTime = 0.05f; // Stop turns a fade the Audio thread is running
    d->m_data.m_fLeadOutTime = 0.05f;
    d->SetAudioFilename("loop.wav");
    std::vector<VnTNodeRef<VnSgAudioNode>> nodes;
    for (int i = 0; i < 4; ++i) {
        VnTNodeRef<VnSgNode> out;
        ASSERT_EQ(d->CreateInstance(out, 0, nullptr, nullptr, 1), 1);
        nodes.emplace_back(dynamic_cast<VnSgAudioNode*>(out.Get()));
        ASSERT_TRUE(nodes.back());
        nodes.back()->m_runtime.m_uiFlags |= VN_ANF_AUTO_RETRIGGER;
    }
    m_manager.SetThreadEnabled(true);
    ASSERT_EQ(m_manager.Open(), 1);
    ASSERT_TRUE(m_manager.IsThreadRunning());
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (uint32_t uiRound = 0; std::chrono::steady_clock::now() < end; ++uiRound) {
        for (auto& n : nodes) {
            n->Trigger();
            if (uiRound % 2) {
                n->Pause();
                n->Resume();
            }
            if (uiRound % 3 == 0) n->Stop();
        }
        m_clock.m_dNow = m_clock.m_dNow.load() + 0.001;
        std::this_thread::yield();
    }
    // The last commands: every node stopped at once, then playing, paused, resumed,
    // and stopped at once again.
    for (auto& n : nodes) {
        EXPECT_EQ(n->Reset(), 1);
        EXPECT_EQ(n->GetFlags() & (VN_ANF_IS_PLAYING | VN_ANF_IS_PAUSED), 0u);
        EXPECT_EQ(n->Trigger(), 1);
        EXPECT_NE(n->GetFlags() & VN_ANF_IS_PLAYING, 0u);
        EXPECT_EQ(n->Pause(), 1);
        EXPECT_EQ(n->IsPaused(), 1);
        EXPECT_EQ(n->Resume(), 1);
        EXPECT_EQ(n->Reset(), 1);
        EXPECT_EQ(n->GetFlags() & (VN_ANF_IS_PLAYING | VN_ANF_IS_PAUSED), 0u);
    }
    EXPECT_EQ(m_manager.GetPlayingCount(), 0u);
}

// The audio draws come from one sequence that both threads step: each value of
// the sequence is taken once (a lost step would repeat one), and scripts/tsan
// reports no race.
TEST(AudioRandom, DrawsFromTwoThreadsTakeEachStepOfTheSequenceOnceAcrossThreads)
{
    constexpr int DRAWS = 20000;
    VnAudioSeedRandom(1);
    std::vector<float> first(DRAWS), second(DRAWS);
    std::thread other([&second] {
        for (float& f : second) f = VnAudioRandomDraw();
    });
    for (float& f : first) f = VnAudioRandomDraw();
    other.join();
    VnAudioSeedRandom(1);
    std::vector<float> expected(2 * DRAWS);
    for (float& f : expected) f = VnAudioRandomDraw();
    std::vector<float> got = first;
    got.insert(got.end(), second.begin(), second.end());
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    VnAudioSeedRandom(1);
}
