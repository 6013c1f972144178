// A particle shape fed by an emitter, both made by hand from their definitions: an omni emitter of the given rate
// and a shape of the given capacity whose particles live the given seconds.
#pragma once

#include <cstdint>

#include "core/object/VnNodeRef.h"
#include "particles/buffered/imported/VnMayaParticleNodes.h"

struct HandSystem
{
    VnTNodeRef<VnDefMayaEmitterNode> emitterDef{new VnDefMayaEmitterNode()};
    VnTNodeRef<VnDefMayaParticleNode> shapeDef{new VnDefMayaParticleNode()};
    VnTNodeRef<VnSgMayaEmitterNode> emitter;
    VnTNodeRef<VnSgMayaParticleNode> shape;

    HandSystem(float fRate, uint32_t uiCapacity, float fLife = 100.0f)
    {
        emitterDef->rate = fRate;
        emitterDef->m_uiKind = VN_MAYA_EMIT_OMNI;
        shapeDef->m_uiCapacity = uiCapacity;
        shapeDef->m_fLifeMin = shapeDef->m_fLifeMax = fLife;
        VnTNodeRef<VnSgNode> out;
        emitterDef->CreateInstance(out, 0, "E", nullptr, 0);
        emitter = dynamic_cast<VnSgMayaEmitterNode*>(out.Get());
        emitter->OnInit();
        shapeDef->CreateInstance(out, 0, "S", nullptr, 0);
        shape = dynamic_cast<VnSgMayaParticleNode*>(out.Get());
        shape->OnInit();
        shape->m_pEmitter = emitter.Get();
    }
};
