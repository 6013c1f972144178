// Buffered systems, styles and emitters: render buffers by material, sets by style definition,
// spawning with its limits, bounds, reserve and prewarm, forces, stops and clean-up. The quads written
// and the batch entities have files of their own.
#include "tests/particles/buffered/buffered_systems_fixture.h"

TEST_F(BufferedTest, RenderBuffersAreOnePerClassAndMaterialAndSetsOnePerDefinition)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnDefMaterialNode* pSmoke = Material("Smoke");
    VnDefMaterialNode* pSmokeDark = Material("SmokeDark");
    VParticleRenderBuffer* pA = pSystem->GetRenderBuffer(VN_VPARTICLE_CLASS_STANDARD, pSmoke);
    ASSERT_NE(pA, nullptr);
    EXPECT_EQ(pSystem->GetRenderBuffer(VN_VPARTICLE_CLASS_STANDARD, pSmoke), pA);
    // A name that holds another's is still another material.
    VParticleRenderBuffer* pB = pSystem->GetRenderBuffer(VN_VPARTICLE_CLASS_STANDARD, pSmokeDark);
    EXPECT_NE(pB, pA);
    EXPECT_EQ(pB->GetMaterial(), pSmokeDark);
    EXPECT_NE(pSystem->GetRenderBuffer(VN_VPARTICLE_CLASS_3D, pSmoke), pA);
    EXPECT_EQ(pSystem->GetRenderBuffer(VN_VPARTICLE_CLASS_COUNT, pSmoke), nullptr);
    EXPECT_EQ(pSystem->GetRenderBuffer(-1, pSmoke), nullptr);
    EXPECT_EQ(m_pManager->GetRenderBufferCount(), 3u);

    // Two instances of one style definition share a set; a second definition gets a new one.
    auto* pDef = new VnDefVParticleStyleStandard();
    pDef->ReferenceMaterial = pSmoke;
    VnSgVParticleStyleStandard* pFirst = StyleUnder(pSystem, pDef);
    VnSgVParticleStyleStandard* pSecond = StyleUnder(pSystem, pDef);
    EXPECT_EQ(pFirst->GetRenderBuffer(), pA);
    EXPECT_EQ(pFirst->GetSetIndex(), 0);
    EXPECT_EQ(pSecond->GetSetIndex(), 0);
    EXPECT_EQ(pA->BindStyle(pFirst), 0);
    EXPECT_EQ(pA->GetSimulator(0)->m_BoundStyles.size(), 2u);
    auto* pOtherDef = new VnDefVParticleStyleStandard();
    pOtherDef->ReferenceMaterial = pSmoke;
    VnSgVParticleStyleStandard* pThird = StyleUnder(pSystem, pOtherDef);
    EXPECT_EQ(pThird->GetSetIndex(), 1);
    EXPECT_EQ(pA->GetSimulator(1)->m_Streams.m_uiStreamCount, 10u);
    // Leaving keeps the set and its particles.
    pThird->Detach();
    EXPECT_EQ(pThird->GetSetIndex(), -1);
    EXPECT_EQ(pA->GetSimulatorCount(), 2u);
    EXPECT_EQ(pA->GetSimulator(1)->m_BoundStyles.size(), 0u);
}

// Styles of one definition share a set; unbinding one leaves the others
// bound: of A, B and C, A's detaching leaves C and B, B's then leaves C.
TEST_F(BufferedTest, UnbindingAStyleLeavesTheOthersOfItsSetBound)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = EndlessQuads();
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pA = StyleUnder(pSystem, pDef, &pEmitter);
    auto* pB = static_cast<VnSgVParticleStyleStandard*>(Instance(pDef, pEmitter, "B"));
    auto* pC = static_cast<VnSgVParticleStyleStandard*>(Instance(pDef, pEmitter, "C"));
    pB->RebindRenderBuffer();
    pC->RebindRenderBuffer();
    VParticleRenderBuffer* pBuffer = pA->GetRenderBuffer();
    ASSERT_NE(pBuffer, nullptr);
    ASSERT_EQ(pB->GetRenderBuffer(), pBuffer);
    using Styles = std::vector<VnSgVParticleStyleBase*>;
    const Styles& bound = pBuffer->GetSimulator(0)->m_BoundStyles;
    ASSERT_EQ(bound, (Styles{pA, pB, pC}));
    pA->Detach();
    EXPECT_EQ(bound, (Styles{pC, pB}));
    pB->Detach();
    EXPECT_EQ(bound, (Styles{pC}));
}

TEST_F(BufferedTest, EmittersSpawnByRateBurstDelayAndCap)
{
    struct Case
    {
        const char* pcName;
        uint32_t uiConstant;
        float fRate;
        float fLifeTime;
        int32_t iSpawnings;
        float fInitialDelay;
        uint32_t uiFrames;
        uint32_t uiExpected;
        uint32_t uiMostInAFrame;
    };
    const Case aCases[] = {
        // 10 a second for one second: one every sixth frame, never two at once.
        {"rate", 1, 10.0f, -1.0f, 0, 0.0f, 60, 10, 1},
        // Bursts of 5, three of them, a second apart (at 0, 1 and 2 s).
        {"bursts", 0, 5.0f, -1.0f, 3, 0.0f, 240, 15, 5},
        {"no bursts", 0, 5.0f, -1.0f, 0, 0.0f, 240, 0, 0},
        {"endless bursts", 0, 5.0f, -1.0f, -1, 0.0f, 240, 20, 5},
        // Two seconds of delay first: nothing in the first 120 frames.
        {"delay", 1, 60.0f, -1.0f, 0, 2.0f, 120, 0, 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pcName);
        VnSgVParticleSystemNode* pSystem = System();
        auto* pDef = new VnDefVParticleEmitterNode();
        pDef->ConstantSpawn = c.uiConstant;
        pDef->SpawnRate = c.fRate;
        pDef->SpawnLifeTime = c.fLifeTime;
        pDef->NumSpawnings = c.iSpawnings;
        pDef->SpawnDelay = 1.0f;
        pDef->InitialSpawnDelay = c.fInitialDelay;
        auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Instance(pDef, pSystem, "Emitter"));
        pEmitter->Restart();
        uint32_t uiTotal = 0;
        uint32_t uiMost = 0;
        // Whole frames of 1/64 s keep the sums exact.
        const float fDt = c.uiFrames == 60 ? 1.0f / 60.0f : 1.0f / 60.0f;
        for (uint32_t f = 0; f < c.uiFrames; ++f) {
            pEmitter->ComputeSpawnCount(fDt);
            uiTotal += pEmitter->m_uiSpawnCount;
            uiMost = std::max(uiMost, pEmitter->m_uiSpawnCount);
        }
        if (c.uiConstant && c.fInitialDelay == 0.0f)
            EXPECT_NEAR(static_cast<double>(uiTotal), c.uiExpected, 1.0);
        else
            EXPECT_EQ(uiTotal, c.uiExpected);
        EXPECT_EQ(uiMost, c.uiMostInAFrame);
    }
}

// A constant rate carries its fraction from frame to frame and spawns one more only once the fraction is past 1:
// 32 a second in steps of 1/64 s is half a particle a frame, the fraction exactly 1 in the second frame (nothing
// yet) and 1.5 in the third (one, 0.5 carried). Every second frame from the third spawns: 31 in 64 frames.
TEST_F(BufferedTest, AConstantRateSpawnsOneMoreOnlyOnceItsFractionIsPastOne)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleEmitterNode();
    pDef->ConstantSpawn = 1;
    pDef->SpawnRate = 32.0f;
    pDef->SpawnLifeTime = -1.0f;
    auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Instance(pDef, pSystem, "Emitter"));
    pEmitter->Restart();
    std::vector<uint32_t> counts;
    uint32_t uiTotal = 0;
    for (int f = 0; f < 64; ++f) {
        pEmitter->ComputeSpawnCount(1.0f / 64.0f);
        if (f < 5) counts.push_back(pEmitter->m_uiSpawnCount);
        uiTotal += pEmitter->m_uiSpawnCount;
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{0, 0, 1, 0, 1}));
    EXPECT_EQ(uiTotal, 31u);
}

// The particle manager's global spawn-rate multiplier scales a buffered
// emitter as it scales a classic one: a burst of 5 with the emitter's own
// multiplier 1.5 and the global 2 is 15 particles. The debug line runs from
// the emitter's place, yellow, to its place of the frame before, red.
TEST_F(BufferedTest, TheGlobalSpawnRateScalesEmittersAndTheDebugLineShowsWhichEndIsNow)
{
    VnManagerBase* pSavedParticles = VnParticleManager::ms_pInstance;
    VnParticleManager particles;
    VnParticleManager::ms_pInstance = &particles;
    particles.m_fGlobalSpawnRateMultiplier = 2.0f;
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleEmitterNode();
    pDef->ConstantSpawn = 0;
    pDef->SpawnRate = 5.0f;
    pDef->NumSpawnings = 1;
    auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Instance(pDef, pSystem, "Emitter"));
    pEmitter->Restart();
    pEmitter->SpawnRateMultiplier = 1.5f;
    pEmitter->ComputeSpawnCount(1.0f / 60.0f);
    EXPECT_EQ(pEmitter->m_uiSpawnCount, 15u);
    VnParticleManager::ms_pInstance = pSavedParticles;

    struct Lines : VnDebugManager
    {
        void DrawLineColours(uint32_t uiFrom, uint32_t uiTo, const VnVector4& from, const VnVector4& to,
                             VnNodeBase*) override
        {
            m_auiColours[0] = uiFrom;
            m_auiColours[1] = uiTo;
            m_from = from;
            m_to = to;
            ++m_iLines;
        }
        uint32_t m_auiColours[2] = {0, 0};
        VnVector4 m_from, m_to;
        int m_iLines = 0;
    };
    VnManagerBase* pSavedDebug = VnDebugManager::ms_pInstance;
    Lines lines;
    VnDebugManager::ms_pInstance = &lines;
    pEmitter->GetLocalMatrixForEdit()->SetTranslation(1.0f, 2.0f, 3.0f);
    pEmitter->UpdateTransformTree(nullptr);
    pEmitter->DebugRender();
    VnDebugManager::ms_pInstance = pSavedDebug;
    ASSERT_EQ(lines.m_iLines, 1);
    EXPECT_EQ(lines.m_auiColours[0], 0xFFFFFF00u);
    EXPECT_EQ(lines.m_auiColours[1], 0xFFFF0000u);
    // Here now, at the origin before.
    EXPECT_EQ(lines.m_from.x, 1.0f);
    EXPECT_EQ(lines.m_from.z, 3.0f);
    EXPECT_EQ(lines.m_to.x, 0.0f);
    EXPECT_EQ(lines.m_to.z, 0.0f);
}

// Frames as the program runs them: the update walk, then the window manager's
// transform updates (with OnTransformUpdated for the nodes that ask for it),
// then the system's simulation. An emitter that stands still spawns in every
// frame, as one that moves does.
TEST_F(BufferedTest, EmittersSpawnEveryFrameOfTheWalkStandingStillOrMoving)
{
    for (const bool bMoving : {false, true}) {
        SCOPED_TRACE(bMoving ? "moving" : "standing still");
        VnSgVParticleSystemNode* pSystem = System();
        auto* pEmitterDef = new VnDefVParticleEmitterNode();
        pEmitterDef->SpawnRate = 64.0f; // one a frame of 1/64 s
        VnSgVParticleEmitterNode* pEmitter = nullptr;
        StyleUnder(pSystem, EndlessQuads(), &pEmitter, pEmitterDef);
        pEmitter->Restart();
        m_frame.m_fDelta = 1.0f / 64.0f;
        uint32_t uiFramesWithoutSpawn = 0;
        for (int f = 0; f < 64; ++f) {
            if (bMoving) pSystem->MoveTo(VnVector4(0.01f * static_cast<float>(f), 0.0f, 0.0f, 1.0f));
            const uint32_t uiBefore = pSystem->GetParticleCount();
            m_frame.m_transforms.clear();
            pSystem->UpdateTree(VN_UPDATE_MASK);
            for (VnSgNode* pNode : m_frame.m_transforms) {
                pNode->UpdateWorldMatrix();
                const uint32_t uiFlags = pNode->GetExtFlags();
                if (uiFlags & VN_EF_TRANSFORM_NOTIFY)
                    pNode->OnTransformUpdated();
                else
                    pNode->SetExtFlags(((uiFlags >> 1) & VN_EF_TRANSFORM_CHANGED_PREV) |
                                       (uiFlags & ~(VN_EF_TRANSFORM_CHANGED | VN_EF_TRANSFORM_CHANGED_PREV)));
            }
            pSystem->LateUpdate();
            if (pSystem->GetParticleCount() == uiBefore) ++uiFramesWithoutSpawn;
        }
        EXPECT_EQ(pSystem->GetParticleCount(), 64u);
        EXPECT_EQ(uiFramesWithoutSpawn, 0u);
    }
}

TEST_F(BufferedTest, ASystemAtItsMaximumGetsNoNewParticles)
{
    VnDefVParticleSystemNode* pSystemDef = nullptr;
    VnSgVParticleSystemNode* pSystem = System(&pSystemDef);
    pSystemDef->m_uiMaxParticles = 600;
    auto* pDef = new VnDefVParticleStyleFixedBuffer();
    pDef->ReferenceMaterial = Material("Ring");
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    auto* pEmitterDef = new VnDefVParticleEmitterNode();
    pEmitterDef->SpawnRate = 6000.0f;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter, pEmitterDef);
    pStyle->SpawnParticles(1, pEmitter, 0.0f);
    ASSERT_EQ(pSystem->GetParticleCount(), 500u);
    pEmitter->ComputeSpawnCount(0.1f); // 600 due, 100 of room
    EXPECT_EQ(pEmitter->m_uiSpawnCount, 100u);
    // Past the maximum (two fixed rings hold 1000): no room, not an enormous one.
    auto* pSecond = new VnDefVParticleStyleFixedBuffer();
    pSecond->ReferenceMaterial = pDef->ReferenceMaterial.Get();
    VnSgVParticleStyleStandard* pOther = StyleUnder(pSystem, pSecond);
    pOther->SpawnParticles(1, pEmitter, 0.0f);
    ASSERT_EQ(pSystem->GetParticleCount(), 1000u);
    pEmitter->ComputeSpawnCount(0.1f);
    EXPECT_EQ(pEmitter->m_uiSpawnCount, 0u);
}

TEST_F(BufferedTest, BoundsReserveAndPrewarm)
{
    VnDefVParticleSystemNode* pSystemDef = nullptr;
    VnSgVParticleSystemNode* pSystem = System(&pSystemDef);
    pSystem->CullRender = 0;
    pSystem->CullUpdate = 0;
    pSystem->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).vTran = VnVector4(10.0f, 0.0f, -4.0f, 1.0f);
    auto* pDef = new VnDefVParticleStyleStandard();
    pDef->ReferenceMaterial = Material("A");
    pDef->LifeMin = pDef->LifeMax = 100.0f;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter);
    pStyle->SpawnParticles(3, pEmitter, 0.0f);
    pSystem->Simulate(0.1f);
    // Without culling no particle bounds: the box of half size 0.1 around the system.
    EXPECT_EQ(pSystem->m_ParticleBounds.m_vMin, VnVector4(9.9f, -0.1f, -4.1f, 0.0f));
    EXPECT_EQ(pSystem->m_ParticleBounds.m_vMax, VnVector4(10.1f, 0.1f, -3.9f, 0.0f));

    // A reserve of 1000 over three render buffers: 333 each, and a limit of 333.
    pSystem->GetRenderBuffer(VN_VPARTICLE_CLASS_STANDARD, Material("B"));
    pSystem->GetRenderBuffer(VN_VPARTICLE_CLASS_3D, Material("C"));
    pSystemDef->m_uiReserveParticles = 1000;
    pSystem->Reset();
    EXPECT_EQ(pSystem->m_uiBufferReserve, 333u);
    EXPECT_EQ(pStyle->GetRenderBuffer()->m_iParticleLimit, 333);
    EXPECT_GE(pStyle->GetRenderBuffer()->GetSimulator(0)->GetCapacity(), 333u);
    EXPECT_EQ(pSystem->GetParticleCount(), 0u);

    // Prewarm: duration / step rounds.
    const uint32_t uiBefore = pSystem->m_uiSimulations;
    pSystem->Prewarm(1.0f, 0.25f);
    EXPECT_EQ(pSystem->m_uiSimulations, uiBefore + 4);
    pSystem->Prewarm(0.2f, 0.25f);
    EXPECT_EQ(pSystem->m_uiSimulations, uiBefore + 4);
}

// Prewarm spawns from the enabled emitters only: two emitters of two a round
// (8 a second at steps of 0.25 s), the second switched off; four rounds give
// the first one's 8 particles and none of the second's.
TEST_F(BufferedTest, PrewarmSpawnsOnlyFromEnabledEmitters)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pOnDef = EndlessQuads();
    auto* pOffDef = EndlessQuads();
    pOffDef->ReferenceMaterial = Material("Other");
    auto* pOnEmitterDef = new VnDefVParticleEmitterNode();
    pOnEmitterDef->SpawnRate = 8.0f;
    auto* pOffEmitterDef = new VnDefVParticleEmitterNode();
    pOffEmitterDef->SpawnRate = 8.0f;
    VnSgVParticleEmitterNode* pOn = nullptr;
    VnSgVParticleEmitterNode* pOff = nullptr;
    VnSgVParticleStyleStandard* pOnStyle = StyleUnder(pSystem, pOnDef, &pOn, pOnEmitterDef);
    VnSgVParticleStyleStandard* pOffStyle = StyleUnder(pSystem, pOffDef, &pOff, pOffEmitterDef);
    pOn->Restart();
    pOff->Restart();
    pOff->ClearBaseFlagBits(VN_BF_ENABLED);
    pSystem->Prewarm(1.0f, 0.25f);
    EXPECT_EQ(pOnStyle->GetRenderBuffer()->GetTotalCount(), 8u);
    EXPECT_EQ(pOffStyle->GetRenderBuffer()->GetTotalCount(), 0u);
    EXPECT_EQ(pSystem->GetParticleCount(), 8u);
}

TEST_F(BufferedTest, AReserveBeforeAnyRenderBufferDividesNothing)
{
    VnDefVParticleSystemNode* pSystemDef = nullptr;
    VnSgVParticleSystemNode* pSystem = System(&pSystemDef);
    pSystemDef->m_uiReserveParticles = 1000;
    EXPECT_EQ(pSystem->Reset(), 1);
    EXPECT_EQ(pSystem->m_uiBufferReserve, 0u);
}

// A system-space system's particle box turns with the system before it is
// moved to the system's place: a particle of half-size 0.5 at (-2, 0, 0) in a
// system turned half a turn about y and standing at (10, 0, 0) spans x 1.5 to
// 2.5 turned; with the system's own box of half-size 0.1 about its origin,
// x runs from 9.9 to 12.5 once placed.
TEST_F(BufferedTest, ASystemSpaceBoxTurnsWithTheSystem)
{
    VnDefVParticleSystemNode* pSystemDef = nullptr;
    VnSgVParticleSystemNode* pSystem = System(&pSystemDef);
    pSystemDef->SystemSpace = 1;
    pSystem->CullRender = 0;
    pSystem->CullUpdate = 1;
    VnMatrix44& world = pSystem->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
    world = VnMatrix44::MakeIdentity();
    world.vRowX = VnVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    world.vRowZ = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
    world.vTran = VnVector4(10.0f, 0.0f, 0.0f, 1.0f);
    auto* pStyleDef = EndlessQuads();
    pStyleDef->ScaleMin = pStyleDef->ScaleMax = VnVector4(0.5f, 0.5f, 0.5f, 0.0f);
    auto* pEmitterDef = new VnDefVParticleEmitterNode();
    pEmitterDef->PosMin = pEmitterDef->PosMax = VnVector4(-2.0f, 0.0f, 0.0f, 0.0f);
    pEmitterDef->VelMin = pEmitterDef->VelMax = 0.0f;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pStyleDef, &pEmitter, pEmitterDef);
    pStyle->SpawnParticles(1, pEmitter, 0.0f);
    ASSERT_EQ(pSystem->GetParticleCount(), 1u);
    ASSERT_FLOAT_EQ(pStyle->GetRenderBuffer()->GetPositionStream(0)[0].x, -2.0f);
    pSystem->Simulate(0.01f);
    const VnVector4& lo = pSystem->m_ParticleBounds.m_vMin;
    const VnVector4& hi = pSystem->m_ParticleBounds.m_vMax;
    EXPECT_FLOAT_EQ(lo.x, 9.9f);
    EXPECT_FLOAT_EQ(hi.x, 12.5f);
    EXPECT_FLOAT_EQ(lo.y, -0.5f);
    EXPECT_FLOAT_EQ(hi.y, 0.5f);
    EXPECT_FLOAT_EQ(lo.z, -0.5f);
    EXPECT_FLOAT_EQ(hi.z, 0.5f);
}

// Moving the system carries its emitters at once: their world places follow
// the system's new place (an emitter 1 m up the system's y sits 1 m above it).
TEST_F(BufferedTest, MovingTheSystemCarriesItsEmittersAtOnce)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    StyleUnder(pSystem, EndlessQuads(), &pEmitter);
    pEmitter->GetLocalMatrixForEdit()->vTran = VnVector4(0.0f, 1.0f, 0.0f, 1.0f);
    struct Case
    {
        VnVector4 to;
        VnVector4 emitterAt;
    };
    const Case cases[] = {{VnVector4(3.0f, 4.0f, 5.0f, 1.0f), VnVector4(3.0f, 5.0f, 5.0f, 1.0f)},
                          {VnVector4(-2.0f, 0.0f, 7.5f, 1.0f), VnVector4(-2.0f, 1.0f, 7.5f, 1.0f)}};
    for (const Case& c : cases) {
        pSystem->MoveTo(c.to);
        const VnVector4& at = pEmitter->GetUpdateWorldMatrix().vTran;
        EXPECT_FLOAT_EQ(at.x, c.emitterAt.x);
        EXPECT_FLOAT_EQ(at.y, c.emitterAt.y);
        EXPECT_FLOAT_EQ(at.z, c.emitterAt.z);
    }
}

// The system's stop trigger switches its emitters off and leaves itself
// drawing; its clean-up lets go of everything it held: the styles lose their
// render buffers and emitters, the emitters and forces their system, the
// manager the buffers.
TEST_F(BufferedTest, AStopTriggerStopsTheEmittersAndACleanUpLetsEverythingGo)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleEmitterNode* apEmitters[2] = {};
    VnSgVParticleStyleStandard* apStyles[2] = {};
    apStyles[0] = StyleUnder(pSystem, EndlessQuads(), &apEmitters[0]);
    auto* p3D = new VnDefVParticleStyle3D();
    p3D->ReferenceMaterial = Material("Leaves");
    apStyles[1] = StyleUnder(pSystem, p3D, &apEmitters[1]);
    auto* pForce = static_cast<VnSgVParticleForceBase*>(Instance(new VnDefVParticleForceDirNode(), pSystem, "Wind"));
    ASSERT_EQ(pForce->GetSystem(), pSystem);
    for (VnSgVParticleStyleStandard* p : apStyles) ASSERT_NE(p->GetRenderBuffer(), nullptr);
    const uint32_t uiBuffersBefore = m_pManager->GetRenderBufferCount();

    pSystem->StopTrigger();
    for (VnSgVParticleEmitterNode* p : apEmitters) {
        EXPECT_FALSE(p->HasBaseFlags(VN_BF_ENABLED));
        EXPECT_FALSE(p->HasBaseFlags(VN_BF_ACTIVE_UPDATE));
    }
    EXPECT_TRUE(pSystem->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE));
    pSystem->Trigger();
    for (VnSgVParticleEmitterNode* p : apEmitters) EXPECT_TRUE(p->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE));

    pSystem->Cleanup();
    for (VnSgVParticleStyleStandard* p : apStyles) {
        EXPECT_EQ(p->GetRenderBuffer(), nullptr);
        EXPECT_EQ(p->GetEmitter(), nullptr);
        EXPECT_EQ(p->GetSetIndex(), -1);
    }
    for (VnSgVParticleEmitterNode* p : apEmitters) EXPECT_EQ(p->GetSystem(), nullptr);
    EXPECT_EQ(pForce->GetSystem(), nullptr);
    EXPECT_EQ(m_pManager->GetRenderBufferCount(), uiBuffersBefore - 2);
    EXPECT_EQ(pSystem->GetParticleCount(), 0u);
}

// An emitter cleaned up leaves its system's list at once and the system's
// stop no longer reaches it; the other emitter stays and is stopped. Taking
// out an emitter the system does not hold (the same one again, or none)
// leaves the list as it is.
TEST_F(BufferedTest, ARemovedEmitterLeavesTheSystemsListAndItsStops)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleEmitterNode* pGone = nullptr;
    VnSgVParticleEmitterNode* pKept = nullptr;
    StyleUnder(pSystem, EndlessQuads(), &pGone);
    StyleUnder(pSystem, EndlessQuads(), &pKept);
    ASSERT_EQ(pSystem->GetEmitters().size(), 2u);

    pGone->Cleanup();
    EXPECT_EQ(pGone->GetSystem(), nullptr);
    ASSERT_EQ(pSystem->GetEmitters().size(), 1u);
    EXPECT_EQ(pSystem->GetEmitters()[0], pKept);

    pGone->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE);
    pSystem->StopTrigger();
    EXPECT_TRUE(pGone->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE));
    EXPECT_FALSE(pKept->HasBaseFlags(VN_BF_ENABLED));

    for (VnSgVParticleEmitterNode* p : {pGone, static_cast<VnSgVParticleEmitterNode*>(nullptr)}) {
        pSystem->RemoveEmitter(p);
        ASSERT_EQ(pSystem->GetEmitters().size(), 1u);
        EXPECT_EQ(pSystem->GetEmitters()[0], pKept);
    }
}

// The system's frame: every force under it pushes the particles of every
// render buffer before they move (a push of 2 along the force's z for half
// a second: 1 a second more, half a unit further).
TEST_F(BufferedTest, TheSystemsForcesPushEveryBufferBeforeItMoves)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* apStyles[2] = {};
    apStyles[0] = StyleUnder(pSystem, EndlessQuads(), &pEmitter);
    auto* pOther = EndlessQuads();
    pOther->ReferenceMaterial = Material("Other");
    apStyles[1] = StyleUnder(pSystem, pOther);
    ASSERT_NE(apStyles[0]->GetRenderBuffer(), apStyles[1]->GetRenderBuffer());
    auto* pForceDef = new VnDefVParticleForceDirNode();
    pForceDef->Force = 2.0f;
    pForceDef->FalloffPower = 0; // everywhere
    Instance(pForceDef, pSystem, "Wind");
    for (VnSgVParticleStyleStandard* p : apStyles) p->SpawnParticles(3, pEmitter, 0.0f);
    VnVector4 aBefore[2][3];
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 3; ++i) aBefore[s][i] = apStyles[s]->GetRenderBuffer()->GetPositionStream(0)[i];
    pSystem->Simulate(0.5f);
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        VParticleRenderBuffer* pBuffer = apStyles[s]->GetRenderBuffer();
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(pBuffer->GetVelocityStream(0)[i].z, 1.0f);
            EXPECT_FLOAT_EQ(pBuffer->GetVelocityStream(0)[i].x, 0.0f);
            EXPECT_FLOAT_EQ(pBuffer->GetPositionStream(0)[i].z, aBefore[s][i].z + 0.5f);
        }
    }
}

// The scene's box of a system holds at least the cube from -1 to 1.
TEST_F(BufferedTest, ASystemsSceneBoxHoldsAtLeastTheUnitCube)
{
    VnSgVParticleSystemNode* pSystem = System();
    const struct
    {
        VnVector4 lo, hi, wantLo, wantHi;
    } aCases[] = {
        {{1e6f, 1e6f, 1e6f, 0}, {-1e6f, -1e6f, -1e6f, 0}, {-1, -1, -1, 0}, {1, 1, 1, 0}},
        {{-3, 0.5f, -0.5f, 0}, {0.5f, 4, 2, 0}, {-3, -1, -1, 0}, {1, 4, 2, 0}},
    };
    for (const auto& c : aCases) {
        VnAabb box;
        box.Set(c.lo, c.hi);
        EXPECT_EQ(pSystem->GetBounds(box), 1);
        EXPECT_EQ(box.m_vMin, c.wantLo);
        EXPECT_EQ(box.m_vMax, c.wantHi);
    }
}

// The kinds' type records under the class ids their files use, each below its parent.
TEST_F(BufferedTest, TypeRecordsCarryTheirIdsAndParents)
{
    const VnTestKindRow cases[] = {
        // Every kind a node file may name, so that each is read.
        {VnVParticleManager::ms_pTypeRecord, "VPVM", VnManagerBase::ms_pTypeRecord},
        {VnDefVParticleSystemNode::ms_pTypeRecord, "VVPS", VnDefTransformNode::ms_pTypeRecord},
        {VnSgVParticleSystemNode::ms_pTypeRecord, "VVPs", VnSgTransformNode::ms_pTypeRecord},
        {VnDefVParticleStyleBase::ms_pTypeRecord, "VVPB", VnDefNode::ms_pTypeRecord},
        {VnSgVParticleStyleBase::ms_pTypeRecord, "VVPb", VnSgNode::ms_pTypeRecord},
        {VnDefVParticleStyleStandard::ms_pTypeRecord, "VVPD", VnDefVParticleStyleBase::ms_pTypeRecord},
        {VnSgVParticleStyleStandard::ms_pTypeRecord, "VVPd", VnSgVParticleStyleBase::ms_pTypeRecord},
        {VnDefVParticleStyle3D::ms_pTypeRecord, "VVPT", VnDefVParticleStyleStandard::ms_pTypeRecord},
        {VnSgVParticleStyle3D::ms_pTypeRecord, "VVPt", VnSgVParticleStyleStandard::ms_pTypeRecord},
        {VnDefVParticleStyleFixedBuffer::ms_pTypeRecord, "VVPF", VnDefVParticleStyleStandard::ms_pTypeRecord},
        {VnSgVParticleStyleFixedBuffer::ms_pTypeRecord, "VVPf", VnSgVParticleStyleStandard::ms_pTypeRecord},
        {VnDefVParticleStyleFixedBuffer3D::ms_pTypeRecord, "VVPQ", VnDefVParticleStyleStandard::ms_pTypeRecord},
        {VnSgVParticleStyleFixedBuffer3D::ms_pTypeRecord, "VVPq", VnSgVParticleStyleStandard::ms_pTypeRecord},
        {VnDefVParticleForceBase::ms_pTypeRecord, "VPVF", VnDefTransformNode::ms_pTypeRecord},
        {VnSgVParticleForceBase::ms_pTypeRecord, "VPVf", VnSgTransformNode::ms_pTypeRecord},
        {VnDefVParticleForcePointNode::ms_pTypeRecord, "VPVP", VnDefVParticleForceBase::ms_pTypeRecord},
        {VnSgVParticleForcePointNode::ms_pTypeRecord, "VPVp", VnSgVParticleForceBase::ms_pTypeRecord},
        {VnDefVParticleForceDirNode::ms_pTypeRecord, "VPVD", VnDefVParticleForceBase::ms_pTypeRecord},
        {VnSgVParticleForceDirNode::ms_pTypeRecord, "VPVd", VnSgVParticleForceBase::ms_pTypeRecord},
        {VnDefVParticleForceFunnelNode::ms_pTypeRecord, "VPVC", VnDefVParticleForceBase::ms_pTypeRecord},
        {VnSgVParticleForceFunnelNode::ms_pTypeRecord, "VPVc", VnSgVParticleForceBase::ms_pTypeRecord},
        {VnDefVParticleEmitterNode::ms_pTypeRecord, "VVPE", VnDefTransformNode::ms_pTypeRecord},
        {VnSgVParticleEmitterNode::ms_pTypeRecord, "VVPe", VnSgTransformNode::ms_pTypeRecord},
        {VnDefVParticleRadialEmitterNode::ms_pTypeRecord, "VVER", VnDefVParticleEmitterNode::ms_pTypeRecord},
        {VnSgVParticleRadialEmitterNode::ms_pTypeRecord, "VVEr", VnSgVParticleEmitterNode::ms_pTypeRecord},
        // The imported family's kinds.
        {VnMayaParticleManager::ms_pTypeRecord, "VMPM", VnManagerBase::ms_pTypeRecord},
        {VnDefMayaParticleSystemNode::ms_pTypeRecord, "VMSD", VnDefTransformNode::ms_pTypeRecord},
        {VnSgMayaParticleSystemNode::ms_pTypeRecord, "VMSI", VnSgTransformNode::ms_pTypeRecord},
        {VnDefMayaEmitterNode::ms_pTypeRecord, "MEMD", VnDefTransformNode::ms_pTypeRecord},
        {VnSgMayaEmitterNode::ms_pTypeRecord, "MEMS", VnSgTransformNode::ms_pTypeRecord},
        {VnDefMayaParticleNode::ms_pTypeRecord, "MPAD", VnDefTransformNode::ms_pTypeRecord},
        {VnSgMayaParticleNode::ms_pTypeRecord, "MPAS", VnSgTransformNode::ms_pTypeRecord},
        {VnDefMayaParticleFieldNode::ms_pTypeRecord, "MPFD", VnDefTransformNode::ms_pTypeRecord},
        {VnSgMayaParticleFieldNode::ms_pTypeRecord, "MPFS", VnSgTransformNode::ms_pTypeRecord},
    };
    ASSERT_NO_FATAL_FAILURE(VnTestExpectKinds(cases));
    // Switches under the names their files give them.
    const struct
    {
        VnTypeRecord* pRecord;
        const char* pcName;
    } switches[] = {{VnDefVParticleEmitterNode::ms_pTypeRecord, "WaitForTrigger"},
                    {VnDefVParticleForceBase::ms_pTypeRecord, "InverseFalloff"}};
    for (const auto& w : switches) {
        ASSERT_NE(w.pRecord->GetAttributes(), nullptr) << w.pcName;
        const VnAttribute* a = w.pRecord->GetAttributes()->FindChild(w.pcName);
        ASSERT_NE(a, nullptr) << w.pcName;
        EXPECT_EQ(a->GetType().GetCode(), VnVParticleAttr::kSwitch) << w.pcName;
    }
    // The editor shows each kind with its icon (both of them) under "Sfx".
    const struct
    {
        VnTypeRecord* pRecord;
        const char* pcIcon;
    } icons[] = {{VnSgVParticleSystemNode::ms_pTypeRecord, "Icons/VnVParticleSystem.bmp"},
                 {VnSgVParticleEmitterNode::ms_pTypeRecord, "Icons/VnParticleEmitterNode.bmp"},
                 {VnDefVParticleForceBase::ms_pTypeRecord, "Icons/VnParticleForceNode.bmp"},
                 {VnDefVParticleStyleBase::ms_pTypeRecord, "Icons/VnParticleNode.bmp"}};
    for (const auto& i : icons) {
        ASSERT_NE(i.pRecord->GetIcon(), nullptr) << i.pcIcon;
        ASSERT_NE(i.pRecord->GetIcon2(), nullptr) << i.pcIcon;
        ASSERT_NE(i.pRecord->GetCategory(), nullptr) << i.pcIcon;
        EXPECT_STREQ(i.pRecord->GetIcon(), i.pcIcon);
        EXPECT_STREQ(i.pRecord->GetIcon2(), i.pcIcon);
        EXPECT_STREQ(i.pRecord->GetCategory(), "Sfx") << i.pcIcon;
    }
}

// A system lists each force once (and never none); a force taken out leaves
// its place to the last one, and taking it out again changes nothing.
TEST_F(BufferedTest, ASystemListsEachForceOnceAndARemovedOneGivesItsPlaceToTheLast)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleForceBase* ap[3] = {};
    for (int i = 0; i < 3; ++i)
        ap[i] = static_cast<VnSgVParticleForceBase*>(Instance(new VnDefVParticleForceDirNode(), pSystem, "Wind"));
    const std::vector<VnSgVParticleForceBase*> all{ap[0], ap[1], ap[2]};
    ASSERT_EQ(pSystem->GetForces(), all);

    pSystem->AddForce(ap[1]);
    pSystem->AddForce(nullptr);
    EXPECT_EQ(pSystem->GetForces(), all);

    const std::vector<VnSgVParticleForceBase*> left{ap[2], ap[1]};
    for (int iTimes = 0; iTimes < 2; ++iTimes) {
        pSystem->RemoveForce(ap[0]);
        EXPECT_EQ(pSystem->GetForces(), left);
    }
}

// A force finds its system at or above its new parent: under a plain node in
// the system it joins that system; moved into another system it leaves the
// first one's list and joins the second's; taken out of every system it
// belongs to none.
TEST_F(BufferedTest, AForceMovedToAnotherSystemLeavesTheFirst)
{
    VnSgVParticleSystemNode* pFirst = System();
    VnSgVParticleSystemNode* pSecond = System();
    VnTNodeRef<VnSgTransformNode> group(new VnSgTransformNode());
    pFirst->AddChild(group.Get());
    auto* pForce = static_cast<VnSgVParticleForceBase*>(Instance(new VnDefVParticleForceDirNode(), nullptr, "Wind"));
    ASSERT_EQ(pForce->GetSystem(), nullptr);

    group->AddChild(pForce);
    EXPECT_EQ(pForce->GetSystem(), pFirst);
    EXPECT_EQ(pFirst->GetForces(), std::vector<VnSgVParticleForceBase*>{pForce});

    pForce->Unlink(0, 0);
    pSecond->AddChild(pForce);
    EXPECT_EQ(pForce->GetSystem(), pSecond);
    EXPECT_TRUE(pFirst->GetForces().empty());
    EXPECT_EQ(pSecond->GetForces(), std::vector<VnSgVParticleForceBase*>{pForce});

    pForce->Unlink(0, 0);
    pForce->SetParent(nullptr);
    EXPECT_EQ(pForce->GetSystem(), nullptr);
    EXPECT_TRUE(pSecond->GetForces().empty());
}
