// The inventory: the act's item catalogue (".VCO" under the episode's
// "TolvarTool/Inventory" folder), the item nodes scripts hand to an actor's
// ring, and which actor's ring the player has open. The ring itself (its four
// slots and its screen) belongs to each actor (VnActorInventory); this manager
// opens and closes it on the player's request and steps it every frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/VnString.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgNode.h"
#include "game/rules/VnCatalogue.h"
#include "game/rules/VnGameManagerLook.h"

class VnActorInventory;
class VnAttribute;
class VnSgActorNode;

// One catalogue entry, and one slot of a ring.
struct VnAdventureGame_InventorySlot : VnCatalogueEntry
{
    uint32_t m_uiUsed = 0; // a ring slot holds an item; always 0 in the catalogue
};

class VnSgInventoryItemNode : public VnSgCatalogueItemNode<VnSgInventoryItemNode>
{
    VN_DECLARE_TYPE(VnSgInventoryItemNode)

public:
    static constexpr const char* kIcon = "Icons/VnInventoryItem.bmp";
};

class VnDefInventoryItemNode : public VnDefCatalogueItemNode<VnDefInventoryItemNode, VnSgInventoryItemNode>
{
    VN_DECLARE_TYPE(VnDefInventoryItemNode)
};

class VnAdventureGame_InventoryManager : public VnSteppedGameManagerOf<VnAdventureGame_InventoryManager>
{
    VN_DECLARE_TYPE(VnAdventureGame_InventoryManager)

public:
    static constexpr int PRIORITY = 200;
    // A catalogue holds at most this many items; the rest are refused with one message.
    static constexpr size_t LARGEST_CATALOGUE = 50;

    VnAdventureGame_InventoryManager() : VnSteppedGameManagerOf(PRIORITY) {}
    ~VnAdventureGame_InventoryManager() override;

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override;
    // The nodes reset, the ring closed at once, the catalogue read anew, the actor forgotten; 1.
    int Reset() override;
    void Update() override;

    // "<episode folder>/TolvarTool/Inventory/Episode<e>_Act<a>.VCO" of the game manager's act.
    static std::string GetCataloguePath();
    // Rebuilds the catalogue from the act's file; false (the catalogue empty) when it cannot be read or is not one.
    bool LoadCatalogue();
    bool LoadCatalogueFrom(const VnAttribute& root);
    const std::vector<VnAdventureGame_InventorySlot>& GetCatalogue() const { return m_catalogue; }
    // The first entry of that ID (exact bytes), or null.
    const VnAdventureGame_InventorySlot* FindCatalogueEntry(const char* pcId) const;

    // The player asks to open (iOpen 1) or close the actor's ring.
    void OpenInventory(VnSgActorNode* pActor, int iOpen);
    // Closes the inventory actor's ring (at once when iImmediate); 0 without an actor or when nothing changed.
    int CloseInventory(int iImmediate);
    bool IsInventoryOpen() const;
    VnSgActorNode* GetInventoryActor() const;
    // At the end of an act: the ring's resources go, it closes at once and the actor is forgotten.
    void ReleaseInventory();
    // The actor leaves the scene: when its ring is the open one, it closes and is forgotten.
    void OnActorLeaving(VnNodeBase* pActor);
    bool GetOpenState() const { return m_uiOpen != 0; }

    uint32_t ForceInventryOn = 0;
    float m_fCurrRadius_L0 = 240.0f;
    float m_fItemOutterRadius_L0 = 50.0f;
    float m_fItemInnerRadius_L0 = 40.0f;

private:
    VnActorInventory* GetRing() const;

    uint32_t m_uiOpen = 0;
    VnNodeRef m_InventoryActor;
    std::vector<VnAdventureGame_InventorySlot> m_catalogue;
};
