#include "particles/buffered/imported/VnMayaParticleNodes.h"
void VnRegisterMayaParticleTypes() {}
