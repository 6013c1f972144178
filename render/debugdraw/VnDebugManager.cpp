/*
 * Turns debug shapes into vertices and indices written straight into blocks reserved from the
 * primitive manager. Lists, strips and flat rectangles go through thin wrappers to DrawArrays,
 * which checks the points, splits long arrays and reserves, fills and commits each piece. Textured
 * quads and see-through faces reserve small blocks of their own in the same three steps. OnInit
 * has to run once the materials exist, as it looks up the two shared ones the wrappers use; Open
 * then registers this object for debug lines until Close or destruction. Arrays with missing or
 * non-finite points are counted and logged instead of drawn.
 */
#include "render/debugdraw/VnDebugManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log/VnLog.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSeams.h"
#include "render/debugdraw/VnDebugDraw.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnResTexture.h"
#include "render/materials/VnTextureManager.h"

using namespace VnDebugDraw;

VnManagerBase* VnDebugManager::ms_pInstance = nullptr;

namespace
{
// Most vertices of one piece of a long array: even, so that a triangle strip
// continued in the next piece keeps its winding.
constexpr uint32_t kPieceVertices = 2996;

// Counts the whole primitives that the vertices can form, ignoring leftovers: 7 vertices make 3
// lines, 6 strip segments, 2 triangles or 5 strip triangles. A type without a case gives 0, and
// DrawArrays then draws nothing, so a new type needs a case here.
uint32_t ImpliedPrimitives(VnPrimType eType, uint32_t uiCount)
{
    switch (eType) {
    case VN_PRIM_LINELIST:
        return uiCount / 2;
    case VN_PRIM_LINESTRIP:
        // The test keeps the unsigned subtraction from wrapping: 0 - 1 would be 4294967295
        // segments.
        return uiCount >= 2 ? uiCount - 1 : 0;
    case VN_PRIM_TRIANGLELIST:
        return uiCount / 3;
    case VN_PRIM_TRIANGLESTRIP:
        return uiCount >= 3 ? uiCount - 2 : 0;
    }
    return 0;
}

VnMaterialManagerBase* DmMaterials() { return VnMaterialManagerBase::GetInstance(); }

// A quad of the four corners (in order round its edge) with their texture
// coordinates, in one colour, as two triangles of the material.
void DrawTexturedCorners(VnPrimManager* pPrims, VnNodeBase* pMaterial, const VnVector4 (&aCorners)[4],
                         const float (&afUv)[8], uint32_t uiColour)
{
    VnPrimReservation r;
    // The index count comes before the vertex count: six indices share four corners. The
    // reservation is read only after success.
    if (!pPrims || !pPrims->ReserveVertices(pMaterial, VN_PRIM_TRIANGLELIST, 6, 4, r, VN_RL_VNROS_RENDER)) return;
    VnPrimDataPosCol* h = r.m_pHolder;
    const uint32_t v = r.m_uiFirstVertex;
    for (uint32_t i = 0; i < 4; ++i) {
        h->m_pPositions[v + i] = aCorners[i];
        h->m_pColours[v + i] = uiColour;
        // Coordinates are packed in pairs, so vertex n has its u at 2n and its v at 2n + 1.
        h->m_apUvs[0][2 * (v + i)] = afUv[2 * i];
        h->m_apUvs[0][2 * (v + i) + 1] = afUv[2 * i + 1];
    }
    static const uint16_t s_auiQuad[6] = {0, 1, 2, 2, 3, 0};
    // Indices count from the start of the holder, not of this block, hence the added v: with v =
    // 100 they are 100, 101, 102, 102, 103, 100. They are 16 bits wide, so v + 3 has to stay
    // within 65535.
    for (uint32_t i = 0; i < 6; ++i) h->m_pIndices[r.m_uiFirstIndex + i] = static_cast<uint16_t>(v + s_auiQuad[i]);
    pPrims->Commit(r, 4, 2, -1);
}
} // namespace

VnDebugManager::VnDebugManager() = default;

VnDebugManager::~VnDebugManager()
{
    // Cleared only if it still points here, so destroying a second manager leaves the current one
    // in place.
    if (ms_pInstance == this) ms_pInstance = nullptr;
    // Close does this too; repeating it covers an object that is destroyed without having been
    // closed.
    VnSeams::RemoveDebugLines(this);
    m_pDebug3D = nullptr;
    m_pRosTex2D = nullptr;
}

VnDebugManager* VnDebugManager::GetInstance() { return VnNodeAs<VnDebugManager>(ms_pInstance); }

void VnDebugManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnManagerBase::DeclareAttributes(pTable, pMenu);
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("Core");
}

int VnDebugManager::OnInit()
{
    // The lookup happens once. If there is no material manager at this moment both references stay
    // empty, and no drawing method repeats the search for them.
    if (VnMaterialManagerBase* pMaterials = DmMaterials()) {
        m_pRosTex2D = pMaterials->FindMaterial("Vn_Material_VnROS_Tex2D");
        m_pDebug3D = pMaterials->FindMaterial("Vn_Material_Debug_3D");
    }
    return 1;
}

void VnDebugManager::Cleanup()
{
    // From here on DefaultMaterial gives null to callers that name no material of their own.
    m_pRosTex2D = nullptr;
    m_pDebug3D = nullptr;
    VnManagerBase::Cleanup();
}

int VnDebugManager::Open()
{
    VnSeams::SetDebugLines(this);
    return 1;
}

int VnDebugManager::Close()
{
    // Withdrawn before the base class closes, so that the object is no longer registered for lines
    // while it shuts down.
    VnSeams::RemoveDebugLines(this);
    return VnManagerBase::Close();
}

VnPrimManager* VnDebugManager::Prims() const { return VnPrimManager::GetInstance(); }

VnNodeBase* VnDebugManager::DefaultMaterial(VnNodeBase* pMaterial) const
{
    // The materials passed to the world-space helpers may be null; this is where null turns into
    // the 3D debug material. The screen helpers skip this step and use m_pRosTex2D directly.
    return pMaterial ? pMaterial : m_pDebug3D.Get();
}

void VnDebugManager::Refuse(const char* pcWhat)
{
    // The count covers shapes that were dropped and also those that ClampSegments merely cut down.
    ++m_uiRefused;
    m_RefusalLog.Log(1, "VnDebugManager: %s", pcWhat);
}

bool VnDebugManager::CheckPoints(const VnVector4* pPoints, uint32_t uiCount)
{
    // A null pointer with a count of 0 passes, since there is nothing to read.
    if (!pPoints && uiCount) {
        Refuse("a shape was given no points; it is not drawn");
        return false;
    }
    for (uint32_t i = 0; i < uiCount; ++i) {
        // One NaN or infinite coordinate refuses the whole shape. Leaving out just that point
        // would shift the ones behind it and pair up the wrong vertices in a list.
        if (!Finite(pPoints[i])) {
            Refuse("a shape has a point that is not a finite number; it is not drawn");
            return false;
        }
    }
    return true;
}

uint32_t VnDebugManager::ClampSegments(uint32_t uiSegments)
{
    // 360 passes unchanged; 361 comes back as 360 and adds one to the refusal count. The caller
    // has to use the returned number, above all for sizing its point arrays.
    if (uiSegments <= VN_DEBUG_MAX_SEGMENTS) return uiSegments;
    Refuse("a shape asked for more than 360 segments; it is drawn with 360");
    return VN_DEBUG_MAX_SEGMENTS;
}

void VnDebugManager::DrawLineListColour(uint32_t uiColour, const VnVector4* pPoints, uint32_t uiCount)
{
    // The null material makes DrawLinesColour fall back on the 3D debug material.
    DrawLinesColour(uiColour, pPoints, uiCount, nullptr);
}

void VnDebugManager::SetTransform(const VnMatrix44& matrix)
{
    // The transform is kept by the primitive manager, not here, so a call made while that manager
    // is absent leaves no trace.
    if (VnPrimManager* p = Prims()) p->SetTransform(matrix);
}

void VnDebugManager::ResetTransform()
{
    if (VnPrimManager* p = Prims()) p->ResetTransform();
}

// ---------------------------------------------------------------------------
// Arrays

void VnDebugManager::DrawArrays(VnNodeBase* pMaterial, VnPrimType eType, const VnVector4* pPositions,
                                const uint32_t* puiColours, uint32_t uiColour, const float* const* ppfUvs,
                                uint32_t uiUvSets, float fU, float fV, uint32_t uiCount, uint32_t uiPrimitives,
                                uint32_t uiLayer)
{
    // The common path of the array wrappers. Colours come from puiColours or, when that is null,
    // from uiColour for the whole array; a texture set without an array is filled with fU, fV. The
    // source arrays are copied before return, so the caller may keep them on the stack.
    VnPrimManager* pPrims = Prims();
    if (!pPrims || uiCount == 0 || uiPrimitives == 0) return;
    if (!CheckPoints(pPositions, uiCount)) return;
    // Callers may ask for fewer primitives than the vertices allow, but not for more. The strip
    // arithmetic below relies on this: the vertices left are at least the primitives left plus the
    // overlap, so its subtractions cannot wrap.
    uiPrimitives = std::min(uiPrimitives, ImpliedPrimitives(eType, uiCount));

    const bool bStrip = eType == VN_PRIM_LINESTRIP || eType == VN_PRIM_TRIANGLESTRIP;
    const uint32_t uiPerPrimitive = eType == VN_PRIM_LINELIST ? 2u : eType == VN_PRIM_TRIANGLELIST ? 3u : 1u;
    // Vertices that a strip's next piece must repeat: one joins two segments, two carry a triangle
    // strip on. Lists share nothing between pieces.
    const uint32_t uiOverlap = eType == VN_PRIM_LINESTRIP ? 1u : eType == VN_PRIM_TRIANGLESTRIP ? 2u : 0u;
    uint32_t uiFirst = 0;
    while (uiPrimitives > 0) {
        uint32_t uiPieceVertices, uiPiecePrimitives;
        if (bStrip) {
            // A line strip of 4000 points has 3999 segments. The first piece takes 2996 points for
            // 2995 segments; the second starts at point 2995 and takes the remaining 1005 points
            // for 1004 segments.
            uiPieceVertices = std::min(uiCount - uiFirst, std::min(kPieceVertices, uiPrimitives + uiOverlap));
            uiPiecePrimitives = uiPieceVertices - uiOverlap;
        } else {
            // Pieces of a list end on a whole primitive. For 3000 triangle vertices, 2996 / 3
            // allows 998 of the 1000 triangles, so 2994 vertices go first and 6 follow.
            uiPiecePrimitives = std::min(uiPrimitives, kPieceVertices / uiPerPrimitive);
            // The last piece also carries leftover vertices: 7 points of a line list are all
            // copied, but only 3 lines are committed.
            uiPieceVertices = uiPiecePrimitives == uiPrimitives ? std::min(uiCount - uiFirst, kPieceVertices)
                                                                : uiPiecePrimitives * uiPerPrimitive;
        }
        VnPrimReservation r;
        // One index is written per vertex, so the same number serves as index count and vertex
        // count. Three texture sets need their own kind of reservation; other calls here use one
        // set.
        const int iOk = uiUvSets == 3
                            ? pPrims->ReserveVertices3Uv(pMaterial, eType, uiPieceVertices, uiPieceVertices, r, uiLayer)
                            : pPrims->ReserveVertices(pMaterial, eType, uiPieceVertices, uiPieceVertices, r, uiLayer);
        // Pieces committed earlier stay, so a long array can end up partly drawn.
        if (!iOk) return;
        VnPrimDataPosCol* h = r.m_pHolder;
        const uint32_t v = r.m_uiFirstVertex;
        // Copies the vectors whole, with the caller's fourth component, whereas DrawSeeThrough
        // rebuilds each point with 0 there.
        std::memcpy(h->m_pPositions + v, pPositions + uiFirst, uiPieceVertices * sizeof(VnVector4));
        if (puiColours)
            std::memcpy(h->m_pColours + v, puiColours + uiFirst, uiPieceVertices * sizeof(uint32_t));
        else
            std::fill_n(h->m_pColours + v, uiPieceVertices, uiColour);
        for (uint32_t k = 0; k < uiUvSets; ++k) {
            float* pfUv = h->m_apUvs[k] + 2 * v;
            // Tested set by set, so DrawPrimitives3Uv may leave out a single array and still pass
            // the others.
            if (ppfUvs && ppfUvs[k]) {
                std::memcpy(pfUv, ppfUvs[k] + 2 * uiFirst, uiPieceVertices * 2 * sizeof(float));
            } else {
                for (uint32_t i = 0; i < uiPieceVertices; ++i) {
                    pfUv[2 * i] = fU;
                    pfUv[2 * i + 1] = fV;
                }
            }
        }
        uint16_t* puiIndices = h->m_pIndices + r.m_uiFirstIndex;
        // Plain running order; the holder's base vertex is added because indices are not relative
        // to the reservation.
        for (uint32_t i = 0; i < uiPieceVertices; ++i) puiIndices[i] = static_cast<uint16_t>(v + i);
        pPrims->Commit(r, uiPieceVertices, uiPiecePrimitives, -1);
        uiPrimitives -= uiPiecePrimitives;
        // Steps back by the overlap so the next piece begins with the vertices that ended this
        // one. A full triangle strip piece advances by 2994, an even number, which keeps the
        // winding.
        uiFirst += uiPieceVertices - uiOverlap;
        if (uiFirst >= uiCount) break;
    }
}

void VnDebugManager::DrawPrimitivesUv(VnNodeBase* pMaterial, VnPrimType eType, const VnVector4* pPositions,
                                      const uint32_t* puiColours, const float* pfUvs, uint32_t uiIndices,
                                      uint32_t uiVertices, uint32_t uiPrimitives, uint32_t uiLayer)
{
    const float* apfUvs[1] = {pfUvs};
    // The smaller of the two counts is used because DrawArrays takes one vertex per index. A null
    // pfUvs gives coordinates 0, 0.
    DrawArrays(pMaterial, eType, pPositions, puiColours, 0, apfUvs, 1, 0.0f, 0.0f, std::min(uiIndices, uiVertices),
               uiPrimitives, uiLayer);
}

void VnDebugManager::DrawPrimitives(VnNodeBase* pMaterial, VnPrimType eType, const VnVector4* pPositions,
                                    const uint32_t* puiColours, uint32_t uiIndices, uint32_t uiVertices,
                                    uint32_t uiPrimitives, uint32_t uiLayer)
{
    // With no texture array, the vertices get the VN_PRIM_WHITE coordinates.
    DrawArrays(pMaterial, eType, pPositions, puiColours, 0, nullptr, 1, VN_PRIM_WHITE_U, VN_PRIM_WHITE_V,
               std::min(uiIndices, uiVertices), uiPrimitives, uiLayer);
}

void VnDebugManager::DrawPrimitivesColour(VnNodeBase* pMaterial, VnPrimType eType, const VnVector4* pPositions,
                                          uint32_t uiColour, uint32_t uiIndices, uint32_t uiVertices,
                                          uint32_t uiPrimitives, uint32_t uiLayer)
{
    // Uses the middle of the texture, 0.5, 0.5, and not the VN_PRIM_WHITE coordinates of
    // DrawPrimitives. With a textured material the one-colour and per-vertex forms may therefore
    // look different.
    DrawArrays(pMaterial, eType, pPositions, nullptr, uiColour, nullptr, 1, 0.5f, 0.5f, std::min(uiIndices, uiVertices),
               uiPrimitives, uiLayer);
}

void VnDebugManager::DrawPrimitives3Uv(VnNodeBase* pMaterial, VnPrimType eType, const VnVector4* pPositions,
                                       const uint32_t* puiColours, const float* pfUv0, const float* pfUv1,
                                       const float* pfUv2, uint32_t uiIndices, uint32_t uiVertices,
                                       uint32_t uiPrimitives, uint32_t uiLayer)
{
    // The array must hold exactly the three entries that a set count of 3 makes DrawArrays read.
    const float* apfUvs[3] = {pfUv0, pfUv1, pfUv2};
    DrawArrays(pMaterial, eType, pPositions, puiColours, 0, apfUvs, 3, 0.0f, 0.0f, std::min(uiIndices, uiVertices),
               uiPrimitives, uiLayer);
}

// ---------------------------------------------------------------------------
// Lists and strips

void VnDebugManager::DrawLinesColour(uint32_t uiColour, const VnVector4* pPoints, uint32_t uiCount,
                                     VnNodeBase* pMaterial)
{
    // Points are taken in pairs; an odd last point draws nothing.
    DrawPrimitivesColour(DefaultMaterial(pMaterial), VN_PRIM_LINELIST, pPoints, uiColour, uiCount, uiCount, uiCount / 2,
                         VN_RL_VNROS_RENDER);
}

void VnDebugManager::DrawLines(const VnVector4* pPoints, const uint32_t* puiColours, uint32_t uiCount,
                               VnNodeBase* pMaterial)
{
    DrawPrimitives(DefaultMaterial(pMaterial), VN_PRIM_LINELIST, pPoints, puiColours, uiCount, uiCount, uiCount / 2,
                   VN_RL_VNROS_RENDER);
}

void VnDebugManager::DrawTrianglesColour(const VnVector4* pPoints, uint32_t uiColour, uint32_t uiCount,
                                         VnNodeBase* pMaterial)
{
    DrawPrimitivesColour(DefaultMaterial(pMaterial), VN_PRIM_TRIANGLELIST, pPoints, uiColour, uiCount, uiCount,
                         uiCount / 3, VN_RL_VNROS_RENDER);
}

void VnDebugManager::DrawTriangles(const VnVector4* pPoints, const uint32_t* puiColours, uint32_t uiCount,
                                   VnNodeBase* pMaterial)
{
    DrawPrimitives(DefaultMaterial(pMaterial), VN_PRIM_TRIANGLELIST, pPoints, puiColours, uiCount, uiCount, uiCount / 3,
                   VN_RL_VNROS_RENDER);
}

void VnDebugManager::DrawTriangleFill(uint32_t uiColour, const VnVector4& p0, const VnVector4& p1, const VnVector4& p2,
                                      VnNodeBase* pMaterial)
{
    // The triangle itself, filled (its edges as a triangle list would show nothing).
    const VnVector4 aPoints[3] = {p0, p1, p2};
    // Goes through the per-vertex form, so it samples the VN_PRIM_WHITE coordinates and not the
    // texture's middle as DrawTrianglesColour does.
    const uint32_t auiColours[3] = {uiColour, uiColour, uiColour};
    DrawTriangles(aPoints, auiColours, 3, pMaterial);
}

void VnDebugManager::DrawLineList(const VnVector4* pPoints, const uint32_t* puiColours, uint32_t uiCount)
{
    // This and the next three helpers always use the material found by OnInit; the rectangle and
    // 2D line helpers end up here.
    DrawPrimitives(m_pRosTex2D.Get(), VN_PRIM_LINELIST, pPoints, puiColours, uiCount, uiCount, uiCount / 2,
                   VN_RL_VNROS_RENDER);
}

void VnDebugManager::DrawLineStrip(const VnVector4* pPoints, const uint32_t* puiColours, uint32_t uiCount,
                                   uint32_t uiLayer)
{
    // Unlike its neighbours it lets the caller choose the layer. The test stops a count of 0 from
    // wrapping.
    DrawPrimitives(m_pRosTex2D.Get(), VN_PRIM_LINESTRIP, pPoints, puiColours, uiCount, uiCount,
                   uiCount >= 2 ? uiCount - 1 : 0, uiLayer);
}

void VnDebugManager::DrawTriangleList(const VnVector4* pPoints, const uint32_t* puiColours, uint32_t uiCount)
{
    DrawPrimitives(m_pRosTex2D.Get(), VN_PRIM_TRIANGLELIST, pPoints, puiColours, uiCount, uiCount, uiCount / 3,
                   VN_RL_VNROS_RENDER);
}

void VnDebugManager::DrawTriangleStrip(const VnVector4* pPoints, const uint32_t* puiColours, uint32_t uiCount)
{
    // Two triangles need four points; fewer than three points ask for 0 primitives and nothing is
    // drawn.
    DrawPrimitives(m_pRosTex2D.Get(), VN_PRIM_TRIANGLESTRIP, pPoints, puiColours, uiCount, uiCount,
                   uiCount >= 3 ? uiCount - 2 : 0, VN_RL_VNROS_RENDER);
}

void VnDebugManager::DrawTriangleStripColour(const VnVector4* pPoints, uint32_t uiColour, uint32_t uiCount,
                                             VnNodeBase* pMaterial)
{
    DrawPrimitivesColour(DefaultMaterial(pMaterial), VN_PRIM_TRIANGLESTRIP, pPoints, uiColour, uiCount, uiCount,
                         uiCount >= 3 ? uiCount - 2 : 0, VN_RL_VNROS_RENDER);
}

void VnDebugManager::DrawTriangleStripColours(const VnVector4* pPoints, const uint32_t* puiColours, uint32_t uiCount,
                                              VnNodeBase* pMaterial)
{
    DrawPrimitives(DefaultMaterial(pMaterial), VN_PRIM_TRIANGLESTRIP, pPoints, puiColours, uiCount, uiCount,
                   uiCount >= 3 ? uiCount - 2 : 0, VN_RL_VNROS_RENDER);
}

// ---------------------------------------------------------------------------
// Screen rectangles

void VnDebugManager::FillRect(const VnDebugRect& rect, const uint32_t auiColours[4])
{
    // Corners run in strip order, not round the edge: (x, y), right, down, diagonal. The four
    // colours must come in this same order.
    const VnVector4 aPoints[4] = {V(rect.x, rect.y, 0), V(rect.x + rect.w, rect.y, 0), V(rect.x, rect.y + rect.h, 0),
                                  V(rect.x + rect.w, rect.y + rect.h, 0)};
    DrawTriangleStrip(aPoints, auiColours, 4);
}

void VnDebugManager::FillRectGradient(const VnDebugRect& rect, uint32_t uiLeft, uint32_t uiRight)
{
    // Corners 0 and 2 share the left edge, 1 and 3 the right, so the colours alternate.
    const uint32_t auiColours[4] = {uiLeft, uiRight, uiLeft, uiRight};
    FillRect(rect, auiColours);
}

void VnDebugManager::FillRect2D(const float afTopLeft[2], float fWidth, float fHeight, uint32_t uiLeft,
                                uint32_t uiRight)
{
    FillRectGradient(VnDebugRect{afTopLeft[0], afTopLeft[1], fWidth, fHeight}, uiLeft, uiRight);
}

void VnDebugManager::FillGradientRect2D(float fX, float fY, float fWidth, float fHeight, uint32_t uiTop,
                                        uint32_t uiBottom)
{
    // Corners 0 and 1 lie on the edge at fY, 2 and 3 on the edge at fY + fHeight, so the colours
    // come in pairs.
    const uint32_t auiColours[4] = {uiTop, uiTop, uiBottom, uiBottom};
    FillRect(VnDebugRect{fX, fY, fWidth, fHeight}, auiColours);
}

void VnDebugManager::FillRect2DOutlined(const float afTopLeft[2], float fWidth, float fHeight, uint32_t uiFill,
                                        uint32_t uiOutline)
{
    const float x = afTopLeft[0], y = afTopLeft[1], w = fWidth, h = fHeight;
    // The four edges are separate lines, each sent as its own two-point list.
    DrawLine2D(uiOutline, x, y, x + w, y);
    DrawLine2D(uiOutline, x + w, y + h, x + w, y);
    DrawLine2D(uiOutline, x, y + h, x + w, y + h);
    DrawLine2D(uiOutline, x, y, x, y + h);
    const VnVector4 aPoints[4] = {V(x, y, 0), V(x + w, y, 0), V(x, y + h, 0), V(x + w, y + h, 0)};
    const uint32_t auiColours[4] = {uiFill, uiFill, uiFill, uiFill};
    DrawTriangleStrip(aPoints, auiColours, 4);
}

void VnDebugManager::DrawRect2D(uint32_t uiColour, float fX0, float fY0, float fX1, float fY1)
{
    // Takes two opposite corners, not a size. The first point is repeated at the end to close the
    // strip, giving four segments from five points.
    const VnVector4 aPoints[5] = {V(fX0, fY0, 0), V(fX0, fY1, 0), V(fX1, fY1, 0), V(fX1, fY0, 0), V(fX0, fY0, 0)};
    const uint32_t auiColours[5] = {uiColour, uiColour, uiColour, uiColour, uiColour};
    DrawLineStrip(aPoints, auiColours, 5, VN_RL_VNROS_RENDER);
}

void VnDebugManager::DrawRect2DV(uint32_t uiColour, const float af0[2], const float af1[2])
{
    DrawRect2D(uiColour, af0[0], af0[1], af1[0], af1[1]);
}

void VnDebugManager::DrawRect2DRect(uint32_t uiColour, const VnDebugRect& rect)
{
    // Turns a size into the opposite corner: x 10, y 20, w 30, h 40 becomes (10, 20) to (40, 60).
    DrawRect2D(uiColour, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h);
}

void VnDebugManager::DrawLine2DColours(uint32_t uiColour0, uint32_t uiColour1, float fX0, float fY0, float fX1,
                                       float fY1)
{
    const VnVector4 aPoints[2] = {V(fX0, fY0, 0), V(fX1, fY1, 0)};
    const uint32_t auiColours[2] = {uiColour0, uiColour1};
    // A two-colour line has one colour at each end; the other 2D line forms lead here.
    DrawLineList(aPoints, auiColours, 2);
}

void VnDebugManager::DrawLine2D(uint32_t uiColour, float fX0, float fY0, float fX1, float fY1)
{
    DrawLine2DColours(uiColour, uiColour, fX0, fY0, fX1, fY1);
}

void VnDebugManager::DrawLine2DColoursV(uint32_t uiColour0, uint32_t uiColour1, const float af0[2], const float af1[2])
{
    DrawLine2DColours(uiColour0, uiColour1, af0[0], af0[1], af1[0], af1[1]);
}

void VnDebugManager::DrawLine2DV(uint32_t uiColour, const float af0[2], const float af1[2])
{
    DrawLine2DColours(uiColour, uiColour, af0[0], af0[1], af1[0], af1[1]);
}

// ---------------------------------------------------------------------------
// Textured quads

void VnDebugManager::DrawTexturedRectUv(VnNodeBase* pMaterial, const VnDebugRect& rect, float fUa, float fVa, float fUb,
                                        float fVb, uint32_t uiColour)
{
    // Corners go round the edge, as the fixed index pattern of DrawTexturedCorners expects; the
    // strip order of FillRect would make its two triangles overlap.
    const VnVector4 aCorners[4] = {V(rect.x, rect.y, 0), V(rect.x + rect.w, rect.y, 0),
                                   V(rect.x + rect.w, rect.y + rect.h, 0), V(rect.x, rect.y + rect.h, 0)};
    // The v range is flipped: va lies on the bottom edge.
    const float afUv[8] = {fUa, fVb, fUb, fVb, fUb, fVa, fUa, fVa};
    // With va = 0 and vb = 1, the edge at rect.y gets v = 1 and the edge at rect.y + rect.h gets v
    // = 0.
    DrawTexturedCorners(Prims(), pMaterial, aCorners, afUv, uiColour);
}

void VnDebugManager::DrawTexturedQuad(VnNodeBase* pMaterial, float fX, float fY, float fZ, float fWidth, float fHeight,
                                      uint32_t uiColour)
{
    const VnVector4 aCorners[4] = {V(fX, fY, fZ), V(fX + fWidth, fY, fZ), V(fX + fWidth, fY + fHeight, fZ),
                                   V(fX, fY + fHeight, fZ)};
    // Not flipped, unlike DrawTexturedRectUv: the corner at fX, fY gets 0, 0 and the far corner
    // gets 1, 1.
    const float afUv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    DrawTexturedCorners(Prims(), pMaterial, aCorners, afUv, uiColour);
}

void VnDebugManager::DrawTexturedQuadRect(VnNodeBase* pMaterial, const VnDebugRect& rect, uint32_t uiColour)
{
    DrawTexturedQuad(pMaterial, rect.x, rect.y, 0.0f, rect.w, rect.h, uiColour);
}

void VnDebugManager::DrawTexturedSquare(VnNodeBase* pMaterial, const VnVector4& position, float fSize,
                                        uint32_t uiColour)
{
    DrawTexturedQuad(pMaterial, position.x, position.y, position.z, fSize, fSize, uiColour);
}

void VnDebugManager::DrawTexturedRect(const VnDebugRect& uv, const VnDebugRect& rect, uint32_t uiColour,
                                      VnNodeBase* pMaterial)
{
    // The identity leaves the texture coordinates as they are, apart from the inset.
    DrawTexturedRectTransformed(uv, rect, uiColour, pMaterial, VnMatrix44::MakeIdentity());
}

void VnDebugManager::DrawTexturedRectTransformed(const VnDebugRect& uv, const VnDebugRect& rect, uint32_t uiColour,
                                                 VnNodeBase* pMaterial, const VnMatrix44& matrix)
{
    VnPrimManager* pPrims = Prims();
    VnPrimReservation r;
    // Reserved before the corners are worked out, since the loop below writes into the block
    // directly.
    if (!pPrims || !pPrims->ReserveVertices(pMaterial, VN_PRIM_TRIANGLESTRIP, 4, 4, r, VN_RL_VNROS_RENDER)) return;
    VnPrimDataPosCol* h = r.m_pHolder;
    const uint32_t v = r.m_uiFirstVertex;
    const VnVector4 aCorners[4] = {V(rect.x, rect.y, 0), V(rect.x + rect.w, rect.y, 0),
                                   V(rect.x + rect.w, rect.y + rect.h, 0), V(rect.x, rect.y + rect.h, 0)};
    // The inset keeps the low edges off the neighbouring texels.
    float afUv[8] = {uv.x + 0.001f, uv.y + 0.001f, uv.x + uv.w,   uv.y + 0.001f,
                     uv.x + uv.w,   uv.y + uv.h,   uv.x + 0.001f, uv.y + uv.h};
    const float fPivotU = uv.w / 2.0f, fPivotV = uv.h / 2.0f;
    for (uint32_t i = 0; i < 4; ++i) {
        // The matrix turns or scales the texture inside the rectangle; the corners on screen do
        // not move. Only the x and y parts of its first two rows count, so a translation has no
        // effect.
        const float a = afUv[2 * i] - fPivotU, b = afUv[2 * i + 1] - fPivotV;
        afUv[2 * i] = fPivotU + matrix.vRowX.x * a + matrix.vRowX.y * b;
        afUv[2 * i + 1] = fPivotV + matrix.vRowY.x * a + matrix.vRowY.y * b;
        h->m_pPositions[v + i] = aCorners[i];
        h->m_pColours[v + i] = uiColour;
        h->m_apUvs[0][2 * (v + i)] = afUv[2 * i];
        h->m_apUvs[0][2 * (v + i) + 1] = afUv[2 * i + 1];
    }
    // The corners go round the edge while a strip zigzags. The order 0, 1, 3, 2 gives triangles
    // 0-1-3 and 1-3-2, which fill the rectangle.
    static const uint16_t s_auiStrip[4] = {0, 1, 3, 2};
    for (uint32_t i = 0; i < 4; ++i) h->m_pIndices[r.m_uiFirstIndex + i] = static_cast<uint16_t>(v + s_auiStrip[i]);
    pPrims->Commit(r, 4, 2, -1);
}

void VnDebugManager::DrawTextureQuad(VnDefNode* pTexture, const VnVector4& position, float fWidth, float fHeight,
                                     uint32_t uiColour)
{
    VnMaterialManagerBase* pMaterials = DmMaterials();
    auto* pNode = VnNodeAs<VnDefTextureNode>(pTexture);
    // The pointer is null for a node of another type and may be null for a texture without its
    // resource; both end at the next test, as do cube textures.
    VnResTexture* pResource = pNode ? pNode->GetTextureResource() : nullptr;
    if (!pMaterials || !pResource || pResource->IsCube()) return;
    VnTNodeRef<VnDefMaterialNode> source = pMaterials->FindMaterial("Vn_Material_VnROS_Tex2D");
    // The changes below go into a temporary copy, because the named material is shared with the
    // line and rectangle helpers.
    VnDefMaterialNode* pTemporary = pMaterials->AcquireFrameMaterial();
    if (!pTemporary) return;
    // Copied first, as the changes that follow have to override what the source material brings.
    if (source) source->CopyInto(pTemporary);
    // Without blending and alpha test the image is drawn opaque, whatever its alpha channel holds.
    pTemporary->m_uiState0 &= ~(VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST);
    pTemporary->SetLayer0Texture(pTexture);
    DrawTexturedQuad(pTemporary, position.x, position.y, position.z, fWidth, fHeight, uiColour);
}

// ---------------------------------------------------------------------------
// Single lines, quads, outlines, boxes and crosses

void VnDebugManager::DrawLineColours(uint32_t uiFrom, uint32_t uiTo, const VnVector4& from, const VnVector4& to,
                                     VnNodeBase* pMaterial)
{
    const VnVector4 aPoints[2] = {from, to};
    // Colours match the ends by position: uiFrom belongs to the first point.
    const uint32_t auiColours[2] = {uiFrom, uiTo};
    DrawLines(aPoints, auiColours, 2, pMaterial);
}

void VnDebugManager::DrawLine(uint32_t uiColour, const VnVector4& from, const VnVector4& to, VnNodeBase* pMaterial)
{
    const VnVector4 aPoints[2] = {from, to};
    const uint32_t auiColours[2] = {uiColour, uiColour};
    DrawLines(aPoints, auiColours, 2, pMaterial);
}

void VnDebugManager::DrawTriangleOutline(uint32_t uiColour, const VnVector4& p0, const VnVector4& p1,
                                         const VnVector4& p2, VnNodeBase* pMaterial)
{
    // A line list shares no points, so each corner appears twice: once ending an edge, once
    // starting the next.
    const VnVector4 aPoints[6] = {p0, p1, p1, p2, p2, p0};
    const uint32_t auiColours[6] = {uiColour, uiColour, uiColour, uiColour, uiColour, uiColour};
    DrawLines(aPoints, auiColours, 6, pMaterial);
}

void VnDebugManager::DrawQuadOutline(uint32_t uiColour, const VnVector4& p0, const VnVector4& p1, const VnVector4& p2,
                                     const VnVector4& p3, VnNodeBase* pMaterial)
{
    // The corners must go round the edge; given in strip order, two of the four lines would be
    // diagonals.
    const VnVector4 aPoints[8] = {p0, p1, p1, p2, p2, p3, p3, p0};
    uint32_t auiColours[8];
    std::fill_n(auiColours, 8, uiColour);
    DrawLines(aPoints, auiColours, 8, pMaterial);
}

namespace
{
// One translucent face (two windings) or outline of a quad or triangle.
void DrawSeeThrough(VnPrimManager* pPrims, VnNodeBase* pMaterial, VnPrimType eType, const VnVector4* pPoints,
                    uint32_t uiVertices, uint32_t uiColour, const uint16_t* puiIndices, uint32_t uiIndices,
                    uint32_t uiPrimitives)
{
    VnPrimReservation r;
    // pPrims is not tested here, so callers check it first. Index and vertex counts differ: a quad
    // outline has 8 indices over 4 vertices. The alpha layer is used, not the one DrawLines takes.
    if (!pPrims->ReserveVertices(pMaterial, eType, uiIndices, uiVertices, r, VN_RL_DEFAULT_ALPHA)) return;
    VnPrimDataPosCol* h = r.m_pHolder;
    const uint32_t v = r.m_uiFirstVertex;
    for (uint32_t i = 0; i < uiVertices; ++i) {
        h->m_pPositions[v + i] = V(pPoints[i].x, pPoints[i].y, pPoints[i].z);
        h->m_pColours[v + i] = uiColour;
        h->m_apUvs[0][2 * (v + i)] = VN_PRIM_WHITE_U;
        h->m_apUvs[0][2 * (v + i) + 1] = VN_PRIM_WHITE_V;
    }
    // puiIndices counts from the shape's first point; adding v moves it to this block's place in
    // the holder.
    for (uint32_t i = 0; i < uiIndices; ++i)
        h->m_pIndices[r.m_uiFirstIndex + i] = static_cast<uint16_t>(v + puiIndices[i]);
    pPrims->Commit(r, uiVertices, uiPrimitives, -1);
}

// The two temporary materials of the see-through faces and their outline.
void SeeThroughMaterials(VnDefMaterialNode*& pFace, VnDefMaterialNode*& pOutline, bool bWhiteTexture)
{
    // Both results are always assigned, and are null when there is no material manager or it gives
    // out no material.
    VnMaterialManagerBase* pMaterials = DmMaterials();
    pFace = pMaterials ? pMaterials->AcquireFrameMaterial() : nullptr;
    pOutline = pMaterials ? pMaterials->AcquireFrameMaterial() : nullptr;
    if (pFace) {
        VnDefNode* pWhite = nullptr;
        if (bWhiteTexture) {
            if (VnTextureManager* pTextures = VnTextureManager::GetInstance()) pWhite = pTextures->GetNullWhite();
        }
        // Layer 0 must exist before its texture is set. Without bWhiteTexture a null texture is
        // set, which replaces one the layer may already hold.
        if (pFace->GetLayerCount() == 0) pFace->AddTextureLayer();
        pFace->SetLayer0Texture(pWhite);
        uint32_t w = pFace->m_uiState0;
        // The faces blend and leave depth unwritten, so they do not hide what is drawn after them.
        w &= ~VN_MS0_DEPTH_WRITE;
        w |= VN_MS0_ALPHA_BLEND;
        w = SetBlendFunc(w, kBlendAdd);
        pFace->m_uiState0 = SetFill(w, kFillPoly);
    }
    if (pOutline) {
        uint32_t w = pOutline->m_uiState0;
        w &= ~VN_MS0_DEPTH_WRITE;
        w |= VN_MS0_ALPHA_BLEND;
        // The outline passes the depth test everywhere, so it shows through nearer geometry; the
        // faces keep the depth function their material came with.
        w = SetDepthFunc(w, VN_MCMP_ALWAYS);
        w = SetBlendFunc(w, kBlendOver);
        pOutline->m_uiState0 = SetFill(w, kFillPoly);
    }
}
} // namespace

void VnDebugManager::DrawQuad(const VnVector4& p0, const VnVector4& p1, const VnVector4& p2, const VnVector4& p3)
{
    VnPrimManager* pPrims = Prims();
    const VnVector4 aFront[4] = {p0, p1, p2, p3};
    // Checked here because DrawSeeThrough writes its points without going through DrawArrays.
    if (!pPrims || !CheckPoints(aFront, 4)) return;
    VnDefMaterialNode *pFace, *pOutline;
    SeeThroughMaterials(pFace, pOutline, true);
    // Reversing the corners while keeping the same indices reverses the winding: the front's first
    // triangle is p0, p2, p1 and the back's is p3, p1, p2. The back is also split along the other
    // diagonal, which shows if the four points are not in one plane.
    const VnVector4 aBack[4] = {p3, p2, p1, p0};
    static const uint16_t s_auiFaces[6] = {0, 2, 1, 2, 0, 3};
    static const uint16_t s_auiEdges[8] = {0, 1, 1, 2, 2, 3, 3, 0};
    // Green for the front winding and red for the back tell the viewer which side is seen. The top
    // byte is alpha, so 0x20 is about one eighth; the outline doubles it to 0x40.
    DrawSeeThrough(pPrims, pFace, VN_PRIM_TRIANGLELIST, aFront, 4, 0x2000FF00u, s_auiFaces, 6, 2);
    DrawSeeThrough(pPrims, pFace, VN_PRIM_TRIANGLELIST, aBack, 4, VnDebugColour::Red20, s_auiFaces, 6, 2);
    DrawSeeThrough(pPrims, pOutline, VN_PRIM_LINELIST, aFront, 4, 0x4000FF00u, s_auiEdges, 8, 4);
}

void VnDebugManager::DrawTriangle(const VnVector4& p0, const VnVector4& p1, const VnVector4& p2)
{
    VnPrimManager* pPrims = Prims();
    const VnVector4 aFront[3] = {p0, p1, p2};
    if (!pPrims || !CheckPoints(aFront, 3)) return;
    VnDefMaterialNode *pFace, *pOutline;
    // Takes no white texture, unlike DrawQuad.
    SeeThroughMaterials(pFace, pOutline, false);
    // The same index trick as in DrawQuad: the front is p0, p2, p1 and the back p2, p0, p1, which
    // is the opposite winding.
    const VnVector4 aBack[3] = {p2, p1, p0};
    static const uint16_t s_auiFace[3] = {0, 2, 1};
    static const uint16_t s_auiEdges[6] = {0, 1, 1, 2, 2, 0};
    DrawSeeThrough(pPrims, pFace, VN_PRIM_TRIANGLELIST, aFront, 3, 0x10008000u, s_auiFace, 3, 1);
    DrawSeeThrough(pPrims, pFace, VN_PRIM_TRIANGLELIST, aBack, 3, 0x10800000u, s_auiFace, 3, 1);
    DrawSeeThrough(pPrims, pOutline, VN_PRIM_LINELIST, aFront, 3, 0x20008000u, s_auiEdges, 6, 3);
}

void VnDebugManager::DrawBox(uint32_t uiColour, const VnVector4& a, const VnVector4& b)
{
    // a and b are opposite corners, in either order. The ten points trace the four edges at a.z,
    // one edge across, then the four at b.z: nine of the twelve.
    const VnVector4 aPoints[10] = {V(a.x, a.y, a.z), V(b.x, a.y, a.z), V(b.x, b.y, a.z), V(a.x, b.y, a.z),
                                   V(a.x, a.y, a.z), V(a.x, a.y, b.z), V(b.x, a.y, b.z), V(b.x, b.y, b.z),
                                   V(a.x, b.y, b.z), V(a.x, a.y, b.z)};
    DrawPolyline(uiColour, aPoints, 10);
    // The three edges across that the polyline could not reach without retracing.
    DrawLine(uiColour, V(b.x, a.y, a.z), V(b.x, a.y, b.z));
    DrawLine(uiColour, V(b.x, b.y, a.z), V(b.x, b.y, b.z));
    DrawLine(uiColour, V(a.x, b.y, a.z), V(a.x, b.y, b.z));
}

void VnDebugManager::DrawCross(uint32_t uiColour, const VnVector4& p, float s)
{
    // Makes p a position without a transform. A transform set earlier is not put back, so a caller
    // that still needs it has to call SetTransform again.
    ResetTransform();
    // s is the reach to either side, so each arm is 2s long.
    DrawLine(uiColour, V(p.x - s, p.y, p.z), V(p.x + s, p.y, p.z));
    DrawLine(uiColour, V(p.x, p.y - s, p.z), V(p.x, p.y + s, p.z));
    DrawLine(uiColour, V(p.x, p.y, p.z - s), V(p.x, p.y, p.z + s));
}
