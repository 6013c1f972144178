// The extended words a damaged node file may store in a chunk header, naming
// the bits the engine keeps for itself (VN_EF_ENGINE_OWNED), each beside the
// authored bits 0-4; and the count of a manager's listed definitions, to see
// a definition join its manager's list and leave it with its file.
#pragma once

#include <cstdint>

#include "core/object/VnManagerBase.h"

struct VnTestStoredEngineBits
{
    const char* pcWhat;
    uint32_t uiStored;
};

// The control first, then each engine-owned bit alone, then all five.
inline constexpr VnTestStoredEngineBits kVnTestStoredEngineBits[] = {
    {"none (the control)", 0x0000001Fu},
    {"being deleted (bit 6)", 0x0000005Fu},
    {"in the delete queue (bit 11)", 0x0000081Fu},
    {"in a manager list (bit 25)", 0x0200001Fu},
    {"singleton (bit 29)", 0x2000001Fu},
    {"never deleted (bit 30)", 0x4000001Fu},
    {"all five", 0x6200085Fu},
};

inline int VnTestListedDefinitions(const VnManagerBase& manager)
{
    int iCount = 0;
    for (VnNodeBase* p = manager.GetFirstDefNode(); p; p = VnManagerBase::NextDef(p)) ++iCount;
    return iCount;
}
