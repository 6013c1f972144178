// VnSceneGraphManager: owns the scenes. At start-up it creates the two root
// scenes, "VnDefaultScene" (the world, drawn by the default window) and
// "OverlayScene" (screen overlays, drawn by the overlay window), and it creates
// further scenes on request. During a scene's update it names that scene as
// the current scene, and area nodes name themselves as the current area, so
// that lights and projectors know where they belong.
#pragma once

#include <cstdint>

#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"

class VnSgNode;
class VnSgSceneNode;

constexpr int32_t VN_SCENE_GRAPH_MANAGER_PRIORITY = -945;

// The stored size kept in the manager's type record.
constexpr uint32_t VN_SCENE_GRAPH_MANAGER_OBJECT_SIZE = 216;

class VnSceneGraphManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnSceneGraphManager)

public:
    VnSceneGraphManager();
    // Releases the preview, overlay and default scenes, in that order.
    ~VnSceneGraphManager() override;

    // --- operations overridden ---
    // Icon and category
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Unlinks and releases the overlay and default scenes, then the manager Cleanup
    void Cleanup() override;
    // Creates the two root scenes and hands them to their windows
    int OnInit() override;

    // --- scene-graph manager operations ---
    // A new, unnamed scene in out (one count there), registered in the
    // instance list; it belongs to no window until someone adds it to one.
    virtual VnTNodeRef<VnSgSceneNode>& CreateSceneNode(VnTNodeRef<VnSgSceneNode>& out);
    // The node becomes the default scene's first child
    virtual void AddToDefaultScene(VnSgNode* pNode);
    // The node becomes the preview scene's first child; 0 while no preview
    // scene exists (nothing in the engine makes one; a tool may set it).
    int PreviewNode(VnSgNode* pNode);

    // --- fields ---
    VnSgSceneNode* GetDefaultScene() const { return m_defaultScene.Get(); }
    VnSgSceneNode* GetOverlayScene() const { return m_overlayScene.Get(); }
    VnSgSceneNode* GetPreviewScene() const { return m_previewScene.Get(); }
    void SetPreviewScene(VnSgSceneNode* pScene);
    // The scene whose subtree is being updated; null outside a scene's UpdateTree.
    // Both are the calling thread's own: area subtrees update as parallel jobs.
    VnSgSceneNode* GetCurrentScene() const { return ms_pCurrentScene; }
    void SetCurrentScene(VnSgSceneNode* pScene) { ms_pCurrentScene = pScene; }
    // Set by area nodes around the update of their children.
    VnSgNode* GetCurrentArea() const { return ms_pCurrentArea; }
    void SetCurrentArea(VnSgNode* pArea) { ms_pCurrentArea = pArea; }

    // While not 0 the root scene pass is skipped (a debug switch).
    uint32_t m_uiScenePassSuspend = 0;

    // The manager variable of the registry (the singleton while the registry is instantiated).
    inline static VnManagerBase* ms_pInstance = nullptr;
    static VnSceneGraphManager* GetInstance() { return static_cast<VnSceneGraphManager*>(ms_pInstance); }

private:
    VnTNodeRef<VnSgSceneNode> m_defaultScene;
    VnTNodeRef<VnSgSceneNode> m_overlayScene;
    VnTNodeRef<VnSgSceneNode> m_previewScene;
    inline static thread_local VnSgSceneNode* ms_pCurrentScene = nullptr;
    inline static thread_local VnSgNode* ms_pCurrentArea = nullptr;
};
