#include "tests/support/engine/VnTestVpcFixtures.h"

#include <cstring>

namespace
{
// The fixtures are written as the words that are not zero; everything else is 0.
class Bytes
{
public:
    explicit Bytes(size_t uiSize) : m_a(uiSize, 0) {}
    Bytes& W(uint32_t uiAt, uint32_t uiValue)
    {
        for (int i = 0; i < 4; ++i) m_a.at(uiAt + i) = static_cast<uint8_t>(uiValue >> (8 * i));
        return *this;
    }
    Bytes& T(uint32_t uiAt, const char* pcText) // with its terminator
    {
        for (size_t i = 0; i <= std::strlen(pcText); ++i) m_a.at(uiAt + i) = static_cast<uint8_t>(pcText[i]);
        return *this;
    }
    std::vector<uint8_t> m_a;
};

// "ABCD" as the word whose bytes in memory are A, B, C, D.
constexpr uint32_t Id(const char (&pc)[5])
{
    return uint32_t(uint8_t(pc[0])) | uint32_t(uint8_t(pc[1])) << 8 | uint32_t(uint8_t(pc[2])) << 16 |
           uint32_t(uint8_t(pc[3])) << 24;
}

// The file node's image words that both fixtures share.
void FileNode(Bytes& b, uint32_t uiImageSize, uint32_t uiFixups, uint32_t uiTable, uint32_t uiChunks)
{
    b.W(8, Id("VMDF"))      // class id
        .W(12, uiImageSize) // N: the file node's image, header included
        .W(20, 288)         // object size of VnDefFileNode
        .W(48, 0x40080383)  // base flags: node defaults with FromFile
        .W(52, Id("VMUK"))  // key
        .W(72, 0x1F)        // extended flags
        .W(80, uiFixups)    // fix-up count
        .W(84, uiTable)     // fix-up table offset
        .W(92, 0xFFFFFFFF)  // reserved -1
        .W(196, 47)         // format version
        .W(264, uiChunks)   // chunk count
        .W(272, 288);       // first chunk header (slot)
}

// The words every chunk header at h starts with: its class, image size, object
// size, definition class, name slot, parent (-1: none), the base and extended
// flags and the packed word.
Bytes& ChunkHeader(Bytes& b, uint32_t h, uint32_t uiClass, uint32_t uiImage, uint32_t uiObject, uint32_t uiDefinition,
                   uint32_t uiNameSlot, uint32_t uiParent = 0xFFFFFFFF)
{
    return b.W(h + 8, uiClass)
        .W(h + 12, uiImage)
        .W(h + 20, uiObject)
        .W(h + 24, uiDefinition)
        .W(h + 32, uiNameSlot)
        .W(h + 52, uiParent)
        .W(h + 56, 0x40080381)
        .W(h + 60, 0x1F)
        .W(h + 96, 1023);
}

// A placement matrix whose first word is at file offset `at`: the identity's rows and a translation, its words as
// stored (1.0 = 0x3F800000).
void Placement(Bytes& b, uint32_t at, uint32_t uiX, uint32_t uiY, uint32_t uiZ)
{
    b.W(at, 0x3F800000)         // row X: 1 0 0 0
        .W(at + 20, 0x3F800000) // row Y: 0 1 0 0
        .W(at + 40, 0x3F800000) // row Z: 0 0 1 0
        .W(at + 48, uiX)        // translation: x y z 1
        .W(at + 52, uiY)
        .W(at + 56, uiZ)
        .W(at + 60, 0x3F800000);
}

// The fix-up table at uiTable of a file with one chunk: its header (slot 272 -> 288) and its name (slot 320).
void OneChunkFixUps(Bytes& b, uint32_t uiTable, uint32_t uiName)
{
    b.W(uiTable + 4, 272).W(uiTable + 8, 288);
    b.W(uiTable + 16, 320).W(uiTable + 20, uiName);
}
} // namespace

std::vector<uint8_t> VnTestVpcOneChunk()
{
    Bytes b(424);
    FileNode(b, 424, 2, 400, 1);
    // Chunk header at 288 (header-relative offsets in the comments).
    // Header image size: object, name, padding.
    ChunkHeader(b, 288, Id("VCHB"), 112, 104, Id("VBDN"), 104).T(288 + 104, "Door"); // +104 name
    // Fix-up table at 400: {flags, slot, target}, file offsets.
    b.W(400, 0).W(404, 272).W(408, 288); // the first header
    b.W(412, 0).W(416, 320).W(420, 392); // its name
    return b.m_a;
}

std::vector<uint8_t> VnTestVpcTwoChunks()
{
    Bytes b(928);
    FileNode(b, 824, 10, 704, 2);
    // Chunk 0 at 288: the scene header.
    const uint32_t h0 = 288;
    ChunkHeader(b, h0, Id("VSDH"), 216, 208, Id("VSDN"), 208)
        .W(h0 + 40, 214)         // +40 tag slot -> +214
        .W(h0 + 80, 216)         // +80 next header: +216 (file 504)
        .W(h0 + 104, 0x3F800000) // +104 FogNear 1.0
        .W(h0 + 108, 0x41200000) // +108 FogFar 10.0
        .T(h0 + 208, "Level")    // +208 name
        .T(h0 + 214, "T");       // +214 tag
    // Chunk 1 at 504: the base header with a track and a resource.
    const uint32_t h1 = 504;
    ChunkHeader(b, h1, Id("VCHB"), 200, 104, Id("VBDN"), 104, 0)
        .W(h1 + 28, 824)     // +28 resource image at file offset 824
        .W(h1 + 88, 112)     // +88 tracks slot -> +112
        .T(h1 + 104, "Box"); // +104 name
    // The track record at +112 (40 bytes).
    b.W(h1 + 112, 152)     // +0 name slot -> +152
        .W(h1 + 120, 188)  // +8 values slot -> +188
        .W(h1 + 140, 7)    // +28 flags: kind 7 (float)
        .W(h1 + 144, 156)  // +32 keys slot -> +156
        .T(h1 + 152, "X"); // the name
    // Key block at +156 (20 bytes): n = 3 (two keys), key 0, time 0, time block slot.
    b.W(h1 + 156, 3).W(h1 + 168, 176);
    // Time block at +176: duration 2.0, key times 0.0 and 1.0.
    b.W(h1 + 176, 0x40000000).W(h1 + 180, 0).W(h1 + 184, 0x3F800000);
    // Value block at +188: current 1.0, keys 1.0 and 3.0.
    b.W(h1 + 188, 0x3F800000).W(h1 + 192, 0x3F800000).W(h1 + 196, 0x40400000);
    // Fix-up table at 704 (ten entries of {0, slot, target}).
    const uint32_t aFix[10][2] = {{272, 288}, {320, 496}, {328, 502}, {368, 504}, {536, 608},
                                  {592, 616}, {616, 656}, {648, 660}, {672, 680}, {624, 692}};
    for (uint32_t i = 0; i < 10; ++i) b.W(704 + 12 * i + 4, aFix[i][0]).W(704 + 12 * i + 8, aFix[i][1]);
    // The resource image at 824 (104 bytes).
    const uint32_t r = 824;
    b.W(r + 8, Id("VTRS"))      // +8 class id
        .W(r + 12, 104)         // +12 image size
        .W(r + 20, 104)         // +20 object size
        .W(r + 48, 0x40080383)  // +48 base flags with FromFile
        .W(r + 52, Id("VMUK"))  // +52 key
        .W(r + 72, 0x1F)        // +72 extended flags
        .W(r + 92, 0xFFFFFFFF)  // +92 -1
        .W(r + 96, 0x11223344); // +96 the class's word
    return b.m_a;
}

std::vector<uint8_t> VnTestVpcCamera()
{
    Bytes b(544);
    FileNode(b, 544, 2, 520, 1);
    const uint32_t h = 288;
    // Image size: object 224, name, padding.
    ChunkHeader(b, h, Id("VCEH"), 232, 224, Id("VCEN"), 224)
        .W(h + 108, 0x42480000) // +108 VertFov 50
        .W(h + 112, 0x428C0000) // +112 HorizFov 70
        .W(h + 116, 0x3F000000) // +116 NearZ 0.5
        .W(h + 120, 0x43C80000) // +120 FarZ 400
        .W(h + 124, 0x40000000) // +124 aspect 2
        .W(h + 128, 3);         // +128 transform flags
    // +144 matrix, translation 1 2 3
    Placement(b, h + 144, 0x3F800000, 0x40000000, 0x40400000);
    b.W(h + 208, 0xFFFFFFFF)    // +208 animator channel -1
        .W(h + 212, 0)          // +212 perspective 0 (orthographic)
        .W(h + 216, 0x40800000) // +216 ortho scale x 4
        .W(h + 220, 0x41000000) // +220 ortho scale y 8
        .T(h + 224, "Cam");     // +224 name
    OneChunkFixUps(b, 520, 512);
    return b.m_a;
}

std::vector<uint8_t> VnTestVpcLight()
{
    Bytes b(528);
    FileNode(b, 528, 2, 504, 1);
    const uint32_t h = 288;
    // Image size: object 208, "Lamp" and its terminator, padding to 8.
    ChunkHeader(b, h, Id("VLDH"), 216, 208, Id("VDLN"), 208)
        .W(h + 104, 2)       // +104 transform flags
        .W(h + 108, 0x2062); // +108 light flags: point, runtime area and entity, bit 13
    // +112 matrix, translation 1 2 3
    Placement(b, h + 112, 0x3F800000, 0x40000000, 0x40400000);
    b.W(h + 176, 0x3F000000)    // +176 ColourR 0.5
        .W(h + 180, 0x3E800000) // +180 ColourG 0.25
        .W(h + 184, 0x3F800000) // +184 ColourB 1
        .W(h + 188, 0x3F800000) // +188 ShadowMul 1
        .W(h + 192, 0xFFFFFFFF) // +192 animator channel -1
        .W(h + 196, 0x40C00000) // +196 Radius 6
        .W(h + 200, 0x41F00000) // +200 InnerConeAngle 30
        .W(h + 204, 0x42700000) // +204 OuterConeAngle 60
        .T(h + 208, "Lamp");    // +208 name
    OneChunkFixUps(b, 504, 496);
    return b.m_a;
}

std::vector<uint8_t> VnTestVpcAudio()
{
    Bytes b(496);
    FileNode(b, 496, 2, 472, 1);
    const uint32_t h = 288;
    // Image size: object 176, "Wind" and its terminator, padding to 8.
    ChunkHeader(b, h, Id("VAUH"), 184, 176, Id("VAUD"), 176).W(h + 104, 1); // +104 inherit-transform flag
    // +108 matrix, translation 4 5 6
    Placement(b, h + 108, 0x40800000, 0x40A00000, 0x40C00000);
    b.W(h + 172, 2)          // +172 animator channel 2
        .T(h + 176, "Wind"); // +176 name
    OneChunkFixUps(b, 472, 464);
    return b.m_a;
}

std::vector<uint8_t> VnTestVpcNodeReference()
{
    Bytes b(520);
    FileNode(b, 520, 5, 456, 1);
    const uint32_t h = 288;
    // Image size: object, name, the track, its two texts.
    ChunkHeader(b, h, Id("VCHB"), 168, 104, Id("VAAD"), 104)
        .W(h + 88, 112)      // +88 tracks slot -> +112
        .T(h + 104, "Anim"); // +104 name (5 bytes, then padding to +112)
    // The track record at +112 (40 bytes): no keys, the node's name as its value.
    b.W(h + 112, 152)             // +0 name slot -> +152
        .W(h + 120, 163)          // +8 values slot -> +163: the referenced node's name
        .W(h + 140, 22)           // +28 flags: kind 22 (node reference)
        .T(h + 152, "m_AnimNode") // the attribute's name (11 bytes)
        .T(h + 163, "Walk");      // the node's name (5 bytes): the image ends at +168
    // Fix-up table at 456 (five entries of {0, slot, target}); N = 516 padded to 520.
    const uint32_t aFix[5][2] = {{272, 288}, {320, 392}, {376, 400}, {400, 440}, {408, 451}};
    for (uint32_t i = 0; i < 5; ++i) b.W(456 + 12 * i + 4, aFix[i][0]).W(456 + 12 * i + 8, aFix[i][1]);
    return b.m_a;
}
