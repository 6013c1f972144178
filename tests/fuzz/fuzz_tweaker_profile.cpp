// Fuzz target: the debug tweaker's profile file (root "VornicTweekerAttributes", an element per tweaked value,
// nested as the tree is). Any text must be applied or refused whole, never crash, hang or overrun: a refused
// profile changes no value; after an applied one, a save writes the values as they then are, and a reload reads
// them back.
//
// Input: the profile's text. Run with scripts/fuzz tweaker_profile [SECONDS].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/VnCoreTypes.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSeams.h"
#include "debugui/tweaker/VnROSTweeker.h"
#include "host/os/VnHostLog.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManager.h"
#include "tests/fuzz/VnFuzzFilesApp.h"
#include "tests/fuzz/VnFuzzQuietLog.h"
#include "tests/fuzz/VnFuzzTempFile.h"

namespace
{
// The values a developer tweaks: a limited float, a limited and a plain unsigned, a signed, a vector and a bit,
// two of them in a group of their own.
struct Values
{
    float fGain = 1.0f;
    uint32_t uiCount = 1;
    uint32_t uiPlain = 7;
    int32_t iOffset = -3;
    float afVector[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    uint32_t uiFlags = 0x5;
    bool operator==(const Values& o) const { return std::memcmp(this, &o, sizeof(Values)) == 0; }
};

struct World
{
    World() : folder("vn_fuzz_tweaker")
    {
        VnFuzzQuietLog();
        VnRegisterCoreTypes();
        VnRegisterPlatformTypes();
        app = std::make_unique<VnFuzzFilesApp>();
        app->GetHWnd()->SetQuitAfterFrames(0);
        app->OpenForFiles();
        VnFileManager* pFiles = VnFileManager::GetInstance();
        if (!pFiles) std::abort();
        pFiles->SetDataRoot(folder.Path().c_str());
        // The profiles are the user's: $XDG_DATA_HOME/Corvane/Tweaker/.
        ::setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
        std::filesystem::create_directories(folder.P("Corvane/Tweaker"));
        VnAttribute* pRoot = panel.GetRootAttribute();
        VnAttributeType gain(VN_ATTR_FLOAT, 0u, 0u);
        const float fMin = 0.0f, fMax = 2.0f;
        std::memcpy(&gain.m_uiMin, &fMin, 4);
        std::memcpy(&gain.m_uiMax, &fMax, 4);
        pRoot->AddChild(VnAttributeDesc("Gain", gain, &values.fGain));
        pRoot->AddChild(VnAttributeDesc("Count", VnAttributeType(VN_ATTR_UINT32, 0u, 3u), &values.uiCount));
        VnAttribute* pGroup = pRoot->AddChild(VnAttributeDesc("Group", VnAttributeType(VN_ATTR_NONE), nullptr));
        pGroup->AddChild(VnAttributeDesc("Plain", VnAttributeType(VN_ATTR_UINT32), &values.uiPlain));
        pGroup->AddChild(VnAttributeDesc("Offset", VnAttributeType(VN_ATTR_INT32), &values.iOffset));
        pRoot->AddChild(VnAttributeDesc("Where", VnAttributeType(VN_ATTR_VECTOR4), values.afVector));
        pRoot->AddChild(VnAttributeDesc("Lit", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT, 0u, 1u),
                                        &values.uiFlags, 1, 2));
        panel.BuildTree();
        panel.SetProfileFileName(0, "profile.xml");
        panel.SetProfileFileName(1, "saved.xml");
    }
    VnFuzzTempFolder folder;
    std::unique_ptr<VnFuzzFilesApp> app;
    Values values;
    VnTweekerRootPanel panel;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World* s_pWorld = new World();
    World& w = *s_pWorld;
    w.values = Values();
    w.folder.Write("Corvane/Tweaker/profile.xml", data, size);
    const Values before = w.values;
    if (!w.panel.ReloadProfile(0)) {
        if (!(w.values == before)) std::abort();
        return 0;
    }
    // A save writes the values as they are now (the program may have changed them since the profile was read),
    // and a reload reads back what it wrote.
    Values changed;
    changed.fGain = 0.75f;
    changed.uiCount = 3;
    changed.uiPlain = 11;
    changed.iOffset = -9;
    changed.afVector[0] = 5.0f;
    changed.afVector[1] = 6.0f;
    changed.afVector[2] = 7.0f;
    changed.afVector[3] = 8.0f;
    changed.uiFlags = w.values.uiFlags ^ 0x4u;
    w.values = changed;
    if (!w.panel.SaveProfile(1)) std::abort();
    w.values = Values();
    if (!w.panel.ReloadProfile(1)) std::abort();
    if (!(w.values == changed)) std::abort();
    return 0;
}
