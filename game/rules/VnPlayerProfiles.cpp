#include "game/rules/VnPlayerProfiles.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/log/VnLog.h"
#include "game/rules/VnGameDocuments.h"
#include "game/rules/VnGameOptions.h"
#include "host/os/VnHostFile.h"

std::string VnPlayerProfiles::GetFolder()
{
    const std::string folder = VnGetGameUserFolder();
    return folder.empty() ? std::string() : folder + "Profiles";
}

PlayerProfile& VnPlayerProfiles::GetCurrent()
{
    if (m_iCurrent >= 0 && m_iCurrent < GetCount()) return m_list[static_cast<size_t>(m_iCurrent)];
    return m_default;
}

int VnPlayerProfiles::Find(const char* pcName) const
{
    for (size_t i = 0; i < m_list.size(); ++i) {
        const ProfileEntry* pName = m_list[i].FindEntry("Name", true);
        if (pName && pcName && std::strcmp(pName->m_value.GetCStr(), pcName) == 0) return static_cast<int>(i);
    }
    return -1;
}

bool VnPlayerProfiles::IsNameTaken(const char* pcName) const
{
    if (!pcName) return false;
    if (Find(pcName) != -1) return true;
    for (const std::string& name : m_unreadable)
        if (strcasecmp(name.c_str(), pcName) == 0) return true;
    return false;
}

void VnPlayerProfiles::LoadAll()
{
    m_unreadable.clear();
    const std::string folder = GetFolder();
    std::vector<VnHostFolderEntry> entries;
    if (folder.empty() || !VnHostListFolder(folder.c_str(), entries)) return;
    // The player's name a profile folder stands for: "<Name>_Profile".
    const auto nameOfFolder = [](const std::string& folderName) {
        static constexpr char s_acSuffix[] = "_Profile";
        const size_t uiSuffix = sizeof(s_acSuffix) - 1;
        const bool bSuffixed = folderName.size() >= uiSuffix &&
                               folderName.compare(folderName.size() - uiSuffix, uiSuffix, s_acSuffix) == 0;
        return bSuffixed ? folderName.substr(0, folderName.size() - uiSuffix) : folderName;
    };
    struct Read
    {
        std::string m_folderName;
        std::string m_path;
        PlayerProfile m_profile;
    };
    std::vector<Read> read;
    for (const VnHostFolderEntry& entry : entries) {
        // A link may lead out of the profiles folder: only real folders count.
        if (!entry.m_bFolder || entry.m_bLink) continue;
        Read one{entry.m_name, folder + "/" + entry.m_name + "/" + entry.m_name + ".xml", PlayerProfile()};
        // The folder an act started by its switches kept its saved games in, with no profile file (as earlier
        // versions left it): nothing to list, and the profile "Default" of an act's start takes it over.
        if (entry.m_name == "Default_Profile" && VnHostGetPathKind(one.m_path.c_str()) == VN_HOST_PATH_NONE) continue;
        if (!one.m_profile.Load(one.m_path.c_str())) {
            VnLog("The profile \"%s\" could not be read; it is left as it is and not listed", one.m_path.c_str());
            m_unreadable.push_back(nameOfFolder(entry.m_name));
            AddNotice({"PROFILE NOT READ",
                       "The profile \"" + nameOfFolder(entry.m_name).substr(0, 16) +
                           "\" could not be read; it is left as it is.",
                       "It is not listed, and a new profile cannot take its name."});
            continue;
        }
        // Listed already (the profiles were read before): the same player, not a second one.
        if (const ProfileEntry* pName = one.m_profile.FindEntry("Name", true);
            pName && nameOfFolder(entry.m_name) == pName->m_value.GetCStr() && Find(pName->m_value.GetCStr()) != -1)
            continue;
        read.push_back(std::move(one));
    }
    // A profile in its own folder is listed first, so that a copy of it in another folder never takes its name.
    // A file that is not listed keeps its folder's name taken: a new profile of that name would be saved over it.
    for (const bool bOwnFolder : {true, false}) {
        for (const Read& one : read) {
            const ProfileEntry* pName = one.m_profile.FindEntry("Name", true);
            const bool bOwn = pName && nameOfFolder(one.m_folderName) == pName->m_value.GetCStr();
            if (bOwn != bOwnFolder || Add(one.m_profile)) continue;
            VnLog("The profile \"%s\" has no name or a name in use; it is left as it is and not listed",
                  one.m_path.c_str());
            m_unreadable.push_back(nameOfFolder(one.m_folderName));
        }
    }
}

void VnPlayerProfiles::AddNotice(VnPlayerNotice notice) { m_notices.push_back(std::move(notice)); }

void VnPlayerProfiles::NoteWriteFailed()
{
    if (m_bWriteFailureTold) return;
    m_bWriteFailureTold = true;
    AddNotice({"PROGRESS NOT SAVED", "Your profile or saved game could not be written to the disk.",
               "Earlier saves are kept; check that the data folder can be written."});
}

bool VnPlayerProfiles::TakeNotice(VnPlayerNotice& notice)
{
    if (m_notices.empty()) return false;
    notice = std::move(m_notices.front());
    m_notices.erase(m_notices.begin());
    return true;
}

bool VnPlayerProfiles::Add(const PlayerProfile& profile)
{
    const ProfileEntry* pName = profile.FindEntry("Name", true);
    if (!pName || IsNameTaken(pName->m_value.GetCStr())) return false;
    m_list.push_back(profile);
    return true;
}

bool VnPlayerProfiles::Save(int iIndex)
{
    if (iIndex < -1 || iIndex >= GetCount()) return false;
    PlayerProfile& profile = iIndex == -1 ? m_default : m_list[static_cast<size_t>(iIndex)];
    const std::string root = GetFolder();
    if (root.empty() || !VnMakeGameFolders(root)) {
        VnLog("The profiles folder \"%s\" could not be made; the profile is not saved", root.c_str());
        if (iIndex != -1) NoteWriteFailed();
        return false;
    }
    if (!profile.FindEntry("Name", true)) profile.SetEntry("Name", PROFILE_STRING, "DEFAULT_PROFILE", false);
    // The options in play are the chosen profile's (the default profile's while none is chosen): another
    // profile keeps the options it holds, so that saving every profile at exit changes no one else's.
    if (iIndex == m_iCurrent) m_options.WriteTo(profile);
    const char* pcName = profile.FindEntry("Name", true)->m_value.GetCStr();
    if (!VnIsUsableProfileName(pcName)) {
        VnLog("The profile name \"%s\" cannot name a folder; the profile is not saved", pcName);
        return false;
    }
    // Never over a profile file that could not be read: it may still be mended by hand.
    for (const std::string& name : m_unreadable) {
        if (strcasecmp(name.c_str(), pcName) == 0) {
            VnLog("The profile \"%s\" is not saved: its folder holds a profile file that could not be read", pcName);
            return false;
        }
    }
    const std::string folder = root + "/" + pcName + "_Profile/";
    if (VnMakeGameFolders(folder.substr(0, folder.size() - 1)) && profile.Save(folder.c_str()) == 1) return true;
    VnLog("The profile \"%s\" could not be written into \"%s\"", pcName, folder.c_str());
    if (iIndex != -1) NoteWriteFailed();
    return false;
}

void VnPlayerProfiles::SaveAll()
{
    for (int i = 0; i < GetCount(); ++i) Save(i);
}

bool VnPlayerProfiles::Delete(const char* pcName)
{
    const int iIndex = Find(pcName);
    if (iIndex < 0) return false;
    const int iLast = GetCount() - 1;
    if (iIndex != iLast) m_list[static_cast<size_t>(iIndex)] = m_list[static_cast<size_t>(iLast)];
    m_list.pop_back();
    // The last profile moved into the freed place: the current index follows its player.
    if (m_iCurrent == iIndex)
        m_iCurrent = -1;
    else if (m_iCurrent == iLast)
        m_iCurrent = iIndex;
    // Only a name that makes a folder of its own is deleted on the disk: never a
    // path out of the profiles folder.
    if (VnIsUsableProfileName(pcName)) {
        const std::string root = GetFolder();
        const std::string folder = root + "/" + pcName + "_Profile";
        std::vector<VnHostFolderEntry> entries;
        if (!root.empty() && VnHostListFolder(root.c_str(), entries) &&
            VnHostGetPathKind(folder.c_str()) != VN_HOST_PATH_NONE)
            VnHostDeleteTree(folder.c_str());
    }
    return true;
}

int VnPlayerProfiles::GetEpisodeProgress(int iIndex, int iEpisode) const
{
    if (iIndex == -1) return 3;
    if (iIndex < 0 || iIndex >= GetCount()) return 0;
    char acKey[32];
    std::snprintf(acKey, sizeof(acKey), "EPISODE_%i", iEpisode);
    const ProfileEntry* p = m_list[static_cast<size_t>(iIndex)].FindEntry(acKey, true);
    int i = 0;
    if (!p || std::sscanf(p->m_value.GetCStr(), "%d", &i) != 1) return 0;
    return i;
}
