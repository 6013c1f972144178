// Connects the engine's seams (core/seams/VnSeams.h) before the application runs.
#pragma once

#include <cstdint>

class CollisionQuery;
class VnVector4;
struct VnROSRayResult;

class VnApplication;

void VnInstallSeams(VnApplication& application);

// The overlay's physics ray in a collision world: the nearest one-sided hit over
// every surface, with the hit triangle's corners in world space and the hit
// body's attached node.
bool VnOverlayCastWorldRay(CollisionQuery& world, const VnVector4& from, const VnVector4& delta,
                           uint32_t uiCategoryMask, VnROSRayResult& out);
