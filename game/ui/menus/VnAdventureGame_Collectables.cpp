/*
 * Shows the card sets through two small state machines stepped from Update: m_iTransitionStep
 * carries the screen in and out, m_iCardState carries the row of cards through a scroll or a
 * change of set. SetOpen takes the holds on the game and starts a transition; UpdateTransition
 * plays it, and no input is read until it is over. UpdateInput turns mouse, keys and pad into one
 * highlighted control, on which ChooseControl acts by starting an animation and setting the card
 * state. RefreshCards writes the manager's entries into the scene, and its timing against those
 * animations makes the row appear to scroll.
 */
#include "game/ui/menus/VnAdventureGame_Collectables.h"

#include <cstdio>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "audio/VnAudioManager.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "game/ui/screens/UI_Button.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarBound.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "game/ui/screens/VnScreenLabels.h"
#include "platform/application/VnClockManager.h"

namespace
{
// Hashes of the scene's object and label names, gathered in one place so that the per-frame code
// passes numbers instead of strings. Labels used below but not declared here, such as scene,
// hilite, inStart and animEnd, come from VnSceneLabels.
struct CollectionsKeys : VnSceneLabels
{
    uint32_t background = TolvarHash("COLLECTIONS\\BACKGROUND");
    // Played together with entries in both directions; a transition step waits until all four
    // parts and all six entries have finished.
    uint32_t parts[4] = {TolvarHash("COLLECTIONS\\SCREENTITLE"), TolvarHash("COLLECTIONS\\LOGO"),
                         TolvarHash("COLLECTIONS\\ANIM_FLASHES"), TolvarHash("COLLECTIONS\\CARD_ASSETS")};
    uint32_t entries[6] = {};
    uint32_t info = TolvarHash("COLLECTIONS\\INFO_STRINGS");
    uint32_t tabs[6] = {};
    uint32_t cardMove = TolvarHash("COLLECTIONS\\CARD_MOVE");
    uint32_t cardSwap = TolvarHash("COLLECTIONS\\CARD_SWAP");
    // One slot for each of the eight places in the row, not for each of the ten cards of a set:
    // EntryAtPlace decides which card a place shows.
    uint32_t cards[8] = {};
    uint32_t reflections[8] = {};
    uint32_t badges[8] = {};
    uint32_t setName = TolvarHash("COLLECTIONS\\STRING_SETNAME");
    uint32_t cardName = TolvarHash("COLLECTIONS\\STRING_CARDNAME");
    uint32_t cardDesc = TolvarHash("COLLECTIONS\\STRING_CARDDESC");
    uint32_t setNames[5] = {};
    // Indexed by control number, so m_iHighlighted can be used directly: 0 to 5 are the tab rows,
    // 6 and 7 the arrows.
    uint32_t controlKeys[8] = {};
    uint32_t cardBack = TolvarHash("card_back.tga");
    uint32_t ingameStart = TolvarHash("INGAME_ANIMIN_START");
    uint32_t ingameEnd = TolvarHash("INGAME_ANIMIN_END");
    uint32_t unselected = TolvarHash("UNSELECTED");
    uint32_t selected = TolvarHash("SELECTED");
    // A change of set plays from swapStart to swap, where the pictures are exchanged, and then
    // back over the same stretch.
    uint32_t swapStart = TolvarHash("01_ANIM_START");
    uint32_t swap = TolvarHash("01_SWAP");
    CollectionsKeys() : VnSceneLabels("COLLECTIONS")
    {
        // The names count from 1 with two digits: i = 0 gives ANIM_OPT01, i = 5 gives ANIM_OPT06.
        for (int i = 0; i < 6; ++i) {
            entries[i] = VnHashNumbered("COLLECTIONS\\ANIM_OPT%02d", i + 1);
            tabs[i] = VnHashNumbered("COLLECTIONS\\OPT%02d", i + 1);
            controlKeys[i] = VnHashNumbered("OPT%02d", i + 1);
        }
        controlKeys[6] = TolvarHash("OPTPREV");
        controlKeys[7] = TolvarHash("OPTNEXT");
        for (int i = 0; i < 8; ++i) {
            cards[i] = VnHashNumbered("COLLECTIONS\\CARD%02d", i + 1);
            reflections[i] = VnHashNumbered("COLLECTIONS\\CARD%02d_REFLECTION", i + 1);
            badges[i] = VnHashNumbered("COLLECTIONS\\NEW%02d", i + 1);
        }
        // Must keep the manager's category order, since m_iCurrentCategory indexes both these
        // names and the manager's cards.
        for (int i = 0; i < 5; ++i) setNames[i] = TolvarHash(VnAdventureGame_CollectablesManager::CategoryNames[i]);
    }
};
constexpr auto CollectionsKeysOnce = &VnScreenKeysOnce<CollectionsKeys>;
// x and y go to PlaceControl, hx and hy to the control's bounding rectangle.
struct ControlPlace
{
    float x, y, hx, hy;
};
// The six tab rows (five sets and back) and the two card arrows, on the 1280 x 720 layout.
constexpr ControlPlace kCollectionsControls[8] = {{242.7f, 176.4f, 50.0f, 11.0f}, {261.6f, 213.4f, 69.0f, 11.0f},
                                                  {237.8f, 251.4f, 44.5f, 11.0f}, {238.8f, 289.4f, 45.5f, 11.0f},
                                                  {264.0f, 330.0f, 71.0f, 11.0f}, {221.8f, 390.0f, 27.5f, 11.0f},
                                                  {690.7f, 183.0f, 39.0f, 9.0f},  {842.9f, 183.0f, 21.5f, 9.0f}};
} // namespace

// Runs this class's own Setup even when a subclass overrides it, because a virtual call in a
// constructor does not reach the subclass.
VnAdventureGame_Collectables::VnAdventureGame_Collectables() { Setup(); }

VnAdventureGame_Collectables::~VnAdventureGame_Collectables()
{
    LowerPopupCount();
    // The hide request and the hold on the game were made under this object's address, so they
    // have to be taken back before it goes. The sounds are left as they are.
    if (m_bHolding) ReleaseHolds(false);
}

void VnAdventureGame_Collectables::Setup()
{
    const CollectionsKeys& k = CollectionsKeysOnce();
    SetUpWithScene("Data/Common/TolvarTool/Collections/Collections", k.scene);
    m_iHideRequest = 1;
    m_iHighlighted = m_iPrevHighlighted = 0;
    m_iCurrentCard = m_iCurrentCategory = 0;
    m_bClosing = m_iTransitionStep = m_iCardState = 0;
    m_uiFlashFrame = 0;
    AllocControls(CONTROL_COUNT);
    for (int i = 0; i < CONTROL_COUNT; ++i) {
        const auto& c = kCollectionsControls[i];
        // Only the six tab rows have an entry in k.tabs; the test on i keeps the arrows, 6 and 7,
        // from reading past its end.
        PlaceControl(i, new UI_Button(i < 6 ? k.tabs[i] : TolvarHash(""), 0, 0, 0), c.x, c.y,
                     new VnAdventureGame_TolvarBoundRect(c.hx, c.hy));
    }
}

// Can be called every frame: it does nothing once a load is pending or done.
void VnAdventureGame_Collectables::ContinueLoading()
{
    if (!IsLoaded() && !IsLoadPending()) BeginLoad();
}

// Place 3 shows the current card and the row wraps around the set. With card 0, place 0 gives -3
// and so card 7; with card 9, place 7 gives 13 and so card 3. The sum stays between -3 and 13, so
// one correction either way is enough.
int VnAdventureGame_Collectables::EntryAtPlace(int iPlace) const
{
    int i = m_iCurrentCard + iPlace - 3;
    if (i < 0) i += CARDS_PER_SET;
    if (i >= CARDS_PER_SET) i -= CARDS_PER_SET;
    return i;
}

// Fills all eight places from the current set and card. Callers choose the moment, because the
// pictures change at once: in the middle of a move the exchange would be visible.
void VnAdventureGame_Collectables::RefreshCards()
{
    const CollectionsKeys& k = CollectionsKeysOnce();
    VnAdventureGame_CollectablesManager* pCards = VnAdventureGame_CollectablesManager::GetInstance();
    for (int i = 0; i < CARD_PLACES; ++i) {
        ToolHideByHash(k.badges[i], true);
        // Without a manager the entry is null and the place is treated as not collected, which
        // gives the card back and no words.
        const VnAdventureGame_CollectableEntry* pEntry =
            pCards ? &pCards->GetCard(m_iCurrentCategory, EntryAtPlace(i)) : nullptr;
        const bool bCollected = pEntry && pEntry->m_uiCollected;
        const uint32_t uiImage = bCollected ? pEntry->m_uiImage : k.cardBack;
        ToolSetTextureByHash(k.cards[i], uiImage);
        ToolSetTextureByHash(k.reflections[i], uiImage);
        // The name and description belong to the current card alone, and so does marking a card as
        // viewed; the neighbours in the row do not count as looked at.
        if (i != 3) continue;
        if (bCollected) {
            // The card's face and words are in front of the player: it has been looked at.
            if (!pEntry->m_uiViewed) pCards->MarkViewed(m_iCurrentCategory, EntryAtPlace(i));
            ToolSetTextByHash(k.cardName, pEntry->m_uiTitle);
            ToolSetTextByHash(k.cardDesc, pEntry->m_uiDescription);
            ToolShowByHash(k.cardName, false);
            ToolShowByHash(k.cardDesc, false);
        } else {
            ToolHideByHash(k.cardName, true);
            ToolHideByHash(k.cardDesc, true);
        }
    }
}

// Undoes what SetOpen took on opening. The flag of SetHideRequest is false while the screen is
// open and true to give the request back. Clearing m_bHolding keeps the destructor from releasing
// a second time.
void VnAdventureGame_Collectables::ReleaseHolds(bool bResumeSounds)
{
    VnAdventureGame_NarrativeManager::SetHideRequest(this, true);
    HoldGame(this, false);
    if (bResumeSounds)
        if (VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance()) pAudio->ResumeAllPlaying();
    m_bHolding = 0;
}

// Opening is animated whatever iImmediate says; only closing can be done at once. An animated
// change is merely started here and carried on by UpdateTransition from step 0.
int VnAdventureGame_Collectables::SetOpen(int iOpen, int iImmediate)
{
    // Refusing a call during a transition keeps the holds and the pop-up count paired: each
    // opening runs to its end, where the count is raised, before a close can lower it.
    if ((iOpen != 0) == IsShown() || m_bTransition) return 0;
    const CollectionsKeys& k = CollectionsKeysOnce();
    m_bTransition = 1;
    m_iTransitionStep = 0;
    if (iOpen) {
        ToolSetTextByHash(k.setName, k.setNames[m_iCurrentCategory]);
        VnAdventureGame_NarrativeManager::SetHideRequest(this, false);
        HoldGame(this, true);
        m_bHolding = 1;
        m_iHideRequest = 0;
        Show();
        ToolHideByHash(k.hilite, true);
        // The pictures are set before the first animation step, so the row comes in showing the
        // right set.
        RefreshCards();
        VnAdventureGame_OverlayManager::CoverWithMenu(true);
        return 1;
    }
    LowerPopupCount();
    m_iHighlighted = m_iPrevHighlighted = -1;
    // Does in one call what the last closing step does after the animations, except that the
    // sounds resume whatever the source and no other menu is opened.
    if (iImmediate) {
        ReleaseHolds(true);
        Hide();
        m_iHideRequest = 1;
        VnAdventureGame_OverlayManager::CoverWithMenu(false);
        m_bTransition = 0;
    } else {
        m_bClosing = 1;
    }
    return 1;
}

// Returns 1 when no transition runs or the current one has just ended, and 0 while the caller must
// still wait. Each direction has three steps: start something, wait for it and start the next,
// wait again and finish.
int VnAdventureGame_Collectables::UpdateTransition()
{
    if (!m_bTransition) return 1;
    // Nothing is highlighted while the screen moves; afterwards UpdateInput finds a control
    // afresh.
    m_iHighlighted = m_iPrevHighlighted = -1;
    const CollectionsKeys& k = CollectionsKeysOnce();
    const auto partsFinished = [&k]() {
        for (uint32_t ui : k.parts)
            if (!VnScreenFinished(ui)) return false;
        for (uint32_t ui : k.entries)
            if (!VnScreenFinished(ui)) return false;
        return true;
    };
    const auto playParts = [&k](uint32_t uiFrom, uint32_t uiTo) {
        for (uint32_t ui : k.parts) VnScreenPlay(ui, uiFrom, uiTo);
        for (uint32_t ui : k.entries) VnScreenPlay(ui, uiFrom, uiTo);
    };
    if (!m_bClosing) {
        if (m_iTransitionStep == 0) {
            // From the front end the background plays its way in; from the game or the pause menu
            // it is put straight on its last frame, so the wait in step 1 has nothing to play
            // through.
            if (m_iSource == SOURCE_FRONT_END)
                VnScreenPlay(k.background, k.ingameStart, k.ingameEnd);
            else
                VnScreenPlay(k.background, k.ingameEnd, k.ingameEnd);
            // The sounds are paused one step before SOUND_APPEAR starts, so the screen's own sound
            // is not among those paused.
            if (VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance()) pAudio->PauseAllPlaying();
            VnAdventureGame_OverlayManager::CoverWithMenu(true);
            m_iTransitionStep = 1;
        } else if (m_iTransitionStep == 1) {
            if (!VnScreenFinished(k.background)) return 0;
            playParts(k.inStart, k.inEnd);
            PlaySound(SOUND_APPEAR, true);
            SetSelectable(m_iCurrentCategory, false);
            VnScreenPlay(k.tabs[m_iCurrentCategory], k.unselected, k.unselected);
            m_iTransitionStep = 2;
        } else {
            if (!partsFinished()) return 0;
            VnScreenPlay(k.info, k.animStart, k.animEnd);
            // Raised only now that the screen takes input; SetOpen and ClearCollected lower it
            // again as soon as closing starts.
            RaisePopupCount();
            m_bTransition = 0;
            VnScreenPlay(k.tabs[m_iCurrentCategory], k.unselected, k.unselected);
            return 1;
        }
        return 0;
    }
    if (m_iTransitionStep == 0) {
        // The way out is the way in played backwards, with the from and to labels exchanged.
        playParts(k.inEnd, k.inStart);
        VnScreenPlay(k.info, k.animEnd, k.animStart);
        PlaySound(SOUND_APPEAR, true);
        m_iTransitionStep = 1;
    } else if (m_iTransitionStep == 1) {
        if (!partsFinished()) return 0;
        VnAdventureGame_OverlayManager::CoverWithMenu(false);
        // Only the way back to the game plays the background out. For the other two sources the
        // menu underneath is put in place first and the background then jumps to its first frame.
        if (m_iSource == SOURCE_GAME) {
            VnScreenPlay(k.background, k.ingameEnd, k.ingameStart);
        } else {
            if (m_iSource == SOURCE_PAUSE_MENU) {
                if (VnAdventureGame_PauseManager* p = VnAdventureGame_PauseManager::GetInstance())
                    p->SetPauseMenuOpen(0, 1);
            } else if (VnAdventureGame_MenuManager* p = VnAdventureGame_MenuManager::GetInstance()) {
                p->SetMenu(VnAdventureGame_MenuManager::MENU_MAIN);
            }
            VnScreenPlay(k.background, k.ingameStart, k.ingameStart);
        }
        m_iTransitionStep = 2;
    } else {
        if (!VnScreenFinished(k.background)) return 0;
        // The holds are released only after the background has finished, so the game stays paused
        // for as long as the screen can be seen.
        Hide();
        m_iHideRequest = 1;
        // Back to the pause menu or the front end the sounds stay paused; back to the game they play on.
        ReleaseHolds(m_iSource == SOURCE_GAME);
        m_bTransition = m_bClosing = 0;
        return 1;
    }
    return 0;
}

// Run every frame so that the tab of the current set cannot be chosen again and its picture stays
// on the selected label, whatever the transition or a change of set did to it.
void VnAdventureGame_Collectables::HoldTabs()
{
    const CollectionsKeys& k = CollectionsKeysOnce();
    for (int i = 0; i < SET_COUNT; ++i) {
        const bool bCurrent = i == m_iCurrentCategory;
        SetSelectable(i, !bCurrent);
        // The tabs' pictures exist only once the package is in; their controls are held from the start.
        if (!IsLoaded()) continue;
        const uint32_t uiKey = bCurrent ? k.selected : k.unselected;
        VnScreenPlay(k.tabs[i], uiKey, uiKey);
    }
}

// The order matters: the highlight is hidden first, so each early return below leaves it hidden
// and only HighlightDisplay at the end brings it back. The tabs are settled before input is read,
// because the input skips tabs that cannot be selected.
void VnAdventureGame_Collectables::Update()
{
    VnAdventureGame_TolvarBase::Update();
    const CollectionsKeys& k = CollectionsKeysOnce();
    ToolHideByHash(k.hilite, true);
    HoldTabs();
    if (!UpdateTransition()) return;
    UpdateInput();
    // A hidden screen gets this far as well, since UpdateTransition returns 1 when nothing runs.
    if (!IsShown()) return;
    // 0 is rest. Next runs 1, 2, 0 and previous runs 3, 4, 0, both on cardMove; a change of set
    // runs 5, 6, 0 on cardSwap. Input is refused in every state but 0.
    switch (m_iCardState) {
    case 1:
    case 3:
        if (VnScreenFinished(k.cardMove)) ++m_iCardState;
        break;
    case 5:
        if (VnScreenFinished(k.cardSwap)) {
            // The middle of the swap: pictures and set name change here, then the same animation
            // plays back to its start.
            RefreshCards();
            VnScreenPlay(k.cardSwap, k.swap, k.swapStart);
            ToolSetTextByHash(k.setName, k.setNames[m_iCurrentCategory]);
            m_iCardState = 6;
        }
        break;
    case 6:
        if (VnScreenFinished(k.cardSwap)) m_iCardState = 0;
        break;
    case 2:
    case 4:
        // The row returns to its resting position in the same frame as the pictures are refreshed.
        // After a move to the next card the two cancel out: each card has slid one place and is
        // now drawn in that place.
        VnScreenPlay(k.cardMove, k.animStart, k.animStart);
        RefreshCards();
        m_iCardState = 0;
        break;
    default:
        break;
    }
    if (m_fRepeatTimer > 0.0f)
        if (VnClockManager* pClock = VnClockManager::GetInstance()) m_fRepeatTimer -= pClock->GetFrameDelta();
    // Catches changes made by the mouse as well as by steps; a highlight that goes to -1 is
    // recorded without a sound.
    if (m_iHighlighted != m_iPrevHighlighted) {
        if (m_iHighlighted != -1) OnHighlightChanged();
        m_iPrevHighlighted = m_iHighlighted;
    }
    HighlightDisplay();
}

void VnAdventureGame_Collectables::HighlightDisplay()
{
    const CollectionsKeys& k = CollectionsKeysOnce();
    if (m_iHighlighted < 0) {
        ToolHideByHash(k.hilite, true);
        return;
    }
    ToolShowByHash(k.hilite, false);
    const uint32_t uiKey = k.controlKeys[m_iHighlighted];
    VnScreenPlay(k.hiliteStatus, uiKey, uiKey);
    VnScreenPlay(k.hilitePos, uiKey, uiKey);
    // Takes over once the entry animation begun by OnHighlightChanged has finished, and keeps the
    // highlight looping.
    if (VnScreenFinished(k.hilite)) VnScreenPlay(k.hilite, k.hiliteLoopStart, k.hiliteLoopEnd, 1);
}

// Needs m_iHighlighted to be a control number, 0 to 7, because it indexes controlKeys without a
// test; callers rule out -1.
void VnAdventureGame_Collectables::OnHighlightChanged()
{
    const CollectionsKeys& k = CollectionsKeysOnce();
    const uint32_t uiKey = k.controlKeys[m_iHighlighted];
    VnScreenPlay(k.hiliteStatus, uiKey, uiKey);
    VnScreenPlay(k.hilitePos, uiKey, uiKey);
    VnScreenPlay(k.hilite, k.hiliteStart, k.hiliteEnd, 1);
    PlaySound(SOUND_HOVER, true);
}

// Finds the highlighted control first and only then looks at accept, so a click acts on the
// control under the cursor in this very frame.
void VnAdventureGame_Collectables::UpdateInput()
{
    if (!IsShown() || GetControlCount() == 0 || m_bTransition || m_iCardState != 0) return;
    if (const VnAdventureGame_OverlayManager* p = VnAdventureGame_OverlayManager::GetInstance();
        p && const_cast<VnAdventureGame_OverlayManager*>(p)->GetOverlays().IsGenericOpen())
        return;
    // The keyboard's arrows step like the pad until the mouse moves again.
    const bool abKeys[4] = {WasKeyPressed(KEY_UP), WasKeyPressed(KEY_DOWN), WasKeyPressed(KEY_RIGHT),
                            WasKeyPressed(KEY_LEFT)};
    if (abKeys[0] || abKeys[1] || abKeys[2] || abKeys[3]) m_bKeySteering = 1;
    const VnScreenInput& cursor = GetInput();
    if (cursor.m_fCursorX != m_fLastCursorX || cursor.m_fCursorY != m_fLastCursorY) {
        // The stored position starts at -1, so the first reading only records where the cursor is
        // and does not count as a movement.
        if (m_fLastCursorX >= 0.0f) m_bKeySteering = 0;
        m_fLastCursorX = cursor.m_fCursorX;
        m_fLastCursorY = cursor.m_fCursorY;
    }
    if (IsMouseMode() && !m_bKeySteering) {
        m_iHighlighted = PickControlAtCursor();
    } else {
        bool bArrived = false;
        // With nothing highlighted, take the first tab or back button that can be chosen. If set 0
        // is current, that is tab 1.
        if (m_iHighlighted == -1) {
            for (int i = 0; i <= CONTROL_BACK; ++i)
                if (IsSelectable(i)) {
                    m_iHighlighted = i;
                    OnHighlightChanged();
                    bArrived = true;
                    break;
                }
        } else if (!IsSelectable(m_iHighlighted)) {
            // The highlighted tab has become the current set and cannot be chosen any more, so the
            // highlight moves down: from tab 2 to tab 3, from tab 4 to the back button.
            int iNext = -1;
            for (int i = m_iHighlighted + 1; i <= CONTROL_BACK; ++i)
                if (IsSelectable(i)) {
                    iNext = i;
                    break;
                }
            m_iHighlighted = iNext;
        }
        // A held pad direction steps again only when the timer has run out, every half second. Key
        // presses are not held back by the timer.
        const bool bPad = m_fRepeatTimer <= 0.0f && !IsMouseMode();
        if (m_iHighlighted >= 0) {
            const int h = m_iHighlighted;
            int iTarget = -1;
            bool bMoved = true;
            // Up and down walk the column 0 to 5. Right leads from a set tab to the previous arrow
            // and on to the next arrow; left leads back the same way and then to tab 0. A target
            // of -1 leaves the highlight where it is.
            if (abKeys[0] || (bPad && IsNavUp()))
                iTarget = (h >= 1 && h <= CONTROL_BACK) ? h - 1 : -1;
            else if (abKeys[1] || (bPad && IsNavDown()))
                iTarget = h <= 4 ? h + 1 : -1;
            else if (abKeys[2] || (bPad && IsNavRight()))
                iTarget = h <= 4 ? CONTROL_PREVIOUS : (h == CONTROL_PREVIOUS ? CONTROL_NEXT : -1);
            else if (abKeys[3] || (bPad && IsNavLeft()))
                iTarget = h == CONTROL_PREVIOUS ? 0 : (h == CONTROL_NEXT ? CONTROL_PREVIOUS : -1);
            else
                bMoved = false;
            if (bMoved) m_fRepeatTimer = REPEAT_SECONDS;
            // The press that brings the highlight in from nothing (the pointer resting off every control) lands on
            // the first control that can be taken: stepping on from it as well, one press never reached that one.
            if (iTarget >= 0 && !bArrived) {
                // Disabled controls (the current set's tab) are stepped over in the direction of travel.
                if (iTarget > h) {
                    while (iTarget < CONTROL_COUNT && !IsSelectable(iTarget)) ++iTarget;
                } else {
                    while (iTarget >= 0 && !IsSelectable(iTarget)) --iTarget;
                }
                if (iTarget >= 0 && iTarget < CONTROL_COUNT) m_iHighlighted = iTarget;
            }
        }
    }
    const VnScreenInput& input = GetInput();
    // Bits of a device that is not present are left out, so old values in its field cannot count
    // as a press.
    const bool bAccept =
        ((input.m_bPadPresent ? input.m_uiPadPressed : 0) | (input.m_bMousePresent ? input.m_uiMousePressed : 0)) &
        VN_SCREEN_BUTTON_SELECT;
    // Escape goes back, as on every other screen.
    if (WasKeyPressed(KEY_ESCAPE)) {
        ChooseControl(CONTROL_BACK);
        return;
    }
    if (m_iHighlighted >= 0 && (bAccept || WasKeyPressed(KEY_ENTER))) {
        ChooseControl(m_iHighlighted);
        m_fRepeatTimer = REPEAT_SECONDS;
    }
}

// The sound plays even when the animation is still busy and the choice is dropped. For sets and
// arrows this only starts the animation; Update completes the change through m_iCardState.
void VnAdventureGame_Collectables::ChooseControl(int iControl)
{
    const CollectionsKeys& k = CollectionsKeysOnce();
    if (iControl >= 0 && iControl < SET_COUNT) {
        PlaySound(SOUND_TAB, true);
        if (!VnScreenFinished(k.cardSwap)) return;
        SetSelectable(m_iCurrentCategory, true);
        VnScreenPlay(k.tabs[m_iCurrentCategory], k.selected, k.unselected);
        SetSelectable(iControl, false);
        VnScreenPlay(k.tabs[iControl], k.unselected, k.selected);
        // The set changes at once but its cards are not drawn until state 5 ends. The current card
        // number is kept, so card 4 of one set leads to card 4 of the next.
        m_iCurrentCategory = iControl;
        VnScreenPlay(k.cardSwap, k.swapStart, k.swap);
        m_iCardState = 5;
    } else if (iControl == CONTROL_BACK) {
        PlaySound(SOUND_SELECT, true);
        // Going through the manager hands the source back unchanged; the closing steps read it to
        // decide where to return.
        if (VnAdventureGame_CollectablesManager* p = VnAdventureGame_CollectablesManager::GetInstance())
            p->OpenCollections(m_iSource, 0);
        else
            SetOpen(0, 0);
    } else if (iControl == CONTROL_PREVIOUS) {
        PlaySound(SOUND_ARROW, true);
        if (!VnScreenFinished(k.cardMove)) return;
        // Previous is the mirror of next: the new pictures are set first, then the movement plays
        // from its end back to rest, so the row starts out looking unmoved. Card 0 wraps to 9.
        m_iCurrentCard = m_iCurrentCard == 0 ? CARDS_PER_SET - 1 : m_iCurrentCard - 1;
        RefreshCards();
        VnScreenPlay(k.cardMove, k.animEnd, k.animStart);
        m_iCardState = 3;
    } else if (iControl == CONTROL_NEXT) {
        PlaySound(SOUND_ARROW, true);
        if (!VnScreenFinished(k.cardMove)) return;
        // The number advances now, but the row keeps its old pictures until state 2 refreshes them
        // at the end of the movement. Card 9 wraps to 0.
        m_iCurrentCard = m_iCurrentCard == CARDS_PER_SET - 1 ? 0 : m_iCurrentCard + 1;
        VnScreenPlay(k.cardMove, k.animStart, k.animEnd);
        m_iCardState = 1;
    }
}

void VnAdventureGame_Collectables::ClearCollected()
{
    // Starts the animated close directly, with the same fields SetOpen would set. A screen that is
    // hidden or already in transition only has its selection put back to the first set.
    if (IsShown() && !m_bTransition) {
        m_bTransition = 1;
        m_iTransitionStep = 0;
        LowerPopupCount();
        m_iHighlighted = -1;
        m_bClosing = 1;
    }
    m_iHighlighted = m_iPrevHighlighted = 0;
    m_iCurrentCategory = 0;
}
