// Fuzz target: the game settings' reader. Any settings file must be read or
// put aside for the defaults with a message, never crash, hang or overrun; the
// display size and the graphics choices that come out of it are ones the game
// can run with, and the document written back reads as the same settings.
//
// Input: the settings document's text. Run with scripts/fuzz settings [SECONDS].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/rules/VnGameSettings.h"
#include "host/os/VnHostLog.h"
#include "tests/fuzz/VnFuzzQuietLog.h"
#include "tests/fuzz/VnFuzzTempFile.h"
#include "tests/support/engine/VnTestSettingsTarget.h"

namespace
{
struct Outcome
{
    uint32_t uiWidth, uiHeight, uiQuality;
    int32_t iLod, iTexture;
    bool operator==(const Outcome&) const = default;
};

Outcome Read(const std::string& path)
{
    // Out of every range: a reader that never applies a quality is caught.
    VnTestSettingsTarget target;
    target.m_uiApplied = target.m_uiSelected = 99;
    target.m_iLod = target.m_iTexture = 99;
    VnGameSettings settings;
    settings.Load(path, target);
    const Outcome outcome{settings.m_uiWidth, settings.m_uiHeight, target.m_uiApplied, target.m_iLod,
                          target.m_iTexture};
    if (outcome.uiWidth < 64 || outcome.uiWidth > 16384 || outcome.uiHeight < 64 || outcome.uiHeight > 16384)
        std::abort();
    if (outcome.uiQuality > 3 || outcome.iTexture < 0 || outcome.iTexture > 3) std::abort();
    // The level of detail is the quality's own or one the document chose, from 0 to 3.
    if (outcome.iLod != VnTestSettingsTarget::kaiLod[outcome.uiQuality] && (outcome.iLod < 0 || outcome.iLod > 3))
        std::abort();
    return outcome;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VnFuzzQuietLog();
    static VnFuzzTempFolder s_folder("vn_fuzz_settings");
    const std::string path = s_folder.Write("settings.xml", data, size);
    const Outcome first = Read(path);
    // The document is written back whole: read again, it gives the same settings.
    if (!(Read(path) == first)) std::abort();
    s_folder.Clear();
    return 0;
}
