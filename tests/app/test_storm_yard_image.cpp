// The storm yard of Data/ on the screen: the program's own start-up on the
// prototype act 2 (Data/Prototype/Effects/StormYard.vvp), the clock's history started afresh, eight
// frames run (four of them taking no time), its lightning put
// back to its first state with the generator seeded (1), then run on a clock
// of steady frames (1/15 s each) and drawn in the scene's window. The back
// buffer after two fixed numbers of frames matches the reference images beside this file
// (VN_UPDATE_REFERENCE=1 writes them instead: look at them before committing
// them); VN_STORM_YARD_IMAGES=<folder> writes every frame's picture there.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/maths/VnCrtRandom.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnNodeRef.h"
#include "effects/world/VnSgSfxFountain.h"
#include "effects/world/VnSgSfxLightning.h"
#include "effects/world/VnSgSfxLightningVariants.h"
#include "effects/world/VnSgSfxPaintSplasher.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "tests/support/engine/VnTestClockCounter.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneProgram.h"

namespace vnstormyard
{
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;

// The game's clock moves 1/15 s a frame rather than with the machine's time (read by the audio thread too).
std::atomic<uint64_t> g_uiSteadyCounter{0};
uint64_t SteadyCounter() { return g_uiSteadyCounter.load(std::memory_order_relaxed); }
uint64_t SteadyFrequency() { return 15; }

// Pixels that differ from the other picture by more than 24 in a channel.
uint32_t Changed(const VnTestImage& a, const VnTestImage& b)
{
    return VnTestCountChangedPixels(a, b, 0, 0, kWidth, kHeight);
}

// Pixels of paint on the open stretch of the wall above the desk (x 112 to 211, y 18 to 41, where nothing
// stands before it): red to blue, so green is well below the stronger of red and blue. The plaster is grey (its
// channels within 12 of each other) and the sky behind the yard without the wall is grey too.
uint32_t PaintOnTheWall(const VnTestImage& image)
{
    uint32_t n = 0;
    for (uint32_t y = 18; y < 42; ++y)
        for (uint32_t x = 112; x < 212; ++x) {
            const int r = image.At(x, y)[0], g = image.At(x, y)[1], b = image.At(x, y)[2];
            const int m = std::max(r, b);
            if (m - g > 30 && 3 * g < 2 * m) ++n;
        }
    return n;
}

// The yard's lightning of every kind, in refs (the bolts named, then the arch's spline lightning); and its other
// effects: the blade's swoosh, the sun's flare, the firefly and the fountain.
void FindTheYardsEffects(VnApplication& app, const char* const (&apcLightning)[5], std::vector<VnNodeRef>& refs)
{
    for (const char* pc : apcLightning) {
        VnNodeRef ref;
        app.FindNodeByName(ref, pc);
        ASSERT_NE(dynamic_cast<VnSgSfxLightningNode*>(ref.Get()), nullptr) << pc;
        refs.push_back(ref);
    }
    VnNodeRef arch;
    app.FindNodeByName(arch, "ArchBolt:0");
    ASSERT_NE(dynamic_cast<VnSgSfxSplineLightningNode*>(arch.Get()), nullptr);
    refs.push_back(arch);
    // And the yard's other effects: the blade's swoosh, the sun's flare, the firefly and the fountain.
    for (const char* pc : {"Tether:0", "Coil:0", "BladeSwoosh:0", "SunFlare:0", "Firefly:0", "Spring:0"}) {
        VnNodeRef ref;
        app.FindNodeByName(ref, pc);
        ASSERT_TRUE(ref) << pc;
    }
}

TEST(StormYardImage, TheYardAtFixedTimesMatchesTheReferenceImages)
{
    const char* const kLightning[] = {"SkyBolt:0", "EchoBolt:0", "PillarBolt:0", "RodBolt:0", "ForkBolt:0"};
    // The frames after which the pictures are taken (the clock averages its last ten frames, so it reaches
    // 1/15 s a frame over the first ten): the sky bolt and the branched lightning strike in the second.
    const int kAt[] = {12, 23};
    std::vector<VnTestImage> pictures;
    VnTestImage still;
    {
        const VnTestClockCounter steady(&SteadyCounter, &SteadyFrequency);
        VnTestSceneProgram program(kWidth, kHeight, "2");
        ASSERT_TRUE(program.Start());
        VnApplication* pApp = VnGetPlatformApplication();
        ASSERT_NE(pApp, nullptr);
        // Every kind is in: the four plain and branched bolts, the spline lightning, the arcs; and the yard's others.
        std::vector<VnNodeRef> refs;
        ASSERT_NO_FATAL_FAILURE(FindTheYardsEffects(*pApp, kLightning, refs));
        // The clock's delta is the mean of its last ten frames, and the start-up ran as many frames (each of no
        // time on this clock) as the loading took: one run in a few took 11 instead of 4, and the deltas below
        // then differed enough to move a strike by a frame. The history starts afresh here, with four frames of
        // no time, so that every run's frames get the same deltas.
        VnClockManager* pClock = VnClockManager::GetInstance();
        ASSERT_NE(pClock, nullptr);
        pClock->SetAveragingWindow(VnClockManager::AVERAGING_WINDOW);
        program.Frames(4);
        // A few frames on the clock: the timeline starts the rod's swing, whose controller draws from the
        // generator as its state starts; that draw is made before the seed below.
        for (int i = 0; i < 4; ++i) {
            g_uiSteadyCounter.fetch_add(1, std::memory_order_relaxed);
            program.Frames(1);
        }
        // Back to the first state from known generators, whatever the start-up drew: the fountain's arcs draw
        // from the engine's own generator, seeded from the clock at its first use.
        VnCrtSrand(1);
        VnRandom::GetInstance().Seed(1);
        VnNodeRef spring;
        pApp->FindNodeByName(spring, "Spring:0");
        auto* pSpring = dynamic_cast<VnSgSfxFountain*>(spring.Get());
        ASSERT_NE(pSpring, nullptr);
        pSpring->Build();
        // The wall's splasher starts again too: its clock from 0, the wall washed.
        VnNodeRef splasher;
        pApp->FindNodeByName(splasher, "WallSplasher:0");
        auto* pSplasher = dynamic_cast<VnSgSfxPaintSplasher*>(splasher.Get());
        ASSERT_NE(pSplasher, nullptr);
        ASSERT_EQ(pSplasher->GetStageCount(), 1u);
        pSplasher->Reset();
        const uint32_t uiSplashesBefore = pSplasher->GetSplashCount();
        for (VnNodeRef& ref : refs) {
            if (auto* p = dynamic_cast<VnSgSfxLightningNode*>(ref.Get())) {
                p->Reset();
                p->m_clock.bRequest = false;
            } else if (auto* pSpline = dynamic_cast<VnSgSfxSplineLightningNode*>(ref.Get())) {
                pSpline->Reset();
            }
        }
        const char* pcFolder = std::getenv("VN_STORM_YARD_IMAGES");
        for (int iFrame = 1; iFrame <= kAt[1]; ++iFrame) {
            g_uiSteadyCounter.fetch_add(1, std::memory_order_relaxed);
            if (!program.App().Tick()) break;
            program.App().PumpMessages();
            const bool bWanted = iFrame == kAt[0] || iFrame == kAt[1];
            if (!bWanted && !pcFolder) continue;
            VnTestImage got = program.ReadBack();
            if (pcFolder) VnTestWritePng(std::string(pcFolder) + "/frame" + std::to_string(iFrame) + ".png", got);
            if (bWanted) pictures.push_back(got);
        }
        // The splasher splashed at the first frame, then every 0.35 s of the steadied clock (its deltas 1/30,
        // 1/27, 1/25, 7/150, 4/75, 9/150 and then 1/15 s): after frames 8, 13 and 19.
        EXPECT_EQ(pSplasher->GetSplashCount() - uiSplashesBefore, 4u);
        // The same moment with every lightning switched off: what the bolts add.
        for (VnNodeRef& ref : refs) static_cast<VnSgNode*>(ref.Get())->ClearBaseFlagBits(VN_BF_ENABLED);
        g_uiSteadyCounter.fetch_add(1, std::memory_order_relaxed);
        program.Frames(2);
        still = program.ReadBack();
    }
    ASSERT_EQ(pictures.size(), 2u);
    // The bolts show: enough pixels differ from the yard without them.
    for (const VnTestImage& picture : pictures) EXPECT_GT(Changed(picture, still), 150u);
    // The wall has paint on it, with and without the bolts (a splash covers more than 100 pixels of it).
    for (const VnTestImage& picture : pictures) EXPECT_GT(PaintOnTheWall(picture), 100u);
    EXPECT_GT(PaintOnTheWall(still), 100u);
    // Each splash lands once: its brush is sampled clamped. Tiled (wrapped), five splashes would cover about
    // 1,000 of the stretch's 2,400 pixels; landing once, they cover about 250.
    EXPECT_LT(PaintOnTheWall(still), 600u);
    // The bolts' paths are pinned by the seed and the steady deltas: 0.2 % of the pixels may differ (the
    // renderer's rounding), far fewer than one bolt drawn elsewhere changes (about 1,000).
    bool bWritten = false;
    bWritten |= VnTestCheckAppReference(pictures[0], "storm_yard_frame12", 17);
    bWritten |= VnTestCheckAppReference(pictures[1], "storm_yard_frame23", 65);
    if (bWritten) GTEST_SKIP() << "references written";
}
} // namespace vnstormyard
