#include "particles/classic/VnParticleKindRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <emmintrin.h>
#include <type_traits>
#include <vector>
#include <xmmintrin.h>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "particles/classic/VnParticleManager.h"
#include "particles/classic/VnParticleNodes.h"
#include "particles/classic/VnParticleSystemNode.h"
#include "particles/classic/VnParticleUpdate.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialLinks.h"
#include "render/materials/VnMaterialManager.h"

namespace VnKindRendererLocal
{
std::vector<std::unique_ptr<ParticleKindRenderer>>& Prototypes()
{
    static std::vector<std::unique_ptr<ParticleKindRenderer>> s_prototypes;
    return s_prototypes;
}

VnVector4 Normalised(const VnVector4& v, float& fLength)
{
    fLength = v.Length3();
    if (fLength <= VN_PARTICLE_EPSILON) {
        fLength = 0.0f;
        return v;
    }
    return v * (1.0f / fLength);
}

// What one node's particles are drawn with: looked up once per run of
// records of the same node.
struct NodeDraw
{
    const VnSgParticleNodeBase* pNode = nullptr;
    const VnDefStaticParticleNode* pDef = nullptr;
    VnNodeBase* pMaterial = nullptr;
    int32_t iList = 4;
    VnVector4 vTranslation{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 vAdd{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 vMul{1.0f, 1.0f, 1.0f, 1.0f};
    bool bPlain = true; // add 0 and multiply 1: the colour word goes through as it is
    bool bFaceCamera = true;
    bool bLooked = false;
    bool bUsable = false; // the last node looked up draws

    // Looks pNode up (Prepare) unless it is the node looked up last; true when it looked.
    bool LookUp(VnSgParticleNodeBase* pNewNode);
};

// Where a record is drawn (w 0): its position through the system's world
// matrix in system space, else moved by its node's translation.
inline VnVector4 DrawnCentre(const VnVector4& vPosition, bool bSystemSpace, const VnMatrix44& systemWorld,
                             const VnVector4& vTranslation)
{
    VnVector4 c;
    if (bSystemSpace)
        VnVector3(vPosition).TransformPoint(c, systemWorld);
    else
        c = vPosition + vTranslation;
    c.w = 0.0f;
    return c;
}

bool Prepare(NodeDraw& nd, VnSgParticleNodeBase* pNode)
{
    nd.pNode = pNode;
    nd.pDef = nullptr;
    const VnDefNode* pDefNode = pNode ? pNode->GetDefinition() : nullptr;
    if (!pDefNode || !pDefNode->IsKindOf(VnDefStaticParticleNode::ms_pTypeRecord)) return false;
    auto* pDef = const_cast<VnDefStaticParticleNode*>(static_cast<const VnDefStaticParticleNode*>(pDefNode));
    VnNodeBase* pMaterial = pDef->GetMaterial();
    int32_t iList = pDef->GetRenderList();
    if (pMaterial && pMaterial->IsKindOf(VnDefMaterialNode::ms_pTypeRecord) &&
        (static_cast<VnDefMaterialNode*>(pMaterial)->m_uiState1 & VN_MS1_BLOOM))
        iList = VN_RL_BLOOM;
    if (iList < 0 || iList >= VN_RENDER_LIST_COUNT) {
        pDef->m_BadData.Log(2, "%s: render list %d does not exist; the default list is used", pDef->GetNameOrNoName(),
                            iList);
        iList = 4;
    }
    nd.pDef = pDef;
    nd.pMaterial = pMaterial;
    nd.iList = iList;
    nd.vTranslation = pNode->GetLocalMatrix()->vTran;
    const auto* pRender = static_cast<const VnSgRenderNode*>(pNode);
    nd.vAdd = pRender->m_Colours.ColourAdd;
    nd.vMul = pRender->m_Colours.ColourMul;
    nd.bPlain = nd.vAdd == VnVector4{0.0f, 0.0f, 0.0f, 0.0f} && nd.vMul == VnVector4{1.0f, 1.0f, 1.0f, 1.0f};
    nd.bFaceCamera = pDef->m_uiRenderLockAxis == VN_PARTICLE_FACE_CAMERA;
    return true;
}

bool NodeDraw::LookUp(VnSgParticleNodeBase* pNewNode)
{
    if (bLooked && pNewNode == pNode) return false;
    bUsable = Prepare(*this, pNewNode);
    bLooked = true;
    return true;
}

// The quad writer reads a record's tile as one group of four floats.
static_assert(offsetof(VnParticle, m_fV0) == offsetof(VnParticle, m_fU0) + 4 &&
                  offsetof(VnParticle, m_fU1) == offsetof(VnParticle, m_fU0) + 8 &&
                  offsetof(VnParticle, m_fV1) == offsetof(VnParticle, m_fU0) + 12,
              "u0 v0 u1 v1 follow each other");

// One camera-facing quad written through the open run's pointers: positions
// c + a, c - b, c + b, c - a (a = r + u, b = r - u) with w 0, the colour on all
// four, and uvs (u0 v1) (u1 v1) (u0 v0) (u1 v0) from the record's u0 v0 u1 v1.
// Inlined into both writers' loops, which are the hottest of the frame; the
// colour is read where it is stored, as the loops read it.
[[gnu::always_inline]] inline void StoreFacingQuad(VnVector4* pPos, uint32_t* pCol, float* pUv, __m128 vC, __m128 r,
                                                   __m128 u, __m128 vXyz, const uint32_t* puiColour,
                                                   const float* pfTile)
{
    const __m128 a = _mm_add_ps(r, u);
    const __m128 b = _mm_sub_ps(r, u);
    _mm_storeu_ps(pPos[0].v, _mm_and_ps(_mm_add_ps(vC, a), vXyz));
    _mm_storeu_ps(pPos[1].v, _mm_and_ps(_mm_sub_ps(vC, b), vXyz));
    _mm_storeu_ps(pPos[2].v, _mm_and_ps(_mm_add_ps(vC, b), vXyz));
    _mm_storeu_ps(pPos[3].v, _mm_and_ps(_mm_sub_ps(vC, a), vXyz));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pCol), _mm_set1_epi32(static_cast<int>(*puiColour)));
    const __m128 vUv = _mm_loadu_ps(pfTile);
    _mm_storeu_ps(pUv, _mm_shuffle_ps(vUv, vUv, _MM_SHUFFLE(3, 2, 3, 0)));
    _mm_storeu_ps(pUv + 4, _mm_shuffle_ps(vUv, vUv, _MM_SHUFFLE(1, 2, 1, 0)));
}

// The common case of WriteQuads on its own, so that its state stays in
// registers: from slot uiSlot of ppRecords (the block's first record, its
// sines and cosines at the same slots) the drawn records of pNode, facing the
// camera with their colour as it is and their centre the node's translation
// plus their position, each written as the general loop writes it, while the
// open run has room. Hidden and dead records are passed over. Answers the
// slot of the first record it did not take (another node, or the run full).
template <class T>
[[gnu::noinline]] uint32_t WriteFacingRun(const T* const* ppRecords, uint32_t uiSlot, uint32_t uiCount,
                                          const VnSgParticleNodeBase* pNode, const float* pfSin, const float* pfCos,
                                          __m128 vRight, __m128 vUp, __m128 vTranslation,
                                          VnParticleQuadWriter::Run& rRun)
{
    const __m128 vXyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    VnParticleQuadWriter::Run run = rRun;
    for (; uiSlot < uiCount && run.uiLeft; ++uiSlot) {
        const T& p = *ppRecords[uiSlot];
        if (p.GetState() == VN_PARTICLE_DEAD || !p.IsDrawn()) continue;
        if (p.m_pNode != pNode) break;
        const __m128 vC = _mm_add_ps(_mm_loadu_ps(p.m_vPosition.v), vTranslation);
        const __m128 vCos = _mm_set1_ps(pfCos[uiSlot]);
        const __m128 vSin = _mm_set1_ps(pfSin[uiSlot]);
        const __m128 r =
            _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(vRight, vCos), _mm_mul_ps(vUp, vSin)), _mm_set1_ps(p.m_vScale.x));
        const __m128 u =
            _mm_mul_ps(_mm_add_ps(_mm_mul_ps(vRight, vSin), _mm_mul_ps(vUp, vCos)), _mm_set1_ps(p.m_vScale.y));
        VnVector4* pPos;
        uint32_t* pCol;
        float* pUv;
        run.Next(pPos, pCol, pUv);
        StoreFacingQuad(pPos, pCol, pUv, vC, r, u, vXyz, &p.m_uiColour, &p.m_fU0);
    }
    rRun = run;
    return uiSlot;
}

// The opening of every quad pass: the manager's writer and the frame, or null
// (frame untouched) when there is no manager, no system, no record or the
// window hides particles.
VnParticleQuadWriter* BeginQuadPass(const VnSgParticleSystemNode* pSystem, uint32_t uiCount, VnParticleQuadFrame& frame)
{
    VnParticleManager* pManager = VnParticleManager::GetInstance();
    if (!pManager || !pSystem || uiCount == 0) return nullptr;
    frame = VnGetParticleQuadFrame();
    return frame.bDraw ? &pManager->GetQuadWriter() : nullptr;
}

// The common quad frame of the single-quad kinds: one quad per drawn record.
template <class T, class VelocityOf, class SpinOf>
void WriteQuads(const VnParticlePool<T>& pool, VnSgParticleSystemNode* pSystem, VelocityOf velocityOf, SpinOf spinOf,
                bool bAllowSystemSpace = true)
{
    VnParticleQuadFrame frame;
    VnParticleQuadWriter* pWriter = BeginQuadPass(pSystem, pool.GetCount(), frame);
    if (!pWriter) return;
    VnParticleQuadWriter& writer = *pWriter;
    const bool bSystemSpace = bAllowSystemSpace && pSystem->IsSystemSpace();
    const VnMatrix44& systemWorld = pSystem->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    NodeDraw nd;
    const __m128 vRight = _mm_loadu_ps(frame.vRight.v);
    const __m128 vUp = _mm_loadu_ps(frame.vUp.v);
    const __m128 vXyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    __m128 vTranslation = _mm_setzero_ps();
    // A run is open while uiLeft is not 0 (a full run has been counted already).
    VnParticleQuadWriter::Run run;
    const uint32_t n = pool.GetCount();
    // Spins are turned into sines and cosines four at a time, a block of records ahead.
    constexpr uint32_t kBlock = 64;
    alignas(16) float afSpin[kBlock];
    alignas(16) float afSin[kBlock];
    alignas(16) float afCos[kBlock];
    for (uint32_t uiBase = 0; uiBase < n; uiBase += kBlock) {
        const uint32_t uiCount = std::min(kBlock, n - uiBase);
        for (uint32_t j = 0; j < uiCount; ++j) {
            // Records come from memory (the update pass went through them all
            // since): each of their cache lines asked for a few records ahead.
            if (uiBase + j + 16 < n) {
                const char* pc = reinterpret_cast<const char*>(pool.GetAt(uiBase + j + 16));
                _mm_prefetch(pc, _MM_HINT_T0);
                _mm_prefetch(pc + 64, _MM_HINT_T0);
                _mm_prefetch(pc + sizeof(T) - 1, _MM_HINT_T0);
            }
            afSpin[j] = spinOf(*pool.GetAt(uiBase + j));
        }
        for (uint32_t j = uiCount; j < kBlock; ++j) afSpin[j] = 0.0f;
        for (uint32_t j = 0; j < uiCount; j += 4) VnParticleSinCos4(afSpin + j, afSin + j, afCos + j);
        for (uint32_t uiSlot = 0; uiSlot < uiCount; ++uiSlot) {
            // The common case in a loop of its own while the open run has room.
            if (run.uiLeft && nd.bUsable && !bSystemSpace && nd.bFaceCamera && nd.bPlain) {
                uiSlot = WriteFacingRun(pool.GetTable() + uiBase, uiSlot, uiCount, nd.pNode, afSin, afCos, vRight, vUp,
                                        vTranslation, run);
                // A run the loop filled is counted as the general loop counts it.
                if (!run.uiLeft) writer.EndRun(0);
                if (uiSlot == uiCount) break;
            }
            const uint32_t i = uiBase + uiSlot;
            const T& p = *pool.GetAt(i);
            if (p.GetState() == VN_PARTICLE_DEAD || !p.IsDrawn()) continue;
            if (nd.LookUp(p.m_pNode)) {
                // Another node may draw with another material: its quads start a run of their own.
                if (run.uiLeft) writer.EndRun(run.uiLeft);
                run.uiLeft = 0;
                vTranslation = _mm_loadu_ps(nd.vTranslation.v);
            }
            if (!nd.bUsable) continue;
            // The centre's w is 0 in what is written: every position is masked below.
            __m128 vC;
            if (bSystemSpace) {
                VnVector4 c;
                VnVector3(p.m_vPosition).TransformPoint(c, systemWorld);
                vC = _mm_loadu_ps(c.v);
            } else {
                vC = _mm_add_ps(_mm_loadu_ps(p.m_vPosition.v), vTranslation);
            }
            __m128 r, u;
            if (nd.bFaceCamera) {
                // The common mode, without the call, four lanes at a time (each
                // lane as the scalar sums: the same values).
                const __m128 vCos = _mm_set1_ps(afCos[uiSlot]);
                const __m128 vSin = _mm_set1_ps(afSin[uiSlot]);
                r = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(vRight, vCos), _mm_mul_ps(vUp, vSin)), _mm_set1_ps(p.m_vScale.x));
                u = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(vRight, vSin), _mm_mul_ps(vUp, vCos)), _mm_set1_ps(p.m_vScale.y));
            } else {
                VnVector4 c, vR, vU;
                _mm_storeu_ps(c.v, _mm_and_ps(vC, vXyz));
                VnParticleHalfAxes(nd.pDef->m_uiRenderLockAxis, p.m_vScale, spinOf(p), velocityOf(p), c, frame, vR, vU);
                r = _mm_loadu_ps(vR.v);
                u = _mm_loadu_ps(vU.v);
            }
            const uint32_t uiColour =
                nd.bPlain ? p.m_uiColour : VnParticleModulateColour(p.m_uiColour, nd.vAdd, nd.vMul);
            VnVector4* pPos;
            uint32_t* pCol;
            float* pUv;
            if (!run.uiLeft) {
                run = writer.BeginRun(nd.pMaterial, nd.iList, n - i);
                if (!run.uiLeft) return;
            }
            run.Next(pPos, pCol, pUv);
            if (!run.uiLeft) writer.EndRun(0);
            StoreFacingQuad(pPos, pCol, pUv, vC, r, u, vXyz, &uiColour, &p.m_fU0);
        }
    }
    if (run.uiLeft) writer.EndRun(run.uiLeft);
}

// The per-frame pass: alive and dying records updated, dead ones removed
// (the record swapped into place i waits for the next frame).
struct NoDeathHook
{
    template <class T>
    void operator()(T&) const
    {}
};

template <class T, class Alive, class Dying, class Died = NoDeathHook>
void UpdatePool(VnParticlePool<T>& pool, VnSgParticleSystemNode* pSystem, Alive alive, Dying dying, Died died = {})
{
    if (VnParticlesClockPaused() || !pSystem) return;
    const float dt = pSystem->GetSimulationDeltaTime();
    if constexpr (std::is_base_of_v<VnBasicParticle, T>) pSystem->m_AffectorPlan.Prepare(pSystem);
    for (uint32_t i = 0; i < pool.GetCount(); ++i) {
        T& p = *pool.GetAt(i);
        switch (p.GetState()) {
        case VN_PARTICLE_ALIVE:
            alive(p, dt);
            break;
        case VN_PARTICLE_DYING:
            dying(p, dt);
            break;
        case VN_PARTICLE_DEAD:
            died(p);
            if (p.m_pNode) --p.m_pNode->m_iLiveCount;
            pool.Remove(i);
            break;
        default:
            break;
        }
    }
}
} // namespace VnKindRendererLocal
using namespace VnKindRendererLocal;

// --- the prototype list -------------------------------------------------------------

bool VnParticleKindRendererList::Register(int32_t iKind, std::unique_ptr<ParticleKindRenderer> prototype)
{
    auto& list = Prototypes();
    if (iKind < 0 || !prototype) {
        VnLog("particles: a kind renderer was registered at kind %d; refused", iKind);
        return false;
    }
    const auto uiKind = static_cast<size_t>(iKind);
    if (uiKind < list.size() && list[uiKind]) {
        VnLog("particles: kind %d has its renderer already; a second one was refused", iKind);
        return false;
    }
    if (uiKind >= list.size()) list.resize(uiKind + 1);
    list[uiKind] = std::move(prototype);
    return true;
}

bool VnParticleKindRendererList::IsWhole()
{
    for (const auto& prototype : Prototypes())
        if (!prototype) return false;
    return true;
}

uint32_t VnParticleKindRendererList::GetCount() { return static_cast<uint32_t>(Prototypes().size()); }

const ParticleKindRenderer* VnParticleKindRendererList::Get(uint32_t uiKind)
{
    return uiKind < Prototypes().size() ? Prototypes()[uiKind].get() : nullptr;
}

void VnParticleKindRendererList::Clear() { Prototypes().clear(); }

void ParticleKindRenderer::RemoveParticlesOf(const VnSgParticleNodeBase* pNode)
{
    for (uint32_t i = GetParticleCount(); i-- > 0;) {
        VnParticle* p = GetParticle(i);
        if (p->m_pNode != pNode) continue;
        p->m_pNode = nullptr;
        // Removing from the back keeps every index below i where it was.
        RemoveParticle(i);
    }
}

// --- quads -------------------------------------------------------------------------------

VnParticleQuadFrame VnGetParticleQuadFrame()
{
    VnParticleQuadFrame frame;
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    // Shadow-map windows hide particles.
    if (pWindow && (pWindow->GetFlags() & VN_WF_SHADOW_MAP)) frame.bDraw = false;
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pCamera = pCameras ? pCameras->GetActiveCamera() : nullptr;
    if (pCamera) {
        const VnMatrix44& m = pCamera->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
        frame.vRight = m.vRowX;
        frame.vUp = m.vRowY;
        frame.vCameraPosition = m.vTran;
    }
    return frame;
}

void VnParticleHalfAxes(uint32_t uiMode, const VnVector4& s, float fSpin, const VnVector4& v, const VnVector4& centre,
                        const VnParticleQuadFrame& frame, VnVector4& outR, VnVector4& outU)
{
    const VnVector4& R = frame.vRight;
    const VnVector4& U = frame.vUp;
    float c = 1.0f, sn = 0.0f;
    if (fSpin != 0.0f) VnParticleSinCos(fSpin, sn, c);
    auto faceR = [&] { return (R * c - U * sn) * s.x; };
    auto faceU = [&] { return (R * sn + U * c) * s.y; };
    switch (uiMode) {
    case VN_PARTICLE_LOCK_X:
        outR = VnVector4{s.x, 0.0f, 0.0f, 0.0f};
        outU = faceU();
        break;
    case VN_PARTICLE_LOCK_Y:
        outR = faceR();
        outU = VnVector4{0.0f, s.y, 0.0f, 0.0f};
        break;
    case VN_PARTICLE_FACE_WORLD_X:
        outR = VnVector4{0.0f, c, sn, 0.0f} * s.x;
        outU = VnVector4{0.0f, sn, -c, 0.0f} * s.y;
        break;
    case VN_PARTICLE_FACE_WORLD_Y:
        outR = VnVector4{sn, 0.0f, c, 0.0f} * s.x;
        outU = VnVector4{-c, 0.0f, sn, 0.0f} * s.y;
        break;
    case VN_PARTICLE_FACE_WORLD_Z:
        outR = VnVector4{sn, c, 0.0f, 0.0f} * s.x;
        outU = VnVector4{-c, sn, 0.0f, 0.0f} * s.y;
        break;
    case VN_PARTICLE_MOTION_BLUR:
        if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f) {
            float fSpeed, fE, fSide, fN;
            const VnVector4 d = Normalised(v, fSpeed);
            const VnVector4 e = Normalised(centre - frame.vCameraPosition, fE);
            const VnVector4 side = Normalised(e.Cross3(d), fSide);
            const VnVector4 n = Normalised(e.Cross3(side), fN);
            const float k = std::fabs(e.Dot3(d));
            const float a = std::cos(k * VN_PARTICLE_PI * 0.5f);
            const float L = std::max(s.x, fSpeed * s.y);
            outR = side * s.x;
            outU = n * (s.z * (1.0f - a)) - d * (a * L);
            break;
        }
        [[fallthrough]];
    default:
        outR = faceR();
        outU = faceU();
        break;
    }
    outR.w = outU.w = 0.0f;
}

uint32_t VnParticleModulateColour(uint32_t uiColour, const VnVector4& add, const VnVector4& mul)
{
    auto channel = [](uint32_t uiByte, float fAdd, float fMul) -> uint32_t {
        const float f = (fAdd + fMul * (static_cast<float>(uiByte) / 255.0f)) * 255.0f;
        if (!(f > 0.0f)) return 0;
        return f >= 255.0f ? 255u : static_cast<uint32_t>(f);
    };
    return (channel(uiColour >> 24, add.w, mul.w) << 24) | (channel((uiColour >> 16) & 0xFFu, add.x, mul.x) << 16) |
           (channel((uiColour >> 8) & 0xFFu, add.y, mul.y) << 8) | channel(uiColour & 0xFFu, add.z, mul.z);
}

// --- the kinds' per-frame pass ------------------------------------------------------------

namespace VnKindRendererLocal
{
// The node of a record and its definition, looked up again only when the node
// changes (a node's records lie together in the pool).
template <class Node, class Def, const Def* (Node::*Definition)() const>
struct NodeLookup
{
    // False when the record's node has no definition (the record then dies).
    template <class T>
    bool Look(const T& p)
    {
        if (p.m_pNode != pLast) {
            pLast = p.m_pNode;
            pNode = static_cast<const Node*>(pLast);
            pDef = pNode ? (pNode->*Definition)() : nullptr;
        }
        return pDef != nullptr;
    }
    const VnSgParticleNodeBase* pLast = nullptr;
    const Node* pNode = nullptr;
    const Def* pDef = nullptr;
};
using StaticLookup =
    NodeLookup<VnSgStaticParticleNode, VnDefStaticParticleNode, &VnSgStaticParticleNode::GetStaticDefinition>;
using BasicLookup =
    NodeLookup<VnSgBasicParticleNode, VnDefBasicParticleNode, &VnSgBasicParticleNode::GetBasicDefinition>;
using TracerLookup =
    NodeLookup<VnSgTracerParticleNode, VnDefTracerParticleNode, &VnSgTracerParticleNode::GetTracerDefinition>;

// UpdatePool with the record's node and definition at hand: alive(p, look, dt)
// and dying(p, look, dt) run for records whose node has its definition; the
// others die.
template <class Lookup, class T, class Alive, class Dying, class Died = NoDeathHook>
void UpdateWithDefinition(VnParticlePool<T>& pool, VnSgParticleSystemNode* pSystem, Lookup& look, Alive alive,
                          Dying dying, Died died = {})
{
    UpdatePool(
        pool, pSystem,
        [&](T& p, float dt) {
            if (look.Look(p))
                alive(p, look, dt);
            else
                p.SetState(VN_PARTICLE_DEAD);
        },
        [&](T& p, float dt) {
            if (look.Look(p))
                dying(p, look, dt);
            else
                p.SetState(VN_PARTICLE_DEAD);
        },
        died);
}

// The common case of UpdateBasicPool on its own, so that its state stays in
// registers: from record i, groups of four alive records of the step's node
// whose lives go on past this frame take their first halves (ageing and
// growth; the step changes nothing over a life), then the affectors
// answered in lanes and their second halves, as a batch takes them. Answers
// the index of the first record it did not take (a group holding a record of
// another state or node, or one whose life ends, is left whole to the general loop).
template <bool bAffectors>
[[gnu::noinline]] uint32_t UpdateAliveRun(VnBasicParticle* const* ppTable, uint32_t i, uint32_t n,
                                          const VnParticleUpdate::BasicNodeStep& step)
{
    const VnSgParticleNodeBase* pNode = step.pNode;
    const float dt = step.dt;
    for (; i + 4 <= n; i += 4) {
        VnBasicParticle* const* pp = ppTable + i;
        float afAge[4];
        bool bTake = true;
        for (uint32_t k = 0; k < 4; ++k) {
            const VnBasicParticle& p = *pp[k];
            afAge[k] = p.m_fAge + dt;
            bTake = bTake && p.GetState() == VN_PARTICLE_ALIVE && p.m_pNode == pNode &&
                    !(p.m_fLife >= 0.0f && afAge[k] > p.m_fLife);
        }
        if (!bTake) break;
        for (uint32_t k = 0; k < 4; ++k) {
            // As the general loop asks for them: a few records ahead.
            if (i + k + 16 < n) {
                const char* pc = reinterpret_cast<const char*>(ppTable[i + k + 16]);
                _mm_prefetch(pc, _MM_HINT_T0);
                _mm_prefetch(pc + 64, _MM_HINT_T0);
                _mm_prefetch(pc + sizeof(VnBasicParticle) - 1, _MM_HINT_T0);
            }
            pp[k]->m_fAge = afAge[k];
            VnParticleUpdate::AddXyz(pp[k]->m_vScale, step.vGrowth);
        }
        VnParticleLanes l;
        l.Load(pp);
        if constexpr (bAffectors) step.pAffectors->ApplySelectedToFour(pp, l);
        VnParticleUpdate::BasicAliveAfterAffectorsFour(pp, l, step);
        l.Store(pp);
    }
    return i;
}

// The Basic family's pass (Basic, single material, death trigger, tracer):
// UpdateWithDefinition's pass written out, with what stays the same for a
// node's records (BasicNodeStep) worked out when the node changes.
template <class T, class Lookup, class Died = NoDeathHook>
void UpdateBasicPool(VnParticlePool<T>& pool, VnSgParticleSystemNode* pSystem, Lookup& look,
                     bool bSingleMatFlips = false, Died died = {})
{
    if (VnParticlesClockPaused() || !pSystem) return;
    const float dt = pSystem->GetSimulationDeltaTime();
    pSystem->m_AffectorPlan.Prepare(pSystem);
    VnParticleUpdate::BasicNodeStep step;
    // Alive records of one node wait here after their first half, up to
    // kBatch of them, and take the affectors and their second half together
    // (in lanes four at a time, or ApplySelectedToMany). Anything else a record may
    // do (dying, dead, another node) empties the batch first, so every record
    // meets its steps in the same order as one at a time, and the random
    // draws of the collisions come in record order.
    // A node whose records meet no affectors, or only those answered in
    // lanes, takes its batches four records at a time in lanes.
    constexpr uint32_t kBatch = 16;
    VnBasicParticle* apBatch[kBatch];
    uint32_t uiBatch = 0;
    bool bBatch = false;
    bool bFourLane = false;
    const auto flush = [&] {
        if (!uiBatch) return;
        uint32_t k = 0;
        if (bFourLane) {
            // Without affectors the lanes stay in registers (no call between).
            if (!step.pAffectors) {
                for (; k + 4 <= uiBatch; k += 4) {
                    VnParticleLanes l;
                    l.Load(apBatch + k);
                    VnParticleUpdate::BasicAliveAfterAffectorsFour(apBatch + k, l, step);
                    l.Store(apBatch + k);
                }
            }
            for (; k + 4 <= uiBatch; k += 4) {
                VnParticleLanes l;
                l.Load(apBatch + k);
                step.pAffectors->ApplySelectedToFour(apBatch + k, l);
                VnParticleUpdate::BasicAliveAfterAffectorsFour(apBatch + k, l, step);
                l.Store(apBatch + k);
            }
        }
        if (k < uiBatch) {
            if (step.pAffectors) step.pAffectors->ApplySelectedToMany(apBatch + k, uiBatch - k, dt);
            for (; k < uiBatch; ++k) VnParticleUpdate::BasicAliveAfterAffectors(*apBatch[k], step);
        }
        uiBatch = 0;
    };
    for (uint32_t i = 0; i < pool.GetCount(); ++i) {
        // Runs of the common case in a loop of their own, between batches.
        if constexpr (std::is_same_v<T, VnBasicParticle>) {
            if (bFourLane && uiBatch == 0 && step.pNode && !step.bOverLife) {
                i = step.pAffectors ? UpdateAliveRun<true>(pool.GetTable(), i, pool.GetCount(), step)
                                    : UpdateAliveRun<false>(pool.GetTable(), i, pool.GetCount(), step);
                if (i >= pool.GetCount()) break;
            }
        }
        // Each cache line of a record a few records ahead asked for now: the
        // records of a large pool come from memory every frame.
        if (i + 16 < pool.GetCount()) {
            const char* pc = reinterpret_cast<const char*>(pool.GetAt(i + 16));
            _mm_prefetch(pc, _MM_HINT_T0);
            _mm_prefetch(pc + 64, _MM_HINT_T0);
            _mm_prefetch(pc + sizeof(T) - 1, _MM_HINT_T0);
        }
        T& p = *pool.GetAt(i);
        const uint32_t uiState = p.GetState();
        if (uiState == VN_PARTICLE_ALIVE || uiState == VN_PARTICLE_DYING) {
            // A record whose node has no definition dies.
            if (!look.Look(p)) {
                p.SetState(VN_PARTICLE_DEAD);
                continue;
            }
            if (look.pNode != step.pNode) {
                flush();
                step.Prepare(*look.pNode, *look.pDef, pSystem, dt);
                bBatch = !step.pAffectors || step.pAffectors->IsSelectionBatchable();
                bFourLane = !step.pAffectors || step.pAffectors->IsSelectionFourLane();
            }
            if (uiState == VN_PARTICLE_ALIVE) {
                if (!bBatch) {
                    VnParticleUpdate::BasicAlive(p, step, bSingleMatFlips);
                } else if (VnParticleUpdate::BasicAliveBeforeAffectors(p, step, bSingleMatFlips)) {
                    apBatch[uiBatch++] = &p;
                    if (uiBatch == kBatch) flush();
                }
            } else {
                flush();
                VnParticleUpdate::BasicDying(p, step);
            }
        } else if (uiState == VN_PARTICLE_DEAD) {
            // The death hook may spawn (and so move records when a pool grows).
            flush();
            died(p);
            if (p.m_pNode) --p.m_pNode->m_iLiveCount;
            pool.Remove(i);
        }
    }
    flush();
}
} // namespace VnKindRendererLocal

// --- Static -------------------------------------------------------------------------------

void VnStaticParticleRenderer::UpdateParticles(VnSgParticleSystemNode* pSystem)
{
    StaticLookup look;
    UpdateWithDefinition(
        m_Pool, pSystem, look,
        [](VnParticle& p, const StaticLookup& l, float dt) { VnParticleUpdate::StaticAlive(p, *l.pDef, dt); },
        [](VnParticle& p, const StaticLookup& l, float dt) { VnParticleUpdate::StaticDying(p, *l.pDef, dt); });
}

void VnStaticParticleRenderer::RenderParticles()
{
    static const VnVector4 s_vZero{0.0f, 0.0f, 0.0f, 0.0f};
    WriteQuads(
        m_Pool, m_pSystem, [](const VnParticle&) -> const VnVector4& { return s_vZero; },
        [](const VnParticle&) { return 0.0f; });
}

void VnStaticParticleRenderer::DebugRenderParticles()
{
    static const char s_acGlyph[2] = {static_cast<char>(0xF1), 0};
    for (uint32_t i = 0; i < m_Pool.GetCount(); ++i)
        VnSeams::Overlay().DrawText3D(0x80FFFFFFu, m_Pool.GetAt(i)->m_vPosition, 4, s_acGlyph, -1, 1);
}

// --- Basic --------------------------------------------------------------------------------

void VnBasicParticleRenderer::UpdateParticles(VnSgParticleSystemNode* pSystem)
{
    BasicLookup look;
    UpdateBasicPool(m_Pool, pSystem, look);
}

void VnBasicParticleRenderer::RenderParticles()
{
    WriteQuads(
        m_Pool, m_pSystem, [](const VnBasicParticle& p) -> const VnVector4& { return p.m_vVelocity; },
        [](const VnBasicParticle& p) { return p.m_fSpin; });
}

void VnBasicParticleRenderer::DebugRenderParticles()
{
    std::vector<VnVector4> lines;
    lines.reserve(2 * m_Pool.GetCount());
    for (uint32_t i = 0; i < m_Pool.GetCount(); ++i) {
        const VnBasicParticle& p = *m_Pool.GetAt(i);
        lines.push_back(p.m_vPosition);
        lines.push_back(p.m_vPosition + p.m_vVelocity * 0.05f);
    }
    VnSeams::DebugLines().DrawLineListColour(0xFFFFFFFFu, lines.data(), static_cast<uint32_t>(lines.size()));
}

// --- Lit ----------------------------------------------------------------------------------

void VnLitParticleRenderer::RenderParticles()
{
    // The lit kind's centres are always the node's translation plus the
    // position (no system-space transform); each node keeps its own material.
    WriteQuads(
        m_Pool, m_pSystem, [](const VnBasicParticle& p) -> const VnVector4& { return p.m_vVelocity; },
        [](const VnBasicParticle& p) { return p.m_fSpin; }, false);
}

// --- Refraction ----------------------------------------------------------------------------

namespace
{
// A holder takes at most this many quads of strip a reservation (6 n - 2 indices).
constexpr uint32_t kRefractionQuadsPerStrip = (VN_PRIM_MAX_RESERVE_INDICES + 2) / 6;
constexpr uint32_t kLayerKindModulate = 3;
constexpr uint32_t kLayerKindMultiply = 8;

// The material a strip draws with: layers of kind 3 read as kind 8 (the layer
// multiplies by what it samples). The change is made on this frame's copy, so
// the shared material and its other users keep what they were given.
VnDefMaterialNode* RefractionMaterial(VnDefMaterialNode* pMaterial)
{
    bool bModulate = false;
    for (uint32_t i = 0; i < pMaterial->GetLayerCount(); ++i)
        bModulate |= pMaterial->GetLayer(i).GetKind() == kLayerKindModulate;
    if (!bModulate) return pMaterial;
    VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
    VnDefMaterialNode* pCopy = pMaterials ? pMaterials->AcquireFrameMaterial() : nullptr;
    if (!pCopy) return pMaterial;
    pMaterial->CopyInto(pCopy);
    for (uint32_t i = 0; i < pCopy->GetLayerCount(); ++i)
        if (pCopy->GetLayer(i).GetKind() == kLayerKindModulate) pCopy->GetLayer(i).SetKind(kLayerKindMultiply);
    return pCopy;
}

// The last layer showing the screen copy, 0 when none does.
uint32_t ScreenCopyLayer(VnDefMaterialNode* pMaterial)
{
    uint32_t r = 0;
    VnMaterialLinkServices& links = VnGetMaterialLinks();
    for (uint32_t i = 0; i < pMaterial->GetLayerCount(); ++i) {
        VnDefNode* pTexture = pMaterial->GetLayer(i).m_texture.Get();
        if (pTexture && (links.DescribeTexture(pTexture).m_uiResourceFlags & VN_MTF_SCREEN_COPY)) r = i;
    }
    return r;
}
} // namespace

void VnRefractionParticleRenderer::RenderParticles()
{
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    const uint32_t uiDrawn = std::min(m_Pool.GetCount(), VN_REFRACTION_MAX_DRAWN);
    if (!pPrims || !m_pSystem || uiDrawn == 0) return;
    const VnParticleQuadFrame frame = VnGetParticleQuadFrame();
    if (!frame.bDraw) return;
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pCamera = pCameras ? pCameras->GetActiveCamera() : nullptr;
    const VnMatrix44 viewProjection = pCamera ? pCamera->GetViewProjection() : VnMatrix44::MakeIdentity();
    const bool bSystemSpace = m_pSystem->IsSystemSpace();
    const VnMatrix44& systemWorld = m_pSystem->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());

    // Each material its own strip, in the order of the records that first use
    // it: records of another node's material are not drawn with the first one's.
    std::vector<VnNodeBase*> materials;
    for (uint32_t i = 0; i < uiDrawn; ++i) {
        NodeDraw nd;
        VnNodeBase* pMaterial = Prepare(nd, m_Pool.GetAt(i)->m_pNode) ? nd.pMaterial : nullptr;
        if (pMaterial && std::find(materials.begin(), materials.end(), pMaterial) == materials.end())
            materials.push_back(pMaterial);
    }
    std::vector<uint32_t> records;
    for (VnNodeBase* pMaterialNode : materials) {
        auto* pMaterial = VnNodeAs<VnDefMaterialNode>(pMaterialNode);
        // Two texture-coordinate sets at most: a material of more layers has no reservation to draw from.
        if (!pMaterial || pMaterial->GetLayerCount() > 2) continue;
        records.clear();
        for (uint32_t i = 0; i < uiDrawn; ++i) {
            NodeDraw nd;
            if (Prepare(nd, m_Pool.GetAt(i)->m_pNode) && nd.pMaterial == pMaterialNode) records.push_back(i);
        }
        const bool bTwoSets = pMaterial->GetLayerCount() == 2;
        const uint32_t uiScreenSet = ScreenCopyLayer(pMaterial);
        VnDefMaterialNode* pDraw = RefractionMaterial(pMaterial);
        for (size_t uiFrom = 0; uiFrom < records.size(); uiFrom += kRefractionQuadsPerStrip) {
            const auto n = static_cast<uint32_t>(std::min<size_t>(kRefractionQuadsPerStrip, records.size() - uiFrom));
            const uint32_t N = 6 * n - 2;
            VnPrimReservation r;
            const int iOk = bTwoSets
                                ? pPrims->ReserveVertices2Uv(pDraw, VN_PRIM_TRIANGLESTRIP, N, N, r, VN_RL_REFRACTION)
                                : pPrims->ReserveVertices(pDraw, VN_PRIM_TRIANGLESTRIP, N, N, r, VN_RL_REFRACTION);
            VnPrimDataPosCol* h = r.m_pHolder;
            if (!iOk || !h || !h->m_apUvs[0] || (bTwoSets && !h->m_apUvs[1])) return;
            float* pTiles = h->m_apUvs[bTwoSets ? 1 - uiScreenSet : 0];
            float* pScreen = bTwoSets ? h->m_apUvs[uiScreenSet] : nullptr;
            uint32_t uiWritten = 0;
            auto put = [&](const VnVector4& pos, uint32_t uiColour, float u, float v, float su, float sv) {
                const uint32_t k = r.m_uiFirstVertex + uiWritten;
                h->m_pPositions[k] = VnVector4{pos.x, pos.y, pos.z, 0.0f};
                h->m_pColours[k] = uiColour;
                pTiles[2 * k] = u;
                pTiles[2 * k + 1] = v;
                if (pScreen) {
                    pScreen[2 * k] = su;
                    pScreen[2 * k + 1] = sv;
                }
                h->m_pIndices[r.m_uiFirstIndex + uiWritten] = static_cast<uint16_t>(k);
                ++uiWritten;
            };
            NodeDraw nd;
            for (uint32_t q = 0; q < n; ++q) {
                const VnBasicParticle& p = *m_Pool.GetAt(records[uiFrom + q]);
                Prepare(nd, p.m_pNode);
                const bool bShown = p.GetState() != VN_PARTICLE_DEAD && p.IsDrawn();
                uint32_t uiColour = !bShown     ? 0u
                                    : nd.bPlain ? p.m_uiColour
                                                : VnParticleModulateColour(p.m_uiColour, nd.vAdd, nd.vMul);
                const VnVector4 c = DrawnCentre(p.m_vPosition, bSystemSpace, systemWorld, nd.vTranslation);
                VnVector4 vR, vU;
                VnParticleHalfAxes(nd.pDef->m_uiRenderLockAxis, p.m_vScale, p.m_fSpin, p.m_vVelocity, c, frame, vR, vU);
                const VnVector4 corner[4] = {c + vR + vU, c - vR + vU, c + vR - vU, c - vR - vU};
                // The sample points lie k of the way from each corner to the centre.
                const float k = p.m_vScale.z;
                float su[4], sv[4];
                for (int j = 0; j < 4; ++j) {
                    const VnVector4 s = corner[j] + (c - corner[j]) * k;
                    VnVector4 clip;
                    VnVector4::MulMatrix(clip, VnVector4(s.x, s.y, s.z, 1.0f), viewProjection);
                    // Divided by w: a point at or behind the eye has no place
                    // on the screen, and its quad is not shown.
                    if (!(clip.w > VN_PARTICLE_EPSILON)) {
                        uiColour = 0;
                        su[j] = sv[j] = 0.5f;
                        continue;
                    }
                    su[j] = (clip.x / clip.w + 1.0f) * 0.5f;
                    sv[j] = (clip.y / clip.w + 1.0f) * 0.5f;
                    if (!(p.m_uiFlags & VN_PARTICLE_FLIP_V)) sv[j] = 1.0f - sv[j];
                    if (p.m_uiFlags & VN_PARTICLE_FLIP_U) su[j] = 1.0f - su[j];
                }
                const float afU[4] = {p.m_fU0, p.m_fU1, p.m_fU0, p.m_fU1};
                const float afV[4] = {p.m_fV0, p.m_fV0, p.m_fV1, p.m_fV1};
                if (q > 0) put(corner[0], uiColour, afU[0], afV[0], su[0], sv[0]);
                for (int j = 0; j < 4; ++j) put(corner[j], uiColour, afU[j], afV[j], su[j], sv[j]);
                if (q + 1 < n) put(corner[3], uiColour, afU[3], afV[3], su[3], sv[3]);
            }
            pPrims->Commit(r, N, N - 2, static_cast<int32_t>(N));
        }
    }
}

// --- Single material ---------------------------------------------------------------------

void VnSingleMatParticleRenderer::UpdateParticles(VnSgParticleSystemNode* pSystem)
{
    BasicLookup look;
    UpdateBasicPool(m_Pool, pSystem, look, true);
}

// --- Death trigger -------------------------------------------------------------------------

void VnDeathTriggerParticleRenderer::UpdateParticles(VnSgParticleSystemNode* pSystem)
{
    BasicLookup look;
    UpdateBasicPool(m_Pool, pSystem, look, false, [](VnBasicParticle& p) {
        if (p.m_pNode && p.m_pNode->IsKindOf(VnSgDeathTriggerParticleNode::ms_pTypeRecord))
            static_cast<VnSgDeathTriggerParticleNode*>(p.m_pNode)->OnParticleDied(p);
    });
}

// --- Tracer ---------------------------------------------------------------------------------

void VnTracerParticleRenderer::UpdateParticles(VnSgParticleSystemNode* pSystem)
{
    if (VnParticlesClockPaused() || !pSystem) return;
    const float dt = pSystem->GetSimulationDeltaTime();
    TracerLookup look;
    // The history steps for records of every state, before their update.
    for (uint32_t i = 0; i < m_Pool.GetCount(); ++i) {
        VnTracerParticle& p = *m_Pool.GetAt(i);
        if (look.Look(p)) {
            p.m_fHistoryTimer += dt;
            if (p.m_fHistoryTimer >= (m_b2D ? 0.001f : look.pDef->m_fHistStepLength)) {
                p.m_fHistoryTimer = 0.0f;
                for (int k = 4; k > 0; --k) p.m_avHistory[k] = p.m_avHistory[k - 1];
                p.m_avHistory[0] = VnVector4{p.m_vPosition.x, p.m_vPosition.y, p.m_vPosition.z, 0.0f};
            }
        }
    }
    UpdateBasicPool(m_Pool, pSystem, look);
}

void VnTracerParticleRenderer::RenderParticles()
{
    VnParticleQuadFrame frame;
    VnParticleQuadWriter* pWriter = BeginQuadPass(m_pSystem, m_Pool.GetCount(), frame);
    if (!pWriter) return;
    VnParticleQuadWriter& writer = *pWriter;
    static const VnVector4 s_vZ{0.0f, 0.0f, 1.0f, 0.0f};
    auto unit = [](const VnVector4& v) {
        const VnVector4 f{v.x, v.y, v.z, 0.0f};
        const float l = std::sqrt(f.LengthSq3());
        return l > VN_PARTICLE_EPSILON ? f * (1.0f / l) : f;
    };
    NodeDraw nd;
    const uint32_t n = m_Pool.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        const VnTracerParticle& p = *m_Pool.GetAt(i);
        if (p.GetState() == VN_PARTICLE_DEAD || !p.IsDrawn()) continue;
        nd.LookUp(p.m_pNode);
        if (!nd.bUsable || !nd.pDef->IsKindOf(VnDefTracerParticleNode::ms_pTypeRecord)) continue;
        const auto* pDef = static_cast<const VnDefTracerParticleNode*>(nd.pDef);
        const uint32_t uiColour = nd.bPlain ? p.m_uiColour : VnParticleModulateColour(p.m_uiColour, nd.vAdd, nd.vMul);
        const float s = p.m_vScale.x;
        // The 2D tracer widens within the XY plane whatever the camera does.
        const VnVector4 e = m_b2D ? s_vZ : unit(p.m_vPosition - frame.vCameraPosition);
        const VnVector4* H = p.m_avHistory;
        const VnVector4 d0 = unit(H[0] - p.m_vPosition);
        const VnVector4 d6 = unit(H[4] - H[3]);
        const VnVector4 aPoint[8] = {p.m_vPosition - d0 * s, p.m_vPosition, H[0], H[1], H[2], H[3], H[4],
                                     H[4] + d6 * s};
        const VnVector4 aDir[8] = {d0, d0, unit(H[1] - H[0]), unit(H[2] - H[1]), unit(H[3] - H[2]), unit(H[4] - H[3]),
                                   d6, d6};
        static const float s_afTaper[8] = {1.0f, 1.0f, 0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.375f};
        static const float s_afTaper2D[8] = {1.0f, 1.0f, 0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.0f};
        static const float s_afV2D[8] = {1.0f, 0.5f, 0.4375f, 0.375f, 0.3125f, 0.25f, 0.0625f, 0.0f};
        const float V0 = p.m_fV0, V1 = p.m_fV1, R = std::fabs(V1 - V0), Vm = V0 + 0.5f * R;
        // Mode 0 samples the body at the middle; every other mode runs V along it as mode 1.
        const bool bMode1 = pDef->m_uiTracerUvMode != 0;
        float aV[8];
        aV[0] = V0;
        aV[1] = Vm;
        for (int k = 2; k < 7; ++k) aV[k] = bMode1 ? Vm + static_cast<float>(k - 1) / 16.0f * R : Vm;
        aV[7] = V1;
        if (m_b2D) {
            for (int k = 0; k < 8; ++k) aV[k] = bMode1 || k == 0 || k == 7 ? s_afV2D[k] : 0.5f;
        }
        VnVector4 aLeft[8], aRight[8];
        for (int k = 0; k < 8; ++k) {
            const float t = pDef->m_uiTracerTaper ? (m_b2D ? s_afTaper2D[k] : s_afTaper[k]) : 1.0f;
            const VnVector4 w = unit(aDir[k].Cross3(e)) * (s * t);
            aLeft[k] = aPoint[k] - w;
            aRight[k] = aPoint[k] + w;
            aLeft[k].w = aRight[k].w = 0.0f;
        }
        const bool bFlipU = (p.m_uiFlags & VN_PARTICLE_FLIP_U) != 0;
        const bool bFlipV = (p.m_uiFlags & VN_PARTICLE_FLIP_V) != 0;
        const float fU0 = m_b2D ? 0.0f : p.m_fU0, fU1 = m_b2D ? 1.0f : p.m_fU1;
        const float u0 = bFlipU ? 1.0f - fU0 : fU0;
        const float u1 = bFlipU ? 1.0f - fU1 : fU1;
        // The ribbon's seven segments as quads (pair k, pair k + 1).
        for (int k = 0; k < 7; ++k) {
            VnVector4* pPos;
            uint32_t* pCol;
            float* pUv;
            if (!writer.Add(nd.pMaterial, nd.iList, 7 * (n - i) - k, pPos, pCol, pUv)) return;
            pPos[0] = aLeft[k];
            pPos[1] = aRight[k];
            pPos[2] = aLeft[k + 1];
            pPos[3] = aRight[k + 1];
            pCol[0] = pCol[1] = pCol[2] = pCol[3] = uiColour;
            const float va = bFlipV ? 1.0f - aV[k] : aV[k];
            const float vb = bFlipV ? 1.0f - aV[k + 1] : aV[k + 1];
            const float afUv[8] = {u0, va, u1, va, u0, vb, u1, vb};
            for (int q = 0; q < 8; ++q) pUv[q] = afUv[q];
        }
    }
}

// --- Orientated ----------------------------------------------------------------------------

void VnOrientatedParticleRenderer::UpdateParticles(VnSgParticleSystemNode* pSystem)
{
    BasicLookup look;
    VnParticleUpdate::BasicNodeStep step;
    UpdateWithDefinition(
        m_Pool, pSystem, look,
        [&](VnOrientatedParticle& p, const BasicLookup& l, float dt) {
            if (l.pNode != step.pNode) step.Prepare(*l.pNode, *l.pDef, pSystem, dt);
            VnParticleUpdate::BasicAlive(p, step);
            const VnQuaternion& q = p.m_qAngularVelocity;
            if (q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 0.0f) return;
            const float f = p.m_fSpinRate * dt;
            const float fSign = q.w < 0.0f ? -1.0f : 1.0f;
            VnQuaternion step{f * fSign * q.x, f * fSign * q.y, f * fSign * q.z, 1.0f + f * (fSign * q.w - 1.0f)};
            const float fSq = step.Dot(step);
            if (fSq >= VN_PARTICLE_TINY_SQUARE) {
                const float k = 1.0f / std::sqrt(fSq);
                step = {step.x * k, step.y * k, step.z * k, step.w * k};
            }
            // Normalised too: a start rotation about an axis not of length 1 is not a rotation yet.
            p.m_qOrientation = VnQuaternionProduct(p.m_qOrientation, step);
            const float fOriSq = p.m_qOrientation.Dot(p.m_qOrientation);
            if (fOriSq >= VN_PARTICLE_TINY_SQUARE) {
                const float k = 1.0f / std::sqrt(fOriSq);
                p.m_qOrientation = {p.m_qOrientation.x * k, p.m_qOrientation.y * k, p.m_qOrientation.z * k,
                                    p.m_qOrientation.w * k};
            }
        },
        [&](VnOrientatedParticle& p, const BasicLookup& l, float dt) {
            if (l.pNode != step.pNode) step.Prepare(*l.pNode, *l.pDef, pSystem, dt);
            VnParticleUpdate::BasicDying(p, step);
            // While dying the node only fades with the particle.
            SpawnedColour(p);
        },
        [](VnOrientatedParticle& p) { p.m_pSpawnedNode.Release(); });
    // The carried nodes follow their particles: scale, orientation and place
    // written into both frame buffers, the colour as their multiplier.
    for (uint32_t i = 0; i < m_Pool.GetCount(); ++i) {
        VnOrientatedParticle& p = *m_Pool.GetAt(i);
        auto* pNode = VnNodeAs<VnSgTransformNode>(p.m_pSpawnedNode.Get());
        if (!pNode || p.GetState() != VN_PARTICLE_ALIVE) continue;
        VnMatrix44 m;
        p.m_qOrientation.ToMatrix4(m);
        m.vRowX = m.vRowX * p.m_vScale.x;
        m.vRowY = m.vRowY * p.m_vScale.y;
        m.vRowZ = m.vRowZ * p.m_vScale.z;
        m.vTran = VnVector4{p.m_vPosition.x, p.m_vPosition.y, p.m_vPosition.z, 1.0f};
        pNode->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) = m;
        pNode->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
        pNode->SyncWorldMatrixBuffers();
        SpawnedColour(p);
    }
}

void VnOrientatedParticleRenderer::SpawnedColour(VnOrientatedParticle& p)
{
    auto* pRender = VnNodeAs<VnSgRenderNode>(p.m_pSpawnedNode.Get());
    if (!pRender) return;
    const uint32_t c = p.m_uiColour;
    pRender->m_Colours.ColourMul =
        VnVector4{static_cast<float>((c >> 16) & 0xFFu) / 255.0f, static_cast<float>((c >> 8) & 0xFFu) / 255.0f,
                  static_cast<float>(c & 0xFFu) / 255.0f, static_cast<float>(c >> 24) / 255.0f};
}

void VnOrientatedParticleRenderer::RenderCarriedNodes()
{
    // A carried node is drawn whatever its particle's state (it fades as the particle dies).
    for (uint32_t i = 0; i < m_Pool.GetCount(); ++i)
        if (VnNodeBase* pNode = m_Pool.GetAt(i)->m_pSpawnedNode.Get()) pNode->Render();
}

void VnOrientatedParticleRenderer::RenderParticles()
{
    VnParticleQuadFrame frame;
    VnParticleQuadWriter* pWriter = BeginQuadPass(m_pSystem, m_Pool.GetCount(), frame);
    if (!pWriter) return;
    VnParticleQuadWriter& writer = *pWriter;
    const bool bSystemSpace = m_pSystem->IsSystemSpace();
    const VnMatrix44& systemWorld = m_pSystem->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    NodeDraw nd;
    const uint32_t n = m_Pool.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        const VnOrientatedParticle& p = *m_Pool.GetAt(i);
        // A particle carrying a node draws no quad (RenderCarriedNodes draws the node).
        if (p.m_pSpawnedNode) continue;
        if (p.GetState() == VN_PARTICLE_DEAD || !p.IsDrawn()) continue;
        nd.LookUp(p.m_pNode);
        if (!nd.bUsable) continue;
        const VnVector4 c = DrawnCentre(p.m_vPosition, bSystemSpace, systemWorld, nd.vTranslation);
        VnMatrix44 m;
        p.m_qOrientation.ToMatrix4(m);
        const VnVector4 r = m.vRowX * p.m_vScale.x;
        const VnVector4 u = m.vRowY * p.m_vScale.y;
        const uint32_t uiColour = nd.bPlain ? p.m_uiColour : VnParticleModulateColour(p.m_uiColour, nd.vAdd, nd.vMul);
        VnVector4* pPos;
        uint32_t* pCol;
        float* pUv;
        if (!writer.Add(nd.pMaterial, nd.iList, n - i, pPos, pCol, pUv)) return;
        pPos[0] = c - r - u;
        pPos[1] = c + r - u;
        pPos[2] = c - r + u;
        pPos[3] = c + r + u;
        pPos[0].w = pPos[1].w = pPos[2].w = pPos[3].w = 0.0f;
        pCol[0] = pCol[1] = pCol[2] = pCol[3] = uiColour;
        const float afUv[8] = {p.m_fU1, p.m_fV0, p.m_fU0, p.m_fV0, p.m_fU1, p.m_fV1, p.m_fU0, p.m_fV1};
        for (int k = 0; k < 8; ++k) pUv[k] = afUv[k];
    }
}

void VnOrientatedParticleRenderer::DebugRenderParticles()
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (!pDebug) return;
    for (uint32_t i = 0; i < m_Pool.GetCount(); ++i) {
        const VnOrientatedParticle& p = *m_Pool.GetAt(i);
        VnMatrix44 m;
        p.m_qOrientation.ToMatrix4(m);
        m.vTran = VnVector4{p.m_vPosition.x, p.m_vPosition.y, p.m_vPosition.z, 1.0f};
        pDebug->SetTransform(m);
        pDebug->DrawCross(0x40FFFF00u, VnVector4{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f);
        pDebug->ResetTransform();
        pDebug->DrawLine(0xFFFF0000u, p.m_vPosition, p.m_vPosition + p.m_vVelocity * 0.05f, nullptr);
    }
}
