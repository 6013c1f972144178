/*
 * Turns a track description into driving ground: Load fetches the file's text, Read parses it into
 * pieces and parked cars, and BuildMesh makes the collision mesh. HeightAt is the link between
 * them, since both the terrain grid and the wall boxes take their ground from it by adding up the
 * pieces. Walls add nothing to that height; GetWallBox stands them on it and AddBox appends their
 * triangles after the terrain. Read works on a separate track and moves it into this one at the
 * end, so a refused document changes nothing.
 */
#include "physics/vehicles/VehicleTrack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/containers/VnString.h"
#include "core/object/VnAttribute.h"
#include "core/xml/VnCLocale.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "host/os/VnHostFile.h"
#include "platform/files/VnFileManager.h"

namespace
{
// In bytes, 1048576; a file of exactly this size is still accepted.
constexpr int64_t kLargestTrackFile = 1 << 20;
// Bounds the coordinates and Rise alike. Near 100000 neighbouring floats are about 0.008 apart,
// still fine enough for a wall 0.4 thick.
constexpr float kLargestExtent = 100000.0f;

// The match is exact and case-sensitive, so an element spelt "from" counts as unknown and is
// passed over.
bool IsNamed(const VnAttribute& element, const char* pcName)
{
    return std::strcmp(element.GetName().GetCStr(), pcName) == 0;
}

// A finite number in the element's text, nothing after it.
bool ReadFloat(const VnAttribute& element, float& out)
{
    const char* pc = element.GetValueText().GetCStr();
    const char* pcEnd = nullptr;
    float f = 0.0f;
    // pcEnd == pc means that no character was used, as with empty text. out is written after the
    // last check, so a refusal leaves it as it was.
    if (!VnParseFloatC(pc, f, &pcEnd) || !pcEnd || pcEnd == pc || !std::isfinite(f)) return false;
    while (*pcEnd == ' ' || *pcEnd == '\t' || *pcEnd == '\n' || *pcEnd == '\r') ++pcEnd;
    // After the blanks are skipped the text must be at its end: "12 " is accepted, "12 m" is
    // refused at the m.
    if (*pcEnd) return false;
    out = f;
    return true;
}

// Fills a piece that the caller has just defaulted. Unknown children are ignored and a repeated
// one overwrites the earlier value. Checks that compare fields wait until the loop is over, so the
// children may come in any order.
bool ReadPiece(const VnAttribute& element, VehicleTrackPiece& piece, std::string& error)
{
    bool bKind = false, bFrom = false, bTo = false, bRise = false, bAt = false;
    for (uint32_t i = 0; i < element.GetChildCount(); ++i) {
        const VnAttribute& child = *element.GetChild(i);
        const char* pcText = child.GetValueText().GetCStr();
        const char* pcName = child.GetName().GetCStr();
        if (IsNamed(child, "Kind")) {
            if (std::strcmp(pcText, "Slope") == 0)
                piece.m_eKind = VehicleTrackPiece::SLOPE;
            else if (std::strcmp(pcText, "Ramp") == 0)
                piece.m_eKind = VehicleTrackPiece::RAMP;
            else if (std::strcmp(pcText, "Bump") == 0)
                piece.m_eKind = VehicleTrackPiece::BUMP;
            else if (std::strcmp(pcText, "Wall") == 0)
                piece.m_eKind = VehicleTrackPiece::WALL;
            else if (std::strcmp(pcText, "IceWall") == 0)
                piece.m_eKind = VehicleTrackPiece::ICE_WALL;
            else {
                error = std::string("a piece's Kind \"") + pcText + "\" is none of Slope, Ramp, Bump, Wall and IceWall";
                return false;
            }
            bKind = true;
        } else if (IsNamed(child, "Axis")) {
            if (std::strcmp(pcText, "x") != 0 && std::strcmp(pcText, "z") != 0) {
                error = std::string("a piece's Axis \"") + pcText + "\" is neither x nor z";
                return false;
            }
            // The whole text was compared above, so the first character is enough to tell x from
            // z.
            piece.m_iAxis = pcText[0] == 'x' ? 0 : 2;
        } else if (IsNamed(child, "From") || IsNamed(child, "To") || IsNamed(child, "Rise") || IsNamed(child, "At")) {
            float f = 0.0f;
            if (!ReadFloat(child, f) || std::fabs(f) > kLargestExtent) {
                error = std::string("a piece's ") + pcName + " \"" + pcText + "\" is not a number within 100000";
                return false;
            }
            if (IsNamed(child, "From")) {
                piece.m_fFrom = f;
                bFrom = true;
            } else if (IsNamed(child, "To")) {
                piece.m_fTo = f;
                bTo = true;
            } else if (IsNamed(child, "At")) {
                piece.m_fAt = f;
                bAt = true;
            } else {
                piece.m_fRise = f;
                bRise = true;
            }
        }
    }
    // Axis may be left out, which keeps the default z, and At matters to walls alone, so neither
    // is asked for here.
    if (!bKind || !bFrom || !bTo || !bRise) {
        error = "a piece lacks one of Kind, From, To and Rise";
        return false;
    }
    // From equal to To is refused too. Wall sampling relies on this: the length it divides and
    // converts to a count is above zero.
    if (!(piece.m_fTo > piece.m_fFrom)) {
        error = "a piece's To is not beyond its From";
        return false;
    }
    if (piece.m_eKind == VehicleTrackPiece::WALL || piece.m_eKind == VehicleTrackPiece::ICE_WALL) {
        if (piece.m_fTo - piece.m_fFrom > VehicleTrack::kLongestWall) {
            error = "a wall is longer than 4096 metres";
            return false;
        }
        if (!bAt) {
            error = "a wall lacks At, where it stands across its axis";
            return false;
        }
        // For a wall Rise is a height, so it must be positive. The other kinds may have a negative
        // one: a Slope then falls and a Bump becomes a dip.
        if (!(piece.m_fRise > 0.0f && piece.m_fRise <= VehicleTrack::kHighestWall)) {
            error = "a wall's Rise (its height) is not above 0 and at most 10 metres";
            return false;
        }
    }
    return true;
}
} // namespace

// Settings missing from the document take the class defaults, not this track's former values,
// because parsing starts from a new VehicleTrack.
bool VehicleTrack::Read(const char* pcText, std::string& error)
{
    VnXmlDocument document;
    // The stream is built before pcText is tested, so a null must be replaced here; the next line
    // then refuses it.
    VnStringStream stream(VnString(pcText ? pcText : ""), "track");
    if (!pcText || !document.Load(&stream) || !IsNamed(document.GetRoot(), "VehicleTrack")) {
        error = "it is not a VehicleTrack document";
        return false;
    }
    VehicleTrack read;
    const VnAttribute& root = document.GetRoot();
    for (uint32_t i = 0; i < root.GetChildCount(); ++i) {
        const VnAttribute& child = *root.GetChild(i);
        if (IsNamed(child, "Piece")) {
            // Tested before the piece is parsed, so the 257th is refused whatever it holds.
            if (read.m_pieces.size() >= kMaxPieces) {
                error = "more than 256 pieces";
                return false;
            }
            VehicleTrackPiece piece;
            if (!ReadPiece(child, piece, error)) return false;
            read.m_pieces.push_back(piece);
            continue;
        }
        if (IsNamed(child, "Parked")) {
            VehicleTrackParked at;
            bool bX = false, bZ = false;
            for (uint32_t k = 0; k < child.GetChildCount(); ++k) {
                const VnAttribute& c = *child.GetChild(k);
                if (IsNamed(c, "Kind")) {
                    const char* pcKind = c.GetValueText().GetCStr();
                    if (std::strcmp(pcKind, "Plain") != 0 && std::strcmp(pcKind, "Arcade") != 0) {
                        error = std::string("a parked car's Kind \"") + pcKind + "\" is neither Plain nor Arcade";
                        return false;
                    }
                    at.bPlain = std::strcmp(pcKind, "Plain") == 0;
                    continue;
                }
                float f = 0.0f;
                if (!IsNamed(c, "X") && !IsNamed(c, "Z")) continue;
                if (!ReadFloat(c, f) || std::fabs(f) > kLargestExtent) {
                    error = std::string("a parked car's ") + c.GetName().GetCStr() + " \"" +
                            c.GetValueText().GetCStr() + "\" is not a number within 100000";
                    return false;
                }
                (IsNamed(c, "X") ? at.x : at.z) = f;
                (IsNamed(c, "X") ? bX : bZ) = true;
            }
            if (!bX || !bZ) {
                error = "a parked car lacks X or Z";
                return false;
            }
            // Tested after parsing, so a fault inside a ninth car is reported before the count is.
            if (read.m_parked.size() >= kMaxParked) {
                error = "more than 8 parked cars";
                return false;
            }
            read.m_parked.push_back(at);
            continue;
        }
        // The five plain settings share one range check through this pointer. Null leaves Cells,
        // which has its own check, or an unknown element, which is ignored.
        float* pf = IsNamed(child, "Cell")      ? &read.m_fCell
                    : IsNamed(child, "OriginX") ? &read.m_fOriginX
                    : IsNamed(child, "OriginZ") ? &read.m_fOriginZ
                    : IsNamed(child, "StartX")  ? &read.m_fStartX
                    : IsNamed(child, "StartZ")  ? &read.m_fStartZ
                                                : nullptr;
        float f = 0.0f;
        if (pf) {
            if (!ReadFloat(child, f) || std::fabs(f) > kLargestExtent) {
                error = std::string(child.GetName().GetCStr()) + " \"" + child.GetValueText().GetCStr() +
                        "\" is not a number within 100000";
                return false;
            }
            *pf = f;
        } else if (IsNamed(child, "Cells")) {
            // Read as a float and tested for a whole value before the cast: "80.0" gives 80,
            // "80.5" is refused. The range test also keeps the cast within int.
            if (!ReadFloat(child, f) || f != std::floor(f) || f < 1.0f || f > static_cast<float>(kMaxCells)) {
                error =
                    std::string("Cells \"") + child.GetValueText().GetCStr() + "\" is not a whole number from 1 to 256";
                return false;
            }
            read.m_iCells = static_cast<int>(f);
        }
    }
    // Checked after the loop because the shared range check lets through zero, negative and very
    // large values for Cell.
    if (!(read.m_fCell >= 0.1f && read.m_fCell <= 100.0f)) {
        error = "Cell is not between 0.1 and 100 metres";
        return false;
    }
    // Each of a wall's ground samples asks every piece for its height.
    uint64_t uiWork = 0;
    // For example, two 4096 m walls take 2 x 8194 = 16388 samples; among 256 pieces that is
    // 4195328, just over the limit, though each wall and the piece count pass their own checks.
    for (const VehicleTrackPiece& piece : read.m_pieces) uiWork += WallSamples(piece) * read.m_pieces.size();
    if (uiWork > kMaxWallWork) {
        error = "its walls take " + std::to_string(uiWork) +
                " ground samples across its pieces, more than 4194304 (fewer or shorter walls, or fewer pieces)";
        return false;
    }
    *this = std::move(read);
    return true;
}

// With a file manager present, a file it cannot open is an error; the host's files are not tried
// after it. Each failure leaves text empty, and that is what the check before Read looks at.
bool VehicleTrack::Load(const char* pcPath, std::string& error)
{
    std::string text;
    bool bTooLarge = false;
    if (VnFileManager* pFiles = VnFileManager::GetInstance()) {
        if (VnStream* pStream = pFiles->OpenRead(pcPath, 0)) {
            const int64_t iSize = pStream->GetSize();
            bTooLarge = iSize > kLargestTrackFile;
            // The size is tested before the cast to size_t, where a negative one would become
            // huge.
            if (iSize > 0 && !bTooLarge) {
                text.resize(static_cast<size_t>(iSize));
                size_t uiRead = 0;
                // A short read drops the text, so that half a document is not parsed.
                if (!pStream->Read(text.size(), text.data(), &uiRead) || uiRead != text.size()) text.clear();
            }
            delete pStream;
        }
    } else if (const int iFile = VnHostFileOpenRead(pcPath); iFile >= 0) {
        const int64_t iSize = VnHostFileSize(iFile);
        bTooLarge = iSize > kLargestTrackFile;
        if (iSize > 0 && !bTooLarge) {
            text.resize(static_cast<size_t>(iSize));
            if (VnHostFileRead(iFile, text.data(), text.size()) != iSize) text.clear();
        }
        VnHostFileClose(iFile);
    }
    if (text.empty()) {
        error = bTooLarge ? "it is larger than 1 MB" : "it could not be read";
        return false;
    }
    return Read(text.c_str(), error);
}

// Sums the pieces over a ground at height 0, so overlapping pieces stack. A piece looks at one
// coordinate and spans the track without end across its axis.
float VehicleTrack::HeightAt(float x, float z) const
{
    float h = 0.0f;
    for (const VehicleTrackPiece& piece : m_pieces) {
        const float p = piece.m_iAxis == 0 ? x : z;
        switch (piece.m_eKind) {
        case VehicleTrackPiece::SLOPE:
            // Beyond To the min holds the height: From 40, To 60 and Rise 0.2 give 2 at 50 and 4
            // at 60 and further on.
            if (p > piece.m_fFrom) h += (std::min(p, piece.m_fTo) - piece.m_fFrom) * piece.m_fRise;
            break;
        case VehicleTrackPiece::RAMP:
            // To itself is still on the ramp, at full height; the drop comes just after it.
            if (p > piece.m_fFrom && p <= piece.m_fTo) h += (p - piece.m_fFrom) * piece.m_fRise;
            break;
        case VehicleTrackPiece::BUMP:
            if (p > piece.m_fFrom && p < piece.m_fTo) h += piece.m_fRise;
            break;
        case VehicleTrackPiece::WALL:
        case VehicleTrackPiece::ICE_WALL:
            break; // stands on the ground; BuildMesh adds it
        }
    }
    return h;
}

namespace
{
// An upright box's sides, ends and top (no bottom), each face wound so that its normal looks out.
void AddBox(VnCollMeshData& d, const VnVector4& lo, const VnVector4& hi, int32_t iSurface)
{
    // The box's corners go after the vertices already there, so the face table's numbers 0 to 7
    // need this offset.
    const uint32_t first = static_cast<uint32_t>(d.vertices.size());
    for (int k = 0; k < 8; ++k)
        d.vertices.push_back(VnVector4((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z));
    const VnVector4 centre = (lo + hi) * 0.5f;
    // Corner numbers: bit 0 x, bit 1 y, bit 2 z; the faces -x, +x, -z, +z and the top.
    static const uint32_t s_aFaces[5][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 1, 3, 2}, {4, 6, 7, 5}, {2, 3, 7, 6}};
    for (const auto& f : s_aFaces)
        for (int iHalf = 0; iHalf < 2; ++iHalf) {
            // Splits the face into two triangles that share its first corner: {0, 2, 6, 4} gives
            // 0, 2, 6 and 0, 6, 4.
            const uint32_t q[3] = {f[0], f[1 + iHalf], f[2 + iHalf]};
            VnCollMeshData::Triangle t;
            uint32_t a = first + q[0], b = first + q[1], c = first + q[2];
            VnVector4 normal = (d.vertices[b] - d.vertices[a]).Cross3(d.vertices[c] - d.vertices[a]);
            normal.w = 0.0f;
            const VnVector4 out = (d.vertices[a] + d.vertices[b] + d.vertices[c]) * (1.0f / 3.0f) - centre;
            // out runs from the box's centre to the triangle, so a normal against it faces
            // inwards. The -x face's 0, 2, 6 yields a normal towards +x and is turned round by
            // swapping two corners.
            if (normal.Dot3(out) < 0.0f) {
                std::swap(b, c);
                normal = normal * -1.0f;
            }
            // Needs a box with some extent on each axis, or the length is zero. A read wall has
            // its thickness, a positive length, and a height of at least its Rise plus the foot.
            t.faceNormal = normal * (1.0f / normal.Length3());
            t.vertices[0] = a;
            t.vertices[1] = b;
            t.vertices[2] = c;
            t.surfaceIndex = iSurface;
            // The triangle's own place in the list, taken before it is added, so numbering runs on
            // from the terrain's triangles.
            t.meshIndex = static_cast<int32_t>(d.triangles.size());
            d.triangles.push_back(t);
        }
}
} // namespace

VnCollMeshData VehicleTrack::BuildMesh() const
{
    VnCollMeshData d = VnBuildGridTerrain(m_iCells, m_fCell, m_fOriginX, m_fOriginZ,
                                          [this](float x, float z) { return HeightAt(x, z); });
    bool bWalls = false;
    for (const VehicleTrackPiece& piece : m_pieces) {
        VnVector4 lo, hi;
        if (!GetWallBox(piece, lo, hi)) continue;
        AddBox(d, lo, hi, piece.m_eKind == VehicleTrackPiece::ICE_WALL ? kSurfaceIce : kSurfaceWall);
        bWalls = true;
    }
    // The walls' triangles joined the list after VnBuildGridTerrain returned, so the tree is built
    // over the full list, once, when the last wall is in.
    if (bWalls) VnBuildTriangleTree(d);
    return d;
}

bool VehicleTrack::GetWallBox(const VehicleTrackPiece& piece, VnVector4& lo, VnVector4& hi) const
{
    if (piece.m_eKind != VehicleTrackPiece::WALL && piece.m_eKind != VehicleTrackPiece::ICE_WALL) return false;
    const float h = kWallThickness * 0.5f;
    const bool bAlongX = piece.m_iAxis == 0;
    // A wall along z with At 190, From 0 and To 40 covers x 189.8 to 190.2 and z 0 to 40.
    const float x0 = bAlongX ? piece.m_fFrom : piece.m_fAt - h, x1 = bAlongX ? piece.m_fTo : piece.m_fAt + h;
    const float z0 = bAlongX ? piece.m_fAt - h : piece.m_fFrom, z1 = bAlongX ? piece.m_fAt + h : piece.m_fTo;
    // Rise above the highest ground under it and its foot half a metre into
    // the lowest, the ground taken every half metre along it (and at its end).
    float fLow = 1e30f, fHigh = -1e30f;
    const float fLength = piece.m_fTo - piece.m_fFrom;
    // A wall longer than a read track holds (one made in code) is sampled more coarsely, in as many steps.
    const float fStep = std::max(kWallSample, fLength / (kLongestWall / kWallSample));
    const int iSteps = static_cast<int>(fLength / fStep);
    // The extra last turn samples To itself, which whole steps can miss: a 0.7 m wall is sampled
    // at 0, 0.5 and 0.7.
    for (int i = 0; i <= iSteps + 1; ++i) {
        const float p = i <= iSteps ? piece.m_fFrom + fStep * static_cast<float>(i) : piece.m_fTo;
        // Both long sides are sampled, since a piece along the other axis can make the ground
        // differ across the wall.
        for (float fAcross : {piece.m_fAt - h, piece.m_fAt + h}) {
            const float y = bAlongX ? HeightAt(p, fAcross) : HeightAt(fAcross, p);
            fLow = std::min(fLow, y);
            fHigh = std::max(fHigh, y);
        }
    }
    // The box is level even on sloping ground: with ground from 2 to 4 and Rise 1 it reaches from
    // 1.5 to 5.
    lo = VnVector4(x0, fLow - kWallFoot, z0, 0.0f);
    hi = VnVector4(x1, fHigh + piece.m_fRise, z1, 0.0f);
    return true;
}

// Repeats the step rule of GetWallBox, and the two must change together or the limit in Read no
// longer measures the real work. It counts places along the wall; GetWallBox takes two heights at
// each.
uint64_t VehicleTrack::WallSamples(const VehicleTrackPiece& piece)
{
    if (piece.m_eKind != VehicleTrackPiece::WALL && piece.m_eKind != VehicleTrackPiece::ICE_WALL) return 0;
    const float fLength = piece.m_fTo - piece.m_fFrom;
    const float fStep = std::max(kWallSample, fLength / (kLongestWall / kWallSample));
    // The 2 stands for the start and for To: 40 m gives 80 + 2 = 82.
    return static_cast<uint64_t>(fLength / fStep) + 2;
}

const VnSurfaceWords* VehicleTrack::SurfaceWords(int32_t iSurface)
{
    // Surface numbers 16 (road), 18 (wall) and 20 (ice wall); the logic flags let every query see them.
    static const VnSurfaceWords s_aWords[3] = {{16u << 4, 0x80}, {18u << 4, 0x80}, {20u << 4, 0x80}};
    // The rows follow the order of kSurfaceRoad, kSurfaceWall and kSurfaceIce. The pointer is to
    // static storage, so it stays valid and is not the caller's to free.
    return iSurface >= 0 && iSurface < 3 ? &s_aWords[iSurface] : nullptr;
}
