// Halvix_Application: the game's application class. For now it gives the game's
// display defaults and title; the game's settings, switches and managers hook
// in through the overrides as they come.
#pragma once

#include "core/containers/VnString.h"
#include "platform/application/VnApplication.h"

// The game's title: the window caption and the application's name.
inline constexpr const char* VN_GAME_TITLE = "Corvane";

class Halvix_Application : public VnApplication
{
public:
    Halvix_Application();
    ~Halvix_Application() override;

    // slot 40: the game's per-frame hook: takes the start-up workspace once it is loaded
    void Update() override;
    // slot 150: the game's start-up: queues the start-up workspace; answers 1 so the program runs
    int OnStartUp() override;
    // slot 151
    int OnShutDown() override;
    // slot 167: the engine's settle period, and the game's held nodes are let go
    void ResetGameWords() override;
    // slot 164, 165
    VnNodeRef GetGameNode() override { return m_gameNode; }
    void SetGameNode(VnNodeRef node) override { m_gameNode = std::move(node); }

    // The workspace the program opens at start-up (the prototype act).
    static constexpr const char* START_WORKSPACE = "Data/Prototype/Workspace/Episode0_Act1.vvw";
    VnNodeBase* GetStartWorkspace() const { return m_startWorkspace.Get(); }
    // True once the start-up workspace has been taken (loaded or failed).
    bool IsStartDone() const { return m_bStartDone; }
    // True when the start-up workspace could not be loaded: the program has nothing to show.
    bool HasStartFailed() const { return m_bStartFailed; }
    // The program ends (asks to close) when its start-up loads nothing; tests that go on without it do not.
    void SetQuitWhenStartFails(bool bQuit) { m_bQuitWhenStartFails = bQuit; }

    // What the start-up found in the default window's scenes.
    struct SceneSummary
    {
        uint32_t m_uiScenes = 0;
        uint32_t m_uiMeshes = 0;
        uint32_t m_uiLights = 0;
        uint32_t m_uiCameras = 0;
        VnString m_cameraName; // the camera the default window looks through
    };
    const SceneSummary& GetSceneSummary() const { return m_summary; }
    // The default window looks through the first camera of its scenes; the
    // summary counts what they hold. Runs when the start-up workspace is in.
    void SetUpStartScene();

private:
    SceneSummary m_summary;
    bool m_bStartDone = false;
    bool m_bStartFailed = false;
    bool m_bQuitWhenStartFails = false;
    VnNodeRef m_gameNode;
    VnNodeRef m_secondNode;
    VnNodeRef m_startRequest;   // the queued load, until it is done
    VnNodeRef m_startWorkspace; // the loaded workspace
};
