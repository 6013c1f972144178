// Path helpers of the PC file system. Paths are 8-bit text in buffers of
// VN_PATH_BUFFER_SIZE bytes: a result longer than 511 characters is a failure.
// '\\' and '/' are both separators; canonical paths use '\\'.
#pragma once

#include <cstddef>

constexpr size_t VN_PATH_BUFFER_SIZE = 512;
constexpr size_t VN_PATH_MAX_LENGTH = VN_PATH_BUFFER_SIZE - 1;

inline bool VnIsPathSeparator(char c) { return c == '\\' || c == '/'; }

// out = base + tail with exactly one separator between them when the base is
// not empty; false when the two lengths plus one exceed 511 (out is then empty).
bool VnPathJoin(const char* pcBase, const char* pcTail, char* pcOut);
// Removes "." and resolves ".." in place, keeping a drive root ("c:") and a
// leading separator as roots; false when the text is too long or ".." would
// climb above the root or above the first kept component (the text is then
// left unchanged).
bool VnPathCanonicalise(char* pcPath);
// Cuts after the last separator (keeping it); the empty text when there is none.
void VnPathRemoveFileName(char* pcPath);
// Keeps only what follows the last separator.
void VnPathRemoveFolder(char* pcPath);
// Compares ignoring the case of A-Z, with '\\' and '/' equal: 0 when equal,
// 1 when b ends first, -1 when a ends first, else the difference of the
// first differing folded characters.
int VnPathCompare(const char* pcA, const char* pcB);
// out = the path relative to the folder of the base file; bMadeRelative is
// set when at least one leading component matched (else out is the path
// unchanged). False only when the result does not fit.
bool VnPathMakeRelative(const char* pcBaseFile, const char* pcPath, char* pcOut, bool& bMadeRelative);
// out = the canonical form of the path taken relative to the folder of the base file.
bool VnPathMakeAbsolute(const char* pcBaseFile, const char* pcPath, char* pcOut);

// --- confinement of names that come from outside input ---
// A plain entry name: not empty, not "." or "..", no separator, no ':', no
// control character, at most 255 characters.
bool VnPathIsPlainName(const char* pcName);
// Joins a name from outside input (a player name, a saved game, a data file's
// entry) to its folder; refuses (false, logged) any name that is not plain,
// so the result always stays inside the folder.
bool VnPathJoinConfined(const char* pcFolder, const char* pcName, char* pcOut);
// True when the canonical path stays inside the canonical root: it starts
// with the root's components (case ignored) and has at least one more. An
// empty root stands for the current folder: then any relative path that
// does not start with ".." is inside.
bool VnPathIsInside(const char* pcRoot, const char* pcPath);
