// A fresh registry with the core and platform types, a test resource class
// ("VTRS", object size 104, one word at 96) and the file manager joined to a
// temporary data root, for the binary node file tests.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgManager.h"
#include "core/seams/VnSeams.h"
#include "host/os/VnHostFile.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManager.h"
#include "tests/support/engine/VnTestDataRootFixture.h"
#include "tests/support/host/VnTestTempFolder.h"

namespace vnvpctest
{
class TestResource : public VnNodeBase
{
    VN_DECLARE_TYPE(TestResource)

public:
    int OnInit() override
    {
        m_initThread = std::this_thread::get_id();
        return VnNodeBase::OnInit();
    }
    uint32_t m_uiWord = 0;
    std::thread::id m_decodeThread;
    std::thread::id m_initThread;
};

// Test resources decoded so far.
inline int g_iTestResourceDecodes = 0;

inline int DecodeTestResource(VnObjectBase* pObject, const VnStoredImage& image)
{
    ++g_iTestResourceDecodes;
    if (!image.Has(96, 4)) return 0;
    TestResource* p = static_cast<TestResource*>(pObject);
    p->m_uiWord = image.U32(96);
    p->m_decodeThread = std::this_thread::get_id();
    return 1;
}

// Damages a fixture: a little-endian word at an offset.
inline void PutU32(std::vector<uint8_t>& b, uint32_t uiAt, uint32_t uiValue)
{
    for (int i = 0; i < 4; ++i) b[uiAt + i] = static_cast<uint8_t>(uiValue >> (8 * i));
}

class VpcFixture : public VnTestDataRootFixture
{
protected:
    void SetUp() override
    {
        StartDataRoot("vn_vpc", {VnRegisterCoreTypes, VnRegisterPlatformTypes, [] {
                                     VN_ADD_NODE_TYPE(TestResource, VnNodeBase, "VTRS", nullptr, 104);
                                     VnRegisterImageDecoder(VN_CLASSID("VTRS"), &DecodeTestResource);
                                 }});
    }

    // Definitions in a manager's list.
    static int DefCount(VnManagerBase* pManager)
    {
        int i = 0;
        for (VnNodeBase* p = pManager->GetFirstDefNode(); p; p = VnManagerBase::NextDef(p)) ++i;
        return i;
    }
    // The definitions the scene, scene-graph and file managers hold: a refused load leaves them as they were.
    struct HeldDefs
    {
        int m_iScenes, m_iDefs, m_iFiles;
        bool operator==(const HeldDefs&) const = default;
        friend std::ostream& operator<<(std::ostream& o, const HeldDefs& h)
        {
            return o << "scenes " << h.m_iScenes << ", definitions " << h.m_iDefs << ", files " << h.m_iFiles;
        }
    };
    HeldDefs Held() const
    {
        return {DefCount(VnSceneGraphManager::ms_pInstance), DefCount(VnSgManager::ms_pInstance), DefCount(m_pFiles)};
    }
};
} // namespace vnvpctest
