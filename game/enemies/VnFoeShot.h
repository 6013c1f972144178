// One laser bolt of a foe (VnFoeShot): a preallocated record bound to a laser
// effect node and the muzzle it leaves from. Fired, it charges at the muzzle
// for 0.125 s while its beam grows in over 0.25 s, then flies at its speed
// either straight (a ray each frame after its first metre, up to its range)
// or homing on a target actor, which it always reaches. At its end it plays a
// hit or a ricochet with an explosion, a fly-by sound once as it passes the
// camera, and leaves the actor it hit for its controller to kill.
//
// A straight shot never tests less than its first metre, so it cannot stop
// inside the foe that fired it; nothing it does reads a non-finite position
// into the scene: a muzzle or target with a broken matrix ends the flight,
// and so does a homing target taken out of the scene (without a hit).
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "physics/VnRayProbe.h"

class VnNodeBase;
class VnSgActorNode;
class VnSgTransformNode;

// The actor has left the scene (unlinked or on its way to deletion).
bool VnFoeIsActorGone(const VnSgActorNode* pActor);
// An enabled sound node's sound played once more by the audio manager at the point, so that one still playing
// is not cut short; false, with nothing played, for no audio node, a switched-off one or no audio manager.
bool VnPlayFoeSoundCopy(VnNodeBase* pSound, const VnVector4& at);

class VnFoeShot
{
public:
    static constexpr float kChargeTime = 0.125f;
    static constexpr float kGrowTime = 0.25f;
    static constexpr float kRange = 50.0f;

    VnFoeShot() = default;
    ~VnFoeShot();
    VnFoeShot(const VnFoeShot&) = delete;
    VnFoeShot& operator=(const VnFoeShot&) = delete;

    // Binds the laser and muzzle nodes; the shot's sounds and explosion are found below the laser.
    void Init(VnNodeBase* pLaser, VnNodeBase* pMuzzle, float fSpeed, uint32_t uiFollowMuzzle);
    // Nothing without a transform laser or while active. The firing frame's time is the bolt's first growth,
    // so its charge counts from the frame it was fired in.
    void Fire(VnSgActorNode* pTarget, float fFrameTime = 0.0f);
    // One frame of the flight (frame time fDt); returns the active flag.
    int Update(float fDt);
    // Idle again with the laser hidden (the controller's reset).
    void Stop();
    // Forgets the nodes (the controller's reset of the shots it made).
    void Unbind();

    bool IsActive() const { return m_bActive != 0; }
    bool IsInFlight() const { return m_bInFlight != 0; }
    VnSgActorNode* GetHitActor() const { return m_pHitActor; }
    VnSgActorNode* GetTarget() const;
    VnNodeBase* GetLaser() const { return m_laser.Get(); }
    VnNodeBase* GetMuzzle() const { return m_muzzle.Get(); }
    bool IsHitCategory2() const { return m_bHitCategory2 != 0; }
    // The laser's local translation (where the bolt is).
    VnVector4 GetPosition() const;

    float m_fAge = 0.0f;
    float m_fSpeed = 20.0f;
    uint32_t m_uiFollowMuzzle = 0;
    float m_fRange = kRange;
    VnVector4 m_vStart{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vDirection{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t m_uiFlyByPlayed = 0;
    // Flights that ended on the world without a hit (for tests and the debug display).
    uint32_t m_uiRicochets = 0;

private:
    // The effect, sound, muzzle and laser nodes let go.
    void ReleaseNodes();
    VnSgTransformNode* Laser() const;
    void Place(const VnVector4& position);
    void GrowIn(float fDt);
    // 0: the flight goes on; 1: it ends on the world; 2: it ends out of range.
    int TestSegment(const VnVector4& position, const VnVector4& step);
    void UpdateStraight(float fDt);
    void UpdateHoming(float fDt);
    void CheckFlyBy();
    void PlayFlyByOnce();
    void End();

    VnNodeRef m_laser;
    VnNodeRef m_muzzle;
    // Counted, so that a target removed from the scene mid-flight is still there to be asked.
    VnNodeRef m_target;
    uint8_t m_bActive = 0;
    uint8_t m_bHitCategory2 = 0;
    uint8_t m_bInFlight = 0;
    VnRayProbe m_probe;
    VnSgActorNode* m_pHitActor = nullptr;
    VnNodeRef m_ricochetSound;
    VnNodeRef m_hitSound;
    VnNodeRef m_flyBySound;
    VnNodeRef m_explosion;
};
