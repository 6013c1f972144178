// The view nodes' fixture: the scene types, a screen window made current, and
// the nodes a test makes (dropped before the registry ends). A test that draws
// a textured mesh calls MakeMaterial: a 64 x 64 texture in a material's first layer.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "tests/render/scene/test_scene_types_fixture.h"

class SceneViewTest : public SceneTypesTest
{
protected:
    void SetUpScene() override
    {
        m_pWindows = VnWindowManagerBase::GetInstance();
        ASSERT_NE(m_pWindows, nullptr);
        m_screen = new VnSgWindowNode();
        m_pWindows->SetCurrentWindow(m_screen);
    }
    void TearDown() override
    {
        if (m_pWindows) m_pWindows->SetCurrentWindow(nullptr);
        m_screen = nullptr;
        m_Nodes.clear();
        m_material = nullptr;
        m_texture = nullptr;
        SceneTypesTest::TearDown();
    }
    void MakeMaterial()
    {
        m_texture = new VnDefTextureNode();
        m_texture->SetResource(SizedTextureResource(64, 64));
        m_material = new VnDefMaterialNode();
        ASSERT_EQ(m_material->SetLayerTexture(0, m_texture), 1);
    }

    VnWindowManagerBase* m_pWindows = nullptr;
    VnTNodeRef<VnSgWindowNode> m_screen;
    VnTNodeRef<VnDefTextureNode> m_texture;
    VnTNodeRef<VnDefMaterialNode> m_material;
};
