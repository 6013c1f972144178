/*
 * Puts a texture node's resource on a sampler stage with its filter, address and matrix settings,
 * and redirects drawing into render textures. BindToSampler is the main path: it compares against
 * what the stage was last given to save device calls, then has StepTextureMatrix move the
 * animation and uploads two matrix rows as vertex constants. Animation progress lives in the node
 * and is stamped with the clock frame, so several binds in one frame move it once. For render
 * textures, BeginRenderFace saves the device's target, depth surface, viewport and vertex constant
 * 0, and EndRender puts them back, so the two calls must be paired on the same node.
 */
#include "render/materials/VnDefTextureNode.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/maths/VnMathUtil.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuDevice.h"
#include "host/gpu/VnGpuResource.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/materials/VnMaterialLinks.h"
#include "render/materials/VnResTexture.h"
#include "render/materials/VnTextureDevice.h"
#include "render/materials/VnTextureFormats.h"
#include "render/materials/VnTextureManager.h"

VnDefTextureNode::~VnDefTextureNode() = default;

// The icon is set before the table test, so it is set even when the test then ends the call
// without adding attributes.
void VnDefTextureNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(VN_TEXTURE_ICON);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("offset", VnAttributeType(VN_ATTR_VECTOR2), m_afOffset));
    pTable->AddChild(VnAttributeDesc("alphaGain", VnAttributeType(VN_ATTR_FLOAT), &m_fAlphaGain));
}

VnResTexture* VnDefTextureNode::GetTextureResource() const { return VnNodeAs<VnResTexture>(GetResource()); }

// The base call comes first because GetTextureResource reads the resource just stored. For cube
// textures bits 6 to 9 of the sampling word (0x3C0) are cleared; setting a plain texture
// afterwards does not bring them back here.
void VnDefTextureNode::SetResource(VnNodeBase* pResource)
{
    VnDefNode::SetResource(pResource);
    if (const VnResTexture* pTexture = GetTextureResource()) {
        if (pTexture->m_uiFlags & (VnTexFlag_Cube | VnTexFlag_CubeFacesInData)) m_uiSamplingState &= ~0x3C0u;
    }
}

// Returns 0 when the node has no resource or its resource is not a VnResTexture; otherwise the
// result is the resource's own.
int VnDefTextureNode::FillLevels(const uint8_t* pData, uint32_t uiSize, uint32_t uiPitch, uint32_t uiFrame)
{
    VnResTexture* pTexture = GetTextureResource();
    return pTexture ? pTexture->FillLevels(pData, uiSize, uiPitch, uiFrame) : 0;
}

int VnDefTextureNode::RefillLevels()
{
    VnResTexture* pTexture = GetTextureResource();
    return pTexture ? pTexture->RefillLevels() : 0;
}

// Keeps its own copy of the parameters, so the caller's may go away. Null removes the animation. A
// new one starts at its first frame, but scroll, angle, frame timer, direction and clock mark
// carry on from before; if the node was already stepped this frame, the new animation first moves
// in the next one.
void VnDefTextureNode::SetAnimation(const VnTextureAnimParams* pParams)
{
    if (!pParams) {
        m_pAnim.reset();
        return;
    }
    m_pAnim = std::make_unique<VnTextureAnimParams>(*pParams);
    m_animState.m_fCurrentFrame = pParams->m_uiFirstFrame;
}

bool VnDefTextureNode::WasBoundRecently() const
{
    // A texture never stepped is not recent, even in frame 0 (its mark + 1 wraps to 0).
    if (m_animState.m_uiClockFrame == 0xFFFFFFFFu) return false;
    // The previous frame counts too, so a texture not yet bound in the current frame still
    // qualifies. With the mark at 41 the answer is true at counter 41 and 42, false at 43.
    // StepTextureMatrix writes the mark, so a bind to a stage that skips the texture matrix leaves
    // none.
    const uint32_t uiNow = VnSeams::Frame().GetFrameCounter();
    return m_animState.m_uiClockFrame == uiNow || m_animState.m_uiClockFrame + 1 == uiNow;
}

// Gives minus half the ratio of render target size to texture size: a 1280x720 target and a
// 256x256 texture give (-2.5, -1.40625). The result is zero when either is missing or the texture
// has a zero side, which also keeps the divisions valid. GetRenderTarget hands over a counted
// reference, hence the Release at the end.
void VnDefTextureNode::GetScreenAlignOffset(VnVector4& rOut) const
{
    const VnResTexture* pTexture = GetTextureResource();
    VnGpuDevice* pDevice = VnTextureDeviceBinding::GetDevice();
    VnGpuSurface* pTarget = nullptr;
    if (!pTexture || !pTexture->m_uiWidth || !pTexture->m_uiHeight || !pDevice ||
        VnGpuFailed(pDevice->GetRenderTarget(0, &pTarget)) || !pTarget) {
        rOut = VnVector4{0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    rOut = VnVector4{-0.5f * static_cast<float>(pTarget->GetWidth()) / pTexture->m_uiWidth,
                     -0.5f * static_cast<float>(pTarget->GetHeight()) / pTexture->m_uiHeight, 0.0f, 0.0f};
    pTarget->Release();
}

void VnDefTextureNode::StepTextureMatrix(uint32_t uiClockFrame, float fDeltaTime)
{
    VnTextureAnimState& s = m_animState;
    const float fOffsetV = (m_uiSamplingState & VnSampling::NegateV) ? -m_afOffset[1] : m_afOffset[1];
    if (!m_pAnim) {
        s.m_Matrix = VnMatrix44::MakeIdentity();
        s.m_Matrix.At(0, 3) = m_afOffset[0];
        s.m_Matrix.At(1, 3) = fOffsetV;
        s.m_uiClockFrame = uiClockFrame;
        return;
    }
    const VnTextureAnimParams& a = *m_pAnim;
    // The animation moves once per clock frame, at its first bind in that frame.
    const float w = (s.m_uiClockFrame != uiClockFrame) ? 1.0f : 0.0f;
    // Scroll, angle and frame position accumulate, so a single NaN or infinite delta let in here
    // would spoil them for good.
    const float dt = std::isfinite(fDeltaTime) ? fDeltaTime : 0.0f;

    s.m_fScrollU += w * a.m_fUSpeed * dt;
    // Wraps by one whole texture, which repeat addressing does not show: 0.95 + 0.1 becomes 0.05.
    // Only one unit is taken off per step, so the value stays within -1..1 as long as a step is
    // below 1.
    if (s.m_fScrollU > 1.0f)
        s.m_fScrollU -= 1.0f;
    else if (s.m_fScrollU < -1.0f)
        s.m_fScrollU += 1.0f;
    s.m_fScrollV += w * a.m_fVSpeed * dt;
    if (s.m_fScrollV > 1.0f)
        s.m_fScrollV -= 1.0f;
    else if (s.m_fScrollV < -1.0f)
        s.m_fScrollV += 1.0f;
    // The speed is in turns per unit of time: 0.25 over a delta of 1 adds a quarter of VN_TWO_PI.
    // A speed of 0 keeps the angle reached so far.
    if (a.m_fRotationSpeed != 0.0f) {
        s.m_fAngle += w * a.m_fRotationSpeed * VN_TWO_PI * dt;
        if (s.m_fAngle > VN_TWO_PI)
            s.m_fAngle -= VN_TWO_PI;
        else if (s.m_fAngle < -VN_TWO_PI)
            s.m_fAngle += VN_TWO_PI;
    }

    const VnResTexture* pTexture = GetTextureResource();
    float fCellU = 0.0f, fCellV = 0.0f;
    if (pTexture && pTexture->GetFrameCount() != 0) {
        const float fFirst = a.m_uiFirstFrame, fLast = a.m_uiLastFrame;
        if ((a.m_uiMode & 7u) == VnTexAnim_Random) {
            // The timer counts fractions of a frame and carries the remainder over, with at most
            // one new pick per step.
            s.m_fFrameTimer += w * dt * a.m_fFrameRate;
            if (s.m_fFrameTimer > 1.0f) {
                s.m_fFrameTimer -= 1.0f;
                // A frame of the range other than the current one.
                const int iCount = static_cast<int>(a.m_uiLastFrame) - static_cast<int>(a.m_uiFirstFrame) + 1;
                // The current frame is made relative to the first, since the random index runs
                // from 0. For a range of 4 to 7 with frame 6 showing, the count is 4, index 2 is
                // excluded, and the pick is 4, 5 or 7.
                const int iCurrent = static_cast<int>(std::floor(s.m_fCurrentFrame)) - a.m_uiFirstFrame;
                if (iCount > 0) s.m_fCurrentFrame = fFirst + static_cast<float>(VnRandomIndexExcept(iCount, iCurrent));
            }
        } else {
            const bool bPingPong = (a.m_uiMode & 7u) == VnTexAnim_PingPong;
            s.m_fCurrentFrame += w * dt * a.m_fFrameRate * s.m_fDirection;
            // The position is floored to get the frame, so the last frame is held until the
            // position reaches last + 1. With a range of 0 to 3, ping-pong at 4.0 goes to 3.0 and
            // turns round, and on falling below 0 goes to 1.0 and turns again. The looping case
            // restarts at the first frame; with a negative rate it runs down and jumps from first
            // to last.
            if (s.m_fCurrentFrame >= fLast + 1.0f) {
                if (bPingPong) {
                    s.m_fCurrentFrame = fLast;
                    s.m_fDirection = -s.m_fDirection;
                } else {
                    s.m_fCurrentFrame = fFirst;
                }
            } else if (s.m_fCurrentFrame < fFirst) {
                if (bPingPong) {
                    s.m_fCurrentFrame = fFirst + 1.0f;
                    s.m_fDirection = -s.m_fDirection;
                } else {
                    s.m_fCurrentFrame = fLast;
                }
            }
        }
        // Cells of one image; a cell size of 0 means the image has none.
        if (!(pTexture->m_uiFormat & (1u << 16)) && a.m_fCellWidth > 0.0f && a.m_fCellHeight > 0.0f &&
            pTexture->m_uiWidth && pTexture->m_uiHeight) {
            const float fTexW = pTexture->m_uiWidth, fTexH = pTexture->m_uiHeight;
            // Frames fill the image row by row. With a 256x256 image and 64x64 cells there are 4
            // per row, so frame 6 is column 2, row 1, giving offsets 0.5 and 0.25. A cell wider
            // than the image gives 0 per row, and the test below keeps that out of the divisions.
            const float fPerRow = std::floor(fTexW / a.m_fCellWidth);
            if (fPerRow >= 1.0f) {
                const float f = std::floor(s.m_fCurrentFrame);
                const float fColumn = std::floor(std::fmod(f, fPerRow));
                const float fRow = std::floor(f / fPerRow);
                fCellU = fColumn * a.m_fCellWidth / fTexW;
                fCellV = fRow * a.m_fCellHeight / fTexH;
            }
        }
    }

    // Scale, then rotation by -angle about the (U offset, V offset) point, then translation.
    const float c = std::cos(-s.m_fAngle), sn = std::sin(-s.m_fAngle);
    const float m00 = c * a.m_fUScale, m01 = -sn * a.m_fVScale;
    const float m10 = sn * a.m_fUScale, m11 = c * a.m_fVScale;
    const float px = a.m_fUOffset, py = a.m_fVOffset;
    const float tu = s.m_fScrollU + a.m_fUOffset + fCellU + m_afOffset[0];
    const float tv = s.m_fScrollV + a.m_fVOffset + fCellV + fOffsetV;
    s.m_Matrix = VnMatrix44::MakeIdentity();
    s.m_Matrix.At(0, 0) = m00;
    s.m_Matrix.At(0, 1) = m01;
    s.m_Matrix.At(1, 0) = m10;
    s.m_Matrix.At(1, 1) = m11;
    // Subtracting the transformed pivot makes the pivot itself land at pivot + (tu, tv). The U and
    // V offsets act twice, as pivot and as part of the shift: with scale 2, no rotation and a U
    // offset of 0.5, the term is 0.5 + 0.5 - 1.0 = 0, and U 0.5 maps to 1.0.
    s.m_Matrix.At(0, 3) = tu + px - (m00 * px + m01 * py);
    s.m_Matrix.At(1, 3) = tv + py - (m10 * px + m11 * py);
    // Replaces the whole matrix, so scroll, cell and offsets do not show, although their state has
    // advanced above.
    if (m_uiSamplingState & VnSampling::CameraProjected) s.m_Matrix = CameraProjectedMatrix();
    // Stamped last because the weight w is worked out from the old mark. A second bind in this
    // frame then gets w = 0 and adds nothing to scroll, angle or frame.
    s.m_uiClockFrame = uiClockFrame;
}

VnMatrix44 VnDefTextureNode::CameraProjectedMatrix()
{
    // The camera's right and up axes in world space are the first two columns of its view matrix. Half of each
    // maps a unit direction to -0.5..0.5, which the environment coordinates' + 0.5 brings to 0..1; V runs down
    // the texture while up runs up, hence its minus.
    const VnMatrix44 view = VnGetMaterialLinks().GetViewMatrix();
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    for (int c = 0; c < 3; ++c) {
        // Columns of the view matrix become rows here. With an identity view, direction (1,0,0)
        // gives U 0.5, which is 1 after the later + 0.5, and (0,1,0) gives V -0.5, which becomes
        // 0.
        m.At(0, c) = 0.5f * view.At(c, 0);
        m.At(1, c) = -0.5f * view.At(c, 1);
    }
    m.At(0, 3) = 0.0f;
    m.At(1, 3) = 0.0f;
    return m;
}

// Does nothing without a texture resource or for a stage out of range. Without a texture manager
// there is no record of what the stage holds, so the texture is set on every call.
void VnDefTextureNode::BindToSampler(uint32_t uiStage)
{
    VnResTexture* pTexture = GetTextureResource();
    if (!pTexture || uiStage >= VN_TEXTURE_STAGES) return;
    VnTextureManager* pManager = VnTextureManager::GetInstance();
    uint32_t uiWord = m_uiSamplingState;
    // Only the local copy of the word changes; the node keeps its own filter choice.
    if (pTexture->m_uiFlags & VnTexFlag_ForceLinear) uiWord = (uiWord & ~VnSampling::FilterBits) | 0x2Au;

    if (!pManager || pManager->m_apStageResource[uiStage] != pTexture) {
        VnGpuBaseTexture* pDevice = nullptr;
        if (m_pAnim && (pTexture->m_uiFormat & (1u << 16))) {
            // The range test comes before the cast because converting a negative or oversized
            // float to an unsigned integer is undefined. Outside the range the device texture
            // stays null.
            const float fFrame = std::floor(m_animState.m_fCurrentFrame);
            if (fFrame >= 0.0f && fFrame < 65536.0f)
                pDevice = pTexture->GetDeviceTexture(static_cast<uint32_t>(fFrame));
        } else {
            pDevice = pTexture->GetDeviceTexture(0);
            // A texture whose device texture could not be made samples the white null texture.
            if (!pDevice && pManager && pManager->GetNullWhite()) {
                if (VnResTexture* pNull = pManager->GetNullWhite()->GetTextureResource())
                    pDevice = pNull->GetDeviceTexture(0);
            }
        }
        VnTextureDeviceBinding::SetTexture(uiStage, pDevice);
        if (pManager) {
            pManager->m_apStageResource[uiStage] = pTexture;
            pManager->m_apStageNode[uiStage] = this;
        }
    }

    VnTextureSettings& rSettings = VnTextureDeviceBinding::Settings();
    // The border colour is not part of the state word, so two nodes with equal words may differ in
    // it. It is therefore handed over on every bind where either axis uses address mode 3.
    if (VnSampling::AddressU(uiWord) == 3 || VnSampling::AddressV(uiWord) == 3)
        VnTextureDeviceBinding::SetSamplerState(uiStage, VnGpuSamp_BorderColor, m_uiBorderColour);

    const float fBias = (pManager ? pManager->m_fGlobalMipMapBias : 0.0f) + m_fMipBias;
    VnSamplerStageRecord& rStage = VnTextureDeviceBinding::Stage(uiStage);
    // A state cache that forgot the stage (a new or reset device) gets every state written again.
    if (!VnDeviceStateCache::GetInstance().IsSamplerStateKnown(uiStage, VnGpuSamp_MagFilter)) rStage.m_bForce = true;
    if (uiWord != rStage.m_uiStateWord || rStage.m_bForce || fBias != rStage.m_fBias) {
        // The XOR leaves just the bits that differ, so a word that changes only in its address
        // bits skips the four filter and bias calls. The force flag is copied before it is
        // cleared, since both groups below still need it.
        const uint32_t uiChanged = uiWord ^ rStage.m_uiStateWord;
        const bool bForce = rStage.m_bForce;
        rStage.m_bForce = false;
        if (bForce || (uiChanged & VnSampling::FilterBits) || fBias != rStage.m_fBias) {
            VnTextureDeviceBinding::SetSamplerState(uiStage, VnGpuSamp_MagFilter,
                                                    rSettings.m_auiMagFilter[VnSampling::MagIndex(uiWord)]);
            VnTextureDeviceBinding::SetSamplerState(uiStage, VnGpuSamp_MinFilter,
                                                    rSettings.m_auiMinFilter[VnSampling::MinIndex(uiWord)]);
            VnTextureDeviceBinding::SetSamplerState(uiStage, VnGpuSamp_MipFilter,
                                                    rSettings.m_auiMipFilter[VnSampling::MipIndex(uiWord)]);
            // Sampler states are passed as integers, so the bias goes as the bit pattern of the
            // float, not as a converted number.
            VnTextureDeviceBinding::SetSamplerState(uiStage, VnGpuSamp_MipMapLodBias, VnFloatBits(fBias));
            rStage.m_fBias = fBias;
        }
        if (bForce || (uiChanged & VnSampling::AddressBits)) {
            VnTextureDeviceBinding::SetSamplerState(uiStage, VnGpuSamp_AddressU,
                                                    rSettings.m_auiAddress[VnSampling::AddressU(uiWord)]);
            VnTextureDeviceBinding::SetSamplerState(uiStage, VnGpuSamp_AddressV,
                                                    rSettings.m_auiAddress[VnSampling::AddressV(uiWord)]);
        }
        rStage.m_uiStateWord = uiWord;
    }

    // Leaving here also leaves the animation unstepped and the clock mark unchanged.
    if (VnTextureDeviceBinding::SkipTextureMatrix(uiStage)) return;
    StepTextureMatrix(VnSeams::Frame().GetFrameCounter(), VnSeams::Frame().GetFrameDeltaTime());
    // Each stage owns two consecutive registers, one per matrix row: stage 3 uses the base + 6 and
    // base + 7. The other two rows are not sent.
    VnTextureDeviceBinding::SetVertexConstant(VN_TEXTURE_MATRIX_REGISTER + 2 * uiStage, m_animState.m_Matrix.vRowX.v);
    VnTextureDeviceBinding::SetVertexConstant(VN_TEXTURE_MATRIX_REGISTER + 2 * uiStage + 1,
                                              m_animState.m_Matrix.vRowY.v);
}

// ---------------------------------------------------------------------------

VnDefRenderTextureNode::~VnDefRenderTextureNode() { ReleaseSaved(); }

void VnDefRenderTextureNode::Cleanup()
{
    ReleaseSaved();
    m_userSurface = nullptr;
    VnDefTextureNode::Cleanup();
}

// Drops the saved references without restoring anything on the device; EndRender restores first
// and then calls this. Nulling the pointers makes repeated calls harmless, and clearing the flag
// makes a later EndRender return 0.
void VnDefRenderTextureNode::ReleaseSaved()
{
    if (m_pSavedTarget) m_pSavedTarget->Release();
    if (m_pSavedDepth) m_pSavedDepth->Release();
    m_pSavedTarget = m_pSavedDepth = nullptr;
    m_bRendering = false;
}

// Copies level 0 of the render texture into a second texture, made on first use at the same size
// and then kept for later calls. Cube textures are refused because the device texture is cast to a
// plain one below. Returns 1 only when the copy succeeded.
int VnDefRenderTextureNode::CopyToUserSurface()
{
    VnResTexture* pTexture = GetTextureResource();
    VnGpuDevice* pDevice = VnTextureDeviceBinding::GetDevice();
    if (!pTexture || !pTexture->GetDeviceTexture(0) || pTexture->IsCube() || !pDevice) return 0;
    if (!m_userSurface) {
        VnTextureManager* pManager = VnTextureManager::GetInstance();
        if (!pManager) return 0;
        char acName[512];
        std::snprintf(acName, sizeof(acName), "UserSurfaceOf_%s", GetNameOrNoName());
        pManager->CreateRenderTexture(m_userSurface, acName, pTexture->m_uiWidth, pTexture->m_uiHeight, 0x800001u, 1,
                                      nullptr, nullptr);
        if (!m_userSurface) return 0;
    }
    VnResTexture* pUser = m_userSurface->GetTextureResource();
    VnGpuTexture* pSource = static_cast<VnGpuTexture*>(pTexture->GetDeviceTexture(0));
    VnGpuTexture* pDest = pUser ? static_cast<VnGpuTexture*>(pUser->GetDeviceTexture(0)) : nullptr;
    if (!pDest) return 0;
    VnGpuSurface* pFrom = nullptr;
    VnGpuSurface* pTo = nullptr;
    pSource->GetSurfaceLevel(0, &pFrom);
    pDest->GetSurfaceLevel(0, &pTo);
    // A missing surface counts as a failed copy instead of an early return, so whichever surface
    // was obtained is still released.
    const VnGpuResult r = (pFrom && pTo) ? pDevice->GetRenderTargetData(pFrom, pTo) : VnGpuErr_Fail;
    if (pFrom) pFrom->Release();
    if (pTo) pTo->Release();
    return VnGpuFailed(r) ? 0 : 1;
}

// Returns 0 if a render is already open on this node, since a second begin would overwrite the
// saved references without releasing them. For cube textures a face above 5 falls back to face 0;
// for others the face is ignored.
int VnDefRenderTextureNode::BeginRenderFace(uint32_t uiFace, int iUseDepth)
{
    VnResTexture* pTexture = GetTextureResource();
    VnGpuDevice* pDevice = VnTextureDeviceBinding::GetDevice();
    if (!pTexture || !pTexture->IsRenderTarget() || !pTexture->GetDeviceTexture(0) || !pDevice || m_bRendering)
        return 0;
    VnGpuSurface* pTarget = nullptr;
    if (pTexture->IsCube())
        static_cast<VnGpuCubeTexture*>(pTexture->GetDeviceTexture(0))
            ->GetCubeMapSurface(uiFace < 6 ? uiFace : 0, 0, &pTarget);
    else
        static_cast<VnGpuTexture*>(pTexture->GetDeviceTexture(0))->GetSurfaceLevel(0, &pTarget);
    if (!pTarget) return 0;
    // What the device draws into now comes back at EndRender; every change
    // goes through the state cache so that it stays in step.
    VnDeviceStateCache& rCache = VnDeviceStateCache::GetInstance();
    VnGpuViewport saved;
    pDevice->GetViewport(&saved);
    // This copy takes its size from the array and the one in EndRender from the viewport struct,
    // so the two sizes must stay equal.
    std::memcpy(m_auiSavedViewport, &saved, sizeof(m_auiSavedViewport));
    // Both getters hand over counted references, held until ReleaseSaved.
    pDevice->GetRenderTarget(0, &m_pSavedTarget);
    pDevice->GetDepthStencilSurface(&m_pSavedDepth);
    // With iUseDepth set, the depth surface already on the device stays in use, so it has to suit
    // the new target.
    if (!iUseDepth) {
        pDevice->SetDepthStencilSurface(nullptr);
        rCache.SetRenderState(VnGpuRS_ZEnable, 0);
    }
    rCache.SetColourSurface(pTarget);
    const VnGpuViewport whole = {0, 0, pTarget->GetWidth(), pTarget->GetHeight(), 0.0f, 1.0f};
    // Set after the colour surface, because changing render target 0 can itself reset the
    // viewport.
    rCache.SetViewport(whole);
    // The last two values scale pixels to the clip range of width 2, with Y negated because screen
    // rows run downwards. A 512x256 target gives 0.00390625 and -0.0078125, so 512 pixels span
    // exactly 2.
    const float afC0[4] = {1.0f, -1.0f, 2.0f / static_cast<float>(pTarget->GetWidth()),
                           -2.0f / static_cast<float>(pTarget->GetHeight())};
    // The mapping of screen units belongs to the target like the viewport: EndRender puts it back.
    std::memcpy(m_afSavedScreenMapping, rCache.VertexRegisters(), sizeof(m_afSavedScreenMapping));
    // The cache's copy of register 0 had to be saved before this call replaces it.
    rCache.SetVertexConstants(0, afC0, 1);
    pTarget->Release();
    pTexture->m_uiFrameStamp = VnSeams::Frame().GetFrameCounter();
    m_bRendering = true;
    return 1;
}

// Returns 0 without a matching BeginRenderFace, so a stray call leaves the device alone.
int VnDefRenderTextureNode::EndRender()
{
    VnGpuDevice* pDevice = VnTextureDeviceBinding::GetDevice();
    if (!m_bRendering || !pDevice) return 0;
    VnDeviceStateCache& rCache = VnDeviceStateCache::GetInstance();
    // A null saved depth surface is passed on as well, which detaches depth again when none was
    // bound at the start. A null colour target is skipped instead.
    pDevice->SetDepthStencilSurface(m_pSavedDepth);
    if (m_pSavedTarget) rCache.SetColourSurface(m_pSavedTarget);
    rCache.SetRenderState(VnGpuRS_ZEnable, 1);
    VnGpuViewport saved;
    std::memcpy(&saved, m_auiSavedViewport, sizeof(saved));
    rCache.SetViewport(saved);
    rCache.SetVertexConstants(0, m_afSavedScreenMapping, 1);
    // Comes last because the saved surfaces must stay alive until they are back on the device.
    ReleaseSaved();
    return 1;
}

// Clears whatever target the device has bound, not this node's texture as such, so it belongs
// between BeginRenderFace and EndRender. Only the low three flag bits are passed on; depth is
// cleared to 1.0 and stencil to 0.
int VnDefRenderTextureNode::Clear(uint32_t uiFlags, uint32_t uiColour)
{
    VnGpuDevice* pDevice = VnTextureDeviceBinding::GetDevice();
    if (!pDevice) return 0;
    return VnGpuFailed(pDevice->Clear(0, nullptr, uiFlags & 7u, uiColour, 1.0f, 0)) ? 0 : 1;
}
