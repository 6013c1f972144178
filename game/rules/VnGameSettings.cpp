/*
 * Loads the display and graphics settings from XML, fills gaps with defaults for the machine, and
 * saves them again. The window size and the start-up flags live in this object, while quality,
 * level of detail and texture size are handed to the target and read back from it when saving. The
 * command line must be read before Load, because safe mode decides whether the file is looked at.
 * Each path through Load ends in a Save, so the file then matches the settings in use.
 */
#include "game/rules/VnGameSettings.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/xml/VnXmlDocument.h"
#include "game/rules/VnGameDocuments.h"
#include "host/os/VnHostFile.h"

namespace
{
// A value as "%d" reads it; 0 when it has no number.
int32_t ReadNumber(const VnAttribute& element)
{
    // Leading digits are enough: "12abc" gives 12, while "abc" or empty text gives 0.
    int i = 0;
    if (std::sscanf(element.GetValueText().GetCStr(), "%d", &i) != 1) return 0;
    return i;
}

void AddNumber(VnAttribute& root, const char* pcName, int32_t iValue)
{
    // The longest value, "-2147483648", takes 11 characters and the ending zero, so it fits.
    char ac[32];
    std::snprintf(ac, sizeof(ac), "%d", iValue);
    if (VnAttribute* p = root.AddElement(pcName)) p->SetValueText(ac);
}
} // namespace

std::string VnGetSettingsFolder() { return VnGetGameUserFolder(); }

// Without a user folder the path is empty rather than a bare file name, and Save refuses an empty
// path.
std::string VnGetSettingsPath()
{
    const std::string folder = VnGetSettingsFolder();
    return folder.empty() ? std::string() : folder + "settings.xml";
}

// Words match whole but in any letter case, and others are ignored. The loop goes on after
// "-ShowBuildId", so a "-SafeMode" behind it still counts.
VnGameSettings::SwitchResult VnGameSettings::ReadSwitches(const VnArray<VnString>& words)
{
    SwitchResult result = SWITCHES_RUN;
    for (int i = 0; i < words.GetSize(); ++i) {
        const char* pc = words[i].GetCStr();
        if (strcasecmp(pc, "-SafeMode") == 0) m_bSafeMode = true;
        if (strcasecmp(pc, "-ShowBuildId") == 0) result = SWITCHES_SHOW_BUILD_ID;
    }
    return result;
}

// Aspect class 1 gets 1280 x 720 (16:9), any other class 800 x 600 (4:3). Only the size members
// change; nothing is applied to the target here.
int VnGameSettings::ChooseDefaultResolution(VnSettingsTarget& target)
{
    const int iClass = target.GetAspectClass();
    if (iClass == 1) {
        m_uiWidth = 1280;
        m_uiHeight = 720;
    } else {
        m_uiWidth = 800;
        m_uiHeight = 600;
    }
    return iClass;
}

void VnGameSettings::ApplyQualitySetting(VnSettingsTarget& target, int iSelectOnly)
{
    // Shader model 3 or higher chooses quality 1, anything lower quality 0.
    const uint32_t uiQuality = target.GetShaderModel() >= 3 ? 1 : 0;
    if (iSelectOnly)
        target.SelectQuality(uiQuality);
    else
        target.SetQuality(uiQuality);
}

void VnGameSettings::Load(const std::string& path, VnSettingsTarget& target)
{
    // Returns before the file is read, so its values play no part, and Save writes the safe values
    // to the path.
    if (m_bSafeMode) {
        m_uiWidth = 640;
        m_uiHeight = 480;
        target.SetQuality(0);
        Save(path, target);
        return;
    }
    // Tested apart from the parse, to tell a missing file (first start) from one that is there but
    // does not load.
    const bool bOpened = VnGameFileReadable(path);
    VnXmlDocument document;
    if (!bOpened || !VnLoadGameDocument(path, document)) {
        // First start, or a document that does not load: the defaults for this machine. A damaged document is
        // kept beside them, so that the player's settings are not lost without a word.
        if (bOpened) {
            const std::string kept = path + ".damaged";
            // The rename has to come before the Save below, which writes a new file at the same
            // path.
            if (VnHostRenameFile(path.c_str(), kept.c_str())) {
                VnLog("\"%s\" could not be read; the default settings are used and the damaged file is kept as \"%s\"",
                      path.c_str(), kept.c_str());
                // Only the file name goes into the notice, for example "settings.xml.damaged".
                // With no slash in the path, npos + 1 is 0 and the whole name is taken.
                m_damagedNotice =
                    "The damaged file is kept beside it as \"" + kept.substr(kept.find_last_of('/') + 1) + "\".";
            } else {
                VnLog("\"%s\" could not be read; the default settings are used", path.c_str());
                m_damagedNotice = "The damaged file is left as it is.";
            }
        }
        ChooseDefaultResolution(target);
        ApplyQualitySetting(target, 0);
        Save(path, target);
        // Asks for the applied quality, so it must follow ApplyQualitySetting. A damaged file does
        // not count as a first start.
        if (!bOpened && target.GetAppliedQuality() == 1) m_bFirstStart = true;
        return;
    }
    const VnAttribute& root = document.GetRoot();
    if (const VnAttribute* pWidth = root.FindChild("m_uiWidth")) {
        // Negative text wraps in the cast: -5 becomes 4294967291, which the upper limit of the
        // range check below catches.
        m_uiWidth = static_cast<uint32_t>(ReadNumber(*pWidth));
        // A width without a height gets a 4:3 height, 1024 giving 768. A height without a width is
        // not used.
        if (const VnAttribute* pHeight = root.FindChild("m_uiHeight"))
            m_uiHeight = static_cast<uint32_t>(ReadNumber(*pHeight));
        else
            m_uiHeight = static_cast<uint32_t>(static_cast<double>(m_uiWidth) * 0.75);
    } else {
        ChooseDefaultResolution(target);
    }
    // A size no display has (zero, negative text, absurdly large) would leave the game
    // without a window: the screen's default size replaces it.
    if (m_uiWidth < 64 || m_uiHeight < 64 || m_uiWidth > 16384 || m_uiHeight > 16384) {
        // The casts back to signed show a wrapped value as it was written, -5 and not 4294967291.
        VnLog("\"%s\": the display size %d x %d is out of range; the default size is used", path.c_str(),
              static_cast<int32_t>(m_uiWidth), static_cast<int32_t>(m_uiHeight));
        // Both sides are replaced even when only one is out of range, so the pair keeps a proper
        // shape.
        ChooseDefaultResolution(target);
    }
    if (const VnAttribute* pQuality = root.FindChild("m_uiGraphicsQuality")) {
        // Negative text would wrap to a huge quality: the hardware clamp takes it to its maximum,
        // so it is held at 0 here.
        target.SetQuality(static_cast<uint32_t>(std::max(ReadNumber(*pQuality), 0)));
    } else {
        ApplyQualitySetting(target, 0);
    }
    if (const VnAttribute* pLod = root.FindChild("LevelOfDetailSetting")) {
        // Remembers that the file had this entry, so that Save writes it again; a file without it
        // stays without it. TextureSize works the same way.
        m_bLevelOfDetailSaved = true;
        // Held to 0 to 3: 7 becomes 3 and -1 becomes 0.
        target.SetLevelOfDetail(std::clamp(ReadNumber(*pLod), 0, 3));
    }
    if (const VnAttribute* pTexture = root.FindChild("TextureSize")) {
        m_bTextureSizeSaved = true;
        target.SetTextureSize(std::clamp(ReadNumber(*pTexture), 0, 3));
    }
    // Writes back what was settled above, so replaced or clamped values do not return at the next
    // start.
    Save(path, target);
}

// Builds a new document from the current values, so entries of the old file not named here are not
// carried over. False means that the path was empty, the folder could not be made or the write
// failed.
bool VnGameSettings::Save(const std::string& path, VnSettingsTarget& target)
{
    if (path.empty()) return false;
    VnXmlDocument document;
    VnAttribute& root = document.GetRoot();
    root.SetName("Corvane_Settings");
    AddNumber(root, "m_uiWidth", static_cast<int32_t>(m_uiWidth));
    AddNumber(root, "m_uiHeight", static_cast<int32_t>(m_uiHeight));
    // The selected quality is stored, not the applied one that Load asks for at a first start.
    AddNumber(root, "m_uiGraphicsQuality", static_cast<int32_t>(target.GetSelectedQuality()));
    if (m_bLevelOfDetailSaved) AddNumber(root, "LevelOfDetailSetting", target.GetLevelOfDetail());
    if (m_bTextureSizeSaved) AddNumber(root, "TextureSize", target.GetTextureSize());
    // The folder must exist before the temporary file can be created in it. A path without a slash
    // has no folder to make.
    const size_t uiSlash = path.rfind('/');
    if (uiSlash != std::string::npos && !VnMakeGameFolders(path.substr(0, uiSlash))) return false;
    return VnSaveGameDocument(path, document);
}
