/*
 * Runs a buffered particle system: it owns render buffers grouped by class and lists the emitters
 * and forces that joined it. Update merely queues the system, and LateUpdate later applies the
 * forces, simulates the buffers and rebuilds the particle bounds. Render tests those bounds
 * against the camera's planes and has the buffers build their vertices. Styles, emitters and
 * forces hold raw pointers into the system, so ReleaseAll cuts those links before the buffers are
 * destroyed.
 */
#include "particles/buffered/VnVParticleSystemNode.h"

#include <algorithm>
#include <cmath>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnTimeSource.h"
#include "particles/buffered/VnVParticleAttributes.h"
#include "particles/buffered/VnVParticleEmitterNode.h"
#include "particles/buffered/VnVParticleForces.h"
#include "particles/buffered/VnVParticleStyles.h"
#include "particles/classic/VnParticleManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"

namespace VnVParticleSystemArea
{
const char* const kIcon = "Icons/VnVParticleSystem.bmp";

bool ClockPaused() { return VnSeams::Time().IsPaused(); }

// The system's emitters and forces: a node is listed once (none never); one
// that leaves takes the last one's place, as their order does not matter.
template <class T>
void Join(std::vector<T*>& nodes, T* p)
{
    if (p && std::find(nodes.begin(), nodes.end(), p) == nodes.end()) nodes.push_back(p);
}

template <class T>
void Leave(std::vector<T*>& nodes, T* p)
{
    auto it = std::find(nodes.begin(), nodes.end(), p);
    if (it == nodes.end()) return;
    *it = nodes.back();
    nodes.pop_back();
}
} // namespace VnVParticleSystemArea

// ---------------------------------------------------------------------------
// Definition

void VnDefVParticleSystemNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    using namespace VnVParticleAttr;
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (!DeclareOwn(ms_pTypeRecord, pTable, VnVParticleSystemArea::kIcon)) return;
    Member(pTable, "SystemSpace", kSwitch, &SystemSpace);
    Member(pTable, "LitParticles", kSwitch, &LitParticles);
    Member(pTable, "PLSLitParticles", kSwitch, &PLSLitParticles);
    Member(pTable, "BloomParticles", kSwitch, &BloomParticles);
    Member(pTable, "GlowParticles", kSwitch, &GlowParticles);
    Member(pTable, "AccumulateParticles", kSwitch, &AccumulateParticles);
    Choices(Member(pTable, "RenderListOverride", kSignedChoice, &RenderListOverride, 35),
            VnVParticleAttr::kRenderListChoices, VnVParticleAttr::kRenderListChoiceCount);
}

// ---------------------------------------------------------------------------
// Instance

VnSgVParticleSystemNode::VnSgVParticleSystemNode()
{
    // One entry per buffer class from the start, so GetRenderBuffer can index the table by class
    // number.
    m_RenderBufferTable.resize(VN_VPARTICLE_CLASS_COUNT);
    ResetBounds();
}

VnSgVParticleSystemNode::~VnSgVParticleSystemNode() { ReleaseAll(); }

void VnSgVParticleSystemNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    using namespace VnVParticleAttr;
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    if (!DeclareOwn(ms_pTypeRecord, pTable, VnVParticleSystemArea::kIcon)) return;
    Member(pTable, "CullRender", kSwitch, &CullRender);
    Member(pTable, "CullUpdate", kSwitch, &CullUpdate);
}

VnDefVParticleSystemNode* VnSgVParticleSystemNode::GetSystemDefinition() const
{
    return VnNodeAs<VnDefVParticleSystemNode>(GetDefinition());
}

// Without a definition the system counts as world space.
bool VnSgVParticleSystemNode::IsSystemSpace() const
{
    const VnDefVParticleSystemNode* pDef = GetSystemDefinition();
    return pDef && pDef->SystemSpace;
}

// The box starts inside out, its minimum at the positive constant and its maximum at the negative
// one, so the first box merged within that range replaces both corners.
void VnSgVParticleSystemNode::ResetBounds()
{
    const VnVector4 lo(VN_VPARTICLE_BOUNDS_EMPTY, VN_VPARTICLE_BOUNDS_EMPTY, VN_VPARTICLE_BOUNDS_EMPTY, 0.0f);
    const VnVector4 hi(-VN_VPARTICLE_BOUNDS_EMPTY, -VN_VPARTICLE_BOUNDS_EMPTY, -VN_VPARTICLE_BOUNDS_EMPTY, 0.0f);
    m_ParticleBounds.Set(lo, hi);
}

// Grows the box axis by axis: merging 2 to 5 into 0 to 3 gives 0 to 5. An inverted input box would
// not shrink it.
void VnSgVParticleSystemNode::MergeBounds(const VnVector4& vMin, const VnVector4& vMax)
{
    VnVector4 lo = m_ParticleBounds.m_vMin;
    VnVector4 hi = m_ParticleBounds.m_vMax;
    lo = VnVector4(std::min(lo.x, vMin.x), std::min(lo.y, vMin.y), std::min(lo.z, vMin.z), 0.0f);
    hi = VnVector4(std::max(hi.x, vMax.x), std::max(hi.y, vMax.y), std::max(hi.z, vMax.z), 0.0f);
    m_ParticleBounds.Set(lo, hi);
}

// Returns the buffer of this class and material, making it from the class's prototype when there
// is none yet. The system keeps ownership. Entries are held by unique_ptr, so the raw pointers
// that styles keep stay valid when an entry's vector grows. A class out of range or without a
// prototype gives null.
VParticleRenderBuffer* VnSgVParticleSystemNode::GetRenderBuffer(int32_t iClass, VnNodeBase* pMaterial)
{
    if (iClass < 0 || static_cast<uint32_t>(iClass) >= m_RenderBufferTable.size()) return nullptr;
    auto& entry = m_RenderBufferTable[iClass];
    // One buffer per material: two materials never share a buffer because
    // one's name happens to hold the other's.
    for (auto& buffer : entry)
        if (buffer->GetMaterial() == pMaterial) return buffer.get();
    const VParticleRenderBuffer* pPrototype = VnVParticleBufferPrototype(iClass);
    if (!pPrototype) return nullptr;
    std::unique_ptr<VParticleRenderBuffer> buffer = pPrototype->CreateNew();
    // Registered with its material before it enters the table, where later lookups compare that
    // material.
    buffer->Register(this, pMaterial);
    entry.push_back(std::move(buffer));
    return entry.back().get();
}

uint32_t VnSgVParticleSystemNode::GetParticleCount() const
{
    uint32_t uiTotal = 0;
    for (const auto& entry : m_RenderBufferTable)
        for (const auto& buffer : entry) uiTotal += buffer->GetTotalCount();
    return uiTotal;
}

void VnSgVParticleSystemNode::AddEmitter(VnSgVParticleEmitterNode* p) { VnVParticleSystemArea::Join(m_Emitters, p); }

void VnSgVParticleSystemNode::RemoveEmitter(VnSgVParticleEmitterNode* p)
{
    VnVParticleSystemArea::Leave(m_Emitters, p);
}

void VnSgVParticleSystemNode::AddForce(VnSgVParticleForceBase* p) { VnVParticleSystemArea::Join(m_Forces, p); }

void VnSgVParticleSystemNode::RemoveForce(VnSgVParticleForceBase* p) { VnVParticleSystemArea::Leave(m_Forces, p); }

int VnSgVParticleSystemNode::Trigger()
{
    SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    ClearBaseFlagBits(VN_BF_PAUSED);
    // The loop runs over a copy, so it stays valid if a call makes an emitter join or leave.
    const std::vector<VnSgVParticleEmitterNode*> emitters = m_Emitters;
    for (VnSgVParticleEmitterNode* p : emitters) p->Trigger();
    return 1;
}

// Passes the stop to the emitters and leaves the system's own flags alone, so particles already
// alive can go on being simulated.
int VnSgVParticleSystemNode::StopTrigger()
{
    const std::vector<VnSgVParticleEmitterNode*> emitters = m_Emitters;
    for (VnSgVParticleEmitterNode* p : emitters) p->StopTrigger();
    return 1;
}

// The local matrix is replaced as a whole, so any rotation or scale it held is lost and just the
// translation remains. The system's world matrix is brought up to date before those of the
// emitters, which sit below it.
void VnSgVParticleSystemNode::MoveTo(const VnVector4& position)
{
    VnMatrix44* pLocal = GetLocalMatrixForEdit();
    if (!pLocal) return;
    *pLocal = VnMatrix44::MakeIdentity();
    pLocal->vTran = VnVector4(position.x, position.y, position.z, 1.0f);
    UpdateWorldMatrix();
    SyncWorldMatrixBuffers();
    for (VnSgVParticleEmitterNode* p : m_Emitters) {
        p->UpdateWorldMatrix();
        p->SyncWorldMatrixBuffers();
    }
}

// Extends the caller's box to contain the cube from -1 to 1: an axis of 0 to 3 becomes -1 to 3.
// The particle bounds are not consulted.
int VnSgVParticleSystemNode::GetBounds(VnAabb& box)
{
    VnVector4 lo = box.m_vMin;
    VnVector4 hi = box.m_vMax;
    lo = VnVector4(std::min(lo.x, -1.0f), std::min(lo.y, -1.0f), std::min(lo.z, -1.0f), 0.0f);
    hi = VnVector4(std::max(hi.x, 1.0f), std::max(hi.y, 1.0f), std::max(hi.z, 1.0f), 0.0f);
    box.Set(lo, hi);
    return 1;
}

// Resets the buffers first, then shares out the reserve, then resets the emitters, so that an
// emitter's reset already finds the room and limits set.
int VnSgVParticleSystemNode::Reset()
{
    VnSgTransformNode::Reset();
    uint32_t uiBuffers = 0;
    for (auto& entry : m_RenderBufferTable)
        for (auto& buffer : entry) {
            buffer->Reset();
            ++uiBuffers;
        }
    const VnDefVParticleSystemNode* pDef = GetSystemDefinition();
    // Without render buffers there is nothing to share the reserve among.
    if (pDef && pDef->m_uiReserveParticles != 0 && uiBuffers != 0) {
        // Whole division: a reserve of 1000 over 3 buffers gives 333 each, and the remainder is
        // dropped. A reserve smaller than the number of buffers gives 0, and the limits are then
        // not touched.
        m_uiBufferReserve = pDef->m_uiReserveParticles / uiBuffers;
        if (m_uiBufferReserve != 0)
            for (auto& entry : m_RenderBufferTable)
                for (auto& buffer : entry) {
                    buffer->Reserve(m_uiBufferReserve);
                    // The styles' SpawnRun reads this limit and cuts its requests to the room left
                    // under it.
                    buffer->m_iParticleLimit = static_cast<int32_t>(m_uiBufferReserve);
                }
    }
    const std::vector<VnSgVParticleEmitterNode*> emitters = m_Emitters;
    for (VnSgVParticleEmitterNode* p : emitters) p->Reset();
    return 1;
}

void VnSgVParticleSystemNode::Update()
{
    // The particle manager's switch stops the buffered family as it stops the classic one.
    if (VnParticlesDisabled() || VnVParticleSystemArea::ClockPaused()) return;
    // Only joins the late-update queue; the particles move when LateUpdate is called from there.
    VnSeams::Windows().AppendLateUpdate(this);
}

// One step of fDt for the buffers, used by both LateUpdate and Prewarm. The bounds start empty
// again, so they can shrink as well as grow from step to step.
void VnSgVParticleSystemNode::Simulate(float fDt)
{
    ResetBounds();
    const std::vector<VnSgVParticleForceBase*> forces = m_Forces;
    for (auto& entry : m_RenderBufferTable)
        for (auto& buffer : entry) {
            // The forces act on a buffer before it is simulated, so their effect is part of this
            // same step.
            for (VnSgVParticleForceBase* pForce : forces) buffer->ApplyForce(pForce, fDt);
            buffer->Simulate(fDt);
        }
    ++m_uiSimulations;
    const VnVector4& at = GetUpdateWorldMatrix().vTran;
    if (IsSystemSpace()) {
        // In system space the bounds are local: a small box about the origin is merged, then the
        // whole is shifted by the system's position. With the system at x = 10 and nothing else
        // merged, x runs from 9.9 to 10.1. The merge must come first, since without it a system
        // with no particles would shift an inverted box.
        MergeBounds(VnVector4(-0.1f, -0.1f, -0.1f, 0.0f), VnVector4(0.1f, 0.1f, 0.1f, 0.0f));
        const VnVector4 lo = m_ParticleBounds.m_vMin;
        const VnVector4 hi = m_ParticleBounds.m_vMax;
        m_ParticleBounds.Set(VnVector4(lo.x + at.x, lo.y + at.y, lo.z + at.z, 0.0f),
                             VnVector4(hi.x + at.x, hi.y + at.y, hi.z + at.z, 0.0f));
    } else {
        // In world space the bounds are already in place, so the small box is put about the
        // system's position and no shift follows.
        MergeBounds(VnVector4(at.x - 0.1f, at.y - 0.1f, at.z - 0.1f, 0.0f),
                    VnVector4(at.x + 0.1f, at.y + 0.1f, at.z + 0.1f, 0.0f));
    }
}

void VnSgVParticleSystemNode::LateUpdate()
{
    // Pause and flags are tested again here because they may have changed since Update queued the
    // system.
    if (VnVParticleSystemArea::ClockPaused()) return;
    if (!HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE)) return;
    Simulate(VnSeams::Frame().GetFrameDeltaTime());
}

void VnSgVParticleSystemNode::Prewarm(float fDuration, float fStep)
{
    // The negated tests also refuse values that are not numbers, and a zero step would divide by
    // zero below. The clock's pause is not asked, so a paused game can still prewarm.
    if (!HasBaseFlags(VN_BF_ENABLED) || !(fStep > 0.0f) || !(fDuration > 0.0f)) return;
    // Each round is one step long: the rounds together cover the duration.
    const auto uiRounds = static_cast<uint32_t>(fDuration / fStep);
    for (uint32_t r = 0; r < uiRounds; ++r) {
        const std::vector<VnSgVParticleEmitterNode*> emitters = m_Emitters;
        for (VnSgVParticleEmitterNode* p : emitters) {
            if (!p->HasBaseFlags(VN_BF_ENABLED)) continue;
            // The count for this step is worked out before SpawnStyles spawns from it, and the new
            // particles then take part in the round's simulation.
            p->ComputeSpawnCount(fStep);
            p->SpawnStyles();
        }
        Simulate(fStep);
    }
}

void VnSgVParticleSystemNode::RenderWith(const VnVParticleCamera& rCamera, const VnVector4* pPlanes,
                                         uint32_t uiPlaneCount)
{
    m_bInView = 1;
    // 0: the bounds lie wholly behind one of the planes.
    if ((CullRender || CullUpdate) && m_ParticleBounds.ClassifyPlanes(uiPlaneCount, pPlanes) == 0) {
        // The two switches act separately: CullUpdate records the result in m_bInView, while
        // CullRender skips the vertices. With CullUpdate alone, a system out of view still builds
        // them.
        if (CullUpdate) m_bInView = 0;
        if (CullRender) return;
    }
    for (auto& entry : m_RenderBufferTable)
        for (auto& buffer : entry) buffer->BuildVerticesWith(rCamera);
}

void VnSgVParticleSystemNode::Render()
{
    if (VnParticlesDisabled() || VnParticlesHiddenFromWindow()) return;
    VnVParticleCamera camera;
    const VnVector4* pPlanes = nullptr;
    uint32_t uiPlanes = 0;
    if (VnSgCameraNode* pCamera = VnVParticleActiveCamera(camera)) {
        VnCameraManager* pCameras = VnCameraManager::GetInstance();
        // When the camera manager's mode turns box culling off, the planes stay null with a count
        // of 0, as they do when there is no active camera.
        if (!(pCameras->GetMode() & VN_CAMERA_MODE_NO_BOX_CULLING))
            pPlanes = pCameras->GetFrustumPlanes(pCamera, uiPlanes);
    }
    RenderWith(camera, pPlanes, uiPlanes);
}

void VnSgVParticleSystemNode::DebugRender()
{
    if (!HasBaseFlags(VN_BF_ENABLED)) return;
    for (auto& entry : m_RenderBufferTable)
        for (auto& buffer : entry) buffer->DebugRender();
    // The cast is needed where char is signed: 0xEF does not fit, and a braced initialiser refuses
    // a narrowing constant.
    static const char s_acMarker[2] = {static_cast<char>(0xEF), 0};
    VnSeams::Overlay().DrawText3D(0xFF00FFFFu, GetUpdateWorldMatrix().vTran, 4, s_acMarker, -1, 1);
    m_ParticleBounds.DebugDraw(0xFFFFFFFFu, 1.0f);
}

void VnSgVParticleSystemNode::Cleanup()
{
    // The links are cut before the base class cleans up, while the node is still whole.
    ReleaseAll();
    VnSgTransformNode::Cleanup();
}

// Styles let go first, because Detach calls into the buffers destroyed at the end. Emitters and
// forces then forget the system. A second run, from the destructor after Cleanup, finds empty
// lists and does nothing.
void VnSgVParticleSystemNode::ReleaseAll()
{
    const std::vector<VnSgVParticleEmitterNode*> emitters = m_Emitters;
    for (VnSgVParticleEmitterNode* p : emitters) {
        // Detach takes the style off its emitter's list, so the loop needs a copy of that list.
        const std::vector<VnSgVParticleStyleBase*> styles = p->GetStyles();
        for (VnSgVParticleStyleBase* s : styles) s->Detach();
        // An emitter that already belongs to another system must keep that link.
        if (p->GetSystem() == this) p->ForgetSystem();
    }
    m_Emitters.clear();
    for (VnSgVParticleForceBase* p : m_Forces)
        if (p->GetSystem() == this) p->ForgetSystem();
    m_Forces.clear();
    for (auto& entry : m_RenderBufferTable) {
        // Buffers are unregistered while they still exist; clearing the entry then destroys them.
        for (auto& buffer : entry) buffer->Unregister();
        entry.clear();
    }
}
