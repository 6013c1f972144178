#include "platform/files/VnDefFileNode.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <typeinfo>

#include "core/log/VnLog.h"
#include "core/memory/VnMemoryManager.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnAttributeTrack.h"
#include "core/object/VnChunkHeaderBase.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNameArena.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/seams/VnAttributeTrackServices.h"
#include "core/seams/VnResourceServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "core/xml/VnStream.h"
#include "platform/binary/VnBinaryNodeFile.h"
#include "platform/files/VnFileManagerBase.h"

namespace
{
constexpr uint32_t kLoadingMark = VN_EF_ASYNC_OUT_OF_SERVICE; // ext 0x400: being loaded from a file
constexpr uint32_t kResourceKeepBits = VN_EF_KEEP_MESH | VN_EF_KEEP_TEXTURE;

// Files larger than this are refused before anything is allocated for them.
constexpr int64_t kMaxFileSize = 0x7FFFFFFF;

// The class id of a node's type (a node made directly, not through its type
// record, has not copied its signature yet).
VnClassId ClassIdOf(const VnNodeBase* pNode)
{
    const VnTypeRecord* pType = pNode->GetClassRecord();
    return pType ? pType->GetClassId() : pNode->GetClassId();
}

bool IsKindOfName(const VnNodeBase* pNode, const char* pcTypeName) { return pNode && pNode->IsKindOfName(pcTypeName); }

// The path without its extension (the last '.' after the last separator).
std::string WithoutExtension(const char* pcPath)
{
    std::string path = pcPath ? pcPath : "";
    const size_t uiSeparator = path.find_last_of("/\\");
    const size_t uiDot = path.find_last_of('.');
    if (uiDot != std::string::npos && (uiSeparator == std::string::npos || uiDot > uiSeparator)) path.resize(uiDot);
    return path;
}

// Adds a scene instance to what it should hang under: a window takes it into
// its scenes, any other instance as its last child.
void AttachScene(VnNodeBase* pTarget, VnSgNode* pScene)
{
    if (::IsKindOfName(pTarget, "VnSgWindowNode")) {
        VnSeams::Windows().AddSceneToWindow(pTarget->GetName(), pScene);
    } else if (VnSgNode* pParent = VnNodeAs<VnSgNode>(pTarget)) {
        pParent->AddChild(pScene);
    }
}

// A deferred link for a request decoded on the loader thread.
class LinkJob : public VnMainThreadStep
{
public:
    LinkJob(VnFileManagerBase& files, VnDefAsyncFileHandle& request, std::string name,
            std::unique_ptr<VnBinaryNodeFile> decoded)
        : m_files(files), m_request(&request), m_name(std::move(name)), m_decoded(std::move(decoded))
    {}
    void Run() override
    {
        VnDefAsyncFileHandle& request = *m_request.Get();
        VnTNodeRef<VnDefFileNode> node =
            VnDefFileNode::Link(m_files, m_name.c_str(), std::move(m_decoded), request.GetFlags(),
                                request.GetNotifyNode(), request.GetOwnerNode(), request.GetUserWord());
        request.SetLoadedNode(node.Get());
        request.GetStatus().SetState(node ? VN_ASYNC_DONE : VN_ASYNC_FAILED);
    }

private:
    VnFileManagerBase& m_files;
    VnTNodeRef<VnDefAsyncFileHandle> m_request;
    std::string m_name;
    std::unique_ptr<VnBinaryNodeFile> m_decoded;
};
} // namespace

VnDefFileNode::VnDefFileNode() = default;

// The headers go with the node; each makes its definition forget it.
VnDefFileNode::~VnDefFileNode() = default;

int VnDefFileNode::SetName(const char* pcName)
{
    const uint32_t uiFromFile = GetBaseFlags() & VN_BF_FROM_FILE;
    ClearBaseFlagBits(VN_BF_FROM_FILE);
    const int iResult = VnDefNode::SetName(pcName);
    SetBaseFlagBits(uiFromFile);
    return iResult;
}

void VnDefFileNode::Cleanup()
{
    // Off the thread manager's list of nodes whose tracks advance: the definitions this file made. Those it
    // shared belong to the file that made them, which may stay.
    for (size_t i = 0; i < m_aDefinitions.size(); ++i)
        if (m_aDefinitions[i] && IsOwnDefinition(i)) VnSeams::AttributeTracks().ForgetNode(m_aDefinitions[i].Get());
    SetName(nullptr);
    VnDefNode::Cleanup();
    // What the file made leaves its trees and its names: a node still held elsewhere (a camera the window
    // keeps, a variable of a script) is found by no later load, which would take a definition of the same
    // name for its own (emptied here) and hang instances under a parent of the same name.
    for (size_t i = m_aFileInstances.size(); i-- > 0;) {
        VnNodeRef instance = m_aFileInstances[i];
        m_aFileInstances[i] = nullptr;
        if (!instance) continue;
        instance->Unlink(1, 1);
        instance->FreeAttributeTracks();
        instance->AssignNameText(nullptr);
    }
    m_aFileInstances.clear();
    for (size_t i = 0; i < m_aDefinitions.size(); ++i) {
        VnNodeRef definition = std::move(m_aDefinitions[i]);
        if (!definition || !IsOwnDefinition(i)) continue;
        definition->Unlink(1, 1);
        definition->FreeAttributeTracks();
        definition->AssignNameText(nullptr);
    }
    m_aDefinitions.clear();
    m_abOwnDefinitions.clear();
    m_aChunkDefinitions.clear();
    // The headers hold their definitions too.
    m_aHeaders.clear();
}

VnNodeBase* VnDefFileNode::FindInstance(VnNodeBase* pNode)
{
    if (!pNode) return nullptr;
    for (const VnNodeRef& instance : m_aFileInstances)
        if (instance.Get() == pNode) return pNode;
    return nullptr;
}

int VnDefFileNode::CollectDefinitionsOfClass(std::vector<VnNodeRef>& list, VnClassId cClassId)
{
    for (const VnNodeRef& definition : m_aDefinitions)
        if (definition && ClassIdOf(definition.Get()) == cClassId) list.push_back(definition);
    return static_cast<int>(list.size());
}

int VnDefFileNode::CollectNodesOfClass(std::vector<VnNodeRef>& list, VnClassId cClassId)
{
    CollectDefinitionsOfClass(list, cClassId);
    for (const VnNodeRef& instance : m_aFileInstances)
        if (instance && ClassIdOf(instance.Get()) == cClassId) list.push_back(instance);
    return static_cast<int>(list.size());
}

void VnDefFileNode::RegisterInstanceTree(VnSgNode* pInstance)
{
    if (!pInstance) return;
    pInstance->SetExtFlagBits(kLoadingMark);
    pInstance->CommitFullState();
    pInstance->Reset();
    pInstance->ClearBaseFlagBits(VN_BF_NOT_LOADED);
    pInstance->SetBaseFlagBits(VN_BF_AUTO_INSTANCE);
    m_aFileInstances.emplace_back(pInstance);
    for (VnSgNode* pChild = pInstance->GetFirstChild(); pChild; pChild = pChild->GetNextSibling())
        RegisterInstanceTree(pChild);
}

bool VnDefFileNode::LinkChunk(VnBinaryNodeChunk& chunk, VnChunkHeaderBase* pHeader, size_t i, int32_t& riParent)
{
    // A definition of that name already loaded is shared, unless the load forces a re-read;
    // the decoder may have found it already and left its resource unread.
    if (chunk.m_shared) {
        m_aChunkDefinitions[i] = chunk.m_shared;
        m_aDefinitions.push_back(std::move(chunk.m_shared));
        m_abOwnDefinitions.push_back(false);
        return false;
    }
    if (!(m_uiLoadFlags & VN_LOAD_FORCE)) {
        VnManagerBase* pManager = pHeader->GetManager();
        VnNodeRef found;
        if (pManager && pManager->FindDefNodeByName(found, pHeader->m_name.GetCStr()) && found) {
            m_aChunkDefinitions[i] = found;
            m_aDefinitions.push_back(found);
            m_abOwnDefinitions.push_back(false);
            return false;
        }
    }

    // The header hands its tracks to the definition it creates; tracks no
    // definition took stay with the chunk, also when the creation runs out of
    // memory (the header's count keeps its definition to be asked).
    VnAttributeTrack* pTracks = chunk.m_pTrackList.get();
    const auto TracksTaken = [pHeader, pTracks] {
        VnDefNode* pMade = pHeader->GetDefinition();
        return pTracks && pMade && pMade->GetAttributeTracks() == pTracks;
    };
    pHeader->m_pTracks = pTracks;
    try {
        pHeader->CreateDefNode();
    } catch (...) {
        pHeader->m_pTracks = nullptr;
        if (TracksTaken()) (void)chunk.m_pTrackList.release();
        throw;
    }
    pHeader->m_pTracks = nullptr;
    if (TracksTaken()) (void)chunk.m_pTrackList.release();
    VnDefNode* pDefinition = pHeader->GetDefinition();
    if (!pDefinition) return false;
    pDefinition->SetExtFlagBits(kLoadingMark);
    pDefinition->SetDataVersion(m_uiFormatVersion);
    pDefinition->ClearBaseFlagBits(VN_BF_NOT_LOADED);
    pDefinition->SetBaseFlagBits(VN_BF_CREATION_FROM_FILE);
    m_aChunkDefinitions[i] = pDefinition;
    m_aDefinitions.emplace_back(pDefinition);
    m_abOwnDefinitions.push_back(true);
    riParent = pHeader->m_iParentChunk;

    if (chunk.m_pResource) {
        VnNodeBase* pResource = chunk.m_pResource.release();
        pDefinition->SetResource(pResource);
        pResource->OnInit();
        pResource->OnLoaded();
        pResource->CommitFullState();
        pResource->Reset();
        pResource->SetExtFlagBits((GetExtFlags() | pDefinition->GetExtFlags()) & kResourceKeepBits);
        // Its owner may share an equal loaded one or want a copy of its own.
        VnNodeBase* pFinal = VnSeams::Resources().TakeLoadedResource(pDefinition, pResource);
        if (pFinal && pFinal != pResource) pDefinition->SetResource(pFinal);
    }
    return true;
}

int VnDefFileNode::OnLoaded()
{
    if (!m_pDecoded) return 0;
    std::unique_ptr<VnBinaryNodeFile> decoded = std::move(m_pDecoded);
    std::vector<VnBinaryNodeChunk>& chunks = decoded->GetChunks();
    m_aChunkDefinitions.assign(chunks.size(), VnNodeRef());
    // Definitions this load created (not shared) that carry tracks, noted while each is at hand: the
    // node references among the tracks are resolved once all are linked, and a pass that read every
    // definition again to find the few with tracks cost a large file a cache miss per definition.
    std::vector<bool> aMade(chunks.size(), false);
    // Headers of the base class alone hold nothing their definitions did not
    // copy: each goes as soon as its chunk is linked (its parent chunk noted
    // first), so that a large file does not hold all its headers beside all
    // its definitions. Kept, they were the largest part of its heap after the
    // definitions.
    size_t uiKept = 0;
    for (const VnBinaryNodeChunk& chunk : chunks) {
        if (!chunk.m_pHeader) continue;
        const auto& rHeader = *chunk.m_pHeader;
        if (typeid(rHeader) != typeid(VnChunkHeaderBase)) ++uiKept;
    }
    m_aHeaders.reserve(m_aHeaders.size() + uiKept);
    m_aDefinitions.reserve(m_aDefinitions.size() + chunks.size());
    m_abOwnDefinitions.reserve(m_aDefinitions.capacity());
    // Per chunk, the parent chunk of the definition it made (-1: none, or a definition shared from elsewhere,
    // which keeps its place).
    std::vector<int32_t> aParents(chunks.size(), VnChunkHeaderBase::NO_PARENT_CHUNK);

    // The definitions' managers by class id, for reading ahead in their name indexes: each chunk starts the
    // read of the index slot of the chunk a few places on, so that its filing finds the slot in the cache.
    constexpr size_t kReadAhead = 8;
    VnApplicationBase* pApp = VnGetApplication();
    VnClassId cLastClass = 0;
    VnManagerBase* pLastManager = nullptr;
    const auto ReadAhead = [&](size_t j) {
        const VnChunkHeaderBase* pAhead = j < chunks.size() ? chunks[j].m_pHeader.get() : nullptr;
        if (!pAhead || !pApp || chunks[j].m_shared) return;
        if (pAhead->m_cDefClassId != cLastClass) {
            cLastClass = pAhead->m_cDefClassId;
            pLastManager = pApp->FindManagerByClassId(cLastClass);
        }
        if (pLastManager) pLastManager->IndexPrefetchDefinitionName(pAhead->m_name.GetCStr());
    };
    for (size_t j = 0; j < kReadAhead; ++j) ReadAhead(j);

    // A large file's definitions share blocks for their names (a block of
    // its own for each was a tenth of a folder's memory); a small file's
    // would leave most of a shared block empty.
    constexpr size_t kSharedNamesFrom = 1024;
    std::optional<VnNameArena::Scope> names;
    if (chunks.size() >= kSharedNamesFrom) names.emplace();
    for (size_t i = 0; i < chunks.size(); ++i) {
        ReadAhead(i + kReadAhead);
        VnBinaryNodeChunk& chunk = chunks[i];
        VnChunkHeaderBase* pHeader = chunk.m_pHeader.get();
        if (!pHeader) continue;
        if (typeid(*pHeader) != typeid(VnChunkHeaderBase)) m_aHeaders.push_back(std::move(chunk.m_pHeader));
        aMade[i] = LinkChunk(chunk, pHeader, i, aParents[i]) && m_aChunkDefinitions[i]->GetAttributeTracks();
        chunk.m_pHeader.reset(); // a plain header; each makes its definition forget it
    }
    names.reset();

    if (VnManagerBase* pManager = GetManager()) pManager->AddDefNode(this);

    // Parent links by chunk index, once every chunk has its definition.
    for (size_t i = 0; i < m_aChunkDefinitions.size(); ++i) {
        VnDefNode* pChild = static_cast<VnDefNode*>(m_aChunkDefinitions[i].Get());
        if (!pChild || pChild->GetParent() || aParents[i] < 0) continue;
        VnDefNode* pParent = static_cast<VnDefNode*>(m_aChunkDefinitions[aParents[i]].Get());
        if (pParent) pParent->AddChild(pChild);
    }
    ResolveNodeReferences(aMade);
    // Links by chunk index (a mesh's batch materials), once every chunk has its definition. A load
    // that makes no instances is done with each definition here: its loading mark goes at once, so
    // that a large file's definitions are not all read once more only for that.
    const bool bMarksGoNow = !(m_uiLoadFlags & VN_LOAD_INSTANTIATE);
    for (const VnNodeRef& ref : m_aChunkDefinitions) {
        if (!ref) continue;
        static_cast<VnDefNode*>(ref.Get())->OnFileLinked(m_aChunkDefinitions, GetNameOrNoName());
        if (bMarksGoNow) ref->ClearExtFlagBits(kLoadingMark);
    }
    m_bMarksCleared = bMarksGoNow;
    return 1;
}

void VnDefFileNode::ResolveNodeReferences(const std::vector<bool>& aMade)
{
    for (size_t i = 0; i < m_aChunkDefinitions.size(); ++i) {
        if (!aMade[i]) continue;
        VnNodeBase* pDefinition = m_aChunkDefinitions[i].Get();
        if (!pDefinition) continue;
        for (VnAttributeTrack* pTrack = pDefinition->GetAttributeTracks(); pTrack; pTrack = pTrack->GetNext()) {
            if (!VnAttributeTrack::IsNodeRefKind(pTrack->GetKind())) continue;
            const VnAttribute* pAttribute =
                VnAttributeTrack::ResolveAttribute(pDefinition, pTrack->GetName(), pTrack->GetKind(), nullptr, nullptr);
            if (!pAttribute) {
                VnLog("Binary node file \"%s\": chunk %zu (\"%s\") has no node reference \"%s\"; left alone.",
                      GetNameOrNoName(), i, pDefinition->GetNameOrNoName(), pTrack->GetName());
                continue;
            }
            // A name this file defines means its own definition; any other
            // loaded node of the name is found through the managers.
            const char* pcTarget = pTrack->GetText().GetCStr();
            VnNodeRef target;
            if (*pcTarget) {
                for (const VnNodeRef& own : m_aChunkDefinitions)
                    if (own && std::strcmp(own->GetNameOrNoName(), pcTarget) == 0) {
                        target = own;
                        break;
                    }
                if (!target) {
                    if (VnApplicationBase* pApp = VnGetApplication()) pApp->FindNodeByName(target, pcTarget);
                }
                if (!target)
                    VnLog("Binary node file \"%s\": chunk %zu (\"%s\"): \"%s\" names \"%s\", which is not loaded; "
                          "left unset.",
                          GetNameOrNoName(), i, pDefinition->GetNameOrNoName(), pTrack->GetName(), pcTarget);
            }
            if (!VnAttributeTrack::StoreNodeReference(pDefinition, *pAttribute, target.Get()))
                VnLog("Binary node file \"%s\": chunk %zu (\"%s\"): \"%s\" names \"%s\", a node of another type; "
                      "left unset.",
                      GetNameOrNoName(), i, pDefinition->GetNameOrNoName(), pTrack->GetName(), pcTarget);
        }
    }
}

void VnDefFileNode::CreateInstances(VnNodeBase* pNotify, VnNodeBase* pOwner, void* pUserWord)
{
    VnNodeRef window; // the attach target of the scenes under the last top-level window
    for (const VnNodeRef& ref : m_aChunkDefinitions) {
        VnDefNode* pDefinition = static_cast<VnDefNode*>(ref.Get());
        if (!pDefinition) continue;
        if (ClassIdOf(pDefinition) == VN_CLASSID("VWDN") && !pDefinition->GetParent()) {
            VnTNodeRef<VnSgNode> instance;
            pDefinition->CreateInstance(instance, 0, nullptr, nullptr, 0);
            if (!instance) continue;
            RegisterInstanceTree(instance.Get());
            window = instance.Get();
            continue;
        }
        if (ClassIdOf(pDefinition) != VN_CLASSID("VSDN")) continue;
        VnDefNode* pParent = pDefinition->GetParent();
        if (pParent && !::IsKindOfName(pParent, "VnDefWindowNode")) continue;
        VnNodeBase* pTarget = pParent ? window.Get() : pNotify;
        pDefinition->SetExtFlagBits(kLoadingMark);
        VnTNodeRef<VnSgNode> scene;
        pDefinition->CreateInstance(scene, 0, nullptr, nullptr, 1);
        if (scene) {
            RegisterInstanceTree(scene.Get());
            if (pUserWord) *static_cast<VnNodeRef*>(pUserWord) = scene.Get();
            if (pTarget) {
                AttachScene(pTarget, scene.Get());
            } else if (VnSgNode* pOwnerNode = VnNodeAs<VnSgNode>(pOwner)) {
                pOwnerNode->AddChild(scene.Get());
            }
        }
        pDefinition->ClearExtFlagBits(kLoadingMark);
    }
}

void VnDefFileNode::ClearLoadingMarks()
{
    if (m_bMarksCleared) return;
    for (const VnNodeRef& node : m_aDefinitions)
        if (node) node->ClearExtFlagBits(kLoadingMark);
    for (const VnNodeRef& node : m_aFileInstances)
        if (node) node->ClearExtFlagBits(kLoadingMark);
}

// ---------------------------------------------------------------------------
// Loading

bool VnDefFileNode::Decode(VnFileManagerBase& files, const char* pcFilePath, VnBinaryNodeFile& out)
{
    std::unique_ptr<VnStream> stream(files.OpenRead(pcFilePath, 0));
    if (!stream) return false;
    const int64_t iSize = stream->GetSize();
    if (iSize <= 0) return false; // an empty file gives no node, quietly
    if (iSize > kMaxFileSize) {
        VnLog("Binary node file \"%s\": %lld bytes is larger than a node file can be; refused.", pcFilePath,
              static_cast<long long>(iSize));
        return false;
    }
    // Not zeroed first: every byte is read over at once.
    const size_t uiSize = static_cast<size_t>(iSize);
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[uiSize]);
    if (!bytes) {
        VnMemoryManager::NoteThreadFailure();
        VnLog("Binary node file \"%s\": its %lld bytes cannot be held in memory; refused.", pcFilePath,
              static_cast<long long>(iSize));
        return false;
    }
    if (!stream->ReadExact(uiSize, bytes.get())) {
        VnLog("Binary node file \"%s\": reading its %lld bytes failed; refused.", pcFilePath,
              static_cast<long long>(iSize));
        return false;
    }
    stream.reset();
    const uint32_t uiObjectSize = ms_pTypeRecord ? ms_pTypeRecord->GetObjectSize() : VN_DEF_FILE_NODE_IMAGE_SIZE;
    return out.Decode(bytes.get(), uiSize, pcFilePath, uiObjectSize) == VnBinaryNodeFile::VN_BNF_LOADED;
}

VnTNodeRef<VnDefFileNode> VnDefFileNode::Link(VnFileManagerBase& files, const char* pcName,
                                              std::unique_ptr<VnBinaryNodeFile> decoded, uint32_t uiFlags,
                                              VnNodeBase* pNotify, VnNodeBase* pOwner, void* pUserWord)
{
    VnTNodeRef<VnDefFileNode> node;
    if (!decoded || !ms_pTypeRecord || !ms_pTypeRecord->GetCreateFunction()) return node;
    node = static_cast<VnDefFileNode*>(ms_pTypeRecord->GetCreateFunction()());
    node->OnInit();
    node->SetBaseFlags(decoded->GetBaseFlags());
    node->SetExtFlags(decoded->GetExtFlags() & ~VN_EF_ENGINE_OWNED);
    node->m_uiFormatVersion = decoded->GetVersion();
    node->SetDataVersion(decoded->GetVersion());
    node->m_uiLoadFlags |= uiFlags;
    files.SetFileNodeBeingRead(node.Get());
    node->SetName(pcName);
    uint32_t uiKeep = 0;
    if (uiFlags & VN_LOAD_KEEP_TEXTURES) uiKeep |= VN_EF_KEEP_TEXTURE;
    if (uiFlags & VN_LOAD_KEEP_MESHES) uiKeep |= VN_EF_KEEP_MESH;
    node->SetExtFlags((node->GetExtFlags() & ~kResourceKeepBits) | uiKeep);
    node->m_pDecoded = std::move(decoded);
    try {
        node->OnLoaded();
        node->SetBaseFlagBits(VN_BF_CREATION_FROM_FILE);
        if (uiFlags & VN_LOAD_INSTANTIATE) node->CreateInstances(pNotify, pOwner, pUserWord);
    } catch (const std::bad_alloc&) {
        // What the link made goes with the file node; nodes loaded before are not touched.
        files.SetFileNodeBeingRead(nullptr);
        node->m_pDecoded.reset();
        node->Cleanup();
        node = nullptr;
        VnLog("Binary node file \"%s%s\": not enough memory to link it; refused.", pcName ? pcName : "",
              files.GetPlatformExtension());
        return node;
    }
    files.SetFileNodeBeingRead(nullptr);
    node->ClearLoadingMarks();
    // The definitions by chunk index served the link; the file keeps them in its list of definitions.
    std::vector<VnNodeRef>().swap(node->m_aChunkDefinitions);
    return node;
}

void VnDefFileNode::LoadForRequest(VnFileManagerBase& files, VnDefAsyncFileHandle& request)
{
    const std::string name = WithoutExtension(request.GetPath().GetCStr());
    const std::string path = name + files.GetPlatformExtension();
    auto decoded = std::make_unique<VnBinaryNodeFile>();
    if (!(request.GetFlags() & VN_LOAD_FORCE)) {
        decoded->SetSharedDefinitionFinder([](const VnChunkHeaderBase& header) {
            VnNodeRef found;
            VnManagerBase* pManager = header.GetManager();
            if (pManager) pManager->FindDefNodeByName(found, header.m_name.GetCStr());
            return found;
        });
    }
    if (!Decode(files, path.c_str(), *decoded)) {
        request.GetStatus().SetState(VN_ASYNC_FAILED);
        return;
    }
    if (files.IsLoaderThread()) {
        // The scene belongs to the main thread: the linking waits for its update.
        request.SetLinkPending();
        files.QueueMainThreadStep(std::make_unique<LinkJob>(files, request, name, std::move(decoded)));
        return;
    }
    VnTNodeRef<VnDefFileNode> node = Link(files, name.c_str(), std::move(decoded), request.GetFlags(),
                                          request.GetNotifyNode(), request.GetOwnerNode(), request.GetUserWord());
    request.SetLoadedNode(node.Get());
    if (!node) request.GetStatus().SetState(VN_ASYNC_FAILED);
}
