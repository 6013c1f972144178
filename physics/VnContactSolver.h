// The sequential-impulse contact solver: accumulated, clamped normal
// impulses with Baumgarte position correction and restitution, and two
// friction directions per contact inside a Coulomb cone.
#pragma once

class VnContactManifold;

class VnContactSolver
{
public:
    virtual ~VnContactSolver() = default;
    // The narrow phase measures depths at the transforms the step predicts;
    // the bias has to push out what overlaps now. Each point's depth becomes
    // its depth at the step's start (less the approach over the step); a
    // point still apart then is speculative. Without this a body at rest
    // hovers about g x dt x dt above the ground and a falling one turns back
    // before it lands.
    void MeasureAtStepStart(VnContactManifold& manifold, float fDt);
    virtual void PrepareManifold(VnContactManifold& manifold, float fDt);
    virtual void SolveNormal(VnContactManifold& manifold, float fDt);
    virtual void SolveFriction(VnContactManifold& manifold, float fDt);
};
