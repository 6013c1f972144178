// Textures written by the texture writer into binary node files and loaded by
// the engine: the texture node and its resource made on the device, a second
// file with the same texture sharing the first's resource, and a damaged
// texture refused with the file's other chunks untouched, and a material
// header finding its layer textures among the file's chunks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "host/gpu/VnGpuResource.h"
#include "host/os/VnHostFile.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnDefFileNode.h"
#include "platform/files/VnFileManager.h"
#include "render/core/VnDeviceStartup.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnMaterialLinks.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/materials/VnResTexture.h"
#include "render/materials/VnTextureDevice.h"
#include "render/materials/VnTextureManager.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestTempDataRoot.h"
#include "tests/support/engine/VnTestTextureWorld.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tools/VnMaterialWriter.h"
#include "tools/VnTextureWriter.h"
#include "tools/VnVpcWriter.h"

namespace
{
// The shared texture world on a 16 x 16 back buffer, with a file manager over a temporary data root.
class TextureFileTest : public VnTestTextureWorld
{
protected:
    TextureFileTest() : VnTestTextureWorld(16, 16) {}
    void SetUp() override
    {
        VnTestTextureWorld::SetUp();
        if (HasFatalFailure()) return;
        m_pTextures = m_pManager;
        m_pFiles = VnFileManager::GetInstance();
        ASSERT_NE(m_pFiles, nullptr);
        ASSERT_NO_FATAL_FAILURE(VnTestJoinTempRoot(m_pRoot, *m_pFiles, "vn_texfile"));
    }
    void TearDown() override
    {
        if (m_pFiles) m_pFiles->Close();
        VnTestTextureWorld::TearDown();
        m_pRoot.reset();
    }
    // A .vpc in the data root holding the chunks.
    void WriteFile(const std::string& name, const std::vector<VnVpcWriterChunk>& chunks)
    {
        VnVpcWriter writer;
        for (const VnVpcWriterChunk& chunk : chunks) writer.AddChunk(chunk);
        std::string error;
        ASSERT_TRUE(writer.WriteFile(m_pRoot->P(name).c_str(), error)) << error;
        VnHostClearFolderCache();
    }
    static VnVpcWriterChunk Chunk(const char* pcName, uint8_t uiShade)
    {
        VnTextureWriterImage image;
        image.m_uiWidth = 4;
        image.m_uiHeight = 2;
        for (int i = 0; i < 8; ++i) image.m_bgra.insert(image.m_bgra.end(), {uiShade, 2, 3, 255});
        VnTextureWriterOptions options;
        options.m_name = pcName;
        options.m_uiSamplingState = 0x15Au; // linear, point mip, wrap
        VnVpcWriterChunk chunk;
        EXPECT_TRUE(VnTextureWriter::WriteChunk(image, options, chunk));
        return chunk;
    }
    VnDefTextureNode* FindTexture(const char* pcName)
    {
        VnNodeRef found;
        m_pTextures->FindDefNodeByName(found, pcName);
        return dynamic_cast<VnDefTextureNode*>(found.Get());
    }
    // A file of one texture chunk written, loaded (file keeps it) and its texture found (pNode).
    void LoadOne(VnNodeRef& file, const char* pcFile, const char* pcName, uint8_t uiShade, VnDefTextureNode*& pNode)
    {
        ASSERT_NO_FATAL_FAILURE(WriteFile(pcFile, {Chunk(pcName, uiShade)}));
        ASSERT_EQ(m_pFiles->LoadFile(file, pcFile, 0, nullptr, nullptr, nullptr), 1);
        pNode = FindTexture(pcName);
        ASSERT_NE(pNode, nullptr) << pcName;
    }

    VnTextureManager* m_pTextures = nullptr;
    VnFileManager* m_pFiles = nullptr;
    std::unique_ptr<VnTestTempFolder> m_pRoot;
};
} // namespace

TEST_F(TextureFileTest, AWrittenTextureLoadsOntoTheDevice)
{
    VnNodeRef file;
    VnDefTextureNode* pNode = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadOne(file, "brick.vpc", "Textures/Brick", 9, pNode));
    EXPECT_NE(dynamic_cast<VnDefRenderTextureNode*>(pNode), nullptr); // header-made nodes
    EXPECT_EQ(pNode->m_uiSamplingState, 0x15Au);
    VnResTexture* pResource = pNode->GetTextureResource();
    ASSERT_NE(pResource, nullptr);
    EXPECT_EQ(pResource->m_uiWidth, 4u);
    EXPECT_EQ(pResource->m_uiHeight, 2u);
    VnGpuBaseTexture* pDevice = pResource->GetDeviceTexture(0);
    ASSERT_NE(pDevice, nullptr);
    EXPECT_EQ(pDevice->GetLevelCount(), 3u); // 4 x 2, 2 x 1, 1 x 1
    const std::vector<uint8_t>& top = pDevice->PeekSurface(0, 0)->Bytes();
    ASSERT_EQ(top.size(), 32u);
    EXPECT_EQ(top[0], 9u);
    EXPECT_EQ(top[31], 255u);

    // The same texture in another file shares the resource already loaded.
    VnNodeRef again;
    VnDefTextureNode* pAgain = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadOne(again, "again.vpc", "Textures/BrickAgain", 9, pAgain));
    EXPECT_EQ(pAgain->GetTextureResource(), pResource);
    // Another picture of the same size does not.
    VnNodeRef other;
    VnDefTextureNode* pOther = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadOne(other, "other.vpc", "Textures/Other", 10, pOther));
    EXPECT_NE(pOther->GetTextureResource(), pResource);
    static_cast<VnDefFileNode*>(file.Get())->Cleanup();
    static_cast<VnDefFileNode*>(again.Get())->Cleanup();
    static_cast<VnDefFileNode*>(other.Get())->Cleanup();
}

TEST_F(TextureFileTest, ADamagedTextureIsRefusedByName)
{
    VnVpcWriterChunk chunk = Chunk("Textures/Broken", 9);
    chunk.m_aResource[150] ^= 0xFF; // a pixel byte: the content id no longer matches
    WriteFile("broken.vpc", {chunk});
    VnTestLogCapture log;
    VnNodeRef file;
    EXPECT_EQ(m_pFiles->LoadFile(file, "broken.vpc", 0, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(log.Contains("does not match its pixel data")) << log.GetText();
    EXPECT_TRUE(log.Contains("broken.vpc")) << log.GetText();
    EXPECT_EQ(FindTexture("Textures/Broken"), nullptr);
}

TEST_F(TextureFileTest, AMaterialHeaderFindsItsTexturesAmongTheFilesChunks)
{
    // Chunk 0 a texture, chunk 1 the material. Its layers name chunk 0 (the
    // texture), chunk 1 (itself, not a texture), chunk 2 (one past the last)
    // and nothing.
    VnMaterialWriterDesc desc;
    desc.m_name = "Materials/Stone";
    desc.m_aLayers = {{0, 0}, {0, 1}, {0, 2}, {0, -1}};
    VnVpcWriterChunk material;
    material.m_cHeaderClass = VN_CLASSID("VMDH");
    material.m_cDefClass = VN_CLASSID("VMDN");
    material.m_name = desc.m_name;
    material.m_aHeaderImage = VnMaterialWriter::WriteHeader(desc);
    WriteFile("stone.vpc", {Chunk("Textures/Stone", 9), material});

    VnTestLogCapture log;
    VnNodeRef file;
    ASSERT_EQ(m_pFiles->LoadFile(file, "stone.vpc", 0, nullptr, nullptr, nullptr), 1);
    VnDefTextureNode* pTexture = FindTexture("Textures/Stone");
    ASSERT_NE(pTexture, nullptr);
    VnNodeRef found;
    ASSERT_NE(VnMaterialManager::GetInstance(), nullptr);
    VnMaterialManager::GetInstance()->FindDefNodeByName(found, "Materials/Stone");
    VnDefMaterialNode* pMaterial = dynamic_cast<VnDefMaterialNode*>(found.Get());
    ASSERT_NE(pMaterial, nullptr);
    ASSERT_EQ(pMaterial->GetLayerCount(), 4u);
    VnDefNode* pNullWhite = VnGetMaterialLinks().GetNullWhiteTexture();
    ASSERT_NE(pNullWhite, nullptr);
    EXPECT_EQ(pMaterial->GetLayer(0).m_texture.Get(), pTexture);
    EXPECT_EQ(pMaterial->GetLayer(1).m_texture.Get(), pNullWhite);
    EXPECT_EQ(pMaterial->GetLayer(2).m_texture.Get(), pNullWhite);
    EXPECT_EQ(pMaterial->GetLayer(3).m_texture.Get(), nullptr);
    EXPECT_TRUE(log.Contains("Material \"Materials/Stone\" in \"stone\": layer 1 names chunk 1, which is not a "
                             "texture of the file"))
        << log.GetText();
    EXPECT_TRUE(log.Contains("layer 2 names chunk 2, which is not a texture of the file")) << log.GetText();
    EXPECT_FALSE(log.Contains("layer 0 names")) << log.GetText();
    EXPECT_FALSE(log.Contains("which the project does not have")) << log.GetText();
    static_cast<VnDefFileNode*>(file.Get())->Cleanup();
}
