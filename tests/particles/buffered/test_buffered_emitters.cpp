// Buffered emitters: trigger-gated spawning, the spawn-rate ramp, spawning by distance moved, bursts
// and initial delays, the clock's pause, and what the styles and the system do with the spawned
// particles (scale multiplier, colour ramps between keys, culling corners). How emitters start their
// particles moving has a file of its own.
#include "tests/particles/buffered/buffered_emitters_fixture.h"

// A WaitForTrigger emitter spawns nothing until it, or its system, is
// triggered; one that does not wait spawns from the first frame.
TEST_F(BufferedTest, WaitingEmittersSpawnOnlyOnceTriggered)
{
    enum Trigger
    {
        kNone,
        kEmitter,
        kSystem
    };
    struct Case
    {
        const char* pcName;
        uint32_t uiWait;
        Trigger trigger;
        uint32_t uiExpected;
    };
    const Case aCases[] = {
        {"not waiting", 0, kNone, 3},
        {"waiting, never triggered", 1, kNone, 0},
        {"waiting, emitter triggered", 1, kEmitter, 3},
        {"waiting, system triggered", 1, kSystem, 3},
    };
    m_frame.m_fDelta = 1.0f / 64.0f;
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pcName);
        VnSgVParticleSystemNode* pSystem = System();
        auto* pDef = new VnDefVParticleEmitterNode();
        pDef->SpawnRate = 64.0f; // one a frame
        pDef->WaitForTrigger = c.uiWait;
        auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Instance(pDef, pSystem, "Emitter"));
        pEmitter->Restart();
        if (c.trigger == kEmitter) pEmitter->Trigger();
        if (c.trigger == kSystem) pSystem->Trigger();
        const std::vector<uint32_t> counts = UpdateCounts(pEmitter, 3);
        uint32_t uiTotal = 0;
        for (uint32_t n : counts) uiTotal += n;
        EXPECT_EQ(uiTotal, c.uiExpected);
        // A restart takes the trigger back.
        pEmitter->Restart();
        pEmitter->Update();
        EXPECT_EQ(pEmitter->m_uiSpawnCount, c.uiWait ? 0u : 1u);
    }
}

// A child ramp named like "SpawnRate" gives the particles per frame over the
// spawn life time (the rate and the frame time not applied); the emitter's
// multiplier scales it. A linear ramp, life time 1 s, frames of 1/4 s and the
// multiplier 8: 2, 4, 6, 8 a frame, then the next period the same, then none.
TEST_F(BufferedTest, TheSpawnRateRampGivesParticlesPerFrameOverTheLifeTime)
{
    struct Case
    {
        const char* pcRampName;
        float fMultiplier, fDelay;
        std::vector<uint32_t> expected;
    };
    const Case aCases[] = {
        {"Emitter_SPAWNRATE_ramp", 8.0f, 1.0f, {2, 4, 6, 8, 2, 4, 6, 8, 0}},
        // A delay shorter than the life time: with a ramp each period still lasts the whole life time.
        {"SpawnRate", 8.0f, 0.5f, {2, 4, 6, 8, 2, 4, 6, 8, 0}},
        // Not a spawn-rate ramp: SpawnRate 4 a second, 1 a frame while the period lasts, the frame reaching 1 s
        // spawning nothing.
        {"Wobble", 1.0f, 1.0f, {1, 1, 1, 0, 1, 1, 1, 0, 0}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pcRampName);
        VnSgVParticleSystemNode* pSystem = System();
        auto* pDef = new VnDefVParticleEmitterNode();
        pDef->ConstantSpawn = 1;
        pDef->SpawnRate = 4.0f;
        pDef->SpawnLifeTime = 1.0f;
        pDef->SpawnDelay = c.fDelay;
        pDef->NumSpawnings = 2;
        VnTNodeRef<VnDefRampLinear> ramp(new VnDefRampLinear());
        ramp->SetName(c.pcRampName);
        m_nodes.emplace_back(ramp.Get());
        pDef->AddChild(ramp.Get());
        pDef->Reset();
        auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Instance(pDef, pSystem, "Emitter"));
        pEmitter->Restart();
        pEmitter->SpawnRateMultiplier = c.fMultiplier;
        std::vector<uint32_t> counts;
        for (int f = 0; f < 9; ++f) {
            pEmitter->ComputeSpawnCount(0.25f);
            counts.push_back(pEmitter->m_uiSpawnCount);
        }
        EXPECT_EQ(counts, c.expected);
    }
}

// Spawning by distance: SpawnRate particles a metre moved, counted from the
// distance the emitter moved in the frame before; standing still spawns none.
// A spawn life time does not end it (distance spawning runs no timer), and the
// instance's multiplier scales the rate.
TEST_F(BufferedTest, EmittersSpawnByTheDistanceMovedTheFrameBefore)
{
    struct Case
    {
        const char* pcName;
        float fLifeTime;
        float fMultiplier;
        float fFrame;
        std::vector<uint32_t> counts;
    };
    const Case cases[] = {
        {"endless", -1.0f, 1.0f, 1.0f / 64.0f, {0, 0, 1, 1, 0, 3}},
        {"frames past a life time of 0.5 s", 0.5f, 1.0f, 1.0f, {0, 0, 1, 1, 0, 3}},
        {"twice the rate", -1.0f, 2.0f, 1.0f / 64.0f, {0, 0, 2, 2, 0, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcName);
        VnSgVParticleSystemNode* pSystem = System();
        auto* pDef = new VnDefVParticleEmitterNode();
        pDef->ConstantSpawn = 1;
        pDef->SpawnOverDistance = 1;
        pDef->SpawnRate = 2.0f;
        pDef->SpawnLifeTime = c.fLifeTime;
        pDef->NumSpawnings = 1;
        auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Instance(pDef, pSystem, "Emitter"));
        pEmitter->SpawnRateMultiplier = c.fMultiplier;
        pEmitter->Restart();
        // Moves of 0, 0.5, 0.5, 0, 1.5 (along x, then along z) and 0.
        const VnVector4 aAt[] = {
            {0.0f, 0.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f},
            {1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.5f, 1.0f}, {1.0f, 0.0f, 1.5f, 1.0f},
        };
        std::vector<uint32_t> counts;
        for (const VnVector4& at : aAt) {
            Place(pEmitter, at.x, at.y, at.z);
            pEmitter->ComputeSpawnCount(c.fFrame);
            counts.push_back(pEmitter->m_uiSpawnCount);
            pEmitter->OnTransformUpdated();
        }
        EXPECT_EQ(counts, c.counts);
    }
}

// New particles fill the way the emitter moved in the frame: from (0, 0, 0)
// to (2, 0, 4), four particles start at the new place and then a quarter, a
// half and three quarters of the way back.
TEST_F(BufferedTest, NewParticlesFillTheWayTheEmitterMovedInTheFrame)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter);
    Place(pEmitter, 0.0f, 0.0f, 0.0f);
    pEmitter->OnTransformUpdated();
    Place(pEmitter, 2.0f, 0.0f, 4.0f);
    pStyle->SpawnParticles(4, pEmitter, 0.0f);
    const VnVector4* pPositions = pStyle->GetRenderBuffer()->GetPositionStream(0);
    ASSERT_NE(pPositions, nullptr);
    const float afWant[4][3] = {{2.0f, 0.0f, 4.0f}, {1.5f, 0.0f, 3.0f}, {1.0f, 0.0f, 2.0f}, {0.5f, 0.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(afWant[i][0], pPositions[i].x, 1e-5f) << i;
        EXPECT_NEAR(afWant[i][1], pPositions[i].y, 1e-5f) << i;
        EXPECT_NEAR(afWant[i][2], pPositions[i].z, 1e-5f) << i;
    }
}

// The style's ScaleMul scales the spawn scale and its ColourMul the spawn
// colour, locked to one draw or drawn per component alike.
TEST_F(BufferedTest, TheStyleMultipliersScaleLockedAndPerComponentDraws)
{
    for (const uint32_t uiLock : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << "locked " << uiLock);
        VnSgVParticleSystemNode* pSystem = System();
        VnDefVParticleStyleStandard* pDef = EndlessQuads();
        pDef->LockScaleRand = pDef->LockColourRand = uiLock;
        pDef->ScaleMin = pDef->ScaleMax = VnVector4(1.0f, 2.0f, 3.0f, 0.0f);
        pDef->ColourMin = pDef->ColourMax = VnVector4(0.5f, 0.25f, 0.125f, 1.0f);
        VnSgVParticleEmitterNode* pEmitter = nullptr;
        VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter);
        pStyle->ScaleMul = 2.0f;
        pStyle->ColourMul = VnVector4(2.0f, 2.0f, 4.0f, 0.5f);
        pStyle->SpawnParticles(1, pEmitter, 0.0f);
        VParticleStyleSimulator* pSim = pStyle->GetRenderBuffer()->GetSimulator(0);
        const VnVector4& s = pSim->Stream(VP_STREAM_SCALE)[0];
        EXPECT_EQ(s.x, 2.0f);
        EXPECT_EQ(s.y, uiLock ? 2.0f : 4.0f);
        EXPECT_EQ(s.z, uiLock ? 2.0f : 6.0f);
        EXPECT_EQ(pSim->Stream(VP_STREAM_COLOUR)[0], VnVector4(1.0f, 0.5f, 0.5f, 0.5f));
    }
    // Drawn within a range, every draw 0.25 (the manager's table filled by hand): each axis is its minimum
    // plus a quarter of its span, times the multiplier: (1 + 1, 2 + 2, 3 + 3) x 2; locked, x's draw for all.
    for (const uint32_t uiLock : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << "ranged, locked " << uiLock);
        VnSgVParticleSystemNode* pSystem = System();
        VnDefVParticleStyleStandard* pDef = EndlessQuads();
        pDef->LockScaleRand = uiLock;
        pDef->ScaleMin = VnVector4(1.0f, 2.0f, 3.0f, 0.0f);
        pDef->ScaleMax = VnVector4(5.0f, 10.0f, 15.0f, 0.0f);
        VnSgVParticleEmitterNode* pEmitter = nullptr;
        VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter);
        pStyle->ScaleMul = 2.0f;
        std::fill(std::begin(m_pManager->m_afRandom), std::end(m_pManager->m_afRandom), 0.25f);
        m_pManager->m_uiRandomCursor = 0;
        pStyle->SpawnParticles(1, pEmitter, 0.0f);
        const VnVector4& s = pStyle->GetRenderBuffer()->GetSimulator(0)->Stream(VP_STREAM_SCALE)[0];
        EXPECT_EQ(s.x, 4.0f);
        EXPECT_EQ(s.y, uiLock ? 4.0f : 8.0f);
        EXPECT_EQ(s.z, uiLock ? 4.0f : 12.0f);
    }
}

// ScalePerS grows the scale by its rate each second, in the one-at-a-time
// steps and in the four-lane blocks alike (five particles take both).
TEST_F(BufferedTest, ScalePerSecondGrowsEveryParticle)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnDefVParticleStyleStandard* pDef = EndlessQuads();
    pDef->ScaleMin = pDef->ScaleMax = VnVector4(1.0f, 1.0f, 1.0f, 0.0f);
    pDef->ScalePerS = VnVector4(1.0f, 2.0f, 3.0f, 0.0f);
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter);
    pStyle->SpawnParticles(5, pEmitter, 0.0f);
    pSystem->Simulate(0.5f);
    VParticleStyleSimulator* pSim = pStyle->GetRenderBuffer()->GetSimulator(0);
    ASSERT_EQ(pSim->GetCount(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        const VnVector4& s = pSim->Stream(VP_STREAM_SCALE)[i];
        EXPECT_FLOAT_EQ(s.x, 1.5f) << i;
        EXPECT_FLOAT_EQ(s.y, 2.0f) << i;
        EXPECT_FLOAT_EQ(s.z, 2.5f) << i;
    }
}

// The default materials: the 2D one culls nothing (its low bits 1), the 3D
// one keeps both faces' bits clear; both with the particle state word 28.
TEST_F(BufferedTest, TheDefaultMaterialsCarryTheirCullingBits)
{
    m_pManager->CreateDefaultMaterials();
    VnDefMaterialNode* p2D = m_pManager->GetDefaultMaterial2D();
    VnDefMaterialNode* p3D = m_pManager->GetDefaultMaterial3D();
    ASSERT_NE(p2D, nullptr);
    ASSERT_NE(p3D, nullptr);
    EXPECT_EQ(p2D->m_uiState0, 0x00869C41u);
    EXPECT_EQ(p3D->m_uiState0, 0x00869C40u);
    EXPECT_EQ(p2D->m_uiState1, 28u);
    EXPECT_EQ(p3D->m_uiState1, 28u);
    // A style without a material of its own draws with the 2D one when its
    // quads face the camera, with the 3D one when they are oriented.
    VnSgVParticleSystemNode* pSystem = System();
    auto* pFacingDef = new VnDefVParticleStyleStandard();
    auto* pOrientedDef = new VnDefVParticleStyle3D();
    auto* pFacing = static_cast<VnSgVParticleStyleStandard*>(Instance(pFacingDef, pSystem, "Facing"));
    auto* pOriented = static_cast<VnSgVParticleStyleStandard*>(Instance(pOrientedDef, pSystem, "Oriented"));
    EXPECT_EQ(pFacing->GetMaterial(), p2D);
    EXPECT_EQ(pOriented->GetMaterial(), p3D);
}

// A colour ramp multiplies the base colour: before its first key the first value, between keys the share of the
// way between them, at its last key and past it the last value. Keys at 0.5 and 1 (from 0 to (1, 0.5, 0.25, 1)),
// and at 0 and 0.5 (from 1 to (0.5, 0.25, 0.125, 0.5)), over a life of 1.
TEST_F(BufferedTest, ColourRampsInterpolateBetweenKeysAndHoldTheirLastValue)
{
    const VnVector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
    const VnVector4 one(1.0f, 1.0f, 1.0f, 1.0f);
    const VnVector4 half(0.5f, 0.25f, 0.125f, 0.5f);
    struct Case
    {
        float fFirstKey, fLastKey;
        VnVector4 first, last;
        float fAge;
        VnVector4 expected;
    };
    const Case aCases[] = {
        {0.5f, 1.0f, zero, {1.0f, 0.5f, 0.25f, 1.0f}, 0.25f, zero},
        {0.5f, 1.0f, zero, {1.0f, 0.5f, 0.25f, 1.0f}, 0.5f, zero},
        {0.5f, 1.0f, zero, {1.0f, 0.5f, 0.25f, 1.0f}, 0.75f, half},
        {0.0f, 0.5f, one, half, 0.5f, half},
        {0.0f, 0.5f, one, half, 0.75f, half},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << "keys at " << c.fFirstKey << " and " << c.fLastKey << ", age " << c.fAge);
        VnSgVParticleSystemNode* pSystem = System();
        auto* pDef = new VnDefVParticleStyleStandard();
        pDef->ReferenceMaterial = Material("Ramp");
        pDef->LifeMin = pDef->LifeMax = 1.0f;
        pDef->ColourMin = pDef->ColourMax = one;
        pDef->AttachColourRamp = Ramp(c.fFirstKey, c.first, c.fLastKey, c.last);
        VnSgVParticleEmitterNode* pEmitter = nullptr;
        VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter);
        pStyle->SpawnParticles(1, pEmitter, 0.0f);
        pSystem->Simulate(c.fAge);
        VParticleStyleSimulator* pSim = pStyle->GetRenderBuffer()->GetSimulator(0);
        ASSERT_EQ(pSim->GetCount(), 1u);
        const VnVector4& got = pSim->Stream(VP_STREAM_COLOUR)[0];
        EXPECT_NEAR(got.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(got.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(got.z, c.expected.z, 1e-6f);
        EXPECT_NEAR(got.w, c.expected.w, 1e-6f);
    }
}

// Culling tests the box corner farthest along each plane's normal: a system
// at the origin without particles has the box -0.1 .. 0.1 on every axis.
TEST_F(BufferedTest, CullingTakesTheCornerFarthestAlongEachPlane)
{
    struct Case
    {
        VnVector4 plane;
        uint32_t uiInView;
    };
    const Case aCases[] = {
        {{1.0f, 0.0f, 0.0f, -0.05f}, 1},  {{-1.0f, 0.0f, 0.0f, -0.05f}, 1}, {{0.0f, 1.0f, 0.0f, -0.05f}, 1},
        {{0.0f, -1.0f, 0.0f, -0.05f}, 1}, {{0.0f, 0.0f, -1.0f, -0.05f}, 1}, {{0.0f, 0.0f, 1.0f, -0.05f}, 1},
        {{1.0f, 0.0f, 0.0f, -0.15f}, 0},  {{0.0f, -1.0f, 0.0f, -0.15f}, 0}, {{0.0f, 0.0f, 1.0f, -0.15f}, 0},
    };
    VnSgVParticleSystemNode* pSystem = System();
    pSystem->Simulate(0.01f);
    pSystem->CullRender = 0;
    pSystem->CullUpdate = 1;
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << c.plane.x << " " << c.plane.y << " " << c.plane.z << " " << c.plane.w);
        pSystem->RenderWith(VnVParticleCamera(), &c.plane, 1);
        EXPECT_EQ(pSystem->m_bInView, c.uiInView);
    }
}

// The initial delay runs at the frame time: half a second at 64 frames a
// second and one particle a frame spawns nothing for 32 frames, then one a
// frame.
TEST_F(BufferedTest, TheInitialDelayHoldsTheFirstSpawnForItsTime)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleEmitterNode();
    pDef->SpawnRate = 64.0f;
    pDef->InitialSpawnDelay = 0.5f;
    auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Instance(pDef, pSystem, "Emitter"));
    pEmitter->Restart();
    uint32_t uiFirst = 0, uiTotal = 0;
    for (uint32_t f = 0; f < 40; ++f) {
        pEmitter->ComputeSpawnCount(1.0f / 64.0f);
        if (pEmitter->m_uiSpawnCount != 0 && uiTotal == 0) uiFirst = f;
        uiTotal += pEmitter->m_uiSpawnCount;
    }
    EXPECT_EQ(uiFirst, 32u);
    EXPECT_EQ(uiTotal, 8u);
}

// A reset system restarts its emitters: a waiting emitter that its system
// triggered waits for a trigger again after the reset (one particle a frame
// at 64 a second while triggered, none before or after).
TEST_F(BufferedTest, ResettingTheSystemMakesItsEmittersWaitForATriggerAgain)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleEmitterNode();
    pDef->WaitForTrigger = 1;
    pDef->SpawnRate = 64.0f;
    auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Instance(pDef, pSystem, "Emitter"));
    m_frame.m_fDelta = 1.0f / 64.0f;
    pEmitter->Restart();
    EXPECT_EQ(UpdateCounts(pEmitter, 2), (std::vector<uint32_t>{0, 0}));
    pSystem->Trigger();
    EXPECT_EQ(UpdateCounts(pEmitter, 2), (std::vector<uint32_t>{1, 1}));
    pSystem->Reset();
    EXPECT_EQ(UpdateCounts(pEmitter, 2), (std::vector<uint32_t>{0, 0}));
}

// A reset system holds no particles: five spawned, none after the reset.
TEST_F(BufferedTest, AResetSystemHoldsNoParticles)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter);
    pStyle->SpawnParticles(5, pEmitter, 0.0f);
    ASSERT_EQ(pSystem->GetParticleCount(), 5u);
    pSystem->Reset();
    EXPECT_EQ(pSystem->GetParticleCount(), 0u);
    EXPECT_EQ(pStyle->GetRenderBuffer()->GetCount(0), 0u);
}

// An emitter's first frame starts where it stands: an emitter first placed at
// (5, 0, 0) has not moved, so its two particles of that frame both start
// there (none on a way back to the origin) and it hands on no velocity.
TEST_F(BufferedTest, AnEmittersFirstFrameStartsWhereItStands)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleEmitterNode();
    pDef->SpawnRate = 4.0f; // two in a frame of 0.5 s
    pDef->VelMin = pDef->VelMax = 0.0f;
    pDef->EmitterVelocity = 1;
    pDef->EmitterVelocityMul = 1.0f;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter, pDef);
    Place(pEmitter, 5.0f, 0.0f, 0.0f);
    pEmitter->ComputeSpawnCount(0.5f);
    ASSERT_EQ(pEmitter->m_uiSpawnCount, 2u);
    pEmitter->OnTransformUpdated();
    ASSERT_EQ(pSystem->GetParticleCount(), 2u);
    const VnVector4* pPos = pStyle->GetRenderBuffer()->GetPositionStream(0);
    const VnVector4* pVel = pStyle->GetRenderBuffer()->GetVelocityStream(0);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(pPos[i].x, 5.0f) << i;
        EXPECT_EQ(pVel[i].x, 0.0f) << i;
    }
}

// In a system-space system particles are placed by the emitter's local
// matrix (its place in the system), else by its world matrix.
TEST_F(BufferedTest, SystemSpacePlacesBySystemLocalMatrix)
{
    for (const uint32_t uiSystemSpace : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << "system space " << uiSystemSpace);
        VnDefVParticleSystemNode* pSystemDef = nullptr;
        VnSgVParticleSystemNode* pSystem = System(&pSystemDef);
        pSystemDef->SystemSpace = uiSystemSpace;
        auto* pDef = new VnDefVParticleEmitterNode();
        pDef->VelMin = pDef->VelMax = 0.0f;
        VnSgVParticleEmitterNode* pEmitter = nullptr;
        VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter, pDef);
        pEmitter->GetLocalMatrixForEdit()->vTran = VnVector4(1.0f, 2.0f, 3.0f, 1.0f);
        Place(pEmitter, 11.0f, 2.0f, 3.0f);
        pStyle->SpawnParticles(1, pEmitter, 0.0f);
        const VnVector4& p = pStyle->GetRenderBuffer()->GetPositionStream(0)[0];
        EXPECT_EQ(p.x, uiSystemSpace ? 1.0f : 11.0f);
        EXPECT_EQ(p.y, 2.0f);
        EXPECT_EQ(p.z, 3.0f);
    }
}

// The box offset b goes through the emitter's whole world matrix, position =
// b x E: with rows (1, 2, 3), (4, 5, 6), (7, 8, 9) and place (10, 20, 30),
// b = (1, -1, 2) lands at (1 - 4 + 14 + 10, 2 - 5 + 16 + 20, 3 - 6 + 18 + 30).
TEST_F(BufferedTest, TheBoxOffsetGoesThroughTheWholeEmitterMatrix)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleEmitterNode();
    pDef->PosMin = pDef->PosMax = VnVector4(1.0f, -1.0f, 2.0f, 0.0f);
    pDef->VelMin = pDef->VelMax = 0.0f;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter, pDef);
    VnMatrix44& world = pEmitter->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
    world.vRowX = VnVector4(1.0f, 2.0f, 3.0f, 0.0f);
    world.vRowY = VnVector4(4.0f, 5.0f, 6.0f, 0.0f);
    world.vRowZ = VnVector4(7.0f, 8.0f, 9.0f, 0.0f);
    world.vTran = VnVector4(10.0f, 20.0f, 30.0f, 1.0f);
    pStyle->SpawnParticles(1, pEmitter, 0.0f);
    const VnVector4& p = pStyle->GetRenderBuffer()->GetPositionStream(0)[0];
    EXPECT_EQ(p.x, 21.0f);
    EXPECT_EQ(p.y, 33.0f);
    EXPECT_EQ(p.z, 45.0f);
}

// An emitter moved under another system joins it and marks its styles for
// the reset that binds them to the new system's buffers.
TEST_F(BufferedTest, AnEmitterMovedToAnotherSystemTakesItsStylesAlong)
{
    VnSgVParticleSystemNode* pFirst = System();
    VnSgVParticleSystemNode* pSecond = System();
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pFirst, EndlessQuads(), &pEmitter);
    ASSERT_NE(pStyle->GetRenderBuffer(), nullptr);
    pStyle->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    VnNodeRef hold(pEmitter);
    pEmitter->Unlink(0, 0);
    pSecond->AddChild(pEmitter);
    EXPECT_EQ(pEmitter->GetSystem(), pSecond);
    EXPECT_NE(pStyle->GetBaseFlags() & VN_BF_RESET_PENDING, 0u);
    pStyle->PostReset();
    ASSERT_NE(pStyle->GetRenderBuffer(), nullptr);
    EXPECT_EQ(pStyle->GetRenderBuffer(), pSecond->GetRenderBuffer(VN_VPARTICLE_CLASS_STANDARD, pStyle->GetMaterial()));
}

// An emitter that leaves its system is no longer triggered by it; the
// others still are.
TEST_F(BufferedTest, AnEmitterLeavingItsSystemLeavesTheOthersTriggered)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleEmitterNode* apEmitter[3] = {};
    for (auto*& p : apEmitter) {
        auto* pDef = new VnDefVParticleEmitterNode();
        pDef->SpawnRate = 64.0f;
        pDef->WaitForTrigger = 1;
        p = static_cast<VnSgVParticleEmitterNode*>(Instance(pDef, pSystem, "Emitter"));
        p->Restart();
    }
    apEmitter[0]->Cleanup();
    pSystem->Trigger();
    m_frame.m_fDelta = 1.0f / 64.0f;
    for (int i = 1; i < 3; ++i) {
        apEmitter[i]->Update();
        EXPECT_EQ(apEmitter[i]->m_uiSpawnCount, 1u) << i;
    }
}

// Bursts a second apart with frames of 0.375 s: the time past each burst
// counts toward the next, so they come in frames 0, 2, 5 and 7.
TEST_F(BufferedTest, BurstsCarryTheTimePastEachBurst)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleEmitterNode();
    pDef->ConstantSpawn = 0;
    pDef->SpawnRate = 1.0f;
    pDef->NumSpawnings = -1;
    pDef->SpawnDelay = 1.0f;
    auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Instance(pDef, pSystem, "Emitter"));
    pEmitter->Restart();
    std::vector<uint32_t> bursts;
    for (uint32_t f = 0; f < 8; ++f) {
        pEmitter->ComputeSpawnCount(0.375f);
        if (pEmitter->m_uiSpawnCount) bursts.push_back(f);
    }
    EXPECT_EQ(bursts, (std::vector<uint32_t>{0, 2, 5, 7}));
}

// The emitter's own multiplier scales an endless constant rate: 32 a second
// at 64 frames a second, times 2, is one a frame.
TEST_F(BufferedTest, TheEmittersMultiplierScalesAnEndlessRate)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleEmitterNode();
    pDef->SpawnRate = 32.0f;
    auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Instance(pDef, pSystem, "Emitter"));
    pEmitter->Restart();
    pEmitter->SpawnRateMultiplier = 2.0f;
    uint32_t uiTotal = 0;
    for (int f = 0; f < 8; ++f) {
        pEmitter->ComputeSpawnCount(1.0f / 64.0f);
        uiTotal += pEmitter->m_uiSpawnCount;
    }
    EXPECT_EQ(uiTotal, 8u);
}

// A style is held once by its emitter however often it is added.
TEST_F(BufferedTest, AStyleAddedTwiceIsHeldOnce)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter);
    ASSERT_EQ(pEmitter->GetStyles().size(), 1u);
    EXPECT_EQ(pEmitter->AddStyle(pStyle), 0u);
    EXPECT_EQ(pEmitter->GetStyles().size(), 1u);
}

// Removing a style takes that one out and keeps the others (the last one
// takes its place): of A, B and C, removing A leaves C and B; removing B then
// leaves C; removing a style not held changes nothing.
TEST_F(BufferedTest, RemovingAStyleKeepsTheOthers)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pA = StyleUnder(pSystem, EndlessQuads(), &pEmitter);
    auto* pB = static_cast<VnSgVParticleStyleStandard*>(Instance(EndlessQuads(), pEmitter, "B"));
    auto* pC = static_cast<VnSgVParticleStyleStandard*>(Instance(EndlessQuads(), pEmitter, "C"));
    using Styles = std::vector<VnSgVParticleStyleBase*>;
    ASSERT_EQ(pEmitter->GetStyles(), (Styles{pA, pB, pC}));
    pEmitter->RemoveStyle(pA);
    EXPECT_EQ(pEmitter->GetStyles(), (Styles{pC, pB}));
    pEmitter->RemoveStyle(pB);
    EXPECT_EQ(pEmitter->GetStyles(), (Styles{pC}));
    pEmitter->RemoveStyle(pB);
    EXPECT_EQ(pEmitter->GetStyles(), (Styles{pC}));
}

// A trigger wakes a paused emitter; a point force's falloff is its
// definition's distance times the instance's multiplier (1 x 2).
TEST_F(BufferedTest, ATriggerUnpausesAndTheFalloffTakesItsMultiplier)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Instance(new VnDefVParticleEmitterNode(), pSystem));
    pEmitter->SetBaseFlagBits(VN_BF_PAUSED);
    // Switched off as well, a trigger switches it on, drawn and updated.
    pEmitter->ClearBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    pEmitter->Trigger();
    EXPECT_FALSE(pEmitter->HasBaseFlags(VN_BF_PAUSED));
    EXPECT_TRUE(pEmitter->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE));
    auto* pDef = new VnDefVParticleForcePointNode();
    pDef->FalloffDistance = 1.0f;
    auto* pForce = static_cast<VnSgVParticleForceBase*>(Instance(pDef, pSystem, "Force"));
    pForce->FalloffDistanceMultiplier = 2.0f;
    EXPECT_EQ(pForce->GetEffectiveFalloff(), 2.0f);
}

// While the clock is paused emitters and systems stand still: bursts of 4 a
// second apart (frames of 0.25 s) come in frames 0 and 3, none in the six
// paused frames, and the third three frames after the pause ends, as if the
// pause had not been; a paused or disabled system takes no simulation step.
// While the clock is paused the emitter does not note where it stands: the
// first frame after the pause measures the whole way from the place before
// it (0 to 4 m, over a 3 m stop made while paused).
TEST_F(BufferedTest, APausedClockKeepsThePlaceTheMoveIsMeasuredFrom)
{
    PausingClock clock;
    VnSeams::SetTime(&clock);
    VnSgVParticleSystemNode* pSystem = System();
    auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Instance(new VnDefVParticleEmitterNode(), pSystem));
    pEmitter->ComputeSpawnCount(0.5f);
    Place(pEmitter, 0.0f, 0.0f, 0.0f);
    pEmitter->OnTransformUpdated();
    clock.m_bPaused = true;
    Place(pEmitter, 3.0f, 0.0f, 0.0f);
    pEmitter->OnTransformUpdated();
    clock.m_bPaused = false;
    Place(pEmitter, 4.0f, 0.0f, 0.0f);
    pEmitter->OnTransformUpdated();
    EXPECT_FLOAT_EQ(pEmitter->m_fMoveDistance, 4.0f);
}

TEST_F(BufferedTest, APausedClockHoldsTheSpawnTimersAndTheSystemsStep)
{
    PausingClock clock;
    VnSeams::SetTime(&clock);
    m_frame.m_fDelta = 0.25f;
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleEmitterNode();
    pDef->ConstantSpawn = 0;
    pDef->NumSpawnings = 3;
    pDef->SpawnRate = 4.0f;
    pDef->SpawnDelay = 1.0f;
    auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Instance(pDef, pSystem, "Emitter"));
    pEmitter->Restart();
    EXPECT_EQ(UpdateCounts(pEmitter, 4), (std::vector<uint32_t>{4, 0, 0, 4}));
    clock.m_bPaused = true;
    EXPECT_EQ(UpdateCounts(pEmitter, 6), (std::vector<uint32_t>(6, 0u)));
    const uint32_t uiSteps = pSystem->m_uiSimulations;
    pSystem->LateUpdate();
    EXPECT_EQ(uiSteps, pSystem->m_uiSimulations);
    clock.m_bPaused = false;
    EXPECT_EQ(UpdateCounts(pEmitter, 6), (std::vector<uint32_t>{0, 0, 0, 4, 0, 0}));
    pSystem->LateUpdate();
    EXPECT_EQ(uiSteps + 1, pSystem->m_uiSimulations);
    pSystem->ClearBaseFlagBits(VN_BF_ENABLED);
    pSystem->LateUpdate();
    EXPECT_EQ(uiSteps + 1, pSystem->m_uiSimulations);
}

// A new particle's life, colour and scale as it is spawned: life 2 s times
// the style's LifeMul 1.5 is 3 s (rate 1/3); its age starts at a share of the
// frame (0.5 s here), some well into it; the colour ramp's value at age 0,
// (0.5, 0.25, 1, 0.5), tints the base colour (1, 1, 0.5, 0.8) on every
// channel: (0.5, 0.25, 0.5, 0.4); the scale ramp's value at age 0 (its w,
// 0.5) halves the scale (2, 4, 6) on every axis: (1, 2, 3).
TEST_F(BufferedTest, ANewParticlesLifeAgeColourAndScaleAsItIsSpawned)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleStyleStandard();
    pDef->ReferenceMaterial = Material("Puff");
    pDef->LifeMin = pDef->LifeMax = 2.0f;
    pDef->ColourMin = pDef->ColourMax = VnVector4(1.0f, 1.0f, 0.5f, 0.8f);
    pDef->AttachColourRamp = Ramp(0.0f, VnVector4(0.5f, 0.25f, 1.0f, 0.5f), 1.0f, VnVector4(1.0f, 1.0f, 1.0f, 1.0f));
    pDef->ScaleMin = pDef->ScaleMax = VnVector4(2.0f, 4.0f, 6.0f, 0.0f);
    pDef->LockScaleRand = 0;
    pDef->AttachScaleRamp = Ramp(0.0f, VnVector4(0.0f, 0.0f, 0.0f, 0.5f), 1.0f, VnVector4(0.0f, 0.0f, 0.0f, 1.0f));
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter);
    pStyle->LifeMul = 1.5f;
    pStyle->SpawnParticles(64, pEmitter, 0.5f);
    VParticleStyleSimulator* pSim = pStyle->GetRenderBuffer()->GetSimulator(0);
    ASSERT_EQ(pSim->GetCount(), 64u);
    float fOldest = 0.0f;
    for (uint32_t i = 0; i < 64; ++i) {
        const VnVector4& life = pSim->Stream(VP_STREAM_LIFE)[i];
        EXPECT_FLOAT_EQ(3.0f, life.w) << i;
        EXPECT_NEAR(1.0f / 3.0f, life.z, 1e-6f) << i;
        EXPECT_GE(life.x, 0.0f) << i;
        EXPECT_LT(life.x, 0.5f) << i;
        fOldest = std::max(fOldest, life.x);
        const VnVector4& colour = pSim->Stream(VP_STREAM_COLOUR)[i];
        EXPECT_NEAR(0.5f, colour.x, 1e-6f) << i;
        EXPECT_NEAR(0.25f, colour.y, 1e-6f) << i;
        EXPECT_NEAR(0.5f, colour.z, 1e-6f) << i;
        EXPECT_NEAR(0.4f, colour.w, 1e-6f) << i;
        const VnVector4& size = pSim->Stream(VP_STREAM_SCALE)[i];
        EXPECT_NEAR(1.0f, size.x, 1e-6f) << i;
        EXPECT_NEAR(2.0f, size.y, 1e-6f) << i;
        EXPECT_NEAR(3.0f, size.z, 1e-6f) << i;
    }
    EXPECT_GT(fOldest, 0.25f);
}

// A style moved from one emitter to another leaves the first one's list and
// joins the second's; an emitter's clean-up lets its styles go.
TEST_F(BufferedTest, AStyleMovedToAnotherEmitterLeavesTheFirst)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleEmitterNode* pFirst = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pFirst);
    auto* pSecond =
        static_cast<VnSgVParticleEmitterNode*>(Instance(new VnDefVParticleEmitterNode(), pSystem, "Second"));
    ASSERT_EQ(pFirst->GetStyles().size(), 1u);
    pStyle->Unlink(0, 0);
    pSecond->AddChild(pStyle);
    EXPECT_EQ(pStyle->GetEmitter(), pSecond);
    EXPECT_TRUE(pFirst->GetStyles().empty());
    ASSERT_EQ(pSecond->GetStyles().size(), 1u);
    EXPECT_EQ(pSecond->GetStyles()[0], pStyle);
    pSecond->Cleanup();
    EXPECT_EQ(pStyle->GetEmitter(), nullptr);
    EXPECT_TRUE(pSecond->GetStyles().empty());
    EXPECT_EQ(pSecond->GetSystem(), nullptr);
}

// An emitter outside any system counts nothing to spawn, whatever its rate.
TEST_F(BufferedTest, AnEmitterOutsideASystemSpawnsNothing)
{
    auto* pDef = new VnDefVParticleEmitterNode();
    pDef->SpawnRate = 64.0f;
    auto* pLoose = static_cast<VnSgVParticleEmitterNode*>(Instance(pDef, nullptr, "Loose"));
    ASSERT_EQ(pLoose->GetSystem(), nullptr);
    pLoose->Restart();
    pLoose->ComputeSpawnCount(0.5f);
    EXPECT_EQ(pLoose->m_uiSpawnCount, 0u);
    // The same emitter under a system: 32 in the half second.
    VnSgVParticleSystemNode* pSystem = System();
    pSystem->AddChild(pLoose);
    ASSERT_EQ(pLoose->GetSystem(), pSystem);
    pLoose->Restart();
    pLoose->ComputeSpawnCount(0.5f);
    EXPECT_EQ(pLoose->m_uiSpawnCount, 32u);
}
