/*
 * Stands in for real devices by answering each read from member state that script calls set
 * beforehand. Setters write the key array, the mouse record and a vector of pads; the read methods
 * copy that state out, or return false when a failure flag is set. Pads are addressed by id
 * through FindPad, and queued pad changes wait until NextDeviceChange takes them, oldest first.
 */
#include "host/input/VnHostScriptedInput.h"

#include <algorithm>
#include <cstring>

VnHostScriptedInput::VnHostScriptedInput() = default;

void VnHostScriptedInput::ReleaseAllKeys() { std::memset(m_aucKeys, 0, sizeof(m_aucKeys)); }

bool VnHostScriptedInput::ReadKeyboard(uint8_t aucKeys[256])
{
    // A failed read leaves the caller's array as it was, where the SDL backend clears it first.
    if (m_bKeyboardFails) return false;
    std::memcpy(aucKeys, m_aucKeys, sizeof(m_aucKeys));
    return true;
}

// Maps a USB HID usage code to its unshifted US character, or 0 for a key without one. The SDL
// backend also falls back on it while no layout is known.
char VnHostUsKeyCharacter(uint32_t uiKey)
{
    if (uiKey >= 0x04 && uiKey <= 0x1D) return static_cast<char>('a' + (uiKey - 0x04));
    // 0x26 gives '1' + 8 = '9'. Zero follows nine in the code order, so it needs its own case: the
    // sum would give ':'.
    if (uiKey >= 0x1E && uiKey <= 0x26) return static_cast<char>('1' + (uiKey - 0x1E));
    switch (uiKey) {
    case 0x27:
        return '0';
    case 0x28:
        return '\r';
    case 0x29:
        return 27;
    case 0x2A:
        return '\b';
    case 0x2B:
        return '\t';
    case 0x2C:
        return ' ';
    case 0x2D:
        return '-';
    case 0x2E:
        return '=';
    case 0x2F:
        return '[';
    case 0x30:
        return ']';
    case 0x31:
    case 0x32:
        return '\\';
    case 0x33:
        return ';';
    case 0x34:
        return '\'';
    case 0x35:
        return '`';
    case 0x36:
        return ',';
    case 0x37:
        return '.';
    case 0x38:
        return '/';
    default:
        return 0;
    }
}

char VnHostScriptedInput::GetKeyCharacter(uint32_t uiKey) { return VnHostUsKeyCharacter(uiKey); }

bool VnHostScriptedInput::ReadMouse(VnHostMouseState& out)
{
    // Failing here keeps the pending movement and wheel for the next read that succeeds.
    if (!m_bHasMouse || m_bMouseFails) return false;
    out = m_mouse;
    // Movement and wheel are reported once.
    m_mouse.m_iDx = m_mouse.m_iDy = m_mouse.m_iWheel = 0;
    return true;
}

uint32_t VnHostScriptedInput::AddPad(const char* pcName, uint32_t uiAxes, uint32_t uiHats, uint32_t uiButtons,
                                     bool bReport)
{
    Pad pad;
    // Ids are independent of vector positions, so erasing one pad leaves the ids of the others
    // valid.
    pad.m_info.m_uiId = m_uiNextId++;
    pad.m_info.m_name = pcName ? pcName : "";
    pad.m_info.m_uiAxisCount = std::min(uiAxes, VN_HOST_PAD_MAX_AXES);
    pad.m_info.m_uiHatCount = std::min(uiHats, VN_HOST_PAD_MAX_HATS);
    pad.m_info.m_uiButtonCount = std::min(uiButtons, VN_HOST_PAD_MAX_BUTTONS);
    // Fills every slot, even past the pad's axis count, since SetAxis and SetAxisRange accept
    // those too.
    for (uint32_t i = 0; i < VN_HOST_PAD_MAX_AXES; ++i) {
        pad.m_info.m_aiAxisMinimum[i] = 0;
        pad.m_info.m_aiAxisMaximum[i] = 65535;
        pad.m_state.m_aiAxes[i] = 32768;
    }
    m_pads.push_back(pad);
    if (bReport) m_changes.push_back({VN_HOST_PAD_ADDED, pad.m_info.m_uiId});
    return pad.m_info.m_uiId;
}

void VnHostScriptedInput::RemovePad(uint32_t uiId)
{
    for (size_t i = 0; i < m_pads.size(); ++i) {
        if (m_pads[i].m_info.m_uiId != uiId) continue;
        m_pads.erase(m_pads.begin() + static_cast<std::ptrdiff_t>(i));
        m_changes.push_back({VN_HOST_PAD_REMOVED, uiId});
        return;
    }
}

// The pointer leads into m_pads, so AddPad or RemovePad can invalidate it.
VnHostScriptedInput::Pad* VnHostScriptedInput::FindPad(uint32_t uiId)
{
    for (Pad& pad : m_pads)
        if (pad.m_info.m_uiId == uiId) return &pad;
    return nullptr;
}

// The current value is not rescaled: after a range of -100 to 100, an untouched axis still holds
// 32768 until SetAxis.
void VnHostScriptedInput::SetAxisRange(uint32_t uiId, uint32_t uiAxis, int32_t iMinimum, int32_t iMaximum)
{
    Pad* pPad = FindPad(uiId);
    if (!pPad || uiAxis >= VN_HOST_PAD_MAX_AXES) return;
    pPad->m_info.m_aiAxisMinimum[uiAxis] = iMinimum;
    pPad->m_info.m_aiAxisMaximum[uiAxis] = iMaximum;
}

void VnHostScriptedInput::SetAxis(uint32_t uiId, uint32_t uiAxis, int32_t iValue)
{
    Pad* pPad = FindPad(uiId);
    if (pPad && uiAxis < VN_HOST_PAD_MAX_AXES) pPad->m_state.m_aiAxes[uiAxis] = iValue;
}

void VnHostScriptedInput::SetHat(uint32_t uiId, uint32_t uiHat, uint32_t uiPov)
{
    Pad* pPad = FindPad(uiId);
    if (pPad && uiHat < VN_HOST_PAD_MAX_HATS) pPad->m_state.m_auiHats[uiHat] = uiPov;
}

void VnHostScriptedInput::SetButton(uint32_t uiId, uint32_t uiButton, bool bDown)
{
    Pad* pPad = FindPad(uiId);
    if (pPad && uiButton < VN_HOST_PAD_MAX_BUTTONS) pPad->m_state.m_aucButtons[uiButton] = bDown ? 1 : 0;
}

void VnHostScriptedInput::SetPadFails(uint32_t uiId, bool bFails)
{
    if (Pad* pPad = FindPad(uiId)) pPad->m_bFails = bFails;
}

// Positions shift on removal: once the pad at 0 goes, the one at 1 answers to 0.
bool VnHostScriptedInput::GetPadInfo(uint32_t uiIndex, VnHostPadInfo& out)
{
    if (uiIndex >= m_pads.size()) return false;
    out = m_pads[uiIndex].m_info;
    return true;
}

bool VnHostScriptedInput::GetPadInfoById(uint32_t uiId, VnHostPadInfo& out)
{
    Pad* pPad = FindPad(uiId);
    if (!pPad) return false;
    out = pPad->m_info;
    return true;
}

// False means either unplugged or failing; GetPadInfoById still succeeds for a failing pad.
bool VnHostScriptedInput::ReadPad(uint32_t uiId, VnHostPadState& out)
{
    Pad* pPad = FindPad(uiId);
    if (!pPad || pPad->m_bFails) return false;
    out = pPad->m_state;
    return true;
}

// Hands over one change per call, so a caller repeats until it gets false.
bool VnHostScriptedInput::NextDeviceChange(VnHostDeviceChange& out)
{
    if (m_changes.empty()) return false;
    out = m_changes.front();
    m_changes.pop_front();
    return true;
}
