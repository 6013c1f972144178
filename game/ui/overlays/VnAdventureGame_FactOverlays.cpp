/*
 * Shows one card at a time, a fact or a collected card, and takes it through opening, waiting and
 * closing. ShowFact and ShowCollectedCard fill in the words and leave the rest to Open, which
 * starts the entrance and holds the game. From then on Update reads the input and moves the close
 * along through m_bCardCloseWanted and m_bCardClosing, until the pop-up is hidden and the hold
 * given back. In an animated close m_bCardShown stays set until the animation has finished. An
 * open pause menu, collections screen or front-end menu takes the card away without animation.
 */
#include "game/ui/overlays/VnAdventureGame_FactOverlays.h"

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/menus/VnAdventureGame_Collectables.h"
#include "game/ui/overlays/VnAdventureGame_Overlays.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "game/ui/screens/UI_Button.h"
#include "game/ui/screens/VnAdventureGame_TolvarBound.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "game/ui/screens/VnScreenLabels.h"

namespace
{
// Each element is hashed as the scene name, one backslash and the element name. The in, press,
// on/off and loop labels used below come from VnScreenLabels.
struct FactKeys : VnScreenLabels
{
    uint32_t scene = TolvarHash("COLLECTS");
    uint32_t collections = TolvarHash("COLLECTIONS");
    // In the order of the button indices: entry 1 is CLOSE_BUTTON, and row 1 of kFactButtonPlaces
    // is its place.
    uint32_t buttons[2] = {TolvarHash("COLLECTS\\COLLECT_BTN01"), TolvarHash("COLLECTS\\COLLECT_BTN02")};
    uint32_t popup = TolvarHash("COLLECTS\\COLLECT_POPUP");
    uint32_t factsInfo = TolvarHash("COLLECTS\\FACTS_INFO");
    uint32_t factsTitle = TolvarHash("COLLECTS\\FACTS_TITLE");
    uint32_t factsDesc = TolvarHash("COLLECTS\\FACTS_DESC");
    uint32_t cardsInfo = TolvarHash("COLLECTS\\CARDS_INFO");
    uint32_t cardsTitle = TolvarHash("COLLECTS\\CARDS_TITLE");
    uint32_t cardsDesc = TolvarHash("COLLECTS\\CARDS_DESC");
    uint32_t cardImage = TolvarHash("COLLECTS\\CARD_IMG");
    uint32_t frame = TolvarHash("COLLECTS\\FRAME");
    uint32_t closeText = TolvarHash("COLLECTS\\CLOSE_TXT");
    uint32_t empty = TolvarHash("EMPTY");
};
constexpr auto FactKeysOnce = &VnScreenKeysOnce<FactKeys>;
// The UI runtime's eased play mode (0 plays linearly).
constexpr uint32_t kFactEased = 1;
constexpr float kFactButtonPlaces[2][2] = {{342.0f, 480.0f}, {915.0f, 480.0f}};
} // namespace

// A card may still be up when the object goes, so its pop-up count and its hold on the game are
// given back here.
VnAdventureGame_FactOverlays::~VnAdventureGame_FactOverlays()
{
    LowerPopupCount();
    HoldGame(this, false);
}

void VnAdventureGame_FactOverlays::Setup()
{
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    // Without a game manager or an episode there is no package to name, so neither scene nor
    // controls are made. Reset calls Setup again for as long as IsSetUp is false.
    if (!pGame || pGame->GetEpisode() < 1) return;
    const FactKeys& k = FactKeysOnce();
    SetUpWithEpisodeScene(pGame->GetEpisode(), "/TolvarTool/Facts/Facts", k.scene);
    m_bCardShown = m_bCardCloseWanted = m_bCardClosing = m_bIsCard = 0;
    m_iSelected = m_iPrevSelected = -1;
    AllocControls(BUTTON_COUNT);
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        PlaceControl(i, new UI_Button(k.buttons[i], k.pressStart, k.pressEnd, k.pressEnd), kFactButtonPlaces[i][0],
                     kFactButtonPlaces[i][1], new VnAdventureGame_TolvarBoundCircle(BUTTON_RADIUS), false);
    }
}

void VnAdventureGame_FactOverlays::Reset()
{
    if (!IsSetUp()) Setup();
    ForceClosed();
}

void VnAdventureGame_FactOverlays::ForceClosed()
{
    LowerPopupCount();
    RemoveAtOnce();
}

// Update calls this on every blocked update, so it must also do when no card is up: the hold is
// given back only if a flag says a card was shown or closing.
void VnAdventureGame_FactOverlays::RemoveAtOnce()
{
    if (IsLoaded()) ToolHideByHash(FactKeysOnce().popup, true);
    // A card taken away at once gives back its pause and HUD requests, or the next act would start paused.
    if (m_bCardShown || m_bCardClosing) HoldGame(this, false);
    // Cleared after the test above, which reads two of these flags to know whether there is a hold
    // to give back.
    m_bCardShown = m_bCardClosing = m_bCardCloseWanted = 0;
    SetSelectable(CLOSE_BUTTON, false);
}

bool VnAdventureGame_FactOverlays::IsBlocked()
{
    const VnAdventureGame_PauseManager* pPause = VnAdventureGame_PauseManager::GetInstance();
    return (pPause && pPause->IsMenuShown()) || VnAdventureGame_Collectables::IsOpen() ||
           VnAdventureGame_Overlays::IsMenuCurrent();
}

void VnAdventureGame_FactOverlays::Open(bool bCard)
{
    const FactKeys& k = FactKeysOnce();
    PlaySound(SOUND_APPEAR, true);
    RaisePopupCount();
    // Showing a group does not show its elements (hidden with it when the pop-up was taken away): the frame, the
    // close button with its caption and the card's or fact's words are shown one by one.
    ToolShowByHash(k.popup, false);
    for (uint32_t ui : {k.frame, k.buttons[CLOSE_BUTTON], k.closeText}) ToolShowByHash(ui, false);
    ToolShowByHash(bCard ? k.cardsInfo : k.factsInfo, false);
    if (bCard) {
        for (uint32_t ui : {k.cardsTitle, k.cardsDesc, k.cardImage}) ToolShowByHash(ui, false);
    } else {
        for (uint32_t ui : {k.factsTitle, k.factsDesc}) ToolShowByHash(ui, false);
    }
    // Facts and cards share one pop-up, so the layout not wanted is hidden with its children, or
    // it could show together with the new one.
    ToolHideByHash(bCard ? k.factsInfo : k.cardsInfo, true);
    m_bCardShown = 1;
    // UpdateInput ignores the player until this entrance has finished.
    VnScreenPlay(k.popup, k.inStart, k.inEnd, kFactEased);
    HoldGame(this, true);
    m_bIsCard = bCard ? 1 : 0;
    SetSelectable(CLOSE_BUTTON, true);
    // With nothing selected, the first button picked counts as a change and gets its highlight and
    // hover sound.
    m_iSelected = m_iPrevSelected = -1;
}

void VnAdventureGame_FactOverlays::ShowFact(uint32_t uiTitle, uint32_t uiDescription)
{
    const FactKeys& k = FactKeysOnce();
    ToolSetTextByHash(k.factsTitle, uiTitle);
    ToolSetTextByHash(k.factsDesc, uiDescription);
    Open(false);
}

void VnAdventureGame_FactOverlays::ShowCollectedCard(uint32_t uiTitle, uint32_t uiDescription, uint32_t uiImage)
{
    const FactKeys& k = FactKeysOnce();
    SceneManager& scenes = SceneManager::GetInstance();
    // Falls back to the EMPTY text when the table lacks the key; the field could otherwise keep
    // the previous card's title. The description below does the same.
    if (!scenes.SetTextFromTable(k.cardsTitle, uiTitle, k.collections)) ToolSetTextByHash(k.cardsTitle, k.empty);
    if (!scenes.SetTextFromTable(k.cardsDesc, uiDescription, k.collections)) ToolSetTextByHash(k.cardsDesc, k.empty);
    scenes.SetTextureFromScene(k.cardImage, uiImage, k.collections);
    Open(true);
}

// Without bImmediate this only records the wish: Update starts the way out once the pressed button
// has finished its animation, and m_bCardShown stays set until then and through the way out.
void VnAdventureGame_FactOverlays::CloseCard(bool bImmediate)
{
    LowerPopupCount();
    if (m_bCardShown) {
        if (bImmediate) {
            if (IsLoaded()) ToolHideByHash(FactKeysOnce().popup, true);
            m_bCardShown = 0;
        } else {
            m_bCardCloseWanted = 1;
        }
    }
    SetSelectable(CLOSE_BUTTON, false);
}

void VnAdventureGame_FactOverlays::UpdateInput()
{
    const FactKeys& k = FactKeysOnce();
    // Input counts only while the card is fully in and no close is asked for or running, so a
    // second press cannot start the close again.
    if (!m_bCardShown || !VnScreenFinished(k.popup) || m_bCardCloseWanted || m_bCardClosing) return;
    m_iPrevSelected = m_iSelected;
    if (IsBackPressed()) {
        // With no button selected, Update has no press animation to wait for and can start the way
        // out at once.
        m_iSelected = -1;
        CloseCard(false);
        return;
    }
    if (!IsMouseMode()) {
        // Button 0 is never enabled: the pad always lands on the close button.
        if (m_iSelected < 0) {
            for (int i = 0; i < BUTTON_COUNT; ++i)
                if (IsSelectable(i)) {
                    m_iSelected = i;
                    break;
                }
        }
    } else {
        m_iSelected = PickControlAtCursor();
    }
    if (m_iSelected != m_iPrevSelected) {
        if (m_iSelected >= 0) {
            VnScreenPlay(k.buttons[m_iSelected], k.on, k.on);
            VnScreenPlay(k.buttons[m_iSelected], k.off, k.on);
            PlaySound(SOUND_HOVER, true);
        }
        if (m_iPrevSelected >= 0) VnScreenPlay(k.buttons[m_iPrevSelected], k.on, k.off);
    }
    const VnScreenInput& input = GetInput();
    // The bits of a device count only while it is present. Pad and mouse share the select bit, so
    // either can press.
    const bool bSelect =
        ((input.m_bPadPresent ? input.m_uiPadPressed : 0) | (input.m_bMousePresent ? input.m_uiMousePressed : 0)) &
        VN_SCREEN_BUTTON_SELECT;
    // The press is flushed even when no button is selected, but the card then stays up.
    if (bSelect) {
        VnAdventureGame_Overlays::FlushInput();
        if (m_iSelected >= 0) {
            PlaySound(SOUND_SELECT, true);
            if (VnAdventureGame_TolvarControl* p = GetControl(m_iSelected)) p->PlayPress();
            CloseCard(false);
        }
    }
}

void VnAdventureGame_FactOverlays::Update()
{
    VnAdventureGame_TolvarBase::Update();
    UpdateInput();
    const FactKeys& k = FactKeysOnce();
    const bool bBlocked = IsBlocked();
    // The input has been read by now, so a close asked for in this same update is dropped along
    // with the card.
    if (bBlocked) {
        RemoveAtOnce();
    } else if (!m_bCardShown && VnScreenFinished(k.popup)) {
        ToolHideByHash(k.popup, true);
        m_bCardClosing = 0;
    } else if (m_bCardShown) {
        ToolShowByHash(k.popup, false);
        ToolShowByHash(m_bIsCard ? k.cardsInfo : k.factsInfo, false);
    }
    // Runs from the update after the way out was started. The layout stays visible until the
    // animation ends; then the flags drop and the game is released.
    if (m_bCardClosing) {
        VnAdventureGame_Overlays::FlushInput();
        ToolShowByHash(m_bIsCard ? k.cardsInfo : k.factsInfo, false);
        if (VnScreenFinished(k.popup)) {
            ToolHideByHash(k.popup, true);
            m_bCardClosing = m_bCardShown = 0;
            HoldGame(this, false);
        }
    }
    // Left alone once a close is wanted: the loop would otherwise restart on the pressed button as
    // soon as its press ended, and the test below would not find it finished.
    if (m_bCardShown && !m_bCardCloseWanted && !m_bCardClosing) {
        for (int i = 0; i < BUTTON_COUNT; ++i) {
            if (i == m_iSelected) {
                if (VnScreenFinished(k.buttons[i])) VnScreenPlay(k.buttons[i], k.loopStart, k.loopEnd);
            } else {
                VnScreenPlay(k.buttons[i], k.off, k.off);
            }
        }
    }
    // The way out is the entrance played from its end label to its start. It waits for the
    // selected button's animation, so the press is seen in full, or starts at once when none is
    // selected.
    if (m_bCardCloseWanted && (m_iSelected < 0 || VnScreenFinished(k.buttons[m_iSelected]))) {
        VnAdventureGame_Overlays::FlushInput();
        VnScreenPlay(k.popup, k.inEnd, k.inStart, kFactEased);
        m_bCardClosing = 1;
        m_bCardCloseWanted = 0;
        m_iSelected = m_iPrevSelected = -1;
    }
}
