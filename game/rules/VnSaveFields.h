// Saved-state records as small XML elements: a field list names each child
// element, its type code and where its value lives, and one writer and one
// reader handle every record.
#pragma once

#include <cstdint>

class VnAttribute;

struct SaveFieldList
{
    const char* m_pcName; // null ends the list
    const char* m_pcType; // "u", "i", "f", "s" or "VnS"
    void* m_pValue;       // for "s": the text itself
};

// Appends one child per field, in list order, holding the value's text.
void VnWriteXmlFields(VnAttribute& parent, const SaveFieldList* pFields);
// True when every field was read; false at the first missing child, failed
// number or unreadable type code (the fields read before keep their new values).
bool VnReadXmlFields(const VnAttribute& element, const SaveFieldList* pFields);
// Numbers in the base their prefix gives ("0x" hexadecimal, leading 0 octal);
// accepted when the parse stops at the end or at white space. False leaves out unchanged.
bool VnParseUnsigned(const char* pcText, uint32_t& out);
bool VnParseInt(const char* pcText, int32_t& out);
