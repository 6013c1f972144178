// Animation per frame: 100 animators of 60 channels, each playing 3 looping
// streams of 60 transform channels (10 tracks of 31 keys). "SampleAndBlend"
// runs the animators' update walks (stream time, sampling, blending, rig
// update); "RigUpdate" runs the rig update alone on written records;
// "PlainMatrixLoop" does the rig update's matrix work (scale x rotation x
// translation, adjust, parent) in a plain loop over arrays. Figures are per
// channel of an animator ("per_channel").
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimTypes.h"
#include "anim/VnAnimatorNodes.h"
#include "bench/support/VnBenchAnimScene.h"
#include "bench/support/VnBenchFrames.h"
#include "core/VnCoreTypes.h"
#include "core/maths/VnMathUtil.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSeams.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
constexpr int kAnimators = 100;
constexpr int kChannels = 60;
constexpr int kStreams = 3;
// 31 keys span 30 intervals, so k / (kKeys - 1) runs from 0 to exactly 1, the length later given
// to VnBenchStream. Changing one without the other would leave keys outside the stream or a gap at
// its end.
constexpr int kKeys = 31;

struct Scene
{
    VnBenchApp* m_pApp = nullptr;
    VnBenchFrames m_frames;
    // Handed to the helpers that build the rig and the streams. The destructor clears it only
    // after the animators made from those definitions are gone.
    std::vector<std::unique_ptr<VnChunkHeaderBase>> m_headers;
    std::vector<VnTNodeRef<VnSgAnimatorNode>> m_animators;

    Scene()
    {
        VnTestStartTypes(m_pApp, {VnRegisterCoreTypes, VnRegisterAnimTypes});
        VnSeams::SetFrame(&m_frames);

        VnDefAnimatorNode* pRig = VnBenchChainRig(m_headers, kChannels, [](int i) {
            VnMatrix44 m;
            m.SetTranslation(0.0f, static_cast<float>(i), 0.0f);
            return m;
        });

        std::vector<VnDefAnimStreamNode*> streams;
        for (int s = 0; s < kStreams; ++s) {
            VnBenchChannelTracks channels;
            for (int c = 0; c < kChannels; ++c) {
                std::vector<VnAnimStreamData::TrackSpec> tracks;
                // The branches below fill these by number: 0 to 3 become (0, 0, sin a, cos a), a
                // unit quaternion turning about z, 4 to 6 keep the default of 1, and 8 to 10 carry
                // a. There is no track for 7.
                for (uint16_t component : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10}) {
                    VnAnimStreamData::TrackSpec track{component, 0, {}};
                    for (int k = 0; k < kKeys; ++k) {
                        const float t = static_cast<float>(k) / (kKeys - 1);
                        // The sine covers one full turn, so the first and last keys agree and the
                        // loop has no jump. The phase c + s varies the motion: channel 3 of stream
                        // 0 moves like channel 2 of stream 1.
                        const float a = 0.5f * std::sin(VN_TWO_PI * t + static_cast<float>(c + s));
                        float v = 1.0f;
                        if (component == 2) v = std::sin(a);
                        if (component == 3) v = std::cos(a);
                        if (component < 2) v = 0.0f;
                        if (component >= 8) v = a;
                        track.m_aKeys.push_back({t, v});
                    }
                    tracks.push_back(std::move(track));
                }
                channels.push_back(std::move(tracks));
            }
            streams.push_back(VnBenchStream(m_headers, 1.0f, VN_ANIM_DEF_PLAY_LOOPED, channels));
        }

        for (int a = 0; a < kAnimators; ++a) {
            VnTNodeRef<VnSgNode> node;
            pRig->CreateInstance(node, 0, "Animator", nullptr, 1);
            // The cast is unchecked and relies on the rig definition creating a VnSgAnimatorNode.
            VnTNodeRef<VnSgAnimatorNode> animator(static_cast<VnSgAnimatorNode*>(node.Get()));
            for (int s = 0; s < kStreams; ++s) {
                VnTNodeRef<VnSgNode> instance;
                // The three stream definitions are shared by all animators: 100 animators with 3
                // instances each make 300 stream instances.
                streams[s]->CreateInstance(instance, 0, "Instance", animator, 1);
                auto* pStream = static_cast<VnSgAnimStreamNode*>(instance.Get());
                pStream->Trigger();
                pStream->m_fStreamWeight = 0.5f;
            }
            m_animators.push_back(animator);
        }
    }

    ~Scene()
    {
        // Teardown runs opposite to construction: animators are unlinked and released first, then
        // the headers, the frame service, the type registry and finally the application.
        for (auto& animator : m_animators) animator->Unlink(1, 1);
        m_animators.clear();
        m_headers.clear();
        VnSeams::RemoveFrame(&m_frames);
        VnTestRegistryEnd(m_pApp);
        delete m_pApp;
    }

    void Frame()
    {
        for (auto& animator : m_animators) animator->UpdateTree(VN_UPDATE_MASK);
        // The indices are static to the application, so they flip once, after the last animator. A
        // flip inside the loop would change buffers between one animator and the next.
        VnApplicationBase::FlipBufferIndices();
    }
};

void PerChannel(benchmark::State& state)
{
    // An inverted rate is time divided by count. One iteration handles 100 x 60 = 6000 channels,
    // so a frame of 600 microseconds reads as 100 ns.
    state.counters["per_channel"] = benchmark::Counter(static_cast<double>(state.iterations()) * kAnimators * kChannels,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SampleAndBlend(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) scene.Frame();
    PerChannel(state);
}
BENCHMARK(BM_SampleAndBlend)->Unit(benchmark::kMicrosecond);

void BM_RigUpdate(benchmark::State& state)
{
    Scene scene;
    scene.Frame();
    scene.Frame(); // both buffers hold written records
    for (auto _ : state) {
        // Nothing here calls UpdateTree or flips the buffers, so stream sampling stays out of the
        // figure.
        for (auto& animator : scene.m_animators) animator->UpdateRig();
    }
    PerChannel(state);
}
BENCHMARK(BM_RigUpdate)->Unit(benchmark::kMicrosecond);

void BM_PlainMatrixLoop(benchmark::State& state)
{
    struct Pose
    {
        float q[4], s[3], t[3];
    };
    std::vector<Pose> poses(kAnimators * kChannels);
    for (size_t i = 0; i < poses.size(); ++i) {
        const float a = 0.001f * static_cast<float>(i);
        poses[i] = {{0, 0, std::sin(a), std::cos(a)}, {1, 1, 1}, {a, 1, 0}};
    }
    std::vector<VnMatrix44> adjust(kChannels, VnMatrix44::MakeIdentity());
    std::vector<VnMatrix44> out(kAnimators * kChannels);
    for (auto _ : state) {
        for (int a = 0; a < kAnimators; ++a) {
            VnMatrix44* pOut = &out[static_cast<size_t>(a) * kChannels];
            for (int c = 0; c < kChannels; ++c) {
                const Pose& p = poses[static_cast<size_t>(a) * kChannels + c];
                VnMatrix44 local = VnMatrix44::MakeIdentity();
                VnQuaternion(p.q[0], p.q[1], p.q[2], p.q[3]).ToMatrix(local);
                // Scaling the rows of a rotation matrix equals multiplying by a scale matrix on
                // its left, which gives scale x rotation without another full product. The
                // translation is set afterwards and stays unscaled.
                local.vRowX *= p.s[0];
                local.vRowY *= p.s[1];
                local.vRowZ *= p.s[2];
                local.vTran.Set(p.t[0], p.t[1], p.t[2], 1.0f);
                VnMatrix44 m;
                m.Multiply(local, adjust[c]);
                // Each channel's parent is the one before it, already written in this pass, so c
                // must ascend. m is both destination and left operand, which Multiply has to
                // support.
                if (c > 0) m.Multiply(m, pOut[c - 1]);
                pOut[c] = m;
            }
        }
        // Together these two calls make the compiler treat the matrices as read, so it cannot drop
        // the loop's writes.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    PerChannel(state);
}
BENCHMARK(BM_PlainMatrixLoop)->Unit(benchmark::kMicrosecond);
} // namespace
