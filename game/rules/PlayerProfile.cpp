/*
 * Keeps a player's progress as a tree of typed text entries and moves it to and from XML. Values
 * are held as text, with the type beside them, and each entry owns its sub-entries, so copying one
 * copies the whole branch. The record methods build their keys from episode and act numbers, look
 * the entry up and create it when it is missing. Many lookups search all depths, so a new key must
 * not clash with one used at another level. A pointer from a lookup lasts only until its entry is
 * removed or the list holding it is replaced.
 */
#include "game/rules/PlayerProfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/xml/VnCLocale.h"
#include "core/xml/VnXmlDocument.h"
#include "game/rules/VnGameDocuments.h"

namespace
{
// Null for an unknown type: WriteXml then leaves the Type element without text.
const char* TypeWord(int32_t iType)
{
    switch (iType) {
    case PROFILE_STRING:
        return "STRING";
    case PROFILE_INT:
        return "INT";
    case PROFILE_FLOAT:
        return "FLOAT";
    default:
        return nullptr;
    }
}

// "%d" of the text's leading number, 0 when there is none.
int LeadingInt(const char* pcText)
{
    int i = 0;
    if (!pcText || std::sscanf(pcText, "%d", &i) != 1) return 0;
    return i;
}

// Depth first: a match below an earlier entry wins over a later entry of the list itself. With "A"
// holding "X" and a second "X" after "A", the recursive search answers the inner one.
ProfileEntry* FindIn(const std::vector<std::unique_ptr<ProfileEntry>>& list, const char* pcKey, bool bRecursive)
{
    for (const auto& p : list) {
        if (std::strcmp(p->m_key.GetCStr(), pcKey) == 0) return p.get();
        if (bRecursive) {
            if (ProfileEntry* pFound = FindIn(p->m_subEntries, pcKey, true)) return pFound;
        }
    }
    return nullptr;
}

std::unique_ptr<ProfileEntry> MakeEntry(const char* pcKey, int32_t iType, const char* pcValue)
{
    return std::make_unique<ProfileEntry>(pcKey, iType, pcValue);
}

// A deep copy: every entry copied with all below it.
std::vector<std::unique_ptr<ProfileEntry>> CopyEntries(const std::vector<std::unique_ptr<ProfileEntry>>& list)
{
    std::vector<std::unique_ptr<ProfileEntry>> copies;
    copies.reserve(list.size());
    for (const auto& p : list) copies.push_back(std::make_unique<ProfileEntry>(*p));
    return copies;
}

// The format must take exactly one int; text past 63 characters is cut off.
std::string Format(const char* pcFormat, int i)
{
    char ac[64];
    std::snprintf(ac, sizeof(ac), pcFormat, i);
    return ac;
}

// The profile document as the writer lays it out: one element per entry under the root.
void WriteProfileDocument(const std::vector<std::unique_ptr<ProfileEntry>>& entries, VnXmlDocument& document)
{
    document.GetRoot().SetName("Corvane_Profile");
    for (const auto& p : entries) p->WriteXml(document.GetRoot());
}
} // namespace

ProfileEntry* VnFindProfileEntry(const std::vector<std::unique_ptr<ProfileEntry>>& list, const char* pcKey,
                                 bool bRecursive)
{
    return pcKey ? FindIn(list, pcKey, bRecursive) : nullptr;
}

// Removes the first match on this level only and answers 1, or 0 when there is none; later
// duplicates stay, and sub-entries are not searched.
int VnRemoveProfileEntry(std::vector<std::unique_ptr<ProfileEntry>>& list, const char* pcKey)
{
    if (!pcKey) return 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (std::strcmp(list[i]->m_key.GetCStr(), pcKey) != 0) continue;
        // The last entry takes the freed place; order is not kept.
        if (i + 1 != list.size()) list[i] = std::move(list.back());
        list.pop_back();
        return 1;
    }
    return 0;
}

// Accepts 1 to 64 bytes. Refusing a leading dot also rules out "." and "..", and refusing
// separators and the colon keeps the name a single path component when Save appends it to the
// folder.
bool VnIsUsableProfileName(const char* pcName)
{
    if (!pcName || !*pcName || pcName[0] == '.') return false;
    const size_t uiLength = std::strlen(pcName);
    if (uiLength > 64) return false;
    for (size_t i = 0; i < uiLength; ++i) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not turn negative and fail
        // the control character test.
        const unsigned char c = static_cast<unsigned char>(pcName[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

ProfileEntry::ProfileEntry(const char* pcKey, int32_t iType, const char* pcValue)
    : m_iType(iType), m_value(pcValue ? pcValue : ""), m_key(pcKey ? pcKey : "")
{}

void ProfileEntry::Clear()
{
    m_iType = PROFILE_STRING;
    m_value = "";
    m_key = "";
    m_subEntries.clear();
}

void ProfileEntry::CopyFrom(const ProfileEntry& other)
{
    m_iType = other.m_iType;
    m_value = other.m_value;
    m_key = other.m_key;
    // The copies are complete before the old sub-entries are released, so other may itself be one
    // of them.
    m_subEntries = CopyEntries(other.m_subEntries);
}

ProfileEntry* ProfileEntry::FindSubEntry(const char* pcKey, bool bRecursive) const
{
    return VnFindProfileEntry(m_subEntries, pcKey, bRecursive);
}

int ProfileEntry::SetSubEntry(const ProfileEntry& entry, bool bReplace)
{
    // Copied before the removal, because entry may be the very sub-entry that the removal frees.
    auto copy = std::make_unique<ProfileEntry>(entry);
    if (bReplace) RemoveSubEntry(entry.m_key.GetCStr());
    m_subEntries.push_back(std::move(copy));
    return 1;
}

int ProfileEntry::RemoveSubEntry(const char* pcKey) { return VnRemoveProfileEntry(m_subEntries, pcKey); }

// Type and Value must stay the first two children, in this order, because ReadXml takes them by
// position and treats what follows as sub-entries.
void ProfileEntry::WriteXml(VnAttribute& parent) const
{
    VnAttribute* pElement = parent.AddElement(m_key.GetCStr());
    if (!pElement) return;
    VnAttribute* pType = pElement->AddElement("Type");
    if (pType && TypeWord(m_iType)) pType->SetValueText(TypeWord(m_iType));
    VnAttribute* pValue = pElement->AddElement("Value");
    if (pValue) pValue->SetValueText(m_value);
    for (const auto& p : m_subEntries) p->WriteXml(*pElement);
}

// On failure the entry is left partly filled, so the caller must discard it, as Load does. One
// damaged sub-entry fails the whole branch above it.
bool ProfileEntry::ReadXml(const VnAttribute& element)
{
    // Type and value by position, as they are written; an element without both is damaged.
    if (element.GetChildCount() < 2) return false;
    m_key = element.GetName();
    const char* pcType = element.GetChild(0)->GetValueText().GetCStr();
    // A word other than INT or FLOAT, or an empty one, reads as a string.
    m_iType = std::strcmp(pcType, "INT") == 0     ? PROFILE_INT
              : std::strcmp(pcType, "FLOAT") == 0 ? PROFILE_FLOAT
                                                  : PROFILE_STRING;
    m_value = element.GetChild(1)->GetValueText();
    m_subEntries.clear();
    for (uint32_t i = 2; i < element.GetChildCount(); ++i) {
        auto pSub = std::make_unique<ProfileEntry>();
        if (!pSub->ReadXml(*element.GetChild(i))) return false;
        m_subEntries.push_back(std::move(pSub));
    }
    return true;
}

PlayerProfile& PlayerProfile::operator=(const PlayerProfile& other)
{
    if (this == &other) return *this;
    m_entries = CopyEntries(other.m_entries);
    m_uiCounter.store(other.m_uiCounter.load());
    return *this;
}

// A number's text must be exactly "0" or start with a value other than zero: "12" is taken, while
// "abc" and "00" are refused with 0. An empty text is stored without this check. The text is kept
// as given, not rewritten from the parsed number.
int PlayerProfile::SetEntry(const char* pcKey, int32_t iType, const char* pcValue, bool bReplace)
{
    const char* pcText = pcValue ? pcValue : "";
    if (*pcText && iType != PROFILE_STRING) {
        if (iType == PROFILE_INT) {
            int i = 0;
            if (std::strcmp(pcText, "0") != 0 && (std::sscanf(pcText, "%d", &i) != 1 || i == 0)) return 0;
        } else if (iType == PROFILE_FLOAT) {
            float f = 0.0f;
            if (std::strcmp(pcText, "0") != 0 && (!VnParseFloatC(pcText, f, nullptr) || f == 0.0f)) return 0;
        } else {
            iType = PROFILE_STRING;
        }
    }
    // Reached only once the value has passed, so a refused value leaves the old entry in place.
    // Without bReplace a second entry with the same key is added, and lookups go on finding the
    // earlier one.
    if (bReplace) VnRemoveProfileEntry(m_entries, pcKey);
    m_entries.push_back(MakeEntry(pcKey, iType, pcText));
    return 1;
}

int PlayerProfile::AddEntry(const ProfileEntry& entry, bool bReplace)
{
    // Copied first for the same reason as in SetSubEntry: entry may belong to this list.
    auto copy = std::make_unique<ProfileEntry>(entry);
    if (bReplace) VnRemoveProfileEntry(m_entries, entry.m_key.GetCStr());
    m_entries.push_back(std::move(copy));
    return 1;
}

int PlayerProfile::Save(const char* pcFolder) const
{
    // The file is named after the "Name" entry, so a profile without one cannot be saved and
    // answers 0 with no log line.
    const ProfileEntry* pName = FindEntry("Name", true);
    if (!pName) return 0;
    if (!VnIsUsableProfileName(pName->m_value.GetCStr())) {
        VnLog("The profile name \"%s\" cannot name a file; the profile is not saved", pName->m_value.GetCStr());
        return 0;
    }
    VnXmlDocument document;
    WriteProfileDocument(m_entries, document);
    // The folder is joined as it stands, so it must end in its separator: "saves/" and "P1" give
    // "saves/P1_Profile.xml".
    const std::string path = std::string(pcFolder ? pcFolder : "") + pName->m_value.GetCStr() + "_Profile.xml";
    return VnSaveGameDocument(path, document) ? 1 : 0;
}

int PlayerProfile::Load(const char* pcPath)
{
    VnXmlDocument document;
    if (!pcPath || !VnLoadGameDocument(pcPath, document)) return 0;
    const VnAttribute& root = document.GetRoot();
    // Read whole before anything is added: a damaged file adds nothing.
    std::vector<std::unique_ptr<ProfileEntry>> read;
    for (uint32_t i = 0; i < root.GetChildCount(); ++i) {
        auto pEntry = std::make_unique<ProfileEntry>();
        if (!pEntry->ReadXml(*root.GetChild(i))) {
            VnLog("\"%s\": the entry <%s> is damaged; the profile is not loaded", pcPath,
                  root.GetChild(i)->GetName().GetCStr());
            return 0;
        }
        read.push_back(std::move(pEntry));
    }
    // The reader takes tags the writer cannot give back (one without a name, say): a profile holding such a
    // key could never be saved again, and the player's progress would be lost at every save from then on.
    VnXmlDocument written;
    WriteProfileDocument(read, written);
    if (!VnXmlDocument::CanWrite(written.GetRoot())) {
        VnLog("\"%s\": an entry's name cannot be written back; the profile is not loaded", pcPath);
        return 0;
    }
    // Added after the entries already held, not in their place; for a key in both, a lookup finds
    // the earlier one.
    for (auto& p : read) m_entries.push_back(std::move(p));
    return 1;
}

// Finds or creates the episode's entry, whose value is the highest act reached. It only rises:
// with "3" stored, act 2 changes nothing and act 5 makes it "5". The reference points into
// m_entries.
ProfileEntry& PlayerProfile::ReachAct(int iEpisode, int iAct)
{
    const std::string episodeKey = Format("EPISODE_%i", iEpisode);
    ProfileEntry* pEpisode = FindEntry(episodeKey.c_str(), true);
    if (!pEpisode) {
        m_entries.push_back(MakeEntry(episodeKey.c_str(), PROFILE_INT, Format("%i", iAct).c_str()));
        return *m_entries.back();
    }
    if (LeadingInt(pEpisode->m_value.GetCStr()) < iAct) pEpisode->m_value = Format("%i", iAct).c_str();
    return *pEpisode;
}

void PlayerProfile::SetActReached(int iEpisode, int iAct)
{
    ProfileEntry& episode = ReachAct(iEpisode, iAct);
    const std::string timeKey = Format("ACT_%i_TIME", iAct);
    // Only a missing time is added, so entering an act again keeps the time already recorded.
    if (!episode.FindSubEntry(timeKey.c_str(), true))
        episode.m_subEntries.push_back(MakeEntry(timeKey.c_str(), PROFILE_INT, "0"));
}

// Stores the act's time in whole seconds and sets the caller's timer back to zero. ACT_n_TIME is
// overwritten on each call, while ACT_n is written once, at the first completion: runs of 93.7 and
// then 80.2 seconds, both completed, leave "80" and "93".
void PlayerProfile::RecordActTime(int iAct, int iEpisode, bool bCompleted, float& fActTimer)
{
    // The text must be made before the next line clears the timer.
    const std::string seconds = Format("%i", static_cast<int>(fActTimer));
    fActTimer = 0.0f;
    ProfileEntry& episode = ReachAct(iEpisode, iAct);
    const std::string timeKey = Format("ACT_%i_TIME", iAct);
    const std::string actKey = Format("ACT_%i", iAct);
    if (ProfileEntry* pTime = episode.FindSubEntry(timeKey.c_str(), true))
        pTime->m_value = seconds.c_str();
    else
        episode.m_subEntries.push_back(MakeEntry(timeKey.c_str(), PROFILE_INT, seconds.c_str()));
    if (bCompleted && !episode.FindSubEntry(actKey.c_str(), true))
        episode.m_subEntries.push_back(MakeEntry(actKey.c_str(), PROFILE_INT, seconds.c_str()));
    // Raised after the entries are in place.
    m_uiCounter.fetch_add(1);
}

// Answers 1 when the collectable is new and 0 when its id is already listed. The optional flag
// tells whether the list existed before this call, which marks out the very first collectable.
int PlayerProfile::RecordCollectable(const char* pcId, const char* pcEntityName, float fActTimer,
                                     int* pbHadCollectables)
{
    const char* pcKeyId = pcId ? pcId : "";
    ProfileEntry* pList = FindEntry("Collectables", true);
    if (pbHadCollectables) *pbHadCollectables = pList ? 1 : 0;
    if (!pList) {
        // SetEntry does not refuse a string, so the second lookup has a list to find.
        SetEntry("Collectables", PROFILE_STRING, "", false);
        pList = FindEntry("Collectables", true);
    }
    for (const auto& p : pList->m_subEntries)
        if (std::strcmp(p->m_key.GetCStr(), "Collectable") == 0 && std::strcmp(p->m_value.GetCStr(), pcKeyId) == 0)
            return 0;
    auto pNew = MakeEntry("Collectable", PROFILE_STRING, pcKeyId);
    // The id is the value of the Collectable entry itself; Collectable_ID holds the entity's name,
    // or "NoName" when that is null or empty.
    pNew->m_subEntries.push_back(
        MakeEntry("Collectable_ID", PROFILE_STRING, pcEntityName && *pcEntityName ? pcEntityName : "NoName"));
    pNew->m_subEntries.push_back(MakeEntry("Viewed", PROFILE_STRING, "False"));
    pNew->m_subEntries.push_back(MakeEntry("Time", PROFILE_INT, Format("%d", static_cast<int>(fActTimer)).c_str()));
    pList->m_subEntries.push_back(std::move(pNew));
    return 1;
}

// Answers 1 only when something changed: a null or unknown id, or an entry already at "True",
// gives 0, so a repeated call reports nothing new.
int PlayerProfile::MarkCollectableViewed(const char* pcId)
{
    const ProfileEntry* pList = FindEntry("Collectables", true);
    if (!pList || !pcId) return 0;
    // The list is reached through a const pointer, but its unique_ptr elements still give access
    // to entries that can be changed.
    for (const auto& p : pList->m_subEntries) {
        if (std::strcmp(p->m_key.GetCStr(), "Collectable") != 0 || std::strcmp(p->m_value.GetCStr(), pcId) != 0)
            continue;
        ProfileEntry* pViewed = p->FindSubEntry("Viewed", false);
        if (!pViewed) {
            p->m_subEntries.push_back(MakeEntry("Viewed", PROFILE_STRING, "True"));
            return 1;
        }
        if (std::strcmp(pViewed->m_value.GetCStr(), "True") == 0) return 0;
        pViewed->m_value = "True";
        return 1;
    }
    return 0;
}

// An entry found at any depth gets the new text in place and keeps its type and sub-entries;
// otherwise an INT entry is added at the top level.
void PlayerProfile::SetIntEntry(const char* pcKey, int iValue)
{
    const std::string text = Format("%d", iValue);
    if (ProfileEntry* p = FindEntry(pcKey, true)) {
        p->m_value = text.c_str();
        return;
    }
    SetEntry(pcKey, PROFILE_INT, text.c_str(), false);
}

// The default stands in only for a missing or empty entry. Text without a leading number gives 0
// instead: with a default of 5, "" answers 5, "abc" answers 0 and "12" answers 12.
int PlayerProfile::GetIntEntry(const char* pcKey, int iDefault) const
{
    const ProfileEntry* p = FindEntry(pcKey, true);
    if (!p || p->m_value.GetLength() == 0) return iDefault;
    return LeadingInt(p->m_value.GetCStr());
}
