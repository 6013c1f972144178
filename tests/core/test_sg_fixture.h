// Definition and instance node classes that record what the walks do to them,
// fake clock and frame services, and a fixture with a fresh type registry
// holding the core types and these test classes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnMessage.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgManager.h"
#include "core/scene/VnSgNode.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnTimeSource.h"
#include "tests/core/test_sg_make.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace vnsgtest
{
// What the recording nodes saw, in order: "U:name" update, "R:name" render,
// "P:name" post-reset, "D:name" detach, "S:name" render-subtree.
inline std::vector<std::string> g_events;
inline int g_iSgDestroyed = 0;

inline void Record(char cWhat, const VnNodeBase* pNode)
{
    g_events.push_back(std::string(1, cWhat) + ":" + pNode->GetNameOrNoName());
}

class TestSgNode : public VnSgNode
{
    VN_DECLARE_TYPE(TestSgNode)

public:
    ~TestSgNode() override { ++g_iSgDestroyed; }
    void Update() override
    {
        Record('U', this);
        m_pContextSeen = VnGetUpdateContextNode();
    }
    void Render() override { Record('R', this); }
    void PostReset() override { Record('P', this); }
    void OnDetach() override { Record('D', this); }
    void RenderSubtree(uint32_t uiMask) override
    {
        Record('S', this);
        VnSgNode::RenderSubtree(uiMask);
    }
    VnSgNode* m_pContextSeen = nullptr;
};

// A second instance class, so that class ids differ.
class StopSgNode : public TestSgNode
{
    VN_DECLARE_TYPE(StopSgNode)
};

// A concrete definition: creates TestSgNode instances, registered or not.
class TestDefNode : public VnDefNode
{
    VN_DECLARE_TYPE(TestDefNode)

public:
    ~TestDefNode() override { ++g_iSgDestroyed; }
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override
    {
        // The new instance is held while it is set up.
        VnTNodeRef<VnSgNode> instance(new TestSgNode());
        InitInstance(instance, uiKey, pcName, pParent, iCreateChildren, m_iRegister);
        out = instance;
        return 1;
    }
    int m_iRegister = 1;
};

class SgTestApp : public VnApplicationBase
{
public:
    void EndFrame()
    {
        GetDeleteQueue()->FlushOther();
        FlipBufferIndices();
    }
};

class FakeTimeSource : public VnTimeSource
{
public:
    void GetTime(uint32_t& uiSeconds, float& fFraction) override
    {
        uiSeconds = m_uiSeconds;
        fFraction = m_fFraction;
    }
    uint32_t m_uiSeconds = 0;
    float m_fFraction = 0.0f;
};

class SgNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_events.clear();
        g_iSgDestroyed = 0;
        VnTestStartTypes(m_pApp,
                         {VnRegisterCoreTypes, [] {
                              VnTypeRecord::AddNodeType(&TestSgNode::ms_pTypeRecord, "TestSgNode",
                                                        &VnSgNode::ms_pTypeRecord, VN_CLASSID("VTSN"),
                                                        &VnSgManager::ms_pInstance, 240, &TestSgNode::CreateObject);
                              VnTypeRecord::AddNodeType(&StopSgNode::ms_pTypeRecord, "StopSgNode",
                                                        &TestSgNode::ms_pTypeRecord, VN_CLASSID("VTSS"),
                                                        &VnSgManager::ms_pInstance, 240, &StopSgNode::CreateObject);
                              VnTypeRecord::AddNodeType(&TestDefNode::ms_pTypeRecord, "TestDefNode",
                                                        &VnDefNode::ms_pTypeRecord, VN_CLASSID("VTDN"),
                                                        &VnSgManager::ms_pInstance, 208, &TestDefNode::CreateObject);
                          }});
        m_pManager = VnSgManager::ms_pInstance;
        VnSeams::SetFrame(&m_services);
        VnSeams::SetTime(&m_time);
    }

    void TearDown() override
    {
        // Trees hold counts both ways: take them apart so that they can go.
        for (auto& root : m_roots) root->Unlink(1, 1);
        m_roots.clear();
        for (auto& def : m_defRoots) def->Unlink(1, 1);
        m_defRoots.clear();
        VnSeams::ResetAll();
        VnTestRegistryEnd(m_pApp);
        delete m_pApp;
        m_pApp = nullptr;
    }

    // An unregistered recording instance; the fixture takes its tree apart at the end.
    template <class T = TestSgNode>
    VnTNodeRef<T> MakeNode(const char* pcName, VnSgNode* pParent = nullptr)
    {
        return VnTestMakeSgNode<T>(pcName, pParent, m_roots);
    }

    VnTNodeRef<TestDefNode> MakeDef(const char* pcName, VnDefNode* pParent = nullptr)
    {
        VnTNodeRef<TestDefNode> def(new TestDefNode());
        def->SetName(pcName);
        m_pManager->AddDefNode(def);
        if (pParent) {
            pParent->AddChild(def);
        } else {
            m_defRoots.push_back(def);
        }
        return def;
    }

    // An instance made by the definition; the fixture takes its tree apart at the end.
    VnTNodeRef<VnSgNode> Instantiate(VnDefNode* pDef, VnSgNode* pParent = nullptr, const char* pcName = nullptr,
                                     int iCreateChildren = 1)
    {
        VnTNodeRef<VnSgNode> instance;
        pDef->CreateInstance(instance, 0, pcName, pParent, iCreateChildren);
        if (instance && !pParent) m_roots.push_back(instance);
        return instance;
    }

    void FlushAll() { m_pApp->GetDeleteQueue()->Flush(-1); }

    static void SendCommand(VnNodeBase* pNode, uint32_t uiId)
    {
        VnMessage message(1, VN_MSG_NODE_COMMAND, uiId);
        pNode->OnMessage(message);
    }

    SgTestApp* m_pApp = nullptr;
    VnManagerBase* m_pManager = nullptr;
    VnTestFrameServices m_services;
    FakeTimeSource m_time;
    std::vector<VnTNodeRef<VnSgNode>> m_roots;
    std::vector<VnTNodeRef<VnDefNode>> m_defRoots;
};
} // namespace vnsgtest
