// VnDefEntityNode (class id VMDE): an authored entity: a chain of mesh
// resources (levels of detail) and the render properties its instances take.
// It creates VnSgEntityNode instances, copies itself whole or filtered by
// material, and is made from files through VnDefEntityHeader (class id VEDH).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/Vn_TArray.h"
#include "core/maths/VnMatrix44.h"
#include "core/object/VnChunkHeaderBase.h"
#include "render/scene/entities/VnRenderNode.h"

class VnManagerBase;
class VnResEntity;
class VnStoredImage;
class VnSgEntityNode;

inline constexpr uint32_t VN_DEF_ENTITY_HEADER_IMAGE_SIZE = 336;

class VnDefEntityNode : public VnDefRenderNode
{
    VN_DECLARE_TYPE(VnDefEntityNode)

public:
    // Drawn in normal windows from the start.
    VnDefEntityNode();
    ~VnDefEntityNode() override;

    // The attribute table.
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    // A new VnSgEntityNode: level-of-detail bits and record, the common set-up,
    // the transform, colours, fog and scattering, bounds and the first
    // material-instance set, and the render flags mapped from the definition flags.
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
    // The start every entity instance shares: the level-of-detail bits and
    // record, then the common set-up and the transform; with bAtmosphere, the
    // definition's fog and scattering too.
    void StartInstance(VnSgEntityNode& rInstance, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren, bool bAtmosphere);
    // An instance's first bounds entry: the mesh's local box, with the first
    // material-instance set, or the empty box without a mesh.
    void AddInstanceBounds(VnSgEntityNode& rInstance) const;
    // The instance's window kinds (normal windows, reflections, render targets,
    // cube environments, shadow maps) and light-stack reset from the definition's flags.
    void ApplyInstanceRenderFlags(VnSgEntityNode& rInstance) const;

    // A new registered definition with a new resource, filled by CopyTo.
    virtual VnTNodeRef<VnDefEntityNode> Duplicate();
    // Every batch of the chain whose material is pOld takes pNew. 1 when both were given.
    virtual int ReplaceMaterial(VnNodeBase* pOld, VnNodeBase* pNew);
    // Duplicate keeping only the batches of the material.
    virtual VnTNodeRef<VnDefEntityNode> ExtractMaterial(VnNodeBase* pMaterial);
    // Duplicate keeping the batches whose material is (flag 0) or is not (flag 1) listed.
    virtual VnTNodeRef<VnDefEntityNode> Extract(const std::vector<VnNodeBase*>& rMaterials, int iFlag);
    // Copies this definition's data and meshes into the target. 1.
    virtual int CopyTo(VnDefEntityNode* pTarget, const std::vector<VnNodeBase*>* pMaterials, int iFlag);
    // Appends every distinct material of the chain (after emptying the array
    // unless iKeep). Returns the count.
    virtual uint32_t CollectMaterials(Vn_TArray<VnNodeBase*>& rOut, int iKeep);

    // Puts the material each mesh batch names by its file's chunk index in
    // place; a batch naming no material of the file leaves its mesh drawing
    // nothing of it (logged).
    void OnFileLinked(const std::vector<VnNodeRef>& rChunkDefinitions, const char* pcFileName) override;

    VnResEntity* GetMesh() const;

    // Potentially-visible-set volumes linked to the entity (plain pointers).
    Vn_TArray<VnNodeBase*> m_aPvsVolumes{1};
};

class VnDefEntityHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnDefEntityHeader)

public:
    VnDefEntityHeader() = default;
    // Makes the definition: flags, texts, records, manager list, header
    // links, tracks, transform and definition flags; then its OnLoaded.
    int CreateDefNode() override;
    // A header from its stored image; null, logged with the file's name, when
    // the image is damaged.
    static std::unique_ptr<VnDefEntityHeader> DecodeImage(const uint8_t* pImage, size_t uiSize, const char* pcFileName);
    // The same into this header; bBase also reads the chunk-header base (the
    // node-file loader reads that itself). 1, or 0 when refused.
    int DecodeFields(const uint8_t* pImage, size_t uiSize, const char* pcFileName, bool bBase);
    // The entity header's own fields (104 to 312) from an image the caller
    // has checked to hold at least 336 bytes; kinds that extend the header
    // read theirs after it.
    void ReadEntityFields(const VnStoredImage& image);

    VnEntityDefRecord m_Lod;
    VnFogSettings m_Fog;
    VnAtmosScatterSettings m_Scatter;
    VnMatrix44 m_LocalMatrix = VnMatrix44::MakeIdentity();
    uint32_t m_uiTransformFlags = VN_DTF_INHERIT;
    int32_t m_iAnimatorChannel = -1;
    uint32_t m_uiRenderDefFlags = VN_RDF_NORMAL_WINDOWS;
    // The mesh the loader decoded for this header, handed to the definition.
    VnNodeRef m_Resource;

protected:
    // All of CreateDefNode but the making and the OnLoaded, for the kinds of
    // entity whose headers add fields of their own; the definition is listed
    // by the entity manager, or by pOwner for kinds another manager owns
    // (none: listed nowhere).
    void FillDefNode(VnDefEntityNode& rDefinition);
    void FillDefNode(VnDefEntityNode& rDefinition, VnManagerBase* pOwner);
};
