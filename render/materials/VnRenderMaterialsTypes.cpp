// The materials library's type registration: textures first; the material and
// shader types take their lines here in their places.
#include "render/materials/VnRenderMaterialsTypes.h"

#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnResTexture.h"
#include "render/materials/VnResTextureHeader.h"
#include "render/materials/VnTextureManager.h"

namespace
{
// The cast is unchecked, so this decoder may be registered only for the class id whose objects are
// VnResTexture. The return value is DecodeImage's own: 1 when the image was taken, 0 when it was
// refused.
int DecodeTextureResource(VnObjectBase* pObject, const VnStoredImage& image)
{
    return static_cast<VnResTexture*>(pObject)->DecodeImage(image.GetData(), image.GetSize());
}
// Casts without a check in the same way, so it belongs to the header's class id alone.
int DecodeTextureHeader(VnObjectBase* pObject, const VnStoredImage& image)
{
    return static_cast<VnResTextureHeader*>(pObject)->DecodeImage(image.GetData(), image.GetSize());
}
} // namespace

void VnRegisterRenderMaterialsTypes()
{
    // When this answers false the whole list is skipped, decoders included.
    if (!VnTypeRecord::BeginLibraryRegistration("render_materials")) return;

    // Within this list a base type stands before the types that name it as their parent; keep that
    // order when adding lines. "VMUK" is given to several types here, so that id does not identify
    // one class.
    VN_ADD_ABSTRACT_NODE_TYPE(VnTextureManagerBase, VnManagerBase, "VMUK", nullptr, VN_TEXTURE_MANAGER_OBJECT_SIZE);
    VN_ADD_MANAGER_TYPE(VnTextureManager, VnTextureManagerBase, "VTXM", &VnTextureManager::ms_pInstance,
                        VN_TEXTURE_MANAGER_OBJECT_SIZE);
    VN_ADD_ABSTRACT_NODE_TYPE(VnResTextureBase, VnNodeBase, "VMUK", &VnTextureManager::ms_pInstance,
                              VN_RES_TEXTURE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnResTexture, VnResTextureBase, "VMTR", &VnTextureManager::ms_pInstance,
                     VN_RES_TEXTURE_IMAGE_SIZE);
    VN_ADD_HEADER_TYPE(VnResTextureHeader, VnChunkHeaderBase, "VMTH", &VnTextureManager::ms_pInstance,
                       VN_RES_TEXTURE_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefTextureNode, VnDefNode, "VMDT", &VnTextureManager::ms_pInstance,
                     VN_DEF_TEXTURE_NODE_IMAGE_SIZE);
    // The render-texture class has no class id of its own in files: headers make it directly.
    VN_ADD_NODE_TYPE(VnDefRenderTextureNode, VnDefTextureNode, "VMUK", &VnTextureManager::ms_pInstance,
                     VN_DEF_TEXTURE_NODE_IMAGE_SIZE);
    // The ids must match those in the type lines above, because the cast inside each decoder
    // relies on the pairing.
    VnRegisterImageDecoder(VN_CLASSID("VMTR"), &DecodeTextureResource);
    VnRegisterImageDecoder(VN_CLASSID("VMTH"), &DecodeTextureHeader);
    // The material types point to the instance held by the manager's base class, unlike the
    // texture types, which use VnTextureManager's own.
    VN_ADD_ABSTRACT_NODE_TYPE(VnMaterialManagerBase, VnManagerBase, "VMAM", nullptr, VN_MATERIAL_MANAGER_OBJECT_SIZE);
    VN_ADD_MANAGER_TYPE(VnMaterialManager, VnMaterialManagerBase, "VMAT", &VnMaterialManagerBase::ms_pInstance,
                        VN_MATERIAL_MANAGER_OBJECT_SIZE);
    VN_ADD_HEADER_TYPE(VnDefMaterialHeader, VnChunkHeaderBase, "VMDH", &VnMaterialManagerBase::ms_pInstance,
                       VN_DEF_MATERIAL_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefMaterialNode, VnDefNode, "VMDN", &VnMaterialManagerBase::ms_pInstance,
                     VN_DEF_MATERIAL_NODE_IMAGE_SIZE);
    // DecodeStored already has the decoder's signature, so it needs no adapter function here.
    VnRegisterImageDecoder(VN_CLASSID("VMDH"), &VnDefMaterialHeader::DecodeStored);
}
