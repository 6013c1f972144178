// Saving a project as node records: its binary node files, its definitions,
// the instances of the scene graph that belong to it, its other instances and
// the shadow manager's settings, each node once, in the form the record reader
// reads back.
#include <string>
#include <vector>

#include "core/object/VnAttribute.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/xml/VnXmlDocument.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnPcFileSystem.h"
#include "platform/records/VnNodeRecords.h"
#include "platform/records/VnProjectManager.h"

namespace
{
// Null and an object without a type record both give class id 0, so tags and parent texts can be
// built without a check at the call.
VnClassId RecordClassId(const VnObjectBase* p)
{
    return p && p->GetTypeRecord() ? p->GetTypeRecord()->GetClassId() : 0;
}

// "D-MMMM-CCCC" / "I-MMMM-CCCC".
std::string RecordTag(char cKind, VnClassId cManager, VnClassId cClass)
{
    std::string tag(1, cKind);
    tag += '-';
    tag += VnClassIdText(cManager).ac;
    tag += '-';
    tag += VnClassIdText(cClass).ac;
    return tag;
}

// "MMMM-CCCC:name" of a parent node.
std::string ParentText(VnNodeBase* pParent)
{
    // The parent itself must not be null, but it may lack a manager: the MMMM part is then the
    // text of class id 0.
    std::string text = VnClassIdText(RecordClassId(pParent->GetManager())).ac;
    text += '-';
    text += VnClassIdText(RecordClassId(pParent)).ac;
    text += ':';
    text += pParent->GetNameOrNoName();
    return text;
}

bool IsManager(VnNodeBase* p) { return VnNodeAs<VnManagerBase>(p) != nullptr; }

// A file node's name as the project's file sees it.
std::string RelativeToProject(VnDefProjectNode& project, const char* pcName)
{
    char acOut[VN_PATH_BUFFER_SIZE];
    bool bMade = false;
    // The shortened form is used when the call succeeds and also sets bMade. Otherwise the name
    // goes out unchanged, and a null name becomes an empty text.
    if (project.GetName() && pcName && VnPathMakeRelative(project.GetName(), pcName, acOut, bMade) && bMade)
        return acOut;
    return pcName ? pcName : "";
}

// Makes the project the one being read for the length of a save, because relative paths are based
// on that project. The destructor puts the previous one back on every way out, so a save may run
// inside a read or another save.
class SavingScope
{
public:
    explicit SavingScope(VnDefProjectNode& project) : m_pProjects(VnProjectManager::GetInstance())
    {
        if (!m_pProjects) return;
        m_pPrevious = m_pProjects->GetProjectBeingRead();
        m_pProjects->SetProjectBeingRead(&project);
        m_pProjects->SetProgressProjectName(project.GetNameOrNoName());
    }
    ~SavingScope()
    {
        if (!m_pProjects) return;
        m_pProjects->SetProjectBeingRead(m_pPrevious);
        // The shown name is rebuilt from the previous project, not from a saved text; with no
        // previous project it is emptied.
        m_pProjects->SetProgressProjectName(m_pPrevious ? m_pPrevious->GetNameOrNoName() : "");
    }

private:
    VnProjectManager* m_pProjects;
    VnDefProjectNode* m_pPrevious = nullptr;
};

void Progress(uint32_t uiIndex, const char* pcText)
{
    if (VnProjectManager* pProjects = VnProjectManager::GetInstance()) {
        pProjects->SetProgressIndex(uiIndex);
        pProjects->SetProgressText(pcText);
    }
}
} // namespace

// Builds the records in memory in a fixed order: file nodes, definitions, scene instances, shadow
// manager. The passes share m_written, so a node listed twice is written by the first pass that
// accepts it and skipped by later ones.
int VnDefProjectNode::Save(VnXmlDocument& document, int iWriteFlags)
{
    VnAttribute& root = document.GetRoot();
    root.SetName("VornicVistaProject");
    SavingScope scope(*this);
    {
        // The inner block ends this progress object before the next pass makes its own, so the
        // fields are restored between the two.
        VnLoadProgress progress(m_fileNodes.GetCount());
        for (uint32_t i = 0; i < m_fileNodes.GetCount(); ++i) {
            Progress(i, m_fileNodes.Get(i)->GetNameOrNoName());
            WriteFileNodeRecord(root, m_fileNodes.Get(i), iWriteFlags);
        }
    }
    {
        VnLoadProgress progress(m_definitions.GetCount());
        for (uint32_t i = 0; i < m_definitions.GetCount(); ++i) {
            Progress(i, m_definitions.Get(i)->GetNameOrNoName());
            WriteDefinitionRecord(root, m_definitions.Get(i));
        }
    }
    WriteSceneGraph(root, iWriteFlags);
    if (VnApplication* pApp = VnGetPlatformApplication()) {
        if (VnManagerBase* pShadows = pApp->GetShadowManager()) WriteManagerRecord(root, pShadows);
    }
    // The set holds counted references. Emptying it releases them and lets the next save write the
    // same nodes again.
    m_written.RemoveAll();
    return 1;
}

void VnDefProjectNode::WriteFileNodeRecord(VnAttribute& root, VnNodeBase* pNode, int iWriteFlags)
{
    // A node without a manager is left out, since the tag needs the manager's class.
    if (!pNode || m_written.Contains(pNode) || !pNode->GetManager() || IsManager(pNode)) return;
    VnAttribute* pRecord =
        root.AddElement(RecordTag('D', RecordClassId(pNode->GetManager()), RecordClassId(pNode)).c_str());
    pRecord->AddElement("VnNodeName")->SetValueText(RelativeToProject(*this, pNode->GetName()).c_str());
    pNode->WriteAttributes(pRecord, iWriteFlags);
    m_written.Add(pNode);
}

void VnDefProjectNode::WriteDefinitionRecord(VnAttribute& root, VnNodeBase* pNode)
{
    if (!pNode || m_written.Contains(pNode) || !pNode->GetManager() || IsManager(pNode)) return;
    VnAttribute* pRecord =
        root.AddElement(RecordTag('D', RecordClassId(pNode->GetManager()), RecordClassId(pNode)).c_str());
    // The test compares exact class ids: a definition with another id keeps its name as it is,
    // even if that name is a path.
    const bool bFileNode = RecordClassId(pNode) == VN_CLASSID("VMDF");
    // The temporary string from RelativeToProject lives until the end of this whole statement, so
    // its c_str() stays valid during SetValueText.
    pRecord->AddElement("VnNodeName")
        ->SetValueText(bFileNode ? RelativeToProject(*this, pNode->GetName()).c_str() : pNode->GetName());
    if (auto* pDef = VnNodeAs<VnDefNode>(pNode); pDef && pDef->GetParent())
        pRecord->AddElement("VnParent")->SetValueText(ParentText(pDef->GetParent()).c_str());
    pNode->WriteAttributes(pRecord, 0);
    m_written.Add(pNode);
}

// Reached from the tree walk and again from the pass over m_instances; the m_written test keeps
// the second call from repeating a record. Names that VnNameContainsBatch accepts are left out in
// both.
void VnDefProjectNode::WriteInstanceRecord(VnAttribute& root, VnNodeBase* pNode, int iWriteFlags)
{
    if (!pNode || VnNameContainsBatch(pNode->GetName()) || m_written.Contains(pNode) || !pNode->GetManager() ||
        IsManager(pNode))
        return;
    auto* pSg = VnNodeAs<VnSgNode>(pNode);
    VnAttribute* pRecord =
        root.AddElement(RecordTag('I', RecordClassId(pNode->GetManager()), RecordClassId(pNode)).c_str());
    pRecord->AddElement("VnNodeName")->SetValueText(pNode->GetNameOrNoName());
    // A live scene parent wins over a kept definition parent. With neither, the record has no
    // VnParent element.
    if (pSg && pSg->GetParent())
        pRecord->AddElement("VnParent")->SetValueText(ParentText(pSg->GetParent()).c_str());
    else if (VnNodeBase* pKept = GetKeptDefinitionParent(pNode))
        pRecord->AddElement("VnParent")->SetValueText(ParentText(pKept).c_str());
    // An instance that is not a VnSgNode has no definition to ask for, so it gets the same
    // "DefNodeMissing" text as a scene node without one.
    VnDefNode* pDef = pSg ? pSg->GetDefinition() : nullptr;
    pRecord->AddElement("VnDefNodeName")->SetValueText(pDef ? pDef->GetNameOrNoName() : "DefNodeMissing");
    // The missing-definition bit is the reader's to set: it is not written.
    const uint32_t uiSgFlags = pSg ? pSg->GetSgFlags() : 0;
    if (pSg) pSg->SetSgFlags(uiSgFlags & ~VN_SGF_MISSING_DEFINITION);
    pNode->WriteAttributes(pRecord, iWriteFlags);
    // The node is live, so its full flags return once the attributes are written; the save leaves
    // its missing-definition mark as it was.
    if (pSg) pSg->SetSgFlags(uiSgFlags);
    m_written.Add(pNode);
}

// There is one entry per instance, and a second call replaces the parent. The instance is a bare
// pointer that does not keep it alive, while the definition is held by a counted reference.
void VnDefProjectNode::KeepDefinitionParent(VnNodeBase* pInstance, VnNodeBase* pDefinition)
{
    if (!pInstance || !pDefinition) return;
    for (auto& kept : m_aDefinitionParents) {
        if (kept.first == pInstance) {
            kept.second = pDefinition;
            return;
        }
    }
    m_aDefinitionParents.emplace_back(pInstance, VnNodeRef(pDefinition));
}

VnNodeBase* VnDefProjectNode::GetKeptDefinitionParent(const VnNodeBase* pInstance) const
{
    // Only while the project holds the instance: the pointer is then its own.
    if (!pInstance || !Contains(pInstance)) return nullptr;
    for (const auto& kept : m_aDefinitionParents)
        if (kept.first == pInstance) return kept.second.Get();
    return nullptr;
}

// The class fills both halves of the tag, and the name element gets no value. The other writers
// refuse managers, so a manager's settings go through here.
void VnDefProjectNode::WriteManagerRecord(VnAttribute& root, VnManagerBase* pManager)
{
    if (!pManager) return;
    const VnClassId c = RecordClassId(pManager);
    VnAttribute* pRecord = root.AddElement(RecordTag('D', c, c).c_str());
    pRecord->AddElement("VnNodeName");
    if (m_written.Contains(pManager)) return;
    pManager->WriteAttributes(pRecord, 0);
    m_written.Add(pManager);
}

// Uses its own stack instead of recursion, so a deep scene does not use up the call stack.
// uiCounter advances for nodes the project contains, including those skipped for VN_EF_NO_RESET.
void VnDefProjectNode::WriteInstanceTree(VnAttribute& root, VnSgNode* pNode, uint32_t& uiCounter, int iWriteFlags)
{
    // Parents before their children: the node, then its first child and each following sibling.
    std::vector<VnSgNode*> stack;
    if (pNode) stack.push_back(pNode);
    while (!stack.empty()) {
        VnSgNode* p = stack.back();
        stack.pop_back();
        Progress(uiCounter, p->GetNameOrNoName());
        // A node outside the project is not written, but its children are still visited, as they
        // may belong to it.
        if (Contains(p)) {
            if (!p->HasExtFlags(VN_EF_NO_RESET)) WriteInstanceRecord(root, p, iWriteFlags);
            ++uiCounter;
        }
        std::vector<VnSgNode*> children;
        for (VnSgNode* pChild = p->GetFirstChild(); pChild; pChild = pChild->GetNextSibling())
            children.push_back(pChild);
        // Pushed last to first so that the first child is popped next. For A with children B and
        // C, where B has child D, the order is A, B, D, C.
        for (size_t i = children.size(); i > 0; --i) stack.push_back(children[i - 1]);
    }
}

void VnDefProjectNode::WriteSceneGraph(VnAttribute& root, int iWriteFlags)
{
    VnApplication* pApp = VnGetPlatformApplication();
    if (VnManagerBase* pScenes = pApp ? pApp->GetSceneGraphManager() : nullptr) {
        std::vector<VnNodeRef> roots;
        {
            // The list lock covers just the gathering of roots. The counted references keep them
            // alive while their trees are written after the lock is released.
            VnSpinLockGuard lock(pScenes->GetListLock());
            for (VnNodeBase* p = pScenes->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p)) {
                auto* pSg = VnNodeAs<VnSgNode>(p);
                // TryAddRef can refuse a node, which is then passed over. Adopt takes over the
                // reference just gained, without adding a second.
                if (pSg && !pSg->GetParent() && p->TryAddRef()) roots.push_back(VnNodeRef::Adopt(p));
            }
        }
        for (VnNodeRef& rootNode : roots) {
            uint32_t uiCounter = 0;
            // The cast holds because a node enters roots only after VnNodeAs found it to be a
            // VnSgNode.
            WriteInstanceTree(root, static_cast<VnSgNode*>(rootNode.Get()), uiCounter, iWriteFlags);
        }
    }
    VnLoadProgress progress(m_instances.GetCount());
    for (uint32_t i = 0; i < m_instances.GetCount(); ++i) {
        VnNodeBase* pInstance = m_instances.Get(i);
        // Picks up what the walk did not write, such as instances that are not scene nodes and so
        // are in no scene tree.
        if (m_written.Contains(pInstance)) continue;
        Progress(i, pInstance->GetNameOrNoName());
        WriteInstanceRecord(root, pInstance, iWriteFlags);
    }
}

// The records are complete in memory before the document is saved. A null path means the project's
// own name is used as the file name.
int VnDefProjectNode::SaveToFile(const char* pcPath, int iWriteFlags)
{
    VnXmlDocument document;
    if (!Save(document, iWriteFlags)) return 0;
    document.SetFileName(pcPath ? pcPath : GetNameOrNoName());
    return document.Save(nullptr);
}
