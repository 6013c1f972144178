// How many episodes the publisher has released: a one-number text file on its
// web host, fetched once per start. -1 when no count was obtained.
#pragma once

#include <cstddef>
#include <string>

// The count from the file's text: its leading decimal number among the first
// 1023 bytes when it is 1 or more, else -1.
int VnParseReleasedEpisodeCount(const char* pcText, size_t uiLength);

// Fetches the file from the host over HTTP (with time-outs); -1 on any failure,
// and at once when no host is given.
int VnFetchReleasedEpisodeCount(const std::string& host);

// The file's path on the publisher's host.
inline constexpr const char* VN_RELEASED_EPISODES_PATH = "/corvane/static/corvane/brel/sparkle/ReleasedEpisodes.txt";
