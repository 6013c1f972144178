// The episode's title card and end credits: their two UI packages, loaded for
// the act in play, their scenes made once loaded, and their showing at the
// scripts' call ("ShowIntroTitle", "ShowEpisodeTitle", "ShowEndCredits",
// "HideEndCredits"). The game manager owns one and reaches it by
// VnAdventureGameManager::Titles().
#pragma once

class VnTitleCards
{
public:
    VnTitleCards() = default;
    ~VnTitleCards() { Release(); }
    VnTitleCards(const VnTitleCards&) = delete;
    VnTitleCards& operator=(const VnTitleCards&) = delete;

    // Loads the episode's two packages (the old ones released).
    void Load(int iEpisode);
    // Both packages go and nothing is pending.
    void Release();
    // A package that has loaded makes its scene ("TITLETXT", "END_CREDITS"), once.
    void Poll();
    // The title card (intro: with the writer's line) and the end credits, once loaded.
    void ShowTitle(int iIntro);
    void ShowEndCredits();
    // Hides the end credits (only once their package has loaded, as they show).
    void HideEndCredits();

    bool IsTitleLoadPending() const { return m_bTitlePending; }
    bool IsCreditsLoadPending() const { return m_bCreditsPending; }
    void* GetTitleJob() const { return m_pTitleJob; }
    void* GetCreditsJob() const { return m_pCreditsJob; }

private:
    void* m_pTitleJob = nullptr;
    void* m_pCreditsJob = nullptr;
    bool m_bTitlePending = false;
    bool m_bCreditsPending = false;
};
