// The UI-tool runtime's manager and its one scene-graph node. The node is the
// runtime's clock: once a frame it advances the loaded UI at a fixed step.
// It also owns the package requests of the game's screens: each package path
// is loaded once on the file loader thread, in the application's language,
// and kept while anyone still uses it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TolvarTool/Siff/CustomTexture.h"
#include "TolvarTool/Siff/ToolRenderer.h"
#include "core/memory/VnSpinLock.h"
#include "core/object/VnManagerBase.h"
#include "core/scene/VnSgNode.h"
#include "platform/files/VnFileManagerBase.h"

class SiffPackage;

constexpr int32_t VN_TOLVAR_TOOL_MANAGER_PRIORITY = -920;
constexpr uint32_t VN_TOLVAR_OFFSCREEN_WINDOW_FLAG = 0x20000u; // windows without post effects and overlays
constexpr int32_t VN_TOLVAR_NODE_RENDER_LIST = 16;             // RenderList_ToProjShadowTex4
constexpr uint32_t VN_TOLVAR_TOOL_JOB_FLAGS = 0x5000000u;      // the loader's first priority list

// The language suffix of an application language index (entry 0 outside 0..15).
const char* TolvarLanguageSuffix(uint32_t uiLanguage);

// One requested package path. The loader thread fills the package; the main
// thread installs it and only then publishes the loaded word.
class TolvarToolFileJob
{
public:
    explicit TolvarToolFileJob(const char* pcPath);
    ~TolvarToolFileJob();

    bool IsLoaded() const { return m_uiLoaded.load(std::memory_order_acquire) != 0; }
    int32_t GetUseCount() const { return m_iUseCount; }
    uint32_t GetNameHash() const { return m_uiNameHash; }
    const std::string& GetName() const { return m_name; }
    SiffPackage* GetPackage() const { return IsLoaded() ? m_package.get() : nullptr; }

    // Loader thread: reads and checks the package files.
    void Run(uint32_t uiLanguage);
    // Main thread: registers the package under the package lock, then sets loaded.
    void Install();
    // Main thread, as the program ends after the renderer has gone: sets loaded without registering the package
    // (its texture pages could not be made); it is only released.
    void EndWithoutInstalling() { m_uiLoaded.store(1, std::memory_order_release); }
    // Main thread: unregisters and frees the package under the package lock.
    void ReleasePackage();

private:
    friend class VnTolvarToolNode;
    std::atomic<uint32_t> m_uiLoaded{0};
    int32_t m_iUseCount = 1;
    uint32_t m_uiNameHash = 0;
    std::unique_ptr<SiffPackage> m_package;
    std::string m_name; // the whole path without extension
};

class VnTolvarToolNode : public VnSgNode
{
    VN_DECLARE_TYPE(VnTolvarToolNode)

public:
    VnTolvarToolNode();
    ~VnTolvarToolNode() override;

    // The job of a package path (never null); the caller polls IsLoaded. A job given back and still waiting
    // release is taken back rather than loaded a second time.
    TolvarToolFileJob* LoadPackage(const char* pcPath);
    // Gives back one request; the package goes with the last one.
    void ReleasePackage(TolvarToolFileJob* pJob);

    // Finished jobs leave; the fixed steps of this frame run.
    void Update() override;
    void Render() override;
    uint32_t GetState() const { return m_uiState; }

    // Advances by dt seconds (clamped to 0.1 s); answers the fixed steps run.
    uint32_t Advance(float fDeltaSeconds);
    // The fixed step, chosen from a display-rate mode (1: 59.94 Hz, 2: 50 Hz, 3: 30 Hz, else 60 Hz).
    static float StepForRateMode(uint32_t uiMode);
    // The display-rate mode of a refresh rate in whole hertz: 59 (59.94 Hz) 1, 50 2, 30 3, any other 0 (60 Hz).
    static uint32_t RateModeForHertz(uint32_t uiHertz);
    void SetRateMode(uint32_t uiMode) { m_fStep = StepForRateMode(uiMode); }

    const std::vector<TolvarToolFileJob*>& GetJobs() const { return m_aJobs; }
    size_t GetPendingReleaseCount() const { return m_aPendingRelease.size(); }
    float GetAccumulator() const { return m_fAccumulator; }
    uint32_t GetStepCount() const { return m_uiSteps; }
    void SetEnabled(bool b) { m_uiEnabled = b ? 1 : 0; }

    static VnTolvarToolNode* GetInstance() { return ms_pNode; }

private:
    void Queue(TolvarToolFileJob* pJob);
    std::vector<TolvarToolFileJob*> m_aJobs;
    // Jobs given back before their load finished: freed once it has, unless asked for again first.
    std::vector<TolvarToolFileJob*> m_aPendingRelease;
    float m_fAccumulator = 0.0f;
    float m_fStep = 0.0f; // chosen at the first update
    uint32_t m_uiEnabled = 1;
    uint32_t m_uiState = 0;
    uint32_t m_uiSteps = 0;
    static inline VnTolvarToolNode* ms_pNode = nullptr;
};

class VnTolvarToolManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnTolvarToolManager)

public:
    VnTolvarToolManager();
    ~VnTolvarToolManager() override;
    inline static VnManagerBase* ms_pInstance = nullptr;

    // Makes the node and hangs it under "OverlayScene" when that exists.
    int OnInit() override;
    // Unlinks the node and drops it.
    void Cleanup() override;

    CustomTextureTable& GetCustomTextureTable() { return TolvarGlobalCustomTextures(); }
    ToolRenderer& GetRenderer() { return TolvarToolRenderer(); }
    VnTolvarToolNode* GetNode() const { return static_cast<VnTolvarToolNode*>(m_node.Get()); }

private:
    VnNodeRef m_node;
};

// The package lock: every install and release of a package runs under it.
VnSpinLockWord& TolvarPackageLockWord();
