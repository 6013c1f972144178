/*
 * Connects the spline curves to the scene graph and the editor. A spline node collects its enabled
 * way point children and builds three sets of curves from them, through the positions, through
 * points one unit along each Z row and through points one unit along each Y row, with all four
 * kinds in each set. A change to a way point makes its parent rebuild everything, and sampling
 * then only picks the set and the chosen kind. Rebuilding, sampling and debug drawing take the
 * same lock. An editor command creates a way point, adds it as a child and ends in the same
 * rebuild.
 */
#include "anim/VnSplineNodes.h"

#include <cmath>
#include <string>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSeams.h"

namespace
{
const char* const kPathIcon = "Icons/VnPathNode.bmp";
const char* const kWayPointIcon = "Icons/VnLocatorNode.bmp";
// Editor commands closer together than this add one way point.
constexpr double kInsertInterval = 0.25;
// The debug colour of each curve kind.
constexpr uint32_t kKindColours[4] = {0xFFFF4040u, 0xFF40FF40u, 0xFF4080FFu, 0xFFFFFF40u};

VnSplineEditorHost* s_pEditorHost = nullptr;

void SetSplineIcons(VnTypeRecord* pRecord, const char* pcIcon)
{
    if (!pRecord) return;
    pRecord->SetIcon(pcIcon);
    pRecord->SetIcon2(pcIcon);
}

// The row as a unit vector of four components (zero stays zero).
VnVector4 SplineUnit4(const VnVector4& v)
{
    // w counts towards the length, and the caller drops it only afterwards, so the result is a
    // unit vector in x, y and z only for a row whose w is 0.
    const float fSq = v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w;
    if (!(fSq > 0.0f)) return VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    const float fInv = 1.0f / std::sqrt(fSq);
    return VnVector4(v.x * fInv, v.y * fInv, v.z * fInv, v.w * fInv);
}

VnVector4 NoW4(const VnVector4& v) { return VnVector4(v.x, v.y, v.z, 0.0f); }
} // namespace

VnSplineEditorHost* VnSplineEditorHost::GetInstance() { return s_pEditorHost; }

// Returns the host that was set before, so that a caller can put it back. The pointer is only
// stored, not owned, and null is allowed: OnEditorCommand then does nothing.
VnSplineEditorHost* VnSplineEditorHost::Set(VnSplineEditorHost* pHost)
{
    VnSplineEditorHost* pPrevious = s_pEditorHost;
    s_pEditorHost = pHost;
    return pPrevious;
}

// --- manager and definitions -----------------------------------------------

void VnSplineManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    SetSplineIcons(ms_pTypeRecord, kPathIcon);
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("Gfx");
}

void VnDefSplineNode::DeclareAttributes(VnAttribute*, VnEditorMenu*) { SetSplineIcons(ms_pTypeRecord, kPathIcon); }

void VnDefSplineElementNode::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    SetSplineIcons(ms_pTypeRecord, kWayPointIcon);
}

// --- way points -------------------------------------------------------------

void VnSgSplineElementNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    SetSplineIcons(ms_pTypeRecord, kWayPointIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    // The lower limit of m_fTimePeriod matters to the curves: AddTimedPoint reads a negative time
    // as a request to use the distance, so a way point's time has to stay above zero to count as a
    // time.
    const struct
    {
        const char* pcName;
        float* pfMember;
        float fMin, fMax;
    } aFloats[] = {
        {"m_fFovX", &m_fFovX, 1.0f, 170.0f},
        {"m_fFovY", &m_fFovY, 1.0f, 170.0f},
        {"m_fFocalDistance", &m_fFocalDistance, 0.01f, 1.0e9f},
        {"m_fNearZ", &m_fNearZ, 0.01f, 170.0f},
        {"m_fFarZ", &m_fFarZ, 1.0f, 1000000.0f},
        {"m_fTimePeriod", &m_fTimePeriod, 0.1f, 1000.0f},
        {"m_fTimeMul", &m_fTimeMul, 0.0f, 1000.0f},
    };
    for (const auto& f : aFloats)
        pTable->AddChild(VnAttributeDesc(f.pcName, VnAttributeType(VN_ATTR_FLOAT, f.fMin, f.fMax), f.pfMember));
}

int VnSgSplineElementNode::Reset()
{
    SetLocalTimeValue(0.0f);
    return VnSgTransformNode::Reset();
}

void VnSgSplineElementNode::DebugRender()
{
    const VnMatrix44& m = *GetLocalMatrix();
    const VnVector4 axes[6] = {m.vTran, m.vTran + m.vRowX * 0.2f, m.vTran, m.vTran + m.vRowY * 0.2f,
                               m.vTran, m.vTran + m.vRowZ * 0.2f};
    VnSeams::DebugLines().DrawLineListColour(0xFFFFFFFFu, axes, 6);
}

// The curves hold copies of the way point's position, frame and times, so they are out of date
// after any change until the parent rebuilds. The type test comes first because a way point may
// hang below a node of another kind.
void VnSgSplineElementNode::OnChanged(VnNodeBase* pSource)
{
    VnSgTransformNode::OnChanged(pSource);
    VnSgNode* pParent = GetParent();
    if (pParent && pParent->IsKindOf(VnSgSplineNode::ms_pTypeRecord)) static_cast<VnSgSplineNode*>(pParent)->Rebuild();
}

void VnSgSplineElementNode::PlaceAt(const VnMatrix44& matrix)
{
    // Both the separate translation and rotation and the local matrix are set, so that they
    // describe the same place; the matrix is written last, exactly as given.
    SetTranslateRotationFrom(matrix);
    *GetLocalMatrixForEdit() = matrix;
}

// --- splines ----------------------------------------------------------------

VnSplineCurve* VnSgSplineNode::CurveSet::Curve(uint32_t uiType)
{
    switch (uiType) {
    case VN_SPLINE_LINEAR:
        return &m_linear;
    case VN_SPLINE_ROUNDED:
        return &m_rounded;
    case VN_SPLINE_SMOOTHED:
        return &m_smoothed;
    case VN_SPLINE_TIME_STEPPED:
        return &m_timeStepped;
    default:
        return nullptr;
    }
}

// Casting const away is harmless to the set, since the other overload only returns an address and
// changes nothing.
const VnSplineCurve* VnSgSplineNode::CurveSet::Curve(uint32_t uiType) const
{
    return const_cast<CurveSet*>(this)->Curve(uiType);
}

VnSgSplineNode::VnSgSplineNode() = default;

void VnSgSplineNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    SetSplineIcons(ms_pTypeRecord, kPathIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnAttribute* pType = pTable->AddChild(
        VnAttributeDesc("SplineType", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM), &m_uiSplineType));
    // The order of the names must follow VnSplineType, because the stored number is passed
    // straight to CurveSet::Curve: 0 is Linear and 3 is TimeStepped.
    if (pType)
        for (const char* pcName : {"Linear", "Rounded", "Smoothed", "TimeStepped"})
            pType->GetValueNames().Add(VnString(pcName));
    pTable->AddChild(VnAttributeDesc("ClosedSpline", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT),
                                     &m_uiClosedSpline, 1, 0));
    pTable->AddChild(
        VnAttributeDesc("DebugSampleStepTotal", VnAttributeType(VN_ATTR_INT32, 10, 3000), &m_iDebugSampleStepTotal));
    VnAttributeType time(VN_ATTR_FLOAT | VN_ATTR_TRANSIENT, 0.0f, 1.0f);
    time.m_fStep = 0.001f;
    time.m_fScale = 0.01f;
    // This is the marker inside the curve itself, so Rebuild, which resets every curve, also puts
    // this value back to 0.
    pTable->AddChild(VnAttributeDesc("m_fTime", time, m_sets[0].m_rounded.GetMarkerAddress()));
}

int VnSgSplineNode::OnInit()
{
    SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    return 1;
}

int VnSgSplineNode::Reset()
{
    SetLocalTimeValue(0.0f);
    return VnSgTransformNode::Reset();
}

// Rebuilds on each update for as long as the reset flag is set; the flag is not cleared here.
void VnSgSplineNode::Update()
{
    if (GetBaseFlags() & VN_BF_RESET_PENDING) Rebuild();
}

void VnSgSplineNode::OnChanged(VnNodeBase* pSource)
{
    VnSgTransformNode::OnChanged(pSource);
    Rebuild();
}

// Holds the lock from the first Reset to the last Refine, so that a sampler waiting for it does
// not find curves with missing points or unfinished tangents. The shown callers enter without
// holding it.
void VnSgSplineNode::Rebuild()
{
    VnSpinLockGuard lock(m_uiLock);
    // Counts first, so that the curves get their room in one step. The test must match the one in
    // the second loop; the curves may still end up with fewer points, because AddPoint drops a
    // point that coincides with the one before.
    uint32_t n = 0;
    for (VnSgNode* pChild = GetFirstChild(); pChild; pChild = pChild->GetNextSibling())
        if (pChild->IsKindOf(VnSgSplineElementNode::ms_pTypeRecord) && (pChild->GetBaseFlags() & VN_BF_ENABLED)) ++n;
    for (CurveSet& set : m_sets)
        for (uint32_t uiType = 0; uiType < 4; ++uiType) set.Curve(uiType)->Reset(n);

    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    for (VnSgNode* pChild = GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        if (!pChild->IsKindOf(VnSgSplineElementNode::ms_pTypeRecord) || !(pChild->GetBaseFlags() & VN_BF_ENABLED))
            continue;
        auto* pElement = static_cast<VnSgSplineElementNode*>(pChild);
        // Brings the world matrix up to date before it is read on the next line; otherwise the
        // curve could be built from the way point's earlier place.
        pElement->UpdateWorldMatrix();
        const VnMatrix44& world = pElement->GetWorldMatrix(uiBuffer);
        const VnVector4 position = NoW4(world.vTran);
        const VnVector4 points[3] = {position, NoW4(position + SplineUnit4(world.vRowZ)),
                                     NoW4(position + SplineUnit4(world.vRowY))};
        // All twelve curves are filled, so a change of the spline type needs no new points, only
        // another choice when sampling. The sets can differ in their number of points: way points
        // at z = 0 facing +Z and at z = 2 facing -Z both have their forward point at z = 1, and
        // the second of these is dropped.
        for (uint32_t uiSet = 0; uiSet < 3; ++uiSet)
            for (uint32_t uiType = 0; uiType < 4; ++uiType)
                m_sets[uiSet].Curve(uiType)->AddPoint(points[uiSet], pElement, pElement->m_fTimePeriod,
                                                      pElement->m_fFovX, pElement->m_fFovY);
    }

    // A negative setting becomes 0 instead of a huge unsigned number; DebugDraw then raises it to
    // its own minimum.
    const uint32_t uiSteps = m_iDebugSampleStepTotal > 0 ? static_cast<uint32_t>(m_iDebugSampleStepTotal) : 0;
    for (CurveSet& set : m_sets)
        for (uint32_t uiType = 0; uiType < 4; ++uiType) {
            VnSplineCurve* pCurve = set.Curve(uiType);
            pCurve->SetDebugSteps(uiSteps);
            pCurve->Rebuild(m_uiClosedSpline != 0);
            pCurve->Refine();
        }
}

// uiSet is not checked and must be 0, 1 or 2, as the three callers below pass it. An unknown
// spline type gives a default sample, whose m_uiValid of 0 tells the caller that there is no
// curve. Each set has its own total length, so the same t need not lie on the same segment in all
// three.
void VnSgSplineNode::SampleSet(uint32_t uiSet, VnSplineSample& out, float t, uint32_t uiFlags)
{
    VnSpinLockGuard lock(m_uiLock);
    const VnSplineCurve* pCurve = m_sets[uiSet].Curve(m_uiSplineType);
    if (!pCurve) {
        out = VnSplineSample();
        return;
    }
    pCurve->Sample(out, t, uiFlags);
}

void VnSgSplineNode::Sample(VnSplineSample& out, float t, uint32_t uiFlags) { SampleSet(0, out, t, uiFlags); }
void VnSgSplineNode::SampleForward(VnSplineSample& out, float t, uint32_t uiFlags) { SampleSet(1, out, t, uiFlags); }
void VnSgSplineNode::SampleUp(VnSplineSample& out, float t, uint32_t uiFlags) { SampleSet(2, out, t, uiFlags); }

bool VnSgSplineNode::SamplePoint(float t, VnVector4& position, VnVector4& direction)
{
    VnSpinLockGuard lock(m_uiLock);
    const VnSplineCurve* pCurve = m_sets[0].Curve(m_uiSplineType);
    return pCurve && pCurve->SamplePoint(t, position, direction);
}

// The sum of the straight distances between the points, not the arc length of a cubic curve, plus
// the closing distance if the spline is closed. For TimeStepped the segments between the points
// count with their times instead.
float VnSgSplineNode::GetLength() const
{
    const VnSplineCurve* pCurve = m_sets[0].Curve(m_uiSplineType);
    return pCurve ? pCurve->GetTotal() : 0.0f;
}

void VnSgSplineNode::DebugRender()
{
    VnSpinLockGuard lock(m_uiLock);
    // A curve is returned only for types 0 to 3, so the index into the colours is in range
    // whenever this line draws.
    if (VnSplineCurve* pCurve = m_sets[0].Curve(m_uiSplineType)) pCurve->DebugDraw(kKindColours[m_uiSplineType]);
}

void VnSgSplineNode::OnEditorCommand(void* pArgument)
{
    VnSplineEditorHost* pHost = VnSplineEditorHost::GetInstance();
    if (!pHost || !pArgument) return;
    const uint32_t uiCode = *static_cast<const uint32_t*>(pArgument);
    if (uiCode != VN_SPLINE_COMMAND_ADD_AT_PICK && uiCode != VN_SPLINE_COMMAND_ADD_FROM_CAMERA) return;
    const double dNow = pHost->GetSeconds();
    if (dNow - m_dLastInsertTime <= kInsertInterval) return;

    VnMatrix44 place = VnMatrix44::MakeIdentity();
    VnMatrix44 camera = VnMatrix44::MakeIdentity();
    float fFovX = 60.0f, fFovY = 60.0f, fNearZ = 0.1f, fFarZ = 1000.0f;
    const bool bCamera = pHost->GetDebugCamera(camera, fFovX, fFovY, fNearZ, fFarZ);
    if (uiCode == VN_SPLINE_COMMAND_ADD_AT_PICK) {
        if (!pHost->HasPick()) return;
    } else {
        pHost->ClearPick();
        if (!bCamera) return;
        place = camera;
        // The camera matrix is in world space, but the way point is placed relative to this node.
        // Multiplying by the inverse takes this node's own transform out: with the spline at x =
        // 10 and the camera at x = 12, both unrotated, the way point gets x = 2.
        if (IsInheriting()) {
            VnMatrix44 inverse;
            GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).InverseAffine(inverse);
            place.Multiply(camera, inverse);
        }
    }
    // Set only after the pick and camera checks, so a command refused by them does not block the
    // next one for a quarter of a second.
    m_dLastInsertTime = dNow;

    VnApplicationBase* pApp = VnGetApplication();
    VnTypeRecord* pType = pApp ? pApp->FindTypeByName("VnSgSplineElementNode") : nullptr;
    if (!pType) return;
    VnTNodeRef<VnSgSplineElementNode> element(
        VnNodeAs<VnSgSplineElementNode>(VnCreateNodeOfSameType(&pType->GetSignature(), 1)));
    if (!element) return;
    element->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    if (uiCode == VN_SPLINE_COMMAND_ADD_FROM_CAMERA) element->PlaceAt(place);
    if (bCamera) {
        element->m_fFovX = fFovX;
        element->m_fFovY = fFovY;
        element->m_fFarZ = fNearZ;
        element->m_fNearZ = fFarZ;
    }
    std::string name = std::string(GetNameOrNoName()) + "_VnSgSplineElementNode:";
    // Adds a "0" until no node has the name. For a node called Path the tries are
    // "Path_VnSgSplineElementNode:", then the same with "0", then with "00".
    for (;;) {
        VnNodeRef existing;
        if (!pApp->FindNodeByName(existing, name.c_str()) || !existing) break;
        name += "0";
    }
    element->SetName(name.c_str());
    pHost->FileInCurrentProject(element);
    AddChild(element);
    // Comes after AddChild, so that the world matrix is worked out with the way point already
    // below this node.
    element->UpdateWorldMatrix();
    element->ClearExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
    // Leads to Rebuild, which takes the lock itself and walks the children, so the new way point
    // must have been added by now.
    OnChanged(nullptr);
}
