// The input manager's fixture: an application, the scripted machine backend in
// place of the real one, and the input manager it opens (closed and released
// again after each test).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host/input/VnHostScriptedInput.h"
#include "platform/application/VnApplication.h"
#include "platform/input/VnInputManager.h"

class VnInputManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_app = std::make_unique<VnApplication>();
        VnInputManager::SetBackendOverride(&m_input);
    }
    void TearDown() override
    {
        if (m_pManager) m_pManager->Close();
        m_pManager = nullptr;
        m_manager.Release();
        VnInputManager::SetBackendOverride(nullptr);
        m_app.reset(); // drops the update list's count: the manager goes with the application's queue
    }
    VnInputManager& Open()
    {
        m_pManager = new VnInputManager();
        m_manager = m_pManager;
        EXPECT_EQ(m_pManager->Open(), 1);
        return *m_pManager;
    }

    std::unique_ptr<VnApplication> m_app;
    VnHostScriptedInput m_input;
    VnInputManager* m_pManager = nullptr;
    VnTNodeRef<VnInputManager> m_manager; // managers are counted nodes
};
