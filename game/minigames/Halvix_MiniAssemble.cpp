/*
 * Runs a maze game in which round pieces are dragged through four concentric rings of sections and
 * radial walls while pulses circle some of the rings. Start closes the whole maze, and BuildMaze
 * then opens it from a table and places pieces and sockets. RunningTick turns the pointer or pad
 * into moves and asks TouchesMaze about each drag before storing the new position. UpdateRunning
 * tests the pieces where they lie, glides loose ones to the exit or a socket, decides success and
 * turns the pulses. Both work on the same piece positions and held-piece index, and a touch fails
 * the run through Fail.
 */
#include "game/minigames/Halvix_MiniAssemble.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "core/log/VnLog.h"
#include "game/ui/screens/VnScreenLabels.h"

namespace
{
constexpr float kRadians = 0.017453292f;

// Ring 0 is the outermost. The three tables share the ring index: radius in pixels, equal sections
// round the circle, and radial walls. Ring 0 has 16 sections of 22.5 degrees each, and its walls
// divide the band from 180 to 247.
const float kRadius[4] = {247.0f, 180.0f, 114.0f, 50.0f};
const int kSections[4] = {16, 16, 8, 4};
const int kWalls[4] = {16, 8, 4, 1};

// The hashed names are worked out in the constructor, so drawing code looks keys up by index
// instead of hashing strings again.
struct AssembleKeys
{
    static const AssembleKeys& Get() { return VnScreenKeysOnce<AssembleKeys>(); }
    // piece, pieceImage and socket are indexed by the order in which discs were added, and the
    // pulse arrays by ring. art and the maze, socket and pulse textures are indexed by maze
    // number.
    uint32_t art[3], maze, glow, mazeLoop, piece[3], pieceImage[3], socket[3], finish;
    uint32_t socketTexture[3], pulseTexture[3], pieceTexture[6], mazeTexture[3];
    uint32_t pulse[4], pulseImage[4], pulseGlow[4];
    AssembleKeys()
    {
        const char* const apcArt[3] = {"MINIGAME_KROVAL_AS\\KROVALHEAD", "MINIGAME_KROVAL_AS\\QUARZEL",
                                       "MINIGAME_KROVAL_AS\\COIL"};
        const char* const apcSocket[3] = {"object_hole.tga", "quarzel_object_hole.tga", "coil_object_hole.tga"};
        const char* const apcPulse[3] = {"electric_current.tga", "quarzel_electric_current.tga",
                                         "electric_current.tga"};
        for (int i = 0; i < 3; ++i) {
            art[i] = TolvarHash(apcArt[i]);
            socketTexture[i] = TolvarHash(apcSocket[i]);
            pulseTexture[i] = TolvarHash(apcPulse[i]);
            mazeTexture[i] = VnHashNumbered("maze_xl%02d.tga", i + 1);
            piece[i] = VnHashNumbered("MINIGAME_KROVAL_AS\\TARGETOBJ_%02d", i + 1);
            pieceImage[i] = VnHashNumbered("MINIGAME_KROVAL_AS\\TARGET%02d_BASE", i + 1);
            socket[i] = VnHashNumbered("MINIGAME_KROVAL_AS\\OBJ_HOLE_%02d", i + 1);
        }
        // Indexed by a piece's type, which is the third number of each piece in BuildMaze: type 0
        // belongs to maze 0, types 1 and 2 to maze 1, and types 3 to 5 to maze 2. Reordering this
        // list changes which picture a piece gets.
        const char* const apcPieces[6] = {"head_targetobj_01.tga",    "quarzel_targetobj_01.tga",
                                          "quarzel_targetobj_02.tga", "coil_targetobj_01.tga",
                                          "coil_targetobj_02.tga",    "coil_targetobj_03.tga"};
        for (int i = 0; i < 6; ++i) pieceTexture[i] = TolvarHash(apcPieces[i]);
        maze = TolvarHash("MINIGAME_KROVAL_AS\\MAZE01_XL");
        glow = TolvarHash("MINIGAME_KROVAL_AS\\MAZE01_GLOW_XL");
        mazeLoop = TolvarHash("MINIGAME_KROVAL_AS\\MAZE_01_XL");
        finish = TolvarHash("MINIGAME_KROVAL_AS\\FINISH_LIGHT");
        // Pulse k belongs to ring k: 04 for the outermost down to 01.
        for (int k = 0; k < 4; ++k) {
            pulse[k] = VnHashNumbered("MINIGAME_KROVAL_AS\\PULSE%02d_XL", 4 - k);
            pulseImage[k] = VnHashNumbered("MINIGAME_KROVAL_AS\\PULSE_%02d_XL", 4 - k);
            pulseGlow[k] = VnHashNumbered("MINIGAME_KROVAL_AS\\PULSE_%02d_GLOW_XL", 4 - k);
        }
    }
};

AssemblePoint Add(AssemblePoint a, AssemblePoint b) { return {a.x + b.x, a.y + b.y}; }
AssemblePoint Sub(AssemblePoint a, AssemblePoint b) { return {a.x - b.x, a.y - b.y}; }
AssemblePoint Scale(AssemblePoint a, float f) { return {a.x * f, a.y * f}; }
float Dot(AssemblePoint a, AssemblePoint b) { return a.x * b.x + a.y * b.y; }
float Cross(AssemblePoint a, AssemblePoint b) { return a.x * b.y - a.y * b.x; }
float Length(AssemblePoint a) { return std::sqrt(Dot(a, a)); }
// Degrees run clockwise from straight up, because screen y grows downwards: 0 is above the centre
// and 90 to its right. AngleOf is the inverse, and sections, walls and pulses share this
// convention.
AssemblePoint AtAngle(float fDegrees, float fDistance)
{
    const float a = fDegrees * kRadians;
    return {Halvix_MiniAssemble::CENTRE_X + fDistance * std::sin(a),
            Halvix_MiniAssemble::CENTRE_Y - fDistance * std::cos(a)};
}
float FromCentre(AssemblePoint p)
{
    return Length(Sub(p, {Halvix_MiniAssemble::CENTRE_X, Halvix_MiniAssemble::CENTRE_Y}));
}

// Where segment p0-p1 crosses segment q0-q1: the fraction along p; false when they do not cross.
bool SegmentsCross(AssemblePoint p0, AssemblePoint p1, AssemblePoint q0, AssemblePoint q1, float& rfT)
{
    const AssemblePoint r = Sub(p1, p0), s = Sub(q1, q0);
    const float fDenominator = Cross(r, s);
    if (std::fabs(fDenominator) < 1e-12f) return false;
    const AssemblePoint qp = Sub(q0, p0);
    const float t = Cross(qp, s) / fDenominator;
    const float u = Cross(qp, r) / fDenominator;
    if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f) return false;
    rfT = t;
    return true;
}
// A disc at (x, y) that goes back to its home point.
AssembleDisc MakeDisc(float x, float y, float fHomeX, float fHomeY, float fRadius)
{
    return AssembleDisc{.m_fX = x, .m_fY = y, .m_fHomeX = fHomeX, .m_fHomeY = fHomeY, .m_fRadius = fRadius};
}
} // namespace

Halvix_MiniAssemble::Halvix_MiniAssemble() : VnAdventureGame_MiniGameBase(kKind) {}

// --- geometry ---

float Halvix_MiniAssemble::AngleOf(float x, float y)
{
    const float dx = x - CENTRE_X, dy = y - CENTRE_Y;
    const float fLength = std::sqrt(dx * dx + dy * dy);
    float fCos = -dy;
    if (fLength > 1e-7f) fCos /= fLength;
    // Rounding can push the quotient just past 1, for which acos would give NaN.
    fCos = std::clamp(fCos, -1.0f, 1.0f);
    float a = std::acos(fCos) * 57.295776f;
    if (x < CENTRE_X) a = 360.0f - a;
    return a;
}

// True when the ring's pulse is running and within 15 degrees either side of the point's
// direction. TouchesMaze then treats even an open section as closed. An unknown ring answers
// false.
bool Halvix_MiniAssemble::PulseAt(int iRing, AssemblePoint p) const
{
    if (iRing < 0 || iRing >= static_cast<int>(m_pPulses.size())) return false;
    const AssemblePulse& pulse = m_pPulses[static_cast<size_t>(iRing)];
    // No wrap-around at 0 and 360.
    return pulse.m_bActive && std::fabs(AngleOf(p.x, p.y) - pulse.m_fAngle) <= 15.0f;
}

// Tests whether a disc moved along a path comes closer to a second disc than the sum of their
// radii. Exact contact does not count: two radii of 16 meet below 32.
bool Halvix_MiniAssemble::PathMeetsDisc(float fRadiusA, float fRadiusB, AssemblePoint from, AssemblePoint to,
                                        AssemblePoint centreB)
{
    // The distance to the path's line is used only when the other centre lies inside the path's
    // bounding box. Otherwise the nearer end decides, which also covers a path of no length
    // without dividing by zero.
    const bool bInBox = centreB.x >= std::min(from.x, to.x) && centreB.x <= std::max(from.x, to.x) &&
                        centreB.y >= std::min(from.y, to.y) && centreB.y <= std::max(from.y, to.y);
    float fDistance;
    const AssemblePoint d = Sub(to, from);
    const float fLength = Length(d);
    if (bInBox && fLength > 1e-7f)
        fDistance = std::fabs(Cross(d, Sub(centreB, from))) / fLength;
    else
        fDistance = std::min(Length(Sub(centreB, from)), Length(Sub(centreB, to)));
    return fDistance < fRadiusA + fRadiusB;
}

// Gives a place fRadius + 1 from the point, on the line through the point and the path's end. Of
// the two such places it takes the one nearer the start, so a piece goes back to the side it came
// from. With radius 16 the result is 17 pixels away.
AssemblePoint Halvix_MiniAssemble::PushOut(float fRadius, AssemblePoint from, AssemblePoint to, AssemblePoint point)
{
    AssemblePoint v = Sub(to, point);
    float fLength = Length(v);
    // When the path ends on the point itself the start gives the direction. If both coincide with
    // it there is no direction at all, and straight up is used.
    if (fLength <= 1e-7f) {
        v = Sub(from, point);
        fLength = Length(v);
    }
    if (fLength <= 1e-7f) return {point.x, point.y - (fRadius + 1.0f)};
    v = Scale(v, (fRadius + 1.0f) / fLength);
    const AssemblePoint a = Add(point, v), b = Sub(point, v);
    return Length(Sub(a, from)) <= Length(Sub(b, from)) ? a : b;
}

// Sweeps a strip 0.75 r to each side of the path and finds the first standing wall of ring k that
// it cuts. rfDistance gets the distance along the path to the nearest cut and is left alone when
// nothing is hit.
bool Halvix_MiniAssemble::WallCrossing(int k, float r, AssemblePoint from, AssemblePoint to, float& rfDistance) const
{
    const AssemblePoint d = Sub(to, from);
    const float fLength = Length(d);
    if (fLength <= 1e-7f) return false; // a resting piece sweeps no strip
    const AssemblePoint u = Scale(d, 1.0f / fLength);
    const AssemblePoint n = {-u.y, u.x};
    const float fHalf = 0.75f * r;
    const AssembleRing& ring = m_pRings[static_cast<size_t>(k)];
    bool bHit = false;
    for (int w = 0; w < ring.m_uiNumWalls; ++w) {
        const AssembleGate& wall = ring.m_pWalls[static_cast<size_t>(w)];
        if (!wall.m_bActive) continue;
        const float fAngle = 360.0f * static_cast<float>(w) / static_cast<float>(ring.m_uiNumWalls);
        // Wall w stands at w * 360 / count degrees, so wall 2 of ring 1's eight points to 90. The
        // tested line starts at the maze's centre, not at the inner ring; the caller's band test
        // keeps it from counting further in.
        const AssemblePoint c = {CENTRE_X, CENTRE_Y}, e = AtAngle(fAngle, ring.m_fRadius);
        const AssemblePoint wd = Scale(Sub(e, c), 1.0f / ring.m_fRadius);
        const AssemblePoint wn = {-wd.y * wall.m_fHalfWidth, wd.x * wall.m_fHalfWidth};
        // Both edges of the strip are tried against both faces of the wall, four tests in all, and
        // the smallest distance is kept. The first crossing found need not be the first one met.
        for (float fSide : {-1.0f, 1.0f}) {
            const AssemblePoint p0 = Add(from, Scale(n, fSide * fHalf)), p1 = Add(to, Scale(n, fSide * fHalf));
            for (float fWallSide : {-1.0f, 1.0f}) {
                float t;
                if (!SegmentsCross(p0, p1, Add(c, Scale(wn, fWallSide)), Add(e, Scale(wn, fWallSide)), t)) continue;
                const float fAt = t * fLength;
                if (!bHit || fAt < rfDistance) rfDistance = fAt;
                bHit = true;
            }
        }
    }
    return bHit;
}

// Answers whether a move touches a wall, a closed section or a pulse, and where the piece must
// then stand. Walls are decided first, then sections. RunningTick passes a real path;
// UpdateRunning passes the same point twice, so only sections and pulses can answer there.
bool Halvix_MiniAssemble::TouchesMaze(float r, AssemblePoint from, AssemblePoint to, AssemblePoint& rContact) const
{
    if (m_pRings.size() < RINGS) return false;
    const AssemblePoint d = Sub(to, from);
    const float fLength = Length(d);
    const AssemblePoint u = fLength > 1e-7f ? Scale(d, 1.0f / fLength) : AssemblePoint{0.0f, 0.0f};
    // Walls of rings 0 to 2 divide the band inside them; ring 3's wall is never tested.
    bool bWall = false;
    float fWallAt = 0.0f;
    // One point lies a radius ahead of the start and the other a radius behind the end. A band's
    // walls are tested when either is inside it, from the inner radius inclusive to the outer
    // exclusive. The nearest hit of the three bands wins.
    const float fLead = FromCentre(Add(from, Scale(u, r))), fTrail = FromCentre(Sub(to, Scale(u, r)));
    for (int k = 0; k < 3; ++k) {
        const float fOuter = m_pRings[static_cast<size_t>(k)].m_fRadius;
        const float fInner = m_pRings[static_cast<size_t>(k + 1)].m_fRadius;
        const bool bInBand = (fLead >= fInner && fLead < fOuter) || (fTrail >= fInner && fTrail < fOuter);
        float fAt = 0.0f;
        if (bInBand && WallCrossing(k, r, from, to, fAt) && (!bWall || fAt < fWallAt)) {
            fWallAt = fAt;
            bWall = true;
        }
    }
    if (bWall) {
        // On the approach side, clear of the wall line.
        rContact = Add(from, Scale(u, std::max(0.0f, fWallAt - (0.75f * r + 1.0f))));
        return true;
    }
    // Sections.
    const float d1 = FromCentre(from), d2 = FromCentre(to);
    // A ring counts as met once the piece comes within 0.75 r + 1 of it, 13 for r 16. A piece
    // resting 170 from the centre reaches 183 and so meets ring 1 at 180. PushOut's 17 pixels
    // clear this reach when the approach is straight along a radius.
    const float fReach = 0.75f * r + 1.0f;
    const bool bOutwards = d1 <= d2;
    for (int i = 0; i < RINGS; ++i) {
        // Rings are taken in the order the piece meets them, inner first going outwards and outer
        // first going inwards, so the first answer is the nearest barrier. A resting piece counts
        // as going outwards.
        const int k = bOutwards ? RINGS - 1 - i : i;
        const AssembleRing& ring = m_pRings[static_cast<size_t>(k)];
        const float R = ring.m_fRadius;
        const bool bMet = bOutwards ? (d1 - fReach < R && R <= d2 + fReach) : (d2 - fReach <= R && R < d1 + fReach);
        if (!bMet) continue;
        // P: where the path meets the circle (the nearest point of the circle when it does not cross it).
        AssemblePoint p = to;
        bool bFound = false;
        if (fLength > 1e-7f) {
            // With u of length 1 the crossings solve t*t + 2bt + c = 0. The smaller root is tried
            // first, so the path's first meeting with the circle is used, and roots off the path
            // are passed over.
            const AssemblePoint f = Sub(from, {CENTRE_X, CENTRE_Y});
            const float b = Dot(f, u), c = Dot(f, f) - R * R;
            const float fDisc = b * b - c;
            if (fDisc >= 0.0f) {
                const float fRoot = std::sqrt(fDisc);
                for (float t : {-b - fRoot, -b + fRoot})
                    if (!bFound && t >= 0.0f && t <= fLength) {
                        p = Add(from, Scale(u, t));
                        bFound = true;
                    }
            }
        }
        if (!bFound) {
            const float fFrom = FromCentre(p);
            const AssemblePoint centre = {CENTRE_X, CENTRE_Y};
            p = fFrom > 1e-7f ? Add(centre, Scale(Sub(p, centre), R / fFrom)) : AtAngle(0.0f, R);
        }
        // Half a section's arc length. For ring 0 that is pi * 247 / 16, about 48.5.
        const float fHalfArc = std::numbers::pi_v<float> * R / static_cast<float>(ring.m_uiNumSections);
        const bool bPulse = PulseAt(k, p);
        for (int s = 0; s < ring.m_uiNumSections; ++s) {
            const AssemblePoint sc =
                AtAngle((static_cast<float>(s) + 0.5f) * 360.0f / static_cast<float>(ring.m_uiNumSections), R);
            // P touches a section within r plus half its arc, less 2, of the section's middle:
            // 62.5 on ring 0 for r 16. In the middle of a single open gap the neighbours' middles
            // are about 96 away, so the piece passes; nearer the gap's edge a closed neighbour
            // catches it.
            if (Length(Sub(p, sc)) < r + fHalfArc - 2.0f &&
                (ring.m_pSections[static_cast<size_t>(s)].m_bActive || bPulse)) {
                rContact = PushOut(r, from, to, p);
                return true;
            }
        }
    }
    return false;
}

// --- set-up ---

void Halvix_MiniAssemble::BuildRings()
{
    m_pRings.assign(RINGS, AssembleRing());
    for (int k = 0; k < RINGS; ++k) {
        AssembleRing& ring = m_pRings[static_cast<size_t>(k)];
        ring.m_fRadius = kRadius[k];
        ring.m_uiNumSections = kSections[k];
        ring.m_uiNumWalls = kWalls[k];
        ring.m_pSections.assign(static_cast<size_t>(kSections[k]), AssembleGate());
        ring.m_pWalls.assign(static_cast<size_t>(kWalls[k]), AssembleGate());
    }
    const AssembleKeys& keys = AssembleKeys::Get();
    m_pPulses.assign(RINGS, AssemblePulse());
    for (int k = 0; k < RINGS; ++k) {
        m_pPulses[static_cast<size_t>(k)].m_uiElement = keys.pulse[k];
        m_pPulses[static_cast<size_t>(k)].m_uiImageElement = keys.pulseImage[k];
        m_pPulses[static_cast<size_t>(k)].m_uiGlowElement = keys.pulseGlow[k];
    }
}

void Halvix_MiniAssemble::Setup()
{
    SetUpScene("/TolvarTool/MiniGames/Assembly/Assembly", "MINIGAME_KROVAL_AS");
    AllocControls(0);
    BuildRings();
}

// Afterwards TouchesMaze finds no rings and answers false, and Start builds them again.
void Halvix_MiniAssemble::Release()
{
    VnAdventureGame_TolvarBase::Release();
    m_pRings.clear();
    m_pPulses.clear();
    m_Pieces.clear();
    m_Sockets.clear();
}

// Closes each section and wall and removes the discs. It has to run before BuildMaze, which only
// opens the listed sections and adds discs to those present. The pulses' active flags stay as they
// are; Start clears them beforehand.
void Halvix_MiniAssemble::ResetMaze()
{
    m_Pieces.clear();
    m_Sockets.clear();
    for (AssembleRing& ring : m_pRings) {
        for (AssembleGate& g : ring.m_pSections) g.m_bActive = 1;
        for (AssembleGate& g : ring.m_pWalls) g.m_bActive = 1;
    }
    for (AssemblePulse& p : m_pPulses) {
        p.m_fAngle = 0.0f;
        p.m_fSpeed = 0.0f;
    }
}

// The given point becomes the home while the piece itself begins at the maze's centre; Start moves
// visible pieces home. An unknown type becomes 0 because ShowOpening uses it as a texture index.
// Returns the new piece's index.
int Halvix_MiniAssemble::AddPiece(float x, float y, float fRadius, int iType)
{
    AssembleDisc piece = MakeDisc(CENTRE_X, CENTRE_Y, x, y, fRadius);
    piece.m_uiType = iType >= 0 && iType < PIECE_TYPES ? iType : 0;
    // Only three pieces have elements; more are played but not drawn.
    const size_t n = m_Pieces.size();
    if (n < 3) {
        piece.m_uiElement = AssembleKeys::Get().piece[n];
        piece.m_uiImageElement = AssembleKeys::Get().pieceImage[n];
    }
    m_Pieces.push_back(piece);
    return static_cast<int>(n);
}

// The reverse of AddPiece: the socket stands at the given point and the centre is stored as its
// home.
int Halvix_MiniAssemble::AddSocket(float x, float y, float fRadius)
{
    AssembleDisc socket = MakeDisc(x, y, CENTRE_X, CENTRE_Y, fRadius);
    const size_t n = m_Sockets.size();
    if (n < 3) socket.m_uiElement = socket.m_uiImageElement = AssembleKeys::Get().socket[n];
    m_Sockets.push_back(socket);
    return static_cast<int>(n);
}

// Stores the number only. Walls, pieces and sockets keep the old maze until Start runs BuildMaze.
// A refused number leaves the earlier choice, which keeps ShowOpening's texture indexes in range.
bool Halvix_MiniAssemble::SetCurrentMaze(int i)
{
    if (i < 0 || i >= MAZES) {
        VnLog("Halvix_MiniAssemble SetCurrentMaze: maze %d does not exist (0 to 2); ignored", i);
        return false;
    }
    m_uiMaze = i;
    return true;
}

// A gate that does not exist answers 0, the same as an open one, and nothing is logged.
int Halvix_MiniAssemble::GetGateActive(int iRing, int iGate, bool bWall) const
{
    if (!HasGate(iRing, iGate, bWall)) return 0;
    const AssembleRing& ring = m_pRings[static_cast<size_t>(iRing)];
    return (bWall ? ring.m_pWalls : ring.m_pSections)[static_cast<size_t>(iGate)].m_bActive;
}

// Any non-zero value is stored as 1. The change lasts until the next Start, which rebuilds the
// gates from the table.
bool Halvix_MiniAssemble::SetGateActive(int iRing, int iGate, bool bWall, int b)
{
    if (!HasGate(iRing, iGate, bWall)) {
        VnLog("Halvix_MiniAssemble %s: ring %d, %s %d is not in the running maze; ignored",
              bWall ? "SetWallActive" : "SetSectionActive", iRing, bWall ? "wall" : "section", iGate);
        return false;
    }
    AssembleRing& ring = m_pRings[static_cast<size_t>(iRing)];
    (bWall ? ring.m_pWalls : ring.m_pSections)[static_cast<size_t>(iGate)].m_bActive = b ? 1 : 0;
    return true;
}

bool Halvix_MiniAssemble::HasGate(int iRing, int iGate, bool bWall) const
{
    if (iRing < 0 || iRing >= static_cast<int>(m_pRings.size())) return false;
    const AssembleRing& ring = m_pRings[static_cast<size_t>(iRing)];
    return iGate >= 0 && iGate < (bWall ? ring.m_uiNumWalls : ring.m_uiNumSections);
}

// Expects ResetMaze to have closed everything and the rings and pulses to exist. The table's
// numbers are used as indexes unchecked, so each must fit its ring's count.
void Halvix_MiniAssemble::BuildMaze()
{
    struct Maze
    {
        // Mode 0 is won by bringing the pieces to the exit, mode 1 by filling the sockets inside
        // ring 0.
        int iMode;
        // Sections to open, by ring. In ring 0, sections 2 and 3 together open the arc from 45 to
        // 90 degrees.
        std::vector<int> open[4];
        std::vector<int> walls[3];
        std::vector<int> pulses;    // ring, start angle, speed
        std::vector<float> pieces;  // x, y, type
        std::vector<float> sockets; // x, y
    };
    static const Maze s_aMazes[3] = {
        {0,
         {{2, 3}, {0, 5, 6, 10, 13, 14, 15}, {1, 2, 4}, {3}},
         {{1, 6, 11, 15}, {0, 2, 3, 5, 7}, {1, 3}},
         {3, 0, 100},
         {640.0f, 360.0f, 0.0f},
         {640.0f, 360.0f}},
        {1,
         {{2, 3}, {4, 5, 6, 7, 9, 10, 14}, {1, 3, 4, 6}, {1, 3}},
         {{5, 8, 10, 14}, {2, 3, 4, 5, 7}, {1, 3}},
         {1, 180, 100, 2, 0, -100},
         {875.0f, 249.0f, 1.0f, 875.0f, 281.0f, 2.0f},
         {610.0f, 568.0f, 470.0f, 240.0f}},
        {1,
         {{2, 3}, {1, 2, 4, 8, 11, 12, 14}, {1, 3, 4, 6}, {0, 1, 2, 3}},
         {{2, 4, 8, 12, 15}, {1, 2, 4, 5, 6, 7}, {0, 1, 2, 3}},
         {1, 0, 100, 2, 180, -100, 3, 0, 100},
         {875.0f, 249.0f, 3.0f, 888.8563f, 273.0f, 4.0f, 861.1436f, 273.0f, 5.0f},
         {670.0f, 575.0f, 590.0f, 155.0f, 515.0f, 440.0f}},
    };
    const Maze& m = s_aMazes[m_uiMaze >= 0 && m_uiMaze < MAZES ? m_uiMaze : 0];
    m_uiMode = m.iMode;
    for (int k = 0; k < RINGS; ++k)
        for (int s : m.open[k]) m_pRings[static_cast<size_t>(k)].m_pSections[static_cast<size_t>(s)].m_bActive = 0;
    // Every wall of rings 0 to 2 stands except those listed as standing: the list is the whole set.
    for (int k = 0; k < 3; ++k) {
        for (AssembleGate& g : m_pRings[static_cast<size_t>(k)].m_pWalls) g.m_bActive = 0;
        for (int w : m.walls[k]) m_pRings[static_cast<size_t>(k)].m_pWalls[static_cast<size_t>(w)].m_bActive = 1;
    }
    // Numbers are read in threes, and an incomplete last group would be dropped. {1, 180, 100, 2,
    // 0, -100} starts ring 1's pulse at 180 degrees clockwise and ring 2's at 0 the other way.
    for (size_t i = 0; i + 3 <= m.pulses.size(); i += 3) {
        AssemblePulse& p = m_pPulses[static_cast<size_t>(m.pulses[i])];
        p.m_bActive = 1;
        p.m_fAngle = static_cast<float>(m.pulses[i + 1]);
        p.m_fSpeed = static_cast<float>(m.pulses[i + 2]);
    }
    m_fExitX = 875.0f;
    m_fExitY = 265.0f;
    m_fExitRadius = 32.0f;
    // The radius 16 is also the offset UpdateRunning draws pieces with, and the sockets' 24 is the
    // one in ShowOpening; change them together. Mazes 1 and 2 start their pieces in the resting
    // places UpdateRunning works out for the exit, so they lie still.
    for (size_t i = 0; i + 3 <= m.pieces.size(); i += 3)
        AddPiece(m.pieces[i], m.pieces[i + 1], 16.0f, static_cast<int>(m.pieces[i + 2]));
    for (size_t i = 0; i + 2 <= m.sockets.size(); i += 2) AddSocket(m.sockets[i], m.sockets[i + 1], 24.0f);
}

// The order matters: rings must exist before ResetMaze closes them, and ResetMaze must come before
// BuildMaze opens gates and adds discs. The last loop then takes visible pieces from the centre,
// where AddPiece put them, to their homes.
void Halvix_MiniAssemble::Start()
{
    VnAdventureGame_MiniGameBase::Start();
    m_iPadPiece = -1;
    m_iHeldPiece = -1;
    m_iDragging = 0;
    m_iRequestedSelection = m_iSelection = 0;
    m_uiMode = 0;
    if (m_pRings.size() < RINGS) BuildRings();
    // A new start has no pulse running from the last one.
    for (AssemblePulse& p : m_pPulses) p.m_bActive = 0;
    ResetMaze();
    BuildMaze();
    for (AssembleDisc& piece : m_Pieces)
        if (piece.m_bVisible) {
            piece.m_fX = piece.m_fHomeX;
            piece.m_fY = piece.m_fHomeY;
            piece.m_bMoving = 0;
        }
    PlaySound(SOUND_HUM, true);
}

// Dresses the scene for the chosen maze from the discs and pulses BuildMaze set up. The mazes
// share the elements and use one to three pieces, so the elements are hidden first and those in
// play shown again.
void Halvix_MiniAssemble::ShowOpening()
{
    const AssembleKeys& k = AssembleKeys::Get();
    const int iMaze = m_uiMaze;
    for (int i = 0; i < 3; ++i) {
        if (i == iMaze)
            ShowElement(k.art[i]);
        else
            HideElement(k.art[i]);
    }
    ToolSetTextureByHash(k.maze, k.mazeTexture[iMaze]);
    ToolSetTextureByHash(k.glow, k.mazeTexture[iMaze]);
    for (uint32_t ui : k.piece) HideElement(ui);
    for (const AssembleDisc& p : m_Pieces) {
        if (!p.m_bVisible || !p.m_uiElement) continue;
        ShowElement(p.m_uiElement);
        ToolSetTextureByHash(p.m_uiImageElement, k.pieceTexture[p.m_uiType]);
    }
    for (uint32_t ui : k.socket) HideElement(ui);
    for (const AssembleDisc& s : m_Sockets) {
        if (!s.m_bVisible || !s.m_uiElement) continue;
        ShowElement(s.m_uiElement);
        ToolSetTextureByHash(s.m_uiElement, k.socketTexture[iMaze]);
        SetPosition(s.m_uiElement, (s.m_fX - 24.0f) / 1280.0f, (s.m_fY - 24.0f) / 720.0f);
    }
    for (const AssemblePulse& p : m_pPulses) {
        // An active pulse only gets its textures here; UpdateRunning shows it once it moves.
        if (p.m_bActive) {
            ToolSetTextureByHash(p.m_uiImageElement, k.pulseTexture[iMaze]);
            ToolSetTextureByHash(p.m_uiGlowElement, k.pulseTexture[iMaze]);
        } else {
            HideElement(p.m_uiElement);
        }
    }
}

// Leaves m_iPadPiece alone, so the next pad press tries the same piece first.
void Halvix_MiniAssemble::LetGo()
{
    m_iHeldPiece = -1;
    m_iDragging = 0;
}

// In mode 1 a piece whose centre is inside a socket cannot be taken again. RunningTick asks this
// for the pad only.
bool Halvix_MiniAssemble::Takeable(const AssembleDisc& piece) const
{
    if (m_uiMode != 1) return true;
    for (const AssembleDisc& s : m_Sockets)
        if (Length(Sub({piece.m_fX, piece.m_fY}, {s.m_fX, s.m_fY})) <= s.m_fRadius) return false;
    return true;
}

// On the pad the cursor jumps to the piece, because there the cursor itself is the drag target.
// Without that, the next drag would sweep the piece from its place to wherever the cursor was. The
// index must be valid.
void Halvix_MiniAssemble::Take(int iPiece)
{
    m_iHeldPiece = m_iPadPiece = iPiece;
    m_iDragging = 1;
    const AssembleDisc& p = m_Pieces[static_cast<size_t>(iPiece)];
    if (PadMode()) {
        m_fCursorX = p.m_fX;
        m_fCursorY = p.m_fY;
    }
    PlaySound(SOUND_PICKUP, false);
}

// Moves the cursor, then either drags the held piece, drops it, or looks for one to take. It tests
// whether select is down, not whether it was just pressed, so a held button brought over a piece
// takes it too.
void Halvix_MiniAssemble::RunningTick()
{
    const bool bPad = PadMode();
    if (!bPad) {
        // The input runs to 1000 across the screen: 500 becomes x 640.
        m_fCursorX = GetInput().m_fCursorX * 0.001f * 1280.0f;
        m_fCursorY = GetInput().m_fCursorY * 0.001f * 720.0f;
    } else {
        const VnScreenInput& in = GetInput();
        float fAxisX = in.m_bPadPresent ? in.m_afStick[0] : 0.0f;
        float fAxisY = in.m_bPadPresent ? in.m_afStick[1] : 0.0f;
        // The arrow keys stand in for the stick.
        fAxisX += (IsKeyHeld(KEY_RIGHT) ? 1.0f : 0.0f) - (IsKeyHeld(KEY_LEFT) ? 1.0f : 0.0f);
        fAxisY += (IsKeyHeld(KEY_UP) ? 1.0f : 0.0f) - (IsKeyHeld(KEY_DOWN) ? 1.0f : 0.0f);
        // Full deflection moves the cursor 5 pixels a tick, and stick and arrow key together 10. Y
        // is negated because up is positive here while screen y grows downwards.
        m_fStickX = fAxisX * 5.0f;
        m_fStickY = -fAxisY * 5.0f;
        m_fCursorX += m_fStickX;
        m_fCursorY += m_fStickY;
    }
    const bool bHeld = AnySelectHeld();
    if (m_iDragging) {
        if (bHeld) {
            if (m_iHeldPiece < 0) return;
            AssembleDisc& piece = m_Pieces[static_cast<size_t>(m_iHeldPiece)];
            const AssemblePoint from = {piece.m_fX, piece.m_fY};
            // The pointer keeps the offset at which it took hold, so the piece does not jump to
            // centre itself under it.
            const AssemblePoint to = bPad ? AssemblePoint{m_fCursorX, m_fCursorY}
                                          : AssemblePoint{m_fCursorX - m_fGrabX, m_fCursorY - m_fGrabY};
            AssemblePoint contact;
            // Tested before the move is stored, on the whole path, so a fast drag cannot jump
            // across a wall between two ticks.
            if (TouchesMaze(piece.m_fRadius, from, to, contact)) {
                piece.m_fX = contact.x;
                piece.m_fY = contact.y;
                Fail();
                LetGo();
                return;
            }
            for (size_t j = 0; j < m_Pieces.size(); ++j) {
                const AssembleDisc& other = m_Pieces[j];
                if (static_cast<int>(j) == m_iHeldPiece || !other.m_bVisible) continue;
                if (!PathMeetsDisc(piece.m_fRadius, other.m_fRadius, from, to, {other.m_fX, other.m_fY})) continue;
                // Another piece blocks without failing the run. The held one is set on its own
                // side with the centres 33 apart for two radii of 16, one pixel clear of touching.
                const AssemblePoint stop =
                    PushOut(piece.m_fRadius + other.m_fRadius, from, from, {other.m_fX, other.m_fY});
                piece.m_fX = stop.x;
                piece.m_fY = stop.y;
                // The cursor or pointer is put back with the piece. Otherwise it would run on
                // behind the blocking piece, and the next path would start from a target already
                // past it.
                if (bPad) {
                    m_fCursorX = stop.x;
                    m_fCursorY = stop.y;
                } else {
                    MovePointer(stop.x + m_fGrabX, stop.y + m_fGrabY);
                }
                return;
            }
            piece.m_fX = to.x;
            piece.m_fY = to.y;
        } else {
            PlaySound(SOUND_DROP, false);
            LetGo();
        }
        return;
    }
    if (!bHeld) return;
    if (!bPad) {
        for (size_t i = 0; i < m_Pieces.size(); ++i) {
            const AssembleDisc& p = m_Pieces[i];
            if (!p.m_bVisible || Length(Sub({m_fCursorX, m_fCursorY}, {p.m_fX, p.m_fY})) > p.m_fRadius) continue;
            m_fGrabX = m_fCursorX - p.m_fX;
            m_fGrabY = m_fCursorY - p.m_fY;
            Take(static_cast<int>(i));
            return;
        }
        return;
    }
    if (m_iPadPiece >= 0 && m_iPadPiece < static_cast<int>(m_Pieces.size())) {
        const AssembleDisc& p = m_Pieces[static_cast<size_t>(m_iPadPiece)];
        // In mode 0 a piece lying in the exit is done with, so the pad forgets it instead of
        // taking it out again.
        const bool bCollected = m_uiMode == 0 && Length(Sub({p.m_fX, p.m_fY}, {m_fExitX, m_fExitY})) <= m_fExitRadius;
        if (bCollected) {
            m_iPadPiece = -1;
        } else if (Takeable(p)) {
            Take(m_iPadPiece);
            return;
        }
    }
    for (size_t i = 0; i < m_Pieces.size(); ++i)
        if (Takeable(m_Pieces[i])) Take(static_cast<int>(i));
}

// Order matters within an update: contacts first, then glides, then the win check on the new
// positions, and the pulses last.
void Halvix_MiniAssemble::UpdateRunning()
{
    const AssembleKeys& k = AssembleKeys::Get();
    // On average one update in a hundred plays one of eight consecutive spark sounds.
    if (Rand() % 100 == 0) PlaySound(SOUND_SPARKS01 + Rand() % 8, false);
    bool bHand = false;
    if (!PadMode() && m_iHeldPiece < 0)
        for (const AssembleDisc& p : m_Pieces)
            if (Length(Sub({m_fCursorX, m_fCursorY}, {p.m_fX, p.m_fY})) <= p.m_fRadius) bHand = true;
    SetPointerHand(bHand);
    const size_t n = m_Pieces.size();
    for (size_t i = 0; i < n; ++i) {
        AssembleDisc& p = m_Pieces[i];
        if (p.m_bVisible && p.m_uiElement)
            SetPosition(p.m_uiElement, (p.m_fX - 16.0f) / 1280.0f, (p.m_fY - 16.0f) / 720.0f);
        AssemblePoint contact;
        // Start and end are the same point, so walls are not tested. This is what catches a pulse
        // running over a piece that waits in an open section.
        if (TouchesMaze(p.m_fRadius, {p.m_fX, p.m_fY}, {p.m_fX, p.m_fY}, contact)) {
            p.m_fX = contact.x;
            p.m_fY = contact.y;
            Fail();
            LetGo();
        }
        // Read after the contact test, because LetGo may just have released this piece.
        const bool bHeldHere = static_cast<int>(i) == m_iHeldPiece;
        const float fFromCentre = FromCentre({p.m_fX, p.m_fY});
        const bool bNearExit = Length(Sub({p.m_fX, p.m_fY}, {853.0f, 280.0f})) <= 90.0f;
        const bool bInExit = Length(Sub({p.m_fX, p.m_fY}, {m_fExitX, m_fExitY})) <= m_fExitRadius;
        // Leaving ring 0 away from the exit's surroundings sends a piece to the exit, and takes it
        // out of the hand if held. A piece lying loose in the exit is likewise sent to its resting
        // place.
        if ((fFromCentre > 247.0f && !bNearExit) || (bInExit && !bHeldHere)) {
            if (bHeldHere) LetGo();
            AssemblePoint target = {m_fExitX, m_fExitY};
            // Several pieces share the exit on a circle of 32 - 16 = 16 pixels, spaced evenly by
            // index. With three, piece 1 goes to 120 degrees, about (888.86, 273). A single piece
            // goes to the middle.
            if (n > 1) {
                const float fAngle = 360.0f * static_cast<float>(i) / static_cast<float>(n) * kRadians;
                const float fDistance = m_fExitRadius - p.m_fRadius;
                target = {m_fExitX + fDistance * std::sin(fAngle), m_fExitY - fDistance * std::cos(fAngle)};
            }
            p.m_fTargetX = target.x;
            p.m_fTargetY = target.y;
            if (target.x != p.m_fX || target.y != p.m_fY) p.m_bMoving = 1;
        }
        if (p.m_bMoving) {
            const AssemblePoint d = Sub({p.m_fTargetX, p.m_fTargetY}, {p.m_fX, p.m_fY});
            const float fLength = Length(d);
            // The glide covers one pixel an update and lands exactly on the target at the end. The
            // socket check below compares positions for equality and depends on this.
            if (fLength <= 1.0f) {
                p.m_fX = p.m_fTargetX;
                p.m_fY = p.m_fTargetY;
                p.m_bMoving = 0;
            } else {
                p.m_fX += d.x / fLength;
                p.m_fY += d.y / fLength;
            }
        }
    }
    // Fail may have ended the running phase in the loop above; the same update must not go on to
    // succeed.
    if (m_iPhase != MINIGAME_PHASE_RUNNING) return;
    bool bSolved = true;
    for (const AssembleDisc& s : m_Sockets) {
        int iCount = 0;
        for (size_t i = 0; i < n; ++i) {
            AssembleDisc& p = m_Pieces[i];
            if (static_cast<int>(i) == m_iHeldPiece) continue;
            const float fDistance = Length(Sub({p.m_fX, p.m_fY}, {s.m_fX, s.m_fY}));
            if (fDistance > s.m_fRadius) continue;
            // A piece counts when it sits exactly on the socket and has stopped. One merely inside
            // the radius is set gliding there, and a held piece is left alone.
            if (p.m_fX == s.m_fX && p.m_fY == s.m_fY) {
                if (!p.m_bMoving) ++iCount;
            } else {
                // Asked again every frame of the glide: the drop sound repeats until the piece sits.
                p.m_fTargetX = s.m_fX;
                p.m_fTargetY = s.m_fY;
                p.m_bMoving = 1;
                PlaySound(SOUND_HOLE, false);
            }
        }
        // Each socket within ring 0 needs exactly one seated piece, so two on one socket do not
        // solve the maze. Sockets further out are not required.
        if (m_uiMode == 1 && FromCentre({s.m_fX, s.m_fY}) <= 247.0f && iCount != 1) bSolved = false;
    }
    // In mode 0 the last piece must be released as well as inside the exit.
    if (m_uiMode == 0) {
        if (m_iHeldPiece >= 0) bSolved = false;
        for (const AssembleDisc& p : m_Pieces)
            if (Length(Sub({p.m_fX, p.m_fY}, {m_fExitX, m_fExitY})) > m_fExitRadius) bSolved = false;
    }
    if (bSolved) {
        Succeed();
        return;
    }
    for (AssemblePulse& pulse : m_pPulses) {
        if (!pulse.m_bActive) continue;
        // fmod keeps the sign, so a pulse turning backwards can go below 0: -1 becomes 359.
        // PulseAt compares with AngleOf and needs the same 0 to 360 range.
        pulse.m_fAngle = std::fmod(pulse.m_fAngle + pulse.m_fSpeed * m_fFrameStep, 360.0f);
        if (pulse.m_fAngle < 0.0f) pulse.m_fAngle += 360.0f;
        ShowElement(pulse.m_uiElement);
        // The angle sets the animation's position as a fraction of the loop, so 90 degrees shows
        // it a quarter of the way through.
        ToolSetAnimPosByHash(pulse.m_uiElement, TolvarHash("LOOP_START"), TolvarHash("LOOP_END"),
                             pulse.m_fAngle / 360.0f);
    }
    (void)k;
}

// Restarts the maze glow whenever it has run out, whatever the phase.
void Halvix_MiniAssemble::Update()
{
    VnAdventureGame_MiniGameBase::Update();
    // Before its package is in the glow has no element yet: asking it to play would only log that it is missing.
    if (!IsLoaded()) return;
    const uint32_t uiLoop = AssembleKeys::Get().mazeLoop;
    if (IsFinished(uiLoop)) PlayOnce(uiLoop, "GLOW_START", "GLOW_END");
}

// Starts the finish light that UpdateFinishing waits for. The zero delay leaves no further wait
// before the result.
void Halvix_MiniAssemble::Succeed()
{
    PlayOnce(AssembleKeys::Get().finish, "ON_START", "ON_END", 1);
    m_fResultDelay = 0.0f;
    VnAdventureGame_MiniGameBase::Succeed();
}

// Sets the delay UpdateResult waits out before the result is reported. Reached from a drag and
// from the resting test; both callers let go of the piece themselves.
void Halvix_MiniAssemble::Fail()
{
    PlaySound(SOUND_SURGE_SHORT, false);
    m_fResultDelay = 2.0f;
    VnAdventureGame_MiniGameBase::Fail();
}

// Holds the phase until the finish light has played out, then hands over to UpdateResult.
void Halvix_MiniAssemble::UpdateFinishing()
{
    if (IsFinished(AssembleKeys::Get().finish)) m_iPhase = MINIGAME_PHASE_RESULT;
}

// Nothing is reported while the delay runs. When RetryOrClose answers true the choice falls back
// to maze 0, so another maze must be chosen again with SetCurrentMaze.
void Halvix_MiniAssemble::UpdateResult()
{
    if (ResultDelayRunning()) return;
    ReportResult();
    if (RetryOrClose()) m_uiMaze = 0;
}
