// What act 2's play-throughs share: the program started on act 2, held keys and a walk toward a place.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "TolvarTool/Siff/SceneManager.h"
#include "anim/VnAnimControllerNodes.h"
#include "core/memory/VnMemoryManager.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/world/VnSgSfxLensFlare.h"
#include "effects/world/VnSgSfxLightning.h"
#include "effects/world/VnSgSfxSwoosh.h"
#include "game/actors/VnActorActionStates.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "game/enemies/VnMetramanNodes.h"
#include "game/enemies/VnMetramatNodes.h"
#include "game/enemies/props/VnPropSharkNodes.h"
#include "game/minigames/Halvix_MiniHack.h"
#include "game/minigames/VnAdventureGame_MiniGameBase.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/rules/VnInteractableNodes.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/overlays/VnAdventureGame_Inventory.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "particles/classic/VnParticleSystemNode.h"
#include "tests/support/engine/VnTestActPlay.h"
#include "tests/support/engine/VnTestActWalk.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestEngineHeap.h"
#include "tests/support/engine/VnTestHackPlayer.h"
#include "tests/support/engine/VnTestSceneProgram.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestWholeFile.h"

using namespace vn_test_act;

// The walks into act 2: the shared opening (VnTestActWalk).
class ActTwoPlay : public VnTestActWalk
{};

constexpr uint32_t kPlayWidth = 640;
constexpr uint32_t kPlayHeight = 360;
const char* const kParticleSystems[] = {"SmokeSystem:0", "SparksSystem:0", "RainSystem:0"};

inline float Distance(const VnVector4& a, float x, float y, float z)
{
    const float dx = a.x - x, dy = a.y - y, dz = a.z - z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Act 2 started for walks that read no picture (the scene's meshes left out), with its hero standing in it.
struct WalkingAct
{
    ::testing::AssertionResult Start()
    {
        program.m_bDrawScene = false;
        const ::testing::AssertionResult started = program.Start();
        if (!started) return ::testing::AssertionFailure() << started.message() << capture.GetText();
        if (!Find(program.App(), "Hero:0")) return ::testing::AssertionFailure() << "the act has no Hero:0";
        return started;
    }

    VnTestLogCapture capture;
    VnTestSceneProgram program{kPlayWidth, kPlayHeight, "2", 1};
};

// Puts an actor's entity at (x, 0, z) in both frame buffers, its facing kept.
inline void PutActor(VnSgActorNode& actor, float x, float z)
{
    VnSgTransformNode* pBody = actor.GetEntityTransform();
    pBody->GetLocalMatrixForEdit()->SetTranslation(x, 0.0f, z);
    pBody->MarkTransformTreeChanged(pBody, nullptr);
    pBody->SyncWorldMatrixBuffers();
}

// The state the guard's controller runs now (null without the guard, its controller or a state).
inline const VnAnimControllerState* GuardState(Halvix_Application& app)
{
    auto* pGuard = VnNodeAs<Corvane_SgMetramanActorNode>(Find(app, "Guard:0"));
    const VnSgAnimControllerNode* pController = pGuard ? pGuard->GetAnimController() : nullptr;
    return pController ? pController->GetActiveHead() : nullptr;
}

inline uint32_t Particles(Halvix_Application& app, const char* pcSystem)
{
    auto* p = VnNodeAs<VnSgParticleSystemNode>(Find(app, pcSystem));
    return p ? p->CountParticles() : 0u;
}
