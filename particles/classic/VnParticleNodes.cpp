/*
 * Fills and ages the records of the classic particle kinds. Definition nodes hold the ranges,
 * strategies and texture settings, while the instance nodes placed in the scene hold multipliers,
 * a limit and a live count. An instance is linked to an emitter when it gets a parent, and it
 * reaches the system and the renderer that hands out its records through that link. A spawn checks
 * the limit, takes a record, lets the emitter set it up and then fills in the rest, and each
 * derived kind runs its base's fill first and adjusts the result. The VnParticleUpdate functions
 * then recompute a record from its age and its definition.
 */
#include "particles/classic/VnParticleNodes.h"

#include <algorithm>
#include <cmath>

#include "core/maths/VnAabb.h"
#include "core/maths/VnColour.h"
#include "core/maths/VnMatrix44.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "particles/classic/VnParticleAffectors.h"
#include "particles/classic/VnParticleAttributes.h"
#include "particles/classic/VnParticleEmitterNode.h"
#include "particles/classic/VnParticleKindRenderer.h"
#include "particles/classic/VnParticleManager.h"
#include "particles/classic/VnParticleSystemNode.h"
#include "particles/classic/VnParticleUpdate.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnRenderList.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"

namespace VnParticleNodeLocal
{
const char* const kParticleIcon = "Icons/VnParticleNode.bmp";
// The four strategy attributes below pass the length 5 as a literal, so a change in the number of
// entries has to be made there too.
const char* const s_apcLifeStrategies[] = {"Constant", "Fade Out (1-0)", "Fade In & Out (0-1-0)", "Fade In (0-1)",
                                           "Fade Out & In (1-0-1)"};
// The count 7 is repeated as a literal where RenderLockAxis is declared.
const char* const s_apcLockAxes[] = {"None: Face Camera", "Lock Xvec in World X", "Lock Yvec in World Y",
                                     "Face World X",      "Face World Y",         "Face World Z",
                                     "Motion Blur Approx"};
// The render lists a particle node may name: the first 29, after "None".
constexpr int kNamedLists = 29;
constexpr char kParticleGlyph[2] = {static_cast<char>(0xF1), 0};

// Alpha lives in the top byte. uiAlpha has to be 0 to 255 already, since the shift drops higher
// bits: 256 would come out as 0.
uint32_t SetAlpha(uint32_t uiColour, uint32_t uiAlpha) { return (uiColour & 0x00FFFFFFu) | (uiAlpha << 24); }

// The tile rectangle of a frame of an n x n sheet (frame 0 the top-left tile).
void TileRect(VnParticle& p, uint64_t uiFrame, uint32_t n)
{
    const float t = 1.0f / static_cast<float>(n);
    const auto c = static_cast<uint32_t>(uiFrame % n);
    // Rows are counted from the top while v grows upwards, so r is the upper edge of the row. With
    // n = 4, frame 5 gives c = 1 and r = 3: u 0.25 to 0.5, v 0.5 to 0.75. The frame has to be
    // below n * n, or r falls to 0 and the rectangle leaves the sheet.
    const auto r = static_cast<uint32_t>(n - uiFrame / n);
    p.m_fU0 = static_cast<float>(c) * t;
    p.m_fV0 = static_cast<float>(r - 1) * t;
    p.m_fU1 = static_cast<float>(c + 1) * t;
    p.m_fV1 = static_cast<float>(r) * t;
}

// Swapping is its own inverse, so a second call with the same flags restores the rectangle. The
// single-material InitParticle relies on this to undo the flips made by InitCommon.
void ApplyFlips(VnParticle& p)
{
    if (p.m_uiFlags & VN_PARTICLE_FLIP_U) std::swap(p.m_fU0, p.m_fU1);
    if (p.m_uiFlags & VN_PARTICLE_FLIP_V) std::swap(p.m_fV0, p.m_fV1);
}

} // namespace VnParticleNodeLocal
using namespace VnParticleNodeLocal;

// Multiplier for alpha or scale at fraction t of a phase; s has to be sin(pi * t) and is read by
// the two in-and-out strategies alone. At t = 0.25, s is about 0.71 and the factors are 0.75 for
// fade out, 0.71 for in and out, 0.25 for fade in and 0.29 for out and in. Constant and unknown
// values give 1.
float VnParticleStrategyFactor(uint32_t uiStrategy, float t, float s)
{
    switch (uiStrategy) {
    case VN_PARTICLE_STRATEGY_FADE_OUT:
        return 1.0f - t;
    case VN_PARTICLE_STRATEGY_FADE_IN_OUT:
        return s;
    case VN_PARTICLE_STRATEGY_FADE_IN:
        return t;
    case VN_PARTICLE_STRATEGY_FADE_OUT_IN:
        return 1.0f - s;
    default:
        return 1.0f;
    }
}

// --- node base ------------------------------------------------------------------

void VnDefParticleNodeBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kParticleIcon)) return;
    using VnParticleAttr::Add;
    using VnParticleAttr::AddChoices;
    using VnParticleAttr::kChoice;
    Add(pTable, "MinLife", VN_ATTR_FLOAT, &m_fMinLife);
    Add(pTable, "MaxLife", VN_ATTR_FLOAT, &m_fMaxLife);
    Add(pTable, "MinDeath", VN_ATTR_FLOAT, &m_fMinDeath);
    Add(pTable, "MaxDeath", VN_ATTR_FLOAT, &m_fMaxDeath);
    Add(pTable, "MaxInstancesDefault", VN_ATTR_INT32, &m_iMaxInstancesDefault);
    AddChoices(Add(pTable, "AlphaStrategy", kChoice, &m_uiAlphaStrategy), s_apcLifeStrategies, 5);
    AddChoices(Add(pTable, "ScaleStrategy", kChoice, &m_uiScaleStrategy), s_apcLifeStrategies, 5);
    AddChoices(Add(pTable, "DeathAlphaStrategy", kChoice, &m_uiDeathAlphaStrategy), s_apcLifeStrategies, 5);
    AddChoices(Add(pTable, "DeathScaleStrategy", kChoice, &m_uiDeathScaleStrategy), s_apcLifeStrategies, 5);
    AddChoices(Add(pTable, "RenderLockAxis", kChoice, &m_uiRenderLockAxis), s_apcLockAxes, 7);
    Add(pTable, "SpawnDrawState", VnParticleAttr::kSwitch, &m_uiSpawnDrawState);
}

// Links both ways: the emitter lists the instance as a target and the instance keeps the emitter.
// Without an emitter among its ancestors the instance is left as it was.
void VnDefParticleNodeBase::AttachToEmitter(VnSgParticleNodeBase* pInstance)
{
    if (!pInstance) return;
    VnTNodeRef<VnSgParticleEmitterNode> emitter(
        static_cast<VnSgParticleEmitterNode*>(pInstance->FindAncestorOfType(VnSgParticleEmitterNode::ms_pTypeRecord)));
    if (!emitter) return;
    // IndexOf answers the list's count when the entry is absent. The test keeps an instance that
    // is given a parent again from being listed, and so used as a target, twice.
    if (emitter->m_Targets.IndexOf(pInstance) == emitter->m_Targets.GetCount()) emitter->m_Targets.Add(pInstance);
    pInstance->m_pEmitter = emitter.Get();
}

VnSgParticleNodeBase::~VnSgParticleNodeBase() { m_pEmitter = nullptr; }

// The base call has to come first, because AttachToEmitter searches upwards through the ancestors
// and needs the new parent in place. The link is made by the definition, so an instance without a
// particle definition gets no emitter here.
void VnSgParticleNodeBase::SetParent(VnSgNode* pParent)
{
    VnSgRenderNode::SetParent(pParent);
    const VnDefNode* pDef = GetDefinition();
    if (pParent && pDef && pDef->IsKindOf(VnDefParticleNodeBase::ms_pTypeRecord))
        const_cast<VnDefParticleNodeBase*>(static_cast<const VnDefParticleNodeBase*>(pDef))->AttachToEmitter(this);
}

void VnSgParticleNodeBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kParticleIcon)) return;
    VnParticleAttr::Add(pTable, "LifeMultiplier", VN_ATTR_FLOAT, &m_fLifeMultiplier);
    VnParticleAttr::Add(pTable, "DeathMultiplier", VN_ATTR_FLOAT, &m_fDeathMultiplier);
    VnParticleAttr::Add(pTable, "MaxInstancesOverride", VN_ATTR_INT32, &m_iMaxInstancesOverride);
}

const VnDefParticleNodeBase* VnSgParticleNodeBase::GetParticleDefinition() const
{
    return VnNodeAs<VnDefParticleNodeBase>(GetDefinition());
}

// Null until the instance is linked to an emitter, and also while that emitter has no owner
// system, so callers have to test the result.
VnSgParticleSystemNode* VnSgParticleNodeBase::GetSystem() const
{
    return m_pEmitter ? m_pEmitter->m_pOwnerSystem : nullptr;
}

// The instance's override wins unless it is -1, then the definition's default applies, and -1
// there means no limit. With an override of 10, the spawn is refused once 10 are live; an override
// of 0 refuses every spawn. A disabled node never spawns.
bool VnSgParticleNodeBase::CanSpawn() const
{
    if (!(GetBaseFlags() & VN_BF_ENABLED)) return false;
    const VnDefParticleNodeBase* d = GetParticleDefinition();
    const int32_t iLimit = m_iMaxInstancesOverride != -1 ? m_iMaxInstancesOverride : d ? d->m_iMaxInstancesDefault : -1;
    return iLimit == -1 || m_iLiveCount < iLimit;
}

int VnSgParticleNodeBase::Reset()
{
    VnSgRenderNode::Reset();
    // The definition is reset along with the instance. For a Static definition this drops the
    // cached material and looks it up again, so a changed material name takes effect.
    if (VnDefNode* d = GetDefinition()) d->Reset();
    m_iLiveCount = 0;
    return 1;
}

void VnSgParticleNodeBase::DebugRender()
{
    if (!(GetBaseFlags() & VN_BF_ENABLED)) return;
    const VnMatrix44& world = GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    VnSeams::Overlay().DrawText3D(0xFFFFFFFFu, world.vTran, 4, kParticleGlyph, -1, 1);
}

void VnSgParticleNodeBase::Cleanup()
{
    // The records have to go first: GetSystem reaches the renderers through m_pEmitter, which is
    // cleared further down. Records left behind would still point at this node through m_pNode.
    if (VnSgParticleSystemNode* pSystem = GetSystem()) {
        for (ParticleKindRenderer* r : pSystem->m_KindRenderers) r->RemoveParticlesOf(this);
    }
    if (m_pEmitter) {
        // An index equal to the count means that the node is not in the list, and there is nothing
        // to remove.
        const int i = m_pEmitter->m_Targets.IndexOf(this);
        if (i < m_pEmitter->m_Targets.GetCount()) {
            VnNodeRef dropped;
            m_pEmitter->m_Targets.RemoveAt(i, dropped);
            // The list's count on this node goes with the reference handed out here.
        }
        m_pEmitter = nullptr;
    }
    m_iLiveCount = 0;
    VnSgRenderNode::Cleanup();
}

// --- Static kind ------------------------------------------------------------------

void VnDefStaticParticleNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kParticleIcon)) return;
    using VnParticleAttr::Add;
    using VnParticleAttr::kSwitch;
    Add(pTable, "LockRandColComp", kSwitch, &m_uiLockRandColComp);
    Add(pTable, "FadeColoursOverLifetime", kSwitch, &m_uiFadeColoursOverLifetime);
    Add(pTable, "ColBase", VnParticleAttr::kColour4, &m_vColBase);
    // A second entry on the w of ColBase, flagged transient because the four-component entry above
    // already carries the value. ColRandA does the same for ColRand.
    Add(pTable, "ColBaseA", VN_ATTR_FLOAT | VN_ATTR_TRANSIENT, &m_vColBase.w);
    Add(pTable, "ColRand", VnParticleAttr::kColour4, &m_vColRand);
    Add(pTable, "ColRandA", VN_ATTR_FLOAT | VN_ATTR_TRANSIENT, &m_vColRand.w);
    Add(pTable, "LockRandScaleAxes", kSwitch, &m_uiLockRandScaleAxes);
    Add(pTable, "SclMin", VN_ATTR_VECTOR3, &m_vSclMin);
    Add(pTable, "SclMax", VN_ATTR_VECTOR3, &m_vSclMax);
    Add(pTable, "AnimTexDim", VN_ATTR_UINT32, &m_uiAnimTexDim);
    Add(pTable, "TileAsTexture", kSwitch, &m_uiTileAsTexture);
    Add(pTable, "TileToUse", VN_ATTR_INT32, &m_iTileToUse);
    Add(pTable, "FlipU", kSwitch, &m_uiFlipU);
    Add(pTable, "FlipV", kSwitch, &m_uiFlipV);
    Add(pTable, "RandomiseU", kSwitch, &m_uiRandomiseU);
    Add(pTable, "RandomiseV", kSwitch, &m_uiRandomiseV);
    Add(pTable, "AnimTexLoops", VN_ATTR_FLOAT, &m_fAnimTexLoops);
    Add(pTable, "AnimTexLoopsAsFps", kSwitch, &m_uiAnimTexLoopsAsFps);
    Add(pTable, "MaterialUIDName", VN_ATTR_STRING, &m_MaterialUIDName);
    VnAttribute* pLists = Add(pTable, "RenderListOverride", VnParticleAttr::kChoice, &m_uiRenderListOverride);
    if (pLists) {
        // "None" takes entry 0, so list i is entry i + 1: list 4 is entry 5. The orientated
        // InitParticle adds 1 to a list for the same reason.
        pLists->GetValueNames().Add(VnString("None"));
        for (int i = 0; i < kNamedLists; ++i) pLists->GetValueNames().Add(VnString(VnGetRenderListName(i)));
    }
}

// Takes material definitions and ignores other nodes. The name is stored beside the reference
// because Reset drops the reference and GetMaterial then finds the material again by name.
void VnDefStaticParticleNode::AssignNode(VnNodeBase* pNode)
{
    if (!pNode || !pNode->IsKindOf(VnDefMaterialNode::ms_pTypeRecord)) return;
    m_Material = pNode;
    m_MaterialUIDName = pNode->GetNameOrNoName();
}

// The name stays, so the next GetMaterial starts a fresh lookup.
void VnDefStaticParticleNode::DropMaterial() { m_Material.Release(); }

int VnDefStaticParticleNode::Reset()
{
    DropMaterial();
    // Back to the plain list before the lookup, as an earlier bloom material may have changed it.
    // GetMaterial only ever moves the value to the bloom list or repairs a negative one, so
    // without this line the old choice would outlast its material.
    m_iDefaultRenderList = 4;
    VnNodeRef again(GetMaterial());
    return 1;
}

void VnDefStaticParticleNode::Cleanup()
{
    DropMaterial();
    VnDefRenderNode::Cleanup();
}

// Resolves the material on first use and keeps it until DropMaterial. The sources are tried in
// order: the stored name, a first child that is a material definition, then the material manager's
// default. The result is null when there is no manager and no such child, and the search is then
// repeated on the next call.
VnNodeBase* VnDefStaticParticleNode::GetMaterial()
{
    if (!m_Material) {
        VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
        if (!m_MaterialUIDName.IsEmpty() && pMaterials) {
            VnNodeRef found;
            pMaterials->FindDefNodeByName(found, m_MaterialUIDName.GetCStr());
            m_Material = found.Get();
            if (!m_Material)
                m_BadData.Log(1, "%s: no material \"%s\"; the default is used", GetNameOrNoName(),
                              m_MaterialUIDName.GetCStr());
        }
        if (!m_Material && GetFirstChild() && GetFirstChild()->IsKindOf(VnDefMaterialNode::ms_pTypeRecord))
            m_Material = GetFirstChild();
        if (!m_Material && pMaterials) m_Material = pMaterials->GetDefaultMaterial();
        // The default render list follows the material that was found, so it is settled here,
        // together with the lookup, and is not up to date before GetMaterial has run.
        if (m_Material && m_Material->IsKindOf(VnDefMaterialNode::ms_pTypeRecord) &&
            (static_cast<VnDefMaterialNode*>(m_Material.Get())->m_uiState1 & VN_MS1_BLOOM))
            m_iDefaultRenderList = VN_RL_BLOOM;
        if (m_iDefaultRenderList < 0) m_iDefaultRenderList = 4;
    }
    return m_Material.Get();
}

void VnSgStaticParticleNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kParticleIcon)) return;
    VnParticleAttr::Add(pTable, "ScaleMultiplier", VN_ATTR_FLOAT, &m_fScaleMultiplier);
}

const VnDefStaticParticleNode* VnSgStaticParticleNode::GetStaticDefinition() const
{
    return VnNodeAs<VnDefStaticParticleNode>(GetDefinition());
}

// Walks from the emitter to its system and on to the renderer of this node's kind, and gives null
// if a link is missing or the renderer has no record to give. The limit is not looked at here:
// callers check CanSpawn beforehand.
VnParticle* VnSgStaticParticleNode::TakeRecord(VnSgParticleEmitterNode* pEmitter)
{
    VnSgParticleSystemNode* pSystem = pEmitter ? pEmitter->m_pOwnerSystem : nullptr;
    ParticleKindRenderer* pRenderer = pSystem ? pSystem->GetRenderer(GetKind()) : nullptr;
    VnParticle* p = pRenderer ? pRenderer->NewParticle() : nullptr;
    // Counted only once a record was had, so a refused spawn leaves the budget as it was.
    if (p) ++m_iLiveCount;
    return p;
}

int VnSgStaticParticleNode::SpawnParticle(VnSgParticleEmitterNode* pEmitter)
{
    // A refusal by CanSpawn answers 0, as does a failure to get a record, while a missing emitter
    // with room to spawn answers 1 although nothing was made.
    if (!CanSpawn() || !pEmitter) return CanSpawn() ? 1 : 0;
    VnParticle* p = TakeRecord(pEmitter);
    if (!p) return 0;
    pEmitter->InitialiseParticlePosition(*p);
    return InitStaticParticle(*p);
}

int VnSgStaticParticleNode::InitStaticParticle(VnParticle& particle)
{
    InitCommon(particle, false);
    return 1;
}

// The fill shared by the Static kind and the kinds built on Basic; bClampColour selects the Basic
// colour offset. The position is not touched, so the emitter can set it beforehand. The order of
// the random draws matters: r0 and r1 are used again for life and dying time, and moving a draw
// changes what later ones receive.
void VnSgStaticParticleNode::InitCommon(VnParticle& particle, bool bClampColour)
{
    const VnDefStaticParticleNode* d = GetStaticDefinition();
    // Set ahead of the early return, so a record names its node even when there is no definition
    // to fill it from.
    particle.m_pNode = this;
    if (!d) return;
    // Colour: the base bytes plus a random offset per component. The Static
    // kind's offset is at most 126 and, like the Basic kind's, is clamped, so
    // a bright base never wraps round to dark.
    uint32_t auiByte[4] = {VnColour::ToByte(d->m_vColBase.x * 255.0f), VnColour::ToByte(d->m_vColBase.y * 255.0f),
                           VnColour::ToByte(d->m_vColBase.z * 255.0f), VnColour::ToByte(d->m_vColBase.w * 255.0f)};
    const float afRand[4] = {d->m_vColRand.x, d->m_vColRand.y, d->m_vColRand.z, d->m_vColRand.w};
    const float r0 = VnParticleRandom();
    const float r1 = VnParticleRandom();
    float afR[4] = {r0, r1, 0.0f, 0.0f};
    // Locked, the four components share r0 but each is still scaled by its own ColRand, so the
    // offsets keep the proportions of ColRand. r1 is drawn in either case because the dying time
    // needs it.
    if (d->m_uiLockRandColComp) {
        afR[1] = afR[2] = afR[3] = r0;
    } else {
        afR[2] = VnParticleRandom();
        afR[3] = VnParticleRandom();
    }
    for (int i = 0; i < 4; ++i) {
        // With a base byte of 200, a ColRand of 0.5 and a random value of 0.8, the Basic offset is
        // 102 and the sum of 302 is held at 255. The Static offset is 50.8 cut to 50, which gives
        // 250.
        const float fOffset = bClampColour ? afRand[i] * afR[i] * 255.0f
                                           : static_cast<float>(static_cast<int32_t>(afRand[i] * afR[i] * 127.0f));
        auiByte[i] = VnColour::ToByte(static_cast<float>(auiByte[i]) + fOffset);
    }
    // Packed with alpha on top, then red, green and blue: bytes 255, 128, 0 with alpha 64 give
    // 0x40FF8000. SetAlpha depends on this layout.
    particle.m_uiColour = (auiByte[3] << 24) | (auiByte[0] << 16) | (auiByte[1] << 8) | auiByte[2];
    // These strategies have factor 0 at age 0. Starting at alpha 0 keeps a record that is drawn
    // before its first update from flashing at full strength.
    if (d->m_uiAlphaStrategy == VN_PARTICLE_STRATEGY_FADE_IN_OUT ||
        d->m_uiAlphaStrategy == VN_PARTICLE_STRATEGY_FADE_IN)
        particle.m_uiColour = SetAlpha(particle.m_uiColour, 0);
    // Life and dying time: the first two random values.
    particle.m_fLife = (d->m_fMinLife + r0 * (d->m_fMaxLife - d->m_fMinLife)) * m_fLifeMultiplier;
    // Life runs on r0 and dying time on r1, the values that also drive the red and green offsets.
    // A life of 2 to 4 with r0 = 0.5 and a multiplier of 2 gives 6.
    particle.m_fDeathTime = (d->m_fMinDeath + r1 * (d->m_fMaxDeath - d->m_fMinDeath)) * m_fDeathMultiplier;
    // A negative bound on either side makes the particle endless, whatever was drawn: a range of
    // -1 to 5 never yields a finite life. It is set after the multiplier so that the marker is
    // exactly -1.
    if (d->m_fMinLife < 0.0f || d->m_fMaxLife < 0.0f) particle.m_fLife = -1.0f;
    // The negated comparison catches a dying time that is not a number as well as a negative one,
    // since comparisons with such a value are false.
    if (std::isnan(particle.m_fLife) || std::isnan(particle.m_fDeathTime) || !(particle.m_fDeathTime >= 0.0f)) {
        m_BadLog.Log(1, "%s: a life or dying time that is not a number or negative; the particle dies at once",
                     GetNameOrNoName());
        if (std::isnan(particle.m_fLife)) particle.m_fLife = 0.0f;
        if (!(particle.m_fDeathTime >= 0.0f)) particle.m_fDeathTime = 0.0f;
    }
    particle.m_fAge = 0.0f;
    VnVector4 s;
    s.x = VnParticleRandomRange(d->m_vSclMin.x, d->m_vSclMax.x);
    // Locked axes take the x range for all three, and the y and z ranges are then ignored.
    if (d->m_uiLockRandScaleAxes) {
        s.y = s.z = s.x;
    } else {
        s.y = VnParticleRandomRange(d->m_vSclMin.y, d->m_vSclMax.y);
        s.z = VnParticleRandomRange(d->m_vSclMin.z, d->m_vSclMax.z);
    }
    s = s * m_fScaleMultiplier;
    s.w = 0.0f;
    // Infinite values are caught here too, not just those that are not a number. The check follows
    // the multiplier, so a bad multiplier is covered as well.
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z)) {
        m_BadLog.Log(2, "%s: a scale that is not a number; the particle is drawn with size 0", GetNameOrNoName());
        s = VnVector4{0.0f, 0.0f, 0.0f, 0.0f};
    }
    particle.m_vBaseScale = s;
    // As with alpha, a scale that grows from nothing starts at 0. m_vBaseScale keeps the full
    // size, from which StaticOverLife and StaticDying work out later scales.
    const bool bFromZero = d->m_uiScaleStrategy == VN_PARTICLE_STRATEGY_FADE_IN_OUT ||
                           d->m_uiScaleStrategy == VN_PARTICLE_STRATEGY_FADE_IN;
    particle.m_vScale = bFromZero ? VnVector4{0.0f, 0.0f, 0.0f, 0.0f} : s;
    // Replaces the draw bit and leaves the record's other flags alone; only the lowest bit of
    // m_uiSpawnDrawState counts.
    particle.m_uiFlags =
        (particle.m_uiFlags & ~VN_PARTICLE_DRAW) | ((d->m_uiSpawnDrawState & 1u) ? VN_PARTICLE_DRAW : 0u);
    particle.m_fU0 = d->m_afDefaultUv[0];
    particle.m_fV0 = d->m_afDefaultUv[1];
    particle.m_fU1 = d->m_afDefaultUv[2];
    particle.m_fV1 = d->m_afDefaultUv[3];
    const uint32_t n = d->m_uiAnimTexDim;
    // Below 2 the sheet is a single tile and the definition's default rectangle stands.
    if (n >= 2) {
        const float t = 1.0f / static_cast<float>(n);
        if (d->m_uiTileAsTexture) {
            // One random tile that is kept for life, since StaticOverLife skips tiled textures; a
            // is the row from the top and b the column. With n = 4, a = 0 and b = 3 both u and v
            // run from 0.75 to 1.
            const uint32_t a = static_cast<uint32_t>(VnCrtRand()) % n;
            const uint32_t b = static_cast<uint32_t>(VnCrtRand()) % n;
            particle.m_fU0 = static_cast<float>(b) * t;
            particle.m_fV0 = static_cast<float>(n - a - 1) * t;
            particle.m_fU1 = static_cast<float>(b + 1) * t;
            particle.m_fV1 = static_cast<float>(n - a) * t;
        } else {
            // The top-left tile, the same rectangle TileRect gives for frame 0, so the particle
            // starts on the first frame of its animation.
            particle.m_fU0 = 0.0f;
            particle.m_fV0 = 1.0f - t;
            particle.m_fU1 = t;
            particle.m_fV1 = 1.0f;
        }
    }
    particle.m_uiFlags &= ~(VN_PARTICLE_FLIP_U | VN_PARTICLE_FLIP_V);
    if (d->m_uiFlipU) particle.m_uiFlags |= VN_PARTICLE_FLIP_U;
    if (d->m_uiFlipV) particle.m_uiFlags |= VN_PARTICLE_FLIP_V;
    // Randomising replaces the fixed flips on both axes: with RandomiseU alone, a set FlipV is
    // dropped and v stays unflipped.
    if (d->m_uiRandomiseU || d->m_uiRandomiseV) {
        const uint32_t v = static_cast<uint32_t>(VnCrtRand());
        particle.m_uiFlags &= ~(VN_PARTICLE_FLIP_U | VN_PARTICLE_FLIP_V);
        // Two random bits are shifted straight to bits 25 and 26, which requires the two flip
        // flags to be exactly these bits. The single-axis cases use the flag names and the lowest
        // random bit.
        if (d->m_uiRandomiseU && d->m_uiRandomiseV)
            particle.m_uiFlags |= (v & 3u) << 25;
        else if (d->m_uiRandomiseU)
            particle.m_uiFlags |= (v & 1u) ? VN_PARTICLE_FLIP_U : 0u;
        else
            particle.m_uiFlags |= (v & 1u) ? VN_PARTICLE_FLIP_V : 0u;
    }
    // Last, because it swaps the corners that the tile code above has just written.
    ApplyFlips(particle);
}

// --- Basic kind ---------------------------------------------------------------------

void VnDefBasicParticleNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kParticleIcon)) return;
    using VnParticleAttr::Add;
    using VnParticleAttr::kSwitch;
    Add(pTable, "UseGlobalParticleColls", kSwitch, &m_uiUseGlobalParticleColls);
    Add(pTable, "UseGlobalParticleAffectors", kSwitch, &m_uiUseGlobalParticleAffectors);
    Add(pTable, "GlobalAffectorGroupId", VN_ATTR_UINT32, &m_uiGlobalAffectorGroupId);
    Add(pTable, "UseLocalParticleColls", kSwitch, &m_uiUseLocalParticleColls);
    Add(pTable, "UseLocalParticleAffectors", kSwitch, &m_uiUseLocalParticleAffectors);
    Add(pTable, "ZRotMin", VN_ATTR_FLOAT, &m_fZRotMin);
    Add(pTable, "ZrotMax", VN_ATTR_FLOAT, &m_fZrotMax);
    Add(pTable, "RotateWithVelocity", kSwitch, &m_uiRotateWithVelocity);
    Add(pTable, "AccMin", VN_ATTR_FLOAT, &m_fAccMin);
    Add(pTable, "AccMax", VN_ATTR_FLOAT, &m_fAccMax);
    Add(pTable, "AffectorForceMultiplierMin", VN_ATTR_FLOAT, &m_fAffectorForceMultiplierMin);
    Add(pTable, "AffectorForceMultiplierMax", VN_ATTR_FLOAT, &m_fAffectorForceMultiplierMax);
    Add(pTable, "AddScalePerSecond", VN_ATTR_VECTOR3, &m_vAddScalePerSecond);
}

void VnSgBasicParticleNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kParticleIcon)) return;
    VnParticleAttr::Add(pTable, "GlobalAffectorGroupIdOverride", VN_ATTR_UINT32, &m_uiGlobalAffectorGroupIdOverride);
}

const VnDefBasicParticleNode* VnSgBasicParticleNode::GetBasicDefinition() const
{
    return VnNodeAs<VnDefBasicParticleNode>(GetDefinition());
}

uint32_t VnSgBasicParticleNode::GetAffectorGroupId() const
{
    // Read as signed, so a value with the top bit set, such as 0xFFFFFFFF, means no override.
    // Group 0 is a valid override and hides the definition's group.
    if (static_cast<int32_t>(m_uiGlobalAffectorGroupIdOverride) >= 0) return m_uiGlobalAffectorGroupIdOverride;
    const VnDefBasicParticleNode* d = GetBasicDefinition();
    return d ? d->m_uiGlobalAffectorGroupId : 0;
}

int VnSgBasicParticleNode::SpawnParticle(VnSgParticleEmitterNode* pEmitter)
{
    if (!CanSpawn() || !pEmitter) return CanSpawn() ? 1 : 0;
    VnParticle* p = TakeRecord(pEmitter);
    if (!p) return 0;
    // The cast rests on this kind's renderer handing out basic records. The emitter works on the
    // record before InitParticle, so a derived fill can read what it set, as the tracer does with
    // the position.
    pEmitter->InitialiseParticleVelocity(static_cast<VnBasicParticle&>(*p));
    return InitParticle(*p);
}

int VnSgBasicParticleNode::InitParticle(VnParticle& particle)
{
    InitCommon(particle, true);
    const VnDefBasicParticleNode* d = GetBasicDefinition();
    if (!d) return 1;
    auto& p = static_cast<VnBasicParticle&>(particle);
    p.m_fSpinRate = VnParticleRandomRange(d->m_fZRotMin, d->m_fZrotMax);
    // Rate and start angle are separate draws from the same range. With RotateWithVelocity the
    // start angle is 0 and just the rate is random.
    p.m_fSpin = d->m_uiRotateWithVelocity ? 0.0f : VnParticleRandomRange(d->m_fZRotMin, d->m_fZrotMax);
    // A relative change of velocity per second, applied in BasicDying as v += v * rate * dt;
    // negative values slow the particle down.
    p.m_fVelocityRate = VnParticleRandomRange(d->m_fAccMin, d->m_fAccMax);
    p.m_bResting = 0;
    p.m_fForceScale = VnParticleRandomRange(d->m_fAffectorForceMultiplierMin, d->m_fAffectorForceMultiplierMax);
    return 1;
}

// --- Single-material kind ----------------------------------------------------------------

int VnSgBasicSingleMatParticleNode::InitParticle(VnParticle& particle)
{
    VnSgBasicParticleNode::InitParticle(particle);
    const VnDefStaticParticleNode* d = GetStaticDefinition();
    if (!d) return 1;
    // Undo the Basic flips, then the tile pinned by "TileToUse", then this kind's flips.
    ApplyFlips(particle);
    const uint32_t n = d->m_uiAnimTexDim;
    // A pinned tile overwrites the random one that InitCommon chose. -1 leaves the random choice
    // in place.
    if (n >= 2 && d->m_uiTileAsTexture && d->m_iTileToUse != -1) {
        const uint32_t uiTile = static_cast<uint32_t>(d->m_iTileToUse);
        // Tiles are numbered row by row from the top left, and both parts wrap. With n = 4, tile 6
        // is row 1, column 2: u 0.5 to 0.75, v 0.5 to 0.75. Tile 17 wraps round to tile 1.
        const uint32_t a = uiTile / n % n, b = uiTile % n;
        const float t = 1.0f / static_cast<float>(n);
        particle.m_fU0 = static_cast<float>(b) * t;
        particle.m_fV0 = static_cast<float>(n - a - 1) * t;
        particle.m_fU1 = static_cast<float>(b + 1) * t;
        particle.m_fV1 = static_cast<float>(n - a) * t;
    }
    VnParticleUpdate::ApplySingleMatFlips(particle);
    return 1;
}

// --- Death-trigger kind ------------------------------------------------------------------

void VnSgDeathTriggerParticleNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kParticleIcon)) return;
    VnParticleAttr::Add(pTable, "PlaceTriggerNode", VnParticleAttr::kSwitch, &m_uiPlaceTriggerNode);
    VnParticleAttr::Add(pTable, "UpdateTriggerNode", VnParticleAttr::kSwitch, &m_uiUpdateTriggerNode);
    // The count of five is also written out in GetTriggerNode, ResolveTriggerNodes and
    // OnParticleDied and has to change with them.
    const char* const apcNames[5] = {"TriggerNode1", "TriggerNode2", "TriggerNode3", "TriggerNode4", "TriggerNode5"};
    for (int i = 0; i < 5; ++i) VnParticleAttr::Add(pTable, apcNames[i], VN_ATTR_STRING, &m_aTriggerNames[i]);
}

// Looks a name up on first use and caches the node. A name that is not found is not remembered as
// missing, so it is searched for again on each call and a node created later is still picked up.
VnNodeBase* VnSgDeathTriggerParticleNode::GetTriggerNode(uint32_t uiIndex)
{
    if (uiIndex >= 5) return nullptr;
    if (!m_aTriggerNodes[uiIndex] && !m_aTriggerNames[uiIndex].IsEmpty()) {
        VnNodeBase* pFound = nullptr;
        if (VnApplication* pApp = VnGetPlatformApplication())
            pApp->FindManagerOfSgNode(m_aTriggerNames[uiIndex].GetCStr(), &pFound);
        // Nodes that are not transform nodes are turned away, which is what makes the unchecked
        // cast in OnParticleDied valid.
        if (pFound && pFound->IsKindOf(VnSgTransformNode::ms_pTypeRecord)) m_aTriggerNodes[uiIndex] = pFound;
    }
    return m_aTriggerNodes[uiIndex].Get();
}

void VnSgDeathTriggerParticleNode::ResolveTriggerNodes()
{
    for (uint32_t i = 0; i < 5; ++i) {
        // GetTriggerNode returns a cached node without looking, so the old reference has to go
        // before a changed name can take effect.
        m_aTriggerNodes[i].Release();
        GetTriggerNode(i);
    }
}

int VnSgDeathTriggerParticleNode::OnInit()
{
    ResolveTriggerNodes();
    return VnSgBasicParticleNode::OnInit();
}

int VnSgDeathTriggerParticleNode::Reset()
{
    ResolveTriggerNodes();
    return VnSgBasicParticleNode::Reset();
}

void VnSgDeathTriggerParticleNode::Cleanup()
{
    // Gives up the references so that this node no longer keeps its targets alive. The names stay,
    // and a later GetTriggerNode or Reset can find the nodes again.
    for (VnNodeRef& r : m_aTriggerNodes) r.Release();
    VnSgBasicParticleNode::Cleanup();
}

// Works through the slots in index order, moving each target before it is triggered and updating
// it afterwards, so that the trigger acts at the new place. A node named in two slots is triggered
// twice.
void VnSgDeathTriggerParticleNode::OnParticleDied(const VnParticle& particle)
{
    for (uint32_t i = 0; i < 5; ++i) {
        // Held while it is moved, triggered and updated, whatever those do to the cache.
        VnNodeRef target(GetTriggerNode(i));
        if (!target) continue;
        auto* pTarget = static_cast<VnSgTransformNode*>(target.Get());
        if (m_uiPlaceTriggerNode == 1) {
            // Only the translation is replaced, so the target keeps its rotation and scale. A
            // target that offers no editable matrix is triggered where it stands.
            if (VnMatrix44* pLocal = pTarget->GetLocalMatrixForEdit())
                pLocal->vTran = VnVector4{particle.m_vPosition.x, particle.m_vPosition.y, particle.m_vPosition.z, 1.0f};
        }
        pTarget->Trigger();
        if (m_uiUpdateTriggerNode) pTarget->Update();
    }
}

// --- Tracer kind ---------------------------------------------------------------------------

void VnDefTracerParticleNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kParticleIcon)) return;
    VnParticleAttr::Add(pTable, "TracerTaper", VnParticleAttr::kSwitch, &m_uiTracerTaper);
    VnParticleAttr::Add(pTable, "ReverseTracerUvs", VnParticleAttr::kSwitch, &m_uiReverseTracerUvs);
    VnParticleAttr::Add(pTable, "TracerUvMode", VN_ATTR_UINT32, &m_uiTracerUvMode);
    VnParticleAttr::Add(pTable, "HistStepLength", VN_ATTR_FLOAT, &m_fHistStepLength);
}

const VnDefTracerParticleNode* VnSgTracerParticleNode::GetTracerDefinition() const
{
    return VnNodeAs<VnDefTracerParticleNode>(GetDefinition());
}

int VnSgTracerParticleNode::InitParticle(VnParticle& particle)
{
    VnSgBasicParticleNode::InitParticle(particle);
    // Records of this kind's renderer are tracer records.
    auto& t = static_cast<VnTracerParticle&>(particle);
    // All history points start at the spawn position, so the trail begins with no length instead
    // of stretching back to whatever the record held before. The emitter has to have set the
    // position by now.
    for (VnVector4& h : t.m_avHistory) h = VnVector4{t.m_vPosition.x, t.m_vPosition.y, t.m_vPosition.z, 0.0f};
    return 1;
}

// --- Orientated kind --------------------------------------------------------------------------

void VnDefOrientatedParticleNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kParticleIcon)) return;
    using VnParticleAttr::Add;
    // The single components are views of vectors that are declared whole as well, hence the
    // transient flag.
    constexpr uint32_t kView = VN_ATTR_FLOAT | VN_ATTR_TRANSIENT;
    Add(pTable, "SpawnDefUid", VN_ATTR_STRING, &m_SpawnDefUid);
    Add(pTable, "m_startOriAxisAngMin", VN_ATTR_VECTOR4, &m_vStartOriAxisAngMin);
    Add(pTable, "StartOriAxisAngMinX", kView, &m_vStartOriAxisAngMin.x);
    Add(pTable, "StartOriAxisAngMinY", kView, &m_vStartOriAxisAngMin.y);
    Add(pTable, "StartOriAxisAngMinZ", kView, &m_vStartOriAxisAngMin.z);
    Add(pTable, "StartOriAxisAngMinA", kView, &m_vStartOriAxisAngMin.w);
    Add(pTable, "m_startOriAxisAngMax", VN_ATTR_VECTOR4, &m_vStartOriAxisAngMax);
    Add(pTable, "StartOriAxisAngMaxX", kView, &m_vStartOriAxisAngMax.x);
    Add(pTable, "StartOriAxisAngMaxY", kView, &m_vStartOriAxisAngMax.y);
    Add(pTable, "StartOriAxisAngMaxZ", kView, &m_vStartOriAxisAngMax.z);
    Add(pTable, "StartOriAxisAngMaxA", kView, &m_vStartOriAxisAngMax.w);
    Add(pTable, "AngVelMin", VN_ATTR_VECTOR4, &m_vAngVelMin);
    Add(pTable, "AngVelMax", VN_ATTR_VECTOR4, &m_vAngVelMax);
}

// The name that was last looked up is remembered along with the result, failures included. A
// missing definition is therefore searched for once, not at every spawn, and again only when the
// name changes.
VnDefNode* VnDefOrientatedParticleNode::GetSpawnDefinition()
{
    if (m_SpawnDefUid.IsEmpty()) return nullptr;
    if (!m_bSpawnLookedUp || !(m_SpawnLookedUp == m_SpawnDefUid)) {
        m_bSpawnLookedUp = true;
        m_SpawnLookedUp = m_SpawnDefUid;
        m_SpawnDef.Release();
        VnNodeBase* pFound = nullptr;
        if (VnApplication* pApp = VnGetPlatformApplication())
            pApp->FindManagerOfDefNode(m_SpawnDefUid.GetCStr(), &pFound);
        // Only a definition can be instanced; anything else leaves the quads.
        if (VnNodeAs<VnDefNode>(pFound)) m_SpawnDef = pFound;
    }
    return static_cast<VnDefNode*>(m_SpawnDef.Get());
}

const VnDefOrientatedParticleNode* VnSgOrientatedParticleNode::GetOrientatedDefinition() const
{
    const VnDefNode* p = GetDefinition();
    return p && p->IsKindOf(VnDefOrientatedParticleNode::ms_pTypeRecord)
               ? static_cast<const VnDefOrientatedParticleNode*>(p)
               : nullptr;
}

int VnSgOrientatedParticleNode::SpawnParticle(VnSgParticleEmitterNode* pEmitter)
{
    if (!CanSpawn() || !pEmitter) return CanSpawn() ? 1 : 0;
    VnParticle* p = TakeRecord(pEmitter);
    if (!p) return 0;
    pEmitter->InitialiseParticle(*p);
    // In emitter space the record starts with the emitter's rotation.
    const VnDefParticleEmitterNode* pEmitterDef = pEmitter->GetEmitterDefinition();
    // This has to happen before InitParticle, which multiplies its random start rotation into
    // m_qOrientation instead of replacing it.
    if (pEmitterDef && pEmitterDef->m_uiEmitterSpace)
        static_cast<VnOrientatedParticle*>(p)->m_qOrientation.FromMatrix(
            pEmitter->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()));
    return InitParticle(*p);
}

int VnSgOrientatedParticleNode::InitParticle(VnParticle& particle)
{
    VnSgBasicParticleNode::InitParticle(particle);
    const VnDefOrientatedParticleNode* d = GetOrientatedDefinition();
    if (!d) return 1;
    auto& p = static_cast<VnOrientatedParticle&>(particle);
    // Three draws serve the eight interpolations below, so the values are linked: r1 moves the x
    // of the start axis, the start angle and the z of the angular velocity axis together.
    const float r1 = VnParticleRandom(), r2 = VnParticleRandom(), r3 = VnParticleRandom();
    const VnVector4& a = d->m_vStartOriAxisAngMin;
    const VnVector4& b = d->m_vStartOriAxisAngMax;
    VnQuaternion q0;
    // Angles are given in degrees and turned to radians by pi / 180: limits of 0 and 180 with r1 =
    // 0.5 give 90 degrees, about 1.571.
    q0.FromAxisAngle(VnVector4{a.x + r1 * (b.x - a.x), a.y + r2 * (b.y - a.y), a.z + r3 * (b.z - a.z), 0.0f},
                     (a.w + r1 * (b.w - a.w)) * 0.017453292f);
    p.m_qOrientation = VnQuaternionProduct(q0, p.m_qOrientation);
    const VnVector4& c = d->m_vAngVelMin;
    const VnVector4& e = d->m_vAngVelMax;
    // The w of the limits is again an angle in degrees. The draws are assigned in a different
    // order than for the start rotation, so the two axes do not simply follow each other.
    p.m_qAngularVelocity.FromAxisAngle(
        VnVector4{c.x + r2 * (e.x - c.x), c.y + r3 * (e.y - c.y), c.z + r1 * (e.z - c.z), 0.0f},
        (c.w + r3 * (e.w - c.w)) * 0.017453292f);
    // A scene node for the particle, without parent: the kind's renderer draws it.
    p.m_pSpawnedNode.Release();
    if (VnDefNode* pSpawn = const_cast<VnDefOrientatedParticleNode*>(d)->GetSpawnDefinition()) {
        VnTNodeRef<VnSgNode> spawned;
        pSpawn->CreateInstance(spawned, 0, nullptr, nullptr, 1);
        // The override counts from 1, with 0 for none, so the definition's list goes in as list +
        // 1. Spawned nodes that are not render nodes keep their own settings.
        if (auto* pRender = VnNodeAs<VnSgRenderNode>(spawned.Get()))
            pRender->m_uiRenderListOverride = static_cast<uint32_t>(d->GetRenderList() + 1);
        // The local reference ends with this block, and the record's own reference is what keeps
        // the node from then on.
        p.m_pSpawnedNode = spawned.Get();
    }
    return 1;
}

// --- per-record updates ----------------------------------------------------------------

namespace VnParticleUpdate
{
// The v swap depends on both flags: with neither flag set v alone is swapped, with U alone just u,
// with V alone nothing, and with both flags u and v. It expects an unflipped rectangle, so earlier
// flips have to be undone first.
void ApplySingleMatFlips(VnParticle& p)
{
    const bool bU = (p.m_uiFlags & VN_PARTICLE_FLIP_U) != 0;
    const bool bV = (p.m_uiFlags & VN_PARTICLE_FLIP_V) != 0;
    if (bU) std::swap(p.m_fU0, p.m_fU1);
    if (bU == bV) std::swap(p.m_fV0, p.m_fV1);
}

// Alpha, scale and animation frame are worked out from the definition, the base scale and the age,
// not from the last frame's values, so nothing drifts with the frame rate. The alpha strategy uses
// the base alpha, and the random alpha offset from the spawn no longer shows once it runs.
void StaticOverLife(VnParticle& p, const VnDefStaticParticleNode& d, bool bSingleMatFlips)
{
    // An endless particle and one of life 0 stand at the end of their life: 0 / 0 would put a scale that is
    // not a number on the quad in a frame of no time.
    const float t = p.m_fLife <= 0.0f ? 1.0f : p.m_fAge / p.m_fLife;
    const bool bNeedSine = d.m_uiAlphaStrategy == VN_PARTICLE_STRATEGY_FADE_IN_OUT ||
                           d.m_uiAlphaStrategy == VN_PARTICLE_STRATEGY_FADE_OUT_IN ||
                           d.m_uiScaleStrategy == VN_PARTICLE_STRATEGY_FADE_IN_OUT ||
                           d.m_uiScaleStrategy == VN_PARTICLE_STRATEGY_FADE_OUT_IN;
    // The sine is computed only for the two strategies that read it; the others ignore s.
    const float s = bNeedSine ? std::sin(VN_PARTICLE_PI * t) : 0.0f;
    if (d.m_uiFadeColoursOverLifetime) {
        // Here ColRand is the end colour, not a random span: at t = 0.25 the colour is three
        // quarters ColBase and one quarter ColRand. An endless particle has t = 1 and shows
        // ColRand throughout.
        const VnVector4 c = d.m_vColBase * (1.0f - t) + d.m_vColRand * t;
        p.m_uiColour = VnColour::FromUnit(c);
    }
    if (d.m_uiAlphaStrategy != VN_PARTICLE_STRATEGY_CONSTANT) {
        // This follows the colour fade, which rewrites the whole colour including alpha and would
        // undo it. A base alpha of 0.5 halfway through a fade out gives 0.5 * 0.5 * 255, about 64.
        const float f = VnParticleStrategyFactor(d.m_uiAlphaStrategy, t, s);
        p.m_uiColour = SetAlpha(p.m_uiColour, VnColour::ToByte(f * d.m_vColBase.w * 255.0f));
    }
    if (d.m_uiScaleStrategy != VN_PARTICLE_STRATEGY_CONSTANT) {
        const float g = VnParticleStrategyFactor(d.m_uiScaleStrategy, t, s);
        p.m_vScale = VnVector4{g * p.m_vBaseScale.x, g * p.m_vBaseScale.y, g * p.m_vBaseScale.z, 0.0f};
    }
    const uint32_t n = d.m_uiAnimTexDim;
    // A sheet size of 0 has to stay out, as TileRect divides by n.
    if (n != 0 && !d.m_uiTileAsTexture) {
        // Counted in 64 bits: a stored sheet of 65536 a side has 2^32 tiles, which 32 bits wrap to 0.
        const uint64_t T = static_cast<uint64_t>(n) * n;
        uint64_t uiFrame;
        if (d.m_uiAnimTexLoopsAsFps) {
            // Frames advance with age alone and wrap: at 10 frames a second on a 4 x 4 sheet, age
            // 1.5 shows frame 15 and age 2 shows 20 % 16 = 4. The range test sends values that do
            // not fit the conversion, or are not a number, to frame 0.
            const float f = std::floor(p.m_fAge * d.m_fAnimTexLoops);
            uiFrame = f > 0.0f && f < 4294967295.0f ? static_cast<uint64_t>(f) % T : 0u;
        } else {
            // Here the loops are spread over the life: 2 loops at age 3 of a life of 4 give 1.5, a
            // fraction of 0.5 and frame 8 of 16. A life of 0 yields a fraction that fails the
            // range test and shows the last frame. The min keeps the frame below T when a large T
            // is rounded up as a float.
            const float v = d.m_fAnimTexLoops * p.m_fAge / p.m_fLife;
            const float w = v - std::floor(v);
            uiFrame = w >= 0.0f && w < 1.0f ? std::min(static_cast<uint64_t>(w * static_cast<float>(T)), T - 1) : T - 1;
        }
        // All four corners are written anew, so the flips have to be applied again each time, in
        // the manner of the particle's kind.
        TileRect(p, uiFrame, n);
        if (bSingleMatFlips)
            ApplySingleMatFlips(p);
        else
            ApplyFlips(p);
    }
}

void StaticDying(VnParticle& p, const VnDefStaticParticleNode& d, float dt)
{
    p.m_fAge += dt;
    // Age keeps counting from birth, so death comes at life plus dying time. The test stands
    // before the division, and a dying time of 0 ends the particle as soon as its age has passed
    // its life.
    if (p.m_fAge > p.m_fLife + p.m_fDeathTime) {
        p.SetState(VN_PARTICLE_DEAD);
        return;
    }
    // Fraction of the dying time used up: life 2, dying time 0.5 and age 2.25 give 0.5.
    const float e = (p.m_fAge - p.m_fLife) / p.m_fDeathTime;
    const float s = std::sin(VN_PARTICLE_PI * e);
    // The death strategies start from the base alpha and base scale, not from those reached at the
    // end of life. A fade in over life followed by a fade out in death joins without a jump, as
    // both factors are 1 at the change.
    if (d.m_uiDeathAlphaStrategy != VN_PARTICLE_STRATEGY_CONSTANT) {
        const float f = VnParticleStrategyFactor(d.m_uiDeathAlphaStrategy, e, s);
        p.m_uiColour = SetAlpha(p.m_uiColour, VnColour::ToByte(d.m_vColBase.w * f * 255.0f));
    }
    if (d.m_uiDeathScaleStrategy != VN_PARTICLE_STRATEGY_CONSTANT) {
        const float g = VnParticleStrategyFactor(d.m_uiDeathScaleStrategy, e, s);
        p.m_vScale = VnVector4{g * p.m_vBaseScale.x, g * p.m_vBaseScale.y, g * p.m_vBaseScale.z, 0.0f};
    }
}

void BasicDying(VnBasicParticle& p, const BasicNodeStep& step)
{
    const VnDefBasicParticleNode& d = *step.pDef;
    const float dt = step.dt;
    StaticDying(p, d, dt);
    // StaticDying may just have ended the particle, and a dead record is not moved or handed to
    // the affectors.
    if (p.GetState() != VN_PARTICLE_DYING) return;
    // With a death scale strategy, StaticDying has rewritten the scale this frame and just one
    // frame's growth is added to it. With the constant strategy the growth adds up: 2 per second
    // over 0.5 seconds makes 1.
    p.m_vScale.x += d.m_vAddScalePerSecond.x * dt;
    p.m_vScale.y += d.m_vAddScalePerSecond.y * dt;
    p.m_vScale.z += d.m_vAddScalePerSecond.z * dt;
    // The spin rate is in turns per second: 0.5 over a step of 0.1 turns the quad by about 0.314
    // radians.
    float fTurn = dt * VN_TWO_PI * p.m_fSpinRate;
    if (d.m_uiRotateWithVelocity) fTurn *= p.m_fSpeed;
    p.m_fSpin -= fTurn;
    // The affectors run before the velocity is used, so a change they make to it already moves the
    // particle in this step.
    if (step.pAffectors) step.pAffectors->ApplySelected(p, dt);
    // Velocity is changed first and the position then uses the new value. A speed of 10 with a
    // rate of -0.5 and a step of 0.1 becomes 9.5, and the particle moves by 0.95.
    const float k = p.m_fVelocityRate * dt;
    p.m_vVelocity.x += p.m_vVelocity.x * k;
    p.m_vVelocity.y += p.m_vVelocity.y * k;
    p.m_vVelocity.z += p.m_vVelocity.z * k;
    p.m_vPosition.x += p.m_vVelocity.x * dt;
    p.m_vPosition.y += p.m_vVelocity.y * dt;
    p.m_vPosition.z += p.m_vVelocity.z * dt;
}
} // namespace VnParticleUpdate

// Widens the local box to at least fHalf either side of the origin, then stores the axis-aligned
// box that encloses it after the transform in m_vMin2 and m_vMax2. The local box is read as well
// as written, so the caller has to have set it; it can grow here but never shrink.
int VnParticleNodeBox(VnAabb& box, const VnMatrix44& m, float fHalf)
{
    for (int k = 0; k < 3; ++k) {
        box.m_vMin[k] = std::min(box.m_vMin[k], -fHalf);
        box.m_vMax[k] = std::max(box.m_vMax[k], fHalf);
    }
    box.m_vMin.w = box.m_vMax.w = 0.0f;
    const VnVector4* rows[3] = {&m.vRowX, &m.vRowY, &m.vRowZ};
    VnVector4 lo = m.vTran, hi = m.vTran;
    for (int k = 0; k < 3; ++k) {
        // Each local axis adds its smaller product to the low side and its larger one to the high
        // side, which gives the tight box without transforming eight corners. If vRowX is (0, 1,
        // 0) and the other rows have no y, a local x range of -3 to 1 becomes a world y range of
        // -3 to 1 around vTran.y.
        for (int i = 0; i < 3; ++i) {
            const float a = (*rows[i])[k] * box.m_vMin[i];
            const float b = (*rows[i])[k] * box.m_vMax[i];
            lo[k] += std::min(a, b);
            hi[k] += std::max(a, b);
        }
    }
    lo.w = hi.w = 0.0f;
    box.m_vMin2 = lo;
    box.m_vMax2 = hi;
    return 1;
}
