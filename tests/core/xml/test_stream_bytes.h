// The bytes a string stream holds, as a std::string that may contain zeros.
#pragma once

#include <string>

#include "core/xml/VnStream.h"

inline std::string Bytes(const VnStringStream& stream)
{
    return std::string(stream.GetCStr(), stream.GetText().GetLength());
}
