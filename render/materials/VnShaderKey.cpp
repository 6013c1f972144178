/*
 * Packs texture layers and mesh stream counts into the bit fields of a shader key, leaving the
 * other bits of the words it shares as they were.
 */
#include "render/materials/VnShaderKey.h"

#include "core/log/VnLog.h"

namespace
{
// A count for a 4-bit field of word 7: held at 15 so that it never spills into the next field.
uint32_t Nibble(uint32_t uiCount) { return uiCount > 15 ? 15 : uiCount; }
} // namespace

void VnShaderKey::SetFromLayers(const VnShaderKeyMesh& rMesh, const VnShaderKeyLayer* pLayers, uint32_t uiLayerCount)
{
    // The loop below only ORs into words 1-4 and the low half of word 6, so the bits of an earlier
    // fill have to go first.
    m_Words[1] = 0;
    m_Words[2] = 0;
    m_Words[3] = 0;
    m_Words[4] = 0;
    m_Words[6] &= 0xFFFF0000u;

    if (uiLayerCount > kMaxLayers) {
        VnLog("Shader key: %u texture layers, only the first %u are used\n", uiLayerCount, kMaxLayers);
        uiLayerCount = kMaxLayers;
    }
    if (rMesh.m_uiTexCoordSets != 0 && pLayers) {
        for (uint32_t i = 0; i < uiLayerCount; ++i) {
            const uint32_t uiState = pLayers[i].m_uiState;
            const uint32_t uiKind = uiState & 0x7F;
            // The last layer decides bits 20-21 (gloss map 2, packed normal map 1).
            const uint32_t uiMapBits = (uiKind == 12 ? 2u : 0u) + (uiKind == 13 ? 1u : 0u);
            m_Words[0] = (m_Words[0] & ~(3u << 20)) | (uiMapBits << 20);
            // Four kinds fit a word, a byte apart: layer 5 of kind 12 goes to bits 8-15 of word 2,
            // as 0xC00.
            m_Words[i < 4 ? 1 : 2] |= uiKind << (8 * (i % 4));
            const uint32_t uiSet = rMesh.m_CoordSetRemap[(uiState >> 12) & 0xF] & 0xFu;
            m_Words[4] |= uiSet << (4 * i);
            m_Words[3] |= ((uiState >> 8) & 0xFu) << (4 * i);
            const uint32_t uiSampler = pLayers[i].m_uiSamplerKind == 3 ? 3u : (pLayers[i].m_uiSamplerKind ? 1u : 0u);
            m_Words[6] |= uiSampler << (2 * i);
        }
    }

    // Guards the unsigned subtraction: 2 streams with 3 shared would otherwise wrap to 4294967295
    // and be held at 15 instead of 0.
    const uint32_t uiBound =
        rMesh.m_uiStreamTotal > rMesh.m_uiSharedStreams ? rMesh.m_uiStreamTotal - rMesh.m_uiSharedStreams : 0;
    const uint32_t uiDeformers = rMesh.m_uiStreamTotal != 1 ? rMesh.m_uiBatchWord >> 5 : 0;
    m_Words[7] = (m_Words[7] & 0xF0000000u) | Nibble(uiBound) | Nibble(rMesh.m_uiNormalStreams) << 4 |
                 Nibble(rMesh.m_uiColourStreams) << 8 | Nibble(rMesh.m_uiTexCoordSets) << 12 |
                 Nibble(uiDeformers) << 16 | Nibble(rMesh.m_uiAttribute32Streams) << 20 |
                 Nibble(rMesh.m_uiAttributeF4Streams2) << 24;
}
