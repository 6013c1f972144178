/*
 * Works out how many particles an emitter spawns each frame and writes their starting positions,
 * velocities and axes. Update turns the frame time into m_uiSpawnCount through ComputeSpawnCount;
 * OnTransformUpdated, run once the world matrix is known, measures how far the emitter moved and
 * hands that count to the attached styles. Spawn fills a range of a render buffer's streams from
 * the definition's limits; the radial emitter first builds a frame on a sphere for each particle
 * and feeds it to the same writers. Definitions hold the tuning values, instances the timers,
 * movement and style list.
 */
#include "particles/buffered/VnVParticleEmitterNode.h"

#include <algorithm>
#include <cmath>

#include "core/containers/VnString.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/ramps/VnDefRamp.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnTimeSource.h"
#include "particles/buffered/VParticleRenderBuffer.h"
#include "particles/buffered/VnVParticleAttributes.h"
#include "particles/buffered/VnVParticleManager.h"
#include "particles/buffered/VnVParticleOwner.h"
#include "particles/buffered/VnVParticleStyles.h"
#include "particles/buffered/VnVParticleSystemNode.h"
#include "particles/buffered/VnVParticleVectors.h"
#include "particles/classic/VnParticleManager.h"
#include "render/debugdraw/VnDebugManager.h"

namespace VnVParticleEmitterArea
{
const char* const kIcon = "Icons/VnParticleEmitterNode.bmp";
// DeclareEmitterAttributes passes the length of this list as a literal 8, so a name added or
// removed here needs that number changed too.
const char* const kFaceAxes[] = {"Use DirMinMax", "Random", "+X", "+Y", "+Z", "-X", "-Y", "-Z"};
// The float machine epsilon. Moves no longer than this count as standing still, and
// WriteVelocities compares squared lengths with its square, 1.4210855e-14.
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kDegrees = 0.017453292f;

// Takes numbers from the manager's generator while a manager exists and from the free function
// otherwise, so spawning also works without one.
float Draw()
{
    VnVParticleManager* pManager = VnVParticleManager::GetInstance();
    return pManager ? pManager->DrawRandomFloat() : VnVParticleRandomFloat01();
}

// The rotation rows of a matrix made orthonormal (Gram-Schmidt).
void Orthonormal(const VnMatrix44& m, VnVector4& x, VnVector4& y, VnVector4& z)
{
    // Row X keeps its direction, Y loses its part along x, and Z its parts along x and y; each
    // projection relies on the earlier axes being unit length already. Scale and shear drop out:
    // rows (2,0,0), (1,3,0), (0,0,5) become (1,0,0), (0,1,0), (0,0,1).
    x = VnVParticleNormalised(VnVector4(m.vRowX.x, m.vRowX.y, m.vRowX.z, 0.0f));
    y = VnVector4(m.vRowY.x, m.vRowY.y, m.vRowY.z, 0.0f);
    const float dy = y.x * x.x + y.y * x.y + y.z * x.z;
    y = VnVParticleNormalised(y - x * dy);
    z = VnVector4(m.vRowZ.x, m.vRowZ.y, m.vRowZ.z, 0.0f);
    const float zx = z.x * x.x + z.y * x.y + z.z * x.z;
    const float zy = z.x * y.x + z.y * y.y + z.z * y.z;
    z = VnVParticleNormalised(z - x * zx - y * zy);
}

// Uses the three rows as axes and ignores v.w. Length is kept only when the rows are orthonormal;
// scaled rows put their scale into the result.
VnVector4 Rotate(const VnVector4& v, const VnVector4& x, const VnVector4& y, const VnVector4& z)
{
    return x * v.x + y * v.y + z * v.z;
}
} // namespace VnVParticleEmitterArea

// ---------------------------------------------------------------------------
// Definitions

void VnDefVParticleEmitterNode::DeclareEmitterAttributes(VnAttribute* pTable)
{
    using namespace VnVParticleAttr;
    Member(pTable, "ConstantSpawn", kSwitch, &ConstantSpawn);
    Member(pTable, "SpawnRate", VN_ATTR_FLOAT, &SpawnRate);
    Member(pTable, "WaitForTrigger", kSwitch, &WaitForTrigger);
    Member(pTable, "SpawnLifeTime", VN_ATTR_FLOAT, &SpawnLifeTime);
    Member(pTable, "NumSpawnings", VN_ATTR_INT32, &NumSpawnings);
    Member(pTable, "InitialSpawnDelay", VN_ATTR_FLOAT, &InitialSpawnDelay);
    Member(pTable, "InitialSpawnDelayRandom", VN_ATTR_FLOAT, &InitialSpawnDelayRandom);
    Member(pTable, "SpawnDelay", VN_ATTR_FLOAT, &SpawnDelay);
    Member(pTable, "SpawnDelayRandom", VN_ATTR_FLOAT, &SpawnDelayRandom);
    Member(pTable, "SpawnOverDistance", kSwitch, &SpawnOverDistance);
    Group(pTable, "");
    Member(pTable, "PosMin", VN_ATTR_VECTOR4, &PosMin);
    Member(pTable, "PosMax", VN_ATTR_VECTOR4, &PosMax);
    Member(pTable, "DirMin", VN_ATTR_VECTOR4, &DirMin);
    Member(pTable, "DirMax", VN_ATTR_VECTOR4, &DirMax);
    Member(pTable, "VelMin", VN_ATTR_FLOAT, &VelMin);
    Member(pTable, "VelMax", VN_ATTR_FLOAT, &VelMax);
    Member(pTable, "EmitterVelocity", kSwitch, &EmitterVelocity);
    Member(pTable, "EmitterVelocityMul", VN_ATTR_FLOAT, &EmitterVelocityMul);
    Member(pTable, "EmitterVelocityDamping", VN_ATTR_FLOAT, &EmitterVelocityDamping);
    Member(pTable, "RandomSpawnRot", kSwitch, &RandomSpawnRot);
    Member(pTable, "RotMin", VN_ATTR_FLOAT, &RotMin);
    Member(pTable, "RotMax", VN_ATTR_FLOAT, &RotMax);
    Group(pTable, "3DSpawn");
    Choices(Member(pTable, "3DSpawnFaceAxis", kChoice, &SpawnFaceAxis), VnVParticleEmitterArea::kFaceAxes, 8);
}

void VnDefVParticleEmitterNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (VnVParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, VnVParticleEmitterArea::kIcon))
        DeclareEmitterAttributes(pTable);
}

int VnDefVParticleEmitterNode::Reset()
{
    // Cleared before the search so that a ramp no longer among the children is not kept; null
    // makes ComputeSpawnCount use the flat SpawnRate.
    m_pSpawnRateRamp = nullptr;
    for (VnDefNode* p = GetFirstChild(); p; p = p->GetNextSibling()) {
        // Any ramp whose name contains "spawnrate", in any case, will do. The loop does not stop
        // at a hit, so the last matching child wins.
        if (p->IsKindOf(VnDefRamp::ms_pTypeRecord) && VnStrContainsNoCase(p->GetNameOrNoName(), "spawnrate"))
            m_pSpawnRateRamp = static_cast<VnDefRamp*>(p);
    }
    SetBaseFlagBits(VN_BF_RESET_PENDING);
    return 1;
}

void VnDefVParticleRadialEmitterNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    using namespace VnVParticleAttr;
    // Calls the transform base directly, not the plain emitter's version, and then declares the
    // shared emitter members itself under this type's own record.
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (!DeclareOwn(ms_pTypeRecord, pTable, VnVParticleEmitterArea::kIcon)) return;
    DeclareEmitterAttributes(pTable);
    Member(pTable, "RadiusMin", VN_ATTR_FLOAT, &RadiusMin);
    Member(pTable, "RadiusMax", VN_ATTR_FLOAT, &RadiusMax);
    Member(pTable, "PolarLatMin", VN_ATTR_FLOAT, &PolarLatMin);
    Member(pTable, "PolarLatMax", VN_ATTR_FLOAT, &PolarLatMax);
    Member(pTable, "PolarLonMin", VN_ATTR_FLOAT, &PolarLonMin);
    Member(pTable, "PolarLonMax", VN_ATTR_FLOAT, &PolarLonMax);
    Member(pTable, "RadialPosition", VN_ATTR_UINT32, &RadialPosition);
    Member(pTable, "RadialVelocity", VN_ATTR_UINT32, &RadialVelocity);
    Member(pTable, "RadialOrientation", VN_ATTR_UINT32, &RadialOrientation);
}

// ---------------------------------------------------------------------------
// Instances

VnSgVParticleEmitterNode::~VnSgVParticleEmitterNode() { Detach(); }

void VnSgVParticleEmitterNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnVParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, VnVParticleEmitterArea::kIcon)) return;
    VnVParticleAttr::Member(pTable, "SpawnRateMultiplier", VN_ATTR_FLOAT, &SpawnRateMultiplier);
    VnVParticleAttr::Member(pTable, "SpawnVelMultiplier", VN_ATTR_FLOAT, &SpawnVelMultiplier);
}

void VnSgVParticleRadialEmitterNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgVParticleEmitterNode::DeclareAttributes(pTable, pMenu);
    if (!VnVParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, VnVParticleEmitterArea::kIcon)) return;
    VnVParticleAttr::Member(pTable, "RadiusMultipler", VN_ATTR_FLOAT, &RadiusMultipler);
}

VnDefVParticleEmitterNode* VnSgVParticleEmitterNode::GetEmitterDefinition() const
{
    return VnNodeAs<VnDefVParticleEmitterNode>(GetDefinition());
}

// Adding a style twice gives back its first index, so each style is held, and later spawned, once.
uint32_t VnSgVParticleEmitterNode::AddStyle(VnSgVParticleStyleBase* pStyle)
{
    auto it = std::find(m_Styles.begin(), m_Styles.end(), pStyle);
    if (it != m_Styles.end()) return static_cast<uint32_t>(it - m_Styles.begin());
    m_Styles.push_back(pStyle);
    return static_cast<uint32_t>(m_Styles.size() - 1);
}

// Fills the gap with the last style instead of shifting the rest, so order is not kept and the
// index AddStyle gave for that last style no longer holds. An unknown style is ignored.
void VnSgVParticleEmitterNode::RemoveStyle(VnSgVParticleStyleBase* pStyle)
{
    auto it = std::find(m_Styles.begin(), m_Styles.end(), pStyle);
    if (it == m_Styles.end()) return;
    *it = m_Styles.back();
    m_Styles.pop_back();
}

void VnSgVParticleEmitterNode::Restart()
{
    const VnDefVParticleEmitterNode* pDef = GetEmitterDefinition();
    m_fSpawnTimer = 0.0f;
    m_uiSpawnings = 0;
    m_uiSpawnCount = 0;
    m_bTriggered = 0;
    m_fFrameTime = 0.0f;
    if (!pDef) return;
    m_fInitialDelay = pDef->InitialSpawnDelay + VnVParticleRandomFloat01() * pDef->InitialSpawnDelayRandom;
    // Constant emitters get a first period no shorter than SpawnLifeTime: delay 1 with life time 2
    // gives 2. Burst emitters get 0, so their first burst comes on the first step after the
    // initial delay.
    m_fNextSpawnTime =
        pDef->ConstantSpawn
            ? std::max(pDef->SpawnDelay + VnVParticleRandomFloat01() * pDef->SpawnDelayRandom, pDef->SpawnLifeTime)
            : 0.0f;
}

int VnSgVParticleEmitterNode::Reset()
{
    VnSgTransformNode::Reset();
    for (VnSgVParticleStyleBase* p : m_Styles) {
        p->Reset();
        if (VnDefNode* pDef = p->GetDefinition()) pDef->Reset();
    }
    Restart();
    return 1;
}

int VnSgVParticleEmitterNode::Trigger()
{
    SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    ClearBaseFlagBits(VN_BF_PAUSED);
    Restart();
    // Must follow Restart, which clears the flag; set earlier, a WaitForTrigger emitter would stay
    // silent.
    m_bTriggered = 1;
    return 1;
}

void VnSgVParticleEmitterNode::SetParent(VnSgNode* pParent)
{
    // Setting the same parent again returns here, so it does not reset the styles.
    if (pParent == GetParent()) return;
    VnSgTransformNode::SetParent(pParent);
    VnVParticleFollowOwner(this, m_pSystem, pParent, &VnSgVParticleSystemNode::RemoveEmitter,
                           &VnSgVParticleSystemNode::AddEmitter);
    for (VnSgVParticleStyleBase* p : m_Styles) p->Reset();
}

void VnSgVParticleEmitterNode::Detach()
{
    VnVParticleLeaveOwner(this, m_pSystem, &VnSgVParticleSystemNode::RemoveEmitter);
    // Only styles that still name this emitter are told to forget it; one that has moved to
    // another emitter keeps its new link. The list is then emptied, so a second Detach, as when
    // the destructor follows Cleanup, finds no styles left to visit.
    for (VnSgVParticleStyleBase* p : m_Styles)
        if (p->GetEmitter() == this) p->ForgetEmitter();
    m_Styles.clear();
}

void VnSgVParticleEmitterNode::Cleanup()
{
    Detach();
    VnSgTransformNode::Cleanup();
}

void VnSgVParticleEmitterNode::DebugRender()
{
    if (!HasBaseFlags(VN_BF_ENABLED) || !GetDefinition()) return;
    const VnVector4& at = GetUpdateWorldMatrix().vTran;
    const VnVector4 aLine[2] = {VnVector4(at.x, at.y, at.z, 0.0f),
                                VnVector4(m_vPreviousPosition.x, m_vPreviousPosition.y, m_vPreviousPosition.z, 0.0f)};
    // Yellow at the current end, red at the previous one: the way the emitter moved.
    if (VnDebugManager* pDebug = VnDebugManager::GetInstance())
        pDebug->DrawLineColours(0xFFFFFF00u, 0xFFFF0000u, aLine[0], aLine[1]);
}

void VnSgVParticleEmitterNode::Update()
{
    // Zeroed before the early return, so a paused or untriggered emitter whose transform still
    // changes does not spawn the last frame's count again.
    m_uiSpawnCount = 0;
    const VnDefVParticleEmitterNode* pDef = GetEmitterDefinition();
    if (!pDef || (pDef->WaitForTrigger && !m_bTriggered) || VnSeams::Time().IsPaused()) return;
    ComputeSpawnCount(VnSeams::Frame().GetFrameDeltaTime());
    // The styles spawn once the frame's world matrix is known, in
    // OnTransformUpdated, which the walk asks for only when the transform
    // changed: an emitter standing still asks for it itself, or it would never
    // spawn.
    if (m_uiSpawnCount != 0 && !(GetExtFlags() & (VN_EF_TRANSFORM_CHANGED | VN_EF_TRANSFORM_CHANGED_PREV)))
        VnSeams::Frame().AppendTransformUpdate(this);
}

void VnSgVParticleEmitterNode::ComputeSpawnCount(float fDt)
{
    m_uiSpawnCount = 0;
    const VnDefVParticleEmitterNode* pDef = GetEmitterDefinition();
    if (!pDef) return;
    // Stored ahead of the delay check because OnTransformUpdated divides the movement by it even
    // in frames that spawn nothing.
    m_fFrameTime = fDt;
    // The frame that uses up the delay spawns nothing either: a delay of 0.05 with steps of 0.03
    // goes to 0.02, then to -0.01, and the third frame is the first that can spawn.
    if (m_fInitialDelay > 0.0f) {
        m_fInitialDelay -= fDt;
        return;
    }
    // The particle manager's global spawn-rate multiplier scales both families.
    const float M = SpawnRateMultiplier * VnParticleGlobalSpawnRate();
    // A negative NumSpawnings turns into a huge unsigned number, -1 into 4294967295, which in
    // practice means no limit; 0 allows no timed spawning.
    const auto uiNum = static_cast<uint32_t>(pDef->NumSpawnings);
    // Takes the finished period off the timer instead of zeroing it, so the overshoot counts
    // towards the next period and the rhythm does not drift with the frame rate.
    auto newPeriod = [&](bool bAtLeastLifeTime) {
        m_fSpawnTimer -= m_fNextSpawnTime;
        const float fDelay = pDef->SpawnDelay + VnVParticleRandomFloat01() * pDef->SpawnDelayRandom;
        m_fNextSpawnTime = bAtLeastLifeTime ? std::max(fDelay, pDef->SpawnLifeTime) : fDelay;
        ++m_uiSpawnings;
    };
    float g = 0.0f;
    // Burst mode: SpawnRate is the number of particles per burst, not per second. With
    // NumSpawnings 3 and SpawnDelay 2, bursts come at about 0, 2 and 4 seconds after the initial
    // delay, then stop.
    if (!pDef->ConstantSpawn) {
        if (m_uiSpawnings >= uiNum) return;
        m_fSpawnTimer += fDt;
        if (!(m_fSpawnTimer >= m_fNextSpawnTime)) return;
        g = pDef->SpawnRate * M;
        newPeriod(false);
    } else if (!pDef->SpawnOverDistance) {
        // Without a life time the emitter runs on without end, and neither the timer nor
        // NumSpawnings is looked at.
        if (pDef->SpawnLifeTime <= 0.0f) {
            g = pDef->SpawnRate * fDt * M;
        } else {
            if (m_uiSpawnings >= uiNum) return;
            m_fSpawnTimer += fDt;
            if (!pDef->m_pSpawnRateRamp) {
                // Emits during the first SpawnLifeTime seconds of a period and rests for the
                // remainder: life time 2 in a period of 5 gives 2 seconds on and 3 off.
                g = m_fSpawnTimer < pDef->SpawnLifeTime ? pDef->SpawnRate * fDt * M : 0.0f;
                if (m_fSpawnTimer >= m_fNextSpawnTime) newPeriod(false);
            } else {
                // The ramp is read at the share of the life time that has passed, held at 1
                // afterwards: timer 1 of 2 gives 0.5, timer 3 of 2 gives 1.
                const float t = std::min(pDef->SpawnLifeTime, m_fSpawnTimer) / pDef->SpawnLifeTime;
                g = pDef->m_pSpawnRateRamp->Curve(t) * M;
                if (m_fSpawnTimer >= m_fNextSpawnTime) newPeriod(true);
            }
        }
    } else {
        if (pDef->SpawnLifeTime <= 0.0f) {
            // SpawnRate counts particles per unit of distance here. The distance was measured by
            // the latest OnTransformUpdated, so it is the move before this frame's.
            g = m_fMoveDistance * pDef->SpawnRate * M;
        } else {
            g = m_fSpawnTimer < pDef->SpawnLifeTime ? m_fMoveDistance * pDef->SpawnRate * M : 0.0f;
            if (m_fSpawnTimer >= m_fNextSpawnTime) newPeriod(false);
        }
    }
    // Written as a negation so that a NaN leaves here too, before it could reach the integer
    // conversion or the stored remainder.
    if (!(g > 0.0f)) return;
    const float fWhole = std::floor(g);
    // A rate past what 32 bits hold is a data error; the system cap below bounds it anyway.
    m_uiSpawnCount = fWhole >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(fWhole);
    // Fractions are saved up so that low rates still come out right on average. At g = 1.6 the
    // first frame spawns 1 and keeps 0.6; the second reaches 1.2, spawns 2 and keeps 0.2.
    m_fSpawnRemainder += g - fWhole;
    if (m_fSpawnRemainder > 1.0f) {
        ++m_uiSpawnCount;
        m_fSpawnRemainder -= 1.0f;
    }
    if (!m_pSystem) {
        m_uiSpawnCount = 0;
        return;
    }
    const VnDefVParticleSystemNode* pSystemDef = m_pSystem->GetSystemDefinition();
    // The request is cut to the room left in the system: maximum 1000 with 990 alive turns 25 into
    // 10. Without a system definition the maximum is 2048.
    const uint32_t uiMax = pSystemDef ? pSystemDef->m_uiMaxParticles : 2048u;
    const uint32_t uiAlive = m_pSystem->GetParticleCount();
    // A system past its maximum (fixed rings always hold 500) has no room left.
    const uint32_t uiRoom = uiAlive >= uiMax ? 0u : uiMax - uiAlive;
    m_uiSpawnCount = std::min(m_uiSpawnCount, uiRoom);
}

void VnSgVParticleEmitterNode::OnTransformUpdated()
{
    VnSgTransformNode::OnTransformUpdated();
    if (VnSeams::Time().IsPaused()) return;
    const VnVector4& at = GetUpdateWorldMatrix().vTran;
    // On the first call the previous position is set to the current one, so placing the emitter
    // does not count as a move or smear particles from the origin.
    if (!m_bHasPrevious) {
        m_vPreviousPosition = at;
        m_bHasPrevious = true;
    }
    const VnVector4 d(at.x - m_vPreviousPosition.x, at.y - m_vPreviousPosition.y, at.z - m_vPreviousPosition.z, 0.0f);
    m_vMoveDelta = d;
    m_vVelocity.x = d.x;
    m_vVelocity.y = d.y;
    m_vVelocity.z = d.z;
    const float fSq = d.x * d.x + d.y * d.y + d.z * d.z;
    const float T = m_fFrameTime;
    const VnDefVParticleEmitterNode* pDef = GetEmitterDefinition();
    if (fSq != 0.0f && T > 0.0f) {
        float dist = std::sqrt(fSq);
        if (dist <= VnVParticleEmitterArea::kEpsilon) dist = 0.0f;
        m_fMoveDistance = dist;
        // A distance rounded down to zero leaves e as d and avoids the division; the target below
        // is then zero.
        const VnVector4 e = dist != 0.0f ? d * (1.0f / dist) : d;
        const float k = pDef ? pDef->EmitterVelocityDamping : 0.1f;
        const VnVector4 target = e * (dist / T);
        // Blends from this frame's displacement towards units per second by k; x, y and z carry
        // nothing over from earlier frames. A move of 0.5 in 0.02 seconds has target 25, and k =
        // 0.1 gives 0.5 + 0.1 * 24.5 = 2.95.
        m_vVelocity.x = d.x + k * (target.x - d.x);
        m_vVelocity.y = d.y + k * (target.y - d.y);
        m_vVelocity.z = d.z + k * (target.z - d.z);
        m_vVelocity.w = m_vVelocity.w + k * (0.0f - m_vVelocity.w);
    } else {
        m_fMoveDistance = 0.0f;
    }
    // Has to run before the previous position is overwritten, since WritePositions spreads the
    // particles between the old and the new one.
    SpawnStyles();
    m_vPreviousPosition = at;
}

void VnSgVParticleEmitterNode::SpawnStyles()
{
    if (m_uiSpawnCount == 0) return;
    // Loops over a copy, so a style that joins or leaves the emitter while spawning cannot
    // invalidate the iteration.
    const std::vector<VnSgVParticleStyleBase*> styles = m_Styles;
    for (VnSgVParticleStyleBase* p : styles) p->SpawnParticles(m_uiSpawnCount, this, m_fFrameTime);
}

const VnMatrix44& VnSgVParticleEmitterNode::SpawnMatrix() const
{
    if (m_pSystem && m_pSystem->IsSystemSpace()) return m_LocalToWorld;
    return GetUpdateWorldMatrix();
}

void VnSgVParticleEmitterNode::WritePositions(VnVector4* pPos, uint32_t uiFirst, uint32_t uiCount, const VnMatrix44& e,
                                              const VnVector4* pT, const VnVector4* pB, const VnVector4* pN,
                                              float fRadialScale)
{
    using VnVParticleEmitterArea::Draw;
    const VnDefVParticleEmitterNode* pDef = GetEmitterDefinition();
    const auto* pRadial = VnNodeAs<VnDefVParticleRadialEmitterNode>(pDef);
    const VnVector4& at = GetUpdateWorldMatrix().vTran;
    // Points from the current position back to the previous one, so a fast emitter leaves an even
    // trail instead of clumps. With 4 particles and a move from x = 0 to 8, the offsets are 0, -2,
    // -4 and -6. The old position itself is left out.
    const VnVector4 P(m_vPreviousPosition.x - at.x, m_vPreviousPosition.y - at.y, m_vPreviousPosition.z - at.z, 0.0f);
    // Needs uiCount above zero; both Spawn methods return early on zero.
    const float fStep = 1.0f / static_cast<float>(uiCount);
    const VnVector4 span = pDef->PosMax - pDef->PosMin;
    for (uint32_t k = 0; k < uiCount; ++k) {
        const float r1 = Draw();
        const float r2 = Draw();
        const float r3 = Draw();
        VnVector4 b(pDef->PosMin.x + r1 * span.x, pDef->PosMin.y + r2 * span.y, pDef->PosMin.z + r3 * span.z, 1.0f);
        if (pT && pRadial) {
            const float R = (pRadial->RadiusMin + Draw() * (pRadial->RadiusMax - pRadial->RadiusMin)) * fRadialScale;
            // Reads the box point in the particle's own shell frame and pushes it out along the
            // normal by the radius. fRadialScale affects only the radius, not the box.
            const VnVector4 s = pT[k] * b.x + pB[k] * b.y + pN[k] * b.z + pN[k] * R;
            b = VnVector4(s.x, s.y, s.z, 1.0f);
        }
        const float t = static_cast<float>(k) * fStep;
        VnVector4& out = pPos[uiFirst + k];
        out.x = b.x * e.vRowX.x + b.y * e.vRowY.x + b.z * e.vRowZ.x + e.vTran.x + t * P.x;
        out.y = b.x * e.vRowX.y + b.y * e.vRowY.y + b.z * e.vRowZ.y + e.vTran.y + t * P.y;
        out.z = b.x * e.vRowX.z + b.y * e.vRowY.z + b.z * e.vRowZ.z + e.vTran.z + t * P.z;
    }
    for (uint32_t k = 0; k < uiCount; ++k) pPos[uiFirst + k].w = pDef->RandomSpawnRot ? Draw() : 0.0f;
}

void VnSgVParticleEmitterNode::WriteVelocities(VnVector4* pVel, uint32_t uiFirst, uint32_t uiCount, const VnVector4* pT,
                                               const VnVector4* pB, const VnVector4* pN)
{
    using namespace VnVParticleEmitterArea;
    const VnDefVParticleEmitterNode* pDef = GetEmitterDefinition();
    const VnVector4 span(pDef->DirMax.x - pDef->DirMin.x, pDef->DirMax.y - pDef->DirMin.y,
                         pDef->DirMax.z - pDef->DirMin.z, 0.0f);
    bool bGenerate = pDef->VelMin != 0.0f || pDef->VelMax != 0.0f;
    if (pT) {
        const float a =
            pDef->DirMin.x * pDef->DirMin.x + pDef->DirMin.y * pDef->DirMin.y + pDef->DirMin.z * pDef->DirMin.z;
        const float b =
            pDef->DirMax.x * pDef->DirMax.x + pDef->DirMax.y * pDef->DirMax.y + pDef->DirMax.z * pDef->DirMax.z;
        // With shell frames the direction limits must also have some length, or no directions are
        // drawn. Emitter velocity and rotation are still added below.
        bGenerate = bGenerate && (a >= 1.4210855e-14f || b >= 1.4210855e-14f);
    }
    const bool bSystemSpace = m_pSystem && m_pSystem->IsSystemSpace();
    VnVector4 rx, ry, rz;
    // Orthonormal rows keep the emitter's scale out of the particle speeds.
    Orthonormal(GetUpdateWorldMatrix(), rx, ry, rz);
    // Only a varying direction is normalised. With DirMin equal to DirMax its length counts in the
    // speed: (0,2,0) at speed 3 gives (0,6,0).
    const bool bNormalise = span.x != 0.0f || span.y != 0.0f || span.z != 0.0f;
    for (uint32_t k = 0; k < uiCount; ++k) {
        VnVector4& out = pVel[uiFirst + k];
        if (!bGenerate) {
            out = VnVector4(0, 0, 0, 0);
            continue;
        }
        const float r1 = Draw();
        const float r2 = Draw();
        const float r3 = Draw();
        VnVector4 v(pDef->DirMin.x + r1 * span.x, pDef->DirMin.y + r2 * span.y, pDef->DirMin.z + r3 * span.z, 0.0f);
        if (pT) v = pT[k] * v.x + pB[k] * v.y + pN[k] * v.z;
        if (!bSystemSpace) v = Rotate(v, rx, ry, rz);
        if (bNormalise) v = VnVParticleNormalised(v);
        const float fSpeed = (pDef->VelMin + Draw() * (pDef->VelMax - pDef->VelMin)) * SpawnVelMultiplier;
        out = v * fSpeed;
    }
    const VnVector4 add = m_vVelocity * pDef->EmitterVelocityMul;
    if (pDef->EmitterVelocity && (add.x != 0.0f || add.y != 0.0f || add.z != 0.0f || add.w != 0.0f))
        for (uint32_t k = 0; k < uiCount; ++k) pVel[uiFirst + k] += add;
    // The w component carries the rotation value, not velocity, and is written last because the
    // vector additions above also touch w.
    for (uint32_t k = 0; k < uiCount; ++k) pVel[uiFirst + k].w = pDef->RotMin + Draw() * (pDef->RotMax - pDef->RotMin);
}

void VnSgVParticleEmitterNode::WriteOrientation(VParticleRenderBuffer* pBuffer, uint32_t uiSet, uint32_t uiFirst,
                                                uint32_t uiCount, const VnVector4* pX, const VnVector4* pY,
                                                const VnVector4* pZ, bool bPerParticle)
{
    using namespace VnVParticleEmitterArea;
    VnVector4* pU = pBuffer->GetAxisUStream(uiSet);
    VnVector4* pV = pBuffer->GetAxisVStream(uiSet);
    VnVector4* pW = pBuffer->GetAxisWStream(uiSet);
    const VnDefVParticleEmitterNode* pDef = GetEmitterDefinition();
    if (!pU || !pV || !pW || pDef->SpawnFaceAxis == VN_VPARTICLE_FACE_DIR) return;
    for (uint32_t k = 0; k < uiCount; ++k) {
        // Plain emitters pass one set of axes shared by all particles, radial emitters an array
        // with one set each.
        const uint32_t j = bPerParticle ? k : 0;
        const VnVector4& X = pX[j];
        const VnVector4& Y = pY[j];
        const VnVector4& Z = pZ[j];
        VnVector4 u, v, w;
        switch (pDef->SpawnFaceAxis) {
        case VN_VPARTICLE_FACE_RANDOM: {
            const float r1 = Draw();
            const float r2 = Draw();
            const float r3 = Draw();
            // The tiny offset on y keeps the vector from being zero when all three draws are
            // exactly 0.5.
            w = VnVParticleNormalised(VnVector4(r1 - 0.5f, r2 - 0.5f + 1e-7f, r3 - 0.5f, 0.0f));
            u = VnVParticleNormalisedOrZero(VnVector4(0, 1, 0, 0).Cross3(w));
            v = w.Cross3(u);
            break;
        }
        // Each fixed case makes w the chosen facing axis and picks signs so that u cross v equals
        // w when X, Y, Z are right-handed; for +X, -Z cross Y is X. Axis lengths are copied
        // unchanged.
        case VN_VPARTICLE_FACE_PX:
            u = -Z;
            v = Y;
            w = X;
            break;
        case VN_VPARTICLE_FACE_PY:
            u = X;
            v = -Z;
            w = Y;
            break;
        case VN_VPARTICLE_FACE_PZ:
            u = X;
            v = Y;
            w = Z;
            break;
        case VN_VPARTICLE_FACE_NX:
            u = Z;
            v = Y;
            w = -X;
            break;
        case VN_VPARTICLE_FACE_NY:
            u = X;
            v = Z;
            w = -Y;
            break;
        case VN_VPARTICLE_FACE_NZ:
            u = -X;
            v = Y;
            w = -Z;
            break;
        default:
            return;
        }
        pU[uiFirst + k] = u;
        pV[uiFirst + k] = v;
        pW[uiFirst + k] = w;
    }
}

void VnSgVParticleEmitterNode::Spawn(VParticleRenderBuffer* pBuffer, uint32_t uiSet, uint32_t uiFirst, uint32_t uiCount)
{
    if (!pBuffer || uiCount == 0 || !GetEmitterDefinition()) return;
    const VnMatrix44& e = SpawnMatrix();
    if (VnVector4* pPos = pBuffer->GetPositionStream(uiSet))
        WritePositions(pPos, uiFirst, uiCount, e, nullptr, nullptr, nullptr, 1.0f);
    if (VnVector4* pVel = pBuffer->GetVelocityStream(uiSet))
        WriteVelocities(pVel, uiFirst, uiCount, nullptr, nullptr, nullptr);
    WriteOrientation(pBuffer, uiSet, uiFirst, uiCount, &e.vRowX, &e.vRowY, &e.vRowZ, false);
}

void VnSgVParticleRadialEmitterNode::Spawn(VParticleRenderBuffer* pBuffer, uint32_t uiSet, uint32_t uiFirst,
                                           uint32_t uiCount)
{
    using namespace VnVParticleEmitterArea;
    const auto* pDef = VnNodeAs<VnDefVParticleRadialEmitterNode>(GetEmitterDefinition());
    if (!pBuffer || uiCount == 0 || !pDef) return;
    // The shell frames live in the node's own arrays (reused frame to frame), not on the stack.
    m_ShellT.resize(uiCount);
    m_ShellB.resize(uiCount);
    m_ShellN.resize(uiCount);
    for (uint32_t k = 0; k < uiCount; ++k) {
        const float lat = (pDef->PolarLatMin + Draw() * (pDef->PolarLatMax - pDef->PolarLatMin)) * kDegrees;
        const float lon = (pDef->PolarLonMin + Draw() * (pDef->PolarLonMax - pDef->PolarLonMin)) * kDegrees;
        // Latitude is measured from +Y: 0 gives (0,1,0), while 90 gives (0,0,1) at longitude 0 and
        // (1,0,0) at longitude 90.
        const VnVector4 n(std::sin(lon) * std::sin(lat), std::cos(lat), std::cos(lon) * std::sin(lat), 0.0f);
        // For n = (0,0,1) this gives t = (1,0,0) and b = (0,1,0). Where n lies exactly along Y the
        // cross product vanishes, t and b are zero, and only the normal's part of a position or
        // velocity remains.
        const VnVector4 t = VnVParticleNormalisedOrZero(VnVector4(0, 1, 0, 0).Cross3(n));
        m_ShellN[k] = n;
        m_ShellT[k] = t;
        m_ShellB[k] = n.Cross3(t);
    }
    const VnMatrix44& e = SpawnMatrix();
    if (VnVector4* pPos = pBuffer->GetPositionStream(uiSet)) {
        if (pDef->RadialPosition)
            WritePositions(pPos, uiFirst, uiCount, e, m_ShellT.data(), m_ShellB.data(), m_ShellN.data(),
                           RadiusMultipler);
        else
            WritePositions(pPos, uiFirst, uiCount, e, nullptr, nullptr, nullptr, 1.0f);
    }
    if (VnVector4* pVel = pBuffer->GetVelocityStream(uiSet)) {
        if (pDef->RadialVelocity)
            WriteVelocities(pVel, uiFirst, uiCount, m_ShellT.data(), m_ShellB.data(), m_ShellN.data());
        else
            WriteVelocities(pVel, uiFirst, uiCount, nullptr, nullptr, nullptr);
    }
    if (pDef->RadialOrientation) {
        // The frames are turned to world axes only now: WritePositions and WriteVelocities apply
        // the emitter's matrix themselves, so turning them earlier would rotate twice. In system
        // space they stay as built.
        if (!(m_pSystem && m_pSystem->IsSystemSpace())) {
            const VnMatrix44& w = GetUpdateWorldMatrix();
            for (uint32_t k = 0; k < uiCount; ++k) {
                m_ShellT[k] = Rotate(m_ShellT[k], w.vRowX, w.vRowY, w.vRowZ);
                m_ShellB[k] = Rotate(m_ShellB[k], w.vRowX, w.vRowY, w.vRowZ);
                m_ShellN[k] = Rotate(m_ShellN[k], w.vRowX, w.vRowY, w.vRowZ);
                m_ShellT[k].w = m_ShellB[k].w = m_ShellN[k].w = 0.0f;
            }
        }
        WriteOrientation(pBuffer, uiSet, uiFirst, uiCount, m_ShellT.data(), m_ShellB.data(), m_ShellN.data(), true);
    } else {
        WriteOrientation(pBuffer, uiSet, uiFirst, uiCount, &e.vRowX, &e.vRowY, &e.vRowZ, false);
    }
}
