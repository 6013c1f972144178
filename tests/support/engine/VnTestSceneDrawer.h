// What an image test draws into the program's scene: a manager the test adds to
// the render list (it outlives the program: persistent, so the render list's
// emptying never frees it), drawing in the scene's window only, as the scene
// walk would (the overlay window has a camera of its own). m_iFrames counts
// the frames it drew. What it draws is a function given to it, or a derived
// class's Draw.
//
//   VnTestSceneDrawer drawer([&] { ...; return true; });   // false: nothing drawn this frame
//   const VnTestImage got = VnTestDrawScene(drawer, 320, 180);
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>

#include "core/object/VnManagerBase.h"
#include "render/core/VnWindowManagerBase.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneProgram.h"

class VnTestSceneDrawer : public VnManagerBase
{
public:
    VnTestSceneDrawer()
    {
        SetExtFlags(GetExtFlags() | VN_EF_PERSISTENT);
        SetBaseFlags(GetBaseFlags() | VN_BF_ENABLED | VN_BF_ACTIVE_RENDER);
    }
    explicit VnTestSceneDrawer(std::function<bool()> draw) : VnTestSceneDrawer() { m_draw = std::move(draw); }
    void Render() final
    {
        VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
        if (!pWindows || pWindows->GetCurrentWindow() != pWindows->GetDefaultWindow()) return;
        if (Draw()) ++m_iFrames;
    }
    int m_iFrames = 0;

protected:
    // This frame's drawing in the scene's window; false when there was nothing to draw (the frame is not counted).
    virtual bool Draw() { return m_draw && m_draw(); }

private:
    std::function<bool()> m_draw;
};

// The picture of the program's scene without the drawer, after iBefore frames, and with it, after iWith frames more
// (in some of which the drawer drew).
inline void VnTestDrawOver(VnTestSceneProgram& program, VnTestSceneDrawer& drawer, VnTestImage& without,
                           VnTestImage& with, int iBefore = 4, int iWith = 8)
{
    program.Frames(iBefore);
    without = program.ReadBack();
    program.App().AddRenderManager(&drawer);
    program.Frames(iWith);
    EXPECT_GT(drawer.m_iFrames, 0);
    with = program.ReadBack();
}

// The program started headless on its first scene at that size, the drawer added and iFrames run: the back buffer
// (empty, and a failure, when the program did not start or the drawer never drew).
inline VnTestImage VnTestDrawScene(VnTestSceneDrawer& drawer, uint32_t uiWidth, uint32_t uiHeight, int iFrames = 6)
{
    VnTestSceneProgram program(uiWidth, uiHeight);
    if (!program.StartOrFail()) return {};
    program.App().AddRenderManager(&drawer);
    program.Frames(iFrames);
    EXPECT_GT(drawer.m_iFrames, 0);
    return program.ReadBack();
}
