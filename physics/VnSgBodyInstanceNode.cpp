/*
 * Keeps a list of owned bodies in step with one scene-graph node. Bodies enter through AddBody and
 * stay in the list until Cleanup deletes them; OnDetach only takes them out of the physics
 * manager. Triggering and transform updates act on the static bodies alone. A transform update
 * derives each static body's velocities from the gap between its old placement and the node's new
 * one, then moves it there.
 */
#include "physics/VnSgBodyInstanceNode.h"

#include <cmath>

#include "core/maths/VnMatrix3.h"
#include "core/object/VnApplicationBase.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "platform/application/VnClockManager.h"

namespace
{
float ClockFrameTime()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    return pClock ? pClock->GetFrameDelta() : 0.0f;
}
} // namespace

float (*VnSgBodyInstanceNode::ms_pfnFrameTime)() = &ClockFrameTime;

void VnSgBodyInstanceNode::AddBody(VnSgBodyNode* pBody)
{
    // Capacity goes 32, 64, 128 and so on; growth moves the array, so a visitor must not add
    // bodies during VisitBodies.
    if (m_Bodies.size() == m_Bodies.capacity()) m_Bodies.reserve(m_Bodies.empty() ? 32 : m_Bodies.capacity() * 2);
    m_Bodies.push_back(pBody);
}

void VnSgBodyInstanceNode::VisitBodies(BodyVisitor& visitor)
{
    for (VnSgBodyNode* pBody : m_Bodies) visitor.Visit(pBody);
}

void VnSgBodyInstanceNode::Cleanup()
{
    VnPhysicsManager* pManager = VnPhysicsManager::GetInstance();
    for (VnSgBodyNode* pBody : m_Bodies) {
        // The manager lets go of the body before the delete, so it is not left with a pointer to
        // freed memory.
        if (pManager) pManager->RemoveBody(pBody);
        delete pBody;
    }
    m_Bodies.clear();
    VnSgTransformNode::Cleanup();
}

void VnSgBodyInstanceNode::DebugRender()
{
    for (VnSgBodyNode* pBody : m_Bodies)
        if (pBody) pBody->DebugDraw(true, 0);
}

int VnSgBodyInstanceNode::Trigger()
{
    const int iResult = VnSgTransformNode::Trigger();
    for (VnSgBodyNode* pBody : m_Bodies)
        if (pBody && pBody->IsStatic()) pBody->SetInBroadphase(true);
    return iResult;
}

int VnSgBodyInstanceNode::StopTrigger()
{
    const int iResult = VnSgTransformNode::StopTrigger();
    for (VnSgBodyNode* pBody : m_Bodies)
        if (pBody && pBody->IsStatic()) pBody->SetInBroadphase(false);
    return iResult;
}

void VnSgBodyInstanceNode::OnDetach()
{
    // Every carried body leaves the simulation with the node; the bodies are
    // kept and deleted by Cleanup.
    if (VnPhysicsManager* pManager = VnPhysicsManager::GetInstance())
        for (VnSgBodyNode* pBody : m_Bodies) pManager->RemoveBody(pBody);
    VnSgTransformNode::OnDetach();
}

void VnSgBodyInstanceNode::OnTransformUpdated()
{
    const VnMatrix44& world = GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    const float dt = ms_pfnFrameTime ? ms_pfnFrameTime() : 0.0f;
    for (VnSgBodyNode* pBody : m_Bodies) {
        if (!pBody || !pBody->IsStatic()) continue;
        // With no frame time there is nothing to divide by: the body is still placed below, but
        // its velocities are not updated.
        if (dt > 0.0f) {
            const float fInv = 1.0f / dt;
            const VnVector4& t = world.vTran;
            const VnVector4& b = pBody->worldTransform.vTran;
            pBody->SetLinearVelocity(VnVector4((t.x - b.x) * fInv, (t.y - b.y) * fInv, (t.z - b.z) * fInv));
            VnMatrix44 node = world, body = pBody->worldTransform;
            // Copies are orthonormalised so that scale in either matrix does not distort the
            // angles; the placement below still uses the unchanged world matrix.
            node.Orthonormalise3x3();
            body.Orthonormalise3x3();
            // M = transpose(node rotation) x body rotation.
            float m[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    float f = 0.0f;
                    for (int k = 0; k < 3; ++k) f += node.At(k, i) * body.At(k, j);
                    m[i][j] = f;
                }
            float x, y, z;
            // Near a quarter turn about z the general formulas' atan2 arguments all approach zero,
            // so x is fixed at 0 and y takes the remaining turn.
            if (m[1][0] > 0.9999999f) {
                x = 0.0f, y = std::atan2(m[0][2], m[2][2]), z = 1.5707964f;
            } else if (m[1][0] < -0.9999999f) {
                x = 0.0f, y = std::atan2(m[0][2], m[2][2]), z = -1.5707964f;
            } else {
                x = std::atan2(-m[1][2], m[1][1]);
                y = std::atan2(-m[2][0], m[0][0]);
                // A turn of 0.1 radians about z alone gives m[1][0] = sin 0.1, so z = 0.1; over
                // 0.02 seconds that is 5 radians per second.
                z = std::asin(m[1][0]);
            }
            pBody->SetAngularVelocity(VnVector4(x * fInv, y * fInv, z * fInv));
        }
        // Must come last, since both velocities are measured from the body's previous
        // worldTransform.
        pBody->SetTransform(world, true);
    }
}
