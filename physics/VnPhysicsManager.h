// The physics world's manager: its bodies, the collision world they collide
// in, the contact solver and the listeners other subsystems attach. Once per
// frame it advances the simulation by a whole number of fixed sub-steps, each
// under the manager's lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "core/containers/VnString.h"
#include "core/object/VnManagerBase.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnContactSolver.h"

class VnSgBodyNode;
class VnSgContactFilterBodyNode;
class VnShapeRegistry;
class VnRayProbe;
class VnSgBodyInstanceNode;
class VehicleBody;
class VehicleParams;
class VehicleActorBody;

class VnPhysicsListener
{
public:
    virtual ~VnPhysicsListener() = default;
    virtual void OnBodyAdded(VnSgBodyNode*) {}
    virtual void OnBodyRemoved(VnSgBodyNode*) {}
    virtual void OnPreSubStep(float) {}
    virtual void OnPostSubStep(float) {}
    virtual void OnFrameEnd() {}
    virtual void OnFrameBegin() {}
    virtual void OnScaledStep(int) {}
};

class VnPhysicsStepController : public VnPhysicsListener
{
public:
    uint32_t m_uiMode = 0;
    float m_fStepFactor = 1.0f;
};

class VnPhysicsManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnPhysicsManager)

public:
    static VnManagerBase* ms_pInstance;
    static VnPhysicsManager* GetInstance() { return static_cast<VnPhysicsManager*>(ms_pInstance); }

    VnPhysicsManager();
    ~VnPhysicsManager() override;

    int Open() override;
    void LateUpdate() override;

    virtual void ResetSimulation();
    virtual void RemoveAllBodies();
    virtual void SetFixedStep(float f) { m_fFixedStep = f; }
    virtual void SetSleepDelay(float f) { m_fSleepDelay = f; }
    virtual float GetFixedStep() const { return m_fFixedStep; }
    virtual float GetGravityScale() const { return m_fGravityScale; }
    virtual CollisionQuery* GetCollisionWorld() { return &m_World; }
    virtual float GetSleepDelay() const { return m_fSleepDelay; }
    virtual VnShapeRegistry* GetShapeRegistry();
    virtual uint32_t GetDroppedSubSteps() const { return m_uiDroppedThisFrame; }
    virtual uint32_t GetTotalDroppedSubSteps() const { return m_uiDroppedTotal; }
    virtual void EnableSimulation() { m_uiSimulationEnabled = 1; }
    virtual void DisableSimulation() { m_uiSimulationEnabled = 0; }
    virtual uint32_t IsSimulationEnabled() const { return m_uiSimulationEnabled; }
    virtual void SetMaxSubSteps(uint32_t ui) { m_uiMaxSubSteps = ui; }
    virtual void SetStepController(VnPhysicsStepController* p) { m_pStepController = p; }
    virtual VnPhysicsStepController* GetStepController() const { return m_pStepController; }
    virtual void RemoveBody(VnSgBodyNode* pBody);
    virtual void AddBody(VnSgBodyNode* pBody);
    virtual void AddStaticBody(VnSgBodyNode* pBody);
    virtual VnSgBodyNode* CreateBoxBody(const VnVector4& size);
    virtual VnSgBodyNode* CreateSphereBody(float fRadius);
    virtual VnSgBodyNode* CreateCylinderBody(float fRadius, float fHalfHeight);
    // A vehicle, set up but not added (its owner adds it, binds it to a model
    // and gives it a collision box).
    virtual VehicleBody* CreateVehicleBody();
    // The arcade car, set up but not added.
    virtual VehicleActorBody* CreateVehicleActorBody();
    virtual VehicleParams* CreateVehicleParams();
    // The name of a vehicle reaction (0 to 18; null past them).
    virtual const char* GetReactionAnimationName(uint32_t uiIndex);
    // The name of a tyre-model coefficient (0 to 14; null past them).
    virtual const char* GetTyreParameterName(uint32_t uiIndex);
    virtual VnSgContactFilterBodyNode* CreateContactFilterBody();
    virtual VnRayProbe* CreateRayProbe();
    // A body instance node of the manager's instances by leaf or full name;
    // no counted reference is handed out.
    virtual VnSgBodyInstanceNode* FindBodyInstanceNode(VnString name, bool bByLeafName);

    // The fixed-step rule for one frame of dt seconds at the clock's time scale.
    void Advance(float fDt, float fTimeScale);
    // One sub-step of dt seconds, under the lock.
    void Step(float fDt);

    // Contact solving and sleeping, in the order Step calls them.
    void ProcessNewContacts();
    void SolveContacts(float fDt, uint32_t uiIterations);
    void UpdateSleeping(float fDt);
    bool WantsSleep(const VnSgBodyNode& body) const;

    void SetGravityScale(float f);
    void AddListener(VnPhysicsListener* p) { m_Listeners.push_back(p); }
    void RemoveListener(VnPhysicsListener* p);
    float GetStepAccumulator() const { return m_fStepAccumulator; }
    const std::vector<VnSgBodyNode*>& GetBodies() const { return m_Bodies; }
    const std::vector<VnSgBodyNode*>& GetStaticBodies() const { return m_StaticBodies; }
    const std::vector<VnSgBodyNode*>& GetActiveBodies() const { return m_Active; }

private:
    // A body removed or deleted from a callback inside a sub-step leaves a
    // null in the step's lists; the solver passes stop at the change.
    void ForgetDuringStep(VnSgBodyNode* pBody);
    bool SolverPassBroken(uint32_t uiChangesBefore);

    float m_fFixedStep = 1.0f / 60.0f;
    float m_fStepAccumulator = 0.0f;
    uint32_t m_uiSimulationEnabled = 1;
    uint32_t m_uiMaxSubSteps = 3;
    uint32_t m_uiDroppedThisFrame = 0;
    uint32_t m_uiDroppedTotal = 0;
    float m_fSleepDelay = 2.0f;
    float m_fGravityScale = 1.0f;
    VnContactSolver m_Solver;
    VnContactSolver* m_pSolver = &m_Solver;
    std::vector<VnSgBodyNode*> m_Bodies;
    std::vector<VnSgBodyNode*> m_StaticBodies;
    std::vector<VnSgBodyNode*> m_Active;
    std::vector<VnSgBodyNode*> m_Wake;
    // UpdateSleeping's islands of touching bodies (indices into m_Active).
    std::vector<uint32_t> m_IslandParent;
    std::vector<uint8_t> m_IslandCalm;
    std::vector<uint8_t> m_IslandWish;
    std::vector<std::pair<uint32_t, VnSgBodyNode*>> m_IslandSleepers;
    VnPhysicsStepController* m_pStepController = nullptr;
    std::vector<VnPhysicsListener*> m_Listeners;
    CollisionQuery m_World;
    std::recursive_mutex m_Lock;
    bool m_bStepping = false;
    uint32_t m_uiBodyChanges = 0;
};
