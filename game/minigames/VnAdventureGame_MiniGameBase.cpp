/*
 * Steps a puzzle through its phases and gives the games shared helpers for input, sounds, scene
 * elements and file paths. Start prepares the scene, asks for its package and enters the starting
 * phase; each Update then counts the timer down, applies a requested selection and runs the step
 * of the current phase. A finished run reports its result once, then starts again or closes. The
 * random generator and the key-steering flag belong to no single game: all games share them.
 */
#include "game/minigames/VnAdventureGame_MiniGameBase.h"

#include <random>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "audio/VnAdventureGame_AudioManager.h"
#include "audio/VnSgAudioNode.h"
#include "core/object/VnNodeCast.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "platform/files/VnFileManager.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnInputManager.h"

namespace
{
std::minstd_rand& Generator()
{
    // The fixed seed gives the same numbers in each run of the program until SeedRandom is called.
    static std::minstd_rand s_generator(1u);
    return s_generator;
}

// The keys steer from the frame they are used until the mouse moves or
// clicks: the games keep what the keys chose (a selected control, a cursor)
// between presses instead of giving it back to the pointer.
bool g_bKeysSteer = false;
} // namespace

VnAdventureGame_MiniGameBase::VnAdventureGame_MiniGameBase(int iKind) : m_iKind(iKind)
{
    // A new game has no controls and is not set up.
    VnAdventureGame_TolvarBase::Release();
}

void VnAdventureGame_MiniGameBase::UpdateStarting()
{
    if (!IsLoaded()) return;
    ShowOpening();
    // Update has already chosen this frame's step, so RunningTick and UpdateRunning are first
    // called on the next Update.
    m_iPhase = MINIGAME_PHASE_RUNNING;
}

// The generator yields 1 to 2147483646, so the mask changes no value and the result is never
// negative or 0. Callers reduce it with a remainder, as in Rand() % 10000.
int VnAdventureGame_MiniGameBase::Rand() { return static_cast<int>(Generator()() & 0x7FFFFFFF); }

// A multiplicative generator cannot leave a state of 0, so seed 0 is replaced by 1 and repeats the
// sequence of seed 1.
void VnAdventureGame_MiniGameBase::SeedRandom(uint32_t uiSeed) { Generator().seed(uiSeed ? uiSeed : 1u); }

void VnAdventureGame_MiniGameBase::Update()
{
    // The phases run while the scene still loads: the starting phase waits for the loaded flag.
    VnAdventureGame_TolvarBase::Update();
    // Key steering is settled before any game code runs, so the tick and the phase step get the
    // same answer from PadMode.
    NoteKeySteering();
    // The tick comes before the selection is applied: a control it requests is selected in this
    // same Update. One requested later, in UpdateRunning, waits for the next frame.
    if (m_iPhase == MINIGAME_PHASE_RUNNING) RunningTick();
    // The last subtraction may pass zero, for example 0.010 - 0.016 = -0.006, and the timer then
    // rests there. Test for "not above zero", not for equality.
    if (m_fTimer > 0.0f) m_fTimer -= m_fFrameStep;
    if (m_iRequestedSelection != m_iSelection) {
        // The new control is told before the old one, and m_iSelection still holds the old index
        // during both calls. Either index can be -1 for no control, so overrides must accept it.
        OnSelect(m_iRequestedSelection);
        OnDeselect(m_iSelection);
        m_iSelection = m_iRequestedSelection;
    }
    switch (m_iPhase) {
    case MINIGAME_PHASE_STARTING:
        UpdateStarting();
        break;
    case MINIGAME_PHASE_RUNNING:
        UpdateRunning();
        break;
    case MINIGAME_PHASE_FINISHING:
        UpdateFinishing();
        break;
    case MINIGAME_PHASE_RESULT:
        UpdateResult();
        break;
    default:
        UpdateIdle();
        break;
    }
}

void VnAdventureGame_MiniGameBase::Start()
{
    StopAllSounds();
    ForgetKeySteering();
    m_iResultReported = 0;
    // A retry comes here without Close, so it keeps the scene and controls it already has.
    if (!IsSetUp()) Setup();
    m_iPhase = MINIGAME_PHASE_STARTING;
    m_iResult = MINIGAME_RESULT_NONE;
    m_fResultDelay = 0.0f;
    if (!m_iLoaded) {
        m_iLoadPending = 1;
        // When the package is not in yet, the load stays pending and UpdateStarting waits for it
        // on later frames.
        const int iLoaded = PollLoad(1);
        m_iLoadPending = iLoaded ? 0 : 1;
        m_iLoaded = iLoaded;
    }
    if (!m_iIntroShown) {
        VnAdventureGame_MiniGameManager::ShowMiniGameResult(0);
        m_iIntroShown = 1;
    }
    // A running game counts as an open pop-up until Close.
    RaisePopupCount();
}

void VnAdventureGame_MiniGameBase::ReportResult()
{
    // UpdateResult may run on several frames, but the pop-up must open once per run; Start clears
    // the flag. An aborted run sets it too and shows nothing.
    if (m_iResultReported) return;
    m_iResultReported = 1;
    if (m_iResult == MINIGAME_RESULT_SUCCESS) {
        // The manager looks up the text by the puzzle's id and shows nothing for an empty one, so
        // this call must come before the id is cleared below.
        VnAdventureGame_MiniGameManager::ShowMiniGameResult(1);
        m_iIntroShown = 0;
        // The next puzzle sets its own id and shows its intro.
        if (VnAdventureGame_MiniGameManager* p = VnAdventureGame_MiniGameManager::GetInstance()) p->SetMiniGameID("");
    } else if (m_iResult == MINIGAME_RESULT_FAILURE) {
        // The intro flag stays set: a retry shows no intro.
        VnAdventureGame_MiniGameManager::ShowMiniGameResult(2);
    }
}

// Unlike Fail and Succeed, this does not call OnRunEnded. In the default result step an aborted
// run gets no pop-up and closes instead of starting again.
void VnAdventureGame_MiniGameBase::Abort() { EndRun(MINIGAME_RESULT_ABORTED); }

void VnAdventureGame_MiniGameBase::SetUpScene(const char* pcPackageTail, const char* pcSceneId)
{
    m_iSetUp = 1;
    SetScenePath(EpisodePath(pcPackageTail).GetCStr());
    SetSceneId(TolvarHash(pcSceneId));
}

bool VnAdventureGame_MiniGameBase::RetryOrClose()
{
    if (m_iResult == MINIGAME_RESULT_FAILURE) {
        Start();
        return false;
    }
    Close();
    // The result is kept while the phase goes idle. The manager takes that pair as the end of the
    // game, lets go of it and gives back the pause and the HUD.
    m_iPhase = MINIGAME_PHASE_IDLE;
    return true;
}

void VnAdventureGame_MiniGameBase::Close()
{
    if (IsSetUp()) Release();
    StopAllSounds();
    Hide();
    Unload();
    LowerPopupCount();
}

void VnAdventureGame_MiniGameBase::Restart()
{
    m_iPhase = MINIGAME_PHASE_IDLE;
    Start();
}

// --- helpers ---

void VnAdventureGame_MiniGameBase::PressSelection()
{
    const int iPressed = PressedSelection();
    if (iPressed < 0 || !AnySelectPressed()) return;
    OnButton(iPressed);
    // This is set after OnButton, so it overwrites any timer value the handler chose.
    m_fTimer = 0.5f;
}

bool VnAdventureGame_MiniGameBase::SelectPressed() { return GetInput().SelectPressed(); }

bool VnAdventureGame_MiniGameBase::SelectHeld() { return GetInput().SelectHeld(); }

bool VnAdventureGame_MiniGameBase::KeySelectPressed() { return WasKeyPressed(KEY_ENTER) || WasKeyPressed(KEY_SPACE); }

bool VnAdventureGame_MiniGameBase::KeySelectHeld() { return IsKeyHeld(KEY_ENTER) || IsKeyHeld(KEY_SPACE); }

bool VnAdventureGame_MiniGameBase::KeysUsedNow()
{
    return IsKeyHeld(KEY_UP) || IsKeyHeld(KEY_DOWN) || IsKeyHeld(KEY_LEFT) || IsKeyHeld(KEY_RIGHT) || KeySelectHeld() ||
           KeySelectPressed();
}

// The second test makes a key count even before NoteKeySteering has recorded it this frame.
bool VnAdventureGame_MiniGameBase::KeysInUse() { return g_bKeysSteer || KeysUsedNow(); }

void VnAdventureGame_MiniGameBase::NoteKeySteering()
{
    // Keys win when both are used in one frame; with neither in use the flag keeps its value.
    if (KeysUsedNow())
        g_bKeysSteer = true;
    else if (WasMouseActive())
        g_bKeysSteer = false;
}

void VnAdventureGame_MiniGameBase::ForgetKeySteering() { g_bKeysSteer = false; }

void VnAdventureGame_MiniGameBase::SetPointerHand(bool bHand)
{
    VnAdventureGame_OverlayManager* pManager = VnAdventureGame_OverlayManager::GetInstance();
    if (!pManager) return;
    VnAdventureGame_Overlays& o = pManager->GetOverlays();
    // The stored flag stands for the picture on screen, so both change together and an unchanged
    // pointer costs no scene call.
    if (o.IsCursorHand() == bHand) return;
    o.SetCursorHand(bHand);
    static const uint32_t s_uiCursor = TolvarHash("POPUP\\CURSOR");
    StillAt(s_uiCursor, bHand ? "HAND" : "ARROW");
}

void VnAdventureGame_MiniGameBase::PlayOnce(uint32_t uiElement, const char* pcFrom, const char* pcTo, int iEasing)
{
    PlayOnce(uiElement, TolvarHash(pcFrom), TolvarHash(pcTo), iEasing);
}

void VnAdventureGame_MiniGameBase::PlayOnce(uint32_t uiElement, uint32_t uiFrom, uint32_t uiTo, int iEasing)
{
    SceneManager::GetInstance().PlayAnimOnceByHash(uiElement, uiFrom, uiTo, static_cast<uint32_t>(iEasing), false);
}

bool VnAdventureGame_MiniGameBase::IsFinished(uint32_t uiElement)
{
    return SceneManager::GetInstance().IsAnimFinishedByHash(uiElement);
}

bool VnAdventureGame_MiniGameBase::IsSoundPlaying(const VnNodeRef& ref)
{
    // An empty reference counts as a sound that is not playing.
    return ref && VnAdventureGame_AudioManager::IsPlaying(ref.Get());
}

void VnAdventureGame_MiniGameBase::SetSoundMultipliers(const VnNodeRef& ref, float fVolume, float fPitch)
{
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    if (!pGame || !pGame->GetSoundBank().PollLoaded()) return;
    if (auto* p = VnNodeAs<VnSgAudioNode>(ref.Get())) {
        p->m_fVolumeMul.store(fVolume);
        p->m_fPitchMul.store(fPitch);
    }
}

void VnAdventureGame_MiniGameBase::StillAt(uint32_t uiElement, const char* pcKey)
{
    const uint32_t uiKey = TolvarHash(pcKey);
    // The same key is given as both ends, so the element rests on that key without moving.
    ToolSetAnimPosByHash(uiElement, uiKey, uiKey, 0.0f);
}

void VnAdventureGame_MiniGameBase::ShowElement(uint32_t uiElement) { ToolShowByHash(uiElement, false); }

void VnAdventureGame_MiniGameBase::HideElement(uint32_t uiElement) { ToolHideByHash(uiElement, false); }

void VnAdventureGame_MiniGameBase::SetTexture(uint32_t uiElement, const char* pcTexture)
{
    ToolSetTextureByHash(uiElement, TolvarHash(pcTexture));
}

namespace
{
// Changes an element's current state in place and reports the change only after the edit is done.
// An element that is not found, or has no state to edit, is passed over silently, so callers need
// no check of their own.
template <class Edit>
void EditElement(uint32_t uiElement, Edit edit)
{
    CObjectEntry* pEntry = ToolFindObjectByHash(uiElement);
    if (!pEntry) return;
    if (SiffKeyFrame* pState = pEntry->EditState()) {
        edit(*pState);
        pEntry->OnStateChanged();
    }
}
} // namespace

void VnAdventureGame_MiniGameBase::SetRotation(uint32_t uiElement, float fRadians)
{
    EditElement(uiElement, [fRadians](SiffKeyFrame& s) { s.fRotation = fRadians; });
}

void VnAdventureGame_MiniGameBase::SetAlpha(uint32_t uiElement, int iAlpha)
{
    // The value is limited before it is narrowed to a byte: 300 becomes 255, where a bare cast
    // would give 44 and a nearly invisible element.
    const uint8_t uc = static_cast<uint8_t>(iAlpha < 0 ? 0 : (iAlpha > 255 ? 255 : iAlpha));
    EditElement(uiElement, [uc](SiffKeyFrame& s) { s.aucColour[3] = uc; });
}

void VnAdventureGame_MiniGameBase::SetPosition(uint32_t uiElement, float fX, float fY)
{
    EditElement(uiElement, [fX, fY](SiffKeyFrame& s) {
        s.fX = fX;
        s.fY = fY;
    });
}

VnString VnAdventureGame_MiniGameBase::EpisodePath(const char* pcTail)
{
    const VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    // Without a game manager the episode is -1, which also rules out the shared folder below.
    const int iEpisode = pGame ? pGame->GetEpisode() : -1;
    std::string path = VnAdventureGameManager::VnGetEpisodeDataFolder(iEpisode) + pcTail;
    // An episode keeps only the games it changes: the others come from the prototype's folder, which every
    // episode shares. A tail names a file or a package (its ".dat" on disk).
    VnFileManager* pFiles = VnFileManager::GetInstance();
    // Both the plain name and the ".dat" name must be absent before the shared folder is tried. If
    // that has neither, the episode's own path is returned, so the result may name a file that
    // does not exist.
    if (iEpisode > 0 && pFiles && !pFiles->FileExists(path.c_str()) && !pFiles->FileExists((path + ".dat").c_str())) {
        const std::string shared = VnAdventureGameManager::VnGetEpisodeDataFolder(0) + pcTail;
        if (pFiles->FileExists(shared.c_str()) || pFiles->FileExists((shared + ".dat").c_str())) path = shared;
    }
    return VnString(path.c_str());
}

void VnAdventureGame_MiniGameBase::MovePointer(float fX, float fY)
{
    // This reverses PointerX and PointerY: the layout's centre, 640 by 360, becomes 500 by 500 in
    // cursor units.
    const float fCursorX = fX / 1.28f, fCursorY = fY / 0.72f;
    auto* pInput = VnInputManager::GetInstance();
    for (uint32_t i = 0; pInput && i < pInput->GetDeviceCount(); ++i)
        if (auto* p = VnInputMouse::FromDevice(pInput->GetDeviceAt(i))) p->SetCursorPosition(fCursorX, fCursorY);
    // The input is read as a copy, so it has to be handed back with SetInput for PointerX and
    // PointerY to see the new place.
    VnScreenInput in = GetInput();
    in.m_fCursorX = fCursorX;
    in.m_fCursorY = fCursorY;
    SetInput(in);
}
