// A test's stand-in for every screen interface the game rules call up through (a class derived from
// VnGameScreenStandIns), each installed for as long as this lives and taken out at its end, as VnTestInstalled
// does for one interface.
//
//   struct Screens : VnGameScreenStandIns { ... } screens;
//   const VnTestInstalledScreens<Screens> installed(screens);
#pragma once

#include "game/rules/VnGameScreenServices.h"

// Every screen interface, for a test's provider that answers them all itself (one that notes the calls and hands
// them on to the front end).
class VnTestEveryGameScreen : public VnGameScreenServices,
                              public VnGameOverlayScreen,
                              public VnGameNotices,
                              public VnGameScreenManagers,
                              public VnGameCollectionsScreen
{};

template <class Screens>
class VnTestInstalledScreens
{
public:
    explicit VnTestInstalledScreens(Screens& rScreens) : m_rScreens(rScreens) { VnInstallGameScreens(rScreens); }
    ~VnTestInstalledScreens() { VnRemoveGameScreens(m_rScreens); }
    VnTestInstalledScreens(const VnTestInstalledScreens&) = delete;
    VnTestInstalledScreens& operator=(const VnTestInstalledScreens&) = delete;

private:
    Screens& m_rScreens;
};
