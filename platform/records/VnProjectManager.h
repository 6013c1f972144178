// Projects: a project (".vvp") is an XML document of node records. Reading it
// makes a VnDefProjectNode that lists what belongs to it (the binary node files
// it loaded, its definitions and its instances) so that they can be reset,
// saved and removed together. VnProjectManager reads project files, keeps the
// project being read (the base of relative paths) and the progress fields that
// loading screens show.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/containers/VnString.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnAttributePathServices.h"

class VnAttribute;
class VnSgNode;
class VnXmlDocument;
class VnDefProjectNode;

// Counted references in order with a set beside them: membership and removal
// cost O(1). Removal moves the last element into the freed place.
class VnNodeRefSet
{
public:
    // 1 when added, 0 when listed already (or null).
    int Add(VnNodeBase* pNode);
    bool Contains(const VnNodeBase* pNode) const { return m_index.count(pNode) != 0; }
    // 1 when it was listed.
    int Remove(const VnNodeBase* pNode);
    uint32_t GetCount() const { return static_cast<uint32_t>(m_nodes.size()); }
    VnNodeBase* Get(uint32_t i) const { return m_nodes[i].Get(); }
    void RemoveAll();

private:
    std::vector<VnNodeRef> m_nodes;
    std::unordered_map<const VnNodeBase*, size_t> m_index;
};

// The three progress fields of the project manager saved while a nested read
// or write reports its own progress, and restored after.
class VnLoadProgress
{
public:
    VnLoadProgress(uint32_t uiTotal);
    ~VnLoadProgress();
    VnLoadProgress(const VnLoadProgress&) = delete;
    VnLoadProgress& operator=(const VnLoadProgress&) = delete;

private:
    uint32_t m_uiTotal;
    uint32_t m_uiIndex;
    VnString m_text;
};

constexpr uint32_t VN_DEF_PROJECT_NODE_IMAGE_SIZE = 272;

class VnDefProjectNode : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefProjectNode)

public:
    // "Add File to Project..." and "Master_Project"
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Unlinks every listed instance, then every listed definition (last
    // first), releases the lists, then the definition cleanup.
    void Cleanup() override;

    // Files a node in the project (the record reader and the game's saves).
    int RegisterNode(VnNodeBase* pNode, int iWholeTree);
    int AddToBatch(VnNodeBase* pNode);
    void AddToBatchTree(VnNodeBase* pNode);
    bool Contains(const VnNodeBase* pNode) const;
    void RemoveNode(VnNodeBase* pNode, int iRecursive);
    // The end of a load: the batch's nodes lose their being-loaded mark.
    void EndBatch();

    // --- saving as node records ---
    // Fills the document's root with the project's records.
    int Save(VnXmlDocument& document, int iWriteFlags);
    void WriteFileNodeRecord(VnAttribute& root, VnNodeBase* pNode, int iWriteFlags);
    void WriteDefinitionRecord(VnAttribute& root, VnNodeBase* pNode);
    void WriteInstanceRecord(VnAttribute& root, VnNodeBase* pNode, int iWriteFlags);
    void WriteManagerRecord(VnAttribute& root, VnManagerBase* pManager);
    void WriteInstanceTree(VnAttribute& root, VnSgNode* pNode, uint32_t& uiCounter, int iWriteFlags);
    void WriteSceneGraph(VnAttribute& root, int iWriteFlags);
    // Saves the project to its file: written whole to a temporary file that
    // then replaces the old one. 1 when saved.
    int SaveToFile(const char* pcPath, int iWriteFlags);

    uint32_t m_uiMasterProject = 0; // "Master_Project"
    VnNodeRefSet m_fileNodes;
    VnNodeRefSet m_definitions;
    VnNodeRefSet m_instances;
    VnNodeRefSet m_written;
    std::vector<VnNodeRef> m_aBatch;
    // Instances whose record named a definition as parent: they stay unlinked
    // (the definition tree links definitions only), and the parent is kept so
    // that a save writes their record as it was read.
    void KeepDefinitionParent(VnNodeBase* pInstance, VnNodeBase* pDefinition);
    VnNodeBase* GetKeptDefinitionParent(const VnNodeBase* pInstance) const;
    std::vector<std::pair<VnNodeBase*, VnNodeRef>> m_aDefinitionParents;
};

class VnProjectManager : public VnManagerBase, public VnAttributePathServices
{
    VN_DECLARE_TYPE(VnProjectManager)

public:
    VnProjectManager();
    ~VnProjectManager() override;

    inline static VnManagerBase* ms_pInstance = nullptr;
    static VnProjectManager* GetInstance() { return static_cast<VnProjectManager*>(ms_pInstance); }

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Provides the paths of attributes (relative to the project or workspace being read).
    int Open() override;
    int Close() override;

    // --- project manager operations, slot order ---
    // Reads a project file with flags 0 and no notify, owner or user word.
    virtual int LoadProjectFile(VnNodeRef& out, const char* pcPath);
    virtual int LoadProject(VnNodeRef& out, const char* pcPath, uint32_t uiFlags, VnNodeBase* pNotify,
                            VnNodeBase* pOwner, void* pUserWord);
    virtual int ReadProject(VnNodeRef& out, VnXmlDocument& document, const char* pcPath, uint32_t uiFlags,
                            VnNodeBase* pNotify, VnNodeBase* pOwner, void* pUserWord);
    virtual void GetProgressText(VnString& out) { out = m_progressText; }
    virtual void GetProgressProjectName(VnString& out) { out = m_progressProjectName; }
    virtual VnDefProjectNode* GetProjectBeingRead() { return m_pProjectBeingRead; }

    // A loaded project whose name equals the path as given, else LoadProject.
    int FindOrLoadProject(VnNodeRef& out, const char* pcPath, uint32_t uiFlags);
    VnDefProjectNode* GetCurrentProject() const;
    void SetCurrentProject(VnDefProjectNode* pProject);
    VnDefProjectNode* CreateProjectNode();
    void CollectProjectsContaining(const VnNodeBase* pNode, std::vector<VnDefProjectNode*>& out);
    void ResetProjectNodes(VnNodeBase* pNode);
    void RemoveNodeFromProjects(VnNodeBase* pNode, int iRecursive);
    void SetProjectBeingRead(VnDefProjectNode* p) { m_pProjectBeingRead = p; }
    // Ends a project: its nodes are unlinked and released, and the manager lets it go.
    void DeleteProject(VnNodeBase* pProject);

    // --- progress ---
    uint32_t GetProgressTotal() const { return m_uiProgressTotal; }
    uint32_t GetProgressIndex() const { return m_uiProgressIndex; }
    void SetProgressTotal(uint32_t ui) { m_uiProgressTotal = ui; }
    void SetProgressIndex(uint32_t ui) { m_uiProgressIndex = ui; }
    void SetProgressText(const char* pc) { m_progressText = pc; }
    void SetProgressProjectName(const char* pc) { m_progressProjectName = pc; }
    const VnString& GetProgressTextRef() const { return m_progressText; }

    // --- paths: relative to the project being read, else the workspace being read ---
    int MakeAbsolutePath(const char* pcPath, VnString& out) override;
    int MakeRelativePath(const char* pcPath, VnString& out) override;
    // The base file of relative paths now, or null.
    const char* GetPathBase();

    // Documents parsed ahead on the loader thread, by absolute path; a load
    // of that path takes its document from here instead of reading the file.
    void AddParsedDocument(const char* pcPath, std::unique_ptr<VnXmlDocument> document);
    std::unique_ptr<VnXmlDocument> TakeParsedDocument(const char* pcPath);
    void DropParsedDocuments();

private:
    VnNodeRef m_currentProject;
    uint32_t m_uiProgressTotal = 0;
    uint32_t m_uiProgressIndex = 0;
    VnString m_progressText;
    VnString m_progressProjectName;
    VnDefProjectNode* m_pProjectBeingRead = nullptr;
    std::unordered_map<std::string, std::unique_ptr<VnXmlDocument>> m_parsed;
    VnNodeRefSet m_owned; // every project read, until deleted through the manager
};

// Opens a record file through the file manager and parses it; null (with a
// logged message naming the file) when it cannot be opened or parsed.
std::unique_ptr<VnXmlDocument> VnLoadRecordDocument(const char* pcPath);
