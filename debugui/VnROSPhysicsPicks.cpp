/*
 * Casts rays into the physics manager's collision world and turns a hit into a point, triangle
 * corners and an attached node. The overload without a world finds one and hands over to the
 * overload that is given a world; with no manager or no world the casts report a miss.
 */
#include "debugui/VnROSPhysicsPicks.h"

#include "core/maths/VnMatrix44.h"
#include "core/scene/VnSgNode.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnPhysicsManager.h"

namespace
{
CollisionQuery* PhysicsWorld()
{
    VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
    return pPhysics ? pPhysics->GetCollisionWorld() : nullptr;
}
} // namespace

bool VnROSCastWorldRay(const VnVector4& from, const VnVector4& delta, uint32_t uiCategoryMask, VnROSRayResult& out)
{
    CollisionQuery* pWorld = PhysicsWorld();
    return pWorld && VnROSCastWorldRay(*pWorld, from, delta, uiCategoryMask, out);
}

bool VnROSCastWorldRay(CollisionQuery& world, const VnVector4& from, const VnVector4& delta, uint32_t uiCategoryMask,
                       VnROSRayResult& out)
{
    VnRayHit hit;
    world.RayCast(&hit, &from, &delta, uiCategoryMask, 0xFFFFFFFFu, 0);
    // On a miss the caller's result keeps its old contents, so it may be read only after a true
    // return.
    if (!hit.HasHit()) return false;
    out.m_Point = VnVector4(hit.m_vPoint.x, hit.m_vPoint.y, hit.m_vPoint.z, 0.0f);
    out.m_bTriangle = false;
    if (const VnCollisionTriangle* t = hit.m_pTriangle)
        if (const VnCollObject_Mesh* pMesh = t->owner) {
            // An index past the vertex array would read foreign memory, so such a triangle is
            // dropped while the hit still counts.
            bool bInside = true;
            for (uint32_t i = 0; i < 3; ++i) bInside = bInside && t->vertices[i] < pMesh->vertices.size();
            if (bInside) {
                const VnMatrix44 m = hit.m_pObject ? hit.m_pObject->worldTransform : VnMatrix44::MakeIdentity();
                for (uint32_t i = 0; i < 3; ++i) {
                    const VnVector4& v = pMesh->GetVertex(t->vertices[i]);
                    // The w of 1 lets the body's translation act on the corner; it is then cleared
                    // to match the hit point.
                    VnTransformPoint(out.m_Corners[i], VnVector4(v.x, v.y, v.z, 1.0f), m);
                    out.m_Corners[i].w = 0.0f;
                }
                out.m_bTriangle = true;
            }
        }
    VnSgBodyNode* pBody = hit.m_pObject ? hit.m_pObject->AsBodyNode() : nullptr;
    // A hit without a body node clears any node left from an earlier cast.
    out.m_pNode = pBody ? pBody->attachedNode : nullptr;
    return true;
}

bool VnROSCastProbe(const VnVector4& from, const VnVector4& delta, uint32_t uiCategoryMask, VnVector4& point)
{
    CollisionQuery* pWorld = PhysicsWorld();
    if (!pWorld) return false;
    VnRayHit hit;
    pWorld->RayCast(&hit, &from, &delta, uiCategoryMask, 0xFFFFFFFFu, 0);
    if (!hit.HasHit()) return false;
    point = VnVector4(hit.m_vPoint.x, hit.m_vPoint.y, hit.m_vPoint.z, 0.0f);
    return true;
}
