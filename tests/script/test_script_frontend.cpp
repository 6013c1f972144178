// The demo's front-end workspace: its script node loads, compiles, goes idle
// and offers the functions the front-end screens call.
#include "tests/script/test_script_fixture.h"

#include "core/scene/VnSceneGraphManager.h"
#include "core/seams/VnSeams.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "platform/records/VnProjectManager.h"
#include "platform/records/VnWorkspaceManager.h"

namespace scripttest
{
using FrontEndData = ScriptTest;

// Loads a real front-end workspace from the test data and checks that its startup script compiles,
// settles to idle and answers the calls made to it. The data root, the open workspace manager, the
// attribute paths and a default scene must be in place before the document is read, and pending
// links are resolved before the script node is looked up by name.
TEST_F(FrontEndData, StartupScriptLoadsCompilesAndStaysIdle)
{
    // Replaces the empty temporary folder that the base fixture set as data root.
    VnFileManager::GetInstance()->SetDataRoot(VN_SCRIPT_TEST_DATA);
    VnHostClearFolderCache();
    VnWorkspaceManager* pWorkspaces = VnWorkspaceManager::GetInstance();
    ASSERT_NE(pWorkspaces, nullptr);
    pWorkspaces->Open();
    // Paths in the records are made absolute against the workspace being read.
    VnSeams::SetAttributePaths(VnProjectManager::GetInstance());
    VnSceneGraphManager* pScenes = VnSceneGraphManager::GetInstance();
    ASSERT_NE(pScenes, nullptr);
    if (!pScenes->GetDefaultScene()) pScenes->OnInit();
    const char* pcPath = "Data/Common/WorkSpace/Cutscene_FE_01.Vvw";
    std::unique_ptr<VnStream> pStream(VnFileManager::GetInstance()->OpenRead(pcPath, 0));
    ASSERT_TRUE(pStream);
    VnXmlDocument document;
    ASSERT_EQ(document.Load(pStream.get()), 1);
    VnNodeRef workspace;
    ASSERT_EQ(pWorkspaces->ReadWorkspaceDocument(workspace, document, pcPath, 0, nullptr, nullptr, nullptr), 1);
    pWorkspaces->ResolvePendingLinks();
    VnNodeRef found;
    m_pApp->FindNodeByName(found, "Startup_Script");
    auto* pNode = dynamic_cast<VnSgLuaScriptNode*>(found.Get());
    ASSERT_NE(pNode, nullptr);
    ASSERT_NE(pNode->GetParent(), nullptr);
    // The node is stepped by hand, as nothing here runs the application's update list.
    for (int i = 0; i < 3; ++i) pNode->Update();
    auto* pDefinition = dynamic_cast<VnDefLuaScriptNode*>(pNode->GetDefinition());
    ASSERT_NE(pDefinition, nullptr);
    EXPECT_EQ(pDefinition->GetCompileState(), VnDefLuaScriptNode::COMPILE_OK)
        << pDefinition->GetCompileError().GetCStr() << " " << pDefinition->GetScriptFilename().GetCStr();
    EXPECT_EQ(pNode->GetRunStatus(), VnSgLuaScriptNode::STATUS_IDLE);
    EXPECT_TRUE(pNode->CallScriptFunction("ExitPellith", 1));
    EXPECT_TRUE(pNode->CallScriptFunction("EnterPellith", 1));
    EXPECT_EQ(pNode->GetRunStatus(), VnSgLuaScriptNode::STATUS_IDLE);
    // Slot 0 holding no text shows that neither the steps nor the two calls left a message there.
    EXPECT_TRUE(m_pManager->GetMessageText(0).IsEmpty()) << m_pManager->GetMessageText(0).GetCStr();
    // Hands the node to the fixture, so TearDown unlinks it before the script manager closes.
    m_instances.emplace_back(pNode);
    pWorkspaces->Close();
}
} // namespace scripttest
