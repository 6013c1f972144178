// The type registry a test or benchmark fills for itself: Begin empties it and
// puts the frame buffer indices back, End releases what the application made
// from it (after the delete queue has run dry) and empties it again.
//
//   VnTestRegistryBegin();       // SetUp, before the application and the types
//   VnTestRegistryEnd(m_pApp);   // TearDown, before the application goes
//
// Most tests start the same way, which VnTestStartTypes writes once: Begin, a
// new application, the registrations in the order given, then instantiation.
//
//   ASSERT_GT(VnTestStartTypes(m_app, {VnRegisterCoreTypes, VnRegisterPlatformTypes}), 0);
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>

class VnApplicationBase;
class VnTypeRecord;

void VnTestRegistryBegin();
void VnTestRegistryEnd(VnApplicationBase* pApp);

// One library's (or a test's own) registration of types.
using VnTestRegistration = std::function<void()>;

// Runs the registrations in order, then the application's instantiation of
// every type; what InstantiateTypes answers.
int VnTestRegisterAndInstantiate(VnApplicationBase& rApp, std::initializer_list<VnTestRegistration> registrations);

// Begin, a new App in rApp, the registrations, instantiation; what
// InstantiateTypes answers (above 0 when a manager was made).
template <class App>
int VnTestStartTypes(std::unique_ptr<App>& rApp, std::initializer_list<VnTestRegistration> registrations)
{
    VnTestRegistryBegin();
    rApp = std::make_unique<App>();
    return VnTestRegisterAndInstantiate(*rApp, registrations);
}

// Types registered for a test that needs their records and no application
// (a node recognised by its type record): Begin and the registrations in
// order; the registry is emptied again when this goes.
class VnTestRegisteredTypes
{
public:
    explicit VnTestRegisteredTypes(std::initializer_list<VnTestRegistration> registrations);
    ~VnTestRegisteredTypes();
    VnTestRegisteredTypes(const VnTestRegisteredTypes&) = delete;
    VnTestRegisteredTypes& operator=(const VnTestRegisteredTypes&) = delete;
};

// The same for an application the test holds by a plain pointer (and deletes itself).
template <class App>
int VnTestStartTypes(App*& rpApp, std::initializer_list<VnTestRegistration> registrations)
{
    VnTestRegistryBegin();
    rpApp = new App();
    return VnTestRegisterAndInstantiate(*rpApp, registrations);
}

// A row of a table of registered kinds: the kind's record, the four letters its files name it by, its parent's record.
struct VnTestKindRow
{
    VnTypeRecord* pRecord;
    const char* pcId;
    VnTypeRecord* pParent;
};

// Each kind of the table is registered (its record is there, fatally) under its letters, below its parent.
void VnTestExpectKinds(std::span<const VnTestKindRow> rows);
