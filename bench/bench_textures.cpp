// Upload of a 2048 x 2048 ARGB8888 texture with its 12 mip levels on the
// OpenGL device: the texture resource making its device texture from its
// pixel data (levels, size checks, the copy into each locked level), beside
// the device layer's raw path (create, then lock, copy and unlock each level
// by hand). Bytes processed are the pixel bytes of all levels (22.4 MB), so
// the rate is MB/s of pixel data. Timed in real time: the upload happens on
// the driver's side at unlock. Run with repetitions on a busy machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/gpu/VnGpuFormatInfo.h"
#include "host/gpu/VnGpuGLDevice.h"
#include "host/gpu/VnGpuResource.h"
#include "render/materials/VnResTexture.h"
#include "render/materials/VnTextureDevice.h"
#include "render/materials/VnTextureFormats.h"

namespace
{
constexpr uint32_t kSide = 2048;
constexpr uint32_t kLevels = 12;

std::unique_ptr<VnGpuGLDevice> MakeDevice()
{
    VnGpuPresentParameters params;
    params.m_uiBackBufferWidth = 64;
    params.m_uiBackBufferHeight = 64;
    params.m_eBackBufferFormat = VnGpuFmt_A8R8G8B8;
    std::string sError;
    return VnGpuGLDevice::Create(params, nullptr, sError);
}

std::vector<uint8_t> Pixels()
{
    size_t uiBytes = 0;
    for (uint32_t l = 0; l < kLevels; ++l) uiBytes += size_t{VnGpuMipSize(kSide, l)} * VnGpuMipSize(kSide, l) * 4;
    std::vector<uint8_t> data(uiBytes);
    for (size_t i = 0; i < uiBytes; ++i) data[i] = static_cast<uint8_t>(i * 31);
    return data;
}

void BM_TextureResourceUpload(benchmark::State& state)
{
    std::unique_ptr<VnGpuGLDevice> pDevice = MakeDevice();
    if (!pDevice) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    VnTextureDeviceBinding::SetDevice(pDevice.get());
    VnTextureDeviceBinding::Settings() = VnTextureSettings();
    const std::vector<uint8_t> data = Pixels();
    VnResTexture texture;
    texture.m_uiWidth = kSide;
    texture.m_uiHeight = kSide;
    texture.m_uiFlags = VnTF_ARGB8888;
    texture.m_uiFormat = VnTextureFormatWord::SetMips(0, kLevels);
    texture.SetOwnedData(data.data(), static_cast<uint32_t>(data.size()));
    for (auto _ : state) {
        if (!texture.CreateDeviceTexture()) {
            state.SkipWithError("texture not made");
            break;
        }
        texture.ReleaseDeviceTextures(false);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    VnTextureDeviceBinding::SetDevice(nullptr);
}
BENCHMARK(BM_TextureResourceUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawDeviceUpload(benchmark::State& state)
{
    std::unique_ptr<VnGpuGLDevice> pDevice = MakeDevice();
    if (!pDevice) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    const std::vector<uint8_t> data = Pixels();
    for (auto _ : state) {
        VnGpuTexture* pTexture = nullptr;
        if (VnGpuFailed(
                pDevice->CreateTexture(kSide, kSide, kLevels, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &pTexture))) {
            state.SkipWithError("texture not made");
            break;
        }
        const uint8_t* pSource = data.data();
        for (uint32_t l = 0; l < kLevels; ++l) {
            const uint32_t uiSide = VnGpuMipSize(kSide, l);
            VnGpuLockedRect locked;
            pTexture->LockRect(l, &locked, nullptr, 0);
            for (uint32_t y = 0; y < uiSide; ++y)
                std::memcpy(static_cast<uint8_t*>(locked.m_pBits) + size_t{y} * locked.m_iPitch,
                            pSource + size_t{y} * uiSide * 4, size_t{uiSide} * 4);
            pTexture->UnlockRect(l);
            pSource += size_t{uiSide} * uiSide * 4;
        }
        pTexture->Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_RawDeviceUpload)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
