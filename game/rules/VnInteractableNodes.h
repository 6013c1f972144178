// Interactables: a level author places one below the entity that shows an
// object the hero can examine, climb, push, pick up, jump on, talk to, use,
// read a fact from or collect. The definition (VnDefInteractableNode, VIAD)
// says what kind of interaction it offers and which authored messages it sends
// (by default a script function call on its children); the instance
// (VnSgInteractableNode, VIAS) says from where and how near it can be used,
// sends the messages, and shrinks its object away on request.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnMessage.h"
#include "core/scene/VnSgNode.h"
#include "game/actors/VnActorInteractable.h"
#include "game/actors/VnScriptCallback.h"
#include "logic/VnEventMessage.h"

class VnSgCameraNode;
class VnSgEntityNode;
class VnSgTransformNode;

// The interaction kind ("Interact_Type").
enum VnInteractType : uint32_t
{
    VN_INTERACT_NONE = 0,
    VN_INTERACT_EXAMINE = 1,
    VN_INTERACT_CLIMB = 2,
    VN_INTERACT_PUSH = 3,
    VN_INTERACT_PICK_UP = 4,
    VN_INTERACT_JUMP = 5,
    VN_INTERACT_TALK = 6,
    VN_INTERACT_USE = 7,
    VN_INTERACT_FACT = 8,
    VN_INTERACT_COLLECT = 9,
    VN_INTERACT_TYPE_COUNT = 10,
};

// The editor's names of the kinds, the script's "GetInteractType" texts and the HUD's key names, by kind.
extern const char* const g_apcInteractTypeNames[VN_INTERACT_TYPE_COUNT];
extern const char* const g_apcInteractTypeTexts[VN_INTERACT_TYPE_COUNT];
extern const char* const g_apcInteractHudKeys[VN_INTERACT_TYPE_COUNT];
// The script's text of a kind; "" for NONE and for a kind out of range.
const char* VnInteractTypeText(uint32_t uiType);

class VnDefInteractableNode : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefInteractableNode)

public:
    VnDefInteractableNode();
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Message names stored from the chosen indices, then the base write.
    int WriteAttributes(VnAttribute* pElement, int iMode) override;
    // The base read, then both messages resolved from their names; a kind out of range becomes NONE.
    int ReadAttributes(VnAttribute* pElement) override;
    void RefreshAttributes() override;
    // An instance with the messages' texts and recipients and "OnlyGlowTopEntity" copied.
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    uint32_t m_uiInteractType = VN_INTERACT_USE;
    VnEventMessageDesc m_interactMessage;
    VnEventMessageDesc m_useMessage;
    VnVector4 m_vHighlightColour{0.0f, 0.2f, 0.8f, 1.0f};
    uint32_t m_uiOnlyGlowTopEntity = 0;
};

class VnSgInteractableNode : public VnSgNode, public VnActorInteractable
{
    VN_DECLARE_TYPE(VnSgInteractableNode)

public:
    // The node commands of the editor's "Test use" and "Test interact" buttons.
    enum : uint32_t
    {
        COMMAND_USE = 0,
        COMMAND_INTERACT = 1,
    };
    static constexpr float SCALE_DOWN_SECONDS = 0.5f;
    // The reach a "Distance" of 0 or less stands for (squared: 6.25).
    static constexpr float DEFAULT_REACH = 2.5f;

    VnSgInteractableNode();
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // The base read; a stored "Distance" of exactly 5.0 reads as -1.0.
    int ReadAttributes(VnAttribute* pElement) override;
    // Finds the entity, then the focus frame.
    void OnPostLoad() override;
    // The focus frame and the scale-down.
    void Update() override;
    // "FOV" wrapped into 0..360, then the focus frame.
    void OnChanged(VnNodeBase* pSource) override;
    // The two editor commands (while the game clock runs); the rest to the scene node.
    void OnMessage(VnMessage& message) override;
    // No scale-down, the callback node released (its name kept), then the base reset.
    int Reset() override;
    void Cleanup() override;
    void DebugRender() override;

    // --- messages ---
    void SendInteractMessage() override;
    void SendUseMessage();
    const VnDefInteractableNode* GetInteractableDefinition() const;
    // The definition's kind; NONE without a definition.
    uint32_t GetInteractType() const;

    // --- what it answers the actor that is offered it (VnActorInteractable) ---
    bool HasInteractMessage() const override;
    // Its world position.
    VnVector4 GetFocusPoint() const override;
    VnNodeBase* GetGlowOverrideEntity() const override { return m_glowShapeOverride.Get(); }
    bool IsOnlyGlowTopEntity() const override { return m_uiOnlyGlowTopEntity != 0; }
    bool GetHighlightColour(VnVector4& out) const override;
    int GetPromptInteractType() const override;
    VnVector4 GetLookAtOffset() const override;

    // --- the tests, each with the actor's transform's world matrix (current frame buffer) ---
    bool IsActorInFieldOfView(const VnMatrix44& actor) const;
    bool IsActorInReach(const VnMatrix44& actor) const;
    bool IsAheadOfActor(const VnMatrix44& actor) const;
    // The cursor (0 to 1000 across the window on both axes) strictly inside the
    // screen rectangle of the entity's world box seen by the camera; corners
    // behind the camera make it no hit.
    bool IsUnderCursor(const VnSgCameraNode* pCamera, float fCursorX, float fCursorY) const;

    // --- the frame the tests use ---
    // Rebuilt from the entity's world matrix and box; nothing without an entity.
    void UpdateFocusFrame();
    // The interactable's world frame: the focus frame times the entity's world matrix.
    VnMatrix44 GetWorldFrame() const;
    VnVector4 GetWorldPosition() const { return GetWorldFrame().vTran; }
    VnSgEntityNode* GetEntity() const;
    // Looks up the nearest entity ancestor (after loading or re-parenting).
    void FindEntity();

    // --- the scale-down ("ScaleDownOff") and the callback ---
    void ScaleDownOff(VnSgTransformNode* pTarget);
    // One step of fFrameSeconds; the object is hidden and the callback fired at the end.
    void StepScaleDown(float fFrameSeconds);
    bool IsScalingDown() const { return m_fScaleSecondsLeft != 0.0f; }
    void SetCallback(VnNodeBase* pScriptNode, const char* pcFunction);
    void FireCallback();

    // --- properties ---
    float m_fFOV = 360.0f;
    float m_fFOVAngle = 0.0f;
    float m_fDistance = -1.0f;
    float m_fHeight = 2.0f;
    VnVector4 m_vTranslation{0.0f, 0.0f, 0.0f, 0.0f};
    VnEventMessageTarget m_interactTarget;
    VnEventMessageTarget m_useTarget;
    uint32_t m_uiOnlyGlowTopEntity = 0;
    VnNodeRef m_glowShapeOverride;
    VnVector4 m_vLookAtOffset{0.0f, 0.0f, 0.0f, 0.0f};

private:
    VnMessage m_testUse;
    VnMessage m_testInteract;
    VnNodeRef m_entity;
    VnMatrix44 m_focusFrame = VnMatrix44::MakeIdentity();
    float m_fScaleSecondsLeft = 0.0f;
    VnVector4 m_vScaleTarget{0.0f, 0.0f, 0.0f, 0.0f};
    VnMatrix44 m_savedLocal = VnMatrix44::MakeIdentity();
    VnScriptCallback m_callback;
};
