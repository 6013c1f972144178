// Enemies in the guard room of Data/Prototype/Enemies (the actor room with a
// 24 m navigation grid in a physics manager's collision world).
// "FoesPatrollingAndSensing": 30 Metramans patrolling their squares, each
// with its two sight beams (two rays a frame), sensing the player standing
// in a stealth area among them; one frame of the scene (every actor's
// update, the foes' perception, behaviours and late updates, the hero's
// update) per iteration, and the figure per foe ("per_foe").
// "LiveShots": 200 straight laser shots flying across a walled floor, each
// casting its ray every frame once past its first metre and fired again
// when it ends; one frame of all 200 per iteration ("per_shot").
// "PropsAnimating": 500 props bobbing, bouncing, spinning and moving ("per_prop").
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/maths/VnMathUtil.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSeams.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "game/enemies/VnFoeShot.h"
#include "game/enemies/VnMetramanNodes.h"
#include "game/enemies/props/VnPropNodes.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnPhysicsManager.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestGuardRoom.h"
#include "tests/support/engine/VnTestNavMesh.h"

namespace
{
void BM_FoesPatrollingAndSensing(benchmark::State& state)
{
    VnTestGuardRoom room(VN_BENCH_SOURCE_ROOT, VnTestHeroNodeFile(VN_BENCH_SOURCE_ROOT));
    room.AddGuards(29);
    VnSgActorNode* pHero = room.Hero();
    pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    pHero->AI().SetStealthArea(1);
    VnTestGuardRoom::Place(pHero, 11.0f, 11.0f);
    int iFoes = 0;
    for (int i = 0; i < 30; ++i) iFoes += room.Guard(i) ? 1 : 0;
    if (iFoes != 30) {
        state.SkipWithError("the guards were not all made");
        return;
    }
    room.Frames(10);
    for (auto _ : state) room.Frame();
    state.counters["per_foe"] = benchmark::Counter(static_cast<double>(state.iterations()) * 30.0,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FoesPatrollingAndSensing)->Unit(benchmark::kMicrosecond);

void BM_LiveShots(benchmark::State& state)
{
    constexpr int kShots = 200;
    VnTestFrameServices frame;
    VnSeams::SetFrame(&frame);
    VnPhysicsManager physics;
    VnPhysicsManager::ms_pInstance = &physics;
    // The floor and a ring of walls 20 m out: bolts end on the walls and start again.
    VnTestNavMesh grid = VnTestNavMesh::Grid(12, 12, 4.0f, 0.0f);
    grid.Build();
    std::vector<std::unique_ptr<VnSgRigidBodyNode>> bodies;
    auto floor = std::make_unique<VnSgRigidBodyNode>(VnSgRigidBodyNode::NavigationBody{});
    floor->SetShape(new VnCollMeshShape(grid.mesh));
    floor->SetStatic(true);
    physics.AddStaticBody(floor.get());
    bodies.push_back(std::move(floor));
    const float afWalls[4][4] = {{24, 44, 20, 0.5f}, {24, 4, 20, 0.5f}, {4, 24, 0.5f, 20}, {44, 24, 0.5f, 20}};
    for (const auto& w : afWalls) {
        auto wall = std::make_unique<VnSgRigidBodyNode>();
        wall->SetShape(new VnBoxShape(VnVector4(w[2], 2.0f, w[3], 0.0f)));
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.SetTranslation(w[0], 1.0f, w[1]);
        wall->SetTransform(m, false);
        wall->SetStatic(true);
        physics.AddStaticBody(wall.get());
        bodies.push_back(std::move(wall));
    }
    // 200 muzzles round the centre (24, 1.4, 24), each looking outward.
    std::vector<VnTNodeRef<VnSgTransformNode>> lasers, muzzles;
    std::vector<std::unique_ptr<VnFoeShot>> shots;
    for (int i = 0; i < kShots; ++i) {
        const float a = VN_TWO_PI * static_cast<float>(i) / kShots;
        VnTNodeRef<VnSgTransformNode> laser(new VnSgTransformNode()), muzzle(new VnSgTransformNode());
        for (uint32_t b = 0; b < 2; ++b) {
            VnMatrix44& m = muzzle->GetWorldMatrixForWrite(b);
            m = VnMatrix44::MakeIdentity();
            m.vRowZ = VnVector4(std::sin(a), 0.0f, std::cos(a), 0.0f);
            m.vTran = VnVector4(24.0f, 1.4f, 24.0f, 1.0f);
        }
        auto shot = std::make_unique<VnFoeShot>();
        shot->Init(laser.Get(), muzzle.Get(), 20.0f, 0);
        lasers.push_back(laser);
        muzzles.push_back(muzzle);
        shots.push_back(std::move(shot));
    }
    // Staggered: shot i starts i frames into the first flight, so all stages of a flight are in the mix.
    for (int f = 0; f < kShots; ++f) {
        shots[static_cast<size_t>(f)]->Fire(nullptr);
        for (int i = 0; i <= f; ++i)
            if (!shots[static_cast<size_t>(i)]->Update(1.0f / 30.0f)) shots[static_cast<size_t>(i)]->Fire(nullptr);
    }
    for (auto _ : state) {
        for (auto& shot : shots)
            if (!shot->Update(1.0f / 30.0f)) shot->Fire(nullptr);
    }
    state.counters["per_shot"] = benchmark::Counter(static_cast<double>(state.iterations()) * kShots,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    shots.clear();
    physics.RemoveAllBodies();
    VnPhysicsManager::ms_pInstance = nullptr;
    VnSeams::ResetAll();
}
BENCHMARK(BM_LiveShots)->Unit(benchmark::kMicrosecond);
} // namespace

namespace
{
// "PropsAnimating": 500 props, each on its own entity, bobbing on water,
// bouncing, spinning about a node and moving back and forth between two
// points; one frame of all 500 (each prop's update and its entity's matrix)
// per iteration ("per_prop").
void BM_PropsAnimating(benchmark::State& state)
{
    constexpr int kProps = 500;
    VnTestFrameServices frame;
    frame.m_fDelta = 1.0f / 30.0f;
    VnSeams::SetFrame(&frame);
    std::vector<VnTNodeRef<VnSgEntityNode>> entities;
    std::vector<VnTNodeRef<VnSgPropNode>> props;
    VnTNodeRef<VnSgTransformNode> a(new VnSgTransformNode()), b(new VnSgTransformNode());
    for (uint32_t k = 0; k < 2; ++k) {
        a->GetWorldMatrixForWrite(k) = VnMatrix44::MakeIdentity();
        b->GetWorldMatrixForWrite(k) = VnMatrix44::MakeIdentity();
        b->GetWorldMatrixForWrite(k).SetTranslation(4.0f, 0.0f, 0.0f);
    }
    for (int i = 0; i < kProps; ++i) {
        VnTNodeRef<VnSgEntityNode> entity(new VnSgEntityNode());
        VnTNodeRef<VnSgPropNode> prop(new VnSgPropNode());
        entity->GetLocalMatrixForEdit()->SetTranslation(static_cast<float>(i % 25), 0.0f, static_cast<float>(i / 25));
        entity->AddChild(prop.Get());
        prop->OnPostLoad();
        prop->WaterBob(0.2f);
        prop->Bounce(1.0f, 0.9f);
        prop->Spin(0, a.Get(), 1, 2.0f, "sine");
        entities.push_back(entity);
        props.push_back(prop);
    }
    int iFrame = 0;
    for (auto _ : state) {
        for (int i = 0; i < kProps; ++i) {
            VnSgPropNode& prop = *props[static_cast<size_t>(i)];
            if (!prop.m_iMotionActive) prop.Move((iFrame / 30) % 2 ? a.Get() : b.Get(), 1.0f, "sine");
            if (prop.m_aSpins[0].interpolation.fDuration == 0.0f) prop.Spin(0, a.Get(), 1, 2.0f, "sine");
            if (prop.m_fBounceSpeed == 0.0f) prop.Bounce(1.0f, 0.9f);
            prop.Update();
        }
        ++iFrame;
    }
    state.counters["per_prop"] = benchmark::Counter(static_cast<double>(state.iterations()) * kProps,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    props.clear();
    entities.clear();
    VnSeams::ResetAll();
}
BENCHMARK(BM_PropsAnimating)->Unit(benchmark::kMicrosecond);
} // namespace
