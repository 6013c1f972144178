/*
 * Keeps the options in memory and copies them to and from a profile's integer entries. Volumes are
 * fractions here and whole percentages in the profile, so both directions must use the same entry
 * names and the same factor of 100.
 */
#include "game/rules/VnGameOptions.h"

#include "game/rules/PlayerProfile.h"

float VnGameOptions::GetVolume(int iChannel) const
{
    return iChannel >= 0 && iChannel < CHANNEL_COUNT ? m_afVolumes[iChannel] : 0.0f;
}

void VnGameOptions::SetVolume(int iChannel, float f)
{
    if (iChannel >= 0 && iChannel < CHANNEL_COUNT) m_afVolumes[iChannel] = f;
}

void VnGameOptions::WriteTo(PlayerProfile& profile) const
{
    profile.SetIntEntry("m_bInvertMouseX", m_iInvertMouseX);
    profile.SetIntEntry("m_bInvertMouseY", m_iInvertMouseY);
    profile.SetIntEntry("m_uiMouseSensitivity", m_iMouseSensitivity);
    profile.SetIntEntry("AreTutorialsOn", m_iTutorialsOn);
    // The cast drops the fraction: 0.756 is stored as 75 and comes back as 0.75.
    profile.SetIntEntry("VN_AUDIO_USER_VOL_MUSIC", static_cast<int>(m_afVolumes[MUSIC] * 100.0f));
    profile.SetIntEntry("VN_AUDIO_USER_VOL_SFX", static_cast<int>(m_afVolumes[EFFECTS] * 100.0f));
    profile.SetIntEntry("VN_AUDIO_USER_VOL_VOICE", static_cast<int>(m_afVolumes[SPEECH] * 100.0f));
    profile.SetIntEntry("GetSubtitleType", m_iSubtitleType);
}

// Replaces every option, so nothing of the previously read profile remains. The fallbacks match
// the members' initial values and must change together with them; 100 here stands for the initial
// volume of 1.0.
void VnGameOptions::ReadFrom(const PlayerProfile& profile)
{
    m_iInvertMouseX = profile.GetIntEntry("m_bInvertMouseX", 0);
    m_iInvertMouseY = profile.GetIntEntry("m_bInvertMouseY", 0);
    m_iMouseSensitivity = profile.GetIntEntry("m_uiMouseSensitivity", kNewProfileMouseSensitivity);
    m_iTutorialsOn = profile.GetIntEntry("AreTutorialsOn", 1);
    m_afVolumes[MUSIC] = static_cast<float>(profile.GetIntEntry("VN_AUDIO_USER_VOL_MUSIC", 100) / 100.0);
    m_afVolumes[EFFECTS] = static_cast<float>(profile.GetIntEntry("VN_AUDIO_USER_VOL_SFX", 100) / 100.0);
    m_afVolumes[SPEECH] = static_cast<float>(profile.GetIntEntry("VN_AUDIO_USER_VOL_VOICE", 100) / 100.0);
    m_iSubtitleType = profile.GetIntEntry("GetSubtitleType", 1);
}
