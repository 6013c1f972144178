// How the game's managers show in the editor: the Pellith icon, in the
// AdventureGame category. Nothing without a type record.
#pragma once

#include <cstdint>

#include "core/object/VnManagerOf.h"
#include "core/object/VnTypeRecord.h"
#include "logic/VnLogicCommon.h"
#include "platform/application/VnApplication.h"

inline void VnSetGameManagerLook(VnTypeRecord* pRecord)
{
    if (!pRecord) return;
    VnLogic::SetIcons(pRecord, "Icons/Pellith.bmp");
    pRecord->SetCategory("AdventureGame");
}

// A manager of the game: its type shows the game's look. One with attributes of its own declares them after this.
template <class T>
class VnGameManagerOf : public VnManagerOf<T>
{
public:
    void DeclareAttributes(VnAttribute*, VnEditorMenu*) override { VnSetGameManagerLook(T::ms_pTypeRecord); }

protected:
    explicit VnGameManagerOf(int32_t iPriority = VN_MANAGER_DEFAULT_PRIORITY) : VnManagerOf<T>(iPriority) {}
};

// One the application steps every frame: it joins the update list as it opens.
template <class T>
class VnSteppedGameManagerOf : public VnGameManagerOf<T>
{
public:
    int Open() override
    {
        if (VnApplication* pApp = VnApplication::GetInstance()) pApp->AddUpdateManager(this);
        return 1;
    }

protected:
    explicit VnSteppedGameManagerOf(int32_t iPriority = VN_MANAGER_DEFAULT_PRIORITY) : VnGameManagerOf<T>(iPriority) {}
};
