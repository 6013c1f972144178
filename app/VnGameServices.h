// The program's provider of what the game's rule keeper needs beyond the rules
// library: the front-end menus and pop-ups, the script host, physics, cameras
// and sounds; and the screens' view of the game's sound bank. Installed by the
// game application at start-up.
#pragma once

#include "game/rules/VnAdventureGameServices.h"
#include "game/ui/VnAdventureGame_TolvarBase.h"
#include "script/VnScriptWorldServices.h"

class VnAdventureGame_AudioManager;

class VnGameServices : public VnAdventureGameServices
{
public:
    void ReleaseCameras() override;
    void RemoveAllBodies() override;
    void CollectScriptGarbage() override;
    bool IsScriptHalted() override;
    void SetScriptHalted(bool bOn) override;
    void StopAllSounds() override;
    void PlayDeathSound() override;
    // Volumes outside 0 to 1 (a damaged profile) are held to that range.
    void ApplyVolumes(const float* pfMusicEffectsSpeech) override;
    void ApplyTutorials(int iOn) override;
    void BeginSaveIndicator() override;
    void EndSaveIndicator() override;

    void OpenLoadScreen(int iEpisode) override;
    void SetMenu(int iMenu) override;
    bool HasActiveMenu() override;
    bool IsPausingPopupOpen() override;
    void HideLetterBox() override;
    bool IsLetterBoxTransitionOver() override;
    void ShowEpisodeEnd() override;
    void ShowFade() override;
    void SetOverlayFade(bool bOn) override;
    void ResetLevelManagers() override;
    void ResetGameManagers() override;
};

// The game sound bank as the screens play it: entries by index, the entry a
// playing instance came from, and stopping, pausing and resuming instances.
class VnGameScreenSounds : public VnScreenSoundBank
{
public:
    explicit VnGameScreenSounds(VnAdventureGame_AudioManager& bank) : m_bank(bank) {}
    bool IsLoaded() override;
    VnNodeBase* Play(int iIndex, bool bAllowOverlap) override;
    int GetEntryOf(VnNodeBase* pInstance) override;
    bool IsPlaying(VnNodeBase* pInstance) override;
    void Stop(VnNodeBase* pInstance) override;
    void Pause(VnNodeBase* pInstance) override;
    void Resume(VnNodeBase* pInstance) override;

private:
    VnAdventureGame_AudioManager& m_bank;
};

// The script functions that belong to the game's rule keeper: "EndAct", the
// titles and the actors' cut-scenes reach the manager.
class VnGameScriptWorld : public VnScriptWorldServices
{
public:
    void SaveCheckpoint() override;
    void RequestEndAct() override;
    void BeginActorCutscene() override;
    void EndActorCutscene() override;
    void ShowTitle(int iIntro) override;
    void ShowEndCredits() override;
};
