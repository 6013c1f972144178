// Small documents load from a buffer on the stack and put their first
// elements in small blocks: texts at the edges of both must load whole, and
// what they hold must outlive the document.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "tests/core/xml/test_xml_tree_text.h"
#include "tests/support/host/VnTestLogCapture.h"

// (A namespace of its own: the core tests are built as one unit.)
namespace XmlLoadSmallTest
{

// A string stream that hands its bytes over by copy only, as a file does.
class CopyingStream : public VnStringStream
{
public:
    using VnStringStream::VnStringStream;
    const char* ReadInPlace(size_t) override { return nullptr; }
};

int LoadText(VnXmlDocument& doc, const std::string& text, bool bInPlace = true)
{
    CopyingStream copying("small.xml");
    VnStringStream inPlace("small.xml");
    VnStringStream& stream = bInPlace ? inPlace : copying;
    stream.WriteExact(text.size(), text.data());
    stream.Seek(0);
    return doc.Load(&stream);
}

TEST(XmlLoadSmall, TextsAtTheEdgeOfTheStackBufferLoadWhole)
{
    // A text read by copy and its scratch (twice the text and 16 bytes) fit
    // 4096 bytes up to a text of 1360 bytes; a text read where it lies leaves
    // the buffer to its scratch, up to a text of 2040 bytes. The text of <a>
    // is decoded into the scratch: a hundred "&amp;" and letters to fill.
    const std::string head = "<r>\n<a>";
    const std::string tail = "</a>\n<b>z</b>\n</r>";
    std::string entities;
    for (int i = 0; i < 100; ++i) entities += "&amp;";
    for (bool bInPlace : {false, true}) {
        for (size_t uiSize : {1359u, 1360u, 1361u, 1362u, 2039u, 2040u, 2041u, 4096u}) {
            const std::string where = std::to_string(uiSize) + (bInPlace ? " in place" : " copied");
            const std::string letters(uiSize - head.size() - tail.size() - 500, 'p');
            const std::string text = head + entities + letters + tail;
            ASSERT_EQ(text.size(), uiSize);
            VnXmlDocument doc;
            ASSERT_EQ(LoadText(doc, text, bInPlace), 1) << where;
            EXPECT_EQ(Describe(doc), "0 <r> []\n1 <a> [" + std::string(100, '&') + letters + "]\n1 <b> [z]\n") << where;
            EXPECT_TRUE(doc.GetFileName() == "small.xml");

            // Cut inside <b> (on the third line): refused with that line, and nothing loaded.
            VnXmlDocument bad;
            VnTestLogCapture log;
            EXPECT_EQ(LoadText(bad, text.substr(0, text.size() - 10), bInPlace), 0) << where;
            EXPECT_TRUE(log.Contains("XML: small.xml(3): End of file in node \"b\".")) << log.GetText();
            EXPECT_STREQ(bad.GetErrorText().GetCStr(), "End of file in node \"b\".");
            EXPECT_EQ(bad.GetErrorLine(), 3);
            EXPECT_EQ(Describe(bad), "0 <> []\n");
            EXPECT_TRUE(bad.GetFileName().IsEmpty());
        }
    }
}

TEST(XmlLoadSmall, AStringStreamReadWhereItLiesLeavesTheTreeItsOwnTexts)
{
    // Loaded from the stream's own bytes: the tree keeps copies, so the
    // stream may be rewritten and destroyed afterwards.
    auto pStream = std::make_unique<VnStringStream>("lies.xml");
    const std::string text = "<r><a>alpha</a><b>" + std::string(40, 'b') + "</b></r>";
    pStream->WriteExact(text.size(), text.data());
    pStream->Seek(0);
    VnXmlDocument doc;
    ASSERT_EQ(doc.Load(pStream.get()), 1);
    EXPECT_EQ(pStream->Tell(), static_cast<int64_t>(text.size()));
    pStream->Seek(0);
    const std::string other(text.size(), 'x');
    pStream->WriteExact(other.size(), other.data());
    pStream.reset();
    EXPECT_EQ(Describe(doc), "0 <r> []\n1 <a> [alpha]\n1 <b> [" + std::string(40, 'b') + "]\n");

    // A stream read from part-way holds fewer bytes than its size: refused
    // as before, whether its bytes are taken in place or copied.
    for (bool bInPlace : {false, true}) {
        CopyingStream copying("part.xml");
        VnStringStream inPlace("part.xml");
        VnStringStream& stream = bInPlace ? inPlace : copying;
        stream.WriteExact(text.size(), text.data());
        stream.Seek(3);
        VnXmlDocument part;
        VnTestLogCapture log;
        EXPECT_EQ(part.Load(&stream), 0) << bInPlace;
        const std::string message = "XML: \"part.xml\" could not be read (" + std::to_string(text.size() - 3) + " of " +
                                    std::to_string(text.size()) + " bytes).";
        EXPECT_TRUE(log.Contains(message.c_str())) << log.GetText();
        EXPECT_EQ(Describe(part), "0 <> []\n");
    }
}

TEST(XmlLoadSmall, TextsAcrossTheFirstBlocksKeepTheirBytesAfterTheDocument)
{
    // Texts at both ends of the two lengths copied in one piece (up to 32
    // and up to 64), the longest kept in a block, one past it, and a long
    // one; then enough short elements to fill the small blocks and go on to
    // larger ones.
    const size_t auiLengths[] = {1, 32, 33, 64, 65, 1000, 1024, 1025, 3000};
    std::string text = "<r>";
    for (size_t i = 0; i < 9; ++i)
        text += "<t" + std::to_string(i) + ">" + std::string(auiLengths[i], static_cast<char>('a' + i)) + "</t" +
                std::to_string(i) + ">";
    for (int i = 0; i < 60; ++i) text += "<n>" + std::to_string(i) + "</n>";
    text += "</r>";

    VnString longText;
    VnString lastTag;
    VnString lastText;
    {
        VnXmlDocument doc;
        ASSERT_EQ(LoadText(doc, text), 1);
        const VnAttribute& root = doc.GetRoot();
        ASSERT_EQ(root.GetChildCount(), 69u);
        for (uint32_t i = 0; i < 9; ++i) {
            const VnString& value = root.GetChild(i)->GetValueText();
            ASSERT_EQ(value.GetLength(), auiLengths[i]) << i;
            EXPECT_EQ(std::string(value.GetCStr()), std::string(auiLengths[i], static_cast<char>('a' + i))) << i;
        }
        EXPECT_STREQ(root.GetChild(9)->GetValueText().GetCStr(), "0");
        // The sixty <n> share one tag.
        EXPECT_EQ(root.GetChild(68)->GetName().GetRefCount(), 60u);
        longText = root.GetChild(6)->GetValueText();
        lastTag = root.GetChild(68)->GetName();
        lastText = root.GetChild(68)->GetValueText();
    }
    // The document is gone; the copies keep their blocks.
    EXPECT_EQ(longText.GetLength(), 1024u);
    EXPECT_EQ(std::string(longText.GetCStr()), std::string(1024, 'g'));
    EXPECT_STREQ(lastTag.GetCStr(), "n");
    EXPECT_EQ(lastTag.GetRefCount(), 1u);
    EXPECT_STREQ(lastText.GetCStr(), "59");
}

TEST(XmlLoadSmall, TextsNearTheEndOfTheirDocumentLoadWhole)
{
    // A short text is copied in one piece of 32 or 64 bytes only where the
    // document holds that many from the text on: the text, "</a>" and the
    // blanks after it are (length + 4 + blanks) bytes, taken on both sides of 32 and 64.
    struct Case
    {
        size_t uiLength;
        size_t uiBlanks;
    };
    const Case aCases[] = {{27, 0}, {28, 0}, {29, 0}, {32, 0}, {33, 0},  {59, 0},  {60, 0}, {60, 1},
                           {61, 0}, {64, 0}, {64, 1}, {65, 0}, {33, 26}, {33, 27}, {33, 28}};
    for (const Case& c : aCases) {
        const std::string where = std::to_string(c.uiLength) + " + " + std::to_string(c.uiBlanks);
        const std::string value(c.uiLength, 'v');
        VnXmlDocument doc;
        ASSERT_EQ(LoadText(doc, "<a>" + value + "</a>" + std::string(c.uiBlanks, ' ')), 1) << where;
        EXPECT_EQ(Describe(doc), "0 <a> [" + value + "]\n") << where;
    }
}

} // namespace XmlLoadSmallTest
