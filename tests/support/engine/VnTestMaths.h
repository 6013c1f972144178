// Near-comparisons of the engine's vectors and matrices, element by element.
#pragma once

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"

// Each of the four elements within fTol of the expected one.
void ExpectVecNear(const VnVector4& actual, const VnVector4& expected, float fTol = 1e-5f);
// Each of the sixteen elements within fTol of the expected one.
void ExpectMatNear(const VnMatrix44& actual, const VnMatrix44& expected, float fTol = 1e-5f);
