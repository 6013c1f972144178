// The scene-graph node that carries the bodies made for one instance of a
// collision definition (or the navigation mesh). It owns them, and every
// frame moves its static bodies with it, giving them the velocity of that
// move so that the solver lets moving platforms carry and push what they touch.
#pragma once

#include <cstdint>
#include <vector>

#include "core/scene/VnSgTransformNode.h"

class VnSgBodyNode;

class VnSgBodyInstanceNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgBodyInstanceNode)

public:
    class BodyVisitor
    {
    public:
        virtual ~BodyVisitor() = default;
        virtual void Visit(VnSgBodyNode* pBody) = 0;
    };

    VnSgBodyInstanceNode() = default;
    ~VnSgBodyInstanceNode() override = default;

    void DeclareAttributes(VnAttribute*, VnEditorMenu*) override {}
    // Removes every body from the physics manager and deletes it.
    void Cleanup() override;
    void DebugRender() override;
    void OnTransformUpdated() override;
    // Stopped, the node's static bodies leave the collision world (kept, owned and placed); triggered again, they
    // come back: a gate's wall that holds walkers until the gate opens.
    int Trigger() override;
    int StopTrigger() override;
    // Takes every carried body out of the physics manager (they stay owned).
    void OnDetach() override;
    virtual void VisitBodies(BodyVisitor& visitor);

    // The node owns the body from now on.
    void AddBody(VnSgBodyNode* pBody);
    uint32_t GetBodyCount() const { return static_cast<uint32_t>(m_Bodies.size()); }
    VnSgBodyNode* GetBody(uint32_t i) const { return m_Bodies[i]; }

    // The frame time the static bodies' velocities are taken over; the clock's
    // scaled frame time unless set (tests).
    static float (*ms_pfnFrameTime)();

private:
    std::vector<VnSgBodyNode*> m_Bodies;
};
