/*
 * Builds the complete image of a texture's top level in a byte vector and writes it out in one
 * call. Save first turns away bad arguments and unsupported formats, then lays down the TGA or DDS
 * header with Put16 and Put32 and has AppendPixels add the pixels right behind it. The file is
 * opened only after all of that has worked, so a refused texture or a failed lock leaves an
 * existing file of that name untouched.
 */
#include "host/gpu/VnGpuTextureWriter.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

void Put16(std::vector<uint8_t>& r, uint32_t ui)
{
    // Low byte first, since both file formats are little-endian; the casts drop everything above
    // bit 15, so 0x0500 is stored as 00 05.
    r.push_back(static_cast<uint8_t>(ui));
    r.push_back(static_cast<uint8_t>(ui >> 8));
}

void Put32(std::vector<uint8_t>& r, uint32_t ui)
{
    Put16(r, ui & 0xFFFF);
    Put16(r, ui >> 16);
}

// Appends the rows of one surface (B, G, R, A per pixel, top row first).
bool AppendPixels(std::vector<uint8_t>& rOut, VnGpuSurface* pSurface)
{
    VnGpuLockedRect locked;
    // Nothing has been locked or appended when this returns, so no unlock is due.
    if (VnGpuFailed(pSurface->LockRect(&locked, nullptr, VnGpuLock_ReadOnly))) return false;
    const uint8_t* pRow = static_cast<const uint8_t*>(locked.m_pBits);
    // The step is the pitch, but only width * 4 bytes are copied, so row padding stays out of the
    // file.
    for (uint32_t y = 0; y < pSurface->GetHeight(); ++y, pRow += locked.m_iPitch) {
        rOut.insert(rOut.end(), pRow, pRow + pSurface->GetWidth() * 4);
    }
    pSurface->UnlockRect();
    return true;
}

} // namespace

VnGpuResult VnGpuTextureWriter::Save(const char* pcPath, VnGpuImageFileFormat eFileFormat, VnGpuBaseTexture* pTexture)
{
    if (!pcPath || !pTexture) return VnGpuErr_InvalidCall;
    VnGpuFormat eFormat = pTexture->GetFormat();
    // Both accepted formats take four bytes per pixel, which AppendPixels counts on.
    if (eFormat != VnGpuFmt_A8R8G8B8 && eFormat != VnGpuFmt_X8R8G8B8) return VnGpuErr_NotAvailable;
    bool bCube = pTexture->GetType() == VnGpuRType_CubeTexture;
    uint32_t uiW = pTexture->GetWidth(), uiH = pTexture->GetHeight();
    std::vector<uint8_t> bytes;
    if (eFileFormat == VnGpuImageFile_Tga) {
        if (bCube) return VnGpuErr_NotAvailable;
        // Uncompressed true-colour, 32 bits, 8 alpha bits, top-left origin.
        const uint8_t aHeader[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        bytes.assign(aHeader, aHeader + 12);
        Put16(bytes, uiW);
        Put16(bytes, uiH);
        bytes.push_back(32);
        bytes.push_back(0x28);
        if (!AppendPixels(bytes, pTexture->PeekSurface(0, 0))) return VnGpuErr_InvalidCall;
    } else if (eFileFormat == VnGpuImageFile_Dds) {
        Put32(bytes, 0x20534444u); // "DDS "
        // Header size without the four magic bytes: 28 up to the level count, 44 reserved, 32 of
        // pixel format and 20 of caps make 124.
        Put32(bytes, 124);
        Put32(bytes, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000); // caps, height, width, pitch, pixel format
        Put32(bytes, uiH);
        Put32(bytes, uiW);
        // Pitch of the packed rows AppendPixels emits, not of the locked surface: a width of 256
        // gives 1024.
        Put32(bytes, uiW * 4);
        Put32(bytes, 0); // depth
        Put32(bytes, 1); // levels
        for (int i = 0; i < 11; ++i) Put32(bytes, 0);
        Put32(bytes, 32);                                           // pixel format record
        Put32(bytes, eFormat == VnGpuFmt_A8R8G8B8 ? 0x41u : 0x40u); // RGB, with alpha
        Put32(bytes, 0);
        Put32(bytes, 32);
        Put32(bytes, 0x00FF0000u);
        Put32(bytes, 0x0000FF00u);
        Put32(bytes, 0x000000FFu);
        // Without alpha both this mask and the alpha flag above are zero, so readers ignore the
        // fourth byte.
        Put32(bytes, eFormat == VnGpuFmt_A8R8G8B8 ? 0xFF000000u : 0u);
        Put32(bytes, bCube ? (0x1000u | 0x8u) : 0x1000u); // texture, complex for a cube
        Put32(bytes, bCube ? 0xFE00u : 0u);               // all six faces
        Put32(bytes, 0);
        Put32(bytes, 0);
        Put32(bytes, 0);
        for (uint32_t uiFace = 0; uiFace < (bCube ? 6u : 1u); ++uiFace) {
            if (!AppendPixels(bytes, pTexture->PeekSurface(uiFace, 0))) return VnGpuErr_InvalidCall;
        }
    } else {
        return VnGpuErr_NotAvailable;
    }
    FILE* pFile = std::fopen(pcPath, "wb");
    if (!pFile) {
        VnGpuMessage("gpu: texture file \"%s\" cannot be written", pcPath);
        return VnGpuErr_Fail;
    }
    bool bOk = std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; it can also fail
    // itself, when the last buffered bytes are flushed.
    bOk = std::fclose(pFile) == 0 && bOk;
    return bOk ? VnGpu_OK : VnGpuErr_Fail;
}
