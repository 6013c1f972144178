/*
 * Turns stored camera headers into live cameras in two steps. The decoders, registered by class
 * id, copy values from fixed offsets of a stored image into a header object; CreateDefNode then
 * carries them from the header into the scene. A definition is made anew on each call, while an
 * instance is first looked up by name and changed in place when found.
 */
#include "render/core/VnCameraHeader.h"

#include "core/log/VnLog.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"

namespace
{
// The low 10 bits of the packed word, sign-extended.
int32_t BindingChannel(uint32_t uiPacked)
{
    // Bit 9 is the sign: 0x3FF gives 1023 - 1024 = -1, 0x200 gives -512, and 0x1FF stays 511.
    const int32_t iLow = static_cast<int32_t>(uiPacked & 0x3FFu);
    return (iLow & 0x200) ? iLow - 0x400 : iLow;
}
VnMatrix44 ReadMatrix(const VnStoredImage& image, uint32_t uiOffset)
{
    VnMatrix44 m;
    // Row r starts 16 * r bytes after the offset, so a matrix stored at 144 has its translation at
    // 192.
    VnVector4* apRows[4] = {&m.vRowX, &m.vRowY, &m.vRowZ, &m.vTran};
    for (int r = 0; r < 4; ++r) {
        const uint32_t uiRow = uiOffset + 16 * r;
        apRows[r]->Set(image.F32(uiRow), image.F32(uiRow + 4), image.F32(uiRow + 8), image.F32(uiRow + 12));
    }
    return m;
}

// VnDefCameraHeader (224 bytes): angles, distances and aspect at 108-127,
// transform flags at 128, local matrix at 144, channel at 208, perspective at
// 212, ortho scales at 216 and 220.
int DecodeDefCameraHeader(VnObjectBase* pObject, const VnStoredImage& image)
{
    // The size is checked before the first read, so a refused image leaves the header's values as
    // they were.
    if (!image.CheckSize(VN_DEF_CAMERA_HEADER_IMAGE_SIZE, "Camera header")) return 0;
    // The cast is unchecked. It relies on this decoder being registered under the class id of the
    // type it casts to.
    VnDefCameraHeader* p = static_cast<VnDefCameraHeader*>(pObject);
    p->m_fVertFov = image.F32(108);
    p->m_fHorizFov = image.F32(112);
    p->m_fNearZ = image.F32(116);
    p->m_fFarZ = image.F32(120);
    p->m_fAspect = image.F32(124);
    p->m_uiTransformFlags = image.U32(128);
    p->m_LocalToWorld = ReadMatrix(image, 144);
    p->m_iAnimatorChannel = image.I32(208);
    p->m_uiPerspective = image.U32(212);
    p->m_fOrthoScaleX = image.F32(216);
    p->m_fOrthoScaleY = image.F32(220);
    return 1;
}

// VnSgCameraHeader (192 bytes): local matrix at 112, field of view at 180,
// NearZ at 184, FarZ at 188 (the name is the header base's).
int DecodeSgCameraHeader(VnObjectBase* pObject, const VnStoredImage& image)
{
    if (!image.CheckSize(VN_SG_CAMERA_HEADER_IMAGE_SIZE, "Camera instance header")) return 0;
    VnSgCameraHeader* p = static_cast<VnSgCameraHeader*>(pObject);
    p->m_LocalToWorld = ReadMatrix(image, 112);
    p->m_fFov = image.F32(180);
    p->m_fNearZ = image.F32(184);
    p->m_fFarZ = image.F32(188);
    return 1;
}
} // namespace

void VnRegisterCameraHeaderDecoders()
{
    VnRegisterImageDecoder(VN_CLASSID("VCEH"), &DecodeDefCameraHeader);
    VnRegisterImageDecoder(VN_CLASSID("VCIH"), &DecodeSgCameraHeader);
}

void VnDefCameraHeader::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (!ms_pTypeRecord) return;
    ms_pTypeRecord->SetIcon("Icons/VnLocatorNode.bmp");
    ms_pTypeRecord->SetIcon2("Icons/VnLocatorNode.bmp");
}

int VnDefCameraHeader::CreateDefNode()
{
    VnTNodeRef<VnDefCameraNode> definition(new VnDefCameraNode());
    definition->m_iBindingChannel = BindingChannel(m_uiPackedWord);
    definition->SetBaseFlags(m_uiBaseFlags);
    GiveExtFlags(*definition);
    definition->SetName(m_name.GetCStr());
    definition->SetTag(m_tag.GetCStr());
    if (VnManagerBase* pManager = definition->GetManager()) pManager->AddDefNodeLast(definition);
    AttachNode(definition);

    definition->SetVertFov(m_fVertFov);
    definition->SetHorizFov(m_fHorizFov);
    definition->SetNearZ(m_fNearZ);
    definition->SetFarZ(m_fFarZ);
    // The stored aspect is inverted: 1.25 becomes a multiplier of 0.8. At 0 or below the
    // definition keeps its own multiplier, which also avoids a division by 0.
    if (m_fAspect > 0.0f) definition->m_fAspectMultiplier = 1.0f / m_fAspect;
    definition->m_uiVnDefTransformFlags = m_uiTransformFlags;
    definition->m_LocalToWorld = m_LocalToWorld;
    definition->m_iAnimatorControlChannelIndex = m_iAnimatorChannel;
    // This field and the two scales are written directly, so the change flag is raised by hand,
    // and just when a value really differs.
    if (definition->m_uiPerspective != m_uiPerspective) {
        definition->m_uiPerspective = m_uiPerspective;
        definition->m_uiChanged = 1;
    }
    if (definition->m_fOrthoScaleX != m_fOrthoScaleX) {
        definition->m_fOrthoScaleX = m_fOrthoScaleX;
        definition->m_uiChanged = 1;
    }
    if (definition->m_fOrthoScaleY != m_fOrthoScaleY) {
        definition->m_fOrthoScaleY = m_fOrthoScaleY;
        definition->m_uiChanged = 1;
    }
    return 1;
}

int VnSgCameraHeader::CreateDefNode()
{
    VnCameraManager* pManager = VnCameraManager::GetInstance();
    if (!pManager) return 0;
    VnNodeRef found;
    VnSgCameraNode* pCamera = nullptr;
    // A header without a name skips the search and so makes a new camera. A found node that is not
    // a camera counts as not found.
    if (m_name.GetCStr() && pManager->FindSgNodeByName(found, m_name.GetCStr()))
        pCamera = VnNodeAs<VnSgCameraNode>(found.Get());
    if (!pCamera) {
        // Like every node made from a file, it lives in the manager's list
        // until something takes a count on it.
        pCamera = new VnSgCameraNode();
        pManager->AddSgNode(pCamera);
        pCamera->SetName(m_name.GetCStr());
    }
    *pCamera->GetLocalMatrixForEdit() = m_LocalToWorld;
    // The world matrix is derived from the local matrix written just above, so it has to be
    // brought up to date before the buffers are synchronised.
    pCamera->UpdateWorldMatrix();
    pCamera->SyncWorldMatrixBuffers();
    pCamera->SetVertFov(m_fFov);
    pCamera->SetHorizFov(m_fFov);
    pCamera->SetNearZ(m_fNearZ);
    pCamera->SetFarZ(m_fFarZ);
    return 1;
}
