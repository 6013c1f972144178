/*
 * Records the sweep of a moving segment as evenly spaced rows and draws them as a ribbon. Update
 * queues the node for LateUpdate, which hands the segment to AddSample; Render then passes the
 * newest rows to Build. The live segment stays in m_head, apart from the ring, and m_fSwept holds
 * how far it has moved past the newest row. Build divides that by the row spacing to slide the
 * fade and the tail between stores, so AddSample and Build must work out the spacing alike.
 */
#include "effects/world/VnSgSfxSwoosh.h"

#include <algorithm>
#include <cmath>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "effects/VnSfxIcon.h"
#include "effects/postprocess/VnPostFx.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnRenderList.h"
#include "render/core/VnSgWindowNode.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnDefMaterialNode.h"

// ---------------------------------------------------------------------------
// Definition

void VnDefSfxSwoosh::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnSfxOwnTable(ms_pTypeRecord, pTable)) return;
    const uint32_t bit = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT;
    pTable->AddChild(VnAttributeDesc("Flags", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_HIDDEN), &m_uiFlags));
    const char* const apcBits[] = {"Hard_Edge",       "Pulse",          "Pulse_Loop",
                                   "Linear_Fade_Off", "Override_Start", "Linear_Pulse_Movement",
                                   "Fixed_Width"};
    // Each name is a view of bit i of the same word, so the order here must follow VnSwooshFlag:
    // Pulse_Loop is i = 2, which is 1u << 2.
    for (int i = 0; i < 7; ++i)
        pTable->AddChild(VnAttributeDesc(apcBits[i], VnAttributeType(bit, 0, 1), &m_uiFlags, 1, i));
    pTable->AddChild(VnAttributeDesc("Pulse_Position", VnAttributeType(VN_ATTR_FLOAT), &m_fPulsePosition));
    pTable->AddChild(VnAttributeDesc("Pulse_Speed", VnAttributeType(VN_ATTR_FLOAT), &m_fPulseSpeed));
    pTable->AddChild(VnAttributeDesc("Quads", VnAttributeType(VN_ATTR_UINT32), &m_uiQuads));
    pTable->AddChild(VnAttributeDesc("Width", VnAttributeType(VN_ATTR_FLOAT), &m_fWidth));
    pTable->AddChild(VnAttributeDesc("Length", VnAttributeType(VN_ATTR_FLOAT), &m_fLength));
    pTable->AddChild(VnAttributeDesc("Soft_Edge_Width", VnAttributeType(VN_ATTR_FLOAT), &m_fSoftEdgeWidth));
    pTable->AddChild(VnAttributeDesc("Start_Colour", VnAttributeType(VN_ATTR_VECTOR4_DIRECT), &m_vStartColour));
    pTable->AddChild(VnAttributeDesc("End_Colour", VnAttributeType(VN_ATTR_VECTOR4_DIRECT), &m_vEndColour));
    pTable->AddChild(VnAttributeDesc("Pulse_Colour", VnAttributeType(VN_ATTR_VECTOR4_DIRECT), &m_vPulseColour));
}

void VnDefSfxSwoosh::OnChanged(VnNodeBase*)
{
    if (m_uiQuads < 2) m_uiQuads = 2;
}

// ---------------------------------------------------------------------------
// Instance

void VnSgSfxSwoosh::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnSfxOwnTable(ms_pTypeRecord, pTable)) return;
    const uint32_t c4 = VN_ATTR_VECTOR4_DIRECT | VN_ATTR_TRANSIENT;
    pTable->AddChild(VnAttributeDesc("Length", VnAttributeType(VN_ATTR_FLOAT | VN_ATTR_TRANSIENT), &Length));
    pTable->AddChild(VnAttributeDesc("Start_Colour", VnAttributeType(c4), &Start_Colour));
    pTable->AddChild(VnAttributeDesc("End_Colour", VnAttributeType(c4), &End_Colour));
    pTable->AddChild(VnAttributeDesc("Pulse_Start_Colour", VnAttributeType(c4), &Pulse_Start_Colour));
}

const VnDefSfxSwoosh* VnSgSfxSwoosh::GetSwooshDefinition() const { return VnNodeAs<VnDefSfxSwoosh>(GetDefinition()); }

int VnSgSfxSwoosh::Reset()
{
    // A count of 0 makes the next AddSample start a new trail, so the ribbon does not stretch from
    // the old place to the new one.
    m_usNewest = 0;
    m_usCount = 0;
    return VnSgTransformNode::Reset();
}

void VnSgSfxSwoosh::OnPostLoad()
{
    const VnDefSfxSwoosh* pDef = GetSwooshDefinition();
    if (!pDef) return;
    m_fTrailWidth = pDef->GetWidth();
    Length = pDef->GetLength();
    Start_Colour = pDef->GetStartColour();
    End_Colour = pDef->GetEndColour();
    Pulse_Start_Colour = pDef->GetPulseColour();
    m_fPulsePosition = pDef->GetPulsePosition();
    // The sign of the speed serves here as the starting direction; Update moves by its size alone.
    m_uiPulseForward = pDef->IsPulseBackwards() ? 0u : 1u;
}

// ---------------------------------------------------------------------------
// Sampling

namespace swoosh
{
constexpr float kSmallSq = 1.4210855e-14f;
constexpr float kSmall = 1.1920929e-7f;
constexpr float kHalfPi = 1.5707964f;

VnVector4 Normalised(VnVector4 v)
{
    v.w = 0.0f;
    const float fLengthSq = v.LengthSq3();
    if (fLengthSq < kSmallSq) return v;
    const float fLength = std::sqrt(fLengthSq);
    return fLength > kSmall ? v * (1.0f / fLength) : v;
}

// The distance of a point from the line through A along the unit direction,
// as |X - A| sin(acos(k)) with k the cosine between them, clamped.
float DistanceFromLine(const VnVector4& X, const VnVector4& A, const VnVector4& dir)
{
    VnVector4 d = X - A;
    d.w = 0.0f;
    const float fLengthSq = d.LengthSq3();
    if (fLengthSq < kSmallSq) return 0.0f;
    const float fLength = std::sqrt(fLengthSq);
    const float k = std::clamp(d.Dot3(dir) / fLength, -1.0f, 1.0f);
    return fLength * std::sin(std::acos(k));
}

// Times 255, held to 0..255 (NaN to 0) and truncated: a component above 1 stays full rather than wrapping.
uint32_t Channel(float f)
{
    const float x = f * 255.0f;
    if (!(x > 0.0f)) return 0;
    return x >= 255.0f ? 255u : static_cast<uint32_t>(x);
}
} // namespace swoosh

void VnSgSfxSwoosh::Push(const Sample& sample)
{
    // Moved on before the write, so m_usNewest names the row just stored; from 99 it wraps to 0,
    // and a full ring loses its oldest row.
    m_usNewest = static_cast<uint16_t>((m_usNewest + 1u) % kHistory);
    m_aHistory[m_usNewest] = sample;
    if (m_usCount < kHistory) ++m_usCount;
}

float VnSgSfxSwoosh::MeasureSweep(const VnVector4& P, const VnVector4& Q) const
{
    const Sample& N = m_aHistory[m_usNewest];
    // Distances are taken across the segment, so sliding along its own line measures 0. For P
    // (0,0,0), Q (0,0,10) and a newest row from (3,0,0) to (3,0,10) both are 3, and so is the
    // mean. When P and Q coincide the cosine is 0, which leaves the plain distance between the
    // points.
    const VnVector4 dir = swoosh::Normalised(Q - P);
    const float a = swoosh::DistanceFromLine(N.Q, P, dir);
    const float b = swoosh::DistanceFromLine(N.P, Q, -dir);
    return (a + b) * 0.5f;
}

void VnSgSfxSwoosh::AddSample(const VnVector4& P, const VnVector4& Q)
{
    const VnDefSfxSwoosh* pDef = GetSwooshDefinition();
    if (!pDef) return;
    if (m_usCount == 0) {
        // The first segment is both the head and the only row. Its break mark stops the
        // turning-back branch below from storing a second break there.
        m_head.P = P;
        m_head.Q = Q;
        m_head.uiBreak = 1;
        m_fSwept = 0.0f;
        m_aHistory[m_usNewest] = m_head;
        m_usCount = 1;
        return;
    }
    const float d = MeasureSweep(P, Q);
    // A sweep that hardly changed leaves the head where it was, and a NaN is kept out of m_fSwept.
    if (!std::isfinite(d) || std::fabs(d - m_fSwept) <= 0.0001f) return;
    if (m_fSwept > d) {
        // Turning back toward the newest sample: the motion breaks here, once.
        if (m_aHistory[m_usNewest].uiBreak) return;
        // The old head, the farthest point of the motion, is stored as the break. This frame's
        // segment is dropped and the sweep set to 0, so the next frame is measured from the turn.
        Sample head = m_head;
        head.uiBreak = 1;
        Push(head);
        m_fSwept = 0.0f;
        return;
    }
    // The trail width follows the stretched length: width 10 and length 10 in the definition with
    // Length at 5 give 5. A Length of 0 keeps the last width.
    if (!pDef->HasFlag(VN_SWOOSH_FIXED_WIDTH) && Length != 0.0f && pDef->GetLength() != 0.0f)
        m_fTrailWidth = pDef->GetWidth() * Length / pDef->GetLength();
    const float fStep = m_fTrailWidth / static_cast<float>(pDef->GetQuads() < 2 ? 2 : pDef->GetQuads());
    // Rows are cut off the sweep one step at a time, each placed from the newest row toward P and
    // Q. With a step of 1 and d = 2.5, t is 0.4, then 1 / 1.5 = 0.667 of what is left, which puts
    // rows at 1 and 2; 0.5 remains.
    float fRemaining = d;
    // A step of nothing would fill the ring at once: the ring holds what one sweep can use.
    for (uint32_t i = 0; fStep > 0.0f && fRemaining > fStep && i < kHistory; ++i) {
        const Sample& N = m_aHistory[m_usNewest];
        const float t = fStep / fRemaining;
        Sample s;
        s.P = N.P + (P - N.P) * t;
        s.Q = N.Q + (Q - N.Q) * t;
        s.uiBreak = 0;
        Push(s);
        fRemaining -= fStep;
    }
    m_head.P = P;
    m_head.Q = Q;
    // The rest is measured from the newest stored row, as the next call's d will be, so comparing
    // the two tells forward from back.
    m_fSwept = fRemaining;
}

void VnSgSfxSwoosh::Update()
{
    // Queued ahead of the returns below; behind them, a swoosh without a pulse would leave no
    // trail.
    VnSeams::Windows().AppendLateUpdate(this);
    const VnDefSfxSwoosh* pDef = GetSwooshDefinition();
    if (!pDef || !pDef->HasFlag(VN_SWOOSH_PULSE) || pDef->GetPulseSpeed() == 0.0f) return;
    const float fStep = pDef->GetPulseSpeed() * VnGetFrameDeltaTime();
    if (!std::isfinite(fStep)) return;
    const bool bLoop = pDef->HasFlag(VN_SWOOSH_PULSE_LOOP);
    if (m_uiPulseForward) {
        m_fPulsePosition += fStep;
        // At an end the position is held, and with Pulse_Loop the direction flips: 0.95 plus a
        // step of 0.1 is held at 1, and the next step goes to 0.9.
        if (m_fPulsePosition >= 1.0f) {
            m_fPulsePosition = 1.0f;
            if (bLoop) m_uiPulseForward = 0;
        }
    } else {
        m_fPulsePosition -= fStep;
        if (m_fPulsePosition <= 0.0f) {
            m_fPulsePosition = 0.0f;
            if (bLoop) m_uiPulseForward = 1;
        }
    }
}

void VnSgSfxSwoosh::LateUpdate()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    if (pClock && pClock->IsPaused()) return;
    const VnMatrix44& world = GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    VnVector4 P = world.vTran;
    P.w = 0.0f;
    VnVector4 axis = world.vRowZ;
    axis.w = 0.0f;
    const float fLength = axis.Length3();
    if (fLength > swoosh::kSmall) axis = axis * (1.0f / fLength);
    VnVector4 Q = P + axis * Length;
    Q.w = 0.0f;
    // A point that is not finite would sit in the ring until overwritten and spread to the rows
    // interpolated from it.
    const bool bFinite = std::isfinite(P.x) && std::isfinite(P.y) && std::isfinite(P.z) && std::isfinite(Q.x) &&
                         std::isfinite(Q.y) && std::isfinite(Q.z);
    if (bFinite) AddSample(P, Q);
}

// ---------------------------------------------------------------------------
// Drawing

uint32_t VnSgSfxSwoosh::FadeColour(float x, const VnVector4& colour) const
{
    const VnDefSfxSwoosh* pDef = GetSwooshDefinition();
    // f is the share of alpha taken away. At x = 0.5 the sine form gives 1 - 0.707 = 0.293, so an
    // alpha of 0.5 becomes 0.354, or 90 of 255; the linear form leaves 0.25, or 63.
    const float f =
        pDef && pDef->HasFlag(VN_SWOOSH_LINEAR_FADE_OFF) ? x : 1.0f + std::sin(-(1.0f - x) * swoosh::kHalfPi);
    const float fAlpha = colour.w * (1.0f - f);
    return swoosh::Channel(fAlpha) << 24 | swoosh::Channel(colour.x) << 16 | swoosh::Channel(colour.y) << 8 |
           swoosh::Channel(colour.z);
}

VnNodeBase* VnDefSfxSwoosh::GetMaterial()
{
    // When no material can be made the reference stays empty: null is returned and the next call
    // tries again.
    if (!m_material) {
        VnTNodeRef<VnDefMaterialNode> material = VnPostFx::NewMaterial();
        if (material) {
            material->SetName("Vn_SfxSwooshMaterial");
            // Both faces, no depth writes, added weighted by the source's alpha.
            VnPostFx::SetStateBits(material, VN_MS0_ALPHA_BLEND, VN_MS0_DEPTH_WRITE | VN_MS0_CULL_MASK);
            VnPostFx::SetProgram(material, false, 3);
            VnPostFx::SetBlend(material, VN_SFX_BLEND_ADD);
            m_material = VnNodeRef(material.Get());
        }
    }
    return m_material.Get();
}

void VnSgSfxSwoosh::GetSamplePoints(uint32_t i, uint32_t n, float fFrac, VnVector4& P, VnVector4& Q) const
{
    // Relies on Render having found a definition before it calls Build; a new caller must check
    // too.
    const VnDefSfxSwoosh* pDef = GetSwooshDefinition();
    const bool bOverride = pDef->HasFlag(VN_SWOOSH_OVERRIDE_START);
    const Sample& s = GetSample(i);
    P = bOverride ? GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran : s.P;
    Q = s.Q;
    // The tail glides toward its newer neighbour as the head advances.
    if (i + 1 == n && i > 0 && m_usCount >= pDef->GetQuads()) {
        // With fFrac at 0.25 the last row stands three quarters of the way from M to s. By the
        // time the next row is stored it has come to M, which then becomes the last row, so the
        // tail does not jump. While the trail is still growing no row drops off and none is moved.
        const Sample& M = GetSample(i - 1);
        Q = M.Q + (s.Q - M.Q) * (1.0f - fFrac);
        if (!bOverride) P = M.P + (s.P - M.P) * (1.0f - fFrac);
    }
    P.w = Q.w = 0.0f;
}

void VnSgSfxSwoosh::Render()
{
    // Windows with flag bit 14 draw no dynamic effects.
    VnSgWindowNode* pWindow = VnPostFx::RenderWindow();
    if (pWindow && (pWindow->GetFlags() & 0x4000u)) return;
    const VnDefSfxSwoosh* pDef = GetSwooshDefinition();
    if (!pDef || m_usCount == 0) return;
    const uint32_t n = std::min<uint32_t>(m_usCount, pDef->GetQuads());
    Build(n, pDef->HasFlag(VN_SWOOSH_PULSE));
}

void VnSgSfxSwoosh::Build(uint32_t n, bool bPulse)
{
    // GetMaterial may store the material in the definition, hence the cast.
    auto* pDef = const_cast<VnDefSfxSwoosh*>(GetSwooshDefinition());
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    if (!pPrims || n == 0) return;
    const bool bHard = pDef->HasFlag(VN_SWOOSH_HARD_EDGE);
    const float fStep = m_fTrailWidth / static_cast<float>(pDef->GetQuads() < 2 ? 2 : pDef->GetQuads());
    const float fFrac = fStep > 0.0f ? m_fSwept / fStep : 0.0f;
    // The rows drawn: the head, then the samples newest first.
    VnVector4 HP =
        pDef->HasFlag(VN_SWOOSH_OVERRIDE_START) ? GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran : m_head.P;
    VnVector4 HQ = m_head.Q;
    HP.w = HQ.w = 0.0f;
    // Counts the soft edges ahead of time with the same tests as the drawing code below; the two
    // must agree, because the count sizes the reservation. The oldest row is left out, as a soft
    // edge needs an older row to point away from.
    uint32_t uiBreaks = 0;
    if (!bHard) {
        uiBreaks = m_fSwept != 0.0f ? 1u : 0u;
        for (uint32_t i = 0; i + 1 < n; ++i) uiBreaks += GetSample(i).uiBreak ? 1u : 0u;
    }
    // A band joins two rows, so there is one row more than bands. With n = 3 and two soft edges
    // that is 5 bands: 12 vertices and 30 indices, or 18 and 60 with the pulse line.
    const uint32_t uiBands = n + uiBreaks;
    const uint32_t w = bPulse ? 3u : 2u; // vertices a row
    const uint32_t uiVertices = w * uiBands + w, uiIndices = (bPulse ? 12u : 6u) * uiBands;
    if (uiVertices > VN_PRIM_MAX_RESERVE_VERTICES || uiIndices > VN_PRIM_MAX_RESERVE_INDICES) return;
    VnPrimReservation r;
    if (!pPrims->ReserveVertices(pDef->GetMaterial(), VN_PRIM_TRIANGLELIST, uiIndices, uiVertices, r,
                                 VN_RL_PRE_POST_PROC))
        return;
    VnPrimDataPosCol* pHolder = r.m_pHolder;
    if (!pHolder || !pHolder->m_pPositions || !pHolder->m_pColours || !pHolder->m_apUvs[0] || !pHolder->m_pIndices)
        return;
    // Eased with a sine, 0.25 becomes 0.5 - 0.354 = 0.146, which slows the pulse near both ends.
    // With soft edges it is then squeezed toward the middle: 0.9 * 0.146 + 0.05 = 0.182.
    float p = m_fPulsePosition;
    if (!pDef->HasFlag(VN_SWOOSH_LINEAR_PULSE_MOVEMENT)) p = 0.5f + 0.5f * std::sin(p * 3.14159265f - swoosh::kHalfPi);
    if (!bHard) p = 0.9f * p + 0.05f;
    const uint32_t v0 = r.m_uiFirstVertex;
    uint32_t uiIndex = r.m_uiFirstIndex;
    auto vertex = [&](uint32_t k, const VnVector4& at, uint32_t uiColour) {
        pHolder->m_pPositions[v0 + k] = VnVector4(at.x, at.y, at.z, 0.0f);
        pHolder->m_pColours[v0 + k] = uiColour;
        pHolder->m_apUvs[0][2 * (v0 + k)] = VN_PRIM_WHITE_U;
        pHolder->m_apUvs[0][2 * (v0 + k) + 1] = VN_PRIM_WHITE_V;
    };
    auto row = [&](uint32_t uiFirst, const VnVector4& P, const VnVector4& Q, float t, const VnVector4& endColour) {
        vertex(uiFirst, P, FadeColour(t, Start_Colour));
        if (bPulse) {
            vertex(uiFirst + 1, P + (Q - P) * p, FadeColour(t, Pulse_Start_Colour));
            vertex(uiFirst + 2, Q, FadeColour(t, endColour));
        } else {
            vertex(uiFirst + 1, Q, FadeColour(t, endColour));
        }
    };
    auto tri = [&](uint32_t a, uint32_t b, uint32_t c) {
        pHolder->m_pIndices[uiIndex++] = static_cast<uint16_t>(v0 + a);
        pHolder->m_pIndices[uiIndex++] = static_cast<uint16_t>(v0 + b);
        pHolder->m_pIndices[uiIndex++] = static_cast<uint16_t>(v0 + c);
    };
    // Takes the first vertices of two rows. The triangles added, two or four, must match the 6 or
    // 12 indices a band was given above.
    auto band = [&](uint32_t a, uint32_t b) {
        if (bPulse) {
            tri(a, b + 1, b);
            tri(a, a + 1, b + 1);
            tri(a + 1, b + 2, b + 1);
            tri(a + 1, a + 2, b + 2);
        } else {
            tri(a, b + 1, b);
            tri(a, a + 1, b + 1);
        }
    };
    uint32_t uiNextBand = n;
    // A soft edge reaching beyond the row (first vertex a) away from the reference sample.
    auto softEdge = [&](uint32_t a, const VnVector4& P, const VnVector4& Q, const Sample& R) {
        const VnVector4 mid = P + (Q - P) * 0.5f, ref = R.P + (R.Q - R.P) * 0.5f;
        const VnVector4 dir = swoosh::Normalised(mid - ref) * pDef->GetSoftEdgeWidth();
        // Soft rows go behind the n + 1 main ones: with n = 3 and two vertices a row the main rows
        // start at 0, 2, 4 and 6 and the first soft row at 8.
        const uint32_t b = w * uiNextBand + w;
        ++uiNextBand;
        row(b, P + dir, Q + dir, 1.0f, End_Colour);
        band(a, b);
    };
    row(0, HP, HQ, 0.0f, Start_Colour);
    if (!bHard && m_fSwept != 0.0f) softEdge(0, HP, HQ, GetSample(0));
    for (uint32_t i = 0; i < n; ++i) {
        VnVector4 P, Q;
        GetSamplePoints(i, n, fFrac, P, Q);
        // The fade slides with the sweep: with n = 4 and fFrac 0.5 the rows get 0.125 to 0.875.
        // When a row is stored i goes up by one as fFrac falls back, so the colours do not step.
        const float t = std::min((static_cast<float>(i) + fFrac) / static_cast<float>(n), 1.0f);
        const uint32_t b = w * i + w;
        row(b, P, Q, t, End_Colour);
        band(w * i, b);
        if (i + 1 < n && !bHard && GetSample(i).uiBreak) softEdge(b, P, Q, GetSample(i + 1));
    }
    pPrims->Commit(r, uiVertices, (bPulse ? 4u : 2u) * uiBands, -1);
}
