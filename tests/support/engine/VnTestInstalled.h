// A test's provider of a library service interface, installed for as long as this lives and taken out at its end,
// also when a failed ASSERT leaves the test early: a provider left installed after the test's object has gone would
// be called by every later test of the program. Declare it after the provider, so that the provider is taken out
// before it goes; a provider class that installs itself holds it as its last member.
//
//   struct Menus : VnGameScreenServicesStandIn { ... } menus;
//   const VnTestInstalled<VnGameScreenServices> installed(menus);
#pragma once

template <class Interface>
class VnTestInstalled
{
public:
    explicit VnTestInstalled(Interface& rProvider) : m_rProvider(rProvider) { Interface::Set(&rProvider); }
    ~VnTestInstalled() { Interface::Remove(&m_rProvider); }
    VnTestInstalled(const VnTestInstalled&) = delete;
    VnTestInstalled& operator=(const VnTestInstalled&) = delete;

private:
    Interface& m_rProvider;
};
