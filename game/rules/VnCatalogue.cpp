/*
 * Turns a parsed collectables document into a flat list of entries and declares the attributes of
 * the item nodes that refer to them. Reading checks the root, then the kind, then finds the list,
 * and gives up at the first mismatch with the output already empty. Texts are reduced to hashes;
 * the ID stays as text.
 */
#include "game/rules/VnCatalogue.h"

#include <cstring>

#include "TolvarTool/Siff/TolvarHash.h"
#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"
#include "logic/VnLogicCommon.h"

const VnAttribute* VnFindElementByName(const VnAttribute& element, const char* pcName)
{
    if (std::strcmp(element.GetName().GetCStr(), pcName) == 0) return &element;
    for (uint32_t i = 0; i < element.GetChildCount(); ++i)
        if (const VnAttribute* p = VnFindElementByName(*element.GetChild(i), pcName)) return p;
    return nullptr;
}

namespace
{

uint32_t HashOf(const VnAttribute& entry, const char* pcName)
{
    const VnAttribute* p = VnFindElementByName(entry, pcName);
    return p ? TolvarHash(p->GetValueText().GetCStr()) : 0;
}
} // namespace

bool VnReadCatalogue(const VnAttribute& root, const char* pcKind, size_t uiLargest, std::vector<VnCatalogueEntry>& out)
{
    out.clear();
    if (std::strcmp(root.GetName().GetCStr(), "CollectablesEditor") != 0) return false;
    // The search goes through the whole document depth-first, so the first "Type" in document
    // order decides the kind.
    const VnAttribute* pType = VnFindElementByName(root, "Type");
    if (!pType || std::strcmp(pType->GetValueText().GetCStr(), pcKind) != 0) return false;
    const VnAttribute* pList = VnFindElementByName(root, "Collectables");
    if (!pList) return false;
    int iWithoutId = 0, iBeyond = 0;
    for (uint32_t i = 0; i < pList->GetChildCount(); ++i) {
        const VnAttribute& entry = *pList->GetChild(i);
        if (std::strcmp(entry.GetName().GetCStr(), "Collectable") != 0) continue;
        const VnAttribute* pId = VnFindElementByName(entry, "ID");
        // Tested before the limit, so an entry without an ID takes no place. With a limit of 2 and
        // the entries A, one without ID, B, C, the result is A and B, with one counted as skipped
        // and one as beyond.
        if (!pId) {
            ++iWithoutId;
            continue;
        }
        if (out.size() == uiLargest) {
            ++iBeyond;
            continue;
        }
        out.push_back({HashOf(entry, "TitleHash"), HashOf(entry, "DescriptionHash"), HashOf(entry, "Image"),
                       pId->GetValueText()});
    }
    if (iWithoutId) VnLog("The %s catalogue has %d entries without an \"ID\"; they are skipped", pcKind, iWithoutId);
    if (iBeyond)
        VnLog("The %s catalogue has %d entries beyond the %zu it can hold; they are skipped", pcKind, iBeyond,
              uiLargest);
    return true;
}

void VnDeclareCatalogueItemAttributes(VnTypeRecord* pType, const char* pcIcon, VnAttribute* pTable, VnString& name)
{
    VnLogic::SetIcons(pType, pcIcon);
    // The icon belongs to the type and is set in either case; a table that is not the type's own
    // gets no "Name" from here.
    if (!VnTypeRecord::IsOwnTable(pType, pTable)) return;
    VnLogic::AddMember(pTable, "Name", VN_ATTR_STRING, &name);
}
