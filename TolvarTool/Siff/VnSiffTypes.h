// The UI-tool runtime's type registration.
#pragma once

void VnRegisterSiffTypes();
