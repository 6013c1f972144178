// The three-axis sweep and prune broad phase. Per axis one array of box
// endpoints stays sorted by insertion steps as boxes move; every time a
// minimum passes another box's maximum an overlap begins or ends, and the
// overlap callback hears of it. The broad phase is itself the set of the
// pairs that overlap (through the default callback).
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/Vn_TArray.h"
#include "core/maths/VnAabb.h"
#include "core/memory/VnSpinLock.h"
#include "physics/VnOverlapPairCache.h"

class VnSAPObject;

inline constexpr uint32_t VN_SAP_MAX_BIT = 0x80000000u;
// The first id of every box-query pair.
inline constexpr uint32_t VN_SAP_QUERY_ID = 0xFFFF;

struct VnSapEndpoint
{
    uint32_t m_uiHandle; // bit 31: maximum endpoint; bits 0-30: handle index
    float m_fPosition;
};

struct VnSapHandle
{
    uint32_t m_uiMin[3];
    uint32_t m_uiMax[3];
    VnSAPObject* m_pObject;
    // The box as last written (its endpoints' positions), for box queries.
    float m_fMin[3];
    float m_fMax[3];
};

class VnOverlapCallback
{
public:
    virtual ~VnOverlapCallback() = default;
    virtual void OnOverlapBegin(uint32_t uiIdA, uint32_t uiIdB, VnSAPObject* pA, VnSAPObject* pB);
    virtual void OnOverlapEnd(uint32_t uiIdA, uint32_t uiIdB, VnSAPObject* pA, VnSAPObject* pB);

    OverlapPairCache* m_pPairs = nullptr;
};

class SweepAndPrune : public OverlapPairCache
{
public:
    explicit SweepAndPrune(VnOverlapCallback* pCallback = nullptr);
    ~SweepAndPrune() override;

    // New proxy for the object, at its box or, without one, a point at the origin.
    uint32_t AddHandle(const VnAabb* pBox, VnSAPObject* pObject);
    // Removes the proxy; every pair it was in ends.
    void RemoveHandle(uint32_t uiHandle);
    void UpdateHandle(const VnAabb* pBox, uint32_t uiHandle);
    // Boxes are kept rounded outwards to a grid of this many metres (0, the
    // default: as given). A body trembling at rest then keeps its endpoints,
    // and the sorts pass nothing: without it, boxes resting side by side at
    // one height pass each other back and forth at every step.
    void SetBoundsGrid(float fCell);
    // Between these two, UpdateHandle only notes the new bounds; the end
    // writes them all, sorts each axis once and reports every pair that began
    // or ended over all the moves (the same set of pairs as moving one box at
    // a time, in the order of their handle indices; with fewer than a quarter
    // of the proxies moved, they do move one at a time). Boxes resting together move
    // together, and moving them one by one passes each past all the others.
    // Any other operation in between (and FlushMoves) reports the moves so far
    // first, so it sees a sorted broad phase and an up-to-date pair set.
    void BeginDeferredMoves();
    void EndDeferredMoves();
    void FlushMoves();
    // Adds (0xFFFF, handle) to pOut for each proxy whose box may overlap the
    // box: a superset that the caller's exact test filters.
    void QueryBox(OverlapPairCache* pOut, const VnAabb* pBox);

    // Read access for tests and debugging.
    uint32_t GetEndpointCount(int iAxis) const { return static_cast<uint32_t>(m_Axes[iAxis].size()); }
    const VnSapEndpoint& GetEndpoint(int iAxis, uint32_t i) const { return m_Axes[iAxis][i]; }
    const VnSapHandle& GetHandle(uint32_t i) const { return m_Handles[i]; }

private:
    uint32_t FindEndpoint(int iAxis, float fX) const;
    uint32_t AppendEndpoint(int iAxis);
    bool HandlesOverlap(int iAxis, const VnSapHandle& a, const VnSapHandle& b) const;
    void SortEndpointUp(int iAxis, uint32_t i);
    void SortEndpointDown(int iAxis, uint32_t i);
    void MoveHandle(const VnAabb& box, uint32_t uiHandle);
    void WriteBounds(const VnAabb& box, uint32_t uiHandle);
    // A stable sort of an axis (by position, a minimum before a maximum at
    // one position); false, leaving it as it was, if a position is NaN.
    bool RadixSortAxis(VnSapEndpoint* pE, uint32_t uiCount);
    void SortAxis(int iAxis, uint32_t uiFirst);
    // Whether the two handles are apart on an axis other than iAxis both
    // before and after the moves being sorted in.
    bool ApartOnAnotherAxis(uint32_t uiA, uint32_t uiB, int iAxis) const;
    void ReportMoves();
    // The proxies' widths along x for box queries, measured again after any change.
    void MeasureWidths();

    // One passing of a minimum and a maximum of two handles in a whole-axis
    // sort: bit (axis * 2 + c) of the pair (lower handle << 32 | higher).
    struct PassedPair
    {
        uint64_t m_uiKey;
        uint32_t m_uiBit;
    };

    Vn_TArray<VnSapHandle> m_Handles;
    std::vector<uint32_t> m_FreeHandles;
    std::vector<VnSapEndpoint> m_Axes[3];
    VnOverlapCallback m_DefaultCallback;
    VnOverlapCallback* m_pCallback;
    VnSpinLockWord m_uiLock{0};
    bool m_bDeferMoves = false;
    bool m_bMovesPending = false;
    uint32_t m_uiFirstMoved[3] = {UINT32_MAX, UINT32_MAX, UINT32_MAX};
    // The axis's last sort ran out of its insertion budget (boxes resting at
    // one height shuffle every pass): the next tries only a short run first.
    bool m_bMerged[3] = {false, false, false};
    struct PendingMove
    {
        uint32_t m_uiHandle;
        VnAabb m_Box;
    };
    std::vector<PendingMove> m_Pending;
    std::vector<PassedPair> m_Passed;
    // The boxes of the handles a whole-axis sort moves, as they were before
    // it (m_PrevRound[h] == m_uiRound marks those saved in this sort): a
    // passing on one axis of two boxes apart on another axis both before and
    // after cannot change their overlap, and is not kept.
    struct PrevBox
    {
        float m_fMin[3];
        float m_fMax[3];
    };
    std::vector<PrevBox> m_Prev;
    std::vector<uint32_t> m_PrevRound;
    uint32_t m_uiRound = 0;
    // The passings summed per pair (key, and the bits flipped an odd number of times).
    std::vector<uint64_t> m_FlipKeys;
    std::vector<uint32_t> m_FlipBits;
    std::vector<uint32_t> m_OldWords;
    // The radix sort's endpoints with their keys, and its second buffer.
    struct RadixItem
    {
        uint32_t m_uiKey;
        VnSapEndpoint m_Endpoint;
    };
    std::vector<RadixItem> m_RadixItems[2];
    std::vector<uint64_t> m_SeenBits[2];
    // Box queries: the proxies far wider along x than the rest, and the
    // widest of the rest.
    bool m_bWidthsStale = true;
    std::vector<uint32_t> m_WideHandles;
    float m_fNarrowWidth = 0.0f;
    // SetBoundsGrid's cell and its inverse (0: boxes as given).
    float m_fGrid = 0.0f, m_fInvGrid = 0.0f;
    VnAabb Rounded(const VnAabb& box) const;
};
