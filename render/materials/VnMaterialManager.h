// The material manager owns every material: it creates run-time materials,
// builds materials from chunk headers, keeps the per-frame pool of transient
// materials, creates the fourteen built-in materials, holds the shader-model
// switches the shader generator reads, keeps the material clock and drives
// the shader cache's life. VnMaterialManagerBase (VMAM) is the
// platform-independent part; VnMaterialManager (VMAT) the Direct3D one that
// the program makes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/VnString.h"
#include "core/containers/Vn_TArray.h"
#include "core/object/VnChunkHeaderBase.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnMaterialServices.h"
#include "render/materials/VnDefMaterialNode.h"

class VnMaterialManagerBase;
class VnStoredImage;
class VnShaderProgram;

// What the renderer core asks of the materials, answered by the manager that
// owns it while the manager is open. Materials come and go as node bases; one
// that is not a material is ignored.
class VnMaterialManagerServices final : public VnMaterialServices
{
public:
    explicit VnMaterialManagerServices(VnMaterialManagerBase& rManager) : m_rManager(rManager) {}

    int CreateMaterial(VnNodeRef& out) override;
    int FindMaterial(VnNodeRef& out, const char* pcName) override;
    void SetMapSwitches(uint32_t uiNormalMaps, uint32_t uiGlossMaps) override;
    void RefreshPooledTargets() override;
    void ResetRenderStates() override;
    void AddTextureLayer(VnNodeBase* pMaterial) override;
    void ClearTextureLayers(VnNodeBase* pMaterial) override;
    void SetLayerTexture(VnNodeBase* pMaterial, VnNodeBase* pTexture) override;
    VnNodeBase* GetLayerTexture(VnNodeBase* pMaterial) override;
    uint32_t GetBasicState(VnNodeBase* pMaterial) override;
    void SetBasicState(VnNodeBase* pMaterial, uint32_t uiWord) override;
    uint32_t GetShaderCodeState(VnNodeBase* pMaterial) override;
    void SetShaderCodeState(VnNodeBase* pMaterial, uint32_t uiWord) override;
    void ApplyMaterial(VnNodeBase* pMaterial) override;

private:
    VnMaterialManagerBase& m_rManager;
};

// The pool of transient materials: a free list and the lists of materials
// taken in the current frame, the previous one and the one before, chained
// through the materials' pool links. The pool holds one count on each of its
// materials.
class VnMaterialAllocator
{
public:
    VnMaterialAllocator() = default;
    virtual ~VnMaterialAllocator();
    VnMaterialAllocator(const VnMaterialAllocator&) = delete;
    VnMaterialAllocator& operator=(const VnMaterialAllocator&) = delete;

    virtual void OnCreated(VnDefMaterialNode*) {}
    // Drops the pool's count on the material (its manager then forgets it).
    virtual void Delete(VnDefMaterialNode* pMaterial);
    // A new pooled material: pool link clear, last in the manager's definition
    // list, base flag 0x10, one count (the pool's), defaults applied.
    virtual VnDefMaterialNode* Create();

    // A material for the current frame; null only when none could be made.
    VnDefMaterialNode* AcquireFrameMaterial();
    // The end of a frame: the oldest list is reset and freed, the others age.
    void OnFrameFlip();
    // Deletes the free list now; the frame lists are deleted as they age out,
    // since the commands of the last frames may still draw with them.
    void ClearPools();
    // Deletes every material of the four lists (shutdown, nothing drawn any more).
    void FreeAll();

    void SetManager(VnManagerBase* pManager) { m_pManager = pManager; }
    void SetRecycle(bool bOn) { m_bRecycle = bOn; }
    uint32_t GetCreatedCount() const { return m_uiCreated; }
    uint32_t GetInUseCount() const { return m_uiInUse; }
    uint32_t GetFreeCount() const { return Count(m_pFree); }
    uint32_t GetFrameCount(int iAge) const { return m_auiFrameCount[iAge]; }
    bool IsFree(const VnDefMaterialNode* pMaterial) const;

private:
    static uint32_t Count(const VnDefMaterialNode* pHead);
    void DeleteList(VnDefMaterialNode*& pHead);

    VnManagerBase* m_pManager = nullptr;
    bool m_bRecycle = true;
    VnDefMaterialNode* m_pFree = nullptr;
    uint32_t m_uiCreated = 0;
    uint32_t m_uiInUse = 0;
    // Lists by age: 0 the current frame, 1 the previous, 2 the one before.
    VnDefMaterialNode* m_apFrame[3] = {nullptr, nullptr, nullptr};
    VnDefMaterialNode* m_apFrameTail[3] = {nullptr, nullptr, nullptr};
    uint32_t m_auiFrameCount[3] = {0, 0, 0};
    // Frame flips left during which aged lists are deleted instead of freed.
    uint32_t m_uiDrainFlips = 0;
};

// The built-in materials, in the order they are created.
enum VnBuiltInMaterial : uint32_t
{
    VN_MAT_DEBUG_NOTEX_3D = 0,
    VN_MAT_DEBUG_3D,
    VN_MAT_DEFAULT_LIT_3D,
    VN_MAT_ZPREPASS,
    VN_MAT_PORTAL_PUNCH,
    VN_MAT_PORTAL_SEAL,
    VN_MAT_DOF_PASS,
    VN_MAT_TO_SHADOW_MAP,
    VN_MAT_PARTICLE_TO_SHADOW_MAP,
    VN_MAT_VNROS_TEX2D,
    VN_MAT_TEX2D,
    VN_MAT_VNROS_TEX3D,
    VN_MAT_GLOW_ADD,
    VN_MAT_GLOW_SUB,
    VN_MAT_BUILT_IN_COUNT,
};

// Names of the built-in materials by VnBuiltInMaterial.
extern const char* const g_apcBuiltInMaterialNames[VN_MAT_BUILT_IN_COUNT];

constexpr int32_t VN_MATERIAL_MANAGER_PRIORITY = -949;
constexpr float VN_MATERIAL_MANAGER_VERSION = 0.874f;
constexpr uint32_t VN_MATERIAL_MANAGER_OBJECT_SIZE = 0;

class VnMaterialManagerBase : public VnManagerBase
{
    VN_DECLARE_ABSTRACT_TYPE(VnMaterialManagerBase)

public:
    VnMaterialManagerBase();
    // Empties the pool, then releases the built-in references last to first.
    ~VnMaterialManagerBase() override;
    static VnManagerBase* ms_pInstance;
    // The registered singleton, else null.
    static VnMaterialManagerBase* GetInstance();

    // --- node and manager operations overridden ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Built-in references, the pool, then the manager Cleanup
    void Cleanup() override;
    // Creates the built-in materials
    int OnInit() override { return CreateBuiltInMaterials(); }
    // Material time moves on by the clock's frame time times the scale
    void Update() override;
    // Joins the update and frame-flip lists, time back to 0, shader cache
    // reset; serves the renderer core's material requests while open
    int Open() override;
    // Empties the shader cache; no longer serves the renderer core
    int Close() override;
    // The pool's frame flip; the frame's bind count is kept and started again
    void OnFrameFlip() override
    {
        m_allocator.OnFrameFlip();
        m_uiLastFrameBinds = m_uiBindCount;
        m_uiBindCount = 0;
    }

    // --- material manager operations ---
    virtual float GetTimeScale() { return m_fTimeScale; }
    virtual void SetTimeScale(float f) { m_fTimeScale = f; }
    virtual float GetTime() { return m_fTime; }
    virtual void RestoreDefaultRenderStates() {}
    // A new material with the defaults, last in the definition list, counted in out.
    virtual void CreateMaterial(VnTNodeRef<VnDefMaterialNode>& out);
    // Source CopyInto target.
    virtual void CopyMaterial(VnTNodeRef<VnDefMaterialNode> source, VnTNodeRef<VnDefMaterialNode> target);
    // Every material resolves its program again at its next draw.
    virtual void InvalidateShaders();
    virtual void ClearPools() { m_allocator.ClearPools(); }

    // Creates the fourteen built-ins (none is made twice); 1.
    int CreateBuiltInMaterials();
    // The program of "Vn_Material_Debug_NoTex3D", which stands in for a program
    // that does not compile; made when it has none. Null while it is being
    // made (a failing debug program never asks for itself) or without one.
    VnShaderProgram* GetDebugMaterialProgram();
    // Hands the shader generator the switches and the shader model in use.
    void PushShaderSettings();
    // After a device reset: layers showing the screen copy get the new one.
    void RebindScreenCopyLayers();
    // A material for this frame from the pool.
    VnDefMaterialNode* AcquireFrameMaterial() { return m_allocator.AcquireFrameMaterial(); }
    // A built-in by its index; null for an index out of range (reported).
    VnDefMaterialNode* GetBuiltIn(uint32_t uiIndex) const;
    VnDefMaterialNode* GetDefaultMaterial() const { return m_default.Get(); }
    // The material of that name, counted, or empty.
    VnTNodeRef<VnDefMaterialNode> FindMaterial(const char* pcName);

    VnMaterialAllocator& GetAllocator() { return m_allocator; }
    VnMaterialServices& GetServices() { return m_services; }
    uint32_t GetBoundSamplerCount() const { return m_uiBoundSamplers; }
    void SetBoundSamplerCount(uint32_t ui) { m_uiBoundSamplers = ui; }
    uint32_t m_uiEnableNormalMaps = 1;
    uint32_t m_uiEnableGlossMaps = 1;
    uint32_t m_uiAllowIHVShaderModel = 0;
    uint32_t m_uiFurtherSwitch = 1;
    // Parallax maps on (the overlay's switch).
    uint32_t m_uiParallaxMaps = 1;
    uint32_t m_uiShaderModel = 3;
    // Material binds this frame, and in the last whole frame.
    uint32_t m_uiBindCount = 0;
    uint32_t m_uiLastFrameBinds = 0;

protected:
    float m_fTime = 0.0f;
    float m_fTimeScale = 1.0f;
    VnTNodeRef<VnDefMaterialNode> m_aBuiltIn[VN_MAT_BUILT_IN_COUNT];
    VnTNodeRef<VnDefMaterialNode> m_default;
    VnMaterialAllocator m_allocator;
    uint32_t m_uiBoundSamplers = 0;
    VnMaterialManagerServices m_services{*this};
};

// The Direct3D material manager: the class the program makes.
class VnMaterialManager : public VnMaterialManagerBase
{
    VN_DECLARE_TYPE(VnMaterialManager)

public:
    VnMaterialManager();
    static VnMaterialManager* GetInstance();
    void RestoreDefaultRenderStates() override;
};

// The chunk header of materials (VMDH): the record a binary node file holds
// for each material, and the material it builds from it.
struct VnMaterialHeaderLayer
{
    uint32_t m_uiState = 0;
    uint32_t m_uiWord1 = 0;
    int32_t m_iTexture = -1; // index into the project's texture list, -1 none
    uint32_t m_uiWord3 = 0;
};

// Stored size of the header image in binary node files.
constexpr uint32_t VN_DEF_MATERIAL_HEADER_IMAGE_SIZE = 256;
// Bytes of one stored layer record.
constexpr uint32_t VN_MATERIAL_HEADER_LAYER_SIZE = 16;

class VnDefMaterialHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnDefMaterialHeader)

public:
    VnDefMaterialHeader();
    // Builds the material (a refused header creates nothing and answers 0).
    int CreateDefNode() override;
    // Reads the header's own fields from its stored image (our layout,
    // docs/formats.md). 0, with a logged message naming the material, when
    // the image is damaged; nothing changes then.
    int DecodeImage(const uint8_t* pImage, uint32_t uiSize);
    // The binary node loader's decoder of "VMDH" images.
    static int DecodeStored(VnObjectBase* pObject, const VnStoredImage& image);

    uint32_t m_uiShaderCodeState = VN_MATERIAL_SHADER_CODE_DEFAULT;
    uint32_t m_uiState0 = VN_MATERIAL_STATE0_DEFAULT;
    uint32_t m_uiState1 = VN_MATERIAL_STATE1_DEFAULT;
    float m_fUnread = 1.0f;
    uint16_t m_usSpecularPower = 64;
    uint16_t m_usSpecularMul = 4096; // 1/4096 units
    VnVector4 m_vColourMul{1, 1, 1, 1};
    VnVector4 m_vColourAdd{0, 0, 0, 0};
    float m_afShaderFactor[3] = {1.0f, 0.04f, 0.02f};
    Vn_TArray<VnMaterialHeaderLayer> m_aLayers{1};
    uint32_t m_uiParticle = VN_MATERIAL_PARTICLE_DEFAULT;
    uint32_t m_uiParticle2 = 0;
    uint32_t m_auiUnread[2] = {0, 0};
    VnVector4 m_vVsEffectAttribute{0, 0, 0, 0};
    VnVector4 m_vPsEffectAttribute{0, 0, 0, 0};
    uint32_t m_auiShaderParams[4] = {0, 0, 0, 0};

    VnDefMaterialNode* GetMaterial() const { return m_pMaterial; }
    // Once the node file has linked every chunk: layers whose texture index
    // the project's list did not hold take the texture definition at that
    // chunk index; a chunk that is not a texture leaves the null white
    // texture, with a message naming the file.
    void ResolveFileTextures(const std::vector<VnNodeRef>& rChunkDefinitions, const char* pcFileName);

private:
    void ApplyLayerTexture(VnDefMaterialNode* material, uint32_t i, VnDefNode* pTexture);
    void ApplyTexelStep(VnDefMaterialNode* material);

    VnDefMaterialNode* m_pMaterial = nullptr; // plain: the manager's list holds it
    uint32_t m_uiFileTextureLayers = 0;       // bit per layer waiting for the file's chunks
    bool m_bFromImage = false;                // decoded from a stored image (a node file's chunk)
};
