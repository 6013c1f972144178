/*
 * Builds the look of buffered particles: definitions hold the ranges, ramps and tile table, and
 * style instances write the values drawn from them into a render buffer's streams. An instance
 * finds its emitter through SetParent, then gets a buffer from the emitter's system by class and
 * material, and keeps the buffer pointer with its set index. SpawnParticles needs that binding; it
 * splits a request at the end of a fixed ring and hands the pieces to SpawnRun. SpawnRun allocates
 * a range, lets the emitter fill its part, then writes life, scale, colour and tile in turn.
 * Detach undoes both links and has to run before the buffer or the emitter goes away.
 */
#include "particles/buffered/VnVParticleStyles.h"

#include <algorithm>

#include "core/maths/VnRandom.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/ramps/VnDefRamp.h"
#include "core/ramps/VnDefRampMultiPoint.h"
#include "particles/buffered/VnVParticleAttributes.h"
#include "particles/buffered/VnVParticleEmitterNode.h"
#include "particles/buffered/VnVParticleManager.h"
#include "particles/buffered/VnVParticleOwner.h"
#include "particles/buffered/VnVParticleSystemNode.h"
#include "render/materials/VnDefMaterialNode.h"

namespace VnVParticleStyleArea
{
const char* const kIcon = "Icons/VnParticleNode.bmp";
const char* const kFades[] = {"n/a", "Out", "In", "InOut", "OutIn"};
const char* const kTileModes[] = {"Static(Arg)", "Random(All)", "Animate(Lifetime)"};

// Takes the next entry of the manager's table and moves the cursor that DrawUInt also uses, so the
// order of draws in SpawnRun decides which entry each value gets.
float Draw()
{
    VnVParticleManager* pManager = VnVParticleManager::GetInstance();
    return pManager ? pManager->DrawRandomFloat() : VnVParticleRandomFloat01();
}

uint32_t DrawUInt()
{
    VnVParticleManager* pManager = VnVParticleManager::GetInstance();
    return pManager ? pManager->DrawRandomUInt() : VnRandom::GetInstance().NextUInt32();
}

// Ramp value by key segments: past the last key the last value, before the
// first the first, else the segment's interpolation.
VnVector4 EvaluateVectorRamp(const VnDefRampMultiPointVector4& ramp, float t)
{
    const uint32_t uiKeys = ramp.GetPointCount();
    if (uiKeys == 0) return VnVector4(0, 0, 0, 0);
    if (t >= ramp.GetPosition(uiKeys - 1)) return ramp.GetValue(uiKeys - 1);
    if (t <= ramp.GetPosition(0)) return ramp.GetValue(0);
    for (uint32_t i = 0; i + 1 < uiKeys; ++i) {
        const float k0 = ramp.GetPosition(i);
        const float k1 = ramp.GetPosition(i + 1);
        // Two keys at the same position form a segment no t can fall in, so the division below
        // never has a zero divisor. With keys at 0 and 0.5, t = 0.25 gives f = 0.5.
        if (k0 <= t && t < k1) {
            const float f = (t - k0) / (k1 - k0);
            return ramp.GetValue(i) + (ramp.GetValue(i + 1) - ramp.GetValue(i)) * f;
        }
    }
    // Reached when no segment holds t, for example when t is not a number, since every comparison
    // above then fails.
    return VnVector4(0, 0, 0, 0);
}
} // namespace VnVParticleStyleArea

// ---------------------------------------------------------------------------
// Definitions

void VnDefVParticleStyleBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefNode::DeclareAttributes(pTable, pMenu);
    if (!VnVParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, VnVParticleStyleArea::kIcon)) return;
    VnVParticleAttr::Member(pTable, "LifeMin", VN_ATTR_FLOAT, &LifeMin);
    VnVParticleAttr::Member(pTable, "LifeMax", VN_ATTR_FLOAT, &LifeMax);
}

// One tile covering the whole texture, so that Tile(0) is usable before the first Reset builds the
// table.
VnDefVParticleStyleStandard::VnDefVParticleStyleStandard() { m_Tiles.Add(VnVector4(0, 0, 1, 1)); }

void VnDefVParticleStyleStandard::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    using namespace VnVParticleAttr;
    VnDefVParticleStyleBase::DeclareAttributes(pTable, pMenu);
    if (!DeclareOwn(ms_pTypeRecord, pTable, VnVParticleStyleArea::kIcon)) return;
    Group(pTable, "Material");
    Member(pTable, "ReferenceMaterial", VN_ATTR_NODEREF, &ReferenceMaterial);
    Member(pTable, "LitParticles", kSwitch, &LitParticles);
    Group(pTable, "Colour");
    Choices(Member(pTable, "AlphaFade", kChoice, &AlphaFade), VnVParticleStyleArea::kFades, 5);
    Member(pTable, "AttachColourRamp", VN_ATTR_NODEREF, &AttachColourRamp);
    Member(pTable, "LockColourRand", kSwitch, &LockColourRand);
    Member(pTable, "ColourMin", kColour, &ColourMin);
    Member(pTable, "ColourMax", kColour, &ColourMax);
    Member(pTable, "ColourLifetime", kSwitch, &ColourLifetime);
    Group(pTable, "Scale");
    Choices(Member(pTable, "ScaleFade", kChoice, &ScaleFade), VnVParticleStyleArea::kFades, 5);
    Member(pTable, "AttachScaleRamp", VN_ATTR_NODEREF, &AttachScaleRamp);
    Member(pTable, "LockScaleRand", kSwitch, &LockScaleRand);
    Member(pTable, "ScaleMin", VN_ATTR_VECTOR4, &ScaleMin);
    Member(pTable, "ScaleMax", VN_ATTR_VECTOR4, &ScaleMax);
    Member(pTable, "ScalePerS", VN_ATTR_VECTOR3, &ScalePerS);
    Member(pTable, "PosRotOffset", VN_ATTR_VECTOR4, &PosRotOffset);
    Group(pTable, "Motion");
    Member(pTable, "AccMin", VN_ATTR_FLOAT, &AccMin);
    Member(pTable, "AccMax", VN_ATTR_FLOAT, &AccMax);
    Group(pTable, "Tiles");
    // Whatever is entered here, BuildTiles and SpawnRun cap the dimension at
    // VN_VPARTICLE_MAX_TILE_DIM.
    Member(pTable, "TexTilesDim", VN_ATTR_UINT32, &TexTilesDim, 4096);
    Choices(Member(pTable, "TexTilesMode", kChoice, &TexTilesMode), VnVParticleStyleArea::kTileModes, 3);
    Member(pTable, "TexTilesArg", VN_ATTR_UINT32, &TexTilesArg);
}

int VnDefVParticleStyleStandard::Reset()
{
    // Each ramp is kept when it can be evaluated as it is used: the colour
    // ramp gives four components, so only a multi-point vector ramp; the scale
    // ramp one factor, which every ramp gives. A style without its own material
    // still gets its tiles.
    if (AttachColourRamp && !AttachColourRamp->IsKindOf(VnDefRampMultiPointVector4::ms_pTypeRecord))
        AttachColourRamp.Release();
    if (AttachScaleRamp && !AttachScaleRamp->IsKindOf(VnDefRamp::ms_pTypeRecord)) AttachScaleRamp.Release();
    if (ReferenceMaterial && !ReferenceMaterial->IsKindOf(VnDefMaterialNode::ms_pTypeRecord))
        ReferenceMaterial.Release();
    BuildTiles();
    SetBaseFlagBits(VN_BF_RESET_PENDING);
    return 1;
}

// Tiles are stored row by row, so column c of row r has index r * d + c, with the low corner in x
// and y and the high corner in z and w. For d = 2 each side is 0.5: tile 1 is (0.5, 0, 1, 0.5) and
// tile 3 is (0.5, 0.5, 1, 1). A dimension of 0 gives one tile over the whole texture.
void VnDefVParticleStyleStandard::BuildTiles()
{
    m_Tiles.RemoveAll();
    const uint32_t d = std::min(TexTilesDim, VN_VPARTICLE_MAX_TILE_DIM);
    if (d == 0) {
        m_Tiles.Add(VnVector4(0, 0, 1, 1));
        return;
    }
    const float s = 1.0f / static_cast<float>(d);
    for (uint32_t r = 0; r < d; ++r)
        for (uint32_t c = 0; c < d; ++c)
            m_Tiles.Add(VnVector4(
                static_cast<float>(c) / static_cast<float>(d), static_cast<float>(r) / static_cast<float>(d),
                static_cast<float>(c) / static_cast<float>(d) + s, static_cast<float>(r) / static_cast<float>(d) + s));
}

bool VnDefVParticleStyleStandard::ColourRampAt(float t, VnVector4& out) const
{
    const auto* pRamp = VnNodeAs<VnDefRampMultiPointVector4>(AttachColourRamp.Get());
    // A ramp without keys counts as no ramp; EvaluateVectorRamp would return zeros for it, and the
    // particles' colours would be multiplied down to nothing.
    if (!pRamp || pRamp->GetPointCount() == 0) return false;
    out = VnVParticleStyleArea::EvaluateVectorRamp(*pRamp, t);
    return true;
}

// On false the output is left untouched, and SpawnRun keeps the unramped scale.
bool VnDefVParticleStyleStandard::ScaleRampAt(float t, float& out) const
{
    auto* pRamp = VnNodeAs<VnDefRamp>(AttachScaleRamp.Get());
    if (!pRamp) return false;
    out = pRamp->Evaluate(t, 1, 0);
    return true;
}

// ---------------------------------------------------------------------------
// Instances

VnSgVParticleStyleBase::~VnSgVParticleStyleBase() { Detach(); }

void VnSgVParticleStyleBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgNode::DeclareAttributes(pTable, pMenu);
    if (!VnVParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, VnVParticleStyleArea::kIcon)) return;
    VnVParticleAttr::Member(pTable, "LifeMul", VN_ATTR_FLOAT, &LifeMul);
}

void VnSgVParticleStyleBase::Cleanup()
{
    Detach();
    VnSgNode::Cleanup();
}

void VnSgVParticleStyleBase::SetParent(VnSgNode* pParent)
{
    // The base class takes the new parent first; the search for an emitter then starts at pParent
    // itself. With a null parent, or no emitter above, the style ends up with no emitter.
    VnSgNode::SetParent(pParent);
    VnVParticleFollowOwner(this, m_pEmitter, pParent, &VnSgVParticleEmitterNode::RemoveStyle,
                           &VnSgVParticleEmitterNode::AddStyle);
}

// Both sides hold raw pointers to each other, so the buffer and the emitter are told before the
// pointers are cleared. A second call finds null pointers and does no harm.
void VnSgVParticleStyleBase::Detach()
{
    if (m_pRenderBuffer) m_pRenderBuffer->UnbindStyle(this);
    if (m_pEmitter) m_pEmitter->RemoveStyle(this);
    m_pRenderBuffer = nullptr;
    m_pEmitter = nullptr;
    m_iSetIndex = -1;
}

// The buffer is not called back here because it is the one going away. The emitter link stays, so
// AttachRenderBuffer can bind the style again later.
void VnSgVParticleStyleBase::OnRenderBufferLost()
{
    if (!m_pRenderBuffer) return;
    m_pRenderBuffer = nullptr;
    m_iSetIndex = -1;
}

// Does nothing if the style is already bound, has a negative class, or has no emitter with a
// system yet, so it may be called again once those exist. The system creates the buffer on first
// demand, and styles with the same class and material get the same one.
void VnSgVParticleStyleBase::AttachRenderBuffer()
{
    const int32_t iClass = GetRenderBufferClass();
    if (m_pRenderBuffer || iClass < 0 || !m_pEmitter || !m_pEmitter->GetSystem()) return;
    VParticleRenderBuffer* pBuffer = m_pEmitter->GetSystem()->GetRenderBuffer(iClass, GetMaterial());
    if (!pBuffer) return;
    m_pRenderBuffer = pBuffer;
    m_iSetIndex = pBuffer->BindStyle(this);
}

// Buffers are looked up by material, so a style whose definition now names another material has to
// leave its old buffer before it asks again. Clearing the pointer is what lets AttachRenderBuffer
// go past its first test.
void VnSgVParticleStyleBase::RebindRenderBuffer()
{
    if (!GetDefinition()) return;
    if (m_pRenderBuffer) m_pRenderBuffer->UnbindStyle(this);
    m_pRenderBuffer = nullptr;
    m_iSetIndex = -1;
    AttachRenderBuffer();
}

void VnSgVParticleStyleStandard::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgVParticleStyleBase::DeclareAttributes(pTable, pMenu);
    if (!VnVParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, VnVParticleStyleArea::kIcon)) return;
    VnVParticleAttr::Member(pTable, "ScaleMul", VN_ATTR_FLOAT, &ScaleMul);
    VnVParticleAttr::Member(pTable, "ColourMul", VnVParticleAttr::kColour, &ColourMul);
}

bool VnSgVParticleStyleStandard::Uses3DMaterial() const
{
    const int32_t iClass = GetRenderBufferClass();
    return iClass == VN_VPARTICLE_CLASS_3D || iClass == VN_VPARTICLE_CLASS_FIXED3D;
}

// The definition's own material comes first, then the manager's default for the class. The
// returned pointer is also the key of the buffer lookup, so styles of one class that use the
// default share a buffer within a system. It is null when there is neither a reference nor a
// manager.
VnNodeBase* VnSgVParticleStyleStandard::GetMaterial() const
{
    auto* pDef = VnNodeAs<VnDefVParticleStyleStandard>(GetDefinition());
    if (pDef && pDef->ReferenceMaterial) return pDef->ReferenceMaterial.Get();
    VnVParticleManager* pManager = VnVParticleManager::GetInstance();
    if (!pManager) return nullptr;
    return Uses3DMaterial() ? static_cast<VnNodeBase*>(pManager->GetDefaultMaterial3D())
                            : static_cast<VnNodeBase*>(pManager->GetDefaultMaterial2D());
}

void VnSgVParticleStyleStandard::SpawnParticles(uint32_t uiCount, VnSgVParticleEmitterNode* pEmitter, float fFrameTime)
{
    // Simulators are not nodes: the fixed ones say so themselves.
    VParticleStyleSimulator* pAny =
        m_pRenderBuffer ? m_pRenderBuffer->GetSimulator(static_cast<uint32_t>(m_iSetIndex)) : nullptr;
    auto* pSim = pAny && pAny->IsFixed() ? static_cast<VParticleStyleSimulatorFixed*>(pAny) : nullptr;
    if (!pSim) {
        SpawnRun(uiCount, pEmitter, fFrameTime);
        return;
    }
    // An empty ring is cleared before its cursor and count are read, so both values below are the
    // ones Clear leaves.
    if (pSim->GetCount() == 0) pSim->Clear();
    const uint32_t c = pSim->m_uiRingCursor;
    const uint32_t n = pSim->GetCount();
    if (c + uiCount <= n) {
        SpawnRun(uiCount, pEmitter, fFrameTime);
    } else {
        // The request passes the end of the ring, so it is cut there. With n = 100, a cursor of 90
        // and 20 particles, 10 go into the last slots and 10 follow from the start. A cursor
        // already at the end makes the first piece 0, which SpawnRun ignores.
        SpawnRun(n - c, pEmitter, fFrameTime);
        SpawnRun(uiCount - (n - c), pEmitter, fFrameTime);
    }
}

// The steps depend on their order: the range must be allocated before the streams are fetched, the
// scale step writes w before the acceleration replaces it, and the ramps multiply base values
// written earlier. Nothing is spawned without a definition, an emitter and a bound buffer.
void VnSgVParticleStyleStandard::SpawnRun(uint32_t uiCount, VnSgVParticleEmitterNode* pEmitter, float fFrameTime)
{
    using VnVParticleStyleArea::Draw;
    auto* D = VnNodeAs<VnDefVParticleStyleStandard>(GetDefinition());
    if (!D || uiCount == 0 || !pEmitter) return;
    // Written as a negated test so that a LifeMul that is not a number is refused too. A zero
    // multiplier would make the life 0 and its reciprocal below infinite.
    if (!(LifeMul > 0.0f) || (D->LifeMin == 0.0f && D->LifeMax == 0.0f)) return;
    float fLifeMin = D->LifeMin;
    float fLifeMax = D->LifeMax;
    // A zero limit beside a positive one becomes 0.001, so both pass the test for a finite life
    // below. A range of 0 to 2 turns into 0.001 to 2.
    if (fLifeMin == 0.0f && fLifeMax > 0.0f) fLifeMin = 0.001f;
    if (fLifeMin > 0.0f && fLifeMax == 0.0f) fLifeMax = 0.001f;
    const float fRange = fLifeMax - fLifeMin;
    VParticleRenderBuffer* pBuffer = m_pRenderBuffer;
    if (!pBuffer || m_iSetIndex < 0) return;
    const auto uiSet = static_cast<uint32_t>(m_iSetIndex);
    // A limit of -1 means none. Otherwise the request is cut to the room left: with a limit of 100
    // and 90 particles alive, a request for 20 becomes 10. The comparison before the subtraction
    // keeps the unsigned result from wrapping when the total is already over the limit.
    if (pBuffer->m_iParticleLimit != -1) {
        const uint32_t uiTotal = pBuffer->GetTotalCount();
        const auto uiLimit = static_cast<uint32_t>(pBuffer->m_iParticleLimit);
        if (uiTotal + uiCount >= uiLimit) uiCount = uiLimit > uiTotal ? uiLimit - uiTotal : 0;
        if (uiCount == 0) return;
    }
    uint32_t uiFirst = 0;
    const uint32_t uiLast = pBuffer->Allocate(uiSet, uiCount, &uiFirst);
    // Allocate returns the last index and stores the first; a last index below the first means it
    // gave no slots. The count is taken from these two, not from the request.
    if (uiLast < uiFirst) return;
    const uint32_t n = uiLast - uiFirst + 1;
    pEmitter->Spawn(pBuffer, uiSet, uiFirst, n);

    VParticleStyleSimulator* pSim = pBuffer->GetSimulator(uiSet);
    // The streams are fetched after Allocate, so that the pointers belong to the storage that
    // holds the new range.
    VnVector4* pLife = pSim->Stream(VP_STREAM_LIFE);
    VnVector4* pScale = pSim->Stream(VP_STREAM_SCALE);
    VnVector4* pBaseScale = pSim->Stream(VP_STREAM_BASESCALE);
    VnVector4* pColour = pSim->Stream(VP_STREAM_COLOUR);
    VnVector4* pBaseColour = pSim->Stream(VP_STREAM_BASECOLOUR);
    VnVector4* pTile = pSim->Stream(VP_STREAM_TEXTILE);
    const uint32_t uiEnd = uiFirst + n;
    // 6. Life.
    for (uint32_t i = uiFirst; i < uiEnd; ++i) {
        // r1 places x at a random point within the frame, so one batch does not start in step.
        // With lives 1 to 3, LifeMul 2 and r2 = 0.5, the life is (0.5 * 2 + 1) * 2 = 4 and its
        // stored reciprocal 0.25.
        const float r1 = Draw();
        const float r2 = Draw();
        if (fLifeMin > 0.0f && fLifeMax > 0.0f) {
            const float L = (r2 * fRange + fLifeMin) * LifeMul;
            pLife[i] = VnVector4(r1 * fFrameTime, 0.0f, 1.0f / L, L);
        } else {
            // A negative limit leads here. The reciprocal is 0 instead of 1 / L, and w carries the
            // endless mark.
            pLife[i] = VnVector4(r1 * fFrameTime, 0.0f, 0.0f, VN_VPARTICLE_ENDLESS);
        }
    }
    // 7. Scale: three draws give z, y and x, or one for all.
    const VnVector4 sMin = D->ScaleMin;
    const VnVector4 sSpan = D->ScaleMax - D->ScaleMin;
    for (uint32_t i = uiFirst; i < uiEnd; ++i) {
        VnVector4 s;
        // One draw on the x range serves all three axes, so the y and z ranges are ignored. With 1
        // to 3, a draw of 0.25 and ScaleMul 2, the scale is 1.5 * 2 = 3.
        if (D->LockScaleRand) {
            const float v = (sMin.x + Draw() * sSpan.x) * ScaleMul;
            s = VnVector4(v, v, v, 0.0f);
        } else {
            s.z = (sMin.z + Draw() * sSpan.z) * ScaleMul;
            s.y = (sMin.y + Draw() * sSpan.y) * ScaleMul;
            s.x = (sMin.x + Draw() * sSpan.x) * ScaleMul;
            s.w = 0.0f;
        }
        // The base copy keeps the scale without any ramp, so a ramp factor can be applied to it
        // afresh.
        pScale[i] = pBaseScale[i] = s;
    }
    // 8. Acceleration.
    for (uint32_t i = uiFirst; i < uiEnd; ++i)
        pScale[i].w = pBaseScale[i].w = D->AccMin + Draw() * (D->AccMax - D->AccMin);
    // 9. Base colour: four draws give alpha, blue, green, red, or one for all.
    const VnVector4 cMin = D->ColourMin;
    const VnVector4 cSpan = D->ColourMax - D->ColourMin;
    for (uint32_t i = uiFirst; i < uiEnd; ++i) {
        VnVector4 c;
        // With ColourLifetime set the colour range is not used and no number is drawn; the base
        // colour is just the multiplier.
        if (D->ColourLifetime) {
            c = ColourMul;
        } else if (D->LockColourRand) {
            // One draw for the four channels keeps the colour on the straight line between
            // ColourMin and ColourMax.
            const float r = Draw();
            c = VnVector4((cMin.x + r * cSpan.x) * ColourMul.x, (cMin.y + r * cSpan.y) * ColourMul.y,
                          (cMin.z + r * cSpan.z) * ColourMul.z, (cMin.w + r * cSpan.w) * ColourMul.w);
        } else {
            c.w = (cMin.w + Draw() * cSpan.w) * ColourMul.w;
            c.z = (cMin.z + Draw() * cSpan.z) * ColourMul.z;
            c.y = (cMin.y + Draw() * cSpan.y) * ColourMul.y;
            c.x = (cMin.x + Draw() * cSpan.x) * ColourMul.x;
        }
        pBaseColour[i] = pColour[i] = c;
    }
    // 10. Tile.
    const uint32_t uiDim = std::min(D->TexTilesDim, VN_VPARTICLE_MAX_TILE_DIM);
    for (uint32_t i = uiFirst; i < uiEnd; ++i) {
        uint32_t uiTile = 0;
        if (uiDim >= 2) {
            // The static index is not limited here; past the table, Tile returns the zero
            // rectangle. A random draw of 37 with dimension 4 gives 37 % 16 = tile 5. The animated
            // mode starts at tile 0.
            if (D->TexTilesMode == VN_VPARTICLE_TILES_STATIC)
                uiTile = D->TexTilesArg;
            else if (D->TexTilesMode == VN_VPARTICLE_TILES_RANDOM)
                uiTile = VnVParticleStyleArea::DrawUInt() % (uiDim * uiDim);
        }
        pTile[i] = D->Tile(uiTile);
    }
    // Called once the tile stream is written; the range is half open, with uiEnd one past the last
    // new particle.
    pSim->NoteSpawnedTiles(uiFirst, uiEnd);
    // 11 and 12. Ramps at age 0.
    VnVector4 ramp;
    if (D->ColourRampAt(0.0f, ramp))
        for (uint32_t i = uiFirst; i < uiEnd; ++i)
            pColour[i] = VnVector4(ramp.x * pBaseColour[i].x, ramp.y * pBaseColour[i].y, ramp.z * pBaseColour[i].z,
                                   ramp.w * pBaseColour[i].w);
    float fRamp = 0.0f;
    if (D->ScaleRampAt(0.0f, fRamp))
        for (uint32_t i = uiFirst; i < uiEnd; ++i) {
            // Only x, y and z take the ramp factor, because w holds the acceleration.
            pScale[i].x = fRamp * pBaseScale[i].x;
            pScale[i].y = fRamp * pBaseScale[i].y;
            pScale[i].z = fRamp * pBaseScale[i].z;
        }
}
