// Writes the stored material header ("VMDH") in our layout (docs/formats.md,
// "Materials") from a readable description: the words, colours and values a
// material is built from and its texture layers. The result is a complete
// header image that the node-file writer takes as a chunk's header image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VnMaterialWriterLayer
{
    uint32_t m_uiState = 0;  // bits 0-6 kind, 8-11 coordinate mode, 12-15 coordinate set
    int32_t m_iTexture = -1; // the file's definition index of the texture, -1 none
};

// Defaults are those of a new material header.
struct VnMaterialWriterDesc
{
    std::string m_name;
    std::string m_tag; // empty: no tag
    uint32_t m_uiShaderCodeState = 0x106u;
    uint32_t m_uiState0 = 0x00849C65u;
    uint32_t m_uiState1 = 28u;
    uint16_t m_uiSpecularPower = 64;
    uint16_t m_uiSpecularMul = 4096; // 1/4096 units: 4096 is 1.0
    float m_afColourMul[4] = {1, 1, 1, 1};
    float m_afColourAdd[4] = {0, 0, 0, 0};
    float m_afShaderFactor[3] = {1.0f, 0.04f, 0.02f};
    std::vector<VnMaterialWriterLayer> m_aLayers;
    uint32_t m_uiParticle = 0x0280F000u;
    uint32_t m_uiParticle2 = 0;
    float m_afVsEffect[4] = {0, 0, 0, 0};
    float m_afPsEffect[4] = {0, 0, 0, 0};
    uint32_t m_auiShaderParams[4] = {0, 0, 0, 0};
};

class VnMaterialWriter
{
public:
    // The "VMDH" header image: the 256-byte object, the layer records after
    // it, then the name and tag texts.
    static std::vector<uint8_t> WriteHeader(const VnMaterialWriterDesc& desc);
};
