// The web page the game may open when it ends: one of five fixed addresses on
// the publisher's hosts, chosen by index. Pages open in the user's browser
// through xdg-open, without a shell and without waiting for it.
#pragma once

#include <string>

inline constexpr int VN_EXIT_LINK_COUNT = 5;

// The address of a table entry on the given hosts (indexes 0 to 3 on the
// publisher's host, 4 on the account host); "" for an index outside the table
// or a host that is not configured.
std::string VnGetExitLinkUrl(int iIndex, const std::string& host, const std::string& accountHost);
// Opens the page of mode 1 with a valid index; false when nothing was opened.
bool VnOpenExitLink(int iMode, int iIndex, const std::string& host, const std::string& accountHost);
