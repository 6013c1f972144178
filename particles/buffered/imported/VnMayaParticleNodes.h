#pragma once
void VnRegisterMayaParticleTypes();
