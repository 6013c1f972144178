// The device's own rules (checks, counts, states, lost device) on the recording
// backend, which keeps real bytes and every call.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/gpu/VnGpuFormatInfo.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "host/gpu/VnGpuTextureWriter.h"
#include "tests/host/gpu/test_gpu_pixels.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{

// Gives each test a fresh device with an 8 by 4 back buffer and drives it through its ordinary
// calls. A test judges the device in three ways: by the result code of a call, by the list of
// recorded calls, and by bytes read back through a lock. Objects come from the device and are
// reference counted, so a test releases what it creates or fetches, and a binding counts as a
// further reference. Tests that check the recorded list clear it first, because creating and
// binding objects may have added to it.
class RecordingDeviceTest : public ::testing::Test
{
protected:
    // Runs before each test body. A failed assertion here is fatal, so the body is skipped and no
    // test works on a null device. The 8 by 4 size is counted on further down: the default
    // viewport, the clears and the copies use coordinates picked for it.
    void SetUp() override
    {
        m_Params.m_uiBackBufferWidth = 8;
        m_Params.m_uiBackBufferHeight = 4;
        m_Params.m_eBackBufferFormat = VnGpuFmt_A8R8G8B8;
        m_pDevice = VnGpuRecordingDevice::Create(m_Params);
        ASSERT_TRUE(m_pDevice);
    }

    // Takes a read-only lock for each pixel, so the surface must not be locked by the caller at
    // the time. It reads four bytes at y times the pitch plus x times 4, which suits 32-bit
    // formats, the depth-stencil surface included.
    static uint32_t Word(VnGpuSurface* pSurface, uint32_t x, uint32_t y) { return VnGpuTest::Pixel32(pSurface, x, y); }
    // A managed index buffer holding the indices given (16-bit or 32-bit by their type); null, and a failure, when
    // it cannot be made or filled.
    template <typename Index>
    VnGpuIndexBuffer* IndexBuffer(const std::vector<Index>& indices)
    {
        // 32 indices of 16 bits make 64 bytes, three indices of 32 bits make 12.
        const uint32_t uiBytes = static_cast<uint32_t>(indices.size() * sizeof(Index));
        VnGpuIndexBuffer* pBuffer = nullptr;
        // The element type picks the format, so the index size the device assumes cannot differ
        // from the data copied in below.
        EXPECT_EQ(m_pDevice->CreateIndexBuffer(uiBytes, 0, sizeof(Index) == 4 ? VnGpuFmt_Index32 : VnGpuFmt_Index16,
                                               VnGpuPool_Managed, &pBuffer),
                  VnGpu_OK);
        // EXPECT_EQ reports but does not stop, and the ASSERT forms cannot be used in a function
        // that returns a value. The null check is what keeps the next lines from using a missing
        // buffer; callers then assert on the returned pointer.
        if (!pBuffer) return nullptr;
        void* p = nullptr;
        // Offset 0 and size 0 lock the whole buffer, so the copy below may fill all of uiBytes.
        EXPECT_EQ(pBuffer->Lock(0, 0, &p, 0), VnGpu_OK);
        if (!p) return nullptr;
        std::memcpy(p, indices.data(), uiBytes);
        EXPECT_EQ(pBuffer->Unlock(), VnGpu_OK);
        return pBuffer;
    }
    // 32 16-bit indices 0, 1, .., n - 1, 0, 1, ...
    static std::vector<uint16_t> IndicesModulo(uint16_t uiN)
    {
        // uiN must not be 0, since it is the divisor. With 3, entries 16, 17 and 18 are 1, 2 and
        // 0; with 4, entry 3 is the first that holds 3.
        std::vector<uint16_t> indices(32);
        for (uint16_t ui = 0; ui < 32; ++ui) indices[ui] = ui % uiN;
        return indices;
    }

    // Kept after creation because the lost-device test hands the same values, or a copy with
    // another width, to Reset.
    VnGpuPresentParameters m_Params;
    // Held by pointer so that a test can destroy the device early and look at the objects that
    // remain.
    std::unique_ptr<VnGpuRecordingDevice> m_pDevice;
    // Keeps the device's refusals out of the output.
    VnTestLogCapture m_log;
};

// The record holds plain integers in m_Args and constant data apart in m_Floats, so both kinds of
// argument can be compared exactly.
TEST_F(RecordingDeviceTest, RecordsCallsWithTheirArguments)
{
    m_pDevice->ClearCalls();
    m_pDevice->SetRenderState(VnGpuRS_CullMode, VnGpuCull_None);
    const float afC[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two registers of four floats each: the integers recorded are the first register and the
    // register count, and all eight floats are kept.
    m_pDevice->SetVertexShaderConstantF(10, afC, 2);
    m_pDevice->DrawIndexedPrimitive(VnGpuPrim_TriangleList, 3, 0, 4, 6, 2);
    const std::vector<VnGpuCall>& rCalls = m_pDevice->GetCalls();
    ASSERT_EQ(rCalls.size(), 3u);
    EXPECT_EQ(rCalls[0].m_sName, "SetRenderState");
    // 22 is the number of the cull-mode state and 1 the value of VnGpuCull_None, so the record
    // shows the raw numbers passed.
    EXPECT_EQ(rCalls[0].m_Args, (std::vector<int64_t>{22, 1}));
    EXPECT_EQ(rCalls[1].m_sName, "SetVertexShaderConstantF");
    EXPECT_EQ(rCalls[1].m_Args, (std::vector<int64_t>{10, 2}));
    EXPECT_EQ(rCalls[1].m_Floats, std::vector<float>(afC, afC + 8));
    EXPECT_EQ(rCalls[2].m_sName, "DrawIndexedPrimitive");
    // The order is that of the call: primitive type (4, a triangle list), base vertex 3, lowest
    // index 0, 4 vertices, start index 6, 2 primitives.
    EXPECT_EQ(rCalls[2].m_Args, (std::vector<int64_t>{4, 3, 0, 4, 6, 2}));
    // Refused (no declaration, no buffers): recorded all the same, but nothing drawn.
    EXPECT_EQ(m_pDevice->GetDrawCount(), 0u);

    // Locks of objects are recorded with the range and flags.
    VnGpuVertexBuffer* pBuffer = nullptr;
    // The discard lock below goes with a dynamic buffer, and a dynamic resource belongs in the
    // default pool: the managed pool refuses that usage for textures.
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(64, VnGpuUsage_Dynamic, VnGpuPool_Default, &pBuffer), VnGpu_OK);
    m_pDevice->ClearCalls();
    void* pData = nullptr;
    ASSERT_EQ(pBuffer->Lock(16, 32, &pData, VnGpuLock_Discard), VnGpu_OK);
    pBuffer->Unlock();
    ASSERT_EQ(m_pDevice->GetCalls().size(), 2u);
    EXPECT_EQ(m_pDevice->GetCalls()[0].m_sName, "Buffer::Lock");
    // The first argument is the object's address as an integer, which tells locks of different
    // buffers apart in one list. Byte offset 16, size 32 and the flags follow.
    EXPECT_EQ(m_pDevice->GetCalls()[0].m_Args,
              (std::vector<int64_t>{reinterpret_cast<intptr_t>(pBuffer), 16, 32, VnGpuLock_Discard}));
    EXPECT_EQ(m_pDevice->CountCalls("Buffer::Unlock"), 1u);
    pBuffer->Release();
}

TEST_F(RecordingDeviceTest, RecordsRefusedAndRepeatedCallsOfTheDrawPath)
{
    // States, textures and constants outside their ranges are refused and recorded.
    m_pDevice->ClearCalls();
    const float afC[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // One call of the draw path: what it returned and what the record of it must hold.
    struct Case
    {
        const char* m_pcName;
        VnGpuResult m_eResult;
        std::vector<int64_t> m_Args;
        size_t m_uiFloats;
    };
    // The calls are made while this table is being built. A braced list is evaluated from left to
    // right, so row n of the table matches recorded call n, which the loop below depends on.
    // Moving a call out of the table or adding one in between would shift that match.
    const Case aCases[] = {
        {"SetRenderState", m_pDevice->SetRenderState(210, 1), {210, 1}, 0},
        {"SetRenderState", m_pDevice->SetRenderState(209, 7), {209, 7}, 0},
        {"SetTexture", m_pDevice->SetTexture(16, nullptr), {16, 0}, 0},
        {"SetTexture", m_pDevice->SetTexture(261, nullptr), {261, 0}, 0},
        {"SetTexture", m_pDevice->SetTexture(257, nullptr), {257, 0}, 0},
        {"SetPixelShaderConstantF", m_pDevice->SetPixelShaderConstantF(127, afC, 2), {127, 2}, 8},
        {"SetPixelShaderConstantF", m_pDevice->SetPixelShaderConstantF(127, afC, 1), {127, 1}, 4},
        {"SetVertexShaderConstantF", m_pDevice->SetVertexShaderConstantF(0, nullptr, 1), {0, 1}, 0},
        {"SetVertexShaderConstantF", m_pDevice->SetVertexShaderConstantF(255, afC, 2), {255, 2}, 8},
    };
    // The rows sit on both sides of each limit. Render state 209 is taken and 210 refused; sampler
    // 257 is taken, 16 and 261 refused. Pixel constant 127 alone fits, but two from 127 would need
    // register 128; two vertex constants from 255 would need register 256. Null data is refused
    // even where the range fits.
    const VnGpuResult aeExpected[] = {
        VnGpuErr_InvalidCall, VnGpu_OK, VnGpuErr_InvalidCall, VnGpuErr_InvalidCall, VnGpu_OK,
        VnGpuErr_InvalidCall, VnGpu_OK, VnGpuErr_InvalidCall, VnGpuErr_InvalidCall};
    const std::vector<VnGpuCall>& rCalls = m_pDevice->GetCalls();
    // Checked before indexing. It also shows that a refused call adds exactly one entry, just as
    // an accepted one does.
    ASSERT_EQ(rCalls.size(), std::size(aCases));
    for (size_t ui = 0; ui < std::size(aCases); ++ui) {
        // Adds the row number to any failure in the loop body, since several rows share a call
        // name.
        SCOPED_TRACE(ui);
        EXPECT_EQ(aCases[ui].m_eResult, aeExpected[ui]);
        EXPECT_EQ(rCalls[ui].m_sName, aCases[ui].m_pcName);
        EXPECT_EQ(rCalls[ui].m_Args, aCases[ui].m_Args);
        // A call refused for its range still has its floats recorded, 8 for two registers. With
        // null data there is nothing to copy, so the count is 0.
        EXPECT_EQ(rCalls[ui].m_Floats.size(), aCases[ui].m_uiFloats);
    }

    // The same draw again after only a state changed is recorded and drawn each time.
    const VnGpuVertexElement aDecl[] = {{0, 0, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Position, 0}, VnGpuDeclEnd};
    VnGpuVertexDeclaration* pDecl = nullptr;
    VnGpuVertexBuffer* pVb = nullptr;
    VnGpuIndexBuffer* pIb = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexDeclaration(aDecl, &pDecl), VnGpu_OK);
    // 48 bytes at a stride of 16 are three vertices, just enough for the one triangle drawn below.
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(48, 0, VnGpuPool_Managed, &pVb), VnGpu_OK);
    // Six bytes hold three 16-bit indices, so start index 0 with one triangle uses the buffer to
    // its end.
    ASSERT_EQ(m_pDevice->CreateIndexBuffer(6, 0, VnGpuFmt_Index16, VnGpuPool_Managed, &pIb), VnGpu_OK);
    m_pDevice->SetVertexDeclaration(pDecl);
    m_pDevice->SetStreamSource(0, pVb, 0, 16);
    m_pDevice->SetIndices(pIb);
    // Drops the creation and binding calls, so the counts after the loop cover the loop alone.
    m_pDevice->ClearCalls();
    for (uint32_t ui = 0; ui < 3; ++ui) {
        // The value goes 0, 1, 0. The draw arguments stay the same, so a device that skipped
        // repeated draws would come out below 3.
        m_pDevice->SetRenderState(VnGpuRS_AlphaBlendEnable, ui & 1);
        EXPECT_EQ(m_pDevice->DrawIndexedPrimitive(VnGpuPrim_TriangleList, 0, 0, 3, 0, 1), VnGpu_OK);
    }
    EXPECT_EQ(m_pDevice->CountCalls("SetRenderState"), 3u);
    EXPECT_EQ(m_pDevice->CountCalls("DrawIndexedPrimitive"), 3u);
    EXPECT_EQ(m_pDevice->GetDrawCount(), 3u);
    pDecl->Release();
    pVb->Release();
    pIb->Release();
}

// Needs no fixture: the count is worked out by a static function from the type and the primitive
// count alone.
TEST(GpuDeviceVertexCounts, VerticesForEachPrimitiveType)
{
    struct Row
    {
        // A plain int, so that the table can also hold 0 and 7, which name no primitive type; the
        // cast is made at the call.
        int m_iType;
        uint32_t m_uiPrimitives;
        uint32_t m_uiVertices;
    };
    // Lists use separate vertices: 5 lines need 10, 5 triangles 15. A line strip adds one vertex
    // to start with, 5 + 1 = 6, and a triangle strip or fan adds two, 5 + 2 = 7. No primitives in
    // a list need no vertices, and an unknown type gives 0 rather than a guess.
    const Row aRows[] = {
        {VnGpuPrim_PointList, 5, 5},
        {VnGpuPrim_LineList, 5, 10},
        {VnGpuPrim_LineStrip, 5, 6},
        {VnGpuPrim_TriangleList, 5, 15},
        {VnGpuPrim_TriangleStrip, 5, 7},
        {VnGpuPrim_TriangleFan, 5, 7},
        {VnGpuPrim_TriangleList, 0, 0},
        {VnGpuPrim_LineStrip, 1, 2},
        {0, 5, 0},
        {7, 5, 0},
    };
    for (const Row& rRow : aRows) {
        EXPECT_EQ(
            VnGpuDevice::VerticesForPrimitives(static_cast<VnGpuPrimitiveType>(rRow.m_iType), rRow.m_uiPrimitives),
            rRow.m_uiVertices)
            << "type " << rRow.m_iType << ", " << rRow.m_uiPrimitives << " primitives";
    }
}

TEST_F(RecordingDeviceTest, DefaultStatesAreTheOriginalDevicesDefaults)
{
    struct Case
    {
        uint32_t uiState, uiValue;
    };
    // Read before the test sets any state, so these are the values a new device starts with. The
    // lost-device test counts on the cull-mode row again after a reset.
    const Case aRender[] = {{VnGpuRS_ZEnable, 1},
                            {VnGpuRS_ZWriteEnable, 1},
                            {VnGpuRS_CullMode, VnGpuCull_CCW},
                            {VnGpuRS_ZFunc, VnGpuCmp_LessEqual},
                            {VnGpuRS_AlphaFunc, VnGpuCmp_Always},
                            {VnGpuRS_ColorWriteEnable, 15},
                            {VnGpuRS_SrcBlend, VnGpuBlend_One},
                            {VnGpuRS_DestBlend, VnGpuBlend_Zero},
                            {VnGpuRS_StencilMask, 0xFFFFFFFFu},
                            {VnGpuRS_Lighting, 1},
                            {VnGpuRS_FillMode, VnGpuFill_Solid},
                            {VnGpuRS_BlendOp, VnGpuBlendOp_Add}};
    for (const Case& c : aRender) {
        uint32_t ui = 0;
        ASSERT_EQ(m_pDevice->GetRenderState(c.uiState, &ui), VnGpu_OK);
        EXPECT_EQ(ui, c.uiValue) << "render state " << c.uiState;
    }
    const Case aSampler[] = {{VnGpuSamp_AddressU, VnGpuAddress_Wrap},
                             {VnGpuSamp_MagFilter, VnGpuFilter_Point},
                             {VnGpuSamp_MipFilter, VnGpuFilter_None},
                             {VnGpuSamp_MaxAnisotropy, 1}};
    for (const Case& c : aSampler) {
        uint32_t ui = 0;
        // Sampler 7 stands for the others here; nothing has been set on it.
        ASSERT_EQ(m_pDevice->GetSamplerState(7, c.uiState, &ui), VnGpu_OK);
        EXPECT_EQ(ui, c.uiValue) << "sampler state " << c.uiState;
    }
    // With no viewport set, it covers the whole back buffer of the fixture, 8 by 4.
    VnGpuViewport vp;
    m_pDevice->GetViewport(&vp);
    EXPECT_EQ(vp.m_uiWidth, 8u);
    EXPECT_EQ(vp.m_uiHeight, 4u);
}

TEST_F(RecordingDeviceTest, LocksHandOutThePitchOfEachFormat)
{
    // uiLevelBytes is the size of the single level, which for a block format is the pitch times
    // the rows of blocks, not rows of pixels.
    struct Case
    {
        VnGpuFormat eFormat;
        uint32_t uiWidth, uiHeight;
        int32_t iPitch;
        size_t uiLevelBytes;
    };
    // Rows are packed without padding: 5 pixels of 4 bytes give 20, and 3 pixels of 2 bytes give
    // 6, not 8. Block formats count 4 by 4 blocks, 8 bytes each for DXT1 and 16 for DXT5. An 8 by
    // 8 DXT1 level has 2 blocks a row and 2 rows, so pitch 16 and 32 bytes. A 2 by 2 level still
    // takes one whole block of 8 bytes.
    const Case aCases[] = {
        {VnGpuFmt_A8R8G8B8, 5, 3, 20, 60}, {VnGpuFmt_R5G6B5, 3, 2, 6, 12},
        {VnGpuFmt_L16, 4, 4, 8, 32},       {VnGpuFmt_A32B32G32R32F, 2, 2, 32, 64},
        {VnGpuFmt_DXT1, 8, 8, 16, 32},     {VnGpuFmt_DXT5, 8, 4, 32, 32},
        {VnGpuFmt_DXT1, 2, 2, 8, 8},       {VnGpuFmt_G16R16F, 3, 1, 12, 12},
    };
    for (const Case& c : aCases) {
        VnGpuTexture* pTexture = nullptr;
        ASSERT_EQ(m_pDevice->CreateTexture(c.uiWidth, c.uiHeight, 1, 0, c.eFormat, VnGpuPool_Managed, &pTexture),
                  VnGpu_OK);
        VnGpuLockedRect locked;
        ASSERT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), VnGpu_OK);
        EXPECT_EQ(locked.m_iPitch, c.iPitch) << "format " << c.eFormat;
        EXPECT_EQ(VnGpuLevelBytes(c.eFormat, c.uiWidth, c.uiHeight), c.uiLevelBytes) << "format " << c.eFormat;
        // A level holds one lock at a time. The refused second lock must leave the first in place,
        // or the unlock after it would fail.
        EXPECT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), VnGpuErr_InvalidCall); // locked twice
        EXPECT_EQ(pTexture->UnlockRect(0), VnGpu_OK);
        // An unlock without a lock is an error, not a call that does nothing.
        EXPECT_EQ(pTexture->UnlockRect(0), VnGpuErr_InvalidCall);
        pTexture->Release();
    }
    // A rectangle lock points into the level; a block format needs block edges.
    VnGpuTexture* pTexture = nullptr;
    // Asking for 0 levels gives the full chain: 16, 8, 4, 2 and 1 pixels wide, so five.
    ASSERT_EQ(m_pDevice->CreateTexture(16, 16, 0, 0, VnGpuFmt_DXT1, VnGpuPool_Managed, &pTexture), VnGpu_OK);
    EXPECT_EQ(pTexture->GetLevelCount(), 5u);
    VnGpuLockedRect whole, part;
    // Taken just for the start address of the level, and unlocked at once because the partial lock
    // below would otherwise be refused. The comparison needs the level to stay at the same address
    // between the two locks.
    ASSERT_EQ(pTexture->LockRect(0, &whole, nullptr, 0), VnGpu_OK);
    pTexture->UnlockRect(0);
    VnGpuRect rect = {4, 8, 8, 12};
    ASSERT_EQ(pTexture->LockRect(0, &part, &rect, 0), VnGpu_OK);
    // The rectangle runs from x 4, y 8 to x 8, y 12, which is block column 1 of block row 2. A row
    // of four DXT1 blocks is 32 bytes, so the pointer moves by 2 * 32 bytes for the rows and 8 for
    // the column, 72 in all.
    EXPECT_EQ(static_cast<uint8_t*>(part.m_pBits) - static_cast<uint8_t*>(whole.m_pBits), 2 * 32 + 8);
    pTexture->UnlockRect(0);
    // Left 2 and right 6 both cut through a block, although the width of 4 is that of a whole one.
    VnGpuRect odd = {2, 0, 6, 4};
    EXPECT_EQ(pTexture->LockRect(0, &part, &odd, 0), VnGpuErr_InvalidCall);
    // The edges lie on block borders this time, but right 20 is beyond the width of 16.
    VnGpuRect outside = {0, 0, 20, 4};
    EXPECT_EQ(pTexture->LockRect(0, &part, &outside, 0), VnGpuErr_InvalidCall);
    pTexture->Release();
}

TEST_F(RecordingDeviceTest, RefusesObjectsTheOriginalDeviceRefuses)
{
    struct Case
    {
        const char* pcWhat;
        uint32_t uiWidth, uiHeight, uiLevels, uiUsage;
        VnGpuFormat eFormat;
        VnGpuPool ePool;
    };
    // Each row is meant to fail for the reason it names. The level row asks for 4 where a 4 by 4
    // texture has three: 4, 2 and 1.
    const Case aCases[] = {
        {"zero size", 0, 4, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed},
        {"target in the managed pool", 4, 4, 1, VnGpuUsage_RenderTarget, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed},
        {"block-compressed target", 4, 4, 1, VnGpuUsage_RenderTarget, VnGpuFmt_DXT1, VnGpuPool_Default},
        {"depth format without depth usage", 4, 4, 1, 0, VnGpuFmt_INTZ, VnGpuPool_Default},
        {"more levels than the chain", 4, 4, 4, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed},
        {"dynamic and managed", 4, 4, 1, VnGpuUsage_Dynamic, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed},
        {"unknown format", 4, 4, 1, 0, VnGpuFmt_P8, VnGpuPool_Managed},
        {"larger than the device", 16384, 4, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed},
    };
    for (const Case& c : aCases) {
        // Starts as a non-null value that is not used as an address. The null check after the call
        // then shows that a refused creation clears the caller's pointer instead of leaving it
        // alone.
        VnGpuTexture* pTexture = reinterpret_cast<VnGpuTexture*>(1);
        EXPECT_EQ(m_pDevice->CreateTexture(c.uiWidth, c.uiHeight, c.uiLevels, c.uiUsage, c.eFormat, c.ePool, &pTexture),
                  VnGpuErr_InvalidCall)
            << c.pcWhat;
        EXPECT_EQ(pTexture, nullptr) << c.pcWhat;
    }
    const float af[8] = {};
    EXPECT_EQ(m_pDevice->SetVertexShaderConstantF(255, af, 2), VnGpuErr_InvalidCall);
    EXPECT_EQ(m_pDevice->SetPixelShaderConstantF(127, af, 2), VnGpuErr_InvalidCall);
    // Registers 126 and 127 are the last two, so this is the largest start that still takes two.
    EXPECT_EQ(m_pDevice->SetPixelShaderConstantF(126, af, 2), VnGpu_OK);
    // Starting at x 4 with a width of 8 it would reach 12, past the 8 pixels of the target.
    EXPECT_EQ(m_pDevice->SetViewport({4, 0, 8, 4, 0.0f, 1.0f}), VnGpuErr_InvalidCall);
    EXPECT_EQ(m_pDevice->SetRenderTarget(0, nullptr), VnGpuErr_InvalidCall);
    VnGpuVertexBuffer* pBuffer = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(64, 0, VnGpuPool_Managed, &pBuffer), VnGpu_OK);
    void* pData = nullptr;
    // 60 + 8 is 68, past the 64 bytes of the buffer. The offset alone would be valid, so the end
    // of the range has to be checked as well.
    EXPECT_EQ(pBuffer->Lock(60, 8, &pData, 0), VnGpuErr_InvalidCall);
    EXPECT_EQ(pData, nullptr);
    // A draw that would read past the end of a stream is refused before the backend sees it.
    const VnGpuVertexElement aDecl[] = {{0, 0, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Position, 0}, VnGpuDeclEnd};
    VnGpuVertexDeclaration* pDecl = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexDeclaration(aDecl, &pDecl), VnGpu_OK);
    m_pDevice->SetVertexDeclaration(pDecl);
    m_pDevice->SetStreamSource(0, pBuffer, 0, 16);
    // The buffer holds four vertices, 64 / 16. A triangle from vertex 0 uses 0 to 2; from vertex 2
    // it would use 2 to 4, and vertex 4 would end at byte 80.
    EXPECT_EQ(m_pDevice->DrawPrimitive(VnGpuPrim_TriangleList, 0, 1), VnGpu_OK);
    EXPECT_EQ(m_pDevice->DrawPrimitive(VnGpuPrim_TriangleList, 2, 1), VnGpuErr_InvalidCall);
    // Counts accepted draws: the refused one adds nothing.
    EXPECT_EQ(m_pDevice->GetDrawCount(), 1u);
    // A declaration naming one usage twice is refused.
    const VnGpuVertexElement aTwice[] = {{0, 0, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Position, 0},
                                         {1, 0, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Position, 0},
                                         VnGpuDeclEnd};
    VnGpuVertexDeclaration* pBad = nullptr;
    EXPECT_EQ(m_pDevice->CreateVertexDeclaration(aTwice, &pBad), VnGpuErr_InvalidCall);
    pDecl->Release();
    pBuffer->Release();
}

TEST_F(RecordingDeviceTest, BoundObjectsStayAliveAndUserPointerDrawsUnbindStreamZero)
{
    VnGpuTexture* pTexture = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(4, 4, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &pTexture), VnGpu_OK);
    m_pDevice->SetTexture(3, pTexture);
    // Release returns the references left. Creation gave one and the binding added one, so 1
    // remains and the pointer stays usable for the comparison below.
    EXPECT_EQ(pTexture->Release(), 1u); // the sampler still holds it
    VnGpuBaseTexture* pBound = nullptr;
    // Fetching adds a reference for the caller, which the release two lines down gives back;
    // without it the texture would outlive its unbinding.
    ASSERT_EQ(m_pDevice->GetTexture(3, &pBound), VnGpu_OK);
    EXPECT_EQ(pBound, pTexture);
    EXPECT_EQ(pBound->Release(), 1u);
    m_pDevice->SetTexture(3, nullptr); // last reference: gone

    // The vertex stage's samplers are numbered from 257; numbers between name none.
    ASSERT_EQ(m_pDevice->CreateTexture(4, 4, 1, 0, VnGpuFmt_R32F, VnGpuPool_Managed, &pTexture), VnGpu_OK);
    // The vertex samplers run from 257 to 260: 258 is accepted here, while first plus 4, 261, is
    // refused below.
    EXPECT_EQ(m_pDevice->SetTexture(VnGpuVertexSamplerFirst + 1, pTexture), VnGpu_OK);
    EXPECT_EQ(m_pDevice->SetSamplerState(VnGpuVertexSamplerFirst + 1, VnGpuSamp_MinFilter, VnGpuFilter_Point),
              VnGpu_OK);
    // A refused bind must not take a reference. If this call or the next did, the release at the
    // end of this part would not return 0.
    EXPECT_EQ(m_pDevice->SetTexture(16, pTexture), VnGpuErr_InvalidCall);
    EXPECT_EQ(m_pDevice->SetTexture(VnGpuVertexSamplerFirst + 4, pTexture), VnGpuErr_InvalidCall);
    ASSERT_EQ(m_pDevice->GetTexture(VnGpuVertexSamplerFirst + 1, &pBound), VnGpu_OK);
    EXPECT_EQ(pBound, pTexture);
    pBound->Release();
    m_pDevice->SetTexture(VnGpuVertexSamplerFirst + 1, nullptr);
    EXPECT_EQ(pTexture->Release(), 0u);

    VnGpuSurface* pLevel = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(4, 4, 2, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &pTexture), VnGpu_OK);
    ASSERT_EQ(pTexture->GetSurfaceLevel(1, &pLevel), VnGpu_OK);
    // The texture's own pointer has been given up, yet the level can still be asked for its width,
    // 2 at level 1 of a 4 by 4 texture. Releasing the level then drops the last reference.
    EXPECT_EQ(pTexture->Release(), 1u); // a level holds its texture
    EXPECT_EQ(pLevel->GetWidth(), 2u);
    EXPECT_EQ(pLevel->Release(), 0u);

    const VnGpuVertexElement aDecl[] = {{0, 0, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Position, 0}, VnGpuDeclEnd};
    VnGpuVertexDeclaration* pDecl = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexDeclaration(aDecl, &pDecl), VnGpu_OK);
    m_pDevice->SetVertexDeclaration(pDecl);
    // From here the device's binding alone keeps the declaration alive, and the draw below still
    // uses it. The vertex buffer is treated the same way.
    pDecl->Release();
    VnGpuVertexBuffer* pBuffer = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(64, 0, VnGpuPool_Managed, &pBuffer), VnGpu_OK);
    m_pDevice->SetStreamSource(0, pBuffer, 0, 16);
    pBuffer->Release();
    const float afVertices[12] = {};
    // 12 floats are 48 bytes, three vertices at the stride of 16 given. Its data comes straight
    // from this array and not from the buffer bound to stream 0.
    ASSERT_EQ(m_pDevice->DrawPrimitiveUP(VnGpuPrim_TriangleList, 1, afVertices, 16), VnGpu_OK);
    // Set to non-empty values first, so that null and 0 afterwards show that the getter wrote
    // them.
    VnGpuVertexBuffer* pStream = reinterpret_cast<VnGpuVertexBuffer*>(1);
    uint32_t uiOffset = 1, uiStride = 1;
    ASSERT_EQ(m_pDevice->GetStreamSource(0, &pStream, &uiOffset, &uiStride), VnGpu_OK);
    EXPECT_EQ(pStream, nullptr);
    EXPECT_EQ(uiStride, 0u);

    // Objects the caller still holds outlive the device safely.
    ASSERT_EQ(m_pDevice->CreateTexture(4, 4, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &pTexture), VnGpu_OK);
    // Must stay the last part of the test, since the fixture has no device afterwards. The texture
    // drops its link to the device, but its bytes can still be locked and its count still reaches
    // 0.
    m_pDevice.reset();
    EXPECT_EQ(pTexture->GetDevice(), nullptr);
    VnGpuLockedRect locked;
    EXPECT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), VnGpu_OK);
    EXPECT_EQ(pTexture->UnlockRect(0), VnGpu_OK);
    EXPECT_EQ(pTexture->Release(), 0u);
}

TEST_F(RecordingDeviceTest, ClearsAndCopiesMoveRealBytes)
{
    VnGpuSurface* pBack = nullptr;
    ASSERT_EQ(m_pDevice->GetBackBuffer(&pBack), VnGpu_OK);
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0x80102030u, 1.0f, 0), VnGpu_OK);
    // Right and bottom are exclusive: the rectangle covers x 1 and 2 on row 1. That is why pixel
    // (2, 1) turns white while (3, 1) keeps the first colour.
    VnGpuRect rect = {1, 1, 3, 2};
    ASSERT_EQ(m_pDevice->Clear(1, &rect, VnGpuClear_Target, 0xFFFFFFFFu, 1.0f, 0), VnGpu_OK);
    EXPECT_EQ(Word(pBack, 0, 0), 0x80102030u);
    EXPECT_EQ(Word(pBack, 2, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Word(pBack, 3, 1), 0x80102030u);

    // The clear is cut to the viewport.
    m_pDevice->SetViewport({4, 0, 4, 4, 0.0f, 1.0f});
    // With no rectangles the clear covers the viewport, here x 4 to 7, so pixel 3 keeps its colour
    // and pixel 4 changes. The copies below rely on these mixed colours.
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0xFF00FF00u, 1.0f, 0), VnGpu_OK);
    EXPECT_EQ(Word(pBack, 3, 0), 0x80102030u);
    EXPECT_EQ(Word(pBack, 4, 0), 0xFF00FF00u);

    // Depth and stencil of the automatic D24S8 surface.
    VnGpuSurface* pDepth = nullptr;
    ASSERT_EQ(m_pDevice->GetDepthStencilSurface(&pDepth), VnGpu_OK);
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, VnGpuClear_ZBuffer | VnGpuClear_Stencil, 0, 1.0f, 7), VnGpu_OK);
    // Depth 1.0 becomes 0xFFFFFF in the upper 24 bits and the stencil value 7 fills the low byte.
    EXPECT_EQ(Word(pDepth, 5, 1), 0xFFFFFF07u);
    m_pDevice->SetDepthStencilSurface(nullptr);
    // Clearing depth with no depth surface bound is an error, not a clear that is quietly skipped.
    EXPECT_EQ(m_pDevice->Clear(0, nullptr, VnGpuClear_ZBuffer, 0, 1.0f, 0), VnGpuErr_InvalidCall);
    pDepth->Release();

    // A whole-surface copy and a read-back into system memory.
    VnGpuSurface *pTarget = nullptr, *pSystem = nullptr;
    ASSERT_EQ(m_pDevice->CreateRenderTarget(8, 4, VnGpuFmt_A8R8G8B8, 0, false, &pTarget), VnGpu_OK);
    // Null rectangles mean both whole surfaces. They have the same size and format, so each pixel
    // arrives unchanged.
    ASSERT_EQ(m_pDevice->StretchRect(pBack, nullptr, pTarget, nullptr, VnGpuFilter_None), VnGpu_OK);
    EXPECT_EQ(Word(pTarget, 2, 1), 0xFFFFFFFFu);
    ASSERT_EQ(m_pDevice->CreateOffscreenPlainSurface(8, 4, VnGpuFmt_A8R8G8B8, VnGpuPool_SystemMem, &pSystem), VnGpu_OK);
    // The destination is in system memory and matches the target in size and format. The green
    // pixel checked next has gone from back buffer to target to system memory.
    ASSERT_EQ(m_pDevice->GetRenderTargetData(pTarget, pSystem), VnGpu_OK);
    EXPECT_EQ(Word(pSystem, 4, 0), 0xFF00FF00u);
    pSystem->Release();
    pTarget->Release();
    pBack->Release();
}

TEST_F(RecordingDeviceTest, LostDeviceResetsOnlyAfterDefaultPoolObjectsAreReleased)
{
    VnGpuTexture *pManaged = nullptr, *pTarget = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(4, 4, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &pManaged), VnGpu_OK);
    ASSERT_EQ(
        m_pDevice->CreateTexture(4, 4, 1, VnGpuUsage_RenderTarget, VnGpuFmt_A8R8G8B8, VnGpuPool_Default, &pTarget),
        VnGpu_OK);
    VnGpuLockedRect locked;
    pManaged->LockRect(0, &locked, nullptr, 0);
    // A mark to find again after the reset, at which managed contents must be kept.
    static_cast<uint8_t*>(locked.m_pBits)[0] = 0x5A;
    pManaged->UnlockRect(0);
    // Moves the state off its default, so that finding the default after the reset proves
    // something.
    m_pDevice->SetRenderState(VnGpuRS_CullMode, VnGpuCull_None);

    // The 2 is how many times TestCooperativeLevel answers lost before it says the device can be
    // reset. The refused Reset between the two lost answers neither uses one up nor brings the
    // device back.
    m_pDevice->SimulateDeviceLost(2);
    EXPECT_EQ(m_pDevice->Present(), VnGpuErr_DeviceLost);
    EXPECT_EQ(m_pDevice->TestCooperativeLevel(), VnGpuErr_DeviceLost);
    EXPECT_EQ(m_pDevice->Reset(m_Params), VnGpuErr_InvalidCall); // a default-pool target is alive
    EXPECT_EQ(m_pDevice->TestCooperativeLevel(), VnGpuErr_DeviceLost);
    EXPECT_EQ(m_pDevice->TestCooperativeLevel(), VnGpuErr_DeviceNotReset);
    pTarget->Release();
    // A back buffer the caller still holds blocks the reset too.
    VnGpuSurface* pBack = nullptr;
    m_pDevice->GetBackBuffer(&pBack);
    // The target is gone by now, so the reference just taken on the back buffer is what refuses
    // this reset.
    EXPECT_EQ(m_pDevice->Reset(m_Params), VnGpuErr_InvalidCall);
    pBack->Release();

    // Set after the refused resets above, so the one failure applies to the next attempt. That
    // attempt returns lost with nothing held, and the same parameters then succeed on the second
    // try.
    m_pDevice->FailNextResets(1);
    // A copy with width 16 instead of 8, so the new back buffer can be told from the old one.
    VnGpuPresentParameters params = m_Params;
    params.m_uiBackBufferWidth = 16;
    EXPECT_EQ(m_pDevice->Reset(params), VnGpuErr_DeviceLost);
    EXPECT_EQ(m_pDevice->Reset(params), VnGpu_OK);
    EXPECT_EQ(m_pDevice->TestCooperativeLevel(), VnGpu_OK);
    EXPECT_EQ(m_pDevice->Present(), VnGpu_OK);
    // Every state is back to its default, the back buffer has the new size, managed bytes survive.
    uint32_t uiCull = 0;
    m_pDevice->GetRenderState(VnGpuRS_CullMode, &uiCull);
    EXPECT_EQ(uiCull, static_cast<uint32_t>(VnGpuCull_CCW));
    ASSERT_EQ(m_pDevice->GetBackBuffer(&pBack), VnGpu_OK);
    EXPECT_EQ(pBack->GetWidth(), 16u);
    pBack->Release();
    // The texture was held across the loss and the reset and is locked again without being
    // refilled.
    pManaged->LockRect(0, &locked, nullptr, VnGpuLock_ReadOnly);
    EXPECT_EQ(static_cast<uint8_t*>(locked.m_pBits)[0], 0x5A);
    pManaged->UnlockRect(0);
    pManaged->Release();
}

TEST_F(RecordingDeviceTest, QueriesAnswerAfterTheirBusyAnswers)
{
    VnGpuQuery* pQuery = nullptr;
    ASSERT_EQ(m_pDevice->CreateQuery(VnGpuQuery_Occlusion, &pQuery), VnGpu_OK);
    // The answer is 123 pixels after 2 busy replies, so the first two reads give VnGpu_FALSE and
    // the third gives the number. VnGpu_FALSE means not ready yet, so a caller has to poll again.
    m_pDevice->SetOcclusionAnswer(123, 2);
    pQuery->Issue(VnGpuIssue_Begin);
    pQuery->Issue(VnGpuIssue_End);
    uint32_t uiPixels = 0;
    EXPECT_EQ(pQuery->GetData(&uiPixels, 4, VnGpuGetData_Flush), VnGpu_FALSE);
    EXPECT_EQ(pQuery->GetData(&uiPixels, 4, VnGpuGetData_Flush), VnGpu_FALSE);
    EXPECT_EQ(pQuery->GetData(&uiPixels, 4, VnGpuGetData_Flush), VnGpu_OK);
    EXPECT_EQ(uiPixels, 123u);
    pQuery->Release();
}

TEST_F(RecordingDeviceTest, AdapterAnswers)
{
    EXPECT_EQ(m_pDevice->CheckDeviceFormat(VnGpuUsage_DepthStencil, VnGpuRType_Texture, VnGpuFmt_INTZ), VnGpu_OK);
    EXPECT_EQ(m_pDevice->CheckDeviceMultiSampleType(VnGpuFmt_A8R8G8B8, true, 0), VnGpu_OK);
    // The same format and windowed setting pass with type 0 just above, so the sample type alone
    // makes the difference.
    EXPECT_EQ(m_pDevice->CheckDeviceMultiSampleType(VnGpuFmt_A8R8G8B8, true, 4), VnGpuErr_NotAvailable);
    // Five modes have indices 0 to 4. Index 2 is the one 1024 wide, and index 5 below is the first
    // one refused.
    ASSERT_EQ(m_pDevice->GetAdapterModeCount(VnGpuFmt_X8R8G8B8), 5u);
    VnGpuDisplayMode mode;
    ASSERT_EQ(m_pDevice->EnumAdapterModes(VnGpuFmt_X8R8G8B8, 2, &mode), VnGpu_OK);
    EXPECT_EQ(mode.m_uiWidth, 1024u);
    EXPECT_EQ(m_pDevice->EnumAdapterModes(VnGpuFmt_X8R8G8B8, 5, &mode), VnGpuErr_InvalidCall);
    VnGpuCaps caps;
    m_pDevice->GetDeviceCaps(&caps);
    EXPECT_EQ(caps.m_uiPixelShaderVersion, VnGpuPixelShaderVersion(3, 0));
    EXPECT_TRUE(caps.m_uiPrimitiveMiscCaps & VnGpuMiscCaps_SeparateAlphaBlend);
    VnGpuGammaRamp ramp;
    m_pDevice->GetGammaRamp(&ramp);
    // Read before any ramp is set: the last entry of the red ramp is at full scale.
    EXPECT_EQ(ramp.m_auiRed[255], 0xFFFFu);
}

} // namespace

namespace
{

// Returns an empty vector when the file cannot be opened, so the size assertion in the caller
// fails before any byte is indexed.
std::vector<uint8_t> ReadFile(const std::string& sPath)
{
    std::vector<uint8_t> bytes;
    FILE* pFile = std::fopen(sPath.c_str(), "rb");
    if (!pFile) return bytes;
    // An int, because EOF must differ from every byte value. In a narrower type a 0xFF byte, which
    // the opaque alpha values here produce, could be taken for the end of the file.
    int c;
    while ((c = std::fgetc(pFile)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(pFile);
    return bytes;
}

TEST_F(RecordingDeviceTest, TexturesSaveAsTgaAndCubesAsDds)
{
    const std::string sDir = ::testing::TempDir();
    VnGpuTexture* pTexture = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(3, 2, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &pTexture), VnGpu_OK);
    VnGpuLockedRect locked;
    pTexture->LockRect(0, &locked, nullptr, 0);
    // Writes the six pixels in one run, ignoring the pitch. That works because rows are packed: 3
    // pixels make exactly 12 bytes. Each pixel has its number in the blue byte and 0xFF in alpha,
    // so its place in the file can be checked.
    for (int i = 0; i < 6; ++i) reinterpret_cast<uint32_t*>(locked.m_pBits)[i] = 0xFF000000u | static_cast<uint32_t>(i);
    pTexture->UnlockRect(0);
    const std::string sTga = sDir + "/vn_gpu_dump.tga";
    ASSERT_EQ(VnGpuTextureWriter::Save(sTga.c_str(), VnGpuImageFile_Tga, pTexture), VnGpu_OK);
    std::vector<uint8_t> tga = ReadFile(sTga);
    // An 18-byte header and 6 pixels of 4 bytes, 42 in all, with nothing after the pixels.
    ASSERT_EQ(tga.size(), 18u + 6 * 4);
    EXPECT_EQ(tga[2], 2);                   // uncompressed true colour
    // Header numbers are stored low byte first.
    EXPECT_EQ(tga[12] | (tga[13] << 8), 3); // width
    EXPECT_EQ(tga[14] | (tga[15] << 8), 2); // height
    EXPECT_EQ(tga[16], 32);
    EXPECT_EQ(tga[17], 0x28);      // top-left origin, 8 alpha bits
    EXPECT_EQ(tga[18 + 5 * 4], 5); // last pixel, blue byte first
    EXPECT_EQ(tga[18 + 5 * 4 + 3], 0xFF);
    pTexture->Release();

    VnGpuCubeTexture* pCube = nullptr;
    ASSERT_EQ(m_pDevice->CreateCubeTexture(2, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &pCube), VnGpu_OK);
    const std::string sDds = sDir + "/vn_gpu_dump.dds";
    ASSERT_EQ(VnGpuTextureWriter::Save(sDds.c_str(), VnGpuImageFile_Dds, pCube), VnGpu_OK);
    std::vector<uint8_t> dds = ReadFile(sDds);
    // A 128-byte header, then six faces of 2 by 2 pixels at 4 bytes each: 128 + 96 = 224. The
    // faces were not filled, so just the size and header are checked.
    ASSERT_EQ(dds.size(), 128u + 6 * 2 * 2 * 4);
    EXPECT_EQ(std::memcmp(dds.data(), "DDS ", 4), 0);
    EXPECT_EQ(dds[112] | (dds[113] << 8), 0xFE00); // six faces
    // A TGA file holds one flat image, so a cube is refused rather than saved as a single face.
    EXPECT_EQ(VnGpuTextureWriter::Save(sTga.c_str(), VnGpuImageFile_Tga, pCube), VnGpuErr_NotAvailable);
    pCube->Release();
    std::remove(sTga.c_str());
    std::remove(sDds.c_str());
}

// The device remembers what it worked out about buffers (index ranges per
// contents, the vertices the streams can serve): every change must still be
// seen, so that no draw reads outside a buffer.
TEST_F(RecordingDeviceTest, DrawBoundsFollowBufferContentsAndBindings)
{
    // Three vertices of 16 bytes: indices 0 to 2 are inside, 3 is one past the end.
    const VnGpuVertexElement aDecl[] = {{0, 0, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Position, 0}, VnGpuDeclEnd};
    // The second element starts at byte 16, so a vertex reaches 32 bytes, twice the stride used
    // with it later on.
    const VnGpuVertexElement aWideDecl[] = {{0, 0, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Position, 0},
                                            {0, 16, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Normal, 0},
                                            VnGpuDeclEnd};
    VnGpuVertexDeclaration *pDecl = nullptr, *pWideDecl = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexDeclaration(aDecl, &pDecl), VnGpu_OK);
    ASSERT_EQ(m_pDevice->CreateVertexDeclaration(aWideDecl, &pWideDecl), VnGpu_OK);
    VnGpuVertexBuffer *pVb = nullptr, *pSmallVb = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(48, 0, VnGpuPool_Managed, &pVb), VnGpu_OK);
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(32, 0, VnGpuPool_Managed, &pSmallVb), VnGpu_OK);
    // 32 indices 0, 1, 2, 0, 1, 2, ...
    VnGpuIndexBuffer* pIb = IndexBuffer(IndicesModulo(3));
    ASSERT_NE(pIb, nullptr);
    void* p = nullptr;
    // Changes one 16-bit index, at byte uiAt * 2, through a lock of just those two bytes. A failed
    // assertion in here leaves the lambda, not the test.
    auto SetIndex = [&](uint32_t uiAt, uint16_t uiValue) {
        void* pAt = nullptr;
        ASSERT_EQ(pIb->Lock(uiAt * 2, 2, &pAt, 0), VnGpu_OK);
        std::memcpy(pAt, &uiValue, 2);
        ASSERT_EQ(pIb->Unlock(), VnGpu_OK);
    };
    m_pDevice->SetVertexDeclaration(pDecl);
    m_pDevice->SetStreamSource(0, pVb, 0, 16);
    m_pDevice->SetIndices(pIb);
    // Draws one triangle from three indices starting at uiStart. The vertex range passed stays at
    // 0 to 2 whatever the buffer holds, so the refusals below must come from the real indices.
    auto Draw = [&](uint32_t uiStart, int32_t iBase = 0) {
        return m_pDevice->DrawIndexedPrimitive(VnGpuPrim_TriangleList, iBase, 0, 3, uiStart, 1);
    };

    // Indices changed after a draw of their range.
    EXPECT_EQ(Draw(0), VnGpu_OK);
    // The range 0 to 2 now holds 0, 3, 2, and vertex 3 would end at byte 64 of a 48-byte buffer. A
    // highest index remembered from the first draw would let this through.
    SetIndex(1, 3);
    EXPECT_EQ(Draw(0), VnGpuErr_InvalidCall);
    SetIndex(1, 2);
    EXPECT_EQ(Draw(0), VnGpu_OK);
    // Another range of the same buffer (indices 16 to 18), drawn after the first one.
    SetIndex(17, 3);
    EXPECT_EQ(Draw(16), VnGpuErr_InvalidCall);
    // The bad index at 17 lies outside this range, so bounds are judged for the indices drawn and
    // not for the whole buffer.
    EXPECT_EQ(Draw(0), VnGpu_OK);
    SetIndex(17, 1);
    EXPECT_EQ(Draw(16), VnGpu_OK);
    // A buffer still locked is read as it is now.
    ASSERT_EQ(pIb->Lock(0, 0, &p, 0), VnGpu_OK);
    // Written straight through the locked pointer, with no unlock to mark the change. A result
    // remembered from before the lock cannot be used while the buffer is locked.
    static_cast<uint16_t*>(p)[2] = 3;
    EXPECT_EQ(Draw(0), VnGpuErr_InvalidCall);
    static_cast<uint16_t*>(p)[2] = 2;
    ASSERT_EQ(pIb->Unlock(), VnGpu_OK);
    // The base vertex moves the highest index to 3: one past the end.
    EXPECT_EQ(Draw(0, 0), VnGpu_OK);
    // The indices are unchanged since the draw before, so the base vertex has to be added to the
    // highest index at each draw: 2 + 1 = 3.
    EXPECT_EQ(Draw(0, 1), VnGpuErr_InvalidCall);

    // Streams and declarations changed after a draw.
    m_pDevice->SetStreamSource(0, pSmallVb, 0, 16); // room for 2 vertices
    EXPECT_EQ(Draw(0), VnGpuErr_InvalidCall);
    m_pDevice->SetStreamSource(0, pVb, 16, 16); // room for 2 vertices after the offset
    EXPECT_EQ(Draw(0), VnGpuErr_InvalidCall);
    m_pDevice->SetStreamSource(0, pVb, 0, 12); // vertex 2 ends at byte 40, vertex 3 would end at 52
    EXPECT_EQ(Draw(0), VnGpu_OK);
    // Starting at vertex 1 the triangle reaches vertex 3. The last vertex needs its 16 bytes of
    // data, not just the 12 of the stride, so 48 / 12 = 4 would be the wrong count.
    EXPECT_EQ(m_pDevice->DrawPrimitive(VnGpuPrim_TriangleList, 1, 1), VnGpuErr_InvalidCall);
    m_pDevice->SetStreamSource(0, pVb, 0, 16);
    m_pDevice->SetVertexDeclaration(pWideDecl); // 32 bytes a vertex from the same stride: vertex 2 ends at 64
    EXPECT_EQ(Draw(0), VnGpuErr_InvalidCall);
    m_pDevice->SetVertexDeclaration(pDecl);
    EXPECT_EQ(Draw(0), VnGpu_OK);
    // A user-pointer draw unbinds stream 0: the next draw has no buffer to read.
    const float afVertices[12] = {};
    ASSERT_EQ(m_pDevice->DrawPrimitiveUP(VnGpuPrim_TriangleList, 1, afVertices, 16), VnGpu_OK);
    // Binds the index buffer again, so that the refusal below can come only from the empty stream
    // 0.
    m_pDevice->SetIndices(pIb);
    EXPECT_EQ(Draw(0), VnGpuErr_InvalidCall);
    m_pDevice->SetStreamSource(0, pVb, 0, 16);
    EXPECT_EQ(Draw(0), VnGpu_OK);

    // Another index buffer over the same range: its own indices count, and its
    // own index size (three 32-bit indices fill 12 bytes; from index 1 the
    // draw would read up to byte 16).
    VnGpuIndexBuffer* pStray = IndexBuffer(IndicesModulo(4)); // 3 at index 3
    ASSERT_NE(pStray, nullptr);
    // All three indices are in range for the vertex buffer, so a refusal with this buffer is about
    // its own size.
    VnGpuIndexBuffer* pWide = IndexBuffer(std::vector<uint32_t>{2, 1, 0});
    ASSERT_NE(pWide, nullptr);
    EXPECT_EQ(Draw(2), VnGpu_OK);
    m_pDevice->SetIndices(pStray);
    // From index 2 this buffer gives 2, 3, 0, while the other gives 2, 0, 1. The start and count
    // are the same, so a remembered range must belong to one buffer.
    EXPECT_EQ(Draw(2), VnGpuErr_InvalidCall);
    m_pDevice->SetIndices(pIb);
    EXPECT_EQ(Draw(2), VnGpu_OK);
    m_pDevice->SetIndices(pWide);
    EXPECT_EQ(Draw(0), VnGpu_OK);
    EXPECT_EQ(Draw(1), VnGpuErr_InvalidCall);
    m_pDevice->SetIndices(pIb);
    // Start index 1 was just refused with the 12-byte buffer. It fits here, where three 16-bit
    // indices from there end at byte 8 of 64.
    EXPECT_EQ(Draw(1), VnGpu_OK);

    m_pDevice->SetIndices(nullptr);
    for (VnGpuResource* pObject :
         std::initializer_list<VnGpuResource*>{pDecl, pWideDecl, pVb, pSmallVb, pIb, pStray, pWide})
        pObject->Release();
}

} // namespace

// A DDS file of a plain texture: its size and row pitch in the header, and the
// pixel format saying whether the alpha byte counts (flags 0x41 and the alpha
// mask) or not (0x40, no mask). Offsets: height 12, width 16, pitch 20, the
// pixel format's flags 80 and alpha mask 104, the second caps word 112.
TEST_F(RecordingDeviceTest, DdsFilesDeclareTheirSizeAndWhetherAlphaCounts)
{
    const std::string sDds = ::testing::TempDir() + "/vn_gpu_plain.dds";
    // Joins four bytes, low byte first. The top byte is cast before the shift because 0xFF shifted
    // by 24 does not fit in an int, and the alpha mask has exactly that byte.
    auto u32 = [](const std::vector<uint8_t>& r, size_t i) {
        return static_cast<uint32_t>(r[i] | (r[i + 1] << 8) | (r[i + 2] << 16)) |
               (static_cast<uint32_t>(r[i + 3]) << 24);
    };
    // The two formats have the same size and layout and differ in whether the top byte is alpha,
    // so the header alone can tell a reader which it is.
    const struct
    {
        VnGpuFormat eFormat;
        uint32_t uiFlags, uiAlphaMask;
    } cases[] = {{VnGpuFmt_A8R8G8B8, 0x41u, 0xFF000000u}, {VnGpuFmt_X8R8G8B8, 0x40u, 0u}};
    for (const auto& c : cases) {
        VnGpuTexture* pTexture = nullptr;
        ASSERT_EQ(m_pDevice->CreateTexture(3, 2, 1, 0, c.eFormat, VnGpuPool_Managed, &pTexture), VnGpu_OK);
        // Both cases save to the same path. The size check below would fail if the second save
        // added to the first file instead of replacing it.
        ASSERT_EQ(VnGpuTextureWriter::Save(sDds.c_str(), VnGpuImageFile_Dds, pTexture), VnGpu_OK);
        pTexture->Release();
        const std::vector<uint8_t> dds = ReadFile(sDds);
        ASSERT_EQ(dds.size(), 128u + 3 * 2 * 4);
        EXPECT_EQ(u32(dds, 12), 2u);
        EXPECT_EQ(u32(dds, 16), 3u);
        // The pitch of 3 pixels at 4 bytes, again without padding.
        EXPECT_EQ(u32(dds, 20), 12u);
        EXPECT_EQ(u32(dds, 80), c.uiFlags) << c.eFormat;
        EXPECT_EQ(u32(dds, 104), c.uiAlphaMask) << c.eFormat;
        EXPECT_EQ(u32(dds, 112), 0u); // not a cube
    }
    std::remove(sDds.c_str());
}
