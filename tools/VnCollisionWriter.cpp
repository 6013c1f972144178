/*
 * Builds collision records for triangle meshes from OBJ text. ReadObjText collects vertices,
 * material names and triangles. AddCollisionMesh then adds one surface record for each material in
 * use, followed by the mesh record, whose resource comes from WriteMeshResource. The surface
 * records have to be numbered first, because each triangle stores the chunk index of its surface.
 * The resource also holds a tree of bounding boxes over the triangles.
 */
#include "tools/VnCollisionWriter.h"

#include <algorithm>
#include <cmath>

#include <tiny_obj_loader.h>

#include "tools/VnObjText.h"
#include "tools/VnVpcWriter.h"

namespace
{
constexpr uint32_t kObjectSize = 160;
// Strides of the three arrays in the mesh resource. They must agree with the offsets
// WriteMeshResource writes: a vertex is four floats, and a node is two such vectors followed by
// its indices.
constexpr uint32_t kVertexBytes = 16;
constexpr uint32_t kTriangleBytes = 56;
constexpr uint32_t kNodeBytes = 48;
constexpr uint32_t kHeaderObjectSize = 112;
constexpr uint32_t kDefaultFlagWord = 0x000F0000u;

// Starts inside out, so the first point added sets both corners: adding x = 2 gives lo and hi of
// 2. Coordinates are expected to lie within 1e30 of zero.
struct Bounds
{
    float lo[3] = {1e30f, 1e30f, 1e30f};
    float hi[3] = {-1e30f, -1e30f, -1e30f};
    void Add(const std::array<float, 3>& p)
    {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    void Add(const Bounds& b)
    {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], b.lo[k]);
            hi[k] = std::max(hi[k], b.hi[k]);
        }
    }
};

// A leaf has a triangle and no children; an inner node has two children and no triangle. The value
// -1 marks the unused links, and children are indices into the node list.
struct TreeNode
{
    Bounds box;
    int32_t first = -1, second = -1, triangle = -1;
};

// Nodes in depth-first order, root 0: a leaf per triangle, an inner node
// splitting its triangles at the median of their centres on the longest axis.
int32_t BuildTree(std::vector<TreeNode>& nodes, std::vector<uint32_t>& order, size_t begin, size_t end,
                  const std::vector<Bounds>& triBoxes)
{
    // The range must hold at least one triangle, as an empty one would never reach the leaf case.
    // The node is addressed by index throughout because the recursive calls grow the vector and
    // may move its elements.
    const int32_t iIndex = static_cast<int32_t>(nodes.size());
    nodes.emplace_back();
    Bounds box;
    for (size_t i = begin; i < end; ++i) box.Add(triBoxes[order[i]]);
    nodes[static_cast<size_t>(iIndex)].box = box;
    if (end - begin == 1) {
        nodes[static_cast<size_t>(iIndex)].triangle = static_cast<int32_t>(order[begin]);
        return iIndex;
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (box.hi[k] - box.lo[k] > box.hi[axis] - box.lo[axis]) axis = k;
    // With two or more triangles both halves are non-empty, so the recursion ends: five split into
    // two and three.
    const size_t mid = begin + (end - begin) / 2;
    std::nth_element(order.begin() + static_cast<std::ptrdiff_t>(begin),
                     order.begin() + static_cast<std::ptrdiff_t>(mid), order.begin() + static_cast<std::ptrdiff_t>(end),
                     [&](uint32_t a, uint32_t b) {
                         // Twice the centre sorts like the centre, so no halving is needed. Equal
                         // centres are ordered by triangle index, which makes the split
                         // independent of how nth_element arranges ties.
                         float ca = triBoxes[a].lo[axis] + triBoxes[a].hi[axis];
                         float cb = triBoxes[b].lo[axis] + triBoxes[b].hi[axis];
                         return ca < cb || (ca == cb && a < b);
                     });
    // The first child directly follows its parent. Three triangles give root 0, leaf 1, inner node
    // 2 and its leaves 3 and 4; in general n triangles make 2n - 1 nodes.
    const int32_t iFirst = BuildTree(nodes, order, begin, mid, triBoxes);
    const int32_t iSecond = BuildTree(nodes, order, mid, end, triBoxes);
    nodes[static_cast<size_t>(iIndex)].first = iFirst;
    nodes[static_cast<size_t>(iIndex)].second = iSecond;
    return iIndex;
}

void Vec4(VnImageBuilder& image, uint32_t at, float x, float y, float z)
{
    image.F32(at, x);
    image.F32(at + 4, y);
    image.F32(at + 8, z);
    image.F32(at + 12, 0.0f);
}
} // namespace

bool VnCollisionWriter::ReadObjText(const std::string& obj, const std::string& mtl, VnCollisionWriterMesh& out,
                                    std::string& rsError)
{
    out = VnCollisionWriterMesh();
    tinyobj::ObjReader reader;
    if (!VnParseObjText(obj, mtl, reader, rsError)) return false;
    const tinyobj::attrib_t& attrib = reader.GetAttrib();
    // Coordinates arrive as one flat list. Copying them in order lets the triangles below use the
    // parser's vertex indices unchanged.
    for (size_t v = 0; v + 2 < attrib.vertices.size(); v += 3)
        out.m_aVertices.push_back({attrib.vertices[v], attrib.vertices[v + 1], attrib.vertices[v + 2]});
    for (const tinyobj::material_t& m : reader.GetMaterials()) out.m_aMaterials.push_back(m.name);
    for (const tinyobj::shape_t& shape : reader.GetShapes()) {
        size_t uiIndex = 0;
        for (size_t f = 0; f < shape.mesh.num_face_vertices.size(); ++f) {
            const size_t uiCorners = shape.mesh.num_face_vertices[f];
            // Faces with another number of corners are left out.
            if (uiCorners == 3) {
                VnCollisionWriterMesh::Triangle t;
                for (size_t c = 0; c < 3; ++c)
                    t.m_auiVertices[c] = static_cast<uint32_t>(shape.mesh.indices[uiIndex + c].vertex_index);
                const int iMaterial = f < shape.mesh.material_ids.size() ? shape.mesh.material_ids[f] : -1;
                t.m_iMaterial = iMaterial < 0 ? -1 : iMaterial;
                out.m_aTriangles.push_back(t);
            }
            // Advances for skipped faces as well, since the corner list is shared by the whole
            // shape: after a face with four corners, the next one starts at 4.
            uiIndex += uiCorners;
        }
    }
    if (out.m_aTriangles.empty()) {
        rsError = "the model holds no triangles";
        return false;
    }
    return true;
}

// Vertex indices must be valid for the mesh, as they are used without a check. The surface table
// is indexed by material plus one, with entry 0 for triangles without a material.
std::vector<uint8_t> VnCollisionWriter::WriteMeshResource(const VnCollisionWriterMesh& mesh,
                                                          const std::vector<int32_t>& aiSurfaceOfMaterial)
{
    const uint32_t uiV = static_cast<uint32_t>(mesh.m_aVertices.size());
    const uint32_t uiT = static_cast<uint32_t>(mesh.m_aTriangles.size());
    std::vector<Bounds> triBoxes(uiT);
    for (uint32_t i = 0; i < uiT; ++i)
        for (uint32_t v : mesh.m_aTriangles[i].m_auiVertices) triBoxes[i].Add(mesh.m_aVertices[v]);
    std::vector<TreeNode> nodes;
    // An empty mesh gets no tree, because BuildTree needs at least one triangle.
    if (uiT) {
        std::vector<uint32_t> order(uiT);
        for (uint32_t i = 0; i < uiT; ++i) order[i] = i;
        BuildTree(nodes, order, 0, uiT, triBoxes);
    }
    const uint32_t uiN = static_cast<uint32_t>(nodes.size());

    VnImageBuilder image = VnImageBuilder::NodeImage(VN_CLASSID("VCMN"), kObjectSize);
    image.U32(112, uiV);
    image.U32(116, uiT);
    image.U32(120, uiN);
    image.U32(124, 0);
    // Each array begins where the one before it ended. With four vertices, two triangles and three
    // nodes, the triangles begin 64 bytes after the vertices and the nodes 112 bytes after that.
    const uint32_t uiVertices = image.Size();
    image.Grow(uiVertices + uiV * kVertexBytes);
    for (uint32_t i = 0; i < uiV; ++i) {
        const auto& p = mesh.m_aVertices[i];
        Vec4(image, uiVertices + i * kVertexBytes, p[0], p[1], p[2]);
    }
    const uint32_t uiTriangles = image.Size();
    image.Grow(uiTriangles + uiT * kTriangleBytes);
    for (uint32_t i = 0; i < uiT; ++i) {
        const VnCollisionWriterMesh::Triangle& t = mesh.m_aTriangles[i];
        const auto& a = mesh.m_aVertices[t.m_auiVertices[0]];
        const auto& b = mesh.m_aVertices[t.m_auiVertices[1]];
        const auto& c = mesh.m_aVertices[t.m_auiVertices[2]];
        // The models are wound clockwise seen from the front (the engine's
        // screen), so the front side is (third - first) x (second - first).
        const float e1[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float e2[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        // For corners (0,0,0), (1,0,0) and (0,1,0) this gives (0,0,-1).
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float fLen = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A triangle without area gets a zero normal instead of a division by zero. It keeps its
        // place in the array, so the indices in the tree stay right.
        for (float& f : n) f = fLen > 0.0f ? f / fLen : 0.0f;
        const uint32_t at = uiTriangles + i * kTriangleBytes;
        Vec4(image, at, n[0], n[1], n[2]);
        image.I32(at + 28, static_cast<int32_t>(i));
        for (uint32_t k = 0; k < 3; ++k) image.U32(at + 32 + 4 * k, t.m_auiVertices[k]);
        // Material -1 becomes slot 0 and material 2 slot 3. A slot beyond the table stores -1.
        const size_t uiMaterialSlot = static_cast<size_t>(t.m_iMaterial + 1);
        image.I32(at + 44, uiMaterialSlot < aiSurfaceOfMaterial.size() ? aiSurfaceOfMaterial[uiMaterialSlot] : -1);
    }
    const uint32_t uiNodes = image.Size();
    image.Grow(uiNodes + uiN * kNodeBytes);
    for (uint32_t i = 0; i < uiN; ++i) {
        const TreeNode& node = nodes[i];
        const uint32_t at = uiNodes + i * kNodeBytes;
        // A box is stored as centre and half extent: from 2 to 6 on an axis becomes 4 and 2.
        Vec4(image, at, 0.5f * (node.box.lo[0] + node.box.hi[0]), 0.5f * (node.box.lo[1] + node.box.hi[1]),
             0.5f * (node.box.lo[2] + node.box.hi[2]));
        Vec4(image, at + 16, 0.5f * (node.box.hi[0] - node.box.lo[0]), 0.5f * (node.box.hi[1] - node.box.lo[1]),
             0.5f * (node.box.hi[2] - node.box.lo[2]));
        image.I32(at + 32, node.first);
        image.I32(at + 36, node.second);
        image.I32(at + 40, node.triangle);
    }
    // Empty arrays get a zero in place of an offset.
    image.Slot(128, uiV ? uiVertices : 0);
    image.Slot(136, uiT ? uiTriangles : 0);
    image.Slot(144, uiN ? uiNodes : 0);
    image.Slot(152, 0);
    return image.Finish();
}

// Writes both words lowest byte first whatever the host's byte order: 0x000F0000 becomes 00 00 0F
// 00. For surface records the second word carries the logic flags, for the mesh record zero.
std::vector<uint8_t> VnCollisionWriter::HeaderFields(uint32_t uiFlagWord, uint32_t uiReserved)
{
    std::vector<uint8_t> out(8);
    for (int i = 0; i < 4; ++i) {
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(uiFlagWord >> (8 * i));
        out[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(uiReserved >> (8 * i));
    }
    return out;
}

// Chunks are added only after every check has passed, so a failure leaves the writer as it was.
bool VnCollisionWriter::AddCollisionMesh(VnVpcWriter& writer, const std::string& name,
                                         const VnCollisionWriterMesh& mesh,
                                         const std::vector<VnCollisionWriterSurface>& aSurfaces, std::string& rsError)
{
    // Slot 0: no material; slot m + 1: material m.
    const size_t uiSlots = mesh.m_aMaterials.size() + 1;
    std::vector<bool> used(uiSlots, false);
    for (const VnCollisionWriterMesh::Triangle& t : mesh.m_aTriangles) {
        if (t.m_iMaterial + 1 >= static_cast<int32_t>(uiSlots)) {
            rsError = "a triangle names material " + std::to_string(t.m_iMaterial) + " the model does not have";
            return false;
        }
        used[static_cast<size_t>(t.m_iMaterial + 1)] = true;
    }
    std::vector<int32_t> surfaceOf(uiSlots, -1);
    std::vector<VnVpcWriterChunk> records;
    for (size_t s = 0; s < uiSlots; ++s) {
        // A material no triangle uses needs no surface and gets no record.
        if (!used[s]) continue;
        const std::string material = s == 0 ? std::string() : mesh.m_aMaterials[s - 1];
        // Slot 0 looks for a surface with an empty material name. If several surfaces name the
        // same material, the first one counts.
        auto it = std::find_if(aSurfaces.begin(), aSurfaces.end(),
                               [&](const VnCollisionWriterSurface& x) { return x.m_material == material; });
        if (it == aSurfaces.end()) {
            rsError = "no surface is given for material \"" + (s == 0 ? std::string("(none)") : material) + "\"";
            return false;
        }
        if (it->m_uiSurfaceNumber > 255) {
            rsError = "surface number " + std::to_string(it->m_uiSurfaceNumber) + " is above 255";
            return false;
        }
        VnVpcWriterChunk record;
        record.m_cHeaderClass = VN_CLASSID("VCDH");
        record.m_uiObjectSize = kHeaderObjectSize;
        record.m_cDefClass = VN_CLASSID("VCDN");
        record.m_name = name + "/" + (s == 0 ? std::string("NoMaterial") : material);
        // The surface number sits above the lowest four bits: 3 is stored as 0x30, and the
        // largest, 255, as 0xFF0.
        record.m_aFields = HeaderFields(it->m_uiSurfaceNumber << 4, it->m_uiLogicFlags);
        // The index a triangle names is the record's chunk index in the file.
        surfaceOf[s] = static_cast<int32_t>(writer.GetChunkCount() + records.size());
        records.push_back(record);
    }
    // The records must go in here in the order they were collected, with no other chunk before
    // them, or the indices worked out above would be wrong. If the writer already holds five
    // chunks, the first two records become 5 and 6.
    for (const VnVpcWriterChunk& record : records) writer.AddChunk(record);
    VnVpcWriterChunk chunk;
    chunk.m_cHeaderClass = VN_CLASSID("VCDH");
    chunk.m_uiObjectSize = kHeaderObjectSize;
    chunk.m_cDefClass = VN_CLASSID("VCDN");
    chunk.m_name = name;
    chunk.m_aFields = HeaderFields(kDefaultFlagWord, 0);
    // Needs the finished surface table, so it comes after the loop over the slots.
    chunk.m_aResource = WriteMeshResource(mesh, surfaceOf);
    writer.AddChunk(chunk);
    return true;
}
