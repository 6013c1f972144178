// The program's end of the portal walk: view commands become passes of the
// window being drawn (a pass through a door clears the stencil and draws only
// where the stencil was marked), and a door's outline is marked in the
// stencil by a quad of the primitive batches drawn with the portal-punch
// material before the sky.
#pragma once

#include "render/scene/visibility/VnPortal.h"

class VnPortalWindowSink : public VnPortalViewSink
{
public:
    void QueueViewCommand(VnSgWindowNode* pWindow, VnSgCameraNode* pCamera, uint32_t uiClear, uint32_t uiColour,
                          float fDepth, uint32_t uiStencil, uint32_t uiPortal) override;
    void DrawPortalPunch(const VnPortal& portal) override;
};

// The sink the program installs for its whole run.
VnPortalWindowSink& VnGetPortalWindowSink();
