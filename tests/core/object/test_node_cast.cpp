// Type checks by record (VnNodeAs, VnObjectAs): the record's chain decides
// once the types are registered, the language before.
#include <gtest/gtest.h>

#include "core/object/VnChunkHeaderBase.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
class CastBase : public VnNodeBase
{
    VN_DECLARE_TYPE(CastBase)
};
class CastMid : public CastBase
{
    VN_DECLARE_TYPE(CastMid)
};
class CastLeaf : public CastMid
{
    VN_DECLARE_TYPE(CastLeaf)
};
// Derives from CastMid but is registered beside it, under CastBase.
class CastBeside : public CastMid
{
    VN_DECLARE_TYPE(CastBeside)
};
class CastOther : public VnNodeBase
{
    VN_DECLARE_TYPE(CastOther)
};
class CastHeaderA : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(CastHeaderA)
};
class CastHeaderB : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(CastHeaderB)
};

void RegisterCastTypes()
{
    VN_ADD_NODE_TYPE(CastBase, VnNodeBase, "VTCB", nullptr, 0);
    VN_ADD_NODE_TYPE(CastMid, CastBase, "VTCM", nullptr, 0);
    VN_ADD_NODE_TYPE(CastLeaf, CastMid, "VTCL", nullptr, 0);
    VN_ADD_NODE_TYPE(CastBeside, CastBase, "VTCS", nullptr, 0);
    VN_ADD_NODE_TYPE(CastOther, VnNodeBase, "VTCO", nullptr, 0);
    VN_ADD_HEADER_TYPE(CastHeaderA, VnChunkHeaderBase, "VTHA", nullptr, 0);
    VN_ADD_HEADER_TYPE(CastHeaderB, VnChunkHeaderBase, "VTHB", nullptr, 0);
}
} // namespace

TEST(NodeCast, RegisteredTypesAreCheckedByTheirRecordsChain)
{
    VnTestRegisteredTypes types({RegisterCastTypes});
    CastMid mid;
    CastLeaf leaf;
    CastBeside beside;
    CastOther other;
    CastHeaderA headerA;

    EXPECT_EQ(&leaf, VnNodeAs<CastMid>(&leaf));
    EXPECT_EQ(&leaf, VnNodeAs<CastBase>(&leaf));
    EXPECT_EQ(&mid, VnNodeAs<CastMid>(&mid));
    EXPECT_EQ(nullptr, VnNodeAs<CastLeaf>(&mid));
    EXPECT_EQ(nullptr, VnNodeAs<CastBase>(&other));
    EXPECT_EQ(nullptr, VnNodeAs<CastMid>(static_cast<VnNodeBase*>(nullptr)));
    const VnNodeBase* pConstLeaf = &leaf;
    EXPECT_EQ(&leaf, VnNodeAs<CastLeaf>(pConstLeaf));

    // The record decides where it and the language differ: registered beside
    // CastMid, the node is not of CastMid's kind although the class derives from it.
    EXPECT_EQ(&beside, VnNodeAs<CastBase>(&beside));
    EXPECT_EQ(nullptr, VnNodeAs<CastMid>(&beside));

    // Chunk headers are checked the same way.
    EXPECT_EQ(&headerA, VnObjectAs<CastHeaderA>(&headerA));
    EXPECT_EQ(nullptr, VnObjectAs<CastHeaderB>(&headerA));
    EXPECT_EQ(nullptr, VnObjectAs<CastHeaderA>(&leaf));
}

TEST(NodeCast, UnregisteredTypesAreCheckedByTheLanguage)
{
    // No records: the language answers, so the class's own bases count.
    CastBeside beside;
    CastHeaderA headerA;
    ASSERT_EQ(nullptr, CastMid::ms_pTypeRecord);
    EXPECT_EQ(&beside, VnNodeAs<CastMid>(&beside));
    EXPECT_EQ(nullptr, VnNodeAs<CastLeaf>(&beside));
    EXPECT_EQ(&headerA, VnObjectAs<CastHeaderA>(&headerA));
    EXPECT_EQ(nullptr, VnObjectAs<CastHeaderB>(&headerA));
}
