/*
 * Makes a recording device from default present parameters, overriding only the back buffer's
 * width and height.
 */
#include "tests/support/host/VnTestRecordingDevice.h"

std::unique_ptr<VnGpuRecordingDevice> VnTestMakeRecordingDevice(uint32_t uiWidth, uint32_t uiHeight)
{
    VnGpuPresentParameters params;
    params.m_uiBackBufferWidth = uiWidth;
    params.m_uiBackBufferHeight = uiHeight;
    return VnGpuRecordingDevice::Create(params);
}
