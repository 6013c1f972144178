// Areas: cells of the world. An area is an entity that also carries fog and
// atmospheric scattering for everything drawn inside it, an optional list of
// portals to its neighbours and an optional sky-box behaviour. Each area's
// subtree updates as one job of the thread manager; an area with portals is
// not drawn by the ordinary traversal but by the portal walk when it is seen;
// lights scoped to the parent area register with the area being updated.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/object/VnManagerBase.h"
#include "render/core/VnFrustum.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/visibility/VnPortal.h"

class VnSgSceneNode;

inline constexpr int32_t VN_AREA_MANAGER_PRIORITY = -940;
// Our stored size of the area header (docs/formats.md, "Area header image").
inline constexpr uint32_t VN_DEF_AREA_HEADER_IMAGE_SIZE = 352;
// The most portals one area may carry.
inline constexpr uint32_t VN_AREA_MAX_PORTALS = 255;

class VnAreaManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnAreaManager)

public:
    VnAreaManager();
    ~VnAreaManager() override;

    static VnManagerBase* ms_pInstance;
    static VnAreaManager* GetInstance();

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Open() override { return 1; }
    // Every area's portals forget their areas, then the manager closes.
    int Close() override;

    // The first area whose world box holds the point (faces included), or null.
    void FindAreaAt(VnNodeRef& out, const VnVector4& point);
    // The same among enabled areas that have a parent.
    void FindActiveAreaAt(VnNodeRef& out, const VnVector4& point);
    // The area instances, in the manager's order.
    std::vector<VnSgAreaNode*> GetAreas();
};

class VnDefAreaNode : public VnDefEntityNode
{
    VN_DECLARE_TYPE(VnDefAreaNode)

public:
    VnDefAreaNode();
    ~VnDefAreaNode() override;

    // "FogNear", "FogFar", "FogMin", "FogMax", "FogColour".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // The portals go, then the entity definition's cleanup.
    void Cleanup() override;
    // A VnSgAreaNode set up as an entity instance, with the fog and
    // scattering copied.
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    uint32_t GetPortalCount() const { return static_cast<uint32_t>(m_Portals.size()); }
    VnPortal* GetPortal(uint32_t i) const { return i < m_Portals.size() ? m_Portals[i].get() : nullptr; }
    // Appends a portal over the four corners (set up here). Null, logged,
    // when the polygon is degenerate or not flat, or the area is full.
    VnPortal* AddPortal(const VnVector4 aCorners[4], const char* pcName);

    std::vector<std::unique_ptr<VnPortal>> m_Portals;
    uint32_t m_uiSpare = 0;
};

class VnSgAreaNode : public VnSgEntityNode
{
    VN_DECLARE_TYPE(VnSgAreaNode)

public:
    VnSgAreaNode();
    ~VnSgAreaNode() override;

    // "SkyBox".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Cameras owned by the area go, its portals forget it, then the ordinary unlink.
    int Unlink(int iRecursive, int iFlag) override;
    // Registers the area's portals; the transform node's own set-up is not run.
    int OnInit() override;
    // The subtree update as a job of the thread manager (run at once without workers).
    void UpdateTree(uint32_t uiMask) override;
    void RunJob(void* pContext) override;
    // Sky box, visibility (the portal walk), then drawing as a render node does.
    void RenderSubtree(uint32_t uiMask) override;
    // The drawing step alone, called by the portal walk.
    virtual void RenderThroughPortal(uint32_t uiMask);

    VnDefAreaNode* GetAreaDefinition() const;

    std::vector<VnFrustum> m_Frusta;
    uint32_t m_uiSpare = 0;
    uint32_t m_uiSkyBox = 0;

private:
    // Fog, scattering, lights and projectors around Render and the children.
    void DrawArea(uint32_t uiMask);

    uint32_t m_uiUpdateMask = 0;
    // The scene and the local scope current where the job was queued: the
    // job may run later, on a worker that has neither.
    VnSgSceneNode* m_pJobScene = nullptr;
    VnSgNode* m_pJobScope = nullptr;
};

class VnDefAreaHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnDefAreaHeader)

public:
    VnDefAreaHeader();
    // The definition with its portals (named by the "Portal %d" tracks), its
    // render flags, mesh, fog and scattering.
    int CreateDefNode() override;

    struct Corners
    {
        VnVector4 m_a[4];
    };
    std::vector<Corners> m_PortalCorners;
    uint32_t m_uiRenderDefFlags = VN_RDF_NORMAL_WINDOWS;
    VnFogSettings m_Fog;
    VnAtmosScatterSettings m_Scatter;
};

// The stored-image decoder of the area header.
void VnRegisterAreaHeaderDecoder();
