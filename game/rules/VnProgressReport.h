// The progress report of one player profile to the publisher's web service: a
// JSON document of episode progress, play times and collectable times, posted
// over HTTP/1.1.
#pragma once

#include <string>
#include <vector>

class PlayerProfile;

// The report's body (CR LF line ends, ending with two CR LF pairs). The
// catalogue lists the collectables' ids in catalogue order; the first fifty count.
std::string VnBuildProgressReportBody(const PlayerProfile& profile, const std::vector<std::string>& catalogue,
                                      const char* pcInstallationText);
// The whole request: header lines for the host, then the body.
std::string VnBuildProgressReportRequest(const std::string& host, const std::string& body);
// Posts the report; 1 when the service answered "HTTP/1.1 200 OK", else 0 (at
// once without a host, or for a profile without "Name").
int VnPostProgressReport(const std::string& host, const PlayerProfile& profile,
                         const std::vector<std::string>& catalogue, const char* pcInstallationText);
