// An actor's planned path (VnActorPath): the way points from its position to
// a goal, a smoothed spline through them, and the position on that spline as
// a fraction of its length. Planning (VnSgActorNode::PlanPathTo) asks the
// navigation mesh under the actor for a path costed by clearance, thins long
// segments and falls back to a straight line when the line is free or the
// mesh finds nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "anim/VnSplineCurve.h"
#include "anim/VnSplineNodes.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"

class VnResNavMesh;

class VnActorPath
{
public:
    VnActorPath();
    ~VnActorPath();
    VnActorPath(const VnActorPath&) = delete;
    VnActorPath& operator=(const VnActorPath&) = delete;

    // A spline with more than three control points is being followed.
    bool HasPath() const;
    // No way points and no spline followed, at the fraction 0.
    void Clear()
    {
        m_aPoints.clear();
        m_pSpline = nullptr;
        m_fFraction = 0.0f;
    }
    // Follow an outside spline (a patrol route) from the fraction.
    void Start(VnSgSplineNode* pSpline, float fFraction);
    // The four points become the way points (w 0) and the path follows the
    // spline rebuilt through them from its beginning; not a straight line.
    void SetFromPoints(const VnVector4 (&aPoints)[4]);
    // The embedded spline rebuilt from the way points (open, tangents smoothed three times more).
    void BuildSpline();
    void SetFraction(float fFraction);
    // Moves on by a distance; past the end a looping spline starts again, an open one stays at 1.
    void Advance(float fDistance);
    const VnSplineSample& RefreshSample();
    // The first sample at or after the fraction ahead of P and far enough away (see the planner's callers).
    const VnSplineSample& GetLookAheadPoint(const VnVector4& position, float fAlign, float fMin, float fMax);
    float GetRemainingDistance() const;
    bool IsAtSample(const VnVector4& position) const;
    // Two parallel rays 0.4 m up, width apart, meet nothing; a vertical line counts as free.
    static bool IsLineFree(const VnVector4& start, const VnVector4& end, float fWidth);
    // The search's cost of leaving a cell across one edge: its centroid distance
    // times 1 + (4 (0.4 - clearance) / 0.4)^2 within 0.4 m of a wall, plus 2 on flagged ground.
    static float ClearanceCost(const VnResNavMesh* pMesh, int32_t iCell, int iSlot, uint32_t uiSurfaceMask);
    // The followed sample's frame at scale 2 and the spline drawn by itself (once the sample is past the start),
    // then the way points joined in magenta.
    void DebugRender() const;
    // Only the sample's frame and the spline (the path-find-to view draws the way points its own way).
    void DebugRenderSample() const;

    std::vector<VnVector4> m_aPoints;
    int32_t m_iSecondIndex = 0;
    VnSgSplineNode* m_pSpline = nullptr; // the embedded one, or an outside one (counted below)
    float m_fFraction = 0.0f;
    float m_fMaxSegmentLength = 2.0f;
    uint32_t m_uiStraight = 0;
    VnSplineSample m_sample;
    VnTNodeRef<VnSgSplineNode> m_embedded;

private:
    VnTNodeRef<VnSgSplineNode> m_outside;
};
