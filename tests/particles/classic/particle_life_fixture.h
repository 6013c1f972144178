// What the classic particles' life tests share.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/application/VnClockManager.h"
#include "tests/particles/classic/test_particles_fixture.h"
#include "tests/support/engine/VnTestStandInClock.h"

// Sets the caller's emitter definition in place to one spawning at rate fCount and returns it, so
// calls can nest.
inline VnDefParticleEmitterNode* OneBurst(ParticlesTest&, VnDefParticleEmitterNode* p, float fCount)
{
    // Fields other than these three keep their values.
    p->m_uiConstantSpawn = 0;
    p->m_fSpawnRatePps = fCount;
    p->m_iNumSpawnings = 1;
    return p;
}
