// Tracers: camera-facing ribbons trailing behind the node's world position.
// The tracer keeps a ring of NumPoints past positions and draws through them;
// the spline tracer keeps three and draws a cubic Bezier curve from the node
// through them at NumPoints points. Samples are taken at a fixed 1/60 s a
// call every HistStep; the ribbon is rebuilt at each render straight into the
// primitive manager's vertex space (nothing allocated per frame).
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/VnString.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnDefTransformNode.h"
#include "effects/world/VnSfxRibbonLook.h"
#include "effects/world/VnSgSfxBuiltNode.h"

class VnDefMaterialNode;
class VnSgSfxSplineTracer;
class VnSgSfxTracer;

// The most ribbon points one draw can hold (two vertices each).
inline constexpr uint32_t VN_TRACER_MAX_POINTS = 1499;

// What both tracer definitions hold and do alike.
class VnDefSfxTracerCommon : public VnDefTransformNode, public VnSfxRibbonLook
{
public:
    ~VnDefSfxTracerCommon() override;
    // A material definition dropped on the tracer becomes its material.
    void AssignNode(VnNodeBase* pNode) override;
    // The cached material, looked up by StrMaterialUid when not cached; null when none.
    VnDefMaterialNode* GetMaterial();
    // NumPoints held to what one draw can hold (one message when it is not).
    uint32_t GetPointCount() const;

    uint32_t NumPoints = 16;
    uint32_t Col = 0xFFFFFFFFu;
    float HistStep = 0.0f;

protected:
    void DeclareTracerAttributes(VnAttribute* pTable);
};

class VnDefSfxTracer : public VnDefInstanceOf<VnSgSfxTracer, VnDefSfxTracerCommon>
{
    VN_DECLARE_TYPE(VnDefSfxTracer)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
};

class VnDefSfxSplineTracer : public VnDefInstanceOf<VnSgSfxSplineTracer, VnDefSfxTracerCommon>
{
    VN_DECLARE_TYPE(VnDefSfxSplineTracer)

public:
    VnDefSfxSplineTracer() { Col = 0x80808080u; }
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    float UnitLength = 1.0f;
};

namespace VnTracer
{
// The alpha profile at point i of n (full alpha given) and the width profile at u.
uint32_t Alpha(uint32_t uiMode, uint32_t i, uint32_t n, uint32_t uiFull, uint32_t uiOwn);
float Width(uint32_t uiMode, float u);
} // namespace VnTracer

// What both tracer instances hold and do alike: the points along the ribbon
// (each kind names its own), the ribbon's two edges and colours, the sampling
// timer; the life cycle that sizes them at the start and frees them at the end is the base's.
class VnSgSfxTracerCommon : public VnSgSfxBuiltNode
{
public:
    void Update() override;
    void PostReset() override;
    // The ribbon through the points, facing the current camera.
    void Render() override;

    // The edges from the node's position N, the eye E and the world scale W; false when nothing is drawn.
    virtual bool BuildRibbon(const VnVector4& N, const VnVector4& E, const VnVector4& W) = 0;
    // Sizes the points, edges and colours for the definition's point count.
    virtual void AllocateHistory() = 0;
    void Build() override { AllocateHistory(); }
    void FreeAll() override;
    // Takes a sample at N when the timer runs out.
    virtual void Sample(const VnVector4& N) = 0;
    // Every point at N, the colours from the alpha profile.
    void Fill(const VnVector4& N);

    std::vector<VnVector4> m_aPlus;
    std::vector<VnVector4> m_aMinus;
    std::vector<uint32_t> m_aColours;
    float m_fTimer = 0.0f;

protected:
    // Counts the sampling timer down one step; when it has run out, winds it
    // up again by "HistStep" and answers true: a sample is due.
    bool SampleDue();
    // Pair j of the edges: the centre C pushed out both ways by side, or C
    // itself where the ribbon narrows to a point.
    void SetEdges(uint32_t j, const VnVector4& C, const VnVector4& side, bool bPoint = false)
    {
        m_aPlus[j] = bPoint ? C : C + side;
        m_aMinus[j] = bPoint ? C : C - side;
    }
    virtual std::vector<VnVector4>& Points() = 0;
    // The full alpha Fill gives the profile (the point's own is the colour's).
    virtual uint32_t FillFullAlpha(uint32_t uiColour) const = 0;
    // The colour point j is drawn with.
    virtual uint32_t DrawnColour(uint32_t j) const { return m_aColours[j]; }
};

class VnSgSfxTracer : public VnSgSfxTracerCommon
{
    VN_DECLARE_TYPE(VnSgSfxTracer)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void DebugRender() override;

    void AllocateHistory() override;
    void Sample(const VnVector4& N) override;
    bool BuildRibbon(const VnVector4& N, const VnVector4& E, const VnVector4& W) override;
    const VnVector4& GetSample(uint32_t k) const { return m_aHistory[(m_uiHead + k) % m_aHistory.size()]; }

    // The ring of past positions, newest at m_uiHead.
    std::vector<VnVector4> m_aHistory;
    uint32_t m_uiHead = 1;

protected:
    std::vector<VnVector4>& Points() override { return m_aHistory; }
    uint32_t FillFullAlpha(uint32_t) const override { return 128u; }
};

class VnSgSfxSplineTracer : public VnSgSfxTracerCommon
{
    VN_DECLARE_TYPE(VnSgSfxSplineTracer)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void DebugRender() override;

    void AllocateHistory() override;
    void Sample(const VnVector4& N) override;
    // The curve from the node through the samples, then its edges.
    bool BuildRibbon(const VnVector4& N, const VnVector4& E, const VnVector4& W) override;
    // Colour j with each channel times ColourMul, truncated, low 8 bits kept.
    uint32_t MultipliedColour(uint32_t j) const;

    // The points of the curve from the node through the three samples.
    std::vector<VnVector4> m_aCurve;
    VnVector4 m_aP[4];
    bool m_bSampled = false;
    VnVector4 ColourMul{1.0f, 1.0f, 1.0f, 1.0f};
    float LengthMultipler = 1.0f;

protected:
    std::vector<VnVector4>& Points() override { return m_aCurve; }
    uint32_t FillFullAlpha(uint32_t uiColour) const override { return uiColour >> 24; }
    uint32_t DrawnColour(uint32_t j) const override { return MultipliedColour(j); }
};
