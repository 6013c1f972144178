// The steady arc effects: the arc strip (a camera-facing ribbon along a curve
// through four target nodes) and the arc cylinder (an eight-sided tube along
// a curve in the node's own space, a render node).
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/world/VnSfxArcs.h"
#include "effects/world/VnSfxRibbonLook.h"
#include "effects/world/VnSgSfxLightning.h"
#include "render/scene/entities/VnRenderNode.h"

class VnSgSfxArcCylinderNode;

class VnDefSfxArcStripNode : public VnDefTransformNode, public VnSfxRibbonLook, public VnSfxTargetNames
{
    VN_DECLARE_TYPE(VnDefSfxArcStripNode)

public:
    ~VnDefSfxArcStripNode() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
    // The material named by StrMaterialUid, looked up once; null when there is none.
    VnNodeBase* GetMaterial();

    uint32_t m_uiColour = 0xFFFFFFFFu;
};

class VnSgSfxArcStripNode : public VnSgTransformNode, public VnSfxCurveTargets
{
    VN_DECLARE_TYPE(VnSgSfxArcStripNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int OnInit() override;
    int Reset() override;
    void DebugRender() override {}
    void Render() override;
    void Update() override;

    VnSfxArcStrip m_strip;
};

class VnDefSfxArcCylinderNode : public VnDefInstanceOf<VnSgSfxArcCylinderNode, VnDefRenderNode>
{
    VN_DECLARE_TYPE(VnDefSfxArcCylinderNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    VnVector4 m_vColour{1, 1, 1, 1};
    float m_fRadius = 1.0f;
    float m_fPinch = 1.0f;
};

class VnSgSfxArcCylinderNode : public VnSgRenderNode
{
    VN_DECLARE_TYPE(VnSgSfxArcCylinderNode)

public:
    int OnInit() override;
    // The centre line and the curve's control polygon, in the node's space.
    void DebugRender() override;
    void Render() override;
    void Update() override;

    VnSfxArcCylinder m_tube;
};
