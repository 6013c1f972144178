// Actors per frame, in the actor room of Data/Prototype/Actors.
// "ActorUpdate": 100 hero figures (each an entity with its rig, controller and
// actor, made from the room's definitions) updated as the scene update runs
// them, debug drawing off: each actor's update (state machines, head look-at
// toward a point that circles it, the wall test, the fade, the HUD) and its
// locomotion step after its animator; the figure per actor ("per_actor"), the
// animators' own rig updates not counted. "FocusAmong200": the player's focus
// picked among 200 interactables in reach, the camera turning a little each
// frame so that the best one changes (highlight moved, prompt shown).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestActorRoom.h"

namespace
{
constexpr int kActors = 100;
constexpr int kCandidates = 200;

VnSgNode* AsSg(VnNodeBase* p) { return VnNodeAs<VnSgNode>(p); }

// A hero figure made from the room's definitions: entity, rig, controller, actor.
VnSgActorNode* MakeHero(VnTestActorRoom& room, int i, float x, float z)
{
    // The definitions of the room's own figure (the node file is named "Hero" too).
    auto definitionOf = [&room](const char* pcInstance) {
        VnSgNode* p = AsSg(room.Find(pcInstance));
        return p ? p->GetDefinition() : nullptr;
    };
    VnDefNode* pBodyDef = definitionOf("HeroBody:0");
    VnDefNode* pRigDef = definitionOf("HeroRig:0");
    VnDefNode* pControllerDef = definitionOf("HeroController:0");
    VnDefNode* pActorDef = definitionOf("Hero:0");
    if (!pBodyDef || !pRigDef || !pControllerDef || !pActorDef) return nullptr;
    const std::string suffix = ":" + std::to_string(i + 1);
    VnTNodeRef<VnSgNode> body, rig, controller, actor;
    pBodyDef->CreateInstance(body, 0, ("HeroBody" + suffix).c_str(), room.Scene(), 0);
    if (!body) return nullptr;
    body->GetLocalMatrixForEdit()->SetTranslation(x, 0.0f, z);
    pRigDef->CreateInstance(rig, 0, ("HeroRig" + suffix).c_str(), body, 0);
    pControllerDef->CreateInstance(controller, 0, ("HeroController" + suffix).c_str(), rig, 0);
    pActorDef->CreateInstance(actor, 0, ("Hero" + suffix).c_str(), body, 0);
    auto* pActor = VnNodeAs<VnSgActorNode>(actor.Get());
    if (pActor) pActor->OnPostLoad();
    return pActor;
}

void BM_ActorUpdate(benchmark::State& state)
{
    VnTestActorRoom room(VN_BENCH_SOURCE_ROOT, VnTestHeroNodeFile(VN_BENCH_SOURCE_ROOT));
    std::vector<VnSgActorNode*> actors;
    std::vector<VnTNodeRef<VnSgTransformNode>> targets;
    for (int i = 0; i < kActors; ++i) {
        VnSgActorNode* p = MakeHero(room, i, 3.0f * static_cast<float>(i % 10), 3.0f * static_cast<float>(i / 10));
        if (!p) {
            state.SkipWithError("the room's definitions are missing");
            return;
        }
        targets.emplace_back(new VnSgTransformNode());
        targets.back()->SetBaseFlagBits(VN_BF_ENABLED);
        p->m_AI.m_FocusTarget = targets.back().Get();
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
        for (VnSgActorNode* p : actors) {
            p->Update();
            p->OnPostUpdate(nullptr);
        }
        VnApplicationBase::FlipBufferIndices();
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
    for (int i = 0; i < kCandidates; ++i) {
        VnTNodeRef<VnSgNode> box;
        pBoxDef->CreateInstance(box, 0, ("Box:" + std::to_string(i + 1)).c_str(), room.Scene(), 0);
        VnTestActorServices::Interactable entry;
        const float a = 6.2831853f * static_cast<float>(i) / kCandidates;
        entry.focusPoint = VnVector4(std::sin(a), 0.5f, std::cos(a), 0.0f);
        entry.colour = VnVector4(0.0f, 0.0f, 1.0f, 0.8f);
        room.m_services.m_interactables[box.Get()] = entry;
        boxes.push_back(box);
    }
    // The camera: the seams' current camera is none here, so the view is the
    // default (+Z from the origin); the candidates turn about it instead.
    int iTurn = 0;
    for (auto _ : state) {
        pHero->ClearInteractCandidates();
        for (int i = 0; i < kCandidates; ++i) {
            const size_t k = static_cast<size_t>((i + iTurn) % kCandidates);
            pHero->AddInteractCandidate(boxes[k].Get(), boxes[k].Get());
        }
        // Every tenth frame the best moves to another box.
        if ((++iTurn % 10) == 0) {
            const float a = 0.031f * static_cast<float>(iTurn);
            auto& entry = room.m_services.m_interactables[boxes[static_cast<size_t>(iTurn % kCandidates)].Get()];
            entry.focusPoint = VnVector4(0.1f * std::sin(a), 0.5f, 2.0f, 0.0f);
        }
        pHero->PickInteractFocus();
        benchmark::DoNotOptimize(pHero->m_FocusInteractable.Get());
    }
}
BENCHMARK(BM_FocusAmong200)->Unit(benchmark::kMicrosecond);
} // namespace
