// The script host for the script benchmarks: a registry of the core,
// platform, logic and script types (and, through pRegisterMore, a family
// above them), the script manager open on a fixed frame clock, and a scene
// root for the instances. Taken down, with the registry, when it goes.
#pragma once

#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgNode.h"
#include "logic/VnLogicTypes.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"
#include "script/VnScriptTypes.h"
#include "tests/support/engine/VnTestRegistry.h"

class VnBenchScriptWorld
{
public:
    explicit VnBenchScriptWorld(void (*pRegisterMore)() = nullptr)
    {
        VnTestRegistryBegin();
        pApp = new VnApplication();
        VnRegisterCoreTypes();
        VnRegisterPlatformTypes();
        VnRegisterLogicTypes();
        VnRegisterScriptTypes();
        if (pRegisterMore) pRegisterMore();
        pApp->InstantiateTypes();
        VnLuaScriptManager::SetClockFunctions([] { return false; }, [] { return 0.02f; });
        pManager = VnLuaScriptManager::GetInstance();
        pManager->OnInit();
        pManager->Open();
        root = new VnSgNode();
    }
    ~VnBenchScriptWorld()
    {
        UnlinkInstances();
        root->Unlink(1, 1);
        root = nullptr;
        definitions.clear();
        pManager->Close();
        // The script manager put itself on the application's update list as it opened; it goes with the registry.
        pApp->GetUpdateList().RemoveAll();
        VnLuaScriptManager::SetClockFunctions(nullptr, nullptr);
        VnTestRegistryEnd(pApp);
        delete pApp;
    }
    VnBenchScriptWorld(const VnBenchScriptWorld&) = delete;
    VnBenchScriptWorld& operator=(const VnBenchScriptWorld&) = delete;

    // The script instances go first: a world with more under the root takes
    // them down before the rest.
    void UnlinkInstances()
    {
        for (auto& node : instances) node->Unlink(1, 1);
        instances.clear();
    }

    VnApplication* pApp = nullptr;
    VnLuaScriptManager* pManager = nullptr;
    VnTNodeRef<VnSgNode> root;
    std::vector<VnNodeRef> definitions;
    std::vector<VnTNodeRef<VnSgLuaScriptNode>> instances;
};
