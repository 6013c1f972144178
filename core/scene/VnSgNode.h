// VnSgNode: an instance node of the live scene graph. Each instance refers to
// the definition it was created from, sits in a tree of parent, first child and
// siblings, may carry listener nodes that are told before and after its update
// and render, keeps the base flags that Reset returns to, and has its own clock
// (a local time and time scale read in one of six time frames).
//
// The update and render walks drive the whole scene graph: only a node without
// previous sibling (a first child or a root) walks its following siblings, in a
// loop; each sibling handles its own subtree.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/containers/Vn_TArray.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeRef.h"

class VnDefNode;
class VnMatrix44;
class VnSgNode;
class VnSgTransformNode;
class VnTypeRecord;
class VnVector4;

// Time frames of a node's local time (bits 0-2 of the time word).
enum VnTimeFrame : uint32_t
{
    VN_TIMEFRAME_LOCAL = 0,
    VN_TIMEFRAME_GLOBAL = 1,
    VN_TIMEFRAME_PARENT = 2,
    VN_TIMEFRAME_PARENT_PLUS_LOCAL = 3,
    VN_TIMEFRAME_GLOBAL_PLUS_LOCAL = 4,
    VN_TIMEFRAME_GLOBAL_PLUS_PARENT_PLUS_LOCAL = 5,
};
constexpr uint32_t VN_TIMEFRAME_MASK = 0x7u;

// Scene-graph flags (m_uiSgFlags).
enum VnSgFlag : uint32_t
{
    VN_SGF_LINKED = 1u << 0,              // linked under a parent
    VN_SGF_MISSING_DEFINITION = 1u << 11, // created from a record whose definition was missing
};
constexpr uint32_t VN_SG_FLAGS_DEFAULT = 0x3Au;

// Stored object size of the instance node.
constexpr uint32_t VN_SG_NODE_OBJECT_SIZE = 240;

// The filter of UpdateTreeFiltered: bit 8 of its answer lets the node update.
class VnSgUpdateFilter
{
public:
    virtual ~VnSgUpdateFilter() = default;
    // operation 1
    virtual uint32_t Filter(VnSgNode* pNode, uint32_t uiMask) = 0;
};

class VnSgNode : public VnNodeBase
{
    VN_DECLARE_TYPE(VnSgNode)

public:
    VnSgNode();
    // Frees the time stamp, drops the listeners and tree links, destroys lists A and B.
    ~VnSgNode() override;

    // --- node-base operations overridden ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Leaves the definition's instance array and drops the definition
    void Cleanup() override;
    // Takes the node out of its tree
    int Unlink(int iRecursive, int iFlag) override;
    // Returns 1; the class signature is not copied
    int OnInit() override;
    // Takes the definition's flags again
    void SyncDataFromDef() override;
    // Back to the reset flags with reset pending
    int Reset() override;
    // The base flags (without m_ActiveDebugRender) become the reset flags
    int CommitBaseFlags() override;
    // Passes this node to the change listener
    void OnChanged(VnNodeBase* pSource) override;
    // Passes this node to the selection listener
    void OnSelected(VnNodeBase* pSource) override;
    // The instance commands of kind 4, then the node base
    void OnMessage(VnMessage& message) override;

    ManagerLink* GetSgListLink() override { return &m_managerLink; }

    // --- instance operations ---
    // Stores the parent reference (count the new, drop the old)
    virtual void SetParent(VnSgNode* pParent);
    // Links the child as first child; ignored when it has a parent
    virtual void AddChildFirst(VnSgNode* pChild);
    // Links the child as last child; ignored when it has a parent
    virtual void AddChild(VnSgNode* pChild);
    virtual void NoOp74() {}
    // Links the node as this node's next sibling
    virtual void InsertSiblingAfter(VnSgNode* pNode);
    // Called when the node leaves a tree
    virtual void OnDetach() {}
    // OnDetach here, then on the first child's and next sibling's trees
    virtual void OnDetachTree();
    // Null; a transform node returns itself
    virtual VnSgTransformNode* AsTransformNode() { return nullptr; }
    // Null; a transform node marks its change and returns its local matrix
    virtual VnMatrix44* GetLocalMatrixForEdit() { return nullptr; }
    // A shared identity matrix (read only)
    virtual const VnMatrix44* GetLocalMatrix();
    // One render step of this node and its subtree, then the following siblings
    virtual void RenderSubtree(uint32_t uiMask);
    // The update walk (children before their parent)
    virtual void UpdateTree(uint32_t uiMask);
    // The update walk with a filter and a class id whose children are not visited
    virtual void UpdateTreeFiltered(uint32_t uiMask, VnSgUpdateFilter* pFilter, VnClassId cStopClassId);
    // World matrices of this node, its subtree and (with pSiblings) its following siblings
    virtual void UpdateTransformTree(VnSgNode* pSiblings);
    // Marks the transform tree changed and recomputes it
    virtual void MarkTransformTreeChanged(VnNodeBase* pContext, VnSgNode* pSiblings);
    virtual void BeginRender() {}
    virtual void EndRender() {}
    virtual void PushProjectors() {}
    virtual void PopProjectors() {}
    virtual int ContainsPoint(const VnVector4& point);

    // --- walks and tree queries ---
    // The render walk; windows and scenes call it with the mask 0x281.
    void RenderTree(uint32_t uiMask);
    // Reset (OnPostLoad) on this node, its subtree and, from a first node, its following siblings.
    void ResetTree();
    void PostLoadTree();
    // The nearest ancestor (from the parent up) whose type is or derives from the type, or null.
    VnSgNode* FindAncestorOfType(const VnTypeRecord* pType) const;
    // The first direct child whose type chain has the class id, with one count; 0 when none.
    int FindChildOfClass(VnNodeRef& out, VnClassId cClassId) const;
    // The first node below this one whose tag, "NoTag" for none, equals the text
    // ignoring case, in the order of the searches of VnSgNodeSearch.h (a whole
    // row of siblings before anything below it); null when none.
    VnSgNode* FindDescendantByTag(const char* pcTag) const;

    // --- time ---
    // Frame delta x LocalTimeScale, or 0 while paused.
    float GetDeltaTime() const;
    // The node's time in its time frame.
    float GetLocalTime() const;
    // The node's time step in its time frame.
    float GetTimeDelta() const;
    // With a text, TimeStamp becomes it; without, the local date and time. With
    // iRecursive, the whole subtree below gets the same text.
    void SetTimeStamp(const char* pcText, int iRecursive);

    // --- fields ---
    void SetDefinition(VnDefNode* pDefinition);
    VnDefNode* GetDefinition() const { return m_definition.Get(); }
    VnSgNode* GetParent() const { return m_parent.Get(); }
    VnSgNode* GetFirstChild() const { return m_firstChild.Get(); }
    VnSgNode* GetPrevSibling() const { return m_prevSibling.Get(); }
    VnSgNode* GetNextSibling() const { return m_nextSibling.Get(); }

    uint32_t GetResetFlags() const { return m_uiResetFlags; }
    void SetResetFlags(uint32_t ui) { m_uiResetFlags = ui; }
    uint32_t GetSgFlags() const { return m_uiSgFlags; }
    void SetSgFlags(uint32_t ui) { m_uiSgFlags = ui; }

    float GetLocalTimeScale() const { return m_fLocalTimeScale; }
    void SetLocalTimeScale(float f) { m_fLocalTimeScale = f; }
    float GetLocalTimeValue() const { return m_fLocalTime; }
    void SetLocalTimeValue(float f) { m_fLocalTime = f; }
    uint32_t GetTimeFrame() const { return m_uiTimeWord & VN_TIMEFRAME_MASK; }
    void SetTimeFrame(uint32_t ui) { m_uiTimeWord = (m_uiTimeWord & ~VN_TIMEFRAME_MASK) | (ui & VN_TIMEFRAME_MASK); }
    const VnString& GetTimeStamp() const { return m_timeStamp; }

    // Listeners (counted): their OnPreUpdate, OnPostUpdate, OnPreRender,
    // OnPostRender, OnChanged and OnSelected receive this node.
    void SetPreUpdateListener(VnNodeBase* p) { m_preUpdateListener = p; }
    void SetPostUpdateListener(VnNodeBase* p) { m_postUpdateListener = p; }
    void SetPreRenderListener(VnNodeBase* p) { m_preRenderListener = p; }
    void SetPostRenderListener(VnNodeBase* p) { m_postRenderListener = p; }
    void SetChangeListener(VnNodeBase* p) { m_changeListener = p; }
    void SetSelectionListener(VnNodeBase* p) { m_selectionListener = p; }
    VnNodeBase* GetPreUpdateListener() const { return m_preUpdateListener.Get(); }
    VnNodeBase* GetPostUpdateListener() const { return m_postUpdateListener.Get(); }
    VnNodeBase* GetPreRenderListener() const { return m_preRenderListener.Get(); }
    VnNodeBase* GetPostRenderListener() const { return m_postRenderListener.Get(); }
    VnNodeBase* GetChangeListener() const { return m_changeListener.Get(); }
    VnNodeBase* GetSelectionListener() const { return m_selectionListener.Get(); }

    // Lists A and B: filled by derived classes during a frame; the update walk,
    // Reset and Unlink empty them (count 0, storage kept).
    Vn_TArray<void*>& GetListA() { return m_aListA; }
    Vn_TArray<void*>& GetListB() { return m_aListB; }

protected:
    // Count 0 for lists A and B; their storage stays for the next frame.
    void ClearFrameLists();
    // One render step of this node (listeners, Render, children, bit 9) without
    // the extended bit 9 test; bUpdateBitFirst moves the bit 9 update before the children.
    void RenderStep(uint32_t uiMask, bool bUpdateBitFirst);

    void* m_pPointerSlot = nullptr;
    Vn_TArray<void*> m_aListA{1};
    Vn_TArray<void*> m_aListB{1};
    uint32_t m_uiWord = 0;
    uint32_t m_uiResetFlags = VN_BASE_FLAGS_DEFAULT;
    ManagerLink m_managerLink;
    VnTNodeRef<VnDefNode> m_definition;
    template <class T>
    friend void VnTreeSpliceOut(T& node);
    VnTNodeRef<VnSgNode> m_parent;
    VnTNodeRef<VnSgNode> m_firstChild;
    VnTNodeRef<VnSgNode> m_prevSibling;
    VnTNodeRef<VnSgNode> m_nextSibling;
    // The last child as AddChild left it (plain: a child leaving the list clears it).
    VnSgNode* m_pLastChildHint = nullptr;
    VnNodeRef m_preUpdateListener;
    VnNodeRef m_postUpdateListener;
    VnNodeRef m_preRenderListener;
    VnNodeRef m_postRenderListener;
    VnNodeRef m_changeListener;
    VnNodeRef m_selectionListener;
    float m_fLocalTimeScale = 1.0f;
    float m_fLocalTime = 0.0f;
    uint32_t m_uiTimeWord = 0;
    VnString m_timeStamp;
    uint32_t m_uiSgFlags = VN_SG_FLAGS_DEFAULT;
};

// The clock's frame delta in seconds (through the installed frame services).
float VnGetFrameDeltaTime();
// During the update walk: the nearest enclosing node with extended bit 24
// (the lighting code reads it); null outside the walk.
VnSgNode* VnGetUpdateContextNode();
// Sets it around a subtree updated out of the walk (an area's job); returns the previous one.
VnSgNode* VnSetUpdateContextNode(VnSgNode* pNode);
