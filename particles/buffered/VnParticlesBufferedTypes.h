// Registers the buffered particle family's types, in the engine's order.
#pragma once

void VnRegisterParticlesBufferedTypes();
