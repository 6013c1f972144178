// The scene headers that descriptions lay out by their known sizes (locators,
// placeholders, visibility-set definitions and volumes with their cells,
// pre-lit volumes) and the area a mesh with doors becomes, read back by the
// node-file loader into the headers' fields and resources.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"
#include "platform/VnPlatformTypes.h"
#include "platform/binary/VnBinaryNodeFile.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/scene/VnArea.h"
#include "render/scene/VnLocatorNode.h"
#include "render/scene/VnPlsVolume.h"
#include "render/scene/VnPvsVolume.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tools/VnVpcWriter.h"

TEST(SceneHeaders, EveryNewHeaderAndItsDataReadsBackFromADescription)
{
    VnTestTempFolder folder("vn_scene_headers");
    {
        std::ofstream obj(folder.P("room.obj"), std::ios::binary);
        obj << "v -5 -5 -5\nv 5 -5 -5\nv -5 -5 5\nf 1 3 2\n";
    }
    // The visibility-set cells: 1 cell of 1 word a face (bit f on face f), a
    // lookup of 2 entries (-1, 0) packed in one word; arrays from 144.
    // The pre-lit data: 1 sample at 152 whose coefficient 0 is red 2, a map of
    // 2 entries (0xFFFF, 0) at 344, one cell of eight times sample 0 at 348.
    const char* pcXml = R"(<VnNodeFile>
    <Chunk><Header>VODH</Header><Class>VODN</Class><Name>Hook</Name>
        <Fields><Word>2</Word><Int>-1</Int><Matrix>1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1</Matrix></Fields></Chunk>
    <Chunk><Header>VIDH</Header><Class>VIDN</Class><Name>VN_INSTANCE_Rock_3</Name>
        <Fields><Word>0</Word><Int>5</Int><Matrix>1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1</Matrix></Fields></Chunk>
    <Chunk><Header>VPVH</Header><Class>VPVN</Class><Name>Set</Name>
        <Fields><Word>7</Word><Int>0</Int><Matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</Matrix></Fields></Chunk>
    <Chunk><Header>VVPH</Header><Class>VVPN</Class><Name>CellsOwner:Hall</Name>
        <Fields><Float>0 0 0 0  2 1 1 0  1 1 1</Float></Fields>
        <Resource><Class>VVPR</Class><ObjectSize>144</ObjectSize><Fields><At>112</At>
            <Word>1 2 1 0  144 0  168 0</Word><Word>1 2 4 8 16 32</Word><Word>0x0000FFFF</Word></Fields></Resource></Chunk>
    <Chunk><Header>VLPH</Header><Class>VLPN</Class><Name>Light</Name>
        <Fields><Float>0 0 0 0  2 1 1 0  0 0 0 0  2 1 1 0  1 1 1</Float></Fields>
        <Resource><Class>VLPR</Class><ObjectSize>152</ObjectSize><Fields><At>112</At>
            <Word>1 2 1 0  152 0  344 0  348 0</Word><Word>1</Word><At>168</At><Float>2</Float>
            <At>344</At><Word>0x0000FFFF</Word><Word>0 0 0 0</Word></Fields></Resource></Chunk>
    <Chunk><Name>Room</Name><Mesh><Obj>room.obj</Obj>
        <Fog>1 20 0 1  0.5 0.5 0.5 1</Fog>
        <Door>-1 1 5  1 1 5  1 -1 5  -1 -1 5</Door>
        <Door>6 1 0  6 1 1  6 -1 1  6 -1 0</Door></Mesh></Chunk>
</VnNodeFile>)";
    VnVpcWriter writer;
    std::string error;
    ASSERT_TRUE(writer.ReadDescription(pcXml, std::strlen(pcXml), folder.Path().c_str(), error)) << error;
    EXPECT_EQ(writer.GetChunk(0).m_uiObjectSize, 176u);
    EXPECT_EQ(writer.GetChunk(3).m_uiObjectSize, 152u);
    EXPECT_EQ(writer.GetChunk(4).m_uiObjectSize, 184u);
    EXPECT_EQ(writer.GetChunk(5).m_cHeaderClass, VN_CLASSID("VMAH"));
    EXPECT_EQ(writer.GetChunk(5).m_cDefClass, VN_CLASSID("VDAN"));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.Build(bytes, error)) << error;

    VnTypeRecord::DestroyAll();
    VnRegisterCoreTypes();
    VnRegisterPlatformTypes();
    VnRegisterRenderCoreTypes();
    VnRegisterRenderMaterialsTypes();
    VnRegisterRenderSceneTypes();
    {
        VnBinaryNodeFile file;
        ASSERT_EQ(file.Decode(bytes.data(), bytes.size(), "headers.vpc", 288), VnBinaryNodeFile::VN_BNF_LOADED)
            << file.GetError();
        ASSERT_EQ(file.GetChunks().size(), 6u);
        auto* pHook = dynamic_cast<VnDefLocatorHeader*>(file.GetChunks()[0].m_pHeader.get());
        ASSERT_NE(pHook, nullptr);
        EXPECT_EQ(pHook->m_uiWord0, 2u);
        EXPECT_EQ(pHook->m_iWord1, -1);
        EXPECT_EQ(pHook->m_LocalMatrix.vTran.y, 2.0f);
        auto* pRock = dynamic_cast<VnDefInstanceHeader*>(file.GetChunks()[1].m_pHeader.get());
        ASSERT_NE(pRock, nullptr);
        EXPECT_EQ(pRock->m_iWord1, 5);
        EXPECT_EQ(pRock->m_LocalMatrix.vTran.z, 6.0f);
        auto* pSet = dynamic_cast<VnDefPvsHeader*>(file.GetChunks()[2].m_pHeader.get());
        ASSERT_NE(pSet, nullptr);
        EXPECT_EQ(pSet->m_uiWord0, 7u);

        auto* pVolume = dynamic_cast<VnDefPvsVolumeHeader*>(file.GetChunks()[3].m_pHeader.get());
        ASSERT_NE(pVolume, nullptr);
        EXPECT_EQ(pVolume->m_Bounds.m_vMax.x, 2.0f);
        EXPECT_EQ(pVolume->m_vCellSize.z, 1.0f);
        auto* pCells = dynamic_cast<VnResPvsVolume*>(file.GetChunks()[3].m_pResource.get());
        ASSERT_NE(pCells, nullptr);
        ASSERT_EQ(pCells->m_Cells.size(), 1u);
        EXPECT_EQ(pCells->m_Cells[0].m_aFaces[5].m_auiWords[0], 32u);
        ASSERT_EQ(pCells->m_CellLookup.size(), 2u);
        EXPECT_EQ(pCells->m_CellLookup[0], -1);
        EXPECT_EQ(pCells->m_CellLookup[1], 0);

        auto* pLit = dynamic_cast<VnDefPlsVolumeHeader*>(file.GetChunks()[4].m_pHeader.get());
        ASSERT_NE(pLit, nullptr);
        EXPECT_EQ(pLit->m_vBoundsMax.x, 2.0f);
        auto* pSamples = dynamic_cast<VnResPlsVolume*>(file.GetChunks()[4].m_pResource.get());
        ASSERT_NE(pSamples, nullptr);
        ASSERT_EQ(pSamples->m_Samples.size(), 1u);
        EXPECT_EQ(pSamples->m_Samples[0].m_avCoefficients[0].x, 2.0f);
        EXPECT_EQ(pSamples->m_CellMap[1], 0u);

        auto* pRoom = dynamic_cast<VnDefAreaHeader*>(file.GetChunks()[5].m_pHeader.get());
        ASSERT_NE(pRoom, nullptr);
        EXPECT_EQ(pRoom->m_name, "Room");
        EXPECT_EQ(pRoom->m_Fog.FogFar, 20.0f);
        ASSERT_EQ(pRoom->m_PortalCorners.size(), 2u);
        EXPECT_EQ(pRoom->m_PortalCorners[1].m_a[1].z, 1.0f);
        EXPECT_NE(file.GetChunks()[5].m_pResource, nullptr);
    }
    VnTypeRecord::DestroyAll();
}

TEST(SceneHeaders, DamagedVisibilityCellsAreRefused)
{
    VnTypeRecord::DestroyAll();
    VnRegisterCoreTypes();
    VnRegisterPlatformTypes();
    VnRegisterRenderCoreTypes();
    VnRegisterRenderMaterialsTypes();
    VnRegisterRenderSceneTypes();
    VnImageDecodeFunction pfnCells = VnFindImageDecoder(VN_CLASSID("VVPR"));
    ASSERT_NE(pfnCells, nullptr);
    // 1 cell of 1 word a face at 144, a lookup of 2 entries at 168: 172 bytes.
    std::vector<uint8_t> image(172, 0);
    auto put = [&](uint32_t uiAt, uint32_t v) { std::memcpy(image.data() + uiAt, &v, 4); };
    put(112, 1);
    put(116, 2);
    put(120, 1);
    put(128, 144);
    put(136, 168);
    put(168, 0x0000FFFFu);
    struct Case
    {
        const char* pcWhy;
        uint32_t uiAt, uiValue, uiSize;
    };
    const Case aCases[] = {
        {"whole", 0, 0, 172},
        {"lookup one byte short", 0, 0, 171},
        {"lookup names cell 1 of 1", 168, 0x0001FFFFu, 172},
        {"lookup entry -2", 168, 0x0000FFFEu, 172},
        {"cells past the end", 112, 2, 172},
        {"cells before the object", 128, 100, 172},
    };
    for (const Case& c : aCases) {
        std::vector<uint8_t> damaged = image;
        if (c.uiAt) std::memcpy(damaged.data() + c.uiAt, &c.uiValue, 4);
        VnResPvsVolume cells;
        EXPECT_EQ(pfnCells(&cells, VnStoredImage(damaged.data(), c.uiSize)), c.uiAt == 0 && c.uiSize == 172 ? 1 : 0)
            << c.pcWhy;
    }
    VnTypeRecord::DestroyAll();
}
