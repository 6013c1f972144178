// Bit properties in files: a switch that names one bit of a flags word reads
// and writes that bit alone, as 0 or 1; every other 32-bit property keeps its
// whole-word text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/object/VnAttribute.h"
#include "core/xml/VnStream.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
struct Flags
{
    uint32_t uiFlags = 0;
    uint32_t uiSwitch = 0;
};

std::string Written(const VnAttribute& attribute)
{
    VnStringStream stream;
    VnAttributeTypeRegistry::WriteValue(stream, attribute);
    return std::string(stream.GetCStr(), stream.GetText().GetLength());
}

int Read(Flags& object, const VnAttribute& attribute, const char* pcText)
{
    VnAttribute text;
    text.SetValueText(pcText);
    return VnAttributeTypeRegistry::ReadValue(static_cast<void*>(&object), attribute, text);
}

// The table of a class with a flags word and its switches, laid out as the
// follow-spline definition declares "Tracer" (bit 0) and "SpawnInst" (bit 1).
struct Table
{
    Flags prototype;
    VnAttribute root;
    VnAttribute* pTracer;
    VnAttribute* pSpawn;
    VnAttribute* pCleanup;
    VnAttribute* pTop;
    VnAttribute* pWord;
    VnAttribute* pSchedule;
    VnAttribute* pWholeSwitch;
    Table()
    {
        root.SetMember(&prototype);
        const uint32_t uiBit = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT;
        auto bit = [&](const char* pcName, int iBit) {
            return root.AddChild(VnAttributeDesc(pcName, VnAttributeType(uiBit), &prototype.uiFlags, 1, iBit));
        };
        pTracer = bit("Tracer", 0);
        pSpawn = bit("SpawnInst", 1);
        pCleanup = bit("CleanupSpawnedAtEnd", 4);
        pTop = bit("Top", 31);
        pWord = root.AddChild(VnAttributeDesc("m_uiFlags", VnAttributeType(VN_ATTR_UINT32), &prototype.uiFlags));
        // An enumerated field at bit 0 with a mask is no switch: its value is the word's.
        pSchedule = root.AddChild(VnAttributeDesc(
            "ScheduleMethod", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM), &prototype.uiFlags, 1, 0, 0x3u));
        // A switch that is a whole word of its own (no bit index).
        pWholeSwitch = root.AddChild(VnAttributeDesc("Enabled", VnAttributeType(uiBit), &prototype.uiSwitch));
    }
};
} // namespace

TEST(AttributeBits, ASwitchSetsAndClearsOnlyItsBit)
{
    Table table;
    EXPECT_TRUE(table.pSpawn->IsBitProperty());
    EXPECT_FALSE(table.pWord->IsBitProperty());
    EXPECT_FALSE(table.pSchedule->IsBitProperty());
    EXPECT_FALSE(table.pWholeSwitch->IsBitProperty());

    // The file's order: each switch as 1, the way the shipped definitions give them.
    Flags object;
    object.uiFlags = 0x100;
    EXPECT_EQ(Read(object, *table.pTracer, "00000001 "), 1);
    EXPECT_EQ(object.uiFlags, 0x101u);
    EXPECT_EQ(Read(object, *table.pSpawn, "00000001 "), 1);
    EXPECT_EQ(object.uiFlags, 0x103u);
    EXPECT_EQ(Read(object, *table.pCleanup, "1"), 1);
    EXPECT_EQ(object.uiFlags, 0x113u);
    EXPECT_EQ(Read(object, *table.pTop, "00000001"), 1);
    EXPECT_EQ(object.uiFlags, 0x80000113u);
    // Any value but 0 sets the bit; 0 clears it and nothing else.
    EXPECT_EQ(Read(object, *table.pTracer, "00000000 "), 1);
    EXPECT_EQ(object.uiFlags, 0x80000112u);
    EXPECT_EQ(Read(object, *table.pCleanup, "00000010 "), 1);
    EXPECT_EQ(object.uiFlags, 0x80000112u);
    EXPECT_EQ(Read(object, *table.pTop, "0"), 1);
    EXPECT_EQ(object.uiFlags, 0x00000112u);
    EXPECT_EQ(Read(object, *table.pSpawn, "00000002"), 1);
    EXPECT_EQ(object.uiFlags, 0x00000112u);
    EXPECT_EQ(Read(object, *table.pSpawn, "0"), 1);
    EXPECT_EQ(object.uiFlags, 0x00000110u);

    // Text that is no number is refused with a message and changes nothing.
    {
        VnTestLogCapture log;
        EXPECT_EQ(Read(object, *table.pSpawn, "yes"), 0);
        EXPECT_TRUE(log.Contains("SpawnInst"));
    }
    EXPECT_EQ(object.uiFlags, 0x00000110u);

    // The whole word, the enumerated field and a whole-word switch still take the whole value.
    EXPECT_EQ(Read(object, *table.pSchedule, "00000002"), 1);
    EXPECT_EQ(object.uiFlags, 2u);
    EXPECT_EQ(Read(object, *table.pWord, "00000013"), 1);
    EXPECT_EQ(object.uiFlags, 0x13u);
    EXPECT_EQ(Read(object, *table.pWholeSwitch, "00000005"), 1);
    EXPECT_EQ(object.uiSwitch, 5u);
}

TEST(AttributeBits, ASwitchWritesItsBitAsZeroOrOneAndReadsBack)
{
    Table table;
    Flags source;
    source.uiFlags = 0x80000012u; // SpawnInst, CleanupSpawnedAtEnd and Top set; Tracer clear
    const struct
    {
        VnAttribute* pAttribute;
        const char* pcText;
    } aCases[] = {
        {table.pTracer, "00000000 "}, {table.pSpawn, "00000001 "}, {table.pCleanup, "00000001 "},
        {table.pTop, "00000001 "},    {table.pWord, "80000012 "},  {table.pSchedule, "00000002 "},
    };
    Flags target;
    target.uiFlags = 0x1u; // only Tracer, which the file clears
    for (const auto& c : aCases) {
        c.pAttribute->Bind(&source);
        EXPECT_EQ(Written(*c.pAttribute), c.pcText) << c.pAttribute->GetName().GetCStr();
        if (c.pAttribute->IsBitProperty()) {
            EXPECT_EQ(Read(target, *c.pAttribute, c.pcText), 1);
        }
    }
    // The switches alone rebuild the word.
    EXPECT_EQ(target.uiFlags, 0x80000012u);
}
