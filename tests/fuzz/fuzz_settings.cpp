// Fuzz target: the game settings' reader. Any settings file must be read or
// put aside for the defaults with a message, never crash, hang or overrun; the
// display size and the graphics choices that come out of it are ones the game
// can run with, and the document written back reads as the same settings.
//
// Input: the settings document's text. Run with scripts/fuzz settings [SECONDS].
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/rules/VnGameSettings.h"
#include "host/os/VnHostLog.h"
#include "tests/fuzz/VnFuzzQuietLog.h"
#include "tests/fuzz/VnFuzzTempFile.h"

namespace
{
// The graphics side as the settings see it: qualities 0 to 3, each with its own
// level of detail and texture size; the hardware allows every one.
class Target : public VnSettingsTarget
{
public:
    int GetAspectClass() override { return 1; }
    uint32_t GetShaderModel() override { return 3; }
    void SetQuality(uint32_t ui) override
    {
        m_uiApplied = m_uiSelected = std::min(ui, 3u);
        m_iLod = static_cast<int32_t>(m_uiApplied);
        m_iTexture = 3 - static_cast<int32_t>(m_uiApplied);
    }
    void SelectQuality(uint32_t ui) override { m_uiSelected = ui; }
    uint32_t GetSelectedQuality() override { return m_uiSelected; }
    uint32_t GetAppliedQuality() override { return m_uiApplied; }
    int32_t GetLevelOfDetail() override { return m_iLod; }
    void SetLevelOfDetail(int32_t i) override { m_iLod = i; }
    int32_t GetTextureSize() override { return m_iTexture; }
    void SetTextureSize(int32_t i) override { m_iTexture = i; }

    uint32_t m_uiApplied = 99, m_uiSelected = 99;
    int32_t m_iLod = 99, m_iTexture = 99;
};

struct Outcome
{
    uint32_t uiWidth, uiHeight, uiQuality;
    int32_t iLod, iTexture;
    bool operator==(const Outcome&) const = default;
};

Outcome Read(const std::string& path)
{
    Target target;
    VnGameSettings settings;
    settings.Load(path, target);
    const Outcome outcome{settings.m_uiWidth, settings.m_uiHeight, target.m_uiApplied, target.m_iLod,
                          target.m_iTexture};
    if (outcome.uiWidth < 64 || outcome.uiWidth > 16384 || outcome.uiHeight < 64 || outcome.uiHeight > 16384)
        std::abort();
    if (outcome.uiQuality > 3 || outcome.iLod < 0 || outcome.iLod > 3 || outcome.iTexture < 0 || outcome.iTexture > 3)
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
