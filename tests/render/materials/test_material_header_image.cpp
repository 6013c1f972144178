// The stored material header: a hand-typed image decoded field by field as
// docs/formats.md lays it out, and every damaged form refused whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/object/VnStoredImage.h"
#include "test_material_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"

using namespace vnmattest;

namespace
{
// Builds a stored material header byte by byte, decodes it and checks both the decoded fields and
// the material made from them. The helpers write low byte first, so the image does not depend on
// the host's byte order. MatWorkedImage gives the one good image; the damage test takes a fresh
// copy for each case, spoils one field or shortens the stated size, and expects a message and an
// unchanged header.
void MatPut32(std::vector<uint8_t>& image, uint32_t uiOffset, uint32_t uiValue)
{
    for (int i = 0; i < 4; ++i) image[uiOffset + i] = static_cast<uint8_t>(uiValue >> (8 * i));
}
// Copies the bit pattern instead of converting the value: 1.0f is stored as 0x3F800000, in bytes
// 00 00 80 3F.
void MatPutF(std::vector<uint8_t>& image, uint32_t uiOffset, float f)
{
    uint32_t ui;
    std::memcpy(&ui, &f, 4);
    MatPut32(image, uiOffset, ui);
}

// The worked image: two layers placed right after the 256-byte object.
std::vector<uint8_t> MatWorkedImage()
{
    // Two layers of 16 bytes follow the object, 288 bytes in all. The zero fill means that a field
    // not written below reads as 0.
    std::vector<uint8_t> image(256 + 32, 0);
    MatPut32(image, 8, 0x48444D56u); // "VMDH"
    MatPut32(image, 20, 256);
    MatPut32(image, 24, 0x4E444D56u); // "VMDN"
    // The kind sits above bit 0: 5 << 1 is 0x0A, and bit 8 adds 0x100.
    MatPut32(image, 104, 0x10Au);     // kind 5
    MatPut32(image, 108, 0x00849C6Du);
    MatPut32(image, 112, 0x3Cu);
    MatPutF(image, 116, 1.0f);
    image[120] = 0x20; // specular power 32
    image[121] = 0x00;
    image[122] = 0x00; // multiplier 0x0800 = 2048
    image[123] = 0x08;
    const float afMul[4] = {0.5f, 0.25f, 1.0f, 1.0f}, afAdd[4] = {0.0f, 0.125f, 0.0f, 0.0f};
    // Each array takes 16 bytes. The last one, at 240, ends at byte 255, the final byte of the
    // object. Values differ within most arrays so that swapped components show up.
    for (int i = 0; i < 4; ++i) {
        MatPutF(image, 124 + 4 * i, afMul[i]);
        MatPutF(image, 140 + 4 * i, afAdd[i]);
        MatPutF(image, 208 + 4 * i, static_cast<float>(i + 1));
        MatPutF(image, 224 + 4 * i, -static_cast<float>(i + 1));
        MatPut32(image, 240 + 4 * i, 0xA0u + i);
    }
    MatPutF(image, 156, 2.0f);
    MatPutF(image, 160, 0.5f);
    MatPutF(image, 164, 3.0f);
    MatPut32(image, 168, 2);   // layer count
    // The offset counts from the start of the image; 256 is the lowest value that does not overlap
    // the object.
    MatPut32(image, 184, 256); // layers
    MatPut32(image, 192, 0x0280F001u);
    MatPut32(image, 196, 7);
    // Layer 0: kind 1, mode 2, set 1, texture 0; layer 1: kind 13, no texture.
    MatPut32(image, 256, 0x1201u);
    // Within a layer the state is at +0 and the texture index at +8, so layer 1 has them at 272
    // and 280.
    MatPut32(image, 264, 0);
    MatPut32(image, 272, 13u);
    // Read back as a signed index this is -1, which means no texture.
    MatPut32(image, 280, 0xFFFFFFFFu);
    return image;
}

class MaterialHeaderImageTest : public MaterialTest
{};

TEST_F(MaterialHeaderImageTest, WorkedImageDecodesFieldByField)
{
    const std::vector<uint8_t> image = MatWorkedImage();
    VnDefMaterialHeader header;
    header.m_name = "Stone";
    ASSERT_EQ(1, VnDefMaterialHeader::DecodeStored(&header, VnStoredImage(image.data(), 288)));
    EXPECT_EQ(0x10Au, header.m_uiShaderCodeState);
    EXPECT_EQ(0x00849C6Du, header.m_uiState0);
    EXPECT_EQ(0x3Cu, header.m_uiState1);
    EXPECT_EQ(32u, header.m_usSpecularPower);
    EXPECT_EQ(2048u, header.m_usSpecularMul);
    EXPECT_EQ(VnVector4(0.5f, 0.25f, 1.0f, 1.0f), header.m_vColourMul);
    EXPECT_EQ(VnVector4(0.0f, 0.125f, 0.0f, 0.0f), header.m_vColourAdd);
    EXPECT_FLOAT_EQ(2.0f, header.m_afShaderFactor[0]);
    EXPECT_FLOAT_EQ(0.5f, header.m_afShaderFactor[1]);
    EXPECT_FLOAT_EQ(3.0f, header.m_afShaderFactor[2]);
    ASSERT_EQ(2u, header.m_aLayers.GetCount());
    EXPECT_EQ(0x1201u, header.m_aLayers[0].m_uiState);
    EXPECT_EQ(0, header.m_aLayers[0].m_iTexture);
    EXPECT_EQ(13u, header.m_aLayers[1].m_uiState);
    EXPECT_EQ(-1, header.m_aLayers[1].m_iTexture);
    EXPECT_EQ(0x0280F001u, header.m_uiParticle);
    EXPECT_EQ(7u, header.m_uiParticle2);
    EXPECT_EQ(VnVector4(1, 2, 3, 4), header.m_vVsEffectAttribute);
    EXPECT_EQ(VnVector4(-1, -2, -3, -4), header.m_vPsEffectAttribute);
    EXPECT_EQ(0xA3u, header.m_auiShaderParams[3]);

    // Built: the specular multiplier 2048 / 4096, the kind, the particle type, both layers.
    m_links->m_project = {m_links->MakeTexture("stone.tga", 0)};
    // Layer 0 names texture 0, which is looked up in the project list, so that list has to be
    // filled before this call.
    ASSERT_EQ(1, header.CreateDefNode());
    VnDefMaterialNode* m = header.GetMaterial();
    EXPECT_FLOAT_EQ(0.5f, m->m_tail.m_fSpecularMul);
    EXPECT_EQ(5u, m->GetShaderKind());
    EXPECT_EQ(1u, m->GetParticleType());
    ASSERT_EQ(2u, m->GetLayerCount());
    EXPECT_EQ(m_links->m_project[0].Get(), m->GetLayer(0).m_texture.Get());
}

TEST_F(MaterialHeaderImageTest, DamagedImagesAreRefusedWhole)
{
    struct Case
    {
        const char* pcWhat;
        uint32_t uiSize;
        // Because 0 stands for no change, a case cannot damage the word at offset 0.
        uint32_t uiOffset; // a field to overwrite (0: none)
        uint32_t uiValue;
        const char* pcMessage;
    } const cases[] = {
        {"one byte short of the object", 255, 0, 0, "255 bytes, 256 needed"},
        {"last layer cut by one byte", 287, 0, 0, "2 layers at 256 do not fit the image (287 bytes)"},
        {"layers inside the object", 288, 184, 200, "2 layers at 200 do not fit"},
        {"a huge layer count", 288, 168, 0x10000001u, "268435457 layers at 256 do not fit"},
        {"offset near the end of the address space", 288, 184, 0xFFFFFFF0u, "2 layers at 4294967280 do not fit"},
        {"a colour that is not a number", 288, 124, 0x7FC00000u, "not a finite number"},
        {"an infinite shader factor", 288, 164, 0x7F800000u, "not a finite number"},
    };
    // Two cases guard against 32-bit wrap-around. 0x10000001 layers of 16 bytes come to
    // 0x100000010, which would wrap to 16 and seem to fit; offset 0xFFFFFFF0 plus 32 bytes would
    // wrap to 16 as well. The bounds check must refuse both.
    for (const Case& c : cases) {
        std::vector<uint8_t> image = MatWorkedImage();
        if (c.uiOffset) MatPut32(image, c.uiOffset, c.uiValue);
        VnDefMaterialHeader header;
        header.m_name = "Broken";
        header.m_uiState0 = 0x11u; // what was there stays
        VnTestLogCapture log;
        // The stated size comes from the case while the buffer keeps its 288 bytes, so the decoder
        // has to go by the size it is given.
        EXPECT_EQ(0, VnDefMaterialHeader::DecodeStored(&header, VnStoredImage(image.data(), c.uiSize))) << c.pcWhat;
        EXPECT_TRUE(log.Contains(c.pcMessage)) << c.pcWhat << ": " << log.GetText();
        EXPECT_TRUE(log.Contains("Material header \"Broken\"")) << c.pcWhat;
        EXPECT_EQ(0x11u, header.m_uiState0) << c.pcWhat;
        EXPECT_EQ(0u, header.m_aLayers.GetCount()) << c.pcWhat;
    }
    // Exactly the object with no layers is whole.
    std::vector<uint8_t> bare = MatWorkedImage();
    // With a count of 0 the layer offset is not held against the image, although 0 lies inside the
    // object.
    MatPut32(bare, 168, 0);
    MatPut32(bare, 184, 0);
    VnDefMaterialHeader header;
    EXPECT_EQ(1, VnDefMaterialHeader::DecodeStored(&header, VnStoredImage(bare.data(), 256)));
    EXPECT_EQ(0u, header.m_aLayers.GetCount());
    // The same image decoded just above, so the refusal comes from the target: the manager is not
    // a material header.
    EXPECT_EQ(0, VnDefMaterialHeader::DecodeStored(m_pManager, VnStoredImage(bare.data(), 256)));
}
} // namespace
