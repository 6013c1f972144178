/*
 * Loads the act's item catalogue and drives the ring of one actor at a time. GetRing resolves the
 * actor reference anew on each call, so its callers must cope with null. The open flag follows the
 * last request that SetOpen accepted, while IsInventoryOpen asks the ring itself. Reset,
 * ReleaseInventory and OnActorLeaving close the ring before they release the actor, because the
 * ring cannot be reached through an empty reference.
 */
#include "game/rules/VnAdventureGame_InventoryManager.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/xml/VnXmlDocument.h"
#include "game/actors/VnActorInventory.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnCatalogue.h"
#include "game/rules/VnGameDocuments.h"
#include "game/rules/VnGameManagerLook.h"
#include "logic/VnLogicCommon.h"

// --- the manager ---

VnAdventureGame_InventoryManager::~VnAdventureGame_InventoryManager() { m_InventoryActor.Release(); }

void VnAdventureGame_InventoryManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSteppedGameManagerOf::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddMember(pTable, "ForceInventryOn", VN_ATTR_UINT32 | VN_ATTR_TRANSIENT, &ForceInventryOn);
    VnLogic::AddMember(pTable, "m_fCurrRadius_L0", VN_ATTR_FLOAT, &m_fCurrRadius_L0);
    VnLogic::AddMember(pTable, "m_fItemOutterRadius_L0", VN_ATTR_FLOAT, &m_fItemOutterRadius_L0);
    VnLogic::AddMember(pTable, "m_fItemInnerRadius_L0", VN_ATTR_FLOAT, &m_fItemInnerRadius_L0);
}

int VnAdventureGame_InventoryManager::OnInit()
{
    SetBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    return 1;
}

int VnAdventureGame_InventoryManager::Reset()
{
    VnManagerBase::Reset();
    if (VnActorInventory* pRing = GetRing()) pRing->SetOpen(0, 1);
    m_uiOpen = 0;
    LoadCatalogue();
    m_InventoryActor.Release();
    return 1;
}

std::string VnAdventureGame_InventoryManager::GetCataloguePath()
{
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    // Without a game manager the path is built for episode 0, act 0. Episode 2 with act 3 gives a
    // file name of "Episode2_Act3.VCO".
    const int iEpisode = pGame ? pGame->GetEpisode() : 0;
    const int iAct = pGame ? pGame->GetAct() : 0;
    char acFile[64];
    std::snprintf(acFile, sizeof(acFile), "/Episode%i_Act%i.VCO", iEpisode, iAct);
    return VnAdventureGameManager::VnGetEpisodeDataFolder(iEpisode) + "/TolvarTool/Inventory" + acFile;
}

bool VnAdventureGame_InventoryManager::LoadCatalogue()
{
    // Emptied before the read, so that an act without a file does not keep the items of the act
    // before it.
    m_catalogue.clear();
    const std::string path = GetCataloguePath();
    VnXmlDocument document;
    const VnDataDocumentRead eRead = VnLoadDataDocument(path.c_str(), document);
    // An act without items has no catalogue: nothing to report.
    if (eRead == VnDataDocumentRead::Missing) return false;
    if (eRead != VnDataDocumentRead::Loaded || !LoadCatalogueFrom(document.GetRoot())) {
        VnLog("\"%s\" is not an inventory catalogue; no item can be carried in this act", path.c_str());
        return false;
    }
    return true;
}

bool VnAdventureGame_InventoryManager::LoadCatalogueFrom(const VnAttribute& root)
{
    m_catalogue.clear();
    std::vector<VnCatalogueEntry> entries;
    // The entries go into a local list first, so a refused document leaves the catalogue empty
    // instead of half filled.
    if (!VnReadCatalogue(root, "Inventory", LARGEST_CATALOGUE, entries)) return false;
    for (VnCatalogueEntry& entry : entries) m_catalogue.push_back({std::move(entry)});
    return true;
}

// The pointer leads into the catalogue's vector and is invalid once the catalogue is loaded again;
// a caller that keeps the entry must copy it.
const VnAdventureGame_InventorySlot* VnAdventureGame_InventoryManager::FindCatalogueEntry(const char* pcId) const
{
    if (!pcId) return nullptr;
    for (const VnAdventureGame_InventorySlot& entry : m_catalogue)
        if (std::strcmp(entry.m_id.GetCStr(), pcId) == 0) return &entry;
    return nullptr;
}

VnActorInventory* VnAdventureGame_InventoryManager::GetRing() const
{
    auto* pActor = VnNodeAs<VnSgActorNode>(m_InventoryActor.Get());
    return pActor ? pActor->GetInventory() : nullptr;
}

VnSgActorNode* VnAdventureGame_InventoryManager::GetInventoryActor() const
{
    return VnNodeAs<VnSgActorNode>(m_InventoryActor.Get());
}

void VnAdventureGame_InventoryManager::OpenInventory(VnSgActorNode* pActor, int iOpen)
{
    // Only opening is refused here; a request to close goes on.
    if (iOpen && VnAdventureGameManager::IsPlayerScreenRefused()) return;
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    // Once the end of the act is requested, the one call that still passes is a close with a null
    // actor, which clears the reference.
    if (pGame && pGame->GetActLife().IsEndRequested() && (iOpen || pActor)) return;
    // Set before GetRing, which reads it. The actor stays recorded even when its ring refuses the
    // request, and Update then steps that ring.
    m_InventoryActor = pActor;
    VnActorInventory* pRing = GetRing();
    if (pRing && pRing->SetOpen(iOpen, 0) == 1) m_uiOpen = iOpen ? 1 : 0;
}

int VnAdventureGame_InventoryManager::CloseInventory(int iImmediate)
{
    VnActorInventory* pRing = GetRing();
    if (!pRing || pRing->SetOpen(0, iImmediate) != 1) return 0;
    // The actor is kept, so Update goes on stepping a ring that was not closed at once.
    m_uiOpen = 0;
    return 1;
}

bool VnAdventureGame_InventoryManager::IsInventoryOpen() const
{
    VnActorInventory* pRing = GetRing();
    return pRing && pRing->IsShown();
}

void VnAdventureGame_InventoryManager::ReleaseInventory()
{
    if (VnActorInventory* pRing = GetRing()) {
        pRing->Release();
        pRing->SetOpen(0, 1);
    }
    m_uiOpen = 0;
    m_InventoryActor.Release();
}

void VnAdventureGame_InventoryManager::OnActorLeaving(VnNodeBase* pActor)
{
    // The null test comes first because a null actor would otherwise match an empty reference.
    if (!pActor || m_InventoryActor.Get() != pActor) return;
    if (VnActorInventory* pRing = GetRing()) pRing->SetOpen(0, 1);
    m_uiOpen = 0;
    m_InventoryActor.Release();
}

void VnAdventureGame_InventoryManager::Update()
{
    VnActorInventory* pRing = GetRing();
    if (!pRing) return;
    // Until the ring has loaded, the frame goes to polling its load, and neither its step nor the
    // closing check below runs.
    if (!pRing->IsLoaded()) {
        pRing->PollLoad(1);
        return;
    }
    pRing->Update();
    // A ring already on screen is closed at once when player screens become refused, since
    // OpenInventory tests this only at the moment of opening.
    if (pRing->IsShown() && VnAdventureGameManager::IsPlayerScreenRefused() && pRing->SetOpen(0, 1) == 1) m_uiOpen = 0;
}
