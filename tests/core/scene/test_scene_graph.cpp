// Scene-graph manager, scenes and folders: the root scenes and their windows,
// the fog, scattering, light and projector stacks around a scene's render,
// the scene update and the scene definition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnDefSceneNode.h"
#include "core/scene/VnFolderManager.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgManager.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "tests/core/test_sg_make.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
// Adds nothing to its base. It gives the fixture an application object to start the type registry
// with, which TearDown deletes once the registry has ended.
class SgApp : public VnApplicationBase
{};

// Windows as scene lists by window name.
class SgWindows : public VnWindowServices
{
public:
    // Appends without looking for duplicates, so the list shows each call in the order it was
    // made. The name is copied, while the scene is a plain pointer that holds no reference; a
    // scene that was not taken out of its windows would stay visible here.
    void AddSceneToWindow(const char* pcWindowName, VnNodeBase* pScene) override
    {
        m_windows.push_back({pcWindowName, pScene});
    }
    void RemoveSceneFromWindows(VnNodeBase* pScene) override
    {
        for (auto it = m_windows.begin(); it != m_windows.end();) {
            // Erasing from a vector invalidates the iterator, so the loop goes on from the one
            // erase returns. It does not stop at the first match, because one scene can be in
            // several windows.
            it = it->second == pScene ? m_windows.erase(it) : it + 1;
        }
    }
    std::vector<std::pair<std::string, VnNodeBase*>> m_windows;
};

// A light instance with the data the scene reads.
class SgLight : public VnSgNode
{
    VN_DECLARE_TYPE(SgLight)

public:
    // Bits 30 and 31 send the light to the second active list; see the light test below.
    uint32_t m_uiDefFlags = 0;
    float m_fBrightness = 1.0f;
};

// The scene asks this seam for a light's data, because the active lists themselves know nothing of
// the SgLight class.
class SgLights : public VnLightStacks
{
public:
    int GetLightData(VnNodeBase* pNode, uint32_t& uiDefFlags, float& fBrightness) override
    {
        SgLight* pLight = dynamic_cast<SgLight*>(pNode);
        // A node that is no SgLight answers 0 and leaves both outputs as they were, so a caller
        // must check the result before using them.
        if (!pLight) return 0;
        uiDefFlags = pLight->m_uiDefFlags;
        fBrightness = pLight->m_fBrightness;
        return 1;
    }
};

// Records what is in force while it renders, and counts its ScenePreRender calls.
class SgProbe : public VnSgNode
{
    VN_DECLARE_TYPE(SgProbe)

public:
    // The stacks and lists are put back when the scene's render ends, so what was in force can
    // only be seen from inside a child's Render. The probe copies pointers and counts here, and
    // the tests read them afterwards.
    void Render() override
    {
        VnLightServices* pLights = &VnSeams::Lights();
        m_pFog = pLights->GetTopFog();
        m_pScatter = pLights->GetTopScatter();
        m_uiFirstLights = pLights->GetActiveLightEnd(0);
        m_uiSecondLights = pLights->GetSecondActiveLightCount();
        m_uiProjectors = VnSeams::Projectors().GetProjectorTop();
    }
    // Notes the current scene, which is set only during a scene's update. If a scene was given in
    // m_pRegisterOnUpdate, the probe also registers itself there as a projector. The pointer is
    // cleared at once, so this happens in one update only.
    void Update() override
    {
        VnSceneGraphManager* pManager = VnSceneGraphManager::GetInstance();
        m_pSceneSeen = pManager->GetCurrentScene();
        if (m_pRegisterOnUpdate) {
            m_pRegisterOnUpdate->RegisterProjector(this);
            m_pRegisterOnUpdate = nullptr;
        }
    }
    void ScenePreRender() override { ++m_iPreRenders; }

    // Compared by address with a scene's own settings, so a test can tell which scene's record was
    // on top. The probe does not own it.
    const VnFogSettings* m_pFog = nullptr;
    const VnAtmosScatterSettings* m_pScatter = nullptr;
    uint32_t m_uiFirstLights = 0;
    uint32_t m_uiSecondLights = 0;
    // Stays 0 when the probe is never rendered, which the suspended pass test relies on.
    uint32_t m_uiProjectors = 0;
    VnSgSceneNode* m_pSceneSeen = nullptr;
    VnSgSceneNode* m_pRegisterOnUpdate = nullptr;
    int m_iPreRenders = 0;
};

class SceneGraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The core types come first: the two test types name VnSgNode's record as their parent,
        // and that record has to exist by then.
        VnTestStartTypes(m_pApp,
                         {VnRegisterCoreTypes, [] {
                              VnTypeRecord::AddNodeType(&SgLight::ms_pTypeRecord, "SgLight", &VnSgNode::ms_pTypeRecord,
                                                        VN_CLASSID("VTLT"), nullptr, 240, &SgLight::CreateObject);
                              VnTypeRecord::AddNodeType(&SgProbe::ms_pTypeRecord, "SgProbe", &VnSgNode::ms_pTypeRecord,
                                                        VN_CLASSID("VTPR"), nullptr, 240, &SgProbe::CreateObject);
                          }});
        m_pManager = VnSceneGraphManager::GetInstance();
        // The seams point at members of this fixture, so TearDown has to reset them before the
        // fixture goes away.
        VnSeams::SetWindows(&m_windows);
        VnSeams::SetLights(&m_lights);
        VnSeams::SetProjectors(&m_projectors);
    }

    // The order matters. Nodes are unlinked while the manager and the seams still work, and the
    // manager is cleaned up before the seams are reset because closing it takes scenes out of
    // their windows. The registry ends before the application it was started with is deleted.
    void TearDown() override
    {
        for (auto& root : m_roots) root->Unlink(1, 1);
        m_roots.clear();
        m_lightsHeld.clear();
        m_lightDefinition = nullptr;
        // The root scene test has already called this itself, so it has to stand a second call.
        m_pManager->Cleanup();
        VnSeams::ResetAll();
        VnTestRegistryEnd(m_pApp);
        delete m_pApp;
    }

    template <typename T>
    VnTNodeRef<T> Make(const char* pcName, VnSgNode* pParent = nullptr)
    {
        // The helper is given m_roots so that a new root is recorded there and TearDown can unlink
        // it.
        return VnTestMakeSgNode<T>(pcName, pParent, m_roots);
    }

    VnTNodeRef<VnSgSceneNode> MakeScene(const char* pcName)
    {
        VnTNodeRef<VnSgSceneNode> scene;
        // The scene comes from the manager instead of a plain new.
        m_pManager->CreateSceneNode(scene);
        scene->SetName(pcName);
        // Starts each scene without a pending reset; the update test sets the flag itself to see
        // it cleared.
        scene->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        m_roots.push_back(VnTNodeRef<VnSgNode>(scene.Get()));
        return scene;
    }

    // A light with a definition, in the scene's light list.
    VnTNodeRef<SgLight> AddLight(VnSgSceneNode* pScene, uint32_t uiDefFlags, float fBrightness)
    {
        // All lights share one definition, made on first use. The scene skips lights that have
        // none.
        if (!m_lightDefinition) m_lightDefinition = new VnDefNode();
        VnTNodeRef<SgLight> light(new SgLight());
        light->SetDefinition(m_lightDefinition);
        light->m_uiDefFlags = uiDefFlags;
        light->m_fBrightness = fBrightness;
        pScene->AddLight(light);
        // Keeps the light alive until TearDown, whatever the scene does with its own list.
        m_lightsHeld.push_back(light);
        return light;
    }

    SgApp* m_pApp = nullptr;
    VnSceneGraphManager* m_pManager = nullptr;
    SgWindows m_windows;
    SgLights m_lights;
    VnProjectorStack m_projectors;
    std::vector<VnTNodeRef<VnSgNode>> m_roots;
    std::vector<VnTNodeRef<SgLight>> m_lightsHeld;
    VnTNodeRef<VnDefNode> m_lightDefinition;
};
} // namespace

// Follows the two root scenes from OnInit to Cleanup. Each is put into its window by name, and
// unlinking a scene takes it out of every window.
TEST_F(SceneGraphTest, RootScenesGoToTheirWindowsAndLeaveThemWhenUnlinked)
{
    ASSERT_EQ(1, m_pManager->OnInit());
    VnSgSceneNode* pDefault = m_pManager->GetDefaultScene();
    VnSgSceneNode* pOverlay = m_pManager->GetOverlayScene();
    ASSERT_NE(nullptr, pDefault);
    ASSERT_NE(nullptr, pOverlay);
    EXPECT_EQ(-945, m_pManager->GetPriority());

    VnNodeRef found;
    EXPECT_EQ(1, m_pManager->FindSgNodeByName(found, "VnDefaultScene"));
    EXPECT_EQ(pDefault, found.Get());
    EXPECT_EQ(1, m_pManager->FindSgNodeByName(found, "OverlayScene"));
    EXPECT_EQ(pOverlay, found.Get());
    // Drops the extra reference to the overlay scene before the scenes are unlinked and let go
    // below.
    found = nullptr;
    ASSERT_EQ(2u, m_windows.m_windows.size());
    EXPECT_EQ("VnDefaultWindow", m_windows.m_windows[0].first);
    EXPECT_EQ(pDefault, m_windows.m_windows[0].second);
    EXPECT_EQ("OverlayWindow", m_windows.m_windows[1].first);
    EXPECT_EQ(pOverlay, m_windows.m_windows[1].second);

    // New nodes for the world become the default scene's first child.
    auto a = Make<VnSgNode>("a");
    // Make recorded the node as a root. It is taken off the list because the default scene becomes
    // its parent.
    m_roots.pop_back();
    auto b = Make<VnSgNode>("b");
    m_roots.pop_back();
    m_pManager->AddToDefaultScene(a);
    m_pManager->AddToDefaultScene(b);
    // Each node is added in front of the earlier ones, so b, added last, comes first and a follows
    // it.
    EXPECT_EQ(b.Get(), pDefault->GetFirstChild());
    EXPECT_EQ(a.Get(), b->GetNextSibling());

    // Unlinking the default scene takes it out of every window.
    pDefault->Unlink(0, 0);
    ASSERT_EQ(1u, m_windows.m_windows.size());
    EXPECT_EQ(pOverlay, m_windows.m_windows[0].second);

    // Closing unlinks the overlay scene too and lets both go.
    m_pManager->Cleanup();
    EXPECT_TRUE(m_windows.m_windows.empty());
    EXPECT_EQ(nullptr, m_pManager->GetDefaultScene());
    EXPECT_EQ(nullptr, m_pManager->GetOverlayScene());
    // The test still holds a, so the node outlives its scene and must not be left pointing at a
    // parent that is gone.
    EXPECT_EQ(nullptr, a->GetParent());
}

// A scene pushes its fog only when FogFar is above 0, and its scattering only when RaylieghHeight
// is. Otherwise its children see the settings of the enclosing scene.
TEST_F(SceneGraphTest, FogAndScatteringApplyOnlyWhenInForce)
{
    struct Case
    {
        const char* pcName;
        float fFogNear, fFogFar, fRaylieghHeight;
        bool bFogPushed, bScatterPushed;
    };
    // The middle row is the boundary: exactly 0 is not in force. The last row shows that FogNear
    // has no say, since fog is pushed although it is still -1.
    const Case cases[] = {
        {"defaults", -1.0f, -1.0f, -1.0f, false, false},
        {"FogFar exactly 0", -1.0f, 0.0f, 0.0f, false, false},
        {"FogFar 0.5 with FogNear -1", -1.0f, 0.5f, 0.5f, true, true},
    };
    for (const Case& c : cases) {
        // An enclosing scene with settings in force, drawing the inner scene.
        auto outer = MakeScene("outer");
        // With the outer settings in force, a scene that pushes nothing shows the outer record on
        // top. With an empty stack the probe would see null instead.
        outer->m_fog.FogFar = 10.0f;
        outer->m_scatter.RaylieghHeight = 1.0f;
        auto inner = Make<VnSgSceneNode>("inner", outer);
        inner->m_fog.FogNear = c.fFogNear;
        inner->m_fog.FogFar = c.fFogFar;
        inner->m_scatter.RaylieghHeight = c.fRaylieghHeight;
        auto probe = Make<SgProbe>("probe", inner);

        outer->RenderTree(VN_RENDER_MASK);
        // The addresses match, so the stack refers to the scene's own record and not to a copy.
        EXPECT_EQ(c.bFogPushed ? &inner->m_fog : &outer->m_fog, probe->m_pFog) << c.pcName;
        EXPECT_EQ(c.bScatterPushed ? &inner->m_scatter : &outer->m_scatter, probe->m_pScatter) << c.pcName;
        // Pushes and pops have to balance in both cases. A pop without its push would take away
        // the outer scene's entry.
        EXPECT_EQ(0u, m_lights.GetFogCount()) << c.pcName;
        EXPECT_EQ(0u, m_lights.GetScatterCount()) << c.pcName;
    }

    // Popping an empty stack does nothing.
    auto lone = MakeScene("lone");
    lone->m_fog.FogFar = 1.0f;
    // Called without BeginRender on purpose: FogFar is above 0, so the scene tries to pop fog that
    // was never pushed.
    lone->EndRender();
    EXPECT_EQ(0u, m_lights.GetFogCount());
    EXPECT_EQ(nullptr, m_lights.GetTopFog());
}

// Assign sets the fourth element of RaylieghScatter and MieScatter to 0 and copies
// MieScatterParams whole, including its fourth element.
TEST_F(SceneGraphTest, ScatterCopiesClearTheFourthElements)
{
    VnAtmosScatterSettings source;
    source.RaylieghHeight = 2.0f;
    source.RaylieghScatter.Set(1, 2, 3, 4);
    source.MieScatter.Set(5, 6, 7, 8);
    source.MieScatterParams.Set(1, 1, 1, 9);
    VnAtmosScatterSettings copy;
    copy.Assign(source);
    EXPECT_EQ(VnVector4(1, 2, 3, 0), copy.RaylieghScatter);
    EXPECT_EQ(VnVector4(5, 6, 7, 0), copy.MieScatter);
    EXPECT_EQ(VnVector4(1, 1, 1, 9), copy.MieScatterParams);
    EXPECT_EQ(2.0f, copy.RaylieghHeight);

    // A scene definition hands copies of both records to its instances.
    VnTNodeRef<VnDefSceneNode> def(new VnDefSceneNode());
    def->SetName("Level");
    def->m_fog.FogFar = 30.0f;
    def->m_scatter.RaylieghScatter.Set(1, 2, 3, 4);
    VnTNodeRef<VnSgNode> instance;
    ASSERT_EQ(1, def->CreateInstance(instance, 0, nullptr, nullptr, 0));
    m_roots.push_back(instance);
    VnSgSceneNode* pScene = dynamic_cast<VnSgSceneNode*>(instance.Get());
    ASSERT_NE(nullptr, pScene);
    // The instance is named after its definition, with the index 0 after a colon.
    EXPECT_STREQ("Level:0", pScene->GetName());
    EXPECT_EQ(30.0f, pScene->m_fog.FogFar);
    // The 4 has become 0, so the instance gets its record by the same clearing copy.
    EXPECT_EQ(VnVector4(1, 2, 3, 0), pScene->m_scatter.RaylieghScatter);
    EXPECT_FALSE(pScene->HasExtFlags(VN_EF_TRANSFORM_CHANGED));
    EXPECT_TRUE(pScene->HasExtFlags(VN_EF_IN_MANAGER_LIST));
    EXPECT_EQ(m_pManager, pScene->GetManager());
}

// For each render the scene adds its enabled lights that have a definition and are bright enough,
// then sets both active lists back to where they stood. Flag bits 30 and 31 choose the second
// list.
TEST_F(SceneGraphTest, LightsJoinTheActiveListsOnlyWhileTheSceneRenders)
{
    // Lights already active from an enclosing drawer.
    VnTNodeRef<SgLight> earlier(new SgLight());
    // One light in each list gives a base that must survive the render, so a cleanup that simply
    // emptied the lists would fail.
    ASSERT_EQ(1, m_lights.AppendActiveLight(0, earlier, 1.0f));
    ASSERT_EQ(1, m_lights.AppendActiveLight(1, earlier, 1.0f));

    auto scene = MakeScene("scene");
    auto probe = Make<SgProbe>("probe", scene);
    AddLight(scene, 0, VN_LIGHT_MIN_BRIGHTNESS);                // exactly the threshold: added
    AddLight(scene, 0, 0.0009f);                                // too dim
    AddLight(scene, 0x40000000u, 1.0f);                         // bit 30: second list
    AddLight(scene, 0x80000000u, 1.0f);                         // bit 31: second list
    AddLight(scene, 0, 1.0f)->ClearBaseFlagBits(VN_BF_ENABLED); // disabled
    VnTNodeRef<SgLight> noDefinition(new SgLight());
    scene->AddLight(noDefinition); // no definition

    scene->RenderTree(VN_RENDER_MASK);
    // The earlier light plus the one exactly at the threshold. The dim one, the disabled one and
    // the one without a definition are left out.
    EXPECT_EQ(2u, probe->m_uiFirstLights);
    // The earlier light plus those with bit 30 and bit 31.
    EXPECT_EQ(3u, probe->m_uiSecondLights);
    EXPECT_EQ(1u, m_lights.GetActiveLightEnd(0));
    EXPECT_EQ(1u, m_lights.GetActiveLightEnd(1));
    EXPECT_EQ(1u, m_lights.GetSecondActiveLightCount());

    // A full list takes no more; afterwards both lists are as before.
    for (uint32_t i = 1; i < VN_ACTIVE_LIGHT_CAPACITY; ++i) m_lights.AppendActiveLight(0, earlier, 1.0f);
    scene->BeginRender();
    EXPECT_EQ(VN_ACTIVE_LIGHT_CAPACITY, m_lights.GetActiveLightEnd(0));
    // The full first list does not stop the second from taking its two lights: 1 + 2 = 3.
    EXPECT_EQ(3u, m_lights.GetActiveLightEnd(1));
    // The last place still holds the earlier light, so the scene's light did not overwrite it.
    EXPECT_EQ(earlier.Get(), m_lights.GetActiveLight(0, VN_ACTIVE_LIGHT_CAPACITY - 1));
    scene->EndRender();
    // The scene's light never got into this list, so nothing may be taken off. Removing one entry
    // per light of the scene would drop one that belongs to the enclosing drawer.
    EXPECT_EQ(VN_ACTIVE_LIGHT_CAPACITY, m_lights.GetActiveLightEnd(0));
    EXPECT_EQ(1u, m_lights.GetActiveLightEnd(1));
    EXPECT_EQ(1u, m_lights.GetSecondActiveLightCount());
}

// The switch lies in the manager and not in the scene. The projector is there to make the result
// visible: a rendered probe would record 1 instead of its initial 0.
TEST_F(SceneGraphTest, ASuspendedScenePassRendersNothingUntilTheSwitchGoesBack)
{
    auto scene = MakeScene("scene");
    auto probe = Make<SgProbe>("probe", scene);
    VnTNodeRef<SgProbe> projector(new SgProbe());
    scene->AddProjector(projector);
    m_pManager->m_uiScenePassSuspend = 1;
    scene->RenderTree(VN_RENDER_MASK);
    EXPECT_EQ(0u, probe->m_uiProjectors); // never rendered
    m_pManager->m_uiScenePassSuspend = 0;
    scene->RenderTree(VN_RENDER_MASK);
    EXPECT_EQ(1u, probe->m_uiProjectors);
}

// The scene pushes its enabled projectors on top of whatever is on the stack and goes back to the
// old top afterwards.
TEST_F(SceneGraphTest, ProjectorsPushedWhileTheSceneRenders)
{
    auto scene = MakeScene("scene");
    auto probe = Make<SgProbe>("probe", scene);
    VnTNodeRef<SgProbe> projectors[3] = {new SgProbe(), new SgProbe(), new SgProbe()};
    projectors[1]->ClearBaseFlagBits(VN_BF_ENABLED); // skipped, the next one still pushed
    for (auto& p : projectors) scene->AddProjector(p);
    VnTNodeRef<SgProbe> outer(new SgProbe());
    m_projectors.PushProjector(outer);

    scene->RenderTree(VN_RENDER_MASK);
    // The outer projector plus the two enabled ones.
    EXPECT_EQ(3u, probe->m_uiProjectors);
    // The disabled projector leaves no gap, so the third one of the scene follows the first
    // directly at index 2.
    EXPECT_EQ(projectors[2].Get(), m_projectors.GetProjector(2));
    EXPECT_EQ(1u, m_projectors.GetProjectorTop());

    // A full stack stops the pushes; the pop restores the top regardless.
    while (m_projectors.PushProjector(outer)) {}
    scene->PushProjectors();
    EXPECT_EQ(VN_PROJECTOR_STACK_CAPACITY, m_projectors.GetProjectorTop());
    scene->PopProjectors();
    // Nothing was pushed onto the full stack, so a pop that counted down by the number of
    // projectors would take off entries of others.
    EXPECT_EQ(VN_PROJECTOR_STACK_CAPACITY, m_projectors.GetProjectorTop());
}

// An update empties the light and projector lists, makes the scene current while its children
// update, and then calls ScenePreRender on the registered projectors. Children can therefore
// register in the same update and still be called.
TEST_F(SceneGraphTest, SceneUpdateSetsTheCurrentSceneAndCallsRegisteredProjectors)
{
    auto scene = MakeScene("scene");
    auto probe = Make<SgProbe>("probe", scene);
    // Only the count matters here, so the probe itself serves as light and projector.
    scene->AddLight(probe);
    scene->AddProjector(probe);
    scene->RegisterProjector(probe);
    probe->m_pRegisterOnUpdate = scene; // registers a second time while the scene updates
    scene->SetBaseFlagBits(VN_BF_RESET_PENDING);

    scene->UpdateTree(VN_UPDATE_MASK);
    EXPECT_EQ(scene.Get(), probe->m_pSceneSeen);
    // The current scene is set only for the length of the update.
    EXPECT_EQ(nullptr, m_pManager->GetCurrentScene());
    EXPECT_EQ(0u, scene->GetLightCount()); // emptied at the start of the update
    EXPECT_EQ(0u, scene->GetProjectorCount());
    // The probe is registered twice and called twice, so entries are not merged. The registered
    // list is also not emptied at the start as the other two are, or the first entry would be
    // lost.
    EXPECT_EQ(2, probe->m_iPreRenders); // the one registered during the update too
    EXPECT_FALSE(scene->HasBaseFlags(VN_BF_RESET_PENDING));

    // All base flags clear: no update whatever the mask.
    probe->m_pSceneSeen = nullptr;
    // A mask of 0 asks for no flags, so a plain mask test would let this scene through. With all
    // its flags clear it still has to be skipped.
    scene->SetBaseFlags(0);
    scene->UpdateTree(0);
    EXPECT_EQ(nullptr, probe->m_pSceneSeen);
    // The count stays at 2, so the registered projectors are not called either.
    EXPECT_EQ(2, probe->m_iPreRenders);

    // Cleanup lets the registered projectors go.
    scene->Cleanup();
    EXPECT_EQ(0, scene->GetRegisteredProjectors().GetCount());
    // A reference left by either registration would raise this count.
    EXPECT_EQ(2u, probe->GetRefCount()); // the test's reference and the scene's child link
}

// Checks the folder types' place in the type tree, then that a nested folder's world matrix
// includes its parent's.
TEST_F(SceneGraphTest, FoldersAreTransformGroupsOfTheirOwnManager)
{
    VnManagerBase* pFolders = VnFolderManager::ms_pInstance;
    ASSERT_NE(nullptr, pFolders);
    EXPECT_EQ(VnFolderManager::ms_pTypeRecord, pFolders->GetTypeRecord());
    EXPECT_EQ(1, VnDefFolderNode::ms_pTypeRecord->IsKindOfName("VnDefTransformNode"));
    // The opposite case: a plain definition node is no transform node, so the name lookup does not
    // simply answer yes.
    EXPECT_EQ(0, VnDefNode::ms_pTypeRecord->IsKindOfName("VnDefTransformNode"));
    EXPECT_EQ(1, VnSgFolderNode::ms_pTypeRecord->IsKindOf(VnSgTransformNode::ms_pTypeRecord));
    EXPECT_STREQ("Icons/FolderLogob.bmp", VnSgFolderNode::ms_pTypeRecord->GetIcon());
    EXPECT_EQ(1u, VnSgTransformNode::ms_pTypeRecord->GetOption(0));

    // A folder under a folder inherits its transform.
    VnTNodeRef<VnDefFolderNode> outerDef(new VnDefFolderNode());
    outerDef->SetName("Outer");
    outerDef->m_LocalToWorld.vTran.Set(0, 10, 0, 1);
    VnTNodeRef<VnDefFolderNode> innerDef(new VnDefFolderNode());
    innerDef->SetName("Inner");
    innerDef->m_LocalToWorld.vTran.Set(1, 0, 0, 1);
    outerDef->AddChild(innerDef);

    VnTNodeRef<VnSgNode> outer;
    ASSERT_EQ(1, outerDef->CreateInstance(outer, 0, nullptr, nullptr, 1));
    m_roots.push_back(outer);
    // The test for null comes first, so that a missing child fails at the ASSERT instead of
    // crashing here.
    VnSgTransformNode* pInner = outer->GetFirstChild() ? outer->GetFirstChild()->AsTransformNode() : nullptr;
    ASSERT_NE(nullptr, pInner);
    EXPECT_STREQ("Inner:0", pInner->GetName());
    // The parent goes first, because the inner folder builds its world matrix from the outer
    // one's.
    outer->UpdateWorldMatrix();
    pInner->UpdateWorldMatrix();
    // The inner offset (1, 0, 0) plus the outer (0, 10, 0).
    EXPECT_EQ(VnVector4(1, 10, 0, 1), pInner->GetUpdateWorldMatrix().vTran);
    // The definitions are not in m_roots, so the test takes their tree apart itself.
    outerDef->Unlink(1, 1);
}

// The scene and its definition use the same attribute names for fog and scattering, so values
// written by one can be read by the other once they stand under the right element name.
TEST_F(SceneGraphTest, SceneSettingsRoundTripThroughAttributes)
{
    auto scene = MakeScene("scene");
    scene->m_fog.FogFar = 25.0f;
    scene->m_fog.FogColour.Set(0.5f, 0.25f, 0.125f, 1.0f);
    scene->m_scatter.RaylieghScatter.Set(1, 2, 3, 0);
    VnAttribute root;
    ASSERT_EQ(1, scene->WriteAttributes(&root, 0));
    const VnAttribute* pPart = root.FindChild("VnSgSceneNode");
    ASSERT_NE(nullptr, pPart);
    EXPECT_EQ(nullptr, pPart->FindChild("FogColourA")); // a second name, not written

    VnTNodeRef<VnDefSceneNode> def(new VnDefSceneNode());
    VnAttribute defRoot;
    // Each class reads the element that bears its own name, so the children are copied from the
    // VnSgSceneNode element into one named for the definition.
    VnAttribute* pDefPart = defRoot.AddElement("VnDefSceneNode");
    for (uint32_t i = 0; i < pPart->GetChildCount(); ++i) {
        pDefPart->AddElement(pPart->GetChild(i)->GetName().GetCStr())->SetValueText(pPart->GetChild(i)->GetValueText());
    }
    ASSERT_EQ(1, def->ReadAttributes(&defRoot));
    EXPECT_EQ(25.0f, def->m_fog.FogFar);
    EXPECT_EQ(VnVector4(0.5f, 0.25f, 0.125f, 1.0f), def->m_fog.FogColour);
    EXPECT_EQ(VnVector4(1, 2, 3, 0), def->m_scatter.RaylieghScatter);
    // Never set in the scene, so the default of -1 has to come through the text unchanged.
    EXPECT_EQ(-1.0f, def->m_scatter.MieHeight);
}
