// The game's sound bank: the load job on the loader thread, the table's
// names, files and flags, playing by index with and without overlap,
// unloading, and the load's request: queued once, withdrawn or waited for
// when the bank goes.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/VnAdventureGame_AudioManager.h"
#include "audio/VnAudioManager.h"
#include "audio/VnAudioStreamReader.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/containers/Vn_TArray.h"
#include "core/memory/VnSpinLock.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeCast.h"
#include "tests/audio/test_sound_bank_fixture.h"
#include "tests/support/engine/VnTestLoaderGate.h"
#include "tools/VnSoundWriter.h"

using namespace vnaudiotest;

namespace
{
class SoundBank : public SoundBankFiles
{
protected:
    void SetUp() override { SetUpBank({"FrontEnd/MENU_HOVER.wav", "MiniGames/Nano/NANO_MOLECULEBLIP2.wav"}); }
};
} // namespace

TEST_F(SoundBank, LoadsOnTheLoaderThreadAndPlaysOnlyOnceSeenLoaded)
{
    m_bank.Load(&m_files);
    EXPECT_EQ(m_bank.GetState(), 1u);
    EXPECT_EQ(m_bank.PollLoaded(), 0u);
    ASSERT_EQ(m_files.Open(), 1);
    ASSERT_TRUE(WaitForJob());
    // Done, but not seen through the poll yet.
    EXPECT_EQ(m_bank.PlaySound(3, 0), nullptr);
    EXPECT_EQ(m_bank.PollLoaded(), 1u);
    EXPECT_EQ(m_bank.GetState(), 2u);

    // The table: names, shared and renamed files, flags, categories and fades.
    VnDefAudioNode* pWave = m_bank.GetDefinition(20);
    VnDefAudioNode* pTarget = m_bank.GetDefinition(21);
    ASSERT_NE(pWave, nullptr);
    ASSERT_NE(pTarget, nullptr);
    EXPECT_NE(pWave, pTarget);
    EXPECT_STREQ(pWave->GetName(), "WAVE");
    EXPECT_STREQ(pTarget->GetName(), "TARGET_WAVE");
    EXPECT_STREQ(pWave->GetAudioFilename().GetCStr(), "Data\\Common\\Audio\\MiniGames\\Beacon\\BEACON_WAVE.wav");
    EXPECT_STREQ(pTarget->GetAudioFilename().GetCStr(), pWave->GetAudioFilename().GetCStr());
    EXPECT_STREQ(m_bank.GetDefinition(38)->GetAudioFilename().GetCStr(),
                 "Data\\Common\\Audio\\MiniGames\\Nano\\NANO_MOLECULEBLIP2.wav");
    EXPECT_EQ(m_bank.GetDefinition(38)->m_data.GetChannels(), 1u); // read through the backslashes
    VnNodeRef found;
    EXPECT_EQ(m_manager.FindDefNodeByName(found, "NANO_MOLECULEBLIP2"), 0);
    const VnAudioDefData& loading = m_bank.GetDefinition(2)->m_data;
    EXPECT_EQ(loading.m_uiFlags & (VN_ADF_STREAMING | VN_ADF_PLAY_LOOPED), VN_ADF_STREAMING | VN_ADF_PLAY_LOOPED);
    EXPECT_EQ(loading.m_uiCategory, 1u);
    EXPECT_EQ(loading.m_fLeadInTime, 1.0f);
    EXPECT_STREQ(m_bank.GetDefinition(2)->GetAudioFilename().GetCStr(), "Data\\Common\\Audio\\FrontEnd\\LOADING.wav");
    EXPECT_EQ(m_bank.GetDefinition(4)->m_data.m_uiIgnorePause, 1u);
    // The screens' sounds play through the game's pause (the pause menu's sweep, a mini-game's loop); the
    // music and the hero's fall are held with the game.
    for (uint32_t i : {7u, 8u, 20u, 63u}) EXPECT_EQ(m_bank.GetDefinition(i)->m_data.m_uiIgnorePause, 1u) << i;
    for (uint32_t i : {1u, 2u, 77u}) EXPECT_EQ(m_bank.GetDefinition(i)->m_data.m_uiIgnorePause, 0u) << i;
    EXPECT_EQ(m_bank.GetDefinition(6)->m_data.m_uiCategory, 5u);
    EXPECT_EQ(m_bank.GetDefinition(6)->m_data.m_fLeadOutTime, 0.0f);
    EXPECT_STREQ(m_bank.GetDefinition(77)->GetAudioFilename().GetCStr(), "Data\\Common\\Audio\\Common\\ORLEN_DIE.wav");
    EXPECT_NE(m_bank.GetInstance(2)->GetFlags() & VN_ANF_AUTO_RETRIGGER, 0u);
    EXPECT_EQ(m_bank.GetInstance(6)->GetFlags() & VN_ANF_AUTO_RETRIGGER, 0u);
    // Restarting is a row's own flag: the Nano ambience restarts itself without being a looped sound.
    EXPECT_EQ(m_bank.GetDefinition(31)->m_data.m_uiFlags & VN_ADF_PLAY_LOOPED, 0u);
    EXPECT_NE(m_bank.GetInstance(31)->GetFlags() & VN_ANF_AUTO_RETRIGGER, 0u);
    for (uint32_t i = 1; i < VN_SOUND_BANK_SLOTS; ++i)
        EXPECT_EQ(m_bank.GetInstance(i)->GetBaseFlags() & VN_BF_ENABLED, 0u) << i;

    // The table's rows run from 1 to 77; slot 0 holds no sound.
    EXPECT_EQ(VnGetSoundBankRow(0), nullptr);
    ASSERT_NE(VnGetSoundBankRow(1), nullptr);
    ASSERT_NE(VnGetSoundBankRow(77), nullptr);
    EXPECT_STREQ(VnGetSoundBankRow(77)->pcName, "ORLEN_DIE");
    EXPECT_EQ(VnGetSoundBankRow(78), nullptr);

    // Playing goes through the manager's own instances; without overlap a playing sound is not doubled.
    EXPECT_EQ(m_bank.PlaySound(0, 1), nullptr);
    EXPECT_EQ(m_bank.PlaySound(78, 1), nullptr);
    VnSgAudioNode* pHover = m_bank.PlaySound(6, 0);
    ASSERT_NE(pHover, nullptr);
    EXPECT_NE(pHover, m_bank.GetInstance(6));
    EXPECT_NE(pHover->GetFlags() & VN_ANF_IS_PLAYING, 0u);
    EXPECT_EQ(m_bank.PlaySound(6, 0), nullptr);
    VnSgAudioNode* pSecond = m_bank.PlaySound(6, 1);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_NE(pSecond, pHover);
    EXPECT_EQ(m_manager.GetPlayingCount(), 2u);
    // By name through the audio manager.
    EXPECT_NE(m_manager.PlaySoundByName("MENU_HOVER", nullptr), nullptr);
}

TEST_F(SoundBank, UnloadReturnsToIdleAndALaterLoadMakesAFreshSet)
{
    m_bank.Load(&m_files);
    ASSERT_EQ(m_files.Open(), 1);
    ASSERT_TRUE(WaitForJob());
    m_bank.PollLoaded();
    VnTNodeRef<VnDefAudioNode> first(m_bank.GetDefinition(6));
    m_bank.Unload();
    EXPECT_EQ(m_bank.GetState(), 0u);
    EXPECT_EQ(m_bank.PollLoaded(), 0u);
    EXPECT_EQ(m_bank.GetDefinition(6), nullptr);
    EXPECT_EQ(m_bank.PlaySound(6, 1), nullptr);
    m_bank.Load(&m_files);
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(m_bank.PollLoaded(), 1u);
    ASSERT_NE(m_bank.GetDefinition(6), nullptr);
    EXPECT_NE(m_bank.GetDefinition(6), first.Get());
}

namespace
{
// The sound files as the bank's job sees them: every name it asks about is
// noted, and with a gate set the threads other than the test's are held at
// the first question (the job is then running, on the loader thread).
class WatchedSoundFiles : public VnFileManager
{
public:
    int FileExists(const char* pcPath) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_asked.emplace_back(pcPath);
        }
        if (VnTestLoaderGate* pGate = m_pGate.load(); pGate && std::this_thread::get_id() != m_testThread)
            pGate->Pass();
        return VnFileManager::FileExists(pcPath);
    }
    void SetGate(VnTestLoaderGate* pGate) { m_pGate.store(pGate); }
    size_t GetAskedCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_asked.size();
    }
    // Runs of the job: each asks about the table's first sound first.
    int GetJobRuns()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int iRuns = 0;
        for (const std::string& path : m_asked) iRuns += path == kFirstQuestion ? 1 : 0;
        return iRuns;
    }
    void Forget()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_asked.clear();
    }

    static constexpr const char* kFirstQuestion = "Data\\Common\\Audio\\FrontEnd\\MENU_MUSIC.ogg";

private:
    std::mutex m_mutex;
    std::vector<std::string> m_asked;
    std::atomic<VnTestLoaderGate*> m_pGate{nullptr};
    const std::thread::id m_testThread = std::this_thread::get_id();
};

class SoundBankRequests : public SoundBankFiles
{
protected:
    void SetUp() override
    {
        SetUpBank({"FrontEnd/MENU_HOVER.wav"});
        m_watched.SetDataRoot(m_pRoot->Path().c_str());
        VnSetAudioFileManager(&m_watched);
        m_files.SetServeInterval(0);
    }
    // Holds the loader thread in a job of the test's, so that what is queued next stays queued.
    bool HoldLoader(VnTestLoaderGate& gate, VnTestGateJob& holder)
    {
        VnNodeRef request;
        return m_files.QueueUserJob(request, &holder, "Holder", 0) == 1 && m_files.Open() == 1 &&
               gate.WaitForArrivals(1);
    }
    // True once the loader thread has served everything queued so far.
    bool ServeAllQueued()
    {
        VnTestLoaderGate open;
        open.Open();
        VnTestGateJob marker(open);
        VnNodeRef ref;
        if (m_files.QueueUserJob(ref, &marker, "Marker", 0) != 1) return false;
        auto* pRequest = static_cast<VnDefAsyncFileHandle*>(ref.Get());
        const bool bServed = pRequest->WaitUntilDone() == 1;
        pRequest->Cancel(); // (the marker goes with this call)
        return bServed && marker.GetRuns() == 1;
    }

    // The definitions the audio manager lists, as the main thread's searches see them.
    int ListedDefinitions()
    {
        VnSpinLockGuard lock(m_manager.GetListLock());
        int iCount = 0;
        for (VnNodeBase* p = m_manager.GetFirstDefNode(); p; p = VnManagerBase::NextDef(p)) ++iCount;
        return iCount;
    }

    WatchedSoundFiles m_watched;
};
} // namespace

TEST_F(SoundBankRequests, SoundsReadOnTheLoaderThreadAreListedWhenTheMainThreadSeesTheLoadAcrossThreads)
{
    // The main thread searches, reads and makes the audio manager's definitions during its frames: the job reads
    // the sounds into definitions of its own, which the first poll that sees it done names and lists.
    VnTestLoaderGate gate;
    m_watched.SetGate(&gate);
    m_bank.Load(&m_files);
    ASSERT_EQ(m_files.Open(), 1);
    ASSERT_TRUE(gate.WaitForArrivals(1)); // the job reads the table's first sound
    EXPECT_EQ(ListedDefinitions(), 0);
    VnNodeRef found;
    EXPECT_EQ(m_manager.FindDefNodeByName(found, "AudioDef0"), 0);
    VnTNodeRef<VnDefAudioNode> own = m_manager.CreateAudioDef();
    EXPECT_STREQ(own->GetName(), "AudioDef0");

    // Frames of the main thread while the job goes on: each walks the listed definitions and reads them (nothing
    // allocated meanwhile, so that the allocator's lock hides no unguarded access from the race checker).
    m_watched.SetGate(nullptr);
    gate.Open();
    uint32_t uiOthersSeen = 0, uiHoverFound = 0;
    for (int i = 0; i < 5000000 && !m_bank.GetLoadJob().m_bDone.load(); ++i) {
        {
            VnSpinLockGuard lock(m_manager.GetListLock());
            for (VnNodeBase* p = m_manager.GetFirstDefNode(); p; p = VnManagerBase::NextDef(p)) {
                const auto* pDefinition = VnNodeAs<VnDefAudioNode>(p);
                if (p == own.Get() || !pDefinition) continue;
                uiOthersSeen += (pDefinition->GetName() && pDefinition->m_data.m_uiFlags != ~0u &&
                                 pDefinition->GetAudioFilename().GetLength() != ~0u)
                                    ? 1
                                    : 0;
            }
        }
        if (m_manager.FindDefNodeByName(found, "MENU_HOVER") && found) {
            uiHoverFound += VnNodeAs<VnDefAudioNode>(found.Get())->m_data.m_uiCategory == 5u ? 1 : 0;
            found = nullptr;
        }
        std::this_thread::yield();
    }
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(uiOthersSeen, 0u);
    EXPECT_EQ(uiHoverFound, 0u);
    EXPECT_EQ(ListedDefinitions(), 1);
    EXPECT_EQ(m_manager.GetFirstSgNode(), nullptr);

    // Seen done: 77 more definitions, named by the table and numbered after the main thread's own, each with its
    // one instance.
    EXPECT_EQ(m_bank.PollLoaded(), 1u);
    EXPECT_EQ(ListedDefinitions(), 78);
    ASSERT_EQ(m_manager.FindDefNodeByName(found, "MENU_HOVER"), 1);
    EXPECT_EQ(found.Get(), m_bank.GetDefinition(6));
    EXPECT_EQ(m_manager.FindDefNodeByName(found, "ORLEN_DIE"), 1);
    EXPECT_EQ(found.Get(), m_bank.GetDefinition(77));
    EXPECT_EQ(m_bank.GetDefinition(6)->GetInstanceCount(), 1u);
    EXPECT_EQ(m_bank.GetInstance(6)->GetDefinition(), m_bank.GetDefinition(6));
    EXPECT_STREQ(m_bank.GetInstance(6)->GetName(), "MENU_HOVER:0");
    EXPECT_STREQ(m_manager.CreateAudioDef()->GetName(), "AudioDef78");
    EXPECT_NE(m_manager.PlaySoundByName("MENU_HOVER", nullptr), nullptr);
}

TEST_F(SoundBankRequests, ABankThatGoesWhileItsLoadIsQueuedWithdrawsIt)
{
    VnTestLoaderGate gate;
    VnTestGateJob holder(gate);
    ASSERT_TRUE(HoldLoader(gate, holder));
    auto pBank = std::make_unique<VnAdventureGame_AudioManager>();
    pBank->Load(&m_files);
    EXPECT_EQ(m_files.GetQueuedCount(0), 1);
    pBank.reset();
    gate.Open();
    ASSERT_TRUE(ServeAllQueued());
    EXPECT_EQ(m_watched.GetAskedCount(), 0u) << "the job of a bank that went ran";
}

TEST_F(SoundBankRequests, ABankThatGoesOrUnloadsWhileItsLoadRunsWaitsForTheJobToEnd)
{
    ASSERT_EQ(m_files.Open(), 1);
    for (const bool bDestroy : {true, false}) {
        SCOPED_TRACE(bDestroy ? "the bank destroyed" : "the bank unloaded");
        m_watched.Forget();
        VnTestLoaderGate gate;
        m_watched.SetGate(&gate);
        auto pBank = std::make_unique<VnAdventureGame_AudioManager>();
        pBank->Load(&m_files);
        ASSERT_TRUE(gate.WaitForArrivals(1)); // the job runs, held at its first question
        // Only a wait on this thread runs the step that lets the job go on.
        m_files.QueueMainThreadStep(std::make_unique<VnTestOpenGateStep>(gate));
        if (bDestroy)
            pBank.reset();
        else
            pBank->Unload();
        const size_t uiAskedWhenGone = m_watched.GetAskedCount();
        EXPECT_TRUE(gate.IsOpen()) << "the bank did not wait for its running job";
        gate.Open(); // (else the loader thread stays held)
        ASSERT_TRUE(ServeAllQueued());
        m_watched.SetGate(nullptr);
        EXPECT_EQ(m_watched.GetJobRuns(), 1);
        EXPECT_EQ(m_watched.GetAskedCount(), uiAskedWhenGone) << "the job went on after the bank";
        if (!bDestroy) {
            // Nothing came back behind the unload.
            EXPECT_EQ(pBank->PollLoaded(), 0u);
            EXPECT_EQ(pBank->GetState(), 0u);
            for (uint32_t i = 1; i < VN_SOUND_BANK_SLOTS; ++i) {
                EXPECT_EQ(pBank->GetDefinition(i), nullptr) << i;
                EXPECT_EQ(pBank->GetInstance(i), nullptr) << i;
            }
        }
    }
}

TEST_F(SoundBankRequests, LoadsWhileTheJobIsQueuedRunningOrDoneQueueItNoMore)
{
    // Where the loader thread is held while the bank is asked again: before the bank's job, or inside it.
    for (const bool bInsideTheJob : {false, true}) {
        SCOPED_TRACE(bInsideTheJob ? "running" : "queued");
        VnAdventureGame_AudioManager bank;
        m_watched.Forget();
        VnTestLoaderGate gate;
        VnTestGateJob holder(gate);
        if (bInsideTheJob) {
            m_watched.SetGate(&gate);
            bank.Load(&m_files);
            ASSERT_EQ(m_files.Open(), 1);
            ASSERT_TRUE(gate.WaitForArrivals(1));
        } else {
            ASSERT_TRUE(HoldLoader(gate, holder));
            bank.Load(&m_files);
        }
        EXPECT_EQ(m_files.GetQueuedCount(0), bInsideTheJob ? 0 : 1);
        bank.Load(&m_files);
        bank.Load(&m_files);
        EXPECT_EQ(m_files.GetQueuedCount(0), bInsideTheJob ? 0 : 1);
        EXPECT_EQ(bank.GetState(), 1u);
        gate.Open();
        ASSERT_TRUE(ServeAllQueued());
        m_watched.SetGate(nullptr);
        EXPECT_EQ(m_watched.GetJobRuns(), 1);
        EXPECT_EQ(bank.PollLoaded(), 1u);
        const VnDefAudioNode* pHover = bank.GetDefinition(6);
        ASSERT_NE(pHover, nullptr);

        // Loaded: a load is refused as well, and the main thread keeps the sounds it has.
        bank.Load(&m_files);
        EXPECT_EQ(m_files.GetQueuedCount(0), 0);
        ASSERT_TRUE(ServeAllQueued());
        EXPECT_EQ(m_watched.GetJobRuns(), 1);
        EXPECT_EQ(bank.GetState(), 2u);
        EXPECT_EQ(bank.GetDefinition(6), pHover);
    }
}
