// Debug shapes: what each call puts into the primitive batches (lists, kinds,
// counts, positions and colours worked out by hand), and what happens to
// points that are not numbers, huge arrays and huge segment counts.
#include "tests/render/debugdraw/test_debugdraw_fixture.h"

#include <cmath>
#include <limits>

#include "anim/VnSplineCurve.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSeams.h"
#include "render/core/VnCameraNode.h"
#include "render/debugdraw/VnDebugCaptureRenderer.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnTextureManager.h"
#include "render/scene/lights/VnLightManager.h"
#include "render/scene/lights/VnLightNode.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
const VnVector4 kOrigin(0, 0, 0, 0);

uint32_t TotalPrimitives(const std::vector<VnTestPrimBatch>& batches)
{
    uint32_t n = 0;
    for (const VnTestPrimBatch& b : batches) n += b.m_uiPrimitives;
    return n;
}
} // namespace

TEST_F(DebugDrawTest, LinesAndTrianglesGoToTheOverlayListWithTheDefaultMaterial)
{
    m_pDebug->DrawLine(0xFF123456u, VnVector4(1, 2, 3, 0), VnVector4(4, 5, 6, 0));
    std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_uiList, 10u);
    EXPECT_EQ(batches[0].m_uiKind, static_cast<uint32_t>(VN_PRIM_LINELIST));
    EXPECT_EQ(batches[0].m_pMaterial, m_pDebug->GetDebug3D());
    ASSERT_EQ(batches[0].m_Vertices.size(), 2u);
    ExpectPoint(batches[0].m_Vertices[0].m_vPosition, 1, 2, 3);
    ExpectPoint(batches[0].m_Vertices[1].m_vPosition, 4, 5, 6);
    EXPECT_EQ(batches[0].m_Vertices[0].m_uiColour, 0xFF123456u);
    EXPECT_EQ(batches[0].m_Vertices[1].m_uiColour, 0xFF123456u);

    // An odd count draws count / 2 lines.
    m_pPrims->BeginFrame();
    const VnVector4 aPoints[5] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}};
    m_pDebug->DrawLinesColour(0xFFFFFFFFu, aPoints, 5);
    batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_uiPrimitives, 2u);
    EXPECT_EQ(batches[0].m_pCommand->m_pHolder->m_uiVerticesUsed, 5u);

    // A strip of four points: two triangles.
    m_pPrims->BeginFrame();
    const uint32_t auiColours[4] = {1, 2, 3, 4};
    m_pDebug->DrawTriangleStripColours(aPoints, auiColours, 4);
    batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_uiKind, static_cast<uint32_t>(VN_PRIM_TRIANGLESTRIP));
    EXPECT_EQ(batches[0].m_uiPrimitives, 2u);
}

TEST_F(DebugDrawTest, TheTriangleFillDrawsTheFilledTriangle)
{
    m_pDebug->DrawTriangleFill(0xFF00FF00u, VnVector4(0, 0, 0, 0), VnVector4(1, 0, 0, 0), VnVector4(0, 1, 0, 0));
    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_NO_FATAL_FAILURE(ExpectOneBatch(batches, VN_PRIM_TRIANGLELIST, 1, 3));
    ExpectPoint(batches[0].m_Vertices[1].m_vPosition, 1, 0, 0);
    ExpectPoint(batches[0].m_Vertices[2].m_vPosition, 0, 1, 0);
}

TEST_F(DebugDrawTest, ScreenRectanglesAndTheSeeThroughQuad)
{
    // The outline starts and ends at (x0, y0) and goes first to (x0, y1).
    m_pDebug->DrawRect2D(0xFFFFFFFFu, 10, 20, 30, 40);
    std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].m_Vertices.size(), 5u);
    EXPECT_EQ(batches[0].m_uiPrimitives, 4u);
    ExpectPoint(batches[0].m_Vertices[1].m_vPosition, 10, 40, 0);
    ExpectPoint(batches[0].m_Vertices[4].m_vPosition, 10, 20, 0);

    // A left-to-right gradient: the two top corners differ.
    m_pPrims->BeginFrame();
    const float afTopLeft[2] = {0, 0};
    m_pDebug->FillRect2D(afTopLeft, 8, 4, 0xFF0000FFu, 0xFFFF0000u);
    batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_Vertices[0].m_uiColour, 0xFF0000FFu);
    EXPECT_EQ(batches[0].m_Vertices[1].m_uiColour, 0xFFFF0000u);
    ExpectPoint(batches[0].m_Vertices[3].m_vPosition, 8, 4, 0);

    // A top-to-bottom gradient: the top corners share the top colour, the bottom ones the bottom's.
    m_pPrims->BeginFrame();
    m_pDebug->FillGradientRect2D(2, 3, 8, 4, 0x80808080u, 0x00000000u);
    batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].m_Vertices.size(), 4u);
    ExpectPoint(batches[0].m_Vertices[0].m_vPosition, 2, 3, 0);
    ExpectPoint(batches[0].m_Vertices[3].m_vPosition, 10, 7, 0);
    EXPECT_EQ(batches[0].m_Vertices[0].m_uiColour, 0x80808080u);
    EXPECT_EQ(batches[0].m_Vertices[1].m_uiColour, 0x80808080u);
    EXPECT_EQ(batches[0].m_Vertices[2].m_uiColour, 0x00000000u);
    EXPECT_EQ(batches[0].m_Vertices[3].m_uiColour, 0x00000000u);

    // Outlined: four border lines first, then the fill.
    m_pPrims->BeginFrame();
    m_pDebug->FillRect2DOutlined(afTopLeft, 8, 4, 0xFF00FF00u, 0xFFFFFFFFu);
    batches = Batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].m_uiKind, static_cast<uint32_t>(VN_PRIM_LINELIST));
    EXPECT_EQ(batches[0].m_uiPrimitives, 4u);
    EXPECT_EQ(batches[1].m_uiKind, static_cast<uint32_t>(VN_PRIM_TRIANGLESTRIP));

    // The quad: a green and a red face (opposite windings) and an outline, all in list 3.
    m_pPrims->BeginFrame();
    m_pDebug->DrawQuad(VnVector4(0, 0, 0, 0), VnVector4(1, 0, 0, 0), VnVector4(1, 1, 0, 0), VnVector4(0, 1, 0, 0));
    batches = Batches();
    uint32_t uiTriangles = 0, uiLines = 0;
    for (const VnTestPrimBatch& b : batches) {
        EXPECT_EQ(b.m_uiList, 3u);
        (b.m_uiKind == VN_PRIM_TRIANGLELIST ? uiTriangles : uiLines) += b.m_uiPrimitives;
    }
    EXPECT_EQ(uiTriangles, 4u);
    EXPECT_EQ(uiLines, 4u);
    ASSERT_GE(batches[0].m_Vertices.size(), 12u);
    EXPECT_EQ(batches[0].m_Vertices[0].m_uiColour, 0x2000FF00u);
    EXPECT_EQ(batches[0].m_Vertices[6].m_uiColour, 0x20FF0000u);
    // The back face is the front one reversed: its first corner is p3.
    ExpectPoint(batches[0].m_Vertices[6].m_vPosition, 0, 1, 0);
}

TEST_F(DebugDrawTest, CirclesSpheresAndPolylinesFollowTheirAxes)
{
    m_pDebug->DrawCircle(0xFFFFFFFFu, VnVector4(10, 20, 30, 0), 2.0f, 4, 1, 2);
    std::vector<VnTestPrimBatch> batches = Batches();
    // The polyline twice (over everything, then depth-tested at half alpha), then the axis line.
    ASSERT_EQ(batches.size(), 3u);
    const float afExpect[5][3] = {{12, 20, 30}, {10, 20, 32}, {8, 20, 30}, {10, 20, 28}, {12, 20, 30}};
    ASSERT_EQ(batches[0].m_Vertices.size(), 5u);
    for (int i = 0; i < 5; ++i)
        ExpectPoint(batches[0].m_Vertices[i].m_vPosition, afExpect[i][0], afExpect[i][1], afExpect[i][2]);
    EXPECT_EQ(batches[0].m_uiList, 3u);
    EXPECT_EQ(batches[0].m_Vertices[0].m_uiColour, 0xFFFFFFFFu);
    EXPECT_EQ(batches[1].m_Vertices[0].m_uiColour, 0x80FFFFFFu);
    ExpectPoint(batches[2].m_Vertices[0].m_vPosition, 10, 22, 30);
    ExpectPoint(batches[2].m_Vertices[1].m_vPosition, 10, 18, 30);
    EXPECT_EQ(batches[2].m_uiList, 10u);

    // The first spoke of a spoked circle about x with the rim flag.
    m_pPrims->BeginFrame();
    m_pDebug->DrawSpokedCircleX(0xFFFFFFFFu, 0xFF00FF00u, 0xFFFF0000u, VnVector4(10, 20, 30, 0), 2.0f, 0.5f, 1, 4);
    batches = Batches();
    ASSERT_EQ(batches.size(), 3u); // outline twice, the four spokes in one batch
    ASSERT_EQ(batches[2].m_Vertices.size(), 8u);
    ExpectPoint(batches[2].m_Vertices[0].m_vPosition, 10, 20, 31);
    ExpectPoint(batches[2].m_Vertices[1].m_vPosition, 10, 20, 32);
    EXPECT_EQ(batches[2].m_Vertices[0].m_uiColour, 0xFFFF0000u);
    EXPECT_EQ(batches[2].m_Vertices[1].m_uiColour, 0xFF00FF00u);
    // The last spoke lies at angle 0 (along +y about x).
    ExpectPoint(batches[2].m_Vertices[7].m_vPosition, 10, 22, 30);

    // A gradient keeps the exact end colours.
    m_pPrims->BeginFrame();
    const VnVector4 aTwo[2] = {{0, 0, 0, 0}, {1, 0, 0, 0}};
    m_pDebug->DrawPolylineGradient(0x10203040u, 0xF0E0D0C0u, aTwo, 2);
    batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_uiList, 3u);
    EXPECT_EQ(batches[0].m_Vertices[0].m_uiColour, 0x10203040u);
    EXPECT_EQ(batches[0].m_Vertices[1].m_uiColour, 0xF0E0D0C0u);

    // A sphere: three circles with their axis lines; spoked circles of 40
    // segments keep their outline.
    m_pPrims->BeginFrame();
    m_pDebug->DrawSphere(0xFFFFFFFFu, kOrigin, 1.0f, 8);
    EXPECT_EQ(TotalPrimitives(Batches()), 3u * (2u * 8u + 1u));
    m_pPrims->BeginFrame();
    m_pDebug->DrawSpokedCircleZ(0xFFFFFFFFu, 0, 0, kOrigin, 1.0f, 1.0f, 0, 40);
    EXPECT_EQ(TotalPrimitives(Batches()), 80u);
}

TEST_F(DebugDrawTest, TheArrowGizmoAndTheAxisTip)
{
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    m.vTran = VnVector4(10, 20, 30, 1);
    m_pDebug->DrawGizmoArrow(m, 0xFF6496C8u, 1.0f, 1, 0);
    const std::vector<VnTestPrimBatch> batches = Batches();
    // Head and shaft faint, then head and shaft opaque.
    ASSERT_EQ(batches.size(), 4u);
    const VnTestPrimBatch& head = batches[2];
    ASSERT_EQ(head.m_Vertices.size(), 18u);
    ExpectPoint(head.m_Vertices[0].m_vPosition, 11, 20.05f, 29.95f); // c1 = E + p h - q h
    ExpectPoint(head.m_Vertices[7].m_vPosition, 11.3f, 20, 30);      // the apex
    // Base at 0.8 (100, 150, 200 -> 80, 120, 160), sides at 1.0, 0.85, 0.9, 0.95.
    EXPECT_EQ(head.m_Vertices[0].m_uiColour, 0xFF5078A0u);
    EXPECT_EQ(head.m_Vertices[6].m_uiColour, 0xFF6496C8u);
    EXPECT_EQ(head.m_Vertices[9].m_uiColour, 0xFF557FAAu);
    EXPECT_EQ(batches[0].m_Vertices[0].m_uiColour, 0x805078A0u);
    const VnTestPrimBatch& shaft = batches[3];
    ExpectPoint(shaft.m_Vertices[0].m_vPosition, 10, 20, 30);
    ExpectPoint(shaft.m_Vertices[1].m_vPosition, 11, 20, 30);

    VnVector4 tip;
    float fHead = 0.0f;
    VnGizmoAxisTip(tip, VnMatrix44::MakeIdentity(), 1.0f, 1, 0, fHead);
    ExpectPoint(tip, 1.15f, 0, 0);
    EXPECT_FLOAT_EQ(fHead, 0.3f);

    // Axis 0 draws nothing; the box and plate end at 11.1 and 11.005.
    m_pPrims->BeginFrame();
    m_pDebug->DrawGizmoArrow(m, 0xFFFFFFFFu, 1.0f, 0, 0);
    EXPECT_TRUE(Batches().empty());
    m_pDebug->DrawGizmoBox(m, 0xFFFFFFFFu, 1.0f, 1, 0);
    EXPECT_NEAR(Batches()[2].m_Vertices[6].m_vPosition.x, 11.1f, 1e-4f);
    m_pPrims->BeginFrame();
    m_pDebug->DrawGizmoPlate(m, 0xFFFFFFFFu, 1.0f, 1, 0);
    EXPECT_NEAR(Batches()[2].m_Vertices[6].m_vPosition.x, 11.005f, 1e-4f);
}

TEST_F(DebugDrawTest, SolidSectorsAndBoxes)
{
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    m.vTran = VnVector4(10, 20, 30, 1);
    m_pDebug->DrawSolidSector(m_pDebug->GetDebug3D(), m, 0xFFFFFFFFu, 0.0f, 2.0f, 2.0f, 0.2f, 0.04f, 4, 2, 0, nullptr,
                              0, 0.0f, 90.0f);
    std::vector<VnTestPrimBatch> batches = Batches();
    uint32_t uiVertices = 0;
    for (const VnTestPrimBatch& b : batches) uiVertices += static_cast<uint32_t>(b.m_Vertices.size());
    EXPECT_EQ(uiVertices, 12u + 12u + 36u);
    ExpectPoint(batches[0].m_Vertices[0].m_vPosition, 10, 20.1f, 30);  // centre top
    ExpectPoint(batches[0].m_Vertices[1].m_vPosition, 10, 20.02f, 32); // first rim top
    ExpectPoint(batches[0].m_Vertices[11].m_vPosition, 8, 20.02f, 30); // last rim top

    // No centre thickness and a negative rim thickness: the top fan alone.
    m_pPrims->BeginFrame();
    m_pDebug->DrawSolidSector(m_pDebug->GetDebug3D(), m, 0xFFFFFFFFu, 0.0f, 2.0f, 2.0f, 0.0f, -0.01f, 4, 2, 0, nullptr,
                              0, 0.0f, 90.0f);
    EXPECT_EQ(TotalPrimitives(Batches()), 4u);
    // A colour array of n + 1 entries gives every segment entry 0.
    m_pPrims->BeginFrame();
    const uint32_t auiColours[5] = {0xFF000001u, 2, 3, 4, 5};
    m_pDebug->DrawSolidSector(m_pDebug->GetDebug3D(), m, 0xFFFFFFFFu, 0.0f, 2.0f, 2.0f, 0.0f, -0.01f, 4, 2, 0,
                              auiColours, 5, 0.0f, 90.0f);
    EXPECT_EQ(Batches()[0].m_Vertices[11].m_uiColour, 0xFF000001u);

    // Shaded box of size (1, 2, 3): face 1 at 0.6, face 5 at 0.5, alpha kept.
    m_pPrims->BeginFrame();
    m_pDebug->DrawSolidBox(VnMatrix44::MakeIdentity(), 1, 2, 3, 2, 2, 0, 0x80C86432u, 1, VN_RL_VNROS_RENDER);
    batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].m_Vertices.size(), 36u);
    // Indices 6..11 are face 1 (z = +1.5) and 30..35 face 5 (y = -1).
    EXPECT_EQ(batches[0].m_Vertices[6].m_uiColour, 0x80783C1Eu);
    EXPECT_NEAR(batches[0].m_Vertices[6].m_vPosition.z, 1.5f, 1e-6f);
    EXPECT_EQ(batches[0].m_Vertices[30].m_uiColour, 0x80643219u);
    EXPECT_NEAR(batches[0].m_Vertices[30].m_vPosition.y, -1.0f, 1e-6f);
}

TEST_F(DebugDrawTest, BadPointsHugeArraysAndHugeSegmentCountsAreHandled)
{
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const float fInf = std::numeric_limits<float>::infinity();
    {
        VnTestLogCapture log;
        m_pDebug->DrawLine(0xFFFFFFFFu, VnVector4(fNaN, 0, 0, 0), VnVector4(1, 1, 1, 0));
        m_pDebug->DrawCircle(0xFFFFFFFFu, VnVector4(0, fInf, 0, 0), 1.0f, 8, 1, 1);
        m_pDebug->DrawSphere(0xFFFFFFFFu, kOrigin, fNaN, 8);
        m_pDebug->DrawQuad(kOrigin, kOrigin, VnVector4(fInf, 0, 0, 0), kOrigin);
        EXPECT_TRUE(Batches().empty());
        EXPECT_TRUE(log.Contains("not a finite number")) << log.GetText();
    }
    // Zero radii and zero segments draw nothing harmful.
    m_pDebug->DrawCircle(0xFFFFFFFFu, kOrigin, 1.0f, 0, 1, 1);
    EXPECT_TRUE(Batches().empty());
    m_pDebug->DrawSphere(0xFFFFFFFFu, kOrigin, 0.0f, 4);
    EXPECT_FALSE(Batches().empty());

    // 100,001 points: 50,000 lines over many holders, none past its capacity.
    m_pPrims->BeginFrame();
    std::vector<VnVector4> points(100001, VnVector4(1, 2, 3, 0));
    m_pDebug->DrawLinesColour(0xFFFFFFFFu, points.data(), static_cast<uint32_t>(points.size()));
    std::vector<VnTestPrimBatch> batches = Batches();
    EXPECT_EQ(TotalPrimitives(batches), 50000u);
    for (const VnPrimCommand* c = m_pPrims->GetFirstCommand(); c; c = c->m_pNext)
        EXPECT_LE(c->m_pHolder->m_uiIndicesUsed, 3000u);

    // A long strip continues across holders without losing a segment.
    m_pPrims->BeginFrame();
    m_pDebug->DrawPolyline(0xFFFFFFFFu, points.data(), 7000);
    EXPECT_EQ(TotalPrimitives(Batches()), 2u * 6999u);

    // More than 360 segments are clamped, with a message.
    m_pPrims->BeginFrame();
    m_pDebug->m_uiRefused = 0;
    m_pDebug->DrawCircle(0xFFFFFFFFu, kOrigin, 1.0f, 100000, 0, 3);
    EXPECT_EQ(TotalPrimitives(Batches()), 2u * 360u);
    EXPECT_EQ(m_pDebug->m_uiRefused, 1u);
}

TEST_F(DebugDrawTest, TheCoreLineSeamDrawsThroughTheDebugManager)
{
    ASSERT_TRUE(VnSeams::HasDebugLines());
    const VnVector4 aPoints[4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    VnSeams::DebugLines().DrawLineListColour(0xFF00FF00u, aPoints, 4);
    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_uiPrimitives, 2u);
    EXPECT_EQ(batches[0].m_Vertices[3].m_uiColour, 0xFF00FF00u);
    m_pDebug->Close();
    EXPECT_FALSE(VnSeams::HasDebugLines());
}

TEST_F(DebugDrawTest, CallersOfTheCoreLineSeamPassPointCounts)
{
    // A three-point curve: its two segments and its marker's three axes.
    VnSplineCurveLinear curve;
    ASSERT_EQ(curve.AddPoint(VnVector4(0, 0, 0, 0), nullptr, 0.0f), 1);
    ASSERT_EQ(curve.AddPoint(VnVector4(1, 0, 0, 0), nullptr, 0.0f), 1);
    ASSERT_EQ(curve.AddPoint(VnVector4(2, 1, 0, 0), nullptr, 0.0f), 1);
    curve.DebugDraw(0xFFFFFFFFu);
    EXPECT_EQ(TotalPrimitives(Batches()), 2u + 3u);
}

namespace
{
// A capture device holding a texture, as if it had captured one.
class ShownCaptureDevice : public VnImageCaptureDeviceDummy
{
public:
    void Hold(VnNodeBase* pTexture) { m_texture = pTexture; }
};
} // namespace

TEST_F(DebugDrawTest, ACaptureDeviceShowsItsImageAsATexturedQuadOnTheOverlay)
{
    VnTextureManager* pTextures = VnTextureManager::GetInstance();
    ASSERT_NE(pTextures, nullptr);
    VnTNodeRef<VnDefTextureNode> texture;
    ASSERT_EQ(pTextures->CreateTextureNode(texture, 1), 1);
    VnImageCaptureRenderer* pPrevious = VnSetImageCaptureRenderer(&VnGetDebugCaptureRenderer());
    ShownCaptureDevice device;
    device.Hold(texture.Get());
    device.DebugDraw(); // at the origin, 200 x 200, untinted
    VnSetImageCaptureRenderer(pPrevious);

    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_NO_FATAL_FAILURE(ExpectOneBatch(batches, VN_PRIM_TRIANGLELIST, 2, 6));
    EXPECT_EQ(batches[0].m_uiList, 10u);
    ExpectPoint(batches[0].m_Vertices[0].m_vPosition, 0, 0, 0, "first corner");
    ExpectPoint(batches[0].m_Vertices[2].m_vPosition, 200, 200, 0, "opposite corner");
    EXPECT_EQ(batches[0].m_Vertices[0].m_uiColour, 0xFFFFFFFFu);
    // The quad's material shows the device's texture.
    const auto* pMaterial = VnDefMaterialNode::FromNode(batches[0].m_pMaterial);
    ASSERT_NE(pMaterial, nullptr);
    EXPECT_EQ(const_cast<VnDefMaterialNode*>(pMaterial)->GetLayerTexture(0).Get(), texture.Get());
    device.Hold(nullptr);
}

TEST_F(DebugDrawTest, ACameraDrawsTheTwelveEdgesOfItsViewVolume)
{
    VnTNodeRef<VnSgCameraNode> camera(new VnSgCameraNode());
    camera->SetHorizFov(90.0f);
    camera->SetVertFov(90.0f);
    camera->SetNearZ(1.0f);
    // Near half extents 0.5 at distance 1, far face at distance 10 (tan 45 = 1).
    camera->BuildFrustumNearExtents(0.5f, 0.5f, 0.0f, 10.0f);
    camera->DebugRender();

    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_NO_FATAL_FAILURE(ExpectOneBatch(batches, VN_PRIM_LINELIST, 12, 24));
    EXPECT_EQ(batches[0].m_Vertices[0].m_uiColour, 0xFFFFFF00u);
    // Far edge, near edge, then the side edge joining them, for each corner in turn.
    ExpectPoint(batches[0].m_Vertices[0].m_vPosition, -10, -10, 10, "far corner 0");
    ExpectPoint(batches[0].m_Vertices[1].m_vPosition, -10, 10, 10, "far corner 1");
    ExpectPoint(batches[0].m_Vertices[2].m_vPosition, -0.5f, -0.5f, 1, "near corner 4");
    ExpectPoint(batches[0].m_Vertices[3].m_vPosition, -0.5f, 0.5f, 1, "near corner 5");
    ExpectPoint(batches[0].m_Vertices[5].m_vPosition, -0.5f, -0.5f, 1, "side edge end");
    ExpectPoint(batches[0].m_Vertices[19].m_vPosition, -10, -10, 10, "last far edge wraps to corner 0");
    ExpectPoint(batches[0].m_Vertices[23].m_vPosition, 0.5f, -0.5f, 1, "near corner 7");

    // A camera whose volume was never built draws no lines.
    m_pPrims->BeginFrame();
    VnTNodeRef<VnSgCameraNode> unbuilt(new VnSgCameraNode());
    unbuilt->DebugRender();
    EXPECT_TRUE(Batches().empty());
}

TEST_F(DebugDrawTest, ALightDrawsItsReachAsThreeCircles)
{
    VnLightManager* pLights = VnLightManager::GetInstance();
    ASSERT_NE(pLights, nullptr);
    VnTNodeRef<VnDefLightNode> definition = pLights->CreateLightDefinition();
    definition->m_uiFlags = (definition->m_uiFlags & ~VN_LF_TYPE_MASK) | VN_LIGHT_POINT;
    definition->m_fRadius = 2.0f;
    definition->m_afColour[0] = 1.0f;
    definition->m_afColour[1] = 0.5f;
    definition->m_afColour[2] = 0.0f;
    VnTNodeRef<VnSgNode> instance;
    ASSERT_EQ(definition->CreateInstance(instance, 0, "Lamp", nullptr, 0), 1);
    auto* pLight = dynamic_cast<VnSgLightNode*>(instance.Get());
    ASSERT_NE(pLight, nullptr);
    pLight->DebugRender();

    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_NO_FATAL_FAILURE(ExpectOneBatch(batches, VN_PRIM_LINELIST, 48, 96));
    EXPECT_EQ(batches[0].m_Vertices[0].m_uiColour, 0xFFFF8000u); // 0.5 rounds to 128
    // 2 cos 22.5 degrees = 1.847759, 2 sin 22.5 degrees = 0.765367.
    ExpectPoint(batches[0].m_Vertices[0].m_vPosition, 2, 0, 0, "xy circle start");
    ExpectPoint(batches[0].m_Vertices[1].m_vPosition, 1.847759f, 0.765367f, 0, "xy circle first step");
    ExpectPoint(batches[0].m_Vertices[31].m_vPosition, 2, 0, 0, "xy circle closes");
    ExpectPoint(batches[0].m_Vertices[33].m_vPosition, 1.847759f, 0, 0.765367f, "xz circle first step");
    ExpectPoint(batches[0].m_Vertices[64].m_vPosition, 0, 2, 0, "yz circle start");
    ExpectPoint(batches[0].m_Vertices[65].m_vPosition, 0, 1.847759f, 0.765367f, "yz circle first step");

    // A directional light reaches everywhere: nothing is drawn.
    m_pPrims->BeginFrame();
    definition->m_uiFlags = (definition->m_uiFlags & ~VN_LF_TYPE_MASK) | VN_LIGHT_DIRECTIONAL;
    pLight->DebugRender();
    EXPECT_TRUE(Batches().empty());
}

TEST_F(DebugDrawTest, TheRotateGizmoReportsTheAngleUnderTheCursor)
{
    // No camera: projection is the identity, so a ring point and the cursor
    // compare in x and y. The z ring passes through (0, 1, 0) at 90 degrees.
    VnVector4 out(7, 7, 7, 7);
    uint32_t uiPicked = 0;
    m_pDebug->DrawRotateGizmo(VnMatrix44::MakeIdentity(), VnVector4(0, 0, 0, 0), out, VnVector4(0, 1, 0, 0), 3,
                              uiPicked, 1.0f, 0);
    EXPECT_EQ(uiPicked, 3u);
    EXPECT_NEAR(out.z, 90.0f, 0.01f);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_FALSE(batches.empty());
    // No hover rings with a forced axis: the first thing drawn is the picked ring's faint disc edge.
    EXPECT_EQ(batches[0].m_Vertices[0].m_uiColour, 0x400000FFu);

    // Unforced: the x ring reaches the cursor (0, 0, 1) first, at 90 degrees, and is picked.
    m_pPrims->BeginFrame();
    uiPicked = 0;
    m_pDebug->DrawRotateGizmo(VnMatrix44::MakeIdentity(), VnVector4(0, 0, 0, 0), out, VnVector4(0, 0, 1, 0), 0,
                              uiPicked, 1.0f, 0);
    EXPECT_EQ(uiPicked, 1u);
    // Dividing by z drops the depth's sign, so the opposite ring point projects alike.
    EXPECT_TRUE(std::fabs(out.x - 90.0f) < 0.01f || std::fabs(out.x - 270.0f) < 0.01f) << out.x;
    // Far from every ring with nothing picked before: nothing is picked.
    uiPicked = 0;
    m_pDebug->DrawRotateGizmo(VnMatrix44::MakeIdentity(), VnVector4(0, 0, 0, 0), out, VnVector4(50, 50, 0, 0), 0,
                              uiPicked, 1.0f, 0);
    EXPECT_EQ(uiPicked, 0u);
}

TEST(DebugDrawVectors, NormalizeReturnsTheLengthAndLeavesAZeroVectorAlone)
{
    VnVector3 v(3.0f, 4.0f, 0.0f);
    VnVector4 out(9, 9, 9, 9);
    v.Normalize(out);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(out.x, 5.0f);
    EXPECT_EQ(out.z, 5.0f);
    EXPECT_EQ(out.w, 0.0f);
    VnVector3 zero(0.0f, 0.0f, 0.0f);
    zero.Normalize(out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.w, 0.0f);
    EXPECT_EQ(zero.x, 0.0f);
}
