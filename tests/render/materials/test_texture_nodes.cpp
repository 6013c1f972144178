// Texture nodes: sampler binding through the stage caches, the sampling
// fallbacks, texture matrices in their registers, the flip-book and scrolling
// animation, unbinding, and nodes made from texture headers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/maths/VnMathUtil.h"
#include "render/materials/VnResTextureHeader.h"
#include "test_texture_fixture.h"
#include "tests/support/engine/VnTestMaterialLinks.h"
#include "tests/support/engine/VnTestSeam.h"
#include "tests/support/engine/VnTestStoredEngineBits.h"

using namespace vntextest;

namespace
{
// The value of the last SetSamplerState of a stage and state, or -1.
int64_t TexLastSampler(const VnGpuRecordingDevice& rDevice, uint32_t uiStage, uint32_t uiState)
{
    int64_t iValue = -1;
    for (const VnGpuCall& c : rDevice.GetCalls()) {
        if (c.m_sName == "SetSamplerState" && c.m_Args.size() == 3 && c.m_Args[0] == uiStage && c.m_Args[1] == uiState)
            iValue = c.m_Args[2];
    }
    return iValue;
}

} // namespace

TEST_F(TextureTest, FirstBindSetsEveryStateAndARepeatSetsNothing)
{
    const uint32_t auiPixels[4] = {1, 2, 3, 4};
    VnTNodeRef<VnDefTextureNode> node = Make("Bound", 2, 2, VnTF_ARGB8888, 1, auiPixels);
    node->m_uiSamplingState = 330; // linear, no mip filter, wrap
    node->m_fMipBias = 0.5f;
    node->BindToSampler(2);
    EXPECT_EQ(Count("SetTexture"), 1u);
    EXPECT_EQ(TexLastSampler(*m_pDevice, 2, VnGpuSamp_MinFilter), VnGpuFilter_Linear);
    EXPECT_EQ(TexLastSampler(*m_pDevice, 2, VnGpuSamp_MagFilter), VnGpuFilter_Linear);
    EXPECT_EQ(TexLastSampler(*m_pDevice, 2, VnGpuSamp_MipFilter), VnGpuFilter_None);
    EXPECT_EQ(TexLastSampler(*m_pDevice, 2, VnGpuSamp_AddressU), VnGpuAddress_Wrap);
    EXPECT_EQ(TexLastSampler(*m_pDevice, 2, VnGpuSamp_AddressV), VnGpuAddress_Wrap);
    EXPECT_EQ(TexLastSampler(*m_pDevice, 2, VnGpuSamp_MipMapLodBias), VnFloatBits(0.5f));
    EXPECT_EQ(TexLastSampler(*m_pDevice, 2, VnGpuSamp_BorderColor), -1); // no border addressing
    // Stage 2's texture matrix: c59 and c60.
    EXPECT_EQ(CachedConstant(59), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(CachedConstant(60), (std::vector<float>{0, 1, 0, 0}));

    m_pDevice->ClearCalls();
    VnDeviceStateCache::GetInstance().ResetCounts();
    node->BindToSampler(2);
    EXPECT_TRUE(m_pDevice->GetCalls().empty());
    // A new frame changes nothing either for a node without animation: not
    // even a constant is marked for upload.
    m_frame.m_uiFrame = 2;
    node->BindToSampler(2);
    EXPECT_TRUE(m_pDevice->GetCalls().empty());
    EXPECT_EQ(VnDeviceStateCache::GetInstance().GetSentCount(), 0u);
    const uint32_t uiDirty = VnDeviceStateCache::GetInstance().GetVertexDirty().GetCount();
    node->BindToSampler(2);
    EXPECT_EQ(VnDeviceStateCache::GetInstance().GetVertexDirty().GetCount(), uiDirty);
}

TEST_F(TextureTest, SamplingFallbacks)
{
    struct Case
    {
        const char* pcWhat;
        uint32_t uiFlags;
        uint32_t uiState;
        uint32_t uiMin, uiMag, uiMip;
    };
    const Case aCases[] = {
        // Forced linear whatever the word says.
        {"forced linear", VnTF_ARGB8888 | 0x4000u, 0x140u, VnGpuFilter_Linear, VnGpuFilter_Linear, VnGpuFilter_Linear},
        // Anisotropic magnification on a device without it: linear.
        {"no anisotropic magnification", VnTF_ARGB8888, 0x14Fu, VnGpuFilter_Anisotropic, VnGpuFilter_Linear,
         VnGpuFilter_None},
        {"point", VnTF_ARGB8888, 0x150u, VnGpuFilter_Point, VnGpuFilter_Point, VnGpuFilter_Point},
    };
    const uint32_t auiPixels[4] = {};
    uint32_t uiStage = 0;
    for (const Case& c : aCases) {
        VnTNodeRef<VnDefTextureNode> node = Make(c.pcWhat, 2, 2, c.uiFlags, 1, auiPixels);
        node->m_uiSamplingState = c.uiState;
        node->BindToSampler(uiStage);
        EXPECT_EQ(TexLastSampler(*m_pDevice, uiStage, VnGpuSamp_MinFilter), c.uiMin) << c.pcWhat;
        EXPECT_EQ(TexLastSampler(*m_pDevice, uiStage, VnGpuSamp_MagFilter), c.uiMag) << c.pcWhat;
        EXPECT_EQ(TexLastSampler(*m_pDevice, uiStage, VnGpuSamp_MipFilter), c.uiMip) << c.pcWhat;
        ++uiStage;
    }
    // Border addressing writes the border colour.
    VnTNodeRef<VnDefTextureNode> border = Make("Border", 2, 2, VnTF_ARGB8888, 1, auiPixels);
    border->m_uiSamplingState = 0x3C0u | 0xAu;
    border->m_uiBorderColour = 0xFF00FF00u;
    border->BindToSampler(5);
    EXPECT_EQ(TexLastSampler(*m_pDevice, 5, VnGpuSamp_BorderColor), 0xFF00FF00u);
    EXPECT_EQ(TexLastSampler(*m_pDevice, 5, VnGpuSamp_AddressU), VnGpuAddress_Border);
}

TEST_F(TextureTest, OffsetGoesToTheTextureMatrixRegisters)
{
    const uint32_t auiPixels[4] = {};
    VnTNodeRef<VnDefTextureNode> node = Make("Offset", 2, 2, VnTF_ARGB8888, 1, auiPixels);
    node->m_afOffset[0] = 0.25f;
    node->m_afOffset[1] = 0.5f;
    node->BindToSampler(0);
    EXPECT_EQ(CachedConstant(55), (std::vector<float>{1, 0, 0, 0.25f}));
    EXPECT_EQ(CachedConstant(56), (std::vector<float>{0, 1, 0, 0.5f}));
    // State bit 11 negates the V offset; stage 7 uses c69 and c70.
    node->m_uiSamplingState |= 0x800u;
    node->BindToSampler(7);
    EXPECT_EQ(CachedConstant(69), (std::vector<float>{1, 0, 0, 0.25f}));
    EXPECT_EQ(CachedConstant(70), (std::vector<float>{0, 1, 0, -0.5f}));
    // A material whose layer takes its coordinates elsewhere leaves the matrix alone.
    VnTextureDeviceBinding::SetSkipMatrixQuery([](uint32_t uiStage) { return uiStage == 6; });
    node->BindToSampler(6);
    VnTextureDeviceBinding::SetSkipMatrixQuery(nullptr);
    EXPECT_EQ(CachedConstant(67), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(CachedConstant(68), (std::vector<float>{0, 0, 0, 0}));
}

// Sampling bit 10 on an animated texture: the matrix comes from the camera, whatever the animation holds. A camera
// turned a quarter about Y looks along +X with its right axis at -Z: U reads half of -Z, V half of -up. A texture
// without animation keeps its offset matrix.
TEST_F(TextureTest, CameraProjectedMatrixFollowsTheCamera)
{
    VnTestMaterialLinks links;
    links.m_View =
        VnMatrix44(VnVector4{0, 0, 1, 0}, VnVector4{0, 1, 0, 0}, VnVector4{-1, 0, 0, 0}, VnVector4{0, 0, 0, 1});
    VnTestSeam<VnMaterialLinkServices> linkSeam(&VnSeams::SetMaterialLinks, &links);
    const uint32_t auiPixels[4] = {};
    VnTNodeRef<VnDefTextureNode> node = Make("Projected", 2, 2, VnTF_ARGB8888, 1, auiPixels);
    node->m_afOffset[0] = 0.25f;
    node->m_uiSamplingState |= 0x400u;
    node->BindToSampler(1);
    EXPECT_EQ(CachedConstant(57), (std::vector<float>{1, 0, 0, 0.25f}));
    EXPECT_EQ(CachedConstant(58), (std::vector<float>{0, 1, 0, 0}));
    VnTextureAnimParams params;
    params.m_fUSpeed = 0.5f;
    params.m_fRotationSpeed = 0.25f;
    node->SetAnimation(&params);
    node->BindToSampler(1);
    linkSeam.Restore();
    EXPECT_EQ(CachedConstant(57), (std::vector<float>{0, 0, -0.5f, 0}));
    EXPECT_EQ(CachedConstant(58), (std::vector<float>{0, -0.5f, 0, 0}));
}

TEST_F(TextureTest, UnbindClearsOnlyStagesThatHoldATexture)
{
    const uint32_t auiPixels[4] = {};
    VnTNodeRef<VnDefTextureNode> node = Make("Unbind", 2, 2, VnTF_ARGB8888, 1, auiPixels);
    VnUnbindAllTextures(); // every stage known empty
    node->BindToSampler(0);
    node->BindToSampler(3);
    m_pDevice->ClearCalls();
    VnUnbindAllTextures();
    ASSERT_EQ(Count("SetTexture"), 2u);
    EXPECT_EQ(m_pDevice->GetCalls()[0].m_Args, (std::vector<int64_t>{0, 0}));
    EXPECT_EQ(m_pDevice->GetCalls()[1].m_Args, (std::vector<int64_t>{3, 0}));
    for (uint32_t i = 0; i < VN_TEXTURE_STAGES; ++i) EXPECT_EQ(m_pManager->m_apStageResource[i], nullptr);
    // The next bind sets the texture again.
    node->BindToSampler(0);
    EXPECT_EQ(Count("SetTexture"), 3u);
}

TEST_F(TextureTest, FlipBookLoopsAndPingPongs)
{
    const uint32_t auiPixels[4] = {};
    struct Case
    {
        uint32_t uiMode;
        std::vector<float> frames; // after each step of one frame time
    };
    // Four frames 0..3 at one frame per step.
    const Case aCases[] = {
        {VnTexAnim_Loop, {1, 2, 3, 0, 1}},
        {VnTexAnim_PingPong, {1, 2, 3, 3, 2, 1, 0, 1, 2}},
    };
    for (const Case& c : aCases) {
        VnTNodeRef<VnDefTextureNode> node = Make("Flip", 2, 2, VnTF_ARGB8888, 1, auiPixels);
        node->GetTextureResource()->m_uiFormat |= 4u; // four frames
        VnTextureAnimParams params;
        params.m_uiFirstFrame = 0;
        params.m_uiLastFrame = 3;
        params.m_uiMode = c.uiMode;
        params.m_fFrameRate = 4.0f; // one frame per 0.25 s step
        node->SetAnimation(&params);
        std::vector<float> frames;
        for (uint32_t i = 0; i < c.frames.size(); ++i) {
            node->StepTextureMatrix(10 + i, 0.25f);
            frames.push_back(node->GetAnimState().m_fCurrentFrame);
        }
        EXPECT_EQ(frames, c.frames) << "mode " << c.uiMode;
    }
}

TEST_F(TextureTest, AnimationMovesOncePerClockFrame)
{
    const uint32_t auiPixels[16] = {};
    VnTNodeRef<VnDefTextureNode> node = Make("Scroll", 4, 4, VnTF_ARGB8888, 1, auiPixels);
    VnTextureAnimParams params;
    params.m_fUSpeed = 0.5f;
    node->SetAnimation(&params);
    m_frame.m_fDelta = 0.25f;
    node->BindToSampler(0);
    node->BindToSampler(0); // same frame: no second step
    EXPECT_EQ(node->GetAnimState().m_fScrollU, 0.125f);
    EXPECT_EQ(CachedConstant(55), (std::vector<float>{1, 0, 0, 0.125f}));
    m_frame.m_uiFrame = 2;
    node->BindToSampler(0);
    EXPECT_EQ(node->GetAnimState().m_fScrollU, 0.25f);
    EXPECT_TRUE(node->WasBoundRecently());
    m_frame.m_uiFrame = 3;
    EXPECT_TRUE(node->WasBoundRecently());
    m_frame.m_uiFrame = 4;
    EXPECT_FALSE(node->WasBoundRecently());
}

TEST_F(TextureTest, FlipBookCellsAndRandomFramesStayInTheirRange)
{
    // A 4 x 4 image of 2 x 2 cells: frame 3 is column 1 of row 1.
    const uint32_t auiPixels[16] = {};
    VnTNodeRef<VnDefTextureNode> node = Make("Cells", 4, 4, VnTF_ARGB8888, 1, auiPixels);
    node->GetTextureResource()->m_uiFormat |= 8u;
    VnTextureAnimParams params;
    params.m_uiFirstFrame = 3;
    params.m_uiLastFrame = 6;
    params.m_fCellWidth = 2.0f;
    params.m_fCellHeight = 2.0f;
    node->SetAnimation(&params);
    node->StepTextureMatrix(1, 0.0f);
    EXPECT_EQ(node->GetAnimState().m_Matrix.At(0, 3), 0.5f);
    EXPECT_EQ(node->GetAnimState().m_Matrix.At(1, 3), 0.5f);
    // Random frames: always another frame of 3..6.
    params.m_uiMode = VnTexAnim_Random;
    params.m_fFrameRate = 8.0f;
    node->SetAnimation(&params);
    float fPrevious = node->GetAnimState().m_fCurrentFrame;
    for (uint32_t i = 0; i < 40; ++i) {
        node->StepTextureMatrix(2 + i, 0.25f); // two frames' worth: a new frame every step
        const float f = node->GetAnimState().m_fCurrentFrame;
        EXPECT_GE(f, 3.0f);
        EXPECT_LE(f, 6.0f);
        EXPECT_NE(f, fPrevious);
        fPrevious = f;
    }
    // A cell size of 0 means no cells, never a division by zero.
    params.m_uiMode = VnTexAnim_Loop;
    params.m_fCellWidth = 0.0f;
    node->SetAnimation(&params);
    node->StepTextureMatrix(100, 0.25f);
    EXPECT_TRUE(std::isfinite(node->GetAnimState().m_Matrix.At(0, 3)));
    EXPECT_EQ(node->GetAnimState().m_Matrix.At(0, 3), 0.0f);
}

TEST_F(TextureTest, HeaderMakesARenderTextureNodeWithItsSampling)
{
    VnResTextureHeader header;
    header.m_name = "Data/Textures/Brick";
    header.m_tag = "Walls";
    header.m_uiSamplingState = 0x14Fu; // anisotropic magnification
    header.m_fMipBias = -0.5f;
    header.m_uiBorderColour = 0x80808080u;
    header.m_pAnim = std::make_unique<VnTextureAnimParams>();
    header.m_pAnim->m_fUSpeed = 2.0f;
    ASSERT_EQ(header.CreateDefNode(), 1);
    VnDefTextureNode* pNode = dynamic_cast<VnDefTextureNode*>(header.GetDefinition());
    ASSERT_NE(pNode, nullptr);
    EXPECT_NE(dynamic_cast<VnDefRenderTextureNode*>(pNode), nullptr);
    EXPECT_STREQ(pNode->GetName(), "Data/Textures/Brick");
    EXPECT_STREQ(pNode->GetTag(), "Walls");
    EXPECT_EQ(pNode->GetHeader(), &header);
    // The device has no anisotropic magnification: index 3 becomes 2.
    EXPECT_EQ(pNode->m_uiSamplingState, 0x14Bu);
    EXPECT_EQ(pNode->m_fMipBias, -0.5f);
    EXPECT_EQ(pNode->m_uiBorderColour, 0x80808080u);
    ASSERT_NE(pNode->GetAnimation(), nullptr);
    EXPECT_NE(pNode->GetAnimation(), header.m_pAnim.get()); // a copy of its own
    EXPECT_EQ(pNode->GetAnimation()->m_fUSpeed, 2.0f);
    EXPECT_TRUE(pNode->GetBaseFlags() & 0x200000u);
    VnNodeRef found;
    EXPECT_EQ(m_pManager->FindDefNodeByName(found, "Data/Textures/Brick"), 1);
}

// A damaged file's header that names engine-owned bits: the texture takes the authored bits 0-4 only, and joins
// its manager's list (bit 25) and its finds.
TEST_F(TextureTest, EngineBitsStoredInTheHeaderAreIgnored)
{
    VnTestExpectStoredEngineBitsIgnored<VnResTextureHeader>(*m_pManager);
}

namespace
{
// A texture header's stored image: 124 bytes with the mip bias at 104, the
// sampling word at 108, the border colour at 112 and the animation block's
// place at 116; the animation block (48 bytes) where that place says.
std::vector<uint8_t> HeaderImage(uint32_t uiSize, uint32_t uiAnim)
{
    std::vector<uint8_t> image(uiSize, 0);
    auto put = [&image](uint32_t uiAt, uint32_t ui) {
        for (uint32_t k = 0; k < 4 && uiAt + k < image.size(); ++k)
            image[uiAt + k] = static_cast<uint8_t>(ui >> (8 * k));
    };
    put(104, 0xBF000000u); // -0.5
    put(108, 0x14Bu);
    put(112, 0x80402010u);
    put(116, uiAnim);
    if (uiAnim >= 124 && uint64_t{uiAnim} + 48 <= uiSize) {
        put(uiAnim, 3u | (6u << 16));         // frames 3 to 6
        put(uiAnim + 4, 1u);                  // the mode
        put(uiAnim + 8 + 4 * 2, 0x40000000u); // the U speed: 2
        put(uiAnim + 8 + 4 * 8, 0x41000000u); // the frame rate: 8
    }
    return image;
}
} // namespace

// The header's image is read only within its bytes: the header itself whole,
// and an animation block only where all its 48 bytes lie inside the image and
// past the header; a refused image leaves what was read before.
TEST(TextureHeaderImage, IsReadOnlyWithinItsBytes)
{
    struct Case
    {
        const char* pcName;
        uint32_t uiSize, uiAnim;
        int iWant;
    };
    const Case cases[] = {
        {"one byte short", 123, 0, 0},
        {"exactly the header", 124, 0, 1},
        {"the block right after it", 172, 124, 1},
        {"the block one byte short", 171, 124, 0},
        {"the block one byte later", 172, 125, 0},
        {"the block inside the header", 172, 100, 0},
        {"the block past the end", 172, 200, 0},
        {"the block far past the end", 172, 0xFFFFFFF0u, 0},
    };
    for (const Case& c : cases) {
        VnResTextureHeader header;
        header.m_fMipBias = 1.5f;
        const std::vector<uint8_t> image = HeaderImage(c.uiSize, c.uiAnim);
        EXPECT_EQ(header.DecodeImage(image.data(), c.uiSize), c.iWant) << c.pcName;
        if (c.iWant) {
            EXPECT_EQ(header.m_fMipBias, -0.5f) << c.pcName;
            EXPECT_EQ(header.m_uiSamplingState, 0x14Bu) << c.pcName;
            EXPECT_EQ(header.m_uiBorderColour, 0x80402010u) << c.pcName;
            EXPECT_EQ(header.m_pAnim != nullptr, c.uiAnim != 0) << c.pcName;
        } else {
            EXPECT_EQ(header.m_fMipBias, 1.5f) << c.pcName;
            EXPECT_EQ(header.m_pAnim, nullptr) << c.pcName;
        }
    }
    VnResTextureHeader header;
    const std::vector<uint8_t> image = HeaderImage(172, 124);
    ASSERT_EQ(header.DecodeImage(image.data(), 172), 1);
    ASSERT_NE(header.m_pAnim, nullptr);
    EXPECT_EQ(header.m_pAnim->m_uiFirstFrame, 3u);
    EXPECT_EQ(header.m_pAnim->m_uiLastFrame, 6u);
    EXPECT_EQ(header.m_pAnim->m_uiMode, 1u);
    EXPECT_EQ(header.m_pAnim->m_fUSpeed, 2.0f);
    EXPECT_EQ(header.m_pAnim->m_fFrameRate, 8.0f);
}

// A flip book of one frame (first = last) is whole; one that ends before it
// starts, or a value that is no number, is refused.
TEST(TextureHeaderImage, FramesAndNumbersOfTheAnimation)
{
    struct Case
    {
        const char* pcName;
        uint32_t uiFrames; // first in the low half, last in the high half
        uint32_t uiSpeedBits;
        int iWant;
    };
    const Case cases[] = {
        {"one frame", 5u | (5u << 16), 0x40000000u, 1},
        {"last before first", 5u | (4u << 16), 0x40000000u, 0},
        {"a speed that is no number", 3u | (6u << 16), 0x7FC00000u, 0},
        {"an endless speed", 3u | (6u << 16), 0x7F800000u, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = HeaderImage(172, 124);
        for (uint32_t k = 0; k < 4; ++k) {
            image[124 + k] = static_cast<uint8_t>(c.uiFrames >> (8 * k));
            image[124 + 16 + k] = static_cast<uint8_t>(c.uiSpeedBits >> (8 * k));
        }
        VnResTextureHeader header;
        EXPECT_EQ(header.DecodeImage(image.data(), 172), c.iWant) << c.pcName;
    }
    // A mip bias that is no number.
    std::vector<uint8_t> image = HeaderImage(124, 0);
    image[107] = 0x7F;
    image[106] = 0xC0;
    VnResTextureHeader header;
    EXPECT_EQ(header.DecodeImage(image.data(), 124), 0);
    EXPECT_EQ(header.DecodeImage(nullptr, 124), 0);
}
