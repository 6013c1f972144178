// Dialogue decisions: a script adds up to four options (a text key to show and
// a function of a node to run) and starts the decision; the dialogue screen
// animates the answers in, the player picks one with the mouse, the pad or the
// keyboard's navigation and confirm, or at once with the keys 1 to 4; the
// answers animate away and only then is the chosen option's function run.
#pragma once

#include <cstdint>
#include <string>

#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "game/ui/screens/VnAdventureGame_TolvarBase.h"

class VnAdventureGame_DecisionUi : public VnAdventureGame_TolvarBase
{
public:
    static constexpr int OPTION_COUNT = 4;
    static constexpr uint8_t INPUT_DELAY_FRAMES = 30;

    VnAdventureGame_DecisionUi() = default;
    ~VnAdventureGame_DecisionUi() override;

    void Update() override;
    // Only in an act of a known episode: the package of that episode and the four buttons.
    void Setup() override;
    void Reset();
    void HideOptions();
    void Begin(int iCount, const uint32_t* puiTextHashes);
    void SetShown(int iShown);
    void AddEntry(uint32_t uiTextHash);
    void RemoveEntry(int iIndex);
    void HandleInput();

    uint8_t m_uiInputDelay = 0;
    int m_iPrevHighlight = -1;
    int m_iHighlight = -1;
    int m_iChosen = -1;
    int m_bChosen = 0;
    int m_bShown = 0;
    int m_bAnimating = 0;
    uint32_t m_uiValidCount = 0;
    struct Entry
    {
        uint32_t m_uiText = 0;
        int m_bValid = 0;
    } m_Entries[OPTION_COUNT];

private:
    void Pick(int iOption);
    float m_fLastCursorX = -1.0f;
    float m_fLastCursorY = -1.0f;
};

// A game manager: the application makes the one instance from its type record; the front end steps it.
class VnAdventureGame_DecisionManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnAdventureGame_DecisionManager)

public:
    static constexpr int PRIORITY = 200;
    // The registration's manager slot (the typed instance is GetInstance).
    inline static VnManagerBase* ms_pManager = nullptr;

    VnAdventureGame_DecisionManager();
    ~VnAdventureGame_DecisionManager() override;
    VnAdventureGame_DecisionManager(const VnAdventureGame_DecisionManager&) = delete;
    VnAdventureGame_DecisionManager& operator=(const VnAdventureGame_DecisionManager&) = delete;
    // The first constructed while none lives (the application's, made from its type record, in the program).
    static VnAdventureGame_DecisionManager* GetInstance() { return ms_pInstance; }
    // Icon and category; no properties.
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    // The script methods. A refusal changes nothing; false then, and GetRefusal says why in the words the script
    // host reports as a script error.
    bool AddOption(const char* pcOptionId, const char* pcTextKey, VnNodeBase* pTarget, const char* pcFunction);
    bool Start();
    // The message of the last refused call, "" after one that was taken.
    const char* GetRefusal() const { return m_pcRefusal; }

    void Update() override;
    int Reset() override;

    bool IsStarted() const { return m_bStarted != 0; }
    int GetOptionCount() const { return m_uiOptionCount; }
    VnAdventureGame_DecisionUi& GetUi() { return m_ui; }

    struct Option
    {
        // Counted: a node deleted while the decision runs must not be called afterwards.
        VnNodeRef m_pTargetNode;
        std::string m_FunctionName;
    };

private:
    static inline VnAdventureGame_DecisionManager* ms_pInstance = nullptr;
    const char* m_pcRefusal = "";
    uint8_t m_uiOptionCount = 0;
    uint8_t m_bStarted = 0;
    uint32_t m_uiOptionTextHash[VnAdventureGame_DecisionUi::OPTION_COUNT] = {};
    Option m_Options[VnAdventureGame_DecisionUi::OPTION_COUNT];
    VnAdventureGame_DecisionUi m_ui;
};
