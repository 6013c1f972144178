// Animators: the rig definition (VnDefAnimatorNode, made from a
// VnDefAnimatorHeader) with its channel names, parents, kinds and bind
// matrices; and the animator instance (VnSgAnimatorNode) that owns one pose
// of the rig per frame buffer, lets streams blend into it through its five
// play queues, composes the channel matrices in its rig update, applies
// overrides and root motion and offers its channels to transform nodes.
#pragma once

#include <cstdint>
#include <vector>

#include "anim/VnAnimLinks.h"
#include "anim/VnAnimStreamData.h"
#include "anim/VnPlayQueue.h"
#include "core/maths/VnAabb.h"
#include "core/maths/VnMatrix44.h"
#include "core/maths/VnQuaternion.h"
#include "core/object/VnChunkHeaderBase.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"

class VnSgAnimStreamNode;

inline constexpr uint32_t VN_DEF_ANIMATOR_HEADER_SIZE = 208;
inline constexpr uint32_t VN_SG_ANIMATOR_HEADER_SIZE = 104;

// Extended flags the animator uses.
inline constexpr uint32_t VN_EF_ANIMATOR_HAS_QUEUES = 0x100u;
inline constexpr uint32_t VN_EF_ANIMATOR_DISABLED = 0x400u;

struct VnRigChannelEntry
{
    uint32_t m_uiFlags = 0; // bit 16 kind "B", bit 18 kind "D", else kind "T"
    int32_t m_iParent = -1; // parent channel, -1 for a root
};

class VnDefAnimatorHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnDefAnimatorHeader)

public:
    // Decodes the header's own fields (offsets 104-207) and the matrices,
    // entries and names they point to from the stored header image. Refuses
    // (0, logged) counts or offsets outside the image, parents that do not
    // come before their children, non-finite or non-invertible bind matrices.
    int DecodeImage(const uint8_t* pImage, uint32_t uiSize);
    // slot 13: creates the animator definition
    int CreateDefNode() override;

    int32_t m_iAnimatorChannel = -1;
    uint32_t m_uiTransformFlags = 0;
    VnMatrix44 m_LocalMatrix = VnMatrix44::MakeIdentity();
    std::vector<VnMatrix44> m_aChannelMatrices; // N bind matrices, animator space
    std::vector<VnRigChannelEntry> m_aEntries;  // N + E
    std::vector<VnString> m_aNames;             // N + E
    uint32_t m_uiChannelCount = 0;              // N
    uint16_t m_uiExtraCount = 0;                // E
    uint16_t m_uiBindingListCount = 0;          // L
};

// The base header only: creating its definition does nothing.
class VnSgAnimatorHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnSgAnimatorHeader)

public:
    int CreateDefNode() override { return 0; }
};

class VnDefAnimatorNode : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefAnimatorNode)

public:
    // slot 2: icon, "ChannelTotal" and "ChannelNames"
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // slot 53: the editor texts of the channel list
    void RefreshAttributes() override;
    // slot 74: an animator instance
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    // Builds the rig from decoded header data (the header's CreateDefNode, tests).
    void SetRig(const VnDefAnimatorHeader& header);

    // The first rig channel whose name leaf equals the name's leaf (bytes
    // compared exactly); -1 when none. Extra channels are never found.
    int32_t FindChannel(const char* pcName) const;
    // The editor texts RefreshAttributes made.
    const std::vector<VnString>& GetChannelTexts() const { return m_aChannelTexts; }

    uint32_t GetChannelTotal() const { return m_uiChannelTotal; }
    uint32_t GetExtraCount() const { return m_uiExtraCount; }
    uint32_t GetBindingListCount() const { return m_uiBindingListCount; }
    const VnMatrix44& GetBindMatrix(uint32_t i) const { return m_aBind[i]; }
    uint32_t GetBindMatrixCount() const { return static_cast<uint32_t>(m_aBind.size()); }
    const VnMatrix44& GetInverseBindMatrix(uint32_t i) const { return m_aInverseBind[i]; }
    const VnMatrix44& GetReferenceMatrix(uint32_t i) const { return m_aReference[i]; }
    const VnRigChannelEntry& GetEntry(uint32_t i) const { return m_aEntries[i]; }
    const char* GetChannelName(uint32_t i) const { return m_aNames[i].GetCStr(); }
    int32_t GetHipChannel() const { return m_iHipChannel; }
    int32_t GetGroundChannel() const { return m_iGroundChannel; }
    int32_t GetDistanceChannel() const { return m_iDistanceChannel; }
    uint32_t HasBoundsExtras() const { return m_uiHasBoundsExtras; }

private:
    std::vector<VnMatrix44> m_aInverseBind;
    std::vector<VnMatrix44> m_aBind;
    std::vector<VnMatrix44> m_aReference;
    std::vector<VnRigChannelEntry> m_aEntries;
    std::vector<VnString> m_aNames;
    uint32_t m_uiChannelTotal = 0; // "ChannelTotal"
    uint16_t m_uiExtraCount = 0;
    uint16_t m_uiBindingListCount = 0;
    int32_t m_iHipChannel = -1;
    uint32_t m_uiChannelNames = 0; // "ChannelNames"
    int32_t m_iGroundChannel = -1;
    int32_t m_iDistanceChannel = -1;
    uint32_t m_uiHasBoundsExtras = 0;
    std::vector<VnString> m_aChannelTexts;
};

// An override of one channel: the first twelve floats laid out like slots
// 0-11 of a channel record; active while any weight is non-zero.
struct VnChannelOverride
{
    float m_afRotation[4] = {0, 0, 0, 1};
    float m_afScale[4] = {1, 1, 1, 0};
    float m_afTranslation[4] = {0, 0, 0, 0};
    float m_fRotationWeight = 0.0f;
    float m_fTranslationWeight = 0.0f;
    float m_fScaleWeight = 0.0f;

    bool IsActive() const
    {
        return m_fRotationWeight != 0.0f || m_fTranslationWeight != 0.0f || m_fScaleWeight != 0.0f;
    }
};

// VnAnimQueue
enum VnAnimQueue : uint32_t
{
    BASE = 0,
    CUTSCENE = 1,
    EXPRESSSION = 2,
    FACIAL_EXPRESSION = 3,
    LIPSYNC = 4,
};
inline constexpr uint32_t VN_ANIM_QUEUE_COUNT = 5;

class VnSgAnimatorNode : public VnSgTransformNode, public VnAnimatorAccess
{
    VN_DECLARE_TYPE(VnSgAnimatorNode)

public:
    VnSgAnimatorNode();
    ~VnSgAnimatorNode() override;

    // --- node operations overridden ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int Unlink(int iRecursive, int iFlag) override;
    int Reset() override;
    // The rig update.
    void Update() override;
    // The play queues (the animator is its own update listener).
    void OnPreUpdate(VnNodeBase* pNode) override;
    void UpdateTree(uint32_t uiMask) override;
    void UpdateTreeFiltered(uint32_t uiMask, VnSgUpdateFilter* pFilter, VnClassId cStopClassId) override;

    // --- VnAnimatorAccess: what transform nodes read ---
    bool GetChannelCounts(uint32_t& uiChannelCount, uint32_t& uiSecondCount) const override;
    const VnMatrix44* GetChannelMatrices(uint32_t uiBuffer) const override;
    const VnMatrix44* GetFacingMatrices(uint32_t uiBuffer) const override;
    bool GetSkinMatrix(uint32_t uiBone, uint32_t uiBuffer, VnMatrix44& out) const override;
    // The box of the marked channels (empty when the rig marks none).
    void GetOwnBox(VnVector4& vMin, VnVector4& vMax) const override
    {
        vMin = m_bounds.m_vMin;
        vMax = m_bounds.m_vMax;
    }
    int GetChannelRecordWords(uint32_t uiBuffer, uint32_t uiChannel, uint32_t& uiFlags,
                              uint32_t& uiVisibility) const override;
    int GetChannelRecordSlots(uint32_t uiBuffer, uint32_t uiChannel, float afSlots[20]) const override;

    // Allocates the buffers for the definition's rig (CreateInstance).
    void AllocateForDefinition(VnDefAnimatorNode* pDefinition);
    VnDefAnimatorNode* GetAnimatorDefinition() const;

    // Plays the animation (a stream definition or instance) on the queue.
    void PlayAnim(VnTNodeRef<VnSgAnimStreamNode>& out, uint32_t uiQueue, VnNodeBase* pAnimation, uint32_t uiBehaviour,
                  float fSpeed, float fFadeIn, float fFadeOut, float fDuration);
    void StopQueue(uint32_t uiQueue, int iFade, float fFadeTime);
    void FreeQueueLists();
    void UpdateQueues();
    void ClearChannelRecords();
    void SetChannelOverride(uint32_t uiChannel, float fRotationWeight, float fTranslationWeight, float fScaleWeight,
                            const VnMatrix44& matrix, int iWorldSpace);
    void ClearChannelOverride(uint32_t uiChannel);
    void ClearAllChannelOverrides();
    // Runs the bindings of the node's binding channel on the node.
    void ApplyNodeChannel(VnSgTransformNode* pNode) override;
    // The rig update (also Update).
    void UpdateRig();

    // --- per-frame data ---
    VnChannelRecord* GetCurrentRecords();
    const VnChannelRecord* GetRecords(uint32_t uiBuffer) const { return m_aaRecords[uiBuffer & 1].data(); }
    const VnMatrix44* GetLocalMatrices(uint32_t uiBuffer) const { return m_aaLocal[uiBuffer & 1].data(); }
    VnMatrix44& GetAdjustMatrix(uint32_t i) { return m_aAdjust[i]; }
    const VnChannelOverride& GetOverride(uint32_t i) const { return m_aOverrides[i]; }
    // The box of the marked channels (both copies of the box kept equal), relative to the animator's parent; not
    // the transform node's GetBounds (the node's box in the world), which the animator leaves as it is.
    const VnAabb& GetChannelBounds() const { return m_bounds; }
    VnPlayQueue& GetQueue(uint32_t uiQueue) { return m_aQueues[uiQueue]; }
    uint32_t WasAnimatedLastFrame() const { return m_uiAnimatedLastFrame; }

    // Root motion accumulated by the streams' distance locators this frame.
    VnQuaternion m_qRootRotationDelta = VnQuaternion::MakeIdentity();
    VnVector4 m_vRootComponentDelta{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vRootTranslationDelta{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t m_uiMoveParentEntity = 0; // "MoveParentEntity"
    uint32_t m_uiDebugDrawChannelName = 1;
    uint32_t m_uiDebugDrawChannelPosition = 0;
    uint32_t m_uiDebugDrawAnims = 1;

    // Binding lists (one per binding channel); streams register into them.
    uint32_t GetBindingListCount() const { return static_cast<uint32_t>(m_aaBindings.size()); }
    const std::vector<VnAnimAttributeBinding*>& GetBindingList(uint32_t i) const { return m_aaBindings[i]; }
    bool AddBinding(uint32_t uiList, VnAnimAttributeBinding* pBinding);
    void RemoveBinding(VnAnimAttributeBinding* pBinding);

private:
    void FreeBuffers();
    void ApplyRootMotion(VnDefAnimatorNode* pDefinition);

    uint32_t m_uiAnimatedLastFrame = 0;
    VnAabb m_bounds;
    std::vector<VnChannelRecord> m_aaRecords[2];
    std::vector<VnChannelRecord> m_aaOverrideRecords[2];
    std::vector<VnMatrix44> m_aaChannel[2];
    std::vector<VnMatrix44> m_aAdjust;
    std::vector<VnChannelOverride> m_aOverrides;
    std::vector<VnMatrix44> m_aaLocal[2];
    std::vector<std::vector<VnAnimAttributeBinding*>> m_aaBindings;
    VnPlayQueue m_aQueues[VN_ANIM_QUEUE_COUNT];
};
