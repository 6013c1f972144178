// A registry with the core and level-logic types and the stand-in script
// host, an opened message manager, settable frame services and a window
// manager's late-update list, and helpers that make definitions, instances
// and whole frames (update walk, transforms, late updates, buffer flip).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/VnAnimTypes.h"
#include "audio/VnAudioTypes.h"
#include "core/VnCoreTypes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnMessage.h"
#include "core/object/VnMessageManager.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "logic/VnEventNodes.h"
#include "logic/VnLogicSeams.h"
#include "logic/VnLogicTypes.h"
#include "logic/VnScriptNodes.h"
#include "logic/VnTimeline.h"
#include "logic/VnTimelineEvents.h"
#include "logic/VnTriggerVolume.h"
#include "render/core/VnRenderCoreTypes.h"
#include "tests/support/engine/VnTestDefs.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestScriptHost.h"

namespace logictest
{
class App : public VnApplicationBase
{
public:
    VnMessageManager* GetMessageManager() override
    {
        return static_cast<VnMessageManager*>(VnMessageManager::ms_pSingleton);
    }
    int RequestCheckpoint() override
    {
        ++m_iCheckpoints;
        return 1;
    }
    int m_iCheckpoints = 0;
};

// What a node received.
struct Received
{
    std::string m_target;
    uint32_t m_uiWord = 0;
    uint32_t m_uiParameter = 0;
    std::string m_text;
    std::string m_sender;
    bool m_bHandler = false;
};

// A plain instance that records the messages sent to it.
class Recorder : public VnSgTransformNode
{
    VN_DECLARE_TYPE(Recorder)

public:
    void OnMessage(VnMessage& message) override
    {
        ms_pLog->push_back({GetNameOrNoName(), message.GetWord(), message.GetParameter(), message.GetText().GetCStr(),
                            message.GetSender() ? message.GetSender()->GetNameOrNoName() : "",
                            message.GetHandler() != nullptr});
        if (m_pRelay) m_pRelay->Trigger();
    }
    int Trigger() override
    {
        ++m_iTriggers;
        return VnSgTransformNode::Trigger();
    }
    inline static std::vector<Received>* ms_pLog = nullptr;
    VnNodeBase* m_pRelay = nullptr; // triggered on every message (plain: the test keeps it)
    int m_iTriggers = 0;
};

// Stands in for the actor class: its type name is what the events test.
class Actor : public VnSgTransformNode
{
    VN_DECLARE_TYPE(Actor)
};

// What the events asked of actors and of the game, in order.
class ActorLog : public VnLogicActorServices, public VnLogicGameServices
{
public:
    void SayLine(VnNodeBase* pActor, const char* pcLine, float fDuration, float fLeadIn, float fLeadOut) override
    {
        m_calls.push_back(std::string("say ") + pActor->GetNameOrNoName() + " " + pcLine);
        m_afSay = {fDuration, fLeadIn, fLeadOut};
    }
    void SetTarget(VnNodeBase*, VnNodeBase* pTarget) override
    {
        m_calls.push_back(std::string("target ") + pTarget->GetNameOrNoName());
    }
    void SetMoveTime(VnNodeBase*, float fSeconds) override { m_calls.push_back("time " + std::to_string(fSeconds)); }
    void SetBehaviour(VnNodeBase*, const char* pcName) override
    {
        m_calls.push_back(std::string("behaviour ") + pcName);
    }
    void Teleport(VnNodeBase*, VnNodeBase* pTarget) override
    {
        m_calls.push_back(std::string("teleport ") + (pTarget ? pTarget->GetNameOrNoName() : "null"));
    }
    int GetEpisode() override { return m_iEpisode; }
    void ResetPlayerCamera(int iHow) override { m_calls.push_back("reset camera " + std::to_string(iHow)); }

    std::vector<std::string> m_calls;
    std::vector<float> m_afSay;
    int m_iEpisode = -1;
};

// The window manager's late-update list.
class LateList : public VnWindowServices
{
public:
    void AppendLateUpdate(VnNodeBase* pNode) override { m_nodes.push_back(pNode); }
    std::vector<VnNodeBase*> m_nodes;
};

// TApp: the application the test runs on (App, or one of the platform's where
// a test needs its file manager).
template <class TApp>
class LogicTestOn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VnTestRegistryBegin();
        m_pApp = new TApp();
        VnRegisterCoreTypes();
        VnRegisterRenderCoreTypes();
        VnRegisterAnimTypes();
        VnRegisterAudioTypes();
        VnRegisterLogicTypes();
        VnTestScriptHost::Register();
        VnTypeRecord::AddNodeType(&Actor::ms_pTypeRecord, "VnSgActorNode", &VnSgTransformNode::ms_pTypeRecord,
                                  VN_CLASSID("VARS"), nullptr, VN_SG_TRANSFORM_NODE_OBJECT_SIZE, &Actor::CreateObject);
        VnTypeRecord::AddNodeType(&Recorder::ms_pTypeRecord, "LogicRecorder", &VnSgTransformNode::ms_pTypeRecord,
                                  VN_CLASSID("LTRC"), nullptr, VN_SG_TRANSFORM_NODE_OBJECT_SIZE,
                                  &Recorder::CreateObject);
        RegisterMoreTypes();
        m_pApp->InstantiateTypes();
        MessageManager()->Open();
        VnSeams::SetFrame(&m_frames);
        VnSeams::SetWindows(&m_late);
        Recorder::ms_pLog = &m_log;
        m_frames.m_fDelta = 0.1f;
        VnLogicActorServices::Set(&m_services);
        VnLogicGameServices::Set(&m_services);
    }

    void TearDown() override
    {
        VnLogicActorServices::Set(nullptr);
        VnLogicGameServices::Set(nullptr);
        for (auto& root : m_roots) root->Unlink(1, 1);
        m_roots.clear();
        m_defs.clear();
        VnTestScriptHost::Clear();
        MessageManager()->Close();
        VnSeams::ResetAll();
        Recorder::ms_pLog = nullptr;
        VnTestRegistryEnd(m_pApp);
        delete m_pApp;
    }

    // The types a group of tests needs beside the logic's own (before the managers are made).
    virtual void RegisterMoreTypes() {}

    static VnMessageManager* MessageManager()
    {
        return static_cast<VnMessageManager*>(VnMessageManager::ms_pSingleton);
    }

    template <class T>
    T* Def(const char* pcName)
    {
        return VnTestNamedDef<T>(m_defs, pcName);
    }

    template <class T = VnSgNode>
    T* Instance(VnDefNode* pDef, const char* pcName, VnSgNode* pParent = nullptr)
    {
        VnTNodeRef<VnSgNode> out;
        pDef->CreateInstance(out, 0, pcName, pParent, 0);
        out->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        if (!pParent) m_roots.emplace_back(out.Get());
        return dynamic_cast<T*>(out.Get());
    }

    VnSgTimelineNode* NewTimeline() { return Instance<VnSgTimelineNode>(Def<VnDefTimelineNode>("Tl"), "Tl:0"); }

    // An event of the kind with its window, under the parent (null: a root).
    template <class TDef, class TInstance>
    TInstance* NewEvent(VnSgNode* pParent, float fStart, float fDuration)
    {
        TDef* pDef = Def<TDef>("Ev");
        pDef->SetStart(fStart);
        pDef->SetDuration(fDuration);
        return Instance<TInstance>(pDef, "Ev:0", pParent);
    }

    // A node made by the test, kept alive to the end.
    template <class T>
    T* Keep(T* pNode, const char* pcName)
    {
        pNode->SetName(pcName);
        pNode->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        m_roots.emplace_back(pNode);
        return pNode;
    }

    // What an editing client does after changing one attribute.
    static void Change(VnNodeBase* pNode, const char* pcAttribute)
    {
        VnAttribute attribute;
        attribute.SetName(pcAttribute);
        pNode->OnAttributeChanged(&attribute);
    }

    // A recorder (or plain transform) node at a position.
    Recorder* Node(const char* pcName, VnSgNode* pParent = nullptr, float x = 0, float y = 0, float z = 0)
    {
        VnTNodeRef<Recorder> node(new Recorder());
        node->SetName(pcName);
        node->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        node->GetLocalMatrixForEdit()->SetTranslation(x, y, z);
        if (pParent)
            pParent->AddChild(node);
        else
            m_roots.emplace_back(node.Get());
        // Both frame copies at the start position: no step before the first frame.
        node->UpdateWorldMatrix();
        node->SyncWorldMatrixBuffers();
        return node.Get();
    }

    static void MoveTo(VnSgTransformNode* pNode, float x, float y, float z)
    {
        pNode->GetLocalMatrixForEdit()->SetTranslation(x, y, z);
    }

    // One frame: the update walk of every root, the transform step, the late
    // updates, the buffer flip.
    void Frame()
    {
        ++m_frames.m_uiFrame;
        for (auto& root : std::vector<VnTNodeRef<VnSgNode>>(m_roots)) root->UpdateTree(VN_UPDATE_MASK);
        VnTestFinishFrame(m_frames, m_late.m_nodes);
        VnApplicationBase::FlipBufferIndices();
    }

    TApp* m_pApp = nullptr;
    VnTestFrameServices m_frames;
    LateList m_late;
    ActorLog m_services;
    std::vector<Received> m_log;
    std::vector<VnTNodeRef<VnSgNode>> m_roots;
    std::vector<VnNodeRef> m_defs;
};
using LogicTest = LogicTestOn<App>;
} // namespace logictest
