/*
 * Builds and tears down attributes, which form a tree: each one owns its children and its button
 * message. Around them are the attribute's type description, the list of node reference fixups and
 * a single registry that maps a kind number to its handler. A kind is the part of a type code
 * under VN_ATTR_KIND_MASK, and it is the index into the registry's table.
 */
#include "core/VnAttribute.h"

#include "core/VnMessage.h"

VnAttributeType::VnAttributeType(VnAttributeTypeCode uiCode, uint32_t uiMin, uint32_t uiMax)
    : m_uiCode(uiCode), m_iElementSize(GetElementSizeOfKind(uiCode & VN_ATTR_KIND_MASK)), m_uiMin(uiMin), m_uiMax(uiMax)
{
}
VnAttributeType::VnAttributeType(VnAttributeTypeCode uiCode, float, float) : VnAttributeType(uiCode, 0u, 0u) {}
int VnAttributeType::GetElementSizeOfKind(uint32_t) { return -1; }
float VnAttributeType::GetMinFloat() const { return 0.0f; }
float VnAttributeType::GetMaxFloat() const { return 0.0f; }

VnAttribute::VnAttribute() : m_children(1), m_valueNames(0, 8) {}
// The message is deleted through its own type, which needs the full definition from VnMessage.h; a
// forward declaration would not do.
VnAttribute::~VnAttribute()
{
    DeleteChildren();
    delete m_pButtonMessage;
}
int VnAttribute::Validate() { return 1; }
VnAttribute* VnAttribute::AddChild(const VnAttributeDesc&) { return nullptr; }
VnAttribute* VnAttribute::AddChildCopy(const VnAttribute&) { return nullptr; }
VnAttribute* VnAttribute::AddChildBound(void*, const VnAttribute&) { return nullptr; }
void VnAttribute::SetFromDesc(const VnAttributeDesc&) {}
void VnAttribute::Bind(void*) {}
VnAttribute* VnAttribute::FindChild(const VnString&) const { return nullptr; }
VnAttribute* VnAttribute::FindChild(const char*) const { return nullptr; }
void VnAttribute::SetStringValue(const char*) {}
VnAttribute* VnAttribute::AddElement(const char*) { return nullptr; }
void VnAttribute::DeleteChildren()
{
    // Deleting a child runs its destructor, which deletes that child's children in turn, so the
    // whole subtree goes. The list is emptied afterwards because its pointers are dead, and a
    // second call then finds nothing to delete.
    for (VnAttribute* pChild : m_children) delete pChild;
    m_children.RemoveAll();
}
bool VnAttribute::GetBit() const { return false; }
void VnAttribute::SetBit(bool) {}
int VnAttribute::PressButton(VnNodeBase*) const { return 0; }
// Ownership passes to this attribute: the child must come from new and belong to one parent only,
// or it would be deleted twice.
void VnAttribute::AppendChild(VnAttribute* pChild) { m_children.Add(pChild); }
void VnAttribute::SetButtonMessage(const VnMessage*) {}

int VnAttributeTypeHandler::Equals(const VnAttribute&, const VnAttribute&) { return 0; }
int VnAttributeTypeHandler::Clamp(VnAttribute&) { return 1; }

VnNodeRefFixup::VnNodeRefFixup(const VnString& name, VnNodeBase* pOwner, void*) : m_name(name), m_pOwner(pOwner) {}
// Copies go member by member, so a copy has the same name and owner as its source.
VnNodeRefFixup::VnNodeRefFixup(const VnNodeRefFixup& other) = default;
VnNodeRefFixup& VnNodeRefFixup::operator=(const VnNodeRefFixup& other) = default;
VnNodeRefFixup::~VnNodeRefFixup() = default;
void VnNodeRefFixup::Resolve() const {}

VnNodeRefFixupList::VnNodeRefFixupList() : m_fixups(1) {}
VnNodeRefFixupList::~VnNodeRefFixupList() = default;
void VnNodeRefFixupList::Add(const VnString&, VnNodeBase*, void*) {}
void VnNodeRefFixupList::Resolve() {}
void VnNodeRefFixupList::Clear() { m_fixups.RemoveAll(); }
uint32_t VnNodeRefFixupList::GetCount() const { return m_fixups.GetCount(); }

// The registry is built on the first call, which C++ guarantees happens once even with several
// threads, and lives until the program ends.
VnAttributeTypeRegistry& VnAttributeTypeRegistry::Get()
{
    static VnAttributeTypeRegistry s_registry;
    return s_registry;
}
VnAttributeTypeRegistry::VnAttributeTypeRegistry()
{
    // Every slot starts null, so a kind without a handler can be told from one that has it.
    for (uint32_t i = 0; i < VN_ATTR_KIND_COUNT; ++i) {
        m_apHandlers[i] = nullptr;
        m_apOwned[i] = nullptr;
    }
}
VnAttributeTypeRegistry::~VnAttributeTypeRegistry() = default;
void VnAttributeTypeRegistry::WriteValue(VnStream&, const VnAttribute&) {}
int VnAttributeTypeRegistry::ReadValue(void*, const VnAttribute&, const VnAttribute&, VnNodeRefFixupList*) { return 0; }
int VnAttributeTypeRegistry::ReadValue(VnNodeBase*, const VnAttribute&, const VnAttribute&, VnNodeRefFixupList*) { return 0; }
int VnAttributeTypeRegistry::Equals(const VnAttribute&, const VnAttribute&) { return 0; }
int VnAttributeTypeRegistry::ParseText(const char*, void*, uint32_t) { return 0; }
void VnAttributeTypeRegistry::ResolveNodeReferences() {}
// Null means either a kind outside the table or one with no handler, so callers must check before
// using the result. The largest valid kind is VN_ATTR_KIND_COUNT - 1.
VnAttributeTypeHandler* VnAttributeTypeRegistry::GetHandler(uint32_t uiKind) const
{
    return uiKind < VN_ATTR_KIND_COUNT ? m_apHandlers[uiKind] : nullptr;
}
int VnAttributeTypeRegistry::ReadValueWith(const VnAttribute&, const VnAttribute&, const VnAttributeReadContext&) { return 0; }
