// The player's subtitle option (the profile's "GetSubtitleType"; 0 hides the
// speech subtitles) where the narrative display reads it, and how one line
// looks under it: lines that are not speech subtitles show in light blue
// whatever the option; speech subtitles show white, or take their time
// hidden while the option is 0.
#pragma once

#include <cstdint>

struct VnSubtitleLook
{
    uint32_t uiColour; // 0xAARRGGBB
    bool bShown;       // false: the line keeps its timing with an empty text
};

class VnSubtitleOptions
{
public:
    static int GetSubtitleType() { return ms_iSubtitleType; }
    static void SetSubtitleType(int i) { ms_iSubtitleType = i; }
    // The look of a line; iSubtitleFlag 0: a line that is not a speech subtitle.
    static VnSubtitleLook LookOf(int iSubtitleFlag);

private:
    static inline int ms_iSubtitleType = 1;
};
