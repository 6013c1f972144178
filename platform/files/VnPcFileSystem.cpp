/*
 * Works on path text alone and looks nothing up on disk. Split breaks a path into names and
 * separators; canonicalising, making relative and the inside test walk those lists, so they handle
 * whole names rather than characters. VnPathMakeAbsolute chains the simpler helpers: cut the file
 * name, join, then canonicalise. Results are held to the 511-character limit before they are
 * copied out.
 */
#include "platform/files/VnPcFileSystem.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/log/VnLog.h"

namespace
{
// A path split into names and separators; a separator is an empty entry.
using Entries = std::vector<std::string>;

// For example, "c:\a//b" gives "c:", "", "a", "", "", "b": doubled separators stay as two empty
// entries, and both kinds of slash look the same afterwards.
Entries Split(const char* pc)
{
    Entries out;
    std::string name;
    for (; *pc; ++pc) {
        if (VnIsPathSeparator(*pc)) {
            if (!name.empty()) out.push_back(std::move(name));
            // A moved-from string has an unspecified value, so it is emptied before reuse.
            name.clear();
            out.emplace_back();
        } else {
            name += *pc;
        }
    }
    if (!name.empty()) out.push_back(std::move(name));
    return out;
}

bool IsSep(const std::string& e) { return e.empty(); }

char Fold(char c)
{
    if (c == '/') return '\\';
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool CopyOut(const std::string& s, char* pcOut)
{
    // Refusing before the copy leaves pcOut untouched, which matters to VnPathCanonicalise because
    // it writes over its own input.
    if (s.size() > VN_PATH_MAX_LENGTH) return false;
    std::memcpy(pcOut, s.c_str(), s.size() + 1);
    return true;
}
} // namespace

bool VnPathJoin(const char* pcBase, const char* pcTail, char* pcOut)
{
    // This is cleared before the inputs are read, so pcOut must not be the same buffer as pcBase
    // or pcTail.
    pcOut[0] = '\0';
    if (!pcBase) pcBase = "";
    if (!pcTail) pcTail = "";
    const size_t uiBase = std::strlen(pcBase);
    const size_t uiTail = std::strlen(pcTail);
    // Room for a separator is counted even when none is added: lengths 300 and 210 pass, 300 and
    // 211 fail.
    if (uiBase + uiTail + 1 > VN_PATH_MAX_LENGTH) return false;
    std::string s(pcBase);
    if (uiBase) {
        const bool bBaseSep = VnIsPathSeparator(pcBase[uiBase - 1]);
        const bool bTailSep = uiTail && VnIsPathSeparator(pcTail[0]);
        // Equal flags mean two separators or none: "a\" with "\b" drops one, "a" with "b" gains
        // one, and both give "a\b".
        if (bBaseSep == bTailSep) {
            if (bBaseSep)
                ++pcTail;
            else
                s += '\\';
        }
    }
    s += pcTail;
    return CopyOut(s, pcOut);
}

bool VnPathCanonicalise(char* pcPath)
{
    if (std::strlen(pcPath) > VN_PATH_MAX_LENGTH) return false;
    const Entries in = Split(pcPath);

    // The root: the last name holding ':' that a separator follows. Without
    // one, a leading separator roots an absolute path.
    size_t uiStart = 0;
    Entries out;
    // Searching from the end lets a later drive override what stands before it: "d:\data\c:\a.txt"
    // becomes "c:\a.txt". VnPathMakeAbsolute needs this when its path already names a drive.
    for (size_t i = in.size(); i-- > 0;) {
        if (!IsSep(in[i]) && in[i].find(':') != std::string::npos && i + 1 < in.size() && IsSep(in[i + 1])) {
            out.push_back(in[i]);
            out.emplace_back();
            uiStart = i + 2;
            break;
        }
    }
    if (out.empty() && !in.empty() && IsSep(in[0])) {
        out.emplace_back();
        uiStart = 1;
    }
    // Entries below this index are the root, which ".." may not remove.
    const size_t uiRootSize = out.size();
    bool bNameSeen = false;

    for (size_t i = uiStart; i < in.size(); ++i) {
        const std::string& e = in[i];
        const bool bSepFollows = i + 1 < in.size() && IsSep(in[i + 1]);
        if (e == ".") {
            if (bSepFollows) ++i;
            continue;
        }
        if (e == "..") {
            // The preceding name with its separator, skipping nothing else.
            size_t uiName = out.size();
            if (uiName > uiRootSize && IsSep(out[uiName - 1])) --uiName;
            const bool bHasName = uiName > uiRootSize && !IsSep(out[uiName - 1]) && out[uiName - 1] != "..";
            if (bHasName) {
                out.resize(uiName - 1);
                if (bSepFollows) ++i;
                continue;
            }
            // bNameSeen stays set after its name is removed, so "..\..\a" is kept while
            // "a\..\..\b" fails.
            if (uiRootSize == 0 && !bNameSeen) {
                out.push_back(e); // a relative path that starts above its folder
                continue;
            }
            return false;
        }
        if (!IsSep(e)) bNameSeen = true;
        out.push_back(e);
    }

    std::string s;
    for (const std::string& e : out) s += IsSep(e) ? std::string("\\") : e;
    return CopyOut(s, pcPath);
}

void VnPathRemoveFileName(char* pcPath)
{
    char* pcLast = nullptr;
    for (char* pc = pcPath; *pc; ++pc)
        if (VnIsPathSeparator(*pc)) pcLast = pc;
    if (pcLast)
        pcLast[1] = '\0';
    else
        pcPath[0] = '\0';
}

void VnPathRemoveFolder(char* pcPath)
{
    char* pcLast = nullptr;
    for (char* pc = pcPath; *pc; ++pc)
        if (VnIsPathSeparator(*pc)) pcLast = pc;
    // The ranges overlap, hence memmove; the extra 1 carries the terminator.
    if (pcLast) std::memmove(pcPath, pcLast + 1, std::strlen(pcLast + 1) + 1);
}

int VnPathCompare(const char* pcA, const char* pcB)
{
    for (;; ++pcA, ++pcB) {
        if (!*pcA && !*pcB) return 0;
        if (!*pcB) return 1;
        if (!*pcA) return -1;
        const char a = Fold(*pcA);
        const char b = Fold(*pcB);
        // Unsigned values make bytes from 0x80 up sort after ASCII whatever the sign of char.
        if (a != b)
            return static_cast<int>(static_cast<unsigned char>(a)) - static_cast<int>(static_cast<unsigned char>(b));
    }
}

bool VnPathMakeRelative(const char* pcBaseFile, const char* pcPath, char* pcOut, bool& bMadeRelative)
{
    bMadeRelative = false;
    char acFolder[VN_PATH_BUFFER_SIZE];
    if (std::strlen(pcBaseFile) > VN_PATH_MAX_LENGTH) return false;
    std::strcpy(acFolder, pcBaseFile);
    VnPathRemoveFileName(acFolder);
    const Entries base = Split(acFolder);
    Entries target = Split(pcPath);
    std::string file;
    // The file name stays out of the match, so it cannot pair with a base folder of the same name.
    if (!target.empty() && !IsSep(target.back())) {
        file = target.back();
        target.pop_back();
    }
    size_t uiMatched = 0;
    while (uiMatched < base.size() && uiMatched < target.size()) {
        const std::string& a = base[uiMatched];
        const std::string& b = target[uiMatched];
        if (IsSep(a) != IsSep(b)) break;
        if (!IsSep(a) && VnPathCompare(a.c_str(), b.c_str()) != 0) break;
        ++uiMatched;
    }
    if (uiMatched == 0) {
        if (std::strlen(pcPath) > VN_PATH_MAX_LENGTH) return false;
        std::strcpy(pcOut, pcPath);
        return true;
    }
    bMadeRelative = true;
    char acWork[VN_PATH_BUFFER_SIZE] = "";
    char acNext[VN_PATH_BUFFER_SIZE];
    auto Append = [&](const char* pcPart) {
        if (!VnPathJoin(acWork, pcPart, acNext)) return false;
        std::strcpy(acWork, acNext);
        return true;
    };
    // Each unmatched base folder costs one "..". From "c:\data\maps\a.xml" to "c:\data\tex\b.dds"
    // four entries match, maps turns into ".." and the result is "..\tex\b.dds".
    for (size_t i = uiMatched; i < base.size(); ++i)
        if (!IsSep(base[i]) && !Append("..")) return false;
    for (size_t i = uiMatched; i < target.size(); ++i)
        if (!IsSep(target[i]) && !Append(target[i].c_str())) return false;
    if (!file.empty() && !Append(file.c_str())) return false;
    std::strcpy(pcOut, acWork);
    return true;
}

bool VnPathMakeAbsolute(const char* pcBaseFile, const char* pcPath, char* pcOut)
{
    char acFolder[VN_PATH_BUFFER_SIZE];
    if (std::strlen(pcBaseFile) > VN_PATH_MAX_LENGTH) return false;
    std::strcpy(acFolder, pcBaseFile);
    VnPathRemoveFileName(acFolder);
    // If only the second step fails, pcOut keeps the joined but unresolved text, so use it only on
    // true.
    return VnPathJoin(acFolder, pcPath, pcOut) && VnPathCanonicalise(pcOut);
}

bool VnPathIsPlainName(const char* pcName)
{
    if (!pcName || !pcName[0]) return false;
    if (!std::strcmp(pcName, ".") || !std::strcmp(pcName, "..")) return false;
    size_t uiLength = 0;
    for (const char* pc = pcName; *pc; ++pc, ++uiLength) {
        // Without the cast, bytes from 0x80 up could be negative and be taken for control
        // characters.
        const unsigned char c = static_cast<unsigned char>(*pc);
        if (c < 0x20 || c == 0x7F || VnIsPathSeparator(*pc) || *pc == ':') return false;
    }
    return uiLength <= 255;
}

bool VnPathJoinConfined(const char* pcFolder, const char* pcName, char* pcOut)
{
    pcOut[0] = '\0';
    if (!VnPathIsPlainName(pcName)) {
        VnLog("Refused the file name \"%.64s\": only a plain name may be used inside \"%.256s\"", pcName ? pcName : "",
              pcFolder ? pcFolder : "");
        return false;
    }
    return VnPathJoin(pcFolder, pcName, pcOut);
}

// Both paths must already be canonical, since nothing is resolved here.
bool VnPathIsInside(const char* pcRoot, const char* pcPath)
{
    const Entries root = Split(pcRoot);
    const Entries path = Split(pcPath);
    for (const std::string& e : path)
        if (e == "..") {
            // Canonical paths keep ".." only at their start: above every root.
            return false;
        }
    auto Names = [](const Entries& es) {
        size_t n = 0;
        for (const std::string& e : es) n += IsSep(e) ? 0 : 1;
        return n;
    };
    // An empty root accepts "a\b" but not "\a" or "c:a".
    if (root.empty())
        return !path.empty() && !IsSep(path[0]) && path[0].find(':') == std::string::npos && Names(path) > 0;
    // Compare name by name; separators must face separators except a trailing one of the root.
    size_t i = 0;
    for (; i < root.size(); ++i) {
        if (i >= path.size()) return false;
        if (IsSep(root[i]) != IsSep(path[i])) return false;
        if (!IsSep(root[i]) && VnPathCompare(root[i].c_str(), path[i].c_str()) != 0) return false;
    }
    // Root "c:\save" and path "c:\save\x" match in three entries; the separator is then stepped
    // over and x puts the path inside. "c:\save\" has no further name, so it is not inside.
    if (!IsSep(root.back())) {
        if (i >= path.size() || !IsSep(path[i])) return false;
        ++i;
    }
    for (; i < path.size(); ++i)
        if (!IsSep(path[i])) return true;
    return false;
}
