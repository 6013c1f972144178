// VnSgSceneNode: the root of everything that is drawn. While a scene updates
// its subtree it is the scene-graph manager's current scene, so that lights
// and projectors below it append themselves to its light list (list A) and
// projector list (list B). While it renders, it pushes its fog and scattering
// settings, its lights and its projectors on the light manager's and the
// projector manager's stacks and pops them afterwards, so settings nest: the
// innermost scene, render node or area that pushed its own is in force.
#pragma once

#include <cstdint>

#include "core/object/VnNodeRef.h"
#include "core/scene/VnFogSettings.h"
#include "core/scene/VnSgNode.h"

// The stored size kept in the type record.
constexpr uint32_t VN_SG_SCENE_NODE_OBJECT_SIZE = 352;

class VnSgSceneNode : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgSceneNode)

public:
    VnSgSceneNode();

    // --- node operations overridden ---
    // The fog and scattering attributes
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Releases the registered projectors, then the instance Cleanup
    void Cleanup() override;
    // Leaves every window first; the instance Unlink always detaches (flag 1)
    int Unlink(int iRecursive, int iFlag) override;
    // Nothing
    void DebugRender() override {}
    // Nothing
    void Render() override {}
    // ScenePreRender on every registered projector, including those added meanwhile
    void Update() override;
    // Fog, scattering, lights and projectors around the render walk of the subtree
    void RenderSubtree(uint32_t uiMask) override;
    // The update walk of the subtree with this scene as the current scene
    void UpdateTree(uint32_t uiMask) override;
    // Pushes the settings in force and appends the scene's lights
    void BeginRender() override;
    // Pops what BeginRender pushed and restores the active-light lists
    void EndRender() override;
    // Pushes the enabled projectors of the projector list while the stack has room
    void PushProjectors() override;
    // Restores the projector stack's top
    void PopProjectors() override;

    // --- lights and projectors ---
    // Lights and projectors found under the scene during this frame's update.
    void AddLight(VnNodeBase* pLight) { m_aListA.Add(pLight); }
    void AddProjector(VnNodeBase* pProjector) { m_aListB.Add(pProjector); }
    uint32_t GetLightCount() const { return m_aListA.GetCount(); }
    uint32_t GetProjectorCount() const { return m_aListB.GetCount(); }
    // Projector nodes register once, counted; Update calls their ScenePreRender every frame.
    void RegisterProjector(VnNodeBase* pProjector) { m_registeredProjectors.Add(pProjector); }
    VnNodeRefList& GetRegisteredProjectors() { return m_registeredProjectors; }

    VnFogSettings m_fog;
    VnAtmosScatterSettings m_scatter;

private:
    VnNodeRefList m_registeredProjectors;
    // Saved by BeginRender / PushProjectors, restored by EndRender / PopProjectors.
    uint32_t m_uiSavedFirstLightEnd = 0;
    uint8_t m_uiSavedSecondLightCount = 0;
    uint32_t m_uiSavedProjectorTop = 0;
};

// The fog and scattering attributes that scene definitions and scene instances
// both declare, bound to the given records.
void VnDeclareSceneSettingsAttributes(VnAttribute* pTable, VnFogSettings* pFog, VnAtmosScatterSettings* pScatter);
