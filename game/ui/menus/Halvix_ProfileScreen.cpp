#include "game/ui/menus/Halvix_ProfileScreen.h"

#include <cstdio>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/screens/UI_Button.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "game/ui/screens/VnScreenLabels.h"

namespace
{
struct ProfileKeys : VnSceneLabels
{
    uint32_t select = TolvarHash("PROFILES\\PROFILE_SELECT");
    uint32_t name = TolvarHash("PROFILES\\PROFILE_NEW");
    uint32_t confirm = TolvarHash("PROFILES\\PROFILE_CONFIRM");
    uint32_t rowTexts[4];
    uint32_t createPos = TolvarHash("PROFILES\\HILITE_CREATE_POS");
    uint32_t deleteOpt = TolvarHash("PROFILES\\DELETE_OPT");
    uint32_t selectAnim = TolvarHash("PROFILES\\SP_BTN02_ANIM");
    uint32_t selectState = TolvarHash("PROFILES\\SP_BTN02_STATE");
    uint32_t backState = TolvarHash("PROFILES\\SP_BTN01_STATE");
    uint32_t backText = TolvarHash("PROFILES\\SP_STRING_BTN01");
    uint32_t pcHeader = TolvarHash("PROFILES\\PC_HEADER");
    uint32_t pcDesc = TolvarHash("PROFILES\\PC_DESC");
    uint32_t pcString = TolvarHash("PROFILES\\PC_STRING");
    uint32_t pcYesState = TolvarHash("PROFILES\\PC_BTN02_STATE");
    uint32_t pcNoState = TolvarHash("PROFILES\\PC_BTN01_STATE");
    uint32_t textHilight = TolvarHash("PROFILES\\TEXT_HILIGHT");
    uint32_t newString = TolvarHash("PROFILES\\NEWPROFILE_STRING");
    uint32_t cursorPos = TolvarHash("PROFILES\\CURSOR_POS");
    uint32_t cursorGroup = TolvarHash("PROFILES\\CURSORGROUP");
    uint32_t newBox = TolvarHash("PROFILES\\NEWPROFILE_BOX");
    uint32_t okAnim = TolvarHash("PROFILES\\NP_BTN02_ANIM");
    uint32_t okElement = TolvarHash("PROFILES\\NP_BTN02");
    uint32_t okState = TolvarHash("PROFILES\\NP_BTN02_STATE");
    uint32_t nameBackState = TolvarHash("PROFILES\\NP_BTN01_STATE");
    uint32_t nameBackText = TolvarHash("PROFILES\\NP_STRING_BTN01");
    uint32_t selectElement = TolvarHash("PROFILES\\SP_BTN02");
    uint32_t pos[4];
    uint32_t pos05 = TolvarHash("POS05");
    uint32_t posDelete = TolvarHash("POSDELETE");
    uint32_t quit = TolvarHash("QUIT");
    uint32_t back = TolvarHash("BACK");
    uint32_t aboutToDelete = TolvarHash("ABOUTTODELETE");
    uint32_t sureDelete = TolvarHash("ARE_YOU_SURE_DELETE");

    ProfileKeys() : VnSceneLabels("PROFILES")
    {
        for (int i = 0; i < 4; ++i) {
            rowTexts[i] = VnHashNumbered("PROFILES\\PROFILE_STRING_%02d", i + 1);
            pos[i] = VnHashNumbered("POS%02d", i + 1);
        }
    }
};

constexpr auto ProfileKeysOnce = &VnScreenKeysOnce<ProfileKeys>;

// A panel is hidden by its own flag only: its elements stay shown and draw again
// once it is shown (hiding them too would leave a panel shown later empty).
void ProfileShowElement(uint32_t uiObject, bool bOn)
{
    if (bOn)
        ToolShowByHash(uiObject, false);
    else
        ToolHideByHash(uiObject, false);
}

// A panel played in (or back out) unless it already is; it counts as moving until its animation has run. True
// when it started to move.
bool SlidePanel(uint32_t uiPanel, bool bIn, int& rbShown, int& rbMoving)
{
    if ((rbShown != 0) == bIn) return false;
    const ProfileKeys& k = ProfileKeysOnce();
    VnScreenPlay(uiPanel, bIn ? k.inStart : k.inEnd, bIn ? k.inEnd : k.inStart, 0);
    rbMoving = 1;
    rbShown = bIn ? 1 : 0;
    return true;
}

// The controls: element, position, hit area (circle radius, or rect half extents), button or plain row.
struct ProfileControlRow
{
    const char* pcElement;
    float fX, fY;
    float fRadius, fHalfX, fHalfY;
    bool bButton;
};
const ProfileControlRow kProfileControls[Halvix_ProfileScreen::ITEM_COUNT] = {
    {"PROFILES\\OSTELID_QMARK", 632.0f, 168.0f, 20.0f, 0, 0, true},
    {"PROFILES\\PROFILE_SLOT01", 453.4f, 219.0f, 0, 195.0f, 13.1f, false},
    {"PROFILES\\OSTELID01", 632.0f, 218.0f, 20.0f, 0, 0, true},
    {"PROFILES\\PROFILE_SLOT02", 453.4f, 244.0f, 0, 195.0f, 13.1f, false},
    {"PROFILES\\OSTELID02", 632.0f, 241.0f, 20.0f, 0, 0, true},
    {"PROFILES\\PROFILE_SLOT03", 453.4f, 269.0f, 0, 195.0f, 13.1f, false},
    {"PROFILES\\OSTELID03", 632.0f, 264.0f, 20.0f, 0, 0, true},
    {"PROFILES\\PROFILE_SLOT04", 453.4f, 294.0f, 0, 195.0f, 13.1f, false},
    {"PROFILES\\OSTELID04", 632.0f, 287.0f, 20.0f, 0, 0, true},
    {"PROFILES\\SCROLLBTN_UP", 667.0f, 212.7f, 0, 15.0f, 10.0f, true},
    {"PROFILES\\SCROLLBTN_DOWN", 667.0f, 292.3f, 0, 15.0f, 10.0f, true},
    {"PROFILES\\SP_BTN02", 680.0f, 395.0f, 52.5f, 0, 0, true},
    {"PROFILES\\HILITE_CREATE", 388.1f, 321.0f, 0, 117.0f, 11.5f, true},
    {"PROFILES\\HILITE_CREATE", 352.3f, 347.4f, 0, 81.0f, 11.5f, true},
    {"PROFILES\\SP_BTN01", 230.0f, 395.0f, 52.5f, 0, 0, true},
    {"PROFILES\\NP_BTN02", 680.0f, 395.0f, 52.5f, 0, 0, true},
    {"PROFILES\\NP_BTN01", 230.0f, 395.0f, 52.5f, 0, 0, true},
    {"PROFILES\\PC_BTN02", 680.0f, 395.0f, 52.5f, 0, 0, true},
    {"PROFILES\\PC_BTN01", 230.0f, 395.0f, 52.5f, 0, 0, true},
};

bool ProfileIsRow(int iItem)
{
    return iItem == Halvix_ProfileScreen::ITEM_ROW1 || iItem == Halvix_ProfileScreen::ITEM_ROW2 ||
           iItem == Halvix_ProfileScreen::ITEM_ROW3 || iItem == Halvix_ProfileScreen::ITEM_ROW4;
}
bool ProfileIsRoundButton(int iItem) { return iItem == Halvix_ProfileScreen::ITEM_SELECT || iItem >= 14; }

// Keyboard usages of the name page and the characters they type (without, with shift).
struct ProfileNameKey
{
    uint32_t uiUsage;
    char cPlain, cShifted;
};
constexpr uint32_t KEY_BACKSPACE = 42;
constexpr uint32_t KEY_RIGHT_SHIFT = 229;
constexpr uint32_t KEY_LEFT_SHIFT = 225;
constexpr uint32_t KEY_CAPS_LOCK = 57;
} // namespace

Halvix_ProfileScreen::Halvix_ProfileScreen()
    : VnAdventureGame_MenuBase(VnAdventureGame_MenuManager::MENU_PROFILES, true)
{
    Halvix_ProfileScreen::Setup();
}

Halvix_ProfileScreen::~Halvix_ProfileScreen() = default;

void Halvix_ProfileScreen::Setup()
{
    const ProfileKeys& k = ProfileKeysOnce();
    SetUpWithScene("Data/Common/TolvarTool/ProfileMenu/ProfileMenu", k.scene);
    m_iScroll = 0;
    m_iSelected = -1;
    m_iKeyRepeat = 0;
    m_iPage = PAGE_SELECT;
    m_bSelectShown = m_bSelectMoving = m_bNameShown = m_bNameMoving = m_bQuestionShown = m_bQuestionMoving = 0;
    m_bNameTaken = m_bDefaultName = m_bEnterPressed = 0;
    AllocControls(ITEM_COUNT);
    for (int i = 0; i < ITEM_COUNT; ++i) {
        const ProfileControlRow& row = kProfileControls[i];
        const uint32_t uiElement = TolvarHash(row.pcElement);
        VnAdventureGame_TolvarControl* p = row.bButton ? new UI_Button(uiElement, k.pressStart, k.pressEnd, k.pressEnd)
                                                       : new VnAdventureGame_TolvarControl(uiElement);
        VnAdventureGame_TolvarBound* pArea = nullptr;
        if (row.fRadius > 0.0f)
            pArea = new VnAdventureGame_TolvarBoundCircle(row.fRadius);
        else
            pArea = new VnAdventureGame_TolvarBoundRect(row.fHalfX, row.fHalfY);
        PlaceControl(i, p, row.fX, row.fY, pArea, false);
    }
}

bool Halvix_ProfileScreen::OfferButton(int iItem, bool bOn, uint32_t uiAnim)
{
    if (IsSelectable(iItem) == bOn) return false;
    SetSelectable(iItem, bOn);
    const ProfileKeys& k = ProfileKeysOnce();
    VnScreenPlay(uiAnim, bOn ? k.outEnd : k.outStart, bOn ? k.outStart : k.outEnd, 1);
    return bOn;
}

void Halvix_ProfileScreen::Open()
{
    VnAdventureGame_MenuBase::Open();
    m_iRequestedFocus = m_iCurrentFocus = 0;
    RaisePopupCount();
}

void Halvix_ProfileScreen::UpdateOpening()
{
    VnAdventureGame_MenuBase::UpdateOpening();
    if (!IsLoaded()) return;
    const ProfileKeys& k = ProfileKeysOnce();
    ToolSetTextByHash(k.backText, k.quit);
    if (!m_bFromOptions) PlayGlobalSound(SOUND_MUSIC);
    Show();
    // Showing the scene shows the text highlight too, which each running frame hides: a notice put up as the screen
    // comes in holds the screen still, and the highlight stood above it as a bare bar until its OK.
    ProfileShowElement(k.textHilight, false);
    m_iNextMenu = MENU_NONE;
    ReloadProfileNames();
    // The front end's script must be in and idle before the player may choose.
    if (!IsFrontEndScriptIdle()) return;
    CallFrontEndScript("ExitPellith", true);
    if (!m_ProfileNames.empty()) {
        HideNamePanel();
        HideQuestionPanel();
        m_iPage = PAGE_SELECT;
        ProfileShowElement(k.name, false);
    } else {
        ShowNamePage();
        ProfileShowElement(k.select, false);
    }
    ProfileShowElement(k.confirm, false);
    SetState(MENU_RUNNING);
}

void Halvix_ProfileScreen::ReloadProfileNames()
{
    m_ProfileNames.clear();
    if (VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance()) {
        for (int i = 0; i < pGame->GetProfiles().GetCount(); ++i) {
            const ProfileEntry* pName = pGame->GetProfiles().Get(i).FindEntry("Name", false);
            m_ProfileNames.emplace_back(pName ? pName->m_value.GetCStr() : "");
        }
    }
    m_iSelected = -1;
    RefreshRows();
}

void Halvix_ProfileScreen::RefreshRows()
{
    const ProfileKeys& k = ProfileKeysOnce();
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    const int iCurrent = pGame ? pGame->GetProfiles().GetCurrentIndex() : -1;
    for (int iRow = 0; iRow < 4; ++iRow) {
        const int i = m_iScroll + iRow;
        const uint32_t uiAccount = GetControl(2 + 2 * iRow)->m_uiElement;
        if (i < GetProfileCount()) {
            m_RowTexts[iRow].Set(m_ProfileNames[static_cast<size_t>(i)].c_str());
            ProfileShowElement(k.rowTexts[iRow], true);
            ToolSetTextGeneratorByHash(k.rowTexts[iRow], &m_RowTexts[iRow]);
            VnScreenStill(k.rowTexts[iRow], i == iCurrent ? k.on : k.off);
            ProfileShowElement(uiAccount, true);
        } else {
            ProfileShowElement(k.rowTexts[iRow], false);
            ProfileShowElement(uiAccount, false);
        }
    }
}

void Halvix_ProfileScreen::Update()
{
    const ProfileKeys& k = ProfileKeysOnce();
    for (int i = 0; i <= 8; i += 2) SetSelectable(i, false);
    // The highlight is placed each frame once the screen's package is loaded (before, it is not found).
    if (IsLoaded()) VnScreenStill(k.createPos, k.pos05);
    if (m_bSelectMoving && VnScreenFinished(k.select)) m_bSelectMoving = 0;
    if (m_bNameMoving && VnScreenFinished(k.name)) m_bNameMoving = 0;
    if (m_bQuestionMoving && VnScreenFinished(k.confirm)) m_bQuestionMoving = 0;
    ProfileShowElement(k.textHilight, false);
    // The scroll buttons and the delete item belong to the select panel: they take clicks only while that panel is
    // in. On the name and question pages the panel is away, and a click where an arrow or the delete item would be
    // must not scroll an unseen list or open the delete question over the page the player is on.
    if (GetState() == MENU_RUNNING && m_iPage == PAGE_SELECT && m_bSelectShown) {
        const bool bUp = m_iScroll >= 1;
        const bool bDown = m_iScroll < GetProfileCount() - 4;
        SetSelectable(ITEM_SCROLL_UP, bUp);
        ProfileShowElement(GetControl(ITEM_SCROLL_UP)->m_uiElement, bUp);
        SetSelectable(ITEM_SCROLL_DOWN, bDown);
        ProfileShowElement(GetControl(ITEM_SCROLL_DOWN)->m_uiElement, bDown);
    } else {
        ProfileShowElement(GetControl(ITEM_SCROLL_UP)->m_uiElement, m_iScroll >= 1 && m_bSelectShown);
        ProfileShowElement(GetControl(ITEM_SCROLL_DOWN)->m_uiElement,
                           m_iScroll < GetProfileCount() - 4 && m_bSelectShown);
    }
    const int iItem = m_iRequestedFocus;
    if (iItem == ITEM_CREATE || iItem == ITEM_DELETE) {
        VnScreenStill(k.createPos, iItem == ITEM_CREATE ? k.pos05 : k.posDelete);
        const uint32_t uiElement = GetControl(iItem)->m_uiElement;
        if (VnScreenFinished(uiElement)) VnScreenPlay(uiElement, k.hiliteLoopStart, k.hiliteLoopEnd, 0);
    } else if (iItem >= 0 && iItem < ITEM_COUNT && ProfileIsRoundButton(iItem)) {
        const uint32_t uiElement = GetControl(iItem)->m_uiElement;
        if (VnScreenFinished(uiElement)) VnScreenPlay(uiElement, k.loopStart, k.loopEnd, 0);
    }
    for (int i = 0; i < ITEM_COUNT; ++i) {
        const VnAdventureGame_TolvarControl* p = GetControl(i);
        if (!p->m_iEnabled && VnScreenFinished(p->m_uiElement))
            ToolSetAnimPosByHash(p->m_uiElement, k.outStart, k.outEnd, 1.0f);
    }
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    const bool bDeletable =
        m_iSelected >= 0 && pGame && m_iSelected != pGame->GetProfiles().GetCurrentIndex() && m_bFromOptions;
    SetSelectable(ITEM_DELETE, bDeletable && m_iPage == PAGE_SELECT && m_bSelectShown); // the select panel's only
    ProfileShowElement(k.deleteOpt, bDeletable);
    VnAdventureGame_MenuBase::Update();
}

void Halvix_ProfileScreen::UpdateRunning()
{
    VnAdventureGame_MenuBase::UpdateRunning();
    switch (m_iPage) {
    case PAGE_SELECT:
        UpdateSelectPage();
        break;
    case PAGE_NAME:
        UpdateNamePage();
        break;
    default:
        BringPanelIn(m_bSelectMoving || m_bNameMoving, m_bQuestionShown, m_bQuestionMoving,
                     &Halvix_ProfileScreen::ShowQuestionPanel);
        break;
    }
}

bool Halvix_ProfileScreen::BringPanelIn(bool bOtherMoving, int bShown, const int& rbMoving,
                                        void (Halvix_ProfileScreen::*pShow)())
{
    if (bOtherMoving) return false;
    if (!bShown) (this->*pShow)();
    return !rbMoving;
}

void Halvix_ProfileScreen::UpdateSelectPage()
{
    const ProfileKeys& k = ProfileKeysOnce();
    if (!BringPanelIn(m_bNameMoving || m_bQuestionMoving, m_bSelectShown, m_bSelectMoving,
                      &Halvix_ProfileScreen::ShowSelectPanel))
        return;
    int iRow = m_iSelected - m_iScroll;
    iRow = iRow < 0 ? 0 : iRow > 3 ? 3 : iRow;
    VnScreenStill(k.hilitePos, k.pos[iRow]);
    if (m_iSelected < 0) {
        ProfileShowElement(k.hilitePos, false);
        OfferButton(ITEM_SELECT, false, k.selectAnim);
    } else {
        ProfileShowElement(k.hilitePos, m_iScroll <= m_iSelected && m_iSelected < m_iScroll + 4);
        if (VnScreenFinished(k.hilite)) VnScreenPlay(k.hilite, k.hiliteLoopStart, k.hiliteLoopEnd, 0);
        if (OfferButton(ITEM_SELECT, true, k.selectAnim)) VnScreenStill(k.selectElement, k.off);
    }
    FollowStates(ITEM_SELECT, ITEM_SELECT_BACK, k.selectState, k.backState);
}

void Halvix_ProfileScreen::FollowStates(int iRightItem, int iLeftItem, uint32_t uiRightState, uint32_t uiLeftState)
{
    const ProfileKeys& k = ProfileKeysOnce();
    VnScreenStill(uiRightState, IsSelectable(iRightItem) ? k.on : k.off);
    VnScreenStill(uiLeftState, IsSelectable(iLeftItem) ? k.on : k.off);
}

// --- panels ---

void Halvix_ProfileScreen::ShowSelectPanel()
{
    const ProfileKeys& k = ProfileKeysOnce();
    SetSelectable(ITEM_SCROLL_UP, true);
    SetSelectable(ITEM_SCROLL_DOWN, true);
    SetSelectable(ITEM_CREATE, true);
    SetSelectable(ITEM_SELECT_BACK, true);
    for (int i : {ITEM_ROW1, ITEM_ROW2, ITEM_ROW3, ITEM_ROW4}) SetSelectable(i, true);
    SetSelectable(ITEM_SELECT, m_iSelected >= 0);
    ToolSetTextByHash(k.backText, m_bFromOptions ? k.back : k.quit);
    ProfileShowElement(k.select, true);
    if (SlidePanel(k.select, true, m_bSelectShown, m_bSelectMoving)) {
        // PLAY comes in once a profile is chosen (the select page plays it in and out as the choice comes and
        // goes). The package starts it drawn: with no profile chosen yet, the first click of a returning player
        // went to a PLAY that answers nothing.
        if (m_iSelected < 0) ToolSetAnimPosByHash(k.selectAnim, k.outStart, k.outEnd, 1.0f);
    }
    FollowStates(ITEM_SELECT, ITEM_SELECT_BACK, k.selectState, k.backState);
    RefreshRows();
}

void Halvix_ProfileScreen::HideSelectPanel()
{
    const ProfileKeys& k = ProfileKeysOnce();
    for (int i : {ITEM_SCROLL_UP, ITEM_SCROLL_DOWN, ITEM_SELECT, ITEM_CREATE, ITEM_SELECT_BACK, ITEM_ROW1, ITEM_ROW2,
                  ITEM_ROW3, ITEM_ROW4})
        SetSelectable(i, false);
    SlidePanel(k.select, false, m_bSelectShown, m_bSelectMoving);
    // The row's bar goes with the list: the list fades out as a group, which does not reach the bar inside its
    // position holder, so the bar would stay over the name or question panel. The select page shows it again.
    ProfileShowElement(k.hilitePos, false);
    m_iScroll = 0;
    FollowStates(ITEM_SELECT, ITEM_SELECT_BACK, k.selectState, k.backState);
}

void Halvix_ProfileScreen::SlideNamePanel(bool bIn)
{
    const ProfileKeys& k = ProfileKeysOnce();
    SetSelectable(ITEM_NAME_OK, bIn);
    SetSelectable(ITEM_NAME_BACK, bIn);
    ProfileShowElement(k.cursorPos, bIn);
    if (bIn) ProfileShowElement(k.name, true);
    SlidePanel(k.name, bIn, m_bNameShown, m_bNameMoving);
    FollowStates(ITEM_NAME_OK, ITEM_NAME_BACK, k.okState, k.nameBackState);
}

void Halvix_ProfileScreen::SlideQuestionPanel(bool bIn)
{
    const ProfileKeys& k = ProfileKeysOnce();
    SetSelectable(ITEM_YES, bIn);
    SetSelectable(ITEM_NO, bIn);
    if (bIn) ProfileShowElement(k.confirm, true);
    SlidePanel(k.confirm, bIn, m_bQuestionShown, m_bQuestionMoving);
    FollowStates(ITEM_YES, ITEM_NO, k.pcYesState, k.pcNoState);
}

// --- pages ---

void Halvix_ProfileScreen::SetQuestionTexts(bool bDelete)
{
    const ProfileKeys& k = ProfileKeysOnce();
    ToolSetTextByHash(k.pcHeader, k.warning);
    if (!bDelete) {
        ToolSetTextByHash(k.pcDesc, k.aboutToQuit);
        ToolSetTextByHash(k.pcString, k.sureQuit);
        return;
    }
    ToolSetTextByHash(k.pcDesc, k.aboutToDelete);
    const char* pcAsk = SceneManager::GetInstance().FindText(k.scene, k.sureDelete);
    const std::string name =
        m_iSelected >= 0 && m_iSelected < GetProfileCount() ? m_ProfileNames[static_cast<size_t>(m_iSelected)] : "";
    char ac[VnStringGenerator::TEXT_CAPACITY];
    std::snprintf(ac, sizeof(ac), "%s\n%s?", pcAsk ? pcAsk : "", name.c_str());
    m_QuestionText.Set(ac);
    ToolSetTextGeneratorByHash(k.pcString, &m_QuestionText);
}

void Halvix_ProfileScreen::ShowQuestion(bool bDelete)
{
    HideSelectPanel();
    HideNamePanel();
    SetQuestionTexts(bDelete);
    m_iPage = bDelete ? PAGE_DELETE : PAGE_QUIT;
}

void Halvix_ProfileScreen::ShowSelectPage()
{
    HideNamePanel();
    HideQuestionPanel();
    m_iPage = PAGE_SELECT;
}

void Halvix_ProfileScreen::ShowNamePage()
{
    const ProfileKeys& k = ProfileKeysOnce();
    HideSelectPanel();
    HideQuestionPanel();
    m_iPage = PAGE_NAME;
    ToolSetTextByHash(k.nameBackText, m_ProfileNames.empty() ? k.quit : k.back);
    m_TypedName = "PLAYER NAME";
    m_bNameTaken = 0;
    m_bDefaultName = 1;
}

// --- the name page ---

bool Halvix_ProfileScreen::KeyActive(uint32_t uiKey, bool bIgnoreRepeat)
{
    const bool bCounts = WasKeyPressed(uiKey) || (IsKeyHeld(uiKey) && (bIgnoreRepeat || m_iKeyRepeat == 0));
    if (bCounts) m_iKeyRepeat = KEY_REPEAT_FRAMES;
    return bCounts;
}

namespace
{
const ProfileNameKey s_aNameKeys[] = {
    {4, 'a', 'A'},  {5, 'b', 'B'},  {6, 'c', 'C'},  {7, 'd', 'D'},  {8, 'e', 'E'},  {9, 'f', 'F'},  {10, 'g', 'G'},
    {11, 'h', 'H'}, {12, 'i', 'I'}, {13, 'j', 'J'}, {14, 'k', 'K'}, {15, 'l', 'L'}, {16, 'm', 'M'}, {17, 'n', 'N'},
    {18, 'o', 'O'}, {19, 'p', 'P'}, {20, 'q', 'Q'}, {21, 'r', 'R'}, {22, 's', 'S'}, {23, 't', 'T'}, {24, 'u', 'U'},
    {25, 'v', 'V'}, {26, 'w', 'W'}, {27, 'x', 'X'}, {28, 'y', 'Y'}, {29, 'z', 'Z'}, {39, '0', '0'}, {30, '1', '1'},
    {31, '2', '2'}, {32, '3', '3'}, {33, '4', '4'}, {34, '5', '5'}, {35, '6', '6'}, {36, '7', '7'}, {37, '8', '8'},
    {38, '9', '9'}, {45, '-', '_'}, {44, ' ', ' '},
};
} // namespace

bool Halvix_ProfileScreen::TypeNameKey(uint32_t uiKey, bool bShift)
{
    if (uiKey == KEY_BACKSPACE) {
        if (!m_TypedName.empty()) {
            PlaySound(SOUND_TEXT, true);
            m_TypedName.pop_back();
            if (m_bDefaultName) {
                m_TypedName.clear();
                m_bDefaultName = 0;
            }
        }
        return true;
    }
    if (uiKey == KEY_ENTER) {
        if (IsSelectable(ITEM_NAME_OK)) m_bEnterPressed = 1;
        return false;
    }
    for (const ProfileNameKey& key : s_aNameKeys) {
        if (key.uiUsage != uiKey) continue;
        if (m_bDefaultName) {
            m_TypedName.clear();
            m_bDefaultName = 0;
        }
        if (m_TypedName.size() >= NAME_LIMIT) return true;
        PlaySound(SOUND_TEXT, true);
        m_TypedName.push_back(bShift ? key.cShifted : key.cPlain);
        return true;
    }
    return true;
}

void Halvix_ProfileScreen::NameEntry()
{
    m_bEnterPressed = 0;
    if (m_iKeyRepeat > 0) --m_iKeyRepeat;
    const VnScreenInput& input = GetInput();
    if (input.m_bTypingOrdered) {
        // Every key typed since the last frame, in order: typing faster than
        // the frames come loses no key and swaps none.
        // Each press with the Shift or Caps Lock of its own moment. A key held
        // down types again as the machine's own key repeat sends it (after the
        // user's delay, at the user's rate), not every so many frames: at a
        // high frame rate a count of frames repeated an ordinary keystroke.
        for (uint32_t i = 0; i < input.m_uiTypedCount; ++i)
            if (!TypeNameKey(input.m_aucTypedKey[i], input.m_abTypedShift[i])) break;
        return;
    }
    // Without the order of the presses: one key a frame, from the key states.
    if (KeyActive(KEY_BACKSPACE, false)) {
        TypeNameKey(KEY_BACKSPACE, false);
        return;
    }
    if (KeyActive(KEY_ENTER, false)) {
        TypeNameKey(KEY_ENTER, false);
        return;
    }
    for (const ProfileNameKey& key : s_aNameKeys) {
        if (!KeyActive(key.uiUsage, false)) continue;
        if (m_TypedName.size() >= NAME_LIMIT && !m_bDefaultName) return;
        // Right Shift pressed or held; Left Shift and Caps Lock as counted keys (repeat ignored).
        bool bShift = KeyActive(KEY_RIGHT_SHIFT, true);
        bShift = KeyActive(KEY_LEFT_SHIFT, true) || bShift;
        bShift = KeyActive(KEY_CAPS_LOCK, true) || bShift;
        TypeNameKey(key.uiUsage, bShift);
        return;
    }
}

void Halvix_ProfileScreen::UpdateNamePage()
{
    const ProfileKeys& k = ProfileKeysOnce();
    if (!BringPanelIn(m_bSelectMoving || m_bQuestionMoving, m_bNameShown, m_bNameMoving,
                      &Halvix_ProfileScreen::ShowNamePanel))
        return;
    NameEntry();
    // Spaces alone are no name: the list would show the profile as an empty row.
    const bool bUsable = m_TypedName.find_first_not_of(' ') != std::string::npos && !m_bNameTaken;
    if (OfferButton(ITEM_NAME_OK, bUsable, k.okAnim)) ToolSetAnimPosByHash(k.okElement, k.off, k.off, 0.0f);
    FollowStates(ITEM_NAME_OK, ITEM_NAME_BACK, k.okState, k.nameBackState);
    m_NameText.Set(m_TypedName.substr(0, 16).c_str());
    ToolSetTextGeneratorByHash(k.newString, &m_NameText);
    if (VnScreenFinished(k.cursorGroup)) VnScreenPlay(k.cursorGroup, k.loopStart, k.loopEnd, 0);
    CObjectEntry* pCursor = ToolFindObjectByHash(k.cursorPos);
    if (pCursor && ToolFindObjectByHash(k.newString)) {
        const auto uiWidth = static_cast<uint32_t>(ToolGetTextWidthByHash(k.newString));
        SiffKeyFrame* pState = pCursor->EditState();
        pState->fX = (static_cast<float>(uiWidth) - 320.0f) / 1280.0f;
        pCursor->OnStateChanged();
    }
    // A name already used is refused. An empty stored name (a profile without
    // one) matches only an empty typed name: it must not block every new name.
    bool bTaken = false;
    for (const std::string& name : m_ProfileNames)
        if (name == m_TypedName) bTaken = true;
    // So is the name of a profile file that could not be read (its file must not be written over).
    if (VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance(); pGame)
        bTaken = bTaken || pGame->GetProfiles().IsNameTaken(m_TypedName.c_str());
    if (bTaken && !m_bNameTaken) {
        VnScreenPlay(k.newBox, k.animStart, k.animEnd, 0);
        m_bNameTaken = 1;
    } else if (!bTaken && m_bNameTaken) {
        VnScreenPlay(k.newBox, k.animEnd, k.animStart, 0);
        m_bNameTaken = 0;
    }
    if (m_bEnterPressed) OnButton(ITEM_NAME_OK);
}

bool Halvix_ProfileScreen::CreateProfile(const std::string& name)
{
    for (const std::string& existing : m_ProfileNames)
        if (existing == name) return false;
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    if (!pGame) return false;
    PlayerProfile profile;
    profile.SetEntry("Name", PROFILE_STRING, name.c_str(), false);
    if (!pGame->GetProfiles().Add(profile)) return false;
    m_ProfileNames.push_back(name);
    return true;
}

// --- choosing ---

void Halvix_ProfileScreen::SelectProfile(int iIndex)
{
    Close();
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    if (pGame) {
        pGame->GetProfiles().SetCurrentIndex(iIndex);
        if (iIndex >= 0 && iIndex < pGame->GetProfiles().GetCount())
            pGame->ReadOptionsFromProfile(pGame->GetProfiles().Get(iIndex));
    }
    m_iNextMenu = VnAdventureGame_MenuManager::MENU_MAIN;
}

void Halvix_ProfileScreen::OnButton(int iItem)
{
    if (iItem < 0 || iItem >= ITEM_COUNT) return;
    const ProfileKeys& k = ProfileKeysOnce();
    if (ProfileIsRow(iItem)) {
        const int i = m_iScroll + (iItem - 1) / 2;
        if (i == m_iSelected || i >= GetProfileCount()) return;
        PlaySound(SOUND_SELECT, true);
        m_iSelected = i;
        VnScreenPlay(k.hilite, k.hiliteStart, k.hiliteEnd, 0);
        return;
    }
    bool bPress = true;
    switch (iItem) {
    case ITEM_SCROLL_UP:
        if (m_iScroll > 0) --m_iScroll;
        RefreshRows();
        break;
    case ITEM_SCROLL_DOWN:
        if (m_iScroll < GetProfileCount() - 4) ++m_iScroll;
        RefreshRows();
        break;
    case ITEM_SELECT:
        SelectProfile(m_iSelected);
        break;
    case ITEM_CREATE:
        ShowNamePage();
        break;
    case ITEM_DELETE:
        ShowDeleteQuestion();
        bPress = false;
        break;
    case ITEM_SELECT_BACK:
        if (m_bFromOptions) {
            Close();
            m_iNextMenu = VnAdventureGame_MenuManager::MENU_OPTIONS;
        } else {
            ShowQuitQuestion();
        }
        break;
    case ITEM_NAME_OK:
        if (CreateProfile(m_TypedName)) SelectProfile(GetProfileCount() - 1);
        break;
    case ITEM_NAME_BACK:
        if (!m_ProfileNames.empty())
            ShowSelectPage();
        else
            ShowQuitQuestion();
        break;
    case ITEM_YES:
        if (m_iPage == PAGE_QUIT) {
            SetState5();
        } else if (m_iPage == PAGE_DELETE) {
            VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
            if (pGame && m_iSelected >= 0 && m_iSelected < GetProfileCount())
                pGame->GetProfiles().Delete(m_ProfileNames[static_cast<size_t>(m_iSelected)].c_str());
            ReloadProfileNames();
            if (!m_ProfileNames.empty())
                ShowSelectPage();
            else
                ShowNamePage();
        }
        break;
    case ITEM_NO:
        if (!m_ProfileNames.empty())
            ShowSelectPage();
        else
            ShowNamePage();
        break;
    default:
        return; // the account buttons do nothing
    }
    PlaySound(SOUND_SELECT, true);
    if (bPress) GetControl(iItem)->PlayPress();
}

void Halvix_ProfileScreen::UpdateInput()
{
    if (IsBackPressed()) {
        switch (m_iPage) {
        case PAGE_NAME:
            if (!m_ProfileNames.empty())
                ShowSelectPage();
            else
                ShowQuitQuestion();
            break;
        case PAGE_SELECT:
            ShowQuitQuestion();
            break;
        case PAGE_QUIT:
            if (m_ProfileNames.empty())
                ShowNamePage();
            else
                ShowSelectPage();
            break;
        default:
            ShowSelectPage();
            break;
        }
        return;
    }
    if (IsMouseMode()) PickWithMouseWhenMoved();
    // A control that went away with its panel gives up the focus.
    if (!IsSelectable(m_iRequestedFocus)) m_iRequestedFocus = -1;
    StepFocus(ReadNavStep());
    // Enter on the list with nothing stepped to steps to its first row, as Down does (selecting that profile);
    // the next Enter plays it.
    if (IsConfirmPressed() && m_iPage == PAGE_SELECT && m_iRequestedFocus < 0) {
        StepSelectPage(NAV_DOWN);
        return;
    }
    // On the name page Enter belongs to the typed name (its OK); the pad's select still presses.
    if (IsConfirmPressed() && !(m_iPage == PAGE_NAME && WasKeyPressed(KEY_ENTER))) PressFocus();
}

void Halvix_ProfileScreen::StepFocus(int iStep)
{
    if (iStep == NAV_NONE) return;
    if (m_iPage == PAGE_SELECT) {
        StepSelectPage(iStep);
    } else if (m_iPage == PAGE_QUIT || m_iPage == PAGE_DELETE) {
        // NO on the left, YES on the right; the first step lands on NO, the answer that changes nothing.
        const int iFocus = m_iRequestedFocus;
        if (iFocus != ITEM_YES && iFocus != ITEM_NO)
            m_iRequestedFocus = ITEM_NO;
        else if (iStep == NAV_LEFT)
            m_iRequestedFocus = ITEM_NO;
        else if (iStep == NAV_RIGHT)
            m_iRequestedFocus = ITEM_YES;
    }
}

void Halvix_ProfileScreen::StepSelectPage(int iStep)
{
    // The lines top to bottom: the rows that list a profile, create, delete when offered; below them Back and
    // PLAY share the bottom line (PLAY only once a profile is selected). Left and Right lead there from
    // anywhere, so that delete, below the list, is reached from a row without stepping the selection off it.
    int aiLines[6];
    int n = 0;
    for (int iRow = 0; iRow < 4 && m_iScroll + iRow < GetProfileCount(); ++iRow) aiLines[n++] = ITEM_ROW1 + 2 * iRow;
    const int iRows = n;
    aiLines[n++] = ITEM_CREATE;
    if (IsSelectable(ITEM_DELETE)) aiLines[n++] = ITEM_DELETE;
    const int iFocus = m_iRequestedFocus;
    const bool bBottom = iFocus == ITEM_SELECT || iFocus == ITEM_SELECT_BACK;
    int iLine = bBottom ? n : -1;
    for (int i = 0; i < n; ++i)
        if (aiLines[i] == iFocus) iLine = i;
    const int iBottomItem = IsSelectable(ITEM_SELECT) ? ITEM_SELECT : ITEM_SELECT_BACK;
    auto focusLine = [&](int i) {
        if (i >= n) {
            m_iRequestedFocus = iBottomItem;
        } else if (i < iRows) {
            FocusRow(aiLines[i]);
        } else {
            m_iRequestedFocus = aiLines[i];
        }
    };
    switch (iStep) {
    case NAV_LEFT:
    case NAV_RIGHT:
        m_iRequestedFocus = iStep == NAV_LEFT ? ITEM_SELECT_BACK : iBottomItem;
        break;
    case NAV_UP:
        if (iLine < 0) {
            focusLine(n);
        } else if (iLine == 0 && iRows > 0 && m_iScroll > 0) {
            // Above the first row the list scrolls; the focus stays on the first row, now an earlier profile.
            --m_iScroll;
            RefreshRows();
            FocusRow(ITEM_ROW1);
        } else if (iLine == iRows && m_iScroll <= m_iSelected && m_iSelected < m_iScroll + iRows) {
            // Back into the list from below: on the selected profile's row, which keeps its selection.
            FocusRow(ITEM_ROW1 + 2 * (m_iSelected - m_iScroll));
        } else if (iLine > 0) {
            focusLine(iLine - 1);
        }
        break;
    case NAV_DOWN:
        if (iLine == iRows - 1 && iRows == 4 && m_iScroll + 4 < GetProfileCount()) {
            ++m_iScroll;
            RefreshRows();
            FocusRow(ITEM_ROW4);
        } else if (iLine < n) {
            focusLine(iLine + 1);
        }
        break;
    default:
        break;
    }
}

void Halvix_ProfileScreen::FocusRow(int iItem)
{
    m_iRequestedFocus = iItem;
    OnButton(iItem);
}

void Halvix_ProfileScreen::PressFocus()
{
    const int iFocus = m_iRequestedFocus;
    if (iFocus < 0 || !IsSelectable(iFocus)) return;
    if (ProfileIsRow(iFocus)) {
        const int i = m_iScroll + (iFocus - 1) / 2;
        if (i >= GetProfileCount()) return;
        if (i != m_iSelected) OnButton(iFocus);
        OnButton(ITEM_SELECT);
        return;
    }
    OnButton(iFocus);
}

void Halvix_ProfileScreen::OnSelect(int iItem)
{
    const ProfileKeys& k = ProfileKeysOnce();
    if (iItem < 0 || iItem >= ITEM_COUNT) return;
    const uint32_t uiElement = GetControl(iItem)->m_uiElement;
    if (ProfileIsRow(iItem)) {
        if (m_iSelected < 0) VnScreenPlay(k.hilite, k.hiliteStart, k.hiliteEnd, 0);
    } else if (ProfileIsRoundButton(iItem)) {
        VnScreenPlay(uiElement, k.off, k.on, 0);
        PlaySound(SOUND_HOVER, true);
    } else if (iItem == ITEM_CREATE || iItem == ITEM_DELETE || iItem == ITEM_SCROLL_UP || iItem == ITEM_SCROLL_DOWN) {
        if (iItem == ITEM_CREATE || iItem == ITEM_DELETE)
            VnScreenStill(k.createPos, iItem == ITEM_CREATE ? k.pos05 : k.posDelete);
        VnScreenPlay(uiElement, k.hiliteStart, k.hiliteEnd, 0);
        PlaySound(SOUND_HOVER, true);
    }
}

void Halvix_ProfileScreen::OnDeselect(int iItem)
{
    const ProfileKeys& k = ProfileKeysOnce();
    if (iItem < 0 || iItem >= ITEM_COUNT) return;
    const uint32_t uiElement = GetControl(iItem)->m_uiElement;
    if (iItem == ITEM_SCROLL_UP || iItem == ITEM_SCROLL_DOWN || iItem == ITEM_CREATE || iItem == ITEM_DELETE)
        VnScreenPlay(uiElement, k.hiliteEnd, k.hiliteStart, 0);
    else if (ProfileIsRoundButton(iItem))
        VnScreenPlay(uiElement, k.on, k.off, 0);
}

void Halvix_ProfileScreen::SetState5()
{
    CallFrontEndScript("EnterPellith", false);
    m_iNextMenu = VnAdventureGame_MenuManager::MENU_QUIT;
    SetState(MENU_CLOSE_REQUESTED);
}

int Halvix_ProfileScreen::Close()
{
    HideQuestionPanel();
    HideNamePanel();
    HideSelectPanel();
    m_iRequestedFocus = m_iCurrentFocus = -1;
    SetState(MENU_CLOSING);
    if (m_iPopupRaised) LowerPopupCount();
    return -1;
}

void Halvix_ProfileScreen::UpdateClosing()
{
    if (!m_bSelectMoving && !m_bNameMoving && !m_bQuestionMoving) SetState(MENU_CLOSED);
}
