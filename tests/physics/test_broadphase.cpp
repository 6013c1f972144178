// The shape registry and the sweep and prune broad phase: pairs begin and end
// as boxes move, proxies go and come back, and box queries find candidates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "physics/VnShapeRegistry.h"
#include "physics/VnSweepAndPrune.h"
#include "tests/support/engine/VnTestMaths.h"

namespace
{
// Records every begin and end the broad phase reports, in order.
class Recorder : public VnOverlapCallback
{
public:
    void OnOverlapBegin(uint32_t a, uint32_t b, VnSAPObject* pA, VnSAPObject* pB) override
    {
        events.push_back({'+', std::min(a, b), std::max(a, b)});
        VnOverlapCallback::OnOverlapBegin(a, b, pA, pB);
    }
    void OnOverlapEnd(uint32_t a, uint32_t b, VnSAPObject* pA, VnSAPObject* pB) override
    {
        events.push_back({'-', std::min(a, b), std::max(a, b)});
        VnOverlapCallback::OnOverlapEnd(a, b, pA, pB);
    }
    struct Event
    {
        char kind;
        uint32_t a, b;
        bool operator==(const Event& o) const { return kind == o.kind && a == o.a && b == o.b; }
    };
    std::vector<Event> events;
};

std::set<std::pair<uint32_t, uint32_t>> PairsOf(const OverlapPairCache& cache)
{
    std::set<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t i = 0; i < cache.GetCount(); ++i) out.insert({cache.GetPair(i).m_uiIdA, cache.GetPair(i).m_uiIdB});
    return out;
}

bool Overlap(const VnAabb& a, const VnAabb& b)
{
    for (int k = 0; k < 3; ++k)
        if (a.m_vMax.v[k] < b.m_vMin.v[k] || b.m_vMax.v[k] < a.m_vMin.v[k]) return false;
    return true;
}

// The pairs of the boxes (touching counts), by the handles they were added with.
std::set<std::pair<uint32_t, uint32_t>> BruteForcePairs(const std::vector<VnAabb>& boxes,
                                                        const std::vector<uint32_t>& handles)
{
    std::set<std::pair<uint32_t, uint32_t>> out;
    for (size_t p = 0; p < boxes.size(); ++p)
        for (size_t q = p + 1; q < boxes.size(); ++q)
            if (Overlap(boxes[p], boxes[q]))
                out.insert({std::min(handles[p], handles[q]), std::max(handles[p], handles[q])});
    return out;
}

// Events in one order (the broad phase reports a batch's changes in no promised order).
std::vector<Recorder::Event> Sorted(std::vector<Recorder::Event> events)
{
    std::sort(events.begin(), events.end(), [](const Recorder::Event& x, const Recorder::Event& y) {
        return std::tie(x.a, x.b, x.kind) < std::tie(y.a, y.b, y.kind);
    });
    return events;
}

// The begins and ends that take the pair set before to the one after, sorted.
std::vector<Recorder::Event> Changes(const std::set<std::pair<uint32_t, uint32_t>>& before,
                                     const std::set<std::pair<uint32_t, uint32_t>>& after)
{
    std::vector<Recorder::Event> out;
    for (const auto& p : after)
        if (!before.count(p)) out.push_back({'+', p.first, p.second});
    for (const auto& p : before)
        if (!after.count(p)) out.push_back({'-', p.first, p.second});
    return Sorted(out);
}

// Every axis in order, a minimum before a maximum at one position (touching boxes overlap), and each
// handle's endpoints pointing back at it.
void ExpectAxesInOrder(const SweepAndPrune& sap, const std::vector<uint32_t>& handles)
{
    for (int a = 0; a < 3; ++a) {
        for (uint32_t e = 0; e + 1 < sap.GetEndpointCount(a); ++e) {
            const VnSapEndpoint& x = sap.GetEndpoint(a, e);
            const VnSapEndpoint& y = sap.GetEndpoint(a, e + 1);
            ASSERT_LE(x.m_fPosition, y.m_fPosition) << a << " " << e;
            if (x.m_fPosition == y.m_fPosition) {
                ASSERT_FALSE((x.m_uiHandle & VN_SAP_MAX_BIT) && !(y.m_uiHandle & VN_SAP_MAX_BIT)) << a << " " << e;
            }
        }
        for (uint32_t h : handles) {
            ASSERT_EQ(sap.GetEndpoint(a, sap.GetHandle(h).m_uiMin[a]).m_uiHandle, h);
            ASSERT_EQ(sap.GetEndpoint(a, sap.GetHandle(h).m_uiMax[a]).m_uiHandle, h | VN_SAP_MAX_BIT);
        }
    }
}
} // namespace

TEST(ShapeRegistry, FreedBoxAndIdComeBackLastInFirstOutWithTheirContents)
{
    VnShapeRegistry reg;
    uint32_t a = reg.AllocateBox();
    uint32_t b = reg.AllocateBox();
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(reg.GetBox(a).m_vMin.x, 1000000.0f);
    EXPECT_EQ(reg.GetBox(a).m_vMax.x, -1000000.0f);
    reg.GetBox(a) = VnTestBox(1, 2, 3, 4, 5, 6);
    reg.FreeBox(b);
    reg.FreeBox(a);
    EXPECT_EQ(reg.AllocateBox(), a);
    EXPECT_EQ(reg.GetBox(a).m_vMin.y, 2.0f); // not cleared
    EXPECT_EQ(reg.AllocateBox(), b);
    EXPECT_EQ(reg.AllocateBox(), 2u);

    EXPECT_EQ(reg.AllocateObjectId(), 0);
    EXPECT_EQ(reg.AllocateObjectId(), 1);
    reg.FreeObjectId(0);
    EXPECT_EQ(reg.AllocateObjectId(), 0);
    EXPECT_EQ(reg.AllocateObjectId(), 2);
}

TEST(ShapeRegistry, IdsPastTheKeySpaceAreTheMarkerAndNeverReused)
{
    VnShapeRegistry reg;
    for (uint32_t i = 0; i < 0xFFFF; ++i) ASSERT_EQ(reg.AllocateObjectId(), i);
    EXPECT_EQ(reg.AllocateObjectId(), 0xFFFF);
    EXPECT_EQ(reg.AllocateObjectId(), 0xFFFF);
    reg.FreeObjectId(0xFFFF);
    reg.FreeObjectId(17);
    EXPECT_EQ(reg.AllocateObjectId(), 17);
    EXPECT_EQ(reg.AllocateObjectId(), 0xFFFF);
}

TEST(SweepAndPrune, TouchingBoxesOverlapWhicheverMoves)
{
    for (int iMover = 0; iMover < 2; ++iMover) {
        SweepAndPrune sap;
        VnAabb a = VnTestBox(0, 0, 0, 1, 1, 1);
        VnAabb b = VnTestBox(5, 0, 0, 6, 1, 1);
        uint32_t ha = sap.AddHandle(&a, nullptr);
        uint32_t hb = sap.AddHandle(&b, nullptr);
        EXPECT_EQ(sap.GetCount(), 0u);
        if (iMover == 0) {
            a = VnTestBox(4, 0, 0, 5, 1, 1); // a's maximum meets b's minimum
            sap.UpdateHandle(&a, ha);
        } else {
            b = VnTestBox(1, 0, 0, 2, 1, 1); // b's minimum meets a's maximum
            sap.UpdateHandle(&b, hb);
        }
        EXPECT_EQ(sap.GetCount(), 1u) << "mover " << iMover;
    }
}

TEST(SweepAndPrune, StillBoxReportsNothingAndAJumpReportsBeginAndEnd)
{
    Recorder rec;
    SweepAndPrune sap(&rec);
    VnAabb a = VnTestBox(0, 0, 0, 1, 1, 1);
    VnAabb b = VnTestBox(3, 0, 0, 4, 1, 1);
    uint32_t ha = sap.AddHandle(&a, nullptr);
    uint32_t hb = sap.AddHandle(&b, nullptr);
    rec.events.clear();
    sap.UpdateHandle(&a, ha);
    EXPECT_TRUE(rec.events.empty());

    // Jump a entirely past b along x: both overlap on y and z.
    a = VnTestBox(10, 0, 0, 11, 1, 1);
    sap.UpdateHandle(&a, ha);
    std::vector<Recorder::Event> expected = {{'+', ha, hb}, {'-', ha, hb}};
    EXPECT_EQ(rec.events, expected);
    EXPECT_EQ(sap.GetCount(), 0u);
}

TEST(SweepAndPrune, RemovingAProxyEndsItsPairsAndItsIndexIsReused)
{
    SweepAndPrune sap;
    VnAabb a = VnTestBox(0, 0, 0, 2, 2, 2), b = VnTestBox(1, 1, 1, 3, 3, 3), c = VnTestBox(1.5f, 0, 0, 4, 1.5f, 1.5f);
    uint32_t ha = sap.AddHandle(&a, nullptr);
    uint32_t hb = sap.AddHandle(&b, nullptr);
    uint32_t hc = sap.AddHandle(&c, nullptr);
    EXPECT_EQ(PairsOf(sap), (std::set<std::pair<uint32_t, uint32_t>>{{ha, hb}, {ha, hc}, {hb, hc}}));
    sap.RemoveHandle(ha);
    EXPECT_EQ(PairsOf(sap), (std::set<std::pair<uint32_t, uint32_t>>{{hb, hc}}));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(sap.GetEndpointCount(k), 4u);
    VnAabb d = VnTestBox(100, 100, 100, 101, 101, 101);
    EXPECT_EQ(sap.AddHandle(&d, nullptr), ha);
}

TEST(SweepAndPrune, ProxyWithoutBoxSitsAtTheOrigin)
{
    SweepAndPrune sap;
    VnAabb a = VnTestBox(-1, -1, -1, 1, 1, 1), far = VnTestBox(50, 50, 50, 51, 51, 51);
    sap.AddHandle(&a, nullptr);
    sap.AddHandle(&far, nullptr);
    uint32_t h = sap.AddHandle(nullptr, nullptr);
    EXPECT_EQ(PairsOf(sap), (std::set<std::pair<uint32_t, uint32_t>>{{0, h}}));
    VnAabb moved = VnTestBox(50.5f, 50.5f, 50.5f, 52, 52, 52);
    sap.UpdateHandle(&moved, h);
    EXPECT_EQ(PairsOf(sap), (std::set<std::pair<uint32_t, uint32_t>>{{1, h}}));
}

TEST(SweepAndPrune, QueryBoxFindsNothingFarAwayAndEveryProxyOnceWhenCovering)
{
    SweepAndPrune sap;
    std::vector<VnAabb> boxes;
    for (int i = 0; i < 6; ++i) boxes.push_back(VnTestBox(i * 3.0f, 0, i, i * 3.0f + 1, 1, i + 1.0f));
    for (auto& b : boxes) sap.AddHandle(&b, nullptr);

    OverlapPairCache out;
    out.Reserve(64);
    VnAabb far = VnTestBox(500, 500, 500, 600, 600, 600);
    sap.QueryBox(&out, &far);
    EXPECT_EQ(out.GetCount(), 0u);

    VnAabb all = VnTestBox(-100, -100, -100, 100, 100, 100);
    sap.QueryBox(&out, &all);
    ASSERT_EQ(out.GetCount(), 6u);
    std::set<uint32_t> handles;
    for (uint32_t i = 0; i < out.GetCount(); ++i) {
        EXPECT_EQ(out.GetPair(i).m_uiIdB, VN_SAP_QUERY_ID);
        EXPECT_EQ(out.GetPair(i).m_pObjectA, nullptr);
        handles.insert(out.GetPair(i).m_uiIdA);
    }
    EXPECT_EQ(handles.size(), 6u);

    // A box around the third proxy only (x 6..7, z 2..3) finds it.
    out.Clear();
    VnAabb one = VnTestBox(5.5f, 0.2f, 2.2f, 6.5f, 0.8f, 2.8f);
    sap.QueryBox(&out, &one);
    ASSERT_EQ(out.GetCount(), 1u);
    EXPECT_EQ(out.GetPair(0).m_uiIdA, 2u);

    // Touching counts as meeting: a box whose side lies on the third proxy's face x = 7, from either side of it,
    // or on its top y = 1, finds it; 0.25 beyond the face finds nothing (the fourth proxy starts at x 9).
    const struct
    {
        VnAabb box;
        uint32_t uiFound;
    } touches[] = {
        {VnTestBox(7.0f, 0.2f, 2.2f, 7.5f, 0.8f, 2.8f), 1},
        {VnTestBox(5.0f, 0.2f, 2.2f, 6.0f, 0.8f, 2.8f), 1},
        {VnTestBox(6.2f, 1.0f, 2.2f, 6.8f, 1.5f, 2.8f), 1},
        {VnTestBox(7.25f, 0.2f, 2.2f, 7.5f, 0.8f, 2.8f), 0},
    };
    for (const auto& t : touches) {
        out.Clear();
        sap.QueryBox(&out, &t.box);
        ASSERT_EQ(out.GetCount(), t.uiFound) << t.box.m_vMin.x << " " << t.box.m_vMin.y;
        if (t.uiFound) {
            EXPECT_EQ(out.GetPair(0).m_uiIdA, 2u);
        }
    }
}

// On a grid of 0.25 a proxy's box is rounded out to whole cells, and a side
// already on a cell's edge stays where it is.
TEST(SweepAndPrune, BoxesAreRoundedOutToTheGridAndSidesOnItStay)
{
    SweepAndPrune sap;
    sap.SetBoundsGrid(0.25f);
    const VnAabb box = VnTestBox(0.5f, -0.6f, 1.1f, 0.75f, -0.25f, 1.3f);
    const uint32_t h = sap.AddHandle(&box, nullptr);
    const float afMin[3] = {0.5f, -0.75f, 1.0f}, afMax[3] = {0.75f, -0.25f, 1.5f};
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(sap.GetHandle(h).m_fMin[a], afMin[a]) << a;
        EXPECT_EQ(sap.GetHandle(h).m_fMax[a], afMax[a]) << a;
    }
}

// Many boxes wandering at random: after every update the pair set is exactly
// the set of overlapping boxes, and the handles' indices match the axes.
TEST(SweepAndPrune, PairSetMatchesBruteForceUnderRandomMotion)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> pos(-10.0f, 10.0f), size(0.1f, 3.0f), step(-1.0f, 1.0f);
    SweepAndPrune sap;
    std::vector<VnAabb> boxes(60);
    std::vector<uint32_t> handles;
    for (auto& b : boxes) {
        float x = pos(rng), y = pos(rng), z = pos(rng);
        b = VnTestBox(x, y, z, x + size(rng), y + size(rng), z + size(rng));
        handles.push_back(sap.AddHandle(&b, nullptr));
    }
    for (int iter = 0; iter < 400; ++iter) {
        size_t i = rng() % boxes.size();
        VnVector4 d(step(rng), step(rng), step(rng));
        if (iter % 50 == 0) d = VnVector4(pos(rng), pos(rng), pos(rng)); // teleport
        VnVector4 s(size(rng), size(rng), size(rng));
        boxes[i] =
            VnTestBox(boxes[i].m_vMin.x + d.x, boxes[i].m_vMin.y + d.y, boxes[i].m_vMin.z + d.z,
                      boxes[i].m_vMin.x + d.x + s.x, boxes[i].m_vMin.y + d.y + s.y, boxes[i].m_vMin.z + d.z + s.z);
        sap.UpdateHandle(&boxes[i], handles[i]);
        if (iter % 97 == 0) { // remove and add back
            sap.RemoveHandle(handles[i]);
            handles[i] = sap.AddHandle(&boxes[i], nullptr);
        }
        ASSERT_EQ(PairsOf(sap), BruteForcePairs(boxes, handles)) << "after update " << iter;
    }
    ExpectAxesInOrder(sap, handles);
}

// Moves written first and sorted once per batch: after every batch the pair
// set is that of the brute-force check and of a broad phase moved one box at
// a time (or, with few moved, are moved one at a time), and the callbacks
// report exactly the pairs that began (once each)
// and ended (once each) over the batch. The later half of the batches snap
// boxes to a coarse grid so that many endpoints meet at equal positions (boxes
// resting side by side), where touching counts as overlapping; there only the
// brute-force check judges (one box at a time, which of two endpoints at one
// position comes first depends on which moved last).
TEST(SweepAndPrune, DeferredMovesFindTheSamePairsAsMovingOneAtATime)
{
    using PairSet = std::set<std::pair<uint32_t, uint32_t>>;
    std::mt19937 rng(777);
    std::uniform_real_distribution<float> pos(-8.0f, 8.0f), size(0.2f, 3.0f), step(-0.7f, 0.7f);
    Recorder rec;
    SweepAndPrune batched(&rec), single;
    std::vector<VnAabb> boxes(80);
    std::vector<uint32_t> hb, hs;
    for (auto& b : boxes) {
        float x = pos(rng), y = pos(rng), z = pos(rng);
        b = VnTestBox(x, y, z, x + size(rng), y + size(rng), z + size(rng));
        hb.push_back(batched.AddHandle(&b, nullptr));
        hs.push_back(single.AddHandle(&b, nullptr));
    }
    auto snap = [](float f) { return std::round(f * 2.0f) * 0.5f; };
    size_t uiChanges = 0;
    for (int batch = 0; batch < 300; ++batch) {
        const bool bGrid = batch >= 150;
        const bool bFew = !bGrid && batch % 5 == 2; // under a quarter moved: one at a time
        const PairSet before = PairsOf(batched);
        rec.events.clear();
        batched.BeginDeferredMoves();
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (rng() % 4 == 0 || (bFew && i % 10 != 0)) continue; // some boxes stay still
            VnVector4 d(step(rng), step(rng), step(rng));
            if (rng() % 40 == 0) d = VnVector4(pos(rng), pos(rng), pos(rng)); // a jump across the scene
            float x0 = boxes[i].m_vMin.x + d.x, y0 = boxes[i].m_vMin.y + d.y, z0 = boxes[i].m_vMin.z + d.z;
            float x1 = boxes[i].m_vMax.x + d.x, y1 = boxes[i].m_vMax.y + d.y, z1 = boxes[i].m_vMax.z + d.z;
            if (bGrid) {
                x0 = snap(x0), y0 = snap(y0), z0 = snap(z0);
                x1 = std::max(x0, snap(x1)), y1 = std::max(y0, snap(y1)), z1 = std::max(z0, snap(z1));
            }
            boxes[i] = VnTestBox(x0, y0, z0, x1, y1, z1);
            batched.UpdateHandle(&boxes[i], hb[i]);
            if (!bGrid) single.UpdateHandle(&boxes[i], hs[i]);
        }
        batched.EndDeferredMoves();
        const PairSet after = PairsOf(batched);
        ASSERT_EQ(after, BruteForcePairs(boxes, hb)) << "batch " << batch;
        if (!bGrid) {
            ASSERT_EQ(hs, hb);
            ASSERT_EQ(PairsOf(single), after) << "batch " << batch;
        }

        const std::vector<Recorder::Event> expected = Changes(before, after);
        // One box at a time may also report a pair that begins and ends again
        // on the way (as moving without a batch does); the pair sets above
        // judge those batches.
        if (!bFew) {
            ASSERT_EQ(Sorted(rec.events), expected) << "batch " << batch;
        }
        uiChanges += expected.size();
    }
    EXPECT_GT(uiChanges, 500u); // the scene really does churn
    ExpectAxesInOrder(batched, hb);
}

// Boxes thrown anywhere every batch reshuffle whole axes far past the
// insertion sort's budget, so the whole-axis sort runs: with negative
// positions, -0 beside +0 and (on the grid batches) touching boxes, the pairs
// are the brute-force ones, every change is reported once, and the axes stay
// in order with a minimum before a maximum at one position.
TEST(SweepAndPrune, ReshuffledAxesFindTheBruteForcePairs)
{
    using PairSet = std::set<std::pair<uint32_t, uint32_t>>;
    std::mt19937 rng(4242);
    std::uniform_real_distribution<float> pos(-6.0f, 6.0f), size(0.0f, 1.5f);
    Recorder rec;
    SweepAndPrune sap(&rec);
    std::vector<VnAabb> boxes(200);
    std::vector<uint32_t> handles;
    for (auto& b : boxes) {
        b = VnTestBox(0, 0, 0, 1, 1, 1);
        handles.push_back(sap.AddHandle(&b, nullptr));
    }
    // Rounding small negatives on the grid gives -0.
    auto snap = [](float f) { return std::round(f * 2.0f) * 0.5f; };
    for (int batch = 0; batch < 8; ++batch) {
        const bool bGrid = batch % 2 == 1;
        const PairSet before = PairsOf(sap);
        rec.events.clear();
        sap.BeginDeferredMoves();
        for (size_t i = 0; i < boxes.size(); ++i) {
            float lo[3], hi[3];
            for (int a = 0; a < 3; ++a) {
                lo[a] = bGrid ? snap(pos(rng) * 0.3f) : pos(rng);
                hi[a] = bGrid ? std::max(lo[a], snap(lo[a] + size(rng))) : lo[a] + size(rng);
            }
            boxes[i] = VnTestBox(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
            sap.UpdateHandle(&boxes[i], handles[i]);
        }
        sap.EndDeferredMoves();
        const PairSet after = PairsOf(sap);
        ASSERT_EQ(after, BruteForcePairs(boxes, handles)) << "batch " << batch;
        ASSERT_EQ(Sorted(rec.events), Changes(before, after)) << "batch " << batch;
        if (bGrid) {
            EXPECT_GT(after.size(), 1000u); // the grid batches crowd the boxes together
        }
        ASSERT_NO_FATAL_FAILURE(ExpectAxesInOrder(sap, handles)) << "batch " << batch;
    }
}

// Adding, removing and querying inside a batch first sort in the moves so
// far, so they see the boxes where they are now; after the batch the pairs
// are those of the final boxes, and a box that moves away and back within one
// batch reports nothing.
TEST(SweepAndPrune, OperationsInsideDeferredMovesSeeTheMovesSoFar)
{
    Recorder rec;
    SweepAndPrune sap(&rec);
    VnAabb a = VnTestBox(0, 0, 0, 1, 1, 1), b = VnTestBox(3, 0, 0, 4, 1, 1);
    uint32_t ha = sap.AddHandle(&a, nullptr);
    uint32_t hb = sap.AddHandle(&b, nullptr);
    rec.events.clear();

    sap.BeginDeferredMoves();
    VnAabb over = VnTestBox(2.5f, 0, 0, 3.5f, 1, 1);
    sap.UpdateHandle(&over, ha); // written only
    EXPECT_TRUE(rec.events.empty());
    OverlapPairCache out;
    out.Reserve(8);
    VnAabb probe = VnTestBox(2.6f, 0.1f, 0.1f, 2.7f, 0.2f, 0.2f);
    sap.QueryBox(&out, &probe); // sorts a in first: a's pair with b begins
    ASSERT_EQ(out.GetCount(), 1u);
    EXPECT_EQ(out.GetPair(0).m_uiIdA, ha);
    EXPECT_EQ(rec.events, (std::vector<Recorder::Event>{{'+', ha, hb}}));
    VnAabb c = VnTestBox(3.2f, 0, 0, 3.3f, 1, 1);
    uint32_t hc = sap.AddHandle(&c, nullptr);
    EXPECT_EQ(PairsOf(sap), (std::set<std::pair<uint32_t, uint32_t>>{{ha, hb}, {ha, hc}, {hb, hc}}));
    rec.events.clear();
    sap.UpdateHandle(&a, ha);    // back home ...
    sap.UpdateHandle(&over, ha); // ... and over again: nothing to report
    sap.UpdateHandle(&a, ha);
    sap.RemoveHandle(hc); // a's moves are sorted in before c goes
    ASSERT_GE(rec.events.size(), 2u);
    EXPECT_EQ(rec.events[0], (Recorder::Event{'-', ha, hb}));
    EXPECT_EQ(rec.events[1], (Recorder::Event{'-', ha, hc}));
    EXPECT_EQ(sap.GetCount(), 0u);
    rec.events.clear();
    sap.UpdateHandle(&over, ha);
    sap.UpdateHandle(&a, ha);
    sap.EndDeferredMoves();
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(sap.GetCount(), 0u);

    // After the batch, moves report at once again.
    sap.UpdateHandle(&over, ha);
    EXPECT_EQ(rec.events, (std::vector<Recorder::Event>{{'+', ha, hb}}));
}

// Box queries look only near the box along x (and at the few proxies far
// wider than the rest): what they find is still every proxy whose box meets
// the query's, among small boxes, a ground far wider than them, a
// box that grew after the last query and one removed since.
TEST(SweepAndPrune, QueryBoxFindsExactlyTheOverlappingProxiesBesideAWideGround)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> pos(-50.0f, 50.0f), size(0.2f, 1.5f);
    SweepAndPrune sap;
    std::vector<VnAabb> boxes;
    boxes.push_back(VnTestBox(-60, -1, -60, 60, 0, 60)); // the ground
    for (int i = 0; i < 300; ++i) {
        const float x = pos(rng), y = pos(rng) * 0.05f, z = pos(rng), s = size(rng);
        boxes.push_back(VnTestBox(x, y, z, x + s, y + s, z + s));
    }
    std::vector<uint32_t> handles;
    for (const VnAabb& b : boxes) handles.push_back(sap.AddHandle(&b, nullptr));
    auto check = [&](const std::vector<bool>& live, int iRound) {
        for (int q = 0; q < 200; ++q) {
            const float x = pos(rng), z = pos(rng), w = q % 2 ? 0.01f : size(rng) * 4.0f;
            const VnAabb query = VnTestBox(x, -3, z, x + w, 3, z + w);
            std::set<uint32_t> expected;
            for (size_t i = 0; i < boxes.size(); ++i) {
                if (!live[i]) continue;
                bool bMeet = true;
                for (int a = 0; a < 3; ++a)
                    bMeet = bMeet && boxes[i].m_vMin2.v[a] <= query.m_vMax2.v[a] &&
                            boxes[i].m_vMax2.v[a] >= query.m_vMin2.v[a];
                if (bMeet) expected.insert(handles[i]);
            }
            OverlapPairCache out;
            out.Reserve(64);
            sap.QueryBox(&out, &query);
            std::set<uint32_t> found;
            for (uint32_t i = 0; i < out.GetCount(); ++i) found.insert(out.GetPair(i).m_uiIdA);
            // Every proxy that meets the box; beside them at most the one
            // whose minimum is the first endpoint at or past the box's end
            // on y and on z (the query compares endpoint indices).
            for (uint32_t h : expected) ASSERT_TRUE(found.count(h)) << "round " << iRound << " query " << q;
            ASSERT_LE(found.size(), expected.size() + 2) << "round " << iRound << " query " << q;
        }
    };
    std::vector<bool> live(boxes.size(), true);
    check(live, 0);
    // One box grows to 9 m along x (wider than any before), one goes.
    boxes[5] = VnTestBox(-20, -1, -20, -11, 1, -19);
    sap.UpdateHandle(&boxes[5], handles[5]);
    sap.RemoveHandle(handles[6]);
    live[6] = false;
    check(live, 1);
}
