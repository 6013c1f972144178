// The debug manager's curved shapes, gizmo handles and solids.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/maths/VnMathUtil.h"
#include "core/object/VnApplicationBase.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/debugdraw/VnDebugDraw.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/materials/VnMaterialManager.h"

using namespace VnDebugDraw;

namespace
{
// Angles come in as degrees (fields of view, gizmo angles, sector ends) and are turned to radians
// with this just before a sine, cosine or tangent; DrawRotationRing goes the other way with
// 57.29578.
constexpr float kDegreesToRadians = 0.017453292f;

// Null when there is no camera manager or no active camera, so each caller needs a fallback: the
// facing frame uses the world Y axis, the screen-size factor becomes 1, and the ring projection
// becomes the identity.
VnSgCameraNode* ActiveCamera()
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    return pCameras ? pCameras->GetActiveCamera() : nullptr;
}

VnMaterialManagerBase* DsMaterials() { return VnMaterialManagerBase::GetInstance(); }

// Point of a circle about axis 1, 2 or 3 at angle t.
VnVector4 CircleDirection(uint32_t uiAxis, float t)
{
    // Angle 0 lies on Y for axis 1 and on X for the others; a quarter turn later the point is on Z
    // for axes 1 and 2 and on Y for axis 3. DrawCircle builds its points in the same planes, so
    // spokes meet their outline. Any axis other than 1 or 2 is treated as 3.
    const float c = std::cos(t), s = std::sin(t);
    if (uiAxis == 1) return V(0.0f, c, s);
    if (uiAxis == 2) return V(c, 0.0f, s);
    return V(c, s, 0.0f);
}

VnVector4 AxisVector(uint32_t uiAxis)
{
    // Same fallback as CircleDirection: a value other than 1 or 2 gives Z.
    if (uiAxis == 1) return V(1, 0, 0);
    if (uiAxis == 2) return V(0, 1, 0);
    return V(0, 0, 1);
}

// A gizmo row: normalised, unless too short to say which way it points.
VnVector4 GizmoRow(const VnVector4& row)
{
    // The limit is on the squared length, so rows shorter than about 1.2e-7 come back as they are.
    // That keeps a matrix squashed to nothing along one axis from dividing by a length near zero.
    const float fSq = row.x * row.x + row.y * row.y + row.z * row.z;
    if (fSq < 1.4210855e-14f) return V(row.x, row.y, row.z);
    return Unit(row);
}

// The colour with its three channels times f (truncated) and alpha 255.
uint32_t GizmoScale(uint32_t c, float f) { return WithAlpha(Scale(c, f), 0xFF); }

// Handle axes (d, p, q) in cyclic order; false for axes 0 and 4.
bool HandleAxes(const VnMatrix44& m, uint32_t uiAxis, VnVector4& d, VnVector4& p, VnVector4& q)
{
    if (uiAxis == 0 || uiAxis == 4) return false;
    // Normalised rows drop the matrix's scale, so a handle's size comes from fSize alone. The
    // cyclic order (x y z, y z x, z x y) keeps the same handedness for the three axes, which lets
    // the arrow and slab list their triangles once for all of them. Axis values past 4 fall
    // through to X.
    const VnVector4 x = GizmoRow(m.vRowX), y = GizmoRow(m.vRowY), z = GizmoRow(m.vRowZ);
    if (uiAxis == 2) {
        d = y, p = z, q = x;
    } else if (uiAxis == 3) {
        d = z, p = x, q = y;
    } else {
        d = x, p = y, q = z;
    }
    return true;
}

// A solid handle along one of the matrix's axes: its foot T at the matrix's
// position, its end E fSize along the axis d, and squares of half-width h (a
// twentieth of the size) across it, spanned by p and q.
struct HandleFrame
{
    VnVector4 d, p, q;
    VnVector4 T, E;
    float h = 0.0f;

    // The square's corners around a point of the axis, in the order the faces list them.
    void Square(const VnVector4& o, VnVector4 out[4]) const
    {
        // In units of h along (p, q) the corners are (1, -1), (1, 1), (-1, 1), (-1, -1): one turn
        // round the axis. The face lists of the arrow and slab depend on this order, so changing
        // it would turn their triangles round.
        out[0] = Sub(Add(o, Mul(p, h)), Mul(q, h));
        out[1] = Add(Add(o, Mul(p, h)), Mul(q, h));
        out[2] = Add(Sub(o, Mul(p, h)), Mul(q, h));
        out[3] = Sub(Sub(o, Mul(p, h)), Mul(q, h));
    }
};

// False for the axes without a handle (0 and 4).
bool StartHandle(const VnMatrix44& matrix, uint32_t uiAxis, float fSize, int iConstantSize, HandleFrame& rFrame)
{
    if (!HandleAxes(matrix, uiAxis, rFrame.d, rFrame.p, rFrame.q)) return false;
    // The scaling has to come before h and E, as both derive from fSize. With size 2 and no
    // scaling, h is 0.1 and E lies 2 units along d. Callers that have already scaled the size pass
    // 0 for iConstantSize.
    if (iConstantSize) fSize *= VnDebugManager::ScreenSizeFactor(matrix.vTran, true);
    rFrame.T = V(matrix.vTran.x, matrix.vTran.y, matrix.vTran.z);
    rFrame.h = 0.05f * fSize;
    rFrame.E = Add(rFrame.T, Mul(rFrame.d, fSize));
    return true;
}

// Setting w to 1 marks the row as a position, whatever w the vector arithmetic that produced t
// left behind.
void SetTranslation(VnMatrix44& m, const VnVector4& t) { m.vTran = VnVector4(t.x, t.y, t.z, 1.0f); }

// The identity index list 0, 1, 2 and so on, for geometry whose vertices are already in drawing
// order. It is one shared vector that grows and never shrinks: a later, larger request may move
// it, so use the data before asking again. Indices are 16 bits wide, so entry 65536 would wrap to
// 0; the largest batch here, a 360-segment sector's sides, needs 2172.
std::vector<uint16_t>& Sequence(uint32_t uiCount)
{
    static std::vector<uint16_t> s_Indices;
    if (s_Indices.size() < uiCount) {
        const size_t uiOld = s_Indices.size();
        s_Indices.resize(uiCount);
        for (size_t i = uiOld; i < uiCount; ++i) s_Indices[i] = static_cast<uint16_t>(i);
    }
    return s_Indices;
}
} // namespace

// ---------------------------------------------------------------------------
// Camera helpers

VnMatrix44 VnDebugManager::FacingFrame(const VnVector4& point)
{
    // A circle drawn in the XY plane of this frame faces the camera, which is how DrawFacingCircle
    // and DrawSphereFrame use it. Without a camera, the direction is taken from the world origin
    // to the point, with world Y as up.
    VnMatrix44 frame = VnMatrix44::MakeIdentity();
    VnSgCameraNode* pCamera = ActiveCamera();
    // The reference holds the camera node for as long as its matrix is being read.
    VnTNodeRef<VnSgCameraNode> hold(pCamera);
    VnVector4 d = point, u = V(0, 1, 0);
    if (pCamera) {
        const VnMatrix44& world = pCamera->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
        d = Sub(point, world.vTran);
        u = V(world.vRowY.x, world.vRowY.y, world.vRowY.z);
    }
    const float fSq = d.x * d.x + d.y * d.y + d.z * d.z;
    // A point exactly at the camera has no direction; d then stays zero instead of being divided
    // by a zero length, and the rows crossed from it are zero too.
    if (fSq != 0.0f) d = Unit(d);
    const VnVector4 right = Cross(d, u);
    // The second cross product replaces the camera's up vector with one perpendicular to both
    // right and d, since the camera's own up is generally not at right angles to the line of sight
    // to the point.
    const VnVector4 up = Cross(right, d);
    frame.vRowX = right;
    frame.vRowY = up;
    frame.vRowZ = V(d.x, d.y, d.z);
    SetTranslation(frame, point);
    return frame;
}

// Multiplying a size by this factor cancels the shrinking with distance. With a 90 degree field
// and aspect 1, tan(45) is 1, so a handle 10 units away is scaled by 10; with aspect 2 it is
// scaled by 5. Without a camera the factor is 1 and sizes stay in world units.
float VnDebugManager::ScreenSizeFactor(const VnVector4& origin, bool bThreshold)
{
    VnSgCameraNode* pCamera = ActiveCamera();
    if (!pCamera) return 1.0f;
    const VnVector4& c = pCamera->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran;
    const float dx = origin.x - c.x, dy = origin.y - c.y, dz = origin.z - c.z, dw = origin.w - c.w;
    const float fSq = dx * dx + dy * dy + dz * dz + dw * dw;
    // With bThreshold, a point within about 0.003 units of the camera gets 1 instead of a factor
    // near zero; the negated test catches NaN as well. Callers passing false let the shape shrink
    // to nothing there.
    if (bThreshold && !(fSq > 0.00001f)) return 1.0f;
    const float fAspect = pCamera->GetAspect();
    const float fHalfWidth =
        std::tan(pCamera->GetHorizFov() * kDegreesToRadians / 2.0f) / (fAspect != 0.0f ? fAspect : 1.0f);
    const float k = std::sqrt(fSq) * fHalfWidth;
    // A field of view or position that gives infinity or NaN falls back to 1, so the bad value
    // does not reach the vertices.
    return std::isfinite(k) ? k : 1.0f;
}

void VnGizmoAxisTip(VnVector4& tip, const VnMatrix44& matrix, float fLength, uint32_t uiAxis, int iConstantSize,
                    float& fHeadSize)
{
    // These numbers must stay in step with StartHandle and DrawGizmoArrow: h is 0.05 of the length
    // and the head is 6h long. For length 1 the head is 0.3 long, and the returned point is its
    // middle at 1.15, while the drawn apex is at 1.3. Axes other than 2 and 3 count as X here,
    // including 0 and 4, for which no handle is drawn.
    if (iConstantSize) fLength *= VnDebugManager::ScreenSizeFactor(matrix.vTran, true);
    const VnVector4& row = uiAxis == 2 ? matrix.vRowY : uiAxis == 3 ? matrix.vRowZ : matrix.vRowX;
    const VnVector4 axis = Unit(row);
    const float fHead = 0.05f * fLength * 6.0f;
    tip = Add(Add(matrix.vTran, Mul(axis, fLength)), Mul(axis, fHead / 2.0f));
    fHeadSize = fHead;
}

// ---------------------------------------------------------------------------
// Polylines and circles

VnDefMaterialNode* VnDebugManager::FrameMaterial(uint32_t uiSlot, uint32_t uiState0, uint32_t uiState1)
{
    // Returns null when either manager is missing or no temporary material can be had;
    // DrawPolyline hands that null on to the reservation.
    VnPrimManager* pPrims = Prims();
    VnMaterialManagerBase* pMaterials = DsMaterials();
    if (!pPrims || !pMaterials) return nullptr;
    // There are two slots because DrawPolyline alternates two state sets; with one, each pass
    // would push out the other's entry and nothing would be shared. In the test below, the flip
    // count comes before the material's own words, so a pointer kept from an earlier frame is not
    // followed.
    FrameMaterialSlot& rSlot = m_aFrameMaterials[uiSlot & 1];
    // Nobody else writes a temporary material once it is handed out, so the
    // same words in the same frame can share it.
    if (rSlot.m_pMaterial && rSlot.m_uiFlip == pPrims->m_uiFlips && rSlot.m_auiState[0] == uiState0 &&
        rSlot.m_auiState[1] == uiState1 && rSlot.m_pMaterial->m_uiState0 == uiState0 &&
        rSlot.m_pMaterial->m_uiState1 == uiState1)
        return rSlot.m_pMaterial;
    VnDefMaterialNode* pMaterial = pMaterials->AcquireFrameMaterial();
    if (!pMaterial) return nullptr;
    // Both words are overwritten before the material is handed out, so nothing from its earlier
    // use remains in them. The slot then records the same words together with the flip count that
    // limits how long they may be reused.
    pMaterial->m_uiState0 = uiState0;
    pMaterial->m_uiState1 = uiState1;
    rSlot.m_pMaterial = pMaterial;
    rSlot.m_uiFlip = pPrims->m_uiFlips;
    rSlot.m_auiState[0] = uiState0;
    rSlot.m_auiState[1] = uiState1;
    return pMaterial;
}

// Draws the line twice: first in full colour over everything, with no depth test or depth write,
// then at alpha 0x80 with the default depth state. Circles, rings and spheres end up here, so a
// change to these states shows in all of them.
void VnDebugManager::DrawPolyline(uint32_t uiColour, const VnVector4* pPoints, uint32_t uiCount)
{
    VnPrimManager* pPrims = Prims();
    // One point that is not finite drops the whole line, and fewer than two points make no
    // segment.
    if (!pPrims || uiCount < 2 || !CheckPoints(pPoints, uiCount)) return;
    for (int iPass = 0; iPass < 2; ++iPass) {
        pPrims->ResetMaterial();
        // This pointer leads to the primitive manager's current state words, so the first pass
        // changes them in place. The reset at the top of the loop is what keeps its depth settings
        // out of the second pass.
        uint32_t* puiStates = pPrims->GetMaterialStates();
        if (iPass == 0) {
            puiStates[0] |= VN_MS0_ALPHA_BLEND;
            puiStates[0] = SetDepthFunc(puiStates[0], VN_MCMP_ALWAYS);
            puiStates[0] &= ~VN_MS0_DEPTH_WRITE;
        }
        // The second pass adds its blend and alpha test bits to the local copy and leaves the
        // manager's words at their defaults.
        const uint32_t uiState0 = iPass == 1 ? puiStates[0] | VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST : puiStates[0];
        VnDefMaterialNode* pTemporary = FrameMaterial(static_cast<uint32_t>(iPass), uiState0, puiStates[1]);
        const uint32_t uiColourPass = iPass == 0 ? uiColour : WithAlpha(uiColour, 0x80);
        // Long lines go in pieces that share their end points.
        for (uint32_t uiFirst = 0; uiFirst + 1 < uiCount;) {
            // Each piece holds up to 2996 points and the next starts on the last point of the one
            // before, so no segment is lost at the joint. With 5000 points the first piece covers
            // 0 to 2995 and the second takes 2005 points from 2995. The loop condition leaves at
            // least two points per piece, so it moves forward each time.
            const uint32_t n = std::min<uint32_t>(uiCount - uiFirst, 2996);
            VnPrimReservation r;
            // A failed reservation ends this pass, leaving the rest of the line out; the next pass
            // still makes its own attempt.
            if (!pPrims->ReserveVertices(pTemporary, VN_PRIM_LINESTRIP, n, n, r, VN_RL_DEFAULT_ALPHA)) break;
            VnPrimDataPosCol* h = r.m_pHolder;
            const uint32_t v = r.m_uiFirstVertex;
            for (uint32_t i = 0; i < n; ++i) {
                const VnVector4& p = pPoints[uiFirst + i];
                h->m_pPositions[v + i] = V(p.x, p.y, p.z);
                h->m_pColours[v + i] = uiColourPass;
                h->m_apUvs[0][2 * (v + i)] = VN_PRIM_WHITE_U;
                h->m_apUvs[0][2 * (v + i) + 1] = VN_PRIM_WHITE_V;
                // Indices count from the start of the holder, not of this reservation, so the
                // first vertex has to be added.
                h->m_pIndices[r.m_uiFirstIndex + i] = static_cast<uint16_t>(v + i);
            }
            // A strip of n points has n - 1 segments, which is the primitive count passed here.
            pPrims->Commit(r, n, n - 1, -1);
            uiFirst += n - 1;
        }
    }
    // Puts the default states back so that whatever is drawn next does not take over this line's
    // settings.
    pPrims->ResetMaterial();
}

// Blends the four bytes, alpha included, separately by position in the array, not by distance
// along the line. Three points from 0xFF000000 to 0xFFFFFFFF give the middle one 127.5 per
// channel, which rounds to 0xFF808080. The early return also guards the division by uiCount - 1.
// Unlike DrawPolyline, this makes a single call with the shared 3D debug material.
void VnDebugManager::DrawPolylineGradient(uint32_t uiFrom, uint32_t uiTo, const VnVector4* pPoints, uint32_t uiCount)
{
    if (uiCount < 2) return;
    std::vector<uint32_t> colours(uiCount);
    for (uint32_t i = 0; i < uiCount; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(uiCount - 1);
        uint32_t uiColour = 0;
        for (int iShift = 0; iShift < 32; iShift += 8) {
            const float fTo = static_cast<float>((uiTo >> iShift) & 0xFF);
            const float fFrom = static_cast<float>((uiFrom >> iShift) & 0xFF);
            const uint32_t c = static_cast<uint32_t>(std::lround(fTo * t + fFrom * (1.0f - t))) & 0xFF;
            uiColour |= c << iShift;
        }
        colours[i] = uiColour;
    }
    DrawPrimitives(m_pDebug3D.Get(), VN_PRIM_LINESTRIP, pPoints, colours.data(), uiCount, uiCount, uiCount - 1,
                   VN_RL_DEFAULT_ALPHA);
}

// Builds a closed loop of n + 1 points in the plane across the axis and gives it to DrawPolyline.
// Zero segments draw nothing and are not reported, while a centre or radius that is not finite is
// counted as refused.
void VnDebugManager::DrawCircle(uint32_t uiColour, const VnVector4& centre, float fRadius, uint32_t uiSegments,
                                int iAxisLine, uint32_t uiAxis)
{
    if (uiSegments == 0) return;
    if (!Finite(centre) || !std::isfinite(fRadius)) {
        Refuse("a circle has a centre or radius that is not a finite number; it is not drawn");
        return;
    }
    // The clamp is what keeps the loops below inside the tables and the point array, which have
    // room for VN_DEBUG_MAX_SEGMENTS + 1 entries.
    const uint32_t n = ClampSegments(uiSegments);
    // The unit circle of the last segment count asked for: spheres come in hundreds.
    static uint32_t s_uiTableSegments = 0;
    // The tables are static and hold one segment count at a time, so they are rebuilt when the
    // count changes and must not be used from two threads at once. Entry n is a full turn and
    // repeats entry 0 up to rounding, which closes the circle: 16 segments give 17 points, 22.5
    // degrees apart.
    static float s_afCos[VN_DEBUG_MAX_SEGMENTS + 1], s_afSin[VN_DEBUG_MAX_SEGMENTS + 1];
    if (s_uiTableSegments != n) {
        for (uint32_t i = 0; i <= n; ++i) {
            const float t = static_cast<float>(i) * VN_TWO_PI / static_cast<float>(n);
            s_afCos[i] = std::cos(t);
            s_afSin[i] = std::sin(t);
        }
        s_uiTableSegments = n;
    }
    VnVector4 aPoints[VN_DEBUG_MAX_SEGMENTS + 1];
    for (uint32_t i = 0; i <= n; ++i) {
        const float c = s_afCos[i] * fRadius, si = s_afSin[i] * fRadius;
        aPoints[i] = uiAxis == 1   ? V(centre.x, centre.y + c, centre.z + si)
                     : uiAxis == 2 ? V(centre.x + c, centre.y, centre.z + si)
                                   : V(centre.x + c, centre.y + si, centre.z);
    }
    DrawPolyline(uiColour, aPoints, n + 1);
    // The axis line runs through the centre, one radius out on each side.
    if (iAxisLine) {
        const VnVector4 axis = Mul(AxisVector(uiAxis), fRadius);
        DrawLine(uiColour, Add(centre, axis), Sub(centre, axis));
    }
}

// Shared body of the X, Y and Z versions: an outline, then one line per segment point. A spoke
// starts at fSpoke times the radius and runs to the rim if iRim is set, otherwise to the centre.
// With radius 10 and fSpoke 0.5, that is from 5 out to 10, or from 5 in to 0.
void VnDebugManager::DrawSpokedCircle(uint32_t uiAxis, uint32_t uiOutline, uint32_t uiSpokeEnd, uint32_t uiSpokeStart,
                                      const VnVector4& centre, float fRadius, float fSpoke, int iRim,
                                      uint32_t uiSegments)
{
    if (uiSegments == 0) return;
    // Every segment count gets its outline (not only the small ones).
    DrawCircle(uiOutline, centre, fRadius, uiSegments, 0, uiAxis);
    // Two spoke colours with alpha 0 ask for the outline alone; DrawFacingCircle and DrawWireGlobe
    // rely on this. One visible end is enough for the spokes to be drawn.
    if ((uiSpokeEnd >> 24) == 0 && (uiSpokeStart >> 24) == 0) return;
    // DrawCircle has already reported bad input, so this leaves without a second message.
    if (!Finite(centre) || !std::isfinite(fRadius)) return;
    const uint32_t n = ClampSegments(uiSegments);
    // Counting from 1 to n covers the full turn once; starting at 0 would put two spokes on the
    // same place.
    for (uint32_t i = 1; i <= n; ++i) {
        const float t = static_cast<float>(i) * VN_TWO_PI / static_cast<float>(n);
        const VnVector4 dir = CircleDirection(uiAxis, t);
        const VnVector4 start = Add(centre, Mul(dir, fRadius * fSpoke));
        const VnVector4 end = iRim ? Add(centre, Mul(dir, fRadius)) : centre;
        DrawLineColours(uiSpokeStart, uiSpokeEnd, start, end);
    }
}

void VnDebugManager::DrawSpokedCircleX(uint32_t uiOutline, uint32_t uiSpokeEnd, uint32_t uiSpokeStart,
                                       const VnVector4& centre, float fRadius, float fSpoke, int iRim,
                                       uint32_t uiSegments)
{
    DrawSpokedCircle(1, uiOutline, uiSpokeEnd, uiSpokeStart, centre, fRadius, fSpoke, iRim, uiSegments);
}

void VnDebugManager::DrawSpokedCircleY(uint32_t uiOutline, uint32_t uiSpokeEnd, uint32_t uiSpokeStart,
                                       const VnVector4& centre, float fRadius, float fSpoke, int iRim,
                                       uint32_t uiSegments)
{
    DrawSpokedCircle(2, uiOutline, uiSpokeEnd, uiSpokeStart, centre, fRadius, fSpoke, iRim, uiSegments);
}

void VnDebugManager::DrawSpokedCircleZ(uint32_t uiOutline, uint32_t uiSpokeEnd, uint32_t uiSpokeStart,
                                       const VnVector4& centre, float fRadius, float fSpoke, int iRim,
                                       uint32_t uiSegments)
{
    DrawSpokedCircle(3, uiOutline, uiSpokeEnd, uiSpokeStart, centre, fRadius, fSpoke, iRim, uiSegments);
}

// The frame already carries the centre, so the circle is drawn about the local origin; passing the
// centre again would move it twice. The transform is reset on the way out, so a caller using its
// own must set it again afterwards.
void VnDebugManager::DrawFacingCircle(uint32_t uiColour, const VnVector4& centre, float fRadius, float fSpoke, int iRim,
                                      uint32_t uiSegments)
{
    if (!Finite(centre)) return;
    SetTransform(FacingFrame(centre));
    DrawSpokedCircleZ(uiColour, 0, 0, V(0, 0, 0), fRadius, fSpoke, iRim & 0xFF, uiSegments);
    ResetTransform();
}

// Three great circles, one across each axis, each with its axis line. The segment count applies to
// each circle separately.
void VnDebugManager::DrawSphere(uint32_t uiColour, const VnVector4& centre, float fRadius, uint32_t uiSegments)
{
    DrawCircle(uiColour, centre, fRadius, uiSegments, 1, 1);
    DrawCircle(uiColour, centre, fRadius, uiSegments, 1, 2);
    DrawCircle(uiColour, centre, fRadius, uiSegments, 1, 3);
}

// Each circle takes the colour of the axis it goes round, so red lies in the YZ plane, green in XZ
// and blue in XY.
void VnDebugManager::DrawSphereRgb(const VnVector4& centre, float fRadius, uint32_t uiSegments)
{
    DrawCircle(VnDebugColour::Red, centre, fRadius, uiSegments, 1, 1);
    DrawCircle(VnDebugColour::Green, centre, fRadius, uiSegments, 1, 2);
    DrawCircle(VnDebugColour::Blue, centre, fRadius, uiSegments, 1, 3);
}

void VnDebugManager::DrawSphereFrame(uint32_t uiTint, const VnMatrix44& matrix, float fRadius, uint32_t uiSegments)
{
    // Multiplies byte by byte, 0.003921569 being 1/255, and drops the fraction. A white tint
    // therefore leaves the colours as they are, and the red circle takes just the alpha and red of
    // the tint, as its other bytes are zero.
    auto tint = [uiTint](uint32_t c) {
        uint32_t out = 0;
        for (int s = 0; s < 32; s += 8) {
            const float f =
                static_cast<float>((c >> s) & 0xFF) * (static_cast<float>((uiTint >> s) & 0xFF) * 0.003921569f);
            out |= (static_cast<uint32_t>(f) & 0xFF) << s;
        }
        return out;
    };
    SetTransform(matrix);
    DrawCircle(tint(VnDebugColour::Red), V(0, 0, 0), fRadius, uiSegments, 1, 1);
    DrawCircle(tint(VnDebugColour::Green), V(0, 0, 0), fRadius, uiSegments, 1, 2);
    DrawCircle(tint(VnDebugColour::Blue), V(0, 0, 0), fRadius, uiSegments, 1, 3);
    ResetTransform();
    // The fourth circle is the sphere's outline as the camera sees it. Its frame takes only the
    // position from the matrix, so a scale in the matrix stretches the three axis circles but not
    // this one.
    SetTransform(FacingFrame(matrix.vTran));
    DrawCircle(0x80808000u, V(0, 0, 0), fRadius, uiSegments, 1, 3);
    ResetTransform();
}

void VnDebugManager::DrawSphereFrameWhite(const VnMatrix44& matrix, float fRadius, uint32_t uiSegments)
{
    DrawSphereFrame(VnDebugColour::White, matrix, fRadius, uiSegments);
}

// Two 16-segment circles across the matrix's Y axis, red at +fOffset and blue at -fOffset. The row
// is not normalised, so a matrix scaled by 2 along Y moves them twice as far. The code counts on
// the second SetTransform replacing the first, as there is no reset between them.
void VnDebugManager::DrawRingPair(const VnMatrix44& matrix, float fOffset, float fRadius)
{
    VnMatrix44 m = matrix;
    SetTranslation(m, Add(matrix.vTran, Mul(matrix.vRowY, fOffset)));
    SetTransform(m);
    DrawCircle(VnDebugColour::Red, V(0, 0, 0), fRadius, 16, 1, 2);
    SetTranslation(m, Sub(matrix.vTran, Mul(matrix.vRowY, fOffset)));
    SetTransform(m);
    DrawCircle(VnDebugColour::Blue, V(0, 0, 0), fRadius, 16, 1, 2);
    ResetTransform();
}

// With iOneColour set, the outlines take uiSpokeEnd; otherwise each takes its axis colour. The
// spokes use the two given colours in both cases.
void VnDebugManager::DrawAxisCircles(uint32_t uiSpokeEnd, uint32_t uiSpokeStart, const VnVector4& centre, float fRadius,
                                     float fSpoke, int iRim, uint32_t uiSegments, int iOneColour)
{
    DrawSpokedCircleX(iOneColour ? uiSpokeEnd : VnDebugColour::Red, uiSpokeEnd, uiSpokeStart, centre, fRadius, fSpoke,
                      iRim, uiSegments);
    DrawSpokedCircleY(iOneColour ? uiSpokeEnd : VnDebugColour::Green, uiSpokeEnd, uiSpokeStart, centre, fRadius, fSpoke,
                      iRim, uiSegments);
    DrawSpokedCircleZ(iOneColour ? uiSpokeEnd : VnDebugColour::Blue, uiSpokeEnd, uiSpokeStart, centre, fRadius, fSpoke,
                      iRim, uiSegments);
}

// Each meridian is a whole circle in its own XY plane, turned by i x 360 / n degrees: 4 meridians
// stand at 0, 90, 180 and 270. Zero meridians draw nothing. The centre goes into the matrix after
// the rotation, and the circle itself is drawn about the local origin.
void VnDebugManager::DrawWireGlobe(uint32_t uiColour, const VnVector4& centre, float fRadius, uint32_t uiMeridians,
                                   uint32_t uiSegments)
{
    if (uiMeridians == 0) return;
    const uint32_t n = ClampSegments(uiMeridians);
    for (uint32_t i = 0; i < n; ++i) {
        const float a = static_cast<float>(i) * 360.0f / static_cast<float>(n);
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.SetRotationEuler(0.0f, a, 0.0f);
        SetTranslation(m, centre);
        SetTransform(m);
        DrawSpokedCircleZ(uiColour, 0, 0, V(0, 0, 0), fRadius, 1.0f, 0, uiSegments);
    }
    ResetTransform();
}

// ---------------------------------------------------------------------------
// Gizmo handles

void VnDebugManager::DrawSolidHandle(const VnVector4* pHead, const uint32_t* puiColours, uint32_t uiHeadVertices,
                                     const VnVector4 shaft[2], const uint32_t shaftColours[2])
{
    // Common end of the arrow and slab handles. The triangle list in pHead must already be in
    // drawing order, three vertices to a triangle, as it is drawn with the sequence indices; the
    // shaft reuses the first two of them.
    VnPrimManager* pPrims = Prims();
    if (!pPrims) return;
    const std::vector<uint16_t>& indices = Sequence(uiHeadVertices);
    // Room for the larger of the two heads, the slab's 36 vertices (the arrow has 18). A handle
    // with more vertices needs a bigger array here.
    uint32_t auiFaint[36];
    for (uint32_t i = 0; i < uiHeadVertices; ++i) auiFaint[i] = WithAlpha(puiColours[i], 0x80);
    const uint32_t auiShaftFaint[2] = {WithAlpha(shaftColours[0], 0x80), WithAlpha(shaftColours[1], 0x80)};

    // Faint over everything first, then normally where visible.
    pPrims->ResetMaterial();
    // These words stay in force for the two faint draws that follow, head and shaft, until
    // ResetMaterial brings the normal depth test back for the solid ones.
    uint32_t* puiStates = pPrims->GetMaterialStates();
    puiStates[0] |= VN_MS0_ALPHA_BLEND;
    puiStates[0] = SetDepthFunc(puiStates[0], VN_MCMP_ALWAYS);
    puiStates[0] &= ~VN_MS0_DEPTH_WRITE;
    pPrims->DrawIndexedColoured(VN_PRIM_TRIANGLELIST, pHead, auiFaint, indices.data(), uiHeadVertices, uiHeadVertices,
                                uiHeadVertices / 3, VN_RL_DEFAULT_ALPHA);
    pPrims->DrawIndexedColoured(VN_PRIM_LINELIST, shaft, auiShaftFaint, indices.data(), 2, 2, 1, VN_RL_DEFAULT_ALPHA);
    pPrims->ResetMaterial();
    pPrims->DrawIndexedColoured(VN_PRIM_TRIANGLELIST, pHead, puiColours, indices.data(), uiHeadVertices, uiHeadVertices,
                                uiHeadVertices / 3, VN_RL_DEFAULT_ALPHA);
    pPrims->DrawIndexedColoured(VN_PRIM_LINELIST, shaft, shaftColours, indices.data(), 2, 2, 1, VN_RL_DEFAULT_ALPHA);
    pPrims->ResetMaterial();
}

void VnDebugManager::DrawGizmoArrow(const VnMatrix44& matrix, uint32_t uiColour, float fSize, uint32_t uiAxis,
                                    int iConstantSize)
{
    // A shaft from the matrix's position to E, then a four-sided pyramid whose apex is 6h further
    // on. For size 1 the shaft is 1 long and the head 0.3, so the arrow reaches 1.3.
    // VnGizmoAxisTip repeats these proportions for picking.
    HandleFrame frame;
    if (!Prims() || !StartHandle(matrix, uiAxis, fSize, iConstantSize, frame)) return;
    Prims()->SetTexture(nullptr);
    const VnVector4 A = Add(frame.E, Mul(frame.d, 6.0f * frame.h));
    VnVector4 c[4];
    frame.Square(frame.E, c);
    const VnVector4 &c1 = c[0], &c2 = c[1], &c3 = c[2], &c4 = c[3];
    // Two triangles close the base, then one per side. The vertices are repeated instead of
    // shared, so each triangle can have a flat colour of its own.
    const VnVector4 aHead[18] = {c1, c2, c3, c3, c4, c1, c1, A, c2, c2, A, c3, c3, A, c4, c4, A, c1};
    const uint32_t uiBase = GizmoScale(uiColour, 0.8f);
    // One shade per triangle, picked by i / 3: the base pair at 0.8, then the sides at 1, 0.85,
    // 0.9 and 0.95. The small steps keep neighbouring sides apart without any lighting.
    const uint32_t auiFace[6] = {
        uiBase, uiBase, uiColour, GizmoScale(uiColour, 0.85f), GizmoScale(uiColour, 0.9f), GizmoScale(uiColour, 0.95f)};
    uint32_t auiColours[18];
    for (uint32_t i = 0; i < 18; ++i) auiColours[i] = auiFace[i / 3];
    const VnVector4 shaft[2] = {frame.T, frame.E};
    const uint32_t auiShaft[2] = {uiBase, uiBase};
    DrawSolidHandle(aHead, auiColours, 18, shaft, auiShaft);
}

void VnDebugManager::DrawGizmoSlab(const VnMatrix44& matrix, uint32_t uiColour, float fSize, uint32_t uiAxis,
                                   int iConstantSize, float fLengthFactor)
{
    // Box and plate differ only in depth along the axis, given in units of h. For size 1, h is
    // 0.05: factor 2 gives a cube 0.1 on each side, and factor 0.1 a plate 0.1 across and 0.005
    // thick.
    HandleFrame frame;
    if (!Prims() || !StartHandle(matrix, uiAxis, fSize, iConstantSize, frame)) return;
    Prims()->SetTexture(nullptr);
    const VnVector4 F = Add(frame.E, Mul(frame.d, fLengthFactor * frame.h));
    VnVector4 n[4], f[4];
    frame.Square(frame.E, n);
    frame.Square(F, f);
    const VnVector4 &a = n[0], &b = n[1], &c = n[2], &dd = n[3];
    const VnVector4 &a2 = f[0], &b2 = f[1], &c2 = f[2], &d2 = f[3];
    // Six vertices per face: the near square, the far square, then the four sides. The far square
    // is listed the other way round from the near one so that both face outwards. The colour
    // lookup by i / 6 depends on this grouping.
    const VnVector4 aHead[36] = {a, b,  c, c, dd, a,  c2, b2, a2, a2, d2, c2, c,  c2, dd, c2, d2, dd,
                                 b, b2, c, c, b2, c2, b2, b,  a2, a2, b,  a,  dd, d2, a2, a2, a,  dd};
    const uint32_t auiFace[6] = {uiColour,
                                 GizmoScale(uiColour, 0.75f),
                                 GizmoScale(uiColour, 0.8f),
                                 GizmoScale(uiColour, 0.85f),
                                 GizmoScale(uiColour, 0.9f),
                                 GizmoScale(uiColour, 0.95f)};
    uint32_t auiColours[36];
    for (uint32_t i = 0; i < 36; ++i) auiColours[i] = auiFace[i / 6];
    const VnVector4 shaft[2] = {frame.T, frame.E};
    // The shaft stays faint in both passes.
    const uint32_t auiShaft[2] = {WithAlpha(uiColour, 0x80), WithAlpha(uiColour, 0x80)};
    DrawSolidHandle(aHead, auiColours, 36, shaft, auiShaft);
}

void VnDebugManager::DrawGizmoBox(const VnMatrix44& matrix, uint32_t uiColour, float fSize, uint32_t uiAxis,
                                  int iConstantSize)
{
    DrawGizmoSlab(matrix, uiColour, fSize, uiAxis, iConstantSize, 2.0f);
}

void VnDebugManager::DrawGizmoPlate(const VnMatrix44& matrix, uint32_t uiColour, float fSize, uint32_t uiAxis,
                                    int iConstantSize)
{
    DrawGizmoSlab(matrix, uiColour, fSize, uiAxis, iConstantSize, 0.1f);
}

// A rectangle across one axis of the matrix: fA is the offset along the axis, fB and fC are half
// extents. Axis 1 spreads fC along Y and fB along Z, axis 2 fC along X and fB along Z, axis 3 fB
// along X and fC along Y. So axis 1 with 1, 2, 3 lies at X = 1 and spans 3 each way in Y and 2 in
// Z.
void VnDebugManager::DrawGizmoPlane(VnNodeBase* pMaterial, const VnMatrix44& matrix, uint32_t uiColour, float fA,
                                    float fB, float fC, uint32_t uiAxis, int iConstantSize)
{
    VnPrimManager* pPrims = Prims();
    if (!pPrims) return;
    if (iConstantSize) {
        const float k = ScreenSizeFactor(matrix.vTran, false);
        fA *= k, fB *= k, fC *= k;
    }
    const VnVector4 T = V(matrix.vTran.x, matrix.vTran.y, matrix.vTran.z);
    const VnVector4 X = GizmoRow(matrix.vRowX), Y = GizmoRow(matrix.vRowY), Z = GizmoRow(matrix.vRowZ);
    VnVector4 aCorners[6];
    // A negative fB gives the same rectangle with its corners in the opposite order, which turns
    // it to face the other way. DrawCameraModel uses this for opposite sides of its body.
    auto corner = [&](const VnVector4& n, const VnVector4& u, float fu, const VnVector4& w, float fw) {
        return Add(Add(Add(T, Mul(n, fA)), Mul(u, fu)), Mul(w, fw));
    };
    if (uiAxis == 2) {
        const float s[6][2] = {{fC, fB}, {fC, -fB}, {-fC, -fB}, {-fC, -fB}, {-fC, fB}, {fC, fB}};
        for (int i = 0; i < 6; ++i) aCorners[i] = corner(Y, X, s[i][0], Z, s[i][1]);
    } else if (uiAxis == 3) {
        const float s[6][2] = {{fB, fC}, {-fB, fC}, {-fB, -fC}, {-fB, -fC}, {fB, -fC}, {fB, fC}};
        for (int i = 0; i < 6; ++i) aCorners[i] = corner(Z, X, s[i][0], Y, s[i][1]);
    } else {
        const float s[6][2] = {{fC, fB}, {-fC, fB}, {-fC, -fB}, {-fC, -fB}, {fC, -fB}, {fC, fB}};
        for (int i = 0; i < 6; ++i) aCorners[i] = corner(X, Y, s[i][0], Z, s[i][1]);
    }
    const uint32_t auiColours[6] = {uiColour, uiColour, uiColour, uiColour, uiColour, uiColour};
    // Without a material of the caller's own, the shared 3D debug material is used.
    pPrims->DrawIndexedWithStates(pMaterial ? pMaterial : m_pDebug3D.Get(), VN_PRIM_TRIANGLELIST, aCorners, auiColours,
                                  Sequence(6).data(), 6, 6, 2, VN_RL_DEFAULT_ALPHA);
}

// Full colour along the positive axes, and the faint versions with alpha 0x40 along the negative
// ones. The rows are not normalised, so a scale in the matrix shows in the line lengths.
void VnDebugManager::DrawAxisCross(const VnMatrix44& m, float fLength)
{
    const VnVector4 T = V(m.vTran.x, m.vTran.y, m.vTran.z);
    const VnVector4 X = Mul(m.vRowX, fLength), Y = Mul(m.vRowY, fLength), Z = Mul(m.vRowZ, fLength);
    DrawLine(VnDebugColour::Red, T, Add(T, X));
    DrawLine(VnDebugColour::Green, T, Add(T, Y));
    DrawLine(VnDebugColour::Blue, T, Add(T, Z));
    DrawLine(VnDebugColour::Red40, T, Sub(T, X));
    DrawLine(VnDebugColour::Green40, T, Sub(T, Y));
    DrawLine(VnDebugColour::Blue40, T, Sub(T, Z));
}

// Like DrawAxisCross but without the negative halves; one colour given through puiColour replaces
// the three axis colours.
void VnDebugManager::DrawAxisLines(const VnMatrix44& m, float fLength, int iConstantSize, const uint32_t* puiColour)
{
    if (iConstantSize) fLength *= ScreenSizeFactor(m.vTran, true);
    const VnVector4 T = V(m.vTran.x, m.vTran.y, m.vTran.z);
    DrawLine(puiColour ? *puiColour : VnDebugColour::Red, T, Add(T, Mul(m.vRowX, fLength)));
    DrawLine(puiColour ? *puiColour : VnDebugColour::Green, T, Add(T, Mul(m.vRowY, fLength)));
    DrawLine(puiColour ? *puiColour : VnDebugColour::Blue, T, Add(T, Mul(m.vRowZ, fLength)));
}

void VnDebugManager::DrawAxes(const VnMatrix44& m, float fSize, int iConstantSize, uint32_t uiX, uint32_t uiY,
                              uint32_t uiZ)
{
    // The factor is applied once here, and the arrows get 0 for iConstantSize. Passing the flag on
    // would apply it twice: with a factor of 10, size 1 would end up as 100.
    if (iConstantSize) fSize *= ScreenSizeFactor(m.vTran, true);
    DrawGizmoArrow(m, uiX, fSize, 1, 0);
    DrawGizmoArrow(m, uiY, fSize, 2, 0);
    DrawGizmoArrow(m, uiZ, fSize, 3, 0);
}

void VnDebugManager::DrawAxesDefault(const VnMatrix44& m, float fLength, int iConstantSize, const uint32_t* puiColour)
{
    if (puiColour)
        DrawAxes(m, fLength, iConstantSize, *puiColour, *puiColour, *puiColour);
    else
        DrawAxes(m, fLength, iConstantSize, VnDebugColour::Red, VnDebugColour::Green, VnDebugColour::Blue);
}

void VnDebugManager::DrawScaleGizmo(const VnMatrix44& m, float fSize, int iConstantSize, const uint32_t* puiColour)
{
    // Scaled here and not in the boxes, for the same reason as in DrawAxes.
    if (iConstantSize) fSize *= ScreenSizeFactor(m.vTran, true);
    DrawGizmoBox(m, puiColour ? *puiColour : VnDebugColour::Red, fSize, 1, 0);
    DrawGizmoBox(m, puiColour ? *puiColour : VnDebugColour::Green, fSize, 2, 0);
    DrawGizmoBox(m, puiColour ? *puiColour : VnDebugColour::Blue, fSize, 3, 0);
}

void VnDebugManager::DrawPlateGizmo(const VnMatrix44& m, float fSize, int iConstantSize, const uint32_t* puiColour)
{
    // Scaled once, as in DrawAxes; the plates then take the size as final.
    if (iConstantSize) fSize *= ScreenSizeFactor(m.vTran, true);
    DrawGizmoPlate(m, puiColour ? *puiColour : VnDebugColour::Red, fSize, 1, 0);
    DrawGizmoPlate(m, puiColour ? *puiColour : VnDebugColour::Green, fSize, 2, 0);
    DrawGizmoPlate(m, puiColour ? *puiColour : VnDebugColour::Blue, fSize, 3, 0);
}

// A highlighted value outside 1 to 3 leaves all three rings in their own colours. This method
// draws without any picking; DrawRotateGizmo is the one that finds the ring under the cursor.
void VnDebugManager::DrawRotationRings(const VnMatrix44& m, uint32_t uiHighlighted, float fRadius, int iConstantSize)
{
    if (iConstantSize) fRadius *= ScreenSizeFactor(m.vTran, true);
    SetTransform(m);
    DrawCircle(uiHighlighted == 1 ? VnDebugColour::Yellow : VnDebugColour::Red, V(0, 0, 0), fRadius, 32, 0, 1);
    DrawCircle(uiHighlighted == 2 ? VnDebugColour::Yellow : VnDebugColour::Green, V(0, 0, 0), fRadius, 32, 0, 2);
    DrawCircle(uiHighlighted == 3 ? VnDebugColour::Yellow : VnDebugColour::Blue, V(0, 0, 0), fRadius, 32, 0, 3);
    ResetTransform();
}

void VnDebugManager::DrawRotationRing(uint32_t uiRing, uint32_t uiFill, const VnVector4& centre, float fRadius,
                                      uint32_t uiSegments, int iAxisLine, uint32_t uiAxis, const VnVector4& cursor,
                                      float& rfBest, float& rfAngle, const VnMatrix44& matrix, float fStart, int iDrag)
{
    const uint32_t n = std::min<uint32_t>(uiSegments, VN_DEBUG_MAX_SEGMENTS);
    if (n == 0) return;
    VnSgCameraNode* pCamera = ActiveCamera();
    const VnMatrix44 viewProjection = pCamera ? pCamera->GetViewProjection() : VnMatrix44::MakeIdentity();
    // Cursor and ring points go through the same projection, so their distance is measured as seen
    // on screen and not in the world. A divisor close to zero is skipped to avoid huge
    // coordinates.
    auto project = [&viewProjection](const VnVector4& p, float& x, float& y) {
        VnVector4 q;
        VnVector4::MulMatrix(q, VnVector4(p.x, p.y, p.z, 1.0f), viewProjection);
        x = q.x, y = q.y;
        if (std::fabs(q.z) > 0.00001f) x /= q.z, y /= q.z;
    };
    float fCursorX, fCursorY;
    project(cursor, fCursorX, fCursorY);
    VnVector4 aPoints[VN_DEBUG_MAX_SEGMENTS + 1];
    uint32_t uiNearest = 0;
    for (uint32_t i = 0; i <= n; ++i) {
        // The ring starts at fStart, not at zero, so point 0 marks where a drag began; the green
        // line of the fan ends there.
        const float fAngle = static_cast<float>(i) * VN_TWO_PI / static_cast<float>(n) + fStart * kDegreesToRadians;
        // Points are moved by the matrix here and drawn as world positions, so the manager's own
        // transform must be at its default. DrawRotateGizmo resets it before calling.
        VnTransformPoint(aPoints[i], Add(centre, Mul(CircleDirection(uiAxis, fAngle), fRadius)), matrix);
        float x, y;
        project(aPoints[i], x, y);
        const float fSq = (x - fCursorX) * (x - fCursorX) + (y - fCursorY) * (y - fCursorY);
        // rfBest comes in as the distance to beat, squared, and goes out as the new best, so
        // calling this for several rings in turn finds the nearest of them. If no point beats it,
        // rfAngle keeps the caller's value and uiNearest stays on the start point.
        if (fSq < rfBest) {
            rfBest = fSq;
            uiNearest = i;
            rfAngle = fAngle * 57.29578f;
        }
    }
    DrawPolyline(uiRing, aPoints, n + 1);
    if (iDrag) {
        DrawCross(VnDebugColour::Red, aPoints[uiNearest], 0.1f);
        DrawCross(VnDebugColour::Green, cursor, 0.1f);
        VnVector4 vCentre;
        VnTransformPoint(vCentre, centre, matrix);
        const int iA = static_cast<int>(std::floor(fStart)), iB = static_cast<int>(rfAngle);
        // Rim points run from the lower to the higher whole degree, whichever way the drag went.
        // The loop takes one step per degree of difference, which fits the 360 segments
        // DrawRotateGizmo passes: from 30 to 75 gives 46 points. The size test stops it at 361
        // points, a full turn.
        const int iLo = std::min(iA, iB), iHi = std::max(iA, iB);
        std::vector<VnVector4> rim;
        for (int k = 0; k <= iHi - iLo && rim.size() <= VN_DEBUG_MAX_SEGMENTS; ++k) {
            const float fDegrees = static_cast<float>(iLo) + static_cast<float>(k) * 360.0f / static_cast<float>(n);
            VnVector4 p;
            // Slightly inside the ring, so the edge of the fan does not run along the ring's own
            // line.
            VnTransformPoint(
                p, Add(centre, Mul(CircleDirection(uiAxis, fDegrees * kDegreesToRadians), 0.99f * fRadius)), matrix);
            rim.push_back(p);
        }
        VnMaterialManagerBase* pMaterials = DsMaterials();
        VnPrimManager* pPrims = Prims();
        // A fan needs two rim points to make a triangle; a drag that has not yet moved a whole
        // degree gives one, and neither the fan nor its two lines appear.
        for (int iPass = 0; iPass < 2 && pPrims && rim.size() >= 2; ++iPass) {
            VnDefMaterialNode* pMaterial = pMaterials ? pMaterials->AcquireFrameMaterial() : nullptr;
            if (pMaterial) {
                // With the culling bits cleared, the fan can be seen from both sides, which it
                // must be since the gizmo may be looked at from behind.
                uint32_t w = pMaterial->m_uiState0 & ~VN_MS0_CULL_MASK;
                w |= VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST;
                if (iPass == 0) {
                    pMaterial->SetName("Sodding debug mat");
                    w &= ~VN_MS0_DEPTH_WRITE;
                    w = SetDepthFunc(w, VN_MCMP_ALWAYS);
                    w = SetFill(w, kFillPoly);
                    w = SetBlendFunc(w, kBlendOver);
                }
                pMaterial->m_uiState0 = w;
            }
            // Alpha falls from the centre to the rim, and the second, depth-tested pass has half
            // the alpha of the first.
            const uint32_t uiCentre = WithAlpha(uiFill, iPass == 0 ? 0x80u : 0x40u);
            const uint32_t uiRim = WithAlpha(uiFill, iPass == 0 ? 0x60u : 0x30u);
            std::vector<VnVector4> points;
            std::vector<uint32_t> colours;
            // Each pair of neighbouring rim points forms a triangle with the centre, so 46 rim
            // points give 45 triangles.
            for (size_t k = 0; k + 1 < rim.size(); ++k) {
                points.insert(points.end(), {vCentre, rim[k], rim[k + 1]});
                colours.insert(colours.end(), {uiCentre, uiRim, uiRim});
            }
            const uint32_t uiCount = static_cast<uint32_t>(points.size());
            pPrims->DrawIndexedWithStates(pMaterial, VN_PRIM_TRIANGLELIST, points.data(), colours.data(),
                                          Sequence(uiCount).data(), uiCount, uiCount, uiCount / 3, VN_RL_VNROS_RENDER);
            DrawLine(VnDebugColour::Red, vCentre, aPoints[uiNearest]);
            DrawLine(VnDebugColour::Green, vCentre, aPoints[0]);
        }
    }
    if (iAxisLine) {
        const VnVector4 axis = Mul(AxisVector(uiAxis), fRadius);
        DrawLine(uiRing, Add(centre, axis), Sub(centre, axis));
    }
}

void VnDebugManager::DrawRotateGizmo(const VnMatrix44& matrix, const VnVector4& current, VnVector4& out,
                                     const VnVector4& cursor, uint32_t uiForcedAxis, uint32_t& ruiPicked, float fRadius,
                                     int iConstantSize)
{
    // Works in two stages: choose an axis, either forced or by drawing the three rings and
    // comparing distances, then draw that ring again with the fan. The transform is reset first
    // because the rings compute world positions themselves.
    if (iConstantSize) fRadius *= ScreenSizeFactor(matrix.vTran, true);
    ResetTransform();
    static const uint32_t s_auiAxisColour[4] = {0, VnDebugColour::Red, VnDebugColour::Green, VnDebugColour::Blue};
    const VnVector4 origin(0, 0, 0, 0);
    float fStart = 0.0f;
    if (uiForcedAxis >= 1 && uiForcedAxis <= 3) {
        ruiPicked = uiForcedAxis;
        fStart = current.v[uiForcedAxis - 1];
    } else {
        // The starting value of 1 is a limit on the squared projected distance: a ring further
        // from the cursor than that is not picked.
        float fBest = 1.0f, fAngle = 0.0f;
        uint32_t uiPicked = 0;
        for (uint32_t uiAxis = 1; uiAxis <= 3; ++uiAxis) {
            const float fBefore = fBest;
            DrawRotationRing(VnDebugColour::Red, s_auiAxisColour[uiAxis], origin, fRadius, 360, 0, uiAxis, cursor,
                             fBest, fAngle, matrix, 0.0f, 0);
            // fBest carries over from ring to ring, so the last axis that lowered it is the
            // nearest of the three.
            if (fBest < fBefore) uiPicked = uiAxis;
        }
        // When no ring is near, the axis the caller passed in ruiPicked stays picked. If that is
        // not 1 to 3 either, it becomes 0 and the method returns without writing out, so check
        // ruiPicked before reading the angle.
        if (uiPicked) ruiPicked = uiPicked;
        if (ruiPicked < 1 || ruiPicked > 3) {
            ruiPicked = 0;
            ResetTransform();
            return;
        }
        fStart = current.v[ruiPicked - 1];
    }
    const uint32_t uiHighlight = WithAlpha(s_auiAxisColour[ruiPicked], 0x40);
    SetTransform(matrix);
    DrawCircle(uiHighlight, origin, 0.98f * fRadius, 32, 0, ruiPicked);
    ResetTransform();
    // The axis is settled now, so the limit is very wide: the angle follows the cursor even when
    // it is far from the ring.
    float fBest = 100000.0f, fAngle = 0.0f;
    DrawRotationRing(VnDebugColour::Yellow, uiHighlight, origin, fRadius, 360, 0, ruiPicked, cursor, fBest, fAngle,
                     matrix, fStart, 1);
    out = VnVector4(0, 0, 0, 0);
    // In degrees, counted on from the axis's current value: with a start of 30, a cursor a quarter
    // turn further gives about 120. The other components are zero.
    out.v[ruiPicked - 1] = fAngle;
    ResetTransform();
}

// ---------------------------------------------------------------------------
// Solids

void VnDebugManager::DrawSolidSector(VnNodeBase* pMaterial, const VnMatrix44& matrix, uint32_t uiColour, float fB,
                                     float fC, float fD, float fE, float fF, uint32_t uiSegments, uint32_t uiAxis,
                                     int iConstantSize, const uint32_t* puiColours, uint32_t uiColourCount,
                                     float fStart, float fEnd)
{
    VnPrimManager* pPrims = Prims();
    if (!pPrims) return;
    // The segment limit also bounds the largest batch: 360 segments make 6 x 360 + 12 = 2172 side
    // vertices, well within 16-bit indices.
    const uint32_t n = ClampSegments(uiSegments);
    if (iConstantSize) {
        const float k = ScreenSizeFactor(matrix.vTran, false);
        fB *= k, fC *= k, fD *= k, fE *= k, fF *= k;
    }
    pPrims->SetTexture(nullptr);
    if (!pMaterial) pMaterial = m_pDebug3D.Get();
    const VnVector4 X = Unit(matrix.vRowX), Y = Unit(matrix.vRowY), Z = Unit(matrix.vRowZ);
    VnVector4 D, A, B;
    float ra, rb;
    // D is the sector's axis; angle 0 points along A and 90 degrees along B. fC and fD are the
    // radii along those two, so unequal values give an ellipse.
    if (uiAxis == 2) {
        D = Y, A = Z, ra = fD, B = Mul(X, -1.0f), rb = fC;
    } else if (uiAxis == 3) {
        D = Z, A = X, ra = fD, B = Y, rb = fC;
    } else {
        D = X, A = Y, ra = fC, B = Z, rb = fD;
    }
    const VnVector4 T = V(matrix.vTran.x, matrix.vTran.y, matrix.vTran.z);
    // fB places the middle of the solid along its axis, fE is its thickness at the centre and fF
    // at the rim. Equal values give a flat disc; a larger fE makes both faces bulge. With fB 0 and
    // fE 0.03, the two centres lie at +0.015 and -0.015.
    const VnVector4 Ct = Add(T, Mul(D, fB + fE / 2.0f)), Cb = Add(T, Mul(D, fB - fE / 2.0f));
    std::vector<VnVector4> rimTop(n + 1), rimBottom(n + 1);
    for (uint32_t i = 0; i <= n; ++i) {
        // The n + 1 angles include both ends: 0 to 90 degrees in 3 segments gives 0, 30, 60 and
        // 90.
        const float t =
            (fStart + (fEnd - fStart) * static_cast<float>(i) / static_cast<float>(n ? n : 1)) * kDegreesToRadians;
        const VnVector4 R = Add(Mul(A, ra * std::cos(t)), Mul(B, rb * std::sin(t)));
        rimTop[i] = Add(Add(T, Mul(D, fB + fF / 2.0f)), R);
        rimBottom[i] = Add(Add(T, Mul(D, fB - fF / 2.0f)), R);
    }
    auto segmentColour = [&](uint32_t i) {
        // An array of exactly n colours gives one per segment; n + 1 means its first colour is
        // used throughout. Any other count, or no array, falls back to uiColour.
        if (puiColours && uiColourCount == n) return puiColours[i];
        if (puiColours && uiColourCount == n + 1) return puiColours[0];
        return uiColour;
    };
    std::vector<VnVector4> points;
    std::vector<uint32_t> colours;
    auto tri = [&](const VnVector4& a, const VnVector4& b, const VnVector4& c, uint32_t uiC) {
        points.push_back(a), points.push_back(b), points.push_back(c);
        colours.insert(colours.end(), 3, uiC);
    };
    auto submit = [&]() {
        // Sends what has been collected as one batch and empties both arrays, so the top, the
        // bottom and the sides each go out on their own.
        const uint32_t uiCount = static_cast<uint32_t>(points.size());
        pPrims->DrawIndexedWithStates(pMaterial, VN_PRIM_TRIANGLELIST, points.data(), colours.data(),
                                      Sequence(uiCount).data(), uiCount, uiCount, uiCount / 3, VN_RL_VNROS_RENDER);
        points.clear();
        colours.clear();
    };
    for (uint32_t i = 0; i < n; ++i) tri(Ct, rimTop[i], rimTop[i + 1], segmentColour(i));
    submit();
    // A negative fF together with an fE of zero or less leaves the top face by itself; other
    // values add the bottom and the sides.
    if (fE > 0.0f || fF >= 0.0f) {
        for (uint32_t i = 0; i < n; ++i) tri(Cb, rimBottom[i], rimBottom[i + 1], segmentColour(i));
        submit();
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t c = segmentColour(i);
            tri(rimTop[i + 1], rimTop[i], rimBottom[i], c);
            tri(rimBottom[i], rimBottom[i + 1], rimTop[i + 1], c);
            // The first and last segments also get a flat wall from rim to axis, closing the cut
            // sides of a partial sector. On a full circle the two walls lie in the same place
            // inside the solid.
            if (i == 0) {
                tri(rimBottom[0], rimTop[0], Ct, c);
                tri(Ct, Cb, rimBottom[0], c);
            }
            if (i + 1 == n) {
                tri(rimTop[n], rimBottom[n], Cb, c);
                tri(Cb, Ct, rimTop[n], c);
            }
        }
        submit();
    }
    pPrims->ResetMaterial();
}

namespace
{
// The shared box: 24 corners in six faces of four, 36 indices.
void BoxGeometry(float fX, float fY, float fZ, VnVector4 aPoints[24])
{
    // The arguments are full sizes, so 2 gives corners at -1 and 1. Corners are repeated for each
    // face, which lets a face have its own colour. The order -z, +z, -x, +x, +y, -y is also the
    // order of the shade table in DrawSolidBox and the flag table in DrawBoxFaces.
    const float hx = fX / 2.0f, hy = fY / 2.0f, hz = fZ / 2.0f;
    const float xy[4][2] = {{-hx, -hy}, {-hx, hy}, {hx, hy}, {hx, -hy}};
    const float yz[4][2] = {{-hy, -hz}, {hy, -hz}, {hy, hz}, {-hy, hz}};
    const float xz[4][2] = {{-hx, -hz}, {-hx, hz}, {hx, hz}, {hx, -hz}};
    for (int i = 0; i < 4; ++i) {
        aPoints[i] = V(xy[i][0], xy[i][1], -hz);
        aPoints[4 + i] = V(xy[i][0], xy[i][1], hz);
        aPoints[8 + i] = V(-hx, yz[i][0], yz[i][1]);
        aPoints[12 + i] = V(hx, yz[i][0], yz[i][1]);
        aPoints[16 + i] = V(xz[i][0], hy, xz[i][1]);
        aPoints[20 + i] = V(xz[i][0], -hy, xz[i][1]);
    }
}

// The state word of a blended debug shape: its fill mode (low 2 bits), blend
// function (low 5 bits), depth test and depth write (bit 0) as the caller asks.
uint32_t BlendedState(uint32_t w, uint32_t uiFill, uint32_t uiBlend, uint32_t uiDepthFunc, uint32_t uiDepthWrite)
{
    w = SetFill(w, uiFill & 3u);
    w = SetBlendFunc(w, uiBlend & 0x1Fu);
    w = SetDepthFunc(w, uiDepthFunc);
    // The bit is cleared before it is set again, so the caller's choice replaces whatever the
    // material had.
    w = (w & ~VN_MS0_DEPTH_WRITE) | ((uiDepthWrite & 1u) ? VN_MS0_DEPTH_WRITE : 0u);
    return w | VN_MS0_ALPHA_BLEND;
}

// Opposite faces list their corners in the same order, so one of each pair has to be wound the
// other way: face 0 starts 0, 2, 1 and face 1 starts 4, 5, 6. The table and BoxGeometry must
// change together.
const uint16_t s_auiBoxIndices[36] = {0,  2,  1,  2,  0,  3,  4,  5,  6,  6,  7,  4,  8,  9,  10, 10, 11, 8,
                                      12, 14, 13, 14, 12, 15, 16, 18, 17, 18, 16, 19, 20, 21, 22, 22, 23, 20};
} // namespace

void VnDebugManager::DrawSolidBox(const VnMatrix44& matrix, float fX, float fY, float fZ, uint32_t uiFill,
                                  uint32_t uiBlend, uint32_t uiDepthWrite, uint32_t uiColour, int iShade,
                                  uint32_t uiList)
{
    VnPrimManager* pPrims = Prims();
    VnMaterialManagerBase* pMaterials = DsMaterials();
    if (!pPrims) return;
    SetTransform(matrix);
    // Taken fresh for each box, as the state words depend on the arguments. If none can be had,
    // the box is still submitted, with a null material.
    VnDefMaterialNode* pTemporary = pMaterials ? pMaterials->AcquireFrameMaterial() : nullptr;
    if (pTemporary) {
        // Depth testing is switched on explicitly and alpha testing off, while DrawBoxFaces
        // switches alpha testing on.
        const uint32_t w =
            BlendedState(pTemporary->m_uiState0, uiFill, uiBlend, VN_MCMP_LESS_EQUAL, uiDepthWrite) | VN_MS0_DEPTH;
        pTemporary->m_uiState0 = w & ~VN_MS0_ALPHA_TEST;
    }
    VnVector4 aPoints[24];
    BoxGeometry(fX, fY, fZ, aPoints);
    // One brightness per face in BoxGeometry's order, from 1.0 on -z to 0.5 on -y, so the corners
    // of a box can be told apart without lights. It applies when iShade is set.
    static const float s_afShade[6] = {1.0f, 0.6f, 0.7f, 0.8f, 0.9f, 0.5f};
    uint32_t auiColours[24];
    for (int i = 0; i < 24; ++i) auiColours[i] = iShade ? Scale(uiColour, s_afShade[i / 4]) : uiColour;
    pPrims->DrawIndexedWithStates(pTemporary, VN_PRIM_TRIANGLELIST, aPoints, auiColours, s_auiBoxIndices, 36, 24, 12,
                                  uiList);
    ResetTransform();
}

void VnDebugManager::DrawBoxFaces(const VnMatrix44& matrix, float fX, float fY, float fZ, uint32_t uiFill,
                                  uint32_t uiBlend, uint32_t uiDepthFunc, uint32_t uiDepthWrite, const int aiFaces[6])
{
    VnPrimManager* pPrims = Prims();
    VnMaterialManagerBase* pMaterials = DsMaterials();
    if (!pPrims) return;
    SetTransform(matrix);
    VnDefMaterialNode* pTemporary = pMaterials ? pMaterials->AcquireFrameMaterial() : nullptr;
    if (pTemporary) {
        pTemporary->m_uiState0 =
            BlendedState(pTemporary->m_uiState0, uiFill, uiBlend, uiDepthFunc & 7u, uiDepthWrite) | VN_MS0_ALPHA_TEST;
    }
    VnVector4 aPoints[24];
    BoxGeometry(fX, fY, fZ, aPoints);
    // Faces 0..5 (-z, +z, -x, +x, +y, -y) read flags 5, 4, 0, 1, 2, 3.
    static const int s_aiFlagOfFace[6] = {5, 4, 0, 1, 2, 3};
    uint32_t auiColours[24];
    // A set flag gives its face opaque green; a clear one gives the same green with alpha 0, so
    // how it looks depends on the blend function the caller chose.
    for (int i = 0; i < 24; ++i) auiColours[i] = aiFaces[s_aiFlagOfFace[i / 4]] ? 0xFF00FF00u : 0x0000FF00u;
    pPrims->DrawIndexedWithStates(pTemporary, VN_PRIM_TRIANGLELIST, aPoints, auiColours, s_auiBoxIndices, 36, 24, 12,
                                  VN_RL_DEFAULT_ALPHA);
    ResetTransform();
}

void VnDebugManager::DrawCameraModel(const VnMatrix44& matrix, VnSgCameraNode* pCamera, uint32_t uiLens,
                                     uint32_t uiBody, float fSize, int iConstantSize)
{
    // Keeps the camera node referenced while the model is drawn. A null camera is accepted and the
    // near distance then falls back to 0.01.
    VnTNodeRef<VnSgCameraNode> hold(pCamera);
    VnMaterialManagerBase* pMaterials = DsMaterials();
    if (!Prims()) return;
    // Scaled once for the whole model; the parts below receive finished sizes and 0 for
    // iConstantSize.
    const float s = iConstantSize ? fSize * ScreenSizeFactor(matrix.vTran, false) : fSize;
    VnDefMaterialNode* pTemporary = pMaterials ? pMaterials->AcquireFrameMaterial() : nullptr;
    // Sets up the first pass, a ghost drawn over everything at alpha 0x20. The default words
    // written at the end of each pass are what the material holds during the second pass, which
    // uses the full body and lens colours.
    auto setSeeThrough = [pTemporary] {
        if (!pTemporary) return;
        uint32_t w = pTemporary->m_uiState0 | VN_MS0_ALPHA_BLEND;
        w = SetDepthFunc(w, VN_MCMP_ALWAYS);
        pTemporary->m_uiState0 = w & ~VN_MS0_DEPTH_WRITE;
    };
    setSeeThrough();
    const float fNear = pCamera ? pCamera->GetNearZ() : 0.01f;
    const float afBody[6] = {0.95f, 0.9f, 1.0f, 0.75f, 0.8f, 0.85f};
    for (int iPass = 0; iPass < 2; ++iPass) {
        const uint32_t uiAlphaBody = iPass == 0 ? 0x20u : (uiBody >> 24);
        const uint32_t uiLensPass = iPass == 0 ? WithAlpha(uiLens, 0x20) : uiLens;
        uint32_t auiBody[6];
        for (int i = 0; i < 6; ++i) auiBody[i] = WithAlpha(Scale(uiBody, afBody[i]), uiAlphaBody);
        // The body sits a little behind the origin, along the model's own Z axis.
        VnMatrix44 copy = matrix;
        // Normalised so that a scale in the matrix does not change the offset: the body's centre
        // lies 0.1 x s behind the origin.
        const VnVector4 Zn = Unit(matrix.vRowZ);
        SetTranslation(copy, Sub(matrix.vTran, Mul(Zn, 0.1f * s)));
        // Six planes form a body of 0.1 x 0.1 x 0.2 times s, longest along Z. Each opposite pair
        // flips the sign of both the offset and fB, so both planes face outwards. Their shades
        // come from afBody in the same order.
        DrawGizmoPlane(pTemporary, copy, auiBody[0], -0.05f * s, 0.1f * s, 0.05f * s, 1, 0);
        DrawGizmoPlane(pTemporary, copy, auiBody[1], 0.05f * s, -0.1f * s, 0.05f * s, 1, 0);
        DrawGizmoPlane(pTemporary, copy, auiBody[2], 0.05f * s, -0.1f * s, 0.05f * s, 2, 0);
        DrawGizmoPlane(pTemporary, copy, auiBody[3], -0.05f * s, 0.1f * s, 0.05f * s, 2, 0);
        DrawGizmoPlane(pTemporary, copy, auiBody[4], 0.1f * s, -0.05f * s, 0.05f * s, 3, 0);
        DrawGizmoPlane(pTemporary, copy, auiBody[5], -0.1f * s, 0.05f * s, 0.05f * s, 3, 0);
        const VnVector4 Yh = Unit(copy.vRowY), Zh = Unit(copy.vRowZ);
        VnMatrix44 reel = copy;
        // The first reel sits 0.05 x s above and 0.05 x s behind the body's centre. The second is
        // placed relative to the first, so it ends up 0.01 x s above and 0.11 x s behind that
        // centre.
        SetTranslation(reel, Add(copy.vTran, Mul(Sub(Mul(Yh, 0.05f), Mul(Zh, 0.05f)), s)));
        DrawSolidSector(pTemporary, reel, uiLensPass, 0, 0.08f * s, 0.08f * s, 0.03f * s, 0.03f * s, 16, 1, 0, nullptr,
                        0, 0.0f, 360.0f);
        SetTranslation(reel, Add(reel.vTran, Mul(Sub(Mul(Yh, -0.04f), Mul(Zh, 0.06f)), s)));
        DrawSolidSector(pTemporary, reel, uiLensPass, 0, 0.08f * s, 0.08f * s, 0.03f * s, 0.03f * s, 16, 1, 0, nullptr,
                        0, 0.0f, 360.0f);
        // The lens starts at the front of the body, 0.1 x s from its centre, and is as long as the
        // near distance times s. As the body is set back by the same 0.1 x s, the lens runs from
        // the matrix's origin to the near distance, scaled by s.
        DrawSolidSector(pTemporary, copy, uiLensPass, (0.5f * fNear + 0.1f) * s, 0.04f * s, 0.04f * s, fNear * s,
                        fNear * s, 16, 3, 0, nullptr, 0, 0.0f, 360.0f);
        if (pTemporary) {
            pTemporary->m_uiState0 = VN_MATERIAL_STATE0_DEFAULT;
            pTemporary->m_uiState1 = VN_MATERIAL_STATE1_DEFAULT;
        }
    }
}
