// Splines as nodes: a spline (a path in the editor) is a transform node whose
// enabled way-point children give it twelve curves: for each of the four
// curve kinds one through the way points' positions, one through the points a
// unit ahead along their Z axes (forward targets) and one through the points a
// unit along their Y axes (up targets). Sampling the three curves of the
// current kind at one fraction gives a position, a look-at target and an up
// target with the way points' fields of view. The spline manager owns the
// spline node types.
#pragma once

#include <cstdint>

#include "anim/VnSplineCurve.h"
#include "core/memory/VnSpinLock.h"
#include "core/object/VnManagerBase.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"

// Editor command codes of the way-point tools.
inline constexpr uint32_t VN_SPLINE_COMMAND_ADD_AT_PICK = 73;
inline constexpr uint32_t VN_SPLINE_COMMAND_ADD_FROM_CAMERA = 40;

// What the way-point tools need of the editor, the overlay and the camera
// manager, which are built above the animation library: installed by the
// program (or a test); without one the tools do nothing.
class VnSplineEditorHost
{
public:
    virtual ~VnSplineEditorHost() = default;
    // Seconds of the performance counter.
    virtual double GetSeconds() = 0;
    // The debug overlay's pick flag.
    virtual bool HasPick() = 0;
    virtual void ClearPick() = 0;
    // The debug camera's world matrix, fields of view and near and far
    // distances; false without a debug camera.
    virtual bool GetDebugCamera(VnMatrix44& world, float& fFovX, float& fFovY, float& fNearZ, float& fFarZ) = 0;
    // Files the node in the project being edited.
    virtual void FileInCurrentProject(VnNodeBase* pNode) = 0;

    static VnSplineEditorHost* GetInstance();
    // Installs the host (null takes it out); answers the previous one.
    static VnSplineEditorHost* Set(VnSplineEditorHost* pHost);
};

class VnSplineManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnSplineManager)

public:
    inline static VnManagerBase* ms_pInstance = nullptr;
    // Icons and the category "Gfx".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
};

class VnSgSplineNode;
class VnSgSplineElementNode;

class VnDefSplineNode : public VnDefInstanceOf<VnSgSplineNode, VnDefTransformNode>
{
    VN_DECLARE_TYPE(VnDefSplineNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
};

class VnDefSplineElementNode : public VnDefInstanceOf<VnSgSplineElementNode, VnDefTransformNode>
{
    VN_DECLARE_TYPE(VnDefSplineElementNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
};

class VnSgSplineElementNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgSplineElementNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Local time 0, then the transform node's reset.
    int Reset() override;
    // The axes of its local matrix.
    void DebugRender() override;
    // The transform node's, then the parent spline rebuilds.
    void OnChanged(VnNodeBase* pSource) override;

    // Places the way point at the matrix ("Translate" and "Rotation" with it).
    void PlaceAt(const VnMatrix44& matrix);

    float m_fFovX = 60.0f;           // "m_fFovX"
    float m_fFovY = 60.0f;           // "m_fFovY"
    float m_fFocalDistance = 500.0f; // "m_fFocalDistance"
    float m_fNearZ = 1000.0f;        // "m_fNearZ"
    float m_fFarZ = 0.1f;            // "m_fFarZ"
    float m_fTimePeriod = 1.0f;      // "m_fTimePeriod"
    float m_fTimeMul = 1.0f;         // "m_fTimeMul"
};

class VnSgSplineNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgSplineNode)

public:
    VnSgSplineNode();

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Enabled, rendering and updating; 1.
    int OnInit() override;
    // Local time 0, then the transform node's reset.
    int Reset() override;
    // Rebuilds while the reset is pending.
    void Update() override;
    // The position curve of the current kind.
    void DebugRender() override;
    // The transform node's, then a rebuild.
    void OnChanged(VnNodeBase* pSource) override;
    // The way-point tools; the argument points to the command code.
    void OnEditorCommand(void* pArgument) override;

    // The twelve curves from the enabled way-point children.
    void Rebuild();
    // The position, forward-target and up-target samples of the current kind
    // (the default sample for a kind that does not exist).
    void Sample(VnSplineSample& out, float t, uint32_t uiFlags);
    void SampleForward(VnSplineSample& out, float t, uint32_t uiFlags);
    void SampleUp(VnSplineSample& out, float t, uint32_t uiFlags);
    // The position sample's position and direction alone (VnSplineCurve::SamplePoint).
    bool SamplePoint(float t, VnVector4& position, VnVector4& direction);
    // The current kind's position curve's total (0 for a kind that does not exist).
    float GetLength() const;
    float FractionToDistance(float t) const { return GetLength() * t; }
    bool IsClosed() const { return m_uiClosedSpline != 0; }

    // One of the twelve curves: set 0 positions, 1 forward targets, 2 up targets.
    VnSplineCurve& GetCurve(uint32_t uiSet, uint32_t uiType) { return *m_sets[uiSet].Curve(uiType); }

    uint32_t m_uiSplineType = VN_SPLINE_SMOOTHED; // "SplineType"
    uint32_t m_uiClosedSpline = 0;                // "ClosedSpline"
    uint32_t m_uiFurtherA = 0;
    float m_fFurtherB = 0.5f;
    uint32_t m_uiFurtherC = 0;
    int32_t m_iDebugSampleStepTotal = 0; // "DebugSampleStepTotal"

private:
    struct CurveSet
    {
        VnSplineCurveLinear m_linear;
        VnSplineCurveRounded m_rounded;
        VnSplineCurveSmoothed m_smoothed;
        VnSplineCurveTimeStepped m_timeStepped;
        VnSplineCurve* Curve(uint32_t uiType);
        const VnSplineCurve* Curve(uint32_t uiType) const;
    };
    void SampleSet(uint32_t uiSet, VnSplineSample& out, float t, uint32_t uiFlags);

    CurveSet m_sets[3];
    double m_dLastInsertTime = -1.0e9;
    VnSpinLockWord m_uiLock{0};
};
