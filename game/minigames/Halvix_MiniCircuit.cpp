/*
 * Runs a wiring puzzle on a grid, where coloured wires are dragged from terminal to terminal,
 * through gates and past heat sensors. Start reads the component types first and then the board
 * that refers to them; RunningTick turns pad or mouse input into single steps, which CanExtend
 * allows and StepWire carries out; StepRules then judges the board, and Update plays the cell
 * animations and draws the wires. They share m_board, where wires, gates and links refer to one
 * another by index, so the lists must keep their order during a run. A drag lives in m_bDrawing
 * and m_iDrawnWire, and a wire's path begins with its own terminal's cell.
 */
#include "game/minigames/Halvix_MiniCircuit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "core/log/VnLog.h"
#include "core/object/VnNodeCast.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "game/ui/screens/VnScreenLabels.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManagerBase.h"

namespace
{
// These values index kImages and the second dimension of CircuitKeys::wire, so a new entry needs
// its string at the same position in kImages.
enum WireImageIndex : int
{
    IMG_START01 = 0,
    IMG_START02_HORIZ,
    IMG_START02_VERT,
    IMG_END_HORIZ,
    IMG_END_VERT,
    IMG_HORIZ,
    IMG_VERT,
    IMG_BL,
    IMG_BR,
    IMG_TL,
    IMG_TR,
    IMG_EXPOSED_HORIZ,
    IMG_EXPOSED_VERT,
    IMG_FUSE_HORIZ,
    IMG_FUSE_VERT,
    IMG_FUSE_CONNECTED_HORIZ,
    IMG_FUSE_CONNECTED_VERT,
    IMG_CORNER_HORIZ_DOWN_LEFT,
    IMG_CORNER_HORIZ_DOWN_RIGHT,
    IMG_CORNER_HORIZ_UP_LEFT,
    IMG_CORNER_HORIZ_UP_RIGHT,
    IMG_CORNER_VERT_DOWN,
    IMG_CORNER_VERT_UP,
    IMG_COUNT
};

// Entry 0 is the set for no colour and colour c uses entry c + 1, as SetOf maps it: colour 0 takes
// "blu", colour 4 takes "yel".
const char* const kSets[6] = {"blank", "blu", "gre", "pur", "red", "yel"};
// Each string is the middle part of "wire_<set>_<image>.tga". One string too few still compiles
// and leaves a null pointer at the end, which the constructor of CircuitKeys would hand to
// snprintf.
const char* const kImages[IMG_COUNT] = {"start01",
                                        "start02_horiz",
                                        "start02_vert",
                                        "end_horiz",
                                        "end_vert",
                                        "horiz",
                                        "vert",
                                        "bl",
                                        "br",
                                        "tl",
                                        "tr",
                                        "start_exposed_horiz",
                                        "start_exposed_vert",
                                        "fuse_horiz",
                                        "fuse_vert",
                                        "fuse_connected_horiz",
                                        "fuse_connected_vert",
                                        "fuse_connected_corner_horizdownleft",
                                        "fuse_connected_corner_horizdownright",
                                        "fuse_connected_corner_horizupleft",
                                        "fuse_connected_corner_horizupright",
                                        "fuse_connected_corner_vertdown",
                                        "fuse_connected_corner_vertup"};

// Holds the hashes of element and texture names, so that drawing a cell formats and hashes no
// strings. Running animations keep pointers into the frame arrays here, so the object has to
// outlive them.
struct CircuitKeys
{
    static const CircuitKeys& Get() { return VnScreenKeysOnce<CircuitKeys>(); }
    uint32_t cell[CIRCUIT_GRID_COLUMNS][CIRCUIT_GRID_ROWS];
    // The first index is a set as returned by SetOf, not a colour.
    uint32_t wire[6][IMG_COUNT];
    uint32_t empty, marker;
    // These lengths are repeated as frame counts in the StartCellAnim calls (23, 2 and 27); change
    // both together, or an animation reads past its array or stops early.
    uint32_t fuseHoriz[23], fuseVert[23], heatIdle[2], heatFail[27];
    CircuitKeys()
    {
        // The longest name, "wire_blank_fuse_connected_corner_horizdownright.tga", has 51
        // characters and so fits with its terminator.
        char ac[96];
        for (int x = 0; x < CIRCUIT_GRID_COLUMNS; ++x)
            for (int y = 0; y < CIRCUIT_GRID_ROWS; ++y) {
                // Grid indices count from 0 but the scene's names count from 1, column first:
                // cell[2][4] is "MINIGAME_CIRCUIT\03_05".
                cell[x][y] = VnHashNumbered("MINIGAME_CIRCUIT\\%02d_%02d", x + 1, y + 1);
            }
        for (int s = 0; s < 6; ++s)
            for (int i = 0; i < IMG_COUNT; ++i) {
                std::snprintf(ac, sizeof(ac), "wire_%s_%s.tga", kSets[s], kImages[i]);
                wire[s][i] = TolvarHash(ac);
            }
        empty = TolvarHash("empty_sq.tga");
        marker = TolvarHash("MINIGAME_CIRCUIT\\GRID_MARKER");
        fuseHoriz[0] = TolvarHash("fuse_01.tga");
        fuseHoriz[1] = TolvarHash("fuse_02.tga");
        fuseVert[0] = TolvarHash("fuse_01_vert.tga");
        fuseVert[1] = TolvarHash("fuse_02_vert.tga");
        // Frames 2 to 22 repeat the blown picture. The repeats lengthen the animation and with it
        // the wait in UpdateFinishing: 23 frames of 2 updates make 46 updates, of which the first
        // 4 belong to the two burning pictures.
        for (int i = 2; i < 23; ++i) {
            fuseHoriz[i] = TolvarHash("fuse_blown.tga");
            fuseVert[i] = TolvarHash("fuse_blown_vert.tga");
        }
        heatIdle[0] = TolvarHash("heatsensor.tga");
        heatIdle[1] = TolvarHash("heatsensor_on.tga");
        const char* const apcFail[6] = {"heatsensor_on.tga",    "heatsensor_pop01.tga", "heatsensor_pop.tga",
                                        "heatsensor_pop03.tga", "heatsensor_pop.tga",   "heatsensor_pop01.tga"};
        for (int i = 0; i < 6; ++i) heatFail[i] = TolvarHash(apcFail[i]);
        // The blown picture fills the remaining 21 frames, which holds it on show while the
        // one-shot animation still counts as running.
        for (int i = 6; i < 27; ++i) heatFail[i] = TolvarHash("heatsensor_blown.tga");
    }
};

// Reads a whole file into out. It returns false without an application, a file manager or the
// file, and on a refused size or a failed read; an empty file is a success with an empty string.
// After a failed read out holds zero bytes, so callers must go by the result and not by the text.
bool ReadThroughFileManager(const char* pcPath, std::string& out)
{
    VnApplication* pApp = VnApplication::GetInstance();
    auto* pFiles = pApp ? VnNodeAs<VnFileManagerBase>(pApp->GetFileManager()) : nullptr;
    // The unique_ptr owns the stream, so it is released on each of the returns below.
    std::unique_ptr<VnStream> file(pFiles ? pFiles->OpenRead(pcPath, 0) : nullptr);
    if (!file) return false;
    const int64_t iSize = file->GetSize();
    // The size is checked before memory is taken for it; the limit is 64 * 1,048,576 = 67,108,864
    // bytes.
    if (iSize < 0 || iSize > (64 << 20)) return false;
    out.assign(static_cast<size_t>(iSize), '\0');
    size_t uiRead = 0;
    if (iSize > 0 && !file->Read(out.size(), out.data(), &uiRead)) return false;
    // A read that delivers fewer bytes than the reported size is cut to what arrived, so no zero
    // padding reaches the parsers.
    out.resize(uiRead);
    return true;
}

// One reader for all instances, used for the catalogue and the boards alike.
Halvix_MiniCircuit::FileReader g_pfnReadFile = &ReadThroughFileManager;

// Colours outside the table, such as the -1 of a colourless end, fall to the blank set 0; colour 0
// gives 1. The result indexes kSets, whose six entries leave room for five colours.
int SetOf(int iColour) { return iColour >= 0 && iColour < CIRCUIT_COLOURS ? iColour + 1 : 0; }
} // namespace

// Passing null brings back the reader that goes through the file manager. The change holds for
// every instance, from its next load on.
void Halvix_MiniCircuit::SetFileReader(FileReader pfn) { g_pfnReadFile = pfn ? pfn : &ReadThroughFileManager; }

// The indices are not checked: iSet must be 0 to 5 and iImage below IMG_COUNT.
uint32_t Halvix_MiniCircuit::WireImage(int iSet, int iImage) { return CircuitKeys::Get().wire[iSet][iImage]; }

Halvix_MiniCircuit::Halvix_MiniCircuit() : VnAdventureGame_MiniGameBase(kKind) {}

void Halvix_MiniCircuit::Setup()
{
    // The second argument is the same prefix that the cell and marker names in CircuitKeys carry,
    // so the two have to change together.
    SetUpScene("/TolvarTool/MiniGames/Circuit/Circuit", "MINIGAME_CIRCUIT");
    AllocControls(0);
}

void Halvix_MiniCircuit::Release()
{
    VnAdventureGame_TolvarBase::Release();
    m_types.clear();
    // The flag falls together with the list. Were it left at 1, the next Start would skip the
    // catalogue and read the board against an empty type list.
    m_bTypesLoaded = 0;
}

// Fills m_types from the catalogue, with the empty type always at index 0. It returns 1 after a
// full read; after a failure m_bTypesLoaded is not raised, so the next Start tries again.
int Halvix_MiniCircuit::LoadComponentTypes()
{
    // One empty type heads the list, however often a missing catalogue is tried again.
    if (m_types.empty()) m_types.push_back(CircuitEmptyType());
    const VnString path = EpisodePath("/TolvarTool/MiniGames/Circuit/data.xml");
    std::string text;
    if (!g_pfnReadFile(path.GetCStr(), text)) return 0;
    VnXmlDocument document;
    VnStringStream stream(VnString(text.c_str()), path.GetCStr());
    if (document.Load(&stream) != 1)
        VnLog("Circuit catalogue \"%s\" line %d: %s", path.GetCStr(), document.GetErrorLine(),
              document.GetErrorText().GetCStr());
    // Whatever an earlier, half-finished attempt appended is dropped, keeping the empty type, so
    // that types are not listed twice and keep their indices.
    m_types.resize(1);
    if (!CircuitReadCatalogue(document.GetRoot(), path.GetCStr(), m_types)) return 0;
    m_bTypesLoaded = 1;
    return 1;
}

// Reads board 0 or 1 from board1.txt or board2.txt, placing components from m_types, which must
// therefore be filled beforehand. A result of 0 means failure.
int Halvix_MiniCircuit::LoadBoard(unsigned uiBoard)
{
    // The number is unsigned, so a negative value converted on the way in becomes huge and is
    // refused here as well.
    if (uiBoard > 1) {
        VnLog("Circuit board %u does not exist (0 or 1); the board stays empty", uiBoard);
        return 0;
    }
    const VnString path = EpisodePath(uiBoard == 0 ? "/TolvarTool/MiniGames/Circuit/board1.txt"
                                                   : "/TolvarTool/MiniGames/Circuit/board2.txt");
    std::string text;
    if (!g_pfnReadFile(path.GetCStr(), text)) {
        VnLog("Circuit board \"%s\" cannot be opened; the board stays empty", path.GetCStr());
        return 0;
    }
    return CircuitReadBoard(text.data(), text.size(), path.GetCStr(), m_types, m_board);
}

// Puts the game back to a fresh board. The order matters: old wires go before the cells are
// cleared, the cells are cleared before the new board is read, and the colour flags are taken from
// the new wires.
void Halvix_MiniCircuit::Start()
{
    VnAdventureGame_MiniGameBase::Start();
    m_fFinishDelay = 0.0f;
    if (!m_bTypesLoaded) LoadComponentTypes();
    // The lists go; the board's size and cell size stay until the board is read again, so that a start after a
    // failure clears each cell to its own row (from a cell size of 0 every cell went to the top row).
    m_board.m_wires.clear();
    m_board.m_placements.clear();
    // The countdown starts full, so the first loose wire is not shortened in the very first step.
    m_fRetractTimer = m_fRetractStep;
    // An old animation left in the list would go on writing its frames over the cells cleared
    // below.
    m_anims.clear();
    m_bDrawing = 0;
    m_iDrawnWire = -1;
    // ClearCell passes over cells that hold a terminal, so this works on the whole grid just
    // because m_wires is already empty.
    for (int x = 0; x < CIRCUIT_GRID_COLUMNS; ++x)
        for (int y = 0; y < CIRCUIT_GRID_ROWS; ++y) ClearCell(x, y);
    LoadBoard(m_uiBoard);
    // Marks the colours that have a terminal of their own; StepRules asks for success in these
    // alone. Gate ends are left out, as they are passed through and are not goals.
    for (int& b : m_abColourPresent) b = 0;
    for (const CircuitWire& w : m_board.m_wires)
        if (w.m_iGate < 0 && w.m_iColour >= 0 && w.m_iColour < CIRCUIT_COLOURS) m_abColourPresent[w.m_iColour] = 1;
}

// --- cells ---

void Halvix_MiniCircuit::SetCellImage(int x, int y, uint32_t uiImage, int iScaleX, int iScaleY)
{
    // Cells outside the grid are ignored, which protects both the arrays here and the key table.
    if (x < 0 || x >= CIRCUIT_GRID_COLUMNS || y < 0 || y >= CIRCUIT_GRID_ROWS) return;
    // The picture and scale are also kept per cell, apart from the scene element. A scale of -1
    // mirrors the picture on that axis, and a component's scale is its size in cells.
    m_auiCellImage[x][y] = uiImage;
    m_aiCellScale[x][y][0] = iScaleX;
    m_aiCellScale[x][y][1] = iScaleY;
    const uint32_t uiCell = CircuitKeys::Get().cell[x][y];
    ToolSetTextureByHash(uiCell, uiImage);
    if (SiffKeyFrame* p = ToolEditStateByHash(uiCell)) {
        p->fScaleX = static_cast<float>(iScaleX);
        p->fScaleY = static_cast<float>(iScaleY);
    }
}

// Blanks a cell unless a terminal stands on it. Thanks to that exception a wire can be pulled back
// or retracted over its terminals without wiping their pictures.
void Halvix_MiniCircuit::ClearCell(int x, int y)
{
    for (const CircuitWire& w : m_board.m_wires)
        if (w.x == x && w.y == y) return;
    SetCellImage(x, y, CircuitKeys::Get().empty, 1, 1);
    // The position is set anew because ShowOpening shifts the cells of large components. fY is a
    // fraction of the 720-high screen: row 3 with a cell size of 60 gives 180 / 720 = 0.25.
    if (SiffKeyFrame* p = ToolEditStateByHash(CircuitKeys::Get().cell[x][y])) {
        p->fX = 0.0f;
        p->fY = static_cast<float>(y * m_board.m_iCellSize) / 720.0f;
    }
}

// Keeps at most one animation per cell: a second call for the same cell replaces the first and
// starts from its own iFirst and iCounter. The frames are held by pointer, so puiFrames must stay
// valid while the animation runs.
void Halvix_MiniCircuit::StartCellAnim(int x, int y, const uint32_t* puiFrames, int iFirst, int iFrameTime, int iCount,
                                       int iCounter, int bLoop)
{
    CircuitCellAnim* pAnim = nullptr;
    for (CircuitCellAnim& a : m_anims)
        if (a.x == x && a.y == y) pAnim = &a;
    if (!pAnim) {
        m_anims.emplace_back();
        pAnim = &m_anims.back();
    }
    *pAnim = CircuitCellAnim{x, y, puiFrames, iFirst, iFrameTime, iCount, iCounter, bLoop};
    // Raised at once, so that UpdateFinishing waits even if it runs before the next Update; Update
    // then works the flag out again from the one-shot animations.
    m_bAnimating = 1;
}

// Returns the index of the first placement whose rectangle covers the cell, or -1. The far edges
// are exclusive: a width of 2 at x = 4 covers columns 4 and 5.
int Halvix_MiniCircuit::FindComponentAt(int x, int y) const
{
    for (size_t i = 0; i < m_board.m_placements.size(); ++i) {
        const CircuitPlacement& p = m_board.m_placements[i];
        if (x >= p.x && x < p.x + p.m_component.m_iWidth && y >= p.y && y < p.y + p.m_component.m_iHeight)
            return static_cast<int>(i);
    }
    return -1;
}

// Returns the first wire by index that touches the cell, or -1. The kind is 0 for its terminal, 1
// for a cell along its path, 2 for the path's last cell and -1 for none; piKind may be null. The
// terminal is tested first because a path's first cell is that same cell.
int Halvix_MiniCircuit::FindWireAt(int x, int y, int* piKind) const
{
    for (size_t i = 0; i < m_board.m_wires.size(); ++i) {
        const CircuitWire& w = m_board.m_wires[i];
        int iKind = -1;
        if (w.x == x && w.y == y) {
            iKind = 0;
        } else {
            for (size_t k = 0; k < w.m_path.size(); ++k)
                if (w.m_path[k].x == x && w.m_path[k].y == y) iKind = k + 1 == w.m_path.size() ? 2 : 1;
        }
        if (iKind >= 0) {
            if (piKind) *piKind = iKind;
            return static_cast<int>(i);
        }
    }
    if (piKind) *piKind = -1;
    return -1;
}

// Tells whether the drawn wire may take the cell as its next step, forward or back. The cell must
// lie on the board and off the components; then the first other wire found there decides. A cell
// that no wire touches is free.
bool Halvix_MiniCircuit::CanExtend(int x, int y) const
{
    if (m_iDrawnWire < 0) return false;
    const CircuitBoard& b = m_board;
    if (x < b.m_iColumnOffset || x >= b.m_iColumnOffset + b.m_iWidth || y < b.m_iRowOffset ||
        y >= b.m_iRowOffset + b.m_iHeight || FindComponentAt(x, y) >= 0)
        return false;
    // Valid because a negative m_iDrawnWire has already returned.
    const CircuitWire& drawn = b.m_wires[static_cast<size_t>(m_iDrawnWire)];
    bool bAny = false;
    for (size_t i = 0; i < b.m_wires.size(); ++i) {
        const CircuitWire& w = b.m_wires[i];
        const bool bMine = static_cast<int>(i) == m_iDrawnWire;
        if (w.x == x && w.y == y) {
            bAny = true;
            // Another wire's terminal is a legal target while it has neither a path nor a link,
            // and if it shares the drawn colour or is colourless (-1). StepWire then makes the
            // join.
            if (w.m_path.empty() && w.m_iLink < 0 && !bMine) return w.m_iColour == drawn.m_iColour || w.m_iColour == -1;
            if (bMine) {
                // The drawn wire's own terminal: pulled back at most to its first cell after it.
                continue;
            }
            return false;
        }
        for (size_t k = 0; k < w.m_path.size(); ++k) {
            if (w.m_path[k].x != x || w.m_path[k].y != y) continue;
            bAny = true;
            if (bMine) {
                // Within its own path the wire may go back to the cell before its end, and nowhere
                // else, so it cannot cross itself. With the path A, B, C, D the end at D may
                // return to C, but not to B.
                if (w.m_path.size() >= 2 && k == w.m_path.size() - 2 && k != 0) return true;
                continue;
            }
            // Another wire's path blocks the cell, except for its second cell when that wire is
            // linked to the drawn one.
            return w.m_iLink == m_iDrawnWire && k == 1;
        }
    }
    return !bAny;
}

void Halvix_MiniCircuit::LightColour(int iWire)
{
    SignalColour(m_board.m_wires[static_cast<size_t>(iWire)].m_iColour, true);
}

// Switches the LEDs and buzzers of one colour on or off; other kinds of component are passed over.
// A buzzer's m_iSound indexes the table below and so must be 0 to 2.
void Halvix_MiniCircuit::SignalColour(int iColour, bool bOn)
{
    static const int s_aiSounds[3] = {SOUND_SIGNAL_UP, SOUND_SIGNAL_DW, SOUND_SIGNAL_FOUND};
    for (CircuitPlacement& p : m_board.m_placements) {
        CircuitComponent& c = p.m_component;
        if (c.m_iColour != iColour) continue;
        if (c.m_iKind == CIRCUIT_LED) {
            // The blink phase is set along with the lit state, so that a later blink starts from
            // the picture now on show.
            c.m_bLit = c.m_iBlinkPhase = bOn ? 1 : 0;
            SetCellImage(p.x, p.y, bOn ? c.m_uiLitImage : c.m_uiImage, 1, 1);
        } else if (c.m_iKind == CIRCUIT_BUZZER) {
            if (bOn)
                PlaySound(s_aiSounds[c.m_iSound], false);
            else
                StopSound(s_aiSounds[c.m_iSound]);
        }
    }
}

// Undoes a join from either end, clearing both links together so that no wire points at one that
// does not point back. The partner's path goes at once, while this wire keeps its own; during play
// StepRules takes that back cell by cell after the drag ends.
void Halvix_MiniCircuit::Disconnect(int iWire)
{
    CircuitWire& w = m_board.m_wires[static_cast<size_t>(iWire)];
    if (w.m_iLink >= 0) {
        CircuitWire& partner = m_board.m_wires[static_cast<size_t>(w.m_iLink)];
        partner.m_path.clear();
        partner.m_iLink = -1;
        w.m_iLink = -1;
    }
    // The colour goes dark whether or not this wire was joined: a failure disconnects every wire, and a LED caught
    // in its blink or a wire already cut by its partner's disconnect must not stay lit.
    SignalColour(w.m_iColour, false);
}

// --- frames ---

void Halvix_MiniCircuit::Update()
{
    // The base class goes first. After it the animations advance and the wires are drawn last, so
    // a wire's picture wins on a cell that an animation writes too.
    VnAdventureGame_MiniGameBase::Update();
    m_bAnimating = 0;
    // The index moves on inside the body, since a removed entry is replaced by the last one, which
    // must be looked at in the same pass.
    for (size_t i = 0; i < m_anims.size();) {
        CircuitCellAnim& a = m_anims[i];
        bool bFinished = false;
        if (++a.m_iCounter >= a.m_iFrameTime) {
            ++a.m_iFrame;
            a.m_iCounter = 0;
        }
        if (a.m_iFrame >= a.m_iFrameCount) {
            if (a.m_bLoop) {
                a.m_iFrame = 0;
            } else {
                // A one-shot animation is held at its last frame, and that picture is written once
                // more below, so it stays on the cell after the entry is gone.
                a.m_iFrame = a.m_iFrameCount - 1;
                bFinished = true;
            }
        }
        if (a.m_puiFrames && a.m_iFrame >= 0) SetCellImage(a.x, a.y, a.m_puiFrames[a.m_iFrame], 1, 1);
        if (bFinished) {
            // The last one takes its place and is handled next.
            a = m_anims.back();
            m_anims.pop_back();
            continue;
        }
        // Looping animations do not count: the idle sensor never ends, and UpdateFinishing would
        // wait for it for ever.
        if (!a.m_bLoop) m_bAnimating = 1;
        ++i;
    }
    for (size_t i = 0; i < m_board.m_wires.size(); ++i) DrawWire(static_cast<int>(i));
}

// Draws a component as one picture, stretched over its cells and placed on its first cell. The
// shift to the middle is added to the element's present position, so it relies on ClearCell having
// reset that position in Start.
void Halvix_MiniCircuit::ShowOpening()
{
    const CircuitKeys& k = CircuitKeys::Get();
    for (const CircuitPlacement& p : m_board.m_placements) {
        const CircuitComponent& c = p.m_component;
        SetCellImage(p.x, p.y, c.m_uiImage, c.m_iWidth, c.m_iHeight);
        const bool bOdd = (p.m_iRotation & 1) != 0;
        // An odd number of quarter turns swaps the sides for the shift. A 3 by 1 part with a cell
        // size of 64 moves by 2 * 64 / 2 = 64 pixels, to the right when unturned and downwards
        // after one turn.
        const int w = bOdd ? c.m_iHeight : c.m_iWidth, h = bOdd ? c.m_iWidth : c.m_iHeight;
        if (SiffKeyFrame* s = ToolEditStateByHash(k.cell[p.x][p.y])) {
            s->fRotation = static_cast<float>(p.m_iRotation) * 0.5f * 3.14159265f;
            s->fX += static_cast<float>((w - 1) * m_board.m_iCellSize) * 0.5f / 1280.0f;
            s->fY += static_cast<float>((h - 1) * m_board.m_iCellSize) * 0.5f / 720.0f;
        }
        if (c.m_iKind == CIRCUIT_SENSOR && c.m_idleAnim == "Heat Idle")
            StartCellAnim(p.x, p.y, k.heatIdle, 0, 20, 2, 0, 1);
    }
}

// Gives pixels on a 1280 by 720 screen, with the grid's left edge at 346: column 2 with a cell
// size of 64 has its centre at 346 + 160 = 506.
float Halvix_MiniCircuit::CellCentreX(int x) const
{
    return 346.0f + (static_cast<float>(x) + 0.5f) * static_cast<float>(m_board.m_iCellSize);
}

float Halvix_MiniCircuit::CellCentreY(int y) const
{
    return 168.0f + (static_cast<float>(y) + 0.5f) * static_cast<float>(m_board.m_iCellSize);
}

// Turns the cursor, which runs to 1000 on both axes, into a cell. With a cell size of 64, a cursor
// X of 400 is pixel 512, and (512 - 346) / 64 = 2.59 gives column 2. The result may lie outside
// the grid, so callers have to check it or compare it with known cells.
void Halvix_MiniCircuit::CellUnderMouse(int& rx, int& ry) const
{
    // Without a board there is no cell size to divide by; -1 matches no terminal.
    if (m_board.m_iCellSize <= 0) {
        rx = ry = -1;
        return;
    }
    const float fCell = static_cast<float>(m_board.m_iCellSize);
    // Floor, not truncation: the half cell left of or above the board is not column or row 0.
    rx = static_cast<int>(std::floor((GetInput().m_fCursorX / 1000.0f * 1280.0f - 346.0f) / fCell));
    ry = static_cast<int>(std::floor((GetInput().m_fCursorY / 1000.0f * 720.0f - 168.0f) / fCell));
}

void Halvix_MiniCircuit::MovePointerTo(int x, int y) { MovePointer(CellCentreX(x), CellCentreY(y)); }

// Carries out one step that CanExtend has accepted for the drawn wire. Going to the cell before
// the end shortens the path, going to a new cell lengthens it, and reaching another terminal joins
// the two wires and ends the drag.
void Halvix_MiniCircuit::StepWire(int x, int y)
{
    PlaySound(SOUND_MOVE, false);
    CircuitWire& w = m_board.m_wires[static_cast<size_t>(m_iDrawnWire)];
    const size_t n = w.m_path.size();
    if (n >= 2 && w.m_path[n - 2].x == x && w.m_path[n - 2].y == y) {
        // Copied before pop_back, as the cell is still needed for clearing.
        const CircuitCell last = w.m_path.back();
        w.m_path.pop_back();
        ClearCell(last.x, last.y);
        // Leaving the partner's terminal breaks the join, which also darkens the colour's LEDs and
        // stops its buzzers.
        if (w.m_iLink >= 0) {
            PlaySound(SOUND_DISCONNECT, false);
            Disconnect(m_iDrawnWire);
        }
        return;
    }
    // A joined wire cannot grow past its partner; any step but the one back lets go of it.
    if (w.m_iLink >= 0) {
        m_bDrawing = 0;
        return;
    }
    w.m_path.push_back({x, y});
    // The terminal on the cell (the drawn wire's own path now holds the cell too).
    int iOther = -1;
    for (size_t i = 0; i < m_board.m_wires.size() && iOther < 0; ++i)
        if (static_cast<int>(i) != m_iDrawnWire && m_board.m_wires[i].x == x && m_board.m_wires[i].y == y)
            iOther = static_cast<int>(i);
    if (iOther < 0) return;
    CircuitWire& other = m_board.m_wires[static_cast<size_t>(iOther)];
    // The link is written on both sides; Disconnect, IsLive and the grab in RunningTick follow it
    // from either end.
    w.m_iLink = iOther;
    other.m_iLink = m_iDrawnWire;
    if (other.m_iGate < 0) {
        LightColour(m_iDrawnWire);
        PlaySound(SOUND_SUCCESS, false);
    } else {
        const CircuitComponent& gate = m_board.m_placements[static_cast<size_t>(other.m_iGate)].m_component;
        // The far end is the gate's other terminal: if the wire reached A it is B, and the other
        // way round.
        const int iFar = iOther == gate.m_iWireA ? gate.m_iWireB : gate.m_iWireA;
        const int iFarLink = iFar >= 0 ? m_board.m_wires[static_cast<size_t>(iFar)].m_iLink : -1;
        // A gate passes the signal once wires of the same colour sit on both ends. The first wire
        // to arrive therefore lights nothing, and two different colours are left to StepRules,
        // which counts them as a blown gate.
        if (iFarLink >= 0 && m_board.m_wires[static_cast<size_t>(iFarLink)].m_iColour == w.m_iColour) {
            LightColour(m_iDrawnWire);
            PlaySound(SOUND_SUCCESS, false);
        }
    }
    m_bDrawing = 0;
}

// Moves the cursor and the dragged wire first, then handles the grab button. A wire grabbed in
// this tick thus takes its first step in a later one.
void Halvix_MiniCircuit::RunningTick()
{
    const CircuitBoard& b = m_board;
    if (PadMode()) {
        // While a wire is dragged the pad steps from the wire's end: the cursor
        // may still be the cell the mouse was over when the pad took over, and a
        // step from there made the wire jump cells.
        if (m_bDrawing && m_iDrawnWire >= 0 && !b.m_wires[static_cast<size_t>(m_iDrawnWire)].m_path.empty()) {
            const CircuitCell end = b.m_wires[static_cast<size_t>(m_iDrawnWire)].m_path.back();
            m_iCursorX = end.x;
            m_iCursorY = end.y;
        }
        int x = m_iCursorX, y = m_iCursorY;
        // A step sets the timer to 0.5 and directions are not read again until it has run down, so
        // a held direction repeats at intervals. The chain of tests picks one direction, so the
        // pad never asks for a diagonal.
        if (m_fTimer <= 0.0f) {
            bool bStep = true;
            if (NavDown())
                ++y;
            else if (NavUp())
                --y;
            else if (NavRight())
                ++x;
            else if (NavLeft())
                --x;
            else
                bStep = false;
            if (bStep) m_fTimer = 0.5f;
        }
        if (!m_bDrawing) {
            // An empty board counts as one cell wide and high, because std::clamp needs a lower
            // bound that is not above the upper one. An offset of 3 and a width of 8 allow columns
            // 3 to 10.
            m_iCursorX = std::clamp(x, b.m_iColumnOffset, b.m_iColumnOffset + std::max(b.m_iWidth, 1) - 1);
            m_iCursorY = std::clamp(y, b.m_iRowOffset, b.m_iRowOffset + std::max(b.m_iHeight, 1) - 1);
        } else if ((x != m_iCursorX || y != m_iCursorY) && CanExtend(x, y)) {
            // During a drag the cursor moves just with an accepted step, which keeps it on the
            // wire's end.
            m_iCursorX = x;
            m_iCursorY = y;
            StepWire(x, y);
        }
    } else if (!m_bDrawing) {
        CellUnderMouse(m_iCursorX, m_iCursorY);
        int iKind = -1;
        const int i = FindWireAt(m_iCursorX, m_iCursorY, &iKind);
        // Of a joined pair, the hand appears over the end without a path, since that is where the
        // other wire's end lies and can be pulled off.
        const bool bHand =
            i >= 0 && iKind == 0 &&
            (b.m_wires[static_cast<size_t>(i)].m_iLink < 0 || b.m_wires[static_cast<size_t>(i)].m_path.empty());
        SetPointerHand(bHand);
        // Kept up to date while nothing is dragged, so that the first movement of a drag is
        // measured from the grab and not from an older place.
        m_fLastMouseX = GetInput().m_fCursorX;
        m_fLastMouseY = GetInput().m_fCursorY;
    } else if (m_iDrawnWire >= 0 && !b.m_wires[static_cast<size_t>(m_iDrawnWire)].m_path.empty()) {
        CellUnderMouse(m_iCursorX, m_iCursorY);
        const CircuitCell last = b.m_wires[static_cast<size_t>(m_iDrawnWire)].m_path.back();
        const float dx = GetInput().m_fCursorX - m_fLastMouseX, dy = GetInput().m_fCursorY - m_fLastMouseY;
        CircuitCell next = last;
        // Movement shorter than one cursor unit is ignored. Beyond that the larger axis gives the
        // direction: (5, -2) asks for one column to the right, while (3, 3) changes both axes and
        // is turned down by bOneStep.
        if (std::sqrt(dx * dx + dy * dy) >= 1.0f) {
            const float ax = std::fabs(dx), ay = std::fabs(dy);
            if (ax >= ay) next.x += dx > 0.0f ? 1 : -1;
            if (ay >= ax) next.y += dy > 0.0f ? 1 : -1;
        }
        const bool bOneStep = (next.x != last.x) != (next.y != last.y);
        if (bOneStep && CanExtend(next.x, next.y)) {
            // The wire follows once the pointer has really entered the neighbouring cell; centring
            // the pointer there gives the next step an even start.
            if (m_iCursorX == next.x && m_iCursorY == next.y) {
                StepWire(next.x, next.y);
                MovePointerTo(next.x, next.y);
            } else {
                // The pointer has not landed on the wanted neighbour. Dividing by 1.28 and 0.72
                // brings the cell's centre to the cursor's scale of 1000 (pixel 506 becomes
                // 395.3), and a pointer that strayed too far is returned to the wire's end.
                const float fDx = (GetInput().m_fCursorX - CellCentreX(last.x) / 1.28f);
                const float fDy = (GetInput().m_fCursorY - CellCentreY(last.y) / 0.72f);
                if (std::sqrt(fDx * fDx + fDy * fDy) > static_cast<float>(b.m_iCellSize)) MovePointerTo(last.x, last.y);
            }
        } else if (next.x != last.x || next.y != last.y) {
            // A diagonal or a step the board refuses: back to the wire's end.
            MovePointerTo(last.x, last.y);
        }
        // A frame without movement leaves the pointer where the hand put it:
        // the reading comes a frame after the hand, and a pointer put back
        // then undid the movement of the frame the game had not seen yet (a
        // hand moving slower than one reading a frame never left the cell).
        m_fLastMouseX = GetInput().m_fCursorX;
        m_fLastMouseY = GetInput().m_fCursorY;
    }

    // The grab button.
    if (!AnySelectHeld()) {
        // Letting go clears the drawn wire too, which frees an unjoined path for StepRules to
        // retract.
        m_bDrawing = 0;
        m_iDrawnWire = -1;
        return;
    }
    if (m_bDrawing) return;
    int iWire = -1;
    for (size_t i = 0; i < m_board.m_wires.size(); ++i) {
        const CircuitWire& w = m_board.m_wires[i];
        // A terminal can be taken when it has no path or is joined. A loose wire that is still
        // retracting has to vanish first.
        if (w.x == m_iCursorX && w.y == m_iCursorY && (w.m_path.empty() || w.m_iLink >= 0)) {
            iWire = static_cast<int>(i);
            break;
        }
    }
    if (iWire < 0) return;
    PlaySound(SOUND_GRAB, false);
    m_bDrawing = 1;
    CircuitWire& w = m_board.m_wires[static_cast<size_t>(iWire)];
    if (w.m_iLink < 0) {
        if (w.m_iGate >= 0) {
            m_bDrawing = 0; // a free gate end cannot be dragged
            return;
        }
        m_iDrawnWire = iWire;
        // The path starts with the terminal's own cell, because the next steps are measured from
        // the path's last cell.
        w.m_path.push_back({w.x, w.y});
        return;
    }
    // Grabbing a joined terminal picks up the partner, whose path ends here. If the partner has no
    // path or is a gate end, there is nothing to pull from this side and the grab is dropped.
    CircuitWire& partner = m_board.m_wires[static_cast<size_t>(w.m_iLink)];
    if (partner.m_iGate < 0 && !partner.m_path.empty()) {
        m_iDrawnWire = w.m_iLink;
    } else {
        m_bDrawing = 0;
    }
}

// True for a coloured wire that carries a signal: joined straight to another terminal, or to a
// gate whose far end is joined as well. Colours are not compared. In a direct pair both ends are
// live, but the sensor check counts cells of a path, so the end without one adds nothing.
bool Halvix_MiniCircuit::IsLive(int iWire) const
{
    const CircuitWire& w = m_board.m_wires[static_cast<size_t>(iWire)];
    if (w.m_iGate >= 0 || w.m_iLink < 0) return false;
    const CircuitWire& end = m_board.m_wires[static_cast<size_t>(w.m_iLink)];
    if (end.m_iGate < 0) return true;
    const CircuitComponent& gate = m_board.m_placements[static_cast<size_t>(end.m_iGate)].m_component;
    const int iFar = w.m_iLink == gate.m_iWireA ? gate.m_iWireB : gate.m_iWireA;
    return iFar >= 0 && m_board.m_wires[static_cast<size_t>(iFar)].m_iLink >= 0;
}

void Halvix_MiniCircuit::UpdateRunning() { StepRules(); }

// Applies the rules in a fixed order. A failure returns before retracting and before the success
// test, so a last join that blows a gate or overheats a sensor loses even if it completes the
// board.
void Halvix_MiniCircuit::StepRules()
{
    const CircuitKeys& k = CircuitKeys::Get();
    std::vector<CircuitWire>& wires = m_board.m_wires;
    // 1. Terminals.
    for (const CircuitWire& w : wires) {
        if (w.m_iGate < 0) {
            SetCellImage(w.x, w.y, k.wire[SetOf(w.m_iColour)][IMG_START01], 1, 1);
            continue;
        }
        const CircuitPlacement& g = m_board.m_placements[static_cast<size_t>(w.m_iGate)];
        // A gate end shows a colour just when m_iFuse is 1; otherwise it takes the blank set.
        const int iSet = g.m_component.m_iFuse == 1 ? SetOf(g.m_component.m_iFuseColour) : 0;
        if (w.x == g.x)
            SetCellImage(w.x, w.y, k.wire[iSet][IMG_FUSE_VERT], 1, w.y > g.y ? -1 : 1);
        else if (w.y == g.y)
            SetCellImage(w.x, w.y, k.wire[iSet][IMG_FUSE_HORIZ], w.x > g.x ? -1 : 1, 1);
    }
    // 2. The pad cursor.
    if (PadMode()) {
        ShowElement(k.marker);
        // The marker's corner sits 13 pixels left of and above the cell: column 2 with a cell size
        // of 64 gives (128 + 346 - 13) / 1280 = 0.36.
        SetPosition(k.marker, (static_cast<float>(m_iCursorX * m_board.m_iCellSize) + 346.0f - 13.0f) / 1280.0f,
                    (static_cast<float>(m_iCursorY * m_board.m_iCellSize) + 168.0f - 13.0f) / 720.0f);
    } else {
        HideElement(k.marker);
    }
    // 3. Components.
    bool bFail = false;
    // -2 stands for no drag. It differs from the colourless -1, so an LED without a colour does
    // not start blinking when nothing is held.
    const int iDrawnColour = m_iDrawnWire >= 0 && m_bDrawing ? wires[static_cast<size_t>(m_iDrawnWire)].m_iColour : -2;
    for (CircuitPlacement& p : m_board.m_placements) {
        CircuitComponent& c = p.m_component;
        // A negative limit switches the sensor's check off.
        if (c.m_iKind == CIRCUIT_SENSOR && c.m_iHeatLimit >= 0) {
            int iLive = 0;
            for (size_t i = 0; i < wires.size(); ++i) {
                if (!IsLive(static_cast<int>(i))) continue;
                // A wire counts once however many of its cells lie near. For a 1 by 1 sensor at
                // (5, 4) the area is columns 4 to 6 and rows 3 to 5.
                for (const CircuitCell& cell : wires[i].m_path)
                    if (cell.x >= p.x - c.m_iWidth && cell.x <= p.x + 1 && cell.y >= p.y - c.m_iHeight &&
                        cell.y <= p.y + 1) {
                        ++iLive;
                        break;
                    }
            }
            // The limit is the number of live wires tolerated: with a limit of 1, the second one
            // fails the game.
            if (iLive > c.m_iHeatLimit) {
                bFail = true;
                if (c.m_failAnim == "Heat Fail") StartCellAnim(p.x, p.y, k.heatFail, 0, 1, 27, 0, 0);
            }
        } else if (c.m_iKind == CIRCUIT_GATE && c.m_iWireA >= 0) {
            const int iLinkA = wires[static_cast<size_t>(c.m_iWireA)].m_iLink;
            const int iLinkB = wires[static_cast<size_t>(c.m_iWireB)].m_iLink;
            if (iLinkA >= 0 && iLinkB >= 0) {
                const int iColourA = wires[static_cast<size_t>(iLinkA)].m_iColour;
                const int iColourB = wires[static_cast<size_t>(iLinkB)].m_iColour;
                // Two wires of different colours blow the gate, and so does a coloured fuse that
                // differs from them: fuse colour 2 with both wires of colour 3. A fuse colour of
                // -1 accepts any matching pair.
                const bool bBlown =
                    iColourA != iColourB || (c.m_iFuse == 1 && c.m_iFuseColour != -1 && c.m_iFuseColour != iColourA);
                if (bBlown) {
                    bFail = true;
                    if (c.m_anim == "Fuse_Horiz") StartCellAnim(p.x, p.y, k.fuseHoriz, 0, 2, 23, 0, 0);
                    if (c.m_anim == "Fuse_Vert") StartCellAnim(p.x, p.y, k.fuseVert, 0, 2, 23, 0, 0);
                }
            }
        } else if (c.m_iKind == CIRCUIT_LED) {
            // While another colour or none is dragged, the LED shows its lit state and the blink
            // is reset. While its own colour is dragged it changes picture each time 0.25 of frame
            // time has built up.
            if (iDrawnColour != c.m_iColour) {
                c.m_fBlinkTimer = 0.0f;
                c.m_bBlinking = 0;
                SetCellImage(p.x, p.y, c.m_bLit ? c.m_uiLitImage : c.m_uiImage, 1, 1);
            } else if (!c.m_bBlinking) {
                c.m_bBlinking = 1;
                c.m_fBlinkTimer = 0.0f;
            } else {
                c.m_fBlinkTimer += m_fFrameStep;
                if (c.m_fBlinkTimer >= 0.25f) {
                    c.m_fBlinkTimer = 0.0f;
                    c.m_iBlinkPhase ^= 1;
                    SetCellImage(p.x, p.y, c.m_iBlinkPhase ? c.m_uiLitImage : c.m_uiImage, 1, 1);
                }
            }
        }
    }
    if (bFail) {
        Fail();
        return;
    }
    // 4. Retracting.
    m_fRetractTimer -= m_fFrameStep;
    // Counts joined terminals by colour, gate ends excluded. A direct join adds 2, one for each
    // end; a route through a gate adds 1 for each of the two coloured wires, again 2.
    int aiJoined[CIRCUIT_COLOURS] = {};
    for (size_t i = 0; i < wires.size(); ++i) {
        CircuitWire& w = wires[i];
        // Loose paths lose their last cell each time the timer runs out, all in the same step. The
        // wire under drag is spared.
        if (w.m_iLink < 0 && static_cast<int>(i) != m_iDrawnWire && !w.m_path.empty()) {
            if (m_fRetractTimer <= 0.0f) {
                const CircuitCell last = w.m_path.back();
                w.m_path.pop_back();
                ClearCell(last.x, last.y);
                PlaySound(SOUND_MOVE, false);
            }
        } else if (w.m_iLink >= 0 && w.m_iGate < 0 && w.m_iColour >= 0 && w.m_iColour < CIRCUIT_COLOURS) {
            ++aiJoined[w.m_iColour];
        }
    }
    // Reset after the loop, so that every loose wire sees the same expiry and not just the first.
    if (m_fRetractTimer <= 0.0f) m_fRetractTimer = m_fRetractStep;
    // 5. Success: every colour on the board joined at least twice.
    for (int c = 0; c < CIRCUIT_COLOURS; ++c)
        if (m_abColourPresent[c] && aiJoined[c] < 2) return;
    Succeed();
}

// Chooses a picture for each cell of the path from the cells before and after it, mirroring by a
// scale of -1 where one picture serves two directions.
void Halvix_MiniCircuit::DrawWire(int iWire)
{
    const CircuitKeys& k = CircuitKeys::Get();
    const CircuitWire& w = m_board.m_wires[static_cast<size_t>(iWire)];
    const std::vector<CircuitCell>& path = w.m_path;
    const size_t n = path.size();
    const int iSet = SetOf(w.m_iColour);
    for (size_t i = 0; i < n; ++i) {
        const CircuitCell c = path[i];
        if (i == 0) {
            // A path of one cell has no direction yet, so the terminal keeps the picture it has.
            if (n >= 2) {
                const CircuitCell next = path[1];
                if (next.x == c.x)
                    SetCellImage(c.x, c.y, k.wire[iSet][IMG_START02_VERT], 1, next.y > c.y ? -1 : 1);
                else if (next.y == c.y)
                    SetCellImage(c.x, c.y, k.wire[iSet][IMG_START02_HORIZ], next.x > c.x ? 1 : -1, 1);
            }
            continue;
        }
        const CircuitCell prev = path[i - 1];
        if (i + 1 == n) {
            const CircuitWire* pLinked = w.m_iLink >= 0 ? &m_board.m_wires[static_cast<size_t>(w.m_iLink)] : nullptr;
            if (pLinked && pLinked->x == c.x && pLinked->y == c.y) {
                // Joined to a plain terminal, the end takes the exposed picture in the wire's own
                // colour.
                if (pLinked->m_iGate < 0) {
                    if (prev.x == c.x)
                        SetCellImage(c.x, c.y, k.wire[iSet][IMG_EXPOSED_VERT], 1, prev.y < c.y ? 1 : -1);
                    else
                        SetCellImage(c.x, c.y, k.wire[iSet][IMG_EXPOSED_HORIZ], prev.x < c.x ? -1 : 1, 1);
                    continue;
                }
                const CircuitPlacement& g = m_board.m_placements[static_cast<size_t>(pLinked->m_iGate)];
                // On a gate end the picture follows the gate's fuse colour and not the wire's.
                const int iGateSet = g.m_component.m_iFuse == 1 ? SetOf(g.m_component.m_iFuseColour) : 0;
                // The cell before the end is compared with the gate itself: in the same column or
                // row the wire runs straight in, otherwise it turns on the gate's end cell.
                if (prev.x == g.x) {
                    SetCellImage(c.x, c.y, k.wire[iGateSet][IMG_FUSE_CONNECTED_VERT], 1, prev.y > g.y ? -1 : 1);
                } else if (prev.y == g.y) {
                    SetCellImage(c.x, c.y, k.wire[iGateSet][IMG_FUSE_CONNECTED_HORIZ], prev.x < c.x ? 1 : -1, 1);
                } else {
                    const bool bDown = prev.y >= g.y;
                    int iImage;
                    int iScaleX = 1;
                    if (prev.x < g.x) {
                        iImage = bDown ? IMG_CORNER_HORIZ_DOWN_LEFT : IMG_CORNER_HORIZ_UP_LEFT;
                        if (!bDown) iScaleX = -1;
                    } else {
                        iImage = bDown ? IMG_CORNER_HORIZ_DOWN_RIGHT : IMG_CORNER_HORIZ_UP_RIGHT;
                        if (bDown) iScaleX = -1;
                    }
                    // An end beside the gate uses the vertical corner and keeps the mirroring; one
                    // above or below uses the horizontal corner unmirrored. For a gate at (5, 5)
                    // and an end at (6, 5) reached from (6, 6), this gives IMG_CORNER_VERT_DOWN
                    // with a scale of -1.
                    if (c.x != g.x)
                        iImage = bDown ? IMG_CORNER_VERT_DOWN : IMG_CORNER_VERT_UP;
                    else
                        iScaleX = 1;
                    SetCellImage(c.x, c.y, k.wire[iGateSet][iImage], iScaleX, 1);
                }
                continue;
            }
            // A loose end, still being dragged or retracting, is turned by the side it was reached
            // from.
            if (prev.x == c.x)
                SetCellImage(c.x, c.y, k.wire[iSet][IMG_END_VERT], 1, prev.y < c.y ? -1 : 1);
            else if (prev.y == c.y)
                SetCellImage(c.x, c.y, k.wire[iSet][IMG_END_HORIZ], prev.x < c.x ? 1 : -1, 1);
            continue;
        }
        const CircuitCell next = path[i + 1];
        int iImage;
        if (prev.x == next.x) {
            iImage = IMG_VERT;
        } else if (prev.y == next.y) {
            iImage = IMG_HORIZ;
        } else {
            // Rows grow downwards, and cc is true when the wire leaves the corner sideways. (2,
            // 2), (2, 3), (3, 3) makes a, b and cc true and gives IMG_BL; the same corner walked
            // backwards also ends at IMG_BL.
            const bool a = prev.x < next.x, b = prev.y < next.y, cc = c.x != next.x;
            if (a && b)
                iImage = cc ? IMG_BL : IMG_TR;
            else if (a)
                iImage = cc ? IMG_TL : IMG_BR;
            else if (b)
                iImage = cc ? IMG_BR : IMG_TL;
            else
                iImage = cc ? IMG_TR : IMG_BL;
        }
        SetCellImage(c.x, c.y, k.wire[iSet][iImage], 1, 1);
    }
}

// Holds the result back until the one-shot animations are over, and then for what is left of
// m_fFinishDelay.
void Halvix_MiniCircuit::UpdateFinishing()
{
    if (m_bAnimating) return;
    m_fFinishDelay -= m_fFrameStep;
    if (m_fFinishDelay <= 0.0f) m_iPhase = MINIGAME_PHASE_RESULT;
}

// Breaks all joins, which darkens the LEDs and silences the buzzers of the wires' colours.
void Halvix_MiniCircuit::Fail()
{
    VnAdventureGame_MiniGameBase::Fail();
    for (size_t i = 0; i < m_board.m_wires.size(); ++i) Disconnect(static_cast<int>(i));
}

void Halvix_MiniCircuit::Succeed()
{
    // Keeps the finished board on show for 0.5 of frame time before UpdateFinishing moves on to
    // the result.
    m_fFinishDelay = 0.5f;
    VnAdventureGame_MiniGameBase::Succeed();
}

// The hand is set in RunningTick, so a run that ends with the mouse over a terminal would
// otherwise leave it showing.
void Halvix_MiniCircuit::OnRunEnded() { SetPointerHand(false); }

void Halvix_MiniCircuit::UpdateResult()
{
    VnAdventureGame_MiniGameBase::UpdateResult();
    // The run can end with the grab button still held, so the drag is dropped here too.
    m_bDrawing = 0;
    SetPointerHand(false);
}
