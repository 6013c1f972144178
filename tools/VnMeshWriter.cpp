/*
 * Reads a Wavefront OBJ model into flat vertex and index streams, and writes meshes and entity
 * headers as binary images with fields at fixed byte offsets. ReadObjFile gathers the model and
 * material texts and hands them to ReadObjText, which merges corners into vertices, derives
 * normals, tangents, bounds and bone data, and yields one section with a batch per material.
 * WriteMeshResource checks a mesh's streams against its counts before laying out sections,
 * batches, bone map and streams in turn. WriteEntityHeader stands apart and needs no mesh.
 */
#include "tools/VnMeshWriter.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <utility>

#include "core/object/VnClassId.h"
#include "tools/VnObjText.h"
#include "tools/VnVpcWriter.h"

namespace
{
// Record sizes in bytes. Offsets of whatever follows a record are computed from these, so they
// must cover the highest field written into it.
constexpr uint32_t kMeshResourceSize = 384;
constexpr uint32_t kHeaderSize = 336;
constexpr uint32_t kSectionSize = 96;
constexpr uint32_t kBatchSize = 40;
// Indices are 16 bits wide and reach 0 to 65535, hence 65536 vertices at most.
constexpr uint32_t kMaxVertices = 65536;
// Bytes per vertex, or per index for kind 4, by stream kind: position, normal, colour, texture
// coordinate, index, blend index, blend weight. The order must match the counts and the place
// calls in WriteMeshResource.
constexpr uint32_t kElementSize[7] = {16, 16, 4, 8, 2, 4, 16};
// The renderer binds at most 38 bone matrices; a bone past them would draw with whatever the registers hold.
constexpr int kMaxBones = 38;
constexpr size_t kMaxWeightsPerVertex = 4;

struct Vec3
{
    float x = 0, y = 0, z = 0;
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator*(float f) const { return {x * f, y * f, z * f}; }
    float Dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 Cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    // Gives the fallback for a vector too short to have a direction, which also avoids dividing by
    // zero.
    Vec3 Normalised(const Vec3& fallback) const
    {
        const float fLength = std::sqrt(Dot(*this));
        return fLength > 1e-12f ? *this * (1.0f / fLength) : fallback;
    }
};

// The bones and weights of each position, heaviest first and adding up to 1, from the model's "vw" lines
// (tinyobjloader's extension: "vw POSITION BONE WEIGHT [BONE WEIGHT ...]", positions counted from 0). False with
// the reason for a line that names no position of the model, a position given twice, more than four or no
// weights, a bone past the bound ones, or weights that are negative, not numbers, or add up to 0.
using BoneWeights = std::vector<std::pair<int, float>>;
bool ReadSkinWeights(const tinyobj::attrib_t& rAttrib, std::vector<BoneWeights>& rOut, std::string& rsError)
{
    const size_t uiPositions = rAttrib.vertices.size() / 3;
    rOut.assign(uiPositions, BoneWeights());
    for (const tinyobj::skin_weight_t& rLine : rAttrib.skin_weights) {
        const std::string who = "vertex " + std::to_string(rLine.vertex_id);
        if (rLine.vertex_id < 0 || static_cast<size_t>(rLine.vertex_id) >= uiPositions) {
            rsError = "a \"vw\" line names " + who + ", but the model has " + std::to_string(uiPositions);
            return false;
        }
        BoneWeights& rWeights = rOut[static_cast<size_t>(rLine.vertex_id)];
        // An entry that is already filled marks a repeated position. This works because an
        // accepted line leaves at least one weight behind.
        if (!rWeights.empty()) {
            rsError = who + " has two \"vw\" lines";
            return false;
        }
        if (rLine.weightValues.empty() || rLine.weightValues.size() > kMaxWeightsPerVertex) {
            rsError = who + " has " + std::to_string(rLine.weightValues.size()) + " bone weights; 1 to 4 are allowed";
            return false;
        }
        float fSum = 0.0f;
        for (const tinyobj::joint_and_weight_t& rPair : rLine.weightValues) {
            if (rPair.joint_id >= kMaxBones) {
                rsError = who + " names bone " + std::to_string(rPair.joint_id) + "; bones 0 to 37 are drawn";
                return false;
            }
            // A missing weight reads as -1.
            if (!(rPair.weight >= 0.0f) || !std::isfinite(rPair.weight)) {
                rsError = who + " has a weight that is not a number of 0 or more";
                return false;
            }
            fSum += rPair.weight;
            rWeights.emplace_back(rPair.joint_id, rPair.weight);
        }
        // The sum is the divisor below, so zero must be refused, as must a sum of finite weights
        // that overflows to infinity.
        if (!(fSum > 0.0f) || !std::isfinite(fSum)) {
            rsError = who + "'s weights add up to 0";
            return false;
        }
        // Weights of 3 and 1 become 0.75 and 0.25.
        for (auto& rPair : rWeights) rPair.second /= fSum;
        // The heaviest bone first: the shader turns the normal by the first bone alone.
        std::stable_sort(rWeights.begin(), rWeights.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
    }
    return true;
}

// Requires each stream of a kind to hold exactly uiPerElement values per element: 10 vertices with
// 4 floats each need 40. A kind without streams passes, which is how optional data is left out.
template <class T>
bool CheckStreams(const std::vector<std::vector<T>>& rStreams, size_t uiPerElement, uint32_t uiCount,
                  const char* pcKind, std::string& rsError)
{
    for (const std::vector<T>& rStream : rStreams) {
        if (rStream.size() != uiPerElement * uiCount) {
            rsError = std::string("a ") + pcKind + " stream holds " + std::to_string(rStream.size()) + " values, not " +
                      std::to_string(uiPerElement * uiCount);
            return false;
        }
    }
    return true;
}
} // namespace

// Loads the model text, looks in it for the material file's name, and leaves the parsing to
// ReadObjText. A material file that cannot be opened is no error: its text stays empty and the
// model is still read.
bool VnMeshWriter::ReadObjFile(const std::string& path, VnMeshWriterMesh& out, std::string& rsError)
{
    std::ifstream obj(path, std::ios::binary);
    if (!obj) {
        rsError = "cannot open " + path;
        return false;
    }
    std::stringstream objText;
    objText << obj.rdbuf();
    // The material file beside the model, named by its "mtllib" line.
    std::string mtlText;
    std::istringstream lines(objText.str());
    for (std::string line; std::getline(lines, line);) {
        // Matches only at the very start of a line. The first match settles the matter, since each
        // way on from here leaves the loop.
        if (line.rfind("mtllib", 0) != 0) continue;
        std::string name = line.substr(6);
        name.erase(0, name.find_first_not_of(" \t"));
        // Also drops the carriage return of a file with Windows line ends. For a blank name the
        // search gives npos, and npos + 1 wraps to 0, so the string simply stays empty.
        name.erase(name.find_last_not_of(" \t\r") + 1);
        // Only a plain file name beside the model is read.
        if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos) break;
        // Keeps the slash, so "models/a.obj" gives "models/"; a path without one leaves the name
        // relative to the working directory.
        const size_t uiSlash = path.find_last_of('/');
        std::ifstream mtl((uiSlash == std::string::npos ? std::string() : path.substr(0, uiSlash + 1)) + name,
                          std::ios::binary);
        if (mtl) {
            std::stringstream mtlStream;
            mtlStream << mtl.rdbuf();
            mtlText = mtlStream.str();
        }
        break;
    }
    return ReadObjText(objText.str(), mtlText, out, rsError);
}

// Groups the triangles by material, merges their corners into vertices, then fills the streams
// from those vertices. The result is cleared first and may be partly filled when a later step
// fails, so use it only after true.
bool VnMeshWriter::ReadObjText(const std::string& obj, const std::string& mtl, VnMeshWriterMesh& out,
                               std::string& rsError)
{
    out = VnMeshWriterMesh();
    tinyobj::ObjReader reader;
    if (!VnParseObjText(obj, mtl, reader, rsError)) return false;
    const tinyobj::attrib_t& attrib = reader.GetAttrib();

    // Triangles grouped by material (none first), vertices merged by their index triple.
    std::map<int, std::vector<std::array<int, 3>>> groups;
    for (const tinyobj::shape_t& shape : reader.GetShapes()) {
        size_t uiIndex = 0;
        for (size_t f = 0; f < shape.mesh.num_face_vertices.size(); ++f) {
            const size_t uiCorners = shape.mesh.num_face_vertices[f];
            if (uiCorners != 3) {
                // The corners of a skipped face still have to be stepped over, or the faces after
                // it would read the wrong indices.
                uiIndex += uiCorners;
                continue;
            }
            const int iMaterial = f < shape.mesh.material_ids.size() ? shape.mesh.material_ids[f] : -1;
            // All negative material numbers share the key -1, which the ordered map puts first.
            std::vector<std::array<int, 3>>& rGroup = groups[iMaterial < 0 ? -1 : iMaterial];
            for (size_t c = 0; c < 3; ++c) {
                const tinyobj::index_t& idx = shape.mesh.indices[uiIndex + c];
                rGroup.push_back({idx.vertex_index, idx.normal_index, idx.texcoord_index});
            }
            uiIndex += 3;
        }
    }
    // Shared by all groups, so a vertex used under two materials is stored once. Corners merge
    // only when position, normal and texture coordinate all agree: a cube with one normal per face
    // and no texture coordinates has 8 positions but 24 vertices.
    std::map<std::tuple<int, int, int>, uint32_t> vertexOf;
    std::vector<std::array<int, 3>> vertices;
    std::vector<uint32_t> indices;
    VnMeshWriterSection section;
    for (const auto& [iMaterial, rCorners] : groups) {
        VnMeshWriterBatch batch;
        batch.m_iMaterial = iMaterial;
        const size_t uiStart = indices.size();
        // Opposite extremes, so the first corner sets both. A group exists only once a triangle
        // was added to it, so the range always ends up real.
        uint32_t uiMin = 0xFFFFFFFFu, uiMax = 0;
        for (const std::array<int, 3>& rCorner : rCorners) {
            const auto key = std::make_tuple(rCorner[0], rCorner[1], rCorner[2]);
            auto it = vertexOf.find(key);
            if (it == vertexOf.end()) {
                it = vertexOf.emplace(key, static_cast<uint32_t>(vertices.size())).first;
                vertices.push_back(rCorner);
            }
            indices.push_back(it->second);
            uiMin = std::min(uiMin, it->second);
            uiMax = std::max(uiMax, it->second);
        }
        // Checked before the casts below: with at most 65536 vertices the highest index is 65535
        // and fits 16 bits.
        if (vertices.size() > kMaxVertices) {
            rsError = "the model needs " + std::to_string(vertices.size()) + " vertices, more than 65536";
            return false;
        }
        const size_t uiTriangles = rCorners.size() / 3;
        // The start counts indices, not triangles. If the first material has 30000 triangles, the
        // second batch would start at 90000 and the model is refused, though either batch alone
        // would fit.
        if (uiStart > 0xFFFF || uiTriangles > 0xFFFF) {
            rsError = "a batch of the model starts past index 65535 or holds more than 65535 triangles";
            return false;
        }
        batch.m_uiStartIndex = static_cast<uint16_t>(uiStart);
        batch.m_uiPrimitiveCount = static_cast<uint16_t>(uiTriangles);
        batch.m_uiMinIndex = static_cast<uint16_t>(uiMin);
        batch.m_uiMaxIndex = static_cast<uint16_t>(uiMax);
        section.m_aBatches.push_back(batch);
    }
    if (vertices.empty()) {
        rsError = "the model holds no triangles";
        return false;
    }

    const uint32_t uiV = static_cast<uint32_t>(vertices.size());
    out.m_uiVertexCount = uiV;
    out.m_uiIndexCount = static_cast<uint32_t>(indices.size());
    std::vector<Vec3> positions(uiV), normals(uiV);
    // Corners without texture coordinates keep 0, 0. One corner that has them is enough to give
    // the whole mesh the stream.
    std::vector<float> uvs(2ull * uiV, 0.0f);
    bool bHasUv = false;
    std::vector<bool> hasNormal(uiV, false);
    for (uint32_t v = 0; v < uiV; ++v) {
        const std::array<int, 3>& c = vertices[v];
        const size_t p = 3ull * static_cast<size_t>(c[0]);
        positions[v] = {attrib.vertices[p], attrib.vertices[p + 1], attrib.vertices[p + 2]};
        if (c[1] >= 0) {
            const size_t n = 3ull * static_cast<size_t>(c[1]);
            normals[v] = Vec3{attrib.normals[n], attrib.normals[n + 1], attrib.normals[n + 2]}.Normalised({0, 0, 1});
            hasNormal[v] = true;
        }
        if (c[2] >= 0) {
            const size_t t = 2ull * static_cast<size_t>(c[2]);
            // The device's texture space runs down from the top.
            uvs[2ull * v] = attrib.texcoords[t];
            uvs[2ull * v + 1] = 1.0f - attrib.texcoords[t + 1];
            bHasUv = true;
        }
    }
    // Missing normals: the area-weighted normals of the faces around the vertex.
    std::vector<Vec3> faceSum(uiV), tangentSum(uiV), bitangentSum(uiV);
    // Runs for all triangles, even where normals were given, because the tangents need the sums
    // too. It must come after the texture coordinates are flipped, so that the tangent frame
    // matches the stored values.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        const Vec3 e1 = positions[b] - positions[a];
        const Vec3 e2 = positions[c] - positions[a];
        // Left unnormalised on purpose: its length is twice the triangle's area, which gives the
        // area weighting in the sums.
        const Vec3 n = e1.Cross(e2);
        const float du1 = uvs[2ull * b] - uvs[2ull * a], dv1 = uvs[2ull * b + 1] - uvs[2ull * a + 1];
        const float du2 = uvs[2ull * c] - uvs[2ull * a], dv2 = uvs[2ull * c + 1] - uvs[2ull * a + 1];
        const float fDet = du1 * dv2 - du2 * dv1;
        // A triangle with no area in texture space has no tangent direction. A factor of 0 makes
        // it add nothing instead of dividing by zero.
        const float fInv = std::fabs(fDet) > 1e-20f ? 1.0f / fDet : 0.0f;
        // Solves e1 = t * du1 + s * dv1 and e2 = t * du2 + s * dv2 for t and s. With e1 = (2, 0,
        // 0), e2 = (0, 2, 0) and texture steps (1, 0) and (0, 1), the determinant is 1, t is (2,
        // 0, 0) and s is (0, 2, 0).
        const Vec3 t = (e1 * dv2 - e2 * dv1) * fInv;
        const Vec3 s = (e2 * du1 - e1 * du2) * fInv;
        for (uint32_t k : {a, b, c}) {
            faceSum[k] = faceSum[k] + n;
            tangentSum[k] = tangentSum[k] + t;
            bitangentSum[k] = bitangentSum[k] + s;
        }
    }
    out.m_aPositions.assign(1, std::vector<float>(4ull * uiV));
    // The second normal stream carries the tangents, which exist only with texture coordinates.
    out.m_aNormals.assign(bHasUv ? 2 : 1, std::vector<float>(4ull * uiV));
    for (uint32_t v = 0; v < uiV; ++v) {
        if (!hasNormal[v]) normals[v] = faceSum[v].Normalised({0, 0, 1});
        float* pPos = &out.m_aPositions[0][4ull * v];
        pPos[0] = positions[v].x;
        pPos[1] = positions[v].y;
        pPos[2] = positions[v].z;
        pPos[3] = 1.0f;
        float* pNormal = &out.m_aNormals[0][4ull * v];
        pNormal[0] = normals[v].x;
        pNormal[1] = normals[v].y;
        pNormal[2] = normals[v].z;
        if (bHasUv) {
            // Gram-Schmidt against the normal; w the handedness of the bitangent.
            const Vec3 nrm = normals[v];
            // Picks an axis that is not close to parallel with the normal; otherwise the cross
            // product below would shrink towards zero.
            const Vec3 axis = std::fabs(nrm.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
            // Crossing twice with the normal and negating leaves the part of the axis that lies in
            // the surface. A normal of (0, 0, 1) gives (1, 0, 0).
            const Vec3 fallback = axis.Cross(nrm).Cross(nrm).Normalised({1, 0, 0}) * -1.0f;
            // The fallback serves a vertex whose tangent sum is zero or runs along the normal.
            const Vec3 t = (tangentSum[v] - nrm * nrm.Dot(tangentSum[v])).Normalised(fallback);
            float* pTangent = &out.m_aNormals[1][4ull * v];
            pTangent[0] = t.x;
            pTangent[1] = t.y;
            pTangent[2] = t.z;
            // For normal (0, 0, 1) and tangent (1, 0, 0) the cross product is (0, 1, 0); a
            // bitangent sum of (0, 2, 0) gives 1, a mirrored one of (0, -2, 0) gives -1. A zero
            // sum counts as 1.
            pTangent[3] = nrm.Cross(t).Dot(bitangentSum[v]) < 0.0f ? -1.0f : 1.0f;
        }
        for (int a = 0; a < 3; ++a) {
            const float f = a == 0 ? positions[v].x : a == 1 ? positions[v].y : positions[v].z;
            // The first vertex sets both bounds, so the starting values never take part.
            out.m_afMin[a] = v == 0 ? f : std::min(out.m_afMin[a], f);
            out.m_afMax[a] = v == 0 ? f : std::max(out.m_afMax[a], f);
        }
    }
    if (bHasUv) out.m_aUvs.push_back(uvs);
    // A skinned model: every vertex drawn has its bones; the bone map names the rig's channels 0 to the highest.
    if (!attrib.skin_weights.empty()) {
        std::vector<BoneWeights> weights;
        if (!ReadSkinWeights(attrib, weights, rsError)) return false;
        out.m_aBlendIndices.assign(1, std::vector<uint8_t>(4ull * uiV));
        out.m_aBlendWeights.assign(1, std::vector<float>(4ull * uiV, 0.0f));
        int iHighest = 0;
        for (uint32_t v = 0; v < uiV; ++v) {
            // Weights belong to positions, so vertices split by normal or texture coordinate look
            // up the same entry and move together.
            const BoneWeights& rWeights = weights[static_cast<size_t>(vertices[v][0])];
            if (rWeights.empty()) {
                rsError = "vertex " + std::to_string(vertices[v][0]) +
                          " has no \"vw\" line; a skinned model needs one "
                          "for every vertex its faces use";
                return false;
            }
            for (size_t k = 0; k < kMaxWeightsPerVertex; ++k) {
                // Unused places repeat the first bone with no weight.
                const auto& rPair = rWeights[k < rWeights.size() ? k : 0];
                // Weights 0.75 on bone 5 and 0.25 on bone 2 are stored as indices 5, 2, 5, 5 and
                // weights 0.75, 0.25, 0, 0.
                out.m_aBlendIndices[0][4ull * v + k] = static_cast<uint8_t>(rPair.first);
                out.m_aBlendWeights[0][4ull * v + k] = k < rWeights.size() ? rPair.second : 0.0f;
                iHighest = std::max(iHighest, rPair.first);
            }
        }
        // The map is the identity, so a blend index is also its place in the map. A highest bone
        // of 5 gives six entries, including bones no vertex uses.
        for (int b = 0; b <= iHighest; ++b) out.m_aBoneMap.push_back(static_cast<uint8_t>(b));
    }
    // Narrowing to 16 bits loses nothing, since the vertex count was checked above.
    out.m_aIndices.assign(1, std::vector<uint16_t>(indices.begin(), indices.end()));
    // The single section holds all batches, so its bounds are those of the mesh.
    std::memcpy(section.m_afMin, out.m_afMin, sizeof(section.m_afMin));
    std::memcpy(section.m_afMax, out.m_afMax, sizeof(section.m_afMax));
    out.m_aSections.push_back(std::move(section));
    return true;
}

// Builds the image from front to back, noting in the fixed object where each part begins. The
// output is replaced only at the end, so a failed call leaves it as it was.
bool VnMeshWriter::WriteMeshResource(const VnMeshWriterMesh& mesh, std::vector<uint8_t>& out, std::string& rsError)
{
    const uint32_t uiV = mesh.m_uiVertexCount;
    const uint32_t uiI = mesh.m_uiIndexCount;
    if (uiV > kMaxVertices) {
        rsError = "more than 65536 vertices";
        return false;
    }
    // Must pass before anything is laid out: the stream loops below write as many values as a
    // vector holds, while the space is reckoned from the counts.
    if (!CheckStreams(mesh.m_aPositions, 4, uiV, "position", rsError) ||
        !CheckStreams(mesh.m_aNormals, 4, uiV, "normal", rsError) ||
        !CheckStreams(mesh.m_aColours, 1, uiV, "colour", rsError) ||
        !CheckStreams(mesh.m_aUvs, 2, uiV, "texture-coordinate", rsError) ||
        !CheckStreams(mesh.m_aIndices, 1, uiI, "index", rsError) ||
        !CheckStreams(mesh.m_aBlendIndices, 4, uiV, "blend-index", rsError) ||
        !CheckStreams(mesh.m_aBlendWeights, 4, uiV, "blend-weight", rsError))
        return false;

    VnImageBuilder image = VnImageBuilder::NodeImage(VN_CLASSID("VMER"), kMeshResourceSize);
    const uint32_t uiSections = static_cast<uint32_t>(mesh.m_aSections.size());
    image.U32(112, uiSections);
    // Only the low 8 bits of the mesh flags are stored.
    image.U32(116, mesh.m_uiMeshFlags & 0xFFu);
    image.U32(120, mesh.m_uiBufferFlags);
    image.U16(124, mesh.m_uiMorphTargets);
    image.U8(126, static_cast<uint32_t>(mesh.m_aBoneMap.size()));
    for (int a = 0; a < 3; ++a) {
        image.F32(144 + 4 * a, mesh.m_afMin[a]);
        image.F32(160 + 4 * a, mesh.m_afMax[a]);
    }
    // Stream counts by kind, in the order of kElementSize.
    const uint32_t auiCounts[7] = {
        static_cast<uint32_t>(mesh.m_aPositions.size()),   static_cast<uint32_t>(mesh.m_aNormals.size()),
        static_cast<uint32_t>(mesh.m_aColours.size()),     static_cast<uint32_t>(mesh.m_aUvs.size()),
        static_cast<uint32_t>(mesh.m_aIndices.size()),     static_cast<uint32_t>(mesh.m_aBlendIndices.size()),
        static_cast<uint32_t>(mesh.m_aBlendWeights.size())};
    for (uint32_t k = 0; k < 7; ++k) image.U32(224 + 4 * k, auiCounts[k]);
    image.U32(252, uiV);
    image.U32(256, uiI);
    for (uint32_t i = 0; i < 8; ++i) image.U8(324 + i, i);

    // Sections, then their batches.
    if (uiSections) image.U32(128, kMeshResourceSize);
    // All section records are reserved together so that they stay contiguous, with the batches
    // behind them. Two sections take bytes 384 to 575.
    image.Grow(kMeshResourceSize + kSectionSize * uiSections);
    for (uint32_t s = 0; s < uiSections; ++s) {
        const VnMeshWriterSection& rSection = mesh.m_aSections[s];
        const uint32_t o = kMeshResourceSize + kSectionSize * s;
        for (int a = 0; a < 3; ++a) {
            image.F32(o + 4 * a, rSection.m_afMin[a]);
            image.F32(o + 16 + 4 * a, rSection.m_afMax[a]);
        }
        image.U32(o + 32, rSection.m_uiListWord);
        // Signed links keep their bit pattern, so -1 is stored as 0xFFFFFFFF.
        image.U32(o + 36, static_cast<uint32_t>(rSection.m_iFirstChild));
        image.U32(o + 40, static_cast<uint32_t>(rSection.m_iNextSibling));
        const uint32_t uiBatches = static_cast<uint32_t>(rSection.m_aBatches.size());
        image.U32(o + 44, uiBatches);
        image.U32(o + 52, rSection.m_uiShadowWord);
        // A section without batches gets a count of 0 and no batch offset.
        if (uiBatches == 0) continue;
        // Taken before growing, because the batches start at the present end of the image.
        const uint32_t uiAt = image.Size();
        image.U32(o + 48, uiAt);
        image.Grow(uiAt + kBatchSize * uiBatches);
        for (uint32_t b = 0; b < uiBatches; ++b) {
            const VnMeshWriterBatch& rBatch = rSection.m_aBatches[b];
            const uint32_t p = uiAt + kBatchSize * b;
            image.U16(p, rBatch.m_uiKind);
            image.U16(p + 2, rBatch.m_uiBaseVertex);
            image.U16(p + 4, rBatch.m_uiMinIndex);
            image.U16(p + 6, rBatch.m_uiMaxIndex);
            image.U16(p + 8, rBatch.m_uiStartIndex);
            image.U16(p + 10, rBatch.m_uiPrimitiveCount);
            image.U16(p + 14, rBatch.m_bScissor ? 1u : 0u);
            // A batch without a material stores -1 as 0xFFFFFFFF.
            image.U32(p + 16, static_cast<uint32_t>(rBatch.m_iMaterial));
            for (int i = 0; i < 4; ++i) image.U32(p + 20 + 4 * i, static_cast<uint32_t>(rBatch.m_aiScissor[i]));
        }
    }
    // One byte per bone. The offset is written only when there is a map, and the padding brings
    // the image back to a 4-byte boundary.
    if (!mesh.m_aBoneMap.empty()) {
        const uint32_t uiAt = image.Size();
        image.U32(136, uiAt);
        for (size_t i = 0; i < mesh.m_aBoneMap.size(); ++i)
            image.U8(uiAt + static_cast<uint32_t>(i), mesh.m_aBoneMap[i]);
        image.Align(4);
    }

    // Streams in kind order, each padded to 4 bytes.
    auto place = [&](uint32_t uiKind, uint32_t uiStreams, auto&& write) {
        if (uiStreams == 0) return;
        image.Align(4);
        // Only the first stream's offset is recorded, at 264 plus 8 per kind, so kind 3 uses 288.
        // Further streams of the kind follow directly, each at the next multiple of 4.
        image.U32(264 + 8 * uiKind, image.Size());
        // Kind 4 holds indices; the other kinds have one element per vertex.
        const uint32_t uiElements = uiKind == 4 ? uiI : uiV;
        for (uint32_t s = 0; s < uiStreams; ++s) {
            const uint32_t uiAt = image.Size();
            write(s, uiAt);
            // Reserves the full stream before padding: 5 indices take 10 bytes and the next stream
            // starts 12 bytes on.
            image.Grow(uiAt + kElementSize[uiKind] * uiElements);
            image.Align(4);
        }
    };
    // Makes the write step for a kind stored as floats. The returned function refers to the mesh's
    // vectors and does not copy them, so use it only while the mesh exists.
    auto floats = [&](const std::vector<std::vector<float>>& rStreams) {
        return [&](uint32_t s, uint32_t uiAt) {
            for (size_t i = 0; i < rStreams[s].size(); ++i)
                image.F32(uiAt + 4 * static_cast<uint32_t>(i), rStreams[s][i]);
        };
    };
    // The calls run in kind order because place appends at the end of the image, so their order is
    // the order of the data.
    place(0, auiCounts[0], floats(mesh.m_aPositions));
    place(1, auiCounts[1], floats(mesh.m_aNormals));
    place(2, auiCounts[2], [&](uint32_t s, uint32_t uiAt) {
        for (size_t i = 0; i < mesh.m_aColours[s].size(); ++i)
            image.U32(uiAt + 4 * static_cast<uint32_t>(i), mesh.m_aColours[s][i]);
    });
    place(3, auiCounts[3], floats(mesh.m_aUvs));
    place(4, auiCounts[4], [&](uint32_t s, uint32_t uiAt) {
        for (size_t i = 0; i < mesh.m_aIndices[s].size(); ++i)
            image.U16(uiAt + 2 * static_cast<uint32_t>(i), mesh.m_aIndices[s][i]);
    });
    place(5, auiCounts[5], [&](uint32_t s, uint32_t uiAt) {
        for (size_t i = 0; i < mesh.m_aBlendIndices[s].size(); ++i)
            image.U8(uiAt + static_cast<uint32_t>(i), mesh.m_aBlendIndices[s][i]);
    });
    place(6, auiCounts[6], floats(mesh.m_aBlendWeights));
    image.Align(4);
    // The total size is known only now, after the last stream and its padding.
    image.U32(12, image.Size());
    out = image.Take();
    return true;
}

// Fills a fixed object of 336 bytes and puts the name and tag texts behind it. It has no failure
// result and checks none of the entity's values.
void VnMeshWriter::WriteEntityHeader(const VnMeshWriterEntity& entity, std::vector<uint8_t>& out)
{
    VnImageBuilder image;
    // The fixed part is reserved first, so that appended texts land behind it and not among its
    // fields.
    image.Grow(kHeaderSize);
    image.U32(8, VN_CLASSID("VEDH"));
    image.U32(20, kHeaderSize);
    image.U32(24, VN_CLASSID("VMDE"));
    image.U32(52, 0xFFFFFFFFu); // no parent chunk
    image.U32(56, entity.m_uiBaseFlags);
    image.U32(60, entity.m_uiExtFlags);
    image.U32(96, 1023);
    image.U32(104, 0xFFFFFFFFu);
    for (int i = 0; i < 4; ++i) image.F32(108 + 4 * i, -1.0f);
    image.F32(140, -1.0f); // FogNear
    image.F32(144, -1.0f); // FogFar
    image.F32(172, -1.0f); // RaylieghHeight
    image.F32(176, -1.0f); // MieHeight
    image.F32(180, -1.0f); // SunIntensity
    image.F32(184, 1.0f);  // DepthMultiplier
    // Sixteen floats in the array's own order, filling bytes 236 to 299, right before the
    // transform flags.
    for (int i = 0; i < 16; ++i) image.F32(236 + 4 * i, entity.m_afMatrix[i]);
    image.U32(300, entity.m_uiTransformFlags);
    image.U32(304, static_cast<uint32_t>(entity.m_iAnimatorChannel));
    image.U32(308, entity.m_uiRenderDefFlags);
    // The returned value is stored as the text's reference, so the text has to be appended before
    // the field is written.
    image.U32(32, image.AppendOptionalText(entity.m_name));
    image.U32(40, image.AppendOptionalText(entity.m_tag));
    image.Align(4);
    // Written last because the texts and the padding lengthen the image.
    image.U32(12, image.Size());
    out = image.Take();
}
