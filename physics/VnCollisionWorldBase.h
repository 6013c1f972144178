// The collision world's membership: the broad phase every object's proxy
// lives in and the contact manifolds between its objects.
#pragma once

#include <cstdint>

#include "physics/VnContactManifold.h"
#include "physics/VnSweepAndPrune.h"

class VnCollisionObject;

class CollisionQuery
{
public:
    explicit CollisionQuery(VnOverlapCallback* pCallback = nullptr);
    virtual ~CollisionQuery();
    CollisionQuery(const CollisionQuery&) = delete;
    CollisionQuery& operator=(const CollisionQuery&) = delete;

    // Sets the object's world and, while its in-broad-phase bit is set, gives
    // it a proxy at its shape's box.
    virtual void AddObject(VnCollisionObject* pObject);
    // Removes the proxy and every contact pair of the object.
    virtual void RemoveObject(VnCollisionObject* pObject);

    SweepAndPrune& GetBroadphase() { return m_Broadphase; }
    ContactManifoldCache& GetManifolds() { return m_Manifolds; }

protected:
    SweepAndPrune m_Broadphase;
    ContactManifoldCache m_Manifolds;
};
