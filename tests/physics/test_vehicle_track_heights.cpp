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
