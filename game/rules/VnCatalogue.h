// The item catalogues of the inventory and the collectables (".VCO" files of
// the collectables editor): root "CollectablesEditor", a "Type" naming the
// kind ("Inventory" or "Collectables"), and one "Collectable" per entry below
// the "Collectables" element, each with its "ID" and the texts "TitleHash",
// "DescriptionHash" and "Image" (kept as their TolvarHash).
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/VnString.h"
#include "core/object/VnDefNode.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnSgNode.h"
#include "logic/VnLogicCommon.h"

class VnAttribute;
class VnTypeRecord;

// One entry as the file gives it; the inventory's slots and the collectables' cards add their own state to it.
struct VnCatalogueEntry
{
    uint32_t m_uiTitle = 0;       // TolvarHash of the name's text key
    uint32_t m_uiDescription = 0; // TolvarHash of the description's text key
    uint32_t m_uiImage = 0;       // TolvarHash of the texture name
    VnString m_id;
};

// The first element of that name: the element itself, then its children depth-first in order.
const VnAttribute* VnFindElementByName(const VnAttribute& element, const char* pcName);

// The entries of a catalogue document of that kind, in file order; false (the
// list left empty) when the document is not one. An entry without an "ID" is
// skipped with a message; a missing text hashes as 0. At most uiLargest
// entries are kept (those beyond are refused with one message).
bool VnReadCatalogue(const VnAttribute& root, const char* pcKind, size_t uiLargest, std::vector<VnCatalogueEntry>& out);

// An item node's attributes: the type's icon, and "Name" (the item's catalogue
// ID) when the table is the type's own.
void VnDeclareCatalogueItemAttributes(VnTypeRecord* pType, const char* pcIcon, VnAttribute* pTable, VnString& name);

// An item placed in a level under the entity that shows it; "Name" is its
// catalogue ID. TDerived gives its type record and its icon (kIcon).
template <typename TDerived>
class VnSgCatalogueItemNode : public VnSgNode
{
public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu*) override
    {
        VnDeclareCatalogueItemAttributes(TDerived::ms_pTypeRecord, TDerived::kIcon, pTable, m_name);
    }
    VnString m_name;
};

// The definition of such an item: its type shows the icon of the items it makes (TSg's kIcon) and declares no
// attribute of its own. TDerived gives its type record.
template <typename TDerived, typename TSg>
class VnDefCatalogueItemNode : public VnDefInstanceOf<TSg, VnDefNode>
{
public:
    void DeclareAttributes(VnAttribute*, VnEditorMenu*) override
    {
        VnLogic::SetIcons(TDerived::ms_pTypeRecord, TSg::kIcon);
    }
};
