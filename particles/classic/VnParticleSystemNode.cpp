/*
 * Runs one particle effect as a scene node, keeping particles in per-kind renderers and holding
 * plain pointers to the emitters and affectors that belong to it. The definition makes the
 * instance and gives it renderers before any child exists. In a frame, Update reads one time step,
 * holds it while the renderers advance their records, then moves the system clock; Render tests a
 * stored box against the camera and either queues the system with the manager or writes its quads
 * at once. Simulate drives emitters and Update in fixed steps through the same path. The renderers
 * are owned and deleted here, while emitters and affectors only have their back links cleared.
 */
#include "particles/classic/VnParticleSystemNode.h"

#include <algorithm>
#include <cmath>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnEditorMenu.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "particles/classic/VnParticleAffectors.h"
#include "particles/classic/VnParticleAttributes.h"
#include "particles/classic/VnParticleEmitterNode.h"
#include "particles/classic/VnParticleKindRenderer.h"
#include "particles/classic/VnParticleManager.h"
#include "particles/classic/VnParticleNodes.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"

namespace VnSystemLocal
{
const char* const kSystemIcon = "Icons/VnParticleSystemNode.bmp";
// A tenth of the largest float, so adding a particle's position and size to it does not reach
// infinity.
constexpr float kHuge = 3.4028235e37f;
constexpr char kSystemGlyph[2] = {static_cast<char>(0xEF), 0};
} // namespace VnSystemLocal
using namespace VnSystemLocal;

// --- definition -------------------------------------------------------------

void VnDefParticleSystemNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kSystemIcon)) return;
    VnParticleAttr::Add(pTable, "SystemSpace", VnParticleAttr::kSwitch, &m_uiSystemSpace);
    // Without a menu just the attribute is declared; the create items below serve the editor.
    if (!pMenu) return;
    using VnParticleAttr::AddCreateItem;
    VnMenuItem* pEmitters = pMenu->AddSubMenu("Add Emitter");
    AddCreateItem(pEmitters, "Add Generic Emitter", "VPED");
    AddCreateItem(pEmitters, "Add Ring Emitter", "VPER");
    AddCreateItem(pEmitters, "Add Extended Emitter", "VPEX");
    AddCreateItem(pEmitters, "Add Sphere Emitter", "VPES");
    VnParticleAttr::AddForceAndCollisionMenus(pMenu);
}

int VnDefParticleSystemNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                            VnSgNode* pParent, int iCreateChildren)
{
    // The local reference holds the new node through the setup calls, and out receives it once the
    // node is complete.
    VnTNodeRef<VnSgParticleSystemNode> instance(new VnSgParticleSystemNode());
    // The renderers exist before the children are made, so an emitter or
    // particle node created below can already reach them.
    instance->CreateRenderers(m_iRendererCapacity);
    InitInstance(instance.Get(), uiKey, pcName, pParent, iCreateChildren, 1);
    InitInstanceTransform(instance.Get(), m_iAnimatorControlChannelIndex);
    out = instance.Get();
    return 1;
}

// --- instance ---------------------------------------------------------------

VnSgParticleSystemNode::VnSgParticleSystemNode() = default;

// After Cleanup both lists are empty and these calls do nothing; they matter for an instance
// destroyed without it.
VnSgParticleSystemNode::~VnSgParticleSystemNode()
{
    ForgetMembers();
    DeleteRenderers();
}

void VnSgParticleSystemNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kSystemIcon)) return;
    VnParticleAttr::Add(pTable, "CallBaseOnStopTrigger", VnParticleAttr::kSwitch, &m_uiCallBaseOnStopTrigger);
    VnParticleAttr::Add(pTable, "CullRender", VnParticleAttr::kSwitch, &m_uiCullRender);
    VnParticleAttr::Add(pTable, "CullUpdate", VnParticleAttr::kSwitch, &m_uiCullUpdate);
}

// Starts by deleting the old renderers, so a second call replaces the set and drops its particles.
// A renderer's place in the list is its kind number, which GetRenderer relies on. That is why a
// gap ends the loop instead of being skipped: with kinds 0, 1 and 3, skipping would put kind 3 at
// place 2.
void VnSgParticleSystemNode::CreateRenderers(int32_t iCapacity)
{
    DeleteRenderers();
    for (uint32_t i = 0; i < VnParticleKindRendererList::GetCount(); ++i) {
        // A gap (reported when the kinds were registered) ends the list.
        const ParticleKindRenderer* pPrototype = VnParticleKindRendererList::Get(i);
        if (!pPrototype) break;
        ParticleKindRenderer* p = pPrototype->CreateForSystem(iCapacity, 16);
        p->m_pSystem = this;
        m_KindRenderers.Add(p);
    }
}

void VnSgParticleSystemNode::DeleteRenderers()
{
    for (ParticleKindRenderer* p : m_KindRenderers) delete p;
    m_KindRenderers.RemoveAll();
}

// Members are not owned, so a link left behind would point at a dead system. A link is cleared
// only if it still names this system, because a member that has since joined another one must keep
// its new owner.
void VnSgParticleSystemNode::ForgetMembers()
{
    for (VnSgParticleEmitterNode* e : m_Emitters) {
        if (e->m_pOwnerSystem == this) e->m_pOwnerSystem = nullptr;
    }
    for (auto* pList : {&m_SystemCollisions, &m_SystemForces, &m_SystemAntiCollisions}) {
        for (VnSgParticleAffectorNode* a : *pList) {
            if (a->m_pOwnerSystem == this) a->m_pOwnerSystem = nullptr;
        }
        pList->RemoveAll();
    }
    m_Emitters.RemoveAll();
}

void VnSgParticleSystemNode::Cleanup()
{
    // Records hold plain node pointers, so the pools are emptied before their renderers are
    // deleted, and both happen before the base class cleans up the node itself.
    for (ParticleKindRenderer* p : m_KindRenderers) p->ClearParticles();
    DeleteRenderers();
    ForgetMembers();
    m_pParticleBounds.reset();
    VnSgTransformNode::Cleanup();
}

bool VnSgParticleSystemNode::IsSystemSpace() const
{
    const VnDefNode* pDef = GetDefinition();
    // The type test must come before the cast, since m_uiSystemSpace exists only in this
    // definition class.
    return pDef && pDef->IsKindOf(VnDefParticleSystemNode::ms_pTypeRecord) &&
           static_cast<const VnDefParticleSystemNode*>(pDef)->m_uiSystemSpace != 0;
}

void VnSgParticleSystemNode::AddEmitter(VnSgParticleEmitterNode* pEmitter)
{
    // A null or already listed emitter is ignored; a duplicate would be updated twice per pass in
    // Simulate.
    if (pEmitter && m_Emitters.IndexOf(pEmitter) < 0) m_Emitters.Add(pEmitter);
}

void VnSgParticleSystemNode::RemoveEmitter(VnSgParticleEmitterNode* pEmitter)
{
    // Removing an emitter that is not listed does nothing. The emitter's own m_pOwnerSystem is
    // left for the caller to handle.
    const int i = m_Emitters.IndexOf(pEmitter);
    if (i >= 0) m_Emitters.RemoveAt(static_cast<uint32_t>(i));
}

uint32_t VnSgParticleSystemNode::CountParticles() const
{
    uint32_t n = 0;
    for (const ParticleKindRenderer* p : m_KindRenderers) n += p->GetParticleCount();
    return n;
}

// Puts the clock back to zero and resets particles and emitters, but keeps the renderers, the
// member lists and the particle box.
int VnSgParticleSystemNode::Reset()
{
    VnSgTransformNode::Reset();
    m_fSystemTime = 0.0f;
    m_uiSimulating = 0;
    for (ParticleKindRenderer* p : m_KindRenderers) p->ResetParticles();
    for (VnSgParticleEmitterNode* e : m_Emitters) e->Reset();
    return 1;
}

int VnSgParticleSystemNode::Trigger()
{
    SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    ClearBaseFlagBits(VN_BF_PAUSED);
    for (VnSgParticleEmitterNode* e : m_Emitters) e->Trigger();
    return 1;
}

void VnSgParticleSystemNode::StopEmitters()
{
    for (VnSgParticleEmitterNode* e : m_Emitters) e->StopTrigger();
}

int VnSgParticleSystemNode::StopTrigger()
{
    StopEmitters();
    // Live particles are not removed here. With the switch at 0 the system keeps its flags, so
    // particles already emitted can go on ageing after the emitters stop.
    if (m_uiCallBaseOnStopTrigger) ClearBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    return 1;
}

void VnSgParticleSystemNode::Update()
{
    if (VnParticlesDisabled()) return;
    for (VnSgParticleEmitterNode* e : m_Emitters) e->SetBaseFlagBits(VN_BF_ACTIVE_UPDATE);
    const bool bWasHeld = m_bStepHeld;
    const float fWasHeld = m_fHeldStep;
    // The hold must be off while the step is read, or GetSimulationDeltaTime would return the
    // previously held value. The old pair is saved and put back afterwards, so a nested call
    // leaves the outer hold intact.
    m_bStepHeld = false;
    m_fHeldStep = GetSimulationDeltaTime();
    m_bStepHeld = true;
    for (ParticleKindRenderer* p : m_KindRenderers) p->UpdateParticles(this);
    m_bStepHeld = bWasHeld;
    m_fHeldStep = fWasHeld;
    // The clock moves after the renderers have run, so during the pass m_fSystemTime is still the
    // time at the start of the step.
    m_fSystemTime += GetSimulationDeltaTime();
}

void VnSgParticleSystemNode::Render()
{
    if (VnParticlesDisabled() || VnParticlesHiddenFromWindow()) return;
    // Culling needs both the switch and a box from an earlier ComputeParticleBounds call, as
    // Render does not build one. The emitters' render flag is set first and taken away again only
    // if the box is out of view, so they come back once it is visible.
    if (m_pParticleBounds && m_uiCullRender) {
        for (VnSgParticleEmitterNode* e : m_Emitters) e->SetBaseFlagBits(VN_BF_ACTIVE_RENDER);
        VnCameraManager* pCameras = VnCameraManager::GetInstance();
        VnTNodeRef<VnSgCameraNode> camera(pCameras ? pCameras->GetActiveCamera() : nullptr);
        if (camera && !(pCameras->GetMode() & VN_CAMERA_MODE_NO_BOX_CULLING)) {
            uint32_t uiPlanes = 0;
            const VnVector4* pPlanes = pCameras->GetFrustumPlanes(camera.Get(), uiPlanes);
            // 0: the bounds lie wholly behind one of the planes.
            if (m_pParticleBounds->ClassifyPlanes(uiPlanes, pPlanes) == 0) {
                for (VnSgParticleEmitterNode* e : m_Emitters) e->ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
                return;
            }
        }
    }
    // Carried meshes are drawn here, in the walk, while its lights are on the
    // stack: the manager's step comes after the walk has taken them off.
    for (ParticleKindRenderer* p : m_KindRenderers) p->RenderCarriedNodes();
    // With the manager's render step after the walk, the system waits for it
    // (to be written beside the systems of the same material); else it writes now.
    VnParticleManager* pManager = VnParticleManager::GetInstance();
    if (pManager && pManager->IsDeferringQuads()) {
        pManager->QueueSystem(this);
        return;
    }
    RenderParticlesNow();
    if (pManager) pManager->GetQuadWriter().Finish();
}

void VnSgParticleSystemNode::RenderParticlesNow()
{
    for (ParticleKindRenderer* p : m_KindRenderers) p->RenderParticles();
}

// Record 0 stands for its whole renderer; later records with another material are not looked at. A
// renderer that is empty, or whose first record has no node or no static particle definition, is
// passed over for the next one.
void VnSgParticleSystemNode::GetFirstDrawKey(int32_t& iList, const VnNodeBase*& pMaterial) const
{
    iList = -1;
    pMaterial = nullptr;
    for (const ParticleKindRenderer* r : m_KindRenderers) {
        if (r->GetParticleCount() == 0) continue;
        const VnSgParticleNodeBase* pNode = r->GetParticle(0)->m_pNode;
        const VnDefNode* pDef = pNode ? pNode->GetDefinition() : nullptr;
        if (!pDef || !pDef->IsKindOf(VnDefStaticParticleNode::ms_pTypeRecord)) continue;
        auto* pStatic = const_cast<VnDefStaticParticleNode*>(static_cast<const VnDefStaticParticleNode*>(pDef));
        pMaterial = pStatic->GetMaterial();
        iList = pStatic->GetRenderList();
        return;
    }
}

void VnSgParticleSystemNode::DebugRender()
{
    if (!(GetBaseFlags() & VN_BF_ENABLED)) return;
    for (ParticleKindRenderer* p : m_KindRenderers) p->DebugRenderParticles();
    const VnMatrix44& world = GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    VnSeams::Overlay().DrawText3D(0xFFFFFFFFu, world.vTran, 4, kSystemGlyph, -1, 1);
    if (m_pParticleBounds) m_pParticleBounds->DebugDraw(0xFFFFFFFFu, 1.0f);
}

void VnSgParticleSystemNode::Simulate(float fDuration, float fStep)
{
    if (!(GetBaseFlags() & VN_BF_ENABLED)) return;
    // A step that is not a positive number would run no pass, or for ever.
    if (!(fStep > 0.0f) || !(fDuration >= 0.0f)) return;
    m_uiSimulating = 1;
    m_fSimulateStep = fStep;
    // The division is done in double and the fraction dropped: 1.0 s in steps of 0.3 gives 3
    // passes, and the last 0.1 s is not run. The quotient is capped first because converting a
    // double too large for uint32_t is undefined.
    const double dPasses = static_cast<double>(fDuration) / static_cast<double>(fStep);
    const uint32_t n = dPasses >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(dPasses);
    for (uint32_t i = 0; i < n; ++i) {
        // Emitters go before Update, so particles they emit are advanced in the same pass. The
        // count is read again on each turn, which keeps the index in range if the list changes
        // during an emitter's update.
        for (uint32_t k = 0; k < m_Emitters.GetCount(); ++k) {
            VnSgParticleEmitterNode* e = m_Emitters[k];
            if (e && (e->GetBaseFlags() & VN_BF_ENABLED)) e->Update();
        }
        Update();
    }
    m_uiSimulating = 0;
}

// Takes the longest life plus dying time among the emitters' target nodes: 3 + 1 and 5 + 0 give 5.
// The result starts at 0, so it is 0 without targets and never negative.
float VnSgParticleSystemNode::GetMaxParticleLifetime() const
{
    float fMax = 0.0f;
    for (const VnSgParticleEmitterNode* e : m_Emitters) {
        for (int i = 0; i < e->m_Targets.GetCount(); ++i) {
            const auto* pNode = static_cast<const VnSgParticleNodeBase*>(e->m_Targets.GetAt(i));
            const VnDefParticleNodeBase* pDef = pNode ? pNode->GetParticleDefinition() : nullptr;
            if (pDef) fMax = std::max(fMax, pDef->m_fMaxLife + pDef->m_fMaxDeath);
        }
    }
    return fMax;
}

int VnSgParticleSystemNode::ComputeParticleBounds()
{
    // The corners start reversed, so the first particle replaces both of them.
    VnVector4 hi{-kHuge, -kHuge, -kHuge, 0.0f};
    VnVector4 lo{kHuge, kHuge, kHuge, 0.0f};
    for (const ParticleKindRenderer* r : m_KindRenderers) {
        for (uint32_t i = 0; i < r->GetParticleCount(); ++i) {
            const VnParticle* p = r->GetParticle(i);
            VnVector4 t{0.0f, 0.0f, 0.0f, 0.0f};
            if (p->m_pNode) t = p->m_pNode->GetLocalMatrix()->vTran;
            // The larger of the two scales is used on all three axes, whichever way the quad is
            // turned. With position x 5, scales 2 and 3 and a node offset of 10, x runs from 12 to
            // 18.
            const float e = std::max(std::fabs(p->m_vScale.x), std::fabs(p->m_vScale.y));
            for (int k = 0; k < 3; ++k) {
                hi[k] = std::max(hi[k], p->m_vPosition[k] + e + t[k]);
                lo[k] = std::min(lo[k], p->m_vPosition[k] - e + t[k]);
            }
        }
    }
    if (!m_pParticleBounds) m_pParticleBounds = std::make_unique<VnAabb>();
    // The box has two pairs of corners, and both are written so that they agree.
    m_pParticleBounds->m_vMin = m_pParticleBounds->m_vMin2 = lo;
    m_pParticleBounds->m_vMax = m_pParticleBounds->m_vMax2 = hi;
    return 1;
}

// Works from the node's world matrix and a size of 1, not from m_pParticleBounds, so the spread of
// the particles does not change the result.
int VnSgParticleSystemNode::GetBounds(VnAabb& box)
{
    return VnParticleNodeBox(box, GetWorldMatrix(VnApplicationBase::GetUpdateIndex()), 1.0f);
}
