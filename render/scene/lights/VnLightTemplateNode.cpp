/*
 * Lets a template stand in for a light that exists elsewhere in the scene. The header builds a
 * definition holding a manager id and a light name; the definition creates an instance that knows
 * the name of the light it wants; the instance looks it up during updates and adds it to a render
 * node's list. Lookups go through the manager whose class id the template stores.
 */
#include "render/scene/lights/VnLightTemplateNode.h"

#include <string>

#include "core/memory/VnSpinLock.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "render/scene/entities/VnRenderNode.h"
#include "render/scene/lights/VnLightManager.h"

namespace
{
// Templates in areas updated as parallel jobs may share one render node.
VnSpinLockWord g_uiTemplateListLock{0};

// Gives null when there is no application yet, which callers treat the same as an unknown manager.
VnManagerBase* FindTemplateManager(uint32_t uiClassId)
{
    VnApplicationBase* pApplication = VnGetApplication();
    return pApplication ? pApplication->FindManagerByClassId(uiClassId) : nullptr;
}
} // namespace

void VnDefLightTemplateNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTemplateNode::DeclareAttributes(pTable, pMenu);
}

int VnDefLightTemplateNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                           VnSgNode* pParent, int iCreateChildren)
{
    VnTNodeRef<VnSgLightTemplateNode> instance(new VnSgLightTemplateNode());
    InitInstance(instance, uiKey, pcName, pParent, iCreateChildren, 1);
    if (VnManagerBase* pManager = FindTemplateManager(m_template.m_uiTemplateManagerTypeId)) {
        const char* pcLight = m_template.m_TemplateNodeName.IsEmpty() ? "" : m_template.m_TemplateNodeName.GetCStr();
        VnNodeRef light;
        pManager->FindDefNodeByName(light, pcLight);
        // Keeps the result of the definition lookup on the template. The instance does not use it
        // and searches by the name set below.
        m_template.m_cached = light;
        // Instances are named "<definition>:<n>": the first one is the light meant.
        instance->m_referenceName = (std::string(pcLight) + ":0").c_str();
    }
    out = instance.Get();
    return 1;
}

void VnSgLightTemplateNode::Update()
{
    auto* pDefinition = VnNodeAs<VnDefLightTemplateNode>(GetDefinition());
    // The search repeats only while the reference is empty, so a light created after its template
    // is still picked up.
    if (!m_reference && pDefinition && !m_referenceName.IsEmpty()) {
        if (VnManagerBase* pManager = FindTemplateManager(pDefinition->m_template.m_uiTemplateManagerTypeId)) {
            pManager->FindSgNodeByName(m_reference, m_referenceName.GetCStr());
        }
    }
    if (!m_reference) return;
    // The list belongs to the nearest matching ancestor; a template outside a render node adds
    // nothing.
    VnSgNode* pRenderNode = FindAncestorOfType(VnSgRenderNode::ms_pTypeRecord);
    if (!pRenderNode) return;
    VnSpinLockGuard lock(g_uiTemplateListLock);
    pRenderNode->GetListA().Add(m_reference.Get());
}

int VnDefLightTemplateHeader::CreateDefNode()
{
    VnTNodeRef<VnDefLightTemplateNode> node(new VnDefLightTemplateNode());
    // Clears these bits first because setting flags can only add them; a header that leaves one
    // out would otherwise inherit it from the new node.
    node->ClearBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    node->SetBaseFlagBits(m_uiBaseFlags);
    if (!m_name.IsEmpty()) node->SetName(m_name.GetCStr());
    if (!m_tag.IsEmpty()) node->SetTag(m_tag.GetCStr());
    node->m_template.m_uiTemplateManagerTypeId = m_cTemplateManagerId;
    node->m_template.m_TemplateNodeName = m_templateName;
    if (VnManagerBase* pManager = VnLightManager::ms_pInstance) pManager->AddDefNodeLast(node);
    AttachNode(node);
    return node->OnLoaded();
}
