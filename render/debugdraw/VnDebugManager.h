// VnDebugManager (class id VDBM): the engine's debug-drawing service. Lines,
// triangles, rectangles, textured quads, boxes, crosses, circles, spheres,
// gizmo handles, solids and polylines for one window render; it keeps no
// geometry of its own: every call becomes reservations in the primitive
// manager and lands on a render list (by default the overlay's list 10).
// Calls are valid between the primitive manager's BeginFrame and Flush of a
// window (that is, inside a window's scene), on the main thread.
#pragma once

#include <cstdint>

#include "core/log/VnLog.h"
#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "render/debugdraw/VnPrimManager.h"

class VnDefMaterialNode;
class VnSgCameraNode;

// Default colours of the debug shapes.
namespace VnDebugColour
{
inline constexpr uint32_t White = 0xFFFFFFFFu;
inline constexpr uint32_t Grey = 0xFF808080u;
inline constexpr uint32_t Red = 0xFFFF0000u;
inline constexpr uint32_t Red40 = 0x40FF0000u;
inline constexpr uint32_t Red20 = 0x20FF0000u;
inline constexpr uint32_t Green = 0xFF00FF00u;
inline constexpr uint32_t Green40 = 0x4000FF00u;
inline constexpr uint32_t Green20 = 0x2000FF00u;
inline constexpr uint32_t Blue = 0xFF0000FFu;
inline constexpr uint32_t Blue40 = 0x400000FFu;
inline constexpr uint32_t Yellow = 0xFFFFFF00u;
} // namespace VnDebugColour

// Segment limit of one circle, sector or ring (more are clamped, with a message).
inline constexpr uint32_t VN_DEBUG_MAX_SEGMENTS = 360;

// A screen rectangle {x, y, width, height}.
struct VnDebugRect
{
    float x, y, w, h;
};

class VnDebugManager : public VnManagerBase, public VnDebugLineDrawer
{
    VN_DECLARE_TYPE(VnDebugManager)

public:
    VnDebugManager();
    ~VnDebugManager() override;

    static VnManagerBase* ms_pInstance;
    static VnDebugManager* GetInstance();

    // --- manager operations ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override;
    void Cleanup() override;
    // Becomes the engine core's debug-line seam while open.
    int Open() override;
    int Close() override;

    // The core's line seam: uiCount points, uiCount / 2 segments.
    void DrawLineListColour(uint32_t uiColour, const VnVector4* pPoints, uint32_t uiCount) override;

    // --- transform ---
    virtual void SetTransform(const VnMatrix44& matrix);
    virtual void ResetTransform();

    // --- arrays (every index in order, so the arrays are drawn as they stand) ---
    virtual void DrawPrimitivesUv(VnNodeBase* pMaterial, VnPrimType eType, const VnVector4* pPositions,
                                  const uint32_t* puiColours, const float* pfUvs, uint32_t uiIndices,
                                  uint32_t uiVertices, uint32_t uiPrimitives, uint32_t uiLayer);
    virtual void DrawPrimitives(VnNodeBase* pMaterial, VnPrimType eType, const VnVector4* pPositions,
                                const uint32_t* puiColours, uint32_t uiIndices, uint32_t uiVertices,
                                uint32_t uiPrimitives, uint32_t uiLayer);
    virtual void DrawPrimitivesColour(VnNodeBase* pMaterial, VnPrimType eType, const VnVector4* pPositions,
                                      uint32_t uiColour, uint32_t uiIndices, uint32_t uiVertices, uint32_t uiPrimitives,
                                      uint32_t uiLayer);
    virtual void DrawPrimitives3Uv(VnNodeBase* pMaterial, VnPrimType eType, const VnVector4* pPositions,
                                   const uint32_t* puiColours, const float* pfUv0, const float* pfUv1,
                                   const float* pfUv2, uint32_t uiIndices, uint32_t uiVertices, uint32_t uiPrimitives,
                                   uint32_t uiLayer);

    // --- lines and triangles in world space ---
    // Triangles face the camera when their points run clockwise as it sees
    // them, and are not drawn from behind (a collision mesh keeps its
    // triangles the other way round: its own drawing hands them over reversed).
    virtual void DrawLinesColour(uint32_t uiColour, const VnVector4* pPoints, uint32_t uiCount,
                                 VnNodeBase* pMaterial = nullptr);
    virtual void DrawLines(const VnVector4* pPoints, const uint32_t* puiColours, uint32_t uiCount,
                           VnNodeBase* pMaterial = nullptr);
    virtual void DrawTrianglesColour(const VnVector4* pPoints, uint32_t uiColour, uint32_t uiCount,
                                     VnNodeBase* pMaterial = nullptr);
    virtual void DrawTriangles(const VnVector4* pPoints, const uint32_t* puiColours, uint32_t uiCount,
                               VnNodeBase* pMaterial = nullptr);
    virtual void DrawTriangleFill(uint32_t uiColour, const VnVector4& p0, const VnVector4& p1, const VnVector4& p2,
                                  VnNodeBase* pMaterial = nullptr);
    virtual void DrawLineList(const VnVector4* pPoints, const uint32_t* puiColours, uint32_t uiCount);
    virtual void DrawLineStrip(const VnVector4* pPoints, const uint32_t* puiColours, uint32_t uiCount,
                               uint32_t uiLayer);
    virtual void DrawTriangleList(const VnVector4* pPoints, const uint32_t* puiColours, uint32_t uiCount);
    virtual void DrawTriangleStrip(const VnVector4* pPoints, const uint32_t* puiColours, uint32_t uiCount);
    virtual void DrawTriangleStripColour(const VnVector4* pPoints, uint32_t uiColour, uint32_t uiCount,
                                         VnNodeBase* pMaterial = nullptr);
    virtual void DrawTriangleStripColours(const VnVector4* pPoints, const uint32_t* puiColours, uint32_t uiCount,
                                          VnNodeBase* pMaterial = nullptr);

    // --- screen rectangles and textured quads ---
    virtual void FillRect(const VnDebugRect& rect, const uint32_t auiColours[4]);
    virtual void FillRectGradient(const VnDebugRect& rect, uint32_t uiLeft, uint32_t uiRight);
    virtual void DrawTexturedRectTransformed(const VnDebugRect& uv, const VnDebugRect& rect, uint32_t uiColour,
                                             VnNodeBase* pMaterial, const VnMatrix44& matrix);
    virtual void DrawTexturedRect(const VnDebugRect& uv, const VnDebugRect& rect, uint32_t uiColour,
                                  VnNodeBase* pMaterial);
    void FillRect2D(const float afTopLeft[2], float fWidth, float fHeight, uint32_t uiLeft, uint32_t uiRight) override;
    // A screen rectangle shaded from its top edge's colour down to its bottom edge's.
    virtual void FillGradientRect2D(float fX, float fY, float fWidth, float fHeight, uint32_t uiTop, uint32_t uiBottom);
    virtual void FillRect2DOutlined(const float afTopLeft[2], float fWidth, float fHeight, uint32_t uiFill,
                                    uint32_t uiOutline);
    virtual void DrawTexturedRectUv(VnNodeBase* pMaterial, const VnDebugRect& rect, float fUa, float fVa, float fUb,
                                    float fVb, uint32_t uiColour);
    virtual void DrawTexturedQuadRect(VnNodeBase* pMaterial, const VnDebugRect& rect, uint32_t uiColour);
    virtual void DrawTexturedQuad(VnNodeBase* pMaterial, float fX, float fY, float fZ, float fWidth, float fHeight,
                                  uint32_t uiColour);
    virtual void DrawTexturedSquare(VnNodeBase* pMaterial, const VnVector4& position, float fSize, uint32_t uiColour);
    virtual void DrawTextureQuad(VnDefNode* pTexture, const VnVector4& position, float fWidth, float fHeight,
                                 uint32_t uiColour);
    virtual void DrawLine2DColoursV(uint32_t uiColour0, uint32_t uiColour1, const float af0[2], const float af1[2]);
    virtual void DrawLine2DV(uint32_t uiColour, const float af0[2], const float af1[2]);
    void DrawLine2DColours(uint32_t uiColour0, uint32_t uiColour1, float fX0, float fY0, float fX1, float fY1) override;
    virtual void DrawLine2D(uint32_t uiColour, float fX0, float fY0, float fX1, float fY1);
    virtual void DrawRect2DV(uint32_t uiColour, const float af0[2], const float af1[2]);
    virtual void DrawRect2DRect(uint32_t uiColour, const VnDebugRect& rect);
    void DrawRect2D(uint32_t uiColour, float fX0, float fY0, float fX1, float fY1) override;

    // --- single lines, quads and outlines ---
    virtual void DrawLineColours(uint32_t uiFrom, uint32_t uiTo, const VnVector4& from, const VnVector4& to,
                                 VnNodeBase* pMaterial = nullptr);
    virtual void DrawLine(uint32_t uiColour, const VnVector4& from, const VnVector4& to,
                          VnNodeBase* pMaterial = nullptr);
    virtual void DrawQuad(const VnVector4& p0, const VnVector4& p1, const VnVector4& p2, const VnVector4& p3);
    virtual void DrawTriangle(const VnVector4& p0, const VnVector4& p1, const VnVector4& p2);
    virtual void DrawTriangleOutline(uint32_t uiColour, const VnVector4& p0, const VnVector4& p1, const VnVector4& p2,
                                     VnNodeBase* pMaterial = nullptr);
    virtual void DrawQuadOutline(uint32_t uiColour, const VnVector4& p0, const VnVector4& p1, const VnVector4& p2,
                                 const VnVector4& p3, VnNodeBase* pMaterial = nullptr);
    virtual void DrawBox(uint32_t uiColour, const VnVector4& vMin, const VnVector4& vMax);
    virtual void DrawCross(uint32_t uiColour, const VnVector4& position, float fHalfSize);

    // --- gizmos ---
    virtual void DrawAxisCross(const VnMatrix44& matrix, float fLength);
    virtual void DrawAxisLines(const VnMatrix44& matrix, float fLength, int iConstantSize, const uint32_t* puiColour);
    void DrawAxes(const VnMatrix44& matrix, float fSize, int iConstantSize, uint32_t uiX, uint32_t uiY,
                  uint32_t uiZ) override;
    virtual void DrawAxesDefault(const VnMatrix44& matrix, float fLength, int iConstantSize, const uint32_t* puiColour);
    virtual void DrawScaleGizmo(const VnMatrix44& matrix, float fSize, int iConstantSize, const uint32_t* puiColour);
    virtual void DrawRotationRings(const VnMatrix44& matrix, uint32_t uiHighlighted, float fRadius, int iConstantSize);
    virtual void DrawPlateGizmo(const VnMatrix44& matrix, float fSize, int iConstantSize, const uint32_t* puiColour);
    // Picks the ring nearest the cursor (or the forced axis, 1 to 3), draws it
    // with the dragged angle's fan, and reports the angle under the cursor in
    // the picked axis's component of out.
    virtual void DrawRotateGizmo(const VnMatrix44& matrix, const VnVector4& current, VnVector4& out,
                                 const VnVector4& cursor, uint32_t uiForcedAxis, uint32_t& ruiPicked, float fRadius,
                                 int iConstantSize);
    // One ring of the rotate gizmo; lowers rfBest and sets rfAngle when a ring
    // point lies nearer the cursor on screen.
    void DrawRotationRing(uint32_t uiRing, uint32_t uiFill, const VnVector4& centre, float fRadius, uint32_t uiSegments,
                          int iAxisLine, uint32_t uiAxis, const VnVector4& cursor, float& rfBest, float& rfAngle,
                          const VnMatrix44& matrix, float fStart, int iDrag);
    virtual void DrawGizmoBox(const VnMatrix44& matrix, uint32_t uiColour, float fSize, uint32_t uiAxis,
                              int iConstantSize);
    virtual void DrawGizmoPlate(const VnMatrix44& matrix, uint32_t uiColour, float fSize, uint32_t uiAxis,
                                int iConstantSize);
    virtual void DrawGizmoArrow(const VnMatrix44& matrix, uint32_t uiColour, float fSize, uint32_t uiAxis,
                                int iConstantSize);
    virtual void DrawGizmoPlane(VnNodeBase* pMaterial, const VnMatrix44& matrix, uint32_t uiColour, float fA, float fB,
                                float fC, uint32_t uiAxis, int iConstantSize);

    // --- solids ---
    virtual void DrawSolidSector(VnNodeBase* pMaterial, const VnMatrix44& matrix, uint32_t uiColour, float fB, float fC,
                                 float fD, float fE, float fF, uint32_t uiSegments, uint32_t uiAxis, int iConstantSize,
                                 const uint32_t* puiColours, uint32_t uiColourCount, float fStart, float fEnd);
    virtual void DrawSolidBox(const VnMatrix44& matrix, float fX, float fY, float fZ, uint32_t uiFill, uint32_t uiBlend,
                              uint32_t uiDepthWrite, uint32_t uiColour, int iShade, uint32_t uiList);
    virtual void DrawBoxFaces(const VnMatrix44& matrix, float fX, float fY, float fZ, uint32_t uiFill, uint32_t uiBlend,
                              uint32_t uiDepthFunc, uint32_t uiDepthWrite, const int aiFaces[6]);
    virtual void DrawCameraModel(const VnMatrix44& matrix, VnSgCameraNode* pCamera, uint32_t uiLens, uint32_t uiBody,
                                 float fSize, int iConstantSize);

    // --- circles, spheres and polylines ---
    void DrawCircle(uint32_t uiColour, const VnVector4& centre, float fRadius, uint32_t uiSegments, int iAxisLine,
                    uint32_t uiAxis);
    virtual void DrawSpokedCircleX(uint32_t uiOutline, uint32_t uiSpokeEnd, uint32_t uiSpokeStart,
                                   const VnVector4& centre, float fRadius, float fSpoke, int iRim, uint32_t uiSegments);
    virtual void DrawSpokedCircleY(uint32_t uiOutline, uint32_t uiSpokeEnd, uint32_t uiSpokeStart,
                                   const VnVector4& centre, float fRadius, float fSpoke, int iRim, uint32_t uiSegments);
    virtual void DrawSpokedCircleZ(uint32_t uiOutline, uint32_t uiSpokeEnd, uint32_t uiSpokeStart,
                                   const VnVector4& centre, float fRadius, float fSpoke, int iRim, uint32_t uiSegments);
    virtual void DrawFacingCircle(uint32_t uiColour, const VnVector4& centre, float fRadius, float fSpoke, int iRim,
                                  uint32_t uiSegments);
    virtual void DrawSphereFrame(uint32_t uiTint, const VnMatrix44& matrix, float fRadius, uint32_t uiSegments);
    virtual void DrawSphereFrameWhite(const VnMatrix44& matrix, float fRadius, uint32_t uiSegments);
    virtual void DrawSphereRgb(const VnVector4& centre, float fRadius, uint32_t uiSegments);
    virtual void DrawSphere(uint32_t uiColour, const VnVector4& centre, float fRadius, uint32_t uiSegments);
    virtual void DrawRingPair(const VnMatrix44& matrix, float fOffset, float fRadius);
    virtual void DrawAxisCircles(uint32_t uiSpokeEnd, uint32_t uiSpokeStart, const VnVector4& centre, float fRadius,
                                 float fSpoke, int iRim, uint32_t uiSegments, int iOneColour);
    virtual void DrawPolylineGradient(uint32_t uiFrom, uint32_t uiTo, const VnVector4* pPoints, uint32_t uiCount);
    virtual void DrawPolyline(uint32_t uiColour, const VnVector4* pPoints, uint32_t uiCount);
    virtual void DrawWireGlobe(uint32_t uiColour, const VnVector4& centre, float fRadius, uint32_t uiMeridians,
                               uint32_t uiSegments);

    // The camera-facing frame at a point: rows (right, up, d, P).
    static VnMatrix44 FacingFrame(const VnVector4& point);
    // The constant-screen-size factor at a point: |T - C| x the camera's half width at distance 1.
    static float ScreenSizeFactor(const VnVector4& origin, bool bThreshold);

    VnDefMaterialNode* GetRosTex2D() const { return m_pRosTex2D.Get(); }
    VnDefMaterialNode* GetDebug3D() const { return m_pDebug3D.Get(); }
    // Calls refused for points that are not finite, or cut for sizes past their limits.
    uint64_t m_uiRefused = 0;

private:
    VnPrimManager* Prims() const;
    VnNodeBase* DefaultMaterial(VnNodeBase* pMaterial) const;
    // False (with one message per run) when a point is NaN or infinite.
    bool CheckPoints(const VnVector4* pPoints, uint32_t uiCount);
    void Refuse(const char* pcWhat);
    // Arrays longer than one holder go in pieces that keep the primitives whole.
    void DrawArrays(VnNodeBase* pMaterial, VnPrimType eType, const VnVector4* pPositions, const uint32_t* puiColours,
                    uint32_t uiColour, const float* const* ppfUvs, uint32_t uiUvSets, float fU, float fV,
                    uint32_t uiCount, uint32_t uiPrimitives, uint32_t uiLayer);
    void DrawSpokedCircle(uint32_t uiAxis, uint32_t uiOutline, uint32_t uiSpokeEnd, uint32_t uiSpokeStart,
                          const VnVector4& centre, float fRadius, float fSpoke, int iRim, uint32_t uiSegments);
    void DrawSolidHandle(const VnVector4* pHead, const uint32_t* puiColours, uint32_t uiHeadVertices,
                         const VnVector4 shaft[2], const uint32_t shaftColours[2]);
    void DrawGizmoSlab(const VnMatrix44& matrix, uint32_t uiColour, float fSize, uint32_t uiAxis, int iConstantSize,
                       float fLengthFactor);
    uint32_t ClampSegments(uint32_t uiSegments);

    // A temporary material of this frame with these state words: one already
    // taken this frame when the words are the same (polylines come in thousands).
    VnDefMaterialNode* FrameMaterial(uint32_t uiSlot, uint32_t uiState0, uint32_t uiState1);

    VnTNodeRef<VnDefMaterialNode> m_pRosTex2D;
    VnTNodeRef<VnDefMaterialNode> m_pDebug3D;
    VnLogOnce m_RefusalLog;
    struct FrameMaterialSlot
    {
        VnDefMaterialNode* m_pMaterial = nullptr;
        uint64_t m_uiFlip = ~0ull;
        uint32_t m_auiState[2] = {0, 0};
    } m_aFrameMaterials[2];
};

// The tip of a gizmo axis arrow and its head size (the overlay's edit tools pick with them).
void VnGizmoAxisTip(VnVector4& tip, const VnMatrix44& matrix, float fLength, uint32_t uiAxis, int iConstantSize,
                    float& fHeadSize);
