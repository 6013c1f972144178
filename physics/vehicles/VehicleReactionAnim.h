// A reaction slot bound to an authored animation: an instance of the
// reaction's definition under the car's visual, whose first child is the
// animation stream that plays it and whose next child is the transform that
// follows the rig channel the reaction moves. The car turns about a pivot by
// how far that transform has left its rest point.
#pragma once

#include <cstdint>

#include "anim/VnAnimStreamNodes.h"
#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgNode.h"
#include "physics/vehicles/VehicleActorBody.h"

class VnDefNode;

class VehicleReactionAnim : public VehicleReactionPlayer
{
public:
    ~VehicleReactionAnim() override;

    // Builds the slot below the attached node (see VehicleActorBody::SetReactionAnim);
    // false when the definition's instance has no stream, so the slot never plays.
    bool Bind(VnSgNode* pAttached, VnDefNode* pDefinition);

    bool IsPlaying() const override;
    void Start(bool bLoop) override;
    void Stop() override;
    void EndLoop() override;
    float GetElapsed() const override;
    float GetDuration() const override;
    float GetSpeed() const override;
    void SetSpeed(float fSpeed) override;

    // The offset that turns the visual about the pivot by the root's motion
    // from its rest point; false (out untouched) without a stream and a root.
    bool GetOffset(VnMatrix44& out) const;

    VnTNodeRef<VnSgNode> m_Instance;
    VnTNodeRef<VnSgAnimStreamNode> m_Stream;
    VnTNodeRef<VnSgNode> m_Root;
    VnVector4 m_vPivot{0, 0, 0, 0};
    VnVector4 m_vRestPoint{0, 0, 0, 0};
};
