/*
 * Makes instances of run-time meshes and gives them their own render walk. The constructor sets
 * the definition flag that RenderSubtree later looks for through the instance's definition, so
 * clearing it returns the instances to the plain walk. CreateInstance builds on the steps shared
 * with VnDefEntityNode.
 */
#include "render/scene/entities/VnDefRuntimeEntityNodeBase.h"

#include "core/object/VnNodeCast.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"

namespace
{
uint32_t RuntimeWithBit(uint32_t uiWord, uint32_t uiBit, bool bOn)
{
    return bOn ? (uiWord | uiBit) : (uiWord & ~uiBit);
}
} // namespace

VnDefRuntimeEntityNodeBase::VnDefRuntimeEntityNodeBase()
{
    SetName("Runtime Entities");
    m_uiRenderDefFlags |= VN_RDF_RUNTIME_ENTITY;
    SetExtFlagBits(VN_EF_RENDERS_SUBTREE);
}

int VnDefRuntimeEntityNodeBase::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                               VnSgNode* pParent, int iCreateChildren)
{
    VnTNodeRef<VnSgRuntimeEntityNode> instance(new VnSgRuntimeEntityNode());
    StartInstance(*instance, uiKey, pcName, pParent, iCreateChildren, true);
    AddInstanceBounds(*instance);
    // The bit is written both ways, so a definition without the reset flag also clears whatever
    // the instance held before.
    instance->m_uiRenderFlags = RuntimeWithBit(instance->m_uiRenderFlags, VN_RF_RESET_LIGHT_STACK,
                                               (m_uiRenderDefFlags & VN_RDF_RESET_LIGHT_STACK) != 0);
    out = instance.Get();
    return 1;
}

void VnSgRuntimeEntityNode::RenderSubtree(uint32_t uiMask)
{
    if (GetExtFlags() & VN_EF_ASYNC_OUT_OF_SERVICE) return;
    auto* pDefinition = VnNodeAs<VnDefRenderNode>(GetDefinition());
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    // All conditions must hold; a missing definition, window manager or current window falls back
    // to the plain walk.
    const bool bBatched = pDefinition && (pDefinition->m_uiRenderDefFlags & VN_RDF_RUNTIME_ENTITY) && pWindow &&
                          (pWindow->GetFlags() & VN_WF_CUBE_ENV_RENDER);
    if (!bBatched) {
        VnSgNode::RenderSubtree(uiMask);
        return;
    }
    // Only the sibling with none before it goes on, so the chain is walked once and not again from
    // each member.
    if (GetPrevSibling()) return;
    for (VnTNodeRef<VnSgNode> next(GetNextSibling()); next; next = next->GetNextSibling()) next->RenderTree(uiMask);
}
