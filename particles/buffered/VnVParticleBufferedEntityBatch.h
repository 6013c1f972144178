// VnVParticleBufferedEntityBatch: the pool of run-time mesh entities through
// which one render buffer draws, one entity per block of up to 500 particles
// (2000 vertices and 3000 16-bit indices, a triangle list). Each frame the
// simulation hides every entity and the vertex writers show the ones they fill.
// Index and second-normal streams never change, so they are written once when
// an entity is made.
#pragma once

#include <cstdint>
#include <vector>

#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"

class VnDefRuntimeEntityNode;
class VnGpuBuffer;
class VnNodeBase;
class VnSgNode;
class VnSgCameraNode;
class VnSgEntityNode;

inline constexpr uint32_t VN_VPARTICLE_BATCH_PARTICLES = 500;
inline constexpr uint32_t VN_VPARTICLE_BATCH_VERTICES = 2000;
inline constexpr uint32_t VN_VPARTICLE_BATCH_INDICES = 3000;
// The last render list a batch section may name; larger values fall back to it.
inline constexpr uint32_t VN_VPARTICLE_FALLBACK_LIST = 31;

// The six indices of the quad whose four corners start at vertex b, wound as
// every buffered and imported quad is: (b, b+3, b+1), (b, b+2, b+3).
inline void VnVParticleQuadIndices(uint16_t* p, uint16_t b)
{
    p[0] = b;
    p[1] = static_cast<uint16_t>(b + 3);
    p[2] = static_cast<uint16_t>(b + 1);
    p[3] = b;
    p[4] = static_cast<uint16_t>(b + 2);
    p[5] = static_cast<uint16_t>(b + 3);
}

// The camera rows the vertex writers face quads with.
struct VnVParticleCamera
{
    VnVector4 vRight{1.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 vUp{0.0f, 1.0f, 0.0f, 0.0f};
    VnVector4 vForward{0.0f, 0.0f, 1.0f, 0.0f};
};

// The rows of the active camera's world matrix (render copy) into camera;
// answers that camera, or null with camera left as it was.
VnSgCameraNode* VnVParticleActiveCamera(VnVParticleCamera& camera);

// Where one batch entity's vertices go.
struct VnVParticleBatchStreams
{
    VnVector4* pPositions = nullptr;
    VnVector4* pNormals = nullptr;
    uint32_t* pColours = nullptr;
    float* apUvs[8] = {};
    uint32_t uiUvCount = 0;
    // Set by LockVertices: the vertices go into the entity's locked device
    // vertex buffer, interleaved as the mesh lays its streams out (bytes per
    // vertex, and where the colour and the first coordinate set lie), and the
    // streams are left as they were; FinishBatch then packs nothing.
    uint8_t* pDevice = nullptr;
    uint32_t uiStride = 0;
    uint32_t uiColourAt = 0;
    uint32_t uiUvAt = 0;
    // What the facing-quad writer saw: the box of the centres and the largest
    // |x| and |y| of the corner offsets (bBox false: nothing gathered).
    float afLo[4] = {1000000.0f, 1000000.0f, 1000000.0f, 0.0f};
    float afHi[4] = {-1000000.0f, -1000000.0f, -1000000.0f, 0.0f};
    float afReach[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool bBox = false;
    // Into the streams: every particle written had the first one's tile, bit for bit.
    bool bTilesAlike = false;
};

class VnVParticleBufferedEntityBatch
{
public:
    VnVParticleBufferedEntityBatch();
    ~VnVParticleBufferedEntityBatch();
    VnVParticleBufferedEntityBatch(const VnVParticleBufferedEntityBatch&) = delete;
    VnVParticleBufferedEntityBatch& operator=(const VnVParticleBufferedEntityBatch&) = delete;

    // One batch definition; null when the pool has no material (nothing is then added).
    VnTNodeRef<VnDefRuntimeEntityNode> CreateBatchEntity();
    // Creates, names, instantiates and appends one batch entity; false when none could be made.
    bool AddBatchEntity();
    void GrowTo(uint32_t n);
    void GrowFor(uint32_t uiParticles) { GrowTo(uiParticles / VN_VPARTICLE_BATCH_PARTICLES + 1); }

    // Stores the material. The instances stay under their parent: moved to the
    // scene root they would stay there when the render buffer registers again
    // with the parent it had.
    void SetMaterial(VnNodeBase* pMaterial);
    void SetParent(VnSgNode* pParent);
    // Camera-facing pools (Standard, FixedBuffer) mark their meshes so the
    // vertex program opens each quad from its centre and corner offsets.
    void SetFacingQuads(bool bOn);
    void HideAll();
    void EnableAll();
    void SetLit(uint32_t uiOn);
    void SetPLSLit(uint32_t uiOn);
    void SetBloom(uint32_t uiOn);
    void SetGlow(uint32_t uiOn);
    void SetAccumulate(uint32_t uiOn);
    // System space: the instances follow the system node; otherwise they stay at the origin.
    void SetSystemSpace(uint32_t uiOn);
    // Unlinks every instance and drops every reference.
    void Release();

    uint32_t GetCount() const { return static_cast<uint32_t>(m_Instances.size()); }
    VnDefRuntimeEntityNode* GetDefinition(uint32_t i) const { return m_Definitions[i].Get(); }
    VnSgEntityNode* GetInstance(uint32_t i) const { return m_Instances[i].Get(); }
    VnNodeBase* GetMaterial() const { return m_pMaterial; }
    VnSgNode* GetParent() const { return m_pParent; }
    // The entity's streams for writing; false when it has none.
    bool GetStreams(uint32_t i, VnVParticleBatchStreams& out) const;
    // After writing n particles into entity i: counts, material, render list,
    // show it and commit the written ranges to the device.
    // pWritten: the streams as the writer left them; when they gathered the
    // box of the quads, it is not looked for again.
    void FinishBatch(uint32_t i, uint32_t n, uint32_t uiRenderList, const VnVParticleBatchStreams* pWritten = nullptr);

    // Locks entity i's device vertex buffer for its first n quads (contents
    // kept) and points out.pDevice at it; false, and nothing locked, when the
    // entity has no interleaved device buffer yet (no device, or before its
    // first commit, which makes it) or writing to it is switched off.
    bool LockVertices(uint32_t i, uint32_t n, VnVParticleBatchStreams& out);
    void UnlockVertices(uint32_t i, VnVParticleBatchStreams& out);
    // Whether entity i has a device vertex buffer that LockVertices may lock
    // (false: LockVertices would refuse it).
    bool HasDeviceVertices(uint32_t i) const
    {
        uint32_t uiStride = 0;
        return DeviceVertices(i, uiStride) != nullptr;
    }
    // Writing straight into the device buffers (on by default; tests compare with the streams' way).
    void SetWriteToDevice(bool bOn) { m_bWriteToDevice = bOn; }

    // Whether entity i already holds the camera-facing corner normals of this
    // camera (and kind) for its first n quads, in its streams or (bDevice) in
    // its device buffer, untouched since; they depend on the camera only, so
    // an unmoved camera need not rewrite them.
    bool NormalsCurrent(uint32_t i, const VnVParticleCamera& rCamera, uint32_t uiKind, uint32_t n,
                        bool bDevice = false) const;
    void SetNormalsWritten(uint32_t i, const VnVParticleCamera& rCamera, uint32_t uiKind, uint32_t n,
                           bool bDevice = false);

    // Whether entity i's streams (rStreams, as GetStreams gives them) hold
    // the corners of tile rTile (its four words bit for bit) in every
    // coordinate set but the last for their first n quads, untouched since;
    // a facing-quad writer into the streams then need not write them again.
    bool TilesCurrent(uint32_t i, const VnVector4& rTile, uint32_t n, const VnVParticleBatchStreams& rStreams) const;
    // After the first n quads of entity i's streams were written: bAlike,
    // every one holds rTile's corners (written or found current); otherwise
    // (tiles of their own) nothing is known of them any more.
    void SetTilesWritten(uint32_t i, bool bAlike, const VnVector4& rTile, uint32_t n,
                         const VnVParticleBatchStreams& rStreams);

    uint32_t m_uiVisibleCount = 0;

private:
    // The local box of the first n quads written into entity i (empty when none).
    void BoxOfWritten(uint32_t i, uint32_t n, VnVector4& vMin, VnVector4& vMax) const;
    // The device buffer of entity i that vertices may be written into, or null.
    VnGpuBuffer* DeviceVertices(uint32_t i, uint32_t& ruiStride) const;
    struct NormalRecord
    {
        VnVParticleCamera camera;
        uint32_t uiKind = 0xFFFFFFFFu;
        uint32_t uiCount = 0;
        // Where they were written: null for the streams, else the device
        // buffer and its contents version after the writer's unlock (any
        // other write to it, a refill after a device reset among them,
        // changes the version).
        const VnGpuBuffer* pBuffer = nullptr;
        uint32_t uiVersion = 0;
    };
    std::vector<NormalRecord> m_Normals;
    struct TileRecord
    {
        uint32_t auiTile[4] = {0, 0, 0, 0};
        uint32_t uiCount = 0; // quads from the first on that hold the tile
        // The streams they are in (the first coordinate set and the count of sets).
        const float* pFirstSet = nullptr;
        uint32_t uiSets = 0;
    };
    std::vector<TileRecord> m_Tiles;

    std::vector<VnTNodeRef<VnDefRuntimeEntityNode>> m_Definitions;
    std::vector<VnTNodeRef<VnSgEntityNode>> m_Instances;
    VnNodeBase* m_pMaterial = nullptr;
    VnSgNode* m_pParent = nullptr;
    bool m_bFacingQuads = false;
    bool m_bWriteToDevice = true;
};
