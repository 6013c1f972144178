// Connects the engine's seams (core/seams/VnSeams.h) before the application runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CollisionQuery;
class VnVector4;
struct VnROSRayResult;

class VnApplication;

void VnInstallSeams(VnApplication& application);

// After start-up: every seam of the registry and every library service interface
// against the seam table. A seam whose provider is built but not installed, one
// the table does not know (or knows wrongly) and a table row without its seam
// are each one problem text; empty when all is well.
std::vector<std::string> VnCheckSeams();

// The overlay's physics ray in a collision world: the nearest one-sided hit over
// every surface, with the hit triangle's corners in world space and the hit
// body's attached node.
bool VnOverlayCastWorldRay(CollisionQuery& world, const VnVector4& from, const VnVector4& delta,
                           uint32_t uiCategoryMask, VnROSRayResult& out);
