#include "physics/VnSweepAndPrune.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

void VnOverlapCallback::OnOverlapBegin(uint32_t uiIdA, uint32_t uiIdB, VnSAPObject* pA, VnSAPObject* pB)
{
    m_pPairs->AddPair(uiIdA, uiIdB, pA, pB, 0);
}

void VnOverlapCallback::OnOverlapEnd(uint32_t uiIdA, uint32_t uiIdB, VnSAPObject*, VnSAPObject*)
{
    m_pPairs->RemovePair(uiIdA, uiIdB, 0);
}

SweepAndPrune::SweepAndPrune(VnOverlapCallback* pCallback) : m_Handles(1024)
{
    Reserve(1024);
    m_Handles.SetCapacity(1024);
    m_FreeHandles.reserve(256);
    for (auto& axis : m_Axes) axis.reserve(2048);
    m_DefaultCallback.m_pPairs = this;
    m_pCallback = &m_DefaultCallback;
    if (pCallback) {
        m_pCallback = pCallback;
        pCallback->m_pPairs = this;
    }
}

SweepAndPrune::~SweepAndPrune() = default;

uint32_t SweepAndPrune::FindEndpoint(int iAxis, float fX) const
{
    const std::vector<VnSapEndpoint>& axis = m_Axes[iAxis];
    uint32_t lo = 0, hi = static_cast<uint32_t>(axis.size());
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (axis[mid].m_fPosition < fX) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

uint32_t SweepAndPrune::AppendEndpoint(int iAxis)
{
    std::vector<VnSapEndpoint>& axis = m_Axes[iAxis];
    if (axis.size() == axis.capacity()) axis.reserve(axis.empty() ? 128 : axis.capacity() * 2);
    float fPos = axis.empty() ? 0.0f : axis.back().m_fPosition + 1.0f;
    axis.push_back(VnSapEndpoint{0, fPos});
    return static_cast<uint32_t>(axis.size() - 1);
}

bool SweepAndPrune::HandlesOverlap(int iAxis, const VnSapHandle& a, const VnSapHandle& b) const
{
    for (int k = 0; k < 3; ++k) {
        if (k == iAxis) continue;
        if (a.m_uiMax[k] < b.m_uiMin[k] || b.m_uiMax[k] < a.m_uiMin[k]) return false;
    }
    return true;
}

// The moving endpoint is carried along and every endpoint it passes shifts
// back by one; the handles' indices on this axis are only written, never read,
// while the axis is sorted, so the mover's own index is stored once at the end.
// An overlap can only end for two proxies that overlap on the other two axes
// (no pair set holds any other pair), so ends are reported for those alone:
// the same pairs end as when every passing is reported, without a pair-set
// look-up for each of the many proxies that merely pass on one axis.
// Most passings are of endpoints of the mover's own kind (boxes resting side
// by side move together), so runs of them pass in a loop of their own that
// only shifts them and writes their indices through their handles' words;
// only a passing of the other kind looks at the other axes. The comparisons
// are written as in the plain loop, so a NaN position stops where it did.
namespace
{
// A handle as words: the minima's indices, then the maxima's.
constexpr uint32_t kHandleWords = sizeof(VnSapHandle) / sizeof(uint32_t);
static_assert(sizeof(VnSapHandle) % sizeof(uint32_t) == 0 && offsetof(VnSapHandle, m_uiMin) == 0 &&
              offsetof(VnSapHandle, m_uiMax) == 3 * sizeof(uint32_t));

// The word of the handle that holds the endpoint's index on the axis.
inline uint32_t* IndexWord(uint32_t* pAxisWords, uint32_t uiEndpoint)
{
    const uint32_t uiHandle = uiEndpoint & ~VN_SAP_MAX_BIT;
    return pAxisWords + uiHandle * kHandleWords + ((uiEndpoint >> 31) * 3);
}
} // namespace

void SweepAndPrune::SortEndpointUp(int iAxis, uint32_t i)
{
    std::vector<VnSapEndpoint>& axis = m_Axes[iAxis];
    VnSapEndpoint* pE = axis.data();
    VnSapHandle* pHandles = m_Handles.GetData();
    uint32_t* pAxisWords = reinterpret_cast<uint32_t*>(pHandles) + iAxis;
    const uint32_t uiLast = static_cast<uint32_t>(axis.size()) - 1;
    const VnSapEndpoint m = pE[i];
    const float fPos = m.m_fPosition;
    const uint32_t uiM = m.m_uiHandle & ~VN_SAP_MAX_BIT;
    const bool bMoverMax = (m.m_uiHandle & VN_SAP_MAX_BIT) != 0;
    VnSapHandle& hm = pHandles[uiM];
    while (i != uiLast && pE[i + 1].m_fPosition <= fPos) {
        // A run of the mover's own kind: nothing but the shift and the index.
        const uint32_t uiKind = m.m_uiHandle & VN_SAP_MAX_BIT;
        VnSapEndpoint n = pE[i + 1];
        while ((n.m_uiHandle & VN_SAP_MAX_BIT) == uiKind) {
            *IndexWord(pAxisWords, n.m_uiHandle) = i;
            pE[i] = n;
            ++i;
            if (i == uiLast || !(pE[i + 1].m_fPosition <= fPos)) break;
            n = pE[i + 1];
        }
        if (i == uiLast || !(pE[i + 1].m_fPosition <= fPos)) break;
        n = pE[i + 1];
        const uint32_t uiN = n.m_uiHandle & ~VN_SAP_MAX_BIT;
        VnSapHandle& hn = pHandles[uiN];
        if (uiM != uiN && HandlesOverlap(iAxis, hm, hn)) {
            // A maximum passing a minimum upwards begins an overlap.
            if (bMoverMax) {
                m_pCallback->OnOverlapBegin(uiM, uiN, hm.m_pObject, hn.m_pObject);
            } else {
                m_pCallback->OnOverlapEnd(uiM, uiN, hm.m_pObject, hn.m_pObject);
            }
        }
        *IndexWord(pAxisWords, n.m_uiHandle) = i;
        pE[i] = n;
        ++i;
    }
    pE[i] = m;
    if (bMoverMax) {
        hm.m_uiMax[iAxis] = i;
    } else {
        hm.m_uiMin[iAxis] = i;
    }
}

void SweepAndPrune::SortEndpointDown(int iAxis, uint32_t i)
{
    VnSapEndpoint* pE = m_Axes[iAxis].data();
    VnSapHandle* pHandles = m_Handles.GetData();
    uint32_t* pAxisWords = reinterpret_cast<uint32_t*>(pHandles) + iAxis;
    const VnSapEndpoint m = pE[i];
    const float fPos = m.m_fPosition;
    const uint32_t uiM = m.m_uiHandle & ~VN_SAP_MAX_BIT;
    const bool bMoverMax = (m.m_uiHandle & VN_SAP_MAX_BIT) != 0;
    VnSapHandle& hm = pHandles[uiM];
    while (i > 0 && pE[i - 1].m_fPosition >= fPos) {
        const uint32_t uiKind = m.m_uiHandle & VN_SAP_MAX_BIT;
        VnSapEndpoint p = pE[i - 1];
        while ((p.m_uiHandle & VN_SAP_MAX_BIT) == uiKind) {
            *IndexWord(pAxisWords, p.m_uiHandle) = i;
            pE[i] = p;
            --i;
            if (i == 0 || !(pE[i - 1].m_fPosition >= fPos)) break;
            p = pE[i - 1];
        }
        if (i == 0 || !(pE[i - 1].m_fPosition >= fPos)) break;
        p = pE[i - 1];
        const uint32_t uiP = p.m_uiHandle & ~VN_SAP_MAX_BIT;
        VnSapHandle& hp = pHandles[uiP];
        if (uiM != uiP && HandlesOverlap(iAxis, hm, hp)) {
            // A minimum passing a maximum downwards begins an overlap.
            if (bMoverMax) {
                m_pCallback->OnOverlapEnd(uiM, uiP, hm.m_pObject, hp.m_pObject);
            } else {
                m_pCallback->OnOverlapBegin(uiM, uiP, hm.m_pObject, hp.m_pObject);
            }
        }
        *IndexWord(pAxisWords, p.m_uiHandle) = i;
        pE[i] = p;
        --i;
    }
    pE[i] = m;
    if (bMoverMax) {
        hm.m_uiMax[iAxis] = i;
    } else {
        hm.m_uiMin[iAxis] = i;
    }
}

void SweepAndPrune::MoveHandle(const VnAabb& box, uint32_t uiHandle)
{
    m_bWidthsStale = true;
    for (int a = 0; a < 3; ++a) {
        VnSapHandle& h = m_Handles[uiHandle];
        VnSapEndpoint* pE = m_Axes[a].data();
        uint32_t uiMin = h.m_uiMin[a], uiMax = h.m_uiMax[a];
        float fOldMin = pE[uiMin].m_fPosition, fOldMax = pE[uiMax].m_fPosition;
        float fNewMin = box.m_vMin2.v[a], fNewMax = box.m_vMax2.v[a];
        pE[uiMin].m_fPosition = h.m_fMin[a] = fNewMin;
        pE[uiMax].m_fPosition = h.m_fMax[a] = fNewMax;
        if (fNewMin < fOldMin) SortEndpointDown(a, uiMin);
        if (fNewMax < fOldMax) {
            SortEndpointDown(a, m_Handles[uiHandle].m_uiMax[a]);
        } else if (fNewMax > fOldMax) {
            SortEndpointUp(a, m_Handles[uiHandle].m_uiMax[a]);
        }
        if (fNewMin > fOldMin) SortEndpointUp(a, m_Handles[uiHandle].m_uiMin[a]);
    }
}

uint32_t SweepAndPrune::AddHandle(const VnAabb* pBox, VnSAPObject* pObject)
{
    VnSpinLockGuard guard(m_uiLock);
    ReportMoves();
    uint32_t uiHandle;
    if (!m_FreeHandles.empty()) {
        uiHandle = m_FreeHandles.back();
        m_FreeHandles.pop_back();
    } else {
        uiHandle = m_Handles.Add(VnSapHandle{});
    }
    VnSapHandle& h = m_Handles[uiHandle];
    h.m_pObject = pObject;
    for (int a = 0; a < 3; ++a) {
        uint32_t uiMin = AppendEndpoint(a);
        m_Axes[a][uiMin].m_uiHandle = uiHandle;
        uint32_t uiMax = AppendEndpoint(a);
        m_Axes[a][uiMax].m_uiHandle = uiHandle | VN_SAP_MAX_BIT;
        h.m_uiMin[a] = uiMin;
        h.m_uiMax[a] = uiMax;
    }
    VnAabb box;
    if (pBox) {
        box = *pBox;
    } else {
        VnVector4 zero(0.0f, 0.0f, 0.0f);
        box.Set(zero, zero);
    }
    MoveHandle(Rounded(box), uiHandle);
    return uiHandle;
}

void SweepAndPrune::SetBoundsGrid(float fCell)
{
    VnSpinLockGuard guard(m_uiLock);
    const bool bOn = fCell > 0.0f && std::isfinite(fCell);
    m_fGrid = bOn ? fCell : 0.0f;
    m_fInvGrid = bOn ? 1.0f / fCell : 0.0f;
}

VnAabb SweepAndPrune::Rounded(const VnAabb& box) const
{
    if (m_fGrid == 0.0f) return box;
    // Whole cells by conversion to an integer (floor and ceil are library
    // calls here); a position too far out for it, or not a number, stays as
    // it is.
    auto down = [](float f) {
        if (!(std::fabs(f) < 1e9f)) return f;
        const float t = static_cast<float>(static_cast<int64_t>(f));
        return t > f ? t - 1.0f : t;
    };
    auto up = [](float f) {
        if (!(std::fabs(f) < 1e9f)) return f;
        const float t = static_cast<float>(static_cast<int64_t>(f));
        return t < f ? t + 1.0f : t;
    };
    VnAabb out = box;
    for (int a = 0; a < 3; ++a) {
        out.m_vMin.v[a] = out.m_vMin2.v[a] = down(box.m_vMin2.v[a] * m_fInvGrid) * m_fGrid;
        out.m_vMax.v[a] = out.m_vMax2.v[a] = up(box.m_vMax2.v[a] * m_fInvGrid) * m_fGrid;
    }
    return out;
}

void SweepAndPrune::RemoveHandle(uint32_t uiHandle)
{
    VnSpinLockGuard guard(m_uiLock);
    ReportMoves();
    for (int a = 0; a < 3; ++a) {
        std::vector<VnSapEndpoint>& axis = m_Axes[a];
        // The maximum first, then the minimum: each is sent to the end and dropped.
        for (int k = 0; k < 2; ++k) {
            uint32_t i = k == 0 ? m_Handles[uiHandle].m_uiMax[a] : m_Handles[uiHandle].m_uiMin[a];
            axis[i].m_fPosition = axis.back().m_fPosition + 1.0f;
            SortEndpointUp(a, i);
            axis.pop_back();
        }
    }
    if (m_FreeHandles.size() == m_FreeHandles.capacity())
        m_FreeHandles.reserve(m_FreeHandles.empty() ? 32 : m_FreeHandles.capacity() * 2);
    m_FreeHandles.push_back(uiHandle);
    m_bWidthsStale = true;
}

void SweepAndPrune::UpdateHandle(const VnAabb* pBox, uint32_t uiHandle)
{
    VnSpinLockGuard guard(m_uiLock);
    if (m_bDeferMoves) {
        m_Pending.push_back(PendingMove{uiHandle, Rounded(*pBox)});
        m_bMovesPending = true;
    } else {
        MoveHandle(Rounded(*pBox), uiHandle);
    }
}

void SweepAndPrune::BeginDeferredMoves()
{
    VnSpinLockGuard guard(m_uiLock);
    m_bDeferMoves = true;
}

void SweepAndPrune::EndDeferredMoves()
{
    VnSpinLockGuard guard(m_uiLock);
    ReportMoves();
    m_bDeferMoves = false;
}

void SweepAndPrune::FlushMoves()
{
    VnSpinLockGuard guard(m_uiLock);
    ReportMoves();
}

void SweepAndPrune::WriteBounds(const VnAabb& box, uint32_t uiHandle)
{
    m_bWidthsStale = true;
    VnSapHandle& h = m_Handles[uiHandle];
    for (int a = 0; a < 3; ++a) {
        VnSapEndpoint* pE = m_Axes[a].data();
        const uint32_t uiMin = h.m_uiMin[a], uiMax = h.m_uiMax[a];
        const float fNewMin = box.m_vMin2.v[a], fNewMax = box.m_vMax2.v[a];
        if (pE[uiMin].m_fPosition == fNewMin && pE[uiMax].m_fPosition == fNewMax) continue;
        pE[uiMin].m_fPosition = h.m_fMin[a] = fNewMin;
        pE[uiMax].m_fPosition = h.m_fMax[a] = fNewMax;
        m_uiFirstMoved[a] = std::min(m_uiFirstMoved[a], uiMin);
    }
}

namespace
{
// The order of a whole-axis sort: by position, and at equal positions a
// minimum before a maximum, so that touching boxes overlap.
inline bool SortsBefore(const VnSapEndpoint& a, const VnSapEndpoint& b)
{
    return a.m_fPosition < b.m_fPosition ||
           (a.m_fPosition == b.m_fPosition && !(a.m_uiHandle & VN_SAP_MAX_BIT) && (b.m_uiHandle & VN_SAP_MAX_BIT));
}
} // namespace

// Three passes over the positions' bits as unsigned keys (a negative one's
// bits turned round, -0 made +0, as the comparison sees them), the first with
// the kind as its lowest bit; each pass keeps the order of equal digits, so
// the result is the merge sort's (the same order, equal keys included). A pass whose digit is the same everywhere
// is skipped.
bool SweepAndPrune::RadixSortAxis(VnSapEndpoint* pE, uint32_t uiCount)
{
    constexpr uint32_t kBuckets = 2048;
    m_RadixItems[0].resize(uiCount);
    m_RadixItems[1].resize(uiCount);
    RadixItem* pFrom = m_RadixItems[0].data();
    RadixItem* pTo = m_RadixItems[1].data();
    uint32_t counts[3][kBuckets] = {};
    auto digit = [](const RadixItem& item, int iPass) {
        if (iPass == 0) return ((item.m_uiKey & 0x3FFu) << 1) | (item.m_Endpoint.m_uiHandle >> 31);
        return iPass == 1 ? (item.m_uiKey >> 10) & 0x7FFu : item.m_uiKey >> 21;
    };
    for (uint32_t i = 0; i < uiCount; ++i) {
        const float f = pE[i].m_fPosition + 0.0f;
        if (f != f) return false;
        const uint32_t uiBits = std::bit_cast<uint32_t>(f);
        pFrom[i] = RadixItem{uiBits ^ ((uiBits >> 31) ? 0xFFFFFFFFu : 0x80000000u), pE[i]};
        for (int iPass = 0; iPass < 3; ++iPass) ++counts[iPass][digit(pFrom[i], iPass)];
    }
    for (int iPass = 0; iPass < 3; ++iPass) {
        uint32_t* pCount = counts[iPass];
        if (pCount[digit(pFrom[0], iPass)] == uiCount) continue;
        uint32_t uiSum = 0;
        for (uint32_t b = 0; b < kBuckets; ++b) {
            const uint32_t n = pCount[b];
            pCount[b] = uiSum;
            uiSum += n;
        }
        for (uint32_t i = 0; i < uiCount; ++i) pTo[pCount[digit(pFrom[i], iPass)]++] = pFrom[i];
        std::swap(pFrom, pTo);
    }
    for (uint32_t i = 0; i < uiCount; ++i) pE[i] = pFrom[i].m_Endpoint;
    return true;
}

// Sorts the axis and notes every minimum of X and maximum of Y whose order
// changed, which flips "X starts before Y ends" on this axis; the flips are
// judged once every axis is sorted. The sort is an insertion sort from the
// first endpoint that moved, nearly linear when little moved; boxes resting
// at one height shuffle among themselves, which makes it quadratic, so past
// a budget of shifts a radix sort finishes (a merge sort if a position is
// NaN). An axis that needed it last time most likely needs it again (the
// same boxes still rest), so its budget is small until a sort finishes
// within it. Neither writes handle indices:
// while sorting those still hold the old order, which finds the changed pairs
// (an endpoint meets, among the endpoints of the other kind already placed
// before it, those that stood after it), and are rewritten afterwards.
bool SweepAndPrune::ApartOnAnotherAxis(uint32_t uiA, uint32_t uiB, int iAxis) const
{
    const VnSapHandle& a = m_Handles[uiA];
    const VnSapHandle& b = m_Handles[uiB];
    const PrevBox* pA = m_PrevRound[uiA] == m_uiRound ? &m_Prev[uiA] : nullptr;
    const PrevBox* pB = m_PrevRound[uiB] == m_uiRound ? &m_Prev[uiB] : nullptr;
    for (int k = 0; k < 3; ++k) {
        if (k == iAxis) continue;
        // Touching counts as meeting, as a minimum sorts before a maximum at one position.
        if (a.m_fMin[k] <= b.m_fMax[k] && b.m_fMin[k] <= a.m_fMax[k]) continue;
        const float fMinA = pA ? pA->m_fMin[k] : a.m_fMin[k], fMaxA = pA ? pA->m_fMax[k] : a.m_fMax[k];
        const float fMinB = pB ? pB->m_fMin[k] : b.m_fMin[k], fMaxB = pB ? pB->m_fMax[k] : b.m_fMax[k];
        if (!(fMinA <= fMaxB && fMinB <= fMaxA)) return true;
    }
    return false;
}

void SweepAndPrune::SortAxis(int iAxis, uint32_t uiFirst)
{
    std::vector<VnSapEndpoint>& axis = m_Axes[iAxis];
    VnSapEndpoint* pE = axis.data();
    uint32_t* pAxisWords = reinterpret_cast<uint32_t*>(m_Handles.GetData()) + iAxis;
    const uint32_t uiCount = static_cast<uint32_t>(axis.size());
    m_OldWords.resize(uiCount);
    for (uint32_t i = 0; i < uiCount; ++i) m_OldWords[i] = pE[i].m_uiHandle;

    uint64_t uiBudget = m_bMerged[iAxis] ? uiCount / 8 + 64 : 8ull * uiCount + 64;
    bool bMerge = false;
    for (uint32_t i = std::max(uiFirst, 1u); i < uiCount && !bMerge; ++i) {
        const VnSapEndpoint m = pE[i];
        uint32_t j = i;
        while (j > 0 && SortsBefore(m, pE[j - 1])) {
            pE[j] = pE[j - 1];
            --j;
        }
        pE[j] = m;
        uiBudget -= std::min<uint64_t>(uiBudget, i - j);
        bMerge = uiBudget == 0;
    }
    m_bMerged[iAxis] = bMerge;
    // A lambda rather than the function's address, so the sort inlines the comparison.
    if (bMerge && !RadixSortAxis(pE, uiCount))
        std::stable_sort(pE, pE + uiCount,
                         [](const VnSapEndpoint& a, const VnSapEndpoint& b) { return SortsBefore(a, b); });

    uint32_t uiLow = 0;
    while (uiLow < uiCount && pE[uiLow].m_uiHandle == m_OldWords[uiLow]) ++uiLow;
    if (uiLow == uiCount) return;

    // Old indices of the endpoints placed so far, per kind, as bits.
    const size_t uiWords = (uiCount + 63) / 64;
    m_SeenBits[0].assign(uiWords, 0);
    m_SeenBits[1].assign(uiWords, 0);
    uint32_t uiHighestSeen[2] = {0, 0};
    bool bSeen[2] = {false, false};
    for (uint32_t i = uiLow; i < uiCount; ++i) {
        const uint32_t uiWord = pE[i].m_uiHandle;
        const uint32_t uiKind = uiWord >> 31, uiOther = uiKind ^ 1;
        const uint32_t uiH = uiWord & ~VN_SAP_MAX_BIT;
        const uint32_t uiOld = *IndexWord(pAxisWords, uiWord);
        if (bSeen[uiOther] && uiHighestSeen[uiOther] > uiOld) {
            const std::vector<uint64_t>& bits = m_SeenBits[uiOther];
            for (size_t w = (uiOld + 1) / 64; w <= uiHighestSeen[uiOther] / 64; ++w) {
                uint64_t b = bits[w];
                if (w == (uiOld + 1) / 64) b &= ~uint64_t{0} << ((uiOld + 1) % 64);
                while (b) {
                    const uint32_t uiAt = static_cast<uint32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(b)));
                    b &= b - 1;
                    const uint32_t uiP = m_OldWords[uiAt] & ~VN_SAP_MAX_BIT;
                    if (uiP == uiH) continue;
                    if (ApartOnAnotherAxis(uiH, uiP, iAxis)) continue;
                    const uint32_t uiMinOf = uiKind ? uiP : uiH;
                    const uint32_t uiLo = std::min(uiH, uiP), uiHi = std::max(uiH, uiP);
                    m_Passed.push_back(PassedPair{(uint64_t{uiLo} << 32) | uiHi,
                                                  static_cast<uint32_t>(iAxis * 2 + (uiMinOf == uiLo ? 0 : 1))});
                }
            }
        }
        m_SeenBits[uiKind][uiOld / 64] |= uint64_t{1} << (uiOld % 64);
        if (!bSeen[uiKind] || uiOld > uiHighestSeen[uiKind]) uiHighestSeen[uiKind] = uiOld;
        bSeen[uiKind] = true;
    }
    for (uint32_t i = uiLow; i < uiCount; ++i) *IndexWord(pAxisWords, pE[i].m_uiHandle) = i;
}

// A pair's overlap is six conditions (per axis: each starts before the other
// ends). A condition passed in the sort was the opposite before it, so the
// pair's state before the moves is known without keeping it, and only pairs
// whose state changed are reported.
void SweepAndPrune::ReportMoves()
{
    if (!m_bMovesPending) return;
    m_bMovesPending = false;
    // A few boxes among many still ones move one at a time: sorting whole
    // axes would visit every still endpoint for them.
    const size_t uiLive = m_Handles.GetCount() - m_FreeHandles.size();
    if (m_Pending.size() * 4 < uiLive) {
        for (const PendingMove& move : m_Pending) MoveHandle(move.m_Box, move.m_uiHandle);
        m_Pending.clear();
        return;
    }
    // The boxes before the moves, for the passings' filter in SortAxis.
    if (++m_uiRound == 0) {
        std::fill(m_PrevRound.begin(), m_PrevRound.end(), 0u);
        m_uiRound = 1;
    }
    if (m_Prev.size() < m_Handles.GetCount()) {
        m_Prev.resize(m_Handles.GetCount());
        m_PrevRound.resize(m_Handles.GetCount(), 0u);
    }
    for (const PendingMove& move : m_Pending) {
        if (m_PrevRound[move.m_uiHandle] == m_uiRound) continue;
        m_PrevRound[move.m_uiHandle] = m_uiRound;
        const VnSapHandle& h = m_Handles[move.m_uiHandle];
        for (int a = 0; a < 3; ++a) {
            m_Prev[move.m_uiHandle].m_fMin[a] = h.m_fMin[a];
            m_Prev[move.m_uiHandle].m_fMax[a] = h.m_fMax[a];
        }
    }
    for (const PendingMove& move : m_Pending) WriteBounds(move.m_Box, move.m_uiHandle);
    m_Pending.clear();
    m_Passed.clear();
    for (int a = 0; a < 3; ++a) {
        if (m_uiFirstMoved[a] == UINT32_MAX) continue;
        SortAxis(a, m_uiFirstMoved[a]);
        m_uiFirstMoved[a] = UINT32_MAX;
    }
    // Boxes resting side by side at one height pass each other back and
    // forth: most pairs' passings cancel out. They are summed per pair in a
    // hash table first, and only the pairs left flipped are sorted into
    // handle order.
    size_t uiSlots = 64;
    while (uiSlots < m_Passed.size() * 2) uiSlots *= 2;
    m_FlipKeys.assign(uiSlots, UINT64_MAX);
    m_FlipBits.resize(uiSlots);
    const int iShift = 64 - std::countr_zero(uiSlots);
    for (const PassedPair& passed : m_Passed) {
        size_t uiSlot = static_cast<size_t>((passed.m_uiKey * 0x9E3779B97F4A7C15ull) >> iShift);
        while (m_FlipKeys[uiSlot] != UINT64_MAX && m_FlipKeys[uiSlot] != passed.m_uiKey)
            uiSlot = (uiSlot + 1) & (uiSlots - 1);
        if (m_FlipKeys[uiSlot] == UINT64_MAX) {
            m_FlipKeys[uiSlot] = passed.m_uiKey;
            m_FlipBits[uiSlot] = 0;
        }
        m_FlipBits[uiSlot] ^= 1u << passed.m_uiBit;
    }
    // Only the pairs whose overlap began or ended are reported, in the order
    // of their handle indices.
    const VnSapHandle* pHandles = m_Handles.GetData();
    auto overlapBits = [pHandles](uint64_t uiKey) {
        const VnSapHandle& lo = pHandles[static_cast<uint32_t>(uiKey >> 32)];
        const VnSapHandle& hi = pHandles[static_cast<uint32_t>(uiKey)];
        uint32_t uiNow = 0;
        for (int a = 0; a < 3; ++a) {
            if (lo.m_uiMin[a] <= hi.m_uiMax[a]) uiNow |= 1u << (a * 2);
            if (hi.m_uiMin[a] <= lo.m_uiMax[a]) uiNow |= 1u << (a * 2 + 1);
        }
        return uiNow;
    };
    m_Passed.clear();
    for (size_t i = 0; i < uiSlots; ++i) {
        if (m_FlipKeys[i] == UINT64_MAX || !m_FlipBits[i]) continue;
        const uint32_t uiNow = overlapBits(m_FlipKeys[i]);
        if ((uiNow == 0x3F) != ((uiNow ^ m_FlipBits[i]) == 0x3F)) m_Passed.push_back(PassedPair{m_FlipKeys[i], uiNow});
    }
    std::sort(m_Passed.begin(), m_Passed.end(),
              [](const PassedPair& x, const PassedPair& y) { return x.m_uiKey < y.m_uiKey; });
    for (const PassedPair& change : m_Passed) {
        const uint32_t uiLo = static_cast<uint32_t>(change.m_uiKey >> 32), uiHi = static_cast<uint32_t>(change.m_uiKey);
        // m_uiBit holds the overlap bits as they are now.
        if (change.m_uiBit == 0x3F) {
            m_pCallback->OnOverlapBegin(uiLo, uiHi, pHandles[uiLo].m_pObject, pHandles[uiHi].m_pObject);
        } else {
            m_pCallback->OnOverlapEnd(uiLo, uiHi, pHandles[uiLo].m_pObject, pHandles[uiHi].m_pObject);
        }
    }
}

void SweepAndPrune::MeasureWidths()
{
    // Along x: the proxies much wider than the rest (a level's mesh, the
    // ground) are listed apart; every other one is at most m_fNarrowWidth wide.
    m_bWidthsStale = false;
    m_WideHandles.clear();
    const std::vector<VnSapEndpoint>& axis = m_Axes[0];
    double fSum = 0.0;
    uint32_t uiCount = 0;
    for (const VnSapEndpoint& e : axis) {
        if (e.m_uiHandle & VN_SAP_MAX_BIT) continue;
        const VnSapHandle& h = m_Handles[e.m_uiHandle];
        fSum += static_cast<double>(axis[h.m_uiMax[0]].m_fPosition) - static_cast<double>(e.m_fPosition);
        ++uiCount;
    }
    const double fWide = uiCount ? 4.0 * fSum / uiCount : 0.0;
    double fNarrow = 0.0;
    for (const VnSapEndpoint& e : axis) {
        if (e.m_uiHandle & VN_SAP_MAX_BIT) continue;
        const VnSapHandle& h = m_Handles[e.m_uiHandle];
        const double fWidth = static_cast<double>(axis[h.m_uiMax[0]].m_fPosition) - static_cast<double>(e.m_fPosition);
        // Not a number (a box of NaN): listed apart, so that nothing is missed.
        if (!(fWidth <= fWide)) {
            m_WideHandles.push_back(e.m_uiHandle);
        } else if (fWidth > fNarrow) {
            fNarrow = fWidth;
        }
    }
    m_fNarrowWidth = static_cast<float>(fNarrow);
}

void SweepAndPrune::QueryBox(OverlapPairCache* pOut, const VnAabb* pBox)
{
    VnSpinLockGuard guard(m_uiLock);
    ReportMoves();
    if (m_bWidthsStale) MeasureWidths();
    const VnVector4& lo = pBox->m_vMin2;
    const VnVector4& hi = pBox->m_vMax2;
    // A proxy is compared by its box as last written, kept beside its
    // endpoints' indices (one search along x rather than one per side and
    // axis, and no endpoint looked up); touching counts as meeting.
    auto meets = [&](const VnSapHandle& h) {
        return !(h.m_fMax[0] < lo.v[0]) & !(h.m_fMin[0] > hi.v[0]) & !(h.m_fMax[1] < lo.v[1]) &
               !(h.m_fMin[1] > hi.v[1]) & !(h.m_fMax[2] < lo.v[2]) & !(h.m_fMin[2] > hi.v[2]);
    };
    // A narrow proxy that reaches the box along x starts at most its width
    // before it: only the minimums from there on are looked at, and the
    // wide proxies one by one. (A margin for the rounding of the widths.)
    const float fFrom = lo.v[0] - (m_fNarrowWidth * 1.0001f + 1e-4f);
    const uint32_t uiFirst = std::isnan(fFrom) ? 0 : FindEndpoint(0, fFrom);
    const VnSapEndpoint* pE = m_Axes[0].data();
    const uint32_t uiCount = static_cast<uint32_t>(m_Axes[0].size());
    uint32_t i = uiFirst;
    for (; i < uiCount && pE[i].m_fPosition <= hi.v[0]; ++i) {
        if (pE[i].m_uiHandle & VN_SAP_MAX_BIT) continue;
        const uint32_t uiH = pE[i].m_uiHandle;
        if (meets(m_Handles[uiH])) pOut->AddPair(VN_SAP_QUERY_ID, uiH & 0xFFFF, nullptr, m_Handles[uiH].m_pObject, 0);
    }
    const uint32_t uiEnd = i;
    for (uint32_t uiH : m_WideHandles) {
        const VnSapHandle& h = m_Handles[uiH];
        if (h.m_uiMin[0] >= uiFirst && h.m_uiMin[0] < uiEnd) continue; // met above
        if (meets(h)) pOut->AddPair(VN_SAP_QUERY_ID, uiH & 0xFFFF, nullptr, h.m_pObject, 0);
    }
}
