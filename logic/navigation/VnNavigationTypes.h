// The navigation types' registration (once per registry). Kept apart from the
// rest of the level logic so that the managers' handler order stays as the
// program lists its libraries.
#pragma once

void VnRegisterNavigationTypes();
