// Owns the pop-up layer (the overlay screen), its timers (the save indicator
// stays at least 5 s, the objective notice 10 s of unpaused play), the table of
// tutorials, and the callback run when the title card ends. A game manager: the application makes the one
// instance from its type record, so that "Force_Letterbox" is read and written as a declared property; the front
// end steps it among the screens.
#pragma once

#include "core/containers/VnString.h"
#include "core/object/VnManagerBase.h"
#include "game/ui/overlays/VnAdventureGame_FactOverlays.h"
#include "game/ui/overlays/VnAdventureGame_Overlays.h"

struct VnAdventureGame_TutorialEntry
{
    VnString m_name; // upper case
    uint32_t m_uiTitle = 0;
    uint32_t m_auiHints[3] = {0, 0, 0};
    uint32_t m_auiImages[3] = {0, 0, 0};
    int32_t m_iPanels = 0;
};

class VnAdventureGame_OverlayManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnAdventureGame_OverlayManager)

public:
    static constexpr int PRIORITY = 10002;
    // The registration's manager slot (the typed instance is GetInstance).
    inline static VnManagerBase* ms_pManager = nullptr;
    static constexpr int TUTORIAL_COUNT = 8; // entries 0-6 filled, 7 empty
    static constexpr float SAVE_SECONDS = 5.0f;
    static constexpr float OBJECTIVE_SECONDS = 10.0f;

    VnAdventureGame_OverlayManager();
    ~VnAdventureGame_OverlayManager() override;
    VnAdventureGame_OverlayManager(const VnAdventureGame_OverlayManager&) = delete;
    VnAdventureGame_OverlayManager& operator=(const VnAdventureGame_OverlayManager&) = delete;
    // The first constructed while none lives (the application's, made from its type record, in the program).
    static VnAdventureGame_OverlayManager* GetInstance() { return ms_pInstance; }
    // Icon, category and "Force_Letterbox".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // As every game manager: its debug drawing is on.
    int OnInit() override;
    VnAdventureGame_Overlays& GetOverlays() { return m_overlays; }
    // The overlay screen of the manager, when one exists.
    static VnAdventureGame_Overlays* FindOverlays()
    {
        VnAdventureGame_OverlayManager* p = GetInstance();
        return p ? &p->m_overlays : nullptr;
    }
    VnAdventureGame_FactOverlays& GetFacts() { return m_facts; }
    const VnAdventureGame_FactOverlays& GetFacts() const { return m_facts; }

    // Per frame with the game clock's frame time.
    void Update() override;
    void Update(float fFrameSeconds);
    int Reset() override;

    void ShowMessage(uint32_t uiHeader, uint32_t uiDesc, uint32_t uiText);
    // A question with two answers (captions); the answer of an earlier one is forgotten, so that the asker reads
    // only this one's.
    void AskQuestion(uint32_t uiHeader, int iAnswer1, uint32_t uiDesc, uint32_t uiText, int iAnswer2);
    // Nothing when tutorials are off or the name (any case) is not in the table.
    bool ShowTutorial(const char* pcName);
    // A fact card of two text keys (hashed here); ignored while a front-end menu is current or a card is up.
    void ShowFact(const char* pcTitleKey, const char* pcDescriptionKey);
    void SetFade(bool bOn);
    void ShowTitles();
    // The script node's function runs once when the title card next shown has ended.
    void SetTitlesCallback(VnNodeBase* pScriptNode, const char* pcFunction);
    // A save began / its file is written.
    void BeginSave();
    void EndSave() { m_bSaveDone = 1; }
    // The notice with its 10 s timer restarted; only without letterbox and fade.
    void AddObjective(uint32_t uiText);
    void HideObjectivePopup();
    const VnAdventureGame_TutorialEntry& GetTutorial(int i) const { return m_Tutorials[i]; }

    // The pause menu or the collections screen is open: the objective timer waits.
    virtual bool IsGameMenuOpen() const;
    // Such a menu covers the overlay screen (bOn) or leaves it.
    static void CoverWithMenu(bool bOn);

    // The saving indicator is shown (from BeginSave until its fade has played out).
    bool IsSaveIndicatorOn() const { return m_bSaveIndicatorOn != 0; }
    // The profile's tutorial switch: tutorials are shown only while it is on.
    bool AreTutorialsOn() const { return m_bTutorialsOn != 0; }
    void SetTutorialsOn(bool bOn) { m_bTutorialsOn = bOn ? 1 : 0; }

    int m_bObjectiveTimerOn = 0;
    int m_bSaveDone = 0;
    int m_bMessagePending = 0;
    int m_bTitlesCallbackArmed = 0;
    float m_fSaveTimer = 0.0f;
    float m_fObjectiveTimer = 0.0f;
    uint32_t m_bForceLetterbox = 0; // "Force_Letterbox", the one declared property

    // Writes the manager's one property, "Force_Letterbox", by name as scripts set properties (the value truncated
    // to a whole number, non-zero is on); false for any other name, which is left alone.
    bool SetAttr(const char* pcName, float fValue);

private:
    int m_bSaveIndicatorOn = 0;
    int m_bTutorialsOn = 1;
    // Loads, forces closed under a front-end menu and steps the card pop-up.
    void UpdateFacts();
    static inline VnAdventureGame_OverlayManager* ms_pInstance = nullptr;
    VnAdventureGame_Overlays m_overlays;
    VnAdventureGame_FactOverlays m_facts;
    VnScriptCallback m_TitlesCallback;
    VnAdventureGame_TutorialEntry m_Tutorials[TUTORIAL_COUNT];
};
