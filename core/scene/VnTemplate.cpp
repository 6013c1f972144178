/*
 * Lets one definition stand in for another when a scene is instanced. Both template definitions
 * hand their VnTemplateData to the same helpers for attributes, manager id and copying.
 * CreateInstance tests the duplicate bit: clear gives a placeholder, set runs Duplicate, which
 * guards against recursion, resolves the source by name, instances it, applies the overrides and
 * then instances the template's children under the copy. The guard's stack is per thread, while
 * the resolved source is cached in the template's data, so later copies skip the search.
 * Definitions from binary node files come in through the header's CreateDefNode.
 */
#include "core/scene/VnTemplate.h"

#include <cstdio>
#include <cstring>

#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnEditorMenu.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnDefInstanceOf.h"

namespace
{
constexpr const char* kTemplateIcon = "Icons/VnTemplateNode.bmp";
constexpr size_t kTemplateNameSize = 256;

// Templates being instanced on this thread: a template met again while it is
// being instanced (itself, or one in the copy's subtree) would recurse for ever.
thread_local const void* t_apInstancing[64];
thread_local int t_iInstancing = 0;

// Keeps a template on the thread's stack for the length of a scope. Guards nest, so the destructor
// just drops the top entry, and only if this guard pushed one: a refused guard must leave the
// entry of the outer guard in place.
class InstancingGuard
{
public:
    explicit InstancingGuard(const void* pTemplate)
    {
        for (int i = 0; i < t_iInstancing; ++i) {
            if (t_apInstancing[i] == pTemplate) return;
        }
        // A full stack refuses too, which bounds the nesting at 64 templates even when none
        // repeats.
        if (t_iInstancing == static_cast<int>(sizeof(t_apInstancing) / sizeof(t_apInstancing[0]))) return;
        t_apInstancing[t_iInstancing++] = pTemplate;
        m_bEntered = true;
    }
    ~InstancingGuard()
    {
        if (m_bEntered) --t_iInstancing;
    }
    bool Entered() const { return m_bEntered; }

private:
    bool m_bEntered = false;
};

void AddMenu(VnEditorMenu* pMenu)
{
    if (!pMenu) return;
    pMenu->AddItem("Add Template Node", 1, 1, 1, VN_CLASSID("VTED"));
    pMenu->AddItem("Add Template Transform Node", 1, 1, 1, VN_CLASSID("VTET"));
}

// Declares one entry per flag bit, all over the same word. Position i in the name list is bit i,
// so the order must follow VnTemplateFlag: the plain template stops after four names with the tag
// at bit 3 (mask 8), the transform template has the transform there and the tag at bit 4 (mask
// 16).
void DeclareTemplateAttributes(VnAttribute* pTable, VnTemplateData& data, bool bTransform)
{
    const uint32_t uiBit = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT;
    pTable->AddChild(VnAttributeDesc("m_uiTemplateManagerTypeId", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_READONLY),
                                     &data.m_uiTemplateManagerTypeId));
    pTable->AddChild(VnAttributeDesc("m_TemplateNodeName", VnAttributeType(VN_ATTR_STRING), &data.m_TemplateNodeName));
    const char* const apcBits[] = {"m_bDuplicateMode", "m_bDuplicateModeBaseFlagsOverWrite",
                                   "m_bDuplicateModeNameOverWrite",
                                   bTransform ? "m_bDuplicateModeTransformOverWrite" : "m_bDuplicateModeTagOverWrite",
                                   "m_bDuplicateModeTagOverWrite"};
    const int iBits = bTransform ? 5 : 4;
    for (int i = 0; i < iBits; ++i)
        pTable->AddChild(VnAttributeDesc(apcBits[i], VnAttributeType(uiBit), &data.m_bFlags, 1, i, 1u << i));
    pTable->AddChild(VnAttributeDesc("m_bFlags", VnAttributeType(VN_ATTR_UINT32), &data.m_bFlags));
}

// A null node, or one whose type does not derive from VnManagerBase, leaves the earlier id as it
// was.
void AssignManager(VnTemplateData& data, VnNodeBase* pNode)
{
    if (!pNode || !VnManagerBase::ms_pTypeRecord) return;
    const VnTypeRecord* pRecord = pNode->GetTypeRecord();
    if (pRecord && pRecord->DerivesFrom(VnManagerBase::ms_pTypeRecord))
        data.m_uiTemplateManagerTypeId = pRecord->GetClassId();
}

// Resolves the cached reference on first use; bAnywhere: without a manager of
// that class id the name is looked up in every manager.
VnDefNode* ResolveTemplate(VnTemplateData& data, bool bAnywhere)
{
    // While m_cached holds a node, the name and the manager id are not looked at again. A search
    // that finds nothing leaves it null, so the next call searches anew.
    if (!data.m_cached) {
        VnApplicationBase* pApp = VnGetApplication();
        VnNodeRef found;
        if (pApp) {
            if (VnManagerBase* pManager = pApp->FindManagerByClassId(data.m_uiTemplateManagerTypeId)) {
                // Once a manager with this id exists, the wider search below is not tried, even if
                // the name is not found here.
                pManager->FindDefNodeByName(found, data.m_TemplateNodeName.GetCStr());
            } else if (bAnywhere) {
                pApp->FindNodeByName(found, data.m_TemplateNodeName.GetCStr());
            }
        }
        data.m_cached = found.Get();
    }
    return data.m_cached ? VnNodeAs<VnDefNode>(data.m_cached.Get()) : nullptr;
}

// Instances the referenced definition and applies the overrides; null when the
// reference cannot be resolved or would recurse.
int Duplicate(VnDefNode& self, VnTemplateData& data, bool bTransform, VnTNodeRef<VnSgNode>& out, uint32_t uiKey,
              const char* pcName, VnSgNode* pParent, int iCreateChildren)
{
    // Cleared first, so that the early returns below leave the caller with null.
    out = nullptr;
    // Held until the function returns, so it also covers the template's own children, which are
    // instanced last.
    InstancingGuard guard(&self);
    if (!guard.Entered()) {
        VnLog("Template \"%s\" refers back to itself; it is not instanced again.", self.GetNameOrNoName());
        return 0;
    }
    // Only the plain template may fall back to searching every manager; the transform template
    // needs the one its id names.
    VnDefNode* pSource = ResolveTemplate(data, !bTransform);
    if (!pSource) return 0;

    // Holds the copy while the overrides are applied; out receives it only once the children are
    // in place.
    VnTNodeRef<VnSgNode> instance;
    pSource->CreateInstance(instance, uiKey, pcName, pParent, iCreateChildren);
    if (!instance) return 0;

    if (data.m_bFlags & VN_TEMPLATE_BASE_FLAGS_OVERWRITE) {
        instance->SetBaseFlags(self.GetBaseFlags());
        instance->CommitBaseFlags();
    }
    if (bTransform && (data.m_bFlags & VN_TEMPLATE_TRANSFORM_OVERWRITE)) {
        const VnMatrix44* pMatrix = self.GetLocalMatrix();
        // If either side has no local matrix the override is skipped and the copy is still
        // delivered.
        if (VnMatrix44* pLocal = instance->GetLocalMatrixForEdit(); pLocal && pMatrix) {
            *pLocal = *pMatrix;
            instance->CommitTransform();
        }
    }
    if (data.m_bFlags & VN_TEMPLATE_NAME_OVERWRITE) {
        char acName[kTemplateNameSize];
        // The copy's current name supplies the suffix, so it has to be read before SetName
        // replaces it.
        VnMakeTemplateInstanceName(self.GetNameOrNoName(), instance->GetNameOrNoName(), acName, sizeof(acName));
        instance->SetName(acName);
    }
    // Bit 3 is the tag override in one kind of template and the transform override in the other,
    // so the kind decides which bit to test.
    const uint32_t uiTagBit = bTransform ? VN_TEMPLATE_TRANSFORM_TAG_OVERWRITE : VN_TEMPLATE_TAG_OVERWRITE;
    if (data.m_bFlags & uiTagBit) instance->SetTag(self.GetTag());

    // The template's own children go under the copy; each child instance is
    // held by its parent's child link, so the temporary reference just goes.
    for (VnTNodeRef<VnDefNode> child(self.GetFirstChild()); child; child = child->GetNextSibling()) {
        VnTNodeRef<VnSgNode> childInstance;
        // The result is not tested: a child that yields no instance does not make the template
        // fail.
        child->CreateInstance(childInstance, 0, nullptr, instance, iCreateChildren);
    }
    out = instance.Get();
    return 1;
}
} // namespace

// Template "Lamp" with instance "Crate:12" gives "Lamp:12"; with "Crate7", which has no ':', it
// gives "Lamp:7". A null buffer or a size of 0 writes nothing; otherwise the result is terminated,
// cut if need be.
void VnMakeTemplateInstanceName(const char* pcTemplateName, const char* pcInstanceName, char* pcOut, size_t uiOutSize)
{
    if (!pcOut || uiOutSize == 0) return;
    if (!pcTemplateName) pcTemplateName = "NoName";
    // An empty name must be replaced as well: without a ':' the suffix starts at length - 1, which
    // would lie outside an empty string.
    if (!pcInstanceName || !*pcInstanceName) pcInstanceName = "NoName";
    const char* pcColon = std::strrchr(pcInstanceName, ':');
    const char* pcSuffix = pcColon ? pcColon + 1 : pcInstanceName + std::strlen(pcInstanceName) - 1;
    // The suffix tells the copies apart: the template's name gives way first.
    const size_t uiRoom = uiOutSize - 1;
    size_t uiSuffix = std::strlen(pcSuffix);
    // One character is kept for the ':'. A 6-byte buffer has room for 5: suffix "12" leaves 2 for
    // the template's name, so "Lamp" gives "La:12", while suffix "123456" is cut to 4 and leaves
    // none, giving ":1234".
    if (uiSuffix + 1 > uiRoom) uiSuffix = uiRoom > 0 ? uiRoom - 1 : 0;
    const size_t uiBase = uiRoom > uiSuffix + 1 ? uiRoom - uiSuffix - 1 : 0;
    std::snprintf(pcOut, uiOutSize, "%.*s:%.*s", static_cast<int>(uiBase), pcTemplateName, static_cast<int>(uiSuffix),
                  pcSuffix);
}

// ---------------------------------------------------------------------------

void VnTemplateManager::DeclareAttributes(VnAttribute*, VnEditorMenu* pMenu)
{
    if (!ms_pTypeRecord) return;
    ms_pTypeRecord->SetIcon(kTemplateIcon);
    ms_pTypeRecord->SetCategory("Core");
    ms_pTypeRecord->SetOption(1, 1);
    ms_pTypeRecord->SetOption(2, 0);
    // The items are added only when the menu passed in is the one of this type's own record.
    if (pMenu && pMenu == ms_pTypeRecord->GetEditorMenu()) AddMenu(pMenu);
}

void VnDefTemplateNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    if (ms_pTypeRecord) {
        ms_pTypeRecord->SetIcon(kTemplateIcon);
        ms_pTypeRecord->SetOption(1, 1);
        ms_pTypeRecord->SetOption(2, 0);
    }
    // The icon and options above belong to the type record and are set for whatever table is
    // passed; attributes and menu items are added only for this class's own table.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    DeclareTemplateAttributes(pTable, m_template, false);
    AddMenu(pMenu);
}

void VnDefTemplateNode::AssignNode(VnNodeBase* pNode) { AssignManager(m_template, pNode); }

// A placeholder always reports 1. With the duplicate bit set the call can return 0 with out null,
// when the reference does not resolve, recurses or yields no instance.
int VnDefTemplateNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                      int iCreateChildren)
{
    if (!(m_template.m_bFlags & VN_TEMPLATE_DUPLICATE)) {
        VnTNodeRef<VnSgTemplateNode> placeholder(new VnSgTemplateNode());
        InitInstance(placeholder, uiKey, pcName, pParent, iCreateChildren, 1);
        out = placeholder.Get();
        return 1;
    }
    return Duplicate(*this, m_template, false, out, uiKey, pcName, pParent, iCreateChildren);
}

void VnDefTemplateTransformNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    if (ms_pTypeRecord) {
        ms_pTypeRecord->SetIcon(kTemplateIcon);
        ms_pTypeRecord->SetOption(1, 1);
    }
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    // True selects the five-bit layout, which must match the true passed to Duplicate below, or
    // the editor's bits and the tested bits would differ.
    DeclareTemplateAttributes(pTable, m_template, true);
    AddMenu(pMenu);
}

void VnDefTemplateTransformNode::AssignNode(VnNodeBase* pNode) { AssignManager(m_template, pNode); }

int VnDefTemplateTransformNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                               VnSgNode* pParent, int iCreateChildren)
{
    if (!(m_template.m_bFlags & VN_TEMPLATE_DUPLICATE)) {
        // This placeholder is itself a transform node, unlike the plain template's.
        VnMakeInstance<VnSgTemplateTransformNode>(*this, out, uiKey, pcName, pParent, iCreateChildren);
        return 1;
    }
    return Duplicate(*this, m_template, true, out, uiKey, pcName, pParent, iCreateChildren);
}

void VnDefTemplateHeader::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(kTemplateIcon);
}

// Copies the header's fields into a new definition, registers and attaches it, then returns the
// result of OnLoaded, which runs last so that it sees the name, tag and template reference filled
// in.
int VnDefTemplateHeader::CreateDefNode()
{
    VnTNodeRef<VnDefTemplateNode> node(new VnDefTemplateNode());
    node->SetBaseFlags(m_uiBaseFlags);
    // Takes the header's flags except VN_EF_ENGINE_OWNED, and keeps the list, singleton and
    // persistent bits the new node already has, which a plain assignment would lose.
    node->SetExtFlags((m_uiExtFlags & ~VN_EF_ENGINE_OWNED) |
                      (node->GetExtFlags() & (VN_EF_IN_MANAGER_LIST | VN_EF_SINGLETON | VN_EF_PERSISTENT)));
    node->SetName(m_name.GetCStr());
    node->SetTag(m_tag.GetCStr());
    node->m_template.m_uiTemplateManagerTypeId = m_cTemplateManagerId;
    node->m_template.m_TemplateNodeName = m_templateName;
    // Without a template manager the node joins no manager's list here, but is still attached and
    // loaded.
    if (VnManagerBase* pManager = VnTemplateManager::ms_pInstance) pManager->AddDefNodeLast(node);
    AttachNode(node);
    return node->OnLoaded();
}
