// VnRampManager owns the ramp types (definition and instance ramps) and the
// editor menu that creates them.
#pragma once

#include "core/object/VnManagerBase.h"

class VnRampManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnRampManager)

public:
    VnRampManager() = default;

    // Icon, category, option words and the "Add ... Ramp" menu
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    // The manager variable of the registry (the singleton while the registry is instantiated).
    inline static VnManagerBase* ms_pInstance = nullptr;
};
