// Small node, manager and application classes for the node model tests, and a
// fixture that builds a fresh type registry with them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeRef.h"
#include "core/object/VnTypeRecord.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace vntest
{
inline std::atomic<int> g_iDestroyed{0};
inline VnManagerBase* g_pTestManager = nullptr;

// Counts its destructions.
class CountedNode : public VnNodeBase
{
    VN_DECLARE_TYPE(CountedNode)

public:
    ~CountedNode() override { g_iDestroyed.fetch_add(1); }
    void GetDisplayText(VnString& out) override { out = m_display.c_str(); }
    void OnChanged(VnNodeBase* pSource) override
    {
        ++m_iChanged;
        m_pChangedSource = pSource;
    }
    void SyncDataFromDef() override { ++m_iSynced; }

    std::string m_display;
    int m_iChanged = 0;
    int m_iSynced = 0;
    VnNodeBase* m_pChangedSource = reinterpret_cast<VnNodeBase*>(1);
    VnNodeRef m_held; // a reference this node drops when it is destroyed
};

// A node of the definition list.
class TestDef : public CountedNode
{
    VN_DECLARE_TYPE(TestDef)

public:
    ManagerLink* GetDefListLink() override { return &m_link; }
    ManagerLink m_link;
};

// A node of the instance list.
class TestSg : public CountedNode
{
    VN_DECLARE_TYPE(TestSg)

public:
    ManagerLink* GetSgListLink() override { return &m_link; }
    ManagerLink m_link;
};

class TestManager : public VnManagerBase
{
    VN_DECLARE_TYPE(TestManager)

public:
    int RemoveNode(VnNodeBase* pNode) override
    {
        m_iRemoveCalls.fetch_add(1);
        return VnManagerBase::RemoveNode(pNode);
    }
    std::atomic<int> m_iRemoveCalls{0};
};

class TestApp : public VnApplicationBase
{
public:
    void OnAttributesWritten(VnNodeBase*, VnAttribute*) override { ++m_iWritten; }
    void OnAttributesRead(VnNodeBase*, VnAttribute*) override { ++m_iRead; }
    int m_iWritten = 0;
    int m_iRead = 0;

    // One frame's end as the thread manager does it: flush, then flip.
    void EndFrame()
    {
        GetDeleteQueue()->FlushOther();
        FlipBufferIndices();
    }
};

// A fresh registry with the node base, the manager base, a test manager owning
// a definition class (registered as "VnDefNode") and an instance class
// (registered as "VnSgNode"); the core's own registration is not used here.
class NodeModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_iDestroyed = 0;
        VnTestStartTypes(m_pApp, {[this] { RegisterTypes(); }});
        m_pManager = static_cast<TestManager*>(g_pTestManager);
    }

    // The node base and manager base records as the core registers them, and
    // test classes in place of the definition and instance bases (named as
    // those, since some operations test the chain by type name).
    virtual void RegisterTypes()
    {
        VnTypeRecord::AddNodeType(&VnNodeBase::ms_pTypeRecord, "VnNodeBase", nullptr, VN_CLASSID("VCNB"), nullptr,
                                  VN_NODE_BASE_IMAGE_SIZE, &VnNodeBase::CreateObject);
        VnTypeRecord::AddNodeType(&VnManagerBase::ms_pTypeRecord, "VnManagerBase", &VnNodeBase::ms_pTypeRecord,
                                  VN_CLASSID("VMMB"), nullptr, 0, nullptr);
        VnTypeRecord::AddManagerType(&TestManager::ms_pTypeRecord, "TestManager", &VnManagerBase::ms_pTypeRecord,
                                     VN_CLASSID("VTMG"), &g_pTestManager, 200, &TestManager::CreateObject);
        VnTypeRecord::AddNodeType(&CountedNode::ms_pTypeRecord, "CountedNode", &VnNodeBase::ms_pTypeRecord,
                                  VN_CLASSID("VTCN"), nullptr, 96, &CountedNode::CreateObject);
        VnTypeRecord::AddNodeType(&TestDef::ms_pTypeRecord, "VnDefNode", &CountedNode::ms_pTypeRecord,
                                  VN_CLASSID("VTDF"), &g_pTestManager, 120, &TestDef::CreateObject);
        VnTypeRecord::AddNodeType(&TestSg::ms_pTypeRecord, "VnSgNode", &CountedNode::ms_pTypeRecord, VN_CLASSID("VTSG"),
                                  &g_pTestManager, 120, &TestSg::CreateObject);
    }

    void TearDown() override
    {
        VnTestRegistryEnd(m_pApp);
        delete m_pApp;
        m_pApp = nullptr;
    }

    // A definition linked into the test manager, named, held by the returned reference.
    VnTNodeRef<TestDef> MakeDef(const char* pcName, bool bLink = true)
    {
        VnTNodeRef<TestDef> ref(new TestDef());
        ref->SetName(pcName);
        if (bLink) m_pManager->AddDefNodeLast(ref);
        return ref;
    }
    VnTNodeRef<TestSg> MakeSg(const char* pcName, bool bLink = true)
    {
        VnTNodeRef<TestSg> ref(new TestSg());
        ref->SetName(pcName);
        if (bLink) m_pManager->AddSgNodeLast(ref);
        return ref;
    }
    void FlushAll() { m_pApp->GetDeleteQueue()->Flush(-1); }

    TestApp* m_pApp = nullptr;
    TestManager* m_pManager = nullptr;
};
} // namespace vntest
