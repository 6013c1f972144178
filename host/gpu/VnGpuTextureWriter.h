// Writes a texture to a file for debugging dumps, as the original API's
// texture saver does: a 2D texture's top level as a 32-bit TGA, a cube
// texture's six top-level faces as a DDS file.
#pragma once

#include "host/gpu/VnGpuResource.h"
#include "host/gpu/VnGpuTypes.h"

enum VnGpuImageFileFormat : uint32_t
{
    VnGpuImageFile_Tga = 2,
    VnGpuImageFile_Dds = 4,
};

class VnGpuTextureWriter
{
public:
    // 32-bit colour formats only (A8R8G8B8, X8R8G8B8); anything else answers VnGpuErr_NotAvailable.
    static VnGpuResult Save(const char* pcPath, VnGpuImageFileFormat eFileFormat, VnGpuBaseTexture* pTexture);
};
