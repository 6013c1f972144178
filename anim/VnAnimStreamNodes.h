// Animation streams as nodes: the resource that holds a stream's decoded key
// data (VnResAnimStreamNode), the chunk header that creates its definition
// (VnDefAnimHeader), the definition with its timing, channel table and play
// flags (VnDefAnimStreamNode), and the instance that plays it on an animator
// (VnSgAnimStreamNode): time advance, binding to the rig's channel names,
// sampling, blending into the animator's records, root motion and bindings.
#pragma once

#include <cstdint>
#include <vector>

#include "anim/VnAnimLinks.h"
#include "anim/VnAnimStreamData.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnChunkHeaderBase.h"
#include "core/object/VnDefNode.h"
#include "core/scene/VnSgNode.h"

class VnSgAnimatorNode;

// Stored sizes of the stream's records.
inline constexpr uint32_t VN_RES_ANIM_STREAM_NODE_SIZE = 120;
inline constexpr uint32_t VN_DEF_ANIM_HEADER_SIZE = 136;
// A channel-table entry that drives no rig channel.
inline constexpr uint16_t VN_ANIM_NO_RIG_CHANNEL = 0xFFFF;

// Definition play flags (m_uiFlags of VnDefAnimStreamNode).
enum VnAnimDefFlag : uint32_t
{
    VN_ANIM_DEF_PLAY_LOOPED = 1u << 0, // "PlayLooped"
    VN_ANIM_DEF_AUTO_PLAY = 1u << 1,   // "AutoPlay"
};

// Instance flags (m_uiFlags of VnSgAnimStreamNode, VnAnimStreamFlags).
enum VnAnimStreamFlag : uint32_t
{
    VN_ANIM_MANUAL = 1u << 0,  // "Manual"
    VN_ANIM_LOOP = 1u << 1,    // "Loop"
    VN_ANIM_PLAYING = 1u << 2, // "Playing"
    VN_ANIM_LOOP_COUNTER_MASK = 0xFFFFu << 4,
    VN_ANIM_AUTO_PLAY = 1u << 20,          // "AutoPlay"
    VN_ANIM_LOOP_FROM_DEF = 1u << 21,      // "LoopFromDef"
    VN_ANIM_AUTO_PLAY_FROM_DEF = 1u << 22, // "AutoPlayFromDef"
    VN_ANIM_EFFECTIVE_LOOP = 1u << 23,
    VN_ANIM_LOOPED_THIS_FRAME = 1u << 24,
    VN_ANIM_STOP_UPDATE_AT_END = 1u << 26,
};
inline constexpr uint32_t VN_ANIM_STREAM_FLAGS_DEFAULT = 0x600000u;

// VnAnimBlendMode
enum VnAnimBlendMode : uint32_t
{
    VN_ANIM_BLEND_NONE = 0,
    VN_ANIM_BLEND_AVERAGE = 1,
    VN_ANIM_BLEND_ADD = 2,
    VN_ANIM_BLEND_SUBTRACT = 3,
};

class VnResAnimStreamNode : public VnNodeBase, public VnResourceOwnerLink
{
    VN_DECLARE_TYPE(VnResAnimStreamNode)

public:
    // Decodes the stored resource image (docs/formats.md); 0 with a logged
    // message when it is refused, the node's data unchanged then.
    int DecodeImage(const uint8_t* pImage, uint32_t uiSize);

    const VnAnimStreamData& GetData() const { return m_data; }
    VnAnimStreamData& GetDataForWrite() { return m_data; }

    void SetOwnerDefinition(VnDefNode* pDefinition) override { m_pOwner = pDefinition; }
    VnDefNode* GetOwnerDefinition() const override { return m_pOwner; }

private:
    VnDefNode* m_pOwner = nullptr;
    VnAnimStreamData m_data;
};

class VnDefAnimHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnDefAnimHeader)

public:
    // Decodes the header's own fields (offsets 104-135) and the channel table
    // they point to from the stored header image; the base fields are the
    // node-file loader's. 0 with a logged message when refused.
    int DecodeImage(const uint8_t* pImage, uint32_t uiSize);
    // slot 13: creates the stream definition
    int CreateDefNode() override;

    float m_fStartTime = 0.0f;
    float m_fEndTime = 0.0f;
    float m_fDuration = 0.0f;
    float m_fLoopTime = 0.0f;
    std::vector<uint16_t> m_aChannelTable; // AnimStreamTotal entries
    uint32_t m_uiWord124 = 0;
    uint32_t m_uiFlags = 0;
};

class VnDefAnimStreamNode : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefAnimStreamNode)

public:
    // slot 2: icon and the "Add TimeLine" menu item
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // slot 17: answers 1
    int BoolQuery17(void* pArgument) override;
    // slot 74: a stream instance with the definition's time and flags
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    // The stream's decoded data, or null without a resource.
    VnResAnimStreamNode* GetStreamResource() const;

    // The key block of the "RigChannelNames" attribute track (its names from
    // offset 4 on, each ending with a zero byte, the list with an empty name).
    // The attribute-track code hands it over when it binds the definition's tracks.
    void SetRigChannelNameBlock(const uint8_t* pBlock, uint32_t uiSize);
    const std::vector<uint8_t>& GetRigChannelNameBlock() const { return m_aRigChannelNames; }
    bool HasRigChannelNames() const { return m_bHasRigChannelNames; }
    // The block of the definition's "RigChannelNames" data track, when it has one.
    void TakeRigChannelNamesFromTracks();
    // Name i of the block, or null when the block ends first.
    const char* GetRigChannelName(uint32_t uiIndex) const;
    // Bound attribute tracks (not owned).
    void AddBoundTrack(VnAnimBoundTrack* pTrack) { m_apBoundTracks.push_back(pTrack); }
    const std::vector<VnAnimBoundTrack*>& GetBoundTracks() const { return m_apBoundTracks; }

    float m_fStartTime = 0.0f; // "StartTime"
    float m_fEndTime = 0.0f;   // "EndTime"
    float m_fDuration = 0.0f;  // "Duration"
    float m_fLoopTime = 0.0f;  // "LoopTime"
    // The rig channel of each stream channel, as bound last (0xFFFF: none).
    std::vector<uint16_t> m_aChannelTable;
    uint32_t m_uiAnimStreamTotal = 0; // "AnimStreamTotal"
    uint32_t m_uiFlags = 0;           // "m_uiFlags"

private:
    std::vector<uint8_t> m_aRigChannelNames;
    bool m_bHasRigChannelNames = false;
    std::vector<VnAnimBoundTrack*> m_apBoundTracks;
};

class VnSgAnimStreamNode : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgAnimStreamNode)

public:
    VnSgAnimStreamNode();
    // Records and cursors for the definition's resource.
    explicit VnSgAnimStreamNode(VnDefAnimStreamNode* pDefinition);
    ~VnSgAnimStreamNode() override;

    // --- node operations overridden ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int Unlink(int iRecursive, int iFlag) override;
    int OnInit() override;
    int Reset() override;
    void Update() override;
    void PostReset() override;
    int Trigger() override;
    int StopTrigger() override;
    void SetParent(VnSgNode* pParent) override;
    void OnDetach() override;

    // The stream's definition, or null.
    VnDefAnimStreamNode* GetStreamDefinition() const;
    // The cached animator, searched among the ancestors when none is cached.
    VnSgAnimatorNode* FindAnimator();
    // One frame's time advance (run by Update unless Manual).
    void AdvanceTime();
    // LocalTime 0, Playing cleared, every cursor index 0 (the manager's rewind).
    void Rewind();

    // --- fields read and written by others ---
    uint32_t GetFlags() const { return m_uiFlags; }
    void SetFlags(uint32_t ui) { m_uiFlags = ui; }
    uint32_t GetLoopCount() const { return (m_uiFlags & VN_ANIM_LOOP_COUNTER_MASK) >> 4; }
    bool IsPlaying() const { return (m_uiFlags & VN_ANIM_PLAYING) != 0; }
    float m_fStreamWeight = 1.0f;                           // "m_fStreamWeight"
    uint32_t m_uiRotaionBlendMode = VN_ANIM_BLEND_NONE;     // "m_uiRotaionBlendMode"
    uint32_t m_uiTranslationBlendMode = VN_ANIM_BLEND_NONE; // "m_uiTranslationBlendMode"
    float GetDistance() const { return m_fDistance; }
    float GetSpeed() const { return m_fSpeed; }
    const VnVector4& GetTotalDisplacement() const { return m_vTotalDisplacement; }
    const VnVector4& GetDisplacementPerSecond() const { return m_vDisplacementPerSecond; }
    int32_t GetLocatorChannel() const { return m_iLocatorChannel; }
    uint32_t IsBound() const { return m_uiBound; }
    uint32_t GetChannelCount() const { return static_cast<uint32_t>(m_aRecords.size()); }
    const VnChannelRecord& GetRecord(uint32_t i) const { return m_aRecords[i]; }
    // This instance's rig channel of a stream channel (0xFFFF: none).
    uint16_t GetRigChannel(uint32_t i) const { return m_aChannelTable[i]; }
    uint32_t GetBindingCount() const { return static_cast<uint32_t>(m_apBindings.size()); }

private:
    void AllocateForResource(VnResAnimStreamNode* pResource);
    void FreeBuffers();
    void BindToAnimator(VnDefAnimStreamNode* pDefinition, VnSgAnimatorNode* pAnimator);
    // Takes the stream's bindings out of the animator's lists and destroys them.
    void DropBindings();
    void ForgetAnimator();
    void SampleLocator(uint32_t i, const VnAnimChannel& channel, uint32_t uiRigInfo, float t0, float t,
                       const VnDefAnimStreamNode* pDefinition, VnSgAnimatorNode* pAnimator);
    void BlendRotation(uint32_t i, VnSgAnimatorNode* pAnimator);

    std::vector<uint16_t> m_aIndexBlock;
    // The resource the records and cursors were made for, and its track total
    // then: a resource replaced or decoded again gets new cursors.
    const VnResAnimStreamNode* m_pAllocatedFor = nullptr;
    uint32_t m_uiAllocatedTracks = 0;
    float m_fDistance = 0.0f;
    float m_fSpeed = 0.0f;
    VnVector4 m_vTotalDisplacement{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vDisplacementPerSecond{0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<VnTrackCursor> m_aCursors;
    std::vector<VnChannelRecord> m_aRecords;
    int32_t m_iLocatorChannel = -1;
    uint32_t m_uiFlags = VN_ANIM_STREAM_FLAGS_DEFAULT;
    uint32_t m_uiBound = 0;
    std::vector<VnAnimAttributeBinding*> m_apBindings; // owned
    VnTNodeRef<VnSgAnimatorNode> m_animator;
    // Each instance binds its own table, so instances on different rigs do not
    // overwrite each other's mapping; the definition's table shows the last binding.
    std::vector<uint16_t> m_aChannelTable;
};
