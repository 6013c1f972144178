// The track's pieces at their edges: a slope rises from its start and keeps
// its height past its end; a ramp rises to its end and drops after it; a bump
// stands strictly between its ends; pieces along x and along z add up. The
// cell a document gives is kept within its limits.
#include <gtest/gtest.h>

#include <cmath>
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
    // Each triangle joins three of the box's own corners on one face: two on each side at x 2 and 6, z 2.8
    // and 3.2, and two on the top at y 1; none on the bottom.
    const uint32_t uiFirstCorner = static_cast<uint32_t>(mesh.vertices.size() - 8);
    const struct
    {
        int iAxis;
        float fAt;
    } faces[] = {{0, 2.0f}, {0, 6.0f}, {2, 2.8f}, {2, 3.2f}, {1, 1.0f}, {1, -0.5f}};
    int aiOnFace[6] = {};
    for (size_t t = mesh.triangles.size() - 10; t < mesh.triangles.size(); ++t) {
        const VnCollMeshData::Triangle& tri = mesh.triangles[t];
        for (const uint32_t v : tri.vertices) EXPECT_GE(v, uiFirstCorner) << t;
        if (tri.vertices[0] < uiFirstCorner || tri.vertices[1] < uiFirstCorner || tri.vertices[2] < uiFirstCorner)
            continue;
        for (int f = 0; f < 6; ++f) {
            bool bOn = true;
            for (const uint32_t v : tri.vertices)
                bOn = bOn && std::fabs(mesh.vertices[v].v[faces[f].iAxis] - faces[f].fAt) < 1e-5f;
            if (bOn) ++aiOnFace[f];
        }
    }
    for (int f = 0; f < 6; ++f) EXPECT_EQ(aiOnFace[f], f < 5 ? 2 : 0) << "face " << f;
}

// A wall's box: 0.4 m thick about its At, along its axis from From to To, its foot half a metre into
// the lowest ground under it and its top Rise above the highest. Along x on flat ground; along z across a
// slope along z rising 0.5 a metre from z 4 to 6 (ground 0 to 1).
TEST(VehicleTrackHeights, AWallsBoxStandsOnTheGroundUnderIt)
{
    const struct
    {
        const char* pcName;
        int iAxis;
        float fFrom, fTo, fAt, fRise;
        VnVector4 lo, hi;
    } cases[] = {
        {"along x on flat ground", 0, 2.0f, 6.0f, 3.0f, 1.0f, VnVector4(2, -0.5f, 2.8f), VnVector4(6, 1, 3.2f)},
        {"along z over the slope", 2, 0.0f, 10.0f, 1.0f, 1.0f, VnVector4(0.8f, -0.5f, 0), VnVector4(1.2f, 2, 10)},
    };
    for (const auto& c : cases) {
        VehicleTrack track;
        VehicleTrackPiece wall = Piece(VehicleTrackPiece::WALL, c.iAxis, c.fFrom, c.fTo, c.fRise);
        wall.m_fAt = c.fAt;
        track.m_pieces = {Piece(VehicleTrackPiece::SLOPE, 2, 4.0f, 6.0f, c.iAxis == 2 ? 0.5f : 0.0f), wall};
        VnVector4 lo, hi;
        ASSERT_TRUE(track.GetWallBox(wall, lo, hi)) << c.pcName;
        EXPECT_NEAR(lo.x, c.lo.x, 1e-5f) << c.pcName;
        EXPECT_NEAR(lo.y, c.lo.y, 1e-5f) << c.pcName;
        EXPECT_NEAR(lo.z, c.lo.z, 1e-5f) << c.pcName;
        EXPECT_NEAR(hi.x, c.hi.x, 1e-5f) << c.pcName;
        EXPECT_NEAR(hi.y, c.hi.y, 1e-5f) << c.pcName;
        EXPECT_NEAR(hi.z, c.hi.z, 1e-5f) << c.pcName;
    }
    // Ground pieces have no box.
    VehicleTrack track;
    VnVector4 lo, hi;
    EXPECT_FALSE(track.GetWallBox(Piece(VehicleTrackPiece::RAMP, 0, 0.0f, 1.0f, 1.0f), lo, hi));
}

// A whole document: the ground's numbers, each kind of piece with its axis, a
// wall's place across its axis, parked cars of both kinds, in the order given.
TEST(VehicleTrackHeights, ADocumentGivesItsGroundPiecesAndParkedCars)
{
    const char* pcText = "<VehicleTrack><Cell>2.5</Cell><Cells>40</Cells><OriginX>-50</OriginX><OriginZ>-30</OriginZ>"
                         "<StartX>4</StartX><StartZ>-20</StartZ>"
                         "<Piece><Kind>Slope</Kind><Axis>x</Axis><From>40</From><To>60</To><Rise>0.2</Rise></Piece>"
                         "<Piece><Kind>Ramp</Kind><From>1</From><To>2</To><Rise>0.5</Rise></Piece>"
                         "<Piece><Kind>Bump</Kind><Axis>z</Axis><From>-3</From><To>3</To><Rise>0.1</Rise></Piece>"
                         "<Piece><Kind>Wall</Kind><Axis>z</Axis><At>19</At><From>0</From><To>40</To><Rise>1</Rise>"
                         "</Piece>"
                         "<Piece><Kind>IceWall</Kind><Axis>x</Axis><At>-5</At><From>0</From><To>10</To><Rise>10</Rise>"
                         "</Piece>"
                         "<Parked><X>206</X><Z>-1.5</Z></Parked><Parked><Kind>Plain</Kind><X>-3</X><Z>7</Z></Parked>"
                         "<Parked><Z>1</Z><X>2</X><Kind>Arcade</Kind></Parked></VehicleTrack>";
    VehicleTrack track;
    std::string error;
    ASSERT_TRUE(track.Read(pcText, error)) << error;
    EXPECT_EQ(track.m_fCell, 2.5f);
    EXPECT_EQ(track.m_iCells, 40);
    EXPECT_EQ(track.m_fOriginX, -50.0f);
    EXPECT_EQ(track.m_fOriginZ, -30.0f);
    EXPECT_EQ(track.m_fStartX, 4.0f);
    EXPECT_EQ(track.m_fStartZ, -20.0f);
    ASSERT_EQ(track.m_pieces.size(), 5u);
    const struct
    {
        VehicleTrackPiece::Kind eKind;
        int iAxis;
        float fFrom, fTo, fRise, fAt;
    } pieces[] = {{VehicleTrackPiece::SLOPE, 0, 40, 60, 0.2f, 0},
                  {VehicleTrackPiece::RAMP, 2, 1, 2, 0.5f, 0},
                  {VehicleTrackPiece::BUMP, 2, -3, 3, 0.1f, 0},
                  {VehicleTrackPiece::WALL, 2, 0, 40, 1, 19},
                  {VehicleTrackPiece::ICE_WALL, 0, 0, 10, 10, -5}};
    for (size_t i = 0; i < 5; ++i) {
        const VehicleTrackPiece& p = track.m_pieces[i];
        EXPECT_EQ(p.m_eKind, pieces[i].eKind) << i;
        EXPECT_EQ(p.m_iAxis, pieces[i].iAxis) << i;
        EXPECT_EQ(p.m_fFrom, pieces[i].fFrom) << i;
        EXPECT_EQ(p.m_fTo, pieces[i].fTo) << i;
        EXPECT_EQ(p.m_fRise, pieces[i].fRise) << i;
        EXPECT_EQ(p.m_fAt, pieces[i].fAt) << i;
    }
    ASSERT_EQ(track.m_parked.size(), 3u);
    EXPECT_EQ(track.m_parked[0].x, 206.0f);
    EXPECT_EQ(track.m_parked[0].z, -1.5f);
    EXPECT_FALSE(track.m_parked[0].bPlain);
    EXPECT_EQ(track.m_parked[1].x, -3.0f);
    EXPECT_TRUE(track.m_parked[1].bPlain);
    EXPECT_EQ(track.m_parked[2].z, 1.0f);
    EXPECT_FALSE(track.m_parked[2].bPlain);
}

// Each fault refuses the whole document with its reason and keeps the track as
// it was; the limits themselves are taken (a wall 10 m high and 4096 m long,
// 256 cells, 8 parked cars).
TEST(VehicleTrackHeights, AFaultyDocumentIsRefusedWithItsReason)
{
    auto wall = [](const char* pcRise, const char* pcTo, const char* pcAt) {
        std::string s = "<Piece><Kind>Wall</Kind><Axis>z</Axis><From>0</From><To>";
        s += pcTo;
        s += "</To><Rise>";
        s += pcRise;
        s += "</Rise>";
        if (pcAt) s += std::string("<At>") + pcAt + "</At>";
        return s + "</Piece>";
    };
    std::string pieces256, pieces257;
    for (int i = 0; i < 257; ++i)
        (i < 256 ? pieces256 : pieces257) += "<Piece><Kind>Bump</Kind><From>0</From><To>1</To><Rise>0.1</Rise></Piece>";
    pieces257 = pieces256 + pieces257;
    std::string eight, nine;
    for (int i = 0; i < 9; ++i) (i < 8 ? eight : nine) += "<Parked><X>1</X><Z>2</Z></Parked>";
    nine = eight + nine;
    const struct
    {
        const char* pcName;
        std::string body;
        const char* pcError; // empty: taken
    } cases[] = {
        {"not a track", "", "it is not a VehicleTrack document"},
        {"unknown kind", "<Piece><Kind>Hill</Kind><From>0</From><To>1</To><Rise>1</Rise></Piece>",
         "a piece's Kind \"Hill\" is none of Slope, Ramp, Bump, Wall and IceWall"},
        {"axis y", "<Piece><Kind>Bump</Kind><Axis>y</Axis><From>0</From><To>1</To><Rise>1</Rise></Piece>",
         "a piece's Axis \"y\" is neither x nor z"},
        {"rise not a number", "<Piece><Kind>Bump</Kind><From>0</From><To>1</To><Rise>high</Rise></Piece>",
         "a piece's Rise \"high\" is not a number within 100000"},
        {"from beyond the world", "<Piece><Kind>Bump</Kind><From>-100001</From><To>1</To><Rise>1</Rise></Piece>",
         "a piece's From \"-100001\" is not a number within 100000"},
        {"no rise", "<Piece><Kind>Bump</Kind><From>0</From><To>1</To></Piece>",
         "a piece lacks one of Kind, From, To and Rise"},
        {"to at from", "<Piece><Kind>Bump</Kind><From>1</From><To>1</To><Rise>1</Rise></Piece>",
         "a piece's To is not beyond its From"},
        {"wall without At", wall("1", "5", nullptr), "a wall lacks At, where it stands across its axis"},
        {"wall 10 m high", wall("10", "5", "0"), ""},
        {"wall over 10 m", wall("10.5", "5", "0"), "a wall's Rise (its height) is not above 0 and at most 10 metres"},
        {"wall of no height", wall("0", "5", "0"), "a wall's Rise (its height) is not above 0 and at most 10 metres"},
        {"wall 4096 m long", wall("1", "4096", "0"), ""},
        {"wall over 4096 m", wall("1", "4096.5", "0"), "a wall is longer than 4096 metres"},
        {"256 cells", "<Cells>256</Cells>", ""},
        {"257 cells", "<Cells>257</Cells>", "Cells \"257\" is not a whole number from 1 to 256"},
        {"no cells", "<Cells>0</Cells>", "Cells \"0\" is not a whole number from 1 to 256"},
        {"half cells", "<Cells>2.5</Cells>", "Cells \"2.5\" is not a whole number from 1 to 256"},
        {"start not a number", "<StartX>left</StartX>", "StartX \"left\" is not a number within 100000"},
        {"parked without Z", "<Parked><X>1</X></Parked>", "a parked car lacks X or Z"},
        {"parked kind", "<Parked><Kind>Truck</Kind><X>1</X><Z>1</Z></Parked>",
         "a parked car's Kind \"Truck\" is neither Plain nor Arcade"},
        {"parked x not a number", "<Parked><X>far</X><Z>1</Z></Parked>",
         "a parked car's X \"far\" is not a number within 100000"},
        {"8 parked", eight, ""},
        {"9 parked", nine, "more than 8 parked cars"},
        {"256 pieces", pieces256, ""},
        {"257 pieces", pieces257, "more than 256 pieces"},
    };
    for (const auto& c : cases) {
        VehicleTrack track;
        track.m_iCells = 12;
        track.m_pieces.resize(1);
        std::string error;
        const std::string text = std::string(c.pcName == std::string("not a track") ? "<Track>" : "<VehicleTrack>") +
                                 c.body + (c.pcName == std::string("not a track") ? "</Track>" : "</VehicleTrack>");
        const bool bTaken = track.Read(text.c_str(), error);
        EXPECT_EQ(bTaken, *c.pcError == '\0') << c.pcName << ": " << error;
        EXPECT_EQ(error, c.pcError) << c.pcName;
        if (!bTaken) {
            EXPECT_EQ(track.m_iCells, 12) << c.pcName << ": kept";
            EXPECT_EQ(track.m_pieces.size(), 1u) << c.pcName << ": kept";
        }
    }
}
