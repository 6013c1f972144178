// VnDefFileNode ("VMDF"): the node a binary node file (".vpc") becomes. It
// owns the file's chunk headers of classes with fields of their own (those of
// the base class alone go once the file is linked) and keeps counted references to every
// definition and instance the file brought in, so that Cleanup releases them
// together. The file manager's definition list holds loaded file nodes under
// their path without extension.
//
// Loading runs in two steps: the file's bytes are decoded into native objects
// (VnBinaryNodeFile: on the loader thread for queued requests), then linked
// into the engine (definitions, resources, tree, instances) on the thread that
// owns the scene.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"

class VnBinaryNodeFile;
struct VnBinaryNodeChunk;
class VnChunkHeaderBase;
class VnDefAsyncFileHandle;
class VnFileManagerBase;
class VnSgNode;

class VnDefFileNode : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefFileNode)

public:
    VnDefFileNode();
    ~VnDefFileNode() override;

    // slot 5: the node's own name even when its image said FromFile
    int SetName(const char* pcName) override;
    // slot 6: releases every instance (last first) and definition the file made;
    // those leave their trees and their names. Definitions shared from files loaded before are let go untouched.
    void Cleanup() override;
    // slot 24: links the decoded chunks: definitions (created, or shared by name
    // unless the load flags force a re-read), resources, parents; registers the
    // node with the file manager. 1, or 0 when nothing was decoded.
    int OnLoaded() override;
    // slot 75: the node when it is one of the file's instances, else null
    virtual VnNodeBase* FindInstance(VnNodeBase* pNode);
    // slot 76: appends (counted) every definition and instance of that class id;
    // answers the list's count
    virtual int CollectNodesOfClass(std::vector<VnNodeRef>& list, VnClassId cClassId);
    // slot 77: the same over the definitions only
    virtual int CollectDefinitionsOfClass(std::vector<VnNodeRef>& list, VnClassId cClassId);

    // Records an instance made from the file and its whole subtree.
    void RegisterInstanceTree(VnSgNode* pInstance);

    uint32_t GetFormatVersion() const { return m_uiFormatVersion; }
    uint32_t GetLoadFlags() const { return m_uiLoadFlags; }
    const std::vector<VnNodeRef>& GetDefinitions() const { return m_aDefinitions; }
    const std::vector<VnNodeRef>& GetInstances() const { return m_aFileInstances; }
    // The headers kept (those of classes with fields of their own), in chunk order.
    size_t GetChunkCount() const { return m_aHeaders.size(); }
    VnChunkHeaderBase* GetChunkHeader(size_t i) const { return m_aHeaders[i].get(); }

    // --- loading ---
    // The file manager's OnThreadCallback: reads the request's file (its path
    // with the platform extension in place of its own), decodes it and links
    // it; on the loader thread the linking is left to the main thread (the
    // file manager's update). The request's loaded node becomes the file node.
    static void LoadForRequest(VnFileManagerBase& files, VnDefAsyncFileHandle& request);
    // The two steps on their own. Decode reads and decodes the file at the
    // path (already with its extension); false when there is nothing to link.
    static bool Decode(VnFileManagerBase& files, const char* pcFilePath, VnBinaryNodeFile& out);
    // Makes the file node named pcName from a decoded file and links it as the
    // request's flags say; null when the file node's class is not registered.
    static VnTNodeRef<VnDefFileNode> Link(VnFileManagerBase& files, const char* pcName,
                                          std::unique_ptr<VnBinaryNodeFile> decoded, uint32_t uiFlags,
                                          VnNodeBase* pNotify, VnNodeBase* pOwner, void* pUserWord);

private:
    // Points the node-reference tracks of the definitions this load made
    // (aMade: by chunk, made here and with tracks) at the nodes they name (the
    // file's own definitions first), with a message for a name not loaded or a
    // node of another type.
    void ResolveNodeReferences(const std::vector<bool>& aMade);
    // Makes, or finds to share, the definition of chunk i (OnLoaded); riParent becomes the parent chunk of a
    // definition made here. True when it made the definition (not shared).
    bool LinkChunk(VnBinaryNodeChunk& chunk, VnChunkHeaderBase* pHeader, size_t i, int32_t& riParent);
    void CreateInstances(VnNodeBase* pNotify, VnNodeBase* pOwner, void* pUserWord);
    void ClearLoadingMarks();
    bool IsOwnDefinition(size_t i) const { return i < m_abOwnDefinitions.size() && m_abOwnDefinitions[i]; }

    uint32_t m_uiFormatVersion = 0;
    uint32_t m_uiLoadFlags = 0;
    bool m_bMarksCleared = false;                 // the link cleared its definitions' loading marks as it went
    std::unique_ptr<VnBinaryNodeFile> m_pDecoded; // between decoding and OnLoaded
    std::vector<std::unique_ptr<VnChunkHeaderBase>> m_aHeaders;
    std::vector<VnNodeRef> m_aChunkDefinitions; // per chunk while linking: its definition, or null
    std::vector<VnNodeRef> m_aDefinitions;
    // Per definition: made by this file (true) or shared, loaded before by another (false).
    std::vector<bool> m_abOwnDefinitions;
    std::vector<VnNodeRef> m_aFileInstances;
};

// Stored object size of the file node's image.
constexpr uint32_t VN_DEF_FILE_NODE_IMAGE_SIZE = 288;
