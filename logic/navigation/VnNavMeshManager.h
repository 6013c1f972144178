// The navigation-mesh manager: owner of the navigation types, the per-frame
// activation of the holes, the restoring of every mesh on a reset, the debug
// switches of the collision-mesh drawing, and the footstep handler
// "NAV_CHARACTER_EVENTS" that turns an actor's movement events into sounds
// named after the character, the ground's material and the event.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/object/VnManagerBase.h"
#include "core/object/VnMessageHandlerBase.h"
#include "core/object/VnNodeRef.h"

class VnSgNode;
class VnNavMeshManager;

inline constexpr uint32_t VN_SURFACE_MATERIAL_COUNT = 26;
inline constexpr uint32_t VN_NAV_EVENT_COUNT = 12;

extern const char* const g_apcSurfaceMaterialNames[VN_SURFACE_MATERIAL_COUNT];
extern const char* const g_apcNavDebugModeNames[8];

enum VnNavDebugMode : uint32_t
{
    VN_NAV_DEBUG_NONE = 0,
    VN_NAV_DEBUG_PHYSICS = 1,
    VN_NAV_DEBUG_LGC_FLOORWALLSSTAIRS = 2,
    VN_NAV_DEBUG_LGC_CLIMBJUMPSTEALTH = 3,
    VN_NAV_DEBUG_LGC_CAMERA = 4,
    VN_NAV_DEBUG_EDGES = 5,
    VN_NAV_DEBUG_PATH_FIND = 6,
    VN_NAV_DEBUG_ADV_PATH_FIND = 7,
};

// Program-wide values the collision-mesh drawing and the debug overlay read.
struct VnNavDebugSettings
{
    inline static uint32_t ms_uiDebugInfo = 0; // "DebugInfo", a VnNavDebugMode
    inline static uint32_t ms_uiShowPvs = 0;   // "ShowPvs"
};

// The colour a collision-mesh triangle is drawn in under the debug mode
// (uiColour when it keeps the drawing's own); iCell is the triangle's cell
// when the mesh is a navigation mesh, else -1; bShaded off dims the colour.
class VnCollObject_Mesh;
uint32_t VnNavDebugTriangleColour(const VnCollObject_Mesh& mesh, uint32_t uiTriangle, uint32_t uiMode,
                                  uint32_t uiColour, bool bShaded);

// What the footstep handler needs of the audio side. The default looks the
// definitions up among the audio manager's and plays audio instances; tests
// and the sound-instance code can put their own in.
class VnFootstepAudio
{
public:
    virtual ~VnFootstepAudio() = default;
    virtual bool IsEnabled() = 0;
    // A sound definition by full name among the audio manager's definitions.
    virtual VnNodeBase* FindDefinition(const char* pcFullName) = 0;
    // A cached instance: 1 when it took the footstep (played it, or is a
    // director), 0 when it is still playing and is passed over.
    virtual int Reuse(VnNodeBase* pInstance, VnSgNode* pPlacement, float fVolume) = 0;
    // A new instance of the definition, played at the placement node.
    virtual VnNodeRef CreateAndPlay(VnNodeBase* pDefinition, VnSgNode* pPlacement, float fVolume) = 0;
};

// One cache per character key: instances per (event, material).
struct VnFootstepSoundSet
{
    std::string key;
    std::array<std::array<std::vector<VnNodeRef>, VN_SURFACE_MATERIAL_COUNT>, VN_NAV_EVENT_COUNT> lists;
};

class VnNavCharacterEventHandler : public VnMessageHandlerBase
{
public:
    explicit VnNavCharacterEventHandler(VnNavMeshManager* pManager);
    void HandleMessage(VnMessage& message) override;

private:
    VnNavMeshManager* m_pManager;
};

class VnNavMeshManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnNavMeshManager)

public:
    inline static VnManagerBase* ms_pInstance = nullptr;
    static VnNavMeshManager* GetInstance() { return static_cast<VnNavMeshManager*>(ms_pInstance); }

    VnNavMeshManager();
    ~VnNavMeshManager() override;

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Open() override;
    void Update() override;
    int Reset() override;
    void Cleanup() override;

    void UpdateHoles();
    VnFootstepSoundSet* GetFootstepSoundSet(const char* pcKey);
    // Plays the footstep the handler received (see the handler).
    void PlayFootstep(uint32_t uiMaterial, uint32_t uiEvent, float fVolume, VnNodeBase* pSender);

    uint32_t GetFrameCounter() const { return m_uiFrameCounter; }
    VnNavCharacterEventHandler& GetHandler() { return m_handler; }
    size_t GetFootstepSetCount() const { return m_footsteps.size(); }
    // Null puts the default back.
    void SetFootstepAudio(VnFootstepAudio* pAudio);

    uint32_t m_uiCurrentTestMaterial = 0; // "CurrentTestMaterial"

private:
    std::vector<std::unique_ptr<VnFootstepSoundSet>> m_footsteps;
    VnNavCharacterEventHandler m_handler;
    uint32_t m_uiFrameCounter = 0;
    std::unique_ptr<VnFootstepAudio> m_pDefaultAudio;
    VnFootstepAudio* m_pAudio = nullptr;
};

// The manager that subsystem 12's AI would own; it does nothing of its own.
class VnAIManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnAIManager)

public:
    inline static VnManagerBase* ms_pInstance = nullptr;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Open() override { return 1; }
    void Update() override {}
};
