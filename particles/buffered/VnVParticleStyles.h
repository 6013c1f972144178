// Buffered particle styles: what the particles of a buffered system look like
// and how they change over their life. Style instances sit under buffered
// emitters; when an emitter emits, each of its styles allocates particles in
// its render buffer and initialises them. Every instance of one definition
// under a system shares one simulator set, so the definition's values drive
// the simulation of all of them.
#pragma once

#include <cstdint>

#include "core/containers/Vn_TArray.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnSgNode.h"
#include "particles/buffered/VParticleRenderBuffer.h"

class VnSgVParticleEmitterNode;
class VnSgVParticleStyleBase;
class VnSgVParticleStyleStandard;
class VnSgVParticleStyle3D;
class VnSgVParticleStyleFixedBuffer;
class VnSgVParticleStyleFixedBuffer3D;

// "AlphaFade" and "ScaleFade".
enum VnVParticleFade : uint32_t
{
    VN_VPARTICLE_FADE_NONE = 0,
    VN_VPARTICLE_FADE_OUT = 1,
    VN_VPARTICLE_FADE_IN = 2,
    VN_VPARTICLE_FADE_INOUT = 3,
    VN_VPARTICLE_FADE_OUTIN = 4,
};

// "TexTilesMode".
enum VnVParticleTileMode : uint32_t
{
    VN_VPARTICLE_TILES_STATIC = 0,
    VN_VPARTICLE_TILES_RANDOM = 1,
    VN_VPARTICLE_TILES_ANIMATE = 2,
};

// The largest "TexTilesDim" whose table is built: 64 x 64 tiles already give
// tiles of one texel on a 64-texel texture; 4096 would ask for 16.7 million.
inline constexpr uint32_t VN_VPARTICLE_MAX_TILE_DIM = 64;

class VnDefVParticleStyleBase : public VnDefInstanceOf<VnSgVParticleStyleBase, VnDefNode>
{
    VN_DECLARE_TYPE(VnDefVParticleStyleBase)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    float LifeMin = 1.0f;
    float LifeMax = 1.0f;
};

class VnDefVParticleStyleStandard : public VnDefInstanceOf<VnSgVParticleStyleStandard, VnDefVParticleStyleBase>
{
    VN_DECLARE_TYPE(VnDefVParticleStyleStandard)

public:
    VnDefVParticleStyleStandard();
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Checks the referenced nodes' kinds and rebuilds the tile table.
    int Reset() override;

    // The colour ramp's value at t (the multi-point vector form), or false when it has none.
    bool ColourRampAt(float t, VnVector4& out) const;
    // The scale ramp's scalar value at t, or false when there is none.
    bool ScaleRampAt(float t, float& out) const;
    // Tile i's rectangle; the zero rectangle past the table.
    VnVector4 Tile(uint32_t i) const { return i < m_Tiles.GetCount() ? m_Tiles[i] : VnVector4(0, 0, 0, 0); }
    uint32_t GetTileCount() const { return m_Tiles.GetCount(); }
    void BuildTiles();

    VnNodeRef ReferenceMaterial;
    uint32_t LitParticles = 0;
    uint32_t AlphaFade = VN_VPARTICLE_FADE_NONE;
    VnNodeRef AttachColourRamp;
    uint32_t LockColourRand = 1;
    VnVector4 ColourMin{1, 1, 1, 1};
    VnVector4 ColourMax{1, 1, 1, 1};
    uint32_t ColourLifetime = 0;
    uint32_t ScaleFade = VN_VPARTICLE_FADE_NONE;
    VnNodeRef AttachScaleRamp;
    uint32_t LockScaleRand = 1;
    VnVector4 ScaleMin{1, 1, 1, 1};
    VnVector4 ScaleMax{1, 1, 1, 1};
    VnVector4 ScalePerS{0, 0, 0, 0};
    VnVector4 PosRotOffset{0, 0, 0, 0};
    float AccMin = 0.0f;
    float AccMax = 0.0f;
    uint32_t TexTilesDim = 1;
    uint32_t TexTilesMode = VN_VPARTICLE_TILES_STATIC;
    uint32_t TexTilesArg = 0;

private:
    Vn_TArray<VnVector4> m_Tiles{1};
};

class VnDefVParticleStyle3D : public VnDefInstanceOf<VnSgVParticleStyle3D, VnDefVParticleStyleStandard>
{
    VN_DECLARE_TYPE(VnDefVParticleStyle3D)
};

class VnDefVParticleStyleFixedBuffer
    : public VnDefInstanceOf<VnSgVParticleStyleFixedBuffer, VnDefVParticleStyleStandard>
{
    VN_DECLARE_TYPE(VnDefVParticleStyleFixedBuffer)
};

class VnDefVParticleStyleFixedBuffer3D
    : public VnDefInstanceOf<VnSgVParticleStyleFixedBuffer3D, VnDefVParticleStyleStandard>
{
    VN_DECLARE_TYPE(VnDefVParticleStyleFixedBuffer3D)
};

class VnSgVParticleStyleBase : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgVParticleStyleBase)

public:
    ~VnSgVParticleStyleBase() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Detaches, then the instance clean-up.
    void Cleanup() override;
    // Attaches to the nearest emitter at or above the new parent.
    void SetParent(VnSgNode* pParent) override;

    virtual void SpawnParticles(uint32_t, VnSgVParticleEmitterNode*, float) {}
    // Leaves the render buffer and the emitter.
    virtual void Detach();
    // The render buffer went away: forget it.
    virtual void OnRenderBufferLost();
    virtual int32_t GetRenderBufferClass() const { return VN_VPARTICLE_CLASS_NONE; }
    virtual VnNodeBase* GetMaterial() const { return nullptr; }

    // Asks the emitter's system for the render buffer of (class, material) and binds to it.
    void AttachRenderBuffer();
    // Leaves the render buffer and attaches again (a changed material after a reset).
    void RebindRenderBuffer();

    VnSgVParticleEmitterNode* GetEmitter() const { return m_pEmitter; }
    VParticleRenderBuffer* GetRenderBuffer() const { return m_pRenderBuffer; }
    int32_t GetSetIndex() const { return m_iSetIndex; }
    // Only the emitter's clean-up calls this (it already left the emitter's list).
    void ForgetEmitter() { m_pEmitter = nullptr; }

    float LifeMul = 1.0f;

protected:
    VnSgVParticleEmitterNode* m_pEmitter = nullptr;
    VParticleRenderBuffer* m_pRenderBuffer = nullptr;
    int32_t m_iSetIndex = -1;
};

class VnSgVParticleStyleStandard : public VnSgVParticleStyleBase
{
    VN_DECLARE_TYPE(VnSgVParticleStyleStandard)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void PostReset() override { RebindRenderBuffer(); }
    void DebugRender() override {}
    // Into a fixed buffer's ring in pieces, so that each allocation is one contiguous range; else in one run.
    void SpawnParticles(uint32_t uiCount, VnSgVParticleEmitterNode* pEmitter, float fFrameTime) override;
    int32_t GetRenderBufferClass() const override { return VN_VPARTICLE_CLASS_STANDARD; }
    VnNodeBase* GetMaterial() const override;

    float ScaleMul = 1.0f;
    VnVector4 ColourMul{1, 1, 1, 1};

protected:
    // One contiguous spawn of uiCount particles.
    void SpawnRun(uint32_t uiCount, VnSgVParticleEmitterNode* pEmitter, float fFrameTime);
    bool Uses3DMaterial() const;
};

// The other styles are the standard one drawn by another class of render buffer.
template <VnVParticleBufferClass eClass>
class VnSgVParticleStyleOfClass : public VnSgVParticleStyleStandard
{
public:
    int32_t GetRenderBufferClass() const override { return eClass; }
};

class VnSgVParticleStyle3D : public VnSgVParticleStyleOfClass<VN_VPARTICLE_CLASS_3D>
{
    VN_DECLARE_TYPE(VnSgVParticleStyle3D)
};

class VnSgVParticleStyleFixedBuffer : public VnSgVParticleStyleOfClass<VN_VPARTICLE_CLASS_FIXED>
{
    VN_DECLARE_TYPE(VnSgVParticleStyleFixedBuffer)
};

class VnSgVParticleStyleFixedBuffer3D : public VnSgVParticleStyleOfClass<VN_VPARTICLE_CLASS_FIXED3D>
{
    VN_DECLARE_TYPE(VnSgVParticleStyleFixedBuffer3D)
};
