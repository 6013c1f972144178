// The track's pieces at their edges: a slope rises from its start and keeps
// its height past its end; a ramp rises to its end and drops after it; a bump
// stands strictly between its ends; pieces along x and along z add up. The
// cell a document gives is kept within its limits.
#include <gtest/gtest.h>

#include <string>

#include "physics/vehicles/VehicleTrack.h"

namespace
{
VehicleTrackPiece Piece(VehicleTrackPiece::Kind eKind, int iAxis, float fFrom, float fTo, float fRise)
{
    VehicleTrackPiece piece;
    piece.m_eKind = eKind;
    piece.m_iAxis = iAxis;
    piece.m_fFrom = fFrom;
    piece.m_fTo = fTo;
    piece.m_fRise = fRise;
    return piece;
}
} // namespace

TEST(VehicleTrackHeights, EachPieceAtItsEdges)
{
    VehicleTrack track;
    // A slope of 1 in 10 over z 10..20, a ramp of 1 in 5 over z 30..40, a 15 cm bump over x 5..7.
    track.m_pieces = {Piece(VehicleTrackPiece::SLOPE, 2, 10.0f, 20.0f, 0.1f),
                      Piece(VehicleTrackPiece::RAMP, 2, 30.0f, 40.0f, 0.2f),
                      Piece(VehicleTrackPiece::BUMP, 0, 5.0f, 7.0f, 0.15f)};
    const struct
    {
        float x, z, h;
    } cases[] = {
        {0, 10, 0.0f}, {0, 15, 0.5f},    {0, 20, 1.0f}, {0, 25, 1.0f}, {0, 30, 1.0f}, {0, 35, 2.0f},
        {0, 40, 3.0f}, {0, 40.5f, 1.0f}, {5, 0, 0.0f},  {6, 0, 0.15f}, {7, 0, 0.0f},  {6, 35, 2.15f},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.h, track.HeightAt(c.x, c.z), 1e-5f) << c.x << ", " << c.z;
}

// A read track's cell is from 0.1 to 100 m, both ends taken; past them the
// document is refused with its reason and the track kept.
TEST(VehicleTrackHeights, TheCellIsTakenFromATenthToAHundredMetres)
{
    const struct
    {
        const char* pcCell;
        bool bTaken;
        float fCell;
    } cases[] = {{"0.1", true, 0.1f}, {"100", true, 100.0f}, {"0.09", false, 2.0f}, {"100.5", false, 2.0f}};
    for (const auto& c : cases) {
        VehicleTrack track;
        track.m_fCell = 2.0f;
        std::string error;
        const std::string text = std::string("<VehicleTrack><Cell>") + c.pcCell + "</Cell></VehicleTrack>";
        EXPECT_EQ(c.bTaken, track.Read(text.c_str(), error)) << c.pcCell;
        EXPECT_EQ(c.fCell, track.m_fCell) << c.pcCell;
        EXPECT_EQ(c.bTaken ? "" : "Cell is not between 0.1 and 100 metres", error) << c.pcCell;
    }
}

// A wall is a box of ten triangles after the ground's, each wound so that its
// normal looks out of the box (away from its centre), so the one-sided rays
// and contacts meet it from outside: along x from 2 to 6 at z 3, 1 m high.
TEST(VehicleTrackHeights, EveryFaceOfAWallLooksOut)
{
    VehicleTrack track;
    VehicleTrackPiece wall = Piece(VehicleTrackPiece::WALL, 0, 2.0f, 6.0f, 1.0f);
    wall.m_fAt = 3.0f;
    track.m_pieces = {wall};
    const VnCollMeshData mesh = track.BuildMesh();
    ASSERT_GE(mesh.vertices.size(), 8u);
    ASSERT_GE(mesh.triangles.size(), 10u);
    // The box's corners are the last eight points: (2..6, -0.5..1, 2.8..3.2), its centre (4, 0.25, 3).
    VnVector4 centre(0, 0, 0);
    for (size_t i = mesh.vertices.size() - 8; i < mesh.vertices.size(); ++i) centre += mesh.vertices[i] * 0.125f;
    EXPECT_NEAR(4.0f, centre.x, 1e-5f);
    EXPECT_NEAR(0.25f, centre.y, 1e-5f);
    EXPECT_NEAR(3.0f, centre.z, 1e-5f);
    for (size_t t = mesh.triangles.size() - 10; t < mesh.triangles.size(); ++t) {
        const VnCollMeshData::Triangle& tri = mesh.triangles[t];
        const VnVector4& a = mesh.vertices[tri.vertices[0]];
        const VnVector4& b = mesh.vertices[tri.vertices[1]];
        const VnVector4& c = mesh.vertices[tri.vertices[2]];
        VnVector4 out = (a + b + c) * (1.0f / 3.0f) - centre;
        out.w = 0.0f;
        EXPECT_GT(tri.faceNormal.Dot3(out), 0.0f) << t;
        VnVector4 wound = (b - a).Cross3(c - a);
        wound.w = 0.0f;
        EXPECT_GT(wound.Dot3(tri.faceNormal), 0.0f) << t;
    }
}
