// How the game's managers show in the editor: the Pellith icon, in the
// AdventureGame category. Nothing without a type record.
#pragma once

#include "core/object/VnTypeRecord.h"
#include "logic/VnLogicCommon.h"

inline void VnSetGameManagerLook(VnTypeRecord* pRecord)
{
    if (!pRecord) return;
    VnLogic::SetIcons(pRecord, "Icons/Pellith.bmp");
    pRecord->SetCategory("AdventureGame");
}
