// The hacking game: glyphs stream along a track towards a target area; the
// player selects, on a panel of seven buttons, the one whose glyph and
// orientation match the glyph that is coming (pressing the selected button
// again turns it a quarter). A mismatch at the target costs a life; the last
// glyph's arrival with lives left wins.
#pragma once

#include <cstdint>
#include <vector>

#include "game/minigames/VnAdventureGame_MiniGameBase.h"

class Halvix_MiniHack : public VnAdventureGame_MiniGameBase
{
public:
    static constexpr int kKind = 5; // its place in VnMiniGames (game/minigames/VnMiniGames.h)
    static constexpr const char* kScriptClass = "Halvix_MiniHack";
    static constexpr const char* kScriptGetter = "GetHackingMiniGame";
    static constexpr int BUTTON_COUNT = 7;
    static constexpr int GLYPH_COUNT = 11;
    static constexpr int SLOT_COUNT = 7;
    static constexpr int PIP_LABELS = 20;

    struct Button
    {
        int m_uiGlyph = 0;
        int m_uiRotation = 0;
    };
    struct StreamSlot
    {
        int m_uiGlyph = 0;
        uint32_t m_uiElement = 0;
        int m_uiRotation = 0;
        float m_fProgress = 0.0f;
        float m_fSpeed = 0.005f;
        int m_bActive = 0;
    };

    Halvix_MiniHack();

    void Update() override;
    void Setup() override;
    void ShowOpening() override;
    void UpdateRunning() override;
    void UpdateFinishing() override;
    void Fail() override;
    void Succeed() override;
    void OnSelect(int iIndex) override;
    void OnButton(int iIndex) override;
    void Start() override;
    void Close() override;
    void RunningTick() override;

    // Draws the sequence: seven buttons in a random order per run of seven.
    void BuildSequence();

    // --- script parameters ---
    int GetNumLives() const { return m_iNumLives; }
    void SetNumLives(int i) { m_iNumLives = i; }
    int GetNumGlyphs() const { return m_iNumGlyphs; }
    // The percentage and the glyph gaps divide by it: below 1 is taken as 1. The sequence is built whole when the
    // game starts, so its length has a bound (a script's 2147483647 took minutes and gigabytes).
    static constexpr int MAX_GLYPHS = 1023;
    void SetNumGlyphs(int i) { m_iNumGlyphs = i < 1 ? 1 : (i > MAX_GLYPHS ? MAX_GLYPHS : i); }
    float GetMinDelay() const { return m_fMinDelay; }
    void SetMinDelay(float f) { m_fMinDelay = f; }
    float GetMaxDelay() const { return m_fMaxDelay; }
    void SetMaxDelay(float f) { m_fMaxDelay = f; }
    float GetGlyphSpeed() const { return m_fGlyphSpeed; }
    void SetGlyphSpeed(float f) { m_fGlyphSpeed = f; }

    Button m_aButtons[BUTTON_COUNT];
    StreamSlot m_aStream[SLOT_COUNT];
    int m_iNumLives = 1;
    int m_iNumStarted = 0;
    int m_iSelectedButton = -1;
    int m_iNumGlyphs = 4;
    float m_fGlyphSpeed = 0.125f;
    float m_fSpawnTimer = 0.0f;
    float m_fSpawnInterval = 0.0f;
    float m_fMaxDelay = 8.0f;
    float m_fMinDelay = 2.0f;
    float m_fPercent = 0.0f;
    float m_fShownPercent = 0.0f;
    int m_uiPipLabel = 0;
    std::vector<int> m_Sequence;

    // Its script methods, bound by the script library (VnMiniGames.h).
    template <class TBind>
    static void BindScriptMethods(TBind& b)
    {
        using G = typename TBind::This;
        b.Add("GetNumLives", [](G g) { return g->GetNumLives(); });
        b.Add("SetNumLives", [](G g, int32_t i) { g->SetNumLives(i); });
        b.Add("GetNumGlyphs", [](G g) { return g->GetNumGlyphs(); });
        b.Add("SetNumGlyphs", [](G g, int32_t i) {
            if ((i >= 1 && i <= MAX_GLYPHS) || TBind::Refuse("SetNumGlyphs", i)) g->SetNumGlyphs(i);
        });
        b.Add("GetMinDelay", [](G g) { return g->GetMinDelay(); });
        b.Add("SetMinDelay", [](G g, float f) {
            if (TBind::FloatIn("SetMinDelay", f, 0.0f, 3600.0f)) g->SetMinDelay(f);
        });
        b.Add("GetMaxDelay", [](G g) { return g->GetMaxDelay(); });
        b.Add("SetMaxDelay", [](G g, float f) {
            if (TBind::FloatIn("SetMaxDelay", f, 0.0f, 3600.0f)) g->SetMaxDelay(f);
        });
        b.Add("GetGlyphSpeed", [](G g) { return g->GetGlyphSpeed(); });
        b.Add("SetGlyphSpeed", [](G g, float f) {
            if (TBind::FloatIn("SetGlyphSpeed", f, 0.001f, 100.0f)) g->SetGlyphSpeed(f);
        });
    }

protected:
    void OnRunEnded() override;

private:
    // The game's sounds, by their index in its bank.
    static constexpr int SOUND_START = 57;
    static constexpr int SOUND_LOSE = 58;
    static constexpr int SOUND_MATCH = 59;
    static constexpr int SOUND_NO_MATCH = 60;
    static constexpr int SOUND_ROTATE = 61;
    static constexpr int SOUND_GLYPH_SELECT = 62;
    static constexpr int SOUND_STREAM = 63;
    static constexpr int SOUND_SUCCESS = 64;

    void ShowGlyphRotation(int iButton);
};
