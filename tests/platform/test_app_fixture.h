// A fresh type registry (core and platform types plus recording test
// managers) and one application object per test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnTypeRecord.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "platform/threads/VnThreadManager.h"

namespace vnapptest
{
// What the recording managers did, in order ("Open:A", "Update:B", ...).
inline std::vector<std::string>& Calls()
{
    // The function-local static is built on first use, and since the function is inline, all
    // translation units that include this header share one list.
    static std::vector<std::string> s_calls;
    return s_calls;
}

// Matches the whole string, so a caller passes both parts, for example "Open:VnTestManagerA";
// "Open" alone counts 0.
inline int CountCalls(const std::string& call)
{
    int i = 0;
    for (const std::string& s : Calls()) i += s == call ? 1 : 0;
    return i;
}

// Per test: the priority, Open result and per-frame lists of each recording manager.
struct ManagerSetup
{
    // Read in the manager's constructor, so a test must set it before the manager is created. The
    // other three fields are read in Open and may be changed until then.
    int32_t m_iPriority = -600;
    int m_iOpenResult = 1;
    bool m_bUpdateList = false;
    bool m_bFlipList = false;
};
// Indexed by the template argument N of RecordingManager, which limits N to 0 to 3. AppTest::SetUp
// puts the defaults back, so a test changes its entries after SetUp.
inline ManagerSetup g_aSetup[4];

// Each N makes a separate class with its own type record, instance pointer and name, which lets
// one registry hold several recording managers at once.
template <int N>
class RecordingManager : public VnManagerBase
{
    VN_DECLARE_TYPE(RecordingManager)

public:
    static constexpr const char* Name()
    {
        const char* apc[] = {"VnTestManagerA", "VnTestManagerB", "VnTestManagerC", "VnTestManagerD"};
        return apc[N];
    }
    inline static VnManagerBase* ms_pInstance = nullptr;
    RecordingManager()
    {
        SetName(Name());
        SetPriority(g_aSetup[N].m_iPriority);
    }
    void Record(const char* pcWhat) { Calls().push_back(std::string(pcWhat) + ":" + Name()); }
    int Open() override
    {
        Record("Open");
        // The lists are joined before the Open result is returned, so a manager set up to fail may
        // already be on them.
        if (VnApplication* pApp = VnGetPlatformApplication()) {
            if (g_aSetup[N].m_bUpdateList) pApp->AddUpdateManager(this);
            if (g_aSetup[N].m_bFlipList) pApp->AddFrameFlipManager(this);
        }
        return g_aSetup[N].m_iOpenResult;
    }
    int OnInit() override
    {
        Record("OnInit");
        // The overrides that return a base result record first and then run the base step, so the
        // normal manager state still changes.
        return VnManagerBase::OnInit();
    }
    void OnPostInit() override { Record("OnPostInit"); }
    void Cleanup() override
    {
        Record("Cleanup");
        VnManagerBase::Cleanup();
    }
    int Close() override
    {
        Record("Close");
        return VnManagerBase::Close();
    }
    void Update() override { Record("Update"); }
    void PostReset() override { Record("PostReset"); }
    void OnFrameFlip() override { Record("Flip"); }
    void OnPostLoad() override { Record("PostLoad"); }
};

template <int N>
void RegisterRecordingManager()
{
    // The last letter of the class id follows N: N = 2 gives 'V', 'T', 'M', 'C', matching
    // VnTestManagerC.
    VnTypeRecord::AddManagerType(&RecordingManager<N>::ms_pTypeRecord, RecordingManager<N>::Name(),
                                 &VnManagerBase::ms_pTypeRecord,
                                 VnMakeClassId('V', 'T', 'M', static_cast<char>('A' + N)),
                                 &RecordingManager<N>::ms_pInstance, 0, &RecordingManager<N>::CreateObject);
}

// An application whose game hooks are counted.
class TestApplication : public VnApplication
{
public:
    void Update() override { ++m_iUpdates; }
    int OnStartUp() override
    {
        ++m_iStartUps;
        return m_iStartUpResult;
    }
    int OnShutDown() override
    {
        ++m_iShutDowns;
        return 1;
    }
    // Returns 0 unless a test sets the field, whichever manager failed.
    int OnManagerOpenFailed(VnManagerBase*) override { return m_iTolerateOpenFailure; }
    int m_iUpdates = 0;
    int m_iStartUps = 0;
    int m_iShutDowns = 0;
    int m_iStartUpResult = 1;
    int m_iTolerateOpenFailure = 0;
};

class AppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts from an empty registry even if an earlier test outside this fixture left types
        // behind.
        VnTypeRecord::DestroyAll();
        Calls().clear();
        for (ManagerSetup& s : g_aSetup) s = ManagerSetup{};
    }
    // Registers core, platform and the first iManagers recording managers, then makes the application.
    void MakeApplication(int iManagers)
    {
        VnRegisterCoreTypes();
        VnRegisterPlatformTypes();
        // Template arguments must be constants, so a chain of tests stands in for a loop: 2
        // registers A and B, and more than 4 acts as 4.
        if (iManagers > 0) RegisterRecordingManager<0>();
        if (iManagers > 1) RegisterRecordingManager<1>();
        if (iManagers > 2) RegisterRecordingManager<2>();
        if (iManagers > 3) RegisterRecordingManager<3>();
        m_app = std::make_unique<TestApplication>();
        m_app->GetHWnd()->SetQuitAfterFrames(0);
    }
    void TearDown() override
    {
        // A test may have closed the managers itself or made no application. The order matters:
        // managers close while the application exists, and the type records go last.
        if (m_app && m_app->GetFirstManager()) m_app->CloseManagers();
        m_app.reset();
        VnTypeRecord::DestroyAll();
    }
    std::unique_ptr<TestApplication> m_app;
};
} // namespace vnapptest
