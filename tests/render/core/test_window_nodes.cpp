// Window nodes: clear colours, passes and jobs, dependent windows, flags,
// aspect, light records and temporary windows.
#include <gtest/gtest.h>

#include <string>

#include "core/object/VnAttribute.h"
#include "test_window_fixture.h"

namespace
{
using namespace vnwindowtest;
using WindowNodeTest = WindowTest;

// Each row gives red, green, blue and alpha as floats, and the packed word holds alpha in the top
// byte, then red, green and blue. A channel is clamped to 0..1, scaled by 255 and cut down, not
// rounded.
TEST(WindowColourTest, ClearColourIsPackedWithClamping)
{
    struct Case
    {
        float m_afRgba[4];
        uint32_t m_uiPacked;
    };
    // Worked values: 0.999 x 255 = 254.7 gives FE, 0.5 gives 127.5 and so 7F, 0.25 gives 63.75 and
    // so 3F. The last row needs the clamp: 256.0 x 255 is 65280, whose low byte is 0, so alpha
    // would vanish without it.
    const Case aCases[] = {
        {{1.0f, 0.0f, 0.0f, 1.0f}, 0xFFFF0000u},     {{2.0f, -1.0f, 0.999f, 1.0f}, 0xFFFF00FEu},
        {{0.0f, 0.0f, 0.0f, 0.0f}, 0x00000000u},     {{0.5f, 0.25f, 1.0f, 0.5f}, 0x7F7F3FFFu},
        {{1.004f, 1.0f, 1.0f, 256.0f}, 0xFFFFFFFFu},
    };
    for (const Case& c : aCases) EXPECT_EQ(VnPackClearColour(c.m_afRgba), c.m_uiPacked) << std::hex << c.m_uiPacked;
}

// Renders twice into the same update buffer, with no flip or job between. The first render has
// nothing but the window's own pass; the second also gets a command from a scene node, and the
// pass count must still be 1, not 2.
TEST_F(WindowNodeTest, FirstPassTakesTheWindowsClearColourAndCamera)
{
    VnSgWindowNode* pWindow = DefaultWindow();
    pWindow->SetClearColour(1.0f, 0.0f, 0.0f, 1.0f);
    pWindow->SetClearDepth(0.5f);
    pWindow->Render();
    const uint32_t b = VnApplicationBase::GetUpdateIndex();
    // With nothing else queued the window's own pass stays: its job still clears the window.
    ASSERT_EQ(pWindow->GetPassCount(b), 1u);
    EXPECT_EQ(pWindow->HasCommands(b), 1u);
    // Queue something so that the pass survives the render.
    struct Producer : VnSgNode
    {
        VnSgWindowNode* m_pWindow = nullptr;
        // Runs inside the window's own Render, so the command lands in the pass which that render
        // has already opened.
        void Render() override { m_pWindow->AppendNodeCommand(VN_RL_POST_ALPHA, this); }
    };
    VnTNodeRef<Producer> producer(new Producer());
    producer->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    producer->m_pWindow = pWindow;
    pWindow->GetScenes().Add(producer.Get());
    pWindow->Render();
    ASSERT_EQ(pWindow->GetPassCount(b), 1u);
    const VnWindowPass* pPass = pWindow->GetFirstPass(b);
    EXPECT_EQ(pPass->m_uiClearColour, 0xFFFF0000u);
    // The clear flags in the low three bits and the stencil test in bit 3 are all zero for the
    // window's own pass, although its clear colour and depth are filled in.
    EXPECT_EQ(pPass->m_uiPassWord, 0u);
    EXPECT_FLOAT_EQ(pPass->m_fClearDepth, 0.5f);
    EXPECT_EQ(pWindow->GetSnapshot(b).m_uiColour, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(pWindow->GetSnapshot(b).m_fWidth, 1000.0f);
    EXPECT_EQ(pWindow->HasCommands(b), 1u);
    pWindow->GetScenes().SetSize(0);
}

TEST_F(WindowNodeTest, AddPassSetsClearFlagsAndStencilTest)
{
    VnSgWindowNode* pWindow = DefaultWindow();
    m_seams.m_log.Clear();
    // The arguments are wider than their fields on purpose: 0xFF & 7 = 7, and stencil test 3 & 1 =
    // 1 becomes 8 in bit 3, so the word is 7 + 8 = 0xF. Without the masks, the two fields would
    // run into each other.
    pWindow->AddPass(0xFF, 0x11223344u, 0.25f, 7, 3);
    // Order matters here: the primitive batch is flushed before a new one begins.
    EXPECT_EQ(m_seams.m_log.Joined(), "prim.flush,prim.begin");
    const VnWindowPass* pPass = pWindow->GetLastPass(VnApplicationBase::GetUpdateIndex());
    ASSERT_NE(pPass, nullptr);
    EXPECT_EQ(pPass->m_uiPassWord, 0xFu); // flags & 7, stencil test & 1 in bit 3
    EXPECT_EQ(pPass->m_uiClearStencil, 7u);
    EXPECT_EQ(pPass->m_uiClearColour, 0x11223344u);
}

TEST_F(WindowNodeTest, AddPassAloneMarksTheBufferAsHavingWork)
{
    VnSgWindowNode* pWindow = DefaultWindow();
    const uint32_t b = VnApplicationBase::GetUpdateIndex();
    ASSERT_EQ(pWindow->HasCommands(b), 0u);
    pWindow->AddPass(1, 0xFF102030u, 1.0f, 0, 0);
    EXPECT_EQ(pWindow->HasCommands(b), 1u);
    // There are two buffers, so b ^ 1 is the other one; adding a pass must not mark it.
    EXPECT_EQ(pWindow->HasCommands(b ^ 1), 0u);
    // The job that runs the pass clears the flag again.
    VnApplicationBase::FlipBufferIndices();
    m_seams.m_log.Clear();
    pWindow->RunJob(nullptr);
    EXPECT_EQ(m_seams.m_log.Count("device.pass:VnDefaultWindow"), 1u);
    EXPECT_EQ(pWindow->HasCommands(b), 0u);
    EXPECT_EQ(pWindow->GetPassCount(b), 0u);
    // A second flip brings the indices back to where the test started.
    VnApplicationBase::FlipBufferIndices();
}

// Drains the pass memory first, so that Render cannot get a pass for the window and has to cope
// with an allocation that returns null.
TEST_F(WindowNodeTest, WindowThatQueuedNothingSubmitsNoJob)
{
    VnSgWindowNode* pWindow = DefaultWindow();
    // With this flag set, a render that submits no job must still log shadow.pending-1 for the
    // update buffer, exactly once.
    pWindow->SetFlags(VN_WF_SHADOW_MAP, VN_WF_SHADOW_MAP);
    // Every window queues its own pass; only a full frame memory leaves it with nothing.
    uint32_t uiFilled = 0;
    while (m_pManager->AllocPassMemory()) ++uiFilled;
    // Makes sure the loop itself used up the memory; a pool that was empty from the start would
    // prove nothing about filling it.
    ASSERT_GT(uiFilled, 0u);
    m_seams.m_log.Clear();
    pWindow->Render();
    const uint32_t b = VnApplicationBase::GetUpdateIndex();
    EXPECT_EQ(m_seams.m_log.Count("shadow.pending-1:" + std::to_string(b)), 1u);
    EXPECT_EQ(pWindow->GetPassCount(b), 0u);
    EXPECT_EQ(pWindow->GetFirstPass(b), nullptr);
    EXPECT_EQ(pWindow->HasCommands(b), 0u);
    // Nothing is queued at the thread manager either: the next end of frame runs no window job.
    m_pManager->FrameStep();
    m_pManager->FrameStep();
    // The log was last cleared before Render, so this count covers the render and both frame
    // steps.
    EXPECT_EQ(m_seams.m_log.Count("window.job:VnDefaultWindow"), 0u);
}

// Passes and commands are queued alternately because a command joins the pass added last: node a
// belongs to the first pass and node b to the second.
TEST_F(WindowNodeTest, RenderJobExecutesEveryPassOfTheRenderBufferInOrder)
{
    VnSgWindowNode* pWindow = DefaultWindow();
    VnTNodeRef<LogNode> a(new LogNode(m_seams.m_log, "a"));
    VnTNodeRef<LogNode> b(new LogNode(m_seams.m_log, "b"));
    pWindow->AddPass(0, 0, 1.0f, 0, 0);
    pWindow->AppendNodeCommand(VN_RL_DEFAULT_OPAQUE, a);
    pWindow->AddPass(1, 0, 1.0f, 0, 0);
    pWindow->AppendNodeCommand(VN_RL_DEFAULT_OPAQUE, b);
    // Set by hand so that the check after the job can show that the job clears it.
    pWindow->SetFlags(VN_WF_BLOOM_DRAWN, VN_WF_BLOOM_DRAWN);
    // Taken before the flip, because the later checks ask about the buffer that was filled, which
    // is no longer the update buffer while the job runs.
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    VnApplicationBase::FlipBufferIndices(); // the job reads the buffer just filled
    m_seams.m_log.Clear();
    pWindow->RunJob(nullptr);
    // The device begins and ends once around both passes, while the hook and the texture unbind
    // are repeated for each pass, on either side of its nodes.
    EXPECT_EQ(m_seams.m_log.Joined(), "window.job:VnDefaultWindow,device.begin:VnDefaultWindow,"
                                      "device.pass:VnDefaultWindow,hook.after,node:a,tex.unbind,"
                                      "device.pass:VnDefaultWindow,hook.after,node:b,tex.unbind,"
                                      "device.end:VnDefaultWindow");
    EXPECT_EQ(pWindow->GetPassCount(uiBuffer), 0u);
    EXPECT_EQ(pWindow->HasCommands(uiBuffer), 0u);
    EXPECT_EQ(pWindow->GetCurrentPass(), nullptr);
    EXPECT_EQ(pWindow->GetFlags() & VN_WF_BLOOM_DRAWN, 0u);
    EXPECT_EQ(m_pManager->GetRenderingWindow(), nullptr);
    VnApplicationBase::FlipBufferIndices();
}

TEST_F(WindowNodeTest, DependentWindowAddedTwiceIsRenderedTwice)
{
    VnTNodeRef<VnSgWindowNode> mirror = MakeWindow("Mirror");
    // Adds the dependents from within the owner's render, the point at which a scene node would
    // ask for a mirror or similar view.
    struct Adder : VnSgNode
    {
        VnSgWindowNode* m_pOwner = nullptr;
        VnSgWindowNode* m_pDependent = nullptr;
        void Render() override
        {
            m_pOwner->AddDependentWindow(m_pDependent);
            m_pOwner->AddDependentWindow(m_pDependent);
        }
    };
    VnTNodeRef<Adder> adder(new Adder());
    adder->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    adder->m_pOwner = DefaultWindow();
    adder->m_pDependent = mirror;
    DefaultWindow()->GetScenes().Add(adder.Get());
    m_seams.m_log.Clear();
    // Gives the camera manager a known camera, so that the check after the render can tell that
    // the nested windows left it as it was.
    m_pCameras->SetActiveCamera(DefaultWindow()->GetActiveCamera());
    DefaultWindow()->Render();
    // The owner logs its render first, then each entry is updated and rendered in turn. Entries
    // are not merged, so the same window listed twice does the full work twice.
    EXPECT_EQ(m_seams.m_log.Joined("window"), "window.render:VnDefaultWindow,window.update:Mirror,window.render:Mirror,"
                                              "window.update:Mirror,window.render:Mirror");
    EXPECT_EQ(m_pManager->GetCurrentWindow(), DefaultWindow());
    EXPECT_EQ(m_pCameras->GetActiveCamera(), DefaultWindow()->GetActiveCamera());
    // The window's job empties its dependents once it has run, and the next render
    // of the same buffer adds them afresh.
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    EXPECT_EQ(DefaultWindow()->GetDependentWindowCount(uiBuffer), 2u);
    VnApplicationBase::FlipBufferIndices();
    DefaultWindow()->RunJob(nullptr);
    VnApplicationBase::FlipBufferIndices();
    EXPECT_EQ(DefaultWindow()->GetDependentWindowCount(uiBuffer), 0u);
    // Without this the two renders logged earlier would be counted again and the total would be 4.
    m_seams.m_log.Clear();
    DefaultWindow()->Render();
    EXPECT_EQ(m_seams.m_log.Count("window.render:Mirror"), 2u);
    DefaultWindow()->GetScenes().SetSize(0);
}

// The first argument holds the values and the second the mask; the result is (old & ~mask) |
// (value & mask), and the new flags are returned. The calls build on each other, and the second
// expectation holds only if 0x4000 was clear at the start, since its mask clears that bit too.
TEST_F(WindowNodeTest, SetFlagsSetsOnlyTheMaskedBits)
{
    VnSgWindowNode* pWindow = DefaultWindow();
    const uint32_t uiBefore = pWindow->GetFlags();
    EXPECT_EQ(pWindow->SetFlags(0x4000, 0x4000), uiBefore | 0x4000u);
    EXPECT_EQ(pWindow->SetFlags(0, 0x4001), uiBefore & ~0x1u);
    EXPECT_EQ(pWindow->SetFlags(0x5, 0x7), (uiBefore & ~0x7u) | 0x5u);
}

// Update writes the aspect into the window's active camera. Traced for the second row: (500 /
// 1000) x (600 / 800) = 0.375.
TEST_F(WindowNodeTest, AspectFollowsTheTargetAndTheViewport)
{
    VnSgWindowNode* pWindow = DefaultWindow();
    VnSgCameraNode* pCamera = pWindow->GetActiveCamera();
    ASSERT_NE(pCamera, nullptr);
    m_pCameras->SetActiveCamera(pCamera);
    struct Case
    {
        uint32_t m_uiTargetWidth, m_uiTargetHeight;
        float m_fViewWidth, m_fViewHeight;
        float m_fAspect;
    };
    // aspect = (viewport width / viewport height) x (target height / target width)
    const Case aCases[] = {
        {800, 600, 1000.0f, 1000.0f, 0.75f}, {800, 600, 500.0f, 1000.0f, 0.375f}, {1000, 1000, 1000.0f, 250.0f, 4.0f}};
    for (const Case& c : aCases) {
        m_pManager->SetDefaultTargetSize(c.m_uiTargetWidth, c.m_uiTargetHeight);
        pWindow->SetViewport(0.0f, 0.0f, c.m_fViewWidth, c.m_fViewHeight);
        pWindow->Update();
        EXPECT_FLOAT_EQ(pCamera->GetAspect(), c.m_fAspect);
    }
    // A render texture gives its own size.
    VnTNodeRef<VnTestTexture> target = m_seams.m_textures.MakeTexture("Target", 256, 512);
    pWindow->SetRenderTarget(target);
    pWindow->SetViewport(0.0f, 0.0f, 1000.0f, 1000.0f);
    pWindow->Update();
    // The 256 x 512 texture replaces the default target size: (1000 / 1000) x (512 / 256) = 2.
    EXPECT_FLOAT_EQ(pCamera->GetAspect(), 2.0f);
    EXPECT_EQ(pWindow->GetTargetWidth(), 256u);
    EXPECT_EQ(pWindow->GetTargetHeight(), 512u);
    // An empty viewport leaves the aspect alone.
    pWindow->SetViewport(0.0f, 0.0f, 0.0f, 0.0f);
    pWindow->Update();
    // With a height of 0 the formula would divide zero by zero, so the camera must keep the 2 from
    // the previous update.
    EXPECT_FLOAT_EQ(pCamera->GetAspect(), 2.0f);
    pWindow->SetRenderTarget(nullptr);
    pWindow->SetViewport(0.0f, 0.0f, 1000.0f, 1000.0f);
}

// The first begin and end run with untouched records and must log no light calls. Setting one
// value in each record makes both active. They are popped in the order they were pushed, record
// before bounds, not in reverse.
TEST_F(WindowNodeTest, LightRecordsArePushedOnlyWhenActiveAndPoppedAgain)
{
    VnSgWindowNode* pWindow = DefaultWindow();
    m_seams.m_log.Clear();
    pWindow->BeginRender();
    pWindow->EndRender();
    EXPECT_EQ(m_seams.m_log.Joined("lights"), "");
    pWindow->GetLightRecord()[1] = 2.0f;
    pWindow->GetBoundsRecord()[0] = 1.0f;
    pWindow->BeginRender();
    pWindow->EndRender();
    EXPECT_EQ(m_seams.m_log.Joined("lights"),
              "lights.push-record,lights.push-bounds,lights.pop-record,lights.pop-bounds");
}

// Compares a pooled window, which lets go of its camera, render target and scenes at the end of
// RenderLists, with the default window, which goes through the same calls and keeps its target and
// camera.
TEST_F(WindowNodeTest, TemporaryWindowDropsItsReferencesAfterItsLists)
{
    VnSgWindowNode* pWindow = m_pManager->GetPooledWindow();
    ASSERT_NE(pWindow, nullptr);
    VnSgCameraNode* pCamera = m_pManager->GetPooledCamera();
    ASSERT_NE(pCamera, nullptr);
    pCamera->SetBaseFlagBits(VN_BF_TEMP_WINDOW);
    pWindow->SetActiveCamera(pCamera);
    VnTNodeRef<VnTestTexture> target = m_seams.m_textures.MakeTexture("Target", 64, 64);
    pWindow->SetRenderTarget(target);
    VnTNodeRef<VnSgNode> scene(new VnSgNode());
    pWindow->GetScenes().Add(scene.Get());
    pWindow->AddPass(0, 0, 1.0f, 0, 0);
    // RenderLists is called directly here, outside a job, so the test has to choose the current
    // pass itself and set it back to null at the end.
    pWindow->SetCurrentPass(pWindow->GetLastPass(VnApplicationBase::GetUpdateIndex()));
    pWindow->RenderLists();
    EXPECT_EQ(pWindow->GetActiveCamera(), nullptr);
    EXPECT_EQ(pWindow->GetRenderTarget(), nullptr);
    EXPECT_EQ(pWindow->GetScenes().GetCount(), 0u);
    // A window that is not temporary keeps them.
    DefaultWindow()->SetRenderTarget(target);
    DefaultWindow()->AddPass(0, 0, 1.0f, 0, 0);
    DefaultWindow()->SetCurrentPass(DefaultWindow()->GetLastPass(VnApplicationBase::GetUpdateIndex()));
    DefaultWindow()->RenderLists();
    EXPECT_EQ(DefaultWindow()->GetRenderTarget(), target.Get());
    EXPECT_NE(DefaultWindow()->GetActiveCamera(), nullptr);
    DefaultWindow()->SetRenderTarget(nullptr);
    DefaultWindow()->SetCurrentPass(nullptr);
    pWindow->SetCurrentPass(nullptr);
}

TEST_F(WindowNodeTest, DefinitionMakesAWindowInTheWindowOrder)
{
    VnTNodeRef<VnDefWindowNode> definition(new VnDefWindowNode());
    VnTNodeRef<VnSgNode> instance;
    ASSERT_EQ(definition->CreateInstance(instance, 0, "FromDefinition", nullptr, 0), 1);
    ASSERT_NE(dynamic_cast<VnTestWindow*>(instance.Get()), nullptr);
    EXPECT_EQ(m_pManager->FindWindow("FromDefinition"), instance.Get());
    // The count includes the new window, so this number depends on how many windows the fixture
    // sets up.
    EXPECT_EQ(m_pManager->GetWindowOrder().GetCount(), 3);
    // The manager lists the window from its creation on, so the test takes it out of the order
    // again.
    m_pManager->GetWindowOrder().Remove(instance);
}
} // namespace

namespace
{
TEST_F(WindowNodeTest, WindowPropertiesAreDeclared)
{
    // A missing type record becomes a null table, so the test stops at the assertion below instead
    // of reading through a null pointer.
    VnAttribute* pTable = VnSgWindowNode::ms_pTypeRecord ? VnSgWindowNode::ms_pTypeRecord->GetAttributes() : nullptr;
    ASSERT_NE(pTable, nullptr);
    for (const char* pcName : {"ClearColour", "ClearColourRGBA", "ClearDepth", "ClearStencil", "AllowVnRosDebugCamera",
                               "AllowVnRosDebug", "ReflectorRender", "RenderTargetRender", "CubeEnvRender",
                               "NormalRender", "m_uiFlags", "Active_Camera", "PlayerView"})
        EXPECT_NE(pTable->FindChild(pcName), nullptr) << pcName;
}
} // namespace
