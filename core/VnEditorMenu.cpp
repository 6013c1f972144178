/*
 * Implements an editor menu as a tree of items under one root. The menu owns the root and each
 * item owns its message and its children, so deleting the root takes the whole tree down.
 */
#include "core/VnEditorMenu.h"

#include "core/VnMessage.h"

VnMenuItem::VnMenuItem(VnEditorMenu* pMenu, VnMenuItem* pParent, const char* pcLabel)
    : m_label(pcLabel), m_children(1), m_pParent(pParent), m_pMenu(pMenu)
{
}
VnMenuItem::~VnMenuItem()
{
    delete m_pMessage;
    for (VnMenuItem* pChild : m_children) delete pChild;
}
VnMenuItem* VnMenuItem::AddItem(const char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return nullptr; }
VnMenuItem* VnMenuItem::AddSubMenu(const char*) { return nullptr; }
// The message is made on the first request; later calls return the same one.
VnMessage& VnMenuItem::GetOrCreateMessage()
{
    if (!m_pMessage) m_pMessage = new VnMessage();
    return *m_pMessage;
}
VnEditorMenu::VnEditorMenu() : m_pRoot(new VnMenuItem(this, nullptr, nullptr)), m_items(1) {}
VnEditorMenu::~VnEditorMenu() { delete m_pRoot; }
int VnEditorMenu::RegisterItem(VnMenuItem* pItem) { return static_cast<int>(m_items.Add(pItem)); }
