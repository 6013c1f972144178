// Node-file descriptions of whole scenes: light headers laid out from fields,
// meshes, textures and materials made by their writers from readable sources,
// the refusals of malformed ones, and the first scene's own description.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/object/VnTypeRecord.h"
#include "platform/binary/VnBinaryNodeFile.h"
#include "render/scene/lights/VnLightNode.h"
#include "tests/support/engine/VnTestVpcFixtures.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/tools/test_scene_build.h"
#include "tools/VnVpcWriter.h"

namespace
{
std::string SceneRepoRoot() { return VN_TEST_SOURCE_ROOT; }

// Puts a little-endian word together byte by byte, so neither alignment nor the host's byte order
// matters: the bytes 01 20 40 00 give 0x00402001. The checked at() throws past the end, so an
// image that came out too short fails the test instead of yielding stray values.
uint32_t SceneU32(const std::vector<uint8_t>& a, size_t uiAt)
{
    uint32_t ui = 0;
    for (int i = 0; i < 4; ++i) ui |= uint32_t(a.at(uiAt + i)) << (8 * i);
    return ui;
}

// Binary mode keeps each "\n" a single byte on every platform. The stream closes on return, so the
// text is written out before the writer opens it.
void SceneWriteText(const std::string& path, const char* pcText)
{
    std::ofstream stream(path, std::ios::binary);
    stream << pcText;
}

// Source names in the description are looked up in the folder, which may be "" when the chunks
// name no files. The length comes from strlen, so pcXml has to end in a zero.
bool SceneRead(const char* pcXml, const std::string& folder, VnVpcWriter& writer, std::string& error)
{
    return writer.ReadDescription(pcXml, std::strlen(pcXml), folder.c_str(), error);
}
} // namespace

// The chunk is described by its class codes, a name and a field list alone. The fields are 2 + 16
// + 4 + 1 + 3 = 26 numbers of four bytes, 104 bytes in the order written.
TEST(SceneDescription, ALightHeaderFromFieldsIsTheHandTypedFile)
{
    const char* pcXml = R"(<VnNodeFile>
    <Chunk>
        <Header>VLDH</Header>
        <Class>VDLN</Class>
        <Name>Lamp</Name>
        <Fields>
            <Word>2 0x2062</Word>
            <Matrix>1 0 0 0  0 1 0 0  0 0 1 0  1 2 3 1</Matrix>
            <Float>0.5 0.25 1 1</Float>
            <Int>-1</Int>
            <Float>6 30 60</Float>
        </Fields>
    </Chunk>
</VnNodeFile>)";
    VnVpcWriter writer;
    std::string error;
    ASSERT_TRUE(SceneRead(pcXml, "", writer, error)) << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.Build(bytes, error)) << error;
    // Whole vectors are compared, so a wrong length or a stray padding byte fails as surely as a
    // wrong field.
    EXPECT_EQ(bytes, VnTestVpcLight());
}

// The checks look at the chunks held by the writer, before Build lays out a file, so the offsets
// below count from the start of a chunk's own header image or resource.
TEST(SceneDescription, MeshTextureAndMaterialChunksComeFromTheirSources)
{
    VnTestTempFolder folder("vn_scene_desc");
    // Two materials, one triangle each.
    SceneWriteText(folder.P("two.obj"), "mtllib two.mtl\n"
                                        "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                                        "usemtl A\nf 1 3 2\nusemtl B\nf 2 3 4\n");
    SceneWriteText(folder.P("two.mtl"), "newmtl A\nKd 1 1 1\nnewmtl B\nKd 1 0 0\n");
    // Given by its full path, while two.obj in the same description is found in the temporary
    // folder: both ways of naming a source have to work.
    const std::string png = SceneRepoRoot() + "/Data/Common/Scenes/FirstScene/stripe.png";
    // Chunks are numbered in the order written: Tex 0, MatA 1, MatB 2, Thing 3. The layer "1 0" is
    // a state word and texture chunk 0. The materials "2 1" are crossed over, so a writer that
    // merely counted upwards would be caught.
    const std::string xml = R"(<VnNodeFile>
    <Chunk><Name>Tex</Name><Texture><Png>)" +
                            png +
                            R"(</Png><Mips>0</Mips></Texture></Chunk>
    <Chunk><Name>MatA</Name><Material><SpecularPower>32</SpecularPower><Layer>1 0</Layer></Material></Chunk>
    <Chunk><Name>MatB</Name><Material><ColourMul>1 0 0 1</ColourMul></Material></Chunk>
    <Chunk><Name>Thing</Name><Parent>2</Parent>
        <Mesh><Obj>two.obj</Obj><Materials>2 1</Materials><Colour>0xFF102030</Colour>
              <Matrix>1 0 0 0  0 1 0 0  0 0 1 0  5 6 7 1</Matrix><AnimatorChannel>5</AnimatorChannel></Mesh></Chunk>
</VnNodeFile>)";
    VnVpcWriter writer;
    std::string error;
    ASSERT_TRUE(SceneRead(xml.c_str(), folder.Path(), writer, error)) << error;
    // Fatal, since the chunks are fetched by index below.
    ASSERT_EQ(writer.GetChunkCount(), 4u);

    const VnVpcWriterChunk& texture = writer.GetChunk(0);
    EXPECT_EQ(texture.m_cHeaderClass, VN_CLASSID("VMTH"));
    EXPECT_EQ(texture.m_cDefClass, VN_CLASSID("VMDT"));
    EXPECT_EQ(texture.m_name, "Tex");
    // At least 144 + 16384 = 16528 bytes: 64 x 64 texels of four bytes and 144 more. A longer
    // resource passes.
    ASSERT_GE(texture.m_aResource.size(), 144u + 64u * 64u * 4u);
    EXPECT_EQ(SceneU32(texture.m_aResource, 8), VN_CLASSID("VMTR"));
    EXPECT_EQ(SceneU32(texture.m_aResource, 116), 64u | (64u << 16)); // width, height
    // A full chain down to 1 x 1 would hold 5461 texels, 21844 bytes, against the 16384 expected
    // here.
    EXPECT_EQ(SceneU32(texture.m_aResource, 132), 64u * 64u * 4u);    // one level: no mips asked for

    const VnVpcWriterChunk& material = writer.GetChunk(1);
    EXPECT_EQ(material.m_cHeaderClass, VN_CLASSID("VMDH"));
    EXPECT_EQ(material.m_cDefClass, VN_CLASSID("VMDN"));
    // The mask keeps the low half of the word, where the power is; the high half is left out of
    // the check.
    EXPECT_EQ(SceneU32(material.m_aHeaderImage, 120) & 0xFFFFu, 32u); // specular power
    EXPECT_EQ(SceneU32(material.m_aHeaderImage, 168), 1u);            // one layer
    // The header stores the layer's own offset at 184, so it is followed rather than assumed, and
    // both reads after it start from there.
    const uint32_t uiLayer = SceneU32(material.m_aHeaderImage, 184);
    EXPECT_EQ(SceneU32(material.m_aHeaderImage, uiLayer), 1u);     // kind 1
    EXPECT_EQ(SceneU32(material.m_aHeaderImage, uiLayer + 8), 0u); // the texture's chunk

    const VnVpcWriterChunk& mesh = writer.GetChunk(3);
    EXPECT_EQ(mesh.m_cHeaderClass, VN_CLASSID("VEDH"));
    EXPECT_EQ(mesh.m_cDefClass, VN_CLASSID("VMDE"));
    EXPECT_EQ(mesh.m_iParent, 2);
    // The entity header's local matrix: the translation row at 236 + 48.
    float fX = 0;
    // The image is plain bytes with no promise of float alignment, hence the copy. A matrix row
    // takes 16 bytes, so row 3 starts 48 in, and its first number is the 5 of "5 6 7 1".
    std::memcpy(&fX, mesh.m_aHeaderImage.data() + 236 + 48, 4);
    EXPECT_EQ(fX, 5.0f);
    // The rig channel that carries it, at 304.
    EXPECT_EQ(SceneU32(mesh.m_aHeaderImage, 304), 5u);
    // Sections at 384, batches right after the one section; the model's
    // material A became chunk 2, B chunk 1.
    ASSERT_EQ(SceneU32(mesh.m_aResource, 112), 1u);
    // The section keeps its batch count at 44 and the offset of its batches at 48.
    const uint32_t uiBatches = SceneU32(mesh.m_aResource, 384 + 48);
    ASSERT_EQ(SceneU32(mesh.m_aResource, 384 + 44), 2u);
    // A batch takes 40 bytes with its material's chunk at 16, so the second batch's is at 56. The
    // first batch is A's and takes the first number of "2 1".
    EXPECT_EQ(SceneU32(mesh.m_aResource, uiBatches + 16), 2u);
    EXPECT_EQ(SceneU32(mesh.m_aResource, uiBatches + 40 + 16), 1u);
    // One colour stream (counts from 224, kind 2), the given word for each of the four vertices.
    EXPECT_EQ(SceneU32(mesh.m_aResource, 224 + 8), 1u);
    // The two triangles have six corners but share vertices 2 and 3, so the count is 4, not 6.
    ASSERT_EQ(SceneU32(mesh.m_aResource, 252), 4u);
    // Kind 2 has its count at 224 + 2 * 4 and its offset at 264 + 2 * 8.
    const uint32_t uiColours = SceneU32(mesh.m_aResource, 264 + 16);
    for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(SceneU32(mesh.m_aResource, uiColours + 4 * v), 0xFF102030u) << v;

    // Only success is asked of Build here; the bytes are not examined.
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.Build(bytes, error)) << error;
}

// No chunk here names a source file, so the folder is left empty. The cube target still carries
// texel data in its resource although nothing was read for it.
TEST(SceneDescription, CubeRenderTargetsScreenCopiesAndMaterialEffectValues)
{
    // A cube target takes one number because its faces are square. The effect values mix a
    // fraction, a zero and a negative number, so a lost sign or a rounding to whole numbers would
    // show.
    const char* pcXml = R"(<VnNodeFile>
    <Chunk><Name>Cube</Name><Texture><CubeRenderTarget>32</CubeRenderTarget></Texture></Chunk>
    <Chunk><Name>Chrome</Name><Material><PsEffect>1 0.5 0 -2</PsEffect><Layer>1 0</Layer></Material></Chunk>
    <Chunk><Name>Copy</Name><Texture><RenderTarget>4 2</RenderTarget><ScreenCopy>1</ScreenCopy></Texture></Chunk>
</VnNodeFile>)";
    VnVpcWriter writer;
    std::string error;
    ASSERT_TRUE(SceneRead(pcXml, "", writer, error)) << error;
    ASSERT_EQ(writer.GetChunkCount(), 3u);
    // The screen copy's stand-in: ARGB8888 (code 1) | render target 0x2000 | screen copy 0x400000.
    EXPECT_EQ(SceneU32(writer.GetChunk(2).m_aResource, 120), 0x402001u);
    // A 32 x 32 face, one level, flags ARGB8888 (code 1) | render target 0x2000 |
    // cube 0x8000 without faces in the data; one face of opaque black.
    const VnVpcWriterChunk& cube = writer.GetChunk(0);
    EXPECT_EQ(SceneU32(cube.m_aResource, 116), 32u | (32u << 16));
    EXPECT_EQ(SceneU32(cube.m_aResource, 120), 0xA001u);
    // One face is 32 * 32 * 4 = 4096 bytes; all six would be 24576.
    EXPECT_EQ(SceneU32(cube.m_aResource, 132), 32u * 32u * 4u);
    // The pixel shader's effect values at 224 of the material header.
    const VnVpcWriterChunk& material = writer.GetChunk(1);
    // Each of these values has an exact float form, so plain equality is right even after a trip
    // through text.
    const float afExpected[4] = {1.0f, 0.5f, 0.0f, -2.0f};
    for (int i = 0; i < 4; ++i) {
        float f = 0.0f;
        std::memcpy(&f, material.m_aHeaderImage.data() + 224 + 4 * i, 4);
        EXPECT_EQ(f, afExpected[i]) << i;
    }
}

// Each case is a single chunk in an otherwise plain file, and it has to be refused while the
// description is read, before any Build. The message is checked too, or a case could pass for the
// wrong reason.
TEST(SceneDescription, RefusesMalformedSourceChunks)
{
    VnTestTempFolder folder("vn_scene_desc");
    // The model itself is sound and uses two materials, A and B, so cases that name it are refused
    // for what surrounds it: a single entry in <Materials>, for example, is one too few.
    SceneWriteText(folder.P("two.obj"), "mtllib two.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                        "usemtl A\nf 1 3 2\nusemtl B\nf 1 2 3\n");
    SceneWriteText(folder.P("two.mtl"), "newmtl A\nnewmtl B\n");
    struct Case
    {
        const char* m_pcChunk;
        // A part of the expected message, looked for anywhere in the error text.
        const char* m_pcMessage;
    };
    // Sizes are tried one step outside their ranges, 0 and 4097 for 1 to 4096, 0 and 2049 for 1 to
    // 2048, and once with a fraction. No a.png is written to the folder, yet its cases expect "not
    // both": the clash has to be reported rather than the missing file.
    const Case aCases[] = {
        {"<Chunk><Name>M</Name><Mesh/></Chunk>", "needs an <Obj>"},
        {"<Chunk><Name>M</Name><Mesh><Obj>none.obj</Obj></Mesh></Chunk>", "cannot open"},
        {"<Chunk><Name>M</Name><Mesh><Obj>two.obj</Obj><Materials>0</Materials></Mesh></Chunk>",
         "names fewer materials than the model uses"},
        {"<Chunk><Name>M</Name><Mesh><Obj>two.obj</Obj><Matrix>1 2 3</Matrix></Mesh></Chunk>", "needs 16 numbers"},
        {"<Chunk><Name>M</Name><Mesh><Obj>two.obj</Obj><AnimatorChannel>-2</AnimatorChannel></Mesh></Chunk>",
         "AnimatorChannel"},
        {"<Chunk><Name>T</Name><Texture/></Chunk>", "needs a <Png>"},
        {"<Chunk><Name>T</Name><Texture><RenderTarget>0 64</RenderTarget></Texture></Chunk>",
         "needs a width and a height from 1 to 4096"},
        {"<Chunk><Name>T</Name><Texture><RenderTarget>4097 64</RenderTarget></Texture></Chunk>",
         "needs a width and a height from 1 to 4096"},
        {"<Chunk><Name>T</Name><Texture><RenderTarget>64.5 64</RenderTarget></Texture></Chunk>",
         "needs a width and a height from 1 to 4096"},
        {"<Chunk><Name>T</Name><Texture><Png>a.png</Png><RenderTarget>64 64</RenderTarget></Texture></Chunk>",
         "not both"},
        {"<Chunk><Name>T</Name><Texture><CubeRenderTarget>0</CubeRenderTarget></Texture></Chunk>",
         "needs one face edge from 1 to 2048"},
        {"<Chunk><Name>T</Name><Texture><CubeRenderTarget>2049</CubeRenderTarget></Texture></Chunk>",
         "needs one face edge from 1 to 2048"},
        {"<Chunk><Name>T</Name><Texture><CubeRenderTarget>64 64</CubeRenderTarget></Texture></Chunk>",
         "needs one face edge from 1 to 2048"},
        {"<Chunk><Name>T</Name><Texture><Png>a.png</Png><CubeRenderTarget>64</CubeRenderTarget></Texture></Chunk>",
         "not both"},
        {"<Chunk><Name>T</Name><Texture><RenderTarget>4 4</RenderTarget><ScreenCopy>2</ScreenCopy></Texture></Chunk>",
         "<ScreenCopy>"},
        {"<Chunk><Name>L</Name><Material><PsEffect>1 0</PsEffect></Material></Chunk>", "needs 4 numbers"},
        {"<Chunk><Name>T</Name><Texture><Png>none.png</Png></Texture></Chunk>", "cannot be read as a PNG"},
        {"<Chunk><Name>L</Name><Material><Layer>1</Layer></Material></Chunk>", "needs a state word and a texture"},
        {"<Chunk><Name>L</Name><Material><ColourMul>1 1 1</ColourMul></Material></Chunk>", "needs 4 numbers"},
        {"<Chunk><Name>X</Name><Header>VCHB</Header><Material/></Chunk>", "takes no other header"},
        {"<Chunk><Name>X</Name><Material/><Mesh><Obj>two.obj</Obj></Mesh></Chunk>", "takes no other header"},
    };
    for (const Case& c : aCases) {
        const std::string xml = std::string("<VnNodeFile>") + c.m_pcChunk + "</VnNodeFile>";
        // Made afresh for each case, so chunks or an error left by one cannot decide the next.
        VnVpcWriter writer;
        std::string error;
        EXPECT_FALSE(SceneRead(xml.c_str(), folder.Path(), writer, error)) << c.m_pcChunk;
        EXPECT_NE(error.find(c.m_pcMessage), std::string::npos) << c.m_pcChunk << ": " << error;
        // A refusal must leave no half-read chunks behind that a caller could go on to build.
        EXPECT_EQ(writer.GetChunkCount(), 0u) << c.m_pcChunk;
    }
}

TEST(SceneDescription, TheFirstSceneBuildsAFileTheLoaderTakesWhole)
{
    std::vector<uint8_t> bytes;
    // An ASSERT inside the helper only returns from the helper. The wrapper ends this test as
    // well, so an empty buffer never goes on to Decode.
    ASSERT_NO_FATAL_FAILURE(VnTestBuildDataScene("FirstScene.vpc.xml", bytes));

    VnTestRegisterSceneTypes();
    {
        // The inner block destroys the file, and the headers it holds, before DestroyAll empties
        // the registry at the end.
        VnBinaryNodeFile file;
        ASSERT_EQ(file.Decode(bytes.data(), bytes.size(), "FirstScene.vpc", 288), VnBinaryNodeFile::VN_BNF_LOADED)
            << file.GetError();
        // The scene, three textures, four materials, five meshes, the camera and
        // three lights; then the mirror's target texture, its material and the
        // mirror; then the projector's slide, its material and the projector;
        // the monitor's target texture, material, screen and post; the chrome
        // ball's cube texture, material and ball; the mirror's frame.
        const char* const apcClasses[] = {"VSDH", "VMTH", "VMTH", "VMTH", "VMDH", "VMDH", "VMDH", "VMDH",
                                          "VEDH", "VEDH", "VEDH", "VEDH", "VEDH", "VCEH", "VLDH", "VLDH",
                                          "VLDH", "VMTH", "VMDH", "VRDH", "VMTH", "VMDH", "VPDH", "VMTH",
                                          "VMDH", "VTDH", "VEDH", "VMTH", "VMDH", "VCVH", "VEDH"};
        // Fatal, as the loop walks both lists by one index, 0 to 30.
        ASSERT_EQ(file.GetChunks().size(), std::size(apcClasses));
        uint32_t uiLights = 0, uiPoint = 0, uiDirectional = 0;
        for (size_t i = 0; i < std::size(apcClasses); ++i) {
            const VnBinaryNodeChunk& chunk = file.GetChunks()[i];
            const char* pc = apcClasses[i];
            EXPECT_EQ(chunk.m_cHeaderClass, VnMakeClassId(pc[0], pc[1], pc[2], pc[3])) << i;
            ASSERT_NE(chunk.m_pHeader, nullptr) << i;
            // Everything placed in the scene hangs under the scene's chunk.
            const bool bPlaced = (i >= 8 && i < 17) || i == 19 || i == 22 || i == 25 || i == 26 || i == 29 || i == 30;
            // Indices 8 to 16 are the meshes, the camera and the lights; the single ones are the
            // later mirror, projector, screen, post, ball and frame. Everything else, the scene's
            // chunk included, has parent -1. A chunk added in the middle of the description shifts
            // these numbers as well as the table.
            EXPECT_EQ(chunk.m_pHeader->m_iParentChunk, bPlaced ? 0 : -1) << i;
            // The cast gives null for a header that is not a light, which is how the lights are
            // picked out. The chunk keeps ownership of the header.
            if (auto* pLight = dynamic_cast<VnDefLightHeader*>(chunk.m_pHeader.get())) {
                ++uiLights;
                // The flags word holds the type beside other bits, such as the run-time entity
                // flag tested below, so it is masked before the comparison.
                const uint32_t uiType = pLight->m_uiLightFlags & VN_LF_TYPE_MASK;
                uiPoint += uiType == VN_LIGHT_POINT;
                uiDirectional += uiType == VN_LIGHT_DIRECTIONAL;
                // Every light of the scene lights entities at run time.
                EXPECT_NE(pLight->m_uiLightFlags & VN_LF_ALLOW_RUNTIME_ENTITY, 0u) << i;
            }
        }
        // With one point and one directional light, the third is of neither type; which type it
        // has is not checked.
        EXPECT_EQ(uiLights, 3u);
        EXPECT_EQ(uiPoint, 1u);
        EXPECT_EQ(uiDirectional, 1u);
    }
    VnTypeRecord::DestroyAll();
}
