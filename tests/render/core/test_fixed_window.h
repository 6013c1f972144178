// The program's window as the window manager sees it, held at one client size
// on a 1920 x 1080 screen: no test here moves or resizes it.
#pragma once

#include <cstdint>

#include "render/core/VnDisplayDevice.h"

class VnTestFixedWindow : public VnDisplayDevice::Window
{
public:
    VnTestFixedWindow(uint32_t uiWidth, uint32_t uiHeight) : m_uiWidth(uiWidth), m_uiHeight(uiHeight) {}
    void GetClientSize(uint32_t& w, uint32_t& h) override
    {
        w = m_uiWidth;
        h = m_uiHeight;
    }
    void SetClientSize(uint32_t, uint32_t) override {}
    bool GetScreenSize(uint32_t& w, uint32_t& h) override
    {
        w = 1920;
        h = 1080;
        return true;
    }
    bool SetFullscreen(bool, uint32_t, uint32_t) override { return true; }

private:
    uint32_t m_uiWidth, m_uiHeight;
};
