#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/log/VnDateTime.h"
#include "core/log/VnLog.h"
#include "core/memory/VnMemoryManager.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnXmlDocumentServices.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnTextStream.h"
#include "core/xml/VnWalkDirectory.h"
#include "core/xml/VnXmlDocument.h"
#include "tests/core/xml/test_stream_bytes.h"
#include "tests/core/xml/test_xml_tree_text.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestTempFolder.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{

VnStringStream* MakeStream(const std::string& bytes, const char* pcName = "test.xml")
{
    auto* pStream = new VnStringStream(pcName);
    pStream->WriteExact(bytes.size(), bytes.data());
    pStream->Seek(0);
    return pStream;
}

int LoadText(VnXmlDocument& doc, const std::string& text)
{
    VnStringStream* pStream = MakeStream(text);
    const int iResult = doc.Load(pStream);
    delete pStream;
    return iResult;
}

std::string SaveText(VnXmlDocument& doc)
{
    VnStringStream stream;
    EXPECT_EQ(doc.Save(&stream), 1);
    return Bytes(stream);
}

// A clock with a fixed date and a file manager that keeps what was written.
class FakeServices : public VnXmlDocumentServices
{
public:
    class FileStream : public VnStringStream
    {
    public:
        FileStream(FakeServices* pOwner, const char* pcName) : VnStringStream(pcName), m_pOwner(pOwner) {}
        ~FileStream() override { m_pOwner->m_files.push_back(GetName().GetCStr() + std::string("=") + Bytes(*this)); }

    private:
        FakeServices* m_pOwner;
    };

    FakeServices() { VnSeams::SetXmlDocuments(this); }
    ~FakeServices() override { VnSeams::RemoveXmlDocuments(this); }

    int GetDate(VnHostDateTime& out) override
    {
        if (!m_bClock) return 0;
        out.m_iYear = 2009;
        out.m_iMonth = 5;
        out.m_iDay = 17;
        out.m_iHour = 14;
        out.m_iMinute = 3;
        out.m_iSecond = 9;
        out.m_iMilliseconds = 250;
        return 1;
    }
    VnStream* OpenWrite(const char* pcFileName) override
    {
        if (m_iFailAfter >= 0) return new FailingFileStream(this, pcFileName, m_iFailAfter);
        return new FileStream(this, pcFileName);
    }
    int CloseWrite(VnStream* pStream, int iWritten) override
    {
        m_closes.push_back(iWritten);
        delete pStream;
        return (iWritten && !m_bCloseFails) ? 1 : 0;
    }

    // A file whose formatted writes fail after a number of calls.
    class FailingFileStream : public FileStream
    {
    public:
        FailingFileStream(FakeServices* pOwner, const char* pcName, int iGoodWrites)
            : FileStream(pOwner, pcName), m_iGoodWrites(iGoodWrites)
        {}
        int VPrintf(const char* pcFormat, va_list args) override
        {
            if (m_iGoodWrites-- <= 0) return -1;
            return FileStream::VPrintf(pcFormat, args);
        }

    private:
        int m_iGoodWrites;
    };

    bool m_bClock = true;
    bool m_bCloseFails = false;       // the file cannot be put in place (a failed flush or close)
    int m_iFailAfter = -1;            // >= 0: files fail after that many writes
    std::vector<std::string> m_files; // "name=bytes" of every stream closed
    std::vector<int> m_closes;        // the written flag of every CloseWrite
};

// A stream whose formatted writes fail after a number of calls.
class FailingStream : public VnStringStream
{
public:
    explicit FailingStream(int iGoodWrites) : m_iGoodWrites(iGoodWrites) {}
    int VPrintf(const char* pcFormat, va_list args) override
    {
        if (m_iGoodWrites-- <= 0) return -1;
        return VnStringStream::VPrintf(pcFormat, args);
    }

private:
    int m_iGoodWrites;
};

} // namespace

TEST(XmlDocument, SavesTheEngineLayout)
{
    FakeServices services;
    VnXmlDocument doc;
    doc.GetRoot().SetName("a");
    VnAttribute* pB = doc.GetRoot().AddElement("b");
    pB->SetValueText("1");
    VnAttribute* pC = doc.GetRoot().AddElement("c");
    pC->AddElement("d");
    EXPECT_EQ(SaveText(doc), "<?xml version=\"1.0\"?>\n\n"
                             "<!-- Vornic Xml File Saved On :2009_05_17_14_03_09_0.250000  -->\n\n"
                             "    <a>\n"
                             "        <b>1</b>\n"
                             "        <c>\n"
                             "            <d></d>\n"
                             "        </c>\n"
                             "    </a>\n"
                             "<!-- Vornic Xml file EOF -->\n\n");

    // Without a clock the date reads as zeros; a root without name or content writes no element.
    services.m_bClock = false;
    VnXmlDocument empty;
    EXPECT_EQ(SaveText(empty), "<?xml version=\"1.0\"?>\n\n"
                               "<!-- Vornic Xml File Saved On :0000_00_00_00_00_00_0.000000  -->\n\n"
                               "<!-- Vornic Xml file EOF -->\n\n");
}

TEST(XmlDocument, ADocumentSavedWithNoServicesInstalledIsDatedFromTheSystemTime)
{
    // As the settings are saved before the managers open and after they close.
    VnSeams::ResetAll();
    VnXmlDocument doc;
    doc.GetRoot().SetName("Corvane_Settings");
    const std::string text = SaveText(doc);
    const std::string prefix = "<?xml version=\"1.0\"?>\n\n<!-- Vornic Xml File Saved On :";
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
    EXPECT_GE(std::stoi(text.substr(prefix.size(), 4)), 2024) << text;
    EXPECT_EQ(text.find("0000_00_00"), std::string::npos) << text;
}

TEST(XmlDocument, SavesWithoutAStreamThroughTheFileManager)
{
    VnXmlDocument doc;
    doc.GetRoot().SetName("r");
    // No file name, or no file manager: nothing to write to.
    EXPECT_EQ(doc.Save(nullptr), 0);
    doc.SetFileName("save/slot1.xml");
    EXPECT_EQ(doc.Save(nullptr), 0);

    FakeServices services;
    EXPECT_EQ(doc.Save(nullptr), 1);
    ASSERT_EQ(services.m_files.size(), 1u);
    EXPECT_EQ(services.m_files[0].substr(0, 22), "save/slot1.xml=<?xml v");
    EXPECT_NE(services.m_files[0].find("    <r></r>\n"), std::string::npos);

    // A failed write is closed as such, so the file manager can keep the old file.
    services.m_iFailAfter = 0;
    VnTestLogCapture log;
    EXPECT_EQ(doc.Save(nullptr), 0);
    EXPECT_EQ(services.m_closes, (std::vector<int>{1, 0}));

    // Written whole, but the file could not be put in place: the save failed.
    services.m_iFailAfter = -1;
    services.m_bCloseFails = true;
    EXPECT_EQ(doc.Save(nullptr), 0);
    EXPECT_EQ(services.m_closes, (std::vector<int>{1, 0, 1}));
}

struct XmlRoundTripCase
{
    const char* pcLabel;
    std::string value;
};

void PrintTo(const XmlRoundTripCase& c, std::ostream* os) { *os << c.pcLabel; }

class XmlRoundTrip : public testing::TestWithParam<XmlRoundTripCase>
{};

// Every awkward value is written so that it reads back exactly, as an
// element's only text, as the text of an element with children, and beside
// siblings, through a plain stream and through a CR LF text stream.
TEST_P(XmlRoundTrip, ValuesReadBackExactly)
{
    const std::string& value = GetParam().value;
    VnXmlDocument doc;
    doc.GetRoot().SetName("Project");
    doc.GetRoot().AddElement("Before")->SetValueText("x");
    doc.GetRoot().AddElement("Value")->SetValueText(value.c_str());
    VnAttribute* pMixed = doc.GetRoot().AddElement("Mixed");
    pMixed->SetValueText(value.c_str());
    pMixed->AddElement("Child")->SetValueText(value.c_str());
    pMixed->AddElement("Empty");
    doc.GetRoot().AddElement("After")->SetValueText("y");
    // A member's value is escaped like a text.
    VnString member(value.c_str());
    VnAttribute* pBound = doc.GetRoot().AddElement("Bound");
    pBound->SetType(VnAttributeType(VN_ATTR_STRING));
    pBound->SetMember(&member);
    pBound->SetElementCount(1);
    std::string expected = Describe(doc);
    expected.replace(expected.rfind("[]"), 2, "[" + value + "]"); // the member comes back as text

    const std::string saved = SaveText(doc);
    VnXmlDocument plain;
    ASSERT_EQ(LoadText(plain, saved), 1) << plain.GetErrorText().GetCStr() << "\n" << saved;
    EXPECT_EQ(Describe(plain), expected) << saved;

    auto* pFile = new VnStringStream("file.xml");
    {
        VnTextStream out(pFile, VN_LINE_END_CRLF);
        ASSERT_EQ(doc.Save(&out), 1);
        const std::string bytes = Bytes(*pFile);
        VnTextStream in(MakeStream(bytes, "file.xml"), VN_LINE_END_CRLF);
        VnXmlDocument viaText;
        ASSERT_EQ(viaText.Load(&in), 1) << viaText.GetErrorText().GetCStr();
        EXPECT_EQ(Describe(viaText), expected);
        EXPECT_TRUE(viaText.GetFileName() == "file.xml");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, XmlRoundTrip,
    testing::Values(XmlRoundTripCase{"Specials", "a & b < c > d \" e ' f"},
                    XmlRoundTripCase{"EntityLookalikes", "&amp; &lt; &#65; &#x41; ]]> <!-- x --> <?pi?>"},
                    XmlRoundTripCase{"Markup", "</Value><Injected>1</Injected><Value>"},
                    XmlRoundTripCase{"LeadingAndTrailingBlanks", "  \t padded \t  "},
                    XmlRoundTripCase{"OnlyBlanks", " \t "}, XmlRoundTripCase{"OnlyLineBreak", "\n"},
                    XmlRoundTripCase{"LineBreaks", "one\ntwo\r\nthree\rfour\n\rfive\n"},
                    XmlRoundTripCase{"HighBytes", "caf\xC3\xA9 \xFF\x80 \xEF\xBB\xBF"},
                    XmlRoundTripCase{"ControlBytes", "\x01\x02\x03\x1F"},
                    XmlRoundTripCase{"Numbers", "1.000000 -2.500000 3e+38 0x7FFFFFFF"}));

TEST(XmlDocument, LoadsIntoTheTreeAndKeepsTheFirstText)
{
    VnXmlDocument doc;
    ASSERT_EQ(LoadText(doc, "<Root>\n  <A>one<!-- c -->two</A>\n  <B x='ignored'>\n    <C>3</C>\n  </B>\n</Root>"), 1);
    EXPECT_EQ(Describe(doc), "0 <Root> []\n1 <A> [one]\n1 <B> []\n2 <C> [3]\n");
    EXPECT_TRUE(doc.GetFileName() == "test.xml");
    EXPECT_EQ(doc.GetRoot().GetChild(1)->GetChild(0)->GetParent(), doc.GetRoot().GetChild(1));

    // A second top element renames the root and adds its content.
    ASSERT_EQ(LoadText(doc, "<Other><D/></Other>"), 1);
    EXPECT_EQ(Describe(doc), "0 <Other> []\n1 <A> [one]\n1 <B> []\n2 <C> [3]\n1 <D> []\n");

    doc.Clear();
    EXPECT_EQ(Describe(doc), "0 <> []\n");

    // A CR LF file read through a text stream, as the file manager opens text files.
    VnTextStream text(MakeStream("<a>\r\n  <b>x\r\ny</b>\r\n  <c/>\r\n</a>\r\n", "crlf.xml"), VN_LINE_END_CRLF);
    EXPECT_EQ(doc.Load(&text), 1);
    EXPECT_EQ(Describe(doc), "0 <a> []\n1 <b> [x\ny]\n1 <c> []\n");
    VnTextStream cut(MakeStream("<a>\r\n\r\n<b>", "cut.xml"), VN_LINE_END_CRLF);
    VnTestLogCapture log;
    EXPECT_EQ(doc.Load(&cut), 0);
    EXPECT_EQ(doc.GetErrorLine(), 3);
    EXPECT_NE(log.GetText().find("cut.xml(3): End of file in node \"b\"."), std::string::npos);
}

TEST(XmlDocument, BadFilesAreRefusedWithTheirLineAndTouchNothing)
{
    VnXmlDocument doc;
    ASSERT_EQ(LoadText(doc, "<Keep><Old>1</Old></Keep>"), 1);
    const std::string before = Describe(doc);

    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<n>";
    const struct
    {
        const char* pcLabel;
        std::string text;
        const char* pcMessage; // null: no parse (nothing to read)
        int iLine;
    } cases[] = {
        {"unclosed", "<Keep>\n<New>\n<Deeper>2</Deeper>\n", "End of file in node \"New\".", 2},
        {"bad entity", "<Keep>\n<New>&bogus;</New></Keep>", "Invalid quoted character.", 2},
        {"deep", deep, "Node \"n\" nested too deeply.", 1},
        {"garbage", std::string("\x7F\x45\x4C\x46\x02\x01\x01\x00<", 9), "Bad XML.", 1},
        {"empty", "", nullptr, 0},
    };
    for (const auto& c : cases) {
        VnTestLogCapture log;
        EXPECT_EQ(LoadText(doc, c.text), 0) << c.pcLabel;
        EXPECT_EQ(Describe(doc), before) << c.pcLabel;
        EXPECT_FALSE(log.GetText().empty()) << c.pcLabel;
        if (c.pcMessage) {
            EXPECT_STREQ(doc.GetErrorText().GetCStr(), c.pcMessage) << c.pcLabel;
            EXPECT_EQ(doc.GetErrorLine(), c.iLine) << c.pcLabel;
            EXPECT_NE(log.GetText().find(c.pcMessage), std::string::npos) << c.pcLabel;
        }
    }

    // A failed load into an empty document leaves it empty.
    VnXmlDocument fresh;
    VnTestLogCapture log;
    EXPECT_EQ(LoadText(fresh, "<A><B>1</B>"), 0);
    EXPECT_EQ(Describe(fresh), "0 <> []\n");
    EXPECT_EQ(fresh.Load(nullptr), 0);
}

// A document drops XML attributes: those that need no decoding are passed
// over without being copied out, the others are read in full. Either way the
// tree is the same and a bad attribute is refused with the reader's message
// and the line where the attribute began.
TEST(XmlDocument, AttributesAreCheckedAndDropped)
{
    const struct
    {
        const char* pcLabel;
        const char* pcText;
        const char* pcMessage; // null: loads
        int iLine;
    } cases[] = {
        {"plain", "<A x=\"1\" y='2'>\n<B\n\tlong_name-1.a:b=\"v w\" z=\"\"/>\n<C>t</C></A>", nullptr, 0},
        {"entity", "<A x=\"1 &amp; &#65;\"><B/>\n<C>t</C></A>", nullptr, 0},
        {"line break in a value", "<A x=\"1\n2\"><B/>\n<C>t</C></A>", nullptr, 0},
        {"quote of the other kind", "<A x=\"it's\" y='say \"hi\"'><B/>\n<C>t</C></A>", nullptr, 0},
        {"bad entity", "<A>\n<B x=\"&bogus;\"/></A>", "Invalid quoted character.", 2},
        {"blank before =", "<A>\n<B x =\"1\"/></A>", "Attribute \"x\" name was not followed by =.", 2},
        {"unquoted", "<A>\n\n<B x=1/></A>", "Attribute \"x\" value not enclosed by ' or \".", 3},
        {"after indented lines", "<A>\n  <B/>\n    <B x=1/></A>", "Attribute \"x\" value not enclosed by ' or \".", 3},
        {"attributes a line each", "<A>\n\t<B\n\t\tx=\"1\"\n\t\ty=1/></A>",
         "Attribute \"y\" value not enclosed by ' or \".", 4},
        {"after an LF CR pair", "<A>\n\r  <B x=1/></A>", "Attribute \"x\" value not enclosed by ' or \".", 2},
        {"unterminated", "<A>\n<B x=\"1/></A>", "End of file in attribute \"x\" value.", 2},
        {"at the end", "<A>\n<B x=", "End of file looking for ' or \" in attribute \"x\".", 2},
        {"line counted after a break in a value", "<A x=\"1\r\n2\">\n<B y=\"&bad;\"/></A>", "Invalid quoted character.",
         3},
    };
    for (const auto& c : cases) {
        VnXmlDocument doc;
        VnTestLogCapture log;
        const int iLoaded = LoadText(doc, c.pcText);
        if (!c.pcMessage) {
            EXPECT_EQ(iLoaded, 1) << c.pcLabel;
            EXPECT_EQ(Describe(doc), "0 <A> []\n1 <B> []\n1 <C> [t]\n") << c.pcLabel;
            continue;
        }
        EXPECT_EQ(iLoaded, 0) << c.pcLabel;
        EXPECT_STREQ(doc.GetErrorText().GetCStr(), c.pcMessage) << c.pcLabel;
        EXPECT_EQ(doc.GetErrorLine(), c.iLine) << c.pcLabel;
    }
}

TEST(XmlDocument, EveryTruncationOfASavedFileFailsOrGivesTheWholeTree)
{
    VnXmlDocument doc;
    doc.GetRoot().SetName("Save");
    for (int i = 0; i < 3; ++i) {
        VnAttribute* pNode = doc.GetRoot().AddElement("Node");
        pNode->AddElement("Name")->SetValueText(("n&<" + std::to_string(i)).c_str());
        pNode->AddElement("Pos")->SetValueText("1.000000 2.000000");
    }
    const std::string whole = Describe(doc);
    const std::string saved = SaveText(doc);
    const size_t uiRootStart = saved.find("<Save>");
    const size_t uiRootEnd = saved.find("    </Save>\n") + 12;
    VnTestLogCapture log;
    for (size_t uiCut = 1; uiCut < saved.size(); ++uiCut) {
        VnXmlDocument cut;
        const int iResult = LoadText(cut, saved.substr(0, uiCut));
        if (uiCut > uiRootStart && uiCut < uiRootEnd - 1) {
            EXPECT_EQ(iResult, 0) << uiCut;
        }
        if (!iResult) {
            EXPECT_GE(cut.GetErrorLine(), 1) << uiCut;
            EXPECT_EQ(Describe(cut), "0 <> []\n") << uiCut;
        } else if (uiCut <= uiRootStart) {
            EXPECT_EQ(Describe(cut), "0 <> []\n") << uiCut; // cut before the root: no element yet
        } else {
            EXPECT_EQ(Describe(cut), whole) << uiCut;
        }
    }
}

TEST(XmlDocument, RefusesTreesItCannotWriteFaithfully)
{
    const struct
    {
        const char* pcLabel;
        const char* pcChildName;
    } cases[] = {
        {"blank in name", "two words"}, {"markup in name", "a><b"},  {"empty name", ""},
        {"comment opener", "!--x"},     {"declaration", "!DOCTYPE"}, {"slash", "a/b"},
    };
    for (const auto& c : cases) {
        VnXmlDocument doc;
        doc.GetRoot().SetName("Root");
        doc.GetRoot().AddElement("Fine")->AddElement(c.pcChildName);
        VnStringStream stream;
        VnTestLogCapture log;
        EXPECT_EQ(doc.Save(&stream), 0) << c.pcLabel;
        EXPECT_EQ(stream.GetSize(), 0) << c.pcLabel;
        EXPECT_FALSE(log.GetText().empty()) << c.pcLabel;
    }

    // Content under a root without a name would be lost.
    VnXmlDocument unnamed;
    unnamed.GetRoot().AddElement("Child");
    VnStringStream stream;
    VnTestLogCapture log;
    EXPECT_EQ(unnamed.Save(&stream), 0);
    EXPECT_EQ(stream.GetSize(), 0);

    // Deeper than the reader accepts: refused before anything is written.
    VnXmlDocument deep;
    deep.GetRoot().SetName("d");
    VnAttribute* pAt = &deep.GetRoot();
    for (int i = 1; i < VN_XML_MAX_DEPTH; ++i) pAt = pAt->AddElement("d");
    const std::string saved = SaveText(deep);
    VnXmlDocument back;
    EXPECT_EQ(LoadText(back, saved), 1);
    pAt->AddElement("d");
    VnStringStream tooDeep;
    EXPECT_EQ(deep.Save(&tooDeep), 0);
    EXPECT_EQ(tooDeep.GetSize(), 0);
}

TEST(XmlDocument, AFailedWriteIsReported)
{
    VnXmlDocument doc;
    doc.GetRoot().SetName("Root");
    for (int i = 0; i < 5000; ++i) doc.GetRoot().AddElement("Item")->SetValueText("some text to fill the buffer");
    VnTestLogCapture log;
    for (int iGood : {0, 1, 3}) {
        FailingStream stream(iGood);
        EXPECT_EQ(doc.Save(&stream), 0) << iGood;
    }
    EXPECT_NE(log.GetText().find("failed"), std::string::npos);
}

TEST(XmlDocument, EscapesWhatTheReaderDecodes)
{
    const struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "plain"},
        {"<a href=\"x\">&'</a>", "&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt;"},
        {"cr\r\nlf", "cr&#13;\nlf"},
        {"  ", "&#32; "},
        {"\t\n", "&#9;\n"},
        {" x ", " x "},
        {std::string("a\0b", 3), "ab"},
    };
    for (const auto& c : cases) {
        VnString out;
        VnXmlDocument::EscapeText(c.in.data(), c.in.size(), out);
        EXPECT_EQ(std::string(out.GetCStr()), c.out) << c.in;
    }
}

TEST(DateTime, FormatsItsFields)
{
    VnHostDateTime date;
    date.m_iYear = 2026;
    date.m_iMonth = 12;
    date.m_iDay = 3;
    date.m_iHour = 7;
    date.m_iMinute = 45;
    date.m_iSecond = 0;
    date.m_iMilliseconds = 500;
    VnString text;
    VnFormatDateTime(date, text);
    EXPECT_STREQ(text.GetCStr(), "2026_12_03_07_45_00_0.500000");
}

namespace
{

// Many elements (more than one block of them, more distinct tags than the
// builder shares) keep their order, parents, tags, texts and record lines.
TEST(XmlDocument, LargeLoadsKeepOrderTagsAndRecordLines)
{
    // Tags that differ only where a short look would not see: in the ninth
    // byte of seventeen, in the middle of a long one, or by length alone.
    const std::vector<std::string> tricky = {"abcdefghXijklmnop",
                                             "abcdefghYijklmnop",
                                             "abcdefgh",
                                             "abcdefg",
                                             "abcdefgh_0123456",
                                             "abcdefgh_0123457",
                                             "Long_Tag_Name_A_Of_Many_Bytes",
                                             "Long_Tag_Name_B_Of_Many_Bytes"};
    std::string text = "<Root>\n";
    std::string expected = "0 <Root> []\n";
    for (int i = 0; i < 1200; ++i) {
        // 300 distinct plain tags, then the tricky ones in turn.
        const std::string tag =
            i % 3 ? "T" + std::to_string(i % 300) : tricky[static_cast<size_t>(i / 3) % tricky.size()];
        text += "  <" + tag + ">" + std::to_string(i) + "<Sub>s</Sub><Sub/></" + tag + ">\n";
        expected += "1 <" + tag + "> [" + std::to_string(i) + "]\n2 <Sub> [s]\n2 <Sub> []\n";
    }
    text += "</Root>\n";
    VnXmlDocument doc;
    ASSERT_EQ(LoadText(doc, text), 1);
    EXPECT_EQ(Describe(doc), expected);
    const VnAttribute& root = doc.GetRoot();
    ASSERT_EQ(root.GetChildCount(), 1200u);
    // Record k is on line k + 2; past the last record there is none.
    EXPECT_EQ(doc.GetRecordLine(0), 2);
    // (The lines are gathered 64 at a time: both sides of the first runs' edges.)
    for (uint32_t i : {63u, 64u, 65u, 127u, 128u}) EXPECT_EQ(doc.GetRecordLine(i), static_cast<int>(i) + 2) << i;
    EXPECT_EQ(doc.GetRecordLine(1199), 1201);
    EXPECT_EQ(doc.GetRecordLine(1200), 0);
    EXPECT_EQ(root.GetChild(7)->GetParent(), &root);
    EXPECT_EQ(root.GetChild(7)->GetChild(1)->GetParent(), root.GetChild(7));

    // A loaded tree is an ordinary one: code may add to it and clear it.
    root.GetChild(5)->AddElement("Added")->SetValueText("a");
    EXPECT_EQ(root.GetChild(5)->GetChildCount(), 3u);
    EXPECT_STREQ(root.GetChild(5)->GetChild(2)->GetName().GetCStr(), "Added");
    doc.Clear();
    ASSERT_EQ(LoadText(doc, "<R><A>1</A></R>"), 1);
    EXPECT_EQ(Describe(doc), "0 <R> []\n1 <A> [1]\n");
}

// The builder reached without the reader: a context without the name's
// length still gives the whole name, and open elements end up in the tree.
TEST(XmlDocument, BuilderTakesContextsWithoutANameLength)
{
    VnXmlDocument doc;
    {
        VnXmlDocumentBuilder builder(&doc);
        VnXmlParseContext root;
        builder.StartElement(&root, "Root");
        VnXmlParseContext child;
        child.pParent = &root;
        builder.StartElement(&child, "ChildWithALongName");
        builder.Text(&child, "t", 2);
        VnXmlParseContext empty;
        empty.pParent = &child;
        builder.StartElement(&empty, "");
        // No EndElement: the builder hangs what is open into the tree when it ends.
    }
    EXPECT_EQ(Describe(doc), "0 <Root> []\n1 <ChildWithALongName> [t]\n2 <> []\n");
}

// Tags and texts live in the load's blocks: copies taken from the tree outlive
// the document, and a write to a loaded text or tag changes that element only.
// Texts up to 1024 characters are carved from the blocks, longer ones not.
TEST(XmlDocument, LoadedTagsAndTextsOutliveTheDocumentAndCopyOnWrite)
{
    const std::string edge(1024, 'e');
    const std::string big(1025, 'b');
    VnString tag;
    VnString text;
    VnString bigText;
    {
        VnXmlDocument doc;
        ASSERT_EQ(LoadText(doc, "<r><item>first</item><item>second</item><edge>" + edge + "</edge><big>" + big +
                                    "</big></r>"),
                  1);
        VnAttribute& root = doc.GetRoot();
        EXPECT_EQ(root.GetChild(2)->GetValueText().GetLength(), 1024u);
        EXPECT_EQ(root.GetChild(3)->GetValueText().GetLength(), 1025u);
        tag = root.GetChild(0)->GetName();
        text = root.GetChild(1)->GetValueText();
        bigText = root.GetChild(3)->GetValueText();
        root.GetChild(0)->GetValueTextRef() += "!";
        root.GetChild(1)->GetNameRef().MakeUpper();
        EXPECT_EQ(Describe(doc),
                  "0 <r> []\n1 <item> [first!]\n1 <ITEM> [second]\n1 <edge> [" + edge + "]\n1 <big> [" + big + "]\n");
    }
    EXPECT_STREQ(tag.GetCStr(), "item");
    EXPECT_STREQ(text.GetCStr(), "second");
    EXPECT_EQ(std::string(bigText.GetCStr()), big);
}

// Elements with the same tag share one text whose count is exact once the
// load returns (holders only: the load's own copy is gone), also across
// several top elements and when the load fails and is undone.
TEST(XmlDocument, SharedTagsAreCountedOncePerHolder)
{
    VnXmlDocument doc;
    ASSERT_EQ(LoadText(doc, "<r><a/><b/><a><a/></a></r>"), 1);
    const VnAttribute& root = doc.GetRoot();
    ASSERT_EQ(root.GetChildCount(), 3u);
    EXPECT_EQ(root.GetChild(0)->GetName().GetRefCount(), 3u);
    EXPECT_EQ(root.GetChild(1)->GetName().GetRefCount(), 1u);
    EXPECT_EQ(root.GetChild(2)->GetChild(0)->GetName().GetCStr(), root.GetChild(0)->GetName().GetCStr());

    VnXmlDocument tops;
    ASSERT_EQ(LoadText(tops, "<r><a/></r>\n<s><a/><a/></s>"), 1);
    ASSERT_EQ(tops.GetRoot().GetChildCount(), 3u);
    VnString kept = tops.GetRoot().GetChild(2)->GetName();
    EXPECT_EQ(kept.GetRefCount(), 4u);
    tops.Clear();
    EXPECT_EQ(kept.GetRefCount(), 1u);
    EXPECT_STREQ(kept.GetCStr(), "a");

    VnXmlDocument cut;
    EXPECT_EQ(LoadText(cut, "<r><a/><a/><b><a>"), 0);
    EXPECT_EQ(cut.GetRoot().GetChildCount(), 0u);
}

// Texts taken where they lie and texts decoded give the same tree, lines and
// errors: line breaks inside texts count, a zero byte ends a text.
TEST(XmlDocument, TextsKeepTheirLinesAndEndAtAZeroByte)
{
    VnXmlDocument doc;
    ASSERT_EQ(LoadText(doc, "<r>\n<a>one\ntwo\nthree</a>\n<b>x</b>\n<c>\n  y &amp; z\r\n</c>\n<d>q</d>\n</r>"), 1);
    EXPECT_EQ(Describe(doc), "0 <r> []\n1 <a> [one\ntwo\nthree]\n1 <b> [x]\n1 <c> [\n  y & z\n]\n1 <d> [q]\n");
    EXPECT_EQ(doc.GetRecordLine(0), 2);
    EXPECT_EQ(doc.GetRecordLine(1), 5);
    EXPECT_EQ(doc.GetRecordLine(2), 6);
    EXPECT_EQ(doc.GetRecordLine(3), 9);
    // Records after a comment and a processing instruction that span lines keep their own lines.
    doc.Clear();
    ASSERT_EQ(LoadText(doc, "<r>\n<!-- one\ntwo -->\n<a/><?pi\n\n?>\n<b/>\n</r>"), 1);
    EXPECT_EQ(doc.GetRecordLine(0), 4);
    EXPECT_EQ(doc.GetRecordLine(1), 7);

    doc.Clear();
    ASSERT_EQ(LoadText(doc, std::string("<r><a>ab\0cd</a><b>&lt;x\0y</b></r>", 33)), 1);
    EXPECT_EQ(Describe(doc), "0 <r> []\n1 <a> [ab]\n1 <b> [<x]\n");
    EXPECT_EQ(doc.GetRoot().GetChild(0)->GetValueText().GetLength(), 2u);
    // The zero byte in the second sixteen bytes of a text, and in the last few of the file (read one by one);
    // the line after it still counted.
    doc.Clear();
    ASSERT_EQ(LoadText(doc, std::string("<r><a>0123456789abcdefgh\0ij</a>\n<b>q\0</b></r>", 45)), 1);
    EXPECT_EQ(Describe(doc), "0 <r> []\n1 <a> [0123456789abcdefgh]\n1 <b> [q]\n");
    EXPECT_EQ(doc.GetRoot().GetChild(0)->GetValueText().GetLength(), 18u);
    EXPECT_EQ(doc.GetRoot().GetChild(1)->GetValueText().GetLength(), 1u);
    EXPECT_EQ(doc.GetRecordLine(1), 2);

    VnXmlDocument bad;
    VnTestLogCapture log;
    EXPECT_EQ(LoadText(bad, "<r>\n<a>1\n2\n3</a>\n<b>&bad;</b></r>"), 0);
    EXPECT_EQ(bad.GetErrorLine(), 5);
    EXPECT_STREQ(bad.GetErrorText().GetCStr(), "Invalid quoted character.");
    // Long lines: the line breaks fall inside the sixteen-byte steps of the scan.
    const std::string line = "0123456789abcdefghij\n"; // 21 bytes
    EXPECT_EQ(LoadText(bad, "<r>\n<a>" + line + line + line + "x</a>\n<b>&bad;</b></r>"), 0);
    EXPECT_EQ(bad.GetErrorLine(), 6);
}

} // namespace

// A load that cannot get its memory, failed at each request in turn: refused with a message naming the file,
// the tree as it was (empty, or the elements it held), the load's own elements released (the asan build checks
// for leaks), and the next load whole.
TEST(XmlDocument, LoadsThatRunOutOfMemoryLeaveTheTreeAsItWas)
{
    std::string text = "<r a='1'>\n";
    for (int i = 0; i < 300; ++i)
        text += "  <item n='" + std::to_string(i) + "'><name>x&amp;" + std::string(i % 40, 'y') + "</name></item>\n";
    text += "</r>\n";
    int iRefusals = 0;
    for (bool bHolding : {false, true}) {
        VnXmlDocument doc;
        if (bHolding) {
            ASSERT_EQ(LoadText(doc, "<old><kept>1</kept></old>"), 1);
        }
        const std::string before = Describe(doc);
        bool bLoaded = false;
        for (uint32_t n = 1; n < 5000 && !bLoaded; ++n) {
            VnStringStream* pStream = new VnStringStream(VnString(text.c_str()), "big.xml");
            VnTestLogCapture log;
            VnMemoryManager::FailRequestAfter(n);
            const int iResult = doc.Load(pStream);
            VnMemoryManager::FailRequestAfter(0);
            delete pStream;
            if (iResult) {
                bLoaded = true;
                break;
            }
            ++iRefusals;
            ASSERT_TRUE(log.Contains("XML: \"big.xml\"")) << n << ": " << log.GetText();
            ASSERT_TRUE(log.Contains("too large to load: not enough memory")) << n << ": " << log.GetText();
            ASSERT_EQ(Describe(doc), before) << n;
        }
        ASSERT_TRUE(bLoaded);
        EXPECT_EQ(doc.GetRoot().GetChildCount(), bHolding ? 301u : 300u);
    }
    // On the engine's heap most small requests are served from per-thread caches and never reach the failing
    // path; on the system's every request does (the two loads make 12 between them: the scratch (the text
    // is read where the string stream holds it), the load's blocks (the first sized from the text), the
    // lists past the builder's own room, the root's list and the record lines, added a run at a time).
    EXPECT_GE(iRefusals, VnMemoryManager::IsEngineHeapChosen() ? 2 : 12);
}

// Levels deeper than 255 are written with the indentation of level 255 (four
// blanks a level), so a file's size stays proportional to its content.
TEST(XmlDocument, IndentationStopsGrowingAtLevel255)
{
    VnAttribute root;
    root.SetName("n0");
    VnAttribute* pAt = &root;
    for (int i = 1; i <= 300; ++i) pAt = pAt->AddElement(("n" + std::to_string(i)).c_str());
    VnStringStream stream;
    ASSERT_EQ(root.WriteXml(stream), 1);
    const std::string text = stream.GetCStr();
    // The root is at level 1; element n<d> at level d + 1.
    EXPECT_EQ(text.rfind("    <n0>\n", 0), 0u);
    EXPECT_NE(text.find("\n" + std::string(1016, ' ') + "<n253>\n"), std::string::npos);
    EXPECT_NE(text.find("\n" + std::string(1020, ' ') + "<n254>\n"), std::string::npos);
    EXPECT_NE(text.find("\n" + std::string(1020, ' ') + "<n300></n300>\n"), std::string::npos);
    EXPECT_NE(text.find("\n" + std::string(1020, ' ') + "</n254>\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(1021, ' ')), std::string::npos);
}

// An element's list of children is one piece of the load's arena: a list
// longer than the arena's largest block gets a block of its own size.
TEST(XmlDocument, AnElementWithMoreChildrenThanALargeBlockHoldsLoadsWhole)
{
    // 9000 children: 72000 bytes of list, past the 65536 of the largest block.
    std::string text = "<Root><List>";
    for (int i = 0; i < 9000; ++i) text += "<i>" + std::to_string(i) + "</i>";
    text += "</List><After>z</After></Root>";
    VnXmlDocument doc;
    ASSERT_EQ(LoadText(doc, text), 1);
    const VnAttribute& root = doc.GetRoot();
    ASSERT_EQ(root.GetChildCount(), 2u);
    const VnAttribute* pList = root.GetChild(0);
    ASSERT_EQ(pList->GetChildCount(), 9000u);
    for (uint32_t i = 0; i < 9000; ++i) {
        const VnAttribute* pItem = pList->GetChild(i);
        ASSERT_STREQ(pItem->GetName().GetCStr(), "i") << i;
        ASSERT_EQ(std::string(pItem->GetValueText().GetCStr()), std::to_string(i)) << i;
        ASSERT_EQ(pItem->GetParent(), pList) << i;
    }
    EXPECT_STREQ(root.GetChild(1)->GetName().GetCStr(), "After");
    EXPECT_STREQ(root.GetChild(1)->GetValueText().GetCStr(), "z");
    doc.Clear();
    ASSERT_EQ(LoadText(doc, "<R><A>1</A></R>"), 1);
    EXPECT_EQ(root.GetChildCount(), 1u);
}
