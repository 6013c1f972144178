// The conventions every part of the actor shares: the limits below which a
// vector is too short to normalise, the angle factors, the game clock's pause
// and frame step, a node as the transform node it may be, and the world matrix
// of a node as the actor reads it (the current frame buffer).
#pragma once

#include "core/maths/VnMatrix44.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"

namespace vn_actor
{
// Squared lengths below this are no direction.
constexpr float kSmallSq = 1.4210855e-14f;
// Lengths at most this are not normalised.
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kPi = 3.14159265f;

// The game clock is paused (without a clock manager it is not).
bool ClockPaused();
// This frame's step in seconds: 0 for a step that is not a finite positive number.
float FrameSeconds();

// The node as a transform node; null for null and for a scene node without a transform.
inline VnSgTransformNode* TransformOf(VnNodeBase* pNode)
{
    auto* pSg = VnNodeAs<VnSgNode>(pNode);
    return pSg ? pSg->AsTransformNode() : nullptr;
}

// The node's world matrix of the current frame buffer; the identity for a node without a transform.
inline VnMatrix44 WorldOf(VnNodeBase* pNode)
{
    VnSgTransformNode* pTransform = TransformOf(pNode);
    return pTransform ? pTransform->GetWorldMatrix(VnApplicationBase::GetRenderIndex()) : VnMatrix44::MakeIdentity();
}
} // namespace vn_actor
