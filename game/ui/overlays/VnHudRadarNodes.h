// The stealth radar as a node pair: VnDefHudRadar (VAHR) carries the tuning and
// the drawing material, VnSgHudRadar (VAHr) draws in the scene's render pass.
// While the hero sneaks, each foe and vine within range shows as a marker on a ring
// around the screen's centre, in its direction as seen from the camera,
// coloured by its alert level (VnHudRadarDot.h does the marker's arithmetic).
// A level that wants the radar places an instance of a radar definition.
#pragma once

#include <cstdint>
#include <vector>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnSgNode.h"
#include "game/ui/overlays/VnHudRadarDot.h"

class VnDefMaterialNode;
class VnManagerBase;

// One marker to draw: the target's position in radar space and its level (0 green, 1 amber, 2 red).
struct VnHudRadarTarget
{
    VnVector4 m_position;
    uint32_t m_uiLevel = 0;
};

class VnSgHudRadar;

class VnDefHudRadar : public VnDefInstanceOf<VnSgHudRadar, VnDefNode>
{
    VN_DECLARE_TYPE(VnDefHudRadar)

public:
    ~VnDefHudRadar() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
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
    // World to radar space: origin at the player, z horizontal from the camera towards the player, y up.
    static bool MakeRadarSpace(const VnVector4& player, const VnVector4& camera, VnMatrix44& toRadar);
    // The manager's live foes and the props its provider names (the vines), in list order, in radar space.
    static void CollectTargets(VnManagerBase& manager, const VnMatrix44& toRadar, std::vector<VnHudRadarTarget>& out);
    VnDefHudRadar* GetRadarDefinition() const;
};
