/*
 * Fills settings structs from a stored image: each reader takes four scalars from the first 16
 * bytes of its record, then one vector from each 16-byte slot after them.
 */
#include "core/scene/VnStoredFog.h"

#include <initializer_list>

#include "core/object/VnStoredImage.h"

namespace
{
// Consecutive floats from uiAt, in the order given.
void ReadFloats(const VnStoredImage& image, uint32_t uiAt, std::initializer_list<float*> fields)
{
    for (float* pf : fields) {
        *pf = image.F32(uiAt);
        uiAt += 4;
    }
}

VnVector4 StoredVector(const VnStoredImage& image, uint32_t uiAt, bool bWithW)
{
    return VnVector4(image.F32(uiAt), image.F32(uiAt + 4), image.F32(uiAt + 8), bWithW ? image.F32(uiAt + 12) : 0.0f);
}
} // namespace

VnFogSettings VnReadStoredFog(const VnStoredImage& image, uint32_t uiAt)
{
    VnFogSettings fog;
    // The order of the pointers is the stored order, at uiAt + 0, 4, 8 and 12, so the colour
    // starts at uiAt + 16.
    ReadFloats(image, uiAt, {&fog.FogNear, &fog.FogFar, &fog.FogMin, &fog.FogMax});
    fog.FogColour = StoredVector(image, uiAt + 16, true);
    return fog;
}

VnAtmosScatterSettings VnReadStoredScatter(const VnStoredImage& image, uint32_t uiAt)
{
    VnAtmosScatterSettings scatter;
    ReadFloats(image, uiAt,
               {&scatter.RaylieghHeight, &scatter.MieHeight, &scatter.SunIntensity, &scatter.DepthMultiplier});
    // Slots stay 16 bytes apart although 12 are read: bytes 28 to 31 and 44 to 47 are stepped
    // over.
    scatter.RaylieghScatter = StoredVector(image, uiAt + 16, false);
    scatter.MieScatter = StoredVector(image, uiAt + 32, false);
    scatter.MieScatterParams = StoredVector(image, uiAt + 48, true);
    return scatter;
}
