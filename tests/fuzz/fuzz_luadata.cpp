// Fuzz target: the reader of the scripts' saved globals. Any saved game must
// be applied or refused whole with a message, never crash, hang or overrun,
// and the script state's stack must be as it was.
//
// Input: the saved game's text. Run with scripts/fuzz luadata [SECONDS].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Common/Source/lua-src/src/lua.h"
#include "core/containers/VnString.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "host/os/VnHostLog.h"
#include "script/VnLuaData.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"
#include "tests/fuzz/VnFuzzScriptHost.h"
#include "tests/fuzz/VnFuzzXml.h"

namespace
{
// One opened script host with a scene and one running script node, Door_Script.
struct World
{
    World()
    {
        pApp = VnFuzzStartScripts({}, [] { return 0.02f; });
        pManager = VnLuaScriptManager::GetInstance();
        pManager->OnInit();
        pManager->Open();
        root = new VnSgNode();
        root->SetName("Root");
        auto* pDefinition =
            static_cast<VnDefLuaScriptNode*>(pManager->CreateNodeOfClass(VnMakeClassId('V', 'S', 'L', 'D'), 1));
        pDefinition->SetName("Door_Def");
        pDefinition->CompileFromText("global open\nopen = false\n");
        VnTNodeRef<VnSgNode> out;
        pDefinition->CreateInstance(out, 0, "Door_Script", root.Get(), 0);
        out->Reset();
        out->Update();
        door = out.Get();
    }
    VnFuzzScriptApp* pApp;
    VnLuaScriptManager* pManager;
    VnTNodeRef<VnSgNode> root;
    VnTNodeRef<VnSgNode> door;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World* s_pWorld = new World();
    VnXmlDocument document;
    if (!VnFuzzLoadXml(data, size, "fuzz.xml", document)) return 0;
    lua_State* L = s_pWorld->pManager->GetMainState();
    const int iTop = lua_gettop(L);
    VnString error;
    const bool bApplied = LoadLuaData(&document.GetRoot(), error);
    if (bApplied != error.IsEmpty()) std::abort();
    if (lua_gettop(L) != iTop) std::abort();
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
