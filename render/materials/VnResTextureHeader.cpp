/*
 * Turns a stored texture header into a render-texture definition node in two steps. DecodeImage
 * checks the stored image and fills the header's fields, and CreateDefNode copies whatever those
 * fields hold into a new node, so decoding has to come first for the stored values to reach it.
 * Decoding works on locals and assigns the members only after the last check, so a refused image
 * leaves the earlier values in place.
 */
#include "render/materials/VnResTextureHeader.h"

#include <cmath>
#include <cstring>

#include "core/log/VnLog.h"
#include "platform/threads/VnThreadManager.h"
#include "render/materials/VnTextureManager.h"

namespace
{
// Little-endian. The top byte is cast first because p[3] promotes to int, where a byte of 0x80 or
// more shifted by 24 would run into the sign bit.
uint32_t HeaderU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
float HeaderF32(const uint8_t* p)
{
    // Assembling the bits as an integer fixes the byte order, and memcpy reinterprets them without
    // an aliasing or alignment problem.
    const uint32_t ui = HeaderU32(p);
    float f;
    std::memcpy(&f, &ui, 4);
    return f;
}

// Node base flag of a definition with its own animation block.
constexpr uint32_t kAnimatedBaseFlag = 0x200000u;
} // namespace

VnTextureAnimParams VnReadTextureAnimBlock(const uint8_t* p)
{
    VnTextureAnimParams a;
    a.m_uiFirstFrame = static_cast<uint16_t>(p[0] | (p[1] << 8));
    a.m_uiLastFrame = static_cast<uint16_t>(p[2] | (p[3] << 8));
    a.m_uiMode = HeaderU32(p + 4);
    // The array order is the stored order: floats start at byte 8, so i = 9 reads bytes 44 to 47,
    // the last of the 48-byte block.
    float* apf[10] = {&a.m_fUOffset, &a.m_fVOffset,   &a.m_fUSpeed,     &a.m_fVSpeed,    &a.m_fUScale,
                      &a.m_fVScale,  &a.m_fCellWidth, &a.m_fCellHeight, &a.m_fFrameRate, &a.m_fRotationSpeed};
    for (int i = 0; i < 10; ++i) *apf[i] = HeaderF32(p + 8 + 4 * i);
    return a;
}

int VnResTextureHeader::DecodeImage(const uint8_t* pImage, uint32_t uiSize)
{
    const char* pcName = m_name.IsEmpty() ? "NoName" : m_name.GetCStr();
    if (!pImage || uiSize < VN_RES_TEXTURE_HEADER_IMAGE_SIZE) {
        VnLog("Texture header \"%s\": %u bytes, %u needed; refused.", pcName, uiSize, VN_RES_TEXTURE_HEADER_IMAGE_SIZE);
        return 0;
    }
    const float fBias = HeaderF32(pImage + 104);
    const uint32_t uiAnim = HeaderU32(pImage + 116);
    if (!std::isfinite(fBias)) {
        VnLog("Texture header \"%s\": mip bias is not a finite number; refused.", pcName);
        return 0;
    }
    std::unique_ptr<VnTextureAnimParams> pAnim;
    if (uiAnim != 0) {
        // The block must start after the fixed part. Testing uiAnim > uiSize first keeps the
        // subtraction from wrapping: with 172 bytes, offset 124 leaves 48 and passes, while 125
        // leaves 47 and is refused.
        if (uiAnim < VN_RES_TEXTURE_HEADER_IMAGE_SIZE || uiAnim > uiSize ||
            uiSize - uiAnim < VN_TEXTURE_ANIM_BLOCK_SIZE) {
            VnLog("Texture header \"%s\": animation block at %u lies outside the image (%u bytes); refused.", pcName,
                  uiAnim, uiSize);
            return 0;
        }
        pAnim = std::make_unique<VnTextureAnimParams>(VnReadTextureAnimBlock(pImage + uiAnim));
        const VnTextureAnimParams& a = *pAnim;
        const float af[10] = {a.m_fUOffset, a.m_fVOffset,   a.m_fUSpeed,     a.m_fVSpeed,    a.m_fUScale,
                              a.m_fVScale,  a.m_fCellWidth, a.m_fCellHeight, a.m_fFrameRate, a.m_fRotationSpeed};
        for (float f : af) {
            if (!std::isfinite(f)) {
                VnLog("Texture header \"%s\": an animation value is not a finite number; refused.", pcName);
                return 0;
            }
        }
        // Equal first and last frames pass, giving a single-frame range.
        if (a.m_uiLastFrame < a.m_uiFirstFrame) {
            VnLog("Texture header \"%s\": last frame %u before first frame %u; refused.", pcName, a.m_uiLastFrame,
                  a.m_uiFirstFrame);
            return 0;
        }
    }
    // Nothing can fail from here on. An image with animation offset 0 moves a null pointer in,
    // dropping any animation decoded earlier.
    m_fMipBias = fBias;
    m_uiSamplingState = HeaderU32(pImage + 108);
    m_uiBorderColour = HeaderU32(pImage + 112);
    m_pAnim = std::move(pAnim);
    return 1;
}

int VnResTextureHeader::CreateDefNode()
{
    VnTNodeRef<VnDefRenderTextureNode> definition(new VnDefRenderTextureNode());
    definition->SetBaseFlags(m_uiBaseFlags);
    GiveExtFlags(*definition);
    definition->SetName(m_name.GetCStr());
    definition->SetTag(m_tag.GetCStr());
    if (VnTextureManager* pManager = VnTextureManager::GetInstance()) pManager->AddDefNode(definition.Get());
    AttachNode(definition.Get());
    if (m_pTracks) {
        if (VnThreadManager* pThreads = VnThreadManager::GetInstance())
            pThreads->AddAttributeTrackNode(definition.Get());
    }
    definition->m_fMipBias = m_fMipBias;
    definition->m_uiSamplingState = m_uiSamplingState;
    definition->m_uiBorderColour = m_uiBorderColour;
    // The header keeps ownership of the block and hands over a plain pointer.
    if (m_pAnim) {
        definition->SetBaseFlagBits(kAnimatedBaseFlag);
        definition->SetAnimation(m_pAnim.get());
    }
    VnTextureManager* pManager = VnTextureManager::GetInstance();
    // Magnification index 3 stays only when a manager exists and allows it. Otherwise bits 2 and 3
    // go from 0xC to 0x8 (index 2) in the node's copy, while the header keeps its stored word.
    if ((!pManager || !pManager->m_bAnisotropicMagnification) &&
        VnSampling::MagIndex(definition->m_uiSamplingState) == 3)
        definition->m_uiSamplingState = (definition->m_uiSamplingState & ~0xCu) | (2u << 2);
    return 1;
}
