// A player's profile: a tree of typed key-value entries (name, episode
// progress, act times, collectables found, options), kept as one XML document
// per player.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/VnString.h"

class VnAttribute;

enum ProfileEntryType : int32_t
{
    PROFILE_STRING = 0,
    PROFILE_INT = 1,
    PROFILE_FLOAT = 2,
};

class ProfileEntry
{
public:
    ProfileEntry() = default;
    ProfileEntry(const char* pcKey, int32_t iType, const char* pcValue);
    ProfileEntry(const ProfileEntry& other) { CopyFrom(other); }
    ProfileEntry& operator=(const ProfileEntry& other)
    {
        if (this != &other) CopyFrom(other);
        return *this;
    }

    void Clear();
    void CopyFrom(const ProfileEntry& other);

    // The first sub-entry with exactly that key; recursive searches each
    // sub-entry's own tree, depth first, before trying the next. Null when none.
    ProfileEntry* FindSubEntry(const char* pcKey, bool bRecursive) const;
    // Appends a copy; with bReplace the direct sub-entry of that key goes first. 1.
    int SetSubEntry(const ProfileEntry& entry, bool bReplace);
    // Removes the first direct sub-entry with that key; the last one takes its place.
    int RemoveSubEntry(const char* pcKey);

    void WriteXml(VnAttribute& parent) const;
    // Reads the entry from its element; false when the element lacks its
    // "Type" and "Value" children (nothing is kept of it then).
    bool ReadXml(const VnAttribute& element);

    int32_t m_iType = PROFILE_STRING;
    VnString m_value;
    VnString m_key;
    std::vector<std::unique_ptr<ProfileEntry>> m_subEntries;
};

// The entries' shared searches and removals over a list of owned entries.
ProfileEntry* VnFindProfileEntry(const std::vector<std::unique_ptr<ProfileEntry>>& list, const char* pcKey,
                                 bool bRecursive);
int VnRemoveProfileEntry(std::vector<std::unique_ptr<ProfileEntry>>& list, const char* pcKey);

class PlayerProfile
{
public:
    PlayerProfile() = default;
    PlayerProfile(const PlayerProfile& other) { *this = other; }
    PlayerProfile& operator=(const PlayerProfile& other);

    void Clear() { m_entries.clear(); }
    ProfileEntry* FindEntry(const char* pcKey, bool bRecursive) const
    {
        return VnFindProfileEntry(m_entries, pcKey, bRecursive);
    }
    // Validates the value for its type (a non-zero INT or FLOAT must read as
    // one); 0 when refused. Unknown type codes store a STRING.
    int SetEntry(const char* pcKey, int32_t iType, const char* pcValue, bool bReplace);
    int AddEntry(const ProfileEntry& entry, bool bReplace);
    int RemoveEntry(const char* pcKey) { return VnRemoveProfileEntry(m_entries, pcKey); }

    // Writes folder + Name + "_Profile.xml" (the folder ends with a separator);
    // 0 without a usable name or when the file cannot be written (the previous
    // file is kept then).
    int Save(const char* pcFolder) const;
    // Appends the document's entries after those held; 0 when it cannot be read.
    int Load(const char* pcPath);

    // Progress: the act an episode has reached, the play time of an act at its
    // end (fAct timer is read, recorded and zeroed) and a collectable found.
    void SetActReached(int iEpisode, int iAct);
    void RecordActTime(int iAct, int iEpisode, bool bCompleted, float& fActTimer);
    // 1 when recorded; 0 when that id is already in the list. pbHadCollectables
    // tells whether the profile held the "Collectables" entry before.
    int RecordCollectable(const char* pcId, const char* pcEntityName, float fActTimer, int* pbHadCollectables);
    // The collectable of that id has been looked at: its "Viewed" becomes "True". 1 when it changed.
    int MarkCollectableViewed(const char* pcId);

    // The option entries: integer values by key.
    void SetIntEntry(const char* pcKey, int iValue);
    int GetIntEntry(const char* pcKey, int iDefault) const;

    const std::vector<std::unique_ptr<ProfileEntry>>& GetEntries() const { return m_entries; }
    uint32_t GetCounter() const { return m_uiCounter.load(); }

private:
    // The episode's entry ("EPISODE_<e>", the act reached), made when missing, with the act reached raised to iAct.
    ProfileEntry& ReachAct(int iEpisode, int iAct);

    std::vector<std::unique_ptr<ProfileEntry>> m_entries;
    std::atomic<uint32_t> m_uiCounter{0};
};

// A name that can be a file name in the profiles folder: not empty, at most 64
// bytes, no separator, no control character, no leading dot. The name is
// written into the document as it stands; only such names make files.
bool VnIsUsableProfileName(const char* pcName);
