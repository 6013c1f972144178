// Persistent contact points between two collision objects, at most four per
// pair, matched from step to step so that the solver can warm-start from the
// impulses of the last step; and the cache that keeps one manifold per pair.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/maths/VnVector4.h"
#include "physics/VnOverlapPairCache.h"

class CollisionQuery;
class VnCollisionObject;
struct VnCollisionTriangle;
class VnContactManifold;

// Flag bits of a contact point.
enum : uint32_t
{
    VN_CONTACT_OWNER_HANDLED = 0xF,
    VN_CONTACT_NO_CORRECTION = 0x10,
    VN_CONTACT_DROP = 0x20,
    VN_CONTACT_APPLY_A = 0x40,
    VN_CONTACT_APPLY_B = 0x80,
    VN_CONTACT_IN_USE = 0x100,
    // Apart at the step's start but meeting within the step: solved so that
    // the gap closes and no more (set by the solver's start-of-step measure).
    VN_CONTACT_SPECULATIVE = 0x800,
    // Filled again in this step at a point it already held: the touch is not
    // new, so it wakes no sleeping body.
    VN_CONTACT_REFILLED = 0x1000,
    VN_CONTACT_IMPULSE_MODE_SHIFT = 9,
    VN_CONTACT_IMPULSE_MODE_MASK = 0x600,
};

// Points nearer than this (squared, in A's centre frame) are the same point.
inline constexpr float VN_CONTACT_MATCH_DISTANCE2 = 0.0004f;
// Approaches slower than this (m/s along the normal) do not bounce: a resting
// contact approaches by gravity's g dt a step (0.16 m/s at 60 steps a second).
inline constexpr float VN_CONTACT_BOUNCE_SPEED = 0.5f;
// A refreshed point separated further than this along its normal is dropped.
inline constexpr float VN_CONTACT_BREAK_DEPTH = -0.02f;

struct VnContactRow
{
    VnVector4 direction{0, 0, 0};
    float rowMass = 0.0f;
    float rowImpulse = 0.0f;
};

struct VnContactPoint
{
    float addedNormal[3] = {0, 0, 0};
    float addedDepth = 0.0f;
    VnVector4 rA{0, 0, 0};
    VnVector4 rB{0, 0, 0};
    VnVector4 localA{0, 0, 0};
    VnVector4 localB{0, 0, 0};
    VnVector4 worldA{0, 0, 0};
    VnVector4 worldB{0, 0, 0};
    float depth = 0.0f;
    const VnCollisionTriangle* triangle = nullptr;
    uint32_t userData = 0;
    float age = 0.0f;
    uint32_t debugColour = 0;
    uint32_t flags = 0;
    VnVector4 normal{0, 0, 0};
    float normalMass = 0.0f;
    float normalImpulse = 0.0f;
    VnContactRow friction1;
    VnContactRow friction2;
    float biasVelocity = 0.0f;
    float restitutionVelocity = 0.0f;
    float restitution = 0.0f;
    float secondFriction = 0.0f;
    float friction = 0.0f;
    // The separating velocity a speculative point asks for at the next step,
    // once this step's impulse has closed its gap: the approach it stopped
    // times the restitution (0 when it stopped none, or too slow to bounce).
    // Kept while the point is filled again where it was.
    float bounceVelocity = 0.0f;
    // The normal impulse the point gave in its last solve, which the next
    // solve starts from (a share of it); 0 once the point has lifted off.
    float lastImpulse = 0.0f;
    // Where the point held each object (their centre frames) when it last
    // began to stick: while it sticks, the bodies are pulled back to it, so
    // that what the passes leave of a slip each step does not add up into
    // a walk. Set again when the point is new or slides.
    VnVector4 anchorA{0, 0, 0};
    VnVector4 anchorB{0, 0, 0};
    // The anchors' tangential offset (A's from B's, world axes) at the step's start.
    VnVector4 slip{0, 0, 0};

    // World positions, depths and offsets from the objects' current centre transforms.
    void RefreshPositions(const VnCollisionObject& a, const VnCollisionObject& b);
};

class VnContactHook
{
public:
    virtual ~VnContactHook() = default;
    virtual void OnContactAdded(VnContactManifold& manifold, VnContactPoint& point) = 0;
};

class VnContactManifold
{
public:
    // pObject is the contact's second object; pointA lies on its first object.
    VnContactPoint* AddContactPoint(const VnCollisionObject* pObject, const VnVector4& normal, const VnVector4& pointA,
                                    const VnVector4& pointB, float fDepth);
    void RefreshContactPoints();
    // A face patch is the whole touch of two faces: its points replace the
    // manifold's. Between BeginPatch and EndPatch a new point takes the slot
    // of a point the patch has not filled (never one it just filled), and
    // EndPatch drops every point the patch did not fill, so that the points
    // (and their normals) are this step's and the matched ones keep their
    // impulses.
    void BeginPatch()
    {
        m_bPatch = true;
        m_uiPatchFilled = 0;
    }
    void EndPatch();
    // Index of the point a fifth point replaces, or -1 to drop the new one.
    int SortCachedPoints(const VnVector4& newLocalA, float fDepth) const;

    uint32_t GetNumPoints() const { return m_uiNumPoints; }
    VnContactPoint& GetPoint(uint32_t i) { return m_Points[i]; }

    VnContactHook* m_pHook = nullptr;
    VnContactPoint m_Points[4];
    uint32_t m_uiNumPoints = 0;
    VnCollisionObject* m_pObjectA = nullptr;
    VnCollisionObject* m_pObjectB = nullptr;
    CollisionQuery* m_pWorld = nullptr;
    // Prepared as resting (no side takes impulses): left out of the solve.
    // Cleared when the points are refreshed, measured or added to.
    bool m_bAtRest = false;
    // Last refreshed with both objects static or asleep, at these placement
    // counts, and its points not changed since: refreshing again while they
    // stay so gives the same points, except for a point that was new then
    // (spared its tests) and has aged since: it is tested at the next refresh.
    bool m_bRefreshedAtRest = false;
    // Bit i: point i was new at the last refresh and kept untested.
    uint8_t m_uiUntested = 0;
    // Inside a face patch, and the slots it filled (bit i: point i).
    bool m_bPatch = false;
    uint8_t m_uiPatchFilled = 0;
    uint32_t m_uiPlacementA = 0;
    uint32_t m_uiPlacementB = 0;
};

class ContactManifoldCache : public OverlapPairCache
{
public:
    ContactManifoldCache() = default;

    VnContactManifold* GetManifold(VnCollisionObject* pA, VnCollisionObject* pB, CollisionQuery* pWorld, int32_t iKey);
    void RemoveObjectPairs(const VnCollisionObject* pObject);
    void ProcessManifolds();
    void Reserve(uint32_t n);

    VnContactManifold& GetManifoldAt(uint32_t uiIndex)
    {
        return m_Blocks[uiIndex >> BLOCK_SHIFT][uiIndex & BLOCK_MASK];
    }
    uint32_t GetManifoldCount() const { return m_uiManifoldCount; }
    uint32_t GetFreeManifoldCount() const { return static_cast<uint32_t>(m_FreeManifolds.size()); }

private:
    // Manifolds live in blocks so that their addresses never move.
    static constexpr uint32_t BLOCK_SHIFT = 10;
    static constexpr uint32_t BLOCK_MASK = (1u << BLOCK_SHIFT) - 1;

    void FreeManifold(int32_t iIndex);

    std::vector<std::unique_ptr<VnContactManifold[]>> m_Blocks;
    uint32_t m_uiManifoldCount = 0;
    std::vector<int32_t> m_FreeManifolds;
};
