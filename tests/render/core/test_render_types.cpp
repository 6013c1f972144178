// The renderer core's type registration: names, class ids, kinds, parents,
// stored sizes and owning managers as the engine's renderer table gives them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/core/VnBlitManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnMovie.h"
#include "render/core/VnPostProcessManager.h"
#include "render/core/VnWindowManagerBase.h"
#include "test_movie_fixture.h"
#include "tests/support/engine/VnTestTypeRows.h"

namespace
{
using vnmovietest::RegistryTest;
using RenderTypesTest = RegistryTest;

// One expected registration. The manager is held as the address of its static instance pointer,
// not as the pointer's value, so a row can be checked even while that manager does not exist and
// the pointer is null.
struct TypeRow
{
    VnTestTypeRow m_type;
    VnManagerBase** m_ppManager;
    bool m_bAbstract = false; // no factory: cannot be created by name
};

// The registered renderer types in registration order.
const std::vector<TypeRow>& Rows()
{
    // Row order is part of the expectation, because TypesAreRegisteredInTableOrder compares
    // neighbours; a new type goes where its registration runs, not at the end. The abstract bases
    // have a null manager address and no factory. VnDeviceWindowNode and VnSgWindowNode share the
    // class id VWIN, so a row is identified by its name, not its id.
    static const std::vector<TypeRow> rows = {
        {{"VnCameraManager", VN_TYPE_KIND_MANAGER, "VnManagerBase", VN_CLASSID("VCAM"), 368},
         &VnCameraManager::ms_pInstance},
        {{"VnSgCameraHeader", VN_TYPE_KIND_HEADER, "VnChunkHeaderBase", VN_CLASSID("VCIH"), 192},
         &VnCameraManager::ms_pInstance},
        {{"VnSgCameraNode", VN_TYPE_KIND_NODE, "VnSgTransformNode", VN_CLASSID("VCIN"), 1824},
         &VnCameraManager::ms_pInstance},
        {{"VnDefCameraHeader", VN_TYPE_KIND_HEADER, "VnChunkHeaderBase", VN_CLASSID("VCEH"), 224},
         &VnCameraManager::ms_pInstance},
        {{"VnDefCameraNode", VN_TYPE_KIND_NODE, "VnDefTransformNode", VN_CLASSID("VCEN"), 352},
         &VnCameraManager::ms_pInstance},
        {{"VnPostProcessManagerBase", VN_TYPE_KIND_NODE, "VnManagerBase", VN_CLASSID("VPTB"), 1232}, nullptr, true},
        {{"VnPostProcessManager", VN_TYPE_KIND_MANAGER, "VnPostProcessManagerBase", VN_CLASSID("VPTM"), 1232},
         &VnPostProcessManager::ms_pInstance},
        {{"VnMovieManager", VN_TYPE_KIND_MANAGER, "VnManagerBase", VN_CLASSID("VMOM"), 192},
         &VnMovieManager::ms_pInstance},
        {{"VnDefMovieNodeBase", VN_TYPE_KIND_NODE, "VnDefNode", VN_CLASSID("VMOB"), 256},
         &VnMovieManager::ms_pInstance},
        {{"VnDefMovieNode", VN_TYPE_KIND_NODE, "VnDefMovieNodeBase", VN_CLASSID("VMOD"), 288},
         &VnMovieManager::ms_pInstance},
        {{"VnDefMovieHeader", VN_TYPE_KIND_HEADER, "VnChunkHeaderBase", VN_CLASSID("VMOH"), 104},
         &VnMovieManager::ms_pInstance},
        {{"VnSgMovieNode", VN_TYPE_KIND_NODE, "VnSgNode", VN_CLASSID("VMOS"), 288}, &VnMovieManager::ms_pInstance},
        {{"VnWindowManagerBase", VN_TYPE_KIND_NODE, "VnManagerBase", VN_CLASSID("VWIB"), 1311456}, nullptr, true},
        {{"VnWindowManager", VN_TYPE_KIND_MANAGER, "VnWindowManagerBase", VN_CLASSID("VWIM"), 1311664},
         &VnWindowManagerBase::ms_pInstance},
        {{"VnDeviceWindowNode", VN_TYPE_KIND_NODE, "VnSgWindowNode", VN_CLASSID("VWIN"), 752},
         &VnWindowManagerBase::ms_pInstance},
        {{"VnSgWindowNode", VN_TYPE_KIND_NODE, "VnSgNode", VN_CLASSID("VWIN"), 752},
         &VnWindowManagerBase::ms_pInstance},
        {{"VnDefWindowNodeBase", VN_TYPE_KIND_NODE, "VnDefNode", VN_CLASSID("VWDB"), 208},
         &VnWindowManagerBase::ms_pInstance},
        {{"VnDefWindowNode", VN_TYPE_KIND_NODE, "VnDefWindowNodeBase", VN_CLASSID("VWDN"), 208},
         &VnWindowManagerBase::ms_pInstance},
        {{"VnBlitManagerBase", VN_TYPE_KIND_NODE, "VnManagerBase", VN_CLASSID("VBMB"), 208}, nullptr, true},
        {{"VnBlitManager", VN_TYPE_KIND_MANAGER, "VnBlitManagerBase", VN_CLASSID("VBLM"), 208},
         &VnBlitManager::ms_pInstance},
    };
    return rows;
}

// Factories are checked only for being present or absent; the other values are compared exactly
// with the row.
TEST_F(RenderTypesTest, EveryRendererTypeIsRegisteredWithItsTableValues)
{
    for (const TypeRow& row : Rows()) {
        SCOPED_TRACE(row.m_type.m_pcName);
        // Types whose manager this program does not make (abstract bases, the
        // window types before the Direct3D window manager) are found in the registry's list.
        VnTypeRecord* pType = VnTestFindType(row.m_type.m_pcName);
        // A missing type ends the whole test here, since the lines below dereference the record;
        // the trace above names the row.
        ASSERT_NE(pType, nullptr);
        ASSERT_NO_FATAL_FAILURE(VnTestExpectTypeRow(*pType, row.m_type));
        // Compares addresses of static variables, so it also tells apart two managers whose
        // instance pointers are both null.
        EXPECT_EQ(pType->GetManagerVariable(), row.m_ppManager);
        if (row.m_bAbstract) {
            EXPECT_EQ(pType->GetCreateFunction(), nullptr);
        } else {
            EXPECT_NE(pType->GetCreateFunction(), nullptr);
        }
    }
}

// Looks up each row's position in the registry's list and requires every row to sit exactly one
// place before the row registered ahead of it.
TEST_F(RenderTypesTest, TypesAreRegisteredInTableOrder)
{
    // Records are linked at the head of the list: the list holds them last first.
    std::vector<int> positions;
    for (const TypeRow& row : Rows()) {
        int i = -1;
        // The second argument receives the record's position in the list, counted from the head.
        ASSERT_NE(VnTestFindType(row.m_type.m_pcName, &i), nullptr) << row.m_type.m_pcName;
        positions.push_back(i);
    }
    // If row 0 is at position 25, row 1 must be at 24 and row 2 at 23. The exact step of one also
    // fails when a type absent from the table is registered between two rows.
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_EQ(positions[i], positions[i - 1] - 1) << Rows()[i].m_type.m_pcName;
}

// Covers the manager as an object and then the creation of one of its definitions by type name,
// which needs the type record, its factory and its manager to fit together.
TEST_F(RenderTypesTest, MovieManagerSingletonAndDefinitionsByName)
{
    VnMovieManager* pManager = VnMovieManager::GetInstance();
    ASSERT_NE(pManager, nullptr);
    EXPECT_EQ(pManager, VnMovieManager::ms_pInstance);
    EXPECT_STREQ(pManager->GetName(), "VnMovieManager");
    EXPECT_EQ(pManager->GetPriority(), -974);
    EXPECT_EQ(pManager->Open(), 1);
    EXPECT_STREQ(VnMovieManager::ms_pTypeRecord->GetCategory(), "Cinema");

    // The reference keeps the created node for the checks below.
    VnNodeRef definition(m_app->CreateNodeByTypeName("VnDefMovieNode", 1));
    ASSERT_TRUE(definition);
    // The cast tests the real C++ class of the object the factory made, which the record's name
    // alone would not prove.
    EXPECT_NE(dynamic_cast<VnDefMovieNode*>(definition.Get()), nullptr);
    EXPECT_EQ(definition->GetManager(), pManager);
}

TEST_F(RenderTypesTest, RegistrationRunsOncePerRegistry)
{
    // The fixture's registry already holds the types at this point, so a second call must leave
    // the count as it is. Linking the records again would make it grow.
    const int iCount = VnTypeRecord::CountAll();
    VnRegisterRenderCoreTypes();
    EXPECT_EQ(VnTypeRecord::CountAll(), iCount);
}
} // namespace
