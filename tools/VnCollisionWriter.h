// Writes collision data in our layout (docs/formats.md, "Collision meshes"):
// the collision mesh resource image ("VCMN") with its box tree, and the
// collision headers ("VCDH") of the mesh's definition and of one surface
// record per material, from Wavefront OBJ models read with tinyobjloader.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class VnVpcWriter;

struct VnCollisionWriterMesh
{
    struct Triangle
    {
        uint32_t m_auiVertices[3] = {0, 0, 0};
        int32_t m_iMaterial = -1; // index into m_aMaterials, -1 none
    };
    std::vector<std::array<float, 3>> m_aVertices;
    std::vector<Triangle> m_aTriangles;
    std::vector<std::string> m_aMaterials; // the model's material names, in its order
};

// The surface record a material's triangles refer to: its surface number
// (bits 4-11 of the material word) and its logic flags.
struct VnCollisionWriterSurface
{
    std::string m_material; // empty: triangles without a material
    uint32_t m_uiSurfaceNumber = 0;
    uint32_t m_uiLogicFlags = 0x80; // walkable floor
};

class VnCollisionWriter
{
public:
    // Reads an OBJ model (with its material text): positions as they stand,
    // faces triangulated, each triangle with its material. False with the
    // reason when it cannot be read or holds no triangle.
    static bool ReadObjText(const std::string& obj, const std::string& mtl, VnCollisionWriterMesh& out,
                            std::string& rsError);

    // The "VCMN" image: vertices, triangles (face normal from the winding,
    // front faces clockwise as the scene models are,
    // mesh index, the surface index given per material), and a box tree
    // split at the median of the longest axis. aiSurfaceOfMaterial maps a
    // triangle's material (index + 1; 0 for none) to its surface index.
    static std::vector<uint8_t> WriteMeshResource(const VnCollisionWriterMesh& mesh,
                                                  const std::vector<int32_t>& aiSurfaceOfMaterial);
    // The two words a "VCDH" header adds after its base (offset 104).
    static std::vector<uint8_t> HeaderFields(uint32_t uiFlagWord, uint32_t uiReserved);

    // Adds to the file one surface record per material the triangles use
    // (named NAME/MATERIAL, or NAME/NoMaterial) and then the mesh's own
    // collision definition named NAME holding the mesh. False with the reason
    // when a used material has no entry in aSurfaces.
    static bool AddCollisionMesh(VnVpcWriter& writer, const std::string& name, const VnCollisionWriterMesh& mesh,
                                 const std::vector<VnCollisionWriterSurface>& aSurfaces, std::string& rsError);
};
