// The game rules' costs: a checkpoint of a level with 2,000 saved nodes (20
// rooms of 100, marked by one save node each) built and written as text, saved
// whole through the replaced file (with its flush to disk) and loaded (read,
// parse, every node's state given back); a long subtitle line laid out; the
// objectives evaluated.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnTypeRecord.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/rules/VnGameDocuments.h"
#include "game/rules/VnGameRulesTypes.h"
#include "game/rules/VnSaveNodes.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestSavedThing.h"
#include "tests/support/engine/VnTestUserHome.h"

namespace
{
constexpr int kRooms = 20;
constexpr int kPerRoom = 100; // the room and 99 things beside its save node

class Level
{
public:
    Level()
    {
        VnTestStartTypes(
            m_app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterGameRulesTypes, VnTestRegisterSavedThing});
        m_pGame = VnAdventureGameManager::GetInstance();
        m_pGame->SetEpisodeAct(1, 2);
        for (int r = 0; r < kRooms; ++r) {
            auto* pRoom = Make<VnTestSavedThing>("TSTS", ("Room" + std::to_string(r)).c_str(), nullptr);
            auto* pSave = Make<VnSgSaveNode>("VSVS", "Save", pRoom);
            pSave->SetBaseFlagBits(VN_BF_SERIALISE);
            pSave->m_uiFlags = VnSgSaveNode::SAVE_SIBLINGS;
            for (int i = 1; i < kPerRoom; ++i) {
                auto* pThing = Make<VnTestSavedThing>(
                    "TSTS", ("Thing" + std::to_string(r) + "_" + std::to_string(i)).c_str(), pRoom);
                pThing->m_iOpened = i & 1;
            }
        }
    }
    ~Level()
    {
        for (VnNodeRef& node : m_nodes) node->Unlink(1, 1);
        m_nodes.clear();
        VnTestRegistryEnd(m_app.get());
    }
    template <class T>
    T* Make(const char* pcClass, const char* pcName, VnSgNode* pParent)
    {
        auto* p = static_cast<T*>(
            m_pGame->CreateNodeOfClass(VnMakeClassId(pcClass[0], pcClass[1], pcClass[2], pcClass[3]), 1));
        p->SetName(pcName);
        if (pParent) pParent->AddChild(p);
        m_nodes.emplace_back(p);
        return p;
    }

    VnTestUserHome m_home;
    std::unique_ptr<VnApplication> m_app;
    VnAdventureGameManager* m_pGame = nullptr;
    std::vector<VnNodeRef> m_nodes;
};
} // namespace

void BM_CheckpointBuild2000(benchmark::State& state)
{
    Level level;
    size_t uiBytes = 0;
    for (auto _ : state) {
        VnXmlDocument document;
        level.m_pGame->GetSavedGames().BuildSaveData(document);
        VnStringStream stream("save");
        document.Save(&stream);
        uiBytes = stream.GetText().GetLength();
    }
    state.counters["bytes"] = static_cast<double>(uiBytes);
}
BENCHMARK(BM_CheckpointBuild2000)->Unit(benchmark::kMillisecond);

void BM_CheckpointSave2000(benchmark::State& state)
{
    Level level;
    for (auto _ : state) benchmark::DoNotOptimize(level.m_pGame->GetSavedGames().SaveCheckpoint(0));
}
BENCHMARK(BM_CheckpointSave2000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_CheckpointLoad2000(benchmark::State& state)
{
    Level level;
    level.m_pGame->GetSavedGames().SaveCheckpoint(0);
    const std::string path = level.m_pGame->GetSavedGames().GetPath(-1, 1);
    // Every thing's state is changed here and must come back from the file.
    auto* pThing = static_cast<VnTestSavedThing*>(level.m_nodes[3].Get());
    const int32_t iSaved = pThing->m_iOpened;
    for (VnNodeRef& node : level.m_nodes)
        if (node->GetTypeRecord() == VnTestSavedThing::ms_pTypeRecord)
            static_cast<VnTestSavedThing*>(node.Get())->m_iOpened = 7;
    for (auto _ : state) {
        auto document = std::make_unique<VnXmlDocument>();
        VnLoadGameDocument(path, *document);
        level.m_pGame->GetSavedGames().BeginApply(std::move(document));
        level.m_pGame->GetSavedGames().EndApply();
    }
    if (pThing->m_iOpened != iSaved) state.SkipWithError("the saved state did not come back");
}
BENCHMARK(BM_CheckpointLoad2000)->Unit(benchmark::kMillisecond);

// A subtitle line of 200 characters queued (the full stop, the line breaks and
// the ring slot) and its slot freed again.
void BM_SubtitleLayout200(benchmark::State& state)
{
    VnAdventureGame_NarrativeManager narrative;
    std::string line;
    while (line.size() < 200) line += "The gate will not open. Find another way! ";
    line.resize(199);
    line += '?';
    for (auto _ : state) {
        benchmark::DoNotOptimize(narrative.AddSubtitle(line.c_str(), 0.0f, 1.0f, nullptr, 1));
        narrative.SkipAllSubtitles();
        narrative.UpdateFrame(0.0f);
    }
}
BENCHMARK(BM_SubtitleLayout200)->Unit(benchmark::kMicrosecond);

// 200 active objectives of three parts each, every one evaluated after a
// script sets one part's state.
void BM_ObjectiveEvaluation200(benchmark::State& state)
{
    VnAdventureGame_ObjectivesManager objectives;
    for (int i = 0; i < 200; ++i) {
        VnAdventureGame_Objective objective;
        objective.m_id = ("OBJ_" + std::to_string(i)).c_str();
        objective.m_uiState = VN_OBJECTIVE_ACTIVE;
        for (int k = 0; k < 3; ++k) {
            VnAdventureGame_Objective part;
            part.m_id = ("PART_" + std::to_string(i) + "_" + std::to_string(k)).c_str();
            part.m_uiState = k == 0 ? VN_OBJECTIVE_COMPLETE : VN_OBJECTIVE_ACTIVE;
            objective.m_subObjectives.AddCopy(part);
        }
        objectives.GetGlobalObjectives().AddCopy(objective);
    }
    uint32_t uiState = VN_OBJECTIVE_ACTIVE;
    for (auto _ : state) {
        // The last objective's first part: the find walks the whole list first.
        objectives.SetGlobalObjectiveState("PART_199_0", uiState);
        uiState = uiState == VN_OBJECTIVE_ACTIVE ? VN_OBJECTIVE_COMPLETE : VN_OBJECTIVE_ACTIVE;
    }
}
BENCHMARK(BM_ObjectiveEvaluation200)->Unit(benchmark::kMicrosecond);
