// A definition's instance made for a test: a root of that name, held by the test's ref, as the class the test
// expects of it.
#pragma once

#include <gtest/gtest.h>

#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgNode.h"

// The instance as T; null, and a failure, when the definition made none or one of another class.
template <class T>
T* VnTestInstanceAs(VnDefNode& definition, VnTNodeRef<VnSgNode>& ref, const char* pcName)
{
    const int iMade = definition.CreateInstance(ref, 0, pcName, nullptr, 0);
    EXPECT_EQ(iMade, 1) << pcName;
    T* pInstance = dynamic_cast<T*>(ref.Get());
    EXPECT_NE(pInstance, nullptr) << pcName;
    return iMade == 1 ? pInstance : nullptr;
}
