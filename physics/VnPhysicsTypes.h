// Registration of the physics library's types.
#pragma once

void VnRegisterPhysicsTypes();
