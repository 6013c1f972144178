// Shader keys for the generator's tests and benchmark: a sweep that sets every feature bit, every lighting
// model and every generator at least once, in combinations the constant layout and interpolators hold.
#pragma once

#include <initializer_list>
#include <vector>

#include "render/materials/VnShaderKey.h"

namespace VnShaderTestKeys
{
// Word 0 of a kind and list.
inline uint32_t Word0(uint32_t uiKind, bool bCustom, uint32_t uiBits = 0)
{
    return (uiKind << 1) | (bCustom ? 1u : 0u) | uiBits;
}

// A key with the given layers: {kind, set, mode, sampler kind 1 or 3}.
struct Layer
{
    uint32_t m_uiKind;
    uint32_t m_uiSet;
    uint32_t m_uiMode;
    uint32_t m_uiSampler;
};

inline VnShaderKey Key(uint32_t uiWord0, std::initializer_list<Layer> Layers, uint32_t uiWord5 = 0,
                       uint32_t uiWord6High = 0, uint32_t uiWord7 = 0x1011)
{
    VnShaderKey K;
    K.m_Words[0] = uiWord0;
    uint32_t i = 0;
    for (const Layer& rLayer : Layers) {
        K.m_Words[1 + i / 4] |= rLayer.m_uiKind << (8 * (i % 4));
        K.m_Words[3] |= rLayer.m_uiMode << (4 * i);
        K.m_Words[4] |= rLayer.m_uiSet << (4 * i);
        K.m_Words[6] |= rLayer.m_uiSampler << (2 * i);
        ++i;
    }
    K.m_Words[5] = uiWord5;
    K.m_Words[6] |= uiWord6High;
    K.m_Words[7] = uiWord7;
    return K;
}

std::vector<VnShaderKey> Sweep();
} // namespace VnShaderTestKeys
