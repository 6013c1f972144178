// Templates: authored data places a copy of a definition that lives elsewhere
// (in a library of definitions kept by some manager) under another name, flags,
// tag or transform. With the duplicate mode on, instancing a template instances
// the referenced definition in its place, applies the chosen overrides and
// instances the template's own children under the copy; with it off the
// template instances as an inert placeholder.
//
// VnTemplateManager owns the types; VnDefTemplateHeader makes template
// definitions from binary node files.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/object/VnChunkHeaderBase.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgNode.h"
#include "core/scene/VnSgTransformNode.h"

// Bits of m_bFlags. The transform template has the transform override at bit 3
// and moves the tag override to bit 4.
enum VnTemplateFlag : uint32_t
{
    VN_TEMPLATE_DUPLICATE = 1u << 0,            // "m_bDuplicateMode"
    VN_TEMPLATE_BASE_FLAGS_OVERWRITE = 1u << 1, // "m_bDuplicateModeBaseFlagsOverWrite"
    VN_TEMPLATE_NAME_OVERWRITE = 1u << 2,       // "m_bDuplicateModeNameOverWrite"
    VN_TEMPLATE_TAG_OVERWRITE = 1u << 3,        // "m_bDuplicateModeTagOverWrite" (plain template)
    VN_TEMPLATE_TRANSFORM_OVERWRITE = 1u << 3,  // "m_bDuplicateModeTransformOverWrite" (transform template)
    VN_TEMPLATE_TRANSFORM_TAG_OVERWRITE = 1u << 4,
};

// Stored sizes kept in the type records: the template header's image, and the
// bases' sizes plus the template fields (a text slot and a reference slot of 8
// bytes each, then the two words; the placeholders: the two slots).
constexpr uint32_t VN_DEF_TEMPLATE_HEADER_IMAGE_SIZE = 120;
constexpr uint32_t VN_DEF_TEMPLATE_NODE_IMAGE_SIZE = VN_DEF_NODE_IMAGE_SIZE + 24;
constexpr uint32_t VN_DEF_TEMPLATE_TRANSFORM_NODE_IMAGE_SIZE = VN_DEF_TRANSFORM_NODE_IMAGE_SIZE + 24;
constexpr uint32_t VN_SG_TEMPLATE_NODE_OBJECT_SIZE = VN_SG_NODE_OBJECT_SIZE + 16;
constexpr uint32_t VN_SG_TEMPLATE_TRANSFORM_NODE_OBJECT_SIZE = VN_SG_TRANSFORM_NODE_OBJECT_SIZE + 16;

class VnTemplateManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnTemplateManager)

public:
    // Icon, category, option words and the "Add Template ..." menu
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    inline static VnManagerBase* ms_pInstance = nullptr;
};

// What both template definitions share: the reference by name, the manager's
// class id and the flag word, and the copy with its overrides.
struct VnTemplateData
{
    VnString m_TemplateNodeName;
    VnNodeRef m_cached; // filled on the first duplicate-mode instancing
    uint32_t m_uiTemplateManagerTypeId = 0;
    uint32_t m_bFlags = 0;
};

class VnDefTemplateNode : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefTemplateNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // A manager node given here becomes the template's manager (its class id).
    void AssignNode(VnNodeBase* pNode) override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    VnTemplateData m_template;
};

class VnDefTemplateTransformNode : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefTemplateTransformNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void AssignNode(VnNodeBase* pNode) override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    VnTemplateData m_template;
};

// The placeholders a template instances as while its duplicate mode is off.
class VnSgTemplateNode : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgTemplateNode)

public:
    VnNodeRef m_reference;
};

class VnSgTemplateTransformNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgTemplateTransformNode)

public:
    VnNodeRef m_reference;
};

class VnDefTemplateHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnDefTemplateHeader)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Makes a plain template definition (never duplicating: its flag word is 0).
    int CreateDefNode() override;

    VnClassId m_cTemplateManagerId = 0;
    VnString m_templateName;
};

// The name a duplicated instance gets from its template: the template's name,
// ':' and everything after the last ':' of the instance's own name (its last
// character when it has no ':'), cut to fit 255 characters.
void VnMakeTemplateInstanceName(const char* pcTemplateName, const char* pcInstanceName, char* pcOut, size_t uiOutSize);
