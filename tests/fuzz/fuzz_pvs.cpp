// Fuzz target: the cell data of visibility-set volumes and pre-lit sample
// volumes, area headers with their doors, and the headers of render targets,
// reflectors, cube environments, projectors and shadow projectors, as stored
// in node files. Any
// bytes must be read and then queried at points all over the volume's grid
// (and the doors set up) or be refused with a message; never crash, hang,
// read outside the bytes or allocate without bound.
//
// Input: one stored image, read as visibility-set cells, as pre-lit data, as
// an area header and as each view header (whose view is then checked as a
// projection would be). Seeds: tests/fuzz/seeds/pvs/ (a small image of each
// kind, laid out as docs/formats.md gives them). Run with scripts/fuzz pvs [SECONDS].
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/VnCoreTypes.h"
#include "core/object/VnStoredImage.h"
#include "host/os/VnHostLog.h"
#include "platform/VnPlatformTypes.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "render/scene/lights/VnPlsVolume.h"
#include "render/scene/lights/VnProjectorNode.h"
#include "render/scene/lights/VnShadowManager.h"
#include "render/scene/views/VnCubeEnvNode.h"
#include "render/scene/views/VnReflectorNode.h"
#include "render/scene/views/VnRenderTargetNode.h"
#include "render/scene/visibility/VnArea.h"
#include "render/scene/visibility/VnPvsVolume.h"
#include "tests/fuzz/VnFuzzQuietLog.h"

namespace
{
// Points over the 8 x 4 x 8 box and a little outside it.
template <class Query>
void FuzzPvsGrid(Query query)
{
    for (float y = -0.5f; y < 4.6f; y += 0.75f)
        for (float z = -0.5f; z < 8.6f; z += 0.75f)
            for (float x = -0.5f; x < 8.6f; x += 0.75f) query(VnVector4(x, y, z, 0.0f));
}

// A view header read from the image; what it read must be finite.
template <class Header>
void FuzzPvsView(VnClassId cClass, const VnStoredImage& image)
{
    VnImageDecodeFunction pfn = VnFindImageDecoder(cClass);
    Header header;
    if (!pfn || !pfn(&header, image)) return;
    float afView[4];
    if constexpr (std::is_base_of_v<VnProjectorView, Header>) {
        afView[0] = header.m_fHorizFov, afView[1] = header.m_fVertFov;
        afView[2] = header.m_fNearZ, afView[3] = header.m_fFarZ;
    } else {
        afView[0] = header.m_fVertFov, afView[1] = header.m_fHorizFov;
        afView[2] = header.m_fNearZ, afView[3] = header.m_fFarZ;
    }
    for (float f : afView)
        if (!std::isfinite(f)) __builtin_trap();
    (void)VnProjectorViewIsValid(afView[0], afView[1], afView[2], afView[3]);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bReady =
        VnFuzzRegister({VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterRenderCoreTypes,
                        VnRegisterRenderMaterialsTypes, VnRegisterRenderSceneTypes});
    (void)s_bReady;
    const VnStoredImage image(data, size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size));

    if (VnImageDecodeFunction pfnCells = VnFindImageDecoder(VN_CLASSID("VVPR"))) {
        VnTNodeRef<VnResPvsVolume> cells(new VnResPvsVolume());
        if (pfnCells(cells.Get(), image)) {
            VnTNodeRef<VnDefPvsVolumeNode> volume(new VnDefPvsVolumeNode());
            volume->SetBounds(VnAabb().Set(VnVector4(0, 0, 0, 0), VnVector4(8, 4, 8, 0)));
            volume->SetResource(cells.Get());
            const uint32_t uiWords = cells->m_Cells.empty() ? 0 : cells->m_Cells[0].m_aFaces[0].m_uiWordCount;
            volume->m_VisibleSections.Resize(uiWords * 32);
            FuzzPvsGrid([&](const VnVector4& p) {
                volume->GatherAt(p, VnVector4(0.3f, -0.2f, 0.9f, 0.0f));
                uint32_t uiIndex = 0;
                if (volume->FindCell(p, uiIndex)) volume->GetCellBounds(uiIndex);
            });
            volume->SetResource(nullptr);
        }
    }

    if (VnImageDecodeFunction pfnLit = VnFindImageDecoder(VN_CLASSID("VLPR"))) {
        VnTNodeRef<VnResPlsVolume> samples(new VnResPlsVolume());
        if (pfnLit(samples.Get(), image)) {
            VnTNodeRef<VnDefPlsVolumeNode> volume(new VnDefPlsVolumeNode());
            volume->m_vExtentMin = volume->m_vBoundsMin = VnVector4(0, 0, 0, 0);
            volume->m_vExtentMax = volume->m_vBoundsMax = VnVector4(8, 4, 8, 0);
            volume->SetResource(samples.Get());
            VnSHLighting out;
            FuzzPvsGrid([&](const VnVector4& p) { volume->Sample(p, out); });
            volume->SetResource(nullptr);
        }
    }

    if (VnImageDecodeFunction pfnArea = VnFindImageDecoder(VN_CLASSID("VMAH"))) {
        VnDefAreaHeader header;
        if (pfnArea(&header, image)) {
            VnTNodeRef<VnDefAreaNode> area(new VnDefAreaNode());
            for (const VnDefAreaHeader::Corners& door : header.m_PortalCorners) area->AddPortal(door.m_a, nullptr);
        }
    }

    FuzzPvsView<VnDefRenderTargetHeader>(VN_CLASSID("VTDH"), image);
    FuzzPvsView<VnDefReflectorHeader>(VN_CLASSID("VRDH"), image);
    FuzzPvsView<VnDefCubeEnvHeader>(VN_CLASSID("VCVH"), image);
    FuzzPvsView<VnDefProjectorHeader>(VN_CLASSID("VPDH"), image);
    FuzzPvsView<VnDefShadowHeader>(VN_CLASSID("VSHH"), image);
    return 0;
}
