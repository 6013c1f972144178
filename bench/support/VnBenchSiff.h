// The package of animated elements the interface benchmarks play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/VnSiffWriter.h"

// Scene "BENCH" (1280 x 720) of 1,000 elements BENCH\E0 to BENCH\E999, textures
// and Gouraud quads in turn, all of image t.png (4 x 4, white), each with keys
// A, B and C at frames 0, 30 and 60 (x 0, 0.3, 0.6; rotation 0, 1, 2); element
// i on layer layerOf(i).
template <class LayerOf>
void VnBenchAddAnimatedElements(VnSiffWriter& w, LayerOf layerOf)
{
    VnSiffScene scene{"BENCH", 0, 1280, 720, {}};
    for (int i = 0; i < 1000; ++i) {
        VnSiffElement e;
        e.m_name = "BENCH\\E" + std::to_string(i);
        e.m_kind = i % 2 ? "TXTR" : "GORD";
        e.m_texture = "t.png";
        e.m_uiLayer = layerOf(i);
        for (int k = 0; k < 3; ++k) {
            VnSiffKey key;
            key.m_name = k == 0 ? "A" : (k == 1 ? "B" : "C");
            key.m_uiFrame = uint32_t(k * 30);
            key.m_fX = 0.3f * float(k);
            key.m_fRotation = float(k);
            e.m_keys.push_back(key);
        }
        scene.m_objects.push_back(e.m_name);
        w.m_elements.push_back(e);
    }
    w.m_images.push_back(VnSiffImage{"t.png", 4, 4, std::vector<uint8_t>(64, 255)});
    w.m_scenes.push_back(scene);
}

// The printable ASCII glyphs (32 to 126) of DejaVu Sans baked at 16 pixels,
// named "BenchFont"; false, with the reason in error, when the font cannot be
// baked.
inline bool VnBenchBakeFont(VnSiffFont& font, std::string& error)
{
    std::vector<uint16_t> codes;
    for (uint16_t c = 32; c < 127; ++c) codes.push_back(c);
    if (!VnSiffWriter::BakeFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16, codes, font, error))
        return false;
    font.m_name = "BenchFont";
    return true;
}
