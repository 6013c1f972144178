// The global filter colour and intensity: the colour filter writes them every
// frame, and the entity renderer applies them to every lit object as one more
// colour multiply (the colour) and add (the intensity) after the material's and
// the node's own. The defaults leave every colour as it is.
#pragma once

#include "core/maths/VnVector4.h"

struct VnRenderFilterColours
{
    VnVector4 m_vColour{1.0f, 1.0f, 1.0f, 1.0f};
    VnVector4 m_vIntensity{0.0f, 0.0f, 0.0f, 0.0f};
};

inline VnRenderFilterColours& VnGetRenderFilterColours()
{
    static VnRenderFilterColours s_colours;
    return s_colours;
}
