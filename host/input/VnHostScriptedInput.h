#pragma once
// An input backend whose devices a test scripts: key states, the mouse, and
// pads that are plugged in and out at will. A read can be made to fail, as a
// device that cannot be read does. Characters follow the US layout.
#include <cstdint>
#include <deque>
#include <vector>

#include "host/input/VnHostInput.h"

class VnHostScriptedInput : public VnHostInputBackend
{
public:
    VnHostScriptedInput();

    // --- scripting ---
    void SetKey(uint32_t uiKey, bool bDown) { m_aucKeys[uiKey & 0xFF] = bDown ? 1 : 0; }
    void ReleaseAllKeys();
    void SetKeyboardFails(bool b) { m_bKeyboardFails = b; }
    void SetMouse(const VnHostMouseState& state) { m_mouse = state; }
    VnHostMouseState& Mouse() { return m_mouse; }
    void SetHasMouse(bool b) { m_bHasMouse = b; }
    void SetMouseFails(bool b) { m_bMouseFails = b; }
    void SetClientSize(int iWidth, int iHeight)
    {
        m_iClientWidth = iWidth;
        m_iClientHeight = iHeight;
    }
    // The last position the cursor was moved to (client pixels).
    int GetCursorX() const { return m_iCursorX; }
    int GetCursorY() const { return m_iCursorY; }

    // Plugs a pad in (axes at the middle of a 0 to 65535 range unless set);
    // returns its id. With bReport the change is reported, as for a pad plugged
    // in while the program runs; pads present at the start are not reported.
    uint32_t AddPad(const char* pcName, uint32_t uiAxes, uint32_t uiHats, uint32_t uiButtons, bool bReport);
    // Unplugs it; the change is reported.
    void RemovePad(uint32_t uiId);
    void SetAxisRange(uint32_t uiId, uint32_t uiAxis, int32_t iMinimum, int32_t iMaximum);
    void SetAxis(uint32_t uiId, uint32_t uiAxis, int32_t iValue);
    void SetHat(uint32_t uiId, uint32_t uiHat, uint32_t uiPov);
    void SetButton(uint32_t uiId, uint32_t uiButton, bool bDown);
    // The pad stays plugged in but its reads fail.
    void SetPadFails(uint32_t uiId, bool bFails);
    int GetUpdateCount() const { return m_iUpdates; }

    // --- backend ---
    void Update() override { ++m_iUpdates; }
    bool ReadKeyboard(uint8_t aucKeys[256]) override;
    char GetKeyCharacter(uint32_t uiKey) override;
    bool HasMouse() override { return m_bHasMouse; }
    bool ReadMouse(VnHostMouseState& out) override;
    void GetClientSize(int& iWidth, int& iHeight) override
    {
        iWidth = m_iClientWidth;
        iHeight = m_iClientHeight;
    }
    void SetCursorPosition(int iX, int iY) override
    {
        m_iCursorX = iX;
        m_iCursorY = iY;
    }
    uint32_t GetPadCount() override { return static_cast<uint32_t>(m_pads.size()); }
    bool GetPadInfo(uint32_t uiIndex, VnHostPadInfo& out) override;
    bool GetPadInfoById(uint32_t uiId, VnHostPadInfo& out) override;
    bool ReadPad(uint32_t uiId, VnHostPadState& out) override;
    bool NextDeviceChange(VnHostDeviceChange& out) override;

private:
    struct Pad
    {
        VnHostPadInfo m_info;
        VnHostPadState m_state;
        bool m_bFails = false;
    };
    Pad* FindPad(uint32_t uiId);

    uint8_t m_aucKeys[256] = {};
    bool m_bKeyboardFails = false;
    VnHostMouseState m_mouse;
    bool m_bHasMouse = true;
    bool m_bMouseFails = false;
    int m_iClientWidth = 1000;
    int m_iClientHeight = 1000;
    int m_iCursorX = -1;
    int m_iCursorY = -1;
    uint32_t m_uiNextId = 1;
    int m_iUpdates = 0;
    std::vector<Pad> m_pads;
    std::deque<VnHostDeviceChange> m_changes;
};
