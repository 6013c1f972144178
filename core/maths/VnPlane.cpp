/*
 * Clips a segment against a plane by the signed distances of its ends.
 */
#include "core/maths/VnPlane.h"

int VnPlane::ClipSegment(const VnVector4& start, const VnVector4& end, VnVector4& crossing, const VnVector4& plane)
{
    const float fStart = Distance(plane, start);
    const float fEnd = Distance(plane, end);
    int iResult = 0;
    if (fStart >= 0.0f) iResult |= START_INSIDE;
    if (fEnd >= 0.0f) iResult |= END_INSIDE;
    if (iResult == START_INSIDE || iResult == END_INSIDE) {
        // The two distances have opposite signs, so their difference is not 0.
        const float fT = fStart / (fStart - fEnd);
        crossing.Set(start.x + (end.x - start.x) * fT, start.y + (end.y - start.y) * fT,
                     start.z + (end.z - start.z) * fT, 0.0f);
    }
    return iResult;
}
