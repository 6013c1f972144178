// Writes texture records in our layout (docs/formats.md, "Textures") from a
// readable image: the "VMTR" resource image with the pixel data (mip levels
// made here, DXT1 or DXT5 compression on request) and the "VMTH" header image
// with the sampling state. PNG files are read with libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct VnVpcWriterChunk;

// An image of 32-bit texels in the bytes B, G, R, A, rows top to bottom.
struct VnTextureWriterImage
{
    uint32_t m_uiWidth = 0;
    uint32_t m_uiHeight = 0;
    std::vector<uint8_t> m_bgra;
};

enum class VnTextureWriterFormat
{
    ARGB8888, // uncompressed, 4 bytes a texel
    DXT1,     // 8 bytes a 4 x 4 block, no alpha
    DXT5,     // 16 bytes a block, interpolated alpha
};

struct VnTextureWriterOptions
{
    VnTextureWriterFormat m_eFormat = VnTextureWriterFormat::ARGB8888;
    bool m_bMips = true; // every level down to 1 x 1 (at most 15)
    uint32_t m_uiSamplingState = 330;
    float m_fMipBias = 0.0f;
    uint32_t m_uiBorderColour = 0;
    // A texture the renderer draws into (a mirror's or a render target's):
    // the device texture is made as a target and the stored texels are not uploaded.
    bool m_bRenderTarget = false;
    // A cube render target (six square faces the renderer draws into; the
    // image is one face, never uploaded).
    bool m_bCube = false;
    // A stand-in for the copy of the screen (flag 0x400000): materials that
    // use it are given the renderer's scene copy in its place.
    bool m_bScreenCopy = false;
    std::string m_name;
    std::string m_tag;
};

class VnTextureWriter
{
public:
    // Reads a PNG file or PNG bytes into 32-bit texels. False with a logged
    // message naming the source when it cannot be read or is empty.
    static bool ReadPngFile(const char* pcPath, VnTextureWriterImage& out);
    static bool ReadPngMemory(const void* pData, size_t uiSize, const char* pcName, VnTextureWriterImage& out);

    // Level 0 and the levels below it, each half the size (at least 1) made
    // from 2 x 2 texels of the level above (the average, rounded).
    static std::vector<VnTextureWriterImage> MakeMips(const VnTextureWriterImage& image, uint32_t uiMaxLevels = 15);
    // 4 x 4 blocks, row by row; texels beyond the image repeat its edge.
    static void CompressDxt1(const VnTextureWriterImage& image, std::vector<uint8_t>& out);
    static void CompressDxt5(const VnTextureWriterImage& image, std::vector<uint8_t>& out);

    // The "VMTR" resource image. False (logged) for an image of no texels or
    // with a side above 65535.
    static bool WriteResource(const VnTextureWriterImage& image, const VnTextureWriterOptions& options,
                              std::vector<uint8_t>& out);
    // The "VMTH" header image.
    static void WriteHeader(const VnTextureWriterOptions& options, std::vector<uint8_t>& out);
    // Both as one chunk of a binary node file (VnVpcWriter), named and tagged
    // as the options say. False (logged) when the image cannot be written.
    static bool WriteChunk(const VnTextureWriterImage& image, const VnTextureWriterOptions& options,
                           VnVpcWriterChunk& out);

    // FNV-1a over the bytes (the resource's content id).
    static uint32_t ContentId(const uint8_t* pData, size_t uiSize);
};
