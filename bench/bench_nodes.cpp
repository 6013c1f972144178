// Node model hot paths: finding a node by name among many, and taking and
// dropping a counted reference (beside a std::shared_ptr copy).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeRef.h"
#include "core/object/VnTypeRecord.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
// Times three ways of looking up a node among 10,000, and the copying of a node reference against
// that of a shared pointer. Each lookup benchmark builds a World, which sets up the type registry
// and one manager, reached through this pointer, and fills the manager with named nodes. The
// registry and the pointer are global, so two Worlds must not overlap. The reference benchmarks
// need no World.
VnManagerBase* g_pBenchManager = nullptr;

class BenchDef : public VnNodeBase
{
    VN_DECLARE_TYPE(BenchDef)

public:
    // The link is a member of the node itself, so a node can sit in just one list through it.
    ManagerLink* GetDefListLink() override { return &m_link; }
    ManagerLink m_link;
};

// A registry with one manager holding iCount named definitions.
struct World
{
    explicit World(int iCount)
    {
        // Type records are shared by the whole process; this removes what an earlier World or
        // benchmark left.
        VnTypeRecord::DestroyAll();
        pApp = new VnApplicationBase();
        VnRegisterCoreTypes();
        // The manager's type and the node type name the same pointer, which ties the nodes to
        // their manager. Both are registered before InstantiateTypes runs, and the pointer is used
        // only after it.
        VnTypeRecord::AddManagerType(nullptr, "BenchManager", &VnManagerBase::ms_pTypeRecord, VN_CLASSID("VBMG"),
                                     &g_pBenchManager, 200, &VnManagerBase::CreateObject);
        VnTypeRecord::AddNodeType(&BenchDef::ms_pTypeRecord, "BenchDef", &VnNodeBase::ms_pTypeRecord,
                                  VN_CLASSID("VBDF"), &g_pBenchManager, 96, &BenchDef::CreateObject);
        pApp->InstantiateTypes();
        char acName[64];
        for (int i = 0; i < iCount; ++i) {
            // A hundred props to a room: node 5000 is Level/Room50/Prop5000.
            std::snprintf(acName, sizeof(acName), "Level/Room%d/Prop%d", i / 100, i);
            VnNodeRef node(new BenchDef());
            node->SetName(acName);
            g_pBenchManager->AddDefNodeLast(node);
            nodes.push_back(node);
        }
    }
    ~World()
    {
        // The World's own references are dropped while the registry still stands; the application
        // is deleted last.
        nodes.clear();
        VnTestRegistryEnd(pApp);
        delete pApp;
    }
    VnApplicationBase* pApp;
    std::vector<VnNodeRef> nodes;
};

void BM_FindDefNodeByName(benchmark::State& state)
{
    World world(10000);
    char acName[64];
    // Written in lower case while the stored names have capitals, so a hit requires a match that
    // ignores case. The arguments 5000 and 9999 ask for a middle node and the last one added.
    std::snprintf(acName, sizeof(acName), "level/room%d/prop%d", static_cast<int>(state.range(0)) / 100,
                  static_cast<int>(state.range(0)));
    // Declared after the World and so destroyed before it, dropping its reference while the
    // registry still exists.
    VnNodeRef found;
    for (auto _ : state) {
        g_pBenchManager->FindDefNodeByName(found, acName);
        benchmark::DoNotOptimize(found.Get());
    }
    if (!found) state.SkipWithError("not found");
}
BENCHMARK(BM_FindDefNodeByName)->Arg(5000)->Arg(9999);

// Asks for the last node added by its full name, but without saying which manager holds it.
void BM_ApplicationFindNodeByName(benchmark::State& state)
{
    World world(10000);
    VnNodeRef found;
    for (auto _ : state) {
        world.pApp->FindNodeByName(found, "Level/Room99/Prop9999");
        benchmark::DoNotOptimize(found.Get());
    }
}
BENCHMARK(BM_ApplicationFindNodeByName);

// Gives the last part of the name alone, without level or room, and again in lower case.
void BM_FindDefNodeByLeafName(benchmark::State& state)
{
    World world(10000);
    VnNodeRef found;
    for (auto _ : state) {
        g_pBenchManager->FindDefNodeByLeafName(found, "prop9999");
        benchmark::DoNotOptimize(found.Get());
    }
}
BENCHMARK(BM_FindDefNodeByLeafName);

void BM_NodeRefCopyRelease(benchmark::State& state)
{
    // Keeps one reference throughout, so dropping the copy in the loop never deletes the node and
    // no deletion is timed.
    VnNodeRef held(new BenchDef());
    for (auto _ : state) {
        VnNodeRef copy(held);
        benchmark::DoNotOptimize(copy.Get());
    }
    // The node has no manager and no application: its last release deletes it.
}
BENCHMARK(BM_NodeRefCopyRelease);

void BM_SharedPtrCopyRelease(benchmark::State& state)
{
    // Held outside the loop like the node above: the count goes from 1 to 2 and back, and the int
    // is not freed.
    auto held = std::make_shared<int>(1);
    for (auto _ : state) {
        std::shared_ptr<int> copy(held);
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_SharedPtrCopyRelease);
} // namespace
