// The storm yard's firefly as the shipped file gives it
// (Data/Prototype/Effects/StormYard.vvp): its definition switches on
// "Tracer" (bit 0) and "SpawnInst" (bit 1) of one flags word, its director
// "AutoRetrigger" (bit 0) and "DelayFromDefDelayRange" (bit 4) of another. Each
// switch sets its own bit, so the director starts the flight again and again and
// the flight carries the glowing box "StormFirefly" along the curve.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/world/VnSgFollowSplineNode.h"
#include "logic/VnDirectorNodes.h"
#include "tests/support/engine/VnTestClockCounter.h"
#include "tests/support/engine/VnTestSceneProgram.h"

namespace
{
// The game's clock moves 1/15 s a frame, whatever the machine's pace.
std::atomic<uint64_t> g_uiSteadyCounter{0};
uint64_t SteadyCounter() { return g_uiSteadyCounter.load(std::memory_order_relaxed); }
uint64_t SteadyFrequency() { return 15; }

float Distance(const VnVector4& a, const VnVector4& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

TEST(StormYardFirefly, TheFireflyFliesWithItsBoxAsTheFileSwitchesItOn)
{
    const VnTestClockCounter steady(&SteadyCounter, &SteadyFrequency);
    VnTestSceneProgram program(160, 90, "2");
    program.m_bDrawScene = false;
    ASSERT_TRUE(program.Start());

    auto* pFirefly = VnNodeAs<VnSgFollowSplineNode>(program.Find("Firefly:0"));
    ASSERT_NE(pFirefly, nullptr);
    const auto* pDefinition = VnNodeAs<VnDefFollowSplineNode>(pFirefly->GetDefinition());
    ASSERT_NE(pDefinition, nullptr);
    // Both switches of the file, and no other bit of the word.
    EXPECT_EQ(pDefinition->m_uiFlags, VN_FOLLOW_TRACER | VN_FOLLOW_SPAWN);
    auto* pDirector = VnNodeAs<VnSgDirectorNode>(program.Find("FireflyDirector:0"));
    ASSERT_NE(pDirector, nullptr);
    // The file's two switches beside the bits the instance starts with (0x64: waits for its child, resets its
    // limit when inactive, and the first activation still to come, or spent).
    EXPECT_EQ(pDirector->m_uiFlags & (VN_DIR_AUTO_RETRIGGER | VN_DIR_DELAY_FROM_RANGE),
              VN_DIR_AUTO_RETRIGGER | VN_DIR_DELAY_FROM_RANGE);
    EXPECT_EQ(pDirector->m_uiFlags & (VN_DIR_WAIT_FOR_CHILD | VN_DIR_RESET_LIMIT_INACTIVE),
              VN_DIR_WAIT_FOR_CHILD | VN_DIR_RESET_LIMIT_INACTIVE);
    EXPECT_EQ(pDirector->m_uiFlags & (VN_DIR_INIT_DELAY_FROM_DEF | (1u << 1)), 0u);

    // Within 12 s of steady frames the firefly flies, carrying its box: a transform instance that moves along
    // the curve from frame to frame.
    VnSgTransformNode* pBox = nullptr;
    int iFlights = 0;
    bool bWasRunning = false;
    float fTravelled = 0.0f;
    VnVector4 last;
    for (int i = 0; i < 180; ++i) {
        g_uiSteadyCounter.fetch_add(1, std::memory_order_relaxed);
        program.Frames(1);
        const bool bRunning = pFirefly->IsRunning();
        if (bRunning && !bWasRunning) ++iFlights;
        bWasRunning = bRunning;
        auto* pCarried = VnNodeAs<VnSgTransformNode>(pFirefly->m_carried.Get());
        if (!bRunning || !pCarried) continue;
        const VnVector4 at = pCarried->GetLocalMatrix()->vTran;
        if (pBox == pCarried) fTravelled += Distance(at, last);
        pBox = pCarried;
        last = at;
    }
    ASSERT_NE(pBox, nullptr) << "the firefly never carried its box";
    EXPECT_STREQ(pBox->GetDefinition() ? pBox->GetDefinition()->GetName() : "", "StormFirefly");
    // The curve through the four anchors is metres long; the box went a good part of it.
    EXPECT_GT(fTravelled, 2.0f);
    // A 4 s flight started again 4.5 s after the last: at least two flights in 12 s.
    EXPECT_GE(iFlights, 2);
}
} // namespace
