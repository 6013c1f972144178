/*
 * Moves a point along a cubic curve of four control points and shows it through a carried
 * instance, a trailing ribbon and an instance left at the end. The definition holds the settings
 * and cached lookups; the scene node holds the state of one flight, above all the curve parameter
 * m_fT. Trigger calls Start, which resolves references, gathers the points and sets the speed.
 * Update then calls Advance, which steps m_fT, ends the flight past 1 and refreshes the carried
 * instance and the trail samples that Render builds its strip from.
 */
#include "effects/world/VnSgFollowSplineNode.h"

#include <cmath>

#include "core/maths/VnCrtRandom.h"
#include "core/maths/VnMatrix44.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "effects/VnSfxIcon.h"
#include "effects/postprocess/VnPostFx.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnRenderList.h"
#include "render/core/VnSgWindowNode.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"

namespace
{
constexpr float kFsSmall = 1.1920929e-7f;

VnVector4 FsFlat(const VnVector4& v) { return VnVector4(v.x, v.y, v.z, 0.0f); }

// Vectors no longer than kFsSmall come back unscaled instead of being divided by almost zero, so a
// caller can receive a result of length 0 and must cope with it.
VnVector4 FsNorm(VnVector4 v)
{
    v.w = 0.0f;
    const float f = std::sqrt(v.LengthSq3());
    return f > kFsSmall ? v * (1.0f / f) : v;
}

float FsSegmentLength(const VnVector4& a, const VnVector4& b)
{
    // The limit is the square of kFsSmall, so segments shorter than about 1.19e-7 count as exactly
    // 0. Advance relies on that 0 to recognise a curve without usable length.
    const float f = FsFlat(b - a).LengthSq3();
    return f < 1.4210855e-14f ? 0.0f : std::sqrt(f);
}

// Each component in -0.1 R to 1.899 R: the draw's offset is 100, not 1000.
VnVector4 FsRandomOffset(float R)
{
    float af[3];
    for (float& f : af) f = static_cast<float>(VnCrtRand() % 2000 - 100) * 0.001f * R;
    return VnVector4(af[0], af[1], af[2], 0.0f);
}

VnVector4 FsWorldPosition(const VnSgTransformNode* p)
{
    return FsFlat(p->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran);
}

// An empty name or no application yields null without a search. A node found under the name still
// goes through VnNodeAs before it is returned as a T.
template <typename T>
T* FsFindNamed(const VnString& name, bool bDefinition)
{
    VnApplication* pApp = VnGetPlatformApplication();
    VnNodeBase* pFound = nullptr;
    if (!pApp || name.IsEmpty()) return nullptr;
    if (bDefinition)
        pApp->FindManagerOfDefNode(name.GetCStr(), &pFound);
    else
        pApp->FindManagerOfSgNode(name.GetCStr(), &pFound);
    return VnNodeAs<T>(pFound);
}

bool FsClockPaused()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    return pClock && pClock->IsPaused();
}
} // namespace

// ---------------------------------------------------------------------------
// Definition

VnDefFollowSplineNode::~VnDefFollowSplineNode()
{
    for (VnNodeRef& r : m_aControlNode) r.Release();
    m_spawnDef.Release();
    m_endSpawnDef.Release();
    m_tracerMaterial.Release();
}

void VnDefFollowSplineNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnSfxOwnTable(ms_pTypeRecord, pTable)) return;
    const uint32_t bit = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT;
    // Each flag row exposes one bit of the shared m_uiFlags word. The bit numbers passed here must
    // match the shifts in VnFollowSplineFlag: SpeedCompensation passes 2, and
    // VN_FOLLOW_SPEED_COMPENSATION is 1u << 2.
    auto flag = [&](const char* pcName, int iBit) {
        pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(bit), &m_uiFlags, 1, iBit));
    };
    const uint32_t f = VN_ATTR_FLOAT, s = VN_ATTR_STRING;
    pTable->AddChild(VnAttributeDesc("m_uiFlags", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_HIDDEN), &m_uiFlags));
    pTable->AddChild(VnAttributeDesc("TracerCol", VnAttributeType(VN_ATTR_COLOUR | VN_ATTR_HIDDEN), &TracerCol));
    flag("SpeedCompensation", 2);
    flag("Tracer", 0);
    pTable->AddChild(VnAttributeDesc("TracerThickness", VnAttributeType(f), &TracerThickness));
    pTable->AddChild(VnAttributeDesc("TracerLength", VnAttributeType(f), &TracerLength));
    pTable->AddChild(VnAttributeDesc("TracerColRGB", VnAttributeType(VN_ATTR_COLOUR | 0x500u | VN_ATTR_TRANSIENT),
                                     &TracerCol, 1, -1, 0x00FFFFFFu));
    pTable->AddChild(VnAttributeDesc("TracerColA", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_TRANSIENT), &TracerCol, 1,
                                     -1, 0xFF000000u));
    pTable->AddChild(VnAttributeDesc("TracerMaterial", VnAttributeType(s), &TracerMaterial));
    flag("SpawnInst", 1);
    pTable->AddChild(VnAttributeDesc("SpawnDefUid", VnAttributeType(s), &SpawnDefUid));
    flag("OrientSpawnOnCurve", 7);
    flag("DisableSpawnedAtEnd", 3);
    flag("CleanupSpawnedAtEnd", 4);
    flag("EndSpawnInst", 5);
    pTable->AddChild(VnAttributeDesc("EndSpawnDefUid", VnAttributeType(s), &EndSpawnDefUid));
    flag("EndSpawnCleanup", 6);
    pTable->AddChild(VnAttributeDesc("EndSpawnCleanupWait", VnAttributeType(f), &EndSpawnCleanupWait));
    const char* const apcUid[] = {"CPUidA", "CPUidB", "CPUidC", "CPUidD"};
    const char* const apcRadius[] = {"CPRandRadiusA", "CPRandRadiusB", "CPRandRadiusC", "CPRandRadiusD"};
    for (int i = 0; i < 4; ++i) pTable->AddChild(VnAttributeDesc(apcUid[i], VnAttributeType(s), &m_asControlUid[i]));
    for (int i = 0; i < 4; ++i) pTable->AddChild(VnAttributeDesc(apcRadius[i], VnAttributeType(f), &m_afRandRadius[i]));
    pTable->AddChild(VnAttributeDesc("FlightTime", VnAttributeType(f), &FlightTime));
}

void VnDefFollowSplineNode::Cleanup()
{
    for (VnNodeRef& r : m_aControlNode) r.Release();
    m_spawnDef.Release();
    m_endSpawnDef.Release();
    for (VnString& name : m_asControlUid) name = "";
    SpawnDefUid = "";
    EndSpawnDefUid = "";
    for (float& f : m_afRandRadius) f = 0.0f;
    VnDefTransformNode::Cleanup();
}

void VnDefFollowSplineNode::ResolveReferences()
{
    // A reference already held is kept, so changing a name after it has resolved has no effect
    // until the reference is released. Control points are scene nodes, while the two spawn names
    // refer to definitions.
    for (uint32_t i = 0; i < 4; ++i)
        if (!m_aControlNode[i])
            if (auto* p = FsFindNamed<VnSgTransformNode>(m_asControlUid[i], false)) m_aControlNode[i] = p;
    if (!m_spawnDef)
        if (auto* p = FsFindNamed<VnDefTransformNode>(SpawnDefUid, true)) m_spawnDef = p;
    if (!m_endSpawnDef)
        if (auto* p = FsFindNamed<VnDefTransformNode>(EndSpawnDefUid, true)) m_endSpawnDef = p;
    GetTracerMaterial();
}

// The material is cached once found. An empty name, no manager or an unknown name gives null, and
// the next call tries again; Render then uses the default material.
VnDefMaterialNode* VnDefFollowSplineNode::GetTracerMaterial()
{
    if (!m_tracerMaterial && !TracerMaterial.IsEmpty())
        if (VnMaterialManager* pManager = VnMaterialManager::GetInstance()) {
            VnTNodeRef<VnDefMaterialNode> found = pManager->FindMaterial(TracerMaterial.GetCStr());
            if (found) m_tracerMaterial = VnNodeRef(found.Get());
        }
    return static_cast<VnDefMaterialNode*>(m_tracerMaterial.Get());
}

VnSgTransformNode* VnDefFollowSplineNode::GetControlNode(uint32_t i) const
{
    return i < 4 ? static_cast<VnSgTransformNode*>(m_aControlNode[i].Get()) : nullptr;
}

// ---------------------------------------------------------------------------
// Instance

VnSgFollowSplineNode::~VnSgFollowSplineNode()
{
    // The instances sit in the scene under another parent, so releasing the references alone would
    // not unlink them.
    Drop(m_carried);
    Drop(m_endInstance);
}

const VnDefFollowSplineNode* VnSgFollowSplineNode::Def() const
{
    return VnNodeAs<VnDefFollowSplineNode>(GetDefinition());
}

void VnSgFollowSplineNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnSfxOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("IgnoreDefControlPoints", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT),
                                     &IgnoreDefControlPoints));
    const char* const apc[] = {"CPA", "CPB", "CPC", "CPD"};
    // These rows set m_aCP directly. Start overwrites the points only with the tracer flag, so
    // without it these values shape the curve.
    for (int i = 0; i < 4; ++i) pTable->AddChild(VnAttributeDesc(apc[i], VnAttributeType(VN_ATTR_VECTOR3), &m_aCP[i]));
}

void VnSgFollowSplineNode::Drop(VnNodeRef& instance)
{
    if (VnNodeBase* p = instance.Get()) p->Unlink(1, 0);
    instance.Release();
}

void VnSgFollowSplineNode::Cleanup()
{
    Drop(m_carried);
    Drop(m_endInstance);
    VnSgTransformNode::Cleanup();
}

int VnSgFollowSplineNode::Reset()
{
    VnSgTransformNode::Reset();
    // Stops a flight without EndFlight, so no end instance is made. m_fEndCountdown is left alone
    // and keeps running in Advance.
    m_fT = 0.0f;
    m_bRunning = false;
    return 1;
}

int VnSgFollowSplineNode::Trigger()
{
    VnSgTransformNode::Trigger();
    if (!m_bRunning) Start();
    return 1;
}

VnVector4 VnSgFollowSplineNode::Curve(float t) const
{
    // Cubic Bernstein weights: at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125. t is not clamped
    // here, so callers have to keep it from 0 to 1.
    const float s = 1.0f - t;
    return FsFlat(m_aCP[0] * (s * s * s) + m_aCP[1] * (3.0f * t * s * s) + m_aCP[2] * (3.0f * t * t * s) +
                  m_aCP[3] * (t * t * t));
}

bool VnSgFollowSplineNode::Start()
{
    // The const is cast away because resolving writes the lookups back into the definition. A
    // missing definition is the only case that returns false.
    auto* pDef = const_cast<VnDefFollowSplineNode*>(Def());
    if (!pDef) return false;
    pDef->ResolveReferences();
    // An instance kept from an earlier flight is reused, and enabled again below in case EndFlight
    // disabled it.
    if (pDef->HasFlag(VN_FOLLOW_SPAWN) && pDef->m_spawnDef && !m_carried) {
        // The carried instance lives beside this node: without a parent there is nowhere to put it.
        if (VnSgNode* pParent = GetParent()) {
            VnTNodeRef<VnSgNode> spawned;
            static_cast<VnDefNode*>(pDef->m_spawnDef.Get())->CreateInstance(spawned, 0, nullptr, nullptr, 1);
            if (spawned) {
                m_carried = VnNodeRef(spawned.Get());
                pParent->AddChildFirst(spawned.Get());
            }
        } else {
            VnPostFx::LogOnce(this, 1, "the follow-spline node has no parent to carry its spawned instance under");
        }
    }
    if (VnNodeBase* p = m_carried.Get()) p->SetBaseFlagBits(VN_BF_ENABLED);
    if (pDef->HasFlag(VN_FOLLOW_TRACER)) {
        VnSgNode* pChild = GetFirstChild();
        // Point i comes from child i, then from named node i, which wins unless
        // IgnoreDefControlPoints is set. A slot with neither keeps its old value. With two
        // children and a node named for the last slot, points 0 and 1 come from the children, 2 is
        // unchanged and 3 is the named node's.
        for (uint32_t i = 0; i < 4; ++i) {
            if (VnSgTransformNode* pAt = pChild ? pChild->AsTransformNode() : nullptr)
                m_aCP[i] = FsWorldPosition(pAt) + FsRandomOffset(pDef->m_afRandRadius[i]);
            if (!IgnoreDefControlPoints)
                if (VnSgTransformNode* pNamed = pDef->GetControlNode(i))
                    m_aCP[i] = FsWorldPosition(pNamed) + FsRandomOffset(pDef->m_afRandRadius[i]);
            if (pChild) pChild = pChild->GetNextSibling();
        }
        // The trail starts folded onto the first point, so nothing of the last flight shows before
        // the first Advance.
        for (VnVector4& q : m_aQ) q = FsFlat(m_aCP[0]);
    }
    const float f = pDef->FlightTime;
    // The negated test also catches NaN. Infinity is refused because a speed of 1 / f = 0 would
    // never finish. A FlightTime of 4 gives 0.25 per second; the -1 below is a marker that Advance
    // turns into a step past the end.
    if (!(f > 0.0f) || !std::isfinite(f)) {
        // No time to fly in: the flight ends at its first update.
        VnPostFx::LogOnce(this, 2, "the follow-spline's FlightTime is not above 0; the flight ends at once");
        m_fSpeed = -1.0f;
    } else {
        m_fSpeed = 1.0f / f;
    }
    m_bRunning = true;
    m_fT = 0.0f;
    return true;
}

// Advance has already checked the definition, so pDef is used without a test. Setting m_fT to
// exactly 1 makes the position Advance computes next land on the last control point.
void VnSgFollowSplineNode::EndFlight()
{
    const VnDefFollowSplineNode* pDef = Def();
    m_fT = 1.0f;
    m_bRunning = false;
    if (pDef->HasFlag(VN_FOLLOW_DISABLE_SPAWNED_AT_END) && m_carried) m_carried->ClearBaseFlagBits(VN_BF_ENABLED);
    if (pDef->HasFlag(VN_FOLLOW_CLEANUP_SPAWNED_AT_END)) Drop(m_carried);
    m_fEndCountdown = pDef->EndSpawnCleanupWait;
    if (!pDef->HasFlag(VN_FOLLOW_END_SPAWN) || !pDef->m_endSpawnDef) return;
    VnTNodeRef<VnSgNode> spawned;
    static_cast<VnDefNode*>(pDef->m_endSpawnDef.Get())->CreateInstance(spawned, 0, nullptr, GetParent(), 1);
    // An earlier end instance stays in the scene; only the reference moves on.
    m_endInstance = VnNodeRef(spawned.Get());
    VnSgTransformNode* pEnd = spawned ? spawned->AsTransformNode() : nullptr;
    if (!pEnd) return;
    const VnVector4 P3 = FsFlat(m_aCP[3]);
    if (VnMatrix44* pLocal = pEnd->GetLocalMatrixForEdit()) pLocal->vTran = VnVector4(P3.x, P3.y, P3.z, 1.0f);
    pEnd->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).vTran = VnVector4(P3.x, P3.y, P3.z, 1.0f);
    pEnd->UpdateWorldMatrix();
    pEnd->UpdateTransformTree(nullptr);
}

void VnSgFollowSplineNode::Carry(const VnVector4& pos)
{
    const VnDefFollowSplineNode* pDef = Def();
    auto* pSg = VnNodeAs<VnSgNode>(m_carried.Get());
    VnMatrix44* pLocal = pSg ? pSg->GetLocalMatrixForEdit() : nullptr;
    if (!pLocal) return;
    // Written before the orientation checks, so the instance follows the curve even where they
    // return early.
    pLocal->vTran = VnVector4(pos.x, pos.y, pos.z, 1.0f);
    if (!pDef->HasFlag(VN_FOLLOW_ORIENT_SPAWN) || IgnoreDefControlPoints) return;
    // The orientation blends the named control nodes' Y axes: without all four it is left alone.
    VnVector4 aY[4];
    for (uint32_t i = 0; i < 4; ++i) {
        const VnSgTransformNode* p = pDef->GetControlNode(i);
        if (!p) return;
        aY[i] = FsFlat(p->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vRowY);
    }
    // The direction of travel is taken from a curve point 0.01 earlier, clamped at the start: m_fT
    // = 0.5 looks back to 0.49, and 0.005 to 0.
    const float s = m_fT - 0.01f > 0.0f ? m_fT - 0.01f : 0.0f, r = 1.0f - s;
    const VnVector4 d = FsNorm(pos - Curve(s));
    const VnVector4 u =
        FsNorm(aY[0] * (r * r * r) + aY[1] * (3.0f * s * r * r) + aY[2] * (3.0f * s * s * r) + aY[3] * (s * s * s));
    // Not moving (a curve on one point, or a flight not yet under way): the carried instance keeps the way it
    // faces, where a direction of no length (or the rounding left of one) would collapse or spin its axes.
    const float fTravel = std::sqrt(FsFlat(pos - Curve(s)).LengthSq3());
    // The limit grows with the distance from the origin, as float rounding does: at 1000 units the
    // travel must exceed about 0.001.
    if (!(fTravel > 1e-6f * (1.0f + std::sqrt(FsFlat(pos).LengthSq3())))) return;
    const VnVector4 x = u.Cross3(d), y = d.Cross3(x);
    pLocal->vRowX = FsFlat(x);
    pLocal->vRowY = FsFlat(y);
    pLocal->vRowZ = FsFlat(d);
    pLocal->vTran = VnVector4(pos.x, pos.y, pos.z, 1.0f);
}

void VnSgFollowSplineNode::Advance(float dt)
{
    const VnDefFollowSplineNode* pDef = Def();
    if (!pDef) return;
    // An idle node only counts down towards removing the end instance. The value must be above 0
    // to be reduced, so the drop happens once, on the update that brings it to 0 or below.
    if (!m_bRunning) {
        if (m_fEndCountdown > 0.0f) {
            m_fEndCountdown -= dt;
            if (m_fEndCountdown <= 0.0f && pDef->HasFlag(VN_FOLLOW_END_SPAWN_CLEANUP)) Drop(m_endInstance);
        }
        return;
    }
    float fStep = m_fSpeed * dt;
    if (m_fSpeed < 0.0f) {
        fStep = 2.0f;
    } else if (pDef->HasFlag(VN_FOLLOW_SPEED_COMPENSATION)) {
        const float L1 = FsSegmentLength(m_aCP[0], m_aCP[1]), L2 = FsSegmentLength(m_aCP[1], m_aCP[2]);
        const float L3 = FsSegmentLength(m_aCP[2], m_aCP[3]), t = m_fT, s = 1.0f - t;
        // The factors s * s, 2ts and t * t add up to 1, so this blends the segment lengths, from
        // L3 alone at t = 0 to L1 alone at t = 1. It scales the step, so the duration also depends
        // on length: with all three at 2, the flight takes half of FlightTime.
        const float fWeight = s * s * L3 + 2.0f * t * s * L2 + t * t * L1;
        // Where the segments weighed have no length (a curve on one point, or an end segment of none at that end)
        // the compensated step would hold the flight there for ever: it takes the plain step instead.
        if (fWeight > 0.0f) fStep = m_fSpeed * fWeight * dt;
    }
    m_fT += fStep;
    // This must come before the curve is sampled, since EndFlight pulls m_fT back to 1. It may
    // also drop the carried instance, in which case Carry returns early.
    if (m_fT > 1.0f) EndFlight();
    const VnVector4 pos = Curve(m_fT);
    if (pDef->HasFlag(VN_FOLLOW_SPAWN)) Carry(pos);
    if (pDef->HasFlag(VN_FOLLOW_TRACER)) {
        m_aQ[0] = pos;
        for (uint32_t i = 1; i < 5; ++i) {
            // Samples trail the head by quarters of TracerLength, measured in curve parameter, not
            // distance. With m_fT = 0.5 and TracerLength = 0.4 they lie at 0.4, 0.3, 0.2 and 0.1;
            // those below 0 collect at the start point.
            const float t = m_fT - static_cast<float>(i) * pDef->TracerLength * 0.25f;
            m_aQ[i] = Curve(t > 0.0f ? t : 0.0f);
        }
    }
}

void VnSgFollowSplineNode::Update()
{
    if (FsClockPaused()) return;
    Advance(GetDeltaTime());
}

// Builds six side-by-side pairs: the cap, the head, then samples 1 to 4 at 2i + 2 and 2i + 3,
// ending at 10 and 11. Crossing the trail direction with the view direction turns the strip to the
// eye. TracerThickness is the offset to either side, not the full width.
void VnSgFollowSplineNode::BuildRibbon(const VnVector4& E)
{
    const VnDefFollowSplineNode* pDef = Def();
    const float w = pDef ? pDef->TracerThickness : 1.0f;
    const VnVector4 a0 = FsNorm(m_aQ[0] - E), b0 = FsNorm(m_aQ[1] - m_aQ[0]);
    const VnVector4 c0 = b0.Cross3(a0) * w;
    // A cap half a width ahead of the moving point.
    m_aRibbon[0] = FsFlat(m_aQ[0] - b0 * (0.5f * w) - c0);
    m_aRibbon[1] = FsFlat(m_aQ[0] - b0 * (0.5f * w) + c0);
    m_aRibbon[2] = FsFlat(m_aQ[0] - c0);
    m_aRibbon[3] = FsFlat(m_aQ[0] + c0);
    for (uint32_t i = 1; i < 5; ++i) {
        const VnVector4 a = FsNorm(m_aQ[i] - E);
        // The last sample has no successor and reuses the segment before it. Where samples
        // coincide the direction is zero, so the pair shrinks onto the sample.
        const VnVector4 b = i < 4 ? FsNorm(m_aQ[i + 1] - m_aQ[i]) : FsNorm(m_aQ[4] - m_aQ[3]);
        const VnVector4 c = FsNorm(b.Cross3(a)) * w;
        m_aRibbon[2 * i + 2] = FsFlat(m_aQ[i] - c);
        m_aRibbon[2 * i + 3] = FsFlat(m_aQ[i] + c);
    }
}

void VnSgFollowSplineNode::Render()
{
    auto* pDef = const_cast<VnDefFollowSplineNode*>(Def());
    if (!pDef || !pDef->HasFlag(VN_FOLLOW_TRACER) || !m_bRunning) return;
    VnSgWindowNode* pWindow = VnPostFx::RenderWindow();
    // The projection paint windows carry this bit, so the ribbon stays out of the paint targets.
    if (pWindow && (pWindow->GetBaseFlags() & VN_BF_NO_POST_EFFECTS)) return;
    VnSgTransformNode* pCamera = VnSeams::Cameras().GetCurrentCamera();
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    if (!pCamera || !pPrims) return;
    BuildRibbon(FsFlat(pCamera->GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran));
    VnNodeBase* pMaterial = pDef->GetTracerMaterial();
    if (!pMaterial)
        if (VnMaterialManager* pManager = VnMaterialManager::GetInstance()) pMaterial = pManager->GetDefaultMaterial();
    VnPrimReservation r;
    if (!pPrims->ReserveVertices(pMaterial, VN_PRIM_TRIANGLESTRIP, 12, 12, r, VN_RL_DEFAULT_ALPHA)) return;
    VnPrimDataPosCol* h = r.m_pHolder;
    if (!h || !h->m_pPositions || !h->m_pColours || !h->m_apUvs[0] || !h->m_pIndices) return;
    // One V per pair: the cap takes the first half of the texture, and the four trail segments
    // share the rest in steps of 0.125.
    static const float s_afV[6] = {0.0f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f};
    for (uint32_t k = 0; k < 12; ++k) {
        const uint32_t at = r.m_uiFirstVertex + k;
        h->m_pPositions[at] = m_aRibbon[k];
        h->m_pColours[at] = pDef->TracerCol;
        h->m_apUvs[0][2 * at] = static_cast<float>(k & 1u);
        h->m_apUvs[0][2 * at + 1] = s_afV[k / 2];
        h->m_pIndices[r.m_uiFirstIndex + k] = static_cast<uint16_t>(at);
    }
    // A strip of twelve vertices makes 12 - 2 = 10 triangles.
    pPrims->Commit(r, 12, 10, -1);
}

void VnSgFollowSplineNode::DebugRender()
{
    VnSgTransformNode::DebugRender();
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (!pDebug) return;
    VnVector4 aPolygon[4], aCurve[20];
    for (uint32_t i = 0; i < 4; ++i) aPolygon[i] = FsFlat(m_aCP[i]);
    // Dividing by 19 makes the twenty samples include both ends, 0 and 1.
    for (uint32_t i = 0; i < 20; ++i) aCurve[i] = Curve(static_cast<float>(i) / 19.0f);
    pDebug->DrawPolyline(0x80400080u, aPolygon, 4);
    pDebug->DrawPolyline(0x80804000u, aCurve, 20);
}
