// Animation controllers per frame: 100 controllers, each under its own
// animator of 20 channels and each running a state of two looped animations
// (fading as they loop) while a second state is requested and cross-faded in
// every 30 frames. "ControllerStep" runs the controllers' own updates (the
// state machines and their stream weights, speeds and times); "WithStreams"
// runs each animator's whole update walk (streams sampled and blended, rig
// updated) for comparison. Figures are per controller ("per_controller").
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "anim/VnAnimControllerNodes.h"
#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimTypes.h"
#include "anim/VnAnimatorNodes.h"
#include "bench/support/VnBenchAnimScene.h"
#include "bench/support/VnBenchFrames.h"
#include "core/VnCoreTypes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSeams.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
constexpr int kControllers = 100;
constexpr int kChannels = 20;

struct Scene
{
    VnBenchApp* m_pApp = nullptr;
    VnBenchFrames m_frames;
    std::vector<std::unique_ptr<VnChunkHeaderBase>> m_headers;
    std::vector<VnTNodeRef<VnSgAnimatorNode>> m_animators;
    // Raw pointers that hold no reference. They are used only while m_animators still holds the
    // animators the controllers were created under.
    std::vector<VnSgAnimControllerNode*> m_controllers;
    std::vector<VnTNodeRef<VnDefNode>> m_defs;
    // Counts the calls of Request, including those from the constructor's warm-up frames.
    int m_iFrame = 0;

    VnDefAnimStreamNode* Stream(float fLength)
    {
        VnBenchChannelTracks channels;
        for (int c = 0; c < kChannels; ++c) {
            std::vector<VnAnimStreamData::TrackSpec> tracks;
            // Two keys per track, at the start and at fLength. Component 8 climbs from 1 to 2 over
            // the length while the others hold 1, so only that one changes between samples.
            for (uint16_t component : {3, 4, 5, 6, 8, 9, 10})
                tracks.push_back({component, 0, {{0.0f, 1.0f}, {fLength, component == 8 ? 2.0f : 1.0f}}});
            channels.push_back(std::move(tracks));
        }
        return VnBenchStream(m_headers, fLength, VN_ANIM_DEF_AUTO_PLAY, channels);
    }

    Scene()
    {
        VnTestRegistryBegin();
        m_pApp = new VnBenchApp();
        VnRegisterCoreTypes();
        VnRegisterAnimTypes();
        // Comes after both registrations and before the first node is made; a type registered
        // later would miss this call.
        m_pApp->InstantiateTypes();
        VnSeams::SetFrame(&m_frames);

        VnDefAnimatorNode* pRig = VnBenchChainRig(m_headers, kChannels, [](int) { return VnMatrix44::MakeIdentity(); });

        VnTNodeRef<VnDefAnimControllerNode> controller(new VnDefAnimControllerNode());
        controller->SetName("Bench_AC");
        // The local reference ends with the constructor. This one keeps the definition until the
        // destructor unlinks it, and the states and animations below are kept the same way.
        m_defs.emplace_back(controller.Get());
        // PlayState finds states by these names, so they must match the strings used in Request
        // and in the first PlayState call below.
        for (const char* pcState : {"Idle", "Walk"}) {
            VnTNodeRef<VnDefACStateNode> state(new VnDefACStateNode());
            state->SetName(pcState);
            state->m_fBlendInTime = 0.2f;
            controller->AddChild(state);
            m_defs.emplace_back(state.Get());
            for (float fLength : {1.0f, 0.8f}) {
                VnTNodeRef<VnDefACAnimNode> anim(new VnDefACAnimNode());
                // Each call builds a separate stream definition, four in all, so the two states
                // share none. The lengths 1.0 and 0.8 make the animations of a state reach their
                // ends at different times.
                anim->m_animNode = Stream(fLength);
                state->AddChild(anim);
                m_defs.emplace_back(anim.Get());
            }
        }
        for (int a = 0; a < kControllers; ++a) {
            VnTNodeRef<VnSgNode> node;
            pRig->CreateInstance(node, 0, "Animator", nullptr, 1);
            VnTNodeRef<VnSgAnimatorNode> animator(static_cast<VnSgAnimatorNode*>(node.Get()));
            VnTNodeRef<VnSgNode> instance;
            controller->CreateInstance(instance, 0, "Bench_AC:0", animator, 0);
            auto* pController = static_cast<VnSgAnimControllerNode*>(instance.Get());
            // Starting in "Idle" makes the first request, for "Walk", a real change of state.
            pController->PlayState(VnString("Idle"), VN_AC_MODE_CROSS_FADE);
            m_controllers.push_back(pController);
            m_animators.push_back(animator);
        }
        // These frames advance m_iFrame to 10, so the first state change falls in the 20th timed
        // frame, when the count reaches 30.
        for (int i = 0; i < 10; ++i) WithStreams();
    }

    ~Scene()
    {
        for (auto& animator : m_animators) animator->Unlink(1, 1);
        m_animators.clear();
        // Definitions are unlinked only after the instances made from them are released, and the
        // headers go after both.
        for (auto& def : m_defs) def->Unlink(1, 1);
        m_defs.clear();
        m_headers.clear();
        VnSeams::RemoveFrame(&m_frames);
        VnTestRegistryEnd(m_pApp);
        delete m_pApp;
    }

    void Request()
    {
        if (++m_iFrame % 30 != 0) return;
        // The quotient alternates between odd and even: frame 30 gives 1 and "Walk", frame 60
        // gives 2 and "Idle". All controllers switch in the same frame, so the cost of a request
        // comes in bursts that the average spreads over 30 frames.
        const char* pcState = (m_iFrame / 30) % 2 ? "Walk" : "Idle";
        for (VnSgAnimControllerNode* p : m_controllers) p->PlayState(VnString(pcState), VN_AC_MODE_CROSS_FADE);
    }
    void ControllersOnly()
    {
        Request();
        // Calls the controllers directly, without the animators' walk or a buffer flip, which
        // keeps sampling and rig work out of this figure.
        for (VnSgAnimControllerNode* p : m_controllers) p->Update();
    }
    void WithStreams()
    {
        Request();
        // The controllers get no call of their own here, since the walk reaches them beneath their
        // animators. An extra Update would step them twice per frame.
        for (auto& animator : m_animators) animator->UpdateTree(VN_UPDATE_MASK);
        VnApplicationBase::FlipBufferIndices();
    }
};

void ControllerStep(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) scene.ControllersOnly();
    // Time divided by controllers stepped: a frame of 250 microseconds reads as 2.5 microseconds
    // each.
    state.counters["per_controller"] = benchmark::Counter(static_cast<double>(state.iterations()) * kControllers,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ControllerStep)->Unit(benchmark::kMicrosecond);

void WithStreams(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) scene.WithStreams();
    state.counters["per_controller"] = benchmark::Counter(static_cast<double>(state.iterations()) * kControllers,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(WithStreams)->Unit(benchmark::kMicrosecond);
} // namespace
