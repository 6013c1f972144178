// Fuzz target: texture resources and texture headers as stored in node files.
// Any bytes must be read into a resource and made on the device (every format,
// size, level count, cube and frame the words can say), or be refused with a
// message; never crash, hang, read outside the bytes or allocate without bound.
//
// Input: the stored image of a texture resource; the same bytes are also read
// as a texture header. Seeds: tests/fuzz/seeds/texture/ (resource images the
// texture writer made from two of the first scene's images at 16 texels a side,
// uncompressed, DXT1 and DXT5: their content ids match, so inputs start past
// that check). Run with scripts/fuzz texture [SECONDS].
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/VnCoreTypes.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "host/os/VnHostLog.h"
#include "platform/VnPlatformTypes.h"
#include "render/core/VnDeviceStartup.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/materials/VnResTexture.h"
#include "render/materials/VnResTextureHeader.h"
#include "render/materials/VnTextureDevice.h"
#include "tests/fuzz/VnFuzzQuietLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static VnGpuRecordingDevice* s_pDevice = [] {
        VnFuzzQuietLog();
        VnRegisterCoreTypes();
        VnRegisterPlatformTypes();
        VnRegisterRenderCoreTypes();
        VnRegisterRenderMaterialsTypes();
        VnGpuPresentParameters params;
        params.m_uiBackBufferWidth = 16;
        params.m_uiBackBufferHeight = 16;
        VnGpuRecordingDevice* pDevice = VnGpuRecordingDevice::Create(params).release();
        // Textures up to 1024 texels a side keep one input's memory bounded.
        pDevice->Caps().m_uiMaxTextureWidth = 1024;
        pDevice->Caps().m_uiMaxTextureHeight = 1024;
        VnTextureDeviceBinding::SetDevice(pDevice);
        VnGetRenderCaps().m_uiMaxTextureSize = 1024;
        return pDevice;
    }();
    // The device records every call; one input's record is all that is kept.
    s_pDevice->ClearCalls();
    const uint32_t uiSize = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);

    {
        VnResTexture texture;
        if (texture.DecodeImage(data, uiSize)) {
            texture.CreateDeviceTexture();
            VnTextureReadLock lock;
            if (texture.LockForRead(lock)) texture.Unlock();
            texture.RefillLevels();
        }
        texture.Cleanup();
    }
    {
        VnResTextureHeader header;
        header.DecodeImage(data, uiSize);
    }
    return 0;
}
