// Render textures (clear, read-back, user surfaces, rendering into them),
// texture arrays, resources moved out of their chunk, and texture dumps with
// their names kept inside the working folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/seams/VnResourceServices.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnTextureServices.h"
#include "host/gpu/VnGpuResource.h"
#include "test_texture_fixture.h"
#include "tests/support/host/VnTestTempFolder.h"

using namespace vntextest;

namespace
{
bool TexFileExists(const std::string& path) { return std::ifstream(path).good(); }

// Runs the test body inside a folder and comes back.
class TexInFolder
{
public:
    explicit TexInFolder(const std::string& path)
    {
        if (!getcwd(m_acOld, sizeof(m_acOld))) m_acOld[0] = 0;
        m_bIn = chdir(path.c_str()) == 0;
    }
    ~TexInFolder()
    {
        if (m_bIn && m_acOld[0]) (void)!chdir(m_acOld);
    }
    bool m_bIn = false;

private:
    char m_acOld[PATH_MAX];
};
} // namespace

TEST_F(TextureTest, RenderTargetClearReadBackAndUserSurface)
{
    VnTNodeRef<VnDefTextureNode> node = Make(nullptr, 4, 2, 0x2001u, 1, nullptr);
    ASSERT_TRUE(node);
    auto* pTarget = dynamic_cast<VnDefRenderTextureNode*>(node.Get());
    ASSERT_NE(pTarget, nullptr);
    VnResTexture* pTexture = node->GetTextureResource();
    VnGpuSurface* pBackBuffer = nullptr;
    ASSERT_EQ(m_pDevice->GetRenderTarget(0, &pBackBuffer), VnGpu_OK);

    ASSERT_EQ(pTexture->ClearRenderTarget(VnGpuClear_Target, 0xFF336699u), 1);
    VnGpuSurface* pCurrent = nullptr;
    m_pDevice->GetRenderTarget(0, &pCurrent);
    EXPECT_EQ(pCurrent, pBackBuffer); // the device draws where it drew before
    pCurrent->Release();
    pBackBuffer->Release();

    VnTextureReadLock lock;
    ASSERT_EQ(pTexture->LockForRead(lock), 1);
    ASSERT_NE(lock.m_pData, nullptr);
    EXPECT_EQ(lock.m_uiBitsPerPixel, 32u);
    uint32_t auiRow[4];
    std::memcpy(auiRow, lock.m_pData + lock.m_uiPitch, 16); // the second row
    pTexture->Unlock();
    for (uint32_t ui : auiRow) EXPECT_EQ(ui, 0xFF336699u);

    // The user surface of an unnamed target: system memory, same size, same texels.
    ASSERT_EQ(pTarget->CopyToUserSurface(), 1);
    ASSERT_NE(pTarget->GetUserSurface(), nullptr);
    EXPECT_STREQ(pTarget->GetUserSurface()->GetName(), "UserSurfaceOf_NoName");
    VnGpuBaseTexture* pUser = pTarget->GetUserSurface()->GetTextureResource()->GetDeviceTexture(0);
    EXPECT_EQ(pUser->GetPool(), VnGpuPool_SystemMem);
    EXPECT_EQ(LevelBytes(pUser, 0, 0), LevelBytes(pTexture->GetDeviceTexture(0), 0, 0));
    // Only render targets clear.
    const uint32_t auiPixels[4] = {};
    VnTNodeRef<VnDefTextureNode> plain = Make("Plain", 2, 2, 1u, 1, auiPixels);
    EXPECT_EQ(plain->GetTextureResource()->ClearRenderTarget(1, 0), 0);
}

TEST_F(TextureTest, RenderingIntoATextureAndBack)
{
    VnTNodeRef<VnDefTextureNode> node = Make("Into", 8, 4, 0x2001u, 1, nullptr);
    auto* pTarget = dynamic_cast<VnDefRenderTextureNode*>(node.Get());
    ASSERT_NE(pTarget, nullptr);
    VnGpuSurface* pBackBuffer = nullptr;
    m_pDevice->GetRenderTarget(0, &pBackBuffer);
    VnGpuViewport before;
    m_pDevice->GetViewport(&before);

    ASSERT_EQ(pTarget->BeginRender(0), 1);
    VnGpuSurface* pCurrent = nullptr;
    m_pDevice->GetRenderTarget(0, &pCurrent);
    EXPECT_EQ(pCurrent->GetContainerTexture(), node->GetTextureResource()->GetDeviceTexture(0));
    pCurrent->Release();
    VnGpuViewport inside;
    m_pDevice->GetViewport(&inside);
    EXPECT_EQ(inside.m_uiWidth, 8u);
    EXPECT_EQ(inside.m_uiHeight, 4u);
    EXPECT_EQ(CachedConstant(0), (std::vector<float>{1.0f, -1.0f, 0.25f, -0.5f}));
    EXPECT_EQ(pTarget->Clear(VnGpuClear_Target, 0xFF0000FFu), 1);

    ASSERT_EQ(pTarget->EndRender(), 1);
    m_pDevice->GetRenderTarget(0, &pCurrent);
    EXPECT_EQ(pCurrent, pBackBuffer);
    pCurrent->Release();
    pBackBuffer->Release();
    VnGpuViewport after;
    m_pDevice->GetViewport(&after);
    EXPECT_EQ(after.m_uiWidth, before.m_uiWidth);
    uint32_t uiTexel;
    std::memcpy(&uiTexel, LevelBytes(node->GetTextureResource()->GetDeviceTexture(0), 0, 0).data(), 4);
    EXPECT_EQ(uiTexel, 0xFF0000FFu);
    EXPECT_EQ(pTarget->EndRender(), 0); // not rendering any more

    // A full-screen pass into the 64 x 32 back buffer from this 8 x 4 texture.
    VnVector4 vOffset;
    node->GetScreenAlignOffset(vOffset);
    EXPECT_EQ(vOffset.x, -4.0f);
    EXPECT_EQ(vOffset.y, -4.0f);
    // The texture is refilled from packed pixels.
    const uint32_t auiPixels[32] = {0xAABBCCDDu};
    ASSERT_EQ(node->GetTextureResource()->UploadPixels(auiPixels, sizeof(auiPixels), 32, 0), 1);
    std::memcpy(&uiTexel, LevelBytes(node->GetTextureResource()->GetDeviceTexture(0), 0, 0).data(), 4);
    EXPECT_EQ(uiTexel, 0xAABBCCDDu);
}

TEST_F(TextureTest, TextureArrayFramesAreSeparateTextures)
{
    // Two 2 x 2 frames, each with 2 levels: 16 + 4 bytes a frame.
    std::vector<uint8_t> data;
    for (uint8_t f = 0; f < 2; ++f) data.insert(data.end(), 20, static_cast<uint8_t>(10 + f));
    VnTNodeRef<VnDefTextureNode> node = MakeFromData("Array", 2, 2, VnTF_ARGB8888, MipWord(2) | 0x10000u | 2u, data);
    VnResTexture* pTexture = node->GetTextureResource();
    ASSERT_NE(pTexture->GetDeviceTexture(1), nullptr);
    EXPECT_EQ(LevelBytes(pTexture->GetDeviceTexture(0), 0, 0), std::vector<uint8_t>(16, 10));
    EXPECT_EQ(LevelBytes(pTexture->GetDeviceTexture(1), 0, 1), std::vector<uint8_t>(4, 11));
    // An animated node binds the texture of its current frame.
    VnTextureAnimParams params;
    params.m_uiLastFrame = 1;
    node->SetAnimation(&params);
    node->GetAnimState().m_fCurrentFrame = 1.0f;
    node->BindToSampler(4);
    EXPECT_EQ(VnTextureDeviceBinding::GetStageTexture(4), pTexture->GetDeviceTexture(1));
}

TEST_F(TextureTest, RelocationMovesTheDeviceTexturesToANewResource)
{
    VnTNodeRef<VnDefTextureNode> node = Make("Moved", 4, 4, 0x2001u, 1, nullptr);
    VnResTexture* pOld = node->GetTextureResource();
    VnGpuBaseTexture* pDevice = pOld->GetDeviceTexture(0);
    pOld->SetTag("T");
    VnNodeRef moved(pOld->RelocateFromChunk());
    auto* pNew = dynamic_cast<VnResTexture*>(moved.Get());
    ASSERT_NE(pNew, nullptr);
    ASSERT_NE(pNew, pOld);
    EXPECT_EQ(pNew->GetDeviceTexture(0), pDevice);
    EXPECT_EQ(pOld->GetDeviceTexture(0), nullptr);
    EXPECT_EQ(pNew->m_uiWidth, 4u);
    EXPECT_EQ(pNew->m_uiFlags, 0x2001u);
    EXPECT_STREQ(pNew->GetName(), "Moved");
    EXPECT_STREQ(pNew->GetTag(), "T");
    EXPECT_EQ(m_pManager->GetDefaultPool().front(), pNew);
    // A resource kept in its chunk is its own final form.
    pNew->SetExtFlagBits(VN_EF_KEEP_TEXTURE);
    EXPECT_EQ(pNew->RelocateFromChunk(), pNew);
}

TEST_F(TextureTest, DumpsStayInTheWorkingFolder)
{
    VnTestTempFolder root("vn_texdump");
    ASSERT_EQ(mkdir(root.P("work").c_str(), 0700), 0);
    TexInFolder inside(root.P("work"));
    ASSERT_TRUE(inside.m_bIn);
    const uint32_t auiPixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};

    // A 2D texture named from the data: only the leaf, as ".tga".
    VnTNodeRef<VnDefTextureNode> flat = Make("../../Data/Evil/brick.png", 2, 2, 1u, 1, auiPixels);
    ASSERT_EQ(flat->GetTextureResource()->SaveToFile(nullptr), 1);
    EXPECT_TRUE(TexFileExists(root.P("work/brick.tga")));
    EXPECT_FALSE(TexFileExists(root.P("brick.tga")));
    // A name given by the developer is used as given.
    ASSERT_EQ(flat->GetTextureResource()->SaveToFile("chosen.tga"), 1);
    EXPECT_TRUE(TexFileExists(root.P("work/chosen.tga")));
    // A true cube: ".dds", again only the leaf.
    VnTNodeRef<VnDefTextureNode> cube = Make("..\\..\\sky.cube", 2, 2, 0x8001u, 1, nullptr);
    ASSERT_TRUE(cube);
    ASSERT_EQ(cube->GetTextureResource()->SaveToFile(nullptr), 1);
    EXPECT_TRUE(TexFileExists(root.P("work/sky.dds")));
    // 2D textures without flag bit 0 are not dumped.
    VnTNodeRef<VnDefTextureNode> other = Make("Other", 2, 2, VnTF_RGB565, 1, auiPixels);
    EXPECT_EQ(other->GetTextureResource()->SaveToFile(nullptr), 0);
    EXPECT_FALSE(TexFileExists(root.P("work/Other.tga")));
}

TEST_F(TextureTest, TheManagerAnswersTheRendererWhileOpen)
{
    VnTextureServices& rTextures = VnSeams::Textures();
    ASSERT_EQ(&rTextures, static_cast<VnTextureServices*>(&m_pManager->GetServices()));
    EXPECT_EQ(rTextures.GetWhiteTexture(), m_pManager->GetNullWhite());

    // A render texture made through the seam: size, flags, surfaces, rendering into it.
    VnNodeRef target;
    ASSERT_EQ(rTextures.CreateRenderTexture(target, "Seam", 8, 4, 0x40002001u, 1, nullptr, nullptr), 1);
    uint32_t uiWidth = 0, uiHeight = 0;
    ASSERT_EQ(rTextures.GetTextureSize(target.Get(), uiWidth, uiHeight), 1);
    EXPECT_EQ(uiWidth, 8u);
    EXPECT_EQ(uiHeight, 4u);
    EXPECT_EQ(rTextures.GetTextureFlags(target.Get()), 0x40002001u);
    rTextures.ClearTextureFlagBits(target.Get(), 0x40000000u);
    rTextures.SetResourceFlagBits(target.Get(), VN_TEXTURE_RES_POOLED_KIND7);
    EXPECT_EQ(rTextures.GetResourceFlags(target.Get()), 0x402001u);
    VnGpuSurface* pSurface = rTextures.GetSurface(target.Get(), 3, 0); // a plain texture has one face
    ASSERT_NE(pSurface, nullptr);
    EXPECT_EQ(pSurface->GetContainerTexture(), rTextures.GetDeviceTexture(target.Get()));
    EXPECT_EQ(rTextures.GetSurface(target.Get(), 0, 1), nullptr);

    m_frame.m_uiFrame = 42;
    rTextures.BeginRenderInto(target.Get(), 0);
    EXPECT_EQ(VnDeviceStateCache::GetInstance().GetColourSurface(), pSurface);
    rTextures.ClearTarget(target.Get(), VnGpuClear_Target, 0xFF112233u);
    rTextures.EndRenderInto(target.Get());
    EXPECT_NE(VnDeviceStateCache::GetInstance().GetColourSurface(), pSurface);
    EXPECT_EQ(rTextures.GetFrameStamp(target.Get()), 42u);
    uint32_t uiTexel;
    std::memcpy(&uiTexel, pSurface->Bytes().data(), 4);
    EXPECT_EQ(uiTexel, 0xFF112233u);

    // Closed, the manager no longer answers.
    m_pManager->Close();
    EXPECT_NE(&VnSeams::Textures(), static_cast<VnTextureServices*>(&m_pManager->GetServices()));
    EXPECT_EQ(VnSeams::Textures().GetWhiteTexture(), nullptr);
    m_pManager->Open();
}

// A render texture given another size (the back buffer's depth after a resize) is made at that size when the
// device textures are made again.
TEST_F(TextureTest, ARenderTextureGivenAnotherSizeIsMadeAgainAtIt)
{
    VnTextureServices& rTextures = VnSeams::Textures();
    VnNodeRef target;
    ASSERT_EQ(rTextures.CreateRenderTexture(target, "Depth", 8, 4, 0x40002001u, 1, nullptr, nullptr), 1);
    rTextures.SetTextureSize(target.Get(), 16, 12);
    rTextures.ReleaseDeviceTextures();
    rTextures.RecreateDeviceTextures();
    uint32_t uiWidth = 0, uiHeight = 0;
    ASSERT_EQ(rTextures.GetTextureSize(target.Get(), uiWidth, uiHeight), 1);
    EXPECT_EQ(uiWidth, 16u);
    EXPECT_EQ(uiHeight, 12u);
    VnGpuSurface* pSurface = rTextures.GetSurface(target.Get(), 0, 0);
    ASSERT_NE(pSurface, nullptr);
    VnGpuSurfaceDesc desc{};
    pSurface->GetDesc(&desc);
    EXPECT_EQ(desc.m_uiWidth, 16u);
    EXPECT_EQ(desc.m_uiHeight, 12u);
}

namespace
{
// A provider of the resource seam installed before the texture manager.
struct TexOtherResources : VnResourceServices
{
    VnNodeBase* TakeLoadedResource(VnDefNode*, VnNodeBase* pResource) override
    {
        ++m_iCalls;
        return pResource;
    }
    int m_iCalls = 0;
};
} // namespace

TEST_F(TextureTest, LoadedTexturesAreSharedOrMovedAndOtherResourcesPassOn)
{
    m_pManager->Close();
    TexOtherResources other;
    VnSeams::SetResources(&other);
    m_pManager->Open();
    VnResourceServices& rResources = VnSeams::Resources();
    ASSERT_EQ(&rResources, static_cast<VnResourceServices*>(&m_pManager->GetServices()));

    // Not a texture: the provider before answers.
    VnNodeRef plain(new VnNodeBase());
    EXPECT_EQ(rResources.TakeLoadedResource(nullptr, plain.Get()), plain.Get());
    EXPECT_EQ(other.m_iCalls, 1);

    // A texture equal to one already loaded: that one.
    const std::vector<uint8_t> pixels(64, 5);
    VnTNodeRef<VnDefTextureNode> first = MakeFromData("First", 4, 4, VnTF_ARGB8888, MipWord(1), pixels);
    first->GetTextureResource()->m_uiContentId = 77;
    VnNodeRef loaded(new VnResTexture());
    auto* pLoaded = static_cast<VnResTexture*>(loaded.Get());
    pLoaded->m_uiWidth = pLoaded->m_uiHeight = 4;
    pLoaded->m_uiFlags = VnTF_ARGB8888;
    pLoaded->SetOwnedData(pixels.data(), 64);
    ASSERT_EQ(pLoaded->CreateDeviceTexture(), 1);
    pLoaded->m_uiContentId = 77;
    EXPECT_EQ(rResources.TakeLoadedResource(nullptr, pLoaded), first->GetTextureResource());
    // Another texture: an object of its own with the device texture moved along.
    pLoaded->m_uiContentId = 78;
    VnGpuBaseTexture* pDevice = pLoaded->GetDeviceTexture(0);
    VnNodeRef moved(rResources.TakeLoadedResource(nullptr, pLoaded));
    ASSERT_NE(moved.Get(), pLoaded);
    EXPECT_EQ(static_cast<VnResTexture*>(moved.Get())->GetDeviceTexture(0), pDevice);

    // Closing gives the seam back to the provider before.
    m_pManager->Close();
    EXPECT_EQ(&VnSeams::Resources(), static_cast<VnResourceServices*>(&other));
    m_pManager->Open();
}
