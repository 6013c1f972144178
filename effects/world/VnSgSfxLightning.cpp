/*
 * Draws a lightning bolt as a textured triangle strip between two points, each either a fixed
 * point or one that follows a node or one of its bones. Update advances the strike clock and lets
 * go of nodes that have left the scene; Render turns a pending request into a new path, shakes the
 * path, and builds, culls and draws the ribbon. InitBolt must have run before anything is drawn,
 * and Reset undoes it so that the definition is read afresh. The ribbon writer, the piecewise
 * drawing and the target-following helpers take their data as arguments, so they also serve bolts
 * and splines other than this node's own.
 */
#include "effects/world/VnSgSfxLightning.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstdio>

#include "core/maths/VnCrtRandom.h"
#include "core/maths/VnMatrix44.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "effects/VnSfxIcon.h"
#include "effects/VnSfxManager.h"
#include "effects/postprocess/VnPostFx.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnRenderList.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"

namespace
{
// Treats p as a row vector with an implied w of 1: the x, y and z rows are scaled by the point's
// components and the translation is added. The w of p is ignored and the result's w is 0.
VnVector4 BoltWorldPoint(const VnMatrix44& m, const VnVector4& p)
{
    return VnVector4(p.x * m.vRowX.x + p.y * m.vRowY.x + p.z * m.vRowZ.x + m.vTran.x,
                     p.x * m.vRowX.y + p.y * m.vRowY.y + p.z * m.vRowZ.y + m.vTran.y,
                     p.x * m.vRowX.z + p.y * m.vRowY.z + p.z * m.vRowZ.z + m.vTran.z, 0.0f);
}

VnSgTransformNode* BoltTransformOf(VnNodeBase* pNode)
{
    VnSgNode* pSg = VnNodeAs<VnSgNode>(pNode);
    return pSg ? pSg->AsTransformNode() : nullptr;
}

bool BoltClockPaused()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    return pClock && pClock->IsPaused();
}

// The divisor is one more than the largest draw, so the result starts at 0 and stays short of 1.
float BoltRandom01() { return static_cast<float>(VnCrtRand()) / static_cast<float>(VN_CRT_RAND_MAX + 1); }
} // namespace

// ---------------------------------------------------------------------------
// Definition

VnDefSfxLightningNode::~VnDefSfxLightningNode() { m_material.Release(); }

void VnDefSfxLightningNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (!pTable) return;
    const uint32_t u = VN_ATTR_UINT32, f = VN_ATTR_FLOAT, v3 = VN_ATTR_VECTOR3;
    const uint32_t sw = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT, c4 = VN_ATTR_VECTOR4_DIRECT | VN_ATTR_HIDDEN;
    pTable->AddChild(VnAttributeDesc("Iterations", VnAttributeType(u | 0x200000u), &m_uiIterations));
    pTable->AddChild(VnAttributeDesc("StrikeRepeat", VnAttributeType(sw), &m_uiStrikeRepeat));
    pTable->AddChild(VnAttributeDesc("StrikeLength", VnAttributeType(f), &m_fStrikeLength));
    pTable->AddChild(VnAttributeDesc("StrikeDelay", VnAttributeType(f), &m_fStrikeDelay));
    pTable->AddChild(VnAttributeDesc("StrikedelayRandom", VnAttributeType(f), &m_fStrikeDelayRandom));
    pTable->AddChild(VnAttributeDesc("StrikeFlashes", VnAttributeType(f), &m_fStrikeFlashes));
    pTable->AddChild(VnAttributeDesc("StrikeFade", VnAttributeType(sw), &m_uiStrikeFade));
    pTable->AddChild(VnAttributeDesc("MirrorColours", VnAttributeType(sw), &m_uiMirrorColours));
    pTable->AddChild(VnAttributeDesc("StartColour", VnAttributeType(c4), &m_vStartColour));
    pTable->AddChild(VnAttributeDesc("EndColour", VnAttributeType(c4), &m_vEndColour));
    // These four entries point at the same storage as StartColour and EndColour above, split into
    // colour and alpha. Writing through either form changes the other; the split ones carry the
    // transient flag.
    const uint32_t rgb = VN_ATTR_VECTOR4_DIRECT | 0x500u | VN_ATTR_TRANSIENT, a = VN_ATTR_FLOAT | VN_ATTR_TRANSIENT;
    pTable->AddChild(VnAttributeDesc("StartColourRGB", VnAttributeType(rgb), &m_vStartColour));
    pTable->AddChild(VnAttributeDesc("StartColourA", VnAttributeType(a), &m_vStartColour.w));
    pTable->AddChild(VnAttributeDesc("EndColourRGB", VnAttributeType(rgb), &m_vEndColour));
    pTable->AddChild(VnAttributeDesc("EndColourA", VnAttributeType(a), &m_vEndColour.w));
    pTable->AddChild(VnAttributeDesc("Thickness", VnAttributeType(f), &m_fThickness));
    pTable->AddChild(VnAttributeDesc("Jitter", VnAttributeType(f), &m_fJitter));
    pTable->AddChild(VnAttributeDesc("Drift", VnAttributeType(f), &m_fDrift));
    pTable->AddChild(VnAttributeDesc("DriftPerMetre", VnAttributeType(f), &m_fDriftPerMetre));
    pTable->AddChild(VnAttributeDesc("DriftPerMetrePow", VnAttributeType(f), &m_fDriftPerMetrePow));
    pTable->AddChild(VnAttributeDesc("DriftMax", VnAttributeType(f), &m_fDriftMax));
    pTable->AddChild(VnAttributeDesc("StartPointRandMin", VnAttributeType(v3), &m_vStartPointRandMin));
    pTable->AddChild(VnAttributeDesc("StartPointRandMax", VnAttributeType(v3), &m_vStartPointRandMax));
    pTable->AddChild(VnAttributeDesc("EndPointRandMin", VnAttributeType(v3), &m_vEndPointRandMin));
    pTable->AddChild(VnAttributeDesc("EndPointRandMax", VnAttributeType(v3), &m_vEndPointRandMax));
    pTable->AddChild(VnAttributeDesc("StrikeDist", VnAttributeType(f), &m_fStrikeDist));
    pTable->AddChild(VnAttributeDesc("StrikeDistRand", VnAttributeType(f), &m_fStrikeDistRand));
    pTable->AddChild(VnAttributeDesc("StartEntityBone", VnAttributeType(VN_ATTR_INT32), &m_iStartEntityBone));
    pTable->AddChild(VnAttributeDesc("EndEntityBone", VnAttributeType(VN_ATTR_INT32), &m_iEndEntityBone));
    pTable->AddChild(VnAttributeDesc("TriggerRepeatDelay", VnAttributeType(f), &m_fTriggerRepeatDelay));
    VnSfxOwnTable(ms_pTypeRecord, pTable);
}

// The repeat flag is set for the value 1 exactly, so a switch holding 2 counts as off.
// MirrorColours differs: InitBolt takes any nonzero value as on.
VnSfxStrikeSettings VnDefSfxLightningNode::GetStrikeSettings() const
{
    VnSfxStrikeSettings s = StrikeSettings();
    s.bRepeat = m_uiStrikeRepeat == 1;
    return s;
}

// ---------------------------------------------------------------------------
// Instance

VnSgSfxLightningNode::~VnSgSfxLightningNode()
{
    m_nodeToTrigger.Release();
    m_endNode.Release();
    m_startNode.Release();
}

void VnSgSfxLightningNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    if (!pTable) return;
    const uint32_t sw = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT;
    pTable->AddChild(VnAttributeDesc("NodeSpace", VnAttributeType(sw), &m_uiNodeSpace));
    pTable->AddChild(VnAttributeDesc("StartPoint", VnAttributeType(VN_ATTR_VECTOR3), &m_vStartPoint));
    pTable->AddChild(VnAttributeDesc("EndPoint", VnAttributeType(VN_ATTR_VECTOR3), &m_vEndPoint));
    pTable->AddChild(VnAttributeDesc("StartNode", VnAttributeType(VN_ATTR_NODEREF), &m_startNode));
    pTable->AddChild(VnAttributeDesc("EndNode", VnAttributeType(VN_ATTR_NODEREF), &m_endNode));
    pTable->AddChild(VnAttributeDesc("NodeToTrigger", VnAttributeType(VN_ATTR_NODEREF), &m_nodeToTrigger));
    pTable->AddChild(VnAttributeDesc("DoWorld", VnAttributeType(sw), &m_uiDoWorld));
    pTable->AddChild(VnAttributeDesc("DoBloom", VnAttributeType(sw), &m_uiDoBloom));
}

void VnSgSfxLightningNode::Cleanup()
{
    m_startNode.Release();
    m_endNode.Release();
    m_nodeToTrigger.Release();
    VnSgTransformNode::Cleanup();
}

int VnSgSfxLightningNode::OnInit()
{
    SetExtFlagBits(0x80u);
    m_bounds.SetEmpty();
    return 1;
}

// Clearing m_bInitialised makes the next Update run InitBolt again, which is how changed
// Iterations and colours reach the bolt. The bounds go back to empty because the path they
// enclosed is gone.
int VnSgSfxLightningNode::Reset()
{
    VnSgTransformNode::Reset();
    m_clock.fTimer = 0.0f;
    m_clock.fFade = 0.0f;
    m_clock.bActive = false;
    m_fTriggerCooldown = 0.0f;
    m_bolt.Clear();
    m_bInitialised = false;
    m_bounds.SetEmpty();
    return 1;
}

// Asks for a strike without building it: the path is made by the next Render that is not for a
// shadow map. Zeroing the cooldown first lets that strike trigger m_nodeToTrigger again, even when
// a negative repeat delay had shut it off.
int VnSgSfxLightningNode::Trigger()
{
    m_fTriggerCooldown = 0.0f;
    VnSgTransformNode::Trigger();
    m_clock.bRequest = true;
    return 1;
}

VnDefSfxLightningNode* VnSgSfxLightningNode::GetLightningDefinition() const
{
    return VnNodeAs<VnDefSfxLightningNode>(GetDefinition());
}

// Returns 1 only on the call that does the set-up. Without a definition it returns 0 and leaves
// m_bInitialised false, so Update tries again on the next frame.
int VnSgSfxLightningNode::InitBolt()
{
    if (m_bInitialised) return 0;
    const VnDefSfxLightningNode* pDef = GetLightningDefinition();
    if (!pDef) return 0;
    // A false result is not treated as a failure: the bolt has been held at 9 iterations, and the
    // rest of the set-up goes on.
    if (!m_bolt.Init(pDef->m_uiIterations)) {
        VnPostFx::LogOnce(this, 1, "the lightning's Iterations pass 9 (16-bit ribbon vertices); they are held at 9");
    }
    m_bolt.m_fJitter = pDef->m_fJitter;
    m_bolt.m_fThickness = pDef->m_fThickness;
    m_bolt.SetColourGradient(pDef->m_vStartColour, pDef->m_vEndColour, pDef->m_uiMirrorColours != 0);
    m_clock.DrawDelay(pDef->GetStrikeSettings());
    m_bInitialised = true;
    return 1;
}

void VnSgSfxLightningNode::Update()
{
    if (!m_bInitialised) InitBolt();
    // The pause test comes after InitBolt, so a paused scene still gets its bolt set up, while the
    // strike clock and the trigger cooldown stand still.
    if (BoltClockPaused()) return;
    const VnDefSfxLightningNode* pDef = GetLightningDefinition();
    if (!pDef) return;
    const float dt = GetDeltaTime();
    // Both calls are made before their results are combined. Joined directly with a logical or,
    // the second would be skipped whenever the first succeeded, and a removed end node would be
    // held for another frame.
    const bool bStartGone = DropRemovedNode(m_startNode, "start");
    const bool bEndGone = DropRemovedNode(m_endNode, "end");
    if (bStartGone || bEndGone) m_clock.bActive = false;
    m_clock.Advance(pDef->GetStrikeSettings(), dt);
    if (m_nodeToTrigger && m_fTriggerCooldown > 0.0f) {
        m_fTriggerCooldown -= dt;
        // GenerateStrike compares the cooldown with exactly 0, so the countdown must land there
        // and not just below. With a delay of 0.5 and steps of 0.2 it runs 0.5, 0.3, 0.1, then
        // about -0.1, which becomes 0. If the definition's delay is negative by then, it becomes
        // -1 and stays shut until Trigger or Reset.
        if (m_fTriggerCooldown <= 0.0f) m_fTriggerCooldown = pDef->m_fTriggerRepeatDelay >= 0.0f ? 0.0f : -1.0f;
    }
}

// Makes a new path for the bolt: finds both ends in world space, applies the distance rules, fires
// the linked node and generates the points. Each early exit after the strike has begun clears
// bActive, so Render draws nothing for a rejected strike.
void VnSgSfxLightningNode::GenerateStrike()
{
    VnDefSfxLightningNode* pDef = GetLightningDefinition();
    if (!pDef) return;
    m_clock.BeginStrike(pDef->GetStrikeSettings());
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    VnVector4 S(m_vStartPoint.x, m_vStartPoint.y, m_vStartPoint.z, 0.0f);
    VnVector4 E(m_vEndPoint.x, m_vEndPoint.y, m_vEndPoint.z, 0.0f);
    // A node that has gone (or is not a transform node) is no longer followed: the plain point is used.
    VnSgTransformNode* pStart = BoltTransformOf(m_startNode.Get());
    VnSgTransformNode* pEnd = BoltTransformOf(m_endNode.Get());
    if (pStart) S = PlaceOnNode(pStart, pDef->m_iStartEntityBone, S);
    if (pEnd) E = PlaceOnNode(pEnd, pDef->m_iEndEntityBone, E);
    // The random offsets are added after the ends are placed on their nodes but before this node's
    // own matrix is applied. An end on a followed node is therefore shifted along world axes,
    // while an end from a plain point in node space has its offset rotated and scaled with the
    // node.
    VnSfxOffsetStrikeEnds(S, E, pDef->m_vStartPointRandMin, pDef->m_vStartPointRandMax, pDef->m_vEndPointRandMin,
                          pDef->m_vEndPointRandMax);
    // Ends taken from a node are in world space already, so this node's matrix is applied just
    // where no reference is set. The test is on the reference itself, so a referenced node without
    // a transform leaves the point exactly as authored.
    if (m_uiNodeSpace != 0) {
        const VnMatrix44& own = GetWorldMatrix(uiBuffer);
        if (!m_startNode) S = BoltWorldPoint(own, S);
        if (!m_endNode) E = BoltWorldPoint(own, E);
    }
    // Read again for each strike, so edits to jitter and thickness show on the next one.
    // Iterations and the colour gradient are taken in InitBolt alone and need a Reset.
    m_bolt.m_fJitter = pDef->m_fJitter;
    m_bolt.m_fThickness = pDef->m_fThickness;
    const float D = VnSfxStrikeDistance(S, E);
    if (D == 0.0f) {
        // Both ends at one place: there is no bolt to draw (its ribbon would have no direction).
        VnPostFx::LogOnce(this, 2, "the lightning's start and end meet: that strike is not drawn");
        m_clock.bActive = false;
        return;
    }
    // A random number is drawn only when the distance lies in the band below StrikeDist; elsewhere
    // 1 is passed and the generator is left untouched. With StrikeDist 10 and StrikeDistRand 4, a
    // distance of 8 draws one, while 6 and 11 do not.
    const bool bTestBand = pDef->m_fStrikeDist > 0.0f && pDef->m_fStrikeDistRand > 0.0f && D > 0.0f &&
                           D <= pDef->m_fStrikeDist && D > pDef->m_fStrikeDist - pDef->m_fStrikeDistRand;
    if (!VnSfxStrikeAccepted(D, pDef->m_fStrikeDist, pDef->m_fStrikeDistRand, bTestBand ? BoltRandom01() : 1.0f)) {
        m_clock.bActive = false;
        return;
    }
    const float fDrift =
        VnSfxStrikeDrift(D, pDef->m_fDrift, pDef->m_fDriftPerMetre, pDef->m_fDriftPerMetrePow, pDef->m_fDriftMax);
    // Reached by accepted strikes alone, so a rejected one neither triggers the node nor starts
    // the cooldown. A delay of 0 lets every accepted strike trigger; a negative delay is stored as
    // it is, is not counted down, and blocks further triggers until Trigger or Reset.
    if (m_nodeToTrigger && m_fTriggerCooldown == 0.0f) {
        m_nodeToTrigger->Trigger();
        m_fTriggerCooldown = pDef->m_fTriggerRepeatDelay;
    }
    // The render that asked for the strike jitters the new path next: it is jittered there, once.
    m_bolt.Generate(S, E, fDrift, false);
}

// The material found is stored on the definition, so all instances sharing that definition use it
// and later calls skip the search. The order is the definition's own material, then the effects
// manager's lightning material, then the default. The result is null when none of them yields one.
VnNodeBase* VnSgSfxLightningNode::FindMaterial()
{
    VnDefSfxLightningNode* pDef = GetLightningDefinition();
    if (!pDef) return nullptr;
    if (!pDef->m_material) {
        VnSfxManager* pSfx = VnSfxManager::GetInstance();
        if (pSfx) pDef->m_material = pSfx->GetLightningMaterial();
        if (!pDef->m_material) {
            VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
            if (pMaterials) pDef->m_material = pMaterials->GetDefaultMaterial();
        }
    }
    return pDef->m_material.Get();
}

namespace
{
// The points a reservation takes: one index per vertex, two vertices a point.
constexpr uint32_t RIBBON_PIECE_POINTS = std::min(VN_PRIM_MAX_RESERVE_INDICES, VN_PRIM_MAX_RESERVE_VERTICES) / 2;

// One reservation's piece of a ribbon of n points: m points from uiFirst on, their faded colours, uvs (v = k /
// (n - 1), as a product with the bolt's one reciprocal) and indices, and their positions from pStrip (2 a point)
// unless the ribbon was built in the holder already (pStrip null).
void WriteRibbonPiece(const VnPrimReservation& r, const VnVector4* pStrip, const uint32_t* puiColours, uint32_t n,
                      uint32_t uiFirst, uint32_t m, float fFade)
{
    VnPrimDataPosCol* pHolder = r.m_pHolder;
    // Each colour byte times the fade (0 to 1), truncated: the four bytes side by side.
    const __m128 vFade = _mm_set1_ps(fFade);
    // Scalar form of the fade for the points left over from the groups of four. Bytes are widened
    // to 32 bits, scaled, truncated and packed back: 0xFF804020 at a fade of 0.5 gives 0x7F402010,
    // since 127.5 drops to 127.
    auto fade = [&](uint32_t c) {
        const __m128i bytes = _mm_unpacklo_epi16(
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c)), _mm_setzero_si128()), _mm_setzero_si128());
        const __m128i faded = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(bytes), vFade));
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(faded, faded), faded)));
    };
    // Mask that keeps x, y and z and clears the top lane, so positions copied from pStrip arrive
    // with w at 0 whatever the strip held there.
    const __m128 vNoW = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    // n is the length of the whole ribbon, not of this piece, so v runs on without a jump from one
    // piece to the next. It must be at least 2 or this divides by zero; both callers check that.
    const float fInverseLast = 1.0f / static_cast<float>(n - 1);
    const __m128 vInverseLast = _mm_set1_ps(fInverseLast);
    const uint32_t v = r.m_uiFirstVertex;
    VnVector4* pPositions = pHolder->m_pPositions + v;
    uint32_t* puiOutColours = pHolder->m_pColours + v;
    float* pfUvs = pHolder->m_apUvs[0] + 2 * v;
    uint16_t* puiIndices = pHolder->m_pIndices + r.m_uiFirstIndex;
    // Four points (eight vertices) at a time: their v coordinates, faded colours, indices, positions and uvs.
    const __m128 vZeroOne = _mm_set_ps(0.0f, 0.0f, 1.0f, 0.0f);
    // The running point numbers k to k + 3 (whole numbers, exact in floats) and vertex numbers.
    const float fFirst = static_cast<float>(uiFirst);
    __m128 vK = _mm_set_ps(fFirst + 3.0f, fFirst + 2.0f, fFirst + 1.0f, fFirst);
    const __m128 vFour = _mm_set1_ps(4.0f);
    // Indices count from the start of the holder, hence the added v. The cast may turn a large v
    // negative, but the 16 bits are the same and the additions wrap, so 40000 still comes out as
    // 40000 when read unsigned.
    __m128i vIndex = _mm_add_epi16(_mm_set1_epi16(static_cast<short>(v)), _mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0));
    const __m128i vEight = _mm_set1_epi16(8);
    uint32_t j = 0;
    // The bound keeps the four-colour load inside the piece. With m at 10, two rounds cover points
    // 0 to 7 and the loop below does the last two with the same arithmetic.
    for (; j + 4 <= m; j += 4) {
        const uint32_t k = uiFirst + j;
        const __m128 vV = _mm_mul_ps(vK, vInverseLast);
        vK = _mm_add_ps(vK, vFour);
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(puiColours + k));
        const __m128i lo = _mm_unpacklo_epi8(c, _mm_setzero_si128());
        const __m128i hi = _mm_unpackhi_epi8(c, _mm_setzero_si128());
        auto fadeLanes = [&](__m128i bytes) { return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(bytes), vFade)); };
        // The four lane groups are packed in the order they were unpacked, low half first, so the
        // faded colours come out in point order.
        const __m128i faded = _mm_packus_epi16(_mm_packs_epi32(fadeLanes(_mm_unpacklo_epi16(lo, _mm_setzero_si128())),
                                                               fadeLanes(_mm_unpackhi_epi16(lo, _mm_setzero_si128()))),
                                               _mm_packs_epi32(fadeLanes(_mm_unpacklo_epi16(hi, _mm_setzero_si128())),
                                                               fadeLanes(_mm_unpackhi_epi16(hi, _mm_setzero_si128()))));
        const uint32_t i = 2 * j;
        // Each colour on both sides of its point.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(puiOutColours + i), _mm_unpacklo_epi32(faded, faded));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(puiOutColours + i + 4), _mm_unpackhi_epi32(faded, faded));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(puiIndices + i), vIndex);
        vIndex = _mm_add_epi16(vIndex, vEight);
        if (pStrip) {
            // The source is numbered along the whole ribbon and the target within this
            // reservation. For a piece starting at point 100, j of 4 reads from strip vertex 208
            // and writes at vertex 8 of the piece.
            const VnVector4* pFrom = pStrip + 2 * k;
            VnVector4* pTo = pPositions + i;
            _mm_storeu_ps(pTo[0].v, _mm_and_ps(_mm_loadu_ps(pFrom[0].v), vNoW));
            _mm_storeu_ps(pTo[1].v, _mm_and_ps(_mm_loadu_ps(pFrom[1].v), vNoW));
            _mm_storeu_ps(pTo[2].v, _mm_and_ps(_mm_loadu_ps(pFrom[2].v), vNoW));
            _mm_storeu_ps(pTo[3].v, _mm_and_ps(_mm_loadu_ps(pFrom[3].v), vNoW));
            _mm_storeu_ps(pTo[4].v, _mm_and_ps(_mm_loadu_ps(pFrom[4].v), vNoW));
            _mm_storeu_ps(pTo[5].v, _mm_and_ps(_mm_loadu_ps(pFrom[5].v), vNoW));
            _mm_storeu_ps(pTo[6].v, _mm_and_ps(_mm_loadu_ps(pFrom[6].v), vNoW));
            _mm_storeu_ps(pTo[7].v, _mm_and_ps(_mm_loadu_ps(pFrom[7].v), vNoW));
        }
        // (0, v, 1, v) for the point's two vertices.
        _mm_storeu_ps(pfUvs + 2 * i, _mm_unpacklo_ps(vZeroOne, _mm_shuffle_ps(vV, vV, _MM_SHUFFLE(0, 0, 0, 0))));
        _mm_storeu_ps(pfUvs + 2 * i + 4, _mm_unpacklo_ps(vZeroOne, _mm_shuffle_ps(vV, vV, _MM_SHUFFLE(1, 1, 1, 1))));
        _mm_storeu_ps(pfUvs + 2 * i + 8, _mm_unpacklo_ps(vZeroOne, _mm_shuffle_ps(vV, vV, _MM_SHUFFLE(2, 2, 2, 2))));
        _mm_storeu_ps(pfUvs + 2 * i + 12, _mm_unpacklo_ps(vZeroOne, _mm_shuffle_ps(vV, vV, _MM_SHUFFLE(3, 3, 3, 3))));
    }
    for (; j < m; ++j) {
        const uint32_t k = uiFirst + j;
        const uint32_t uiFaded = fade(puiColours[k]);
        const float fV = static_cast<float>(k) * fInverseLast;
        const uint32_t i = 2 * j;
        puiIndices[i] = static_cast<uint16_t>(v + i);
        puiIndices[i + 1] = static_cast<uint16_t>(v + i + 1);
        if (pStrip) {
            _mm_storeu_ps(pPositions[i].v, _mm_and_ps(_mm_loadu_ps(pStrip[2 * k].v), vNoW));
            _mm_storeu_ps(pPositions[i + 1].v, _mm_and_ps(_mm_loadu_ps(pStrip[2 * k + 1].v), vNoW));
        }
        puiOutColours[i] = uiFaded;
        puiOutColours[i + 1] = uiFaded;
        pfUvs[2 * i] = 0.0f;
        pfUvs[2 * i + 1] = fV;
        pfUvs[2 * i + 2] = 1.0f;
        pfUvs[2 * i + 3] = fV;
    }
}
} // namespace

// Draws from the strip held in the bolt, so BuildStrip must have filled it beforehand. The size
// checks turn a bolt that is cleared or only partly built into no drawing at all.
void VnSgSfxLightningNode::DrawBolt(const VnSfxBolt& bolt, VnNodeBase* pMaterial, float fFade, uint32_t uiRenderList)
{
    const uint32_t n = static_cast<uint32_t>(bolt.m_aJittered.size());
    if (n < 2 || bolt.m_aStrip.size() < 2 * n || bolt.m_auiColours.size() < n) return;
    DrawRibbon(bolt.m_aStrip.data(), bolt.m_auiColours.data(), n, pMaterial, fFade, uiRenderList);
}

// Builds the ribbon straight into reserved vertex memory when it fits, and otherwise through the
// bolt's own strip. Just one of the two BuildStrip calls runs, so the path is shaken at most once.
// False means the ribbon was culled; true does not promise that anything was drawn, since DrawBolt
// can still be refused its room.
bool VnSgSfxLightningNode::BuildAndDrawBolt(VnSfxBolt& bolt, const VnMatrix44& cameraWorld, VnAabb* pBounds, bool bCull,
                                            VnNodeBase* pMaterial, float fFade, uint32_t uiRenderList, bool bJitter)
{
    const uint32_t n = static_cast<uint32_t>(bolt.m_aJittered.size());
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    const bool bDirect = pPrims && n >= 2 && bolt.m_auiColours.size() >= n && n <= RIBBON_PIECE_POINTS;
    VnPrimReservation r;
    if (bDirect && pPrims->ReserveVertices(pMaterial, VN_PRIM_TRIANGLESTRIP, 2 * n, 2 * n, r, uiRenderList) &&
        r.m_pHolder && r.m_pHolder->m_pPositions && r.m_pHolder->m_pColours && r.m_pHolder->m_apUvs[0] &&
        r.m_pHolder->m_pIndices) {
        // The strip has to be built before the cull test because building it is what fills the
        // bounds.
        bolt.BuildStrip(cameraWorld, pBounds, r.m_pHolder->m_pPositions + r.m_uiFirstVertex, bJitter);
        // A culled ribbon is not committed: its room goes to the next reservation.
        if (bCull && pBounds && IsCulled(*pBounds)) return false;
        WriteRibbonPiece(r, nullptr, bolt.m_auiColours.data(), n, 0, n, fFade);
        // A strip of 2n vertices makes 2n - 2 triangles: 5 points give 10 vertices and 8
        // triangles.
        pPrims->Commit(r, 2 * n, 2 * n - 2, -1);
        return true;
    }
    // Longer than one reservation takes (or refused): through the bolt's own strip, in pieces.
    bolt.BuildStrip(cameraWorld, pBounds, nullptr, bJitter);
    if (bCull && pBounds && IsCulled(*pBounds)) return false;
    DrawBolt(bolt, pMaterial, fFade, uiRenderList);
    return true;
}

void VnSgSfxLightningNode::DrawRibbon(const VnVector4* pStrip, const uint32_t* puiColours, uint32_t n,
                                      VnNodeBase* pMaterial, float fFade, uint32_t uiRenderList)
{
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    if (!pPrims || n < 2) return;
    // A reservation takes at most VN_PRIM_MAX_RESERVE_INDICES indices (one per vertex here): a longer ribbon (a
    // bolt of 7 to 9 iterations, a long spline) goes in pieces, each starting at the point where the last ended.
    for (uint32_t uiFirst = 0; uiFirst + 1 < n;) {
        const uint32_t m = std::min(RIBBON_PIECE_POINTS, n - uiFirst);
        VnPrimReservation r;
        // A refusal ends the ribbon here. Pieces committed in earlier rounds stay drawn.
        if (!pPrims->ReserveVertices(pMaterial, VN_PRIM_TRIANGLESTRIP, 2 * m, 2 * m, r, uiRenderList)) return;
        VnPrimDataPosCol* pHolder = r.m_pHolder;
        if (!pHolder || !pHolder->m_pPositions || !pHolder->m_pColours || !pHolder->m_apUvs[0] || !pHolder->m_pIndices)
            return;
        WriteRibbonPiece(r, pStrip, puiColours, n, uiFirst, m, fFade);
        pPrims->Commit(r, 2 * m, 2 * m - 2, -1);
        // Steps back one point so that neighbouring pieces share an edge and leave no gap. If a
        // piece held 100 points, a ribbon of 250 would start pieces at 0, 99 and 198, the last
        // with 52 points; the start then becomes 249 and the loop ends.
        uiFirst += m - 1;
    }
}

// Carries a point from a node's space, or from that of one of its bones, into world space. Bones
// are considered only for an entity node and an index of 0 or more; otherwise the node's own world
// matrix is used.
VnVector4 VnSgSfxLightningNode::PlaceOnNode(VnSgTransformNode* pNode, int32_t iBone, const VnVector4& point)
{
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    if (iBone < 0 || !pNode->IsKindOfName("VnSgEntityNode"))
        return BoltWorldPoint(pNode->GetWorldMatrix(uiBuffer), point);
    VnNodeBase* pAnimator = pNode->FindAnimator();
    VnAnimatorAccess* pAccess = pAnimator ? VnAnimatorAccess::FromNode(pAnimator) : nullptr;
    if (!pAccess) return point; // an entity without an animator: the point as given
    uint32_t uiBones = 0, uiSecond = 0;
    pAccess->GetChannelCounts(uiBones, uiSecond);
    // Compared in 64-bit signed form so that a count of 0 gives a last index of -1 and does not
    // wrap. With 12 bones, index 20 becomes 11; with none, it becomes -1 and the test below falls
    // back to the node itself.
    if (static_cast<int64_t>(iBone) > static_cast<int64_t>(uiBones) - 1) {
        // Held here only: the definition keeps the bone as authored (and saved), whatever entity it meets.
        VnPostFx::LogOnce(this, 3, "the lightning names a bone past its entity's last; the last is used");
        iBone = static_cast<int32_t>(uiBones) - 1;
    }
    // No bone at all: the node itself, as for a bolt that names none.
    if (iBone < 0) return BoltWorldPoint(pNode->GetWorldMatrix(uiBuffer), point);
    VnMatrix44 bone = VnMatrix44::MakeIdentity();
    const VnMatrix44* pBones = pAccess->GetChannelMatrices(uiBuffer);
    if (iBone >= 0 && static_cast<uint32_t>(iBone) < uiBones && pBones) {
        bone = pBones[iBone];
        // The bone matrix is relative to the animator's parent, so that parent's world matrix is
        // applied after it. Where the animator has no transform node as parent, the bone matrix is
        // used alone.
        VnSgNode* pAnimatorNode = VnNodeAs<VnSgNode>(pAnimator);
        VnSgNode* pOwner = pAnimatorNode ? pAnimatorNode->GetParent() : nullptr;
        if (VnSgTransformNode* pOwnerTransform = pOwner ? pOwner->AsTransformNode() : nullptr)
            bone.Multiply(bone, pOwnerTransform->GetWorldMatrix(uiBuffer));
    }
    return BoltWorldPoint(bone, point);
}

// True for a scene node that is no longer linked or is being deleted. Anything that does not cast
// to a scene node counts as not having left.
bool VnSgSfxLightningNode::HasLeftScene(const VnNodeBase* pNode)
{
    const VnSgNode* pSg = VnNodeAs<VnSgNode>(pNode);
    return pSg && (!(pSg->GetSgFlags() & VN_SGF_LINKED) ||
                   (pSg->GetExtFlags() & (VN_EF_PENDING_DELETE | VN_EF_DELETING)) != 0);
}

// The table entries point straight at the strings, so asNames must have four elements. Unlike the
// DeclareAttributes methods, this does not test pTable, so the caller must pass a real one.
void VnSgSfxLightningNode::DeclareTargetNames(VnAttribute* pTable, VnString* asNames)
{
    static const char* const s_apcTargets[4] = {"Target0", "Target1", "Target2", "Target3"};
    for (uint32_t i = 0; i < 4; ++i)
        pTable->AddChild(VnAttributeDesc(s_apcTargets[i], VnAttributeType(VN_ATTR_STRING), &asNames[i]));
}

// Resolves four target names to nodes and copies each node's world position into the matching
// control point. A point whose target is not found keeps its last value. Message numbers
// uiFirstMessage to uiFirstMessage + 3 are used, one for each target, so the caller must keep them
// free.
void VnSgSfxLightningNode::FollowTargets(const VnSgNode* pOwner, const VnString* asNames, VnNodeRef* aNodes,
                                         VnVector4* aControl, uint32_t uiFirstMessage, const char* pcLeftMessage)
{
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    for (uint32_t i = 0; i < 4; ++i) {
        // The lookup is repeated on each call until it succeeds, then skipped while the reference
        // is held. A changed name therefore takes effect only after the old target has been let
        // go.
        if (!asNames[i].IsEmpty() && !aNodes[i]) {
            VnNodeBase* pFound = nullptr;
            VnApplication* pApp = VnGetPlatformApplication();
            if (pApp && pApp->FindManagerOfSgNode(asNames[i].GetCStr(), &pFound) && pFound) {
                VnSgNode* pSg = VnNodeAs<VnSgNode>(pFound);
                // Nodes without a transform are not kept, because the code that reads the position
                // below casts and dereferences without checking again.
                if (pSg && pSg->AsTransformNode()) aNodes[i] = pFound;
            }
        }
        if (aNodes[i] && HasLeftScene(aNodes[i].Get())) {
            // Let go; the point stays where the target was, and the name is looked up again.
            VnPostFx::LogOnce(pOwner, uiFirstMessage + i, pcLeftMessage);
            aNodes[i].Release();
        }
        if (aNodes[i]) {
            const VnVector4& at =
                static_cast<VnSgNode*>(aNodes[i].Get())->AsTransformNode()->GetWorldMatrix(uiBuffer).vTran;
            aControl[i] = VnVector4(at.x, at.y, at.z, 0.0f);
        }
    }
}

// After the release GenerateStrike finds no node for this end and uses the plain point. The return
// value tells Update to end the running strike.
bool VnSgSfxLightningNode::DropRemovedNode(VnNodeRef& node, const char* pcWhich)
{
    if (!HasLeftScene(node.Get())) return false;
    char acText[160];
    std::snprintf(acText, sizeof(acText),
                  "the lightning's %s node has left the scene: its strike ends, and it strikes from its own point",
                  pcWhich);
    VnPostFx::LogOnce(this, 4, acText);
    node.Release();
    return true;
}

// Whenever the question cannot be settled, because box culling is switched off or there is no
// current camera, the answer is no and the ribbon is drawn.
bool VnSgSfxLightningNode::IsCulled(const VnAabb& bounds)
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    if (pCameras && (pCameras->GetMode() & VN_CAMERA_MODE_NO_BOX_CULLING)) return false;
    VnSgTransformNode* pCamera = VnSeams::Cameras().GetCurrentCamera();
    if (!pCamera) return false;
    uint32_t uiPlanes = 0;
    const VnVector4* pPlanes = VnSeams::Cameras().GetFrustumPlanes(pCamera, uiPlanes);
    // 0: the box lies wholly behind one of the planes.
    return bounds.ClassifyPlanes(uiPlanes, pPlanes) == 0;
}

void VnSgSfxLightningNode::DebugRender() { m_bounds.DebugDraw(0xFF00FFFFu, 1.0f); }

void VnSgSfxLightningNode::Render()
{
    // Lightning casts no shadow; a shadow-map window keeps the strike request for the next window.
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    if (pWindow && (pWindow->GetFlags() & VN_WF_SHADOW_MAP)) return;
    // The request is cleared whether or not GenerateStrike accepted the strike, so a rejected one
    // is not tried again on the next frame.
    if (m_clock.bRequest) {
        GenerateStrike();
        m_clock.bRequest = false;
    }
    // The path is shaken every frame, drawn or not, so that the generator's sequence (and every bolt after) does
    // not depend on what is seen; a ribbon built shakes it as it goes.
    VnSgTransformNode* pCamera = m_bInitialised && m_clock.bActive ? VnSeams::Cameras().GetCurrentCamera() : nullptr;
    if (!pCamera) {
        m_bolt.Rejitter();
        return;
    }
    // The camera is read at the render index, while the strike's ends were read at the update
    // index.
    const VnMatrix44& camera = pCamera->GetWorldMatrix(VnApplicationBase::GetRenderIndex());
    if (m_clock.fFade <= 0.0f) {
        m_bolt.BuildStrip(camera, &m_bounds, nullptr, true); // the bounds kept up to date, nothing drawn
        return;
    }
    BuildAndDrawBolt(m_bolt, camera, &m_bounds, true, FindMaterial(), m_clock.fFade, VN_RL_POST_PROJECTOR, true);
}
