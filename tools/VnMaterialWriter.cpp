/*
 * Turns a material description into one self-contained header image: a fixed 256-byte object
 * filled at set byte offsets, then the layer records, then the name and, when there is one, the
 * tag. The slots in the object refer to those later pieces, so each piece is appended before its
 * slot is set.
 */
#include "tools/VnMaterialWriter.h"

#include "core/object/VnClassId.h"
#include "tools/VnVpcWriter.h"

namespace
{
constexpr uint32_t kMatWriterObjectSize = 256;
constexpr uint32_t kMatWriterBaseFlags = 0x40080381u;
} // namespace

std::vector<uint8_t> VnMaterialWriter::WriteHeader(const VnMaterialWriterDesc& d)
{
    VnImageBuilder image(VN_CLASSID("VMDH"), kMatWriterObjectSize);
    image.U32(24, VN_CLASSID("VMDN"));
    image.I32(52, -1);
    image.U32(56, kMatWriterBaseFlags);
    image.U32(60, 0x1Fu);
    image.U32(96, 1023);
    image.U32(104, d.m_uiShaderCodeState);
    image.U32(108, d.m_uiState0);
    image.U32(112, d.m_uiState1);
    image.F32(116, 1.0f);
    image.U16(120, d.m_uiSpecularPower);
    image.U16(122, d.m_uiSpecularMul);
    // Each array of four fills 16 bytes, so the colour multiplier's element 2 lands at 124 + 8 =
    // 132 and the colour addend follows at 140.
    for (uint32_t i = 0; i < 4; ++i) {
        image.F32(124 + 4 * i, d.m_afColourMul[i]);
        image.F32(140 + 4 * i, d.m_afColourAdd[i]);
        image.F32(208 + 4 * i, d.m_afVsEffect[i]);
        image.F32(224 + 4 * i, d.m_afPsEffect[i]);
        image.U32(240 + 4 * i, d.m_auiShaderParams[i]);
    }
    for (uint32_t i = 0; i < 3; ++i) image.F32(156 + 4 * i, d.m_afShaderFactor[i]);
    const uint32_t uiLayers = static_cast<uint32_t>(d.m_aLayers.size());
    image.U32(168, uiLayers);
    image.U32(172, uiLayers);
    image.U32(176, 1);
    if (uiLayers > 0) {
        // Records are written low byte first whatever the host's byte order. A texture of -1
        // becomes 0xFFFFFFFF in bytes 8 to 11 of its record.
        std::vector<uint8_t> records(uiLayers * 16u, 0);
        for (uint32_t i = 0; i < uiLayers; ++i) {
            const uint32_t auiWords[4] = {d.m_aLayers[i].m_uiState, 0, static_cast<uint32_t>(d.m_aLayers[i].m_iTexture),
                                          0};
            for (uint32_t w = 0; w < 4; ++w)
                for (uint32_t b = 0; b < 4; ++b)
                    records[i * 16 + w * 4 + b] = static_cast<uint8_t>(auiWords[w] >> (8 * b));
        }
        image.Slot(184, image.Append(records.data(), records.size(), 8));
    }
    image.U32(192, d.m_uiParticle);
    image.U32(196, d.m_uiParticle2);
    image.Slot(32, image.AppendText(d.m_name));
    if (!d.m_tag.empty()) image.Slot(40, image.AppendText(d.m_tag));
    return image.Finish();
}
