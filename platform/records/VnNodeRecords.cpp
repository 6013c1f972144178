#include "platform/records/VnNodeRecords.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "core/memory/VnMemoryManager.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnLoadServices.h"
#include "core/seams/VnSeams.h"
#include "core/xml/VnXmlDocument.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManagerBase.h"
#include "platform/records/VnProjectManager.h"
#include "platform/records/VnWorkspaceManager.h"

namespace
{
// Base and extended bits that a record's attributes set; the others keep the
// values the node had before the read.
constexpr uint32_t kFileBaseBits = 0x16000181u;
constexpr uint32_t kFileExtBits = VN_EF_DISABLE_UPDATE | VN_EF_DISABLE_RENDER;
constexpr const char* kConflictMarker = "_CONFLICT_PLEASE_SEE_PLOX_";

VnClassId ClassIdOf(const char* pc) { return VnMakeClassId(pc[0], pc[1], pc[2], pc[3]); }

void Skip(const VnRecordSource* pSource, const VnAttribute& record, const char* pcName, const char* pcWhy)
{
    VnLog("%s(%d): record <%s> \"%s\" %s; skipped.", pSource ? pSource->pcFile : "", pSource ? pSource->iLine : 0,
          record.GetName().GetCStr(), pcName ? pcName : "", pcWhy);
}

// The first element of that name in the subtree below the element (depth first), or null.
VnAttribute* FindBelow(const VnAttribute& element, const char* pcName)
{
    std::vector<const VnAttribute*> stack;
    for (uint32_t i = element.GetChildCount(); i > 0; --i) stack.push_back(element.GetChild(i - 1));
    while (!stack.empty()) {
        const VnAttribute* p = stack.back();
        stack.pop_back();
        if (std::strcmp(p->GetName().GetCStr(), pcName) == 0) return const_cast<VnAttribute*>(p);
        for (uint32_t i = p->GetChildCount(); i > 0; --i) stack.push_back(p->GetChild(i - 1));
    }
    return nullptr;
}

// Reports value texts of the record that do not parse for their attribute's
// kind; the attribute then keeps its value (the reader stores nothing).
void CheckValueTexts(VnNodeBase* pNode, const VnAttribute& record, const VnRecordSource* pSource)
{
    for (const VnTypeRecord* pType = pNode->GetTypeRecord(); pType;) {
        const VnAttribute* pTable = pType->GetAttributes();
        for (uint32_t i = 0; pTable && pType->GetName() && i < record.GetChildCount(); ++i) {
            const VnAttribute* pTypeElement = record.GetChild(i);
            if (std::strcmp(pTypeElement->GetName().GetCStr(), pType->GetName()) != 0) continue;
            for (uint32_t j = 0; j < pTypeElement->GetChildCount(); ++j) {
                const VnAttribute* pValue = pTypeElement->GetChild(j);
                const VnAttribute* pDeclared = pTable->FindChild(pValue->GetName());
                if (!pDeclared || pDeclared->GetElementCount() > 1) continue;
                const uint32_t uiKind = pDeclared->GetKind();
                const bool bNumeric = uiKind == VN_ATTR_UINT32 || uiKind == VN_ATTR_INT32 || uiKind == VN_ATTR_FLOAT ||
                                      (uiKind >= VN_ATTR_MATRIX44 && uiKind <= VN_ATTR_COLOUR);
                if (!bNumeric) continue;
                alignas(16) uint8_t aScratch[64];
                if (VnAttributeTypeRegistry::ParseText(pValue->GetValueText().GetCStr(), aScratch, uiKind)) continue;
                VnLog("%s(%d): record <%s> \"%s\": attribute %s has the bad value text \"%s\"; it keeps its value.",
                      pSource ? pSource->pcFile : "", pSource ? pSource->iLine : 0, record.GetName().GetCStr(),
                      pNode->GetNameOrNoName(), pValue->GetName().GetCStr(), pValue->GetValueText().GetCStr());
            }
        }
        const VnTypeRecord* pParent = pType->GetParent();
        pType = pParent == pType ? nullptr : pParent;
    }
}

// Reads the record's attributes into the node; only the bits the files own
// take the file's values.
// Whether the record (or a class group in it) names the attribute.
bool RecordNames(const VnAttribute& record, const char* pcName)
{
    if (record.FindChild(pcName)) return true;
    for (uint32_t i = 0; i < record.GetChildCount(); ++i)
        if (RecordNames(*record.GetChild(i), pcName)) return true;
    return false;
}

void ReadAttributesKeepingFlags(VnNodeBase* pNode, VnAttribute& record, const VnRecordSource* pSource)
{
    const uint32_t uiBase = pNode->GetBaseFlags();
    const uint32_t uiExt = pNode->GetExtFlags();
    CheckValueTexts(pNode, record, pSource);
    pNode->ReadAttributes(&record);
    pNode->SetBaseFlags((uiBase & ~kFileBaseBits) | (pNode->GetBaseFlags() & kFileBaseBits));
    pNode->SetExtFlags((uiExt & ~kFileExtBits) | (pNode->GetExtFlags() & kFileExtBits));
}

// True when pAncestor is pNode or above it in the definition tree.
bool IsDefAncestorOrSelf(const VnDefNode* pAncestor, const VnDefNode* pNode)
{
    for (const VnDefNode* p = pNode; p; p = p->GetParent()) {
        if (p == pAncestor) return true;
    }
    return false;
}

bool IsSgAncestorOrSelf(const VnSgNode* pAncestor, const VnSgNode* pNode)
{
    for (const VnSgNode* p = pNode; p; p = p->GetParent()) {
        if (p == pAncestor) return true;
    }
    return false;
}

VnFileManagerBase* FileManager()
{
    VnApplication* pApp = VnGetPlatformApplication();
    return pApp ? static_cast<VnFileManagerBase*>(pApp->GetFileManager()) : nullptr;
}

// The nodes the records of the file being read have made, so that a read refused for memory can take them
// away again; one list for the outermost read of the thread, nested reads add to it.
thread_local std::vector<VnNodeRef>* t_pMadeNodes = nullptr;

// Takes a made node away: instances leave the scene graph, projects go through their manager, other nodes
// are cleaned up (which takes them out of their managers).
void DropMade(VnNodeBase* pNode)
{
    VnNodeRef hold(pNode);
    if (auto* pSg = VnNodeAs<VnSgNode>(pNode)) {
        pSg->Unlink(1, 1);
    } else if (VnProjectManager* pProjects =
                   VnNodeAs<VnDefProjectNode>(pNode) ? VnProjectManager::GetInstance() : nullptr) {
        pProjects->DeleteProject(pNode);
    } else {
        pNode->Cleanup();
    }
}

void NoteMade(VnNodeBase* pNode)
{
    if (!t_pMadeNodes || !pNode) return;
    try {
        t_pMadeNodes->emplace_back(pNode);
    } catch (...) {
        DropMade(pNode);
        throw;
    }
}

// Takes away the nodes made since uiFrom, last first.
void DropMadeNodes(size_t uiFrom)
{
    if (!t_pMadeNodes) return;
    while (t_pMadeNodes->size() > uiFrom) {
        VnNodeRef node = std::move(t_pMadeNodes->back());
        t_pMadeNodes->pop_back();
        if (node) DropMade(node.Get());
    }
}

// A node made by a workspace's own records outside any project: the workspace holds it.
void HoldInWorkspace(VnNodeBase* pNode)
{
    VnWorkspaceManager* pWorkspaces = VnWorkspaceManager::GetInstance();
    VnDefWorkspaceNode* pWorkspace = pWorkspaces ? pWorkspaces->GetWorkspaceBeingRead() : nullptr;
    if (pWorkspace && pNode) pWorkspace->m_loose.Add(pNode);
}

VnDefProjectNode* CurrentProject()
{
    VnProjectManager* pProjects = VnProjectManager::GetInstance();
    return pProjects ? pProjects->GetCurrentProject() : nullptr;
}
} // namespace

VnClassIdText::VnClassIdText(VnClassId c) { VnClassIdToText(c, ac); }

bool VnNameContainsBatch(const char* pcName) { return pcName && VnStrContainsNoCase(pcName, "batch"); }

bool VnParseRecordTag(const char* pcTag, VnRecordTag& out)
{
    if (!pcTag || std::strlen(pcTag) != 11 || pcTag[1] != '-' || pcTag[6] != '-') return false;
    const char cKind = pcTag[0];
    if (cKind != 'D' && cKind != 'd' && cKind != 'I' && cKind != 'i') return false;
    out.bInstance = VnStrContainsNoCase(pcTag, "I-") != 0;
    out.cManager = ClassIdOf(pcTag + 2);
    out.cClass = ClassIdOf(pcTag + 7);
    return true;
}

bool VnParseParentText(const char* pcText, VnClassId& cManager, VnClassId& cClass, const char*& pcName)
{
    if (!pcText || std::strlen(pcText) < 10 || pcText[4] != '-' || pcText[9] != ':') return false;
    cManager = ClassIdOf(pcText);
    cClass = ClassIdOf(pcText + 5);
    pcName = pcText + 10;
    return true;
}

int VnReadNodeRecord(VnAttribute& record, uint32_t uiFlags, VnNodeBase* pNotify, VnNodeBase* pOwner, void* pUserWord,
                     const VnRecordSource* pSource)
{
    VnApplicationBase* pApp = VnGetApplication();
    if (!pApp) return 0;
    // 1. The name.
    if (record.GetChildCount() == 0) {
        Skip(pSource, record, "", "has no name element");
        return 0;
    }
    const VnString name = record.GetChild(0)->GetValueText();
    if (VnNameContainsBatch(name.GetCStr())) return 0;

    // 2. The tag and the parent element.
    VnRecordTag tag;
    if (!VnParseRecordTag(record.GetName().GetCStr(), tag)) {
        Skip(pSource, record, name.GetCStr(), "has a tag that is not D-MMMM-CCCC or I-MMMM-CCCC");
        return 0;
    }
    VnAttribute* pParentElement = record.FindChild("VnParent");

    // 3. A manager's settings.
    if (tag.cManager == tag.cClass) {
        VnManagerBase* pManager = pApp->FindManagerByClassId(tag.cManager);
        if (!pManager) {
            Skip(pSource, record, name.GetCStr(), "names a manager that is not registered");
            return 0;
        }
        pManager->ReadAttributes(&record);
        return 1;
    }
    // 4. Instances.
    if (tag.bInstance)
        return VnReadInstanceRecord(record, name.GetCStr(), tag.cManager, tag.cClass, pParentElement, pSource);

    // 5. Definitions: the manager, and a definition of that name already loaded.
    VnClassId* pcType = nullptr;
    VnManagerBase* pManager = pApp->FindManagerAndType(tag.cManager, tag.cClass, &pcType);
    if (!pManager) {
        Skip(pSource, record, name.GetCStr(), "names a class that is not registered");
        return 0;
    }
    VnNodeRef node;
    pManager->FindDefNodeByName(node, name.GetCStr());

    // 6. The parent, which must come before its children.
    VnNodeRef parent;
    if (pParentElement) {
        VnClassId cParentManager = 0;
        VnClassId cParentClass = 0;
        const char* pcParentName = nullptr;
        if (!VnParseParentText(pParentElement->GetValueText().GetCStr(), cParentManager, cParentClass, pcParentName)) {
            Skip(pSource, record, name.GetCStr(), "has a VnParent that is not MMMM-CCCC:name");
            return 0;
        }
        VnManagerBase* pParentManager = pApp->FindManagerAndType(cParentManager, cParentClass, nullptr);
        if (!pParentManager) {
            Skip(pSource, record, name.GetCStr(), "names a parent class that is not registered");
            return 0;
        }
        pParentManager->FindDefNodeByName(parent, pcParentName);
        if (!parent) {
            Skip(pSource, record, name.GetCStr(), "names a parent that is not loaded before it");
            return 0;
        }
    }

    // 7. A new node.
    bool bCreatedHere = false;
    if (!node) {
        const uint32_t uiLoadFlags = uiFlags & ~uint32_t(VN_LOAD_ASYNC);
        VnFileManagerBase* pFiles = FileManager();
        if (tag.cClass == VN_CLASSID("VMPD")) {
            if (pFiles) pFiles->LoadFile(node, name.GetCStr(), uiLoadFlags, pNotify, pOwner, pUserWord);
            // Noted before the workspace files it: a filing that runs out of memory takes the project away.
            NoteMade(node.Get());
            VnWorkspaceManager* pWorkspaces = VnWorkspaceManager::GetInstance();
            VnDefWorkspaceNode* pWorkspace = pWorkspaces ? pWorkspaces->GetCurrentWorkspace() : nullptr;
            if (node && pWorkspace) pWorkspace->m_projects.Add(node);
        } else if (tag.cClass == VN_CLASSID("VMDF")) {
            uint32_t uiFileFlags = uiLoadFlags;
            if (!pNotify) {
                uiFileFlags |= VN_LOAD_INSTANTIATE;
                pNotify = VnSeams::Loading().GetDefaultWindow();
                pOwner = nullptr;
                pUserWord = nullptr;
            }
            VnString path = name;
            if (VnProjectManager* pProjects = VnProjectManager::GetInstance()) {
                VnString absolute;
                if (pProjects->MakeAbsolutePath(name.GetCStr(), absolute)) path = absolute;
            }
            if (pFiles) pFiles->LoadFile(node, path.GetCStr(), uiFileFlags, pNotify, pOwner, pUserWord);
        } else {
            VnTypeRecord* pType = pManager->FindManagedType(tag.cClass);
            if (pType) pManager->CreateNode(node, name.GetCStr(), &pType->GetSignature());
            bCreatedHere = true;
        }
        if (!node) {
            Skip(pSource, record, name.GetCStr(), "gave no node");
            return 0;
        }
        if (tag.cClass != VN_CLASSID("VMPD")) NoteMade(node.Get());
    }

    // 8. Filed in the project being read (or held by the workspace).
    if (VnDefProjectNode* pProject = CurrentProject()) {
        pProject->RegisterNode(node, 0);
        node->Reset();
    } else if (bCreatedHere) {
        HoldInWorkspace(node);
    }

    // 9. Attributes.
    ReadAttributesKeepingFlags(node, record, pSource);
    if (tag.cClass == VN_CLASSID("VMDF")) node->SetBaseFlagBits(VN_BF_CREATION_FROM_FILE);

    // 10. Under the parent, unless that would make a loop.
    auto* pDefinition = VnNodeAs<VnDefNode>(node.Get());
    auto* pParentDef = VnNodeAs<VnDefNode>(parent.Get());
    if (pDefinition && pParentDef && !pDefinition->GetParent()) {
        if (IsDefAncestorOrSelf(pDefinition, pParentDef)) {
            VnLog("%s(%d): record <%s> \"%s\": its parent \"%s\" lies below it; not linked.",
                  pSource ? pSource->pcFile : "", pSource ? pSource->iLine : 0, record.GetName().GetCStr(),
                  name.GetCStr(), pParentDef->GetNameOrNoName());
        } else {
            pParentDef->AddChild(pDefinition);
        }
    }
    return 1;
}

int VnReadInstanceRecord(VnAttribute& record, const char* pcName, VnClassId cManager, VnClassId cClass,
                         VnAttribute* pParentElement, const VnRecordSource* pSource)
{
    VnApplicationBase* pApp = VnGetApplication();
    if (!pApp) return 0;
    // 1. The manager; the engine makes the default scene and window itself.
    VnClassId* pcType = nullptr;
    VnManagerBase* pManager = pApp->FindManagerAndType(cManager, cClass, &pcType);
    if (!pManager) {
        Skip(pSource, record, pcName, "names a class that is not registered");
        return 0;
    }
    if (std::strcmp(pcName, "VnDefaultScene") == 0 || std::strcmp(pcName, "VnDefaultWindow") == 0) return 0;

    // 2. The parent's class, or a top-level instance of the kinds that may be one.
    const char* pcParentName = nullptr;
    if (pParentElement) {
        VnClassId cParentManager = 0;
        VnClassId cParentClass = 0;
        if (!VnParseParentText(pParentElement->GetValueText().GetCStr(), cParentManager, cParentClass, pcParentName)) {
            Skip(pSource, record, pcName, "has a VnParent that is not MMMM-CCCC:name");
            return 0;
        }
        if (!pApp->FindManagerAndType(cParentManager, cParentClass, nullptr)) {
            Skip(pSource, record, pcName, "names a parent class that is not registered");
            return 0;
        }
    } else if (cClass != VN_CLASSID("VSCN") && cClass != VN_CLASSID("VWIN") &&
               std::strcmp(pcName, "VnDebugCamera") != 0) {
        return 0;
    }

    VnAttribute* pDefNameElement = record.FindChild("VnDefNodeName");
    const char* pcDefName = pDefNameElement ? pDefNameElement->GetValueText().GetCStr() : "";
    const bool bDefMissingText = pDefNameElement && std::strcmp(pcDefName, "DefNodeMissing") == 0;
    VnAttribute* pStampElement = FindBelow(record, "TimeStamp");
    const char* pcStamp = pStampElement ? pStampElement->GetValueText().GetCStr() : "";

    // 3. Matching by time stamp, through the index of the file being read.
    VnTimeStampIndex* pIndex = VnTimeStampIndex::Current();
    std::optional<VnTimeStampIndex> oneRecord;
    if (!pIndex) pIndex = &oneRecord.emplace();
    VnNodeRef instance;
    VnString name = pcName;
    if (*pcStamp && pDefNameElement) {
        // "DefNodeMissing" matches an instance without a definition, else the definition's name must match.
        const char* pcWanted = bDefMissingText ? nullptr : pcDefName;
        instance = pIndex->Find(
            pManager, cClass, pcStamp,
            [](VnSgNode* pSg, const void* pContext) {
                const char* pcWantedName = static_cast<const char*>(pContext);
                VnDefNode* pDef = pSg->GetDefinition();
                return pcWantedName ? (pDef && std::strcmp(pDef->GetNameOrNoName(), pcWantedName) == 0) : !pDef;
            },
            pcWanted);
        if (instance) instance->SetName(pcName);
    }
    // 4. Matching by name; a same-named instance with a time stamp is another node.
    if (!instance) {
        VnNodeRef byName;
        pManager->FindSgNodeByName(byName, pcName);
        auto* pSg = VnNodeAs<VnSgNode>(byName.Get());
        if (pSg && pSg->GetTimeStamp().IsEmpty()) {
            instance = byName;
        } else if (pSg) {
            name.AppendCStr(std::strstr(pcName, kConflictMarker) ? "_" : kConflictMarker);
        }
    }

    // 5. A new instance.
    bool bDefinitionMissing = false;
    bool bCreatedHere = false;
    if (!instance) {
        VnNodeRef definitionRef;
        pManager->FindDefNodeByName(definitionRef, pcDefName);
        auto* pDefinition = VnNodeAs<VnDefNode>(definitionRef.Get());
        VnTypeRecord* pType = pManager->FindManagedType(cClass);
        if (pDefinition) {
            const bool bWasMarked = pDefinition->HasExtFlags(VN_EF_ASYNC_OUT_OF_SERVICE);
            pDefinition->SetExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
            VnTNodeRef<VnSgNode> created;
            pDefinition->CreateInstance(created, 0, name.GetCStr(), nullptr, 1);
            if (!bWasMarked) pDefinition->ClearExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
            instance = created.Get();
            if (!instance && pType) {
                pManager->CreateNode(instance, name.GetCStr(), &pType->GetSignature());
                if (auto* pSg = VnNodeAs<VnSgNode>(instance.Get())) pSg->SetDefinition(pDefinition);
                if (instance) instance->SetExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
            }
            if (instance) instance->SetName(name.GetCStr());
        } else {
            bDefinitionMissing = cClass != VN_CLASSID("VSNT");
            if (pType && pType != pManager->GetTypeRecord()) {
                pManager->CreateNode(instance, name.GetCStr(), &pType->GetSignature());
                if (instance) {
                    instance->SetExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
                    if (instance->IsKindOfName("VnSgWindowNode")) VnSeams::Loading().AddLoadedWindow(instance);
                }
            }
        }
        if (!instance) {
            Skip(pSource, record, pcName, "gave no instance");
            return 0;
        }
        bCreatedHere = true;
        NoteMade(instance.Get());
    }
    auto* pSg = VnNodeAs<VnSgNode>(instance.Get());

    // 6. Attributes.
    const uint32_t uiAutoInstance = instance->GetBaseFlags() & VN_BF_AUTO_INSTANCE;
    const uint32_t uiInList = instance->GetExtFlags() & VN_EF_IN_MANAGER_LIST;
    ReadAttributesKeepingFlags(instance, record, pSource);
    // A record that places its node by the matrix alone leaves the components
    // (which a rebuild of the local matrix, a prop's return to its origin,
    // composes) at the definition's: they follow the matrix read.
    if (VnSgTransformNode* pTransform = pSg ? pSg->AsTransformNode() : nullptr) {
        if (!RecordNames(record, "Translate") && !RecordNames(record, "Rotation") && !RecordNames(record, "Scale"))
            pTransform->TakeComponentsFromLocalMatrix();
    }
    instance->SetBaseFlags((instance->GetBaseFlags() & ~(VN_BF_AUTO_INSTANCE | VN_BF_ACTIVE_DEBUG_RENDER)) |
                           uiAutoInstance);
    instance->SetExtFlags((instance->GetExtFlags() & ~VN_EF_IN_MANAGER_LIST) | uiInList);
    if (pSg) {
        const uint32_t uiSgFlags = pSg->GetSgFlags() & ~VN_SGF_MISSING_DEFINITION;
        pSg->SetSgFlags(uiSgFlags | (bDefinitionMissing ? VN_SGF_MISSING_DEFINITION : 0u));
        const VnString stamp = pSg->GetTimeStamp();
        if (!stamp.IsEmpty()) pSg->SetTimeStamp(stamp.GetCStr(), 1);
        // The read may have stamped the instance and its subtree anew.
        pIndex->NoteTree(pSg, pManager);
    }

    // 7. Filed in the project being read, with its subtree when filed.
    if (VnDefProjectNode* pProject = CurrentProject()) {
        pProject->RegisterNode(instance, 0);
        const int iFiled = pProject->AddToBatch(instance);
        instance->ClearBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER | VN_BF_NOT_LOADED);
        instance->CommitFullState();
        instance->Reset();
        if (iFiled && pSg && pSg->GetFirstChild()) pProject->AddToBatchTree(pSg->GetFirstChild());
    } else if (bCreatedHere) {
        HoldInWorkspace(instance);
    }

    // 8. The parent is linked once the whole load is read.
    if (pcParentName && !instance->IsKindOfName("VnSgWindowNode") && !instance->IsKindOfName("VnSgSceneNode") &&
        !instance->IsKindOfName("VnSgAreaNode")) {
        if (VnWorkspaceManager* pWorkspaces = VnWorkspaceManager::GetInstance())
            pWorkspaces->AddPendingLink(instance, pcParentName, pSource ? pSource->pcFile : "",
                                        pSource ? pSource->iLine : 0);
    }

    // 9.
    if (!instance->IsFromFile()) instance->OnLoaded();
    return 1;
}

// ---------------------------------------------------------------------------
// Time-stamp index

namespace
{
thread_local VnTimeStampIndex* t_pRecordStampIndex = nullptr;
} // namespace

VnTimeStampIndex* VnTimeStampIndex::Current() { return t_pRecordStampIndex; }

VnTimeStampScope::VnTimeStampScope()
{
    if (t_pRecordStampIndex) return;
    m_pOwn = std::make_unique<VnTimeStampIndex>();
    t_pRecordStampIndex = m_pOwn.get();
}

VnTimeStampScope::~VnTimeStampScope()
{
    if (m_pOwn) t_pRecordStampIndex = nullptr;
}

std::string VnTimeStampIndex::Key(const VnManagerBase* pManager, VnClassId cClass, const char* pcStamp)
{
    std::string key(reinterpret_cast<const char*>(&pManager), sizeof(pManager));
    key.append(reinterpret_cast<const char*>(&cClass), sizeof(cClass));
    key += pcStamp;
    return key;
}

void VnTimeStampIndex::Note(VnSgNode* pNode, const VnManagerBase* pManager)
{
    const VnTypeRecord* pType = pNode->GetTypeRecord();
    const std::string key = (pType && pManager && !pNode->GetTimeStamp().IsEmpty())
                                ? Key(pManager, pType->GetClassId(), pNode->GetTimeStamp().GetCStr())
                                : std::string();
    auto it = m_keyOf.find(pNode);
    if (it != m_keyOf.end()) {
        if (it->second == key) return;
        std::vector<VnSgNode*>& rOld = m_buckets[it->second];
        for (size_t i = 0; i < rOld.size(); ++i) {
            if (rOld[i] == pNode) {
                rOld.erase(rOld.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        it->second = key;
    } else {
        if (!pNode->TryAddRef()) return; // on its way out
        m_held.push_back(VnNodeRef::Adopt(pNode));
        m_keyOf.emplace(pNode, key);
    }
    if (!key.empty()) m_buckets[key].push_back(pNode);
}

void VnTimeStampIndex::ListManager(VnManagerBase* pManager)
{
    if (!m_listed.insert(pManager).second) return;
    VnSpinLockGuard lock(pManager->GetListLock());
    for (VnNodeBase* p = pManager->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p)) {
        if (auto* pSg = VnNodeAs<VnSgNode>(p)) Note(pSg, pManager);
    }
}

VnNodeRef VnTimeStampIndex::Find(VnManagerBase* pManager, VnClassId cClass, const char* pcStamp, AcceptFn pfnAccept,
                                 const void* pContext)
{
    if (!pManager || !pcStamp || !*pcStamp) return nullptr;
    ListManager(pManager);
    auto it = m_buckets.find(Key(pManager, cClass, pcStamp));
    if (it == m_buckets.end()) return nullptr;
    for (VnSgNode* pSg : it->second) {
        if (!(pSg->GetExtFlags() & VN_EF_IN_MANAGER_LIST)) continue; // left its list meanwhile
        if (pSg->GetExtFlags() & VN_EF_PENDING_DELETE) continue;
        if (pSg->GetRefCount() <= 1) continue; // only this index holds it
        if (pfnAccept && !pfnAccept(pSg, pContext)) continue;
        return VnNodeRef(pSg);
    }
    return nullptr;
}

void VnTimeStampIndex::NoteTree(VnSgNode* pNode, const VnManagerBase* pManager)
{
    if (!pNode) return;
    Note(pNode, pManager);
    std::vector<VnSgNode*> stack;
    if (VnSgNode* pChild = pNode->GetFirstChild()) stack.push_back(pChild);
    while (!stack.empty()) {
        VnSgNode* p = stack.back();
        stack.pop_back();
        // A child is listed by the manager of its type (the record's manager when its type names none).
        const VnTypeRecord* pType = p->GetTypeRecord();
        const VnManagerBase* pOwner = pType && pType->GetOwningManager() ? pType->GetOwningManager() : pManager;
        Note(p, pOwner);
        if (VnSgNode* pNext = p->GetNextSibling()) stack.push_back(pNext);
        if (VnSgNode* pChild = p->GetFirstChild()) stack.push_back(pChild);
    }
}

int VnPendingParentLink::Resolve()
{
    VnApplicationBase* pApp = VnGetApplication();
    if (!pApp || !m_instance) return 0;
    VnNodeRef parent;
    pApp->FindNodeByName(parent, m_parentName.GetCStr());
    if (!parent) return 0;
    auto* pInstance = VnNodeAs<VnSgNode>(m_instance.Get());
    if (!pInstance) return 0;
    auto* pParentSg = VnNodeAs<VnSgNode>(parent.Get());
    auto* pParentDef = VnNodeAs<VnDefNode>(parent.Get());
    if (pParentSg && IsSgAncestorOrSelf(pInstance, pParentSg)) {
        VnLog("%s(%d): instance \"%s\": its parent \"%s\" lies below it; not linked.", m_file.GetCStr(), m_iLine,
              pInstance->GetNameOrNoName(), m_parentName.GetCStr());
        return 0;
    }
    if (!pParentSg && !pParentDef) return 0;
    // Held while it moves: its old parent's link may be its only count.
    VnNodeRef hold(pInstance);
    // A node not yet linked anywhere is not detached: detaching takes, for
    // one, a body instance's bodies out of the simulation, and nothing puts
    // them back when it is linked under its parent.
    pInstance->Unlink(0, (pInstance->GetSgFlags() & VN_SGF_LINKED) ? 1 : 0);
    if (pParentSg) {
        pParentSg->AddChild(pInstance);
    } else {
        // An instance under a definition: the definition tree links definitions
        // only, and an instance there would be outside every update and draw
        // walk and would be taken for a child definition when the definition
        // is instanced; it is left unlinked, and the record says so. Its
        // project keeps the parent, so that saving writes the record as read.
        VnLog("%s(%d): instance \"%s\": its parent \"%s\" is a definition; not linked.", m_file.GetCStr(), m_iLine,
              pInstance->GetNameOrNoName(), m_parentName.GetCStr());
        if (VnProjectManager* pProjects = VnProjectManager::GetInstance()) {
            std::vector<VnDefProjectNode*> projects;
            pProjects->CollectProjectsContaining(pInstance, projects);
            for (VnDefProjectNode* pProject : projects) pProject->KeepDefinitionParent(pInstance, pParentDef);
        }
        return 0;
    }
    pInstance->CommitFullState();
    return 1;
}

VnRecordLoadScope::VnRecordLoadScope()
{
    m_bOutermost = !t_pMadeNodes;
    if (m_bOutermost) t_pMadeNodes = &m_made;
    m_uiFrom = t_pMadeNodes->size();
    VnWorkspaceManager* pWorkspaces = VnWorkspaceManager::GetInstance();
    m_uiLinksBefore = pWorkspaces ? pWorkspaces->GetPendingLinkCount() : 0;
}

VnRecordLoadScope::~VnRecordLoadScope()
{
    if (m_bOutermost) t_pMadeNodes = nullptr;
}

void VnRecordLoadScope::DropMade()
{
    if (VnWorkspaceManager* pWorkspaces = VnWorkspaceManager::GetInstance())
        pWorkspaces->DropPendingLinksFrom(m_uiLinksBefore);
    DropMadeNodes(m_uiFrom);
}

uint32_t VnReadDocumentRecords(VnXmlDocument& document, const char* pcPath, VnClassId cSkip, uint32_t uiFlags,
                               VnNodeBase* pNotify, VnNodeBase* pOwner, void* pUserWord, uint32_t& ruiDone,
                               VnString& rsLast, bool bProgressByText)
{
    VnAttribute& root = document.GetRoot();
    VnRecordSource source;
    source.pcFile = pcPath ? pcPath : "";
    uint32_t uiRead = 0;
    const VnTimeStampScope stamps; // instance records match by stamp through one index
    // A read that runs out of memory is refused whole: what its records made goes again, with the parent
    // links they left for after the file, and the failure goes on to the load that refuses the file.
    std::vector<VnNodeRef> made;
    const bool bOutermost = !t_pMadeNodes;
    if (bOutermost) t_pMadeNodes = &made;
    const size_t uiMadeBefore = t_pMadeNodes->size();
    VnWorkspaceManager* pWorkspaces = VnWorkspaceManager::GetInstance();
    const uint32_t uiLinksBefore = pWorkspaces ? pWorkspaces->GetPendingLinkCount() : 0;
    const uint32_t uiFailures = VnMemoryManager::GetThreadFailureCount();
    try {
        for (uint32_t i = 0; i < root.GetChildCount(); ++i) {
            VnAttribute& record = *root.GetChild(i);
            VnRecordTag tag;
            if (cSkip && VnParseRecordTag(record.GetName().GetCStr(), tag) && tag.cClass == cSkip) continue;
            source.iLine = document.GetRecordLine(i);
            uiRead += VnReadNodeRecord(record, uiFlags, pNotify, pOwner, pUserWord, &source) ? 1 : 0;
            // A file a record loaded may have been refused for memory on its own, and said so.
            if (VnMemoryManager::GetThreadFailureCount() != uiFailures) throw std::bad_alloc();
            ruiDone = i + 1;
            rsLast = bProgressByText ? record.GetValueText() : record.GetName();
        }
    } catch (const std::bad_alloc&) {
        if (pWorkspaces) pWorkspaces->DropPendingLinksFrom(uiLinksBefore);
        DropMadeNodes(uiMadeBefore);
        if (bOutermost) t_pMadeNodes = nullptr;
        throw;
    }
    if (bOutermost) t_pMadeNodes = nullptr;
    return uiRead;
}
