// The window manager base: the frame step's order, the per-frame arenas,
// pools and record banks, pending cameras, the list filter keys and the
// graphics quality.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/object/VnAttribute.h"
#include "core/object/VnClassId.h"
#include "core/object/VnMessage.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "platform/application/VnClockManager.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnInputManager.h"
#include "platform/threads/VnThreadManager.h"
#include "render/core/VnWindowManager.h"
#include "test_window_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
using namespace vnwindowtest;
using WindowManagerBaseTest = WindowTest;

// ---------------------------------------------------------------------------
// Arena

TEST(RenderArenaTest, AllocationsAreAlignedAndTheLastByteBeforeTheCapacityIsNeverHandedOut)
{
    VnRenderArena arena;
    ASSERT_EQ(arena.Create(), 1);
    EXPECT_EQ(arena.GetCapacity(), 4235136u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(arena.GetBase()) % 128, 0u);

    // 3 bytes, then 16: the second starts at the next 16-byte boundary.
    uint8_t* p1 = static_cast<uint8_t*>(arena.Alloc(3));
    uint8_t* p2 = static_cast<uint8_t*>(arena.Alloc(16));
    EXPECT_EQ(p1, arena.GetBase());
    EXPECT_EQ(p2, arena.GetBase() + 16);
    // The requested total includes padding: after 3 bytes, 13 more lift the next start from offset
    // 3 to 16, and the 16-byte block brings the sum to 32.
    EXPECT_EQ(arena.GetRequested(), 3u + 13u + 16u);

    // Used 32; an allocation ending exactly at the capacity fails, one byte less fits.
    const uint32_t uiRest = 4235136u - 32u;
    // 32 + 4235104 is exactly 4235136, the capacity, and the arena already refuses on equality.
    EXPECT_EQ(arena.Alloc(uiRest), nullptr);
    // A refused request leaves the used mark where it was, so a smaller request can still succeed
    // afterwards.
    EXPECT_EQ(arena.GetUsed(), 32u);
    EXPECT_EQ(arena.GetRequested(), 32u + uiRest); // the refusal is still counted
    EXPECT_NE(arena.Alloc(uiRest - 1), nullptr);
    EXPECT_EQ(arena.GetUsed(), 4235135u);
    // Used now stands at 4235135. Rounding that up to a 16-byte boundary gives 4235136, the
    // capacity itself, so not even one byte fits.
    EXPECT_EQ(arena.Alloc(1), nullptr);
}

// Callers may rely on fresh arena memory reading as zero after a reset, which is why the test
// dirties the block first and then asks for the same size again.
TEST(RenderArenaTest, ResetZeroesWhatWasUsedAndStartsAgain)
{
    VnRenderArena arena;
    ASSERT_EQ(arena.Create(), 1);
    uint8_t* p = static_cast<uint8_t*>(arena.Alloc(40));
    // A non-zero pattern, so that zeros found later can only come from the reset and not from
    // memory that was never written.
    std::memset(p, 0xAB, 40);
    arena.Reset();
    EXPECT_EQ(arena.GetUsed(), 0u);
    EXPECT_EQ(arena.GetRequested(), 0u);
    uint8_t* q = static_cast<uint8_t*>(arena.Alloc(40));
    // The same address must come back, otherwise the loop below would read bytes that never held
    // the pattern.
    EXPECT_EQ(q, p);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(q[i], 0) << i;
}

// ---------------------------------------------------------------------------
// Pools and banks

TEST(FramePoolTest, AnItemHandedOutInFrameNComesBackInFrameNPlus3)
{
    // Static because the pool's callbacks are lambdas without captures and cannot reach locals.
    // The next line sets both counters back to zero so that a repeated run in the same process
    // starts clean.
    static int s_iMade = 0;
    static int s_iRecycled = 0;
    s_iMade = s_iRecycled = 0;
    // The three callbacks recycle, delete and create an item. Each new int holds its creation
    // number, and the counters tell reuse apart from creation.
    VnFramePoolBase::Ops ops = {[](void*) { ++s_iRecycled; }, [](void* p) { delete static_cast<int*>(p); },
                                [](void*) -> void* { return new int(s_iMade++); }};
    VnFramePoolBase pool(ops, nullptr);
    pool.SetRecycle(true);
    void* pFrame0 = pool.Get(); // frame 0
    EXPECT_EQ(pool.GetLiveCount(), 1u);
    for (int iFrame = 1; iFrame <= 3; ++iFrame) {
        // Rotating before each Get puts one item in each frame: frames 0, 1 and 2 create items 0,
        // 1 and 2, and frame 3 gets item 0 back.
        pool.Rotate(); // the flip at the end of frame iFrame - 1
        void* p = pool.Get();
        if (iFrame < 3) {
            EXPECT_NE(p, pFrame0) << "frame " << iFrame;
        } else {
            EXPECT_EQ(p, pFrame0);
        }
    }
    // Four calls to Get cost three creations and one recycle. The live count is 3 because item 0
    // is out again beside items 1 and 2.
    EXPECT_EQ(s_iMade, 3);
    EXPECT_EQ(s_iRecycled, 1);
    EXPECT_EQ(pool.GetCreatedCount(), 3u);
    EXPECT_EQ(pool.GetLiveCount(), 3u);
}

// Takes a window and a record in one frame, then flips three times and compares what each later
// frame receives with that first pair. The delay keeps a frame's objects untouched while later
// frames are being built.
TEST_F(WindowManagerBaseTest, PooledWindowsAndRecordsAreReusedOnlyThreeFlipsLater)
{
    VnSgWindowNode* pWindow = m_pManager->GetPooledWindow();
    VnPoolRecord* pRecord = m_pManager->GetRecord();
    ASSERT_NE(pWindow, nullptr);
    ASSERT_NE(pRecord, nullptr);
    EXPECT_NE(pWindow->GetBaseFlags() & VN_BF_TEMP_WINDOW, 0u);
    EXPECT_EQ(pWindow->GetManager(), m_pManager);
    for (int iFrame = 1; iFrame <= 3; ++iFrame) {
        m_pManager->OnFrameFlip();
        VnSgWindowNode* pNext = m_pManager->GetPooledWindow();
        VnPoolRecord* pNextRecord = m_pManager->GetRecord();
        // Comparing two truth values checks both directions at once: flips 1 and 2 must give a
        // different object, flip 3 must give the same one.
        EXPECT_EQ(pNext == pWindow, iFrame == 3) << "frame " << iFrame;
        EXPECT_EQ(pNextRecord == pRecord, iFrame == 3) << "frame " << iFrame;
    }
    // A window from the pool starts again without a target or scenes.
    EXPECT_EQ(pWindow->GetRenderTarget(), nullptr);
    EXPECT_EQ(pWindow->GetScenes().GetCount(), 0u);
}

// Changes a frame window's settings, brings the same window round again and checks that the
// defaults are back. The final checks mean something only because the reallocation is asserted to
// return the first window.
TEST_F(WindowManagerBaseTest, AFrameWindowForgetsWhatItsLastFrameSet)
{
    VnSgWindowNode* pWindow = m_pManager->AllocateFrameWindow();
    ASSERT_NE(pWindow, nullptr);
    // Plain nodes are enough here, since the test only compares pointers and nothing is rendered
    // with them.
    VnNodeRef target(new VnNodeBase());
    VnNodeRef material(new VnNodeBase());
    Vn_TArray<VnSgNode*> scenes;
    pWindow->SetRenderTarget(target.Get());
    pWindow->SetOverrideMaterial(material.Get());
    // The window is given the address of a local list, so the override has to be gone before this
    // test ends; the scene count of 0 alone would not show that, as this list is empty too.
    pWindow->SetSceneListOverride(&scenes);
    pWindow->SetFlags(VN_WF_CLEAR_COLOUR | (1u << 16), VN_WF_CLEAR_COLOUR | VN_WF_CLEAR_DEPTH | (1u << 16));
    pWindow->SetAspectMode(0);
    pWindow->SetBaseFlagBits(VN_BF_NO_POST_EFFECTS);
    // A second window of the same frame is another; once the buffer has been drawn and the frame flipped twice
    // (the buffer back in update), the first comes again.
    VnSgWindowNode* pSecond = m_pManager->AllocateFrameWindow();
    ASSERT_NE(pSecond, nullptr);
    EXPECT_NE(pSecond, pWindow);
    // Both calls belong to one round: the first turns the manager's per-frame storage, the second
    // swaps which buffer is in update. Two rounds lead back to the buffer that held the first
    // window.
    for (int iFrame = 0; iFrame < 2; ++iFrame) {
        m_pManager->OnFrameFlip();
        VnApplicationBase::FlipBufferIndices();
    }
    ASSERT_EQ(m_pManager->AllocateFrameWindow(), pWindow);
    // Without flips (a tool calling every frame's worth at once) the windows stop at the bound, with one message.
    VnTestLogCapture log;
    // The assertion above already took one window of this frame, so counting starts at 1 and the
    // loop ends exactly at the bound.
    for (uint32_t i = 1; i < VN_FRAME_WINDOWS_MAX; ++i) ASSERT_NE(m_pManager->AllocateFrameWindow(), nullptr) << i;
    // Two refusals in a row, because the single log entry checked below must not grow with the
    // number of failed calls.
    EXPECT_EQ(m_pManager->AllocateFrameWindow(), nullptr);
    EXPECT_EQ(m_pManager->AllocateFrameWindow(), nullptr);
    EXPECT_TRUE(log.Contains("more than 256 frame windows"));
    EXPECT_EQ(log.GetCount(), 1u);
    EXPECT_EQ(pWindow->GetRenderTarget(), nullptr);
    EXPECT_EQ(pWindow->GetOverrideMaterial(), nullptr);
    EXPECT_EQ(pWindow->GetScenes().GetCount(), 0u);
    // The default flags (0x41F) with the two debug bits that every initialised window takes.
    EXPECT_EQ(pWindow->GetFlags(), 0x41Fu | VN_WF_ALLOW_ROS_DEBUG | VN_WF_ALLOW_ROS_DEBUG_CAMERA);
    EXPECT_EQ(pWindow->GetAspectMode(), 1u);
    EXPECT_EQ(pWindow->GetBaseFlags() & VN_BF_NO_POST_EFFECTS, 0u);
    EXPECT_NE(pWindow->GetBaseFlags() & VN_BF_TEMP_WINDOW, 0u);
}

TEST_F(WindowManagerBaseTest, RecordBankHoldsExactlyItsSizeAndIsEmptiedAtTheFlip)
{
    // Read once and kept: after the indices flip, the same call would name the other bank, while
    // the test goes on asking about the one it filled.
    const uint32_t uiUpdate = VnApplicationBase::GetUpdateIndex();
    for (uint32_t i = 0; i < VN_RECORD_BANK_SIZE; ++i) ASSERT_NE(m_pManager->TakeBankRecord(), nullptr) << i;
    EXPECT_EQ(m_pManager->GetBankCount(uiUpdate), 40960u);
    // A full bank answers with null and keeps its count at 40960; the refusal shows up in the
    // separate overflow counter instead.
    EXPECT_EQ(m_pManager->TakeBankRecord(), nullptr);
    EXPECT_EQ(m_pManager->GetBankCount(uiUpdate), 40960u);
    EXPECT_EQ(m_pManager->GetBankOverflowCount(), 1u);
    // The flip empties the render buffer's bank; ours is emptied once it has been rendered.
    VnApplicationBase::FlipBufferIndices();
    m_pManager->OnFrameFlip();
    EXPECT_EQ(m_pManager->GetBankCount(uiUpdate), 0u);
}

// ---------------------------------------------------------------------------
// The frame step

TEST_F(WindowManagerBaseTest, FrameStepRunsItsStepsInOrder)
{
    VnTestRenderLog& log = m_seams.m_log;
    // One manager goes into both lists and logs a different word in each, which marks where the
    // two passes fall.
    VnTNodeRef<LogManager> manager(new LogManager(log));
    m_app->AddUpdateManager(manager);
    m_app->AddLateUpdateManager(manager);
    VnTNodeRef<LogNode> root(new LogNode(log, "root"));
    // Being in the scene graph is what earns this node its update entry; the other nodes stay
    // outside and are reached through the lists or the command they are queued in.
    VnSceneGraphManager::GetInstance()->AddSgNodeLast(root);
    VnTNodeRef<LogNode> moved(new LogNode(log, "moved"));
    moved->SetExtFlagBits(0x80); // wants the notification
    VnTNodeRef<LogNode> late(new LogNode(log, "late"));
    // A window whose render queues one command, so that it submits a job.
    VnTNodeRef<LogNode> drawn(new LogNode(log, "drawn"));
    DefaultWindow()->SetFlags(0, VN_WF_PLAYER_VIEW);
    // With the overlay window disabled, the window entries in the log belong to the default window
    // alone.
    OverlayWindow()->ClearBaseFlagBits(VN_BF_ENABLED);

    // Appends its command from inside Render, so the command is queued while the window is
    // rendering, as real scene content would do it.
    struct Producer : VnSgNode
    {
        VnSgWindowNode* m_pWindow = nullptr;
        VnNodeBase* m_pNode = nullptr;
        void Render() override { m_pWindow->AppendNodeCommand(VN_RL_DEFAULT_OPAQUE, m_pNode); }
    };
    VnTNodeRef<Producer> producer(new Producer());
    producer->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    producer->m_pWindow = DefaultWindow();
    producer->m_pNode = drawn;
    DefaultWindow()->GetScenes().Add(producer.Get());

    VnSeams::Windows().AppendTransformUpdate(moved);
    VnSeams::Windows().AppendLateUpdate(late);
    // Drops whatever the preparation logged, since the comparison below is against the complete
    // log.
    log.Clear();
    m_pManager->FrameStep();
    EXPECT_EQ(log.Joined(), "managers,update:root,transform:moved,notify:moved,late-managers,late:late,"
                            "lights.reset,window.update:VnDefaultWindow,window.render:VnDefaultWindow,"
                            "lights.reset,prim.flush,prim.begin,prim.begin,prim.flush,overlay.render,"
                            "flip,particles.flip,overlay.end");
    // The jobs queued in this frame run at the next end of frame: the window's, then the manager's present.
    log.Clear();
    // Without its scene the window queues no new command, so the drawn node in the next log must
    // come from the job left by the first step.
    DefaultWindow()->GetScenes().SetSize(0);
    m_pManager->FrameStep();
    // The moved and late nodes are absent this time: their queue entries last for one step and
    // have to be appended again for another.
    EXPECT_EQ(log.Joined(), "managers,update:root,late-managers,lights.reset,window.update:VnDefaultWindow,"
                            "window.render:VnDefaultWindow,lights.reset,prim.flush,prim.begin,prim.begin,prim.flush,"
                            "overlay.render,window.job:VnDefaultWindow,device.begin:VnDefaultWindow,"
                            "device.pass:VnDefaultWindow,hook.after,node:drawn,tex.unbind,device.end:VnDefaultWindow,"
                            "present,tex.unbind,flip,particles.flip,overlay.end");
    // The node holds a reference to the fixture's log, so it must not stay in the scene graph
    // after the fixture is gone.
    VnSceneGraphManager::GetInstance()->RemoveSgNode(root);
}

TEST_F(WindowManagerBaseTest, NothingRunsWithoutAnInputManager)
{
    // Registered so that the empty log proves something: had the step got as far as the update
    // managers, this one would have written an entry.
    VnTNodeRef<LogManager> manager(new LogManager(m_seams.m_log));
    m_app->AddUpdateManager(manager);
    m_app->m_bNoInput = true;
    m_pManager->FrameStep();
    EXPECT_EQ(m_seams.m_log.Joined(), "");
}

// Only the window and present work depends on the device. Transforms and camera switches go on, so
// the scene state stays current while nothing can be drawn.
TEST_F(WindowManagerBaseTest, WithTheDeviceNotReadyCamerasAndTransformsStillRunButNoWindow)
{
    VnTestRenderLog& log = m_seams.m_log;
    m_pManager->m_iReady = 0;
    VnTNodeRef<LogNode> moved(new LogNode(log, "moved"));
    VnSeams::Windows().AppendTransformUpdate(moved);
    VnTNodeRef<VnSgCameraNode> camera = MakeCamera();
    m_pManager->SetPlayerViewCamera(camera);
    m_pManager->FrameStep();
    EXPECT_EQ(log.Joined("window"), "");
    EXPECT_EQ(log.Count("present"), 0u);
    EXPECT_EQ(log.Count("transform:moved"), 1u);
    // The queued camera is active although no window was rendered, so applying pending cameras
    // does not hang on drawing.
    EXPECT_EQ(DefaultWindow()->GetActiveCamera(), camera.Get());
}

TEST_F(WindowManagerBaseTest, PlayerViewCameraQueuedInAFrameIsActiveInThatFrame)
{
    VnTNodeRef<VnSgCameraNode> camera = MakeCamera();
    VnSgCameraNode* pDefault = m_pCameras->GetDefaultCamera();
    ASSERT_EQ(DefaultWindow()->GetActiveCamera(), pDefault);
    // Filled by the spy during rendering. Looking at the window after the step would not show
    // whether the camera was switched before or after the scene was rendered.
    VnSgCameraNode* pSeen = nullptr;
    struct Spy : VnSgNode
    {
        VnCameraManager* m_pCameras = nullptr;
        VnSgCameraNode** m_ppSeen = nullptr;
        void Render() override { *m_ppSeen = m_pCameras->GetActiveCamera(); }
    };
    VnTNodeRef<Spy> spy(new Spy());
    spy->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    spy->m_pCameras = m_pCameras;
    spy->m_ppSeen = &pSeen;
    DefaultWindow()->GetScenes().Add(spy.Get());
    m_pManager->SetPlayerViewCamera(camera);
    m_pManager->FrameStep();
    EXPECT_EQ(pSeen, camera.Get());
    EXPECT_EQ(DefaultWindow()->GetActiveCamera(), camera.Get());
    // The overlay window is no player view: it keeps its camera.
    EXPECT_EQ(OverlayWindow()->GetActiveCamera(), pDefault);
    EXPECT_EQ(m_pManager->GetPendingCameraCount(2), 0u);
    // Takes the spy out of the window before the locals it points to go out of scope.
    DefaultWindow()->GetScenes().SetSize(0);
}

// Follows one camera through takeover, release and an explicit replacement, with a frame step
// between them because the windows change camera there.
TEST_F(WindowManagerBaseTest, TakeoverAndReleaseSwapCamerasOfPlayerViewsAndRequests)
{
    VnTNodeRef<VnSgCameraNode> cut = MakeCamera();
    VnSgCameraNode* pDefault = m_pCameras->GetDefaultCamera();
    m_pManager->QueueCameraTakeover(cut);
    m_pManager->FrameStep();
    EXPECT_EQ(DefaultWindow()->GetActiveCamera(), cut.Get());
    EXPECT_EQ(OverlayWindow()->GetActiveCamera(), pDefault);
    // Releasing the camera gives the player view back the default camera it showed before the
    // takeover.
    m_pManager->QueueCameraRelease(cut);
    m_pManager->FrameStep();
    EXPECT_EQ(DefaultWindow()->GetActiveCamera(), pDefault);
    // A request outside the frame step waits for the next step.
    m_pManager->ReplaceCamera(cut, pDefault);
    EXPECT_EQ(DefaultWindow()->GetRequestedCamera(), cut.Get());
    EXPECT_EQ(DefaultWindow()->GetActiveCamera(), pDefault);
    m_pManager->FrameStep();
    EXPECT_EQ(DefaultWindow()->GetActiveCamera(), cut.Get());
    // The request is cleared once applied, so a later step does not apply it a second time.
    EXPECT_EQ(DefaultWindow()->GetRequestedCamera(), nullptr);
}

TEST_F(WindowManagerBaseTest, DefaultWindowsAreMadeAsTheManagerOpens)
{
    VnSgWindowNode* pDefault = DefaultWindow();
    VnSgWindowNode* pOverlay = OverlayWindow();
    ASSERT_NE(pDefault, nullptr);
    ASSERT_NE(pOverlay, nullptr);
    EXPECT_STREQ(pDefault->GetName(), "VnDefaultWindow");
    EXPECT_STREQ(pOverlay->GetName(), "OverlayWindow");
    // 0x41F with 0x43000 set; the overlay: 0x41F with 0x3000 set, bit 0 cleared, bit 1 set.
    EXPECT_EQ(pDefault->GetFlags(), 0x4341Fu);
    // 0x41F with 0x3000 is 0x341F. Bit 1 is already set in that value, so only clearing bit 0
    // changes it, to 0x341E.
    EXPECT_EQ(pOverlay->GetFlags(), 0x341Eu);
    EXPECT_EQ(pDefault->GetPackedClearColour(), 0xFFA2A2A2u);
    EXPECT_EQ(pDefault->GetActiveCamera(), m_pCameras->GetDefaultCamera());
    EXPECT_EQ(m_pManager->GetWindowOrder().GetCount(), 2);
    EXPECT_EQ(m_pManager->FindWindow("OverlayWindow"), pOverlay);
    // The scene-graph manager's scenes find their windows by name.
    VnTNodeRef<VnSgNode> scene(new VnSgNode());
    // Goes through the seam and not the manager pointer, so it also checks that the installed seam
    // reaches this manager's windows.
    VnSeams::Windows().AddSceneToWindow("OverlayWindow", scene);
    ASSERT_EQ(pOverlay->GetScenes().GetCount(), 1u);
    m_pManager->RemoveSceneFromWindows(scene);
    EXPECT_EQ(pOverlay->GetScenes().GetCount(), 0u);
}

// ---------------------------------------------------------------------------
// List filter keys

class FakeKeyboard : public VnInputKeyboard
{
public:
    int IsDown(uint32_t uiKey) override { return (uiKey == 224 && m_bUp) || (uiKey == 225 && m_bDown); }
    // The step key reports a press on each query while its flag is set, and the flag starts set,
    // so the test steers through the two direction keys.
    int WasPressed(uint32_t uiKey) override { return uiKey == 44 && m_bStep; }
    bool m_bUp = false, m_bDown = false, m_bStep = true;
};

// Runs the filter through a table of start values and direction keys. The range is -1 to 34, and a
// step past either end lands on the other.
TEST_F(WindowManagerBaseTest, ListFilterStepsAndWrapsAtBothEnds)
{
    auto* pInput = dynamic_cast<VnInputManagerBase*>(m_app->GetInputManager());
    ASSERT_NE(pInput, nullptr);
    // Handed over to the input manager; the test does not delete it itself and leaves that to the
    // device clean-up at the end.
    auto* pKeyboard = new FakeKeyboard();
    pInput->AddDevice(pKeyboard);
    ASSERT_EQ(pInput->GetTableEntry(VN_IKT_KEYBOARD, 0), pKeyboard);
    VnClockManager* pClock = m_app->GetClockManager();
    ASSERT_NE(pClock, nullptr);
    // A reference into the shared render settings: assigning to it sets the filter the manager
    // reads, and the value remains after the test unless it is put back.
    int32_t& iFilter = VnGetRenderSettings().m_iListFilter;

    struct Case
    {
        int32_t m_iFrom;
        bool m_bUp, m_bDown;
        int32_t m_iTo;
    };
    // Up from 34 wraps to -1 and down from -1 wraps to 34. Both keys together cancel, so 3 stays
    // 3, and 0 down to -1 is an ordinary step.
    const Case aCases[] = {{34, true, false, -1}, {-1, false, true, 34}, {3, true, false, 4},
                           {3, false, true, 2},   {3, true, true, 3},    {0, false, true, -1}};
    for (const Case& c : aCases) {
        iFilter = c.m_iFrom;
        pKeyboard->m_bUp = c.m_bUp;
        pKeyboard->m_bDown = c.m_bDown;
        pClock->Tick(); // one change per clock frame
        m_pManager->Update();
        EXPECT_EQ(iFilter, c.m_iTo) << "from " << c.m_iFrom;
    }
    // A second press in the same frame, or with the overlay off, changes nothing.
    iFilter = 5;
    // No clock tick since the last table row, whose down key is still held. A change here would
    // give 4, so the unchanged 5 shows the limit of one step per clock frame.
    m_pManager->Update();
    EXPECT_EQ(iFilter, 5);
    pClock->Tick();
    m_seams.m_overlay.m_iActive = 0;
    pKeyboard->m_bUp = true;
    m_pManager->Update();
    EXPECT_EQ(iFilter, 5);
    // Puts the shared setting back to -1 so that the filter does not carry over into other tests.
    iFilter = -1;
    pInput->DeleteDevices();
}

// ---------------------------------------------------------------------------
// Graphics quality

TEST_F(WindowManagerBaseTest, QualitySwitchesFeaturesAndIsClampedByTheShaderModel)
{
    VnGraphicsSettings& graphics = m_pManager->GetGraphicsSettings();
    EXPECT_FLOAT_EQ(graphics.m_aafLodDistances[0][0], 100.0f);
    EXPECT_FLOAT_EQ(graphics.m_aafLodDistances[2][3], 12800.0f);
    EXPECT_FLOAT_EQ(graphics.m_aafLodDistances[4][1], 51200.0f);
    struct Row
    {
        uint32_t m_uiQuality, m_uiDetail;
        int32_t m_iLod;
        uint32_t m_uiNormal, m_uiGloss, m_uiShadow, m_uiReflect, m_uiBloom;
    };
    // Level 1 turns on gloss maps and reflectors, level 2 adds normal maps, shadows and bloom.
    // Level 3 differs from 2 only in its level of detail, -1, while the detail level stays at 3.
    const Row aRows[] = {
        {0, 1, 2, 0, 0, 0, 0, 0}, {1, 2, 3, 0, 1, 0, 1, 0}, {2, 3, 4, 1, 1, 1, 1, 1}, {3, 3, -1, 1, 1, 1, 1, 1}};
    for (const Row& r : aRows) {
        graphics.SetQuality(r.m_uiQuality);
        EXPECT_EQ(graphics.m_uiAppliedQuality, r.m_uiQuality);
        EXPECT_EQ(VnGetRenderSettings().m_uiDetailLevel, r.m_uiDetail);
        EXPECT_EQ(graphics.m_iLevelOfDetail, r.m_iLod);
        EXPECT_EQ(m_seams.m_materials.m_uiNormalMaps, r.m_uiNormal);
        EXPECT_EQ(m_seams.m_materials.m_uiGlossMaps, r.m_uiGloss);
        EXPECT_EQ(m_seams.m_scene.m_uiShadowMapping, r.m_uiShadow);
        EXPECT_EQ(m_seams.m_scene.m_uiReflectors, r.m_uiReflect);
        EXPECT_EQ(m_seams.m_effects.m_uiBloom, r.m_uiBloom);
        // Accumulation has no column of its own: it is switched together with bloom.
        EXPECT_EQ(m_seams.m_effects.m_uiAccumulation, r.m_uiBloom);
    }
    VnGraphicsSettings::SetShaderModel(2);
    // With shader model 2 the request for 3 is cut to 1, the highest level applied under that
    // model here.
    graphics.SetQuality(3);
    EXPECT_EQ(graphics.m_uiAppliedQuality, 1u);
    // Selecting records the choice without applying it: selected becomes 0 while the applied level
    // stays at 1.
    graphics.SelectQuality(0);
    EXPECT_EQ(graphics.m_uiSelectedQuality, 0u);
    EXPECT_EQ(graphics.m_uiAppliedQuality, 1u);
    // The shader model is set through a static function and outlives this manager, so leaving it
    // at 2 would clamp the quality in later tests.
    VnGraphicsSettings::SetShaderModel(3);
}
} // namespace

namespace
{
TEST_F(WindowManagerBaseTest, CamerasQueuedFromManyThreadsAreAllKept)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 250;
    VnTNodeRef<VnSgCameraNode> camera = MakeCamera();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, &camera, t] {
            for (int i = 0; i < kEach; ++i) {
                // Threads 1 and 3 queue takeovers, threads 0 and 2 player view cameras. Each kind
                // gets 2 x 250 = 500 entries, with two threads contending for the same list.
                if (t & 1)
                    m_pManager->QueueCameraTakeover(camera);
                else
                    m_pManager->SetPlayerViewCamera(camera);
            }
        });
    }
    // Joining first makes the counts final, and it is required anyway because the threads use the
    // local camera by reference.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(m_pManager->GetPendingCameraCount(1), 500u);
    EXPECT_EQ(m_pManager->GetPendingCameraCount(2), 500u);
    // A single step drains both lists completely, however many entries they hold.
    m_pManager->FrameStep();
    EXPECT_EQ(m_pManager->GetPendingCameraCount(1), 0u);
    EXPECT_EQ(m_pManager->GetPendingCameraCount(2), 0u);
    EXPECT_EQ(DefaultWindow()->GetActiveCamera(), camera.Get());
}
} // namespace

namespace
{
TEST_F(WindowManagerBaseTest, PropertiesAreDeclaredInOrderWithTheAddWindowButton)
{
    ASSERT_NE(VnWindowManager::ms_pTypeRecord, nullptr);
    const VnAttribute* pTable = VnWindowManager::ms_pTypeRecord->GetAttributes();
    ASSERT_NE(pTable, nullptr);
    const VnAttribute* pWidth = pTable->FindChild("DefaultTargetWidth");
    ASSERT_NE(pWidth, nullptr);
    // The block's position is searched for, not assumed, so other attributes may come before it;
    // only the order within the block is fixed.
    uint32_t uiFirst = 0;
    while (uiFirst < pTable->GetChildCount() && pTable->GetChild(uiFirst) != pWidth) ++uiFirst;
    const char* apcOrder[] = {"DefaultTargetWidth", "DefaultTargetHeight", "Add Window", "m_bDisableFrameBuffering",
                              "LevelOfDetail"};
    // Guards the indexing below. Had the search found nothing, the index would equal the child
    // count and this assertion would stop the test.
    ASSERT_LE(uiFirst + 5, pTable->GetChildCount());
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(pTable->GetChild(uiFirst + i)->GetName(), apcOrder[i]) << i;
    // The button carries no value and asks the editor for a window node.
    const VnAttribute* pButton = pTable->GetChild(uiFirst + 2);
    EXPECT_EQ(pButton->GetType().GetKind(), VN_ATTR_NONE);
    ASSERT_NE(pButton->GetButtonMessage(), nullptr);
    EXPECT_EQ(pButton->GetButtonMessage()->GetParameter(), VN_CLASSID("VWIN"));
}
} // namespace
