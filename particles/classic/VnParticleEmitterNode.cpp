/*
 * Turns elapsed time into new particles and gives each its starting position, velocity and age.
 * The definitions hold the authored values; the instances keep the running state, such as
 * count-downs, the fraction carried between frames and the place in the target list. On an update,
 * the time step and the rate become a whole count, EmitParticles spreads it over the target nodes,
 * and their SpawnParticle is handed this emitter, whose initialising methods place a particle. The
 * ring, sphere and extended emitters replace parts of that path. An emitter needs an owner system
 * to run, and must release its targets before it lets go of that system.
 */
#include "particles/classic/VnParticleEmitterNode.h"

#include <cmath>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnEditorMenu.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "particles/classic/VnParticleAttributes.h"
#include "particles/classic/VnParticleKindRenderer.h"
#include "particles/classic/VnParticleManager.h"
#include "particles/classic/VnParticleNodes.h"
#include "particles/classic/VnParticleSystemNode.h"
#include "particles/classic/VnParticlesClassicTypes.h"
#include "platform/application/VnClockManager.h"
#include "render/debugdraw/VnDebugManager.h"

namespace VnEmitterLocal
{
const char* const kEmitterIcon = "Icons/VnParticleEmitterNode.bmp";
// The length 4 is passed separately to AddChoices, and EmitParticles treats a value it has no case
// for as sequential. A new strategy has to be added in all three places.
const char* const s_apcStrategies[] = {"Sequential", "Ping-Pong", "Random", "All"};
constexpr char kEmitterGlyph[2] = {static_cast<char>(0xF0), 0};

// An emitter's debug view: nothing while it is disabled or lacks its definition; else drawShape draws in the
// emitter's own space (the debug manager's transform set to its world matrix and reset after). Answers the world
// matrix, or null when nothing was to be drawn.
template <class Draw>
const VnMatrix44* DebugDrawInEmitterSpace(const VnSgParticleEmitterNode& emitter, const void* pDefinition,
                                          Draw drawShape)
{
    if (!(emitter.GetBaseFlags() & VN_BF_ENABLED) || !pDefinition) return nullptr;
    const VnMatrix44& world = emitter.GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    if (VnDebugManager* pDebug = VnDebugManager::GetInstance()) {
        pDebug->SetTransform(world);
        drawShape(*pDebug);
        pDebug->ResetTransform();
    }
    // Answered even when there is no debug manager, so the caller can still write its glyph
    // through the overlay.
    return &world;
}

void DrawEmitterGlyph(const VnMatrix44& world)
{
    VnSeams::Overlay().DrawText3D(0xFFFFFFFFu, world.vTran, 4, kEmitterGlyph, -1, 1);
}

// One random fraction per component, x then y then z.
VnVector4 RandomInBox(const VnVector4& lo, const VnVector4& hi)
{
    const float rx = VnParticleRandom();
    const float ry = VnParticleRandom();
    const float rz = VnParticleRandom();
    // The bounds may be given either way round: from 4 to 2 with a fraction of 0.25 gives 3.5.
    return {lo.x + (hi.x - lo.x) * rx, lo.y + (hi.y - lo.y) * ry, lo.z + (hi.z - lo.z) * rz, 0.0f};
}

// For directions and velocities: the matrix's translation is left out. Clearing w keeps later sums
// from gathering a fourth component.
VnVector4 RotateScale(const VnVector4& v, const VnMatrix44& m)
{
    VnVector4 out;
    VnVector3(v).TransformNormal(out, m);
    out.w = 0.0f;
    return out;
}

// For positions: the translation is included, unlike in RotateScale.
VnVector4 TransformAsPoint(const VnVector4& v, const VnMatrix44& m)
{
    VnVector4 out;
    VnVector3(v).TransformPoint(out, m);
    out.w = 0.0f;
    return out;
}

// A value bad data may carry: not a number, or outside what the emitter can use.
bool IsBad(float f) { return !std::isfinite(f); }
} // namespace VnEmitterLocal
using namespace VnEmitterLocal;

// --- definition -------------------------------------------------------------

void VnDefParticleEmitterNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kEmitterIcon)) return;
    using VnParticleAttr::Add;
    using VnParticleAttr::kSwitch;
    Add(pTable, "ConstantSpawn", kSwitch, &m_uiConstantSpawn);
    Add(pTable, "SpawnRatePps", VN_ATTR_FLOAT, &m_fSpawnRatePps);
    VnParticleAttr::AddChoices(Add(pTable, "SpawnStrategy", VnParticleAttr::kChoice, &m_uiSpawnStrategy),
                               s_apcStrategies, 4);
    Add(pTable, "NumSpawnings", VN_ATTR_INT32, &m_iNumSpawnings);
    Add(pTable, "InitialSpawnDelay", VN_ATTR_FLOAT, &m_fInitialSpawnDelay);
    Add(pTable, "InitialSpawnDelayRandom", VN_ATTR_FLOAT, &m_fInitialSpawnDelayRandom);
    Add(pTable, "SpawnDelay", VN_ATTR_FLOAT, &m_fSpawnDelay);
    Add(pTable, "SpawnDelayRandom", VN_ATTR_FLOAT, &m_fSpawnDelayRandom);
    Add(pTable, "EmitterSpace", kSwitch, &m_uiEmitterSpace);
    Add(pTable, "MotionBackEmmit", kSwitch, &m_uiMotionBackEmmit);
    Add(pTable, "PosMin", VN_ATTR_VECTOR3, &m_vPosMin);
    Add(pTable, "PosMax", VN_ATTR_VECTOR3, &m_vPosMax);
    Add(pTable, "VelMin", VN_ATTR_FLOAT, &m_fVelMin);
    Add(pTable, "VelMax", VN_ATTR_FLOAT, &m_fVelMax);
    Add(pTable, "AddEmitterVelocity", kSwitch, &m_uiAddEmitterVelocity);
    Add(pTable, "AddVelocityMult", VN_ATTR_FLOAT, &m_fAddVelocityMult);
    Add(pTable, "DirMin", VN_ATTR_VECTOR3, &m_vDirMin);
    Add(pTable, "DirMax", VN_ATTR_VECTOR3, &m_vDirMax);
    // The attributes are declared with or without a menu; only the create items need one.
    if (!pMenu) return;
    using VnParticleAttr::AddCreateItem;
    for (const VnParticleDefMenuRow& row : VnParticleDefMenu()) AddCreateItem(pMenu, row.pcLabel, row.pcClassId);
}

int VnDefParticleEmitterNode::CreateEmitterInstance(VnSgParticleEmitterNode* pInstance, VnTNodeRef<VnSgNode>& out,
                                                    uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                                    int iCreateChildren)
{
    // The reference is taken before anything else touches the new node, so it is owned throughout
    // its set-up.
    VnTNodeRef<VnSgParticleEmitterNode> instance(pInstance);
    InitInstance(instance.Get(), uiKey, pcName, pParent, iCreateChildren, 1);
    InitInstanceTransform(instance.Get(), m_iAnimatorControlChannelIndex);
    // The search climbs from the instance, so it has to follow InitInstance, which is given the
    // parent. An emitter outside a system is still created, but it gets no time step and Update
    // leaves early.
    if (auto* pSystem = static_cast<VnSgParticleSystemNode*>(
            instance->FindAncestorOfType(VnSgParticleSystemNode::ms_pTypeRecord))) {
        instance->m_pOwnerSystem = pSystem;
        pSystem->AddEmitter(instance.Get());
    }
    out = instance.Get();
    return 1;
}

int VnDefParticleEmitterNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                             VnSgNode* pParent, int iCreateChildren)
{
    return CreateEmitterInstance(new VnSgParticleEmitterNode(), out, uiKey, pcName, pParent, iCreateChildren);
}

// --- instance ---------------------------------------------------------------

VnSgParticleEmitterNode::~VnSgParticleEmitterNode()
{
    // The targets go first because ReleaseTargets reaches the renderers through m_pOwnerSystem.
    // After Cleanup both steps find nothing left to do.
    ReleaseTargets();
    if (m_pOwnerSystem) m_pOwnerSystem->RemoveEmitter(this);
}

void VnSgParticleEmitterNode::ReleaseTargets()
{
    // The targets forget this emitter (and lose their records) before the
    // list lets them go, so none reaches back into an emitter being cleaned up.
    for (int i = 0; i < m_Targets.GetCount(); ++i) {
        auto* pNode = static_cast<VnSgParticleNodeBase*>(m_Targets.GetAt(i));
        if (m_pOwnerSystem) {
            // The kind renderers hold records belonging to the node; they must drop them while the
            // node is still held by the list.
            for (ParticleKindRenderer* r : m_pOwnerSystem->m_KindRenderers) r->RemoveParticlesOf(pNode);
        }
        // A target may point to another emitter by now, and that link is not this emitter's to
        // clear.
        if (pNode->m_pEmitter == this) pNode->m_pEmitter = nullptr;
    }
    m_Targets.Free();
}

void VnSgParticleEmitterNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kEmitterIcon)) return;
    VnParticleAttr::Add(pTable, "SpawnRateMultiplier", VN_ATTR_FLOAT, &m_fSpawnRateMultiplier);
    VnParticleAttr::Add(pTable, "SpawnVelocityMultiplier", VN_ATTR_FLOAT, &m_fSpawnVelocityMultiplier);
    VnParticleAttr::Add(pTable, "InternalTimePassed", VnParticleAttr::kRunTimeFloat, &m_fInternalTimePassed);
}

// Null when there is no definition of this type, so users of the result have to test it.
const VnDefParticleEmitterNode* VnSgParticleEmitterNode::GetEmitterDefinition() const
{
    return VnNodeAs<VnDefParticleEmitterNode>(GetDefinition());
}

void VnSgParticleEmitterNode::Cleanup()
{
    // The order matters: releasing the targets needs the system, and clearing the pointer
    // afterwards keeps the destructor from removing the emitter a second time.
    ReleaseTargets();
    if (m_pOwnerSystem) m_pOwnerSystem->RemoveEmitter(this);
    m_pOwnerSystem = nullptr;
    VnSgTransformNode::Cleanup();
}

int VnSgParticleEmitterNode::Unlink(int iRecursive, int iFlag)
{
    // Taking the tree apart may drop the last other reference to this emitter. This one keeps it
    // alive until the result is returned.
    VnTNodeRef<VnSgParticleEmitterNode> self(this);
    const int iResult = VnSgTransformNode::Unlink(iRecursive, iFlag);
    // Each target holds this emitter as the parent it resets to: an emitter
    // that went on holding its targets once the tree is taken apart would keep
    // itself, its nodes and its system for ever when nobody cleans them up.
    if (iRecursive) ReleaseTargets();
    return iResult;
}

void VnSgParticleEmitterNode::SetParent(VnSgNode* pParent)
{
    // The base call comes first so that the search below starts from the new parent. If no system
    // is found there, the link to the present one is kept.
    VnSgTransformNode::SetParent(pParent);
    auto* pSystem = static_cast<VnSgParticleSystemNode*>(FindAncestorOfType(VnSgParticleSystemNode::ms_pTypeRecord));
    // Moved under another system: it leaves the old one's list and joins the new one's.
    if (pSystem && pSystem != m_pOwnerSystem) {
        if (m_pOwnerSystem) m_pOwnerSystem->RemoveEmitter(this);
        m_pOwnerSystem = pSystem;
        pSystem->AddEmitter(this);
    }
}

void VnSgParticleEmitterNode::DrawInitialDelay()
{
    const VnDefParticleEmitterNode* d = GetEmitterDefinition();
    if (!d) return;
    // A delay of 2 with a random part of 1 starts the emitter somewhere between 2 and 3.
    m_fInitialDelayLeft = d->m_fInitialSpawnDelay + VnParticleRandom() * d->m_fInitialSpawnDelayRandom;
}

// Starts the emitter again without touching its targets, the carried fraction or the place in the
// target list; Reset goes further.
int VnSgParticleEmitterNode::Trigger()
{
    SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    ClearBaseFlagBits(VN_BF_PAUSED);
    UpdateWorldMatrix();
    // For bursts this is a count-down. At zero, the first step after the initial delay takes it
    // below zero and fires at once.
    m_fInternalTimePassed = 0.0f;
    m_uiSpawnCount = 0;
    DrawInitialDelay();
    return 1;
}

int VnSgParticleEmitterNode::Reset()
{
    VnSgTransformNode::Reset();
    m_fInternalTimePassed = 0.0f;
    // Cleared before the definition is looked up, so an emitter without one is left with no delay
    // pending.
    m_fInitialDelayLeft = 0.0f;
    if (!GetEmitterDefinition()) return 0;
    DrawInitialDelay();
    // The targets reset along with the emitter.
    for (int i = 0; i < m_Targets.GetCount(); ++i) m_Targets.GetAt(i)->Reset();
    m_fSpawnCarry = 0.0f;
    m_uiSpawnCount = 0;
    m_uiPingPongBackwards = 0;
    return 1;
}

float VnSgParticleEmitterNode::GetStep() const
{
    // The step is the system's simulation time, not the frame's, so emitters follow their system's
    // clock. It is zero without a system.
    return m_pOwnerSystem ? m_pOwnerSystem->GetSimulationDeltaTime() : 0.0f;
}

bool VnSgParticleEmitterNode::IsSystemSpace() const { return m_pOwnerSystem && m_pOwnerSystem->IsSystemSpace(); }

const VnMatrix44& VnSgParticleEmitterNode::GetPlacementMatrix()
{
    // In system space particles are placed by the local matrix; otherwise by the world matrix of
    // the current update.
    if (IsSystemSpace()) return *GetLocalMatrix();
    return GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
}

VnVector4 VnSgParticleEmitterNode::GetMotion() const
{
    // The update index picks one of two matrix buffers, and flipping its lowest bit picks the
    // other one. The difference is the emitter's displacement between them.
    const uint32_t b = VnApplicationBase::GetUpdateIndex();
    VnVector4 m = GetWorldMatrix(b).vTran - GetWorldMatrix(b ^ 1u).vTran;
    m.w = 0.0f;
    return m;
}

// Rounds down and saves the fraction, so low rates still spawn. With n = 0.4 the carry runs 0.4,
// 0.8, 1.2: the third call returns 1 and keeps 0.2. A carry of exactly 1 waits for the next call.
// n must not be negative; the callers check that.
int32_t VnSgParticleEmitterNode::TakeSpawnCount(float n)
{
    const float fWhole = std::floor(n);
    m_fSpawnCarry += n - fWhole;
    float fCount = fWhole;
    if (m_fSpawnCarry > 1.0f) {
        m_fSpawnCarry -= 1.0f;
        fCount += 1.0f;
    }
    // Compared as a float, before the conversion, because turning a float too large for int32_t
    // into one is undefined. The surplus is dropped, not carried over.
    if (fCount > static_cast<float>(VN_EMITTER_MAX_SPAWNS_PER_FRAME)) {
        m_BadData.Log(4, "%s: more than %d particles asked for in one frame; the rest dropped", GetNameOrNoName(),
                      VN_EMITTER_MAX_SPAWNS_PER_FRAME);
        return VN_EMITTER_MAX_SPAWNS_PER_FRAME;
    }
    return static_cast<int32_t>(fCount);
}

void VnSgParticleEmitterNode::Update()
{
    const VnDefParticleEmitterNode* d = GetEmitterDefinition();
    // Written as a negated comparison so that a multiplier that is not a number is turned away
    // too.
    if (!(m_fSpawnRateMultiplier > 0.0f) || VnParticlesDisabled() || !d || !m_pOwnerSystem) return;
    const float dt = GetStep();
    m_fInitialDelayLeft -= dt;
    if (m_fInitialDelayLeft > 0.0f) return;
    // The test above lets an infinite multiplier through, and the definition's rate has not been
    // looked at yet.
    if (IsBad(d->m_fSpawnRatePps) || IsBad(m_fSpawnRateMultiplier)) {
        m_BadData.Log(1, "%s: the spawn rate is not a number; nothing spawned", GetNameOrNoName());
        return;
    }
    // The continuous mode. A rate of zero or less also comes this way: it spawns nothing, but the
    // emitter velocity is still refreshed.
    if (d->m_uiConstantSpawn || d->m_fSpawnRatePps <= 0.0f) {
        if (d->m_fSpawnRatePps > 0.0f) {
            // Particles for this step: 0.02 at a rate of 30, with both multipliers 1, gives 0.6.
            // The fraction is left to TakeSpawnCount.
            const float n = dt * d->m_fSpawnRatePps * m_fSpawnRateMultiplier * VnParticleGlobalSpawnRate();
            if (!(n >= 0.0f)) return;
            EmitParticles(TakeSpawnCount(n));
        }
        if (d->m_uiAddEmitterVelocity) {
            const uint32_t b = VnApplicationBase::GetUpdateIndex();
            VnVector4 delta = GetWorldMatrix(b ^ 1u).vTran - GetWorldMatrix(b).vTran;
            delta.w = 0.0f;
            // Stored after EmitParticles, so particles initialised during that call still read the
            // value of the update before. The plain displacement goes in first because a zero step
            // leaves nothing to divide by.
            m_vEmitterVelocity = delta;
            if (dt == 0.0f) return;
            m_vEmitterVelocity = delta * (d->m_fAddVelocityMult / dt);
            m_vEmitterVelocity.w = 0.0f;
        }
        return;
    }
    // The cast turns a negative NumSpawnings into a huge count, so -1 is in practice unlimited.
    // Zero means no bursts.
    if (m_uiSpawnCount >= static_cast<uint32_t>(d->m_iNumSpawnings)) return;
    m_fInternalTimePassed -= dt;
    if (m_fInternalTimePassed < 0.0f) {
        // In this mode the rate is the size of one burst and the time step plays no part: a rate
        // of 20 with a multiplier of 1.5 and a global rate of 1 gives 30 particles.
        const float n = std::floor(m_fSpawnRateMultiplier * d->m_fSpawnRatePps * VnParticleGlobalSpawnRate());
        // The limit is applied before the conversion for the same reason as in TakeSpawnCount, but
        // nothing is logged here.
        EmitParticles(n >= static_cast<float>(VN_EMITTER_MAX_SPAWNS_PER_FRAME) ? VN_EMITTER_MAX_SPAWNS_PER_FRAME
                                                                               : static_cast<int32_t>(n));
        ++m_uiSpawnCount;
        // Added, not assigned, so that the overshoot counts towards the next burst: -0.01 plus a
        // delay of 0.5 leaves 0.49, and the average spacing holds.
        m_fInternalTimePassed += d->m_fSpawnDelay + VnParticleRandom() * d->m_fSpawnDelayRandom;
        // A delay that is not positive would burst every frame for ever without catching up.
        if (!(m_fInternalTimePassed > -1.0e6f)) m_fInternalTimePassed = 0.0f;
    }
}

void VnSgParticleEmitterNode::EmitParticles(int32_t iCount)
{
    const VnDefParticleEmitterNode* d = GetEmitterDefinition();
    if (iCount <= 0 || m_Targets.GetCount() == 0 || !d) return;
    for (int32_t k = 0; k < iCount; ++k) {
        // The count is read again for each round, so a list that changed during a spawn is not
        // indexed with an old length.
        const int32_t n = m_Targets.GetCount();
        if (n == 0) return;
        // The index lives on between calls, and the list may have become shorter in the meantime.
        if (m_iTargetIndex < 0 || m_iTargetIndex >= n) m_iTargetIndex = 0;
        uint32_t uiStrategy = d->m_uiSpawnStrategy;
        if (uiStrategy == VN_SPAWN_PING_PONG && m_uiPingPongAsSequential) uiStrategy = VN_SPAWN_SEQUENTIAL;
        auto spawn = [this](int32_t i) { static_cast<VnSgParticleNodeBase*>(m_Targets.GetAt(i))->SpawnParticle(this); };
        switch (uiStrategy) {
        case VN_SPAWN_PING_PONG:
            spawn(m_iTargetIndex);
            // With one or two targets, ping-pong and sequential visit them in the same order. The
            // flag sends later rounds to the sequential case.
            if (n <= 2) {
                m_uiPingPongAsSequential = 1;
                m_iTargetIndex = m_iTargetIndex + 1 < n ? m_iTargetIndex + 1 : 0;
            } else if (m_uiPingPongBackwards) {
                // The ends are not repeated: four targets are visited as 0, 1, 2, 3, 2, 1, 0, 1.
                // Going up, the index turns at n - 2; coming down, it turns at 0.
                if (--m_iTargetIndex <= 0) {
                    m_uiPingPongBackwards = 0;
                    m_iTargetIndex = 0;
                }
            } else if (++m_iTargetIndex == n) {
                m_uiPingPongBackwards = 1;
                m_iTargetIndex = n - 2;
            }
            break;
        case VN_SPAWN_RANDOM:
            spawn(VnCrtRand() % n);
            break;
        case VN_SPAWN_ALL:
            // Each round serves the whole list, so a count of 5 with 3 targets makes 15 spawn
            // calls. The frame limit on the count therefore limits rounds here, not particles.
            for (int32_t i = n - 1; i >= 0; --i) spawn(i);
            break;
        // Sequential, and the fallback for an unknown strategy value. The index wraps to 0 after
        // the last target.
        default:
            spawn(m_iTargetIndex);
            m_iTargetIndex = m_iTargetIndex + 1 < n ? m_iTargetIndex + 1 : 0;
            break;
        }
    }
}

void VnSgParticleEmitterNode::InitialiseParticlePosition(VnParticle& particle)
{
    const VnDefParticleEmitterNode* d = GetEmitterDefinition();
    if (!d) return;
    const VnVector4 p = RandomInBox(d->m_vPosMin, d->m_vPosMax);
    particle.m_vPosition = p;
    particle.SetState(VN_PARTICLE_ALIVE);
    const bool bSystemSpace = IsSystemSpace();
    const VnMatrix44& m = GetPlacementMatrix();
    // Without EmitterSpace just the translation is applied, so the spawn box does not turn or
    // scale with the emitter.
    if (!d->m_uiEmitterSpace) {
        particle.m_vPosition += m.vTran;
        particle.m_vPosition.w = 0.0f;
        return;
    }
    particle.m_vPosition = TransformAsPoint(p, m);
    // Shifts the particle back by a random part of the emitter's last move, which spreads a batch
    // along the path instead of bunching it at the end. A move of 4 with a fraction of 0.25 shifts
    // it by 1. GetMotion is a world displacement, so system space is left out.
    if (d->m_uiMotionBackEmmit && !bSystemSpace) particle.m_vPosition -= GetMotion() * VnParticleRandom();
}

VnVector4 VnSgParticleEmitterNode::MakeVelocity(const VnVector4& dirIn, float fSpeed) const
{
    VnVector4 dir = dirIn;
    const float fLengthSq = dir.LengthSq3();
    // A zero direction stays zero and gives a particle at rest. One shorter than
    // VN_PARTICLE_EPSILON is used at its own length.
    if (fLengthSq != 0.0f) {
        const float fLength = std::sqrt(fLengthSq);
        if (fLength > VN_PARTICLE_EPSILON) dir = dir * (1.0f / fLength);
    }
    VnVector4 v = dir * (m_fSpawnVelocityMultiplier * fSpeed);
    v.w = 0.0f;
    return v;
}

void VnSgParticleEmitterNode::InitialiseParticleVelocity(VnBasicParticle& particle)
{
    const VnDefParticleEmitterNode* d = GetEmitterDefinition();
    if (!d) return;
    // The position has to be set before the partial step at the end, which adds to it.
    InitialiseParticlePosition(particle);
    const VnVector4 dir = RandomInBox(d->m_vDirMin, d->m_vDirMax);
    const float fSpeed = VnParticleRandomRange(d->m_fVelMin, d->m_fVelMax);
    particle.m_vVelocity = MakeVelocity(dir, fSpeed);
    // Direction follows the emitter's rotation and scale under EmitterSpace, matching what the
    // position call did.
    if (d->m_uiEmitterSpace) particle.m_vVelocity = RotateScale(particle.m_vVelocity, GetPlacementMatrix());
    // The emitter's velocity is measured in the world, so it is not mixed into velocities relative
    // to the system.
    if (d->m_uiAddEmitterVelocity && !IsSystemSpace()) {
        particle.m_vVelocity += m_vEmitterVelocity;
        particle.m_vVelocity.w = 0.0f;
    }
    // Treats the particle as born at a random moment within the step, so that a batch does not
    // move as one front. With a step of 0.02, a fraction of 0.5 and speed 10, it moves 0.1 and
    // ages 0.01. The age is added to, so it must hold a valid value on entry.
    const float t = VnParticleRandom() * GetStep();
    particle.m_vPosition += particle.m_vVelocity * t;
    particle.m_fAge += t;
}

// The last stage shared by the ring and the sphere. It expects position and velocity in the
// emitter's own space, with the velocity already set.
void VnSgParticleEmitterNode::PlaceShapedParticle(VnBasicParticle& particle, const VnDefParticleEmitterNode& d,
                                                  const VnVector4& vTranslation)
{
    // The partial step is taken before the change of space, so movement and position are
    // transformed together. The emitter's velocity joins later and has no share in it, unlike in
    // the plain emitter.
    const float t = VnParticleRandom() * GetStep();
    particle.m_vPosition += particle.m_vVelocity * t;
    particle.m_vPosition.w = 0.0f;
    particle.SetState(VN_PARTICLE_ALIVE);
    particle.m_fAge += t;
    if (d.m_uiEmitterSpace) {
        const VnMatrix44& m = GetPlacementMatrix();
        // The velocity takes rotation and scale, the position the translation as well.
        particle.m_vVelocity = RotateScale(particle.m_vVelocity, m);
        particle.m_vPosition = TransformAsPoint(particle.m_vPosition, m);
    } else {
        // The caller picks the translation because the ring and the sphere differ on it in system
        // space.
        particle.m_vPosition += vTranslation;
        particle.m_vPosition.w = 0.0f;
    }
    if (d.m_uiAddEmitterVelocity && !IsSystemSpace()) {
        particle.m_vVelocity += m_vEmitterVelocity;
        particle.m_vVelocity.w = 0.0f;
    }
}

// The downcast is not checked at run time: whoever passes a record must make sure that it really
// is a VnBasicParticle.
void VnSgParticleEmitterNode::InitialiseParticle(VnParticle& particle)
{
    // Orientation belongs to the orientated records; the velocity call is the variant's own.
    InitialiseParticleVelocity(static_cast<VnBasicParticle&>(particle));
}

int VnSgParticleEmitterNode::GetBounds(VnAabb& box)
{
    // The bounds depend on the world matrix and a fixed size. Neither the spawn box nor the
    // particles already in flight widen them.
    return VnParticleNodeBox(box, GetWorldMatrix(VnApplicationBase::GetUpdateIndex()), 0.5f);
}

void VnSgParticleEmitterNode::DebugRender()
{
    const VnDefParticleEmitterNode* d = GetEmitterDefinition();
    // The lambda reads d without a test because the helper returns before calling it when the
    // definition is null.
    const VnMatrix44* pWorld = DebugDrawInEmitterSpace(*this, d, [d](VnDebugManager& debug) {
        VnAabb box;
        box.Set(d->m_vPosMin, d->m_vPosMax);
        box.DebugDraw(0xFF80FF00u, 1.0f);
        const VnVector4 o{0.0f, 0.0f, 0.0f, 0.0f};
        // The direction limits are shown axis by axis, the upper limit in a bright colour and the
        // lower in a dark one.
        debug.DrawLine(0xFFFF0000u, o, VnVector4{d->m_vDirMax.x, 0.0f, 0.0f, 0.0f}, nullptr);
        debug.DrawLine(0xFF00FF00u, o, VnVector4{0.0f, d->m_vDirMax.y, 0.0f, 0.0f}, nullptr);
        debug.DrawLine(0xFF0000FFu, o, VnVector4{0.0f, 0.0f, d->m_vDirMax.z, 0.0f}, nullptr);
        debug.DrawLine(0xFF800000u, o, VnVector4{d->m_vDirMin.x, 0.0f, 0.0f, 0.0f}, nullptr);
        debug.DrawLine(0xFF008000u, o, VnVector4{0.0f, d->m_vDirMin.y, 0.0f, 0.0f}, nullptr);
        debug.DrawLine(0xFF000080u, o, VnVector4{0.0f, 0.0f, d->m_vDirMin.z, 0.0f}, nullptr);
    });
    // Passing this test also means that d is not null, which the lines below rely on.
    if (!pWorld) return;
    // The velocity is the world's: drawn once the emitter's space is left.
    if (VnDebugManager* pDebug = VnDebugManager::GetInstance(); pDebug && d->m_uiAddEmitterVelocity)
        pDebug->DrawLine(0xFF00FFFFu, pWorld->vTran, pWorld->vTran + m_vEmitterVelocity, nullptr);
    DrawEmitterGlyph(*pWorld);
}

// --- ring -----------------------------------------------------------------------

void VnDefParticleEmitterRingNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kEmitterIcon)) return;
    VnParticleAttr::Add(pTable, "Radius", VN_ATTR_FLOAT, &m_fRadius);
    VnParticleAttr::Add(pTable, "RingStartAngle", VN_ATTR_FLOAT, &m_fRingStartAngle);
    VnParticleAttr::Add(pTable, "RingEndAngle", VN_ATTR_FLOAT, &m_fRingEndAngle);
}

void VnSgParticleEmitterRingNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kEmitterIcon)) return;
    VnParticleAttr::Add(pTable, "RadiusMul", VN_ATTR_FLOAT, &m_fRadiusMul);
}

// Places the particle on an arc in the emitter's XY plane, with the definition's position box as
// an offset around it. MakeVelocity and PlaceShapedParticle do the rest.
void VnSgParticleEmitterRingNode::InitialiseParticleVelocity(VnBasicParticle& particle)
{
    const auto* d = VnNodeAs<VnDefParticleEmitterRingNode>(GetDefinition());
    if (!d) return;
    // The angles are in radians, as they go straight to cos and sin. At half of pi and a radius of
    // 2 the offset is (0, 2).
    const float theta = VnParticleRandomRange(d->m_fRingStartAngle, d->m_fRingEndAngle);
    const float c = std::cos(theta), s = std::sin(theta);
    VnVector4 p = RandomInBox(d->m_vPosMin, d->m_vPosMax);
    const float fRadius = m_fRadiusMul * d->m_fRadius;
    p.x += fRadius * c;
    p.y += fRadius * s;
    particle.m_vPosition = p;
    if (d->m_uiMotionBackEmmit && !IsSystemSpace()) particle.m_vPosition -= GetMotion() * VnParticleRandom();
    const VnVector4 d0 = RandomInBox(d->m_vDirMin, d->m_vDirMax);
    // Turns the direction by the same angle as the position, so X points outwards and Y runs along
    // the ring. At a quarter turn, (1,0,0) becomes (0,1,0).
    const VnVector4 dir{d0.x * c - d0.y * s, d0.x * s + d0.y * c, d0.z, 0.0f};
    const float fSpeed = VnParticleRandomRange(d->m_fVelMin, d->m_fVelMax);
    particle.m_vVelocity = MakeVelocity(dir, fSpeed);
    // Without "EmitterSpace" the ring moves by its world translation, in system space too.
    PlaceShapedParticle(particle, *d, GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran);
}

void VnSgParticleEmitterRingNode::DebugRender()
{
    const auto* d = VnNodeAs<VnDefParticleEmitterRingNode>(GetDefinition());
    const VnMatrix44* pWorld = DebugDrawInEmitterSpace(*this, d, [&](VnDebugManager& debug) {
        // Draws the full circle with the multiplied radius; a narrower angle range and the
        // position box do not show.
        debug.DrawCircle(0xFF80FF00u, VnVector4{0.0f, 0.0f, 0.0f, 0.0f}, m_fRadiusMul * d->m_fRadius, 16, 0, 3);
    });
    if (pWorld) DrawEmitterGlyph(*pWorld);
}

// --- extended -------------------------------------------------------------------

void VnDefParticleEmitterExtendedNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kEmitterIcon)) return;
    VnParticleAttr::Add(pTable, "EmitterLifetime", VN_ATTR_FLOAT, &m_fEmitterLifetime);
    // Both strategies are curve numbers for the factor lambda in Update, where 0 to 4 are known.
    // Another number gives a rate of zero, or leaves the velocity factor as it was.
    VnParticleAttr::Add(pTable, "SpawnRateStrategy", VN_ATTR_UINT32, &m_uiSpawnRateStrategy);
    VnParticleAttr::Add(pTable, "SpawnVelocityStrategy", VN_ATTR_UINT32, &m_uiSpawnVelocityStrategy);
}

void VnSgParticleEmitterExtendedNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kEmitterIcon)) return;
    VnParticleAttr::Add(pTable, "InternalEmitterAge", VnParticleAttr::kRunTimeFloat, &m_fInternalEmitterAge);
    VnParticleAttr::Add(pTable, "InternalCurrentSpawnRate", VnParticleAttr::kRunTimeFloat,
                        &m_fInternalCurrentSpawnRate);
    VnParticleAttr::Add(pTable, "InternalCurrentSpawnVelocity", VnParticleAttr::kRunTimeFloat,
                        &m_fInternalCurrentSpawnVelocity);
}

int VnSgParticleEmitterExtendedNode::Trigger()
{
    VnSgParticleEmitterNode::Trigger();
    // The curves run on the emitter's age, so a trigger has to start them from the beginning.
    m_fInternalEmitterAge = 0.0f;
    return 1;
}

int VnSgParticleEmitterExtendedNode::Reset()
{
    VnSgParticleEmitterNode::Reset();
    m_fInternalEmitterAge = 0.0f;
    m_fInternalCurrentSpawnRate = 0.0f;
    // The velocity factor stays zero until an update sets it, which happens within the lifetime or
    // when the lifetime is zero.
    m_fInternalCurrentSpawnVelocity = 0.0f;
    return 1;
}

// Runs in cycles: for one lifetime the rate and the velocity factor follow their curves, then a
// pause follows. It replaces the plain emitter's Update but shares its initial delay, carried
// fraction and EmitParticles.
void VnSgParticleEmitterExtendedNode::Update()
{
    const auto* d = VnNodeAs<VnDefParticleEmitterExtendedNode>(GetDefinition());
    if (!(m_fSpawnRateMultiplier > 0.0f) || VnParticlesClockPaused() || !m_pOwnerSystem || !d) return;
    const float dt = GetStep();
    m_fInitialDelayLeft -= dt;
    if (m_fInitialDelayLeft > 0.0f) return;
    // Here the count-down measures the pause between cycles. While it lasts, the age stands still.
    m_fInternalTimePassed -= dt;
    if (m_fInternalTimePassed > 0.0f) return;
    // Running below zero through a whole cycle would swallow the pause that
    // the cycle's end adds, so the count-down stops at zero.
    m_fInternalTimePassed = 0.0f;
    m_fInternalEmitterAge += dt;
    m_fInternalCurrentSpawnRate = 0.0f;
    const float fAge = m_fInternalEmitterAge;
    const float fLife = d->m_fEmitterLifetime;
    const float B = d->m_fSpawnRatePps * m_fSpawnRateMultiplier * VnParticleGlobalSpawnRate();
    // The lower bound keeps an age of zero out. Passing both bounds also means that fLife is
    // positive, so the division below holds.
    if (0.0f < fAge && fAge <= fLife) {
        const float t = fAge / fLife;
        const float s = std::sin(VN_PARTICLE_PI * t);
        // The curves are constant, falling, a hump, rising and a dip. A quarter into the life,
        // with s about 0.707, they give 1, 0.75, 0.707, 0.25 and 0.293.
        auto factor = [t, s](uint32_t uiCurve, float fOther) {
            switch (uiCurve) {
            case 0:
                return 1.0f;
            case 1:
                return 1.0f - t;
            case 2:
                return s;
            case 3:
                return t;
            case 4:
                return 1.0f - s;
            default:
                return fOther;
            }
        };
        m_fInternalCurrentSpawnRate = B * factor(d->m_uiSpawnRateStrategy, 0.0f);
        m_fInternalCurrentSpawnVelocity = factor(d->m_uiSpawnVelocityStrategy, m_fInternalCurrentSpawnVelocity);
    }
    // A lifetime of zero means no curve: the full rate at full velocity.
    if (fLife == 0.0f) {
        m_fInternalCurrentSpawnRate = B;
        m_fInternalCurrentSpawnVelocity = 1.0f;
    }
    if (IsBad(m_fInternalCurrentSpawnRate)) {
        m_BadData.Log(1, "%s: the spawn rate is not a number; nothing spawned", GetNameOrNoName());
        return;
    }
    float n = 0.0f;
    // Tested before the mode is chosen, so a count of zero stops a constant emitter too, unlike in
    // the plain emitter. A negative count becomes huge through the cast.
    if (m_uiSpawnCount >= static_cast<uint32_t>(d->m_iNumSpawnings)) return;
    if (d->m_uiConstantSpawn) {
        // Starts the next cycle. With a lifetime above zero the age has left the curve's range, so
        // the rate is already zero in this update. Cycles are not counted in this mode, so it goes
        // on without end.
        if (fLife < m_fInternalEmitterAge) {
            m_fInternalEmitterAge = 0.0f;
            m_fInternalTimePassed += d->m_fSpawnDelay + VnParticleRandom() * d->m_fSpawnDelayRandom;
        }
        if (!(m_fInternalCurrentSpawnRate > 0.0f)) return;
        n = m_fInternalCurrentSpawnRate * dt;
    } else {
        if (fLife < m_fInternalEmitterAge) {
            m_fInternalEmitterAge = 0.0f;
            // This mode counts finished cycles, and NumSpawnings limits them.
            ++m_uiSpawnCount;
            m_fInternalTimePassed += d->m_fSpawnDelay + VnParticleRandom() * d->m_fSpawnDelayRandom;
        }
        n = std::max(dt * m_fInternalCurrentSpawnRate, 0.0f);
    }
    // Also stops a value that is not a number, which the comparison inside std::max would let
    // through.
    if (!(n >= 0.0f)) return;
    EmitParticles(TakeSpawnCount(n));
}

void VnSgParticleEmitterExtendedNode::InitialiseParticleVelocity(VnBasicParticle& particle)
{
    VnSgParticleEmitterNode::InitialiseParticleVelocity(particle);
    // The factor acts on the finished velocity, including what was inherited from the emitter. The
    // base call's partial step has already moved the particle at the unscaled velocity.
    particle.m_vVelocity.x *= m_fInternalCurrentSpawnVelocity;
    particle.m_vVelocity.y *= m_fInternalCurrentSpawnVelocity;
    particle.m_vVelocity.z *= m_fInternalCurrentSpawnVelocity;
}

// --- sphere -----------------------------------------------------------------------

void VnDefParticleEmitterSphereNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kEmitterIcon)) return;
    using VnParticleAttr::Add;
    Add(pTable, "RadiusInner", VN_ATTR_FLOAT, &m_fRadiusInner);
    Add(pTable, "RadiusOutter", VN_ATTR_FLOAT, &m_fRadiusOutter);
    Add(pTable, "VelocityFromOrigin", VnParticleAttr::kSwitch, &m_uiVelocityFromOrigin);
    Add(pTable, "SpiralMode", VnParticleAttr::kSwitch, &m_uiSpiralMode);
    // Latitude is a fraction of pi and longitude a fraction of a full turn, so 0 to 1 in both
    // covers the whole sphere. The instance's offsets are added to these fractions.
    Add(pTable, "LatMin", VN_ATTR_FLOAT, &m_fLatMin);
    Add(pTable, "LatMax", VN_ATTR_FLOAT, &m_fLatMax);
    Add(pTable, "LonMin", VN_ATTR_FLOAT, &m_fLonMin);
    Add(pTable, "LonMax", VN_ATTR_FLOAT, &m_fLonMax);
}

void VnSgParticleEmitterSphereNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kEmitterIcon)) return;
    using VnParticleAttr::Add;
    Add(pTable, "RadiusMulA", VN_ATTR_FLOAT, &m_fRadiusMulA);
    Add(pTable, "RadiusMulB", VN_ATTR_FLOAT, &m_fRadiusMulB);
    Add(pTable, "LatMinOffset", VN_ATTR_FLOAT, &m_fLatMinOffset);
    Add(pTable, "LatMaxOffset", VN_ATTR_FLOAT, &m_fLatMaxOffset);
    Add(pTable, "LonMinOffset", VN_ATTR_FLOAT, &m_fLonMinOffset);
    Add(pTable, "LonMaxOffset", VN_ATTR_FLOAT, &m_fLonMaxOffset);
}

void VnSgParticleEmitterSphereNode::InitialiseParticleVelocity(VnBasicParticle& particle)
{
    const auto* d = VnNodeAs<VnDefParticleEmitterSphereNode>(GetDefinition());
    if (!d) return;
    const float r1 = VnParticleRandom();
    const float r2 = VnParticleRandom();
    const float A = m_fRadiusMulA * d->m_fRadiusInner;
    const float B = m_fRadiusMulB * d->m_fRadiusOutter;
    // The radius is spread evenly between the two limits, so the particles are denser per volume
    // near the inner one.
    const float fRadius = A + VnParticleRandom() * (B - A);
    // In spiral mode one random number drives both angles. The points then fall on a single curve
    // that winds from one latitude limit to the other instead of filling the surface.
    const float u = d->m_uiSpiralMode ? r1 : r2;
    const float fLatLo = d->m_fLatMin + m_fLatMinOffset, fLatHi = d->m_fLatMax + m_fLatMaxOffset;
    const float fLonLo = d->m_fLonMin + m_fLonMinOffset, fLonHi = d->m_fLonMax + m_fLonMaxOffset;
    const float phi = (fLatLo + r1 * (fLatHi - fLatLo)) * VN_PARTICLE_PI;
    const float lambda = (fLonLo + u * (fLonHi - fLonLo)) * VN_TWO_PI;
    const float sp = std::sin(phi), cp = std::cos(phi), sl = std::sin(lambda), cl = std::cos(lambda);
    // Latitude is measured from +Y: 0 is that pole, 0.5 the equator, 1 the opposite pole. Latitude
    // 0.5 with longitude 0.25 makes both angles half of pi and gives (1,0,0).
    const VnVector4 n{sp * sl, cp, sp * cl, 0.0f};
    particle.m_vPosition = n * fRadius;
    particle.m_vPosition.w = 0.0f;
    VnVector4 dir = RandomInBox(d->m_vDirMin, d->m_vDirMax);
    if (d->m_uiVelocityFromOrigin) {
        // Reads the direction in a frame fixed to the spawn point: y points away from the centre,
        // z towards the -Y pole and x along the circle of latitude. The x part shrinks with sp,
        // because that circle closes to a point at the poles. A direction of (0,1,0) gives n
        // itself.
        const VnVector4 south{cp * sl, -sp, cp * cl, 0.0f};
        const VnVector4 east{cl, 0.0f, -sl, 0.0f};
        dir = n * dir.y + south * dir.z + east * (dir.x * sp);
        dir.w = 0.0f;
    }
    const float fSpeed = VnParticleRandomRange(d->m_fVelMin, d->m_fVelMax);
    particle.m_vVelocity = MakeVelocity(dir, fSpeed);
    if (d->m_uiMotionBackEmmit && !IsSystemSpace()) particle.m_vPosition -= GetMotion() * VnParticleRandom();
    // Takes the placement's translation, so in system space the sphere follows its local position,
    // where the ring uses the world one.
    PlaceShapedParticle(particle, *d, GetPlacementMatrix().vTran);
}

void VnSgParticleEmitterSphereNode::DebugRender()
{
    const auto* d = VnNodeAs<VnDefParticleEmitterSphereNode>(GetDefinition());
    // Unlike the box and the ring, the sphere writes no glyph.
    DebugDrawInEmitterSpace(*this, d, [&](VnDebugManager& debug) {
        const VnVector4 o{0.0f, 0.0f, 0.0f, 0.0f};
        // The radii carry the same multipliers as in spawning. Limits on latitude and longitude do
        // not show.
        debug.DrawSphereRgb(o, m_fRadiusMulA * d->m_fRadiusInner, 16);
        debug.DrawSphereRgb(o, m_fRadiusMulB * d->m_fRadiusOutter, 16);
    });
}
