// Packages typed by hand from the format's tables, shared by the package,
// custom-texture and node tests of this folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Little-endian bytes at explicit offsets.
struct SiffBytes
{
    std::vector<uint8_t> b;
    void At32(size_t uiAt, uint32_t v)
    {
        if (b.size() < uiAt + 4) b.resize(uiAt + 4, 0);
        for (int i = 0; i < 4; ++i) b[uiAt + i] = uint8_t(v >> (8 * i));
    }
    void At16(size_t uiAt, uint16_t v)
    {
        if (b.size() < uiAt + 2) b.resize(uiAt + 2, 0);
        b[uiAt] = uint8_t(v);
        b[uiAt + 1] = uint8_t(v >> 8);
    }
    void At8(size_t uiAt, uint8_t v)
    {
        if (b.size() < uiAt + 1) b.resize(uiAt + 1, 0);
        b[uiAt] = v;
    }
    void Text(size_t uiAt, const char* pc)
    {
        for (size_t i = 0; pc[i]; ++i) At8(uiAt + i, uint8_t(pc[i]));
    }
};

// The golden package: TEXT, an unknown chunk "ZZZZ", KFRM, OBJS, SCNE.
//   text "HELLO" (0xA7D3A61E) = "Hi!"; track and element "DEMO\LOGO"
//   (0xE2E5BB38), a TXTR of "logo.png" (0xEEF052E1) on layer 5 with one key
//   frame "START" (0x891F3D41); scene "DEMO" (0x51984F10), fit mode 2.
struct SiffGolden
{
    SiffBytes dat, rel;
    // Offsets of the chunks in the .dat file and of their relocation chunks.
    static constexpr size_t TEXT_AT = 0, ZZZZ_AT = 40, KFRM_AT = 60, OBJS_AT = 140, SCNE_AT = 236, DAT_SIZE = 284;
    static constexpr size_t REL_TEXT_AT = 0, REL_ZZZZ_AT = 36, REL_KFRM_AT = 72, REL_OBJS_AT = 108, REL_SCNE_AT = 144,
                            REL_SIZE = 180;

    SiffGolden()
    {
        // --- TEXT: header, then payload at 16 ---
        dat.Text(0, "TEXT");
        dat.At32(4, 40);                // whole chunk
        dat.At32(8, 1);                 // count
        dat.At32(16 + 8, 1);            // number of texts (@0 next, @4 previous at load)
        dat.At32(16 + 12, 0xA7D3A61Eu); // text hash "HELLO"
        dat.At32(16 + 16, 20);          // string reference
        dat.Text(16 + 20, "Hi!");       // @20 "Hi!" and its terminator, payload 24 bytes
        dat.At8(16 + 23, 0);
        // --- ZZZZ: no handler; its relocation chunk names a field that is not there ---
        dat.Text(40, "ZZZZ");
        dat.At32(44, 20);
        dat.At32(48, 1);
        dat.At32(56, 0xFFFFFFFFu);
        // --- KFRM at 60, payload at 76 ---
        dat.Text(60, "KFRM");
        dat.At32(64, 80);
        dat.At32(68, 1);
        dat.At32(76 + 0, 1);            // number of tracks
        dat.At32(76 + 4, 0xE2E5BB38u);  // track id "DEMO\LOGO"
        dat.At32(76 + 8, 24);           // key frames reference
        dat.At16(76 + 12, 1);           // key-frame count
        dat.At32(76 + 16, 0x3E800000u); // width 0.25
        dat.At32(76 + 20, 0x3F000000u); // height 0.5
        dat.At32(76 + 24, 0x891F3D41u); // key name "START"
        dat.At32(76 + 28, 7);           // frame 7
        dat.At8(76 + 32, 0xFF);         // red
        dat.At8(76 + 33, 0x80);         // green
        dat.At8(76 + 34, 0x40);         // blue
        dat.At8(76 + 35, 0xC0);         // alpha
        dat.At32(76 + 36, 0x3F000000u); // x 0.5
        dat.At32(76 + 40, 0x3E800000u); // y 0.25
        dat.At32(76 + 44, 0x3F800000u); // x scale 1
        dat.At32(76 + 48, 0x3F800000u); // y scale 1
        dat.At16(76 + 54, 1);           // visible (@52 reserved)
        dat.At32(76 + 60, 0);           // depth (@56 rotation 0), payload 64 bytes
        // --- OBJS at 140, payload at 156 ---
        dat.Text(140, "OBJS");
        dat.At32(144, 96);
        dat.At32(148, 1);
        dat.At32(156 + 8, 1);            // number of objects
        dat.At32(156 + 12, 0xE2E5BB38u); // name hash "DEMO\LOGO"
        dat.Text(156 + 16, "TXTR");      // kind
        dat.At32(156 + 20, 28);          // definition reference (@24 package at load)
        dat.At32(156 + 28, 0xEEF052E1u); // TXTR @0 texture "logo.png"
        dat.At32(156 + 36, 0xE2E5BB38u); // @8 track
        dat.At32(156 + 64, 1);           // @36 blend mode add
        dat.At32(156 + 68, 5);           // @40 layer
        dat.At32(156 + 72, 0x3F000000u); // @44 pivot x 0.5
        dat.At32(156 + 76, 0x3F000000u); // @48 pivot y 0.5, payload 80 bytes
        // --- SCNE at 236, payload at 252 ---
        dat.Text(236, "SCNE");
        dat.At32(240, 48);
        dat.At32(244, 1);
        dat.At32(252 + 0, 1);            // number of scenes
        dat.At32(252 + 4, 0x51984F10u);  // scene id "DEMO"
        dat.At32(252 + 8, 1);            // object count
        dat.At32(252 + 12, 2);           // fit mode
        dat.At32(252 + 16, 28);          // objects reference
        dat.At32(252 + 20, 0x44A00000u); // width 1280
        dat.At32(252 + 24, 0x44340000u); // height 720
        dat.At32(252 + 28, 0xE2E5BB38u); // "DEMO\LOGO"; payload 32 bytes

        // Relocation chunks: size @4, entries {kind, reserved, offset} from @20, ended by kind 0.
        const size_t aRel[5] = {REL_TEXT_AT, REL_ZZZZ_AT, REL_KFRM_AT, REL_OBJS_AT, REL_SCNE_AT};
        const uint32_t aField[5] = {16, 9999, 8, 20, 16};
        for (int i = 0; i < 5; ++i) {
            rel.At32(aRel[i] + 4, 36);
            rel.At16(aRel[i] + 20, 1);
            rel.At32(aRel[i] + 24, aField[i]);
            rel.At32(aRel[i] + 28, 0);
            rel.At32(aRel[i] + 32, 0);
        }
    }
};

class SiffPackage;

// The runtime as the program starts it, which every test starts and ends with: no chunk handlers, no packages
// installed; bTextures registers the custom textures' handler ("PTEX") after.
void SiffEmptyRuntime(bool bTextures = false);
// The packages a test loaded released, then the runtime emptied.
void SiffReleaseAndEmpty(std::vector<std::unique_ptr<SiffPackage>>& packages);
