// The particle yard's pulsing fountain as a player meets it ("-Episode 0 -Act 3"): a sine-wave ramp drives its
// emitter's spawn rate over each 2 s period, so that it spawns most a quarter of the way in (the ramp's top, 4 a
// frame) and nothing three quarters of the way in (the ramp's bottom), and its puffs are seen where it stands.
#include <gtest/gtest.h>

#include <chrono>

#include "core/object/VnNodeCast.h"
#include "core/ramps/VnDefRamp.h"
#include "particles/buffered/VnVParticleEmitterNode.h"
#include "particles/buffered/VnVParticleSystemNode.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneProgram.h"

TEST(ParticleYardPulse, ARampSwellsAndStillsTheFountainOverEachPeriod)
{
    VnTestSceneProgram program(320, 180, "3", 0);
    ASSERT_TRUE(program.Start());
    program.Frames(2);
    auto* pEmitter = VnNodeAs<VnSgVParticleEmitterNode>(program.Find("PulseEmitter:0"));
    ASSERT_NE(pEmitter, nullptr);
    VnDefVParticleEmitterNode* pDef = pEmitter->GetEmitterDefinition();
    ASSERT_NE(pDef, nullptr);
    ASSERT_NE(pDef->m_pSpawnRateRamp, nullptr);
    EXPECT_NE(VnNodeAs<VnDefRampSinWave>(pDef->m_pSpawnRateRamp), nullptr);

    // Two periods and more: the spawn count of each frame by where in its period the frame ends.
    uint32_t auiSpawned[2] = {0, 0}, auiFrames[2] = {0, 0};
    float fLast = pEmitter->m_fSpawnTimer;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while ((auiFrames[0] < 8 || auiFrames[1] < 8) && std::chrono::steady_clock::now() < giveUp) {
        program.Frames(1);
        const float fTimer = pEmitter->m_fSpawnTimer;
        const bool bWrapped = fTimer < fLast;
        fLast = fTimer;
        if (bWrapped) continue;
        const float t = fTimer / 2.0f;
        // Near the top (a quarter in) and near the bottom (three quarters in).
        const int k = t > 0.17f && t < 0.33f ? 0 : (t > 0.7f && t < 0.8f ? 1 : -1);
        if (k < 0) continue;
        auiSpawned[k] += pEmitter->m_uiSpawnCount;
        ++auiFrames[k];
    }
    ASSERT_GE(auiFrames[0], 8u);
    ASSERT_GE(auiFrames[1], 8u);
    // At the top the ramp is above 0.93 (4 x 0.93 = 3.7 a frame); at the bottom below 0.05 (0.2 a frame).
    EXPECT_GE(auiSpawned[0], 3u * auiFrames[0]);
    EXPECT_LE(auiSpawned[1], auiFrames[1] / 2u);

    // On screen: the picture without the fountain's puffs (its system emptied, the clock standing still) differs
    // where it stands.
    auto* pSystem = VnNodeAs<VnSgVParticleSystemNode>(program.Find("PulseSystem:0"));
    ASSERT_NE(pSystem, nullptr);
    program.StopClock();
    program.Frames(4);
    const VnTestImage with = program.ReadBack();
    pSystem->Reset();
    program.Frames(4);
    const VnTestImage without = program.ReadBack();
    EXPECT_GT(VnTestCountChangedPixels(with, without, 0, 0, with.m_uiWidth, with.m_uiHeight, 16), 20u);
}
