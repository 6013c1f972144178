#include <gtest/gtest.h>

#include "core/object/VnAttribute.h"
#include "core/xml/VnXmlDocument.h"
#include "game/rules/VnSaveFields.h"

namespace
{
struct ParseCase
{
    const char* pcText;
    bool bOk;
    uint32_t uiValue;
};
} // namespace

TEST(SaveFields, UnsignedParsingFollowsThePrefixAndStopsAtWhiteSpace)
{
    const ParseCase cases[] = {
        {"0x1F", true, 31},
        {"017", true, 15},
        {"12abc", false, 7},
        {"12 more text", true, 12},
        {"", true, 0},
        {"   ", true, 0},
        {"abc", false, 7},
        {"4294967295", true, 4294967295u},
        // White space before a number is passed over; before anything else it is still no number.
        {" 12", true, 12},
        {" x", false, 7},
        {"\t-", false, 7},
        // 32 bits either way, and no more: a negative wraps as a 32-bit reading does; past 4294967295 (or
        // below -2147483648) a damaged field is refused, not read as the number's low 32 bits.
        {"-1", true, 4294967295u},
        {"-2147483648", true, 2147483648u},
        {"-2147483649", false, 7},
        {"4294967296", false, 7},
        {"4294967297", false, 7},
        {"0x100000000", false, 7},
        {"99999999999999999999", false, 7},
    };
    for (const ParseCase& c : cases) {
        uint32_t ui = 7;
        EXPECT_EQ(VnParseUnsigned(c.pcText, ui), c.bOk) << c.pcText;
        EXPECT_EQ(ui, c.uiValue) << c.pcText;
    }
    int32_t i = 5;
    EXPECT_TRUE(VnParseInt("-0x10", i));
    EXPECT_EQ(i, -16);
    EXPECT_FALSE(VnParseInt("3.5", i));
    EXPECT_EQ(i, -16);
    EXPECT_TRUE(VnParseInt(nullptr, i));
    EXPECT_EQ(i, 0);
    const struct
    {
        const char* pcText;
        bool bOk;
        int32_t iValue;
    } signedCases[] = {
        {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
        {"0xFFFFFFFF", true, -1},         {"4294967295", true, -1},
        {"-2147483649", false, 9},        {"4294967296", false, 9},
        {"4294967297", false, 9},         {"-99999999999999999999", false, 9},
    };
    for (const auto& c : signedCases) {
        int32_t iGot = 9;
        EXPECT_EQ(VnParseInt(c.pcText, iGot), c.bOk) << c.pcText;
        EXPECT_EQ(iGot, c.iValue) << c.pcText;
    }
}

TEST(SaveFields, WrittenFieldsReadBackAndTheirTextsAreExact)
{
    uint32_t uiCount = 31;
    int32_t iLevel = -4;
    float fTime = 2.5f;
    VnString name("Orlen");
    const SaveFieldList fields[] = {
        {"Count", "u", &uiCount}, {"Level", "i", &iLevel}, {"Time", "f", &fTime}, {"Who", "VnS", &name}, {}};
    VnAttribute element;
    element.SetName("Record");
    VnWriteXmlFields(element, fields);
    ASSERT_EQ(element.GetChildCount(), 4u);
    EXPECT_STREQ(element.FindChild("Count")->GetValueText().GetCStr(), "31");
    EXPECT_STREQ(element.FindChild("Level")->GetValueText().GetCStr(), "-4");
    EXPECT_STREQ(element.FindChild("Time")->GetValueText().GetCStr(), "2.500000");
    EXPECT_STREQ(element.FindChild("Who")->GetValueText().GetCStr(), "Orlen");

    uiCount = 0;
    iLevel = 0;
    fTime = 0.0f;
    name = "";
    EXPECT_TRUE(VnReadXmlFields(element, fields));
    EXPECT_EQ(uiCount, 31u);
    EXPECT_EQ(iLevel, -4);
    EXPECT_EQ(fTime, 2.5f);
    EXPECT_STREQ(name.GetCStr(), "Orlen");
}

TEST(SaveFields, ReadsFailOnMissingChildrenBadNumbersAndTextOnlyCodes)
{
    char acText[] = "hello";
    const SaveFieldList textOnly[] = {{"Greeting", "s", acText}, {}};
    VnAttribute element;
    VnWriteXmlFields(element, textOnly);
    EXPECT_STREQ(element.FindChild("Greeting")->GetValueText().GetCStr(), "hello");
    EXPECT_FALSE(VnReadXmlFields(element, textOnly));

    // The first field is read before the missing second one ends the read.
    uint32_t uiA = 0, uiB = 9;
    VnAttribute record;
    record.AddElement("A")->SetValueText("12");
    const SaveFieldList two[] = {{"A", "u", &uiA}, {"B", "u", &uiB}, {}};
    EXPECT_FALSE(VnReadXmlFields(record, two));
    EXPECT_EQ(uiA, 12u);
    EXPECT_EQ(uiB, 9u);

    record.AddElement("B")->SetValueText("12abc");
    EXPECT_FALSE(VnReadXmlFields(record, two));
    EXPECT_EQ(uiB, 9u);

    // An unknown code still writes its element, with no text; an empty list reads as true.
    int32_t iX = 3;
    const SaveFieldList odd[] = {{"X", "q", &iX}, {}};
    VnAttribute other;
    VnWriteXmlFields(other, odd);
    ASSERT_NE(other.FindChild("X"), nullptr);
    EXPECT_STREQ(other.FindChild("X")->GetValueText().GetCStr(), "");
    const SaveFieldList empty[] = {{}};
    EXPECT_TRUE(VnReadXmlFields(other, empty));

    // A float is not checked: text that is no number reads as 0 and the read goes on.
    float fTime = 7.0f;
    uint32_t uiCount = 0;
    VnAttribute timed;
    timed.AddElement("Time")->SetValueText("soon");
    timed.AddElement("Count")->SetValueText("4");
    const SaveFieldList floatFirst[] = {{"Time", "f", &fTime}, {"Count", "u", &uiCount}, {}};
    EXPECT_TRUE(VnReadXmlFields(timed, floatFirst));
    EXPECT_EQ(fTime, 0.0f);
    EXPECT_EQ(uiCount, 4u);
}
