// The chunk header of a texture in binary node files: it creates the texture
// node with the header's sampling state, mip bias, border colour and optional
// texture-coordinate animation.
#pragma once

#include <cstdint>
#include <memory>

#include "core/object/VnChunkHeaderBase.h"
#include "render/materials/VnDefTextureNode.h"

constexpr uint32_t VN_RES_TEXTURE_HEADER_IMAGE_SIZE = 124;

class VnResTextureHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnResTextureHeader)

public:
    // A render-texture node named and tagged after the header, in the texture
    // manager's definition list, with the header's tracks bound and the
    // header's values copied; 1, or 0 when none was made.
    int CreateDefNode() override;
    // Reads the header's own fields from its stored image (our layout,
    // docs/formats.md); 0 with a logged message when the image is damaged.
    int DecodeImage(const uint8_t* pImage, uint32_t uiSize);

    float m_fMipBias = 0.0f;
    uint32_t m_uiSamplingState = VN_TEXTURE_SAMPLING_DEFAULT;
    uint32_t m_uiBorderColour = 0;
    std::unique_ptr<VnTextureAnimParams> m_pAnim; // null: not animated
};

// Reads the 48-byte animation block (our layout) at p; the caller has checked the bytes are there.
VnTextureAnimParams VnReadTextureAnimBlock(const uint8_t* p);
