// vn_mesh_writer model.obj out.vpc [name]: turns a Wavefront OBJ model into a
// binary node file holding one entity definition (the header "VEDH") and its
// mesh (the resource "VMER"), in our layout (docs/formats.md, "Meshes and
// entities").
#include <cstdio>
#include <new>
#include <string>

#include "tools/VnMeshWriter.h"
#include "tools/VnVpcWriter.h"

int main(int argc, char** argv)
try {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: vn_mesh_writer model.obj out.vpc [name]\n");
        return 2;
    }
    VnMeshWriterMesh mesh;
    std::string error;
    if (!VnMeshWriter::ReadObjFile(argv[1], mesh, error)) {
        std::fprintf(stderr, "vn_mesh_writer: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    VnVpcWriterChunk chunk;
    if (!VnMeshWriter::WriteMeshResource(mesh, chunk.m_aResource, error)) {
        std::fprintf(stderr, "vn_mesh_writer: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    VnMeshWriterEntity entity;
    entity.m_name = argc == 4 ? argv[3] : "Mesh";
    VnMeshWriter::WriteEntityHeader(entity, chunk.m_aHeaderImage);
    VnVpcWriter writer;
    writer.AddChunk(chunk);
    if (!writer.WriteFile(argv[2], error)) {
        std::fprintf(stderr, "vn_mesh_writer: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    return 0;
} catch (const std::bad_alloc&) {
    // An input larger than memory holds is refused as such, not mistaken for a damaged one.
    std::fprintf(stderr, "%s: the input is too large: not enough memory to write its output\n", "vn_mesh_writer");
    return 1;
}
