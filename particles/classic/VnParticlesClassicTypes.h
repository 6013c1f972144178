// The classic particle family's type registration (one line per class), its
// kind renderers' prototypes, each at the kind index its class names, and the
// emitter's menu of particle definitions.
//
// Adding a kind: its own .h/.cpp (the definition node, the instance node, whose
// kKind is the next free index, and the renderer, whose kKind is the node's),
// then its lines in VnParticlesClassicTypes.cpp: the two node types, the
// renderer's registration and its row in the emitter's menu.
#pragma once

#include <span>

void VnRegisterParticlesClassicTypes();

struct VnParticleDefMenuRow
{
    const char* pcLabel;
    const char* pcClassId;
};
// The emitter's "Add ... Particle Def" items, in menu order.
std::span<const VnParticleDefMenuRow> VnParticleDefMenu();
