#include "audio/VnAdventureGame_AudioManager.h"

#include <cstdio>

#include "audio/VnAudioManager.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/log/VnLog.h"
#include "core/object/VnNodeCast.h"
#include "platform/application/VnApplication.h"

namespace
{
constexpr float D = -1.0f; // the definition's default
constexpr uint32_t UI = VN_AUDIO_CAT_UI, MUSIC = VN_AUDIO_CAT_MUSIC;
const char* const FE = "FrontEnd";
const char* const MG = "MiniGames";
const char* const BEACON = "MiniGames\\Beacon";
const char* const NANO = "MiniGames\\Nano";
const char* const CIRCUIT = "MiniGames\\Circuit";
const char* const ASSEMBLY = "MiniGames\\Assembly";
const char* const HACKING = "MiniGames\\Hacking";
const char* const PANEL = "MiniGames\\Panel";

// The screens' and mini-games' sounds play while the game is paused: the pause
// menu, the ring, collections and every mini-game hold the game's clock, and a
// sound held with it would wait and then sound, all of them at once, when the
// game ran again (a loud stack of the pause menu's sweeps after each close).
// The music rows and the hero's fall keep the definition's default here; the
// music that a screen plays is marked when it is played (the screen base).
constexpr int32_t SCREEN = 1;

// A plain row: a whole UI sound played once.
constexpr VnSoundBankRow Plain(const char* pcName, const char* pcFolder, const char* pcFile = nullptr)
{
    return {pcName, pcFolder, pcFile, 0, 0, UI, D, D, SCREEN, 0};
}

const VnSoundBankRow s_aRows[VN_SOUND_BANK_SLOTS] = {
    {nullptr, nullptr, nullptr, 0, 0, 0, D, D, -1, 0},
    {"MENU_MUSIC", FE, nullptr, 1, 0, MUSIC, D, 1.0f, -1, 0},
    {"MENU_LOADING", FE, "LOADING.wav", 1, 1, MUSIC, 1.0f, 1.0f, -1, 1},
    {"MENU_THEME", FE, "THEME.wav", 1, 0, MUSIC, D, 1.0f, -1, 0},
    {"MINIGAME_SUCCESS", MG, nullptr, 1, 0, UI, D, 1.0f, SCREEN, 0},
    {"MENU_LOOP", FE, nullptr, 1, 1, UI, D, D, SCREEN, 1},
    Plain("MENU_HOVER", FE),
    Plain("MENU_APPEAR1", FE),
    Plain("MENU_SELECT", FE),
    Plain("MENU_TEXT", FE),
    Plain("COLLECTION_SWAP", FE),
    Plain("COLLECTION_CHANGE", FE),
    Plain("INV_CLOSE", FE),
    Plain("INV_FAIL", FE),
    Plain("INV_OPEN", FE),
    Plain("INV_SELECT", FE),
    Plain("STEALTH_WARNING", FE),
    Plain("KROVAL_WARNING", FE),
    Plain("KROVAL_DANGER", FE),
    {"STATIC", BEACON, "BEACON_STATIC.wav", 0, 1, UI, D, D, SCREEN, 1},
    {"WAVE", BEACON, "BEACON_WAVE.wav", 1, 1, UI, D, D, SCREEN, 1},
    {"TARGET_WAVE", BEACON, "BEACON_WAVE.wav", 1, 1, UI, D, D, SCREEN, 1},
    Plain("BEACON_WARNING", BEACON),
    Plain("BEACON_SIGNAL_DW", BEACON),
    Plain("BEACON_SIGNAL_UP", BEACON),
    Plain("BEACON_SIGNAL_FOUND", BEACON),
    Plain("BEACON_CLICK", BEACON),
    Plain("NANO_SUCCESS", NANO),
    Plain("NANO_BACKGROUNDBEEP1", NANO),
    Plain("NANO_BACKGROUNDBEEP2", NANO),
    Plain("NANO_BACKGROUNDBEEP3", NANO),
    {"NANO_AMBIENCELOOP", NANO, nullptr, 1, 0, UI, D, D, SCREEN, 1},
    Plain("NANO_BLIP1", NANO),
    Plain("NANO_BLIP2", NANO),
    Plain("NANO_BLIP3", NANO),
    Plain("NANO_BLIP4", NANO),
    Plain("NANO_BLIP5", NANO),
    Plain("NANO_MOLECULEBLIP", NANO),
    Plain("NANO_MOLECULEBLIP3", NANO, "NANO_MOLECULEBLIP2.wav"),
    Plain("CIRCUIT_GRAB", CIRCUIT),
    Plain("CIRCUIT_SUCCESS", CIRCUIT),
    Plain("CIRCUIT_DISCONNECT", CIRCUIT),
    Plain("CIRCUIT_MOVE", CIRCUIT),
    Plain("ASSEMBLE_BANG", ASSEMBLY),
    Plain("ASSEMBLE_DROP", ASSEMBLY),
    Plain("ASSEMBLE_HOLE", ASSEMBLY),
    {"ASSEMBLE_HUM", ASSEMBLY, nullptr, 1, 0, UI, D, D, SCREEN, 1},
    Plain("ASSEMBLE_PICKUP", ASSEMBLY),
    Plain("ASSEMBLE_SPARKS01", ASSEMBLY),
    Plain("ASSEMBLE_SPARKS02", ASSEMBLY),
    Plain("ASSEMBLE_SPARKS03", ASSEMBLY),
    Plain("ASSEMBLE_SPARKS04", ASSEMBLY),
    Plain("ASSEMBLE_SPARKS05", ASSEMBLY),
    Plain("ASSEMBLE_SPARKS06", ASSEMBLY),
    Plain("ASSEMBLE_SPARKS07", ASSEMBLY),
    Plain("ASSEMBLE_SPARKS08", ASSEMBLY),
    Plain("ASSEMBLE_SURGE_SHORT", ASSEMBLY),
    Plain("HACK_START", HACKING),
    Plain("HACK_LOSE", HACKING),
    Plain("HACK_MATCH", HACKING),
    Plain("HACK_NO_MATCH", HACKING),
    Plain("HACK_ROTATE", HACKING),
    Plain("HACK_SELECT", HACKING),
    {"HACK_STREAM", HACKING, nullptr, 1, 0, UI, D, D, SCREEN, 1},
    Plain("HACK_SUCCESS", HACKING),
    Plain("PANEL_ACCESS", PANEL),
    Plain("PANEL_DENIED", PANEL),
    Plain("PANEL_PULSE01", PANEL),
    Plain("PANEL_PULSE02", PANEL),
    Plain("PANEL_PULSE03", PANEL),
    Plain("PANEL_PULSE04", PANEL),
    Plain("PANEL_PULSE05", PANEL),
    Plain("PANEL_PULSE06", PANEL),
    Plain("PANEL_PULSE07", PANEL),
    Plain("PANEL_PULSE08", PANEL),
    Plain("PANEL_PULSE09", PANEL),
    Plain("PANEL_UNLOCK", PANEL),
    {"ORLEN_DIE", "Common", nullptr, 1, 0, UI, D, D, -1, 0},
};
} // namespace

const VnSoundBankRow* VnGetSoundBankRow(uint32_t uiIndex)
{
    return (uiIndex >= 1 && uiIndex < VN_SOUND_BANK_SLOTS) ? &s_aRows[uiIndex] : nullptr;
}

void VnAdventureGame_AudioLoadJob::Run()
{
    if (!m_pData || !VnAudioManagerBase::GetInstance()) {
        m_bDone.store(1);
        return;
    }
    // Nothing shared is touched here: the definitions are listed nowhere until the main thread takes them.
    for (uint32_t i = 1; i < VN_SOUND_BANK_SLOTS; ++i) {
        const VnSoundBankRow& row = s_aRows[i];
        VnTNodeRef<VnDefAudioNode> definition(new VnDefAudioNode());
        m_aRead[i] = definition.Get();
        VnAudioDefData& d = definition->m_data;
        // Before the file name: setting it reads the sound in the mode the flag selects.
        if (row.uiStreaming)
            d.m_uiFlags |= VN_ADF_STREAMING;
        else
            d.m_uiFlags &= ~VN_ADF_STREAMING;
        char acPath[160];
        if (row.pcFileName)
            std::snprintf(acPath, sizeof(acPath), "Data\\Common\\Audio\\%s\\%s", row.pcFolder, row.pcFileName);
        else
            std::snprintf(acPath, sizeof(acPath), "Data\\Common\\Audio\\%s\\%s.wav", row.pcFolder, row.pcName);
        definition->SetAudioFilename(acPath);
        if (row.uiLooped)
            d.m_uiFlags |= VN_ADF_PLAY_LOOPED;
        else
            d.m_uiFlags &= ~VN_ADF_PLAY_LOOPED;
        d.m_uiFlags &= ~(VN_ADF_TRIGGER_IN_RANGE | VN_ADF_PLAY_3D);
        d.m_uiCategory = row.uiCategory;
        if (row.fLeadIn >= 0.0f) d.m_fLeadInTime = row.fLeadIn;
        if (row.fLeadOut >= 0.0f) d.m_fLeadOutTime = row.fLeadOut;
        if (row.iIgnorePause >= 0) d.m_uiIgnorePause = static_cast<uint32_t>(row.iIgnorePause);
    }
    // The last write: the main thread takes the definitions once it sees it.
    m_bDone.store(1, std::memory_order_release);
}

void VnAdventureGame_AudioManager::TakeLoad()
{
    m_bLoaded = 1;
    m_iState = 2;
    VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance();
    for (uint32_t i = 1; i < VN_SOUND_BANK_SLOTS; ++i) {
        VnNodeRef read = std::move(m_LoadJob.m_aRead[i]);
        VnDefAudioNode* pDefinition = VnNodeAs<VnDefAudioNode>(read.Get());
        if (!pDefinition) continue;
        const VnSoundBankRow& row = s_aRows[i];
        if (pAudio) pAudio->RegisterAudioDef(*pDefinition);
        pDefinition->SetName(row.pcName);
        m_Definitions[i] = pDefinition;
        VnTNodeRef<VnSgNode> instance;
        pDefinition->CreateInstance(instance, 0, nullptr, nullptr, 1);
        m_Instances[i] = instance.Get();
        if (VnSgAudioNode* pNode = VnNodeAs<VnSgAudioNode>(instance.Get())) {
            if (row.uiAutoRetrigger)
                pNode->m_runtime.m_uiFlags |= VN_ANF_AUTO_RETRIGGER;
            else
                pNode->m_runtime.m_uiFlags &= ~VN_ANF_AUTO_RETRIGGER;
        }
        // The bank's own instances stay silent: playing goes through the manager's.
        if (VnNodeBase* p = instance.Get()) p->ClearBaseFlagBits(VN_BF_ENABLED);
    }
}

VnAdventureGame_AudioManager::~VnAdventureGame_AudioManager()
{
    // The job is a member: the loader thread must be done with it before it goes.
    WithdrawLoad();
    for (VnNodeRef& r : m_Instances) r = nullptr;
    for (VnNodeRef& r : m_Definitions) r = nullptr;
    for (VnNodeRef& r : m_LoadJob.m_aRead) r = nullptr;
}

void VnAdventureGame_AudioManager::WithdrawLoad()
{
    if (auto* pRequest = static_cast<VnDefAsyncFileHandle*>(m_loadRequest.Get())) pRequest->Cancel();
    m_loadRequest = nullptr;
}

void VnAdventureGame_AudioManager::Load(VnFileManagerBase* pFiles)
{
    // A second request would queue the same job again: it would run twice, the
    // second run replacing the sounds the first one gave the main thread.
    if (m_LoadJob.m_bDone.load(std::memory_order_acquire)) return;
    if (const auto* pRequest = static_cast<const VnDefAsyncFileHandle*>(m_loadRequest.Get())) {
        const uint32_t uiState = pRequest->GetState();
        if (uiState == VN_ASYNC_QUEUED || uiState == VN_ASYNC_RUNNING) return;
    }
    m_iState = 1;
    m_LoadJob.m_pData = this;
    if (!pFiles)
        if (VnApplication* pApp = VnGetPlatformApplication())
            pFiles = VnNodeAs<VnFileManagerBase>(pApp->GetFileManager());
    if (!pFiles) {
        VnLog("Sound bank: no file manager to load it; the game's sounds stay silent");
        return;
    }
    pFiles->QueueUserJob(m_loadRequest, &m_LoadJob, "VnAdventureGame_AudioManager", 0);
}

uint32_t VnAdventureGame_AudioManager::PollLoaded()
{
    const uint32_t uiDone = m_LoadJob.m_bDone.load(std::memory_order_acquire);
    if (uiDone && !m_bLoaded) TakeLoad();
    return uiDone;
}

VnDefAudioNode* VnAdventureGame_AudioManager::GetDefinition(uint32_t uiIndex) const
{
    return uiIndex < VN_SOUND_BANK_SLOTS ? VnNodeAs<VnDefAudioNode>(m_Definitions[uiIndex].Get()) : nullptr;
}

VnSgAudioNode* VnAdventureGame_AudioManager::GetInstance(uint32_t uiIndex) const
{
    return uiIndex < VN_SOUND_BANK_SLOTS ? VnNodeAs<VnSgAudioNode>(m_Instances[uiIndex].Get()) : nullptr;
}

VnSgAudioNode* VnAdventureGame_AudioManager::PlaySound(uint32_t uiIndex, uint32_t uiAllowOverlap)
{
    if (!m_bLoaded) return nullptr;
    // An index outside the table is refused rather than read past it.
    VnDefAudioNode* pDefinition = GetDefinition(uiIndex);
    if (!pDefinition) return nullptr;
    if (!uiAllowOverlap) {
        const Vn_TArray<VnSgNode*>& instances = pDefinition->GetInstances();
        for (uint32_t i = 0; i < instances.GetCount(); ++i)
            if (VnSgAudioNode* p = VnNodeAs<VnSgAudioNode>(instances[i]))
                if (p->GetFlags() & VN_ANF_IS_PLAYING) return nullptr;
    }
    VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance();
    const float afZero[3] = {0.0f, 0.0f, 0.0f};
    return pAudio ? pAudio->PlaySound(pDefinition, afZero) : nullptr;
}

int VnAdventureGame_AudioManager::GetEntryOf(VnNodeBase* pInstance) const
{
    const VnSgAudioNode* pNode = VnNodeAs<VnSgAudioNode>(pInstance);
    if (!pNode || !pNode->GetDefinition()) return -1;
    for (uint32_t i = 1; i < VN_SOUND_BANK_SLOTS; ++i)
        if (m_Definitions[i].Get() && m_Definitions[i].Get() == pNode->GetDefinition()) return static_cast<int>(i);
    return -1;
}

bool VnAdventureGame_AudioManager::IsPlaying(VnNodeBase* pInstance)
{
    const VnSgAudioNode* pNode = VnNodeAs<VnSgAudioNode>(pInstance);
    return pNode && (pNode->GetFlags() & VN_ANF_IS_PLAYING) != 0;
}

void VnAdventureGame_AudioManager::Stop(VnNodeBase* pInstance)
{
    if (VnSgAudioNode* pNode = VnNodeAs<VnSgAudioNode>(pInstance)) pNode->Stop();
}

void VnAdventureGame_AudioManager::Pause(VnNodeBase* pInstance)
{
    if (VnSgAudioNode* pNode = VnNodeAs<VnSgAudioNode>(pInstance)) pNode->Pause();
}

void VnAdventureGame_AudioManager::Resume(VnNodeBase* pInstance)
{
    if (VnSgAudioNode* pNode = VnNodeAs<VnSgAudioNode>(pInstance)) pNode->Resume();
}

void VnAdventureGame_AudioManager::Unload()
{
    // Released under a running job, the arrays would be filled again behind the unload.
    WithdrawLoad();
    for (uint32_t i = 0; i < VN_SOUND_BANK_SLOTS; ++i) {
        m_Instances[i] = nullptr;
        m_Definitions[i] = nullptr;
        m_LoadJob.m_aRead[i] = nullptr;
    }
    m_iState = 0;
    m_bLoaded = 0;
    m_LoadJob.m_bDone.store(0);
}

void VnAdventureGame_AudioManager::Update()
{
    if (m_bLoaded) {
        for (VnNodeRef& r : m_Instances)
            if (VnNodeBase* p = r.Get())
                if (p->GetBaseFlags() & VN_BF_ENABLED) p->Update();
        return;
    }
    if (m_LoadJob.m_bDone.load(std::memory_order_acquire)) TakeLoad();
}
