// The device-state cache: redundant sets filtered, every entry unknown after a
// clear so a first request is never lost, dirty constant ranges merged and
// uploaded vertex first, and full range lists flushed rather than overrun.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/gpu/VnGpuRecordingDevice.h"
#include "render/core/VnDeviceStateCache.h"
#include "tests/support/host/VnTestRecordingDevice.h"

namespace
{
class StateCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pDevice = VnTestMakeRecordingDevice(64, 64);
        ASSERT_TRUE(m_pDevice);
        m_cache.SetDevice(m_pDevice.get());
        m_pDevice->ClearCalls();
    }
    // Names of the recorded calls, in order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const VnGpuCall& rCall : m_pDevice->GetCalls()) names.push_back(rCall.m_sName);
        return names;
    }
    std::unique_ptr<VnGpuRecordingDevice> m_pDevice;
    VnDeviceStateCache m_cache;
};
} // namespace

TEST_F(StateCacheTest, SecondSetOfTheSameValueIsFilteredForEveryKindOfState)
{
    VnGpuVertexBuffer* pBuffer = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(256, 0, VnGpuPool_Managed, &pBuffer), VnGpu_OK);
    VnGpuViewport vp = {1, 2, 30, 40, 0.0f, 1.0f};
    m_pDevice->ClearCalls();
    for (int iPass = 0; iPass < 2; ++iPass) {
        m_cache.SetRenderState(VnGpuRS_CullMode, VnGpuCull_CW);
        m_cache.SetSamplerState(3, VnGpuSamp_AddressU, VnGpuAddress_Clamp);
        m_cache.SetTextureStageState(2, VnGpuTSS_TexCoordIndex, 2);
        m_cache.SetStreamSource(4, pBuffer, 16, 32);
        m_cache.SetIndices(nullptr);
        m_cache.SetVertexDeclaration(nullptr);
        m_cache.SetVertexShader(nullptr);
        m_cache.SetPixelShader(nullptr);
        m_cache.SetTexture(7, nullptr);
        m_cache.SetViewport(vp);
    }
    EXPECT_EQ(m_pDevice->GetCalls().size(), 10u);
    EXPECT_EQ(m_cache.GetSentCount(), 10u);
    EXPECT_EQ(m_cache.GetFilteredCount(), 10u);
    // A stream whose offset or stride changes is sent again.
    EXPECT_TRUE(m_cache.SetStreamSource(4, pBuffer, 0, 32));
    EXPECT_TRUE(m_cache.SetStreamSource(4, pBuffer, 0, 16));
    m_cache.SetStreamSource(4, nullptr, 0, 0);
    pBuffer->Release();
}

// A cache that started from zeroes would never send a first request for 0:
// the device's colour write mask starts at 15 and its depth test on.
TEST_F(StateCacheTest, FirstRequestForZeroReachesTheDeviceAfterClear)
{
    m_cache.Clear();
    EXPECT_TRUE(m_cache.SetRenderState(VnGpuRS_ColorWriteEnable, 0));
    EXPECT_TRUE(m_cache.SetRenderState(VnGpuRS_ZEnable, 0));
    EXPECT_TRUE(m_cache.SetSamplerState(0, VnGpuSamp_MipFilter, 0));
    EXPECT_TRUE(m_cache.SetTextureStageState(1, VnGpuTSS_TextureTransformFlags, 0));
    EXPECT_TRUE(m_cache.SetTexture(0, nullptr));
    uint32_t uiMask = 99;
    ASSERT_EQ(m_pDevice->GetRenderState(VnGpuRS_ColorWriteEnable, &uiMask), VnGpu_OK);
    EXPECT_EQ(uiMask, 0u);
    EXPECT_FALSE(m_cache.SetRenderState(VnGpuRS_ColorWriteEnable, 0));
}

TEST_F(StateCacheTest, DefaultsAreAllSentAfterClearIncludingTheZeroOnes)
{
    m_cache.ResetRenderStates();
    // 22 render states, 8 border colours, one mip filter, 2 x 4 stage states.
    EXPECT_EQ(m_pDevice->CountCalls("SetRenderState"), 22u);
    EXPECT_EQ(m_pDevice->CountCalls("SetSamplerState"), 9u);
    EXPECT_EQ(m_pDevice->CountCalls("SetTextureStageState"), 8u);
    const struct
    {
        uint32_t m_uiState, m_uiValue;
    } kExpected[] = {{VnGpuRS_CullMode, 3},     {VnGpuRS_AlphaBlendEnable, 0},
                     {VnGpuRS_ZWriteEnable, 1}, {VnGpuRS_ZEnable, 1},
                     {VnGpuRS_AlphaFunc, 5},    {VnGpuRS_ZFunc, 4},
                     {VnGpuRS_SrcBlend, 5},     {VnGpuRS_DestBlend, 6},
                     {VnGpuRS_FillMode, 3},     {VnGpuRS_AlphaRef, 0},
                     {VnGpuRS_Lighting, 0},     {VnGpuRS_DitherEnable, 1},
                     {VnGpuRS_StencilRef, 3},   {VnGpuRS_StencilMask, 0xFFFFFFFFu},
                     {VnGpuRS_StencilFunc, 3},  {VnGpuRS_StencilPass, 1}};
    for (const auto& r : kExpected) {
        uint32_t uiValue = 12345;
        ASSERT_EQ(m_pDevice->GetRenderState(r.m_uiState, &uiValue), VnGpu_OK);
        EXPECT_EQ(uiValue, r.m_uiValue) << "state " << r.m_uiState;
    }
    uint32_t uiIndex = 0;
    m_pDevice->GetTextureStageState(3, VnGpuTSS_TexCoordIndex, &uiIndex);
    EXPECT_EQ(uiIndex, 3u);
    // Sent again, nothing reaches the device.
    m_pDevice->ClearCalls();
    VnDeviceStateCache& r = m_cache;
    r.SetRenderState(VnGpuRS_CullMode, 3);
    r.SetSamplerState(7, VnGpuSamp_BorderColor, 0xFFFFFFFFu);
    EXPECT_TRUE(m_pDevice->GetCalls().empty());
}

TEST_F(StateCacheTest, DirtyRegistersMergeIntoRanges)
{
    const float af[4] = {1, 2, 3, 4};
    const float afOther[4] = {5, 6, 7, 8};
    m_cache.SetVertexConstants(5, af, 1);
    m_cache.SetVertexConstants(6, afOther, 1);
    m_cache.SetVertexConstants(7, af, 1);
    ASSERT_EQ(m_cache.GetVertexDirty().GetCount(), 1u);
    EXPECT_EQ(m_cache.GetVertexDirty()[0].m_uiFirst, 5u);
    EXPECT_EQ(m_cache.GetVertexDirty()[0].m_uiCount, 3u);

    m_cache.FlushConstants();
    m_cache.SetPixelConstants(7, af, 1);
    m_cache.SetPixelConstants(5, af, 1);
    ASSERT_EQ(m_cache.GetPixelDirty().GetCount(), 2u);
    EXPECT_EQ(m_cache.GetPixelDirty()[0].m_uiFirst, 7u);
    EXPECT_EQ(m_cache.GetPixelDirty()[1].m_uiFirst, 5u);
    // An unchanged block marks nothing.
    m_cache.SetPixelConstants(5, af, 1);
    EXPECT_EQ(m_cache.GetPixelDirty().GetCount(), 2u);
    // A block of three starting where the last record ends extends it.
    const float afThree[12] = {9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7};
    m_cache.SetPixelConstants(6, afThree, 3);
    ASSERT_EQ(m_cache.GetPixelDirty().GetCount(), 2u);
    EXPECT_EQ(m_cache.GetPixelDirty()[1].m_uiCount, 4u);
}

TEST_F(StateCacheTest, FlushUploadsVertexRangesBeforePixelRangesAndEmptiesBoth)
{
    const float af[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    m_cache.SetPixelConstants(2, af, 2);
    m_cache.SetVertexConstants(10, af, 2);
    m_cache.SetVertexConstants(40, af, 1);
    m_pDevice->ClearCalls();
    m_cache.FlushConstants();
    const std::vector<VnGpuCall>& rCalls = m_pDevice->GetCalls();
    ASSERT_EQ(rCalls.size(), 3u);
    EXPECT_EQ(rCalls[0].m_sName, "SetVertexShaderConstantF");
    EXPECT_EQ(rCalls[0].m_Args, (std::vector<int64_t>{10, 2}));
    EXPECT_EQ(rCalls[1].m_Args, (std::vector<int64_t>{40, 1}));
    EXPECT_EQ(rCalls[2].m_sName, "SetPixelShaderConstantF");
    EXPECT_EQ(rCalls[2].m_Args, (std::vector<int64_t>{2, 2}));
    EXPECT_EQ(rCalls[2].m_Floats, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(m_cache.GetVertexDirty().GetCount(), 0u);
    EXPECT_EQ(m_cache.GetPixelDirty().GetCount(), 0u);
    float afRead[4] = {};
    m_pDevice->GetVertexShaderConstantF(40, afRead, 1);
    EXPECT_EQ(afRead[3], 4.0f);
}

// 1024 records fill a list to the last record; the next separate one must not
// write past it: the full list is uploaded first and the new record starts a
// fresh list.
TEST_F(StateCacheTest, FullDirtyListIsUploadedBeforeItWouldOverflow)
{
    VnDirtyRangeList list;
    for (uint32_t ui = 0; ui < VnDirtyRangeList::kCapacity; ++ui) ASSERT_TRUE(list.Mark(ui * 2, 1));
    EXPECT_TRUE(list.IsFull());
    EXPECT_FALSE(list.Mark(5000, 1));
    EXPECT_TRUE(list.Mark(2047, 3)); // extends the last record {2046, 1}
    EXPECT_EQ(list[1023].m_uiCount, 4u);

    // Through the cache: alternate vertex registers, marked over and over.
    for (uint32_t uiRound = 0; uiRound < 9; ++uiRound) {
        for (uint32_t ui = 0; ui < 256; ui += 2) m_cache.MarkVertexDirty(ui);
    }
    // 9 rounds x 128 records = 1152: one upload of the 1024 before the 1025th.
    EXPECT_EQ(m_pDevice->CountCalls("SetVertexShaderConstantF"), 1024u);
    EXPECT_EQ(m_cache.GetVertexDirty().GetCount(), 128u);
}

TEST_F(StateCacheTest, NumbersBeyondTheTablesGoStraightToTheDevice)
{
    // Pixel c40 exists on shader model 3 but not in the cache's c0..c32.
    const float af[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    m_cache.SetPixelConstants(40, af, 1);
    m_cache.SetPixelConstants(32, af, 2); // runs past c32
    EXPECT_EQ(m_pDevice->CountCalls("SetPixelShaderConstantF"), 2u);
    EXPECT_EQ(m_cache.GetPixelDirty().GetCount(), 0u);
    m_cache.MarkPixelDirty(33);
    m_cache.MarkVertexDirty(255, 5); // cut to the file
    EXPECT_EQ(m_cache.GetPixelDirty().GetCount(), 0u);
    ASSERT_EQ(m_cache.GetVertexDirty().GetCount(), 1u);
    EXPECT_EQ(m_cache.GetVertexDirty()[0].m_uiCount, 1u);
    // Vertex sampler 257 has no cache entry: each set is sent.
    EXPECT_TRUE(m_cache.SetTexture(257, nullptr));
    EXPECT_TRUE(m_cache.SetTexture(257, nullptr));
    EXPECT_TRUE(m_cache.SetRenderState(300, 1));
    EXPECT_TRUE(m_cache.SetRenderState(300, 1));
    EXPECT_TRUE(m_cache.SetSamplerState(9, 1, 1));
}

TEST_F(StateCacheTest, UserPointerDrawLeavesStreamZeroUnboundInTheCache)
{
    VnGpuVertexBuffer* pBuffer = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(256, 0, VnGpuPool_Managed, &pBuffer), VnGpu_OK);
    m_cache.SetStreamSource(0, pBuffer, 0, 32);
    m_cache.NoteUserPointerDraw(false);
    EXPECT_EQ(m_cache.GetStreamSource(0), nullptr);
    m_pDevice->ClearCalls();
    EXPECT_TRUE(m_cache.SetStreamSource(0, pBuffer, 0, 32));
    m_cache.SetStreamSource(0, nullptr, 0, 0);
    pBuffer->Release();
}

// A block of constants that ends exactly at the last register is kept in the
// cache; one register further goes straight to the device. Setting a target
// makes the device take the whole target as its viewport, so the same
// viewport set again must reach it. A stream of no buffer is one whatever its
// offset and stride. A sampler never set since a clear may hold a texture.
TEST_F(StateCacheTest, LimitsOfTheRegisterFilesTargetsAndUnknownBindings)
{
    const float af[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    m_cache.SetVertexConstants(254, af, 2); // 254 and 255: the last two of 256
    m_cache.SetPixelConstants(31, af, 2);   // 31 and 32: the last two of 33
    EXPECT_EQ(m_pDevice->GetCalls().size(), 0u);
    ASSERT_EQ(m_cache.GetVertexDirty().GetCount(), 1u);
    EXPECT_EQ(m_cache.GetVertexDirty()[0].m_uiFirst, 254u);
    EXPECT_EQ(m_cache.GetVertexDirty()[0].m_uiCount, 2u);
    ASSERT_EQ(m_cache.GetPixelDirty().GetCount(), 1u);
    EXPECT_EQ(m_cache.GetPixelDirty()[0].m_uiCount, 2u);
    m_cache.SetVertexConstants(255, af, 2); // one past the file
    EXPECT_EQ(m_pDevice->CountCalls("SetVertexShaderConstantF"), 1u);
    EXPECT_EQ(m_cache.GetVertexDirty().GetCount(), 1u);

    const VnGpuViewport vp = {0, 0, 16, 16, 0.0f, 1.0f};
    EXPECT_TRUE(m_cache.SetViewport(vp));
    EXPECT_FALSE(m_cache.SetViewport(vp));
    VnGpuSurface* pTarget = nullptr;
    ASSERT_EQ(m_pDevice->GetBackBuffer(&pTarget), VnGpu_OK);
    EXPECT_TRUE(m_cache.SetColourSurface(pTarget));
    EXPECT_TRUE(m_cache.SetViewport(vp));
    pTarget->Release();

    EXPECT_TRUE(m_cache.SetStreamSource(3, nullptr, 16, 32));
    EXPECT_FALSE(m_cache.SetStreamSource(3, nullptr, 0, 0));
    EXPECT_FALSE(m_cache.SetStreamSource(3, nullptr, 8, 4));

    m_cache.Clear();
    EXPECT_TRUE(m_cache.IsTextureBound(0)); // unknown: it may be
    m_cache.SetTexture(0, nullptr);
    EXPECT_FALSE(m_cache.IsTextureBound(0));
    EXPECT_FALSE(m_cache.IsTextureBound(257)); // no such cached sampler
}
