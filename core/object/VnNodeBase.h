// VnObjectBase: the root of every object made from a type record (nodes and
// chunk headers). VnNodeBase: the base of every engine object: identity
// (class signature, key, name, tag), flag words, an interlocked reference
// count and the common table of virtual operations through which the tree
// walks, loaders, managers and the editor drive every node.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/object/VnClassId.h"

class VnAttribute;
class VnAttributeTrack;
class VnChunkHeaderBase;
class VnEditorMenu;
class VnManagerBase;
class VnMessage;
class VnNodeBase;
class VnString;
class VnTypeRecord;

// Base flags (m_uiBaseFlags). Names in quotes are the attribute names of the bits.
enum VnBaseFlag : uint32_t
{
    VN_BF_ENABLED = 1u << 0,             // "m_Enabled"
    VN_BF_FROM_FILE = 1u << 1,           // "FromFile": texts and life belong to a loaded image
    VN_BF_TEMP_WINDOW = 1u << 4,         // a pooled temporary window
    VN_BF_ACTIVE_DEBUG_RENDER = 1u << 6, // "m_ActiveDebugRender"
    VN_BF_ACTIVE_RENDER = 1u << 7,       // "m_ActiveRender"
    VN_BF_ACTIVE_UPDATE = 1u << 8,       // "m_ActiveUpdate"
    VN_BF_RENDER_PASS = 1u << 9,         // part of the window render mask 0x281
    VN_BF_RENDER_ONCE = 1u << 12,        // loses bit 9 at its render step
    VN_BF_NO_POST_EFFECTS = 1u << 17,    // window: no post effects, not for overlay or listener
    VN_BF_NOT_LOADED = 1u << 19,         // cleared on nodes that the loaders create
    VN_BF_SERIALISE = 1u << 23,          // "Seralise"
    VN_BF_AUTO_INSTANCE = 1u << 24,      // "AutoInstance"
    VN_BF_PAUSED = 1u << 28,             // "m_Paused"
    VN_BF_RESET_PENDING = 1u << 30,      // set by Reset, PostReset clears it
    VN_BF_CREATION_FROM_FILE = 1u << 31, // "CreationFromFile"
};

constexpr uint32_t VN_BASE_FLAGS_DEFAULT = 0x40080381u;
constexpr uint32_t VN_UPDATE_MASK = 0x101u;
constexpr uint32_t VN_RENDER_MASK = 0x281u;

// Extended flags (m_uiExtFlags).
enum VnExtFlag : uint32_t
{
    VN_EF_INHERITED_MASK = 0x1Fu,          // bits 0-4: an instance takes them from its definition
    VN_EF_TRANSFORM_HOOK = 1u << 5,        // transform node calls its hook after recomputation
    VN_EF_DELETING = 1u << 6,              // set by the delete queue just before destroying
    VN_EF_TRANSFORM_NOTIFY = 1u << 7,      // OnTransformUpdated is called after recomputation
    VN_EF_RENDERS_SUBTREE = 1u << 9,       // the render walk calls RenderSubtree
    VN_EF_ASYNC_OUT_OF_SERVICE = 1u << 10, // "Bnf_AsyncOutOfService": being loaded
    VN_EF_PENDING_DELETE = 1u << 11,       // in the delete queue
    VN_EF_KEEP_MESH = 1u << 14,
    VN_EF_KEEP_TEXTURE = 1u << 15,
    VN_EF_DISABLE_UPDATE = 1u << 20, // "m_DisableUpdate"
    VN_EF_DISABLE_RENDER = 1u << 21, // "m_DisableRender"
    VN_EF_NO_RESET = 1u << 22,       // the manager's Reset skips the node
    VN_EF_SERIALISE_EXT = 1u << 23,  // "SeraliseExt"
    VN_EF_CONTEXT_NODE = 1u << 24,
    VN_EF_IN_MANAGER_LIST = 1u << 25, // linked into its manager's definition or instance list
    VN_EF_TRANSFORM_NODE = 1u << 26,
    VN_EF_TRANSFORM_CHANGED_PREV = 1u << 27,
    VN_EF_TRANSFORM_CHANGED = 1u << 28,
    VN_EF_SINGLETON = 1u << 29,  // a manager singleton
    VN_EF_PERSISTENT = 1u << 30, // prototype or singleton: never deleted by the release rule
};

constexpr uint32_t VN_EXT_FLAGS_DEFAULT = 0x1Fu;
// The extended bits that say where a node stands in the engine (in a list,
// queued or being deleted, singleton or prototype) rather than authored state:
// a file, a header or a copy never sets them on another node.
constexpr uint32_t VN_EF_ENGINE_OWNED =
    VN_EF_DELETING | VN_EF_PENDING_DELETE | VN_EF_IN_MANAGER_LIST | VN_EF_SINGLETON | VN_EF_PERSISTENT;

// One entry of a stored image's pointer fix-up table (12 bytes in the image).
struct VnPointerFixup
{
    uint32_t m_uiFlags;
    uint32_t m_uiSlotOffset;   // from the node's start: an 8-byte pointer slot
    uint32_t m_uiTargetOffset; // from the node's start: what the slot points to
};

// An object a node owns (owned objects A and B); Cleanup hands it back.
class VnNodeOwnedObject
{
public:
    virtual ~VnNodeOwnedObject() = default;
    virtual void HandBack() = 0; // operation 1
};

// The shared beginning of nodes and chunk headers: the operations a type
// record needs of the prototype it creates.
class VnObjectBase
{
public:
    VnObjectBase() = default;
    VnObjectBase(const VnObjectBase&) = delete;
    VnObjectBase& operator=(const VnObjectBase&) = delete;

    // --- life ---
    virtual ~VnObjectBase() = default;
    // Deletes this object and nulls the holder.
    virtual void DeleteAndClear(VnObjectBase** ppHolder);
    // A new object of the class.
    virtual VnObjectBase* CreateNew() const = 0;
    // Nodes release what they hold here; objects that are not nodes do nothing.
    virtual void Cleanup() {}

    // --- type ---
    // Declares the class's attributes and editor menu.
    virtual void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu);
    // This object when it is a node, else null.
    virtual VnNodeBase* GetNodeBase() { return nullptr; }
    virtual VnTypeRecord* GetClassRecord() const = 0;
    virtual VnTypeRecord* GetTypeRecord() const;
    // The owning manager singleton from the type record's manager variable.
    virtual VnManagerBase* GetManager() const;
    // The type record's second and third option words.
    virtual uint32_t GetTypeFieldA() const;
    virtual uint32_t GetTypeFieldB() const;

    // The class signature: the type record's once the class id is its
    // record's (OnInit copies it), else the class id alone. An object keeps
    // only the id: the other words are always its record's, and copies of
    // them cost every object 20 bytes.
    VnClassSignature GetSignature() const;
    VnClassId GetClassId() const { return m_cClassId; }
    void SetSignature(const VnClassSignature& sig) { m_cClassId = sig.m_cClassId; }

protected:
    VnClassId m_cClassId = VN_CLASSID_UNKNOWN;
};

// Declares the per-class registration hooks: the class's type record slot
// (filled by the library's registration function), its create function and
// the overrides of CreateNew and GetClassRecord.
#define VN_DECLARE_TYPE(ClassName)                                                                                     \
public:                                                                                                                \
    inline static VnTypeRecord* ms_pTypeRecord = nullptr;                                                              \
    static VnObjectBase* CreateObject() { return new ClassName(); }                                                    \
    VnObjectBase* CreateNew() const override { return new ClassName(); }                                               \
    VnTypeRecord* GetClassRecord() const override { return ms_pTypeRecord; }

// Everything is defined in the class; a source file may still name its class
// with this, which defines nothing.
#define VN_IMPLEMENT_TYPE(ClassName)

// The same for a class that cannot be instantiated (it leaves CreateNew to its subclasses).
#define VN_DECLARE_ABSTRACT_TYPE(ClassName)                                                                            \
public:                                                                                                                \
    inline static VnTypeRecord* ms_pTypeRecord = nullptr;                                                              \
    static VnObjectBase* CreateObject() { return nullptr; }                                                            \
    VnTypeRecord* GetClassRecord() const override { return ms_pTypeRecord; }

class VnNodeBase : public VnObjectBase
{
    VN_DECLARE_TYPE(VnNodeBase)

public:
    VnNodeBase();
    ~VnNodeBase() override;

    // --- life and references ---
    // Copies the class signature from the type record.
    virtual int OnInit();
    void Cleanup() override;
    // Cleanup, then delete (or hand a file image node to the file manager).
    virtual int Destroy();
    // Sets the reset-pending bit.
    virtual int Reset();
    virtual void PostReset() {}
    // Drops one count of the node (the caller hands a counted reference over).
    virtual void ReleaseNodeRef(VnNodeBase* pNode);
    virtual VnNodeOwnedObject* GetOwnedObject() const { return m_pCold ? m_pCold->m_pOwnedB : nullptr; }

    void AddRef() { m_uiRefCount.fetch_add(1, std::memory_order_relaxed); }
    // Takes a count only while the count is not 0; references made from raw
    // pointers (finds) use it so that a node already on its way out stays so.
    bool TryAddRef();
    // Drops one count and runs the release rule when it was the last.
    void ReleaseRef();
    uint32_t GetRefCount() const { return m_uiRefCount.load(std::memory_order_acquire); }
    void ReleaseIfUnreferenced();
    // Live for the finds: not queued for deletion and counted.
    bool IsLive() const { return !(GetExtFlags() & VN_EF_PENDING_DELETE) && GetRefCount() != 0; }

    // --- tree and manager lists ---
    VnNodeBase* GetNodeBase() override { return this; }
    // Tree classes unlink.
    virtual int Unlink(int iRecursive, int iFlag);

    // Links of the manager's definition list (definition classes) and instance
    // list (instance classes); null for every other node. The manager base
    // links nodes through them.
    struct ManagerLink
    {
        VnNodeBase* m_pNext = nullptr;
        VnNodeBase* m_pPrev = nullptr;
        // The manager whose list holds the node (null while unlinked). An
        // instance may sit in its definition's manager's list when its own
        // class has no manager; its release must still reach that list.
        VnManagerBase* m_pOwner = nullptr;
        // The node's place in its list, ascending from head to tail: the
        // manager's name index returns the first match in list order by it.
        int64_t m_iOrder = 0;
        // The other nodes of the same name in the manager's name index (the
        // index holds the first): a node leaves it without a walk over the
        // others, and the index needs no block per name besides its entry.
        VnNodeBase* m_pNextSameName = nullptr;
        VnNodeBase* m_pPrevSameName = nullptr;
    };
    virtual ManagerLink* GetDefListLink() { return nullptr; }
    virtual ManagerLink* GetSgListLink() { return nullptr; }
    // The manager whose definition or instance list holds this node, or null.
    VnManagerBase* GetListOwner();
    // Hands the node to its manager's AddNodeLast when it has a manager.
    void RegisterWithManager();

    // --- identity ---
    // SetName and SetTag return 0 for file image nodes.
    virtual int SetName(const char* pcName);
    virtual int SetTag(const char* pcTag);
    virtual void SetInstanceKey(uint32_t uiKey) { m_uiKey = uiKey; }
    // Copies at most 1023 characters of the display text.
    virtual int GetNameForDisplay(char* pcBuffer, size_t uiBufferSize);
    virtual void GetDisplayText(VnString& out);

    const char* GetName() const { return m_pcName; }
    const char* GetTag() const { return m_pcTag; }
    // "NoName" / "NoTag" for a node without one.
    const char* GetNameOrNoName() const { return m_pcName ? m_pcName : "NoName"; }
    const char* GetTagOrNoTag() const { return m_pcTag ? m_pcTag : "NoTag"; }
    // The part of the name after the last '|', '\\' or '/' ("NoName" when unnamed).
    const char* GetLeafName() const;
    uint32_t GetInstanceKey() const { return m_uiKey; }
    // Loaders store the texts decoded from an image with these, whatever FromFile says.
    void AssignNameText(const char* pcName);
    void AssignTagText(const char* pcTag);

    // True when the node's type is the record or derives from it (by the chain
    // of type records).
    bool IsKindOf(const VnTypeRecord* pType) const;
    bool IsKindOfName(const char* pcTypeName) const;

    // --- attributes and persistence ---
    // The node base's attributes; also sets the editor colour of its record.
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    virtual int WriteAttributes(VnAttribute* pElement, int iMode);
    virtual int ReadAttributes(VnAttribute* pElement);
    virtual void RefreshAttributes() {}
    virtual void Precache(void* pArgument);
    // Relocates the pointer slots of this node's stored image; refuses the
    // whole image (0, logged) when any table entry falls outside it.
    virtual int FixupPointers(uint8_t* pImage, uint32_t uiImageSize);
    virtual int OnLoaded() { return 1; }
    virtual void OnPostLoad() {}
    virtual void SyncDataFromDef() {}
    virtual int CommitBaseFlags() { return 1; }
    virtual int CommitTransform() { return 1; }
    virtual int CommitFullState();

    // --- processing ---
    // Sets m_DisableUpdate.
    virtual void Update();
    // Also the managers' late update of the per-frame list.
    virtual void LateUpdate() {}
    virtual void OnPreUpdate(VnNodeBase* pNode);
    virtual void OnPostUpdate(VnNodeBase* pNode);
    // Sets m_DisableRender.
    virtual void Render();
    // Clears m_ActiveDebugRender.
    virtual void DebugRender();
    virtual void PrepareRender() {}
    virtual void ScenePreRender() {}
    virtual void OnPreRender(VnNodeBase* pNode);
    virtual void OnPostRender(VnNodeBase* pNode);
    virtual void UpdateWorldMatrix() {}
    // Moves extended bit 28 into bit 27.
    virtual void OnTransformUpdated();
    virtual void InvalidateParts() {}
    virtual void SyncWorldMatrixBuffers() {}
    // Body of a job.
    virtual void RunJob(void* pContext);

    // --- triggers and messages ---
    virtual int Trigger();
    virtual int StopTrigger();
    virtual void AssignNode(VnNodeBase* pArgument);
    virtual void StopPlayback() {}
    virtual void OnMessage(VnMessage& message);
    virtual int ApproveMessage(VnMessage& message);

    // --- editor ---
    virtual void OnChanged(VnNodeBase* pSource);
    // Calls the node's OnChanged(null).
    virtual void NotifyChanged(VnNodeBase* pNode);
    virtual void OnAttributeChanged(void* pArgument);
    virtual void OnSelected(VnNodeBase* pSource);
    virtual void OnEditorCommand(void* pArgument);
    virtual void EditorHook56(void* pArgument);

    // --- queries and hooks without a settled role (named by their slot) ---
    virtual int BoolQuery14() { return 1; }
    virtual int BoolQuery15(void* pArgument);
    virtual int BoolQuery16(void* pArgument);
    virtual int BoolQuery17(void* pArgument);
    virtual int BoolQuery23() { return 1; }
    virtual int BoolQuery25(void* pArgument);
    virtual int BoolQuery66(void* pArgument);
    virtual int BoolQuery67(void* pA, void* pB, void* pC, void* pD, void* pE);
    virtual void NoOp46() {}
    virtual void NoOp47(void* pA, void* pB);

    // --- flags ---
    // One word that the main and the audio thread both change: each change is one
    // atomic step, so a bit set or cleared by one thread is never lost to the other.
    uint32_t GetBaseFlags() const { return m_uiBaseFlags.load(std::memory_order_relaxed); }
    void SetBaseFlags(uint32_t ui) { m_uiBaseFlags.store(ui, std::memory_order_relaxed); }
    void SetBaseFlagBits(uint32_t uiBits) { m_uiBaseFlags.fetch_or(uiBits, std::memory_order_relaxed); }
    void ClearBaseFlagBits(uint32_t uiBits) { m_uiBaseFlags.fetch_and(~uiBits, std::memory_order_relaxed); }
    bool HasBaseFlags(uint32_t uiBits) const { return (GetBaseFlags() & uiBits) == uiBits; }
    // The word itself, for the bit views that subclasses declare as attributes.
    const uint32_t* GetBaseFlagsAddress() const { return reinterpret_cast<const uint32_t*>(&m_uiBaseFlags); }
    uint32_t GetExtFlags() const { return m_uiExtFlags.load(std::memory_order_acquire); }
    void SetExtFlags(uint32_t ui) { m_uiExtFlags.store(ui, std::memory_order_release); }
    void SetExtFlagBits(uint32_t uiBits) { m_uiExtFlags.fetch_or(uiBits, std::memory_order_acq_rel); }
    void ClearExtFlagBits(uint32_t uiBits) { m_uiExtFlags.fetch_and(~uiBits, std::memory_order_acq_rel); }
    bool HasExtFlags(uint32_t uiBits) const { return (GetExtFlags() & uiBits) == uiBits; }
    bool IsFromFile() const { return (GetBaseFlags() & VN_BF_FROM_FILE) != 0; }

    // --- owned objects and tracks ---
    // Setting one of these (or the fix-up table) to something may need a
    // block of memory for the node's rarely set fields: it throws
    // std::bad_alloc, with nothing changed, when none can be had. Clearing
    // never fails.
    VnNodeOwnedObject* GetOwnedObjectA() const { return m_pCold ? m_pCold->m_pOwnedA : nullptr; }
    void SetOwnedObjectA(VnNodeOwnedObject* p) { SetColdField(&ColdFields::m_pOwnedA, p); }
    void SetOwnedObjectB(VnNodeOwnedObject* p) { SetColdField(&ColdFields::m_pOwnedB, p); }
    VnAttributeTrack* GetAttributeTracks() const { return m_pCold ? m_pCold->m_pTracks : nullptr; }
    void SetAttributeTracks(VnAttributeTrack* p) { SetColdField(&ColdFields::m_pTracks, p); }
    // Frees every track that is not borrowed; the thread manager (through the
    // attribute-track seam) stops advancing the node.
    void FreeAttributeTracks();
    // Advances the tracks by the time step while the node is enabled and
    // updating and its list is not switched off.
    void AdvanceAttributeTracks(float fStep);
    // Puts the tracks back to their start and applies them.
    void RewindAttributeTracks();

    // --- stored image fix-ups ---
    uint32_t GetFixupCount() const { return m_pCold ? m_pCold->m_uiFixupCount : 0; }
    uint32_t GetFixupOffset() const { return m_pCold ? m_pCold->m_uiFixupOffset : 0; }
    void SetFixupTable(uint32_t uiCount, uint32_t uiOffset);

protected:
    // Definitions: the chunk header that created the node (see VnDefNode::SetHeader).
    VnChunkHeaderBase* GetCreatorHeader() const { return m_pCold ? m_pCold->m_pHeader : nullptr; }
    void SetCreatorHeader(VnChunkHeaderBase* p) { SetColdField(&ColdFields::m_pHeader, p); }

public:
    // Frees a name text as the node base makes them (null does nothing).
    static void FreeNameText(char* pcName);

private:
    // The fields most nodes never set, in a block of their own that exists
    // only while one of them is set: a node pays one word for them instead of
    // five (a large file's definitions are most of its load's memory).
    struct ColdFields
    {
        VnNodeOwnedObject* m_pOwnedA = nullptr;
        VnNodeOwnedObject* m_pOwnedB = nullptr;
        VnAttributeTrack* m_pTracks = nullptr;
        VnChunkHeaderBase* m_pHeader = nullptr;
        uint32_t m_uiFixupCount = 0;
        uint32_t m_uiFixupOffset = 0;
        bool IsClear() const
        {
            return !m_pOwnedA && !m_pOwnedB && !m_pTracks && !m_pHeader && !m_uiFixupCount && !m_uiFixupOffset;
        }
    };
    template <class T>
    void SetColdField(T ColdFields::*pField, T value)
    {
        if (!m_pCold) {
            if (!value) return;
            m_pCold = new ColdFields();
        }
        m_pCold->*pField = value;
        DropColdIfClear();
    }
    void DropColdIfClear();

    // Replaces a text field with a trimmed copy (SetTag); the old text stays when the copy cannot be made.
    static void StoreTrimmedText(char*& pcField, const char* pcText);
    // Replaces the name with one made for it (which it takes, also when it
    // throws), keeping the manager's name index in step (SetName, AssignNameText).
    void ReplaceNameText(char* pcNewName);

    // Ordered so that no padding falls between them: the base flags fill the
    // object base's last word, and a subclass's first word can follow the
    // reference count.
    std::atomic<uint32_t> m_uiBaseFlags;
    char* m_pcName = nullptr;
    char* m_pcTag = nullptr;
    ColdFields* m_pCold = nullptr;
    uint32_t m_uiKey;
    std::atomic<uint32_t> m_uiExtFlags;
    std::atomic<uint32_t> m_uiRefCount;
};

// Makes a new object of the signature's class (its CreateNew). Instances go to
// their manager's instance list; definitions get a unique generated name and go
// to the definition list. With iInitialise, OnInit follows. Null for a null
// signature or when nothing could be created.
//
// With bNamedLater the caller gives a definition its own name (a chunk header
// its stored name): the manager's name counter advances as for a generated
// name, but no name is made, searched for across every manager and indexed
// only to be replaced. The definition enters its manager's list under
// pcName when one is given (so that the name index takes it once), else
// unnamed, to be named by the caller right after.
VnNodeBase* VnCreateNodeOfSameType(const VnClassSignature* pSignature, int iInitialise, bool bNamedLater = false,
                                   const char* pcName = nullptr);

// Stored object size of the node base image.
constexpr uint32_t VN_NODE_BASE_IMAGE_SIZE = 96;
