#pragma once
// The clipboard (text only). With no display the text is kept inside the
// process, so that copy and paste within the program still work.
#include <string>

bool VnHostSetClipboardText(const char* pcText);
// False when the clipboard holds no text.
bool VnHostGetClipboardText(std::string& out);
