// Buffered particle storage and simulation. A particle is the entry with the
// same index in every stream (one four-float vector per particle) of its
// simulator; every pass is one loop over whole streams. A pass that computes a
// role's new value from its old one writes into a scratch stream and swaps the
// two entries of the stream index table instead of copying.
//
// A render buffer groups the simulators of one (style class, material) pair
// under one system; inside it there is one simulator per style definition,
// and its position there is the set index that styles and emitters address
// particles by. A fixed simulator always holds 500 particles and reuses the
// oldest slots first (a ring); the growing ones append and remove by swapping
// with the last particle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "particles/buffered/VnVParticleBufferedEntityBatch.h"

class VnDefNode;
class VnNodeBase;
class VnSgVParticleSystemNode;
class VnSgVParticleForceBase;
class VnSgVParticleStyleBase;
class VnDefVParticleStyleStandard;
class VParticleRenderBuffer;

// Roles of the stream index table.
enum VnVParticleStreamRole : uint32_t
{
    VP_STREAM_POSITION = 0,   // x, y, z, rotation in turns
    VP_STREAM_VELOCITY = 1,   // x, y, z per second, rotation speed in turns per second
    VP_STREAM_LIFE = 2,       // age, normalised age, 1 / lifetime, lifetime (0 or less: never dies)
    VP_STREAM_COLOUR = 3,     // the colour drawn
    VP_STREAM_BASECOLOUR = 4, // the colour given at spawn
    VP_STREAM_SCALE = 5,      // half width, half height, z, acceleration factor
    VP_STREAM_BASESCALE = 6,  // the scale given at spawn
    VP_STREAM_TEXTILE = 7,    // u0, v0, u1, v1
    VP_STREAM_SCRATCH_A = 8,  // after an update: the quad's 2x2 rotation-scale
    VP_STREAM_SCRATCH_B = 9,  // working stream of the forces
    VP_STREAM_AXIS_U = 10,    // 3D styles: first axis of the quad plane
    VP_STREAM_AXIS_V = 11,    // 3D styles: second axis
    VP_STREAM_NORMAL = 12,    // 3D styles: the quad's normal
    VP_STREAM_ROLE_COUNT = 13,
};

inline constexpr uint32_t VN_VPARTICLE_STANDARD_STREAMS = 10;
inline constexpr uint32_t VN_VPARTICLE_3D_STREAMS = 13;
inline constexpr uint32_t VN_VPARTICLE_FIXED_COUNT = 500;
// A lifetime that never ends by age.
inline constexpr float VN_VPARTICLE_ENDLESS = 3.14e10f;

// The four render-buffer (and simulator) classes, in the order of the class table.
enum VnVParticleBufferClass : int32_t
{
    VN_VPARTICLE_CLASS_NONE = -1,
    VN_VPARTICLE_CLASS_STANDARD = 0,
    VN_VPARTICLE_CLASS_3D = 1,
    VN_VPARTICLE_CLASS_FIXED = 2,
    VN_VPARTICLE_CLASS_FIXED3D = 3,
    VN_VPARTICLE_CLASS_COUNT = 4,
};

// The streams of one simulator.
struct VParticleStreamSet
{
    VParticleStreamSet() = default;
    ~VParticleStreamSet() { Release(); }
    VParticleStreamSet(const VParticleStreamSet&) = delete;
    VParticleStreamSet& operator=(const VParticleStreamSet&) = delete;

    // New zero-filled streams of n entries holding the live ones, when the capacity is below n.
    void SetCapacity(uint32_t n);
    // Room for n more: grows by max(step, n); the step then becomes capacity / 2 + 1 (0xFFFF past 0x1FFFD).
    void EnsureRoom(uint32_t n);
    // At least k stream pointers; new streams are allocated (zeroed) when particles have capacity.
    void SetStreamCount(uint32_t k);
    // Frees every stream; stream count 0, grow step 1.
    void Release();

    uint32_t m_uiStreamCount = 0;
    uint32_t m_uiStreamCapacity = 0;
    uint32_t m_uiCount = 0;
    uint32_t m_uiCapacity = 0;
    VnVector4** m_ppStreams = nullptr;
    uint32_t m_uiGrowStep = 1;
};

class VParticleStyleSimulator;

// What the four-lane update does besides ageing, motion and the quad matrix, and its streams.
struct VParticleFourLaneWork
{
    uint32_t uiWork = 0; // colour over life (1), alpha fade (4), scale fade (8), scale per second (32)
    uint32_t uiAlphaFade = 0;
    uint32_t uiScaleFade = 0;
    bool bFadeCos = false;
    bool bBounds = false;
    float fTurnOffset = 0.0f;
    VnVector4 colourLo{0, 0, 0, 0};
    VnVector4 colourSpan{0, 0, 0, 0};
    VnVector4 perS{0, 0, 0, 0};
    VnVector4* pPos = nullptr;
    VnVector4* pVel = nullptr;
    VnVector4* pScale = nullptr;
    VnVector4* pQuad = nullptr;
    VnVector4* pLife = nullptr;
    VnVector4* pColour = nullptr;
    const VnVector4* pBase = nullptr;
    const VnVector4* pBaseScale = nullptr;
    VParticleStyleSimulator* pSim = nullptr;
    // Not null: the whole blocks' camera-facing quads go straight into these
    // batches (one per 500 particles; centres, colours and corner offsets,
    // with the box and reach of each), and no quad matrix is stored.
    VnVParticleBatchStreams* pBatches = nullptr;
    float fPivotX = 0.0f;
    float fPivotY = 0.0f;
    // With pBatches and an alpha fade: the base alphas kept apart (see
    // m_BaseAlpha), read in their place where known and kept where not.
    float* pBaseAlpha = nullptr;
};

// One simulator: the particles of every style instance of one definition
// under one render buffer.
class VParticleStyleSimulator
{
public:
    virtual ~VParticleStyleSimulator() = default;

    virtual void CreateStreams();
    virtual void Simulate(float fDt) { StandardUpdate(fDt); }
    // Writes the particles into batch entities from firstBatch on; answers how many it filled.
    virtual uint32_t WriteVertices(VnVParticleBufferedEntityBatch& rPool, uint32_t uiFirstBatch, uint32_t uiRenderList,
                                   const VnVParticleCamera& rCamera) = 0;
    virtual void ApplyForce(VnSgVParticleForceBase* pForce, float fDt);
    virtual void Release()
    {
        m_uiQuadsInVertices = m_uiBaseAlphaKnown = 0;
        m_Streams.Release();
    }
    virtual void Clear()
    {
        m_uiQuadsInVertices = m_uiBaseAlphaKnown = 0;
        m_Streams.m_uiCount = 0;
    }
    virtual uint32_t GetCount() const { return m_Streams.m_uiCount; }
    // Answers the last new index; the first goes to puiFirst.
    virtual uint32_t Allocate(uint32_t n, uint32_t* puiFirst);
    virtual void Remove(uint32_t uiIndex);
    virtual bool IsFixed() const { return false; }

    // The stream of a role, or null when the simulator has no such stream.
    VnVector4* Stream(uint32_t uiRole) const
    {
        if (uiRole >= m_StreamIndex.size()) return nullptr;
        const uint32_t uiPhysical = m_StreamIndex[uiRole];
        return uiPhysical < m_Streams.m_uiStreamCount ? m_Streams.m_ppStreams[uiPhysical] : nullptr;
    }
    void SwapRoles(uint32_t uiA, uint32_t uiB) { std::swap(m_StreamIndex[uiA], m_StreamIndex[uiB]); }
    // Ageing and death of the frame for the particles from uiFrom on, one at a
    // time: x + dt; a lifetime above 0 and below the age removes the particle
    // (the last one takes its place and is tested next), otherwise y = x * z.
    // Stops at uiUntil or the count; answers where it stopped.
    uint32_t AgeFrom(uint32_t uiFrom, float fDt, uint32_t uiUntil = 0xFFFFFFFFu);
    uint32_t GetCapacity() const { return m_Streams.m_uiCapacity; }
    // Whether every live particle has one tile, bit for bit (then the vertex
    // writer need not read the tile stream to know its quads' coordinates).
    // The spawn and the tile animation keep it; any other writer of the tile
    // stream calls ForgetTiles.
    bool TilesAlike() const { return m_bTilesAlike; }
    void ForgetTiles() { m_bTilesAlike = false; }
    // After a spawn wrote the tiles of particles [uiFrom, uiTo).
    void NoteSpawnedTiles(uint32_t uiFrom, uint32_t uiTo);
    // The quad pivot (x, y) and rotation offset (w) every particle of the set shares.
    VnVector4 GetPivot() const;

    // Offered by the render buffer before an update when it was drawn since
    // the last one (so it most likely will be again): the update may write
    // the camera-facing quads of its whole blocks of four straight into the
    // pool's batches from uiFirstBatch on, while their values are at hand,
    // instead of storing quad matrices for the vertex writer to read back.
    // Taken by the next update only.
    void OfferBatches(VnVParticleBufferedEntityBatch* pPool, uint32_t uiFirstBatch)
    {
        m_pOfferedPool = pPool;
        m_uiOfferedFirst = uiFirstBatch;
    }
    // Particles [0, n) had their quads written by the update (0: none); their
    // quad matrices are not in the stream until RestoreQuads.
    uint32_t QuadsInVertices() const { return m_uiQuadsInVertices; }
    // Works out the quad matrices that the update left out into their stream
    // (from each particle's turn and scale, as the update would have).
    void RestoreQuads();

    VnDefNode* m_pDefinition = nullptr;
    std::vector<VnSgVParticleStyleBase*> m_BoundStyles;
    std::vector<uint32_t> m_StreamIndex;
    VParticleStreamSet m_Streams;
    VParticleRenderBuffer* m_pBuffer = nullptr;
    // Set by the render buffer when its system wants particle bounds; the
    // update then leaves the box of its particles here.
    bool m_bWantBounds = false;
    VnVector4 m_vBoundsMin{0, 0, 0, 0};
    VnVector4 m_vBoundsMax{0, 0, 0, 0};
    // The alpha fades read only the w of each base colour, a quarter of its
    // line: an update that writes its quads itself keeps those alphas apart,
    // four bytes a particle. Entries [0, m_uiBaseAlphaKnown) hold the base
    // colour's w of the particle at that index. Base colours are written
    // when particles are made (past the count then, so past the known ones);
    // a removal moves the entry with the particle or forgets it, a clear
    // forgets them all, and the fixed ring, whose slots are made again in
    // place, never keeps them.
    std::vector<float> m_BaseAlpha;
    uint32_t m_uiBaseAlphaKnown = 0;

protected:
    bool m_bTilesAlike = false;
    VnVParticleBufferedEntityBatch* m_pOfferedPool = nullptr;
    uint32_t m_uiOfferedFirst = 0;
    // What the last update wrote into the batches: particles [0,
    // m_uiQuadsInVertices) into batches from m_uiQuadsFirstBatch on, and
    // each batch's streams with the box and reach of what went in.
    uint32_t m_uiQuadsInVertices = 0;
    uint32_t m_uiQuadsFirstBatch = 0;
    std::vector<VnVParticleBatchStreams> m_QuadBatches;

    // Takes an offer of batches for an update of n particles: true, with
    // m_QuadBatches ready, when every batch they need is there with streams
    // to write into (aligned, and no device buffer to write instead).
    bool TakeOffer(VnVParticleBufferedEntityBatch& rPool, uint32_t n);
    // The batches of the last update's quads, when the pool still holds them
    // where it wrote them for a writer from uiFirstBatch on; otherwise their
    // quad matrices are restored and none is left (answers 0).
    uint32_t QuadsWrittenFor(VnVParticleBufferedEntityBatch& rPool, uint32_t uiFirstBatch);

    // The passes of a frame: ageing and death, motion and acceleration,
    // colour, alpha, scale, tiles, quad matrix.
    void StandardUpdate(float fDt);
    // StandardUpdate's steps four particles at a time with the same
    // operations in each lane, ageing and death included: every particle is
    // aged and tested, and the whole blocks of four that remain take the
    // other steps. Answers where those blocks end (the rest take the steps one
    // at a time); rLo and rHi take the box of the particles.
    uint32_t UpdateFourLanes(VParticleFourLaneWork& w, float fDt, VnVector4& rLo, VnVector4& rHi);
    // Builds the stream index table of k roles (entry i = i).
    void IdentityIndex(uint32_t k);
    // The standard streams, then the 3D styles' (the fixed buffers keep those too).
    void Create3DStreams();
    // Camera-facing or oriented quads for [uiFrom, uiTo) into one batch at vertex uiFirstVertex.
    // bKeepTiles: into streams that hold the tile of particle uiFrom in
    // every quad already, only particles with tiles of their own have theirs
    // written. Into streams, rOut.bTilesAlike tells whether every particle had
    // the first one's tile. bTilesKnown (with bKeepTiles): every particle has
    // the first one's tile, and the tile stream is not read.
    void WriteFacingQuads(VnVParticleBatchStreams& rOut, uint32_t uiFirstVertex, uint32_t uiFrom, uint32_t uiTo,
                          const VnVParticleCamera& rCamera, bool bLit, bool bFixedNormals, bool bWriteNormals,
                          bool bKeepTiles, bool bTilesKnown = false);
    void WriteOrientedQuads(VnVParticleBatchStreams& rOut, uint32_t uiFirstVertex, uint32_t uiFrom, uint32_t uiTo);
    // The growing classes' block writer: every block's vertices, then every batch finished.
    uint32_t WriteBlocks(VnVParticleBufferedEntityBatch& rPool, uint32_t uiFirstBatch, uint32_t uiRenderList,
                         const VnVParticleCamera& rCamera, bool bOriented);

private:
    // The block writer's record of each block as written (kept between
    // frames: no allocation per frame).
    struct WrittenBlock
    {
        VnVParticleBatchStreams streams;
        bool bWritten = false;
        bool bDevice = false; // the entity had a device vertex buffer to write into
    };
    std::vector<WrittenBlock> m_Written;
};

class VParticleStyleSimulatorStandard : public VParticleStyleSimulator
{
public:
    uint32_t WriteVertices(VnVParticleBufferedEntityBatch& rPool, uint32_t uiFirstBatch, uint32_t uiRenderList,
                           const VnVParticleCamera& rCamera) override;
};

class VParticleStyleSimulator3D : public VParticleStyleSimulator
{
public:
    void CreateStreams() override;
    uint32_t WriteVertices(VnVParticleBufferedEntityBatch& rPool, uint32_t uiFirstBatch, uint32_t uiRenderList,
                           const VnVParticleCamera& rCamera) override;
};

// The ring of 500 particles of the fixed styles.
class VParticleStyleSimulatorFixed : public VParticleStyleSimulator
{
public:
    void CreateStreams() override;
    void Simulate(float fDt) override;
    uint32_t WriteVertices(VnVParticleBufferedEntityBatch& rPool, uint32_t uiFirstBatch, uint32_t uiRenderList,
                           const VnVParticleCamera& rCamera) override;
    // When empty: 500 particles, all streams zeroed.
    void Clear() override;
    uint32_t Allocate(uint32_t n, uint32_t* puiFirst) override;
    void Remove(uint32_t) override {}
    bool IsFixed() const override { return true; }

    uint32_t m_uiRingCursor = 0;

protected:
    // Parks the particles that die this frame: endless life, zero scale, no alpha.
    void Park(float fDt);
    void FillZeroed();
    bool m_bOriented = false;
};

class VParticleStyleSimulatorFixed3D : public VParticleStyleSimulatorFixed
{
public:
    VParticleStyleSimulatorFixed3D() { m_bOriented = true; }
    void CreateStreams() override;
    // A fixed 3D buffer is never emptied: its particles only age out.
    void Clear() override {}
};

// The particles of one (class, material) pair of a system.
class VParticleRenderBuffer
{
public:
    VParticleRenderBuffer() = default;
    virtual ~VParticleRenderBuffer();
    VParticleRenderBuffer(const VParticleRenderBuffer&) = delete;
    VParticleRenderBuffer& operator=(const VParticleRenderBuffer&) = delete;

    virtual VnVector4* GetPositionStream(uint32_t uiSet) const { return StreamOf(uiSet, VP_STREAM_POSITION); }
    virtual VnVector4* GetVelocityStream(uint32_t uiSet) const { return StreamOf(uiSet, VP_STREAM_VELOCITY); }
    virtual VnVector4* GetAxisUStream(uint32_t uiSet) const { return StreamOf(uiSet, VP_STREAM_AXIS_U); }
    virtual VnVector4* GetAxisVStream(uint32_t uiSet) const { return StreamOf(uiSet, VP_STREAM_AXIS_V); }
    virtual VnVector4* GetAxisWStream(uint32_t uiSet) const { return StreamOf(uiSet, VP_STREAM_NORMAL); }
    // Hides every batch, simulates every set, sizes the batch pool, grows the system's bounds.
    virtual void Simulate(float fDt);
    virtual void BuildVertices();
    virtual void DebugRender();
    // Clears every set and releases every batch entity.
    virtual int Reset();
    virtual int Register(VnSgVParticleSystemNode* pSystem, VnNodeBase* pMaterial);
    virtual std::unique_ptr<VParticleRenderBuffer> CreateNew() const = 0;
    virtual void Reserve(uint32_t n);
    virtual uint32_t GetTotalCount() const;
    virtual uint32_t GetCount(uint32_t uiSet) const;
    virtual uint32_t Allocate(uint32_t uiSet, uint32_t n, uint32_t* puiFirst);
    virtual void Remove(uint32_t uiSet, uint32_t uiIndex);
    virtual void Unregister();
    virtual void ApplyForce(VnSgVParticleForceBase* pForce, float fDt);
    virtual void EnableBatches() { m_Batches.EnableAll(); }
    virtual void SetMaterial(VnNodeBase* pMaterial);
    virtual std::unique_ptr<VParticleStyleSimulator> CreateSimulator() const = 0;
    virtual VnVParticleBufferClass GetClass() const = 0;

    // The style's set index (a new simulator for a new definition).
    int32_t BindStyle(VnSgVParticleStyleBase* pStyle);
    void UnbindStyle(VnSgVParticleStyleBase* pStyle);

    VParticleStyleSimulator* GetSimulator(uint32_t uiSet) const
    {
        return uiSet < m_Simulators.size() ? m_Simulators[uiSet].get() : nullptr;
    }
    uint32_t GetSimulatorCount() const { return static_cast<uint32_t>(m_Simulators.size()); }
    VnNodeBase* GetMaterial() const { return m_pMaterial.Get(); }
    VnSgVParticleSystemNode* GetSystem() const { return m_pSystem; }
    VnVParticleBufferedEntityBatch& GetBatches() { return m_Batches; }
    // The system draws lit particles: their normals turn with each particle.
    bool IsLit() const;
    // Writes with an explicit camera (tests and benchmarks; BuildVertices reads the current one).
    void BuildVerticesWith(const VnVParticleCamera& rCamera);

    VnSgVParticleSystemNode* m_pSystem = nullptr;
    VnNodeRef m_pMaterial;
    int32_t m_iParticleLimit = -1;

protected:
    VnVector4* StreamOf(uint32_t uiSet, uint32_t uiRole) const
    {
        const VParticleStyleSimulator* p = GetSimulator(uiSet);
        return p ? p->Stream(uiRole) : nullptr;
    }
    void PushSystemSwitches();

    std::vector<std::unique_ptr<VParticleStyleSimulator>> m_Simulators;
    VnVParticleBufferedEntityBatch m_Batches;
    // Built since the last simulation: the next one offers its simulators the batches.
    bool m_bDrawn = false;
};

// What each buffer class says of itself: a new buffer of its own class, a
// simulator of its kind (TSimulator) and its class number.
template <class TSelf, class TBase, class TSimulator, VnVParticleBufferClass eClass>
class VParticleRenderBufferOf : public TBase
{
public:
    std::unique_ptr<VParticleRenderBuffer> CreateNew() const override { return std::make_unique<TSelf>(); }
    std::unique_ptr<VParticleStyleSimulator> CreateSimulator() const override { return std::make_unique<TSimulator>(); }
    VnVParticleBufferClass GetClass() const override { return eClass; }
};

class VParticleRenderBufferStandard
    : public VParticleRenderBufferOf<VParticleRenderBufferStandard, VParticleRenderBuffer,
                                     VParticleStyleSimulatorStandard, VN_VPARTICLE_CLASS_STANDARD>
{
public:
    VnVector4* GetAxisUStream(uint32_t) const override { return nullptr; }
    VnVector4* GetAxisVStream(uint32_t) const override { return nullptr; }
    VnVector4* GetAxisWStream(uint32_t) const override { return nullptr; }
};

class VParticleRenderBuffer3D : public VParticleRenderBufferOf<VParticleRenderBuffer3D, VParticleRenderBuffer,
                                                               VParticleStyleSimulator3D, VN_VPARTICLE_CLASS_3D>
{};

class VParticleRenderBufferFixed
    : public VParticleRenderBufferOf<VParticleRenderBufferFixed, VParticleRenderBufferStandard,
                                     VParticleStyleSimulatorFixed, VN_VPARTICLE_CLASS_FIXED>
{};

class VParticleRenderBufferFixed3D
    : public VParticleRenderBufferOf<VParticleRenderBufferFixed3D, VParticleRenderBuffer3D,
                                     VParticleStyleSimulatorFixed3D, VN_VPARTICLE_CLASS_FIXED3D>
{};

// Whether the update and the facing-quad writer run in their AVX encoding (the
// same results bit for bit); a test may choose. Setting true fails without AVX.
bool VnVParticleWideKernels();
bool VnVParticleSetWideKernels(bool bWide);

// The prototype of each class, by class index (null outside the table).
const VParticleRenderBuffer* VnVParticleBufferPrototype(int32_t iClass);
