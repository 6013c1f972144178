// The scene headers that descriptions lay out by their known sizes (locators,
// placeholders, visibility-set definitions and volumes with their cells,
// pre-lit volumes), the area a mesh with doors becomes and the kinds of
// entity that render a view of their own, read back by the node-file loader
// into the headers' fields and resources.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"
#include "platform/binary/VnBinaryNodeFile.h"
#include "render/scene/entities/VnLocatorNode.h"
#include "render/scene/lights/VnPlsVolume.h"
#include "render/scene/lights/VnProjectorNode.h"
#include "render/scene/lights/VnShadowManager.h"
#include "render/scene/views/VnCubeEnvNode.h"
#include "render/scene/views/VnReflectorNode.h"
#include "render/scene/views/VnRenderTargetNode.h"
#include "render/scene/visibility/VnArea.h"
#include "render/scene/visibility/VnPvsVolume.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/tools/test_scene_build.h"
#include "tools/VnVpcWriter.h"

// Six chunks go the whole way: description, writer, file bytes, loader, typed header. Values are
// chosen to differ from zero or from their neighbours where they are checked, so that a field read
// from the wrong place shows up.
TEST(SceneHeaders, EveryNewHeaderAndItsDataReadsBackFromADescription)
{
    VnTestTempFolder folder("vn_scene_headers");
    {
        // The inner block closes the stream, so the model is flushed to disk before
        // ReadDescription opens it.
        std::ofstream obj(folder.P("room.obj"), std::ios::binary);
        // A single triangle with no material library or material name, and the mesh chunk below
        // gives no <Materials> either; such a mesh is accepted.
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
    // No object size is written in the description for these headers, so the writer supplies it.
    // The fifth chunk has 19 floats where the fourth has 11, and the 8 more account for the 32
    // bytes between 152 and 184.
    EXPECT_EQ(writer.GetChunk(0).m_uiObjectSize, 176u);
    EXPECT_EQ(writer.GetChunk(3).m_uiObjectSize, 152u);
    EXPECT_EQ(writer.GetChunk(4).m_uiObjectSize, 184u);
    // The <Door> elements turn the mesh into an area: it gets these classes instead of the VEDH
    // and VMDE of a plain mesh.
    EXPECT_EQ(writer.GetChunk(5).m_cHeaderClass, VN_CLASSID("VMAH"));
    EXPECT_EQ(writer.GetChunk(5).m_cDefClass, VN_CLASSID("VDAN"));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.Build(bytes, error)) << error;

    // Has to come before Decode, and it empties the registry first, so types left by an earlier
    // test play no part.
    VnTestRegisterSceneTypes();
    {
        VnBinaryNodeFile file;
        ASSERT_EQ(file.Decode(bytes.data(), bytes.size(), "headers.vpc", 288), VnBinaryNodeFile::VN_BNF_LOADED)
            << file.GetError();
        ASSERT_EQ(file.GetChunks().size(), 6u);
        // A null here means that the loader made a header of another type. The check is fatal
        // because the fields are read through the pointer next; the casts below follow the same
        // pattern.
        auto* pHook = dynamic_cast<VnDefLocatorHeader*>(file.GetChunks()[0].m_pHeader.get());
        ASSERT_NE(pHook, nullptr);
        EXPECT_EQ(pHook->m_uiWord0, 2u);
        EXPECT_EQ(pHook->m_iWord1, -1);
        // The last matrix row is "1 2 3 1", so the y of the translation is 2.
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
        // The floats are two rows of four and then the cell size: the second row "2 1 1 0" is the
        // upper corner. A box of 2 x 1 x 1 with cells of size 1 has two places, which matches the
        // two entries of the lookup.
        EXPECT_EQ(pVolume->m_Bounds.m_vMax.x, 2.0f);
        EXPECT_EQ(pVolume->m_vCellSize.z, 1.0f);
        auto* pCells = dynamic_cast<VnResPvsVolume*>(file.GetChunks()[3].m_pResource.get());
        ASSERT_NE(pCells, nullptr);
        ASSERT_EQ(pCells->m_Cells.size(), 1u);
        // Face f has the word 1 << f, so face 5 has 32, stored at 144 + 5 * 4 = 164. The six words
        // end at 168, where the lookup begins.
        EXPECT_EQ(pCells->m_Cells[0].m_aFaces[5].m_auiWords[0], 32u);
        ASSERT_EQ(pCells->m_CellLookup.size(), 2u);
        // The word 0x0000FFFF is two 16-bit entries, low half first: 0xFFFF reads as the signed -1
        // and 0x0000 as cell 0.
        EXPECT_EQ(pCells->m_CellLookup[0], -1);
        EXPECT_EQ(pCells->m_CellLookup[1], 0);

        auto* pLit = dynamic_cast<VnDefPlsVolumeHeader*>(file.GetChunks()[4].m_pHeader.get());
        ASSERT_NE(pLit, nullptr);
        EXPECT_EQ(pLit->m_vBoundsMax.x, 2.0f);
        auto* pSamples = dynamic_cast<VnResPlsVolume*>(file.GetChunks()[4].m_pResource.get());
        ASSERT_NE(pSamples, nullptr);
        ASSERT_EQ(pSamples->m_Samples.size(), 1u);
        // The sample starts at 152 and its coefficients 16 bytes later, at 168, where the
        // description places the 2. The bytes up to the map at 344 make the sample 192 bytes long.
        EXPECT_EQ(pSamples->m_Samples[0].m_avCoefficients[0].x, 2.0f);
        // The second entry is the high half of the word at 344, and it names cell 0.
        EXPECT_EQ(pSamples->m_CellMap[1], 0u);

        auto* pRoom = dynamic_cast<VnDefAreaHeader*>(file.GetChunks()[5].m_pHeader.get());
        ASSERT_NE(pRoom, nullptr);
        EXPECT_EQ(pRoom->m_name, "Room");
        // The far distance is the second number of <Fog>.
        EXPECT_EQ(pRoom->m_Fog.FogFar, 20.0f);
        // One portal for each <Door>, in the order written.
        ASSERT_EQ(pRoom->m_PortalCorners.size(), 2u);
        // The second door's second corner is "6 1 1", so its z is 1; the corners keep their order
        // too.
        EXPECT_EQ(pRoom->m_PortalCorners[1].m_a[1].z, 1.0f);
        // Becoming an area does not cost the mesh its geometry: the chunk still has a resource.
        EXPECT_NE(file.GetChunks()[5].m_pResource, nullptr);
    }
    VnTypeRecord::DestroyAll();
}

// Calls the decoder directly on a hand-made image, with no file around it, so each refusal can
// only come from the decoder's own checks.
TEST(SceneHeaders, DamagedVisibilityCellsAreRefused)
{
    VnTestRegisterSceneTypes();
    // Decoders are found by class id, so the types have to be registered before this lookup.
    VnImageDecodeFunction pfnCells = VnFindImageDecoder(VN_CLASSID("VVPR"));
    ASSERT_NE(pfnCells, nullptr);
    // 1 cell of 1 word a face at 144, a lookup of 2 entries at 168: 172 bytes.
    std::vector<uint8_t> image(172, 0);
    // Captures the image by reference and copies the word in, since the byte buffer promises no
    // alignment for a 32-bit store.
    auto put = [&](uint32_t uiAt, uint32_t v) { std::memcpy(image.data() + uiAt, &v, 4); };
    // At 112, 116 and 120 stand the counts: 1 cell, 2 lookup entries, 1 word a face. The offsets
    // are at 128 and 136. The sizes close up exactly: 144 + 6 * 4 = 168 for the cells, then 168 +
    // 2 * 2 = 172 for the lookup.
    put(112, 1);
    put(116, 2);
    put(120, 1);
    put(128, 144);
    put(136, 168);
    put(168, 0x0000FFFFu);
    struct Case
    {
        const char* pcWhy;
        // The word uiValue is put at uiAt, where 0 means that nothing is changed; uiSize is the
        // length told to the decoder.
        uint32_t uiAt, uiValue, uiSize;
    };
    // Each damaged row breaks one rule. With one cell, 0 is the highest index, so 1 is refused; -1
    // is allowed, but 0xFFFE is -2. Two cells would need 144 + 48 = 192 bytes, more than 172. An
    // offset of 100 falls inside the 144 bytes of the object itself.
    const Case aCases[] = {
        {"whole", 0, 0, 172},
        {"lookup one byte short", 0, 0, 171},
        {"lookup names cell 1 of 1", 168, 0x0001FFFFu, 172},
        {"lookup entry -2", 168, 0x0000FFFEu, 172},
        {"cells past the end", 112, 2, 172},
        {"cells before the object", 128, 100, 172},
    };
    for (const Case& c : aCases) {
        // A fresh copy for each case keeps one damage from adding to the next.
        std::vector<uint8_t> damaged = image;
        if (c.uiAt) std::memcpy(damaged.data() + c.uiAt, &c.uiValue, 4);
        VnResPvsVolume cells;
        // Success is expected of the first row alone. That row shows that the undamaged image is
        // good, without which the refusals would prove nothing. The buffer stays 172 bytes long
        // even when the decoder is told 171.
        EXPECT_EQ(pfnCells(&cells, VnStoredImage(damaged.data(), c.uiSize)), c.uiAt == 0 && c.uiSize == 172 ? 1 : 0)
            << c.pcWhy;
    }
    VnTypeRecord::DestroyAll();
}

// The five view headers of the test below: a render target, a reflector, a cube map, a projector and a shadow.
const char* const kViewsXml = R"(<VnNodeFile>
    <Chunk><Name>Screen</Name><Mesh><Obj>quad.obj</Obj><RenderTarget>60 90 0.5 200</RenderTarget>
        <ViewFlags>0x803</ViewFlags><Matrix>1 0 0 0 0 1 0 0 0 0 1 0 7 8 9 1</Matrix></Mesh></Chunk>
    <Chunk><Name>Mirror</Name><Mesh><Obj>quad.obj</Obj><Reflector>45 60 0.1 100</Reflector>
        <ViewFlags>1</ViewFlags></Mesh></Chunk>
    <Chunk><Name>Probe</Name><Mesh><Obj>quad.obj</Obj><CubeEnv>90 90 0.25 50</CubeEnv></Mesh></Chunk>
    <Chunk><Name>Slide</Name><Mesh><Obj>quad.obj</Obj><Projector>30 45 0.25 50</Projector></Mesh></Chunk>
    <Chunk><Name>Blob</Name><Mesh><Obj>quad.obj</Obj><ShadowProjector>20 20 1 8</ShadowProjector></Mesh></Chunk>
</VnNodeFile>)";

// Bytes [from, to) of an image, and a table's bytes, to compare.
static std::vector<uint8_t> Bytes(const std::vector<uint8_t>& image, size_t from, size_t to)
{
    // The range is not checked here: the image must hold at least "to" bytes, which the callers
    // assert first.
    return std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(from),
                                image.begin() + static_cast<std::ptrdiff_t>(to));
}
// The array's length is deduced, so a table of expected bytes can grow without a count to keep in
// step.
template <size_t N>
static std::vector<uint8_t> Bytes(const uint8_t (&au)[N])
{
    return std::vector<uint8_t>(std::begin(au), std::end(au));
}

// Checks three stages: the classes and sizes the writer chooses, the exact bytes of two header
// images, and the fields the loader reads back. The byte tables matter because a mistake shared by
// writer and loader would cancel out in a round trip.
TEST(SceneHeaders, ViewHeadersAreWrittenAsLaidOutAndReadBack)
{
    VnTestTempFolder folder("vn_view_headers");
    {
        std::ofstream obj(folder.P("quad.obj"), std::ios::binary);
        // One face with four corners, so the writer is also asked to take a polygon that is not a
        // triangle.
        obj << "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3 4\n";
    }
    VnVpcWriter writer;
    std::string error;
    ASSERT_TRUE(writer.ReadDescription(kViewsXml, std::strlen(kViewsXml), folder.Path().c_str(), error)) << error;
    struct Kind
    {
        const char* pcHeader;
        const char* pcDefinition;
        uint32_t uiSize;
    };
    // In the order of the chunks in kViewsXml. The four view numbers fill 336 to 352; the first
    // three kinds have 8 bytes more, a flags word and a zero, which makes 360.
    const Kind aKinds[] = {{"VTDH", "VTDN", 360},
                           {"VRDH", "VRDN", 360},
                           {"VCVH", "VCVD", 360},
                           {"VPDH", "VPDN", 352},
                           {"VSHH", "VSHD", 352}};
    for (uint32_t i = 0; i < 5; ++i) {
        const Kind& k = aKinds[i];
        EXPECT_EQ(writer.GetChunk(i).m_cHeaderClass,
                  VnMakeClassId(k.pcHeader[0], k.pcHeader[1], k.pcHeader[2], k.pcHeader[3]))
            << i;
        EXPECT_EQ(writer.GetChunk(i).m_cDefClass,
                  VnMakeClassId(k.pcDefinition[0], k.pcDefinition[1], k.pcDefinition[2], k.pcDefinition[3]))
            << i;
        EXPECT_EQ(writer.GetChunk(i).m_uiObjectSize, k.uiSize) << i;
    }
    // The render target's object size at 20 (360), its local matrix's
    // position at 284 (7, 8, 9) and its view from 336: 60, 90, 0.5, 200
    // (little-endian floats), flags 0x803, then 0.
    const uint8_t aTarget[] = {0x00, 0x00, 0x70, 0x42, 0x00, 0x00, 0xB4, 0x42, 0x00, 0x00, 0x00, 0x3F,
                               0x00, 0x00, 0x48, 0x43, 0x03, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // 0x168 is 360, low byte first.
    const uint8_t aTargetSize[] = {0x68, 0x01, 0x00, 0x00};
    // The floats 7, 8 and 9 are 0x40E00000, 0x41000000 and 0x41100000.
    const uint8_t aTargetPlace[] = {0x00, 0x00, 0xE0, 0x40, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x10, 0x41};
    const std::vector<uint8_t>& target = writer.GetChunk(0).m_aHeaderImage;
    // Guards the ranges taken below, which Bytes does not check.
    ASSERT_GE(target.size(), 360u);
    EXPECT_EQ(Bytes(target, 336, 360), Bytes(aTarget));
    EXPECT_EQ(Bytes(target, 20, 24), Bytes(aTargetSize));
    EXPECT_EQ(Bytes(target, 284, 296), Bytes(aTargetPlace));
    // The projector's object size (352) and its view: 30, 45, 0.25, 50.
    const uint8_t aSlide[] = {0x00, 0x00, 0xF0, 0x41, 0x00, 0x00, 0x34, 0x42,
                              0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x48, 0x42};
    const uint8_t aSlideSize[] = {0x60, 0x01, 0x00, 0x00};
    const std::vector<uint8_t>& slide = writer.GetChunk(3).m_aHeaderImage;
    ASSERT_GE(slide.size(), 352u);
    // The projector's view starts at 336 as well, but its header ends right after it, with no
    // flags word.
    EXPECT_EQ(Bytes(slide, 336, 352), Bytes(aSlide));
    EXPECT_EQ(Bytes(slide, 20, 24), Bytes(aSlideSize));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.Build(bytes, error)) << error;

    VnTestRegisterSceneTypes();
    {
        VnBinaryNodeFile file;
        ASSERT_EQ(file.Decode(bytes.data(), bytes.size(), "views.vpc", 288), VnBinaryNodeFile::VN_BNF_LOADED)
            << file.GetError();
        ASSERT_EQ(file.GetChunks().size(), 5u);
        auto* pTarget = dynamic_cast<VnDefRenderTargetHeader*>(file.GetChunks()[0].m_pHeader.get());
        ASSERT_NE(pTarget, nullptr);
        EXPECT_EQ(pTarget->m_name, "Screen");
        // For a render target the vertical angle comes first: "60 90" is 60 vertical and 90
        // horizontal.
        EXPECT_EQ(pTarget->m_fVertFov, 60.0f);
        EXPECT_EQ(pTarget->m_fHorizFov, 90.0f);
        EXPECT_EQ(pTarget->m_fNearZ, 0.5f);
        EXPECT_EQ(pTarget->m_fFarZ, 200.0f);
        EXPECT_EQ(pTarget->m_uiRenderFlags, 0x803u);
        EXPECT_EQ(pTarget->m_LocalMatrix.vTran.y, 8.0f);
        EXPECT_NE(file.GetChunks()[0].m_pResource, nullptr);
        auto* pMirror = dynamic_cast<VnDefReflectorHeader*>(file.GetChunks()[1].m_pHeader.get());
        ASSERT_NE(pMirror, nullptr);
        // The reflector's "45 60" follows the same order, so 60 is the horizontal angle.
        EXPECT_EQ(pMirror->m_fHorizFov, 60.0f);
        EXPECT_EQ(pMirror->m_uiRenderFlags, 1u);
        auto* pProbe = dynamic_cast<VnDefCubeEnvHeader*>(file.GetChunks()[2].m_pHeader.get());
        ASSERT_NE(pProbe, nullptr);
        EXPECT_EQ(pProbe->m_fFarZ, 50.0f);
        // The description gives no <ViewFlags> for this chunk, and the word reads back as 0.
        EXPECT_EQ(pProbe->m_uiRenderFlags, 0u);
        auto* pSlide = dynamic_cast<VnDefProjectorHeader*>(file.GetChunks()[3].m_pHeader.get());
        ASSERT_NE(pSlide, nullptr);
        // A projector takes its angles the other way round: "30 45" is 30 horizontal and 45
        // vertical. Swapping the two to match the render target would break this check.
        EXPECT_EQ(pSlide->m_fHorizFov, 30.0f);
        EXPECT_EQ(pSlide->m_fVertFov, 45.0f);
        EXPECT_EQ(pSlide->m_fNearZ, 0.25f);
        auto* pBlob = dynamic_cast<VnDefShadowHeader*>(file.GetChunks()[4].m_pHeader.get());
        ASSERT_NE(pBlob, nullptr);
        EXPECT_EQ(pBlob->m_fFarZ, 8.0f);
        EXPECT_EQ(pBlob->m_name, "Blob");
    }
    VnTypeRecord::DestroyAll();
}

// Runs the five decoders directly on images that are zero apart from the view, then spoils the
// length, the numbers and the kind of header in turn.
TEST(SceneHeaders, ViewHeadersShortOrWithNonFiniteViewsAreRefused)
{
    VnTestRegisterSceneTypes();
    struct Case
    {
        const char* pcClass;
        uint32_t uiSize;
        // Points at one of the locals below through the common base, so a single loop serves all
        // five kinds. The decoder itself has to check the actual type.
        VnObjectBase* pHeader;
    };
    VnDefRenderTargetHeader target;
    VnDefReflectorHeader mirror;
    VnDefCubeEnvHeader probe;
    VnDefProjectorHeader slide;
    VnDefShadowHeader blob;
    const Case aCases[] = {{"VTDH", 360, &target},
                           {"VRDH", 360, &mirror},
                           {"VCVH", 360, &probe},
                           {"VPDH", 352, &slide},
                           {"VSHH", 352, &blob}};
    const float fNan = std::numeric_limits<float>::quiet_NaN();
    const float fInf = std::numeric_limits<float>::infinity();
    for (const Case& c : aCases) {
        VnImageDecodeFunction pfn =
            VnFindImageDecoder(VnMakeClassId(c.pcClass[0], c.pcClass[1], c.pcClass[2], c.pcClass[3]));
        ASSERT_NE(pfn, nullptr) << c.pcClass;
        std::vector<uint8_t> image(c.uiSize, 0);
        const float afView[4] = {50.0f, 40.0f, 0.5f, 60.0f};
        // The view sits at 336 in all five kinds, so one write serves them all. The other fields
        // stay zero, which the decoders accept.
        std::memcpy(image.data() + 336, afView, sizeof afView);
        // Exactly the object size reads; one byte fewer does not.
        EXPECT_EQ(pfn(c.pHeader, VnStoredImage(image.data(), c.uiSize)), 1) << c.pcClass;
        // The buffer keeps its full length; only the stated size is one byte less, so this tests
        // the decoder's own length check.
        EXPECT_EQ(pfn(c.pHeader, VnStoredImage(image.data(), c.uiSize - 1)), 0) << c.pcClass;
        // A NaN or an infinity in any of the four view numbers is refused.
        for (uint32_t uiAt = 336; uiAt < 352; uiAt += 4)
            for (float fBad : {fNan, fInf}) {
                // Copied from the good image each time, so exactly one number is bad: four places
                // and two values make eight refusals for each kind.
                std::vector<uint8_t> damaged = image;
                std::memcpy(damaged.data() + uiAt, &fBad, 4);
                EXPECT_EQ(pfn(c.pHeader, VnStoredImage(damaged.data(), c.uiSize)), 0) << c.pcClass << " " << uiAt;
            }
        // A header of another kind is not read.
        VnDefLocatorHeader other;
        EXPECT_EQ(pfn(&other, VnStoredImage(image.data(), c.uiSize)), 0) << c.pcClass;
    }
    // The same first number, 50, lands in the horizontal angle of the projector and in the
    // vertical angle of the render target.
    EXPECT_EQ(slide.m_fHorizFov, 50.0f);
    EXPECT_EQ(target.m_fVertFov, 50.0f);
    VnTypeRecord::DestroyAll();
}

// The model is sound, so each refusal comes from the elements beside it: a missing number, two
// views, doors with a view, or flags that are out of place or negative.
TEST(SceneHeaders, AViewElementIsRefusedBesideDoorsOrAnotherView)
{
    VnTestTempFolder folder("vn_view_header_errors");
    {
        std::ofstream obj(folder.P("quad.obj"), std::ios::binary);
        obj << "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nf 1 2 3\n";
    }
    // The first gives three numbers where a view takes four. The fourth is refused because
    // <ViewFlags> stands beside a projector, whose header of 352 bytes has no flags word.
    const char* apcBad[] = {
        "<Mesh><Obj>quad.obj</Obj><Projector>30 45 0.25</Projector></Mesh>",
        "<Mesh><Obj>quad.obj</Obj><Projector>30 45 0.25 50</Projector><CubeEnv>90 90 1 9</CubeEnv></Mesh>",
        "<Mesh><Obj>quad.obj</Obj><Door>-1 1 5  1 1 5  1 -1 5  -1 -1 5</Door><Reflector>1 1 1 9</Reflector></Mesh>",
        "<Mesh><Obj>quad.obj</Obj><Projector>30 45 0.25 50</Projector><ViewFlags>1</ViewFlags></Mesh>",
        "<Mesh><Obj>quad.obj</Obj><CubeEnv>90 90 1 9</CubeEnv><ViewFlags>-1</ViewFlags></Mesh>",
    };
    for (const char* pcMesh : apcBad) {
        const std::string xml = std::string("<VnNodeFile><Chunk><Name>Bad</Name>") + pcMesh + "</Chunk></VnNodeFile>";
        VnVpcWriter writer;
        std::string error;
        EXPECT_FALSE(writer.ReadDescription(xml.data(), xml.size(), folder.Path().c_str(), error)) << pcMesh;
        // Any text will do: the test asks that a reason is given, not how it is worded.
        EXPECT_FALSE(error.empty()) << pcMesh;
    }
}
