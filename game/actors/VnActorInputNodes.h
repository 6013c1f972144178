// The third-person input control node pair: VnDefThirdPersonInputControlNode
// (class id VICD) holds the binding table of five slots of 23 entries (keys,
// mouse and pad bound to movement, camera turn and eight buttons);
// VnSgThirdPersonInputControlNode (VICS), a child of the player's actor, reads
// the devices each frame into the actor's control record: a camera-relative
// move direction on the ground, a camera turn and the buttons.
#pragma once

#include <cstdint>

#include "core/log/VnLog.h"
#include "core/object/VnDefNode.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnSgNode.h"
#include "game/actors/VnActorRecords.h"

class VnInputDevice;

// One entry of the binding table.
struct VnInputBinding
{
    uint32_t m_uiDeviceKind = 0; // 0 none, 1 mouse, 2 keyboard, 3 game pad
    int32_t m_iCode = -1;        // key code, button mask or analog channel; -1 unbound
    uint32_t m_uiAnalog = 0;     // 1: read the channel as an axis
    float m_fScaleX = 0.0f;
    float m_fScaleY = 0.0f;
};

constexpr int VN_INPUT_BINDING_SLOTS = 5;
constexpr int VN_INPUT_BINDING_ENTRIES = 23;
// A slot's entries: movement from 0 to 5, the camera's turn from 6 to 11, then
// the eight buttons, button k (a VnActorButton) at VN_INPUT_ENTRY_BUTTONS + k.
constexpr int VN_INPUT_ENTRY_CAMERA = 6;
constexpr int VN_INPUT_ENTRY_BUTTONS = 12;
constexpr int VN_INPUT_BUTTON_COUNT = 8;
constexpr int VnInputButtonEntry(int iButton) { return VN_INPUT_ENTRY_BUTTONS + iButton; }
static_assert(VnInputButtonEntry(VN_INPUT_BUTTON_COUNT) <= VN_INPUT_BINDING_ENTRIES);

class VnSgThirdPersonInputControlNode;

class VnDefThirdPersonInputControlNode : public VnDefInstanceOf<VnSgThirdPersonInputControlNode, VnDefNode>
{
    VN_DECLARE_TYPE(VnDefThirdPersonInputControlNode)

public:
    // The default bindings; the invert options and the two display words as they stand now.
    VnDefThirdPersonInputControlNode();
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    VnInputBinding m_aBindings[VN_INPUT_BINDING_SLOTS][VN_INPUT_BINDING_ENTRIES];
};

class VnSgThirdPersonInputControlNode : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgThirdPersonInputControlNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // The default camera's fields of view become 65 degrees.
    int OnInit() override;
    // Buttons, camera input and movement into the record, handed to the parent actor.
    void Update() override;

    // The device of a kind (1 mouse, 2 keyboard, 3 the pad "ComboTest"), or null.
    VnInputDevice* GetDevice(uint32_t uiKind);

    float m_fMouseDirectionMul = 0.05f;
    float m_fKeyDirectionMul = 1.0f;
    float m_fGamePadDirectionMul = 2.0f;
    float m_fKeyboardRamp = 0.0f;
    uint32_t ComboTest = 0;
    uint32_t m_auiCamInvertY[7] = {};
    uint32_t m_auiCamInvertX[7] = {};
    VnActorControlInput m_ControlInput;

private:
    // (scale X, scale Y) x the entry's value; false when it reads nothing.
    bool ReadEntry(const VnInputBinding& entry, float& x, float& y);
    void ReadButtons(const VnDefThirdPersonInputControlNode& definition);
    void ReadCamera(const VnDefThirdPersonInputControlNode& definition);
    void ReadMovement(const VnDefThirdPersonInputControlNode& definition);
    VnLogOnce m_refusals;
};
