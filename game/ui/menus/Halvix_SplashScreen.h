// The first menu of the game: plays the opening animation and, in the pause
// between its two halves, prepares the front end (its cut-scene workspace, the
// sound bank, the profiles); then hands over to the profile screen.
#pragma once

#include "game/ui/menus/VnFrontEndPreparation.h"
#include "game/ui/screens/VnAdventureGame_MenuBase.h"

extern const char* const g_FrontEndCutsceneWorkspace;

class Halvix_SplashScreen : public VnAdventureGame_MenuBase
{
public:
    static constexpr uint32_t MUSIC_CUE_FRAME = 213;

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
    void UpdateInput() override {}

    // The steps of the pause (the screen's own, reaching the application and the
    // game manager, unless a test hands it others; not owned).
    void SetPreparation(VnFrontEndPreparation* p) { m_pPreparation = p ? p : &m_preparation; }

    int m_bSecondHalf = 0;
    uint32_t m_uiAnimFrame = 0;
    int m_iClosingFrames = 0; // frames the closing splash has waited for the menu background
    int m_bWorkspaceFailed = 0;

private:
    VnFrontEndPreparation m_preparation;
    VnFrontEndPreparation* m_pPreparation = &m_preparation;
};
