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
// jump); "Bump" is Rise high between From and To. "Wall" (a barrier, surface
// number 18) and "IceWall" (surface number 20, which a fast car slides along)
// stand Rise metres above the highest ground under them (their foot 0.5 m
// into the lowest), 0.4 m thick, along their axis from
// From to To at At across it:
//     <Piece><Kind>Wall</Kind><Axis>z</Axis><At>190</At><From>0</From><To>40</To><Rise>1</Rise></Piece>
// and at most 8 parked cars, each <Parked><X>206</X><Z>0</Z></Parked>; a
// parked car is an arcade car unless it is <Kind>Plain</Kind> (a plain
// simulated car; <Kind>Arcade</Kind> says the default).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "physics/VnCollisionMesh.h"

// Where a parked car stands (x and z, facing +Z), and whether it is a plain car.
struct VehicleTrackParked
{
    float x = 0.0f;
    float z = 0.0f;
    bool bPlain = false;
};

struct VehicleTrackPiece
{
    enum Kind : uint32_t
    {
        SLOPE,
        RAMP,
        BUMP,
        WALL,
        ICE_WALL,
    };
    Kind m_eKind = SLOPE;
    int m_iAxis = 2; // 0 x, 2 z
    float m_fFrom = 0.0f;
    float m_fTo = 0.0f;
    float m_fRise = 0.0f;
    float m_fAt = 0.0f; // a wall's place across its axis
};

class VehicleTrack
{
public:
    // At most this many cells a side (the mesh's triangles stay below 2 x 256 x 256).
    static constexpr int kMaxCells = 256;
    // The mesh's surface indices (SurfaceWords gives each its record).
    static constexpr int32_t kSurfaceRoad = 0;
    static constexpr int32_t kSurfaceWall = 1;
    static constexpr int32_t kSurfaceIce = 2;
    static constexpr float kWallThickness = 0.4f;
    static constexpr float kWallFoot = 0.5f;
    static constexpr float kWallSample = 0.5f;
    static constexpr float kHighestWall = 10.0f;
    static constexpr size_t kMaxParked = 8;
    // The work of building the mesh is bounded, so that a track file of a megabyte cannot hold the game for
    // minutes: at most 256 pieces, a wall at most 4096 m long (8194 ground samples at kWallSample), and all
    // walls' samples times the pieces each sample adds up at most 4194304 (tens of milliseconds).
    static constexpr size_t kMaxPieces = 256;
    static constexpr float kLongestWall = 4096.0f;
    static constexpr uint64_t kMaxWallWork = uint64_t{1} << 22;
    // The ground samples a wall's box takes along it (both ends included).
    static uint64_t WallSamples(const VehicleTrackPiece& piece);

    // Reads the description; false (the track as it was) with the reason in error.
    bool Read(const char* pcText, std::string& error);
    // Reads the file through the file manager (or the host's files without one).
    bool Load(const char* pcPath, std::string& error);

    float HeightAt(float x, float z) const;
    // The ground as a collision mesh image: two triangles a cell facing up,
    // surface index 0, then each wall's sides, ends and top (surface index 1,
    // or 2 for ice), with its box tree.
    VnCollMeshData BuildMesh() const;
    // A wall piece's box (false for the other kinds).
    bool GetWallBox(const VehicleTrackPiece& piece, VnVector4& lo, VnVector4& hi) const;
    // The surface record of a mesh surface index (null past them).
    static const VnSurfaceWords* SurfaceWords(int32_t iSurface);

    float m_fCell = 2.0f;
    int m_iCells = 60;
    float m_fOriginX = -60.0f;
    float m_fOriginZ = -60.0f;
    float m_fStartX = 0.0f;
    float m_fStartZ = 0.0f;
    std::vector<VehicleTrackPiece> m_pieces;
    // The parked cars: <Parked><X>206</X><Z>0</Z></Parked>, <Kind>Plain</Kind> for a plain car.
    std::vector<VehicleTrackParked> m_parked;
};
