// Near-comparisons of the engine's vectors and matrices, element by element, and a row vector times a matrix
// written out here, so that a test does not check the engine with its own product; the matrices and boxes that
// tests place things with.
#pragma once

#include <cmath>

#include "core/maths/VnAabb.h"
#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"

// Each of the four elements within fTol of the expected one.
void ExpectVecNear(const VnVector4& actual, const VnVector4& expected, float fTol = 1e-5f);
// Each of the sixteen elements within fTol of the expected one.
void ExpectMatNear(const VnMatrix44& actual, const VnMatrix44& expected, float fTol = 1e-5f);
// The identity turned into a move to (x, y, z): where a test puts a body, a node or a camera.
inline VnMatrix44 VnTestTranslation(float x, float y, float z)
{
    VnMatrix44 m;
    m.SetTranslation(x, y, z);
    return m;
}
// Every one of the sixteen elements a finite number.
inline bool VnTestAllFinite(const VnMatrix44& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m.At(r, c))) return false;
    return true;
}
// The box from corner (x0, y0, z0) to corner (x1, y1, z1).
inline VnAabb VnTestBox(float x0, float y0, float z0, float x1, float y1, float z1)
{
    VnAabb b;
    b.Set(VnVector4(x0, y0, z0), VnVector4(x1, y1, z1));
    return b;
}
// The row vector p (all four components) times m.
VnVector4 VnTestApplyMatrix(const VnMatrix44& m, const VnVector4& p);
