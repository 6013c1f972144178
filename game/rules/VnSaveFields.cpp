#include "game/rules/VnSaveFields.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/containers/VnString.h"
#include "core/object/VnAttribute.h"
#include "core/xml/VnCLocale.h"

namespace
{
// True when the parse stopped where a number may end: the text's end or white space.
bool EndsCleanly(const char* pcEnd) { return *pcEnd == '\0' || std::isspace(static_cast<unsigned char>(*pcEnd)); }

bool IsBlank(const char* pc)
{
    for (; *pc; ++pc)
        if (!std::isspace(static_cast<unsigned char>(*pc))) return false;
    return true;
}
} // namespace

namespace
{
// A whole number as the reader (strtoul or strtol) takes it, with only white space after it; blank text is 0.
template <class Whole, class Reader>
bool ParseWhole(const char* pcText, Whole& out, Reader read)
{
    const char* pc = pcText ? pcText : "";
    if (IsBlank(pc)) {
        out = 0;
        return true;
    }
    char* pcEnd = nullptr;
    const auto value = read(pc, &pcEnd);
    if (pcEnd == pc || !EndsCleanly(pcEnd)) return false;
    out = static_cast<Whole>(value);
    return true;
}
} // namespace

bool VnParseUnsigned(const char* pcText, uint32_t& out)
{
    return ParseWhole(pcText, out, [](const char* pc, char** ppcEnd) { return std::strtoul(pc, ppcEnd, 0); });
}

bool VnParseInt(const char* pcText, int32_t& out)
{
    return ParseWhole(pcText, out, [](const char* pc, char** ppcEnd) { return std::strtol(pc, ppcEnd, 0); });
}

void VnWriteXmlFields(VnAttribute& parent, const SaveFieldList* pFields)
{
    for (const SaveFieldList* p = pFields; p && p->m_pcName; ++p) {
        VnAttribute* pChild = parent.AddElement(p->m_pcName);
        if (!pChild || !p->m_pcType) continue;
        char acText[64];
        acText[0] = '\0';
        if (std::strcmp(p->m_pcType, "u") == 0) {
            std::snprintf(acText, sizeof(acText), "%u", *static_cast<const uint32_t*>(p->m_pValue));
        } else if (std::strcmp(p->m_pcType, "i") == 0) {
            std::snprintf(acText, sizeof(acText), "%d", *static_cast<const int32_t*>(p->m_pValue));
        } else if (std::strcmp(p->m_pcType, "f") == 0) {
            VnSnprintfC(acText, sizeof(acText), "%.6f", static_cast<double>(*static_cast<const float*>(p->m_pValue)));
        } else if (std::strcmp(p->m_pcType, "s") == 0) {
            pChild->SetValueText(p->m_pValue ? static_cast<const char*>(p->m_pValue) : "");
            continue;
        } else if (std::strcmp(p->m_pcType, "VnS") == 0) {
            pChild->SetValueText(*static_cast<const VnString*>(p->m_pValue));
            continue;
        } else {
            continue; // an unknown code still gets its element, with no text
        }
        pChild->SetValueText(acText);
    }
}

bool VnReadXmlFields(const VnAttribute& element, const SaveFieldList* pFields)
{
    for (const SaveFieldList* p = pFields; p && p->m_pcName; ++p) {
        const VnAttribute* pChild = element.FindChild(p->m_pcName);
        if (!pChild || !p->m_pcType) return false;
        const char* pcText = pChild->GetValueText().GetCStr();
        if (std::strcmp(p->m_pcType, "u") == 0) {
            if (!VnParseUnsigned(pcText, *static_cast<uint32_t*>(p->m_pValue))) return false;
        } else if (std::strcmp(p->m_pcType, "VnS") == 0) {
            *static_cast<VnString*>(p->m_pValue) = pcText;
        } else if (std::strcmp(p->m_pcType, "i") == 0) {
            if (!VnParseInt(pcText, *static_cast<int32_t*>(p->m_pValue))) return false;
        } else if (std::strcmp(p->m_pcType, "f") == 0) {
            // Not validated: text that is not a number reads as 0.
            float f = 0.0f;
            if (!VnParseFloatC(pcText ? pcText : "", f, nullptr)) f = 0.0f;
            *static_cast<float*>(p->m_pValue) = f;
        } else {
            return false;
        }
    }
    return true;
}
