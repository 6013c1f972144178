/*
 * Evaluates ramps defined by stored points, and reads and writes those points as child elements.
 * The scalar ramps share one point list, which lookups expect in ascending x, and differ in how
 * Curve uses it: straight segments, a Bernstein sum over y, or a search through samples of a
 * two-dimensional curve. That last ramp keeps derived state: weights follow the point count and
 * samples follow weights and points, so its edits end in ComputeSamples, after BuildWeights when
 * points are added or removed. The four-component ramp keeps positions and values in parallel
 * arrays and bypasses the usual Evaluate steps.
 */
#include "core/ramps/VnDefRampMultiPoint.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"
#include "core/xml/VnCLocale.h"

namespace
{
constexpr const char* kPointsTag = "VnRampPoints";
constexpr const char* kPointTag = "Point";

bool IsUnit(float f) { return f >= 0.0f && f <= 1.0f; } // false for NaN

bool IsNamed(const VnAttribute* pElement, const char* pcName)
{
    return std::strcmp(pElement->GetName().GetCStr(), pcName) == 0;
}

const char* NodeNameOf(const VnNodeBase* pNode) { return pNode->GetNameOrNoName(); }
} // namespace

// The sign is dropped, and 0 and 1 give 1 because the loop does not run. 12! = 479001600 is the
// last factorial that fits in int32_t, so the argument must stay within -12 to 12.
int32_t VnFactorial(int32_t iK)
{
    int32_t iAbs = iK < 0 ? -iK : iK;
    int32_t iResult = 1;
    for (; iAbs > 1; --iAbs) iResult *= iAbs;
    return iResult;
}

// Computes C(n, i) * t^i * (1 - t)^(n - i) and needs 0 <= i <= n. For n = 3, i = 1 and t = 0.5 the
// binomial is 6 / (2 * 1) = 3, and 3 * 0.5 * 0.25 = 0.375.
float VnBernstein(int32_t iN, int32_t iI, float fT)
{
    const float fBinomial = static_cast<float>(VnFactorial(iN)) /
                            (static_cast<float>(VnFactorial(iN - iI)) * static_cast<float>(VnFactorial(iI)));
    float fPowT = 1.0f;
    for (int32_t k = 0; k < iI; ++k) fPowT *= fT;
    float fPowU = 1.0f;
    for (int32_t k = 0; k < iN - iI; ++k) fPowU *= 1.0f - fT;
    return fBinomial * fPowT * fPowU;
}

// --- VnRampBaseMultiPointBase ---

VnRampBaseMultiPointBase::VnRampBaseMultiPointBase()
{
    m_pcKindName = "VnRampBaseMultiPointBase";
    m_uiValueKind = VN_RAMP_VALUE_POINTS;
}

// Returns 0 when x is NaN or outside 0 to 1, otherwise the new count. The point is appended and
// then sorted into place, so indices held by a caller may refer to other points afterwards.
uint32_t VnRampBaseMultiPointBase::AddPoint(float fX, float fY)
{
    if (!IsUnit(fX)) return 0;
    const uint32_t uiCount = m_aPoints.GetCount();
    if (uiCount >= 2) {
        // Two points never share an x: a repeated x goes halfway to the next point.
        for (uint32_t i = 0; i + 1 < uiCount; ++i) {
            if (m_aPoints[i].x == fX) {
                fX = (fX + m_aPoints[i + 1].x) * 0.5f;
                break;
            }
        }
    }
    m_aPoints.Add(VnRampPoint{fX, fY});
    SortPoints();
    return m_aPoints.GetCount();
}

void VnRampBaseMultiPointBase::RemovePoint(uint32_t uiIndex)
{
    const uint32_t uiCount = m_aPoints.GetCount();
    // This also catches an empty list, where uiCount - 1 below would wrap round to the largest
    // uint32_t.
    if (uiIndex >= uiCount) return;
    if (uiIndex != uiCount - 1) m_aPoints[uiIndex] = m_aPoints[uiCount - 1];
    m_aPoints.SetSize(uiCount - 1);
}

// A move that would meet or pass another point is refused whole, not stopped at the neighbour.
// With x at 0, 0.4 and 1, setting index 1 to 1.2 clamps to 1, finds that x taken and leaves 0.4 in
// place.
void VnRampBaseMultiPointBase::SetPointX(uint32_t uiIndex, float fX)
{
    const uint32_t uiCount = m_aPoints.GetCount();
    if (uiIndex >= uiCount) return;
    if (fX < 0.0f) fX = 0.0f;
    if (fX > 1.0f) fX = 1.0f;
    if (!IsUnit(fX)) return; // NaN
    for (uint32_t i = 0; i < uiCount; ++i) {
        if (i != uiIndex && m_aPoints[i].x == fX) return;
    }
    if (uiCount > 1) {
        // The order stays ascending: x may not pass a neighbour.
        if (uiIndex > 0 && fX < m_aPoints[uiIndex - 1].x) return;
        if (uiIndex + 1 < uiCount && fX > m_aPoints[uiIndex + 1].x) return;
    }
    m_aPoints[uiIndex].x = fX;
}

void VnRampBaseMultiPointBase::SetPointY(uint32_t uiIndex, float fY)
{
    if (uiIndex < m_aPoints.GetCount()) m_aPoints[uiIndex].y = fY;
}

// The two coordinates are independent: when x is refused, y still changes. The clamp works on the
// stored y and only for iClampY exactly 1.
void VnRampBaseMultiPointBase::SetPoint(uint32_t uiIndex, float fX, float fY, int iClampY)
{
    if (uiIndex >= m_aPoints.GetCount()) return;
    SetPointX(uiIndex, fX);
    SetPointY(uiIndex, fY);
    if (iClampY == 1) {
        float& fStored = m_aPoints[uiIndex].y;
        if (fStored < 0.0f) fStored = 0.0f;
        if (fStored > 1.0f) fStored = 1.0f;
    }
}

void VnRampBaseMultiPointBase::MovePoint(uint32_t uiIndex, float fDx, float fDy, int iClampY)
{
    if (uiIndex >= m_aPoints.GetCount()) return;
    const VnRampPoint point = m_aPoints[uiIndex];
    SetPoint(uiIndex, point.x + fDx, point.y + fDy, iClampY);
}

// Exchange sort on x that moves whole points, so each y stays with its x. The result tells whether
// anything was swapped; the Bezier 2D version uses it to skip recomputing samples.
uint8_t VnRampBaseMultiPointBase::SortPoints()
{
    uint8_t uiSwapped = 0;
    const uint32_t uiCount = m_aPoints.GetCount();
    for (uint32_t i = 0; i < uiCount; ++i) {
        for (uint32_t j = i + 1; j < uiCount; ++j) {
            if (m_aPoints[j].x < m_aPoints[i].x) {
                const VnRampPoint swap = m_aPoints[i];
                m_aPoints[i] = m_aPoints[j];
                m_aPoints[j] = swap;
                uiSwapped = 1;
            }
        }
    }
    return uiSwapped;
}

void VnRampBaseMultiPointBase::WritePoints(VnAttribute* pElement)
{
    if (!pElement) return;
    VnAttribute* pList = pElement->AddElement(kPointsTag);
    for (const VnRampPoint& point : m_aPoints) {
        VnString text;
        // %f keeps six decimals, so a point reads back rounded: 0.12345678 is written as 0.123457.
        VnFormatCArgs(text, "%f %f", static_cast<double>(point.x), static_cast<double>(point.y));
        pList->AddElement(kPointTag)->SetValueText(text);
    }
}

// The points are emptied for each list element found, so with several of them the last one
// decides; with none, the present points stay.
void VnRampBaseMultiPointBase::ReadPoints(VnAttribute* pElement)
{
    if (!pElement) return;
    for (uint32_t i = 0; i < pElement->GetChildCount(); ++i) {
        const VnAttribute* pList = pElement->GetChild(i);
        if (!IsNamed(pList, kPointsTag)) continue;
        m_aPoints.RemoveAll();
        // Bezier 2D samples follow the points: an emptied list leaves none.
        RemovePoint(0);
        for (uint32_t j = 0; j < pList->GetChildCount(); ++j) {
            const VnAttribute* pPoint = pList->GetChild(j);
            if (!IsNamed(pPoint, kPointTag)) continue;
            const char* pcText = pPoint->GetValueText().GetCStr();
            float afPoint[2] = {0.0f, 0.0f};
            if (!VnAttributeTypeRegistry::ParseText(pcText, afPoint, VN_ATTR_VECTOR2)) {
                VnLog("Ramp \"%s\": point \"%s\" is not two numbers; it is left out.", NodeNameOf(this), pcText);
                continue;
            }
            // The count is compared because the return value does not mark a refusal in every
            // class: the base AddPoint returns 0, while the Bezier ones return the current count.
            const uint32_t uiBefore = m_aPoints.GetCount();
            AddPoint(afPoint[0], afPoint[1]);
            if (m_aPoints.GetCount() == uiBefore) {
                VnLog("Ramp \"%s\": point \"%s\" cannot be added (x outside 0 to 1, or the ramp is full); it is "
                      "left out.",
                      NodeNameOf(this), pcText);
            }
        }
    }
}

int VnRampBaseMultiPointBase::WriteAttributes(VnAttribute* pElement, int iMode)
{
    const int iResult = VnDefRamp::WriteAttributes(pElement, iMode);
    WritePoints(pElement);
    return iResult;
}

int VnRampBaseMultiPointBase::ReadAttributes(VnAttribute* pElement)
{
    const int iResult = VnDefRamp::ReadAttributes(pElement);
    ReadPoints(pElement);
    return iResult;
}

// --- VnDefRampMultiPointLinear ---

VnDefRampMultiPointLinear::VnDefRampMultiPointLinear() { m_pcKindName = "VnDefRampMultiPointLinear"; }

void VnDefRampMultiPointLinear::DeclareAttributes(VnAttribute*, VnEditorMenu*) { DeclareIcon(ms_pTypeRecord); }

// Beyond the outermost points their y is held, so an input that WrapInput leaves outside [0, 1] is
// not extrapolated.
float VnDefRampMultiPointLinear::Curve(float fT)
{
    const uint32_t uiCount = m_aPoints.GetCount();
    if (uiCount == 0) return 0.0f;
    const VnRampPoint* p = m_aPoints.GetData();
    if (uiCount == 1) return p[0].y;
    const float fW = WrapInput(fT);
    if (fW <= p[0].x) return p[0].y;
    if (fW >= p[uiCount - 1].x) return p[uiCount - 1].y;
    for (uint32_t i = 0; i + 1 < uiCount; ++i) {
        if (p[i].x <= fW && fW <= p[i + 1].x) {
            // Between (0.2, 1) and (0.6, 3), fW = 0.3 gives fU = 0.25 and the result 0.75 * 1 +
            // 0.25 * 3 = 1.5.
            const float fU = (fW - p[i].x) / (p[i + 1].x - p[i].x);
            return (1.0f - fU) * p[i].y + fU * p[i + 1].y;
        }
    }
    return 0.0f;
}

// --- VnDefRampMultiPointBezier1D ---

VnDefRampMultiPointBezier1D::VnDefRampMultiPointBezier1D() { m_pcKindName = "VnDefRampMultiPointBezier1D"; }

void VnDefRampMultiPointBezier1D::DeclareAttributes(VnAttribute*, VnEditorMenu*) { DeclareIcon(ms_pTypeRecord); }

// Sums the y values under Bernstein weights and leaves x out, which relies on the even spacing
// from Respace: it makes the curve parameter equal to x. With y = 0, 1, 0 and fW = 0.5, the
// weights 0.25, 0.5, 0.25 give 0.5, so the curve need not pass through inner points.
float VnDefRampMultiPointBezier1D::Curve(float fT)
{
    const uint32_t uiCount = m_aPoints.GetCount();
    if (uiCount == 0) return 0.0f;
    if (uiCount == 1) return m_aPoints[0].y;
    const float fW = WrapInput(fT);
    const int32_t iDegree = static_cast<int32_t>(uiCount) - 1;
    float fSum = 0.0f;
    for (uint32_t i = 0; i < uiCount; ++i) {
        fSum += VnBernstein(iDegree, static_cast<int32_t>(i), fW) * m_aPoints[i].y;
    }
    return fSum;
}

// A point's x becomes its index over the last index: four points get 0, 1/3, 2/3 and 1. A lone
// point gets 0, since the formula would divide 0 by 0.
void VnDefRampMultiPointBezier1D::Respace()
{
    const uint32_t uiCount = m_aPoints.GetCount();
    for (uint32_t i = 0; i < uiCount; ++i) {
        m_aPoints[i].x = (uiCount == 1) ? 0.0f : static_cast<float>(i) / static_cast<float>(uiCount - 1);
    }
}

uint32_t VnDefRampMultiPointBezier1D::AddPoint(float fX, float fY)
{
    if (m_aPoints.GetCount() < VN_RAMP_BEZIER_MAX_POINTS) {
        VnRampBaseMultiPointBase::AddPoint(fX, fY);
        Respace();
    }
    return m_aPoints.GetCount();
}

void VnDefRampMultiPointBezier1D::RemovePoint(uint32_t uiIndex)
{
    VnRampBaseMultiPointBase::RemovePoint(uiIndex);
    Respace();
}

// In this ramp x follows from the index alone, so a request to set it is dropped.
void VnDefRampMultiPointBezier1D::SetPointX(uint32_t, float) {}

void VnDefRampMultiPointBezier1D::MovePoint(uint32_t uiIndex, float, float fDy, int iClampY)
{
    if (uiIndex >= m_aPoints.GetCount()) return;
    const VnRampPoint point = m_aPoints[uiIndex];
    SetPoint(uiIndex, point.x, point.y + fDy, iClampY);
}

// --- VnDefRampMultiPointBezier2D ---

VnDefRampMultiPointBezier2D::VnDefRampMultiPointBezier2D() { m_pcKindName = "VnDefRampMultiPointBezier2D"; }

void VnDefRampMultiPointBezier2D::DeclareAttributes(VnAttribute*, VnEditorMenu*) { DeclareIcon(ms_pTypeRecord); }

// Fills one row per sample with the Bernstein weight of each point at that sample's parameter. The
// weights depend on the point count and the step, not on where the points are, so a moved point
// needs only ComputeSamples. The samples are sized here but not calculated, so ComputeSamples has
// to follow.
void VnDefRampMultiPointBezier2D::BuildWeights()
{
    m_aWeights.RemoveAll();
    m_uiWeightRowLength = 0;
    const uint32_t uiCount = m_aPoints.GetCount();
    if (uiCount == 0) {
        m_aSamples.RemoveAll();
        return;
    }
    const float fStep = m_fSampleStep / static_cast<float>(uiCount);
    // The sample count 2 + (1 / step truncated) is taken in double precision,
    // so that the samples end at parameter 1 (1 / 0.025f is just under 40).
    const int32_t iSamples = 2 - static_cast<int32_t>(-1.0 / static_cast<double>(fStep));
    // A negative step leads here: -0.25 gives 2 - 4 = -2.
    if (iSamples <= 0) {
        m_aSamples.RemoveAll();
        return;
    }
    // With a step of 0.025f the quotient truncates to 39, which makes 41 samples, the last at
    // parameter 40 * 0.025 = 1.
    const uint32_t uiSamples = static_cast<uint32_t>(iSamples);
    m_aWeights.SetSize(uiSamples * uiCount);
    const int32_t iDegree = static_cast<int32_t>(uiCount) - 1;
    for (uint32_t s = 0; s < uiSamples; ++s) {
        const float fParameter = static_cast<float>(s) * fStep;
        for (uint32_t j = 0; j < uiCount; ++j) {
            m_aWeights[s * uiCount + j] = VnBernstein(iDegree, static_cast<int32_t>(j), fParameter);
        }
    }
    m_uiWeightRowLength = uiCount;
    m_aSamples.RemoveAll();
    m_aSamples.SetSize(uiSamples);
}

// Each sample is the weighted sum of all points. For (0, 0), (0.5, 1) and (1, 0) at parameter 0.5,
// the weights 0.25, 0.5, 0.25 give the sample (0.5, 0.5).
void VnDefRampMultiPointBezier2D::ComputeSamples()
{
    const uint32_t uiCount = m_aPoints.GetCount();
    const uint32_t uiSamples = m_aSamples.GetCount();
    // Rows built for another point count (points added or removed since the
    // weights were built) are not read: they would run past the rows' ends.
    if (uiSamples == 0 || uiCount == 0 || m_aWeights.IsEmpty() || m_uiWeightRowLength != uiCount) return;
    for (uint32_t s = 0; s < uiSamples; ++s) {
        const float* pRow = &m_aWeights[s * uiCount];
        float fX = 0.0f;
        float fY = 0.0f;
        for (uint32_t j = 0; j < uiCount; ++j) {
            fX += pRow[j] * m_aPoints[j].x;
            fY += pRow[j] * m_aPoints[j].y;
        }
        m_aSamples[s] = VnRampPoint{fX, fY};
    }
}

// The curve's parameter is not x here, so the y for an x is found by searching the samples and
// interpolating between two neighbours. Outside the end points their y is held. The result stays 0
// for NaN or when no sample segment holds the input.
float VnDefRampMultiPointBezier2D::Curve(float fT)
{
    const uint32_t uiCount = m_aPoints.GetCount();
    if (uiCount == 0) return 0.0f;
    const VnRampPoint* p = m_aPoints.GetData();
    if (uiCount == 1) return p[0].y;
    const float fW = WrapInput(fT);
    const float fFirstX = p[0].x;
    const float fLastX = p[uiCount - 1].x;
    float fResult = (fW <= fFirstX) ? p[0].y : 0.0f;
    if (fW >= fLastX) fResult = p[uiCount - 1].y;
    if (fFirstX < fW && fW < fLastX) {
        const uint32_t uiSamples = m_aSamples.GetCount();
        const VnRampPoint* q = m_aSamples.GetData();
        // The last segment that holds w wins.
        for (uint32_t k = 0; k + 1 < uiSamples; ++k) {
            if (q[k].x <= fW && fW <= q[k + 1].x) {
                const float fSpan = q[k + 1].x - q[k].x;
                const float fU = (fSpan == 0.0f) ? 0.0f : (fW - q[k].x) / fSpan;
                fResult = (1.0f - fU) * q[k].y + fU * q[k + 1].y;
            }
        }
    }
    return fResult;
}

uint32_t VnDefRampMultiPointBezier2D::AddPoint(float fX, float fY)
{
    if (m_aPoints.GetCount() < VN_RAMP_BEZIER_MAX_POINTS) {
        VnRampBaseMultiPointBase::AddPoint(fX, fY);
        BuildWeights();
        ComputeSamples();
    }
    return m_aPoints.GetCount();
}

void VnDefRampMultiPointBezier2D::RemovePoint(uint32_t uiIndex)
{
    VnRampBaseMultiPointBase::RemovePoint(uiIndex);
    BuildWeights();
    ComputeSamples();
}

void VnDefRampMultiPointBezier2D::SetPointX(uint32_t uiIndex, float fX)
{
    VnRampBaseMultiPointBase::SetPointX(uiIndex, fX);
    ComputeSamples();
}

void VnDefRampMultiPointBezier2D::SetPointY(uint32_t uiIndex, float fY)
{
    VnRampBaseMultiPointBase::SetPointY(uiIndex, fY);
    ComputeSamples();
}

// The clamp in the base SetPoint writes y directly, past SetPointY, so the samples have to be
// computed after it.
void VnDefRampMultiPointBezier2D::SetPoint(uint32_t uiIndex, float fX, float fY, int iClampY)
{
    VnRampBaseMultiPointBase::SetPoint(uiIndex, fX, fY, iClampY);
    ComputeSamples();
}

void VnDefRampMultiPointBezier2D::MovePoint(uint32_t uiIndex, float fDx, float fDy, int iClampY)
{
    VnRampBaseMultiPointBase::MovePoint(uiIndex, fDx, fDy, iClampY);
    ComputeSamples();
}

// A swap changes which weight column a point meets, so the samples go stale; the weights still
// hold while the count is the same.
uint8_t VnDefRampMultiPointBezier2D::SortPoints()
{
    const uint8_t uiMoved = VnRampBaseMultiPointBase::SortPoints();
    if (uiMoved) ComputeSamples();
    return uiMoved;
}

// --- VnDefRampMultiPointVector4 ---

VnDefRampMultiPointVector4::VnDefRampMultiPointVector4()
{
    m_pcKindName = "VnRampBaseMultiPointVec4";
    m_uiValueKind = VN_RAMP_VALUE_VECTOR4;
}

void VnDefRampMultiPointVector4::DeclareAttributes(VnAttribute*, VnEditorMenu*) { DeclareIcon(ms_pTypeRecord); }

// Index i of the positions belongs to index i of the values, so both arrays grow together and each
// swap is done in both. Returns 0 for a position outside 0 to 1, otherwise the new count, which is
// at least 1.
uint32_t VnDefRampMultiPointVector4::AddPoint(float fPosition, const VnVector4& value)
{
    if (!IsUnit(fPosition)) return 0;
    const uint32_t uiCount = m_aPositions.GetCount();
    for (uint32_t i = 0; i + 1 < uiCount; ++i) {
        if (m_aPositions[i] == fPosition) {
            fPosition = (fPosition + m_aPositions[i + 1]) * 0.5f;
            break;
        }
    }
    m_aPositions.Add(fPosition);
    m_aValues.Add(value);
    const uint32_t uiNew = m_aPositions.GetCount();
    for (uint32_t i = 0; i < uiNew; ++i) {
        for (uint32_t j = i + 1; j < uiNew; ++j) {
            if (m_aPositions[j] < m_aPositions[i]) {
                const float fSwap = m_aPositions[i];
                m_aPositions[i] = m_aPositions[j];
                m_aPositions[j] = fSwap;
                const VnVector4 swap = m_aValues[i];
                m_aValues[i] = m_aValues[j];
                m_aValues[j] = swap;
            }
        }
    }
    return uiNew;
}

// Interpolates only the w component. The input is not wrapped: beyond the first and last positions
// the end values are held, whatever PreInf and PostInf say.
float VnDefRampMultiPointVector4::Curve(float fT)
{
    const uint32_t uiCount = m_aValues.GetCount();
    if (uiCount == 0) return 0.0f;
    if (fT >= m_aPositions[uiCount - 1]) return m_aValues[uiCount - 1].w;
    if (fT <= m_aPositions[0]) return m_aValues[0].w;
    for (uint32_t i = 0; i + 1 < uiCount; ++i) {
        // fT lies above the first position by now, so the first later position above it closes its
        // segment. With w = 2 at 0.5 and w = 6 at 1, fT = 0.75 gives 4.
        if (fT < m_aPositions[i + 1]) {
            const float fU = (fT - m_aPositions[i]) / (m_aPositions[i + 1] - m_aPositions[i]);
            return m_aValues[i].w * (1.0f - fU) + m_aValues[i + 1].w * fU;
        }
    }
    return m_aValues[uiCount - 1].w; // NaN input
}

// Passes x straight to Curve, so the ranges, offsets, scales, inversions, output clamp and both
// flags have no effect on this ramp.
float VnDefRampMultiPointVector4::Evaluate(float fX, uint8_t, uint8_t) { return Curve(fX); }

void VnDefRampMultiPointVector4::WritePoints(VnAttribute* pElement)
{
    if (!pElement) return;
    VnAttribute* pList = pElement->AddElement(kPointsTag);
    for (uint32_t i = 0; i < m_aPositions.GetCount(); ++i) {
        VnAttribute* pPoint = pList->AddElement(kPointTag);
        VnString text;
        VnFormatCArgs(text, "%f ", static_cast<double>(m_aPositions[i]));
        pPoint->AddElement("Pos")->SetValueText(text);
        const VnVector4& v = m_aValues[i];
        VnFormatCArgs(text, "%f %f %f %f", static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z),
                      static_cast<double>(v.w));
        pPoint->AddElement("Val")->SetValueText(text);
    }
}

void VnDefRampMultiPointVector4::ReadPoints(VnAttribute* pElement)
{
    if (!pElement) return;
    for (uint32_t i = 0; i < pElement->GetChildCount(); ++i) {
        const VnAttribute* pList = pElement->GetChild(i);
        if (!IsNamed(pList, kPointsTag)) continue;
        m_aPositions.RemoveAll();
        m_aValues.RemoveAll();
        for (uint32_t j = 0; j < pList->GetChildCount(); ++j) {
            const VnAttribute* pPoint = pList->GetChild(j);
            if (!IsNamed(pPoint, kPointTag)) continue;
            // The position and the value are the first two children, whatever their names.
            if (pPoint->GetChildCount() < 2) {
                VnLog("Ramp \"%s\": a point without its position and value is left out.", NodeNameOf(this));
                continue;
            }
            const char* pcPosition = pPoint->GetChild(0)->GetValueText().GetCStr();
            float fPosition = 0.0f;
            if (!VnAttributeTypeRegistry::ParseText(pcPosition, &fPosition, VN_ATTR_FLOAT)) {
                VnLog("Ramp \"%s\": point position \"%s\" is not a number; the point is left out.", NodeNameOf(this),
                      pcPosition);
                continue;
            }
            VnVector4 value(0.0f, 0.0f, 0.0f, 0.0f);
            if (!VnAttributeTypeRegistry::ParseText(pPoint->GetChild(1)->GetValueText().GetCStr(), &value,
                                                    VN_ATTR_VECTOR4)) {
                // An unreadable value does not drop the point: it stays at its position with all
                // four components 0, whereas an unreadable position leaves the point out.
                value.SetZero();
            }
            if (!AddPoint(fPosition, value)) {
                VnLog("Ramp \"%s\": point position \"%s\" is outside 0 to 1; the point is left out.", NodeNameOf(this),
                      pcPosition);
            }
        }
    }
}

int VnDefRampMultiPointVector4::WriteAttributes(VnAttribute* pElement, int iMode)
{
    const int iResult = VnDefRamp::WriteAttributes(pElement, iMode);
    WritePoints(pElement);
    return iResult;
}

int VnDefRampMultiPointVector4::ReadAttributes(VnAttribute* pElement)
{
    const int iResult = VnDefRamp::ReadAttributes(pElement);
    ReadPoints(pElement);
    return iResult;
}
