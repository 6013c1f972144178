// Navigation mesh cells, closures and the path search.
#include "logic/navigation/VnNavMesh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSeams.h"
#include "logic/navigation/VnNavMeshManager.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"

namespace
{
// Slightly below a third: the centroid factor the stored meshes were made with.
const float kCentroidFactor = std::bit_cast<float>(0x3EAAAA9Fu);
constexpr float kTinySquare = 1.4210855e-14f;
constexpr float kFarSquare = 3.4028235e37f;
constexpr float kTouchSquare = 1e-7f;

float RootOrZero(float fSquare) { return fSquare < kTinySquare ? 0.0f : std::sqrt(fSquare); }

VnVector4 Point3(const VnVector4& v) { return VnVector4(v.x, v.y, v.z, 0.0f); }

bool IsPvsOnly(const char* pcName) { return VnStrContainsNoCase(pcName ? pcName : "NoName", "VN_PVS") != 0; }
} // namespace

void VnNavPath::ComputeLength()
{
    length = 0.0f;
    for (size_t i = 1; i < points.size(); ++i) length += RootOrZero((points[i] - points[i - 1]).LengthSq3());
}

VnResNavMesh::VnResNavMesh() = default;

VnResNavMesh::~VnResNavMesh() { FreeCells(); }

void VnResNavMesh::FreeCells()
{
    delete[] m_pCells;
    m_pCells = nullptr;
    delete m_pScratch;
    m_pScratch = nullptr;
    m_searchCells.clear();
    m_blockedBits.clear();
}

int VnResNavMesh::OnInit()
{
    int iResult = VnCollObject_Mesh::OnInit();
    delete m_pScratch;
    m_pScratch = new VnNavMeshScratch();
    if (!IsPvsOnly(GetName())) BuildCells();
    return iResult;
}

void VnResNavMesh::Cleanup()
{
    VnCollObject_Mesh::Cleanup();
    FreeCells();
}

void VnResNavMesh::DrawTriangles(const VnMatrix44& m, uint32_t uiColour, bool bShaded) const
{
    if (!VnSeams::HasDebugLines() || IsPvsOnly(GetName()) != (VnNavDebugSettings::ms_uiShowPvs != 0)) return;
    std::unordered_map<uint32_t, std::vector<VnVector4>> byColour;
    for (uint32_t i = 0; i < GetTriangleCount(); ++i) {
        const uint32_t uiTriangleColour =
            VnNavDebugTriangleColour(*this, i, VnNavDebugSettings::ms_uiDebugInfo, uiColour, bShaded);
        std::vector<VnVector4>& points = byColour[uiTriangleColour];
        VnVector4 p[3];
        const uint32_t* v = GetTriangle(i).vertices;
        VnTransformPoint(p[0], GetVertex(v[0]), m);
        VnTransformPoint(p[1], GetVertex(v[2]), m);
        VnTransformPoint(p[2], GetVertex(v[1]), m);
        for (int k = 0; k < 3; ++k) {
            points.push_back(p[k]);
            points.push_back(p[(k + 1) % 3]);
        }
    }
    for (const auto& [uiC, points] : byColour)
        VnSeams::DebugLines().DrawLineListColour(uiC, points.data(), static_cast<uint32_t>(points.size()));
}

void VnResNavMesh::BuildCells()
{
    if (!m_pScratch) m_pScratch = new VnNavMeshScratch();
    delete[] m_pCells;
    m_pCells = nullptr;
    m_searchCells.clear();
    m_blockedBits.clear();
    const uint32_t uiCount = GetTriangleCount();
    m_pScratch->savedLinks.assign(uiCount, VnNavSavedLinks());
    if (!uiCount) return;
    m_pCells = new VnNavCell[uiCount];
    m_cellFlags.resize(uiCount);
    m_cellHasSurface.resize(uiCount);
    for (uint32_t i = 0; i < uiCount; ++i) {
        m_cellFlags[i] = GetTriangle(i).GetLogicFlags();
        m_cellHasSurface[i] = GetTriangle(i).surfaceWords ? 1 : 0;
    }

    // Unmatched edges by their ordered vertex pair.
    std::unordered_map<uint64_t, int32_t> edges;
    edges.reserve(uiCount * 2);
    auto addEdge = [&](int32_t iCell, uint32_t a, uint32_t b) {
        if (a > b) std::swap(a, b);
        const uint64_t key = (static_cast<uint64_t>(a) << 32) | b;
        auto it = edges.find(key);
        if (it == edges.end()) {
            edges.emplace(key, iCell);
            return;
        }
        const int32_t iOther = it->second;
        edges.erase(it);
        for (int32_t& link : m_pCells[iCell].links)
            if (link == -1) {
                link = iOther;
                break;
            }
        for (int32_t& link : m_pCells[iOther].links)
            if (link == -1) {
                link = iCell;
                break;
            }
    };

    for (uint32_t i = 0; i < uiCount; ++i) {
        const VnCollisionTriangle& t = GetTriangle(i);
        VnNavCell& cell = m_pCells[i];
        const VnVector4 sum =
            Point3(GetVertex(t.vertices[0])) + Point3(GetVertex(t.vertices[1])) + Point3(GetVertex(t.vertices[2]));
        cell.centroid = sum * kCentroidFactor;
        cell.centroid.w = 0.0f;
        cell.normal = Point3(t.faceNormal);
        const int32_t iCell = static_cast<int32_t>(i);
        // A triangle that names one vertex twice would share an edge with
        // itself: it stays a cell without neighbours.
        if (t.vertices[0] == t.vertices[1] || t.vertices[1] == t.vertices[2] || t.vertices[2] == t.vertices[0])
            continue;
        addEdge(iCell, t.vertices[0], t.vertices[1]);
        addEdge(iCell, t.vertices[1], t.vertices[2]);
        addEdge(iCell, t.vertices[2], t.vertices[0]);
    }
    for (uint32_t i = 0; i < uiCount; ++i) {
        VnNavCell& cell = m_pCells[i];
        VnNavSavedLinks& saved = m_pScratch->savedLinks[i];
        for (int s = 0; s < 3; ++s) {
            saved.links[s] = cell.links[s];
            if (cell.links[s] != -1)
                cell.linkDistances[s] = RootOrZero((cell.centroid - m_pCells[cell.links[s]].centroid).LengthSq3());
        }
        saved.closures = 0;
    }

    // Clearance: the distance from a cell's nearest vertex to the nearest
    // centroid of a cell next to impassable ground. Listing those cells once
    // gives the same minimum as visiting every cell per cell.
    std::vector<int32_t> nearWalls;
    for (uint32_t i = 0; i < uiCount; ++i)
        if (IsNearImpassable(static_cast<int32_t>(i), VN_NAV_WALKABLE_MASK))
            nearWalls.push_back(static_cast<int32_t>(i));
    for (uint32_t i = 0; i < uiCount; ++i) {
        const int32_t iCell = static_cast<int32_t>(i);
        if (IsCellImpassable(iCell, VN_NAV_WALKABLE_MASK) || IsNearImpassable(iCell, VN_NAV_WALKABLE_MASK)) {
            m_pCells[i].clearance = 0.0f;
            continue;
        }
        const VnCollisionTriangle& t = GetTriangle(i);
        const VnVector4 v[3] = {Point3(GetVertex(t.vertices[0])), Point3(GetVertex(t.vertices[1])),
                                Point3(GetVertex(t.vertices[2]))};
        float fMin = kFarSquare;
        for (int32_t k : nearWalls)
            for (const VnVector4& vertex : v) {
                const float f = (m_pCells[k].centroid - vertex).LengthSq3();
                if (f < fMin) fMin = f;
            }
        m_pCells[i].clearance = std::sqrt(fMin);
    }

    m_searchCells.assign(uiCount, VnNavSearchCell());
    for (uint32_t i = 0; i < uiCount; ++i) {
        const float fFactor = VnNavActorCostFactor(this, static_cast<int32_t>(i));
        for (int s = 0; s < 3; ++s) m_searchCells[i].actorCosts[s] = m_pCells[i].linkDistances[s] * fFactor;
        CopyLinksForSearch(static_cast<int32_t>(i));
    }
}

void VnResNavMesh::CopyLinksForSearch(int32_t iCell)
{
    VnNavSearchCell& packed = m_searchCells[static_cast<size_t>(iCell)];
    const int32_t iNone = static_cast<int32_t>(GetTriangleCount());
    for (int s = 0; s < 3; ++s) {
        const int32_t n = m_pCells[iCell].links[s];
        packed.links[s] = n == -1 ? iNone : n;
        const VnVector4 c = n == -1 ? VnVector4(0, 0, 0) : m_pCells[n].centroid;
        packed.neighbourX[s] = c.x;
        packed.neighbourY[s] = c.y;
        packed.neighbourZ[s] = c.z;
    }
}

const uint64_t* VnResNavMesh::GetBlockedBits(uint32_t uiSurfaceMask) const
{
    const uint32_t uiCount = GetCellCount();
    if (m_blockedBits.empty() || m_uiBlockedMask != uiSurfaceMask) {
        m_blockedBits.assign(uiCount / 64 + 1, 0);
        if (uiSurfaceMask != VN_NAV_ANY_SURFACE)
            for (uint32_t i = 0; i < uiCount; ++i)
                if (m_cellHasSurface[i] && (m_cellFlags[i] & uiSurfaceMask) == 0)
                    m_blockedBits[i / 64] |= uint64_t{1} << (i % 64);
        m_blockedBits[uiCount / 64] |= uint64_t{1} << (uiCount % 64);
        m_uiBlockedMask = uiSurfaceMask;
    }
    return m_blockedBits.data();
}

float VnResNavMesh::ComputeClearance(int32_t iCell, uint32_t uiSurfaceMask) const
{
    if (IsCellImpassable(iCell, uiSurfaceMask) || IsNearImpassable(iCell, uiSurfaceMask)) return 0.0f;
    const VnCollisionTriangle& t = GetTriangle(static_cast<uint32_t>(iCell));
    float fMin = kFarSquare;
    for (uint32_t k = 0; k < GetTriangleCount(); ++k) {
        if (!IsNearImpassable(static_cast<int32_t>(k), uiSurfaceMask)) continue;
        for (uint32_t vertex : t.vertices) {
            const float f = (m_pCells[k].centroid - Point3(GetVertex(vertex))).LengthSq3();
            if (f < fMin) fMin = f;
        }
    }
    return std::sqrt(fMin);
}

int VnResNavMesh::IsCellImpassable(int32_t iCell, uint32_t uiSurfaceMask) const
{
    if (!ValidCell(iCell)) return 1;
    if (uiSurfaceMask == VN_NAV_ANY_SURFACE) return 0;
    const VnCollisionTriangle& t = GetTriangle(static_cast<uint32_t>(iCell));
    if (!t.surfaceWords) return 0;
    return (t.surfaceWords->m_uiLogicFlags & uiSurfaceMask) == 0 ? 1 : 0;
}

int VnResNavMesh::IsEnclosed(int32_t iCell, uint32_t uiSurfaceMask) const
{
    if (!ValidCell(iCell)) return 1;
    for (int32_t link : m_pCells[iCell].links)
        if (!IsCellImpassable(link, uiSurfaceMask)) return 0;
    return 1;
}

int VnResNavMesh::IsNearImpassable(int32_t iCell, uint32_t uiSurfaceMask) const
{
    if (!ValidCell(iCell)) return 1;
    for (int32_t link : m_pCells[iCell].links) {
        if (IsCellImpassable(link, uiSurfaceMask)) return 1;
        for (int32_t second : m_pCells[link].links)
            if (IsCellImpassable(second, uiSurfaceMask)) return 1;
    }
    return 0;
}

float VnResNavMesh::CellDistance(int32_t iCellA, int32_t iCellB) const
{
    const float fSquare = (m_pCells[iCellA].centroid - m_pCells[iCellB].centroid).LengthSq3();
    if (fSquare < kTinySquare) return 0.0f;
    return std::max(0.0f, std::sqrt(fSquare) - 0.0001f);
}

int32_t VnResNavMesh::FindNearestCell(const VnVector4& point) const
{
    int32_t iBest = -1;
    float fBest = 0.0f;
    for (uint32_t i = 0; i < GetCellCount(); ++i) {
        const float f = (m_pCells[i].centroid - Point3(point)).LengthSq3();
        if (iBest == -1 || f < fBest) {
            iBest = static_cast<int32_t>(i);
            fBest = f;
        }
    }
    return iBest;
}

int32_t VnResNavMesh::FindBackLink(int32_t iCell, int iSlot) const
{
    const int32_t* pLinks = m_pScratch->savedLinks[iCell].links;
    const int32_t b = pLinks[iSlot];
    if (b == -1) return -1;
    // Two triangles over the same three vertices link each other more than
    // once: the k-th link to b pairs with b's k-th link back.
    int iOccurrence = 0;
    for (int s = 0; s < iSlot; ++s)
        if (pLinks[s] == b) ++iOccurrence;
    for (int s = 0; s < 3; ++s)
        if (m_pScratch->savedLinks[b].links[s] == iCell && iOccurrence-- == 0) return s;
    return -1;
}

void VnResNavMesh::CloseCell(int32_t iCell)
{
    if (!ValidCell(iCell) || !m_pScratch) return;
    VnNavSavedLinks& saved = m_pScratch->savedLinks[iCell];
    if (saved.closures == 0)
        for (int s = 0; s < 3; ++s) {
            const int32_t b = saved.links[s];
            if (b == -1) continue;
            m_pCells[iCell].links[s] = -1;
            const int32_t iBack = FindBackLink(iCell, s);
            if (iBack != -1) m_pCells[b].links[iBack] = -1;
            CopyLinksForSearch(b);
        }
    CopyLinksForSearch(iCell);
    ++saved.closures;
}

void VnResNavMesh::ReopenCell(int32_t iCell)
{
    if (!ValidCell(iCell) || !m_pScratch) return;
    VnNavSavedLinks& saved = m_pScratch->savedLinks[iCell];
    if (saved.closures >= 2) {
        --saved.closures;
        return;
    }
    saved.closures = 0;
    for (int s = 0; s < 3; ++s) {
        const int32_t b = saved.links[s];
        if (b == -1 || m_pScratch->savedLinks[b].closures != 0) continue;
        m_pCells[iCell].links[s] = b;
        const int32_t iBack = FindBackLink(iCell, s);
        if (iBack != -1) m_pCells[b].links[iBack] = m_pScratch->savedLinks[b].links[iBack];
        CopyLinksForSearch(b);
    }
    CopyLinksForSearch(iCell);
}

void VnResNavMesh::ReopenAllCells()
{
    if (!m_pScratch || m_pScratch->savedLinks.empty() || !m_pCells) return;
    for (uint32_t i = 0; i < GetCellCount(); ++i) {
        VnNavSavedLinks& saved = m_pScratch->savedLinks[i];
        saved.closures = 0;
        for (int s = 0; s < 3; ++s) m_pCells[i].links[s] = saved.links[s];
        CopyLinksForSearch(static_cast<int32_t>(i));
    }
}

int VnResNavMesh::IsCellClosed(int32_t iCell) const
{
    if (!ValidCell(iCell) || !m_pScratch) return 0;
    return m_pScratch->savedLinks[iCell].closures != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// A* search

namespace
{
// Nodes are never reused within a search: a better route to a cell makes a
// new node, so that the parent chains through the old one stay as they were.
// The next field links the nodes of one bucket of the open list; orderable
// is the node's f as an orderable word (see OrderableKey).
struct SearchNode
{
    int32_t cell;
    int32_t parent;
    uint32_t next;
    uint32_t orderable;
};
constexpr uint32_t kNoNode = 0xFFFFFFFFu;

// The search's record of a cell: its current node and that node's cost.
// Valid only where the cell's bit is set in the search's seen bits.
struct CellRecord
{
    int32_t node;
    float g;
};

// f made orderable as an unsigned word; an open-list key is that word, then
// the node index, which grows with every insertion, so equal f go first in,
// first out.
uint32_t OrderableKey(float f)
{
    const uint32_t u = std::bit_cast<uint32_t>(f);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

// A binary heap of keys, least on top, written out so that the choice between
// two children is an add of the comparison, not a branch that the processor
// cannot predict. Keys are unique: any heap pops them in the same order.
inline __attribute__((always_inline)) void HeapPush(std::vector<uint64_t>& heap, uint64_t uiKey)
{
    heap.push_back(uiKey);
    uint64_t* p = heap.data();
    size_t i = heap.size() - 1;
    while (i > 0) {
        const size_t uiParent = (i - 1) / 2;
        if (p[uiParent] < uiKey) break;
        p[i] = p[uiParent];
        i = uiParent;
    }
    p[i] = uiKey;
}

uint64_t HeapPop(std::vector<uint64_t>& heap)
{
    uint64_t* p = heap.data();
    const uint64_t uiTop = p[0];
    const uint64_t uiLast = heap.back();
    heap.pop_back();
    const size_t n = heap.size();
    if (n == 0) return uiTop;
    // The hole goes down along the lesser children to the bottom, then the
    // last key rises from there (it seldom rises far).
    size_t i = 0;
    size_t c = 1;
    while (c + 1 < n) {
        c += p[c + 1] < p[c] ? 1 : 0;
        p[i] = p[c];
        i = c;
        c = 2 * i + 1;
    }
    if (c < n) {
        p[i] = p[c];
        i = c;
    }
    while (i > 0) {
        const size_t uiParent = (i - 1) / 2;
        if (p[uiParent] < uiLast) break;
        p[i] = p[uiParent];
        i = uiParent;
    }
    p[i] = uiLast;
    return uiTop;
}

// The open list. A key goes into the bucket of the top bits of its orderable
// f (8,192 buckets for each doubling of f: most hold one key or none), a list
// linked through the nodes. Only the bucket of the least keys is ordered, in a
// small heap of whole keys; a key at or below that bucket's range goes
// straight into the heap, so the heap always holds the least key and keys come
// out in exactly the order of one sorted list. Keys past the last bucket share
// it and the heap orders them when it is reached.
class OpenList
{
public:
    void Start(uint32_t uiOrderable)
    {
        m_heap.clear();
        std::fill(std::begin(m_aBits), std::end(m_aBits), 0);
        std::fill(std::begin(m_aMany), std::end(m_aMany), 0);
        m_uiCurrent = m_uiBase = uiOrderable >> kShift;
        HeapPush(m_heap, static_cast<uint64_t>(uiOrderable) << 32);
    }
    void Push(uint32_t iNode, SearchNode& node)
    {
        const uint32_t uiOrderable = node.orderable;
        const uint32_t uiBucket = std::max(uiOrderable >> kShift, m_uiCurrent);
        const uint32_t r = std::min(uiBucket - m_uiBase, kBuckets - 1);
        if (r == m_uiCurrent - m_uiBase) {
            node.next = kNoNode;
            HeapPush(m_heap, (static_cast<uint64_t>(uiOrderable) << 32) | iNode);
            return;
        }
        const uint64_t uiBit = uint64_t{1} << (r % 64);
        uint64_t& uiWord = m_aBits[r / 64];
        node.next = (uiWord & uiBit) ? m_aHeads[r] : kNoNode;
        m_aHeads[r] = iNode;
        m_aMany[r / 64] |= uiWord & uiBit;
        uiWord |= uiBit;
    }
    // The least key (its node index in the low word); false when the list is
    // empty. A bucket of one node gives that node at once, as it is the least
    // whatever its key. Nodes that a cheaper route replaced while they waited
    // in a bucket of more are dropped on the way into the heap (a node is
    // current while its cell's record names it).
    bool Pop(uint64_t& uiKey, const SearchNode* pNodes, const CellRecord* pRecords, const VnNavSearchCell* pPacked)
    {
        while (m_heap.empty()) {
            uint32_t r = m_uiCurrent - m_uiBase + 1;
            for (;;) {
                if (r >= kBuckets) return false;
                const uint64_t uiWord = m_aBits[r / 64] & (~uint64_t{0} << (r % 64));
                if (uiWord) {
                    r = (r & ~63u) + static_cast<uint32_t>(std::countr_zero(uiWord));
                    break;
                }
                r = (r & ~63u) + 64;
            }
            m_uiCurrent = m_uiBase + r;
            const uint64_t uiBit = uint64_t{1} << (r % 64);
            m_aBits[r / 64] &= ~uiBit;
            if (!(m_aMany[r / 64] & uiBit)) {
                uiKey = m_aHeads[r];
                return true;
            }
            m_aMany[r / 64] &= ~uiBit;
            for (uint32_t i = m_aHeads[r]; i != kNoNode; i = pNodes[i].next)
                if (pRecords[pNodes[i].cell].node == static_cast<int32_t>(i)) {
                    HeapPush(m_heap, (static_cast<uint64_t>(pNodes[i].orderable) << 32) | i);
                    // About to be expanded: its line may have left since it was queued.
                    __builtin_prefetch(&pPacked[pNodes[i].cell]);
                }
        }
        uiKey = HeapPop(m_heap);
        return true;
    }

private:
    static constexpr uint32_t kShift = 10;
    static constexpr uint32_t kBuckets = 32768;

    std::vector<uint64_t> m_heap;
    uint32_t m_uiCurrent = 0; // the heap's bucket
    uint32_t m_uiBase = 0;    // the bucket of the first key, bucket 0 of the arrays
    uint64_t m_aBits[kBuckets / 64] = {};
    uint64_t m_aMany[kBuckets / 64] = {}; // buckets of more than one node
    uint32_t m_aHeads[kBuckets] = {};
};

// One search state for the program: the storage stays between searches.
struct SearchState
{
    std::vector<SearchNode> nodes;
    std::vector<CellRecord> records;
    std::vector<uint64_t> seen;
    OpenList open;
    bool running = false;
};

SearchState& State()
{
    static SearchState s;
    return s;
}

// CellDistance's estimate, the same operations in the same order.
float Estimate(float dx, float dy, float dz)
{
    const float fSquare = dx * dx + dy * dy + dz * dz;
    return fSquare < kTinySquare ? 0.0f : std::max(0.0f, std::sqrt(fSquare) - 0.0001f);
}
} // namespace

void FindPathAStar(int32_t iStart, int32_t iGoal, const VnResNavMesh* pMesh, std::vector<int32_t>& out,
                   uint32_t uiSurfaceMask, VnNavCostFunction cost)
{
    if (!pMesh || !cost || !pMesh->GetCells()) return;
    const uint32_t uiCells = pMesh->GetCellCount();
    if (iStart < 0 || iGoal < 0 || static_cast<uint32_t>(iStart) >= uiCells || static_cast<uint32_t>(iGoal) >= uiCells)
        return;
    const VnNavSearchCell* const pPacked = pMesh->GetSearchCells();
    if (!pPacked) return;
    SearchState& s = State();
    if (s.running) {
        VnLog("Navigation: a path search was asked for during a path search; refused.");
        return;
    }
    s.running = true;
    const bool bActorCost = cost == &VnNavActorCost;
    const uint64_t* const pBlocked = pMesh->GetBlockedBits(uiSurfaceMask);
    // The missing neighbour: an index past the cells, blocked, never seen.
    const int32_t iNone = static_cast<int32_t>(uiCells);

    // Equal-cost routes replace earlier ones; past this many nodes only a
    // strictly cheaper route does, and past the hard limit (only reachable
    // with costs that are not positive) the search gives up.
    const size_t uiEqualLimit = static_cast<size_t>(uiCells) * 16 + 64;
    const size_t uiHardLimit = static_cast<size_t>(uiCells) * 256 + 1024;

    // The cells' records need no clearing: a record counts only where its
    // seen bit is set, and the bits are cleared for each search.
    if (s.records.size() < uiCells + 1) s.records.resize(uiCells + 1);
    s.seen.assign(uiCells / 64 + 1, 0);
    CellRecord* const pRecords = s.records.data();
    uint64_t* const pSeen = s.seen.data();
    auto bitOf = [](int32_t i) { return uint64_t{1} << (static_cast<uint32_t>(i) % 64); };
    // The nodes are written through local pointers and a count (room for one
    // expansion is made before it), not pushed onto the shared vectors.
    if (s.nodes.size() < 1024) s.nodes.resize(1024);
    SearchNode* pNodes = s.nodes.data();
    size_t uiNodes = 0;

    const VnNavCell* const pCells = pMesh->GetCells();
    const float fGoalX = pCells[iGoal].centroid.x, fGoalY = pCells[iGoal].centroid.y, fGoalZ = pCells[iGoal].centroid.z;
    const __m128 vGoalX = _mm_set1_ps(fGoalX), vGoalY = _mm_set1_ps(fGoalY), vGoalZ = _mm_set1_ps(fGoalZ);
    const __m128 vThreeLanes = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));

    {
        const VnVector4& c = pCells[iStart].centroid;
        const float h = Estimate(c.x - fGoalX, c.y - fGoalY, c.z - fGoalZ);
        pNodes[0] = {iStart, -1, kNoNode, OrderableKey(0.0f + h)};
        uiNodes = 1;
        pRecords[iStart] = {0, 0.0f};
        pSeen[iStart / 64] |= bitOf(iStart);
        s.open.Start(pNodes[0].orderable);
    }
    uint64_t uiKey;
    while (s.open.Pop(uiKey, pNodes, pRecords, pPacked)) {
        const int32_t iNode = static_cast<int32_t>(uiKey & 0xFFFFFFFFu);
        const SearchNode x = pNodes[iNode];
        // Replaced by a cheaper route (or put out of the search).
        if (pRecords[x.cell].node != iNode) continue;
        if (x.cell == iGoal) {
            size_t n = 0;
            for (int32_t i = iNode; i != -1; i = pNodes[i].parent) ++n;
            out.resize(n);
            for (int32_t i = iNode; i != -1; i = pNodes[i].parent) out[--n] = pNodes[i].cell;
            break;
        }
        if (uiNodes > uiHardLimit) break;
        const bool bEqualReplaces = uiNodes <= uiEqualLimit;
        if (uiNodes + 3 > s.nodes.size()) {
            s.nodes.resize(s.nodes.size() * 2);
            pNodes = s.nodes.data();
        }
        const float gx = pRecords[x.cell].g;
        const int32_t iParentCell = x.parent == -1 ? -1 : pNodes[x.parent].cell;
        const VnNavSearchCell& c = pPacked[x.cell];
        // The three neighbours' estimates at once, lane by lane the operations
        // of Estimate (a missing neighbour's lane is never used), and what
        // reaching each costs an actor.
        alignas(16) float afH[4];
        alignas(16) float afActorG[4];
        {
            const __m128 dx = _mm_sub_ps(_mm_loadu_ps(c.neighbourX), vGoalX);
            const __m128 dy = _mm_sub_ps(_mm_loadu_ps(c.neighbourY), vGoalY);
            const __m128 dz = _mm_sub_ps(_mm_loadu_ps(c.neighbourZ), vGoalZ);
            const __m128 sq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
            const __m128 h = _mm_max_ps(_mm_sub_ps(_mm_sqrt_ps(sq), _mm_set1_ps(0.0001f)), _mm_setzero_ps());
            _mm_store_ps(afH, _mm_andnot_ps(_mm_cmplt_ps(sq, _mm_set1_ps(kTinySquare)), h));
            const __m128 costs = _mm_and_ps(_mm_loadu_ps(c.actorCosts), vThreeLanes);
            _mm_store_ps(afActorG, _mm_add_ps(_mm_set1_ps(gx), costs));
        }
        // The slots to consider, as bits: which one leads back to the parent
        // is anybody's guess, so it is not a branch.
        uint32_t uiSlots = 0;
        for (uint32_t slot = 0; slot < 3; ++slot)
            uiSlots |= static_cast<uint32_t>((c.links[slot] != iNone) & (c.links[slot] != iParentCell)) << slot;
        for (; uiSlots; uiSlots &= uiSlots - 1) {
            const int slot = std::countr_zero(uiSlots);
            const int32_t n = c.links[slot];
            const float g = bActorCost ? afActorG[slot] : gx + cost(pMesh, x.cell, slot, uiSurfaceMask);
            const uint64_t uiBit = bitOf(n);
            const bool bSeen = (pSeen[n / 64] & uiBit) != 0;
            if (bSeen) {
                const float fOld = pRecords[n].g;
                if (!(bEqualReplaces ? g <= fOld : g < fOld)) continue;
            }
            if (pBlocked[n / 64] & uiBit) {
                // (Only the start can be seen and blocked.) Its node is replaced by none.
                if (bSeen) {
                    pRecords[n].node = -1;
                    pSeen[n / 64] &= ~uiBit;
                }
                continue;
            }
            const uint32_t iNew = static_cast<uint32_t>(uiNodes++);
            pNodes[iNew] = {n, iNode, kNoNode, OrderableKey(g + afH[slot])};
            pRecords[n] = {static_cast<int32_t>(iNew), g};
            pSeen[n / 64] |= uiBit;
            // Its line is wanted when it is expanded: fetch it meanwhile.
            __builtin_prefetch(&pPacked[n]);
            s.open.Push(iNew, pNodes[iNew]);
        }
    }
    s.running = false;
}

void VnResNavMesh::FindPath(int32_t iFrom, int32_t iTo, VnNavPath& out, uint32_t uiFlags, uint32_t uiSurfaceMask,
                            VnNavCostFunction cost)
{
    if (!m_pScratch) m_pScratch = new VnNavMeshScratch();
    m_pScratch->cellPath.clear();
    FindPathAStar(iFrom, iTo, this, m_pScratch->cellPath, uiSurfaceMask, cost);
    BuildPathPoints(out, m_pScratch->cellPath, uiFlags);
}

void VnResNavMesh::FindPathBetweenPoints(const VnVector4& from, const VnVector4& to, VnNavPath& out, uint32_t uiFlags,
                                         const VnVector4* pProbe, uint32_t uiCategoryMask, uint32_t uiSurfaceMask,
                                         VnNavCostFunction cost)
{
    VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
    if (!pPhysics || !m_pCells) return;
    const VnVector4 v = pProbe ? Point3(*pProbe) : VnVector4(0, -1, 0);
    auto cellUnder = [&](const VnVector4& point) -> int32_t {
        VnRayHit hit;
        const VnVector4 start = Point3(point) - v * 0.5f;
        pPhysics->GetCollisionWorld()->RayCast(&hit, &start, &v, uiCategoryMask, 0xFFFFFFFFu, 0);
        if (!hit.HasHit() || !hit.m_pObject || !hit.m_pTriangle) return -1;
        const VnCollisionShape* pShape = hit.m_pObject->GetActiveShape();
        if (!pShape || pShape->GetShapeKind() != VN_SHAPE_MESH) return -1;
        if (static_cast<const VnCollMeshShape*>(pShape)->mesh != this) return -1;
        const int32_t iCell = hit.m_pTriangle->meshIndex;
        if (!ValidCell(iCell) || IsEnclosed(iCell, uiSurfaceMask)) return -1;
        return iCell;
    };
    const int32_t iFrom = cellUnder(from);
    if (iFrom == -1) return;
    const int32_t iTo = cellUnder(to);
    if (iTo == -1) return;
    FindPath(iFrom, iTo, out, uiFlags, uiSurfaceMask, cost);
}

// ---------------------------------------------------------------------------
// Path points

namespace
{
// The terms of the segment t0..t1 against segments from s0 that depend on
// them alone: a straightening test of many segments from one point against
// the same edges works them out once (the same values).
struct EdgeTerms
{
    VnVector4 t0, v, w;
    float c, e;
};

inline EdgeTerms MakeEdgeTerms(const VnVector4& s0, const VnVector4& t0, const VnVector4& t1)
{
    EdgeTerms t;
    t.t0 = t0;
    t.v = Point3(t1 - t0);
    t.w = Point3(s0 - t0);
    t.c = t.v.Dot3(t.v);
    t.e = t.v.Dot3(t.w);
    return t;
}

// The segment s0 + t u (a = u.u) against an edge; the segment's terms come in
// ready too, as a straightening test works them out once per segment.
inline __attribute__((always_inline)) int SegmentClosestPoints(const VnVector4& s0, const VnVector4& u, float a,
                                                               const EdgeTerms& t, VnVector4& outOnS, VnVector4& outOnT)
{
    const VnVector4& v = t.v;
    const float b = u.Dot3(v), c = t.c, d = u.Dot3(t.w), e = t.e;
    const float D = a * c - b * b;
    float sN, sD, tN, tD;
    if (std::fabs(D) < 1e-7f) {
        sN = 0.0f, sD = 0.0f, tN = e, tD = c;
    } else {
        sD = tD = std::fabs(D);
        sN = b * e - c * d;
        tN = a * e - b * d;
        if (sN < 0.0f) {
            sN = 0.0f, tN = e, tD = c;
        } else if (sN > sD) {
            sN = sD, tN = e + b, tD = c;
        }
    }
    auto clampS = [&](float fNumerator) {
        if (fNumerator < 0.0f)
            sN = 0.0f;
        else if (fNumerator > a)
            sN = sD;
        else
            sN = fNumerator, sD = a;
    };
    if (tN < 0.0f) {
        tN = 0.0f;
        clampS(-d);
    } else if (tN > tD) {
        tN = tD;
        clampS(b - d);
    }
    const float sc = std::fabs(sN) < 1e-7f ? 0.0f : sN / sD;
    const float tc = std::fabs(tN) < 1e-7f ? 0.0f : tN / tD;
    outOnS = Point3(s0) + u * sc;
    outOnT = Point3(t.t0) + v * tc;
    return (outOnS - outOnT).LengthSq3() < kTouchSquare ? 1 : 0;
}

// The edges (a, b), (a, c), (b, c) of a triangle, as terms. The answer is
// whether any of them touches, so they may be tried in any order: the edge
// that touched last time goes first (a held-back cell is tested again for
// every later point, against a segment that turns a little each time).
int SegmentTouchesTriangleEdges(const VnVector4& p, const VnVector4& u, float a, const EdgeTerms* pEdges,
                                uint8_t& uiFirst)
{
    VnVector4 q0, q1;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint8_t uiEdge = static_cast<uint8_t>((uiFirst + i) % 3);
        if (SegmentClosestPoints(p, u, a, pEdges[uiEdge], q0, q1)) {
            uiFirst = uiEdge;
            return 1;
        }
    }
    return 0;
}
} // namespace

int VnSegmentClosestPoints(const VnVector4& s0, const VnVector4& s1, const VnVector4& t0, const VnVector4& t1,
                           VnVector4& outOnS, VnVector4& outOnT)
{
    const VnVector4 u = Point3(s1 - s0);
    return SegmentClosestPoints(s0, u, u.Dot3(u), MakeEdgeTerms(s0, t0, t1), outOnS, outOnT);
}

void VnResNavMesh::BuildPathPoints(VnNavPath& out, const std::vector<int32_t>& cells, uint32_t uiFlags) const
{
    const size_t n = cells.size();
    if (n == 0 || !m_pCells) return;
    for (int32_t iCell : cells) {
        if (!ValidCell(iCell)) return;
        // The search reads its own copy of the cells: these have mostly left the cache.
        __builtin_prefetch(&m_pCells[iCell]);
        __builtin_prefetch(&GetTriangle(static_cast<uint32_t>(iCell)));
    }
    out.points.clear();
    out.points.reserve(n + 1);
    if (n == 1) {
        out.points.push_back(m_pCells[cells[0]].centroid);
        return;
    }
    auto vertex = [&](uint32_t i) { return Point3(GetVertex(i)); };
    VnVector4 P = m_pCells[cells[0]].centroid, N = m_pCells[cells[0]].normal;
    VnVector4 S = P, M = N;
    int64_t pending = -1;
    out.points.push_back(P);
    const bool bStraighten = (uiFlags & VN_NAV_PATH_STRAIGHTEN) != 0;
    // Kept between calls, as the search's state is (paths are built on one thread).
    static std::vector<EdgeTerms> heldEdges;
    static std::vector<uint8_t> heldFirstEdge;
    heldEdges.clear();
    heldFirstEdge.clear();
    for (size_t j = 1; j < n; ++j) {
        if (j + 2 < n)
            for (uint32_t v : GetTriangle(static_cast<uint32_t>(cells[j + 2])).vertices)
                __builtin_prefetch(&GetVertex(v));
        const VnNavCell& cell = m_pCells[cells[j]];
        const VnVector4 C = cell.centroid;
        if (bStraighten && pending != -1) {
            const VnVector4 u = Point3(C - P);
            const float a = u.Dot3(u);
            for (size_t k = static_cast<size_t>(pending); k < j; ++k) {
                // P stays while points are held back: each held-back cell's
                // edge terms are worked out the first time it is tested.
                const size_t i = (k - static_cast<size_t>(pending)) * 3;
                if (i == heldEdges.size()) {
                    const VnCollisionTriangle& t = GetTriangle(static_cast<uint32_t>(cells[k]));
                    const VnVector4 v0 = vertex(t.vertices[0]), v1 = vertex(t.vertices[1]), v2 = vertex(t.vertices[2]);
                    heldEdges.push_back(MakeEdgeTerms(P, v0, v1));
                    heldEdges.push_back(MakeEdgeTerms(P, v0, v2));
                    heldEdges.push_back(MakeEdgeTerms(P, v1, v2));
                    heldFirstEdge.push_back(0);
                }
                if (!SegmentTouchesTriangleEdges(P, u, a, &heldEdges[i], heldFirstEdge[i / 3])) {
                    P = S, N = M;
                    out.points.push_back(S);
                    pending = -1;
                    heldEdges.clear();
                    heldFirstEdge.clear();
                    break;
                }
            }
        }
        VnVector4 Q = C;
        if (uiFlags & VN_NAV_PATH_EDGE_POINTS) {
            const VnCollisionTriangle& tj = GetTriangle(static_cast<uint32_t>(cells[j]));
            const VnCollisionTriangle& tp = GetTriangle(static_cast<uint32_t>(cells[j - 1]));
            uint32_t shared[2];
            int iShared = 0;
            for (uint32_t vj : tj.vertices) {
                if (iShared == 2) break;
                if (vj == tp.vertices[0] || vj == tp.vertices[1] || vj == tp.vertices[2]) shared[iShared++] = vj;
            }
            // Cells that share no edge (a list not made by the search) keep their centroids.
            if (iShared == 2) {
                const VnVector4 e0 = vertex(shared[0]), e1 = vertex(shared[1]);
                VnVector4 onEdge, onLine;
                if (VnSegmentClosestPoints(e1, e0, P, C, onEdge, onLine))
                    Q = (onEdge + onLine) * 0.5f;
                else
                    Q = e1 + (e0 - e1) * 0.5f;
            }
        }
        if (bStraighten && cell.normal.Dot3(N) >= 0.9f) {
            if (pending == -1) pending = static_cast<int64_t>(j);
            S = Q, M = cell.normal;
        } else {
            P = Q;
            out.points.push_back(Q);
            N = cell.normal;
            pending = -1;
            heldEdges.clear();
            heldFirstEdge.clear();
            if (j == n - 1) S = Q;
        }
    }
    out.points.push_back(S);
    if (uiFlags & VN_NAV_PATH_LENGTH) out.ComputeLength();
}

float VnNavActorCostFactor(const VnResNavMesh* pMesh, int32_t iCell)
{
    float k = 1.0f;
    const float fClearance = pMesh->GetCellClearance(iCell);
    if (fClearance <= 0.4f) {
        const float f = (0.4f - fClearance) / 0.4f * 4.0f;
        k += f * f;
    }
    if (pMesh->GetCellLogicFlags(iCell) & 0xE00) k += 2.0f;
    return k;
}

float VnNavActorCost(const VnResNavMesh* pMesh, int32_t iCell, int iSlot, uint32_t)
{
    return pMesh->GetCells()[iCell].linkDistances[iSlot] * VnNavActorCostFactor(pMesh, iCell);
}
