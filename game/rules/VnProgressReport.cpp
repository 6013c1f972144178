/*
 * Turns one player profile into a JSON report and sends it with a single HTTP POST.
 * VnPostProgressReport drives the whole path: it connects, has the body built from the profile's
 * entries, puts the header lines in front, sends the result and reads the answer's header for the
 * 200 line. The JSON is written by hand as text with each number in quotes, and missing entries
 * become zeros so that the arrays keep their length. The profile is only read, and a failure at
 * any step shows just as a result of 0.
 */
#include "game/rules/VnProgressReport.h"

#include <cstdio>
#include <cstring>

#include "TolvarTool/Siff/TolvarHash.h"
#include "game/rules/PlayerProfile.h"
#include "platform/http/VnHttp.h"

namespace
{
// The episodes in the order the service expects them.
constexpr int kWireEpisodes[4] = {2, 1, 4, 3};
// The collectables array has exactly this many places: a shorter catalogue leaves zeros at the
// end, and entries past the fiftieth are not reported.
constexpr size_t kCollectablePlaces = 50;

// Reads the leading number of an entry's text, so "12 min" gives 12. A null entry or text without
// a leading number gives 0, which lets callers pass on a failed lookup unchecked.
int EntryNumber(const ProfileEntry* p)
{
    int i = 0;
    if (!p || std::sscanf(p->m_value.GetCStr(), "%d", &i) != 1) return 0;
    return i;
}

// Writes one named array as a line of quoted numbers: the values 5 and 7 become [ "5", "7" ].
// pcFormat must consume exactly one long long. JSON allows no comma after the last member, so
// bLast leaves it out.
void AppendArray(std::string& body, const char* pcName, const std::vector<long long>& values, const char* pcFormat,
                 bool bLast)
{
    body += "\t\"";
    body += pcName;
    body += "\": [ ";
    for (size_t i = 0; i < values.size(); ++i) {
        char ac[32];
        std::snprintf(ac, sizeof(ac), pcFormat, values[i]);
        if (i) body += ", ";
        body += '"';
        body += ac;
        body += '"';
    }
    body += bLast ? " ]\r\n" : " ],\r\n";
}
} // namespace

std::string VnBuildProgressReportBody(const PlayerProfile& profile, const std::vector<std::string>& catalogue,
                                      const char* pcInstallationText)
{
    const ProfileEntry* pName = profile.FindEntry("Name", true);
    // The id is a hash of the name with the installation text directly behind it, so the same name
    // on another installation normally gives another id. A null text counts as empty.
    const std::string idText =
        std::string(pName ? pName->m_value.GetCStr() : "") + (pcInstallationText ? pcInstallationText : "");
    const uint32_t uiPlayerId = TolvarHash(idText.c_str());

    std::vector<long long> percents, playTimes, actTimes;
    for (int iEpisode : kWireEpisodes) {
        char acKey[32];
        std::snprintf(acKey, sizeof(acKey), "EPISODE_%u", static_cast<unsigned>(iEpisode));
        const ProfileEntry* pEpisode = profile.FindEntry(acKey, true);
        long long llPercent = 0, llPlay = 0;
        long long allAct[3] = {0, 0, 0};
        if (pEpisode) {
            // The episode entry's own number counts quarters, and an ACT_3_TIME entry adds one
            // more, whatever its time. An entry of 2 with that time present gives (2 + 1) * 25 =
            // 75; without it, 50.
            llPercent = EntryNumber(pEpisode);
            for (int iAct = 1; iAct <= 3; ++iAct) {
                std::snprintf(acKey, sizeof(acKey), "ACT_%u_TIME", static_cast<unsigned>(iAct));
                const ProfileEntry* pTime = pEpisode->FindSubEntry(acKey, true);
                if (!pTime) continue;
                allAct[iAct - 1] = EntryNumber(pTime);
                llPlay += allAct[iAct - 1];
                if (iAct == 3) llPercent += 1;
            }
            llPercent *= 25;
        }
        // Percent goes out as "%u": a 32-bit unsigned value, as the profile's int would give.
        percents.push_back(static_cast<long long>(static_cast<uint32_t>(llPercent)));
        playTimes.push_back(static_cast<int32_t>(llPlay));
        // Three act times per episode, zero where one is missing, so the array holds twelve values
        // in the episode order 2, 1, 4, 3.
        for (long long ll : allAct) actTimes.push_back(ll);
    }

    std::vector<long long> collectables(kCollectablePlaces, 0);
    const ProfileEntry* pList = profile.FindEntry("Collectables", true);
    for (size_t i = 0; i < catalogue.size() && i < kCollectablePlaces && pList; ++i) {
        for (const auto& pItem : pList->m_subEntries) {
            if (std::strcmp(pItem->m_value.GetCStr(), catalogue[i].c_str()) != 0) continue;
            const ProfileEntry* pTime = pItem->FindSubEntry("Time", false);
            const int iTime = pTime ? EntryNumber(pTime) : -1;
            // Zero stands for a collectable that is not in the profile's list. A listed one
            // without a time, or with a negative one, is sent as 1 so that it still counts as
            // found.
            collectables[i] = iTime < 0 ? 1 : iTime;
            break;
        }
    }

    std::string body = "{\r\n";
    char acId[48];
    std::snprintf(acId, sizeof(acId), "\t\"PlayerID\": \"%u\",\r\n", uiPlayerId);
    body += acId;
    AppendArray(body, "EpisodePercentComplete", percents, "%llu", false);
    AppendArray(body, "EpisodePlayTime", playTimes, "%lli", false);
    AppendArray(body, "ActCompletionTime", actTimes, "%lli", false);
    AppendArray(body, "Collectibles", collectables, "%lli", true);
    body += "}\r\n\r\n";
    return body;
}

std::string VnBuildProgressReportRequest(const std::string& host, const std::string& body)
{
    char acHeader[512];
    std::snprintf(acHeader, sizeof(acHeader),
                  "POST /corvane/brel/api/game/create HTTP/1.1\r\nHost: %s:80\r\nConnection: close\r\n"
                  "Content-Length: %i\r\n\r\n",
                  host.c_str(), static_cast<int>(body.size()));
    return acHeader + body;
}

int VnPostProgressReport(const std::string& host, const PlayerProfile& profile,
                         const std::vector<std::string>& catalogue, const char* pcInstallationText)
{
    // The limit of 255 characters keeps the header lines within the 512-byte buffer of
    // VnBuildProgressReportRequest, which would otherwise cut them short.
    if (host.empty() || host.size() > 255 || !profile.FindEntry("Name", true)) return 0;
    VnSocketConnection connection;
    // A silent service must not hold the game (the report is sent at shutdown).
    connection.SetTimeouts(3000, 3000);
    if (!connection.StartSockets() || !connection.Connect(host.c_str(), "80")) return 0;
    const std::string request =
        VnBuildProgressReportRequest(host, VnBuildProgressReportBody(profile, catalogue, pcInstallationText));
    int iResult = 0;
    if (connection.Send(request.c_str())) {
        std::vector<char> line(1000000);
        // Reads the header line by line up to the blank line that ends it; a closed or failed
        // connection ends the loop too, and the result stays 0 unless the 200 line was seen.
        while (connection.ReadLine(line.data(), static_cast<int>(line.size())) > 0) {
            if (std::strncmp(line.data(), "HTTP/1.1 200 OK", 15) == 0) iResult = 1;
            if (line[0] == '\r' || line[0] == '\n') break;
        }
    }
    connection.Close();
    return iResult;
}
