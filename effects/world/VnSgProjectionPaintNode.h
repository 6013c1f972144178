// The projection-paint node: brushes projected from projector cameras paint
// render textures laid out in a mesh's texture space. Each stage paints one
// target; strokes (Paint) are queued with a material from a program-wide pool,
// and each frame Render turns the pending clears and strokes into the frame's
// paint passes, in order, which the renderer draws before the main view.
//
// The pool holds 40 materials. A stroke keeps its own settings until it is
// drawn: when all 40 are held by strokes not yet drawn, Paint refuses (null,
// one message per node) instead of overwriting a waiting stroke's settings.
// Update removes only the strokes that Render has passed on, so a stroke made
// between a Render and the next Update waits for the next frame.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/Vn_TArray.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnSgNode.h"
#include "core/scene/VnSgSceneNode.h"
#include "render/core/VnCameraNode.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"

class VnMessage;
class VnSgProjectionPaintNode;

inline constexpr uint32_t VN_PAINT_POOL_SIZE = 40;
// The projection-paint program of the custom effect set.
inline constexpr uint32_t VN_SFX_PROJECTION_PAINT = 9;
// The command id that clears every stage.
inline constexpr uint32_t VN_PAINT_CLEAR_COMMAND = 256;

struct VnProjectionPaintStage
{
    int32_t m_iLayer = 0;
    VnTNodeRef<VnDefMaterialNode> m_material;
    VnTNodeRef<VnDefTextureNode> m_target;
    VnTNodeRef<VnDefTextureNode> m_brush;
    VnTNodeRef<VnSgCameraNode> m_camera;
    int32_t m_iBrushKind = 0;
    VnTNodeRef<VnSgNode> m_instance;
    VnTNodeRef<VnSgSceneNode> m_scene;
    // Holds the scene; the paint passes draw this list.
    Vn_TArray<VnSgNode*> m_aSceneList{1};
    int32_t m_iPaintRequest = 0;
    uint32_t m_uiClearColour = 0;
    VnVector4 m_vBrushColour{1.0f, 1.0f, 1.0f, 1.0f};
    VnVector4 m_vScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    int32_t m_iClearRequest = 0;
    float m_fRotation = 0.0f;
    uint32_t m_uiAngleFalloff = 1;
};

// One queued stroke. The material is the pool's (held here while queued).
struct VnProjectionPaintRequest
{
    uint32_t m_uiStage = 0;
    VnTNodeRef<VnSgCameraNode> m_camera;
    VnTNodeRef<VnDefMaterialNode> m_material;
};

// One pass of a frame: a clear of the stage's target, or a paint into it with
// the camera and material (the stage's own when the pass is the stage's paint request).
struct VnProjectionPaintPass
{
    bool m_bClear = false;
    uint32_t m_uiStage = 0;
    uint32_t m_uiClearColour = 0;
    VnDefTextureNode* m_pTarget = nullptr;
    VnSgCameraNode* m_pCamera = nullptr;
    VnDefMaterialNode* m_pMaterial = nullptr;
    Vn_TArray<VnSgNode*>* m_pScenes = nullptr;
};

// What InitStageRenderTexture makes of a source size, a layer kind and the asked size and flags.
struct VnPaintTargetPlan
{
    uint32_t m_uiWidth = 256;
    uint32_t m_uiHeight = 256;
    uint32_t m_uiFlags = 1;
    int32_t m_iBrushKind = 0;
};

class VnDefProjectionPaintNode : public VnDefInstanceOf<VnSgProjectionPaintNode, VnDefNode>
{
    VN_DECLARE_TYPE(VnDefProjectionPaintNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
};

class VnSgProjectionPaintNode : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgProjectionPaintNode)

public:
    ~VnSgProjectionPaintNode() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int OnInit() override { return 1; }
    void Update() override;
    void Render() override;
    void DebugRender() override;
    void OnMessage(VnMessage& message) override;

    // Paints the layers of the material that the mask names (bit i: layer i,
    // those at or past its layer count ignored), one stage each, through a copy
    // of the definition drawn with the material. Returns the display material:
    // a copy of the material whose painted layers show the stages' targets;
    // null, with nothing changed, when an argument is null or 0.
    VnTNodeRef<VnDefMaterialNode> SetupEntityPaint(VnDefNode* pDefinition, VnDefMaterialNode* pMaterial,
                                                   uint32_t uiLayerMask, uint32_t uiWidth, uint32_t uiHeight,
                                                   uint32_t uiFlags);
    // The definition the entity stages draw (null before SetupEntityPaint).
    VnDefNode* GetPaintSource() const { return m_paintSource.Get(); }
    uint32_t GetStageCount() const { return static_cast<uint32_t>(m_aStages.size()); }
    VnProjectionPaintStage* GetStage(uint32_t uiIndex);
    // A stage painting the target through a copy of a mesh instance (which it takes as its
    // own); the index, or -1 when either is null.
    int32_t AddInstanceStage(VnTNodeRef<VnSgNode> instance, VnTNodeRef<VnDefTextureNode> target);
    // A stage painting a target of the size (0: 256) through an instance of the definition;
    // the index, or -1 when the definition is null. Without a device the target stays null.
    int32_t AddDefinitionStage(VnTNodeRef<VnDefNode> definition, uint16_t usWidth, uint16_t usHeight);
    void RequestClear(uint32_t uiIndex);
    // Queues a stroke with the camera (null: the stage's) and returns the pool material it will be
    // drawn with (not counted for the caller); null when nothing was queued.
    VnDefMaterialNode* Paint(uint32_t uiIndex, VnTNodeRef<VnSgCameraNode> camera);

    // The target a stage would get for a source of the size (0 x 0: none), a layer kind and the asked size and flags.
    static VnPaintTargetPlan PlanTarget(uint32_t uiSourceWidth, uint32_t uiSourceHeight, uint32_t uiKind,
                                        uint32_t uiWidth, uint32_t uiHeight, uint32_t uiFlags,
                                        int32_t iCurrentBrushKind);
    // The stage's brush, colours, placement and projector into the material's constants.
    void SetupMaterialConstants(uint32_t uiIndex, VnDefMaterialNode* pMaterial, const VnSgCameraNode* pCamera);
    // The stage's projection material: the paint program, blending and its four constants.
    void SetupStageMaterial(VnProjectionPaintStage& stage);

    // This frame's passes (filled by Render, in drawing order).
    const std::vector<VnProjectionPaintPass>& GetPasses() const { return m_aPasses; }
    uint32_t GetRequestCount() const { return static_cast<uint32_t>(m_aRequests.size()); }

    // Pool materials held by queued strokes of every node.
    static uint32_t PoolInUse();
    static uint32_t PoolCount();

private:
    void ReleaseAll();
    // The stage's own scene "<node>_Scene", its scene list, and the instance placed at its origin under it.
    void MakeStageScene(VnProjectionPaintStage& stage);
    // The instance at the origin, drawing with the stage material, its pending reset run.
    static void PlaceInstance(VnSgNode* pInstance, VnDefMaterialNode* pMaterial);
    // The stage's target, sized and filtered after the source texture when there is one.
    void InitStageRenderTexture(VnProjectionPaintStage& stage, VnDefTextureNode* pSource, uint32_t uiKind,
                                uint32_t uiWidth, uint32_t uiHeight, uint32_t uiFlags);
    void ClearStage(uint32_t uiIndex);
    void RenderStage(uint32_t uiIndex, VnSgCameraNode* pCamera, VnDefMaterialNode* pMaterial);

    VnTNodeRef<VnDefNode> m_paintSource;
    std::vector<VnProjectionPaintStage*> m_aStages;
    std::vector<VnProjectionPaintRequest> m_aRequests;
    std::vector<VnProjectionPaintPass> m_aPasses;
    // How many requests (from the front) the last Render passed on; Update removes those.
    uint32_t m_uiRendered = 0;
};
