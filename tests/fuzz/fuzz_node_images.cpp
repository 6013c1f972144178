// Fuzz target: the stored images of the node classes that no other target reads, as node files keep them:
// meshes and entity headers, material, light, locator, camera, scene and template headers, sound headers and
// the animation headers. Any bytes must be read or refused with a message, never crash, hang, read outside the
// bytes or allocate without bound; a mesh that is read makes its buffers on the device, walks its sections,
// draws every batch and is duplicated.
//
// Input: one stored image; the class id at its offset 8 picks the class that reads it, as the node-file reader
// picks it (the classes with targets of their own are left to them). Seeds: tests/fuzz/seeds/node_images/
// (images taken from the node files the build makes). Run with scripts/fuzz node_images [SECONDS].
#include <cstddef>
#include <cstdint>
#include <memory>

#include "anim/VnAnimTypes.h"
#include "audio/VnAudioTypes.h"
#include "core/VnCoreTypes.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnNodeRef.h"
#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnMeshMaterialServices.h"
#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "platform/VnPlatformTypes.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "render/scene/mesh/VnMeshBuffer.h"
#include "render/scene/mesh/VnMeshDraw.h"
#include "render/scene/mesh/VnResEntity.h"
#include "tests/fuzz/VnFuzzQuietLog.h"

namespace
{
// Every material draws, so that each batch's draw reaches the device.
class FuzzMaterials final : public VnMeshMaterialServices
{
public:
    int Apply(VnNodeBase*, VnMeshDrawCommand&) override { return 1; }
};

// Classes read by targets of their own: textures, collision and navigation meshes, animation streams, the
// visibility and pre-lit volumes, areas, offscreen views, projectors and imported particle systems.
bool HasOwnTarget(VnClassId c)
{
    static const VnClassId s_acOwn[] = {VN_CLASSID("VMTR"), VN_CLASSID("VMTH"), VN_CLASSID("VCDH"), VN_CLASSID("VCMN"),
                                        VN_CLASSID("VNDH"), VN_CLASSID("VNRN"), VN_CLASSID("VARN"), VN_CLASSID("VVPH"),
                                        VN_CLASSID("VVPR"), VN_CLASSID("VLPH"), VN_CLASSID("VLPR"), VN_CLASSID("VMAH"),
                                        VN_CLASSID("VTDH"), VN_CLASSID("VRDH"), VN_CLASSID("VCVH"), VN_CLASSID("VPDH"),
                                        VN_CLASSID("VSHH"), VN_CLASSID("VMSH"), VN_CLASSID("MEMH"), VN_CLASSID("MPFH"),
                                        VN_CLASSID("MPAH")};
    for (VnClassId cOwn : s_acOwn)
        if (c == cOwn) return true;
    return false;
}

void FuzzMesh(const uint8_t* data, size_t size)
{
    VnTNodeRef<VnResEntity> mesh(new VnResEntity());
    if (!mesh->DecodeFields(data, size, "fuzz.vpc")) return;
    mesh->ForEachBatch(nullptr, nullptr);
    if (mesh->CreateBuffers()) {
        VnNodeRef material(new VnNodeBase());
        VnMeshDrawCommand command;
        command.m_pOverrideMaterial = material.Get();
        mesh->Draw(command);
        mesh->UpdateBuffers(0, mesh->GetVertexCount(), 0, mesh->GetIndexCount());
        VnTNodeRef<VnResEntity> copy = mesh->Duplicate();
        if (copy && copy.Get() != mesh.Get()) {
            VnMeshDrawCommand second;
            second.m_pOverrideMaterial = material.Get();
            copy->Draw(second);
            copy->Cleanup();
        }
    }
    mesh->Cleanup();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static VnGpuRecordingDevice* s_pDevice = [] {
        VnFuzzRegister({VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterRenderCoreTypes,
                        VnRegisterRenderMaterialsTypes, VnRegisterRenderSceneTypes, VnRegisterAnimTypes,
                        VnRegisterAudioTypes});
        VnGpuPresentParameters params;
        params.m_uiBackBufferWidth = 16;
        params.m_uiBackBufferHeight = 16;
        VnGpuRecordingDevice* pDevice = VnGpuRecordingDevice::Create(params).release();
        VnMeshBuffers::SetDevice(pDevice);
        VnDeviceStateCache::GetInstance().SetDevice(pDevice);
        static FuzzMaterials s_materials;
        VnSeams::SetMeshMaterials(&s_materials);
        return pDevice;
    }();
    // The device records every call; one input's record is all that is kept.
    s_pDevice->ClearCalls();
    VnDeviceStateCache::GetInstance().Clear();
    VnGetMeshDeviceCache().Reset();

    const VnStoredImage image(data, size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size));
    if (!image.Has(8, 4)) return 0;
    const VnClassId cClass = image.U32(8);
    if (HasOwnTarget(cClass)) return 0;
    if (cClass == VN_CLASSID("VMER")) {
        FuzzMesh(data, size);
        return 0;
    }
    const VnImageDecodeFunction pfnDecode = VnFindImageDecoder(cClass);
    if (!pfnDecode) return 0;
    for (VnTypeRecord* pType = VnTypeRecord::GetFirst(); pType; pType = pType->GetNext()) {
        if (pType->GetClassId() != cClass || !pType->GetCreateFunction()) continue;
        VnObjectBase* pObject = pType->GetCreateFunction()();
        // A node is counted and goes with its last reference; any other stored object is owned here.
        if (VnNodeBase* pNode = VnObjectAs<VnNodeBase>(pObject)) {
            VnNodeRef node(pNode);
            pfnDecode(pNode, image);
        } else {
            std::unique_ptr<VnObjectBase> owned(pObject);
            pfnDecode(owned.get(), image);
        }
        break;
    }
    return 0;
}
