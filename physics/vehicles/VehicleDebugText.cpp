/*
 * Formats a printf-style message and hands it to the debug overlay as text at a screen position.
 */
#include "physics/vehicles/VehicleDebugText.h"

#include <cstdarg>

#include "core/containers/VnString.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "core/xml/VnCLocale.h"

void VnVehicleScreenText(float fX, float fY, uint32_t uiColour, int iStyle, const char* pcFormat, ...)
{
    // Leaving before va_start spares the formatting when there is no overlay.
    if (!VnSeams::HasOverlay()) return;
    VnString text;
    va_list args;
    va_start(args, pcFormat);
    VnFormatC(text, pcFormat, args);
    va_end(args);
    VnSeams::Overlay().DrawScreenText(uiColour, VnVector4(fX, fY, 0.0f), iStyle, text.GetCStr(), -1);
}
