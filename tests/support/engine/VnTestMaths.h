// Near-comparisons of the engine's vectors and matrices, element by element, and a row vector times a matrix
// written out here, so that a test does not check the engine with its own product.
#pragma once

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"

// Each of the four elements within fTol of the expected one.
void ExpectVecNear(const VnVector4& actual, const VnVector4& expected, float fTol = 1e-5f);
// Each of the sixteen elements within fTol of the expected one.
void ExpectMatNear(const VnMatrix44& actual, const VnMatrix44& expected, float fTol = 1e-5f);
// The row vector p (all four components) times m.
VnVector4 VnTestApplyMatrix(const VnMatrix44& m, const VnVector4& p);
