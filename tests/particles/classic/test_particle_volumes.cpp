// Attribute volumes and anti-collision spheres: their inside tests, and an
// anti-collision sphere sparing a particle the collisions of its own scope.
#include <limits>

#include "particles/classic/VnParticleCollisionNodes.h"
#include "particles/classic/VnParticleForces.h"
#include "particles/classic/VnParticleVolumes.h"
#include "tests/particles/classic/test_particles_fixture.h"

TEST_F(ParticlesTest, VolumesAnswerWhetherAParticleIsInside)
{
    VnSgParticleSystemNode* pSystem =
        MakeSystem(Def<VnDefParticleEmitterNode>("E"), {LongLived<VnDefBasicParticleNode>("P")});
    // Created inside a system, a volume is global all the same.
    auto* pBox =
        Instance<VnSgParticleAttributeVolumeBox>(Def<VnDefParticleAttributeVolumeBox>("Box"), "Box:0", pSystem);
    ASSERT_EQ(m_pManager->m_AttributeVolumes.GetCount(), 1u);
    EXPECT_EQ(pBox->m_pOwnerSystem, nullptr);
    // Scale 2 along x: the box reaches 2 from its centre that way, 1 the others.
    pBox->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).vRowX = VnVector4{2.0f, 0.0f, 0.0f, 0.0f};
    VnBasicParticle in = At(1.5f, 0, 0), out = At(2.0f, 0, 0), above = At(0, 1.0f, 0);
    EXPECT_EQ(pBox->ApplyToParticle(in, 0.0f), 1);
    EXPECT_EQ(pBox->ApplyToParticle(out, 0.0f), 0);
    EXPECT_EQ(pBox->ApplyToParticle(above, 0.0f), 0);
    pBox->ClearBaseFlagBits(VN_BF_ENABLED);
    EXPECT_EQ(pBox->ApplyToParticle(in, 0.0f), 0);
    // A box without extent along an axis holds nothing, said once.
    pBox->SetBaseFlagBits(VN_BF_ENABLED);
    pBox->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).vRowY = VnVector4{0.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(pBox->ApplyToParticle(in, 0.0f), 0);
    EXPECT_TRUE(pBox->m_BadData.WasSaid(1));

    auto* pAntiDef = Def<VnDefParticleAntiCollisionSphere>("Anti");
    auto* pAnti = Instance<VnSgParticleAntiCollisionSphere>(pAntiDef, "Anti:0", pSystem);
    VnBasicParticle centre = At(0, 0, 0), surface = At(1.0f, 0, 0);
    EXPECT_EQ(pAnti->ApplyToParticle(centre, 0.0f), 0); // no matrix before its first update
    pAnti->Update();
    EXPECT_EQ(pAnti->ApplyToParticle(centre, 0.0f), 1);
    EXPECT_EQ(pAnti->ApplyToParticle(surface, 0.0f), 0); // on the surface is not inside
    pAnti->ClearBaseFlagBits(VN_BF_ENABLED);
    EXPECT_EQ(pAnti->ApplyToParticle(centre, 0.0f), 1); // still answers when disabled
    pAntiDef->m_fRadius = std::numeric_limits<float>::quiet_NaN();
    pAnti->Update();
    EXPECT_EQ(pAnti->ApplyToParticle(centre, 0.0f), 0);
    EXPECT_TRUE(pAnti->m_BadData.WasSaid(1));
}

TEST_F(ParticlesTest, AnAntiCollisionSparesOnlyTheCollisionsOfItsScope)
{
    auto* pEmitterDef = Def<VnDefParticleEmitterNode>("E");
    pEmitterDef->m_vPosMin = pEmitterDef->m_vPosMax = VnVector4{0.0f, 0.1f, 0.0f, 0.0f};
    pEmitterDef->m_vDirMin = pEmitterDef->m_vDirMax = VnVector4{0.0f, -1.0f, 0.0f, 0.0f};
    pEmitterDef->m_fVelMin = pEmitterDef->m_fVelMax = 10.0f;
    VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {LongLived<VnDefBasicParticleNode>("P")});
    // A global anti-collision sphere round the particle, and two floors that
    // stop drawing: a global one and the system's own.
    Instance<VnSgParticleAntiCollisionSphere>(Def<VnDefParticleAntiCollisionSphere>("Anti"), "Anti:0", nullptr)
        ->Update();
    FloorPlane("Floor", VN_PARTICLE_COLLISION_STOP_DRAWING, "GlobalFloor:0", nullptr);
    FloorPlane("LocalFloor", VN_PARTICLE_COLLISION_START_DYING, "LocalFloor:0", pSystem);
    ASSERT_EQ(m_pManager->m_GlobalAntiCollisions.GetCount(), 1u);
    ASSERT_EQ(m_pManager->m_GlobalCollisions.GetCount(), 1u);
    EmitOneAndStep(pSystem);
    const VnParticle* p = pSystem->GetRenderer(VnSgBasicParticleNode::kKind)->GetParticle(0);
    // The global floor was spared (still drawn); the system's floor was not (dying).
    EXPECT_TRUE(p->IsDrawn());
    EXPECT_EQ(p->GetState(), VN_PARTICLE_DYING);
}

// The manager's reset lists again only the collisions of no system: a floor
// under a system stays the system's own.
TEST_F(ParticlesTest, TheManagersResetListsOnlyCollisionsOfNoSystem)
{
    VnSgParticleSystemNode* pSystem =
        MakeSystem(Def<VnDefParticleEmitterNode>("E"), {LongLived<VnDefBasicParticleNode>("Drops")});
    auto* pGlobal = Instance<VnSgParticleCollBase>(Def<VnDefParticleCollPlaneNode>("Floor"), "GlobalFloor:0", nullptr);
    auto* pLocal =
        Instance<VnSgParticleCollBase>(Def<VnDefParticleCollPlaneNode>("LocalFloor"), "LocalFloor:0", pSystem);
    ASSERT_EQ(m_pManager->m_GlobalCollisions.GetCount(), 1u);
    m_pManager->Reset();
    ASSERT_EQ(m_pManager->m_GlobalCollisions.GetCount(), 1u);
    EXPECT_EQ(m_pManager->m_GlobalCollisions[0], pGlobal);
    EXPECT_EQ(pSystem->m_SystemCollisions.GetCount(), 1u);
    EXPECT_EQ(pSystem->m_SystemCollisions[0], pLocal);
}

// A box scaled 2 along x holds points within 2 of its centre that way and
// within 1 the other ways, on both sides of each axis.
TEST_F(ParticlesTest, ABoxVolumeHoldsOnBothSidesOfEachAxis)
{
    auto* pBox =
        Instance<VnSgParticleAttributeVolumeBox>(Def<VnDefParticleAttributeVolumeBox>("Box"), "Box:0", nullptr);
    pBox->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).vRowX = VnVector4{2.0f, 0.0f, 0.0f, 0.0f};
    struct Case
    {
        float x, y, z;
        int iInside;
    };
    const Case aCases[] = {
        {1.9f, 0, 0, 1},  {-1.9f, 0, 0, 1}, {-2.0f, 0, 0, 0}, {0, -0.9f, 0, 1},
        {0, -1.0f, 0, 0}, {0, 0, 0.9f, 1},  {0, 0, -0.9f, 1}, {0, 0, -1.0f, 0},
    };
    for (const Case& c : aCases) {
        VnBasicParticle p = At(c.x, c.y, c.z);
        EXPECT_EQ(pBox->ApplyToParticle(p, 0.0f), c.iInside) << c.x << " " << c.y << " " << c.z;
    }
}

// A particle node meets its system's floor only when it uses the system's
// collisions, whatever it says of the global ones.
TEST_F(ParticlesTest, ParticlesMeetOnlyTheCollisionListsTheyUse)
{
    struct Case
    {
        const char* pcName;
        uint32_t uiGlobal, uiLocal;
        uint32_t uiState;
    };
    const Case aCases[] = {
        {"local only", 0, 1, VN_PARTICLE_DYING},
        {"global only", 1, 0, VN_PARTICLE_ALIVE},
        {"both", 1, 1, VN_PARTICLE_DYING},
        {"neither", 0, 0, VN_PARTICLE_ALIVE},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pcName);
        VnSgParticleSystemNode* pSystem = DownwardShot(0.1f, c.uiGlobal, c.uiLocal);
        FloorPlane("Floor", VN_PARTICLE_COLLISION_START_DYING, "Floor:0", pSystem);
        EmitOneAndStep(pSystem);
        EXPECT_EQ(pSystem->GetRenderer(VnSgBasicParticleNode::kKind)->GetParticle(0)->GetState(), c.uiState);
    }
}

// A sphere volume of radius 1 holds what is strictly inside it.
TEST_F(ParticlesTest, ASphereVolumeHoldsOnlyWhatIsStrictlyInside)
{
    auto* pSphere = Instance<VnSgParticleAttributeVolumeSphere>(Def<VnDefParticleAttributeVolumeSphere>("Sphere"),
                                                                "Sphere:0", nullptr);
    pSphere->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).vTran = VnVector4{1.0f, 0.0f, 0.0f, 1.0f};
    pSphere->Update();
    const float afX[4] = {1.5f, 0.1f, 2.0f, 0.0f};
    const int aiInside[4] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) {
        VnBasicParticle p = At(afX[i], 0, 0);
        EXPECT_EQ(pSphere->ApplyToParticle(p, 0.0f), aiInside[i]) << afX[i];
    }
    // Switched off it holds nothing, switched on again the centre.
    VnBasicParticle centre = At(1.0f, 0, 0);
    pSphere->ClearBaseFlagBits(VN_BF_ENABLED);
    EXPECT_EQ(pSphere->ApplyToParticle(centre, 0.0f), 0);
    pSphere->SetBaseFlagBits(VN_BF_ENABLED);
    EXPECT_EQ(pSphere->ApplyToParticle(centre, 0.0f), 1);
    // Its "SphereRadius" read at each test: 2 holds x = 2.9 but not 3; a radius that is not a size holds nothing,
    // said once.
    EXPECT_FALSE(pSphere->m_BadData.WasSaid(1));
    const struct
    {
        float fRadius, fX;
        int iInside;
    } radii[] = {{2.0f, 2.9f, 1}, {2.0f, 3.0f, 0}, {2.0f, -0.9f, 1}, {0.0f, 1.0f, 0}};
    for (const auto& c : radii) {
        pSphere->m_fSphereRadius = c.fRadius;
        VnBasicParticle p = At(c.fX, 0, 0);
        EXPECT_EQ(pSphere->ApplyToParticle(p, 0.0f), c.iInside) << c.fRadius << " " << c.fX;
    }
    EXPECT_FALSE(pSphere->m_BadData.WasSaid(1));
    pSphere->m_fSphereRadius = -1.0f;
    EXPECT_EQ(pSphere->ApplyToParticle(centre, 0.0f), 0);
    EXPECT_TRUE(pSphere->m_BadData.WasSaid(1));
    pSphere->m_fSphereRadius = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(pSphere->ApplyToParticle(centre, 0.0f), 0);
}

// An anti-collision sphere's radius is its definition's times the instance's
// multiplier: 1 x 2 holds 1.5 but not 2.
TEST_F(ParticlesTest, AnAntiCollisionSphereTakesItsRadiusMultiplier)
{
    VnSgParticleSystemNode* pSystem =
        MakeSystem(Def<VnDefParticleEmitterNode>("E"), {LongLived<VnDefBasicParticleNode>("P")});
    auto* pAnti =
        Instance<VnSgParticleAntiCollisionSphere>(Def<VnDefParticleAntiCollisionSphere>("Anti"), "Anti:0", pSystem);
    pAnti->m_fRadiusMultiplier = 2.0f;
    pAnti->Update();
    VnBasicParticle in = At(1.5f, 0, 0), out = At(2.0f, 0, 0);
    EXPECT_EQ(pAnti->ApplyToParticle(in, 0.0f), 1);
    EXPECT_EQ(pAnti->ApplyToParticle(out, 0.0f), 0);
}

// The manager's reset lists every affector of no system again, each kind in
// its own list (a system's anti-collision stays the system's; attribute
// volumes are global wherever they are), and a system's clean-up lets its
// affectors go.
TEST_F(ParticlesTest, TheManagersResetRelistsEveryKindOfAffectorOfNoSystem)
{
    VnSgParticleSystemNode* pSystem =
        MakeSystem(Def<VnDefParticleEmitterNode>("E"), {LongLived<VnDefBasicParticleNode>("Drops")});
    auto* pForce = Instance<VnSgParticleAffectorNode>(Def<VnDefParticleForcePointNode>("Push"), "Push:0", nullptr);
    auto* pAnti =
        Instance<VnSgParticleAffectorNode>(Def<VnDefParticleAntiCollisionSphere>("Shield"), "Shield:0", nullptr);
    auto* pLocalAnti =
        Instance<VnSgParticleAffectorNode>(Def<VnDefParticleAntiCollisionSphere>("Own"), "Own:0", pSystem);
    auto* pVolume = Instance<VnSgParticleAffectorNode>(Def<VnDefParticleAttributeVolumeBox>("Box"), "Box:0", nullptr);
    auto* pInner =
        Instance<VnSgParticleAffectorNode>(Def<VnDefParticleAttributeVolumeSphere>("Ball"), "Ball:0", pSystem);
    m_pManager->Reset();
    ASSERT_EQ(m_pManager->m_GlobalForces.GetCount(), 1u);
    EXPECT_EQ(m_pManager->m_GlobalForces[0], pForce);
    ASSERT_EQ(m_pManager->m_GlobalAntiCollisions.GetCount(), 1u);
    EXPECT_EQ(m_pManager->m_GlobalAntiCollisions[0], pAnti);
    EXPECT_EQ(m_pManager->m_AttributeVolumes.GetCount(), 2u);
    EXPECT_GE(m_pManager->m_AttributeVolumes.IndexOf(pVolume), 0);
    EXPECT_GE(m_pManager->m_AttributeVolumes.IndexOf(pInner), 0);
    EXPECT_EQ(m_pManager->m_GlobalCollisions.GetCount(), 0u);
    ASSERT_EQ(pSystem->m_SystemAntiCollisions.GetCount(), 1u);
    EXPECT_EQ(pLocalAnti->m_pOwnerSystem, pSystem);
    pSystem->Cleanup();
    EXPECT_EQ(pLocalAnti->m_pOwnerSystem, nullptr);
    EXPECT_EQ(pSystem->m_SystemAntiCollisions.GetCount(), 0u);
}

// A global floor (under no system) holds a particle that is behind it (its
// velocity zeroed once, resting) only when the particle's node uses the
// global collisions. (A global collision steps by the clock manager's frame
// time, which these tests leave at 0: only the particle behind it shows.)
TEST_F(ParticlesTest, ParticlesMeetAGlobalFloorOnlyWhenTheyUseGlobalCollisions)
{
    const struct
    {
        const char* pcName;
        uint32_t uiGlobal, uiLocal;
        bool bHeld;
    } aCases[] = {
        {"local only", 0, 1, false},
        {"global only", 1, 0, true},
        {"both", 1, 1, true},
        {"neither", 0, 0, false},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pcName);
        VnSgParticleSystemNode* pSystem = DownwardShot(-0.1f, c.uiGlobal, c.uiLocal);
        auto* pFloor = FloorPlane("Floor", VN_PARTICLE_COLLISION_KILL, "GlobalFloor:0", nullptr);
        ASSERT_EQ(pFloor->m_pOwnerSystem, nullptr);
        EmitOneAndStep(pSystem);
        const auto* p =
            static_cast<const VnBasicParticle*>(pSystem->GetRenderer(VnSgBasicParticleNode::kKind)->GetParticle(0));
        EXPECT_EQ(p->GetState(), VN_PARTICLE_ALIVE);
        EXPECT_EQ(p->m_vVelocity.y, c.bHeld ? 0.0f : -10.0f);
        EXPECT_EQ(p->m_bResting != 0, c.bHeld);
        pFloor->Cleanup(); // off the global list for the next case
    }
}

// An affector taken out of the tree leaves its list and joins none, global
// or local, until it is linked again.
TEST_F(ParticlesTest, AnAffectorTakenOutOfTheTreeActsOnNothing)
{
    VnSgParticleSystemNode* pSystem =
        MakeSystem(Def<VnDefParticleEmitterNode>("E"), {LongLived<VnDefBasicParticleNode>("Drops")});
    auto* pForce = Instance<VnSgParticleAffectorNode>(Def<VnDefParticleForcePointNode>("Push"), "Push:0", pSystem);
    auto* pFloor = Instance<VnSgParticleAffectorNode>(Def<VnDefParticleCollPlaneNode>("Floor"), "Floor:0", pSystem);
    ASSERT_EQ(pSystem->m_SystemForces.GetCount(), 1u);
    ASSERT_EQ(pSystem->m_SystemCollisions.GetCount(), 1u);
    VnNodeRef holdForce(pForce);
    VnNodeRef holdFloor(pFloor);
    pForce->SetParent(nullptr);
    pFloor->SetParent(nullptr);
    EXPECT_EQ(pSystem->m_SystemForces.GetCount(), 0u);
    EXPECT_EQ(pSystem->m_SystemCollisions.GetCount(), 0u);
    EXPECT_EQ(m_pManager->m_GlobalForces.IndexOf(pForce), -1);
    EXPECT_EQ(m_pManager->m_GlobalCollisions.IndexOf(pFloor), -1);
    EXPECT_EQ(pForce->m_pOwnerSystem, nullptr);
    // Linked under the system again, each is the system's once more.
    pForce->SetParent(pSystem);
    EXPECT_EQ(pSystem->m_SystemForces.GetCount(), 1u);
    EXPECT_EQ(pForce->m_pOwnerSystem, pSystem);
    pFloor->SetParent(pSystem);
}

// A global anti-collision sphere spares the particles inside it from the
// global floor, and only those: of two particles behind a global floor, the
// one inside the sphere keeps moving, the one outside it is held.
TEST_F(ParticlesTest, AGlobalAntiCollisionSparesOnlyTheParticlesInsideIt)
{
    VnSgParticleSystemNode* pSystem =
        MakeSystem(Def<VnDefParticleEmitterNode>("E"), {LongLived<VnDefBasicParticleNode>("P")});
    Instance<VnSgParticleAntiCollisionSphere>(Def<VnDefParticleAntiCollisionSphere>("Anti"), "Anti:0", nullptr)
        ->Update();
    FloorPlane("Floor", VN_PARTICLE_COLLISION_KILL, "GlobalFloor:0", nullptr);
    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(2);
    ParticleKindRenderer* r = pSystem->GetRenderer(VnSgBasicParticleNode::kKind);
    ASSERT_EQ(r->GetParticleCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        auto* p = static_cast<VnBasicParticle*>(r->GetParticle(i));
        p->m_vPosition = VnVector4{i ? 10.0f : 0.0f, -0.1f, 0.0f, 0.0f};
        p->m_vVelocity = VnVector4{0.0f, -10.0f, 0.0f, 0.0f};
    }
    m_frames.m_fDelta = 0.05f;
    pSystem->Update();
    for (uint32_t i = 0; i < 2; ++i) {
        const auto* p = static_cast<const VnBasicParticle*>(r->GetParticle(i));
        const bool bInside = p->m_vPosition.x == 0.0f;
        EXPECT_EQ(p->m_vVelocity.y, bInside ? -10.0f : 0.0f) << (bInside ? "inside" : "outside");
    }
}

// A system's force pushes the particles of a node only when the node uses
// the system's affectors: a push of 2 along +x for a frame of 0.05.
TEST_F(ParticlesTest, ASystemsForcePushesOnlyNodesThatUseTheSystemsAffectors)
{
    for (const uint32_t uiUse : {1u, 0u}) {
        SCOPED_TRACE(uiUse);
        auto* pParticleDef = LongLived<VnDefBasicParticleNode>("P");
        pParticleDef->m_uiUseLocalParticleAffectors = uiUse;
        VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pParticleDef});
        auto* pDef = Def<VnDefParticleForceDirectionalNode>("Wind");
        pDef->m_uiFalloffType = VN_PARTICLE_FALLOFF_INFINITE;
        pDef->m_fForce = 2.0f;
        auto* pWind = Instance<VnSgParticleAffectorNode>(pDef, "Wind:0", pSystem);
        VnMatrix44& m = pWind->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
        m = VnMatrix44::MakeIdentity();
        m.vRowZ = VnVector4{1.0f, 0.0f, 0.0f, 0.0f};
        VnBasicParticle* p = EmitOneBasic(pSystem);
        ASSERT_NE(p, nullptr);
        p->m_vVelocity = VnVector4{0.0f, 0.0f, 0.0f, 0.0f};
        m_frames.m_fDelta = 0.05f;
        pSystem->Update();
        EXPECT_NEAR(p->m_vVelocity.x, uiUse ? 0.1f : 0.0f, 1e-6f);
    }
}

// A system's own anti-collision sphere spares the particles inside it from
// the system's floor: of eight particles behind the floor, those inside the
// sphere keep moving, those outside it are held.
TEST_F(ParticlesTest, ASystemsAntiCollisionSparesOnlyTheParticlesInsideIt)
{
    VnSgParticleSystemNode* pSystem =
        MakeSystem(Def<VnDefParticleEmitterNode>("E"), {LongLived<VnDefBasicParticleNode>("P")});
    Instance<VnSgParticleAntiCollisionSphere>(Def<VnDefParticleAntiCollisionSphere>("Anti"), "Anti:0", pSystem)
        ->Update();
    ASSERT_EQ(pSystem->m_SystemAntiCollisions.GetCount(), 1u);
    FloorPlane("Floor", VN_PARTICLE_COLLISION_KILL, "Floor:0", pSystem);
    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(8); // taken in runs as well as one at a time
    ParticleKindRenderer* r = pSystem->GetRenderer(VnSgBasicParticleNode::kKind);
    ASSERT_EQ(r->GetParticleCount(), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        auto* p = static_cast<VnBasicParticle*>(r->GetParticle(i));
        p->m_vPosition = VnVector4{(i & 1) ? 10.0f : 0.0f, -0.1f, 0.0f, 0.0f};
        p->m_vVelocity = VnVector4{0.0f, -10.0f, 0.0f, 0.0f};
    }
    m_frames.m_fDelta = 0.05f;
    pSystem->Update();
    for (uint32_t i = 0; i < 8; ++i) {
        const auto* p = static_cast<const VnBasicParticle*>(r->GetParticle(i));
        const bool bInside = p->m_vPosition.x == 0.0f;
        EXPECT_EQ(p->m_vVelocity.y, bInside ? -10.0f : 0.0f) << (bInside ? "inside" : "outside");
    }
}
