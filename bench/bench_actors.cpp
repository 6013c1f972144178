// Actors per frame, in the actor room of Data/Prototype/Actors.
// "ActorUpdate": 100 hero figures (each an entity with its rig, controller and
// actor, made from the room's definitions) updated as the scene update runs
// them, debug drawing off: each actor's update (state machines, head look-at
// toward a point that circles it, the wall test, the fade, the HUD) and its
// locomotion step after its animator; the figure per actor ("per_actor"), the
// animators' own rig updates not counted. "FocusAmong200": the player's focus
// picked among 200 interactables in reach, the camera turning a little each
// frame so that the best one changes (highlight moved, prompt shown).
// "ActorsWalking": 50 figures walking with their locomotion (turns toward a
// facing that swings, the speed spring, the step and the ground handling);
// the figure per actor ("per_actor"). "ActorsWalkingWithBodies": the same 50
// on a floor in the physics world, each with its probes ahead and its
// collision body carrying it through the physics manager's frame (two
// sub-steps). "CameraController": the camera
// controller following a walking actor with the player's look input, its
// orbit, slide, elevation limits and distance. "PathPlanAndFollow": 100 paths
// planned from actors over a 16 x 16 navigation grid, followed a metre, and
// the look-ahead point 2 m on from there; the figure per path ("per_path").
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/support/VnBenchHero.h"
#include "core/maths/VnMathUtil.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorPath.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnPhysicsManager.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestActorRoom.h"
#include "tests/support/engine/VnTestNavMesh.h"

namespace
{
constexpr int kActors = 100;
constexpr int kCandidates = 200;

VnSgNode* AsSg(VnNodeBase* p) { return VnNodeAs<VnSgNode>(p); }

void BM_ActorUpdate(benchmark::State& state)
{
    VnTestActorRoom room(VN_BENCH_SOURCE_ROOT, VnTestHeroNodeFile(VN_BENCH_SOURCE_ROOT));
    std::vector<VnSgActorNode*> actors;
    std::vector<VnTNodeRef<VnSgTransformNode>> targets;
    for (int i = 0; i < kActors; ++i) {
        VnSgActorNode* p =
            VnBenchMakeHero(room, i, 3.0f * static_cast<float>(i % 10), 3.0f * static_cast<float>(i / 10));
        if (!p) {
            state.SkipWithError("the room's definitions are missing");
            return;
        }
        targets.emplace_back(new VnSgTransformNode());
        targets.back()->SetBaseFlagBits(VN_BF_ENABLED);
        p->AI().SetFocus(targets.back().Get());
        actors.push_back(p);
    }
    room.Frame();
    room.Frame();
    float fAngle = 0.0f;
    for (auto _ : state) {
        // The targets circle their actors at head height, a metre and a half away.
        fAngle += 0.05f;
        for (int i = 0; i < kActors; ++i) {
            const VnVector4 at = actors[static_cast<size_t>(i)]->GetEntityWorldMatrix().vTran;
            for (uint32_t b = 0; b < 2; ++b)
                targets[static_cast<size_t>(i)]->GetWorldMatrixForWrite(b).SetTranslation(
                    at.x + 1.5f * std::sin(fAngle), 1.7f, at.z + 1.5f * std::cos(fAngle));
        }
        VnBenchUpdateActors(actors);
    }
    state.counters["per_actor"] = benchmark::Counter(static_cast<double>(state.iterations()) * kActors,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ActorUpdate)->Unit(benchmark::kMicrosecond);

void BM_FocusAmong200(benchmark::State& state)
{
    VnTestActorRoom room(VN_BENCH_SOURCE_ROOT, VnTestHeroNodeFile(VN_BENCH_SOURCE_ROOT));
    VnSgActorNode* pHero = room.Hero();
    VnSgNode* pFirstBox = AsSg(room.Find("Box:0"));
    VnDefNode* pBoxDef = pFirstBox ? pFirstBox->GetDefinition() : nullptr;
    if (!pHero || !pBoxDef) {
        state.SkipWithError("the room is missing");
        return;
    }
    std::vector<VnTNodeRef<VnSgNode>> boxes;
    std::vector<VnTestInteractable*> offered; // each box's interactable
    for (int i = 0; i < kCandidates; ++i) {
        VnTNodeRef<VnSgNode> box;
        pBoxDef->CreateInstance(box, 0, ("Box:" + std::to_string(i + 1)).c_str(), room.Scene(), 0);
        VnTestActorServices::Interactable entry;
        const float a = VN_TWO_PI * static_cast<float>(i) / kCandidates;
        entry.focusPoint = VnVector4(std::sin(a), 0.5f, std::cos(a), 0.0f);
        entry.colour = VnVector4(0.0f, 0.0f, 1.0f, 0.8f);
        offered.push_back(room.m_services.InteractableOf(box.Get()));
        offered.back()->facts = entry;
        boxes.push_back(box);
    }
    // The camera: the seams' current camera is none here, so the view is the
    // default (+Z from the origin); the candidates turn about it instead.
    int iTurn = 0;
    for (auto _ : state) {
        pHero->Perception().ClearInteractCandidates();
        for (int i = 0; i < kCandidates; ++i) {
            const size_t k = static_cast<size_t>((i + iTurn) % kCandidates);
            pHero->Perception().AddInteractCandidate(offered[k], boxes[k].Get());
        }
        // Every tenth frame the best moves to another box.
        if ((++iTurn % 10) == 0) {
            const float a = 0.031f * static_cast<float>(iTurn);
            auto& entry = offered[static_cast<size_t>(iTurn % kCandidates)]->facts;
            entry.focusPoint = VnVector4(0.1f * std::sin(a), 0.5f, 2.0f, 0.0f);
        }
        pHero->Perception().PickInteractFocus();
        benchmark::DoNotOptimize(pHero->Perception().GetFocusInteractable());
    }
}
BENCHMARK(BM_FocusAmong200)->Unit(benchmark::kMicrosecond);
void BM_ActorsWalking(benchmark::State& state)
{
    constexpr int kWalkers = 50;
    VnTestActorRoom room(VN_BENCH_SOURCE_ROOT, VnTestHeroNodeFile(VN_BENCH_SOURCE_ROOT));
    std::vector<VnSgActorNode*> actors;
    for (int i = 0; i < kWalkers; ++i) {
        VnSgActorNode* p =
            VnBenchMakeHero(room, i, 3.0f * static_cast<float>(i % 10), 3.0f * static_cast<float>(i / 10));
        if (!p) {
            state.SkipWithError("the room's definitions are missing");
            return;
        }
        p->MoveInDirection(VnVector4(0.0f, 0.0f, 1.0f, 0.0f), 2.0f);
        actors.push_back(p);
    }
    float fAngle = 0.0f;
    for (auto _ : state) {
        fAngle += 0.02f;
        for (VnSgActorNode* p : actors) {
            p->Movement().SetFacing(VnVector4(std::sin(fAngle), 0.0f, std::cos(fAngle), 0.0f));
            p->Movement().Step();
        }
        VnApplicationBase::FlipBufferIndices();
    }
    state.counters["per_actor"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWalkers,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ActorsWalking)->Unit(benchmark::kMicrosecond);

void BM_ActorsWalkingWithBodies(benchmark::State& state)
{
    constexpr int kWalkers = 50;
    VnPhysicsManager manager;
    VnManagerBase* pSaved = VnPhysicsManager::ms_pInstance;
    VnPhysicsManager::ms_pInstance = &manager;
    {
        VnTestActorRoom room(VN_BENCH_SOURCE_ROOT, VnTestHeroNodeFile(VN_BENCH_SOURCE_ROOT));
        VnTestNavMesh floor = VnTestNavMesh::Grid(36, 36, 1.0f);
        std::vector<VnSgActorNode*> actors;
        VnSgRigidBodyNode ground{VnSgRigidBodyNode::NavigationBody{}};
        if (floor.Build()) {
            ground.SetShape(new VnCollMeshShape(floor.mesh));
            ground.SetWorldTransform(VnMatrix44::MakeIdentity());
            ground.SetStatic(true);
            manager.AddStaticBody(&ground);
        }
        for (int i = 0; i < kWalkers && floor.mesh; ++i) {
            VnSgActorNode* p = VnBenchMakeHero(room, i, 5.0f + 3.0f * static_cast<float>(i % 10),
                                               5.0f + 3.0f * static_cast<float>(i / 10));
            if (!p) break;
            p->MoveInDirection(VnVector4(0.0f, 0.0f, 1.0f, 0.0f), 2.0f);
            p->m_Physics.CreateBody();
            actors.push_back(p);
        }
        if (actors.size() != static_cast<size_t>(kWalkers)) {
            state.SkipWithError("the room's definitions or the floor are missing");
        } else {
            float fAngle = 0.0f;
            for (auto _ : state) {
                fAngle += 0.02f;
                for (VnSgActorNode* p : actors) {
                    p->Movement().SetFacing(VnVector4(std::sin(fAngle), 0.0f, std::cos(fAngle), 0.0f));
                    p->Movement().StartFrame();
                    p->ProbeSurroundings();
                    p->Movement().Step();
                }
                // The physics manager's frame: the bodies carry the actors.
                for (VnSgActorNode* p : actors) p->m_Physics.OnFrameBegin();
                manager.Advance(1.0f / 30.0f, 1.0f);
                for (VnSgActorNode* p : actors) p->m_Physics.OnFrameEnd();
                VnApplicationBase::FlipBufferIndices();
            }
            state.counters["per_actor"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWalkers,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        }
        for (VnSgActorNode* p : actors) p->m_Physics.ReleaseBody();
        manager.RemoveBody(&ground);
    }
    VnPhysicsManager::ms_pInstance = pSaved;
}
BENCHMARK(BM_ActorsWalkingWithBodies)->Unit(benchmark::kMicrosecond);

void BM_CameraController(benchmark::State& state)
{
    VnTNodeRef<VnSgAdventureGame_CameraController> camera(new VnSgAdventureGame_CameraController());
    VnTNodeRef<VnSgTransformNode> actor(new VnSgTransformNode());
    VnTNodeRef<VnSgTransformNode> view(new VnSgTransformNode());
    camera->SetCameraNode(view);
    camera->SetTargetNode(actor);
    camera->m_uiFollowing = 1;
    camera->SetTargetDistance(3.0f, true);
    camera->SetPositionTarget(VnVector4(0.0f, 1.5f, -3.0f, 0.0f), true);
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        // The actor walks a circle; the player nudges the stick.
        const VnVector4 at(5.0f * std::sin(0.2f * t), 0.0f, 5.0f * std::cos(0.2f * t), 0.0f);
        for (uint32_t b = 0; b < 2; ++b) actor->GetWorldMatrixForWrite(b).SetTranslation(at.x, at.y, at.z);
        camera->SetLookAtTarget(at + VnVector4(0.0f, 1.6f, 0.0f, 0.0f), false);
        camera->AddUserInput(std::sin(t), 0.3f * std::cos(t));
        camera->Step(1.0f / 60.0f);
        benchmark::DoNotOptimize(camera->m_view);
    }
}
BENCHMARK(BM_CameraController)->Unit(benchmark::kMicrosecond);

void BM_PathPlanAndFollow(benchmark::State& state)
{
    constexpr int kPaths = 100;
    VnTestActorRoom room(VN_BENCH_SOURCE_ROOT, VnTestHeroNodeFile(VN_BENCH_SOURCE_ROOT));
    VnSgActorNode* pHero = room.Hero();
    VnTestNavMesh grid = VnTestNavMesh::Grid(16, 16, 1.0f);
    if (!pHero || !grid.Build()) {
        state.SkipWithError("the room or the grid is missing");
        return;
    }
    pHero->m_Physics.m_current.m_pFloorTriangle = &grid.mesh->GetTriangle(0);
    std::vector<VnActorPath> paths(kPaths);
    int iRound = 0;
    for (auto _ : state) {
        ++iRound;
        for (int i = 0; i < kPaths; ++i) {
            const float a = 0.0628f * static_cast<float>(i + iRound);
            const VnVector4 target(8.0f + 6.0f * std::sin(a), 0.0f, 8.0f + 6.0f * std::cos(a), 0.0f);
            VnActorPath& path = paths[static_cast<size_t>(i)];
            pHero->PlanPathTo(path, target);
            path.Advance(1.0f);
            benchmark::DoNotOptimize(path.GetLookAheadPoint(path.m_sample.m_vPosition, 0.9f, 2.0f, 4.0f));
        }
    }
    state.counters["per_path"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPaths,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PathPlanAndFollow)->Unit(benchmark::kMicrosecond);
} // namespace
