// The bloom filter's property table as its loader reads it: three group headings holding no member, the eight
// values each under its own name, then the two whole vectors. The bloom filter and the adaptive glare both declare it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "core/object/VnAttribute.h"

template <class Filter>
void VnTestExpectBloomTable(Filter& filter)
{
    VnAttribute table;
    filter.DeclareAttributes(&table, nullptr);
    VnVector4& v = filter.m_vShaderValues;
    VnVector4& m = filter.m_vIncomingMultipliers;
    const struct
    {
        const char* pcName;
        const void* pMember;
    } want[] = {
        {"InputChannelMultipliers", nullptr},
        {"MulInR", &m.x},
        {"MulInG", &m.y},
        {"MulInB", &m.z},
        {"MulInAll", &m.w},
        {"RangeClamping", nullptr},
        {"ThresholdMin", &v.x},
        {"ThresholdMax", &v.y},
        {"FinalMultiplier", nullptr},
        {"BloomMul", &v.z},
        {"DesaturateResult", &v.w},
        {"shaderValues", &v},
        {"shaderIncomingRGBMultipliers", &m},
    };
    ASSERT_EQ(table.GetChildCount(), sizeof(want) / sizeof(want[0]));
    for (uint32_t i = 0; i < table.GetChildCount(); ++i) {
        EXPECT_STREQ(table.GetChild(i)->GetName().GetCStr(), want[i].pcName) << i;
        EXPECT_EQ(table.GetChild(i)->GetMember(), want[i].pMember) << want[i].pcName;
    }
}
