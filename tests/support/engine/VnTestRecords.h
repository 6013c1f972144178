// A small world for loading and saving workspaces and projects: an application
// with the core and platform managers open over a temporary data root, plus a
// test manager owning a definition class and an instance class with a few
// attributes of each kind, and a stand-in shadow manager (whose settings a
// saved project carries).
//
//   VnTestRecordWorld world;          // SetUp: registry, application, managers open
//   world.Write("a.vvp", text);       // a file in the data root
//   world.Load("a.vvp");              // LoadFile at once
//   world.End();                      // TearDown (also done by the destructor)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "core/containers/VnString.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgNode.h"
#include "platform/application/VnApplication.h"

class VnFileManager;
class VnTestTempFolder;
class VnProjectManager;
class VnWorkspaceManager;

// Class ids: manager "TRMG", definition "TRDF", instance "TRSG"; shadow manager "VSHM".
class VnTestRecordManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnTestRecordManager)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    inline static VnManagerBase* ms_pInstance = nullptr;
    uint32_t m_uiSetting = 0; // "m_uiSetting"
};

class VnTestRecordDef : public VnDefNode
{
    VN_DECLARE_TYPE(VnTestRecordDef)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
    int OnInit() override;
    float m_fSize = 1.0f;   // "m_fSize"
    uint32_t m_uiCount = 0; // "m_uiCount"
    VnString m_label;       // "m_Label"
    std::thread::id m_madeOn;
};

class VnTestRecordInstance : public VnSgNode
{
    VN_DECLARE_TYPE(VnTestRecordInstance)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override;
    float m_fWeight = 0.0f; // "m_fWeight"
    std::thread::id m_madeOn;
};

class VnTestShadowManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnTestShadowManager)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    inline static VnManagerBase* ms_pInstance = nullptr;
    float m_fBias = 0.0f; // "m_fBias"
};

class VnTestRecordWorld
{
public:
    VnTestRecordWorld();
    // pfnRegisterMore adds the types of the libraries a test needs beside the
    // core and platform ones, before the application creates its managers.
    explicit VnTestRecordWorld(void (*pfnRegisterMore)());
    ~VnTestRecordWorld();
    VnTestRecordWorld(const VnTestRecordWorld&) = delete;
    VnTestRecordWorld& operator=(const VnTestRecordWorld&) = delete;

    // Closes the managers and empties the registry (once).
    void End();

    // A file of the data root, written or read whole.
    void Write(const std::string& path, const std::string& text) const;
    std::string Read(const std::string& path) const;
    std::string HostPath(const std::string& path) const;

    // LoadFile at once: the node, or null.
    VnNodeRef Load(const char* pcPath, uint32_t uiFlags = 0);

    VnApplication& App() { return *m_pApp; }
    VnFileManager& Files();
    VnProjectManager& Projects();
    VnWorkspaceManager& Workspaces();
    VnManagerBase& Records() { return *VnTestRecordManager::ms_pInstance; }
    // Finds across the managers (null when absent).
    VnNodeBase* Find(const char* pcName);
    VnTestRecordDef* FindDef(const char* pcName);
    VnTestRecordInstance* FindInstance(const char* pcName);
    uint32_t CountDefs();
    uint32_t CountInstances();

private:
    std::unique_ptr<VnTestTempFolder> m_pRoot;
    std::unique_ptr<VnApplication> m_pApp;
    bool m_bEnded = false;
};
