// A level node of the game manager's with one value kept in saved games
// ("Opened") and one kept only in authored files ("Colour"): what checkpoint
// tests and benchmarks save and load. A message with a text "opens" it and is
// kept (an interactable's child that a script would be). Registered by VnTestRegisterSavedThing
// (class id "TSTS", record name "I-VAGM-TSTS").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/scene/VnSgNode.h"

class VnTestSavedThing : public VnSgNode
{
    VN_DECLARE_TYPE(VnTestSavedThing)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void OnMessage(VnMessage& message) override;
    std::vector<std::string> m_messages;
    int32_t m_iOpened = 0;
    int32_t m_iColour = 0;
};

// Registers the type under the game manager (after the game rules' types).
void VnTestRegisterSavedThing();
