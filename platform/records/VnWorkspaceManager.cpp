#include "platform/records/VnWorkspaceManager.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "core/log/VnLog.h"
#include "core/memory/VnMemoryManager.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnMessage.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/xml/VnXmlDocument.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnDefFileNode.h"
#include "platform/files/VnPcFileSystem.h"
#include "platform/records/VnNodeRecords.h"

namespace
{
// The editor creates a project node from it.
const VnMessage g_addProjectButton(1, 1, 1, VN_CLASSID("VMPD"));

// A workspace or project parsed on the loader thread, with the projects a
// workspace names parsed too, waiting for the main thread to read its records.
class ParsedRecordFile : public VnParsedRecordFile
{
public:
    std::unique_ptr<VnXmlDocument> m_document;
    std::unordered_map<std::string, std::unique_ptr<VnXmlDocument>> m_projects;
};

bool IsWorkspacePath(const char* pcPath)
{
    const char* pcDot = pcPath ? std::strrchr(pcPath, '.') : nullptr;
    return pcDot && VnStricmp(pcDot, ".vvw") == 0;
}
} // namespace

// ---------------------------------------------------------------------------
// VnDefWorkspaceNode

void VnDefWorkspaceNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("Add Project to Workspace...", VnAttributeType(VN_ATTR_NONE | VN_ATTR_TRANSIENT),
                                     nullptr, 1, -1, 0xFFFFFFFFu, &g_addProjectButton));
}

void VnDefWorkspaceNode::Cleanup()
{
    m_loose.RemoveAll();
    m_projects.RemoveAll();
    VnDefNode::Cleanup();
}

// ---------------------------------------------------------------------------
// VnWorkspaceManager

VnWorkspaceManager::VnWorkspaceManager() = default;

VnWorkspaceManager::~VnWorkspaceManager()
{
    // The manager cache can still name a file manager the registry has freed
    // already (types are released in any order); only the live manager list is
    // trusted here, and it is empty once the release has begun.
    VnApplication* pApp = VnGetPlatformApplication();
    auto* pFiles =
        pApp ? VnNodeAs<VnFileManagerBase>(pApp->FindManagerByName(VnApplication::GetCachedManagerName(VN_CM_FILE)))
             : nullptr;
    if (pFiles && pFiles->GetContentLoader() == this) pFiles->SetContentLoader(nullptr);
}

void VnWorkspaceManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (!ms_pTypeRecord) return;
    ms_pTypeRecord->SetIcon("Icons/VWSM.bmp");
    ms_pTypeRecord->SetCategory("Editor");
}

int VnWorkspaceManager::Open()
{
    VnApplication* pApp = VnGetPlatformApplication();
    auto* pFiles = pApp ? static_cast<VnFileManagerBase*>(pApp->GetFileManager()) : nullptr;
    if (pFiles) {
        // A node-file loader installed before us keeps reading binary node files.
        if (VnFileContentLoader* pPrevious = pFiles->GetContentLoader(); pPrevious && pPrevious != this)
            m_pNodeFileReader = pPrevious;
        pFiles->SetContentLoader(this);
    }
    return 1;
}

int VnWorkspaceManager::Close()
{
    VnApplication* pApp = VnGetPlatformApplication();
    auto* pFiles = pApp ? static_cast<VnFileManagerBase*>(pApp->GetFileManager()) : nullptr;
    if (pFiles && pFiles->GetContentLoader() == this) pFiles->SetContentLoader(m_pNodeFileReader);
    m_aPending.clear();
    for (uint32_t i = 0; i < m_workspaces.GetCount(); ++i) m_workspaces.Get(i)->Cleanup();
    m_workspaces.RemoveAll();
    m_currentWorkspace = nullptr;
    return VnManagerBase::Close();
}

void VnWorkspaceManager::DeleteWorkspace(VnNodeBase* pWorkspace)
{
    if (!pWorkspace || !m_workspaces.Contains(pWorkspace)) return;
    VnNodeRef hold(pWorkspace);
    pWorkspace->Cleanup();
    m_workspaces.Remove(pWorkspace);
}

void VnWorkspaceManager::UnloadWorkspace(VnNodeBase* pWorkspace)
{
    auto* pNode = VnNodeAs<VnDefWorkspaceNode>(pWorkspace);
    if (!pNode || !m_workspaces.Contains(pNode)) return;
    VnNodeRef hold(pNode);
    std::vector<VnNodeRef> projects;
    for (uint32_t i = 0; i < pNode->m_projects.GetCount(); ++i) {
        VnNodeBase* pProject = pNode->m_projects.Get(i);
        bool bShared = false;
        for (uint32_t j = 0; j < m_workspaces.GetCount() && !bShared; ++j) {
            auto* pOther = VnNodeAs<VnDefWorkspaceNode>(m_workspaces.Get(j));
            bShared = pOther && pOther != pNode && pOther->m_projects.Contains(pProject);
        }
        if (pProject && !bShared) projects.emplace_back(pProject);
    }
    for (uint32_t i = pNode->m_loose.GetCount(); i > 0; --i) {
        if (VnNodeBase* p = pNode->m_loose.Get(i - 1)) p->Unlink(1, 1);
    }
    if (m_currentWorkspace.Get() == pNode) m_currentWorkspace = nullptr;
    DeleteWorkspace(pNode);
    // The binary node files of those projects (meshes, textures, sounds) go too unless a project that stays
    // still lists them: a project's own clean-up leaves them linked. Each is taken apart, not only let go: its
    // scene leaves the window and its definitions and instances their names, so that a file still held
    // elsewhere does not lend them to the next read of the same files (which finds definitions, instances and
    // parents by name).
    std::vector<VnNodeRef> files;
    for (VnNodeRef& project : projects) {
        if (auto* pProject = VnNodeAs<VnDefProjectNode>(project.Get())) {
            for (uint32_t i = 0; i < pProject->m_fileNodes.GetCount(); ++i)
                files.emplace_back(pProject->m_fileNodes.Get(i));
        }
    }
    VnProjectManager* pProjects = VnProjectManager::GetInstance();
    if (!pProjects) return;
    for (VnNodeRef& project : projects) pProjects->DeleteProject(project.Get());
    std::vector<VnDefProjectNode*> holders;
    for (VnNodeRef& file : files) {
        holders.clear();
        pProjects->CollectProjectsContaining(file.Get(), holders);
        if (!holders.empty()) continue;
        file->Unlink(1, 1);
        file->Cleanup();
    }
}

void VnWorkspaceManager::SetCurrentWorkspace(VnDefWorkspaceNode* pNode) { m_currentWorkspace = pNode; }

VnDefWorkspaceNode* VnWorkspaceManager::GetCurrentWorkspace() const
{
    return static_cast<VnDefWorkspaceNode*>(m_currentWorkspace.Get());
}

VnDefWorkspaceNode* VnWorkspaceManager::CreateWorkspaceNode()
{
    // Counted from the start: a failure on the way releases the node.
    VnTNodeRef<VnDefWorkspaceNode> node(new VnDefWorkspaceNode());
    try {
        m_workspaces.Add(node.Get());
        AddDefNodeLast(node.Get());
        node->OnInit();
    } catch (const std::bad_alloc&) {
        DeleteWorkspace(node.Get());
        throw;
    }
    return node.Get();
}

int VnWorkspaceManager::LoadWorkspaceFile(VnNodeRef& out, const char* pcPath)
{
    return ReadWorkspace(out, pcPath, 0, nullptr, nullptr, nullptr);
}

int VnWorkspaceManager::LoadWorkspace(VnNodeRef& out, const char* pcPath, uint32_t uiFlags, VnNodeBase* pNotify,
                                      VnNodeBase* pOwner, void* pUserWord)
{
    if (FindDefNodeByName(out, pcPath) && out) return 1;
    return ReadWorkspace(out, pcPath, uiFlags, pNotify, pOwner, pUserWord);
}

int VnWorkspaceManager::ReadWorkspace(VnNodeRef& out, const char* pcPath, uint32_t uiFlags, VnNodeBase* pNotify,
                                      VnNodeBase* pOwner, void* pUserWord)
{
    out = nullptr;
    std::unique_ptr<VnXmlDocument> document = VnLoadRecordDocument(pcPath);
    if (!document) return 0;
    return ReadWorkspaceDocument(out, *document, pcPath, uiFlags, pNotify, pOwner, pUserWord);
}

int VnWorkspaceManager::ReadWorkspaceDocument(VnNodeRef& out, VnXmlDocument& document, const char* pcPath,
                                              uint32_t uiFlags, VnNodeBase* pNotify, VnNodeBase* pOwner,
                                              void* pUserWord)
{
    VnTNodeRef<VnDefWorkspaceNode> workspace(CreateWorkspaceNode());
    VnNodeRef previousCurrent = m_currentWorkspace;
    VnDefWorkspaceNode* pPreviousRead = m_pWorkspaceBeingRead;
    VnAttribute& root = document.GetRoot();
    uint32_t uiRead = 0;
    try {
        workspace->SetName(pcPath);
        m_currentWorkspace = workspace.Get();
        m_uiProgressTotal = root.GetChildCount();
        m_workspaceName = workspace->GetNameOrNoName();
        m_pWorkspaceBeingRead = workspace;
        uiRead = VnReadDocumentRecords(document, pcPath, 0, uiFlags, pNotify, pOwner, pUserWord, m_uiProgressIndex,
                                       m_progressText, true);
        char acTrace[600];
        std::snprintf(acTrace, sizeof(acTrace), "Workspace %s: %u of %u records read, %u projects",
                      workspace->GetNameOrNoName(), uiRead, root.GetChildCount(), workspace->m_projects.GetCount());
        VnApplication::TraceProgress(acTrace);
    } catch (const std::bad_alloc&) {
        // Refused whole: the records took away what they made, and the workspace goes too.
        m_pWorkspaceBeingRead = pPreviousRead;
        m_workspaceName = VnString();
        m_currentWorkspace = previousCurrent;
        DeleteWorkspace(workspace.Get());
        throw;
    }
    m_pWorkspaceBeingRead = pPreviousRead;
    m_workspaceName = VnString(); // emptied without asking for memory
    m_currentWorkspace = previousCurrent;
    out = workspace.Get();
    return 1;
}

void VnWorkspaceManager::AddPendingLink(VnNodeBase* pInstance, const char* pcParentName, const char* pcFile, int iLine)
{
    VnPendingParentLink link;
    link.m_file = pcFile ? pcFile : "";
    link.m_iLine = iLine;
    link.m_instance = pInstance;
    link.m_parentName = pcParentName ? pcParentName : "";
    m_aPending.push_back(std::move(link));
}

void VnWorkspaceManager::ResolvePendingLinks()
{
    VnAttributeTypeRegistry::ResolveNodeReferences();
    std::vector<VnPendingParentLink> pending;
    pending.swap(m_aPending);
    for (VnPendingParentLink& link : pending) link.Resolve();
    for (VnPendingParentLink& link : pending) {
        if (!link.m_instance) continue;
        link.m_instance->CommitFullState();
        link.m_instance->Reset();
    }
    pending.clear();
    // What workspaces made outside any project has no batch to leave: its
    // loading mark goes here, or the update and render walks skip it for ever.
    {
        VnSpinLockGuard lock(GetListLock());
        for (VnNodeBase* p = GetFirstDefNode(); p; p = NextDef(p)) {
            auto* pWorkspace = VnNodeAs<VnDefWorkspaceNode>(p);
            if (!pWorkspace) continue;
            for (uint32_t i = 0; i < pWorkspace->m_loose.GetCount(); ++i)
                if (VnNodeBase* pLoose = pWorkspace->m_loose.Get(i))
                    pLoose->ClearExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
        }
    }
    if (VnProjectManager* pProjects = VnProjectManager::GetInstance()) {
        VnSpinLockGuard lock(pProjects->GetListLock());
        for (VnNodeBase* p = pProjects->GetFirstDefNode(); p; p = NextDef(p)) {
            if (auto* pProject = VnNodeAs<VnDefProjectNode>(p)) pProject->EndBatch();
        }
    }
}

void VnWorkspaceManager::PostLoadAll()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) pApp->PostLoadAll();
}

int VnWorkspaceManager::LoadProject(VnNodeRef& out, const char* pcPath, uint32_t uiFlags)
{
    VnProjectManager* pProjects = VnProjectManager::GetInstance();
    out = nullptr;
    if (!pProjects) return 0;
    return pProjects->FindOrLoadProject(out, pcPath, uiFlags);
}

int VnWorkspaceManager::LoadWorkspace(VnNodeRef& out, const char* pcPath, uint32_t uiFlags)
{
    return LoadWorkspace(out, pcPath, uiFlags, nullptr, nullptr, nullptr);
}

void VnWorkspaceManager::ReadNodeFile(VnDefAsyncFileHandle& request)
{
    if (m_pNodeFileReader) {
        m_pNodeFileReader->ReadNodeFile(request);
        return;
    }
    // The file manager's own binary node files.
    VnApplication* pApp = VnGetPlatformApplication();
    auto* pFiles = pApp ? static_cast<VnFileManagerBase*>(pApp->GetFileManager()) : nullptr;
    if (pFiles) VnDefFileNode::LoadForRequest(*pFiles, request);
}

VnParsedRecordFile* VnWorkspaceManager::ParseRecordFile(const char* pcPath)
{
    // The loader thread: files are read and parsed, no node is touched. A document refused for memory
    // refuses the whole load, as it would at once (a workspace is not read without one of its projects).
    const uint32_t uiFailures = VnMemoryManager::GetThreadFailureCount();
    auto pParsed = std::make_unique<ParsedRecordFile>();
    pParsed->m_document = VnLoadRecordDocument(pcPath);
    if (!pParsed->m_document) return nullptr;
    if (!IsWorkspacePath(pcPath)) return pParsed.release();
    VnAttribute& root = pParsed->m_document->GetRoot();
    for (uint32_t i = 0; i < root.GetChildCount(); ++i) {
        VnAttribute& record = *root.GetChild(i);
        VnRecordTag tag;
        if (!VnParseRecordTag(record.GetName().GetCStr(), tag) || tag.cClass != VN_CLASSID("VMPD")) continue;
        if (record.GetChildCount() == 0) continue;
        const char* pcName = record.GetChild(0)->GetValueText().GetCStr();
        char acPath[VN_PATH_BUFFER_SIZE];
        if (!VnPathMakeAbsolute(pcPath, pcName, acPath)) continue;
        if (pParsed->m_projects.count(acPath)) continue;
        if (std::unique_ptr<VnXmlDocument> project = VnLoadRecordDocument(acPath))
            pParsed->m_projects.emplace(acPath, std::move(project));
    }
    if (VnMemoryManager::GetThreadFailureCount() != uiFailures) throw std::bad_alloc();
    return pParsed.release();
}

void VnWorkspaceManager::AbandonLoad(VnRecordLoadScope& scope, VnNodeBase* pRead, bool bWorkspace)
{
    scope.DropMade();
    if (!pRead) return;
    if (bWorkspace) {
        DeleteWorkspace(pRead);
    } else if (VnProjectManager* pProjects = VnProjectManager::GetInstance()) {
        pProjects->DeleteProject(pRead);
    }
}

int VnWorkspaceManager::LoadRecordFileNow(VnNodeRef& out, const char* pcPath, uint32_t uiFlags, bool bWorkspace)
{
    out = nullptr;
    VnProjectManager* pProjects = VnProjectManager::GetInstance();
    // A workspace or project of that name loaded before is shared, and is not this load's to take away.
    VnNodeRef before;
    if (bWorkspace) {
        FindDefNodeByName(before, pcPath);
    } else if (pProjects) {
        pProjects->FindDefNodeByName(before, pcPath);
    }
    VnRecordLoadScope scope;
    try {
        VnFileContentLoader::LoadRecordFileNow(out, pcPath, uiFlags, bWorkspace);
    } catch (const std::bad_alloc&) {
        AbandonLoad(scope, out && out != before ? out.Get() : nullptr, bWorkspace);
        out = nullptr;
        throw;
    }
    return out ? 1 : 0;
}

int VnWorkspaceManager::LinkRecordFile(VnNodeRef& out, const char* pcPath, uint32_t uiFlags,
                                       VnParsedRecordFile* pParsedFile)
{
    // The main thread: the records are read into the live trees, in one scope of made nodes with the steps
    // after them, as a load at once.
    out = nullptr;
    auto* pParsed = static_cast<ParsedRecordFile*>(pParsedFile);
    if (!pParsed || !pParsed->m_document) return 0;
    VnProjectManager* pProjects = VnProjectManager::GetInstance();
    const bool bWorkspace = IsWorkspacePath(pcPath);
    if (bWorkspace && FindDefNodeByName(out, pcPath) && out) return 1;
    if (!bWorkspace && !pProjects) return 0;
    VnRecordLoadScope scope;
    VnNodeRef read; // the workspace or project read here
    try {
        if (bWorkspace) {
            if (pProjects) {
                for (auto& entry : pParsed->m_projects)
                    pProjects->AddParsedDocument(entry.first.c_str(), std::move(entry.second));
            }
            try {
                ReadWorkspaceDocument(read, *pParsed->m_document, pcPath, uiFlags, nullptr, nullptr, nullptr);
            } catch (const std::bad_alloc&) {
                if (pProjects) pProjects->DropParsedDocuments();
                throw;
            }
            if (pProjects) pProjects->DropParsedDocuments();
            out = read;
            ResolvePendingLinks();
            PostLoadAll();
        } else {
            if (!(pProjects->FindDefNodeByName(out, pcPath) && out)) {
                // Made absolute as LoadProject makes it.
                VnString path = pcPath;
                VnString absolute;
                if (pProjects->MakeAbsolutePath(pcPath, absolute)) path = absolute;
                pProjects->ReadProject(read, *pParsed->m_document, path.GetCStr(), uiFlags, nullptr, nullptr, nullptr);
                out = read;
            }
            ResolvePendingLinks();
        }
    } catch (const std::bad_alloc&) {
        AbandonLoad(scope, read.Get(), bWorkspace);
        out = nullptr;
        throw;
    }
    return out ? 1 : 0;
}
