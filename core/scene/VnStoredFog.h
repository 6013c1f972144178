// The fog and scattering records as binary node files store them: eight and
// sixteen little-endian floats from an offset. The caller checks the range.
#pragma once

#include <cstdint>

#include "core/scene/VnFogSettings.h"

class VnStoredImage;

VnFogSettings VnReadStoredFog(const VnStoredImage& image, uint32_t uiAt);
// The fourth floats of the two scatter vectors are not read: they are 0, as
// every copy of the settings makes them.
VnAtmosScatterSettings VnReadStoredScatter(const VnStoredImage& image, uint32_t uiAt);
