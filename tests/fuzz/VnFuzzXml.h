// The targets whose input is an XML document's text: read with the engine's
// own reader under a name the reader is given (some readers look at its
// ending), with the log quiet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/containers/VnString.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "tests/fuzz/VnFuzzQuietLog.h"

// False when the bytes are not a document the reader takes.
inline bool VnFuzzLoadXml(const uint8_t* data, size_t size, const char* pcName, VnXmlDocument& document)
{
    VnFuzzQuietLog();
    const std::string text(reinterpret_cast<const char*>(data), size);
    VnStringStream in(VnString(text.c_str()), pcName);
    return document.Load(&in) == 1;
}
