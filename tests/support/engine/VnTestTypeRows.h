// A type as a registration table lists it: what its record must say. Tables
// keep their rows in registration order; records are linked at the head of the
// registry's list, so each later row's record stands one place earlier.
//
//   for (const Row& row : kRows) {
//       SCOPED_TRACE(row.m_type.m_pcName);
//       int iPosition = -1;
//       VnTypeRecord* pType = VnTestFindType(row.m_type.m_pcName, &iPosition);
//       ASSERT_NE(pType, nullptr);
//       ASSERT_NO_FATAL_FAILURE(VnTestExpectTypeRow(*pType, row.m_type));
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/object/VnTypeRecord.h"

struct VnTestTypeRow
{
    const char* m_pcName;
    uint32_t m_uiKind;
    const char* m_pcParent;
    VnClassId m_cClassId;
    uint32_t m_uiSize; // the stored image's size, as the type record keeps it
};

// The record of that name, and its place in the registry's list (0 the newest); null when there is none.
inline VnTypeRecord* VnTestFindType(const char* pcName, int* piPosition = nullptr)
{
    int i = 0;
    VnTypeRecord* p = VnTypeRecord::GetFirst();
    for (; p && std::strcmp(p->GetName(), pcName) != 0; p = p->GetNext()) ++i;
    if (piPosition) *piPosition = p ? i : -1;
    return p;
}

// The record's kind, parent, class id and size are the row's (a fatal failure when it has no parent).
inline void VnTestExpectTypeRow(const VnTypeRecord& type, const VnTestTypeRow& row)
{
    EXPECT_EQ(type.GetClassId(), row.m_cClassId);
    EXPECT_EQ(type.GetObjectSize(), row.m_uiSize);
    EXPECT_EQ(type.GetKind(), row.m_uiKind);
    ASSERT_NE(type.GetParent(), nullptr);
    EXPECT_STREQ(type.GetParent()->GetName(), row.m_pcParent);
}
