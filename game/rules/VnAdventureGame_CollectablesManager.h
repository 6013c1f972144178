// Collectables: fifty cards hidden in the levels, in five sets of ten. Picking
// one up records it in the player's profile (never in saved games), saves the
// profile, plays the collect effect at the spot, shows the card and takes the
// object out of the scene. The catalogue ("Collectables.VCO") gives every
// card's title, description and image; entry n is card n mod 10 of set n div 10.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/VnString.h"
#include "core/scene/VnSgNode.h"
#include "game/rules/VnCatalogue.h"
#include "game/rules/VnGameManagerLook.h"

class VnAttribute;

struct VnAdventureGame_CollectableEntry : VnCatalogueEntry
{
    uint32_t m_uiCollected = 0;
    uint32_t m_uiViewed = 0; // 0 for a card picked up since the profile was last restored
};

// A collectable placed under the entity that shows it; "Name" is its catalogue ID.
class VnSgCollectableItemNode : public VnSgCatalogueItemNode<VnSgCollectableItemNode>
{
    VN_DECLARE_TYPE(VnSgCollectableItemNode)

public:
    static constexpr const char* kIcon = "Icons/VnCollectableItem.bmp";
};

class VnDefCollectableItemNode : public VnDefCatalogueItemNode<VnDefCollectableItemNode, VnSgCollectableItemNode>
{
    VN_DECLARE_TYPE(VnDefCollectableItemNode)
};

class VnAdventureGame_CollectablesManager : public VnSteppedGameManagerOf<VnAdventureGame_CollectablesManager>
{
    VN_DECLARE_TYPE(VnAdventureGame_CollectablesManager)

public:
    static constexpr int CATEGORY_COUNT = 5;
    static constexpr int CARDS_PER_CATEGORY = 10;
    static constexpr int PRIORITY = 200;
    static constexpr const char* CATALOGUE_PATH = "Data/Common/Collectables/Collectables.VCO";
    // The text keys of the sets' names.
    static const char* const CategoryNames[CATEGORY_COUNT];

    VnAdventureGame_CollectablesManager() : VnSteppedGameManagerOf(PRIORITY) {}

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Every card not collected again and the catalogue read anew; 1.
    int Reset() override;
    // Loads the catalogue while it is not loaded; then the cards show what the profile in use holds.
    void Update() override;
    // The cards collected are those the profile in use lists (once per profile chosen, and after a reset): a
    // player's cards show in the collections from the front end on, after a restart too.
    void MarkProfileCards();

    // Reads the catalogue file; 0 (the sets as they were) when it cannot be read or is not one.
    int LoadCatalogue();
    // The same from a read document's root.
    int LoadCatalogueFrom(const VnAttribute& root);
    bool IsCatalogueLoaded() const { return m_uiCatalogueLoaded != 0; }
    const std::vector<VnAdventureGame_CollectableEntry>& GetRawCatalogue() const { return m_raw; }
    VnAdventureGame_CollectableEntry& GetCard(int iCategory, int iIndex) { return m_aCategories[iCategory][iIndex]; }
    // The player has looked at that collected card (the collections showed its face): it is viewed, and the
    // profile records it.
    void MarkViewed(int iCategory, int iIndex);

    // The card of that ID (exact), searched set by set; null when none.
    VnAdventureGame_CollectableEntry* FindEntry(const char* pcId, int& iCategory, int& iIndex);
    // Marks the card collected (viewed unless bUnviewed) and makes it the current card; 0 when not found.
    int SetCollected(const char* pcId, bool bUnviewed);
    void MarkCollected(const char* pcId, bool bUnviewed) { SetCollected(pcId, bUnviewed); }
    // Picks up the collectable (nothing when the profile holds it already).
    void Add(VnSgCollectableItemNode* pItem);
    // The player, the pause menu or the front end opens (1) or closes the collections screen; refused while
    // the game is not running, a blocking pop-up is up, the hero is dying or the act is ending.
    void OpenCollections(int iSource, int iOpen);
    int GetOpenResult() const { return m_iOpenResult; }
    int GetCurrentCategory() const { return m_iCurrentCategory; }
    int GetCurrentCard() const { return m_iCurrentCard; }

    uint32_t m_uiForceShow = 0;

private:
    std::vector<VnAdventureGame_CollectableEntry> m_raw;
    VnAdventureGame_CollectableEntry m_aCategories[CATEGORY_COUNT][CARDS_PER_CATEGORY];
    uint32_t m_uiCatalogueLoaded = 0;
    int m_iProfileHadCollectables = 0;
    int m_iCurrentCategory = 0;
    int m_iCurrentCard = 0;
    int m_iOpenResult = 0;
    // The profile whose cards are marked ("<index>:<name>"; "" none yet).
    std::string m_markedProfile;
};
