// Texture definition nodes: what materials reference. A node holds its
// resource and the sampling state (filter and addressing indices, border
// colour, mip bias), an optional texture-coordinate animation (scroll,
// rotation, flip-book), and binds itself to a sampler stage through the stage
// caches, so that repeated binds cost no device call.
//
// The texture matrix goes to vertex constants c(55 + 2n) and c(56 + 2n) for
// stage n: the U row and the V row, so that a shader computes
//   u' = dot(row U, float4(u, v, 0, 1)),  v' = dot(row V, float4(u, v, 0, 1)).
#pragma once

#include <cstdint>
#include <memory>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"

class VnResTexture;
class VnGpuSurface;

constexpr uint32_t VN_DEF_TEXTURE_NODE_IMAGE_SIZE = 0;
constexpr uint32_t VN_TEXTURE_SAMPLING_DEFAULT = 330;

// Sampling state word fields.
namespace VnSampling
{
inline uint32_t MinIndex(uint32_t w) { return w & 3u; }
inline uint32_t MagIndex(uint32_t w) { return (w >> 2) & 3u; }
inline uint32_t MipIndex(uint32_t w) { return (w >> 4) & 3u; }
inline uint32_t AddressU(uint32_t w) { return (w >> 6) & 3u; }
inline uint32_t AddressV(uint32_t w) { return (w >> 8) & 3u; }
constexpr uint32_t FilterBits = 0x3Fu;
constexpr uint32_t AddressBits = 0x3C0u;
constexpr uint32_t CameraProjected = 1u << 10;
constexpr uint32_t NegateV = 1u << 11;
} // namespace VnSampling

// The animation parameters a texture header carries (and the node's own copy).
struct VnTextureAnimParams
{
    uint16_t m_uiFirstFrame = 0;
    uint16_t m_uiLastFrame = 0;
    uint32_t m_uiMode = 0; // bits 0-2: 0 loop, 1 ping-pong, 2 random
    float m_fUOffset = 0.0f;
    float m_fVOffset = 0.0f;
    float m_fUSpeed = 0.0f; // units per second
    float m_fVSpeed = 0.0f;
    float m_fUScale = 1.0f;
    float m_fVScale = 1.0f;
    float m_fCellWidth = 0.0f; // texels
    float m_fCellHeight = 0.0f;
    float m_fFrameRate = 0.0f;     // frames per second
    float m_fRotationSpeed = 0.0f; // turns per second
};
constexpr uint32_t VN_TEXTURE_ANIM_BLOCK_SIZE = 48;

enum VnTextureAnimMode : uint32_t
{
    VnTexAnim_Loop = 0,
    VnTexAnim_PingPong = 1,
    VnTexAnim_Random = 2,
};

// Where the animation stands, made with the node.
struct VnTextureAnimState
{
    float m_fDirection = 1.0f;
    float m_fScrollU = 0.0f;
    float m_fScrollV = 0.0f;
    float m_fAngle = 0.0f;
    uint32_t m_uiClockFrame = 0xFFFFFFFFu; // of the last texture-matrix step; none yet
    float m_fCurrentFrame = 0.0f;
    float m_fFrameTimer = 0.0f;
    VnMatrix44 m_Matrix = VnMatrix44::MakeIdentity();
};

class VnDefTextureNode : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefTextureNode)

public:
    VnDefTextureNode() = default;
    ~VnDefTextureNode() override;

    // "offset" and "alphaGain"; the editor icon.
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // A cube resource (or one with its faces in the data) clamps both addressing indices.
    void SetResource(VnNodeBase* pResource) override;

    virtual int FillLevels(const uint8_t* pData, uint32_t uiSize, uint32_t uiPitch, uint32_t uiFrame);
    virtual int RefillLevels();

    // Binds the texture and its sampler states to stage 0..7.
    void BindToSampler(uint32_t uiStage);
    // The node as a texture, read from its type record (the shadow pass asks
    // for every batch, so no cast); null for any other node or an unregistered type.
    static VnDefTextureNode* FromNode(VnNodeBase* pNode)
    {
        return pNode && pNode->IsKindOf(ms_pTypeRecord) ? static_cast<VnDefTextureNode*>(pNode) : nullptr;
    }
    // True when the texture was bound in this clock frame or the one before.
    bool WasBoundRecently() const;
    // (-0.5 x target width / texture width, -0.5 x target height / texture height, 0, 0).
    void GetScreenAlignOffset(VnVector4& rOut) const;

    VnResTexture* GetTextureResource() const;
    // Gives the node an animation block of its own (a copy of the given one).
    void SetAnimation(const VnTextureAnimParams* pParams);
    const VnTextureAnimParams* GetAnimation() const { return m_pAnim.get(); }
    VnTextureAnimState& GetAnimState() { return m_animState; }

    // One step of the texture-coordinate animation at the given clock frame;
    // builds the texture matrix. Bind calls it.
    void StepTextureMatrix(uint32_t uiClockFrame, float fDeltaTime);
    // The matrix of an animated texture with sampling bit 10: the current camera's orientation, so that
    // environment coordinates read the texture as seen from the camera (a projected texture in view space).
    static VnMatrix44 CameraProjectedMatrix();

    uint32_t m_uiSamplingState = VN_TEXTURE_SAMPLING_DEFAULT;
    uint32_t m_uiBorderColour = 0;
    float m_fMipBias = 0.0f;
    uint32_t m_uiReserved = 0;
    float m_afOffset[2] = {0.0f, 0.0f};
    float m_fAlphaGain = 1.0f;

protected:
    std::unique_ptr<VnTextureAnimParams> m_pAnim;
    VnTextureAnimState m_animState;
};

// A texture that is rendered into.
class VnDefRenderTextureNode : public VnDefTextureNode
{
    VN_DECLARE_TYPE(VnDefRenderTextureNode)

public:
    VnDefRenderTextureNode() = default;
    ~VnDefRenderTextureNode() override;
    void Cleanup() override;

    // Copies the target's level 0 into a system-memory texture of the same
    // size ("UserSurfaceOf_<name>"), made on first use. 1 on success.
    virtual int CopyToUserSurface();
    // Makes this texture the device's render target with a viewport over all
    // of it (without useDepth also without depth surface), until EndRender.
    virtual int BeginRender(int iUseDepth) { return BeginRenderFace(0, iUseDepth); }
    virtual void NoOp() {}
    virtual int EndRender();
    // Clears the current target (flags & 7, colour, depth 1, stencil 0).
    virtual int Clear(uint32_t uiFlags, uint32_t uiColour);

    VnDefTextureNode* GetUserSurface() const { return m_userSurface.Get(); }
    // BeginRender into one face of a cube render texture (0 for a plain one).
    int BeginRenderFace(uint32_t uiFace, int iUseDepth);
    bool IsRendering() const { return m_bRendering; }

private:
    void ReleaseSaved();
    VnTNodeRef<VnDefTextureNode> m_userSurface;
    float m_afSavedScreenMapping[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // vertex register 0 before BeginRender
    VnGpuSurface* m_pSavedTarget = nullptr;
    VnGpuSurface* m_pSavedDepth = nullptr;
    uint32_t m_auiSavedViewport[6] = {};
    bool m_bRendering = false;
};
