// The classic particle family's type registration (one line per class) and
// its kind renderers' prototypes, in kind order.
#pragma once

void VnRegisterParticlesClassicTypes();
