// A load reads each element's tag first as the one that followed the previous
// sibling's last time: a record that differs from the ones before it must
// still give every element its own tag, and shared tags their exact counts.
#include <gtest/gtest.h>

#include <string>

#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "tests/core/xml/test_xml_tree_text.h"

// (A namespace of its own: the core tests are built as one unit, beside the document tests' helpers.)
namespace XmlLoadTagsTest
{

int LoadText(VnXmlDocument& doc, const std::string& text)
{
    VnStringStream stream("tags.xml");
    stream.WriteExact(text.size(), text.data());
    stream.Seek(0);
    return doc.Load(&stream);
}

TEST(XmlLoadTags, RecordsThatDifferFromTheOnesBeforeKeepTheirOwnTags)
{
    // Two records teach the guesses; then tags that the guess begins, that
    // begin the guess, that differ past sixteen characters, of fifteen and
    // sixteen characters, with an attribute, closed at once, and last a
    // record near the end of the text (fewer than sixteen bytes left).
    const std::string record =
        "<R><Name>a</Name><File>b</File><Abcdefghijklmno>c</Abcdefghijklmno>"
        "<Abcdefghijklmnop>d</Abcdefghijklmnop><Long_Tag_Name_Number_1>e</Long_Tag_Name_Number_1>"
        "</R>\n";
    const std::string text =
        "<Root>\n" + record + record +
        "<R><Names>f</Names><Fil>g</Fil><Abcdefghijklmn>h</Abcdefghijklmn>"
        "<Abcdefghijklmnopq>i</Abcdefghijklmnopq><Long_Tag_Name_Number_2>j</Long_Tag_Name_Number_2>"
        "</R>\n" +
        record +
        "<R><Name x='1'>k</Name><File/><Abcdefghijklmno/></R>\n<R><Name>l</Name></R><R/>"
        "<Name/></Root>";
    const std::string described = "1 <R> []\n2 <Name> [a]\n2 <File> [b]\n2 <Abcdefghijklmno> [c]\n"
                                  "2 <Abcdefghijklmnop> [d]\n2 <Long_Tag_Name_Number_1> [e]\n";
    VnXmlDocument doc;
    ASSERT_EQ(LoadText(doc, text), 1);
    EXPECT_EQ(Describe(doc), "0 <Root> []\n" + described + described +
                                 "1 <R> []\n2 <Names> [f]\n2 <Fil> [g]\n2 <Abcdefghijklmn> [h]\n"
                                 "2 <Abcdefghijklmnopq> [i]\n2 <Long_Tag_Name_Number_2> [j]\n" +
                                 described +
                                 "1 <R> []\n2 <Name> [k]\n2 <File> []\n2 <Abcdefghijklmno> []\n"
                                 "1 <R> []\n2 <Name> [l]\n1 <R> []\n1 <Name> []\n");

    // Every element with the tag "Name" holds the one shared text: three
    // records of five, the record with an attribute, the next one and the
    // last element.
    const VnAttribute& root = doc.GetRoot();
    ASSERT_EQ(root.GetChildCount(), 8u);
    const VnString& name = root.GetChild(0)->GetChild(0)->GetName();
    EXPECT_EQ(name.GetRefCount(), 6u);
    EXPECT_EQ(root.GetChild(7)->GetName().GetCStr(), name.GetCStr());
    EXPECT_EQ(root.GetChild(2)->GetChild(0)->GetName().GetRefCount(), 1u); // "Names"
    EXPECT_EQ(root.GetChild(3)->GetChild(4)->GetName().GetRefCount(), 3u); // "Long_Tag_Name_Number_1"
}

} // namespace XmlLoadTagsTest
