// A plain transform node standing at a point of the world in both frame
// buffers: a goal to walk to, a spot to look at, a target to aim at.
#pragma once

#include <cstdint>

#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgTransformNode.h"

inline VnTNodeRef<VnSgTransformNode> VnTestPointNode(float x, float y, float z)
{
    VnTNodeRef<VnSgTransformNode> p(new VnSgTransformNode());
    for (uint32_t b = 0; b < 2; ++b) p->GetWorldMatrixForWrite(b).SetTranslation(x, y, z);
    return p;
}
