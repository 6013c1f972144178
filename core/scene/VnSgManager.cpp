#include "core/scene/VnSgManager.h"

#include "core/object/VnTypeRecord.h"

VN_IMPLEMENT_TYPE(VnSgManager)

VnSgManager::VnSgManager() { SetName("VnSgManager"); }

void VnSgManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (!ms_pTypeRecord) return;
    ms_pTypeRecord->SetIcon("Icons/VnSgNode.bmp");
    ms_pTypeRecord->SetIcon2("Icons/VnSgNode.bmp");
    ms_pTypeRecord->SetCategory("Core");
}

// This manager keeps no order of its own: the "last" variants add at the front too.
int VnSgManager::AddDefNodeLast(VnNodeBase* pNode) { return AddDefNode(pNode); }
int VnSgManager::AddSgNodeLast(VnNodeBase* pNode) { return AddSgNode(pNode); }
int VnSgManager::AddNodeLast(VnNodeBase* pNode) { return AddNode(pNode); }
