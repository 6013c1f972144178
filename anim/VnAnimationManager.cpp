/*
 * Keeps the global pause flag and playback speed for animation, sets up the type's editor entries,
 * and can pause and rewind all stream instances in the manager's list.
 */
#include "anim/VnAnimationManager.h"

#include "anim/VnAnimStreamNodes.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"

VnAnimationManager::VnAnimationManager() { SetPriority(VN_ANIMATION_MANAGER_PRIORITY); }

VnAnimationManager::~VnAnimationManager() { m_node.Release(); }

VnAnimationManager* VnAnimationManager::GetInstance() { return VnNodeAs<VnAnimationManager>(ms_pInstance); }

void VnAnimationManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("Animation");
}

int VnAnimationManager::Open()
{
    if (ms_pTypeRecord) {
        ms_pTypeRecord->SetIcon("Icons/VnAnimatorNode.bmp");
        ms_pTypeRecord->SetIcon2("Icons/VnAnimatorNode.bmp");
        ms_pTypeRecord->SetWord19(30);
    }
    return 1;
}

uint32_t VnAnimationManager::SetPaused(uint32_t uiFlag)
{
    m_uiPaused = uiFlag != 0 ? 1u : 0u;
    return m_uiPaused;
}

void VnAnimationManager::PauseAndRewind()
{
    m_uiPaused = 1;
    VnNodeRef node;
    {
        // The list lock covers only the list access, so Rewind runs without it. The reference
        // keeps the current node alive until its successor has been fetched, and nodes that are
        // not streams are passed over.
        VnSpinLockGuard lock(GetListLock());
        node = GetFirstSgNode();
    }
    while (node) {
        if (VnSgAnimStreamNode* pStream = VnNodeAs<VnSgAnimStreamNode>(node.Get())) pStream->Rewind();
        VnNodeRef next;
        {
            VnSpinLockGuard lock(GetListLock());
            next = NextSg(node.Get());
        }
        node = next;
    }
}
