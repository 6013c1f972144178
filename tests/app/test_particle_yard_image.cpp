// The particle yard of Data/ on the screen: the program's own start-up runs
// the first scene headless, the yard's project is loaded through the
// program's file manager, its classic systems (smoke, sparks, a ring, a
// sphere, a fountain, a refraction haze and tumbling crates), its rain and
// ripples, its buffered dust storm and leaves and its imported embers are
// run ahead 1.5 s in steps
// of 1/30 s from seeded generators, all below the first scene's root, and
// drawn by the program's own walk while its clock stands still. The crates
// (orientated particles carrying the first scene's crate) are checked lit,
// not black. The back buffer matches the reference image beside this file
// (VN_UPDATE_REFERENCE=1 writes the reference instead: look at it before
// committing it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/maths/VnCrtRandom.h"
#include "core/maths/VnRandom.h"
#include "core/scene/VnSgNode.h"
#include "particles/buffered/VnVParticleManager.h"
#include "particles/buffered/VnVParticleSystemNode.h"
#include "particles/buffered/imported/VnMayaParticleNodes.h"
#include "particles/classic/VnParticleEmitterNode.h"
#include "particles/classic/VnParticleKindRenderer.h"
#include "particles/classic/VnParticleNodes.h"
#include "particles/classic/VnParticleSystemNode.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneProgram.h"

namespace vnparticleyard
{
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
const char* const kSystems[] = {"SmokeSystem:0",  "SparksSystem:0",   "RingSystem:0",
                                "SphereSystem:0", "FountainSystem:0", "HazeSystem:0"};
constexpr int kSystemCount = 6;

// The yard's classic systems, each with its emitter and its particles below it as the loader linked them.
static void FindTheClassicSystems(VnTestSceneProgram& program, std::vector<VnSgParticleSystemNode*>& systems)
{
    for (int i = 0; i < kSystemCount; ++i) {
        auto* pSystem = dynamic_cast<VnSgParticleSystemNode*>(program.Find(kSystems[i]));
        ASSERT_NE(pSystem, nullptr) << kSystems[i];
        ASSERT_EQ(pSystem->m_Emitters.GetCount(), 1u) << kSystems[i];
        ASSERT_EQ(pSystem->m_Emitters[0]->m_Targets.GetCount(), 1) << kSystems[i];
        systems.push_back(pSystem);
    }
}

// Each system below the first scene's root, which the program's walk draws, and placed.
static void PlaceBelowTheFirstScene(const std::vector<VnSgNode*>& roots)
{
    for (VnSgNode* p : roots) {
        auto* pParent = dynamic_cast<VnSgNode*>(p->GetParent());
        ASSERT_NE(pParent, nullptr) << p->GetNameOrNoName();
        EXPECT_STREQ(pParent->GetNameOrNoName(), "FirstScene:0");
        p->ResetTree();
        p->PostLoadTree();
        p->UpdateTransformTree(nullptr);
    }
}

// The buffered storm and leaves draw from the manager's tables and the engine's generator, both seeded here, and
// are run 1.5 s on.
static void PrewarmTheBuffered(VnSgVParticleSystemNode& storm, VnSgVParticleSystemNode& leaves)
{
    ASSERT_EQ(storm.GetEmitters().size(), 1u);
    ASSERT_EQ(leaves.GetEmitters().size(), 1u);
    VnRandom::GetInstance().Seed(1);
    VnVParticleManager* pBuffered = VnVParticleManager::GetInstance();
    ASSERT_NE(pBuffered, nullptr);
    pBuffered->m_uiRandomCursor = VN_VPARTICLE_RANDOM_REFILL; // refilled now, from the seed
    pBuffered->RefillRandomTables();
    for (VnSgVParticleSystemNode* p : {&storm, &leaves}) {
        p->Trigger();
        p->Prewarm(1.5f, 1.0f / 30.0f);
        // Its batch entities were made in the run: place them as the scene's update would.
        p->UpdateTransformTree(nullptr);
    }
}

// The imported embers stepped 45 times as the scene would; their live count.
static void StepTheEmbers(VnSgMayaParticleSystemNode& system, uint32_t& uiCount)
{
    system.LinkNodes();
    ASSERT_EQ(system.m_ParticleNodes.size(), 1u);
    ASSERT_EQ(system.m_Emitters.size(), 1u);
    VnSgMayaParticleNode* pEmbers = system.m_ParticleNodes[0];
    for (int i = 0; i < 45; ++i) {
        system.m_Emitters[0]->Step(1.0f / 30.0f);
        pEmbers->Step(1.0f / 30.0f);
    }
    uiCount = pEmbers->GetLiveCount();
}

// The pixels the crates changed from the yard without them (by more than 16 in a channel), and of those the
// ones near black.
static void CountCratePixels(VnTestImage& crates, VnTestImage& without, uint32_t& uiCrate, uint32_t& uiDark)
{
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            int iDiff = 0, iMax = 0;
            for (int c = 0; c < 3; ++c) {
                iDiff = std::max(iDiff, std::abs(static_cast<int>(crates.At(x, y)[c]) - without.At(x, y)[c]));
                iMax = std::max(iMax, static_cast<int>(crates.At(x, y)[c]));
            }
            if (iDiff <= 16) continue;
            ++uiCrate;
            if (iMax < 24) ++uiDark;
        }
}

TEST(ParticleYardImage, TheYardAtOneAndAHalfSecondsMatchesTheReferenceImage)
{
    VnTestImage without, crates, with;
    std::vector<uint32_t> counts;
    uint32_t stormCount = 0, leafCount = 0, emberCount = 0, tumbleCount = 0;
    {
        VnTestSceneProgram program(kWidth, kHeight);
        ASSERT_TRUE(program.Start());

        VnNodeRef level;
        ASSERT_TRUE(program.Load(level, "Data/Prototype/Particles/ParticleYard.vvp"));
        std::vector<VnSgParticleSystemNode*> systems;
        ASSERT_NO_FATAL_FAILURE(FindTheClassicSystems(program, systems));
        auto* pTumble = dynamic_cast<VnSgParticleSystemNode*>(program.Find("TumbleSystem:0"));
        auto* pStorm = dynamic_cast<VnSgVParticleSystemNode*>(program.Find("DustStormSystem:0"));
        auto* pLeaves = dynamic_cast<VnSgVParticleSystemNode*>(program.Find("LeafSystem:0"));
        auto* pEmbersSystem = dynamic_cast<VnSgMayaParticleSystemNode*>(program.Find("EmbersSystem:0"));
        ASSERT_NE(pTumble, nullptr);
        ASSERT_NE(pStorm, nullptr);
        ASSERT_NE(pLeaves, nullptr);
        ASSERT_NE(pEmbersSystem, nullptr);
        // Every system hangs below the first scene's root, which the program's walk draws.
        std::vector<VnSgNode*> roots(systems.begin(), systems.end());
        roots.insert(roots.end(), {pTumble, pStorm, pLeaves, pEmbersSystem});
        ASSERT_NO_FATAL_FAILURE(PlaceBelowTheFirstScene(roots));
        // The program's clock stands still: the yard stays where the test runs it.
        program.StopClock();
        // One update with the clock stopped places the fountain's floor and pull.
        for (VnSgNode* p : roots) p->UpdateTree(VN_UPDATE_MASK);
        VnSgParticleSystemNode* pFountain = systems[4];
        ASSERT_EQ(pFountain->m_SystemCollisions.GetCount(), 1u);
        ASSERT_EQ(pFountain->m_SystemForces.GetCount(), 1u);
        program.Frames(4);
        without = program.ReadBack();

        // The crates first, alone, to look at their pixels.
        VnCrtSrand(1);
        pTumble->Trigger();
        pTumble->Simulate(1.5f, 1.0f / 30.0f);
        tumbleCount = pTumble->CountParticles();
        ParticleKindRenderer* pCrates = pTumble->GetRenderer(VnSgOrientatedParticleNode::kKind);
        ASSERT_NE(pCrates, nullptr);
        for (uint32_t i = 0; i < pCrates->GetParticleCount(); ++i)
            ASSERT_TRUE(static_cast<VnOrientatedParticle*>(pCrates->GetParticle(i))->m_pSpawnedNode) << i;
        program.Frames(4);
        crates = program.ReadBack();

        for (VnSgParticleSystemNode* p : systems) {
            p->Trigger();
            p->Simulate(1.5f, 1.0f / 30.0f);
            counts.push_back(p->CountParticles());
        }
        // The buffered storm draws from the manager's tables and the engine's
        // generator, both seeded here; the imported embers step as the scene would.
        ASSERT_NO_FATAL_FAILURE(PrewarmTheBuffered(*pStorm, *pLeaves));
        stormCount = pStorm->GetParticleCount();
        leafCount = pLeaves->GetParticleCount();
        // The leaves are quads in 3D: their own class of render buffer.
        EXPECT_EQ(pLeaves->GetBuffers(VN_VPARTICLE_CLASS_3D).size(), 1u);
        ASSERT_NO_FATAL_FAILURE(StepTheEmbers(*pEmbersSystem, emberCount));
        program.Frames(8);
        with = program.ReadBack();
    }
    // 1.5 s is 44 passes of 1/30 s (the quotient in double lies just below 45).
    // The smoke spawns 24 a second (about 35 in 44 passes) and lives 2 s or more.
    ASSERT_EQ(counts.size(), 6u);
    EXPECT_EQ(counts[0], 35u);
    // The haze spawns 6 a second (8 in 44 passes) and lives 2.5 s or more.
    EXPECT_EQ(counts[5], 8u);
    // The storm spawns 150 a second, 5 in each of the 44 passes, and lives 1.8 s or more.
    EXPECT_EQ(stormCount, 220u);
    // The leaves spawn 30 a second, one in each pass, and live 2 s or more.
    EXPECT_EQ(leafCount, 44u);
    // The embers spawn 50 a second (75 in 45 steps) and live 1 to 1.6 s: only
    // the 25 of the first half second can have died.
    EXPECT_GE(emberCount, 50u);
    EXPECT_LE(emberCount, 75u);
    ASSERT_EQ(with.m_uiWidth, kWidth);
    ASSERT_EQ(without.m_uiWidth, kWidth);
    // The particles show: enough pixels differ from the scene without them.
    EXPECT_GT(VnTestCountChangedPixels(with, without, 0, 0, kWidth, kHeight, 16), 400u);
    // The crates spawn 4 a second (5.87 spawns' worth in 44 passes: 5) and live 2 s or more.
    EXPECT_EQ(tumbleCount, 5u);
    // The crates are lit: of the pixels they changed, few are near black
    // (drawn after the walk had taken its lights off, every one was).
    ASSERT_EQ(crates.m_uiWidth, kWidth);
    uint32_t uiCrate = 0, uiDark = 0;
    CountCratePixels(crates, without, uiCrate, uiDark);
    EXPECT_GT(uiCrate, 100u);
    EXPECT_LT(uiDark * 10, uiCrate);
    if (const char* pcOut = std::getenv("VN_PARTICLE_YARD_IMAGE")) {
        VnTestWritePng(pcOut, with);
        VnTestWritePng(std::string(pcOut) + ".without.png", without);
        VnTestWritePng(std::string(pcOut) + ".crates.png", crates);
    }
    if (VnTestCheckAppReference(with, "particle_yard", 6)) GTEST_SKIP() << "reference written";
}
} // namespace vnparticleyard
