// The extended words a damaged node file may store in a chunk header, naming
// the bits the engine keeps for itself (VN_EF_ENGINE_OWNED), each beside the
// authored bits 0-4; and the count of a manager's listed definitions, to see
// a definition join its manager's list and leave it with its file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

// Each stored word in turn, in a header of type Header that makes its definition itself: the definition takes the
// authored bits 0-4 only, and joins the manager's list (bit 25) and its finds.
template <class Header>
void VnTestExpectStoredEngineBitsIgnored(VnManagerBase& manager)
{
    for (const VnTestStoredEngineBits& c : kVnTestStoredEngineBits) {
        SCOPED_TRACE(c.pcWhat);
        Header header;
        header.m_name = (std::string("Stored ") + c.pcWhat).c_str();
        header.m_uiExtFlags = c.uiStored;
        ASSERT_EQ(header.CreateDefNode(), 1);
        VnDefNode* pDefinition = header.GetDefinition();
        ASSERT_NE(pDefinition, nullptr);
        EXPECT_EQ(pDefinition->GetExtFlags(), 0x0200001Fu);
        EXPECT_EQ(pDefinition->GetListOwner(), &manager);
        VnNodeRef found;
        EXPECT_EQ(manager.FindDefNodeByName(found, header.m_name.GetCStr()), 1);
        EXPECT_EQ(found.Get(), pDefinition);
    }
}
