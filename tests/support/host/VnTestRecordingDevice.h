// The recording device most renderer tests draw on: the default present
// parameters with a back buffer of the given size.
#pragma once

#include <cstdint>
#include <memory>

#include "host/gpu/VnGpuRecordingDevice.h"

// Null only when the device could not be made (the caller asserts it is not).
std::unique_ptr<VnGpuRecordingDevice> VnTestMakeRecordingDevice(uint32_t uiWidth, uint32_t uiHeight);
