// A loaded tree as text, one line per element: its depth, name and text.
#pragma once

#include <string>

#include "core/object/VnAttribute.h"
#include "core/xml/VnXmlDocument.h"

inline void Describe(const VnAttribute& element, int iDepth, std::string& out)
{
    out +=
        std::to_string(iDepth) + " <" + element.GetName().GetCStr() + "> [" + element.GetValueText().GetCStr() + "]\n";
    for (uint32_t i = 0; i < element.GetChildCount(); ++i) Describe(*element.GetChild(i), iDepth + 1, out);
}

inline std::string Describe(const VnXmlDocument& doc)
{
    std::string out;
    Describe(doc.GetRoot(), 0, out);
    return out;
}
