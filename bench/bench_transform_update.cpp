// One frame of transform updates as the window manager runs it: the update
// walk over a scene of 10,000 transform nodes in a tree of depth 8, with 10 %
// of the local matrices changed each frame, then the recomputation of the
// queued world matrices and the change-bit hand-over, then the buffer flip.
// The figure is nanoseconds per node of the tree ("per_node"). The variant
// with argument 0 leaves out the world-matrix recomputation (walk and
// change-bit bookkeeping only), so the difference is the recomputation.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/containers/Vn_TArray.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
constexpr int kNodeCount = 10000;
constexpr int kFanOut = 4; // a 4-ary tree of 10,000 nodes has 8 levels
constexpr int kChangedPerFrame = kNodeCount / 10;
constexpr int kChangeSets = 16;

class BenchApp : public VnApplicationBase
{};

// The window manager's transform-update list.
class BenchFrameServices : public VnFrameServices
{
public:
    float GetFrameDeltaTime() override { return 0.016f; }
    uint32_t GetFrameCounter() override { return m_uiFrame; }
    void AppendTransformUpdate(VnSgNode* pNode) override { m_updates.Add(pNode); }

    uint32_t m_uiFrame = 0;
    Vn_TArray<VnSgNode*> m_updates;
    Vn_TArray<VnSgNode*> m_notify;
};

// The window manager's transform step: recompute, hand bit 28 over to bit 27
// (or let the node do it), empty the lists.
void RunTransformStep(BenchFrameServices& frame, bool bRecompute)
{
    for (VnSgNode* pNode : frame.m_updates) {
        if (bRecompute) pNode->UpdateWorldMatrix();
        const uint32_t uiFlags = pNode->GetExtFlags();
        if (uiFlags & VN_EF_TRANSFORM_NOTIFY) {
            frame.m_notify.Add(pNode);
        } else {
            pNode->SetExtFlags(((uiFlags >> 1) & VN_EF_TRANSFORM_CHANGED_PREV) | (uiFlags & 0xE7FFFFFFu));
        }
    }
    frame.m_updates.SetSize(0);
    for (VnSgNode* pNode : frame.m_notify) pNode->OnTransformUpdated();
    frame.m_notify.SetSize(0);
}

void BM_TransformUpdateFrame(benchmark::State& state)
{
    BenchApp* pApp = nullptr;
    VnTestStartTypes(pApp, {VnRegisterCoreTypes});
    BenchFrameServices frame;
    VnSeams::SetFrame(&frame);

    {
        VnTNodeRef<VnSgSceneNode> scene(new VnSgSceneNode());
        scene->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        std::vector<VnTNodeRef<VnSgTransformNode>> nodes;
        nodes.reserve(kNodeCount);
        for (int i = 0; i < kNodeCount; ++i) {
            VnTNodeRef<VnSgTransformNode> node(new VnSgTransformNode());
            node->ClearBaseFlagBits(VN_BF_RESET_PENDING);
            VnMatrix44& local = *node->GetLocalMatrixForEdit();
            local.SetRotationEuler(static_cast<float>(i % 90), 0.0f, static_cast<float>(i % 45));
            local.vTran.Set(static_cast<float>(i % 7), 1.0f, 0.0f, 1.0f);
            VnSgNode* pParent = i == 0 ? static_cast<VnSgNode*>(scene.Get()) : nodes[(i - 1) / kFanOut].Get();
            pParent->AddChild(node);
            nodes.push_back(node);
        }

        // Which nodes change in which frame: a few fixed random sets in turn.
        VnRandom random;
        random.Seed(12345);
        std::vector<std::vector<VnSgTransformNode*>> changeSets(kChangeSets);
        for (auto& set : changeSets) {
            for (int i = 0; i < kChangedPerFrame; ++i) {
                set.push_back(nodes[random.NextUInt32() % kNodeCount].Get());
            }
        }

        // Settle: every node starts changed, two frames bring both copies up to date.
        for (int i = 0; i < 2; ++i) {
            scene->UpdateTree(VN_UPDATE_MASK);
            RunTransformStep(frame, true);
            VnApplicationBase::FlipBufferIndices();
        }

        const bool bRecompute = state.range(0) != 0;
        size_t uiSet = 0;
        uint64_t uiRecomputed = 0;
        for (auto _ : state) {
            for (VnSgTransformNode* pNode : changeSets[uiSet]) {
                pNode->GetLocalMatrixForEdit()->vTran.x += 0.001f;
            }
            uiSet = (uiSet + 1) % kChangeSets;
            scene->UpdateTree(VN_UPDATE_MASK);
            uiRecomputed += frame.m_updates.GetCount();
            RunTransformStep(frame, bRecompute);
            VnApplicationBase::FlipBufferIndices();
            ++frame.m_uiFrame;
        }
        state.counters["per_node"] =
            benchmark::Counter(static_cast<double>(kNodeCount),
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.counters["recomputed_per_frame"] =
            benchmark::Counter(static_cast<double>(uiRecomputed) / static_cast<double>(state.iterations()));

        scene->Unlink(1, 1);
        for (auto& node : nodes) node->Unlink(1, 1);
    }

    VnSeams::ResetAll();
    VnTestRegistryEnd(pApp);
    delete pApp;
}
BENCHMARK(BM_TransformUpdateFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
