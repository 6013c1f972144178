// An actor's inventory ring of the tests' own kind: it notes each request ("open 1 0": SetOpen(1, 0)), takes every
// open or close, and holds real items; Clear closes it, forgets its target and empties the items, as the game's
// ring does.
#pragma once

#include <string>
#include <vector>

#include "game/actors/VnActorInventory.h"
#include "game/rules/VnAdventureGame_InventoryItems.h"

class VnTestNotedRing : public VnActorInventory
{
public:
    explicit VnTestNotedRing(std::vector<std::string>& calls) : m_calls(calls) {}
    void SetOwnerTag(const char*) override {}
    bool IsSetUp() const override { return true; }
    void Setup() override {}
    void ContinueLoading() override {}
    void Clear() override
    {
        ++m_iClears;
        m_bShown = false;
        m_pTarget = nullptr;
        m_items.Clear();
    }
    int PollLoad(int iRequest) override
    {
        m_calls.push_back("poll " + std::to_string(iRequest));
        return m_bLoaded ? 1 : 0;
    }
    bool IsLoaded() const override { return m_bLoaded; }
    bool IsShown() const override { return m_bShown; }
    void Update() override { m_calls.push_back("update"); }
    int SetOpen(int iOpen, int iImmediate) override
    {
        m_calls.push_back("open " + std::to_string(iOpen) + " " + std::to_string(iImmediate));
        if ((iOpen != 0) == m_bShown) return 0;
        m_bShown = iOpen != 0;
        return 1;
    }
    void Release() override { m_calls.push_back("release"); }
    void SetTarget(VnNodeBase* pInteractable) override { m_pTarget = pInteractable; }
    VnAdventureGame_InventoryItems& GetItems() override { return m_items; }

    bool m_bLoaded = true;
    bool m_bShown = false;
    int m_iClears = 0;
    VnNodeBase* m_pTarget = nullptr;

private:
    VnAdventureGame_InventoryItems m_items;
    std::vector<std::string>& m_calls;
};
