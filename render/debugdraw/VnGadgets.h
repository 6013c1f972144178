// Editor gadgets: a ground grid with coloured half-axes and a box of given
// dimensions (run-time meshes drawn by the entity renderer through their
// instance VnSgGadNode), and a 3D text label drawn through the debug overlay.
// VnGadgetManager owns their types and makes the grid definition
// "GadTools_Grid" (disabled to start with) at start-up.
#pragma once

#include <cstdint>
#include <string>

#include "core/containers/VnString.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnManagerBase.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "render/scene/entities/VnDefRuntimeEntityNode.h"
#include "render/scene/entities/VnRenderNode.h"
#include "render/scene/entities/VnSgEntityNode.h"

// Extended flag of the grid's definition, resource and instances.
inline constexpr uint32_t VN_EF_GRID_GADGET = 0x1000u;
// Vertices of the grid mesh: 308 lines.
inline constexpr uint32_t VN_GRID_VERTICES = 616;

class VnGadgetManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnGadgetManager)

public:
    ~VnGadgetManager() override;
    static VnManagerBase* ms_pInstance;
    static VnGadgetManager* GetInstance();

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Makes "GadTools_Grid" (disabled) and appends it to the definition list.
    int OnInit() override;
    void Cleanup() override;

    VnDefNode* GetGrid() const { return m_pGrid.Get(); }
    VnDefNode* GetController() const { return m_pController.Get(); }

private:
    VnTNodeRef<VnDefNode> m_pGrid;
    VnTNodeRef<VnDefNode> m_pController;
};

class VnSgGadNode : public VnSgEntityNode
{
    VN_DECLARE_TYPE(VnSgGadNode)

public:
    // No properties of its own; the icon "Icons/VnInstance.bmp".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
};

class VnDefGridNode : public VnDefRuntimeEntityNode
{
    VN_DECLARE_TYPE(VnDefGridNode)

public:
    // Builds the grid mesh.
    int OnInit() override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
};

class VnDefCube : public VnDefRuntimeEntityNode
{
    VN_DECLARE_TYPE(VnDefCube)

public:
    // "Dimensions"; the icon "Icons/VnEntityNode.bmp".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Builds the box; 0 (no mesh) when every dimension is 0.
    int OnInit() override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    float Dimensions[3] = {1.0f, 1.0f, 1.0f};
};

class VnSgControllerNode;

class VnDefControllerNode : public VnDefInstanceOf<VnSgControllerNode, VnDefNode>
{
    VN_DECLARE_TYPE(VnDefControllerNode)
};

// Drives its parent render node with the keyboard, relative to the active
// camera, along the ground, and keeps it in the area it stands in.
class VnSgControllerNode : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgControllerNode)

public:
    // Keeps the parent under the active area holding it (white), or under the
    // default scene, tinted red, when no area holds it; then moves it.
    void Update() override;
    // The area part of the update, on the parent render node.
    void TrackArea(VnSgRenderNode* pNode);
    // The move of one frame for the held buttons (IsDown masks 1/2 forward
    // and back, 4/8 right and left, 32/16 up and down), before it is applied.
    static VnVector4 Move(uint32_t uiHeld, const VnVector4 aCameraAxes[3], float fSpeed);
    // Units per second: the overlay's default debug camera speed.
    float m_fMoveSpeed = 4.0f;
};

class VnDefLabel : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefLabel)

public:
    // "Label", the "Colour" group ("ColourRGB", "ColourA"), "Alignment", "fScale".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    VnString Label;
    VnVector4 Colour{1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t Alignment = 4; // "Centre"
    float fScale = 1.0f;
};

class VnSgLabel : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgLabel)

public:
    // "Prefix", "Override", "Postfix", "ColourMul", "ColourAdd", "fScaleMul".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Composes the text shown once, after creation or a reset.
    void Update() override;
    // Draws the text at the label's position through the overlay.
    void Render() override;
    int Reset() override;

    // The packed ARGB colour the label draws in.
    uint32_t GetDrawColour() const;
    const std::string& GetText() const { return m_Text; }

    VnString Prefix;
    VnString Override;
    VnString Postfix;
    VnVector4 ColourMul{1.0f, 1.0f, 1.0f, 1.0f};
    VnVector4 ColourAdd{0.0f, 0.0f, 0.0f, 0.0f};
    float fScaleMul = 1.0f;

private:
    std::string m_Text;
};

// The label escapes: backslash-n becomes a line feed, "0x" and two characters one byte.
std::string VnExpandLabelEscapes(const std::string& text);
