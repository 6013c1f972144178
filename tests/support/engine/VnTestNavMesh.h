// Navigation meshes for tests and benchmarks: vertices and triangles with one
// surface record per triangle (or none), a box tree so that segment queries
// find the triangles, and a flat grid of squares split into two triangles.
#pragma once

#include <cstdint>
#include <vector>

#include "core/object/VnNodeRef.h"
#include "logic/navigation/VnNavMesh.h"

struct VnTestNavMesh
{
    struct Triangle
    {
        uint32_t v[3];
        int32_t surface; // index into surfaces, -1 for none
    };
    std::vector<VnVector4> vertices;
    std::vector<Triangle> triangles;
    std::vector<VnSurfaceWords> surfaces;

    // The mesh made by Build; the surfaces above must outlive it.
    VnNodeRef ref;
    VnResNavMesh* mesh = nullptr;

    // Sets the data (face normals from the winding, a median-split tree),
    // resolves the surfaces and runs OnInit, which builds the cells.
    VnResNavMesh* Build(const char* pcName = "NavMesh");

    // A flat grid at height y of nx by nz squares of the size, starting at the
    // origin; square (i, j) is the triangles 2 (j nx + i) (corner at the lower
    // x and z) and 2 (j nx + i) + 1, both facing up and walkable (surface 0).
    static VnTestNavMesh Grid(uint32_t nx, uint32_t nz, float fSize, float fY = 0.0f);
};
