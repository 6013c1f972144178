// Registration of the materials library's types (one line per type, in the
// engine's order). The program calls it from its one registration list, after
// the renderer core's.
#pragma once

void VnRegisterRenderMaterialsTypes();
