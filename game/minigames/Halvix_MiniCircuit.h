// The circuit-board puzzle: coloured wire sources sit on a board of cells with
// components; the player drags wires cell by cell from a source until every
// colour is joined, through bridges and fuses where the board asks for it,
// without overheating a heat sensor and without blowing a fuse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/minigames/CircuitData.h"
#include "game/minigames/VnAdventureGame_MiniGameBase.h"

struct CircuitCellAnim
{
    int x = 0;
    int y = 0;
    const uint32_t* m_puiFrames = nullptr;
    int m_iFrame = 0;
    int m_iFrameTime = 0;
    int m_iFrameCount = 0;
    int m_iCounter = 0;
    int m_bLoop = 0;
};

class Halvix_MiniCircuit : public VnAdventureGame_MiniGameBase
{
public:
    static constexpr int kKind = 3; // its place in VnMiniGames (game/minigames/VnMiniGames.h)
    static constexpr const char* kScriptClass = "Halvix_MiniCircuit";
    static constexpr const char* kScriptGetter = "GetCircuitMiniGame";
    // Reads a data file whole; false when it cannot be opened. The game reads
    // through the file manager (pack files, then the disk); tests put their own in.
    using FileReader = bool (*)(const char* pcPath, std::string& out);
    static void SetFileReader(FileReader pfn);

    Halvix_MiniCircuit();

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

    int LoadComponentTypes();
    int LoadBoard(unsigned uiBoard);
    int FindComponentAt(int x, int y) const;
    // The wire index and the kind: 0 terminal, 1 inside a path, 2 a path's last cell; -1 none.
    int FindWireAt(int x, int y, int* piKind = nullptr) const;
    bool CanExtend(int x, int y) const;
    void ClearCell(int x, int y);
    void StartCellAnim(int x, int y, const uint32_t* puiFrames, int iFirst, int iFrameTime, int iCount, int iCounter,
                       int bLoop);
    void LightColour(int iWire);
    void Disconnect(int iWire);
    void DrawWire(int iWire);
    // The board's rules of one running frame without the pointer: terminals, components, retracting, success.
    void StepRules();

    unsigned GetBoard() const { return m_uiBoard; }
    void SetBoard(unsigned ui) { m_uiBoard = ui; }
    unsigned GetBackground() const { return m_uiBackground; }
    void SetBackground(unsigned ui) { m_uiBackground = ui; }
    unsigned GetText() const { return m_uiText; }
    void SetText(unsigned ui) { m_uiText = ui; }

    // The image a cell shows (texture hash) and its mirroring, as the game last set them.
    uint32_t CellImage(int x, int y) const { return m_auiCellImage[x][y]; }
    int CellScaleX(int x, int y) const { return m_aiCellScale[x][y][0]; }
    int CellScaleY(int x, int y) const { return m_aiCellScale[x][y][1]; }
    // The texture hash of a wire image ("wire_<set>_<image>.tga"), set 0 "blank", 1-5 the colours.
    static uint32_t WireImage(int iSet, int iImage);
    // The layout point of a cell's centre (1280 x 720).
    float CellCentreX(int x) const;
    float CellCentreY(int y) const;

    std::vector<CircuitComponent> m_types;
    CircuitBoard m_board;
    std::vector<CircuitCellAnim> m_anims;
    int m_bDrawing = 0;
    int m_bTypesLoaded = 0;
    unsigned m_uiBoard = 0;
    unsigned m_uiBackground = 0;
    unsigned m_uiText = 0;
    int m_iCursorX = 0;
    int m_iCursorY = 0;
    int m_iDrawnWire = -1;
    float m_fRetractStep = 0.1f;
    float m_fRetractTimer = 0.0f;
    float m_fFinishDelay = 0.0f;
    float m_fLastMouseX = 0.0f;
    float m_fLastMouseY = 0.0f;
    int m_abColourPresent[CIRCUIT_COLOURS] = {};
    int m_bAnimating = 0;

    // Its script methods, bound by the script library (VnMiniGames.h).
    template <class TBind>
    static void BindScriptMethods(TBind& b)
    {
        using G = typename TBind::This;
        b.Add("GetBoard", [](G g) { return g->GetBoard(); });
        b.Add("SetBoard", [](G g, uint32_t ui) {
            if (ui <= 1 || TBind::Refuse("SetBoard", ui)) g->SetBoard(ui);
        });
        b.Add("GetBackground", [](G g) { return g->GetBackground(); });
        b.Add("SetBackground", [](G g, uint32_t ui) { g->SetBackground(ui); });
        b.Add("GetText", [](G g) { return g->GetText(); });
        b.Add("SetText", [](G g, uint32_t ui) { g->SetText(ui); });
    }

protected:
    void OnRunEnded() override;

private:
    // The game's sounds, by their index in its bank.
    static constexpr int SOUND_GRAB = 39;
    static constexpr int SOUND_SUCCESS = 40;
    static constexpr int SOUND_DISCONNECT = 41;
    static constexpr int SOUND_MOVE = 42;

    void SetCellImage(int x, int y, uint32_t uiImage, int iScaleX, int iScaleY);
    // A colour's components signal its link made (bOn: its LEDs lit, its buzzers sounding) or broken.
    void SignalColour(int iColour, bool bOn);
    void StepWire(int x, int y);
    void CellUnderMouse(int& rx, int& ry) const;
    void MovePointerTo(int x, int y);
    bool IsLive(int iWire) const;
    uint32_t m_auiCellImage[CIRCUIT_GRID_COLUMNS][CIRCUIT_GRID_ROWS] = {};
    int m_aiCellScale[CIRCUIT_GRID_COLUMNS][CIRCUIT_GRID_ROWS][2] = {};
};
