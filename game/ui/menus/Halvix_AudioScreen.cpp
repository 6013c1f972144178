/*
 * Turns presses on one run of control indexes into three volumes and a subtitles switch. OnButton
 * closes an open list, works out which bar, segment, box, list row or Back entry the index stands
 * for, and calls a setter. The setter normalises the value, keeps it in a member, passes it to
 * whichever owners exist and redraws its part of the scene. Open loads the members from the owners
 * before OnIntroStarted writes them into the scene. Scene elements are addressed by the name
 * hashes gathered in AudioKeys.
 */
#include "game/ui/menus/Halvix_AudioScreen.h"

#include <cstdio>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "audio/VnAudioManager.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnSubtitleOptions.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnScreenLabels.h"

namespace
{
// The bars' audio categories and where their controls start.
constexpr uint32_t kAudioCategory[3] = {VN_AUDIO_CAT_MUSIC, VN_AUDIO_CAT_SFX, VN_AUDIO_CAT_SPEECH};
// Runs parallel to the array above and is indexed by BAR_MUSIC, BAR_SFX and BAR_VOICE: LoadValues
// reads a volume by category, SetVolume writes it by user group, so both must keep the same order.
constexpr uint32_t kAudioUserGroup[3] = {VN_AUDIO_USER_VOL_MUSIC, VN_AUDIO_USER_VOL_SFX, VN_AUDIO_USER_VOL_VOICE};
// A bar takes seven consecutive indexes from here: the left arrow, five segments at +1 to +5 and
// the right arrow at +6. AudioArrowBar, OnButton and IsKeyStop rely on that layout.
constexpr int kAudioBarLeft[3] = {Halvix_AudioScreen::MUSIC_LEFT, Halvix_AudioScreen::SFX_LEFT,
                                  Halvix_AudioScreen::VOICE_LEFT};

struct AudioKeys : VnSceneLabels
{
    uint32_t intro[9];
    uint32_t lights[3];
    uint32_t arrows[3][2];
    // The two end keys of the light strip; ShowBar passes them together with the volume as the
    // position.
    uint32_t lightKeys[2] = {TolvarHash("0"), TolvarHash("5")};
    uint32_t box = TolvarHash("AUDIO\\DROPDOWN_OPT04");
    // On row first, then off row, as Setup hands them to ITEM_SUBTITLES_ON and ITEM_SUBTITLES_OFF.
    uint32_t items[2] = {TolvarHash("AUDIO\\DD_STRING01L_OPT04"), TolvarHash("AUDIO\\DD_STRING02L_OPT04")};
    uint32_t value = TolvarHash("AUDIO\\DD_STRING_OPT04");
    uint32_t arrowDown = TolvarHash("AUDIO\\DD_ARROWDOWN_OPT04_ANIMS");
    uint32_t arrowUp = TolvarHash("AUDIO\\DD_ARROWUP_OPT04_ANIMS");
    uint32_t boxHilitePos = TolvarHash("AUDIO\\DROPBOX_HILITE_POS");
    uint32_t boxHilite = TolvarHash("AUDIO\\DROPBOX_HILITE");
    uint32_t itemHilitePos = TolvarHash("AUDIO\\DDHILITE04_POS");
    uint32_t itemHilite = TolvarHash("AUDIO\\DDHILITE04");
    uint32_t boxLabel = TolvarHash("OPT04");
    uint32_t rowLabels[2] = {TolvarHash("OPT01"), TolvarHash("OPT02")};
    uint32_t backLabel = TolvarHash("OPT05");
    AudioKeys() : VnSceneLabels("AUDIO")
    {
        static const char* const s_apcIntro[9] = {"AUDIO\\ANIM_OPT01", "AUDIO\\SETTINGSBAR_OPT01_ANIMS",
                                                  "AUDIO\\ANIM_OPT02", "AUDIO\\SETTINGSBAR_OPT02_ANIMS",
                                                  "AUDIO\\ANIM_OPT03", "AUDIO\\SETTINGSBAR_OPT03_ANIMS",
                                                  "AUDIO\\ANIM_OPT04", "AUDIO\\DROPDOWN_OPT04_ANIMS",
                                                  "AUDIO\\ANIM_OPT05"};
        for (int i = 0; i < 9; ++i) intro[i] = TolvarHash(s_apcIntro[i]);
        for (int b = 0; b < 3; ++b) {
            // Bars count from 0 and the scene's names from 1: bar 0 becomes
            // SETTINGSBAR_OPT01_LIGHTSON.
            lights[b] = VnHashNumbered("AUDIO\\SETTINGSBAR_OPT%02d_LIGHTSON", b + 1);
            arrows[b][0] = VnHashNumbered("AUDIO\\SBAR_ARROWL_OPT%02d_ANIMS", b + 1);
            arrows[b][1] = VnHashNumbered("AUDIO\\SBAR_ARROWR_OPT%02d_ANIMS", b + 1);
        }
    }
};
constexpr auto AudioKeysOnce = &VnScreenKeysOnce<AudioKeys>;
// The bar of an arrow control and its side (0 left, 1 right); -1 for the others.
int AudioArrowBar(int iIndex, int* piSide)
{
    // Index 13 is SFX_LEFT (7) + 6, so it gives bar 1 with side 1. *piSide is written only on a
    // match, which is why the callers start it at 0.
    for (int b = 0; b < 3; ++b) {
        if (iIndex == kAudioBarLeft[b] || iIndex == kAudioBarLeft[b] + 6) {
            *piSide = iIndex == kAudioBarLeft[b] ? 0 : 1;
            return b;
        }
    }
    return -1;
}
} // namespace

Halvix_AudioScreen::Halvix_AudioScreen() : Halvix_OptionScreen(VnAdventureGame_MenuManager::MENU_AUDIO, true)
{
    // The qualified name spells out what a virtual call in a constructor does anyway: this class's
    // Setup runs, not an override in a class derived from it.
    Halvix_AudioScreen::Setup();
}

void Halvix_AudioScreen::Setup()
{
    const AudioKeys& k = AudioKeysOnce();
    for (float& f : m_afVolume) f = 0.0f;
    SetUpScreen("Data/Common/TolvarTool/Audio/Audio", k.scene, k.title, k.flashes,
                {std::begin(k.intro), std::end(k.intro)}, {52, 64, 72, 80, 88, 96, 102, 108, 114},
                VnAdventureGame_MenuManager::MENU_OPTIONS);
    // CONTROL_COUNT covers the whole index range, so each MakeButton below has a slot to go to.
    AllocControls(CONTROL_COUNT);
    static const float s_afBarY[3] = {177.0f, 214.8f, 252.0f};
    static const float s_afSegmentX[5] = {479.0f, 515.1f, 549.8f, 584.9f, 619.9f};
    for (int b = 0; b < 3; ++b) {
        MakeButton(kAudioBarLeft[b], k.arrows[b][0], 7.5f, 10.0f, 447.8f, s_afBarY[b]);
        // The segments pass 0 where the arrows pass an element hash, as the strip of lights shows
        // the level for the whole bar.
        for (int s = 0; s < 5; ++s) MakeButton(kAudioBarLeft[b] + 1 + s, 0, 18.0f, 7.5f, s_afSegmentX[s], s_afBarY[b]);
        MakeButton(kAudioBarLeft[b] + 6, k.arrows[b][1], 7.5f, 10.0f, 651.7f, s_afBarY[b]);
    }
    // The box has no press animation: its list group has only the open and closed keys.
    MakeButton(BOX_SUBTITLES, 0, 107.0f, 13.5f, 549.0f, 287.0f);
    // The on row has the same centre as the box (549, 287), so the two must not be selectable
    // together; opening and closing the list swaps them.
    MakeButton(ITEM_SUBTITLES_ON, k.items[0], 105.0f, 12.0f, 549.0f, 287.0f);
    MakeButton(ITEM_SUBTITLES_OFF, k.items[1], 105.0f, 12.0f, 549.0f, 311.0f);
    MakeButton(ITEM_BACK, 0, 27.5f, 11.0f, 221.9f, 355.6f);
}

void Halvix_AudioScreen::Open()
{
    Halvix_OptionScreen::Open();
    LoadValues();
    // Start with nothing selectable, then enable what needs no value. The bars' arrows wait for
    // ShowBar, which decides them from the volume, and the list rows wait for the list to open.
    for (int i = 0; i < CONTROL_COUNT; ++i) SetSelectable(i, false);
    SetSelectable(BOX_SUBTITLES, true);
    SetSelectable(ITEM_BACK, true);
    for (int b = 0; b < 3; ++b)
        for (int s = 1; s <= 5; ++s) SetSelectable(kAudioBarLeft[b] + s, true);
    m_iOpenDropdown = -1;
}

void Halvix_AudioScreen::LoadValues()
{
    m_bSubtitlesOn = VnSubtitleOptions::GetSubtitleType() ? 1 : 0;
    const VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance();
    // Without an audio manager the bars read 0.
    for (int b = 0; b < 3; ++b) m_afVolume[b] = pAudio ? pAudio->GetCategoryUserVolume(kAudioCategory[b]) : 0.0f;
}

void Halvix_AudioScreen::OnIntroStarted()
{
    // Members loaded by Open reach the scene here; the Show calls also settle which arrows are
    // selectable.
    ToolSetTextByHash(AudioKeysOnce().value, m_bSubtitlesOn ? AudioKeysOnce().on : AudioKeysOnce().off);
    ShowMusic();
    ShowVoice();
    ShowSfx();
}

float Halvix_AudioScreen::ClampVolume(float fValue)
{
    // A step up from 1.0 gives 1.2 and is held at 1; a step down from 0.2 gives 0, and a stray 0.1
    // becomes 0 as well.
    if (fValue > 1.0f) return 1.0f;
    // NaN reads as off too.
    if (!(fValue >= 0.2f)) return 0.0f;
    return fValue;
}

void Halvix_AudioScreen::SetVolume(int iBar, float fValue)
{
    const float f = ClampVolume(fValue);
    // The clamped value is kept, so the next arrow step starts from a volume inside the range.
    m_afVolume[iBar] = f;
    if (VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance()) pAudio->SetUserVolume(kAudioUserGroup[iBar], f);
    // The profile stores the game manager's copy.
    if (VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance()) pGame->GetOptions().SetVolume(iBar, f);
    // Drawn last, because ShowBar reads the volume just stored.
    ShowBar(iBar);
}

void Halvix_AudioScreen::ShowBar(int iBar)
{
    const AudioKeys& k = AudioKeysOnce();
    const float v = m_afVolume[iBar];
    ToolSetAnimPosByHash(k.lights[iBar], k.lightKeys[0], k.lightKeys[1], v);
    // SetVolume leaves either 0 or at least 0.2, so 0.1 separates silence from the first fifth
    // without an exact comparison. At 0 the left arrow goes, at 1 the right one.
    const bool bLeft = v > 0.1f;
    const bool bRight = v < 1.0f;
    SetSelectable(kAudioBarLeft[iBar], bLeft);
    ShowElement(k.arrows[iBar][0], bLeft);
    SetSelectable(kAudioBarLeft[iBar] + 6, bRight);
    ShowElement(k.arrows[iBar][1], bRight);
}

void Halvix_AudioScreen::SetSubtitles(int iValue)
{
    m_bSubtitlesOn = iValue ? 1 : 0;
    VnSubtitleOptions::SetSubtitleType(m_bSubtitlesOn);
    if (VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance())
        pGame->GetOptions().SetSubtitleType(m_bSubtitlesOn);
    ToolSetTextByHash(AudioKeysOnce().value, m_bSubtitlesOn ? AudioKeysOnce().on : AudioKeysOnce().off);
}

void Halvix_AudioScreen::OpenDropdown()
{
    const AudioKeys& k = AudioKeysOnce();
    // 0 stands for the screen's single list; a negative value means that it is closed.
    m_iOpenDropdown = 0;
    OpenSwitchList(BOX_SUBTITLES, k.box, k.arrowDown, k.arrowUp, m_bSubtitlesOn);
}

void Halvix_AudioScreen::CloseDropdown()
{
    // OnButton calls this for each press it accepts, so having no open list must be harmless.
    if (m_iOpenDropdown < 0) return;
    CloseSwitchList(BOX_SUBTITLES, AudioKeysOnce().box, AudioKeysOnce().itemHilitePos);
    m_iOpenDropdown = -1;
}

Halvix_OptionScreen::FocusMark Halvix_AudioScreen::FocusMarkOf(int iIndex) const
{
    const AudioKeys& k = AudioKeysOnce();
    int iSide = 0;
    const int iBar = AudioArrowBar(iIndex, &iSide);
    if (iBar >= 0) return ArrowMark(k.arrows[iBar][iSide]);
    if (iIndex == BOX_SUBTITLES) return MovingMark(k.boxHilite, k.boxHilitePos, k.boxLabel);
    if (iIndex == ITEM_SUBTITLES_ON || iIndex == ITEM_SUBTITLES_OFF)
        return MovingMark(k.itemHilite, k.itemHilitePos, k.rowLabels[iIndex - ITEM_SUBTITLES_ON]);
    if (iIndex == ITEM_BACK) return PlainMark(k, k.backLabel);
    // The bars' segments end here with an empty mark; IsKeyStop leaves them out too.
    return {};
}

void Halvix_AudioScreen::OnButton(int iIndex)
{
    // Tested before the list is closed below, because closing is expected to take the rows away
    // and a chosen row must still count as selectable here.
    if (iIndex < 0 || iIndex >= CONTROL_COUNT || !IsSelectable(iIndex)) return;
    Halvix_OptionScreen::OnButton(iIndex);
    CloseDropdown();
    int iSide = 0;
    const int iBar = AudioArrowBar(iIndex, &iSide);
    if (iBar >= 0) {
        SetVolume(iBar, m_afVolume[iBar] + (iSide ? 0.2f : -0.2f));
    } else if (iIndex < BOX_SUBTITLES) {
        // The arrows were caught above, so only segments arrive. Index 10 gives bar 10 / 7 = 1,
        // and (10 - 7) / 5 = 0.6.
        const int b = iIndex / 7;
        SetVolume(b, static_cast<float>(iIndex - kAudioBarLeft[b]) / 5.0f);
    } else if (iIndex == BOX_SUBTITLES) {
        OpenDropdown();
    } else if (iIndex == ITEM_SUBTITLES_ON || iIndex == ITEM_SUBTITLES_OFF) {
        SetSubtitles(iIndex == ITEM_SUBTITLES_ON ? 1 : 0);
        m_iRequestedFocus = BOX_SUBTITLES; // the chosen row went with the list
    } else if (iIndex == ITEM_BACK) {
        Close();
        m_iNextMenu = VnAdventureGame_MenuManager::MENU_OPTIONS;
        m_iRequestedFocus = -1;
    }
}

bool Halvix_AudioScreen::OpenListControls(int* piFirst, int* piLast) const
{
    // The outputs are left untouched when no list is open, so a caller has to check the result
    // first.
    if (m_iOpenDropdown < 0) return false;
    *piFirst = ITEM_SUBTITLES_ON;
    *piLast = ITEM_SUBTITLES_OFF;
    return true;
}

bool Halvix_AudioScreen::IsKeyStop(int iIndex) const
{
    // The bars' segments lie between their arrows.
    for (int b = 0; b < 3; ++b)
        if (iIndex > kAudioBarLeft[b] && iIndex < kAudioBarLeft[b] + 6) return false;
    return true;
}

void Halvix_AudioScreen::OnClosed() { ToolHideByHash(AudioKeysOnce().hilite, true); }
