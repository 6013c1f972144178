/*
 * Gives a screen its scene, controls, sounds and input. BeginLoad asks for the package,
 * ContinueLoad or Update polls until it is in, and Update then shows or hides the scene as the
 * hide and quit requests change. Unload gives up the scene and Release the sounds and controls;
 * the destructor runs both. Sounds are listed per screen or in one shared list. ReadInputDevices
 * fills one shared snapshot that the navigation, mouse and cursor pick tests read, so it has to
 * run before them in a frame.
 */
#include "game/ui/screens/VnAdventureGame_TolvarBase.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/ToolRenderer.h"
#include "TolvarTool/Siff/VnTolvarToolManager.h"
#include "audio/VnAdventureGame_AudioManager.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/log/VnLog.h"
#include "core/object/VnNodeBase.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnInputManager.h"

namespace
{
// The scene id that says "no scene".
constexpr uint32_t kNoScene = 0xFFFFFFFFu;

// How many screens hold each scene they loaded. Two screens can show one scene: an actor's inventory ring and the
// ring of the same actor in the level unloaded behind the next one, which goes only once the next level's actor has
// found the scene in place. The last screen to let a scene go unloads it.
std::unordered_map<uint32_t, int>& SceneHolders()
{
    // A scene has an entry only while its count is above zero: PollLoad adds to it and Unload
    // erases it at zero. So the mere presence of an entry means that some screen holds the scene.
    static std::unordered_map<uint32_t, int> s_holders;
    return s_holders;
}
} // namespace

// One list for all screens, so a sound in it is not stopped when the screen that started it is
// released.
VnNodeRefList& VnAdventureGame_TolvarBase::GlobalSounds()
{
    static VnNodeRefList s_list;
    return s_list;
}

// Both steps can follow an earlier explicit call: Unload then finds no hold and no job, and
// Release an empty list and no controls.
VnAdventureGame_TolvarBase::~VnAdventureGame_TolvarBase()
{
    // Not virtual calls at this point: the base's own steps.
    VnAdventureGame_TolvarBase::Unload();
    VnAdventureGame_TolvarBase::Release();
}

// Returns 1 once the package is in, even if its scene could not be made, and 0 while waiting. A
// non-zero iRequest asks for the package if there is no job yet; 0 only polls. Without a path or a
// UI-tool node no job is made and the result stays 0.
int VnAdventureGame_TolvarBase::PollLoad(int iRequest)
{
    if (!m_pJob && iRequest && m_scenePath.GetLength() > 0) {
        if (VnTolvarToolNode* pNode = VnTolvarToolNode::GetInstance())
            m_pJob = pNode->LoadPackage(m_scenePath.GetCStr());
    }
    if (!m_pJob || !m_pJob->IsLoaded()) return 0;
    SceneManager& scenes = SceneManager::GetInstance();
    // Another screen may have made the scene already, so it is instantiated only when absent.
    // m_iPackageReported is tested last: it silences a repeated message but does not stop another
    // try at the scene.
    if (m_uiSceneId != kNoScene && !scenes.IsSceneInstantiated(m_uiSceneId) &&
        !scenes.InstantiateScene(m_uiSceneId, false, 0) && !m_iPackageReported) {
        // The screen goes on without its pictures (every element call does
        // nothing), so that its keys and buttons still lead on.
        VnLog("The UI package \"%s\" is missing or damaged (it has no scene %08X); the screen runs without it",
              m_scenePath.GetCStr(), m_uiSceneId);
        m_iPackageReported = 1;
    }
    // m_uiHeldScene limits a screen to one hold however often it polls. Two screens on one scene
    // bring the count to 2; the first Unload leaves 1 and the scene in place, the second erases
    // the entry and unloads it.
    if (m_uiHeldScene == kNoScene && m_uiSceneId != kNoScene && scenes.IsSceneInstantiated(m_uiSceneId)) {
        m_uiHeldScene = m_uiSceneId;
        ++SceneHolders()[m_uiHeldScene];
    }
    return 1;
}

void VnAdventureGame_TolvarBase::Unload()
{
    VnTolvarToolNode* pNode = VnTolvarToolNode::GetInstance();
    // The held id goes first, since m_uiSceneId may have been set to another scene after the hold
    // was taken.
    const uint32_t uiScene = m_uiHeldScene != kNoScene ? m_uiHeldScene : m_uiSceneId;
    std::unordered_map<uint32_t, int>& holders = SceneHolders();
    // The screen's own hold is given back before the test below, which then sees only the holds of
    // other screens.
    if (m_uiHeldScene != kNoScene) {
        const auto it = holders.find(m_uiHeldScene);
        if (it != holders.end() && --it->second <= 0) holders.erase(it);
        m_uiHeldScene = kNoScene;
    }
    // A scene another screen still holds stays for it.
    if (pNode && m_pJob && uiScene != kNoScene && !holders.count(uiScene))
        SceneManager::GetInstance().UnloadScene(uiScene);
    // The package stays with the UI-tool node; the screen only forgets its job. Shown again it starts whole.
    m_shownWhenCovered.clear();
    m_pJob = nullptr;
    m_iLoadPending = 0;
    m_iLoaded = 0;
}

void VnAdventureGame_TolvarBase::Release()
{
    // Only the screen's own sounds are stopped here; the global ones play on.
    StopAll(m_startedSounds);
    AllocControls(0);
    m_iSetUp = 0;
}

void VnAdventureGame_TolvarBase::Update()
{
    if (m_iLoadPending) {
        // Passes 0, so a load that has no job yet is not requested here; that takes BeginLoad or
        // ContinueLoad with a request.
        if (!m_iLoaded && PollLoad(0)) {
            m_iLoaded = 1;
            m_iLoadPending = 0;
        }
        if (m_iLoadPending) return;
    }
    // Either request is enough to hide the scene, and both must be gone before it shows. Comparing
    // with m_iShown below limits the calls to changes.
    const bool bHide = s_bQuitRequested || m_iHideRequest;
    if (m_iShown && bHide)
        Hide();
    else if (!m_iShown && !bHide)
        Show();
    DropFinishedSounds(m_startedSounds);
}

void VnAdventureGame_TolvarBase::BeginLoad()
{
    m_iLoadPending = 1;
    // A package that is already in finishes the load within this call, so Update never sees it
    // pending.
    if (!m_iLoaded && PollLoad(1)) {
        m_iLoadPending = 0;
        m_iLoaded = 1;
    }
}

// Lets the owner push a pending load on without Update. A non-zero iRequest also asks for the
// package again when BeginLoad got no job, for example because there was no UI-tool node yet.
void VnAdventureGame_TolvarBase::ContinueLoad(int iRequest)
{
    if (m_iLoadPending && !m_iLoaded && PollLoad(iRequest)) {
        m_iLoadPending = 0;
        m_iLoaded = 1;
    }
}

void VnAdventureGame_TolvarBase::Show()
{
    // When the scene is not there, m_iShown stays 0 and Update tries again on the next frame.
    if (m_iShown || !SceneManager::GetInstance().FindScene(m_uiSceneId)) return;
    // Back from under a menu, the screen stands as it was: shown whole, what it had hidden came back with the rest
    // (the beacon's unused timer read "00:00:00", the assemble maze showed the pieces it leaves out).
    if (!m_shownWhenCovered.empty())
        SceneManager::GetInstance().ShowSceneAgain(m_uiSceneId, m_shownWhenCovered);
    else
        SceneManager::GetInstance().SetSceneVisible(m_uiSceneId, true);
    // The record serves one return only; an empty one means that the scene is shown whole.
    m_shownWhenCovered.clear();
    m_iShown = 1;
}

void VnAdventureGame_TolvarBase::Hide()
{
    // Hidden by its owner while under a menu, the screen has been closed: it comes back whole.
    if (!m_iShown && !m_iHideRequest) m_shownWhenCovered.clear();
    if (!m_iShown || !SceneManager::GetInstance().FindScene(m_uiSceneId)) return;
    // The entries have to be read before the scene is hidden, or the record would not tell what
    // was showing. Without m_iHideRequest, as on a quit, an empty record is stored and a later
    // Show brings back the whole scene.
    m_shownWhenCovered =
        m_iHideRequest ? SceneManager::GetInstance().GetSceneShownEntries(m_uiSceneId) : std::vector<bool>();
    SceneManager::GetInstance().SetSceneVisible(m_uiSceneId, false);
    m_iShown = 0;
}

// Deletes the old controls along with their array, so pointers to them are dead afterwards. A
// count of 0 only frees.
void VnAdventureGame_TolvarBase::AllocControls(int iCount)
{
    for (int i = 0; i < m_iControlCount; ++i) delete m_ppControls[i];
    delete[] m_ppControls;
    m_ppControls = nullptr;
    m_iControlCount = 0;
    if (iCount <= 0) return;
    // The closing () sets the slots to null; PickControlAt skips null slots, and deleting one does
    // nothing.
    m_ppControls = new VnAdventureGame_TolvarControl*[static_cast<size_t>(iCount)]();
    m_iControlCount = iCount;
}

bool VnAdventureGame_TolvarBase::IsSelectable(int iIndex) const
{
    const VnAdventureGame_TolvarControl* p = GetControl(iIndex);
    // An empty slot counts as not selectable.
    return p && p->m_iEnabled;
}

void VnAdventureGame_TolvarBase::SetSelectable(int iIndex, bool bOn)
{
    if (VnAdventureGame_TolvarControl* p = GetControl(iIndex)) p->m_iEnabled = bOn ? 1 : 0;
}

// Takes ownership of pControl whatever the index: with 4 slots, index 4 deletes it at once.
// Callers must not touch the pointer after a refused index.
void VnAdventureGame_TolvarBase::SetControl(int iIndex, VnAdventureGame_TolvarControl* pControl)
{
    if (iIndex < 0 || iIndex >= m_iControlCount) {
        delete pControl;
        return;
    }
    // pControl must not be the control already in this slot, since that one is deleted first.
    delete m_ppControls[iIndex];
    m_ppControls[iIndex] = pControl;
}

// pControl must not be null. Its fields are filled before SetControl is called, because that call
// deletes the control if the index does not fit.
void VnAdventureGame_TolvarBase::PlaceControl(int iIndex, VnAdventureGame_TolvarControl* pControl, float fX, float fY,
                                              VnAdventureGame_TolvarBound* pHitArea, bool bEnabled)
{
    pControl->m_fX = fX;
    pControl->m_fY = fY;
    pControl->SetHitArea(pHitArea);
    pControl->m_iEnabled = bEnabled ? 1 : 0;
    SetControl(iIndex, pControl);
}

// --- sounds ---

namespace
{
// The game's sound bank once it has loaded; null before (the screens stay silent).
VnAdventureGame_AudioManager* LoadedBank()
{
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    if (!pGame) return nullptr;
    VnAdventureGame_AudioManager& bank = pGame->GetSoundBank();
    // Asked anew at each request, so a sound wanted before the bank is ready is dropped, not
    // queued.
    return bank.PollLoaded() ? &bank : nullptr;
}

VnNodeBase* PlayBankSound(int iIndex, bool bAllowOverlap)
{
    VnAdventureGame_AudioManager* pBank = LoadedBank();
    // A negative index means no sound. It is caught before the cast below, which would turn -1
    // into 4294967295.
    if (!pBank || iIndex < 0) return nullptr;
    // What a screen plays keeps playing while the game is paused: under the screens that hold the clock (the pause
    // menu, the load screen of a saved game, the collections) it would otherwise fall silent, the music with it.
    if (VnDefAudioNode* pDefinition = pBank->GetDefinition(static_cast<uint32_t>(iIndex));
        pDefinition && pDefinition->m_data.m_uiIgnorePause != 1)
        pDefinition->SetIgnorePause(1);
    // Started only after the pause setting is on the definition. Nothing here sets it back, so it
    // also holds for later plays of the same entry.
    return pBank->PlaySound(static_cast<uint32_t>(iIndex), bAllowOverlap ? 1 : 0);
}
} // namespace

VnNodeBase* VnAdventureGame_TolvarBase::PlaySound(int iIndex, bool bAllowOverlap)
{
    // These three fields record the request itself, so they change even when the bank is not
    // loaded and nothing sounds.
    m_iLastSoundAsked = iIndex;
    m_bLastSoundOverlaps = bAllowOverlap;
    ++m_iSoundsAsked;
    VnNodeBase* pInstance = PlayBankSound(iIndex, bAllowOverlap);
    if (pInstance) m_startedSounds.Add(pInstance);
    return pInstance;
}

VnNodeBase* VnAdventureGame_TolvarBase::PlayGlobalSound(int iIndex)
{
    // Overlap is not allowed for global sounds, and the request leaves the fields that PlaySound
    // records untouched.
    VnNodeBase* pInstance = PlayBankSound(iIndex, false);
    if (pInstance) GlobalSounds().Add(pInstance);
    return pInstance;
}

void VnAdventureGame_TolvarBase::StopSound(int iIndex)
{
    const VnAdventureGame_AudioManager* pBank = LoadedBank();
    if (!pBank) return;
    for (int i = 0; i < m_startedSounds.GetCount(); ++i) {
        VnNodeBase* p = m_startedSounds.GetAt(i);
        if (!p || pBank->GetEntryOf(p) != iIndex) continue;
        p->ClearBaseFlagBits(VN_BF_ENABLED);
        // It stays listed until it has ended.
        if (VnAdventureGame_AudioManager::IsPlaying(p)) VnAdventureGame_AudioManager::Stop(p);
        // Only the first matching instance is stopped; an overlapping second one plays on.
        return;
    }
}

void VnAdventureGame_TolvarBase::StopAll(VnNodeRefList& list)
{
    // Without a loaded bank the nodes are left alone and the list is just emptied.
    const bool bBank = LoadedBank() != nullptr;
    while (list.GetCount() > 0) {
        // Takes index 0 until nothing is left, as a removal changes the positions of the others.
        // Unlike in StopSound, an entry leaves the list at once.
        VnNodeBase* p = list.GetAt(0);
        if (p && bBank) {
            p->ClearBaseFlagBits(VN_BF_ENABLED);
            if (VnAdventureGame_AudioManager::IsPlaying(p)) VnAdventureGame_AudioManager::Stop(p);
        }
        VnNodeRef dropped;
        list.RemoveAt(0, dropped);
    }
}

void VnAdventureGame_TolvarBase::StopAllSounds() { StopAll(m_startedSounds); }

void VnAdventureGame_TolvarBase::StopAllGlobalSounds() { StopAll(GlobalSounds()); }

void VnAdventureGame_TolvarBase::DropFinishedSounds(VnNodeRefList& list)
{
    // A removal moves the last element into the hole, which is examined next.
    for (int i = 0; i < list.GetCount();) {
        VnNodeBase* p = list.GetAt(i);
        if (!p || !VnAdventureGame_AudioManager::IsPlaying(p)) {
            VnNodeRef dropped;
            // The index stays put after a removal: with A, B, C listed and A ended, C lands at 0
            // and is tested there before B at 1.
            list.RemoveAt(i, dropped);
        } else {
            ++i;
        }
    }
}

// Update cleans only the screen's own list, so ended global sounds stay listed until this or
// StopAllGlobalSounds runs.
void VnAdventureGame_TolvarBase::PruneGlobalSounds() { DropFinishedSounds(GlobalSounds()); }

// Reaches only the sounds listed at this moment. PlaySound does not look at m_iSoundsPaused, so a
// sound started later is not held by it.
void VnAdventureGame_TolvarBase::PauseSounds()
{
    for (int i = 0; i < m_startedSounds.GetCount(); ++i)
        if (VnNodeBase* p = m_startedSounds.GetAt(i)) VnAdventureGame_AudioManager::Pause(p);
    m_iSoundsPaused = 1;
}

void VnAdventureGame_TolvarBase::ResumeSounds()
{
    for (int i = 0; i < m_startedSounds.GetCount(); ++i)
        if (VnNodeBase* p = m_startedSounds.GetAt(i)) VnAdventureGame_AudioManager::Resume(p);
    m_iSoundsPaused = 0;
}

// --- pop-ups ---

void VnAdventureGame_TolvarBase::RaisePopupCount()
{
    // m_iPopupRaised makes a screen count once at most: two raises in a row add 1, and one
    // lowering takes it off again.
    if (m_iPopupRaised) return;
    // A negative count is first brought to 0, so that -1 becomes 1 here and not 0, which would
    // read as no pop-up.
    if (s_iOpenPopups < 0) s_iOpenPopups = 0;
    ++s_iOpenPopups;
    m_iPopupRaised = 1;
}

void VnAdventureGame_TolvarBase::LowerPopupCount()
{
    if (!m_iPopupRaised) return;
    // ResetShared zeroes the count but not the screens' own flags, so a screen lowering after it
    // would reach -1; the floor keeps 0.
    if (--s_iOpenPopups < 0) s_iOpenPopups = 0;
    m_iPopupRaised = 0;
}

// Both requests are keyed by pOwner, so the release has to pass the same pointer. The HUD value is
// inverted: holding passes 0, which hides the prompts, and releasing passes 1.
void VnAdventureGame_TolvarBase::HoldGame(const void* pOwner, bool bOn)
{
    if (VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance()) pGame->RequestPause(pOwner, bOn);
    if (VnAdventureGame_HudManager* pHud = VnAdventureGame_HudManager::GetInstance())
        pHud->SetHideRequest(pOwner, bOn ? 0 : 1);
}

// --- input ---

void VnAdventureGame_TolvarBase::ReadInputDevices(VnInputManager* pInput)
{
    // Filled from blank and copied over s_input at the end, so nothing of the previous frame
    // survives: a device that has gone reads as absent. A null pInput gives a blank snapshot.
    VnScreenInput input;
    if (pInput) {
        // The pad has to be device 0, while the keyboard and the mouse are looked for in the whole
        // list and the first of each is taken.
        if (VnInputDevice* pPad = pInput->GetDevice(0); pPad && pPad->GetKind() == VN_INPUT_GAMEPAD) {
            input.m_bPadPresent = true;
            input.m_uiPadHeld = pPad->GetHeld();
            input.m_uiPadPressed = pPad->GetPressed();
            input.m_afStick[0] = pPad->GetChannel(VN_IC_LAX);
            input.m_afStick[1] = pPad->GetChannel(VN_IC_LAY);
        }
        for (uint32_t i = 0; i < pInput->GetDeviceCount(); ++i) {
            VnInputDevice* p = pInput->GetDeviceAt(i);
            if (!p) continue;
            if (p->GetKind() == VN_INPUT_KEYBOARD && !input.m_bKeyboardPresent) {
                input.m_bKeyboardPresent = true;
                input.m_uiKeyboardPressed = p->GetPressed();
                if (auto* pKeys = VnInputKeyboard::FromDevice(p)) {
                    const bool bAccepted = p->IsInputAccepted();
                    for (uint32_t k = 0; k < 256; ++k) {
                        // While the keyboard's input is not accepted, each key reads as up and the
                        // loop below takes no typed keys.
                        input.m_aucKeyHeld[k] = bAccepted && pKeys->GetCurrentKey(k) ? 1 : 0;
                        input.m_aucKeyPressed[k] = bAccepted && pKeys->GetPressedKey(k) ? 1 : 0;
                    }
                    input.m_bTypingOrdered = pKeys->IsTypingOrdered();
                    for (uint32_t t = 0; bAccepted && t < pKeys->GetTypedCount() && t < VnScreenInput::TYPED_KEPT;
                         ++t) {
                        input.m_aucTypedKey[t] = static_cast<uint8_t>(pKeys->GetTyped(t).m_uiKey);
                        input.m_abTypedShift[t] = pKeys->GetTyped(t).m_bShift;
                        // The count follows the last key stored, so it covers exactly the filled
                        // entries; keys beyond TYPED_KEPT are dropped.
                        input.m_uiTypedCount = t + 1;
                    }
                }
            } else if (p->GetKind() == VN_INPUT_MOUSE && !input.m_bMousePresent) {
                input.m_bMousePresent = true;
                input.m_uiMouseHeld = p->GetHeld();
                input.m_uiMousePressed = p->GetPressed();
                // Only the cursor's x is corrected by elements of the screen matrix; y is taken as
                // the device gives it.
                const VnMatrix44& screen = TolvarToolRenderer().GetScreenMatrix();
                input.m_fCursorX =
                    VnScreenCursorUnderStretch(p->GetChannel(VN_IC_LAX), screen.At(0, 0), screen.At(3, 0));
                input.m_fCursorY = p->GetChannel(VN_IC_LAY);
            }
        }
    }
    s_input = input;
}

bool VnAdventureGame_TolvarBase::IsNavUp()
{
    // Reads the held buttons, so the answer stays true for as long as the direction is held; a
    // caller that wants single steps has to space them itself. Up is positive on stick axis 1,
    // right on axis 0, and a value equal to the step already counts.
    return s_input.m_bPadPresent &&
           ((s_input.m_uiPadHeld & VN_SCREEN_PAD_UP) || s_input.m_afStick[1] >= VN_SCREEN_STICK_STEP);
}

bool VnAdventureGame_TolvarBase::IsNavDown()
{
    return s_input.m_bPadPresent &&
           ((s_input.m_uiPadHeld & VN_SCREEN_PAD_DOWN) || s_input.m_afStick[1] <= -VN_SCREEN_STICK_STEP);
}

bool VnAdventureGame_TolvarBase::IsNavLeft()
{
    return s_input.m_bPadPresent &&
           ((s_input.m_uiPadHeld & VN_SCREEN_PAD_LEFT) || s_input.m_afStick[0] <= -VN_SCREEN_STICK_STEP);
}

bool VnAdventureGame_TolvarBase::IsNavRight()
{
    return s_input.m_bPadPresent &&
           ((s_input.m_uiPadHeld & VN_SCREEN_PAD_RIGHT) || s_input.m_afStick[0] >= VN_SCREEN_STICK_STEP);
}

bool VnAdventureGame_TolvarBase::IsBackPressed()
{
    const bool bPad = s_input.m_bPadPresent && (s_input.m_uiPadPressed & VN_SCREEN_PAD_BACK);
    // The keyboard's own pressed word only says that some key went down: Escape is read by its usage.
    const bool bKeys = WasKeyPressed(KEY_ESCAPE);
    return bPad || bKeys;
}

// Compares the cursor with the position stored by the previous call and then stores the new one,
// so a second call on the same snapshot sees no movement. Code that needs the answer again can
// read s_bMouseActive, which UpdateMouseMode keeps.
bool VnAdventureGame_TolvarBase::IsMouseActive()
{
    if (!s_input.m_bMousePresent) return false;
    const bool bButton = (s_input.m_uiMouseHeld & (32 | 16 | 64)) != 0;
    const bool bMoved = std::fabs(s_input.m_fCursorX - s_fLastCursorX) > 0.00001f ||
                        std::fabs(s_input.m_fCursorY - s_fLastCursorY) > 0.00001f;
    s_fLastCursorX = s_input.m_fCursorX;
    s_fLastCursorY = s_input.m_fCursorY;
    return bButton || bMoved;
}

bool VnAdventureGame_TolvarBase::IsPadActive()
{
    if (!s_input.m_bPadPresent) return false;
    return (s_input.m_uiPadHeld != 0 && s_input.m_bPadInputAccepted) || s_input.m_afStick[0] != 0.0f ||
           s_input.m_afStick[1] != 0.0f;
}

// Returns whether the pad was active, not the mode. The pad is tested last and so wins when both
// are used in one frame. With neither in use the mode stays as it was, except that a missing pad
// sets it to 1.
bool VnAdventureGame_TolvarBase::UpdateMouseMode()
{
    s_bMouseActive = IsMouseActive();
    if (s_bMouseActive || !s_input.m_bPadPresent) s_bMouseMode = 1;
    const bool bPad = IsPadActive();
    if (bPad) s_bMouseMode = 0;
    return bPad;
}

// Resets only what the screens share; their own flags, controls and sound lists stay as they are.
void VnAdventureGame_TolvarBase::ResetShared()
{
    s_bMouseMode = 0;
    s_iOpenPopups = 0;
    s_input = VnScreenInput();
    s_fLastCursorX = s_fLastCursorY = 0.0f;
    s_bMouseActive = false;
    s_bQuitRequested = false;
    StopAllGlobalSounds();
}

void VnAdventureGame_TolvarBase::SetEpisodeScene(int iEpisode, const char* pcTail, uint32_t uiSceneId)
{
    // Nothing is put between the folder and pcTail, so any separator has to come from one of them.
    // Call this before BeginLoad, since PollLoad reads the path when it asks for the package.
    SetScenePath((VnAdventureGameManager::VnGetEpisodeDataFolder(iEpisode) + pcTail).c_str());
    SetSceneId(uiSceneId);
}

int VnAdventureGame_TolvarBase::PickControlAtCursor(int iCount) const
{
    // The factors bring the cursor into the layout units that the hit areas are tested in.
    // Disabled controls are passed over.
    return PickControlAt(s_input.m_fCursorX * VN_SCREEN_CURSOR_TO_LAYOUT_X,
                         s_input.m_fCursorY * VN_SCREEN_CURSOR_TO_LAYOUT_Y, iCount, true);
}

// The lowest m_iPickPriority under the point wins, and the strict comparison gives a tie to the
// lower index: priorities 5, 3, 3 at indices 0, 1, 2 give 1. A priority of VN_SCREEN_NO_PICK or
// more is not picked, and -1 means no hit.
int VnAdventureGame_TolvarBase::PickControlAt(float fX, float fY, int iCount, bool bEnabledOnly) const
{
    int iBest = -1;
    int iBestPriority = VN_SCREEN_NO_PICK;
    // iCount may exceed the number of controls; a smaller one limits the search to the first
    // slots.
    for (int i = 0; i < std::min(iCount, m_iControlCount); ++i) {
        const VnAdventureGame_TolvarControl* p = m_ppControls[i];
        if (!p || (bEnabledOnly && !p->m_iEnabled) || !p->HitTest(fX, fY)) continue;
        if (p->m_iPickPriority < iBestPriority) {
            iBest = i;
            iBestPriority = p->m_iPickPriority;
        }
    }
    return iBest;
}
