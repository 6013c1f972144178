// The event node pair: a definition that keeps an authored message and an
// instance that sends it each time it is triggered. Event nodes have no
// duration and no per-frame work; they live in the timeline manager's lists.
#pragma once

#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgNode.h"
#include "logic/VnEventMessage.h"

class VnDefEventNode : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefEventNode)

public:
    // Editor menu ("Add Event") and the message's attributes.
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // The names from the indices, then the attributes.
    int WriteAttributes(VnAttribute* pElement, int iMode) override;
    // The attributes, then the handler and indices from the names.
    int ReadAttributes(VnAttribute* pElement) override;
    // Refills the "Message" and "MessageParam" choices.
    void RefreshAttributes() override;
    void OnChanged(VnNodeBase* pSource) override;
    // An event instance holding the definition's text and recipient.
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    VnEventMessageDesc m_desc;
};

class VnSgEventNode : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgEventNode)

public:
    // "MessageNumber", "MessageText", "Recipient".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    // Sets the run flags and sends the message once; 0 without a definition.
    int Trigger() override;

    // The node that set this event off (stands as the message's sender); one
    // Trigger uses it up.
    void SetSource(VnNodeBase* pSource) { m_source = pSource; }
    VnNodeBase* GetSource() const { return m_source.Get(); }

    VnEventMessageTarget m_target;

private:
    VnNodeRef m_source;
};
