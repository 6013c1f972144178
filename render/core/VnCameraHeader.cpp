#include "render/core/VnCameraHeader.h"

#include "core/object/VnTypeRecord.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"

namespace
{
// Run-time bookkeeping bits of the extended flags: what a node is doing, not
// what was authored, so a file never sets them.
constexpr uint32_t kRunTimeExtFlags =
    VN_EF_DELETING | VN_EF_PENDING_DELETE | VN_EF_IN_MANAGER_LIST | VN_EF_SINGLETON | VN_EF_PERSISTENT;

// The low 10 bits of the packed word, sign-extended.
int32_t BindingChannel(uint32_t uiPacked)
{
    const int32_t iLow = static_cast<int32_t>(uiPacked & 0x3FFu);
    return (iLow & 0x200) ? iLow - 0x400 : iLow;
}
} // namespace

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
    definition->SetExtFlags((definition->GetExtFlags() & kRunTimeExtFlags) | (m_uiExtFlags & ~kRunTimeExtFlags));
    definition->SetName(m_name.GetCStr());
    definition->SetTag(m_tag.GetCStr());
    if (VnManagerBase* pManager = definition->GetManager()) pManager->AddDefNodeLast(definition);
    AttachNode(definition);

    definition->SetVertFov(m_fVertFov);
    definition->SetHorizFov(m_fHorizFov);
    definition->SetNearZ(m_fNearZ);
    definition->SetFarZ(m_fFarZ);
    if (m_fAspect > 0.0f) definition->m_fAspectMultiplier = 1.0f / m_fAspect;
    definition->m_uiVnDefTransformFlags = m_uiTransformFlags;
    definition->m_LocalToWorld = m_LocalToWorld;
    definition->m_iAnimatorControlChannelIndex = m_iAnimatorChannel;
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
    if (m_name.GetCStr() && pManager->FindSgNodeByName(found, m_name.GetCStr()))
        pCamera = dynamic_cast<VnSgCameraNode*>(found.Get());
    if (!pCamera) {
        // Like every node made from a file, it lives in the manager's list
        // until something takes a count on it.
        pCamera = new VnSgCameraNode();
        pManager->AddSgNode(pCamera);
        pCamera->SetName(m_name.GetCStr());
    }
    *pCamera->GetLocalMatrixForEdit() = m_LocalToWorld;
    pCamera->UpdateWorldMatrix();
    pCamera->SyncWorldMatrixBuffers();
    pCamera->SetVertFov(m_fFov);
    pCamera->SetHorizFov(m_fFov);
    pCamera->SetNearZ(m_fNearZ);
    pCamera->SetFarZ(m_fFarZ);
    return 1;
}
