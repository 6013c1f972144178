// Point ramps: definition ramps whose shape is a list of hand-edited points
// (x in [0, 1], kept in ascending x). A piecewise-linear ramp, a Bezier ramp
// over evenly spaced control values, a two-dimensional Bezier ramp that
// samples its curve and interpolates the samples, and a ramp of four-component
// values. Their points are not attributes: they are written into and read
// from the node's XML element as a "VnRampPoints" list of "Point" elements.
#pragma once

#include <cstdint>

#include "core/containers/Vn_TArray.h"
#include "core/maths/VnVector4.h"
#include "core/ramps/VnDefRamp.h"

// Stored sizes kept in the type records: the ramp followed by the point
// list (and the sampled curve of the Bezier 2D ramp).
constexpr uint32_t VN_DEF_RAMP_MULTI_POINT_IMAGE_SIZE = 320;
constexpr uint32_t VN_DEF_RAMP_BEZIER_2D_IMAGE_SIZE = 368;
constexpr uint32_t VN_DEF_RAMP_VECTOR4_IMAGE_SIZE = 344;

// The Bezier ramps' limit on points.
constexpr uint32_t VN_RAMP_BEZIER_MAX_POINTS = 10;

// k! of |k| in 32-bit integers; 0! = 1.
int32_t VnFactorial(int32_t iK);
// The Bernstein polynomial n! / ((n - i)! i!) t^i (1 - t)^(n - i) in single precision.
float VnBernstein(int32_t iN, int32_t iI, float fT);

struct VnRampPoint
{
    float x;
    float y;
};

class VnRampBaseMultiPointBase : public VnDefRamp
{
public:
    VnRampBaseMultiPointBase();

    // --- node operations overridden ---
    // The type record's attributes, then the points
    int WriteAttributes(VnAttribute* pElement, int iMode) override;
    // The type record's attributes, then the points
    int ReadAttributes(VnAttribute* pElement) override;

    // --- point operations ---
    // Adds a point (x in [0, 1]); returns the new count, 0 when refused
    virtual uint32_t AddPoint(float fX, float fY);
    // The last point takes the removed one's place (no sort)
    virtual void RemovePoint(uint32_t uiIndex);
    // x clamped to [0, 1]; ignored when it would pass a neighbour or equals another x
    virtual void SetPointX(uint32_t uiIndex, float fX);
    virtual void SetPointY(uint32_t uiIndex, float fY);
    // SetPointX, SetPointY, then y clamped to [0, 1] when iClampY is 1
    virtual void SetPoint(uint32_t uiIndex, float fX, float fY, int iClampY);
    // SetPoint with the point moved by (dx, dy)
    virtual void MovePoint(uint32_t uiIndex, float fDx, float fDy, int iClampY);
    // Exchange sort by ascending x; 1 when anything moved
    virtual uint8_t SortPoints();
    // A "VnRampPoints" child of the element, one "Point" per point
    virtual void WritePoints(VnAttribute* pElement);
    // Replaces the points by those of every "VnRampPoints" child
    virtual void ReadPoints(VnAttribute* pElement);

    uint32_t GetPointCount() const { return m_aPoints.GetCount(); }
    const VnRampPoint& GetPoint(uint32_t i) const { return m_aPoints[i]; }

protected:
    Vn_TArray<VnRampPoint> m_aPoints{1};
};

class VnDefRampMultiPointLinear : public VnRampBaseMultiPointBase
{
    VN_DECLARE_TYPE(VnDefRampMultiPointLinear)

public:
    VnDefRampMultiPointLinear();
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Linear between the points, the end values outside them.
    float Curve(float fT) override;
};

// The points' y are Bezier control values; their x are spaced evenly.
class VnDefRampMultiPointBezier1D : public VnRampBaseMultiPointBase
{
    VN_DECLARE_TYPE(VnDefRampMultiPointBezier1D)

public:
    VnDefRampMultiPointBezier1D();
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    float Curve(float fT) override;
    // Below the limit: the base AddPoint, then the re-spacing; returns the count.
    uint32_t AddPoint(float fX, float fY) override;
    void RemovePoint(uint32_t uiIndex) override;
    // Nothing: x is fixed by the spacing.
    void SetPointX(uint32_t uiIndex, float fX) override;
    // Moves y only.
    void MovePoint(uint32_t uiIndex, float fDx, float fDy, int iClampY) override;

private:
    // Point i gets x = i / (count - 1); a single point gets 0.
    void Respace();
};

// The points are the control points of a Bezier curve in the plane, sampled
// at fixed parameter steps; the shape interpolates the samples.
class VnDefRampMultiPointBezier2D : public VnRampBaseMultiPointBase
{
    VN_DECLARE_TYPE(VnDefRampMultiPointBezier2D)

public:
    VnDefRampMultiPointBezier2D();
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    float Curve(float fT) override;
    uint32_t AddPoint(float fX, float fY) override;
    void RemovePoint(uint32_t uiIndex) override;
    void SetPointX(uint32_t uiIndex, float fX) override;
    void SetPointY(uint32_t uiIndex, float fY) override;
    void SetPoint(uint32_t uiIndex, float fX, float fY, int iClampY) override;
    void MovePoint(uint32_t uiIndex, float fDx, float fDy, int iClampY) override;
    uint8_t SortPoints() override;

    // The Bernstein weights of every sample for the current point count.
    void BuildWeights();
    // The samples from the weights and the points.
    void ComputeSamples();

    uint32_t GetSampleCount() const { return m_aSamples.GetCount(); }
    const VnRampPoint& GetSample(uint32_t i) const { return m_aSamples[i]; }

private:
    Vn_TArray<VnRampPoint> m_aSamples{1};
    // One row of point-count weights per sample, row after row.
    Vn_TArray<float> m_aWeights{1};
    uint32_t m_uiWeightRowLength = 0;
    float m_fSampleStep = 0.1f;
};

// Positions in [0, 1] with a four-component value each; the shape is the
// fourth component, linear between the positions, over the input as given.
class VnDefRampMultiPointVector4 : public VnDefRamp
{
    VN_DECLARE_TYPE(VnDefRampMultiPointVector4)

public:
    VnDefRampMultiPointVector4();
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int WriteAttributes(VnAttribute* pElement, int iMode) override;
    int ReadAttributes(VnAttribute* pElement) override;
    float Curve(float fT) override;
    // The same as Curve: no input range, offset, scale, inversion, wrapping or output range.
    float Evaluate(float fX, uint8_t uiInputNormalised, uint8_t uiOutputNormalised) override;

    // Adds a value at a position in [0, 1]; returns the new count, 0 when refused.
    uint32_t AddPoint(float fPosition, const VnVector4& value);
    void WritePoints(VnAttribute* pElement);
    void ReadPoints(VnAttribute* pElement);

    uint32_t GetPointCount() const { return m_aPositions.GetCount(); }
    float GetPosition(uint32_t i) const { return m_aPositions[i]; }
    const VnVector4& GetValue(uint32_t i) const { return m_aValues[i]; }

private:
    Vn_TArray<float> m_aPositions{1};
    Vn_TArray<VnVector4> m_aValues{1};
};
