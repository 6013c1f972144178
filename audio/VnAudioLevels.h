// Linear volume and pan turned into the sound device's units.
#pragma once

#include <cstdint>

// Attenuation in hundredths of a decibel: 2000 x log10(|volume|) truncated,
// -10000 for silence and below. Volumes above 1 give positive values.
int32_t LinearToDecibels(float fVolume);
// The device's pan (-10000 left .. 10000 right) of a pan of -1 .. 1: the far
// channel is attenuated by 2000 x log10(1 - |pan|).
int32_t PanToDecibels(float fPan);
