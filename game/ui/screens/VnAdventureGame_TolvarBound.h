// Hit areas of the screens' controls: circles, rectangles and 14-point
// polygons, tested in coordinates relative to the control's position.
#pragma once

#include <cstdint>

class VnAdventureGame_TolvarBound
{
public:
    virtual ~VnAdventureGame_TolvarBound() = default;
    virtual void SetSize(float fValue) { m_fSize = fValue; }
    virtual float GetSize() const { return m_fSize; }
    virtual int HitTest(float fX, float fY) const = 0;

protected:
    float m_fSize = 0.0f;
};

class VnAdventureGame_TolvarBoundCircle : public VnAdventureGame_TolvarBound
{
public:
    explicit VnAdventureGame_TolvarBoundCircle(float fRadius = 0.0f) { m_fSize = fRadius; }
    int HitTest(float fX, float fY) const override;
};

class VnAdventureGame_TolvarBoundRect : public VnAdventureGame_TolvarBound
{
public:
    VnAdventureGame_TolvarBoundRect(float fHalfWidth = 0.0f, float fHalfHeight = 0.0f) : m_fHalfHeight(fHalfHeight)
    {
        m_fSize = fHalfWidth;
    }
    int HitTest(float fX, float fY) const override;
    void SetHalfHeight(float f) { m_fHalfHeight = f; }
    float GetHalfHeight() const { return m_fHalfHeight; }

private:
    float m_fHalfHeight;
};

struct VnBoundPoint
{
    float x, y;
};

class VnAdventureGame_TolvarBoundPoly : public VnAdventureGame_TolvarBound
{
public:
    static constexpr int POINT_COUNT = 14;
    // Copies the 14 points.
    explicit VnAdventureGame_TolvarBoundPoly(const VnBoundPoint* pPoints) { SetPoints(pPoints); }
    void SetSize(float) override { m_fSize = 0.0f; }
    // The width: the largest point x minus the smallest.
    float GetSize() const override;
    virtual float GetWidth() const { return GetSize(); }
    // Crossing count of the segment from left of the polygon to the point: odd is inside.
    int HitTest(float fX, float fY) const override;
    float GetMinX() const;
    void SetPoints(const VnBoundPoint* pPoints);
    const VnBoundPoint* GetPoints() const { return m_aPoints; }

private:
    int m_iCount = POINT_COUNT;
    VnBoundPoint m_aPoints[POINT_COUNT] = {};
};
