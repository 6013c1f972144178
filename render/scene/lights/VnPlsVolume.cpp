/*
 * Stores lighting samples on a grid and blends the eight corner samples of a cell into the
 * lighting at a point. The decoders fill a header and a cell resource; the header becomes a volume
 * definition, registered with the light manager when there is one, and the resource is attached
 * through SetResource. That call checks the resource against the grid once, and sampling depends
 * on the check for its array indexing. A volume without accepted cells gives no samples.
 */
#include "render/scene/lights/VnPlsVolume.h"

#include <cmath>
#include <string>

#include "core/log/VnLog.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnStoredImage.h"

namespace
{
// Row length and layer size of the grid, kept fractional as the data is built.
void PlsGridCounts(const VnDefPlsVolumeNode& volume, float& fNx, float& fNz)
{
    // The counts are not rounded: an extent of 10 with cells of 4 gives 2.5. Index and origin
    // calculations must both use these same values, or they would disagree about where a cell
    // lies.
    fNx = std::fabs(volume.m_vExtentMax.x - volume.m_vExtentMin.x) / volume.m_afCellSize[0];
    fNz = std::fabs(volume.m_vExtentMax.z - volume.m_vExtentMin.z) / volume.m_afCellSize[2];
}

bool PlsFinite(const VnVector4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Why the cell data cannot be sampled with this grid, or empty when it can.
std::string PlsCheck(const VnDefPlsVolumeNode& volume, const VnResPlsVolume& cells)
{
    // The sizes are used as divisors throughout, so zero, negative, NaN and infinite values are
    // all turned away.
    for (float f : volume.m_afCellSize)
        if (!(f > 0.0f) || !std::isfinite(f)) return "a cell size is not above 0";
    if (!PlsFinite(volume.m_vExtentMin) || !PlsFinite(volume.m_vExtentMax) || !PlsFinite(volume.m_vBoundsMin) ||
        !PlsFinite(volume.m_vBoundsMax))
        return "a box value is not a finite number";
    // Map entries and corner indices are range-checked here so that FindCell and Sample can index
    // without testing each one again.
    for (uint16_t uiEntry : cells.m_CellMap)
        if (uiEntry != VN_PLS_EMPTY_CELL && uiEntry >= cells.m_Cells.size())
            return "a cell-map entry names cell " + std::to_string(uiEntry) + " of " +
                   std::to_string(cells.m_Cells.size());
    for (const VnResPlsVolume::Cell& rCell : cells.m_Cells)
        for (uint16_t uiSample : rCell.m_auiCorners)
            if (uiSample >= cells.m_Samples.size())
                return "a cell names sample " + std::to_string(uiSample) + " of " +
                       std::to_string(cells.m_Samples.size());
    return {};
}
} // namespace

// ---------------------------------------------------------------------------
// Volume definition

VnDefPlsVolumeNode::VnDefPlsVolumeNode() = default;

// The manager is told to drop this volume before the memory goes away, also when Cleanup was not
// called first.
VnDefPlsVolumeNode::~VnDefPlsVolumeNode()
{
    if (VnLightManager* pLights = VnLightManager::GetInstance()) pLights->RemovePreLitVolume(this);
}

void VnDefPlsVolumeNode::Cleanup()
{
    if (VnLightManager* pLights = VnLightManager::GetInstance()) pLights->RemovePreLitVolume(this);
    // The cached pointer is dropped before the base class cleans up, so it cannot be used once the
    // resource may be gone.
    m_pCells = nullptr;
    VnDefNode::Cleanup();
}

// Caches the resource only if it has the right type and passes PlsCheck. The check reads the boxes
// and cell sizes, so these must be set beforehand, and changing them later calls for setting the
// resource again.
void VnDefPlsVolumeNode::SetResource(VnNodeBase* pResource)
{
    VnDefNode::SetResource(pResource);
    m_pCells = nullptr;
    auto* pCells = VnNodeAs<VnResPlsVolume>(GetResource());
    if (!pCells) return;
    const std::string why = PlsCheck(*this, *pCells);
    if (!why.empty()) {
        VnLog("Pre-lit volume \"%s\": %s; it gives no samples.", GetName() ? GetName() : "NoName", why.c_str());
        return;
    }
    m_pCells = pCells;
}

// Cells are numbered along x first, then z, then y. With 4 cells in a row and 3 rows in a layer,
// column 1, row 2, layer 1 gives 1 + 2 * 4 + 1 * 12 = 21.
uint32_t VnDefPlsVolumeNode::GetCellIndex(const VnVector4& point) const
{
    float fNx = 0.0f, fNz = 0.0f;
    PlsGridCounts(*this, fNx, fNz);
    const float fC = std::floor((point.x - m_vBoundsMin.x) / m_afCellSize[0]);
    const float fR = std::floor((point.z - m_vBoundsMin.z) / m_afCellSize[2]);
    const float fL = std::floor((point.y - m_vBoundsMin.y) / m_afCellSize[1]);
    const float fIndex = fC + fR * fNx + fL * fNx * fNz;
    // Converting a negative, NaN or too large float to an integer is undefined, so those cases
    // return UINT32_MAX instead.
    if (!(fIndex >= 0.0f) || fIndex >= 4294967296.0f) return UINT32_MAX;
    return static_cast<uint32_t>(fIndex);
}

// Undoes GetCellIndex by taking off layers, then rows. With the same grid, 21 / 12 gives layer 1
// and leaves 9, and 9 / 4 gives row 2 and leaves column 1.
VnVector4 VnDefPlsVolumeNode::GetCellOrigin(uint32_t uiIndex) const
{
    float fNx = 0.0f, fNz = 0.0f;
    PlsGridCounts(*this, fNx, fNz);
    const float fIndex = static_cast<float>(uiIndex);
    const float fL = std::floor(fIndex / (fNx * fNz));
    const float fM = fIndex - fL * fNx * fNz;
    const float fR = std::floor(fM / fNx);
    const float fC = std::floor(fM - fR * fNx);
    return VnVector4(m_vBoundsMin.x + fC * m_afCellSize[0], m_vBoundsMin.y + fL * m_afCellSize[1],
                     m_vBoundsMin.z + fR * m_afCellSize[2], 0.0f);
}

void VnDefPlsVolumeNode::GetCellBounds(uint32_t uiIndex, VnVector4& vMin, VnVector4& vMax) const
{
    const VnVector4 a = GetCellOrigin(uiIndex);
    const VnVector4 b(a.x + m_afCellSize[0], a.y + m_afCellSize[1], a.z + m_afCellSize[2], 0.0f);
    vMin.Set(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z), 0.0f);
    vMax.Set(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z), 0.0f);
}

// Returns null for a point outside the bounds, an index beyond the map or an empty cell. The index
// passed back has meaning only when a cell is returned.
const VnResPlsVolume::Cell* VnDefPlsVolumeNode::FindCell(const VnVector4& p, uint32_t& uiIndex) const
{
    // The cached cells count only while they are still the node's current resource; a different
    // one has not been through the check.
    const VnResPlsVolume* pCells = (m_pCells && m_pCells == GetResource()) ? m_pCells : nullptr;
    if (!pCells) return nullptr;
    // The comparisons are strict, so points on a face of the box are outside, and a point with a
    // NaN coordinate fails as well.
    if (!(p.x > m_vBoundsMin.x && p.x < m_vBoundsMax.x && p.y > m_vBoundsMin.y && p.y < m_vBoundsMax.y &&
          p.z > m_vBoundsMin.z && p.z < m_vBoundsMax.z))
        return nullptr;
    uiIndex = GetCellIndex(p);
    if (uiIndex >= pCells->m_CellMap.size()) return nullptr;
    const uint16_t uiEntry = pCells->m_CellMap[uiIndex];
    if (uiEntry == VN_PLS_EMPTY_CELL) return nullptr;
    return &pCells->m_Cells[uiEntry];
}

// Returns 1 when out was filled, and returns 0 without touching it otherwise.
int VnDefPlsVolumeNode::Sample(const VnVector4& point, VnSHLighting& out) const
{
    if (GetExtFlags() & VN_EF_ASYNC_OUT_OF_SERVICE) return 0;
    uint32_t uiIndex = 0;
    const VnResPlsVolume::Cell* pCell = FindCell(point, uiIndex);
    if (!pCell) return 0;
    VnVector4 vMin, vMax;
    GetCellBounds(uiIndex, vMin, vMax);
    // Position inside the cell from 0 to 1 on each axis: with a cell starting at 8 and 4 wide, x =
    // 9 gives 0.25.
    const VnVector4 vFraction((point.x - vMin.x) / m_afCellSize[0], (point.y - vMin.y) / m_afCellSize[1],
                              (point.z - vMin.z) / m_afCellSize[2], 0.0f);
    const VnSHLighting* apCorners[8];
    // FindCell has already made sure that m_pCells is set, and the corner indices were checked
    // when it was cached.
    for (uint32_t i = 0; i < 8; ++i) apCorners[i] = &m_pCells->m_Samples[pCell->m_auiCorners[i]];
    VnSHLighting::Trilerp(out, vFraction, apCorners);
    return 1;
}

// ---------------------------------------------------------------------------
// Header

int VnDefPlsVolumeHeader::CreateDefNode()
{
    VnTNodeRef<VnDefPlsVolumeNode> volume(new VnDefPlsVolumeNode());
    VnLightManager* pLights = VnLightManager::GetInstance();
    StartDefinition(*volume, pLights);
    volume->m_vExtentMin = m_vExtentMin;
    volume->m_vExtentMax = m_vExtentMax;
    volume->m_vBoundsMin = m_vBoundsMin;
    volume->m_vBoundsMax = m_vBoundsMax;
    for (int i = 0; i < 3; ++i) volume->m_afCellSize[i] = m_afCellSize[i];
    volume->m_uiSpare = 0;
    // Registered after the boxes and cell sizes are in place, so the manager receives a volume
    // with its grid filled in.
    if (pLights) pLights->RegisterPreLitVolume(volume.Get());
    return volume->OnLoaded();
}

// ---------------------------------------------------------------------------
// Stored images

namespace
{
// Reads three floats and sets the fourth component to 0, leaving out the spare value stored beside
// them.
VnVector4 PlsPoint(const VnStoredImage& image, uint32_t uiAt)
{
    return VnVector4(image.F32(uiAt), image.F32(uiAt + 4), image.F32(uiAt + 8), 0.0f);
}

// Header (184 bytes): extent minimum at 104, maximum at 120, bounds minimum at
// 136, maximum at 152 (x, y, z and a spare float each), cell size at 168.
int DecodePlsHeader(VnObjectBase* pObject, const VnStoredImage& image)
{
    auto* pHeader = VnObjectAs<VnDefPlsVolumeHeader>(pObject);
    if (!pHeader) return 0;
    if (!image.CheckSize(VN_DEF_PLS_VOLUME_HEADER_IMAGE_SIZE, "Pre-lit volume header")) return 0;
    pHeader->m_vExtentMin = PlsPoint(image, 104);
    pHeader->m_vExtentMax = PlsPoint(image, 120);
    pHeader->m_vBoundsMin = PlsPoint(image, 136);
    pHeader->m_vBoundsMax = PlsPoint(image, 152);
    for (uint32_t i = 0; i < 3; ++i) pHeader->m_afCellSize[i] = image.F32(168 + 4 * i);
    return 1;
}

// An array of uiCount records of uiSize bytes reached through the slot; false
// when it does not lie inside the image after the object.
bool PlsArray(const VnStoredImage& image, uint32_t uiSlot, uint32_t uiCount, uint32_t uiSize, uint32_t& uiAt)
{
    if (!image.Slot(uiSlot, uiAt, VN_RES_PLS_VOLUME_IMAGE_SIZE)) return false;
    // An empty array needs no data, so its position is not looked at; with records to read,
    // position 0 counts as missing.
    if (uiCount == 0) return true;
    // The product is taken in 64 bits because a large count times the record size could wrap in 32
    // bits and look small enough to fit.
    return uiAt != 0 && image.Has(uiAt, uint64_t{uiCount} * uiSize);
}

// Cell data (152 bytes after the resource base of 112): sample count at 112,
// cell-map count at 116, cell count at 120; slots of the samples at 128, the
// cell map at 136 and the cells at 144. A sample is 192 bytes: flags at 0,
// weight at 4, then eleven four-float values from 16 (nine coefficients,
// the dominant direction, the carried value).
int DecodePlsResource(VnObjectBase* pObject, const VnStoredImage& image)
{
    auto* pCells = VnObjectAs<VnResPlsVolume>(pObject);
    if (!pCells) return 0;
    if (!image.CheckSize(VN_RES_PLS_VOLUME_IMAGE_SIZE, "Pre-lit volume data")) return 0;
    const uint32_t uiSamples = image.U32(112), uiMap = image.U32(116), uiCells = image.U32(120);
    uint32_t uiSampleAt = 0, uiMapAt = 0, uiCellAt = 0;
    // The three arrays are checked before anything is allocated, so a damaged count cannot ask for
    // more records than the image holds.
    if (!PlsArray(image, 128, uiSamples, VN_PLS_SAMPLE_IMAGE_SIZE, uiSampleAt) ||
        !PlsArray(image, 136, uiMap, 2, uiMapAt) || !PlsArray(image, 144, uiCells, 16, uiCellAt)) {
        VnLog("Pre-lit volume data: an array lies outside its image; refused.");
        return 0;
    }
    // Sample and cell indices are 16-bit: larger counts cannot be named.
    if (uiSamples > 0xFFFF || uiCells > 0xFFFF) {
        VnLog("Pre-lit volume data: %u samples and %u cells, at most 65535 each; refused.", uiSamples, uiCells);
        return 0;
    }
    pCells->m_Samples.assign(uiSamples, VnSHLighting());
    for (uint32_t i = 0; i < uiSamples; ++i) {
        const uint32_t uiAt = uiSampleAt + i * VN_PLS_SAMPLE_IMAGE_SIZE;
        VnSHLighting& rSample = pCells->m_Samples[i];
        rSample.m_uiFlags = image.U32(uiAt);
        rSample.m_fWeight = image.F32(uiAt + 4);
        VnVector4* apValues[11];
        for (int v = 0; v < 9; ++v) apValues[v] = &rSample.m_avCoefficients[v];
        apValues[9] = &rSample.m_vDominantDirection;
        apValues[10] = &rSample.m_vExtra;
        for (uint32_t v = 0; v < 11; ++v) {
            // The values follow a 16-byte head, 16 bytes each: value 0 starts at 16 and value 10
            // at 176, which ends the 192-byte sample.
            const uint32_t uiValue = uiAt + 16 + 16 * v;
            apValues[v]->Set(image.F32(uiValue), image.F32(uiValue + 4), image.F32(uiValue + 8),
                             image.F32(uiValue + 12));
        }
    }
    pCells->m_CellMap.resize(uiMap);
    for (uint32_t i = 0; i < uiMap; ++i) pCells->m_CellMap[i] = image.U16(uiMapAt + 2 * i);
    pCells->m_Cells.resize(uiCells);
    // A cell is eight 16-bit sample indices, 16 bytes in all. Whether they name existing samples
    // is left to PlsCheck when a volume takes the resource.
    for (uint32_t i = 0; i < uiCells; ++i)
        for (uint32_t c = 0; c < 8; ++c) pCells->m_Cells[i].m_auiCorners[c] = image.U16(uiCellAt + 16 * i + 2 * c);
    return 1;
}
} // namespace

// Header and cell data are separate records with their own class ids, so each gets its own
// decoder.
void VnRegisterPlsVolumeDecoders()
{
    VnRegisterImageDecoder(VN_CLASSID("VLPH"), &DecodePlsHeader);
    VnRegisterImageDecoder(VN_CLASSID("VLPR"), &DecodePlsResource);
}
