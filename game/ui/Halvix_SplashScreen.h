// The first menu of the game: plays the opening animation and, in the pause
// between its two halves, prepares the front end (its cut-scene workspace, the
// sound bank, the profiles); then hands over to the profile screen.
// Also the menu background: the logo behind every front-end screen, with the music.
#pragma once

#include <functional>

#include "game/ui/VnAdventureGame_MenuBase.h"

// What the splash asks of the application while it prepares the front end.
struct VnFrontEndPreparation
{
    std::function<bool()> hasGameNode;
    // Loads the workspace at once and makes it the game node; false when it could not.
    std::function<bool(const char*)> loadGameNode;
    std::function<bool()> bankRequested;
    std::function<void()> requestBank;
    std::function<bool()> bankLoaded;
    // The last step: profiles read, the mirror output disabled at graphics level 0.
    std::function<void()> finish;
};

extern const char* const g_FrontEndCutsceneWorkspace;

class Halvix_SplashScreen : public VnAdventureGame_MenuBase
{
public:
    static constexpr uint32_t MUSIC_CUE_FRAME = 213;
    static constexpr int SOUND_MUSIC = 1;

    Halvix_SplashScreen();
    ~Halvix_SplashScreen() override;

    void Setup() override;
    void Open() override;
    int Close() override;
    void UpdateOpening() override;
    void UpdateRunning() override;
    // Closed once the menu background behind the next screen is up (or after a while without it): the splash
    // stays on screen until then, so that no frame between the two screens is empty.
    void UpdateClosing() override;
    void UpdateClosed() override;
    void UpdateState5() override
    {
        Close();
        m_iNextMenu = -1;
    }
    void UpdateInput() override {}

    static inline VnFrontEndPreparation s_preparation;

    int m_bSecondHalf = 0;
    uint32_t m_uiAnimFrame = 0;
    int m_iClosingFrames = 0; // frames the closing splash has waited for the menu background
    int m_bWorkspaceFailed = 0;
};

class Halvix_MenuBG : public VnAdventureGame_MenuBase
{
public:
    static constexpr int SOUND_MUSIC = 1;
    static constexpr int SOUND_LOOP = 5;

    Halvix_MenuBG();
    ~Halvix_MenuBG() override;

    void Setup() override;
    void Open() override;
    int Close() override;
    void UpdateOpening() override;
    void UpdateClosing() override;
    void UpdateClosed() override;
    void UpdateInput() override {}
};
