// The stealth radar as a node pair: VnDefHudRadar (VAHR) carries the tuning and
// the drawing material, VnSgHudRadar (VAHr) draws in the scene's render pass.
// While the hero sneaks, each foe within range shows as a marker on a ring
// around the screen's centre, in its direction as seen from the camera,
// coloured by its alert level (VnHudRadarDot.h does the marker's arithmetic).
// A level that wants the radar places an instance of a radar definition.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgNode.h"
#include "game/ui/VnHudRadarDot.h"

class VnDefMaterialNode;

class VnDefHudRadar : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefHudRadar)

public:
    ~VnDefHudRadar() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
    // The material goes; it is made again at the next draw.
    int Reset() override;
    // Made on first use: the 2D textured material with additive blending; null without a material manager.
    VnDefMaterialNode* GetMaterial();

    VnHudRadarTuning m_tuning;

private:
    VnNodeRef m_material;
};

class VnSgHudRadar : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgHudRadar)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Render() override;
    // One marker for a target at p in radar space; false when nothing was drawn.
    bool DrawDot(const VnVector4& p, uint32_t uiLevel);
    VnDefHudRadar* GetRadarDefinition() const;
};
