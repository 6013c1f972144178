/*
 * Draws camera-facing trails behind a moving node: one kind through a ring of past positions, the
 * other along a cubic Bezier curve from the node through the pull of its latest samples. PostReset
 * fills the history with the current position, Update adds samples at a set step, and Render has
 * BuildRibbon turn the points into two edge arrays, which TrEmit writes out as a triangle strip.
 * Sampling and drawing both return early while the history is empty, so Fill has to come first.
 */
#include "effects/world/VnSgSfxTracer.h"

#include <algorithm>
#include <cmath>

#include "core/maths/VnMathUtil.h"
#include "core/maths/VnMatrix44.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "effects/VnSfxIcon.h"
#include "effects/VnSfxManager.h"
#include "effects/postprocess/VnPostFx.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnRenderList.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"

namespace
{
constexpr float kTrSmall = 1.1920929e-7f;
// The time one call of SampleDue counts for, whatever the frame really took.
constexpr float kTrStep = 0.016666668f;
constexpr float kTrPi = 3.14159265f;

VnVector4 TrNorm(VnVector4 v)
{
    v.w = 0.0f;
    const float f = std::sqrt(v.LengthSq3());
    // A vector too short to scale is returned as it is, so coinciding points give a side of almost
    // nothing rather than a division by zero.
    return f > kTrSmall ? v * (1.0f / f) : v;
}

VnVector4 TrMul(const VnVector4& a, const VnVector4& b) { return VnVector4(a.x * b.x, a.y * b.y, a.z * b.z, 0.0f); }

VnVector4 TrFlat(const VnVector4& v) { return VnVector4(v.x, v.y, v.z, 0.0f); }

// A ribbon's debug view: its path in dark red and a white sphere on each of the points it follows.
void TrDebugPath(const VnVector4* pPath, uint32_t uiPath, const VnVector4* pFollowed, uint32_t uiFollowed)
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (!pDebug || uiPath == 0) return;
    pDebug->DrawPolyline(0x80800000u, pPath, uiPath);
    for (uint32_t i = 0; i < uiFollowed; ++i) pDebug->DrawSphere(0xFFFFFFFFu, pFollowed[i], 0.1f, 16);
}

bool TrClockPaused()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    return pClock && pClock->IsPaused();
}

// The side of an end pair: normalise(normalise(to - from) x normalise(E - at)) scaled by W.
VnVector4 TrEndSide(const VnVector4& at, const VnVector4& from, const VnVector4& to, const VnVector4& E,
                    const VnVector4& W)
{
    const VnVector4 a = TrNorm(E - at), b = TrNorm(to - from);
    return TrMul(TrNorm(b.Cross3(a)), W);
}

// The mitred side at C between its newer neighbour P and older neighbour X.
VnVector4 TrMiddleSide(const VnVector4& P, const VnVector4& C, const VnVector4& X, const VnVector4& E,
                       const VnVector4& W)
{
    // On a straight path both sides agree; where the path doubles back they cancel and the ribbon
    // pinches. W then scales the result on the world's axes, not along the side.
    const VnVector4 s1 = TrNorm(TrNorm(X - C).Cross3(TrNorm(E - C)));
    const VnVector4 s2 = TrNorm(TrNorm(C - P).Cross3(TrNorm(E - P)));
    return TrMul(TrNorm((s1 + s2) * 0.5f), W);
}

VnVector4 TrBezier(const VnVector4* P, float t)
{
    const float s = 1.0f - t;
    // t = 0 gives P[0] and t = 1 gives P[3]; t is not held, so past 1 the curve runs on beyond
    // P[3].
    return TrFlat(P[0] * (s * s * s) + P[1] * (3.0f * t * s * s) + P[2] * (3.0f * t * t * s) + P[3] * (t * t * t));
}

VnDefMaterialNode* TrDrawMaterial(VnDefSfxTracerCommon* pDef)
{
    if (VnDefMaterialNode* p = pDef->GetMaterial()) return p;
    VnSfxManager* pSfx = VnSfxManager::GetInstance();
    return pSfx ? pSfx->GetLightningMaterial() : nullptr;
}

// The 2n strip vertices of the edges, colour j from the callback.
template <typename ColourOf>
void TrEmit(VnDefMaterialNode* pMaterial, const std::vector<VnVector4>& plus, const std::vector<VnVector4>& minus,
            uint32_t n, ColourOf colourOf)
{
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    // Two vertices a pair, indexed once each, make a strip of v - 2 triangles, so one pair alone
    // draws nothing. The edge arrays must hold at least n entries.
    const uint32_t v = 2 * n;
    if (!pPrims || n < 2 || v > VN_PRIM_MAX_RESERVE_VERTICES) return;
    VnPrimReservation r;
    if (!pPrims->ReserveVertices(pMaterial, VN_PRIM_TRIANGLESTRIP, v, v, r, VN_RL_DEFAULT_ALPHA)) return;
    VnPrimDataPosCol* h = r.m_pHolder;
    if (!h || !h->m_pPositions || !h->m_pColours || !h->m_apUvs[0] || !h->m_pIndices) return;
    const float fRow = 1.0f / static_cast<float>(v - 1);
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t uiColour = colourOf(j);
        const uint32_t k = r.m_uiFirstVertex + 2 * j;
        h->m_pPositions[k] = TrFlat(plus[j]);
        h->m_pPositions[k + 1] = TrFlat(minus[j]);
        h->m_pColours[k] = h->m_pColours[k + 1] = uiColour;
        h->m_apUvs[0][2 * k] = 0.0f;
        h->m_apUvs[0][2 * k + 2] = 1.0f;
        h->m_apUvs[0][2 * k + 1] = h->m_apUvs[0][2 * k + 3] = static_cast<float>(j) * fRow;
        h->m_pIndices[r.m_uiFirstIndex + 2 * j] = static_cast<uint16_t>(k);
        h->m_pIndices[r.m_uiFirstIndex + 2 * j + 1] = static_cast<uint16_t>(k + 1);
    }
    pPrims->Commit(r, v, v - 2, -1);
}

bool TrCameraEye(VnVector4& E)
{
    VnSgTransformNode* pCamera = VnSeams::Cameras().GetCurrentCamera();
    if (!pCamera) return false;
    E = TrFlat(pCamera->GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran);
    return true;
}

// Either tracer definition as their common part, which has no type record of its own.
VnDefSfxTracerCommon* TracerCommonOf(VnNodeBase* pDef)
{
    if (VnDefSfxTracer* pPlain = VnNodeAs<VnDefSfxTracer>(pDef)) return pPlain;
    return VnNodeAs<VnDefSfxSplineTracer>(pDef);
}
} // namespace

// ---------------------------------------------------------------------------
// Profiles

uint32_t VnTracer::Alpha(uint32_t uiMode, uint32_t i, uint32_t n, uint32_t uiFull, uint32_t uiOwn)
{
    // Fill passes i below n, so u stays under 1. With n = 4 and uiFull 200, mode 1 gives about
    // 200, 150, 100, 50, mode 3 gives 0, 50, 100, 150 and mode 2 gives 0, 100, 200, 100. Another
    // mode returns uiOwn without a profile.
    const float u = n ? static_cast<float>(i) / static_cast<float>(n) : 0.0f, full = static_cast<float>(uiFull);
    float a = 0.0f;
    switch (uiMode) {
    case 1:
        a = (1.0f - u) * full;
        break;
    case 2:
        a = (1.0f - (0.5f * std::sin(VN_TWO_PI * u + kTrPi * 0.5f) + 0.5f)) * full;
        break;
    case 3:
        a = u * full;
        break;
    default:
        return uiOwn;
    }
    return static_cast<uint32_t>(std::clamp(a, 0.0f, 255.0f));
}

float VnTracer::Width(uint32_t uiMode, float u)
{
    // u is 0 at the head and 1 at the tail. Mode 1 tapers to the tail, mode 3 to the head, and
    // mode 2 to both, with full width at u = 0.5.
    switch (uiMode) {
    case 1:
        return 1.0f - u;
    case 2:
        return 1.0f - (0.5f * std::sin(VN_TWO_PI * u + kTrPi * 0.5f) + 0.5f);
    case 3:
        return u;
    default:
        return 1.0f;
    }
}

// ---------------------------------------------------------------------------
// Definitions

VnDefSfxTracerCommon::~VnDefSfxTracerCommon() { m_material.Release(); }

void VnDefSfxTracerCommon::DeclareTracerAttributes(VnAttribute* pTable)
{
    pTable->AddChild(VnAttributeDesc("NumPoints", VnAttributeType(VN_ATTR_UINT32), &NumPoints));
    pTable->AddChild(VnAttributeDesc("Col", VnAttributeType(VN_ATTR_COLOUR | 0x500u), &Col));
    // The alpha byte of Col, offered on its own.
    pTable->AddChild(
        VnAttributeDesc("ColAlpha", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_TRANSIENT), &Col, 1, -1, 0xFF000000u));
    DeclareLook(pTable);
    pTable->AddChild(VnAttributeDesc("HistStep", VnAttributeType(VN_ATTR_FLOAT), &HistStep));
}

void VnDefSfxTracerCommon::AssignNode(VnNodeBase* pNode) { AdoptMaterial(pNode); }

VnDefMaterialNode* VnDefSfxTracerCommon::GetMaterial()
{
    if (m_material) return static_cast<VnDefMaterialNode*>(m_material.Get());
    if (StrMaterialUid.IsEmpty()) return nullptr;
    VnMaterialManager* pManager = VnMaterialManager::GetInstance();
    if (!pManager) return nullptr;
    VnTNodeRef<VnDefMaterialNode> found = pManager->FindMaterial(StrMaterialUid.GetCStr());
    // A failed search is not remembered, so a material that turns up later is still found by a
    // later call.
    if (found) m_material = VnNodeRef(found.Get());
    return found.Get();
}

uint32_t VnDefSfxTracerCommon::GetPointCount() const
{
    if (NumPoints <= VN_TRACER_MAX_POINTS) return NumPoints;
    VnPostFx::LogOnce(this, 1, "the tracer's NumPoints is above 1499; it is held there");
    return VN_TRACER_MAX_POINTS;
}

void VnDefSfxTracer::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnSfxOwnTable(ms_pTypeRecord, pTable)) return;
    DeclareTracerAttributes(pTable);
}

void VnDefSfxSplineTracer::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnSfxOwnTable(ms_pTypeRecord, pTable)) return;
    DeclareTracerAttributes(pTable);
    pTable->AddChild(VnAttributeDesc("UnitLength", VnAttributeType(VN_ATTR_FLOAT), &UnitLength));
}

// ---------------------------------------------------------------------------
// Both tracers

void VnSgSfxTracerCommon::FreeAll()
{
    // Empty points also mark the tracer as unallocated: Sample and Render return early until Fill
    // sees the empty array and allocates again.
    Points() = {};
    m_aPlus = {};
    m_aMinus = {};
    m_aColours = {};
}

bool VnSgSfxTracerCommon::SampleDue()
{
    // What the timer ran past is carried over, so the average step holds. With HistStep 0.04 and a
    // timer at 0, the first call reaches -0.0167, is due and leaves 0.0233; the next reaches
    // 0.0067 and waits; the third reaches -0.01 and is due.
    m_fTimer -= kTrStep;
    if (m_fTimer > 0.0f) return false;
    const auto* pDef = TracerCommonOf(GetDefinition());
    m_fTimer += pDef ? pDef->HistStep : 0.0f;
    return true;
}

void VnSgSfxTracerCommon::Update()
{
    if (TrClockPaused()) return;
    Sample(GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran);
}

void VnSgSfxTracerCommon::Fill(const VnVector4& N)
{
    std::vector<VnVector4>& points = Points();
    // Allocates only when empty, so a history already there keeps its size even if NumPoints has
    // changed since.
    if (points.empty()) AllocateHistory();
    const auto* pDef = TracerCommonOf(GetDefinition());
    if (!pDef) return;
    const uint32_t n = static_cast<uint32_t>(points.size());
    for (uint32_t i = 0; i < n; ++i) {
        // With the whole history on one spot, the ribbon does not streak from where the node was
        // before a reset.
        points[i] = TrFlat(N);
        const uint32_t a = VnTracer::Alpha(pDef->m_uiAlphaMode, i, n, FillFullAlpha(pDef->Col), pDef->Col >> 24);
        // The low 24 bits of Col stay and the profile's alpha takes the top byte: 0x80FF0000 with
        // a = 64 becomes 0x40FF0000.
        m_aColours[i] = (pDef->Col & 0x00FFFFFFu) | a << 24;
    }
}

void VnSgSfxTracerCommon::PostReset()
{
    VnSgTransformNode::PostReset();
    Fill(GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran);
}

void VnSgSfxTracerCommon::Render()
{
    auto* pDef = TracerCommonOf(GetDefinition());
    VnVector4 E;
    if (!pDef || Points().size() < 2 || !TrCameraEye(E)) return;
    // The samples come from the update's matrices and the ribbon's front from the render's, so the
    // head follows the drawn node. BuildRibbon must fill the edge arrays before TrEmit reads them.
    const VnMatrix44& world = GetWorldMatrix(VnApplicationBase::GetRenderIndex());
    VnVector4 W;
    world.GetScale(W);
    if (!BuildRibbon(world.vTran, E, W)) return;
    TrEmit(TrDrawMaterial(pDef), m_aPlus, m_aMinus, static_cast<uint32_t>(Points().size()),
           [&](uint32_t j) { return DrawnColour(j); });
}

// ---------------------------------------------------------------------------
// Tracer

void VnSgSfxTracer::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    VnSfxOwnTable(ms_pTypeRecord, pTable);
}

void VnSgSfxTracer::AllocateHistory()
{
    auto* pDef = TracerCommonOf(GetDefinition());
    const uint32_t n = pDef ? pDef->GetPointCount() : 0;
    m_aHistory.assign(n, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    m_aPlus.assign(n + 1, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    m_aMinus.assign(n + 1, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    m_aColours.assign(n, 0u);
    // A smaller ring keeps the head inside it.
    if (n) m_uiHead %= n;
}

void VnSgSfxTracer::Sample(const VnVector4& N)
{
    const uint32_t n = static_cast<uint32_t>(m_aHistory.size());
    if (n == 0 || !SampleDue()) return;
    // The head walks backwards and lands on the oldest sample, which is overwritten; older samples
    // follow the head in storage. With n = 4 it goes 0, 3, 2, 1.
    m_uiHead = m_uiHead == 0 ? n - 1 : m_uiHead - 1;
    m_aHistory[m_uiHead] = TrFlat(N);
}

bool VnSgSfxTracer::BuildRibbon(const VnVector4& N, const VnVector4& E, const VnVector4& W)
{
    const auto* pDef = TracerCommonOf(GetDefinition());
    const uint32_t n = static_cast<uint32_t>(m_aHistory.size());
    if (!pDef || n < 2 || m_aPlus.size() < n) return false;
    const float T = pDef->m_fThickness;
    const uint32_t s = pDef->m_uiScaleMode;
    const VnVector4 at = TrFlat(N);
    // Head: pairs 0 and 1.
    const VnVector4 d0 = TrEndSide(GetSample(0), GetSample(0), GetSample(1), E, W) * T;
    // These agree with VnTracer::Width: modes 2 and 3 are 0 at the head, modes 1 and 2 at the
    // tail.
    const bool bNarrowHead = s == 2 || s == 3, bNarrowTail = s == 1 || s == 2;
    SetEdges(0, at, d0, bNarrowHead);
    SetEdges(1, GetSample(0), d0, bNarrowHead);
    // Tail: pair n - 1 from the oldest sample.
    const VnVector4& O = GetSample(n - 1);
    SetEdges(n - 1, O, TrEndSide(O, GetSample(n - 2), O, E, W) * T, bNarrowTail);
    // Middle: pairs 2 to n - 1, from the sample before each.
    for (uint32_t j = 2; j < n; ++j) {
        // Pair j belongs to sample j - 1, as the node took pair 0, and its width goes by the
        // sample's place: n = 5 and j = 3 give k = 2 and u = 0.5, half width in mode 1. k stays
        // within 1 to n - 2, so both neighbours exist.
        const uint32_t k = j - 1;
        const VnVector4& C = GetSample(k);
        const float f = VnTracer::Width(s, static_cast<float>(k) / static_cast<float>(n - 1));
        SetEdges(j, C, TrMiddleSide(GetSample(k - 1), C, GetSample(k + 1), E, W) * (T * f));
    }
    return true;
}

void VnSgSfxTracer::DebugRender()
{
    VnSgTransformNode::DebugRender();
    // The ring is stored from its head: read round it, newest first, so that the line follows the path (in storage
    // order it jumped from the oldest sample to the newest).
    const uint32_t n = static_cast<uint32_t>(m_aHistory.size());
    std::vector<VnVector4> path(n);
    for (uint32_t k = 0; k < n; ++k) path[k] = GetSample(k);
    TrDebugPath(path.data(), n, path.data(), n ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Spline tracer

void VnSgSfxSplineTracer::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnSfxOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("ColourMul", VnAttributeType(VN_ATTR_VECTOR4), &ColourMul));
    pTable->AddChild(VnAttributeDesc("LengthMultipler", VnAttributeType(VN_ATTR_FLOAT), &LengthMultipler));
}

void VnSgSfxSplineTracer::AllocateHistory()
{
    auto* pDef = TracerCommonOf(GetDefinition());
    const uint32_t n = pDef ? pDef->GetPointCount() : 0;
    m_aCurve.assign(n, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    m_aPlus.assign(n, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    m_aMinus.assign(n, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    m_aColours.assign(n, 0u);
}

void VnSgSfxSplineTracer::Sample(const VnVector4& N)
{
    if (m_aCurve.empty()) return;
    // Until samples arrive the curve's points sit at the node.
    if (!m_bSampled) m_aP[1] = m_aP[2] = m_aP[3] = TrFlat(N);
    // Seeded and flagged ahead of the timer test, so the control points are usable even when no
    // sample is due yet.
    m_bSampled = true;
    if (!SampleDue()) return;
    // Shifted from the old end; the other order would copy one sample into more than one slot.
    // Slot 0 is kept for the node and set when drawing.
    m_aP[3] = m_aP[2];
    m_aP[2] = m_aP[1];
    m_aP[1] = TrFlat(N);
}

uint32_t VnSgSfxSplineTracer::MultipliedColour(uint32_t j) const
{
    const uint32_t c = m_aColours[j];
    // Ordered as the packed bytes, alpha first, for shifts 24, 16, 8 and 0. A byte of 128 times
    // 1.5 gives 192; times 3 it is held at 255.
    const float af[4] = {ColourMul.w, ColourMul.x, ColourMul.y, ColourMul.z};
    uint32_t out = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t shift = 24 - 8 * i;
        const float f = static_cast<float>((c >> shift) & 0xFFu) * af[i];
        // Held to 0..255 (NaN to 0) and truncated: a multiplier above 1 brightens to full, never wraps darker.
        const uint32_t v = !(f > 0.0f) ? 0u : f >= 255.0f ? 255u : static_cast<uint32_t>(f);
        out |= v << shift;
    }
    return out;
}

bool VnSgSfxSplineTracer::BuildRibbon(const VnVector4& N, const VnVector4& E, const VnVector4& W)
{
    const auto* pDef = VnNodeAs<VnDefSfxSplineTracer>(GetDefinition());
    const uint32_t n = static_cast<uint32_t>(m_aCurve.size());
    // A multiplier without alpha would leave the ribbon invisible, so it is not built at all.
    if (!pDef || n < 2 || ColourMul.w <= 0.0f) return false;
    // A draw can come before the first sample. The flag stays false so that Sample still seeds the
    // points from its own position.
    if (!m_bSampled) m_aP[1] = m_aP[2] = m_aP[3] = TrFlat(N);
    m_aP[0] = TrFlat(N);
    for (uint32_t i = 0; i < n; ++i) {
        // The product of LengthMultipler and UnitLength is the t of the last point: 0.5 with n = 5
        // gives 0, 0.125, 0.25, 0.375 and 0.5, the first half of the curve. Above 1 the tail runs
        // beyond the oldest sample.
        const float t = LengthMultipler * pDef->UnitLength * static_cast<float>(i) / static_cast<float>(n - 1);
        m_aCurve[i] = TrBezier(m_aP, t);
    }
    const float T = pDef->m_fThickness;
    const uint32_t s = pDef->m_uiScaleMode;
    const bool bNarrowHead = s == 2 || s == 3, bNarrowTail = s == 1 || s == 2;
    SetEdges(0, m_aCurve[0], TrEndSide(m_aCurve[0], m_aCurve[0], m_aCurve[1], E, W) * T, bNarrowHead);
    const VnVector4& O = m_aCurve[n - 1];
    // Taken from newer to older, as at the head and in the middle; swapped, the two edges would
    // trade places and twist the strip.
    SetEdges(n - 1, O, TrEndSide(O, m_aCurve[n - 2], O, E, W) * T, bNarrowTail);
    // Both ends are already set, so this covers 1 to n - 2, where both neighbours exist; with n =
    // 2 it does nothing.
    for (uint32_t j = 1; j + 1 < n; ++j) {
        const float f = VnTracer::Width(s, static_cast<float>(j) / static_cast<float>(n - 1));
        SetEdges(j, m_aCurve[j], TrMiddleSide(m_aCurve[j - 1], m_aCurve[j], m_aCurve[j + 1], E, W) * (T * f));
    }
    return true;
}

void VnSgSfxSplineTracer::DebugRender()
{
    VnSgTransformNode::DebugRender();
    // Spheres on the node and the two newest samples, three of the four points the curve is drawn from.
    TrDebugPath(m_aCurve.data(), static_cast<uint32_t>(m_aCurve.size()), m_aP, 3);
}
