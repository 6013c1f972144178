// The texture manager: creates textures by name and size, keeps every texture
// node in its definition list, owns the two null textures that stand in for
// missing ones and the per-stage record of what was bound, and tracks the
// device textures of the default pool so that they can be released before a
// device reset and made again after it.
#pragma once

#include <cstdint>
#include <list>

#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "render/materials/VnTextureDevice.h"
#include "render/materials/VnTextureManagerServices.h"

class VnDefTextureNode;
class VnResTexture;
class VnResTextureBase;

constexpr uint32_t VN_TEXTURE_MANAGER_OBJECT_SIZE = 0;
constexpr int32_t VN_TEXTURE_MANAGER_PRIORITY = -950;
constexpr uint32_t VN_NULL_TEXTURE_SIZE = 16;
// Editor icon of the texture types.
inline constexpr const char* VN_TEXTURE_ICON = "Icons/VnTextureNode.bmp";

class VnTextureManagerBase : public VnManagerBase
{
    VN_DECLARE_TYPE(VnTextureManagerBase)

public:
    VnTextureManagerBase();
    ~VnTextureManagerBase() override;

    // Makes the null textures.
    int OnInit() override;
    // Releases both null textures.
    void Cleanup() override;

    // A new texture node (kind 1: with a new empty resource), in the
    // definition list, counted in out.
    virtual int CreateTextureNode(VnTNodeRef<VnDefTextureNode>& out, uint32_t uiKind);
    // A texture of that size, flags and levels, filled from the pixels when
    // they are given (and it is no render target), wrapped in a new node of
    // that name; out is empty when the device texture cannot be made (the
    // resource is then deleted). pResource: use this resource instead of a new one.
    virtual int CreateRenderTexture(VnTNodeRef<VnDefTextureNode>& out, const char* pcName, uint32_t uiWidth,
                                    uint32_t uiHeight, uint32_t uiFlags, uint32_t uiMips, const void* pPixels,
                                    VnResTexture* pResource);
    // Forgets what every stage holds and unbinds every stage that holds a texture.
    virtual int UnbindAllTextures();

    // The first other texture node whose resource has the same memory size and
    // content id (and the same pixel bytes) and is not queued for deletion;
    // searched under the list lock, as the loader thread calls it.
    int FindSharedTexture(VnTNodeRef<VnDefTextureNode>& out, const VnResTexture* pResource);
    // The same search answering the resource.
    int FindSameTexture(VnNodeRef& out, const VnResTexture* pResource);

    VnDefTextureNode* GetNullWhite() const { return m_nullWhite.Get(); }
    VnDefTextureNode* GetNullBlack() const { return m_nullBlack.Get(); }

    // Per-stage record of the node and resource last bound.
    VnDefTextureNode* m_apStageNode[VN_TEXTURE_STAGES] = {};
    VnResTextureBase* m_apStageResource[VN_TEXTURE_STAGES] = {};
    // A resource that goes is forgotten by the stage records.
    void ForgetResource(const VnResTextureBase* pResource);

    float m_fGlobalMipMapBias = 0.0f;
    bool m_bAnisotropicMagnification = false;
    uint32_t m_uiTextureQualityBias = 0;

protected:
    uint32_t m_auiWhitePixels[VN_NULL_TEXTURE_SIZE * VN_NULL_TEXTURE_SIZE];
    uint32_t m_auiBlackPixels[VN_NULL_TEXTURE_SIZE * VN_NULL_TEXTURE_SIZE];
    VnTNodeRef<VnDefTextureNode> m_nullWhite;
    VnTNodeRef<VnDefTextureNode> m_nullBlack;
};

class VnTextureManager : public VnTextureManagerBase
{
    VN_DECLARE_TYPE(VnTextureManager)

public:
    VnTextureManager();
    ~VnTextureManager() override;
    static VnManagerBase* ms_pInstance;
    // The registered singleton, else the one open now.
    static VnTextureManager* GetInstance();

    // Null textures, then the device's anisotropic magnification.
    int OnInit() override;
    // Null textures, then the default-pool list.
    void Cleanup() override;
    int Open() override;
    int Close() override;

    // The device-reset pair: every default-pool resource gives up its device
    // textures; afterwards each is made again (the list ends up reversed, and
    // render targets lose their contents).
    void ReleaseDeviceTextures();
    void RecreateDeviceTextures();

    // The default-pool list (render targets and dynamic textures).
    void AddToDefaultPool(VnResTexture* pResource);
    void RemoveFromDefaultPool(VnResTexture* pResource);
    void ReplaceInDefaultPool(VnResTexture* pOld, VnResTexture* pNew);
    const std::list<VnResTexture*>& GetDefaultPool() const { return m_defaultPool; }
    // What the libraries below see of the manager while it is open.
    VnTextureManagerServices& GetServices() { return m_services; }

private:
    VnTextureManagerServices m_services{*this};
    std::list<VnResTexture*> m_defaultPool;
    static VnTextureManager* ms_pOpen;
};

// UnbindAllTextures of the texture manager; nothing without one.
void VnUnbindAllTextures();
