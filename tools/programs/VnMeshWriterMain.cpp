// vn_mesh_writer model.obj out [name]: turns a Wavefront OBJ model into the
// mesh resource image and the entity header image of our layout
// (docs/formats.md, "Meshes and entities"), written as out.vmer and out.vedh.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/VnMeshWriter.h"

namespace
{
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Written beside the target and renamed, so a failed write leaves the old file.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: vn_mesh_writer model.obj out [name]\n");
        return 2;
    }
    VnMeshWriterMesh mesh;
    std::string error;
    if (!VnMeshWriter::ReadObjFile(argv[1], mesh, error)) {
        std::fprintf(stderr, "vn_mesh_writer: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::vector<uint8_t> resource;
    if (!VnMeshWriter::WriteMeshResource(mesh, resource, error)) {
        std::fprintf(stderr, "vn_mesh_writer: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    VnMeshWriterEntity entity;
    entity.m_name = argc == 4 ? argv[3] : "Mesh";
    std::vector<uint8_t> header;
    VnMeshWriter::WriteEntityHeader(entity, header);
    const std::string out = argv[2];
    if (!WriteFile(out + ".vmer", resource) || !WriteFile(out + ".vedh", header)) {
        std::fprintf(stderr, "vn_mesh_writer: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
