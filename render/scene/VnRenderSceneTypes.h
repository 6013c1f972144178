// The scene renderer's type registration.
#pragma once

void VnRegisterRenderSceneTypes();

// The decoders of the stored mesh and entity-header images, for the node-file loader.
void VnRegisterRenderSceneImageDecoders();
// The decoders of the locator, placeholder, visibility-set and light-template
// headers and of the visibility-set cells.
void VnRegisterSceneHeaderDecoders();
