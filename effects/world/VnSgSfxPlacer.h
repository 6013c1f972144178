// The placer: moves another transform node of the scene (named by
// NodeToPlace) to the local translation of one of its own children, picked at
// random, when triggered and, with a Delay of 0 or more, each time its timer
// runs out. It draws nothing.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnSgNode.h"
#include "effects/VnSfxIcon.h"

class VnSgSfxPlacer;

class VnDefSfxPlacer : public VnSfxIconOnlyOf<VnDefSfxPlacer, VnDefInstanceOf<VnSgSfxPlacer, VnDefNode>>
{
    VN_DECLARE_TYPE(VnDefSfxPlacer)
};

class VnSgSfxPlacer : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgSfxPlacer)

public:
    ~VnSgSfxPlacer() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override;
    int Reset() override;
    int Trigger() override;
    void Update() override;

    // A name that finds no transform node keeps the target as it was.
    void ResolveTarget();
    // The target to a random child's local translation (its rotation and scale kept).
    void Place();
    // The next delay: Delay plus up to 0.999 of DelayRandom.
    float NextDelay() const;

    VnString NodeToPlace;
    float InitialDelay = 0.0f;
    float Delay = 0.0f;
    float DelayRandom = 0.0f;
    float m_fTimer = 0.0f;
    VnNodeRef m_target;
};
