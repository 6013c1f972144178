// VnEntityManager (class id VETM): owns the entity definitions and instances,
// the mesh resources and the other entity-like types, and makes definitions,
// run-time meshes and dynamic streams for other subsystems.
#pragma once

#include <cstdint>
#include <memory>

#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnSceneRenderServices.h"

class VnDefEntityNode;
class VnDefRuntimeEntityNode;
class VnMeshStreamRing;
class VnKindListSet;
class VnResEntity;

inline constexpr uint32_t VN_ENTITY_MANAGER_OBJECT_SIZE = 176;
inline constexpr int32_t VN_ENTITY_MANAGER_PRIORITY = -930;

// While open it is the renderer's way to the meshes (the mesh part of the
// scene-render seam): drawing queued mesh commands and the device reset.
class VnEntityManager : public VnManagerBase, public VnSceneRenderServices
{
    VN_DECLARE_TYPE(VnEntityManager)

public:
    VnEntityManager();
    ~VnEntityManager() override;

    static VnManagerBase* ms_pInstance;
    static VnEntityManager* GetInstance();

    // Icon and category.
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Projectors on, reflectors updated every frame.
    int Open() override;
    int Close() override;

    // A new entity definition; with iWithResource a new mesh becomes its
    // resource, with iRegister it joins the definition list.
    virtual VnTNodeRef<VnDefEntityNode> CreateDefEntity(int iRegister, int iWithResource);
    // A run-time entity definition named "Fountain" whose mesh is dynamic.
    virtual VnTNodeRef<VnDefRuntimeEntityNode> CreateGeneratedMesh(int iRegister, int iWithResource);
    // A new, empty set of stream bindings by kind.
    virtual VnTNodeRef<VnKindListSet> CreateKindListSet();
    // A ring of uiBufferCount dynamic copies of stream 0 of a kind; the mesh
    // becomes dynamic. The caller owns the ring.
    virtual std::unique_ptr<VnMeshStreamRing> CreateDynamicStream(uint32_t uiKind, VnResEntity* pResource,
                                                                  uint32_t uiBufferCount);

    // --- the scene-render seam, its mesh part ---
    // The command's binding is the mesh's material state (VnMeshMaterialState)
    // and its batch the one section to draw (VnMeshSection), or null for all.
    void DrawMesh(VnNodeBase* pMesh, VnRenderCommand& rCommand) override;
    void ClearLastDrawnMesh() override;
    void ReleaseDeviceObjects() override;
    void RestoreDeviceObjects() override;
    void SetReflectors(uint32_t uiOn) override { m_uiEnableReflectors = uiOn; }

    // --- the scene-render seam, its shadow part: passed on to the shadow manager ---
    void GetShadowSettings(VnShadowSettings& out) override;
    void SetMaxShadowCasters(uint32_t uiCount) override;
    void SetShadowMapping(uint32_t uiOn) override;
    VnNodeBase* GetShadowMapTexture() override;
    void PreparePlayerView(VnNodeBase* pWindow) override;
    void BeginProjectedShadow(uint32_t uiIndex) override;
    void EndProjectedShadow(uint32_t uiIndex) override;
    VnNodeBase* GetProjectedShadowTexture(uint32_t uiIndex) override;

    // --- the scene-render seam, its light part: passed on to the light manager ---
    void ResetWindowLights() override;
    void PushLightRecord(const float* pfRecord) override;
    void PopLightRecord() override;
    void PushBoundsRecord(const float* pfRecord) override;
    void PopBoundsRecord() override;

    uint32_t m_uiEnableProjector = 0;     // "m_uiEnableProjector"
    uint32_t m_uiEnableReflectors = 0;    // "m_uiEnableReflectors"
    uint32_t m_uiReflectorUpdateFreq = 0; // "m_uiReflectorUpdateFreq"
};
