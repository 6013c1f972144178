// Fuzz target: navigation mesh resources as stored in node files. Any bytes
// must be refused with a message, or give cells whose links pair up both
// ways, searches that end, and closures that all reopen; never crash, hang,
// read outside the bytes or allocate without bound.
//
// Input: the stored image of a navigation mesh. Run with scripts/fuzz nav_mesh [SECONDS].
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/VnCoreTypes.h"
#include "host/os/VnHostLog.h"
#include "logic/navigation/VnNavMesh.h"
#include "tests/fuzz/VnFuzzQuietLog.h"
#include "tests/fuzz/VnFuzzStoredImage.h"

namespace
{
float FuzzCost(const VnResNavMesh*, int32_t, int, uint32_t) { return 1.0f; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bReady = VnFuzzRegister({VnRegisterCoreTypes});
    (void)s_bReady;
    if (size > 1u << 18) return 0;
    VnNodeRef ref;
    auto* pMesh = VnFuzzDecodeImage<VnResNavMesh>(ref, data, size);
    if (!pMesh) return 0;
    // Even surface indices are floor, odd ones wall, negative ones none.
    static VnSurfaceWords s_Floor{0, 0x80}, s_Wall{0, 0x100};
    pMesh->InitSurfaces([](int32_t i, VnNodeRef&, const VnSurfaceWords*& words) {
        if (i < 0) return false;
        words = (i & 1) ? &s_Wall : &s_Floor;
        return true;
    });
    pMesh->OnInit();
    const uint32_t n = pMesh->GetCellCount();
    if (n == 0) return 0;
    const VnNavCell* pCells = pMesh->GetCells();
    auto mutual = [&] {
        for (uint32_t i = 0; i < n; ++i)
            for (int s = 0; s < 3; ++s) {
                const int32_t l = pCells[i].links[s];
                if (l == -1) continue;
                if (l < 0 || static_cast<uint32_t>(l) >= n) __builtin_trap();
                int back = 0, forth = 0;
                for (int k = 0; k < 3; ++k) {
                    back += pCells[l].links[k] == static_cast<int32_t>(i);
                    forth += pCells[i].links[k] == l;
                }
                if (back != forth) __builtin_trap();
            }
    };
    mutual();
    std::vector<int32_t> out;
    FindPathAStar(0, static_cast<int32_t>(n - 1), pMesh, out, VN_NAV_WALKABLE_MASK, &FuzzCost);
    VnNavPath path;
    pMesh->BuildPathPoints(path, out, 7);
    for (uint32_t i = 0; i < n; i += 2) pMesh->CloseCell(static_cast<int32_t>(i));
    mutual();
    for (uint32_t i = 0; i < n; i += 2) pMesh->ReopenCell(static_cast<int32_t>(i));
    for (uint32_t i = 0; i < n; ++i)
        if (pMesh->IsCellClosed(static_cast<int32_t>(i))) __builtin_trap();
    mutual();
    return 0;
}
