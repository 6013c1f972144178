#include "core/object/VnDefNode.h"
#include "core/containers/VnTreeLinks.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnMessage.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"

VN_IMPLEMENT_TYPE(VnDefNode)

namespace
{
// Instance names are formatted into a buffer of this size.
constexpr size_t VN_INSTANCE_NAME_SIZE = 1024;
// Room kept for the "0"s appended while a name is taken.
constexpr size_t VN_INSTANCE_NAME_ZEROS = 64;

// The base flags an instance takes: all but Seralise and CreationFromFile.
constexpr uint32_t VN_DEF_TO_INSTANCE_FLAGS = 0x7F7FFFFFu;
} // namespace

VnDefNode::VnDefNode() = default;

VnDefNode::~VnDefNode()
{
    SetResource(nullptr);
    m_aInstances.RemoveAll();
    m_nextSibling.Release();
    m_prevSibling.Release();
    m_firstChild.Release();
    m_parent.Release();
}

void VnDefNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    // The instance count is the first word of the instance array.
    static_assert(std::is_standard_layout_v<Vn_TArray<VnSgNode*>>);
    pTable->AddChild(VnAttributeDesc(
        "m_uiInstanceCount", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_READONLY | VN_ATTR_TRANSIENT), &m_aInstances));
    pTable->AddChild(VnAttributeDesc("Des<->Instance Synchronise",
                                     VnAttributeType(VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP | VN_ATTR_TRANSIENT),
                                     nullptr));
    const VnMessage synchronise(1, VN_MSG_NODE_COMMAND, VN_CMD_SYNCHRONISE_INSTANCES);
    pTable->AddChild(VnAttributeDesc("Synchronise Instances", VnAttributeType(VN_ATTR_NONE | VN_ATTR_TRANSIENT),
                                     nullptr, 1, -1, 0xFFFFFFFFu, &synchronise));
}

void VnDefNode::Cleanup()
{
    SetResource(nullptr);
    // Take the instances out first: an instance that goes at once (no delete
    // queue) removes itself from this array in its own Cleanup.
    Vn_TArray<VnSgNode*> aInstances(1);
    for (VnSgNode* pInstance : m_aInstances) aInstances.Add(pInstance);
    m_aInstances.RemoveAll();
    for (VnSgNode* pInstance : aInstances) {
        if (!pInstance) continue;
        VnTNodeRef<VnSgNode> hold(pInstance);
        pInstance->Unlink(1, 1);
    }
    VnNodeBase::Cleanup();
}

int VnDefNode::Unlink(int iRecursive, int)
{
    // The tree may hold the last counts on this node.
    VnTNodeRef<VnDefNode> self(this);

    VnTreeSpliceOut(*this);

    if (iRecursive) {
        while (m_firstChild) {
            VnTNodeRef<VnDefNode> child(m_firstChild);
            m_firstChild = child->m_nextSibling;
            child->Unlink(1, 1);
        }
    }
    return 1;
}

void VnDefNode::OnChanged(VnNodeBase*) {}
void VnDefNode::OnSelected(VnNodeBase*) {}

void VnDefNode::OnMessage(VnMessage& message)
{
    if (!(message.GetFlag() && message.GetKind() == VN_MSG_NODE_COMMAND)) {
        VnNodeBase::OnMessage(message);
        return;
    }
    // Node commands from the editor: a definition takes part in no walk, so
    // only these two mean anything to it (Trigger, StopTrigger and Reset do not).
    switch (message.GetId()) {
    case VN_CMD_PREVIEW: {
        VnTNodeRef<VnSgNode> instance;
        CreateInstance(instance, 0, nullptr, nullptr, 1);
        // Without a preview scene to show it in, the instance tree is taken
        // apart again so that its counts let it go.
        VnApplicationBase* pApp = VnGetApplication();
        if (instance && !(pApp && pApp->PreviewNode(instance))) instance->Unlink(1, 1);
        break;
    }
    case VN_CMD_SYNCHRONISE_INSTANCES:
        for (VnTNodeRef<VnDefNode> child(m_firstChild); child; child = child->m_nextSibling) {
            if (child->GetInstanceCount() != 0) continue;
            // Re-read the count: a child definition may create more instances of this one.
            for (uint32_t i = 0; i < m_aInstances.GetCount(); ++i) {
                // An instance whose last reference went stays in the array until
                // the delete queue destroys it: a child linked under it would
                // keep a pointer to a destroyed parent.
                VnSgNode* pInstance = m_aInstances[i];
                if (!pInstance || (pInstance->GetExtFlags() & VN_EF_PENDING_DELETE) || !pInstance->TryAddRef())
                    continue;
                VnTNodeRef<VnSgNode> parent = VnTNodeRef<VnSgNode>::Adopt(pInstance);
                VnTNodeRef<VnSgNode> instance;
                child->CreateInstance(instance, 0, nullptr, parent, 1);
            }
        }
        break;
    default:
        break;
    }
}

void VnDefNode::SetResource(VnNodeBase* pResource)
{
    if (m_resource) {
        // An interface beside the resource's class: type records know only the chain of classes.
        if (auto* pLink = dynamic_cast<VnResourceOwnerLink*>(m_resource.Get())) {
            if (pLink->GetOwnerDefinition() == this) pLink->SetOwnerDefinition(nullptr);
        }
    }
    m_resource = pResource;
    if (pResource) {
        if (auto* pLink = dynamic_cast<VnResourceOwnerLink*>(pResource)) pLink->SetOwnerDefinition(this);
    }
}

int VnDefNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t, const char*, VnSgNode*, int)
{
    out = nullptr;
    return 0;
}

void VnDefNode::AddChild(VnDefNode* pChild)
{
    if (!pChild || pChild == this || pChild->m_parent) return;
    if (m_pLastChildHint && m_pLastChildHint->m_parent.Get() != this) m_pLastChildHint = nullptr;
    VnAppendSibling(m_firstChild, pChild, &VnDefNode::m_nextSibling, &VnDefNode::m_prevSibling, m_pLastChildHint);
    pChild->m_parent = this;
}

void VnDefNode::InitInstance(VnSgNode* pInstance, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                             int iCreateChildren, int iRegister)
{
    if (!pInstance) return;

    // 1. Still loading goes with the definition.
    if (GetExtFlags() & VN_EF_ASYNC_OUT_OF_SERVICE) {
        pInstance->SetExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
    } else {
        pInstance->ClearExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
    }

    // 2. Definition link and instance list.
    pInstance->SetDefinition(this);
    m_aInstances.Add(pInstance);

    // 3. Flags. The instance takes the definition's inherited extended bits
    // (0-4) and is marked as changed this frame.
    const uint32_t uiFlags = GetBaseFlags() & VN_DEF_TO_INSTANCE_FLAGS;
    pInstance->SetResetFlags(uiFlags);
    pInstance->SetBaseFlags(uiFlags |
                            (pInstance->GetBaseFlags() & ~(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE)));
    pInstance->ClearExtFlagBits(VN_EF_INHERITED_MASK);
    pInstance->SetExtFlagBits((GetExtFlags() & VN_EF_INHERITED_MASK) | VN_EF_TRANSFORM_CHANGED);

    // 4. Key and tag.
    pInstance->SetInstanceKey(uiKey);
    pInstance->SetTag(GetTag());

    // 5. Name: the given one, or the definition's name numbered by the instance
    // count, with "0" appended while the name is taken.
    if (pcName) {
        pInstance->SetName(pcName);
    } else {
        m_uiLastInstanceCount = m_aInstances.GetCount();
        char acSuffix[16];
        std::snprintf(acSuffix, sizeof(acSuffix), ":%d", static_cast<int>(m_uiLastInstanceCount) - 1);
        // The definition's name is cut where needed so that the number and the
        // appended zeros always fit.
        const int iMaxBase =
            static_cast<int>(VN_INSTANCE_NAME_SIZE - 1 - VN_INSTANCE_NAME_ZEROS - std::strlen(acSuffix));
        char acName[VN_INSTANCE_NAME_SIZE];
        std::snprintf(acName, sizeof(acName), "%.*s%s", iMaxBase, GetNameOrNoName(), acSuffix);
        if (VnApplicationBase* pApp = VnGetApplication()) {
            size_t uiLength = std::strlen(acName);
            for (size_t uiZeros = 0;; ++uiZeros) {
                VnNodeRef existing;
                if (!pApp->FindNodeByName(existing, acName)) break;
                if (uiZeros == VN_INSTANCE_NAME_ZEROS) {
                    VnLog("Instance name \"%s\" is taken; the new instance keeps it as well.", acName);
                    break;
                }
                acName[uiLength++] = '0';
                acName[uiLength] = 0;
            }
        }
        pInstance->SetName(acName);
    }

    // 6. Manager list.
    if (iRegister) {
        VnManagerBase* pManager = pInstance->GetManager();
        if (!pManager) pManager = GetManager();
        if (pManager) pManager->AddSgNode(pInstance);
    }

    // 7. Parent: its child link counts the instance. (The caller holds the
    // instance's own reference; a temporary one here could drop a fresh
    // instance's count back to 0 and hand it to the delete queue.)
    if (pParent) pParent->AddChild(pInstance);

    // 8. Child instances. Each is held by the new instance's child links, so the
    // temporary reference is simply dropped.
    if (iCreateChildren) {
        for (VnTNodeRef<VnDefNode> child(m_firstChild); child; child = child->m_nextSibling) {
            VnTNodeRef<VnSgNode> childInstance;
            child->CreateInstance(childInstance, 0, nullptr, pInstance, 1);
        }
    }

    // 9.
    pInstance->OnInit();
}
