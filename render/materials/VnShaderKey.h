// VnShaderKey: the eight words that name one generated shader program.
//
// The renderer's material binding starts a key as a copy of the material's eight shader words and sets its
// own option bits; SetFromLayers then packs what the material's texture layers and the mesh's vertex streams
// contribute. The generator reads the key bit by bit (VnShaderGenerator.h); the cache files are named after it.
#pragma once

#include <cstdint>

// One texture layer as the key sees it.
struct VnShaderKeyLayer
{
    uint32_t m_uiState = 0;       // bits 0-6 kind, 8-11 coordinate mode, 12-15 coordinate set
    uint32_t m_uiSamplerKind = 0; // 0 no texture (or one without resource), 1 a 2D texture, 3 a cube texture
};

// What the key takes from the mesh resource of the batch being drawn.
struct VnShaderKeyMesh
{
    uint32_t m_uiStreamTotal = 1;         // streams of the mesh
    uint32_t m_uiSharedStreams = 0;       // of those, streams shared with other meshes
    uint32_t m_uiNormalStreams = 0;       // normal and tangent streams (four floats each)
    uint32_t m_uiColourStreams = 0;       // packed 32-bit colour streams
    uint32_t m_uiTexCoordSets = 0;        // texture-coordinate sets
    uint32_t m_uiBatchWord = 0;           // the batch's stream word: deformer streams from bit 5 up
    uint32_t m_uiAttribute32Streams = 0;  // single 32-bit attribute streams
    uint32_t m_uiAttributeF4Streams2 = 0; // second group of four-float attribute streams
    uint8_t m_CoordSetRemap[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
};

struct VnShaderKey
{
    static constexpr uint32_t kWords = 8;
    static constexpr uint32_t kMaxLayers = 8; // the key packs eight layers; there are eight sampler stages
    static constexpr uint32_t kMaxKind = 24;  // shader kinds a key may name

    uint32_t m_Words[kWords] = {};

    bool operator==(const VnShaderKey& rOther) const
    {
        for (uint32_t i = 0; i < kWords; ++i)
            if (m_Words[i] != rOther.m_Words[i]) return false;
        return true;
    }
    bool operator!=(const VnShaderKey& rOther) const { return !(*this == rOther); }

    uint32_t GetKind() const { return (m_Words[0] >> 1) & 0x3F; }
    bool IsCustom() const { return (m_Words[0] & 1) != 0; }
    // The cache bucket: shader kind x 2 + custom flag.
    uint32_t GetBucket() const { return m_Words[0] & 0x7F; }

    // Fills words 1-4, the low 16 bits of word 6, word 7 (but its bits 28-31) and bits 20-21 of word 0 from
    // the layers and the mesh. Layers past the eighth are left out (the key has no room for them; they are
    // reported once per call). Counts too large for their 4-bit field of word 7 are held at 15.
    void SetFromLayers(const VnShaderKeyMesh& rMesh, const VnShaderKeyLayer* pLayers, uint32_t uiLayerCount);
};
