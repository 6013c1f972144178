/*
 * Creates scene instances from a scene definition, and scene definitions from a scene header. Both
 * paths pass the fog and scatter settings on to the new node.
 */
#include "core/scene/VnDefSceneNode.h"

#include "core/object/VnManagerBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgSceneNode.h"

void VnDefSceneNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon("Icons/VnLevelNode.bmp");
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) VnDeclareSceneSettingsAttributes(pTable, &m_fog, &m_scatter);
}

int VnDefSceneNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                   int iCreateChildren)
{
    // Held from the start, so no step of the initialisation can drop the last count.
    VnTNodeRef<VnSgSceneNode> scene(new VnSgSceneNode());
    InitInstance(scene, uiKey, pcName, pParent, iCreateChildren, 1);
    // Copied after the common initialisation, so the definition's settings are the ones that
    // remain.
    scene->m_fog = m_fog;
    scene->m_scatter.Assign(m_scatter);
    scene->ClearExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    out = scene.Get();
    return 1;
}

int VnDefSceneHeader::CreateDefNode()
{
    VnTNodeRef<VnDefSceneNode> definition(new VnDefSceneNode());
    definition->SetName(m_name.GetCStr());
    definition->SetTag(m_tag.GetCStr());
    // Without a manager the definition joins no list, but it still receives its settings and is
    // attached to the header; the local reference holds it until then.
    if (VnManagerBase* pManager = definition->GetManager()) pManager->AddDefNodeLast(definition);
    definition->m_scatter.Assign(m_scatter);
    definition->m_fog = m_fog;
    AttachNode(definition);
    return 1;
}
