// VnLightManager (class id VLIM): decides which lights reach each drawn entity.
// It owns the runtime and mood light lists and the fog and scattering stacks
// that render nodes push while their subtree is drawn, the default point light
// used in viewer mode, and the per-entity gathering that turns the lists into
// shader constants and a light key.
#pragma once

#include <cstdint>

#include "core/containers/Vn_TArray.h"
#include "core/maths/VnVector4.h"
#include "core/memory/VnSpinLock.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnSceneServices.h"

class VnDefLightNode;
class VnSgLightNode;
class VnSgEntityNode;
struct VnEntityFrameRecord;
struct VnSHLighting;

// A pre-lit sample volume as the light manager asks it: 1 when the point lies
// in the volume and the sample was written.
class VnPlsSampler
{
public:
    virtual ~VnPlsSampler() = default;
    virtual int SamplePoint(const VnVector4& vPoint, VnSHLighting& out) = 0;
};

inline constexpr int32_t VN_LIGHT_MANAGER_PRIORITY = -899;
inline constexpr uint32_t VN_LIGHT_MAX_CANDIDATES = 50;
inline constexpr uint32_t VN_LIGHT_MAX_SENT = 2;
inline constexpr uint32_t VN_LIGHT_MAX_SPOTS_LOOKED_AT = 2;

// Light key bit fields (the shader variant reads them).
inline constexpr uint32_t VN_LK_DIRECTIONAL_SHIFT = 0;
inline constexpr uint32_t VN_LK_POINT_SHIFT = 5;
inline constexpr uint32_t VN_LK_SPOT_SHIFT = 10;
inline constexpr uint32_t VN_LK_TOTAL_SHIFT = 20;
inline constexpr uint32_t VN_LK_SPHERICAL_HARMONICS = 1u << 28;

// What the gathering needs of one entity.
struct VnLightGatherInput
{
    VnVector4 vWorldMin;
    VnVector4 vWorldMax;
    bool bNoRuntimeLighting = false; // render flag bit 13
    bool bIsArea = false;            // base flag bit 27
    float afAmbientScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float fWindowScalar = 1.0f; // the current window's value for the ambient's fourth component
    uint32_t uiBuffer = 0;      // which world-matrix buffer to read
    bool bHasPreLit = false;    // the entity brings pre-lit lighting of its own
    VnSgEntityNode* pEntity = nullptr;
};

// What it produces: the constants the entity sends and its key.
struct VnLightGatherOutput
{
    bool bWritten = false; // false when the entity's bounds have no extent
    float afAmbient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t uiLightCount = 0;
    VnVector4 aRecords[2 * VN_LIGHT_MAX_SENT]; // colour, then position-or-direction, per light
    bool bHasSpots = false;
    VnVector4 aSpotBlock[3];
    uint32_t uiLightKey = 0;
    const VnSgLightNode* apSent[VN_LIGHT_MAX_SENT] = {};
};

struct VnLightCandidate
{
    float fKey = 0.0f;
    float fNormalisedDistance = 0.0f;
    VnSgLightNode* pLight = nullptr;
};

class VnLightManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnLightManager)

public:
    VnLightManager();
    ~VnLightManager() override;

    static VnManagerBase* ms_pInstance;
    static VnLightManager* GetInstance();

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Makes the default point light.
    int OnInit() override;
    // Its stacks and lists become the scene's light seam while it is open.
    int Open() override;
    int Close() override;
    void Cleanup() override;

    virtual void SetFloatOption(float) {}
    virtual VnTNodeRef<VnDefLightNode> CreateLightDefinition();
    virtual void SetSHScale(float f) { m_fSHScale = f; }
    virtual float GetSHScale() const { return m_fSHScale; }

    // The lists and stacks the render traversal fills.
    VnLightStacks& GetStacks() { return m_Stacks; }
    // Entries of the runtime list below this belong to an outer scope.
    uint32_t m_uiRuntimeStart = 0;
    uint32_t m_uiMoodStart = 0;

    // The window's light state, which the scene-render seam passes on: every
    // window's render starts from empty lists and stacks; a window pushes its
    // light and bounds records (four floats each) around its render.
    void ResetWindowLights();
    void PushLightRecord(const float* pfRecord) { PushRecord(m_aLightRecords, m_uiLightRecords, pfRecord); }
    void PopLightRecord() { PopRecord(m_uiLightRecords); }
    void PushBoundsRecord(const float* pfRecord) { PushRecord(m_aBoundsRecords, m_uiBoundsRecords, pfRecord); }
    void PopBoundsRecord() { PopRecord(m_uiBoundsRecords); }
    static constexpr uint32_t MAX_WINDOW_RECORDS = 16;
    // The top record, or null when none is pushed or the top one was not kept.
    const float* GetTopLightRecord() const { return TopRecord(m_aLightRecords, m_uiLightRecords); }
    const float* GetTopBoundsRecord() const { return TopRecord(m_aBoundsRecords, m_uiBoundsRecords); }

    // Gathers the runtime lights for one entity (see the .cpp for the order).
    void GatherLights(const VnLightGatherInput& in, VnLightGatherOutput& out);

    // --- the entity side ---
    // Gathering for one entity: the mood lights into spherical harmonics, the
    // runtime lights, and the constant blocks on the entity's frame record
    // (pixel 3 ambient, 4 light records, 12 harmonics, 20 spots; vertex 10
    // light records); the light key goes into the entity's light word.
    void GatherEntityLights(VnSgEntityNode* pEntity, VnEntityFrameRecord& rRecord, uint32_t uiBuffer);
    // Asks the volumes in registration order under the lock; 1 at the first that answers.
    int SamplePLSVolumes(const VnVector4& vPoint, VnSHLighting& out);
    void RegisterPreLitVolume(VnPlsSampler* pVolume);
    void RemovePreLitVolume(VnPlsSampler* pVolume);

    // The player's entity and the centre of its bounds, handed over each frame by the player's actor. The entity is
    // only compared with, never followed: the shadow code asks whether an entity is the player's.
    void SetDesignatedEntity(const VnNodeBase* pEntity, const VnVector4& vPoint)
    {
        m_pDesignatedEntity = pEntity;
        m_vDesignatedPoint = vPoint;
    }
    const VnNodeBase* GetDesignatedEntity() const { return m_pDesignatedEntity; }
    const VnVector4& GetDesignatedPoint() const { return m_vDesignatedPoint; }

    void SetSunLight(VnSgLightNode* pLight) { m_pSunLight = pLight; }
    VnSgLightNode* GetSunLight() const { return m_pSunLight; }
    VnSgLightNode* GetDefaultLight() const;
    VnDefLightNode* GetDefaultLightDefinition() const;

    // Light-node query for the scene: definition flags and brightness.
    struct LightData : VnLightStacks
    {
        int GetLightData(VnNodeBase* pLight, uint32_t& uiDefFlags, float& fBrightness) override;
    };

    uint32_t m_uiMaxDynamicVertexLightsPerEntity = 10;
    uint32_t m_uiMaxDynamicPixelLightsPerEntity = 10;
    uint32_t m_uiAllowRayCasting = 1;
    uint32_t m_uiEnableSphericalHarmonics = 1;
    uint32_t m_uiDefaultLightDisabled = 1;
    // The overlay's light switches: debug-drawing option bits 0 and 1, and
    // drawing unlit geometry at full ambient.
    uint32_t m_uiDebugWord = 0;
    uint32_t m_uiNonLitAmbient = 0;

private:
    // Records pushed beyond the capacity are counted but not kept, so pops stay paired.
    static void PushRecord(const float* (&apRecords)[MAX_WINDOW_RECORDS], uint32_t& ruiCount, const float* pf)
    {
        if (ruiCount < MAX_WINDOW_RECORDS) apRecords[ruiCount] = pf;
        if (ruiCount < UINT32_MAX) ++ruiCount;
    }
    static const float* TopRecord(const float* const (&apRecords)[MAX_WINDOW_RECORDS], uint32_t uiCount)
    {
        return (uiCount && uiCount <= MAX_WINDOW_RECORDS) ? apRecords[uiCount - 1] : nullptr;
    }
    static void PopRecord(uint32_t& ruiCount)
    {
        if (ruiCount) --ruiCount;
    }

    LightData m_Stacks;
    const VnNodeBase* m_pDesignatedEntity = nullptr;
    VnVector4 m_vDesignatedPoint{0.0f, 0.0f, 0.0f, 0.0f};
    const float* m_aLightRecords[MAX_WINDOW_RECORDS] = {};
    const float* m_aBoundsRecords[MAX_WINDOW_RECORDS] = {};
    uint32_t m_uiLightRecords = 0;
    uint32_t m_uiBoundsRecords = 0;
    VnSgLightNode* m_pSunLight = nullptr;
    VnNodeRef m_DefaultDefinition;
    VnNodeRef m_DefaultInstance;
    float m_fSHScale = 1.0f;
    VnLightCandidate m_aCandidates[VN_LIGHT_MAX_CANDIDATES];
    uint32_t m_uiCandidateCount = 0;
    Vn_TArray<VnPlsSampler*> m_aPreLitVolumes{4};
    VnSpinLockWord m_uiVolumeLock{0};
};
