// A physics manager of the test's own, the one VnPhysicsManager::ms_pInstance
// names while it lives. At its end the manager named before is named again,
// also when the test stops at a fatal failure, so that no later test of the
// process finds a manager that has gone. The bodies are the test's: it takes
// them out (RemoveAllBodies) before they go.
#pragma once

#include "physics/VnPhysicsManager.h"

class VnTestOwnPhysics
{
public:
    VnTestOwnPhysics() : m_pSaved(VnPhysicsManager::ms_pInstance) { VnPhysicsManager::ms_pInstance = &m_manager; }
    ~VnTestOwnPhysics() { VnPhysicsManager::ms_pInstance = m_pSaved; }
    VnTestOwnPhysics(const VnTestOwnPhysics&) = delete;
    VnTestOwnPhysics& operator=(const VnTestOwnPhysics&) = delete;

    VnPhysicsManager& Manager() { return m_manager; }

private:
    VnManagerBase* m_pSaved;
    VnPhysicsManager m_manager;
};
