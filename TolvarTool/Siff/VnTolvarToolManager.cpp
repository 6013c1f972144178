#include "TolvarTool/Siff/VnTolvarToolManager.h"

#include <algorithm>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/SiffPackage.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "core/log/VnLog.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnMaterialLinks.h"
#include "render/materials/VnTextureDevice.h"

VnSpinLockWord& TolvarPackageLockWord()
{
    static VnSpinLockWord word{0};
    return word;
}

const char* TolvarLanguageSuffix(uint32_t uiLanguage)
{
    static const char* const s_apSuffix[16] = {"_EN", "_JP", "_FR", "_SP", "_GE", "_IT", "_EN", "_EN",
                                               "_EN", "_EN", "_EN", "_EN", "_EN", "_EN", "_EN", "_EN"};
    return s_apSuffix[uiLanguage < 16 ? uiLanguage : 0];
}

// ---------------------------------------------------------------------------
// Jobs

TolvarToolFileJob::TolvarToolFileJob(const char* pcPath) : m_name(pcPath ? pcPath : "")
{
    m_uiNameHash = TolvarHash(m_name.c_str());
}

TolvarToolFileJob::~TolvarToolFileJob() = default;

void TolvarToolFileJob::Run(uint32_t uiLanguage)
{
    m_package = SiffPackageLoader::BeginLoad(m_name.c_str(), TolvarLanguageSuffix(uiLanguage));
    SiffPackageLoader::Prepare(*m_package);
}

void TolvarToolFileJob::Install()
{
    {
        VnSpinLockGuard lock(TolvarPackageLockWord());
        SiffPackageLoader::Install(m_package.get());
    }
    m_uiLoaded.store(1, std::memory_order_release);
}

void TolvarToolFileJob::ReleasePackage()
{
    if (!m_package) return;
    VnSpinLockGuard lock(TolvarPackageLockWord());
    SiffPackageLoader::Release(m_package);
}

namespace
{
uint32_t CurrentLanguage()
{
    VnApplication* pApp = VnGetPlatformApplication();
    return pApp ? pApp->GetLanguage() : 0;
}

// The installation, left by the loader thread for the main thread: texture
// pages are made and scenes registered only there.
class InstallStep : public VnMainThreadStep
{
public:
    explicit InstallStep(TolvarToolFileJob* pJob) : m_pJob(pJob) {}
    void Run() override
    {
        // The file manager closes after the renderer and ends the loads still decoded: a package quitting left in
        // flight (in the splash, say) finds no device any more.
        if (VnTextureDeviceBinding::GetDevice())
            m_pJob->Install();
        else
            m_pJob->EndWithoutInstalling();
    }

private:
    TolvarToolFileJob* m_pJob;
};

// What the file manager runs on its loader thread; it goes once it has run.
class LoaderRun : public VnUserAsyncFileJob
{
public:
    LoaderRun(TolvarToolFileJob* pJob, VnFileManagerBase* pFiles, uint32_t uiLanguage)
        : m_pJob(pJob), m_pFiles(pFiles), m_uiLanguage(uiLanguage)
    {}
    void Run() override
    {
        m_pJob->Run(m_uiLanguage);
        m_pFiles->QueueMainThreadStep(std::make_unique<InstallStep>(m_pJob));
        delete this;
    }

private:
    TolvarToolFileJob* m_pJob;
    VnFileManagerBase* m_pFiles;
    uint32_t m_uiLanguage;
};
} // namespace

// ---------------------------------------------------------------------------
// Node

VnTolvarToolNode::VnTolvarToolNode()
{
    m_aJobs.reserve(16);
    ms_pNode = this;
    SiffChunkRegistry::AddHandler<ST_CustomTextureLoader>(SiffTag("PTEX"));
}

VnTolvarToolNode::~VnTolvarToolNode()
{
    // A job still loading cannot be taken back from the loader, whose install
    // step still holds it: such a job is left alive (with its package) rather
    // than freed under the loader.
    for (TolvarToolFileJob* pJob : m_aJobs) {
        if (!pJob->IsLoaded()) continue;
        pJob->ReleasePackage();
        delete pJob;
    }
    for (TolvarToolFileJob* pJob : m_aPendingRelease) {
        if (!pJob->IsLoaded()) continue;
        pJob->ReleasePackage();
        delete pJob;
    }
    if (ms_pNode == this) ms_pNode = nullptr;
}

void VnTolvarToolNode::Queue(TolvarToolFileJob* pJob)
{
    VnFileManagerBase* pFiles = SiffFileManager();
    if (pFiles && pFiles->IsLoaderRunning()) {
        VnNodeRef request;
        pFiles->QueueUserJob(request, new LoaderRun(pJob, pFiles, CurrentLanguage()), "HalvixTolvarToolNode",
                             VN_TOLVAR_TOOL_JOB_FLAGS);
        return;
    }
    // No loader thread: the package loads at once.
    pJob->Run(CurrentLanguage());
    pJob->Install();
}

TolvarToolFileJob* VnTolvarToolNode::LoadPackage(const char* pcPath)
{
    const char* pcName = pcPath ? pcPath : "";
    const uint32_t uiHash = TolvarHash(pcName);
    const auto isPath = [&](const TolvarToolFileJob* pJob) {
        return pJob->m_uiNameHash == uiHash && strcasecmp(pJob->m_name.c_str(), pcName) == 0;
    };
    for (TolvarToolFileJob* pJob : m_aJobs)
        if (isPath(pJob)) {
            ++pJob->m_iUseCount;
            return pJob;
        }
    // A path given back before its release finished (an act asking for its screens again before they came in) takes
    // its job back: a second job of the path could install in the same pass, where a scene id keeps its first
    // registration, and the old job's release would then remove the scenes of the package in use.
    auto pending = std::find_if(m_aPendingRelease.begin(), m_aPendingRelease.end(), isPath);
    if (pending != m_aPendingRelease.end()) {
        TolvarToolFileJob* pJob = *pending;
        *pending = m_aPendingRelease.back();
        m_aPendingRelease.pop_back();
        pJob->m_iUseCount = 1;
        m_aJobs.push_back(pJob);
        return pJob;
    }
    auto* pJob = new TolvarToolFileJob(pcName);
    m_aJobs.push_back(pJob);
    Queue(pJob);
    return pJob;
}

void VnTolvarToolNode::ReleasePackage(TolvarToolFileJob* pJob)
{
    if (!pJob) return;
    if (pJob->m_iUseCount > 0) --pJob->m_iUseCount;
    if (pJob->m_iUseCount > 0) return;
    auto it = std::find(m_aJobs.begin(), m_aJobs.end(), pJob);
    if (it == m_aJobs.end()) return; // already given back
    *it = m_aJobs.back();
    m_aJobs.pop_back();
    if (pJob->IsLoaded()) {
        pJob->ReleasePackage();
        delete pJob;
    } else {
        // Its package is released and the job freed once the load finishes.
        m_aPendingRelease.push_back(pJob);
    }
}

uint32_t VnTolvarToolNode::RateModeForHertz(uint32_t uiHertz)
{
    return uiHertz == 59 ? 1u : uiHertz == 50 ? 2u : uiHertz == 30 ? 3u : 0u;
}

float VnTolvarToolNode::StepForRateMode(uint32_t uiMode)
{
    switch (uiMode) {
    case 1:
        return 0.016683351f;
    case 2:
        return 0.02f;
    case 3:
        return 0.033333335f;
    default:
        return 0.016666668f;
    }
}

uint32_t VnTolvarToolNode::Advance(float fDeltaSeconds)
{
    // Chosen once, at the first step, from the display's refresh rate.
    if (m_fStep <= 0.0f) {
        VnApplication* pApp = VnGetPlatformApplication();
        m_fStep = StepForRateMode(pApp ? RateModeForHertz(pApp->GetDisplaySettings()->m_uiRate) : 0);
    }
    if (!(fDeltaSeconds > 0.0f)) fDeltaSeconds = 0.0f;
    if (fDeltaSeconds > 0.1f) fDeltaSeconds = 0.1f;
    m_fAccumulator += fDeltaSeconds;
    uint32_t uiSteps = 0;
    while (m_fStep <= m_fAccumulator) {
        SceneManager::GetInstance().Update();
        ++uiSteps;
        m_fAccumulator -= m_fStep;
    }
    m_uiSteps += uiSteps;
    return uiSteps;
}

void VnTolvarToolNode::Update()
{
    for (size_t i = 0; i < m_aPendingRelease.size();) {
        TolvarToolFileJob* pJob = m_aPendingRelease[i];
        if (!pJob->IsLoaded()) {
            ++i;
            continue;
        }
        pJob->ReleasePackage();
        delete pJob;
        m_aPendingRelease[i] = m_aPendingRelease.back();
        m_aPendingRelease.pop_back();
    }
    float fDelta = 0.0f;
    if (VnClockManager* pClock = VnClockManager::GetInstance())
        fDelta = pClock->GetUnscaledFrameDelta() * pClock->GetTimeScale();
    Advance(fDelta);
}

void VnTolvarToolNode::Render()
{
    if (!m_uiEnabled) return;
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    // Offscreen windows carry no overlays; the debug overlay's textures-off view hides the UI.
    if (pWindow && pWindow->HasBaseFlags(VN_TOLVAR_OFFSCREEN_WINDOW_FLAG)) return;
    if (VnGetMaterialLinks().AreTexturesOff()) return;
    // The back buffer may be made or resized after the set-up: the matrix follows it.
    TolvarToolRenderer().UpdateScreenMatrix();
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    if (pPrims) {
        pPrims->SetTransform(VnMatrix44::MakeIdentity());
        pPrims->SetScissor(nullptr);
    }
    SceneManager::GetInstance().Render();
    if (pPrims) pPrims->SetScissor(nullptr);
    if (!pWindow) return;
    // The node's own command: its hook draws nothing, the quads went to the batches.
    VnRenderCommand command{};
    command.m_pNode = this;
    pWindow->AppendRenderCommand(VN_TOLVAR_NODE_RENDER_LIST, command);
}

// ---------------------------------------------------------------------------
// Manager

VnTolvarToolManager::VnTolvarToolManager() { SetPriority(VN_TOLVAR_TOOL_MANAGER_PRIORITY); }

VnTolvarToolManager::~VnTolvarToolManager()
{
    m_node = nullptr;
    SiffChunkRegistry::RemoveHandler(SiffTag("PTEX"));
}

int VnTolvarToolManager::OnInit()
{
    m_node = new VnTolvarToolNode();
    if (VnApplication* pApp = VnGetPlatformApplication())
        if (VnManagerBase* pScenes = pApp->GetSceneGraphManager()) {
            VnNodeRef overlay;
            if (pScenes->FindSgNodeByName(overlay, "OverlayScene") && overlay)
                static_cast<VnSgNode*>(overlay.Get())->AddChild(GetNode());
        }
    m_node->SetName("TolvarTool_Renderer");
    TolvarToolRenderer().ForgetFrameMaterials();
    TolvarToolRenderer().UpdateScreenMatrix();
    return 1;
}

void VnTolvarToolManager::Cleanup()
{
    if (m_node) m_node->Unlink(1, 1);
    m_node = nullptr;
    TolvarToolRenderer().ForgetFrameMaterials();
}
