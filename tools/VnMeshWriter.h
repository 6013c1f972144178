// Writes mesh resource and entity header images in our layout
// (docs/formats.md, "Meshes and entities") from Wavefront OBJ models, read
// with tinyobjloader, for tests, benchmarks and the demo data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VnMeshWriterBatch
{
    uint16_t m_uiKind = 3; // triangles
    uint16_t m_uiBaseVertex = 0;
    uint16_t m_uiMinIndex = 0;
    uint16_t m_uiMaxIndex = 0;
    uint16_t m_uiStartIndex = 0;
    uint16_t m_uiPrimitiveCount = 0;
    int32_t m_iMaterial = -1; // index among the file's definitions
    bool m_bScissor = false;
    int32_t m_aiScissor[4] = {0, 0, 0, 0};
};

struct VnMeshWriterSection
{
    float m_afMin[3] = {0, 0, 0};
    float m_afMax[3] = {0, 0, 0};
    uint32_t m_uiListWord = 0;
    int32_t m_iFirstChild = -1;
    int32_t m_iNextSibling = -1;
    // Bit 0: the section is drawn into shadow maps.
    uint32_t m_uiShadowWord = 0;
    std::vector<VnMeshWriterBatch> m_aBatches;
};

// A mesh as the writer stores it: streams of each kind (positions, normals,
// colours, texture coordinates, indices, blend indices, blend weights), each
// a block of V (or I) elements.
struct VnMeshWriterMesh
{
    uint32_t m_uiVertexCount = 0;
    uint32_t m_uiIndexCount = 0;
    std::vector<std::vector<float>> m_aPositions;  // 4 floats a vertex
    std::vector<std::vector<float>> m_aNormals;    // 4 floats a vertex; a second stream holds tangents
    std::vector<std::vector<uint32_t>> m_aColours; // ARGB
    std::vector<std::vector<float>> m_aUvs;        // 2 floats a vertex
    std::vector<std::vector<uint16_t>> m_aIndices;
    std::vector<std::vector<uint8_t>> m_aBlendIndices; // 4 bytes a vertex
    std::vector<std::vector<float>> m_aBlendWeights;   // 4 floats a vertex
    std::vector<VnMeshWriterSection> m_aSections;
    std::vector<uint8_t> m_aBoneMap;
    uint32_t m_uiMeshFlags = 0;
    uint32_t m_uiBufferFlags = 0;
    uint16_t m_uiMorphTargets = 0;
    float m_afMin[3] = {0, 0, 0};
    float m_afMax[3] = {0, 0, 0};
};

struct VnMeshWriterEntity
{
    std::string m_name;
    std::string m_tag;
    uint32_t m_uiBaseFlags = 0x40080381u;
    uint32_t m_uiExtFlags = 0x1Fu;
    float m_afMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint32_t m_uiTransformFlags = 2; // InheretTransform
    int32_t m_iAnimatorChannel = -1;
    uint32_t m_uiRenderDefFlags = 0x2000; // drawn in normal windows
};

class VnMeshWriter
{
public:
    // Reads an OBJ model (text, with its material text) into a mesh: one
    // section, one triangle batch per material. False with the reason in
    // rsError when the model cannot be read or needs more than 65536 vertices.
    static bool ReadObjText(const std::string& obj, const std::string& mtl, VnMeshWriterMesh& out,
                            std::string& rsError);
    static bool ReadObjFile(const std::string& path, VnMeshWriterMesh& out, std::string& rsError);

    // The "VMER" image of the mesh; false (with the reason) for a mesh whose
    // counts and streams disagree.
    static bool WriteMeshResource(const VnMeshWriterMesh& mesh, std::vector<uint8_t>& out, std::string& rsError);
    // The "VEDH" image of an entity (resource offset 0: the node-file writer sets it).
    static void WriteEntityHeader(const VnMeshWriterEntity& entity, std::vector<uint8_t>& out);
};
