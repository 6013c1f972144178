/*
 * Picks a line's look from its speech flag first, then from the option.
 */
#include "game/rules/VnSubtitleOptions.h"

VnSubtitleLook VnSubtitleOptions::LookOf(int iSubtitleFlag)
{
    if (iSubtitleFlag == 0) return {0xFF3AB7FFu, true};
    if (ms_iSubtitleType != 0) return {0xFFFFFFFFu, true};
    return {0x00000000u, false};
}
