// Installs the game's front end into the application: the start-up's menu
// request opens the splash screen, the screens are stepped every frame, and
// the screens' needs (the front end's workspace and script node, profiles,
// quitting, starting an act, the download page) are met by the application.
#pragma once

#include <memory>

class Halvix_Application;
class VnFrontEnd;

// The front end lives as long as the returned object; destroy it before the application.
std::unique_ptr<VnFrontEnd> VnInstallFrontEnd(Halvix_Application& application);
