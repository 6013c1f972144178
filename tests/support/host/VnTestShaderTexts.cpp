/*
 * Fills in a compile request for one stage: text and profile are taken as given, while the entry
 * point and the macro that hides the other stage follow from the stage.
 */
#include "tests/support/host/VnTestShaderTexts.h"

namespace VnShaderTest
{
VnGpuShaderSource Source(VnGpuShaderStage eStage, const std::string& sText, const char* pszProfile)
{
    VnGpuShaderSource Result;
    Result.m_eStage = eStage;
    Result.m_sText = sText;
    Result.m_sProfile = pszProfile;
    if (eStage == VnGpuShaderStage::Vertex) {
        Result.m_sEntry = "VS_main";
        Result.m_Macros = {{"NO_PS", ""}};
    } else {
        // Any stage other than Vertex lands here and is set up as a pixel shader.
        Result.m_sEntry = "PS_main";
        Result.m_Macros = {{"NO_VS", ""}};
    }
    return Result;
}
} // namespace VnShaderTest
