// Workspaces: a workspace file (".vvw") is the top of a level, an XML document
// of node records that typically names the projects to load, plus manager
// settings and instances. VnWorkspaceManager reads workspace files into
// VnDefWorkspaceNode definitions and keeps the instance-to-parent links that
// wait until everything is loaded.
//
// It is also what the file manager asks to load workspaces and projects: at
// once, or asynchronously, in which case the files are parsed on the loader
// thread and their records are read into the live trees on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/VnString.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "platform/files/VnFileManagerBase.h"
#include "platform/records/VnProjectManager.h"

class VnRecordLoadScope;
class VnXmlDocument;

// An instance whose parent is linked once every file of the load is read.
struct VnPendingParentLink
{
    VnNodeRef m_instance;
    VnString m_parentName;
    VnString m_unusedA; // empty
    VnString m_unusedB; // empty
    // Where the instance's record is, for messages.
    VnString m_file;
    int m_iLine = 0;
    // Links the instance under the node of that name; 1 when linked.
    int Resolve();
};

constexpr uint32_t VN_DEF_WORKSPACE_NODE_IMAGE_SIZE = 224;

class VnDefWorkspaceNode : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefWorkspaceNode)

public:
    // The button "Add Project to Workspace..."
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Releases every listed project, then the definition cleanup.
    void Cleanup() override;

    // The projects the workspace loaded, in record order.
    VnNodeRefSet m_projects;
    // The nodes its own records made outside any project: the workspace holds them.
    VnNodeRefSet m_loose;
};

class VnWorkspaceManager : public VnManagerBase, public VnFileContentLoader
{
    VN_DECLARE_TYPE(VnWorkspaceManager)

public:
    VnWorkspaceManager();
    ~VnWorkspaceManager() override;

    inline static VnManagerBase* ms_pInstance = nullptr;
    static VnWorkspaceManager* GetInstance() { return static_cast<VnWorkspaceManager*>(ms_pInstance); }

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Becomes the file manager's loader of workspaces and projects.
    int Open() override;
    // Drops the workspaces it holds.
    int Close() override;

    // --- workspace manager operations, slot order ---
    // Reads a workspace with flags 0 and no notify, owner or user word.
    virtual int LoadWorkspaceFile(VnNodeRef& out, const char* pcPath);
    // An already loaded workspace of that name (as given), else ReadWorkspace.
    virtual int LoadWorkspace(VnNodeRef& out, const char* pcPath, uint32_t uiFlags, VnNodeBase* pNotify,
                              VnNodeBase* pOwner, void* pUserWord);
    virtual int ReadWorkspace(VnNodeRef& out, const char* pcPath, uint32_t uiFlags, VnNodeBase* pNotify,
                              VnNodeBase* pOwner, void* pUserWord);
    virtual VnDefWorkspaceNode* GetWorkspaceBeingRead() { return m_pWorkspaceBeingRead; }

    // Reads the records of a parsed workspace document.
    int ReadWorkspaceDocument(VnNodeRef& out, VnXmlDocument& document, const char* pcPath, uint32_t uiFlags,
                              VnNodeBase* pNotify, VnNodeBase* pOwner, void* pUserWord);
    void SetCurrentWorkspace(VnDefWorkspaceNode* pNode);
    VnDefWorkspaceNode* GetCurrentWorkspace() const;
    VnDefWorkspaceNode* CreateWorkspaceNode();
    void AddPendingLink(VnNodeBase* pInstance, const char* pcParentName, const char* pcFile = "", int iLine = 0);
    uint32_t GetPendingLinkCount() const { return static_cast<uint32_t>(m_aPending.size()); }
    // Forgets the links added after the first uiKeep (a read refused whole).
    void DropPendingLinksFrom(uint32_t uiKeep)
    {
        if (uiKeep < m_aPending.size()) m_aPending.resize(uiKeep);
    }
    // Drops a workspace it holds (deleting it through the manager).
    void DeleteWorkspace(VnNodeBase* pWorkspace);
    // Takes a level away whole, so that its memory is given back: the nodes its own records made are unlinked,
    // then the workspace goes, then each of its projects that no other workspace it holds still lists.
    void UnloadWorkspace(VnNodeBase* pWorkspace);

    // --- progress ---
    uint32_t GetProgressTotal() const { return m_uiProgressTotal; }
    uint32_t GetProgressIndex() const { return m_uiProgressIndex; }
    const VnString& GetProgressText() const { return m_progressText; }
    const VnString& GetWorkspaceName() const { return m_workspaceName; }

    // --- the file manager's loads (VnFileContentLoader) ---
    int LoadProject(VnNodeRef& out, const char* pcPath, uint32_t uiFlags) override;
    int LoadWorkspace(VnNodeRef& out, const char* pcPath, uint32_t uiFlags) override;
    // Resolves node references read from the files, links every pending
    // instance, commits and resets them, and ends every project's batch.
    void ResolvePendingLinks() override;
    void PostLoadAll() override;
    void ReadNodeFile(VnDefAsyncFileHandle& request) override;
    VnParsedRecordFile* ParseRecordFile(const char* pcPath) override;
    int LinkRecordFile(VnNodeRef& out, const char* pcPath, uint32_t uiFlags, VnParsedRecordFile* pParsed) override;
    // The read and the steps after it in one scope of made nodes: one that runs out of memory on the way
    // takes away what it made, and the workspace or project it read, before the failure goes on.
    int LoadRecordFileNow(VnNodeRef& out, const char* pcPath, uint32_t uiFlags, bool bWorkspace) override;

    // Who reads binary node files: a loader installed before this manager
    // opened, else the file nodes' own loader.
    void SetNodeFileReader(VnFileContentLoader* pReader) { m_pNodeFileReader = pReader; }

private:
    // A load refused for memory after its read: what the read made goes, then the workspace or project it
    // read (null when it read none).
    void AbandonLoad(VnRecordLoadScope& scope, VnNodeBase* pRead, bool bWorkspace);

    VnNodeRef m_currentWorkspace;
    std::vector<VnPendingParentLink> m_aPending;
    uint32_t m_uiProgressTotal = 0;
    uint32_t m_uiProgressIndex = 0;
    VnString m_progressText;
    VnString m_workspaceName;
    VnDefWorkspaceNode* m_pWorkspaceBeingRead = nullptr;
    VnNodeRefSet m_workspaces; // the workspaces read, held until deleted through the manager
    VnFileContentLoader* m_pNodeFileReader = nullptr;
};
