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
#include "core/scene/VnSgTransformNode.h"

class VnDefMaterialNode;
class VnSgSfxSplineTracer;
class VnSgSfxTracer;

// The most ribbon points one draw can hold (two vertices each).
inline constexpr uint32_t VN_TRACER_MAX_POINTS = 1499;

// What both tracer definitions hold and do alike.
class VnDefSfxTracerCommon : public VnDefTransformNode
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
    VnString StrMaterialUid;
    float m_fThickness = 1.0f;
    uint32_t m_uiAlphaMode = 0;
    uint32_t m_uiScaleMode = 0;
    float HistStep = 0.0f;
    VnNodeRef m_material;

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

class VnSgSfxTracer : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgSfxTracer)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int OnInit() override;
    int Reset() override;
    void DebugRender() override;
    void Render() override;
    void Update() override;
    void PostReset() override;

    void AllocateHistory();
    void FreeHistory();
    // Takes a sample at N when the timer runs out.
    void Sample(const VnVector4& N);
    // Every point at N, the colours from the alpha profile.
    void Fill(const VnVector4& N);
    // The edges from the node's position N, the eye E and the world scale W; false when nothing is drawn.
    bool BuildRibbon(const VnVector4& N, const VnVector4& E, const VnVector4& W);
    const VnVector4& GetSample(uint32_t k) const { return m_aHistory[(m_uiHead + k) % m_aHistory.size()]; }

    std::vector<VnVector4> m_aHistory;
    std::vector<VnVector4> m_aPlus;
    std::vector<VnVector4> m_aMinus;
    std::vector<uint32_t> m_aColours;
    uint32_t m_uiHead = 1;
    float m_fTimer = 0.0f;
};

class VnSgSfxSplineTracer : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgSfxSplineTracer)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int OnInit() override;
    int Reset() override;
    void DebugRender() override;
    void Render() override;
    void Update() override;
    void PostReset() override;

    void AllocateHistory();
    void FreeHistory();
    void Sample(const VnVector4& N);
    void Fill(const VnVector4& N);
    bool BuildRibbon(const VnVector4& N, const VnVector4& E, const VnVector4& W);
    // Colour j with each channel times ColourMul, truncated, low 8 bits kept.
    uint32_t MultipliedColour(uint32_t j) const;

    std::vector<VnVector4> m_aCurve;
    std::vector<VnVector4> m_aPlus;
    std::vector<VnVector4> m_aMinus;
    std::vector<uint32_t> m_aColours;
    VnVector4 m_aP[4];
    bool m_bSampled = false;
    float m_fTimer = 0.0f;
    VnVector4 ColourMul{1.0f, 1.0f, 1.0f, 1.0f};
    float LengthMultipler = 1.0f;
};
