// What the buffered emitters' tests share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "buffered_fixture.h"
#include "core/maths/VnRandom.h"
#include "core/ramps/VnDefRamp.h"
#include "core/ramps/VnDefRampMultiPoint.h"
#include "tests/support/engine/VnTestClock.h"
#include "tests/support/engine/VnTestSpread.h"

// Counts of the emitter's Update over frames of dt, one per frame.
inline std::vector<uint32_t> UpdateCounts(VnSgVParticleEmitterNode* pEmitter, uint32_t uiFrames)
{
    std::vector<uint32_t> counts;
    for (uint32_t f = 0; f < uiFrames; ++f) {
        pEmitter->Update();
        counts.push_back(pEmitter->m_uiSpawnCount);
    }
    return counts;
}

// A clock the test pauses and resumes.
struct PausingClock : VnTestClock
{
    bool IsPaused() const override { return m_bPaused; }
    bool m_bPaused = false;
};

// The emitter's world place for this frame, as the transform update leaves it.
inline void Place(VnSgVParticleEmitterNode* pEmitter, float fX, float fY, float fZ)
{
    pEmitter->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).vTran = VnVector4(fX, fY, fZ, 1.0f);
}
