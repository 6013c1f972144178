/*
 * Stores pairs densely in one array, indices 0 to count - 1, and finds them through hash buckets
 * whose chains are linked by index, not by pointer. m_piNext runs parallel to the pair array, so a
 * pair that changes index must be relinked. Adding appends and may grow all three arrays; removing
 * fills the hole with the last pair. Both can therefore leave a VnOverlapPair pointer or index
 * held by a caller referring to freed memory or to another pair.
 */
#include "physics/VnOverlapPairCache.h"

#include <algorithm>
#include <cstring>
#include <utility>

OverlapPairCache::~OverlapPairCache()
{
    delete[] m_piBuckets;
    delete[] m_piNext;
    delete[] m_pPairs;
    m_piBuckets = m_piNext = nullptr;
    m_pPairs = nullptr;
    m_uiMask = m_uiCapacity = m_uiCount = 0;
}

uint32_t OverlapPairCache::PairHash(uint16_t uiIdA, uint16_t uiIdB, uint32_t uiMask)
{
    uint32_t k = (static_cast<uint32_t>(uiIdB) << 16) | uiIdA;
    k += ~(k << 15);
    k ^= (k >> 10);
    k += (k << 3);
    k ^= (k >> 6);
    k += ~(k << 11);
    k ^= (k >> 16);
    return k & uiMask;
}

void OverlapPairCache::OrderIds(uint32_t uiA, uint32_t uiB, uint16_t& a, uint16_t& b)
{
    // Ids 7 and 3 come out as a = 3, b = 7, so both argument orders reach the same bucket and
    // entry.
    a = static_cast<uint16_t>(uiA);
    b = static_cast<uint16_t>(uiB);
    if (b < a) std::swap(a, b);
}

int32_t OverlapPairCache::FindIndex(uint16_t uiIdA, uint16_t uiIdB, uint32_t uiBucket, int32_t iKey) const
{
    // A set that never reserved has no buckets at all.
    if (m_uiCapacity == 0) return -1;
    for (int32_t i = m_piBuckets[uiBucket]; i != -1; i = m_piNext[i]) {
        const VnOverlapPair& p = m_pPairs[i];
        if (p.m_uiIdA == uiIdA && p.m_uiIdB == uiIdB && p.m_iKey == iKey) return i;
    }
    return -1;
}

VnOverlapPair* OverlapPairCache::FindPair(uint16_t uiIdA, uint16_t uiIdB, uint32_t uiBucket, int32_t iKey)
{
    int32_t i = FindIndex(uiIdA, uiIdB, uiBucket, iKey);
    return i < 0 ? nullptr : &m_pPairs[i];
}

VnOverlapPair* OverlapPairCache::Find(uint32_t uiA, uint32_t uiB, int32_t iKey)
{
    uint16_t a, b;
    OrderIds(uiA, uiB, a, b);
    return FindPair(a, b, PairHash(a, b, m_uiMask), iKey);
}

VnOverlapPair* OverlapPairCache::AddPair(uint32_t uiA, uint32_t uiB, VnSAPObject* pA, VnSAPObject* pB, int32_t iKey)
{
    uint16_t a, b;
    OrderIds(uiA, uiB, a, b);
    if (a == b) return nullptr;
    uint32_t uiBucket = PairHash(a, b, m_uiMask);
    int32_t iFound = FindIndex(a, b, uiBucket, iKey);
    // An existing pair comes back unchanged: pA and pB are ignored and its manifold index is kept.
    if (iFound >= 0) return &m_pPairs[iFound];
    if (m_uiCount >= m_uiCapacity) {
        Reserve(m_uiCapacity == 0 ? 2 : m_uiCapacity * 2);
        // Growth changed the mask, so the bucket computed above no longer applies.
        uiBucket = PairHash(a, b, m_uiMask);
    }
    int32_t i = static_cast<int32_t>(m_uiCount);
    m_pPairs[i] = VnOverlapPair{a, b, iKey, pA, pB, -1};
    m_piNext[i] = m_piBuckets[uiBucket];
    m_piBuckets[uiBucket] = i;
    ++m_uiCount;
    return &m_pPairs[i];
}

void OverlapPairCache::Reserve(uint32_t uiCapacity)
{
    if (m_uiCapacity >= uiCapacity) return;
    m_uiMask = uiCapacity - 1;
    m_uiCapacity = uiCapacity;
    int32_t* piNext = new int32_t[uiCapacity];
    VnOverlapPair* pPairs = new VnOverlapPair[uiCapacity];
    if (m_uiCount) std::memcpy(pPairs, m_pPairs, m_uiCount * sizeof(VnOverlapPair));
    int32_t* piBuckets = new int32_t[uiCapacity];
    for (uint32_t i = 0; i < uiCapacity; ++i) piBuckets[i] = -1;
    // Chains can't be copied, since the wider mask spreads pairs over different buckets; each is
    // rebuilt from the stored ids.
    for (uint32_t i = 0; i < m_uiCount; ++i) {
        uint32_t uiBucket = PairHash(pPairs[i].m_uiIdA, pPairs[i].m_uiIdB, m_uiMask);
        piNext[i] = piBuckets[uiBucket];
        piBuckets[uiBucket] = static_cast<int32_t>(i);
    }
    delete[] m_piBuckets;
    delete[] m_piNext;
    delete[] m_pPairs;
    m_piBuckets = piBuckets;
    m_piNext = piNext;
    m_pPairs = pPairs;
}

void OverlapPairCache::Clear()
{
    // A query's few pairs empty their own buckets; a full set empties them all.
    if (m_uiCount * 4 < m_uiCapacity) {
        // With capacity 64, 10 pairs (40 < 64) take this path and 16 don't. Resetting the heads is
        // enough, because AddPair overwrites m_piNext for each slot it reuses.
        for (uint32_t i = 0; i < m_uiCount; ++i)
            m_piBuckets[PairHash(m_pPairs[i].m_uiIdA, m_pPairs[i].m_uiIdB, m_uiMask)] = -1;
    } else {
        std::fill_n(m_piBuckets, m_uiCapacity, -1);
    }
    m_uiCount = 0;
}

void OverlapPairCache::Unlink(int32_t iIndex, uint32_t uiBucket)
{
    // Walks the links themselves, so head and mid-chain entries are handled alike. The index must
    // be in this bucket's chain: the loop has no end-of-chain test.
    int32_t* piLink = &m_piBuckets[uiBucket];
    while (*piLink != iIndex) piLink = &m_piNext[*piLink];
    *piLink = m_piNext[iIndex];
    m_piNext[iIndex] = -1;
}

int OverlapPairCache::RemovePair(uint32_t uiA, uint32_t uiB, int32_t iKey)
{
    uint16_t a, b;
    OrderIds(uiA, uiB, a, b);
    if (a == b) return 0;
    uint32_t uiBucket = PairHash(a, b, m_uiMask);
    int32_t f = FindIndex(a, b, uiBucket, iKey);
    if (f < 0) return 0;
    Unlink(f, uiBucket);
    int32_t g = static_cast<int32_t>(m_uiCount) - 1;
    if (f == g) {
        --m_uiCount;
        return 1;
    }
    uint32_t uiLastBucket = PairHash(m_pPairs[g].m_uiIdA, m_pPairs[g].m_uiIdB, m_uiMask);
    // The last pair leaves its chain under its old index before being relinked under the new one.
    // Removing index 1 of 5 moves pair 4 into slot 1, at the head of its own bucket.
    Unlink(g, uiLastBucket);
    m_pPairs[f] = m_pPairs[g];
    m_piNext[f] = m_piBuckets[uiLastBucket];
    m_piBuckets[uiLastBucket] = f;
    --m_uiCount;
    return 1;
}
