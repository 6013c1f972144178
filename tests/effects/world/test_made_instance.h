// The instance a definition makes of itself: of the class T, pointing back at
// the definition, named as asked and under the parent given. Call with
// ASSERT_NO_FATAL_FAILURE; rpNode is the instance, held by rOut.
#pragma once

#include <gtest/gtest.h>

#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgNode.h"

template <class T, class D>
void VnTestMakeInstance(D* pDef, VnTNodeRef<VnSgNode>& rOut, const char* pcName, T*& rpNode,
                        VnSgNode* pParent = nullptr)
{
    rpNode = nullptr;
    ASSERT_EQ(pDef->CreateInstance(rOut, 0, pcName, pParent, 1), 1);
    rpNode = dynamic_cast<T*>(rOut.Get());
    ASSERT_NE(rpNode, nullptr);
    EXPECT_EQ(rpNode->GetDefinition(), pDef);
    EXPECT_STREQ(rpNode->GetName(), pcName);
}

// A fresh definition of D makes an instance of T of itself, named pcName (as above; call with
// ASSERT_NO_FATAL_FAILURE).
template <class T, class D>
void VnTestMakesItself(const char* pcName)
{
    VnTNodeRef<D> def(new D());
    VnTNodeRef<VnSgNode> out;
    T* pNode = nullptr;
    VnTestMakeInstance(def.Get(), out, pcName, pNode);
}
