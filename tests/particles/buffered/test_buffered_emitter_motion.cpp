// How buffered emitters start their particles moving: the radial emitter's shell and radius, the
// emitter's velocity handed on, directions, face axes, spins, accelerations, speeds and random walks.
#include "tests/particles/buffered/buffered_emitters_fixture.h"

// The radial emitter places each particle on its shell frame: the normal n
// from the latitude and longitude, the tangent T = (0, 1, 0) x n, the
// binormal n x T; position = box offset in (T, B, n) + radius x n, then the
// emitter's place. At latitude 90 and longitude 0, n = +z, T = +x, B = +y;
// at longitude 90, n = +x, T = -z, B = +y. Radius 2 x multiplier 1.5 = 3.
// An emitter turned a quarter about y (its rows X = -z, Y = +y, Z = +x) turns
// the shell with it: longitude 0 then lands where longitude 90 does unturned.
TEST_F(BufferedTest, TheRadialEmitterPlacesMovesAndTurnsParticlesOnItsShell)
{
    struct Case
    {
        float fLon;
        bool bTurned;
        VnVector4 position;
        VnVector4 velocity;
        VnVector4 T, B, n;
    };
    const Case aCases[] = {
        {0.0f, false, {10.5f, 0.25f, 3.0f, 0.0f}, {0.0f, 0.0f, 4.0f, 0.0f}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
        {90.0f,
         false,
         {13.0f, 0.25f, -0.5f, 0.0f},
         {4.0f, 0.0f, 0.0f, 0.0f},
         {0, 0, -1, 0},
         {0, 1, 0, 0},
         {1, 0, 0, 0}},
        {0.0f, true, {13.0f, 0.25f, -0.5f, 0.0f}, {4.0f, 0.0f, 0.0f, 0.0f}, {0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << "longitude " << c.fLon << (c.bTurned ? ", turned" : ""));
        VnSgVParticleSystemNode* pSystem = System();
        auto* pDef = new VnDefVParticleRadialEmitterNode();
        pDef->PolarLatMin = pDef->PolarLatMax = 90.0f;
        pDef->PolarLonMin = pDef->PolarLonMax = c.fLon;
        pDef->RadiusMin = pDef->RadiusMax = 2.0f;
        pDef->PosMin = pDef->PosMax = VnVector4(0.5f, 0.25f, 0.0f, 0.0f);
        pDef->DirMin = pDef->DirMax = VnVector4(0.0f, 0.0f, 1.0f, 0.0f);
        pDef->VelMin = pDef->VelMax = 4.0f;
        pDef->RadialPosition = pDef->RadialVelocity = pDef->RadialOrientation = 1;
        pDef->SpawnFaceAxis = VN_VPARTICLE_FACE_PZ;
        auto* pStyleDef = new VnDefVParticleStyle3D();
        pStyleDef->ReferenceMaterial = Material("Shell");
        pStyleDef->LifeMin = pStyleDef->LifeMax = 10.0f;
        VnSgVParticleEmitterNode* pEmitter = nullptr;
        VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pStyleDef, &pEmitter, pDef);
        static_cast<VnSgVParticleRadialEmitterNode*>(pEmitter)->RadiusMultipler = 1.5f;
        Place(pEmitter, 10.0f, 0.0f, 0.0f);
        if (c.bTurned) {
            VnMatrix44& world = pEmitter->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
            world.vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
            world.vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
        }
        pStyle->SpawnParticles(1, pEmitter, 0.0f);
        VParticleRenderBuffer* pBuffer = pStyle->GetRenderBuffer();
        const VnVector4 got[5] = {pBuffer->GetPositionStream(0)[0], pBuffer->GetVelocityStream(0)[0],
                                  pBuffer->GetAxisUStream(0)[0], pBuffer->GetAxisVStream(0)[0],
                                  pBuffer->GetAxisWStream(0)[0]};
        const VnVector4 want[5] = {c.position, c.velocity, c.T, c.B, c.n};
        for (int v = 0; v < 5; ++v) {
            SCOPED_TRACE(testing::Message() << "vector " << v);
            EXPECT_NEAR(got[v].x, want[v].x, 1e-5f);
            EXPECT_NEAR(got[v].y, want[v].y, 1e-5f);
            EXPECT_NEAR(got[v].z, want[v].z, 1e-5f);
        }
    }
}

// A radial emitter's direction range shorter than 1.2e-7 at both ends points
// nowhere: its particles start still (exactly, not merely slow). A range of 1e-3 still points: the
// direction is scaled to the speed, 4.
TEST_F(BufferedTest, ARadialEmitterWithDirectionsTooShortToPointStartsParticlesStill)
{
    struct Case
    {
        float fDir;
        float fSpeed;
    };
    const Case aCases[] = {{1e-8f, 0.0f}, {1e-3f, 4.0f}};
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.fDir);
        VnSgVParticleSystemNode* pSystem = System();
        auto* pDef = new VnDefVParticleRadialEmitterNode();
        pDef->PolarLatMin = pDef->PolarLatMax = 90.0f;
        pDef->PolarLonMin = pDef->PolarLonMax = 0.0f;
        pDef->DirMin = VnVector4(c.fDir, 0.0f, 0.0f, 0.0f);
        pDef->DirMax = VnVector4(c.fDir, c.fDir, 0.0f, 0.0f);
        pDef->VelMin = pDef->VelMax = 4.0f;
        pDef->RadialVelocity = 1;
        VnSgVParticleEmitterNode* pEmitter = nullptr;
        VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter, pDef);
        pStyle->SpawnParticles(1, pEmitter, 0.0f);
        const VnVector4& v = pStyle->GetRenderBuffer()->GetVelocityStream(0)[0];
        if (c.fSpeed == 0.0f) // still, not merely slow
            EXPECT_EQ(v, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
        else
            EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), c.fSpeed, 1e-5f);
    }
}

// The shell's radius is drawn between RadiusMin and RadiusMax: 64 particles
// from radii 1 to 3 all lie 1 to 3 m out, and both the inner and the outer
// quarter of that span are reached.
TEST_F(BufferedTest, TheRadialEmittersRadiusIsDrawnBetweenItsLimits)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleRadialEmitterNode();
    pDef->PolarLatMin = pDef->PolarLatMax = 90.0f;
    pDef->PolarLonMin = pDef->PolarLonMax = 0.0f;
    pDef->RadiusMin = 1.0f;
    pDef->RadiusMax = 3.0f;
    pDef->RadialPosition = 1;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter, pDef);
    Place(pEmitter, 10.0f, 0.0f, 0.0f);
    pEmitter->OnTransformUpdated(); // standing there: no way moved to fill
    pStyle->SpawnParticles(64, pEmitter, 0.0f);
    const VnVector4* pPositions = pStyle->GetRenderBuffer()->GetPositionStream(0);
    ASSERT_NE(pPositions, nullptr);
    VnTestSpread zs;
    for (int i = 0; i < 64; ++i) {
        EXPECT_NEAR(10.0f, pPositions[i].x, 1e-5f) << i;
        zs.Add(pPositions[i].z);
    }
    EXPECT_GE(zs.m_fLowest, 1.0f);
    EXPECT_LT(zs.m_fLowest, 1.5f);
    EXPECT_LE(zs.m_fHighest, 3.0f);
    EXPECT_GT(zs.m_fHighest, 2.5f);
}

// EmitterVelocity hands the emitter's own velocity, times EmitterVelocityMul,
// to every new particle. Moving 1 m in a frame of 0.5 s: with damping 1 the
// velocity is 2 m/s, with damping 0 the plain displacement 1.
TEST_F(BufferedTest, EmitterVelocityIsHandedOnWithItsDamping)
{
    struct Case
    {
        uint32_t uiSwitch;
        float fDamping;
        float fExpectedX;
    };
    // Switched off, nothing is handed on.
    const Case aCases[] = {{1, 1.0f, 3.0f}, {1, 0.0f, 1.5f}, {0, 1.0f, 0.0f}};
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << "switch " << c.uiSwitch << ", damping " << c.fDamping);
        VnSgVParticleSystemNode* pSystem = System();
        auto* pDef = new VnDefVParticleEmitterNode();
        pDef->EmitterVelocity = c.uiSwitch;
        pDef->EmitterVelocityMul = 1.5f;
        pDef->EmitterVelocityDamping = c.fDamping;
        pDef->VelMin = pDef->VelMax = 0.0f;
        pDef->SpawnRate = 4.0f; // two in a frame of 0.5 s
        VnSgVParticleEmitterNode* pEmitter = nullptr;
        VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter, pDef);
        Place(pEmitter, 0.0f, 0.0f, 0.0f);
        pEmitter->OnTransformUpdated();
        pEmitter->ComputeSpawnCount(0.5f);
        ASSERT_EQ(pEmitter->m_uiSpawnCount, 2u);
        Place(pEmitter, 1.0f, 0.0f, 0.0f);
        pEmitter->OnTransformUpdated();
        ASSERT_EQ(pSystem->GetParticleCount(), 2u);
        const VnVector4* pVel = pStyle->GetRenderBuffer()->GetVelocityStream(0);
        const VnVector4* pPos = pStyle->GetRenderBuffer()->GetPositionStream(0);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_FLOAT_EQ(pVel[i].x, c.fExpectedX);
            EXPECT_EQ(pVel[i].y, 0.0f);
            EXPECT_EQ(pVel[i].z, 0.0f);
        }
        // Two particles fill the path moved: one here, one halfway back.
        EXPECT_FLOAT_EQ(pPos[0].x, 1.0f);
        EXPECT_FLOAT_EQ(pPos[1].x, 0.5f);
    }
}

// Random tiles of a 4 x 4 sheet reach every row and column in 64 spawns.
TEST_F(BufferedTest, RandomTilesReachTheWholeSheet)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnDefVParticleStyleStandard* pDef = EndlessQuads();
    pDef->TexTilesDim = 4;
    pDef->TexTilesMode = VN_VPARTICLE_TILES_RANDOM;
    pDef->Reset();
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter);
    pStyle->SpawnParticles(64, pEmitter, 0.0f);
    VParticleStyleSimulator* pSim = pStyle->GetRenderBuffer()->GetSimulator(0);
    bool abRow[4] = {}, abColumn[4] = {};
    for (uint32_t i = 0; i < 64; ++i) {
        const VnVector4& t = pSim->Stream(VP_STREAM_TEXTILE)[i];
        abColumn[static_cast<int>(t.x * 4.0f)] = true;
        abRow[static_cast<int>(t.y * 4.0f)] = true;
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(abRow[k]) << "row " << k;
        EXPECT_TRUE(abColumn[k]) << "column " << k;
    }
}

// A direction box with a span gives unit directions times the speed; a
// restart lets a used-up burst emitter burst again.
TEST_F(BufferedTest, DirectionsAreUnitAndARestartBurstsAgain)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleEmitterNode();
    pDef->ConstantSpawn = 0;
    pDef->SpawnRate = 5.0f;
    pDef->NumSpawnings = 1;
    pDef->DirMin = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
    pDef->DirMax = VnVector4(3.0f, 0.0f, 0.0f, 0.0f);
    pDef->VelMin = pDef->VelMax = 4.0f;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter, pDef);
    pEmitter->Restart();
    pStyle->SpawnParticles(8, pEmitter, 0.0f);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(pStyle->GetRenderBuffer()->GetVelocityStream(0)[i].x, 4.0f) << i;
    const uint32_t auiBursts[3] = {5, 0, 5};
    for (int k = 0; k < 3; ++k) {
        if (k == 2) pEmitter->Restart();
        pEmitter->ComputeSpawnCount(1.0f / 64.0f);
        EXPECT_EQ(pEmitter->m_uiSpawnCount, auiBursts[k]) << k;
    }
}

// Every face axis puts the emitter's rows into a particle's frame: with the
// rows X = -z, Y = +y, Z = +x, the named axis (signed) becomes the face (W),
// the frame staying right-handed.
TEST_F(BufferedTest, EveryFaceAxisTurnsTheEmittersFrame)
{
    const VnVector4 X(0, 0, -1, 0), Y(0, 1, 0, 0), Z(1, 0, 0, 0);
    struct Case
    {
        uint32_t uiAxis;
        VnVector4 u, v, w;
    };
    const Case aCases[] = {
        {VN_VPARTICLE_FACE_PX, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}},
        {VN_VPARTICLE_FACE_PY, {0, 0, -1, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}},
        {VN_VPARTICLE_FACE_PZ, {0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}},
        {VN_VPARTICLE_FACE_NX, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
        {VN_VPARTICLE_FACE_NY, {0, 0, -1, 0}, {1, 0, 0, 0}, {0, -1, 0, 0}},
        {VN_VPARTICLE_FACE_NZ, {0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << "face axis " << c.uiAxis);
        VnSgVParticleSystemNode* pSystem = System();
        auto* pDef = new VnDefVParticleStyle3D();
        pDef->ReferenceMaterial = Material("Leaves");
        pDef->LifeMin = pDef->LifeMax = 10.0f;
        auto* pEmitterDef = new VnDefVParticleEmitterNode();
        pEmitterDef->SpawnFaceAxis = c.uiAxis;
        VnSgVParticleEmitterNode* pEmitter = nullptr;
        VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter, pEmitterDef);
        VnMatrix44& world = pEmitter->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
        world = VnMatrix44::MakeIdentity();
        world.vRowX = X;
        world.vRowY = Y;
        world.vRowZ = Z;
        pStyle->SpawnParticles(1, pEmitter, 0.0f);
        VParticleRenderBuffer* pBuffer = pStyle->GetRenderBuffer();
        const VnVector4 got[3] = {pBuffer->GetAxisUStream(0)[0], pBuffer->GetAxisVStream(0)[0],
                                  pBuffer->GetAxisWStream(0)[0]};
        const VnVector4 want[3] = {c.u, c.v, c.w};
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(got[a].x, want[a].x) << "axis " << a;
            EXPECT_EQ(got[a].y, want[a].y) << "axis " << a;
            EXPECT_EQ(got[a].z, want[a].z) << "axis " << a;
        }
    }
}

// The initial delay's random share: 0.25 s plus a draw r times 0.5 s, a
// different wait for each seed. At 64 frames a second the first spawning
// frame is the first whole frame count past 64 x (0.25 + 0.5 r): 16 frames
// plus 32 r. The draw is taken from the seeded generator first, then the
// generator is seeded again for the restart.
TEST_F(BufferedTest, TheInitialDelaysRandomShareLengthensTheWait)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleEmitterNode();
    pDef->SpawnRate = 64.0f;
    pDef->InitialSpawnDelay = 0.25f;
    pDef->InitialSpawnDelayRandom = 0.5f;
    auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Instance(pDef, pSystem, "Emitter"));
    std::vector<uint32_t> firsts;
    for (uint32_t uiSeed : {1u, 2u, 3u, 4u}) {
        VnRandom::GetInstance().Seed(uiSeed);
        const float r = VnVParticleRandomFloat01();
        VnRandom::GetInstance().Seed(uiSeed);
        pEmitter->Restart();
        EXPECT_FLOAT_EQ(pEmitter->m_fInitialDelay, 0.25f + 0.5f * r) << uiSeed;
        uint32_t uiFirst = 100;
        for (uint32_t f = 0; f < 60 && uiFirst == 100; ++f) {
            pEmitter->ComputeSpawnCount(1.0f / 64.0f);
            if (pEmitter->m_uiSpawnCount != 0) uiFirst = f;
        }
        EXPECT_EQ(uiFirst, static_cast<uint32_t>(std::ceil(16.0f + 32.0f * r))) << uiSeed;
        EXPECT_GE(uiFirst, 16u);
        EXPECT_LE(uiFirst, 48u);
        firsts.push_back(uiFirst);
    }
    // Not all four seeds wait alike.
    EXPECT_NE(*std::min_element(firsts.begin(), firsts.end()), *std::max_element(firsts.begin(), firsts.end()));
}

// Spin speeds are drawn between RotMin and RotMax (turns a second).
TEST_F(BufferedTest, SpinSpeedsLieBetweenTheirLimits)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleEmitterNode();
    pDef->RotMin = 1.0f;
    pDef->RotMax = 3.0f;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter, pDef);
    pStyle->SpawnParticles(16, pEmitter, 0.0f);
    VnTestSpread spins;
    for (uint32_t i = 0; i < 16; ++i) {
        const float w = pStyle->GetRenderBuffer()->GetVelocityStream(0)[i].w;
        EXPECT_GE(w, 1.0f) << i;
        EXPECT_LT(w, 3.0f) << i;
        spins.Add(w);
    }
    EXPECT_LT(spins.m_fLowest, 2.0f);
    EXPECT_GT(spins.m_fHighest, 2.0f);
}

// Random face axes are unit vectors, each particle's frame orthonormal.
TEST_F(BufferedTest, RandomFaceAxesAreUnitFrames)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleStyle3D();
    pDef->ReferenceMaterial = Material("Leaves");
    pDef->LifeMin = pDef->LifeMax = 10.0f;
    auto* pEmitterDef = new VnDefVParticleEmitterNode();
    pEmitterDef->SpawnFaceAxis = VN_VPARTICLE_FACE_RANDOM;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter, pEmitterDef);
    pStyle->SpawnParticles(8, pEmitter, 0.0f);
    VParticleRenderBuffer* pBuffer = pStyle->GetRenderBuffer();
    const auto dot = [](const VnVector4& a, const VnVector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    for (uint32_t i = 0; i < 8; ++i) {
        const VnVector4 &u = pBuffer->GetAxisUStream(0)[i], &v = pBuffer->GetAxisVStream(0)[i],
                        &w = pBuffer->GetAxisWStream(0)[i];
        EXPECT_NEAR(dot(w, w), 1.0f, 1e-5f) << i;
        EXPECT_NEAR(dot(u, u), 1.0f, 1e-5f) << i;
        EXPECT_NEAR(dot(v, v), 1.0f, 1e-5f) << i;
        EXPECT_NEAR(dot(u, w), 0.0f, 1e-5f) << i;
        EXPECT_NEAR(dot(v, w), 0.0f, 1e-5f) << i;
        // u lies level (up x w) and the frame is right-handed: u x v = w.
        EXPECT_NEAR(u.y, 0.0f, 1e-6f) << i;
        EXPECT_NEAR(u.y * v.z - u.z * v.y, w.x, 1e-5f) << i;
        EXPECT_NEAR(u.z * v.x - u.x * v.z, w.y, 1e-5f) << i;
        EXPECT_NEAR(u.x * v.y - u.y * v.x, w.z, 1e-5f) << i;
    }
}

// With a frame time of 0 the emitter hands on its plain displacement (no
// speed can be worked out): moved 1 m along x in a frame of 0 s, a burst's
// particles take 1 x 1.5 = 1.5 m/s, a finite velocity.
TEST_F(BufferedTest, AFrameOfNoTimeHandsOnThePlainDisplacement)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleEmitterNode();
    pDef->ConstantSpawn = 0;
    pDef->NumSpawnings = 1;
    pDef->SpawnRate = 2.0f;
    pDef->EmitterVelocity = 1;
    pDef->EmitterVelocityMul = 1.5f;
    pDef->VelMin = pDef->VelMax = 0.0f;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter, pDef);
    pEmitter->Restart();
    Place(pEmitter, 0.0f, 0.0f, 0.0f);
    pEmitter->OnTransformUpdated();
    pEmitter->ComputeSpawnCount(0.0f);
    ASSERT_EQ(pEmitter->m_uiSpawnCount, 2u);
    Place(pEmitter, 1.0f, 0.0f, 0.0f);
    pEmitter->OnTransformUpdated();
    EXPECT_EQ(pEmitter->m_fMoveDistance, 0.0f);
    ASSERT_EQ(pSystem->GetParticleCount(), 2u);
    const VnVector4* pVel = pStyle->GetRenderBuffer()->GetVelocityStream(0);
    for (uint32_t i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(pVel[i].x, 1.5f) << i;
}

// Directions turn with the emitter's frame made orthonormal: with its Y row
// leaning on X, (0, 1, 0) still leaves straight along +y.
TEST_F(BufferedTest, DirectionsTurnWithTheOrthonormalisedFrame)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleEmitterNode();
    pDef->DirMin = pDef->DirMax = VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
    pDef->VelMin = pDef->VelMax = 4.0f;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter, pDef);
    VnMatrix44& world = pEmitter->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
    world = VnMatrix44::MakeIdentity();
    world.vRowY = VnVector4(1.0f, 1.0f, 0.0f, 0.0f);
    pStyle->SpawnParticles(1, pEmitter, 0.0f);
    const VnVector4& v = pStyle->GetRenderBuffer()->GetVelocityStream(0)[0];
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.y, 4.0f, 1e-6f);
    EXPECT_NEAR(v.z, 0.0f, 1e-6f);
}

// RandomSpawnRot gives each new particle a spawn turn drawn in [0, 1) (the
// position's w, in turns); switched off every turn is 0.
TEST_F(BufferedTest, RandomSpawnTurnsAreDrawnOnlyWhenAskedFor)
{
    for (const uint32_t uiRandom : {1u, 0u}) {
        SCOPED_TRACE(testing::Message() << "RandomSpawnRot " << uiRandom);
        VnSgVParticleSystemNode* pSystem = System();
        auto* pDef = new VnDefVParticleEmitterNode();
        pDef->RandomSpawnRot = uiRandom;
        VnSgVParticleEmitterNode* pEmitter = nullptr;
        VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter, pDef);
        pStyle->SpawnParticles(32, pEmitter, 0.0f);
        const VnVector4* pPos = pStyle->GetRenderBuffer()->GetPositionStream(0);
        uint32_t uiTurned = 0;
        VnTestSpread turns;
        for (uint32_t i = 0; i < 32; ++i) {
            EXPECT_GE(pPos[i].w, 0.0f);
            EXPECT_LT(pPos[i].w, 1.0f);
            turns.Add(pPos[i].w);
            if (pPos[i].w != 0.0f) ++uiTurned;
        }
        if (uiRandom) {
            EXPECT_GE(uiTurned, 31u);
            EXPECT_GT(turns.m_fHighest - turns.m_fLowest, 0.5f); // 32 draws spread over the turn
        } else {
            EXPECT_EQ(uiTurned, 0u);
        }
    }
}

// Accelerations are drawn between AccMin and AccMax; with ColourLifetime the
// base colour is the style's colour multiplier.
TEST_F(BufferedTest, AccelerationsAreDrawnAndLifetimeColoursStartAtTheMultiplier)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnDefVParticleStyleStandard* pDef = EndlessQuads();
    pDef->AccMin = 1.0f;
    pDef->AccMax = 3.0f;
    pDef->ColourLifetime = 1;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter);
    pStyle->ColourMul = VnVector4(0.5f, 0.25f, 1.0f, 0.75f);
    pStyle->SpawnParticles(16, pEmitter, 0.0f);
    VParticleStyleSimulator* pSim = pStyle->GetRenderBuffer()->GetSimulator(0);
    float fHigh = 1.0f;
    for (uint32_t i = 0; i < 16; ++i) {
        const float a = pSim->Stream(VP_STREAM_SCALE)[i].w;
        EXPECT_GE(a, 1.0f) << i;
        EXPECT_LT(a, 3.0f) << i;
        fHigh = std::max(fHigh, a);
        EXPECT_EQ(pSim->Stream(VP_STREAM_BASECOLOUR)[i], VnVector4(0.5f, 0.25f, 1.0f, 0.75f)) << i;
    }
    EXPECT_GT(fHigh, 2.0f);
}

// A randomised force walks both ways: steps of at most 0.25 inside -1 .. 1
// reach below -0.25 and above 0.25 in 1000 updates.
TEST_F(BufferedTest, TheRandomWalkGoesBothWays)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleForcePointNode();
    pDef->Randomise = 1;
    pDef->RandomiseForceMin = -1.0f;
    pDef->RandomiseForceMax = 1.0f;
    pDef->RandomiseForceMultipler = 0.25f;
    auto* pForce = static_cast<VnSgVParticleForceBase*>(Instance(pDef, pSystem, "Walk"));
    VnTestSpread walk;
    VnRandom::GetInstance().Seed(1); // the walk the same whatever ran before
    for (int i = 0; i < 1000; ++i) {
        pForce->Update();
        walk.Add(pForce->m_fForceRandom);
    }
    EXPECT_LT(walk.m_fLowest, -0.25f);
    EXPECT_GT(walk.m_fHighest, 0.25f);
}

// Radial velocities need only one end of the direction box away from zero:
// from (0, 0, 0) to (0, 0, 2) on the shell's normal (+z here), at speed 4.
TEST_F(BufferedTest, RadialVelocitiesFromABoxWithOneEndAtZero)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleRadialEmitterNode();
    pDef->PolarLatMin = pDef->PolarLatMax = 90.0f;
    pDef->PolarLonMin = pDef->PolarLonMax = 0.0f;
    pDef->DirMin = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    pDef->DirMax = VnVector4(0.0f, 0.0f, 2.0f, 0.0f);
    pDef->VelMin = pDef->VelMax = 4.0f;
    pDef->RadialVelocity = 1;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter, pDef);
    Place(pEmitter, 0.0f, 0.0f, 0.0f);
    pStyle->SpawnParticles(4, pEmitter, 0.0f);
    for (uint32_t i = 0; i < 4; ++i) {
        const VnVector4& v = pStyle->GetRenderBuffer()->GetVelocityStream(0)[i];
        EXPECT_NEAR(v.z, 4.0f, 1e-5f) << i;
        EXPECT_NEAR(v.x, 0.0f, 1e-5f) << i;
    }
}

// A negative speed range up to 0 still draws speeds: from -2 to 0 m/s along
// +x every particle goes back along -x, at up to 2 m/s.
TEST_F(BufferedTest, SpeedsFromBelowZeroUpToZeroAreDrawn)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleEmitterNode();
    pDef->DirMin = pDef->DirMax = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
    pDef->VelMin = -2.0f;
    pDef->VelMax = 0.0f;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter, pDef);
    pStyle->SpawnParticles(16, pEmitter, 0.0f);
    const VnVector4* pVel = pStyle->GetRenderBuffer()->GetVelocityStream(0);
    float fFastest = 0.0f;
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_LE(pVel[i].x, 0.0f) << i;
        EXPECT_GE(pVel[i].x, -2.0f) << i;
        fFastest = std::min(fFastest, pVel[i].x);
    }
    EXPECT_LT(fFastest, -0.5f);
}
