// The assemble game, a live-wire puzzle: a circular maze of four rings,
// divided by radial walls and closed ring sections and swept by rotating
// pulses; the player drags disc-shaped pieces out of the maze to a collection
// area, or into its sockets. A piece that touches a wall, a closed section or
// a pulse shorts out and the game fails.
//
// Geometry: the 1280 x 720 layout around the maze centre (640, 360); angles
// in degrees clockwise from straight up (the point at angle a and distance d
// from c is (c.x + d sin a, c.y - d cos a)).
#pragma once

#include <cstdint>
#include <vector>

#include "game/minigames/VnAdventureGame_MiniGameBase.h"

struct AssembleGate
{
    float m_fHalfWidth = 1.0f;
    int m_bActive = 1;
};

struct AssembleRing
{
    int m_uiNumWalls = 0;
    int m_uiNumSections = 0;
    float m_fRadius = 0.0f;
    std::vector<AssembleGate> m_pWalls;
    std::vector<AssembleGate> m_pSections;
};

struct AssemblePulse
{
    int m_bActive = 0;
    float m_fAngle = 0.0f;
    float m_fSpeed = 0.0f;
    uint32_t m_uiElement = 0;
    uint32_t m_uiImageElement = 0;
    uint32_t m_uiGlowElement = 0;
};

struct AssembleDisc
{
    float m_fX = 0.0f, m_fY = 0.0f;
    float m_fHomeX = 0.0f, m_fHomeY = 0.0f;
    float m_fTargetX = 0.0f, m_fTargetY = 0.0f;
    float m_fRadius = 0.0f;
    int m_bVisible = 1;
    int m_bMoving = 0;
    uint32_t m_uiElement = 0;
    uint32_t m_uiImageElement = 0;
    int m_uiType = 0;
};

struct AssemblePoint
{
    float x = 0.0f;
    float y = 0.0f;
};

class Halvix_MiniAssemble : public VnAdventureGame_MiniGameBase
{
public:
    static constexpr int kKind = 4; // its place in VnMiniGames (game/minigames/VnMiniGames.h)
    static constexpr const char* kScriptClass = "Halvix_MiniAssemble";
    static constexpr const char* kScriptGetter = "GetAssembleMiniGame";
    static constexpr int RINGS = 4;
    static constexpr int MAZES = 3;
    static constexpr int PIECE_TYPES = 6;
    static constexpr float CENTRE_X = 640.0f;
    static constexpr float CENTRE_Y = 360.0f;

    Halvix_MiniAssemble();

    void Update() override;
    void Setup() override;
    void Release() override;
    void ShowOpening() override;
    void UpdateRunning() override;
    void UpdateFinishing() override;
    void UpdateResult() override;
    void Fail() override;
    void Succeed() override;
    void Start() override;
    void RunningTick() override;

    // --- maze geometry and contact tests ---
    static float AngleOf(float x, float y);
    bool PulseAt(int iRing, AssemblePoint p) const;
    // Whether a piece of radius r moving from `from` to `to` touches the maze; where it stops if so.
    bool TouchesMaze(float r, AssemblePoint from, AssemblePoint to, AssemblePoint& rContact) const;
    static bool PathMeetsDisc(float fRadiusA, float fRadiusB, AssemblePoint from, AssemblePoint to,
                              AssemblePoint centreB);
    static AssemblePoint PushOut(float fRadius, AssemblePoint from, AssemblePoint to, AssemblePoint point);
    // Four rings (radii 247, 180, 114, 50) with every section closed and every wall standing, and four pulses.
    void BuildRings();

    // --- the script's methods (indices checked; a bad one reported and ignored) ---
    int AddPiece(float x, float y, float fRadius, int iType);
    int AddSocket(float x, float y, float fRadius);
    void ResetMaze();
    int GetMode() const { return m_uiMode; }
    void SetMode(int i) { m_uiMode = i == 1 ? 1 : 0; }
    int GetCurrentMaze() const { return m_uiMaze; }
    bool SetCurrentMaze(int i);
    int GetSectionActive(int iRing, int iSection) const { return GetGateActive(iRing, iSection, false); }
    bool SetSectionActive(int iRing, int iSection, int b) { return SetGateActive(iRing, iSection, false, b); }
    int GetWallActive(int iRing, int iWall) const { return GetGateActive(iRing, iWall, true); }
    bool SetWallActive(int iRing, int iWall, int b) { return SetGateActive(iRing, iWall, true, b); }

    std::vector<AssembleRing> m_pRings;
    std::vector<AssembleDisc> m_Pieces;
    std::vector<AssembleDisc> m_Sockets;
    int m_iHeldPiece = -1;
    int m_iPadPiece = -1;
    float m_fCursorX = 640.0f;
    float m_fCursorY = 360.0f;
    float m_fGrabX = 0.0f;
    float m_fGrabY = 0.0f;
    float m_fStickX = 0.0f;
    float m_fStickY = 0.0f;
    float m_fExitX = 875.0f;
    float m_fExitY = 265.0f;
    int m_uiMode = 0;
    int m_uiMaze = 0;
    float m_fExitRadius = 32.0f;
    std::vector<AssemblePulse> m_pPulses;

    // Its script methods, bound by the script library (VnMiniGames.h).
    template <class TBind>
    static void BindScriptMethods(TBind& b)
    {
        using G = typename TBind::This;
        b.Add("GetMode", [](G g) { return g->GetMode(); });
        b.Add("SetMode", [](G g, int32_t i) { g->SetMode(i); });
        b.Add("GetSectionActive", [](G g, int32_t r, int32_t s) { return g->GetSectionActive(r, s); });
        b.Add("SetSectionActive", [](G g, int32_t r, int32_t s, int32_t on) {
            if (!g->SetSectionActive(r, s, on)) TBind::Refuse("SetSectionActive", s);
        });
        b.Add("GetWallActive", [](G g, int32_t r, int32_t w) { return g->GetWallActive(r, w); });
        b.Add("SetWallActive", [](G g, int32_t r, int32_t w, int32_t on) {
            if (!g->SetWallActive(r, w, on)) TBind::Refuse("SetWallActive", w);
        });
        b.Add("AddItem", [](G g, float x, float y, float fRadius, int32_t iType) {
            if (TBind::FloatIn("AddItem", fRadius, 1.0f, 200.0f)) g->AddPiece(x, y, fRadius, iType);
        });
        b.Add("AddHole", [](G g, float x, float y, float fRadius) {
            if (TBind::FloatIn("AddHole", fRadius, 1.0f, 200.0f)) g->AddSocket(x, y, fRadius);
        });
        b.Add("ResetConditions", [](G g) { g->ResetMaze(); });
        b.Add("GetCurrentMaze", [](G g) { return g->GetCurrentMaze(); });
        b.Add("SetCurrentMaze", [](G g, int32_t i) {
            if (!g->SetCurrentMaze(i)) TBind::Refuse("SetCurrentMaze", i);
        });
    }

private:
    // The game's sounds, by their index in its bank.
    static constexpr int SOUND_DROP = 44;
    static constexpr int SOUND_HOLE = 45;
    static constexpr int SOUND_HUM = 46;
    static constexpr int SOUND_PICKUP = 47;
    static constexpr int SOUND_SPARKS01 = 48;
    static constexpr int SOUND_SURGE_SHORT = 56;

    void BuildMaze();
    // A ring's section or wall (bWall): whether both indices are in the maze, and its switch read or set.
    bool HasGate(int iRing, int iGate, bool bWall) const;
    int GetGateActive(int iRing, int iGate, bool bWall) const;
    bool SetGateActive(int iRing, int iGate, bool bWall, int b);
    void LetGo();
    bool Takeable(const AssembleDisc& piece) const;
    void Take(int iPiece);
    bool WallCrossing(int iRing, float r, AssemblePoint from, AssemblePoint to, float& rfDistance) const;
};
