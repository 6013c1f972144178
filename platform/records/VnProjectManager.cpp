/*
 * Reads project files into project nodes, which then hold counted references to the nodes filed in
 * them. A load runs from LoadProject or LoadProjectFile into ReadProject, which creates the
 * project, makes it both the current project and the one being read, and passes the document to
 * the record reader. RegisterNode sorts nodes into sets of definitions, instances and file nodes,
 * and new instances also wait in a batch until EndBatch. While a read runs, the project's name is
 * its path and serves as the base for relative paths. ReadProject puts the earlier state back
 * afterwards, so reads can nest. The manager's owned set keeps a project until DeleteProject or
 * Close, and both call its Cleanup before letting go.
 */
#include "platform/records/VnProjectManager.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnEditorMenu.h"
#include "core/object/VnMessage.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/seams/VnSeams.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnDefFileNode.h"
#include "platform/files/VnFileManagerBase.h"
#include "platform/files/VnPcFileSystem.h"
#include "platform/records/VnNodeRecords.h"
#include "platform/records/VnWorkspaceManager.h"

// ---------------------------------------------------------------------------
// VnNodeRefSet

int VnNodeRefSet::Add(VnNodeBase* pNode)
{
    // Null and a node already listed both answer 0, so a node holds one slot and one count however
    // often it is added.
    if (!pNode || Contains(pNode)) return 0;
    // Listed and indexed both, or neither when memory runs out in between.
    m_nodes.emplace_back(pNode);
    try {
        // The index stores the node's position in m_nodes, which lets Contains and Remove work
        // without a walk.
        m_index.emplace(pNode, m_nodes.size() - 1);
    } catch (...) {
        m_nodes.pop_back();
        throw;
    }
    return 1;
}

// Fills the gap with the last entry instead of shifting the rest, so the cost stays constant but
// the order changes. With A, B, C listed, removing A moves C to slot 0, sets C's index to 0 and
// leaves C, B.
int VnNodeRefSet::Remove(const VnNodeBase* pNode)
{
    auto it = m_index.find(pNode);
    if (it == m_index.end()) return 0;
    const size_t uiAt = it->second;
    m_index.erase(it);
    // The count moves to a local so that the node, if this was its last reference, is destroyed
    // after the list and index agree again.
    VnNodeRef removed = std::move(m_nodes[uiAt]);
    // The last entry needs no move: it would be moved onto itself and indexed again after its key
    // was erased.
    if (uiAt + 1 != m_nodes.size()) {
        m_nodes[uiAt] = std::move(m_nodes.back());
        m_index[m_nodes[uiAt].Get()] = uiAt;
    }
    m_nodes.pop_back();
    return 1; // the reference goes as `removed` does
}

void VnNodeRefSet::RemoveAll()
{
    // The entries move to a local list first, so a node whose release reaches back into this set
    // finds it already empty.
    std::vector<VnNodeRef> nodes;
    nodes.swap(m_nodes);
    m_index.clear();
    while (!nodes.empty()) nodes.pop_back(); // last first
}

// ---------------------------------------------------------------------------
// Progress snapshots

VnLoadProgress::VnLoadProgress(uint32_t uiTotal)
{
    // The outer load's total, index and text are saved before the new values go in. A nested load
    // can then count from 0 and the destructor gives the outer one its figures back. These objects
    // must therefore end in the reverse order of their creation.
    VnProjectManager* pProjects = VnProjectManager::GetInstance();
    m_uiTotal = pProjects ? pProjects->GetProgressTotal() : 0;
    m_uiIndex = pProjects ? pProjects->GetProgressIndex() : 0;
    if (pProjects) m_text = pProjects->GetProgressTextRef();
    if (!pProjects) return;
    pProjects->SetProgressTotal(uiTotal);
    pProjects->SetProgressIndex(0);
    pProjects->SetProgressText("");
}

VnLoadProgress::~VnLoadProgress()
{
    VnProjectManager* pProjects = VnProjectManager::GetInstance();
    // Without a manager there is nothing to restore, just as the constructor then saved zeros.
    if (!pProjects) return;
    pProjects->SetProgressTotal(m_uiTotal);
    pProjects->SetProgressIndex(m_uiIndex);
    pProjects->SetProgressText(m_text.GetCStr());
}

// ---------------------------------------------------------------------------
// Record documents

std::unique_ptr<VnXmlDocument> VnLoadRecordDocument(const char* pcPath)
{
    VnApplication* pApp = VnGetPlatformApplication();
    auto* pFiles = pApp ? static_cast<VnFileManagerBase*>(pApp->GetFileManager()) : nullptr;
    if (!pFiles) return nullptr;
    VnStream* pStream = pFiles->OpenRead(pcPath, 0);
    if (!pStream) {
        VnLog("\"%s\" could not be opened; nothing loaded from it.", pcPath);
        return nullptr;
    }
    auto document = std::make_unique<VnXmlDocument>();
    const int iLoaded = document->Load(pStream);
    // The stream belongs to this function once OpenRead returns it, and it is released before the
    // result of the load is judged, so the failure path frees it too.
    delete pStream;
    // A text without a root element (a file cut after its declaration) holds no records either.
    if (!iLoaded || document->GetRoot().GetName().IsEmpty()) {
        VnLog("\"%s\" is not a readable record file; nothing loaded from it.", pcPath);
        return nullptr;
    }
    // The file name is set on documents that passed both checks; callers get either a named
    // document with a root element or null.
    document->SetFileName(pcPath);
    return document;
}

// ---------------------------------------------------------------------------
// VnDefProjectNode

namespace
{
VnMessage g_addFileButton;

VnTypeRecord* RecordOf(const VnNodeBase* p) { return p ? p->GetTypeRecord() : nullptr; }
// Compares by type name and answers false for null or for a node without a type record.
bool IsKind(const VnNodeBase* p, const char* pcType) { return RecordOf(p) && RecordOf(p)->IsKindOfName(pcType); }
} // namespace

void VnDefProjectNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon("Icons/VnProjectNode.bmp");
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("Add File to Project...", VnAttributeType(VN_ATTR_NONE | VN_ATTR_TRANSIENT),
                                     nullptr, 1, -1, 0xFFFFFFFFu, &g_addFileButton));
    // A value other than 0 lets RegisterNode file a whole tree of instances; with 0 it files the
    // given instance alone.
    pTable->AddChild(
        VnAttributeDesc("Master_Project", VnAttributeType(VN_ATTR_UINT32, 0, 0x7FFFFFFF), &m_uiMasterProject));
}

void VnDefProjectNode::Cleanup()
{
    // Each instance leaves its tree and lets go of what it holds (an actor its entity and controller): else
    // instances holding one another outlive the project, stay listed by their managers, and the next read of
    // the same records takes them (with their definitions emptied) for its own. Its name goes too: one still
    // held elsewhere (a script's variable, a camera's target) is not found by the next read's records, which
    // match instances and parents by name.
    for (uint32_t i = m_instances.GetCount(); i > 0; --i) {
        if (VnNodeBase* p = m_instances.Get(i - 1)) {
            // Keeps the node alive through all three calls, since unlinking or cleaning up may
            // drop the other references to it.
            VnNodeRef hold(p);
            p->Unlink(1, 1);
            p->Cleanup();
            p->AssignNameText(nullptr);
        }
    }
    // Definitions leave their trees after the instances have been cleaned up, so an instance still
    // has its definition in place during its own Cleanup.
    for (uint32_t i = m_definitions.GetCount(); i > 0; --i) {
        if (VnNodeBase* p = m_definitions.Get(i - 1)) p->Unlink(1, 1);
    }
    m_aBatch.clear();
    m_aDefinitionParents.clear();
    m_written.RemoveAll();
    m_instances.RemoveAll();
    m_definitions.RemoveAll();
    m_fileNodes.RemoveAll();
    VnDefNode::Cleanup();
}

// Files a node by kind: file nodes, definitions, then scene nodes, which go through the batch.
// Scene roots, managers and other kinds answer 0. For a whole tree the answer is 1 even if all its
// nodes were listed before.
int VnDefProjectNode::RegisterNode(VnNodeBase* pNode, int iWholeTree)
{
    if (!pNode) return 0;
    if (IsKind(pNode, "VnSgSceneNode")) return 0;
    // Tested ahead of the definition cast, so a node of this class lands in m_fileNodes whatever
    // that cast would answer.
    if (RecordOf(pNode) && RecordOf(pNode)->GetClassId() == VN_CLASSID("VMDF")) return m_fileNodes.Add(pNode);
    if (auto* pDef = VnNodeAs<VnDefNode>(pNode)) {
        if (iWholeTree) {
            // The node, its first child and the siblings of each, recursively.
            std::vector<VnDefNode*> stack{pDef};
            // Siblings of the starting node lie outside the tree asked for. For P with children A
            // and B, P adds A but not P's own sibling, and A then adds B. An explicit stack keeps
            // deep trees off the call stack.
            bool bFirst = true;
            while (!stack.empty()) {
                VnDefNode* p = stack.back();
                stack.pop_back();
                if (!p) continue;
                if (!bFirst && p->GetNextSibling()) stack.push_back(p->GetNextSibling());
                bFirst = false;
                if (p->GetFirstChild()) stack.push_back(p->GetFirstChild());
                p->SetBaseFlagBits(VN_BF_SERIALISE);
                p->ClearBaseFlagBits(VN_BF_NOT_LOADED);
                m_definitions.Add(p);
            }
            return 1;
        }
        // A definition already marked for saving is refused even if this project does not list it,
        // so one filed elsewhere is not filed twice. The tree walk above makes no such test and
        // relies on Add to ignore duplicates.
        if (m_definitions.Contains(pNode) || pNode->HasBaseFlags(VN_BF_SERIALISE)) return 0;
        pNode->SetBaseFlagBits(VN_BF_SERIALISE);
        pNode->ClearBaseFlagBits(VN_BF_NOT_LOADED);
        return m_definitions.Add(pNode);
    }
    if (VnNodeAs<VnManagerBase>(pNode)) return 0;
    auto* pSg = VnNodeAs<VnSgNode>(pNode);
    if (!pSg) return 0;
    // Both conditions are needed: outside a master project a request for the whole tree falls
    // through and files pSg alone.
    if (iWholeTree && m_uiMasterProject) {
        std::vector<VnSgNode*> stack{pSg};
        bool bFirst = true;
        while (!stack.empty()) {
            VnSgNode* p = stack.back();
            stack.pop_back();
            if (!bFirst && p->GetNextSibling()) stack.push_back(p->GetNextSibling());
            bFirst = false;
            if (p->GetFirstChild()) stack.push_back(p->GetFirstChild());
            p->SetBaseFlagBits(VN_BF_SERIALISE);
            p->ClearBaseFlagBits(VN_BF_NOT_LOADED);
            m_instances.Add(p);
        }
        return 1;
    }
    if (!pSg->GetTimeStamp().IsEmpty()) {
        // A stamped instance's name must be unique.
        VnString name = pSg->GetNameOrNoName();
        // A colon separates the class ids from the name in a parent text, so it may not occur in
        // the name itself. "Arm:Left" becomes "Arm_Left".
        for (char* pc = const_cast<char*>(name.GetCStr()); pc && *pc; ++pc) {
            if (*pc == ':') *pc = '_';
        }
        // The node gives up its own name before the search, or the search could find the node
        // itself and take its name for a duplicate.
        pSg->SetName(nullptr);
        VnNodeRef taken;
        if (VnApplicationBase* pApp = VnGetApplication(); pApp && pApp->FindNodeByName(taken, name.GetCStr())) {
            // The marker is added once and later clashes add a single underscore. A taken "Box"
            // becomes "Box_DELETE_OR_RENAME_", and if that is the taken name it becomes
            // "Box_DELETE_OR_RENAME__".
            name.AppendCStr(std::strstr(name.GetCStr(), "_DELETE_OR_RENAME_") ? "_" : "_DELETE_OR_RENAME_");
        }
        pSg->SetName(name.GetCStr());
        // The definition is filed along with its stamped instance, without its tree; one that is
        // already marked is left as it is.
        if (VnDefNode* pDef = pSg->GetDefinition()) RegisterNode(pDef, 0);
    }
    return AddToBatch(pNode);
}

// Puts an instance in the batch and, unless it is already marked for saving, in m_instances as
// well. The answer is 1 only when the node was newly filed.
int VnDefProjectNode::AddToBatch(VnNodeBase* pNode)
{
    if (!pNode || VnNameContainsBatch(pNode->GetName()) || m_instances.Contains(pNode)) return 0;
    pNode->SetExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
    m_aBatch.emplace_back(pNode);
    // A node marked earlier stays in the batch, so EndBatch will clear its out-of-service flag,
    // but it is not listed as an instance here.
    if (pNode->HasBaseFlags(VN_BF_SERIALISE)) return 0;
    pNode->SetBaseFlagBits(VN_BF_SERIALISE);
    pNode->ClearBaseFlagBits(VN_BF_NOT_LOADED);
    m_instances.Add(pNode);
    return 1;
}

// Unlike the walks in RegisterNode, this one also takes the siblings of the starting node, so
// passing a first child covers the whole row.
void VnDefProjectNode::AddToBatchTree(VnNodeBase* pNode)
{
    std::vector<VnSgNode*> stack;
    if (auto* p = VnNodeAs<VnSgNode>(pNode)) stack.push_back(p);
    while (!stack.empty()) {
        VnSgNode* p = stack.back();
        stack.pop_back();
        // Sibling and child are stacked before the node is committed and reset, so the walk does
        // not depend on what those calls do to the node's links.
        if (p->GetNextSibling()) stack.push_back(p->GetNextSibling());
        if (p->GetFirstChild()) stack.push_back(p->GetFirstChild());
        p->SetExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
        AddToBatch(p);
        p->ClearBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER | VN_BF_NOT_LOADED);
        p->CommitFullState();
        p->Reset();
    }
}

bool VnDefProjectNode::Contains(const VnNodeBase* pNode) const
{
    if (!pNode) return false;
    // The three indexed sets answer at once; the lists of the file nodes are searched one by one,
    // and only when the sets have no match.
    if (m_definitions.Contains(pNode) || m_instances.Contains(pNode) || m_fileNodes.Contains(pNode)) return true;
    // What the project's binary node files made belongs to it too.
    for (uint32_t i = 0; i < m_fileNodes.GetCount(); ++i) {
        const auto* pFile = VnNodeAs<VnDefFileNode>(m_fileNodes.Get(i));
        if (!pFile) continue;
        for (const std::vector<VnNodeRef>* pList : {&pFile->GetDefinitions(), &pFile->GetInstances()})
            for (const VnNodeRef& held : *pList)
                if (held.Get() == pNode) return true;
    }
    return false;
}

// Takes the node out of the batch and out of the set for its kind. With iRecursive its descendants
// go too, but not its siblings. The node itself is not unlinked or cleaned up.
void VnDefProjectNode::RemoveNode(VnNodeBase* pNode, int iRecursive)
{
    if (!pNode) return;
    for (size_t i = 0; i < m_aBatch.size(); ++i) {
        if (m_aBatch[i].Get() != pNode) continue;
        m_aBatch.erase(m_aBatch.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    if (m_fileNodes.Remove(pNode)) return;
    if (auto* pDef = VnNodeAs<VnDefNode>(pNode)) {
        // The children are handled before the node's own entry goes, because dropping that entry
        // may release the last count on the node whose child list is being walked.
        if (iRecursive) {
            for (VnDefNode* p = pDef->GetFirstChild(); p; p = p->GetNextSibling()) RemoveNode(p, 1);
        }
        if (pNode->HasBaseFlags(VN_BF_SERIALISE)) m_definitions.Remove(pNode);
        return;
    }
    if (auto* pSg = VnNodeAs<VnSgNode>(pNode)) {
        if (iRecursive) {
            for (VnSgNode* p = pSg->GetFirstChild(); p; p = p->GetNextSibling()) RemoveNode(p, 1);
        }
        if (pNode->HasBaseFlags(VN_BF_SERIALISE)) m_instances.Remove(pNode);
    }
}

// Puts the batched nodes in service by clearing the flag AddToBatch set, then drops the batch's
// counts. Filed instances remain held by m_instances.
void VnDefProjectNode::EndBatch()
{
    for (VnNodeRef& node : m_aBatch) node->ClearExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
    m_aBatch.clear();
}

// ---------------------------------------------------------------------------
// VnProjectManager

VnProjectManager::VnProjectManager() = default;

// Repeats the removal done in Close, which covers a manager destroyed without being closed.
VnProjectManager::~VnProjectManager() { VnSeams::RemoveAttributePaths(this); }

void VnProjectManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (!ms_pTypeRecord) return;
    ms_pTypeRecord->SetIcon("Icons/VnProjectNode.bmp");
    ms_pTypeRecord->SetCategory("Editor");
}

int VnProjectManager::Open()
{
    VnSeams::SetAttributePaths(this);
    return 1;
}

int VnProjectManager::Close()
{
    VnSeams::RemoveAttributePaths(this);
    DropParsedDocuments();
    // The projects end with the manager, while the managers they filed nodes in still exist.
    for (uint32_t i = 0; i < m_owned.GetCount(); ++i) m_owned.Get(i)->Cleanup();
    // The counts are dropped after the loop, so all projects still exist while any of them cleans
    // up.
    m_owned.RemoveAll();
    m_currentProject = nullptr;
    return VnManagerBase::Close();
}

VnDefProjectNode* VnProjectManager::GetCurrentProject() const
{
    // The cast holds because the setter and ReadProject store nothing but project nodes or null
    // here.
    return static_cast<VnDefProjectNode*>(m_currentProject.Get());
}

void VnProjectManager::SetCurrentProject(VnDefProjectNode* pProject) { m_currentProject = pProject; }

VnDefProjectNode* VnProjectManager::CreateProjectNode()
{
    // Counted from the start: a failure on the way releases the node.
    VnTNodeRef<VnDefProjectNode> project(new VnDefProjectNode());
    VnDefProjectNode* pProject = project.Get();
    // The project lives until it is deleted through the manager.
    try {
        // From here the owned set holds a count, which is why a plain pointer can be returned. If
        // this Add itself fails, DeleteProject finds nothing to delete and the local reference
        // frees the node.
        m_owned.Add(pProject);
        AddDefNode(pProject);
        char acName[32];
        std::snprintf(acName, sizeof(acName), "ProjectDef%u", TakeNameCounter());
        pProject->SetName(acName);
        pProject->OnInit();
    } catch (const std::bad_alloc&) {
        DeleteProject(pProject);
        throw;
    }
    return pProject;
}

// Takes the path exactly as given, with no base path and no look at the documents parsed ahead;
// LoadProject does both.
int VnProjectManager::LoadProjectFile(VnNodeRef& out, const char* pcPath)
{
    out = nullptr;
    std::unique_ptr<VnXmlDocument> document = VnLoadRecordDocument(pcPath);
    if (!document) return 0;
    return ReadProject(out, *document, pcPath, 0, nullptr, nullptr, nullptr);
}

int VnProjectManager::LoadProject(VnNodeRef& out, const char* pcPath, uint32_t uiFlags, VnNodeBase* pNotify,
                                  VnNodeBase* pOwner, void* pUserWord)
{
    out = nullptr;
    VnString path = pcPath ? pcPath : "";
    VnString absolute;
    // Answers 0 when no project or workspace is being read, and the path then stays as the caller
    // wrote it.
    if (MakeAbsolutePath(path.GetCStr(), absolute)) path = absolute;
    // A document parsed ahead is used up by this load; a second load of the same path reads the
    // file again.
    std::unique_ptr<VnXmlDocument> document = TakeParsedDocument(path.GetCStr());
    if (!document) document = VnLoadRecordDocument(path.GetCStr());
    if (!document) return 0;
    return ReadProject(out, *document, path.GetCStr(), uiFlags, pNotify, pOwner, pUserWord);
}

int VnProjectManager::ReadProject(VnNodeRef& out, VnXmlDocument& document, const char* pcPath, uint32_t uiFlags,
                                  VnNodeBase* pNotify, VnNodeBase* pOwner, void* pUserWord)
{
    // The current project and the project being read are saved apart, since SetCurrentProject can
    // change the first without a read. Both are put back on success and when memory runs out.
    VnNodeRef remembered = m_currentProject;
    VnDefProjectNode* pPreviousRead = m_pProjectBeingRead;
    VnTNodeRef<VnDefProjectNode> project(CreateProjectNode());
    VnAttribute& root = document.GetRoot();
    uint32_t uiRead = 0;
    try {
        // The path becomes the name before any record is read: GetPathBase hands it out as the
        // base, and FindOrLoadProject looks projects up by it.
        project->SetName(pcPath);
        m_currentProject = project.Get();
        m_uiProgressTotal = root.GetChildCount();
        m_progressProjectName = project->GetNameOrNoName();
        m_pProjectBeingRead = project;
        // A project holds no projects.
        // The progress text is the record element's own text.
        uiRead = VnReadDocumentRecords(document, pcPath, VN_CLASSID("VMPD"), uiFlags, pNotify, pOwner, pUserWord,
                                       m_uiProgressIndex, m_progressText, true);
        char acTrace[600];
        // The two counts differ by the records passed over or skipped: 8 of 10 means two gave no
        // node. That is no failure, and the load still answers 1. A text longer than the buffer is
        // cut.
        std::snprintf(acTrace, sizeof(acTrace), "Project %s: %u of %u records read", project->GetNameOrNoName(), uiRead,
                      root.GetChildCount());
        VnApplication::TraceProgress(acTrace);
    } catch (const std::bad_alloc&) {
        // Refused whole: the records took away what they made, and the project goes too.
        m_pProjectBeingRead = pPreviousRead;
        // Restored before the deletion, so the manager does not name a half-read project as
        // current while that project is cleaned up.
        m_currentProject = remembered;
        DeleteProject(project.Get());
        throw;
    }
    m_pProjectBeingRead = pPreviousRead;
    m_currentProject = remembered;
    out = project.Get();
    return 1;
}

int VnProjectManager::FindOrLoadProject(VnNodeRef& out, const char* pcPath, uint32_t uiFlags)
{
    // Works because a project's name is the path it was read from. A hit needs both a successful
    // search and a node in out.
    if (FindDefNodeByName(out, pcPath) && out) return 1;
    return LoadProject(out, pcPath, uiFlags, nullptr, nullptr, nullptr);
}

// Appends to out without clearing it. The lock covers the walk alone and the pointers carry no
// count, so the projects must stay alive by other means while the caller uses them.
void VnProjectManager::CollectProjectsContaining(const VnNodeBase* pNode, std::vector<VnDefProjectNode*>& out)
{
    VnSpinLockGuard lock(GetListLock());
    for (VnNodeBase* p = GetFirstDefNode(); p; p = NextDef(p)) {
        auto* pProject = VnNodeAs<VnDefProjectNode>(p);
        if (pProject && pProject->Contains(pNode)) out.push_back(pProject);
    }
}

void VnProjectManager::ResetProjectNodes(VnNodeBase* pNode)
{
    std::vector<VnDefProjectNode*> projects;
    if (auto* pProject = VnNodeAs<VnDefProjectNode>(pNode)) {
        projects.push_back(pProject);
    } else {
        VnNodeBase* pLookFor = pNode;
        // An instance is looked up through its definition, so resetting one instance resets each
        // project that holds that definition, with all definitions listed there and their
        // instances.
        if (auto* pSg = VnNodeAs<VnSgNode>(pNode); pSg && pSg->GetDefinition()) pLookFor = pSg->GetDefinition();
        CollectProjectsContaining(pLookFor, projects);
    }
    auto resetDefinition = [](VnNodeBase* pNode) {
        auto* pDef = VnNodeAs<VnDefNode>(pNode);
        if (!pDef) return;
        // Covers all instances of the definition, including those not filed in the project, and
        // resets them ahead of the definition itself.
        for (uint32_t j = 0; j < pDef->GetInstanceCount(); ++j) {
            VnSgNode* pInstance = pDef->GetInstances()[j];
            pInstance->Reset();
            pInstance->RewindAttributeTracks();
        }
        pDef->Reset();
        pDef->RewindAttributeTracks();
    };
    for (VnDefProjectNode* pProject : projects) {
        for (uint32_t i = 0; i < pProject->m_definitions.GetCount(); ++i)
            resetDefinition(pProject->m_definitions.Get(i));
        // And the definitions of the binary node files it lists.
        for (uint32_t i = 0; i < pProject->m_fileNodes.GetCount(); ++i) {
            const auto* pFile = VnNodeAs<VnDefFileNode>(pProject->m_fileNodes.Get(i));
            if (!pFile) continue;
            // A copy of the list with its own counts: the nodes stay alive and the loop stays
            // valid even if a reset changes the file node's list.
            const std::vector<VnNodeRef> definitions = pFile->GetDefinitions();
            for (const VnNodeRef& definition : definitions) resetDefinition(definition.Get());
        }
    }
}

void VnProjectManager::RemoveNodeFromProjects(VnNodeBase* pNode, int iRecursive)
{
    VnSpinLockGuard lock(GetListLock());
    for (VnNodeBase* p = GetFirstDefNode(); p; p = NextDef(p)) {
        if (auto* pProject = VnNodeAs<VnDefProjectNode>(p)) pProject->RemoveNode(pNode, iRecursive);
    }
}

// The project comes first because it is the inner read when a workspace loads its projects, and
// its records are relative to its own file. Null when nothing is being read, which makes both path
// conversions answer 0.
const char* VnProjectManager::GetPathBase()
{
    if (m_pProjectBeingRead) return m_pProjectBeingRead->GetName();
    VnWorkspaceManager* pWorkspaces = VnWorkspaceManager::GetInstance();
    VnDefWorkspaceNode* pWorkspace = pWorkspaces ? pWorkspaces->GetWorkspaceBeingRead() : nullptr;
    return pWorkspace ? pWorkspace->GetName() : nullptr;
}

// On failure out is left untouched, so a caller can go on with the path it had.
int VnProjectManager::MakeAbsolutePath(const char* pcPath, VnString& out)
{
    const char* pcBase = GetPathBase();
    if (!pcBase || !pcPath) return 0;
    char acOut[VN_PATH_BUFFER_SIZE];
    if (!VnPathMakeAbsolute(pcBase, pcPath, acOut)) return 0;
    out = acOut;
    return 1;
}

int VnProjectManager::MakeRelativePath(const char* pcPath, VnString& out)
{
    const char* pcBase = GetPathBase();
    if (!pcBase || !pcPath) return 0;
    char acOut[VN_PATH_BUFFER_SIZE];
    bool bMade = false;
    // The call can succeed without making a relative path; bMade tells the two apart, and both
    // cases answer 0 with out unchanged.
    if (!VnPathMakeRelative(pcBase, pcPath, acOut, bMade) || !bMade) return 0;
    out = acOut;
    return 1;
}

void VnProjectManager::AddParsedDocument(const char* pcPath, std::unique_ptr<VnXmlDocument> document)
{
    // Takes ownership and replaces an earlier document under the same path. LoadProject searches
    // after making its path absolute, so the key must be spelled as that result. Without a path or
    // document nothing is stored.
    if (pcPath && document) m_parsed[pcPath] = std::move(document);
}

std::unique_ptr<VnXmlDocument> VnProjectManager::TakeParsedDocument(const char* pcPath)
{
    auto it = pcPath ? m_parsed.find(pcPath) : m_parsed.end();
    if (it == m_parsed.end()) return nullptr;
    // Moved out before the entry is erased, as erasing it would otherwise destroy the document.
    std::unique_ptr<VnXmlDocument> document = std::move(it->second);
    m_parsed.erase(it);
    return document;
}

void VnProjectManager::DropParsedDocuments() { m_parsed.clear(); }

void VnProjectManager::DeleteProject(VnNodeBase* pProject)
{
    // Projects this manager does not own are ignored, so a second call for one already deleted
    // does nothing as long as the pointer is still valid.
    if (!pProject || !m_owned.Contains(pProject)) return;
    // Keeps the project alive until the function returns, even if Cleanup or the removal drops the
    // last other count. A project still referenced elsewhere lives on, emptied.
    VnNodeRef hold(pProject);
    pProject->Cleanup();
    m_owned.Remove(pProject);
}
