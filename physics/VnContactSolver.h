// The sequential-impulse contact solver: accumulated, clamped normal
// impulses with Baumgarte position correction and restitution, and two
// friction directions per contact inside a Coulomb cone.
#pragma once

class VnContactManifold;

class VnContactSolver
{
public:
    virtual ~VnContactSolver() = default;
    virtual void PrepareManifold(VnContactManifold& manifold, float fDt);
    virtual void SolveNormal(VnContactManifold& manifold, float fDt);
    virtual void SolveFriction(VnContactManifold& manifold, float fDt);
};
