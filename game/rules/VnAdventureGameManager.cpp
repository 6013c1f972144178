/*
 * Runs the game's rules once a frame and keeps what the act in play needs: its episode and act,
 * the player, the pause's owners, options, profiles and saved games. Update hands the clock's
 * frame time to UpdateFrame, which takes the steps of VnActLife in a fixed order, with the sound
 * bank, play time, titles, input and camera in between. An episode or act of -1 means that none is
 * known, and the sound bank and play time then stand still. OnInit must make the camera's nodes
 * before OnPostInit adds them to the scene, and Open signs the manager up for the application's
 * updates.
 */
#include "game/rules/VnAdventureGameManager.h"

#include "game/actors/VnActorGameServices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnMessage.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/xml/VnXmlDocument.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnGameDocuments.h"
#include "game/rules/VnGameLevel.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/rules/VnGameScriptServices.h"
#include "game/rules/VnSubtitleOptions.h"
#include "host/os/VnHostFile.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManagerBase.h"
#include "platform/input/VnInputManager.h"

namespace
{
// Main-menu tile to episode.
constexpr int kTileEpisodes[5] = {0, 2, 1, 4, 3};

// Removes every occurrence of the word, ignoring letter case.
std::string RemoveWordNoCase(std::string text, const char* pcWord)
{
    const size_t uiLength = std::strlen(pcWord);
    // The index stays put after a removal, since the text that closes the gap has to be tested
    // too. The word must not be empty: it would match everywhere and the loop would never advance.
    for (size_t i = 0; i + uiLength <= text.size();) {
        if (strncasecmp(text.c_str() + i, pcWord, uiLength) == 0)
            text.erase(i, uiLength);
        else
            ++i;
    }
    return text;
}
} // namespace

VnAdventureGameManager::VnAdventureGameManager()
{
    SetPriority(PRIORITY);
    // The first manager made is the one GetInstance answers with; a later one leaves it in place,
    // and the destructor clears the pointer only if it is its own.
    if (!ms_pInstance) ms_pInstance = this;
}

VnAdventureGameManager::~VnAdventureGameManager()
{
    // The handler added in OnInit is a member of this object, so it has to leave the list before
    // the members are destroyed.
    RemoveAllHandlers();
    m_titles.Release();
    if (ms_pInstance == this) ms_pInstance = nullptr;
}

void VnAdventureGameManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (ms_pTypeRecord) {
        ms_pTypeRecord->SetIcon("Icons/Pellith.bmp");
        ms_pTypeRecord->SetIcon2("Icons/Pellith.bmp");
        ms_pTypeRecord->SetCategory("AdventureGame");
    }
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    // A group is a heading: it has a name but no member behind it.
    const auto group = [pTable](const char* pcName) {
        pTable->AddChild(VnAttributeDesc(
            pcName, VnAttributeType(VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP | VN_ATTR_TRANSIENT), nullptr));
    };
    // iBit picks the one bit of the member that the attribute stands for; -1 means the whole
    // value.
    const auto member = [pTable](const char* pcName, uint32_t uiCode, const void* pMember, int iBit = -1) {
        pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(uiCode, 0, 0x7FFFFFFF), pMember, 1, iBit));
    };
    member("Load_Checkpoint", VN_ATTR_STRING, &m_loadCheckpoint);
    member("Save_Checkpoint", VN_ATTR_STRING, &m_saveCheckpoint);
    group("CameraSettings");
    member("FadeOutActorRadiusInner", VN_ATTR_FLOAT, &m_camera.m_fFadeOutActorRadiusInner);
    member("FadeOutActorRadiusOutter", VN_ATTR_FLOAT, &m_camera.m_fFadeOutActorRadiusOutter);
    group("CutScenes");
    member("InCutScene", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT, &m_iInCutScene, 0);
    group("Difficulty");
    member("PursueDelay", VN_ATTR_FLOAT, &m_fPursueDelay);
    member("GuardDelay", VN_ATTR_FLOAT, &m_fGuardDelay);
    member("AUD", VN_ATTR_VECTOR4, m_afAUD);
    member("OffBlackOrAlpha", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT, &m_uiOffBlackOrAlpha, 0);
}

int VnAdventureGameManager::OnInit()
{
    VnManagerBase::OnInit();
    m_iSoundBankStage = 0;
    m_iEpisode = -1;
    m_iAct = -1;
    AddHandler(&m_messageHandler);
    m_camera.MakeNodes();
    // Made once and kept when OnInit runs again. If the factory gives no controller, the plain
    // lights take its place, so the pointer is set from here on.
    if (!m_pKrovalSpeech) {
        m_pKrovalSpeech = VnKrovalSpeechFactory::GetInstance().CreateController();
        if (!m_pKrovalSpeech) m_pKrovalSpeech = std::make_unique<VnKrovalSpeechLights>();
    }
    m_pKrovalSpeech->Init();
    m_iInCutScene = 0;
    m_life.Reset();
    return 1;
}

void VnAdventureGameManager::OnPostInit() { VnGameLevel::AddCameraToScene(); }

int VnAdventureGameManager::Open()
{
    if (VnApplication* pApp = VnApplication::GetInstance()) {
        // The manager is signed up twice: for Update, and for LateUpdate, which fades the actors.
        pApp->AddUpdateManager(this);
        pApp->AddLateUpdateManager(this);
    }
    return 1;
}

int VnAdventureGameManager::Close()
{
    // The profiles are written out while the manager is still open, and only then are the saved
    // games forgotten and the base closed.
    m_profiles.SaveAll();
    m_savedGames.Forget();
    return VnManagerBase::Close();
}

void VnAdventureGameManager::Cleanup()
{
    m_gameSoundBank.Unload();
    VnManagerBase::Cleanup();
}

int VnAdventureGameManager::Reset()
{
    // The player and the controlled actor of the level go with it.
    VnActorPlayer::GetInstance().SetPlayerActor(nullptr);
    // Going through the actors' service brings the call back to SetPlayerActor and
    // SetControlledActor, so the camera is unbound from the player as well.
    VnActorPlayer::GetInstance().SetControlledActor(nullptr);
    // Set directly and not through EndActorCutscene, so the actors are not told of an end.
    m_iInCutScene = 0;
    // The owners go; the clock's pause is left as it is.
    m_pauseOwners.clear();
    m_savedGames.ForgetPendingMusic();
    // SetPlayerActor does nothing while the camera has no controller; this lets the player go in
    // that case too.
    m_playerActor.Release();
    m_iDialogueEnabled = 1;
    m_fDialogueCooldown = 0.0f;
    return VnManagerBase::Reset();
}

void VnAdventureGameManager::OnMessage(VnMessage& message)
{
    // Only text events get through, and of those only the two exact names below have an effect.
    if (!message.GetFlag() || message.GetKind() != VN_MSG_STRING_EVENT || message.GetText().IsEmpty()) return;
    if (message.GetText() == "OnCutSceneStart")
        BeginActorCutscene();
    else if (message.GetText() == "OnCutSceneEnd")
        EndActorCutscene();
}

// Once per cut-scene: a second begin (a script and a timeline both starting
// it) or an end without a begin leaves the actors as they are.
void VnAdventureGameManager::BeginActorCutscene()
{
    if (m_iInCutScene) return;
    // The flag is set before the actors are told, so a begin that one of them raises in answer is
    // already refused.
    m_iInCutScene = 1;
    VnGameLevel::TellActorsOfCutscene(true);
}

void VnAdventureGameManager::EndActorCutscene()
{
    if (!m_iInCutScene) return;
    m_iInCutScene = 0;
    VnGameLevel::TellActorsOfCutscene(false);
}

// Episode 3 gives Data/Episode_3; zero and negative numbers give the prototype's folder.
std::string VnAdventureGameManager::VnGetEpisodeDataFolder(int iEpisode)
{
    char ac[64];
    if (iEpisode > 0)
        std::snprintf(ac, sizeof(ac), "Data/Episode_%d", iEpisode);
    else
        std::snprintf(ac, sizeof(ac), "Data/Prototype");
    return ac;
}

int VnAdventureGameManager::IsEpisodeInstalled(int iEpisode) const
{
    const std::string folder = VnGetEpisodeDataFolder(iEpisode);
    // All three acts must be there: for episode 2, Episode2_Act1.Vvw to Episode2_Act3.Vvw in the
    // Workspace folder of Data/Episode_2. The first one missing settles the answer as 0.
    for (int iAct = 1; iAct <= 3; ++iAct) {
        char ac[256];
        std::snprintf(ac, sizeof(ac), "%s/Workspace/Episode%i_Act%i.Vvw", folder.c_str(), iEpisode, iAct);
        bool bFound;
        if (m_pFiles) {
            bFound = m_pFiles->FileExists(ac) != 0;
        } else {
            // Without a file manager the files are looked for on the host's disk, below m_dataRoot
            // when one is set.
            const std::string path = m_dataRoot.empty() ? std::string(ac) : m_dataRoot + "/" + ac;
            char acReal[4096];
            // The data tree's names are matched without regard to letter case.
            bFound = VnHostResolvePath(path.c_str(), acReal, sizeof(acReal)) && VnGameFileReadable(acReal);
        }
        if (!bFound) return 0;
    }
    return 1;
}

// Reads the numbers out of a workspace's file name: Data/Episode_2/Workspace/Episode2_Act3.Vvw is
// cut to Episode2_Act3, then to 2_3, which gives episode 2 and act 3. It returns 1 only when both
// numbers were read.
int VnAdventureGameManager::ParseEpisodeActFromName(const char* pcName, int& iEpisode, int& iAct)
{
    std::string name = pcName ? pcName : "";
    const size_t uiCut = name.find_last_of("|\\/");
    if (uiCut != std::string::npos) name.erase(0, uiCut + 1);
    // The extension: its last four characters.
    name.erase(name.size() >= 4 ? name.size() - 4 : 0);
    // The boot workspace sets both numbers to 0 yet returns 0, so a caller must not take 0 to mean
    // that they are unchanged.
    if (name == "Boot") {
        iEpisode = 0;
        iAct = 0;
        return 0;
    }
    name = RemoveWordNoCase(RemoveWordNoCase(name, "Episode"), "Act");
    const size_t uiSplit = name.find('_');
    if (uiSplit == std::string::npos) return 0;
    // Both parts must be numbers; otherwise nothing is learnt and the next frame tries again.
    int iE = 0, iA = 0;
    if (std::sscanf(name.c_str(), "%d", &iE) != 1 || std::sscanf(name.c_str() + uiSplit + 1, "%d", &iA) != 1) return 0;
    iEpisode = iE;
    iAct = iA;
    return 1;
}

// Tiles and episodes are numbered differently: tile 1 is episode 2 and tile 3 is episode 4. A tile
// outside 0 to 4 gives -1.
int VnAdventureGameManager::GetTileEpisode(int iTile) { return iTile >= 0 && iTile < 5 ? kTileEpisodes[iTile] : -1; }

void VnAdventureGameManager::Update() { UpdateFrame(VnGameLevel::GetFrameSeconds(), VnGameLevel::IsClockPaused()); }

void VnAdventureGameManager::UpdateFrame(float fFrameSeconds, bool bClockPaused)
{
    // A NaN or negative frame time would poison the timers; it counts as none.
    if (!(fFrameSeconds > 0.0f)) fFrameSeconds = 0.0f;
    m_life.StepActScript();
    m_life.StepEndRequest();
    // StepEndRequest may have put the act into Leaving a moment ago, so the collection already
    // runs in that frame, before StepLeaving can move the act on.
    if (m_life.IsLeaving()) VnGameScriptServices::GetInstance().CollectScriptGarbage();
    // The Kroval's head lights in every episode's acts (the prototype levels' too).
    if (m_pKrovalSpeech && !m_life.IsLeaving() && m_iEpisode != -1 && m_iAct != -1)
        m_pKrovalSpeech->Update(fFrameSeconds);
    m_life.StepLeaving();
    m_life.StepEnding();
    UpdateSoundBank();
    m_life.StepLoading();
    m_life.StepDying(fFrameSeconds);
    // Time counts only with a known act that is not being left and with the clock running, so
    // pauses and menus add nothing.
    if (m_iEpisode != -1 && m_iAct != -1 && !m_life.IsLeaving() && !bClockPaused) m_fPlayTime += fFrameSeconds;
    m_life.StepStarting();
    m_titles.Poll();
    // Stops at exactly zero, which the test relies on: 0.01 left and a frame of 0.016 gives 0, not
    // -0.006.
    if (m_fDialogueCooldown != 0.0f) m_fDialogueCooldown = std::max(0.0f, m_fDialogueCooldown - fFrameSeconds);
    HoldBackInputOnReturnToPlay(bClockPaused);
    m_camera.Update();
}

void VnAdventureGameManager::HoldBackInputOnReturnToPlay(bool bClockPaused)
{
    // The player's controls take hold again after a change of act, a load, a death, a pause, a pausing pop-up or
    // the collections (the load screen still fading out counts as play: the act's hero moves behind it): a key,
    // button or stick still held from before (W held through the gate into the next act, Escape through the pause
    // menu's close) does nothing until let go and pressed anew.
    const bool bLive = m_life.GetState() == VnActState::Playing && !bClockPaused &&
                       !VnGameScreenManagers::GetInstance().IsPauseMenuOpen() &&
                       !VnGameOverlayScreen::GetInstance().IsPausingPopupOpen() &&
                       !VnGameCollectionsScreen::GetInstance().IsCollectionsOpen();
    // Acts only in the frame in which play becomes live. Doing it in every live frame would keep
    // holding back what the player holds down.
    if (bLive && !m_bPlayerInputLive) {
        VnApplication* pApp = VnApplication::GetInstance();
        if (auto* pInput = pApp ? VnNodeAs<VnInputManagerBase>(pApp->GetInputManager()) : nullptr)
            pInput->HoldBackHeldInput();
    }
    m_bPlayerInputLive = bLive;
}

void VnAdventureGameManager::UpdateSoundBank()
{
    if (m_iEpisode == -1 || m_iAct == -1) return;
    // Stage 0 asks for the bank, 1 waits for it, 2 lasts a single frame and 3 is the rest state. A
    // bank found loaded in stage 0 goes straight to 2 and is not loaded again.
    switch (m_iSoundBankStage) {
    case 0:
        if (m_gameSoundBank.PollLoaded()) {
            m_iSoundBankStage = 2;
        } else {
            m_gameSoundBank.Load(m_pFiles);
            m_iSoundBankStage = 1;
        }
        break;
    case 1:
        if (m_gameSoundBank.PollLoaded()) m_iSoundBankStage = 2;
        break;
    case 2:
        m_iSoundBankStage = 3;
        break;
    default:
        break;
    }
}

void VnAdventureGameManager::CapDifficultyDelays()
{
    // Upper limits only: a pursue delay of 8 becomes 6, while a guard delay of 3 stays as it is.
    m_fPursueDelay = std::min(m_fPursueDelay, 6.0f);
    m_fGuardDelay = std::min(m_fGuardDelay, 4.5f);
}

void VnAdventureGameManager::LeaveLevel()
{
    // Back to 1 and not 0: the bank outlives the level, as only Cleanup unloads it, so the next
    // act just checks that it is in and does not ask for it again.
    m_iSoundBankStage = 1;
    if (VnAdventureGame_InventoryManager* pInventory = VnAdventureGame_InventoryManager::GetInstance())
        pInventory->ReleaseInventory();
    if (m_pKrovalSpeech) m_pKrovalSpeech->Clear();
    VnGameLevel::StopAllSounds();
    m_titles.Release();
}

void VnAdventureGameManager::StartTitleLoads()
{
    if (m_pKrovalSpeech) m_pKrovalSpeech->Clear();
    // An unknown episode has no titles to load.
    if (m_iEpisode != -1) m_titles.Load(m_iEpisode);
}

void VnAdventureGameManager::RestoreCollectables()
{
    // No list in the profile means that nothing was collected, and the level stays as loaded.
    const ProfileEntry* pList = m_profiles.GetCurrent().FindEntry("Collectables", true);
    if (!pList) return;
    VnAdventureGame_CollectablesManager* pCollectables = VnAdventureGame_CollectablesManager::GetInstance();
    for (const std::unique_ptr<ProfileEntry>& pEntry : pList->m_subEntries) {
        if (std::strcmp(pEntry->m_key.GetCStr(), "Collectable") != 0) continue;
        const ProfileEntry* pViewed = pEntry->FindSubEntry("Viewed", false);
        // Only the exact text False marks an item as not yet viewed; an entry without Viewed
        // counts as viewed.
        const bool bUnviewed = pViewed && std::strcmp(pViewed->m_value.GetCStr(), "False") == 0;
        if (pCollectables) pCollectables->MarkCollected(pEntry->m_value.GetCStr(), bUnviewed);
        // Switches off the item's node in the level, so that something already collected does not
        // appear again. This is done even when there is no collectables manager.
        if (const ProfileEntry* pId = pEntry->FindSubEntry("Collectable_ID", false))
            VnGameLevel::DisableNodeByName(pId->m_value.GetCStr());
    }
}

// Pushes out the options that others keep a copy of. The mouse settings are missing because the
// actors ask for them through VnActorOptions when they need them.
void VnAdventureGameManager::ApplyOptions()
{
    VnGameLevel::ApplyVolumes(m_options.GetVolumes());
    VnGameOverlayScreen::GetInstance().ApplyTutorials(m_options.GetTutorialsOn());
    VnSubtitleOptions::SetSubtitleType(m_options.GetSubtitleType());
}

void VnAdventureGameManager::UpdateCheckpointPaths()
{
    char ac[64];
    std::snprintf(ac, sizeof(ac), "C:/e%d_a%d_Temp.xml", m_iEpisode, m_iAct);
    // Saving and loading use the same file, named after the act: episode 2, act 3 gives
    // e2_a3_Temp.xml. The paths are not renewed by themselves when the act changes.
    m_saveCheckpoint = ac;
    m_loadCheckpoint = ac;
}

// The game stays paused as long as one owner wants it: if two have asked and one lets go, the
// clock is still paused. The owner is only compared by address and never read through.
void VnAdventureGameManager::RequestPause(const void* pOwner, bool bOn)
{
    if (!VnGameLevel::IsApplicationRunning()) return;
    auto it = std::find(m_pauseOwners.begin(), m_pauseOwners.end(), pOwner);
    // An owner is listed once however often it asks, so a single release is enough.
    if (bOn && it == m_pauseOwners.end()) m_pauseOwners.push_back(pOwner);
    if (!bOn && it != m_pauseOwners.end()) {
        *it = m_pauseOwners.back();
        // The last owner has been moved into the gap; order does not matter, since only an empty
        // list ends the pause.
        m_pauseOwners.pop_back();
    }
    VnGameLevel::SetGamePause(!m_pauseOwners.empty());
}

bool VnAdventureGameManager::IsPlayerScreenRefused()
{
    VnAdventureGameManager* pGame = GetInstance();
    // Without a game manager the application's state is not asked, and only a pausing pop-up can
    // refuse the screen.
    if (pGame && !VnGameLevel::IsApplicationRunning()) return true;
    if (VnGameOverlayScreen::GetInstance().IsPausingPopupOpen()) return true;
    return pGame && (pGame->GetActLife().IsDying() || pGame->GetActLife().IsEndRequested());
}

bool VnAdventureGameManager::UseActStartProfile()
{
    // The profiles are read only when none are in memory, so those already loaded keep their
    // changes.
    if (m_profiles.GetCount() == 0) m_profiles.LoadAll();
    static constexpr char s_acName[] = "Default";
    int iIndex = m_profiles.Find(s_acName);
    if (iIndex == -1) {
        PlayerProfile profile;
        profile.SetEntry("Name", PROFILE_STRING, s_acName, false);
        // On failure the current profile and the options stay as they were, and the caller learns
        // of it through false.
        if (!m_profiles.Add(profile)) {
            VnLog("The act plays without a profile: the profile \"%s\" cannot be used (its file could not be read)",
                  s_acName);
            return false;
        }
        // Add answers only whether it worked, so the new profile's index has to be looked up.
        iIndex = m_profiles.Find(s_acName);
    }
    m_profiles.SetCurrentIndex(iIndex);
    ReadOptionsFromProfile(m_profiles.Get(iIndex));
    return true;
}

void VnAdventureGameManager::WriteOptionsToProfile(PlayerProfile& profile) const { m_options.WriteTo(profile); }

// Reading takes effect at once through ApplyOptions, while WriteOptionsToProfile only stores the
// values in the profile.
void VnAdventureGameManager::ReadOptionsFromProfile(const PlayerProfile& profile)
{
    m_options.ReadFrom(profile);
    ApplyOptions();
}

void VnAdventureGameManager::SaveState(VnAttribute* pRoot) { m_savedGames.SaveState(pRoot); }

void VnAdventureGameManager::LoadState(VnAttribute* pRoot) { m_savedGames.LoadState(pRoot); }

// Music left pending by the saved game starts here, once the load is over; a Reset before that
// drops it.
void VnAdventureGameManager::OnPostLoad() { m_savedGames.StartPendingMusic(); }
