// Fuzz target: the project and workspace records (".vvp", ".vvw": a manager's settings, definitions, instances
// with their parents and values, the projects a workspace lists). Any text must be read or refused with a
// message, never crash, hang or overrun; what a workspace loaded goes again when it is unloaded.
//
// Input: the first byte chooses the file: even, the rest is a workspace "fuzz.vvw"; odd, it is a project
// "fuzz.vvp" that the workspace "main.vvw" lists. Run with scripts/fuzz workspace_records [SECONDS].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/VnCoreTypes.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeRef.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/seams/VnSeams.h"
#include "host/os/VnHostLog.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManager.h"
#include "platform/records/VnWorkspaceManager.h"
#include "tests/fuzz/VnFuzzFilesApp.h"
#include "tests/fuzz/VnFuzzQuietLog.h"
#include "tests/fuzz/VnFuzzTempFile.h"

namespace
{
// A manager with a setting, its definitions (a float, a count, a label) and their instances (a weight): the
// kinds of record a level's project holds.
class FuzzRecordManager : public VnManagerBase
{
    VN_DECLARE_TYPE(FuzzRecordManager)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu*) override
    {
        if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
        pTable->AddChild(VnAttributeDesc("m_uiSetting", VnAttributeType(VN_ATTR_UINT32), &m_uiSetting));
    }
    inline static VnManagerBase* ms_pInstance = nullptr;
    uint32_t m_uiSetting = 0;
};

class FuzzRecordInstance : public VnSgNode
{
    VN_DECLARE_TYPE(FuzzRecordInstance)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu*) override
    {
        if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
        pTable->AddChild(VnAttributeDesc("m_fWeight", VnAttributeType(VN_ATTR_FLOAT), &m_fWeight));
    }
    float m_fWeight = 0.0f;
};

class FuzzRecordDef : public VnDefNode
{
    VN_DECLARE_TYPE(FuzzRecordDef)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu*) override
    {
        if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
        pTable->AddChild(VnAttributeDesc("m_fSize", VnAttributeType(VN_ATTR_FLOAT), &m_fSize));
        pTable->AddChild(VnAttributeDesc("m_uiCount", VnAttributeType(VN_ATTR_UINT32), &m_uiCount));
        pTable->AddChild(VnAttributeDesc("m_Label", VnAttributeType(VN_ATTR_STRING), &m_label));
    }
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override
    {
        VnTNodeRef<FuzzRecordInstance> instance(new FuzzRecordInstance());
        InitInstance(instance, uiKey, pcName, pParent, iCreateChildren, 1);
        instance->m_fWeight = m_fSize;
        out = instance.Get();
        return 1;
    }
    float m_fSize = 1.0f;
    uint32_t m_uiCount = 0;
    VnString m_label;
};

struct World
{
    World() : folder("vn_fuzz_records")
    {
        VnFuzzQuietLog();
        VnRegisterCoreTypes();
        VnRegisterPlatformTypes();
        VN_ADD_MANAGER_TYPE(FuzzRecordManager, VnManagerBase, "TRMG", &FuzzRecordManager::ms_pInstance, 0);
        VN_ADD_NODE_TYPE(FuzzRecordDef, VnDefNode, "TRDF", &FuzzRecordManager::ms_pInstance, 0);
        VN_ADD_NODE_TYPE(FuzzRecordInstance, VnSgNode, "TRSG", &FuzzRecordManager::ms_pInstance, 0);
        app = std::make_unique<VnFuzzFilesApp>();
        app->GetHWnd()->SetQuitAfterFrames(0);
        app->OpenForFiles();
        pFiles = VnFileManager::GetInstance();
        pWorkspaces = VnWorkspaceManager::GetInstance();
        if (!pFiles || !pWorkspaces) std::abort();
        pFiles->SetDataRoot(folder.Path().c_str());
        pFiles->SetServeInterval(1);
        const std::string main =
            "<?xml version=\"1.0\"?>\n<VornicVistaProject>\n    <D-VPRM-VMPD>\n"
            "        <VnNodeName>fuzz.vvp</VnNodeName>\n    </D-VPRM-VMPD>\n</VornicVistaProject>\n";
        folder.Write("main.vvw", reinterpret_cast<const uint8_t*>(main.data()), main.size());
    }
    VnFuzzTempFolder folder;
    std::unique_ptr<VnFuzzFilesApp> app;
    VnFileManager* pFiles = nullptr;
    VnWorkspaceManager* pWorkspaces = nullptr;
};

uint32_t CountDefinitions()
{
    uint32_t n = 0;
    if (FuzzRecordManager::ms_pInstance)
        for (VnNodeBase* p = FuzzRecordManager::ms_pInstance->GetFirstDefNode(); p; p = VnManagerBase::NextDef(p)) ++n;
    return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World* s_pWorld = new World();
    World& w = *s_pWorld;
    if (size == 0) return 0;
    const bool bWorkspace = (data[0] & 1) == 0;
    w.folder.Write(bWorkspace ? "fuzz.vvw" : "fuzz.vvp", data + 1, size - 1);
    const uint32_t uiBefore = CountDefinitions();
    VnNodeRef loaded;
    w.pFiles->LoadFile(loaded, bWorkspace ? "fuzz.vvw" : "main.vvw", 0, nullptr, nullptr, nullptr);
    if (loaded) w.pWorkspaces->UnloadWorkspace(loaded.Get());
    loaded = VnNodeRef();
    w.app->GetDeleteQueue()->Flush(-1);
    // Whatever the workspace and its projects defined went with it.
    if (CountDefinitions() != uiBefore) std::abort();
    w.folder.Write("fuzz.vvp", nullptr, 0);
    return 0;
}
