// A transform effect whose geometry (its points, edges and colours, or a
// generated mesh) is made when the node starts and freed at a reset and at
// clean-up: the fountain and the tracers. Each kind says how it builds and
// frees; the life cycle around the two is written here once.
#pragma once

#include "core/scene/VnSgTransformNode.h"

class VnSgSfxBuiltNode : public VnSgTransformNode
{
public:
    int OnInit() override
    {
        VnSgTransformNode::OnInit();
        Build();
        return 1;
    }
    int Reset() override
    {
        FreeAll();
        return VnSgTransformNode::Reset();
    }
    void Cleanup() override
    {
        FreeAll();
        VnSgTransformNode::Cleanup();
    }

    // Makes the geometry for the definition's sizes (nothing without a definition).
    virtual void Build() = 0;
    // Lets all of it go; building again starts from nothing.
    virtual void FreeAll() = 0;
};
