// Custom textures: the named rectangles of a package's texture pages that UI
// elements show (sprites, button faces, glyph pages). Pages and rectangles
// come from the package's "PTEX" chunks; each page becomes one engine texture
// and each rectangle one record found by its id (the hash of its name).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/object/VnNodeRef.h"
#include "render/materials/VnDefTextureNode.h"

struct SiffChunk;

// A page descriptor of a PTEX chunk after its DDS image passed the checks.
struct PtexPage
{
    const uint8_t* pImage = nullptr; // the DDS file image inside the payload
    uint32_t uiWidth = 0;
    uint32_t uiHeight = 0;
    uint32_t uiFourCc = 0;     // 0 for uncompressed 32-bit pixels
    uint32_t uiFlags = 0;      // texture flags for the texture manager
    uint32_t uiFormatBits = 0; // bits set in the resource's format word
};
struct PtexEntry
{
    uint32_t uiId;
    float afUv[8];
    uint32_t uiPage; // index among the chunk's pages (checked)
};
struct PtexChunkData
{
    std::vector<PtexPage> aPages;
    std::vector<PtexEntry> aEntries;
};

struct CustomTexturePage
{
    VnTNodeRef<VnDefTextureNode> texture;
    uint32_t uiWidth = 0;
    uint32_t uiHeight = 0;
    const uint8_t* pImage = nullptr; // identifies the page when its chunk leaves
};

struct CustomTexture
{
    VnTNodeRef<VnDefTextureNode> texture; // the page's texture (none without a device)
    uint32_t uiId = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0, u2 = 0, v2 = 0, u3 = 0, v3 = 0;
    uint32_t uiPageIndex = 0;
    uint32_t uiPageWidth = 0;
    uint32_t uiPageHeight = 0;
};

// Id -> texture pairs sorted by id (unsigned), growing and shrinking by 1024 entries.
class CustomTextureTable
{
public:
    static constexpr uint32_t STEP = 1024;
    CustomTextureTable() = default;
    CustomTextureTable(const CustomTextureTable&) = delete;
    CustomTextureTable& operator=(const CustomTextureTable&) = delete;
    ~CustomTextureTable();

    int Find(uint32_t uiId) const;
    bool Add(uint32_t uiId, CustomTexture* pTexture);
    bool Remove(uint32_t uiId);
    CustomTexture* Get(uint32_t uiId) const;
    uint32_t GetCount() const { return m_uiCount; }
    uint32_t GetCapacity() const { return m_uiCapacity; }
    CustomTexture* GetAt(uint32_t i) const { return m_pEntries[i].pTexture; }
    // Deletes every texture record and frees the storage.
    void DeleteAll();

private:
    struct Entry
    {
        uint32_t uiId;
        CustomTexture* pTexture;
    };
    void Reallocate(uint32_t uiCapacity);
    Entry* m_pEntries = nullptr;
    uint32_t m_uiCount = 0;
    uint32_t m_uiCapacity = 0;
};

class CustomTextureManager
{
public:
    CustomTextureManager() = default;
    CustomTextureManager(const CustomTextureManager&) = delete;
    CustomTextureManager& operator=(const CustomTextureManager&) = delete;
    virtual ~CustomTextureManager();

    // Pages become textures, entries join the table (an id already present keeps its first texture).
    virtual void AddFromChunk(const SiffChunk& chunk);
    virtual void RemoveFromChunk(const SiffChunk& chunk);
    // The package's texture of the id, else the manager-wide one, else null.
    virtual CustomTexture* GetById(uint32_t uiId) const;
    virtual void SetGpuData(const void* pData, const char*, size_t) { m_pGpuData = pData; }

    const CustomTextureTable& GetTable() const { return m_table; }
    const std::vector<std::unique_ptr<CustomTexturePage>>& GetPages() const { return m_pages; }
    const void* GetGpuData() const { return m_pGpuData; }

private:
    CustomTextureTable m_table;
    std::vector<std::unique_ptr<CustomTexturePage>> m_pages;
    const void* m_pGpuData = nullptr;
};

// The manager-wide table (the UI-tool manager's), consulted after a package's own.
CustomTextureTable& TolvarGlobalCustomTextures();

class SiffPackage;
// True when the manager-wide table or the package knows the id.
bool TolvarCustomTextureExists(const SiffPackage* pPackage, uint32_t uiId);
