// Projectors: an entity whose perspective camera throws the texture of its
// mesh's material onto the geometry around it, like a slide projector. The
// projector registers once with the area (scene) it is updated in, and each
// frame it is in range it is handed to that area, which pushes it onto the
// manager's stack around its subtree; receiving entities draw themselves a
// second time for each projector on the stack.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeamTenure.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnSgEntityNode.h"

class VnDefMaterialNode;
class VnDefTextureNode;
class VnSgCameraNode;
class VnSgSceneNode;
struct VnRenderCommand;

// The projective bias from clip space to texture space (y flipped), shared
// with the shadow projectors.
extern const VnMatrix44 VnProjectiveTextureBias;

// The program kind that draws textures projected from a projector matrix.
inline constexpr uint32_t VN_PROJECTOR_SHADER_KIND = 6;

// The frustum values of a projector or shadow projector.
// Stored object size of the projector and shadow-projector headers ("VPDH",
// "VSHH"): the entity header, then the view fields (docs/formats.md,
// "Projector headers").
inline constexpr uint32_t VN_DEF_PROJECTOR_HEADER_IMAGE_SIZE = 352;

struct VnProjectorView
{
    float m_fHorizFov = 90.0f; // degrees
    float m_fVertFov = 90.0f;  // degrees
    float m_fNearZ = 0.01f;
    float m_fFarZ = 1000.0f;
};

// True when a perspective projection can be made from the values: both fields
// of view inside (0, 180) degrees and 0 < near < far, all finite.
bool VnProjectorViewIsValid(float fHorizFov, float fVertFov, float fNearZ, float fFarZ);

// The view matrix of a node that looks along its local +Z with its local -Y
// up, from its world matrix.
void VnProjectorLookAt(VnMatrix44& out, const VnMatrix44& rWorld);

class VnProjectorManager : public VnManagerBase, public VnProjectorStack
{
    VN_DECLARE_TYPE(VnProjectorManager)

public:
    VnProjectorManager();
    ~VnProjectorManager() override;
    inline static VnManagerBase* ms_pInstance = nullptr;
    static VnProjectorManager* GetInstance();

    // Icon and category only: the manager has no attributes.
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // The stack becomes the program's projector stack while the manager is open.
    int Open() override;
    int Close() override;

    // Projectors farther than this from the current camera are not handed to their area.
    virtual void SetRange(float fRange) { m_fRange = fRange; }
    float GetRange() const { return m_fRange; }

    // The projectors on the stack that would be drawn onto a receiving
    // command, in stack order (active, with a camera); the command is
    // skipped in a shadow window. Answers how many were written to out.
    uint32_t CollectProjectors(VnNodeBase** apOut, uint32_t uiCapacity) const;
    // A receiving entity's command is copied once per projector on the stack
    // into the current window's projector list, with the projector's local
    // texture matrix (registers 72-75), its position (43) and a frame copy of
    // its material showing its texture. Answers the number of copies; stops
    // when the frame's arena is used up.
    virtual uint32_t ApplyProjectors(VnRenderCommand& rCommand);
    // The frame material a projection is drawn with: the projector's material
    // blended and alpha-tested, the projector program, and one layer holding
    // the texture with border addressing.
    static void MakeProjectionMaterial(VnDefMaterialNode& rOut, VnDefMaterialNode& rProjector,
                                       VnDefTextureNode* pTexture);

    uint32_t m_uiWord = 0;

private:
    float m_fRange = 1000000.0f;
    VnSeamTenure<VnProjectorServices, &VnSeams::Projectors, &VnSeams::SetProjectors> m_seam;
};

class VnSgProjectorNode;

class VnDefProjectorNode : public VnDefInstanceOf<VnSgProjectorNode, VnDefEntityNode>, public VnProjectorView
{
    VN_DECLARE_TYPE(VnDefProjectorNode)

public:
    VnDefProjectorNode() = default;
};

class VnDefProjectorHeader : public VnDefEntityHeader, public VnProjectorView
{
    VN_DECLARE_TYPE(VnDefProjectorHeader)

public:
    VnDefProjectorHeader() = default;
    // The definition, registered with the projector manager and marked as made from a chunk.
    int CreateDefNode() override;
};

class VnSgProjectorNode : public VnSgEntityNode
{
    VN_DECLARE_TYPE(VnSgProjectorNode)

public:
    VnSgProjectorNode() = default;
    ~VnSgProjectorNode() override;

    // The camera, white vertex colours, the material and its first texture.
    int OnInit() override;
    void Cleanup() override;
    // Registers once with the current area.
    void Update() override;
    // Hands the projector to the current area while the camera is in range.
    void ScenePreRender() override;
    // The camera and the texture matrix from the node's world matrix.
    void LateUpdate() override;
    // Leaves the area it registered with.
    void OnDetach() override;

    // out = transpose(world x texture matrix): row k gives texture coordinate k
    // as the dot product with the local vertex position.
    void GetLocalProjectorMatrix(VnMatrix44& out, const VnMatrix44& rWorld) const;

    VnSgCameraNode* GetCamera() const;
    VnNodeBase* GetArea() const { return m_area.Get(); }
    VnNodeBase* GetTexture() const { return m_texture.Get(); }
    VnNodeBase* GetMaterial() const { return m_material.Get(); }
    // What is thrown: a material and its texture (OnInit takes them from the mesh).
    void SetSlide(VnNodeBase* pMaterial, VnNodeBase* pTexture)
    {
        m_material = pMaterial;
        m_texture = pTexture;
    }
    const VnMatrix44& GetTextureMatrix() const { return m_TextureMatrix; }
    // Whether a projection was ever made (the texture matrix is more than the identity).
    bool HasProjection() const { return m_bHasProjection; }

private:
    VnNodeRef m_camera;
    VnNodeRef m_area;
    VnNodeRef m_texture;
    VnNodeRef m_material;
    VnMatrix44 m_TextureMatrix = VnMatrix44::MakeIdentity();
    uint32_t m_uiWarned = 0;
    bool m_bHasProjection = false;
};

// The area a projector belongs to now: the area node being updated when it is
// a scene, else the scene being updated; null outside an update walk.
VnSgSceneNode* VnCurrentProjectorArea();

// The first batch material of the entity's mesh and the texture of its first
// layer (either may stay null); with bWhiten the first uiColours vertex
// colours of every colour stream become white (all when 0) and are copied again.
void VnTakeQuadMaterial(VnSgEntityNode& rNode, bool bWhiten, uint32_t uiColours, VnNodeRef& rMaterial,
                        VnNodeRef& rTexture);
