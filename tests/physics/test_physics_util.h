// Meshes the physics tests share.
#pragma once

#include "physics/VnCollisionMesh.h"

// One floor triangle at y 0 over (0, 0), (0, side) and (side, 0) in x and z,
// facing up, surface 0, in a one-node tree.
inline VnCollMeshData VnTestFloorTriangle(float fSide)
{
    VnCollMeshData d;
    d.vertices = {{0, 0, 0}, {0, 0, fSide}, {fSide, 0, 0}};
    VnCollMeshData::Triangle t;
    t.faceNormal.Set(0, 1, 0);
    t.vertices[0] = 0, t.vertices[1] = 1, t.vertices[2] = 2, t.surfaceIndex = 0;
    d.triangles = {t};
    VnCollTreeNode n;
    n.centre.Set(fSide / 2, 0, fSide / 2);
    n.halfExtents.Set(fSide / 2, 0, fSide / 2);
    n.triangle = 0;
    d.treeNodes = {n};
    return d;
}

#include <algorithm>
#include <cstdint>
#include <vector>

// A balanced box tree over triangles' boxes: a leaf per triangle, each node
// split at the median of its longer horizontal side.
inline int32_t VnTestBuildTriangleTree(std::vector<VnCollTreeNode>& nodes, std::vector<uint32_t>& order, size_t b,
                                       size_t e, const std::vector<VnAabb>& boxes)
{
    const int32_t index = static_cast<int32_t>(nodes.size());
    nodes.emplace_back();
    VnAabb box;
    box.SetEmpty();
    for (size_t i = b; i < e; ++i) {
        box.AddPoint(boxes[order[i]].m_vMin);
        box.AddPoint(boxes[order[i]].m_vMax);
    }
    nodes[static_cast<size_t>(index)].centre = (box.m_vMin + box.m_vMax) * 0.5f;
    nodes[static_cast<size_t>(index)].halfExtents = (box.m_vMax - box.m_vMin) * 0.5f;
    if (e - b == 1) {
        nodes[static_cast<size_t>(index)].triangle = static_cast<int32_t>(order[b]);
        return index;
    }
    const int axis = (box.m_vMax.x - box.m_vMin.x) > (box.m_vMax.z - box.m_vMin.z) ? 0 : 2;
    const size_t mid = b + (e - b) / 2;
    std::nth_element(order.begin() + static_cast<std::ptrdiff_t>(b), order.begin() + static_cast<std::ptrdiff_t>(mid),
                     order.begin() + static_cast<std::ptrdiff_t>(e), [&](uint32_t x, uint32_t y) {
                         return boxes[x].m_vMin.v[axis] + boxes[x].m_vMax.v[axis] <
                                boxes[y].m_vMin.v[axis] + boxes[y].m_vMax.v[axis];
                     });
    const int32_t first = VnTestBuildTriangleTree(nodes, order, b, mid, boxes);
    const int32_t second = VnTestBuildTriangleTree(nodes, order, mid, e, boxes);
    nodes[static_cast<size_t>(index)].firstChild = first;
    nodes[static_cast<size_t>(index)].secondChild = second;
    return index;
}

// A terrain of iSide x iSide square cells of fCell metres from (x0, z0), two
// triangles a cell facing up, each vertex at the height height(x, z) gives,
// surface 0, with its box tree.
template <typename Height>
VnCollMeshData VnTestGridTerrain(int iSide, float fCell, float x0, float z0, Height&& height)
{
    VnCollMeshData d;
    for (int z = 0; z <= iSide; ++z)
        for (int x = 0; x <= iSide; ++x) {
            const float fx = x0 + fCell * static_cast<float>(x), fz = z0 + fCell * static_cast<float>(z);
            d.vertices.push_back(VnVector4(fx, height(fx, fz), fz));
        }
    std::vector<VnAabb> boxes;
    for (int z = 0; z < iSide; ++z) {
        for (int x = 0; x < iSide; ++x) {
            const uint32_t v0 = static_cast<uint32_t>(z * (iSide + 1) + x);
            const uint32_t side = static_cast<uint32_t>(iSide);
            const uint32_t quad[2][3] = {{v0, v0 + side + 1, v0 + 1}, {v0 + 1, v0 + side + 1, v0 + side + 2}};
            for (const auto& q : quad) {
                VnCollMeshData::Triangle t;
                // The face's own normal: contacts push along it, so a slope given a level one lets bodies sink in.
                VnVector4 n = (d.vertices[q[1]] - d.vertices[q[0]]).Cross3(d.vertices[q[2]] - d.vertices[q[0]]);
                n.w = 0.0f;
                t.faceNormal = n * (1.0f / n.Length3());
                for (int k = 0; k < 3; ++k) t.vertices[k] = q[k];
                t.surfaceIndex = 0;
                t.meshIndex = static_cast<int32_t>(d.triangles.size());
                d.triangles.push_back(t);
                VnAabb b;
                b.SetEmpty();
                for (uint32_t k : q) b.AddPoint(d.vertices[k]);
                boxes.push_back(b);
            }
        }
    }
    std::vector<uint32_t> order(d.triangles.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    VnTestBuildTriangleTree(d.treeNodes, order, 0, order.size(), boxes);
    return d;
}
