// The render buffers' debug drawing: crosses at the particles up to 200 over
// every set of a buffer; the oriented class's three axes, each shaded from the
// particle's colour to red, green or blue; a system in its own space drawn
// through the debug manager's transform, set before and reset after.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buffered_fixture.h"
#include "tests/support/engine/VnTestRecordingDebug.h"

TEST_F(BufferedTest, DebugCrossesStopAtTwoHundredOverEverySetOfABuffer)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnDefVParticleStyleStandard* pFirst = EndlessQuads();
    auto* pSecond = new VnDefVParticleStyleStandard();
    pSecond->ReferenceMaterial = pFirst->ReferenceMaterial; // the same buffer, a set of its own
    pSecond->LifeMin = pSecond->LifeMax = 1000.0f;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pA = StyleUnder(pSystem, pFirst, &pEmitter);
    VnSgVParticleStyleStandard* pB = StyleUnder(pSystem, pSecond);
    ASSERT_EQ(pA->GetRenderBuffer(), pB->GetRenderBuffer());
    pA->SpawnParticles(150, pEmitter, 0.0f);
    pB->SpawnParticles(100, pEmitter, 0.0f);
    ASSERT_EQ(pA->GetRenderBuffer()->GetTotalCount(), 250u);
    VnTestRecordingDebug debug;
    VnTestRecordingDebugScope scope(debug);
    pA->GetRenderBuffer()->DebugRender();
    ASSERT_EQ(debug.m_calls.size(), 200u);
    for (const std::string& call : debug.m_calls) EXPECT_EQ(call, "lines FFFFFFFF 6");
}

TEST_F(BufferedTest, OrientedDebugAxesAreShadedToRedGreenBlueInTheSystemsSpace)
{
    VnDefVParticleSystemNode* pSystemDef = nullptr;
    VnSgVParticleSystemNode* pSystem = System(&pSystemDef);
    auto* pDef = new VnDefVParticleStyle3D();
    pDef->ReferenceMaterial = Material("Leaves");
    pDef->LifeMin = pDef->LifeMax = 1000.0f;
    pDef->ColourMin = pDef->ColourMax = VnVector4(1.0f, 0.5f, 0.0f, 0.25f);
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter);
    pStyle->SpawnParticles(2, pEmitter, 0.0f);
    for (const uint32_t uiSpace : {1u, 0u}) {
        pSystemDef->SystemSpace = uiSpace;
        pSystem->MoveTo(VnVector4(1.0f, 2.0f, 3.0f, 1.0f));
        VnTestRecordingDebug debug;
        VnTestRecordingDebugScope scope(debug);
        pStyle->GetRenderBuffer()->DebugRender();
        // Red 255, green 127 or 128 (0.5 of 255), blue 0, alpha always 255.
        ASSERT_EQ(debug.m_lines.size(), 6u) << "space " << uiSpace;
        const uint32_t auiTo[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(debug.m_lines[i].uiFrom & 0xFFFF00FFu, 0xFFFF0000u) << i;
            EXPECT_NEAR(static_cast<int>((debug.m_lines[i].uiFrom >> 8) & 0xFF), 127, 1) << i;
            EXPECT_EQ(debug.m_lines[i].uiTo, auiTo[i % 3]) << i;
        }
        if (uiSpace) {
            ASSERT_EQ(debug.m_calls.size(), 2u);
            EXPECT_EQ(debug.m_calls.front(), "transform (1 2 3)");
            EXPECT_EQ(debug.m_calls.back(), "reset");
        } else {
            EXPECT_TRUE(debug.m_calls.empty());
        }
    }
}

// A force shows the reach of its falloff as a sphere in the debug colours and
// its strength as a yellow line along (1, 1, 1); a disabled force nothing.
TEST_F(BufferedTest, AForceDrawsItsFalloffSphereAndItsStrength)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleForcePointNode();
    pDef->Force = 2.0f;
    pDef->FalloffDistance = 3.0f;
    auto* pForce = static_cast<VnSgVParticleForceBase*>(Instance(pDef, pSystem, "Force"));
    pForce->ForceMultiplier = 1.5f;           // F = 2 x 1.5 = 3
    pForce->FalloffDistanceMultiplier = 2.0f; // D = 3 x 2 = 6
    VnTestRecordingDebug debug;
    VnTestRecordingDebugScope scope(debug);
    pForce->DebugRender();
    const std::vector<std::string> expected = {"rgb sphere (0 0 0) 6 16", "line FFFFFF00 (0 0 0)-(3 3 3)"};
    EXPECT_EQ(debug.m_calls, expected);
    debug.m_calls.clear();
    pForce->ClearBaseFlagBits(VN_BF_ENABLED);
    pForce->DebugRender();
    EXPECT_TRUE(debug.m_calls.empty());
}
