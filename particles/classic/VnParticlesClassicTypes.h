// The classic particle family's type registration (one line per class) and
// its kind renderers' prototypes, each at the kind index its class names.
#pragma once

void VnRegisterParticlesClassicTypes();
