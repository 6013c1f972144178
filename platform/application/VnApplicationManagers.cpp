// The application's managers: creation from the type records, opening in
// priority order, the cached pointers, the four per-frame lists, the finds
// that the base does not answer, and closing in reverse order.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/log/VnLog.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnMessageManager.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnNodeDeleteQueue.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/seams/VnSeams.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "platform/threads/VnThreadManager.h"

namespace
{
// Brings the managers up, drives them each frame and takes them down again. CreateAndOpenManagers
// must run first: it creates the managers, fills the cached pointers and relinks the manager list
// by priority, and the reset, post-load, find and close code then walks that list. The frame loops
// walk four separate lists instead, picking managers by their base flags. CloseManagers undoes it
// all and also copes with a start-up that stopped halfway. The name table here is indexed by
// VnCachedManager, so its rows must stay in the enum's order.
const char* const s_apcCachedNames[VN_CM_COUNT] = {
    "VnCameraManager",   "VnWindowManager",       "VnSceneGraphManager", "VnMaterialManager",  "VnPostProcessManager",
    "VnDebugManager",    "VnInputManager",        "VnAreaManager",       "VnLightManager",     "VnPrimManager",
    "VnTextureManager",  "VnAnimationManager",    "VnROSManager",        "VnWorkspaceManager", "VnProjectManager",
    "VnFileManager",     "VnClockManager",        "VnAudioManager",      "VnNavMeshManager",   "VnParticleManager",
    "VnEntityManager",   "VnSfxManager",          "VnPhysicsManager",    "VnBlitManager",      "VnTriggerVolumeManager",
    "VnThreadManager",   "VnProjectorManager",    "VnShadowManager",     "VnNetworkManager",   "VnMessageManager",
    "VnSaveDataManager", "VnImageCaptureManager", "VnVParticleManager",  "VnUIManager",        "VnStatsManager",
};

// A progress text padded with blanks to the width (for the debug trace).
VnString Padded(const char* pcText, uint32_t uiWidth)
{
    VnString text(pcText);
    text.PadRight(uiWidth);
    return text;
}

// Calls the operation on every manager of a per-frame list whose base flags hold the mask.
template <typename Operation>
void WalkList(VnNodeRefList& list, uint32_t uiMask, Operation operation)
{
    // The count is read again on each pass, so an entry appended during the walk is still visited.
    // The cast to VnManagerBase is unchecked, so these lists must hold nothing but managers.
    for (int i = 0; i < list.GetCount(); ++i) {
        VnNodeBase* pNode = list.GetAt(i);
        if (pNode && pNode->HasBaseFlags(uiMask)) operation(static_cast<VnManagerBase*>(pNode));
    }
}
} // namespace

const char* VnApplication::GetCachedManagerName(VnCachedManager e)
{
    // VN_CM_COUNT and anything outside the table give null.
    return e >= 0 && e < VN_CM_COUNT ? s_apcCachedNames[e] : nullptr;
}

VnClockManager* VnApplication::GetClockManager() { return VnNodeAs<VnClockManager>(m_apCached[VN_CM_CLOCK]); }

VnMessageManager* VnApplication::GetMessageManager() { return VnNodeAs<VnMessageManager>(m_apCached[VN_CM_MESSAGE]); }

VnThreadManager* VnApplication::GetThreadManager() { return VnNodeAs<VnThreadManager>(m_apCached[VN_CM_THREAD]); }

void VnApplication::FillCachedManagers()
{
    // Looks each manager up by name, so it has to follow InstantiateTypes, which creates them.
    for (int i = 0; i < VN_CM_COUNT; ++i) m_apCached[i] = FindManagerByName(s_apcCachedNames[i]);
}

// Returns 1 when the managers went through Open, OnInit and OnPostInit. Returns 0 as soon as a
// failed Open is not excused; those opened before it keep their opened flag, which CloseManagers
// uses to tell which ones to close.
int VnApplication::CreateAndOpenManagers()
{
    // Creation, type indices, registration with the managers and the
    // derivation matrix; the manager list is then in registration order.
    m_bManagersCreated = true;
    InstantiateTypes();
    FillCachedManagers();

    // Stable sort by priority, ascending (signed): each manager goes after
    // every one of equal priority already placed.
    std::vector<VnManagerBase*> sorted;
    // With A, B and C registered at priorities 5, 1 and 5, B goes in front of A, and C passes both
    // because 5 <= 5, giving B, A, C.
    for (VnManagerBase* p = GetFirstManager(); p; p = p->GetNextManager()) {
        auto it = sorted.begin();
        while (it != sorted.end() && (*it)->GetPriority() <= p->GetPriority()) ++it;
        sorted.insert(it, p);
    }
    // Writes the sorted order back into the managers' own links, so later walks from
    // GetFirstManager run in priority order.
    VnManagerBase* pPrevious = nullptr;
    for (VnManagerBase* p : sorted) {
        if (pPrevious)
            pPrevious->SetNextManager(p);
        else
            SetFirstManager(p);
        pPrevious = p;
    }
    // The last manager may still link to its old successor. If A, B, C were sorted to A, C, B, B
    // would still point to C and the list would never end.
    if (pPrevious) pPrevious->SetNextManager(nullptr);

    m_uiOpenedManagers = 0;
    for (VnManagerBase* p : sorted) {
        VnString text;
        text.Format("Opening Manager: %s", p->GetNameOrNoName());
        text.PadRight(40);
        VnString detail;
        detail.Format("Version:%2.2f    Maintainer:%s ... Pri:%d", static_cast<double>(p->GetVersion()),
                      p->GetMaintainer().GetCStr(), p->GetPriority());
        text.Append(detail);
        text.PadRight(80);
        TraceProgress(text.GetCStr());
        // A non-zero answer from OnManagerOpenFailed lets start-up go on, and the manager is then
        // flagged and counted as opened like the rest.
        if (p->Open() == 0) {
            if (OnManagerOpenFailed(p) == 0) {
                VnLog("manager \"%s\" could not be opened; start-up stops", p->GetNameOrNoName());
                return 0;
            }
        }
        p->SetManagerFlagBits(VN_MF_OPENED);
        ++m_uiOpenedManagers;
    }
    // A separate pass, so that no OnInit runs before every manager has been through Open;
    // OnPostInit likewise waits for every OnInit.
    for (VnManagerBase* p : sorted) {
        VnString text;
        text.Format("Creating Runtime Manager Data: %s...", p->GetNameOrNoName());
        TraceProgress(Padded(text.GetCStr(), 80).GetCStr());
        p->OnInit();
    }
    for (VnManagerBase* p : sorted) p->OnPostInit();
    VnString summary;
    summary.Format("Managers opened: %u of %u", m_uiOpenedManagers, static_cast<uint32_t>(sorted.size()));
    TraceProgress(summary.GetCStr());
    return 1;
}

int VnApplication::CloseManagers()
{
    // The services are taken out of use before their bindings are cleared, so nobody reaches them
    // through the seam half unbound.
    VnSeams::RemoveXmlDocuments(&m_xmlServices);
    m_xmlServices.Bind(nullptr, nullptr);
    if (m_bFrameServices) VnSeams::RemoveFrame(this);
    m_bFrameServices = false;
    VnNodeDeleteQueue* pQueue = GetDeleteQueue();
    pQueue->Flush(-1);
    m_frameFlipList.RemoveAll();
    m_updateList.RemoveAll();
    m_lateUpdateList.RemoveAll();
    m_renderList.RemoveAll();

    // The thread manager goes first, whatever its priority, and is closed before its Cleanup. The
    // passes below skip it.
    VnThreadManager* pThreads = GetThreadManager();
    if (pThreads) {
        pThreads->Close();
        pThreads->ClearManagerFlagBits(VN_MF_OPENED);
        pThreads->Cleanup();
    }

    // The manager list links forwards only, so a copy is taken to walk it backwards.
    std::vector<VnManagerBase*> managers;
    for (VnManagerBase* p = GetFirstManager(); p; p = p->GetNextManager()) managers.push_back(p);
    auto skipped = [pThreads](VnManagerBase* p) {
        return p == static_cast<VnManagerBase*>(pThreads) || p->GetBaseFlags() == 0;
    };
    // The test compares before it decrements: three managers give indices 2, 1, 0, and an empty
    // list gives none. All these Cleanup calls finish before the next loop closes anything, so a
    // manager cleaning up still finds the others open, apart from the thread manager.
    for (size_t i = managers.size(); i-- > 0;) {
        VnManagerBase* p = managers[i];
        if (skipped(p)) continue;
        VnString text;
        text.Format("Deleting Runtime Manager Data: %s...", p->GetNameOrNoName());
        TraceProgress(Padded(text.GetCStr(), 80).GetCStr());
        PumpMessages();
        p->Cleanup();
        pQueue->Flush(-1);
    }
    for (size_t i = managers.size(); i-- > 0;) {
        VnManagerBase* p = managers[i];
        // A manager that never opened (start-up stopped before it) or that was
        // closed already is not closed again.
        if (!skipped(p) && p->IsOpened()) {
            VnString text;
            text.Format("Closing Manager: %s...", p->GetNameOrNoName());
            TraceProgress(Padded(text.GetCStr(), 80).GetCStr());
            PumpMessages();
            p->Close();
            p->ClearManagerFlagBits(VN_MF_OPENED);
            pQueue->Flush(-1);
        }
        // Runs for skipped managers too. Once a manager has had its turn its getter answers null,
        // which those closed after it must expect.
        for (int c = 0; c < VN_CM_COUNT; ++c) {
            if (m_apCached[c] == p) m_apCached[c] = nullptr;
        }
    }
    // Releases every record's objects, empties the manager list and the type
    // table, frees the derivation matrix and clears the queue.
    ReleaseTypes();
    m_bManagersCreated = false;
    m_uiOpenedManagers = 0;
    return 1;
}

void VnApplication::UpdateManagers()
{
    WalkList(m_updateList, VN_UPDATE_MASK, [](VnManagerBase* p) {
        p->Update();
        // Tested after Update, so a reset requested during Update is finished in the same frame.
        // The bit is cleared last, so setting it again inside PostReset has no effect.
        if (p->GetBaseFlags() & VN_BF_RESET_PENDING) {
            p->PostReset();
            p->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        }
    });
}

void VnApplication::LateUpdateManagers()
{
    WalkList(m_lateUpdateList, VN_UPDATE_MASK, [](VnManagerBase* p) { p->LateUpdate(); });
}

void VnApplication::RenderManagers()
{
    // A manager needs both the enabled and the render-active bit to be drawn.
    WalkList(m_renderList, VN_BF_ENABLED | VN_BF_ACTIVE_RENDER, [](VnManagerBase* p) { p->Render(); });
}

void VnApplication::FlipManagers()
{
    WalkList(m_frameFlipList, VN_UPDATE_MASK, [](VnManagerBase* p) { p->OnFrameFlip(); });
}

void VnApplication::CheckManagerNodeLists()
{
    for (VnManagerBase* p = GetFirstManager(); p; p = p->GetNextManager()) {
        if (p->GetFirstDefNode() || p->GetFirstSgNode()) p->CheckNodeLists();
    }
}

int VnApplication::ResetAllManagers()
{
    // The managers reset in priority order, and the application itself comes last.
    for (VnManagerBase* p = GetFirstManager(); p; p = p->GetNextManager()) p->Reset();
    Reset();
    return 1;
}

void VnApplication::PostLoadAll()
{
    for (VnManagerBase* p = GetFirstManager(); p; p = p->GetNextManager()) p->OnPostLoad();
    VnManagerBase* pScenes = GetSceneGraphManager();
    if (!pScenes) return;
    // Take the roots under the lock, then post-load them with it free (the
    // trees may add instances of their own).
    std::vector<VnNodeRef> roots;
    {
        VnSpinLockGuard lock(pScenes->GetListLock());
        for (VnNodeBase* n = pScenes->GetFirstSgNode(); n; n = VnManagerBase::NextSg(n)) {
            auto* pSg = VnNodeAs<VnSgNode>(n);
            // Only parentless nodes are taken, since PostLoadTree works from the root. The
            // reference gained here keeps a root alive once the lock is released; a node that
            // refuses one is left out.
            if (pSg && !pSg->GetParent() && n->IsLive() && n->TryAddRef()) roots.push_back(VnNodeRef::Adopt(n));
        }
    }
    for (VnNodeRef& root : roots) static_cast<VnSgNode*>(root.Get())->PostLoadTree();
}

VnManagerBase* VnApplication::FindManagerByMatchText(const char*)
{
    // No registered type carries a match text, so nothing matches.
    return nullptr;
}

namespace
{
// Searches manager by manager in list order, and the first exact, case-sensitive match wins.
// Unnamed nodes are passed over. *ppNode is written only on a match, so callers should set it
// beforehand. Each list is locked only while it is searched, and the node is handed out without an
// added reference.
VnManagerBase* FindManagerOfNamedNode(VnManagerBase* pFirst, const char* pcName, VnNodeBase** ppNode, bool bDef)
{
    if (!pcName) return nullptr;
    for (VnManagerBase* p = pFirst; p; p = p->GetNextManager()) {
        VnSpinLockGuard lock(p->GetListLock());
        for (VnNodeBase* n = bDef ? p->GetFirstDefNode() : p->GetFirstSgNode(); n;
             n = bDef ? VnManagerBase::NextDef(n) : VnManagerBase::NextSg(n)) {
            if (n->GetName() && std::strcmp(n->GetName(), pcName) == 0) {
                if (ppNode) *ppNode = n;
                return p;
            }
        }
    }
    return nullptr;
}
} // namespace

VnManagerBase* VnApplication::FindManagerOfDefNode(const char* pcName, VnNodeBase** ppNode)
{
    return FindManagerOfNamedNode(GetFirstManager(), pcName, ppNode, true);
}

VnManagerBase* VnApplication::FindManagerOfSgNode(const char* pcName, VnNodeBase** ppNode)
{
    return FindManagerOfNamedNode(GetFirstManager(), pcName, ppNode, false);
}

// Goes from type name to type record to owning manager, which creates the node by class id. An
// unknown name or a type without a manager gives null.
VnNodeBase* VnApplication::CreateNodeByTypeName(const char* pcTypeName, int iFlag)
{
    VnTypeRecord* pType = FindTypeByName(pcTypeName);
    if (!pType) return nullptr;
    VnManagerBase* pManager = pType->GetOwningManager();
    return pManager ? pManager->CreateNodeOfClass(pType->GetClassId(), iFlag) : nullptr;
}
