// The navigation mesh: a collision mesh whose every triangle is one cell of a
// walkable graph (centroid, normal, up to three linked neighbours across
// shared edges, link distances and a clearance), the closures that holes put
// on cells, and the A* path search over the cells with the conversion of a
// chain of cells into walkable points.
#pragma once

#include <cstdint>
#include <vector>

#include "physics/VnCollisionMesh.h"

class VnResNavMesh;

inline constexpr uint32_t VN_NAV_WALKABLE_MASK = 0xEE80;
inline constexpr uint32_t VN_NAV_ANY_SURFACE = 0xFFFFFFFFu;

// Path flags.
inline constexpr uint32_t VN_NAV_PATH_STRAIGHTEN = 1;
inline constexpr uint32_t VN_NAV_PATH_EDGE_POINTS = 2;
inline constexpr uint32_t VN_NAV_PATH_LENGTH = 4;

struct VnNavCell
{
    VnVector4 centroid{0, 0, 0};
    VnVector4 normal{0, 0, 0};
    int32_t links[3] = {-1, -1, -1};
    float linkDistances[3] = {0, 0, 0};
    float clearance = 0.0f;
};

// A cell as the path search expands it, in one cache line: its neighbours'
// centroids (their estimates are worked out together), what each link costs
// an actor (the link distance times the cell's factor, the same product the
// actors' cost function makes) and the links, where an empty or closed link
// names the cell count (no cell: the search never enters it).
struct alignas(64) VnNavSearchCell
{
    float neighbourX[3] = {0, 0, 0};
    float neighbourY[3] = {0, 0, 0};
    float neighbourZ[3] = {0, 0, 0};
    float spare = 0.0f; // a plain number for the fourth lane of the z load
    float actorCosts[3] = {0, 0, 0};
    int32_t links[3] = {-1, -1, -1};
};
static_assert(sizeof(VnNavSearchCell) == 64);

struct VnNavSavedLinks
{
    int32_t links[3] = {-1, -1, -1};
    uint32_t closures = 0;
};

struct VnNavMeshScratch
{
    std::vector<int32_t> cellPath;
    std::vector<VnNavSavedLinks> savedLinks;
};

// The points of a found path and their length.
struct VnNavPath
{
    std::vector<VnVector4> points;
    float length = 0.0f;

    // Sum of the distances between consecutive points; 0 for fewer than two.
    void ComputeLength();
};

// Cost of moving from the cell to the neighbour in the link slot; positive.
using VnNavCostFunction = float (*)(const VnResNavMesh* pMesh, int32_t iCell, int iSlot, uint32_t uiSurfaceMask);

class VnResNavMesh : public VnCollObject_Mesh
{
    VN_DECLARE_TYPE(VnResNavMesh)

public:
    VnResNavMesh();
    ~VnResNavMesh() override;

    // The collision mesh's set-up, the scratch record, then the cells (not
    // for meshes that only serve the potentially-visible-set display).
    int OnInit() override;
    void Cleanup() override;
    // Each triangle's edges in the colour of the debug mode ("DebugInfo");
    // only meshes of the visibility display while "ShowPvs" is set, only the
    // others while it is not.
    void DrawTriangles(const VnMatrix44& m, uint32_t uiColour, bool bShaded) const override;

    virtual float CellDistance(int32_t iCellA, int32_t iCellB) const;
    virtual const VnNavCell* GetCells() const { return m_pCells; }
    virtual void FindPath(int32_t iFrom, int32_t iTo, VnNavPath& out, uint32_t uiFlags, uint32_t uiSurfaceMask,
                          VnNavCostFunction cost);
    // Finds the cells under both points with casts along the probe vector
    // (one unit down when null) and searches between them; the path is left
    // as it was when either point has no usable cell.
    virtual void FindPathBetweenPoints(const VnVector4& from, const VnVector4& to, VnNavPath& out, uint32_t uiFlags,
                                       const VnVector4* pProbe, uint32_t uiCategoryMask, uint32_t uiSurfaceMask,
                                       VnNavCostFunction cost);
    virtual int32_t FindNearestCell(const VnVector4& point) const;
    virtual void RebuildCells() { BuildCells(); }
    virtual void BuildCells();

    uint32_t GetCellCount() const { return m_pCells ? GetTriangleCount() : 0; }
    float GetCellClearance(int32_t iCell, int32_t = 0) const { return m_pCells[iCell].clearance; }
    int IsCellImpassable(int32_t iCell, uint32_t uiSurfaceMask) const;
    int IsEnclosed(int32_t iCell, uint32_t uiSurfaceMask) const;
    int IsNearImpassable(int32_t iCell, uint32_t uiSurfaceMask) const;
    float ComputeClearance(int32_t iCell, uint32_t uiSurfaceMask) const;

    int32_t FindBackLink(int32_t iCell, int iSlot) const;
    void CloseCell(int32_t iCell);
    void ReopenCell(int32_t iCell);
    void ReopenAllCells();
    int IsCellClosed(int32_t iCell) const;

    void BuildPathPoints(VnNavPath& out, const std::vector<int32_t>& cells, uint32_t uiFlags) const;
    VnNavMeshScratch* GetScratch() const { return m_pScratch; }
    // The cell's surface words as they stood when the cells were built.
    uint32_t GetCellLogicFlags(int32_t iCell) const { return m_cellFlags[static_cast<size_t>(iCell)]; }
    bool HasSurface(int32_t iCell) const { return m_cellHasSurface[static_cast<size_t>(iCell)] != 0; }
    // The cells packed for the search, kept in step with the links as cells
    // close and reopen; null when there are no cells.
    const VnNavSearchCell* GetSearchCells() const { return m_searchCells.empty() ? nullptr : m_searchCells.data(); }
    // One bit per cell, and one more for the missing neighbour (always set):
    // set where the search may not enter under the mask. Kept for the last
    // mask asked for.
    const uint64_t* GetBlockedBits(uint32_t uiSurfaceMask) const;

private:
    bool ValidCell(int32_t iCell) const
    {
        return m_pCells && iCell >= 0 && static_cast<uint32_t>(iCell) < GetTriangleCount();
    }
    void FreeCells();
    // The cell's current links and their neighbours' centroids into its packed record.
    void CopyLinksForSearch(int32_t iCell);

    VnNavCell* m_pCells = nullptr;
    VnNavMeshScratch* m_pScratch = nullptr;
    std::vector<uint32_t> m_cellFlags;
    std::vector<uint8_t> m_cellHasSurface;
    std::vector<VnNavSearchCell> m_searchCells;
    mutable std::vector<uint64_t> m_blockedBits;
    mutable uint32_t m_uiBlockedMask = 0;
};

// A* over the cells; on success out holds the cells from start to goal
// inclusive, otherwise it is left as it was.
void FindPathAStar(int32_t iStart, int32_t iGoal, const VnResNavMesh* pMesh, std::vector<int32_t>& out,
                   uint32_t uiSurfaceMask, VnNavCostFunction cost);

// Closest points of two segments; 1 when they are closer than the touching
// tolerance.
int VnSegmentClosestPoints(const VnVector4& s0, const VnVector4& s1, const VnVector4& t0, const VnVector4& t1,
                           VnVector4& outOnS, VnVector4& outOnT);

// The cost the actors use: the link distance, dearer near walls and on the
// ground of logic flags 0xE00.
float VnNavActorCost(const VnResNavMesh* pMesh, int32_t iCell, int iSlot, uint32_t uiSurfaceMask);
// Its factor on the link distance, which depends on the cell alone.
float VnNavActorCostFactor(const VnResNavMesh* pMesh, int32_t iCell);
