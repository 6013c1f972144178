// The engine's XML reader: one pass over a text held in memory, reporting
// elements, attributes and texts to a handler. Written for the engine's own
// files: it counts lines for its messages, decodes the five standard entities
// and numeric references to single bytes, skips comments, DOCTYPE and
// processing instructions, passes CDATA on as text and skips a UTF-8
// byte-order mark. Closing tags are not matched against opening tags.
//
// Decoded names and texts go into a scratch buffer supplied by the caller; the
// handler receives pointers into it, valid until the parse returns. Nesting is
// walked without recursion and limited to VN_XML_MAX_DEPTH levels, so no file
// can exhaust the stack, here or in the code that walks the tree afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/VnBase.h"

class VnXmlParseHandler;

// The deepest nesting of elements the reader accepts (and the writer writes).
constexpr int VN_XML_MAX_DEPTH = 1024;

// Where the reader is in the text.
struct VnXmlInputCursor
{
    const unsigned char* pcStart = nullptr;
    const unsigned char* pcPos = nullptr;
    const unsigned char* pcEnd = nullptr;
    int iLine = 1;
};

// One open element.
struct VnXmlParseContext
{
    VnXmlParseHandler* pHandler = nullptr;
    const VnXmlInputCursor* pInput = nullptr;
    VnXmlParseContext* pParent = nullptr; // null for a top-level element
    uint32_t auiReserved[2] = {0, 0};
    void* pUser = nullptr; // the handler's own word for this element
    // The element's name (in the scratch buffer) and the line it began on.
    const char* pcName = nullptr;
    int iLine = 0;
    uint32_t uiNameLength = 0; // the name's characters
};

class VnXmlParseHandler
{
public:
    static constexpr size_t ERROR_TEXT_SIZE = 200;

    VnXmlParseHandler();
    virtual ~VnXmlParseHandler();

    // The callbacks answer 1; the reader does not look at their results.
    virtual int StartElement(VnXmlParseContext* pContext, const char* pcName);
    virtual int EndElement(VnXmlParseContext* pContext);
    virtual int Reserved3(); // not called by the reader
    virtual int Attribute(VnXmlParseContext* pContext, const char* pcName, const char* pcValue);
    virtual int Reserved5(); // not called by the reader
    // pcText is terminated (see VnXmlParseReusingScratch for the exception);
    // uiLength is its number of characters plus one.
    // pContext is null for text outside any element (a CDATA section).
    virtual int Text(VnXmlParseContext* pContext, const char* pcText, size_t uiLength);

    // The message of the error that stopped the parse, and its line.
    const char* GetErrorText() const { return m_acErrorText; }
    int GetErrorLine() const { return m_iErrorLine; }
    // Formats the message (cut to fit) and stores the line.
    void SetError(int iLine, const char* pcFormat, ...) VN_PRINTF_FORMAT(3, 4);
    void ClearError();

    // True for a handler that does nothing with XML attributes: a parse that
    // reuses its scratch then checks them without copying them out.
    bool IgnoresAttributes() const { return m_bIgnoresAttributes; }
    // True for a handler that reads an element's name by its length: a parse
    // that reuses its scratch then hands names over where they lie in the
    // text, not copied or terminated (StartElement's pcName and the
    // context's pcName hold pContext->uiNameLength characters).
    bool TakesNamesInPlace() const { return m_bTakesNamesInPlace; }

protected:
    void SetIgnoresAttributes() { m_bIgnoresAttributes = true; }
    void SetTakesNamesInPlace() { m_bTakesNamesInPlace = true; }

private:
    char m_acErrorText[ERROR_TEXT_SIZE];
    int m_iErrorLine = 0;
    bool m_bIgnoresAttributes = false;
    bool m_bTakesNamesInPlace = false;
};

// A scratch size that the decoded output of a text of uiLength bytes never
// exceeds (names, values and texts with their terminators and marker bytes).
size_t VnXmlGetScratchSize(size_t uiLength);

// Parses the text. Returns 1 when the whole text was read without error, with
// the scratch bytes used in *puiUsed (when given); 0 after an error, the
// handler then holding the message and its line. The scratch buffer should
// hold VnXmlGetScratchSize(uiLength) bytes; a smaller one is never overrun
// (the parse then fails).
int VnXmlParse(const char* pcText, size_t uiLength, VnXmlParseHandler* pHandler, char* pcScratch, size_t uiScratchSize,
               size_t* puiUsed);

// The same for a handler that copies what it keeps: a text's or an
// attribute's bytes last only through its callback and an element's name
// until the element ends, so the scratch is used as a stack and only the few
// pages at its start are touched (and stay in the cache), whatever the size
// of the text. A text in which nothing is decoded (no entity, CR or line
// break) is handed over where it lies in the text, not terminated: only its
// uiLength - 1 characters may be read, and none of them is a zero byte. *puiUsed gets the most scratch bytes
// in use at once.
int VnXmlParseReusingScratch(const char* pcText, size_t uiLength, VnXmlParseHandler* pHandler, char* pcScratch,
                             size_t uiScratchSize, size_t* puiUsed);
