#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/xml/VnXmlParse.h"

namespace
{

// Records every callback as one line of text.
class XmlEventRecorder : public VnXmlParseHandler
{
public:
    int StartElement(VnXmlParseContext* pContext, const char* pcName) override
    {
        m_events.push_back(std::string("start ") + pcName + (pContext->pParent ? "" : " (top)"));
        return 1;
    }
    int EndElement(VnXmlParseContext* pContext) override
    {
        m_events.push_back(std::string("end ") + pContext->pcName);
        return 1;
    }
    int Attribute(VnXmlParseContext*, const char* pcName, const char* pcValue) override
    {
        m_events.push_back(std::string("attr ") + pcName + "=" + pcValue);
        return 1;
    }
    int Text(VnXmlParseContext* pContext, const char* pcText, size_t uiLength) override
    {
        EXPECT_EQ(uiLength, std::string(pcText).size() + 1);
        m_events.push_back(std::string(pContext ? "text " : "loose text ") + pcText);
        return 1;
    }

    std::vector<std::string> m_events;
};

int Parse(const std::string& text, VnXmlParseHandler& handler, size_t* puiUsed = nullptr)
{
    std::vector<char> scratch(VnXmlGetScratchSize(text.size()));
    return VnXmlParse(text.data(), text.size(), &handler, scratch.data(), scratch.size(), puiUsed);
}

std::vector<std::string> Events(const std::string& text)
{
    XmlEventRecorder handler;
    EXPECT_EQ(Parse(text, handler), 1) << handler.GetErrorText();
    return handler.m_events;
}

std::string Printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 32 || c > 126) {
            char ac[8];
            std::snprintf(ac, sizeof(ac), "\\x%02x", c);
            out += ac;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

TEST(XmlReader, ReportsStructureAttributesAndTexts)
{
    const std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n"
                             "<!DOCTYPE thing>\n"
                             "<!-- a comment -->\n"
                             "<a x=\"1\" y='two &amp; &lt;3&gt;'>\n"
                             "  head<b/>tail &quot;&apos;&#65;&#x41;&#x4a;&#x4f;&#x4F;\n"
                             "  <c>  <![CDATA[<raw> & ]]></c>\n"
                             "  <?tool data?>\n"
                             "</wrong>";
    const std::vector<std::string> expected = {
        "start a (top)", "attr x=1", "attr y=two & <3>",       "text \n  head",
        "start b",       "end b",    "text tail \"'AAJOO\n  ", "start c",
        "text <raw> & ", "end c",
        "end a", // the closing tag's name is not compared
    };
    EXPECT_EQ(Events(text), expected);

    // Long indentation (runs of more than eight blanks, with CR LF) before a
    // text stays part of the text, folded line breaks and all; before a tag it is dropped.
    EXPECT_EQ(
        Events("<a>\r\n            \t         x<b>\r\n                   </b></a>"),
        (std::vector<std::string>{"start a (top)", "text \n            \t         x", "start b", "end b", "end a"}));

    // A construct closed by the text's very last bytes: an empty comment.
    EXPECT_EQ(Events("<a/><!---->"), (std::vector<std::string>{"start a (top)", "end a"}));
    EXPECT_EQ(Events("<!----><a/>"), (std::vector<std::string>{"start a (top)", "end a"}));

    // Only blanks: success without callbacks; CDATA outside any element has no context.
    EXPECT_TRUE(Events(" \t\r\n\n\r  ").empty());
    EXPECT_EQ(Events("<![CDATA[x]]><a/>"), (std::vector<std::string>{"loose text x", "start a (top)", "end a"}));
}

// A DOCTYPE is skipped whole: a '>' inside its quoted identifiers or its internal
// subset (in declarations, entity values, comments, processing instructions) does not end it.
TEST(XmlReader, DoctypeIsSkippedWholeWithItsInternalSubset)
{
    const std::vector<std::string> expected = {"start a (top)", "text x", "end a"};
    const char* const apcDoctypes[] = {
        "<!DOCTYPE a>",
        "<!DOCTYPE a SYSTEM 'b>c.dtd'>",
        "<!DOCTYPE a PUBLIC \"-//x>y//EN\" \"a.dtd\">",
        "<!DOCTYPE a [<!ELEMENT a (#PCDATA)>]>",
        "<!DOCTYPE a SYSTEM \"a.dtd\" [ <!ATTLIST a k CDATA '>'> ]>",
        "<!DOCTYPE a [<!ENTITY e \"<b>]</b>\"> <!ENTITY f '\">'>]>",
        "<!DOCTYPE a [<!-- ]> <b> --><?pi ]> ?>]>",
        "<!DOCTYPE a [%pe;]  >",
    };
    for (const char* pcDoctype : apcDoctypes)
        EXPECT_EQ(Events(std::string(pcDoctype) + "<a>x</a>"), expected) << pcDoctype;

    // Unterminated (a quote, a subset or a comment in it left open): the rest of the text is taken, no element.
    for (const char* pcCut : {"<!DOCTYPE a '<a>x</a>", "<!DOCTYPE a [ <a>x</a>", "<!DOCTYPE a [<!-- ]><a>x</a>"})
        EXPECT_TRUE(Events(pcCut).empty()) << pcCut;
}

struct XmlErrorCase
{
    std::string text;
    std::string message;
    int iLine;
};

void PrintTo(const XmlErrorCase& c, std::ostream* os) { *os << Printable(c.text); }

class XmlReaderError : public testing::TestWithParam<XmlErrorCase>
{};

TEST_P(XmlReaderError, StopsWithTheMessageAndLine)
{
    const XmlErrorCase& c = GetParam();
    XmlEventRecorder handler;
    EXPECT_EQ(Parse(c.text, handler), 0);
    EXPECT_STREQ(handler.GetErrorText(), c.message.c_str());
    EXPECT_EQ(handler.GetErrorLine(), c.iLine);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlReaderError,
    testing::Values(XmlErrorCase{"x", "Bad XML.", 1}, XmlErrorCase{"<a/>\n\n text", "Bad XML.", 3},
                    // A byte-order mark is skipped only at the start.
                    XmlErrorCase{"<a/>\xEF\xBB\xBF", "Bad XML.", 1},
                    XmlErrorCase{"\n<!-- open", "End of file in comment.", 2},
                    XmlErrorCase{"<?xml version", "End of file in XML declaration.", 1},
                    XmlErrorCase{"<a>\n<![CDATA[\n\nx", "End of file in CDATA section.", 2},
                    XmlErrorCase{"<?pi", "End of file in <?...?>.", 1},
                    XmlErrorCase{"\n<a x='1'\n", "End of file in node \"a\" header.", 2},
                    XmlErrorCase{"<a>\n</a", "End of file in closing tag.", 2},
                    XmlErrorCase{"<a\nx", "End of file looking for '=' in attribute \"x\".", 2},
                    XmlErrorCase{"<a x ='1'>", "Attribute \"x\" name was not followed by =.", 1},
                    XmlErrorCase{"<a x=", "End of file looking for ' or \" in attribute \"x\".", 1},
                    XmlErrorCase{"<a x=1>", "Attribute \"x\" value not enclosed by ' or \".", 1},
                    XmlErrorCase{"<a x='1\n\n", "End of file in attribute \"x\" value.", 1},
                    XmlErrorCase{"<a>&nbsp;</a>", "Invalid quoted character.", 1},
                    XmlErrorCase{"<a>&#X41;</a>", "Invalid quoted character.", 1},
                    XmlErrorCase{"<a>&#65</a>", "Invalid quoted character.", 1},
                    XmlErrorCase{"<a x='&#", "End of file in quoted character.", 1},
                    XmlErrorCase{"<a>\n&#65", "End of file in quoted character.", 2},
                    // A reference must give one non-zero byte.
                    XmlErrorCase{"<a>&#0;</a>", "Invalid quoted character.", 1},
                    XmlErrorCase{"<a>&#256;</a>", "Invalid quoted character.", 1},
                    XmlErrorCase{"<a>&#x99999999999;</a>", "Invalid quoted character.", 1},
                    // 2^32 + 65 would read as 'A' if the number wrapped at 32 bits.
                    XmlErrorCase{"<a>&#x100000041;</a>", "Invalid quoted character.", 1},
                    XmlErrorCase{"<a>&#4294967361;</a>", "Invalid quoted character.", 1},
                    // An error inside a nested element fails the whole parse.
                    XmlErrorCase{"<a><b><!-- x</b></a>", "End of file in comment.", 1},
                    // A text cut off inside an element is not a whole document.
                    XmlErrorCase{"<a>\n  <b>text", "End of file in node \"b\".", 2},
                    XmlErrorCase{"<a>", "End of file in node \"a\".", 1},
                    // Line breaks: CR LF and LF CR count once.
                    XmlErrorCase{"\r\n\n\r\r\rx", "Bad XML.", 5},
                    // ... and the same in indentation of any length and inside closing tags.
                    XmlErrorCase{"<a>\r\n                 \n\r\t<b>&bad;", "Invalid quoted character.", 3},
                    XmlErrorCase{"<a></a\n\r\r\n>\n\n x", "Bad XML.", 5}));

// The line of an error after each construct that spans lines: every line break is counted once, CR LF and
// LF CR as one, a lone CR as one, wherever it stands. Each text puts a bare '&' on the line given.
TEST(XmlReader, LinesAreRightAfterEveryConstructThatSpansLines)
{
    const struct
    {
        const char* pcWhat;
        std::string text;
        int iLine;
    } aCases[] = {
        {"comment", "<!--\n\n-->\n<a x=\"&\"/>\n", 4},
        {"comment, CR LF", "<!--\r\n\r\n-->\r\n<a x=\"&\"/>", 4},
        {"comment, lone CR", "<!--\r\r-->\r<a x=\"&\"/>", 4},
        {"comment, LF CR and CR LF", "<!--\n\r\r\n-->\n<a x=\"&\"/>", 4},
        {"comment inside an element", "<a>\n<!-- 1\n2\n3 -->\n&</a>", 5},
        {"XML declaration", "<?xml version='1.0'\n encoding='UTF-8'?>\n<a>&</a>", 3},
        {"processing instruction", "<a><?pi\n\n\n?>&</a>", 4},
        {"DOCTYPE", "<!DOCTYPE a\n SYSTEM\n 'a.dtd'>\n<a>&</a>", 4},
        {"DOCTYPE with an internal subset",
         "<!DOCTYPE a [\n<!ELEMENT a (#PCDATA)>\r\n<!ENTITY e \"1>\n2\">\r<!-- ] > -->\n<?pi > ?>\n]>\n<a>&</a>", 8},
        {"CDATA", "<a><![CDATA[\r\n\n\r\r]]>&</a>", 4},
        {"text", "<a>one\ntwo\r\nthree\rfour &</a>", 4},
        {"text with a reference before the break", "<a>&amp;\n&lt;\n&</a>", 3},
        {"attribute value", "<a x='1\n2\r\n3'\n y='&'/>", 4},
        {"attribute values, then a text", "<a x='\n' y='\r'>\n&</a>", 4},
        {"closing tag", "<a><b></b\n\n></a>\n<c>&</c>", 4},
        {"indentation", "<a>\n\t\t  \r\n    <b/>&</a>", 3},
        {"a long header comment", "<!--" + std::string(41, '\n') + "-->\n<a>\n&</a>", 44},
        {"header comment of 41 lines, CR LF",
         "<!--" +
             [] {
                 std::string s;
                 for (int i = 0; i < 41; ++i) s += "line\r\n";
                 return s;
             }() +
             "-->\r\n<a>&</a>",
         43},
    };
    for (const auto& c : aCases) {
        for (bool bReuse : {false, true}) {
            XmlEventRecorder handler;
            std::vector<char> scratch(VnXmlGetScratchSize(c.text.size()));
            const int iResult =
                bReuse ? VnXmlParseReusingScratch(c.text.data(), c.text.size(), &handler, scratch.data(),
                                                  scratch.size(), nullptr)
                       : VnXmlParse(c.text.data(), c.text.size(), &handler, scratch.data(), scratch.size(), nullptr);
            EXPECT_EQ(iResult, 0) << c.pcWhat;
            EXPECT_STREQ(handler.GetErrorText(), "Invalid quoted character.") << c.pcWhat;
            EXPECT_EQ(handler.GetErrorLine(), c.iLine) << c.pcWhat << (bReuse ? " (reused)" : "");
        }
    }
}

TEST(XmlReader, NestingIsBoundedWithoutRecursion)
{
    // At the limit the document parses; one level more is refused at its line.
    std::string text;
    for (int i = 0; i < VN_XML_MAX_DEPTH; ++i) text += "<e>\n";
    for (int i = 0; i < VN_XML_MAX_DEPTH; ++i) text += "</e>";
    XmlEventRecorder handler;
    EXPECT_EQ(Parse(text, handler), 1) << handler.GetErrorText();

    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<e>\n";
    VnXmlParseHandler plain;
    EXPECT_EQ(Parse(deep, plain), 0);
    EXPECT_STREQ(plain.GetErrorText(), "Node \"e\" nested too deeply.");
    EXPECT_EQ(plain.GetErrorLine(), VN_XML_MAX_DEPTH + 1);
}

TEST(XmlReader, ScratchIsNeverOverrun)
{
    // Short names and empty elements decode to more bytes than they take.
    std::string text = "<r>";
    for (int i = 0; i < 2000; ++i) text += (i % 3 == 0) ? "<a/>" : (i % 3 == 1) ? "x<a/>" : "<></><b =''/>";
    text += "</r><";
    VnXmlParseHandler handler;
    size_t uiUsed = 0;
    EXPECT_EQ(Parse(text, handler, &uiUsed), 0); // the final '<' is a header cut off
    EXPECT_STREQ(handler.GetErrorText(), "End of file in node \"\" header.");

    const std::string whole = text.substr(0, text.size() - 1);
    EXPECT_EQ(Parse(whole, handler, &uiUsed), 1);
    EXPECT_GT(uiUsed, whole.size());
    EXPECT_LE(uiUsed, VnXmlGetScratchSize(whole.size()));

    // A scratch buffer that is too small fails the parse instead of being overrun.
    std::vector<char> small(16 + 8, '#');
    EXPECT_EQ(VnXmlParse(whole.data(), whole.size(), &handler, small.data(), 16, nullptr), 0);
    EXPECT_EQ(std::string(small.data() + 16, 8), std::string(8, '#'));
}

TEST(XmlReader, GarbageNeverCrashes)
{
    // Random bytes, and random bytes behind a well-formed start, with a fixed seed.
    uint32_t uiSeed = 12345;
    auto next = [&]() {
        uiSeed = uiSeed * 1664525u + 1013904223u;
        return static_cast<char>(uiSeed >> 24);
    };
    const char acAlphabet[] = "<>/!?-=&#;x'\"[]CDATA \n\rab";
    int iParsed = 0;
    for (int iRound = 0; iRound < 400; ++iRound) {
        std::string text = iRound % 2 ? "<a><b x='1'>" : "";
        const int iLength = 1 + iRound * 3;
        for (int i = 0; i < iLength; ++i) {
            const char c = next();
            text += iRound % 4 < 2 ? c : acAlphabet[static_cast<unsigned char>(c) % (sizeof(acAlphabet) - 1)];
        }
        VnXmlParseHandler handler;
        const int iResult = Parse(text, handler);
        // One of two outcomes, never anything between: success with no error, or a
        // failure with a message and a line inside the text.
        int iLines = 1;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n' || text[i] == '\r') ++iLines;
        ASSERT_TRUE(iResult == 0 || iResult == 1) << iResult;
        if (iResult) {
            EXPECT_EQ(handler.GetErrorText()[0], 0) << Printable(text);
            EXPECT_EQ(handler.GetErrorLine(), 0);
            ++iParsed;
        } else {
            EXPECT_NE(handler.GetErrorText()[0], 0) << Printable(text);
            EXPECT_GE(handler.GetErrorLine(), 1);
            EXPECT_LE(handler.GetErrorLine(), iLines) << Printable(text);
        }
        // Elements opened and never closed cannot make a whole document.
        if (iRound % 2) {
            EXPECT_EQ(iResult, 0) << Printable(text);
        }
    }
    // With this seed no text is a whole document: each has bytes outside any
    // element or elements left open.
    EXPECT_EQ(iParsed, 0);
}

namespace
{

// Runs of every length around the reader's sixteen-byte steps: texts, values,
// indentation and line breaks come out the same whatever byte a step ends on.
TEST(XmlReader, RunsOfAnyLengthKeepTheirBytesAndLines)
{
    for (int n = 0; n <= 40; ++n) {
        const std::string xs(static_cast<size_t>(n), 'x');
        const std::string blanks(static_cast<size_t>(n), ' ');
        const std::string tabs(static_cast<size_t>(n), '\t');
        // A plain run, then an entity and one more byte.
        EXPECT_EQ(Events("<a>" + xs + "&amp;y</a>"),
                  (std::vector<std::string>{"start a (top)", "text " + xs + "&y", "end a"}))
            << n;
        EXPECT_EQ(Events("<a v='" + xs + "&lt;'/>"),
                  (std::vector<std::string>{"start a (top)", "attr v=" + xs + "<", "end a"}))
            << n;
        // Names of n + 1 characters from the whole name set, ended by a blank, '=', '/' or '>'.
        std::string name;
        for (int i = 0; i <= n; ++i) name += "aZ09!-.:_q"[i % 10];
        EXPECT_EQ(Events("<" + name + " " + name + "='1'/>"),
                  (std::vector<std::string>{"start " + name + " (top)", "attr " + name + "=1", "end " + name}))
            << n;
        // A byte above 0x7F ends a name: what follows is read as an attribute without a name.
        XmlEventRecorder high;
        EXPECT_EQ(Parse("<" + name + "\xC3\xA9/>", high), 0) << n;
        EXPECT_EQ(high.m_events, (std::vector<std::string>{"start " + name + " (top)"})) << n;
        EXPECT_STREQ(high.GetErrorText(), "Attribute \"\" name was not followed by =.") << n;
        // Leading blanks belong to a text; an LF CR pair is one line break.
        EXPECT_EQ(Events("<a>" + blanks + "\n\rz</a>"),
                  (std::vector<std::string>{"start a (top)", "text " + blanks + "\nz", "end a"}))
            << n;
        // Three line breaks (LF CR, CR LF, LF) in indentation of n blanks and
        // n tabs: the error is on line 4, wherever the pairs fall in a step.
        XmlEventRecorder handler;
        EXPECT_EQ(Parse("<a>" + blanks + "\n\r" + tabs + "\r\n\n<b>&bad;", handler), 0) << n;
        EXPECT_STREQ(handler.GetErrorText(), "Invalid quoted character.") << n;
        EXPECT_EQ(handler.GetErrorLine(), 4) << n;
        // Sixteen LFs and a CR in one step, the CR making a pair with the last LF.
        XmlEventRecorder pairs;
        EXPECT_EQ(Parse("<a>" + blanks + std::string(16, '\n') + "\r<b>&bad;", pairs), 0) << n;
        EXPECT_EQ(pairs.GetErrorLine(), 17) << n;
        // A line break and n blanks before a tag (indentation), before a text
        // (kept with it) and up to the end of the input (read from a buffer of
        // exactly its bytes).
        XmlEventRecorder indented;
        EXPECT_EQ(Parse("<a>\n" + blanks + "<b>\n" + blanks + "<c>\n" + blanks + "&bad;", indented), 0) << n;
        EXPECT_EQ(indented.GetErrorLine(), 4) << n;
        EXPECT_EQ(Events("<a>\n" + blanks + "z</a>"),
                  (std::vector<std::string>{"start a (top)", "text \n" + blanks + "z", "end a"}))
            << n;
        const std::string open = "<a>\n" + blanks;
        const std::vector<char> exact(open.begin(), open.end());
        std::vector<char> scratch(VnXmlGetScratchSize(exact.size()));
        XmlEventRecorder ended;
        EXPECT_EQ(VnXmlParse(exact.data(), exact.size(), &ended, scratch.data(), scratch.size(), nullptr), 0) << n;
        EXPECT_EQ(ended.m_events, (std::vector<std::string>{"start a (top)"})) << n;
    }
}

// <a>, a text of n bytes and </a> decode to n + 6 scratch bytes: marker, "a",
// its terminator, the header's terminator, the text and its terminator, the
// end marker. That many suffice and one fewer fails, never written past.
TEST(XmlReader, ScratchFilledToTheByte)
{
    for (int n : {1, 15, 16, 17, 31, 32, 33, 100}) {
        const std::string text = "<a>" + std::string(static_cast<size_t>(n), 'x') + "</a>";
        const size_t uiNeed = static_cast<size_t>(n) + 6;
        std::vector<char> exact(uiNeed);
        VnXmlParseHandler handler;
        size_t uiUsed = 0;
        EXPECT_EQ(VnXmlParse(text.data(), text.size(), &handler, exact.data(), exact.size(), &uiUsed), 1) << n;
        EXPECT_EQ(uiUsed, uiNeed) << n;

        std::vector<char> short1(uiNeed + 16, '#');
        VnXmlParseHandler refused;
        EXPECT_EQ(VnXmlParse(text.data(), text.size(), &refused, short1.data(), uiNeed - 1, nullptr), 0) << n;
        EXPECT_STREQ(refused.GetErrorText(), "Out of scratch space.") << n;
        EXPECT_EQ(std::string(short1.data() + uiNeed - 1, 17), std::string(17, '#')) << n;
    }
}

// Records what a handler that copies its pieces sees: texts by their length,
// which is all a reused scratch promises; names as C strings, or by their
// length when the handler takes them in place.
class CopyingHandler : public VnXmlParseHandler
{
public:
    explicit CopyingHandler(bool bNamesInPlace = false) : m_bNamesInPlace(bNamesInPlace)
    {
        if (bNamesInPlace) SetTakesNamesInPlace();
    }
    std::string Name(const VnXmlParseContext* pContext, const char* pcName) const
    {
        return m_bNamesInPlace ? std::string(pcName, pContext->uiNameLength) : std::string(pcName);
    }
    int StartElement(VnXmlParseContext* pContext, const char* pcName) override
    {
        m_events.push_back("start " + Name(pContext, pcName));
        return 1;
    }
    int EndElement(VnXmlParseContext* pContext) override
    {
        m_events.push_back("end " + Name(pContext, pContext->pcName));
        return 1;
    }
    int Attribute(VnXmlParseContext*, const char* pcName, const char* pcValue) override
    {
        m_events.push_back(std::string("attr ") + pcName + "=" + pcValue);
        return 1;
    }
    int Text(VnXmlParseContext* pContext, const char* pcText, size_t uiLength) override
    {
        m_events.push_back(std::string(pContext ? "text " : "loose text ") + std::string(pcText, uiLength - 1));
        return 1;
    }

    std::vector<std::string> m_events;
    bool m_bNamesInPlace;
};

// A reused scratch gives the same events, results and error lines as a
// scratch kept whole, for texts taken where they lie and texts decoded, and
// so do names left in the text (messages naming an element included).
TEST(XmlReader, ReusedScratchGivesTheSameEvents)
{
    const std::vector<std::string> texts = {
        "<a>plain</a>",
        "<a>\n  <b>x</b>\n  <c/>\n</a>",
        "<a>one\ntwo</a><b>three\n</b>",
        "<a>x &amp; y</a><b>&#65;</b>",
        "<a>cr\r\nlf</a><b>lf\n\rcr</b>",
        "<a k='v' l=\"&lt;w&gt;\">t<!-- c -->u</a>",
        "<a><![CDATA[<raw>]]>after</a><![CDATA[loose]]>",
        "<?xml version='1.0'?><!DOCTYPE a><a>  lead</a>",
        "<a>\n1\n2\n3</a>\n<b>&bad;</b>",
        "<a>a long line of text\nanother long line\n\n\nand more</a>\n<b>&bad;</b>",
        "<a>\n\n<b>cut",
        "<a><b>text at the end",
        std::string("<a>z\0y</a>", 11),
        "\xEF\xBB\xBF<a>bom</a>",
        "<outer><abcdefghijklmnop>sixteen</abcdefghijklmnop><x/><y k='1'/></outer>",
        "<a><bb>x</bb ><c>y</cc></a>",
        "<a>\n  <header ",
        "<a>\n  <header k",
    };
    for (const std::string& text : texts) {
        std::vector<char> kept(VnXmlGetScratchSize(text.size()));
        std::vector<char> reused(VnXmlGetScratchSize(text.size()));
        CopyingHandler whole;
        CopyingHandler stack;
        const int iWhole = VnXmlParse(text.data(), text.size(), &whole, kept.data(), kept.size(), nullptr);
        const int iStack =
            VnXmlParseReusingScratch(text.data(), text.size(), &stack, reused.data(), reused.size(), nullptr);
        EXPECT_EQ(iStack, iWhole) << Printable(text);
        EXPECT_EQ(stack.m_events, whole.m_events) << Printable(text);
        EXPECT_EQ(stack.GetErrorLine(), whole.GetErrorLine()) << Printable(text);
        EXPECT_STREQ(stack.GetErrorText(), whole.GetErrorText()) << Printable(text);

        CopyingHandler inPlace(true);
        const int iInPlace =
            VnXmlParseReusingScratch(text.data(), text.size(), &inPlace, reused.data(), reused.size(), nullptr);
        EXPECT_EQ(iInPlace, iWhole) << Printable(text);
        EXPECT_EQ(inPlace.m_events, whole.m_events) << Printable(text);
        EXPECT_EQ(inPlace.GetErrorLine(), whole.GetErrorLine()) << Printable(text);
        EXPECT_STREQ(inPlace.GetErrorText(), whole.GetErrorText()) << Printable(text);
    }
}

// A root with 1000 children "<abc>text</abc>": kept whole the scratch holds
// the root (marker, "r", its terminator, the header's: 4 bytes) and 12 bytes
// a child (6 for its header, 5 for the text, the end marker), 4 + 12000 + 1
// in all. Reused it holds at most the root, one child's header and its end
// marker (4 + 6 + 1), the texts staying where they lie.
TEST(XmlReader, ReusedScratchHoldsOnlyWhatIsOpen)
{
    std::string text = "<r>";
    for (int i = 0; i < 1000; ++i) text += "<abc>text</abc>";
    text += "</r>";
    std::vector<char> scratch(VnXmlGetScratchSize(text.size()));
    VnXmlParseHandler handler;
    size_t uiUsed = 0;
    ASSERT_EQ(VnXmlParse(text.data(), text.size(), &handler, scratch.data(), scratch.size(), &uiUsed), 1);
    EXPECT_EQ(uiUsed, 12005u);
    ASSERT_EQ(VnXmlParseReusingScratch(text.data(), text.size(), &handler, scratch.data(), scratch.size(), &uiUsed), 1);
    EXPECT_EQ(uiUsed, 11u);
    // So a scratch of those 11 bytes is enough, and 10 are refused, never overrun.
    std::vector<char> small(11 + 16, '#');
    EXPECT_EQ(VnXmlParseReusingScratch(text.data(), text.size(), &handler, small.data(), 11, nullptr), 1);
    EXPECT_EQ(VnXmlParseReusingScratch(text.data(), text.size(), &handler, small.data(), 10, nullptr), 0);
    EXPECT_STREQ(handler.GetErrorText(), "Out of scratch space.");
    EXPECT_EQ(std::string(small.data() + 11, 16), std::string(16, '#'));
}

} // namespace

// Closing tags are not matched against their element, and line breaks inside
// them count: the line after each is pinned through a "Bad XML." that follows
// the document, with names up to past sixteen characters and tags at the very
// end of the text. Both entry points read them alike.
TEST(XmlReader, ClosingTagsOfAnyNameAndLines)
{
    const std::string n15 = "abcdefghijklmno";
    const std::string n16 = n15 + "p";
    const std::string n17 = n16 + "q";
    struct Case
    {
        std::string name;
        std::string close; // what follows "</"
        int iBadLine;      // the line of the 'z' after the document
    };
    const Case aCases[] = {
        {"a", "a>", 2},
        {n15, n15 + ">", 2},
        {n16, n16 + ">", 2},
        {n17, n17 + ">", 2},
        {"abc", "ab>", 2},   // shorter than the element's name
        {"abc", "abcd>", 2}, // longer
        {"abc", "abx>", 2},  // same length, another name
        {n15, "abcdefghijklmnx>", 2},
        {"abc", "abc\n>", 3},       // a line break before '>'
        {"abc", "ab\nc>", 3},       // inside the name
        {"abc", "\nbc>", 3},        // at its first byte
        {"abc", "abc\r\n\r\n>", 4}, // two CR LF breaks
        {"abc", "abc \n\r>", 3},    // LF CR is one break
    };
    for (const Case& c : aCases) {
        const std::string text = "<" + c.name + ">t</" + c.close + "\nz" + std::string(20, ' ');
        for (const bool bReuse : {false, true}) {
            CopyingHandler handler;
            std::vector<char> scratch(VnXmlGetScratchSize(text.size()));
            const int iResult =
                bReuse ? VnXmlParseReusingScratch(text.data(), text.size(), &handler, scratch.data(), scratch.size(),
                                                  nullptr)
                       : VnXmlParse(text.data(), text.size(), &handler, scratch.data(), scratch.size(), nullptr);
            EXPECT_EQ(iResult, 0) << Printable(text);
            EXPECT_STREQ(handler.GetErrorText(), "Bad XML.") << Printable(text);
            EXPECT_EQ(handler.GetErrorLine(), c.iBadLine) << Printable(text) << (bReuse ? " reused" : "");
            const std::vector<std::string> expected = {"start " + c.name, "text t", "end " + c.name};
            EXPECT_EQ(handler.m_events, expected) << Printable(text);
        }
        // The same tag as the last bytes of the text.
        const std::string whole = "<" + c.name + ">t</" + c.close;
        EXPECT_EQ(Events(whole).size(), 3u) << Printable(whole);
    }
}
