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
constexpr int64_t kLargestTrackFile = 1 << 20;
constexpr float kLargestExtent = 100000.0f;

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
    if (!VnParseFloatC(pc, f, &pcEnd) || !pcEnd || pcEnd == pc || !std::isfinite(f)) return false;
    while (*pcEnd == ' ' || *pcEnd == '\t' || *pcEnd == '\n' || *pcEnd == '\r') ++pcEnd;
    if (*pcEnd) return false;
    out = f;
    return true;
}

bool ReadPiece(const VnAttribute& element, VehicleTrackPiece& piece, std::string& error)
{
    bool bKind = false, bFrom = false, bTo = false, bRise = false;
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
            else {
                error = std::string("a piece's Kind \"") + pcText + "\" is none of Slope, Ramp and Bump";
                return false;
            }
            bKind = true;
        } else if (IsNamed(child, "Axis")) {
            if (std::strcmp(pcText, "x") != 0 && std::strcmp(pcText, "z") != 0) {
                error = std::string("a piece's Axis \"") + pcText + "\" is neither x nor z";
                return false;
            }
            piece.m_iAxis = pcText[0] == 'x' ? 0 : 2;
        } else if (IsNamed(child, "From") || IsNamed(child, "To") || IsNamed(child, "Rise")) {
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
            } else {
                piece.m_fRise = f;
                bRise = true;
            }
        }
    }
    if (!bKind || !bFrom || !bTo || !bRise) {
        error = "a piece lacks one of Kind, From, To and Rise";
        return false;
    }
    if (!(piece.m_fTo > piece.m_fFrom)) {
        error = "a piece's To is not beyond its From";
        return false;
    }
    return true;
}
} // namespace

bool VehicleTrack::Read(const char* pcText, std::string& error)
{
    VnXmlDocument document;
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
            VehicleTrackPiece piece;
            if (!ReadPiece(child, piece, error)) return false;
            read.m_pieces.push_back(piece);
            continue;
        }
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
            if (!ReadFloat(child, f) || f != std::floor(f) || f < 1.0f || f > static_cast<float>(kMaxCells)) {
                error =
                    std::string("Cells \"") + child.GetValueText().GetCStr() + "\" is not a whole number from 1 to 256";
                return false;
            }
            read.m_iCells = static_cast<int>(f);
        }
    }
    if (!(read.m_fCell >= 0.1f && read.m_fCell <= 100.0f)) {
        error = "Cell is not between 0.1 and 100 metres";
        return false;
    }
    *this = std::move(read);
    return true;
}

bool VehicleTrack::Load(const char* pcPath, std::string& error)
{
    std::string text;
    bool bTooLarge = false;
    if (VnFileManager* pFiles = VnFileManager::GetInstance()) {
        if (VnStream* pStream = pFiles->OpenRead(pcPath, 0)) {
            const int64_t iSize = pStream->GetSize();
            bTooLarge = iSize > kLargestTrackFile;
            if (iSize > 0 && !bTooLarge) {
                text.resize(static_cast<size_t>(iSize));
                size_t uiRead = 0;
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

float VehicleTrack::HeightAt(float x, float z) const
{
    float h = 0.0f;
    for (const VehicleTrackPiece& piece : m_pieces) {
        const float p = piece.m_iAxis == 0 ? x : z;
        switch (piece.m_eKind) {
        case VehicleTrackPiece::SLOPE:
            if (p > piece.m_fFrom) h += (std::min(p, piece.m_fTo) - piece.m_fFrom) * piece.m_fRise;
            break;
        case VehicleTrackPiece::RAMP:
            if (p > piece.m_fFrom && p <= piece.m_fTo) h += (p - piece.m_fFrom) * piece.m_fRise;
            break;
        case VehicleTrackPiece::BUMP:
            if (p > piece.m_fFrom && p < piece.m_fTo) h += piece.m_fRise;
            break;
        }
    }
    return h;
}

namespace
{
// A median split on the longer horizontal axis, as the collision writer lays out its trees.
int32_t BuildTree(std::vector<VnCollTreeNode>& nodes, std::vector<uint32_t>& order, size_t b, size_t e,
                  const std::vector<VnAabb>& boxes)
{
    const int32_t index = static_cast<int32_t>(nodes.size());
    nodes.emplace_back();
    VnAabb box;
    box.SetEmpty();
    for (size_t i = b; i < e; ++i) {
        box.AddPoint(boxes[order[i]].m_vMin);
        box.AddPoint(boxes[order[i]].m_vMax);
    }
    nodes[static_cast<size_t>(index)].centre = (box.m_vMin + box.m_vMax) * 0.5f;
    nodes[static_cast<size_t>(index)].halfExtents = (box.m_vMax - box.m_vMin) * 0.5f;
    if (e - b == 1) {
        nodes[static_cast<size_t>(index)].triangle = static_cast<int32_t>(order[b]);
        return index;
    }
    const int axis = (box.m_vMax.x - box.m_vMin.x) > (box.m_vMax.z - box.m_vMin.z) ? 0 : 2;
    const size_t mid = b + (e - b) / 2;
    std::nth_element(order.begin() + static_cast<std::ptrdiff_t>(b), order.begin() + static_cast<std::ptrdiff_t>(mid),
                     order.begin() + static_cast<std::ptrdiff_t>(e), [&](uint32_t x, uint32_t y) {
                         return boxes[x].m_vMin.v[axis] + boxes[x].m_vMax.v[axis] <
                                boxes[y].m_vMin.v[axis] + boxes[y].m_vMax.v[axis];
                     });
    const int32_t first = BuildTree(nodes, order, b, mid, boxes);
    const int32_t second = BuildTree(nodes, order, mid, e, boxes);
    nodes[static_cast<size_t>(index)].firstChild = first;
    nodes[static_cast<size_t>(index)].secondChild = second;
    return index;
}
} // namespace

VnCollMeshData VehicleTrack::BuildMesh() const
{
    VnCollMeshData d;
    const int n = m_iCells;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            const float fx = m_fOriginX + m_fCell * static_cast<float>(x);
            const float fz = m_fOriginZ + m_fCell * static_cast<float>(z);
            d.vertices.push_back(VnVector4(fx, HeightAt(fx, fz), fz));
        }
    std::vector<VnAabb> boxes;
    const uint32_t side = static_cast<uint32_t>(n);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const uint32_t v0 = static_cast<uint32_t>(z * (n + 1) + x);
            const uint32_t quad[2][3] = {{v0, v0 + side + 1, v0 + 1}, {v0 + 1, v0 + side + 1, v0 + side + 2}};
            for (const auto& q : quad) {
                VnCollMeshData::Triangle t;
                const VnVector4 a = d.vertices[q[0]], b = d.vertices[q[1]], c = d.vertices[q[2]];
                VnVector4 normal = (b - a).Cross3(c - a);
                normal.w = 0.0f;
                const float fLength = normal.Length3();
                t.faceNormal = fLength > 0.0f ? normal * (1.0f / fLength) : VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
                for (int k = 0; k < 3; ++k) t.vertices[k] = q[k];
                t.surfaceIndex = 0;
                t.meshIndex = static_cast<int32_t>(d.triangles.size());
                d.triangles.push_back(t);
                VnAabb box;
                box.SetEmpty();
                for (uint32_t k : q) box.AddPoint(d.vertices[k]);
                boxes.push_back(box);
            }
        }
    std::vector<uint32_t> order(d.triangles.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    if (!order.empty()) BuildTree(d.treeNodes, order, 0, order.size(), boxes);
    return d;
}
