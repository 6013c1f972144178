// Follow links: a link ties a follower transform node to a leader, and each
// time it is applied rewrites the follower's local matrix from the leader's
// world matrix (of the current update buffer). The settings word chooses the
// steps: copy the leader's position, face the leader, keep the distance
// measured when the link was bound, or trail a fixed offset in the leader's
// frame with a lag, never more than a maximum distance behind. Each variant
// adds fields and one step to the one before; links have no type record.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgTransformNode.h"

// Settings bits.
enum VnTransformLinkSetting : uint32_t
{
    VN_TLS_COPY_POSITION = 1u << 0,
    VN_TLS_FACE_LEADER = 1u << 1,
    VN_TLS_KEEP_DISTANCE = 1u << 2, // second and third variants
    VN_TLS_FOLLOW_OFFSET = 1u << 3, // third variant
};

using VnTransformNodeRef = VnTNodeRef<VnSgTransformNode>;

class VnTransformLink;

// A node that keeps pointers to links it follows (cameras do). A link being
// deleted tells its follower, so that no follower keeps a pointer to a link
// that another owner deleted.
class VnTransformLinkHolder
{
public:
    virtual ~VnTransformLinkHolder() = default;
    virtual void ForgetLink(VnTransformLink* pLink) = 0;
};

class VnTransformLink
{
public:
    // Active 0, the settings, no leader or follower, the owner; then Bind.
    VnTransformLink(VnTransformNodeRef leader, VnTransformNodeRef follower, uint32_t uiSettings, VnNodeBase* pOwner);
    // The follower is released, then the leader
    virtual ~VnTransformLink();
    VnTransformLink(const VnTransformLink&) = delete;
    VnTransformLink& operator=(const VnTransformLink&) = delete;

    // With both nodes given they are stored and the link is active (1);
    // otherwise the link becomes inactive and keeps what it held (0)
    virtual int Bind(VnTransformNodeRef leader, VnTransformNodeRef follower);
    // Active again, with the new leader
    virtual void SetLeader(VnTransformNodeRef leader);
    virtual void Activate() { m_uiActive |= 1; }
    virtual void Deactivate() { m_uiActive = 0; }
    // The steps of the settings; nothing unless both nodes are set (the
    // owner tests the active word, not this)
    virtual void Apply();
    // Active, settings, leader and follower
    void CopyFrom(const VnTransformLink& other);

    uint32_t GetActive() const { return m_uiActive; }
    uint32_t GetSettings() const { return m_uiSettings; }
    VnSgTransformNode* GetLeader() const { return m_leader.Get(); }
    VnSgTransformNode* GetFollower() const { return m_pFollower; }
    VnNodeBase* GetOwner() const { return m_pOwner; }
    // Counted assignment of the follower (attaching a link to a camera). A
    // follower that owns the link is not counted: it deletes the link as it
    // goes, and a count held by its own link would keep it alive for ever.
    void SetFollower(VnSgTransformNode* pFollower);

protected:
    // For the variants, which bind with their own Bind.
    VnTransformLink(uint32_t uiSettings, VnNodeBase* pOwner) : m_uiSettings(uiSettings), m_pOwner(pOwner) {}

    // The translation row of a node's world matrix of the current buffer.
    static VnVector4 WorldPosition(const VnSgTransformNode* pNode);

    uint32_t m_uiActive = 0;
    uint32_t m_uiSettings = 0;
    VnTransformNodeRef m_leader;
    VnSgTransformNode* m_pFollower = nullptr;
    bool m_bCountsFollower = false;
    VnNodeBase* m_pOwner = nullptr;
};

class VnTransformDistanceLink : public VnTransformLink
{
public:
    VnTransformDistanceLink(VnTransformNodeRef leader, VnTransformNodeRef follower, uint32_t uiSettings,
                            VnNodeBase* pOwner);
    // The base Bind; on success the distance between the two world positions.
    int Bind(VnTransformNodeRef leader, VnTransformNodeRef follower) override;
    // Keep distance, then the base steps.
    void Apply() override;
    using VnTransformLink::CopyFrom;
    // Also the distance
    void CopyFrom(const VnTransformDistanceLink& other);

    float GetDistance() const { return m_fDistance; }
    void SetDistance(float f) { m_fDistance = f; }

protected:
    VnTransformDistanceLink(uint32_t uiSettings, VnNodeBase* pOwner) : VnTransformLink(uiSettings, pOwner) {}
    // The distance step alone (settings bit 2).
    void ApplyDistance();
    float m_fDistance = 0.0f;
};

class VnTransformOffsetLink : public VnTransformDistanceLink
{
public:
    VnTransformOffsetLink(VnTransformNodeRef leader, VnTransformNodeRef follower, uint32_t uiSettings,
                          VnNodeBase* pOwner);
    // The base Bind; on success the follower's position in the leader's frame
    // becomes the offset, its length the distance, and the follow factor 0.
    int Bind(VnTransformNodeRef leader, VnTransformNodeRef follower) override;
    // Follow at the offset, then the second variant's steps.
    void Apply() override;
    using VnTransformDistanceLink::CopyFrom;
    // Also the offset; the follow factor and maximum distance stay
    void CopyFrom(const VnTransformOffsetLink& other);

    const VnVector4& GetOffset() const { return m_vOffset; }
    float GetFollowFactor() const { return m_fFollowFactor; }
    void SetFollowFactor(float f) { m_fFollowFactor = f; }
    float GetMaxDistance() const { return m_fMaxDistance; }
    void SetMaxDistance(float f) { m_fMaxDistance = f; }

private:
    VnVector4 m_vOffset{0.0f, 0.0f, 0.0f, 0.0f};
    float m_fFollowFactor = 0.0f;
    // Until the creator sets its own: the creator's usual value.
    float m_fMaxDistance = 3.0f;
};

// The variant the settings ask for (bit 3 the offset link, else bit 2 the
// distance link, else the plain link); an offset link gets follow factor 0.01
// and maximum distance 3.0.
VnTransformLink* VnCreateTransformLink(VnTransformNodeRef leader, VnTransformNodeRef follower, uint32_t uiSettings,
                                       VnNodeBase* pOwner);
