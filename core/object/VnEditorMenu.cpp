/*
 * Builds and frees the menu tree: each added item is owned by its parent's child array, and its
 * index comes from the menu's flat list.
 */
#include "core/object/VnEditorMenu.h"

#include "core/object/VnMessage.h"

VnMenuItem::VnMenuItem(VnEditorMenu* pMenu, VnMenuItem* pParent, const char* pcLabel)
    : m_label(pcLabel), m_children(1), m_pParent(pParent), m_pMenu(pMenu)
{}

VnMenuItem::~VnMenuItem()
{
    delete m_pMessage;
    m_pMessage = nullptr;
    // Deletes the subtree recursively. Neither the parent's child array nor the menu's flat list
    // is updated, so items are freed from the root down.
    for (VnMenuItem* pChild : m_children) delete pChild;
    m_children.RemoveAll();
}

VnMenuItem* VnMenuItem::AddSubMenu(const char* pcLabel)
{
    VnMenuItem* pItem = new VnMenuItem(m_pMenu, this, pcLabel);
    m_children.Add(pItem);
    if (m_pMenu) pItem->m_iIndex = m_pMenu->RegisterItem(pItem);
    return pItem;
}

VnMenuItem* VnMenuItem::AddItem(const char* pcLabel, uint32_t uiFlag, uint32_t uiKind, uint32_t uiId,
                                uint32_t uiParameter, uint32_t uiExtra)
{
    VnMenuItem* pItem = AddSubMenu(pcLabel);
    VnMessage& message = pItem->GetOrCreateMessage();
    message.SetWord(uiFlag, uiKind, uiId);
    message.SetParameter(uiParameter);
    pItem->m_uiExtra = uiExtra;
    return pItem;
}

VnMessage& VnMenuItem::GetOrCreateMessage()
{
    if (!m_pMessage) m_pMessage = new VnMessage();
    return *m_pMessage;
}

// The root is made directly, not through AddSubMenu, so it is absent from the flat list and keeps
// index -1.
VnEditorMenu::VnEditorMenu() : m_pRoot(nullptr), m_items(1) { m_pRoot = new VnMenuItem(this, nullptr, nullptr); }

VnEditorMenu::~VnEditorMenu() { delete m_pRoot; }

int VnEditorMenu::RegisterItem(VnMenuItem* pItem) { return static_cast<int>(m_items.Add(pItem)); }
