#pragma once
// The "open file" dialog: `zenity --file-selection` when a display and zenity
// are there; otherwise no file is chosen.
#include <string>
#include <vector>

struct VnHostFileFilter
{
    std::string m_name;     // shown, e.g. "Vornic files (*.vvw;*.vvp;*.vpc)"
    std::string m_patterns; // ';'-separated, e.g. "*.vvw;*.vvp;*.vpc"
};

// Lets the user choose an existing file. True with its path in out; false when
// the user cancelled or no dialog could be shown.
bool VnHostChooseFileToOpen(const char* pcTitle, const std::vector<VnHostFileFilter>& filters, std::string& out);
