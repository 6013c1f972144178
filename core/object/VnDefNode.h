// VnDefNode: a definition node. Definitions hold authored data loaded from
// workspace, project and binary node files, form a tree of their own, may hold
// one resource and never take part in the per-frame walks. A definition creates
// instance nodes (VnSgNode) from itself, names and numbers them, keeps a list
// of them and can bring them back in step ("Synchronise Instances").
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/Vn_TArray.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeRef.h"

class VnChunkHeaderBase;
class VnDefNode;
class VnDefTransformNode;
class VnMatrix44;
class VnSgNode;

// What a definition needs of the resource it holds: the resource's back-pointer
// to that definition (plain, not counted; the definition holds the count).
// Resource classes implement it beside their node base.
class VnResourceOwnerLink
{
public:
    virtual ~VnResourceOwnerLink() = default;
    virtual void SetOwnerDefinition(VnDefNode* pDefinition) = 0;
    virtual VnDefNode* GetOwnerDefinition() const = 0;
};

// Stored object size of the definition image.
constexpr uint32_t VN_DEF_NODE_IMAGE_SIZE = 208;

class VnDefNode : public VnNodeBase
{
    VN_DECLARE_TYPE(VnDefNode)

public:
    VnDefNode();
    // Releases the resource, empties the instance array and drops the tree links.
    ~VnDefNode() override;

    // --- node-base operations overridden ---
    // "m_uiInstanceCount" and the "Synchronise Instances" button
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Drops the resource, unlinks every instance, then the node base Cleanup
    void Cleanup() override;
    // Takes the node out of its definition tree
    int Unlink(int iRecursive, int iFlag) override;
    // Nothing
    void OnChanged(VnNodeBase* pSource) override;
    // Nothing
    void OnSelected(VnNodeBase* pSource) override;
    // "Preview" (2) and "Synchronise Instances" (18); the rest to the node base
    void OnMessage(VnMessage& message) override;

    ManagerLink* GetDefListLink() override { return &m_managerLink; }

    // --- definition operations ---
    // Replaces the resource (counted) and sets its back-pointer
    virtual void SetResource(VnNodeBase* pResource);
    // Null; a transform definition returns itself
    virtual VnDefTransformNode* AsTransformNode() { return nullptr; }
    // Null; a transform definition returns its local matrix
    virtual const VnMatrix44* GetLocalMatrix() { return nullptr; }
    // Creates nothing (out null, returns 0). Concrete definition classes
    // allocate their instance class, call InitInstance, copy their data into the
    // instance and hand it back in out with one count (returning 1).
    // After a binary node file has made the definitions of all its chunks:
    // those definitions in chunk order (null where a chunk made none), for
    // data that names another chunk's definition by its index. Nothing here.
    virtual void OnFileLinked(const std::vector<VnNodeRef>& /*rChunkDefinitions*/, const char* /*pcFileName*/) {}
    virtual int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                               int iCreateChildren);

    // --- non-virtual operations ---
    // The common body of every CreateInstance: flags, definition link, key, tag,
    // name, manager registration, parent, child instances and OnInit. Nothing
    // happens for a null instance.
    void InitInstance(VnSgNode* pInstance, uint32_t uiKey, const char* pcName, VnSgNode* pParent, int iCreateChildren,
                      int iRegister);
    // Appends a child definition after the last child; ignored when the child
    // already has a parent.
    void AddChild(VnDefNode* pChild);

    // The chunk header that created this definition (plain pointer); stored only when it differs.
    // Throws std::bad_alloc, with nothing changed, when its room cannot be had; clearing never fails.
    void SetHeader(VnChunkHeaderBase* pHeader)
    {
        if (pHeader != GetCreatorHeader()) SetCreatorHeader(pHeader);
    }
    VnChunkHeaderBase* GetHeader() const { return GetCreatorHeader(); }

    // The instances created from this definition (plain pointers; each instance
    // holds a count on its definition and removes itself in its Cleanup).
    Vn_TArray<VnSgNode*>& GetInstances() { return m_aInstances; }
    const Vn_TArray<VnSgNode*>& GetInstances() const { return m_aInstances; }
    uint32_t GetInstanceCount() const { return m_aInstances.GetCount(); }
    uint32_t GetLastInstanceCount() const { return m_uiLastInstanceCount; }

    VnNodeBase* GetResource() const { return m_resource.Get(); }
    VnDefNode* GetParent() const { return m_parent.Get(); }
    VnDefNode* GetFirstChild() const { return m_firstChild.Get(); }
    VnDefNode* GetPrevSibling() const { return m_prevSibling.Get(); }
    VnDefNode* GetNextSibling() const { return m_nextSibling.Get(); }

    // The binary node loader's format version of a stored image.
    uint32_t GetDataVersion() const { return m_uiDataVersion; }
    void SetDataVersion(uint32_t ui) { m_uiDataVersion = ui; }

protected:
    // First, so that it fills the node base's last word.
    uint32_t m_uiDataVersion = 0;
    ManagerLink m_managerLink;
    template <class T>
    friend void VnTreeSpliceOut(T& node);
    // Tree links: each holds a count on the node it points to.
    VnTNodeRef<VnDefNode> m_parent;
    VnTNodeRef<VnDefNode> m_firstChild;
    VnTNodeRef<VnDefNode> m_prevSibling;
    VnTNodeRef<VnDefNode> m_nextSibling;
    // The last child as AddChild left it (plain: a child leaving the list clears it).
    VnDefNode* m_pLastChildHint = nullptr;
    VnNodeRef m_resource;
    // The count of instances made so far takes the array's last four bytes.
    [[no_unique_address]] Vn_TArray<VnSgNode*> m_aInstances{1};
    uint32_t m_uiLastInstanceCount = 0;
};
