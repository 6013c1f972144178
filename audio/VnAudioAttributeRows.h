// The row writers the audio nodes' attribute tables are written with: a group
// heading, a member of a kind, and a bit of the node's flag word.
//
//   const auto [group, add, bit] = VnAudioAttributeRows(pTable, &m_uiFlags);
#pragma once

#include <cstdint>
#include <tuple>

#include "core/object/VnAttribute.h"

inline auto VnAudioAttributeRows(VnAttribute* pTable, uint32_t* puiFlags)
{
    auto group = [pTable](const char* pc) { pTable->AddChild(VnAttributeDesc(pc, VnAttributeType(0x900), nullptr)); };
    auto add = [pTable](const char* pc, uint32_t uiCode, const void* p) {
        return pTable->AddChild(VnAttributeDesc(pc, VnAttributeType(uiCode), p));
    };
    auto bit = [pTable, puiFlags](const char* pc, uint32_t uiCode, int iBit) {
        pTable->AddChild(VnAttributeDesc(pc, VnAttributeType(uiCode), puiFlags, 1, iBit));
    };
    return std::tuple(group, add, bit);
}
