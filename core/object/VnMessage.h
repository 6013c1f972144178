// Messages between nodes: a target node or a handler, a kind, an id, a flag bit,
// a 32-bit parameter and an optional text. The message word packs the flag
// (bit 0), the id (bits 1-15) and the kind (bits 16-31).
#pragma once

#include <cstdint>

#include "core/VnBase.h"
#include "core/containers/VnString.h"

class VnNodeBase;
class VnMessageHandlerBase;

// What a message means to the node that receives it.
enum VnMessageKind : uint32_t
{
    VN_MSG_NONE = 0,
    VN_MSG_EDITOR_MENU = 1,  // a command of an editor menu
    VN_MSG_SET_FLAGS = 2,    // with the flag bit: OR the parameter into m_uiBaseFlags
    VN_MSG_CLEAR_FLAGS = 3,  // with the flag bit: clear the parameter's bits
    VN_MSG_NODE_COMMAND = 4, // the id is a VnNodeCommand
    VN_MSG_STRING_EVENT = 5, // a text event
};

// Ids of kind-4 messages (the node classes' buttons send them with the flag bit).
enum VnNodeCommand : uint32_t
{
    VN_CMD_PREVIEW = 2,
    VN_CMD_STOP = 3,
    VN_CMD_GOTO_DEFINITION = 4,
    VN_CMD_COMMIT_BASE_FLAGS = 5,
    VN_CMD_COMMIT_TRANSFORM = 6,
    VN_CMD_COMMIT_FULL_STATE = 7,
    VN_CMD_TRIGGER = 9,
    VN_CMD_STOP_TRIGGER = 10,
    VN_CMD_SYNCHRONISE_INSTANCES = 18,
    VN_CMD_RESET = 19,
    VN_CMD_CONNECT = 20,
    VN_CMD_SYNC_DATA_FROM_DEF = 23,
};

// Builds a message word.
constexpr uint32_t VnMakeMessageWord(uint32_t uiKind, uint32_t uiId, uint32_t uiFlag)
{
    return (uiKind << 16) | ((uiId & 0x7FFFu) << 1) | (uiFlag & 1u);
}

class VnMessage
{
public:
    VnMessage() = default;
    VnMessage(uint32_t uiFlag, uint32_t uiKind, uint32_t uiId, uint32_t uiParameter = 0);
    // Copies take counted references to the target and sender.
    VnMessage(const VnMessage& other);
    VnMessage& operator=(const VnMessage& other);
    ~VnMessage();

    // Copies every field; the target and sender are taken counted, the old ones released.
    void CopyFrom(const VnMessage& other);
    // Drops the references and clears every field.
    void Clear();

    // Delivers through the application's message manager; 0 when there is none.
    int Send();

    // Time stamp: whole seconds and the fraction of a second. When posting, the
    // fraction is the delay added to the stamp; a negative fraction means "at once".
    uint32_t GetSeconds() const { return m_uiSeconds; }
    float GetFraction() const { return m_fFraction; }
    void SetTime(uint32_t uiSeconds, float fFraction)
    {
        m_uiSeconds = uiSeconds;
        m_fFraction = fFraction;
    }

    // Counted: storing takes a reference, replacing or clearing drops one.
    VnNodeBase* GetTarget() const { return m_pTarget; }
    void SetTarget(VnNodeBase* pNode);
    VnNodeBase* GetSender() const { return m_pSender; }
    void SetSender(VnNodeBase* pNode);

    // Not counted: handlers live as long as the manager that owns them.
    VnMessageHandlerBase* GetHandler() const { return m_pHandler; }
    void SetHandler(VnMessageHandlerBase* pHandler) { m_pHandler = pHandler; }

    uint32_t GetWord() const { return m_uiWord; }
    void SetWord(uint32_t uiWord) { m_uiWord = uiWord; }
    void SetWord(uint32_t uiFlag, uint32_t uiKind, uint32_t uiId)
    {
        m_uiWord = VnMakeMessageWord(uiKind, uiId, uiFlag);
    }
    uint32_t GetFlag() const { return m_uiWord & 1u; }
    uint32_t GetId() const { return (m_uiWord >> 1) & 0x7FFFu; }
    uint32_t GetKind() const { return m_uiWord >> 16; }

    uint32_t GetParameter() const { return m_uiParameter; }
    void SetParameter(uint32_t uiParameter) { m_uiParameter = uiParameter; }

    const VnString& GetText() const { return m_text; }
    void SetText(const VnString& text) { m_text = text; }
    void SetText(const char* pcText) { m_text = pcText; }

    // Two words that travel with the message; cleared with it.
    uint32_t GetUserWord(int i) const { return m_auiUser[i & 1]; }
    void SetUserWord(int i, uint32_t uiValue) { m_auiUser[i & 1] = uiValue; }

private:
    uint32_t m_uiSeconds = 0;
    float m_fFraction = 0.0f;
    VnNodeBase* m_pTarget = nullptr; // counted
    VnNodeBase* m_pSender = nullptr; // counted
    VnMessageHandlerBase* m_pHandler = nullptr;
    uint32_t m_auiUser[2] = {0, 0};
    uint32_t m_uiWord = 0;
    uint32_t m_uiParameter = 0;
    VnString m_text;
};
