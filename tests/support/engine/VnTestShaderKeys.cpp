#include "tests/support/engine/VnTestShaderKeys.h"

namespace VnShaderTestKeys
{

std::vector<VnShaderKey> Sweep()
{
    constexpr uint32_t kPerPixel = 1u << 9;
    constexpr uint32_t kSpecular = 1u << 24;
    constexpr uint32_t kTangents = 0x1021; // one stream, normals and tangents, one coordinate set
    constexpr uint32_t kNoNormals = 0x1001;
    const Layer Base{2, 0, 0, 1};
    std::vector<VnShaderKey> Keys;
    const uint32_t kUber = Word0(1, false);

    // Every lighting model, per vertex (two directional, one point) and per pixel (one of each, two spots).
    for (uint32_t uiModel = 0; uiModel < 8; ++uiModel) {
        Keys.push_back(Key(kUber | kSpecular, {Base}, 0x0012, uiModel << 16));
        Keys.push_back(Key(kUber | kSpecular | kPerPixel, {Base}, 0x2011, uiModel << 16));
        Keys.push_back(Key(kUber | kPerPixel | (1u << 8), {Base}, 0x1011, uiModel << 16));
    }
    // Every layer kind behind a base layer, and first.
    for (uint32_t uiKind = 1; uiKind <= 17; ++uiKind) {
        Keys.push_back(Key(kUber | kPerPixel | kSpecular, {Base, {uiKind, 0, 0, 1}}, 0x0011, 0, kTangents));
        Keys.push_back(Key(kUber, {{uiKind, 0, 0, 1}}, 0x0001));
    }
    // Every coordinate mode, on an even and an odd set.
    for (uint32_t uiMode = 0; uiMode < 8; ++uiMode) {
        Keys.push_back(Key(kUber, {Base, {2, 1, uiMode, 1}}, 0x0001, 0, 0x2011));
        Keys.push_back(Key(kUber | kPerPixel, {{2, 0, uiMode, 1}, {13, 0, 0, 1}}, 0x0001, 0, kTangents));
    }
    // Cube layers: lerped and added, warped, with occlusion, with a per-pixel normal map.
    Keys.push_back(Key(kUber, {Base, {2, 0, 0, 3}}, 0x0001));
    Keys.push_back(Key(kUber | kSpecular | kPerPixel, {Base, {4, 0, 0, 3}, {16, 0, 0, 1}}, 0x200001));
    Keys.push_back(Key(kUber | kPerPixel, {Base, {13, 0, 0, 1}, {4, 0, 0, 3}}, 0x0001, 0, kTangents));
    // Normal maps, parallax, gloss.
    Keys.push_back(
        Key(kUber | kPerPixel | kSpecular | (1u << 7), {Base, {15, 0, 0, 1}, {12, 0, 0, 1}}, 0x0011, 0, kTangents));
    Keys.push_back(Key(kUber | kPerPixel | kSpecular | (1u << 7), {Base, {13, 0, 0, 1}}, 0x1101, 0, kTangents));
    // Skinning, deformers and particles.
    for (uint32_t uiSkin = 0; uiSkin <= 4; ++uiSkin)
        Keys.push_back(Key(kUber | (uiSkin << 17), {Base, {13, 0, 0, 1}}, 0x0001, 0, kTangents));
    for (uint32_t uiDeformers : {1u, 4u, 8u})
        Keys.push_back(Key(kUber, {Base}, 0x0001, 0, 0x1011 | (uiDeformers << 16)));
    for (uint32_t uiParticle = 0; uiParticle <= 5; ++uiParticle)
        Keys.push_back(Key(kUber | (uiParticle << 13), {Base}, 0x0001));
    // Fog, scattering, depth of field, fresnel, harmonics, prelight, white diffuse, view vector.
    Keys.push_back(Key(kUber | (1u << 11) | (1u << 12), {Base, {2, 1, 0, 1}}, 0x20001, 1u << 20, 0x2011));
    Keys.push_back(Key(kUber | (1u << 12), {Base}, 0x0001, 2u << 20, kTangents));
    Keys.push_back(Key(kUber | kSpecular, {Base}, 0x10001));
    Keys.push_back(Key(kUber | kSpecular | kPerPixel, {Base}, 0x10011));
    Keys.push_back(Key(kUber | (1u << 10) | (1u << 26) | (1u << 23), {Base}, 0x0001));
    Keys.push_back(Key(kUber, {}, 0x0000, 0, kNoNormals));
    Keys.push_back(Key(kUber | kPerPixel, {Base}, 0x0001, 0, kNoNormals));
    // Shadow cascades with every filter.
    for (uint32_t uiFilter = 0; uiFilter < 3; ++uiFilter)
        Keys.push_back(Key(kUber | kPerPixel, {Base, {13, 0, 0, 1}}, 0x40011 | (uiFilter << 19), 0, kTangents));
    // Baked lighting: colour only, directional, specular, with gloss.
    Keys.push_back(Key(kUber, {Base, {14, 0, 0, 1}}, 0x400001));
    Keys.push_back(Key(kUber, {Base, {14, 0, 0, 1}}, 0x0001));
    Keys.push_back(Key(kUber | kSpecular, {Base, {14, 0, 0, 1}}, 0x0001));
    Keys.push_back(Key(kUber | kSpecular | kPerPixel, {Base, {12, 0, 0, 1}, {14, 0, 0, 1}}, 0x0001));
    // Eight layers over four coordinate sets.
    Keys.push_back(
        Key(kUber,
            {Base, {3, 1, 0, 1}, {4, 2, 0, 1}, {5, 3, 0, 1}, {6, 0, 0, 1}, {7, 1, 0, 1}, {8, 2, 0, 1}, {11, 3, 0, 1}},
            0x0001, 0, 0x4011));

    // Every entry of both lists, with a textured, lit, normal-mapped key.
    for (uint32_t uiIndex = 1; uiIndex < 13; ++uiIndex)
        Keys.push_back(Key(Word0(uiIndex, false, (1u << 11)), {Base, {13, 0, 0, 1}}, 0x0011, 0, kTangents));
    for (uint32_t uiIndex = 1; uiIndex < 25; ++uiIndex) {
        Keys.push_back(Key(Word0(uiIndex, true, kSpecular | (1u << 25)),
                           {Base, {2, 1, 0, 1}, {13, 0, 0, 1}, {4, 0, 0, 3}}, 0x0011, 0, 0x2021));
        Keys.push_back(Key(Word0(uiIndex, true, kPerPixel),
                           {Base, {8, 0, 0, 1}, {15, 0, 0, 1}, {12, 0, 0, 1}, {14, 0, 0, 1}}, 0x40021, 0, kTangents));
    }
    // Land with six blend layers, a light map and an emission map.
    Keys.push_back(
        Key(Word0(2, true),
            {Base, {2, 0, 0, 1}, {2, 0, 0, 1}, {2, 1, 0, 1}, {2, 1, 0, 1}, {2, 0, 0, 1}, {10, 1, 0, 1}, {11, 0, 0, 1}},
            0x0001, 0, 0x2011));
    return Keys;
}

} // namespace VnShaderTestKeys
