// Chunk headers: the definitions they create (class, flags, name, tag, the
// link both ways, attribute tracks) and the scene header's own creation.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnChunkHeaderBase.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnDefSceneNode.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnFolderManager.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnTemplate.h"
#include "core/seams/VnAttributeTrackServices.h"
#include "core/seams/VnSeams.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
class HeaderApp : public VnApplicationBase
{};

VnNodeBase* g_pBoundTo = nullptr;
VnAttributeTrack* g_pBoundTracks = nullptr;

class ChunkHeaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VnTypeRecord::DestroyAll();
        m_pApp = new HeaderApp();
        VnRegisterCoreTypes();
        m_pApp->InstantiateTypes();
        g_pBoundTo = nullptr;
        g_pBoundTracks = nullptr;
    }
    void TearDown() override
    {
        VnSeams::ResetAll();
        VnTestRegistryEnd(m_pApp);
        delete m_pApp;
    }
    HeaderApp* m_pApp = nullptr;
};

bool InDefList(VnManagerBase* pManager, VnNodeBase* pNode)
{
    for (VnNodeBase* p = pManager->GetFirstDefNode(); p; p = VnManagerBase::NextDef(p)) {
        if (p == pNode) return true;
    }
    return false;
}
} // namespace

TEST_F(ChunkHeaderTest, CreatesTheDefinitionItDescribes)
{
    VnChunkHeaderBase header;
    header.m_cDefClassId = VN_CLASSID("VFLD");
    header.m_name = "Level|Props";
    header.m_tag = "props";
    header.m_uiBaseFlags = 0x40080381u;
    header.m_uiExtFlags = 0x1Fu | VN_EF_NO_RESET;

    EXPECT_EQ(1, header.CreateDefNode());
    auto* pDefinition = dynamic_cast<VnDefFolderNode*>(header.GetDefinition());
    ASSERT_NE(nullptr, pDefinition);
    EXPECT_STREQ("Level|Props", pDefinition->GetNameOrNoName());
    EXPECT_STREQ("props", pDefinition->GetTag());
    EXPECT_EQ(0x40080381u, pDefinition->GetBaseFlags());
    EXPECT_TRUE(pDefinition->HasExtFlags(VN_EF_NO_RESET));
    EXPECT_EQ(&header, pDefinition->GetHeader());
    // The header's flags do not erase the definition's place in its manager's list.
    EXPECT_TRUE(pDefinition->HasExtFlags(VN_EF_IN_MANAGER_LIST));
    EXPECT_TRUE(InDefList(VnFolderManager::ms_pInstance, pDefinition));
    // Without tracks nothing is bound.
    EXPECT_EQ(nullptr, pDefinition->GetAttributeTracks());
}

TEST_F(ChunkHeaderTest, AnEmptyNameGivesADefinitionWithoutName)
{
    VnChunkHeaderBase header;
    header.m_cDefClassId = VN_CLASSID("VFLD");
    ASSERT_EQ(1, header.CreateDefNode());
    ASSERT_NE(nullptr, header.GetDefinition());
    EXPECT_EQ(nullptr, header.GetDefinition()->GetName()); // not the generated "VnDefFolderNode0"
}

TEST_F(ChunkHeaderTest, AnUnknownOrNonDefinitionClassCreatesNothing)
{
    VnChunkHeaderBase unknown;
    unknown.m_cDefClassId = VN_CLASSID("XXXX");
    EXPECT_EQ(0, unknown.CreateDefNode());
    EXPECT_EQ(nullptr, unknown.GetDefinition());

    // An instance class is not a definition: refused, and the node made on the way is not kept.
    VnChunkHeaderBase instance;
    instance.m_cDefClassId = VN_CLASSID("VFLS");
    EXPECT_EQ(0, instance.CreateDefNode());
    EXPECT_EQ(nullptr, instance.GetDefinition());
    m_pApp->GetDeleteQueue()->Flush(-1);
    EXPECT_EQ(nullptr, VnFolderManager::ms_pInstance->GetFirstSgNode());
}

TEST_F(ChunkHeaderTest, TracksGoToTheDefinitionAndAreBound)
{
    struct Binder : VnAttributeTrackServices
    {
        void BindTracks(VnAttributeTrack* pTracks, VnNodeBase* pNode) override
        {
            g_pBoundTracks = pTracks;
            g_pBoundTo = pNode;
        }
    } binder;
    VnSeams::SetAttributeTracks(&binder);
    VnChunkHeaderBase header;
    header.m_cDefClassId = VN_CLASSID("VFLD");
    // Only the pointer is handed on here; the track code owns what it points at.
    auto* pTracks = reinterpret_cast<VnAttributeTrack*>(&header);
    header.m_pTracks = pTracks;
    ASSERT_EQ(1, header.CreateDefNode());
    VnDefNode* pDefinition = header.GetDefinition();
    EXPECT_EQ(pTracks, pDefinition->GetAttributeTracks());
    EXPECT_EQ(pTracks, g_pBoundTracks);
    EXPECT_EQ(pDefinition, g_pBoundTo);
    pDefinition->SetAttributeTracks(nullptr); // not a real track list: nothing to free
}

TEST_F(ChunkHeaderTest, ADefinitionOutlivingItsHeaderForgetsIt)
{
    VnNodeRef keep;
    {
        VnChunkHeaderBase header;
        header.m_cDefClassId = VN_CLASSID("VFLD");
        ASSERT_EQ(1, header.CreateDefNode());
        keep = header.GetDefinition();
    }
    EXPECT_EQ(nullptr, static_cast<VnDefNode*>(keep.Get())->GetHeader());
}

TEST_F(ChunkHeaderTest, TheSceneHeaderCreatesItsSceneDefinitionWithBothSettings)
{
    VnDefSceneHeader header;
    header.m_name = "Harbour";
    header.m_tag = "level";
    header.m_uiBaseFlags = 0x1u; // not copied by the scene header
    header.m_fog.FogNear = 5.0f;
    header.m_fog.FogFar = 50.0f;
    header.m_scatter.RaylieghHeight = 8.0f;
    header.m_scatter.RaylieghScatter.Set(1, 2, 3, 4);
    header.m_scatter.MieScatter.Set(5, 6, 7, 8);

    // Another definition exists already: the scene's goes last.
    VnNodeRef first(VnSceneGraphManager::ms_pInstance->CreateNodeOfClass(VN_CLASSID("VSDN"), 1));
    ASSERT_TRUE(first);

    ASSERT_EQ(1, header.CreateDefNode());
    auto* pScene = dynamic_cast<VnDefSceneNode*>(header.GetDefinition());
    ASSERT_NE(nullptr, pScene);
    EXPECT_STREQ("Harbour", pScene->GetNameOrNoName());
    EXPECT_STREQ("level", pScene->GetTag());
    EXPECT_EQ(0x40080381u, pScene->GetBaseFlags()); // the constructor's, not the header's
    EXPECT_EQ(&header, pScene->GetHeader());
    EXPECT_FLOAT_EQ(5.0f, pScene->m_fog.FogNear);
    EXPECT_FLOAT_EQ(50.0f, pScene->m_fog.FogFar);
    EXPECT_FLOAT_EQ(8.0f, pScene->m_scatter.RaylieghHeight);
    EXPECT_FLOAT_EQ(0.0f, pScene->m_scatter.RaylieghScatter.w);
    EXPECT_FLOAT_EQ(3.0f, pScene->m_scatter.RaylieghScatter.z);
    EXPECT_FLOAT_EQ(0.0f, pScene->m_scatter.MieScatter.w);

    VnNodeBase* pLast = nullptr;
    for (VnNodeBase* p = VnSceneGraphManager::ms_pInstance->GetFirstDefNode(); p; p = VnManagerBase::NextDef(p)) {
        pLast = p;
    }
    EXPECT_EQ(pScene, pLast);
}

// A definition from a header takes the header's name, so no generated name is
// made for it; the manager's name counter still moves on by one, as for a
// generated name. A header marking its definition as from a file (whose name
// can no longer be set) leaves it the generated name, made unique as always.
TEST_F(ChunkHeaderTest, TheNameCounterMovesOnOncePerDefinitionWhicheverNameItKeeps)
{
    VnManagerBase* pFolders = VnFolderManager::ms_pInstance;
    ASSERT_NE(nullptr, pFolders);
    // A node already holding the next generated name: the generated one gets a "0".
    VnNodeRef taken(pFolders->CreateNodeOfClass(VN_CLASSID("VFLD"), 1));
    ASSERT_TRUE(taken);
    const uint32_t uiNext = pFolders->GetNameCounter();
    const std::string sTaken = "VnDefFolderNode" + std::to_string(uiNext + 1);
    taken->SetName(sTaken.c_str());

    struct Case
    {
        const char* m_pcWhat;
        uint32_t m_uiBaseFlags;
        std::string m_sExpectedName;
    };
    const Case aCases[] = {
        {"named by its header", 0x40080381u, "Level|Props"},
        {"from a file: the generated name, made unique", VN_BF_FROM_FILE, sTaken + "0"},
        {"named by its header again", 0u, "Level|Props"},
    };
    std::vector<VnChunkHeaderBase> headers(3);
    for (size_t i = 0; i < 3; ++i) {
        const Case& c = aCases[i];
        SCOPED_TRACE(c.m_pcWhat);
        const uint32_t uiBefore = pFolders->GetNameCounter();
        EXPECT_EQ(uiBefore, uiNext + i);
        VnChunkHeaderBase& header = headers[i];
        header.m_cDefClassId = VN_CLASSID("VFLD");
        header.m_name = "Level|Props";
        header.m_uiBaseFlags = c.m_uiBaseFlags;
        ASSERT_EQ(1, header.CreateDefNode());
        VnDefNode* pDefinition = header.GetDefinition();
        ASSERT_NE(nullptr, pDefinition);
        EXPECT_EQ(c.m_sExpectedName, pDefinition->GetNameOrNoName());
        EXPECT_EQ(pFolders->GetNameCounter(), uiBefore + 1);
        VnNodeRef found;
        ASSERT_EQ(1, m_pApp->FindNodeByName(found, c.m_sExpectedName.c_str()));
        // Definitions join their list at its front: of two equal names the newer is found.
        EXPECT_EQ(found.Get(), pDefinition);
        // The unnamed moment leaves nothing under "NoName" behind.
        EXPECT_EQ(0, m_pApp->FindNodeByName(found, "NoName"));
    }
    for (VnChunkHeaderBase& header : headers)
        if (header.GetDefinition()) header.GetDefinition()->Unlink(1, 1);
    taken->Unlink(1, 1);
}

namespace
{
// A folder definition that notes how it stands when it is initialised.
class NotingFolderDef : public VnDefFolderNode
{
    VN_DECLARE_TYPE(NotingFolderDef)

public:
    int OnInit() override
    {
        s_nameAtInit = GetName() ? GetName() : "(none)";
        s_bListedAtInit = HasExtFlags(VN_EF_IN_MANAGER_LIST);
        return VnDefFolderNode::OnInit();
    }
    inline static std::string s_nameAtInit;
    inline static bool s_bListedAtInit = false;
};
} // namespace

TEST(ChunkHeaderNaming, TheDefinitionEntersItsManagersListUnderTheHeadersName)
{
    VnTypeRecord::DestroyAll();
    auto* pApp = new HeaderApp();
    VnRegisterCoreTypes();
    VN_ADD_NODE_TYPE(NotingFolderDef, VnDefFolderNode, "TNFD", &VnFolderManager::ms_pInstance, 0);
    pApp->InstantiateTypes();
    VnManagerBase* pFolders = VnFolderManager::ms_pInstance;
    ASSERT_NE(nullptr, pFolders);

    // Named before it is listed and initialised: no unnamed entry is left behind.
    struct Case
    {
        const char* pcName;
        const char* pcAtInit;
    };
    const Case cases[] = {{"Lamp", "Lamp"}, {"", "(none)"}};
    std::vector<std::unique_ptr<VnChunkHeaderBase>> headers;
    for (const Case& c : cases) {
        headers.push_back(std::make_unique<VnChunkHeaderBase>());
        VnChunkHeaderBase& header = *headers.back();
        header.m_cDefClassId = VN_CLASSID("TNFD");
        header.m_name = c.pcName;
        NotingFolderDef::s_nameAtInit.clear();
        ASSERT_EQ(1, header.CreateDefNode()) << c.pcName;
        EXPECT_EQ(NotingFolderDef::s_nameAtInit, c.pcAtInit);
        EXPECT_TRUE(NotingFolderDef::s_bListedAtInit);
    }
    VnNodeRef found;
    ASSERT_EQ(1, pFolders->FindDefNodeByName(found, "lamp"));
    EXPECT_EQ(headers[0]->GetDefinition(), found.Get());
    ASSERT_EQ(1, pFolders->FindDefNodeByName(found, "NoName"));
    EXPECT_EQ(headers[1]->GetDefinition(), found.Get());
    found = nullptr;

    headers.clear();
    VnSeams::ResetAll();
    VnTestRegistryEnd(pApp);
    delete pApp;
}

// Headers that make their definitions themselves: the header's flags, its name
// and tag unless empty, the owner's list when there is an owner, the link.
TEST_F(ChunkHeaderTest, AHeaderMakingItsDefinitionItselfGivesItFlagsNameTagAndList)
{
    VnManagerBase* pFolders = VnFolderManager::ms_pInstance;
    ASSERT_NE(nullptr, pFolders);
    struct Case
    {
        const char* pcWhat;
        const char* pcHeaderName;
        const char* pcHeaderTag;
        bool bOwner;
        const char* pcName; // expected; the definition starts as "Kept" / "own"
        const char* pcTag;
        uint32_t uiExtFlags;
    };
    // The header's extended flags are 0x0040_001F (bits 0-4 and NO_RESET);
    // a listed definition has bit 25 (in a manager list) besides.
    const Case cases[] = {
        {"named, with owner", "Door", "props", true, "Door", "props", 0x0240001Fu},
        {"empty name and tag", "", "", true, "Kept", "own", 0x0240001Fu},
        {"no owner", "Gate", "", false, "Gate", "own", 0x0040001Fu},
    };
    for (const Case& c : cases) {
        VnChunkHeaderBase header;
        header.m_name = c.pcHeaderName;
        header.m_tag = c.pcHeaderTag;
        header.m_uiBaseFlags = 0x00000381u;
        header.m_uiExtFlags = 0x0040001Fu;
        VnTNodeRef<VnDefFolderNode> definition(new VnDefFolderNode());
        definition->SetName("Kept");
        definition->SetTag("own");
        header.StartDefinition(*definition, c.bOwner ? pFolders : nullptr);

        EXPECT_EQ(0x00000381u, definition->GetBaseFlags()) << c.pcWhat;
        EXPECT_EQ(c.uiExtFlags, definition->GetExtFlags()) << c.pcWhat;
        EXPECT_EQ(c.bOwner, InDefList(pFolders, definition.Get())) << c.pcWhat;
        EXPECT_STREQ(c.pcName, definition->GetNameOrNoName()) << c.pcWhat;
        EXPECT_STREQ(c.pcTag, definition->GetTag()) << c.pcWhat;
        EXPECT_EQ(&header, definition->GetHeader()) << c.pcWhat;
        EXPECT_EQ(definition.Get(), header.GetDefinition()) << c.pcWhat;
        if (c.bOwner) pFolders->RemoveNode(definition.Get());
    }
}

// A damaged file may store the engine's own extended bits (in a list, being
// deleted, singleton, prototype) in a header: the definition keeps its own.
TEST_F(ChunkHeaderTest, EngineOwnedBitsInAHeaderNeverReachItsDefinition)
{
    VnChunkHeaderBase apart;
    apart.m_uiExtFlags = 0x0040001Fu | VN_EF_ENGINE_OWNED;
    VnTNodeRef<VnDefFolderNode> definition(new VnDefFolderNode());
    apart.StartDefinition(*definition, nullptr);
    EXPECT_EQ(0x0040001Fu, definition->GetExtFlags());

    VnChunkHeaderBase created;
    created.m_cDefClassId = VN_CLASSID("VFLD");
    created.m_name = "Damaged";
    created.m_uiExtFlags = 0x0040001Fu | VN_EF_ENGINE_OWNED;
    ASSERT_EQ(1, created.CreateDefNode());
    VnNodeBase* pMade = created.GetDefinition();
    ASSERT_NE(nullptr, pMade);
    // Listed by its manager (bit 25), nothing else of the engine's.
    EXPECT_EQ(0x0240001Fu, pMade->GetExtFlags());
    EXPECT_TRUE(InDefList(VnFolderManager::ms_pInstance, pMade));
}

// The scene header's image: fog at 104 (near, far, least, most, colour with
// alpha), 8 reserved bytes, scatter at 144 (four heights and factors, then
// three vectors). Each float here is its own field's number (1 to 8 for the
// fog, 9 to 24 for the scatter); a shorter image is refused untouched.
TEST_F(ChunkHeaderTest, TheSceneHeadersImageGivesItsFogAndScatter)
{
    const VnImageDecodeFunction pfnDecode = VnFindImageDecoder(VN_CLASSID("VSDH"));
    ASSERT_NE(nullptr, pfnDecode);
    std::vector<uint8_t> image(208, 0xEE);
    const auto put = [&](uint32_t uiAt, float f) { std::memcpy(&image[uiAt], &f, 4); };
    for (int i = 0; i < 8; ++i) put(104 + 4 * i, float(1 + i));
    for (int i = 0; i < 16; ++i) put(144 + 4 * i, float(9 + i));

    VnDefSceneHeader header;
    ASSERT_EQ(1, pfnDecode(&header, VnStoredImage(image.data(), 208)));
    const VnFogSettings& fog = header.m_fog;
    EXPECT_EQ(fog.FogNear, 1.0f);
    EXPECT_EQ(fog.FogFar, 2.0f);
    EXPECT_EQ(fog.FogMin, 3.0f);
    EXPECT_EQ(fog.FogMax, 4.0f);
    EXPECT_EQ(fog.FogColour.x, 5.0f);
    EXPECT_EQ(fog.FogColour.y, 6.0f);
    EXPECT_EQ(fog.FogColour.z, 7.0f);
    EXPECT_EQ(fog.FogColour.w, 8.0f);
    const VnAtmosScatterSettings& s = header.m_scatter;
    EXPECT_EQ(s.RaylieghHeight, 9.0f);
    EXPECT_EQ(s.MieHeight, 10.0f);
    EXPECT_EQ(s.SunIntensity, 11.0f);
    EXPECT_EQ(s.DepthMultiplier, 12.0f);
    const VnVector4* apVectors[3] = {&s.RaylieghScatter, &s.MieScatter, &s.MieScatterParams};
    for (int v = 0; v < 3; ++v) {
        for (int k = 0; k < 4; ++k) EXPECT_EQ(apVectors[v]->v[k], float(13 + 4 * v + k)) << v << "," << k;
    }

    VnDefSceneHeader shortOne;
    EXPECT_EQ(0, pfnDecode(&shortOne, VnStoredImage(image.data(), 207)));
    EXPECT_EQ(shortOne.m_fog.FogNear, -1.0f);
    EXPECT_EQ(shortOne.m_scatter.DepthMultiplier, 1.0f);
}

// The template header's image: the template manager's class id at 104 and a
// slot at 112 naming the definition to copy, whose text must lie past the
// header's 120 bytes and end inside the image.
TEST_F(ChunkHeaderTest, TheTemplateHeadersNameLiesPastTheHeaderAndEndsInTheImage)
{
    const VnImageDecodeFunction pfnDecode = VnFindImageDecoder(VN_CLASSID("VTEH"));
    ASSERT_NE(nullptr, pfnDecode);
    struct Case
    {
        const char* pcWhat;
        uint32_t uiSize;
        uint32_t uiSlot;
        int iResult;
        const char* pcName;
    };
    const Case cases[] = {
        {"name after the header", 125, 120, 1, "Lamp"},
        {"null slot", 120, 0, 1, ""},
        {"last byte is the terminator", 125, 124, 1, ""},
        {"name inside the header", 125, 96, 0, "before"},
        {"name at the image's end", 125, 125, 0, "before"},
        {"no terminator", 124, 120, 0, "before"},
        {"short header", 119, 0, 0, "before"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image(128, 0);
        std::memcpy(&image[96], "Fake", 5);
        const uint32_t uiManager = VN_CLASSID("VTMA");
        std::memcpy(&image[104], &uiManager, 4);
        std::memcpy(&image[112], &c.uiSlot, 4);
        std::memcpy(&image[120], "Lamp", 5);
        VnDefTemplateHeader header;
        header.m_templateName = "before";
        VnTestLogCapture log;
        EXPECT_EQ(c.iResult, pfnDecode(&header, VnStoredImage(image.data(), c.uiSize))) << c.pcWhat;
        EXPECT_STREQ(c.pcName, header.m_templateName.GetCStr()) << c.pcWhat;
        EXPECT_EQ(c.iResult ? uiManager : 0u, header.m_cTemplateManagerId) << c.pcWhat;
        EXPECT_EQ(c.iResult == 0, log.GetCount() > 0) << c.pcWhat;
    }
}
