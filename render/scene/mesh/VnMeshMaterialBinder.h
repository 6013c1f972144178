// What mesh drawing asks of materials: the plain binder (a batch's material
// node bound for the entity drawn), the binder in force, the entity material
// links and the mesh's stream layout as a shader key packs it.
#pragma once

#include <cstdint>

#include "core/seams/VnMeshMaterialServices.h"
#include "core/seams/VnSeams.h"
#include "render/materials/VnShaderKey.h"
#include "render/scene/mesh/VnMeshDraw.h"

class VnMaterialInstance;
class VnNodeBase;
class VnResEntity;

// What drawing needs of materials.
// While on (the entity manager is open), the material links answer the
// feature word with the light key of the node being bound.
void VnInstallEntityMaterialLinks(bool bOn);

// The mesh's streams as a shader key packs them (VnShaderKey::SetFromLayers).
VnShaderKeyMesh VnMeshKeyLayout(const VnResEntity& rMesh);

// The plain binder: the batch's material node bound for the entity drawn.
class VnMeshMaterialBinder : public VnMeshMaterialServices
{
public:
    int Apply(VnNodeBase* pMaterial, VnMeshDrawCommand& rCommand) override;
    int ApplyInstance(VnMaterialInstance* pInstance, VnMeshDrawCommand& rCommand) override;
    VnNodeBase* GetInstanceMaterial(VnMaterialInstance* pInstance) override;
    OverrideKind GetOverrideKind(VnNodeBase* pMaterial) override;
    void GetGlowColours(VnNodeBase* pMaterial, float afMul[4], float afAdd[4]) override;
    void SetGlowColours(VnNodeBase* pMaterial, const float afMul[4], const float afAdd[4]) override;
    void SetColours(VnNodeBase* pMaterial, const float afMul[4], const float afAdd[4]) override;
    void TakeAlphaTest(VnNodeBase* pOverride, VnNodeBase* pBatchMaterial) override;
    void BindAlphaTexture(VnNodeBase* pBatchMaterial) override;

protected:
    // Apply, binding the two render-state words in place of the material's
    // (null: the material's own).
    int ApplyWithState(VnNodeBase* pMaterial, const uint32_t* puiStateWords, VnMeshDrawCommand& rCommand);
};

// The binder in force: the one installed in the mesh-material seam
// (VnSeams::SetMeshMaterials), else the plain binder.
VnMeshMaterialServices& VnGetMeshMaterialBinder();
