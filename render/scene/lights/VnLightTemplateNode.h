// Light templates place an existing light at a second spot of the scene: the
// instance finds the light instance the template names and, every frame, adds
// it to the light list of the render node that encloses the template, so one
// light lights several parts of a scene without being copied.
#pragma once

#include "core/containers/VnString.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnTemplate.h"

class VnDefLightTemplateNode : public VnDefTemplateNode
{
    VN_DECLARE_TYPE(VnDefLightTemplateNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // A VnSgLightTemplateNode that will look for the first instance (":0") of
    // the named light definition.
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
};

class VnSgLightTemplateNode : public VnSgTemplateNode
{
    VN_DECLARE_TYPE(VnSgLightTemplateNode)

public:
    // Finds the light (retried every frame until found) and appends it to the
    // enclosing render node's light list.
    void Update() override;

    VnString m_referenceName; // the light instance's name
};

class VnDefLightTemplateHeader : public VnDefTemplateHeader
{
    VN_DECLARE_TYPE(VnDefLightTemplateHeader)

public:
    int CreateDefNode() override;
};
