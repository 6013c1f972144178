// Full-screen fades (envelope, blend modes, the colour word drawn) and time
// slides (the clock's scale eased in and out; a node's scale kept until reset).
#include <vector>

#include "logic/VnScreenEvents.h"
#include "platform/application/VnClockManager.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/debugdraw/VnRenderDebugDrawTypes.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "test_logic_fixture.h"
#include "tests/support/engine/VnTestOpenPrims.h"

namespace logictest
{
namespace
{
// Fixture for fades and time slides: each test hangs one event under a fresh timeline, steps it
// with Frame() at a fixed delta, then reads the event, the clock, a node or the queued primitives.
class ScreenEventTest : public LogicTest
{
protected:
    // The fade draws through the primitive manager, made and opened without a window.
    void RegisterMoreTypes() override
    {
        VnRegisterRenderMaterialsTypes();
        VnRegisterRenderSceneTypes();
        VnRegisterRenderDebugDrawTypes();
    }
    void SetUp() override
    {
        LogicTest::SetUp();
        m_pPrims = VnTestOpenPrims();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // m_pPrims without checking it.
        ASSERT_NE(m_pPrims, nullptr);
    }
    template <class TDef, class TInstance>
    TInstance* Event(float fDuration)
    {
        m_pTimeline = Instance<VnSgTimelineNode>(Def<VnDefTimelineNode>("Tl"), "Tl:0");
        TDef* pDef = Def<TDef>("Ev");
        pDef->SetDuration(fDuration);
        TInstance* pEvent = Instance<TInstance>(pDef, "Ev:0", m_pTimeline);
        // The timeline takes its length from its events, so this has to follow the creation of the
        // event below it.
        m_pTimeline->ComputeDuration();
        return pEvent;
    }
    struct Quad
    {
        uint32_t uiColour, uiList, uiVertices;
    };
    // Every batch the primitive manager holds: its first vertex's colour, its render list and its vertex count.
    std::vector<Quad> Quads() const
    {
        std::vector<Quad> out;
        for (const VnPrimCommand* c = m_pPrims->GetFirstCommand(); c; c = c->m_pNext)
            for (const VnPrimBatch* b = c->m_pFirstBatch; b; b = b->m_pNext)
                out.push_back({c->m_pHolder->m_pColours[b->m_uiFirstVertex], c->GetListId(),
                               b->m_uiVertexEnd - b->m_uiFirstVertex});
        return out;
    }
    VnPrimManager* m_pPrims = nullptr;
    // Replaced on each call of Event, so it names the latest timeline.
    VnSgTimelineNode* m_pTimeline = nullptr;
};

TEST_F(ScreenEventTest, MultipliedFadeRampsHoldsAndFadesAndDrawsTruncatedBytes)
{
    auto* pFade = Event<VnDefTimeLineEvent_FullScreenFade, VnSgTimeLineEvent_FullScreenFade>(4.0f);
    m_frames.m_fDelta = 0.5f;
    std::vector<float> alpha;
    for (int i = 0; i < 8; ++i) {
        Frame();
        alpha.push_back(pFade->m_vCurrentColour.w);
        // Drawn on the second frame, while alpha is 0.5: 0.5 x 255 = 127.5, which tells truncation
        // (0x7F) from rounding (0x80).
        if (i == 1) pFade->Render();
    }
    // The event sees the timeline one step behind: times 0, 0.5, ... 3.5.
    const std::vector<float> expected = {1.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f};
    // Time 0 does not open the window yet, so the first value is the untouched initial 1. At 0.5
    // the one-second ramp is half in, and at 3.5 it is half out: (4 - 3.5) / 1. Steps of 0.5 are
    // exact in binary, so the floats can be compared for equality.
    EXPECT_EQ(alpha, expected);
    const std::vector<Quad> quads = Quads();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].uiColour, 0x7F000000u);
    EXPECT_EQ(quads[0].uiList, 10u);
    EXPECT_EQ(quads[0].uiVertices, 4u);
}

TEST_F(ScreenEventTest, AddedFadeScalesTheColourAndAZeroFadeInIsFullAtOnce)
{
    auto* pFade = Event<VnDefTimeLineEvent_FullScreenFade, VnSgTimeLineEvent_FullScreenFade>(4.0f);
    pFade->m_uiBlendMode = VN_FADE_ADD;
    pFade->m_vColour = VnVector4(1.0f, 0.5f, 0.0f, 0.3f);
    // With the one-second ramp of the test above, the colour would be only half strength at time
    // 0.5.
    pFade->m_fFadeInTime = 0.0f;
    m_frames.m_fDelta = 0.5f;
    Frame();
    // The first frame sees time 0 and leaves the event closed; this one sees 0.5 and opens it.
    Frame();
    pFade->Render();
    ASSERT_EQ(Quads().size(), 1u);
    // Red 1, green 0.5 and blue 0 become FF, 7F and 00. The top byte is FF, so the colour's own
    // 0.3 does not reach the drawn alpha.
    EXPECT_EQ(Quads()[0].uiColour, 0xFFFF7F00u);

    pFade->m_uiInterpolation = VN_FADE_COS; // 1 at the start, about 0 once faded in
    pFade->m_fFadeInTime = 1.0f;
    pFade->Reset();
    EXPECT_FALSE(pFade->IsActive());
    pFade->Render();
    // The one batch counted is still the one from the first Render.
    EXPECT_EQ(Quads().size(), 1u); // nothing drawn while inactive
}

TEST_F(ScreenEventTest, ClockSlideEasesToTheTargetAndBackAndEndsAtOne)
{
    VnClockManager clock;
    // With m_node unset the slide acts on this global clock. It points at a local object, so it
    // must be cleared before the test returns.
    VnClockManager::ms_pInstance = &clock;
    auto* pSlide = Event<VnDefTimeLineEvent_TimeSlide, VnSgTimeLineEvent_TimeSlide>(2.0f);
    pSlide->m_fTargetTimeScale = 0.25f;
    pSlide->m_fLeadInTime = 0.5f;
    pSlide->m_fLeadOutTime = 0.5f;
    m_frames.m_fDelta = 0.25f;
    std::vector<float> scales;
    for (int i = 0; i < 9; ++i) {
        Frame();
        scales.push_back(clock.GetTimeScale());
    }
    VnClockManager::ms_pInstance = nullptr;
    // At 0.25 the lead-in is half done: 1 + (0.25 - 1) x 0.5 = 0.625. The eighth frame sees 1.75,
    // half way out, and the ninth sees 2.0 and ends the slide at 1.
    const std::vector<float> expected = {1.0f, 0.625f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.625f, 1.0f};
    EXPECT_EQ(scales, expected);
}

TEST_F(ScreenEventTest, NodeSlideKeepsItsScaleAfterTheEndUntilReset)
{
    auto* pSlide = Event<VnDefTimeLineEvent_TimeSlide, VnSgTimeLineEvent_TimeSlide>(1.0f);
    Recorder* pNode = Node("Slowed");
    pSlide->m_node = pNode;
    pSlide->m_fTargetTimeScale = 0.5f;
    m_frames.m_fDelta = 0.5f;
    // The frames see 0, 0.5 and 1.0, so the event has ended by the third; the fourth shows that
    // nothing restores the scale afterwards.
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_FALSE(pSlide->IsActive());
    EXPECT_FLOAT_EQ(pNode->GetLocalTimeScale(), 0.5f);
    // Reset restores the node even though the event is already inactive.
    pSlide->Reset();
    EXPECT_FLOAT_EQ(pNode->GetLocalTimeScale(), 1.0f);
}
TEST_F(ScreenEventTest, ACosineFadeFallsAsTheWindowRampsIn)
{
    auto* pFade = Event<VnDefTimeLineEvent_FullScreenFade, VnSgTimeLineEvent_FullScreenFade>(4.0f);
    // The cosine takes the ramp times pi / 2, so alpha runs opposite to the linear fade and
    // reaches 0 when fully in.
    pFade->m_uiInterpolation = VN_FADE_COS;
    m_frames.m_fDelta = 0.5f;
    Frame();
    Frame(); // ramped half in: cos(pi / 4)
    EXPECT_NEAR(pFade->m_vCurrentColour.w, 0.70710677f, 1e-6f);
    Frame(); // fully in: cos(pi / 2)
    EXPECT_NEAR(pFade->m_vCurrentColour.w, 0.0f, 1e-6f);
}

TEST_F(ScreenEventTest, EachBlendModeSetsItsOwnBlendFunction)
{
    // The blend function is bits 17 to 21 of the material's basic state: over 2, add 4, subtract 5.
    const struct
    {
        uint32_t uiMode, uiBlend;
    } aCases[] = {{VN_FADE_MUL, 2u}, {VN_FADE_ADD, 4u}, {VN_FADE_SUB, 5u}};
    // Opened, the material manager lends the events its material services.
    VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
    ASSERT_NE(pMaterials, nullptr);
    pMaterials->Open();
    for (const auto& c : aCases) {
        auto* pFade = Event<VnDefTimeLineEvent_FullScreenFade, VnSgTimeLineEvent_FullScreenFade>(4.0f);
        pFade->OnInit();
        ASSERT_TRUE(pFade->m_material);
        // Set after OnInit, so the mode has to reach the material during the frames that follow.
        pFade->m_uiBlendMode = c.uiMode;
        m_frames.m_fDelta = 0.5f;
        Frame();
        Frame();
        EXPECT_EQ(c.uiBlend, (VnSeams::Materials().GetBasicState(pFade->m_material.Get()) >> 17) & 0x1Fu) << c.uiMode;
    }
    pMaterials->Close();
}
} // namespace
} // namespace logictest
