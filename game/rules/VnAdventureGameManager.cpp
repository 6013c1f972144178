#include "game/rules/VnAdventureGameManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/log/VnLog.h"
#include "game/rules/VnGameDocuments.h"
#include "host/os/VnHostFile.h"
#include "platform/files/VnFileManagerBase.h"

namespace
{
// Main-menu tile to episode.
constexpr int kTileEpisodes[5] = {0, 2, 1, 4, 3};

// Removes every occurrence of the word, ignoring letter case.
std::string RemoveWordNoCase(std::string text, const char* pcWord)
{
    const size_t uiLength = std::strlen(pcWord);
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
    if (!ms_pInstance) ms_pInstance = this;
}

VnAdventureGameManager::~VnAdventureGameManager()
{
    if (ms_pInstance == this) ms_pInstance = nullptr;
}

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
    for (int iAct = 1; iAct <= 3; ++iAct) {
        char ac[256];
        std::snprintf(ac, sizeof(ac), "%s/Workspace/Episode%i_Act%i.Vvw", folder.c_str(), iEpisode, iAct);
        bool bFound;
        if (m_pFiles) {
            bFound = m_pFiles->FileExists(ac) != 0;
        } else {
            const std::string path = m_dataRoot.empty() ? std::string(ac) : m_dataRoot + "/" + ac;
            char acReal[4096];
            // The data tree's names are matched without regard to letter case.
            bFound = VnHostResolvePath(path.c_str(), acReal, sizeof(acReal)) && VnGameFileReadable(acReal);
        }
        if (!bFound) return 0;
    }
    return 1;
}

int VnAdventureGameManager::ParseEpisodeActFromName(const char* pcName, int& iEpisode, int& iAct)
{
    std::string name = pcName ? pcName : "";
    const size_t uiCut = name.find_last_of("|\\/");
    if (uiCut != std::string::npos) name.erase(0, uiCut + 1);
    // The extension: its last four characters.
    name.erase(name.size() >= 4 ? name.size() - 4 : 0);
    if (name == "Boot") {
        iEpisode = 0;
        iAct = 0;
        return 0;
    }
    name = RemoveWordNoCase(RemoveWordNoCase(name, "Episode"), "Act");
    const size_t uiSplit = name.find('_');
    if (uiSplit == std::string::npos) return 0;
    int iE = 0, iA = 0;
    if (std::sscanf(name.c_str(), "%d", &iE) != 1) iE = 0;
    if (std::sscanf(name.c_str() + uiSplit + 1, "%d", &iA) != 1) iA = 0;
    iEpisode = iE;
    iAct = iA;
    return 1;
}

void VnAdventureGameManager::LearnFromWorkspace(const char* pcName)
{
    if (m_iEpisode != -1 || m_iAct != -1) return;
    int iEpisode = -1, iAct = -1;
    const int iResult = ParseEpisodeActFromName(pcName, iEpisode, iAct);
    if (iEpisode == 0 && iAct == 0 && iResult == 0) {
        m_iEpisode = 0;
        m_iAct = 0;
        return;
    }
    if (!iResult) return;
    m_iEpisode = iEpisode;
    m_iAct = iAct;
    char ac[64];
    std::snprintf(ac, sizeof(ac), "C:/e%d_a%d_Temp.xml", iEpisode, iAct);
    m_saveCheckpoint = ac;
    m_loadCheckpoint = ac;
    GetCurrentProfile().SetActReached(iEpisode, iAct);
    if (m_iCurrentProfile != -1) SaveProfile(m_iCurrentProfile);
}

int VnAdventureGameManager::GetTileEpisode(int iTile) { return iTile >= 0 && iTile < 5 ? kTileEpisodes[iTile] : -1; }

void VnAdventureGameManager::Update(float fFrameSeconds, bool bClockPaused)
{
    if (m_iEpisode != -1 && m_iAct != -1 && !bClockPaused && fFrameSeconds > 0.0f) m_fPlayTime += fFrameSeconds;
    if (m_iStartCountdown >= 0) {
        --m_iStartCountdown;
        if (m_iStartCountdown == 0 && m_iChosenTile != -1) StartEpisodeAct(m_iActChoice, m_iChosenTile);
    }
}

void VnAdventureGameManager::RequestEpisodeStart(int iTile, int iActChoice)
{
    m_iChosenTile = iTile;
    m_fPlayTime = 0.0f;
    m_iActChoice = iActChoice;
    m_iCheckpointCounter = 0;
    m_iStartCountdown = 10;
}

void VnAdventureGameManager::StartEpisodeAct(int iActChoice, int iTile)
{
    const int iEpisode = GetTileEpisode(iTile);
    if (iEpisode < 0) {
        VnLog("The main-menu tile %d has no episode; nothing is started", iTile);
        return;
    }
    if (iActChoice == 3) {
        // Continue: after the last act reached (saved games come with checkpoints).
        const int iProgress = GetEpisodeProgress(m_iCurrentProfile, iEpisode);
        iActChoice = iProgress >= 0 && iProgress <= 2 ? iProgress : 2;
    }
    m_iLoadState = 1;
    if (m_actLoader)
        m_actLoader(iEpisode, iActChoice + 1);
    else
        SetEpisodeAct(iEpisode, iActChoice + 1);
    GetCurrentProfile().SetActReached(m_iEpisode, m_iAct);
    if (m_iCurrentProfile != -1) SaveProfile(m_iCurrentProfile);
}

void VnAdventureGameManager::RequestPause(const void* pOwner, bool bOn)
{
    auto it = std::find(m_pauseOwners.begin(), m_pauseOwners.end(), pOwner);
    if (bOn && it == m_pauseOwners.end()) m_pauseOwners.push_back(pOwner);
    if (!bOn && it != m_pauseOwners.end()) {
        *it = m_pauseOwners.back();
        m_pauseOwners.pop_back();
    }
    if (m_pauseHandler) m_pauseHandler(!m_pauseOwners.empty());
}

std::string VnAdventureGameManager::VnGetProfilesFolder()
{
    const std::string folder = VnGetGameUserFolder();
    return folder.empty() ? std::string() : folder + "Profiles";
}

PlayerProfile& VnAdventureGameManager::GetCurrentProfile()
{
    if (m_iCurrentProfile >= 0 && m_iCurrentProfile < GetProfileCount())
        return m_profiles[static_cast<size_t>(m_iCurrentProfile)];
    return m_defaultProfile;
}

int VnAdventureGameManager::FindProfile(const char* pcName) const
{
    for (size_t i = 0; i < m_profiles.size(); ++i) {
        const ProfileEntry* pName = m_profiles[i].FindEntry("Name", true);
        if (pName && pcName && std::strcmp(pName->m_value.GetCStr(), pcName) == 0) return static_cast<int>(i);
    }
    return -1;
}

void VnAdventureGameManager::LoadAllProfiles()
{
    const std::string folder = VnGetProfilesFolder();
    std::vector<VnHostFolderEntry> entries;
    if (folder.empty() || !VnHostListFolder(folder.c_str(), entries)) return;
    for (const VnHostFolderEntry& entry : entries) {
        // A link may lead out of the profiles folder: only real folders count.
        if (!entry.m_bFolder || entry.m_bLink) continue;
        const std::string path = folder + "/" + entry.m_name + "/" + entry.m_name + ".xml";
        PlayerProfile profile;
        if (!profile.Load(path.c_str())) {
            VnLog("The profile \"%s\" could not be read; it is left as it is and not listed", path.c_str());
            continue;
        }
        if (!AddProfile(profile)) VnLog("The profile \"%s\" has no name or a name in use; not listed", path.c_str());
    }
}

bool VnAdventureGameManager::AddProfile(const PlayerProfile& profile)
{
    const ProfileEntry* pName = profile.FindEntry("Name", true);
    if (!pName || FindProfile(pName->m_value.GetCStr()) != -1) return false;
    m_profiles.push_back(profile);
    return true;
}

bool VnAdventureGameManager::SaveProfile(int iIndex)
{
    if (iIndex < -1 || iIndex >= GetProfileCount()) return false;
    PlayerProfile& profile = iIndex == -1 ? m_defaultProfile : m_profiles[static_cast<size_t>(iIndex)];
    const std::string root = VnGetProfilesFolder();
    if (root.empty() || !VnMakeGameFolders(root)) return false;
    if (!profile.FindEntry("Name", true)) profile.SetEntry("Name", PROFILE_STRING, "DEFAULT_PROFILE", false);
    WriteOptionsToProfile(profile);
    const char* pcName = profile.FindEntry("Name", true)->m_value.GetCStr();
    if (!VnIsUsableProfileName(pcName)) {
        VnLog("The profile name \"%s\" cannot name a folder; the profile is not saved", pcName);
        return false;
    }
    const std::string folder = root + "/" + pcName + "_Profile/";
    if (!VnMakeGameFolders(folder.substr(0, folder.size() - 1))) return false;
    return profile.Save(folder.c_str()) == 1;
}

void VnAdventureGameManager::SaveAllProfiles()
{
    for (int i = 0; i < GetProfileCount(); ++i) SaveProfile(i);
}

bool VnAdventureGameManager::DeleteProfile(const char* pcName)
{
    const int iIndex = FindProfile(pcName);
    if (iIndex < 0) return false;
    const int iLast = GetProfileCount() - 1;
    if (iIndex != iLast) m_profiles[static_cast<size_t>(iIndex)] = m_profiles[static_cast<size_t>(iLast)];
    m_profiles.pop_back();
    // The last profile moved into the freed place: the current index follows its player.
    if (m_iCurrentProfile == iIndex)
        m_iCurrentProfile = -1;
    else if (m_iCurrentProfile == iLast)
        m_iCurrentProfile = iIndex;
    // Only a name that makes a folder of its own is deleted on the disk: never a
    // path out of the profiles folder.
    if (VnIsUsableProfileName(pcName)) {
        const std::string root = VnGetProfilesFolder();
        const std::string folder = root + "/" + pcName + "_Profile";
        std::vector<VnHostFolderEntry> entries;
        if (!root.empty() && VnHostListFolder(root.c_str(), entries) &&
            VnHostGetPathKind(folder.c_str()) != VN_HOST_PATH_NONE)
            VnHostDeleteTree(folder.c_str());
    }
    return true;
}

int VnAdventureGameManager::GetEpisodeProgress(int iIndex, int iEpisode) const
{
    if (iIndex == -1) return 3;
    if (iIndex < 0 || iIndex >= GetProfileCount()) return 0;
    char acKey[32];
    std::snprintf(acKey, sizeof(acKey), "EPISODE_%i", iEpisode);
    const ProfileEntry* p = m_profiles[static_cast<size_t>(iIndex)].FindEntry(acKey, true);
    int i = 0;
    if (!p || std::sscanf(p->m_value.GetCStr(), "%d", &i) != 1) return 0;
    return i;
}

void VnAdventureGameManager::WriteOptionsToProfile(PlayerProfile& profile) const
{
    profile.SetIntEntry("m_bInvertMouseX", m_iInvertMouseX);
    profile.SetIntEntry("m_bInvertMouseY", m_iInvertMouseY);
    profile.SetIntEntry("m_uiMouseSensitivity", m_iMouseSensitivity);
    profile.SetIntEntry("AreTutorialsOn", m_iTutorialsOn);
    profile.SetIntEntry("VN_AUDIO_USER_VOL_MUSIC", static_cast<int>(m_afVolumes[0] * 100.0f));
    profile.SetIntEntry("VN_AUDIO_USER_VOL_SFX", static_cast<int>(m_afVolumes[1] * 100.0f));
    profile.SetIntEntry("VN_AUDIO_USER_VOL_VOICE", static_cast<int>(m_afVolumes[2] * 100.0f));
    profile.SetIntEntry("GetSubtitleType", m_iSubtitleType);
}

void VnAdventureGameManager::ReadOptionsFromProfile(const PlayerProfile& profile)
{
    m_iInvertMouseX = profile.GetIntEntry("m_bInvertMouseX", 0);
    m_iInvertMouseY = profile.GetIntEntry("m_bInvertMouseY", 0);
    m_iMouseSensitivity = profile.GetIntEntry("m_uiMouseSensitivity", 2);
    m_iTutorialsOn = profile.GetIntEntry("AreTutorialsOn", 1);
    m_afVolumes[0] = static_cast<float>(profile.GetIntEntry("VN_AUDIO_USER_VOL_MUSIC", 100) / 100.0);
    m_afVolumes[1] = static_cast<float>(profile.GetIntEntry("VN_AUDIO_USER_VOL_SFX", 100) / 100.0);
    m_afVolumes[2] = static_cast<float>(profile.GetIntEntry("VN_AUDIO_USER_VOL_VOICE", 100) / 100.0);
    m_iSubtitleType = profile.GetIntEntry("GetSubtitleType", 1);
}
