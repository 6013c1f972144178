// Actors' behaviours and perception, in the actor room of Data/Prototype/Actors
// with a 32 m navigation grid in a physics manager's collision world.
// "PerceptionAndBehaviours": 50 hero figures, 25 guards sensing the 25 others
// (foes following the walking hero over the grid), each actor's update (both
// machines, perception, awareness) and locomotion; the figure per actor
// ("per_actor"). "DialogueLineStart": a spoken line's look-up (episode,
// prototype and common folders) and start: the recording read and its sound
// started, the subtitle handed on.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/VnBenchHero.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorDialogue.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "tests/support/engine/VnTestActorRoom.h"
#include "tests/support/engine/VnTestNavMesh.h"

namespace
{
constexpr int kActors = 50;

// The physics manager with the grid as the floor, for the ground probes and planning.
struct Floor
{
    VnTestNavMesh grid = VnTestNavMesh::Grid(16, 16, 2.0f);
    std::unique_ptr<VnPhysicsManager> physics = std::make_unique<VnPhysicsManager>();
    std::unique_ptr<VnSgRigidBodyNode> body;
    Floor()
    {
        grid.Build();
        VnPhysicsManager::ms_pInstance = physics.get();
        body = std::make_unique<VnSgRigidBodyNode>(VnSgRigidBodyNode::NavigationBody{});
        body->SetShape(new VnCollMeshShape(grid.mesh));
        body->SetStatic(true);
        physics->AddStaticBody(body.get());
    }
    ~Floor()
    {
        physics->RemoveAllBodies();
        VnPhysicsManager::ms_pInstance = nullptr;
    }
};

void BM_PerceptionAndBehaviours(benchmark::State& state)
{
    VnTestActorRoom room(VN_BENCH_SOURCE_ROOT, VnTestHeroNodeFile(VN_BENCH_SOURCE_ROOT));
    Floor floor;
    VnSgActorNode* pHero = room.Hero();
    std::vector<VnSgActorNode*> actors;
    for (int i = 0; i < kActors; ++i) {
        VnSgActorNode* p = VnBenchMakeHero(room, i, 2.0f + 3.0f * static_cast<float>(i % 10),
                                           2.0f + 3.0f * static_cast<float>(i / 10));
        if (!p || !pHero) {
            state.SkipWithError("the room's definitions are missing");
            return;
        }
        if (i % 2 == 0) {
            p->SaveGame_Behaviour = BEHAVIOUR_GUARD;
        } else {
            p->m_uiRelationshipToHumanPlayer = ACTOR_FOE;
            p->SetTarget(pHero);
            p->SaveGame_Behaviour = BEHAVIOUR_FOLLOW;
        }
        actors.push_back(p);
    }
    pHero->m_BehaviourMachine.UnwindAll();
    VnSgTransformNode* pHeroBody = pHero->GetEntityTransform();
    pHeroBody->GetLocalMatrixForEdit()->SetTranslation(16.0f, 0.0f, 16.0f);
    room.Frame();
    room.Frame();
    float fAngle = 0.0f;
    for (auto _ : state) {
        // The hero walks a circle of 8 m around the grid's middle.
        fAngle += 0.01f;
        for (uint32_t b = 0; b < 2; ++b)
            pHeroBody->GetWorldMatrixForWrite(b).SetTranslation(16.0f + 8.0f * std::sin(fAngle), 0.0f,
                                                                16.0f + 8.0f * std::cos(fAngle));
        VnBenchUpdateActors(actors);
    }
    state.counters["per_actor"] = benchmark::Counter(static_cast<double>(state.iterations()) * kActors,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PerceptionAndBehaviours)->Unit(benchmark::kMicrosecond);

// The narrative manager's side: takes the subtitle and nothing more.
class QuietNarrative : public VnActorDialogueServices
{
public:
    int GetEpisode() override { return 2; }
    int AddSubtitle(const char*, float, float, VnNodeBase*, bool) override { return 0; }
};

void BM_DialogueLineStart(benchmark::State& state)
{
    VnTestActorRoom room(VN_BENCH_SOURCE_ROOT, VnTestHeroNodeFile(VN_BENCH_SOURCE_ROOT));
    QuietNarrative narrative;
    VnActorDialogueServices* pPrevious = VnActorDialogueServices::Set(&narrative);
    std::filesystem::create_directories(room.World().HostPath("Data/Common/Scripts/Audio"));
    // A second of 8 kHz 8-bit mono sound in the common folder (the episode's is looked for first).
    std::string wave = "RIFF";
    auto put = [&wave](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) wave.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(36 + 8000, 4);
    wave += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    put(8000, 4);
    put(1, 2);
    put(8, 2);
    wave += "data";
    put(8000, 4);
    wave.append(8000, static_cast<char>(0x80));
    room.World().Write("Data/Common/Scripts/Audio/SID_0042.wav", wave);
    // The data as installed long before play: folders last changed an hour ago.
    const std::filesystem::path data = room.World().HostPath("Data");
    const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(data, hourAgo);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data))
        if (entry.is_directory()) std::filesystem::last_write_time(entry.path(), hourAgo);
    VnSgActorNode* pHero = room.Hero();
    const VnString line("SID_0042 Where is the beacon?");
    for (auto _ : state) benchmark::DoNotOptimize(pHero->Dialogue().SayLine(line, 0.0f, 0.1f, 0.1f));
    VnActorDialogueServices::Set(pPrevious);
}
BENCHMARK(BM_DialogueLineStart)->Unit(benchmark::kMicrosecond);
} // namespace
