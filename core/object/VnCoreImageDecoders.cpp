#include "core/object/VnCoreImageDecoders.h"

#include "core/log/VnLog.h"
#include "core/object/VnStoredImage.h"
#include "core/scene/VnDefSceneNode.h"
#include "core/scene/VnStoredFog.h"
#include "core/scene/VnTemplate.h"

namespace
{
// VnDefSceneHeader (208 bytes): fog settings at 104 (eight floats), 8 reserved
// bytes, scatter settings at 144 (sixteen floats).
int DecodeSceneHeader(VnObjectBase* pObject, const VnStoredImage& image)
{
    VnDefSceneHeader* pHeader = static_cast<VnDefSceneHeader*>(pObject);
    if (!image.CheckSize(VN_DEF_SCENE_HEADER_IMAGE_SIZE, "Scene header")) return 0;
    pHeader->m_fog = VnReadStoredFog(image, 104);
    float as[16];
    for (int i = 0; i < 16; ++i) as[i] = image.F32(144 + 4 * i);
    VnAtmosScatterSettings& scatter = pHeader->m_scatter;
    scatter.RaylieghHeight = as[0];
    scatter.MieHeight = as[1];
    scatter.SunIntensity = as[2];
    scatter.DepthMultiplier = as[3];
    scatter.RaylieghScatter.Set(as[4], as[5], as[6], as[7]);
    scatter.MieScatter.Set(as[8], as[9], as[10], as[11]);
    scatter.MieScatterParams.Set(as[12], as[13], as[14], as[15]);
    return 1;
}
// VnDefTemplateHeader (120 bytes): the template manager's class id at 104, the
// name of the definition to copy at 112 (a slot; null: no name).
int DecodeTemplateHeader(VnObjectBase* pObject, const VnStoredImage& image)
{
    if (!image.CheckSize(120, "Template header")) return 0;
    std::string name;
    bool bPresent = false;
    if (!image.Text(112, name, bPresent, 120)) {
        VnLog("Template header: the template's name lies outside the header's image; refused.");
        return 0;
    }
    VnDefTemplateHeader* pHeader = static_cast<VnDefTemplateHeader*>(pObject);
    pHeader->m_cTemplateManagerId = image.U32(104);
    pHeader->m_templateName = name.c_str();
    return 1;
}
} // namespace

void VnRegisterCoreImageDecoders()
{
    VnRegisterImageDecoder(VN_CLASSID("VSDH"), &DecodeSceneHeader);
    VnRegisterImageDecoder(VN_CLASSID("VTEH"), &DecodeTemplateHeader);
}
