// The web page the game may open when it ends: one of five fixed addresses on
// the publisher's hosts, chosen by index. Pages open in the user's browser
// through xdg-open, without a shell and without waiting for it.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int VN_EXIT_LINK_COUNT = 5;

// Which web page to open when the program ends (mode 1 with an index 0 to 4):
// the application's exit-link request (its GetGameObjectA), which the main
// menu's confirmed download fills in.
struct VnExitLink
{
    static constexpr int32_t MODE_NONE = 0;
    static constexpr int32_t MODE_OPEN_PAGE = 1;
    int32_t m_iMode = MODE_NONE;
    int32_t m_iIndex = 0;
};

// The address of a table entry on the given hosts (indexes 0 to 3 on the
// publisher's host, 4 on the account host); "" for an index outside the table
// or a host that is not configured.
std::string VnGetExitLinkUrl(int iIndex, const std::string& host, const std::string& accountHost);
// Opens the page of mode 1 with a valid index; false when nothing was opened.
bool VnOpenExitLink(int iMode, int iIndex, const std::string& host, const std::string& accountHost);
