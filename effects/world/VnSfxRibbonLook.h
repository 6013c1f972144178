// How a ribbon effect looks, as the fountain, the tracers and the arc strip
// each store it: the material's name, the strip's thickness and its alpha and
// scale modes. Each effect finds its material in its own way (the fountain
// remembers a miss, the tracers try again, the arc strip asks the managers),
// so the look holds the name and the material held, not the finding.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/object/VnNodeRef.h"

class VnAttribute;
class VnNodeBase;

struct VnSfxRibbonLook
{
    VnString StrMaterialUid;
    float m_fThickness = 1.0f;
    uint32_t m_uiAlphaMode = 0;
    uint32_t m_uiScaleMode = 0;
    VnNodeRef m_material;

    // Stored in this order, by these names.
    void DeclareLook(VnAttribute* pTable);
    // A material definition dropped on the effect becomes its material, and
    // its name the stored one; anything else is refused (false).
    bool AdoptMaterial(VnNodeBase* pNode);
};
