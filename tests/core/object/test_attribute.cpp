// Attributes: their file texts written and read back, parsing, limits, offsets, bit views, elements,
// paths and buttons. Node references have a file of their own.
#include "tests/core/object/attribute_fixture.h"

// Writes a value with the declared attribute, reads the text back into a fresh
// object through the same attribute and compares.
TEST_P(AttributeRoundTrip, WritesTheFileTextAndReadsItBack)
{
    // The case supplies everything that differs between kinds. Its member function is called on
    // the prototype alone, so the attribute knows just one address inside one object; every other
    // object has to be reached through the offset taken from that.
    const RoundTripCase& c = GetParam();
    Sample prototype;
    VnAttribute root;
    // The root gets the prototype's address before the child is declared, because the child's
    // offset is its member address minus this base. With uiWord, for example, the result is
    // offsetof(Sample, uiWord).
    root.SetMember(&prototype);
    VnAttribute* pAttribute = Declare(root, c.pcName, c.uiKind, c.member(prototype), c.iCount, c.uiMask);

    // The value is set in a second object while the prototype keeps its defaults. The expected
    // text can therefore come out only if Bind moved the attribute to the same member of source.
    Sample source;
    c.set(source);
    pAttribute->Bind(&source);
    EXPECT_EQ(WriteText(*pAttribute), c.expected);

    // The attribute is still bound to source here, so ReadValue has to find the member from the
    // object passed to it plus the offset. Each case sets at least one value that differs from the
    // defaults, so a target left untouched fails the comparison. The second attribute merely
    // carries the text.
    Sample target;
    VnAttribute text;
    text.SetValueText(c.expected.c_str());
    EXPECT_EQ(VnAttributeTypeRegistry::ReadValue(static_cast<void*>(&target), *pAttribute, text), 1);
    EXPECT_TRUE(c.same(source, target));
}

// Each row pairs a value with its exact text, and the trailing blank is part of it: words, floats,
// class ids and matrices end every element with one, while vectors, strings and paths end without.
// The last lambda turns pcName into the test's name suffix, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, AttributeRoundTrip,
    testing::Values(
        RoundTripCase{"uint32_masked", VN_ATTR_UINT32, 1, 0xFFu, [](Sample& s) { return (void*)&s.uiWord; },
                      [](Sample& s) { s.uiWord = 0x1F; }, "0000001f ",
                      [](const Sample& a, const Sample& b) { return a.uiWord == b.uiWord; }},
        RoundTripCase{"uint32_pair", VN_ATTR_UINT32, 2, 0xFFFFFFFFu, [](Sample& s) { return (void*)s.auiWords; },
                      [](Sample& s) {
                          // The small value shows the padding to eight digits, 1 becoming
                          // 00000001. The second has its top bit set, so it shows that the full
                          // unsigned range survives in lower-case hex.
                          s.auiWords[0] = 1;
                          s.auiWords[1] = 0xDEADBEEF;
                      },
                      "00000001 deadbeef ",
                      [](const Sample& a, const Sample& b) {
                          return a.auiWords[0] == b.auiWords[0] && a.auiWords[1] == b.auiWords[1];
                      }},
        RoundTripCase{"int32", VN_ATTR_INT32, 1, 0xFFFFFFFFu, [](Sample& s) { return (void*)&s.iValue; },
                      [](Sample& s) { s.iValue = -2; }, "fffffffe ",
                      [](const Sample& a, const Sample& b) { return a.iValue == b.iValue; }},
        RoundTripCase{"float", VN_ATTR_FLOAT, 1, 0xFFFFFFFFu, [](Sample& s) { return (void*)&s.fValue; },
                      [](Sample& s) { s.fValue = 1.5f; }, "1.500000 ",
                      [](const Sample& a, const Sample& b) { return a.fValue == b.fValue; }},
        RoundTripCase{"floats", VN_ATTR_FLOAT, 3, 0xFFFFFFFFu, [](Sample& s) { return (void*)s.afValues; },
                      [](Sample& s) {
                          // All three values are exact in binary and need at most six decimals, so
                          // the printed text loses nothing and the byte comparison below can be
                          // used. A value such as 0.1 would not be held exactly.
                          s.afValues[0] = -0.25f;
                          s.afValues[1] = 1000.0f;
                          s.afValues[2] = 0.125f;
                      },
                      "-0.250000 1000.000000 0.125000 ",
                      [](const Sample& a, const Sample& b) {
                          return std::memcmp(a.afValues, b.afValues, sizeof(a.afValues)) == 0;
                      }},
        RoundTripCase{"classid", VN_ATTR_CLASSID, 2, 0xFFFFFFFFu, [](Sample& s) { return (void*)s.aSignatures; },
                      [](Sample& s) {
                          // The two ids lie 16 bytes apart, because three more words follow each
                          // one in Signature. The text holds four characters per element, so the
                          // second id comes out right only if the step is the whole structure.
                          s.aSignatures[0].uiClassId = ClassId("VCNB");
                          s.aSignatures[1].uiClassId = ClassId("VSTn");
                      },
                      "VCNB VSTn ",
                      [](const Sample& a, const Sample& b) {
                          // Only the ids are compared, since the remaining words of a signature
                          // have no place in the text.
                          return a.aSignatures[0].uiClassId == b.aSignatures[0].uiClassId &&
                                 a.aSignatures[1].uiClassId == b.aSignatures[1].uiClassId;
                      }},
        RoundTripCase{"string", VN_ATTR_STRING, 1, 0xFFFFFFFFu, [](Sample& s) { return (void*)&s.text; },
                      [](Sample& s) { s.text = "two words"; }, "two words",
                      [](const Sample& a, const Sample& b) { return a.text.IsEqual(b.text) != 0; }},
        RoundTripCase{"matrix", VN_ATTR_MATRIX44, 1, 0xFFFFFFFFu, [](Sample& s) { return (void*)s.afMatrix; },
                      [](Sample& s) {
                          // The indices divisible by 5, namely 0, 5, 10 and 15, form the diagonal
                          // of an identity matrix.
                          for (int i = 0; i < 16; ++i) s.afMatrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
                          // One value off the diagonal makes the matrix unsymmetric, so swapping
                          // rows and columns would be noticed. Index 12 must appear as the
                          // thirteenth number in the text, which follows memory order.
                          s.afMatrix[12] = 2.5f;
                      },
                      "1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 "
                      "0.000000 0.000000 1.000000 0.000000 2.500000 0.000000 0.000000 1.000000 ",
                      [](const Sample& a, const Sample& b) {
                          return std::memcmp(a.afMatrix, b.afMatrix, sizeof(a.afMatrix)) == 0;
                      }},
        RoundTripCase{
            "vec2", VN_ATTR_VECTOR2, 1, 0xFFFFFFFFu, [](Sample& s) { return (void*)s.afVec2; },
            [](Sample& s) {
                // The array has room for two vectors but the count is 1, so the text stops after
                // two numbers, without a blank at the end.
                s.afVec2[0] = 1.0f;
                s.afVec2[1] = 2.0f;
            },
            "1.000000 2.000000",
            [](const Sample& a, const Sample& b) { return a.afVec2[0] == b.afVec2[0] && a.afVec2[1] == b.afVec2[1]; }},
        // Several vector elements are separated by a blank so that they read back.
        RoundTripCase{
            "vec2_pair", VN_ATTR_VECTOR2, 2, 0xFFFFFFFFu, [](Sample& s) { return (void*)s.afVec2; },
            [](Sample& s) {
                // Two-component vectors are packed 8 bytes apart: the first takes floats 0 and 1,
                // the second floats 2 and 3, which gives the text 1 to 4 without a gap.
                for (int i = 0; i < 4; ++i) s.afVec2[i] = static_cast<float>(i + 1);
            },
            "1.000000 2.000000 3.000000 4.000000",
            [](const Sample& a, const Sample& b) { return std::memcmp(a.afVec2, b.afVec2, sizeof(a.afVec2)) == 0; }},
        RoundTripCase{
            "vec3_pair", VN_ATTR_VECTOR3, 2, 0xFFFFFFFFu, [](Sample& s) { return (void*)s.afVec3; },
            [](Sample& s) {
                // A three-component vector occupies four floats, so the second one starts at index
                // 4. The fillers at 3 and 7 are not written to the text; they are 0 here because a
                // fresh target also has 0 there and the comparison covers all eight floats.
                const float af[8] = {1, 2, 3, 0, 4, 5, 6, 0};
                std::memcpy(s.afVec3, af, sizeof(af));
            },
            "1.000000 2.000000 3.000000 4.000000 5.000000 6.000000",
            [](const Sample& a, const Sample& b) { return std::memcmp(a.afVec3, b.afVec3, sizeof(a.afVec3)) == 0; }},
        RoundTripCase{
            "vec4_pair", VN_ATTR_VECTOR4, 2, 0xFFFFFFFFu, [](Sample& s) { return (void*)s.afVec4; },
            [](Sample& s) {
                // Multiples of one half are exact in binary, so 0 to 3.5 pass through six decimals
                // unchanged. Eight different values also expose any component that is swapped or
                // skipped.
                for (int i = 0; i < 8; ++i) s.afVec4[i] = 0.5f * static_cast<float>(i);
            },
            "0.000000 0.500000 1.000000 1.500000 2.000000 2.500000 3.000000 3.500000",
            [](const Sample& a, const Sample& b) { return std::memcmp(a.afVec4, b.afVec4, sizeof(a.afVec4)) == 0; }},
        RoundTripCase{"vec4_direct", VN_ATTR_VECTOR4_DIRECT, 1, 0xFFFFFFFFu,
                      [](Sample& s) { return (void*)s.afVec4Direct; },
                      [](Sample& s) {
                          // Components 1 and 2 keep their default 0 and must still be written, as
                          // 0.000000, so that the last value stays in fourth place.
                          s.afVec4Direct[0] = -1;
                          s.afVec4Direct[3] = 0.75f;
                      },
                      "-1.000000 0.000000 0.000000 0.750000",
                      [](const Sample& a, const Sample& b) {
                          return std::memcmp(a.afVec4Direct, b.afVec4Direct, sizeof(a.afVec4Direct)) == 0;
                      }},
        RoundTripCase{"colour", VN_ATTR_COLOUR, 1, 0xFFFFFFFFu, [](Sample& s) { return (void*)&s.uiColour; },
                      [](Sample& s) { s.uiColour = 0xFF102030u; }, "ff102030 ",
                      [](const Sample& a, const Sample& b) { return a.uiColour == b.uiColour; }},
        RoundTripCase{"colours", VN_ATTR_COLOUR, 2, 0xFFFFFFFFu, [](Sample& s) { return (void*)s.auiColours; },
                      [](Sample& s) {
                          // The leading zero of 0x01020304 has to be kept: a colour is written as
                          // eight hex digits with its highest byte first, and reading takes the
                          // digits in the same order.
                          s.auiColours[0] = 0x01020304u;
                          s.auiColours[1] = 0xA0B0C0D0u;
                      },
                      "01020304 a0b0c0d0 ",
                      [](const Sample& a, const Sample& b) {
                          return a.auiColours[0] == b.auiColours[0] && a.auiColours[1] == b.auiColours[1];
                      }},
        RoundTripCase{"path", VN_ATTR_PATH, 1, 0xFFFFFFFFu, [](Sample& s) { return (void*)&s.path; },
                      [](Sample& s) { s.path = "Data/Common/a.tga"; }, "Data/Common/a.tga",
                      [](const Sample& a, const Sample& b) { return a.path.IsEqual(b.path) != 0; }}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.pcName); });

TEST(Attribute, WriteOnlyKindsAndBackSlashedPaths)
{
    Sample sample;
    VnAttribute root;
    root.SetMember(&sample);
    // The root was given the sample itself, so these attributes already point at its members and
    // can be written without a call to Bind.
    VnAttribute* pBytes = Declare(root, "bytes", VN_ATTR_BYTES, sample.aBytes, 3);
    VnAttribute* pText = Declare(root, "text", VN_ATTR_CSTRING, &sample.pcText);
    VnAttribute* pPath = Declare(root, "path", VN_ATTR_PATH, &sample.path);

    sample.aBytes[0] = 0x01;
    sample.aBytes[1] = 0xAB;
    sample.aBytes[2] = 0xFF;
    EXPECT_EQ(WriteText(*pBytes), "01 ab ff ");
    EXPECT_EQ(WriteText(*pText), ""); // a null pointer writes nothing
    sample.pcText = "plain";
    EXPECT_EQ(WriteText(*pText), "plain");
    // No path services are installed in this test, so the text differs from the member in its
    // slashes alone.
    sample.path = "Data\\Common\\b.tga";
    EXPECT_EQ(WriteText(*pPath), "Data/Common/b.tga");
    EXPECT_TRUE(sample.path == "Data\\Common\\b.tga"); // the member is not changed

    // Neither bytes nor C strings are read.
    VnAttribute text;
    // The text is well formed for three bytes, so the refusal comes from the kind and not from the
    // parsing.
    text.SetValueText("02 03 04 ");
    EXPECT_EQ(VnAttributeTypeRegistry::ReadValue(static_cast<void*>(&sample), *pBytes, text), 0);
    EXPECT_EQ(sample.aBytes[0], 0x01);

    // An element count of -1 writes nothing at all.
    pBytes->SetElementCount(-1);
    EXPECT_EQ(WriteText(*pBytes), "");
}

TEST(Attribute, MatrixWritesSixteenValuesEachWithABlank)
{
    // The matrix stays all zero, as only the blanks matter. Blanks used purely as separators would
    // number 15; sixteen of them together with a blank at the end show that the last value has one
    // too.
    Sample sample;
    VnAttribute root;
    root.SetMember(&sample);
    VnAttribute* pMatrix = Declare(root, "m", VN_ATTR_MATRIX44, sample.afMatrix);
    const std::string text = WriteText(*pMatrix);
    int iBlanks = 0;
    for (char c : text) iBlanks += c == ' ';
    EXPECT_EQ(iBlanks, 16);
    EXPECT_EQ(text.back(), ' ');
}

TEST(Attribute, ReadsBlankSeparatedElementsAndKeepsVector3W)
{
    Sample sample;
    VnAttribute root;
    root.SetMember(&sample);
    // The count of 2 covers only part of the three-float array, and it decides how many numbers
    // are expected in the text.
    VnAttribute* pFloats = Declare(root, "f", VN_ATTR_FLOAT, sample.afValues, 2);
    VnAttribute* pVec3 = Declare(root, "v", VN_ATTR_VECTOR3, sample.afVec3);

    VnAttribute text;
    // Neither the six decimals nor the trailing blank of written text is required when reading, so
    // values typed by hand are accepted as well.
    text.SetValueText("1.0 2.0");
    ASSERT_EQ(VnAttributeTypeRegistry::ReadValue(static_cast<void*>(&sample), *pFloats, text), 1);
    EXPECT_EQ(sample.afValues[0], 1.0f);
    EXPECT_EQ(sample.afValues[1], 2.0f);

    // The fourth float belongs to the 16-byte slot of the vector but not to its value. The marker
    // 9 shows that reading stores three floats and leaves that one alone; the text also starts
    // with blanks, which are skipped.
    sample.afVec3[3] = 9.0f;
    text.SetValueText("  4 5 6");
    ASSERT_EQ(VnAttributeTypeRegistry::ReadValue(static_cast<void*>(&sample), *pVec3, text), 1);
    EXPECT_EQ(sample.afVec3[0], 4.0f);
    EXPECT_EQ(sample.afVec3[2], 6.0f);
    EXPECT_EQ(sample.afVec3[3], 9.0f);
}

// A damaged value text leaves the member as it was, for every numeric kind.
TEST(Attribute, UnparsableTextsKeepTheOldValue)
{
    struct Case
    {
        uint32_t uiKind;
        int iCount;
        const char* pcText;
    };
    // The rows fail in different ways: no number at all, an empty text, too few elements, or an
    // element cut short, such as two of a class id's four characters. The row "1.0 2.0 x" matters
    // most, because two floats parse before the third fails and still neither may reach the
    // member.
    const Case cases[] = {
        {VN_ATTR_UINT32, 1, "zz"},   {VN_ATTR_UINT32, 2, "00000001"}, // second element missing
        {VN_ATTR_INT32, 1, ""},      {VN_ATTR_FLOAT, 1, "abc"},       {VN_ATTR_FLOAT, 3, "1.0 2.0 x"},
        {VN_ATTR_CLASSID, 1, "VC"},  {VN_ATTR_MATRIX44, 1, "1 2 3"},  {VN_ATTR_VECTOR2, 1, "1.0"},
        {VN_ATTR_VECTOR3, 1, "1 2"}, {VN_ATTR_VECTOR4, 1, "1 2 3"},   {VN_ATTR_VECTOR4_DIRECT, 1, "7"},
        {VN_ATTR_COLOUR, 1, "ff10"},
    };
    // The capture has to exist before the first read, since the messages are checked only after
    // the loop.
    VnTestLogCapture log;
    for (const Case& c : cases) {
        // 128 bytes hold the largest element used, a matrix of 64, with room behind it where a
        // write past the end would show. The alignment suits the vector and matrix kinds.
        alignas(16) uint8_t abMember[128];
        // A pattern other than zero is needed so that a member cleared to 0 on failure also counts
        // as changed.
        std::memset(abMember, 0x5A, sizeof(abMember));
        VnAttribute root;
        root.SetMember(abMember);
        VnAttribute* pAttribute = Declare(root, "value", c.uiKind, abMember, c.iCount);
        VnAttribute text;
        text.SetValueText(c.pcText);
        EXPECT_EQ(VnAttributeTypeRegistry::ReadValue(static_cast<void*>(abMember), *pAttribute, text), 0)
            << c.uiKind << " " << c.pcText;
        // The whole buffer is checked, not just the element. ASSERT stops at the first damaged
        // byte, which avoids up to 128 messages for one bad case.
        for (uint8_t b : abMember) ASSERT_EQ(b, 0x5A) << c.uiKind << " " << c.pcText;
    }
    // The log is searched as a whole, so this asks for at least one such message and not for one
    // from each case.
    EXPECT_NE(log.GetText().find("the old value is kept"), std::string::npos);
}

TEST(Attribute, ParsingFollowsScanfConversions)
{
    uint32_t ui = 0;
    // A 0x prefix is accepted on reading although written text has none.
    EXPECT_EQ(VnAttributeTypeRegistry::ParseText("0x1f", &ui, VN_ATTR_UINT32), 1);
    EXPECT_EQ(ui, 0x1Fu);
    // The ninth digit is left over and ignored; it does not make the parse fail, so 1 is still
    // returned.
    EXPECT_EQ(VnAttributeTypeRegistry::ParseText("123456789", &ui, VN_ATTR_UINT32), 1); // eight digits at most
    EXPECT_EQ(ui, 0x12345678u);
    int32_t i = 0;
    // Signed numbers are written as hex words, as -2 is written fffffffe, yet a minus sign is
    // understood on reading too: -1 gives the word with all bits set.
    EXPECT_EQ(VnAttributeTypeRegistry::ParseText("-1", &i, VN_ATTR_INT32), 1);
    EXPECT_EQ(i, -1);
    float f = 0.0f;
    EXPECT_EQ(VnAttributeTypeRegistry::ParseText(" 2.5e1", &f, VN_ATTR_FLOAT), 1);
    EXPECT_EQ(f, 25.0f);
    uint32_t uiColour = 0;
    // The colour is taken as four pairs of hex digits with optional blanks between them. The first
    // pair becomes the highest byte, so ff 10 20 30 and ff102030 give the same word.
    EXPECT_EQ(VnAttributeTypeRegistry::ParseText("ff 10 20 30", &uiColour, VN_ATTR_COLOUR), 1);
    EXPECT_EQ(uiColour, 0xFF102030u);
    uint32_t uiId = 0;
    EXPECT_EQ(VnAttributeTypeRegistry::ParseText("VCNB", &uiId, VN_ATTR_CLASSID), 1);
    EXPECT_EQ(uiId, ClassId("VCNB"));
    // Kinds without a handler parse nothing.
    EXPECT_EQ(VnAttributeTypeRegistry::ParseText("1", &ui, 3), 0);
    EXPECT_EQ(VnAttributeTypeRegistry::ParseText("1", &ui, VN_ATTR_MATRIX_NOTEXT), 0);
}

TEST(Attribute, TypesFixTheLimitsAndSizesOfTheirKinds)
{
    // The limits 3 and 4 are passed only to show that they are dropped: plain integers and floats
    // get the fixed range of their kind whatever the caller gives.
    const VnAttributeType uintType(VN_ATTR_UINT32, 3u, 4u);
    EXPECT_EQ(uintType.m_uiMin, 0u);
    EXPECT_EQ(uintType.m_uiMax, 0xFFFFFFFFu);
    EXPECT_EQ(uintType.m_iElementSize, 4);
    const VnAttributeType intType(VN_ATTR_INT32, 3, 4);
    EXPECT_EQ(intType.GetMinInt(), INT32_MIN);
    EXPECT_EQ(intType.GetMaxInt(), INT32_MAX);
    const VnAttributeType floatType(VN_ATTR_FLOAT, 0.0f, 1.0f);
    // The fixed float range ends at a tenth of the largest finite float, so very large values lie
    // outside it although they can be represented.
    EXPECT_EQ(floatType.GetMinFloat(), -3.4028235e37f);
    EXPECT_EQ(floatType.GetMaxFloat(), 3.4028235e37f);
    // Colour is the contrast: it keeps the limits it is given, and the clamp test relies on that
    // to build float limits.
    const VnAttributeType colourType(VN_ATTR_COLOUR, 1u, 2u);
    EXPECT_EQ(colourType.m_uiMin, 1u);
    EXPECT_EQ(colourType.m_uiMax, 2u);
    EXPECT_EQ(VnAttributeType(VN_ATTR_MATRIX44, 0, 0).m_iElementSize, 64);
    EXPECT_EQ(VnAttributeType(VN_ATTR_VECTOR2, 0, 0).m_iElementSize, 8);
    // A three-component vector counts as 16 bytes, not 12, because each one fills a slot of four
    // floats. This is the step between elements of an array.
    EXPECT_EQ(VnAttributeType(VN_ATTR_VECTOR3, 0, 0).m_iElementSize, 16);
    // A string has no fixed element size, which -1 stands for, so it must not be used as a byte
    // count.
    EXPECT_EQ(VnAttributeType(VN_ATTR_STRING, 0, 0).m_iElementSize, -1);
    const VnAttributeType defaults;
    EXPECT_EQ(defaults.m_fStep, 0.1f);
    EXPECT_EQ(defaults.m_fScale, 1.0f);
}

TEST(Attribute, ClampKeepsValuesInTheTypeLimits)
{
    int32_t iValue = 5;
    uint32_t uiValue = 10;
    float fValue = -2.0f;
    // The root has no object of its own, as the three values are separate locals. Validate takes
    // no object either and works on the address each description was given.
    VnAttribute root;
    VnAttribute* pInt = root.AddChild(VnAttributeDesc("i", VnAttributeType(VN_ATTR_INT32), &iValue));
    VnAttribute* pUint = root.AddChild(VnAttributeDesc("u", VnAttributeType(VN_ATTR_UINT32), &uiValue));
    // The limits are changed after the child exists, because the constructor would replace any
    // passed for this kind with the full range.
    pUint->GetType().m_uiMin = 0;
    pUint->GetType().m_uiMax = 7;
    VnAttribute* pFloat = root.AddChild(VnAttributeDesc("f", VnAttributeType(VN_ATTR_FLOAT), &fValue));
    // Limits are stored as raw 32-bit words, so a float limit is a bit pattern and assigning -1.0f
    // directly would convert the number instead. A colour type built from floats keeps those bits,
    // which makes it a way to obtain them.
    pFloat->GetType().m_uiMin = VnAttributeType(VN_ATTR_COLOUR, -1.0f, 1.0f).m_uiMin;
    pFloat->GetType().m_uiMax = VnAttributeType(VN_ATTR_COLOUR, -1.0f, 1.0f).m_uiMax;

    EXPECT_EQ(pInt->Validate(), 1);
    EXPECT_EQ(iValue, 5);
    // A result of 0 means the value lay outside and was changed: 10 becomes the maximum 7. A value
    // already inside, like the 5 above, gives 1 and stays.
    EXPECT_EQ(pUint->Validate(), 0);
    EXPECT_EQ(uiValue, 7u);
    EXPECT_EQ(pFloat->Validate(), 0);
    EXPECT_EQ(fValue, -1.0f);

    // Signed limits compare signed: -3 is below -2.
    iValue = -3;
    // As a word, -2 is 0xFFFFFFFE, which is greater than the maximum 2 when read unsigned. Only a
    // signed comparison makes this a valid range, with -3 raised to -2.
    pInt->GetType().m_uiMin = static_cast<uint32_t>(-2);
    pInt->GetType().m_uiMax = 2;
    EXPECT_EQ(pInt->Validate(), 0);
    EXPECT_EQ(iValue, -2);
}

TEST(Attribute, EqualsComparesOnlyIntegerKinds)
{
    uint32_t a[2] = {1, 2}, b[2] = {1, 2};
    float fa = 1.0f, fb = 1.0f;
    VnAttribute root;
    VnAttribute* pA = root.AddChild(VnAttributeDesc("a", VnAttributeType(VN_ATTR_UINT32), a, 2));
    VnAttribute* pB = root.AddChild(VnAttributeDesc("b", VnAttributeType(VN_ATTR_UINT32), b, 2));
    EXPECT_EQ(VnAttributeTypeRegistry::Equals(*pA, *pB), 1);
    // The arrays now differ in their second element alone, so the comparison must run over the
    // whole count of 2.
    b[1] = 3;
    EXPECT_EQ(VnAttributeTypeRegistry::Equals(*pA, *pB), 0);
    // Both floats are 1, yet the result is 0. For this kind 0 means not compared, so a caller must
    // not read it as a difference.
    VnAttribute* pFa = root.AddChild(VnAttributeDesc("fa", VnAttributeType(VN_ATTR_FLOAT), &fa));
    VnAttribute* pFb = root.AddChild(VnAttributeDesc("fb", VnAttributeType(VN_ATTR_FLOAT), &fb));
    EXPECT_EQ(VnAttributeTypeRegistry::Equals(*pFa, *pFb), 0);
}

TEST(Attribute, DeclarationOffsetsApplyToEveryObject)
{
    Sample prototype;
    VnAttribute root;
    root.SetName("Sample");
    root.SetMember(&prototype);
    VnAttribute* pWord = Declare(root, "uiWord", VN_ATTR_UINT32, &prototype.uiWord);
    // The offset is measured from the root's member, which is why the root was given the prototype
    // first. It stays the same for any Sample, whatever object the attribute is bound to.
    EXPECT_EQ(pWord->GetMemberOffset(), static_cast<intptr_t>(offsetof(Sample, uiWord)));
    EXPECT_EQ(pWord->GetParent(), &root);
    EXPECT_EQ(root.FindChild(VnString("uiWord")), pWord);
    EXPECT_EQ(root.FindChild("uiword"), nullptr); // case-sensitive

    Sample other;
    other.uiWord = 0xABCDEF01u;
    // Binding adds the stored offset to the new object's address and leaves the prototype out of
    // it. The text then comes from other.
    pWord->Bind(&other);
    EXPECT_EQ(pWord->GetMember(), &other.uiWord);
    EXPECT_EQ(WriteText(*pWord), "abcdef01 ");

    // A bound copy for another object.
    VnAttribute document;
    Sample third;
    third.uiWord = 7;
    // The new child takes name, type and offset from pWord but points into third. Several objects
    // can thus be described at once, while pWord itself stays bound to other.
    VnAttribute* pCopy = document.AddChildBound(&third, *pWord);
    EXPECT_EQ(pCopy->GetMember(), &third.uiWord);
    EXPECT_TRUE(pCopy->GetName() == "uiWord");
}

TEST(Attribute, StaticMembersKeepTheirAbsoluteAddress)
{
    Sample prototype;
    VnAttribute root;
    root.SetMember(&prototype);
    VnAttribute* pStatic =
        root.AddChild(VnAttributeDesc("s", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_STATIC), &g_uiStaticWord));
    // For a static member this field holds the full address instead of a distance, so it must not
    // be added to an object's address.
    EXPECT_EQ(pStatic->GetMemberOffset(), reinterpret_cast<intptr_t>(&g_uiStaticWord));
    // The declaration passed only the static flag, and the transient one is found set with it.
    EXPECT_TRUE(pStatic->GetType().HasFlag(VN_ATTR_TRANSIENT));
    EXPECT_EQ(pStatic->GetType().m_uiMax, 0xFFFFFFFFu); // kind 5 keeps its fixed limits
    Sample other;
    pStatic->Bind(&other);
    EXPECT_EQ(pStatic->GetMember(), &g_uiStaticWord);

    VnAttribute text;
    text.SetValueText("00000099");
    // The object passed in is ignored for a static member: the value goes to the one global word,
    // which keeps 0x99 after this test.
    EXPECT_EQ(VnAttributeTypeRegistry::ReadValue(static_cast<void*>(&other), *pStatic, text), 1);
    EXPECT_EQ(g_uiStaticWord, 0x99u);
}

TEST(Attribute, BitViewsAndStringValues)
{
    Sample sample;
    sample.uiWord = 0x100;
    VnAttribute root;
    root.SetMember(&sample);
    // The last argument is the bit index: 8 selects 1 << 8, which is 0x100, the one bit set in the
    // word above. Clearing it must therefore leave 0, and setting it must restore 0x100.
    VnAttribute* pBit = root.AddChild(
        VnAttributeDesc("m_ActiveUpdate", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT), &sample.uiWord, 1, 8));
    EXPECT_TRUE(pBit->GetBit());
    pBit->SetBit(false);
    EXPECT_EQ(sample.uiWord, 0u);
    pBit->SetBit(true);
    EXPECT_EQ(sample.uiWord, 0x100u);

    VnAttribute* pText = Declare(root, "text", VN_ATTR_STRING, &sample.text);
    // The text goes straight into the VnString that the attribute is bound to, without passing
    // through ReadValue.
    pText->SetStringValue("set");
    EXPECT_TRUE(sample.text == "set");
}

TEST(Attribute, ElementsOwnTheirChildrenAndCopyTheirText)
{
    VnAttribute root;
    root.SetName("root");
    VnAttribute* pA = root.AddElement("a");
    pA->SetValueText("1");
    pA->AddElement("b");
    // Only direct children are counted: b belongs to a, so the root still has one.
    EXPECT_EQ(root.GetChildCount(), 1u);
    EXPECT_EQ(pA->GetChildCount(), 1u);

    VnAttribute copyRoot;
    // The copy takes the name and value text but not the child b, so copying a whole tree needs a
    // walk over its levels.
    VnAttribute* pCopy = copyRoot.AddChildCopy(*pA);
    EXPECT_TRUE(pCopy->GetValueText() == "1");
    EXPECT_EQ(pCopy->GetChildCount(), 0u);
    // The pointer pA must not be used after this, as the element went with the root's list. The
    // copy hangs under copyRoot and is not touched.
    root.DeleteChildren();
    EXPECT_EQ(root.GetChildCount(), 0u);
}

// ---------------------------------------------------------------------------
// Node references, tags and buttons

TEST(Attribute, ButtonMessageCanBeSetFromItsOwnMessage)
{
    VnAttribute button;
    const VnMessage trigger(1, VN_MSG_NODE_COMMAND, VN_CMD_TRIGGER, 7);
    button.SetButtonMessage(&trigger);
    // The argument points at the message the button already holds. Releasing the old message
    // before copying the new one would read freed memory here, so the word and the parameter 7
    // must come through unchanged.
    button.SetButtonMessage(button.GetButtonMessage());
    ASSERT_NE(button.GetButtonMessage(), nullptr);
    EXPECT_EQ(button.GetButtonMessage()->GetWord(), trigger.GetWord());
    EXPECT_EQ(button.GetButtonMessage()->GetParameter(), 7u);
    // Null is the way to remove a message, after which the getter returns null again.
    button.SetButtonMessage(nullptr);
    EXPECT_EQ(button.GetButtonMessage(), nullptr);
}

TEST(Attribute, PathsAreWrittenRelativeAndReadAbsolute)
{
    ProjectPaths hooks;
    // The services are installed before any path is written or read, because both directions ask
    // them at the time of the call.
    VnSeams::SetAttributePaths(&hooks);
    Sample sample;
    VnAttribute root;
    root.SetMember(&sample);
    VnAttribute* pPath = Declare(root, "path", VN_ATTR_PATH, &sample.path);

    // The hook cuts the eight characters of the project prefix and leaves tex\t.tga; the slashes
    // are turned afterwards, as the hook itself does not change them.
    sample.path = "C:\\proj\\tex\\t.tga";
    EXPECT_EQ(WriteText(*pPath), "tex/t.tga");
    sample.path = "D:\\other\\u.tga"; // cannot be made relative: written as it is, with '/'
    EXPECT_EQ(WriteText(*pPath), "D:/other/u.tga");

    VnAttribute text;
    // The hook puts /abs/ in front of a text without a leading slash, so what is stored in the
    // member differs from what the file holds.
    text.SetValueText("tex/t.tga");
    EXPECT_EQ(VnAttributeTypeRegistry::ReadValue(static_cast<void*>(&sample), *pPath, text), 1);
    EXPECT_TRUE(sample.path == "/abs/tex/t.tga");
    text.SetValueText("/already/absolute.tga"); // the hook declines: copied
    EXPECT_EQ(VnAttributeTypeRegistry::ReadValue(static_cast<void*>(&sample), *pPath, text), 1);
    EXPECT_TRUE(sample.path == "/already/absolute.tga");
    // The seam was given the address of a local object, so it has to be reset before that object
    // goes away. The checks above are all EXPECT, which lets a failing test still get this far.
    VnSeams::ResetAll();
}

// An attribute that binds nothing reads as one: no member, no offset, no
// element count, the plain type; setting one field keeps the others so.
TEST(Attribute, UnboundAttributesReadAsUnbound)
{
    VnAttribute root;
    VnAttribute* pElement = root.AddElement("e");
    // The getters are called through a const reference, so reading the defaults cannot go through
    // a non-const overload that might change the element.
    const VnAttribute& element = *pElement;
    EXPECT_EQ(element.GetMember(), nullptr);
    EXPECT_EQ(element.GetMemberOffset(), -1);
    EXPECT_EQ(element.GetElementCount(), -1);
    EXPECT_EQ(element.GetBitIndex(), -1);
    EXPECT_EQ(element.GetMask(), 0xFFFFFFFFu);
    EXPECT_EQ(element.GetKind(), 0u);
    EXPECT_EQ(element.GetType().GetCode(), 0u);
    EXPECT_EQ(element.GetType().m_fStep, 0.1f);
    EXPECT_EQ(element.GetType().m_fScale, 1.0f);
    EXPECT_EQ(element.GetCustomHandler(), nullptr);
    EXPECT_EQ(element.GetButtonMessage(), nullptr);
    EXPECT_EQ(element.GetValueNames().GetSize(), 0);
    EXPECT_FALSE(element.GetBit());
    // Binding has to leave an unbound element alone. If the offset -1 were simply added, the
    // member would point one byte before the object.
    pElement->Bind(&root);
    EXPECT_EQ(element.GetMember(), nullptr);
    // Removing a message that was not there is allowed and changes nothing.
    pElement->SetButtonMessage(nullptr);
    EXPECT_EQ(element.GetButtonMessage(), nullptr);

    // Giving the element one binding field must not make the others look bound: the offset stays
    // -1, the mask keeps all its bits and the step its default of 0.1.
    pElement->SetElementCount(2);
    EXPECT_EQ(element.GetElementCount(), 2);
    EXPECT_EQ(element.GetMemberOffset(), -1);
    EXPECT_EQ(element.GetMask(), 0xFFFFFFFFu);
    EXPECT_EQ(element.GetType().m_fStep, 0.1f);

    // A copy of an unbound element is unbound too, text and name kept.
    VnAttribute* pPlain = root.AddElement("plain");
    pPlain->SetValueText("t");
    // The source is itself a child of the root that receives the copy, so it must stay valid while
    // that root's list grows.
    VnAttribute* pCopy = root.AddChildCopy(*pPlain);
    EXPECT_STREQ(pCopy->GetName().GetCStr(), "plain");
    EXPECT_STREQ(pCopy->GetValueText().GetCStr(), "t");
    EXPECT_EQ(pCopy->GetElementCount(), -1);
    EXPECT_EQ(pCopy->GetMemberOffset(), -1);
}

// Children appended at once or adopted in storage the caller keeps: parents
// set, order kept; adding to an adopted list copies it out first.
TEST(Attribute, ChildrenAppendedOrAdoptedAtOnce)
{
    VnAttribute root;
    VnAttribute* apChildren[3] = {new VnAttribute(), new VnAttribute(), new VnAttribute()};
    apChildren[0]->SetName("a");
    apChildren[1]->SetName("b");
    apChildren[2]->SetName("c");
    root.AddElement("first");
    // The three nodes go behind the existing element, so a, b and c take the indices 1 to 3. The
    // root is responsible for them from here on, and the test deletes none of them.
    root.AppendChildren(apChildren, 3);
    ASSERT_EQ(root.GetChildCount(), 4u);
    EXPECT_STREQ(root.GetChild(3)->GetName().GetCStr(), "c");
    EXPECT_EQ(root.GetChild(1)->GetParent(), &root);

    VnAttribute adopter;
    VnAttribute* apKept[2] = {new VnAttribute(), new VnAttribute()};
    apKept[0]->SetName("x");
    apKept[1]->SetName("y");
    // Here the list uses the caller's array itself, so the array has to stay in place and
    // unchanged for as long as the list is in this state.
    adopter.AdoptChildren(apKept, 2);
    ASSERT_EQ(adopter.GetChildCount(), 2u);
    EXPECT_EQ(adopter.GetChild(1), apKept[1]);
    EXPECT_EQ(apKept[0]->GetParent(), &adopter);
    // The adopted array has just two slots and cannot take a third child, so the pointers are
    // moved to storage of the list's own. The nodes stay the same and x and y keep their order.
    adopter.AddElement("z");
    ASSERT_EQ(adopter.GetChildCount(), 3u);
    EXPECT_STREQ(adopter.GetChild(0)->GetName().GetCStr(), "x");
    EXPECT_STREQ(adopter.GetChild(2)->GetName().GetCStr(), "z");
    // Clearing the slot is allowed only after the element was added; before that it would have
    // removed x from the list.
    apKept[0] = nullptr; // the storage is no longer the list's: it moved out
    EXPECT_STREQ(adopter.GetChild(0)->GetName().GetCStr(), "x");
}
