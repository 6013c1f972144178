/*
 * Shows a tree of attributes as a panel of rows in the overlay scene, lets the mouse wheel change
 * their values, and keeps the values in XML profiles. The node's Render draws the panel and then
 * projects the mouse into the scene; the resulting shared pointer is what the next Update tests
 * the widgets against. Update sets the active and hover flags, and the rows act on them while they
 * are drawn, so edits and profile commands run inside Render. BuildTree makes the rows by walking
 * the tree once, so attributes have to be in it before that call.
 */
#include "debugui/tweaker/VnROSTweeker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/object/VnMessage.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "debugui/VnROSManager.h"
#include "host/os/VnHostFile.h"
#include "host/os/VnHostUserFolders.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileStream.h"
#include "platform/files/VnPcFileSystem.h"
#include "platform/input/VnInputDevice.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnRenderList.h"
#include "render/core/VnSgWindowNode.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnMaterialManager.h"

namespace
{
constexpr uint32_t kLeft = 32, kMiddle = 64;
constexpr uint32_t kSeparator = VN_ATTR_PRESENT_GROUP;

VnInputDevice* Mouse()
{
    // Without a manager or a mouse the press and held tests below give false, so the widgets stay
    // idle.
    VnROSManager* pRos = VnROSManager::GetInstance();
    return pRos ? pRos->GetMouse() : nullptr;
}
bool LeftPressed()
{
    VnInputDevice* m = Mouse();
    return m && m->WasPressed(kLeft);
}
bool LeftHeld()
{
    VnInputDevice* m = Mouse();
    return m && m->IsDown(kLeft);
}
bool IsSeparator(const VnAttribute& a) { return (a.GetType().GetCode() & VN_ATTR_PRESENT_MASK) == kSeparator; }
bool IsHidden(const VnAttribute& a) { return (a.GetType().GetCode() & VN_ATTR_TRANSIENT) != 0; }

// One colour with each channel halved, truncated.
uint32_t Halved(uint32_t c) { return (c >> 1) & 0x7F7F7F7Fu; }

// The profiles live in the user's data folder ($XDG_DATA_HOME/Corvane/Tweaker/), never in the data tree, which may
// be read-only; a profile's name is a plain file name there (no folder, no ".."). Empty when there is no such
// folder or the name is not plain; the folder is made when asked.
std::string ProfilePath(const std::string& name, bool bMakeFolder)
{
    const std::string data = VnHostGetDataFolder();
    // Callers take an empty path as a file that cannot be opened.
    if (data.empty() || !VnPathIsPlainName(name.c_str())) return std::string();
    const std::string folder = data + "/Corvane/Tweaker";
    // Makes the folders from the outermost inwards, since a folder needs its parent first: "/a" as
    // data folder gives "/a", "/a/Corvane", "/a/Corvane/Tweaker". Starting at 1 skips the empty
    // name before the leading slash.
    if (bMakeFolder)
        for (size_t i = 1; i <= folder.size(); ++i)
            if (i == folder.size() || folder[i] == '/') VnHostMakeFolder(folder.substr(0, i).c_str());
    return folder + "/" + name;
}

// Profile saves and loads say on the debug message line when they fail or
// when names match nothing. Without a word a failed save or a damaged
// profile would look like a success, and the developer would go on tuning
// values that were never kept; the line only shows text and changes nothing.
void Message(const char* pcText)
{
    if (VnROSManager* pRos = VnROSManager::GetInstance()) pRos->GetMessageLine(0).SetText(pcText);
}

// Triangles of a fan between two angles (degrees), a point at angle t lying at (cx - R sin t, cy + R cos t).
void DrawFan(float cx, float cy, float z, float fRadius, float fStart, float fEnd, uint32_t n, uint32_t uiCentre,
             uint32_t uiRim)
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (!pDebug || n == 0) return;
    std::vector<VnVector4> points;
    std::vector<uint32_t> colours;
    // Segments share no vertices, so each adds three. A quarter from 0 to 90 degrees in 15
    // segments steps by 6 degrees, starts straight above the centre, turns towards negative x and
    // gives 45 vertices.
    for (uint32_t i = 0; i < n; ++i) {
        const float t0 = (fStart + static_cast<float>(i) * (fEnd - fStart) / static_cast<float>(n)) * 0.017453292f;
        const float t1 = (fStart + static_cast<float>(i + 1) * (fEnd - fStart) / static_cast<float>(n)) * 0.017453292f;
        points.push_back(VnVector4(cx, cy, z, 0));
        points.push_back(VnVector4(cx - fRadius * std::sin(t0), cy + fRadius * std::cos(t0), z, 0));
        points.push_back(VnVector4(cx - fRadius * std::sin(t1), cy + fRadius * std::cos(t1), z, 0));
        colours.insert(colours.end(), {uiCentre, uiRim, uiRim});
    }
    pDebug->DrawTriangles(points.data(), colours.data(), static_cast<uint32_t>(points.size()), nullptr);
}

void DrawQuad(const VnVector4 (&p)[4], const uint32_t (&c)[4])
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (!pDebug) return;
    // Splits the quad along the diagonal from corner 0 to corner 2, so the corners must come in
    // order around the edge or the two triangles would cross.
    const VnVector4 tri[6] = {p[0], p[1], p[2], p[0], p[2], p[3]};
    const uint32_t col[6] = {c[0], c[1], c[2], c[0], c[2], c[3]};
    pDebug->DrawTriangles(tri, col, 6, nullptr);
}
} // namespace

// One pointer position for all widgets, in overlay scene coordinates. The node's Render writes it
// and the widgets' updates read it.
VnVector4& VnTweekerPointer()
{
    static VnVector4 s_pointer(0, 0, 0, 0);
    return s_pointer;
}

// ---------------------------------------------------------------------------
// Text in the overlay scene

void VnROSDrawGlyphText(uint32_t uiColour, const VnVector4& p, int, const char* pcText, VnVector4* pContinuation)
{
    VnROSManager* pRos = VnROSManager::GetInstance();
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
    if (!pRos || !pPrims || !pcText) return;
    VnNodeBase* pMaterial = pMaterials ? pMaterials->FindMaterial("Vn_Material_VnROS_Tex3D").Get() : nullptr;
    // A continuation starts the pen where an earlier text ended, but a line feed still returns to
    // p.x, the start of the line.
    float x = pContinuation ? pContinuation->x : p.x, y = pContinuation ? pContinuation->y : p.y;
    // Read as unsigned, codes above 127 stay positive and pass the test for printable codes below.
    const auto* pc = reinterpret_cast<const unsigned char*>(pcText);
    // Batches of at most 256 glyphs.
    while (*pc) {
        struct Quad
        {
            float x, y;
            uint32_t uiCode;
        } aQuads[256];
        uint32_t n = 0;
        for (; *pc && n < 256; ++pc) {
            // The pen moves towards negative x as text advances. A blank moves it 16 units, a line
            // feed moves it 16 down, and other codes below 32 are skipped without moving it.
            if (*pc == 32) {
                x -= 16.0f;
            } else if (*pc == 10) {
                x = p.x;
                y -= 16.0f;
            } else if (*pc > 32) {
                aQuads[n++] = {x, y, *pc};
                // The advance can be narrower than the 16 unit quad, so neighbouring quads may
                // overlap.
                x -= static_cast<float>(VnROSManager::GlyphAdvancePixels(*pc));
            }
        }
        // Only blanks or line feeds were left; the pen has moved past them, and there is nothing
        // to reserve.
        if (n == 0) break;
        VnPrimReservation r;
        // A full batch of 256 glyphs takes 1536 indices and 1024 vertices. If the reservation
        // fails, the rest of the text is dropped and the continuation stays unwritten.
        if (!pPrims->ReserveVertices(pMaterial, VN_PRIM_TRIANGLELIST, 6 * n, 4 * n, r, VN_RL_VNROS_RENDER)) return;
        VnPrimDataPosCol* h = r.m_pHolder;
        for (uint32_t i = 0; i < n; ++i) {
            float u = 0, v = 0, du = 0, dv = 0;
            pRos->GetGlyphRect(aQuads[i].uiCode, u, v, du, dv);
            const float qx = aQuads[i].x, qy = aQuads[i].y;
            // The texture coordinates are pulled in by 0.001 on each side so that filtering does
            // not pick up the neighbouring cells of the font picture.
            const float corners[4][4] = {{qx, qy, u + 0.001f, v + 0.001f},
                                         {qx - 16.0f, qy, u + du - 0.001f, v + 0.001f},
                                         {qx - 16.0f, qy - 16.0f, u + du - 0.001f, v + dv - 0.001f},
                                         {qx, qy - 16.0f, u + 0.001f, v + dv - 0.001f}};
            const uint32_t b = r.m_uiFirstVertex + 4 * i;
            for (uint32_t k = 0; k < 4; ++k) {
                h->m_pPositions[b + k] = VnVector4(corners[k][0], corners[k][1], p.z, 0.0f);
                h->m_pColours[b + k] = uiColour;
                h->m_apUvs[0][2 * (b + k)] = corners[k][2];
                h->m_apUvs[0][2 * (b + k) + 1] = corners[k][3];
            }
            uint16_t* pi = h->m_pIndices + r.m_uiFirstIndex + 6 * i;
            const uint16_t aIdx[6] = {0, 1, 2, 0, 2, 3};
            // Indices count from the start of the shared holder, not from this reservation, which
            // is why the first vertex is part of b.
            for (uint32_t k = 0; k < 6; ++k) pi[k] = static_cast<uint16_t>(b + aIdx[k]);
        }
        pPrims->Commit(r, 4 * n, 2 * n, static_cast<int32_t>(6 * n));
    }
    if (pContinuation) *pContinuation = VnVector4(x, y, p.z, 0.0f);
}

// ---------------------------------------------------------------------------
// Widgets

VnTweekerItem::VnTweekerItem() = default;

// Takes a point relative to the position the rectangle is measured from. The rectangle reaches
// down from its y by its height, edges count as inside, and a negative width or height works too:
// (100, 50, -200, 80) covers x from -100 to 100 and y from -30 to 50.
bool VnTweekerItem::Contains(float dx, float dy) const
{
    const float x0 = m_afRect[0], x1 = m_afRect[0] + m_afRect[2];
    const float y0 = m_afRect[1] - m_afRect[3], y1 = m_afRect[1];
    const bool bX = x0 <= x1 ? (dx >= x0 && dx <= x1) : (dx >= x1 && dx <= x0);
    const bool bY = y0 <= y1 ? (dy >= y0 && dy <= y1) : (dy >= y1 && dy <= y0);
    return bX && bY;
}

// Handles the commands common to all items: 1 switches the overlay window off, 2 calls Hook. The
// kind is ignored here, so an override that gives the same ids another meaning must sort the kinds
// out first.
void VnTweekerItem::OnEvent(VnTweekerItem*, uint32_t, uint32_t uiId)
{
    if (uiId == 1) {
        VnROSManager* pRos = VnROSManager::GetInstance();
        if (VnSgWindowNode* pWindow = pRos ? pRos->GetOverlayWindow() : nullptr)
            pWindow->ClearBaseFlagBits(VN_BF_ENABLED);
    } else if (uiId == 2) {
        Hook();
    }
}

void VnTweekerItem::Update()
{
    const VnVector4& pointer = VnTweekerPointer();
    const VnVector4 at = GetPosition();
    const bool bOver = Contains(pointer.x - at.x, pointer.y - at.y);
    if (LeftPressed()) {
        if (bOver) {
            // Remembers where the item was grabbed, so it does not jump to the pointer. An item at
            // (100, 20) grabbed at (90, 10) stores (10, 10); with the pointer at (80, 10) it moves
            // to (90, 20).
            m_DragOffset = VnVector4(at.x - pointer.x, at.y - pointer.y, 0, 0);
            SetActive(true);
            SetFlag(VN_TWEEK_DRAGGING, true);
        } else {
            SetActive(false);
            SetFlag(VN_TWEEK_DRAGGING, false);
        }
    }
    SetHover(bOver);
    // Letting go leaves the dragging flag set; the held test is what stops the movement, and the
    // next press sets the flag anew.
    if (LeftHeld() && HasFlag(VN_TWEEK_DRAGGING))
        SetPosition(VnVector4(m_DragOffset.x + pointer.x, m_DragOffset.y + pointer.y, m_DragOffset.z + pointer.z, 0));
    // Slot 3 is the colour drawn; slots 0, 1 and 2 are its sources for active, hovered and idle.
    // Active wins over hovered.
    m_auiFill[3] = HasFlag(VN_TWEEK_ACTIVE) ? m_auiFill[0] : (HasFlag(VN_TWEEK_OVER) ? m_auiFill[1] : m_auiFill[2]);
}

void VnTweekerItem::Render()
{
    if (!HasFlag(VN_TWEEK_VISIBLE) || !HasFlag(VN_TWEEK_LABEL)) return;
    // Text runs towards negative x, so the label starts near the positive end of a rectangle
    // centred on the origin.
    VnROSDrawGlyphText(m_uiLabelColour, VnVector4(-m_afRect[0] - 5.0f, m_afRect[1] - 2.5f, -0.001f, 0), 0,
                       m_label.c_str(), nullptr);
}

// The child's rectangle is in the parent's space, so the pointer is taken relative to the parent
// and not to the child's own position.
void VnTweekerButton::UpdateInParent(VnTweekerItem* pParent)
{
    const VnVector4& pointer = VnTweekerPointer();
    const VnVector4 at = pParent->GetPosition();
    const bool bOver = Contains(pointer.x - at.x, pointer.y - at.y);
    if (LeftPressed()) {
        if (bOver) {
            // Command 0 means none. The event goes out once, on the press, while the active flag
            // stays until a press elsewhere.
            if (m_uiCommand) pParent->OnEvent(this, 1, m_uiCommand);
            SetActive(true);
        } else {
            SetActive(false);
        }
    }
    SetHover(bOver);
}

void VnTweekerKnob::SetKnobPosition(const VnVector4& v)
{
    SetPosition(v);
    // A rectangle around the knob's own centre, good until the first draw replaces it with one in
    // the parent's space.
    m_afRect[0] = -m_fRadius;
    m_afRect[1] = m_fRadius;
    m_afRect[2] = m_afRect[3] = 2.0f * m_fRadius;
}

// Active and hovered use the full colour, idle and the starting colour half of it: 0xFFFF0000
// becomes 0x7F7F0000. The mask in the halving removes the bit that each channel would pass to the
// one below.
void VnTweekerKnob::SetColourA(uint32_t c)
{
    m_auiCentre[0] = m_auiCentre[1] = c;
    m_auiCentre[2] = m_auiCentre[3] = Halved(c);
}

void VnTweekerKnob::SetColourB(uint32_t c)
{
    m_auiRim[0] = m_auiRim[1] = c;
    m_auiRim[2] = m_auiRim[3] = Halved(c);
}

void VnTweekerKnob::UpdateInParent(VnTweekerItem* pParent)
{
    // Runs first so that the colours follow this frame's press and hover.
    VnTweekerButton::UpdateInParent(pParent);
    const uint32_t i = HasFlag(VN_TWEEK_ACTIVE) ? 0 : (HasFlag(VN_TWEEK_OVER) ? 1 : 2);
    m_auiCentre[3] = m_auiCentre[i];
    m_auiRim[3] = m_auiRim[i];
}

void VnTweekerKnob::RenderInParent(VnTweekerItem* pParent)
{
    if (!HasFlag(VN_TWEEK_VISIBLE)) return;
    const VnVector4 at = GetPosition();
    const float* pr = pParent->m_afRect;
    // Sets the rectangle for the next hit test, which agrees with the drawn place while the
    // parent's rectangle is centred on x. For a parent of x -100 and width 200, a knob at -190
    // with radius 5 is drawn at -90 and covers -95 to -85.
    m_afRect[0] = at.x - pr[0] - m_fRadius;
    m_afRect[1] = at.y + pr[1] + m_fRadius;
    m_afRect[2] = m_afRect[3] = 2.0f * m_fRadius;
    DrawFan(pr[0] + pr[2] + at.x, pr[1] + at.y, at.z - 0.001f, m_fRadius, m_fStart, m_fEnd, m_uiSegments,
            m_auiCentre[3], m_auiRim[3]);
}

// ---------------------------------------------------------------------------
// Rows

VnTweekerValueItem::VnTweekerValueItem(VnAttribute* pAttribute) : m_pAttribute(pAttribute)
{
    // Separators and the profile buttons have no member and so get no value text.
    if (pAttribute && pAttribute->GetMember()) UpdateValueText();
}

bool VnTweekerValueItem::IsEditable() const
{
    // The member test matters as much as the type: the profile buttons carry a float type with no
    // member, and this is what keeps them from being edited.
    return m_pAttribute && m_pAttribute->GetType().GetCode() != 0 && m_pAttribute->GetMember();
}

void VnTweekerValueItem::UpdateValueText()
{
    if (!m_pAttribute || !m_pAttribute->GetMember()) return;
    char ac[64] = "";
    // Kind 5 is read as a 32-bit unsigned number and shown in hex and as signed decimal, so
    // 0xFFFFFFFF reads "ffffffff (-1)". Kind 7 is a float; other kinds give an empty text.
    if (m_pAttribute->GetKind() == 5) {
        const uint32_t u = *static_cast<const uint32_t*>(m_pAttribute->GetMember());
        std::snprintf(ac, sizeof(ac), "%x (%d)", u, static_cast<int>(u));
    } else if (m_pAttribute->GetKind() == 7) {
        std::snprintf(ac, sizeof(ac), "%f", static_cast<double>(*static_cast<const float*>(m_pAttribute->GetMember())));
    }
    m_valueText = ac;
}

std::string VnTweekerValueItem::Text() const
{
    const std::string name = m_pAttribute ? m_pAttribute->GetName().GetCStr() : "";
    return IsEditable() ? name + ": " + m_valueText : name;
}

// Adds the wheel's movement times the coarse or fine step and holds the result to the type's
// limits. An active row calls this on every draw, so even without wheel movement a value outside
// its limits is pulled back inside.
void VnTweekerValueItem::Edit(float fWheel, bool bCoarse)
{
    if (!IsEditable()) return;
    const VnAttributeType& type = m_pAttribute->GetType();
    const float fStep = fWheel * (bCoarse ? type.m_fScale : type.m_fStep);
    if (m_pAttribute->GetKind() == 5) {
        // Worked in a wider number and held to the limits, so that a step below 0 stays at the minimum.
        auto* pu = static_cast<uint32_t*>(m_pAttribute->GetMember());
        // Truncation makes fractional steps uneven: 3 plus 0.5 stays 3, while 3 minus 0.5 becomes
        // 2. A step of -5 from 3 gives -2, which the limits raise to the minimum, where unsigned
        // arithmetic would have wrapped to a huge number.
        const double d = std::trunc(static_cast<double>(*pu) + static_cast<double>(fStep));
        const double dMin = static_cast<double>(type.m_uiMin), dMax = static_cast<double>(type.m_uiMax);
        *pu = static_cast<uint32_t>(d > dMax ? dMax : (d < dMin ? dMin : d));
    } else if (m_pAttribute->GetKind() == 7) {
        auto* pf = static_cast<float*>(m_pAttribute->GetMember());
        // The clamp needs a minimum that is not above the maximum.
        const float f = *pf + fStep;
        *pf = std::clamp(f, type.GetMinFloat(), type.GetMaxFloat());
    }
    UpdateValueText();
}

// Draws the row and also carries out what its active state asks for: a wheel edit or a button's
// command. The rectangle set here serves the next update's hit test.
void VnTweekerValueItem::RenderInParent(VnTweekerItem* pParent)
{
    if (!m_pAttribute) return;
    const VnVector4 at = GetPosition();
    const float* pr = pParent->m_afRect;
    m_afRect[0] = pr[0] - at.x;
    m_afRect[1] = pr[1] + at.y;
    m_afRect[3] = 15.0f;
    const VnVector4 textAt(pr[0] + pr[2] + at.x, pr[1] + at.y, at.z, 0);
    uint32_t uiColour = 0;
    if (HasFlag(VN_TWEEK_ACTIVE)) {
        // A separator cannot stay selected: the flag is dropped and the row is left out for this
        // one draw.
        if (!IsEditable() && IsSeparator(*m_pAttribute)) {
            SetActive(false);
            m_shown.clear();
            return;
        }
        if (!IsEditable()) {
            uiColour = 0xFFFF0000u;
            // The command id sits in the upper 16 bits of the message word, and 0 stands for no
            // message. The event is sent on every draw while the row is active, so the receiver
            // has to clear the flag to have it run once.
            const VnMessage* pMessage = m_pAttribute->GetButtonMessage();
            pParent->OnEvent(this, 0, pMessage ? pMessage->GetWord() >> 16 : 0);
        } else {
            VnInputDevice* m = Mouse();
            // Holding the left or middle button while turning the wheel picks the coarse step.
            const bool bCoarse = m && (m->IsDown(kLeft) || m->IsDown(kMiddle));
            if (m) Edit(m->GetChannel(2), bCoarse);
            uiColour = 0xFFFF0000u;
        }
    } else {
        uiColour = HasFlag(VN_TWEEK_OVER) && !IsSeparator(*m_pAttribute) ? 0xFFFFFFFFu : 0x8F8F8F8Fu;
    }
    m_shown = Text();
    m_uiShownColour = uiColour;
    VnROSDrawGlyphText(uiColour, textAt, 0, m_shown.c_str(), nullptr);
}

// ---------------------------------------------------------------------------
// Panels

VnTweekerPanel::VnTweekerPanel()
{
    m_auiFill[0] = 0xFFFFFFFFu;
    m_auiFill[1] = 0x80EFFFEFu;
    m_auiFill[2] = m_auiFill[3] = 0x80FFFFFFu;
    auto knob = std::make_unique<VnTweekerKnob>();
    // The x counts back from the rectangle's positive end, so 10 less the width puts the knob 10
    // units inside the opposite end, away from where the text begins.
    knob->SetKnobPosition(VnVector4(10.0f - m_afRect[2], -10.0f, -0.001f, 0));
    // Command 1 reaches the panel's OnEvent and switches the overlay window off.
    knob->m_uiCommand = 1;
    knob->SetColourA(0xFFFF0000u);
    knob->SetColourB(0x00FF0000u);
    // A plain back pointer; the panel owns the knob through m_children.
    knob->m_pParent = this;
    m_children.push_back(std::move(knob));
}

void VnTweekerPanel::Update()
{
    // The panel moves first, so its children are tested against the position it has after
    // dragging.
    VnTweekerItem::Update();
    for (auto& child : m_children)
        // Tweaker items are not nodes: they carry no type record.
        if (auto* pButton = dynamic_cast<VnTweekerButton*>(child.get())) pButton->UpdateInParent(this);
    const uint32_t i = HasFlag(VN_TWEEK_ACTIVE) ? 0 : (HasFlag(VN_TWEEK_OVER) ? 1 : 2);
    m_auiBorderInner[3] = m_auiBorderInner[i];
    m_auiBorderOuter[3] = m_auiBorderOuter[i];
}

void VnTweekerPanel::Render()
{
    if (!HasFlag(VN_TWEEK_VISIBLE)) return;
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    // From here on coordinates are relative to the panel. The reset at the end is needed so that
    // later drawing does not land in the panel's space.
    if (pPrims) pPrims->SetTransform(m_Local);
    VnTweekerItem::Render();
    const float x = m_afRect[0], y = m_afRect[1], w = m_afRect[2], h = m_afRect[3];
    const uint32_t f = m_auiFill[3];
    DrawQuad(
        {VnVector4(x, y, 0, 0), VnVector4(x + w, y, 0, 0), VnVector4(x + w, y - h, 0, 0), VnVector4(x, y - h, 0, 0)},
        {f, f, f, f});
    // Border and corners are built around the origin from half sizes, while the fill uses the
    // rectangle itself. They meet when the rectangle is centred: a 200 by 100 panel needs x -100
    // and y 50.
    const float a = w / 2.0f, b = h / 2.0f, m = m_fBorderWidth;
    const uint32_t in = m_auiBorderInner[3], out = m_auiBorderOuter[3];
    DrawQuad({VnVector4(-a, b, 0, 0), VnVector4(a, b, 0, 0), VnVector4(a, b + m, 0, 0), VnVector4(-a, b + m, 0, 0)},
             {in, in, out, out});
    DrawQuad({VnVector4(-a, -b, 0, 0), VnVector4(a, -b, 0, 0), VnVector4(a, -b - m, 0, 0), VnVector4(-a, -b - m, 0, 0)},
             {in, in, out, out});
    DrawQuad({VnVector4(a, b, 0, 0), VnVector4(a, -b, 0, 0), VnVector4(a + m, -b, 0, 0), VnVector4(a + m, b, 0, 0)},
             {in, in, out, out});
    DrawQuad({VnVector4(-a, b, 0, 0), VnVector4(-a, -b, 0, 0), VnVector4(-a - m, -b, 0, 0), VnVector4(-a - m, b, 0, 0)},
             {in, in, out, out});
    // The rounded corners: quarter fans outwards from each corner.
    DrawFan(a, b, 0, m_fCornerRadius, 270.0f, 360.0f, 15, in, out);
    // The angle range turns with the corner: here 0 points up and 90 towards negative x, which
    // fills the gap between the top and side borders. Centre and rim take the inner and outer
    // border colours to continue their gradient.
    DrawFan(-a, b, 0, m_fCornerRadius, 0.0f, 90.0f, 15, in, out);
    DrawFan(-a, -b, 0, m_fCornerRadius, 90.0f, 180.0f, 15, in, out);
    DrawFan(a, -b, 0, m_fCornerRadius, 180.0f, 270.0f, 15, in, out);
    // The line under the title uses the idle border colours with the top byte forced to full,
    // whatever the panel's state.
    if (VnDebugManager* pDebug = VnDebugManager::GetInstance())
        pDebug->DrawLineColours(m_auiBorderOuter[2] | 0xFF000000u, m_auiBorderInner[2] | 0xFF000000u,
                                VnVector4(a, b - 20.0f, 0, 0), VnVector4(-a, b - 20.0f, 0, 0));
    for (auto& child : m_children)
        if (auto* pButton = dynamic_cast<VnTweekerButton*>(child.get())) pButton->RenderInParent(this);
    if (pPrims) {
        pPrims->ClearScissor();
        pPrims->ResetTransform();
    }
}

// ---------------------------------------------------------------------------
// The root panel and its profiles

VnTweekerRootPanel::VnTweekerRootPanel()
{
    m_root.SetName("VnTweekerRoot");
    m_root.SetType(VnAttributeType(kSeparator, 0u, 0x7FFFFFFFu));
}

void VnTweekerRootPanel::SetProfileFileName(uint32_t uiIndex, const char* pcName)
{
    // A null name or an index above 5 is ignored, and the old name stays.
    if (uiIndex < 6 && pcName) m_aProfiles[uiIndex] = pcName;
}

void VnTweekerRootPanel::OnEvent(VnTweekerItem* pSender, uint32_t uiKind, uint32_t uiId)
{
    // Knob commands arrive with a kind other than 0 and rows send 0. Without this split the close
    // command 1 would be taken for saving profile 0.
    if (uiKind != 0) {
        VnTweekerItem::OnEvent(pSender, uiKind, uiId);
        return;
    }
    // Active rows send their command on each draw; clearing the flag first makes one click save or
    // load once.
    if (uiId >= 1 && uiId <= 12 && pSender) pSender->SetActive(false);
    // Ids 1 to 6 save profiles 0 to 5 and ids 7 to 12 reload them, so id 9 reloads profile 2.
    if (uiId >= 1 && uiId <= 6) SaveProfile(uiId - 1);
    if (uiId >= 7 && uiId <= 12) ReloadProfile(uiId - 7);
}

void VnTweekerRootPanel::BuildTree()
{
    char ac[32];
    m_root.AddChild(VnAttributeDesc("--------------------", VnAttributeType(kSeparator), nullptr));
    for (uint32_t i = 0; i < 6; ++i) {
        std::snprintf(ac, sizeof(ac), "Save_Profile_%u", i);
        // The messages live in the panel because the attributes are given their addresses; a local
        // would be gone when a row is clicked.
        m_aMessages[i] = VnMessage(0, i + 1, 0);
        m_root.AddChild(
            VnAttributeDesc(ac, VnAttributeType(VN_ATTR_FLOAT, 0u, 0u), nullptr, 1, -1, 0xFFFFFFFFu, &m_aMessages[i]));
    }
    m_root.AddChild(VnAttributeDesc("--------------------", VnAttributeType(kSeparator), nullptr));
    for (uint32_t i = 0; i < 6; ++i) {
        std::snprintf(ac, sizeof(ac), "Reload_Profile_%u", i);
        m_aMessages[6 + i] = VnMessage(0, i + 7, 0);
        m_root.AddChild(VnAttributeDesc(ac, VnAttributeType(VN_ATTR_FLOAT, 0u, 0u), nullptr, 1, -1, 0xFFFFFFFFu,
                                        &m_aMessages[6 + i]));
    }
    // Rows start below the title line, which is drawn 20 units under the top edge.
    float y = -30.0f;
    AddRows(m_root, y);
}

// Walks the tree depth first. The y is shared by reference through the recursion, so rows after a
// group continue beneath that group's last row.
void VnTweekerRootPanel::AddRows(VnAttribute& attribute, float& y)
{
    const auto addRow = [this](VnAttribute* pAttribute, float fY) {
        auto row = std::make_unique<VnTweekerValueItem>(pAttribute);
        row->SetPosition(VnVector4(0, fY, 0, 0));
        row->m_pParent = this;
        m_children.push_back(std::move(row));
    };
    if (attribute.GetChildCount() == 0) return;
    addRow(&attribute, y);
    y -= 15.0f;
    for (uint32_t i = 0; i < attribute.GetChildCount(); ++i) {
        VnAttribute* pChild = attribute.GetChild(i);
        // Hiding an attribute hides everything below it as well, since the walk does not go into
        // it.
        if (IsHidden(*pChild)) continue;
        addRow(pChild, y);
        y -= 15.0f;
        if (pChild->GetChildCount()) AddRows(*pChild, y);
    }
}

namespace
{
// Copies of the tree under the document: hidden attributes and separators are left out.
void CopyForSave(VnAttribute& under, const VnAttribute& attribute)
{
    if (attribute.GetChildCount() == 0) return;
    VnAttribute* pCopy = under.AddChildCopy(attribute);
    for (uint32_t i = 0; i < attribute.GetChildCount(); ++i) {
        const VnAttribute& child = *attribute.GetChild(i);
        // Skipping here leaves out the whole branch and not just the one attribute.
        if (IsHidden(child) || IsSeparator(child)) continue;
        VnAttribute* pChildCopy = pCopy->AddChildCopy(child);
        // A value is written as it is now, from its member: the text the row last read from a profile (or that
        // failed to parse) may no longer be the value, and the saved profile would bring the old one back.
        if (child.GetMember() && child.GetKind() != 0) pChildCopy->SetValueText("");
        if (child.GetChildCount()) CopyForSave(*pChildCopy, child);
    }
}

// Returns the first match in depth-first order, the element itself included. Only the name counts,
// not the place, so attributes of the same name in different groups read the same element.
const VnAttribute* FindElement(const VnAttribute& element, const VnString& name)
{
    if (element.GetName() == name) return &element;
    for (uint32_t i = 0; i < element.GetChildCount(); ++i)
        if (const VnAttribute* p = FindElement(*element.GetChild(i), name)) return p;
    return nullptr;
}

bool NamesAttribute(const VnAttribute& tree, const VnString& name)
{
    if (tree.GetName() == name) return true;
    for (uint32_t i = 0; i < tree.GetChildCount(); ++i)
        if (NamesAttribute(*tree.GetChild(i), name)) return true;
    return false;
}

// Elements of the document (below its root) that name no attribute of the tree.
uint32_t CountStrangers(const VnAttribute& element, const VnAttribute& tree)
{
    // Each level is counted by itself: a known group with two unknown children adds 2, and an
    // unknown group with two unknown children adds 3.
    uint32_t n = 0;
    for (uint32_t i = 0; i < element.GetChildCount(); ++i) {
        const VnAttribute& child = *element.GetChild(i);
        if (!NamesAttribute(tree, child.GetName())) ++n;
        n += CountStrangers(child, tree);
    }
    return n;
}

void Apply(VnAttribute& attribute, const VnAttribute& document)
{
    for (uint32_t i = 0; i < attribute.GetChildCount(); ++i) {
        VnAttribute& child = *attribute.GetChild(i);
        if (IsHidden(child)) continue;
        // The search starts from the top of the document each time, so a profile still loads after
        // attributes have moved between groups. An attribute without an element keeps its value.
        if (const VnAttribute* pElement = FindElement(document, child.GetName())) {
            child.SetValueText(pElement->GetValueText());
            // Groups and buttons have no member to write into, so they take the text alone.
            if (child.GetMember() && child.GetKind() != 0)
                VnAttributeTypeRegistry::ParseText(pElement->GetValueText().GetCStr(), child.GetMember(),
                                                   child.GetKind());
        }
        // Goes down even when this child had no element, because its children may still be named
        // in the document.
        Apply(child, document);
    }
}
} // namespace

bool VnTweekerRootPanel::SaveProfile(uint32_t uiIndex)
{
    VnXmlDocument document;
    document.GetRoot().SetName("VornicTweekerAttributes");
    CopyForSave(document.GetRoot(), m_root);
    // Written beside and renamed into place, so that a failed save leaves the profile as it was.
    const std::string path = ProfilePath(m_aProfiles[uiIndex % 6], true);
    const std::string temporary = path + ".saving";
    // With no usable path nothing is opened, and the failure goes through the same message as a
    // file that cannot be written.
    const int iFile = path.empty() ? -1 : VnHostFileOpenReplacement(temporary.c_str());
    char ac[160];
    if (iFile < 0) {
        std::snprintf(ac, sizeof(ac), "Tweaker profile %u could not be written", uiIndex);
        Message(ac);
        return false;
    }
    VnFileStream stream(iFile, path.c_str());
    stream.SetReplacement(temporary, path);
    const int iWritten = document.Save(&stream);
    // The finishing call stands first so that it also runs after a failed write and is told not to
    // put the incomplete file in place.
    const bool bOk = stream.FinishReplacement(iWritten == 1) && iWritten == 1;
    if (!bOk) {
        std::snprintf(ac, sizeof(ac), "Tweaker profile %u could not be written", uiIndex);
        Message(ac);
    }
    return bOk;
}

bool VnTweekerRootPanel::ReloadProfile(uint32_t uiIndex)
{
    // The index wraps at 6, so 7 would mean profile 1.
    const std::string path = ProfilePath(m_aProfiles[uiIndex % 6], false);
    const int iFile = path.empty() ? -1 : VnHostFileOpenRead(path.c_str());
    char ac[160];
    if (iFile < 0) {
        std::snprintf(ac, sizeof(ac), "Tweaker profile %u could not be opened", uiIndex);
        Message(ac);
        return false;
    }
    VnXmlDocument document;
    int iLoaded = 0;
    {
        // The block ends the stream's life as soon as the document is read. Loading completes
        // before any value is touched, which is what lets a damaged profile change nothing.
        VnFileStream stream(iFile, path.c_str());
        iLoaded = document.Load(&stream);
    }
    if (!iLoaded) {
        std::snprintf(ac, sizeof(ac), "Tweaker profile %u is damaged; nothing changed", uiIndex);
        Message(ac);
        return false;
    }
    Apply(m_root, document.GetRoot());
    // The values changed underneath the rows, so their texts are made again from the members.
    for (auto& child : m_children)
        if (auto* pRow = dynamic_cast<VnTweekerValueItem*>(child.get())) pRow->UpdateValueText();
    // Unknown names are just reported; the values that did match stay applied and the load counts
    // as a success.
    if (const uint32_t n = CountStrangers(document.GetRoot(), m_root)) {
        std::snprintf(ac, sizeof(ac), "Tweaker profile %u: %u names match no attribute", uiIndex, n);
        Message(ac);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The node

VnROSTweekerNode::VnROSTweekerNode() : m_root(std::make_unique<VnTweekerRootPanel>())
{
    m_root->SetPosition(VnVector4(-500.0f, 20.0f, 0.0f, 0));
}

void VnROSTweekerNode::Update()
{
    if (m_root) m_root->Update();
}

void VnROSTweekerNode::Render()
{
    if (m_root) {
        m_root->SetLabel("VnRos Tweeker");
        m_root->Render();
    }
    VnInputDevice* pMouse = Mouse();
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pCamera = pCameras ? pCameras->GetActiveCamera() : nullptr;
    // Without a mouse or an active camera the pointer stays where it was last put.
    if (!pMouse || !pCamera) return;
    VnVector4 point;
    pCamera->ScreenToWorld(point, VnVector4(pMouse->GetChannel(0), pMouse->GetChannel(1), 0.642f, 0.0f));
    // Puts the pointer on a fixed plane slightly off the panel's. A dragged item takes over this
    // z, because its drag offset has a z of 0.
    point.z = -0.006f;
    point.w = 0.0f;
    VnROSDrawGlyphText(0xFFFFFFFFu, point, 0, "\xA0", nullptr);
    // Stored after the panel was drawn, so the next Update tests against the place where the
    // pointer glyph was shown.
    VnTweekerPointer() = point;
}
