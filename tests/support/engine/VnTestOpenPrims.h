// The primitive manager made ready for a test that draws through it without a window.
#pragma once

#include <gtest/gtest.h>

#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnMaterialManager.h"

// The material manager started, then the primitive manager started and opened (the test begins its frames): the
// primitive manager, or null, each failed step said, when either manager is missing or will not start.
inline VnPrimManager* VnTestOpenPrims()
{
    VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    EXPECT_NE(pMaterials, nullptr);
    EXPECT_NE(pPrims, nullptr);
    if (!pMaterials || !pPrims) return nullptr;
    pMaterials->OnInit();
    const int iStarted = pPrims->OnInit();
    EXPECT_EQ(iStarted, 1);
    const int iOpened = iStarted == 1 ? pPrims->Open() : 0;
    EXPECT_EQ(iOpened, 1);
    return iOpened == 1 ? pPrims : nullptr;
}
