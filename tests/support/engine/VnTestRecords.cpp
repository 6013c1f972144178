/*
 * Builds a small application world in which tests write record files to a temporary folder, load
 * them and look up the nodes that come out. The constructor empties the type registry, fills it,
 * opens the managers and points the file manager at the folder; End takes all of it down again,
 * once. The test types offer their members through attribute tables, and a definition hands its
 * size on to the instances it makes. Finding and counting records goes through the test record
 * manager, while Find asks the whole application.
 */
#include "tests/support/engine/VnTestRecords.h"

#include <fstream>

#include "core/VnCoreTypes.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSeams.h"
#include "platform/VnPlatformTypes.h"
#include "platform/files/VnFileManager.h"
#include "platform/records/VnProjectManager.h"
#include "platform/records/VnWorkspaceManager.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/support/host/VnTestWholeFile.h"

void VnTestRecordManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    // The attribute is added just when the table is the one for this class's record; for another
    // table the call returns with nothing added.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("m_uiSetting", VnAttributeType(VN_ATTR_UINT32), &m_uiSetting));
}

void VnTestRecordDef::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("m_fSize", VnAttributeType(VN_ATTR_FLOAT), &m_fSize));
    pTable->AddChild(VnAttributeDesc("m_uiCount", VnAttributeType(VN_ATTR_UINT32), &m_uiCount));
    pTable->AddChild(VnAttributeDesc("m_Label", VnAttributeType(VN_ATTR_STRING), &m_label));
}

int VnTestRecordDef::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                    int iCreateChildren)
{
    // The local reference holds the new instance until out takes it over.
    VnTNodeRef<VnTestRecordInstance> instance(new VnTestRecordInstance());
    InitInstance(instance, uiKey, pcName, pParent, iCreateChildren, 1);
    // Set after InitInstance, so the definition's size is what stays in the weight: a definition
    // with m_fSize 2.5 gives an instance with m_fWeight 2.5.
    instance->m_fWeight = m_fSize;
    out = instance.Get();
    return 1;
}

int VnTestRecordDef::OnInit()
{
    // Keeps the thread that ran the initialisation, so a test can tell on which thread a load made
    // the node.
    m_madeOn = std::this_thread::get_id();
    return VnDefNode::OnInit();
}

void VnTestRecordInstance::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("m_fWeight", VnAttributeType(VN_ATTR_FLOAT), &m_fWeight));
}

int VnTestRecordInstance::OnInit()
{
    m_madeOn = std::this_thread::get_id();
    return VnSgNode::OnInit();
}

void VnTestShadowManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("m_fBias", VnAttributeType(VN_ATTR_FLOAT), &m_fBias));
}

namespace
{
// The application as Init leaves it for loading and saving, without the game's start.
class RecordApplication : public VnApplication
{
public:
    void OpenForRecords()
    {
        // Nothing here is drawn or read back: a small back buffer keeps each world's device cheap to make.
        GetDisplaySettings()->m_uiWidth = 256;
        GetDisplaySettings()->m_uiHeight = 192;
        CreateAndOpenManagers();
        // The XML services are handed the file manager and the clock manager, so they are bound
        // after the managers have been created.
        m_xmlServices.Bind(VnFileManager::GetInstance(), GetClockManager());
        VnSeams::SetXmlDocuments(&m_xmlServices);
    }
};
} // namespace

VnTestRecordWorld::VnTestRecordWorld() : VnTestRecordWorld(nullptr) {}

VnTestRecordWorld::VnTestRecordWorld(void (*pfnRegisterMore)())
{
    // Whatever an earlier test left registered goes first, so the registrations below start from
    // an empty registry.
    VnTypeRecord::DestroyAll();
    VnApplicationBase::ResetBufferIndices();
    VnRegisterCoreTypes();
    VnRegisterPlatformTypes();
    VN_ADD_MANAGER_TYPE(VnTestRecordManager, VnManagerBase, "TRMG", &VnTestRecordManager::ms_pInstance, 0);
    VN_ADD_NODE_TYPE(VnTestRecordDef, VnDefNode, "TRDF", &VnTestRecordManager::ms_pInstance, 0);
    VN_ADD_NODE_TYPE(VnTestRecordInstance, VnSgNode, "TRSG", &VnTestRecordManager::ms_pInstance, 0);
    VnTypeRecord::AddManagerType(&VnTestShadowManager::ms_pTypeRecord, "VnShadowManager",
                                 &VnManagerBase::ms_pTypeRecord, VN_CLASSID("VSHM"), &VnTestShadowManager::ms_pInstance,
                                 0, &VnTestShadowManager::CreateObject);
    if (pfnRegisterMore) pfnRegisterMore();
    m_pRoot = std::make_unique<VnTestTempFolder>("vn_records");
    // Held as a RecordApplication until OpenForRecords has run, because m_pApp knows the object as
    // a VnApplication, which has no such method.
    auto pApp = std::make_unique<RecordApplication>();
    pApp->GetHWnd()->SetQuitAfterFrames(0);
    pApp->OpenForRecords();
    m_pApp = std::move(pApp);
    // Files() goes through m_pApp, so these settings have to come after the move.
    Files().SetDataRoot(m_pRoot->Path().c_str());
    Files().SetServeInterval(1);
}

VnTestRecordWorld::~VnTestRecordWorld() { End(); }

void VnTestRecordWorld::End()
{
    // A test may call End itself; the destructor's call then returns here, before it touches
    // m_pApp, which is null by then. For the same reason App, Files, Load and Find must not be
    // used after End.
    if (m_bEnded) return;
    m_bEnded = true;
    m_pApp->CloseManagers();
    // Nodes waiting for deletion go while the application that owns the queue and the type records
    // still exist. The folder goes last, after everything that could have a file open in it.
    m_pApp->GetDeleteQueue()->Flush(-1);
    m_pApp.reset();
    VnTypeRecord::DestroyAll();
    m_pRoot.reset();
}

VnFileManager& VnTestRecordWorld::Files() { return *static_cast<VnFileManager*>(m_pApp->GetFileManager()); }
VnProjectManager& VnTestRecordWorld::Projects() { return *VnProjectManager::GetInstance(); }
VnWorkspaceManager& VnTestRecordWorld::Workspaces() { return *VnWorkspaceManager::GetInstance(); }

std::string VnTestRecordWorld::HostPath(const std::string& path) const { return m_pRoot->P(path); }

void VnTestRecordWorld::Write(const std::string& path, const std::string& text) const
{
    // Binary mode writes the text byte for byte, with no change to line ends. An existing file is
    // replaced, and a folder named in the path must already be there, since ofstream makes none.
    std::ofstream(HostPath(path), std::ios::binary) << text;
}

std::string VnTestRecordWorld::Read(const std::string& path) const { return VnTestReadWholeFile(HostPath(path)); }

VnNodeRef VnTestRecordWorld::Load(const char* pcPath, uint32_t uiFlags)
{
    VnNodeRef out;
    // The return value is not passed on; a load that sets no node leaves the reference null, and
    // that is what a test checks.
    Files().LoadFile(out, pcPath, uiFlags, nullptr, nullptr, nullptr);
    return out;
}

VnNodeBase* VnTestRecordWorld::Find(const char* pcName)
{
    VnNodeRef found;
    m_pApp->FindNodeByName(found, pcName);
    return found.Get(); // the managers' lists keep it
}

VnTestRecordDef* VnTestRecordWorld::FindDef(const char* pcName)
{
    VnNodeRef found;
    Records().FindDefNodeByName(found, pcName);
    // A definition of another class gives null here, the same answer as an absent one.
    return dynamic_cast<VnTestRecordDef*>(found.Get());
}

VnTestRecordInstance* VnTestRecordWorld::FindInstance(const char* pcName)
{
    VnNodeRef found;
    Records().FindSgNodeByName(found, pcName);
    return dynamic_cast<VnTestRecordInstance*>(found.Get());
}

uint32_t VnTestRecordWorld::CountDefs()
{
    uint32_t ui = 0;
    // Counts the manager's definitions of whatever class, so the number can include nodes that
    // FindDef answers with null. An empty list gives 0.
    for (VnNodeBase* p = Records().GetFirstDefNode(); p; p = VnManagerBase::NextDef(p)) ++ui;
    return ui;
}

uint32_t VnTestRecordWorld::CountInstances()
{
    uint32_t ui = 0;
    for (VnNodeBase* p = Records().GetFirstSgNode(); p; p = VnManagerBase::NextSg(p)) ++ui;
    return ui;
}
