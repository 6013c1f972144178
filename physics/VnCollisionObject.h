// Objects of the collision world and the rigid bodies the physics step
// integrates. These are plain polymorphic objects owned by whoever made them,
// not scene-graph nodes despite their names.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/memory/VnSpinLock.h"

class CollisionQuery;
class VnCollisionShape;
class VnContactManifold;
struct VnContactPoint;
class VnSgNode;
class VnSgBodyNode;
class VehicleBody;

// Object flag bits of every broad-phase participant.
enum : uint32_t
{
    VN_SAP_CONTACTS = 0x1,  // takes part in contact generation (needed on both objects)
    VN_SAP_NAV_BODY = 0x2,  // a navigation-mesh body: two of them never pair
    VN_SAP_RAY_PROBE = 0x4, // a ray probe
};

// State-word bits of a collision object; bits 3-7 hold the activation state.
enum : uint32_t
{
    VN_COLL_STATE_BIT0 = 0x1,
    VN_COLL_STATIC = 0x2,
    VN_COLL_IN_BROADPHASE = 0x4,
    VN_COLL_ACTIVATION_SHIFT = 3,
    VN_COLL_ACTIVATION_MASK = 0xF8,
};

enum VnActivationState : uint32_t
{
    VN_ACTIVATION_SLEEPING = 0,
    VN_ACTIVATION_ACTIVE = 2,
    VN_ACTIVATION_NEVER_SLEEPS = 3,
    VN_ACTIVATION_DISABLED = 4,
};

// Motion flags of a body.
enum : uint32_t
{
    VN_MOTION_LOCK_LINEAR_X = 0x1,
    VN_MOTION_LOCK_LINEAR_Y = 0x2,
    VN_MOTION_LOCK_LINEAR_Z = 0x4,
    VN_MOTION_LOCK_ANGULAR_X = 0x8,
    VN_MOTION_LOCK_ANGULAR_Y = 0x10,
    VN_MOTION_LOCK_ANGULAR_Z = 0x20,
    VN_MOTION_GRAVITY = 0x40,
    VN_MOTION_INERTIA_OVERRIDE = 0x80,
};

inline constexpr float VN_GRAVITY = -9.81f;

// Broad-phase membership of every object changes under this one lock, since
// proxies live in a world shared by all objects.
VnSpinLockWord& VnBroadphaseMembershipLock();

class VnSAPObject
{
public:
    virtual ~VnSAPObject() = default;

    uint32_t m_uiObjectFlags = 0;
};

class VnCollisionObject : public VnSAPObject
{
public:
    VnCollisionObject();
    ~VnCollisionObject() override;
    VnCollisionObject(const VnCollisionObject&) = delete;
    VnCollisionObject& operator=(const VnCollisionObject&) = delete;

    // --- hooks of the world and the step ---
    virtual void OnShapeChanged() {}
    virtual void OnBroadphaseChanged(CollisionQuery*, bool) {}
    virtual void AddOwnContacts(CollisionQuery*) {}
    virtual bool HasOwnContacts() const { return false; }
    virtual VnSgBodyNode* AsBodyNode() { return nullptr; }
    virtual VnSgBodyNode* AsRigidBody() { return nullptr; }
    virtual uint32_t GetActivationState() const
    {
        return (m_uiState & VN_COLL_ACTIVATION_MASK) >> VN_COLL_ACTIVATION_SHIFT;
    }
    // Sleeping or simulation disabled.
    virtual bool IsSimulationSuspended() const;
    // Places the shape's box; with bUpdateBroadphase the proxy and the centre
    // transform follow.
    virtual void SetTransform(const VnMatrix44& m, bool bUpdateBroadphase);
    virtual void SetInBroadphase(bool bOn);
    virtual void SetActivationState(uint32_t uiState);
    virtual void DebugDraw(bool bShowState, uint32_t uiColour);

    // Deletes the previous shape and takes ownership of the new one.
    void SetShape(VnCollisionShape* pShape);
    // activeShape when set, else shape.
    VnCollisionShape* GetActiveShape() const { return activeShape ? activeShape : shape; }
    bool IsStatic() const { return (m_uiState & VN_COLL_STATIC) != 0; }
    void SetStatic(bool bStatic);
    bool IsInBroadphase() const { return (m_uiState & VN_COLL_IN_BROADPHASE) != 0; }
    uint32_t GetStateWord() const { return m_uiState; }

    float sleepTimer = 0.0f;
    CollisionQuery* world = nullptr;
    int32_t proxy = -1;
    VnMatrix44 worldTransform = VnMatrix44::MakeIdentity();
    VnMatrix44 centreTransform = VnMatrix44::MakeIdentity();
    // Counts the centre transform's updates: a manifold whose objects were
    // not placed again since it was refreshed at rest needs no refresh.
    uint32_t placementCount = 0;
    VnCollisionShape* shape = nullptr; // owned
    VnCollisionShape* activeShape = nullptr;
    uint32_t debugColour = 0xff808080u;
    VnString name;
    uint16_t objectId;
    // Counts up with every object made in the process. Object ids are
    // reused, so which of two objects holds the smaller id depends on what
    // was made and freed before; the order of two objects' serials is the
    // order they were made in, whatever came before.
    uint64_t creationSerial;
    uint32_t categoryBits = 0;

protected:
    void UpdateCentreTransform();

    uint32_t m_uiState;
};

// One recorded body state.
class VnPhysicsFrame
{
public:
    virtual ~VnPhysicsFrame() = default;
    virtual uint32_t GetSize() const { return sizeof(VnPhysicsFrame); }

    float m_afPosition[3] = {0, 0, 0};
    float m_afRotation[4] = {0, 0, 0, 1}; // quaternion x, y, z, w
    float m_afLinearVelocity[3] = {0, 0, 0};
    float m_afAngularVelocity[3] = {0, 0, 0};
};

class VnRecordable
{
public:
    virtual ~VnRecordable() = default;
    virtual VnPhysicsFrame* AllocateFrames(uint32_t uiCount);
    virtual void FreeFrames(VnPhysicsFrame** ppFrames);
    virtual void ApplyInterpolatedFrame(const VnPhysicsFrame& a, const VnPhysicsFrame& b, float t) = 0;
    virtual void RecordFrame(VnPhysicsFrame& out) = 0;
    virtual VnPhysicsFrame* GetFrame(VnPhysicsFrame* pFrames, uint32_t uiIndex) { return &pFrames[uiIndex]; }
    virtual uint32_t GetRecordFlags() const { return m_uiRecordFlags; }

    uint32_t m_uiRecordFlags = 0;
};

// The state integration writes into this pair.
struct VnBodyVelocities
{
    VnVector4 linear;
    VnVector4 angular;
};
struct VnBodyState
{
    VnVector4 position;
    VnMatrix44 rotation;
};

class VnSgBodyNode : public VnCollisionObject, public VnRecordable
{
public:
    VnSgBodyNode();

    // The manager's gravity scale (1 unless the physics manager changes it).
    static float ms_fGravityScale;

    void OnShapeChanged() override { SetMass(mass); }
    VnSgBodyNode* AsBodyNode() override { return this; }
    VnSgBodyNode* AsRigidBody() override { return this; }
    // The vehicle this body is, checked by type rather than by category bits.
    virtual VehicleBody* AsVehicle() { return nullptr; }

    virtual void ResetMotion();
    virtual void SyncTransformFromState();
    virtual bool IsBelowRestThreshold() const;
    virtual void PreStep(float) {}
    virtual void OnPrepareManifold(VnContactManifold&) {}
    virtual void OnContactPreSolve(VnContactPoint&, VnSgBodyNode*, VnSgBodyNode*, float) {}
    virtual void OnContactPostSolve(VnContactPoint&, VnSgBodyNode*, VnSgBodyNode*, float) {}
    virtual void OnContactManifold(VnContactManifold&) {}
    virtual void PostStep(float) {}
    virtual void ApplyGravity(float fDt);
    virtual void IntegrateLinearVelocity(VnBodyVelocities& io, float fDt, const VnVector4& force);
    virtual void IntegrateAngularVelocity(VnBodyVelocities& io, float fDt, const VnVector4& torque);
    virtual void IntegrateVelocities(VnBodyVelocities& out, float fDt);
    virtual void IntegrateState(VnBodyState& out, const VnBodyVelocities& velocities, float fDt);
    virtual void UpdateVelocities(float fDt);
    virtual void UpdateState(float fDt);
    // UpdateState without the world inertia: the step's trial move, undone by
    // RestoreStepStart (which works the inertia out again) before it is used.
    virtual void PredictState(float fDt);
    virtual void SetMass(float fMass);
    virtual void SetAttachedNode(VnSgNode* pNode) { attachedNode = pNode; }
    virtual void SetWorldTransform(const VnMatrix44& m);

    // Recording.
    void ApplyInterpolatedFrame(const VnPhysicsFrame& a, const VnPhysicsFrame& b, float t) override;
    void RecordFrame(VnPhysicsFrame& out) override;

    // Forces, impulses and velocities that are not finite numbers are
    // refused, so that one bad value never spreads NaN through the world.
    void AddForce(const VnVector4& f);
    void AddForceAtOffset(const VnVector4& f, const VnVector4& r);
    void ApplyCentralImpulse(const VnVector4& p);
    void ApplyTorqueImpulse(const VnVector4& p, const VnVector4& r);
    // Mode 0 linear and angular, 1 linear only, 2 angular only.
    void ApplyImpulse(const VnVector4& p, const VnVector4& r, uint32_t uiMode);
    void SetLinearVelocity(const VnVector4& v);
    void SetAngularVelocity(const VnVector4& w);
    void ClearForces();
    void SaveStepStart();
    void RestoreStepStart();
    void UpdateWorldInverseInertia();

    VnVector4 position{0, 0, 0};
    VnMatrix44 rotation = VnMatrix44::MakeIdentity(); // rows 0-2 used
    VnVector4 linearVelocity{0, 0, 0};
    VnVector4 angularVelocity{0, 0, 0};
    VnVector4 pseudoLinearVelocity{0, 0, 0};
    VnVector4 pseudoAngularVelocity{0, 0, 0};
    VnVector4 savedPosition{0, 0, 0};
    VnMatrix44 savedRotation = VnMatrix44::MakeIdentity();
    float linearDamping = 0.0f;
    float angularDamping = 0.5f;
    float mass = 1.0f;
    float inverseMass = 1.0f;
    VnMatrix44 worldInverseInertia = VnMatrix44::MakeIdentity(); // rows 0-2 used
    VnMatrix44 localInverseInertia = VnMatrix44::MakeIdentity();
    VnVector4 inertiaOverride{0, 0, 0};
    VnVector4 force{0, 0, 0};
    VnVector4 torque{0, 0, 0};
    float gravityFactor = 1.0f;
    uint32_t motionFlags = VN_MOTION_GRAVITY;
    VnSgNode* attachedNode = nullptr;
    // The body's velocity slot while the contact solver runs (0 otherwise).
    uint32_t solverSlot = 0;
    float linearRestThreshold2 = 0.64f;
    float angularRestThreshold2 = 1.0f;
};

class VnSgRigidBodyNode : public VnSgBodyNode
{
public:
    VnSgRigidBodyNode() = default;
    // The body of a navigation mesh: it never pairs with another such body.
    struct NavigationBody
    {};
    explicit VnSgRigidBodyNode(NavigationBody) { m_uiObjectFlags |= VN_SAP_NAV_BODY; }
};

// A body that objects of category bit 1 push without being pushed back
// (unless its contact mask meets its own categories); it notes who touched it
// during a sub-step and leaves the world when it falls below y = -1000.
class VnSgContactFilterBodyNode : public VnSgRigidBodyNode
{
public:
    void SetActivationState(uint32_t uiState) override;
    void SyncTransformFromState() override;
    void OnPrepareManifold(VnContactManifold& manifold) override;
    void OnContactManifold(VnContactManifold& manifold) override;
    void PostStep(float) override { touchedCategories = 0; }

    virtual void SetContactMask(uint32_t uiMask) { contactMask = uiMask; }
    virtual void OnDeactivated() {}
    virtual void SetUserWords(uint32_t a, uint32_t b)
    {
        userWords[0] = a;
        userWords[1] = b;
    }

    uint32_t contactMask = 0;
    uint32_t touchedCategories = 0;
    uint32_t userWords[2] = {0, 0};
};
