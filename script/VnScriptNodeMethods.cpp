/*
 * Builds the Lua method tables through which scripts reach engine nodes, one for each class in
 * kClassOrder that has a type record. RegisterClassMethodTables makes a table and walks from the
 * class up through its parents, while BuildClassMethodTable adds what each type on that way
 * contributes, so inherited methods sit beside own ones. The bound functions are thin: they cast
 * the node to the class they need, then change flags, write attributes by name, search the scene
 * tree or pass the call on. Searches through FindNearest report a script error when they fail; a
 * node of the wrong kind is often passed over silently.
 */
#include "script/VnScriptNodeMethods.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "anim/VnAnimStreamNodes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorInventory.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_InventoryItems.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnInteractableNodes.h"
#include "logic/VnTimeline.h"
#include "platform/records/VnProjectManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"
#include "script/VnScriptActorMethods.h"
#include "script/VnScriptMiniGames.h"
#include "script/VnScriptPropMethods.h"
#include "script/VnScriptWrap.h"

namespace
{
// Walks the list of registered types and compares names exactly, case included. Null means that no
// such type is registered: RegisterClassMethodTables then skips the class, and FindNearest goes
// straight to its error report.
const VnTypeRecord* FindTypeNamed(const char* pcName)
{
    for (const VnTypeRecord* p = VnTypeRecord::GetFirst(); p; p = p->GetNext())
        if (std::strcmp(p->GetName(), pcName) == 0) return p;
    return nullptr;
}

// A null node, a node without a type record and a null type all give false, so callers may pass
// the result of a failed lookup unchecked.
bool IsOfType(const VnNodeBase* pNode, const VnTypeRecord* pType)
{
    const VnTypeRecord* pOwn = pNode ? pNode->GetTypeRecord() : nullptr;
    return pOwn && pType && pOwn->DerivesFrom(pType);
}

// --- node base ---

int NodeGc(lua_State* L)
{
    auto* pObject = static_cast<VnScriptObject*>(lua_touserdata(L, 1));
    // Only an object whose serial is 0 gives up a node reference here. For any other serial the
    // pointer is left alone, as is a value that is no userdata, for which lua_touserdata returns
    // null.
    if (!pObject || pObject->m_uiSerial != 0) return 0;
    if (auto* pNode = static_cast<VnNodeBase*>(pObject->m_pObject)) {
        // Cleared before the release, so that a second run on the same object finds null and
        // cannot release the reference twice.
        pObject->m_pObject = nullptr;
        pNode->ReleaseRef();
    }
    return 0;
}

// Two userdata may stand for one node, and Lua takes them for different values; comparing the node
// pointers makes them equal. Lua calls this for the == operator through __eq, and scripts can call
// it by name as IsEqual.
bool NodeEq(VnNodeBase* pA, VnNodeBase* pB) { return pA == pB; }
const char* GetName(VnScriptConstThis<VnNodeBase> self) { return self->GetNameOrNoName(); }
const char* GetTag(VnScriptConstThis<VnNodeBase> self) { return self->GetTagOrNoTag(); }

void TriggerAndWait(lua_State* L, VnNodeBase* pNode)
{
    if (!lua_isyield2(L)) pNode->Trigger();
    // The flag is read after the trigger, not before, so a node that is not enabled by then does
    // not hold the script: the call returns without a yield.
    if (pNode->HasBaseFlags(VN_BF_ENABLED)) lua_yield2(L);
}

void Trigger(VnNodeBase* pNode) { pNode->Trigger(); }
void StopTrigger(VnNodeBase* pNode) { pNode->StopTrigger(); }
// Hide and Show change the render bit, Sleep and Wake the update bit, DisableNode and EnableNode
// the enabled bit. Each asks for its own bit only, so Show on a disabled node does not enable it.
void Hide(VnScriptThis<VnNodeBase> self) { self->ClearBaseFlagBits(VN_BF_ACTIVE_RENDER); }
void Sleep(VnNodeBase* pNode) { pNode->ClearBaseFlagBits(VN_BF_ACTIVE_UPDATE); }
void Show(VnScriptThis<VnNodeBase> self) { self->SetBaseFlagBits(VN_BF_ACTIVE_RENDER); }
void Wake(VnScriptThis<VnNodeBase> self) { self->SetBaseFlagBits(VN_BF_ACTIVE_UPDATE); }
// The result is the number 1 or 0, not a bool. Lua counts 0 as true, so a script has to compare
// the result instead of testing it directly. The same holds for IsAwake.
uint32_t IsShown(VnScriptConstThis<VnNodeBase> self)
{
    return self->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER) ? 1u : 0u;
}
uint32_t IsAwake(VnScriptConstThis<VnNodeBase> self)
{
    return self->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE) ? 1u : 0u;
}
void SyncDataFromDef(VnScriptThis<VnNodeBase> self) { self->SyncDataFromDef(); }
void DisableNode(VnNodeBase* pNode) { pNode->ClearBaseFlagBits(VN_BF_ENABLED); }
void EnableNode(VnScriptThis<VnNodeBase> self) { self->SetBaseFlagBits(VN_BF_ENABLED); }

void ResetProjectBlindData(VnNodeBase* pNode)
{
    if (VnProjectManager* pProjects = VnProjectManager::GetInstance()) pProjects->ResetProjectNodes(pNode);
}

// --- attribute setters ---

VnAttribute* FindAttributeIn(VnAttribute* pElement, const char* pcName)
{
    // The search is depth first: a child is tested, then all that lies below it, before the next
    // child. The element passed in is not compared itself, so the root of a type's attributes
    // cannot be found by name.
    if (!pElement) return nullptr;
    for (uint32_t i = 0; i < pElement->GetChildCount(); ++i) {
        VnAttribute* pChild = pElement->GetChild(i);
        if (std::strcmp(pChild->GetName().GetCStr(), pcName) == 0) return pChild;
        if (VnAttribute* pFound = FindAttributeIn(pChild, pcName)) return pFound;
    }
    return nullptr;
}

// The writable attribute of that name, bound to the node; null when there is
// none or when it may not be written from scripts.
VnAttribute* WritableAttribute(VnNodeBase* pNode, const char* pcName)
{
    if (!pNode || !pcName) return nullptr;
    // Starts at the node's own type and goes up through its parents, so an attribute of a derived
    // class hides one of the same name in a base class.
    for (const VnTypeRecord* p = pNode->GetTypeRecord(); p; p = p->GetParent()) {
        VnAttribute* pAttribute = FindAttributeIn(p->GetAttributes(), pcName);
        if (!pAttribute) continue;
        // The nearest match decides. If it may not be written, the search ends here and does not
        // go on to a writable attribute of the same name further up.
        if (pAttribute->GetType().HasFlag(VN_ATTR_STATIC | VN_ATTR_READONLY)) return nullptr;
        // The attribute comes from the type record, not from the node, so it has to be bound to
        // this node before GetMember can give the address to write. The setters use that address
        // at once, before another call binds the attribute elsewhere.
        pAttribute->Bind(pNode);
        return pAttribute->GetMember() ? pAttribute : nullptr;
    }
    return nullptr;
}

// Maps 0..1 to 0..255 and cuts off the fraction: 0.5 gives 127.5 and so 127. Values outside the
// range end at 0 or 255, which also keeps the cast to uint8_t within what the type can hold.
uint8_t ColourChannel(float f)
{
    const float fScaled = f * 255.0f;
    // Written as a negated test so that NaN, for which every comparison is false, gives 0 as well.
    if (!(fScaled > 0.0f)) return 0;
    if (fScaled >= 255.0f) return 255;
    return static_cast<uint8_t>(fScaled);
}

// Writes up to four components by the attribute's kind, as the setters' table says.
void WriteComponents(VnAttribute* pAttribute, const float* pf, int iCount, bool bVectorForm)
{
    void* pMember = pAttribute->GetMember();
    auto* pFloats = static_cast<float*>(pMember);
    switch (pAttribute->GetKind()) {
    case VN_ATTR_VECTOR2:
        // Three components fit only when they come from SetAttrVector, whose z is then dropped.
        // SetAttrF3 on a two-component attribute writes nothing.
        if (iCount == 2 || (bVectorForm && iCount == 3)) {
            pFloats[0] = pf[0];
            pFloats[1] = pf[1];
        }
        break;
    case VN_ATTR_VECTOR3:
        // Two components leave the third and fourth floats as they were. Four components match
        // neither branch, so SetAttrF4 does not change this kind.
        if (iCount == 2) {
            pFloats[0] = pf[0];
            pFloats[1] = pf[1];
        } else if (iCount == 3) {
            pFloats[0] = pf[0];
            pFloats[1] = pf[1];
            pFloats[2] = pf[2];
            // A full write also clears a fourth float, so the member behind this kind must have
            // room for four floats, not three.
            pFloats[3] = 0.0f;
        }
        break;
    case VN_ATTR_VECTOR4:
        // Takes any count and keeps the components that were not given: SetAttrF2 changes the
        // first two and leaves the last two.
        for (int i = 0; i < iCount && i < 4; ++i) pFloats[i] = pf[i];
        break;
    case VN_ATTR_VECTOR4_DIRECT:
        // Unlike the kind above, this one refuses the vector form and a write of only two
        // components.
        if (!bVectorForm && iCount >= 3)
            for (int i = 0; i < iCount && i < 4; ++i) pFloats[i] = pf[i];
        break;
    case VN_ATTR_COLOUR:
        // The colour is one packed word: the first component goes to bits 16 to 23, the second to
        // bits 8 to 15, the third to the lowest byte. With three components the top byte stays:
        // (1, 0.5, 0) written over 0x80000000 gives 0x80FF7F00.
        if (!bVectorForm && iCount >= 3) {
            uint32_t& ruiColour = *static_cast<uint32_t*>(pMember);
            uint32_t ui = ruiColour;
            ui = (ui & 0xFF00FFFFu) | (static_cast<uint32_t>(ColourChannel(pf[0])) << 16);
            ui = (ui & 0xFFFF00FFu) | (static_cast<uint32_t>(ColourChannel(pf[1])) << 8);
            ui = (ui & 0xFFFFFF00u) | static_cast<uint32_t>(ColourChannel(pf[2]));
            if (iCount == 4) ui = (ui & 0x00FFFFFFu) | (static_cast<uint32_t>(ColourChannel(pf[3])) << 24);
            ruiColour = ui;
        }
        break;
    default:
        break;
    }
}

void SetAttr(VnNodeBase* pNode, const char* pcName, float f)
{
    VnAttribute* pAttribute = WritableAttribute(pNode, pcName);
    if (!pAttribute) return;
    void* pMember = pAttribute->GetMember();
    // The value is truncated toward zero and clamped before the cast, because converting an
    // out-of-range number to an integer is undefined. The work is done in double, which holds
    // 2147483647 exactly where float does not. So -2.7 becomes -2, and 3e9 becomes 2147483647.
    const double dTruncated = std::trunc(static_cast<double>(f));
    const auto iValue = static_cast<int32_t>(std::clamp(dTruncated, -2147483648.0, 2147483647.0));
    switch (pAttribute->GetKind()) {
    case VN_ATTR_UINT32: {
        uint32_t& rui = *static_cast<uint32_t*>(pMember);
        const int iBit = pAttribute->GetBitIndex();
        // A bit index outside 0..31 means that the attribute is the whole word. A negative number
        // then wraps, so -1 stores 0xFFFFFFFF.
        if (iBit < 0 || iBit > 31) {
            rui = static_cast<uint32_t>(iValue);
        } else {
            // Only the attribute's own bit changes, since the other bits of the word may belong to
            // other attributes. With bit index 3 the mask is 0x8. The truncated value is tested,
            // so 0.5 counts as 0 and clears the bit.
            rui &= ~(1u << iBit);
            if (iValue != 0) rui |= 1u << iBit;
        }
        break;
    }
    case VN_ATTR_INT32:
        *static_cast<int32_t*>(pMember) = iValue;
        break;
    case VN_ATTR_FLOAT:
        *static_cast<float*>(pMember) = f;
        break;
    default:
        break;
    }
}

void SetAttrVector(VnNodeBase* pNode, const char* pcName, VnScriptVector v)
{
    // The vector form flag is what sets this apart from SetAttrF3. A two-component attribute takes
    // x and y from a vector but nothing from SetAttrF3, while a colour takes three floats but no
    // vector.
    if (VnAttribute* pAttribute = WritableAttribute(pNode, pcName)) {
        const float af[3] = {v.x, v.y, v.z};
        WriteComponents(pAttribute, af, 3, true);
    }
}

void SetAttrF2(VnNodeBase* pNode, const char* pcName, float a, float b)
{
    if (VnAttribute* pAttribute = WritableAttribute(pNode, pcName)) {
        const float af[2] = {a, b};
        WriteComponents(pAttribute, af, 2, false);
    }
}

void SetAttrF3(VnNodeBase* pNode, const char* pcName, float a, float b, float c)
{
    if (VnAttribute* pAttribute = WritableAttribute(pNode, pcName)) {
        const float af[3] = {a, b, c};
        WriteComponents(pAttribute, af, 3, false);
    }
}

void SetAttrF4(VnNodeBase* pNode, const char* pcName, float a, float b, float c, float d)
{
    if (VnAttribute* pAttribute = WritableAttribute(pNode, pcName)) {
        const float af[4] = {a, b, c, d};
        WriteComponents(pAttribute, af, 4, false);
    }
}

void SetAttrString(VnNodeBase* pNode, const char* pcName, const char* pcText)
{
    VnAttribute* pAttribute = WritableAttribute(pNode, pcName);
    // The kind must be checked before the cast, because the member is untyped memory; assigning a
    // string over a member of another kind would corrupt it.
    if (pAttribute && pAttribute->GetKind() == VN_ATTR_STRING)
        *static_cast<VnString*>(pAttribute->GetMember()) = pcText;
}

// --- scene nodes ---

// The first node below pNode, depth first (each child, then its subtree).
VnSgNode* FindBelow(VnSgNode* pNode, bool (*pfnMatch)(VnSgNode*, const void*), const void* pContext)
{
    // The node passed in is not tested itself, only what lies below it. It must not be null. The
    // context goes to the match function untouched, so both have to agree on its type: MatchType
    // expects a type record, MatchTagNoCase a C string.
    for (VnSgNode* p = pNode->GetFirstChild(); p; p = p->GetNextSibling()) {
        if (pfnMatch(p, pContext)) return p;
        if (VnSgNode* pFound = FindBelow(p, pfnMatch, pContext)) return pFound;
    }
    return nullptr;
}

bool MatchType(VnSgNode* p, const void* pType) { return IsOfType(p, static_cast<const VnTypeRecord*>(pType)); }

VnSgNode* FindNearest(VnSgNode* pThis, const char* pcTypeName, const char* pcMessage)
{
    // Looks in three places in turn: the direct children of each ancestor, nearest ancestor first;
    // then the subtree of pThis; then the subtrees of its siblings. A match beside an ancestor
    // therefore wins over one below pThis. The message must hold exactly one %s, which receives
    // the name of pThis.
    const VnTypeRecord* pType = FindTypeNamed(pcTypeName);
    if (pType) {
        // The children of the parent include pThis, so a node that has the wanted type can itself
        // be the result, unless an earlier sibling matches first.
        for (VnSgNode* a = pThis->GetParent(); a; a = a->GetParent())
            for (VnSgNode* c = a->GetFirstChild(); c; c = c->GetNextSibling())
                if (IsOfType(c, pType)) return c;
        if (VnSgNode* pFound = FindBelow(pThis, &MatchType, pType)) return pFound;
        if (VnSgNode* pParent = pThis->GetParent()) {
            for (VnSgNode* c = pParent->GetFirstChild(); c; c = c->GetNextSibling()) {
                // The subtree of pThis has just been searched without a match. The siblings
                // themselves were tested in the first pass, so only what lies below them is left.
                if (c == pThis) continue;
                if (VnSgNode* pFound = FindBelow(c, &MatchType, pType)) return pFound;
            }
        }
    }
    VnLuaScriptManager::ReportScriptError(pcMessage, pThis->GetNameOrNoName());
    return nullptr;
}

VnSgNode* FindActor(VnSgNode* p)
{
    return FindNearest(p, "VnSgActorNode", "FindActor error: failed to find actor (%s)\n");
}
VnSgNode* FindProp(VnSgNode* p) { return FindNearest(p, "VnSgPropNode", "FindProp error: failed to find prop (%s)\n"); }
VnSgNode* FindInventoryItem(VnSgNode* p)
{
    return FindNearest(p, "VnSgInventoryItemNode", "FindInventoryItem error: failed to find inventory item (%s)\n");
}
VnSgNode* FindCollectableItem(VnSgNode* p)
{
    return FindNearest(p, "VnSgCollectableItemNode",
                       "FindCollectableItem error: failed to find collectable item (%s)\n");
}
VnSgNode* FindTransform(VnSgNode* p)
{
    return FindNearest(p, "VnSgTransformNode", "FindTransform error: failed to find transform node (%s)\n");
}

bool MatchTagNoCase(VnSgNode* p, const void* pcTag)
{
    return strcasecmp(p->GetTagOrNoTag(), static_cast<const char*>(pcTag)) == 0;
}

VnSgNode* FindNodeByTagMethod(VnSgNode* pThis, const char* pcTag)
{
    // The subtrees below the parent's children come first, pThis among them, and there case is
    // ignored. The children themselves are not tested in this pass, because FindBelow skips its
    // starting node; the next loop compares them. A node without a parent finds nothing.
    if (VnSgNode* pParent = pThis->GetParent()) {
        for (VnSgNode* c = pParent->GetFirstChild(); c; c = c->GetNextSibling())
            if (VnSgNode* pFound = FindBelow(c, &MatchTagNoCase, pcTag)) return pFound;
        // Goes up one ancestor at a time and tests direct children only, this time with an exact,
        // case-sensitive comparison.
        for (VnSgNode* a = pParent; a; a = a->GetParent())
            for (VnSgNode* c = a->GetFirstChild(); c; c = c->GetNextSibling())
                if (std::strcmp(c->GetTagOrNoTag(), pcTag) == 0) return c;
    }
    VnLuaScriptManager::ReportScriptError("FindNodeByTag error: failed to find node by tag: %s (%s)\n", pcTag,
                                          pThis->GetNameOrNoName());
    return nullptr;
}

VnSgNode* GetAncestorEntity(VnSgNode* pThis)
{
    // The search starts at the parent, so an entity does not find itself. When the type is not
    // registered the loop does not start, and unlike in FindNearest a failure is returned as null
    // without a report.
    const VnTypeRecord* pType = FindTypeNamed("VnSgEntityNode");
    for (VnSgNode* a = pThis->GetParent(); a && pType; a = a->GetParent())
        if (IsOfType(a, pType)) return a;
    return nullptr;
}

void SetNodeParent(VnSgNode* pThis, VnSgNode* pNewParent)
{
    // A node moved below itself would make a loop of the tree.
    for (VnSgNode* a = pNewParent; a; a = a->GetParent()) {
        // The walk begins at the new parent itself, so making a node its own parent is refused
        // too. The tree is still untouched at this point.
        if (a == pThis) {
            VnLuaScriptManager::ReportScriptError("SetNodeParent error: %s cannot go below itself (%s)\n",
                                                  pThis->GetNameOrNoName(), pNewParent->GetNameOrNoName());
            return;
        }
    }
    // Between Unlink and AddChildFirst the node has no parent to hold it, so this reference keeps
    // it alive until the new parent has taken it.
    VnTNodeRef<VnSgNode> hold(pThis);
    pThis->Unlink(0, 1);
    pNewParent->AddChildFirst(pThis);
}

VnSgNode* FindChildNodeByPartialName(VnSgNode* pThis, const char* pcText)
{
    if (pcText && *pcText) {
        // Only direct children are searched, and the first whose name contains the text wins,
        // whatever its case: "door" finds "FrontDoor_01". An empty text would match any name, so
        // it is refused above.
        for (VnSgNode* c = pThis->GetFirstChild(); c; c = c->GetNextSibling())
            if (strcasestr(c->GetNameOrNoName(), pcText)) return c;
    }
    VnLuaScriptManager::ReportScriptError("FindChildNodeByPartialName error: unable to find - %s\n", pcText);
    return nullptr;
}

// --- other classes ---

VnScriptVector GetWorldPosition(VnSgTransformNode* pNode)
{
    // The matrix is asked for at the current update index, and only its translation is copied out.
    // The script gets plain numbers that do not follow the node when it moves later.
    const VnMatrix44& world = pNode->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    return {world.vTran.x, world.vTran.y, world.vTran.z};
}

// Timelines hold at the pause time; other nodes ignore it.
void PauseAt(VnScriptThis<VnNodeBase> self, float fTime)
{
    if (VnSgTimelineNode* p = VnNodeAs<VnSgTimelineNode>(self.p)) p->PauseAt(fTime);
}
void ClearPause(VnScriptThis<VnNodeBase> self)
{
    if (VnSgTimelineNode* p = VnNodeAs<VnSgTimelineNode>(self.p)) p->ClearPause();
}
// The camera becomes that of every player-view window.
void CutTo(VnNodeBase* pCamera)
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgCameraNode* p = VnNodeAs<VnSgCameraNode>(pCamera);
    // Without a window manager, or when the node is not a camera, the call does nothing and
    // reports nothing.
    if (pWindows && p) pWindows->SetPlayerViewCamera(p);
}

// A stream's length; any other node raises the wrapper's error for `this`.
float GetDuration(VnScriptConstThis<VnDefAnimStreamNode> self) { return self->m_fDuration; }

void SetInteractableCallback(VnScriptThis<VnNodeBase> self, VnSgLuaScriptNode* pScript, const char* pcFunction)
{
    if (auto* p = VnNodeAs<VnSgInteractableNode>(self.p)) p->SetCallback(pScript, pcFunction);
}
// The collectables manager's "Add": the collectable item is picked up.
void AddCollectable(VnScriptThis<VnNodeBase> self, VnSgNode* pItem)
{
    auto* pManager = VnNodeAs<VnAdventureGame_CollectablesManager>(self.p);
    auto* pCollectable = VnNodeAs<VnSgCollectableItemNode>(pItem);
    // Both casts have to succeed. A wrong manager or an item that is not a collectable is ignored
    // without a report.
    if (pManager && pCollectable) pManager->Add(pCollectable);
}
// The items the actor carries and the item node's ID; null without either.
VnAdventureGame_InventoryItems* ActorItems(VnNodeBase* pSelf)
{
    // Each step may end in null: the node is not an actor, or the actor has no inventory. The
    // result points into the actor's own inventory, so it is for use within the call and not for
    // keeping.
    auto* pActor = VnNodeAs<VnSgActorNode>(pSelf);
    VnActorInventory* pRing = pActor ? pActor->GetInventory() : nullptr;
    return pRing ? &pRing->GetItems() : nullptr;
}
const char* ItemId(VnSgNode* pItem)
{
    auto* p = VnNodeAs<VnSgInventoryItemNode>(pItem);
    // The pointer refers to the name stored in the item node and is valid only as long as that
    // node and its name stay unchanged.
    return p ? p->m_name.GetCStr() : nullptr;
}
void AddInventoryItem(VnScriptThis<VnNodeBase> self, VnSgNode* pItem)
{
    VnAdventureGame_InventoryItems* pItems = ActorItems(self.p);
    const char* pcId = ItemId(pItem);
    // One report covers every way to fail: self is no actor or has no inventory, pItem is no
    // inventory item, or Add refuses the ID. The arguments replace null by a text, since %s must
    // not be given a null pointer.
    if (pItems && pcId && pItems->Add(pcId)) return;
    VnLuaScriptManager::ReportScriptError(
        "Unable to add inventory item \"%s\" (%s); have you added the item with Drassel?\n", pcId ? pcId : "",
        pItem ? pItem->GetNameOrNoName() : "NoName");
}
void RemoveInventoryItem(VnScriptThis<VnNodeBase> self, VnSgNode* pItem)
{
    if (VnAdventureGame_InventoryItems* pItems = ActorItems(self.p)) pItems->Remove(pItems->Find(ItemId(pItem)));
}
// Actor members: any other node as `this` raises the wrapper's error.
bool IsInventoryItem(VnScriptConstThis<VnSgActorNode> self, VnSgNode* pItem)
{
    // Only read: the items are looked up through the actor, which is not changed.
    VnAdventureGame_InventoryItems* pItems = ActorItems(const_cast<VnSgActorNode*>(self.p));
    // Find gives an index, and a negative one means that the item is not carried. Index 0 is a
    // valid hit, hence the comparison with >= 0.
    return pItems && pItems->Find(ItemId(pItem)) >= 0;
}
bool IsUsingInventoryItem(VnScriptConstThis<VnSgActorNode> self, VnSgNode* pItem)
{
    VnAdventureGame_InventoryItems* pItems = ActorItems(const_cast<VnSgActorNode*>(self.p));
    return pItems && pItems->IsUsing(ItemId(pItem));
}
void AddActorInventoryMethods(lua_State* L)
{
    VnScriptRegisterFunction(L, -1, "AddInventoryItem", &AddInventoryItem);
    VnScriptRegisterFunction(L, -1, "RemoveInventoryItem", &RemoveInventoryItem);
    VnScriptRegisterFunction(L, -1, "IsInventoryItem", &IsInventoryItem);
    VnScriptRegisterFunction(L, -1, "IsUsingInventoryItem", &IsUsingInventoryItem);
}
void ScaleDownOff(VnScriptThis<VnNodeBase> self, VnSgTransformNode* pTarget)
{
    if (auto* p = VnNodeAs<VnSgInteractableNode>(self.p)) p->ScaleDownOff(pTarget);
}

void AddNodeBaseMethods(lua_State* L)
{
    // NodeGc is pushed as a plain C function because it reads the userdata from the stack itself.
    // lua_setfield pops it again, so the method table is back on top for the registrations below,
    // which all address it as -1.
    lua_pushcfunction(L, &NodeGc);
    lua_setfield(L, -2, "__gc");
    VnScriptRegisterFunction(L, -1, "__eq", &NodeEq);
    VnScriptRegisterFunction(L, -1, "IsEqual", &NodeEq);
    VnScriptRegisterFunction(L, -1, "GetName", &GetName);
    VnScriptRegisterFunction(L, -1, "GetTag", &GetTag);
    VnScriptRegisterFunction(L, -1, "TriggerAndWait", &TriggerAndWait);
    VnScriptRegisterFunction(L, -1, "Trigger", &Trigger);
    VnScriptRegisterFunction(L, -1, "StopTrigger", &StopTrigger);
    VnScriptRegisterFunction(L, -1, "Hide", &Hide);
    VnScriptRegisterFunction(L, -1, "Sleep", &Sleep);
    VnScriptRegisterFunction(L, -1, "Show", &Show);
    VnScriptRegisterFunction(L, -1, "Wake", &Wake);
    VnScriptRegisterFunction(L, -1, "IsShown", &IsShown);
    VnScriptRegisterFunction(L, -1, "IsAwake", &IsAwake);
    VnScriptRegisterFunction(L, -1, "SyncDataFromDef", &SyncDataFromDef);
    VnScriptRegisterFunction(L, -1, "SetAttr", &SetAttr);
    VnScriptRegisterFunction(L, -1, "SetAttrVector", &SetAttrVector);
    VnScriptRegisterFunction(L, -1, "SetAttrF2", &SetAttrF2);
    VnScriptRegisterFunction(L, -1, "SetAttrF3", &SetAttrF3);
    VnScriptRegisterFunction(L, -1, "SetAttrF4", &SetAttrF4);
    VnScriptRegisterFunction(L, -1, "SetAttrString", &SetAttrString);
    VnScriptRegisterFunction(L, -1, "DisableNode", &DisableNode);
    VnScriptRegisterFunction(L, -1, "EnableNode", &EnableNode);
    VnScriptRegisterFunction(L, -1, "ResetProjectBlindData", &ResetProjectBlindData);
}

void AddSceneNodeMethods(lua_State* L)
{
    VnScriptRegisterFunction(L, -1, "FindActor", &FindActor);
    VnScriptRegisterFunction(L, -1, "FindProp", &FindProp);
    VnScriptRegisterFunction(L, -1, "FindInventoryItem", &FindInventoryItem);
    VnScriptRegisterFunction(L, -1, "FindCollectableItem", &FindCollectableItem);
    VnScriptRegisterFunction(L, -1, "FindTransform", &FindTransform);
    VnScriptRegisterFunction(L, -1, "FindNodeByTag", &FindNodeByTagMethod);
    VnScriptRegisterFunction(L, -1, "GetAncestorEntity", &GetAncestorEntity);
    VnScriptRegisterFunction(L, -1, "SetNodeParent", &SetNodeParent);
    VnScriptRegisterFunction(L, -1, "FindChildNodeByPartialName", &FindChildNodeByPartialName);
}

// The classes that get a table, in the order in which the tables are built; base classes stand
// before the classes derived from them, such as VnSgPropNode before VnSgPropSharkNode. A name
// alone adds no methods: VnSgLuaScriptNode, for one, has no branch in BuildClassMethodTable and
// gets only what its parents contribute.
const char* const kClassOrder[] = {
    "VnNodeBase",
    "VnSgNode",
    "VnSgTransformNode",
    "VnSgLuaScriptNode",
    "VnSgActorNode",
    "Corvane_SgKrovalActorNode",
    "VnSgPropNode",
    "VnSgPropSharkNode",
    "VnSgPropVisEyeNode",
    "VnSgTimelineNode",
    "VnSgCameraNode",
    "VnDefAnimStreamNode",
    "VnSgInteractableNode",
    "VnAdventureGame_MiniGameManager",
    "VnAdventureGame_DecisionManager",
    "VnAdventureGame_OverlayManager",
    "VnAdventureGame_CollectablesManager",
    "VnAdventureGame_MenuManager",
};
} // namespace

void BuildClassMethodTable(lua_State* L, const VnTypeRecord* pType)
{
    // Adds the methods of this one type to the table on top of the stack and does not look at its
    // parents; the caller does that walk. A type without a branch adds nothing. A new bound class
    // needs both a branch here and an entry in kClassOrder.
    if (!pType) return;
    const char* pcName = pType->GetName();
    if (std::strcmp(pcName, "VnNodeBase") == 0) {
        AddNodeBaseMethods(L);
    } else if (std::strcmp(pcName, "VnSgNode") == 0) {
        AddSceneNodeMethods(L);
    } else if (std::strcmp(pcName, "VnSgTransformNode") == 0) {
        VnScriptRegisterFunction(L, -1, "GetWorldPosition", &GetWorldPosition);
    } else if (std::strcmp(pcName, "VnSgTimelineNode") == 0) {
        VnScriptRegisterFunction(L, -1, "PauseAt", &PauseAt);
        VnScriptRegisterFunction(L, -1, "ClearPause", &ClearPause);
    } else if (std::strcmp(pcName, "VnSgCameraNode") == 0) {
        VnScriptRegisterFunction(L, -1, "CutTo", &CutTo);
    } else if (std::strcmp(pcName, "VnDefAnimStreamNode") == 0) {
        VnScriptRegisterFunction(L, -1, "GetDuration", &GetDuration);
    } else if (std::strcmp(pcName, "VnSgInteractableNode") == 0) {
        VnScriptRegisterFunction(L, -1, "SetCallback", &SetInteractableCallback);
        VnScriptRegisterFunction(L, -1, "ScaleDownOff", &ScaleDownOff);
    } else if (std::strcmp(pcName, "VnAdventureGame_MiniGameManager") == 0) {
        VnScriptAddMiniGameManagerMethods(L);
    } else if (std::strcmp(pcName, "VnAdventureGame_CollectablesManager") == 0) {
        VnScriptRegisterFunction(L, -1, "Add", &AddCollectable);
    } else if (std::strcmp(pcName, "VnSgActorNode") == 0) {
        VnScriptAddActorMethods(L);
        AddActorInventoryMethods(L);
    } else if (std::strcmp(pcName, "Corvane_SgKrovalActorNode") == 0) {
        VnScriptAddKrovalMethods(L);
    } else if (std::strcmp(pcName, "VnSgPropNode") == 0) {
        VnScriptAddPropMethods(L);
    } else if (std::strcmp(pcName, "VnSgPropSharkNode") == 0) {
        VnScriptAddSharkMethods(L);
    } else if (std::strcmp(pcName, "VnSgPropVisEyeNode") == 0) {
        VnScriptAddVisEyeMethods(L);
    }
}

void RegisterClassMethodTables(lua_State* L, VnLuaScriptManager* pManager)
{
    for (const char* pcClass : kClassOrder) {
        const VnTypeRecord* pType = FindTypeNamed(pcClass);
        if (!pType) continue; // a class this program does not have
        lua_newtable(L);
        // The table becomes its own __index, so when it serves as the metatable of a userdata,
        // method lookups land in the same table. The copy is needed because lua_setfield pops the
        // value it stores.
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        // Own methods go in first, then those of each parent up to the root, all into one table. A
        // new method name should therefore be checked against the names that the parents register.
        for (const VnTypeRecord* p = pType; p; p = p->GetParent()) BuildClassMethodTable(L, p);
        SetTypeMethodTable(L, pManager, pType);
        // Runs after each class, not once at the end, so the tables set so far are resolved before
        // the next one is built.
        ResolveTypeMethodTables(pManager);
    }
}
