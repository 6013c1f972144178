#include "render/scene/visibility/VnPvsVolume.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <typeinfo>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSeams.h"
#include "render/core/VnCameraNode.h"
#include "render/scene/entities/VnDefEntityNode.h"

const VnCubeFace VnCubeFaces[6] = {
    {"x-ve", VnVector4(-1.0f, 0.0f, 0.0f, 0.0f)}, {"x+ve", VnVector4(1.0f, 0.0f, 0.0f, 0.0f)},
    {"y+ve", VnVector4(0.0f, 1.0f, 0.0f, 0.0f)},  {"y-ve", VnVector4(0.0f, -1.0f, 0.0f, 0.0f)},
    {"z+ve", VnVector4(0.0f, 0.0f, 1.0f, 0.0f)},  {"z-ve", VnVector4(0.0f, 0.0f, -1.0f, 0.0f)},
};

VnManagerBase* VnPVSManager::ms_pInstance = nullptr;

namespace
{
// The plane whose normal points along the view direction.
constexpr uint32_t kViewPlane = 4;

bool FacesView(uint32_t uiFace, const VnVector4& vView)
{
    const VnVector4& d = VnCubeFaces[uiFace].vDirection;
    return d.x * vView.x + d.y * vView.y + d.z * vView.z >= 0.0f;
}

bool IsPvsOn()
{
    VnPVSManager* pManager = VnPVSManager::GetInstance();
    return pManager && (pManager->GetBaseFlags() & VN_BF_ENABLED);
}

uint32_t CameraBuffer() { return VnApplicationBase::GetUpdateIndex() & 1; }

// The entity code hands plain node pointers: only volumes are asked. A node
// of the class itself answers with the class's record, so the record is only
// asked of other nodes (the check runs for every entity every frame).
VnDefPvsVolumeNode* AsOtherVolume(VnNodeBase* pNode)
{
    return (pNode && pNode->GetTypeRecord() == VnDefPvsVolumeNode::ms_pTypeRecord)
               ? static_cast<VnDefPvsVolumeNode*>(pNode)
               : nullptr;
}

// A class has one type_info object in the program, so comparing addresses
// answers for the class itself with one read less than comparing the objects;
// were there another copy, the longer check would still answer.
inline VnDefPvsVolumeNode* AsVolume(VnNodeBase* pNode)
{
    if (pNode && &typeid(*pNode) == &typeid(VnDefPvsVolumeNode)) return static_cast<VnDefPvsVolumeNode*>(pNode);
    return AsOtherVolume(pNode);
}

// The box's strict inside test, written here so that the per-entity path
// inlines it.
inline bool InsideStrict(const VnAabb& box, const VnVector4& point)
{
    for (int k = 0; k < 3; ++k)
        if (!(box.m_vMin2.v[k] < point.v[k] && point.v[k] < box.m_vMax2.v[k])) return false;
    return true;
}

// The grid step of a coordinate, as the grid index takes it.
inline float GridStep(float fAt, float fOrigin, float fSize) { return std::floor((fAt - fOrigin) / fSize); }

// The grid's cell counts along x and z (fractional when the box is not whole cells).
inline float CountX(const VnAabb& bounds, const float (&afCellSize)[3])
{
    return std::fabs(bounds.m_vMax.x - bounds.m_vMin.x) / afCellSize[0];
}

inline float CountZ(const VnAabb& bounds, const float (&afCellSize)[3])
{
    return std::fabs(bounds.m_vMax.z - bounds.m_vMin.z) / afCellSize[2];
}

// The grid index of the three steps. Points outside the box can give negative
// or huge indices: those name no cell.
inline uint32_t IndexOfSteps(float fIx, float fIy, float fIz, float fNx, float fNz)
{
    const float fIndex = fIx + fNx * fIz + fNx * fNz * fIy;
    if (!(fIndex >= 0.0f) || fIndex >= 4294967296.0f) return UINT32_MAX;
    return static_cast<uint32_t>(fIndex);
}

inline uint32_t CellIndexIn(const VnAabb& bounds, const float (&afCellSize)[3], const VnVector4& point)
{
    return IndexOfSteps(
        GridStep(point.x, bounds.m_vMin2.x, afCellSize[0]), GridStep(point.y, bounds.m_vMin2.y, afCellSize[1]),
        GridStep(point.z, bounds.m_vMin2.z, afCellSize[2]), CountX(bounds, afCellSize), CountZ(bounds, afCellSize));
}

// The eye positions a volume's kept answer holds for, each axis from afLo to
// afHi (both included).
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Every eye (a volume without cell data is in no cell wherever the eye is).
inline void SpanAll(float (&afLo)[3], float (&afHi)[3])
{
    for (int k = 0; k < 3; ++k) {
        afLo[k] = -kInfinity;
        afHi[k] = kInfinity;
    }
}

// The eyes out of the box for the reason vEye is (the first axis it is out
// along, on the same side); false when there is no such span (a NaN coordinate).
bool SpanOutside(const VnAabb& box, const VnVector4& vEye, float (&afLo)[3], float (&afHi)[3])
{
    SpanAll(afLo, afHi);
    for (int k = 0; k < 3; ++k) {
        const float fMin = box.m_vMin2.v[k], fMax = box.m_vMax2.v[k], fAt = vEye.v[k];
        if (fMin < fAt && fAt < fMax) continue;
        // No coordinate is inside along an axis that is empty or not a number.
        if (!(fMin < fMax)) return true;
        if (fAt <= fMin) {
            afHi[k] = fMin;
            return true;
        }
        if (fAt >= fMax) {
            afLo[k] = fMax;
            return true;
        }
        return false;
    }
    return false;
}

// The next float up and down (as nextafter towards +-infinity, for numbers;
// written here so that a volume entering a new cell makes no library calls).
inline float StepUp(float f)
{
    if (f == 0.0f) return std::numeric_limits<float>::denorm_min();
    if (f == kInfinity || std::isnan(f)) return f;
    const uint32_t uiBits = std::bit_cast<uint32_t>(f);
    return std::bit_cast<float>(f > 0.0f ? uiBits + 1 : uiBits - 1);
}

inline float StepDown(float f) { return -StepUp(-f); }

// The coordinates around fAt (which is strictly inside fMin..fMax) that are
// inside too and have fAt's grid step, as [rLo, rHi]. Every coordinate between
// two with the step has it as well: the step never falls while the coordinate
// grows (a subtraction, a division by a positive size and a floor all keep
// order). The cell's edges are worked out, then tried with a few neighbours,
// as rounding moves the worked-out edge by a unit or two; fAt itself always
// qualifies. Gives fAt's step.
float SpanStep(float fAt, float fMin, float fMax, float fSize, float& rLo, float& rHi)
{
    rLo = rHi = fAt;
    const float fStep = GridStep(fAt, fMin, fSize);
    if (!(fSize > 0.0f) || !std::isfinite(fStep)) return fStep;
    float fLo = fMin + fStep * fSize;
    for (int i = 0; i < 4 && fLo < fAt; ++i, fLo = StepUp(fLo)) {
        if (GridStep(fLo, fMin, fSize) == fStep) {
            rLo = fLo;
            break;
        }
    }
    float fHi = StepDown(fMin + (fStep + 1.0f) * fSize);
    for (int i = 0; i < 4 && fHi > fAt; ++i, fHi = StepDown(fHi)) {
        if (GridStep(fHi, fMin, fSize) == fStep) {
            rHi = fHi;
            break;
        }
    }
    rLo = std::max(rLo, StepUp(fMin));
    rHi = std::min(rHi, StepDown(fMax));
    return fStep;
}

// A packed cell: the faces its joined words were made for (kNoFacing before
// the first query), those words, then its six sets.
constexpr uint32_t kNoFacing = UINT32_MAX;
constexpr size_t CellStride(uint32_t uiWords) { return 1 + 7 * size_t{uiWords}; }

inline const VnPvsCell* CellAt(const VnResPvsVolume* pCells, uint32_t uiIndex)
{
    if (!pCells || uiIndex >= pCells->m_CellLookup.size()) return nullptr;
    const int16_t iCell = pCells->m_CellLookup[uiIndex];
    // A damaged table may name a record that is not there: no cell then.
    if (iCell < 0 || static_cast<size_t>(iCell) >= pCells->m_Cells.size()) return nullptr;
    return &pCells->m_Cells[static_cast<size_t>(iCell)];
}
} // namespace

// ---------------------------------------------------------------------------
// Bit sets

void VnPvsBitSet::Resize(uint32_t uiBits)
{
    m_uiWordCount = (uiBits + 31) / 32;
    m_auiWords.assign(m_uiWordCount, 0u);
}

void VnPvsBitSet::Clear() { std::fill(m_auiWords.begin(), m_auiWords.end(), 0u); }

uint32_t VnPvsBitSet::CountSetBits() const
{
    uint32_t uiCount = 0;
    for (uint32_t uiWord : m_auiWords) uiCount += static_cast<uint32_t>(std::popcount(uiWord));
    return uiCount;
}

bool VnPvsBitSet::Test(uint32_t uiBit) const
{
    return uiBit / 32 < m_uiWordCount && (m_auiWords[uiBit / 32] & (1u << (uiBit % 32))) != 0;
}

// ---------------------------------------------------------------------------
// Resource

int VnResPvsVolume::OnLoaded()
{
    VnDefPvsVolumeNode* pVolume = m_pVolume;
    if (!pVolume) return 1;
    pVolume->CellsChanged();
    const uint32_t uiWords = m_Cells.empty() ? 0 : m_Cells[0].m_aFaces[0].m_uiWordCount;
    pVolume->m_VisibleSections.Resize(uiWords * 32);
    const char* pcName = (pVolume->GetName() && *pVolume->GetName()) ? pVolume->GetName() : "NoName";
    const char* pcOwner = std::strstr(pcName, "Owner:");
    pcOwner = pcOwner ? pcOwner + std::strlen("Owner:") : pcName;
    VnApplicationBase* pApplication = VnGetApplication();
    VnNodeRef owner;
    if (pApplication && pApplication->FindNodeByName(owner, pcOwner) && owner->IsKindOfName("VnDefEntityNode")) {
        pVolume->SetOwner(static_cast<VnDefEntityNode*>(owner.Get()));
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Volume definition

VnDefPvsVolumeNode::VnDefPvsVolumeNode() { m_Bounds.SetEmpty(); }

VnDefPvsVolumeNode::~VnDefPvsVolumeNode()
{
    if (VnPVSManager* pManager = VnPVSManager::GetInstance()) pManager->RemoveVolume(this);
    if (VnResPvsVolume* pCells = GetCells()) pCells->m_pVolume = nullptr;
}

void VnDefPvsVolumeNode::Cleanup()
{
    if (VnPVSManager* pManager = VnPVSManager::GetInstance()) pManager->RemoveVolume(this);
    if (auto* pEntity = VnNodeAs<VnDefEntityNode>(m_pOwnerEntity.Get())) {
        pEntity->m_aPvsVolumes.RemoveFast(this);
    }
    m_pOwnerEntity = nullptr;
    VnDefNode::Cleanup();
}

void VnDefPvsVolumeNode::SetResource(VnNodeBase* pResource)
{
    if (VnResPvsVolume* pOld = GetCells()) pOld->m_pVolume = nullptr;
    VnDefNode::SetResource(pResource);
    m_pCells = VnNodeAs<VnResPvsVolume>(GetResource());
    if (m_pCells) m_pCells->m_pVolume = this;
    CellsChanged();
}

VnResPvsVolume* VnDefPvsVolumeNode::GetCells() const
{
    // Cached by SetResource: the lookup runs for every entity every frame.
    return (m_pCells && m_pCells == GetResource()) ? m_pCells : nullptr;
}

uint32_t VnDefPvsVolumeNode::GetCellIndex(const VnVector4& point) const
{
    return CellIndexIn(m_Bounds, m_afCellSize, point);
}

VnVector4 VnDefPvsVolumeNode::GetCellOrigin(uint32_t uiIndex) const
{
    const float fNx = CountX(m_Bounds, m_afCellSize);
    const float fNz = CountZ(m_Bounds, m_afCellSize);
    float fA = static_cast<float>(uiIndex);
    const float fIy = std::floor(fA / (fNz * fNx));
    fA -= fNz * fNx * fIy;
    const float fIz = std::floor(fA / fNx);
    const float fIx = std::floor(fA - fNx * fIz);
    return VnVector4(m_Bounds.m_vMin2.x + fIx * m_afCellSize[0], m_Bounds.m_vMin2.y + fIy * m_afCellSize[1],
                     m_Bounds.m_vMin2.z + fIz * m_afCellSize[2], 0.0f);
}

VnAabb VnDefPvsVolumeNode::GetCellBounds(uint32_t uiIndex) const
{
    VnAabb box;
    box.SetEmpty();
    const VnVector4 vOrigin = GetCellOrigin(uiIndex);
    box.AddPoint(vOrigin);
    box.AddPoint(
        VnVector4(vOrigin.x + m_afCellSize[0], vOrigin.y + m_afCellSize[1], vOrigin.z + m_afCellSize[2], 0.0f));
    return box;
}

const VnPvsCell* VnDefPvsVolumeNode::FindCell(const VnVector4& point, uint32_t& uiIndex) const
{
    if (!InsideStrict(m_Bounds, point)) return nullptr;
    uiIndex = CellIndexIn(m_Bounds, m_afCellSize, point);
    return CellAt(GetCells(), uiIndex);
}

int VnDefPvsVolumeNode::GatherVisibleSections(const VnSgCameraNode* pCamera)
{
    if (!IsPvsOn() || !pCamera) return 0;
    return GatherAt(pCamera->GetWorldMatrix(CameraBuffer()).vTran, pCamera->GetFrustum().m_aPlanes[kViewPlane]);
}

int VnDefPvsVolumeNode::GatherAt(const VnVector4& vEye, const VnVector4& vView)
{
    return GatherFaces(vEye, FacingMask(vView));
}

uint32_t VnDefPvsVolumeNode::FacingMask(const VnVector4& vView)
{
    uint32_t uiMask = 0;
    for (uint32_t uiFace = 0; uiFace < 6; ++uiFace)
        if (FacesView(uiFace, vView)) uiMask |= 1u << uiFace;
    return uiMask;
}

int VnDefPvsVolumeNode::GatherFaces(const VnVector4& vEye, uint32_t uiFacing)
{
    if (GetExtFlags() & VN_EF_ASYNC_OUT_OF_SERVICE) return 0;
    // FindCell written out: this runs for every entity every frame.
    if (!InsideStrict(m_Bounds, vEye)) return 0;
    const VnResPvsVolume* pCells = (m_pCells && m_pCells == GetResource()) ? m_pCells : nullptr;
    const VnPvsCell* pCell = CellAt(pCells, CellIndexIn(m_Bounds, m_afCellSize, vEye));
    if (!pCell) return 0;
    uint32_t* puiOut = m_VisibleSections.m_auiWords.data();
    for (uint32_t uiFace = 0; uiFace < 6; ++uiFace) {
        if (!(uiFacing & (1u << uiFace))) continue;
        const VnPvsBitSet& rFace = pCell->m_aFaces[uiFace];
        // A face set shorter than the volume's contributes only what it has.
        const uint32_t uiWords = std::min(m_VisibleSections.m_uiWordCount, rFace.m_uiWordCount);
        const uint32_t* puiIn = rFace.m_auiWords.data();
        for (uint32_t w = 0; w < uiWords; ++w) puiOut[w] |= puiIn[w];
    }
    return 1;
}

struct VnDefPvsVolumeNode::Packed
{
    // What the copy was made from; it is made again when any differs.
    const VnResPvsVolume* pCells = nullptr;
    uint64_t uiCellsEdition = 0;
    uint64_t uiLookupEdition = 0;
    uint32_t uiSetWords = 0; // m_VisibleSections.m_uiWordCount
    uint32_t uiOutWords = 0; // words m_VisibleSections holds
    // Per cell: the faces last asked, their sets ORed and the six sets, each
    // of uiWords words; then from word uiLookupAt the lookup table, two
    // entries a word (low half first): the cell's number, or 0xFFFF for none.
    uint32_t uiWords = 0;
    size_t uiLookupAt = 0;
    size_t uiLookupCount = 0;
    std::vector<uint32_t> words;
    // VnPvsEdits::Current() when last found current: no cell data anywhere
    // changed since while the count is the same.
    uint64_t uiCheckedAt = 0;
    // The grid's counts along x and z, and per axis the last step the eye was
    // at with the coordinates that have it (the box and cell size do not
    // change under a packed copy): an eye entering the next cell along one
    // axis works out that axis only.
    float fNx = 0.0f;
    float fNz = 0.0f;
    float afStep[3] = {};
    float afStepLo[3] = {1.0f, 1.0f, 1.0f};
    float afStepHi[3] = {0.0f, 0.0f, 0.0f};
};

void VnDefPvsVolumeNode::CellsChanged()
{
    m_pPacked.reset();
    m_Kept = KeptAnswer();
}

void VnDefPvsVolumeNode::SetBounds(const VnAabb& box)
{
    m_Bounds = box;
    CellsChanged();
}

void VnDefPvsVolumeNode::SetCellSize(float fX, float fY, float fZ)
{
    m_afCellSize[0] = fX;
    m_afCellSize[1] = fY;
    m_afCellSize[2] = fZ;
    CellsChanged();
}

VnDefPvsVolumeNode::Packed& VnDefPvsVolumeNode::Pack(const VnResPvsVolume* pCells)
{
    const uint32_t uiSetWords = m_VisibleSections.m_uiWordCount;
    const uint32_t uiOutWords = static_cast<uint32_t>(m_VisibleSections.m_auiWords.size());
    const uint64_t uiNow = VnPvsEdits::Current();
    if (Packed* pPacked = m_pPacked.get(); pPacked && pPacked->pCells == pCells && pPacked->uiSetWords == uiSetWords &&
                                           pPacked->uiOutWords == uiOutWords) {
        if (pPacked->uiCheckedAt == uiNow) return *pPacked;
        if (pPacked->uiCellsEdition == pCells->m_Cells.GetEdition() &&
            pPacked->uiLookupEdition == pCells->m_CellLookup.GetEdition()) {
            pPacked->uiCheckedAt = uiNow;
            return *pPacked;
        }
    }
    auto packed = std::make_unique<Packed>();
    packed->uiCheckedAt = uiNow;
    packed->fNx = CountX(m_Bounds, m_afCellSize);
    packed->fNz = CountZ(m_Bounds, m_afCellSize);
    packed->pCells = pCells;
    packed->uiCellsEdition = pCells->m_Cells.GetEdition();
    packed->uiLookupEdition = pCells->m_CellLookup.GetEdition();
    packed->uiSetWords = uiSetWords;
    packed->uiOutWords = uiOutWords;
    // Each set cut to the words the query writes from it; words a set lacks are clear.
    const uint32_t uiWords = std::min(uiSetWords, uiOutWords);
    const size_t uiCellCount = pCells->m_Cells.size();
    const size_t uiLookupCount = pCells->m_CellLookup.size();
    const size_t uiFaceWords = uiCellCount * CellStride(uiWords);
    std::vector<uint32_t>& rWords = packed->words;
    rWords.assign(uiFaceWords + (uiLookupCount + 1) / 2, 0u);
    size_t uiAt = 0;
    for (const VnPvsCell& rCell : pCells->m_Cells) {
        rWords[uiAt] = kNoFacing;
        uiAt += 1 + uiWords;
        for (const VnPvsBitSet& rFace : rCell.m_aFaces) {
            const size_t uiHas = std::min<size_t>(rFace.m_uiWordCount, rFace.m_auiWords.size());
            const uint32_t* puiIn = rFace.m_auiWords.data();
            for (size_t w = 0; w < uiWords && w < uiHas; ++w) rWords[uiAt + w] = puiIn[w];
            uiAt += uiWords;
        }
    }
    // Entries naming no cell or a cell that is not there (a damaged table) name none.
    for (size_t i = 0; i < uiLookupCount; ++i) {
        const int16_t iCell = pCells->m_CellLookup[i];
        const uint32_t uiCell =
            (iCell < 0 || static_cast<size_t>(iCell) >= uiCellCount) ? 0xFFFFu : static_cast<uint32_t>(iCell);
        rWords[uiFaceWords + i / 2] |= uiCell << (16 * (i & 1));
    }
    packed->uiWords = uiWords;
    packed->uiLookupAt = uiFaceWords;
    packed->uiLookupCount = uiLookupCount;
    m_pPacked = std::move(packed);
    return *m_pPacked;
}

int VnDefPvsVolumeNode::SetFaces(const VnVector4& vEye, uint32_t uiFacing)
{
    const int iKept = AnswerKept(vEye, uiFacing);
    return iKept >= 0 ? iKept : AnswerAnew(vEye, uiFacing);
}

int VnDefPvsVolumeNode::AnswerAnew(const VnVector4& vEye, uint32_t uiFacing)
{
    KeptAnswer kept;
    kept.uiEdits = VnPvsEdits::Current();
    kept.uiFacing = uiFacing;
    kept.uiSetWords = m_VisibleSections.m_uiWordCount;
    kept.uiOutWords = static_cast<uint32_t>(m_VisibleSections.m_auiWords.size());
    bool bKeep = true;
    // The camera's cell in the packed copy, when it is in one.
    uint32_t* puiCell = nullptr;
    uint32_t uiWords = 0;
    if (GetExtFlags() & VN_EF_ASYNC_OUT_OF_SERVICE) {
        bKeep = false; // still loading: its cell data may change under it
    } else if (!m_pCells) {
        SpanAll(kept.afLo, kept.afHi);
    } else if (!InsideStrict(m_Bounds, vEye)) {
        bKeep = SpanOutside(m_Bounds, vEye, kept.afLo, kept.afHi);
    } else {
        Packed& rPacked = Pack(m_pCells);
        // The same cell (or the same empty grid place) for every eye whose
        // steps along the three axes are the eye's.
        float afStep[3];
        for (int k = 0; k < 3; ++k) {
            const float fAt = vEye.v[k];
            if (!(rPacked.afStepLo[k] <= fAt && fAt <= rPacked.afStepHi[k]))
                rPacked.afStep[k] = SpanStep(fAt, m_Bounds.m_vMin2.v[k], m_Bounds.m_vMax2.v[k], m_afCellSize[k],
                                             rPacked.afStepLo[k], rPacked.afStepHi[k]);
            afStep[k] = rPacked.afStep[k];
            kept.afLo[k] = rPacked.afStepLo[k];
            kept.afHi[k] = rPacked.afStepHi[k];
        }
        const uint32_t uiIndex = IndexOfSteps(afStep[0], afStep[1], afStep[2], rPacked.fNx, rPacked.fNz);
        if (uiIndex < rPacked.uiLookupCount) {
            uint32_t* puiPacked = m_pPacked->words.data();
            const uint32_t uiCell = (puiPacked[rPacked.uiLookupAt + uiIndex / 2] >> (16 * (uiIndex & 1))) & 0xFFFFu;
            if (uiCell != 0xFFFFu) puiCell = puiPacked + size_t{uiCell} * CellStride(rPacked.uiWords);
        }
        uiWords = rPacked.uiWords;
    }
    uint32_t* puiOut = m_VisibleSections.m_auiWords.data();
    const uint32_t uiOut = kept.uiOutWords;
    uint32_t w = 0;
    if (puiCell) {
        // The cell keeps its sets ORed for the last faces asked (the faces
        // change only when the view turns past an axis).
        uint32_t* puiJoined = puiCell + 1;
        if (puiCell[0] != uiFacing) {
            const uint32_t* puiFaces = puiJoined + uiWords;
            for (uint32_t v = 0; v < uiWords; ++v) {
                uint32_t uiBits = 0;
                for (uint32_t uiFace = 0; uiFace < 6; ++uiFace)
                    if (uiFacing & (1u << uiFace)) uiBits |= puiFaces[uiFace * uiWords + v];
                puiJoined[v] = uiBits;
            }
            puiCell[0] = uiFacing;
        }
        for (; w < uiWords; ++w) puiOut[w] = puiJoined[w];
        kept.puiWords = puiJoined;
        kept.iInCell = 1;
    }
    for (; w < uiOut; ++w) puiOut[w] = 0;
    if (uiOut <= VnPvsWords::INLINE_WORDS) {
        // The place past the set's count is cleared as the kept answer's copy clears it.
        for (w = 0; w < uiOut; ++w) kept.auiWords[w] = puiOut[w];
        std::memcpy(puiOut, kept.auiWords, sizeof(kept.auiWords));
    }
    m_Kept = bKeep ? kept : KeptAnswer();
    return kept.iInCell;
}

int VnDefPvsVolumeNode::QueryCameraCell(const VnSgCameraNode* pCamera, VnAabb& box, int32_t& iCell, uint32_t& uiVisible)
{
    box.SetEmpty();
    iCell = -1;
    if (!pCamera || (GetExtFlags() & VN_EF_ASYNC_OUT_OF_SERVICE)) return 0;
    uint32_t uiIndex = 0;
    if (!FindCell(pCamera->GetWorldMatrix(CameraBuffer()).vTran, uiIndex)) return 0;
    iCell = static_cast<int32_t>(uiIndex);
    box = GetCellBounds(uiIndex);
    uiVisible = m_VisibleSections.CountSetBits();
    const VnVector4& vView = pCamera->GetFrustum().m_aPlanes[kViewPlane];
    uint32_t uiLine = 0;
    char acText[64];
    for (uint32_t uiFace = 0; uiFace < 6; ++uiFace) {
        if (!FacesView(uiFace, vView)) continue;
        std::snprintf(acText, sizeof(acText), "Plane Visible:%s", VnCubeFaces[uiFace].pcName);
        VnSeams::EntityFrame().DrawText2D(10.0f, 700.0f + 15.0f * static_cast<float>(uiLine++), 0xFF0000FFu, acText);
    }
    return 1;
}

void VnDefPvsVolumeNode::SetOwner(VnDefEntityNode* pEntity)
{
    if (auto* pOld = VnNodeAs<VnDefEntityNode>(m_pOwnerEntity.Get())) pOld->m_aPvsVolumes.RemoveFast(this);
    m_pOwnerEntity = pEntity;
    if (pEntity) pEntity->m_aPvsVolumes.Add(this);
}

// ---------------------------------------------------------------------------
// Header

int VnDefPvsVolumeHeader::CreateDefNode()
{
    VnTNodeRef<VnDefPvsVolumeNode> volume(new VnDefPvsVolumeNode());
    VnPVSManager* pManager = VnPVSManager::GetInstance();
    StartDefinition(*volume, pManager);
    volume->SetBounds(m_Bounds);
    volume->SetCellSize(m_vCellSize.x, m_vCellSize.y, m_vCellSize.z);
    if (pManager) pManager->AddVolume(volume);
    return volume->OnLoaded();
}

// ---------------------------------------------------------------------------
// Manager

VnPVSManager::VnPVSManager() { SetPriority(VN_PVS_MANAGER_PRIORITY); }

VnPVSManager::~VnPVSManager() { m_seam.HandBack(this); }

VnPVSManager* VnPVSManager::GetInstance() { return VnNodeAs<VnPVSManager>(ms_pInstance); }

void VnPVSManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnManagerBase::DeclareAttributes(pTable, pMenu);
    if (ms_pTypeRecord) {
        ms_pTypeRecord->SetIcon("Icons/VnLightNode.bmp");
        ms_pTypeRecord->SetIcon2("Icons/VnLightNode.bmp");
        ms_pTypeRecord->SetCategory("Gfx");
    }
}

int VnPVSManager::Open()
{
    m_seam.Take(this);
    return 1;
}

int VnPVSManager::Close()
{
    m_seam.HandBack(this);
    return VnManagerBase::Close();
}

void VnPVSManager::AddVolume(VnDefPvsVolumeNode* pVolume)
{
    VnSpinLockGuard lock(GetListLock());
    m_Volumes.Add(pVolume);
}

void VnPVSManager::RemoveVolume(VnDefPvsVolumeNode* pVolume)
{
    VnSpinLockGuard lock(GetListLock());
    m_Volumes.RemoveFast(pVolume);
}

uint32_t VnPVSManager::GetVolumeCount()
{
    VnSpinLockGuard lock(GetListLock());
    return m_Volumes.GetCount();
}

bool VnPVSManager::IsPvsEnabled() { return (GetBaseFlags() & VN_BF_ENABLED) != 0; }

bool VnPVSManager::IsPvsDebugRender() { return (GetBaseFlags() & VN_BF_ACTIVE_DEBUG_RENDER) != 0; }

uint32_t VnPVSManager::TestVolumes(VnNodeBase* const* ppVolumes, uint32_t uiCount, const VnNodeBase* pCamera)
{
    // One volume whose kept answer holds, asked by the last camera with the
    // same view (most entities, most frames): answered before any other work.
    if (uiCount == 1 && pCamera && pCamera == m_pLastCamera && &typeid(*pCamera) == m_pLastCameraClass &&
        m_pLastCameraNode && m_bFacingKnown && HasBaseFlags(VN_BF_ENABLED)) {
        const VnVector4& vView = m_pLastCameraNode->GetFrustum().m_aPlanes[kViewPlane];
        VnNodeBase* pNode = ppVolumes[0];
        if (std::memcmp(&vView, &m_vFacingView, sizeof(VnVector4)) == 0 && pNode &&
            &typeid(*pNode) == &typeid(VnDefPvsVolumeNode)) {
            const int iInCell = static_cast<VnDefPvsVolumeNode*>(pNode)->AnswerKept(
                m_pLastCameraNode->GetWorldMatrix(CameraBuffer()).vTran, m_uiFacing);
            if (iInCell >= 0) return static_cast<uint32_t>(iInCell);
        }
    }
    return TestEachVolume(ppVolumes, uiCount, pCamera);
}

uint32_t VnPVSManager::TestEachVolume(VnNodeBase* const* ppVolumes, uint32_t uiCount, const VnNodeBase* pCamera)
{
    // The cast is made again when another node, or a node of another class at
    // the same place, asks (the cast depends on nothing else).
    const std::type_info* pClass = pCamera ? &typeid(*pCamera) : nullptr;
    if (pCamera != m_pLastCamera || pClass != m_pLastCameraClass) {
        m_pLastCamera = pCamera;
        m_pLastCameraClass = pClass;
        m_pLastCameraNode = VnNodeAs<VnSgCameraNode>(pCamera);
    }
    const VnSgCameraNode* pCam = m_pLastCameraNode;
    const bool bOn = HasBaseFlags(VN_BF_ENABLED) && pCam;
    const VnVector4 vEye = pCam ? pCam->GetWorldMatrix(CameraBuffer()).vTran : VnVector4();
    const VnVector4 vView = pCam ? pCam->GetFrustum().m_aPlanes[kViewPlane] : VnVector4();
    // The faces towards the view are worked out again only when the view's bits change.
    if (!m_bFacingKnown || std::memcmp(&vView, &m_vFacingView, sizeof(VnVector4)) != 0) {
        m_vFacingView = vView;
        m_uiFacing = VnDefPvsVolumeNode::FacingMask(vView);
        m_bFacingKnown = true;
    }
    const uint32_t uiFacing = m_uiFacing;
    uint32_t uiInCell = 0;
    for (uint32_t i = 0; i < uiCount; ++i) {
        VnDefPvsVolumeNode* pVolume = AsVolume(ppVolumes[i]);
        if (!pVolume) continue;
        if (!bOn) {
            pVolume->m_VisibleSections.Clear();
            continue;
        }
        int iInCell = pVolume->AnswerKept(vEye, uiFacing);
        if (iInCell < 0) iInCell = pVolume->AnswerAnew(vEye, uiFacing);
        if (iInCell) uiInCell = 1;
    }
    return uiInCell;
}

bool VnPVSManager::IsSectionVisible(VnNodeBase* const* ppVolumes, uint32_t uiCount, uint32_t uiId)
{
    for (uint32_t i = 0; i < uiCount; ++i) {
        VnDefPvsVolumeNode* pVolume = AsVolume(ppVolumes[i]);
        if (!pVolume) continue;
        // An id beyond a volume's set is not described by it: drawn.
        if (uiId >= pVolume->m_VisibleSections.m_uiWordCount * 32) return true;
        if (pVolume->m_VisibleSections.Test(uiId)) return true;
    }
    return false;
}

namespace
{
const uint32_t* VisibleWords(VnDefPvsVolumeNode* pVolume, uint32_t& uiWords)
{
    uiWords = pVolume ? pVolume->m_VisibleSections.m_uiWordCount : 0;
    return pVolume ? pVolume->m_VisibleSections.m_auiWords.data() : nullptr;
}

// Apart, so that the usual answer saves no registers.
[[gnu::noinline]] const uint32_t* OtherVolumeWords(VnNodeBase* pNode, uint32_t& uiWords)
{
    return VisibleWords(AsOtherVolume(pNode), uiWords);
}
} // namespace

const uint32_t* VnPVSManager::GetVisibleSectionWords(VnNodeBase* const* ppVolumes, uint32_t uiCount, uint32_t& uiWords)
{
    uiWords = 0;
    if (uiCount != 1) return nullptr;
    VnNodeBase* pNode = ppVolumes[0];
    if (pNode && &typeid(*pNode) == &typeid(VnDefPvsVolumeNode))
        return VisibleWords(static_cast<VnDefPvsVolumeNode*>(pNode), uiWords);
    return OtherVolumeWords(pNode, uiWords);
}

uint32_t VnPVSManager::FindCameraCells(VnNodeBase* const* ppVolumes, uint32_t uiCount, const VnNodeBase* pCamera,
                                       CameraCell* pOut, uint32_t uiMax)
{
    const auto* pCam = VnNodeAs<VnSgCameraNode>(pCamera);
    uint32_t uiLines = 0;
    for (uint32_t i = 0; i < uiCount && uiLines < uiMax; ++i) {
        VnDefPvsVolumeNode* pVolume = AsVolume(ppVolumes[i]);
        if (!pVolume) continue;
        VnAabb box;
        int32_t iCell = -1;
        uint32_t uiVisible = 0;
        if (!pVolume->QueryCameraCell(pCam, box, iCell, uiVisible)) continue;
        CameraCell& rLine = pOut[uiLines++];
        rLine.m_vMin = box.m_vMin;
        rLine.m_vMax = box.m_vMax;
        rLine.m_iVolume = static_cast<int32_t>(i);
        rLine.m_iCell = iCell;
        rLine.m_uiVisibleSections = uiVisible;
    }
    return uiLines;
}
