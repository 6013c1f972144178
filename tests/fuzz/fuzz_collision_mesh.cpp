// Fuzz target: collision mesh resources as stored in node files. Any bytes
// must be read into a mesh whose every index is inside its arrays (a tree
// walk then ends and stays inside), or be refused with a message; never
// crash, hang, read outside the bytes or allocate without bound.
//
// Input: the stored image of a collision mesh. Run with scripts/fuzz collision_mesh [SECONDS].
#include <cstddef>
#include <cstdint>

#include "core/VnCoreTypes.h"
#include "host/os/VnHostLog.h"
#include "physics/VnCollisionMesh.h"
#include "tests/fuzz/VnFuzzQuietLog.h"
#include "tests/fuzz/VnFuzzStoredImage.h"

namespace
{
struct CountAll : VnTriangleCallback
{
    void ProcessTriangle(const VnCollisionTriangle&) override { ++count; }
    uint32_t count = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bReady = VnFuzzRegister({VnRegisterCoreTypes});
    (void)s_bReady;
    if (size > 1u << 20) return 0;
    VnNodeRef ref;
    auto* pMesh = VnFuzzDecodeImage<VnCollObject_Mesh>(ref, data, size);
    if (!pMesh) return 0;
    // Every surface index names a record with all logic flags, so every
    // triangle a box reaches is reported.
    static VnSurfaceWords s_Words{0, 0xFFFFFFFFu};
    pMesh->InitSurfaces([](int32_t, VnNodeRef&, const VnSurfaceWords*& words) {
        words = &s_Words;
        return true;
    });
    VnCollMeshShape shape(pMesh);
    VnAabb box;
    box.Set(VnVector4(-1e6f, -1e6f, -1e6f), VnVector4(1e6f, 1e6f, 1e6f));
    CountAll all;
    shape.CollectTriangles(box, all, 0xFFFFFFFFu);
    // Each node is visited at most once, so no more leaves than nodes report.
    if (all.count > pMesh->treeNodes.size()) __builtin_trap();
    return 0;
}
