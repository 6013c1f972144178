// The game's settings document: display size and graphics quality kept between
// runs, with the defaults of a first start and the "-SafeMode" switch.
#pragma once

#include <cstdint>
#include <string>

#include "core/containers/VnArray.h"
#include "core/containers/VnString.h"

// What the settings decide on: the display and the graphics quality.
class VnSettingsTarget
{
public:
    virtual ~VnSettingsTarget() = default;
    // 1 when the primary display is nearer 16:9 than 4:3 (or there is none), 2 when nearer 4:3.
    virtual int GetAspectClass() = 0;
    // The shader model's major version.
    virtual uint32_t GetShaderModel() = 0;
    // Applies the quality (clamped by the hardware), with the level of detail
    // and texture-size level that belong to it.
    virtual void SetQuality(uint32_t uiQuality) = 0;
    // Stores the quality for the next start only.
    virtual void SelectQuality(uint32_t uiQuality) = 0;
    virtual uint32_t GetSelectedQuality() = 0;
    virtual uint32_t GetAppliedQuality() = 0;
    virtual int32_t GetLevelOfDetail() = 0;
    virtual void SetLevelOfDetail(int32_t i) = 0;
    virtual int32_t GetTextureSize() = 0;
    virtual void SetTextureSize(int32_t i) = 0;
};

class VnGameSettings
{
public:
    // What the command line asked of the settings.
    enum SwitchResult
    {
        SWITCHES_RUN = 0,
        SWITCHES_SHOW_BUILD_ID = 1, // the caller shows the build id and ends the program (code 0)
    };

    // Reads "-SafeMode" and "-ShowBuildId" (any letter case) from the words.
    SwitchResult ReadSwitches(const VnArray<VnString>& words);
    // Settings from the document at path (or the defaults), then written back
    // in its complete form. Safe mode: 640 x 480 and quality 0, the document not read.
    void Load(const std::string& path, VnSettingsTarget& target);
    // Writes the document (creating its folder); false when it could not be written.
    bool Save(const std::string& path, VnSettingsTarget& target);
    // Display size from the screen's shape: 1280 x 720 for class 1, else 800 x 600.
    int ChooseDefaultResolution(VnSettingsTarget& target);
    // Quality 1 on shader model 3 or later, else 0; applied unless iSelectOnly.
    void ApplyQualitySetting(VnSettingsTarget& target, int iSelectOnly);

    uint32_t m_uiWidth = 1280;
    uint32_t m_uiHeight = 720;
    bool m_bSafeMode = false;
    bool m_bLevelOfDetailSaved = false;
    bool m_bTextureSizeSaved = false;
    bool m_bFirstStart = false;
    // What became of the settings file when it could not be read, for the player ("" when it was, or there was
    // none).
    std::string m_damagedNotice;
};

// $XDG_DATA_HOME/Corvane/ and its "settings.xml".
std::string VnGetSettingsFolder();
std::string VnGetSettingsPath();
