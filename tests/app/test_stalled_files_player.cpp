// The scripted play's bound on a loaded machine: a file thread that answers nothing for a while (a disk held up by
// other work) holds back the menus' packages; the front end's walk waits for them rather than counting the quick
// undrawn frames that go by meanwhile toward its limit, and still reaches the act.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/files/VnFileManagerBase.h"
#include "tests/support/engine/VnTestActPlay.h"

namespace
{
// Keeps the file thread for a while, as a disk held up by other work would.
class StallJob final : public VnUserAsyncFileJob
{
public:
    explicit StallJob(std::chrono::milliseconds length) : m_length(length) {}
    void Run() override
    {
        std::this_thread::sleep_for(m_length);
        m_bDone.store(true);
    }
    std::atomic<bool> m_bDone{false};

private:
    std::chrono::milliseconds m_length;
};
} // namespace

// 20 s of the game's time (600 frames) for the play: the walk to act 1 takes about 300 frames, of which about 100
// come with nothing on its way from the file thread. The file thread is held 3 s from the walk's first frame: the
// menus' packages come in after it, and the thousand and more undrawn frames of the wait used to count toward the
// 600, ending the walk at the menus.
TEST(ActPlayBounds, AWalkWhoseFileThreadIsHeldUpStillReachesTheAct)
{
    VnTestActPlay play(320, 180, VnTestSteadyAct{1, 20.0});
    ASSERT_TRUE(play.IsReady());
    StallJob stall(std::chrono::milliseconds(3000));
    VnNodeRef request;
    bool bQueued = false, bStalledWalk = false;
    play.m_onWalkFrame = [&](Halvix_Application& app) {
        if (!bQueued) {
            auto* pFiles = static_cast<VnFileManagerBase*>(app.GetFileManager());
            bQueued = pFiles && pFiles->QueueUserJob(request, &stall, "stall", 0) != 0;
        }
        if (stall.m_bDone.load()) request = nullptr;
        bStalledWalk = bStalledWalk || (bQueued && !stall.m_bDone.load() && !play.m_log.bMainMenuRan);
    };
    int iFrames = 0;
    play.Run(play.Data().Path(), 1, vn_test_act::LeaveTheActAsItIs, [&](Halvix_Application&) {
        request = nullptr;
        return ++iFrames > 10;
    });
    request = nullptr;
    ASSERT_TRUE(bQueued);
    EXPECT_TRUE(stall.m_bDone.load());
    EXPECT_TRUE(bStalledWalk);
    EXPECT_TRUE(play.m_bReachedAct);
    EXPECT_TRUE(play.m_bDone);
}
