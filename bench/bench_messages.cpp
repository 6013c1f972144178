// Delayed messages: post 100,000 messages with delays, then deliver them all
// with one Update once they are due.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/object/VnMessage.h"
#include "core/object/VnMessageManager.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnSeams.h"
#include "tests/support/engine/VnTestClock.h"

namespace
{

// Times a message manager that takes 100,000 messages for one node and hands them all over in a
// single Update, once a test clock has been moved past their due times. The three benchmarks
// differ just in the delay pattern given to PostAndDeliver. Each iteration winds the clock back,
// so the same manager, node and delays serve the next one.
class CountingNode : public VnNodeBase
{
public:
    void OnMessage(VnMessage& message) override { m_uiSum += message.GetParameter(); }
    // Needs 64 bits: one iteration adds 0 to 99,999, which is 4,999,950,000.
    uint64_t m_uiSum = 0;
};

constexpr int kMessages = 100000;

// Delays: 0 all equal (posting order decides), 1 rising, 2 scattered.
void PostAndDeliver(benchmark::State& state, int iPattern)
{
    VnTestClock clock(1000.0);
    // The manager is created under this clock, and the clock is a local, so ResetAll must run
    // before the function returns.
    VnSeams::SetTime(&clock);
    VnMessageManager* pManager = new VnMessageManager();
    pManager->SetExtFlagBits(VN_EF_PERSISTENT);
    pManager->Open();
    VnNodeRef node(new CountingNode());
    std::vector<float> delays(kMessages);
    uint32_t uiSeed = 12345;
    for (int i = 0; i < kMessages; ++i) {
        // Unsigned arithmetic wraps, and the seed is fixed, so every run gets the same delays.
        uiSeed = uiSeed * 1664525u + 1013904223u;
        switch (iPattern) {
        case 0:
            delays[static_cast<size_t>(i)] = 0.5f;
            break;
        case 1:
            // Runs from 0.1 up to about 1.1 seconds, within the two seconds the clock is moved.
            delays[static_cast<size_t>(i)] = 0.1f + 0.00001f * static_cast<float>(i);
            break;
        default:
            // The shift leaves 24 bits, which a float holds exactly; dividing by 2 to the 24th
            // gives 0 up to but not including 1.
            delays[static_cast<size_t>(i)] = 0.1f + static_cast<float>(uiSeed >> 8) / 16777216.0f;
            break;
        }
    }

    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            VnMessage* pRecord = pManager->CreateMessage();
            pRecord->SetTime(1000, delays[static_cast<size_t>(i)]);
            pRecord->SetTarget(node.Get());
            pRecord->SetParameter(static_cast<uint32_t>(i));
            pManager->Post(pRecord);
        }
        // The latest message is due at about 1001.1, so one Update at 1002 must deliver them all.
        // The pending count is checked afterwards, since leftovers would make the timing
        // meaningless.
        clock.m_dNow = 1002.0;
        pManager->Update();
        clock.m_dNow = 1000.0;
        if (pManager->GetPendingCount() != 0) state.SkipWithError("messages left pending");
    }
    benchmark::DoNotOptimize(static_cast<CountingNode*>(node.Get())->m_uiSum);
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.counters["pool_overflows"] = static_cast<double>(pManager->GetPoolOverflowCount());

    node = nullptr;
    pManager->Close();
    delete pManager;
    VnSeams::ResetAll();
}

void BM_Messages_EqualDelays(benchmark::State& state) { PostAndDeliver(state, 0); }
void BM_Messages_RisingDelays(benchmark::State& state) { PostAndDeliver(state, 1); }
void BM_Messages_ScatteredDelays(benchmark::State& state) { PostAndDeliver(state, 2); }

} // namespace

BENCHMARK(BM_Messages_EqualDelays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Messages_RisingDelays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Messages_ScatteredDelays)->Unit(benchmark::kMillisecond);
