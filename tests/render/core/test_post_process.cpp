// The post-process render-target pool: targets by kind and width class, made
// once, released before a reset; refused requests.
#include <gtest/gtest.h>

#include <memory>

#include "host/gpu/VnGpuRecordingDevice.h"
#include "render/core/VnPostProcessManager.h"
#include "test_window_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestRecordingDevice.h"

namespace
{
using namespace vnwindowtest;

class PostProcessTest : public WindowTest
{
protected:
    void SetUpWindows() override
    {
        m_pPost = VnPostProcessManager::GetInstance();
        ASSERT_NE(m_pPost, nullptr);
    }
    void TearDown() override
    {
        // Targets go back while the fixture's texture services still exist. The device is then set
        // to null because a test may have set one that lives only in its own body.
        m_pPost->ReleaseTargets();
        VnSetRenderDevice(nullptr);
        WindowTest::TearDown();
    }
    // The defaults make the plain request, a square target without flags. Null means that the pool
    // gave nothing or that the node is not a test texture.
    VnTestTexture* Get(uint32_t uiKind, uint32_t uiWidth, uint32_t uiHeight = 0, uint32_t uiFlags = 0)
    {
        return dynamic_cast<VnTestTexture*>(m_pPost->GetScreenMultipleRenderTarget(uiKind, uiWidth, uiHeight, uiFlags));
    }
    VnPostProcessManager* m_pPost = nullptr;
};

TEST(PostTargetClassTest, ClassIsTheWholePartOfLog2)
{
    struct Case
    {
        uint32_t m_uiWidth;
        int32_t m_iClass;
    };
    // Values on both sides of a power of two show where a class ends: 1023 is still 9, 1024 is 10.
    // Width 0 has no logarithm and gives -1. The largest width must give 31; as a float it would
    // round up to 2^32 and give 32.
    const Case aCases[] = {{0, -1},   {1, 0},    {2, 1},     {3, 1},        {511, 8},      {512, 9},         {640, 9},
                           {1000, 9}, {1023, 9}, {1024, 10}, {1048575, 19}, {1048576, 20}, {0xFFFFFFFFu, 31}};
    for (const Case& c : aCases) EXPECT_EQ(VnPostTargetClass(c.m_uiWidth), c.m_iClass) << c.m_uiWidth;
}

TEST_F(PostProcessTest, SameKindAndWidthClassShareOneSquareTarget)
{
    VnTestTexture* p640 = Get(3, 640);
    ASSERT_NE(p640, nullptr);
    // A new target is also begun, cleared and ended once, so its first user does not find
    // undefined pixels.
    EXPECT_EQ(m_seams.m_log.Joined(), "tex.create:640x640:40002001,tex.begin:VnScreenSizeTarget[3](640x0):0,"
                                      "tex.clear:VnScreenSizeTarget[3](640x0):1:FF000000,"
                                      "tex.end:VnScreenSizeTarget[3](640x0)");
    // 640 and 1000 both lie from 512 to 1023, class 9, so the second request gets the first
    // target, though it is only 640 wide.
    EXPECT_EQ(Get(3, 1000), p640);
    EXPECT_EQ(Get(3, 1000, 480), p640); // any height: callers read the real size
    EXPECT_EQ(m_seams.m_log.Count("tex.create:640x640:40002001"), 1u);
    EXPECT_NE(Get(4, 640), p640);
    EXPECT_NE(Get(3, 1024), p640);
    // Peeking uses the same class, 9 for 700, but makes nothing: kind 5 was never asked for and
    // stays null.
    EXPECT_EQ(m_pPost->PeekTarget(3, 700), p640);
    EXPECT_EQ(m_pPost->PeekTarget(5, 700), nullptr);
}

TEST_F(PostProcessTest, HeightAndFlagsAreUsedAndTheTwoFieldsCleared)
{
    VnTestTexture* p = Get(1, 320, 240, 0x3C5);
    ASSERT_NE(p, nullptr);
    // The caller's flags are joined to the pool's own: 0x40002000 | 0x3C5 is 0x400023C5.
    EXPECT_EQ(m_seams.m_log.Joined("tex.create"), "tex.create:320x240:400023C5");
    // The texture is created with the full flags and the bits 0x3C0 are taken out afterwards,
    // which leaves 0x005 of 0x3C5.
    EXPECT_EQ(p->m_uiFlags, 0x40002005u);
    EXPECT_STREQ(p->GetName(), "VnScreenSizeTarget[1](320x240)");
    EXPECT_EQ(p->m_uiResourceFlags, 0u);
    // Without flags a target with a height takes the tiled format 11.
    Get(2, 64, 32);
    EXPECT_EQ(m_seams.m_log.Joined("tex.create:64"), "tex.create:64x32:4000200B");
}

TEST_F(PostProcessTest, FailedTargetFallsBackToASquareOneAndThenToNull)
{
    // One create fails, then they work again: the 256 x 128 request fails and the pool tries 256 x
    // 256 with the flags of a square target.
    m_seams.m_textures.m_iFailCreates = 1;
    VnTestTexture* p = Get(0, 256, 128);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(m_seams.m_log.Joined("tex.create"), "tex.create:256x128:4000200B,tex.create:256x256:40002001");
    m_seams.m_textures.m_iFailCreates = -1;
    // Width 2048 is class 11, while the target made above is class 8, so the pool has nothing to
    // hand out and must create.
    EXPECT_EQ(Get(0, 2048), nullptr);
    m_seams.m_textures.m_iFailCreates = 0;
    EXPECT_NE(Get(0, 2048), nullptr); // a failure is not remembered
}

TEST_F(PostProcessTest, SceneCopyTargetsAreMarkedForRefreshAfterAReset)
{
    VnTestTexture* p = Get(VN_POST_TARGET_KIND_SCENE_COPY, 512);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_uiResourceFlags, 0x400000u);
    m_pPost->ReleaseTargets();
    // The old pointer is not compared with the new one, as a new texture may get the same address.
    // The two creates in the log prove that the target was made again.
    VnTestTexture* pAfter = Get(VN_POST_TARGET_KIND_SCENE_COPY, 512);
    EXPECT_NE(pAfter, nullptr);
    EXPECT_EQ(m_seams.m_log.Count("tex.create:512x512:40002001"), 2u);
}

TEST_F(PostProcessTest, RequestsOutsideThePoolOrTheDeviceAreRefusedWithAMessage)
{
    std::unique_ptr<VnGpuRecordingDevice> pDevice = VnTestMakeRecordingDevice(64, 64);
    ASSERT_NE(pDevice, nullptr);
    pDevice->Caps().m_uiMaxTextureWidth = 4096;
    pDevice->Caps().m_uiMaxTextureHeight = 2048;
    VnSetRenderDevice(pDevice.get());
    struct Case
    {
        uint32_t m_uiKind, m_uiWidth, m_uiHeight;
        bool m_bMade;
        const char* m_pcMessage;
    };
    // The limits are inclusive: 4096 x 2048 passes and one more either way fails. Height 0 asks
    // for a square, so 4096 needs a height of 4096 and fails, while 2048 fits. The size cases use
    // different kinds, since a target already pooled for the same kind and class could answer in
    // place of the check.
    const Case aCases[] = {
        {0, 0, 0, false, "width 0"},
        {13, 64, 0, false, "kind 13"},
        {12, 64, 0, true, nullptr},
        {0, 4096, 2048, true, nullptr},
        {1, 4097, 16, false, "beyond the device"},
        {2, 4096, 2049, false, "beyond the device"},
        {3, 4096, 0, false, "beyond the device"}, // square: 4096 high
        {4, 2048, 0, true, nullptr},
    };
    for (const Case& c : aCases) {
        // A new capture for each case, so a message from an earlier one cannot satisfy this one.
        VnTestLogCapture capture;
        VnNodeBase* p = m_pPost->GetScreenMultipleRenderTarget(c.m_uiKind, c.m_uiWidth, c.m_uiHeight, 0);
        EXPECT_EQ(p != nullptr, c.m_bMade) << c.m_uiKind << " " << c.m_uiWidth;
        if (c.m_pcMessage) {
            EXPECT_TRUE(capture.Contains(c.m_pcMessage)) << capture.GetText();
        } else {
            EXPECT_EQ(capture.GetCount(), 0u) << capture.GetText();
        }
    }
    // The pool's own limit: 2^20 has no class.
    pDevice->Caps().m_uiMaxTextureWidth = 0;
    VnSetRenderDevice(nullptr);
    VnTestLogCapture capture;
    // 1048576 is class 20 and refused; 1048575 is class 19, the highest the pool takes.
    EXPECT_EQ(m_pPost->GetScreenMultipleRenderTarget(0, 1048576, 1, 0), nullptr);
    EXPECT_TRUE(capture.Contains("widths below 1048576"));
    EXPECT_NE(m_pPost->GetScreenMultipleRenderTarget(0, 1048575, 1, 0), nullptr);
}
} // namespace
