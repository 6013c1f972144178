/*
 * Animates a sheet of water as a ring of ballistic arcs joined into one generated mesh. Build
 * sizes the arcs, draws random control values and creates the mesh entity with its instance. On
 * each unpaused Update, Animate lets the control values drift, spreads them over the arcs and
 * recomputes their points, and BuildMesh then writes points, normals, colours, texture coordinates
 * and indices into the entity's streams. The stream sizes are fixed at creation, so new strip or
 * point counts need FreeAll and another Build, which a reset brings about.
 */
#include "effects/world/VnSgSfxFountain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/maths/VnColour.h"
#include "core/maths/VnMatrix44.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "effects/VnSfxIcon.h"
#include "effects/postprocess/VnPostFx.h"
#include "platform/application/VnClockManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"
#include "render/scene/entities/VnDefRuntimeEntityNode.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/mesh/VnMeshBuffer.h"
#include "render/scene/mesh/VnResEntity.h"

namespace
{
constexpr float kFtSmall = 1.1920929e-7f;
constexpr float kFtRadians = 0.017453292f;

// Works on x, y and z with w cleared. A vector no longer than kFtSmall is returned unscaled
// instead of being divided by nearly zero, so a zero vector stays zero.
VnVector4 FtNorm(VnVector4 v)
{
    v.w = 0.0f;
    const float f = std::sqrt(v.LengthSq3());
    return f > kFtSmall ? v * (1.0f / f) : v;
}

} // namespace

// ---------------------------------------------------------------------------
// Arc

void VnSfxFountainArc::Compute()
{
    // At least two points are needed: the time step divides by n - 1, and the last normal is
    // copied from entry n - 2.
    const uint32_t n = uiPointCount;
    if (n < 2 || aPoints.size() < n || aNormals.size() < n) return;
    const float e = fElevation * kFtRadians, h = fHeading * kFtRadians;
    // Height follows vy t - 5 t², a gravity of 10, and T solves it for minus the drop height. With
    // speed 10 and elevation 30 degrees, vy is 5; a drop of 10 gives T = (5 + sqrt(25 + 200)) / 10
    // = 2, and 5 x 2 - 5 x 4 is indeed -10.
    const float vy = fSpeed * std::sin(e), vh = fSpeed * std::cos(e);
    // The time at which the height is back down to minus the drop height.
    const float T = (vy + std::sqrt(std::max(vy * vy + 20.0f * fDropHeight, 0.0f))) / 10.0f;
    for (uint32_t i = 0; i < n; ++i) {
        // Points are evenly spaced in time, with both ends included: five points from 0 to T = 2
        // fall at 0, 0.5, 1, 1.5 and 2. A start time above 0 leaves out the beginning of the
        // flight.
        const float t = fStartTime + static_cast<float>(i) * (T - fStartTime) / static_cast<float>(n - 1);
        aPoints[i] = VnVector4(std::cos(h) * vh * t, vy * t - 5.0f * t * t, std::sin(h) * vh * t, 0.0f);
    }
    const VnVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
    // Crossing the direction with up gives a sideways vector, and crossing that with the direction
    // gives a normal square to the arc on its upper side: direction (1, 0, 0) gives (0, 1, 0). A
    // segment exactly parallel to up gives a zero normal.
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const VnVector4 d = FtNorm(aPoints[i + 1] - aPoints[i]);
        const VnVector4 s = FtNorm(d.Cross3(up));
        aNormals[i] = FtNorm(s.Cross3(d));
    }
    // The last point starts no segment, so it shares the normal of the one before it.
    aNormals[n - 1] = aNormals[n - 2];
}

// ---------------------------------------------------------------------------
// Definition

VnDefSfxFountain::~VnDefSfxFountain() { m_material.Release(); }

void VnDefSfxFountain::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnSfxOwnTable(ms_pTypeRecord, pTable)) return;
    const uint32_t u = VN_ATTR_UINT32, f = VN_ATTR_FLOAT;
    pTable->AddChild(VnAttributeDesc("NumStrips", VnAttributeType(u), &NumStrips));
    pTable->AddChild(VnAttributeDesc("NumPoints", VnAttributeType(u), &NumPoints));
    pTable->AddChild(VnAttributeDesc("GroundRelaitve", VnAttributeType(u | VN_ATTR_PRESENT_BIT), &GroundRelaitve));
    pTable->AddChild(VnAttributeDesc("GroundY", VnAttributeType(f), &GroundY));
    pTable->AddChild(VnAttributeDesc("StartTime", VnAttributeType(f), &StartTime));
    pTable->AddChild(VnAttributeDesc("VelMin", VnAttributeType(f), &VelMin));
    pTable->AddChild(VnAttributeDesc("VelMax", VnAttributeType(f), &VelMax));
    pTable->AddChild(VnAttributeDesc("ElevMin", VnAttributeType(f), &ElevMin));
    pTable->AddChild(VnAttributeDesc("ElevMax", VnAttributeType(f), &ElevMax));
    pTable->AddChild(VnAttributeDesc("RandMul", VnAttributeType(f), &RandMul));
    pTable->AddChild(VnAttributeDesc("ScalerU", VnAttributeType(f), &ScalerU));
    pTable->AddChild(VnAttributeDesc("ScalerV", VnAttributeType(f), &ScalerV));
    pTable->AddChild(VnAttributeDesc("SpeedU", VnAttributeType(f), &SpeedU));
    pTable->AddChild(VnAttributeDesc("SpeedV", VnAttributeType(f), &SpeedV));
    pTable->AddChild(VnAttributeDesc("Col", VnAttributeType(VN_ATTR_VECTOR4_DIRECT | 0x500u), &Col));
    // ColAlpha points at the w of Col, so the two attributes share one float and a change to
    // either shows in both.
    pTable->AddChild(VnAttributeDesc("ColAlpha", VnAttributeType(f | VN_ATTR_TRANSIENT), &Col.w));
    DeclareLook(pTable);
    pTable->AddChild(VnAttributeDesc("StripWidthMin", VnAttributeType(f), &StripWidthMin));
    pTable->AddChild(VnAttributeDesc("StripWidthMax", VnAttributeType(f), &StripWidthMax));
}

// An adopted material marks the lookup as done, so GetMaterial does not go on to search for
// StrMaterialUid.
void VnDefSfxFountain::AssignNode(VnNodeBase* pNode)
{
    if (AdoptMaterial(pNode)) m_bMaterialLookedUp = true;
}

VnDefMaterialNode* VnDefSfxFountain::GetMaterial()
{
    if (!m_material && !m_bMaterialLookedUp && !StrMaterialUid.IsEmpty()) {
        // The flag is set before the search, so a miss is remembered too and the name is looked up
        // at most once. An empty name leaves the flag alone, so a name given later is still
        // searched for.
        m_bMaterialLookedUp = true;
        if (VnMaterialManager* pManager = VnMaterialManager::GetInstance()) {
            VnTNodeRef<VnDefMaterialNode> found = pManager->FindMaterial(StrMaterialUid.GetCStr());
            if (found) m_material = VnNodeRef(found.Get());
        }
    }
    return static_cast<VnDefMaterialNode*>(m_material.Get());
}

// The attribute itself is left as it was and only the returned count is held in range: 0 gives 3
// and 500 gives 128. Callers size arrays and streams from this value, not from NumStrips.
uint32_t VnDefSfxFountain::GetStrips() const
{
    if (NumStrips >= VN_FOUNTAIN_MIN_STRIPS && NumStrips <= VN_FOUNTAIN_MAX_STRIPS) return NumStrips;
    VnPostFx::LogOnce(this, 1, "the fountain's NumStrips is out of 3 to 128; it is held there");
    return std::clamp(NumStrips, VN_FOUNTAIN_MIN_STRIPS, VN_FOUNTAIN_MAX_STRIPS);
}

// The upper limits keep the mesh within 16-bit indices: 128 strips of 255 points make 128 x 2 x
// 255 = 65280 vertices, so the highest index is 65279. Raising either limit would break the casts
// in CreateEntity and BuildMesh.
uint32_t VnDefSfxFountain::GetPoints() const
{
    if (NumPoints >= VN_FOUNTAIN_MIN_POINTS && NumPoints <= VN_FOUNTAIN_MAX_POINTS) return NumPoints;
    VnPostFx::LogOnce(this, 2, "the fountain's NumPoints is out of 2 to 255; it is held there");
    return std::clamp(NumPoints, VN_FOUNTAIN_MIN_POINTS, VN_FOUNTAIN_MAX_POINTS);
}

// ---------------------------------------------------------------------------
// Instance

VnSgSfxFountain::~VnSgSfxFountain() { FreeAll(); }

VnDefSfxFountain* VnSgSfxFountain::Def() const { return VnNodeAs<VnDefSfxFountain>(GetDefinition()); }

// The instance is unlinked and released before the definition it was made from is removed from the
// entity manager. The references are left empty, so a later call finds no mesh to remove, and
// Build sees that it must create a new one.
void VnSgSfxFountain::FreeAll()
{
    m_aArcs = {};
    if (VnNodeBase* p = m_meshInstance.Get()) p->Unlink(1, 0);
    m_meshInstance.Release();
    if (auto* pDef = VnNodeAs<VnDefNode>(m_meshDef.Get()))
        if (VnEntityManager* pEntities = VnEntityManager::GetInstance()) pEntities->RemoveDefNode(pDef);
    m_meshDef.Release();
}

// Build runs again here because a reset frees the geometry; this is also where changed strip and
// point counts take effect.
void VnSgSfxFountain::PostReset()
{
    VnSgTransformNode::PostReset();
    Build();
}

// Spreads the few control values smoothly around the ring of arcs. Were there 8 control values and
// 32 arcs, arc 5 would have g = 1.25, so it would lie between values 1 and 2 with f = 0.25 and w =
// 0.1875 - 0.03125 = 0.15625.
void VnSgSfxFountain::ComputeArcParameters()
{
    const VnDefSfxFountain* pDef = Def();
    const uint32_t S = static_cast<uint32_t>(m_aArcs.size());
    if (!pDef || S == 0) return;
    const uint32_t c = VN_FOUNTAIN_CONTROL_VALUES;
    for (uint32_t i = 0; i < S; ++i) {
        const float g = static_cast<float>(i * c) / static_cast<float>(S);
        const uint32_t j = std::min(static_cast<uint32_t>(g), c - 1);
        // The last control value blends back into the first, so the last arc and arc 0, which are
        // neighbours in the mesh, do not show a jump.
        const uint32_t k = j + 1 < c ? j + 1 : 0;
        const float f = g - static_cast<float>(j);
        // The smooth step between neighbouring control values.
        const float w = 3.0f * f * f - 2.0f * f * f * f;
        VnSfxFountainArc& arc = m_aArcs[i];
        arc.fElevation =
            pDef->ElevMin + (pDef->ElevMax - pDef->ElevMin) * ((1.0f - w) * m_afElevation[j] + w * m_afElevation[k]);
        arc.fSpeed = pDef->VelMin + ((1.0f - w) * m_afSpeed[j] + w * m_afSpeed[k]) * (pDef->VelMax - pDef->VelMin);
    }
}

// Needs a definition and does nothing without one. The arcs and control values are made afresh on
// each call, but an existing mesh definition is kept, so the mesh changes size only after FreeAll.
void VnSgSfxFountain::Build()
{
    VnDefSfxFountain* pDef = Def();
    if (!pDef) return;
    const uint32_t S = pDef->GetStrips(), P = pDef->GetPoints();
    m_aArcs.resize(S);
    for (uint32_t i = 0; i < VN_FOUNTAIN_CONTROL_VALUES; ++i) {
        m_afElevation[i] = VnRandomFloat(1.0f);
        m_afSpeed[i] = VnRandomFloat(1.0f);
    }
    // Compute refuses an arc whose arrays are shorter than its point count, so the arrays and the
    // count are set together.
    for (VnSfxFountainArc& arc : m_aArcs) {
        arc.aPoints.assign(P, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
        arc.aNormals.assign(P, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
        arc.uiPointCount = P;
    }
    ComputeArcParameters();
    if (!m_meshDef && CreateEntity()) {
        if (VnNodeBase* p = m_meshInstance.Get()) p->Unlink(1, 0);
        m_meshInstance.Release();
        VnTNodeRef<VnSgNode> instance;
        auto* pMeshDef = static_cast<VnDefRuntimeEntityNode*>(m_meshDef.Get());
        // The instance is created with this node as its parent, and the arcs' points are measured
        // from the node's origin.
        pMeshDef->CreateInstance(instance, 0, nullptr, this, 1);
        // A run-time entity's instance takes none of the definition's window switches: without them it is drawn
        // in no window at all, however often its mesh is rewritten.
        if (auto* pEntity = VnNodeAs<VnSgEntityNode>(instance.Get())) pMeshDef->ApplyInstanceRenderFlags(*pEntity);
        m_meshInstance = VnNodeRef(instance.Get());
    }
}

// Takes the time step and the node's world height. It leaves the arcs, the scroll offsets and the
// bounds ready for BuildMesh.
void VnSgSfxFountain::Animate(float dt, float fY)
{
    const VnDefSfxFountain* pDef = Def();
    const uint32_t S = static_cast<uint32_t>(m_aArcs.size());
    if (!pDef || S == 0) return;
    m_fScrollU += pDef->SpeedU * dt;
    m_fScrollV += pDef->SpeedV * dt;
    for (uint32_t i = 0; i < VN_FOUNTAIN_CONTROL_VALUES; ++i) {
        // Each control value takes a random step either way: with dt 0.02, RandMul 2 and a draw of
        // 0.75, it moves by 0.02 x 0.25 x 2 = 0.01. The clamp to 0 to 1 keeps the blended
        // elevation and speed between the definition's minimum and maximum.
        const float r1 = VnRandomFloat(1.0f), r2 = VnRandomFloat(1.0f);
        m_afElevation[i] = std::clamp(m_afElevation[i] + dt * (r1 - 0.5f) * pDef->RandMul, 0.0f, 1.0f);
        m_afSpeed[i] = std::clamp(m_afSpeed[i] + dt * (r2 - 0.5f) * pDef->RandMul, 0.0f, 1.0f);
    }
    ComputeArcParameters();
    // The bounds start inside out, so the first point compared replaces both ends.
    m_vMin = VnVector4(1e30f, 1e30f, 1e30f, 0.0f);
    m_vMax = VnVector4(-1e30f, -1e30f, -1e30f, 0.0f);
    for (uint32_t i = 0; i < S; ++i) {
        VnSfxFountainArc& arc = m_aArcs[i];
        // Headings are in degrees and divide the circle evenly: with 32 arcs, arc 8 points to 90.
        // No arc sits at 360, as it would repeat arc 0; BuildMesh closes the ring instead.
        arc.fHeading = static_cast<float>(i) * (1.0f / static_cast<float>(S)) * 360.0f;
        arc.fStartTime = pDef->StartTime;
        // With an absolute ground the drop is the node's height above GroundY: 12 over a ground at
        // 2 gives 10, and a node below the ground gives 0. With GroundRelaitve set, the arc keeps
        // the drop height it already has.
        if (!pDef->GroundRelaitve) arc.fDropHeight = std::max(fY - pDef->GroundY, 0.0f);
        arc.Compute();
        for (const VnVector4& p : arc.aPoints) {
            m_vMin = VnVector4(std::min(m_vMin.x, p.x), std::min(m_vMin.y, p.y), std::min(m_vMin.z, p.z), 0.0f);
            m_vMax = VnVector4(std::max(m_vMax.x, p.x), std::max(m_vMax.y, p.y), std::max(m_vMax.z, p.z), 0.0f);
        }
    }
}

// While the clock is paused the mesh keeps its last shape and scroll. Animate must come before
// BuildMesh, which reads the arcs and bounds it computes.
void VnSgSfxFountain::Update()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    if ((pClock && pClock->IsPaused()) || !Def()) return;
    Animate(GetDeltaTime(), GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran.y);
    BuildMesh();
}

// Returns true only once m_meshDef holds a complete definition. It is released at the start and
// set at the end, so a failure on the way leaves it empty and Build makes no instance.
bool VnSgSfxFountain::CreateEntity()
{
    VnDefSfxFountain* pDef = Def();
    if (!pDef) return false;
    m_meshDef.Release();
    VnTNodeRef<VnDefRuntimeEntityNode> definition;
    if (VnEntityManager* pEntities = VnEntityManager::GetInstance()) definition = pEntities->CreateGeneratedMesh(0, 0);
    if (!definition) definition = new VnDefRuntimeEntityNode();
    definition->SetName("VnSgSfxFountain::CreateEntity");
    const uint32_t uiOn = (1u << 0) | (1u << 3) | (1u << 4) | (1u << 6) | (1u << 7) | (1u << 13);
    const uint32_t uiOff = (1u << 1) | (1u << 2) | (1u << 5) | (1u << 8);
    // Bits named in neither mask keep the value the new definition came with.
    definition->m_uiRenderDefFlags = (definition->m_uiRenderDefFlags | uiOn) & ~uiOff;
    definition->SetBaseFlagBits(1u << 25);
    definition->ClearBaseFlagBits(1u << 26);
    VnTNodeRef<VnResEntity> resource(new VnResEntity());
    resource->m_uiMeshFlags |= VN_MESH_DYNAMIC;
    definition->SetResource(resource);
    VnResEntity* pMesh = definition->GetMesh();
    if (!pMesh) return false;
    const uint32_t S = pDef->GetStrips(), P = pDef->GetPoints();
    // Each strip has its own two vertices per point, so neighbouring strips repeat their shared
    // arc and can give it different texture coordinates. With 32 strips of 16 points that is 1024
    // vertices and 15 x 32 x 6 = 2880 indices.
    definition->SetVertexCount(S * 2 * P);
    definition->SetIndexCount((P - 1) * S * 6);
    if (!definition->AllocatePositionStreams(1) || !definition->AllocateNormalStreams(1) ||
        !definition->AllocateColourStreams(1) || !definition->AllocateUvStreams(1) ||
        !definition->AllocateIndexStreams(1))
        return false;
    // Every index is written by the first update; until then they all name vertex 0, so the mesh the resource
    // checks as it opens is sound and draws nothing (uninitialised indices made it refuse the mesh).
    if (uint8_t* pIndices = pMesh->GetStreamData(VN_STREAM_INDEX, 0))
        std::memset(pIndices, 0, sizeof(uint16_t) * (P - 1) * S * 6);
    pMesh->m_Sections.assign(1, VnMeshSection());
    pMesh->m_Sections[0].m_uiListWord = (pMesh->m_Sections[0].m_uiListWord | 0x3E0u) & ~0x1C00u;
    VnMeshBatch batch;
    batch.m_uiPrimitiveKind = VN_PRIM_TRIANGLES;
    batch.m_uiPrimitiveCount = static_cast<uint16_t>((P - 1) * S * 2);
    batch.m_uiMaxIndex = static_cast<uint16_t>(S * 2 * P - 1);
    pMesh->m_Sections[0].m_Batches.push_back(std::move(batch));
    definition->OnInit();
    // BuildMesh compares against this count before writing, so it must match what SetVertexCount
    // was given.
    m_uiMeshVertices = S * 2 * P;
    m_meshDef = VnNodeRef(definition.Get());
    return true;
}

void VnSgSfxFountain::BuildMesh()
{
    VnDefSfxFountain* pDef = Def();
    auto* pDefinition = VnNodeAs<VnDefRuntimeEntityNode>(m_meshDef.Get());
    VnResEntity* pMesh = pDefinition ? pDefinition->GetMesh() : nullptr;
    const uint32_t S = static_cast<uint32_t>(m_aArcs.size());
    // At least 3 strips and 2 points keep the divisors S - 1 and P - 1 below from being zero. The
    // counts come from the arcs, not from the definition, whose settings may have changed since
    // Build.
    if (!pDef || !pMesh || !m_meshInstance || S < VN_FOUNTAIN_MIN_STRIPS || m_aArcs[0].uiPointCount < 2) return;
    const uint32_t P = m_aArcs[0].uiPointCount;
    // The streams were sized for the sizes at creation: sizes changed since take effect after a reset.
    if (S * 2 * P > m_uiMeshVertices) return;
    auto* pPositions = reinterpret_cast<VnVector4*>(pMesh->GetStreamData(VN_STREAM_POSITION, 0));
    auto* pNormals = reinterpret_cast<VnVector4*>(pMesh->GetStreamData(VN_STREAM_NORMAL, 0));
    auto* pColours = reinterpret_cast<uint32_t*>(pMesh->GetStreamData(VN_STREAM_COLOUR, 0));
    auto* pUvs = reinterpret_cast<float*>(pMesh->GetStreamData(VN_STREAM_UV, 0));
    auto* pIndices = reinterpret_cast<uint16_t*>(pMesh->GetStreamData(VN_STREAM_INDEX, 0));
    if (!pPositions || !pNormals || !pColours || !pUvs || !pIndices || pMesh->m_Sections.empty() ||
        pMesh->m_Sections[0].m_Batches.empty())
        return;
    const uint32_t uiColour = VnColour::FromUnit(pDef->Col);
    const float fS1 = static_cast<float>(S - 1), fP1 = static_cast<float>(P - 1);
    for (uint32_t i = 0; i < S; ++i) {
        const VnSfxFountainArc& arc = m_aArcs[i];
        // The modulo joins the last arc to arc 0 and closes the ring.
        const VnSfxFountainArc& next = m_aArcs[(i + 1) % S];
        // Strip i covers one step of ScalerU / (S - 1): with 5 strips and ScalerU 4, strip 0 runs
        // from 0 to 1 and the closing strip from 4 to 5, before the scroll is added.
        const float uNear = pDef->ScalerU * static_cast<float>(i) / fS1 + m_fScrollU;
        const float uFar = pDef->ScalerU * static_cast<float>(i + 1) / fS1 + m_fScrollU;
        for (uint32_t k = 0; k < P; ++k) {
            // Even vertices lie on the next arc and odd ones on this arc; the index loop relies on
            // that order. With 16 points, point 3 of strip 2 fills vertices 70 and 71.
            const uint32_t v = 2 * (i * P + k);
            // The scroll is subtracted, so with positive ScalerV and SpeedV the texture travels
            // from the start of the arc towards its landing end.
            const float fV = pDef->ScalerV * static_cast<float>(k) / fP1 - m_fScrollV;
            pPositions[v] = next.aPoints[k];
            pNormals[v] = next.aNormals[k];
            pPositions[v + 1] = arc.aPoints[k];
            pNormals[v + 1] = arc.aNormals[k];
            pColours[v] = pColours[v + 1] = uiColour;
            pUvs[2 * v] = uFar;
            pUvs[2 * v + 1] = fV;
            pUvs[2 * v + 2] = uNear;
            pUvs[2 * v + 3] = fV;
        }
        // Each step along the strip is a quad of two triangles wound the same way. With 16 points,
        // strip 2 at j = 3 has b = 70 and writes 70, 71, 72 and 71, 73, 72, starting at index 6 x
        // (2 x 15 + 3) = 198.
        for (uint32_t j = 0; j + 1 < P; ++j) {
            const auto b = static_cast<uint16_t>(2 * i * P + 2 * j);
            uint16_t* p = pIndices + 6 * (i * (P - 1) + j);
            p[0] = b;
            p[1] = static_cast<uint16_t>(b + 1);
            p[2] = static_cast<uint16_t>(b + 2);
            p[3] = static_cast<uint16_t>(b + 1);
            p[4] = static_cast<uint16_t>(b + 3);
            p[5] = static_cast<uint16_t>(b + 2);
        }
    }
    // The box is replaced with the one Animate measured from these same points, so the mesh's
    // bounds follow the moving sheet.
    pMesh->m_vLocalMin = m_vMin;
    pMesh->m_vLocalMax = m_vMax;
    VnMeshBatch& batch = pMesh->m_Sections[0].m_Batches[0];
    VnNodeBase* pMaterial = pDef->GetMaterial();
    // Without a material of its own the sheet draws with the untextured debug material.
    VnTNodeRef<VnDefMaterialNode> fallback;
    if (!pMaterial)
        if (VnMaterialManager* pManager = VnMaterialManager::GetInstance()) {
            // The reference is declared outside this block so that the material stays held until
            // the batch has been given it.
            fallback = pManager->FindMaterial("Vn_Material_Debug_NoTex3D");
            pMaterial = fallback.Get();
        }
    if (batch.m_Material.Get() != pMaterial) batch.m_Material = pMaterial;
    batch.m_uiPrimitiveCount = static_cast<uint16_t>((P - 1) * S * 2);
    batch.m_uiMaxIndex = static_cast<uint16_t>(2 * S * P - 1);
    // Comes last, once the streams and the batch are written, and passes the vertex and index
    // counts of the current arcs.
    pDefinition->BuildVertexBuffer(0, 2 * S * P, 0, (P - 1) * S * 6);
}
