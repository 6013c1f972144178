// What the renderer core's shader programs need of the materials and shader
// generation subsystem: the generated text of a program, the name its
// compiled code is kept under, the applied graphics quality, whether normal
// maps take a texture-coordinate slot, whether a render node's mesh has
// interleaved vertices, and the program of the debug material that stands in
// for a program that does not compile. Without a provider the text and the
// file name come from the material seam (VnMaterialServices), and a program
// has no stand-in.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"

class VnNodeBase;
class VnShaderProgram;

class VnShaderServices
{
public:
    virtual ~VnShaderServices() = default;
    // The HLSL text (both entry points, NO_PS / NO_VS leave one out) of a
    // program; the generator also sets the program's constant dependency mask.
    virtual VnString GenerateShaderSource(uint32_t uiKind, uint32_t uiVariant, uint32_t uiNumber,
                                          VnShaderProgram* pProgram);
    // The code-cache file name of a key at the applied quality, without the
    // "_vs" / "_ps" ending; empty: the program keeps no cache file.
    virtual VnString MakeShaderFileName(const uint32_t (&auiKey)[8]);
    // The applied graphics quality (0..3).
    virtual uint32_t GetGraphicsQuality() { return 2; }
    // What a code-cache file is stamped with besides its key and stage: the
    // settings word (bits 0-7 shader model, 8 normal maps, 9 gloss maps,
    // 16-23 graphics quality) and a hash of the texts the code comes from.
    virtual void GetCodeStamp(uint32_t& ruiSettings, uint32_t& ruiTextsHash)
    {
        ruiSettings = (GetGraphicsQuality() & 0xFF) << 16;
        ruiTextsHash = 0;
    }
    // The material manager's m_uiEnableNormalMaps.
    virtual uint32_t GetEnableNormalMaps() { return 0; }
    // Non-zero when the render node's mesh marks its vertices interleaved.
    virtual int HasInterleavedVertices(VnNodeBase* /*pRenderNode*/) { return 0; }
    // The program of "Vn_Material_Debug_NoTex3D", made when it has none (the
    // material applied without an instance); null when there is none.
    virtual VnShaderProgram* GetDebugMaterialProgram() { return nullptr; }
};
