// The stored images of the small scene headers and the visibility-set cell
// data (docs/formats.md): locators, instance placeholders and visibility-set
// definitions (one 176-byte record), light templates (the template header's
// fields), visibility-set volumes and their cells, and the headers of the
// entities that render a view of their own (render targets, reflectors, cube
// environments, projectors and shadow projectors: the entity header, then
// the view). Every count and offset is checked against the image before
// anything is read.
#include <cmath>
#include <string>

#include "core/log/VnLog.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnStoredImage.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "render/scene/entities/VnLocatorNode.h"
#include "render/scene/lights/VnLightTemplateNode.h"
#include "render/scene/lights/VnProjectorNode.h"
#include "render/scene/lights/VnShadowManager.h"
#include "render/scene/views/VnCubeEnvNode.h"
#include "render/scene/views/VnReflectorNode.h"
#include "render/scene/views/VnRenderTargetNode.h"
#include "render/scene/visibility/VnPvsVolume.h"

namespace
{
bool ImageFinite(const VnStoredImage& image, uint32_t uiFrom, uint32_t uiTo)
{
    for (uint32_t uiAt = uiFrom; uiAt < uiTo; uiAt += 4)
        if (!std::isfinite(image.F32(uiAt))) return false;
    return true;
}

// Locator, placeholder and visibility-set definition headers (176 bytes):
// word 0 at 104, word 1 at 108, the local matrix at 112 (16 floats, row by row).
int DecodeLocatorHeader(VnObjectBase* pObject, const VnStoredImage& image)
{
    // The three share the locator header's stored layout (and class), but the
    // placeholder and set headers are registered straight under the chunk
    // header, so their records do not answer as locator headers.
    VnDefLocatorHeader* pHeader = VnObjectAs<VnDefLocatorHeader>(pObject);
    if (!pHeader) pHeader = VnObjectAs<VnDefInstanceHeader>(pObject);
    if (!pHeader) pHeader = VnObjectAs<VnDefPvsHeader>(pObject);
    if (!pHeader) return 0;
    if (!image.CheckSize(VN_DEF_LOCATOR_HEADER_IMAGE_SIZE, "Locator header")) return 0;
    if (!ImageFinite(image, 112, 176)) {
        VnLog("Locator header \"%s\": a matrix value is not a finite number; refused.", pHeader->m_name.GetCStr());
        return 0;
    }
    pHeader->m_uiWord0 = image.U32(104);
    pHeader->m_iWord1 = image.I32(108);
    for (int i = 0; i < 16; ++i) pHeader->m_LocalMatrix.At(i / 4, i % 4) = image.F32(112 + 4 * i);
    return 1;
}

// Visibility-set volume header (152 bytes): box minimum at 104 and maximum at
// 120 (x, y, z and a spare float each), cell size x, y, z at 136, 0 at 148.
int DecodePvsVolumeHeader(VnObjectBase* pObject, const VnStoredImage& image)
{
    auto* pHeader = VnObjectAs<VnDefPvsVolumeHeader>(pObject);
    if (!pHeader) return 0;
    if (!image.CheckSize(VN_DEF_PVS_VOLUME_HEADER_IMAGE_SIZE, "Visibility-set volume header")) return 0;
    // A cell size that is not above 0 would turn every point's grid index into
    // a division by zero.
    if (!ImageFinite(image, 104, 148) || !(image.F32(136) > 0.0f) || !(image.F32(140) > 0.0f) ||
        !(image.F32(144) > 0.0f)) {
        VnLog("Visibility-set volume header \"%s\": a box value is not a finite number or a cell size is not "
              "above 0; refused.",
              pHeader->m_name.GetCStr());
        return 0;
    }
    const VnVector4 vMin(image.F32(104), image.F32(108), image.F32(112), 0.0f);
    const VnVector4 vMax(image.F32(120), image.F32(124), image.F32(128), 0.0f);
    pHeader->m_Bounds.Set(vMin, vMax);
    pHeader->m_vCellSize = VnVector4(image.F32(136), image.F32(140), image.F32(144), 0.0f);
    return 1;
}

// Cell data (144 bytes after the resource base of 112): cell count C at 112,
// lookup count L at 116, words per face set W at 120, 0 at 124; slot of the
// cells at 128 (C x 6 x W words, cell by cell, faces in the engine's order),
// slot of the lookup table at 136 (L signed 16-bit entries: a cell's index or
// -1). Each entry is checked against C here, so queries never read past the cells.
int DecodePvsCells(VnObjectBase* pObject, const VnStoredImage& image)
{
    auto* pCells = VnObjectAs<VnResPvsVolume>(pObject);
    if (!pCells) return 0;
    if (!image.CheckSize(VN_RES_PVS_VOLUME_IMAGE_SIZE, "Visibility-set cells")) return 0;
    const uint32_t uiCells = image.U32(112), uiLookup = image.U32(116), uiWords = image.U32(120);
    if (uiCells > 32767 || uiWords > 65536 / 32) {
        VnLog("Visibility-set cells: %u cells of %u words a face (at most 32767 and 2048); refused.", uiCells, uiWords);
        return 0;
    }
    uint32_t uiCellAt = 0, uiLookupAt = 0;
    const uint64_t uiCellBytes = uint64_t{uiCells} * 6 * uiWords * 4;
    if (!image.Slot(128, uiCellAt, VN_RES_PVS_VOLUME_IMAGE_SIZE) ||
        !image.Slot(136, uiLookupAt, VN_RES_PVS_VOLUME_IMAGE_SIZE) ||
        (uiCellBytes > 0 && (uiCellAt == 0 || !image.Has(uiCellAt, uiCellBytes))) ||
        (uiLookup > 0 && (uiLookupAt == 0 || !image.Has(uiLookupAt, uint64_t{uiLookup} * 2)))) {
        VnLog("Visibility-set cells: an array lies outside the image; refused.");
        return 0;
    }
    std::vector<int16_t> lookup(uiLookup);
    for (uint32_t i = 0; i < uiLookup; ++i) {
        lookup[i] = static_cast<int16_t>(image.U16(uiLookupAt + 2 * i));
        if (lookup[i] < -1 || lookup[i] >= static_cast<int32_t>(uiCells)) {
            VnLog("Visibility-set cells: lookup entry %u names cell %d of %u; refused.", i, lookup[i], uiCells);
            return 0;
        }
    }
    pCells->m_CellLookup = std::move(lookup);
    pCells->m_Cells.assign(uiCells, VnPvsCell());
    uint32_t uiAt = uiCellAt;
    for (VnPvsCell& rCell : pCells->m_Cells)
        for (VnPvsBitSet& rFace : rCell.m_aFaces) {
            rFace.Resize(uiWords * 32);
            for (uint32_t w = 0; w < uiWords; ++w, uiAt += 4) rFace.m_auiWords[w] = image.U32(uiAt);
        }
    // A volume already holding these cells drops its packed copy of the old ones.
    if (pCells->m_pVolume) pCells->m_pVolume->CellsChanged();
    return 1;
}

// The entity part of a view header: its size checked, the view's four floats
// at 336 finite (a NaN there would reach the view's matrices; values a
// projection cannot use are refused with a message where the view is made).
bool ReadViewEntity(VnDefEntityHeader& rHeader, const VnStoredImage& image, uint32_t uiSize, const char* pcKind)
{
    if (!image.Has(0, uiSize)) {
        VnLog("%s header: %u bytes, %u needed; refused.", pcKind, image.GetSize(), uiSize);
        return false;
    }
    if (!ImageFinite(image, 336, 352)) {
        VnLog("%s header \"%s\": a field of view or clip distance is not a finite number; refused.", pcKind,
              rHeader.m_name.GetCStr());
        return false;
    }
    rHeader.ReadEntityFields(image);
    return true;
}

// Render-target, reflector and cube-environment headers (360 bytes): the
// entity header, then VertFov, HorizFov, NearZ, FarZ at 336, the render flags at 352, 0 at 356.
template <class Header>
int DecodeOffscreenHeader(VnObjectBase* pObject, const VnStoredImage& image, const char* pcKind)
{
    auto* pHeader = VnObjectAs<Header>(pObject);
    if (!pHeader || !ReadViewEntity(*pHeader, image, VN_DEF_OFFSCREEN_HEADER_IMAGE_SIZE, pcKind)) return 0;
    VnOffscreenViewFields& rView = *pHeader;
    rView.m_fVertFov = image.F32(336);
    rView.m_fHorizFov = image.F32(340);
    rView.m_fNearZ = image.F32(344);
    rView.m_fFarZ = image.F32(348);
    rView.m_uiRenderFlags = image.U32(352);
    return 1;
}

// Projector and shadow-projector headers (352 bytes): the entity header, then
// HorizFov, VertFov, NearZ, FarZ at 336.
template <class Header>
int DecodeProjectorHeader(VnObjectBase* pObject, const VnStoredImage& image, const char* pcKind)
{
    auto* pHeader = VnObjectAs<Header>(pObject);
    if (!pHeader || !ReadViewEntity(*pHeader, image, VN_DEF_PROJECTOR_HEADER_IMAGE_SIZE, pcKind)) return 0;
    VnProjectorView& rView = *pHeader;
    rView.m_fHorizFov = image.F32(336);
    rView.m_fVertFov = image.F32(340);
    rView.m_fNearZ = image.F32(344);
    rView.m_fFarZ = image.F32(348);
    return 1;
}

int DecodeRenderTargetHeader(VnObjectBase* pObject, const VnStoredImage& image)
{
    return DecodeOffscreenHeader<VnDefRenderTargetHeader>(pObject, image, "Render-target");
}

int DecodeReflectorHeader(VnObjectBase* pObject, const VnStoredImage& image)
{
    return DecodeOffscreenHeader<VnDefReflectorHeader>(pObject, image, "Reflector");
}

int DecodeCubeEnvHeader(VnObjectBase* pObject, const VnStoredImage& image)
{
    return DecodeOffscreenHeader<VnDefCubeEnvHeader>(pObject, image, "Cube-environment");
}

int DecodeProjectorNodeHeader(VnObjectBase* pObject, const VnStoredImage& image)
{
    return DecodeProjectorHeader<VnDefProjectorHeader>(pObject, image, "Projector");
}

int DecodeShadowProjectorHeader(VnObjectBase* pObject, const VnStoredImage& image)
{
    return DecodeProjectorHeader<VnDefShadowHeader>(pObject, image, "Shadow-projector");
}
} // namespace

void VnRegisterSceneHeaderDecoders()
{
    VnRegisterImageDecoder(VN_CLASSID("VODH"), &DecodeLocatorHeader);
    VnRegisterImageDecoder(VN_CLASSID("VIDH"), &DecodeLocatorHeader);
    VnRegisterImageDecoder(VN_CLASSID("VPVH"), &DecodeLocatorHeader);
    VnRegisterImageDecoder(VN_CLASSID("VVPH"), &DecodePvsVolumeHeader);
    VnRegisterImageDecoder(VN_CLASSID("VVPR"), &DecodePvsCells);
    VnRegisterImageDecoder(VN_CLASSID("VTDH"), &DecodeRenderTargetHeader);
    VnRegisterImageDecoder(VN_CLASSID("VRDH"), &DecodeReflectorHeader);
    VnRegisterImageDecoder(VN_CLASSID("VCVH"), &DecodeCubeEnvHeader);
    VnRegisterImageDecoder(VN_CLASSID("VPDH"), &DecodeProjectorNodeHeader);
    VnRegisterImageDecoder(VN_CLASSID("VSHH"), &DecodeShadowProjectorHeader);
    // A light template's header stores what every template header stores.
    if (VnImageDecodeFunction pfnTemplate = VnFindImageDecoder(VN_CLASSID("VTEH")))
        VnRegisterImageDecoder(VN_CLASSID("VLLH"), pfnTemplate);
}
