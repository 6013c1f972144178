// VnChunkHeaderBase: the base of the chunk headers of binary node files. A
// header describes one definition to create (its class id, name, tag, flags,
// parent chunk and attribute tracks) and creates it at load time. A header is
// not a node: it shares the first operations of the node base but has no
// reference count or flags of its own.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/object/VnClassId.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeRef.h"

class VnAttributeTrack;
class VnManagerBase;

// The operations every header class shares, and where each lives here: the
// deleting destructor, DeleteAndClear, DeclareAttributes and CreateNew as in
// the object base; the query that answers 0 for a header (it is not a node) is
// the object base's GetNodeBase, which answers null; the operation that does
// nothing without an argument is the object base's Cleanup; then
// GetClassRecord, GetTypeRecord, GetManager and the two type-record option
// words of the object base. What the object base has no counterpart for is
// declared below in its place: NoOp5, NoOp12, CreateDefNode and BoolQuery14.
// Nothing calls NoOp5, NoOp12 or BoolQuery14 today; header classes may
// override them.
class VnChunkHeaderBase : public VnObjectBase
{
    VN_DECLARE_TYPE(VnChunkHeaderBase)

public:
    static constexpr int32_t NO_PARENT_CHUNK = -1;
    static constexpr uint32_t PACKED_WORD_DEFAULT = 1023;

    VnChunkHeaderBase() = default;
    // The name and tag texts go with the header; a definition that
    // still names this header forgets it
    ~VnChunkHeaderBase() override;

    // Declares nothing
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    virtual void NoOp5(void*) {}
    virtual void NoOp12() {}
    // Creates the definition this header describes; returns the
    // definition's OnLoaded result, or 0 when no definition could be created
    virtual int CreateDefNode();
    virtual int BoolQuery14() { return 0; }

    // Links a definition to this header: each remembers the other, and the
    // header's attribute tracks (if any) go to the definition.
    void AttachNode(VnDefNode* pDefinition);
    // For a header that makes its definition itself: gives it the header's
    // base and extended flags (as GiveExtFlags), name and tag (an empty one
    // leaves the definition's own), links it last among the owner's
    // definitions when there is an owner, then attaches it.
    void StartDefinition(VnDefNode& rDefinition, VnManagerBase* pOwner);
    // The header's extended flags but the engine-owned bits
    // (VN_EF_ENGINE_OWNED), which the definition keeps.
    void GiveExtFlags(VnDefNode& rDefinition) const;

    // --- the header's data ---
    VnClassId m_cDefClassId = VN_CLASSID("VMUK"); // class of the definition to create
    uint32_t m_uiResourceOffset = 0;              // file offset of the resource image; 0 when none
    VnString m_name;
    VnString m_tag;
    int32_t m_iParentChunk = NO_PARENT_CHUNK; // index of the parent's chunk in the file
    uint32_t m_uiBaseFlags = 0;
    uint32_t m_uiExtFlags = 0;
    VnChunkHeaderBase* m_pNext = nullptr;  // next header of the file
    VnAttributeTrack* m_pTracks = nullptr; // handed to the definition by AttachNode
    uint32_t m_uiPackedWord = PACKED_WORD_DEFAULT;

    // The definition this header created or that the loader matched to it.
    VnDefNode* GetDefinition() const { return m_definition.Get(); }

protected:
    VnTNodeRef<VnDefNode> m_definition;
};

// Size of the header base's image in binary node files.
constexpr uint32_t VN_CHUNK_HEADER_IMAGE_SIZE = 104;
