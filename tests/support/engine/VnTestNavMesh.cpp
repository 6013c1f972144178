/*
 * Turns plain vertex and triangle lists into a navigation mesh. Build copies them into collision
 * data, has TreeBuilder lay a binary box tree over the triangles, and hands both to a new mesh
 * node before the surfaces are resolved. Grid only fills the lists, so its caller still has to
 * call Build.
 */
#include "tests/support/engine/VnTestNavMesh.h"

#include <algorithm>
#include <numeric>

namespace
{
struct TreeBuilder
{
    const std::vector<VnVector4>& vertices;
    const std::vector<VnCollMeshData::Triangle>& triangles;
    std::vector<VnCollTreeNode>& nodes;

    // The sum of the three corners, not their mean: it is only compared with other sums, so the
    // division by three would not change the order.
    float Centre(uint32_t t, int axis) const
    {
        float f = 0.0f;
        for (uint32_t v : triangles[t].vertices) f += vertices[v][axis];
        return f;
    }

    // Returns the index of the subtree's root. The range must not be empty: only a range of one
    // triangle ends the recursion.
    int32_t Build(std::vector<uint32_t>::iterator first, std::vector<uint32_t>::iterator last)
    {
        VnVector4 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
        for (auto it = first; it != last; ++it)
            for (uint32_t v : triangles[*it].vertices)
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min(lo[a], vertices[v][a]);
                    hi[a] = std::max(hi[a], vertices[v][a]);
                }
        // Kept as an index because the recursive calls grow nodes, which can move its elements and
        // leave a reference dangling.
        const int32_t iNode = static_cast<int32_t>(nodes.size());
        nodes.emplace_back();
        nodes[iNode].centre = (lo + hi) * 0.5f;
        nodes[iNode].halfExtents = (hi - lo) * 0.5f;
        nodes[iNode].centre.w = nodes[iNode].halfExtents.w = 0.0f;
        if (last - first == 1) {
            nodes[iNode].triangle = static_cast<int32_t>(*first);
            return iNode;
        }
        const VnVector4 size = hi - lo;
        const int axis = size.x >= size.y && size.x >= size.z ? 0 : (size.y >= size.z ? 1 : 2);
        auto mid = first + (last - first) / 2;
        // Splits by count, not by position, so both halves hold something even when all centres
        // coincide: five triangles go two and three.
        std::nth_element(first, mid, last, [&](uint32_t a, uint32_t b) { return Centre(a, axis) < Centre(b, axis); });
        const int32_t iFirst = Build(first, mid);
        const int32_t iSecond = Build(mid, last);
        nodes[iNode].firstChild = iFirst;
        nodes[iNode].secondChild = iSecond;
        return iNode;
    }
};
} // namespace

VnResNavMesh* VnTestNavMesh::Build(const char* pcName)
{
    VnCollMeshData d;
    d.vertices = vertices;
    for (size_t i = 0; i < triangles.size(); ++i) {
        VnCollMeshData::Triangle t;
        const Triangle& s = triangles[i];
        std::copy(s.v, s.v + 3, t.vertices);
        // A triangle without area keeps its zero normal, as there is no length to divide by.
        VnVector3 n((vertices[s.v[1]] - vertices[s.v[0]]).Cross3(vertices[s.v[2]] - vertices[s.v[0]]));
        if (n.LengthSq3() > 0.0f) n.Normalise();
        t.faceNormal = n;
        t.faceNormal.w = 0.0f;
        t.meshIndex = static_cast<int32_t>(i);
        t.surfaceIndex = s.surface;
        d.triangles.push_back(t);
    }
    if (!d.triangles.empty()) {
        std::vector<uint32_t> order(d.triangles.size());
        std::iota(order.begin(), order.end(), 0u);
        TreeBuilder builder{d.vertices, d.triangles, d.treeNodes};
        builder.Build(order.begin(), order.end());
    }
    mesh = new VnResNavMesh();
    // The reference takes the node before SetData can refuse the data; after a refusal the caller
    // gets null, though mesh still names the node.
    ref = mesh;
    if (!mesh->SetData(std::move(d))) return nullptr;
    mesh->SetName(pcName); // the data's set-up clears the name
    mesh->InitSurfaces([this](int32_t i, VnNodeRef&, const VnSurfaceWords*& w) {
        if (i < 0 || static_cast<size_t>(i) >= surfaces.size()) return false;
        w = &surfaces[static_cast<size_t>(i)];
        return true;
    });
    mesh->OnInit();
    return mesh;
}

VnTestNavMesh VnTestNavMesh::Grid(uint32_t nx, uint32_t nz, float fSize, float fY)
{
    VnTestNavMesh m;
    m.surfaces = {{0, 0x80}};
    for (uint32_t j = 0; j <= nz; ++j)
        for (uint32_t i = 0; i <= nx; ++i)
            m.vertices.emplace_back(static_cast<float>(i) * fSize, fY, static_cast<float>(j) * fSize);
    // Each row has nx + 1 vertices, so with nx = 2 vertex (1, 1) is number 4.
    auto at = [nx](uint32_t i, uint32_t j) { return j * (nx + 1) + i; };
    for (uint32_t j = 0; j < nz; ++j)
        for (uint32_t i = 0; i < nx; ++i) {
            m.triangles.push_back({{at(i, j), at(i, j + 1), at(i + 1, j)}, 0});
            m.triangles.push_back({{at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)}, 0});
        }
    return m;
}
