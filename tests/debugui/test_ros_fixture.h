// The overlay manager over a test window manager: the back buffer is 1000 by
// 500 pixels and the current window covers the screen, so one font pixel is 1
// screen unit wide and 2 high (a glyph 16 by 32). Readers give the glyph quads
// the text operations queued.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/seams/VnSeams.h"
#include "debugui/VnDebugUITypes.h"
#include "debugui/VnROSManager.h"
#include "platform/input/VnInputDevice.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/debugdraw/VnRenderDebugDrawTypes.h"
#include "render/materials/VnMaterialManager.h"
#include "tests/support/engine/VnTestOpenPrims.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestSceneTypes.h"
#include "tests/support/engine/VnTestWindowStage.h"

// One glyph quad as queued: its top-left corner, size, colour and uv corner.
struct RosQuad
{
    float x, y, w, h;
    uint32_t uiColour;
    float u, v;
};

// A keyboard whose keys a test sets for one frame at a time.
class RosTestKeys : public VnInputKeyboard
{
public:
    void Down(uint32_t k) { m_auiCurrent[k & 0xFF] = 1; }
    void Press(uint32_t k) { m_auiCurrent[k & 0xFF] = m_auiPressedKeys[k & 0xFF] = 1; }
    void Release(uint32_t k)
    {
        m_auiCurrent[k & 0xFF] = 0;
        m_auiReleasedKeys[k & 0xFF] = 1;
    }
    // The next frame: nothing held, pressed or released.
    void Clear()
    {
        for (uint32_t k = 0; k < 256; ++k) m_auiCurrent[k] = m_auiPressedKeys[k] = m_auiReleasedKeys[k] = 0;
    }
};

// A mouse whose pointer, buttons (left 0x20, right 0x10, middle 0x40) and wheel a test sets.
class RosTestMouse : public VnInputMouse
{
public:
    void Set(float x, float y, uint32_t uiHeld, uint32_t uiPressed, float fWheel = 0.0f, uint32_t uiReleased = 0)
    {
        m_afChannels[0] = x;
        m_afChannels[1] = y;
        m_afChannels[2] = fWheel;
        m_uiHeld = uiHeld;
        m_uiPressed = uiPressed;
        m_uiReleased = uiReleased;
    }
    // This frame's pointer motion (channels 3 and 4).
    void SetMotion(float dx, float dy)
    {
        m_afChannels[3] = dx;
        m_afChannels[4] = dy;
    }
};

class RosTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(VnTestStartSceneTypes(
                      m_app, {VnRegisterRenderDebugDrawTypes, VnRegisterDebugUITypes, [this] { RegisterMoreTypes(); }}),
                  0);
        m_app->FillCached();
        ASSERT_TRUE(m_stage.Open(nullptr));
        ASSERT_EQ(m_stage.m_pManager->OnInit(), 1);
        m_stage.m_pManager->SetDefaultTargetSize(1000, 500);
        VnSgWindowNode* pWindow = m_stage.m_pManager->GetDefaultWindow();
        ASSERT_NE(pWindow, nullptr);
        pWindow->SetViewport(0, 0, 1000, 1000);
        m_stage.m_pManager->SetCurrentWindow(pWindow);
        m_pPrims = VnTestOpenPrims();
        ASSERT_NE(m_pPrims, nullptr);
        VnDebugManager::GetInstance()->OnInit();
        VnDebugManager::GetInstance()->Open();
        m_pRos = VnROSManager::GetInstance();
        ASSERT_NE(m_pRos, nullptr);
        ASSERT_EQ(m_pRos->Open(), 1);
        ASSERT_EQ(m_pRos->OnInit(), 1);
        m_pPrims->BeginFrame();
        m_pRos->SetInputDevices(&m_keys, &m_mouse);
    }
    void TearDown() override
    {
        if (m_pRos) m_pRos->SetInputDevices(nullptr, nullptr);
        // The overlay joined the render list at its opening; the list goes before the managers.
        m_app->GetRenderList().Free();
        m_stage.Close(*m_app);
        m_app->ForgetCached();
        VnTestRegistryEnd(m_app.get());
        m_app.reset();
    }

    // The types a group of tests needs beside the overlay's (before the managers are made).
    virtual void RegisterMoreTypes() {}

    // Every glyph quad queued on the overlay's list, in drawing order.
    std::vector<RosQuad> Quads() const
    {
        std::vector<RosQuad> out;
        for (const VnPrimCommand* c = m_pPrims->GetFirstCommand(); c; c = c->m_pNext) {
            if (c->GetListId() != VN_RL_VNROS_RENDER) continue;
            const VnPrimDataPosCol* h = c->m_pHolder;
            for (const VnPrimBatch* b = c->m_pFirstBatch; b; b = b->m_pNext) {
                if (b->m_uiKind != VN_PRIM_TRIANGLESTRIP || b->m_uiPrimitiveCount == 0) continue;
                // n quads joined in one strip: 6n - 4 triangles.
                const uint32_t n = (b->m_uiPrimitiveCount + 4) / 6;
                for (uint32_t q = 0; q < n; ++q) {
                    const uint16_t* pi = h->m_pIndices + b->m_uiFirstIndex + (q == 0 ? 0 : 6 * q - 2) + (q ? 2 : 0);
                    const VnVector4& a = h->m_pPositions[pi[0]];
                    const VnVector4& d = h->m_pPositions[pi[3]];
                    out.push_back({a.x, a.y, d.x - a.x, d.y - a.y, h->m_pColours[pi[0]], h->m_apUvs[0][pi[0] * 2],
                                   h->m_apUvs[0][pi[0] * 2 + 1]});
                }
            }
        }
        return out;
    }

    std::unique_ptr<VnTestStageApplication> m_app;
    VnTestWindowStage m_stage;
    VnPrimManager* m_pPrims = nullptr;
    VnROSManager* m_pRos = nullptr;
    RosTestKeys m_keys;
    RosTestMouse m_mouse;
};
