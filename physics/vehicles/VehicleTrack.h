// A drivable test track described by a small document: a square ground of
// cells with sloping, bumped and ramped pieces laid across it, each along one
// axis. The ground becomes a road-surfaced collision mesh with its box tree.
//
//   <VehicleTrack>
//     <Cell>2</Cell> <Cells>80</Cells> <OriginX>-60</OriginX> <OriginZ>-60</OriginZ>
//     <StartX>0</StartX> <StartZ>-20</StartZ>
//     <Piece><Kind>Slope</Kind><Axis>x</Axis><From>40</From><To>60</To><Rise>0.2</Rise></Piece>
//   </VehicleTrack>
//
// Kinds: "Slope" rises by Rise a metre from From to To and keeps its height
// beyond; "Ramp" rises the same way and drops back to the ground after To (a
// jump); "Bump" is Rise high between From and To.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "physics/VnCollisionMesh.h"

struct VehicleTrackPiece
{
    enum Kind : uint32_t
    {
        SLOPE,
        RAMP,
        BUMP,
    };
    Kind m_eKind = SLOPE;
    int m_iAxis = 2; // 0 x, 2 z
    float m_fFrom = 0.0f;
    float m_fTo = 0.0f;
    float m_fRise = 0.0f;
};

class VehicleTrack
{
public:
    // At most this many cells a side (the mesh's triangles stay below 2 x 256 x 256).
    static constexpr int kMaxCells = 256;

    // Reads the description; false (the track as it was) with the reason in error.
    bool Read(const char* pcText, std::string& error);
    // Reads the file through the file manager (or the host's files without one).
    bool Load(const char* pcPath, std::string& error);

    float HeightAt(float x, float z) const;
    // The ground as a collision mesh image: two triangles a cell facing up, surface 0, with its box tree.
    VnCollMeshData BuildMesh() const;

    float m_fCell = 2.0f;
    int m_iCells = 60;
    float m_fOriginX = -60.0f;
    float m_fOriginZ = -60.0f;
    float m_fStartX = 0.0f;
    float m_fStartZ = 0.0f;
    std::vector<VehicleTrackPiece> m_pieces;
};
