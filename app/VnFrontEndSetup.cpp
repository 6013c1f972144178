#include "app/VnFrontEndSetup.h"

#include <memory>

#include "app/Halvix_Application.h"
#include "game/ui/menus/VnFrontEnd.h"

std::unique_ptr<VnFrontEnd> VnInstallFrontEnd(Halvix_Application& application)
{
    // The screens reach the game manager, the script host and the application
    // themselves; the application only opens the first menu and steps the front end.
    auto pFrontEnd = std::make_unique<VnFrontEnd>();
    application.SetFrontEnd(pFrontEnd.get());
    // The menus read Escape as their back key and the pause key opens the pause menu in an act: the program
    // itself never ends on Escape (the menus and the pause menu ask first).
    application.SetEscapeQuits(0);
    return pFrontEnd;
}
