// Level logic per frame. "TriggerVolumes": 1,000 plane and sphere volumes,
// each watching one of 100 nodes that move every frame (some cross), each
// volume queued by its update and tested in its late update; the figure per
// volume ("per_volume") and per frame. "TimelineEvents": one timeline with
// 1,000 attribute events whose windows open and close as it plays; the
// figure per event ("per_event"). "MixedTimelineEvents": the same with
// camera shakes, follow-path events along a spline, static camera cuts, audio
// events fading a sound that follows a node, and attribute events in turn
// ("per_event").
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "anim/VnAnimTypes.h"
#include "anim/VnSplineNodes.h"
#include "audio/VnAudioTypes.h"
#include "audio/VnSgAudioNode.h"
#include "bench/support/VnBenchFrames.h"
#include "core/VnCoreTypes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "logic/VnCameraEvents.h"
#include "logic/VnLogicTypes.h"
#include "logic/VnSoundEvents.h"
#include "logic/VnTimeline.h"
#include "logic/VnTimelineEvents.h"
#include "logic/VnTriggerVolume.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnRenderCoreTypes.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
constexpr int kVolumes = 1000;
// With 1,000 volumes over 100 movers, each mover is watched by exactly ten volumes.
constexpr int kMovers = 100;
constexpr int kEvents = 1000;

// Stands in for the window services so that a node asking for a late update lands in a plain list.
// TriggerVolumes drains that list itself each frame. The pointers are not owned, so the queued
// nodes must stay alive until the list is cleared.
class BenchLateList : public VnWindowServices
{
public:
    void AppendLateUpdate(VnNodeBase* pNode) override { m_nodes.push_back(pNode); }
    std::vector<VnNodeBase*> m_nodes;
};

struct World
{
    VnBenchApp* m_pApp = nullptr;
    VnBenchFrames m_frames;
    BenchLateList m_late;
    // Holds references to definitions and instances alike, so the raw pointers the benchmarks pass
    // around stay valid until the destructor clears it.
    std::vector<VnNodeRef> m_keep;

    World()
    {
        VnTestRegistryBegin();
        m_pApp = new VnBenchApp();
        VnRegisterCoreTypes();
        VnRegisterRenderCoreTypes();
        VnRegisterAnimTypes();
        VnRegisterAudioTypes();
        VnRegisterLogicTypes();
        m_pApp->InstantiateTypes();
        // The seams are given addresses of this object's own members, so the destructor has to
        // reset them before those members die.
        VnSeams::SetFrame(&m_frames);
        VnSeams::SetWindows(&m_late);
        // Room for one entry per volume up front, so the timed loop does not pay for the list
        // growing. clear() keeps the capacity between frames.
        m_late.m_nodes.reserve(kVolumes);
    }
    // Benchmarks declare the World before their own node references. Those locals are therefore
    // released first, and m_keep holds the last of the benchmark's references when this runs.
    ~World()
    {
        // Every scene node is unlinked while all the others are still referenced, and only then
        // are the references dropped. The cast picks the scene nodes out of the mixed list.
        for (VnNodeRef& node : m_keep)
            if (auto* pSg = dynamic_cast<VnSgNode*>(node.Get())) pSg->Unlink(1, 1);
        m_keep.clear();
        VnSeams::ResetAll();
        // The registry call takes the application, so it has to come before the delete.
        VnTestRegistryEnd(m_pApp);
        delete m_pApp;
    }
};

void TriggerVolumes(benchmark::State& state)
{
    World world;
    std::vector<VnTNodeRef<VnSgTransformNode>> movers;
    for (int i = 0; i < kMovers; ++i) {
        VnTNodeRef<VnSgTransformNode> mover(new VnSgTransformNode());
        mover->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        movers.push_back(mover);
        world.m_keep.emplace_back(mover.Get());
    }
    VnTNodeRef<VnSgTransformNode> target(new VnSgTransformNode());
    world.m_keep.emplace_back(target.Get());
    std::vector<VnSgTriggerVolumeNode*> volumes;
    for (int i = 0; i < kVolumes; ++i) {
        VnTNodeRef<VnDefTriggerVolumeNode> def(new VnDefTriggerVolumeNode());
        def->SetName(("Vol" + std::to_string(i)).c_str());
        // Odd volumes are spheres and even ones planes, 500 of each. As 100 is even, a mover's ten
        // volumes all have the same shape.
        def->m_uiStorage = (i % 2) ? VN_TRIGGER_SHAPE_SPHERE : VN_TRIGGER_SHAPE_PLANE;
        def->m_nodeToWatch = movers[i % kMovers].Get();
        // The volume shares its x with the mover it watches, and only z differs. Volume 123 sits
        // at x 3, z 4 and watches mover 23, also at x 3, which in frame 0 is at z (23 % 9) - 1 =
        // 4, right on the volume.
        def->m_LocalToWorld.SetTranslation(static_cast<float>(i % 10), 0.0f, static_cast<float>(i % 7));
        VnTNodeRef<VnSgNode> out;
        def->CreateInstance(out, 0, ("Vol" + std::to_string(i) + ":0").c_str(), nullptr, 0);
        auto* pVolume = static_cast<VnSgTriggerVolumeNode*>(out.Get());
        pVolume->m_nodeToTrigger = target.Get();
        volumes.push_back(pVolume);
        // The raw pointer in the volumes list outlives the local reference only because the world
        // keeps one.
        world.m_keep.emplace_back(pVolume);
        world.m_keep.emplace_back(def.Get());
    }
    uint32_t uiFrame = 0;
    for (auto _ : state) {
        // The movers step along z; the transform pass has written this frame's copy.
        const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
        // The index is read anew each frame because the flip at the end of the loop changes it. z
        // climbs by 1 a frame from -1 to 7 and then drops back, so it passes both ends of the
        // volumes' range of 0 to 6.
        for (int i = 0; i < kMovers; ++i)
            movers[i]->GetWorldMatrixForWrite(uiBuffer).SetTranslation(static_cast<float>(i % 10), 0.0f,
                                                                       static_cast<float>((uiFrame + i) % 9) - 1.0f);
        for (VnSgTriggerVolumeNode* pVolume : volumes) pVolume->Update();
        // LateUpdate must not append to this list while the loop runs, as push_back would
        // invalidate the iterators.
        for (VnNodeBase* pNode : world.m_late.m_nodes) pNode->LateUpdate();
        // Without this, the next frame would run the late updates of this frame's entries again.
        world.m_late.m_nodes.clear();
        VnApplicationBase::FlipBufferIndices();
        ++uiFrame;
    }
    // The rate is volumes per second, and the inversion turns it into seconds per volume: 2,000
    // frames in one second give 2,000,000 per second, shown as 0.5 microseconds.
    state.counters["per_volume"] = benchmark::Counter(static_cast<double>(state.iterations()) * kVolumes,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Summed after the loop to keep it out of the timing. Each call builds its own volumes, so no
    // count carries over from an earlier run.
    int iFired = 0;
    for (VnSgTriggerVolumeNode* pVolume : volumes) iFired += pVolume->m_iFireCount;
    state.counters["fired_per_frame"] = static_cast<double>(iFired) / static_cast<double>(state.iterations());
}
BENCHMARK(TriggerVolumes)->Unit(benchmark::kMicrosecond);

void TimelineEvents(benchmark::State& state)
{
    World world;
    VnTNodeRef<VnDefTimelineNode> timelineDef(new VnDefTimelineNode());
    world.m_keep.emplace_back(timelineDef.Get());
    VnTNodeRef<VnSgNode> out;
    timelineDef->SetName("Tl");
    timelineDef->CreateInstance(out, 0, "Tl:0", nullptr, 0);
    auto* pTimeline = static_cast<VnSgTimelineNode*>(out.Get());
    pTimeline->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    pTimeline->SetDisableAtEnd(false);
    world.m_keep.emplace_back(pTimeline);
    for (int i = 0; i < kEvents; ++i) {
        VnTNodeRef<VnDefTimeLineEvent_Attribute> def(new VnDefTimeLineEvent_Attribute());
        def->SetName(("Ev" + std::to_string(i)).c_str());
        // Starts run from 0.0 to 4.9 with 20 events on each. Event 123 has 123 % 50 = 23 and so is
        // open from 2.3 to 2.8. Away from the two ends, about 100 of the 1,000 windows are open at
        // once.
        def->SetStart(static_cast<float>(i % 50) * 0.1f);
        def->SetDuration(0.5f);
        VnTNodeRef<VnSgNode> event;
        def->CreateInstance(event, 0, ("Ev" + std::to_string(i) + ":0").c_str(), pTimeline, 0);
        event->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        // Only the definition is kept here; the event instance relies on its parent timeline to
        // hold it.
        world.m_keep.emplace_back(def.Get());
    }
    // Called once every event has its start and duration; the latest window ends at 4.9 + 0.5 =
    // 5.4.
    pTimeline->ComputeDuration();
    for (auto _ : state) pTimeline->UpdateTree(VN_UPDATE_MASK);
    state.counters["per_event"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEvents,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(TimelineEvents)->Unit(benchmark::kMicrosecond);

// A definition of the kind, its instance under the parent (kept by the world).
template <class TDef>
VnSgNode* MakeInstance(World& world, VnSgNode* pParent, const std::string& name)
{
    VnTNodeRef<TDef> def(new TDef());
    def->SetName(name.c_str());
    world.m_keep.emplace_back(def.Get());
    VnTNodeRef<VnSgNode> out;
    def->CreateInstance(out, 0, (name + ":0").c_str(), pParent, 0);
    out->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    // An instance with a parent is left to that parent to hold. One without would lose its last
    // local reference on return, leaving the caller a dangling pointer.
    if (!pParent) world.m_keep.emplace_back(out.Get());
    return out.Get();
}

void MixedTimelineEvents(benchmark::State& state)
{
    World world;
    auto* pTimeline = static_cast<VnSgTimelineNode*>(MakeInstance<VnDefTimelineNode>(world, nullptr, "Tl"));
    pTimeline->SetDisableAtEnd(false);
    auto* pPath = static_cast<VnSgSplineNode*>(MakeInstance<VnDefSplineNode>(world, nullptr, "Path"));
    for (int i = 0; i < 4; ++i) {
        VnSgTransformNode* pWay =
            MakeInstance<VnDefSplineElementNode>(world, pPath, "Way" + std::to_string(i))->AsTransformNode();
        // The four points zigzag through (0,0), (3,1), (6,0) and (9,1). Their world matrices are
        // brought up to date before the spline is rebuilt from them.
        pWay->GetLocalMatrixForEdit()->SetTranslation(static_cast<float>(i) * 3.0f, static_cast<float>(i % 2), 0.0f);
        pWay->UpdateWorldMatrix();
        pWay->SyncWorldMatrixBuffers();
    }
    pPath->Rebuild();
    VnTNodeRef<VnSgTransformNode> mover(new VnSgTransformNode());
    VnTNodeRef<VnSgTransformNode> place(new VnSgTransformNode());
    world.m_keep.emplace_back(mover.Get());
    world.m_keep.emplace_back(place.Get());
    VnSgTransformNode* pMover = mover.Get();
    VnSgTransformNode* pPlace = place.Get();
    VnSgNode* pCamera = MakeInstance<VnDefCameraNode>(world, nullptr, "Cam");
    VnTNodeRef<VnSgAudioNode> sound(new VnSgAudioNode());
    world.m_keep.emplace_back(sound.Get());
    for (int i = 0; i < kEvents; ++i) {
        const std::string name = "Ev" + std::to_string(i);
        VnSgNode* pEvent = nullptr;
        // Each kind gets 200 events. Since 50 is a multiple of 5, a start time belongs to one
        // kind: shakes start at 0.0, 0.5, 1.0 and so on. A window spans five neighbouring starts,
        // so about 20 events of each kind are open together.
        switch (i % 5) {
        case 0: {
            pEvent = MakeInstance<VnDefTimeLineEvent_CameraShake>(world, pTimeline, name);
            auto* pShake = static_cast<VnSgTimeLineEvent_CameraShake*>(pEvent);
            pShake->m_vTranslationAmplitude = VnVector4(0.1f, 0.1f, 0.0f, 0.0f);
            // Lead-in and lead-out fit in the 0.5 duration set below, leaving 0.3 between them.
            pShake->m_fLeadInTime = 0.1f;
            pShake->m_fLeadOutTime = 0.1f;
            break;
        }
        case 1: {
            pEvent = MakeInstance<VnDefTimeLineEvent_FollowPath>(world, pTimeline, name);
            auto* pFollow = static_cast<VnSgTimeLineEvent_FollowPath*>(pEvent);
            pFollow->m_path = pPath;
            pFollow->m_object = pMover;
            pFollow->m_uiBlend = VN_BLEND_SINE;
            break;
        }
        case 2: {
            pEvent = MakeInstance<VnDefTimeLineEvent_CameraCutStatic>(world, pTimeline, name);
            auto* pCut = static_cast<VnSgTimeLineEvent_CameraCutStatic*>(pEvent);
            pCut->m_camera = pCamera;
            pCut->m_cameraTransform = pPlace;
            pCut->m_uiRestoreCamera = 0;
            break;
        }
        case 3: {
            pEvent = MakeInstance<VnDefTimeLineEvent_Audio>(world, pTimeline, name);
            auto* pAudio = static_cast<VnSgTimeLineEvent_Audio*>(pEvent);
            pAudio->m_sound = sound.Get();
            pAudio->m_location = pPlace;
            pAudio->m_fLeadInTime = 0.1f;
            pAudio->m_fLeadOutTime = 0.1f;
            break;
        }
        default:
            pEvent = MakeInstance<VnDefTimeLineEvent_Attribute>(world, pTimeline, name);
            break;
        }
        // The cast is unchecked, so every case above must create an event derived from this base.
        // Timing is set on the instance because MakeInstance gives the definition only its name.
        auto* pTimed = static_cast<VnSgTimeLineEventNodeBase*>(pEvent);
        pTimed->SetStart(static_cast<float>(i % 50) * 0.1f);
        pTimed->SetDuration(0.5f);
    }
    pTimeline->ComputeDuration();
    for (auto _ : state) pTimeline->UpdateTree(VN_UPDATE_MASK);
    // Divides by all 1,000 events, open or not, so the figure is an average over the five kinds
    // and the idle events too.
    state.counters["per_event"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEvents,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(MixedTimelineEvents)->Unit(benchmark::kMicrosecond);
} // namespace
