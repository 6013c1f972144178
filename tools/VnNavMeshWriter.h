// Writes navigation meshes in our layout (docs/formats.md, "Navigation
// meshes"): the surface records as collision headers ("VCDH"), then the
// navigation header ("VNDH") whose definition holds the mesh image ("VNRN",
// laid out as a collision mesh image).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/VnCollisionWriter.h"

class VnVpcWriter;

class VnNavMeshWriter
{
public:
    // The eight bytes a "VNDH" header adds after its base (offset 104): the
    // collision flag word and four bytes of 0.
    static std::vector<uint8_t> HeaderFields(uint32_t uiFlagWord);
    // The "VNRN" image: as the collision writer's mesh image, under its own class id.
    static std::vector<uint8_t> WriteMeshResource(const VnCollisionWriterMesh& mesh,
                                                  const std::vector<int32_t>& aiSurfaceOfMaterial);
    // One surface record per used material (as the collision writer adds
    // them), then the navigation definition NAME holding the mesh. False with
    // the reason when a used material has no entry in aSurfaces.
    static bool AddNavigationMesh(VnVpcWriter& writer, const std::string& name, const VnCollisionWriterMesh& mesh,
                                  const std::vector<VnCollisionWriterSurface>& aSurfaces, std::string& rsError);
};
