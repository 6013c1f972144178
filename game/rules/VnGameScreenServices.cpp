#include "game/rules/VnGameScreenServices.h"

VN_LIBRARY_SERVICE_DEFINE_WITH_STAND_IN(VnGameScreenServices, VnGameScreenServicesStandIn);
VN_LIBRARY_SERVICE_DEFINE_WITH_STAND_IN(VnGameOverlayScreen, VnGameOverlayScreenStandIn);
VN_LIBRARY_SERVICE_DEFINE_WITH_STAND_IN(VnGameNotices, VnGameNoticesStandIn);
VN_LIBRARY_SERVICE_DEFINE_WITH_STAND_IN(VnGameScreenManagers, VnGameScreenManagersStandIn);
VN_LIBRARY_SERVICE_DEFINE_WITH_STAND_IN(VnGameCollectionsScreen, VnGameCollectionsScreenStandIn);

VnGameScreenProviders VnInstallGameScreens(const VnGameScreenProviders& p)
{
    VnGameScreenProviders previous;
    previous.pMenus = VnGameScreenServices::Set(p.pMenus);
    previous.pOverlay = VnGameOverlayScreen::Set(p.pOverlay);
    previous.pNotices = VnGameNotices::Set(p.pNotices);
    previous.pManagers = VnGameScreenManagers::Set(p.pManagers);
    previous.pCollections = VnGameCollectionsScreen::Set(p.pCollections);
    return previous;
}

void VnAddGameScreenServices()
{
    VN_LIBRARY_SERVICE_ADD(VnGameScreenServices);
    VN_LIBRARY_SERVICE_ADD(VnGameOverlayScreen);
    VN_LIBRARY_SERVICE_ADD(VnGameNotices);
    VN_LIBRARY_SERVICE_ADD(VnGameScreenManagers);
    VN_LIBRARY_SERVICE_ADD(VnGameCollectionsScreen);
}
