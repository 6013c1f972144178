// Managers: creation from the registered types, opening in ascending priority
// with ties in registration order, the cached pointers, the per-frame lists
// and their conditions, failures to open, closing in reverse order, and
// plug-ins that register types before the managers are created.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/log/VnLog.h"
#include "tests/platform/test_app_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestTempFolder.h"

using namespace vnapptest;

namespace
{
// Picks the records whose text starts with the prefix and returns what follows the first colon, in
// call order: "Open:VnTestManagerB" asked for with "Open:" gives "VnTestManagerB". Keep the colon
// in the prefix, so that one event's name cannot also match a longer one.
std::vector<std::string> CallsOf(const char* pcPrefix)
{
    std::vector<std::string> out;
    for (const std::string& s : Calls()) {
        // Searching backwards from position 0 can only match at the very start, so this is a
        // starts-with test that does not scan the rest of the record.
        if (s.rfind(pcPrefix, 0) == 0) out.push_back(s.substr(s.find(':') + 1));
    }
    return out;
}

// Follows the application's own links from the first manager to the last, so the result is the
// list order itself and not the order in which calls were recorded.
std::vector<std::string> ManagerOrder(VnApplication& app)
{
    std::vector<std::string> names;
    for (VnManagerBase* p = app.GetFirstManager(); p; p = p->GetNextManager()) names.push_back(p->GetNameOrNoName());
    return names;
}
} // namespace

using AppManagers = AppTest;

TEST_F(AppManagers, OpenInPriorityOrderWithTiesInRegistrationOrder)
{
    // A and C tie at 5, and A is registered first, so A must open before C. B at -1000 goes ahead
    // of the clock.
    g_aSetup[0].m_iPriority = 5;
    g_aSetup[1].m_iPriority = -1000;
    g_aSetup[2].m_iPriority = 5;
    g_aSetup[3].m_iPriority = -990; // ties with the clock, registered after it
    MakeApplication(4);
    ASSERT_EQ(m_app->CreateAndOpenManagers(), 1);

    // Other libraries' managers may join the list; these keep their places.
    const std::vector<std::string> expected = {"VnTestManagerB",      "VnClockManager",   "VnTestManagerD",
                                               "VnSceneGraphManager", "VnMessageManager", "VnTestManagerA",
                                               "VnTestManagerC",      "VnThreadManager"};
    std::vector<std::string> order;
    // Names outside the expected set are dropped, but one listed twice is kept twice, so a doubled
    // manager still fails the comparison.
    for (const std::string& name : ManagerOrder(*m_app)) {
        if (std::find(expected.begin(), expected.end(), name) != expected.end()) order.push_back(name);
    }
    EXPECT_EQ(order, expected);
    const std::vector<std::string> recorded = {"VnTestManagerB", "VnTestManagerD", "VnTestManagerA", "VnTestManagerC"};
    EXPECT_EQ(CallsOf("Open:"), recorded);
    EXPECT_EQ(CallsOf("OnInit:"), recorded);
    EXPECT_EQ(CallsOf("OnPostInit:"), recorded);
    // Every Open before any OnInit, every OnInit before any OnPostInit.
    EXPECT_EQ(Calls()[3], "Open:VnTestManagerC");
    // Four test managers give four records for each phase: 0 to 3 are Open, 4 to 7 OnInit and 8 to
    // 11 OnPostInit. C is the last of the four to open, so it must stand at 3 and again at 7.
    EXPECT_EQ(Calls()[7], "OnInit:VnTestManagerC");
    for (VnManagerBase* p = m_app->GetFirstManager(); p; p = p->GetNextManager()) EXPECT_TRUE(p->IsOpened());
    EXPECT_EQ(m_app->GetOpenedManagerCount(), ManagerOrder(*m_app).size());

    Calls().clear();
    m_app->PostLoadAll();
    EXPECT_EQ(CallsOf("PostLoad:"), recorded);

    // Cached by name; names nobody registers stay null.
    EXPECT_EQ(m_app->GetClockManager(), VnClockManager::GetInstance());
    EXPECT_NE(m_app->GetThreadManager(), nullptr);
    EXPECT_NE(m_app->GetMessageManager(), nullptr);
    EXPECT_EQ(m_app->GetSceneGraphManager(), m_app->FindManagerByName("VnSceneGraphManager"));
    EXPECT_EQ(m_app->GetNetworkManager(), nullptr);
    EXPECT_EQ(m_app->GetCameraManager(), nullptr);
    EXPECT_EQ(m_app->FindManagerByName("vnclockmanager"), nullptr); // case-sensitive
}

TEST_F(AppManagers, ASecondRegistrationOfANameSharesTheManager)
{
    MakeApplication(1);
    // The registry keeps the address of this slot and fills it when the managers are created.
    // Being static, the slot stays valid after the test body returns.
    static VnManagerBase* pSecondSlot = nullptr;
    // Same name, class id and creation function as the fixture's first manager, with only the slot
    // differing. It has to come before CreateAndOpenManagers, which acts on the types registered
    // by then.
    VnTypeRecord::AddManagerType(nullptr, "VnTestManagerA", &VnManagerBase::ms_pTypeRecord,
                                 VnMakeClassId('V', 'T', 'M', 'A'), &pSecondSlot, 0,
                                 &RecordingManager<0>::CreateObject);
    ASSERT_EQ(m_app->CreateAndOpenManagers(), 1);
    EXPECT_EQ(CountCalls("Open:VnTestManagerA"), 1);
    int iInList = 0;
    for (VnManagerBase* p = m_app->GetFirstManager(); p; p = p->GetNextManager())
        iInList += std::string(p->GetNameOrNoName()) == "VnTestManagerA" ? 1 : 0;
    EXPECT_EQ(iInList, 1);
    // One object serves both registrations: the second slot receives the same instance the first
    // one holds.
    EXPECT_EQ(pSecondSlot, RecordingManager<0>::ms_pInstance);
}

TEST_F(AppManagers, PerFrameListsHonourTheFlagsAndThePendingReset)
{
    // A asks for the update list alone, B for both the update and the flip list. The flags are set
    // before the managers open, because that is when they join their lists.
    g_aSetup[0].m_bUpdateList = true;
    g_aSetup[1].m_bUpdateList = true;
    g_aSetup[1].m_bFlipList = true;
    MakeApplication(2);
    ASSERT_EQ(m_app->CreateAndOpenManagers(), 1);
    VnManagerBase* pA = m_app->FindManagerByName("VnTestManagerA");
    VnManagerBase* pB = m_app->FindManagerByName("VnTestManagerB");
    pA->ClearBaseFlagBits(VN_BF_ACTIVE_UPDATE); // listed, not called
    // The mark is used up by the next update. The first pass records Update and then PostReset for
    // B and clears the flag, so the second pass records Update alone.
    pB->SetBaseFlagBits(VN_BF_RESET_PENDING);
    Calls().clear();
    m_app->UpdateManagers();
    m_app->UpdateManagers();
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"Update:VnTestManagerB", "PostReset:VnTestManagerB", "Update:VnTestManagerB"}));
    EXPECT_FALSE(pB->HasBaseFlags(VN_BF_RESET_PENDING));
    Calls().clear();
    m_app->FlipManagers();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Flip:VnTestManagerB"}));
    // The thread manager and the clock joined their lists in Open.
    // In the order they opened: the file manager first, the two test managers side by side after the
    // platform's other managers of lower priority, the thread manager last; the clock opened before B.
    VnNodeRefList& list = m_app->GetUpdateList();
    EXPECT_EQ(list.IndexOf(m_app->FindManagerByName("VnFileManager")), 0);
    const int iA = list.IndexOf(pA);
    EXPECT_GE(iA, 1);
    EXPECT_EQ(list.IndexOf(pB), iA + 1);
    EXPECT_EQ(list.IndexOf(m_app->GetThreadManager()), static_cast<int>(list.GetCount()) - 1);
    // A, B and the thread manager are the last three entries: with A at index 2, B is at 3, the
    // thread manager at 4 and the count is 5.
    EXPECT_EQ(list.GetCount(), static_cast<uint32_t>(iA) + 3u);
    EXPECT_EQ(m_app->GetFrameFlipList().GetCount(), 2u);
    EXPECT_EQ(m_app->GetFrameFlipList().IndexOf(m_app->GetClockManager()), 0);
    EXPECT_EQ(m_app->GetFrameFlipList().IndexOf(pB), 1);
}

TEST_F(AppManagers, AFailedOpenStopsUnlessTolerated)
{
    // The lowest priority in the test makes A the first to open, so its failure comes before B has
    // had its turn.
    g_aSetup[0].m_iPriority = -2000;
    g_aSetup[0].m_iOpenResult = 0;
    MakeApplication(2);
    {
        VnTestLogCapture log;
        EXPECT_EQ(m_app->CreateAndOpenManagers(), 0);
    }
    EXPECT_EQ(CountCalls("Open:VnTestManagerB"), 0);
    // A manager that failed to open stays in the list and can be found by name; only its opened
    // state tells the difference.
    EXPECT_FALSE(m_app->FindManagerByName("VnTestManagerA")->IsOpened());
    EXPECT_EQ(CallsOf("OnInit:").size(), 0u);

    // Runs the fixture's own end and start by hand to get a fresh application inside one test. The
    // setup values are written again after SetUp, before the new application is made.
    TearDown();
    SetUp();
    g_aSetup[0].m_iPriority = -2000;
    g_aSetup[0].m_iOpenResult = 0;
    MakeApplication(2);
    // Has to be set before the managers open. With it the same result of 0 no longer stops the
    // run: A counts as opened and B gets its Open call.
    m_app->m_iTolerateOpenFailure = 1;
    EXPECT_EQ(m_app->CreateAndOpenManagers(), 1);
    EXPECT_TRUE(m_app->FindManagerByName("VnTestManagerA")->IsOpened());
    EXPECT_EQ(CountCalls("Open:VnTestManagerB"), 1);
}

TEST_F(AppManagers, CloseRunsInReverseOrderAfterTheThreadManager)
{
    g_aSetup[0].m_iPriority = -2000;
    g_aSetup[1].m_iPriority = 100;
    MakeApplication(2);
    ASSERT_EQ(m_app->CreateAndOpenManagers(), 1);
    // Drops the records made while opening, since the next comparison takes the whole list of
    // calls and not one prefix.
    Calls().clear();
    ASSERT_EQ(m_app->CloseManagers(), 1);
    // Closing makes two full passes, each from the last opened to the first: every Cleanup is done
    // before the first Close, so a manager's Cleanup can still count on the others not being
    // closed.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Cleanup:VnTestManagerB", "Cleanup:VnTestManagerA",
                                                 "Close:VnTestManagerB", "Close:VnTestManagerA"}));
    EXPECT_EQ(m_app->GetClockManager(), nullptr);
    EXPECT_EQ(m_app->GetThreadManager(), nullptr);
    EXPECT_EQ(m_app->GetFirstManager(), nullptr);
    EXPECT_EQ(m_app->GetUpdateList().GetCount(), 0);
}

#ifdef VN_TEST_PLUGIN_PATH
TEST_F(AppManagers, PlugInsRegisterTypesAndBadFilesAreSkipped)
{
    namespace fs = std::filesystem;
    VnTestTempFolder folder("vn_plugin_root");
    ASSERT_FALSE(folder.Path().empty());
    const fs::path root = folder.Path();
    // A folder that carries the plug-in extension must not be taken for a plug-in. The call also
    // creates PlugIns itself, which the copies below need.
    fs::create_directories(root / "PlugIns" / "Nested.VPL");
    // The extension is compared upper-cased, so a lower-case ".vpl" loads.
    fs::copy_file(VN_TEST_PLUGIN_PATH, root / "PlugIns" / "Test.vpl");
    // The same working library under another extension: were it loaded too, the plug-in count
    // below would be 2.
    fs::copy_file(VN_TEST_PLUGIN_PATH, root / "PlugIns" / "Test.dll");
    // The stream is a temporary, so the text is written and the file closed at the end of this
    // statement, before Init looks at the folder.
    std::ofstream(root / "PlugIns" / "Broken.VPL") << "not a library";

    MakeApplication(0);
    m_app->SetBaseFolder(root.c_str());
    VnTestLogCapture capture;
    const int iInit = m_app->Init();
    const std::string log = capture.GetText();
    ASSERT_EQ(iInit, 1);
    // Stops the test here on a wrong count, because the next line reads plug-in 0.
    ASSERT_EQ(m_app->GetPluginCount(), 1u);
    EXPECT_STREQ(m_app->GetPlugin(0)->m_pEntryResult->GetName(), "VnTestPluginNode");
    EXPECT_NE(log.find("Broken.VPL"), std::string::npos) << log;
    // Registered before the managers were created, so it has its prototype.
    bool bFound = false;
    for (VnTypeRecord* p = VnTypeRecord::GetFirst(); p; p = p->GetNext()) {
        if (p->GetName() && std::string(p->GetName()) == "VnTestPluginNode") {
            bFound = true;
            EXPECT_TRUE(p->IsInstantiated());
            EXPECT_GE(p->GetTypeIndex(), 0);
        }
    }
    EXPECT_TRUE(bFound);
    // The managers close while the plug-in is still loaded, since objects of a type it registered
    // run code from that library.
    m_app->CloseManagers();
    m_app->UnloadPlugIns();
    EXPECT_EQ(m_app->GetPluginCount(), 0u);
    EXPECT_FALSE(m_app->GetHWnd()->IsOpen());
}
#endif
