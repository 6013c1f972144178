// Pre-lit sample volumes: baked lighting for a box of the world, a regular
// grid of cells whose occupied cells name the eight spherical-harmonics samples
// at their corners. The light manager asks its volumes in registration order
// for a sample at a point; the first volume holding the point answers with a
// trilinear blend of its cell's corners. Volumes have no scene-graph part.
//
// The cell data is checked once, when it is attached: a volume whose grid or
// tables do not agree is never sampled (nothing is read out of range later).
#pragma once

#include <cstdint>
#include <vector>

#include "core/maths/VnVector4.h"
#include "core/object/VnChunkHeaderBase.h"
#include "core/object/VnDefNode.h"
#include "render/scene/lights/VnLightManager.h"
#include "render/scene/lights/VnSHLighting.h"

class VnStoredImage;
class VnObjectBase;

// Stored sizes of our layout (docs/formats.md, "Pre-lit sample volumes").
inline constexpr uint32_t VN_DEF_PLS_VOLUME_HEADER_IMAGE_SIZE = 184;
inline constexpr uint32_t VN_RES_PLS_VOLUME_IMAGE_SIZE = 152;
inline constexpr uint32_t VN_PLS_SAMPLE_IMAGE_SIZE = 192;
inline constexpr uint16_t VN_PLS_EMPTY_CELL = 0xFFFF;

// The cell data: the samples, one map entry per grid cell (the cell's record
// or VN_PLS_EMPTY_CELL) and per cell the samples at its eight corners: the
// lower z face at (x, y) = (0, 0), (0, 1), (1, 1), (1, 0), then the upper.
class VnResPlsVolume : public VnNodeBase
{
    VN_DECLARE_TYPE(VnResPlsVolume)

public:
    struct Cell
    {
        uint16_t m_auiCorners[8];
    };

    std::vector<VnSHLighting> m_Samples;
    std::vector<uint16_t> m_CellMap;
    std::vector<Cell> m_Cells;
};

class VnDefPlsVolumeNode : public VnDefNode, public VnPlsSampler
{
    VN_DECLARE_TYPE(VnDefPlsVolumeNode)

public:
    VnDefPlsVolumeNode();
    ~VnDefPlsVolumeNode() override;

    // Leaves the light manager's list before the ordinary cleanup.
    void Cleanup() override;
    // Checks the cell data against the grid; data that does not agree is
    // logged and never sampled.
    void SetResource(VnNodeBase* pResource) override;

    // The blend at the point: 1 with out written, 0 with out untouched.
    int Sample(const VnVector4& point, VnSHLighting& out) const;
    int SamplePoint(const VnVector4& point, VnSHLighting& out) override { return Sample(point, out); }
    // The cell record holding the point (strictly inside the bounds), or null.
    const VnResPlsVolume::Cell* FindCell(const VnVector4& point, uint32_t& uiIndex) const;
    // Grid index of a point: column + row nx + layer nx nz, in floating point
    // and truncated; UINT32_MAX for a point below the origin or far outside.
    uint32_t GetCellIndex(const VnVector4& point) const;
    VnVector4 GetCellOrigin(uint32_t uiIndex) const;
    // Minimum and maximum corners of the cell.
    void GetCellBounds(uint32_t uiIndex, VnVector4& vMin, VnVector4& vMax) const;
    // The attached cell data when it passed the checks, else null.
    const VnResPlsVolume* GetCells() const { return m_pCells; }

    // Only the x and z extents are used: they give the row and layer sizes.
    VnVector4 m_vExtentMin{1000000.0f, 1000000.0f, 1000000.0f, 0.0f};
    VnVector4 m_vExtentMax{-1000000.0f, -1000000.0f, -1000000.0f, 0.0f};
    // Points must lie strictly inside; the minimum is the grid origin.
    VnVector4 m_vBoundsMin{1000000.0f, 1000000.0f, 1000000.0f, 0.0f};
    VnVector4 m_vBoundsMax{-1000000.0f, -1000000.0f, -1000000.0f, 0.0f};
    float m_afCellSize[3] = {1.0f, 1.0f, 1.0f};
    uint32_t m_uiSpare = 0;

private:
    const VnResPlsVolume* m_pCells = nullptr;
};

class VnDefPlsVolumeHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnDefPlsVolumeHeader)

public:
    // The definition, registered with the light manager.
    int CreateDefNode() override;

    VnVector4 m_vExtentMin{1000000.0f, 1000000.0f, 1000000.0f, 0.0f};
    VnVector4 m_vExtentMax{-1000000.0f, -1000000.0f, -1000000.0f, 0.0f};
    VnVector4 m_vBoundsMin{1000000.0f, 1000000.0f, 1000000.0f, 0.0f};
    VnVector4 m_vBoundsMax{-1000000.0f, -1000000.0f, -1000000.0f, 0.0f};
    float m_afCellSize[3] = {1.0f, 1.0f, 1.0f};
};

// The stored-image decoders of the header and the cell data.
void VnRegisterPlsVolumeDecoders();
