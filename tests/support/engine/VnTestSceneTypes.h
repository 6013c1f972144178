// The start of a test whose types sit above the scene: the core's, the platform's and the renderer's (core,
// materials, scene) registered in the program's order, then the test's own, then instantiation.
//
//   ASSERT_GT(VnTestStartSceneTypes(m_app, {VnRegisterRenderDebugDrawTypes}), 0);
#pragma once

#include <initializer_list>
#include <memory>

#include "core/VnCoreTypes.h"
#include "platform/VnPlatformTypes.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "tests/support/engine/VnTestRegistry.h"

// VnTestStartTypes with the scene's registrations before those given; what InstantiateTypes answers.
template <class App>
int VnTestStartSceneTypes(std::unique_ptr<App>& rApp, std::initializer_list<VnTestRegistration> above)
{
    return VnTestStartTypes(rApp, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterRenderCoreTypes,
                                   VnRegisterRenderMaterialsTypes, VnRegisterRenderSceneTypes, [above] {
                                       for (const VnTestRegistration& registration : above) registration();
                                   }});
}
