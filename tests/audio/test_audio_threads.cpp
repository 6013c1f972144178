// What the main thread and the Audio thread share, handed over whole: the
// listener's frame, an instance an audio pass still holds after it left the
// playing list, and a definition's sound read again while an instance of it
// plays. scripts/tsan runs these (*AcrossThreads) under ThreadSanitizer.
#include <atomic>
#include <chrono>
#include <thread>

#include "audio/VnAudioManager.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "tests/audio/test_audio_fixture.h"
#include "tools/VnSoundWriter.h"

using namespace vnaudiotest;

namespace
{
class ThreadedManager : public OpenedAudio
{
protected:
    // A mono 16-bit sound of the rate and length.
    void WriteSound(const char* pcName, uint32_t uiRate, uint32_t uiFrames)
    {
        VnSoundPcm pcm;
        pcm.m_uiRate = uiRate;
        pcm.m_aSamples.assign(uiFrames, 3000);
        Write(pcName, VnSoundWriter::WriteWav(pcm));
    }
};

// Its pass takes it out of the playing list, then waits for the test before it ends.
class GatedNode : public VnSgAudioNode
{
public:
    void UpdatePlaying() override
    {
        VnAudioManagerBase::GetInstance()->RemovePlayingNode(this);
        m_bInside.store(true);
        while (!m_bOpen.load()) std::this_thread::yield();
    }
    std::atomic<bool> m_bInside{false};
    std::atomic<bool> m_bOpen{false};
};
} // namespace

// The listener moves to (k, 2k, 3k) frame after frame while another thread
// reads it: every read is one whole published frame, position and matrix alike,
// and frames are never seen going back.
TEST_F(ThreadedManager, TheListenersFrameIsReadWholeAcrossThreads)
{
    constexpr int FRAMES = 100000;
    std::atomic<bool> bDone{false};
    std::atomic<int> iTorn{0}, iBack{0}, iReads{0};
    std::thread reader([&] {
        float fLast = 0.0f;
        while (!bDone.load()) {
            const VnVector4 p = m_manager.GetListenerPosition();
            const VnMatrix44 m = m_manager.GetListenerMatrix();
            if (p.y != 2.0f * p.x || p.z != 3.0f * p.x || p.w != 0.0f) iTorn.fetch_add(1);
            if (m.vTran.y != 2.0f * m.vTran.x || m.vTran.z != 3.0f * m.vTran.x || m.vRowX.x != m.vTran.x + 1.0f)
                iTorn.fetch_add(1);
            if (p.x < fLast) iBack.fetch_add(1);
            fLast = p.x;
            iReads.fetch_add(1);
        }
    });
    for (int k = 1; k <= FRAMES; ++k) {
        const float x = static_cast<float>(k);
        VnMatrix44 world = VnMatrix44::MakeIdentity();
        world.vRowX.x = x + 1.0f;
        world.vTran = VnVector4(x, 2.0f * x, 3.0f * x, 1.0f);
        const float afPosition[3] = {x, 2.0f * x, 3.0f * x};
        m_manager.SetListenerFrame(world, afPosition);
        if (k % 64 == 0) std::this_thread::yield();
    }
    while (iReads.load() < 100) std::this_thread::yield();
    bDone.store(true);
    reader.join();
    EXPECT_EQ(iTorn.load(), 0);
    EXPECT_EQ(iBack.load(), 0);
    EXPECT_EQ(m_manager.GetListenerPosition().x, static_cast<float>(FRAMES));
    EXPECT_EQ(m_manager.GetListenerPosition().z, 3.0f * FRAMES);
}

// A pass that saw the instance holds it until its step is over, also once the
// step took it out of the playing list: only then may the main thread reuse it
// (move it and start it again, as the footsteps do).
TEST_F(ThreadedManager, AnInstanceIsFreeForReuseOnlyOnceThePassThatHoldsItHasEndedAcrossThreads)
{
    VnTNodeRef<GatedNode> node(new GatedNode());
    EXPECT_TRUE(node->FreeForReuse());
    m_manager.AddPlayingNode(node);
    EXPECT_FALSE(node->FreeForReuse()); // playing
    std::thread pass([&] { m_manager.RunPass(); });
    while (!node->m_bInside.load()) std::this_thread::yield();
    EXPECT_FALSE(node->InPlayingList());
    EXPECT_TRUE(node->HeldByAudioPass());
    EXPECT_FALSE(node->FreeForReuse());
    node->m_bOpen.store(true);
    pass.join();
    EXPECT_FALSE(node->HeldByAudioPass());
    EXPECT_TRUE(node->FreeForReuse());
    // A pass with nothing in the list holds nothing.
    node->m_bInside.store(false);
    m_manager.RunPass();
    EXPECT_FALSE(node->m_bInside.load());
    EXPECT_TRUE(node->FreeForReuse());
}

// A definition reads its file again (a script giving it another sound) while an
// instance of it plays on the Audio thread: the playing voice keeps the sound it
// was made from, whole, and instances made afterwards get the new one.
TEST_F(ThreadedManager, ASoundReadAgainWhileItPlaysLeavesThePlayingVoiceItsOwnSoundAcrossThreads)
{
    WriteSound("first.wav", 44100, 4410);   // 8820 bytes, 0.1 s
    WriteSound("second.wav", 22050, 11025); // 22050 bytes, 0.5 s
    VnTNodeRef<VnDefAudioNode> d = m_manager.CreateAudioDef();
    d->m_data.m_uiFlags = VN_ADF_PLAY_LOOPED;
    d->m_data.m_fMinVolume = 0.5f; // the Audio thread reads the ranges with the rest of the parameters
    d->m_data.m_fMaxVolume = 1.0f;
    d->SetAudioFilename("first.wav");
    VnTNodeRef<VnSgNode> out;
    ASSERT_EQ(d->CreateInstance(out, 0, nullptr, nullptr, 1), 1);
    VnTNodeRef<VnSgAudioNode> playing(dynamic_cast<VnSgAudioNode*>(out.Get()));
    ASSERT_TRUE(playing);
    m_manager.SetThreadEnabled(true);
    ASSERT_EQ(m_manager.Open(), 1);
    ASSERT_TRUE(m_manager.IsThreadRunning());
    ASSERT_EQ(playing->Trigger(), 1);
    ASSERT_TRUE(playing->InPlayingList());
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (int i = 0; std::chrono::steady_clock::now() < end || i < 20; ++i) {
        d->SetAudioFilename(i % 2 ? "first.wav" : "second.wav");
        m_clock.m_dNow = m_clock.m_dNow.load() + 0.001;
        std::this_thread::yield();
    }
    d->SetAudioFilename("second.wav");
    // The definition tells the last file read.
    EXPECT_EQ(d->m_data.m_uiSize, 22050u);
    EXPECT_EQ(d->m_data.m_fPitch, 22050.0f);
    EXPECT_EQ(d->m_data.m_fDuration, 0.5f);
    EXPECT_TRUE(playing->InPlayingList());
    {
        VnSpinLockGuard lock(playing->m_uiVoiceLock);
        const VnSoundVoiceDefinition* pSound = playing->m_source.m_pDefinition;
        ASSERT_NE(pSound, nullptr);
        EXPECT_STREQ(pSound->m_fileName.GetCStr(), "first.wav");
        EXPECT_EQ(pSound->m_uiSize, 8820u);
        EXPECT_EQ(pSound->m_fPitch, 44100.0f);
        ASSERT_TRUE(playing->m_pVoice && playing->m_pVoice->GetBuffer());
        EXPECT_EQ(playing->m_pVoice->GetBuffer()->GetFormat().nSamplesPerSec, 44100u);
        EXPECT_EQ(playing->m_pVoice->GetBuffer()->GetBufferBytes(), 8820u);
    }
    VnTNodeRef<VnSgNode> later;
    ASSERT_EQ(d->CreateInstance(later, 0, nullptr, nullptr, 1), 1);
    auto* pLater = dynamic_cast<VnSgAudioNode*>(later.Get());
    ASSERT_TRUE(pLater && pLater->m_pVoice && pLater->m_pVoice->GetBuffer());
    EXPECT_STREQ(pLater->m_source.m_pDefinition->m_fileName.GetCStr(), "second.wav");
    EXPECT_EQ(pLater->m_pVoice->GetBuffer()->GetBufferBytes(), 22050u);
    EXPECT_EQ(playing->Reset(), 1);
    EXPECT_EQ(m_manager.GetPlayingCount(), 0u);
}
