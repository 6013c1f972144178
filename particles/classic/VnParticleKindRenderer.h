// Kind renderers and particle pools. One renderer per particle kind and per
// particle system owns the kind's records (VnParticlePool), runs their
// per-frame update and writes them out as quads. One prototype per kind sits
// in the global VnParticleKindRendererList, in registration order (the kind's
// index); a system clones every prototype into its own list.
//
// Records live in one block per pool, reached through a pointer table, so a
// removal is a swap in the table and no record moves except when the pool
// grows. A record's table position is kept in 16 bits, so a pool holds at most
// VN_PARTICLE_POOL_LIMIT records; spawns past that are refused.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "core/containers/Vn_TArray.h"
#include "core/log/VnLog.h"
#include "core/maths/VnMatrix44.h"
#include "particles/classic/VnParticleNodes.h"
#include "particles/classic/VnParticleRecord.h"

class VnParticleManager;
class VnSgParticleNodeBase;
class VnSgParticleSystemNode;

template <class T>
class VnParticlePool
{
public:
    explicit VnParticlePool(uint32_t uiGrowStep = 16) : m_uiGrowStep(uiGrowStep) {}
    VnParticlePool(const VnParticlePool&) = delete;
    VnParticlePool& operator=(const VnParticlePool&) = delete;

    uint32_t GetCount() const { return m_uiCount; }
    uint32_t GetCapacity() const { return m_uiCapacity; }
    uint32_t GetGrowStep() const { return m_uiGrowStep; }
    T* GetAt(uint32_t i) const { return m_ppTable[i]; }
    // The pointer table: GetAt(i) is GetTable()[i] (valid until the pool grows or clears).
    T* const* GetTable() const { return m_ppTable.get(); }

    // The next free record with its index bits set, growing when full; null
    // at the limit of the index bits (or when no memory can be had).
    T* Allocate()
    {
        if (m_uiCount == m_uiCapacity && !Grow()) return nullptr;
        T* p = m_ppTable[m_uiCount];
        p->SetIndex(m_uiCount);
        ++m_uiCount;
        return p;
    }
    // Swaps position i with the last and drops the last.
    void Remove(uint32_t i)
    {
        const uint32_t uiLast = m_uiCount - 1;
        T* p = m_ppTable[i];
        m_ppTable[i] = m_ppTable[uiLast];
        m_ppTable[uiLast] = p;
        m_uiCount = uiLast;
        if (i < uiLast) m_ppTable[i]->SetIndex(i);
    }
    // Empties the pool and frees its storage (grow step back to its start).
    void Clear(uint32_t uiGrowStep = 16)
    {
        m_pStorage.reset();
        m_ppTable.reset();
        m_uiCount = m_uiCapacity = 0;
        m_uiGrowStep = uiGrowStep;
    }

private:
    bool Grow()
    {
        uint64_t uiNew = static_cast<uint64_t>(m_uiCapacity) + m_uiGrowStep;
        if (uiNew > VN_PARTICLE_POOL_LIMIT) uiNew = VN_PARTICLE_POOL_LIMIT;
        if (uiNew <= m_uiCapacity) return false;
        const uint32_t n = static_cast<uint32_t>(uiNew);
        std::unique_ptr<T[]> storage(new (std::nothrow) T[n]);
        std::unique_ptr<T*[]> table(new (std::nothrow) T*[n]);
        if (!storage || !table) return false;
        // Each existing table entry keeps its slot in the new block, contents copied.
        for (uint32_t i = 0; i < m_uiCapacity; ++i) {
            const size_t uiSlot = static_cast<size_t>(m_ppTable[i] - m_pStorage.get());
            storage[uiSlot] = *m_ppTable[i];
            table[i] = &storage[uiSlot];
        }
        for (uint32_t i = m_uiCapacity; i < n; ++i) table[i] = &storage[i];
        m_pStorage = std::move(storage);
        m_ppTable = std::move(table);
        m_uiCapacity = n;
        m_uiGrowStep = n / 2 + 1;
        return true;
    }

    uint32_t m_uiCount = 0;
    uint32_t m_uiCapacity = 0;
    uint32_t m_uiGrowStep = 16;
    std::unique_ptr<T[]> m_pStorage;
    std::unique_ptr<T*[]> m_ppTable;
};

class ParticleKindRenderer
{
public:
    virtual ~ParticleKindRenderer() = default;
    virtual void UpdateParticles(VnSgParticleSystemNode* pSystem) = 0;
    virtual void RenderParticles() = 0;
    // The scene nodes the particles carry, drawn from the system's own Render
    // in the scene walk (under the walk's lights), even when the quads wait.
    virtual void RenderCarriedNodes() {}
    virtual void DebugRenderParticles() {}
    virtual int ResetParticles() = 0;
    virtual ParticleKindRenderer* CreateForSystem(int32_t iHint, uint32_t uiGrowStep) const = 0;
    // A fresh record (state untouched from its last use), or null when the pool is full.
    virtual VnParticle* NewParticle() = 0;
    virtual void RemoveParticle(uint32_t uiIndex) = 0;
    virtual void ClearParticles() = 0;

    // --- our own: pool access for bounds, tests and clean-up ---
    virtual uint32_t GetParticleCount() const = 0;
    virtual VnParticle* GetParticle(uint32_t uiIndex) const = 0;
    virtual uint32_t GetPoolCapacity() const = 0;
    virtual uint32_t GetPoolGrowStep() const = 0;
    // Removes every record of the node at once (its live count falls with them).
    void RemoveParticlesOf(const VnSgParticleNodeBase* pNode);

    VnSgParticleSystemNode* m_pSystem = nullptr;

protected:
    // Says once per renderer that a pool refused a spawn.
    VnLogOnce m_Refusals;
};

// The prototypes, in kind order: a prototype sits at the index its class
// names (kKind), so the nodes' kinds and the renderers cannot drift apart.
class VnParticleKindRendererList
{
public:
    // Takes a prototype (owned) at its kind index. Refused, with an error in
    // the log, when the index is negative or already taken: the list is left
    // as it was.
    static bool Register(int32_t iKind, std::unique_ptr<ParticleKindRenderer> prototype);
    template <class TKind>
    static bool Register()
    {
        return Register(TKind::kKind, std::make_unique<TKind>());
    }
    // One past the highest kind registered.
    static uint32_t GetCount();
    // Null for a kind with no prototype.
    static const ParticleKindRenderer* Get(uint32_t uiKind);
    // Every kind below GetCount() has its prototype (no gap left by a kind
    // whose renderer was never registered).
    static bool IsWhole();
    // Destroys every prototype (shutdown, and tests building a fresh registry).
    static void Clear();
};

// The record types of the kinds of this file.
class VnStaticParticleRenderer;
class VnBasicParticleRenderer;

// The shared part of a kind's renderer: the pool of its record type.
template <class T>
class VnParticleKindRendererOf : public ParticleKindRenderer
{
public:
    explicit VnParticleKindRendererOf(uint32_t uiGrowStep = 16) : m_Pool(uiGrowStep) {}

    int ResetParticles() override
    {
        m_Pool.Clear();
        return 1;
    }
    void ClearParticles() override { m_Pool.Clear(); }
    VnParticle* NewParticle() override
    {
        T* p = m_Pool.Allocate();
        if (!p)
            m_Refusals.Log(1, "particles: a pool reached %u records; further spawns refused", VN_PARTICLE_POOL_LIMIT);
        return p;
    }
    void RemoveParticle(uint32_t uiIndex) override
    {
        if (uiIndex < m_Pool.GetCount()) m_Pool.Remove(uiIndex);
    }
    uint32_t GetParticleCount() const override { return m_Pool.GetCount(); }
    VnParticle* GetParticle(uint32_t uiIndex) const override { return m_Pool.GetAt(uiIndex); }
    uint32_t GetPoolCapacity() const override { return m_Pool.GetCapacity(); }
    uint32_t GetPoolGrowStep() const override { return m_Pool.GetGrowStep(); }

    VnParticlePool<T> m_Pool;
};

// What one pass of quad output needs of the frame: the camera rows, the
// window's switches and where the quads go.
struct VnParticleQuadFrame
{
    VnVector4 vRight{1.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 vUp{0.0f, 1.0f, 0.0f, 0.0f};
    VnVector4 vCameraPosition{0.0f, 0.0f, 0.0f, 0.0f};
    // False when the current window hides particles.
    bool bDraw = true;
};

// Reads the current window and camera.
VnParticleQuadFrame VnGetParticleQuadFrame();
// The half-axes of a quad by lock-axis mode (theta the spin, v the velocity,
// C the centre); writes R' and U'.
void VnParticleHalfAxes(uint32_t uiMode, const VnVector4& scale, float fSpin, const VnVector4& velocity,
                        const VnVector4& centre, const VnParticleQuadFrame& frame, VnVector4& outR, VnVector4& outU);
// The colour word: the instance's ColourAdd + ColourMul x (byte / 255), clamped, ARGB.
uint32_t VnParticleModulateColour(uint32_t uiColour, const VnVector4& add, const VnVector4& mul);

// What every kind's renderer class states once: its kind index, the one of
// its node class TNode, and that each system gets a renderer of the kind's own
// class TSelf (a kind extending another, TBase, would otherwise hand systems
// its parent's renderer).
template <class TSelf, class TNode, class TBase>
class VnParticleRendererFor : public TBase
{
public:
    static constexpr int32_t kKind = TNode::kKind;
    using TBase::TBase;
    ParticleKindRenderer* CreateForSystem(int32_t, uint32_t uiGrowStep) const override { return new TSelf(uiGrowStep); }
};

class VnStaticParticleRenderer : public VnParticleRendererFor<VnStaticParticleRenderer, VnSgStaticParticleNode,
                                                              VnParticleKindRendererOf<VnParticle>>
{
public:
    using VnParticleRendererFor::VnParticleRendererFor;
    void UpdateParticles(VnSgParticleSystemNode* pSystem) override;
    void RenderParticles() override;
    void DebugRenderParticles() override;
};

class VnBasicParticleRenderer : public VnParticleRendererFor<VnBasicParticleRenderer, VnSgBasicParticleNode,
                                                             VnParticleKindRendererOf<VnBasicParticle>>
{
public:
    using VnParticleRendererFor::VnParticleRendererFor;
    void UpdateParticles(VnSgParticleSystemNode* pSystem) override;
    void RenderParticles() override;
    void DebugRenderParticles() override;
};

// A kind on Basic records (TKind, the kind itself; TNode, its node class)
// that draws no debug view.
template <class TKind, class TNode>
class VnBasicKindOf : public VnParticleRendererFor<TKind, TNode, VnBasicParticleRenderer>
{
public:
    using VnParticleRendererFor<TKind, TNode, VnBasicParticleRenderer>::VnParticleRendererFor;
    void DebugRenderParticles() override {}
};

// The lit kind: Basic records and updates; quads batched by material, drawn
// with the material's lighting.
class VnLitParticleRenderer : public VnBasicKindOf<VnLitParticleRenderer, VnSgLitParticleNode>
{
public:
    using VnBasicKindOf::VnBasicKindOf;
    void RenderParticles() override;
};

// The refraction kind: Basic records and updates; the first 500 records of
// the pool drawn as one triangle strip a material on the refraction list,
// each vertex carrying its tile coordinates and the screen position of a
// point between its corner and the centre (the z scale says how far).
inline constexpr uint32_t VN_REFRACTION_MAX_DRAWN = 500;
class VnRefractionParticleRenderer : public VnBasicKindOf<VnRefractionParticleRenderer, VnSgRefractionParticleNode>
{
public:
    using VnBasicKindOf::VnBasicKindOf;
    void RenderParticles() override;
};

// The single-material kind: Basic records; the tile rule of its nodes.
class VnSingleMatParticleRenderer : public VnBasicKindOf<VnSingleMatParticleRenderer, VnSgBasicSingleMatParticleNode>
{
public:
    using VnBasicKindOf::VnBasicKindOf;
    void UpdateParticles(VnSgParticleSystemNode* pSystem) override;
};

// The death-trigger kind: a dead record triggers its node's trigger nodes before it is removed.
class VnDeathTriggerParticleRenderer
    : public VnBasicKindOf<VnDeathTriggerParticleRenderer, VnSgDeathTriggerParticleNode>
{
public:
    using VnBasicKindOf::VnBasicKindOf;
    void UpdateParticles(VnSgParticleSystemNode* pSystem) override;
};

// The tracer kind: Basic motion and a history sampled at the node's step;
// each particle drawn as a camera-facing ribbon of eight pairs of points.
class VnTracerParticleRenderer : public VnParticleRendererFor<VnTracerParticleRenderer, VnSgTracerParticleNode,
                                                              VnParticleKindRendererOf<VnTracerParticle>>
{
public:
    using VnParticleRendererFor::VnParticleRendererFor;
    void UpdateParticles(VnSgParticleSystemNode* pSystem) override;
    void RenderParticles() override;

protected:
    // The 2D tracer: samples every 0.001 s, widens in the XY plane, fixed uvs, tapers to a point.
    bool m_b2D = false;
};

// The 2D kind: Basic records simulated and never drawn.
class VnParticle2DRenderer : public VnBasicKindOf<VnParticle2DRenderer, VnSg2DParticleNode>
{
public:
    using VnBasicKindOf::VnBasicKindOf;
    void RenderParticles() override {}
};

class VnTracer2DParticleRenderer
    : public VnParticleRendererFor<VnTracer2DParticleRenderer, VnSg2DTracerParticleNode, VnTracerParticleRenderer>
{
public:
    explicit VnTracer2DParticleRenderer(uint32_t uiGrowStep = 16) : VnParticleRendererFor(uiGrowStep) { m_b2D = true; }
};

// The orientated kind: Basic motion; the orientation turns towards its
// angular velocity at the spin rate; quads lie in the orientation's XY plane.
class VnOrientatedParticleRenderer
    : public VnParticleRendererFor<VnOrientatedParticleRenderer, VnSgOrientatedParticleNode,
                                   VnParticleKindRendererOf<VnOrientatedParticle>>
{
public:
    using VnParticleRendererFor::VnParticleRendererFor;
    void UpdateParticles(VnSgParticleSystemNode* pSystem) override;
    void RenderParticles() override;
    void RenderCarriedNodes() override;
    void DebugRenderParticles() override;

    // A removed record lets its carried node go at once.
    void RemoveParticle(uint32_t uiIndex) override
    {
        if (uiIndex < m_Pool.GetCount()) m_Pool.GetAt(uiIndex)->m_pSpawnedNode.Release();
        VnParticleKindRendererOf::RemoveParticle(uiIndex);
    }

private:
    // The carried node's colour multiplier: the particle's colour bytes / 255.
    static void SpawnedColour(VnOrientatedParticle& p);
};
