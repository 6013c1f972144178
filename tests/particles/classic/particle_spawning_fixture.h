// What the classic particles' spawning tests share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/maths/VnCrtRandom.h"
#include "core/seams/VnSceneServices.h"
#include "tests/particles/classic/test_particles_fixture.h"
#include "tests/support/engine/VnTestRecordingDebug.h"
#include "tests/support/engine/VnTestSpread.h"

// The node of each record of the Static pool, as an index into the fixture's nodes.
inline std::vector<int> SpawnOrder(VnSgParticleSystemNode* pSystem, const std::vector<VnSgParticleNodeBase*>& nodes)
{
    std::vector<int> out;
    const ParticleKindRenderer* r = pSystem->GetRenderer(VnSgStaticParticleNode::kKind);
    for (uint32_t i = 0; i < r->GetParticleCount(); ++i) {
        for (size_t k = 0; k < nodes.size(); ++k)
            if (r->GetParticle(i)->m_pNode == nodes[k]) out.push_back(static_cast<int>(k));
    }
    return out;
}

// The 3D texts the debug views write, with where they stand.
class GlyphOverlay : public VnOverlayServices
{
public:
    void DrawText3D(uint32_t, const VnVector4& position, int, const char* pcText, int, int) override
    {
        char ac[64];
        std::snprintf(ac, sizeof ac, "%02X at (%g %g %g)", static_cast<unsigned char>(pcText[0]),
                      static_cast<double>(position.x), static_cast<double>(position.y),
                      static_cast<double>(position.z));
        m_texts.emplace_back(ac);
    }
    std::vector<std::string> m_texts;
};
