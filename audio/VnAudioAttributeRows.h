// The row writers the audio nodes' attribute tables are written with: a group
// heading, a member of a kind, a bit of the node's flag word, and runs of
// members or bits of one kind, in the order given.
//
//   const auto [group, add, bit, adds, bits] = VnAudioAttributeRows(pTable, &m_uiFlags);
#pragma once

#include <cstdint>
#include <initializer_list>
#include <tuple>
#include <utility>

#include "core/object/VnAttribute.h"

inline auto VnAudioAttributeRows(VnAttribute* pTable, const void* pFlags)
{
    auto group = [pTable](const char* pc) {
        pTable->AddChild(VnAttributeDesc(pc, VnAttributeType(VN_ATTR_PRESENT_GROUP), nullptr));
    };
    auto add = [pTable](const char* pc, uint32_t uiCode, const void* p) {
        return pTable->AddChild(VnAttributeDesc(pc, VnAttributeType(uiCode), p));
    };
    auto bit = [pTable, pFlags](const char* pc, uint32_t uiCode, int iBit) {
        pTable->AddChild(VnAttributeDesc(pc, VnAttributeType(uiCode), pFlags, 1, iBit));
    };
    auto adds = [add](uint32_t uiCode, std::initializer_list<std::pair<const char*, const void*>> rows) {
        for (const auto& [pc, p] : rows) add(pc, uiCode, p);
    };
    auto bits = [bit](uint32_t uiCode, std::initializer_list<std::pair<const char*, int>> rows) {
        for (const auto& [pc, iBit] : rows) bit(pc, uiCode, iBit);
    };
    return std::tuple(group, add, bit, adds, bits);
}
