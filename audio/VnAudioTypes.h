// The audio library's type registration (once per registry).
#pragma once

void VnRegisterAudioTypes();
