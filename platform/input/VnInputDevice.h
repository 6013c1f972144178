// VnInputDevice: one physical input device (mouse, keyboard, game pad or
// joystick, tablet) as game code sees it. Each poll the device reads its raw
// state from the host's input backend, turns raw buttons into the engine's
// logical button bits through its button map, copies raw analog values into
// logical channels through its analog map, and post-processes the channels
// (centring, dead zones, inversion, trigger splitting). Game code asks whether
// logical buttons are down, up, pressed or released this poll and reads
// channel values; the keyboard answers per key.
#pragma once

#include <cstdint>

#include "core/containers/VnArray.h"
#include "core/containers/VnString.h"
#include "core/containers/Vn_TArray.h"
#include "core/maths/VnVector4.h"

class VnHostInputBackend;
struct VnHostPadInfo;
struct VnHostPadState;

enum VnInputDeviceKind : uint32_t
{
    VN_INPUT_NULL_DEVICE = 0,
    VN_INPUT_MOUSE = 1,
    VN_INPUT_KEYBOARD = 2,
    VN_INPUT_GAMEPAD = 3,
    VN_INPUT_POSITIONAL = 4,
    VN_INPUT_DIGITIZER = 5,
    VN_INPUT_WHEEL = 6,
};

// Logical buttons. Bits 12 to 15 are set by the game-pad maps, which give them
// no meaning of their own: their names say only the bit.
enum VnInputButton : uint32_t
{
    VN_IB_PLD_UP = 1u << 0,
    VN_IB_PLD_DOWN = 1u << 1,
    VN_IB_PLD_LEFT = 1u << 2,
    VN_IB_PLD_RIGHT = 1u << 3,
    VN_IB_PBTN1 = 1u << 4,
    VN_IB_PBTN2 = 1u << 5,
    VN_IB_PBTN3 = 1u << 6,
    VN_IB_PBTN4 = 1u << 7,
    VN_IB_LAS1 = 1u << 8,
    VN_IB_LAS2 = 1u << 9,
    VN_IB_RAS1 = 1u << 10,
    VN_IB_RAS2 = 1u << 11,
    VN_IB_PAD_BIT12 = 1u << 12,
    VN_IB_PAD_BIT13 = 1u << 13,
    VN_IB_PAD_BIT14 = 1u << 14,
    VN_IB_PAD_BIT15 = 1u << 15,
};

// Logical analog channels.
enum VnInputChannel : uint32_t
{
    VN_IC_LAX = 0,
    VN_IC_LAY = 1,
    VN_IC_LAZ = 2,
    VN_IC_RAX = 3,
    VN_IC_RAY = 4,
    VN_IC_RAZ = 5,
};

inline constexpr uint32_t VN_INPUT_CHANNELS = 32;
inline constexpr uint32_t VN_INPUT_MAP_ENTRIES = 32;
// Screen positions are given in a virtual screen of 1000 x 1000 units.
inline constexpr float VN_INPUT_VIRTUAL_SIZE = 1000.0f;

// The kind names ("NullDevice", "Mouse", ...), and the 18 names the debug
// display gives channels (the six channel names, then the twelve button names).
const char* VnInputDeviceKindName(uint32_t uiKind);
const char* VnInputChannelName(uint32_t uiChannel);

struct VnInputButtonPair
{
    uint32_t m_uiRaw;
    uint32_t m_uiLogical;
};

struct VnInputAnalogPair
{
    uint32_t m_uiRaw;
    uint32_t m_uiChannel;
};

// Processing modes of a channel.
enum VnInputProcessMode : uint32_t
{
    VN_IPM_NONE = 0,
    VN_IPM_NEGATE = 1,
    VN_IPM_DEAD_ZONE = 2,         // 0 at or below the parameter, then rescaled to 0..1
    VN_IPM_DEAD_ZONE_NEGATED = 3, //
    VN_IPM_CENTRE = 4,            // 0..1 to -1..1
    VN_IPM_CENTRE_DEAD_ZONE = 5,  // centred, then a dead zone either side of 0
    VN_IPM_CIRCULAR = 6,          // circular dead zone over this and the second channel
    VN_IPM_CENTRE_NEGATED = 7,
    VN_IPM_CENTRE_DEAD_ZONE_NEGATED = 8,
    VN_IPM_CIRCULAR_NEGATED = 9,
    VN_IPM_UPPER_HALF = 10, // the upper half of the range as 0 to 1
    VN_IPM_LOWER_HALF = 11, // the lower half of the range as 0 to 1
};

struct VnInputProcessing
{
    uint32_t m_uiChannel;
    uint32_t m_uiMode;
    float m_fParameter;
    uint32_t m_uiSecond;
};

class VnInputDevice
{
public:
    explicit VnInputDevice(VnInputDeviceKind eKind);
    // slot 0
    virtual ~VnInputDevice();
    VnInputDevice(const VnInputDevice&) = delete;
    VnInputDevice& operator=(const VnInputDevice&) = delete;

    // slot 1
    virtual void SetUpMaps() = 0;
    // slot 2: no processing
    virtual void SetUpProcessing() { m_uiProcessingCount = 0; }
    // slot 3
    virtual int IsDown(uint32_t uiMask);
    // slot 4: answers from the held bits whether input is accepted or not
    virtual int IsUp(uint32_t uiMask);
    // slot 5
    virtual int WasPressed(uint32_t uiMask);
    // slot 6
    virtual int WasReleased(uint32_t uiMask);
    // slot 7
    virtual float GetAxis(uint32_t uiChannel);
    // slot 8: the device's lines on the overlay's screen text, in the block its index chooses
    virtual void DebugDisplay();
    // slot 9
    virtual void ClearMotion();
    // slot 10
    virtual void Poll() = 0;

    // Raw, held, pressed, released, the channels and the raw values become 0.
    void ClearState();
    // What is held from before the last poll is held back: it reads as up from now on, and a button (or key)
    // counts again only once it has been let go, a pad's stick once it has come back to its middle (one that went
    // down at the last poll is a new press and stays). A key held through the change of an
    // act, a load, a menu or a pause then does nothing on the other side until it is pressed anew.
    virtual void HoldBackHeld();
    // A stick held back counts again once it is within this of its middle.
    static constexpr float HELD_BACK_CENTRE = 0.2f;
    // A poll's read, bRead its outcome: a device that could not be read is
    // disconnected and holds nothing. Returns bRead.
    bool MarkConnected(bool bRead);
    void SetMaps(uint32_t uiButtonCount, const VnInputButtonPair* pButtons, uint32_t uiAnalogCount,
                 const VnInputAnalogPair* pAnalog);
    void SetProcessing(uint32_t uiCount, const VnInputProcessing* pTable);
    // One poll's raw state: buttons through the map, values through the analog
    // map and the processing. pValues holds at least the analog total.
    void ProcessInput(uint32_t uiRawBits, const float* pValues);
    // Queries answer only while the application accepts input (or, hosted, for game pads).
    bool IsInputAccepted() const;
    // The debug lines from (fX, fY), 15 units apart: the heading, the button
    // and analog totals when asked, the buttons and one line per analog-map
    // entry. Returns where the next line would go.
    float DrawDebugLines(float fX, float fY, uint32_t uiColour, bool bTotals);

    // --- fields ---
    uint32_t GetKind() const { return m_eKind; }
    uint32_t GetRawButtons() const { return m_uiRaw; }
    uint32_t GetHeld() const { return m_uiHeld; }
    uint32_t GetPressed() const { return m_uiPressed; }
    uint32_t GetReleased() const { return m_uiReleased; }
    float GetChannel(uint32_t i) const { return i < VN_INPUT_CHANNELS ? m_afChannels[i] : 0.0f; }
    float GetRawAnalog(uint32_t i) const { return i < VN_INPUT_CHANNELS ? m_afRawAnalog[i] : 0.0f; }
    uint32_t GetButtonTotal() const { return static_cast<uint32_t>(m_buttonNames.GetSize()); }
    uint32_t GetAnalogTotal() const { return static_cast<uint32_t>(m_analogNames.GetSize()); }
    const VnArray<VnString>& GetButtonNames() const { return m_buttonNames; }
    const VnArray<VnString>& GetAnalogNames() const { return m_analogNames; }
    const VnString& GetName() const { return m_name; }
    void SetName(const char* pc) { m_name = pc; }
    uint32_t IsConnected() const { return m_uiConnected; }
    uint32_t GetButtonMapCount() const { return m_uiButtonMapCount; }
    const VnInputButtonPair& GetButtonMapEntry(uint32_t i) const { return m_aButtonMap[i]; }
    uint32_t GetAnalogMapCount() const { return m_uiAnalogMapCount; }
    const VnInputAnalogPair& GetAnalogMapEntry(uint32_t i) const { return m_aAnalogMap[i]; }
    uint32_t GetProcessingCount() const { return m_uiProcessingCount; }
    const VnInputProcessing& GetProcessingEntry(uint32_t i) const { return m_aProcessing[i]; }
    uint32_t GetIndex() const { return m_uiIndex; }
    void SetIndex(uint32_t ui) { m_uiIndex = ui; }
    const float* GetMotion() const { return m_afMotion; }

protected:
    uint32_t m_uiRaw = 0;
    uint32_t m_uiHeld = 0;
    uint32_t m_uiPressed = 0;
    uint32_t m_uiReleased = 0;
    float m_afChannels[VN_INPUT_CHANNELS] = {};
    float m_afRawAnalog[VN_INPUT_CHANNELS] = {};
    VnArray<VnString> m_buttonNames;
    VnArray<VnString> m_analogNames;
    VnInputDeviceKind m_eKind;
    VnString m_name;
    uint32_t m_uiConnected = 0;
    uint32_t m_uiButtonMapCount = 0;
    VnInputButtonPair m_aButtonMap[VN_INPUT_MAP_ENTRIES] = {};
    uint32_t m_uiAnalogMapCount = 0;
    VnInputAnalogPair m_aAnalogMap[VN_INPUT_MAP_ENTRIES] = {};
    uint32_t m_uiProcessingCount = 0;
    VnInputProcessing m_aProcessing[VN_INPUT_MAP_ENTRIES] = {};
    uint32_t m_uiIndex = 0;
    float m_afMotion[4] = {};
    // Held back (HoldBackHeld): logical buttons until released, channels until back in their middle.
    uint32_t m_uiHeldBack = 0;
    uint32_t m_uiChannelsHeldBack = 0;
};

// Stands in every empty slot of the manager's kind tables; never connected.
class VnNullInputDevice : public VnInputDevice
{
public:
    VnNullInputDevice() : VnInputDevice(VN_INPUT_NULL_DEVICE) {}
    void SetUpMaps() override {}
    void Poll() override {}
};

class VnInputMouse : public VnInputDevice
{
public:
    VnInputMouse() : VnInputDevice(VN_INPUT_MOUSE) {}
    // The device as a mouse, by its kind (only a mouse is made with the mouse's kind); null otherwise.
    static VnInputMouse* FromDevice(VnInputDevice* pDevice)
    {
        return pDevice && pDevice->GetKind() == VN_INPUT_MOUSE ? static_cast<VnInputMouse*>(pDevice) : nullptr;
    }
    void SetUpMaps() override {}
    void Poll() override {}
    // slot 11: moves the system cursor to a position of the virtual screen
    virtual void SetCursorPosition(float fX, float fY) { (void)fX, (void)fY; }
    uint32_t GetWantedCursor() const { return m_uiWantedCursor; }
    void SetWantedCursor(uint32_t ui) { m_uiWantedCursor = ui; }

protected:
    uint32_t m_uiWantedCursor = 1;
};

// The system mouse read through the host's input backend.
class VnDirectInputMouse : public VnInputMouse
{
public:
    explicit VnDirectInputMouse(VnHostInputBackend* pBackend);
    // Names the buttons and the five values; 0 when the machine has no mouse.
    int Create();
    void SetUpMaps() override;
    void Poll() override;
    void SetCursorPosition(float fX, float fY) override;
    // The values of the last poll: x, dx, y, dy and wheel.
    const float* GetValues() const { return m_afValues; }
    uint32_t GetCursorFlag() const { return m_uiCursor; }

private:
    VnHostInputBackend* m_pBackend;
    float m_afValues[5] = {};
    uint32_t m_uiCursor = 1;
};

// A key and the character it typed, and whether Shift or Caps Lock was on.
struct VnTypedCharacter
{
    uint32_t m_uiKey;
    char m_cCharacter;
    bool m_bShift = false;
};

class VnInputKeyboard : public VnInputDevice
{
public:
    VnInputKeyboard();
    // The device as a keyboard, by its kind (only a keyboard is made with the keyboard's kind); null otherwise.
    static VnInputKeyboard* FromDevice(VnInputDevice* pDevice)
    {
        return pDevice && pDevice->GetKind() == VN_INPUT_KEYBOARD ? static_cast<VnInputKeyboard*>(pDevice) : nullptr;
    }
    void SetUpMaps() override {}
    void Poll() override {}
    // Per key (USB HID usage); only the application's acceptance counts here.
    int IsDown(uint32_t uiKey) override;
    int IsUp(uint32_t uiKey) override;
    int WasPressed(uint32_t uiKey) override;
    float GetAxis(uint32_t uiKey) override;
    // Its heading only.
    void DebugDisplay() override;
    // slot 11
    virtual int WasKeyReleased(uint32_t uiKey) { return static_cast<int>(m_auiReleasedKeys[uiKey & 0xFF]); }

    // The keys typed at the last poll: in the order they went down, each press
    // once, when the machine keeps that order (IsTypingOrdered); otherwise the
    // keys that went down, by key.
    bool IsTypingOrdered() const { return m_bTypingOrdered; }
    uint32_t GetTypedCount() const { return m_typed.GetCount(); }
    const VnTypedCharacter& GetTyped(uint32_t i) const { return m_typed[i]; }
    uint32_t GetCurrentKey(uint32_t uiKey) const { return m_auiCurrent[uiKey & 0xFF]; }
    uint32_t GetPreviousKey(uint32_t uiKey) const { return m_auiPrevious[uiKey & 0xFF]; }
    uint32_t GetPressedKey(uint32_t uiKey) const { return m_auiPressedKeys[uiKey & 0xFF]; }
    uint32_t GetReleasedKey(uint32_t uiKey) const { return m_auiReleasedKeys[uiKey & 0xFF]; }
    // The keys down now read as up until each has been let go.
    void HoldBackHeld() override;

protected:
    // A poll's key states (m_auiCurrent) with the keys held back taken out; a key let go is no longer held back.
    void ApplyHoldBack();

    bool m_abHeldBack[256] = {};
    uint32_t m_auiCurrent[256] = {};
    uint32_t m_auiPrevious[256] = {};
    uint32_t m_auiPressedKeys[256] = {};
    uint32_t m_auiReleasedKeys[256] = {};
    Vn_TArray<VnTypedCharacter> m_typed;
    bool m_bTypingOrdered = false;
};

// The system keyboard read through the host's input backend.
class VnDirectInputKeyboard : public VnInputKeyboard
{
public:
    // Takes each key's character from the backend's layout.
    explicit VnDirectInputKeyboard(VnHostInputBackend* pBackend);
    int Create();
    void Poll() override;
    char GetKeyCharacter(uint32_t uiKey) const { return m_acCharacters[uiKey & 0xFF]; }

private:
    static constexpr uint32_t TYPED_KEPT = 32; // key presses taken per poll
    VnHostInputBackend* m_pBackend;
    char m_acCharacters[256] = {};
};

class VnInputGamepad : public VnInputDevice
{
public:
    VnInputGamepad() : VnInputDevice(VN_INPUT_GAMEPAD) {}
    void SetUpMaps() override {}
    void Poll() override {}
    // The lines with the button and analog totals.
    void DebugDisplay() override;
    // Where the debug display draws this device's block, in virtual screen units.
    void GetDebugPosition(float& fX, float& fY) const;
};

// What the devices read from one of the backend's pads share: the pad they are
// bound to, which they lose when it goes away and take again when the same
// product comes back.
class VnBackendPadDevice
{
public:
    virtual ~VnBackendPadDevice() = default;
    // Binds the device to the backend's pad; 0 when the pad is not there.
    virtual int Create(uint32_t uiPadId) = 0;
    // The pad went away: reads fail from now on.
    void Unbind() { m_bBound = false; }
    bool IsBound() const { return m_bBound; }
    uint32_t GetPadId() const { return m_uiPadId; }
    // The bound pad's state; false when unbound or the pad cannot be read.
    bool ReadPad(VnHostPadState& out) const;

protected:
    explicit VnBackendPadDevice(VnHostInputBackend* pBackend) : m_pBackend(pBackend) {}
    // Binds to the backend's pad, its description in info; false when the pad is not there.
    bool BindPad(uint32_t uiPadId, VnHostPadInfo& info);

    VnHostInputBackend* m_pBackend;
    uint32_t m_uiPadId = 0;
    bool m_bBound = false;
};

// A game pad or joystick read through the host's input backend. Its objects
// are read in the order axes, buttons, points of view; a point of view gives
// four button bits (up, right, down, left) and one analog value.
class VnDirectInputGamepad : public VnInputGamepad, public VnBackendPadDevice
{
public:
    explicit VnDirectInputGamepad(VnHostInputBackend* pBackend);
    // Binds the device to the backend's pad: name, object names and axis ranges.
    int Create(uint32_t uiPadId) override;
    void SetUpMaps() override;
    void SetUpProcessing() override;
    void Poll() override;

private:
    uint32_t m_uiAxes = 0;
    uint32_t m_uiHats = 0;
    uint32_t m_uiButtons = 0;
    float m_afMinimum[VN_INPUT_CHANNELS] = {};
    float m_afRange[VN_INPUT_CHANNELS] = {};
};

// A device that reports positions: four position vectors (x, y, z at the
// default position, w 0).
class VnInputPositional : public VnInputGamepad
{
public:
    VnInputPositional();
    const VnVector4& GetPosition(uint32_t i) const { return m_aPositions[i & 3]; }

protected:
    VnVector4 m_aPositions[4];
};

// The product name every positional tracker's name begins with.
inline constexpr const char* VN_TRACKER_PRODUCT = "Gametrak Fusion";
// Whether a product name is the tracker's (case-insensitive over its 15 characters).
bool VnIsTrackerProduct(const char* pcName);

// The tracker's raw report values are 12-bit (0 to 4095, 2048 the middle):
// the decoding's lengths and directions are scaled for that range.
inline constexpr int32_t VN_TRACKER_RAW_MAX = 4095;

// One hand of the tracker, as its last report gave it.
struct VnTrackerHand
{
    int32_t m_aiAxes[3] = {};    // x, y, z (0 to 4095)
    int32_t m_aiLengths[4] = {}; // the X, Y, Z rotation and first slider values (0 to 4095)
    uint8_t m_ucButtons = 0;     // bit i: button i (0 to 7)
    float m_afDirection[3] = {}; // (axis - 2048) / 1024
};

// The "Gametrak Fusion" positional tracker: two hands, each with four tethers
// whose lengths place the hand by the law of cosines. Reports alternate
// between the hands (button 9 down: hand 1); the device's values and buttons
// come from hand 0, and hand h's position is position vector h.
class VnPositionalTracker : public VnInputPositional, public VnBackendPadDevice
{
public:
    explicit VnPositionalTracker(VnHostInputBackend* pBackend);
    // Binds the device to the backend's pad: name, names and calibration.
    int Create(uint32_t uiPadId) override;
    void SetUpMaps() override;
    void SetUpProcessing() override;
    void Poll() override;

    // Decodes one report: axes x, y, z, the four length values (X, Y, Z
    // rotation, first slider), all 0 to 4095, and buttons 0 to 9 as bits.
    void DecodeReport(const int32_t aiAxes[3], const int32_t aiLengths[4], uint32_t uiButtons);
    // The hand's position from its four length values (0 to 4095). False when
    // a length is 0: the position is then not known and pos is left alone.
    static bool EstimatePosition(const int32_t aiLengths[4], VnVector4& pos);

    // Position channels calibrated as (value - minimum) / range, clamped 0 to 1.
    void SetCalibration(const float afMinimum[3], const float afRange[3]);
    const float* GetCalibrationMinimum() const { return m_afCalMinimum; }
    const float* GetCalibrationRange() const { return m_afCalRange; }
    const VnTrackerHand& GetHand(uint32_t i) const { return m_aHands[i & 1]; }

    // The pad's lines in half-transparent white, then its first position.
    void DebugDisplay() override;

    // A report value in 0 to 4095 from a backend axis with the given range.
    static int32_t ReportValue(int32_t iValue, int32_t iMinimum, int32_t iMaximum);

private:
    int32_t m_aiAxisMinimum[7] = {};
    int32_t m_aiAxisMaximum[7] = {};
    uint32_t m_uiAxes = 0;
    uint32_t m_uiButtons = 0;
    float m_afCalMinimum[3] = {-500.0f, 0.0f, -500.0f};
    float m_afCalRange[3] = {1000.0f, 1000.0f, 1000.0f};
    VnTrackerHand m_aHands[2];
};

// The tablet: no device class of the machine backs it, so Create fails and
// the manager deletes it again.
class VnInputDigitizer : public VnInputDevice
{
public:
    VnInputDigitizer() : VnInputDevice(VN_INPUT_DIGITIZER) {}
    void SetUpMaps() override {}
    void Poll() override {}
    // The pad's block and lines in half-transparent white.
    void DebugDisplay() override;
    // slot 11
    virtual int Create() { return 0; }
};

// The four point-of-view bits (up, right, down, left) of an angle in
// hundredths of a degree; 0 when centred (low 16 bits 0xFFFF).
uint32_t VnPovToDirections(uint32_t uiPov);
