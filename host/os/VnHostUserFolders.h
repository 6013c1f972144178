#pragma once
// The user's folders after the XDG base-directory rules: an environment value
// counts only when it is an absolute path; otherwise the default under the
// home folder ($HOME, else the password database) is used.
#include <string>

// The home folder, or empty when none can be found.
std::string VnHostGetHomeFolder();
// $XDG_CONFIG_HOME, default ~/.config: settings that follow the user (roaming data).
std::string VnHostGetConfigFolder();
// $XDG_DATA_HOME, default ~/.local/share: data kept on this machine (local data).
std::string VnHostGetDataFolder();
// $XDG_CACHE_HOME, default ~/.cache: data that can be made again (the shader code cache).
std::string VnHostGetCacheFolder();
// $TMPDIR when absolute, else /tmp.
std::string VnHostGetTempFolder();
// The login name of the effective user (the password database), or empty.
std::string VnHostGetUserName();
