// The editor's menus: a tree of labelled items, each of which may carry the
// message it sends when chosen. A menu also keeps a flat list of all its items.
// Items that create nodes carry the class id of the node's type as parameter
// (kind 1, id 1).
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/containers/Vn_TArray.h"

class VnMessage;
class VnEditorMenu;

class VnMenuItem
{
public:
    VnMenuItem(VnEditorMenu* pMenu, VnMenuItem* pParent, const char* pcLabel);
    ~VnMenuItem();

    VnMenuItem(const VnMenuItem&) = delete;
    VnMenuItem& operator=(const VnMenuItem&) = delete;

    // Creates a child item whose message word is kind << 16 | id << 1 | flag,
    // with the parameter and the extra value; registers it with the menu.
    VnMenuItem* AddItem(const char* pcLabel, uint32_t uiFlag, uint32_t uiKind, uint32_t uiId, uint32_t uiParameter,
                        uint32_t uiExtra = 0);
    // A child that carries no command (a sub-menu heading).
    VnMenuItem* AddSubMenu(const char* pcLabel);

    const VnString& GetLabel() const { return m_label; }
    // The item's message, or null when it carries none.
    VnMessage* GetMessage() const { return m_pMessage; }
    // The item's message, created (zeroed) when missing.
    VnMessage& GetOrCreateMessage();
    uint32_t GetExtra() const { return m_uiExtra; }
    uint32_t GetChildCount() const { return m_children.GetCount(); }
    VnMenuItem* GetChild(uint32_t i) const { return m_children[i]; }
    VnMenuItem* GetParent() const { return m_pParent; }
    VnEditorMenu* GetMenu() const { return m_pMenu; }
    int GetIndex() const { return m_iIndex; }

private:
    VnString m_label;
    VnMessage* m_pMessage = nullptr; // owned
    uint32_t m_uiExtra = 0;
    Vn_TArray<VnMenuItem*> m_children;
    VnMenuItem* m_pParent;
    VnEditorMenu* m_pMenu;
    int m_iIndex = -1;
};

class VnEditorMenu
{
public:
    VnEditorMenu();
    ~VnEditorMenu();

    VnEditorMenu(const VnEditorMenu&) = delete;
    VnEditorMenu& operator=(const VnEditorMenu&) = delete;

    // The unlabelled root; top-level items are its children.
    VnMenuItem& GetRoot() { return *m_pRoot; }
    // Adds a top-level item (see VnMenuItem::AddItem).
    VnMenuItem* AddItem(const char* pcLabel, uint32_t uiFlag, uint32_t uiKind, uint32_t uiId, uint32_t uiParameter,
                        uint32_t uiExtra = 0)
    {
        return m_pRoot->AddItem(pcLabel, uiFlag, uiKind, uiId, uiParameter, uiExtra);
    }
    VnMenuItem* AddSubMenu(const char* pcLabel) { return m_pRoot->AddSubMenu(pcLabel); }

    // Flat list of every item of the menu, in creation order.
    int RegisterItem(VnMenuItem* pItem);
    uint32_t GetItemCount() const { return m_items.GetCount(); }
    VnMenuItem* GetItem(uint32_t i) const { return m_items[i]; }

private:
    VnMenuItem* m_pRoot;
    Vn_TArray<VnMenuItem*> m_items; // not owned: the root's tree owns them
};
