// The keypad game: a lock panel of nine buttons flashes a code one button at a
// time; the player repeats it, the digits appearing on the display. A wrong
// press fails at once; after the last code the lock opens.
#pragma once

#include <vector>

#include "game/minigames/VnAdventureGame_MiniGameBase.h"
#include "game/ui/overlays/VnAdventureGame_Overlays.h"

class Halvix_MiniPanel : public VnAdventureGame_MiniGameBase
{
public:
    static constexpr int kKind = 6; // its place in VnMiniGames (game/minigames/VnMiniGames.h)
    static constexpr const char* kScriptClass = "Halvix_MiniPanel";
    static constexpr const char* kScriptGetter = "GetPanelMiniGame";
    static constexpr int BUTTON_COUNT = 9;
    // The display holds 1023 characters: longer codes are cut to that.
    static constexpr int MAX_SEQUENCE_LENGTH = 1023;

    Halvix_MiniPanel();

    void Update() override;
    void Setup() override;
    void ShowOpening() override;
    void UpdateRunning() override;
    void UpdateFinishing() override;
    void UpdateResult() override;
    void OnSelect(int iIndex) override;
    void OnDeselect(int iIndex) override;
    void OnButton(int iIndex) override;
    void Start() override;
    void RunningTick() override;

    void NewSequence();
    void ShowNextDigit();

    int GetSequenceLength() const { return m_uiSequenceLength; }
    // A code of no digits would be renewed every frame and never end: 1 at least.
    void SetSequenceLength(int i)
    {
        m_uiSequenceLength = i < 1 ? 1 : (i > MAX_SEQUENCE_LENGTH ? MAX_SEQUENCE_LENGTH : i);
    }
    int GetNumSequences() const { return m_uiNumSequences; }
    void SetNumSequences(int i) { m_uiNumSequences = i; }
    const char* GetDisplay() const { return m_Display.Get(); }

    int m_uiPanelState = 0;
    int m_uiNumChoices = 9;
    int m_uiNumEntered = 0;
    int m_uiSequenceLength = 5;
    int m_uiSequencesLeft = 1;
    int m_uiNumSequences = 1;
    int m_uiNumShown = 0;
    std::vector<int> m_Code;
    VnStringGenerator m_Display;

    // Its script methods, bound by the script library (VnMiniGames.h).
    template <class TBind>
    static void BindScriptMethods(TBind& b)
    {
        using G = typename TBind::This;
        b.Add("GetSequenceLength", [](G g) { return g->GetSequenceLength(); });
        b.Add("SetSequenceLength", [](G g, int32_t i) {
            if ((i >= 1 && i <= MAX_SEQUENCE_LENGTH) || TBind::Refuse("SetSequenceLength", i)) g->SetSequenceLength(i);
        });
        b.Add("GetNumSequences", [](G g) { return g->GetNumSequences(); });
        b.Add("SetNumSequences", [](G g, int32_t i) {
            if (i >= 1 || TBind::Refuse("SetNumSequences", i)) g->SetNumSequences(i);
        });
    }

protected:
    void OnRunEnded() override;

private:
    // The game's sounds, by their index in its bank.
    static constexpr int SOUND_ACCESS = 65;
    static constexpr int SOUND_DENIED = 66;
    static constexpr int SOUND_PULSE01 = 67;
    static constexpr int SOUND_UNLOCK = 76;

    void AttachDisplay();
    void SetFieldsText(const char* pcKey);
};
