// Fuzz target: the player profile's reader. Any file must load or be refused
// with a message, never crash, hang or overrun; a refused file adds nothing to
// the entries held, and a profile that loads saves and loads back with the
// same tree.
//
// Input: the profile document's text. Run with scripts/fuzz profile [SECONDS].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/rules/PlayerProfile.h"
#include "host/os/VnHostLog.h"
#include "tests/fuzz/VnFuzzQuietLog.h"
#include "tests/fuzz/VnFuzzTempFile.h"

namespace
{
// Keys, types, values and sub-entries of a list of entries, in order.
void Flatten(const std::vector<std::unique_ptr<ProfileEntry>>& list, std::string& out)
{
    for (const auto& p : list) {
        out += p->m_key.GetCStr();
        out += '\x01';
        out += std::to_string(p->m_iType);
        out += '\x01';
        out += p->m_value.GetCStr();
        out += '\x02';
        Flatten(p->m_subEntries, out);
        out += '\x03';
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VnFuzzQuietLog();
    static VnFuzzTempFolder s_folder("vn_fuzz_profile");
    const std::string path = s_folder.Write("input.xml", data, size);

    // A profile that already holds its name, as the game's list of players does.
    PlayerProfile profile;
    if (profile.SetEntry("Name", PROFILE_STRING, "Fuzz", false) != 1) std::abort();
    std::string before;
    Flatten(profile.GetEntries(), before);
    if (profile.Load(path.c_str()) != 1) {
        std::string after;
        Flatten(profile.GetEntries(), after);
        if (after != before) std::abort();
        s_folder.Clear();
        return 0;
    }
    if (profile.GetEntries().empty()) std::abort();

    // Saved under the name held first (what loaded can be written), and read back into an empty profile.
    if (profile.Save((s_folder.Path() + "/").c_str()) != 1) std::abort();
    PlayerProfile again;
    if (again.Load(s_folder.P("Fuzz_Profile.xml").c_str()) != 1) std::abort();
    std::string a, b;
    Flatten(profile.GetEntries(), a);
    Flatten(again.GetEntries(), b);
    if (a != b) std::abort();
    s_folder.Clear();
    return 0;
}
