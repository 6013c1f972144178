// The follow-spline node flies along a cubic Bezier curve of four control
// points over FlightTime seconds once triggered: it can carry an instance of
// another definition along the curve (optionally turned to face along it),
// draw a short camera-facing ribbon behind the moving point, and create a
// further instance where the flight ends. With "Tracer" the control points are
// gathered at the start from the node's first four children and the scene
// nodes the definition names, each with an optional random offset.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"

class VnDefMaterialNode;
class VnSgFollowSplineNode;

// The bits of the definition's "m_uiFlags".
enum VnFollowSplineFlag : uint32_t
{
    VN_FOLLOW_TRACER = 1u << 0,
    VN_FOLLOW_SPAWN = 1u << 1,
    VN_FOLLOW_SPEED_COMPENSATION = 1u << 2,
    VN_FOLLOW_DISABLE_SPAWNED_AT_END = 1u << 3,
    VN_FOLLOW_CLEANUP_SPAWNED_AT_END = 1u << 4,
    VN_FOLLOW_END_SPAWN = 1u << 5,
    VN_FOLLOW_END_SPAWN_CLEANUP = 1u << 6,
    VN_FOLLOW_ORIENT_SPAWN = 1u << 7,
};

class VnDefFollowSplineNode : public VnDefInstanceOf<VnSgFollowSplineNode, VnDefTransformNode>
{
    VN_DECLARE_TYPE(VnDefFollowSplineNode)

public:
    ~VnDefFollowSplineNode() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Drops what was resolved and forgets the names and radii.
    void Cleanup() override;

    // Looks up every named node not yet held; a miss is tried again at the next start.
    void ResolveReferences();
    VnDefMaterialNode* GetTracerMaterial();
    bool HasFlag(uint32_t uiFlag) const { return (m_uiFlags & uiFlag) != 0; }
    VnSgTransformNode* GetControlNode(uint32_t i) const;

    uint32_t m_uiFlags = 0;
    uint32_t TracerCol = 0x80808080u;
    float TracerThickness = 1.0f;
    float TracerLength = 1.0f;
    VnString TracerMaterial;
    VnString SpawnDefUid;
    VnString EndSpawnDefUid;
    float EndSpawnCleanupWait = 1.0f;
    VnString m_asControlUid[4];
    float m_afRandRadius[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float FlightTime = 1.0f;

    VnNodeRef m_aControlNode[4];
    VnNodeRef m_spawnDef;
    VnNodeRef m_endSpawnDef;
    VnNodeRef m_tracerMaterial;
};

class VnSgFollowSplineNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgFollowSplineNode)

public:
    ~VnSgFollowSplineNode() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int Reset() override;
    void DebugRender() override;
    void Render() override;
    void Update() override;
    int Trigger() override;

    // Begins a flight; false (with one message) when it cannot fly.
    bool Start();
    // One update's advance by the node time dt.
    void Advance(float dt);
    VnVector4 Curve(float t) const;
    // The twelve ribbon vertices seen from the eye E.
    void BuildRibbon(const VnVector4& E);
    bool IsRunning() const { return m_bRunning; }

    uint32_t IgnoreDefControlPoints = 0;
    VnVector4 m_aCP[4];
    float m_fT = 0.0f;
    float m_fSpeed = 1.0f;
    bool m_bRunning = false;
    float m_fEndCountdown = 0.0f;
    VnVector4 m_aQ[5];
    VnVector4 m_aRibbon[12];
    VnNodeRef m_carried;
    VnNodeRef m_endInstance;

private:
    const VnDefFollowSplineNode* Def() const;
    void Drop(VnNodeRef& instance);
    void EndFlight();
    void Carry(const VnVector4& pos);
};
