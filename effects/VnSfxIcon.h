// The one editor icon every effect shows, set where an effect declares its
// own attributes.
#pragma once

#include "core/object/VnTypeRecord.h"

inline constexpr const char* VN_SFX_ICON = "Icons/VnSfx.bmp";

// True when pTable is the record's own table (a class that declares nothing of
// its own must add nothing to a subclass's); the record then shows the icon.
inline bool VnSfxOwnTable(VnTypeRecord* pRecord, const VnAttribute* pTable)
{
    if (!VnTypeRecord::IsOwnTable(pRecord, pTable)) return false;
    pRecord->SetIcon(VN_SFX_ICON);
    return true;
}

// A definition that declares nothing beyond its base's (TBase) yet shows the
// icon in its own record (TSelf's).
template <class TSelf, class TBase>
class VnSfxIconOnlyOf : public TBase
{
public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override
    {
        TBase::DeclareAttributes(pTable, pMenu);
        VnSfxOwnTable(TSelf::ms_pTypeRecord, pTable);
    }
};
