// Installs the game's front end into the application: the start-up's menu
// request opens the splash screen and the screens are stepped every frame.
#pragma once

#include <memory>

class Halvix_Application;
class VnFrontEnd;

// The front end lives as long as the returned object; destroy it before the application.
std::unique_ptr<VnFrontEnd> VnInstallFrontEnd(Halvix_Application& application);
