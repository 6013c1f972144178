#include "core/scene/VnFolderManager.h"

#include "core/object/VnTypeRecord.h"

namespace
{
constexpr const char* kFolderIcon = "Icons/FolderLogob.bmp";
}

void VnFolderManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) {
        ms_pTypeRecord->SetIcon(kFolderIcon);
        ms_pTypeRecord->SetCategory("Core");
    }
}

void VnDefFolderNode::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(kFolderIcon);
}

int VnDefFolderNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                    int iCreateChildren)
{
    VnTNodeRef<VnSgFolderNode> folder(new VnSgFolderNode());
    InitInstance(folder, uiKey, pcName, pParent, iCreateChildren, 1);
    InitInstanceTransform(folder, m_iAnimatorControlChannelIndex);
    out = folder.Get();
    return 1;
}

void VnSgFolderNode::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(kFolderIcon);
}
