/*
 * Makes navigation meshes by having VnCollisionWriter build the collision form and then changing
 * the class ids and header fields in the result, so the mesh layout stays that of the collision
 * writer. AddNavigationMesh works on the chunk the collision writer has just added, and
 * WriteMeshResource on a bare image.
 */
#include "tools/VnNavMeshWriter.h"

#include "core/object/VnClassId.h"
#include "tools/VnVpcWriter.h"

namespace
{
constexpr uint32_t kNavDefaultFlagWord = 0x000F0000u;

void PutNavWord(std::vector<uint8_t>& bytes, size_t at, uint32_t uiValue)
{
    // Low byte first; at + 3 must lie inside bytes.
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(uiValue >> (8 * i));
}
} // namespace

std::vector<uint8_t> VnNavMeshWriter::HeaderFields(uint32_t uiFlagWord)
{
    std::vector<uint8_t> out(8, 0);
    PutNavWord(out, 0, uiFlagWord);
    return out;
}

std::vector<uint8_t> VnNavMeshWriter::WriteMeshResource(const VnCollisionWriterMesh& mesh,
                                                        const std::vector<int32_t>& aiSurfaceOfMaterial)
{
    std::vector<uint8_t> image = VnCollisionWriter::WriteMeshResource(mesh, aiSurfaceOfMaterial);
    PutNavWord(image, 8, VN_CLASSID("VNRN"));
    return image;
}

bool VnNavMeshWriter::AddNavigationMesh(VnVpcWriter& writer, const std::string& name, const VnCollisionWriterMesh& mesh,
                                        const std::vector<VnCollisionWriterSurface>& aSurfaces, std::string& rsError)
{
    if (!VnCollisionWriter::AddCollisionMesh(writer, name, mesh, aSurfaces, rsError)) return false;
    // The last chunk is the mesh's own definition: it becomes the navigation one.
    VnVpcWriterChunk& chunk = writer.GetChunk(writer.GetChunkCount() - 1);
    chunk.m_cHeaderClass = VN_CLASSID("VNDH");
    chunk.m_cDefClass = VN_CLASSID("VNDN");
    chunk.m_aFields = HeaderFields(kNavDefaultFlagWord);
    // The image's class id is its word at offset 8, the same one WriteMeshResource changes; the
    // two must stay in step.
    PutNavWord(chunk.m_aResource, 8, VN_CLASSID("VNRN"));
    return true;
}
