/*
 * Passes both requests on to the material seam and turns its refusal into an empty string, which
 * is the caller's only sign of failure.
 */
#include "core/seams/VnShaderServices.h"

#include "core/seams/VnMaterialServices.h"
#include "core/seams/VnSeams.h"

VnString VnShaderServices::GenerateShaderSource(uint32_t uiKind, uint32_t uiVariant, uint32_t uiNumber,
                                                VnShaderProgram* pProgram)
{
    VnString text;
    if (!VnSeams::Materials().GenerateShaderSource(uiKind, uiVariant, uiNumber, pProgram, text)) return VnString();
    return text;
}

VnString VnShaderServices::MakeShaderFileName(const uint32_t (&auiKey)[8])
{
    char acName[512];
    // GetGraphicsQuality is virtual, so a provider overriding only that still affects this name.
    if (!VnSeams::Materials().MakeShaderCacheFileName(auiKey, GetGraphicsQuality(), acName, sizeof acName))
        return VnString();
    return VnString(acName);
}
