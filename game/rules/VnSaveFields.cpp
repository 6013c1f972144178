#include "game/rules/VnSaveFields.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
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
// A whole number with only white space after it; blank text is 0. A number is taken when 32 bits hold it
// either way, from -2147483648 to 4294967295, and wraps into the type as a 32-bit reading does ("-1" is
// 4294967295 unsigned, "0xFFFFFFFF" is -1 signed); anything larger is no number: no saved file holds one, so
// a damaged field is refused rather than read as another number ("4294967297" is not 1).
template <class Whole>
bool ParseWhole(const char* pcText, Whole& out)
{
    const char* pc = pcText ? pcText : "";
    if (IsBlank(pc)) {
        out = 0;
        return true;
    }
    char* pcEnd = nullptr;
    errno = 0;
    const long long llValue = std::strtoll(pc, &pcEnd, 0);
    if (pcEnd == pc || !EndsCleanly(pcEnd) || errno == ERANGE) return false;
    if (llValue < -2147483648LL || llValue > 4294967295LL) return false;
    out = static_cast<Whole>(static_cast<uint32_t>(llValue));
    return true;
}
} // namespace

bool VnParseUnsigned(const char* pcText, uint32_t& out) { return ParseWhole(pcText, out); }

bool VnParseInt(const char* pcText, int32_t& out) { return ParseWhole(pcText, out); }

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
