#include "tests/support/engine/VnTestActorRoom.h"

#include <gtest/gtest.h>

#include "anim/VnAnimControllerNodes.h"
#include "anim/VnAnimTypes.h"
#include "audio/VnAudioTypes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSeams.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnGameActorsTypes.h"
#include "logic/VnLogicTypes.h"
#include "logic/navigation/VnNavigationTypes.h"
#include "platform/input/VnInputManager.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "tests/support/host/VnTestWholeFile.h"

// A null function name leaves the entry ending at the space, and the integer argument is not
// recorded.
int VnTestActorServices::CallScriptFunction(VnNodeBase* pNode, const char* pcFunction, int)
{
    auto* pSg = VnNodeAs<VnSgNode>(pNode);
    m_scriptCalls.push_back(std::string(VnActorName(pSg ? pSg->GetParent() : nullptr)) + " " +
                            (pcFunction ? pcFunction : ""));
    return m_iScriptAnswer;
}

VnTestInteractable* VnTestActorServices::InteractableOf(const VnNodeBase* pEntity)
{
    // Taken by reference so that the new node is stored in the map; later asks for the same entity
    // get the same facts and message count.
    VnTNodeRef<VnTestInteractable>& p = m_interactables[pEntity];
    if (!p) p = new VnTestInteractable();
    return p.Get();
}

void VnRegisterActorRoomLibraries()
{
    VnRegisterRenderCoreTypes();
    VnRegisterRenderMaterialsTypes();
    VnRegisterRenderSceneTypes();
    VnRegisterAnimTypes();
    VnRegisterAudioTypes();
    VnRegisterLogicTypes();
    VnRegisterNavigationTypes();
}

void VnRegisterActorRoomTypes()
{
    VnRegisterActorRoomLibraries();
    VnTypeRecord::AddManagerType(&VnTestGameManager::ms_pTypeRecord, "VnAdventureGameManager",
                                 &VnManagerBase::ms_pTypeRecord, VN_CLASSID("VAGM"), &VnTestGameManager::ms_pInstance,
                                 0, &VnTestGameManager::CreateObject);
    // The address of the instance pointer is passed, not its value, because the pointer is still
    // null until a manager exists.
    VnRegisterGameActorsTypes(&VnTestGameManager::ms_pInstance);
}

// The comma expression matters for its side effect: m_bInputInstalled is declared after m_input
// and before m_world, so the scripted input is in place when the world is constructed. Keep that
// member order.
VnTestActorRoom::VnTestActorRoom(const std::string& sourceRoot, const std::string& heroNodeFile, void (*pfnRegister)())
    : m_bInputInstalled((VnInputManager::SetBackendOverride(&m_input), true)), m_world(pfnRegister)
{
    m_pPreviousFrames = VnSeams::SetFrame(&m_frames);
    m_previousServices = VnInstallActorServices(m_services);
    m_frames.m_fDelta = 1.0f / 30.0f;
    const std::string folder = sourceRoot + "/Data/Prototype/Actors";
    m_world.Write("Hero.vpc", heroNodeFile);
    m_world.Write("ActorRoom.vvp", VnTestReadWholeFile(folder + "/ActorRoom.vvp"));
    m_level = m_world.Load("ActorRoom.vvp");
    // A level that fails to load does not stop the constructor; Scene() then gives null.
    if (VnSgNode* pScene = Scene()) {
        pScene->ResetTree();
        pScene->PostLoadTree();
    }
    // The figure stands in its move state (the moving action's animation).
    if (auto* pController = VnNodeAs<VnSgAnimControllerNode>(m_world.Find("HeroController:0")))
        pController->PlayState(VnString("Hero_Move"), 1);
}

VnTestActorRoom::~VnTestActorRoom()
{
    m_services.m_player.Release();
    m_services.m_controlled.Release();
    m_level.Release();
    m_world.End();
    VnInstallActorServices(m_previousServices);
    VnSeams::SetFrame(m_pPreviousFrames);
    VnInputManager::SetBackendOverride(nullptr);
}

// The room keeps no reference to what it loads here, so the caller holds the returned one.
VnNodeRef VnTestActorRoom::LoadProject(const char* pcName, const std::string& text)
{
    m_world.Write(pcName, text);
    return m_world.Load(pcName);
}

void VnTestActorRoom::PutEntity(VnSgActorNode* p, float x, float y, float z)
{
    // A failed assertion returns from this function only, which is why Place tests the pointer
    // again.
    ASSERT_NE(p, nullptr);
    VnSgTransformNode* pBody = p->GetEntityTransform();
    pBody->GetLocalMatrixForEdit()->SetTranslation(x, y, z);
    pBody->MarkTransformTreeChanged(pBody, nullptr);
    pBody->SyncWorldMatrixBuffers();
}

void VnTestActorRoom::Place(VnSgActorNode* p, float x, float y, float z)
{
    PutEntity(p, x, y, z);
    if (p) p->m_Physics.SyncBodyToActor();
}

// For the name "Guard", the entity "GuardBody:0" is written before the actor "Guard:0" that names
// it as parent. Names go in unescaped, so they must hold no markup characters.
std::string VnTestActorOnItsOwnBody(const std::string& name, const std::string& definition)
{
    const std::string body = name + "Body";
    std::string text = "<D-VETM-VMDE><VnNodeName>" + body + "</VnNodeName></D-VETM-VMDE>\n";
    text += "<I-VETM-VSEN><VnNodeName>" + body + ":0</VnNodeName><VnParent>VSCM-VSCN:ActorRoom</VnParent>";
    text += "<VnDefNodeName>" + body + "</VnDefNodeName></I-VETM-VSEN>\n";
    text += "<I-VAGM-VARS><VnNodeName>" + name + ":0</VnNodeName><VnParent>VETM-VSEN:" + body + ":0</VnParent>";
    text += "<VnDefNodeName>" + definition + "</VnDefNodeName></I-VAGM-VARS>\n";
    return text;
}

VnSgActorNode* VnTestActorRoom::Hero() { return VnNodeAs<VnSgActorNode>(m_world.Find("Hero:0")); }

VnSgNode* VnTestActorRoom::Scene() { return VnNodeAs<VnSgNode>(m_world.Find("ActorRoom")); }

void VnTestActorRoom::Frame()
{
    ++m_frames.m_uiFrame;
    // Polled before the scene update, so actors act on this frame's input.
    if (VnManagerBase* pInput = VnInputManager::ms_pInstance) pInput->Update();
    if (VnSgNode* pScene = Scene()) pScene->UpdateTree(VN_UPDATE_MASK);
    // The world matrices of the nodes that changed, as the window manager recomputes them.
    for (size_t i = 0; i < m_frames.m_transforms.size(); ++i) {
        VnSgNode* pNode = m_frames.m_transforms[i];
        pNode->UpdateWorldMatrix();
        const uint32_t uiFlags = pNode->GetExtFlags();
        // The shift turns this frame's changed bit into the previous-frame bit, relying on the two
        // being adjacent: with changed as binary 10 and previous as 01, flags 10 become 01, and 01
        // becomes 00.
        pNode->SetExtFlags(((uiFlags >> 1) & VN_EF_TRANSFORM_CHANGED_PREV) |
                           (uiFlags & ~(VN_EF_TRANSFORM_CHANGED | VN_EF_TRANSFORM_CHANGED_PREV)));
    }
    m_frames.m_transforms.clear();
    // Flipped last, once the matrices are written.
    VnApplicationBase::FlipBufferIndices();
}
