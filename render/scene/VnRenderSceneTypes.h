// The scene renderer's type registration.
#pragma once

void VnRegisterRenderSceneTypes();
