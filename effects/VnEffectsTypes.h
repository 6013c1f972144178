// Registers the effects manager and the effect node types (once per run).
#pragma once

void VnRegisterEffectsTypes();
