/*
 * Turns the small records of an exported scene into definitions and, for placeholders, into
 * instances of other definitions. A header's CreateDefNode builds the definition through
 * MakeDefinition, copies the stored words and matrix into it and ends with OnLoaded. When a
 * placeholder is later asked for an instance, it splits its own name, finds the named definition
 * through the application and lets that definition make the node, which is then renamed, placed
 * and marked. Visibility-set definitions answer the same request with nothing. Locator instances
 * draw themselves as debug lines and text, and one editor command moves them to the current
 * camera.
 */
#include "render/scene/entities/VnLocatorNode.h"

#include <cstdio>
#include <cstring>

#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "render/scene/entities/VnEntityManager.h"

namespace
{
const char* const kLocatorIcon = "Icons/VnLocatorNode.bmp";

void SetLocatorIcon(VnTypeRecord* pRecord)
{
    if (!pRecord) return;
    pRecord->SetIcon(kLocatorIcon);
    pRecord->SetIcon2(kLocatorIcon);
}

// Builds the definition of one of the three headers' kinds with the header's
// flags, name and tag, in the entity manager's list, linked to the header.
template <class TDefinition>
VnTNodeRef<TDefinition> MakeDefinition(VnChunkHeaderBase& header)
{
    // The reference keeps the new definition alive while the caller fills it in. OnLoaded is left
    // to the caller, because the transform and words are copied after this returns and have to be
    // in place by then.
    VnTNodeRef<TDefinition> definition(new TDefinition());
    header.StartDefinition(*definition, VnEntityManager::ms_pInstance);
    return definition;
}

// Marks the node and then, depth first, each child's subtree. Siblings of the starting node are
// not touched, which matters because a new instance may be linked under a parent that has other
// children.
void MarkFromPlaceholder(VnSgNode* pNode)
{
    pNode->SetExtFlagBits(VN_EF_FROM_PLACEHOLDER);
    for (VnSgNode* pChild = pNode->GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        MarkFromPlaceholder(pChild);
    }
}
} // namespace

// "level/VN_INSTANCE_oak_tree_03" loses "level/" and then the prefix, so the instance is
// "oak_tree_03" and the definition "oak_tree". A null or empty name becomes "NoName", which has no
// '_' and returns false. On false the instance name is still filled in and the definition name is
// empty.
bool VnSplitPlaceholderName(const char* pcName, std::string& definitionName, std::string& instanceName)
{
    std::string leaf = (pcName && *pcName) ? pcName : "NoName";
    // A separator in the first character does not start a leaf.
    const size_t uiSeparator = leaf.find_last_of("/\\|");
    if (uiSeparator != std::string::npos && uiSeparator > 0) leaf.erase(0, uiSeparator + 1);
    static const char kPrefix[] = "VN_INSTANCE_";
    // The search restarts at the beginning after each removal, since closing the gap can form the
    // prefix anew. Each pass takes 12 characters away, so the loop ends.
    for (size_t uiAt = leaf.find(kPrefix); uiAt != std::string::npos; uiAt = leaf.find(kPrefix)) {
        leaf.erase(uiAt, sizeof(kPrefix) - 1);
    }
    instanceName = leaf;
    const size_t uiUnderscore = leaf.rfind('_');
    if (uiUnderscore == std::string::npos) {
        definitionName.clear();
        return false;
    }
    // True means that an underscore was found, not that the definition name has characters: "_01"
    // gives an empty one.
    definitionName = leaf.substr(0, uiUnderscore);
    return true;
}

// ---------------------------------------------------------------------------
// Locators

void VnDefLocatorNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) SetLocatorIcon(ms_pTypeRecord);
}

void VnSgLocatorNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) SetLocatorIcon(ms_pTypeRecord);
}

void VnSgLocatorNode::DebugRender()
{
    const VnMatrix44& world = GetUpdateWorldMatrix();
    const VnVector4& at = world.vTran;
    const VnVector4* apAxes[3] = {&world.vRowX, &world.vRowY, &world.vRowZ};
    static const uint32_t s_auiAxisColours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (uint32_t i = 0; i < 3; ++i) {
        // Each axis runs from the origin to the origin plus the unnormalised matrix row, so scale
        // shows as length: a row X of (2,0,0) at (10,0,5) draws a line to (12,0,5).
        const VnVector4 aLine[2] = {at, VnVector4(at.x + apAxes[i]->x, at.y + apAxes[i]->y, at.z + apAxes[i]->z, 0.0f)};
        VnSeams::DebugLines().DrawLineListColour(s_auiAxisColours[i], aLine, 2);
    }
    // The cast is needed where char is signed: 234 does not fit there, and braces reject a
    // narrowing constant.
    static const char s_acMarker[2] = {static_cast<char>(234), 0};
    VnOverlayServices& rOverlay = VnSeams::Overlay();
    rOverlay.DrawText3D(0xFFFFFFFFu, at, 0, s_acMarker, -1, 1);
    const char* pcLeaf = GetLeafName();
    char acText[300];
    // The label is drawn at the same point as the marker, and the leading newline moves it off
    // that line. snprintf cuts the text at 299 characters, so a very long name loses the position,
    // not the terminator.
    std::snprintf(acText, sizeof(acText), "\n%s:(%2.2f,%2.2f,%2.2f)", pcLeaf, static_cast<double>(at.x),
                  static_cast<double>(at.y), static_cast<double>(at.z));
    rOverlay.DrawText3D(0xFFFFFFFFu, at, 0, acText, -1, 1);
}

void VnSgLocatorNode::OnEditorCommand(void* pArgument)
{
    if (!pArgument || *static_cast<const uint32_t*>(pArgument) != VN_LOCATOR_COMMAND_TO_CAMERA) return;
    VnSgTransformNode* pCamera = VnSeams::Cameras().GetCurrentCamera();
    if (!pCamera) return;
    // A copy, because WorldToLocal converts the matrix in place. The conversion has to come before
    // the transform is taken over, as the node stores its place relative to its parent.
    VnMatrix44 place = pCamera->GetUpdateWorldMatrix();
    WorldToLocal(place);
    SetTranslateRotationFrom(place);
    OnChanged(nullptr);
}

// ---------------------------------------------------------------------------
// Instance placeholders

void VnDefInstanceNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) SetLocatorIcon(ms_pTypeRecord);
}

int VnDefInstanceNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                      int iCreateChildren)
{
    out = nullptr;
    std::string definitionName;
    std::string instanceName;
    const char* pcPlaceholder = GetName() ? GetName() : "NoName";
    // The raw name is passed, since the split does its own null handling; pcPlaceholder serves the
    // log lines.
    if (!VnSplitPlaceholderName(GetName(), definitionName, instanceName)) {
        VnLog("Placeholder \"%s\": its name gives no definition (no '_'); nothing is instanced.", pcPlaceholder);
        ClearBaseFlagBits(VN_PLACEHOLDER_RESOLVED);
        return 0;
    }
    VnApplicationBase* pApplication = VnGetApplication();
    VnNodeRef found;
    if (!pApplication || !pApplication->FindDefNodeByShortName(found, definitionName.c_str())) {
        VnLog("Placeholder \"%s\": no definition \"%s\"; nothing is instanced.", pcPlaceholder, definitionName.c_str());
        return 0;
    }
    auto* pDefinition = VnNodeAs<VnDefNode>(found.Get());
    // A placeholder naming itself (or another placeholder of its name) would instance forever.
    if (!pDefinition || pDefinition == this) return 0;
    VnTNodeRef<VnSgNode> instance;
    pDefinition->CreateInstance(instance, uiKey, pcName, pParent, iCreateChildren);
    if (!instance) return 0;
    // The definition was given the caller's pcName, so the name from the placeholder is set
    // afterwards to be the one that stays.
    instance->SetName(instanceName.c_str());
    // An instance that is not a transform node skips the placement but still counts as a success.
    if (auto* pTransform = VnNodeAs<VnSgTransformNode>(instance.Get())) {
        pTransform->ApplyDefinitionTransform(*this, m_iAnimatorControlChannelIndex);
    }
    MarkFromPlaceholder(instance);
    SetBaseFlagBits(VN_PLACEHOLDER_RESOLVED);
    out = instance.Get();
    return 1;
}

// ---------------------------------------------------------------------------
// Visibility-set definitions

void VnDefPvsNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) SetLocatorIcon(ms_pTypeRecord);
}

int VnDefPvsNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t, const char*, VnSgNode*, int)
{
    // Clearing the reference first means that one the caller passed in already filled does not
    // look like a new instance.
    out = nullptr;
    return 0;
}

// ---------------------------------------------------------------------------
// Headers

void VnDefLocatorHeader::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnChunkHeaderBase::DeclareAttributes(pTable, pMenu);
    // The two derived headers call this with their own table, so the test is what keeps this
    // type's icon from being set on their behalf.
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) SetLocatorIcon(ms_pTypeRecord);
}

int VnDefLocatorHeader::CreateDefNode()
{
    VnTNodeRef<VnDefLocatorNode> definition = MakeDefinition<VnDefLocatorNode>(*this);
    // Of the three kinds, this one alone writes the base flags again after StartDefinition.
    definition->SetBaseFlags(m_uiBaseFlags);
    definition->m_LocalToWorld = m_LocalMatrix;
    definition->m_uiVnDefTransformFlags = m_uiWord0;
    definition->m_iAnimatorControlChannelIndex = m_iWord1;
    return definition->OnLoaded();
}

void VnDefInstanceHeader::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefLocatorHeader::DeclareAttributes(pTable, pMenu);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) SetLocatorIcon(ms_pTypeRecord);
}

int VnDefInstanceHeader::CreateDefNode()
{
    VnTNodeRef<VnDefInstanceNode> definition = MakeDefinition<VnDefInstanceNode>(*this);
    definition->m_LocalToWorld = m_LocalMatrix;
    definition->m_uiVnDefTransformFlags = m_uiWord0;
    definition->m_iAnimatorControlChannelIndex = m_iWord1;
    return definition->OnLoaded();
}

void VnDefPvsHeader::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefLocatorHeader::DeclareAttributes(pTable, pMenu);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) SetLocatorIcon(ms_pTypeRecord);
}

int VnDefPvsHeader::CreateDefNode()
{
    VnTNodeRef<VnDefPvsNode> definition = MakeDefinition<VnDefPvsNode>(*this);
    definition->m_LocalToWorld = m_LocalMatrix;
    // Here the first word is a plain value and not transform flags, and the second word is not
    // read.
    definition->m_uiValue = m_uiWord0;
    return definition->OnLoaded();
}
