// A set of object pairs keyed by two 16-bit ids and a 32-bit sub-key: one hash
// table with chained buckets over a contiguous pair array. The broad phase's
// overlapping proxies, ray probes' candidate lists and the contact manifold
// cache are all such sets.
#pragma once

#include <cstdint>

class VnSAPObject;

struct VnOverlapPair
{
    uint16_t m_uiIdA;        // the smaller id
    uint16_t m_uiIdB;        // the larger id
    int32_t m_iKey;          // tells apart several pairs of the same two ids
    VnSAPObject* m_pObjectA; // the first object given to AddPair (not reordered)
    VnSAPObject* m_pObjectB;
    int32_t m_iManifold; // index in a ContactManifoldCache, -1 for none
};

class OverlapPairCache
{
public:
    OverlapPairCache() = default;
    virtual ~OverlapPairCache();
    OverlapPairCache(const OverlapPairCache&) = delete;
    OverlapPairCache& operator=(const OverlapPairCache&) = delete;

    // Thomas Wang's integer hash of (idB << 16 | idA), ids already ordered.
    static uint32_t PairHash(uint16_t uiIdA, uint16_t uiIdB, uint32_t uiMask);

    // The pair with these ids and key, made when missing (manifold -1); null
    // for equal ids.
    VnOverlapPair* AddPair(uint32_t uiA, uint32_t uiB, VnSAPObject* pA, VnSAPObject* pB, int32_t iKey);
    // 1 when a pair was removed (the last pair moves into its slot), else 0.
    int RemovePair(uint32_t uiA, uint32_t uiB, int32_t iKey);
    // Ids already ordered; the bucket of PairHash.
    VnOverlapPair* FindPair(uint16_t uiIdA, uint16_t uiIdB, uint32_t uiBucket, int32_t iKey);
    // Convenience lookup in either order; null when absent.
    VnOverlapPair* Find(uint32_t uiA, uint32_t uiB, int32_t iKey);
    // Grows to uiCapacity (a power of two) and rebuilds the buckets.
    void Reserve(uint32_t uiCapacity);
    void Clear();

    uint32_t GetCount() const { return m_uiCount; }
    uint32_t GetCapacity() const { return m_uiCapacity; }
    VnOverlapPair& GetPair(uint32_t i) { return m_pPairs[i]; }
    const VnOverlapPair& GetPair(uint32_t i) const { return m_pPairs[i]; }

private:
    // The ids as the cache keys a pair: the low 16 bits of each, the smaller first.
    static void OrderIds(uint32_t uiA, uint32_t uiB, uint16_t& a, uint16_t& b);
    int32_t FindIndex(uint16_t uiIdA, uint16_t uiIdB, uint32_t uiBucket, int32_t iKey) const;
    void Unlink(int32_t iIndex, uint32_t uiBucket);

    int32_t* m_piBuckets = nullptr;
    int32_t* m_piNext = nullptr;
    uint32_t m_uiMask = 0;
    uint32_t m_uiCapacity = 0;
    uint32_t m_uiCount = 0;
    VnOverlapPair* m_pPairs = nullptr;
};
