/*
 * Reads the data of a circuit game in two steps: a catalogue of component types from an attribute
 * tree, then a board from comma-separated text. The catalogue must come first, because a board
 * line names its component type and takes size, images and animations from it. Board text is cut
 * into numbered lines of fields, checked for a size, and then read section by section. A bad line
 * is logged and skipped, while a bad size or a misplaced header makes the reader return 0.
 * Positions are stored in cells of the full grid, on which a smaller board is centred.
 */
#include "game/minigames/CircuitData.h"

#include <climits>
#include <cstring>

#include "TolvarTool/Siff/TolvarHash.h"
#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"

namespace
{
// The first element of that name in the subtree, depth first (the element itself first).
const VnAttribute* FindFirst(const VnAttribute& element, const char* pcName)
{
    const char* pc = element.GetName().GetCStr();
    if (pc && std::strcmp(pc, pcName) == 0) return &element;
    for (uint32_t i = 0; i < element.GetChildCount(); ++i)
        if (const VnAttribute* p = FindFirst(*element.GetChild(i), pcName)) return p;
    return nullptr;
}

// A missing element and an element without text both give an empty string, so callers cannot tell
// them apart.
std::string TextOf(const VnAttribute* p)
{
    const char* pc = p ? p->GetValueText().GetCStr() : nullptr;
    return pc ? pc : "";
}

std::string PropertyText(const VnAttribute& component, const char* pcName)
{
    // The component's own properties only: its subtree, not itself.
    for (uint32_t i = 0; i < component.GetChildCount(); ++i)
        if (const VnAttribute* p = FindFirst(*component.GetChild(i), pcName)) return TextOf(p);
    return "";
}

struct Line
{
    int iNumber;                     // 1-based line of the file
    std::vector<std::string> fields; // empty fields dropped
};

// Cuts the text at newlines and commas. Blank lines are left out, yet they are counted, so
// messages name the line seen in the file. A line that is returned has at least one field, which
// Is relies on.
std::vector<Line> SplitLines(const char* pcText, size_t uiLength)
{
    std::vector<Line> lines;
    size_t uiStart = 0;
    int iNumber = 1;
    // Runs one step past the last character so that a final line without a newline is closed too;
    // the length test comes first and keeps pcText from being read there.
    for (size_t i = 0; i <= uiLength; ++i) {
        if (i < uiLength && pcText[i] != '\n') continue;
        Line line{iNumber, {}};
        size_t uiField = uiStart;
        // The step j == i closes the last field in the same way. Since empty fields are dropped,
        // "3,,5" gives the two fields 3 and 5, and later values move up a place.
        for (size_t j = uiStart; j <= i; ++j) {
            if (j < i && pcText[j] != ',') continue;
            // A NUL inside a field ends what the number reader and the header test see.
            if (j > uiField) line.fields.emplace_back(pcText + uiField, j - uiField);
            uiField = j + 1;
        }
        if (!line.fields.empty()) lines.push_back(std::move(line));
        uiStart = i + 1;
        ++iNumber;
    }
    return lines;
}

bool Is(const Line& line, const char* pcHeader) { return std::strcmp(line.fields[0].c_str(), pcHeader) == 0; }

// Does not check the index: callers compare fields.size() first.
int Field(const Line& line, size_t i) { return CircuitAtoi(line.fields[i].c_str()); }

// A board coordinate moved onto the grid; far outside it stays outside (-1) instead of overflowing.
int GridCell(int iBoard, int iOffset) { return iBoard < -1000 || iBoard > 1000 ? -1 : iBoard + iOffset; }
} // namespace

// Reads a leading decimal number after blanks and an optional sign, and stops at the first other
// character: "12abc" gives 12, and an empty text gives 0. Values too large for an int end at
// INT_MAX or INT_MIN.
int CircuitAtoi(const char* pcText)
{
    const char* pc = pcText;
    while (*pc == ' ' || *pc == '\t' || *pc == '\n' || *pc == '\r' || *pc == '\f' || *pc == '\v') ++pc;
    bool bNegative = false;
    if (*pc == '+' || *pc == '-') bNegative = *pc++ == '-';
    long long ll = 0;
    while (*pc >= '0' && *pc <= '9') {
        ll = ll * 10 + (*pc++ - '0');
        // Holding the value one above INT_MAX keeps a long run of digits from overflowing. It is
        // one above and not INT_MAX itself so that "-2147483648" still comes out as INT_MIN.
        if (ll > INT_MAX) ll = static_cast<long long>(INT_MAX) + 1;
    }
    if (bNegative) ll = -ll;
    if (ll > INT_MAX) return INT_MAX;
    if (ll < INT_MIN) return INT_MIN;
    return static_cast<int>(ll);
}

// A type of one blocked cell, built in code and not read from a catalogue.
CircuitComponent CircuitEmptyType()
{
    CircuitComponent empty;
    empty.m_iWidth = 1;
    empty.m_iHeight = 1;
    empty.m_iKind = CIRCUIT_BLOCKADE;
    empty.m_uiImage = TolvarHash("empty.png");
    return empty;
}

// If a name occurs twice, the first entry wins. The pointer leads into the vector, so it must not
// be kept across a change to types.
const CircuitComponent* CircuitFindType(const std::vector<CircuitComponent>& types, const char* pcName)
{
    for (const CircuitComponent& t : types)
        if (t.m_name == pcName) return &t;
    return nullptr;
}

// Appends to types without clearing it. Returns 0 just for a root with a wrong name; an unnamed
// root is accepted, and a catalogue that adds nothing is logged but still returns 1.
int CircuitReadCatalogue(const VnAttribute& root, const char* pcFileName, std::vector<CircuitComponent>& types)
{
    const VnString& rootName = root.GetName();
    if (!rootName.IsEmpty() && rootName != "CircuitEditor") {
        VnLog("Circuit catalogue \"%s\": the root is \"%s\", not \"CircuitEditor\"; refused", pcFileName,
              rootName.GetCStr());
        return 0;
    }
    const VnAttribute* pTypes = FindFirst(root, "ComponentTypes");
    const size_t uiBefore = types.size();
    for (uint32_t c = 0; pTypes && c < pTypes->GetChildCount(); ++c) {
        const VnAttribute& category = *pTypes->GetChild(c);
        // This searches the whole category depth first, so its own name must stand before its
        // Components, or the name of a component would be taken instead.
        const std::string name = TextOf(FindFirst(category, "name"));
        const VnAttribute* pComponents = FindFirst(category, "Components");
        // Stays -1 if none of the five names matches, which skips the category with its
        // components.
        int iKind = -1;
        if (name == "Blockade") iKind = CIRCUIT_BLOCKADE;
        if (name == "LED") iKind = CIRCUIT_LED;
        if (name == "Sensor") iKind = CIRCUIT_SENSOR;
        if (name == "Gate") iKind = CIRCUIT_GATE;
        if (name == "Buzzer") iKind = CIRCUIT_BUZZER;
        if (iKind < 0) {
            VnLog("Circuit catalogue \"%s\": unknown category \"%s\" skipped", pcFileName, name.c_str());
            continue;
        }
        for (uint32_t i = 0; pComponents && i < pComponents->GetChildCount(); ++i) {
            const VnAttribute& element = *pComponents->GetChild(i);
            CircuitComponent t;
            t.m_iKind = iKind;
            t.m_name = PropertyText(element, "name");
            // A missing or unreadable size becomes 0 here and is refused by the range test below.
            t.m_iWidth = CircuitAtoi(PropertyText(element, "width").c_str());
            t.m_iHeight = CircuitAtoi(PropertyText(element, "height").c_str());
            t.m_uiImage = TolvarHash(PropertyText(element, "image").c_str());
            // A component covers at least its own cell and never more than the grid.
            if (t.m_iWidth < 1 || t.m_iWidth > CIRCUIT_GRID_COLUMNS || t.m_iHeight < 1 ||
                t.m_iHeight > CIRCUIT_GRID_ROWS) {
                VnLog("Circuit catalogue \"%s\": component \"%s\" has the size %d x %d (1 x 1 to 18 x 12); skipped",
                      pcFileName, t.m_name.c_str(), t.m_iWidth, t.m_iHeight);
                continue;
            }
            if (iKind == CIRCUIT_LED) t.m_uiLitImage = TolvarHash(PropertyText(element, "on").c_str());
            if (iKind == CIRCUIT_SENSOR) {
                t.m_idleAnim = PropertyText(element, "idle");
                t.m_failAnim = PropertyText(element, "fail");
            }
            if (iKind == CIRCUIT_GATE) {
                // A gate without a bridgeType counts as a bridge. Any other unknown word drops the
                // component, because the continue leaves before it is added.
                const std::string bridge = PropertyText(element, "bridgeType");
                if (bridge == "Fuse") {
                    t.m_iFuse = 1;
                } else if (bridge.empty() || bridge == "Bridge") {
                    t.m_iFuse = 0;
                } else {
                    VnLog("Circuit catalogue \"%s\": gate \"%s\" has the bridgeType \"%s\" (Bridge or Fuse); skipped",
                          pcFileName, t.m_name.c_str(), bridge.c_str());
                    continue;
                }
                t.m_anim = PropertyText(element, "anim");
            }
            types.push_back(std::move(t));
        }
    }
    if (types.size() == uiBefore) VnLog("Circuit catalogue \"%s\" holds no components", pcFileName);
    return 1;
}

namespace
{
// A board file's name for its messages and where the board sits on the grid.
struct BoardFrame
{
    const char* pcFileName;
    int cx, cy, w, h;
    // Takes long long so that a gate's end can be tested before it is narrowed to int. The far
    // edges are exclusive.
    bool OnBoard(long long x, long long y) const { return x >= cx && x < cx + w && y >= cy && y < cy + h; }
    void Refuse(const Line& line, const char* pcWhat) const
    {
        VnLog("Circuit board \"%s\" line %d: %s; line skipped", pcFileName, line.iNumber, pcWhat);
    }
};

// One line of the WIRES section: colour, x and y; a wire's start, or refused with the reason.
void ReadWireLine(const Line& line, const BoardFrame& f, CircuitBoard& board)
{
    if (line.fields.size() != 3) {
        f.Refuse(line, "a wire needs colour, x and y");
        return;
    }
    const int iColour = Field(line, 0);
    const int x = GridCell(Field(line, 1), f.cx), y = GridCell(Field(line, 2), f.cy);
    if (iColour < 0 || iColour >= CIRCUIT_COLOURS) {
        f.Refuse(line, "a wire's colour is 0 to 4");
        return;
    }
    if (!f.OnBoard(x, y)) {
        f.Refuse(line, "the wire lies off the board");
        return;
    }
    CircuitWire wire;
    wire.x = x;
    wire.y = y;
    wire.m_iColour = iColour;
    board.m_wires.push_back(std::move(wire));
}

// One line of the COMPONENTS section: x, y, rotation, kind, type and the kind's fields; placed on the
// board, or refused with the reason.
void ReadComponentLine(const Line& line, const BoardFrame& f, const std::vector<CircuitComponent>& types,
                       CircuitBoard& board)
{
    if (line.fields.size() < 5) {
        f.Refuse(line, "a component needs x, y, rotation, kind and type");
        return;
    }
    const int x = GridCell(Field(line, 0), f.cx), y = GridCell(Field(line, 1), f.cy);
    // Keeps the quarter turns within 0 to 3: 5 becomes 1 and -1 becomes 3.
    const int iRotation = Field(line, 2) & 3;
    const int iKind = Field(line, 3);
    const CircuitComponent* pType = CircuitFindType(types, line.fields[4].c_str());
    if (!pType) {
        f.Refuse(line, "unknown component type");
        return;
    }
    // Smallest field count by kind, one more than the highest index that kind's branch reads: a
    // gate reads up to field 9 and needs 10. A fuse's extra colour is tested in its own branch.
    // The kind must be range checked before it is used as the index.
    static const size_t s_auiFields[5] = {5, 6, 7, 10, 7};
    if (iKind < 0 || iKind > CIRCUIT_BUZZER) {
        f.Refuse(line, "the kind is 0 to 4");
        return;
    }
    if (line.fields.size() < s_auiFields[iKind]) {
        f.Refuse(line, "too few fields for its kind");
        return;
    }
    // An odd quarter turn swaps the sides, so a 3 x 1 type covers 1 x 3 cells.
    const bool bOdd = (iRotation & 1) != 0;
    const int iCoverW = bOdd ? pType->m_iHeight : pType->m_iWidth;
    const int iCoverH = bOdd ? pType->m_iWidth : pType->m_iHeight;
    // The board is a rectangle, so if two opposite corners lie on it, the cells between do too.
    if (!f.OnBoard(x, y) || !f.OnBoard(x + iCoverW - 1, y + iCoverH - 1)) {
        f.Refuse(line, "the component lies off the board");
        return;
    }
    // The placed component is a copy: size, images and animations come from the type, while the
    // kind and the kind's values come from the line. It stores the unturned size, with the
    // rotation kept in the placement.
    CircuitComponent c;
    c.m_iWidth = pType->m_iWidth;
    c.m_iHeight = pType->m_iHeight;
    c.m_uiImage = pType->m_uiImage;
    c.m_name = pType->m_name;
    c.m_iKind = iKind;
    bool bGood = true;
    if (iKind == CIRCUIT_LED || iKind == CIRCUIT_BUZZER) {
        c.m_iColour = Field(line, 5);
        if (c.m_iColour < 0 || c.m_iColour >= CIRCUIT_COLOURS) bGood = false;
        if (iKind == CIRCUIT_LED) c.m_uiLitImage = pType->m_uiLitImage;
        if (iKind == CIRCUIT_BUZZER) {
            c.m_iSound = Field(line, 6);
            if (c.m_iSound < 0 || c.m_iSound > 2) bGood = false;
        }
        if (!bGood) {
            f.Refuse(line, "the colour is 0 to 4 and the sound 0 to 2");
            return;
        }
    } else if (iKind == CIRCUIT_SENSOR) {
        if (Field(line, 5) != 0) {
            f.Refuse(line, "only the heat sensor (subtype 0) exists");
            return;
        }
        c.m_iHeatLimit = Field(line, 6);
        c.m_idleAnim = pType->m_idleAnim;
        c.m_failAnim = pType->m_failAnim;
    } else if (iKind == CIRCUIT_GATE) {
        c.m_iFuse = Field(line, 5);
        c.m_aiEndA[0] = Field(line, 6);
        c.m_aiEndA[1] = Field(line, 7);
        c.m_aiEndB[0] = Field(line, 8);
        c.m_aiEndB[1] = Field(line, 9);
        if (c.m_iFuse != 0 && c.m_iFuse != 1) {
            f.Refuse(line, "a gate is a bridge (0) or a fuse (1)");
            return;
        }
        // A plain bridge ends at field 9; a fuse alone needs the eleventh field.
        if (c.m_iFuse == 1) {
            if (line.fields.size() < 11) {
                f.Refuse(line, "a fuse needs its colour");
                return;
            }
            c.m_iFuseColour = Field(line, 10);
            if (c.m_iFuseColour < -1 || c.m_iFuseColour >= CIRCUIT_COLOURS) {
                f.Refuse(line, "a fuse's colour is -1 to 4");
                return;
            }
        }
        c.m_anim = pType->m_anim;
        // Offsets far beyond the grid would overflow: they are refused with the cell test.
        const long long ax = static_cast<long long>(x) + c.m_aiEndA[0];
        // The ends are offsets from the component's cell, and the rotation is not applied to them.
        // The sums are made in long long because an offset may be as large as INT_MAX.
        const long long ay = static_cast<long long>(y) + c.m_aiEndA[1];
        const long long bx = static_cast<long long>(x) + c.m_aiEndB[0];
        const long long by = static_cast<long long>(y) + c.m_aiEndB[1];
        if (!f.OnBoard(ax, ay) || !f.OnBoard(bx, by) || (ax == bx && ay == by)) {
            f.Refuse(line, "a gate's ends lead nowhere (off the board, or one cell)");
            return;
        }
        // This is the index the placement will get at the end of the function, so no path between
        // here and that push_back may return or add another placement.
        const int iGate = static_cast<int>(board.m_placements.size());
        // The gate's two ends become the next two entries of m_wires. With 4 wires and 2
        // placements so far, the gate is 2 and its ends are wires 4 and 5. These indices hold as
        // long as neither list is reordered or shortened.
        c.m_iWireA = static_cast<int>(board.m_wires.size());
        c.m_iWireB = c.m_iWireA + 1;
        for (int e = 0; e < 2; ++e) {
            CircuitWire end;
            // The narrowing loses nothing, since both ends have been found on the board.
            end.x = static_cast<int>(e == 0 ? ax : bx);
            end.y = static_cast<int>(e == 0 ? ay : by);
            end.m_iGate = iGate;
            board.m_wires.push_back(std::move(end));
        }
    }
    CircuitPlacement placement;
    placement.m_iRotation = iRotation;
    placement.x = x;
    placement.y = y;
    placement.m_component = std::move(c);
    board.m_placements.push_back(std::move(placement));
}
} // namespace

// Fills board from the text and returns 1 when the reading reaches the end, even if single lines
// were refused. A bad size line returns 0 before the board is touched; a header out of place
// returns 0 and leaves what was read so far. Wires and placements are added to those already in
// the board.
int CircuitReadBoard(const char* pcText, size_t uiLength, const char* pcFileName,
                     const std::vector<CircuitComponent>& types, CircuitBoard& board)
{
    // Blank lines are gone from this list, so the title must not be blank: the second line with
    // content is taken as the size.
    const std::vector<Line> lines = SplitLines(pcText, uiLength);
    // The first line is a title and is ignored.
    if (lines.size() < 2 || lines[1].fields.size() < 3) {
        VnLog("Circuit board \"%s\": no size line; refused", pcFileName);
        return 0;
    }
    const Line& size = lines[1];
    const int w = Field(size, 0), h = Field(size, 1), iCell = Field(size, 2);
    if (w < 1 || w > CIRCUIT_GRID_COLUMNS || h < 1 || h > CIRCUIT_GRID_ROWS || iCell < 1 ||
        iCell > CIRCUIT_MAX_CELL_SIZE) {
        VnLog("Circuit board \"%s\" line %d: size %d x %d, cell %d (1 x 1 to 18 x 12, cell 1 to %d); refused",
              pcFileName, size.iNumber, w, h, iCell, CIRCUIT_MAX_CELL_SIZE);
        return 0;
    }
    board.m_iWidth = w;
    board.m_iHeight = h;
    board.m_iCellSize = iCell;
    // Halves the free space to centre the board; an odd cell goes to the far side. A width of 5
    // leaves 13 columns, giving an offset of 6 and 7 columns beyond.
    board.m_iColumnOffset = (CIRCUIT_GRID_COLUMNS - w) >> 1;
    board.m_iRowOffset = (CIRCUIT_GRID_ROWS - h) >> 1;
    const BoardFrame frame{pcFileName, board.m_iColumnOffset, board.m_iRowOffset, w, h};

    // 0 after the size line, 1 after the wire types, 2 after the wires.
    int iStage = 0;
    size_t i = 2;
    while (i < lines.size()) {
        const Line& header = lines[i++];
        // The stage lets sections be left out but not repeated or put in another order. Wire types
        // are passed over unread up to the closing "*".
        if (Is(header, "WIRE_TYPES") && iStage == 0) {
            while (i < lines.size() && !Is(lines[i], "*")) ++i;
            if (i < lines.size()) ++i;
            iStage = 1;
        } else if (Is(header, "WIRES") && iStage <= 1) {
            // Lines up to the "*" are read as wires, so the mark must be there: without it, the
            // COMPONENTS header and what follows would be taken for wires and refused.
            for (; i < lines.size() && !Is(lines[i], "*"); ++i) {
                ReadWireLine(lines[i], frame, board);
            }
            if (i < lines.size()) ++i;
            iStage = 2;
        } else if (Is(header, "COMPONENTS")) {
            // This section runs to the end of the text, so a "*" is merely skipped and no section
            // can follow it.
            for (; i < lines.size(); ++i) {
                const Line& line = lines[i];
                if (Is(line, "*")) continue;
                // A header here is out of place: the reading stops with what it has.
                if (Is(line, "WIRE_TYPES") || Is(line, "WIRES") || Is(line, "COMPONENTS")) {
                    VnLog("Circuit board \"%s\" line %d: \"%s\" after the components; the rest is not read", pcFileName,
                          line.iNumber, line.fields[0].c_str());
                    return 0;
                }
                ReadComponentLine(line, frame, types, board);
            }
            iStage = 3;
        } else {
            VnLog("Circuit board \"%s\" line %d: \"%s\" where a section header is due; the rest is not read",
                  pcFileName, header.iNumber, header.fields[0].c_str());
            return 0;
        }
    }
    return 1;
}
