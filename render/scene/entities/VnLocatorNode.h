// Small definitions that come with exported scenes, owned by the entity
// manager: locators (named transforms that become VnSgLocatorNode instances),
// instance placeholders (their name says which definition to instance at their
// transform) and visibility-set definitions (a transform and one value read by
// the visibility-set code; they make no instance).
#pragma once

#include <cstdint>
#include <string>

#include "core/maths/VnMatrix44.h"
#include "core/object/VnChunkHeaderBase.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"

// Stored size of the three headers: the chunk-header base, two words, the matrix.
inline constexpr uint32_t VN_DEF_LOCATOR_HEADER_IMAGE_SIZE = 176;
// Base flag of a placeholder whose name resolved to a definition.
inline constexpr uint32_t VN_PLACEHOLDER_RESOLVED = 1u << 16;
// Ext flag on every node of an instance made from a placeholder.
inline constexpr uint32_t VN_EF_FROM_PLACEHOLDER = 1u << 19;

class VnSgLocatorNode;

class VnDefLocatorNode : public VnDefInstanceOf<VnSgLocatorNode, VnDefTransformNode>
{
    VN_DECLARE_TYPE(VnDefLocatorNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
};

// Editor command that moves a locator to the current camera.
inline constexpr uint32_t VN_LOCATOR_COMMAND_TO_CAMERA = 40;

class VnSgLocatorNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgLocatorNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Its world axes, a marker and its name and position.
    void DebugRender() override;
    // The argument points at a 32-bit command id.
    void OnEditorCommand(void* pArgument) override;
};

class VnDefInstanceNode : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefInstanceNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Instances the definition the placeholder's name names, renamed and placed
    // at the placeholder; null when the name names nothing.
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
};

class VnDefPvsNode : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefPvsNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Stays a definition: always a null reference.
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    uint32_t m_uiValue = 0;
};

// The record the three headers share: two words and the local matrix. For
// locators and placeholders the words are the transform flags and the animator
// channel; for visibility-set definitions the first is the value.
class VnDefLocatorHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnDefLocatorHeader)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int CreateDefNode() override;

    uint32_t m_uiWord0 = VN_DTF_INHERIT;
    int32_t m_iWord1 = -1;
    VnMatrix44 m_LocalMatrix = VnMatrix44::MakeIdentity();
};

class VnDefInstanceHeader : public VnDefLocatorHeader
{
    VN_DECLARE_TYPE(VnDefInstanceHeader)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int CreateDefNode() override;
};

class VnDefPvsHeader : public VnDefLocatorHeader
{
    VN_DECLARE_TYPE(VnDefPvsHeader)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int CreateDefNode() override;
};

// The definition name and instance name a placeholder's name gives: the leaf
// (after the last '/', '\\' or '|'), without every "VN_INSTANCE_", split at the
// last '_'. False when there is no '_' left.
bool VnSplitPlaceholderName(const char* pcName, std::string& definitionName, std::string& instanceName);
