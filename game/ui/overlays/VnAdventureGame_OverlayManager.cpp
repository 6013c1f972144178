/*
 * Steps the overlay screen and the fact card once a frame and turns requests from the rest of the
 * game into calls on them. Requests set flags and timers, which Update later reads: it loads and
 * covers the screen, steps it, then steps the cards and ends the save indicator, the objective
 * notice and the title card's callback. The order inside Update matters, because the timers and
 * callbacks read flags that the screen's own Update has just changed. Reset takes most of this
 * state down between levels.
 */
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "core/object/VnAttribute.h"
#include "game/rules/VnGameManagerLook.h"
#include "game/ui/menus/VnAdventureGame_Collectables.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"

namespace
{
// One row of the built-in tutorials. The constructor turns these strings into hashes, so the
// screen is handed numbers only.
struct TutorialSource
{
    const char* name;
    const char* title;
    // The number is the panel's, counted from 1: hint "STEALTHV2" gives HINT_STEALTHV2_01 to
    // HINT_STEALTHV2_03.
    const char* hint; // "HINT_<hint>_0n"
    const char* images[3];
};

// Names must be upper case, since ShowTutorial raises only the name it is asked for. Titles may be
// shared, as the two stealth rows do. A new row also needs the loops that stop at 7 to be raised.
const TutorialSource s_tutorials[] = {
    {"MOVEMENT",
     "TITLE_MOVEMENT",
     "MOVEMENT",
     {"tutimg_observation_01.tga", "tutimg_movement_01.tga", "tutimg_movement_02.tga"}},
    {"INTERACTION",
     "TITLE_INTERACTION",
     "INTERACTION",
     {"tutimg_interaction_01.tga", "tutimg_interaction_02.tga", "tutimg_interaction_03.tga"}},
    {"STEALTH",
     "TITLE_STEALTH",
     "STEALTH",
     {"tutimg_stealth_01.tga", "tutimg_stealth_02.tga", "tutimg_stealth_03.tga"}},
    {"STEALTHV2",
     "TITLE_STEALTH",
     "STEALTHV2",
     {"tutimg_stealthv2_01.tga", "tutimg_stealthv2_02.tga", "tutimg_stealthv2_03.tga"}},
    {"INVENTORY",
     "TITLE_INVENTORY",
     "INVENTORY",
     {"tutimg_inventory_01.tga", "tutimg_inventory_02.tga", "tutimg_inventory_03.tga"}},
    {"HINTS", "TITLE_HINTS", "HINT", {"tutimg_hint_01.tga", "tutimg_hint_02.tga", "tutimg_hint_03.tga"}},
    {"COLLECTIONS",
     "TITLE_COLLECTABLES",
     "COLLECTABLE",
     {"tutimg_collectable_01.tga", "tutimg_collectable_02.tga", "tutimg_collectable_03.tga"}},
};
} // namespace

VnAdventureGame_OverlayManager::VnAdventureGame_OverlayManager()
{
    SetPriority(PRIORITY);
    // The first instance keeps the place; a later one leaves it alone, and the destructor gives it
    // up only if it was the holder.
    if (!ms_pInstance) ms_pInstance = this;
    for (int i = 0; i < 7; ++i) {
        const TutorialSource& src = s_tutorials[i];
        VnAdventureGame_TutorialEntry& entry = m_Tutorials[i];
        entry.m_name = src.name;
        entry.m_uiTitle = TolvarHash(src.title);
        for (int j = 0; j < 3; ++j) {
            char acKey[64];
            std::snprintf(acKey, sizeof(acKey), "HINT_%s_%02d", src.hint, j + 1);
            entry.m_auiHints[j] = TolvarHash(acKey);
            entry.m_auiImages[j] = TolvarHash(src.images[j]);
        }
        entry.m_iPanels = 3;
    }
}

VnAdventureGame_OverlayManager::~VnAdventureGame_OverlayManager()
{
    if (ms_pInstance == this) ms_pInstance = nullptr;
}

void VnAdventureGame_OverlayManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnManagerBase::DeclareAttributes(pTable, pMenu);
    if (!ms_pTypeRecord) return;
    VnSetGameManagerLook(ms_pTypeRecord);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    // Bound to the member that Update copies to the screen each frame, so a value written through
    // the property needs no further call.
    pTable->AddChild(VnAttributeDesc("Force_Letterbox", VnAttributeType(VN_ATTR_INT32), &m_bForceLetterbox));
}

int VnAdventureGame_OverlayManager::OnInit()
{
    VnManagerBase::OnInit();
    SetBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    return 1;
}

void VnAdventureGame_OverlayManager::Update()
{
    VnApplication* pApp = VnApplication::GetInstance();
    const VnClockManager* pClock = pApp ? pApp->GetClockManager() : nullptr;
    // Without an application or a clock the step is 0: the screen still updates, but the timers
    // stand still.
    Update(pClock ? pClock->GetFrameDelta() : 0.0f);
}

void VnAdventureGame_OverlayManager::Update(float fFrameSeconds)
{
    VnAdventureGame_Overlays& o = m_overlays;
    // A question asked over the covering menu (the pause menu's quit) must be seen to be answered; it alone is: the
    // objective notice came back with it, over the paused menu.
    const bool bQuestionOverMenu = o.IsLoaded() && o.m_bCoveredByMenu && o.IsGenericOpen();
    if (o.IsLoaded()) {
        const bool bCovered = o.m_bCoveredByMenu && !o.IsGenericOpen();
        // Given back before the screen hides again: what it shows then comes back as the menu goes.
        if (!bQuestionOverMenu) o.KeepNoticeUnderMenu(false);
        o.SetHideRequest(bCovered);
        if (bCovered) o.Hide();
    } else if (o.IsSetUp() && !o.IsLoadPending() && !o.GetScenePath().IsEmpty()) {
        o.BeginLoad();
    }
    o.Update();
    // After the screen's showing again, which brings back all it showed before the menu.
    if (bQuestionOverMenu) o.KeepNoticeUnderMenu(true);

    UpdateFacts();

    if (m_bSaveIndicatorOn) {
        m_fSaveTimer += fFrameSeconds;
        // Both conditions are needed. A save written after 2 s keeps its icon until 5 s; one that
        // takes 8 s loses it at the first update after EndSave.
        if (m_bSaveDone && m_fSaveTimer >= SAVE_SECONDS) {
            m_bSaveDone = 0;
            o.ShowSaveIcon(false);
            m_bSaveIndicatorOn = 0;
            m_fSaveTimer = 0.0f;
        }
    }
    // A menu only holds the timer: a notice 4 s old when the menu opens has 6 s left when it
    // closes.
    if (m_bObjectiveTimerOn && !IsGameMenuOpen()) {
        m_fObjectiveTimer += fFrameSeconds;
        if (m_fObjectiveTimer >= OBJECTIVE_SECONDS) HideObjectivePopup();
    }
    // The flag lasts as long as the pop-up is open, which includes the wait for its closing to go
    // through.
    if (!o.m_bGenericOpen) m_bMessagePending = 0;
    if (m_bTitlesCallbackArmed && !o.m_bTitlesShown) {
        // Disarmed before the script runs, so a script that shows the titles again arms a fresh
        // callback that is not wiped here.
        m_bTitlesCallbackArmed = 0;
        VnAdventureGame_Overlays::RunScriptCallback(m_TitlesCallback);
    }
    // Copied after the screen's step, so a changed property takes effect in the next frame's step.
    o.m_bForceLetterBox = m_bForceLetterbox;
}

bool VnAdventureGame_OverlayManager::SetAttr(const char* pcName, float fValue)
{
    if (!pcName || std::strcmp(pcName, "Force_Letterbox") != 0) return false;
    // As a boolean property takes a number: 0.5 is 0, NaN is 0.
    const float fWhole = std::trunc(fValue);
    // The sign does not matter: -1.5 is cut to -1 and switches the letterbox on.
    m_bForceLetterbox = (fWhole < 0.0f || fWhole > 0.0f) ? 1 : 0;
    return true;
}

void VnAdventureGame_OverlayManager::SetTitlesCallback(VnNodeBase* pScriptNode, const char* pcFunction)
{
    m_TitlesCallback.Set(pScriptNode, pcFunction);
}

// One step is taken per call: a set-up in one frame, the load request in a later one. A current
// front-end menu stops both and closes a card that is up.
void VnAdventureGame_OverlayManager::UpdateFacts()
{
    VnAdventureGame_FactOverlays& f = m_facts;
    if (VnAdventureGame_Overlays::IsMenuCurrent()) {
        if (f.m_bCardShown || f.m_bCardClosing) f.ForceClosed();
    } else if (f.IsSetUp() && !f.IsLoaded() && !f.IsLoadPending()) {
        f.BeginLoad();
    } else if (!f.IsSetUp()) {
        // Set up once an episode's act runs (it has no package before): an act loaded by the program learns its
        // episode without the level reset that set it up, and a card taken there showed nothing, its pop-up
        // holding the game until Escape.
        f.Setup();
    }
    f.Update();
}

void VnAdventureGame_OverlayManager::ShowFact(const char* pcTitleKey, const char* pcDescriptionKey)
{
    // A card still playing its way out counts as up, and the new one is dropped, not queued.
    if (VnAdventureGame_Overlays::IsMenuCurrent() || m_facts.m_bCardShown || m_facts.m_bCardClosing) return;
    m_facts.ShowFact(TolvarHash(pcTitleKey ? pcTitleKey : ""), TolvarHash(pcDescriptionKey ? pcDescriptionKey : ""));
}

bool VnAdventureGame_OverlayManager::IsGameMenuOpen() const
{
    const VnAdventureGame_PauseManager* p = VnAdventureGame_PauseManager::GetInstance();
    return (p && p->IsMenuShown()) || VnAdventureGame_Collectables::IsOpen();
}

void VnAdventureGame_OverlayManager::CoverWithMenu(bool bOn)
{
    if (VnAdventureGame_Overlays* p = FindOverlays()) p->SetCoveredByMenu(bOn);
}

// Takes the screen back to showing nothing between levels. The tutorial switch and Force_Letterbox
// keep their values.
int VnAdventureGame_OverlayManager::Reset()
{
    VnAdventureGame_Overlays& o = m_overlays;
    o.HideLetterBox();
    o.HideFade(false);
    o.ShowSaveIcon(false);
    o.HideObjectivePopup(true);
    o.SetCoveredByMenu(false);
    o.SetCursorHand(false);
    o.EndTitles();
    // EndTitles lowers the flag that Update waits on, so without disarming here the next Update
    // would take the reset for the card's normal end and run the old level's callback.
    m_bTitlesCallbackArmed = 0;
    m_bMessagePending = 0;
    o.CloseGenericPopup(true);
    m_TitlesCallback.Clear();
    m_bSaveIndicatorOn = m_bSaveDone = m_bObjectiveTimerOn = 0;
    m_fSaveTimer = m_fObjectiveTimer = 0.0f;
    m_facts.Reset();
    return 1;
}

void VnAdventureGame_OverlayManager::ShowMessage(uint32_t uiHeader, uint32_t uiDesc, uint32_t uiText)
{
    m_overlays.ShowNotice(uiHeader, uiDesc, uiText);
    m_bMessagePending = 1;
}

void VnAdventureGame_OverlayManager::AskQuestion(uint32_t uiHeader, int iAnswer1, uint32_t uiDesc, uint32_t uiText,
                                                 int iAnswer2)
{
    // An asker who polls sees -1 until a button stores its caption index. This comes before the
    // question, so an old YES cannot be read as the answer to the new one.
    m_overlays.SetPopupAnswer(-1);
    m_overlays.ShowQuestion(uiHeader, iAnswer1, uiDesc, uiText, iAnswer2);
    m_bMessagePending = 1;
}

bool VnAdventureGame_OverlayManager::ShowTutorial(const char* pcName)
{
    if (!m_bTutorialsOn || !pcName) return false;
    std::string upper(pcName);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 may be.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the filled entries are searched; the eighth has an empty name, which an empty request
    // would otherwise match.
    for (int i = 0; i < 7; ++i) {
        const VnAdventureGame_TutorialEntry& entry = m_Tutorials[i];
        if (upper != entry.m_name.GetCStr()) continue;
        // The hint and image arrays hold three elements, which sets the upper limit.
        if (entry.m_iPanels < 1 || entry.m_iPanels > 3) return false;
        m_overlays.ShowTutorial(entry.m_uiTitle, entry.m_auiHints, entry.m_auiImages, entry.m_iPanels);
        return true;
    }
    return false;
}

void VnAdventureGame_OverlayManager::SetFade(bool bOn)
{
    if (bOn)
        m_overlays.ShowFade();
    else
        m_overlays.HideFade(false);
}

void VnAdventureGame_OverlayManager::ShowTitles()
{
    m_overlays.ShowTitles();
    // Armed whether or not a callback is set; running an empty one does nothing.
    m_bTitlesCallbackArmed = 1;
}

void VnAdventureGame_OverlayManager::BeginSave()
{
    // A second save that begins while the icon is up restarts the 5 s.
    m_fSaveTimer = 0.0f;
    m_bSaveIndicatorOn = 1;
    m_overlays.ShowSaveIcon(true);
}

void VnAdventureGame_OverlayManager::AddObjective(uint32_t uiText)
{
    // The objective is dropped and not kept for later, so a caller in a cutscene has to add it
    // again.
    if (m_overlays.m_bLetterBoxShown || m_overlays.m_bFadeShown) return;
    m_overlays.ShowObjectivePopup(uiText);
    // A second objective 9 s after the first replaces its words and stays for a full 10 s of its
    // own.
    m_fObjectiveTimer = 0.0f;
    m_bObjectiveTimerOn = 1;
}

void VnAdventureGame_OverlayManager::HideObjectivePopup()
{
    m_overlays.HideObjectivePopup(false);
    m_bObjectiveTimerOn = 0;
}
