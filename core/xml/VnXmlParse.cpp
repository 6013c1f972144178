#include "core/xml/VnXmlParse.h"

#include <cstdarg>
#include <cstring>

#include "core/containers/VnString.h"
#include "core/xml/VnXmlReader.h"

VnXmlParseHandler::VnXmlParseHandler() { ClearError(); }

VnXmlParseHandler::~VnXmlParseHandler() = default;

int VnXmlParseHandler::StartElement(VnXmlParseContext*, const char*) { return 1; }
int VnXmlParseHandler::EndElement(VnXmlParseContext*) { return 1; }
int VnXmlParseHandler::Reserved3() { return 1; }
int VnXmlParseHandler::Attribute(VnXmlParseContext*, const char*, const char*) { return 1; }
int VnXmlParseHandler::Reserved5() { return 1; }
int VnXmlParseHandler::Text(VnXmlParseContext*, const char*, size_t) { return 1; }

void VnXmlParseHandler::SetError(int iLine, const char* pcFormat, ...)
{
    va_list args;
    va_start(args, pcFormat);
    VnVsnprintf(m_acErrorText, sizeof(m_acErrorText), pcFormat, args);
    va_end(args);
    m_acErrorText[sizeof(m_acErrorText) - 1] = 0;
    m_iErrorLine = iLine;
}

void VnXmlParseHandler::ClearError()
{
    // The message is always written terminated: only its first byte needs clearing.
    m_acErrorText[0] = 0;
    m_iErrorLine = 0;
}

size_t VnXmlGetScratchSize(size_t uiLength)
{
    // No construct decodes to more than one and a half bytes per byte read,
    // plus the terminator and marker of an element cut off at the end.
    return uiLength * 2 + 16;
}

int VnXmlParse(const char* pcText, size_t uiLength, VnXmlParseHandler* pHandler, char* pcScratch, size_t uiScratchSize,
               size_t* puiUsed)
{
    return VnXmlReading::Parse(pcText, uiLength, pHandler, VnXmlReading::VirtualCalls{pHandler}, pcScratch,
                               uiScratchSize, puiUsed, false);
}

int VnXmlParseReusingScratch(const char* pcText, size_t uiLength, VnXmlParseHandler* pHandler, char* pcScratch,
                             size_t uiScratchSize, size_t* puiUsed)
{
    return VnXmlReading::Parse(pcText, uiLength, pHandler, VnXmlReading::VirtualCalls{pHandler}, pcScratch,
                               uiScratchSize, puiUsed, true);
}
