/*
 * Holds the grid of collectable cards in memory: the catalogue file gives the cards, the profile
 * in use gives their collected and viewed flags. Update loads the catalogue if no attempt has been
 * made yet, then copies the profile's list onto the cards whenever a different profile is in use.
 * Reset clears the flags and forgets which profile was copied, so the next Update marks the cards
 * again. Add handles a pickup from the profile record to the hidden model, and nothing else
 * happens unless the profile accepts the item as new. SetCollected is shared by both paths and
 * moves the current card as a side effect.
 */
#include "game/rules/VnAdventureGame_CollectablesManager.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/xml/VnXmlDocument.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameDocuments.h"
#include "game/rules/VnGameManagerLook.h"
#include "game/rules/VnGameScreenServices.h"
#include "logic/VnLogicCommon.h"
#include "render/scene/entities/VnSgEntityNode.h"

#include "platform/application/VnApplication.h"
// The index is the set number that LoadCatalogueFrom computes, so the order here has to follow the
// order of the sets in the catalogue.
const char* const VnAdventureGame_CollectablesManager::CategoryNames[CATEGORY_COUNT] = {
    "ORLENS", "COMPANIONS", "FRIENDS", "ENEMIES", "FIZZLETS"};

// --- the manager ---

void VnAdventureGame_CollectablesManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSteppedGameManagerOf::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddMember(pTable, "ForceShow", VN_ATTR_UINT32 | VN_ATTR_TRANSIENT, &m_uiForceShow);
}

void VnAdventureGame_CollectablesManager::OpenCollections(int iSource, int iOpen)
{
    // A refusal, of a close as well as an open, leaves m_iOpenResult at the answer to the last
    // request that reached the screen.
    if (VnAdventureGameManager::IsPlayerScreenRefused()) return;
    m_iOpenResult = VnGameCollectionsScreen::GetInstance().OpenCollections(iSource, iOpen);
}

int VnAdventureGame_CollectablesManager::Reset()
{
    VnGameCollectionsScreen::GetInstance().ResetCollections();
    m_iProfileHadCollectables = 0;
    m_uiCatalogueLoaded = 0;
    LoadCatalogue();
    // A failed load leaves the earlier cards in place with their flags, so these are cleared here
    // whatever LoadCatalogue returned.
    for (auto& category : m_aCategories)
        for (VnAdventureGame_CollectableEntry& card : category) card.m_uiCollected = card.m_uiViewed = 0;
    // A built key holds at least a ":", so the empty string matches no profile and the next Update
    // marks the cards again.
    m_markedProfile.clear();
    return VnManagerBase::Reset();
}

void VnAdventureGame_CollectablesManager::Update()
{
    // The flag is set after a failed read too, so this makes one attempt and not one per frame.
    if (!m_uiCatalogueLoaded) LoadCatalogue();
    MarkProfileCards();
}

void VnAdventureGame_CollectablesManager::MarkProfileCards()
{
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    if (!pGame || !m_uiCatalogueLoaded) return;
    const PlayerProfile& profile = pGame->GetProfiles().GetCurrent();
    const ProfileEntry* pName = profile.FindEntry("Name", true);
    // Index and name together form the key: profile 2 named "ORLEN" gives "2:ORLEN", and "2:"
    // without a name. A change of either marks the cards anew.
    const std::string key =
        std::to_string(pGame->GetProfiles().GetCurrentIndex()) + ":" + (pName ? pName->m_value.GetCStr() : "");
    if (key == m_markedProfile) return;
    m_markedProfile = key;
    // SetCollected makes each card it marks the current one; the player's own current card is kept
    // here and put back after the loop.
    const int iCategory = m_iCurrentCategory, iCard = m_iCurrentCard;
    // SetCollected only adds cards, so those of the profile used before have to be cleared first.
    for (auto& category : m_aCategories)
        for (VnAdventureGame_CollectableEntry& card : category) card.m_uiCollected = card.m_uiViewed = 0;
    if (const ProfileEntry* pList = profile.FindEntry("Collectables", true)) {
        for (const std::unique_ptr<ProfileEntry>& pEntry : pList->m_subEntries) {
            if (std::strcmp(pEntry->m_key.GetCStr(), "Collectable") != 0) continue;
            const ProfileEntry* pViewed = pEntry->FindSubEntry("Viewed", false);
            // Only the exact text "False" leaves a card unviewed; an entry without "Viewed" counts
            // as viewed. An ID that the catalogue lacks is passed over, as the result is not used.
            SetCollected(pEntry->m_value.GetCStr(), pViewed && std::strcmp(pViewed->m_value.GetCStr(), "False") == 0);
        }
    }
    m_iCurrentCategory = iCategory;
    m_iCurrentCard = iCard;
}

int VnAdventureGame_CollectablesManager::LoadCatalogue()
{
    VnXmlDocument document;
    const VnDataDocumentRead eRead = VnLoadDataDocument(CATALOGUE_PATH, document);
    if (eRead == VnDataDocumentRead::Missing) {
        // Asked for again only after the next reset: the message once per level.
        m_uiCatalogueLoaded = 1;
        VnLog("\"%s\" could not be opened; no collectable cards are shown", CATALOGUE_PATH);
        return 0;
    }
    // On success LoadCatalogueFrom has set the loaded flag itself; either failure sets it here, so
    // the flag means "attempted" and the return value tells whether there are cards.
    if (eRead != VnDataDocumentRead::Loaded || !LoadCatalogueFrom(document.GetRoot())) {
        m_uiCatalogueLoaded = 1;
        VnLog("\"%s\" is not a collectables catalogue; no collectable cards are shown", CATALOGUE_PATH);
        return 0;
    }
    return 1;
}

int VnAdventureGame_CollectablesManager::LoadCatalogueFrom(const VnAttribute& root)
{
    std::vector<VnCatalogueEntry> entries;
    // The entries are read into a local list, so a root that is refused leaves both the raw list
    // and the sets untouched.
    if (!VnReadCatalogue(root, "Collectables", CATEGORY_COUNT * CARDS_PER_CATEGORY, entries)) return 0;
    m_raw.clear();
    // A catalogue shorter than the last one would otherwise leave old cards in the places it does
    // not fill.
    for (auto& category : m_aCategories)
        for (VnAdventureGame_CollectableEntry& card : category) card = VnAdventureGame_CollectableEntry();
    for (size_t n = 0; n < entries.size(); ++n) {
        const VnAdventureGame_CollectableEntry entry{entries[n]};
        m_raw.push_back(entry);
        // Entry 23 goes to set 2, card 3. Entry 49 takes the last place, set 4, card 9, so n has
        // to stay below 50.
        m_aCategories[n / CARDS_PER_CATEGORY][n % CARDS_PER_CATEGORY] = entry;
    }
    m_uiCatalogueLoaded = 1;
    return 1;
}

VnAdventureGame_CollectableEntry* VnAdventureGame_CollectablesManager::FindEntry(const char* pcId, int& iCategory,
                                                                                 int& iIndex)
{
    if (!pcId) return nullptr;
    for (int c = 0; c < CATEGORY_COUNT; ++c)
        for (int i = 0; i < CARDS_PER_CATEGORY; ++i)
            if (std::strcmp(m_aCategories[c][i].m_id.GetCStr(), pcId) == 0) {
                // The first match wins when an ID occurs twice. The outputs are written only on a
                // match; otherwise the caller's values stand.
                iCategory = c;
                iIndex = i;
                return &m_aCategories[c][i];
            }
    return nullptr;
}

int VnAdventureGame_CollectablesManager::SetCollected(const char* pcId, bool bUnviewed)
{
    int iCategory = 0, iIndex = 0;
    VnAdventureGame_CollectableEntry* pEntry = FindEntry(pcId, iCategory, iIndex);
    if (!pEntry) return 0;
    // Add reads the card back through these two indices right after the call. Only memory changes
    // here; writing the profile is left to the callers.
    m_iCurrentCategory = iCategory;
    m_iCurrentCard = iIndex;
    pEntry->m_uiCollected = 1;
    pEntry->m_uiViewed = bUnviewed ? 0 : 1;
    return 1;
}

void VnAdventureGame_CollectablesManager::MarkViewed(int iCategory, int iIndex)
{
    // The indices are not checked: the caller must pass 0 to 4 for the set and 0 to 9 for the
    // card.
    VnAdventureGame_CollectableEntry& card = GetCard(iCategory, iIndex);
    // A card is marked at most once, so showing the same face again does not save the profile
    // again.
    if (!card.m_uiCollected || card.m_uiViewed) return;
    card.m_uiViewed = 1;
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    if (pGame && pGame->GetProfiles().GetCurrent().MarkCollectableViewed(card.m_id.GetCStr()))
        pGame->GetProfiles().SaveCurrent();
}

void VnAdventureGame_CollectablesManager::Add(VnSgCollectableItemNode* pItem)
{
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    if (!pItem || !pGame) return;
    // The visible model; an item without one is still recorded, but nothing is hidden or placed.
    VnSgNode* pEntity = pItem->FindAncestorOfType(VnSgEntityNode::ms_pTypeRecord);
    PlayerProfile& profile = pGame->GetProfiles().GetCurrent();
    // This decides the whole pickup: on false nothing is saved, shown or hidden, and the model
    // stays enabled.
    if (!profile.RecordCollectable(pItem->m_name.GetCStr(), pEntity ? pEntity->GetNameOrNoName() : nullptr,
                                   pGame->GetPlayTime(), &m_iProfileHadCollectables))
        return;
    VnGameNotices& screens = VnGameNotices::GetInstance();
    screens.BeginSaveIndicator();
    // Saving comes before the catalogue lookup, so an item without a card is kept as well. No
    // return may be added between here and EndSaveIndicator, or the indicator would stay begun.
    pGame->GetProfiles().Save(pGame->GetProfiles().GetCurrentIndex());
    VnApplication* pApp = VnApplication::GetInstance();
    VnNodeRef effect;
    if (pApp && pApp->FindNodeByName(effect, "COLLECT_EFFECT") && effect) {
        auto* pEffect = VnNodeAs<VnSgTransformNode>(effect.Get());
        auto* pModel = VnNodeAs<VnSgTransformNode>(pEntity);
        // Local matrix is copied to local matrix, which puts the effect on the model as long as
        // both parents share one frame. Without a model the effect still plays, at the place it
        // last had.
        if (pEffect && pModel && pModel->GetLocalMatrix()) {
            *pEffect->GetLocalMatrixForEdit() = *pModel->GetLocalMatrix();
            pEffect->UpdateWorldMatrix();
        }
        effect->SetBaseFlagBits(VN_BF_ENABLED);
        effect->Trigger();
    }
    if (SetCollected(pItem->m_name.GetCStr(), true)) {
        const VnAdventureGame_CollectableEntry& card = m_aCategories[m_iCurrentCategory][m_iCurrentCard];
        screens.ShowCollectedCard(card.m_uiTitle, card.m_uiDescription, card.m_uiImage);
    } else {
        VnLog("The collectable \"%s\" is not in the catalogue; it is recorded, but no card is shown",
              pItem->m_name.GetCStr());
    }
    if (pEntity) pEntity->ClearBaseFlagBits(VN_BF_ENABLED);
    screens.EndSaveIndicator();
}
