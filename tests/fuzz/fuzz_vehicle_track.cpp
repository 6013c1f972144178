// Fuzz target: the drive mode's test track document. Any text must be read or refused with the reason, the
// track refused kept as it was, never crash, hang or overrun; a track read builds a mesh whose triangles name
// vertices it has, every vertex and wall box finite, in bounded time (the reader's bound on the mesh's work).
//
// Input: the track document's text. Run with scripts/fuzz vehicle_track [SECONDS].
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/VnCoreTypes.h"
#include "host/os/VnHostLog.h"
#include "physics/vehicles/VehicleTrack.h"
#include "tests/fuzz/VnFuzzQuietLog.h"

namespace
{
bool Finite(const VnVector4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bReady = VnFuzzRegister({VnRegisterCoreTypes});
    (void)s_bReady;
    // The loader takes files of up to a megabyte.
    if (size > 1u << 20) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    VehicleTrack track;
    track.m_iCells = 7;
    std::string error;
    if (!track.Read(text.c_str(), error)) {
        if (error.empty() || track.m_iCells != 7 || !track.m_pieces.empty()) std::abort();
        return 0;
    }
    if (track.m_iCells < 1 || track.m_iCells > VehicleTrack::kMaxCells ||
        track.m_pieces.size() > VehicleTrack::kMaxPieces || track.m_parked.size() > VehicleTrack::kMaxParked)
        std::abort();
    const VnCollMeshData mesh = track.BuildMesh();
    const size_t uiCells = static_cast<size_t>(track.m_iCells);
    if (mesh.vertices.size() < (uiCells + 1) * (uiCells + 1) || mesh.triangles.size() < 2 * uiCells * uiCells)
        std::abort();
    for (const VnVector4& v : mesh.vertices)
        if (!Finite(v)) std::abort();
    for (const VnCollMeshData::Triangle& t : mesh.triangles)
        for (uint32_t v : t.vertices)
            if (v >= mesh.vertices.size()) std::abort();
    for (const VehicleTrackPiece& piece : track.m_pieces) {
        VnVector4 lo, hi;
        if (!track.GetWallBox(piece, lo, hi)) continue;
        if (!Finite(lo) || !Finite(hi) || !(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z)) std::abort();
    }
    if (!std::isfinite(track.HeightAt(track.m_fStartX, track.m_fStartZ))) std::abort();
    return 0;
}
