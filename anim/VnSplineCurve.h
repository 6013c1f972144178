// Spline curves: one evaluable curve through an ordered list of control
// points, in four kinds. Linear joins the points with straight segments;
// Rounded is a cubic Hermite curve whose point tangents split the angle
// between the neighbouring segments; Smoothed refines those tangents with
// three smoothing passes; TimeStepped is parameterised by a time per segment
// and scales its tangents to the speed change at each point. Segment lengths
// (or times) weight the Hermite tangents so that the parameter runs evenly.
// A curve is evaluated at a fraction of its total length (or time).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnQuaternion.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"

class VnSgTransformNode;

// VnSplineType
enum VnSplineType : uint32_t
{
    VN_SPLINE_LINEAR = 0,
    VN_SPLINE_ROUNDED = 1,
    VN_SPLINE_SMOOTHED = 2,
    VN_SPLINE_TIME_STEPPED = 3,
};

// Sample flag: also fill the frame and the fields of view.
inline constexpr uint32_t VN_SPLINE_SAMPLE_FRAME = 2;

struct VnSplinePoint
{
    VnVector4 m_vPosition{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vTangent{0.0f, 0.0f, 0.0f, 0.0f};
    float m_fSegmentLength = 0.0f; // to the next point (a time for TimeStepped)
    float m_fStart = 0.0f;         // the segments before this point, summed in order (the scans' sums)
    VnMatrix44 m_frame = VnMatrix44::MakeIdentity();
    float m_fFovX = 60.0f;
    float m_fFovY = 60.0f;
    // The frame's rotation, kept so that sampling does not convert it again.
    VnQuaternion m_qFrame = VnQuaternion::MakeIdentity();
};

struct VnSplineSample
{
    VnMatrix44 m_frame = VnMatrix44::MakeIdentity();
    float m_fFovX = 60.0f;
    float m_fFovY = 60.0f;
    VnVector4 m_vPosition{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vDirection{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vThird{0.0f, 0.0f, 0.0f, 0.0f}; // not written by the curve
    uint32_t m_uiSegment = 0;
    uint32_t m_uiValid = 0;
};

// The cubic Hermite point: (u^3, u^2, u, 1) x basis x (p0, p1, v0, v1).
VnVector4 VnHermitePoint(const VnVector4& p0, const VnVector4& v0, const VnVector4& p1, const VnVector4& v1, float u);

class VnSplineCurve
{
public:
    VnSplineCurve() = default;
    virtual ~VnSplineCurve();
    VnSplineCurve(const VnSplineCurve&) = delete;
    VnSplineCurve& operator=(const VnSplineCurve&) = delete;

    // A curve of the kind (null for an unknown kind).
    static std::unique_ptr<VnSplineCurve> Create(uint32_t uiType);

    // --- the kind's operations ---
    virtual uint32_t GetType() const = 0;
    // Appends a point: a distance-weighted point, or a timed one for
    // TimeStepped. pElement (the way point, or null) gives the point's frame
    // (its local matrix) and, with it, its fields of view. 1 when added, 0 when
    // the point lies within 1e-6 of the previous one.
    virtual int AddPoint(const VnVector4& position, VnSgTransformNode* pElement, float fTime, float fFovX = 60.0f,
                         float fFovY = 60.0f);
    // The position at fraction t and the segment it lies on.
    virtual VnVector4 PointAt(float t, uint32_t& uiSegment) const = 0;
    // The interpolated orientation at fraction t (a unit quaternion).
    virtual VnQuaternion OrientationAt(float t, uint32_t& uiSegment) const;
    // The refinement the owner runs after Rebuild: none for Linear and
    // Rounded, three smoothing passes for Smoothed, and three smoothing passes
    // each followed by the speed correction for TimeStepped.
    virtual void Refine() {}

    // --- building ---
    // Room for n points, no points, marker 0 (before the points are added).
    void Reset(uint32_t uiCapacity);
    int AddDistancePoint(const VnVector4& position, VnSgTransformNode* pElement, float fFovX, float fFovY);
    int AddTimedPoint(const VnVector4& position, VnSgTransformNode* pElement, float fTime, float fFovX, float fFovY);
    // Stores the closed flag and the first tangents (3 points or more).
    void Rebuild(bool bClosed);
    // One smoothing pass (3 points or more).
    void ComputeTangents();
    // The TimeStepped speed correction (3 points or more).
    void ConstrainTangents();
    VnVector4 GetStartVelocity(uint32_t i) const;
    VnVector4 GetEndVelocity(uint32_t i) const;

    // --- evaluation ---
    // The segment index and the local parameter of fraction t.
    void FindSegment(float t, uint32_t& uiSegment, float& u) const;
    // Where a scan along the segments stopped: the segment reached and the
    // distance summed before it, in the order a scan from the start sums.
    struct ScanMark
    {
        uint32_t m_uiSegment = 0;
        float m_fSum = 0.0f;
    };
    // FindSegment, going on from an earlier scan's mark when the distance lies
    // past it (the same sums, so the same answer); the mark reached is left in mark.
    void FindSegmentFrom(float t, ScanMark& mark, uint32_t& uiSegment, float& u) const;
    // The point of the curve's kind at t (PointAt), with its local parameter
    // and the fraction used (a closed cubic curve wraps it).
    VnVector4 PointFrom(float t, ScanMark& mark, uint32_t& uiSegment, float& u, float& fUsed) const;
    // The point at parameter u of segment i (straight for bLinear, else the segment's Hermite curve).
    VnVector4 PointOnSegment(uint32_t i, float u, bool bLinear) const;
    VnVector4 LinearPointAt(float t, uint32_t& uiSegment) const;
    VnVector4 CubicPointAt(float t, uint32_t& uiSegment) const;
    void Sample(VnSplineSample& out, float t, uint32_t uiFlags) const;
    // The position and direction that Sample gives at t, without the rest of
    // the sample (a walk along the curve tests these alone). False, and
    // nothing written, for two points or fewer.
    bool SamplePoint(float t, VnVector4& position, VnVector4& direction) const;
    float FractionToDistance(float t) const { return m_fTotal * t; }
    float DistanceToFraction(float d) const;
    // The points, the curve and a marker riding along it, through the debug-drawing seams.
    void DebugDraw(uint32_t uiColour);

    // --- fields ---
    uint32_t GetCount() const { return m_uiCount; }
    float GetTotal() const { return m_fTotal; }
    bool IsClosed() const { return m_bClosed; }
    const VnSplinePoint& GetPoint(uint32_t i) const { return m_aPoints[i]; }
    VnSplinePoint& GetPointForEdit(uint32_t i) { return m_aPoints[i]; }
    VnNodeBase* GetLastElement() const { return m_lastElement.Get(); }
    float GetMarker() const { return m_fMarker; }
    float* GetMarkerAddress() { return &m_fMarker; }
    uint32_t GetDebugSteps() const { return m_uiDebugSteps; }
    void SetDebugSteps(uint32_t ui) { m_uiDebugSteps = ui; }

protected:
    // The point after i (the first after the last) and the one before.
    uint32_t Next(uint32_t i) const { return i + 1 < m_uiCount ? i + 1 : 0; }
    uint32_t Prev(uint32_t i) const { return i > 0 ? i - 1 : m_uiCount - 1; }
    // One new tangent of a smoothing pass.
    VnVector4 Blend(uint32_t i, uint32_t a, uint32_t b) const;
    // Sample's position and direction for more than two points, with the
    // point's segment, its local parameter and the fraction used.
    void PointAndDirection(float t, VnVector4& position, VnVector4& direction, uint32_t& uiSegment, float& fPointU,
                           float& fUsed) const;
    // The orientation between point i and the next at the local parameter u.
    VnQuaternion OrientationOnSegment(uint32_t i, float u) const;

    VnNodeRef m_lastElement;
    std::vector<VnSplinePoint> m_aPoints;
    float m_fTotal = 0.0f;
    uint32_t m_uiCount = 0;
    float m_fMarker = 0.0f;
    bool m_bClosed = false;
    uint32_t m_uiDebugSteps = 0;
};

class VnSplineCurveLinear : public VnSplineCurve
{
public:
    uint32_t GetType() const override { return VN_SPLINE_LINEAR; }
    VnVector4 PointAt(float t, uint32_t& uiSegment) const override { return LinearPointAt(t, uiSegment); }
};

class VnSplineCurveRounded : public VnSplineCurve
{
public:
    uint32_t GetType() const override { return VN_SPLINE_ROUNDED; }
    VnVector4 PointAt(float t, uint32_t& uiSegment) const override { return CubicPointAt(t, uiSegment); }
};

class VnSplineCurveSmoothed : public VnSplineCurveRounded
{
public:
    uint32_t GetType() const override { return VN_SPLINE_SMOOTHED; }
    void Refine() override;
};

class VnSplineCurveTimeStepped : public VnSplineCurveRounded
{
public:
    uint32_t GetType() const override { return VN_SPLINE_TIME_STEPPED; }
    int AddPoint(const VnVector4& position, VnSgTransformNode* pElement, float fTime, float fFovX = 60.0f,
                 float fFovY = 60.0f) override
    {
        return AddTimedPoint(position, pElement, fTime, fFovX, fFovY);
    }
    void Refine() override;
};
