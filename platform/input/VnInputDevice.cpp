/*
 * Turns the raw state of mouse, keyboard, game pads and a tethered position tracker into logical
 * buttons and analog channels. Create binds a device to the backend and stores its name, by which
 * the pad and tracker SetUpMaps choose their tables, so it has to come first. On each Poll the
 * mouse, pad and tracker pass raw bits and values to ProcessInput, which maps them, derives press
 * and release edges and shapes the channels. The keyboard keeps tables per key instead and works
 * out its own edges. HoldBackHeld hides what is already down until it has been let go.
 */
#include "platform/input/VnInputDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <strings.h>

#include "core/maths/VnVector4.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "host/input/VnHostInput.h"
#include "platform/application/VnApplication.h"

namespace
{
// Indexed by the device kind, so the order must follow VnInputDeviceKind and the bound of 7 in
// VnInputDeviceKindName must follow the length.
const char* const s_apcKindNames[] = {"NullDevice", "Mouse", "Keyboard", "Gamepad", "Positional", "Digitizer", "Wheel"};
// Indexed by channel number, as used in the analog tables below: 0 is LAX, 3 is RAX, 14 is LAS1
// and 16 is RAS1.
const char* const s_apcChannelNames[18] = {"LAX",   "LAY",     "LAZ",     "RAX",      "RAY",   "RAZ",
                                           "PLDUp", "PLDDown", "PLDLeft", "PLDRight", "PBtn1", "PBtn2",
                                           "PBtn3", "PBtn4",   "LAS1",    "LAS2",     "RAS1",  "RAS2"};

// (v - d) / (1 - d), kept finite when the dead zone covers the whole range.
float Rescale(float fValue, float fDeadZone)
{
    // The caller has already taken the dead zone off: for v 0.575 and d 0.15 it passes 0.425, and
    // 0.425 / 0.85 gives 0.5. The output thus starts at 0 at the edge of the zone and still
    // reaches 1.
    const float fSpan = 1.0f - fDeadZone;
    return fSpan > 0.0f ? fValue / fSpan : 0.0f;
}
} // namespace

const char* VnInputDeviceKindName(uint32_t uiKind) { return uiKind < 7 ? s_apcKindNames[uiKind] : ""; }

const char* VnInputChannelName(uint32_t uiChannel) { return uiChannel < 18 ? s_apcChannelNames[uiChannel] : ""; }

// Turns a hat angle in hundredths of a degree, clockwise from up, into bits: 1 up, 2 right, 4
// down, 8 left. Each direction covers 90 degrees with both ends included, so a diagonal sets two
// bits: 4500 gives 1 and 2, that is 3, while 9000 gives 2 alone.
uint32_t VnPovToDirections(uint32_t uiPov)
{
    // A low word of 0xFFFF means that the hat is centred.
    if ((uiPov & 0xFFFFu) == 0xFFFFu) return 0;
    uint32_t uiBits = 0;
    if (uiPov < 4501 || uiPov > 31499) uiBits |= 1u;
    // One unsigned compare tests both ends: an angle below 4500 wraps round to a huge number and
    // fails, so 4500 to 13500 pass.
    if (uiPov - 4500u <= 9000u) uiBits |= 2u;
    if (uiPov - 13500u <= 9000u) uiBits |= 4u;
    if (uiPov - 22500u <= 9000u) uiBits |= 8u;
    return uiBits;
}

// ---------------------------------------------------------------------------
// VnInputDevice

VnInputDevice::VnInputDevice(VnInputDeviceKind eKind) : m_eKind(eKind) {}

VnInputDevice::~VnInputDevice() = default;

// Decides whether queries may see the input. Without an application they always may; otherwise the
// startup flag opens every device, and a hosted display opens devices of the game pad kind only.
bool VnInputDevice::IsInputAccepted() const
{
    VnApplication* pApp = VnGetPlatformApplication();
    if (!pApp) return true;
    if (pApp->GetStartupFlags() & VN_SF_INPUT_QUERIES) return true;
    return pApp->GetDisplaySettings()->m_uiHosted != 0 && m_eKind == VN_INPUT_GAMEPAD;
}

int VnInputDevice::IsDown(uint32_t uiMask) { return IsInputAccepted() && (m_uiHeld & uiMask) != 0 ? 1 : 0; }

// Not gated by IsInputAccepted. With several bits in the mask, IsDown and IsUp each ask for at
// least one match, so both can answer 1: with 0x1 held and the mask 0x3, bit 0 is down and bit 1
// is up.
int VnInputDevice::IsUp(uint32_t uiMask) { return (~m_uiHeld & uiMask) != 0 ? 1 : 0; }

int VnInputDevice::WasPressed(uint32_t uiMask) { return IsInputAccepted() && (m_uiPressed & uiMask) != 0 ? 1 : 0; }

int VnInputDevice::WasReleased(uint32_t uiMask) { return IsInputAccepted() && (m_uiReleased & uiMask) != 0 ? 1 : 0; }

float VnInputDevice::GetAxis(uint32_t uiChannel)
{
    if (!IsInputAccepted() || uiChannel >= VN_INPUT_CHANNELS) return 0.0f;
    return m_afChannels[uiChannel];
}

void VnInputDevice::ClearMotion() { std::fill(m_afMotion, m_afMotion + 4, 0.0f); }

// Buttons vanish without a release edge, since the released bits are zeroed as well. The hold-back
// masks stay, so a button held back before a lost connection is still held back if it is down
// afterwards.
void VnInputDevice::ClearState()
{
    m_uiRaw = m_uiHeld = m_uiPressed = m_uiReleased = 0;
    std::fill(m_afChannels, m_afChannels + VN_INPUT_CHANNELS, 0.0f);
    std::fill(m_afRawAnalog, m_afRawAnalog + VN_INPUT_CHANNELS, 0.0f);
}

// Makes everything held from before look released until it has really been let go. ProcessInput
// keeps up the masking and lifts it per button and per channel.
void VnInputDevice::HoldBackHeld()
{
    // A button that went down at this very poll is a new press, not one held from before: it stays.
    const uint32_t uiHeldBefore = m_uiHeld & ~m_uiPressed;
    // With 0x30 held and 0x10 of it pressed at this poll, 0x20 is held back and 0x10 stays. The
    // bit also leaves m_uiHeld, so the next poll reports no release for it.
    m_uiHeldBack |= uiHeldBefore;
    m_uiHeld &= ~uiHeldBefore;
    // A pad's sticks and triggers; the mouse's channels are its motion, which a poll replaces anyway.
    if (m_eKind == VN_INPUT_GAMEPAD || m_eKind == VN_INPUT_POSITIONAL) {
        // The mask has 32 bits, and a shift by 32 or more would be undefined.
        for (uint32_t i = 0; i < VN_INPUT_CHANNELS && i < 32; ++i) {
            if (std::fabs(m_afChannels[i]) > HELD_BACK_CENTRE) m_uiChannelsHeldBack |= 1u << i;
        }
    }
    // Zeroed at once, so that queries made before the next poll do not see the old deflection.
    for (uint32_t i = 0; i < VN_INPUT_CHANNELS && i < 32; ++i)
        if (m_uiChannelsHeldBack & (1u << i)) m_afChannels[i] = 0.0f;
}

// Hands bRead back so that Poll can record the result and leave in one statement; a failed read
// also wipes the state, so nothing stays stuck down.
bool VnInputDevice::MarkConnected(bool bRead)
{
    m_uiConnected = bRead ? 1 : 0;
    if (!bRead) ClearState();
    return bRead;
}

// Copies the tables, so the caller's arrays may be temporary. The counts are cut to the device's
// totals: 16 pairs against a button total of 10 keep the first 10 pairs, whichever raw bits those
// name.
void VnInputDevice::SetMaps(uint32_t uiButtonCount, const VnInputButtonPair* pButtons, uint32_t uiAnalogCount,
                            const VnInputAnalogPair* pAnalog)
{
    m_uiButtonMapCount = std::min({uiButtonCount, GetButtonTotal(), VN_INPUT_MAP_ENTRIES});
    m_uiAnalogMapCount = std::min({uiAnalogCount, GetAnalogTotal(), VN_INPUT_MAP_ENTRIES});
    // A missing table counts as empty, which also keeps the copy loops below from reading through
    // null.
    if (!pButtons) m_uiButtonMapCount = 0;
    if (!pAnalog) m_uiAnalogMapCount = 0;
    for (uint32_t i = 0; i < m_uiButtonMapCount; ++i) m_aButtonMap[i] = pButtons[i];
    for (uint32_t i = 0; i < m_uiAnalogMapCount; ++i) m_aAnalogMap[i] = pAnalog[i];
}

void VnInputDevice::SetProcessing(uint32_t uiCount, const VnInputProcessing* pTable)
{
    m_uiProcessingCount = pTable ? std::min(uiCount, VN_INPUT_MAP_ENTRIES) : 0;
    for (uint32_t i = 0; i < m_uiProcessingCount; ++i) {
        // Worked on as a copy, because a circular entry may have to be weakened before it is
        // stored.
        VnInputProcessing entry = pTable[i];
        if (entry.m_uiMode == VN_IPM_CIRCULAR || entry.m_uiMode == VN_IPM_CIRCULAR_NEGATED) {
            // The second channel of an earlier circular entry is already handled
            // there; only its negation stays.
            for (uint32_t j = 0; j < i; ++j) {
                // In the pad's table, entry 0 handles channels 0 and 1 together, so the circular
                // entry for channel 1 is stored as a plain negation. Running the circle again on
                // values already centred would distort them.
                if (m_aProcessing[j].m_uiSecond != entry.m_uiChannel) continue;
                entry.m_uiMode = entry.m_uiMode == VN_IPM_CIRCULAR_NEGATED ? VN_IPM_NEGATE : VN_IPM_NONE;
                entry.m_fParameter = 0.0f;
                entry.m_uiSecond = 0;
                break;
            }
        }
        m_aProcessing[i] = entry;
    }
}

// Takes one poll's raw bits and values through mapping, hold-back, edges and shaping, in that
// order. It must run once per poll, since the edges compare with the bits left by the call before.
void VnInputDevice::ProcessInput(uint32_t uiRawBits, const float* pValues)
{
    m_uiRaw = uiRawBits;
    uint32_t uiLogical = 0;
    for (uint32_t i = 0; i < m_uiButtonMapCount; ++i)
        if (m_aButtonMap[i].m_uiRaw & uiRawBits) uiLogical |= m_aButtonMap[i].m_uiLogical;
    // A held-back bit survives only while its button is still down; once it reads up, the next
    // press counts as normal.
    m_uiHeldBack &= uiLogical;
    uiLogical &= ~m_uiHeldBack;
    // Both edges need the old m_uiHeld, so it is replaced last. With 0x30 held before and 0x11
    // now, 0x01 is pressed and 0x20 released.
    m_uiPressed = uiLogical & ~m_uiHeld;
    m_uiReleased = m_uiHeld & ~uiLogical;
    m_uiHeld = uiLogical;

    const uint32_t uiTotal = GetAnalogTotal();
    for (uint32_t i = 0; i < m_uiAnalogMapCount && pValues; ++i) {
        const VnInputAnalogPair& pair = m_aAnalogMap[i];
        // The raw copy is stored by raw index, while the channel follows the pair: the pair {2, 4}
        // sends raw value 2 to channel 4.
        m_afRawAnalog[i] = i < uiTotal ? pValues[i] : 0.0f;
        // A pair that points past the device's values or past the channels is passed over and its
        // channel keeps what it had.
        if (pair.m_uiChannel < VN_INPUT_CHANNELS && pair.m_uiRaw < uiTotal)
            m_afChannels[pair.m_uiChannel] = pValues[pair.m_uiRaw];
    }

    // Entries work in place and in table order, so a later entry for the same channel sees the
    // result of an earlier one.
    for (uint32_t i = 0; i < m_uiProcessingCount; ++i) {
        const VnInputProcessing& entry = m_aProcessing[i];
        if (entry.m_uiChannel >= VN_INPUT_CHANNELS) continue;
        float v = m_afChannels[entry.m_uiChannel];
        const float d = entry.m_fParameter;
        switch (entry.m_uiMode) {
        case VN_IPM_NEGATE:
            v = -v;
            break;
        case VN_IPM_DEAD_ZONE:
        case VN_IPM_DEAD_ZONE_NEGATED:
            // For one-sided input from 0 to 1: with d 0.2, 0.6 becomes 0.4 / 0.8 = 0.5, and 0.2 or
            // less becomes 0.
            v = v <= d ? 0.0f : Rescale(v - d, d);
            if (entry.m_uiMode == VN_IPM_DEAD_ZONE_NEGATED) v = -v;
            break;
        case VN_IPM_CENTRE:
            // Moves the range 0 to 1 onto -1 to 1: 0.5 becomes 0 and 0.75 becomes 0.5.
            v = (v - 0.5f) * 2.0f;
            break;
        case VN_IPM_CENTRE_DEAD_ZONE:
        case VN_IPM_CENTRE_DEAD_ZONE_NEGATED: {
            const float c = (v - 0.5f) * 2.0f;
            // The zone is taken off towards the middle on either side, so the sign survives: with
            // d 0.2, c -0.6 becomes -0.4 / 0.8 = -0.5.
            if (c > d)
                v = Rescale(c - d, d);
            else if (c < -d)
                v = Rescale(c + d, d);
            else
                v = 0.0f;
            if (entry.m_uiMode == VN_IPM_CENTRE_DEAD_ZONE_NEGATED) v = -v;
            break;
        }
        case VN_IPM_CIRCULAR:
        case VN_IPM_CIRCULAR_NEGATED: {
            if (entry.m_uiSecond >= VN_INPUT_CHANNELS) break;
            // A reference, because this one entry writes both channels of the stick.
            float& fSecond = m_afChannels[entry.m_uiSecond];
            const float x = (v - 0.5f) * 2.0f;
            const float y = (fSecond - 0.5f) * 2.0f;
            // The length of the pair is tested, not each axis, so a stick pushed firmly one way
            // keeps a small sideways part.
            if (x * x + y * y <= d * d) {
                v = 0.0f;
                fSecond = 0.0f;
            } else {
                // The length is rescaled and the direction kept: x 0.3 and y 0.4 have length 0.5,
                // which with d 0.2 becomes 0.3 / 0.8 = 0.375, giving 0.225 and 0.3. The cap
                // matters in the corners of a square range, where x and y of 1 have length 1.414
                // and come out as about 0.707 each.
                const float r = std::min(1.0f, Rescale(std::sqrt(x * x + y * y) - d, d));
                const float a = std::atan2(y, x);
                v = std::cos(a) * r;
                fSecond = std::sin(a) * r;
            }
            // Only the entry's own channel is negated; the second one needs an entry of its own.
            if (entry.m_uiMode == VN_IPM_CIRCULAR_NEGATED) v = -v;
            break;
        }
        case VN_IPM_CENTRE_NEGATED:
            v = -((v - 0.5f) * 2.0f);
            break;
        case VN_IPM_UPPER_HALF:
            // Together with VN_IPM_LOWER_HALF this splits one axis into two values from 0 to 1:
            // 0.75 gives 0.5 here and 0 there, 0.25 gives 0 here and 0.5 there, and the middle
            // gives 0 in both.
            v = std::max(0.0f, v * 2.0f - 1.0f);
            break;
        case VN_IPM_LOWER_HALF:
            v = -std::min(0.0f, v * 2.0f - 1.0f);
            break;
        default:
            break;
        }
        m_afChannels[entry.m_uiChannel] = v;
    }
    // A channel held back reads 0 until it is back in its middle.
    for (uint32_t i = 0; i < VN_INPUT_CHANNELS && i < 32; ++i) {
        // Done after the table, because the test needs centred values: a pad axis at rest arrives
        // as about 0.5 and comes to 0 only through its processing entry.
        if (!(m_uiChannelsHeldBack & (1u << i))) continue;
        if (std::fabs(m_afChannels[i]) <= HELD_BACK_CENTRE)
            m_uiChannelsHeldBack &= ~(1u << i);
        else
            m_afChannels[i] = 0.0f;
    }
}

// ---------------------------------------------------------------------------
// Mouse

VnDirectInputMouse::VnDirectInputMouse(VnHostInputBackend* pBackend) : m_pBackend(pBackend) {}

// The names must stand in the order in which Poll fills m_afValues: absolute and relative x,
// absolute and relative y, then the wheel.
int VnDirectInputMouse::Create()
{
    if (!m_pBackend || !m_pBackend->HasMouse()) return 0;
    m_analogNames.Add(VnString("X-Abs"));
    m_analogNames.Add(VnString("X-Rel"));
    m_analogNames.Add(VnString("Y-Abs"));
    m_analogNames.Add(VnString("Y-Rel"));
    m_analogNames.Add(VnString("Wheel"));
    char acName[32];
    for (uint32_t i = 0; i < VN_HOST_MOUSE_BUTTON_COUNT; ++i) {
        std::snprintf(acName, sizeof(acName), "Button %u", i);
        m_buttonNames.Add(VnString(acName));
    }
    m_uiConnected = 1;
    return 1;
}

void VnDirectInputMouse::SetUpMaps()
{
    // The first two buttons cross over: raw 0x1 gives VN_IB_PBTN2 and raw 0x2 gives VN_IB_PBTN1.
    static const VnInputButtonPair s_aButtons[] = {
        {0x1, VN_IB_PBTN2}, {0x2, VN_IB_PBTN1}, {0x4, VN_IB_PBTN3}, {0x8, VN_IB_PBTN4}, {0x10, VN_IB_LAS1}};
    // The cursor position goes to the left stick's channels, the movement to the right stick's and
    // the wheel to VN_IC_LAZ.
    static const VnInputAnalogPair s_aAnalog[] = {
        {0, VN_IC_LAX}, {1, VN_IC_RAX}, {2, VN_IC_LAY}, {3, VN_IC_RAY}, {4, VN_IC_LAZ}};
    SetMaps(5, s_aButtons, 5, s_aAnalog);
}

void VnDirectInputMouse::Poll()
{
    VnHostMouseState state;
    if (!MarkConnected(m_pBackend && m_pBackend->ReadMouse(state))) {
        // With no mouse to read, the cursor state is 1 whatever was wanted; the wish in
        // m_uiWantedCursor is kept for the next good poll.
        m_uiCursor = 1;
        return;
    }
    uint32_t uiRaw = 0;
    for (uint32_t i = 0; i < GetButtonTotal() && i < 32; ++i)
        if (state.m_uiButtons & (1u << i)) uiRaw |= 1u << i;
    int iWidth = 0, iHeight = 0;
    m_pBackend->GetClientSize(iWidth, iHeight);
    // Scaled to the virtual screen: x 320 in a client area 640 wide gives half of
    // VN_INPUT_VIRTUAL_SIZE. A width of 0 would divide by zero, so the last position stays; the
    // height is treated alike.
    if (iWidth > 0) m_afValues[0] = static_cast<float>(state.m_iX) / static_cast<float>(iWidth) * VN_INPUT_VIRTUAL_SIZE;
    m_afValues[1] = static_cast<float>(state.m_iDx);
    if (iHeight > 0)
        m_afValues[2] = static_cast<float>(state.m_iY) / static_cast<float>(iHeight) * VN_INPUT_VIRTUAL_SIZE;
    m_afValues[3] = static_cast<float>(state.m_iDy);
    // Counted in notches, so a turn of VN_HOST_WHEEL_NOTCH reads 1.
    m_afValues[4] = static_cast<float>(state.m_iWheel) / static_cast<float>(VN_HOST_WHEEL_NOTCH);
    ProcessInput(uiRaw, m_afValues);
    m_uiCursor = m_uiWantedCursor;
}

// Takes virtual coordinates and undoes the scaling of Poll. The channels do not change here; they
// follow with the next Poll.
void VnDirectInputMouse::SetCursorPosition(float fX, float fY)
{
    m_afValues[0] = fX;
    m_afValues[2] = fY;
    if (!m_pBackend) return;
    int iWidth = 0, iHeight = 0;
    m_pBackend->GetClientSize(iWidth, iHeight);
    const float fPx = fX / VN_INPUT_VIRTUAL_SIZE * static_cast<float>(iWidth);
    const float fPy = fY / VN_INPUT_VIRTUAL_SIZE * static_cast<float>(iHeight);
    m_pBackend->SetCursorPosition(static_cast<int>(fPx), static_cast<int>(fPy));
}

// ---------------------------------------------------------------------------
// Keyboard

VnInputKeyboard::VnInputKeyboard() : VnInputDevice(VN_INPUT_KEYBOARD) {}

// The keyboard's keys live in tables of their own rather than in the bits that the base method
// masks, so they are held back one by one here.
void VnInputKeyboard::HoldBackHeld()
{
    VnInputDevice::HoldBackHeld();
    for (uint32_t k = 0; k < 256; ++k) {
        // Down at the last two polls: held from before, not pressed just now.
        if (!m_auiCurrent[k] || !m_auiPrevious[k]) continue;
        m_abHeldBack[k] = true;
        m_auiCurrent[k] = 0;
    }
}

// Has to run in Poll after the new keys are stored and before the edges are worked out. A
// held-back key then reads 0 in both the current and the previous table and gives no press; the
// first poll that finds it up lifts the mark.
void VnInputKeyboard::ApplyHoldBack()
{
    for (uint32_t k = 0; k < 256; ++k) {
        if (!m_abHeldBack[k]) continue;
        if (m_auiCurrent[k])
            m_auiCurrent[k] = 0;
        else
            m_abHeldBack[k] = false;
    }
}

// Takes a key number, not a bit mask; the low 8 bits keep the index inside the 256 entries. Only
// the startup flag opens it, as a hosted display makes no difference for keys.
int VnInputKeyboard::IsDown(uint32_t uiKey)
{
    VnApplication* pApp = VnGetPlatformApplication();
    if (pApp && !(pApp->GetStartupFlags() & VN_SF_INPUT_QUERIES)) return 0;
    return static_cast<int>(m_auiCurrent[uiKey & 0xFF]);
}

// Answers 1 when queries are shut off, in step with IsDown answering 0.
int VnInputKeyboard::IsUp(uint32_t uiKey)
{
    VnApplication* pApp = VnGetPlatformApplication();
    if (pApp && !(pApp->GetStartupFlags() & VN_SF_INPUT_QUERIES)) return 1;
    return m_auiCurrent[uiKey & 0xFF] ? 0 : 1;
}

int VnInputKeyboard::WasPressed(uint32_t uiKey) { return static_cast<int>(m_auiPressedKeys[uiKey & 0xFF]); }

// Reads 1 only for the poll at which the key went down, not for as long as it is held.
float VnInputKeyboard::GetAxis(uint32_t uiKey) { return m_auiPressedKeys[uiKey & 0xFF] ? 1.0f : 0.0f; }

VnDirectInputKeyboard::VnDirectInputKeyboard(VnHostInputBackend* pBackend) : m_pBackend(pBackend)
{
    if (!m_pBackend) return;
    // Looked up once here, so Poll works with the characters the backend gave at construction.
    for (uint32_t k = 0; k < 256; ++k) m_acCharacters[k] = m_pBackend->GetKeyCharacter(k);
}

int VnDirectInputKeyboard::Create() { return m_pBackend ? 1 : 0; }

// Builds the current and previous key tables, the edges per key and the list of typed characters.
// The list is emptied at each poll, so it holds one poll's typing.
void VnDirectInputKeyboard::Poll()
{
    if (!m_pBackend) return;
    uint8_t aucKeys[256] = {};
    if (!m_pBackend->ReadKeyboard(aucKeys)) {
        ClearState();
        m_typed.RemoveAll();
        return;
    }
    std::copy(m_auiCurrent, m_auiCurrent + 256, m_auiPrevious);
    // Brought to exactly 0 or 1, so that the bitwise edge tests below give 0 or 1 as well.
    for (uint32_t k = 0; k < 256; ++k) m_auiCurrent[k] = aucKeys[k] ? 1u : 0u;
    ApplyHoldBack();
    m_uiHeld = m_uiPressed = m_uiReleased = 0;
    m_typed.RemoveAll();
    // Read after ApplyHoldBack, so a Shift that is held back does not count here.
    const bool bShift = m_auiCurrent[0xE1] || m_auiCurrent[0xE5];
    // Presses in the order they came: several keys typed within one frame keep their order, and a key
    // typed twice counts twice.
    VnHostKeyPress aPresses[TYPED_KEPT];
    uint32_t uiPresses = 0;
    // When the backend cannot give the order, the loop over the keys below adds the new presses by
    // key number instead.
    m_bTypingOrdered = m_pBackend->ReadKeyPresses(aPresses, TYPED_KEPT, uiPresses);
    for (uint32_t i = 0; i < uiPresses; ++i) {
        const uint32_t k = aPresses[i].m_ucKey;
        if (k == 0) continue;
        char c = m_acCharacters[k];
        // Shift is taken from the press itself, not from the end of the frame. Only a to z change;
        // other characters stay as the backend gave them.
        if (aPresses[i].m_bShift && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        m_typed.Add({k, c, aPresses[i].m_bShift});
    }
    for (uint32_t k = 0; k < 256; ++k) {
        m_auiPressedKeys[k] = m_auiCurrent[k] & ~m_auiPrevious[k];
        m_auiReleasedKeys[k] = m_auiPrevious[k] & ~m_auiCurrent[k];
        if (!m_bTypingOrdered && m_auiPressedKeys[k] && k != 0) {
            char c = m_acCharacters[k];
            if (bShift && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            m_typed.Add({k, c, bShift});
        }
        // Each table entry is 0 or 1, so these end up as 1 when at least one key changed and do
        // not tell which.
        m_uiPressed |= m_auiPressedKeys[k];
        m_uiReleased |= m_auiReleasedKeys[k];
    }
}

// ---------------------------------------------------------------------------
// Game pad

namespace
{
// Button tables (raw bit : logical bit).
const VnInputButtonPair s_aTableD[16] = {{0x1, 0x10},    {0x2, 0x80},    {0x4, 0x20},    {0x8, 0x40},
                                         {0x10, 0x2000}, {0x20, 0x8000}, {0x40, 0x1000}, {0x80, 0x4000},
                                         {0x100, 0x800}, {0x200, 0x100}, {0x400, 0x200}, {0x800, 0x400},
                                         {0x1000, 0x1},  {0x2000, 0x8},  {0x4000, 0x2},  {0x8000, 0x4}};
// Differs from s_aTableD only for raw 0x200, 0x400 and 0x800. The last four pairs fit the first
// hat of a pad with 12 buttons, because Poll puts hat bits after the buttons: up then arrives as
// 0x1000, right as 0x2000.
const VnInputButtonPair s_aTableP[16] = {{0x1, 0x10},    {0x2, 0x80},    {0x4, 0x20},    {0x8, 0x40},
                                         {0x10, 0x2000}, {0x20, 0x8000}, {0x40, 0x1000}, {0x80, 0x4000},
                                         {0x100, 0x800}, {0x200, 0x400}, {0x400, 0x100}, {0x800, 0x200},
                                         {0x1000, 0x1},  {0x2000, 0x8},  {0x4000, 0x2},  {0x8000, 0x4}};
// Has 15 pairs, as raw 0x800 is left unmapped; SetUpMaps must pass that count.
const VnInputButtonPair s_aTableT[15] = {{0x1, 0x40},    {0x2, 0x10},    {0x4, 0x20},    {0x8, 0x80},    {0x10, 0x4000},
                                         {0x20, 0x8000}, {0x40, 0x1000}, {0x80, 0x2000}, {0x100, 0x400}, {0x200, 0x800},
                                         {0x400, 0x100}, {0x1000, 0x1},  {0x2000, 0x8},  {0x4000, 0x2},  {0x8000, 0x4}};
// The last four pairs start at 0x400 because with 10 buttons the first hat begins at bit 10. As in
// the other tables, up, right, down and left become 0x1, 0x8, 0x2 and 0x4.
const VnInputButtonPair s_aTableX[14] = {{0x1, 0x20},    {0x2, 0x80},    {0x4, 0x10},    {0x8, 0x40},   {0x100, 0x100},
                                         {0x200, 0x200}, {0x10, 0x1000}, {0x20, 0x4000}, {0x40, 0x800}, {0x80, 0x400},
                                         {0x400, 0x1},   {0x800, 0x8},   {0x1000, 0x2},  {0x2000, 0x4}};
// Each pair is a raw index and a channel: {0, 1} sends the first axis to LAY.
const VnInputAnalogPair s_aAnalogDefault[4] = {{0, 1}, {1, 0}, {2, 4}, {3, 3}};
const VnInputAnalogPair s_aAnalogPsx[4] = {{0, 4}, {1, 3}, {2, 1}, {3, 0}};
const VnInputAnalogPair s_aAnalogThreeAxis[3] = {{0, 0}, {1, 1}, {2, 2}};
// Raw value 4 feeds both channel 14 and channel 16; SetUpProcessing then gives one the upper and
// the other the lower half.
const VnInputAnalogPair s_aAnalogXbox[6] = {{2, 4}, {3, 3}, {0, 1}, {1, 0}, {4, 14}, {4, 16}};

const char* const kXboxController = "XBOX 360 For Windows (Controller)";
const char* const kControllerXbox = "Controller (XBOX 360 For Windows)";

// Compares only the first uiCharacters and ignores case, so a short count tests a prefix: "3 axis
// 12 button" with 7 accepts each name that starts with "3 axis ".
bool NameIs(const VnString& name, const char* pcPattern, size_t uiCharacters)
{
    return strncasecmp(name.GetCStr() ? name.GetCStr() : "", pcPattern, uiCharacters) == 0;
}
} // namespace

VnDirectInputGamepad::VnDirectInputGamepad(VnHostInputBackend* pBackend) : VnBackendPadDevice(pBackend) {}

int VnDirectInputGamepad::Create(uint32_t uiPadId)
{
    VnHostPadInfo info;
    if (!BindPad(uiPadId, info)) return 0;
    m_name = info.m_name.c_str();
    // The counts are capped at the host limits, since Poll uses them to index the arrays of the
    // pad state.
    m_uiAxes = std::min(info.m_uiAxisCount, VN_HOST_PAD_MAX_AXES);
    m_uiHats = std::min(info.m_uiHatCount, VN_HOST_PAD_MAX_HATS);
    m_uiButtons = std::min(info.m_uiButtonCount, VN_HOST_PAD_MAX_BUTTONS);
    // Emptied first, so that a second Create does not append to the old names.
    m_buttonNames.RemoveAll();
    m_analogNames.RemoveAll();
    char acName[48];
    for (uint32_t i = 0; i < m_uiAxes; ++i) {
        std::snprintf(acName, sizeof(acName), "Axis %u", i);
        m_analogNames.Add(VnString(acName));
        m_afMinimum[i] = static_cast<float>(info.m_aiAxisMinimum[i]);
        // Converted before the subtraction, so a wide range cannot overflow an integer: -32768 to
        // 32767 gives 65535.
        m_afRange[i] = static_cast<float>(info.m_aiAxisMaximum[i]) - static_cast<float>(info.m_aiAxisMinimum[i]);
    }
    for (uint32_t i = 0; i < m_uiButtons; ++i) {
        std::snprintf(acName, sizeof(acName), "Button %u", i);
        m_buttonNames.Add(VnString(acName));
    }
    // The order matches the bits of VnPovToDirections, and hats come after axes and buttons as in
    // Poll, so that a name's index is also the index of its value or bit.
    static const char* const s_apcDirections[4] = {"-Up", "-Right", "-Down", "-Left"};
    for (uint32_t i = 0; i < m_uiHats; ++i) {
        std::snprintf(acName, sizeof(acName), "POV %u-Angle", i);
        m_analogNames.Add(VnString(acName));
        for (const char* pcDirection : s_apcDirections) {
            std::snprintf(acName, sizeof(acName), "POV %u%s", i, pcDirection);
            m_buttonNames.Add(VnString(acName));
        }
    }
    m_uiConnected = 1;
    return 1;
}

// Picks the tables by product name, so Create must have stored it. The first match wins, and an
// unknown pad gets the same tables as the "4 axis 16 button" one.
void VnDirectInputGamepad::SetUpMaps()
{
    if (NameIs(m_name, "Dual PSX-USB", 12))
        SetMaps(16, s_aTableP, 4, s_aAnalogPsx);
    else if (NameIs(m_name, "4 axis 16 button", 15) || NameIs(m_name, "GIC USB", 7))
        SetMaps(16, s_aTableD, 4, s_aAnalogDefault);
    else if (NameIs(m_name, "3 axis 12 button", 7))
        SetMaps(15, s_aTableT, 3, s_aAnalogThreeAxis);
    else if (NameIs(m_name, kXboxController, 33) || NameIs(m_name, kControllerXbox, 33))
        SetMaps(14, s_aTableX, 6, s_aAnalogXbox);
    else
        SetMaps(16, s_aTableD, 4, s_aAnalogDefault);
}

// The id is stored only when the backend knows the pad; a failed call leaves an earlier binding as
// it was.
bool VnBackendPadDevice::BindPad(uint32_t uiPadId, VnHostPadInfo& info)
{
    if (!m_pBackend || !m_pBackend->GetPadInfoById(uiPadId, info)) return false;
    m_uiPadId = uiPadId;
    m_bBound = true;
    return true;
}

bool VnBackendPadDevice::ReadPad(VnHostPadState& out) const
{
    // A device that was not bound reads as a failed poll, which MarkConnected turns into a
    // cleared, disconnected state.
    return m_bBound && m_pBackend && m_pBackend->ReadPad(m_uiPadId, out);
}

void VnDirectInputGamepad::SetUpProcessing()
{
    // Both sticks get a round dead zone of 0.15. SetProcessing turns the entries for channels 1
    // and 4 into plain negations, as entries 0 and 3 already cover them.
    VnInputProcessing aTable[8] = {
        {0, VN_IPM_CIRCULAR, 0.15f, 1}, {1, VN_IPM_CIRCULAR_NEGATED, 0.15f, 0}, {2, VN_IPM_NONE, 0.0f, 0},
        {3, VN_IPM_CIRCULAR, 0.15f, 4}, {4, VN_IPM_CIRCULAR_NEGATED, 0.15f, 3}, {5, VN_IPM_NONE, 0.0f, 0}};
    uint32_t uiCount = 6;
    const VnInputProcessing upper = {14, VN_IPM_UPPER_HALF, 0.0f, 0};
    const VnInputProcessing lower = {16, VN_IPM_LOWER_HALF, 0.0f, 0};
    // Channel 14 takes the upper and channel 16 the lower half for both names. The two extra
    // entries fill the table of 8 exactly, so one more would need a larger array.
    if (NameIs(m_name, kXboxController, 33)) {
        aTable[uiCount++] = upper;
        aTable[uiCount++] = lower;
    } else if (NameIs(m_name, kControllerXbox, 33)) {
        aTable[uiCount++] = lower;
        aTable[uiCount++] = upper;
    }
    SetProcessing(uiCount, aTable);
}

void VnDirectInputGamepad::Poll()
{
    VnHostPadState state;
    if (!MarkConnected(ReadPad(state))) return;
    float afValues[VN_INPUT_CHANNELS] = {};
    uint32_t uiAnalog = 0, uiBit = 0, uiRaw = 0;
    // Brought to 0 to 1, which the processing modes expect: raw 0 in -32768 to 32767 gives 32768 /
    // 65535, about 0.5. An axis with no range reads 0 instead of dividing by zero.
    for (uint32_t i = 0; i < m_uiAxes; ++i, ++uiAnalog)
        afValues[uiAnalog] =
            m_afRange[i] != 0.0f ? (static_cast<float>(state.m_aiAxes[i]) - m_afMinimum[i]) / m_afRange[i] : 0.0f;
    for (uint32_t i = 0; i < m_uiButtons; ++i, ++uiBit)
        if (state.m_aucButtons[i] && uiBit < 32) uiRaw |= 1u << uiBit;
    for (uint32_t i = 0; i < m_uiHats; ++i, ++uiAnalog) {
        const uint32_t uiPov = state.m_auiHats[i];
        if ((uiPov & 0xFFFFu) == 0xFFFFu) {
            // A centred hat reads 1, since 0 is the angle for up; 9000 reads 0.25.
            afValues[uiAnalog] = 1.0f;
        } else {
            afValues[uiAnalog] = static_cast<float>(uiPov) / 36000.0f;
            // With 12 buttons, the first hat pushed up sets bit 12, that is 0x1000. From bit 32 on
            // there is no room, and the shift would be undefined.
            if (uiBit < 32) uiRaw |= VnPovToDirections(uiPov) << uiBit;
        }
        // Moves on for a centred hat too, so that the next hat keeps its bits.
        uiBit += 4;
    }
    ProcessInput(uiRaw, afValues);
}

// ---------------------------------------------------------------------------
// Positional tracker

namespace
{
// Tether length per report unit; the anchors are 200 units apart.
constexpr double kLengthPerUnit = 0.056667;
constexpr double kRadiansPerDegree = 0.017453292;

// q = num / den for an arccosine. A zero divisor only comes with a length or
// distance of 0, which also zeroes the factor the angle is used with, so any
// finite answer places the hand the same: take the limit's sign, and 1 for 0 / 0.
double CosineRatio(double dNum, double dDen)
{
    // The ratio is returned as it is and may lie outside [-1, 1]; Acosd does the clamping.
    if (dDen != 0.0) return dNum / dDen;
    return dNum < 0.0 ? -1.0 : 1.0;
}

// Arccosine in degrees, the argument clamped to [-1, 1] (1 when it is not a number).
double Acosd(double q)
{
    // Written as a negated test because each comparison with a NaN is false: a NaN enters here and
    // becomes 1, while a value below -1 becomes -1.
    if (!(q >= -1.0)) q = q < -1.0 ? -1.0 : 1.0;
    if (q > 1.0) q = 1.0;
    return std::acos(q) * (180.0 / 3.14159265358979323846);
}

double Rad(double dDegrees) { return dDegrees * kRadiansPerDegree; }

// Square root, 0 when the argument is not positive.
double SqrtPositive(double d) { return d > 0.0 ? std::sqrt(d) : 0.0; }
} // namespace

// Compares the first 15 characters without regard to case; a null name is no tracker.
bool VnIsTrackerProduct(const char* pcName) { return pcName && strncasecmp(pcName, VN_TRACKER_PRODUCT, 15) == 0; }

VnInputPositional::VnInputPositional()
{
    m_eKind = VN_INPUT_POSITIONAL;
    // EstimatePosition leaves the position alone when it fails, so a hand needs a defined start
    // before its first good report.
    for (VnVector4& pos : m_aPositions) pos.SetZero();
}

VnPositionalTracker::VnPositionalTracker(VnHostInputBackend* pBackend) : VnBackendPadDevice(pBackend) {}

int32_t VnPositionalTracker::ReportValue(int32_t iValue, int32_t iMinimum, int32_t iMaximum)
{
    // The machine reports the tracker's axes over its own range (SDL: -32768
    // to 32767); the decoding wants the device's 12-bit values back, so the
    // range is mapped onto 4096 steps here and nowhere else.
    if (iMaximum <= iMinimum) return 0;
    // The range counts both ends: -32768 to 32767 is 65536 values, so the raw value 0 becomes
    // 32768 * 4096 / 65536 = 2048. The 64-bit sums keep a range as wide as int32_t from
    // overflowing.
    const int64_t iSpan = static_cast<int64_t>(iMaximum) - iMinimum + 1;
    const int64_t iClamped = std::clamp<int64_t>(iValue, iMinimum, iMaximum) - iMinimum;
    return static_cast<int32_t>(iClamped * (VN_TRACKER_RAW_MAX + 1) / iSpan);
}

int VnPositionalTracker::Create(uint32_t uiPadId)
{
    VnHostPadInfo info;
    if (!BindPad(uiPadId, info)) return 0;
    m_name = info.m_name.c_str();
    // The limits match Poll: seven values for three axes and four tether lengths, and ten buttons,
    // of which number 9 tells the hand.
    m_uiAxes = std::min<uint32_t>(info.m_uiAxisCount, 7);
    m_uiButtons = std::min<uint32_t>(info.m_uiButtonCount, 10);
    for (uint32_t i = 0; i < m_uiAxes; ++i) {
        m_aiAxisMinimum[i] = info.m_aiAxisMinimum[i];
        m_aiAxisMaximum[i] = info.m_aiAxisMaximum[i];
    }
    m_analogNames.RemoveAll();
    m_buttonNames.RemoveAll();
    // These name the six decoded values that DecodeReport passes on, not the seven axes of the
    // report.
    for (const char* pc : {"PosX", "PosY", "PosZ", "AccX", "AccY", "AccZ"}) m_analogNames.Add(VnString(pc));
    for (const char* pc : {"BtnA", "BtnB", "BtnC", "BtnD", "BtnE", "BtnF", "BtnG", "BtnH"})
        m_buttonNames.Add(VnString(pc));
    m_uiConnected = 1;
    return 1;
}

void VnPositionalTracker::SetUpMaps()
{
    // Another product gets no maps from here, so its reports reach no button or channel through
    // them.
    if (!VnIsTrackerProduct(m_name.GetCStr())) return;
    static const VnInputButtonPair s_aButtons[8] = {{0x1, 0x10},   {0x2, 0x20},   {0x4, 0x40},   {0x8, 0x80},
                                                    {0x10, 0x100}, {0x20, 0x200}, {0x40, 0x400}, {0x80, 0x800}};
    static const VnInputAnalogPair s_aAnalog[6] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
    SetMaps(8, s_aButtons, 6, s_aAnalog);
}

void VnPositionalTracker::SetUpProcessing()
{
    // The values pass through unshaped, because DecodeReport has already scaled them.
    static const VnInputProcessing s_aTable[6] = {{0, VN_IPM_NONE, 0.0f, 0}, {1, VN_IPM_NONE, 0.0f, 0},
                                                  {2, VN_IPM_NONE, 0.0f, 0}, {3, VN_IPM_NONE, 0.0f, 0},
                                                  {4, VN_IPM_NONE, 0.0f, 0}, {5, VN_IPM_NONE, 0.0f, 0}};
    SetProcessing(6, s_aTable);
}

// Sets the box that DecodeReport scales the position by: with a minimum of -50 and a range of 100,
// a position of 0 reads 0.5. A range of 0 makes that channel read 0.
void VnPositionalTracker::SetCalibration(const float afMinimum[3], const float afRange[3])
{
    for (int i = 0; i < 3; ++i) {
        m_afCalMinimum[i] = afMinimum[i];
        m_afCalRange[i] = afRange[i];
    }
}

// Spreads the devices over the screen by index bits: bit 0 picks the column, bits 1 and 2 the row.
// Index 3 goes to 535, 378 and index 5 to 535, 711.
void VnInputGamepad::GetDebugPosition(float& fX, float& fY) const
{
    fX = (m_uiIndex & 1) ? 535.0f : 35.0f;
    fY = ((m_uiIndex & 2) ? 378.0f : 45.0f) + ((m_uiIndex & 4) ? 666.0f : 0.0f);
}

// ---------------------------------------------------------------------------
// Debug displays

namespace
{
constexpr uint32_t kDebugWhite = 0xFFFFFFFFu;
constexpr uint32_t kDebugHalfWhite = 0x80FFFFFFu;
constexpr float kDebugLine = 15.0f;

void DebugText(uint32_t uiColour, float fX, float fY, const char* pcFormat, ...)
{
    char acText[256];
    va_list args;
    va_start(args, pcFormat);
    // Longer text is cut to 255 characters and the terminator.
    std::vsnprintf(acText, sizeof(acText), pcFormat, args);
    va_end(args);
    VnSeams::Overlay().DrawScreenText(uiColour, VnVector4(fX, fY, 0.0f, 0.0f), 0, acText, -1);
}
} // namespace

// Answers the y below the last line, so that a caller can go on there, as the tracker does with
// its position.
float VnInputDevice::DrawDebugLines(float fX, float fY, uint32_t uiColour, bool bTotals)
{
    DebugText(uiColour, fX, fY, "Device[%d]:%s Type:%s", static_cast<int>(m_uiIndex), m_name.GetCStr(),
              VnInputDeviceKindName(m_eKind));
    fY += kDebugLine;
    if (bTotals) {
        DebugText(uiColour, fX, fY, "Button Total: %d", static_cast<int>(GetButtonTotal()));
        fY += kDebugLine;
    }
    // Zeros are shown while input is refused, in line with IsDown; the channel values below get
    // the same treatment inside GetAxis.
    const bool bAccepted = IsInputAccepted();
    DebugText(uiColour, fX, fY, "Buttons Pressed Raw: %x Vornic:%x", bAccepted ? m_uiRaw : 0u,
              bAccepted ? m_uiHeld : 0u);
    fY += kDebugLine;
    if (bTotals) {
        DebugText(uiColour, fX, fY, "Analog Total: %d", static_cast<int>(GetAnalogTotal()));
        fY += kDebugLine;
    }
    for (uint32_t i = 0; i < m_uiAnalogMapCount; ++i) {
        const uint32_t uiChannel = m_aAnalogMap[i].m_uiChannel;
        DebugText(uiColour, fX, fY, "AnalogChannel[%d][%s] Val: %2.2f ", static_cast<int>(i),
                  VnInputChannelName(uiChannel), static_cast<double>(GetAxis(uiChannel)));
        fY += kDebugLine;
    }
    return fY;
}

void VnInputDevice::DebugDisplay()
{
    // Bit 0 of the index picks the column, bits 1 and 2 add to the row: index 6 goes to 35, 795.
    const float fX = 35.0f + ((m_uiIndex & 1) ? 500.0f : 0.0f);
    const float fY = 45.0f + ((m_uiIndex & 2) ? 250.0f : 0.0f) + ((m_uiIndex & 4) ? 500.0f : 0.0f);
    DrawDebugLines(fX, fY, kDebugWhite, false);
}

void VnInputKeyboard::DebugDisplay()
{
    const float fX = 35.0f + ((m_uiIndex & 1) ? 500.0f : 0.0f);
    const float fY = 45.0f + ((m_uiIndex & 2) ? 250.0f : 0.0f) + ((m_uiIndex & 4) ? 500.0f : 0.0f);
    // Only the heading is drawn, as the keyboard's state is kept per key and not in the mapped
    // bits and channels that DrawDebugLines shows.
    DebugText(kDebugWhite, fX, fY, "Device[%d]:%s Type:%s ", static_cast<int>(m_uiIndex), m_name.GetCStr(),
              VnInputDeviceKindName(m_eKind));
}

void VnInputGamepad::DebugDisplay()
{
    float fX = 0.0f, fY = 0.0f;
    GetDebugPosition(fX, fY);
    DrawDebugLines(fX, fY, kDebugWhite, true);
}

void VnPositionalTracker::DebugDisplay()
{
    float fX = 0.0f, fY = 0.0f;
    GetDebugPosition(fX, fY);
    fY = DrawDebugLines(fX, fY, kDebugHalfWhite, true);
    const VnVector4& pos = m_aPositions[0];
    DebugText(kDebugHalfWhite, fX, fY, "Position: %2.2f %2.2f %2.2f", static_cast<double>(pos.x),
              static_cast<double>(pos.y), static_cast<double>(pos.z));
}

void VnInputDigitizer::DebugDisplay()
{
    const float fX = (m_uiIndex & 1) ? 535.0f : 35.0f;
    const float fY = ((m_uiIndex & 2) ? 378.0f : 45.0f) + ((m_uiIndex & 4) ? 666.0f : 0.0f);
    DrawDebugLines(fX, fY, kDebugHalfWhite, true);
}

// Finds the hand from four tether lengths by the law of cosines and averages four estimates, which
// evens out lengths that do not quite agree. In the formulas 40000 is 200 squared and 400 is twice
// 200. With all four lengths at 200 the hand is over the middle: x is 0, y about 200.7 and z about
// -170.7. On failure pos is left untouched.
bool VnPositionalTracker::EstimatePosition(const int32_t aiLengths[4], VnVector4& pos)
{
    // A full-scale reading of 4095 makes about 232 units.
    const double L0 = aiLengths[0] * kLengthPerUnit;
    const double L1 = aiLengths[1] * kLengthPerUnit;
    const double L2 = aiLengths[2] * kLengthPerUnit;
    const double L3 = aiLengths[3] * kLengthPerUnit;
    // One length of 0 makes the product 0. Such a report gives no position, and L0 and L3 are
    // divisors below.
    if (L0 * L1 * L2 * L3 == 0.0) return false;

    // Anchors 0 and 1 lie on one line along x, 3 and 2 on a parallel line 200
    // units away; each estimate takes three tethers and infers the fourth.
    const double t = L0 * L0 + 40000.0;

    // The angle at anchor 0 between the line to anchor 1 and the tether. With all lengths at 200
    // the cosine is 40000 / 80000 = 0.5, so a is 60 degrees and x1 is 200 * 0.5 - 100 = 0.
    const double a = Rad(Acosd((t - L1 * L1) / (400.0 * L0)));
    // Stands in for tether 3. Over a rectangle, the squares of opposite tethers have equal sums,
    // so its square is L0 * L0 - L1 * L1 + L2 * L2, which is what this works out to. Lengths that
    // fit no point can make it negative, hence SqrtPositive.
    const double e = SqrtPositive(400.0 * L0 * std::cos(a) + L2 * L2 - 40000.0);
    // The sine of the angle at anchor 3, so e * s is the hand's distance from the line through
    // anchors 3 and 2.
    const double s = std::sin(Rad(Acosd(CosineRatio(e * e + 40000.0 - L2 * L2, 400.0 * e))));
    // The triangle across the two anchor lines, with the hand's distance from each as its sides
    // and 200 as its base. The added 45 degrees tilt the anchor plane against the y and z axes.
    const double b1 =
        Rad(Acosd(CosineRatio((e * s) * (e * s) + 40000.0 - (L0 * std::sin(a)) * (L0 * std::sin(a)), s * 400.0 * e)) +
            45.0);
    // Measured from the middle between the anchors along x, with fixed offsets of 30 in y and -200
    // in z. The other three estimates end the same way.
    const double x1 = L0 * std::cos(a) - 100.0, y1 = e * s * std::sin(b1) + 30.0, z1 = -e * s * std::cos(b1) - 200.0;

    // Second estimate: tether 2 is inferred from 0, 1 and 3, and x comes from a as before.
    const double d = SqrtPositive(L3 * L3 + 40000.0 - 400.0 * L0 * std::cos(a));
    const double m = std::sin(Rad(Acosd((L3 * L3 + 40000.0 - d * d) / (400.0 * L3))));
    const double b2 = Rad(
        Acosd(CosineRatio((L3 * m) * (L3 * m) + 40000.0 - (L0 * std::sin(a)) * (L0 * std::sin(a)), m * 400.0 * L3)) +
        45.0);
    const double x2 = L0 * std::cos(a) - 100.0, y2 = L3 * m * std::sin(b2) + 30.0, z2 = -L3 * m * std::cos(b2) - 200.0;

    // Third estimate: starts from the angle at anchor 3, given by tethers 3 and 2, and infers
    // tether 1 as c.
    const double u = Rad(Acosd((L3 * L3 + 40000.0 - L2 * L2) / (400.0 * L3)));
    const double c = SqrtPositive(t - 400.0 * L3 * std::cos(u));
    const double v = Rad(Acosd((t - c * c) / (400.0 * L0)));
    const double w = std::sin(u);
    const double b3 = Rad(
        Acosd(CosineRatio((L3 * w) * (L3 * w) + 40000.0 - (L0 * std::sin(v)) * (L0 * std::sin(v)), w * 400.0 * L3)) +
        45.0);
    const double x3 = L0 * std::cos(v) - 100.0, y3 = L3 * w * std::sin(b3) + 30.0, z3 = -L3 * w * std::cos(b3) - 200.0;

    // Fourth estimate: infers tether 0 as g from 1, 2 and 3, and reuses u and w from the third.
    const double g = SqrtPositive(400.0 * L3 * std::cos(u) + L1 * L1 - 40000.0);
    const double q = Rad(Acosd(CosineRatio(g * g + 40000.0 - L1 * L1, 400.0 * g)));
    const double b4 =
        Rad(Acosd(CosineRatio((L3 * w) * (L3 * w) + 40000.0 - (g * std::sin(q)) * (g * std::sin(q)), 400.0 * L3 * w)) +
            45.0);
    const double x4 = g * std::cos(q) - 100.0, y4 = L3 * w * std::sin(b4) + 30.0, z4 = -L3 * w * std::cos(b4) - 200.0;

    const double x = (x1 + x2 + x3 + x4) / 4.0, y = (y1 + y2 + y3 + y4) / 4.0, z = (z1 + z2 + z3 + z4) / 4.0;
    // Every step above is finite for finite lengths; should one not be, the
    // hand keeps its last position rather than handing the game a NaN.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
    pos.Set(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 0.0f);
    return true;
}

// Stores one hand's report and feeds the device's buttons and channels. Each report describes a
// single hand, so the other one keeps its last values.
void VnPositionalTracker::DecodeReport(const int32_t aiAxes[3], const int32_t aiLengths[4], uint32_t uiButtons)
{
    const uint32_t uiHand = (uiButtons & (1u << 9)) ? 1 : 0;
    VnTrackerHand& hand = m_aHands[uiHand];
    for (int i = 0; i < 3; ++i) hand.m_aiAxes[i] = aiAxes[i];
    for (int i = 0; i < 4; ++i) hand.m_aiLengths[i] = aiLengths[i];
    hand.m_ucButtons = static_cast<uint8_t>(uiButtons & 0xFF); // button 8 is not used

    // The answer is not needed: when the estimate fails, the hand's last position stays in place
    // and is used below.
    EstimatePosition(hand.m_aiLengths, m_aPositions[uiHand]);
    // Centres the 12-bit value: 2048 gives 0, 3072 gives 1 and 0 gives -2. The factor 0.5 below
    // brings that to about -1 to 1.
    for (int i = 0; i < 3; ++i) hand.m_afDirection[i] = (static_cast<float>(hand.m_aiAxes[i]) - 2048.0f) / 1024.0f;

    // The device's values and buttons are hand 0's, whichever hand reported.
    const VnTrackerHand& first = m_aHands[0];
    const VnVector4& pos = m_aPositions[0];
    float afValues[6];
    for (int i = 0; i < 3; ++i) {
        // A zero range would divide by zero: such a channel reads 0.
        const float f = m_afCalRange[i] != 0.0f ? (pos[i] - m_afCalMinimum[i]) / m_afCalRange[i] : 0.0f;
        afValues[i] = std::clamp(f, 0.0f, 1.0f);
    }
    afValues[3] = first.m_afDirection[0] * 0.5f;
    // The last two components swap places: channel 4 takes direction 2 and channel 5 takes
    // direction 1.
    afValues[4] = first.m_afDirection[2] * 0.5f;
    afValues[5] = first.m_afDirection[1] * 0.5f;
    // Runs for a report of the other hand too. Hand 0's stored buttons then repeat, so a press
    // edge lasts for one poll only.
    ProcessInput(first.m_ucButtons, afValues);
}

void VnPositionalTracker::Poll()
{
    VnHostPadState state;
    if (!MarkConnected(ReadPad(state))) return;
    // Axes 0 to 2 are x, y, z; 3 to 6 the X, Y, Z rotation and the first
    // slider; an axis the device lacks reads 0.
    int32_t aiValues[7] = {};
    for (uint32_t i = 0; i < m_uiAxes; ++i)
        aiValues[i] = ReportValue(state.m_aiAxes[i], m_aiAxisMinimum[i], m_aiAxisMaximum[i]);
    uint32_t uiButtons = 0;
    for (uint32_t i = 0; i < m_uiButtons; ++i)
        if (state.m_aucButtons[i]) uiButtons |= 1u << i;
    // The first three values are the axes, and the four from index 3 on are the tether lengths.
    DecodeReport(aiValues, aiValues + 3, uiButtons);
}
